// The user's organisation of the parameter file, as the table layer keeps it
// and as the installer's organisation dialog edits it.
#include <gtest/gtest.h>

#include <string>

#include "dbf/param_rel.h"
#include "docrel/organisme.h"
#include "docrel/prova_organisme_comu.h"
#include "general/ini.h"
#include "general/jocarac.h"

namespace {

// The user's organisation is reset with the rest of the process state.
using ProvaOrganismeUsuari = ProvaOrganisme;

const std::string PARAMETRES =
    "[Orvalis]\r\nImgDir=c:\\mapes\r\n"
    "[ORGANISME]\r\nIndividualName=Anna Puig\r\nOrganisationName=ICGC\r\nn_onlineResource=2\r\n"
    "[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=http://www.icgc.cat\r\nfunction=002\r\n"
    "[ORGANISME:ONLINE_RESOURCE_2]\r\nlinkage=ftp://icgc\r\nfunction=001\r\n";

TEST_F(ProvaOrganismeUsuari, EmptyWhenThereIsNothingToRead)
{
    struct Cas {
        const char* nom;
        std::string contingut;  // of c:\org\Orvalis.par; empty: no file
        int quadres;
    };
    for (const Cas& cas : std::vector<Cas>{
             {"no file", "", 0},
             {"no section", "[Orvalis]\r\nImgDir=x\r\n", 0},
             {"a section without data", "[ORGANISME]\r\nrole=000\r\nn_onlineResource=0\r\n", 0},
             {"a wrong section", "[ORGANISME]\r\nOrganisationName=ICGC\r\nrole=abc\r\n", 1},
             {"the database marker", "[ORGANISME]\r\norigen=#BD_DOCUMENTAL#\r\nrole=010\r\n", 1},
         }) {
        SCOPED_TRACE(cas.nom);
        ReiniciaOrganismeUsuari();
        ReiniciaCauINI();
        std::filesystem::remove(Arrel() / "transcripcio.txt");
        std::filesystem::remove(Cami("Orvalis.par"));
        if (!cas.contingut.empty())
            Posa("Orvalis.par", cas.contingut);
        for (uint8_t rol : {INDEX_ROL_DESCONEGUT, INDEX_ROL_PROCESSADOR}) {
            DadesOrganisme o = DonaOrganismeUsuari(Nom("Orvalis.par"), rol);
            DadesOrganisme buit;
            buit.role = rol;
            EXPECT_EQ(ComparaOrganismes(o, buit, 0), 0);
        }
        // Read once: a wrong section is reported once.
        EXPECT_EQ(Quadres(), cas.quadres) << Transcripcio();
    }
}

TEST_F(ProvaOrganismeUsuari, TheOrganisationWithTheRoleAsked)
{
    Posa("Orvalis.par", PARAMETRES);
    DadesOrganisme o = DonaOrganismeUsuari(Nom("Orvalis.par"), INDEX_ROL_DESCONEGUT);
    EXPECT_EQ(o.role, INDEX_ROL_DESCONEGUT);
    EXPECT_EQ(o.IndividualName, "Anna Puig");
    EXPECT_EQ(o.OrganisationName, "ICGC");
    ASSERT_EQ(o.RecursosEnLinia.size(), 2u);
    EXPECT_EQ(o.RecursosEnLinia[0].linkage, "http://www.icgc.cat");
    EXPECT_EQ(o.RecursosEnLinia[0].function, 2);
    EXPECT_EQ(o.RecursosEnLinia[1].function, 1);

    DadesOrganisme processador = DonaOrganismeUsuari(Nom("Orvalis.par"), INDEX_ROL_PROCESSADOR);
    EXPECT_EQ(processador.role, INDEX_ROL_PROCESSADOR);
    o.role = INDEX_ROL_PROCESSADOR;
    EXPECT_EQ(ComparaOrganismes(o, processador, 0), 0);

    // The parameter file found at start-up stands for an empty name.
    ReiniciaOrganismeUsuari();
    EXPECT_TRUE(DonaOrganismeUsuari("", 6).OrganisationName.empty());
    ReiniciaOrganismeUsuari();
    CamiFitxerParametres = Nom("Orvalis.par");
    EXPECT_EQ(DonaOrganismeUsuari("", 6).OrganisationName, "ICGC");
}

TEST_F(ProvaOrganismeUsuari, ReadOnceAndNeverSharedWithTheCaller)
{
    Posa("Orvalis.par", PARAMETRES);
    const std::string f = Nom("Orvalis.par");
    DadesOrganisme copia = DonaOrganismeUsuari(f, INDEX_ROL_DESCONEGUT);

    // The caller's copy is its own: growing, shrinking or dropping its
    // resources leaves the kept organisation whole.
    copia.RecursosEnLinia.push_back({"http://nou", 4});
    copia.RecursosEnLinia.erase(copia.RecursosEnLinia.begin());
    AlliberaRecursosOrganisme(&copia);
    EXPECT_EQ(DonaOrganismeUsuari(f, INDEX_ROL_DESCONEGUT).RecursosEnLinia.size(), 2u);

    // Read once: a change of the file is not seen until the kept one is forgotten.
    EscriuCadenaINI("ORGANISME", "OrganisationName", "Nova", f);
    EXPECT_EQ(DonaOrganismeUsuari(f, INDEX_ROL_DESCONEGUT).OrganisationName, "ICGC");
    ReiniciaOrganismeUsuari();
    EXPECT_EQ(DonaOrganismeUsuari(f, INDEX_ROL_DESCONEGUT).OrganisationName, "Nova");

    // Another file is another organisation.
    Posa("altre.par", "[ORGANISME]\r\nOrganisationName=Altra\r\n");
    EXPECT_EQ(DonaOrganismeUsuari(Nom("altre.par"), INDEX_ROL_DESCONEGUT).OrganisationName, "Altra");
    EXPECT_TRUE(DonaOrganismeUsuari(Nom("altre.par"), INDEX_ROL_DESCONEGUT).RecursosEnLinia.empty());
}

TEST_F(ProvaOrganismeUsuari, TheDialogsEditIsWrittenBackWithRole13)
{
    Posa("Orvalis.par", PARAMETRES);
    const std::string f = Nom("Orvalis.par");
    // What the organisation dialog does: edit its copy, delete the first
    // resource, change a name, write it back with default role 13 on OK.
    DadesOrganisme o = DonaOrganismeUsuari(f, INDEX_ROL_DESCONEGUT);
    o.RecursosEnLinia.erase(o.RecursosEnLinia.begin());
    o.PositionName = "Cap";
    EXPECT_EQ(EscriuOrganisme(o, "ORGANISME", f, INDEX_ROL_DESCONEGUT), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, f);
    EXPECT_EQ(LlegeixFitxer(Cami("Orvalis.par")),
              "[Orvalis]\r\nImgDir=c:\\mapes\r\n\r\n"
              "[ORGANISME]\r\nIndividualName=Anna Puig\r\nOrganisationName=ICGC\r\nn_onlineResource=1\r\n"
              "PositionName=Cap\r\n\r\n"
              "[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=ftp://icgc\r\nfunction=001\r\n");

    ReiniciaOrganismeUsuari();
    EXPECT_EQ(ComparaOrganismes(DonaOrganismeUsuari(f, INDEX_ROL_DESCONEGUT), o, 0), 0);
}

}  // namespace
