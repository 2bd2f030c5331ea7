// Sorting a 1 000 000-record table (20 000 in the build's quick run) on a
// text key and on a numeric key, against sort(1) of the same keys exported
// as text (a process), in the same run; the sorted table's keys must come in
// sort's order.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/tesaurus.h"
#include "general/stb.h"
#include "plataforma/noms.h"

#include "comu_bench.h"

namespace {

namespace fs = std::filesystem;
const uint32_t REGISTRES = bench::MidaBench(1000000u, 20000u);

// The constructor writes the table and the two text exports in one pass, so all three hold the
// same keys in the same record order; the folder lives as long as the object.
struct Temporal {
    fs::path arrel;
    Temporal()
    {
        std::string plantilla = (fs::temp_directory_path() / "vx_bench_XXXXXX").string();
        arrel = mkdtemp(plantilla.data());
        setenv("ORVALIS_IU", "defecte", 1);
        // The table: a 12-character text key and an 'N' 12.3 key.
        std::FILE* f = std::fopen((arrel / "gran.dbf").c_str(), "wb");
        unsigned char h[32] = {3, 124, 1, 1};
        const uint32_t n = REGISTRES;
        // The header is 32 bytes, two 32-byte field descriptors and the closing 0x0D: 97 bytes. A
        // record is the deletion flag and two 12-byte fields: 25 bytes.
        const uint16_t lh = 32 * 2 + 33, lr = 1 + 12 + 12;
        // The DBF format keeps these numbers little-endian, and memcpy copies them in the host's
        // own order, so this relies on a little-endian host.
        std::memcpy(h + 4, &n, 4);
        std::memcpy(h + 8, &lh, 2);
        std::memcpy(h + 10, &lr, 2);
        h[29] = 0x58;
        std::fwrite(h, 1, 32, f);
        unsigned char d[32] = {'T', 'E', 'X', 'T'};
        // In a descriptor, byte 11 is the field's type, byte 16 its width and byte 17 its
        // decimals; the zeros left by the initializer end the name.
        d[11] = 'C';
        d[16] = 12;
        std::fwrite(d, 1, 32, f);
        unsigned char e[32] = {'V', 'A', 'L', 'O', 'R'};
        e[11] = 'N';
        e[16] = 12;
        e[17] = 3;
        std::fwrite(e, 1, 32, f);
        std::fputc(0x0D, f);
        std::FILE* textos = std::fopen((arrel / "textos.txt").c_str(), "wb");
        std::FILE* valors = std::fopen((arrel / "valors.txt").c_str(), "wb");
        // A xorshift generator with a fixed, nonzero start, so every run sorts the same keys; from
        // zero it would yield only zeros.
        uint64_t x = 88172645463325252ull;
        char registre[32];
        for (uint32_t j = 0; j < n; ++j) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            char text[13];
            for (int k = 0; k < 12; ++k)
                text[k] = static_cast<char>('a' + (x >> (5 * k)) % 26);
            text[12] = 0;
            // From -100000.000 to 99999.999 in steps of a thousandth: the longest text,
            // -100000.000, has 11 characters and fits the 12-wide field.
            const double v = static_cast<double>(x % 200000000) / 1000.0 - 100000.0;
            // The leading blank is the deletion flag of a live record. The text takes 25
            // characters and a final null, within the 32 of registre; only the 25 are written.
            std::snprintf(registre, sizeof registre, " %s%12.3f", text, v);
            std::fwrite(registre, 1, lr, f);
            std::fprintf(textos, "%s\n", text);
            // The same three decimals as in the table but without padding, which is why
            // ComparaOrdre strips the blanks of a cell before comparing.
            std::fprintf(valors, "%.3f\n", v);
        }
        // Closing flushes the buffers, so the sorter and sort(1) find whole files.
        std::fclose(f);
        std::fclose(textos);
        std::fclose(valors);
        IniciaStb(NomLinuxAPrograma("/proc/self/exe"), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    }
    ~Temporal()
    {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code e;
        fs::remove_all(arrel, e);
    }
};

Temporal& Carpeta()
{
    // Built by the first benchmark that asks for it, shared with the other one and destroyed at
    // exit, which removes the folder.
    static Temporal t;
    return t;
}

// Empty when the sorted table's key field (0 text, 1 number) holds, record
// after record and without blanks, the lines of sort's output.
std::string ComparaOrdre(const fs::path& taula, const fs::path& sort, uint16_t clau)
{
    const auto t = bench::BytesFitxer(taula), s = bench::BytesFitxer(sort);
    // These sizes repeat those the constructor of Temporal writes, and must change with them.
    constexpr size_t CAPCALERA = 32 * 2 + 33, REGISTRE = 1 + 12 + 12;
    // The length check keeps substr below inside the table; bytes after the last record are
    // allowed.
    if (!t || !s || t->size() < CAPCALERA + size_t{REGISTRES} * REGISTRE)
        return "an output cannot be read";
    size_t linia = 0;
    for (uint32_t i = 0; i < REGISTRES; ++i) {
        // For record 2 and key 1 the cell starts at 97 + 2 * 25 + 1 + 12 = 160.
        std::string cella = t->substr(CAPCALERA + i * REGISTRE + 1 + clau * 12, 12);
        cella.erase(0, cella.find_first_not_of(' '));
        // Only keys are compared, so records with equal keys may come in any order among
        // themselves. Running out of lines counts as a difference.
        const size_t fi = s->find('\n', linia);
        if (fi == std::string::npos || s->compare(linia, fi - linia, cella) != 0)
            return "record " + std::to_string(i) + " is " + cella;
        linia = fi + 1;
    }
    return {};
}

void OrdenaContraSort(benchmark::State& estat, uint16_t clau, const char* fitxer, const char* opcio)
{
    const std::string font = NomLinuxAPrograma((Carpeta().arrel / "gran.dbf").string());
    const std::string desti = NomLinuxAPrograma((Carpeta().arrel / "ordenada.dbf").string());
    const fs::path sortida = Carpeta().arrel / "sort.txt";
    std::vector<std::string> arguments = {"sort"};
    // An empty option must not be passed on: sort would take it for the name of an input file.
    if (*opcio)
        arguments.push_back(opcio);
    arguments.insert(arguments.end(), {"-o", sortida.string(), (Carpeta().arrel / fitxer).string()});
    // In the C locale sort compares bytes and reads the point as the decimal mark, as the exported
    // keys need.
    setenv("LC_ALL", "C", 1);
    bench::Comparacio c;
    c.obra = "sort " + std::to_string(REGISTRES) + (clau ? " numbers" : " texts");
    c.projecte = bench::CostatDinsProces("OrdenaTaulaDBF",
                                         [&] { return OrdenaTaulaDBF(font, 1, {clau}, {0}, 0, desti, 0) == 1; });
    c.par = bench::CostatProces(*opcio ? std::string("sort ") + opcio : "sort", arguments);
    c.compara = [&] { return ComparaOrdre(Carpeta().arrel / "ordenada.dbf", sortida, clau); };
    bench::ExecutaComparacio(estat, c);
}

void BM_OrdenaTextContraSort(benchmark::State& e) { OrdenaContraSort(e, 0, "textos.txt", ""); }
// With -g sort compares values, so 9.000 comes before 10.000; as plain text it would come after.
void BM_OrdenaNumeroContraSort(benchmark::State& e) { OrdenaContraSort(e, 1, "valors.txt", "-g"); }

BENCHMARK(BM_OrdenaTextContraSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdenaNumeroContraSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
