/*
 * Turns a layer's metadata record into the older documentation records: a list with one raster
 * record per band, or a single vector record. CreaDocumentacioDeMetaDades chooses between the two
 * builders by the layer's object type. Both builders take their reference-system texts from
 * DonaCampsSistema and append comments and dated lineage through AfegeixComentarisDeMetaDades. The
 * metadata are only read, so texts that need changing are copied first. A failure gives an empty
 * list or a null pointer, never a partly filled record.
 */
#include "docrel/doc_de_md.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <span>

#include "base/cami.h"
#include "docrel/categories_banda.h"
#include "docrel/llinatge.h"
#include "docrel/metadata.h"
#include "docrel/valors_doc.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/unitats_sr.h"
#include "dbf/tipusrst.h"

namespace {

// The reference-system texts that the raster and vector records have in common, prepared once for
// both.
struct CampsSistema {
    std::string RefSystem, RefUnits, PosnError, Resolution;
};

// Definition 2 gives a fixed system name and leaves PosnError and Resolution empty. Definition 1,
// or a blank identifier, gives "plane"; otherwise the identifier itself is used, cut to the
// field's limit. The band index matters only for the error and the resolution.
CampsSistema DonaCampsSistema(const MetaDadesCapa& md, const std::string& fitxer, size_t banda)
{
    CampsSistema c;
    const SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    if (h.HorizontalSystemDefinition == 2)
        c.RefSystem = "Grafic-Orvalis";
    else if (h.HorizontalSystemDefinition == 1 || EsCadenaEnBlanc(h.HorizontalSystemIdentifier))
        c.RefSystem = "plane";
    else
        c.RefSystem = CopiaCadenaLimitada(h.HorizontalSystemIdentifier, MAX_REF_SYSTEM + 1);
    c.RefUnits = DonaUnitatsDocumentacio(md, fitxer);
    if (h.HorizontalSystemDefinition != 2) {
        c.PosnError = CopiaCadenaLimitada(DonaErrorPosicional(md, banda), MAX_POSN_ERROR + 1);
        c.Resolution = CopiaCadenaLimitada(DonaTextResolucio(md, banda), MAX_RESOLUTION + 1);
    }
    return c;
}

}  // namespace

// With a nonzero definition the record's own units are used, and blank units become "pixels" only
// for definition 1; for definition 2 they stay blank. With definition 0 and an identifier, the
// units are looked up from that identifier and the record's own text is ignored, unless it is "?",
// which gives the unknown text without a lookup. With neither identifier nor units the result is
// "pixels".
std::string DonaUnitatsDocumentacio(const MetaDadesCapa& md, const std::string& fitxer)
{
    const SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    std::string unitats;
    if (h.HorizontalSystemDefinition != 0) {
        const bool pla = h.HorizontalSystemDefinition == 1;
        if (pla && EsCadenaEnBlanc(h.unitats))
            unitats = "pixels";
        else
            unitats = h.unitats == "?" ? TEXT_DESCONEGUT_DOC : h.unitats;
    } else if (EsCadenaEnBlanc(h.HorizontalSystemIdentifier) && EsCadenaEnBlanc(h.unitats))
        unitats = "pixels";
    else if (EsCadenaEnBlanc(h.HorizontalSystemIdentifier))
        unitats = h.unitats == "?" ? TEXT_DESCONEGUT_DOC : h.unitats;
    else if (h.unitats == "?")
        unitats = TEXT_DESCONEGUT_DOC;
    else {
        unitats = DonaUnitatsSistemaReferencia(h.HorizontalSystemIdentifier, fitxer);
        if (EsCadenaEnBlanc(unitats))
            unitats = TEXT_DESCONEGUT_DOC;
    }
    return CopiaCadenaLimitada(unitats, MAX_REF_UNITS + 1);
}

// Appends the free comment line by line, then the lineage steps as command lines. Either pointer
// may be null, and that part is then skipped. Returns 0, or 1 on failure, in which case the text
// may already hold some of the new lines, so callers drop the record.
int AfegeixComentarisDeMetaDades(std::string& comentaris, const std::string* comentari, const Llinatge* llinatge)
{
    try {
        if (comentari) {
            size_t i = 0;
            // Splits at LF and strips trailing CRs, so "a\r\n\r\nb" gives "a", an empty line and
            // "b". A final line end adds no extra empty line, because i then equals the size and
            // the loop stops. Each line is cut to 511 characters.
            while (i < comentari->size()) {
                size_t fi = comentari->find('\n', i);
                if (fi == std::string::npos)
                    fi = comentari->size();
                std::string linia = comentari->substr(i, fi - i);
                while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n'))
                    linia.pop_back();
                AfegeixLiniaComentari_DOC(comentaris, linia.substr(0, 511));
                i = fi + 1;
            }
        }
        if (!llinatge)
            return 0;
        // Years 0 and 9999 do not count as a real date.
        auto any_valid = [](const DataHora& d) { return d.AnyData != 0 && d.AnyData != 9999; };
        // Once set, this stays set: steps are skipped until the first one that has both a history
        // and a real start or end year. Later steps are no longer tested for this, only for a date
        // text that is not blank.
        bool datat = false;
        for (const ProcesLlinatge& pas : llinatge->Process) {
            if (!datat)
                datat = pas.history && (any_valid(pas.date.Inici) || any_valid(pas.date.Final));
            if (!datat)
                continue;
            if (!pas.Tolerance.empty()) {
                // Gives the first tolerance with exactly this name, or 0 when the step has none,
                // so a step that records only some tolerances still fills all six arguments.
                auto valor = [&](const char* nom) {
                    for (const ToleranciaProces& t : pas.Tolerance)
                        if (t.name == nom)
                            return static_cast<float>(t.value);
                    return 0.0f;
                };
                AfegeixComentariTolerancies(comentaris, valor("Precision"), valor("Pseudogen"), valor("Arc snap"),
                                            valor("Undershoot"), valor("Node snap"), valor("Dangle"));
            }
            // The formatter takes a list of intervals, so the step's single date is passed as a
            // span of one, without copying it.
            std::string data;
            if (FormataLlistaIntervalsDates(data, std::span<const IntervalDataHora>(&pas.date, 1)) != 0)
                return 1;
            if (EsCadenaEnBlanc(data))
                continue;
            AfegeixLiniaComentari_DOC(comentaris, FormataCadena("%s %s :", stb(0, msg::Comanda).c_str(), data.c_str()));
            // The prefix takes 6 characters: a history of 247 gives a line of 253, kept whole,
            // while one of 248 gives 254 and is cut to 251 plus "...". A step without history
            // still gets an empty second line, so every command entry stays two lines long.
            if (pas.history) {
                std::string linia = "   -> " + *pas.history;
                if (linia.size() >= 254)
                    linia = linia.substr(0, 251) + "...";
                AfegeixLiniaComentari_DOC(comentaris, linia);
            } else
                AfegeixLiniaComentari_DOC(comentaris, "");
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Builds one record per band, in band order, and at least one: a layer without bands gets a record
// from the layer-wide values. A successful result is therefore never empty, and callers can take
// an empty list as failure.
std::vector<std::unique_ptr<DocumentacioRaster>> CreaDocumentacio_DOCDeMetaDades(const MetaDadesCapa& md,
                                                                                 const std::string& fitxer)
{
    std::vector<std::unique_ptr<DocumentacioRaster>> docs;
    try {
        const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
        const ConjuntBandes* cb = DonaConjuntBandes(md);
        const size_t n = std::max<size_t>(bandes.size(), 1);
        for (size_t i = 0; i < n; ++i) {
            auto d = std::make_unique<DocumentacioRaster>();
            const DescriptorBanda* b = i < bandes.size() ? &bandes[i] : nullptr;
            // 1. Title.
            AssignaTitol_DOC(d->FileTitle, DonaTitolBandaDocumentacio(md, i));
            // 2-3. Data type and sizes.
            const TipusDadaRaster* tipus = b && b->TipusDades ? b->TipusDades : cb ? cb->TipusDades : nullptr;
            // The band's own type comes before the one shared by the band set; with neither, the
            // type fields keep their defaults. The code is stored first because the two helpers
            // receive nothing but the record.
            if (tipus) {
                d->TipusCella = tipus->Codi;
                PosaNomTipusDada_DOC(*d);
                InterpretaTipusDada_DOC(*d);
            }
            d->FileType = md.AspectesTecnics.TipusFitxer;
            // When there is a band, its sizes, envelope and cell sides are taken as they are, with
            // no fallback to the layer's values.
            d->Columns = b ? b->Columnes : md.AspectesTecnics.columns;
            d->Rows = b ? b->Files : md.AspectesTecnics.rows;
            d->MidaFila = static_cast<int32_t>(b ? b->MidaFila : cb ? cb->MidaFila : 0);
            // 4. Reference system, extent and cell sizes.
            const CampsSistema s = DonaCampsSistema(md, fitxer, i);
            d->RefSystem = s.RefSystem;
            d->RefUnits = s.RefUnits;
            d->UnitDist = 1.0f;
            d->PosnError = s.PosnError;
            d->Resolution = s.Resolution;
            const Envolupant& env = b ? b->Extensio.Env : md.Extensio.Env;
            d->MinX = env.MinX;
            d->MaxX = env.MaxX;
            d->MinY = env.MinY;
            d->MaxY = env.MaxY;
            d->CostatCellaX = b ? b->CostatCellaX : md.AspectesTecnics.CostatCellaX;
            d->CostatCellaY = b ? b->CostatCellaY : md.AspectesTecnics.CostatCellaY;
            // 5-8. Values.
            d->MinValue = b ? b->Estadistics.Minim : 1e300;
            // Without a band the minimum is 1e300 and the maximum -1e300, an inverted range that
            // no value can fall in.
            d->MaxValue = b ? b->Estadistics.Maxim : -1e300;
            d->ValueUnits = CopiaCadenaLimitada(DonaUnitatsValorsBanda(md, i), MAX_VALUE_UNITS + 1);
            d->ValueError = CopiaCadenaLimitada(DonaErrorValorsBanda(md, i), MAX_VALUE_ERROR + 1);
            const bool nodata = b && b->TeNODATA;
            d->FlagValueEsNumeric = nodata ? 1 : 0;
            if (nodata) {
                // A NODATA text that is not blank is preferred to the number; the number is
                // written only when there is no such text.
                if (b->TextNODATA && !EsCadenaEnBlanc(*b->TextNODATA))
                    d->FlagValue = CopiaCadenaLimitada(*b->TextNODATA, MAX_FLAG_VALUE + 1);
                else
                    PosaValorNODATA_DOC(*d, b->NODATA);
            } else
                d->FlagValue = "none";
            d->FlagDefn = nodata && !EsCadenaEnBlanc(b->DefinicioNODATA)
                              ? CopiaCadenaLimitada(b->DefinicioNODATA, MAX_FLAG_DEFN + 1)
                              : "none";
            // 9. Categories.
            if (b) {
                VectorTextos categories;
                // This n hides the band count only inside this block; the loop bound is not
                // touched. It receives the number of categories, and the list is resized to it. If
                // the list cannot be made, the record simply goes on without categories.
                size_t n = 0;
                if (CreaLlistaCategoriesBanda(&categories, &n, nullptr, ", ", md, i, nullptr) == 0) {
                    categories.resize(n);
                    d->Categories = std::move(categories);
                    d->LegendCats = static_cast<int32_t>(n);
                }
            }
            // 10. Comments.
            if (AfegeixComentarisDeMetaDades(d->Comments, &md.AspectesTecnics.comment[0], &md.llinatge) != 0)
                return {};
            docs.push_back(std::move(d));
        }
        return docs;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return {};
    }
}

// Builds the single vector record, using index 0 wherever a band is asked for. Returns null on a
// file name that is too short, a failure in the comments or lack of memory.
std::unique_ptr<DocumentacioVector> CreaDocumentacio_DVCDeMetaDades(const MetaDadesCapa& md,
                                                                    const std::string& fitxer)
{
    try {
        auto d = std::make_unique<DocumentacioVector>();
        AssignaTitol_DVC(*d, DonaTitolBandaDocumentacio(md, 0));
        // The suffix is read five characters from the end, just before a dot and a three-letter
        // extension: in "capaV.rel", 9 characters long, that is index 4, the 'V'. The check keeps
        // that index in range and requires at least one character before it.
        if (fitxer.size() <= 5) {
            MostraMissatgeError(FormataCadena("%s\n%s", stb(0, msg::Nom_fitxer_no_valid).c_str(), fitxer.c_str()));
            return nullptr;
        }
        const char sufix = static_cast<char>(std::toupper(static_cast<unsigned char>(fitxer[fitxer.size() - 5])));
        // The identifier is "long" unless the suffix is 'V'. Then the first band's type decides:
        // code 30 gives "integer", 40 gives "real", and any other code, or no band or type at all,
        // gives "string". IdType and TipusIdentificador must be changed together.
        d->IdType = "long";
        d->TipusIdentificador = 2;
        if (sufix == 'V') {
            const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
            const TipusDadaRaster* t = bandes.empty() ? nullptr : bandes[0].TipusDades;
            const int codi = t ? t->Codi : TIPUS_DADA_BANDA_TEXT;
            if (codi == 30) {
                d->IdType = "integer";
                d->TipusIdentificador = 2;
            } else if (codi == 40) {
                d->IdType = "real";
                d->TipusIdentificador = 4;
            } else {
                d->IdType = "string";
                d->TipusIdentificador = 0;
            }
        }
        d->FileType = md.AspectesTecnics.TipusFitxer;
        d->ObjectType = DonaNomTipusObjectes(md);
        const CampsSistema s = DonaCampsSistema(md, fitxer, 0);
        d->RefSystem = s.RefSystem;
        d->RefUnits = s.RefUnits;
        d->UnitDist = 1.0f;
        d->PosnError = s.PosnError;
        d->Resolution = s.Resolution;
        d->MinX = md.Extensio.Env.MinX;
        d->MaxX = md.Extensio.Env.MaxX;
        d->MinY = md.Extensio.Env.MinY;
        d->MaxY = md.Extensio.Env.MaxY;
        // Arc and polygon file names are stored relative to the folder of the documented file,
        // made absolute first. DonaCamiRelatiu works on the string it is given, so each name is
        // copied out of the constant metadata.
        const std::string carpeta = DonaAdreca(DonaCamiAbsolut(fitxer));
        // Polygon layers name their arc file, and arc layers list the polygon files built from
        // them; other object types get neither.
        if (md.VisioGeneral.objects == 'P' && !md.AspectesTecnics.ArcSource.empty()) {
            std::string arcs = md.AspectesTecnics.ArcSource;
            DonaCamiRelatiu(carpeta, arcs);
            d->ArcSource = arcs;
        } else if (md.VisioGeneral.objects == 'A')
            for (const std::string& c : md.AspectesTecnics.Ciclat) {
                std::string nom = c;
                DonaCamiRelatiu(carpeta, nom);
                AfegeixCiclat_DVC(*d, nom);
            }
        d->Tolerance = DonaTextToleranciaMaxima(md);
        // Only the first language slot of the comments is carried over, as in the raster records.
        if (AfegeixComentarisDeMetaDades(d->Comments, &md.AspectesTecnics.comment[0], &md.llinatge) != 0)
            return nullptr;
        return d;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// Fills exactly one side of the result: raster for object type 'I', vector for any other. Null
// means that the chosen builder failed, and that builder has already dropped its partial work.
std::unique_ptr<DocumentacioMetaDades> CreaDocumentacioDeMetaDades(const MetaDadesCapa& md, const std::string& fitxer)
{
    try {
        auto doc = std::make_unique<DocumentacioMetaDades>();
        if (md.VisioGeneral.objects == 'I') {
            doc->raster = CreaDocumentacio_DOCDeMetaDades(md, fitxer);
            if (doc->raster.empty())
                return nullptr;
        } else {
            doc->vector = CreaDocumentacio_DVCDeMetaDades(md, fitxer);
            if (!doc->vector)
                return nullptr;
        }
        return doc;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// Leaves the caller's pointer null, so a second call does nothing.
void AlliberaDocumentacioDeMetaDades(std::unique_ptr<DocumentacioMetaDades>& documentacio) { documentacio.reset(); }
