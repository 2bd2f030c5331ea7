// The aggregations of a sheet on any REL text, with a cut beside it whose
// polygon and arc files are any bytes (the REL, then the two cut at 16-bit
// lengths) and whose table and REL are fixed: polygons 0 to 8, entity F1
// for 3 and 7, F2 for the others. The list names only files that exist,
// holds rows within their code lists and at most one link of each kind,
// and its links alone are the list read for links; the cut's envelope is
// the union of the polygons of the entity as the polygon file holds them
// (its records after the arc pairs), its names fit; nothing is written.
#include <cmath>
#include <cstring>

#include "base/cami.h"
#include "docrel/agregacio.h"
#include "docrel/metadata.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "geometry/libtop.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string Taula()
{
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        std::string r = "    " + std::to_string(i) + (i == 3 || i == 7 ? "F1" : "F2") + std::string(8, ' ');
        r += i == 3 ? "North" : i == 7 ? "South" : "Other";
        r.resize(5 + 10 + 20, ' ');
        files.push_back(r);
    }
    return fuzz::BytesTaulaDBF({{"ID_GRAFIC", 'N', 5}, {"ID_ENT", 'C', 10}, {"NOM_FULL", 'C', 20}}, files);
}

const char* const REL_TALL = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                             "[METADADES]\r\nFileIdentifier=tall_00001\r\n"
                             "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=tall.arc\r\n"
                             "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nIdEntitat=ID_ENT\r\n";

// The union of the envelopes of the entity's polygons as the polygon file
// holds them; none when a file does not read or no polygon is found.
std::optional<Envolupant> EnvolupantEntitat(const fs::path& pol, const fs::path& arc, const std::string& entitat)
{
    Fitxer fp(std::fopen(pol.c_str(), "rb"), std::fclose), fa(std::fopen(arc.c_str(), "rb"), std::fclose);
    CapcaleraFitxerVector hp, ha;
    if (!fp || !fa || LlegeixCapcaleraFitxerVector(fp.get(), "pol", hp) != 0 ||
        LlegeixCapcaleraFitxerVector(fa.get(), "arc", ha) != 0 || hp.VersioMajor != 1 || hp.Indicador > 1 ||
        ha.VersioMajor != 1 || ha.Indicador > 1)
        return std::nullopt;
    const auto pols = LlegeixCapcaleresPoligons(fp.get(), hp.n, ha.n, std::nullopt, false);
    if (!pols)
        return std::nullopt;
    std::optional<Envolupant> env;
    for (size_t i = 0; i < 9; ++i) {
        if ((entitat == "F1") != (i == 3 || i == 7) || i >= pols->size())
            continue;
        if (!env)
            env = Envolupant{};
        AmpliaEnvolupant(*env, (*pols)[i].Env);
    }
    return env;
}

bool MateixosBytes(const Envolupant& a, const Envolupant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const auto [rel, resta] = fuzz::DivideixEntrada(dades, mida);
    const auto [pol, arc] = fuzz::DivideixEntrada(reinterpret_cast<const uint8_t*>(resta.data()), resta.size());
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "g");
    static const std::string taula = Taula();
    fuzz::EscriuFitxer(carpeta / "full.rel", rel);
    fuzz::EscriuFitxer(carpeta / "tall.pol", pol);
    fuzz::EscriuFitxer(carpeta / "tall.arc", arc);
    fuzz::EscriuFitxer(carpeta / "tallP.rel", REL_TALL);
    fuzz::EscriuFitxer(carpeta / "tallP.dbf", taula);
    // The REL as given, repeated keys and sections included: reading it, and
    // the files it names, writes nothing.
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = "c:\\g\\full.rel";

    std::vector<InfoAgregacio> llista, enllacos;
    VX_COMPROVA(LlegeixInfoAgregacio(llista, nom, NIVELL_JERARQUIC_SERIE, NOM_NIVELL_FULL, false, true) == 0,
                "the list not read");
    VX_COMPROVA(LlegeixInfoAgregacio(enllacos, nom, NIVELL_JERARQUIC_SERIE, NOM_NIVELL_FULL, true, false) == 0,
                "the links not read");
    std::set<uint8_t> tipus_enllac;
    std::vector<std::string> noms_enllac;
    for (const InfoAgregacio& a : llista) {
        VX_COMPROVA(ComprovaAccesFitxer(a.aggregateDatasetIdentifierFile, 4) == 0,
                    "lists a file it cannot read: " + a.aggregateDatasetIdentifierFile);
        VX_COMPROVA(a.associationType <= 5 && a.initiativeType <= 15, "a row past its list");
        if (a.EsRelDeSerie) {
            VX_COMPROVA(tipus_enllac.insert(a.associationType).second, "two links of one kind");
            noms_enllac.push_back(a.aggregateDatasetIdentifierFile);
        }
    }
    VX_COMPROVA(enllacos.size() == noms_enllac.size(), "links: " + std::to_string(enllacos.size()));
    for (size_t i = 0; i < enllacos.size(); ++i)
        VX_COMPROVA(enllacos[i].aggregateDatasetIdentifierFile == noms_enllac[i], "another link");

    // The cut's envelope and names.
    const Envolupant donat{-5, 5, -5, 5};
    Envolupant env = donat;
    uint8_t origen = 0;
    DonaInfoTallAgregacio(llista, TALL_ENVOLUPANT, &env, nullptr, &origen);
    VX_COMPROVA(origen == 0 || origen == 4, std::to_string(origen));
    VX_COMPROVA(origen == 4 || MateixosBytes(env, donat), "not found, but the envelope changed");
    std::string noms;
    uint8_t origen_noms = 0;
    DonaInfoTallAgregacio(llista, TALL_NOMS, nullptr, &noms, &origen_noms);
    VX_COMPROVA(noms.size() <= MAX_NOMS_TALL, noms);

    // The first linked cut, when it is this cut's polygon file.
    for (const InfoAgregacio& a : llista) {
        if (a.associationType != ASSOCIACIO_SERIE_O_TALL || !a.EsRelDeSerie)
            continue;
        if (!IgualsSenseMajuscules(DonaNomSenseAdreca(a.aggregateDatasetIdentifierFile), "tall.pol"))
            break;
        const std::string& entitat = a.aggregateDataSetIdEntitat;
        if (entitat != "F1" && entitat != "F2")
            break;
        const std::optional<Envolupant> esperat =
            EnvolupantEntitat(carpeta / "tall.pol", carpeta / "tall.arc", entitat);
        const bool posat = esperat && (EsRealPosat(esperat->MinX) || EsRealPosat(esperat->MaxX) ||
                                       EsRealPosat(esperat->MinY) || EsRealPosat(esperat->MaxY));
        VX_COMPROVA((origen == 4) == posat, "found " + std::to_string(origen == 4) + ", expected " +
                                                std::to_string(posat));
        if (posat)
            VX_COMPROVA(MateixosBytes(env, *esperat),
                        "the cut's envelope (" + std::to_string(env.MinX) + " " + std::to_string(env.MaxX) + " " +
                            std::to_string(env.MinY) + " " + std::to_string(env.MaxY) + ") is not its polygons'");
        const char* esperats =
            entitat == "F1" ? "North - South" : "Other - Other - Other - Other - Other - Other - Other";
        VX_COMPROVA(noms == esperats, noms);
        break;
    }
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "reading wrote: " + fuzz::Diferencies(abans, despres));
    return 0;
}
