/*
 * Reads the metadata record of a layer or series from its REL, a text file of INI sections, or
 * rebuilds it from older documentation or from an image, and writes records back. Reading runs
 * through LlegeixREL, which finds the REL, follows a delegation or the ancestor levels and then
 * fills the record section by section; later steps use the level, the objects letter, the raster
 * sizes and the units set by earlier ones. Writing starts in EscriuMetaDades, which settles the
 * REL's name and form, and EscriuSeccions puts the sections in an INI cache that DesaREL saves.
 * Problems travel as bits.
 */
#include "docrel/metadata_rel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>

#include "dbf/bd_documental.h"
#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "docrel/codis.h"
#include "docrel/comentaris_rel.h"
#include "docrel/doc_de_md.h"
#include "docrel/md_de_doc.h"
#include "docrel/metadata.h"
#include "docrel/metadata_altres.h"
#include "docrel/segon_nivell.h"
#include "docrel/metadata_copia.h"
#include "docrel/idiomes_md.h"
#include "docrel/mdjerarq.h"
#include "docrel/agregacio.h"
#include "dbf/seccions_rel.h"
#include "docrel/punts_taula.h"
#include "docrel/valors_comuns_bandes.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "plataforma/iu.h"
#include "general/stb.h"
#include "general/temps_fitxer.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/constructor_sr.h"
#include "georef/descriptor_sr.h"
#include "georef/idofic.h"
#include "georef/unitats_sr.h"
#include "dbf/bandes.h"
#include "dbf/ganxos_taules.h"
#include "docrel/ganxos_metadades.h"

namespace {

constexpr const char* MODUL = "..\\..\\..\\include\\docrel\\metadata";
constexpr const char* SECCIO_VERSIO = "VERSIO";
constexpr const char* SECCIO_DONA = "DONA_METADADES";
constexpr const char* SECCIO_MD = "METADADES";
constexpr const char* SECCIO_ID = "IDENTIFICATION";
constexpr const char* SECCIO_OVERVIEW = "OVERVIEW";
constexpr const char* SECCIO_TEC = "OVERVIEW:ASPECTES_TECNICS";
constexpr const char* SECCIO_EXTENT = "EXTENT";
constexpr const char* SECCIO_ATRIBUTS = "ATTRIBUTE_DATA";
constexpr const char* SECCIO_QUALITAT_H = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY";
constexpr const char* SECCIO_QUALITAT_V = "SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY";
constexpr const char* TIPUS_ZELKO = "Tipus_ZELKO_f";
constexpr const char* NOM_CARTOGRAFIC = "Cartographic";
constexpr const char* NOM_LOCAL = "Local";
constexpr const char* NOM_GRAFIC = "Grafic-Orvalis";
constexpr size_t MIDA_VALOR = 512;

// The RELs being read up the call chain, each with its ancestor bit, so that
// a delegation leading back to one of them ends.
struct LecturaEnCurs {
    std::string rel;
    bool sense_nivells;
};
// Made at first use and never destroyed: nothing at start or exit for it.
std::vector<LecturaEnCurs>& DonaLecturesEnCurs()
{
    static std::vector<LecturaEnCurs>* const LecturesEnCurs = new std::vector<LecturaEnCurs>;
    return *LecturesEnCurs;
}

// Keeps one entry on the stack of reads for as long as it lives, and takes it off on every way
// out, an exception included. It removes the last entry, so guards must end in the reverse order
// of their making; a copy would remove a second entry, hence no copying.
struct GuardaLectura {
    GuardaLectura(const std::string& rel, bool sense_nivells) { DonaLecturesEnCurs().push_back({rel, sense_nivells}); }
    ~GuardaLectura() { DonaLecturesEnCurs().pop_back(); }
    GuardaLectura(const GuardaLectura&) = delete;
    GuardaLectura& operator=(const GuardaLectura&) = delete;
};

// With the stack holding A read with ancestors, a read of A without ancestors is let through,
// because that entry is the last one. Once both are on the stack a third read of A is refused. If
// parent P of A leads back to A, the entry of A is no longer last and the read is refused too.
bool EsLecturaEnCurs(const std::string& rel, bool sense_nivells)
{
    for (size_t i = 0; i < DonaLecturesEnCurs().size(); ++i) {
        const LecturaEnCurs& l = DonaLecturesEnCurs()[i];
        if (EsElMateixFitxer(l.rel, rel) != 1)
            continue;
        // The one REL read twice: a layer's own sections read again, without
        // ancestors, by its read with ancestors. An ancestor that leads back
        // to the layer is a loop.
        if (sense_nivells && !l.sense_nivells && i + 1 == DonaLecturesEnCurs().size())
            continue;
        return true;
    }
    return false;
}

void MissatgeValorErroni(const std::string& valor, const char* clau, const std::string& seccio,
                         const std::string& rel)
{
    MostraMissatgeError(
        FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau, seccio.c_str(), rel.c_str()));
}

// Gives 1 so that a caller can show the message and return its failure in one statement.
int ErrorEscriptura(const std::string& rel)
{
    MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
    return 1;
}

// The text of a key, or none when absent.
std::optional<std::string> LlegeixValor(const std::string& seccio, const char* clau, const std::string& rel)
{
    // The marker is passed as the default, so a key that is absent can be told from one that is
    // present but empty.
    std::string v = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR, rel);
    if (v == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return v;
}

// A number of a REL key: completed to 16 significant digits and scanned whole.
std::optional<double> EscanejaReal(std::string text)
{
    TreuBlancsExtrems(text);
    if (text.empty())
        return std::nullopt;
    // Text left over after the number makes the whole value invalid. The scan itself lets
    // infinities and NaN through, and an overflow comes out as infinity, so the callers test
    // isfinite before they use the result.
    const std::string complet = CompletaDigitsSignificatius(text);
    char* fi = nullptr;
    const double v = std::strtod(complet.c_str(), &fi);
    if (fi == complet.c_str() || *fi != '\0')
        return std::nullopt;
    return v;
}

std::optional<long> EscanejaEnter(std::string text)
{
    TreuBlancsExtrems(text);
    if (text.empty())
        return std::nullopt;
    // errno is cleared first because strtol sets it only on overflow. The explicit 32-bit limits
    // matter where long is wider: "3000000000" is refused on either kind of platform. "12.5" is
    // refused as well, since the point is left unread.
    char* fi = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &fi, 10);
    if (fi == text.c_str() || *fi != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return v;
}

// A value shown in a message: six decimals, trailing zeros and a bare point
// removed.
std::string RealPerMissatge(double v)
{
    std::string text = FormataCadena("%f", v);
    return TreuZerosDecimalsFinals(text);
}

// An empty suffix gives a null character, so the comparisons with a letter simply fail and need no
// test of their own.
char Lletra(const std::string& sufix) { return sufix.empty() ? '\0' : sufix[0]; }

// Bands of these kinds have their width, height and scanning resolution taken from the image file
// itself. The reader and the writer both ask this function, so what one leaves out of the REL the
// other does not look for there.
bool EsExtensioImatge(const std::string& fitxer)
{
    const std::string e = DonaExtensio(fitxer);
    return IgualsSenseMajuscules(e, "jpg") || IgualsSenseMajuscules(e, "png") || IgualsSenseMajuscules(e, "gif");
}

// Bands of these kinds carry their width and height in the file, but their scanning resolution is
// still kept in the REL.
bool EsExtensioJP2OMrSID(const std::string& fitxer)
{
    const std::string e = DonaExtensio(fitxer);
    return IgualsSenseMajuscules(e, "jp2") || IgualsSenseMajuscules(e, "j2c") || IgualsSenseMajuscules(e, "sid");
}

// The REL's folder, for relative paths.
std::string CarpetaREL(const std::string& rel) { return DonaAdreca(DonaCamiAbsolut(rel)); }

// Paths in a REL are relative to its own folder, not to the working directory. When no absolute
// form can be made, the joined path is used as it is, so the result is not emptied by that
// failure.
std::string ResolCami(const std::string& rel, std::string valor)
{
    TreuBlancsExtrems(valor);
    AfegeixAdrecaANom(CarpetaREL(rel), valor, true);
    const std::string absolut = DonaCamiAbsolut(valor);
    return absolut.empty() ? valor : absolut;
}

// The reverse of ResolCami, applied to each path before it goes into a REL; the reader needs both
// to use the same folder.
std::string CamiRelatiu(const std::string& rel, const std::string& cami)
{
    std::string relatiu = cami;
    DonaCamiRelatiu(CarpetaREL(rel), relatiu);
    return relatiu;
}

// The band files of the record (its band set), or of the REL when the
// attribute table is not a band set.
std::vector<std::string> DonaFitxersBandesRegistre(const MetaDadesCapa& md, const std::string& rel)
{
    std::vector<std::string> fitxers;
    // The record's own bands come first, because while a record is being written the REL on disk
    // may still list an older set.
    if (const ConjuntBandes* bandes = DonaConjuntBandes(md)) {
        for (const DescriptorBanda& b : bandes->Bandes)
            fitxers.push_back(b.NomFitxer);
        return fitxers;
    }
    GanxosTaules.DonaFitxersBandesREL(fitxers, rel);
    return fitxers;
}

// ---- reader steps ----

struct Lectura {
    // The REL being read, which is not always the file the caller named: a data or documentation
    // file is first turned into its REL.
    std::string rel;
    std::string sufix;  // "I.rel" ...; empty for a table-only REL
    // Set only when the caller named the REL itself. Such a REL has no suffix, no objects letter
    // and no geometry file beside it.
    bool nomes_taula = false;
    unsigned opcions = 0;
    // The MD_ bits gathered by the steps. A step that fails on its own keys adds a bit and lets
    // the read go on, so a record can come back together with bits.
    int32_t bits = 0;
    // Cleared by LlegeixArcSource when the arc file is not named or cannot be opened;
    // DonaRELSistemaReferencia then does not look for the polygons' reference system there.
    bool arc_font_valid = true;
};

// Settles the letter that the later steps branch on. A series takes it from its key and accepts
// only the six listed letters; a table-only REL has none; a V REL takes the first character of its
// key; any other layer gets it from its suffix, so a "J.rel" suffix gives 'I'. Zero stands for no
// letter.
void LlegeixObjectes(Lectura& l, MetaDadesCapa& md)
{
    if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE) {
        std::string o = LlegeixCadenaINI(SECCIO_OVERVIEW, "objects", "", 2, l.rel);
        md.VisioGeneral.objects = 0;
        if (o.empty())
            return;
        // A letter outside the list is reported and then dropped, leaving 0; no bit is set, so the
        // series still counts as fully read.
        if (std::string("VTNAPI").find(o[0]) == std::string::npos) {
            MostraMissatgeError(
                FormataStb(msg::Valor_erroni_clau_seccio_fitxer, o.c_str(), "objects", SECCIO_OVERVIEW, l.rel.c_str()) +
                stb(1, msg::Ignorat));
            return;
        }
        md.VisioGeneral.objects = static_cast<uint8_t>(o[0]);
        return;
    }
    if (l.nomes_taula) {
        md.VisioGeneral.objects = 0;
        return;
    }
    if (Lletra(l.sufix) == 'V') {
        const std::string o = LlegeixCadenaINI(SECCIO_OVERVIEW, "objects", "", 2, l.rel);
        md.VisioGeneral.objects = o.empty() ? 0 : static_cast<uint8_t>(o[0]);
        return;
    }
    md.VisioGeneral.objects = DonaLletraObjectesDeSufixREL(l.sufix);
}

// An optional text of any length: none when absent.
void LlegeixTextOpcional(std::optional<std::string>& desti, const char* clau, Lectura& l)
{
    // A lack of memory is caught here so that it costs only this text: the record goes on with the
    // optional bit set, where otherwise the exception would end the whole read in
    // LlegeixMetaDades.
    try {
        desti = LlegeixTextREL(SECCIO_TEC, clau, l.rel);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        desti.reset();
        l.bits |= MD_PART_OPCIONAL;
    }
}

int32_t LlegeixEnterMida(const char* clau, Lectura& l)
{
    // An absent key gives 0 quietly, while a key that is present but is not a whole number of at
    // least 1 is reported and marks the record incomplete. In both cases 0 means an unknown size,
    // which LlegeixExtensio turns into an unset maximum.
    const std::optional<std::string> v = LlegeixValor(SECCIO_TEC, clau, l.rel);
    if (!v)
        return 0;
    const std::optional<long> n = EscanejaEnter(*v);
    if (!n || *n < 1) {
        MissatgeValorErroni(*v, clau, SECCIO_TEC, l.rel);
        l.bits |= MD_INCOMPLETA;
        return 0;
    }
    return static_cast<int32_t>(*n);
}

double LlegeixResolucioEscanneig(const char* clau, double defecte, Lectura& l)
{
    // An absent or blank key takes the caller's default. A wrong one gives 0, not the default, and
    // only the optional bit, since a layer is usable without its scanning resolution.
    const std::optional<std::string> v = LlegeixValor(SECCIO_TEC, clau, l.rel);
    if (!v || EsCadenaEnBlanc(*v))
        return defecte;
    const std::optional<double> r = EscanejaReal(*v);
    if (!r || !std::isfinite(*r) || *r < 0) {
        // The message shows the number that was understood when there is one, so "-72.50" appears
        // as -72.5; text that is no finite number is shown as it stands.
        MissatgeValorErroni(r && std::isfinite(*r) ? RealPerMissatge(*r) : *v, clau, SECCIO_TEC, l.rel);
        l.bits |= MD_PART_OPCIONAL;
        return 0;
    }
    return *r;
}

void LlegeixQualitatJPEG(Lectura& l, MetaDadesCapa& md)
{
    // Zero is both the starting value and what stays after an absent or invalid key. The writer
    // leaves a zero out, so it comes back as zero.
    md.AspectesTecnics.QualitatJPEG = 0;
    const std::optional<std::string> v = LlegeixValor(SECCIO_TEC, "QualitatJPEG", l.rel);
    if (!v)
        return;
    const std::optional<long> n = EscanejaEnter(*v);
    if (!n || *n < 0 || *n > 100) {
        MissatgeValorErroni(*v, "QualitatJPEG", SECCIO_TEC, l.rel);
        l.bits |= MD_INCOMPLETA;
        return;
    }
    md.AspectesTecnics.QualitatJPEG = static_cast<uint16_t>(*n);
}

void LlegeixMidesRaster(Lectura& l, MetaDadesCapa& md)
{
    AspectesTecnicsCapa& t = md.AspectesTecnics;
    std::vector<std::string> fitxers;
    GanxosTaules.DonaFitxersBandesREL(fitxers, l.rel);
    // The test for an empty list is needed because any_of over nothing gives false: a REL without
    // bands would pass for one made only of images, and there would be no file to measure.
    const bool algun_no_imatge =
        fitxers.empty() || std::any_of(fitxers.begin(), fitxers.end(), [](auto& f) { return !EsExtensioImatge(f); });
    if (algun_no_imatge) {
        // The keys are read as soon as one band is neither JPEG 2000 nor MrSID. A set that mixes
        // JPG and JP2 files therefore uses the REL's columns and rows, as neither group covers all
        // the bands.
        const bool algun_no_jp2 = fitxers.empty() || std::any_of(fitxers.begin(), fitxers.end(), [](auto& f) {
                                      return !EsExtensioJP2OMrSID(f);
                                  });
        if (algun_no_jp2) {
            t.columns = LlegeixEnterMida("columns", l);
            t.rows = LlegeixEnterMida("rows", l);
        } else {
            std::vector<int32_t> amplades, alcades;
            uint32_t a = 0, h = 0;
            for (size_t i = 0; i < fitxers.size(); ++i) {
                // Neighbouring bands in the same file are measured once and share the result:
                // a.sid, a.sid, b.sid takes two measurements. The sizes are zeroed before each
                // one, so a file that cannot be measured does not inherit the sizes of the file
                // before it.
                if (i == 0 || !IgualsSenseMajuscules(fitxers[i], fitxers[i - 1])) {
                    a = h = 0;
                    GanxosMetadades.DonaMidesFitxerMrSID(fitxers[i], 0, &a, &h, nullptr);
                }
                amplades.push_back(static_cast<int32_t>(a));
                alcades.push_back(static_cast<int32_t>(h));
            }
            // The result is used without a test, which holds because the list has one entry per
            // band and the empty case went to the keys above.
            t.columns = *DonaValorMesFrequentEnter(amplades);
            t.rows = *DonaValorMesFrequentEnter(alcades);
        }
        // The horizontal value must be read first, as it is the default of the vertical one. A REL
        // with only ResolucioEscanneig_DPI=300 gives 300 for both.
        t.ResolucioEscanneig_DPI = LlegeixResolucioEscanneig("ResolucioEscanneig_DPI", 0, l);
        t.ResolucioEscanneig_Y_DPI = LlegeixResolucioEscanneig("ResolucioEscanneig_Y_DPI", t.ResolucioEscanneig_DPI, l);
    } else {
        // Each file is measured by the reader of its own kind, not the REL's:
        // a raster REL may name bands of any image kind, and of different ones.
        std::vector<int32_t> amplades, alcades;
        // These live outside the loop so that a band in the same file as the one before it reuses
        // the sizes. The resolution is taken from the first file alone, even when later bands come
        // from other files.
        int a = 0, h = 0;
        for (size_t i = 0; i < fitxers.size(); ++i) {
            if (i == 0) {
                double rx = 0, ry = 0;
                DonaMidesIResolucioFitxerImatge(fitxers[i], &a, &h, nullptr, &rx, &ry);
                t.ResolucioEscanneig_DPI = rx;
                t.ResolucioEscanneig_Y_DPI = ry;
            } else if (!IgualsSenseMajuscules(fitxers[i], fitxers[i - 1])) {
                a = h = 0;
                DonaMidesIResolucioFitxerImatge(fitxers[i], &a, &h, nullptr, nullptr, nullptr);
            }
            amplades.push_back(a);
            alcades.push_back(h);
        }
        t.columns = *DonaValorMesFrequentEnter(amplades);
        t.rows = *DonaValorMesFrequentEnter(alcades);
    }
    // Written for every raster, so read for every raster.
    LlegeixQualitatJPEG(l, md);
}

void LlegeixCiclat(Lectura& l, MetaDadesCapa& md)
{
    std::vector<std::string>& c = md.AspectesTecnics.Ciclat;
    c.clear();
    // The loop looks one number beyond the count. With two keys, Ciclat1 and Ciclat2 are read and
    // the blank Ciclat3 ends the list without a message; a blank Ciclat2 is reported and ends it
    // early, so Ciclat3 and later would not be read. What was collected up to there is kept.
    const int n = DonaNombreClausNumeradesINI(SECCIO_TEC, "Ciclat", l.rel, 0);
    for (int i = 1; i <= n + 1; ++i) {
        const std::string clau = FormataCadena("Ciclat%d", i);
        std::string valor = LlegeixCadenaINI(SECCIO_TEC, clau, "", 260, l.rel);
        if (EsCadenaEnBlanc(valor)) {
            if (i <= n)
                MostraMissatgeError(FormataStb(msg::No_puc_llegir_clau_Ciclat_hd, i) +
                                    FormataCadena(" (%s)", l.rel.c_str()));
            return;
        }
        std::string cami = ResolCami(l.rel, valor);
        AfegeixExtensio(cami, "pol");
        c.push_back(std::move(cami));
    }
}

void LlegeixArcSource(Lectura& l, MetaDadesCapa& md)
{
    std::string valor = LlegeixCadenaINI(SECCIO_TEC, "ArcSource", "", 260, l.rel);
    // A polygon layer cannot do without its arcs: their REL is where its reference system is read.
    // A blank key therefore marks the record incomplete, unlike an absent optional text.
    if (EsCadenaEnBlanc(valor)) {
        MissatgeValorErroni("", "ArcSource", SECCIO_TEC, l.rel);
        l.bits |= MD_INCOMPLETA;
        l.arc_font_valid = false;
        return;
    }
    std::string cami = ResolCami(l.rel, valor);
    AfegeixExtensio(cami, "arc");
    // The path goes into the record before the file is tried, so a layer whose arcs cannot be
    // opened still keeps the link and does not lose it when it is written again.
    md.AspectesTecnics.ArcSource = cami;
    if (ComprovaAccesFitxer(cami, 0) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, cami.c_str()));
        l.bits |= MD_INCOMPLETA;
        l.arc_font_valid = false;
    }
}

double LlegeixRealExtent(const std::string& rel, const char* clau, double defecte)
{
    return LlegeixRealINI(rel, SECCIO_EXTENT, clau, defecte, 15);
}

// An envelope limit that is not set is held as 1e300 for a minimum and -1e300 for a maximum. These
// two tests find values beyond those marks, infinities and NaN, which the callers replace by the
// mark.
bool EsFinitNoMes(double v) { return std::isfinite(v) && v <= 1e300; }
bool EsFinitNoMenys(double v) { return std::isfinite(v) && v >= -1e300; }

void LlegeixEnvolupantFitxerGeometria(Lectura& l, MetaDadesCapa& md)
{
    // The geometry file shares the REL's name without its suffix letter: for riusA.rel the base is
    // riusA, cut to rius, and the extension of that kind is added. Any failure from here on just
    // returns, leaving the envelope as the REL gave it.
    const std::string base = TreuExtensio(l.rel);
    if (base.size() <= 1)
        return;
    const std::optional<std::string> ext = DonaExtensioDeNomREL(l.rel, 1);
    if (!ext)
        return;
    const std::string fitxer = base.substr(0, base.size() - 1) + *ext;
    std::FILE* f = ObreFitxer(fitxer, "rb");
    if (!f)
        return;
    unsigned char bytes[32];
    // The envelope is read as 32 bytes, four doubles, starting at byte 8 of the file. A short read
    // counts as a failure, so half an envelope is never used.
    const bool llegit = std::fseek(f, 8, SEEK_SET) == 0 && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    std::fclose(f);
    if (!llegit)
        return;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        uint64_t bits = 0;
        // The bytes are joined from the last to the first, since the file keeps the lowest byte
        // first. Built this way the value does not depend on the byte order of the machine, and
        // memcpy turns the bits into a double without breaking the aliasing rules.
        for (int b = 7; b >= 0; --b)
            bits = (bits << 8) | bytes[i * 8 + b];
        std::memcpy(&v[i], &bits, sizeof bits);
    }
    Envolupant& e = md.Extensio.Env;
    e.MinX = EsFinitNoMes(v[0]) ? v[0] : 1e300;
    e.MaxX = EsFinitNoMenys(v[1]) ? v[1] : -1e300;
    e.MinY = EsFinitNoMes(v[2]) ? v[2] : 1e300;
    e.MaxY = EsFinitNoMenys(v[3]) ? v[3] : -1e300;
    // A level other than zero marks the envelope as not coming from the REL's own keys.
    // EscriuSeccioExtensio writes no limits for such an envelope, so the numbers of the geometry
    // file are not frozen into the REL.
    md.Extensio.NivellHerenciaEnv = 5;
}

void ComprovaParell(double& minim, double& maxim, bool estricte, unsigned missatge, Lectura& l)
{
    // A pair with either side unset has nothing to compare. With the strict rule 10 and 10 is an
    // error, without it they pass.
    if (!EsRealPosat(minim) || !EsRealPosat(maxim))
        return;
    if (estricte ? maxim > minim : maxim >= minim)
        return;
    // A limit outside the marks becomes unset, and the pair is then no longer reported. Only two
    // real numbers in the wrong order give the message and the incomplete bit, and they stay in
    // the envelope as they were read.
    if (!EsFinitNoMes(minim))
        minim = 1e300;
    if (!EsFinitNoMenys(maxim))
        maxim = -1e300;
    if (EsRealPosat(minim) && EsRealPosat(maxim)) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, static_cast<uint16_t>(missatge)).c_str(), l.rel.c_str()));
        l.bits |= MD_INCOMPLETA;
    }
}

void LlegeixExtensio(Lectura& l, MetaDadesCapa& md)
{
    ExtensioCapa& x = md.Extensio;
    Envolupant& e = x.Env;
    x.NivellHerenciaEnv = 0;
    const bool raster = md.VisioGeneral.objects == 'I';
    // A raster without limits of its own gets its cell grid: 500 columns give MinX 0 and MaxX 500.
    // The columns and rows must therefore be read before the extent. When the maximum cannot be
    // known either, the minimum is unset too, so that an axis is not left with a lone zero.
    if (raster) {
        const AspectesTecnicsCapa& t = md.AspectesTecnics;
        e.MinX = LlegeixRealExtent(l.rel, "MinX", 0);
        e.MaxX = LlegeixRealExtent(l.rel, "MaxX", t.columns ? t.columns : -1e300);
        if (!EsRealPosat(e.MaxX))
            e.MinX = 1e300;
        e.MinY = LlegeixRealExtent(l.rel, "MinY", 0);
        e.MaxY = LlegeixRealExtent(l.rel, "MaxY", t.rows ? t.rows : -1e300);
        if (!EsRealPosat(e.MaxY))
            e.MinY = 1e300;
    } else {
        // Here no limit has a default, and if even one of the four is missing the whole envelope
        // is sought in the geometry file. That is tried only for a real layer, since a series or a
        // table-only REL has no such file.
        e.MinX = LlegeixRealExtent(l.rel, "MinX", 1e300);
        e.MaxX = LlegeixRealExtent(l.rel, "MaxX", -1e300);
        e.MinY = LlegeixRealExtent(l.rel, "MinY", 1e300);
        e.MaxY = LlegeixRealExtent(l.rel, "MaxY", -1e300);
        const bool tots = EsRealPosat(e.MinX) && EsRealPosat(e.MaxX) && EsRealPosat(e.MinY) && EsRealPosat(e.MaxY);
        if (!tots && !l.nomes_taula && md.hierarchyLevel == NIVELL_JERARQUIC_CAPA)
            LlegeixEnvolupantFitxerGeometria(l, md);
    }
    // A raster or a polygon needs some width and height. For other objects a flat pair is valid: a
    // layer with a single point has equal minimum and maximum on both axes.
    const bool estricte = raster || md.VisioGeneral.objects == 'P';
    ComprovaParell(e.MinX, e.MaxX, estricte, msg::Maxim_X_menor_igual_minim_X, l);
    ComprovaParell(e.MinY, e.MaxY, estricte, estricte ? msg::Maxim_Y_menor_igual_minim_Y : msg::Maxim_Y_menor_minim_Y,
                   l);
    x.toler_env = LlegeixRealExtent(l.rel, "toler_env", 0);
    if (raster) {
        // The cell sides depend on the envelope and on the number of columns and rows, so they are
        // worked out last, after the limits have been checked. The bits pass through a plain int
        // because the hook takes a pointer to one, and are copied back.
        int bits = l.bits;
        GanxosMetadades.CalculaCostatCellaXY(md.AspectesTecnics.CostatCellaX, md.AspectesTecnics.CostatCellaY, e,
                             md.AspectesTecnics.columns, md.AspectesTecnics.rows, &bits, std::string());
        l.bits = bits;
    }
}

// The REL that holds the layer's reference systems; none when they are not
// read (after setting the bits).
std::optional<std::string> DonaRELSistemaReferencia(Lectura& l, const MetaDadesCapa& md)
{
    // A series keeps its systems in its own REL whatever its objects letter. In a layer, nodes and
    // polygons share the system of their arcs: riusN.rel sends the reader to riusA.rel, and
    // polygons to the REL of their ArcSource. The length test protects the subtraction that cuts
    // off the five characters of "N.rel".
    if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE)
        return l.rel;
    if (md.VisioGeneral.objects == 'N') {
        if (l.rel.size() < 5) {
            MostraErrorIntern(__LINE__, MODUL);
            l.bits |= MD_ERROR_INTERN | MD_INCOMPLETA;
            return std::nullopt;
        }
        return l.rel.substr(0, l.rel.size() - 5) + "A.rel";
    }
    if (md.VisioGeneral.objects == 'P') {
        if (!l.arc_font_valid) {
            l.bits |= MD_INCOMPLETA;
            return std::nullopt;
        }
        return DonaNomRELDeFitxer(md.AspectesTecnics.ArcSource, nullptr, 0);
    }
    return l.rel;
}

void LlegeixTaulaAtributs(Lectura& l, MetaDadesCapa& md)
{
    // A call that asks for no table leaves the record without one and sets no bit, so this is not
    // taken for a table that failed to open. A Sheet is treated the same way, as its table is not
    // read here.
    if (l.opcions & LLEGEIX_MD_SENSE_TAULA)
        return;
    if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_FULL)
        return;
    const bool sufix = (l.opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) != 0;
    if (md.VisioGeneral.objects == 'I') {
        // The general table section is read before the bands, and the band set is moved into the
        // record only once it was read whole. A failure in either sets the same two bits, and the
        // remaining sections of the record are still read.
        if (LlegeixSeccioTaulaREL(SECCIO_ATRIBUTS, md.TaulaAtributs, PareTaulaREL{}, l.rel, &md,
                                  sufix ? LLEGEIX_REL_SUFIX_SEMPRE : 0) == 0) {
            l.bits |= MD_INCOMPLETA | MD_TAULA_NO_LLEGIDA;
            return;
        }
        int bits = 0;
        std::unique_ptr<ConjuntBandes> bandes =
            GanxosMetadades.LlegeixConjuntBandesREL(l.rel, md, bits, sufix ? BANDES_REL_SUFIX_PRIMER_IDIOMA : 0u);
        if (!bandes) {
            l.bits |= MD_INCOMPLETA | MD_TAULA_NO_LLEGIDA;
            return;
        }
        ConjuntBandesDe(md) = std::move(*bandes);
        return;
    }
    // The mode is built by adding separate bits, so the cases combine: a Series read with the
    // first-language suffix gets 2 + 16 + 64 = 82.
    unsigned mode = 0;
    if (l.nomes_taula || md.hierarchyLevelName == NOM_NIVELL_CAPA_PUNTS_DE_TAULA ||
        md.hierarchyLevel == NIVELL_JERARQUIC_SERIE)
        mode = 2;
    if (sufix)
        mode += 16;
    if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_SERIE)
        mode += 64;
    // Only the low 16 bits of the result carry the outcome, and the cast makes a failure negative:
    // 65535 becomes -1. The units of the horizontal system are passed on, so the reference system
    // has to be read before the table.
    if (static_cast<int16_t>(ObreBD4AmbMetadades(l.rel, md.TaulaAtributs, md.SRHoritzontal.unitats, mode, &md)) < 0)
        l.bits |= MD_INCOMPLETA | MD_TAULA_NO_LLEGIDA;
}

bool LlegeixIdentificadors(Lectura& l, MetaDadesCapa& md)
{
    md.FileIdentifier = LlegeixCadenaINI(SECCIO_MD, "FileIdentifier", "", 255, l.rel);
    // A missing identifier is made from the REL's name with random digits at the end. It lives
    // only in the record until that is written, so two reads of the same REL may give different
    // ones.
    if (EsCadenaEnBlanc(md.FileIdentifier))
        md.FileIdentifier = CreaIdentificadorFitxer(l.rel);
    std::string bd = LlegeixCadenaINI(SECCIO_MD, "BD_Documental", "", MIDA_VALOR, l.rel);
    if (!EsCadenaEnBlanc(bd)) {
        // A documentary database that cannot be read is reported and left out of the record
        // together with its identifier; the rest of the reading goes on without it.
        if (ComprovaAccesFitxer(bd, 4) != 0)
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, bd.c_str()));
        else {
            try {
                md.BD_Documental = bd;
            } catch (const std::bad_alloc&) {
                // Here a lack of memory ends the read: false makes LlegeixREL return the bits with
                // the internal error instead of continuing with a half-filled record.
                l.bits |= MD_ERROR_INTERN;
                return false;
            }
            md.Id_BD_Documental = LlegeixCadenaINI(SECCIO_MD, "Id_BD_Documental", "", 50, l.rel);
        }
    }
    const unsigned sufix = (l.opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0;
    // The language slots must already be filled, because the code of each slot gives the suffix of
    // its title key. A blank slot is skipped and keeps no title.
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
        const std::string& codi = md.InfoMD.MDIdiom[i].codi;
        if (EsCadenaEnBlanc(codi))
            continue;
        const std::string clau = "DatasetTitle" + DonaSufixIdiomaREL(codi, i, sufix);
        md.Identificacio.DatasetTitle[i] = LlegeixTextREL(SECCIO_ID, clau, l.rel, 255).value_or("");
        // This mark in place of a title says that the title is kept in the documentary database,
        // so the database name and identifier above have to be read first. The flag set after a
        // successful look-up makes EscriuTitols put the mark back instead of the text.
        if (md.Identificacio.DatasetTitle[i] != MARCA_BD_DOCUMENTAL)
            continue;
        if (i == 0) {
            if (LlegeixElementBDDocumental(2, &md, 0, 1) == 0)
                md.Identificacio.DatasetTitleEnBDDocumental = 1;
        } else if (sufix) {
            // The first title is moved to slot i and slot 0 is emptied before the look-up. If the
            // look-up fails both are put back: with "Rius" in slot 0 and the mark in slot 1, the
            // failure leaves exactly that again.
            std::string primer = md.Identificacio.DatasetTitle[0];
            md.Identificacio.DatasetTitle[i] = primer;
            md.Identificacio.DatasetTitle[0].clear();
            if (LlegeixElementBDDocumental(2, &md, 0, 1) == 0)
                md.Identificacio.DatasetTitleEnBDDocumental = 1;
            else {
                md.Identificacio.DatasetTitle[0] = primer;
                md.Identificacio.DatasetTitle[i] = MARCA_BD_DOCUMENTAL;
            }
        }
    }
    return true;
}

// The common end of a read. Documentation is made only when the caller wants it, there is a record
// and the bits do not say it is incomplete; otherwise the caller's pointer is left null. The bits
// are returned unchanged.
int32_t Acaba(int32_t bits, std::unique_ptr<DocumentacioMetaDades>* doc, const MetaDadesCapa* md,
              const std::string& rel)
{
    if (doc) {
        doc->reset();
        if (md && !(bits & MD_INCOMPLETA))
            *doc = CreaDocumentacioDeMetaDades(*md, rel);
    }
    return bits;
}

// Step 2: a layer whose REL holds no metadata, from its old documentation.
int32_t LlegeixDeDocumentacio(Lectura& l, const std::string& nom, bool era_rel, std::unique_ptr<MetaDadesCapa>& out,
                              std::unique_ptr<DocumentacioMetaDades>* doc)
{
    std::string rel = l.rel, extensio;
    unsigned opcions = (era_rel ? 0 : FITXERS_REL_SERIE_NUMERADA) | ((l.opcions & LLEGEIX_MD_FITXERS_REL) ? 1 : 0);
    const std::optional<std::vector<std::string>> fitxers = DonaFitxersDescritsPerREL(rel, extensio, opcions);
    if (!fitxers || fitxers->empty())
        return MD_NO_LLEGIDA | MD_INCOMPLETA;
    auto documentacio = std::make_unique<DocumentacioMetaDades>();
    const char lletra = Lletra(l.sufix);
    // A raster has one documentation per band file and needs them all: one that cannot be read
    // ends the step without a record. A vector layer has a single documentation, read from the
    // first file described.
    if (lletra == 'I') {
        for (const std::string& f : *fitxers) {
            std::unique_ptr<DocumentacioRaster> d = LlegeixDocumentacio_DOC(f);
            if (!d) {
                MostraMissatgeError(FormataCadena("%s\n -> %s", stb(0, msg::No_puc_obrir_documentacio).c_str(), f.c_str()));
                return MD_ERROR_INTERN | MD_INCOMPLETA;
            }
            documentacio->raster.push_back(std::move(d));
        }
    } else {
        documentacio->vector = LlegeixDocumentacio_DVC((*fitxers)[0], std::nullopt);
        if (!documentacio->vector) {
            MostraMissatgeError(
                FormataCadena("%s\n -> %s", stb(0, msg::No_puc_obrir_documentacio).c_str(), (*fitxers)[0].c_str()));
            return MD_ERROR_INTERN | MD_INCOMPLETA;
        }
    }
    // The steps rebuilt from the comments are the user's organisation's; the
    // reader's option bit 0 (no attribute table) leaves the bands out.
    const DadesOrganisme usuari = DonaOrganismeUsuari("", INDEX_ROL_PROCESSADOR);
    const char* organisme = EsCadenaEnBlanc(usuari.OrganisationName) ? nullptr : usuari.OrganisationName.c_str();
    if (lletra == 'I') {
        // These pointers only look at the documents; the objects still belong to documentacio,
        // which must therefore outlive the building of the record and is handed to the caller only
        // at the end.
        std::vector<const DocumentacioRaster*> docs;
        for (const auto& d : documentacio->raster)
            docs.push_back(d.get());
        out = CreaMetaDadesDeDocumentacio_DOC(docs, *fitxers, "\r\n", organisme, l.opcions);
    } else
        out = CreaMetaDadesDeDocumentacio_DVC(*documentacio->vector, lletra, (*fitxers)[0], "\r\n", organisme,
                                              l.opcions);
    if (!out)
        return MD_ERROR_INTERN | MD_INCOMPLETA;
    int32_t bits = 0;
    // Raster bands and V layers are not opened as tables here. For other layers a table that fails
    // to open sets the bits, but the record made from the documentation is still returned.
    if (lletra != 'I' && lletra != 'V' && !(l.opcions & LLEGEIX_MD_SENSE_TAULA) &&
        static_cast<int16_t>(ObreBD4AmbMetadades(l.rel, out->TaulaAtributs, out->SRHoritzontal.unitats,
                                                 (l.opcions & LLEGEIX_MD_TAULA_MODE_32) ? 32 : 0, out.get())) < 0)
        bits |= MD_INCOMPLETA | MD_TAULA_NO_LLEGIDA;
    // A descriptor makes sense only for a cartographic system, and only when the caller asked for
    // it. If it cannot be made, the record keeps its identifier and a bit tells that the
    // descriptor is missing.
    if ((l.opcions & LLEGEIX_MD_DESCRIPTOR_SR) && out->SRHoritzontal.HorizontalSystemDefinition == 0) {
        out->SRHoritzontal.descriptor =
            CreaDescriptorSistemaReferencia(out->SRHoritzontal.HorizontalSystemIdentifier, nullptr, l.rel, 1);
        if (!out->SRHoritzontal.descriptor)
            bits |= MD_SENSE_DESCRIPTOR_SR;
    }
    (void)nom;
    // The caller receives the documentation exactly as it was read from disk, not one made again
    // from the record, and receives it even when the table failed to open.
    if (doc)
        *doc = std::move(documentacio);
    return bits;
}

// The REL that holds a points-from-table layer's metadata should say so.
void AvisaNivellPuntsDeTaula(const std::string& altre, const std::string& rel, const MetaDadesCapa& md)
{
    const NomNivellJerarquic& capa = NomsNivellsJerarquics[NOM_NIVELL_CAPA_PUNTS_DE_TAULA];
    // A level or level name outside its table is shown with the text for a layer, so an odd value
    // in the record cannot read past the end of either list. The message only informs; the reading
    // continues with the record as it is.
    const uint16_t ambit = md.hierarchyLevel < CodisAmbit.size() ? CodisAmbit[md.hierarchyLevel].missatge : msg::Capa;
    const uint16_t nom_nivell = md.hierarchyLevelName < NomsNivellsJerarquics.size()
                                    ? NomsNivellsJerarquics[md.hierarchyLevelName].missatge
                                    : capa.missatge;
    std::string text = FormataStb(msg::REL_punts_de_taula_nivell_s_s, stb(1, msg::Capa).c_str(),
                                  stb(0, capa.missatge).c_str());
    text += "\r\n\r\n";
    text += FormataStb(msg::Fitxer_s_apuntat_seccio_s_fitxer_s_nivell_s_s, altre.c_str(), SECCIO_DONA, rel.c_str(),
                       stb(1, ambit).c_str(), stb(0, nom_nivell).c_str());
    text += "\r\n\r\n";
    text += FormataStb(msg::Continuar_cal_corregir_divergencia_s, stb(1, msg::Documentar_nivell_jerarquic_adequat).c_str());
    MostraMissatgeInformacio(text);
}

// The reference-system sections of a REL, each key at its default when absent.
int32_t LlegeixSeccionsSistemaReferencia(const std::string& rel, MetaDadesCapa& md, unsigned opcions);

int32_t LlegeixREL(const std::string& nom, std::unique_ptr<MetaDadesCapa>& out,
                   std::unique_ptr<DocumentacioMetaDades>* doc, unsigned opcions)
{
    // From here each numbered step either ends the read with its own bits or adds to l.bits and
    // goes on. The function calls itself for a delegate and is reached again for the ancestors, so
    // this state is local to one REL.
    Lectura l;
    l.opcions = opcions;
    // 1. The REL.
    const std::string extensio = DonaExtensio(nom);
    const bool era_rel = IgualsSenseMajuscules(extensio, "rel");
    if (!era_rel) {
        // A documentation file is first exchanged for the data file it describes, by changing the
        // extension, because the REL's name is derived from the data file. A name whose extension
        // is not one of documentation is used directly.
        const std::string dades = DonaExtensioDadesDeDocumentacio(extensio);
        const std::string n =
            !EsCadenaEnBlanc(dades) ? DonaCamiAbsolut(TreuExtensio(nom) + dades) : DonaCamiAbsolut(nom);
        l.rel = (opcions & LLEGEIX_MD_REL_MULTIBANDA) ? DonaNomRELDeFitxerEx(n, &l.sufix, 0, REL_TOTS_ELS_MULTIBANDA)
                                                       : DonaNomRELDeFitxer(n, &l.sufix, 0);
        if (EsCadenaEnBlanc(l.rel))
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
    } else {
        l.rel = DonaCamiAbsolut(nom);
        if (l.rel.empty())
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
        // A table-only REL is recognised before its suffix is sought, since it has none. Step 6
        // relies on this: a layer without a suffix is accepted only when this flag is set.
        l.nomes_taula = EsRELNomesDeTaula(l.rel) != 0;
        if (!l.nomes_taula)
            l.sufix = DonaSufixRELDeNomREL(l.rel, 0).value_or("");
    }
    const char lletra = Lletra(l.sufix);
    // These are the suffix letters of rasters stored as images, the same ones that
    // DonaLletraObjectesDeSufixREL turns into 'I'. They have no older documentation to read.
    const bool imatge = lletra == 'J' || lletra == 'G' || lletra == '2' || lletra == 'C' || lletra == 'S';

    // Loops and depth.
    const bool sense_nivells = (opcions & LLEGEIX_MD_SENSE_NIVELLS) != 0;
    // The test comes before the REL is put on the stack, or the read would find itself there. The
    // guard then stays until the function returns, so it covers the delegates and ancestors read
    // from inside it; the limit on the depth ends long chains that have no repeated REL.
    if (DonaLecturesEnCurs().size() >= MAX_LECTURES_MD_NIUADES || EsLecturaEnCurs(l.rel, sense_nivells)) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, l.rel.c_str()));
        return MD_NO_LLEGIDA | MD_INCOMPLETA;
    }
    GuardaLectura guarda(l.rel, sense_nivells);

    // 2. Old documentation.
    // A layer without a REL counts as one without metadata: its documentation
    // files may still describe it.
    const bool amb_metadades = EsRELDeMetaDades(l.rel) != 0;
    // Images and GIF files pass this point without metadata and go on to step 3, or to the
    // sections with their defaults. Everything else that has no metadata ends here with what its
    // documentation gives.
    if (!amb_metadades && (l.sufix.empty() || (!imatge && !IgualsSenseMajuscules(extensio, "gif"))))
        return LlegeixDeDocumentacio(l, nom, era_rel, out, doc);
    const bool imatge_sense_metadades = !amb_metadades;

    // 3. An image without a REL.
    if (ComprovaAccesFitxer(l.rel, 0) != 0) {
        if (l.sufix.empty()) {
            MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, l.rel.c_str()));
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
        }
        if (!imatge && !IgualsSenseMajuscules(extensio, "gif")) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, l.rel.c_str()));
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
        }
        std::string rel = l.rel, ext;
        const std::optional<std::vector<std::string>> fitxers =
            DonaFitxersDescritsPerREL(rel, ext, (opcions & LLEGEIX_MD_FITXERS_REL) ? 3 : 2);
        if (!fitxers || fitxers->empty())
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
        // An image is described from the first file listed for its REL. A GIF whose suffix is no
        // image letter is described from the very file the caller named, under the letter 'F'.
        const std::string font = imatge ? (*fitxers)[0] : nom;
        if (CreaMetaDadesRasterDeImatge(font, imatge ? lletra : 'F', out) != 0)
            l.bits |= MD_NO_LLEGIDA | MD_INCOMPLETA;
        if (!out)
            return l.bits;
        return Acaba(l.bits, doc, out.get(), l.rel);
    }

    // 4. The version.
    const uint32_t versio = DonaVersMetaDades(l.rel);
    if (versio > 5) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, l.rel.c_str()) +
                            FormataCadena("\n%s %s\n", stb(0, msg::Versio_posterior_programa).c_str(),
                                          stb(1, msg::Cal_actualitzar_programa).c_str()));
        return MD_NO_LLEGIDA | MD_INCOMPLETA;
    }
    if (versio == 5 && DonaSubVersMetaDades(l.rel) != 0) {
        const std::string text = FormataCadena("%s:\n", l.rel.c_str()) +
                                 FormataCadena("\n%s %s\n", stb(0, msg::Versio_posterior_pot_no_funcionar).c_str(),
                                               stb(1, msg::Segur_que_voleu_continuar).c_str());
        if (MostraMissatgeAmbTipus(DonaFinestraActiva(), text, NomPrograma.c_str(),
                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO) != IDYES)
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
    }

    // 5. Delegation.
    const std::string dona = LlegeixCadenaINI(SECCIO_DONA, "NomFitxer", "", MIDA_VALOR, l.rel);
    if (!dona.empty()) {
        std::string altre = dona;
        AfegeixAdrecaANom(CarpetaREL(l.rel), altre, false);
        // This kind of delegation belongs to a layer of points made from a table. The table stays
        // in this REL, so the delegate is read without one.
        const bool zelko =
            IgualsSenseMajuscules(LlegeixCadenaINI(SECCIO_DONA, "TipusDonaMetaDades", "", MIDA_VALOR, l.rel), TIPUS_ZELKO);
        // No documentation is asked of the delegate; it is made at the end, for this REL, from the
        // completed record.
        const int32_t bits = LlegeixREL(altre, out, nullptr, opcions | (zelko ? LLEGEIX_MD_SENSE_TAULA : 0));
        if (bits & (MD_ERROR_INTERN | MD_NO_LLEGIDA))
            return bits;
        if (!out)
            return bits | MD_ERROR_INTERN;
        if (zelko && (out->hierarchyLevel != NIVELL_JERARQUIC_CAPA ||
                      out->hierarchyLevelName != NOM_NIVELL_CAPA_PUNTS_DE_TAULA))
            AvisaNivellPuntsDeTaula(altre, l.rel, *out);
        // The name is kept as it was written in the REL, possibly relative. EscriuDelegacio
        // resolves it again against the folder of the REL it writes.
        out->DelegacioMetaDades = DelegacioMetaDades{dona, static_cast<uint8_t>(zelko ? 1 : 0)};
        if (zelko) {
            // The delegate was read without a table, so this REL's own parts are added to its
            // record now. If either read left a bit, the bits are returned at once and no
            // documentation is made.
            const int32_t tots = bits | LlegeixMetaDadesPuntsDeTaula(l.rel, out.get(), opcions);
            if (tots != 0)
                return tots;
        }
        // The incomplete bit is passed on only so that Acaba makes no documentation from a partial
        // delegate, and it is then taken out of the result.
        return Acaba(bits & MD_INCOMPLETA, doc, out.get(), l.rel) & ~MD_INCOMPLETA;
    }

    // 6. The record, its level and its parent.
    out = CreaMetaDades();
    if (!out)
        return MD_ERROR_INTERN | MD_INCOMPLETA;
    MetaDadesCapa& md = *out;
    if (DonaNivellJerarquicREL(l.rel, &md.hierarchyLevel, &md.hierarchyLevelName) != 0)
        return MD_NO_LLEGIDA | MD_INCOMPLETA;
    // A layer's suffix decides its objects letter and its reader, so a layer REL without one is
    // refused unless it describes just a table. A series needs no suffix.
    if (md.hierarchyLevel == NIVELL_JERARQUIC_CAPA && l.sufix.empty() && !l.nomes_taula) {
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, l.rel.c_str()));
        return MD_NO_LLEGIDA | MD_INCOMPLETA;
    }
    std::string pare = LlegeixCadenaINI(SECCIO_MD, "parentIdentifierFile1", "", 260, l.rel);
    TreuBlancsExtrems(pare);
    // A parent that is not a REL is ignored. Its identifier is read straight from the parent's
    // file, without reading the parent's record, so it is known even when the caller wants no
    // ancestors.
    if (!pare.empty() && IgualsSenseMajuscules(DonaExtensio(pare), "rel")) {
        md.parentIdentifierFile = ResolCami(l.rel, pare);
        std::string id = LlegeixCadenaINI(SECCIO_MD, "FileIdentifier", "", 255, md.parentIdentifierFile);
        if (!EsCadenaEnBlanc(id))
            md.FileIdentifierPare = id;
    }
    const bool tall = md.hierarchyLevel == NIVELL_JERARQUIC_CAPA && md.hierarchyLevelName == NOM_NIVELL_TALL;
    const bool multiserie = md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_MULTISERIE;
    // A cut and a multiseries stand at the top of the hierarchy. A parent named by one of them is
    // reported and forgotten before the ancestors are loaded, so the read goes on as if the REL
    // had none.
    if ((tall || multiserie) && !md.parentIdentifierFile.empty()) {
        MostraMissatgeError(stb(0, msg::Multiserie_o_tall_sense_pare));
        md.parentIdentifierFile.clear();
    } else if (!sense_nivells && !md.parentIdentifierFile.empty()) {
        // 7. The ancestor levels; a merged record (or the layer's own, read
        // alone) is complete, and a Series or Sheet has no documentation.
        bool acabat = false;
        const int32_t bits = CarregaNivellsSuperiors(l.rel, md, opcions, acabat);
        if (bits & (MD_ERROR_INTERN | MD_NO_LLEGIDA))
            return bits;
        if (acabat)
            return Acaba(bits, doc, md.hierarchyLevel == NIVELL_JERARQUIC_SERIE ? nullptr : &md, l.rel);
        l.bits |= bits;
    }

    // 8. The layer's own sections.
    if (LlegeixInfoMetaDades(l.rel, md.InfoMD,
                             (opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0u) != 0)
        l.bits |= MD_PART_OPCIONAL;
    // The objects letter has to be known now: it chooses the technical keys, the defaults of the
    // extent, the REL with the reference system and the way the table is opened.
    LlegeixObjectes(l, md);
    // A series and a table-only REL describe no geometry file, so they keep the value the new
    // record came with.
    if (md.hierarchyLevel != NIVELL_JERARQUIC_SERIE && !l.nomes_taula)
        md.AspectesTecnics.TipusFitxer = static_cast<uint8_t>(lletra == 'V' ? 2 : 1);
    LlegeixTextOpcional(md.AspectesTecnics.UbicacioAlternativa, "UbicacioAlternativa", l);
    LlegeixTextOpcional(md.AspectesTecnics.BaseAlternativa, "BaseAlternativa", l);
    if (md.hierarchyLevel == NIVELL_JERARQUIC_CAPA) {
        if (md.VisioGeneral.objects == 'I')
            LlegeixMidesRaster(l, md);
        else if (md.VisioGeneral.objects == 'A')
            LlegeixCiclat(l, md);
        else if (md.VisioGeneral.objects == 'P')
            LlegeixArcSource(l, md);
    }
    LlegeixComentarisAspectesTecnics(md, l.rel, (opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0);
    // Comes after the raster sizes, which serve as the default limits, and after ArcSource. The
    // reference system and the table do not depend on it.
    LlegeixExtensio(l, md);
    if (l.bits & MD_ERROR_INTERN)
        return l.bits;
    // An image's REL without metadata (a table-only J.rel, say) reads with
    // every key at its default: it has no vector documentation to fall back on.
    if (imatge_sense_metadades)
        l.bits |= LlegeixSeccionsSistemaReferencia(l.rel, md, opcions);
    else if (const std::optional<std::string> rel_sr = DonaRELSistemaReferencia(l, md))
        l.bits |= LlegeixSistemaReferenciaMetaDades(*rel_sr, md, opcions);
    else if (l.bits & MD_ERROR_INTERN)
        return l.bits;
    // Placed after the reference system because opening the table needs the horizontal units.
    LlegeixTaulaAtributs(l, md);
    if (!LlegeixIdentificadors(l, md))
        return l.bits;
    LlegeixInfoAgregacio(md.Identificacio.AGGREGATION_INFO, l.rel, md.hierarchyLevel, md.hierarchyLevelName, false,
                         true);
    // A Sheet without an extent of its own takes its cut's.
    if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_FULL &&
        !EsRealPosat(md.Extensio.Env.MinX) && !EsRealPosat(md.Extensio.Env.MaxX) &&
        !EsRealPosat(md.Extensio.Env.MinY) && !EsRealPosat(md.Extensio.Env.MaxY))
        DonaInfoTallAgregacio(md.Identificacio.AGGREGATION_INFO, TALL_ENVOLUPANT, &md.Extensio.Env, nullptr,
                              &md.Extensio.NivellHerenciaEnv);
    LlegeixLlinatge(md.llinatge, l.rel, md.InfoMD.MDIdiom,
                    (opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0);
    if (!(opcions & LLEGEIX_MD_SENSE_NIVELL2))
        l.bits |= LlegeixMetaDadesNivell2(l.rel, md,
                                          (opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0u);
    if (md.VisioGeneral.objects == 'I')
        ActualitzaValorsComunsBandes(md);
    // By now the envelope may come from the keys, the geometry file or the cut of a Sheet, so what
    // is derived from it is brought up to date only at this point.
    ActualitzaEnvolupantGlobal(md);

    // 9. A borrowed reference system.
    if (md.SRHoritzontal.HorizontalSystemDefinition == 1 && EsCadenaEnBlanc(md.SRHoritzontal.HorizontalSystemIdentifier))
        l.bits |= HeretaSistemaReferenciaCapaCompanya(l.rel, md, opcions);
    if (l.bits & MD_ERROR_INTERN)
        return l.bits;

    // 10.
    return Acaba(l.bits, doc, &md, l.rel);
}

}  // namespace

uint8_t DonaLletraObjectesDeSufixREL(const std::string& sufix)
{
    // Turns the suffix letter into an objects letter: "J.rel" gives 'I', "a.rel" gives 'A' and an
    // empty suffix gives 0. Only the plain letters a to z are raised, independently of the locale.
    const char c = Lletra(sufix);
    switch (c) {
    case 'J':
    case 'G':
    case '2':
    case 'C':
    case 'S':
    case 'i':
        return 'I';
    default:
        return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
}

int32_t LlegeixMetaDades(const std::string& nom, std::unique_ptr<MetaDadesCapa>& out,
                         std::unique_ptr<DocumentacioMetaDades>* doc, unsigned opcions)
{
    // Both results are emptied before anything else, so a read that fails early does not leave the
    // caller with the record or documentation of a previous one.
    out.reset();
    if (doc)
        doc->reset();
    try {
        return LlegeixREL(nom, out, doc, opcions);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return out ? MD_ERROR_INTERN | MD_INCOMPLETA : MD_ERROR_INTERN | MD_INCOMPLETA;
    }
}

// ---- reference-system sections ----

int LlegeixDefinicioSistemaHoritzontal(const std::string& fitxer, const std::string& seccio, uint8_t defecte,
                                       SistemaReferenciaHoritzontal* h, bool grafic_permes)
{
    if (!h)
        return 1;
    // The default applies only when the key is absent. The graphic kind can be the default only
    // where it is allowed; otherwise the default falls to Local. Text that is none of the
    // permitted names is reported and also read as Local.
    const char* nom_defecte = defecte == 0 ? NOM_CARTOGRAFIC : defecte == 2 && grafic_permes ? NOM_GRAFIC : NOM_LOCAL;
    const std::string def = LlegeixCadenaINI(seccio, "HorizontalSystemDefinition", nom_defecte, 512, fitxer);
    if (IgualsSenseMajuscules(def, NOM_CARTOGRAFIC))
        h->HorizontalSystemDefinition = 0;
    else if (IgualsSenseMajuscules(def, NOM_LOCAL))
        h->HorizontalSystemDefinition = 1;
    else if (grafic_permes && IgualsSenseMajuscules(def, NOM_GRAFIC))
        h->HorizontalSystemDefinition = 2;
    else {
        const std::string clau = FormataCadena("%s [%s]", "HorizontalSystemDefinition", seccio.c_str());
        MostraMissatgeError(grafic_permes ? FormataCadena("%s must be \"%s\", \"%s\", or \"%s\".", clau.c_str(),
                                                          NOM_CARTOGRAFIC, NOM_LOCAL, NOM_GRAFIC)
                                          : FormataCadena("%s must be \"%s\", or \"%s\".", clau.c_str(),
                                                          NOM_CARTOGRAFIC, NOM_LOCAL));
        h->HorizontalSystemDefinition = 1;
    }
    std::string id = LlegeixCadenaINI(seccio, "HorizontalSystemIdentifier", "", 80, fitxer);
    // The identifier is brought to the form used inside the program before it is stored, and
    // before the units are looked up with it.
    ConverteixIdOficialAIdGeodes(id, 80);
    h->HorizontalSystemIdentifier = id;
    if (h->HorizontalSystemDefinition == 0) {
        // A cartographic system takes its units from its identifier, so a units key in the REL has
        // no effect on it. Unknown units become "?", and long ones are cut to the maximum length.
        const std::string u = DonaUnitatsSistemaReferencia(id, fitxer);
        h->unitats = u.empty() ? "?" : u.substr(0, MAX_UNITATS_SR);
        return 0;
    }
    std::string u = LlegeixCadenaINI(seccio, "unitats", "?", 66, fitxer);
    // Pixels are stored as "STB#" and a text descriptor, so the REL does not depend on the
    // language in use; here they become the word in the current language. "STB#" alone gives empty
    // units, and any other descriptor is kept as it stands.
    if (u.size() >= 4 && IgualsSenseMajuscules(u.substr(0, 4), "STB#")) {
        if (u.size() == 4)
            u.clear();
        else if (u.substr(4) == stbDonaDescriptorDeID(0, msg::T_Pixels))
            u = stb(0, msg::T_Pixels);
    }
    h->unitats = u;
    return 0;
}

int32_t LlegeixSistemaReferenciaMetaDades(const std::string& rel, MetaDadesCapa& md, unsigned opcions)
{
    // The REL given may be that of the arcs and not the layer's own, so it is tested for metadata
    // separately. One without metadata gives its system through the vector documentation of the
    // first file it describes, and its sections are not read.
    if (!EsRELDeMetaDades(rel)) {
        std::string r = rel, ext;
        const auto fitxers = DonaFitxersDescritsPerREL(r, ext, 0);
        if (!fitxers || fitxers->empty() || ComprovaAccesFitxer((*fitxers)[0], 0) != 0)
            return MD_NO_LLEGIDA | MD_INCOMPLETA;
        std::unique_ptr<DocumentacioVector> d = LlegeixDocumentacio_DVC((*fitxers)[0], std::nullopt);
        if (!d)
            return MD_ERROR_INTERN | MD_INCOMPLETA;
        PosaSistemaReferenciaDeDocumentacio_DVC(*d, md);
        return 0;
    }
    return LlegeixSeccionsSistemaReferencia(rel, md, opcions);
}

namespace {

int32_t LlegeixSeccionsSistemaReferencia(const std::string& rel, MetaDadesCapa& md, unsigned opcions)
{
    SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    int32_t bits = 0;
    LlegeixDefinicioSistemaHoritzontal(rel, SECCIO_SR_HORITZONTAL, 0, &h, md.hierarchyLevel != NIVELL_JERARQUIC_SERIE);
    // An absent definition is read as Cartographic, but without an identifier no system is known,
    // so it becomes Local. That is also the state in which step 9 of LlegeixREL borrows the system
    // of a companion layer.
    if (h.HorizontalSystemDefinition == 0 && EsCadenaEnBlanc(h.HorizontalSystemIdentifier))
        h.HorizontalSystemDefinition = 1;
    if ((opcions & LLEGEIX_MD_DESCRIPTOR_SR) && h.HorizontalSystemDefinition == 0) {
        h.descriptor = CreaDescriptorSistemaReferencia(h.HorizontalSystemIdentifier, nullptr, rel, 1);
        if (!h.descriptor)
            bits |= MD_SENSE_DESCRIPTOR_SR;
    }
    h.NivellHerenciaSistema = 0;
    // The old quality tree is released before a new one is read, so nothing from an earlier read
    // stays mixed in. The graphic kind reads none and is left with an empty tree.
    AlliberaArbreQualitat(h.qualitat);
    // A graphic system has its own vertical units and distortion factor, with the horizontal units
    // and 1 as defaults, and no resolution or scale. The other kinds are the reverse, and each
    // branch resets the fields that belong to the other.
    if (h.HorizontalSystemDefinition == 2) {
        h.unitatsY = LlegeixCadenaINI(SECCIO_SR_HORITZONTAL, "unitatsY", h.unitats, 66, rel);
        const std::string f = LlegeixCadenaINI(SECCIO_SR_HORITZONTAL, "FactorDistorsio", "1", 512, rel);
        const std::optional<double> v = EscanejaReal(f);
        if (!v || !std::isfinite(*v) || *v < 0) {
            MissatgeValorErroni(f, "FactorDistorsio", SECCIO_SR_HORITZONTAL, rel);
            h.FactorDistorsio = 1.0;
        } else
            h.FactorDistorsio = *v;
        h.resolution = h.ResolutionY = 0;
        h.ResolutionUnits.clear();
        h.EquivalentScaleDenominator = 0;
    } else {
        h.unitatsY = h.unitats;
        h.FactorDistorsio = 1.0;
        auto resolucio = [&](const char* clau, const std::string& defecte) {
            const std::string t = LlegeixCadenaINI(SECCIO_SR_HORITZONTAL, clau, defecte, 512, rel);
            const std::optional<double> v = EscanejaReal(t);
            if (!v || !std::isfinite(*v) || *v < 0) {
                MissatgeValorErroni(t, clau, SECCIO_SR_HORITZONTAL, rel);
                return 0.0;
            }
            return *v;
        };
        h.resolution = resolucio("resolution", "0");
        // Without a key of its own the vertical resolution is the horizontal one, passed as text:
        // resolution=30 alone gives 30 for both. The writer leaves out an equal value for the same
        // reason, so the order of these two lines matters.
        h.ResolutionY = resolucio("ResolutionY", FormataRealREL(h.resolution));
        // Units are read only when there is a resolution to express in them. With both resolutions
        // at zero the text stays empty, whatever the key holds.
        h.ResolutionUnits = h.resolution != 0 || h.ResolutionY != 0
                                ? LlegeixCadenaINI(SECCIO_SR_HORITZONTAL, "ResolutionUnits", h.unitats, 66, rel)
                                : std::string();
        const std::string e = LlegeixCadenaINI(SECCIO_SR_HORITZONTAL, "EquivalentScaleDenominator", "0", 512, rel);
        const std::optional<long> n = EscanejaEnter(e);
        if (!n || *n < 0) {
            MissatgeValorErroni(e, "EquivalentScaleDenominator", SECCIO_SR_HORITZONTAL, rel);
            h.EquivalentScaleDenominator = 0;
        } else
            h.EquivalentScaleDenominator = static_cast<uint32_t>(*n);
        h.NivellHerenciaResolucio = h.NivellHerenciaEscala = 0;
        LlegeixArbreQualitat(h.qualitat, SECCIO_QUALITAT_H, rel);
    }
    // The vertical units fall back on the horizontal ones, so the horizontal section must be
    // complete before this line.
    md.SRVertical.unitats = LlegeixCadenaINI(SECCIO_SR_VERTICAL, "unitats", h.unitats, 66, rel);
    md.SRVertical.NivellHerencia = 0;
    AlliberaArbreQualitat(md.SRVertical.qualitat);
    LlegeixArbreQualitat(md.SRVertical.qualitat, SECCIO_QUALITAT_V, rel);
    return bits;
}

}  // namespace

int EsSistemaReferenciaCartografic(const MetaDadesCapa& md)
{
    return md.SRHoritzontal.HorizontalSystemDefinition == 0 ? 1 : 0;
}

int EscriuDefinicioSistemaHoritzontal(const std::string& fitxer, const std::string& seccio, uint8_t defecte,
                                      const SistemaReferenciaHoritzontal& h, bool grafic_permes, bool heretat)
{
    // A definition taken from an ancestor is not the REL's own. Its three keys are removed, as
    // leaving them would freeze the inherited system here and hide later changes in the ancestor.
    if (heretat) {
        for (const char* clau : {"HorizontalSystemDefinition", "HorizontalSystemIdentifier", "unitats"})
            EscriuCadenaINI(seccio, clau, nullptr, fitxer);
        return 0;
    }
    std::optional<std::string> def;
    const uint8_t tipus = h.HorizontalSystemDefinition;
    if (tipus == 0)
        def = NOM_CARTOGRAFIC;
    else if (tipus == 1)
        def = NOM_LOCAL;
    else if (tipus == 2 && grafic_permes)
        def = NOM_GRAFIC;
    else {
        const std::string clau = FormataCadena("%s [%s]", seccio.c_str(), "HorizontalSystemDefinition");
        MostraMissatgeError(grafic_permes ? FormataCadena("%s must be \"%s\", \"%s\", or \"%s\".", clau.c_str(),
                                                          NOM_CARTOGRAFIC, NOM_LOCAL, NOM_GRAFIC)
                                          : FormataCadena("%s must be \"%s\", or \"%s\".", clau.c_str(),
                                                          NOM_CARTOGRAFIC, NOM_LOCAL));
        def = defecte == 0 ? NOM_CARTOGRAFIC : defecte == 2 && grafic_permes ? NOM_GRAFIC : NOM_LOCAL;
    }
    // A kind equal to the default is not written, since the reader supplies it: with default 0 a
    // Cartographic system leaves no definition key. An unknown kind is not equal to the default,
    // so after the message the default's name is written out in full.
    if (tipus == defecte && (tipus != 2 || grafic_permes))
        def.reset();
    if (EscriuCadenaINI(seccio, "HorizontalSystemDefinition", def, fitxer) != 1)
        return 1;
    if (EscriuCadenaINI(seccio, "HorizontalSystemIdentifier",
                        EsCadenaEnBlanc(h.HorizontalSystemIdentifier) ? std::nullopt
                                                                      : std::optional<std::string>(h.HorizontalSystemIdentifier),
                        fitxer) != 1)
        return 1;
    // Units are written only for a system that is not cartographic, because the reader derives
    // those of a cartographic one from the identifier. Pixels go back to their "STB#" form, so
    // that a program in another language understands them.
    std::optional<std::string> unitats;
    if (tipus != 0)
        unitats = h.unitats == stb(0, msg::T_Pixels) ? "STB#" + stbDonaDescriptorDeID(0, msg::T_Pixels) : h.unitats;
    return EscriuCadenaINI(seccio, "unitats", unitats, fitxer) != 1 ? 1 : 0;
}

int EscriuSistemaReferenciaMetaDades(const std::string& rel, const MetaDadesCapa& md, unsigned flags)
{
    const SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    // Bit 1 of the flags says that the caller has already made sure the REL can be written. It is
    // set when a layer writes its own REL, and not when nodes or polygons update the REL of their
    // arcs.
    if (!(flags & 1) && ComprovaEscripturaFitxer(rel, false) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, rel.c_str()) +
                            FormataCadena(". %s", stb(0, msg::Esta_protegit_contra_escriptura).c_str()));
        return 1;
    }
    // A REL that exists but holds no metadata is not given any here; the system goes into the
    // vector documentation of its arcs. Only an arc REL qualifies: riusA.rel becomes rius.arc, and
    // a name without the final A is an internal error.
    if (!EsRELDeMetaDades(rel) && ComprovaAccesFitxer(rel, 0) == 0) {
        std::string base = TreuExtensio(rel);
        if (base.empty() || (base.back() != 'A' && base.back() != 'a')) {
            MostraErrorIntern(__LINE__, MODUL);
            return 1;
        }
        base.pop_back();
        std::unique_ptr<DocumentacioVector> d = LlegeixDocumentacio_DVC(base + ".arc", std::nullopt);
        if (!d)
            return 1;
        // The documentation has a single text for the kind and the identifier together: the
        // graphic name, "plane" for a local system or one without identifier, and otherwise the
        // identifier itself.
        d->RefSystem = h.HorizontalSystemDefinition == 2   ? NOM_GRAFIC
                       : h.HorizontalSystemDefinition == 1 ? "plane"
                       : EsCadenaEnBlanc(h.HorizontalSystemIdentifier) ? "plane"
                                                                       : h.HorizontalSystemIdentifier;
        d->RefUnits = h.unitats;
        return EscriuDocumentacio_DVC(*d, base + ".arc", std::nullopt) != 0 ? 1 : 0;
    }
    if (EscriuDefinicioSistemaHoritzontal(rel, SECCIO_SR_HORITZONTAL, 0, h, true, h.NivellHerenciaSistema != 0) != 0)
        return 1;
    auto escriu = [&](const char* clau, const std::optional<std::string>& valor) {
        return EscriuCadenaINI(SECCIO_SR_HORITZONTAL, clau, valor, rel) == 1;
    };
    const std::optional<std::string> cap;
    // Each write is joined to this flag by &&, so after the first key that fails the later ones
    // are not tried and the function returns 1.
    bool ok = true;
    if (h.HorizontalSystemDefinition == 2) {
        // A unit equal to what the reader takes when absent is left out.
        ok = ok && escriu("unitatsY", h.unitatsY == h.unitats ? cap : std::optional<std::string>(h.unitatsY));
        ok = ok && escriu("FactorDistorsio", h.FactorDistorsio > 0 && !!SonDiferentsAmbToleranciaDouble(h.FactorDistorsio, 1.0)
                                                 ? std::optional<std::string>(FormataRealREL(h.FactorDistorsio))
                                                 : cap);
        // The keys of the other kind are removed explicitly. A REL that changes from a local to a
        // graphic system would otherwise keep its old resolution beside the new definition.
        ok = ok && escriu("resolution", cap) && escriu("ResolutionY", cap) && escriu("ResolutionUnits", cap);
        ArbreQualitat buit;
        ok = ok && EscriuArbreQualitat(buit, SECCIO_QUALITAT_H, rel) == 0;
        ok = ok && escriu("EquivalentScaleDenominator", cap);
    } else {
        // An inherited resolution is not written, nor are its units; the scale has an inheritance
        // level of its own and is judged apart.
        const bool propia = h.NivellHerenciaResolucio == 0;
        ok = ok && escriu("unitatsY", cap) && escriu("FactorDistorsio", cap);
        ok = ok && escriu("resolution", h.resolution > 0 && propia && std::isfinite(h.resolution)
                                            ? std::optional<std::string>(FormataRealREL(h.resolution))
                                            : cap);
        // Left out when it equals the horizontal one within tolerance, because the reader fills it
        // in: 30 and 30 writes only resolution=30, while 30 and 25 writes both keys.
        ok = ok && escriu("ResolutionY", h.ResolutionY > 0 && std::isfinite(h.ResolutionY) && propia &&
                                                 !!SonDiferentsAmbToleranciaDouble(h.ResolutionY, h.resolution)
                                             ? std::optional<std::string>(FormataRealREL(h.ResolutionY))
                                             : cap);
        const bool sense_unitats = (h.resolution == 0 && h.ResolutionY == 0) || !propia || h.ResolutionUnits == h.unitats;
        ok = ok && escriu("ResolutionUnits", sense_unitats ? cap : std::optional<std::string>(h.ResolutionUnits));
        ok = ok && EscriuArbreQualitat(h.qualitat, SECCIO_QUALITAT_H, rel) == 0;
        ok = ok && escriu("EquivalentScaleDenominator",
                          h.EquivalentScaleDenominator >= 1 && h.NivellHerenciaEscala == 0
                              ? std::optional<std::string>(FormataCadena("%lu", static_cast<unsigned long>(
                                                                                        h.EquivalentScaleDenominator)))
                              : cap);
    }
    if (!ok)
        return 1;
    // The vertical units are left out for every raster, and for other objects when they equal the
    // horizontal ones, which the reader takes by default.
    const bool vertical_per_defecte = md.VisioGeneral.objects == 'I' || md.SRVertical.unitats == h.unitats;
    if (EscriuCadenaINI(SECCIO_SR_VERTICAL, "unitats",
                        vertical_per_defecte ? cap : std::optional<std::string>(md.SRVertical.unitats), rel) != 1)
        return 1;
    return EscriuArbreQualitat(md.SRVertical.qualitat, SECCIO_QUALITAT_V, rel) != 0 ? 1 : 0;
}

// ---- writing ----

std::optional<std::string> DonaTextLlistaIdiomes(const std::vector<EntradaIdioma>& llista)
{
    if (llista.size() >= 128) {
        MostraErrorIntern(__LINE__, MODUL);
        return std::nullopt;
    }
    std::string text;
    for (const EntradaIdioma& e : llista) {
        // Inherited languages are left to the ancestor that holds them: "cat", an inherited "spa"
        // and "eng" give "cat,eng". With none of its own the result is empty, and the caller then
        // removes the key.
        if (e.NivellHerencia != 0)
            continue;
        if (!text.empty())
            text += ",";
        text += e.codi;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

int EscriuMDIdiom(const std::string& rel, const MetaDadesCapa& md)
{
    std::string text;
    // Blank slots leave no gap in the text: "cat", a blank slot and "eng" are written as
    // "cat,eng".
    for (const IdiomaMetaDades& i : md.InfoMD.MDIdiom) {
        if (EsCadenaEnBlanc(i.codi))
            continue;
        if (!text.empty())
            text += ",";
        text += i.codi;
    }
    return EscriuCadenaINI(SECCIO_MD, "MDIdiom", text.empty() ? std::nullopt : std::optional<std::string>(text),
                           rel) != 1
               ? 1
               : 0;
}

int EscriuNivellJerarquic(const std::string& rel, const MetaDadesCapa& md)
{
    int r = 0;
    // Level 0 is what an absent key stands for, so it is not written. Other levels go in as their
    // three-digit code, a code of 5 as "005". A failure here still lets the level name be written
    // before 1 is returned.
    const std::optional<std::string> nivell =
        md.hierarchyLevel != 0 ? std::optional<std::string>(FormataCadena("%03d", DonaCodiAmbit(md.hierarchyLevel)))
                               : std::nullopt;
    if (EscriuCadenaINI(SECCIO_MD, "hierarchyLevel", nivell, rel) != 1)
        r = 1;
    const uint8_t n = md.hierarchyLevelName;
    // Only names 1 to 5 have a text to write. Any other value removes the key, and the range test
    // also keeps the index inside the table of names.
    const std::optional<std::string> nom =
        n >= 1 && n <= 5 ? std::optional<std::string>(NomsNivellsJerarquics[n].nom) : std::nullopt;
    if (EscriuCadenaINI(SECCIO_MD, "hierarchyLevelName", nom, rel) != 1)
        r = 1;
    return r;
}

int EscriuInfoMetaDades(const std::string& rel, MetaDadesCapa& md, unsigned opcions)
{
    InfoMetaDades& info = md.InfoMD;
    int r = 0;
    auto escriu = [&](const std::string& clau, const std::optional<std::string>& valor) {
        if (EscriuCadenaINI(SECCIO_MD, clau, valor, rel) != 1)
            r = 1;
    };
    const unsigned sufix = (opcions & ESCRIU_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0;
    for (int t = 1; t <= 2; ++t) {
        const PlantillaHTMMetaDades& p = info.PlantillesHTM[static_cast<size_t>(t - 1)];
        const std::string fitxer = ClauNumerada("FitxerHTM", t);
        // All the keys of the template are removed first, with each possible language suffix, and
        // then those in use are written. The suffix depends on the slot's language, so without
        // this a changed language would leave the old file name behind.
        escriu(ClauNumerada("PlantillaHTM", t), std::nullopt);
        escriu(fitxer, std::nullopt);
        for (const char* s : {"_cat", "_spa", "_eng", "_alt"})
            escriu(fitxer + s, std::nullopt);
        escriu(ClauNumerada("MostrarBuidesHTM", t), std::nullopt);
        escriu(ClauNumerada("ActualitzarFitxerHTM", t), std::nullopt);
        if (p.PlantillaHTM)
            escriu(ClauNumerada("PlantillaHTM", t), CamiRelatiu(rel, *p.PlantillaHTM));
        for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
            const std::string& codi = info.MDIdiom[i].codi;
            if (EsCadenaEnBlanc(codi) || !p.FitxerHTM[i])
                continue;
            escriu(fitxer + DonaSufixIdiomaREL(codi, i, sufix), CamiRelatiu(rel, *p.FitxerHTM[i]));
        }
        // These two settings mean nothing without a template. Where there is one they are written
        // only if they differ from 0 and 1, so an absent key stands for those values.
        if (p.PlantillaHTM) {
            if (p.MostrarBuidesHTM != 0)
                escriu(ClauNumerada("MostrarBuidesHTM", t), std::to_string(static_cast<long>(p.MostrarBuidesHTM)));
            if (p.ActualitzarFitxerHTM != 1)
                escriu(ClauNumerada("ActualitzarFitxerHTM", t),
                       std::to_string(static_cast<long>(p.ActualitzarFitxerHTM)));
        }
    }
    EscriuCadenaINI(SECCIO_MD, "language", DonaTextLlistaIdiomes(info.language), rel);
    if (EscriuMDIdiom(rel, md) != 0)
        r = 1;
    // Unless the caller keeps the dates, the stamp is renewed before it is written: from the dates
    // of the REL itself when the file exists, otherwise from the present moment with an empty end.
    if (!(opcions & ESCRIU_MD_MANTE_DATES)) {
        if (ComprovaAccesFitxer(rel, 0) == 0) {
            const std::string noms[1] = {rel};
            DonaIntervalDatesFitxers(info.dateStamp, std::span<const std::string>(noms, 1), 0);
        } else {
            DonaDataHoraActual(info.dateStamp.Inici);
            InicialitzaData(info.dateStamp.Final);
        }
    }
    // An inherited stamp, or one with no year at either end, is removed from the REL and not
    // written as an empty text.
    if (info.NivellHerenciaDateStamp != 0 || (info.dateStamp.Inici.AnyData == 0 && info.dateStamp.Final.AnyData == 0))
        escriu("dateStamp", std::nullopt);
    else {
        std::string text;
        if (FormataLlistaIntervalsDates(text, std::span<const IntervalDataHora>(&info.dateStamp, 1)) != 0) {
            MostraMissatgeSenseMemoria();
            return 1;
        }
        if (EscriuCadenaINI(SECCIO_MD, "dateStamp", EsCadenaEnBlanc(text) ? std::nullopt : std::optional<std::string>(text),
                            rel) != 1)
            return ErrorEscriptura(rel);
    }
    EscriuCadenaINI(SECCIO_MD, "characterSet", DonaCodiJocCaractersFitxersText(), rel);
    if (!(opcions & ESCRIU_MD_MANTE_DATES)) {
        const DadesOrganisme usuari = DonaOrganismeUsuari("", INDEX_ROL_PROCESSADOR);
        // The user's organisation joins the list only if it has data and no equal one is there
        // yet, so that writing the same record repeatedly does not add it again. The record in
        // memory changes too.
        if (EsOrganismeAmbDades(&usuari) &&
            std::none_of(info.Organismes.begin(), info.Organismes.end(),
                         [&](const DadesOrganisme& o) { return ComparaOrganismes(o, usuari, 0) == 0; }))
            AfegeixOrganismeALlista(info.Organismes, usuari);
    }
    // Counts only the organisations of this level, so the section numbers have no gaps: an
    // inherited one followed by two of its own gives ORGANISME_1 and ORGANISME_2.
    int k = 0;
    for (const DadesOrganisme& o : info.Organismes) {
        if (o.NivellHerencia != 0)
            continue;
        ++k;
        EscriuOrganisme(o, FormataCadena("%s:%s%d", SECCIO_MD, "ORGANISME_", k), rel, INDEX_ROL_DESCONEGUT);
    }
    escriu("nOrganismes", k ? std::optional<std::string>(FormataCadena("%d", k)) : std::nullopt);
    // Removes the sections left from a longer list, with their online resources. If there were
    // four organisations and now there are two, sections 3 and 4 go and the missing 5 ends the
    // loop. Counting stops at the first gap, which is why the numbers must stay consecutive.
    for (int n = k + 1;; ++n) {
        const std::string s = FormataCadena("%s:%s%d", SECCIO_MD, "ORGANISME_", n);
        if (!ExisteixSeccioINI(s, rel))
            break;
        EscriuCadenaINI(s, nullptr, nullptr, rel);
        for (int i = 1;; ++i) {
            const std::string sr = FormataCadena("%s:ONLINE_RESOURCE_%d", s.c_str(), i);
            if (!ExisteixSeccioINI(sr, rel))
                break;
            EscriuCadenaINI(sr, nullptr, nullptr, rel);
        }
    }
    return r;
}

int EscriuInfoAgregacio(const MetaDadesCapa& md, const std::string& rel)
{
    int r = 0;
    auto escriu = [&](const std::string& s, const char* clau, const std::optional<std::string>& valor) {
        if (EscriuCadenaINI(s, clau, valor, rel) != 1)
            r = 1;
    };
    int k = 0;
    const bool es_full = md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_FULL;
    for (const InfoAgregacio& a : md.Identificacio.AGGREGATION_INFO) {
        // The link to the parent multiseries is not written as an aggregation, because the parent
        // key already names that file. All the conditions must hold; an entry for the same file
        // with another association is still written.
        if (!md.parentIdentifierFile.empty() && EsElMateixFitxer(a.aggregateDatasetIdentifierFile, md.parentIdentifierFile) == 1 &&
            a.associationType == 2 && a.EsRelDeSerie && a.aggregateDataSetIdEntitat == "##Multiserie##" &&
            a.initiativeType == 2)
            continue;
        const std::string s = FormataCadena("IDENTIFICATION:AGGREGATION_INFO%d", ++k);
        escriu(s, "aggregateDatasetIdentifierFile",
               EsCadenaEnBlanc(a.aggregateDatasetIdentifierFile)
                   ? std::nullopt
                   : std::optional<std::string>(CamiRelatiu(rel, a.aggregateDatasetIdentifierFile)));
        escriu(s, "associationType",
               a.associationType ? std::optional<std::string>(FormataCadena("%03d", DonaCodiTipusAssociacio(a.associationType)))
                                 : std::nullopt);
        // Only one of the two relation keys applies to an entry, depending on the record's level
        // and the association. The others are removed explicitly, since the numbered section may
        // have held a different kind of entry before.
        const std::optional<std::string> u = a.EsRelDeSerie ? std::optional<std::string>("1") : std::nullopt;
        if (md.hierarchyLevel == NIVELL_JERARQUIC_CAPA && (a.associationType == 2 || a.associationType == 3)) {
            escriu(s, "EsRelDeSerie", u);
            escriu(s, "EsRelDeTall", std::nullopt);
            escriu(s, "aggregateDataSetIdEntitat", std::nullopt);
        } else if (es_full && a.associationType == 3) {
            escriu(s, "EsRelDeSerie", std::nullopt);
            escriu(s, "EsRelDeTall", u);
            escriu(s, "aggregateDataSetIdEntitat",
                   EsCadenaEnBlanc(a.aggregateDataSetIdEntitat) ? std::nullopt
                                                                : std::optional<std::string>(a.aggregateDataSetIdEntitat));
        } else {
            escriu(s, "EsRelDeSerie", std::nullopt);
            escriu(s, "EsRelDeTall", std::nullopt);
            escriu(s, "aggregateDataSetIdEntitat", std::nullopt);
        }
        escriu(s, "initiativeType",
               a.initiativeType ? std::optional<std::string>(FormataCadena("%03d", DonaCodiTipusIniciativa(a.initiativeType)))
                                : std::nullopt);
    }
    // Counted after the writing, so it includes the new sections. With two entries now and five
    // sections in the file, numbers 3 to 6 are removed; one extra is tried beyond the count.
    const int presents = DonaNombreSeccionsNumeradesINI("IDENTIFICATION:AGGREGATION_INFO", rel);
    for (int n = k + 1; n <= presents + 1; ++n)
        EscriuCadenaINI(FormataCadena("IDENTIFICATION:AGGREGATION_INFO%d", n), nullptr, nullptr, rel);
    return r;
}

namespace {

struct Escriptura {
    std::string rel;
    unsigned opcions;
    // The ESCRIU_MD_ bits of optional parts that failed, and of the delegate. They do not stop the
    // writing, and are joined to the result whichever way it ends.
    int32_t bits = 0;
};

// A failed write: message 40, the bit, and the REL dropped from the cache
// unwritten, so that the file on disk stays as it was.
int32_t Falla(Escriptura& e)
{
    ErrorEscriptura(e.rel);
    TreuFitxerDeCauINI(e.rel);
    return e.bits | ESCRIU_MD_ERROR_ESCRIPTURA;
}

// Does what Falla does to the cache but shows no message, and the caller chooses the bits.
int32_t Abandona(Escriptura& e, int32_t bits)
{
    TreuFitxerDeCauINI(e.rel);
    return e.bits | bits;
}

bool Escriu(Escriptura& e, const char* seccio, const std::string& clau, const std::optional<std::string>& valor)
{
    return EscriuCadenaINI(seccio, clau, valor, e.rel) == 1;
}

// Translates the writer's options into those of the table writer. The two sets use different bits,
// so an option must not be passed through as it is.
unsigned ModeTaula(unsigned opcions)
{
    unsigned mode = 0;
    if (opcions & 0x4)
        mode |= ESCRIU_REL_VERSIO_4;
    if (opcions & 0x8)
        mode |= ESCRIU_REL_FORMA_ANTIGA;
    if (opcions & ESCRIU_MD_SUFIX_PRIMER_IDIOMA)
        mode |= ESCRIU_REL_SUFIX_SEMPRE;
    if (opcions & ESCRIU_MD_NOMES_PUNTER)
        mode |= ESCRIU_REL_MANTE_REL_JOINS;
    return mode;
}

int32_t EscriuSeccions(Escriptura& e, MetaDadesCapa& md);

// Writes the REL out of the cache; a failure (reported by the cache) leaves
// the file on disk as it was.
int32_t DesaREL(Escriptura& e)
{
    // DesaFitxerINI is called first because its result tells whether the file was really saved;
    // the closing call's result is not looked at. When saving fails the cached copy is dropped, so
    // a later call cannot write it after all.
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(e.rel, 0);
    if (f && DesaFitxerINI(*f) != 0) {
        TreuFitxerDeCauINI(e.rel);
        return e.bits | ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, e.rel);
    return e.bits;
}

}  // namespace

int32_t EscriuSeccionsMetaDades(const std::string& rel, MetaDadesCapa& md, unsigned opcions)
{
    // Each REL has its own state, so a delegate written from inside another REL gathers its bits
    // apart. A lack of memory is caught here for that one file: its cached changes are dropped,
    // the bit is returned and the outer REL can go on.
    Escriptura e{rel, opcions};
    try {
        return EscriuSeccions(e, md);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        TreuFitxerDeCauINI(rel);
        return e.bits | ESCRIU_MD_SENSE_MEMORIA;
    }
}

namespace {

// Each step below gives the REL's result when writing ends there, or nothing
// when it goes on to the next section.

unsigned SufixIdioma(const Escriptura& e)
{
    return (e.opcions & ESCRIU_MD_SUFIX_PRIMER_IDIOMA) ? SUFIX_PRIMER_IDIOMA : 0u;
}

bool EsSerie(const MetaDadesCapa& md)
{
    return md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_SERIE;
}

std::optional<int32_t> EscriuSeccioVersio(Escriptura& e)
{
    if (!Escriu(e, SECCIO_VERSIO, "VersMetaDades", FormataCadena("%u", VERSIO_METADADES_ACTUAL)) ||
        !Escriu(e, SECCIO_VERSIO, "SubVersMetaDades", FormataCadena("%u", SUBVERSIO_METADADES_ACTUAL)))
        return Falla(e);
    return std::nullopt;
}

// A layer of table points keeps its table, creation date and lineage here
// and the rest in the delegate.
std::optional<int32_t> EscriuDelegacioPuntsDeTaula(Escriptura& e, MetaDadesCapa& md, const std::string& delegat)
{
    const std::string& rel = e.rel;
    if (!Escriu(e, SECCIO_DONA, "TipusDonaMetaDades", std::string(TIPUS_ZELKO)))
        return Falla(e);
    // The delegate has to say that it holds table points, so the record's level name is changed
    // while it is written. EscriuSeccionsMetaDades catches a lack of memory itself, so the line
    // that sets the name for this REL is still reached.
    md.hierarchyLevelName = NOM_NIVELL_CAPA_PUNTS_DE_TAULA;
    if (!(e.opcions & ESCRIU_MD_NOMES_PUNTER))
        e.bits |= EscriuSeccionsMetaDades(delegat, md, e.opcions | 0x11);
    md.hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    // The delegate was written without the table, which belongs in this REL. From here a failure
    // drops this REL's cached changes, while the delegate has already been written.
    if (md.TaulaAtributs.Implementacio() &&
        static_cast<int16_t>(EscriuRELDeBD4AmbMetadades(rel, md.TaulaAtributs, ModeTaula(e.opcions) | 32, &md)) == -1) {
        e.bits |= ESCRIU_MD_TAULA_FALLIDA;
        return Falla(e);
    }
    if (EscriuDataCreacio(rel, md, e.opcions) != 0) {
        e.bits |= ESCRIU_MD_OPCIONAL_FALLIDA;
        return Falla(e);
    }
    if (EscriuProcessosLlinatge(md.llinatge, SECCIO_LLINATGE, rel, 6) != 0)
        return Falla(e);
    return std::nullopt;
}

// The pointer to the delegate, then the delegate itself: the REL ends here.
int32_t EscriuDelegacio(Escriptura& e, MetaDadesCapa& md)
{
    const std::string& rel = e.rel;
    const DelegacioMetaDades delegacio = *md.DelegacioMetaDades;
    std::string delegat = delegacio.NomFitxer;
    // The stored name may be relative, so it is first completed with this REL's folder, both to
    // find the delegate and to write the pointer as a path from that folder.
    AfegeixAdrecaANom(CarpetaREL(rel), delegat, false);
    if (!Escriu(e, SECCIO_DONA, "NomFitxer", CamiRelatiu(rel, delegat)))
        return Falla(e);
    if (delegacio.TipusDonaMetaDades == 1) {
        if (auto r = EscriuDelegacioPuntsDeTaula(e, md, delegat))
            return *r;
    } else {
        if (!Escriu(e, SECCIO_DONA, "TipusDonaMetaDades", std::nullopt))
            return Falla(e);
        // The added option makes EscriuSeccions write the sections in full. The record still holds
        // its delegation, so without the option the delegate would be written as a pointer again,
        // and this would call itself without end.
        if (!(e.opcions & ESCRIU_MD_NOMES_PUNTER))
            e.bits |= EscriuSeccionsMetaDades(delegat, md, e.opcions | ESCRIU_MD_AL_DELEGAT);
    }
    EsborraSeccionsBuidesINI(rel);
    return DesaREL(e);
}

std::optional<int32_t> EscriuInfoINivellJerarquic(Escriptura& e, MetaDadesCapa& md)
{
    // A failure in the general information is only noted as optional, but the hierarchy level
    // decides how the REL is read, so a failure there ends the writing.
    if (EscriuInfoMetaDades(e.rel, md, e.opcions) != 0)
        e.bits |= ESCRIU_MD_OPCIONAL_FALLIDA;
    if (EscriuNivellJerarquic(e.rel, md) != 0)
        return Falla(e);
    return std::nullopt;
}

// The parent, the file identifier (made when blank) and the documentary
// database.
std::optional<int32_t> EscriuIdentificadors(Escriptura& e, MetaDadesCapa& md)
{
    const std::string& rel = e.rel;
    if (!Escriu(e, SECCIO_MD, "parentIdentifierFile1",
                EsCadenaEnBlanc(md.parentIdentifierFile) ? std::nullopt
                                                         : std::optional<std::string>(CamiRelatiu(rel, md.parentIdentifierFile))))
        return Falla(e);
    // The new identifier is stored in the record as well as in the REL, so the record in memory
    // and the file agree, and the next write keeps it.
    if (EsCadenaEnBlanc(md.FileIdentifier))
        md.FileIdentifier = CreaIdentificadorFitxer(rel);
    if (!Escriu(e, SECCIO_MD, "FileIdentifier", md.FileIdentifier))
        return Falla(e);
    if (md.BD_Documental) {
        if (!Escriu(e, SECCIO_MD, "BD_Documental", *md.BD_Documental) ||
            !Escriu(e, SECCIO_MD, "Id_BD_Documental",
                    EsCadenaEnBlanc(md.Id_BD_Documental) ? std::nullopt : std::optional<std::string>(md.Id_BD_Documental)))
            return Falla(e);
    } else if (!Escriu(e, SECCIO_MD, "BD_Documental", std::nullopt) ||
               !Escriu(e, SECCIO_MD, "Id_BD_Documental", std::nullopt))
        return Falla(e);
    LlegeixElementBDDocumental(8, &md, 0, 0);
    return std::nullopt;
}

std::optional<int32_t> EscriuTitols(Escriptura& e, const MetaDadesCapa& md)
{
    // Titles under every possible suffix are removed first, so that a language that is no longer
    // used, or a change of suffix rule, leaves no old title. A blank title then needs no further
    // step: its key is already gone.
    for (const char* s : {"", "_cat", "_spa", "_eng", "_alt"})
        if (!Escriu(e, SECCIO_ID, std::string("DatasetTitle") + s, std::nullopt))
            return Falla(e);
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
        const std::string& codi = md.InfoMD.MDIdiom[i].codi;
        if (EsCadenaEnBlanc(codi))
            continue;
        const std::string clau = "DatasetTitle" + DonaSufixIdiomaREL(codi, i, SufixIdioma(e));
        // A title that came from the documentary database is written back as the mark, not as
        // text, so the database remains the one place where it is kept.
        if (i == 0 && md.Identificacio.DatasetTitleEnBDDocumental) {
            if (!Escriu(e, SECCIO_ID, clau, std::string(MARCA_BD_DOCUMENTAL)))
                return Falla(e);
        } else if (!EsCadenaEnBlanc(md.Identificacio.DatasetTitle[i]) &&
                   EscriuTextREL(SECCIO_ID, clau, md.Identificacio.DatasetTitle[i], e.rel) != 0)
            return Abandona(e, ESCRIU_MD_ERROR_ESCRIPTURA);
    }
    return std::nullopt;
}

std::optional<int32_t> EscriuObjectesSerie(Escriptura& e, const MetaDadesCapa& md)
{
    // Of the series levels only the Series itself stores its objects letter. Other levels leave
    // the key untouched.
    if (EsSerie(md) &&
        !Escriu(e, SECCIO_OVERVIEW, "objects",
                md.VisioGeneral.objects ? std::optional<std::string>(std::string(1, static_cast<char>(md.VisioGeneral.objects)))
                                        : std::nullopt))
        return Falla(e);
    return std::nullopt;
}

void EscriuUbicacionsAlternatives(Escriptura& e, const MetaDadesCapa& md)
{
    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    for (auto [clau, valor] : {std::pair{"UbicacioAlternativa", &t.UbicacioAlternativa},
                               std::pair{"BaseAlternativa", &t.BaseAlternativa}}) {
        if (EscriuTextREL(SECCIO_TEC, clau, *valor, e.rel) != 0)
            e.bits |= ESCRIU_MD_OPCIONAL_FALLIDA;
    }
}

// Columns, rows and scanning resolution, which image and JPEG 2000 or MrSID
// bands carry in their own files, then the JPEG quality.
std::optional<int32_t> EscriuAspectesTecnicsRaster(Escriptura& e, const MetaDadesCapa& md)
{
    const std::string& rel = e.rel;
    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    const std::vector<std::string> fitxers = DonaFitxersBandesRegistre(md, rel);
    // The same choice as in LlegeixMidesRaster, and the two must change together: sizes that this
    // function leaves out must be ones the reader measures in the files. An empty list counts as
    // having an ordinary band, so its sizes are written.
    const bool algun_no_imatge = fitxers.empty() || std::any_of(fitxers.begin(), fitxers.end(),
                                                                [](auto& f) { return !EsExtensioImatge(f); });
    if (algun_no_imatge) {
        const bool algun_no_jp2 = fitxers.empty() || std::any_of(fitxers.begin(), fitxers.end(),
                                                                 [](auto& f) { return !EsExtensioJP2OMrSID(f); });
        if (algun_no_jp2 && (!Escriu(e, SECCIO_TEC, "columns", FormataCadena("%ld", static_cast<long>(t.columns))) ||
                             !Escriu(e, SECCIO_TEC, "rows", FormataCadena("%ld", static_cast<long>(t.rows)))))
            return Falla(e);
        // Zero is left out, and so is a vertical value equal to the horizontal one, as those are
        // the reader's defaults. A failure here is optional and does not stop the REL, unlike one
        // in the columns or rows.
        const std::optional<std::string> x =
            !SonDiferentsAmbToleranciaDouble(t.ResolucioEscanneig_DPI, 0) ? std::nullopt
                                                        : std::optional<std::string>(FormataRealREL(t.ResolucioEscanneig_DPI, 16));
        const std::optional<std::string> y =
            !SonDiferentsAmbToleranciaDouble(t.ResolucioEscanneig_Y_DPI, t.ResolucioEscanneig_DPI)
                ? std::nullopt
                : std::optional<std::string>(FormataRealREL(t.ResolucioEscanneig_Y_DPI, 16));
        if (!Escriu(e, SECCIO_TEC, "ResolucioEscanneig_DPI", x) || !Escriu(e, SECCIO_TEC, "ResolucioEscanneig_Y_DPI", y)) {
            ErrorEscriptura(rel);
            e.bits |= ESCRIU_MD_OPCIONAL_FALLIDA;
        }
    }
    if (!Escriu(e, SECCIO_TEC, "QualitatJPEG",
                t.QualitatJPEG ? std::optional<std::string>(FormataCadena("%hu", t.QualitatJPEG)) : std::nullopt))
        return Falla(e);
    return std::nullopt;
}

std::optional<int32_t> EscriuCiclat(Escriptura& e, const MetaDadesCapa& md)
{
    size_t n = 0;
    for (const std::string& c : md.AspectesTecnics.Ciclat) {
        // A blank path would make a gap, and the reader stops its list at the first blank key. It
        // is therefore treated as an internal error, and the REL is left as it was on disk.
        if (EsCadenaEnBlanc(c)) {
            MostraErrorIntern(__LINE__, MODUL);
            return Abandona(e, ESCRIU_MD_ERROR_INTERN);
        }
        if (!Escriu(e, SECCIO_TEC, FormataCadena("Ciclat%zu", ++n), CamiRelatiu(e.rel, c)))
            return Falla(e);
    }
    // Removes the keys of a longer earlier list: after writing two, those from Ciclat3 on are
    // deleted, or the reader would take them as part of this one.
    if (EsborraClausNumeradesDesDeREL(SECCIO_TEC, "Ciclat", n + 1, e.rel) != 0)
        return Abandona(e, ESCRIU_MD_ERROR_ESCRIPTURA);
    return std::nullopt;
}

// The technical keys of the layer's kind of objects.
std::optional<int32_t> EscriuAspectesTecnicsObjectes(Escriptura& e, const MetaDadesCapa& md)
{
    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    switch (md.VisioGeneral.objects) {
    case 'I':
        return EscriuAspectesTecnicsRaster(e, md);
    case 'A':
        return EscriuCiclat(e, md);
    case 'P':
        if (!EsCadenaEnBlanc(t.ArcSource) && !Escriu(e, SECCIO_TEC, "ArcSource", CamiRelatiu(e.rel, t.ArcSource)))
            return Falla(e);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<int32_t> EscriuComentarisTecnics(Escriptura& e, const MetaDadesCapa& md)
{
    if (EscriuComentarisAspectesTecnics(md, e.rel, SufixIdioma(e)) != 0)
        return Abandona(e, ESCRIU_MD_ERROR_ESCRIPTURA);
    return std::nullopt;
}

// A series reads its reference systems from its own REL whatever its kind,
// so only a layer's nodes and polygons send them elsewhere: to the REL of
// their arcs, when asked.
std::optional<int32_t> EscriuSistemesReferencia(Escriptura& e, const MetaDadesCapa& md)
{
    const std::string& rel = e.rel;
    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    const uint8_t objectes = md.VisioGeneral.objects;
    // For nodes the REL of the arcs is found by name, riusN.rel giving riusA.rel; for polygons
    // through ArcSource, which must be an arc file that exists. If none is found, or the option is
    // not given, no reference system is written at all.
    if (md.hierarchyLevel == NIVELL_JERARQUIC_CAPA && (objectes == 'N' || objectes == 'P')) {
        std::optional<std::string> arcs;
        if (objectes == 'N' && rel.size() > 5 && IgualsSenseMajuscules(rel.substr(rel.size() - 5), "N.rel"))
            arcs = rel.substr(0, rel.size() - 5) + "A.rel";
        else if (objectes == 'P' && !EsCadenaEnBlanc(t.ArcSource) &&
                 IgualsSenseMajuscules(DonaExtensio(t.ArcSource), "arc") && ComprovaAccesFitxer(t.ArcSource, 0) == 0)
            arcs = DonaNomRELDeFitxer(t.ArcSource, nullptr, 0);
        if ((e.opcions & ESCRIU_MD_SR_ALS_ARCS) && arcs && !arcs->empty()) {
            // The arcs' REL is another file, so it is checked for write protection and sent to
            // disk by its own closing call. A failure there is only a message: the layer's own REL
            // is still written.
            if (EscriuSistemaReferenciaMetaDades(*arcs, md, 0) == 0)
                EscriuCadenaINI(nullptr, nullptr, nullptr, *arcs);
            else
                MostraMissatgeError(stb(0, msg::No_puc_actualitzar_SR_arcs));
        }
    } else if (EscriuSistemaReferenciaMetaDades(rel, md, 1) != 0)
        return Abandona(e, ESCRIU_MD_ERROR_ESCRIPTURA);
    return std::nullopt;
}

std::optional<int32_t> EscriuSeccioLlinatge(Escriptura& e, const MetaDadesCapa& md)
{
    if (EscriuLlinatge(md.llinatge, e.rel, md.InfoMD.MDIdiom, SufixIdioma(e)) != 0)
        return Abandona(e, ESCRIU_MD_ERROR_ESCRIPTURA);
    return std::nullopt;
}

// The envelope is left out where a reader finds it anyway: a raster's cell
// grid, nothing set, or inherited.
std::optional<int32_t> EscriuSeccioExtensio(Escriptura& e, const MetaDadesCapa& md)
{
    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    const Envolupant& env = md.Extensio.Env;
    // This is exactly the envelope the reader makes up for a raster without limits: with 500
    // columns and 300 rows, 0 to 500 and 0 to 300. The comparison can be exact because whole
    // numbers of this size are exact as doubles.
    const bool defecte_raster = md.VisioGeneral.objects == 'I' && env.MinX == 0 && env.MaxX == t.columns &&
                                env.MinY == 0 && env.MaxY == t.rows;
    const bool cap_posat =
        !EsRealPosat(env.MinX) && !EsRealPosat(env.MaxX) && !EsRealPosat(env.MinY) && !EsRealPosat(env.MaxY);
    const bool esborra = defecte_raster || cap_posat || md.Extensio.NivellHerenciaEnv != 0;
    const std::pair<const char*, double> coordenades[] = {
        {"MinX", env.MinX}, {"MaxX", env.MaxX}, {"MinY", env.MinY}, {"MaxY", env.MaxY}};
    for (const auto& [clau, valor] : coordenades) {
        // A member that is not set is left out: its reader takes it as unset.
        const bool posat = EsRealPosat(valor);
        if (!Escriu(e, SECCIO_EXTENT, clau, esborra || !posat ? std::nullopt : std::optional<std::string>(FormataRealREL(valor))))
            return Falla(e);
    }
    // The tolerance does not follow the envelope: it is written whenever it is set, even if the
    // four limits are left out.
    if (!Escriu(e, SECCIO_EXTENT, "toler_env",
                EsRealPosat(md.Extensio.toler_env) ? std::optional<std::string>(FormataRealREL(md.Extensio.toler_env))
                                                   : std::nullopt))
        return Falla(e);
    return std::nullopt;
}

void EscriuSeccionsNivell2(Escriptura& e, MetaDadesCapa& md)
{
    if (!(e.opcions & ESCRIU_MD_SENSE_NIVELL2))
        // The writer's option 0x1 (no table) is no language option there.
        e.bits |= EscriuMetaDadesNivell2(e.rel, md,
                                         (e.opcions & (NIVELL2_ESBORRA_DATA_CREACIO | NIVELL2_SENSE_CANVIS)) | SufixIdioma(e));
}

// A raster's table goes with its band set; any other layer's, through the
// table writer.
std::optional<int32_t> EscriuSeccioTaulaAtributs(Escriptura& e, MetaDadesCapa& md)
{
    const std::string& rel = e.rel;
    const unsigned opcions = e.opcions;
    // A record without a table leaves the REL's table sections as they are, just as the option
    // does; nothing is erased.
    if ((opcions & ESCRIU_MD_SENSE_TAULA) || !md.TaulaAtributs.Implementacio())
        return std::nullopt;
    if (md.VisioGeneral.objects == 'I') {
        unsigned mode = 32;
        if (opcions & ESCRIU_MD_SUFIX_PRIMER_IDIOMA)
            mode |= ESCRIU_REL_SUFIX_SEMPRE;
        if (opcions & ESCRIU_MD_NOMES_PUNTER)
            mode |= ESCRIU_REL_MANTE_REL_JOINS;
        const ConjuntBandes* bandes = DonaConjuntBandes(md);
        // The general section goes first and the bands after it, the order in which they are read.
        // If either fails the whole REL is dropped from the cache, so a table without its bands is
        // not saved.
        if (EscriuSeccioTaulaREL(SECCIO_ATRIBUTS, md.TaulaAtributs, rel, &md, mode) == 0 ||
            (bandes && GanxosMetadades.EscriuConjuntBandesREL(*bandes, rel, md,
                                                            (opcions & ESCRIU_MD_SUFIX_PRIMER_IDIOMA) ? BANDES_REL_SUFIX_PRIMER_IDIOMA
                                                                                                      : 0u) != 0)) {
            e.bits |= ESCRIU_MD_TAULA_FALLIDA;
            return Falla(e);
        }
    } else {
        unsigned mode = ModeTaula(opcions) | 32;
        if (EsSerie(md))
            mode |= ESCRIU_REL_DESCRITA_AL_REL;
        if (static_cast<int16_t>(EscriuRELDeBD4AmbMetadades(rel, md.TaulaAtributs, mode, &md)) == -1) {
            e.bits |= ESCRIU_MD_TAULA_FALLIDA;
            return Falla(e);
        }
    }
    return std::nullopt;
}

int32_t EscriuSeccions(Escriptura& e, MetaDadesCapa& md)
{
    // Written before the delegation is looked at, so a REL that only points to another still
    // carries a version for step 4 of the reader.
    if (auto r = EscriuSeccioVersio(e))
        return *r;
    if (md.DelegacioMetaDades && !(e.opcions & ESCRIU_MD_AL_DELEGAT))
        return EscriuDelegacio(e, md);
    // A REL that holds its own sections must not keep a pointer to another, since the reader would
    // follow the pointer and ignore these sections.
    EscriuCadenaINI(SECCIO_DONA, nullptr, nullptr, e.rel);
    if (auto r = EscriuInfoINivellJerarquic(e, md))
        return *r;
    if (auto r = EscriuIdentificadors(e, md))
        return *r;
    if (auto r = EscriuTitols(e, md))
        return *r;
    EscriuInfoAgregacio(md, e.rel);
    if (auto r = EscriuObjectesSerie(e, md))
        return *r;
    EscriuUbicacionsAlternatives(e, md);
    if (auto r = EscriuAspectesTecnicsObjectes(e, md))
        return *r;
    if (auto r = EscriuComentarisTecnics(e, md))
        return *r;
    if (auto r = EscriuSistemesReferencia(e, md))
        return *r;
    if (auto r = EscriuSeccioLlinatge(e, md))
        return *r;
    if (auto r = EscriuSeccioExtensio(e, md))
        return *r;
    EscriuSeccionsNivell2(e, md);
    if (auto r = EscriuSeccioTaulaAtributs(e, md))
        return *r;
    // Many of the steps above only remove keys, which can leave a section with nothing in it. The
    // empty ones are cleared last, once no step can still add to them.
    EsborraSeccionsBuidesINI(e.rel);
    return DesaREL(e);
}

}  // namespace

int DemanaConfirmacioBandesPerdudes(const std::string& rel, int tipus_llista, const MetaDadesCapa* md,
                                    const std::vector<std::string>* noms, int pregunta)
{
    // Finds the bands that a REL on disk describes and the new list lacks. The result is 0 when
    // nothing is lost or the user accepts, 4 when bands would be lost, and 2 when the arguments
    // give no list.
    std::vector<std::string> nous;
    if (tipus_llista == LLISTA_BANDES_REGISTRE && md) {
        const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(*md);
        // A record without bands still stands for one file, the REL's name without its extension,
        // so that an existing REL for that file is not reported as losing it.
        if (bandes.empty())
            nous.push_back(TreuExtensio(rel));
        for (const DescriptorBanda& b : bandes)
            nous.push_back(b.NomFitxer);
    } else if (tipus_llista == LLISTA_BANDES_NOMS && noms && !noms->empty())
        nous = *noms;
    else
        return 2;
    // Without a REL on disk, or with one that is not of the kind EsREL4 accepts, there is no band
    // information to lose.
    if (ComprovaAccesFitxer(rel, 0) != 0 || !EsREL4(rel))
        return 0;
    std::unique_ptr<MetaDadesCapa> disc;
    // The bits are not looked at: a record that was read only in part still shows its bands, and
    // without any record there is nothing to compare.
    LlegeixMetaDades(rel, disc, nullptr, 0);
    if (!disc)
        return 0;
    std::vector<std::string> perdudes;
    const std::vector<DescriptorBanda>& velles = DonaBandesMetaDades(*disc);
    for (const DescriptorBanda& b : velles) {
        // With a, b and c on disk and a and c in the new list, b is lost. Bands that are only in
        // the new list do not matter, since adding does no harm to what the REL holds.
        const bool hi_es = std::any_of(nous.begin(), nous.end(),
                                       [&](const std::string& n) { return EsElMateixFitxer(b.NomFitxer, n) == 1; });
        if (!hi_es)
            perdudes.push_back(b.NomFitxer);
    }
    if (perdudes.empty())
        return 0;
    if (!pregunta)
        return 4;
    std::string text = FormataCadena("%s %s:\n\n    %s\n", stb(0, msg::MD_disc_falten_a_memoria).c_str(),
                                     stb(1, msg::Info_perdra_Bandes_afectades_son).c_str(), perdudes[0].c_str());
    for (size_t i = 1; i < perdudes.size(); ++i)
        text += FormataCadena("    %s\n", perdudes[i].c_str());
    text += FormataCadena("\n%s", stb(0, msg::Segur_que_voleu_continuar).c_str());
    return MostraMissatgeAmbTipus(DonaFinestraActiva(), text, NomPrograma.c_str(),
                                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDYES) == IDYES
               ? 0
               : 4;
}

int32_t EscriuDocumentacioDeMetaDades(const std::string& rel, MetaDadesCapa& md, DocumentacioMetaDades* doc,
                                      unsigned opcions)
{
    // Owns the documentation made here for as long as the function runs; doc then points to it.
    // When the caller brings its own, this stays empty and nothing of the caller's is released.
    std::unique_ptr<DocumentacioMetaDades> fets;
    if (!doc) {
        fets = CreaDocumentacioDeMetaDades(md, rel);
        if (!fets)
            return ESCRIU_MD_ERROR_ESCRIPTURA;
        doc = fets.get();
    }
    int32_t bits = 0;
    if (md.VisioGeneral.objects == 'I') {
        const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
        // One documentation goes beside each band. When there are more documents than bands, as
        // for a record without a band set, the file name comes from the REL. The first failure
        // ends the loop, and the files written before it remain.
        for (size_t i = 0; i < doc->raster.size(); ++i) {
            const std::string fitxer = i < bandes.size() ? bandes[i].NomFitxer : TreuExtensio(rel);
            if (!doc->raster[i] || EscriuDocumentacio_DOC(*doc->raster[i], fitxer) != 0)
                return ESCRIU_MD_ERROR_ESCRIPTURA;
        }
    } else {
        std::string r = rel, ext;
        const auto fitxers = DonaFitxersDescritsPerREL(r, ext, 0);
        if (!fitxers || fitxers->empty())
            return 6;
        if (!doc->vector || EscriuDocumentacio_DVC(*doc->vector, (*fitxers)[0], std::nullopt) != 0)
            return ESCRIU_MD_ERROR_ESCRIPTURA;
    }
    // The documentation does not hold the table, so its REL is written separately. Raster tables
    // are excluded both by the objects letter and by the table's type. A failure adds a bit but
    // does not undo the documentation.
    if (!(opcions & ESCRIU_MD_SENSE_TAULA) && md.TaulaAtributs.Implementacio() && md.VisioGeneral.objects != 'I' &&
        md.TaulaAtributs.tipus != BD4_RASTER) {
        unsigned mode = 0;
        if (opcions & 0x4)
            mode |= ESCRIU_REL_VERSIO_4;
        if (opcions & 0x8)
            mode |= ESCRIU_REL_FORMA_ANTIGA;
        if (static_cast<int16_t>(EscriuRELDeBD4AmbMetadades(rel, md.TaulaAtributs, mode, &md)) == -1)
            bits |= 8;
    }
    return bits;
}

int32_t EscriuMetaDades(const std::string& nom, MetaDadesCapa& md, DocumentacioMetaDades* doc, std::string* nom_rel,
                        unsigned opcions)
{
    try {
        std::string rel, sufix;
        const bool es_rel = IgualsSenseMajuscules(DonaExtensio(nom), "rel");
        const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
        if (!es_rel) {
            const std::string absolut = DonaCamiAbsolut(nom);
            // A raster of several bands may be written under the name of one of its files, but not
            // under that of a file that is not among them, because the REL made from that name
            // would not belong to the bands.
            if (md.VisioGeneral.objects == 'I' && bandes.size() > 1 &&
                std::none_of(bandes.begin(), bandes.end(),
                             [&](const DescriptorBanda& b) { return EsElMateixFitxer(b.NomFitxer, absolut) == 1; })) {
                MostraErrorIntern(__LINE__, MODUL);
                return 1;
            }
            unsigned ex = 0;
            if (opcions & ESCRIU_MD_REL_NOU)
                ex |= REL_TOTS_ELS_MULTIBANDA;
            if (opcions & ESCRIU_MD_NOM_DERIVAT)
                ex |= REL_NOM_DERIVAT;
            rel = DonaNomRELDeFitxerEx(absolut, &sufix, 1, ex);
            if (EsCadenaEnBlanc(rel))
                return 6;
            // A new REL for several bands takes what their paths have in common, compared without
            // regard to case: ndvi_b1.img and ndvi_b2.img with suffix I.rel give ndvi_bI.rel. An
            // existing REL keeps its name.
            if (md.VisioGeneral.objects == 'I' && bandes.size() > 1 && ComprovaAccesFitxer(rel, 0) != 0) {
                std::string comu = bandes[0].NomFitxer;
                for (const DescriptorBanda& b : bandes) {
                    size_t n = 0;
                    while (n < comu.size() && n < b.NomFitxer.size() &&
                           ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(comu[n])) ==
                               ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(b.NomFitxer[n])))
                        ++n;
                    comu.resize(n);
                }
                // The common part must go beyond the folder. Bands such as red.img and nir.img
                // share nothing more, and then the name derived from the caller's file stays.
                if (comu.size() > DonaAdreca(bandes[0].NomFitxer).size() + 1)
                    rel = TreuExtensio(comu) + sufix;
            }
        } else {
            rel = DonaCamiAbsolut(nom);
            sufix = DonaSufixRELDeNomREL(rel, 0).value_or("");
        }
        // Given to the caller before the checks that can refuse the write, so it also knows which
        // REL was meant when the result is a failure.
        if (nom_rel)
            *nom_rel = rel;
        // The user is asked when a raster is written by the name of a data file, since an existing
        // REL may describe more bands than this record. With the REL's own name the question has
        // to be requested. An answer other than 0 is returned before anything is touched.
        if (md.VisioGeneral.objects == 'I' && !(opcions & ESCRIU_MD_SENSE_PREGUNTA_BANDES) &&
            (!es_rel || (opcions & ESCRIU_MD_PREGUNTA_BANDES))) {
            const int r = DemanaConfirmacioBandesPerdudes(rel, LLISTA_BANDES_REGISTRE, &md, nullptr, 1);
            if (r != 0)
                return r;
        }
        if ((opcions & ESCRIU_MD_REL_NOU) && ComprovaAccesFitxer(rel, 0) == 0) {
            // Whatever the cache holds for the old REL is sent out before the file is deleted. In
            // the other order those old sections could be written again and end up in the new REL.
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
            EsborraFitxer(rel);
        }
        // Checked once here for every form of writing below, which is why the layer's own
        // reference system is later written with the flag that skips the check.
        if (ComprovaEscripturaFitxer(rel, false) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, rel.c_str()) +
                                FormataCadena(". %s", stb(0, msg::Esta_protegit_contra_escriptura).c_str()));
            return ESCRIU_MD_ERROR_ESCRIPTURA;
        }
        if (md.hierarchyLevel == NIVELL_JERARQUIC_CAPA && sufix.empty()) {
            MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, rel.c_str()));
            return 6;
        }
        const char lletra = Lletra(sufix);
        const std::string final_rel = rel.size() >= 5 ? rel.substr(rel.size() - 5) : rel;
        // The order of these tests decides the form. A series has no older documentation, so it
        // gets sections; V layers get documentation whatever the options say; images and option
        // 0x4 get sections; option 0x8 gets documentation. Only what is left follows the program's
        // general setting, with sections as the final case.
        if (md.hierarchyLevel == NIVELL_JERARQUIC_SERIE)
            return EscriuSeccionsMetaDades(rel, md, opcions);
        if (IgualsSenseMajuscules(final_rel, "I.rel") && !(opcions & (0x4 | 0x8)) &&
            DonaVersioEnCrearREL() == VERSIO_CREAR_REL4_DOC) {
            // This setting writes an I.rel raster in both forms. A failure in the documentation
            // does not keep the sections from being written, and the bits of both are joined.
            const int32_t bits = EscriuDocumentacioDeMetaDades(rel, md, doc, opcions);
            return bits | EscriuSeccionsMetaDades(rel, md, opcions);
        }
        if (lletra == 'V' || IgualsSenseMajuscules(final_rel, "V.rel"))
            return EscriuDocumentacioDeMetaDades(rel, md, doc, opcions);
        const bool imatge = lletra == 'J' || lletra == 'G' || lletra == '2' || lletra == 'C' || lletra == 'S';
        if (imatge || (opcions & 0x4))
            return EscriuSeccionsMetaDades(rel, md, opcions);
        if (opcions & 0x8)
            return EscriuDocumentacioDeMetaDades(rel, md, doc, opcions);
        if (DonaVersioEnCrearREL() == VERSIO_CREAR_REL1)
            return EscriuDocumentacioDeMetaDades(rel, md, doc, opcions);
        return EscriuSeccionsMetaDades(rel, md, opcions);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 5;
    }
}
