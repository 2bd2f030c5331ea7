/*
 * Derives short display texts from a layer's metadata, falling back step by step when a value is
 * missing. Banda turns an index out of range into null, and each function decides what that means:
 * the plain layer title, an empty text, "unknown" or the layer's own value. Both error functions
 * go through ValorArbre, which tries a named measure, then the first value in the quality tree,
 * then "unknown".
 */
#include "docrel/valors_doc.h"

#include <algorithm>
#include <optional>

#include "base/cami.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/stb.h"

namespace {

// The pointer refers to the record's own band vector, so it is valid only while that vector is
// unchanged.
const DescriptorBanda* Banda(const MetaDadesCapa& md, size_t i)
{
    const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
    return i < bandes.size() ? &bandes[i] : nullptr;
}

bool EsRaster(const MetaDadesCapa& md) { return md.VisioGeneral.objects == 'I'; }

// The first value met walking parameters, indicators and measures in order.
std::string PrimerValor(const ArbreQualitat& arbre)
{
    for (const ParametreQualitat& p : arbre.Parameter)
        for (const IndicadorQualitat& i : p.Indicator)
            for (const MesuraQualitat& m : i.Measure)
                if (!m.ResultValue.empty())
                    return m.ResultValue;
    return {};
}

// The parameter and indicator matter only when amb_mesura is true; otherwise the search goes
// straight to the first value that is not empty.
std::string ValorArbre(const ArbreQualitat& arbre, uint16_t parametre, uint16_t indicador, bool amb_mesura)
{
    std::string valor;
    if (amb_mesura)
        valor = DonaValorMesuraArbreQualitat(arbre, stb(0, parametre), stb(1, indicador), stb(0, msg::T_RMS));
    if (valor.empty())
        valor = PrimerValor(arbre);
    return valor.empty() ? TEXT_DESCONEGUT_DOC : valor;
}

}  // namespace

std::string DonaTitolBandaDocumentacio(const MetaDadesCapa& md, size_t i)
{
    const std::string& titol = md.Identificacio.DatasetTitle[0];
    const DescriptorBanda* b = Banda(md, i);
    // The band index counts only for rasters of two or more bands; in the other cases the layer
    // title is returned alone, possibly empty.
    if (!EsRaster(md) || DonaBandesMetaDades(md).size() < 2 || !b)
        return CopiaCadenaLimitada(titol, 255);
    std::string etiqueta = b->DescripcioBanda[0];
    // The label falls back from description to Nom, to NomIndex, and finally to the file name.
    if (etiqueta.empty())
        etiqueta = !b->Nom.empty() ? b->Nom : b->NomIndex;
    if (etiqueta.empty())
        etiqueta = DonaNomSenseAdreca(b->NomFitxer);
    if (titol.empty())
        return CopiaCadenaLimitada(etiqueta, 255);
    std::string resultat = CopiaCadenaLimitada(titol, 255);
    // Each addition respects the same limit, so a very long title loses part or all of its label
    // and the closing bracket.
    ConcatenaCadenaLimitada(resultat, " (", 255);
    ConcatenaCadenaLimitada(resultat, etiqueta, 255);
    ConcatenaCadenaLimitada(resultat, ")", 255);
    return resultat;
}

const char* DonaNomTipusObjectes(const MetaDadesCapa& md)
{
    switch (md.VisioGeneral.objects) {
    case 'T':
        return "point";
    case 'N':
        return "node";
    case 'A':
        // A layer of type 'A' is an "arc" only if it has an attribute table of a kind other than
        // BD4_RASTER.
        return md.TaulaAtributs.Implementacio() && md.TaulaAtributs.tipus != BD4_RASTER ? "arc" : "line";
    case 'P':
        return "polygon";
    default:
        return "";
    }
}

std::string DonaUnitatsValorsBanda(const MetaDadesCapa& md, size_t i)
{
    const DescriptorBanda* b = Banda(md, i);
    if (!b)
        return {};
    if (b->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU) {
        // "?" means the units are not known, while an empty text means the values have none.
        if (b->unitats == "?")
            return TEXT_DESCONEGUT_DOC;
        return b->unitats.empty() ? "none" : b->unitats;
    }
    if (!b->DescripcioBanda[0].empty())
        return b->DescripcioBanda[0];
    return !b->Nom.empty() ? b->Nom : b->NomIndex;
}

std::string DonaErrorValorsBanda(const MetaDadesCapa& md, size_t i)
{
    const DescriptorBanda* b = Banda(md, i);
    if (!b)
        return TEXT_DESCONEGUT_DOC;
    // The RMS measure is requested only for quantitative bands; the others take the first value in
    // their tree.
    return ValorArbre(b->qualitat, msg::Exactitud, msg::ExactitudRelativa,
                      b->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU);
}

std::string DonaErrorPosicional(const MetaDadesCapa& md, size_t i)
{
    // Null for layers that are not rasters and for an index out of range; both cases use the
    // layer's quality tree.
    const DescriptorBanda* b = EsRaster(md) ? Banda(md, i) : nullptr;
    const ArbreQualitat& arbre = b ? b->QualitatHoritzontal : md.SRHoritzontal.qualitat;
    return ValorArbre(arbre, msg::ExactitudPosicional, msg::ExactitudHoritzontalRelativa, true);
}

std::string DonaTextResolucio(const MetaDadesCapa& md, size_t i)
{
    const DescriptorBanda* b = EsRaster(md) ? Banda(md, i) : nullptr;
    const double resolucio = b ? b->resolution : md.SRHoritzontal.resolution;
    // Zero is treated as a resolution that was not given.
    if (resolucio == 0)
        return TEXT_DESCONEGUT_DOC;
    std::string text = FormataRealDigitsSignificatius(15, resolucio);
    TreuZerosDecimalsFinals(text);
    return text.substr(0, 19);
}

std::string DonaTextToleranciaMaxima(const MetaDadesCapa& md)
{
    // Optional, so that a lineage without tolerances differs from one whose largest is 0.
    // Tolerances of 0.5 and 2 give "2", whatever the order of the steps.
    std::optional<double> maxim;
    for (auto p = md.llinatge.Process.rbegin(); p != md.llinatge.Process.rend(); ++p)
        for (const ToleranciaProces& t : p->Tolerance)
            if (!maxim || t.value > *maxim)
                maxim = t.value;
    if (!maxim)
        return TEXT_DESCONEGUT_DOC;
    // "%g" keeps six significant digits: 1234567 becomes "1.23457e+06".
    return FormataCadena("%g", *maxim).substr(0, 19);
}
