// Selections, values through joins and field paths of the bd4 tool over
// tables written by shapelib's dbfcreate/dbfadd, checked against an
// independent filter over python3-dbfread's reading of the same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "prova_dbf_comu.h"

namespace {

// argv: main table, joined table. Standard input: one selection a line, its
// words between tabs: the conditions as FIELD OP VALUE triples, "--", the
// links and "--" their priorities (from 1). Prints the selected record
// numbers of each selection, one a line, and "." after them. A field
// "CODI`NOMS`X" is field X of the joined records whose CODI equals the main
// record's CODI; a record passes when any of its values does (none: one empty
// value). One run for all the selections: Python's start dwarfs the filter.
const char* GUIO_FILTRE = R"(
import sys
from dbfread import DBF
principal = list(DBF(sys.argv[1]).records)
unida = {}
for r in DBF(sys.argv[2]).records:
    unida.setdefault(r['CODI'], []).append(r)

def text(v):
    if v is None: return None
    if hasattr(v, 'strftime'): return v.strftime('%Y%m%d')
    return v

def valors(r, camp):
    if '`' not in camp:
        return [text(r[camp])]
    nom = camp.split('`')[2]
    files = unida.get(r['CODI'], []) if r['CODI'] else []
    return [text(f[nom]) for f in files] or [None]

def num(v):
    return None if v is None or (isinstance(v, str) and v.strip() == '') else float(v)

def passa(v, op, valor, numeric):
    if numeric:
        x = num(v)
        if op == 'INTERVAL':
            a, b = (float(t) for t in valor.split(','))
            return x is not None and a <= x <= b
        w = None if valor.strip() == '' else float(valor)
        if op == 'EQ': return x == w
        if op == 'NO_EQ': return x != w
        if x is None: return False
        return {'LT': x < w, 'GT': x > w, 'LT_EQ': x <= w, 'GT_EQ': x >= w}[op]
    c = '' if v is None else v.rstrip(' \t')
    w = valor.rstrip(' \t')
    if op == 'INTERVAL':
        if ',' not in w: return False
        a, b = w.split(',', 1)
        return c[:len(a)] >= a and c <= b
    if op == 'EQ': return c == w
    if op == 'NO_EQ': return c != w
    if op == 'EQ_SUBCADENA': return w in c
    if op == 'NO_EQ_SUBCADENA': return w not in c
    if c.strip(' \t') == '': return False
    return {'LT': c < w, 'GT': c > w, 'LT_EQ': c <= w, 'GT_EQ': c >= w}[op]

numerics = {'POP', 'CODI`NOMS`HAB'}

def selecciona(args):
    s1 = args.index('--')
    conds = [args[i:i + 3] for i in range(0, s1, 3)]
    resta = args[s1 + 1:]
    s2 = resta.index('--')
    nexes, prioritats = resta[:s2], [int(p) for p in resta[s2 + 1:]]
    conjunts = []
    for camp, op, valor in conds:
        conjunts.append({i for i, r in enumerate(principal)
                         if any(passa(v, op, valor, camp in numerics) for v in valors(r, camp))})
    grup = list(range(len(conds)))
    for u in range(1, len(nexes) + 1):
        j = prioritats.index(u)
        a, b = grup[j], grup[j + 1]
        conjunts[a] = conjunts[a] & conjunts[b] if nexes[j] == 'AND' else conjunts[a] | conjunts[b]
        grup = [a if g == b else g for g in grup]
    return sorted(conjunts[grup[0]])

for linia in sys.stdin:
    for i in selecciona(linia.rstrip('\n').split('\t')):
        print(i)
    print('.')
)";

// The values of a joined field, "RECORD<TAB>VALUE" per match, every match.
const char* GUIO_VALORS = R"(
import sys
from dbfread import DBF
unida = {}
for r in DBF(sys.argv[2]).records:
    unida.setdefault(r['CODI'], []).append(r)
for i, r in enumerate(DBF(sys.argv[1]).records):
    for f in (unida.get(r['CODI'], []) if r['CODI'] else []):
        if f[sys.argv[3]] not in (None, ''):
            print('%d\t%s' % (i, f[sys.argv[3]]))
)";

// One comparison. The field is either a plain column of the main table or a path such as
// CODI`NOMS`HAB, and the value stays text even for numeric fields: both the INI file and the
// filter's input carry it as written.
struct Condicio {
    std::string camp, op, valor;
};

// A chain of conditions: nexes[k] and prioritats[k] stand between conds[k] and conds[k + 1], so
// both vectors hold one element fewer than conds and are empty for a single condition. The
// priorities must be a permutation of 1..n, because the filter looks up each one in turn by its
// position.
struct Seleccio {
    std::vector<Condicio> conds;
    std::vector<std::string> nexes;
    std::vector<int> prioritats;  // from 1
};

class ProvaSeleccioExterna : public ProvaDBF {
protected:
    std::string Bd4() const { return DirectoriBinaris() + "/bd4"; }
    // Commands get the full path from here, while Posa and Llegeix take the bare file name.
    std::string C(const std::string& nom) const { return Cami(nom).string(); }

    // Builds the fixture both tests rely on: the main table, the joined table and the .rel that
    // links them through CODI. It returns void because the ASSERT macros need that. Literal
    // results in the second test depend on these rows and their order.
    void EscriuTaules()
    {
        // The order of the columns matters: it gives the values passed to dbfadd their meaning,
        // puts DATA's descriptor fourth for the patch below, and makes POP field 2 in the path
        // test.
        ASSERT_TRUE(Executa({"dbfcreate", C("arbres"), "-n", "ID", "5", "0", "-s", "NOM", "12", "-n", "POP", "8", "2",
                             "-s", "DATA", "8", "-s", "CODI", "4"}));
        // The rows are chosen for their edge cases: two share A1, ZZ has no partner in the joined
        // table, one CODI is blank, one NOM is blank, two dates are blank, and one NOM is the text
        // "100", which must compare as text. Records are numbered from 0, so ID 1 is record 0.
        const std::vector<std::vector<std::string>> registres = {
            {"1", "Oak", "100", "20200101", "A1"},  {"2", "Pine", "5.5", "20210315", "B2"},
            {"3", "Oak", "0", "", "A1"},           {"4", "Birch", "12000", "20191231", "ZZ"},
            {"5", "100", "-3", "20200101", ""},    {"6", "", "3", "", "B2"},
            {"7", "Resin", "50", "20201231", "C3"}};
        for (const auto& r : registres) {
            std::vector<std::string> ordre = {"dbfadd", C("arbres.dbf")};
            ordre.insert(ordre.end(), r.begin(), r.end());
            ASSERT_TRUE(Executa(ordre));
        }
        // DATA becomes a date field: its descriptor's type byte.
        std::string bytes = Llegeix("arbres.dbf");
        // A DBF header is 32 bytes, followed by 32 bytes for each field, so the fourth descriptor
        // starts at 32 + 3 * 32 = 128 = 32 * 4. The name is checked first, so that a change of
        // columns fails here and does not patch another field.
        ASSERT_EQ(bytes.substr(32 * 4, 4), "DATA");
        // The type is byte 11 of a descriptor, after the name. Only this byte has to change, since
        // the column is already 8 wide and holds YYYYMMDD digits, which is how a DBF date is
        // stored.
        bytes[32 * 4 + 11] = 'D';
        Posa("arbres.dbf", bytes);

        ASSERT_TRUE(Executa({"dbfcreate", C("noms"), "-s", "CODI", "4", "-s", "NOM2", "10", "-n", "HAB", "6", "0"}));
        // A1 appears twice, so records 0 and 2 each have two joined values; this is what tells
        // "any match passes" apart from "the first match passes".
        for (const auto& r : std::vector<std::vector<std::string>>{
                 {"A1", "Ter", "100"}, {"A1", "Fluvia", "50"}, {"B2", "Llobregat", "300"}, {"C3", "Segre", "7"}}) {
            std::vector<std::string> ordre = {"dbfadd", C("noms.dbf")};
            ordre.insert(ordre.end(), r.begin(), r.end());
            ASSERT_TRUE(Executa(ordre));
        }
        Posa("arbres.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                           "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=n\r\nJoinTaula_n=NOMS\r\n"
                           "[TAULA_NOMS]\r\nNomFitxer=noms.dbf\r\nTipusRelacio=RELACIO_1_N\r\nAssociatRel=CODI\r\n");
    }
};

// Builds a list of selections, hands it to the tool as INI sections and to the Python filter as
// input lines, and compares the two answers one by one. The index s links section, input line and
// command, so all three must be built in the same order.
TEST_F(ProvaSeleccioExterna, SelectionsAgreeWithAnIndependentFilter)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfcreate");
    REQUEREIX_EINA("dbfadd");
    EscriuTaules();
    // The substring operators are left out here because they are tried on text fields only,
    // further down.
    const std::vector<std::string> operadors = {"EQ", "NO_EQ", "LT", "GT", "LT_EQ", "GT_EQ", "INTERVAL"};
    std::vector<Seleccio> seleccions;
    // Every operator on each kind of field, with a blank value where it means something.
    const std::vector<std::pair<std::string, std::vector<std::string>>> camps = {
        {"NOM", {"Oak", "", "B,P", "100"}},
        {"POP", {"50", "0", "-3,100", "12000"}},
        {"DATA", {"20200101", "", "2020,2020", "20191231"}},
        {"CODI`NOMS`NOM2", {"Ter", "", "F,T", "Segre"}},
        {"CODI`NOMS`HAB", {"100", "7", "50,300", "0"}},
    };
    for (const auto& [camp, valors] : camps)
        for (const std::string& op : operadors)
            for (const std::string& valor : valors) {
                const bool interval = valor.find(',') != std::string::npos;
                // A comma marks a value as a range, so "B,P" goes only with INTERVAL and "Oak"
                // only with the other six operators. Each field thus gives 3 * 6 + 1 = 19
                // selections.
                if ((op == "INTERVAL") != interval)
                    continue;
                // Must name the same fields as the set numerics in the filter script, which
                // decides there whether values are compared as numbers or as text.
                const bool numeric = camp == "POP" || camp == "CODI`NOMS`HAB";
                // In the filter a blank numeric value becomes None: equality still works with it,
                // but ordering a number against None would raise an error and end the run for all
                // the selections.
                if (numeric && valor.empty() && op != "EQ" && op != "NO_EQ")
                    continue;
                seleccions.push_back({{{camp, op, valor}}, {}, {}});
            }
    for (const char* op : {"EQ_SUBCADENA", "NO_EQ_SUBCADENA"}) {
        seleccions.push_back({{{"NOM", op, "a"}}, {}, {}});
        seleccions.push_back({{{"CODI`NOMS`NOM2", op, "re"}}, {}, {}});
    }
    // Priorities and operators together.
    const std::vector<Condicio> tres = {{"POP", "GT", "4"}, {"NOM", "NO_EQ", "Oak"}, {"DATA", "LT_EQ", "20200101"}};
    // With AND, OR the priorities decide the result. The conditions alone select {0,1,3,6},
    // {1,3,4,5,6} and {0,3,4}. Priorities 1, 2 give (a and b) or c = {0,1,3,4,6}; priorities 2, 1
    // give a and (b or c) = {0,1,3,6}, without record 4.
    for (const std::vector<std::string>& nexes : std::vector<std::vector<std::string>>{
             {"AND", "OR"}, {"OR", "AND"}, {"AND", "AND"}, {"OR", "OR"}})
        for (const std::vector<int>& p : std::vector<std::vector<int>>{{1, 2}, {2, 1}})
            seleccions.push_back({tres, nexes, p});
    // Evaluated as c1 or ((c2 and c3) or c4): {5} from the AND, then {1,2,4,5}, then {0,1,2,4,5}.
    // Going from left to right instead would lose record 0.
    seleccions.push_back({{{"CODI`NOMS`HAB", "GT_EQ", "100"},
                           {"CODI`NOMS`NOM2", "EQ_SUBCADENA", "re"},
                           {"NOM", "EQ", ""},
                           {"POP", "LT", "10"}},
                          {"OR", "AND", "OR"},
                          {3, 1, 2}});

    std::string ini;
    for (size_t s = 0; s < seleccions.size(); ++s) {
        const Seleccio& sel = seleccions[s];
        ini += "[S" + std::to_string(s) + "]\r\n";
        for (size_t k = 0; k < sel.conds.size(); ++k) {
            const std::string n = std::to_string(k + 1);
            ini += "COND" + n + "_CAMP=" + sel.conds[k].camp + "\r\nCOND" + n + "_OP=" + sel.conds[k].op +
                   "\r\nCOND" + n + "VALOR=" + sel.conds[k].valor + "\r\n";
            // The last condition has no connector after it, so it gets neither PRIOR nor NEXE.
            if (k < sel.nexes.size())
                ini += "COND" + n + "PRIOR=" + std::to_string(sel.prioritats[k]) + "\r\nCOND" + n +
                       "NEXE=" + sel.nexes[k] + "\r\n";
        }
    }
    Posa("seleccions.ini", ini);

    // The filter's answers, all in one run, and the tool's, side by side.
    std::string entrada;
    std::vector<Ordre> ordres;
    for (size_t s = 0; s < seleccions.size(); ++s) {
        const Seleccio& sel = seleccions[s];
        // Each condition word is followed by a tab and each later word is preceded by one, so a
        // line never ends in an empty word, which int() would reject. A blank value survives as an
        // empty word between two tabs.
        for (const Condicio& c : sel.conds)
            entrada += c.camp + "\t" + c.op + "\t" + c.valor + "\t";
        entrada += "--";
        for (const std::string& n : sel.nexes)
            entrada += "\t" + n;
        entrada += "\t--";
        for (int p : sel.prioritats)
            entrada += "\t" + std::to_string(p);
        entrada += "\n";
        ordres.push_back({{Bd4(), "selecciona", C("arbres.rel"), C("seleccions.ini"), "S" + std::to_string(s)}, ""});
    }
    const std::optional<std::string> filtre =
        Executa({PYTHON_SISTEMA, "-c", GUIO_FILTRE, C("arbres.dbf"), C("noms.dbf")}, entrada);
    ASSERT_TRUE(filtre);
    const std::vector<ResultatOrdre> obtinguts = ExecutaOrdres(ordres);
    size_t inici = 0;
    for (size_t s = 0; s < seleccions.size(); ++s) {
        const Seleccio& sel = seleccions[s];
        std::string descripcio;
        for (const Condicio& c : sel.conds)
            descripcio += c.camp + " " + c.op + " [" + c.valor + "] ";
        for (size_t k = 0; k < sel.nexes.size(); ++k)
            descripcio += sel.nexes[k] + std::to_string(sel.prioritats[k]) + " ";
        SCOPED_TRACE(descripcio);
        // Record numbers contain no dot, so the next ".\n" closes this selection's answer. When
        // nothing is selected it is found right at inici and esperat is empty.
        const size_t fi = filtre->find(".\n", inici);
        ASSERT_NE(fi, std::string::npos);
        const std::string esperat = filtre->substr(inici, fi - inici);
        inici = fi + 2;
        ASSERT_EQ(obtinguts[s].codi, 0);
        const size_t linies = std::count(esperat.begin(), esperat.end(), '\n');
        // The whole output is compared, counts included: NOM EQ Oak must give "condicions 1",
        // "registres 2", then 0 and 2 on their own lines.
        EXPECT_EQ(obtinguts[s].sortida, "condicions " + std::to_string(sel.conds.size()) + "\nregistres " +
                                            std::to_string(linies) + "\n" + esperat);
    }
    // Nothing may be left over: the filter must have answered exactly as many selections as were
    // asked.
    EXPECT_EQ(inici, filtre->size());
}

// Checks the other subcommands and the textual forms of a selection, mostly against literal
// results worked out from the fixture's rows.
TEST_F(ProvaSeleccioExterna, ToolSubcommands)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfcreate");
    REQUEREIX_EINA("dbfadd");
    EscriuTaules();
    // The path is given in lower case and comes back with the names as stored, and with the
    // table's number in place of its name. The 7 is HAB's position when the joined table's three
    // fields are counted after the main table's five.
    EXPECT_EQ(Executa({Bd4(), "cami", C("arbres.rel"), "codi`noms`HAB"}), "CODI`NOMS`HAB\tCODI`0`HAB\t7\n");
    EXPECT_EQ(Executa({Bd4(), "cami", C("arbres.rel"), "POP"}), "POP\tPOP\t2\n");
    // Only table 0 is linked, so number 1 must fail with code 1 and print nothing. The two checks
    // after it expect code 2, for a missing argument and an unknown option.
    const ResultatOrdre dolent = ExecutaOrdre({Bd4(), "cami", C("arbres.rel"), "CODI`1`HAB"});
    EXPECT_EQ(dolent.codi, 1);
    EXPECT_EQ(dolent.sortida, "");
    EXPECT_EQ(ExecutaOrdre({Bd4(), "cami", C("arbres.rel")}).codi, 2);
    EXPECT_EQ(ExecutaOrdre({Bd4(), "valors", C("arbres.rel"), "POP", "--cap"}).codi, 2);

    // Every match of the joined values, as the dictionary join gives them.
    const std::optional<std::string> valors = Executa({Bd4(), "valors", C("arbres.rel"), "CODI`NOMS`NOM2", "--tots"});
    ASSERT_TRUE(valors);
    std::string sense_clau;
    for (size_t p = 0; p < valors->size();) {
        // Each line has three columns and the middle one, the record's ID, is dropped, because the
        // script prints only record and value: "0", "    1", "Ter" becomes "0", "Ter".
        const size_t t1 = valors->find('\t', p), t2 = valors->find('\t', t1 + 1), fi = valors->find('\n', p);
        sense_clau += valors->substr(p, t1 - p) + "\t" + valors->substr(t2 + 1, fi - t2 - 1) + "\n";
        p = fi + 1;
    }
    EXPECT_EQ(sense_clau, ExecutaPython({"-c", GUIO_VALORS, C("arbres.dbf"), C("noms.dbf"), "NOM2"}));
    // One line for each record here, with the first match only: record 0 shows Ter but not Fluvia.
    // Records 3 (ZZ) and 4 (blank CODI) have no match and show "-".
    EXPECT_EQ(Executa({Bd4(), "valors", C("arbres.rel"), "CODI`NOMS`NOM2", "--buits"}),
              "0\t    1\tTer\n1\t    2\tLlobregat\n2\t    3\tTer\n3\t    4\t-\n4\t    5\t-\n5\t    6\tLlobregat\n"
              "6\t    7\tSegre\n");
    EXPECT_EQ(Executa({Bd4(), "minmax", C("arbres.rel"), "POP"}), "0\t-3\t12000\n");
    EXPECT_EQ(Executa({Bd4(), "minmax", C("arbres.rel"), "CODI`NOMS`HAB", "--joins"}), "0\t7\t300\n");
    // NOM is a text field, so asking for its range must fail.
    EXPECT_EQ(ExecutaOrdre({Bd4(), "minmax", C("arbres.rel"), "NOM"}).codi, 1);

    // The AND has priority 1 and binds first: HAB > 60 gives {0,1,2,5}, POP < 1 and Oak gives {2},
    // four records together. From left to right it would be only {0,2}.
    Posa("s.ini", "[S]\r\nCOND1_CAMP=CODI`NOMS`HAB\r\nCOND1_OP=GT\r\nCOND1VALOR=60\r\nCOND1PRIOR=2\r\n"
                  "COND1NEXE=OR\r\nCOND2_CAMP=POP\r\nCOND2_OP=LT\r\nCOND2VALOR=1\r\nCOND2PRIOR=1\r\nCOND2NEXE=AND\r\n"
                  "COND3_CAMP=NOM\r\nCOND3_OP=EQ\r\nCOND3VALOR=Oak\r\n");
    EXPECT_EQ(Executa({Bd4(), "selecciona", C("arbres.rel"), C("s.ini"), "S", "--text", "2"}),
              "condicions 3\nregistres 4\n0\n1\n2\n5\n{1} or ({2} and {3})\n");
    // Style 2 above writes condition numbers; style 4 writes the conditions themselves, with the
    // joined path cut to its last field and quotes around the text value only.
    EXPECT_EQ(Executa({Bd4(), "selecciona", C("arbres.rel"), C("s.ini"), "S", "--text", "4"}),
              "condicions 3\nregistres 4\n0\n1\n2\n5\nHAB>60 or (POP<1 and NOM=\"Oak\")\n");
    // Both connectors carry priority 1. The tool must refuse this, even though with two ORs the
    // order would not change the result.
    Posa("d.ini", "[S]\r\nCOND1_CAMP=POP\r\nCOND1_OP=GT\r\nCOND1VALOR=1\r\nCOND1PRIOR=1\r\nCOND1NEXE=OR\r\n"
                  "COND2_CAMP=NOM\r\nCOND2_OP=EQ\r\nCOND2VALOR=Oak\r\nCOND2PRIOR=1\r\nCOND2NEXE=OR\r\n"
                  "COND3_CAMP=NOM\r\nCOND3_OP=EQ\r\nCOND3VALOR=x\r\n");
    const ResultatOrdre prioritats = ExecutaOrdre({Bd4(), "selecciona", C("arbres.rel"), C("d.ini"), "S"});
    EXPECT_EQ(prioritats.codi, 1);
}

}  // namespace
