// DBF tables against outside readers and writers: tables written here read
// the same in python3-dbfread and shapelib's dbfdump, and tables written by
// shapelib's dbfcreate/dbfadd read the same here (through bolca_dbf).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "dbf/f_dbf.h"
#include "general/jocarac.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "prova_dbf_comu.h"

namespace {

// Fields, then records; dates as ISO text, logicals as T/F, numbers as
// Python prints them, texts with trailing blanks dropped; '*' before a
// deleted record.
const char* GUIO_DBFREAD = R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], load=True)
print(t.encoding)
for f in t.fields:
    print('%s\t%s\t%d\t%d' % (f.name, f.type, f.length, f.decimal_count))
def text(v):
    if v is None: return '-'
    if isinstance(v, bool): return 'T' if v else 'F'
    if hasattr(v, 'isoformat'): return v.isoformat()
    return str(v)
for r in t.records:
    print(' ' + '|'.join(text(v) for v in r.values()))
for r in t.deleted:
    print('*' + '|'.join(text(v) for v in r.values()))
)";

// The wrapped command's exit code becomes the first output line and its standard error follows,
// while its standard output is captured and dropped. The wrapper itself ends normally even when
// the command fails, so a test can read the code and the message of a refusal, which a bare
// Executa does not give: see the missing file at the end of ToolRefusesWithTheLibrarysMessage.
const char* GUIO_ERRORS = R"(
import subprocess, sys
r = subprocess.run(sys.argv[1:], capture_output=True)
sys.stdout.write('%d\n%s' % (r.returncode, r.stderr.decode('utf-8')))
)";

// The main table joined to its associated table by CODI = CLAU, as a
// dictionary look-up over dbfread's records: each main record's cells, then
// the associated record's (empty when none).
const char* GUIO_JUNTA = R"(
import sys
from dbfread import DBF
m = DBF(sys.argv[1], load=True)
a = DBF(sys.argv[2], load=True)
def text(v): return '' if v is None else str(v).strip()
index = {}
for r in a.records:
    index.setdefault(r['CLAU'], r)
for r in m.records:
    associat = index.get(r['CODI']) if r['CODI'] else None
    cells = [text(v) for v in r.values()]
    cells += [text(v) for v in associat.values()] if associat else [''] * len(a.field_names)
    print(' \t' + '\t'.join(cells))
)";

// Adds to the DBF fixture the path of the bolca_dbf tool and a writer of complete tables, so that
// the same file can be handed to the library's tool and to outside programs.
class ProvaDBFExterna : public ProvaDBF {
protected:
    std::string Bolca() const { return DirectoriBinaris() + "/bolca_dbf"; }

    // A table of four fields written by this code, with its records appended
    // as the table's code page holds them.
    void EscriuTaula(const std::string& nom, uint8_t codi, const std::vector<std::string>& registres)
    {
        // The four fields must be filled in by index before the header goes out. With the deletion
        // byte a record takes 1 + 12 + 8 + 8 + 1 = 30 bytes, and each text in registres has to
        // have exactly that length, since nothing here pads or checks it.
        TaulaDBF t = CreaTaulaDBF(4);
        ASSERT_TRUE(t);
        InicialitzaCampDBF(t->Camp[0], "NOM", nullptr, 'C', 12, 0, 1);
        InicialitzaCampDBF(t->Camp[1], "VALOR", nullptr, 'N', 8, 2, 1);
        InicialitzaCampDBF(t->Camp[2], "DATA", nullptr, 'D', 8, 0, 1);
        InicialitzaCampDBF(t->Camp[3], "ACTIU", nullptr, 'L', 1, 0, 1);
        // The code page byte belongs to the header, so it is set before EscriuCapcaDBF; the
        // records below are then converted to match it.
        t->CodiJocCaracters = codi;
        ASSERT_EQ(EscriuCapcaDBF(*t, Nom(nom).c_str(), 1), 1);
        {
            std::ofstream f(Cami(nom), std::ios::binary | std::ios::app);
            for (std::string r : registres) {
                // The records come in 1252 and 0x14 announces code page 850, so they are converted
                // first. The loop variable is a copy: the conversion works in place, and REGISTRES
                // must stay in 1252 for the next code page.
                if (codi == 0x14)
                    ConverteixANSIaOEM(r);
                f << r;
            }
        }
        // The header was written before there were records, so the count is set now and written
        // into the file that already holds them. The stream has been closed by the end of its
        // block, so its bytes are in the file by then.
        t->nRegistres = static_cast<uint32_t>(registres.size());
        ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
        EXPECT_EQ(Quadres(), 0);
    }
};

// Records in the program's code page (1252): one with accents, one empty,
// one deleted.
const std::vector<std::string> REGISTRES = {
    " \xC0vila \xE7\xF1    " "    1.50" "19950321" "T",
    " " + std::string(12, ' ') + std::string(8, ' ') + std::string(8, ' ') + "?",
    "*esborrat    " "  -22.00" "20070102" "F",
};

TEST_F(ProvaDBFExterna, TablesWrittenHereReadTheSameOutside)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfdump");
    // The same records go out under both language bytes. The outside reader must name the code
    // page of each one, cp850 or cp1252, and the decoded texts must come out equal.
    for (uint8_t codi : {uint8_t{0x14}, uint8_t{0x58}}) {
        SCOPED_TRACE(codi);
        EscriuTaula("e.dbf", codi, REGISTRES);
        std::optional<std::string> python = ExecutaPython({"-c", GUIO_DBFREAD, Cami("e.dbf").string()});
        ASSERT_TRUE(python);
        // dbfread parses the values, so "    1.50" comes back as 1.5 and the date in ISO form. The
        // blank number, the blank date and the '?' logical come back as None, printed '-', while
        // the blank text is an empty string. The script prints the deleted record last because it
        // walks a separate list.
        EXPECT_EQ(*python, std::string(codi == 0x14 ? "cp850" : "cp1252") +
                               "\nNOM\tC\t12\t0\nVALOR\tN\t8\t2\nDATA\tD\t8\t0\nACTIU\tL\t1\t0\n"
                               " \xC3\x80vila \xC3\xA7\xC3\xB1|1.5|1995-03-21|T\n"
                               " |-|-|-\n"
                               "*esborrat|-22.0|2007-01-02|F\n");

        std::optional<std::string> dump = Executa({"dbfdump", "-m", "-r", "-h", Cami("e.dbf").string()});
        ASSERT_TRUE(dump);
        // dbfdump hands the bytes on as they stand.
        std::string nom = "\xC0vila \xE7\xF1";
        // The text searched for must be in the bytes of the file, so it goes through the same
        // conversion as the records did in EscriuTaula.
        if (codi == 0x14)
            ConverteixANSIaOEM(nom);
        EXPECT_NE(dump->find("Field 0: Type=C/String, Title=`NOM', Width=12, Decimals=0"), std::string::npos) << *dump;
        EXPECT_NE(dump->find("Field 1: Type=N/Double, Title=`VALOR', Width=8, Decimals=2"), std::string::npos);
        // Its type names of D and L vary between releases: the letters count.
        EXPECT_NE(dump->find("Field 2: Type=D/"), std::string::npos);
        EXPECT_NE(dump->find("Title=`DATA', Width=8, Decimals=0"), std::string::npos);
        EXPECT_NE(dump->find("Field 3: Type=L/"), std::string::npos);
        EXPECT_NE(dump->find("Title=`ACTIU', Width=1, Decimals=0"), std::string::npos);
        EXPECT_NE(dump->find("NOM: " + nom), std::string::npos) << *dump;
        EXPECT_NE(dump->find("VALOR: 1.50"), std::string::npos);
        EXPECT_NE(dump->find("DATA: 19950321"), std::string::npos);

        std::optional<std::string> bolca = Executa({Bolca(), Cami("e.dbf").string()});
        ASSERT_TRUE(bolca);
        // Unlike dbfread, the tool prints the cell's own text: 1.50 keeps its two decimals, the
        // date its eight digits and the unknown logical its '?'. Texts come out in UTF-8 for both
        // code pages, and the deletion byte opens the line.
        EXPECT_EQ(*bolca, std::string("camps 4 registres 3 codis 0x") + (codi == 0x14 ? "14" : "58") +
                              "\nNOM\tC\t12\t0\nVALOR\tN\t8\t2\nDATA\tD\t8\t0\nACTIU\tL\t1\t0\n"
                              " \t\xC3\x80vila \xC3\xA7\xC3\xB1\t1.50\t19950321\tT\n"
                              " \t\t\t\t?\n"
                              "*\tesborrat\t-22.00\t20070102\tF\n");
    }
}

TEST_F(ProvaDBFExterna, TablesWrittenByShapelibReadTheSameHere)
{
    REQUEREIX_EINA("dbfcreate");
    REQUEREIX_EINA("dbfadd");
    const std::string cami = Cami("s.dbf").string();
    // dbfcreate gets the name without extension and dbfadd the name with it; both mean s.dbf.
    ASSERT_TRUE(Executa({"dbfcreate", Cami("s").string(), "-s", "NOM", "14", "-n", "ENTER", "6", "0", "-n", "REAL",
                         "10", "3"}));
    // The accents are passed as 1252 bytes, and shapelib stores the bytes it is given.
    ASSERT_TRUE(Executa({"dbfadd", cami, "Lleida \xE0\xE8", "42", "-3.25"}));
    ASSERT_TRUE(Executa({"dbfadd", cami, "", "0", "1234.5"}));
    TaulaDBF t = LlegeixCapcaDBF(Nom("s.dbf"), 0);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->ncamps, 3);
    EXPECT_EQ(t->nRegistres, 2u);
    EXPECT_EQ(t->Camp[0].NomCamp, "NOM");
    EXPECT_EQ(t->Camp[0].TipusCamp, 'C');
    EXPECT_EQ(t->Camp[0].BytesPerCamp, 14);
    EXPECT_EQ(t->Camp[1].TipusCamp, 'N');
    EXPECT_EQ(t->Camp[1].BytesPerCamp, 6);
    EXPECT_EQ(t->Camp[2].BytesPerCamp, 10);
    EXPECT_EQ(t->Camp[2].DecimalsCamp, 3);
    // shapelib marks its tables with 0x57, another byte than the 0x58 used above, and it must lead
    // to the same code page, 1252.
    EXPECT_EQ(DonaJocCaracDeCodiDBF(t->CodiJocCaracters, 0), 1252);

    std::optional<std::string> bolca = Executa({Bolca(), cami});
    ASSERT_TRUE(bolca);
    // The field REAL has three decimals, so -3.25 is stored as -3.250 and 1234.5 as 1234.500; the
    // tool shows them as stored. The empty name of the second record gives an empty cell.
    EXPECT_EQ(*bolca, "camps 3 registres 2 codis 0x57\nNOM\tC\t14\t0\nENTER\tN\t6\t0\nREAL\tN\t10\t3\n"
                      " \tLleida \xC3\xA0\xC3\xA8\t42\t-3.250\n"
                      " \t\t0\t1234.500\n");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDBFExterna, AssociatedTablesReadAsDbfreadJoinsThem)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfcreate");
    REQUEREIX_EINA("dbfadd");
    // The main table in 1252, then in 850 (its language byte set after
    // shapelib wrote it); the associated table stays 1252, so keys with
    // accents cross code pages.
    for (uint8_t codi : {uint8_t{0x57}, uint8_t{0x14}}) {
        SCOPED_TRACE(codi);
        // Both passes use the same names, so the tables of the first one are removed before
        // dbfcreate makes them again. Removing a file that does not exist is no error, as happens
        // in the first pass.
        std::filesystem::remove(Cami("m.dbf"));
        std::filesystem::remove(Cami("a.dbf"));
        ASSERT_TRUE(Executa({"dbfcreate", Cami("m").string(), "-s", "NOM", "10", "-s", "CODI", "4", "-n", "N", "3",
                             "0"}));
        ASSERT_TRUE(Executa({"dbfcreate", Cami("a").string(), "-s", "CLAU", "4", "-s", "DESC", "12"}));
        // Only the main table changes code page: its texts are converted for 0x14, while those of
        // the associated table are passed unconverted in both passes.
        auto text = [&](std::string t) { return codi == 0x14 ? ConverteixANSIaOEM(t) : t; };
        // The keys cover a match (AB), a key missing from the other table (ZZ), an empty key, a
        // key with an accent and a repeated key, so two main records take the same associated one.
        const std::vector<std::vector<std::string>> principals = {
            {"riu", "AB", "1"}, {"mar", "ZZ", "2"}, {"llac", "", "3"}, {"\xE9s", "\xC0" "b", "4"}, {"bis", "AB", "5"}};
        for (const auto& r : principals)
            ASSERT_TRUE(Executa({"dbfadd", Cami("m.dbf").string(), text(r[0]), text(r[1]), r[2]}));
        for (const auto& r : std::vector<std::vector<std::string>>{
                 {"CD", "segon"}, {"AB", "primer \xE0"}, {"\xC0" "b", "tercer"}, {"EF", ""}})
            ASSERT_TRUE(Executa({"dbfadd", Cami("a.dbf").string(), r[0], r[1]}));
        // shapelib wrote 0x57 at offset 29 of the header, the language byte. The records were
        // already converted to 850, so replacing this byte makes the header agree with them.
        if (codi == 0x14) {
            std::string bytes = Llegeix("m.dbf");
            bytes[29] = '\x14';
            Posa("m.dbf", bytes);
        }
        // N appears as the graphic identifier but has no line of its own, so the header expected
        // below gives it an empty description. The last key holds a 1252 accent in both passes.
        Posa("m.rel", "[PRINCIPAL]\r\nIdGrafic=N\r\nNOM=Nom\r\nCODI=Codi\r\n[ASSOCIAT]\r\nNomFitxer=a.dbf\r\n"
                      "AssociatRel=CLAU\r\nPrincipalRel=CODI\r\nDESC=Descripci\xF3\r\n");

        std::optional<std::string> python =
            ExecutaPython({"-c", GUIO_JUNTA, Cami("m.dbf").string(), Cami("a.dbf").string()});
        ASSERT_TRUE(python);
        // The expected text comes from the script, so the script is checked first: if it failed to
        // join the accented key, a tool with the same failure would still agree with it.
        EXPECT_NE(python->find("\xC3\xA9s\t\xC3\x80" "b\t4\t\xC3\x80" "b\ttercer"), std::string::npos) << *python;
        std::optional<std::string> bolca =
            Executa({Bolca(), "--rel", "--associades", Cami("m.dbf").string()});
        ASSERT_TRUE(bolca);
        const std::string capcalera = FormataCadena("camps 3 registres 5 codis 0x%02X\n", codi) +
                                      "idgrafic N\n"
                                      "NOM\tC\t10\t0\t1\tNom\n"
                                      "CODI\tC\t4\t0\t2\tCodi\n"
                                      "N\tN\t3\t0\t0\t\n";
        // The script prints its lines in the tool's own layout, so its output serves unchanged as
        // the expected body. N has no decimals, which keeps dbfread's number and the stored text
        // alike.
        EXPECT_EQ(*bolca, capcalera + *python);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDBFExterna, Bd4ToolJoinsAndFormats)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    const std::string bd4 = DirectoriBinaris() + "/bd4";
    TaulaProva rius;
    rius.camps = {{"CODI", 'C', 4}, {"NOM", 'C', 10}};
    Posa("rius.dbf", rius.Bytes());
    Posa("p.dbf", rius.Bytes());
    // The same table is joined twice through CODI, and the second join takes _1 in its name so
    // that the two stay distinct. The third gives the field as "nom" and must find NOM.
    std::optional<std::string> sortida =
        Executa({bd4, "junta", Cami("p.dbf").string(), "CODI=" + Cami("rius.dbf").string(),
                 "CODI=" + Cami("rius.dbf").string() + ":NOM", "nom=" + Cami("rius.dbf").string()});
    ASSERT_TRUE(sortida);
    EXPECT_EQ(*sortida, "CODI_RIUS_DBF\tCODI_RIUS_DBF\nCODI_1_RIUS_DBF\tCODI_1_RIUS_DBF\nNOM_RIUS_DBF\tNOM_RIUS_DBF\n");

    struct Cas {
        std::vector<std::string> arguments;
        const char* sortida;  // exit code, standard error (ExecutaPython of GUIO_ERRORS)
    };
    // Exit code 1 goes with a refusal that carries the library's message, and 2 with a wrong
    // command line, such as the type "NN", the width "x", a join without '=' or an unknown order.
    const Cas casos[] = {
        {{"formata", "N", "6", "2", "3.14159"}, "0\n"},
        {{"formata", "N", "8", "0", ""}, "0\n"},
        {{"formata", "N", "6", "2", "12abc"}, "1\nCatastrophic Error: FUNC: DonaFormataDadesODBC_EstilDBF\n"},
        {{"formata", "N", "4", "2", "12345"}, "1\nThis field only admits 4 characters.\n"},
        {{"formata", "NN", "4", "2", "1"}, "2\n"},
        {{"formata", "N", "x", "2", "1"}, "2\n"},
        {{"junta", Cami("p.dbf").string(), "CAP=" + Cami("rius.dbf").string()}, "1\nCannot find the field CAP in table"},
        {{"junta", Cami("p.dbf").string(), "CODI"}, "2\n"},
        {{"cap"}, "2\n"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.arguments[0] + " " + cas.arguments.back());
        std::vector<std::string> arguments = {"-c", GUIO_ERRORS, bd4};
        arguments.insert(arguments.end(), cas.arguments.begin(), cas.arguments.end());
        std::optional<std::string> resultat = ExecutaPython(arguments);
        ASSERT_TRUE(resultat);
        // For a wrong command line the usage text is looked for. Other results are compared up to
        // the length of the expected text, so "Cannot find the field CAP in table" matches
        // whatever follows it.
        if (resultat->rfind("2\n", 0) == 0 && std::string(cas.sortida) == "2\n")
            EXPECT_NE(resultat->find("usage: bd4"), std::string::npos);
        else
            EXPECT_EQ(resultat->substr(0, std::string(cas.sortida).size()), cas.sortida);
    }
    // Numbers are aligned to the right within the width, so 3.14159 in six characters with two
    // decimals gives "  3.14"; texts are padded on the right. The date comes out as ten characters
    // although its field has eight.
    std::vector<std::string> formata = {bd4, "formata", "N", "6", "2", "3.14159"};
    EXPECT_EQ(Executa(formata), "[  3.14]\n");
    EXPECT_EQ(Executa({bd4, "formata", "N", "8", "0", ""}), "[        ]\n");
    EXPECT_EQ(Executa({bd4, "formata", "L", "1", "0", "y"}), "[T]\n");
    EXPECT_EQ(Executa({bd4, "formata", "D", "8", "0", "19950321"}), "[21-03-1995]\n");
    EXPECT_EQ(Executa({bd4, "formata", "C", "4", "0", "ab"}), "[ab  ]\n");
}

TEST_F(ProvaDBFExterna, ToolRefusesWithTheLibrarysMessage)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    TaulaProva dolenta;
    dolenta.camps = {{"A", 'C', 3}};
    dolenta.registres = {"abc"};
    // One byte for the deletion mark and three for the field make 4, so a record length of 9
    // contradicts the fields and the table must be refused.
    dolenta.longitud_registre = 9;
    Posa("d.dbf", dolenta.Bytes());
    std::optional<std::string> sortida = ExecutaPython({"-c", GUIO_ERRORS, Bolca(), Cami("d.dbf").string()});
    ASSERT_TRUE(sortida);
    EXPECT_EQ(*sortida, "1\nWrong file format found in " + Cami("d.dbf").string() + "\n");
    sortida = ExecutaPython({"-c", GUIO_ERRORS, Bolca()});
    ASSERT_TRUE(sortida);
    EXPECT_EQ(sortida->rfind("2\nusage: bolca_dbf [--rel] [--associades] FILE.dbf\n", 0), 0u) << *sortida;
    // Without the Python wrapper, a command that fails gives no output at all, here for a file
    // that does not exist.
    EXPECT_EQ(Executa({Bolca(), Cami("cap.dbf").string()}), std::nullopt);
}

}  // namespace
