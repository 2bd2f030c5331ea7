// The bd4 tool's joins, flattening, record texts, statistics by groups and
// palettes over tables written by shapelib, checked against python3-dbfread
// (a dictionary join, Python's statistics) and xmllint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "prova_dbf_comu.h"

namespace {

// argv: main, joined, output, main key, joined key, keep unmatched (0/1).
// Prints "ok" when the output equals the dictionary join: every main record
// with each joined record of an equal key in file order (blanks when none
// and kept), the joined key left out.
const char* GUIO_JOIN = R"(
import sys
from dbfread import DBF
m = DBF(sys.argv[1], load=True)
u = DBF(sys.argv[2], load=True)
s = DBF(sys.argv[3], load=True)
kp, ku, conserva = sys.argv[4], sys.argv[5], sys.argv[6] == '1'
def t(v): return '' if v is None else str(v).strip()
index = {}
for r in u.records:
    index.setdefault(t(r[ku]), []).append(r)
camps_u = [f for f in u.field_names if f != ku]
esperat = []
for r in m.records:
    parelles = index.get(t(r[kp]), []) if t(r[kp]) else []
    if not parelles and conserva:
        esperat.append([t(v) for v in r.values()] + [''] * len(camps_u))
    for p in parelles:
        esperat.append([t(v) for v in r.values()] + [t(p[c]) for c in camps_u])
obtingut = [[t(v) for v in r.values()] for r in s.records]
print('ok' if esperat == obtingut else 'diferent %r %r' % (esperat, obtingut))
)";

// argv: layer table, output folder, csv file. Groups of G (case ignored) with
// the statistics of V; prints "ok" when the DBF table G.dbf and the CSV agree
// with Python's statistics.
const char* GUIO_ESTADISTIQUES = R"(
import sys, csv, statistics
from dbfread import DBF
taula = DBF(sys.argv[1], load=True)
grups = {}
for r in taula.records:
    grups.setdefault(r['G'].strip().lower(), []).append(r['V'])
dbf = DBF(sys.argv[2] + '/G.dbf', load=True)
errors = []
if len(dbf.records) != len(grups): errors.append('groups %d' % len(dbf.records))
for r in dbf.records:
    vals = [v for v in grups[r['G'].strip().lower()] if v is not None]
    if r['NREGTOT0'] != len(grups[r['G'].strip().lower()]): errors.append('n %r' % r)
    if abs(r['MITJ0'] - statistics.mean(vals)) > 1e-9: errors.append('mean %r' % r)
    if abs(r['SUMA0'] - sum(vals)) > 1e-9: errors.append('sum %r' % r)
    if r['MIN0'] != min(vals) or r['MAX0'] != max(vals): errors.append('minmax %r' % r)
    if abs(r['DESVSTD0'] - statistics.pstdev(vals)) > 5e-4: errors.append('sd %r' % r)
files = list(csv.reader(open(sys.argv[3], encoding='cp1252', newline=''), delimiter=';'))
vistos = {}
for f in files:
    if len(f) > 2 and f[1] == 'V:':
        vistos[f[0].strip().lower()] = f
for g, vals in grups.items():
    vals = [v for v in vals if v is not None]
    f = vistos.get(g)
    if f is None: errors.append('csv missing %r' % g); continue
    i = f.index('Mean:')
    if f[i + 1] != '%.3f' % statistics.mean(vals): errors.append('csv mean %r' % f)
print('ok' if not errors else '\n'.join(errors))
)";

// Prints each record as a tab-separated line, so the test can compare plain text. The key goes
// through str() and strip(), so its type and padding don't show, while the three channels are
// printed just as dbfread types them: a whole number comes out as 255.
const char* GUIO_PALETA = R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], load=True).records:
    print('%s\t%s\t%s\t%s' % (str(r['CLAUSIMBOL']).strip(), r['R_COLOR'], r['G_COLOR'], r['B_COLOR']))
)";

// Taula builds the input tables with shapelib's programs, so what bd4 reads here was not written
// by the table layer under test. Results are then read back by Python, by xmllint or as bd4's own
// printed text.
class ProvaJoinExterna : public ProvaDBF {
protected:
    std::string Bd4() const { return DirectoriBinaris() + "/bd4"; }
    // External programs need the host path, so this passes on Cami's path as text for their
    // arguments.
    std::string C(const std::string& nom) const { return Cami(nom).string(); }

    // camps holds dbfcreate's own arguments: -s name width for text, -n name width decimals for
    // numbers. Each row of registres gives its values in that field order. An ASSERT that fails
    // here returns from this helper only, so the calling test goes on to its next statement.
    void Taula(const std::string& nom, const std::vector<std::string>& camps,
               const std::vector<std::vector<std::string>>& registres)
    {
        std::vector<std::string> crea = {"dbfcreate", C(nom)};
        crea.insert(crea.end(), camps.begin(), camps.end());
        ASSERT_TRUE(Executa(crea));
        for (const auto& r : registres) {
            // One dbfadd run per row appends the rows in the order of registres. The tests count
            // on it: row 0 of the list is record 0 in the map that join prints. The table is
            // created without its extension but opened with it.
            std::vector<std::string> afegeix = {"dbfadd", C(nom + ".dbf")};
            afegeix.insert(afegeix.end(), r.begin(), r.end());
            ASSERT_TRUE(Executa(afegeix));
        }
    }
    // Every test of this fixture calls this first, before Taula starts either program or a Python
    // script imports dbfread.
    void Eines()
    {
        REQUEREIX_EINA("dbfcreate");
        REQUEREIX_EINA("dbfadd");
        REQUEREIX(ExecutaPython({"-c", "import dbfread"}).has_value(), "python3-dbfread is missing");
    }
};

TEST_F(ProvaJoinExterna, JoinIgualAJoinDeDiccionari)
{
    Eines();
    // The rows cover the cases of a join: A1 stands twice (records 0 and 4), B2 has no partner,
    // and record 3 has an empty key, which must match nothing.
    Taula("p", {"-s", "CODI", "4", "-s", "NOM", "8", "-n", "POP", "6", "0"},
          {{"A1", "alfa", "10"}, {"B2", "beta", "20"}, {"C3", "gamma", "30"}, {"", "buit", "40"}, {"A1", "alfa2", "50"}});
    // The key is the middle field, so leaving it out has to close a gap between VAL and TXT. A1
    // has two partners that are not adjacent, and ZZ belongs to no main record, so it must not
    // appear in the output.
    Taula("u", {"-n", "VAL", "5", "1", "-s", "CODI", "4", "-s", "TXT", "6"},
          {{"1.5", "A1", "u1"}, {"2.5", "C3", "u2"}, {"3.5", "A1", "u3"}, {"4.5", "ZZ", "u4"}});
    for (const char* conserva : {"0", "1"}) {
        // With --mapa the tool also prints the main record behind each output row. A1 gives two
        // rows each time and C3 one: 0 0 2 4 4, five rows. Keeping the unmatched adds one row each
        // for records 1 and 3: 0 0 1 2 3 4 4, seven rows.
        std::vector<std::string> ordre = {Bd4(), "join", C("p.dbf"), C("u.dbf"), C("s.dbf"), "CODI", "CODI", "--mapa"};
        if (std::string(conserva) == "1")
            ordre.push_back("--conserva");
        const std::optional<std::string> sortida = Executa(ordre);
        ASSERT_TRUE(sortida);
        EXPECT_EQ(*sortida, std::string(conserva) == "1" ? "registres 7\nmapa 0 0 1 2 3 4 4\n"
                                                          : "registres 5\nmapa 0 0 2 4 4\n");
        EXPECT_EQ(ExecutaPython({"-c", GUIO_JOIN, C("p.dbf"), C("u.dbf"), C("s.dbf"), "CODI", "CODI", conserva}),
                  std::optional<std::string>("ok\n"));
    }
    // Mode 2: the first match only.
    ASSERT_EQ(Executa({Bd4(), "join", C("p.dbf"), C("u.dbf"), C("s.dbf"), "CODI", "CODI", "--mode", "2"}),
              std::optional<std::string>("registres 3\n"));
    // A wrong command line and a missing field.
    EXPECT_EQ(ExecutaOrdre({Bd4(), "join", C("p.dbf"), C("u.dbf")}).codi, 2);
    // A field that the joined table lacks exits with 1, whereas the incomplete command line above
    // exits with 2.
    EXPECT_EQ(ExecutaOrdre({Bd4(), "join", C("p.dbf"), C("u.dbf"), C("s.dbf"), "CODI", "CAP"}).codi, 1);
    // One table given as both sides exits with 1 too, although CODI exists in it.
    EXPECT_EQ(ExecutaOrdre({Bd4(), "join", C("p.dbf"), C("p.dbf"), C("s.dbf"), "CODI", "CODI"}).codi, 1);
}

TEST_F(ProvaJoinExterna, AplanaIRegistreXML)
{
    Eines();
    // A1 stands at records 0 and 2 and B2 has no partner in u. The X values carry <, > , & and a
    // double quote, which the XML output must escape.
    Taula("capa", {"-n", "ID", "3", "0", "-s", "CODI", "4", "-s", "X", "6"},
          {{"0", "A1", "x<0>"}, {"1", "B2", "x&1"}, {"2", "A1", "x\"2"}});
    Taula("u", {"-s", "CODI", "4", "-n", "VAL", "5", "0"}, {{"A1", "10"}, {"A1", "20"}, {"C3", "30"}});
    // The main field CODI leads to table U, joined one to many by its own CODI. The descriptor of
    // X holds quotes, angle brackets and an ampersand, so field titles need escaping as well as
    // values. The stream is a temporary: it is closed at the semicolon, before bd4 opens the file.
    std::ofstream(Cami("capa.rel"), std::ios::binary)
        << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
           "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=U\r\n"
           "[TAULA_PRINCIPAL:X]\r\ndescriptor=Nom \"<X>\" & co\r\n"
           "[TAULA_U]\r\nNomFitxer=u.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_1_N\r\n";
    ASSERT_EQ(Executa({Bd4(), "aplana", C("capa.rel"), C("pla.dbf")}), std::optional<std::string>("flags 0\n"));
    const std::optional<std::string> bolca = Executa({Bd4(), "bolca", C("pla.rel")});
    ASSERT_TRUE(bolca);
    // Three fields of capa plus VAL make four. The two A1 records times their two partners make
    // four records, which leaves no row for B2.
    EXPECT_EQ(bolca->substr(0, bolca->find('\n')), "taules 1 camps 4 registres 4");
    EXPECT_NE(bolca->find("CAMP\tVAL\tN\t5"), std::string::npos);

    // Record 0 multiplies by its two matches; record 1 has none.
    const std::optional<std::string> text = Executa({Bd4(), "registre", C("capa.rel"), "0"});
    ASSERT_TRUE(text);
    // Each printed block ends with a line of two hyphens, so two blocks give four hyphens. The
    // count works because no value in this record contains one.
    EXPECT_EQ(std::count(text->begin(), text->end(), '-'), 4);
    EXPECT_NE(text->find(":    10\r\n"), std::string::npos);
    EXPECT_NE(text->find(":    20\r\n"), std::string::npos);
    // Values alone, without titles: ID keeps its width of 3, the two fields of U each give the
    // message for the missing partner, and X follows unescaped because this is not XML.
    const std::optional<std::string> valors = Executa({Bd4(), "registre", C("capa.rel"), "1", "--valors"});
    ASSERT_TRUE(valors);
    // CODI leads to its join, so the joined table's fields stand in its place.
    EXPECT_EQ(*valors,
              "  1\r\nNo associated record (CODI =/= B2)\r\nNo associated record (CODI =/= B2)\r\nx&1\r\n--\n");

    REQUEREIX_EINA("xmllint");
    for (const char* clau : {"0", "1", "2"}) {
        const std::optional<std::string> xml = Executa({Bd4(), "registre", C("capa.rel"), clau, "--xml"});
        ASSERT_TRUE(xml);
        // The tool prints fragments, one per block, but an XML document needs a single root. The
        // fragments are therefore wrapped in R elements under REGISTRES.
        std::string document = "<REGISTRES><R>";
        size_t inici = 0, fi;
        // Each separator closes one R and opens the next; fi + 3 steps over its two hyphens and
        // line feed. The last separator leaves an empty R open, which the closing text after the
        // loop ends.
        while ((fi = xml->find("--\n", inici)) != std::string::npos) {
            document += xml->substr(inici, fi - inici) + "</R><R>";
            inici = fi + 3;
        }
        document += "</R></REGISTRES>\n";
        std::ofstream(Cami("r.xml"), std::ios::binary) << document;
        EXPECT_EQ(ExecutaOrdre({"xmllint", "--noout", C("r.xml")}).codi, 0) << document;
    }
}

TEST_F(ProvaJoinExterna, EstadistiquesIgualsAPython)
{
    Eines();
    // Ignoring case there are three groups: nord with 1.5, 4.25 and 10 (mean 5.25), sud with 2 and
    // -3 (mean -0.5), and a;b with 7. The semicolon in the last name is also the CSV delimiter, so
    // that cell has to be quoted.
    Taula("capa", {"-n", "ID", "3", "0", "-s", "G", "6", "-n", "V", "8", "3"},
          {{"0", "nord", "1.5"}, {"1", "Sud", "2"}, {"2", "NORD", "4.25"}, {"3", "a;b", "7"}, {"4", "sud", "-3"},
           {"5", "nord", "10"}});
    // A point layer of six elements: its topology header.
    std::string capcalera = "PNT 1.0";
    // Appended as a character, since a literal passed as a C string would end at its first NUL.
    // For the same reason the count below is built with an explicit length of 4. It lies at byte
    // 40, after 8 bytes of text and 32 zeros, low byte first.
    capcalera += '\0';
    capcalera += std::string(32, '\0');
    capcalera += std::string("\x06\0\0\0", 4);
    capcalera += std::string(4, '\0');
    std::ofstream(Cami("capa.pnt"), std::ios::binary) << capcalera;
    std::ofstream(Cami("capaT.rel"), std::ios::binary)
        << "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
           "AssociatRel=ID\r\n";
    // The dbf kind writes its tables into a folder, while csv and html are given a file name.
    std::filesystem::create_directories(Cami("sortida"));
    const std::string camps = "V:3:0,1,5,6,8,9,10,11";
    // The same fields and three digits go to both kinds, so one script can check both. It compares
    // the CSV mean as text with three decimals and allows the DBF deviation half a unit of the
    // third decimal.
    ASSERT_EQ(ExecutaOrdre({Bd4(), "estadistiques", C("capaT.rel"), C("sortida"), "dbf", "--grups", "G", "--camps",
                            camps, "--digits", "3"})
                  .codi,
              0);
    ASSERT_EQ(ExecutaOrdre({Bd4(), "estadistiques", C("capaT.rel"), C("e.csv"), "csv", "--grups", "G", "--camps",
                            camps, "--digits", "3"})
                  .codi,
              0);
    EXPECT_TRUE(std::filesystem::exists(Cami("sortida/G.rel")));
    EXPECT_EQ(ExecutaPython({"-c", GUIO_ESTADISTIQUES, C("capa.dbf"), C("sortida"), C("e.csv")}),
              std::optional<std::string>("ok\n"));
    // Two levels in DBF: G_ID.dbf and G.dbf... named by the grouping fields.
    ASSERT_EQ(ExecutaOrdre({Bd4(), "estadistiques", C("capaT.rel"), C("sortida"), "dbf", "--grups", "G,ID",
                            "--camps", "V:3:0;G:1:2,9,10"})
                  .codi,
              0);
    // Grouping by G,ID names the table ID_G, the second field first.
    EXPECT_TRUE(std::filesystem::exists(Cami("sortida/ID_G.dbf")));
    EXPECT_TRUE(std::filesystem::exists(Cami("sortida/ID_G.rel")));
    // A csv output with the HTML kind is refused.
    EXPECT_EQ(ExecutaOrdre({Bd4(), "estadistiques", C("capaT.rel"), C("e.csv"), "html", "--grups", "G", "--camps",
                            camps})
                  .codi,
              1);
    REQUEREIX_EINA("xmllint");
    ASSERT_EQ(ExecutaOrdre({Bd4(), "estadistiques", C("capaT.rel"), C("e.htm"), "html", "--grups", "G,ID",
                            "--camps", camps + ";G:1:2,9"})
                  .codi,
              0);
    // The same file goes through both of xmllint's parsers, first the HTML one and then the
    // stricter XML one.
    EXPECT_EQ(ExecutaOrdre({"xmllint", "--html", "--noout", C("e.htm")}).codi, 0);
    EXPECT_EQ(ExecutaOrdre({"xmllint", "--noout", C("e.htm")}).codi, 0);  // well-formed as XML too
}

TEST_F(ProvaJoinExterna, PaletesLlegidesPerDbfread)
{
    Eines();
    std::ofstream(Cami("p.p25"), std::ios::binary) << "0 255 0 0\r\n1 0 128 0\r\n2 0 0 64\r\n";
    // Each line shows the key and then the channels with their values unchanged, as in 1, 0, 128,
    // 0 for the second entry.
    const std::optional<std::string> llista = Executa({Bd4(), "paleta", C("p.p25"), "--flags", "1"});
    ASSERT_TRUE(llista);
    EXPECT_EQ(*llista, "entrades 3\n0\t255\t0\t0\t0\t\n1\t0\t128\t0\t0\t\n2\t0\t0\t64\t0\t\n");
    // Writing uses the same flags as the reading above, and dbfread then has to find the same
    // three colours in the table.
    ASSERT_EQ(ExecutaOrdre({Bd4(), "paleta-escriu", C("p.p25"), C("p.dbf"), "--flags", "1"}).codi, 0);
    EXPECT_EQ(ExecutaPython({"-c", GUIO_PALETA, C("p.dbf")}),
              std::optional<std::string>("0\t255\t0\t0\n1\t0\t128\t0\n2\t0\t0\t64\n"));
    EXPECT_EQ(ExecutaOrdre({Bd4(), "paleta", C("no.p25")}).codi, 1);
}

}  // namespace
