#include "docrel/metadata_altres.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <span>

#include "docrel/metadata.h"
#include "docrel/seccions_rel.h"
#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/fitxers.h"
#include "general/nombres.h"
#include "dbf/bd4.h"
#include "docrel/llinatge.h"
#include "docrel/qualitat.h"
#include "general/stb.h"
#include "jpeg/bandes.h"
#include "jpeg/jpeg_vx.h"
#include "jpeg/mrsid.h"
#include "jpeg/png_vx.h"

namespace {

constexpr const char* SECCIO_METADADES = "METADADES";
constexpr size_t MIDA_VALOR = 512;

std::vector<std::string> SeparaComes(const std::string& text)
{
    std::vector<std::string> items;
    size_t inici = 0;
    for (;;) {
        const size_t fi = text.find(',', inici);
        std::string item = text.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici);
        TreuBlancsExtrems(item);
        items.push_back(item);
        if (fi == std::string::npos)
            return items;
        inici = fi + 1;
    }
}

bool EsIdiomaConegut(const std::string& codi)
{
    return codi == "cat" || codi == "spa" || codi == "eng";
}

void LlegeixSlotsIdiomes(const std::string& rel, InfoMetaDades& info)
{
    const std::string text = LlegeixCadenaINI(SECCIO_METADADES, "MDIdiom", "", MIDA_VALOR, rel);
    if (EsCadenaEnBlanc(text))
        return;
    IdiomesMetaDades slots{};
    uint32_t catala = SENSE_IDIOMA_METADADES, castella = SENSE_IDIOMA_METADADES;
    uint32_t angles = SENSE_IDIOMA_METADADES, altre = SENSE_IDIOMA_METADADES;
    size_t j = 0;
    for (std::string item : SeparaComes(text)) {
        if (item.empty() || j >= NOMBRE_IDIOMES_METADADES)
            continue;
        NormalitzaCodiIdioma(item);
        item = item.substr(0, 3);
        const bool conegut = EsIdiomaConegut(item);
        if (!conegut && altre != SENSE_IDIOMA_METADADES)
            continue;
        bool repetit = false;
        for (size_t k = 0; k < j; ++k)
            repetit = repetit || SonTextosIgualsSenseMajuscules(slots[k].codi, item);
        if (repetit)
            continue;
        slots[j].codi = item;
        slots[j].nom = item;
        const uint32_t slot = static_cast<uint32_t>(j);
        (item == "cat" ? catala : item == "spa" ? castella : item == "eng" ? angles : altre) = slot;
        ++j;
    }
    if (j == 0)
        return;
    info.MDIdiom = slots;
    info.IdiomaCatala = catala;
    info.IdiomaCastella = castella;
    info.IdiomaAngles = angles;
    info.IdiomaAlternatiu = altre;
    const int idioma = DonaIdiomaStb();
    const uint32_t del_cataleg = idioma == IDIOMA_CATALA ? catala : idioma == IDIOMA_CASTELLA ? castella : angles;
    info.IdiomaMostrar = del_cataleg < NOMBRE_IDIOMES_METADADES ? del_cataleg : 0;
}

std::optional<std::string> LlegeixCamiOpcional(const std::string& seccio, const std::string& clau,
                                               const std::string& rel)
{
    std::string valor = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR, rel);
    if (valor == MARCA_CLAU_INI_ABSENT || EsCadenaEnBlanc(valor))
        return std::nullopt;
    TreuBlancsExtrems(valor);
    if (!AfegeixAdrecaANom(DonaAdreca(DonaCamiAbsolut(rel)), valor, false))
        return std::nullopt;
    return valor;
}

void LlegeixPlantilles(const std::string& rel, InfoMetaDades& info, unsigned opcions)
{
    for (int t = 1; t <= 2; ++t) {
        PlantillaHTMMetaDades& p = info.PlantillesHTM[static_cast<size_t>(t - 1)];
        p = PlantillaHTMMetaDades{};
        p.PlantillaHTM = LlegeixCamiOpcional(SECCIO_METADADES, FormataCadena("PlantillaHTM%d", t), rel);
        for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
            const std::string& codi = info.MDIdiom[i].codi;
            if (codi.empty())
                continue;
            const std::string clau = FormataCadena("FitxerHTM%d", t) +
                                     DonaSufixIdiomaREL(codi, i, (opcions & 0x200) ? SUFIX_PRIMER_IDIOMA : 0);
            p.FitxerHTM[i] = LlegeixCamiOpcional(SECCIO_METADADES, clau, rel);
        }
        if (p.PlantillaHTM) {
            p.MostrarBuidesHTM = static_cast<uint8_t>(
                LlegeixEnterEnRangINI(rel, SECCIO_METADADES, FormataCadena("MostrarBuidesHTM%d", t), 0, 1, 0));
            p.ActualitzarFitxerHTM =
                LlegeixEnterEnRangINI(rel, SECCIO_METADADES, FormataCadena("ActualitzarFitxerHTM%d", t), 0, 1, 1);
        } else {
            p.MostrarBuidesHTM = 0;
            p.ActualitzarFitxerHTM = 0;
        }
    }
    auto te_dades = [](const PlantillaHTMMetaDades& p) {
        return p.PlantillaHTM || std::any_of(p.FitxerHTM.begin(), p.FitxerHTM.end(), [](auto& f) { return f.has_value(); });
    };
    if (!te_dades(info.PlantillesHTM[0]) && te_dades(info.PlantillesHTM[1])) {
        info.PlantillesHTM[0] = std::move(info.PlantillesHTM[1]);
        info.PlantillesHTM[1] = PlantillaHTMMetaDades{};
        info.PlantillesHTM[1].ActualitzarFitxerHTM = 0;
    }
}

}  // namespace

int LlegeixInfoMetaDades(const std::string& rel, MetaDadesCapa& md, unsigned opcions)
{
    try {
        InfoMetaDades& info = md.InfoMD;
        info.language.clear();
        const std::string llista = LlegeixCadenaINI(SECCIO_METADADES, "language", "", MIDA_VALOR, rel);
        if (!EsCadenaEnBlanc(llista)) {
            for (std::string item : SeparaComes(llista)) {
                if (item.empty())
                    continue;
                NormalitzaCodiIdioma(item);
                bool repetit = false;
                for (const EntradaIdioma& e : info.language)
                    repetit = repetit || SonTextosIgualsSenseMajuscules(e.codi, item);
                if (!repetit)
                    info.language.push_back({item.substr(0, 3), 0});
            }
        }
        LlegeixSlotsIdiomes(rel, info);
        if (SincronitzaLlistaIdiomes(info, 0) != 0)
            return 1;
        LlegeixPlantilles(rel, info, opcions);

        const std::string data = GPPS_QL(SECCIO_METADADES, "dateStamp", MARCA_CLAU_INI_ABSENT, MIDA_VALOR, rel);
        InicialitzaIntervalDates(info.dateStamp);
        if (data != MARCA_CLAU_INI_ABSENT) {
            size_t n = 0;
            LlegeixLlistaIntervalsDates(n, std::span<IntervalDataHora>(&info.dateStamp, 1), data, SECCIO_METADADES,
                                        "dateStamp", rel, 0);
        }

        info.Organismes.clear();
        const uint32_t n = LlegeixEnterSenseSigneINI(SECCIO_METADADES, "nOrganismes", 0, rel);
        for (uint32_t k = 1; k <= n && k <= 100000; ++k) {
            DadesOrganisme o;
            LlegeixOrganisme(o, FormataCadena("%s:%s%u", SECCIO_METADADES, "ORGANISME_", k), rel,
                             INDEX_ROL_DESCONEGUT);
            if (EsOrganismeAmbDades(&o) || o.OrigenBDDocumental)
                info.Organismes.push_back(std::move(o));
        }
        std::stable_sort(info.Organismes.begin(), info.Organismes.end(),
                         [](const DadesOrganisme& a, const DadesOrganisme& b) { return OrdreOrganismes(a, b) < 0; });
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int32_t LlegeixMetaDadesNivell2(const std::string&, MetaDadesCapa&, unsigned) { return 0; }

int32_t EscriuMetaDadesNivell2(const std::string&, MetaDadesCapa&, unsigned) { return 0; }

int LlegeixInfoAgregacio(const std::string& rel, MetaDadesCapa& md)
{
    md.Identificacio.AGGREGATION_INFO.clear();
    const bool es_full = md.hierarchyLevel == NIVELL_JERARQUIC_SERIE && md.hierarchyLevelName == NOM_NIVELL_FULL;
    for (int k = 1;; ++k) {
        const std::string seccio = FormataCadena("IDENTIFICATION:AGGREGATION_INFO%d", k);
        if (!ExisteixSeccioINI(seccio, rel))
            break;
        InfoAgregacio a;
        a.aggregateDatasetIdentifierFile = LlegeixCamiREL(seccio, "aggregateDatasetIdentifierFile", rel);
        a.associationType = DonaIndexCodiTipusAssociacio(LlegeixEnterINI(rel, seccio, "associationType", 0));
        a.initiativeType = DonaIndexCodiTipusIniciativa(LlegeixEnterINI(rel, seccio, "initiativeType", 0));
        a.EsRelDeSerie = static_cast<uint8_t>(
            LlegeixEnterEnRangINI(rel, seccio, es_full ? "EsRelDeTall" : "EsRelDeSerie", 0, 1, 0));
        a.aggregateDataSetIdEntitat =
            LlegeixCadenaINI(seccio, "aggregateDataSetIdEntitat", "", 254, rel);
        if (!a.aggregateDatasetIdentifierFile.empty() &&
            IgualsSenseMajuscules(DonaExtensio(a.aggregateDatasetIdentifierFile), "rel"))
            a.FileIdentifierAgregat =
                LlegeixCadenaINI(SECCIO_METADADES, "FileIdentifier", "", 255, a.aggregateDatasetIdentifierFile);
        md.Identificacio.AGGREGATION_INFO.push_back(std::move(a));
    }
    return 0;
}

std::string CreaIdentificadorFitxer(const std::string& nom)
{
    std::string base = TreuExtensio(DonaNomSenseAdreca(nom));
    if (base.size() > 248)
        base.resize(248);
    static bool llavor = false;
    if (!llavor) {
        DonaLlavorAleatoria(0);
        llavor = true;
    }
    return FormataCadena("%s_%05u", base.c_str(), DonaAleatoriMenorQue(100000));
}

int32_t DonaValorMesFrequentEnter(const std::vector<int32_t>& valors)
{
    int32_t millor = 0;
    size_t millor_n = 0;
    for (size_t i = 0; i < valors.size(); ++i) {
        const size_t n = static_cast<size_t>(std::count(valors.begin(), valors.end(), valors[i]));
        if (n > millor_n) {
            millor = valors[i];
            millor_n = n;
        }
    }
    return millor;
}

std::unique_ptr<DocumentacioMetaDades> CreaDocumentacioDeMetaDades(const MetaDadesCapa&) { return nullptr; }

std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio(const DocumentacioMetaDades&, char,
                                                           const std::vector<std::string>&, unsigned)
{
    return nullptr;
}

int CreaMetaDadesRasterDeImatge(const std::string& fitxer, char sufix, std::unique_ptr<MetaDadesCapa>& out)
{
    out.reset();
    int columnes = 0, files = 0, components = 1, codi = 1;
    double rx = 0, ry = 0;
    switch (sufix) {
    case 'J':
        if (DonaMidesIResolucioFitxerJPEG(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        codi = 11;
        break;
    case 'G':
        if (DonaMidesIResolucioFitxerPNG(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        components = 3;
        break;
    case '2':
    case 'C':
    case 'S': {
        uint32_t a = 0, h = 0;
        uint16_t b = 1;
        if (DonaMidesFitxerMrSID(fitxer, 0, &a, &h, &b) != 0)
            return 1;
        columnes = static_cast<int>(a);
        files = static_cast<int>(h);
        components = b;
        codi = sufix == 'S' ? 13 : 12;
        break;
    }
    default:
        if (DonaMidesIResolucioFitxerGIF(fitxer, &columnes, &files, &components, &rx, &ry) != 0)
            return 1;
        components = 1;
        break;
    }
    out = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, components == 1 ? 1 : 3, fitxer, columnes, files,
                              false, codi, std::nullopt);
    if (!out)
        return 1;
    out->VisioGeneral.objects = 'I';
    out->AspectesTecnics.columns = columnes;
    out->AspectesTecnics.rows = files;
    out->AspectesTecnics.ResolucioEscanneig_DPI = rx;
    out->AspectesTecnics.ResolucioEscanneig_Y_DPI = ry;
    out->Extensio.Env = Envolupant{0, static_cast<double>(columnes), 0, static_cast<double>(files)};
    return 0;
}

int32_t CarregaNivellsSuperiors(const std::string&, MetaDadesCapa&, unsigned) { return 0; }

int32_t HeretaSistemaReferenciaCapaGermana(const std::string&, MetaDadesCapa&, unsigned) { return 0; }

int32_t LlegeixMetaDadesPuntsDeTaula(const std::string&, MetaDadesCapa&, unsigned) { return 0; }

namespace {

class Comparacio {
public:
    explicit Comparacio(std::string* diferencia) : diferencia_(diferencia) {}
    bool Diferent(bool diferent, const std::string& nom)
    {
        if (diferent && diferencia_)
            *diferencia_ = nom;
        return diferent;
    }
    template <class T> bool Valor(const T& a, const T& b, const std::string& nom) { return Diferent(!(a == b), nom); }
    bool Real(double a, double b, const std::string& nom)
    {
        const bool iguals = (!std::isfinite(a) || !std::isfinite(b)) ? (a == b || (std::isnan(a) && std::isnan(b)))
                                                                     : !SonDiferentsAmbToleranciaDouble(a, b);
        return Diferent(!iguals, nom);
    }
    bool Fitxer(const std::string& a, const std::string& b, const std::string& nom)
    {
        if (a.empty() || b.empty())
            return Diferent(a != b, nom);
        return Diferent(a != b && EsElMateixFitxer(a, b) != 1, nom);
    }
    bool Textos(const TextosIdiomes& a, const TextosIdiomes& b, const std::string& nom)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (Valor(a[i], b[i], nom + "#" + std::to_string(i)))
                return true;
        return false;
    }
    bool Organismes(const std::vector<DadesOrganisme>& a, const std::vector<DadesOrganisme>& b, const std::string& nom)
    {
        if (Valor(a.size(), b.size(), nom + "/nOrganismes"))
            return true;
        for (size_t i = 0; i < a.size(); ++i)
            if (Diferent(ComparaOrganismes(a[i], b[i], 0) != 0, nom + ":ORGANISME_" + std::to_string(i + 1)))
                return true;
        return false;
    }

private:
    std::string* diferencia_;
};

}  // namespace

int ComparaMetaDades(const MetaDadesCapa& a, const MetaDadesCapa& b, unsigned flags, std::string* diferencia)
{
    (void)flags;
    Comparacio c(diferencia);
    const std::string md = "METADADES/";
    if (c.Valor(a.FileIdentifier, b.FileIdentifier, md + "FileIdentifier") ||
        c.Valor(a.BD_Documental, b.BD_Documental, md + "BD_Documental") ||
        c.Valor(a.Id_BD_Documental, b.Id_BD_Documental, md + "Id_BD_Documental") ||
        c.Valor(a.hierarchyLevel, b.hierarchyLevel, md + "hierarchyLevel") ||
        c.Valor(a.hierarchyLevelName, b.hierarchyLevelName, md + "hierarchyLevelName") ||
        c.Valor(a.DelegacioMetaDades.has_value(), b.DelegacioMetaDades.has_value(), "DONA_METADADES") ||
        (a.DelegacioMetaDades && (c.Fitxer(a.DelegacioMetaDades->NomFitxer, b.DelegacioMetaDades->NomFitxer,
                                           "DONA_METADADES/NomFitxer") ||
                                  c.Valor(a.DelegacioMetaDades->TipusDonaMetaDades, b.DelegacioMetaDades->TipusDonaMetaDades,
                                          "DONA_METADADES/TipusDonaMetaDades"))) ||
        c.Fitxer(a.parentIdentifierFile, b.parentIdentifierFile, md + "parentIdentifierFile1") ||
        c.Valor(a.FileIdentifierPare, b.FileIdentifierPare, md + "FileIdentifierPare"))
        return 1;
    const IdentificacioCapa &ia = a.Identificacio, &ib = b.Identificacio;
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i)
        if (c.Valor(ia.DatasetTitle[i], ib.DatasetTitle[i], "IDENTIFICATION/DatasetTitle#" + std::to_string(i)))
            return 1;
    if (c.Valor(ia.DatasetTitleEnBDDocumental, ib.DatasetTitleEnBDDocumental, "IDENTIFICATION/DatasetTitle@BD") ||
        c.Valor(ia.AlternateTitle.size(), ib.AlternateTitle.size(), "IDENTIFICATION/AlternateTitle") ||
        c.Valor(ia.topicCategory.flag, ib.topicCategory.flag, "IDENTIFICATION/topicCategory") ||
        c.Valor(ia.language.size(), ib.language.size(), "IDENTIFICATION/language") ||
        c.Valor(ia.keywords.size(), ib.keywords.size(), "IDENTIFICATION/n_keywords") ||
        c.Valor(ia.AGGREGATION_INFO.size(), ib.AGGREGATION_INFO.size(), "IDENTIFICATION:AGGREGATION_INFO"))
        return 1;
    for (size_t i = 0; i < ia.AGGREGATION_INFO.size(); ++i) {
        const InfoAgregacio &x = ia.AGGREGATION_INFO[i], &y = ib.AGGREGATION_INFO[i];
        const std::string s = "IDENTIFICATION:AGGREGATION_INFO" + std::to_string(i + 1) + "/";
        if (c.Valor(x.FileIdentifierAgregat, y.FileIdentifierAgregat, s + "FileIdentifierAgregat") ||
            c.Fitxer(x.aggregateDatasetIdentifierFile, y.aggregateDatasetIdentifierFile, s + "aggregateDatasetIdentifierFile") ||
            c.Valor(x.associationType, y.associationType, s + "associationType") ||
            c.Valor(x.EsRelDeSerie, y.EsRelDeSerie, s + "EsRelDeSerie") ||
            c.Valor(x.aggregateDataSetIdEntitat, y.aggregateDataSetIdEntitat, s + "aggregateDataSetIdEntitat") ||
            c.Valor(x.initiativeType, y.initiativeType, s + "initiativeType"))
            return 1;
    }
    const VisioGeneralCapa &va = a.VisioGeneral, &vb = b.VisioGeneral;
    if (c.Valor(va.objects, vb.objects, "OVERVIEW/objects") || c.Textos(va.summary, vb.summary, "OVERVIEW/summary") ||
        c.Diferent(ComparaIntervalsDates(va.CreationDate, vb.CreationDate) != 0, "OVERVIEW/CreationDate") ||
        c.Valor(va.ContentMaintenance, vb.ContentMaintenance, "OVERVIEW/ContentMaintenance") ||
        c.Organismes(va.Organismes, vb.Organismes, "OVERVIEW"))
        return 1;
    const AspectesTecnicsCapa &ta = a.AspectesTecnics, &tb = b.AspectesTecnics;
    const std::string t = "OVERVIEW:ASPECTES_TECNICS/";
    if (c.Valor(ta.TipusFitxer, tb.TipusFitxer, t + "TipusFitxer") || c.Real(ta.MidaUsuari, tb.MidaUsuari, t + "MidaUsuari") ||
        c.Textos(ta.DescMidaUsuari, tb.DescMidaUsuari, t + "DescMidaUsuari") ||
        c.Valor(ta.UbicacioAlternativa, tb.UbicacioAlternativa, t + "UbicacioAlternativa") ||
        c.Valor(ta.BaseAlternativa, tb.BaseAlternativa, t + "BaseAlternativa") ||
        c.Valor(ta.columns, tb.columns, t + "columns") || c.Valor(ta.rows, tb.rows, t + "rows") ||
        c.Real(ta.CostatCellaX, tb.CostatCellaX, t + "CostatCellaX") ||
        c.Real(ta.CostatCellaY, tb.CostatCellaY, t + "CostatCellaY") ||
        c.Real(ta.ResolucioEscanneig_DPI, tb.ResolucioEscanneig_DPI, t + "ResolucioEscanneig_DPI") ||
        c.Real(ta.ResolucioEscanneig_Y_DPI, tb.ResolucioEscanneig_Y_DPI, t + "ResolucioEscanneig_Y_DPI") ||
        c.Valor(ta.Ciclat.size(), tb.Ciclat.size(), t + "Ciclat"))
        return 1;
    for (size_t i = 0; i < ta.Ciclat.size(); ++i)
        if (c.Fitxer(ta.Ciclat[i], tb.Ciclat[i], t + "Ciclat" + std::to_string(i + 1)))
            return 1;
    if (c.Fitxer(ta.ArcSource, tb.ArcSource, t + "ArcSource") || c.Valor(ta.QualitatJPEG, tb.QualitatJPEG, t + "QualitatJPEG"))
        return 1;
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i)
        if (c.Valor(ta.comment[i], tb.comment[i], t + "comment#" + std::to_string(i)))
            return 1;
    const SistemaReferenciaHoritzontal &ha = a.SRHoritzontal, &hb = b.SRHoritzontal;
    const std::string h = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL/";
    if (c.Valor(ha.HorizontalSystemDefinition, hb.HorizontalSystemDefinition, h + "HorizontalSystemDefinition") ||
        c.Valor(ha.HorizontalSystemIdentifier, hb.HorizontalSystemIdentifier, h + "HorizontalSystemIdentifier") ||
        c.Valor(ha.unitats, hb.unitats, h + "unitats") || c.Valor(ha.unitatsY, hb.unitatsY, h + "unitatsY") ||
        c.Real(ha.FactorDistorsio, hb.FactorDistorsio, h + "FactorDistorsio") ||
        c.Valor(ha.NivellHerenciaSistema, hb.NivellHerenciaSistema, h + "HorizontalSystemDefinition@nivell") ||
        c.Real(ha.resolution, hb.resolution, h + "resolution") || c.Real(ha.ResolutionY, hb.ResolutionY, h + "ResolutionY") ||
        c.Valor(ha.ResolutionUnits, hb.ResolutionUnits, h + "ResolutionUnits") ||
        c.Valor(ha.NivellHerenciaResolucio, hb.NivellHerenciaResolucio, h + "resolution@nivell") ||
        c.Valor(ha.EquivalentScaleDenominator, hb.EquivalentScaleDenominator, h + "EquivalentScaleDenominator") ||
        c.Valor(ha.NivellHerenciaEscala, hb.NivellHerenciaEscala, h + "EquivalentScaleDenominator@nivell") ||
        c.Diferent(!SonIgualsArbresQualitat(ha.qualitat, hb.qualitat) || !SonIgualsArbresQualitat(hb.qualitat, ha.qualitat),
                   "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL:QUALITY") ||
        c.Valor(a.SRVertical.unitats, b.SRVertical.unitats, "SPATIAL_REFERENCE_SYSTEM:VERTICAL/unitats") ||
        c.Diferent(!SonIgualsArbresQualitat(a.SRVertical.qualitat, b.SRVertical.qualitat) ||
                       !SonIgualsArbresQualitat(b.SRVertical.qualitat, a.SRVertical.qualitat),
                   "SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY"))
        return 1;
    const ExtensioCapa &ea = a.Extensio, &eb = b.Extensio;
    if (c.Real(ea.Env.MinX, eb.Env.MinX, "EXTENT/MinX") || c.Real(ea.Env.MaxX, eb.Env.MaxX, "EXTENT/MaxX") ||
        c.Real(ea.Env.MinY, eb.Env.MinY, "EXTENT/MinY") || c.Real(ea.Env.MaxY, eb.Env.MaxY, "EXTENT/MaxY") ||
        c.Valor(ea.NivellHerenciaEnv, eb.NivellHerenciaEnv, "EXTENT/MinX@nivell") ||
        c.Real(ea.toler_env, eb.toler_env, "EXTENT/toler_env") ||
        c.Diferent(ComparaExtensioCapa(&ea, &eb) != 0, "EXTENT") ||
        c.Diferent(ComparaBD4(&a.TaulaAtributs, &b.TaulaAtributs, 0) != 0, "ATTRIBUTE_DATA") ||
        c.Diferent(ComparaLlinatges(a.llinatge, b.llinatge, 0) != 0, "QUALITY:LINEAGE"))
        return 1;
    const InfoMetaDades &ma = a.InfoMD, &mb = b.InfoMD;
    for (size_t t2 = 0; t2 < 2; ++t2) {
        const PlantillaHTMMetaDades &x = ma.PlantillesHTM[t2], &y = mb.PlantillesHTM[t2];
        const std::string n = std::to_string(t2 + 1);
        if (c.Valor(x.MostrarBuidesHTM, y.MostrarBuidesHTM, md + "MostrarBuidesHTM" + n) ||
            c.Valor(x.PlantillaHTM, y.PlantillaHTM, md + "PlantillaHTM" + n) ||
            c.Textos(x.FitxerHTM, y.FitxerHTM, md + "FitxerHTM" + n) ||
            c.Valor(x.ActualitzarFitxerHTM, y.ActualitzarFitxerHTM, md + "ActualitzarFitxerHTM" + n))
            return 1;
    }
    std::string la, lb;
    for (const EntradaIdioma& e : ma.language)
        la += e.codi + "@" + std::to_string(e.NivellHerencia) + ",";
    for (const EntradaIdioma& e : mb.language)
        lb += e.codi + "@" + std::to_string(e.NivellHerencia) + ",";
    if (c.Valor(la, lb, md + "language"))
        return 1;
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i)
        if (c.Valor(ma.MDIdiom[i].codi, mb.MDIdiom[i].codi, md + "MDIdiom#" + std::to_string(i)))
            return 1;
    if (c.Valor(ma.IdiomaCatala, mb.IdiomaCatala, md + "IdiomaCatala") ||
        c.Valor(ma.IdiomaCastella, mb.IdiomaCastella, md + "IdiomaCastella") ||
        c.Valor(ma.IdiomaAngles, mb.IdiomaAngles, md + "IdiomaAngles") ||
        c.Valor(ma.IdiomaAlternatiu, mb.IdiomaAlternatiu, md + "IdiomaAlternatiu") ||
        c.Diferent(ComparaIntervalsDates(ma.dateStamp, mb.dateStamp) != 0, md + "dateStamp") ||
        c.Valor(ma.NivellHerenciaDateStamp, mb.NivellHerenciaDateStamp, md + "dateStamp@nivell") ||
        c.Organismes(ma.Organismes, mb.Organismes, "METADADES"))
        return 1;
    return 0;
}
