// The envelope index of a file list on any bytes (the list's length in 16
// bits, the list, then the index), beside four layers the list may name: a
// query gives one name per envelope, all of them without a query; rebuilding
// the index writes nothing but the index, which then serves its list and
// gives back the names of the list.
#include <algorithm>
#include <cctype>

#include "capes_index.h"
#include "fuzz_comu.h"
#include "general/llistes.h"
#include "geometry/env.h"

namespace {

namespace fs = std::filesystem;

void Consulta(const std::string& llista, const Envolupant* q, std::optional<uint32_t> n)
{
    std::vector<std::string> noms;
    const auto envs = ConsultaIndexEnvolupants(llista, noms, q);
    if (!envs) {
        VX_COMPROVA(noms.empty(), "names without envelopes");
        return;
    }
    VX_COMPROVA(envs->size() == noms.size(), std::to_string(envs->size()) + " envelopes, " +
                                                 std::to_string(noms.size()) + " names");
    if (n)
        VX_COMPROVA(q ? envs->size() <= *n : envs->size() == *n, std::to_string(envs->size()) + " of " +
                                                                      std::to_string(*n));
}

// A name as the path algebra compares it: either separator, no separator at
// its end (a list may end a folder's name with one), case aside.
std::string Comparable(std::string nom)
{
    for (char& c : nom)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (nom.size() > 3 && nom.back() == '\\')
        nom.pop_back();
    return nom;
}

// The number of entries the header of the index gives.
std::optional<uint32_t> Entrades(const std::string& index)
{
    if (index.size() < 48)
        return std::nullopt;
    return static_cast<uint32_t>(static_cast<uint8_t>(index[40]) | static_cast<uint8_t>(index[41]) << 8 |
                                 static_cast<uint8_t>(index[42]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(index[43])) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const auto [text, index] = fuzz::DivideixEntrada(dades, mida);
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "d";
    fuzz::EscriuCapesIndex(d);
    fuzz::EscriuFitxer(d / "l.lst", text);
    fuzz::EscriuFitxer(d / "l.ls{", index);
    const std::string llista = "c:\\d\\l.lst";

    BuidaCauINI();
    const bool valid = EsIndexEnvolupantsValid(llista) == 1;
    Envolupant h{};
    VX_COMPROVA((DonaEnvolupantIndexEnvolupants(h, llista) == 0) == valid, "the index's envelope");
    const std::optional<uint32_t> n = valid ? Entrades(index) : std::nullopt;
    Consulta(llista, nullptr, n);
    const Envolupant consultes[] = {{0, 1, 12, 25}, {-1e300, 1e300, -1e300, 1e300}, {0, 0, 1e9, 2e9}, h};
    for (const Envolupant& q : consultes)
        Consulta(llista, &q, n);

    // Rebuilt from the list: only the index changes, and it gives the names
    // of the list back.
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);
    const int r = ActualitzaIndexEnvolupants(llista);
    std::map<std::string, std::string> despres = fuzz::Contingut(c);
    despres.erase("d/l.ls{");
    std::map<std::string, std::string> sense_index = abans;
    sense_index.erase("d/l.ls{");
    VX_COMPROVA(despres == sense_index, fuzz::Diferencies(sense_index, despres));
    if (r != 0)
        return 0;
    std::optional<LlistaCadenesComptada> llegits = LlegeixLlistaFitxers(llista);
    VX_COMPROVA(llegits, "an index was made of a list that does not read");
    if (!EsIndexEnvolupantsValid(llista))
        return 0;
    std::vector<std::string> noms;
    const auto envs = ConsultaIndexEnvolupants(llista, noms, nullptr);
    VX_COMPROVA(envs && noms.size() == llegits->size(), "the index made does not serve its list");
    // Names with NUL bytes do not fit the index's fixed records.
    if (std::none_of(llegits->begin(), llegits->end(),
                     [](const std::string& s) { return s.find('\0') != std::string::npos; })) {
        for (std::string& n : noms)
            n = Comparable(n);
        for (std::string& n : *llegits)
            n = Comparable(n);
        std::sort(noms.begin(), noms.end());
        std::sort(llegits->begin(), llegits->end());
        VX_COMPROVA(noms == *llegits, "the index gives other names than its list");
    }
    BuidaCauINI();
    return 0;
}
