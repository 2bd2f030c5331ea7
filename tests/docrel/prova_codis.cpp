// Code lists, the whole-table loader, the language tables made by the build
// and arrays of texts.
#include <gtest/gtest.h>

#include <string>

#include "comu/eines_prova.h"
#include "docrel/codis.h"
#include "docrel/taula_sencera.h"
#include "prova_metadades_comu.h"

namespace {

// Checks docrel code tables and DBF loading against small files built in memory and against the
// tables in the binaries folder. Tests that write files or count message boxes run on this
// fixture, which adds nothing to ProvaMetadades; the plain TEST cases need neither. The loader
// test builds a table byte by byte, then reuses the same bytes shortened or under other names.
class ProvaCodis : public ProvaMetadades {};

TEST(Codis, IndexsICodis)
{
    // Index 0 doubles as the answer for a code the list does not hold: 6 sits at index 1, while
    // its neighbours 5 and 7 both give 0.
    EXPECT_EQ(DonaIndexCodiAmbit(6), 1);
    EXPECT_EQ(DonaIndexCodiAmbit(5), 0);
    EXPECT_EQ(DonaIndexCodiAmbit(7), 0);
    EXPECT_EQ(DonaCodiAmbit(1), 6);
    EXPECT_EQ(DonaCodiTipusIniciativa(16), 0);
    EXPECT_EQ(DonaCodiTipusIniciativa(255), 0);
    EXPECT_EQ(DonaCodiTipusIniciativa(15), 15);
    EXPECT_EQ(DonaIndexCodiTipusAssociacio(5), 5);
    EXPECT_EQ(DonaIndexCodiTipusAssociacio(300), 0);
    // Position and code are not interchangeable in this table: position 18 holds code 19.
    EXPECT_EQ(CodisCategoriaTematica[18].codi, 19);
    EXPECT_STREQ(JocsCaracters[INDEX_JOC_8859_1].codi, "006");
    EXPECT_STREQ(JocsCaracters[INDEX_JOC_OEM_850].codi, "850");
    EXPECT_STREQ(JocsCaracters[17].codi, "018");
}

TEST_F(ProvaCodis, CarregadorDeTaulaSencera)
{
    // A table of three records of 4 bytes (one field of 3), then cut short.
    std::string capcalera(32, '\0');
    capcalera[0] = 3;
    capcalera[4] = 3;                          // records
    // 65 = 32 bytes of file header + 32 for the single field descriptor + 1 for the "\r" that
    // closes the descriptors.
    capcalera[8] = 65;                         // header length
    // One deletion-flag byte plus the 3 bytes of the field.
    capcalera[10] = 4;                         // record length
    std::string camp(32, '\0');
    camp.replace(0, 3, "COD");
    camp[11] = 'C';
    camp[16] = 3;
    // The space before each value is the flag of a record that is not deleted, so " abc" is one
    // whole record.
    const std::string taula = capcalera + camp + "\r" + " abc def ghi" + "\x1a";
    Posa("t.dbf", taula);
    TaulaDBFSencera t;
    ASSERT_EQ(CarregaTaulaDBFSencera(t, Nom("t.dbf"), 0), 0);
    EXPECT_EQ(DonaNombreRegistresTaulaDBFSencera(t), 3u);
    // A record comes back with its flag byte, a cell without it.
    EXPECT_EQ(DonaRegistreTaulaDBFSencera(t, 1), " def");
    EXPECT_EQ(DonaCellaTaulaDBFSencera(t, 2, 0), "ghi");
    // Loading again into a table that is already filled must also succeed.
    ASSERT_EQ(CarregaTaulaDBFSencera(t, Nom("t.dbf"), 0), 0);
    AlliberaTaulaDBFSencera(t);
    EXPECT_FALSE(t.NomFitxer);

    // The header stays whole but only 6 of the 12 record bytes remain, one record and a half,
    // against the three the header announces.
    Posa("curt.dbf", taula.substr(0, 65 + 6));
    TaulaDBFSencera curt;
    EXPECT_EQ(CarregaTaulaDBFSencera(curt, Nom("curt.dbf"), 0), 1);
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    // The header reader already finds the records missing.
    EXPECT_NE(q[0].find("curt.dbf"), std::string::npos) << q[0];

    // Under these names the same bytes give success and a stored file name, but no table in
    // memory.
    for (const char* nom : {"t.txt", "T.DBF"}) {
        Posa(nom, taula);
        TaulaDBFSencera altra;
        EXPECT_EQ(CarregaTaulaDBFSencera(altra, Nom(nom), 0), 0) << nom;
        EXPECT_TRUE(altra.NomFitxer) << nom;
        EXPECT_FALSE(altra.Taula) << nom;
    }
    TaulaDBFSencera absent;
    EXPECT_EQ(CarregaTaulaDBFSencera(absent, Nom("no.dbf"), TAULA_SENCERA_MISSATGES), 1);
    EXPECT_EQ(Quadres(), 1);
}

TEST_F(ProvaCodis, TaulesDIdiomesINormalitzacio)
{
    ASSERT_EQ(CarregaTaulaIdiomes(), 0);
    const TaulaDBFSencera& idiomes = *DonaTaulaIdiomes();
    bool oci = false;
    for (size_t i = 0; i < DonaNombreRegistresTaulaDBFSencera(idiomes); ++i)
        oci = oci || DonaCellaTaulaDBFSencera(idiomes, i, 0) == "oci";
    EXPECT_TRUE(oci);
    // Covers upper case, two-letter codes, the alternative three-letter code "ger", and an unknown
    // code, which comes back unchanged.
    struct Cas {
        const char* codi;
        const char* normalitzat;
    } casos[] = {{"cat", "cat"}, {"CAT", "cat"}, {"en", "eng"}, {"FR", "fra"}, {"de", "deu"}, {"oc", "oci"},
                 {"ger", "deu"}, {"xx", "xx"}};
    for (const Cas& c : casos) {
        std::string codi = c.codi;
        EXPECT_EQ(NormalitzaCodiIdioma(codi), c.normalitzat) << c.codi;
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCodis, LesTaulesDeSuportLesLlegeixDbfread)
{
    REQUEREIX(ExecutaPython({"-c", "import dbfread"}).has_value(), "python3-dbfread is missing");
    // For each table, prints the record count, the first record's values and the field names. A
    // table with no records would fail at r[0].
    const std::string programa =
        "import sys, dbfread\n"
        "for t in sys.argv[1:]:\n"
        "    r = list(dbfread.DBF(t, encoding='cp1252'))\n"
        "    print(len(r), '|'.join(str(v) for v in r[0].values()), '|'.join(r[0].keys()))\n";
    const std::string b = DirectoriBinaris();
    const auto sortida = ExecutaPython({"-c", programa, b + "/language.dbf", b + "/lang_sin.dbf", b + "/o_kwttip.dbf",
                                        b + "/o_kw.dbf"});
    ASSERT_TRUE(sortida);
    EXPECT_NE(sortida->find("cat|ca|Català|Catalán|Catalan ID_LANG|639_1|NOM_CA|NOM_ES|NOM_US"), std::string::npos)
        << *sortida;
    EXPECT_NE(sortida->find("ca|cat SINONIM|ID_LANG"), std::string::npos) << *sortida;
    // Here the record count, 5, is part of the expected text; the language tables are matched
    // without theirs.
    EXPECT_NE(sortida->find("5 1|Disciplina|Disciplina|Discipline ID_TIPUS|TIPUS_CA|TIPUS_ES|TIPUS_US"),
              std::string::npos)
        << *sortida;
    EXPECT_NE(sortida->find("ID_KEYWORD|ORIGEN|KEYWORD_CA|KEYWORD_ES|KEYWORD_US"), std::string::npos) << *sortida;
}

TEST(VectorTextos, CreacioIRedimensionat)
{
    size_t n = 3;
    std::optional<VectorTextos> v = CreaVectorTextos(n);
    ASSERT_TRUE(v);
    EXPECT_EQ(n, 3u);
    EXPECT_GE(v->capacity(), MIDA_MINIMA_VECTOR_TEXTOS);

    VectorTextos t = {"a", "b", "c", "d", "e"};
    size_t c = 5;
    // Shrinking does not simply cut the tail: "e" moves from index 4 to index 2, and the count is
    // updated through c.
    ASSERT_EQ(RedimensionaVectorTextos(t, c, 3, nullptr, true, 4), 0);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(t[0], "a");
    EXPECT_EQ(t[2], "e");

    // The parallel vector starts at the current count, 3, and must follow the texts to 5 and then
    // to 0.
    std::vector<intptr_t> paral_lel(3);
    ASSERT_EQ(RedimensionaVectorTextos(t, c, 5, &paral_lel, true, 0), 0);
    EXPECT_EQ(t[0], "e");
    EXPECT_FALSE(t[2]);
    EXPECT_EQ(paral_lel.size(), 5u);
    ASSERT_EQ(RedimensionaVectorTextos(t, c, 0, &paral_lel, false, 0), 0);
    EXPECT_EQ(c, 0u);
    EXPECT_TRUE(paral_lel.empty());
}

}  // namespace
