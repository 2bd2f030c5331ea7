// The second level of a layer's REL: a record with every block written and
// read back equal, and the edge cases of titles, old parties, user size,
// principal point, global envelope and solar dates.
#include <gtest/gtest.h>

#include "docrel/metadata_copia.h"
#include "docrel/plataformes.h"
#include "docrel/segon_nivell.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "prova_metadades_comu.h"
#include "prova_metadades_plenes.h"

namespace {

class ProvaSegonNivell : public ProvaMetadades {
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so it is in place for as long as
        // the platforms are.
        ProvaMetadades::SetUp();
        InicialitzaPlataformesISensors();
    }
    void TearDown() override
    {
        ReiniciaPlataformes();
        ProvaMetadades::TearDown();
    }
    static std::string Clau(const char* seccio, const char* clau, const std::string& rel)
    {
        // The default text tells a missing key from an empty one, which would read as "".
        return LlegeixCadenaINI(seccio, clau, "<absent>", 512, Nom(rel));
    }
};

// Head of a version 5.0 REL. Every file placed by these tests starts with it, except the 4.1 one
// of OrganismesAntics.
constexpr const char* VERSIO = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";

TEST_F(ProvaSegonNivell, TotsElsBlocsTornenIguals)
{
    std::unique_ptr<MetaDadesCapa> original = CreaMetaDadesPlenes();
    DescriptorBanda banda;
    banda.Extensio.Env = original->Extensio.EnvGlobal;
    ConjuntBandesDe(*original).Bandes = {banda};
    original->VisioGeneral.ContentDate.push_back(DataProva(2001, 3, 99));
    Posa("capaI.rel", VERSIO);
    ASSERT_EQ(EscriuMetaDadesNivell2(Nom("capaI.rel"), *original, NIVELL2_SENSE_CANVIS), 0);
    const std::string escrit = Desa("capaI.rel");
    EXPECT_NE(escrit.find("MissionName=STB#\r\n"), std::string::npos) << escrit;
    // The break in the summary goes out as the mark, and the accented letter as one ANSI byte.
    EXPECT_NE(escrit.find("summary=Resum <br REL>de dues l\xEDnies\r\n"), std::string::npos) << escrit;
    // The second keyword is written by its identifier alone, with no text key next to it.
    EXPECT_NE(escrit.find("keyword_id2=1\r\n"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("keyword2="), std::string::npos) << escrit;
    // Category codes take three digits each and are joined by commas in one key.
    EXPECT_NE(escrit.find("topicCategory=003,014\r\n"), std::string::npos) << escrit;
    // The global envelope is written bound by bound and not as a whole: this record has a key for
    // its minimum X and none for its maximum X.
    EXPECT_NE(escrit.find("MinXGlobal=399000\r\n"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("MaxXGlobal"), std::string::npos) << escrit;

    // A copy of the original with some blocks emptied, so that those can be equal again only if
    // the read fills them. The fields not emptied here are equal from the start, and for them the
    // comparison shows just that the read does not spoil them.
    std::unique_ptr<MetaDadesCapa> llegit = DuplicaMetaDades(*original, DUPLICA_MATEIX_IDENTIFICADOR);
    llegit->Identificacio.AlternateTitle.clear();
    llegit->Identificacio.keywords.clear();
    llegit->VisioGeneral.summary = {};
    llegit->VisioGeneral.Organismes.clear();
    llegit->AspectesTecnics.PlataformesInstruments.reset();
    llegit->Extensio.GeographicIdentifierCode = {};
    ASSERT_EQ(LlegeixMetaDadesNivell2(Nom("capaI.rel"), *llegit, 0), 0) << Transcripcio();
    // The full comparison comes first; the ones by block that follow show which part differs.
    EXPECT_EQ(ComparaMetaDades(llegit.get(), original.get(), COMPARA_SENSE_TAULA_TIPUS_PARAULA_CLAU), 0);
    EXPECT_EQ(ComparaIdentificacioCapa(&llegit->Identificacio, &original->Identificacio, 1), 0);
    EXPECT_EQ(ComparaVisioGeneralCapa(llegit->VisioGeneral, llegit->AspectesTecnics, original->VisioGeneral,
                                      original->AspectesTecnics),
              0);
    // The copy had its platforms removed above, so this stops the test if the read did not make
    // them again.
    ASSERT_TRUE(llegit->AspectesTecnics.PlataformesInstruments);
    EXPECT_EQ(ComparaInfoPlataformaInstrument(llegit->AspectesTecnics.PlataformesInstruments.get(),
                                              original->AspectesTecnics.PlataformesInstruments.get()),
              0);
    EXPECT_EQ(ComparaExtensioCapa(&llegit->Extensio, &original->Extensio), 0);
    EXPECT_EQ(Quadres(), 0);

    // Written again and read once more, nothing changes.
    ASSERT_EQ(EscriuMetaDadesNivell2(Nom("capaI.rel"), *llegit, NIVELL2_SENSE_CANVIS), 0);
    Desa("capaI.rel");
    // This copy is not emptied: reading over a full record must replace its lists, not add the
    // same entries a second time.
    std::unique_ptr<MetaDadesCapa> altre = DuplicaMetaDades(*llegit, DUPLICA_MATEIX_IDENTIFICADOR);
    ASSERT_EQ(LlegeixMetaDadesNivell2(Nom("capaI.rel"), *altre, 0), 0);
    EXPECT_EQ(ComparaMetaDades(altre.get(), llegit.get(), 0), 0);
}

TEST_F(ProvaSegonNivell, TitolsAlternatiusSenseForats)
{
    // Titles 2 and 4 are empty and blank. Both must be skipped without ending the list, so A, B
    // and C are read.
    Posa("a.rel", std::string(VERSIO) +
                      "[IDENTIFICATION]\r\nAlternateTitle1=A\r\nAlternateTitle2=\r\nAlternateTitle3=B\r\n"
                      "AlternateTitle4=\"   \"\r\nAlternateTitle5=C\r\n");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    LlegeixMetaDadesNivell2(Nom("a.rel"), *md, 0);
    ASSERT_EQ(md->Identificacio.AlternateTitle.size(), 3u);
    EXPECT_EQ(md->Identificacio.AlternateTitle[1].AlternateTitle, "B");
    EXPECT_EQ(md->Identificacio.AlternateTitle[2].AlternateTitle, "C");
    md->Identificacio.AlternateTitle.push_back({"  ", 0, 0});  // blank: skipped, no internal error
    md->Identificacio.AlternateTitle.push_back({"D", 0, 1});   // inherited: not written
    EXPECT_EQ(EscriuMetaDadesNivell2(Nom("a.rel"), *md, NIVELL2_SENSE_CANVIS), 0);
    // The titles are numbered again without gaps: B moves from key 3 to 2 and C from 5 to 3. Keys
    // 4 and 5 of the old file must go, or C would be read twice.
    EXPECT_EQ(Clau("IDENTIFICATION", "AlternateTitle2", "a.rel"), "B");
    EXPECT_EQ(Clau("IDENTIFICATION", "AlternateTitle3", "a.rel"), "C");
    EXPECT_EQ(Clau("IDENTIFICATION", "AlternateTitle4", "a.rel"), "<absent>");
    EXPECT_EQ(Clau("IDENTIFICATION", "AlternateTitle5", "a.rel"), "<absent>");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaSegonNivell, OrganismesAntics)
{
    // In version 4.1 each party has a key named after its role, instead of a numbered section.
    Posa("v41.rel", "[VERSIO]\r\nVersMetaDades=4\r\nSubVersMetaDades=1\r\n"
                    "[OVERVIEW]\r\nEditor1=Y\r\nCoordinador=X\r\n");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    EXPECT_EQ(LlegeixMetaDadesNivell2(Nom("v41.rel"), *md, 0), 0);
    ASSERT_EQ(md->VisioGeneral.Organismes.size(), 2u);
    // The coordinator comes first although the file names the editor before it, so the order does
    // not follow the file. The old key decides the role: 0 for Coordinador and 2 for Editor1.
    EXPECT_EQ(md->VisioGeneral.Organismes[0].OrganisationName, "X");
    EXPECT_EQ(md->VisioGeneral.Organismes[0].role, 0);
    EXPECT_EQ(md->VisioGeneral.Organismes[1].OrganisationName, "Y");
    EXPECT_EQ(md->VisioGeneral.Organismes[1].role, 2);
    // Writing turns the parties into the numbered sections and deletes the old keys, so that no
    // party is in the file in both forms.
    EXPECT_EQ(EscriuMetaDadesNivell2(Nom("v41.rel"), *md, NIVELL2_SENSE_CANVIS), 0);
    EXPECT_EQ(Clau("OVERVIEW", "nOrganismes", "v41.rel"), "2");
    EXPECT_EQ(Clau("OVERVIEW:ORGANISME_2", "OrganisationName", "v41.rel"), "Y");
    EXPECT_EQ(Clau("OVERVIEW", "Coordinador", "v41.rel"), "<absent>");
    EXPECT_EQ(Clau("OVERVIEW", "Editor1", "v41.rel"), "<absent>");

    Posa("dos.rel", std::string(VERSIO) + "[OVERVIEW]\r\nnOrganismes=two\r\n");
    // The count is not a number, which sets bit 16 of the result. The record still holds the two
    // parties read before, and these must be gone afterwards.
    EXPECT_EQ(LlegeixMetaDadesNivell2(Nom("dos.rel"), *md, 0) & 16, 16);
    EXPECT_TRUE(md->VisioGeneral.Organismes.empty());
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("Wrong value two in key nOrganismes"), std::string::npos) << q[0];
}

TEST_F(ProvaSegonNivell, MidaUsuariErronia)
{
    Posa("m.rel", std::string(VERSIO) +
                      "[OVERVIEW:ASPECTES_TECNICS]\r\nMidaUsuari=abc\r\nDescMidaUsuari=Descripcio\r\n");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    EXPECT_EQ(LlegeixMetaDadesNivell2(Nom("m.rel"), *md, 0) & 16, 16);
    // A size that cannot be read is left as not set, 1e300, and its description is dropped with
    // it, though the file has a valid one.
    EXPECT_EQ(md->AspectesTecnics.MidaUsuari, 1e300);
    EXPECT_FALSE(md->AspectesTecnics.DescMidaUsuari[0]);
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("Parameter \"MidaUsuari\""), std::string::npos) << q[0];
}

TEST_F(ProvaSegonNivell, PuntPrincipalIEnvolupantGlobal)
{
    Posa("lI.rel", std::string(VERSIO) + "[EXTENT]\r\nCartographicPrincipalPointOfSymmetry=1,2,3\r\n");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    // Both fields are set before the read, which depends on them: for this layer the point in the
    // file is ignored and stays not set.
    md->VisioGeneral.objects = 'I';
    md->SRHoritzontal.HorizontalSystemDefinition = 1;  // local
    LlegeixMetaDadesNivell2(Nom("lI.rel"), *md, 0);
    EXPECT_EQ(md->Extensio.CartographicPrincipalPointOfSymmetry[0], 1e300);
    // Set by hand, since the read does not give it, to check that the writer leaves the point out
    // as well.
    md->Extensio.CartographicPrincipalPointOfSymmetry = {1, 2, 3};
    md->Extensio.Env = {0, 10, 0, 20};
    md->Extensio.EnvGlobal = md->Extensio.Env;
    md->Extensio.EnvGlobal.MaxY = 1e300;  // not set: deleted, never written as 1e+300
    // The file already has two global bounds and the point is gone, so the checks below cover both
    // deleting old keys and not writing new ones. Searching for "Global" finds any of the bounds.
    Posa("lI.rel", std::string(VERSIO) + "[EXTENT]\r\nMinXGlobal=-5\r\nMaxYGlobal=40\r\n");
    EXPECT_EQ(EscriuMetaDadesNivell2(Nom("lI.rel"), *md, NIVELL2_SENSE_CANVIS), 0);
    const std::string escrit = Desa("lI.rel");
    EXPECT_EQ(escrit.find("Global"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("CartographicPrincipalPointOfSymmetry"), std::string::npos) << escrit;
}

TEST_F(ProvaSegonNivell, DatesAmbHoraSolar)
{
    IntervalDataHora solar = DataProva(2003, 6, 21);
    solar.Inici.TipusHora = TIPUS_HORA_SOLAR_MITJANA;
    solar.Inici.Hora = 12;
    solar.Inici.Minut = 0;
    solar.Inici.ValorReal = 2.5;
    std::string text;
    // The text comes from the library's own formatter, so the test asks that it can be read back
    // and does not fix how it is spelled. The span covers the single interval.
    ASSERT_EQ(FormataLlistaIntervalsDates(text, std::span<const IntervalDataHora>(&solar, 1)), 0);
    // The same text goes into two keys that hold lists of dates and into CreationDate, which holds
    // one, so both ways of reading have to know the solar time.
    Posa("s.rel", std::string(VERSIO) + "[OVERVIEW]\r\nContentDate=" + text + "\r\nCreationDate=" + text +
                      "\r\nActualizationDate=" + text + "\r\n");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    EXPECT_EQ(LlegeixMetaDadesNivell2(Nom("s.rel"), *md, 0), 0) << text << Transcripcio();
    ASSERT_EQ(md->VisioGeneral.ContentDate.size(), 1u);
    EXPECT_EQ(md->VisioGeneral.ContentDate[0].Inici.TipusHora, TIPUS_HORA_SOLAR_MITJANA);
    EXPECT_EQ(md->VisioGeneral.CreationDate.Inici.TipusHora, TIPUS_HORA_SOLAR_MITJANA);
    EXPECT_EQ(md->VisioGeneral.ActualizationDate.size(), 1u);
}

}  // namespace
