// Copies and comparisons of metadata records: the identifier and template
// cases of DuplicaMetaDades, a copy cut from its hierarchy, the ancestors,
// every field changed alone, and bands on one grid.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "docrel/metadata_copia.h"
#include "docrel/plataformes.h"
#include "prova_metadades_comu.h"
#include "prova_metadades_plenes.h"

namespace {

// Checks the copying and comparing of metadata records, starting from the filled record of
// CreaMetaDadesPlenes. A test duplicates it under some flags, changes one of the two, and then
// looks at the fields directly or asks the comparison. The mutation tables go through the record
// field by field, so a field added to the record needs a row there, and often a value in the
// shared record too. The Compara functions give 0 for equal and 1 for different, whereas the Es
// and Te functions give 1 for yes.
class ProvaCopia : public ProvaMetadades {};

// The whole string must be the base name, an underscore and five digits; which digits is left
// open. The name goes into the pattern as it is, so it may not contain characters special to
// regular expressions. An empty name accepts just the underscore and the digits.
bool EsIdentificadorNou(const std::string& id, const std::string& nom)
{
    return std::regex_match(id, std::regex(nom + "_[0-9]{5}"));
}

TEST_F(ProvaCopia, IdentificadorIPlantilles)
{
    std::unique_ptr<MetaDadesCapa> font = CreaMetaDadesPlenes();
    // Without flags the copy becomes a record of its own: the base capa is kept, the old number
    // 12345 gives way to a new one, and the template and the page made from it are both cleared.
    std::unique_ptr<MetaDadesCapa> nova = DuplicaMetaDades(*font, 0);
    ASSERT_TRUE(nova);
    EXPECT_TRUE(EsIdentificadorNou(nova->FileIdentifier, "capa")) << nova->FileIdentifier;
    EXPECT_FALSE(nova->InfoMD.PlantillesHTM[0].PlantillaHTM);
    EXPECT_FALSE(nova->InfoMD.PlantillesHTM[0].FitxerHTM[0]);

    // With this flag the identifier and both template names are kept, which is what lets the copy
    // compare as equal to its source.
    std::unique_ptr<MetaDadesCapa> igual = DuplicaMetaDades(*font, DUPLICA_MATEIX_IDENTIFICADOR);
    EXPECT_EQ(igual->FileIdentifier, "capa_12345");
    EXPECT_EQ(igual->InfoMD.PlantillesHTM[0].PlantillaHTM, font->InfoMD.PlantillesHTM[0].PlantillaHTM);
    EXPECT_EQ(igual->InfoMD.PlantillesHTM[0].FitxerHTM[0], font->InfoMD.PlantillesHTM[0].FitxerHTM[0]);
    EXPECT_EQ(ComparaMetaDades(igual.get(), font.get(), 0), 0);

    // With no identifier to start from, the base is empty and the new one begins with the
    // underscore.
    font->FileIdentifier.clear();
    EXPECT_TRUE(EsIdentificadorNou(DuplicaMetaDades(*font, 0)->FileIdentifier, ""));
    // Number, folder and extension are all removed before the new number is added:
    // c:\dades\ortofoto.img_00042 leaves ortofoto.
    font->FileIdentifier = "c:\\dades\\ortofoto.img_00042";
    EXPECT_TRUE(EsIdentificadorNou(DuplicaMetaDades(*font, 0)->FileIdentifier, "ortofoto"));
    // A base of 300 characters is cut to 248, and the underscore and five digits add 6, which
    // makes 254.
    EXPECT_EQ(CreaIdentificadorFitxer(std::string(300, 'x')).size(), 248u + 6u);
}

TEST_F(ProvaCopia, LaCopiaNoComparteixRes)
{
    std::unique_ptr<MetaDadesCapa> font = CreaMetaDadesPlenes();
    std::unique_ptr<MetaDadesCapa> copia = DuplicaMetaDades(*font, DUPLICA_MATEIX_IDENTIFICADOR);
    ASSERT_TRUE(copia->AspectesTecnics.PlataformesInstruments);
    // The platform block sits behind a shared pointer, so copying the pointer would give equal
    // records that still affect each other. The addresses must differ, and the write to the copy
    // below must leave the source at 12.
    EXPECT_NE(copia->AspectesTecnics.PlataformesInstruments.get(), font->AspectesTecnics.PlataformesInstruments.get());
    copia->AspectesTecnics.PlataformesInstruments->PathNumber = "99";
    EXPECT_EQ(font->AspectesTecnics.PlataformesInstruments->PathNumber, "12");
    EXPECT_NE(ComparaMetaDades(copia.get(), font.get(), 0), 0);
}

TEST_F(ProvaCopia, SenseJerarquiaTotsElsNivellsA0)
{
    std::unique_ptr<MetaDadesCapa> font = CreaMetaDadesPlenes();
    MetaDadesCapa& f = *font;
    f.NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>();
    f.NivellsSuperiors->NomREL[3] = "c:\\md\\multi.rel";
    // Levels of inheritance are set to non-zero values across the blocks, so that a 0 in the copy
    // shows it was reset there and not merely that it had been 0 from the start.
    f.Identificacio.AlternateTitle[0].NivellHerencia = 3;
    f.Identificacio.language[0].NivellHerencia = 2;
    f.Identificacio.topicCategory.NivellHerencia[2] = 1;
    f.VisioGeneral.NivellHerenciaSummary = 2;
    f.VisioGeneral.NivellHerenciaContentDate = 3;
    f.VisioGeneral.Organismes[0].NivellHerencia = 1;
    f.SRHoritzontal.NivellHerenciaSistema = f.SRHoritzontal.NivellHerenciaResolucio = 3;
    f.SRHoritzontal.NivellHerenciaEscala = 2;
    f.SRVertical.NivellHerencia = 3;
    f.Extensio.NivellHerenciaEnv = 4;
    f.Extensio.NivellHerenciaGeographicIdentifierCode = 1;
    f.InfoMD.language[1].NivellHerencia = 3;
    f.InfoMD.NivellHerenciaIdiomes = 3;
    f.InfoMD.NivellHerenciaDateStamp = 2;
    f.InfoMD.Organismes[0].NivellHerencia = 2;
    f.llinatge.NivellHerenciaLineageStatement = 1;
    f.llinatge.Process[0].NivellHerencia = 3;

    // The identifier flag is not given, so this copy also gets a new identifier.
    std::unique_ptr<MetaDadesCapa> c = DuplicaMetaDades(f, DUPLICA_SENSE_JERARQUIA);
    ASSERT_TRUE(c);
    // Cutting the hierarchy removes each link upwards: the parent's file and identifier, the
    // delegation and the loaded ancestors.
    EXPECT_TRUE(c->parentIdentifierFile.empty());
    EXPECT_TRUE(c->FileIdentifierPare.empty());
    EXPECT_FALSE(c->DelegacioMetaDades);
    EXPECT_FALSE(c->NivellsSuperiors);
    EXPECT_EQ(c->Identificacio.AlternateTitle[0].NivellHerencia, 0);
    EXPECT_EQ(c->Identificacio.language[0].NivellHerencia, 0);
    EXPECT_EQ(c->Identificacio.topicCategory.NivellHerencia[2], 0);
    // The aggregation entry itself survives the cut; only its mark as the series record is taken
    // away.
    EXPECT_EQ(c->Identificacio.AGGREGATION_INFO[0].EsRelDeSerie, 0);
    EXPECT_EQ(c->VisioGeneral.NivellHerenciaSummary, 0);
    EXPECT_EQ(c->VisioGeneral.NivellHerenciaContentDate, 0);
    EXPECT_EQ(c->VisioGeneral.Organismes[0].NivellHerencia, 0);
    // The sum is enough as a check as long as no level is negative, since then it is 0 only if
    // each of the three is.
    EXPECT_EQ(c->SRHoritzontal.NivellHerenciaSistema + c->SRHoritzontal.NivellHerenciaResolucio +
                  c->SRHoritzontal.NivellHerenciaEscala,
              0);
    EXPECT_EQ(c->SRVertical.NivellHerencia, 0);
    EXPECT_EQ(c->Extensio.NivellHerenciaEnv + c->Extensio.NivellHerenciaGeographicIdentifierCode, 0);
    EXPECT_EQ(c->InfoMD.language[1].NivellHerencia, 0);
    EXPECT_EQ(c->InfoMD.NivellHerenciaIdiomes + c->InfoMD.NivellHerenciaDateStamp, 0);
    EXPECT_EQ(c->InfoMD.Organismes[0].NivellHerencia, 0);
    EXPECT_EQ(c->llinatge.NivellHerenciaLineageStatement, 0);
    EXPECT_EQ(c->llinatge.Process[0].NivellHerencia, 0);
    EXPECT_NE(ComparaMetaDades(c.get(), &f, 0), 0);
    // Cutting the hierarchy shows no box to the user.
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCopia, NivellsSuperiors)
{
    std::unique_ptr<MetaDadesCapa> font = CreaMetaDadesPlenes();
    // Name and record of an ancestor share the same index. Only index 1 is filled, so the test can
    // also see that index 0 stays empty in the copy.
    font->NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>();
    font->NivellsSuperiors->NomREL[1] = "c:\\md\\serie.rel";
    font->NivellsSuperiors->MetaDades[1].FileIdentifier = "serie_00002";
    font->NivellsSuperiors->MetaDades[1].VisioGeneral.ContentMaintenance = "mensual";

    std::unique_ptr<MetaDadesCapa> amb = DuplicaMetaDades(*font, DUPLICA_MATEIX_IDENTIFICADOR);
    ASSERT_TRUE(amb->NivellsSuperiors);
    // The ancestors are behind a shared pointer like the platforms, and they too are copied and
    // not shared.
    EXPECT_NE(amb->NivellsSuperiors.get(), font->NivellsSuperiors.get());
    EXPECT_EQ(amb->NivellsSuperiors->NomREL[1], "c:\\md\\serie.rel");
    EXPECT_EQ(amb->NivellsSuperiors->MetaDades[1].VisioGeneral.ContentMaintenance, "mensual");
    EXPECT_TRUE(amb->NivellsSuperiors->NomREL[0].empty());

    EXPECT_FALSE(DuplicaMetaDades(*font, DUPLICA_SENSE_NIVELLS_SUPERIORS)->NivellsSuperiors);
    // Records that differ only in their ancestors are equal.
    std::unique_ptr<MetaDadesCapa> sense = DuplicaMetaDades(*font, DUPLICA_SENSE_NIVELLS_SUPERIORS | 1);
    // The 1 in the flags keeps the identifier; a new one would make the records differ for a
    // reason that has nothing to do with the ancestors.
    EXPECT_EQ(ComparaMetaDades(sense.get(), font.get(), 0), 0);
}

// One named change to a record. The name is printed when an expectation fails, so canvia should
// touch a single thing for the message to point at the cause.
struct Mutacio {
    const char* nom;
    std::function<void(MetaDadesCapa&)> canvia;
};

// Each row works on its own copy of the base, so rows are independent and their order does not
// matter.
TEST_F(ProvaCopia, CadaCampCanviatSolEsDiferent)
{
    using M = MetaDadesCapa;
    // The reference return type is needed: with a deduced type the lambda would return a copy of
    // the block and the change would be lost. It reaches the block of the record passed in, which
    // leaves the base alone only because the duplicate has its own.
    auto plat = [](M& m) -> InfoPlataformaInstrument& { return *m.AspectesTecnics.PlataformesInstruments; };
    // A row proves something only if its new value differs from the one in the full record, as
    // OrigenTesaure going from 1 to 2. Unused language slots are compared as well: the keyword row
    // writes in slot 3, which has no language. Case matters in PlatformShortName, where spot for
    // SPOT is a difference.
    const std::vector<Mutacio> mutacions = {
        {"FileIdentifier", [](M& m) { m.FileIdentifier += "x"; }},
        {"BD_Documental", [](M& m) { m.BD_Documental = "bd"; }},
        {"Id_BD_Documental", [](M& m) { m.Id_BD_Documental = "x"; }},
        {"hierarchyLevel", [](M& m) { m.hierarchyLevel = 1; }},
        {"hierarchyLevelName", [](M& m) { m.hierarchyLevelName = 5; }},
        {"delegation path", [](M& m) { m.DelegacioMetaDades->NomFitxer = "x"; }},
        {"delegation kind", [](M& m) { m.DelegacioMetaDades->TipusDonaMetaDades = 0; }},
        {"no delegation", [](M& m) { m.DelegacioMetaDades.reset(); }},
        {"parentIdentifierFile", [](M& m) { m.parentIdentifierFile = "x"; }},
        {"FileIdentifierPare", [](M& m) { m.FileIdentifierPare = "x"; }},
        {"DatasetTitle", [](M& m) { m.Identificacio.DatasetTitle[1] = "x"; }},
        {"DatasetTitleEnBDDocumental", [](M& m) { m.Identificacio.DatasetTitleEnBDDocumental = 1; }},
        {"AlternateTitle text", [](M& m) { m.Identificacio.AlternateTitle[1].AlternateTitle = "x"; }},
        {"AlternateTitle flag", [](M& m) { m.Identificacio.AlternateTitle[1].EnBDDocumental = 1; }},
        {"AlternateTitle level", [](M& m) { m.Identificacio.AlternateTitle[1].NivellHerencia = 1; }},
        {"AlternateTitle count", [](M& m) { m.Identificacio.AlternateTitle.pop_back(); }},
        {"topicCategory", [](M& m) { m.Identificacio.topicCategory.flag[0] = 1; }},
        {"language code", [](M& m) { m.Identificacio.language[1].codi = "eng"; }},
        {"language level", [](M& m) { m.Identificacio.language[1].NivellHerencia = 2; }},
        {"keyword text", [](M& m) { m.Identificacio.keywords[0].keyword[3] = "x"; }},
        {"keyword_type", [](M& m) { m.Identificacio.keywords[0].keyword_type = 3; }},
        {"keyword_id", [](M& m) { m.Identificacio.keywords[1].keyword_id = 2; }},
        {"OrigenTesaure", [](M& m) { m.Identificacio.keywords[1].OrigenTesaure = 2; }},
        {"keyword count", [](M& m) { m.Identificacio.keywords.pop_back(); }},
        {"keyword-type values", [](M& m) { m.Identificacio.ValorsTipusParaulaClau.push_back({"1", "a"}); }},
        {"keyword-type row length", [](M& m) { m.Identificacio.MidaFilaTipusParaulaClau = 9; }},
        {"keyword-type id field", [](M& m) { m.Identificacio.IndexCampIdTipus = 1; }},
        {"keyword-type name field", [](M& m) { m.Identificacio.IndexCampNomTipus = 2; }},
        {"aggregation path", [](M& m) { m.Identificacio.AGGREGATION_INFO[0].aggregateDatasetIdentifierFile = "x"; }},
        {"aggregation identifier", [](M& m) { m.Identificacio.AGGREGATION_INFO[0].FileIdentifierAgregat = "x"; }},
        {"associationType", [](M& m) { m.Identificacio.AGGREGATION_INFO[0].associationType = 2; }},
        {"EsRelDeSerie", [](M& m) { m.Identificacio.AGGREGATION_INFO[0].EsRelDeSerie = 0; }},
        {"aggregateDataSetIdEntitat", [](M& m) { m.Identificacio.AGGREGATION_INFO[0].aggregateDataSetIdEntitat = "7"; }},
        {"initiativeType", [](M& m) { m.Identificacio.AGGREGATION_INFO[0].initiativeType = 1; }},
        {"objects", [](M& m) { m.VisioGeneral.objects = 'P'; }},
        {"summary text", [](M& m) { m.VisioGeneral.summary[1] = "x"; }},
        {"summary absent", [](M& m) { m.VisioGeneral.summary[1].reset(); }},
        {"SummaryEnBDDocumental", [](M& m) { m.VisioGeneral.SummaryEnBDDocumental = 1; }},
        {"summary level", [](M& m) { m.VisioGeneral.NivellHerenciaSummary = 1; }},
        {"CreationDate", [](M& m) { m.VisioGeneral.CreationDate.Inici.Dia = 9; }},
        {"ActualizationDate", [](M& m) { m.VisioGeneral.ActualizationDate[1].Inici.AnyData = 2022; }},
        {"ContentMaintenance", [](M& m) { m.VisioGeneral.ContentMaintenance = "x"; }},
        {"ContentDate", [](M& m) { m.VisioGeneral.ContentDate.clear(); }},
        {"ContentDate level", [](M& m) { m.VisioGeneral.NivellHerenciaContentDate = 1; }},
        {"overview party", [](M& m) { m.VisioGeneral.Organismes[1].OrganisationName = "x"; }},
        {"TipusFitxer", [](M& m) { m.AspectesTecnics.TipusFitxer = 2; }},
        {"MidaUsuari", [](M& m) { m.AspectesTecnics.MidaUsuari = 12.5 * (1 + 1e-13); }},
        {"MidaUsuariEnBDDocumental", [](M& m) { m.AspectesTecnics.MidaUsuariEnBDDocumental = 1; }},
        {"DescMidaUsuari", [](M& m) { m.AspectesTecnics.DescMidaUsuari[1] = "x"; }},
        {"UbicacioAlternativa", [](M& m) { m.AspectesTecnics.UbicacioAlternativa.reset(); }},
        {"BaseAlternativa", [](M& m) { m.AspectesTecnics.BaseAlternativa = "x"; }},
        {"columns", [](M& m) { m.AspectesTecnics.columns = 11; }},
        {"rows", [](M& m) { m.AspectesTecnics.rows = 21; }},
        {"CostatCellaX", [](M& m) { m.AspectesTecnics.CostatCellaX = 2.5; }},
        {"CostatCellaY", [](M& m) { m.AspectesTecnics.CostatCellaY = 3.5; }},
        {"ResolucioEscanneig_DPI", [](M& m) { m.AspectesTecnics.ResolucioEscanneig_DPI = 1; }},
        {"ResolucioEscanneig_Y_DPI", [](M& m) { m.AspectesTecnics.ResolucioEscanneig_Y_DPI = 1; }},
        {"Ciclat", [](M& m) { m.AspectesTecnics.Ciclat[0] = "c:\\md\\b.pol"; }},
        {"ArcSource", [](M& m) { m.AspectesTecnics.ArcSource = "c:\\md\\b.arc"; }},
        {"QualitatJPEG", [](M& m) { m.AspectesTecnics.QualitatJPEG = 80; }},
        {"comment", [](M& m) { m.AspectesTecnics.comment[2] = "x"; }},
        {"no platforms", [](M& m) { m.AspectesTecnics.PlataformesInstruments.reset(); }},
        {"MissionName", [&](M& m) { plat(m).MissionName = "x"; }},
        {"PlatformShortName", [&](M& m) { plat(m).PlatformShortName = "spot"; }},
        {"PlatformSerialIdentifier", [&](M& m) { plat(m).PlatformSerialIdentifier = "4"; }},
        {"InstrumentFullName", [&](M& m) { plat(m).InstrumentFullName = "x"; }},
        {"TipusEscena", [&](M& m) { plat(m).TipusEscena = "F"; }},
        {"FinalRowNumber", [&](M& m) { plat(m).FinalRowNumber = "37"; }},
        {"RowNumberIsApprox", [&](M& m) { plat(m).RowNumberIsApprox = 1; }},
        {"InstrumentPosition", [&](M& m) { plat(m).InstrumentPosition[2] = 1; }},
        {"position system", [&](M& m) { plat(m).INSTRUMENT_POSITION_SRH.HorizontalSystemIdentifier = "x"; }},
        {"position source", [&](M& m) { plat(m).font_InstrumentPosition.text = "x"; }},
        {"InstrumentAttitude_deg", [&](M& m) { plat(m).InstrumentAttitude_deg[1] = 0; }},
        {"FocalLength_mm", [&](M& m) { plat(m).FocalLength_mm = 1; }},
        {"principal point", [&](M& m) { plat(m).LocalPrincipalPointOfSymmetry[0] = 1; }},
        {"principal point units", [&](M& m) { plat(m).LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH.unitats = "m"; }},
        {"HorizontalSystemDefinition", [](M& m) { m.SRHoritzontal.HorizontalSystemDefinition = 1; }},
        {"HorizontalSystemIdentifier", [](M& m) { m.SRHoritzontal.HorizontalSystemIdentifier = "x"; }},
        {"unitats", [](M& m) { m.SRHoritzontal.unitats = "km"; }},
        {"unitatsY", [](M& m) { m.SRHoritzontal.unitatsY = "km"; }},
        {"FactorDistorsio", [](M& m) { m.SRHoritzontal.FactorDistorsio = 2; }},
        {"system level", [](M& m) { m.SRHoritzontal.NivellHerenciaSistema = 1; }},
        {"resolution", [](M& m) { m.SRHoritzontal.resolution = 6; }},
        {"ResolutionY", [](M& m) { m.SRHoritzontal.ResolutionY = 6; }},
        {"ResolutionUnits", [](M& m) { m.SRHoritzontal.ResolutionUnits = "km"; }},
        {"resolution level", [](M& m) { m.SRHoritzontal.NivellHerenciaResolucio = 1; }},
        {"EquivalentScaleDenominator", [](M& m) { m.SRHoritzontal.EquivalentScaleDenominator = 5000; }},
        {"scale level", [](M& m) { m.SRHoritzontal.NivellHerenciaEscala = 1; }},
        {"horizontal quality",
         [](M& m) { AfegeixMesuraArbreQualitat(m.SRHoritzontal.qualitat, "p", "i", "m", 'N', "1", "m", 0, 0, false); }},
        {"vertical unitats", [](M& m) { m.SRVertical.unitats = "ft"; }},
        {"vertical quality",
         [](M& m) { AfegeixMesuraArbreQualitat(m.SRVertical.qualitat, "p", "i", "m", 'N', "1", "m", 0, 0, false); }},
        {"extent", [](M& m) { m.Extensio.Env.MaxX = 420000; }},
        {"GeographicIdentifierCode", [](M& m) { m.Extensio.GeographicIdentifierCode[1] = "x"; }},
        {"CentreEscenaNominal", [](M& m) { m.Extensio.CentreEscenaNominal = "x"; }},
        {"CartographicPrincipalPointOfSymmetry", [](M& m) { m.Extensio.CartographicPrincipalPointOfSymmetry[2] = 1; }},
        {"EnvGlobal", [](M& m) { m.Extensio.EnvGlobal.MinX = 1; }},
        {"bands", [](M& m) { ConjuntBandesDe(m).Bandes.emplace_back(); }},
        {"relation type", [](M& m) { m.TaulaAtributs.TipusRelacio = 2; }},
        {"lineage", [](M& m) { m.llinatge.Process[0].history = "x"; }},
        {"template", [](M& m) { m.InfoMD.PlantillesHTM[0].PlantillaHTM = "c:\\md\\altra.htm"; }},
        {"template file", [](M& m) { m.InfoMD.PlantillesHTM[1].FitxerHTM[1] = "c:\\md\\x.htm"; }},
        {"MostrarBuidesHTM", [](M& m) { m.InfoMD.PlantillesHTM[0].MostrarBuidesHTM = 1; }},
        {"ActualitzarFitxerHTM", [](M& m) { m.InfoMD.PlantillesHTM[0].ActualitzarFitxerHTM = 0; }},
        {"metadata language", [](M& m) { m.InfoMD.language.pop_back(); }},
        {"metadata language level", [](M& m) { m.InfoMD.language[2].NivellHerencia = 1; }},
        {"slot code", [](M& m) { m.InfoMD.MDIdiom[1].codi = "spa"; }},
        {"slot name", [](M& m) { m.InfoMD.MDIdiom[1].nom = "Angl\xE8s"; }},
        {"IdiomaCatala", [](M& m) { m.InfoMD.IdiomaCatala = 4; }},
        {"IdiomaCastella", [](M& m) { m.InfoMD.IdiomaCastella = 2; }},
        {"IdiomaAngles", [](M& m) { m.InfoMD.IdiomaAngles = 4; }},
        {"IdiomaAlternatiu", [](M& m) { m.InfoMD.IdiomaAlternatiu = 2; }},
        {"dateStamp", [](M& m) { m.InfoMD.dateStamp.Inici.Mes = 7; }},
        {"dateStamp level", [](M& m) { m.InfoMD.NivellHerenciaDateStamp = 1; }},
        {"metadata party", [](M& m) { m.InfoMD.Organismes.clear(); }},
    };
    // The base is built once and is not modified afterwards; the changes go to duplicates.
    std::unique_ptr<MetaDadesCapa> base = CreaMetaDadesPlenes();
    for (const Mutacio& mu : mutacions) {
        // The identifier has to be kept, as a new one would make each row differ whatever its
        // change did.
        std::unique_ptr<MetaDadesCapa> m = DuplicaMetaDades(*base, DUPLICA_MATEIX_IDENTIFICADOR);
        // Equality before the change ensures that the difference found afterwards comes from the
        // change alone. A failure here stops the test, since the rows that follow would mean
        // nothing.
        ASSERT_EQ(ComparaMetaDades(m.get(), base.get(), 0), 0) << mu.nom;
        mu.canvia(*m);
        EXPECT_EQ(ComparaMetaDades(m.get(), base.get(), 0), 1) << mu.nom;
        // The comparison is asked both ways round because rows that add or remove an element leave
        // one list longer. A comparison that walked only the list of its first argument could miss
        // it in one direction.
        EXPECT_EQ(ComparaMetaDades(base.get(), m.get(), 0), 1) << mu.nom;
    }

    // What the comparison leaves out.
    const std::vector<Mutacio> fora = {
        {"ancestors", [](M& m) { m.NivellsSuperiors = std::make_shared<MetaDadesNivellsSuperiors>(); }},
        {"IdiomaMostrar", [](M& m) { m.InfoMD.IdiomaMostrar = 1; }},
        {"topic-category levels", [](M& m) { m.Identificacio.topicCategory.NivellHerencia[2] = 3; }},
        {"nearly equal real", [](M& m) { m.AspectesTecnics.MidaUsuari = 12.5 * (1 + 1e-15); }},
        {"platform names ignoring case", [&](M& m) { plat(m).TipusEscena = "c"; }},
    };
    // These changes must go unnoticed. Reals have a relative tolerance: 12.5 altered by 1e-15 is
    // equal here, while 1e-13 was a difference above. TipusEscena ignores case, unlike
    // PlatformShortName, and the levels of the topic categories do not count although those of the
    // alternate titles do.
    for (const Mutacio& mu : fora) {
        std::unique_ptr<MetaDadesCapa> m = DuplicaMetaDades(*base, DUPLICA_MATEIX_IDENTIFICADOR);
        mu.canvia(*m);
        EXPECT_EQ(ComparaMetaDades(m.get(), base.get(), 0), 0) << mu.nom;
    }
    // With flag 1 the keyword-type tables are left out.
    std::unique_ptr<MetaDadesCapa> m = DuplicaMetaDades(*base, DUPLICA_MATEIX_IDENTIFICADOR);
    // Two parts of the keyword-type table are changed, the values and the index of a field, and
    // the flag has to cover both. Without it the rows above show that either one is a difference.
    m->Identificacio.ValorsTipusParaulaClau.push_back({"1", "a"});
    m->Identificacio.IndexCampIdTipus = 3;
    EXPECT_EQ(ComparaMetaDades(m.get(), base.get(), COMPARA_SENSE_TAULA_TIPUS_PARAULA_CLAU), 0);
    // Two null records are equal, and a null one differs from a real one.
    EXPECT_EQ(ComparaMetaDades(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ComparaMetaDades(m.get(), nullptr, 0), 1);
}

TEST_F(ProvaCopia, IdiomesNomesCodisUsats)
{
    std::unique_ptr<MetaDadesCapa> a = CreaMetaDadesPlenes();
    std::unique_ptr<MetaDadesCapa> b = DuplicaMetaDades(*a, 1);
    // The second record now has a language in slot 2, which is blank in the first, and another
    // name for slot 1.
    b->InfoMD.MDIdiom[2] = {"spa", "Castellano"};
    b->InfoMD.MDIdiom[1].nom = "Angl\xE8s";
    // With the flag, names are ignored and a slot used on one side only does not count, so cat and
    // eng in slots 0 and 1 are enough to match. Without it both changes count.
    EXPECT_EQ(ComparaIdiomesMetaDades(&a->InfoMD, &b->InfoMD, IDIOMES_NOMES_CODIS_USATS), 0);
    EXPECT_EQ(ComparaIdiomesMetaDades(&a->InfoMD, &b->InfoMD, 0), 1);
    // Slot 1 is used in both records and the codes disagree, fra against deu, which is a
    // difference even with the flag.
    a->InfoMD.MDIdiom[1].codi = "fra";
    b->InfoMD.MDIdiom[1].codi = "deu";
    EXPECT_EQ(ComparaIdiomesMetaDades(&a->InfoMD, &b->InfoMD, IDIOMES_NOMES_CODIS_USATS), 1);
    // Once both records name slot 1 as their alternative language, its code may differ: the slot
    // plays the same part in each.
    a->InfoMD.IdiomaAlternatiu = b->InfoMD.IdiomaAlternatiu = 1;
    EXPECT_EQ(ComparaIdiomesMetaDades(&a->InfoMD, &b->InfoMD, IDIOMES_NOMES_CODIS_USATS), 0);
}

TEST_F(ProvaCopia, ContingutIdentificacio)
{
    IdentificacioCapa id;
    EXPECT_EQ(TeContingutIdentificacio(id, 4), 0);
    // A keyword with text is added to an otherwise empty block, and the answer must stay 0.
    id.keywords.emplace_back();
    id.keywords[0].keyword[0] = "k";
    EXPECT_EQ(TeContingutIdentificacio(id, 4), 0);  // keywords do not count
    id.DatasetTitle[2] = "t";
    // The title is in slot 2, so asking about slot 0 finds nothing and asking about slot 2 finds
    // it. Index 7 names no slot and covers all of them.
    EXPECT_EQ(TeContingutIdentificacio(id, 0), 0);
    EXPECT_EQ(TeContingutIdentificacio(id, 2), 1);
    EXPECT_EQ(TeContingutIdentificacio(id, 7), 1);
    IdentificacioCapa agregacio;
    // An aggregation entry with its default values is not content. It counts as soon as one of its
    // fields is set, here the type of initiative.
    agregacio.AGGREGATION_INFO.emplace_back();
    EXPECT_EQ(TeContingutIdentificacio(agregacio, 4), 0);
    agregacio.AGGREGATION_INFO[0].initiativeType = 2;
    EXPECT_EQ(TeContingutIdentificacio(agregacio, 4), 1);
}

TEST_F(ProvaCopia, MateixaGeometriaBanda)
{
    std::unique_ptr<MetaDadesCapa> a = CreaMetaDadesPlenes();
    // The figures agree with each other: a width of 10000 over 10 columns gives the cell side of
    // 1000, and so does a height of 20000 over 20 rows.
    DescriptorBanda banda;
    banda.Columnes = 10;
    banda.Files = 20;
    banda.Extensio.Env = {400000, 410000, 4600000, 4620000};
    banda.CostatCellaX = 1000;
    ConjuntBandesDe(*a).Bandes = {banda};
    // The duplicate is made after the band is in place, so both records have it. In the calls
    // below each record is followed by the index of its band, and the last argument says whether
    // the cell side is compared too.
    std::unique_ptr<MetaDadesCapa> b = DuplicaMetaDades(*a, 1);
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 0, *b, 0, 1), 1);
    // Near 410000 two neighbouring float values are about 0.03 apart, so a shift of 0.001 is below
    // what a float can tell.
    ConjuntBandesDe(*b).Bandes[0].Extensio.Env.MaxX = 410000.001;  // within float tolerance
    b->SRHoritzontal.unitats = "M";                       // case ignored
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 0, *b, 0, 1), 1);
    ConjuntBandesDe(*b).Bandes[0].CostatCellaX = 1001;
    // The sides are now 1000 and 1001. The bands still match when the last argument is 0 and stop
    // matching when it is 1.
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 0, *b, 0, 0), 1);
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 0, *b, 0, 1), 0);
    // The number of columns is compared whatever the last argument is.
    ConjuntBandesDe(*b).Bandes[0].Columnes = 11;
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 0, *b, 0, 0), 0);
    // A new duplicate discards the changes made so far, so the distortion factor is the one thing
    // that differs in the next check.
    b = DuplicaMetaDades(*a, 1);
    b->SRHoritzontal.FactorDistorsio = 1.0000001;
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 0, *b, 0, 0), 0);
    // The first record has a single band, so index 1 is out of range, and the answer is 0.
    EXPECT_EQ(EsMateixaGeometriaBanda(*a, 1, *b, 0, 0), 0);
}

}  // namespace
