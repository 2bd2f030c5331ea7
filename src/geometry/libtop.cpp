/*
 * Reads, writes, checks and repairs the binary files that hold points, arcs, nodes and polygons,
 * and the section of Z values stored behind the points or the arc vertices. A reader first takes
 * the 48-byte header, whose count sizes the table of fixed-length records, and the arc records in
 * turn tell where the Z section begins. Writing Z goes in two steps: EscriuValorsZElement puts
 * each element's values in a separate file with offsets relative to it, then EscriuSeccioZ writes
 * the section's headers and turns those offsets into absolute ones. ComprovaRangsZ joins these
 * paths, recomputing the ranges and patching a copy of the file.
 */
#include "geometry/libtop.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/ordre_bytes.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "missatges/general.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

// The readers and writers below address fields by fixed byte offsets, so these sums pin the packed
// layouts. An arc record, for example, is 32 bytes of envelope, 16 of four 32-bit fields and 8 of
// one double, 56 in all. Changing a size constant without its decoder stops the build here.
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8);
static_assert(MIDA_CAPCALERA_FITXER_VECTOR == 3 + 4 + 1 + 4 * 8 + 4 + 4);
static_assert(MIDA_CAPCALERA_ARC == 4 * 8 + 4 * 4 + 8);
static_assert(MIDA_CAPCALERA_NODE == 2 + 1 + 1 + 4);
static_assert(MIDA_CAPCALERA_POLIGON == 4 * 8 + 4 * 4 + 2 * 8);
static_assert(MIDA_ENTRADA_LLISTA_ARCS == 1 + 4);
static_assert(MIDA_CAPCALERA_Z == 2 * 8 + 4 + 4);
static_assert(MIDA_PUNT_XY == sizeof(PuntXY));

namespace {

// The disk order is MinX, MaxX, MinY, MaxY, as PosaEnv writes it. The braces fill the members by
// position, so Envolupant must keep declaring them in that order.
Envolupant DonaEnv(const uint8_t* p)
{
    return {LlegeixDoubleLE(p), LlegeixDoubleLE(p + 8), LlegeixDoubleLE(p + 16), LlegeixDoubleLE(p + 24)};
}
void PosaEnv(uint8_t* p, const Envolupant& e)
{
    EscriuDoubleLE(p, e.MinX);
    EscriuDoubleLE(p + 8, e.MaxX);
    EscriuDoubleLE(p + 16, e.MinY);
    EscriuDoubleLE(p + 24, e.MaxY);
}

bool Posa(std::FILE* f, uint64_t offset)
{
    // The limit is tested before the cast, since an offset beyond off_t would change value in the
    // conversion and seek to another place.
    return offset <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()) &&
           fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}
// Zero bytes succeed without touching the stream, so callers can pass an empty vector, whose data
// pointer may be null.
bool Llegeix(std::FILE* f, void* desti, size_t n) { return n == 0 || std::fread(desti, 1, n, f) == n; }
bool Escriu(std::FILE* f, const void* font, size_t n) { return n == 0 || std::fwrite(font, 1, n, f) == n; }

// Whether [offset, offset + mida) lies within the file; in 64 bits, and a
// size that would pass them is out.
bool DinsFitxer(uint64_t offset, uint64_t mida, uint64_t mida_fitxer)
{
    // The size is compared with the room left after offset, because offset + mida could wrap round
    // to a small number. An empty range exactly at the end of the file counts as inside.
    return offset <= mida_fitxer && mida <= mida_fitxer - offset;
}
// n records of mida bytes, without overflow.
bool MidaRegistres(uint64_t n, uint64_t mida, uint64_t& total)
{
    // Dividing the limit tests the product before it is formed; total is left alone on failure.
    if (mida != 0 && n > std::numeric_limits<uint64_t>::max() / mida)
        return false;
    total = n * mida;
    return true;
}

// Brings an extension to the form of the header's type field: ".arc" and "arc" both give "ARC",
// and anything longer is cut to three characters. A shorter one stays short, which
// LlegeixCapcaleraFitxerVector refuses.
std::string TipusEsperat(std::string_view tipus)
{
    if (!tipus.empty() && tipus[0] == '.')
        tipus.remove_prefix(1);
    std::string t(tipus.substr(0, 3));
    for (char& c : t)
        c = static_cast<char>(ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(c)));
    return t;
}

CapcaleraArc DonaArc(const uint8_t* p)
{
    return {DonaEnv(p), LlegeixU32LE(p + 32), LlegeixU32LE(p + 36), LlegeixU32LE(p + 40), LlegeixU32LE(p + 44), LlegeixDoubleLE(p + 48)};
}
CapcaleraPoligon DonaPoligon(const uint8_t* p)
{
    return {DonaEnv(p),      LlegeixU32LE(p + 32),    LlegeixU32LE(p + 36), LlegeixU32LE(p + 40),
            LlegeixU32LE(p + 44), LlegeixDoubleLE(p + 48), LlegeixDoubleLE(p + 56)};
}
CapcaleraZ DonaZ(const uint8_t* p)
{
    // The count is signed on disk: its sign tells a set shared by the whole element from values
    // per vertex, so the 32 bits read are taken back as a signed number.
    return {LlegeixDoubleLE(p), LlegeixDoubleLE(p + 8), static_cast<int32_t>(LlegeixU32LE(p + 16)), LlegeixU32LE(p + 20)};
}
void PosaZ(uint8_t* p, const CapcaleraZ& z)
{
    EscriuDoubleLE(p, z.ZMin);
    EscriuDoubleLE(p + 8, z.ZMax);
    EscriuU32LE(p + 16, static_cast<uint32_t>(z.NValors));
    EscriuU32LE(p + 20, z.Offset);
}

// Values a count field stands for: |k| for a shared set, v·k otherwise; none
// for INT_MIN, whose magnitude has no 32-bit form.
std::optional<uint64_t> NombreValorsZ(int32_t n_valors, uint32_t v)
{
    if (n_valors == std::numeric_limits<int32_t>::min())
        return std::nullopt;
    // Widening to 64 bits before the sign change keeps the negation in range.
    if (n_valors < 0)
        return static_cast<uint64_t>(-static_cast<int64_t>(n_valors));
    return static_cast<uint64_t>(n_valors) * v;
}

// The tolerance is relative to the smaller magnitude, so it shrinks to nothing when either number
// is 0 and only an exact 0 equals 0. A NaN equals nothing, itself included.
bool IgualsFloat(double a, double b)
{
    return std::fabs(a - b) <= FACTOR_TOLERANCIA * EPSILON_FLOAT * std::min(std::fabs(a), std::fabs(b));
}
bool IgualsDouble(double a, double b)
{
    return std::fabs(a - b) <= FACTOR_TOLERANCIA * EPSILON_DOUBLE * std::min(std::fabs(a), std::fabs(b));
}

// Start of the Z section of a point or arc file; none for an arc file whose
// records place it among the header and the records.
std::optional<uint64_t> IniciSeccioZ(const CapcaleraFitxerVector& capcalera, const CapcaleraArc* arcs,
                                     uint64_t mida_fitxer)
{
    // Null arcs mean a point file, where the Z section follows the coordinates directly: with 3
    // points it starts at 48 + 16 * 3 = 96.
    if (!arcs)
        return MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_PUNT_XY} * capcalera.n;
    return DonaFinalVertexsArcs(arcs, capcalera.n, mida_fitxer);
}

void InformaLectura(std::optional<std::string_view> nom, bool informa)
{
    if (!informa)
        return;
    // A string view need not end in a null character, so a string is built for the format.
    if (nom)
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, std::string(*nom).c_str()));
    else
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer_corrupte));
}

void InformaCorrupte(const std::string& nom)
{
    MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str()));
}

// Reads the Z section's range and its n element headers. The section opens with 32 bytes, of which
// the first 16 are skipped and the last 16 hold the minimum and maximum; the 24-byte records come
// next. Each failure shows a message and gives nothing back, and minim and maxim are set only once
// all the reads have succeeded.
std::optional<std::vector<CapcaleraZ>> LlegeixCapcaleresZ(std::FILE* f, uint64_t inici, uint32_t n, double* minim,
                                                         double* maxim)
{
    const int64_t mida = DonaMidaFitxerObert(f);
    uint64_t bytes = 0;
    // The whole block must fit in the file before anything is allocated, so a damaged count cannot
    // ask for more memory than the file could fill.
    if (mida < 0 || !MidaRegistres(n, MIDA_CAPCALERA_Z, bytes) ||
        !DinsFitxer(inici, 32 + bytes, static_cast<uint64_t>(mida)) || !Posa(f, inici + 16)) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return std::nullopt;
    }
    uint8_t rang[16];
    std::vector<uint8_t> dades;
    std::vector<CapcaleraZ> z;
    try {
        dades.resize(static_cast<size_t>(bytes));
        z.resize(n);
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(stb(0, msg::Memoria_insuficient));
        return std::nullopt;
    }
    if (!Llegeix(f, rang, sizeof rang) || !Llegeix(f, dades.data(), dades.size())) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return std::nullopt;
    }
    if (minim)
        *minim = LlegeixDoubleLE(rang);
    if (maxim)
        *maxim = LlegeixDoubleLE(rang + 8);
    for (uint32_t i = 0; i < n; ++i)
        z[i] = DonaZ(dades.data() + uint64_t{i} * MIDA_CAPCALERA_Z);
    return z;
}

// Reads of an open file through a window of 1 MiB, so that elements whose
// values lie one after another cost one read per window.
class LectorFinestra {
public:
    LectorFinestra(std::FILE* f, uint64_t mida) : f_(f), mida_(mida) {}
    bool Llegeix(uint64_t offset, uint64_t n, uint8_t* desti)
    {
        if (!DinsFitxer(offset, n, mida_))
            return false;
        // A request not wholly inside the current window reloads it starting at the request
        // itself. After reading 40 bytes at offset 100, a request at 140 is served from memory,
        // while one at 90 reads the file again. A request larger than the window makes the window
        // as large as the request, and near the end of the file it is cut to what is left.
        if (offset < inici_ || offset + n > inici_ + finestra_.size()) {
            const uint64_t quants = std::min(std::max<uint64_t>(n, MIDA_FINESTRA), mida_ - offset);
            finestra_.resize(static_cast<size_t>(quants));
            // The scope operator is needed because the method's own name hides the free function.
            if (!Posa(f_, offset) || !::Llegeix(f_, finestra_.data(), finestra_.size())) {
                // An emptied window keeps a failed read from serving half-filled bytes to a later
                // request.
                finestra_.clear();
                return false;
            }
            inici_ = offset;
        }
        if (n > 0)
            std::memcpy(desti, finestra_.data() + (offset - inici_), static_cast<size_t>(n));
        return true;
    }

private:
    static constexpr uint64_t MIDA_FINESTRA = 1 << 20;
    std::FILE* f_;
    uint64_t mida_;
    uint64_t inici_ = 0;
    std::vector<uint8_t> finestra_;
};

}  // namespace

// --- Headers and records -----------------------------------------------------------------

int64_t DonaMidaFitxerObert(std::FILE* f)
{
    // Flushing first lets fstat count bytes that are still in the stream's buffer. A null or
    // failing stream gives -1, which callers must test before converting to unsigned.
    if (!f || std::fflush(f) != 0)
        return -1;
    struct stat estat;
    if (fstat(fileno(f), &estat) != 0)
        return -1;
    return static_cast<int64_t>(estat.st_size);
}

// Builds the 48 bytes in memory and writes them at the start of the file, leaving the position
// just behind them, where the records begin. Gives 0, or 2 when the stream is null or fails; no
// message is shown here.
int EscriuCapcaleraFitxerVector(std::FILE* f, const CapcaleraFitxerVector& capcalera)
{
    uint8_t b[MIDA_CAPCALERA_FITXER_VECTOR] = {};
    const std::string tipus = TipusEsperat(capcalera.Tipus);
    // A type shorter than three characters leaves zeros behind it, from the buffer's
    // initialisation.
    std::memcpy(b, tipus.data(), std::min<size_t>(tipus.size(), 3));
    // "%2.2s.%1.1s" of the decimal texts of both versions.
    const std::string major = std::to_string(capcalera.VersioMajor).substr(0, 2);
    const std::string minor = std::to_string(capcalera.VersioMinor).substr(0, 1);
    // The major number is padded on the left so that the full stop falls at byte 5, where the
    // reader looks for it: version 4.3 is stored as " 4.3" in bytes 3 to 6.
    const std::string versio = std::string(2 - major.size(), ' ') + major + "." + minor;
    std::memcpy(b + 3, versio.data(), 4);
    b[7] = capcalera.Indicador;
    PosaEnv(b + 8, capcalera.Env);
    EscriuU32LE(b + 40, capcalera.n);
    if (!f || std::fseek(f, 0, SEEK_SET) != 0 || !Escriu(f, b, sizeof b))
        return 2;
    return 0;
}

// Checks type and version on the first 8 bytes before reading the other 40. Gives 1 without a
// type, 2 for an unreadable start or another type, 3 for a version it does not take, and 4 when
// the rest is cut short. Codes 1 to 3 leave capcalera untouched; 4 has already set type, version
// and flag, and shows no message.
int LlegeixCapcaleraFitxerVector(std::FILE* f, std::optional<std::string_view> tipus, CapcaleraFitxerVector& capcalera)
{
    if (!tipus)
        return 1;
    const std::string esperat = TipusEsperat(*tipus);
    uint8_t b[8];
    if (!f || std::fseek(f, 0, SEEK_SET) != 0 || !Llegeix(f, b, sizeof b)) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return 2;
    }
    if (esperat.size() != 3 || std::memcmp(b, esperat.data(), 3) != 0) {
        MostraMissatgeError(stb(0, msg::Format_vectorial_no_suportat));
        return 2;
    }
    // Versions: a decimal number after leading blanks, a full stop at byte 5,
    // a decimal number from byte 6 (stopping at the flag byte when that is
    // not a digit).
    auto versio_erronia = [] {
        MostraMissatgeError(stb(0, msg::Versio_fitxer_vectorial_no_suportada));
        return 3;
    };
    // Only bytes 3 and 4 may be blank. In " 4.3" the scan skips one blank, reads 4 and stops at
    // the full stop.
    size_t i = 3;
    while (i < 5 && b[i] == ' ')
        ++i;
    unsigned major = 0;
    size_t digits = 0;
    for (; i < 8 && b[i] >= '0' && b[i] <= '9'; ++i, ++digits)
        major = major * 10 + (b[i] - '0');
    if (digits == 0 || major < 1 || major > 99 || b[5] != '.')
        return versio_erronia();
    // The scan may run on into the flag byte at 7. With minor 3 and a flag byte equal to the
    // character 5 it reads 35, which is above 9 and refused.
    unsigned minor = 0;
    digits = 0;
    for (i = 6; i < 8 && b[i] >= '0' && b[i] <= '9'; ++i, ++digits)
        minor = minor * 10 + (b[i] - '0');
    if (digits == 0 || minor > 9)
        return versio_erronia();
    capcalera.Tipus.assign(reinterpret_cast<const char*>(b), 3);
    capcalera.VersioMajor = static_cast<uint8_t>(major);
    capcalera.VersioMinor = static_cast<uint8_t>(minor);
    capcalera.Indicador = b[7];
    uint8_t resta[40];
    if (!Llegeix(f, resta, sizeof resta))
        return 4;
    capcalera.Env = DonaEnv(resta);
    capcalera.n = LlegeixU32LE(resta + 32);
    return 0;
}

// Takes just the 32 bytes at offset 8, behind type, version and flag, without testing the type, so
// it serves the different kinds of vector file. env changes only on success.
int LlegeixEnvolupantFitxerVector(const std::string& nom, Envolupant& env)
{
    std::FILE* f = ObreFitxer(nom, "rb");
    uint8_t b[32];
    const bool be = f && std::fseek(f, 8, SEEK_SET) == 0 && Llegeix(f, b, sizeof b);
    if (f)
        std::fclose(f);
    if (!be) {
        InformaCorrupte(nom);
        return 1;
    }
    env = DonaEnv(b);
    return 0;
}

// Finds the arc file named by a polygon file's metadata, or else by its older documentation, and
// gives its path, or an empty string after a failure. The answer follows the form of the input:
// with an extension the result ends in ".arc", without one it has none.
std::string DonaFitxerArcsDePoligons(const std::string& nom_poligons)
{
    const bool te_extensio = !DonaExtensio(nom_poligons).empty();
    const std::string base = te_extensio ? TreuExtensio(nom_poligons) : nom_poligons;
    const std::string rel = DonaCamiAbsolut(base + "P.rel");
    std::string valor;
    if (!rel.empty() && EsRELDeMetaDades(rel)) {
        valor = LlegeixCadenaINI("OVERVIEW:ASPECTES_TECNICS", "ArcSource", "", 260, rel);
        if (EsCadenaEnBlanc(valor)) {
            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, "", "ArcSource",
                                           "OVERVIEW:ASPECTES_TECNICS", rel.c_str()));
            return "";
        }
    } else {
        // Without a usable "P.rel" file the name comes from the ".dvp" file. Code 1 is reported as
        // a file that cannot be opened, and other non-zero codes as a missing parameter.
        const int r = LlegeixValorClauDocumentacio(base, ".dvp", "ARC source", valor, "", 1);
        if (r == 1) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, (base + ".dvp").c_str()));
            return "";
        }
        if (r != 0) {
            MostraMissatgeError(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 0, (base + ".dvp").c_str()) +
                                stb(1, msg::No_trobo_parametre_ARC_source));
            return "";
        }
    }
    TreuBlancsExtrems(valor);
    // The extension is removed and then put back only if the polygon name had one, so "limits" and
    // "limits.ARC" both give "limits.arc" for "mapa.pol". A value that is just ".arc" is kept, as
    // nothing would remain.
    if (valor.size() > 4 && IgualsSenseMajuscules(valor.substr(valor.size() - 4), ".arc"))
        valor.resize(valor.size() - 4);
    if (te_extensio)
        valor += ".arc";
    // The stored name is resolved against the folder of the polygon file, not the working
    // directory.
    const std::string absolut = DonaCamiAbsolut(nom_poligons);
    if (absolut.empty() || !AfegeixAdrecaANom(DonaAdreca(absolut), valor, true))
        return "";
    return valor;
}

// Maps a layer's name to the file that holds its coordinates: a point or arc file is its own, a
// node file uses the arc file of the same name, and a polygon file the one its metadata names. The
// flags are only ever set to true, so callers must start them at false; null pointers are skipped.
std::optional<std::string> DonaFitxerGeometria(const std::string& nom, bool* es_punts, bool* es_nodes,
                                               bool* es_poligons)
{
    const std::string ext = DonaExtensio(nom);
    auto es = [&](const char* e) { return IgualsSenseMajuscules(ext, e); };
    if (es("pnt")) {
        if (es_punts)
            *es_punts = true;
        return nom;
    }
    if (es("nod")) {
        if (es_nodes)
            *es_nodes = true;
        // The four characters removed are the full stop and the three letters of the extension.
        return nom.substr(0, nom.size() - 4) + ".arc";
    }
    if (es("arc"))
        return nom;
    if (es("pol")) {
        std::string arcs = DonaFitxerArcsDePoligons(nom);
        if (arcs.empty())
            return std::nullopt;
        if (es_poligons)
            *es_poligons = true;
        return arcs;
    }
    MostraMissatgeError(FormataStb(msg::Extensio_fitxer_erronia_s, nom.c_str()));
    return std::nullopt;
}

// Gives the flag bit from the header of the file with the geometry. A result of 0 means either
// that the bit is clear or that a message has been shown for a failure, and the value alone does
// not tell them apart.
int DonaIndicadorCapcaleraVector(const std::string& nom)
{
    const std::string ext = DonaExtensio(nom);
    std::string geometria;
    if (IgualsSenseMajuscules(ext, "pnt") || IgualsSenseMajuscules(ext, "arc"))
        geometria = nom;
    else if (IgualsSenseMajuscules(ext, "nod"))
        geometria = nom.substr(0, nom.size() - 4) + ".arc";
    else if (IgualsSenseMajuscules(ext, "pol")) {
        geometria = DonaFitxerArcsDePoligons(nom);
        if (geometria.empty())
            return 0;
    } else {
        MostraMissatgeError(FormataStb(msg::Extensio_fitxer_erronia_s, nom.c_str()));
        return 0;
    }
    std::FILE* f = ObreFitxer(geometria, "rb");
    CapcaleraFitxerVector capcalera;
    const int r = f ? LlegeixCapcaleraFitxerVector(f, DonaExtensio(geometria), capcalera) : -1;
    if (f)
        std::fclose(f);
    if (r != 0) {
        InformaCorrupte(geometria);
        return 0;
    }
    return capcalera.Indicador & INDICADOR_CAPCALERA_VECTOR;
}

int MarcaIndicadorCapcaleraVector(const std::string& nom)
{
    // The file is copied whole with the new flag byte and takes the old one's
    // place in one step.
    std::FILE* f = ObreFitxer(nom, "rb");
    CapcaleraFitxerVector capcalera;
    // A flag byte that the bit would turn into a digit (0x20 to 0x29) would
    // be read back as part of the minor version and the file refused: such
    // a file is left as it is.
    auto marcat = [&] { return static_cast<uint8_t>(capcalera.Indicador | INDICADOR_CAPCALERA_VECTOR); };
    // The order of the tests matters: marcat reads the flag that the header reader fills in, so it
    // may run only after that call succeeds.
    if (!f || LlegeixCapcaleraFitxerVector(f, DonaExtensio(nom), capcalera) != 0 ||
        (marcat() >= '0' && marcat() <= '9')) {
        if (f)
            std::fclose(f);
        InformaCorrupte(nom);
        return 1;
    }
    // The source stays open while the new file is being written from it, and is closed once the
    // replacement has ended. Returning false from the function reports a failed copy.
    const int r = ReemplacaFitxer(nom, [&](std::FILE* desti) {
        if (std::fseek(f, 0, SEEK_SET) != 0)
            return false;
        std::vector<char> bloc(1 << 16);
        bool primer = true;
        size_t n;
        while ((n = std::fread(bloc.data(), 1, bloc.size(), f)) > 0) {
            // Byte 7 lies in the first block, since the header has already been read whole from
            // this file; later blocks are copied unchanged.
            if (primer)
                bloc[7] = static_cast<char>(marcat());
            primer = false;
            if (std::fwrite(bloc.data(), 1, n, desti) != n)
                return false;
        }
        // A read of 0 bytes ends the loop at the end of the file and on an error alike, so the
        // error state decides whether the copy is complete.
        return std::ferror(f) == 0;
    });
    std::fclose(f);
    if (r != 0) {
        InformaCorrupte(nom);
        return 1;
    }
    return 0;
}

namespace {

// n records of mida bytes each from inici, decoded one by one, once the whole
// block is known to lie inside the file.
template <typename T, typename Descodifica>
std::optional<std::vector<T>> LlegeixRegistres(std::FILE* f, uint64_t inici, uint32_t n, uint32_t mida_registre,
                                               std::optional<std::string_view> nom, bool informa,
                                               Descodifica descodifica)
{
    // Common path of the record tables: check the extent, allocate, read in one go, decode. A
    // failure gives no value and shows a message only when informa is set. An empty table at a
    // valid position gives an empty vector, which is not a failure.
    const int64_t mida = DonaMidaFitxerObert(f);
    uint64_t bytes = 0;
    if (mida < 0 || !MidaRegistres(n, mida_registre, bytes) || !DinsFitxer(inici, bytes, static_cast<uint64_t>(mida))) {
        InformaLectura(nom, informa);
        return std::nullopt;
    }
    std::vector<uint8_t> dades;
    std::vector<T> registres;
    try {
        dades.resize(static_cast<size_t>(bytes));
        registres.resize(n);
    } catch (const std::bad_alloc&) {
        if (informa)
            MostraMissatgeError(stb(0, msg::Memoria_insuficient));
        return std::nullopt;
    }
    if (!Posa(f, inici) || !Llegeix(f, dades.data(), dades.size())) {
        InformaLectura(nom, informa);
        return std::nullopt;
    }
    // The index is widened before the product, because the byte position of a record can pass 32
    // bits.
    for (uint32_t i = 0; i < n; ++i)
        registres[i] = descodifica(dades.data() + uint64_t{i} * mida_registre);
    return registres;
}

}  // namespace

std::optional<std::vector<CapcaleraArc>> LlegeixCapcaleresArcs(std::FILE* f, uint32_t n,
                                                               std::optional<std::string_view> nom, bool informa)
{
    return LlegeixRegistres<CapcaleraArc>(f, MIDA_CAPCALERA_FITXER_VECTOR, n, MIDA_CAPCALERA_ARC, nom, informa, DonaArc);
}

std::optional<std::vector<CapcaleraNode>> LlegeixCapcaleresNodes(std::FILE* f, uint32_t n,
                                                                 std::optional<std::string_view> nom, bool informa)
{
    return LlegeixRegistres<CapcaleraNode>(f, MIDA_CAPCALERA_FITXER_VECTOR, n, MIDA_CAPCALERA_NODE, nom, informa,
                                           [](const uint8_t* p) {
                                               CapcaleraNode node;
                                               node.NArcs = LlegeixU16LE(p);
                                               node.Tipus = p[2];
                                               // Byte 3 of the record is passed over: the count
                                               // takes bytes 0 and 1, the type byte 2, and the
                                               // offset begins at 4.
                                               node.Offset = LlegeixU32LE(p + 4);
                                               return node;
                                           });
}

// Reads the arc numbers of one node, stored as consecutive 32-bit values at the node's offset.
// Failures show no message and are left for the caller to report; a node without arcs gives an
// empty list.
std::optional<std::vector<uint32_t>> LlegeixArcsNode(std::FILE* f, const CapcaleraNode& node)
{
    const int64_t mida = DonaMidaFitxerObert(f);
    const uint64_t bytes = uint64_t{node.NArcs} * 4;
    if (mida < 0 || !DinsFitxer(node.Offset, bytes, static_cast<uint64_t>(mida)))
        return std::nullopt;
    std::vector<uint8_t> dades(static_cast<size_t>(bytes));
    if (!Posa(f, node.Offset) || !Llegeix(f, dades.data(), dades.size()))
        return std::nullopt;
    std::vector<uint32_t> arcs(node.NArcs);
    for (uint32_t i = 0; i < node.NArcs; ++i)
        arcs[i] = LlegeixU32LE(dades.data() + uint64_t{i} * 4);
    return arcs;
}

std::optional<std::vector<CapcaleraPoligon>> LlegeixCapcaleresPoligons(std::FILE* f, uint32_t n, uint32_t m,
                                                                       std::optional<std::string_view> nom,
                                                                       bool informa)
{
    // The polygon records do not follow the header directly: a table of m pairs, one pair for each
    // arc, comes between them. A wrong m would decode pairs as polygons.
    const uint64_t inici = MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_PARELLA_POLIGONS} * m;
    return LlegeixRegistres<CapcaleraPoligon>(f, inici, n, MIDA_CAPCALERA_POLIGON, nom, informa, DonaPoligon);
}

std::optional<std::vector<EntradaLlistaArcs>> LlegeixLlistaArcsPoligon(std::FILE* f, uint32_t offset, uint32_t n)
{
    const int64_t mida = DonaMidaFitxerObert(f);
    const uint64_t bytes = uint64_t{n} * MIDA_ENTRADA_LLISTA_ARCS;
    if (mida < 0 || !DinsFitxer(offset, bytes, static_cast<uint64_t>(mida)) || !Posa(f, offset))
        return std::nullopt;
    std::vector<uint8_t> dades(static_cast<size_t>(bytes));
    if (!Llegeix(f, dades.data(), dades.size()))
        return std::nullopt;
    std::vector<EntradaLlistaArcs> llista(n);
    for (uint32_t i = 0; i < n; ++i) {
        // An entry takes 5 bytes on disk, a flag byte and an unaligned 32-bit arc number, so
        // entries are decoded one at a time instead of being copied over the structure.
        const uint8_t* p = dades.data() + uint64_t{i} * MIDA_ENTRADA_LLISTA_ARCS;
        llista[i] = {p[0], LlegeixU32LE(p + 1)};
    }
    return llista;
}

// Reads an arc's vertices from the offset in its record, as pairs of doubles of 16 bytes. The
// extent is checked before allocating, so a damaged vertex count fails instead of exhausting
// memory; no message is shown.
std::optional<std::vector<PuntXY>> LlegeixVertexsArc(std::FILE* f, const CapcaleraArc& arc)
{
    const int64_t mida = DonaMidaFitxerObert(f);
    const uint64_t bytes = uint64_t{arc.NVertexs} * MIDA_PUNT_XY;
    if (mida < 0 || !DinsFitxer(arc.Offset, bytes, static_cast<uint64_t>(mida)) || !Posa(f, arc.Offset))
        return std::nullopt;
    std::vector<uint8_t> dades(static_cast<size_t>(bytes));
    if (!Llegeix(f, dades.data(), dades.size()))
        return std::nullopt;
    std::vector<PuntXY> punts(arc.NVertexs);
    for (uint32_t i = 0; i < arc.NVertexs; ++i)
        punts[i] = {LlegeixDoubleLE(dades.data() + uint64_t{i} * 16), LlegeixDoubleLE(dades.data() + uint64_t{i} * 16 + 8)};
    return punts;
}

// Finds where the vertices end, and so where the Z section begins, from the span between the first
// arc's offset and the last arc's end. With two arcs the records end at 48 + 2 * 56 = 160; offsets
// 160 and 208 and 2 vertices in the last arc give 240 - 160 + 160 = 240. Arcs must lie in record
// order for this to hold. Without arcs the section follows the records.
std::optional<uint64_t> DonaFinalVertexsArcs(const CapcaleraArc* arcs, uint32_t n, uint64_t mida_fitxer)
{
    // The sums are signed so that a last arc placed before the first gives a small or negative
    // result that can be recognised, instead of a huge unsigned one.
    const int64_t inici = MIDA_CAPCALERA_FITXER_VECTOR + int64_t{MIDA_CAPCALERA_ARC} * n;
    int64_t final = inici;
    if (n > 0 && arcs) {
        const int64_t fi_ultim = int64_t{arcs[n - 1].Offset} + int64_t{MIDA_PUNT_XY} * arcs[n - 1].NVertexs;
        final = fi_ultim - int64_t{arcs[0].Offset} + inici;
    }
    // A last block that ends before the first begins puts the Z section
    // over the header or the records: the file is damaged, and what would be
    // read or repaired there is no Z section.
    const uint64_t e = std::min(static_cast<uint64_t>(std::max<int64_t>(final, 0)), mida_fitxer);
    if (final < inici || e < static_cast<uint64_t>(inici))
        return std::nullopt;
    return e;
}

// Comparator in the form qsort takes, by arc number alone. It compares instead of subtracting
// because the difference of two 32-bit unsigned numbers does not fit the sign of an int.
int ComparaEntradesLlistaArcs(const void* a, const void* b)
{
    const uint32_t x = static_cast<const EntradaLlistaArcs*>(a)->Arc;
    const uint32_t y = static_cast<const EntradaLlistaArcs*>(b)->Arc;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int SeparaPuntsXYZ(std::vector<PuntXY>* punts, std::vector<double>* z, const PuntXYZ* punts_xyz, uint32_t n,
                   bool amb_z)
{
    // A null source is accepted when n is 0. When z is given but heights are not wanted it is
    // emptied, so no values of an earlier call remain.
    if (!punts || (!punts_xyz && n > 0) || (amb_z && !z))
        return 1;
    try {
        punts->resize(n);
        if (amb_z)
            z->resize(n);
        else if (z)
            z->clear();
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        (*punts)[i] = {punts_xyz[i].x, punts_xyz[i].y};
        if (amb_z)
            (*z)[i] = punts_xyz[i].z;
    }
    return 0;
}

// Orders by x and looks at y only when both x agree within tolerance. Each tolerance follows the
// smaller magnitude of its own pair, so a coordinate of 0 is compared exactly.
int ComparaPuntsAmbTolerancia(const PuntXY& a, const PuntXY& b)
{
    const double t = FACTOR_TOLERANCIA * EPSILON_DOUBLE * std::min(std::fabs(a.x), std::fabs(b.x));
    const double u = FACTOR_TOLERANCIA * EPSILON_DOUBLE * std::min(std::fabs(a.y), std::fabs(b.y));
    if (a.x > b.x + t)
        return 1;
    if (a.x < b.x - t)
        return -1;
    if (a.y > b.y + u)
        return 1;
    if (a.y < b.y - u)
        return -1;
    return 0;
}

// --- Z values ----------------------------------------------------------------------------

int EsValorZValid(double v)
{
    // Infinities and NaN are refused before the comparison with the two markers, 1e300 and -1e300.
    // A value within the relative float tolerance of either marker also counts as no value.
    if (!std::isfinite(v))
        return 0;
    const double tol = FACTOR_TOLERANCIA * EPSILON_FLOAT;
    for (double c : {1e300, -1e300})
        if (!(std::fabs(v - c) > tol * std::min(std::fabs(v), std::fabs(c))))
            return 0;
    return 1;
}

// Decides whether the vertices of an element share one set of k values, in which case the negative
// count -k lets a single set stand for all. With k = 2, the vertices {5, 7}, {7, 5}, {5, 7} give
// -2, and the first set is enough; if one were {5, 8} the result would stay 2. The values
// themselves are not changed.
int32_t CompactaValorsZ(const double* valors, int32_t k, uint32_t v)
{
    if (k == 0)
        return 0;
    // A single vertex has nothing to share, and a negative count is already the shared form.
    if (v < 2 || k < 0)
        return k;
    const uint32_t nk = static_cast<uint32_t>(k);
    for (uint32_t i = 0; i < v; ++i) {
        const double* vi = valors + uint64_t{i} * nk;
        for (uint32_t a = 0; a < nk; ++a) {
            const double q = vi[a];
            // Undefined values need no partner in the other vertices, so an element with no valid
            // value at all is also compacted.
            if (!EsValorZValid(q))
                continue;
            for (uint32_t j = 0; j < v; ++j) {
                if (j == i)
                    continue;
                const double* vj = valors + uint64_t{j} * nk;
                bool trobat = false;
                for (uint32_t b = 0; b < nk && !trobat; ++b)
                    trobat = EsValorZValid(vj[b]) && IgualsFloat(vj[b], q);
                if (!trobat)
                    return k;
            }
        }
    }
    return -k;
}

// Copies the first set when the values can be shared and all k * v otherwise, giving the count to
// store with them. Callers should size desti for the uncompacted case, since the outcome is known
// only here.
int32_t CopiaValorsZCompactats(double* desti, const double* valors, int32_t k, uint32_t v)
{
    const int32_t r = CompactaValorsZ(valors, k, v);
    const uint64_t absk = static_cast<uint64_t>(std::llabs(int64_t{k}));
    const uint64_t n = r < 0 ? absk : absk * v;
    if (n > 0)
        std::memcpy(desti, valors, static_cast<size_t>(n) * sizeof(double));
    return r;
}

// Undoes the compaction: a count of -2 with 3 vertices repeats the same 2 values three times, so
// desti needs room for 6. A positive count is copied as it stands. The result is the number of
// values per vertex, without sign.
uint32_t ExpandeixValorsZ(double* desti, const double* valors, int32_t n_valors, uint32_t v)
{
    const uint32_t absk = static_cast<uint32_t>(std::llabs(int64_t{n_valors}));
    if (n_valors < 0) {
        for (uint32_t i = 0; i < v; ++i)
            std::memcpy(desti + uint64_t{i} * absk, valors, absk * sizeof(double));
    } else if (absk > 0 && v > 0) {
        std::memcpy(desti, valors, static_cast<size_t>(uint64_t{absk} * v) * sizeof(double));
    }
    return absk;
}

// Appends one element's values to the values file and fills its Z header. The offset stored is the
// position in that separate file, not in the vector file, until EscriuSeccioZ adds the start of
// the values block. An element without values gets a zero count and the no-offset mark, and writes
// nothing.
int EscriuValorsZElement(CapcaleraZ& z, const double* valors, int32_t k, uint32_t v, std::FILE* fitxer_valors)
{
    if (!valors || k == 0) {
        z = CapcaleraZ{0, 0, 0, SENSE_OFFSET_Z};
        return 0;
    }
    const std::optional<uint64_t> tots = NombreValorsZ(k, v);
    const off_t posicio = fitxer_valors ? ftello(fitxer_valors) : -1;
    // The header keeps the offset in 32 bits, so a values file that has grown past that is refused
    // before anything is written.
    if (!tots || posicio < 0 || static_cast<uint64_t>(posicio) > 0xFFFFFFFFu) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 1;
    }
    // The range starts inverted so that the first valid value replaces both ends. If none is
    // valid, it is stored inverted, 1e300 to -1e300.
    z.ZMin = 1e300;
    z.ZMax = -1e300;
    z.Offset = static_cast<uint32_t>(posicio);
    z.NValors = CompactaValorsZ(valors, k, v);
    // Counted again after compaction: a shared set writes |k| values where k * v were given.
    const uint64_t n = *NombreValorsZ(z.NValors, v);
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 8);
    for (uint64_t i = 0; i < n; ++i) {
        const double q = valors[i];
        if (EsValorZValid(q)) {
            if (q < z.ZMin)
                z.ZMin = q;
            if (q > z.ZMax)
                z.ZMax = q;
        }
        EscriuDoubleLE(bytes.data() + i * 8, q);
    }
    if (!Escriu(fitxer_valors, bytes.data(), bytes.size())) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 1;
    }
    return 0;
}

// Writes the Z section of a file: 32 bytes with the overall range, the n element headers, then the
// whole values file. A place of -1 means the current position, 0 a point file, and a positive
// number the bytes of vertices behind the arc records. The records in z are changed to absolute
// offsets, so the same array must not be passed twice.
int EscriuSeccioZ(std::FILE* f, std::FILE* fitxer_valors, const std::string& nom, const std::string& nom_valors,
                  CapcaleraZ* z, int64_t lloc, uint32_t n)
{
    auto error = [] {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 1;
    };
    if (!f || !fitxer_valors || (!z && n > 0))
        return error();
    uint64_t p;
    if (lloc == -1) {
        const off_t actual = ftello(f);
        if (actual < 0)
            return error();
        p = static_cast<uint64_t>(actual);
    } else {
        if (lloc < -1)
            return error();
        p = lloc == 0 ? MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_PUNT_XY} * n
                      : MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_CAPCALERA_ARC} * n + static_cast<uint64_t>(lloc);
        if (!Posa(f, p))
            return error();
    }
    // Offsets must stay 32-bit: a section that would pass them is refused,
    // never wrapped.
    const uint64_t a = p + 32 + uint64_t{MIDA_CAPCALERA_Z} * n;
    double minim = 1e300, maxim = -1e300;
    // All the offsets are tested before any is changed, so a refusal here leaves the caller's
    // records as they were.
    for (uint32_t i = 0; i < n; ++i) {
        if (z[i].NValors == 0)
            continue;
        if (a + z[i].Offset > 0xFFFFFFFFu)
            return error();
    }
    // The zero fill also supplies the first 16 bytes of the section, which hold no range.
    std::vector<uint8_t> bytes(32 + static_cast<size_t>(MIDA_CAPCALERA_Z) * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        // Elements without values keep their no-offset mark and take no part in the range, since
        // their stored 0 and 0 would distort it.
        if (z[i].NValors != 0) {
            z[i].Offset = static_cast<uint32_t>(a + z[i].Offset);
            if (z[i].ZMin < minim)
                minim = z[i].ZMin;
            if (z[i].ZMax > maxim)
                maxim = z[i].ZMax;
        }
        PosaZ(bytes.data() + 32 + uint64_t{i} * MIDA_CAPCALERA_Z, z[i]);
    }
    EscriuDoubleLE(bytes.data() + 16, minim);
    EscriuDoubleLE(bytes.data() + 24, maxim);
    if (!Escriu(f, bytes.data(), bytes.size()))
        return error();
    // Must follow the headers at once: the absolute offsets just written assume that the values
    // start right behind them.
    if (AfegeixFitxerAFitxer(f, fitxer_valors, nom, nom_valors) != 0)
        return 1;
    return 0;
}

// Reads the stored values as they are, compacted or not, so valors needs |n_valors| places for a
// shared set and n_valors * v otherwise. valors is not written to unless the whole read succeeds.
int LlegeixValorsZ(double* valors, int32_t n_valors, uint32_t v, uint32_t offset, std::FILE* f)
{
    const std::optional<uint64_t> n = NombreValorsZ(n_valors, v);
    const int64_t mida = DonaMidaFitxerObert(f);
    // The count is limited before it is multiplied by 8: a count near 2^31 over nearly 2^32
    // vertices is about 2^63, and its size in bytes would pass 64 bits.
    if (!n || mida < 0 || *n > std::numeric_limits<uint64_t>::max() / 8 ||
        !DinsFitxer(offset, *n * 8, static_cast<uint64_t>(mida)) || !Posa(f, offset))
        return 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(*n) * 8);
    if (!Llegeix(f, bytes.data(), bytes.size()))
        return 1;
    for (uint64_t i = 0; i < *n; ++i)
        valors[i] = LlegeixDoubleLE(bytes.data() + i * 8);
    return 0;
}

// Folds one more height into a running value. For 3, 8, 5 the maximum mode gives 8, the minimum
// mode 3, and with neither bit set the first defined value, 3, stays. When both bits are set the
// maximum wins. Undefined heights are ignored, and are recognised by exact equality.
void CombinaValorZ(double& acumulat, double nou, int mode)
{
    if (nou == VALOR_Z_NO_DEFINIT)
        return;
    if (mode & MODE_Z_MAXIM) {
        if (acumulat == VALOR_Z_NO_DEFINIT || acumulat < nou)
            acumulat = nou;
    } else if (mode & MODE_Z_MINIM) {
        if (acumulat == VALOR_Z_NO_DEFINIT || acumulat > nou)
            acumulat = nou;
    } else if (acumulat == VALOR_Z_NO_DEFINIT) {
        acumulat = nou;
    }
}

// Gives one height per vertex, reducing the several values a vertex may have by the mode. The
// output is filled with the undefined mark first, so vertices without values, and all of them
// after a failed read, hold that mark.
int LlegeixValorsZVertexs(double* z, std::FILE* f, uint32_t v, const CapcaleraZ& capcalera_z, int mode)
{
    for (uint32_t i = 0; i < v; ++i)
        z[i] = VALOR_Z_NO_DEFINIT;
    if (v == 0 || capcalera_z.NValors == 0)
        return 0;
    const std::optional<uint64_t> n = NombreValorsZ(capcalera_z.NValors, v);
    const int64_t mida = DonaMidaFitxerObert(f);
    // The count is checked against the file before anything is allocated.
    if (!n || mida < 0 || *n > static_cast<uint64_t>(mida) / 8)
        return 1;
    // Elements of up to 50 values use the array on the stack, which spares an allocation for each
    // element when many small ones are read in turn.
    std::array<double, 50> fix;
    std::vector<double> gran;
    double* valors = fix.data();
    if (*n > fix.size()) {
        try {
            gran.resize(static_cast<size_t>(*n));
        } catch (const std::bad_alloc&) {
            MostraMissatgeError(stb(0, msg::Memoria_insuficient));
            return 1;
        }
        valors = gran.data();
    }
    if (LlegeixValorsZ(valors, capcalera_z.NValors, v, capcalera_z.Offset, f) != 0)
        return 1;
    // A shared set is reduced once, in the first vertex, and the result is copied to the others.
    if (capcalera_z.NValors < 0) {
        for (uint64_t i = 0; i < *n; ++i)
            CombinaValorZ(z[0], valors[i], mode);
        if (z[0] != VALOR_Z_NO_DEFINIT)
            for (uint32_t i = 1; i < v; ++i)
                z[i] = z[0];
    } else {
        // Values are grouped by vertex: those of vertex i take places i * k to i * k + k - 1.
        const uint32_t k = static_cast<uint32_t>(capcalera_z.NValors);
        for (uint32_t i = 0; i < v; ++i)
            for (uint32_t j = 0; j < k; ++j)
                CombinaValorZ(z[i], valors[uint64_t{i} * k + j], mode);
    }
    return 0;
}

// With acumula set the range passed in is widened, so several elements can share one; the caller
// must have initialised it. Without it the range starts inverted and stays so when no value is
// defined.
int DonaRangValorsZ(double& minim, double& maxim, const double* valors, int32_t n_valors, uint32_t v, bool acumula)
{
    if (!acumula) {
        minim = 1e300;
        maxim = -1e300;
    }
    const std::optional<uint64_t> n = NombreValorsZ(n_valors, v);
    if (!n)
        return 0;
    for (uint64_t i = 0; i < *n; ++i) {
        const double q = valors[i];
        if (IgualsFloat(q, VALOR_Z_NO_DEFINIT))
            continue;
        if (q < minim)
            minim = q;
        if (q > maxim)
            maxim = q;
    }
    return 0;
}

int SonConjuntsValorsIguals(const double* a, uint32_t na, const double* b, uint32_t nb)
{
    if (na != nb)
        return 0;
    // Looks for each value of b in a, so the order of the values does not matter.
    for (uint32_t i = 0; i < nb; ++i) {
        bool trobat = false;
        for (uint32_t j = 0; j < na && !trobat; ++j) {
            const bool fa = std::isfinite(a[j]), fb = std::isfinite(b[i]);
            // Non-finite values need their own rule, because the difference of two infinities is
            // NaN and would never pass the tolerance test; here any two of them match.
            trobat = (!fa && !fb) || (fa && fb && IgualsDouble(a[j], b[i]));
        }
        if (!trobat)
            return 0;
    }
    return 1;
}

// Height at p on the segment from p1 to p2, by proportion along one axis. With heights 10 and 20
// at x = 0 and x = 4, a point at x = 1 gets 10 + 1 * 10 / 4 = 12.5. The position is not limited to
// the segment, so a point beyond an end is extrapolated.
double InterpolaZ(double z1, double z2, const PuntXY& p1, const PuntXY& p, const PuntXY& p2)
{
    if (!EsValorZValid(z1) || !EsValorZValid(z2))
        return VALOR_Z_NO_DEFINIT;
    if (IgualsDouble(z1, z2))
        return z1;
    if (!IgualsDouble(p1.x, p2.x))
        return z1 + (p.x - p1.x) * (z2 - z1) / (p2.x - p1.x);
    // With equal x the division above would be by zero or nearly so, so y is used instead; if both
    // coincide the segment has no length and the mean is given.
    if (!IgualsDouble(p1.y, p2.y))
        return z1 + (p.y - p1.y) * (z2 - z1) / (p2.y - p1.y);
    return (z1 + z2) / 2;
}

std::optional<std::vector<CapcaleraZ>> LlegeixCapcaleresZPunts(std::FILE* f, uint32_t n, double* minim,
                                                              double* maxim)
{
    return LlegeixCapcaleresZ(f, MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_PUNT_XY} * n, n, minim, maxim);
}

std::optional<std::vector<CapcaleraZ>> LlegeixCapcaleresZArcs(std::FILE* f, const CapcaleraArc* arcs, uint32_t n,
                                                             double* minim, double* maxim)
{
    const int64_t mida = DonaMidaFitxerObert(f);
    // Arc files need the arc records to locate the section, so null arcs are accepted only for an
    // empty file.
    const std::optional<uint64_t> e =
        mida < 0 || (!arcs && n > 0) ? std::nullopt : DonaFinalVertexsArcs(arcs, n, static_cast<uint64_t>(mida));
    if (!e) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return std::nullopt;
    }
    return LlegeixCapcaleresZ(f, *e, n, minim, maxim);
}

// Reads just the overall range, 16 bytes into the section. Pass null arcs only for a point file,
// as that is what selects the layout. It shows no message, and the outputs change only on success.
int LlegeixRangZFitxer(std::FILE* f, const CapcaleraFitxerVector* capcalera, const CapcaleraArc* arcs,
                       double* minim, double* maxim)
{
    if (!f || !capcalera || !minim || !maxim)
        return 1;
    const int64_t mida = DonaMidaFitxerObert(f);
    if (mida < 0)
        return 1;
    const std::optional<uint64_t> e = IniciSeccioZ(*capcalera, arcs, static_cast<uint64_t>(mida));
    uint8_t b[16];
    if (!e || !DinsFitxer(*e + 16, 16, static_cast<uint64_t>(mida)) || !Posa(f, *e + 16) || !Llegeix(f, b, sizeof b))
        return 1;
    *minim = LlegeixDoubleLE(b);
    *maxim = LlegeixDoubleLE(b + 8);
    return 0;
}

namespace {

// Updates the range of element k both in memory and in the file. The whole record is written back,
// so z must hold the count and offset read from this same file; the memory copy keeps the new
// range even when the write fails.
int EscriuRangZRegistre(std::FILE* f, uint64_t e, uint32_t k, double minim, double maxim, uint32_t n, CapcaleraZ* z)
{
    if (!f || !z || k >= n)
        return 1;
    z[k].ZMin = minim;
    z[k].ZMax = maxim;
    uint8_t b[MIDA_CAPCALERA_Z];
    PosaZ(b, z[k]);
    if (!Posa(f, e + 32 + uint64_t{MIDA_CAPCALERA_Z} * k) || !Escriu(f, b, sizeof b)) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 1;
    }
    return 0;
}

}  // namespace

// The section's start is worked out again from the arc records, which must therefore be those of
// the open file.
int EscriuRangZArc(std::FILE* f, uint32_t k, double minim, double maxim, const CapcaleraFitxerVector* capcalera,
                   const CapcaleraArc* arcs, CapcaleraZ* z)
{
    if (!f || !capcalera || !arcs)
        return 1;
    const int64_t mida = DonaMidaFitxerObert(f);
    if (mida < 0)
        return 1;
    const std::optional<uint64_t> e = DonaFinalVertexsArcs(arcs, capcalera->n, static_cast<uint64_t>(mida));
    if (!e) {
        InformaLectura(std::nullopt, true);
        return 1;
    }
    return EscriuRangZRegistre(f, *e, k, minim, maxim, capcalera->n, z);
}

int EscriuRangZPunt(std::FILE* f, uint32_t k, double minim, double maxim, const CapcaleraFitxerVector* capcalera,
                    CapcaleraZ* z)
{
    if (!f || !capcalera)
        return 1;
    return EscriuRangZRegistre(f, MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_PUNT_XY} * capcalera->n, k, minim,
                               maxim, capcalera->n, z);
}

// Overwrites the 16 bytes of the overall range and leaves the element headers alone, so callers
// that change an element's range must keep the two in step. As in reading, null arcs stand for a
// point file.
int EscriuRangZFitxer(std::FILE* f, double minim, double maxim, const CapcaleraFitxerVector* capcalera,
                      const CapcaleraArc* arcs)
{
    if (!f || !capcalera)
        return 1;
    const int64_t mida = DonaMidaFitxerObert(f);
    if (mida < 0)
        return 1;
    const std::optional<uint64_t> e = IniciSeccioZ(*capcalera, arcs, static_cast<uint64_t>(mida));
    if (!e) {
        InformaLectura(std::nullopt, true);
        return 1;
    }
    uint8_t b[16];
    EscriuDoubleLE(b, minim);
    EscriuDoubleLE(b + 8, maxim);
    if (!Posa(f, *e + 16) || !Escriu(f, b, sizeof b)) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 1;
    }
    return 0;
}

// A node or polygon file has no range of its own here: the one given is that of its arc file. Arc
// records are read only to find the Z section, and a point file does without them.
int DonaRangZFitxer(const std::string& nom, double& minim, double& maxim)
{
    bool punts = false;
    const std::optional<std::string> g = DonaFitxerGeometria(nom, &punts, nullptr, nullptr);
    if (!g)
        return 1;
    std::FILE* f = ObreFitxer(*g, "rb");
    CapcaleraFitxerVector capcalera;
    if (!f || LlegeixCapcaleraFitxerVector(f, DonaExtensio(*g), capcalera) != 0) {
        if (f)
            std::fclose(f);
        InformaCorrupte(*g);
        return 1;
    }
    std::optional<std::vector<CapcaleraArc>> arcs;
    if (!punts) {
        arcs = LlegeixCapcaleresArcs(f, capcalera.n, *g, true);
        if (!arcs) {
            std::fclose(f);
            return 1;
        }
    }
    const int r = LlegeixRangZFitxer(f, &capcalera, arcs ? arcs->data() : nullptr, &minim, &maxim);
    std::fclose(f);
    return r;
}

// Recomputes the ranges from the stored values and compares them with the saved ones. Gives 0 when
// they agree, 2 when some element's range differs, 1 when the overall range differs, whatever the
// elements showed, and 3 on failure. For a node file only arc ends are examined, and for a polygon
// file only arcs that bound some polygon. Output pointers may be null.
int ComprovaRangsZ(const std::string& nom, double* calculat_min, double* calculat_max, double* desat_min,
                   double* desat_max, bool repara)
{
    bool punts = false, nodes = false, poligons = false;
    const std::optional<std::string> g = DonaFitxerGeometria(nom, &punts, &nodes, &poligons);
    if (!g)
        return 3;
    std::FILE* f = ObreFitxer(*g, "rb");
    CapcaleraFitxerVector capcalera;
    if (!f || LlegeixCapcaleraFitxerVector(f, DonaExtensio(*g), capcalera) != 0) {
        if (f)
            std::fclose(f);
        InformaCorrupte(*g);
        return 3;
    }
    // Closes the geometry file on each of the returns that follow, including the early ones after
    // damaged data.
    struct Tancament {
        std::FILE*& f;
        ~Tancament()
        {
            if (f)
                std::fclose(f);
        }
    } tanca{f};
    const int64_t mida = DonaMidaFitxerObert(f);
    if (mida < 0)
        return 3;
    const uint32_t n = capcalera.n;
    std::vector<CapcaleraArc> arcs;
    std::vector<CapcaleraZ> z;
    std::vector<uint8_t> sense_poligon;
    if (punts) {
        auto zp = LlegeixCapcaleresZPunts(f, n, nullptr, nullptr);
        if (!zp)
            return 3;
        z = std::move(*zp);
    } else {
        auto a = LlegeixCapcaleresArcs(f, n, *g, true);
        if (!a)
            return 3;
        arcs = std::move(*a);
        if (!DonaFinalVertexsArcs(arcs.data(), n, static_cast<uint64_t>(mida))) {
            InformaCorrupte(*g);
            return 3;
        }
        auto za = LlegeixCapcaleresZArcs(f, arcs.data(), n, nullptr, nullptr);
        if (!za)
            return 3;
        z = std::move(*za);
        if (poligons) {
            std::FILE* fp = ObreFitxer(nom, "rb");
            CapcaleraFitxerVector cp;
            const int64_t mida_p = fp ? DonaMidaFitxerObert(fp) : -1;
            // The polygon file's pair table is sized by the number of arcs, a count already borne
            // out by reading that many arc records.
            std::vector<uint8_t> parelles(static_cast<size_t>(uint64_t{n} * MIDA_PARELLA_POLIGONS));
            const bool be = fp && LlegeixCapcaleraFitxerVector(fp, DonaExtensio(nom), cp) == 0 && mida_p >= 0 &&
                            DinsFitxer(MIDA_CAPCALERA_FITXER_VECTOR, parelles.size(), static_cast<uint64_t>(mida_p)) &&
                            Posa(fp, MIDA_CAPCALERA_FITXER_VECTOR) && Llegeix(fp, parelles.data(), parelles.size());
            if (fp)
                std::fclose(fp);
            if (!be) {
                InformaCorrupte(nom);
                return 3;
            }
            sense_poligon.resize(n);
            // An arc is left out only when both numbers of its pair say there is no polygon; one
            // polygon on either side keeps it in.
            for (uint32_t i = 0; i < n; ++i)
                sense_poligon[i] = LlegeixU32LE(parelles.data() + uint64_t{i} * 8) == SENSE_POLIGON &&
                                   LlegeixU32LE(parelles.data() + uint64_t{i} * 8 + 4) == SENSE_POLIGON;
        }
    }

    // Values lie after the Z section's element headers: an offset before
    // their end would read the header, the records or the headers that a
    // repair rewrites, and is damage.
    const std::optional<uint64_t> inici_z = IniciSeccioZ(capcalera, punts ? nullptr : arcs.data(), static_cast<uint64_t>(mida));
    if (!inici_z) {
        InformaCorrupte(*g);
        return 3;
    }
    const uint64_t fi_capcaleres_z = *inici_z + 32 + uint64_t{MIDA_CAPCALERA_Z} * n;

    int resultat = 0;
    double fmin = 1e300, fmax = -1e300;
    // Corrections found: record k gets a new range.
    std::vector<std::pair<uint32_t, CapcaleraZ>> correccions;
    std::vector<double> valors;
    std::vector<uint8_t> bytes;
    LectorFinestra lector(f, static_cast<uint64_t>(mida));
    for (uint32_t i = 0; i < n; ++i) {
        if (z[i].NValors == 0 || (poligons && sense_poligon[i]))
            continue;
        // A point counts as an element of one vertex, so a positive and a negative count stand for
        // the same number of values.
        const uint32_t v = punts ? 1 : arcs[i].NVertexs;
        const std::optional<uint64_t> nv = NombreValorsZ(z[i].NValors, v);
        // Bounding the count by the file's size keeps the multiplication by 8 in range and the
        // buffers no larger than the file.
        if (!nv || *nv > static_cast<uint64_t>(mida) / 8) {
            InformaCorrupte(*g);
            return 3;
        }
        bytes.resize(static_cast<size_t>(*nv) * 8);
        if (z[i].Offset < fi_capcaleres_z || !lector.Llegeix(z[i].Offset, bytes.size(), bytes.data())) {
            InformaCorrupte(*g);
            return 3;
        }
        valors.resize(static_cast<size_t>(*nv));
        for (size_t j = 0; j < valors.size(); ++j)
            valors[j] = LlegeixDoubleLE(bytes.data() + j * 8);
        double emin = 1e300, emax = -1e300;
        if (nodes) {
            // The node heights: the first vertex's values, and the last's
            // when each vertex has its own.
            const uint64_t k = static_cast<uint64_t>(std::llabs(int64_t{z[i].NValors}));
            // The bound on valors.size() also covers an arc without vertices, which has no values
            // to look at.
            auto acumula = [&](uint64_t des_de) {
                for (uint64_t j = des_de; j < des_de + k && j < valors.size(); ++j) {
                    const double q = valors[j];
                    if (IgualsDouble(q, VALOR_Z_NO_DEFINIT))
                        continue;
                    if (q < emin)
                        emin = q;
                    if (q > emax)
                        emax = q;
                }
            };
            acumula(0);
            // The last vertex's values start at (v - 1) * k: with 5 vertices of 2 values, places 0
            // and 1 and places 8 and 9 are read. A shared set is already complete after the first
            // call.
            if (z[i].NValors > 0 && v > 0)
                acumula((uint64_t{v} - 1) * k);
        } else if (punts) {
            for (double q : valors) {
                if (IgualsDouble(q, VALOR_Z_NO_DEFINIT))
                    continue;
                if (q < emin)
                    emin = q;
                if (q > emax)
                    emax = q;
            }
        } else {
            DonaRangValorsZ(emin, emax, valors.data(), z[i].NValors, v, false);
        }
        // For nodes the range covers only the arc's ends, so it may rightly be narrower than the
        // stored one and is not compared.
        if (!nodes && (SonDiferentsAmbToleranciaDouble(emin, z[i].ZMin) ||
                       SonDiferentsAmbToleranciaDouble(emax, z[i].ZMax))) {
            resultat = 2;
            if (repara) {
                // The correction keeps the element's count and offset, because the whole 24-byte
                // record is written back.
                CapcaleraZ nou = z[i];
                nou.ZMin = emin;
                nou.ZMax = emax;
                correccions.emplace_back(i, nou);
            }
        }
        if (emin != VALOR_Z_NO_DEFINIT && emax != VALOR_Z_NO_DEFINIT) {
            if (emin < fmin)
                fmin = emin;
            if (emax > fmax)
                fmax = emax;
        }
    }
    double smin = 0, smax = 0;
    if (LlegeixRangZFitxer(f, &capcalera, punts ? nullptr : arcs.data(), &smin, &smax) != 0)
        return 3;
    if (calculat_min)
        *calculat_min = fmin;
    if (calculat_max)
        *calculat_max = fmax;
    if (desat_min)
        *desat_min = smin;
    if (desat_max)
        *desat_max = smax;
    bool repara_fitxer = false;
    if (SonDiferentsAmbToleranciaDouble(fmin, smin) || SonDiferentsAmbToleranciaDouble(fmax, smax)) {
        // The overall code replaces that of the elements, but the corrections gathered for them
        // are still applied below.
        resultat = 1;
        // For nodes and polygons the computed range covers part of the arcs only; writing it would
        // give the arc file a range narrower than its values.
        repara_fitxer = repara && !nodes && !poligons;
    }
    if (!repara || (correccions.empty() && !repara_fitxer))
        return resultat;

    // The repairs go to a copy of the file that replaces it whole.
    // Where the records were read from: never over the header or a record.
    const uint64_t e = *inici_z;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pegats;
    for (const auto& [k, nou] : correccions) {
        std::vector<uint8_t> b(MIDA_CAPCALERA_Z);
        PosaZ(b.data(), nou);
        pegats.emplace_back(e + 32 + uint64_t{MIDA_CAPCALERA_Z} * k, std::move(b));
    }
    if (repara_fitxer) {
        std::vector<uint8_t> b(16);
        EscriuDoubleLE(b.data(), fmin);
        EscriuDoubleLE(b.data() + 8, fmax);
        pegats.emplace_back(e + 16, std::move(b));
    }
    // Offsets must rise for the single pass below, and the overall range, added last, lies before
    // the element records.
    std::sort(pegats.begin(), pegats.end());
    const int r = ReemplacaFitxer(*g, [&](std::FILE* desti) {
        if (std::fseek(f, 0, SEEK_SET) != 0)
            return false;
        std::vector<uint8_t> bloc(1 << 16);
        uint64_t posicio = 0;
        size_t primer = 0;  // first patch not wholly behind the block
        size_t llegits;
        while ((llegits = std::fread(bloc.data(), 1, bloc.size(), f)) > 0) {
            while (primer < pegats.size() && pegats[primer].first + pegats[primer].second.size() <= posicio)
                ++primer;
            // A patch may straddle two blocks, so it is applied byte by byte. For 24 bytes at
            // offset 65530, the first block of 65536 takes 6 and the next one the other 18; the
            // patch is dropped only once its end is behind the block's start.
            for (size_t p = primer; p < pegats.size() && pegats[p].first < posicio + llegits; ++p) {
                const auto& [offset, bytes] = pegats[p];
                for (size_t j = 0; j < bytes.size(); ++j)
                    if (offset + j >= posicio && offset + j < posicio + llegits)
                        bloc[static_cast<size_t>(offset + j - posicio)] = bytes[j];
            }
            if (std::fwrite(bloc.data(), 1, llegits, desti) != llegits)
                return false;
            posicio += llegits;
        }
        return std::ferror(f) == 0;
    });
    if (r != 0) {
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return 3;
    }
    // After a repair the code still tells what was found wrong, so a second call is needed to see
    // the file's new state.
    return resultat;
}
