// A metadata record with every block of the second level, the languages, the
// platforms and the ancestors filled, for the copy, compare and round-trip
// tests.
#pragma once
#include <memory>
#include <string>

#include "docrel/metadata.h"
#include "docrel/plataformes.h"

// Builds in memory one metadata record with its blocks filled, so that a field lost, swapped or
// left out by a copy, a comparison or a round trip shows up. CreaMetaDadesPlenes starts from the
// record that CreaMetaDades gives and overwrites it block by block, with DataProva and
// OrganismeProva supplying dates and parties. DataProva sets the start date alone and leaves the
// rest of the interval as initialised. The paths are mere text and no file is opened. Tests
// compare against literal values used here, such as capa_12345, so a change must be carried over
// to them.
inline IntervalDataHora DataProva(int16_t any, uint8_t mes, uint8_t dia)
{
    IntervalDataHora d;
    InicialitzaIntervalDates(d);
    d.Inici.AnyData = any;
    d.Inici.Mes = mes;
    d.Inici.Dia = dia;
    return d;
}

// The name is also used in the link, so parties with different names differ in their online
// resource too.
inline DadesOrganisme OrganismeProva(uint8_t rol, const std::string& nom)
{
    DadesOrganisme o;
    o.role = rol;
    o.OrganisationName = nom;
    o.RecursosEnLinia.push_back({"http://" + nom + ".example", 1});
    return o;
}

// Catalan and English slots; a raster with a cartographic system.
inline std::unique_ptr<MetaDadesCapa> CreaMetaDadesPlenes()
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    MetaDadesCapa& m = *md;
    m.FileIdentifier = "capa_12345";
    m.Id_BD_Documental = "bd";
    m.parentIdentifierFile = "c:\\md\\multi.rel";
    m.FileIdentifierPare = "multi_00001";
    m.DelegacioMetaDades = DelegacioMetaDades{"c:\\md\\altra.rel", 1};
    // The slots are cleared first because the created record may already have languages in them.
    // After this exactly two are in use, and the Idioma indices below must agree with their
    // positions: 0 for cat, 1 for eng, and the no-language mark for the other two.
    m.InfoMD.MDIdiom = {};
    m.InfoMD.MDIdiom[0] = {"cat", "Catal\xE0"};
    m.InfoMD.MDIdiom[1] = {"eng", "English"};
    m.InfoMD.IdiomaCatala = 0;
    m.InfoMD.IdiomaAngles = 1;
    m.InfoMD.IdiomaCastella = m.InfoMD.IdiomaAlternatiu = SENSE_IDIOMA_METADADES;
    // These are the languages listed in the record, apart from the slots that hold texts: fra is
    // listed here without having a slot.
    m.InfoMD.language = {{"cat", 0}, {"eng", 0}, {"fra", 0}};
    m.InfoMD.dateStamp = DataProva(2020, 5, 6);
    m.InfoMD.Organismes.push_back(OrganismeProva(2, "editor"));
    m.InfoMD.PlantillesHTM[0].PlantillaHTM = "c:\\md\\plantilla.htm";
    m.InfoMD.PlantillesHTM[0].FitxerHTM[0] = "c:\\md\\capa_cat.htm";

    IdentificacioCapa& id = m.Identificacio;
    id.DatasetTitle[0] = "T\xEDtol";
    id.DatasetTitle[1] = "Title";
    id.AlternateTitle = {{"Primer", 0, 0}, {"Segon", 0, 0}};
    id.language = {{"cat", 0}, {"spa", 0}};
    id.topicCategory.flag[2] = id.topicCategory.flag[13] = 1;
    // One free keyword with a type and one tied to a thesaurus by origin and identifier, so both
    // kinds take part.
    ParaulaClau lliure;
    lliure.keyword[0] = "Boscos";
    lliure.keyword[1] = "Forests";
    lliure.keyword_type = 2;
    ParaulaClau tesaure;
    tesaure.keyword[0] = "Agricultura";
    tesaure.keyword[1] = "Agriculture";
    tesaure.OrigenTesaure = 1;
    tesaure.keyword_id = 1;
    id.keywords = {lliure, tesaure};
    InfoAgregacio a;
    a.aggregateDatasetIdentifierFile = "c:\\md\\serie.rel";
    a.FileIdentifierAgregat = "serie_00002";
    a.associationType = 3;
    a.EsRelDeSerie = 1;
    a.initiativeType = 4;
    id.AGGREGATION_INFO = {a};

    VisioGeneralCapa& v = m.VisioGeneral;
    v.objects = 'I';
    v.summary[0] = "Resum\r\nde dues l\xEDnies";
    v.summary[1] = "Summary";
    v.CreationDate = DataProva(2019, 1, 2);
    v.ActualizationDate = {DataProva(2019, 2, 3), DataProva(2021, 4, 5)};
    v.ContentDate = {DataProva(1999, 99, 99)};
    v.ContentMaintenance = "anual";
    v.Organismes = {OrganismeProva(0, "coordinador"), OrganismeProva(2, "editorial")};

    AspectesTecnicsCapa& t = m.AspectesTecnics;
    t.TipusFitxer = 1;
    t.MidaUsuari = 12.5;
    t.DescMidaUsuari[0] = "Mida";
    t.DescMidaUsuari[1] = "Size";
    t.UbicacioAlternativa = "c:\\alt";
    t.BaseAlternativa = "base";
    t.columns = 10;
    t.rows = 20;
    // X and Y get different values, here and in the scanning resolution, so that swapping them
    // would show. The sides are not derived from the extent: 10000 units over 10 columns would
    // give 1000, not 2.
    t.CostatCellaX = 2;
    t.CostatCellaY = 3;
    t.ResolucioEscanneig_DPI = 300;
    t.ResolucioEscanneig_Y_DPI = 301;
    t.Ciclat = {"c:\\md\\a.pol"};
    t.ArcSource = "c:\\md\\a.arc";
    t.QualitatJPEG = 75;
    t.comment[0] = "comentari\r\n";
    // The platform block is held by a shared pointer, which is why copying the record member by
    // member would leave both records pointing at the same block.
    auto p = std::make_shared<InfoPlataformaInstrument>();
    p->PlatformFullName = "Satellite Pour l'Observation de la Terre";
    p->PlatformShortName = "SPOT";
    p->PlatformSerialIdentifier = "5";
    p->MissionName = "SPOT-5";
    p->InstrumentFullName = "High Resolution Geometric";
    p->InstrumentShortName = "HRG";
    p->TipusEscena = "C";
    p->PathNumber = "12";
    p->RowNumber = "34";
    p->FinalRowNumber = "36";
    p->InstrumentPosition = {400000, 4600000, 830000};
    p->INSTRUMENT_POSITION_SRH = {0, "UTM-31N-WGS84", "m"};
    p->font_InstrumentPosition.tipus = ReferenciaMissatge::LITERAL;
    p->font_InstrumentPosition.text = "GPS propi";
    p->InstrumentAttitude_deg = {0.5, 1e300, -0.25};
    p->font_InstrumentAttitude_deg.text = "INS";
    p->FocalLength_mm = 1082;
    p->LocalPrincipalPointOfSymmetry = {0.01, -0.02};
    p->LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH = {1, "", "mm"};
    t.PlataformesInstruments = p;

    SistemaReferenciaHoritzontal& h = m.SRHoritzontal;
    h.HorizontalSystemDefinition = 0;
    h.HorizontalSystemIdentifier = "UTM-31N-ED50";
    h.unitats = h.unitatsY = "m";
    h.resolution = h.ResolutionY = 5;
    h.ResolutionUnits = "m";
    h.EquivalentScaleDenominator = 25000;
    m.SRVertical.unitats = "m";
    m.Extensio.Env = {400000, 410000, 4600000, 4620000};
    m.Extensio.GeographicIdentifierCode[0] = "Lleida";
    m.Extensio.GeographicIdentifierCode[1] = "Lerida";
    m.Extensio.CentreEscenaNominal = "41N 1E";
    m.Extensio.CartographicPrincipalPointOfSymmetry = {405000, 4610000, 300};
    // It differs from Env in MinX and MaxY, so a mix-up of the two extents cannot pass unnoticed.
    m.Extensio.EnvGlobal = {399000, 410000, 4600000, 4621000};
    ProcesLlinatge pas;
    pas.history = "programa";
    // Tests change or read Process[0], so at least one step must exist. Bands are not added here;
    // a test that needs them puts in its own.
    m.llinatge.Process.push_back(pas);
    return md;
}
