/*
 * Reads and writes the band part of a raster REL, kept in INI sections. The list reader walks the
 * band list and hands each section name to a callback, which gathers file names, pairs of file and
 * name, or band records. A full load has two steps in a fixed order: LlegeixConjuntBandesREL lists
 * the bands, then LlegeixSeccionsBandesREL completes those already in the set, with the layer's
 * values as defaults. EscriuSeccionsBandesREL goes the other way and turns absolute file names and
 * 0-based channels back into relative names and 1-based channels.
 */
#include "jpeg/bandes_rel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>

#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "dbf/e_rel_vx.h"
#include "docrel/extensio_capa.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "jpeg/tipusrst.h"
#include "plataforma/iu.h"
#include "jpeg/bandes.h"

namespace {

constexpr size_t MIDA_NOM_FITXER_REL = 260;

// What a REL says of one band's file. An empty fitxer means the band names no file; an empty nom
// goes with a pattern.
struct FitxerINomBanda {
    std::string fitxer;
    std::string nom;
};

// Only the first character counts: "*.img" is a pattern, "a*.img" is an ordinary name and gets a
// folder.
bool EsPatro(const std::string& valor) { return !valor.empty() && (valor[0] == '*' || valor[0] == '?'); }

std::string LlegeixNomFitxerComu(const std::string& rel)
{
    return GPPS_QL(SECCIO_ATTRIBUTE_DATA, CLAU_NOM_FITXER, "", MIDA_NOM_FITXER_REL, rel);
}

// The band's file made absolute from the REL's folder; none when it cannot be.
std::optional<std::string> FitxerAbsolut(std::string valor, const std::string& rel)
{
    if (!AfegeixAdrecaANom(DonaAdreca(rel), valor, true))
        return std::nullopt;
    SimplificaCami(valor);
    return valor;
}

// Element reader of the band files: one entry per band with a file.
int LlegeixFitxerBandaREL(const std::string& seccio, const std::string& rel, const std::string& comu,
                          std::vector<std::string>& fitxers)
{
    // The shared name is the default, so a band without a key of its own takes it.
    std::string valor = GPPS_QL(seccio, CLAU_NOM_FITXER, comu, MIDA_NOM_FITXER_REL, rel);
    if (EsCadenaEnBlanc(valor))
        return 0;
    // A pattern skips the absolute form: a folder in front would hide the leading character by
    // which EsPatro knows it.
    if (EsPatro(valor)) {
        fitxers.push_back(valor);
        return 1;
    }
    std::optional<std::string> absolut = FitxerAbsolut(valor, rel);
    if (!absolut)
        return 0;
    fitxers.push_back(std::move(*absolut));
    return 1;
}

// Element reader of the band of a file: the band's file and its name.
int LlegeixFitxerINomBandaREL(const std::string& seccio, const std::string& rel, const std::string& comu,
                              std::vector<FitxerINomBanda>& bandes)
{
    // The band name is what follows the first colon: "ATTRIBUTE_DATA:B1" gives "B1", and a section
    // without a colon gives an empty name.
    const size_t dos_punts = seccio.find(':');
    const std::string nom = dos_punts == std::string::npos ? std::string() : seccio.substr(dos_punts + 1);
    std::string valor = GPPS_QL(seccio, CLAU_NOM_FITXER, comu, MIDA_NOM_FITXER_REL, rel);
    // Unlike LlegeixFitxerBandaREL, this reader keeps a band without a file, so that its name is
    // not lost.
    if (EsCadenaEnBlanc(valor)) {
        bandes.push_back({"", nom});
        return 1;
    }
    if (EsPatro(valor)) {
        bandes.push_back({valor, ""});
        return 1;
    }
    std::optional<std::string> absolut = FitxerAbsolut(valor, rel);
    if (!absolut)
        return 0;
    bandes.push_back({std::move(*absolut), nom});
    return 1;
}

// Deduces the raster from the REL's own name: "ortoJ.rel" loses its extension, the final J selects
// ".jpg" and is dropped, and the result is "orto.jpg".
std::string FitxerPerNomREL(const std::string& rel)
{
    std::string base = TreuExtensio(rel);
    // back() below needs at least one character.
    if (base.empty())
        return base;
    const char* extensio = nullptr;
    switch (base.back()) {
    case 'I': case 'i': extensio = ".img"; break;
    case 'J': case 'j': extensio = ".jpg"; break;
    case 'G': case 'g': extensio = ".png"; break;
    case '2': extensio = ".jp2"; break;
    case 'C': case 'c': extensio = ".j2c"; break;
    case 'S': case 's': extensio = ".sid"; break;
    default: return base;
    }
    base.pop_back();
    return base + extensio;
}

}  // namespace

int DonaFitxersBandesREL(std::vector<std::string>& fitxers, const std::string& rel)
{
    fitxers.clear();
    try {
        const std::string comu = LlegeixNomFitxerComu(rel);
        std::vector<std::string> llegits;
        LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                               PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL&) {
                                   return LlegeixFitxerBandaREL(seccio, rel, comu, llegits);
                               });
        // Bands that are listed but yield no file leave this empty as well, and then the name of
        // the REL decides.
        if (!llegits.empty()) {
            fitxers = std::move(llegits);
            return FITXERS_BANDES_DECLARATS;
        }
        fitxers.push_back(FitxerPerNomREL(rel));
        return FITXER_BANDES_PER_NOM;
    } catch (const std::bad_alloc&) {
        fitxers.clear();
        MostraMissatgeSenseMemoria();
        return FITXERS_BANDES_SENSE_MEMORIA;
    }
}

// Running out of memory answers 0, the same as a file that is not a band. For a REL that declares
// no files, the one deduced from its name is tested.
int EsFitxerDeBandaREL(const std::string& fitxer, const std::string& rel)
{
    std::vector<std::string> fitxers;
    if (DonaFitxersBandesREL(fitxers, rel) == FITXERS_BANDES_SENSE_MEMORIA)
        return 0;
    for (const std::string& f : fitxers)
        if (EsElMateixFitxer(fitxer, f) == 1)
            return 1;
    return 0;
}

std::string DonaNomBandaDeFitxer(const std::string& fitxer, const std::string& rel)
{
    const std::string comu = LlegeixNomFitxerComu(rel);
    std::vector<FitxerINomBanda> bandes;
    LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                           PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL&) {
                               return LlegeixFitxerINomBandaREL(seccio, rel, comu, bandes);
                           });
    // The first hit in list order wins, so a band without a file answers for any file that no
    // earlier band has matched.
    for (const FitxerINomBanda& b : bandes)
        if (b.fitxer.empty() || EsElMateixFitxer(fitxer, b.fitxer) == 1)
            return b.nom;
    return {};
}

int LlegeixConjuntBandesREL(ConjuntBandes& bandes, const std::string& rel)
{
    bandes = ConjuntBandes();
    try {
        const std::string comu = LlegeixNomFitxerComu(rel);
        std::vector<DescriptorBanda> llegides;
        LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                               PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL& element) {
                                   std::vector<FitxerINomBanda> fitxer;
                                   // The reader adds at most one entry to this fresh vector, so
                                   // fitxer[0] belongs to this band. A band whose path cannot be
                                   // made absolute is left out of the set.
                                   if (!LlegeixFitxerINomBandaREL(seccio, rel, comu, fitxer) || fitxer.empty())
                                       return 0;
                                   DescriptorBanda banda;
                                   banda.NomIndex = element.index;
                                   banda.Nom = element.nom;
                                   banda.NomFitxer = fitxer[0].fitxer;
                                   llegides.push_back(std::move(banda));
                                   return 1;
                               });
        if (llegides.empty())
            return 1;
        bandes.Bandes = std::move(llegides);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        bandes = ConjuntBandes();
        return 1;
    }
}

// ---- band sections ----

namespace {

// The marker passed as default tells a missing key (none) from a key that is present but empty (an
// empty string).
std::optional<std::string> ValorBanda(const std::string& seccio, const char* clau, const std::string& rel)
{
    std::string v = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, 512, rel);
    if (v == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return v;
}

// Takes the number at the start of the value: "30 m" gives 30. A missing or blank value, or one
// such as "abc" where strtod advances nothing, gives the default.
double RealBanda(const std::string& seccio, const char* clau, const std::string& rel, double defecte)
{
    const std::optional<std::string> v = ValorBanda(seccio, clau, rel);
    if (!v || EsCadenaEnBlanc(*v))
        return defecte;
    char* fi = nullptr;
    const double r = std::strtod(v->c_str(), &fi);
    return fi == v->c_str() ? defecte : r;
}

// The range is tested before the cast, because converting a double that does not fit an int32_t is
// undefined. "2.9" gives 2; "3e9", "inf" and "nan" give the default.
int32_t EnterBanda(const std::string& seccio, const char* clau, const std::string& rel, int32_t defecte)
{
    const double r = RealBanda(seccio, clau, rel, defecte);
    return std::isfinite(r) && std::fabs(r) < 2147483647.0 ? static_cast<int32_t>(r) : defecte;
}

// The values already in env are the defaults, so the caller must fill it first; a side without a
// key keeps its value.
void LlegeixEnvolupantBanda(Envolupant& env, const std::string& seccio, const std::string& rel)
{
    env.MinX = RealBanda(seccio, "MinX", rel, env.MinX);
    env.MaxX = RealBanda(seccio, "MaxX", rel, env.MaxX);
    env.MinY = RealBanda(seccio, "MinY", rel, env.MinY);
    env.MaxY = RealBanda(seccio, "MaxY", rel, env.MaxY);
}

// None for values that are not finite or reach 1e300 in size, the mark used here for limits not
// set. Otherwise to_chars writes the shortest text that reads back as the same double, with a
// point in any locale.
std::optional<std::string> RealEscrit(double v)
{
    if (!std::isfinite(v) || std::fabs(v) >= 1e300)
        return std::nullopt;
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace

int LlegeixSeccionsBandesREL(ConjuntBandes& bandes, const std::string& rel, const ExtensioCapa& capa,
                             int32_t columnes, int32_t files)
{
    // A band's type comes from its own section, else from this shared value, else it is "byte".
    const std::string tipus_comu = ValorBanda(SECCIO_ATTRIBUTE_DATA, "TipusCompressio", rel).value_or("byte");
    for (DescriptorBanda& b : bandes.Bandes) {
        const std::string s = PREFIX_SECCIO_BANDA + b.Nom;
        // The REL counts channels from 1 and the set from 0: "canal=3" becomes 2, and a missing
        // key becomes 0.
        b.Canal = EnterBanda(s, "canal", rel, 1) - 1;
        b.Columnes = EnterBanda(s, "columns", rel, columnes);
        b.Files = EnterBanda(s, "rows", rel, files);
        const std::string tipus = ValorBanda(s, "TipusCompressio", rel).value_or(tipus_comu);
        // An unknown type stops the whole reading: earlier bands are complete, later ones still
        // hold only what the list gave them.
        if (!DonaTipusDadaRasterDeNom(b.TipusDades, tipus)) {
            MostraMissatgeError(stb(0, msg::Error_llegint_metadades_originals));
            return 1;
        }
        // MidaFila keeps its 0 when the size cannot be computed or the type is run-length coded,
        // whose rows have no fixed length. Negative column counts become 0 before the unsigned
        // cast, which would make them huge.
        uint64_t mida = 0;
        if (DonaMidaFilaSegonsTipusDada(mida, b.TipusDades->Codi, static_cast<uint32_t>(std::max(b.Columnes, 0))) &&
            !EsTipusDadaRLE(b.TipusDades->Codi))
            b.MidaFila = static_cast<uint32_t>(mida);
        // The text is kept beside the number so that writing returns it exactly as read. An empty
        // value counts as no NODATA.
        if (const auto nodata = ValorBanda(s, "NODATA", rel); nodata && !nodata->empty()) {
            b.TeNODATA = 1;
            b.TextNODATA = *nodata;
            b.NODATA = std::strtod(nodata->c_str(), nullptr);
            b.DefinicioNODATA = ValorBanda(s, "NODATADef", rel).value_or("").substr(0, MAX_DEFINICIO_NODATA);
        }
        // The layer's extent goes in first, as the default for each side the band's EXTENT section
        // does not give.
        b.Extensio = capa;
        LlegeixEnvolupantBanda(b.Extensio.Env, s + ":EXTENT", rel);
        // Needs the size and extent read above: MinX 400000, MaxX 401000 and 100 columns give 10.
        // The test avoids a division by zero. The result is in turn the default of the resolution
        // keys.
        b.CostatCellaX = b.Columnes > 0 ? (b.Extensio.Env.MaxX - b.Extensio.Env.MinX) / b.Columnes : 0;
        b.CostatCellaY = b.Files > 0 ? (b.Extensio.Env.MaxY - b.Extensio.Env.MinY) / b.Files : 0;
        b.resolution = RealBanda(s, "resolution", rel, b.CostatCellaX);
        b.ResolutionY = RealBanda(s, "ResolutionY", rel, b.CostatCellaY);
        // Without keys the minimum stays above the maximum, which EscriuSeccionsBandesREL takes as
        // no statistics.
        b.Estadistics.Minim = RealBanda(s, "min", rel, 1e300);
        b.Estadistics.Maxim = RealBanda(s, "max", rel, -1e300);
    }
    return 0;
}

int EscriuSeccionsBandesREL(const ConjuntBandes& bandes, const std::string& rel, const ExtensioCapa& capa)
{
    (void)capa;
    const std::string carpeta = DonaAdreca(DonaCamiAbsolut(rel));
    std::vector<ElementLlistaREL> elements;
    for (const DescriptorBanda& b : bandes.Bandes)
        elements.push_back({b.NomIndex, b.Nom});
    // The callback receives only index and name, so this counter finds the full record. It relies
    // on one call per element, in the order of the list.
    size_t i = 0;
    auto escriu = [&](const std::string& s, const char* clau, const std::optional<std::string>& valor) {
        return EscriuCadenaINI(s, clau, valor, rel) == 1;
    };
    const int r = EscriuLlistaIndexsREL(
        SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel, elements, PREFIX_SECCIO_BANDA,
        [&](const std::string& s, const ElementLlistaREL&) {
            const DescriptorBanda& b = bandes.Bandes[i++];
            std::string fitxer = b.NomFitxer;
            // Empty names and patterns are written as they stand, since neither is a path.
            if (!fitxer.empty() && !EsPatro(fitxer))
                DonaCamiRelatiu(carpeta, fitxer);
            bool ok = escriu(s, CLAU_NOM_FITXER, fitxer);
            // Channel 0 is passed as no value, because the reader's default gives 0 again; channel
            // 4 is written as "5". From here on, the first key that fails stops the rest of the
            // band through the short circuit of &&.
            ok = ok && escriu(s, "canal", b.Canal ? std::optional<std::string>(std::to_string(b.Canal + 1)) : std::nullopt);
            ok = ok && escriu(s, "columns", std::to_string(b.Columnes)) && escriu(s, "rows", std::to_string(b.Files));
            ok = ok && escriu(s, "TipusCompressio",
                              b.TipusDades ? std::optional<std::string>(b.TipusDades->Nom) : std::nullopt);
            // The text as read comes first, then the number, and "0" when RealEscrit gives none
            // for it.
            ok = ok && escriu(s, "NODATA", b.TeNODATA ? std::optional<std::string>(b.TextNODATA.value_or(
                                                             RealEscrit(b.NODATA).value_or("0")))
                                                       : std::nullopt);
            ok = ok && escriu(s, "NODATADef", b.TeNODATA ? std::optional<std::string>(b.DefinicioNODATA) : std::nullopt);
            const bool estadistics = b.Estadistics.Minim <= b.Estadistics.Maxim;
            ok = ok && escriu(s, "min", estadistics ? RealEscrit(b.Estadistics.Minim) : std::nullopt);
            ok = ok && escriu(s, "max", estadistics ? RealEscrit(b.Estadistics.Maxim) : std::nullopt);
            ok = ok && escriu(s, "resolution", RealEscrit(b.resolution)) &&
                 escriu(s, "ResolutionY", RealEscrit(b.ResolutionY));
            // Each band gets its own extent, even when it equals the layer's.
            const std::string e = s + ":EXTENT";
            ok = ok && escriu(e, "MinX", RealEscrit(b.Extensio.Env.MinX)) &&
                 escriu(e, "MaxX", RealEscrit(b.Extensio.Env.MaxX)) &&
                 escriu(e, "MinY", RealEscrit(b.Extensio.Env.MinY)) &&
                 escriu(e, "MaxY", RealEscrit(b.Extensio.Env.MaxY));
            return ok ? 1 : 0;
        });
    return r == 0 ? 0 : 1;
}

int CalculaCostatCellaXY(double& costat_x, double& costat_y, const Envolupant& env, int32_t columnes, int32_t files,
                         int& bits, const std::string& nom)
{
    // Returns before touching the costs or the bits, so the caller's values remain.
    if (columnes == 0 || files == 0)
        return 1;
    costat_x = (env.MaxX - env.MinX) / columnes;
    costat_y = (env.MaxY - env.MinY) / files;
    // The tolerance is absolute, in map units: 1000 by 900 units over 100 by 100 cells gives 10
    // and 9, and warns. Costs that are not finite and extents at the 1e300 mark raise no warning.
    if (std::fabs(costat_x - costat_y) > 1e-6 && std::isfinite(costat_x) && std::isfinite(costat_y) &&
        std::fabs(env.MaxX) < 1e300 && std::fabs(env.MaxY) < 1e300) {
        std::string text = FormataStb(msg::Avis_mida_pixel_X_Y, 8, costat_x, 8, costat_y);
        if (!nom.empty())
            text += " (" + nom + ")";
        // Cancel does not change the return value: the costs are already set and the result is
        // still 0, so a caller that must stop has to look at the bits.
        if (MostraMissatgeAmbTipus(DonaFinestraActiva(), text, NomPrograma.c_str(), MB_OKCANCEL | MB_ICONWARNING, IDOK) ==
            IDCANCEL)
            bits |= 4;
    }
    return 0;
}
