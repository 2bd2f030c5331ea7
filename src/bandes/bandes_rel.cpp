/*
 * Reads the raster bands described in a REL, a text file of sections and keys, into a set of band
 * descriptors, and writes them back as differences. Values fall through levels: a band section's
 * key, then the common section or the layer's metadata. The reader fills the set's common values
 * first, because the bands take their defaults from them, and then runs a fixed chain of steps per
 * band over one shared reading state. The writer mirrors those defaults: a value the reader would
 * supply anyway has its key deleted, so a default changed on one side must change on the other.
 * Lighter readers fetch just file names and band names.
 */
#include "bandes/bandes_rel.h"

#include <new>
#include <optional>

#include "base/majuscules.h"
#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "dbf/bandes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "dbf/bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/bloc_longitud_ona.h"
#include "docrel/metadata.h"
#include "dbf/seccions_rel.h"
#include "general/ini_tipus.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "plataforma/iu.h"
#include <tuple>

namespace {

// Size given to the reads of file names in the light readers; the full readers pass MIDA_VALOR_REL
// for the same key.
constexpr size_t MIDA_NOM_FITXER_REL = 260;

// An empty fitxer means that the band names no file, and DonaNomBandaDeFitxer lets such an entry
// match whatever file it is asked about. An entry holding a pattern has an empty nom.
struct FitxerINomBanda {
    std::string fitxer;
    std::string nom;
};

// Only the first character counts: "*.img" is a pattern and "a*.img" is not. The light readers
// keep a pattern as written, without joining the REL's folder to it.
bool EsPatro(const std::string& valor) { return !valor.empty() && (valor[0] == '*' || valor[0] == '?'); }

// The result is passed as the default when a band section's own file key is read, which is how
// several bands share one file named once. It is empty when the common section has no such key.
std::string LlegeixNomFitxerComu(const std::string& rel)
{
    return GPPS_QL(SECCIO_ATTRIBUTE_DATA, CLAU_NOM_FITXER, "", MIDA_NOM_FITXER_REL, rel);
}

// The band's file made absolute from the REL's folder; none when it cannot be.
// A band's file is a file: a name that merely looks like a mail address is
// joined too, or what is written beside it would land in the current folder.
std::optional<std::string> FitxerAbsolut(std::string valor, const std::string& rel)
{
    // The join changes valor in place, so the simplification below works on the full path and not
    // on the text of the key.
    if (!AfegeixAdrecaANomFitxer(DonaAdreca(rel), valor, true))
        return std::nullopt;
    SimplificaCami(valor);
    return valor;
}

// Element reader of the band files: one entry per band with a file.
int LlegeixFitxerBandaREL(const std::string& seccio, const std::string& rel, const std::string& comu,
                          std::vector<std::string>& fitxers)
{
    std::string valor = GPPS_QL(seccio, CLAU_NOM_FITXER, comu, MIDA_NOM_FITXER_REL, rel);
    // Neither the band nor the common section names a file. Nothing is added, so a REL whose bands
    // are all like this leaves the list empty and DonaFitxersBandesREL falls back to the REL's
    // name.
    if (EsCadenaEnBlanc(valor))
        return 0;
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
    // The name is what follows the first colon: "A:B1" gives "B1", "A:B1:C" gives "B1:C", and a
    // section without a colon gives an empty name.
    const size_t dos_punts = seccio.find(':');
    const std::string nom = dos_punts == std::string::npos ? std::string() : seccio.substr(dos_punts + 1);
    std::string valor = GPPS_QL(seccio, CLAU_NOM_FITXER, comu, MIDA_NOM_FITXER_REL, rel);
    // Unlike LlegeixFitxerBandaREL, a band without a file is recorded here with an empty path,
    // because its name still matters to the callers.
    if (EsCadenaEnBlanc(valor)) {
        bandes.push_back({"", nom});
        return 1;
    }
    // The pattern is stored without the band's name, so a file matched through this entry gets an
    // empty name.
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

// The file of a raster REL's only band when the band names none: the REL's
// name without its extension and its kind letter, with ".img".
std::string FitxerBandaUnicaREL(const std::string& rel)
{
    // For "landI.rel" the base is "landI", dropping the last letter leaves "land", and the result
    // is "land.img". The emptiness test is needed because pop_back on an empty string is
    // undefined.
    std::string base = TreuExtensio(rel);
    if (!base.empty())
        base.pop_back();
    return base + ".img";
}

// Chooses the extension from the last letter of the REL's name and drops that letter: "mapJ.rel"
// gives "map.jpg" and "map2.rel" gives "map.jp2". It differs from FitxerBandaUnicaREL, which puts
// ".img" whatever the letter is.
std::string FitxerPerNomREL(const std::string& rel)
{
    std::string base = TreuExtensio(rel);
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
    // An unlisted letter is taken as part of the name, so "mapX.rel" gives "mapX", with no
    // extension and no letter removed.
    default: return base;
    }
    base.pop_back();
    return base + extensio;
}

}  // namespace

// Fills fitxers with the files of the listed bands or, when none gives one, with the single name
// implied by the REL. The return value tells the two cases apart, and a third value reports lack
// of memory, with the list left empty. Two bands in the same file give two equal entries, since
// duplicates are not removed. Patterns may appear in the list as written.
int DonaFitxersBandesREL(std::vector<std::string>& fitxers, const std::string& rel)
{
    fitxers.clear();
    try {
        const std::string comu = LlegeixNomFitxerComu(rel);
        // Read into a local list and moved at the end, so fitxers stays empty while the bands are
        // being read.
        std::vector<std::string> llegits;
        LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                               PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL&) {
                                   return LlegeixFitxerBandaREL(seccio, rel, comu, llegits);
                               });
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

// Returns 1 at the first band file that is the same as fitxer. Running out of memory gives 0, the
// same answer as a file that belongs to no band; the message has been shown by then.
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

// Returns the name of the first band, in the order of the REL's list, whose file is the given one.
// A band without a file matches at once, so bands listed after it are not considered. The result
// is empty when nothing matches, but also when the matching entry is a pattern.
std::string DonaNomBandaDeFitxer(const std::string& fitxer, const std::string& rel)
{
    const std::string comu = LlegeixNomFitxerComu(rel);
    std::vector<FitxerINomBanda> bandes;
    LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                           PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL&) {
                               return LlegeixFitxerINomBandaREL(seccio, rel, comu, bandes);
                           });
    for (const FitxerINomBanda& b : bandes)
        if (b.fitxer.empty() || EsElMateixFitxer(fitxer, b.fitxer) == 1)
            return b.nom;
    return {};
}

// The light form of the set's reader: it fills the index, name and file of the bands and leaves
// the other fields as constructed. Returns 0 when at least one band was read and 1 otherwise, with
// bandes reset in both failure cases. No layer metadata is needed, and a band without a file is
// kept with an empty NomFitxer.
int LlegeixConjuntBandesREL(ConjuntBandes& bandes, const std::string& rel)
{
    bandes = ConjuntBandes();
    try {
        const std::string comu = LlegeixNomFitxerComu(rel);
        std::vector<DescriptorBanda> llegides;
        LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                               PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL& element) {
                                   // A fresh list per band: the helper adds at most one entry, so
                                   // entry 0 is this band's.
                                   std::vector<FitxerINomBanda> fitxer;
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

// --- The band sections, whole --------------------------------------------------------------

namespace {

constexpr size_t MIDA_VALOR_REL = 1024;
// A length in characters. Like the other text limits here, it is passed plus one, so the calls
// receive 66.
constexpr size_t MAX_TEXT_66 = 65;
constexpr size_t MAX_DESCRIPCIO_BANDA = 255;
// Treatment of a set whose REL has no such key. The set's reader and writer both pass it as the
// default, so changing it changes what existing RELs without the key mean.
constexpr uint8_t TRACTAMENT_PER_DEFECTE = 3;

// Tells an absent key from an empty one by asking for a marker as the default: an absent key gives
// nullopt and a key with no text gives "". Callers depend on the difference, since an empty units
// key means no units while a missing one means the set's units.
std::optional<std::string> Valor(const std::string& seccio, const char* clau, const std::string& rel)
{
    std::string v = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR_REL, rel);
    if (v == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return v;
}

// Only reports the refused value. Whether the band is dropped, a default is kept or a bit is set
// is left to the caller, and the choice differs between keys.
void Avis398(const std::string& valor, const char* clau, const std::string& seccio, const std::string& rel)
{
    MostraMissatgeError(
        FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau, seccio.c_str(), rel.c_str()));
}

// A real parsed whole (blanks around allowed); none when it is not one.
std::optional<double> Real(const std::string& text)
{
    const std::string t = Retalla(text);
    if (t.empty())
        return std::nullopt;
    char* fi = nullptr;
    const double v = std::strtod(t.c_str(), &fi);
    // strtod stops at the first character it cannot use, so "12.5m" leaves "m" behind and is
    // refused. It also accepts "inf" and "nan", which is why callers that need a finite number
    // test isfinite themselves.
    if (fi == t.c_str() || *fi != '\0')
        return std::nullopt;
    return v;
}

// Same rules as Real, in base 10: " 12 " gives 12, "010" gives 10, and "12.0" is refused because
// of the text left after the 12. Ranges are checked by the callers.
std::optional<long> Enter(const std::string& text)
{
    const std::string t = Retalla(text);
    if (t.empty())
        return std::nullopt;
    char* fi = nullptr;
    const long v = std::strtol(t.c_str(), &fi, 10);
    if (fi == t.c_str() || *fi != '\0')
        return std::nullopt;
    return v;
}

// A missing key takes defecte, but a key present with no text stays empty. The default goes
// through the same length limit as a value that was read.
std::string Text66(const std::optional<std::string>& v, const char* defecte)
{
    return CopiaCadenaLimitada(v ? *v : std::string(defecte), MAX_TEXT_66 + 1);
}

// With "%f" the number first gets six decimals and then loses the trailing zeros: 12.5 becomes
// "12.500000" and then "12.5".
std::string RealSenseZeros(const char* format, double v)
{
    std::string t = FormataCadena(format, v);
    TreuZerosDecimalsFinals(t);
    return t;
}

// Used for the angles, both for writing them and for handing the set's angle to a band as default
// text.
std::string Real16(double v)
{
    std::string t = FormataRealDigitsSignificatius(16, v);
    TreuZerosDecimalsFinals(t);
    return t;
}

// Used for resolutions and extents. Fifteen significant digits are what a double can hold of a
// decimal text without changing it, so 0.1 is written as "0.1" and not with its binary tail.
std::string Real15(double v)
{
    std::string t = FormataRealDigitsSignificatius(15, v);
    TreuZerosDecimalsFinals(t);
    return t;
}

// Writes (or, with a null value, deletes) a key; false after message 40.
struct EscriptorREL {
    // Held by reference: the path must outlive the writer.
    const std::string& rel;
    // Once a write fails this stays false and later calls return at once, without touching the
    // file. Callers can therefore chain writes and test the flag at the end, and the message
    // appears once. Steps that write through other functions must test the flag before and clear
    // it themselves.
    bool correcte = true;
    bool operator()(const std::string& seccio, const char* clau, TextINI valor)
    {
        if (!correcte)
            return false;
        if (EscriuCadenaINI(seccio, clau, valor, rel) != 1) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            correcte = false;
        }
        return correcte;
    }
};

bool EsRealNoPosat(double v) { return !EsRealPosat(v); }

// The angle keys: blank unset; out of range message 398 and the bit, the
// value kept; unparsable message 398 and unset.
double LlegeixAngle(const std::string& seccio, const char* clau, const std::string& rel, const std::string& defecte,
                    double minim, double maxim, bool azimut, int& bits)
{
    // The default arrives as text, so a value inherited from the set passes through the same
    // parsing and range check as one written in the band's section.
    const std::string v = GPPS_QL(seccio, clau, defecte, MIDA_VALOR_REL, rel);
    if (EsCadenaEnBlanc(v))
        return ANGLE_ILUMINACIO_NO_POSAT;
    const std::optional<double> a = Real(v);
    if (!a || !std::isfinite(*a)) {
        Avis398(v, clau, seccio, rel);
        bits |= BANDES_REL_ANGLE_ERRONI;
        return ANGLE_ILUMINACIO_NO_POSAT;
    }
    double angle = *a;
    // The range is tested before the azimuth is normalised, so the message and the limits refer to
    // the value as written.
    if (angle < minim || angle > maxim) {
        Avis398(v, clau, seccio, rel);
        bits |= BANDES_REL_ANGLE_ERRONI;
    }
    // Brings an azimuth written from -180 up to 0 into the 0 to 360 form: -90 becomes 270.
    // Elevations keep their sign.
    if (azimut && angle < 0)
        angle += 360;
    return angle;
}

// An unset angle becomes an empty text, which LlegeixAngle reads back as unset. That makes the
// result usable as a default as well as a value to write.
std::string TextAngle(double angle) { return EsRealNoPosat(angle) ? std::string() : Real16(angle); }

// Builds the description key for a language slot. te_clau is false when the slot has no language
// code, and callers must then ignore the key that is returned. The flags must agree between
// reading and writing, because they take part in choosing the suffix.
std::string DescripcioClau(const MetaDadesCapa& md, size_t slot, unsigned flags, bool& te_clau)
{
    const std::string& codi = md.InfoMD.MDIdiom[slot].codi;
    te_clau = !EsCadenaEnBlanc(codi);
    return std::string(CLAU_DESCRIPTOR) +
           DonaSufixIdiomaREL(codi, slot, (flags & BANDES_REL_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0);
}

// Such a layer has no resolution, scale or units for its bands: the reader skips those keys and
// the writer deletes them.
bool EsPlaGrafic(const MetaDadesCapa& md) { return md.SRHoritzontal.HorizontalSystemDefinition == 2; }

bool EsArbreBuit(const ArbreQualitat& a) { return a.Parameter.empty(); }

// The path as written in the REL: relative to its folder when it can be.
std::string CamiRelatiuREL(const std::string& rel, std::string cami)
{
    DonaCamiRelatiu(DonaAdreca(rel), cami);
    return cami;
}

// Decides where the file name is written: in the common section when this is true, in the band
// sections otherwise. An empty set gives true without reaching element 0, so callers test the
// number of bands first.
bool TotesAlFitxerDeLaPrimera(const ConjuntBandes& bandes)
{
    for (const DescriptorBanda& b : bandes.Bandes)
        if (!IgualsNomsFitxer(b.NomFitxer, bandes.Bandes[0].NomFitxer))
            return false;
    return true;
}

}  // namespace

// Judges by the extension alone, ignoring case, and does not open the file: "foto.JPG" is an
// image. Whatever is not listed counts as a raster, and the kind then decides which keys are read
// and written.
int DonaTipusFitxerBanda(const std::string& fitxer)
{
    const std::string ext = MinusculesASCII(DonaExtensio(fitxer));
    if (ext == "jpg" || ext == "png" || ext == "gif")
        return FITXER_BANDA_IMATGE;
    if (ext == "jp2" || ext == "j2c")
        return FITXER_BANDA_JPEG2000;
    if (ext == "sid")
        return FITXER_BANDA_MRSID;
    return FITXER_BANDA_RASTER;
}

// Derives the cell sides from an extent and a size. Returns 0 when the sides agree and 1 when they
// differ or the size has a zero, in which case the outputs are not touched. An extent of 100 by 50
// with 10 columns and 5 rows gives 10 and 10; with 10 rows it gives 10 and 5, and the question is
// asked. The return is 1 whatever the user answers: a refusal shows only in bits.
int CalculaCostatCellaXY(double& costat_x, double& costat_y, const Envolupant& env, int32_t columnes, int32_t files,
                         int* bits, const std::optional<std::string>& text)
{
    if (columnes == 0 || files == 0)
        return 1;
    costat_x = (env.MaxX - env.MinX) / columnes;
    costat_y = (env.MaxY - env.MinY) / files;
    if (SonValorsIgualsTolerancia1e6(costat_x, costat_y))
        return 0;
    // No text means no question. An empty text still asks, without the heading that says which
    // band it is about.
    if (text) {
        std::string quadre = text->empty() ? std::string() : *text + "\n\n";
        quadre += FormataStb(msg::Avis_mida_pixel_X_Y, 8, costat_x, 8, costat_y);
        // Straight to the front end: the question is asked in silent mode too.
        if (QuadreMissatge(DonaFinestraActiva(), quadre, TitolMissatges, MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL &&
            bits)
            *bits |= BANDES_REL_VALOR_ERRONI;
    }
    return 1;
}

// Fills both scanning resolutions, starting from the layer's values. Returns 1 when a key held a
// refused value, in which case the layer's stays. The band steps that call it ignore the result,
// so a bad resolution is reported without dropping the band.
int LlegeixResolucioEscanneigBanda(const std::string& rel, const std::string& seccio, DescriptorBanda& banda,
                                   const MetaDadesCapa& md)
{
    int substituit = 0;
    const struct {
        const char* clau;
        double defecte;
        double* desti;
    } claus[] = {{"ResolucioEscanneig_DPI", md.AspectesTecnics.ResolucioEscanneig_DPI, &banda.ResolucioEscanneigX},
                 {"ResolucioEscanneig_Y_DPI", md.AspectesTecnics.ResolucioEscanneig_Y_DPI, &banda.ResolucioEscanneigY}};
    for (const auto& c : claus) {
        *c.desti = c.defecte;
        const std::optional<std::string> v = Valor(seccio, c.clau, rel);
        // An absent key and a blank one both keep the layer's value silently.
        if (!v || EsCadenaEnBlanc(*v))
            continue;
        const std::optional<double> r = Real(CompletaDigitsSignificatius(Retalla(*v)));
        if (!r || !std::isfinite(*r) || *r < 0) {
            // A number that was parsed but refused, such as a negative one, is shown as a number;
            // a text that is no number is shown as written.
            Avis398(r ? RealSenseZeros("%f", *r) : *v, c.clau, seccio, rel);
            substituit = 1;
            continue;
        }
        *c.desti = *r;
    }
    return substituit;
}

// Returns 0 when both keys were handled and 1 at the first failed write, whose message has already
// been shown; the caller just has to mark its own writer as failed.
int EscriuResolucioEscanneigBanda(const std::string& rel, const std::string& seccio, const DescriptorBanda& banda,
                                  const MetaDadesCapa& md)
{
    EscriptorREL escriu{rel};
    const struct {
        const char* clau;
        double valor;
        double capa;
    } claus[] = {{"ResolucioEscanneig_DPI", banda.ResolucioEscanneigX, md.AspectesTecnics.ResolucioEscanneig_DPI},
                 {"ResolucioEscanneig_Y_DPI", banda.ResolucioEscanneigY, md.AspectesTecnics.ResolucioEscanneig_Y_DPI}};
    for (const auto& c : claus) {
        // A value equal to the layer's deletes its key instead of repeating it. With the layer at
        // 300, a band at 300 has no key and reads back 300, while a band at 600 gets one.
        const bool escriu_clau = c.valor > 0 && SonDiferentsAmbToleranciaDouble(c.valor, c.capa);
        const std::string text = RealSenseZeros("%f", c.valor);
        if (!escriu(seccio, c.clau, escriu_clau ? TextINI(text) : TextINI(nullptr)))
            return 1;
    }
    return 0;
}

namespace {

// What the steps of a band's reading share: the band being read, its set and
// layer for the fallbacks, and what the steps find out.
struct LecturaBanda {
    // The members are mostly references to the arguments of LlegeixBandaREL, so the object must
    // not outlive that call. The order of the members matters, because it is filled by position
    // there.
    const std::string& seccio;
    DescriptorBanda& banda;
    const ConjuntBandes& bandes;
    const std::string& rel;
    const MetaDadesCapa& md;
    unsigned flags;
    // Shared by all the bands of a reading and only added to, so a bit found here may come from an
    // earlier band. What concerns this band alone is kept in dolenta.
    int& bits;
    // A value was refused: the band is dropped.
    bool dolenta = false;
    // Its size or extent is not the layer's: its cells are its own.
    bool difereix = false;
    // Set by LlegeixMidaBanda from the file's extension; the data type step reads it afterwards.
    int tipus_fitxer = FITXER_BANDA_RASTER;
};

// The file, made absolute, and the alternative locations.
void LlegeixFitxersBanda(LecturaBanda& l)
{
    const AspectesTecnicsCapa& tec = l.md.AspectesTecnics;
    // The set's common file is the default. It is kept relative in the set and joined to the REL's
    // folder here, band by band.
    std::string fitxer = GPPS_QL(l.seccio, CLAU_NOM_FITXER, l.bandes.NomFitxer.value_or(""), MIDA_VALOR_REL, l.rel);
    fitxer = Retalla(fitxer);
    // An empty name is no error at this point: a single band may go without one.
    // LlegeixConjuntBandesREL decides once it knows how many bands there are.
    if (!fitxer.empty()) {
        if (!AfegeixAdrecaANomFitxer(DonaAdreca(l.rel), fitxer, true))
            l.dolenta = true;
        else
            SimplificaCami(fitxer);
    }
    l.banda.NomFitxer = fitxer;
    for (auto [clau, desti, capa] :
         {std::tuple{"UbicacioAlternativa", &l.banda.UbicacioAlternativa, &tec.UbicacioAlternativa},
          std::tuple{"BaseAlternativa", &l.banda.BaseAlternativa, &tec.BaseAlternativa}}) {
        const std::string v = GPPS_QL(l.seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR_REL, l.rel);
        // An absent key and an empty one both take the layer's location.
        if (v == MARCA_CLAU_INI_ABSENT || v.empty())
            *desti = *capa;
        else
            *desti = v;
    }
}

// A raster file's size is the REL's, the layer's where it gives none.
void LlegeixMidaBandaRaster(LecturaBanda& l)
{
    const AspectesTecnicsCapa& tec = l.md.AspectesTecnics;
    for (auto [clau, desti, capa] : {std::tuple{"columns", &l.banda.Columnes, tec.columns},
                                     std::tuple{"rows", &l.banda.Files, tec.rows}}) {
        const std::optional<std::string> v = Valor(l.seccio, clau, l.rel);
        // The layer's size is already in the fields, so an absent key needs no work. A key that is
        // present but empty is not skipped: it fails as an integer and drops the band.
        if (!v)
            continue;
        const std::optional<long> n = Enter(*v);
        if (!n || *n < 1 || *n > INT32_MAX) {
            Avis398(*v, clau, l.seccio, l.rel);
            *desti = capa;
            // The band is dropped, but the remaining steps still run on the layer's size, so that
            // other bad values in its section are reported in the same reading.
            l.dolenta = true;
        } else
            *desti = static_cast<int32_t>(*n);
    }
    LlegeixResolucioEscanneigBanda(l.rel, l.seccio, l.banda, l.md);
}

// An image, JPEG 2000 or MrSID band: its channel from the REL, its size (and
// an image's resolution) from the file itself when it can be read.
void LlegeixMidaBandaImatge(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    // Channels are counted from 1 in the REL and from 0 in memory: "canal=3" gives 2, and the
    // writer adds the 1 back. Without the key the first channel is used.
    banda.Canal = 0;
    if (const std::optional<std::string> v = Valor(l.seccio, "canal", l.rel)) {
        const std::optional<long> n = Enter(*v);
        if (!n || *n < 1 || *n > INT32_MAX) {
            Avis398(*v, "canal", l.seccio, l.rel);
            l.dolenta = true;
        } else
            banda.Canal = static_cast<int32_t>(*n - 1);
    }
    // A plain image takes its scanning resolution from the file below; for the other two kinds it
    // comes from the REL or the layer.
    if (l.tipus_fitxer != FITXER_BANDA_IMATGE)
        LlegeixResolucioEscanneigBanda(l.rel, l.seccio, banda, l.md);
    int c = 0, f = 0;
    double rx = 0, ry = 0;
    // Zero means that the file could be read. Otherwise the layer's size, set by LlegeixMidaBanda,
    // stays in place and the band is kept.
    if (DonaMidesIResolucioFitxerImatge(banda.NomFitxer, &c, &f, nullptr, &rx, &ry) == 0) {
        banda.Columnes = c;
        banda.Files = f;
        if (l.tipus_fitxer == FITXER_BANDA_IMATGE) {
            banda.ResolucioEscanneigX = rx;
            banda.ResolucioEscanneigY = ry;
        }
    }
}

void LlegeixMidaBanda(LecturaBanda& l)
{
    const AspectesTecnicsCapa& tec = l.md.AspectesTecnics;
    l.tipus_fitxer = DonaTipusFitxerBanda(l.banda.NomFitxer);
    // The layer's size goes in before the specific reader runs, since both readers leave it alone
    // when they find nothing better.
    l.banda.Columnes = tec.columns;
    l.banda.Files = tec.rows;
    if (l.tipus_fitxer == FITXER_BANDA_RASTER)
        LlegeixMidaBandaRaster(l);
    else
        LlegeixMidaBandaImatge(l);
    // Compared after the size is final. LlegeixExtensioBanda may later turn the flag on, but does
    // not turn it off.
    l.difereix = l.banda.Columnes != tec.columns || l.banda.Files != tec.rows;
}

// The data type, from the kind of file or the REL, and the row size it gives.
void LlegeixTipusDadesBanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    if (l.tipus_fitxer != FITXER_BANDA_RASTER) {
        // These kinds have their type fixed by the extension, so TipusCompressio is not read for
        // them. EscriuConjuntBandesREL keeps the same three codes out of the common key.
        const int codi =
            l.tipus_fitxer == FITXER_BANDA_IMATGE ? 11 : l.tipus_fitxer == FITXER_BANDA_JPEG2000 ? 12 : 13;
        DonaTipusDadaRasterDeCodi(banda.TipusDades, codi);
    } else {
        // May be null when the set's own type name was refused. A band then survives only if its
        // section names a valid type.
        banda.TipusDades = l.bandes.TipusDades;
        const std::optional<std::string> v = Valor(l.seccio, "TipusCompressio", l.rel);
        if (v && !EsCadenaEnBlanc(*v)) {
            const TipusDadaRaster* t = nullptr;
            if (DonaTipusDadaRasterDeNom(t, Retalla(*v)))
                banda.TipusDades = t;
            else {
                Avis398(*v, "TipusCompressio", l.seccio, l.rel);
                l.dolenta = true;
            }
        }
    }
    if (!banda.TipusDades)
        l.dolenta = true;
    else {
        uint64_t mida = 0;
        // The sizes are raised to 0 before the cast, because a negative number would turn into a
        // huge unsigned one: -1 would become 4294967295. The last test keeps the result within the
        // 32 bits of MidaFila.
        if (!ComprovaMidaFitxerBanda(mida, banda.TipusDades, static_cast<uint32_t>(std::max(banda.Columnes, 0)),
                                     static_cast<uint32_t>(std::max(banda.Files, 0)), banda.NomFitxer) ||
            mida > UINT32_MAX)
            l.dolenta = true;
        banda.MidaFila = static_cast<uint32_t>(mida);
    }
}

// The separator, the descriptions of the used language slots and visibility.
void LlegeixTextsBanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    banda.separador = LlegeixTextSeparaREL(l.seccio, l.rel);
    // The index is used on both the band's descriptions and the metadata's languages, so the loop
    // stops at the shorter of the two.
    for (size_t i = 0; i < NOMBRE_IDIOMES_DESCRIPCIO && i < NOMBRE_IDIOMES_METADADES; ++i) {
        bool te_clau = false;
        const std::string clau = DescripcioClau(l.md, i, l.flags, te_clau);
        // A slot without a language gets an empty text and no key is looked up for it.
        banda.DescripcioBanda[i] =
            te_clau ? LlegeixCadenaINI(l.seccio, clau, "", MAX_DESCRIPCIO_BANDA + 1, l.rel) : std::string();
    }
    // Accepts 0 to 2, with 1 (visible) when the key is absent. The mode set here is provisional:
    // LlegeixJoinsBanda replaces it when the band has joined tables.
    const int32_t visible = LlegeixEnterEnRangINI(l.rel, l.seccio, CLAU_VISIBLE, 0, 2, 1);
    banda.ModeBanda = visible == 0 ? MODE_CAMP_OCULT : visible == 2 ? MODE_CAMP_VISIBLE_2 : MODE_CAMP_VISIBLE;
}

// The joined tables; a band with any is shown through them.
void LlegeixJoinsBanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    const std::string& rel = l.rel;
    const MetaDadesCapa& md = l.md;
    banda.join.clear();
    PareTaulaREL pare;
    pare.tipus = PARE_REL_BANDA;
    // Points at the band being read, which must stay where it is until the list has been read. It
    // is moved into the set's list later, by LlegeixConjuntBandesREL.
    pare.banda = &banda;
    LlegeixLlistaIndexsREL(l.seccio, CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, PREFIX_SECCIO_TAULA,
                           [&](const std::string& s, const ElementLlistaREL& element) {
                               auto join = std::make_unique<BD4>();
                               join->alies_join = element.index;
                               join->alies = element.nom;
                               // A table that cannot be read is left out and the band goes on
                               // without it.
                               if (!LlegeixSeccioTaulaREL(s, *join, pare, rel, &md, LLEGEIX_REL_TOLERANT))
                                   return 0;
                               banda.join.Afegeix(std::move(join));
                               return 1;
                           });
    // Overrides the visibility read before, hidden included, so this step must come after
    // LlegeixTextsBanda.
    if (!banda.join.empty())
        banda.ModeBanda = MODE_CAMP_AMB_JOINS;
}

// The treatment, and the units a continuous quantity has.
void LlegeixUnitatsBanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    const std::string& seccio = l.seccio;
    const std::string& rel = l.rel;
    // The treatment is settled first because the units depend on it: outside a continuous quantity
    // they are cleared, whatever the section says.
    banda.TractamentVariable =
        LlegeixTractamentVariableREL(seccio, CLAU_TRACTAMENT_VARIABLE, rel, l.bandes.TractamentVariable);
    if (banda.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU)
        banda.unitats = Text66(Valor(seccio, CLAU_UNITATS, rel), l.bandes.unitats.c_str());
    else
        banda.unitats.clear();
    // Without units there is nothing to show, so the key is not even read and the value is 0.
    // Otherwise the set's value is the default.
    banda.MostrarUnitats =
        banda.unitats.empty()
            ? 0
            : static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, CLAU_MOSTRAR_UNITATS, 0, 1, l.bandes.MostrarUnitats));
}

// NODATA and its definition; a value that is no real is reported and left unset.
void LlegeixNODATABanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    const ConjuntBandes& bandes = l.bandes;
    banda.TeNODATA = 0;
    banda.TextNODATA.reset();
    banda.NODATA = 0;
    banda.DefinicioNODATA.clear();
    // The set's text is the default, so a missing key inherits it. A key present with no text is
    // blank and leaves the band without NODATA, which is how EscriuBandaREL cancels the set's
    // value.
    const std::string nodata =
        GPPS_QL(l.seccio, "NODATA", bandes.TeNODATA ? bandes.TextNODATA.value_or("") : "", MIDA_VALOR_REL, l.rel);
    if (EsCadenaEnBlanc(nodata))
        return;
    if (const std::optional<double> v = Real(nodata)) {
        banda.TeNODATA = 1;
        // The text is kept beside the number so that it can be written back as it was, and because
        // the writer compares band and set by text.
        banda.TextNODATA = Retalla(nodata);
        banda.NODATA = *v;
        banda.DefinicioNODATA = CopiaCadenaLimitada(
            GPPS_QL(l.seccio, "NODATADef", bandes.DefinicioNODATA, MIDA_VALOR_REL, l.rel), MAX_DEFINICIO_NODATA + 1);
    } else
        Avis398(nodata, "NODATA", l.seccio, l.rel);
}

// A resolution key: the default when absent or blank, 0 after message 398.
double LlegeixResolucio(const LecturaBanda& l, const char* clau, double defecte)
{
    const std::optional<std::string> v = Valor(l.seccio, clau, l.rel);
    if (!v || EsCadenaEnBlanc(*v))
        return defecte;
    const std::optional<double> r = Real(CompletaDigitsSignificatius(Retalla(*v)));
    if (!r || !std::isfinite(*r) || *r < 0) {
        Avis398(*v, clau, l.seccio, l.rel);
        return 0.0;
    }
    return *r;
}

// Resolution, scale and horizontal quality, the layer's reference system
// giving the defaults; a graphic plane has none of them.
void LlegeixResolucioIQualitatBanda(LecturaBanda& l)
{
    // Returns before touching the fields, which stay as the descriptor was constructed.
    if (EsPlaGrafic(l.md))
        return;
    DescriptorBanda& banda = l.banda;
    const SistemaReferenciaHoritzontal& sr = l.md.SRHoritzontal;
    banda.resolution = LlegeixResolucio(l, "resolution", sr.resolution);
    // The default is the band's own X resolution, just read, and not the layer's: "resolution=10"
    // alone gives 10 in both directions. The order of these two lines therefore matters.
    banda.ResolutionY = LlegeixResolucio(l, "ResolutionY", banda.resolution);
    banda.UnitatsResolucio = banda.resolution != 0 || banda.ResolutionY != 0
                                 ? Text66(Valor(l.seccio, "ResolutionUnits", l.rel), sr.ResolutionUnits.c_str())
                                 : std::string();
    // The layer keeps the scale unsigned and the band keeps it signed, so a larger value is cut to
    // INT32_MAX instead of turning negative.
    banda.EquivalentScaleDenominator =
        static_cast<int32_t>(std::min<uint32_t>(sr.EquivalentScaleDenominator, INT32_MAX));
    if (const std::optional<std::string> v = Valor(l.seccio, "EquivalentScaleDenominator", l.rel);
        v && !EsCadenaEnBlanc(*v)) {
        const std::optional<long> n = Enter(*v);
        if (!n || *n < 0 || *n > INT32_MAX) {
            Avis398(*v, "EquivalentScaleDenominator", l.seccio, l.rel);
            banda.EquivalentScaleDenominator = 0;
        } else
            banda.EquivalentScaleDenominator = static_cast<int32_t>(*n);
    }
    AlliberaArbreQualitat(banda.QualitatHoritzontal);
    LlegeixArbreQualitat(banda.QualitatHoritzontal, l.seccio + ":HORIZONTAL:QUALITY", l.rel);
    // The layer's quality is copied when the band has no parameters of its own; the two are not
    // merged. A failed copy is thrown as lack of memory so that LlegeixBandaREL reports it and
    // drops the band.
    if (EsArbreBuit(banda.QualitatHoritzontal) && AfegeixArbreQualitat(banda.QualitatHoritzontal, sr.qualitat) != 0)
        throw std::bad_alloc();
}

// The band's extent, the layer's by default; a side of no length drops it.
void LlegeixExtensioBanda(LecturaBanda& l)
{
    const std::string& rel = l.rel;
    const Envolupant& capa = l.md.Extensio.Env;
    const std::string s_ext = l.seccio + ":EXTENT";
    // The whole extent is copied first so that the fields without a key here take the layer's
    // values; the sides and the tolerance are then replaced.
    l.banda.Extensio = l.md.Extensio;
    Envolupant& env = l.banda.Extensio.Env;
    // The sides have separate defaults, so a section may give just one: with "MinX" alone, the
    // other three are the layer's.
    env.MinX = LlegeixRealINI(rel, s_ext, "MinX", capa.MinX, 15);
    env.MaxX = LlegeixRealINI(rel, s_ext, "MaxX", capa.MaxX, 15);
    env.MinY = LlegeixRealINI(rel, s_ext, "MinY", capa.MinY, 15);
    env.MaxY = LlegeixRealINI(rel, s_ext, "MaxY", capa.MaxY, 15);
    // The tolerance defaults to 0 and not to the layer's, and the writer compares it with 0 for
    // the same reason.
    l.banda.Extensio.toler_env = LlegeixRealINI(rel, s_ext, "toler_env", 0, 15);
    // Compared only when both sides are set, since an unset side has no meaningful order. Equal
    // sides are refused too: the width would be 0.
    if (EsRealPosat(env.MinX) && EsRealPosat(env.MaxX) && env.MaxX <= env.MinX) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Maxim_X_menor_igual_minim_X).c_str(), rel.c_str()));
        l.dolenta = true;
    }
    if (EsRealPosat(env.MinY) && EsRealPosat(env.MaxY) && env.MaxY <= env.MinY) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Maxim_Y_menor_igual_minim_Y).c_str(), rel.c_str()));
        l.dolenta = true;
    }
    if (env.MinX != capa.MinX || env.MaxX != capa.MaxX || env.MinY != capa.MinY || env.MaxY != capa.MaxY)
        l.difereix = true;
}

// A band that differs from the layer has cells of its own, from its extent
// and size; any other takes the layer's.
void CalculaCostatCellaBanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    const Envolupant& env = banda.Extensio.Env;
    // An extent with an unset side gives no cells of its own.
    const bool env_posat = EsRealPosat(env.MinX) && EsRealPosat(env.MaxX) && EsRealPosat(env.MinY) &&
                           EsRealPosat(env.MaxY);
    // A band already dropped is left out so that the user is not asked about cells that will not
    // be used.
    if (l.difereix && !l.dolenta && env_posat) {
        // A local variable, because the shared bits may already hold BANDES_REL_VALOR_ERRONI from
        // an earlier band, which would look here like a refusal by the user.
        int bits_cella = 0;
        const std::string text = banda.NomFitxer + "\n(" + banda.DescripcioBanda[0] + ")";
        CalculaCostatCellaXY(banda.CostatCellaX, banda.CostatCellaY, env, banda.Columnes, banda.Files, &bits_cella,
                             text);
        l.bits |= bits_cella;
        if (bits_cella & BANDES_REL_VALOR_ERRONI)
            l.dolenta = true;
    } else if (!l.dolenta) {
        // Also reached by a band that differs from the layer but has an unset side, since no cell
        // can be derived from its extent.
        banda.CostatCellaX = l.md.AspectesTecnics.CostatCellaX;
        banda.CostatCellaY = l.md.AspectesTecnics.CostatCellaY;
    }
}

void LlegeixEstadisticsBanda(LecturaBanda& l)
{
    // Sets the starting values that remain when a key is absent or blank.
    InicialitzaBlocEstadistic(l.banda.Estadistics);
    for (auto [clau, desti] :
         {std::pair{"min", &l.banda.Estadistics.Minim}, std::pair{"max", &l.banda.Estadistics.Maxim}}) {
        const std::optional<std::string> v = Valor(l.seccio, clau, l.rel);
        if (!v || EsCadenaEnBlanc(*v))
            continue;
        const std::optional<double> r = Real(*v);
        // Unlike a refused resolution, a minimum or maximum that is no number drops the band.
        if (!r) {
            Avis398(*v, clau, l.seccio, l.rel);
            *desti = 0;
            l.dolenta = true;
        } else
            *desti = *r;
    }
}

// Quality, illumination angles and the spectral block.
void LlegeixQualitatIAnglesBanda(LecturaBanda& l)
{
    DescriptorBanda& banda = l.banda;
    AlliberaArbreQualitat(banda.qualitat);
    LlegeixArbreQualitat(banda.qualitat, l.seccio + SUFIX_SECCIO_QUALITAT, l.rel);
    // The band's default is the set's angle as text; when the set has none the text is empty and
    // the band's angle is unset too.
    banda.AngleElevacioIluminacio = LlegeixAngle(l.seccio, "IluminationElevationAngle", l.rel,
                                                 TextAngle(l.bandes.AngleElevacioIluminacio), -90, 90, false, l.bits);
    banda.AngleAzimutIluminacio = LlegeixAngle(l.seccio, "IluminationAzimuthAngle", l.rel,
                                               TextAngle(l.bandes.AngleAzimutIluminacio), -180, 360, true, l.bits);
    // A refused spectral value is reported but keeps the band. A band without
    // a file reads the one its REL's name implies (a set of more bands is
    // refused after the loop): the messages name that file.
    const std::string implicit = banda.NomFitxer.empty() ? FitxerBandaUnicaREL(l.rel) : std::string();
    l.bits |= LlegeixInfoEspectralBanda(banda, l.seccio + ":BAND", l.rel, l.bandes,
                                        banda.NomFitxer.empty() ? &implicit : nullptr);
}

}  // namespace

// Reads one band section and returns 1 to keep the band or 0 to drop it; the caller sets its index
// and name. The order of the steps is needed: the file gives the kind, the kind tells how to read
// the size, the size gives the row size and, with the extent, the cells, and the joins override
// the visibility. A refused value does not stop the chain, so one reading reports the faults of
// the whole section.
int LlegeixBandaREL(const std::string& seccio, DescriptorBanda& banda, const ConjuntBandes& bandes,
                    const std::string& rel, const MetaDadesCapa& md, unsigned flags, int& bits)
{
    try {
        LecturaBanda l{seccio, banda, bandes, rel, md, flags, bits};
        LlegeixFitxersBanda(l);
        LlegeixMidaBanda(l);
        LlegeixTipusDadesBanda(l);
        LlegeixTextsBanda(l);
        LlegeixJoinsBanda(l);
        LlegeixUnitatsBanda(l);
        LlegeixNODATABanda(l);
        LlegeixResolucioIQualitatBanda(l);
        LlegeixExtensioBanda(l);
        CalculaCostatCellaBanda(l);
        LlegeixEstadisticsBanda(l);
        LlegeixQualitatIAnglesBanda(l);
        if (l.dolenta)
            bits |= BANDES_REL_VALOR_ERRONI;
        return l.dolenta ? 0 : 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // Both bits are set, so a caller that tests just for refused values notices this case as
        // well.
        bits |= BANDES_REL_SENSE_MEMORIA | BANDES_REL_VALOR_ERRONI;
        return 0;
    }
}

// Reads the common section and then the bands. A dropped band does not void the set: it is
// returned with the others and BANDES_REL_VALOR_ERRONI in bits, so a caller must look at bits as
// well as at the pointer. Null means no memory, no band left, or several bands of which one has no
// file.
std::unique_ptr<ConjuntBandes> LlegeixConjuntBandesREL(const std::string& rel, const MetaDadesCapa& md, int& bits,
                                                       unsigned flags)
{
    std::unique_ptr<ConjuntBandes> bandes = CreaConjuntBandes();
    if (!bandes) {
        bits |= BANDES_REL_SENSE_MEMORIA | BANDES_REL_VALOR_ERRONI;
        return nullptr;
    }
    try {
        const std::string seccio = SECCIO_ATTRIBUTE_DATA;
        ConjuntBandes& cb = *bandes;
        const std::string comu = GPPS_QL(seccio, CLAU_NOM_FITXER, "", MIDA_VALOR_REL, rel);
        // Kept relative, as written; the bands join it to the folder when they take it as their
        // default.
        if (!EsCadenaEnBlanc(comu))
            cb.NomFitxer = Retalla(comu);
        const std::string tipus = Retalla(GPPS_QL(seccio, "TipusCompressio", "byte-JPEG", MIDA_VALOR_REL, rel));
        const TipusDadaRaster* t = nullptr;
        // When the name is not known the type stays unset and is only reported. The bands that
        // name a valid type, or whose file fixes it, can still be read.
        if (DonaTipusDadaRasterDeNom(t, tipus)) {
            cb.TipusDades = t;
            uint64_t mida = 0;
            DonaMidaFilaSegonsTipusDada(mida, t->Codi, static_cast<uint32_t>(std::max(md.AspectesTecnics.columns, 0)));
            cb.MidaFila = static_cast<uint32_t>(std::min<uint64_t>(mida, UINT32_MAX));
        } else
            Avis398(tipus, "TipusCompressio", seccio, rel);
        cb.TractamentVariable = LlegeixTractamentVariableREL(seccio, CLAU_TRACTAMENT_VARIABLE, rel, TRACTAMENT_PER_DEFECTE);
        // A continuous quantity without a units key gets "?", which the bands then inherit as
        // their default.
        cb.unitats = cb.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU
                         ? Text66(Valor(seccio, CLAU_UNITATS, rel), "?")
                         : std::string();
        cb.MostrarUnitats =
            cb.unitats.empty() ? 0 : static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, CLAU_MOSTRAR_UNITATS, 0, 1, 1));
        const std::string nodata = GPPS_QL(seccio, "NODATA", "", MIDA_VALOR_REL, rel);
        if (!EsCadenaEnBlanc(nodata)) {
            if (const std::optional<double> v = Real(nodata)) {
                cb.TeNODATA = 1;
                cb.TextNODATA = Retalla(nodata);
                cb.NODATA = *v;
                cb.DefinicioNODATA = CopiaCadenaLimitada(GPPS_QL(seccio, "NODATADef", "", MIDA_VALOR_REL, rel),
                                                         MAX_DEFINICIO_NODATA + 1);
            } else
                Avis398(nodata, "NODATA", seccio, rel);
        }
        cb.AngleElevacioIluminacio = LlegeixAngle(seccio, "IluminationElevationAngle", rel, "", -90, 90, false, bits);
        cb.AngleAzimutIluminacio = LlegeixAngle(seccio, "IluminationAzimuthAngle", rel, "", -180, 360, true, bits);
        cb.UnitatsLongitudOna = Text66(Valor(seccio, "unitatsWavelength", rel), "");
        // The defaults given in these reads, 0, -1 and 0, are the values for which
        // EscriuConjuntBandesREL deletes the keys.
        cb.BitsPerValor = static_cast<uint8_t>(LlegeixEnterINI(rel, seccio, "BitsPerValue", 0));
        cb.GradacioTo = LlegeixEnterINI(rel, seccio, "ToneGradation", -1);
        cb.CalibracioRadiometrica = static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, "CalibRadiom", 0, 3, 0));
        cb.UnitatsRadiancia = Text66(Valor(seccio, "unitatsL", rel), "");

        // From here on cb supplies the defaults of the bands, so its common values must be
        // complete by now. The bands gather in a local list and enter the set once they have
        // passed the checks.
        std::vector<DescriptorBanda> llegides;
        LlegeixLlistaIndexsREL(seccio, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel, PREFIX_SECCIO_BANDA,
                               [&](const std::string& s, const ElementLlistaREL& element) {
                                   DescriptorBanda banda;
                                   banda.NomIndex = element.index;
                                   banda.Nom = element.nom;
                                   if (!LlegeixBandaREL(s, banda, cb, rel, md, flags, bits))
                                       return 0;
                                   llegides.push_back(std::move(banda));
                                   return 1;
                               });
        // Happens when the list names no band and also when the bands it names were all dropped.
        if (llegides.empty()) {
            MostraMissatgeError(FormataStb(msg::Fitxer_s_te_sec_s_sense_s_io_s, rel.c_str(), SECCIO_ATTRIBUTE_DATA,
                                           CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP));
            bits |= BANDES_REL_VALOR_ERRONI;
            return nullptr;
        }
        // A single band may leave its file out and take the one implied by the REL's name. Its
        // earlier steps ran with an empty name, which counts as a raster, and the ".img" given
        // here is of that same kind.
        if (llegides.size() == 1 && llegides[0].NomFitxer.empty()) {
            llegides[0].NomFitxer = FitxerBandaUnicaREL(rel);
        } else if (llegides.size() > 1) {
            // With several bands the REL's name cannot tell which file is whose, so each needs one
            // from its own key or the common one.
            for (const DescriptorBanda& b : llegides)
                if (EsCadenaEnBlanc(b.NomFitxer)) {
                    MostraMissatgeError(FormataStb(msg::Fitxer_s_multibanda_banda_s_sense_clau_s, rel.c_str(),
                                                   b.Nom.c_str(), CLAU_NOM_FITXER));
                    bits |= BANDES_REL_VALOR_ERRONI;
                    return nullptr;
                }
        }
        cb.Bandes = std::move(llegides);
        return bandes;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        bits |= BANDES_REL_SENSE_MEMORIA | BANDES_REL_VALOR_ERRONI;
        return nullptr;
    }
}

// Writes one band as its differences from the set and the layer, deleting the keys that would
// repeat them. Returns 1 on success and 0 on failure. The band must be an element of the set that
// belongs to md, and not a copy, because that set supplies the values it is compared with.
int EscriuBandaREL(const std::string& seccio, const DescriptorBanda& banda, const std::string& rel,
                   const MetaDadesCapa& md, unsigned flags)
{
    const ConjuntBandes* propi = DonaConjuntBandes(md);
    if (!propi) {
        MostraErrorIntern(__LINE__, "bandes_rel");
        return 0;
    }
    const ConjuntBandes& bandes = *propi;
    // Checks by address that the band lies inside the set's own array; an equal copy held
    // elsewhere is refused.
    if (bandes.Bandes.empty() || &banda < bandes.Bandes.data() || &banda >= bandes.Bandes.data() + bandes.Bandes.size()) {
        MostraErrorIntern(__LINE__, "bandes_rel");
        return 0;
    }
    try {
        EscriptorREL escriu{rel};
        const AspectesTecnicsCapa& tec = md.AspectesTecnics;
        const int tipus_fitxer = banda.NomFitxer.empty() ? FITXER_BANDA_RASTER : DonaTipusFitxerBanda(banda.NomFitxer);
        // True for JPEG 2000 and MrSID too, not just for plain images: for all three the type
        // follows from the extension.
        const bool imatge = !banda.NomFitxer.empty() && tipus_fitxer != FITXER_BANDA_RASTER;

        // Within this block the name is a flag and hides the pointer declared above. Bands sharing
        // one file leave the name to the common section and lose their own key.
        const bool propi = bandes.Bandes.size() > 1 && !TotesAlFitxerDeLaPrimera(bandes);
        const std::string fitxer = CamiRelatiuREL(rel, banda.NomFitxer);
        escriu(seccio, CLAU_NOM_FITXER, propi ? TextINI(fitxer) : TextINI(nullptr));
        for (auto [clau, valor, capa] :
             {std::tuple{"UbicacioAlternativa", &banda.UbicacioAlternativa, &tec.UbicacioAlternativa},
              std::tuple{"BaseAlternativa", &banda.BaseAlternativa, &tec.BaseAlternativa}}) {
            // Written when the layer has no location or a different one, ignoring case; an equal
            // one deletes the key, since the reader would supply it.
            if (*valor)
                escriu(seccio, clau, !*capa || !IgualsSenseMajuscules(**valor, **capa) ? TextINI(**valor) : TextINI(nullptr));
            else
                escriu(seccio, clau, *capa ? TextINI("") : TextINI(nullptr));
        }
        if (tipus_fitxer == FITXER_BANDA_RASTER) {
            const std::string c = FormataCadena("%ld", static_cast<long>(banda.Columnes));
            const std::string f = FormataCadena("%ld", static_cast<long>(banda.Files));
            // A band of no size of its own (its REL gave none) takes the
            // layer's: the reader refuses a size below 1 and drops the band.
            const bool columnes = banda.Columnes >= 1 && banda.Columnes != tec.columns;
            const bool files = banda.Files >= 1 && banda.Files != tec.rows;
            escriu(seccio, "columns", columnes ? TextINI(c) : TextINI(nullptr));
            escriu(seccio, "rows", files ? TextINI(f) : TextINI(nullptr));
            if (escriu.correcte && EscriuResolucioEscanneigBanda(rel, seccio, banda, md) != 0)
                escriu.correcte = false;
        } else {
            // Back to counting from 1, as LlegeixMidaBandaImatge expects: channel 0 is written as
            // 1.
            escriu(seccio, "canal", FormataCadena("%d", banda.Canal + 1));
            if (tipus_fitxer != FITXER_BANDA_IMATGE && escriu.correcte &&
                EscriuResolucioEscanneigBanda(rel, seccio, banda, md) != 0)
                escriu.correcte = false;
        }
        // Types are compared by address, so two bands share a type when they point to the same
        // description.
        const bool tipus_propi = banda.TipusDades && banda.TipusDades != bandes.TipusDades && !imatge;
        escriu(seccio, "TipusCompressio",
               tipus_propi ? TextINI(std::string(banda.TipusDades->Nom)) : TextINI(nullptr));
        if (escriu.correcte && EscriuTextSeparaREL(banda.separador, seccio, rel) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            escriu.correcte = false;
        }
        // The description keys are deleted first and the used ones written afterwards. Otherwise a
        // text in a language the layer no longer has, or under another suffix, would stay in the
        // REL.
        for (const char* sufix : {"", "_cat", "_spa", "_eng", "_alt"})
            escriu(seccio, (std::string(CLAU_DESCRIPTOR) + sufix).c_str(), nullptr);
        for (size_t i = 0; i < NOMBRE_IDIOMES_DESCRIPCIO && i < NOMBRE_IDIOMES_METADADES; ++i) {
            bool te_clau = false;
            const std::string clau = DescripcioClau(md, i, flags, te_clau);
            if (te_clau && !EsCadenaEnBlanc(banda.DescripcioBanda[i]))
                escriu(seccio, clau.c_str(), banda.DescripcioBanda[i]);
        }
        // Plain visibility is the reader's default and needs no key. A band shown through joins
        // writes none either, because its table list gives that mode back.
        const char* visible = banda.ModeBanda == MODE_CAMP_OCULT ? "0" : banda.ModeBanda == MODE_CAMP_VISIBLE_2 ? "2" : nullptr;
        escriu(seccio, CLAU_VISIBLE, visible);
        if (escriu.correcte && !EscriuTractamentVariableREL(seccio, CLAU_TRACTAMENT_VARIABLE, rel,
                                                            bandes.TractamentVariable, banda.TractamentVariable, false)) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            escriu.correcte = false;
        }
        const bool quantitatiu = banda.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU;
        // Outside a continuous quantity the key is deleted, as the reader would clear the units
        // anyway; otherwise it is written when it differs from the set's.
        escriu(seccio, CLAU_UNITATS, quantitatiu && banda.unitats != bandes.unitats ? TextINI(banda.unitats) : TextINI(nullptr));
        const std::string mostrar = FormataCadena("%ld", static_cast<long>(banda.MostrarUnitats));
        escriu(seccio, CLAU_MOSTRAR_UNITATS,
               quantitatiu && banda.MostrarUnitats != bandes.MostrarUnitats ? TextINI(mostrar) : TextINI(nullptr));
        if (banda.TeNODATA) {
            const std::string text = banda.TextNODATA.value_or(FormataRealExacte(banda.NODATA));
            // Compared as text, so "-9999" and "-9999.0" count as different and the band keeps its
            // own spelling.
            const bool igual = bandes.TeNODATA && bandes.TextNODATA && *bandes.TextNODATA == text;
            escriu(seccio, "NODATA", igual ? TextINI(nullptr) : TextINI(text));
        } else
            escriu(seccio, "NODATA", bandes.TeNODATA ? TextINI("") : TextINI(nullptr));
        escriu(seccio, "NODATADef",
               !EsCadenaEnBlanc(banda.DefinicioNODATA) && banda.DefinicioNODATA != bandes.DefinicioNODATA
                   ? TextINI(banda.DefinicioNODATA)
                   : TextINI(nullptr));

        const SistemaReferenciaHoritzontal& sr = md.SRHoritzontal;
        if (EsPlaGrafic(md)) {
            for (const char* clau : {"resolution", "ResolutionY", "ResolutionUnits", "EquivalentScaleDenominator"})
                escriu(seccio, clau, nullptr);
        } else {
            const std::string r = Real15(banda.resolution), ry = Real15(banda.ResolutionY);
            escriu(seccio, "resolution",
                   banda.resolution > 0 && SonDiferentsAmbToleranciaDouble(banda.resolution, sr.resolution) ? TextINI(r)
                                                                                                            : TextINI(nullptr));
            // Compared with the band's own X resolution, as the reader's default is. With a layer
            // at 30, a band of 10 by 10 writes just resolution, one of 10 by 20 writes both, and
            // one of 30 by 20 writes just ResolutionY.
            escriu(seccio, "ResolutionY",
                   banda.ResolutionY > 0 && SonDiferentsAmbToleranciaDouble(banda.ResolutionY, banda.resolution)
                       ? TextINI(ry)
                       : TextINI(nullptr));
            const bool sense_unitats = (banda.resolution == 0 && banda.ResolutionY == 0) ||
                                       EsMateixaUnitat(banda.UnitatsResolucio, sr.ResolutionUnits);
            escriu(seccio, "ResolutionUnits", sense_unitats ? TextINI(nullptr) : TextINI(banda.UnitatsResolucio));
            const std::string e = FormataCadena("%ld", static_cast<long>(banda.EquivalentScaleDenominator));
            // The test for a positive value comes before the cast to unsigned, so a negative scale
            // is not compared as a large number.
            escriu(seccio, "EquivalentScaleDenominator",
                   banda.EquivalentScaleDenominator > 0 &&
                           static_cast<uint32_t>(banda.EquivalentScaleDenominator) != sr.EquivalentScaleDenominator
                       ? TextINI(e)
                       : TextINI(nullptr));
        }
        if (escriu.correcte && !EsArbreBuit(banda.QualitatHoritzontal) &&
            !SonIgualsArbresQualitat(banda.QualitatHoritzontal, sr.qualitat)) {
            // For a graphic plane the empty tree is written in place of the band's.
            const ArbreQualitat buit;
            if (EscriuArbreQualitat(EsPlaGrafic(md) ? buit : banda.QualitatHoritzontal, seccio + ":HORIZONTAL:QUALITY",
                                    rel) != 0) {
                MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
                escriu.correcte = false;
            }
        }
        const std::string s_ext = seccio + ":EXTENT";
        const Envolupant& env = banda.Extensio.Env;
        const Envolupant& capa = md.Extensio.Env;
        // The defaults are the reader's: the layer's sides, and 0 for the tolerance.
        for (auto [clau, valor, defecte] :
             {std::tuple{"MinX", env.MinX, capa.MinX}, std::tuple{"MaxX", env.MaxX, capa.MaxX},
              std::tuple{"MinY", env.MinY, capa.MinY}, std::tuple{"MaxY", env.MaxY, capa.MaxY},
              std::tuple{"toler_env", banda.Extensio.toler_env, 0.0}}) {
            // An unset side is deleted even when the layer has one set. The comparison used here
            // is the one that admits NaN.
            const bool escriu_clau = SonDiferentsAmbToleranciaDoubleNaN(valor, defecte) && EsRealPosat(valor);
            const std::string text = Real15(valor);
            escriu(s_ext, clau, escriu_clau ? TextINI(text) : TextINI(nullptr));
        }
        // Both keys are written or both deleted. A minimum above the maximum means that there is
        // no range; equal values do form one.
        const bool amb_rang = banda.Estadistics.Minim <= banda.Estadistics.Maxim;
        const std::string mn = RealSenseZeros("%f", banda.Estadistics.Minim), mx = RealSenseZeros("%f", banda.Estadistics.Maxim);
        escriu(seccio, "min", amb_rang ? TextINI(mn) : TextINI(nullptr));
        escriu(seccio, "max", amb_rang ? TextINI(mx) : TextINI(nullptr));
        if (escriu.correcte && EscriuArbreQualitat(banda.qualitat, seccio + SUFIX_SECCIO_QUALITAT, rel) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            escriu.correcte = false;
        }
        for (auto [clau, valor, comu] :
             {std::tuple{"IluminationElevationAngle", banda.AngleElevacioIluminacio, bandes.AngleElevacioIluminacio},
              std::tuple{"IluminationAzimuthAngle", banda.AngleAzimutIluminacio, bandes.AngleAzimutIluminacio}}) {
            const std::string text = TextAngle(valor);
            // An angle like the set's deletes its key and a different one is written. When the set
            // has an angle and the band has none, an empty key is written, which LlegeixAngle
            // reads as unset.
            if (EsRealPosat(valor))
                escriu(seccio, clau, EsRealPosat(comu) && !SonDiferentsAmbToleranciaDouble(valor, comu) ? TextINI(nullptr)
                                                                                                        : TextINI(text));
            else
                escriu(seccio, clau, EsRealPosat(comu) ? TextINI("") : TextINI(nullptr));
        }
        if (escriu.correcte && EscriuInfoEspectralBanda(banda, seccio + ":BAND", rel, bandes) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            escriu.correcte = false;
        }
        if (escriu.correcte && banda.ModeBanda == MODE_CAMP_AMB_JOINS && !banda.join.empty()) {
            LlistaJoinsBD4 joins;
            // The tables are written from a copy, so the band itself is not handed out for
            // writing. A failed copy is thrown to reach the handler at the end.
            if (DuplicaLlistaBD4(joins, banda.join) != 0)
                throw std::bad_alloc();
            std::vector<ElementLlistaREL> elements;
            for (size_t j = 0; j < joins.size(); ++j)
                elements.push_back({joins[j].alies_join.value_or(""), joins[j].alies.value_or("")});
            // Advances once per call of the element writer, so it keeps step with elements, built
            // above in the same order. The bound inside the lambda turns an extra call into a
            // failed write instead of a read past the end.
            size_t k = 0;
            if (EscriuLlistaIndexsREL(seccio, CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, elements, PREFIX_SECCIO_TAULA,
                                      [&](const std::string& s, const ElementLlistaREL&) {
                                          return k < joins.size()
                                                     ? EscriuSeccioTaulaREL(s, *joins.Punter(k++), rel, &md,
                                                                            flags | ESCRIU_REL_SENSE_PROVA_ESCRIPTURA)
                                                     : 0;
                                      }) != 0)
                escriu.correcte = false;
        }
        return escriu.correcte ? 1 : 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

// Writes the common section, the bands and the remaining common keys. Returns 0 on success, the
// opposite sense to EscriuBandaREL, which returns 1. A set with bands must be the one that belongs
// to md, or EscriuBandaREL refuses its bands.
int EscriuConjuntBandesREL(const ConjuntBandes& bandes, const std::string& rel, const MetaDadesCapa& md,
                           unsigned flags)
{
    try {
        EscriptorREL escriu{rel};
        const std::string seccio = SECCIO_ATTRIBUTE_DATA;
        const size_t n = bandes.Bandes.size();
        // Stays null, which deletes the common key, when the bands lie in different files or the
        // REL's name already implies the file.
        const char* comu = nullptr;
        // Declared outside the block because comu points into its buffer until the key is written.
        std::string fitxer;
        if (n > 0 && TotesAlFitxerDeLaPrimera(bandes)) {
            const std::string& f0 = bandes.Bandes[0].NomFitxer;
            // One band's file goes without the key only when the reader's
            // default for one band (the REL's name without its last letter,
            // with ".img") names it again: a JPEG, a GIF or a file of another
            // folder keeps its key.
            const std::string absolut_defecte = DonaCamiAbsolut(FitxerBandaUnicaREL(rel));
            // For "landI.rel" with one band, "land.img" in the same folder needs no key, while
            // "land.jpg" does.
            const bool pel_nom = n == 1 && !absolut_defecte.empty() &&
                                 IgualsSenseMajuscules(absolut_defecte, DonaCamiAbsolut(f0));
            if (!pel_nom && !f0.empty()) {
                fitxer = CamiRelatiuREL(rel, f0);
                comu = fitxer.c_str();
            }
        }
        escriu(seccio, CLAU_NOM_FITXER, comu);
        // A type with one of these codes follows from the file's extension, so it is not written
        // as the set's common type.
        const bool tipus_comu = bandes.TipusDades && bandes.TipusDades->Codi != 11 && bandes.TipusDades->Codi != 12 &&
                                bandes.TipusDades->Codi != 13;
        escriu(seccio, "TipusCompressio",
               tipus_comu ? TextINI(std::string(bandes.TipusDades->Nom)) : TextINI(nullptr));
        // A set whose treatment was never given (0) leaves the key to its default.
        if (escriu.correcte && bandes.TractamentVariable != 0 &&
            !EscriuTractamentVariableREL(seccio, CLAU_TRACTAMENT_VARIABLE, rel, TRACTAMENT_PER_DEFECTE,
                                                            bandes.TractamentVariable, false)) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            escriu.correcte = false;
        }
        const bool quantitatiu = bandes.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU;
        escriu(seccio, CLAU_UNITATS, quantitatiu ? TextINI(bandes.unitats) : TextINI(nullptr));
        const std::string mostrar = FormataCadena("%ld", static_cast<long>(bandes.MostrarUnitats));
        // 1 is the reader's default for a set with units, so just the other value is written.
        escriu(seccio, CLAU_MOSTRAR_UNITATS, quantitatiu && bandes.MostrarUnitats != 1 ? TextINI(mostrar) : TextINI(nullptr));
        const std::string nodata = bandes.TextNODATA.value_or(FormataRealExacte(bandes.NODATA));
        escriu(seccio, "NODATA", bandes.TeNODATA ? TextINI(nodata) : TextINI(nullptr));
        escriu(seccio, "NODATADef",
               bandes.TeNODATA && !EsCadenaEnBlanc(bandes.DefinicioNODATA) ? TextINI(bandes.DefinicioNODATA)
                                                                            : TextINI(nullptr));
        // Stops before the band sections, so a failed common section is not followed by bands that
        // depend on it.
        if (!escriu.correcte)
            return BANDES_REL_ERROR_ESCRIPTURA;
        if (n > 0) {
            std::vector<ElementLlistaREL> elements;
            for (const DescriptorBanda& b : bandes.Bandes)
                elements.push_back({b.NomIndex, b.Nom});
            // Keeps step with elements, which lists the bands in the same order; a call beyond the
            // last band counts as a failure.
            size_t k = 0;
            if (EscriuLlistaIndexsREL(seccio, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel, elements,
                                      PREFIX_SECCIO_BANDA, [&](const std::string& s, const ElementLlistaREL&) {
                                          return k < n ? EscriuBandaREL(s, bandes.Bandes[k++], rel, md, flags) : 0;
                                      }) != 0)
                return BANDES_REL_ERROR_ESCRIPTURA;
        }
        for (auto [clau, valor] : {std::pair{"IluminationElevationAngle", bandes.AngleElevacioIluminacio},
                                   std::pair{"IluminationAzimuthAngle", bandes.AngleAzimutIluminacio}}) {
            const std::string text = TextAngle(valor);
            // An unset angle just loses its key: no level above the set could supply one, so no
            // empty key is needed here.
            escriu(seccio, clau, EsRealPosat(valor) ? TextINI(text) : TextINI(nullptr));
        }
        escriu(seccio, "unitatsWavelength",
               EsCadenaEnBlanc(bandes.UnitatsLongitudOna) ? TextINI(nullptr) : TextINI(bandes.UnitatsLongitudOna));
        // to_string turns the small integer fields into digits; put directly into a string, a
        // uint8_t would be taken as a character.
        const std::string bits = std::to_string(bandes.BitsPerValor), to = std::to_string(bandes.GradacioTo),
                          calib = std::to_string(bandes.CalibracioRadiometrica);
        escriu(seccio, "BitsPerValue", bandes.BitsPerValor ? TextINI(bits) : TextINI(nullptr));
        escriu(seccio, "ToneGradation", bandes.GradacioTo != -1 ? TextINI(to) : TextINI(nullptr));
        escriu(seccio, "CalibRadiom", bandes.CalibracioRadiometrica ? TextINI(calib) : TextINI(nullptr));
        escriu(seccio, "unitatsL",
               EsCadenaEnBlanc(bandes.UnitatsRadiancia) ? TextINI(nullptr) : TextINI(bandes.UnitatsRadiancia));
        return escriu.correcte ? 0 : BANDES_REL_ERROR_ESCRIPTURA;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return BANDES_REL_ERROR_ESCRIPTURA;
    }
}
