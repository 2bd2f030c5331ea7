/*
 * Reads, writes, copies and compares the optional spectral block of a raster band. Reader and
 * writer share one convention: a real that was not given is 1e300 in memory and has no key in the
 * section, while units, bits, tones and calibration fall back to the raster's common values when
 * their key is missing. Both therefore need the same common values, or a band with omitted keys
 * changes meaning between writing and reading. Inconsistent values are reported through the
 * helpers but stay in the block, and the reader's result carries the error.
 */
#include "dbf/bloc_longitud_ona.h"

#include <cmath>
#include <new>

#include "base/cami.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/bandes.h"

namespace {

// One more than the 65 characters a unit text may hold.
constexpr size_t MIDA_UNITATS = 66;

std::string FormataValor(double valor)
{
    // %lf prints six decimals, so 0.45 becomes 0.450000 before the final zeros go; smaller
    // differences do not show in the messages.
    std::string text = FormataCadena("%lf", valor);
    return TreuZerosDecimalsFinals(text);
}

// Message 398 about a value of the band's block, its final full stop replaced
// by the detail when asked, else followed by it.
void AvisaValor(const std::string& valor, const char* clau, const std::string& seccio, const std::string& fitxer,
                const std::string& detall, bool treu_punt)
{
    std::string text = FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau, seccio.c_str(),
                                  fitxer.c_str());
    if (treu_punt && !text.empty() && text.back() == '.')
        text.pop_back();
    MostraMissatgeError(text + detall);
}

// A maximum below its minimum: reported, both kept.
bool ComprovaInterval(double minim, double maxim, const char* clau_minim, const char* clau_maxim,
                      const std::string& nom_banda, const std::string& seccio, const std::string& fitxer)
{
    // The check needs both ends: a missing one passes, as do equal ends. With minimum 0.52 and
    // maximum 0.45 the detail states the relation expected, "MaximumWavelength > 0.52
    // (MinimumWavelength)".
    if (!EsRealPosat(minim) || !EsRealPosat(maxim) || minim <= maxim)
        return true;
    const std::string detall =
        FormataCadena(" (%s: %s):\r\n\t%s > %s (%s)", stb(0, msg::Banda).c_str(),
                      nom_banda.c_str(), clau_maxim, FormataValor(minim).c_str(), clau_minim);
    AvisaValor(FormataValor(maxim), clau_maxim, seccio, fitxer, detall, true);
    return false;
}

bool EsBlocNoPosat(double valor)
{
    // The margin is relative, 25 double epsilons, which at 1e300 is about 5.6e285. A marker
    // slightly altered by rounding is still recognised, and no ordinary measurement comes near it.
    return std::fabs(valor - 1e300) <= 25 * 2.220446e-16 * std::min(std::fabs(valor), 1e300);
}

int EscriuReal(const std::string& seccio, const char* clau, double valor, const std::string& fitxer)
{
    // The marker itself must not reach the file; without the key, the next read falls back to
    // 1e300 again.
    if (EsBlocNoPosat(valor))
        return EsborraClauREL(seccio, clau, fitxer);
    return EscriuValorREL(seccio, clau, FormataRealREL(valor, 15), fitxer);
}

int EscriuSiDiferent(const std::string& seccio, const char* clau, const std::string& valor, const std::string& defecte,
                     const std::string& fitxer)
{
    // Deleting matters, not just skipping the write: if a band goes from "nm" back to the common
    // "um", an old "nm" key left in the section would win at the next read.
    if (valor == defecte)
        return EsborraClauREL(seccio, clau, fitxer);
    return EscriuValorREL(seccio, clau, valor, fitxer);
}

int EscriuEnterSiDiferent(const std::string& seccio, const char* clau, long valor, long defecte,
                          const std::string& fitxer)
{
    if (valor == defecte)
        return EsborraClauREL(seccio, clau, fitxer);
    return EscriuValorREL(seccio, clau, FormataCadena("%ld", valor), fitxer);
}

bool DifReal(double a, double b) { return SonDiferentsAmbToleranciaDouble(a, b) != 0; }

}  // namespace

std::optional<InfoEspectralBanda> CreaInfoEspectralBanda()
{
    try {
        return InfoEspectralBanda{};
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

int LlegeixInfoEspectralBanda(DescriptorBanda& banda, const std::string& seccio, const std::string& fitxer,
                              const ConjuntBandes& comuns, const std::string* fitxer_banda)
{
    if (!ExisteixSeccioINI(seccio, fitxer))
        return 0;
    // From here on the old block is gone, so nothing of it mixes with what is read.
    banda.InfoEspectral.reset();
    try {
        const std::string nom_banda = DonaNomSenseAdreca(fitxer_banda ? *fitxer_banda : banda.NomFitxer);
        InfoEspectralBanda b;
        // An error only marks the result; reading goes on, so one pass reports every inconsistent
        // value.
        int r = 0;
        b.MinimumWavelength = LlegeixRealINI(fitxer, seccio, "MinimumWavelength", 1e300, 15);
        b.MaximumWavelength = LlegeixRealINI(fitxer, seccio, "MaximumWavelength", 1e300, 15);
        if (!ComprovaInterval(b.MinimumWavelength, b.MaximumWavelength, "MinimumWavelength", "MaximumWavelength",
                              nom_banda, seccio, fitxer))
            r = BLOC_ESPECTRAL_ERRONI;
        b.unitatsWavelength = LlegeixCadenaINI(seccio, "unitatsWavelength", comuns.UnitatsLongitudOna, MIDA_UNITATS, fitxer);
        b.PeakResponse = LlegeixRealINI(fitxer, seccio, "PeakResponse", 1e300, 15);
        // Each end is checked only if given, and a peak exactly on an end is accepted: with 0.45
        // and 0.52, a peak of 0.52 passes and 0.53 is reported.
        if (EsRealPosat(b.PeakResponse) &&
            ((EsRealPosat(b.MinimumWavelength) && b.PeakResponse < b.MinimumWavelength) ||
             (EsRealPosat(b.MaximumWavelength) && b.PeakResponse > b.MaximumWavelength))) {
            AvisaValor(FormataValor(b.PeakResponse), "PeakResponse", seccio, fitxer,
                       FormataCadena(" (%s: %s)", stb(0, msg::Banda).c_str(), nom_banda.c_str()),
                       false);
            r = BLOC_ESPECTRAL_ERRONI;
        }
        const int32_t bits = LlegeixEnterINI(fitxer, seccio, "BitsPerValue", comuns.BitsPerValor);
        // The range is checked before narrowing to eight bits, since 256 would otherwise wrap to
        // 0, which means not given. A value outside 0 to 255 is replaced by the common one without
        // a message.
        b.BitsPerValue = static_cast<uint8_t>(bits < 0 || bits > 255 ? comuns.BitsPerValor : bits);
        b.ToneGradation = LlegeixEnterINI(fitxer, seccio, "ToneGradation", comuns.GradacioTo);
        // A band without a data type is treated as code 1, so its tones are checked; codes 4, -4
        // and 40 skip the check.
        const int codi = banda.TipusDades ? banda.TipusDades->Codi : 1;
        if (b.BitsPerValue != 0 && b.ToneGradation != -1 && codi != 4 && codi != -4 && codi != 40) {
            // A NODATA value takes one of the available tones: 8 bits allow 256, or 255 with
            // NODATA. Working in double lets the power exceed the integer range, as BitsPerValue
            // may reach 255.
            const double maxim = std::ldexp(1.0, b.BitsPerValue) - (banda.TeNODATA ? 1 : 0);
            // The tones are compared as unsigned, so a negative number other than -1 counts as a
            // huge one: -2 becomes 4294967294 and is refused for 8 bits.
            if (static_cast<double>(static_cast<uint32_t>(b.ToneGradation)) > maxim) {
                AvisaValor(FormataCadena("%ld", static_cast<long>(b.ToneGradation)), "ToneGradation", seccio, fitxer,
                           FormataCadena(" (%s: %s):\r\n\t%s < 2^%s (%s)", stb(0, msg::Banda).c_str(),
                                         nom_banda.c_str(), "ToneGradation",
                                         FormataCadena("%hu", static_cast<unsigned short>(b.BitsPerValue)).c_str(),
                                         "BitsPerValue"),
                           false);
                r = BLOC_ESPECTRAL_ERRONI;
            }
        }
        b.CalibRadiom = static_cast<uint8_t>(
            LlegeixEnterEnRangINI(fitxer, seccio, "CalibRadiom", 0, 3, comuns.CalibracioRadiometrica));
        b.DN2L_ScaleFactorCoefficient = LlegeixRealINI(fitxer, seccio, "DN2L_ScaleFactorCoefficient", 1e300, 15);
        b.DN2L_OffsetCoefficient = LlegeixRealINI(fitxer, seccio, "DN2L_OffsetCoefficient", 1e300, 15);
        b.MinL = LlegeixRealINI(fitxer, seccio, "MinL", 1e300, 15);
        b.MaxL = LlegeixRealINI(fitxer, seccio, "MaxL", 1e300, 15);
        if (!ComprovaInterval(b.MinL, b.MaxL, "MinL", "MaxL", nom_banda, seccio, fitxer))
            r = BLOC_ESPECTRAL_ERRONI;
        b.unitatsL = LlegeixCadenaINI(seccio, "unitatsL", comuns.UnitatsRadiancia, MIDA_UNITATS, fitxer);
        // The band receives the block only once it is complete, even when r already holds an
        // error.
        banda.InfoEspectral = std::move(b);
        return r;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // Running out of memory gives the same code as a refused value; the caller can tell them
        // apart because here the band has no block.
        banda.InfoEspectral.reset();
        return BLOC_ESPECTRAL_ERRONI;
    }
}

int EscriuInfoEspectralBanda(const DescriptorBanda& banda, const std::string& seccio, const std::string& fitxer,
                             const ConjuntBandes& comuns)
{
    if (!banda.InfoEspectral)
        return EsborraSeccioREL(seccio, fitxer);
    const InfoEspectralBanda& b = *banda.InfoEspectral;
    int r = 0;
    // The |= operator evaluates its right side whatever r holds, so a failed key does not stop the
    // following ones.
    r |= EscriuReal(seccio, "MinimumWavelength", b.MinimumWavelength, fitxer);
    r |= EscriuReal(seccio, "MaximumWavelength", b.MaximumWavelength, fitxer);
    r |= EscriuSiDiferent(seccio, "unitatsWavelength", b.unitatsWavelength, comuns.UnitatsLongitudOna, fitxer);
    r |= EscriuReal(seccio, "PeakResponse", b.PeakResponse, fitxer);
    r |= EscriuEnterSiDiferent(seccio, "BitsPerValue", b.BitsPerValue, comuns.BitsPerValor, fitxer);
    r |= EscriuEnterSiDiferent(seccio, "ToneGradation", b.ToneGradation, comuns.GradacioTo, fitxer);
    r |= EscriuEnterSiDiferent(seccio, "CalibRadiom", b.CalibRadiom, comuns.CalibracioRadiometrica, fitxer);
    r |= EscriuReal(seccio, "DN2L_ScaleFactorCoefficient", b.DN2L_ScaleFactorCoefficient, fitxer);
    r |= EscriuReal(seccio, "DN2L_OffsetCoefficient", b.DN2L_OffsetCoefficient, fitxer);
    r |= EscriuReal(seccio, "MinL", b.MinL, fitxer);
    r |= EscriuReal(seccio, "MaxL", b.MaxL, fitxer);
    r |= EscriuSiDiferent(seccio, "unitatsL", b.unitatsL, comuns.UnitatsRadiancia, fitxer);
    return r ? 1 : 0;
}

int DuplicaInfoEspectralBanda(std::optional<InfoEspectralBanda>& desti, const std::optional<InfoEspectralBanda>& font)
{
    // The destination keeps any block it already had; it is not emptied to match the source.
    if (!font)
        return 0;
    try {
        // The source must be a different object, because this reset would empty it before the
        // copy.
        desti.reset();
        desti = *font;
        return 0;
    } catch (const std::bad_alloc&) {
        desti.reset();
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ComparaInfoEspectralBanda(const InfoEspectralBanda* a, const InfoEspectralBanda* b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    // Reals are compared with tolerance, so two absent values (1e300) are equal; integers and unit
    // texts must match exactly. A field added to the block has to be added here too, or its
    // changes go unnoticed.
    if (DifReal(a->MinimumWavelength, b->MinimumWavelength) || DifReal(a->MaximumWavelength, b->MaximumWavelength) ||
        a->unitatsWavelength != b->unitatsWavelength || DifReal(a->PeakResponse, b->PeakResponse) ||
        a->BitsPerValue != b->BitsPerValue || a->ToneGradation != b->ToneGradation ||
        DifReal(a->DN2L_ScaleFactorCoefficient, b->DN2L_ScaleFactorCoefficient) ||
        DifReal(a->DN2L_OffsetCoefficient, b->DN2L_OffsetCoefficient) || a->CalibRadiom != b->CalibRadiom ||
        DifReal(a->MinL, b->MinL) || DifReal(a->MaxL, b->MaxL) || a->unitatsL != b->unitatsL)
        return 1;
    return 0;
}
