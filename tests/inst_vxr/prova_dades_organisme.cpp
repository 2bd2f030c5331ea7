// The organisation dialog on the parameter file and on a caller's record,
// driven by scripts: what it shows, what OK saves and what Cancel leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "comu/sistema_prova.h"
#include "dbf/param_rel.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "inst_vxr/dades_organisme.h"
#include "plataforma/dialegs.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// The dialog receives this Windows-style path, while Parametres() names the same file through the
// Linux tree under Arrel(). The two must stay in step, or the tests would read a file the dialog
// never wrote.
constexpr const char* PARAMETRES = "C:\\Orvalis\\Orvalis.par";

// The usual course of a test is to write the parameter file, queue a script with UsaGuio, open the
// dialog, which plays the script, and then read the saved file, the record or the transcript. In a
// script, a "dialeg" line names the button that ends its block. A button other than OK or Cancel
// leaves the dialog open, and the next "dialeg" block carries on in it.
class ProvaDadesOrganisme : public SistemaProva {
protected:
    void SetUp() override
    {
        // The base comes first because Arrel() is used on the next line. A failed ASSERT here
        // skips the test body, but TearDown still runs.
        SistemaProva::SetUp();
        fs::create_directories(Arrel() / "drive_c" / "Orvalis");
        setenv("ORVALIS_DIALEGS", (std::string(VX_FONTS_DIR) + "/recursos/dialegs").c_str(), 1);
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES),
                  0);
        // The scripts and the expected transcript hold English texts such as "Unknown" and "One
        // option must be chosen.", so the language has to be fixed before a dialog opens.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        // The organisation read from the file is kept between calls, so without this reset a test
        // could be given the record of the one before it.
        ReiniciaOrganismeUsuari();
        ReiniciaIU();
    }
    void TearDown() override
    {
        ComprovaGuioAcabat();
        ReiniciaOrganismeUsuari();
        unsetenv("ORVALIS_DIALEGS");
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    fs::path Parametres() const { return Arrel() / "drive_c" / "Orvalis" / "Orvalis.par"; }
    // The parameter file with its line ends as "\n".
    std::string LlegeixParametres() const
    {
        // Dropping the carriage returns lets a search string span two lines, such as a section
        // name followed by its first key. A test that needs the exact bytes calls LlegeixFitxer
        // instead.
        std::string text = LlegeixFitxer(Parametres());
        std::erase(text, '\r');
        return text;
    }
    void EscriuParametres(const std::string& text) const { EscriuFitxer("drive_c/Orvalis/Orvalis.par", text); }

    // The path travels as a pointer inside the dialog parameter, which works because PARAMETRES
    // lives for the whole program. The result is the identifier of the button that closed the
    // dialog.
    intptr_t ObreDialeg()
    {
        return DialegModal("DLG_DADES_ORGANISME", nullptr, GestionaDialegDadesOrganisme,
                           reinterpret_cast<ParametreL>(PARAMETRES));
    }
};

// Three resources; the second has no function.
const std::string TRES_RECURSOS =
    "[Orvalis]\nImgDir=c:\\mapes\n"
    "[ORGANISME]\nIndividualName=Anna Puig\nOrganisationName=Agencia\nn_onlineResource=3\n"
    "[ORGANISME:ONLINE_RESOURCE_1]\nlinkage=http://a.example\nfunction=001\n"
    "[ORGANISME:ONLINE_RESOURCE_2]\nlinkage=http://b.example\n"
    "[ORGANISME:ONLINE_RESOURCE_3]\nlinkage=http://c.example\nfunction=005\n";

// With no [ORGANISME] section there is no resource to show, so only Add (1014) is active; the move
// buttons, Delete, the address and the function are off. The name typed into 1005 gives Cancel
// something to discard.
TEST_F(ProvaDadesOrganisme, WithoutSectionOpensEmptyWithOnlyAddAndCancelSavesNothing)
{
    const std::string original = "[Orvalis]\nImgDir=c:\\mapes\n";
    EscriuParametres(original);
    UsaGuio("dialeg IDCANCEL DLG_DADES_ORGANISME\n"
            "    estat 1014 actiu\n"
            "    estat 1012 inactiu\n"
            "    estat 1013 inactiu\n"
            "    estat 1015 inactiu\n"
            "    estat 1017 inactiu nomes-lectura\n"
            "    estat 1019 inactiu\n"
            "    text 1005 Anna Puig\n");
    EXPECT_EQ(ObreDialeg(), IDCANCEL);
    // Emptying the INI cache before reading makes a change still held in memory show up in the
    // file. The comparison is on raw bytes, so even a changed line end would fail.
    BuidaCauINI();
    EXPECT_EQ(LlegeixFitxer(Parametres()), original);

    const std::string t = Transcripcio();
    const std::string obert =
        "== dialeg\n"
        "plantilla: DLG_DADES_ORGANISME\n"
        "titol: Organization edition\n";
    EXPECT_EQ(t.substr(0, obert.size()), obert) << t;
    // These lines are searched for one by one, so their order is not checked. The combo elements
    // are the exception: they form one string because a function is stored as its position in that
    // list, from 0 for "Unknown" to 5 for "Search". A selection of -1 means that nothing is
    // chosen.
    for (const char* linia : {
             "control: 1004 estatic \"Individual name:\"\n",
             "control: 1006 estatic \"Position:\"\n",
             "control: 1008 estatic \"Organization name:\"\n",
             "control: 1010 marc \"Online resources\"\n",
             "control: 1011 estatic \"0/0\"\n",
             "control: 1014 boto \"Add...\"\n",
             "control: 1015 boto \"Delete...\" inactiu\n",
             "control: 1016 estatic \"URL address:\"\n",
             "control: 1017 edit \"\" inactiu nomes-lectura\n",
             "control: 1018 estatic \"URL function:\"\n",
             "control: 1019 combo \"\" seleccio=-1 inactiu\n",
             "element: 1019 \"Unknown\"\nelement: 1019 \"Download\"\nelement: 1019 \"Information\"\n"
             "element: 1019 \"Off-line access\"\nelement: 1019 \"Order\"\nelement: 1019 \"Search\"\n",
             "control: 1 boto \"&OK\" per-defecte\n",
             "control: 2 boto \"&Cancel\"\n",
         })
        EXPECT_NE(t.find(linia), std::string::npos) << linia << t;
    EXPECT_NE(t.find("== fi-dialeg\nplantilla: DLG_DADES_ORGANISME\nresultat: IDCANCEL\n"), std::string::npos) << t;
}

TEST_F(ProvaDadesOrganisme, OkSavesTheEditedRecordAndLaterCallersReadIt)
{
    EscriuParametres(TRES_RECURSOS);
    // A caller before the dialog keeps the organisation of the file.
    EXPECT_EQ(DonaOrganismeUsuari(PARAMETRES, INDEX_ROL_AUTOR).RecursosEnLinia.size(), 3u);
    // Names are cut to 159 characters, addresses to 149.
    const std::string llarg(200, 'x');
    // Control 1011 shows position and count. Add goes to the end, so 1/3 becomes 4/4, with empty
    // address and function, the previous button (1012) on and the next button (1013) off. A "text"
    // step without a value empties the field, and "tria" finds "Order" although the script writes
    // it in lower case.
    UsaGuio("dialeg IDOK DLG_DADES_ORGANISME\n"
            "    espera 1005 Anna Puig\n"
            "    espera 1011 1/3\n"
            "    espera 1017 http://a.example\n"
            "    espera 1019 Download\n"
            "    estat 1017 actiu nomes-lectura\n"
            "    text 1007 " + llarg + "\n"
            "    text 1009\n"
            "    clic 1014\n"
            "    espera 1011 4/4\n"
            "    espera 1017\n"
            "    espera 1019\n"
            "    estat 1012 actiu\n"
            "    estat 1013 inactiu\n"
            "    text 1017 " + llarg + "\n"
            "    tria 1019 order\n");
    EXPECT_EQ(ObreDialeg(), IDOK);

    const std::string par = LlegeixParametres();  // written on OK, not at exit
    EXPECT_NE(par.find("ImgDir=c:\\mapes"), std::string::npos) << par;
    EXPECT_NE(par.find("PositionName=" + std::string(159, 'x') + "\n"), std::string::npos) << par;
    // A field left empty loses its key instead of being saved as an empty value. The role is not
    // saved either, since it depends on who asks for the record.
    EXPECT_EQ(par.find("OrganisationName"), std::string::npos) << par;
    EXPECT_EQ(par.find("role="), std::string::npos) << par;
    EXPECT_NE(par.find("n_onlineResource=4"), std::string::npos) << par;
    // The new resource takes the next section number. "Order" is at position 4 and is written with
    // three digits as 004, and the 200 letters typed come out as 149.
    EXPECT_NE(par.find("[ORGANISME:ONLINE_RESOURCE_4]\nlinkage=" + std::string(149, 'x') + "\nfunction=004\n"),
              std::string::npos)
        << par;

    // This is the same call as before the dialog, which then gave three resources. Getting four
    // shows that OK also renews the record kept in memory; the role comes from the argument.
    const DadesOrganisme llegit = DonaOrganismeUsuari(PARAMETRES, INDEX_ROL_AUTOR);
    EXPECT_EQ(llegit.role, INDEX_ROL_AUTOR);
    EXPECT_EQ(llegit.IndividualName, "Anna Puig");
    EXPECT_EQ(llegit.OrganisationName, "");
    ASSERT_EQ(llegit.RecursosEnLinia.size(), 4u);
    EXPECT_EQ(llegit.RecursosEnLinia[1].linkage, "http://b.example");
    EXPECT_EQ(llegit.RecursosEnLinia[3].function, 4);
}

// The script goes 1/3, 2/3, 3/3 with the next button, and Delete at 3/3 leaves 2/2, because the
// last resource has no successor to take its place. Both visits to the second resource must show
// "Unknown".
TEST_F(ProvaDadesOrganisme, DeletingTheLastOfThreeShowsTheSecondAndAStoredUnknownFunctionIsKept)
{
    EscriuParametres(TRES_RECURSOS);
    // The second was stored without a function: it shows "Unknown", and
    // leaving it or OK asks nothing.
    UsaGuio("dialeg 1013 DLG_DADES_ORGANISME\n"
            "    estat 1012 inactiu\n"
            "    clic 1013\n"
            "    espera 1011 2/3\n"
            "    espera 1019 Unknown\n"
            "dialeg IDOK DLG_DADES_ORGANISME\n"
            "    espera 1011 3/3\n"
            "    estat 1013 inactiu\n"
            "    clic 1015\n"
            "    espera 1011 2/2\n"
            "    espera 1017 http://b.example\n"
            "    espera 1019 Unknown\n"
            "    estat 1012 actiu\n"
            "    estat 1013 inactiu\n"
            "    estat 1015 actiu\n");
    EXPECT_EQ(ObreDialeg(), IDOK);

    const std::string par = LlegeixParametres();
    EXPECT_NE(par.find("n_onlineResource=2"), std::string::npos) << par;
    EXPECT_NE(par.find("[ORGANISME:ONLINE_RESOURCE_2]\nlinkage=http://b.example\n"), std::string::npos) << par;
    // Lowering the count is not enough: the section of the deleted resource must go too, or its
    // address would stay behind in the file.
    EXPECT_EQ(par.find("ONLINE_RESOURCE_3"), std::string::npos) << par;
    EXPECT_EQ(par.find("c.example"), std::string::npos) << par;

    const std::string t = Transcripcio();
    // No message box at all may appear, so neither the stored resource without a function nor the
    // deletion raises a question.
    EXPECT_EQ(t.find("== quadre\n"), std::string::npos) << t;
}

// At 1/1 there is nowhere to move. Deleting that resource must bring back the state of a file
// without resources: 0/0, the fields empty and off, and Add still active.
TEST_F(ProvaDadesOrganisme, DeletingTheOnlyResourceReturnsToNone)
{
    EscriuParametres("[ORGANISME]\nOrganisationName=Agencia\nn_onlineResource=1\n"
                     "[ORGANISME:ONLINE_RESOURCE_1]\nlinkage=http://a.example\nfunction=002\n");
    UsaGuio("dialeg IDOK DLG_DADES_ORGANISME\n"
            "    espera 1011 1/1\n"
            "    estat 1012 inactiu\n"
            "    estat 1013 inactiu\n"
            "    clic 1015\n"
            "    espera 1011 0/0\n"
            "    espera 1017\n"
            "    espera 1019\n"
            "    estat 1015 inactiu\n"
            "    estat 1017 inactiu\n"
            "    estat 1019 inactiu\n"
            "    estat 1014 actiu\n");
    EXPECT_EQ(ObreDialeg(), IDOK);
    const std::string par = LlegeixParametres();
    // With no resources left the count key is removed, not written as 0. The organisation name
    // must survive, which shows that the rest of the section was saved.
    EXPECT_EQ(par.find("n_onlineResource"), std::string::npos) << par;
    EXPECT_EQ(par.find("ONLINE_RESOURCE_1"), std::string::npos) << par;
    EXPECT_NE(par.find("OrganisationName=Agencia"), std::string::npos) << par;
}

// Four warnings are expected: on pressing Add at 1/1, on going back from the blank 2/2, on going
// forward from 1/2, and on OK. Deleting the blank resource raises none. The warning does not block
// the action, so after each box the move or the closing goes ahead.
TEST_F(ProvaDadesOrganisme, OkWithAnAddressButNoFunctionWarnsAndStillSavesTheAddress)
{
    EscriuParametres("[Orvalis]\n");
    // A new resource shows no function until one is chosen: leaving it and
    // coming back, and OK, warn.
    UsaGuio("dialeg 1014 DLG_DADES_ORGANISME\n"
            "    clic 1014\n"
            "    espera 1011 1/1\n"
            "    estat 1017 actiu\n"
            "    text 1017 http://nou.example\n"
            "    espera 1019\n"
            "quadre IDOK One option must be chosen. (URL function)\n"
            "dialeg 1012 DLG_DADES_ORGANISME\n"
            "    espera 1011 2/2\n"
            "quadre IDOK One option must be chosen. (URL function)\n"
            "dialeg 1013 DLG_DADES_ORGANISME\n"
            "    espera 1011 1/2\n"
            "    espera 1017 http://nou.example\n"
            "    espera 1019\n"
            "quadre IDOK One option must be chosen. (URL function)\n"
            "dialeg 1015 DLG_DADES_ORGANISME\n"
            "    espera 1011 2/2\n"
            "dialeg IDOK DLG_DADES_ORGANISME\n"
            "    espera 1011 1/1\n"
            "    espera 1017 http://nou.example\n"
            "quadre IDOK One option must be chosen. (URL function)\n");
    EXPECT_EQ(ObreDialeg(), IDOK);
    const std::string par = LlegeixParametres();
    EXPECT_NE(par.find("n_onlineResource=1"), std::string::npos) << par;
    EXPECT_NE(par.find("[ORGANISME:ONLINE_RESOURCE_1]\nlinkage=http://nou.example\n"), std::string::npos) << par;
    // No function key is written for a choice never made, so the file does not claim "Unknown" on
    // the user's behalf.
    EXPECT_EQ(par.find("function="), std::string::npos) << par;
}

// Here the dialog edits a record in memory through a second handler, and no parameter file takes
// part.
TEST_F(ProvaDadesOrganisme, CallersRecordChangesOnlyOnOk)
{
    DadesOrganisme original;
    original.role = INDEX_ROL_AUTOR;
    original.OrganisationName = "Agencia";
    original.RecursosEnLinia = {{"http://a.example", 1}, {"http://b.example", 3}};
    DadesOrganisme registre = original;
    // The lambda passes the address of the record, so both openings work on the same object and
    // the second sees whatever the first left in it.
    auto obre = [&registre] {
        return DialegModal("DLG_DADES_ORGANISME", nullptr, GestionaDialegDadesOrganismeMetaDades,
                           reinterpret_cast<ParametreL>(&registre));
    };

    // The script changes a plain field and deletes a resource, so Cancel has to leave both the
    // texts and the list of resources as they were.
    UsaGuio("dialeg IDCANCEL DLG_DADES_ORGANISME\n"
            "    text 1009 Altra\n"
            "    clic 1015\n");
    EXPECT_EQ(obre(), IDCANCEL);
    EXPECT_EQ(ComparaOrganismes(registre, original, 0), 0);

    // Finding "Agencia" again shows that the cancelled edit left no trace. The next button reaches
    // the second resource, whose function 3 shows as "Off-line access"; Add then makes a third,
    // and "Search" is stored as 5.
    UsaGuio("dialeg IDOK DLG_DADES_ORGANISME\n"
            "    espera 1009 Agencia\n"
            "    text 1009 Altra\n"
            "    clic 1013\n"
            "    espera 1019 Off-line access\n"
            "    clic 1014\n"
            "    text 1017 http://c.example\n"
            "    tria 1019 Search\n");
    EXPECT_EQ(obre(), IDOK);
    EXPECT_EQ(registre.role, INDEX_ROL_AUTOR);
    EXPECT_EQ(registre.OrganisationName, "Altra");
    ASSERT_EQ(registre.RecursosEnLinia.size(), 3u);
    EXPECT_EQ(registre.RecursosEnLinia[1].linkage, "http://b.example");
    EXPECT_EQ(registre.RecursosEnLinia[2].linkage, "http://c.example");
    EXPECT_EQ(registre.RecursosEnLinia[2].function, 5);
    // Nothing was written anywhere.
    EXPECT_FALSE(fs::exists(Parametres()));
}

}  // namespace
