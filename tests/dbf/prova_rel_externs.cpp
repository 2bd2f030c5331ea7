// The table description commands of the bd4 tool over tables written by
// shapelib's dbfcreate/dbfadd, checked against python3-dbfread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "prova_dbf_comu.h"

namespace {

// Runs the bd4 tool as a separate process on files that other programs can read and write. The
// first test builds two tables with shapelib's commands, joins them through a REL, and compares
// the dump with a literal text and then with the field list dbfread gives for the same files. It
// goes on with the same REL, rewriting it in both forms and comparing tables. The second test
// covers the name and kind commands and the exit codes of failing calls, which a Python script
// turns into text.
const char* GUIO_CAMPS = R"(
import sys
from dbfread import DBF
for nom in sys.argv[1:]:
    for f in DBF(nom).fields:
        print('%s\t%s\t%d\t%d' % (f.name, f.type, f.length, f.decimal_count))
)";

// Prints the child's exit code, a newline and then its standard error, so one string carries both
// and a case can be checked by its beginning. The child's standard output is captured and dropped.
// The script doesn't pass the child's code on as its own.
const char* GUIO_ERRORS = R"(
import subprocess, sys
r = subprocess.run(sys.argv[1:], capture_output=True)
sys.stdout.write('%d\n%s' % (r.returncode, r.stderr.decode('utf-8')))
)";

class ProvaRELExterna : public ProvaDBF {
protected:
    std::string Bd4() const { return DirectoriBinaris() + "/bd4"; }
    std::string C(const std::string& nom) const { return Cami(nom).string(); }
};

TEST_F(ProvaRELExterna, DumpOfTablesWrittenOutside)
{
    // The import is tried only when the interpreter was found, since && stops at the first false
    // operand.
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfcreate");
    REQUEREIX_EINA("dbfadd");
    ASSERT_TRUE(Executa({"dbfcreate", C("rius"), "-n", "ID", "6", "0", "-s", "CODI", "4", "-n", "LLARG", "10", "3"}));
    ASSERT_TRUE(Executa({"dbfadd", C("rius.dbf"), "1", "A1", "12.5"}));
    ASSERT_TRUE(Executa({"dbfadd", C("rius.dbf"), "2", "B2", "3.25"}));
    ASSERT_TRUE(Executa({"dbfcreate", C("noms"), "-s", "CODI", "4", "-s", "NOM", "30", "-n", "POBL", "9", "0"}));
    ASSERT_TRUE(Executa({"dbfadd", C("noms.dbf"), "A1", "Ter", "100"}));
    // The join goes through three names: IndexsJoinTaula lists the key n, JoinTaula_n gives NOMS,
    // and [TAULA_NOMS] holds the file and its linking field. The main section names no file, yet
    // the dump shows rius.dbf, taken from the REL's own name.
    Posa("rius.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                     "[TAULA_PRINCIPAL:CODI]\r\ndescriptor=Codi\r\nIndexsJoinTaula=n\r\nJoinTaula_n=NOMS\r\n"
                     "[TAULA_NOMS]\r\nNomFitxer=noms.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\nAssociatRel=CODI\r\n"
                     "[TAULA_NOMS:NOM]\r\ndescriptor=Nom del riu\r\nvisible=0\r\n");

    std::optional<std::string> bolca = Executa({Bd4(), "bolca", C("rius.rel")});
    ASSERT_TRUE(bolca);
    // Six fields are the three of each table, but the two records are those of rius.dbf alone. The
    // joined fields come right after CODI, the field that owns the join, and before LLARG. The
    // sixth column is the display mode: 0 for NOM with visible=0, 3 for the field with a join.
    EXPECT_EQ(*bolca, "taules 2 camps 6 registres 2\n"
                      "TAULA\tPRINCIPAL\tPRINCIPAL\t4\tID\tID\trius.dbf\n"
                      "CAMP\tID\tN\t6\t0\t1\t\n"
                      "CAMP\tCODI\tC\t4\t0\t3\tCodi\n"
                      "TAULA\tNOMS\tn\t0\t-\tCODI\tnoms.dbf\n"
                      "CAMP\tCODI`NOMS`CODI\tC\t4\t0\t1\t\n"
                      "CAMP\tCODI`NOMS`NOM\tC\t30\t0\t0\tNom del riu\n"
                      "CAMP\tCODI`NOMS`POBL\tN\t9\t0\t1\t\n"
                      "CAMP\tLLARG\tN\t10\t3\t1\t\n");
    // Types, widths and decimals as dbfread reads them, in the dump's order.
    std::optional<std::string> python = ExecutaPython({"-c", GUIO_CAMPS, C("rius.dbf"), C("noms.dbf")});
    ASSERT_TRUE(python);
    size_t inici = 0;
    std::vector<std::string> files;
    while (inici < bolca->size()) {
        const size_t fi = bolca->find('\n', inici);
        const std::string linia = bolca->substr(inici, fi - inici);
        inici = fi + 1;
        if (linia.rfind("CAMP\t", 0) != 0)
            continue;
        std::vector<std::string> parts;
        size_t p = 0;
        for (size_t q; (q = linia.find('\t', p)) != std::string::npos; p = q + 1)
            parts.push_back(linia.substr(p, q - p));
        // The rest after the last tab is added outside the loop, so an empty description still
        // counts as a part.
        parts.push_back(linia.substr(p));
        // Keeps what follows the last backquote: CODI`NOMS`NOM gives NOM, and a name without a
        // path stays whole.
        const std::string nom = parts[1].substr(parts[1].rfind('`') == std::string::npos ? 0 : parts[1].rfind('`') + 1);
        files.push_back(nom + "\t" + parts[2] + "\t" + parts[3] + "\t" + parts[4]);
    }
    // Both lists are sorted because the dump puts joined fields in the middle of the main table
    // while the script goes file by file. The two CODI lines, one from each table, stay as
    // duplicates, so a lost one would show.
    std::sort(files.begin(), files.end());
    std::vector<std::string> esperades;
    inici = 0;
    while (inici < python->size()) {
        const size_t fi = python->find('\n', inici);
        esperades.push_back(python->substr(inici, fi - inici));
        inici = fi + 1;
    }
    std::sort(esperades.begin(), esperades.end());
    EXPECT_EQ(files, esperades);

    // Written in both forms: the version-4 one reads back equal beside
    // copies of its tables (never over the REL read, which is refused).
    std::filesystem::create_directories(Cami("copia"));
    for (const char* taula : {"rius.dbf", "noms.dbf"})
        std::filesystem::copy_file(Cami(taula), Cami("copia") / taula);
    ASSERT_TRUE(Executa({Bd4(), "escriu", C("rius.rel"), (Cami("copia") / "rius.rel").string()}));
    // The REL names its tables without a folder, so the copy finds those beside it and its dump is
    // the same text.
    EXPECT_EQ(Executa({Bd4(), "bolca", (Cami("copia") / "rius.rel").string()}), bolca);
    EXPECT_FALSE(Executa({Bd4(), "escriu", C("rius.rel"), C("rius.rel")}));
    ASSERT_TRUE(Executa({Bd4(), "escriu", C("rius.rel"), C("copia.rel"), "--antiga"}));
    EXPECT_NE(Llegeix("copia.rel").find("[ASSOCIAT]\r\nNomFitxer=noms.dbf\r\nAssociatRel=CODI\r\n"),
              std::string::npos);
    EXPECT_EQ(Executa({Bd4(), "compara", C("rius.rel"), C("rius.rel")}), "iguals\n");
    // A DBF whose REL is of version 4 is read through that REL.
    EXPECT_EQ(Executa({Bd4(), "compara", C("rius.rel"), C("rius.dbf")}), "iguals\n");
    const ResultatOrdre diferents = ExecutaOrdre({Bd4(), "compara", C("rius.rel"), C("noms.dbf")});
    EXPECT_EQ(diferents.codi, 1);
    EXPECT_EQ(diferents.sortida, "diferents\n");
}

TEST_F(ProvaRELExterna, NamesKindsAndExitCodes)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    Posa("x.img", "");
    Posa("rodes.arc", "");
    Posa("rodesA.rel", "[VERSIO]\r\nVers=4\r\n");
    EXPECT_EQ(Executa({Bd4(), "nomrel", C("x.img")}), C("xI.rel") + "\tI.rel\n");
    EXPECT_EQ(Executa({Bd4(), "nomrel", C("rodes.arc"), "--opcions", "2"}), C("rodesA.rel") + "\tA.rel\n");
    EXPECT_EQ(Executa({Bd4(), "tipusrel", C("rodesA.rel")}), "4\n");
    // No cap.rel is written; a missing file gets a kind of its own here instead of failing the
    // command.
    EXPECT_EQ(Executa({Bd4(), "tipusrel", C("cap.rel")}), "1\n");

    struct Cas {
        std::vector<std::string> arguments;
        std::string sortida;  // exit code, standard error
    };
    // Code 1 goes with a well-formed command that fails. Code 2 goes with a wrong command line: an
    // option without its value, flags that are not a number, or a missing path.
    const Cas casos[] = {
        {{"nomrel", C("x.pntx")}, "1\nNo REL associated with the extension of "},
        {{"nomrel", C("x.img"), "--opcions"}, "2\n"},
        {{"bolca", C("cap.rel")}, "1\n"},
        {{"bolca", C("x.img"), "--flags", "x"}, "2\n"},
        {{"escriu", C("x.img")}, "2\n"},
        {{"compara", C("x.img")}, "2\n"},
        {{"tipusrel"}, "2\n"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.arguments[0] + " " + cas.arguments.back());
        std::vector<std::string> arguments = {"-c", GUIO_ERRORS, Bd4()};
        arguments.insert(arguments.end(), cas.arguments.begin(), cas.arguments.end());
        std::optional<std::string> resultat = ExecutaPython(arguments);
        ASSERT_TRUE(resultat);
        // Only the beginning is compared, so "1\n" checks the code alone and the first case also
        // checks the start of its message.
        EXPECT_EQ(resultat->substr(0, cas.sortida.size()), cas.sortida);
        if (cas.sortida == "2\n") {
            EXPECT_NE(resultat->find("usage: bd4"), std::string::npos);
        }
    }
}

}  // namespace
