// Reading and writing a party in the sections of an INI or REL file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docrel/organisme.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "prova_organisme_comu.h"

namespace {

using Noms = std::vector<std::string>;

// A stand-in for the metadata record: the documentary-database look-up only
// passes it on.
MetaDadesCapa* Metadades()
{
    // Only the address is used: it has to be non-null and to stay valid after the return, hence
    // the static. The int holds no record, so nothing may be read through the pointer.
    static int qualsevol;
    return reinterpret_cast<MetaDadesCapa*>(&qualsevol);
}

std::string Recursos(const DadesOrganisme& o)
{
    std::string text;
    for (const RecursEnLinia& r : o.RecursosEnLinia)
        text += "[" + r.linkage + "|" + std::to_string(r.function) + "]";
    return text;
}

// One file and what reading it must give. The result is 0, or 16 when a parameter is wrong; rol is
// an index of the role list, not the code written in the file.
struct CasLectura {
    const char* nom;
    std::string fitxer;  // contents of c:\org\o.rel
    int resultat;
    uint8_t rol;
    std::string organitzacio;
    std::string recursos;
    const char* avis;  // part of the one box shown, or null for none
};

// Reads the same section name from a different file text each time, with the processor (index 6)
// as the default role.
TEST_F(ProvaOrganisme, ReadingASection)
{
    const std::string s = "[OVERVIEW:ORGANISME_1]\r\n";
    // Resource sections are numbered from 1 under the party's own section name. A missing or empty
    // one is skipped without an error and leaves no gap in the list: with sections 1 and 3 of
    // three, the result has two entries.
    const std::string r1 = "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_1]\r\n";
    const std::string r2 = "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_2]\r\n";
    const std::string r3 = "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_3]\r\n";
    // A missing role key gives the default 6, but a number outside the list gives 13 with no
    // error. Text that is no number gives 16 and ends the reading: the OrganisationName=X after it
    // is not taken, nor is it after a wrong origen. A wrong count is found later, so there the
    // name X is already in place. A wrong function loses only its own resource, and the next is
    // still read.
    std::vector<CasLectura> casos = {
        {"no role key gives the default", s + "OrganisationName=ICGC\r\n", 0, 6, "ICGC", "", nullptr},
        {"a missing section", "[ALTRA]\r\nk=1\r\n", 0, 6, "", "", nullptr},
        {"a listed code", s + "role=091\r\n", 0, 0, "", "", nullptr},
        {"a code as %d scans it", s + "role= 9 i res\r\n", 0, 6, "", "", nullptr},
        {"a code not in the list", s + "role=999\r\n", 0, 13, "", "", nullptr},
        {"a code past a byte", s + "role=265\r\n", 0, 13, "", "", nullptr},
        {"a role that is no number", s + "role=abc\r\nOrganisationName=X\r\n", 16, 13, "", "",
         "Parameter \"role\" in section [OVERVIEW:ORGANISME_1] from c:\\org\\o.rel file is wrong.\ntext: "
         "It will be ignored."},
        {"an empty role", s + "role=\r\n", 16, 13, "", "", "Parameter \"role\""},
        {"origen naming the section", s + "origen=OVERVIEW:ORGANISME_1\r\nOrganisationName=X\r\n", 0, 6, "X", "",
         nullptr},
        {"origen naming something else", s + "origen=ALTRA\r\nOrganisationName=X\r\n", 16, 6, "", "",
         "Parameter \"origen\""},
        {"the marker where the database is not allowed", s + "origen=#BD_DOCUMENTAL#\r\n", 16, 6, "", "",
         "Parameter \"origen\""},
        {"three resources, the second missing",
         s + "n_onlineResource=3\r\n" + r1 + "linkage=http://a\r\nfunction=001\r\n" + r3 + "function=005\r\n", 0, 6,
         "", "[http://a|1][|5]", nullptr},
        {"empty resources are dropped",
         s + "n_onlineResource=3\r\n" + r1 + "linkage=  \r\n" + r2 + "function=000\r\n" + r3 + "function=007\r\n", 0,
         6, "", "", nullptr},
        {"resources past the count are not read",
         s + "n_onlineResource=1\r\n" + r1 + "linkage=a\r\n" + r2 + "linkage=b\r\n", 0, 6, "", "[a|0]", nullptr},
        {"a function code not in the list", s + "n_onlineResource=1\r\n" + r1 + "linkage=a\r\nfunction=099\r\n", 0,
         6, "", "[a|0]", nullptr},
        {"a function that is no number",
         s + "n_onlineResource=2\r\n" + r1 + "linkage=a\r\nfunction=x\r\n" + r2 + "linkage=b\r\nfunction=002\r\n",
         16, 6, "", "[b|2]",
         "Parameter \"function\" in section [OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_1] from c:\\org\\o.rel"},
        {"a negative count", s + "OrganisationName=X\r\nn_onlineResource=-1\r\n" + r1 + "linkage=a\r\n", 16, 6, "X",
         "", "Parameter \"n_onlineResource\""},
        {"a count that is no number", s + "n_onlineResource=molts\r\n", 16, 6, "", "",
         "Parameter \"n_onlineResource\""},
        {"a huge count costs only the sections there",
         s + "n_onlineResource=2147483647\r\n" + r2 + "linkage=b\r\n", 0, 6, "", "[b|0]", nullptr},
    };
    for (const CasLectura& cas : casos) {
        SCOPED_TRACE(cas.nom);
        // Every case reuses the name o.rel, so the cache would return the text of the case before.
        // The transcript goes too, as the number of boxes is counted for each case.
        ReiniciaCauINI();
        std::filesystem::remove(Arrel() / "transcripcio.txt");
        Posa("o.rel", cas.fitxer);
        DadesOrganisme o;
        // Old values that the call must clear: neither the name nor the resource may survive, even
        // when the reading fails.
        o.NivellHerencia = 2;
        o.IndividualName = "stale";
        o.RecursosEnLinia = {{"stale", 1}};
        EXPECT_EQ(LlegeixOrganisme(o, "OVERVIEW:ORGANISME_1", Nom("o.rel"), INDEX_ROL_PROCESSADOR), cas.resultat);
        EXPECT_EQ(o.role, cas.rol);
        EXPECT_EQ(o.OrganisationName, cas.organitzacio);
        // No case writes this key, so anything but an empty string would be the old value.
        EXPECT_EQ(o.IndividualName, "");
        EXPECT_EQ(Recursos(o), cas.recursos);
        // This call leaves out the arguments for the documentary database, so no case may end up
        // marked as coming from it.
        EXPECT_EQ(o.OrigenBDDocumental, 0);
        // The level becomes 0 only on success.
        EXPECT_EQ(o.NivellHerencia, cas.resultat == 0 ? 0 : 2);
        if (cas.avis) {
            // A wrong parameter is reported in exactly one box, and the expected part of its text
            // is searched for in the transcript.
            EXPECT_EQ(Quadres(), 1);
            EXPECT_NE(Transcripcio().find(cas.avis), std::string::npos) << Transcripcio();
        } else {
            EXPECT_EQ(Quadres(), 0) << Transcripcio();
        }
    }
}

TEST_F(ProvaOrganisme, NamesAndAddressesAreCutWhenRead)
{
    std::string nom(200, 'n'), adreca = "http://" + std::string(300, 'a');
    Posa("o.par", "[ORGANISME]\r\nIndividualName=" + nom + "\r\nPositionName=" + nom + "\r\nOrganisationName=" + nom +
                      "\r\nn_onlineResource=1\r\n[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=" + adreca + "\r\n");
    DadesOrganisme o;
    ASSERT_EQ(LlegeixOrganisme(o, "ORGANISME", Nom("o.par"), INDEX_ROL_DESCONEGUT), 0);
    EXPECT_EQ(o.IndividualName, std::string(159, 'n'));
    EXPECT_EQ(o.PositionName, std::string(159, 'n'));
    EXPECT_EQ(o.OrganisationName, std::string(159, 'n'));
    ASSERT_EQ(o.RecursosEnLinia.size(), 1u);
    EXPECT_EQ(o.RecursosEnLinia[0].linkage, adreca.substr(0, 149));
}

// A party whose origen is the marker takes its data from the documentary database, and what
// happens depends on its role.
TEST_F(ProvaOrganisme, DocumentaryDatabaseMarker)
{
    // Here rol is the code as the file spells it, while autor is the value expected in the
    // caller's flag.
    struct Cas {
        const char* nom;
        const char* rol;
        int resultat;
        const char* organitzacio;
        int32_t autor;
        const char* avis;
    };
    // Code 010 is accepted and a box tells that there is no ODBC support, so the marker itself
    // stays as the organisation. Code 011 is accepted without a box, leaves the name empty and
    // sets the caller's flag. Code 004 is refused with 16.
    std::vector<Cas> casos = {
        {"a publisher keeps the marker as its name", "010", 0, "#BD_DOCUMENTAL#", 0,
         "Program compiled without ODBC support. >>#BD_DOCUMENTAL#<<"},
        {"an author is flagged to the caller", "011", 0, "", 1, nullptr},
        {"any other role is refused", "004", 16, "", 0, "Parameter \"origen\""},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        ReiniciaCauINI();
        std::filesystem::remove(Arrel() / "transcripcio.txt");
        Posa("d.rel", std::string("[OVERVIEW:ORGANISME_2]\r\nrole=") + cas.rol +
                          "\r\norigen=#BD_DOCUMENTAL#\r\nIndividualName=Anna\r\nn_onlineResource=1\r\n"
                          "[OVERVIEW:ORGANISME_2:ONLINE_RESOURCE_1]\r\nlinkage=http://a\r\n");
        DadesOrganisme o;
        // Starts at 0 because the call is expected to set it only for an author.
        int32_t autor = 0;
        EXPECT_EQ(LlegeixOrganisme(o, "OVERVIEW:ORGANISME_2", Nom("d.rel"), INDEX_ROL_DESCONEGUT, 1, Metadades(), 1,
                                   &autor),
                  cas.resultat);
        // The origin is marked only when the marker is accepted; a refused one leaves a party that
        // does not claim the database.
        EXPECT_EQ(o.OrigenBDDocumental, cas.resultat == 0 ? 1 : 0);
        EXPECT_EQ(o.OrganisationName, cas.organitzacio);
        EXPECT_EQ(autor, cas.autor);
        // Names and resources stay in the database.
        EXPECT_EQ(o.IndividualName, "");
        EXPECT_TRUE(o.RecursosEnLinia.empty());
        if (cas.avis)
            EXPECT_NE(Transcripcio().find(cas.avis), std::string::npos) << Transcripcio();
        else
            EXPECT_EQ(Quadres(), 0) << Transcripcio();
    }

    // Without a metadata record the marker is refused as well.
    ReiniciaCauINI();
    Posa("d.rel", "[S]\r\nrole=010\r\norigen=#BD_DOCUMENTAL#\r\n");
    DadesOrganisme o;
    // The same role 010 was accepted above with a record, so the null pointer is what makes the
    // difference.
    EXPECT_EQ(LlegeixOrganisme(o, "S", Nom("d.rel"), INDEX_ROL_DESCONEGUT, 1, nullptr), 16);
}

// Writes a party to a file that does not exist yet and compares the whole text, so the order of
// keys, the three-digit codes and the blank lines are all fixed here.
TEST_F(ProvaOrganisme, WritingANewSection)
{
    DadesOrganisme o;
    o.role = INDEX_ROL_PROCESSADOR;
    o.IndividualName = "Anna Puig";
    // A name made only of blanks is not written, so the expected text has no PositionName key.
    o.PositionName = " ";
    o.OrganisationName = "ICGC";
    // Each resource lacks something different: the second has no linkage and the third has
    // function 0. The key concerned is left out, but the section is still written and counted, so
    // the count is 3.
    o.RecursosEnLinia = {{"http://www.icgc.cat", 2}, {"", 4}, {"ftp://x", 0}};
    EXPECT_EQ(EscriuOrganisme(o, "ORGANISME", Nom("Orvalis.par"), INDEX_ROL_DESCONEGUT), 0);
    // Desa makes the cache write the file out first. Role index 6 appears as its code, 009.
    EXPECT_EQ(Desa("Orvalis.par"),
              "[ORGANISME]\r\nrole=009\r\nIndividualName=Anna Puig\r\nOrganisationName=ICGC\r\n"
              "n_onlineResource=3\r\n\r\n"
              "[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=http://www.icgc.cat\r\nfunction=002\r\n\r\n"
              "[ORGANISME:ONLINE_RESOURCE_2]\r\nfunction=004\r\n\r\n"
              "[ORGANISME:ONLINE_RESOURCE_3]\r\nlinkage=ftp://x\r\n");
}

// A shorter party over a longer one must leave nothing of the old one behind, yet keep keys and
// sections that do not belong to a party, here Altra and ALTRA.
TEST_F(ProvaOrganisme, WritingOverALongerRecord)
{
    Posa("o.par",
         "[ORGANISME]\r\nrole=009\r\norigen=ORGANISME\r\nIndividualName=Vell\r\nPositionName=Cap\r\n"
         "OrganisationName=Vella\r\nn_onlineResource=3\r\nAltra=1\r\n"
         "[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=a\r\nfunction=001\r\n"
         "[ORGANISME:ONLINE_RESOURCE_2]\r\nlinkage=b\r\n"
         "[ORGANISME:ONLINE_RESOURCE_3]\r\nlinkage=c\r\n"
         "[ALTRA]\r\nk=1\r\n");
    const std::string f = Nom("o.par");

    // The user's organisation has default role 13: role 13 leaves no key.
    DadesOrganisme o;
    o.OrganisationName = "Nova";
    o.RecursosEnLinia = {{"", 3}};
    EscriuOrganisme(o, "ORGANISME", f, INDEX_ROL_DESCONEGUT);
    // The old role, origen, person and position are gone because the new party has no value for
    // them; Altra stays in its place.
    EXPECT_EQ(DonaLlistaClausINI(f, "ORGANISME"), (Noms{"OrganisationName", "n_onlineResource", "Altra"}));
    EXPECT_EQ(LlegeixCadenaINI("ORGANISME", "n_onlineResource", "", 10, f), "1");
    // The old section had linkage=a as well. The new resource has an empty linkage, so that key is
    // deleted and not left with its old value.
    EXPECT_EQ(DonaLlistaClausINI(f, "ORGANISME:ONLINE_RESOURCE_1"), (Noms{"function"}));
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"ORGANISME", "ORGANISME:ONLINE_RESOURCE_1", "ALTRA"}));

    // No resources: the count and every resource section go.
    o.RecursosEnLinia.clear();
    EscriuOrganisme(o, "ORGANISME", f, INDEX_ROL_DESCONEGUT);
    EXPECT_EQ(DonaLlistaClausINI(f, "ORGANISME"), (Noms{"OrganisationName", "Altra"}));
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"ORGANISME", "ALTRA"}));
}

// For a party of the documentary database only the role and the marker are stored; its names and
// resources are not copied to the file.
TEST_F(ProvaOrganisme, WritingADocumentaryDatabaseParty)
{
    Posa("d.rel", "[OVERVIEW:ORGANISME_1]\r\nrole=010\r\nIndividualName=Anna\r\nOrganisationName=ICGC\r\n"
                  "n_onlineResource=2\r\n"
                  "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_1]\r\nlinkage=a\r\n"
                  "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_2]\r\nlinkage=b\r\n");
    const std::string f = Nom("d.rel");
    DadesOrganisme o;
    o.role = INDEX_ROL_EDITOR;
    o.OrigenBDDocumental = 1;
    o.OrganisationName = "#BD_DOCUMENTAL#";
    // This resource is given to show that it is not written: no resource section may remain
    // afterwards.
    o.RecursosEnLinia = {{"http://x", 1}};
    EscriuOrganisme(o, "OVERVIEW:ORGANISME_1", f, INDEX_ROL_DESCONEGUT);
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"OVERVIEW:ORGANISME_1"}));
    // The names are deleted and origen is added at the end. The count key that was already there
    // stays, although both resource sections are gone; it does no harm when read back, as a marked
    // party's resources are not read.
    EXPECT_EQ(DonaLlistaClausINI(f, "OVERVIEW:ORGANISME_1"), (Noms{"role", "n_onlineResource", "origen"}));
    EXPECT_EQ(LlegeixCadenaINI("OVERVIEW:ORGANISME_1", "origen", "", 100, f), "#BD_DOCUMENTAL#");

    DadesOrganisme llegit;
    int32_t autor = 0;
    // Reading the written section back must accept the marker and restore the role, the origin and
    // the name.
    EXPECT_EQ(LlegeixOrganisme(llegit, "OVERVIEW:ORGANISME_1", f, INDEX_ROL_DESCONEGUT, 1, Metadades(), 0, &autor),
              0);
    EXPECT_EQ(llegit.OrigenBDDocumental, 1);
    EXPECT_EQ(llegit.role, INDEX_ROL_EDITOR);
    EXPECT_EQ(llegit.OrganisationName, "#BD_DOCUMENTAL#");
}

// Names and addresses are written in the REL text form (line marks, an
// escaped quote) and read back through it: what a file holds, read and
// written elsewhere, reads back the same. A lone CR is a line break of the
// text, read as CR LF like the mark it is written as.
TEST_F(ProvaOrganisme, TextsReadFromAFileAndWrittenReadBackTheSame)
{
    Posa("o.par", "[ORGANISME]\r\nIndividualName=Llir\reu\r\nPositionName=Cap <br REL>d'\xE0rea\r\n"
                  "OrganisationName=A\r <BR rel>B\r\nn_onlineResource=3\r\n"
                  "[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=http://a/?q=\\\"x\\\"\r\n"
                  "[ORGANISME:ONLINE_RESOURCE_2]\r\nlinkage=a\rb\r\n"
                  "[ORGANISME:ONLINE_RESOURCE_3]\r\nlinkage=a <br REL>b\r\n");
    DadesOrganisme o;
    ASSERT_EQ(LlegeixOrganisme(o, "ORGANISME", Nom("o.par"), INDEX_ROL_DESCONEGUT), 0);
    // A lone CR becomes CR LF. The blank before a line mark is dropped, and the mark is recognised
    // in any mix of case: "A", CR, blank, mark, "B" gives one line break, not two. An escaped
    // quote in the linkage is read as a plain quote.
    EXPECT_EQ(o.IndividualName, "Llir\r\neu");
    EXPECT_EQ(o.PositionName, "Cap\r\nd'\xE0rea");
    EXPECT_EQ(o.OrganisationName, "A\r\nB");
    EXPECT_EQ(Recursos(o), "[http://a/?q=\"x\"|0][a\r\nb|0][a\r\nb|0]");
    // The first turn creates the file and the second writes over its own result, so both a new
    // section and existing keys are tried.
    for (int vegada = 0; vegada < 2; ++vegada) {
        SCOPED_TRACE(vegada);
        EscriuOrganisme(o, "ORGANISME", Nom("w.par"), INDEX_ROL_DESCONEGUT);
        Desa("w.par");
        // Without emptying the cache the reading could be answered from memory and would not test
        // the text on disk.
        ReiniciaCauINI();
        DadesOrganisme llegit;
        ASSERT_EQ(LlegeixOrganisme(llegit, "ORGANISME", Nom("w.par"), INDEX_ROL_DESCONEGUT), 0);
        EXPECT_EQ(ComparaOrganismes(o, llegit, 0), 0)
            << llegit.IndividualName << "|" << llegit.PositionName << "|" << llegit.OrganisationName << "|"
            << Recursos(llegit);
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaOrganisme, RoundTrips)
{
    // Takes the names in the order of the file's keys: person, position, organisation.
    auto organisme = [](uint8_t rol, std::string individu, std::string carrec, std::string organitzacio,
                        std::vector<RecursEnLinia> recursos) {
        DadesOrganisme o;
        o.role = rol;
        o.IndividualName = std::move(individu);
        o.PositionName = std::move(carrec);
        o.OrganisationName = std::move(organitzacio);
        o.RecursosEnLinia = std::move(recursos);
        return o;
    };
    // Each record is written over the one before, so the changing number of resources (none,
    // three, one, twelve) tests both adding and removing sections; twelve also takes the section
    // numbers to two digits. Quotes, '=', ';' and brackets are characters that an INI reader could
    // take for its own syntax.
    const std::vector<DadesOrganisme> casos = {
        organisme(13, "", "", "", {}),
        organisme(6, "", "", "", {}),
        organisme(0, "Anna Puig", "Cap d'\xE0rea", "Institut Cartogr\xE0\x66ic", {}),
        organisme(12, "", "", "F", {{"http://a", 1}, {"", 5}, {"ftp://b", 0}}),
        organisme(11, "Anna \"la Puig\"", "", "A = B; C", {{"http://a/?x=1;y=[2]", 3}}),
        organisme(13, "", "", "", std::vector<RecursEnLinia>(12, RecursEnLinia{"http://r", 4})),
    };
    // The same records, one after the other, in the same sections; each
    // default role, so that both the written and the deleted role are read back.
    for (uint8_t rol_defecte : {uint8_t{13}, uint8_t{6}}) {
        for (size_t i = 0; i < casos.size(); ++i) {
            SCOPED_TRACE(std::to_string(rol_defecte) + " " + std::to_string(i));
            // The party's section is itself several levels deep, and its resource sections add
            // their names after it.
            const std::string seccio = "QUALITY:LINEAGE:PROCESS1:ORGANISME_1";
            EscriuOrganisme(casos[i], seccio, Nom("r.rel"), rol_defecte);
            Desa("r.rel");
            ReiniciaCauINI();  // read back from the disk
            DadesOrganisme llegit;
            // The default must be the one used for writing. Role 6 written with default 6 leaves
            // no key, and only the same default gives 6 back; with default 13 the key is written.
            ASSERT_EQ(LlegeixOrganisme(llegit, seccio, Nom("r.rel"), rol_defecte), 0);
            // With no flags the origin and the level are compared too; both are 0 in the records
            // and must come back as 0.
            EXPECT_EQ(ComparaOrganismes(casos[i], llegit, 0), 0)
                << int(llegit.role) << " " << llegit.OrganisationName << " " << Recursos(llegit);
        }
    }
    // No record, whatever characters it holds, may raise a warning when it is read back.
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

}  // namespace
