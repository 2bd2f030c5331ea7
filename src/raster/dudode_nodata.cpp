// NODATA between files and the library, and the ranges of cell types.
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "dbf/bandes.h"
#include "raster/dudode.h"
#include "raster/dudode_intern.h"

using namespace dudode;

namespace {

constexpr double MAXIM_FLOAT = 3.4028234663852886e38;
constexpr double MINIM_FLOAT_SENSE_NODATA = -3.4028234563852884e38;
// Smallest normal float magnitude. AjustaValor turns anything nearer to zero into 0.
constexpr double MINIM_NORMAL_FLOAT = 1.1754943508222875e-38;

// A band whose TipusDades is null counts as IMG_BYTE_JPEG, which has no case of its own in
// DonaNODATAPerDefecteTipusCella.
TipusCellaIMG TipusDeBanda(const DescriptorBanda& banda)
{
    return banda.TipusDades ? static_cast<TipusCellaIMG>(banda.TipusDades->Codi) : IMG_BYTE_JPEG;
}

// Works in place. The comparison is by epsilon because a NODATA read from text or from a float
// cell need not match the double bit for bit.
void ConverteixAIntern(int64_t n, double nodata, double epsilon, double* fila)
{
    for (int64_t c = 0; c < n; ++c)
        if (EsIgualANODATA(fila[c], nodata, epsilon))
            fila[c] = NODATA_INTERN;
}

// The cells without data (every value that is not finite) take the NODATA.
void ConverteixAFitxer(int64_t n, double nodata, double* fila)
{
    for (int64_t c = 0; c < n; ++c)
        if (!std::isfinite(fila[c]))
            fila[c] = nodata;
}

// Callers use only the sign: -1 means the row has no gap, so they return before touching any
// NODATA setting.
int64_t PrimeraSenseDades(int64_t n, const double* fila)
{
    for (int64_t c = 0; c < n; ++c)
        if (!std::isfinite(fila[c]))
            return c;
    return -1;
}

// The ranges of the cell types the range functions know.
enum class Classe { Bit, Byte, Enter16, Enter32, Real, Cap };

Classe ClasseRang(int tipus)
{
    // Only the low byte counts, read as signed, so 255 and -1 both reach the Byte case and 254 the
    // Enter16 case. Code 8 has no case and gives Cap.
    switch (static_cast<int8_t>(static_cast<uint8_t>(tipus & 0xFF))) {
    case 0:
    case 10:
        return Classe::Bit;
    case 1:
    case -1:
        return Classe::Byte;
    case 2:
    case -2:
        return Classe::Enter16;
    case 3:
    case -3:
        return Classe::Enter32;
    case 4:
    case -4:
        return Classe::Real;
    default:
        return Classe::Cap;
    }
}

struct Rang {
    double minim;
    double maxim;
};

// The default branch serves Real. Cap would land there too, so callers reject it first.
Rang RangComplet(Classe classe)
{
    switch (classe) {
    case Classe::Bit:
        return {0, 1};
    case Classe::Byte:
        return {0, 255};
    case Classe::Enter16:
        return {-32768, 32767};
    case Classe::Enter32:
        return {-2147483648.0, 2147483647.0};
    default:
        return {-MAXIM_FLOAT, MAXIM_FLOAT};
    }
}

// Leaves out the end of the range that DonaNODATAPerDefecteTipusCella hands out: 255 for bytes,
// -32768 for 16-bit cells. Bits have no value to spare and keep 0 to 1.
Rang RangSenseNODATA(Classe classe)
{
    switch (classe) {
    case Classe::Byte:
        return {0, 254};
    case Classe::Enter16:
        return {-32767, 32767};
    case Classe::Enter32:
        return {-2147483647.0, 2147483647.0};
    case Classe::Real:
        return {MINIM_FLOAT_SENSE_NODATA, MAXIM_FLOAT};
    default:
        return RangComplet(classe);
    }
}

// Returns the failure code, so a caller can report and leave in one statement.
int NoSuportat()
{
    MostraMissatgeError(stb(0, msg::Tipus_fitxer_raster_no_suportat));
    return 1;
}

// Brings valor into the range of the type, in place. An unknown type returns 1 and leaves valor as
// it was.
int AjustaValor(double& valor, int tipus, bool lliure_nodata)
{
    const Classe classe = ClasseRang(tipus);
    if (classe == Classe::Cap)
        return NoSuportat();
    if (classe == Classe::Bit) {
        // Not a number differs from 0.0, so it becomes 1 here.
        valor = valor != 0.0 ? 1 : 0;
        return 0;
    }
    // The bounds of the integer classes are whole, so rounding after the range test can't leave
    // the range. For a byte free of NODATA, 254.6 is cut to 254 and 253.5 rounds to 254.
    const Rang rang = lliure_nodata ? RangSenseNODATA(classe) : RangComplet(classe);
    // Not a number lies in no range: it takes the lower bound, as the
    // sampling kernels give a float cell (a value of the type, never NaN).
    if (std::isnan(valor) || valor < rang.minim)
        valor = rang.minim;
    else if (valor > rang.maxim)
        valor = rang.maxim;
    else if (classe != Classe::Real)
        valor = std::round(valor);
    else if (std::fabs(valor) < MINIM_NORMAL_FLOAT)
        valor = 0;
    return 0;
}

}  // namespace

// Integer types give up one end of their range, bits give up 0, and doubles use NODATA_INTERN
// itself. A type without a case leaves nodata unchanged and returns 1.
int DonaNODATAPerDefecteTipusCella(TipusCellaIMG tipus, double& nodata)
{
    switch (tipus) {
    case IMG_BIT:
    case IMG_BIT_ANTIC:
        nodata = 0;
        return 0;
    case IMG_BYTE:
    case IMG_BYTE_RLE:
        nodata = 255;
        return 0;
    case IMG_INTEGER:
    case IMG_INTEGER_RLE:
        nodata = -32768;
        return 0;
    case IMG_LONG:
    case IMG_LONG_RLE:
        nodata = -2147483648.0;
        return 0;
    case IMG_REAL:
    case IMG_REAL_RLE:
        nodata = -MAXIM_FLOAT;
        return 0;
    case IMG_DOUBLE:
    case IMG_DOUBLE_RLE:
        nodata = NODATA_INTERN;
        return 0;
    default:
        return Avisa(msg::Cas_no_previst);
    }
}

// --- File NODATA to internal ------------------------------------------------------

int ConverteixNODATAaInternDOC(const DocumentacioRaster& doc, double* fila)
{
    if (!doc.FlagValueEsNumeric)
        return 0;
    // strtod reads the leading number of the text and gives 0 when there is none.
    const double nodata = std::strtod(doc.FlagValue.c_str(), nullptr);
    ConverteixAIntern(doc.Columns, nodata, DonaEpsilonNODATA(static_cast<TipusCellaIMG>(doc.TipusCella)), fila);
    return 0;
}

int ConverteixNODATAaInternBanda(const DescriptorBanda& banda, double* fila)
{
    if (!banda.TeNODATA)
        return 0;
    ConverteixAIntern(banda.Columnes, banda.NODATA, DonaEpsilonNODATA(TipusDeBanda(banda)), fila);
    return 0;
}

int ConverteixNODATAaIntern(int32_t n, int deixa, double nodata, TipusCellaIMG tipus, double* fila)
{
    // A nonzero deixa keeps the row exactly as it was read.
    if (!deixa)
        ConverteixAIntern(n, nodata, DonaEpsilonNODATA(tipus), fila);
    return 0;
}

// --- Internal to file NODATA -----------------------------------------------------------

int ConverteixInternaNODATADOC(DocumentacioRaster& doc, double* fila)
{
    double nodata = doc.FlagValueEsNumeric ? std::strtod(doc.FlagValue.c_str(), nullptr) : 0;
    // A complete row returns here, so the document gains a NODATA value only once a row needs one.
    if (PrimeraSenseDades(doc.Columns, fila) < 0)
        return 0;
    if (!doc.FlagValueEsNumeric) {
        doc.FlagValueEsNumeric = 1;
        const auto tipus = static_cast<TipusCellaIMG>(doc.TipusCella);
        if (DonaNODATAPerDefecteTipusCella(tipus, nodata))
            return 1;
        const bool real = tipus == IMG_REAL || tipus == IMG_REAL_RLE || tipus == IMG_DOUBLE || tipus == IMG_DOUBLE_RLE;
        // The default is stored as text, with decimals only for real types, and cut to
        // MAX_FLAG_VALUE characters. Later calls read it back through strtod.
        doc.FlagValue = (real ? FormataReal7Decimals(nodata) : FormataRealDecimals(0, nodata)).substr(0, MAX_FLAG_VALUE);
        doc.FlagDefn = "NODATA";
    }
    ConverteixAFitxer(doc.Columns, nodata, fila);
    return 0;
}

int ConverteixInternaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, double* fila)
{
    if (i_banda >= DonaBandesMetaDades(metadades).size())
        return ErrorIntern(__LINE__);
    DescriptorBanda& banda = DonaConjuntBandes(metadades)->Bandes[i_banda];
    if (PrimeraSenseDades(banda.Columnes, fila) < 0)
        return 0;
    if (!banda.TeNODATA) {
        double nodata = 0;
        // The order matters: the band is changed only after a default has been found for its type.
        if (DonaNODATAPerDefecteTipusCella(TipusDeBanda(banda), nodata) ||
            PosaNODATABanda(metadades, i_banda, 1, nodata, std::string("NODATA")))
            return 1;
    }
    // banda refers into metadades, so its NODATA is read here after PosaNODATABanda has run.
    ConverteixAFitxer(banda.Columnes, banda.NODATA, fila);
    return 0;
}

int ConverteixInternaNODATA(int32_t n, unsigned char& te_nodata, double& nodata, TipusCellaIMG tipus, double* fila)
{
    if (PrimeraSenseDades(n, fila) < 0)
        return 0;
    if (!te_nodata) {
        // The default goes to a local first, so a type without one leaves te_nodata and nodata
        // untouched.
        double per_defecte = 0;
        if (DonaNODATAPerDefecteTipusCella(tipus, per_defecte))
            return 1;
        te_nodata = 1;
        nodata = per_defecte;
    }
    ConverteixAFitxer(n, nodata, fila);
    return 0;
}

// --- Ranges -----------------------------------------------------------------------------

int AjustaValorARangTipusCella(double& valor, int tipus) { return AjustaValor(valor, tipus, false); }

// A value equal to the default NODATA moves to its neighbour: byte 255 becomes 254, and 16-bit
// -32768 becomes -32767.
int AjustaValorARangSenseNODATA(double& valor, int tipus) { return AjustaValor(valor, tipus, true); }

// Refuses what AjustaValor would clamp: a value out of range returns 1 with no message and stays
// unchanged.
int ComprovaIArrodoneixValorTipusCella(double& valor, int tipus)
{
    const Classe classe = ClasseRang(tipus);
    if (classe == Classe::Cap)
        return NoSuportat();
    if (classe == Classe::Bit) {
        valor = valor != 0.0 ? 1 : 0;
        return 0;
    }
    const Rang rang = RangComplet(classe);
    // Written as a negation so that not a number fails too. The test precedes the rounding: for a
    // byte, 254.6 passes and becomes 255, while 255.2 is refused.
    if (!(valor >= rang.minim && valor <= rang.maxim))
        return 1;
    if (classe != Classe::Real)
        valor = std::round(valor);
    return 0;
}

// Gives the range left for data and the NODATA to use with it. Without te_nodata, the range is
// full and nodata passes through.
int DonaRangValidINODATA(int tipus, unsigned char te_nodata, double nodata, double& minim, double& maxim,
                         double& nodata_out)
{
    const Classe classe = ClasseRang(tipus);
    if (classe == Classe::Cap)
        return NoSuportat();
    const Rang rang = RangComplet(classe);
    minim = rang.minim;
    maxim = rang.maxim;
    nodata_out = nodata;
    if (!te_nodata)
        return 0;
    switch (classe) {
    case Classe::Byte:
        // A NODATA of 255 or outside the byte range ends as 255 with data up to 254. A NODATA of 0
        // is kept and data starts at 1. One in between, such as 100, is kept and the range isn't
        // narrowed.
        if (!(nodata >= 0 && nodata < 255)) {
            nodata_out = 255;
            maxim = 254;
        } else if (nodata == 0) {
            minim = 1;
        }
        break;
    case Classe::Real:
        if (!(nodata > rang.minim && nodata < rang.maxim)) {
            nodata_out = rang.minim;
            // Moves the lower bound a few float epsilons towards zero, so that it stays apart from
            // the NODATA just set.
            minim = rang.minim * (1 - 5 * EPSILON_FLOAT);
        }
        break;
    default:
        // A NODATA at either bound or beyond is replaced by the lower bound. For 16-bit cells,
        // 32767 gives NODATA -32768 and data from -32767.
        if (!(nodata > rang.minim && nodata < rang.maxim)) {
            nodata_out = rang.minim;
            minim = rang.minim + 1;
        }
        break;
    }
    return 0;
}
