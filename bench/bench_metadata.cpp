// Reading and writing the metadata of 10,000 point-layer RELs
// (VX_BENCH_MD_CAPES): two organisations, three process steps with
// tolerances, keywords, a quality tree and comments in two languages; each
// layer read and written for a copy in another folder, the copies made
// durable as one batch and the reference tables looked for once, as a
// command that writes many files does. Against Python's configparser reading
// and rewriting the same files (a process), in the same run, each side's
// copies a file for each layer; the ratio is the library's time over
// Python's (the library's must be at most half: ratio 0.5 or less). Two
// comparisons: the library's calls in this process, and the command
// `metadades copia` as a user runs it (a process).
// Each run starts after a sync: the batch's one flush would otherwise pay
// for the other side's dirty pages (or they for it), and single runs swing
// with whichever side came first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docrel/lot_metadades.h"
#include "docrel/metadata.h"
#include "general/ini.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

#include "comu_bench.h"

namespace fs = std::filesystem;

namespace {

struct Entorn {
    fs::path arrel;
    uint32_t capes = 0;
    ~Entorn()
    {
        std::error_code ec;
        if (!arrel.empty())
            fs::remove_all(arrel, ec);
    }
};

std::string Capa(uint32_t i)
{
    std::string t = FormataCadena(
        "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n\r\n"
        "[METADADES]\r\nlanguage=cat,eng\r\nMDIdiom=cat,eng\r\ndateStamp=20240301\r\ncharacterSet=006\r\n"
        "FileIdentifier=capa%u_%05u\r\nnOrganismes=2\r\n\r\n"
        "[METADADES:ORGANISME_1]\r\nrole=007\r\nIndividualName=Anna Puig\r\nOrganisationName=Institut %u\r\n"
        "n_onlineResource=1\r\n\r\n[METADADES:ORGANISME_1:ONLINE_RESOURCE_1]\r\nlinkage=http://example.org/%u\r\n"
        "function=001\r\n\r\n"
        "[METADADES:ORGANISME_2]\r\nrole=011\r\nOrganisationName=Servei de cartografia\r\n\r\n"
        "[IDENTIFICATION]\r\nDatasetTitle=Punts de control %u\r\nDatasetTitle_eng=Control points %u\r\n"
        "n_keywords=3\r\nkeyword1=punts\r\nkeyword1_eng=points\r\nkeyword2=control\r\nkeyword3=geodèsia\r\n\r\n"
        "[OVERVIEW:ASPECTES_TECNICS]\r\ncomment1=Capa de punts mesurats al camp.\r\ncomment2=Segona línia.\r\n"
        "comment_eng1=Points measured in the field.\r\ncomment_eng2=Second line.\r\n\r\n"
        "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemDefinition=Local\r\nunitats=m\r\n"
        "resolution=0.5\r\nEquivalentScaleDenominator=5000\r\n\r\n"
        "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY]\r\nParameter1=STB#ExactitudPosicional\r\n"
        "Parameter1Indicator1=STB#ExactitudHoritzontalRelativa\r\nParameter1Indicator1Measure1=STB#T_RMS_X\r\n"
        "Parameter1Indicator1Measure1TypeValues=N\r\nParameter1Indicator1Measure1ResultValue=0.25\r\n"
        "Parameter1Indicator1Measure1ResultUnits=m\r\n\r\n"
        "[EXTENT]\r\nMinX=%u\r\nMaxX=%u\r\nMinY=4500000\r\nMaxY=4600000\r\ntoler_env=0\r\n\r\n"
        "[QUALITY:LINEAGE]\r\nLineageStatement=Mesura GPS i ajust.\r\nLineageStatement_eng=GPS survey and fit.\r\n",
        i, i % 100000, i, i, i, i, 400000 + i, 410000 + i);
    for (int p = 1; p <= 3; ++p)
        t += FormataCadena("\r\n[QUALITY:LINEAGE:PROCESS%d]\r\nnOrganismes=1\r\nhistory=pas%d.exe /entrada capa%u.pnt\r\n"
                           "purpose=Pas %d del procés\r\ndate=2023010%d\r\n\r\n"
                           "[QUALITY:LINEAGE:PROCESS%d:ORGANISME_1]\r\nrole=006\r\nOrganisationName=Institut %u\r\n\r\n"
                           "[QUALITY:LINEAGE:PROCESS%d:TOLERANCE]\r\nname1=Precision\r\nvalue1=0.001\r\n"
                           "name2=Pseudogen\r\nvalue2=0.5\r\n",
                           p, p, i, p, p, p, i, p);
    return t;
}

void PreparaEntorn(Entorn& e)
{
    const char* n = std::getenv("VX_BENCH_MD_CAPES");
    e.capes = n ? static_cast<uint32_t>(std::strtoul(n, nullptr, 10)) : 10000;
    e.arrel = bench::CreaSistemaBench();
    // A command that writes metadata has its catalogue open: the writer names
    // units by it.
    IniciaStb(NomLinuxAPrograma(fs::read_symlink("/proc/self/exe").string()),
              MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    fs::create_directories(e.arrel / "font");
    fs::create_directories(e.arrel / "desti");
    fs::create_directories(e.arrel / "python");
    fs::create_directories(e.arrel / "eina");
    for (uint32_t i = 0; i < e.capes; ++i)
        std::ofstream(e.arrel / "font" / FormataCadena("capa%uT.rel", i), std::ios::binary) << Capa(i);
}

Entorn& DonaEntorn()
{
    static Entorn e;
    static const bool preparat = (PreparaEntorn(e), true);
    (void)preparat;
    return e;
}

// The library's copy of every layer, made durable as one batch.
bool CopiaMetaDades(const std::vector<std::pair<std::string, std::string>>& noms)
{
    LotReemplacaments lot;
    LotMetaDades lot_md;
    for (const auto& [font, desti] : noms) {
        std::unique_ptr<MetaDadesCapa> md;
        if ((LlegeixMetaDades(font, md, nullptr, LLEGEIX_MD_SENSE_TAULA) & (MD_ERROR_INTERN | MD_NO_LLEGIDA)) ||
            EscriuMetaDades(desti, *md, nullptr, nullptr, 0x485) != 0)
            return false;
    }
    BuidaCauINI();
    return lot.Tanca() == 0;
}

const char* GUIO_CONFIGPARSER = R"(
import configparser, os, sys
font, desti = sys.argv[1], sys.argv[2]
for nom in sorted(os.listdir(font)):
    if not nom.endswith('.rel'):
        continue
    c = configparser.ConfigParser(interpolation=None, strict=False)
    c.optionxform = str
    c.read(os.path.join(font, nom), encoding='cp1252')
    with open(os.path.join(desti, nom), 'w', encoding='cp1252') as f:
        c.write(f)
)";

// The names of the files of a folder.
std::vector<std::string> Noms(const fs::path& carpeta)
{
    std::vector<std::string> noms;
    for (const fs::directory_entry& f : fs::directory_iterator(carpeta))
        noms.push_back(f.path().filename().string());
    std::sort(noms.begin(), noms.end());
    return noms;
}

// Both sides start with nothing of the other's waiting to be written.
void Sincronitza(bench::Comparacio& c)
{
    c.projecte.prepara = c.par.prepara = [] { sync(); };
}

// Each writes its own form of the same sections: a copy of each layer.
std::function<std::string()> ComparaCopies(const Entorn& e, const char* carpeta)
{
    return [&e, carpeta]() -> std::string {
        if (Noms(e.arrel / carpeta) != Noms(e.arrel / "python") || Noms(e.arrel / carpeta).size() != e.capes)
            return "the copies are not one per layer";
        return {};
    };
}

bench::Costat CostatConfigparser(const Entorn& e)
{
    return bench::CostatProces("configparser", {"/usr/bin/python3", "-c", GUIO_CONFIGPARSER,
                                                (e.arrel / "font").string(), (e.arrel / "python").string()});
}

void BM_MetaDadesContraConfigparser(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    std::vector<std::pair<std::string, std::string>> noms;
    for (uint32_t i = 0; i < e.capes; ++i) {
        const std::string nom = FormataCadena("capa%uT.rel", i);
        noms.emplace_back(NomLinuxAPrograma((e.arrel / "font" / nom).string()),
                          NomLinuxAPrograma((e.arrel / "desti" / nom).string()));
    }
    bench::Comparacio c;
    c.obra = "copy the metadata of " + std::to_string(e.capes) + " layers";
    c.projecte = bench::CostatDinsProces("LlegeixMetaDades + EscriuMetaDades", [&] { return CopiaMetaDades(noms); });
    c.par = CostatConfigparser(e);
    c.compara = ComparaCopies(e, "desti");
    Sincronitza(c);
    bench::ExecutaComparacio(state, c);
}

// The command a user runs for the same copy, each name mapped as it comes.
void BM_MetaDadesCopiaContraConfigparser(benchmark::State& state)
{
    Entorn& e = DonaEntorn();
    const std::string eina = std::string(VX_BIN_DIR) + "/metadades";
    bench::Comparacio c;
    c.obra = "metadades copia of " + std::to_string(e.capes) + " layers";
    c.projecte = bench::CostatProces("metadades copia", {eina, "copia", (e.arrel / "font").string(),
                                                         (e.arrel / "eina").string()});
    c.par = CostatConfigparser(e);
    c.compara = ComparaCopies(e, "eina");
    Sincronitza(c);
    bench::ExecutaComparacio(state, c);
}

}  // namespace

BENCHMARK(BM_MetaDadesContraConfigparser)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetaDadesCopiaContraConfigparser)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
