// The tools as a user meets them: bd4's statistics of values near the largest
// double and of a cell holding dBASE's overflow mark, a value that is no
// number named; a category table whose description holds a line break, whose
// REL bd4 reads back, written with its REL or not at all, and whose texts'
// characters the table's code page lacks are named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"

namespace fs = std::filesystem;

namespace {

std::string P(const fs::path& cami) { return cami.string(); }

void Desa(const fs::path& cami, const std::string& contingut)
{
    std::ofstream(cami, std::ios::binary) << contingut;
}

std::string Llegeix(const fs::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A run of a built tool that must succeed (to make a fixture).
void Executa0(std::vector<std::string> arguments)
{
    arguments[0] = SistemaProva::DirectoriBinaris() + "/" + arguments[0];
    const ResultatOrdre r = ExecutaOrdre(arguments);
    ASSERT_EQ(r.codi, 0) << arguments[1] << ": " << r.errors;
}

// A point layer capaT.rel whose elements hold, in the whole-number field V
// of 24 characters, the cells given (right-aligned), all in group "a".
void Capa(const fs::path& d, const std::vector<std::string>& cells)
{
    TaulaProva t;
    t.camps = {{"ID", 'N', 3}, {"G", 'C', 4}, {"V", 'N', 24}};
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string id = std::to_string(i);
        t.registres.push_back(" " + std::string(3 - id.size(), ' ') + id + "a   " +
                              std::string(24 - cells[i].size(), ' ') + cells[i]);
    }
    Desa(d / "capa.dbf", t.Bytes());
    std::string pnt = std::string("PNT 1.0\0", 8) + std::string(32, '\0');
    for (int i = 0; i < 4; ++i)
        pnt += static_cast<char>(cells.size() >> (8 * i));
    Desa(d / "capa.pnt", pnt + std::string(4, '\0'));
    Desa(d / "capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n"
                          "IdGrafic=ID\r\nAssociatRel=ID\r\n");
}

// bd4 estadistiques of V grouped by G, as CSV: counts, mean, deviation,
// variance, sum, extremes, range.
std::vector<std::string> Estadistiques(const fs::path& d, const std::string& sortida = "e.csv",
                                       const std::string& tipus = "csv")
{
    return {"bd4", "estadistiques", P(d / "capaT.rel"), P(d / sortida), tipus, "--grups", "G",
            "--camps", "V:3:0,1,5,6,7,8,9,10,11", "--digits", "3"};
}

// The number after "CAPTION:;" in the CSV output; NaN when none.
double ValorCsv(const fs::path& csv, const std::string& titol)
{
    const std::string text = Llegeix(csv);
    const size_t p = text.find(titol + ":;");
    if (p == std::string::npos)
        return std::nan("");
    return std::strtod(text.c_str() + p + titol.size() + 2, nullptr);
}

struct CasA6 {
    const char* nom;
    std::function<std::vector<std::string>(const fs::path&)> prepara;  // the tool and its arguments
    int codi;
    std::string errors;   // the whole of standard error ("{d}": the folder)
    std::string sortida;  // a part of standard output ("" nothing at all)
    std::function<void(const fs::path&)> comprova = nullptr;  // the files left
};

void PrintTo(const CasA6& c, std::ostream* os) { *os << c.nom; }

std::vector<CasA6> Casos()
{
    using V = std::vector<std::string>;
    return {
        // Python's statistics over [1e308, 1e308]: mean 1e308, pvariance 0,
        // pstdev 0; min and max 1e308; a whole-number field's range counts
        // both ends: 1. The sum does not fit: inf.
        {"Bd4StatisticsOfValuesNearTheLargestDouble",
         [](const fs::path& d) {
             Capa(d, {"1e308", "1e308"});
             return Estadistiques(d);
         },
         0, "", "",
         [](const fs::path& d) {
             const fs::path csv = d / "e.csv";
             EXPECT_EQ(ValorCsv(csv, "N records with data"), 2);
             EXPECT_EQ(ValorCsv(csv, "Mean"), 1e308);
             EXPECT_EQ(ValorCsv(csv, "St. devi."), 0);
             EXPECT_EQ(ValorCsv(csv, "Variance"), 0);
             EXPECT_EQ(ValorCsv(csv, "Minimum"), 1e308);
             EXPECT_EQ(ValorCsv(csv, "Maximum"), 1e308);
             EXPECT_EQ(ValorCsv(csv, "Range"), 1);
             EXPECT_NE(Llegeix(csv).find("Summation:;inf;"), std::string::npos) << Llegeix(csv);
         }},
        // A cell of asterisks holds no value: examined, as a blank one is.
        {"Bd4StatisticsTakeTheOverflowMarkForNoValue",
         [](const fs::path& d) {
             Capa(d, {"********", "4", ""});
             return Estadistiques(d);
         },
         0, "", "",
         [](const fs::path& d) {
             const fs::path csv = d / "e.csv";
             EXPECT_EQ(ValorCsv(csv, "N records examined"), 3);
             EXPECT_EQ(ValorCsv(csv, "N records with data"), 1);
             EXPECT_EQ(ValorCsv(csv, "Mean"), 4);
             EXPECT_EQ(ValorCsv(csv, "Minimum"), 4);
         }},
        {"Bd4StatisticsNameAValueThatIsNoNumber",
         [](const fs::path& d) {
             Capa(d, {"4", "12abc"});
             return Estadistiques(d);
         },
         1, "The value 12abc of field V is not a number.\n", "",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "e.csv")); }},
        // The tables of the DBF output are tables alone: bd4 reads their REL.
        {"Bd4ReadsTheTablesOfItsStatistics",
         [](const fs::path& d) {
             Capa(d, {"1", "4"});
             fs::create_directories(d / "sortida");
             Executa0(Estadistiques(d, "sortida", "dbf"));
             return V{"bd4", "bolca", P(d / "sortida" / "G.rel")};
         },
         0, "", "CAMP\tMITJ0\tN\t20\t3\t1\tV_Mean\n"},
        {"MetadadesCategoriesWritesALineBreakInTheRelsMark",
         [](const fs::path& d) {
             Desa(d / "b.img", "");
             return V{"metadades", "categories", P(d / "b.img"), "A\nB", "u", "dos"};
         },
         0, "", "fitxer={d}/b.dbf\n",
         [](const fs::path& d) {
             const std::string rel = Llegeix(d / "b.rel");
             EXPECT_NE(rel.find("[TAULA_PRINCIPAL:CATEGORY]\r\ndescriptor=A <br REL>B\r\n"), std::string::npos)
                 << rel;
             EXPECT_TRUE(fs::exists(d / "b.dbf"));
         }},
        {"Bd4ReadsACategoryTableByItsRel",
         [](const fs::path& d) {
             Desa(d / "b.img", "");
             Executa0({"metadades", "categories", P(d / "b.img"), "Land use", "water", "forest"});
             return V{"bd4", "bolca", P(d / "b.rel")};
         },
         0, "", "CAMP\tCATEGORY\tC\t6\t0\t1\tLand use\n"},
        {"Bd4ReadsACategoryTableByItsDbf",
         [](const fs::path& d) {
             Desa(d / "b.img", "");
             Executa0({"metadades", "categories", P(d / "b.img"), "Land use", "water", "forest"});
             return V{"bd4", "bolca", P(d / "b.dbf")};
         },
         0, "", "TAULA\tPRINCIPAL\tPRINCIPAL\t5\t-\tVALUE\tb.dbf\n"},
        // The table is not written beside a REL that cannot be.
        {"MetadadesCategoriesWritesNoTableWithoutItsRel",
         [](const fs::path& d) {
             Desa(d / "b.img", "");
             Desa(d / "b.rel", "old\r\n");
             chmod((d / "b.rel").c_str(), 0444);
             return V{"metadades", "categories", P(d / "b.img"), "Desc", "u"};
         },
         1, "Cannot write on file {d}/b.rel. Write protected?\n", "",
         [](const fs::path& d) {
             EXPECT_FALSE(fs::exists(d / "b.dbf"));
             EXPECT_EQ(Llegeix(d / "b.rel"), "old\r\n");
         }},
        // A table in code page 850 (the default for new tables) lacks € and œ.
        {"MetadadesCategoriesNamesTheCharactersTheTableLacks",
         [](const fs::path& d) {
             Desa(d / "b.img", "");
             return V{"metadades", "categories", P(d / "b.img"), "Desc", "preu \xE2\x82\xAC", "\xC5\x93uvre"};
         },
         0,
         "The characters \xE2\x82\xAC \xC5\x93 of {d}/b.dbf have no equivalent in the table's code page 850 and are "
         "written there as '_'.\n",
         "fitxer={d}/b.dbf\n",
         [](const fs::path& d) {
             EXPECT_NE(Llegeix(d / "b.dbf").find(" 0preu _ 1_uvre "), std::string::npos);
         }},
    };
}

class ProvaEinesA6 : public SistemaProva, public ::testing::WithParamInterface<CasA6> {};

}  // namespace

TEST_P(ProvaEinesA6, AsTheUserMeetsIt)
{
    const CasA6& c = GetParam();
    const fs::path carpeta = Arrel() / "cas";
    fs::create_directories(carpeta);
    std::vector<std::string> arguments = c.prepara(carpeta);
    arguments[0] = DirectoriBinaris() + "/" + arguments[0];
    const ResultatOrdre r = ExecutaOrdre(arguments);
    EXPECT_EQ(r.codi, c.codi) << r.errors;
    EXPECT_EQ(r.errors, AmbCarpeta(c.errors, carpeta.string()));
    const std::string sortida = AmbCarpeta(c.sortida, carpeta.string());
    if (sortida.empty())
        EXPECT_EQ(r.sortida, "");
    else
        EXPECT_NE(r.sortida.find(sortida), std::string::npos) << r.sortida;
    if (c.comprova)
        c.comprova(carpeta);
}

INSTANTIATE_TEST_SUITE_P(Eines, ProvaEinesA6, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasA6>& i) { return std::string(i.param.nom); });
