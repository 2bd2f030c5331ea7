/*
 * Turns the parsed documentation of raster bands or of a vector file into a layer metadata record.
 * Both builders settle the reference system through InterpretaSistema, and the units it chooses
 * are the ones later given to resolutions and positional accuracies. The layer's fields are filled
 * first, then the bands, which copy or reuse values already stored in the record.
 * ActualitzaValorsComunsBandes comes last, when every band is complete. The builders return null
 * when no record can be made, while mismatches between documents are reported and the work goes
 * on.
 */
#include "docrel/valors_comuns_bandes.h"
#include "docrel/md_de_doc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "base/cami.h"
#include "dbf/bd4.h"
#include "docrel/categories_banda.h"
#include "docrel/comentaris_rel.h"
#include "docrel/metadata.h"
#include "docrel/metadata_copia.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/temps_fitxer.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/cataleg_sr.h"
#include "georef/unitats_sr.h"
#include "dbf/bandes.h"
#include "docrel/ganxos_metadades.h"
#include "dbf/tipusrst.h"

namespace {

constexpr const char* SR_PLA = "plane";
constexpr const char* SR_GRAFIC = "Grafic-Orvalis";
constexpr uint8_t SR_CARTOGRAFIC = 0, SR_LOCAL = 1, SR_GRAFIC_ORVALIS = 2;

struct SistemaDocumentat {
    uint8_t tipus = SR_CARTOGRAFIC;
    std::string identificador;
    std::string unitats;
};

// The plane name matches in any case, the graphic one only exactly as written. Every other text,
// an empty one included, counts as cartographic and will be looked up in the catalogue.
uint8_t TipusSistema(const std::string& sistema)
{
    if (IgualsSenseMajuscules(sistema, SR_PLA))
        return SR_LOCAL;
    if (sistema == SR_GRAFIC)
        return SR_GRAFIC_ORVALIS;
    return SR_CARTOGRAFIC;
}

// The words for an unknown unit, in the languages EsTextDesconegut knows, become one "?", so later
// comparisons have a single form to deal with. Other texts pass unchanged.
std::string UnitatsDocumentades(const std::string& unitats) { return EsTextDesconegut(unitats) ? "?" : unitats; }

// The system and units the documentation names; the catalogue's units win
// over documented ones, with a warning when they are another length unit.
SistemaDocumentat InterpretaSistema(const std::string& sistema, const std::string& unitats)
{
    SistemaDocumentat s;
    s.tipus = TipusSistema(sistema);
    // Local and graphic systems have no catalogue entry to consult: the identifier stays empty and
    // the documented units are taken as they are.
    if (s.tipus != SR_CARTOGRAFIC) {
        s.unitats = UnitatsDocumentades(unitats);
        return s;
    }
    // The identifier is converted before the catalogue is asked, and it is the converted form that
    // the record keeps. The checks of the other raster bands repeat this same limit and
    // conversion.
    s.identificador = CopiaCadenaLimitada(sistema, 80);
    ConverteixIdOficialAIdGeodes(s.identificador, 80);
    const std::string cataleg = DonaUnitatsSistemaReferencia(s.identificador, std::nullopt);
    // An empty answer or "?" means the catalogue cannot settle the units, so the documented ones
    // are used below.
    if (!cataleg.empty() && cataleg != "?") {
        if (EsMateixaUnitatLongitud(unitats, cataleg) != 1)
            MostraMissatgeError(FormataStb(msg::Unitats_documentades_no_corresponen_s_s_s, unitats.c_str(),
                                           s.identificador.c_str(), cataleg.c_str()) +
                                "\n\n" + stb(1, msg::Dupliqueu_sistema_referencia_altres_unitats));
        // Reached with or without the warning: the message does not stop the catalogue's units
        // from being used.
        s.unitats = cataleg;
    } else
        s.unitats = UnitatsDocumentades(unitats);
    return s;
}

// Looks at the first character alone. A text such as "none" is turned away, and so is "nan", which
// sscanf would accept as a number; " x" gets through and fails later in LlegeixReal.
bool ComencaComNombre(const std::string& text, bool amb_menys)
{
    if (text.empty())
        return false;
    const char c = text[0];
    // The cast is needed because isdigit is undefined for negative values, which a plain char can
    // hold for accented letters.
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ' ' || c == '+' || (amb_menys && c == '-');
}

// Reads the number at the start and ignores what follows it: "30 m" gives 30, "m 30" gives none.
std::optional<double> LlegeixReal(const std::string& text)
{
    double valor = 0;
    if (std::sscanf(text.c_str(), "%lf", &valor) != 1)
        return std::nullopt;
    return valor;
}

// Plus and minus 1e300 stand for "no value" in the band statistics, so they are refused here
// together with infinities and NaN.
bool EsValorValid(double v)
{
    return std::isfinite(v) && SonDiferentsAmbToleranciaDouble(v, 1e300) && SonDiferentsAmbToleranciaDouble(v, -1e300);
}

// The position of the last opening bracket of the prefix that the prefix
// itself does not close, or npos.
size_t ClaudatorObert(std::string_view prefix)
{
    // Counts closing brackets met while walking backwards that still wait for their opening one.
    // In "A (x) (b" the walk stops at the second "(", position 6; in "A (x) b" the pair cancels
    // out and the result is npos. Round and square brackets are not told apart.
    int oberts = 0;
    for (size_t i = prefix.size(); i-- > 0;) {
        const char c = prefix[i];
        if (c == ')' || c == ']')
            ++oberts;
        else if (c == '(' || c == '[') {
            if (oberts == 0)
                return i;
            --oberts;
        }
    }
    return std::string_view::npos;
}

// Steps 5-8: the layer title from the common beginning of the band titles and
// each band's description from the rest of its own title.
void PosaTitols(MetaDadesCapa& md, const std::vector<const DocumentacioRaster*>& docs, bool bandes)
{
    // Index of the longest title, the first one when several tie. It serves as the reference the
    // others are compared with.
    size_t llarg = 0;
    for (size_t k = 1; k < docs.size(); ++k)
        if (docs[k]->FileTitle.size() > docs[llarg]->FileTitle.size())
            llarg = k;
    const std::string& titol = docs[llarg]->FileTitle;
    if (EsCadenaEnBlanc(titol)) {
        md.Identificacio.DatasetTitle[0].clear();
        return;
    }
    // Length of the part shared by all titles that are not blank. It starts as the whole reference
    // title and can only shrink.
    size_t i = titol.size();
    size_t altres = 0;
    for (size_t k = 0; k < docs.size(); ++k) {
        const std::string& t = docs[k]->FileTitle;
        if (k == llarg || EsCadenaEnBlanc(t))
            continue;
        // Counts the other titles really compared. With none, i stays at the full length, the
        // whole title goes to the layer and the bracket rule is not applied.
        ++altres;
        size_t n = 0;
        // Stopping at i as well as at the end of t keeps the shared length from growing again
        // after a shorter match with an earlier title.
        while (n < i && n < t.size() && IgualsSenseMajuscules(std::string_view(t).substr(n, 1),
                                                               std::string_view(titol).substr(n, 1)))
            ++n;
        i = n;
    }
    // Titles such as "Landsat TM (band 1)": the shared part ends at the bracket
    // that opens the band's own text, not inside that text.
    if (altres > 0)
        if (const size_t b = ClaudatorObert(std::string_view(titol).substr(0, i)); b != std::string_view::npos)
            i = b + 1;
    // When the titles share half of the longest one or less, the shared piece says too little, so
    // the layer gets the longest title whole and the bands get no description from here. With a
    // title of 20 characters, 10 shared ones are not enough and 11 are.
    if (2 * i <= titol.size()) {
        md.Identificacio.DatasetTitle[0] = CopiaCadenaLimitada(titol, 255);
        return;
    }
    // For "Landsat TM (band 1)" and "Landsat TM (band 2)" 17 characters agree, the open bracket at
    // position 11 brings i down to 12, and 24 > 19 leads here. The layer becomes "Landsat TM" and
    // the bands "band 1" and "band 2".
    std::string capa = RetallaFinal(titol.substr(0, std::min<size_t>(i, 254)));
    bool claudator = false;
    if (!capa.empty() && (capa.back() == '(' || capa.back() == '[')) {
        capa.pop_back();
        capa = RetallaFinal(capa);
        // The layer title has lost its opening bracket, so each band's text must lose the closing
        // one that paired with it.
        claudator = true;
    }
    md.Identificacio.DatasetTitle[0] = capa;
    // A record for the layer alone was made without asking for bands, so there is nowhere to put
    // descriptions.
    if (!bandes)
        return;
    std::vector<DescriptorBanda>& b = ConjuntBandesDe(md).Bandes;
    for (size_t k = 0; k < docs.size() && k < b.size(); ++k) {
        const std::string& t = docs[k]->FileTitle;
        // The cut falls at the same position in every title. A title no longer than the shared
        // part gives an empty description, as happens when there is a single band.
        std::string resta = t.size() > i ? RetallaFinal(t.substr(i)) : std::string();
        if (claudator && !resta.empty() && (resta.back() == ')' || resta.back() == ']')) {
            resta.pop_back();
            resta = RetallaFinal(resta);
        }
        b[k].DescripcioBanda[0] = CopiaCadenaLimitada(resta, 256);
    }
}

void PosaResolucio(double& x, double& y, std::string& unitats_resolucio, const std::string& text,
                   const std::string& unitats)
{
    // Cleared first, so that a blank, unknown or unreadable text leaves zero and no units instead
    // of an earlier value.
    x = y = 0;
    unitats_resolucio.clear();
    if (EsCadenaEnBlanc(text) || IgualsSenseMajuscules(Retalla(text), "unknown"))
        return;
    // One documented figure serves both axes, and the units are set only together with a number.
    if (const std::optional<double> v = LlegeixReal(CompletaDigitsSignificatius(text))) {
        x = y = *v;
        unitats_resolucio = unitats;
    }
}

// The documentation is expected beside the data file under the same name: "b1.img" with ".doc"
// gives "b1.doc".
std::string NomDocumentacio(const std::string& fitxer, const char* extensio)
{
    return TreuExtensio(fitxer) + extensio;
}

// A name of the documentation made absolute against the data file's folder,
// with the extension it lacks.
std::string ResolNom(std::string nom, const std::string& dades, const char* extensio)
{
    if (DonaExtensio(nom).empty())
        nom += extensio;
    AfegeixAdrecaANom(DonaAdreca(dades), nom, false);
    return DonaCamiAbsolut(nom);
}

}  // namespace

// The whole text has to match, in any case: "Unknown" gives 1, "unknown units" gives 0.
int EsTextDesconegut(std::string_view text)
{
    for (const char* p : {"unknown", "desconegut", "desconeguda", "desconegudes", "unspecified"})
        if (IgualsSenseMajuscules(text, p))
            return 1;
    return 0;
}

// Takes one document per band, with its data file at the same position in fitxers. The first
// document decides the reference system, the size and the comments of the layer; the others supply
// titles and their own band values.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio_DOC(const std::vector<const DocumentacioRaster*>& docs,
                                                               const std::vector<std::string>& fitxers,
                                                               std::string_view separador, const char* organisme,
                                                               unsigned opcions)
{
    const size_t n = docs.size();
    // Surplus file names are allowed and ignored, but a missing one or a null document would break
    // the pairing by position.
    if (n == 0 || fitxers.size() < n || std::any_of(docs.begin(), docs.end(), [](auto* d) { return !d; }))
        return nullptr;
    try {
        const bool nomes_capa = (opcions & MD_DE_DOC_NOMES_CAPA) != 0;
        const DocumentacioRaster& d1 = *docs[0];
        // 1-4. The reference system of the first band and the record.
        const SistemaDocumentat sr = InterpretaSistema(CopiaCadenaLimitada(d1.RefSystem, 80), d1.RefUnits);
        std::unique_ptr<MetaDadesCapa> md;
        if (nomes_capa) {
            // The plain record knows nothing of the reference system, so it is filled in here; the
            // raster constructor below receives it as arguments.
            md = CreaMetaDades();
            if (md) {
                md->SRHoritzontal.HorizontalSystemDefinition = sr.tipus;
                md->SRHoritzontal.HorizontalSystemIdentifier = sr.identificador;
                md->SRHoritzontal.unitats = sr.unitats;
                md->SRHoritzontal.unitatsY = sr.unitats;
            }
        } else
            md = CreaMetaDadesRaster(sr.tipus, sr.identificador, sr.unitats, n, std::nullopt, d1.Columns, d1.Rows,
                                     true, d1.TipusCella, std::nullopt);
        if (!md) {
            MostraMissatgeSenseMemoria();
            return nullptr;
        }
        // 5-8. Titles.
        PosaTitols(*md, docs, !nomes_capa);
        // 9-10. Dates, identifier and kind.
        const std::vector<std::string> bandes(fitxers.begin(), fitxers.begin() + static_cast<ptrdiff_t>(n));
        DonaIntervalDatesFitxers(md->VisioGeneral.CreationDate, bandes, true);
        std::vector<std::string> docs_noms;
        for (const std::string& f : bandes)
            docs_noms.push_back(NomDocumentacio(f, ".doc"));
        DonaIntervalDatesFitxers(md->InfoMD.dateStamp, docs_noms, true);
        md->FileIdentifier = CreaIdentificadorFitxer(TreuExtensio(bandes[0]) + "I");
        md->VisioGeneral.objects = 'I';
        md->AspectesTecnics.TipusFitxer = 1;
        // 11. Comments and lineage.
        LlegeixComentarisDocumentacio(*md, d1.Comments, 0, separador, organisme);
        // 12-13. Consistency of the other bands.
        for (size_t k = 1; k < n; ++k) {
            // Differences from the first band are reported one by one, and the record keeps the
            // first band's system and units whatever is found.
            const DocumentacioRaster& d = *docs[k];
            bool igual = false;
            const uint8_t tipus = TipusSistema(d.RefSystem);
            if (sr.tipus != SR_CARTOGRAFIC)
                igual = tipus == sr.tipus;
            else if (tipus == SR_CARTOGRAFIC) {
                // Prepared exactly as InterpretaSistema prepared the first band's identifier,
                // since two spellings of one system would otherwise look different.
                std::string id = CopiaCadenaLimitada(d.RefSystem, 80);
                ConverteixIdOficialAIdGeodes(id, 80);
                igual = IgualsSenseMajuscules(id, md->SRHoritzontal.HorizontalSystemIdentifier);
            }
            if (!igual)
                MostraMissatgeError(FormataStb(msg::Inconsistencia_sistema_referencia_s_s_s_s, d1.RefSystem.c_str(),
                                               d.RefSystem.c_str(), bandes[0].c_str(), bandes[k].c_str()));
            // Compared with the record's units, which may come from the catalogue and not from the
            // first document. Equal texts, such as "?" and "?", pass without asking whether they
            // are the same length unit.
            const std::string unitats = UnitatsDocumentades(d.RefUnits);
            if (unitats != md->SRHoritzontal.unitats && EsMateixaUnitatLongitud(unitats, md->SRHoritzontal.unitats) != 1)
                MostraMissatgeError(FormataStb(msg::Inconsistencia_unitats_referencia_s_s_s_s, d1.RefUnits.c_str(),
                                               d.RefUnits.c_str(), bandes[0].c_str(), bandes[k].c_str()));
        }
        // 14.
        if (nomes_capa)
            return md;
        // 15-22. Each band.
        const std::string unitats_capa = md->SRHoritzontal.unitats;
        std::vector<DescriptorBanda>& vb = ConjuntBandesDe(*md).Bandes;
        for (size_t k = 0; k < n && k < vb.size(); ++k) {
            const DocumentacioRaster& d = *docs[k];
            DescriptorBanda& b = vb[k];
            b.NomFitxer = bandes[k];
            b.Columnes = d.Columns;
            b.Files = d.Rows;
            b.Extensio.Env = Envolupant{d.MinX, d.MaxX, d.MinY, d.MaxY};
            b.CostatCellaX = d.CostatCellaX;
            b.CostatCellaY = d.CostatCellaY;
            // The extent, the columns and rows and the documented cell sizes are all arguments of
            // this call, so they must be set before it.
            GanxosMetadades.CalculaCostatCellaXY(b.CostatCellaX, b.CostatCellaY, b.Extensio.Env, b.Columnes, b.Files, nullptr,
                                 b.NomFitxer);
            const TipusDadaRaster* tipus = nullptr;
            if (DonaTipusDadaRasterDeCodi(tipus, d.TipusCella))
                b.TipusDades = tipus;
            // An unrecognised cell type leaves the type the band was created with; without any
            // type the row size is not calculated.
            if (b.TipusDades) {
                uint64_t mida = 0;
                // A negative column count is raised to 0, because the cast would turn -1 into
                // 4294967295.
                DonaMidaFilaSegonsTipusDada(mida, b.TipusDades->Codi,
                                            static_cast<uint32_t>(std::max<int32_t>(b.Columnes, 0)));
                b.MidaFila = static_cast<uint32_t>(mida);
            }
            // 17. NODATA.
            const std::optional<double> nodata =
                ComencaComNombre(d.FlagValue, true) ? LlegeixReal(d.FlagValue) : std::nullopt;
            // "-9999" sets the value, while "none" or an empty text goes to the branch that clears
            // the three fields. This has to precede the categories, whose table is given the
            // NODATA value.
            if (nodata) {
                b.TeNODATA = 1;
                b.NODATA = *nodata;
                // The text is kept as documented beside the number, so "-9999.0" does not lose its
                // decimals.
                b.TextNODATA = d.FlagValue;
                b.DefinicioNODATA = EsCadenaEnBlanc(d.FlagDefn) || d.FlagDefn == "none"
                                        ? std::string()
                                        : CopiaCadenaLimitada(d.FlagDefn, MAX_DEFINICIO_NODATA + 1);
            } else {
                b.TeNODATA = 0;
                b.TextNODATA.reset();
                b.DefinicioNODATA.clear();
            }
            b.join.clear();
            if (d.LegendCats > 0) {
                // 18. Categories.
                b.TractamentVariable = TRACTAMENT_CATEGORIC;
                // For categories ValueUnits names the subject and is not a unit: it becomes the
                // description, or is added to it, as in "band 1 (land use)". That is also why the
                // value accuracy below gets "?" as its units.
                if (EsCadenaEnBlanc(b.DescripcioBanda[0]))
                    b.DescripcioBanda[0] = CopiaCadenaLimitada(d.ValueUnits, 256);
                else
                    ConcatenaCadenaLimitada(b.DescripcioBanda[0], " (" + d.ValueUnits + ")", 256);
                auto taula = std::make_unique<BD4>();
                // Any result but 0 discards the table, and the band is shown as a plain field
                // without joins.
                if (CreaTaulaCategories(*taula, b.NomFitxer, d.ValueUnits, &d.Categories,
                                        static_cast<size_t>(d.LegendCats), nullptr, b.TeNODATA != 0, b.NODATA, 1,
                                        true, &md->TaulaAtributs, &b) == 0) {
                    // The band owns the table's files: they go with the last copy of it.
                    const std::string dbf = DonaNomFitxerDBFDeBD4(*taula);
                    // This local list hides the parameter of the same name; the band files remain
                    // available in bandes.
                    std::vector<std::string> fitxers;
                    if (!dbf.empty())
                        fitxers = {dbf, taula->NomREL.value_or(TreuExtensio(dbf) + ".rel")};
                    b.FitxersTemporals = std::make_shared<const FitxersTemporalsBanda>(std::move(fitxers));
                    // Ownership of the table passes to the band here, so its file names had to be
                    // read beforehand.
                    b.join.Afegeix(std::move(taula));
                    b.ModeBanda = MODE_CAMP_AMB_JOINS;
                    b.JoinsTemporals = 1;
                } else
                    b.ModeBanda = MODE_CAMP_VISIBLE;
            } else {
                // 19. Quantitative values.
                b.TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
                b.ModeBanda = MODE_CAMP_VISIBLE;
                // Turned on again below only for a real unit. A blank text or "none" means no unit
                // at all, while an unknown one is stored as "?" and not shown.
                b.MostrarUnitats = 0;
                if (EsCadenaEnBlanc(d.ValueUnits) || d.ValueUnits == "none")
                    b.unitats.clear();
                else if (EsTextDesconegut(d.ValueUnits))
                    b.unitats = "?";
                else {
                    b.unitats = CopiaCadenaLimitada(d.ValueUnits, 66);
                    b.MostrarUnitats = 1;
                }
            }
            // 20-21. Resolution and accuracies.
            if (sr.tipus != SR_GRAFIC_ORVALIS) {
                // Graphic coordinates are left without resolution or positional accuracy.
                PosaResolucio(b.resolution, b.ResolutionY, b.UnitatsResolucio, d.Resolution, unitats_capa);
                AfegeixExactitudPosicional(b.QualitatHoritzontal, d.PosnError, unitats_capa);
            }
            AfegeixExactitudValors(b.qualitat, d.ValueError,
                                   b.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU ? b.unitats : "?");
            // 22. Value range.
            b.Estadistics.Minim = EsValorValid(d.MinValue) ? d.MinValue : 1e300;
            b.Estadistics.Maxim = EsValorValid(d.MaxValue) ? d.MaxValue : -1e300;
            b.AngleElevacioIluminacio = ANGLE_ILUMINACIO_NO_POSAT;
            b.AngleAzimutIluminacio = ANGLE_ILUMINACIO_NO_POSAT;
        }
        // 23.
        ActualitzaValorsComunsBandes(*md);
        return md;
    } catch (const std::bad_alloc&) {
        // The partly filled record is released by its unique_ptr. Only lack of memory is handled
        // here; other exceptions go on to the caller.
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// Fills the horizontal system of a record that already exists, and the vertical units from it. The
// vector builder calls it before it copies the resolution to its band.
void PosaSistemaReferenciaDeDocumentacio_DVC(const DocumentacioVector& doc, MetaDadesCapa& md)
{
    SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    const SistemaDocumentat sr = InterpretaSistema(doc.RefSystem, doc.RefUnits);
    h.HorizontalSystemDefinition = sr.tipus;
    h.HorizontalSystemIdentifier = sr.identificador;
    h.unitats = sr.unitats;
    h.unitatsY = h.unitats;
    h.FactorDistorsio = 1.0;
    if (sr.tipus != SR_GRAFIC_ORVALIS) {
        // Starts from the resolution already in the record, so a text that does not begin like a
        // number, "unknown" for example, keeps that value. One that begins like a number but
        // cannot be read leaves none.
        std::optional<double> valor = h.resolution;
        if (ComencaComNombre(doc.Resolution, false))
            valor = LlegeixReal(CompletaDigitsSignificatius(doc.Resolution));
        // Written as a negation so that NaN is refused along with zero and negative values. "0"
        // clears the resolution and its units; "25" sets 25 on both axes.
        if (!valor || !(*valor > 0)) {
            h.resolution = h.ResolutionY = 0;
            h.ResolutionUnits.clear();
        } else {
            h.resolution = h.ResolutionY = *valor;
            h.ResolutionUnits = h.unitats;
        }
        AfegeixExactitudPosicional(h.qualitat, doc.PosnError, h.unitats);
    }
    // Done for graphic systems too, and after h.unitats has received its final value.
    md.SRVertical.unitats = h.unitats;
}

// tipus selects the kind of file: 'T', 'A', 'N' and 'P' give a layer record whose extent is kept
// in the layer, while 'V' goes on to describe one band, unless the layer alone is asked for.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio_DVC(const DocumentacioVector& doc, char tipus,
                                                               const std::string& fitxer, std::string_view separador,
                                                               const char* organisme, unsigned opcions)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    if (!md)
        return nullptr;
    try {
        if (tipus == 'I') {
            MostraMissatgeError(stb(0, msg::Encara_no_implementat));
            return nullptr;
        }
        // V2-V3. Title, dates and identifier.
        md->Identificacio.DatasetTitle[0] = CopiaCadenaLimitada(doc.FileTitle, 255);
        DonaIntervalDatesFitxers(md->VisioGeneral.CreationDate, std::vector<std::string>{fitxer}, true);
        const char* extensio = tipus == 'T' ? ".dvt" : tipus == 'A' ? ".dva" : tipus == 'N' ? ".dvn"
                               : tipus == 'P'                       ? ".dvp"
                                                                    : nullptr;
        // A kind without a documentation extension, such as 'V', gets no metadata date here and
        // takes its identifier from the data file's own name.
        if (extensio) {
            const std::string document = NomDocumentacio(fitxer, extensio);
            DonaIntervalDatesFitxers(md->InfoMD.dateStamp, std::vector<std::string>{document}, true);
            md->FileIdentifier = CreaIdentificadorFitxer(document);
        } else
            md->FileIdentifier = CreaIdentificadorFitxer(fitxer);
        // V4. Kind.
        if (tipus == 'V') {
            // The names match only in lower case, and "arc" and "line" both give 'A'. Any other
            // name is reported and leaves 0, but the record is still built.
            const std::string& o = doc.ObjectType;
            md->VisioGeneral.objects = o == "point" ? 'T' : o == "node" ? 'N' : (o == "arc" || o == "line") ? 'A'
                                                                            : o == "polygon"             ? 'P'
                                                                                                         : 0;
            if (!md->VisioGeneral.objects)
                MostraMissatgeError(stb(0, msg::Tipus_objecte_ha_de_ser));
        } else
            md->VisioGeneral.objects = static_cast<uint8_t>(tipus);
        md->AspectesTecnics.TipusFitxer = static_cast<uint8_t>(doc.FileType);
        // V5-V6. Reference systems, comments and lineage.
        PosaSistemaReferenciaDeDocumentacio_DVC(doc, *md);
        // A tolerance that cannot be read is passed on as 0.
        const double tolerancia = LlegeixReal(doc.Tolerance).value_or(0);
        LlegeixComentarisDocumentacio(*md, doc.Comments, tolerancia, separador, organisme);
        // V7. Polygon files built from arcs; the arcs of polygons.
        if (tipus == 'A')
            for (const std::string& c : doc.Ciclats)
                md->AspectesTecnics.Ciclat.push_back(ResolNom(c, fitxer, ".pol"));
        else if (tipus == 'P' && !doc.ArcSource.empty())
            md->AspectesTecnics.ArcSource = ResolNom(doc.ArcSource, fitxer, ".arc");
        // V8.
        const Envolupant env{doc.MinX, doc.MaxX, doc.MinY, doc.MaxY};
        // Returning here leaves these kinds without a band set; for 'V' the extent is stored in
        // the band further down.
        if (tipus != 'V') {
            md->Extensio.Env = env;
            return md;
        }
        // V9. A vector file: one band.
        if (opcions & MD_DE_DOC_NOMES_CAPA)
            return md;
        ConjuntBandes& cb = PosaConjuntBandes(*md);
        md->TaulaAtributs.TipusRelacio = 2;
        cb.Bandes = CreaVectorBandes(1);
        // The vector must be checked before its first element is used, as the reference below
        // would be invalid on an empty one.
        if (cb.Bandes.size() != 1) {
            MostraMissatgeSenseMemoria();
            return nullptr;
        }
        DescriptorBanda& b = cb.Bandes[0];
        b.NomIndex = b.Nom = '1';
        b.NomFitxer = fitxer;
        // Text is the starting choice. Identifier type 2 changes it to code 30 and type 4 to code
        // 40; 0 keeps text silently, and any other value keeps it after a message.
        int codi = TIPUS_DADA_BANDA_TEXT;
        if (doc.TipusIdentificador == 2)
            codi = 30;
        else if (doc.TipusIdentificador == 4)
            codi = 40;
        else if (doc.TipusIdentificador != 0)
            MostraMissatgeError(FormataStb(msg::Parametre_incorrecte, "IdType"));
        const TipusDadaRaster* t = nullptr;
        if (DonaTipusDadaRasterDeCodi(t, codi))
            b.TipusDades = t;
        const SistemaReferenciaHoritzontal& h = md->SRHoritzontal;
        // The band repeats what PosaSistemaReferenciaDeDocumentacio_DVC left in the layer, so an
        // unusable resolution arrives here as 0 without units. The positional error is added to
        // the band as well as to the layer.
        if (h.HorizontalSystemDefinition != SR_GRAFIC_ORVALIS) {
            b.resolution = h.resolution;
            b.ResolutionY = h.ResolutionY;
            b.UnitatsResolucio = h.ResolutionUnits;
            AfegeixExactitudPosicional(b.QualitatHoritzontal, doc.PosnError, h.unitats);
        }
        // Set before the common values are worked out, which needs the band complete.
        b.Extensio.Env = env;
        ActualitzaValorsComunsBandes(*md);
        return md;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}
