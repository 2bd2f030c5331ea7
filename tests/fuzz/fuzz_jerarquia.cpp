// A layer's metadata read through its hierarchy levels: the layer's REL (byte
// 0 chooses its kind: points, arcs, polygons or a raster, and whether its
// attribute table is read), the REL of the Multiseries it names as its
// parent (pare.rel), and the Series and Sheet RELs its aggregations may name
// (serie.rel, full.rel), all four any text, each cut at a 16-bit length; the
// layer and the Series have small tables of their own (capa.dbf, serie.dbf)
// their RELs may name. The reader ends with a record or says it gave none,
// reading again answers the same, and reading writes no file. A record
// merged from its levels takes its identifier, title and extent's envelope
// and summary from the level its inheritance level names: the own REL (0),
// the Sheet (1), the Series (2) or the Multiseries (3), as each was read.
#include <cstring>

#include "dbf/nivell_jerarquic.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

struct TipusCapa {
    const char* rel;
    const char* dades;
};
const TipusCapa TIPUS[] = {{"capaT.rel", "capa.pnt"}, {"capaA.rel", "capa.arc"}, {"capaP.rel", "capa.pol"},
                           {"capaI.rel", "capa.img"}};

// Slots of the ancestor block.
constexpr size_t SLOT_CAPA = 0, SLOT_SERIE = 1, SLOT_FULL = 2, SLOT_MULTISERIE = 3;

// A geometry file whose header gives the envelope (1, 9, 2, 8).
std::string Geometria(const char* tipus)
{
    std::string c = std::string(tipus) + std::string(8 - std::strlen(tipus), '\0');
    for (const double v : {1.0, 9.0, 2.0, 8.0}) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            c += static_cast<char>(bits >> (8 * i));
    }
    return c + std::string(8, '\0');
}

const MetaDadesCapa& RegistreBuitNivell()
{
    static const MetaDadesCapa buit;
    return buit;
}

// The record of the slot an inheritance level names (a free slot: a record
// with nothing, as the merge takes it).
const MetaDadesCapa& NivellDe(const MetaDadesNivellsSuperiors& n, size_t slot_propi, uint8_t nivell)
{
    const size_t slot = nivell == 0 ? slot_propi : nivell == 1 ? SLOT_FULL : nivell == 2 ? SLOT_SERIE : SLOT_MULTISERIE;
    return n.NomREL[slot].empty() ? RegistreBuitNivell() : n.MetaDades[slot];
}

bool MateixEnvolupant(const Envolupant& a, const Envolupant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Text(const Envolupant& e)
{
    return std::to_string(e.MinX) + " " + std::to_string(e.MaxX) + " " + std::to_string(e.MinY) + " " +
           std::to_string(e.MaxY);
}

// What the merge took, against the levels it took it from.
void ComprovaFusio(const MetaDadesCapa& md)
{
    const MetaDadesNivellsSuperiors& n = *md.NivellsSuperiors;
    const size_t slot_propi = md.hierarchyLevel == NIVELL_JERARQUIC_CAPA     ? SLOT_CAPA
                              : md.hierarchyLevelName == NOM_NIVELL_SERIE ? SLOT_SERIE
                                                                           : SLOT_FULL;
    VX_COMPROVA(!n.NomREL[slot_propi].empty(), "a merged record without its own level");
    const MetaDadesCapa& propi = n.MetaDades[slot_propi];
    VX_COMPROVA(md.FileIdentifier == propi.FileIdentifier, md.FileIdentifier + " / " + propi.FileIdentifier);
    VX_COMPROVA(md.Identificacio.DatasetTitle == propi.Identificacio.DatasetTitle, "another title");

    // The envelope: the level's own, or one the level itself had taken
    // from elsewhere (a Sheet's from its cut, a layer's from its geometry
    // file), which then keeps that origin.
    const uint8_t nivell_env = md.Extensio.NivellHerenciaEnv;
    const Envolupant& env = md.Extensio.Env;
    if (nivell_env >= 1 && nivell_env <= 3 && (nivell_env != 1 || md.hierarchyLevel == NIVELL_JERARQUIC_CAPA)) {
        const Envolupant& font = NivellDe(n, slot_propi, nivell_env).Extensio.Env;
        // A level without an envelope gives the empty one.
        VX_COMPROVA(MateixEnvolupant(env, font) || (nivell_env == 3 && MateixEnvolupant(env, Envolupant{})),
                    "envelope of level " + std::to_string(nivell_env) + ": " + Text(env) + " for " + Text(font));
    } else {
        bool trobat = false;
        for (const uint8_t nivell : {0, 1, 2, 3})
            trobat = trobat || MateixEnvolupant(env, NivellDe(n, slot_propi, nivell).Extensio.Env);
        VX_COMPROVA(trobat, "an envelope of no level, of origin " + std::to_string(nivell_env) + ": " + Text(env));
    }

    const uint8_t nivell_resum = md.VisioGeneral.NivellHerenciaSummary;
    VX_COMPROVA(nivell_resum <= 3, std::to_string(nivell_resum));
    VX_COMPROVA(md.VisioGeneral.summary == NivellDe(n, slot_propi, nivell_resum).VisioGeneral.summary,
                "summary of level " + std::to_string(nivell_resum));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const TipusCapa& tipus = TIPUS[(dades[0] & 0x7f) % std::size(TIPUS)];
    const unsigned opcions = (dades[0] & 0x80) ? 0 : LLEGEIX_MD_SENSE_TAULA;
    const auto [capa, resta] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const auto [pare, resta2] = fuzz::DivideixEntrada(reinterpret_cast<const uint8_t*>(resta.data()), resta.size());
    const auto [serie, full] = fuzz::DivideixEntrada(reinterpret_cast<const uint8_t*>(resta2.data()), resta2.size());
    for (const std::string* t : {&capa, &pare, &serie, &full})
        if (fuzz::NomenaUnitatZ(*t))
            return 0;
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "j");
    fuzz::EscriuFitxer(carpeta / tipus.rel, capa);
    fuzz::EscriuFitxer(carpeta / tipus.dades,
                       tipus.rel[4] == 'I' ? std::string(12, '\1') : Geometria(tipus.dades + 4));
    fuzz::EscriuFitxer(carpeta / "pare.rel", pare);
    fuzz::EscriuFitxer(carpeta / "serie.rel", serie);
    fuzz::EscriuFitxer(carpeta / "full.rel", full);
    static const std::string taula_capa =
        fuzz::BytesTaulaDBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 8}}, {"    0first   ", "    1second  "});
    static const std::string taula_serie =
        fuzz::BytesTaulaDBF({{"NOM", 'C', 8}, {"ALTRE", 'N', 3}}, {"theme    12"});
    fuzz::EscriuFitxer(carpeta / "capa.dbf", taula_capa);
    fuzz::EscriuFitxer(carpeta / "serie.dbf", taula_serie);
    // A REL with repeated sections or keys is written back merged by the
    // INI cache, whoever reads it: compared in its merged form.
    for (const char* nom : {tipus.rel, "pare.rel", "serie.rel", "full.rel"})
        fuzz::NormalitzaINI(std::string("c:\\j\\") + nom);
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    const std::string nom = std::string("c:\\j\\") + tipus.rel;
    int32_t primers = 0;
    for (int vegada = 0; vegada < 2; ++vegada) {
        BuidaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        const int32_t bits = LlegeixMetaDades(nom, md, nullptr, opcions);
        if (!(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
            VX_COMPROVA(md != nullptr, "a read without a record");
        if (vegada == 0)
            primers = bits;
        else
            VX_COMPROVA(bits == primers, "read again, other bits: " + std::to_string(primers) + " then " +
                                             std::to_string(bits));
        // A record read, with its levels.
        if (md && md->NivellsSuperiors && !(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
            ComprovaFusio(*md);
    }
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "reading wrote: " + fuzz::Diferencies(abans, despres));
    return 0;
}
