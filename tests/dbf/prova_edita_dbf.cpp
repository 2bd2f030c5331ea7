// The DBF editor, the REL field declarations and the whole-table operations:
// each change leaves a table that reads back with the expected fields and
// records, here and in python3-dbfread and shapelib's dbfdump; refusals and
// failures half-way leave the table (and its REL) byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "dbf/edita_dbf.h"
#include "dbf/f_dbf.h"
#include "dbf/fitxer_rel1.h"
#include "dbf/tesaurus.h"
#include "general/ini.h"
#include "prova_dbf_comu.h"

namespace {

// Fixture for operations that rewrite a table on disk. Taula writes a small table, the test calls
// the operation, and Llegeix reads the file again from scratch, so the checks see what is stored
// and not what the operation kept in memory.
class ProvaEditaDBF : public ProvaDBF {
protected:
    // A table NOM C 4 / V N 5 1 with the records given ("NOM |V    ").
    void Taula(const std::string& nom, const std::vector<std::string>& registres,
               std::vector<CampProva> camps = {{"NOM", 'C', 4}, {"V", 'N', 5, 1}}) const
    {
        // Records may be given with or without their deletion byte: for a field of four characters
        // the tests use both "ab  " and "   12". Read back, both have it, so an expected record is
        // one character longer than the sum of the widths.
        TaulaProva t;
        t.camps = std::move(camps);
        t.registres = registres;
        Posa(nom, t.Bytes());
    }
    // The fields "NAME TYPE WIDTH DECIMALS" and the records (deletion byte
    // first) as the file holds them.
    struct Contingut {
        std::vector<std::string> camps;
        std::vector<std::string> registres;
    };
    // This hides the Llegeix of ProvaDBF, which returns the raw bytes of the file. Tests that
    // compare whole files have to write ProvaDBF::Llegeix.
    Contingut Llegeix(const std::string& nom) const
    {
        Contingut c;
        TaulaDBF t = LlegeixCapcaDBF(Nom(nom), 0);
        EXPECT_TRUE(t);
        // The function returns a value, so it cannot use ASSERT_TRUE. The failure is noted and an
        // empty result goes back, which is why callers check the size before they index it.
        if (!t)
            return c;
        for (const DescriptorCampDBF& camp : t->Camp)
            c.camps.push_back(camp.NomCamp + " " + camp.TipusCamp + " " + std::to_string(camp.BytesPerCamp) + " " +
                              std::to_string(camp.DecimalsCamp));
        const std::string bytes = ProvaDBF::Llegeix(nom);
        // The size must be exact: header plus records, with no end-of-file byte and no remains of
        // a longer earlier table. The count is widened before the product, so the multiplication
        // is not done in 32 bits.
        EXPECT_EQ(bytes.size(), t->OffsetPrimerRegistre + static_cast<size_t>(t->nRegistres) * t->BytesPerRegistre);
        for (uint32_t j = 0; j < t->nRegistres; ++j)
            c.registres.push_back(
                bytes.substr(t->OffsetPrimerRegistre + static_cast<size_t>(j) * t->BytesPerRegistre, t->BytesPerRegistre));
        return c;
    }
    std::vector<std::string> Registres(const std::string& nom) const { return Llegeix(nom).registres; }
    std::vector<std::string> Camps(const std::string& nom) const { return Llegeix(nom).camps; }
    // The descriptor has no description text of its own and is marked visible; the operations take
    // it as the wanted state of a field.
    static DescriptorCampDBF Camp(const std::string& nom, char tipus, uint8_t amplada, uint8_t decimals = 0)
    {
        DescriptorCampDBF c;
        InicialitzaCampDBF(c, nom, nullptr, tipus, amplada, decimals, MODE_CAMP_VISIBLE);
        return c;
    }
};

const std::vector<std::string> CINC = {"a     1.0", "b     2.0", "c     3.0", "d     4.0", "e     5.0"};

TEST_F(ProvaEditaDBF, RecordsDeletedInsertedMovedAndDuplicated)
{
    Taula("r.dbf", CINC);
    // Records count from 0 and the range includes both ends: 2 to 3 removes c and d.
    ASSERT_TRUE(EsborraRegistresDBF(Nom("r.dbf"), 2, 3, 1));
    EXPECT_EQ(Registres("r.dbf"), (std::vector<std::string>{" a     1.0", " b     2.0", " e     5.0"}));

    // The new records go after record 0 and are wholly blank, ten spaces with the deletion byte.
    ASSERT_TRUE(InsereixRegistresDBF(Nom("r.dbf"), 0, 2, 1, 0));
    EXPECT_EQ(Registres("r.dbf"), (std::vector<std::string>{" a     1.0", std::string(10, ' '), std::string(10, ' '),
                                                            " b     2.0", " e     5.0"}));

    Taula("m.dbf", {"a     1.0", "b     2.0", "c     3.0", "d     4.0"});
    // Two records from 0 on go after record 3, counted in the order before the move: a b c d
    // becomes c d a b.
    ASSERT_TRUE(MouRegistresDBF(Nom("m.dbf"), 0, 2, 3, 1));
    EXPECT_EQ(Registres("m.dbf"), (std::vector<std::string>{" c     3.0", " d     4.0", " a     1.0", " b     2.0"}));
    // A destination of -1 means before the first record, so the a now at position 2 returns to the
    // front.
    ASSERT_TRUE(MouRegistresDBF(Nom("m.dbf"), 2, 1, -1, 1));
    {
        const std::vector<std::string> r = Registres("m.dbf");
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[0], " a     1.0");
    }

    Taula("d.dbf", {"a     1.0", "b     2.0", "c     3.0"});
    // Record 1 gets two copies right behind it, so b stands three times.
    ASSERT_TRUE(DuplicaRegistresDBF(Nom("d.dbf"), 1, 1, 2, 1));
    EXPECT_EQ(Registres("d.dbf"),
              (std::vector<std::string>{" a     1.0", " b     2.0", " b     2.0", " b     2.0", " c     3.0"}));
    // In this mode the block is copied instead of moved: the table grows from five records to six,
    // with a also at the end.
    ASSERT_TRUE(MouRegistresDBFAmbMode(Nom("d.dbf"), 0, 1, 4, 1, 1));
    {
        const std::vector<std::string> r = Registres("d.dbf");
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r.back(), " a     1.0");
    }

    // Emptying a record blanks its cells and keeps its place, so the table still has six records.
    ASSERT_EQ(BuidaRegistresDBF(Nom("d.dbf"), 0, 0, 1), 1);
    {
        const std::vector<std::string> r = Registres("d.dbf");
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[0], std::string(10, ' '));
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaEditaDBF, RecordPositionsAreRefusedWithoutTouchingTheTable)
{
    Taula("r.dbf", {"a     1.0", "b     2.0", "c     3.0", "d     4.0"});
    const std::string abans = ProvaDBF::Llegeix("r.dbf");
    struct Cas {
        std::function<bool()> operacio;
        const char* missatge;
    };
    // The lambdas below capture this name by reference and run later, inside the loop, so it has
    // to live as long as the list of cases.
    const std::string t = Nom("r.dbf");
    // With four records the valid positions are 0 to 3, and -1 is allowed as a place to insert.
    // The cases pass the limits one at a time: a reversed range, an end past the last record, a
    // place before -1 or past the table, a block moved into itself (0 and 1 after 0), and a block
    // that runs past the end.
    const std::vector<Cas> casos = {
        {[&] { return EsborraRegistresDBF(t, 3, 2, 0); }, "Initial and/or final record are wrong."},
        {[&] { return EsborraRegistresDBF(t, 0, 4, 0); }, "Initial and/or final record are wrong."},
        {[&] { return InsereixRegistresDBF(t, -2, 1, 0, 1); }, "Parameter 'after' cannot be lower than -1."},
        {[&] { return InsereixRegistresDBF(t, 4, 1, 0, 1); }, "Records cannot be added after record 4"},
        {[&] { return MouRegistresDBF(t, 0, 2, 0, 1); }, "The new position of the block is wrong. "},
        {[&] { return MouRegistresDBF(t, 3, 2, 0, 0); }, "2 records cannot be moved after record 3."},
        {[&] { return MouRegistresDBF(t, 5, 1, 0, 0); }, "Parameter 'curent' is wrong."},
        {[&] { return BuidaRegistresDBF(t, 2, 9, 0) == 1; }, "Initial and/or final record are wrong."},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.missatge);
        EXPECT_FALSE(cas.operacio());
        // Reading the texts also empties their list, so each pass sees the single message of its
        // own case.
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{cas.missatge});
        EXPECT_EQ(ProvaDBF::Llegeix("r.dbf"), abans);
    }
}

TEST_F(ProvaEditaDBF, FieldsCreatedRemovedMovedAndDuplicated)
{
    // A missing table is made with its fields.
    ASSERT_TRUE(CreaCamp(Nom("n.dbf"), 2, -1, {Camp("A", 'C', 3), Camp("B", 'N', 6, 2)}, 1, 1, 0, 0, 0));
    EXPECT_EQ(Camps("n.dbf"), (std::vector<std::string>{"A C 3 0", "B N 6 2"}));
    TaulaDBF n = LlegeixCapcaDBF(Nom("n.dbf"), 0);
    ASSERT_TRUE(n);
    // A table made from nothing gets the language byte 0x58. Its record has 1 + 3 + 6 = 10 bytes.
    EXPECT_EQ(n->CodiJocCaracters, 0x58);
    EXPECT_EQ(n->BytesPerRegistre, 10);
    EXPECT_EQ(n->nRegistres, 0u);

    Taula("c.dbf", {"abc12345", "xyz67890"}, {{"A", 'C', 3}, {"B", 'C', 5}});
    // The field goes after field 0, so its ten blanks open between A and B in the records already
    // there.
    ASSERT_TRUE(CreaCamp(Nom("c.dbf"), 1, 0, {Camp("NOU", 'C', 10)}, 1, 1, 0, 0, 0));
    Contingut c = Llegeix("c.dbf");
    EXPECT_EQ(c.camps, (std::vector<std::string>{"A C 3 0", "NOU C 10 0", "B C 5 0"}));
    EXPECT_EQ(c.registres, (std::vector<std::string>{" abc          12345", " xyz          67890"}));
    // 32 bytes of header, 32 for each of the three fields and one terminator: the records start at
    // 129. An offset left at its old value would make the first cells read from the descriptors.
    EXPECT_EQ(LlegeixCapcaDBF(Nom("c.dbf"), 0)->OffsetPrimerRegistre, 32 * 3 + 33);

    // For fields too, -1 means the front: B moves before A, and its bytes move with it in the
    // records.
    ASSERT_EQ(MouCampsDBF(Nom("c.dbf"), 2, 1, -1, 1), 1);
    {
        const std::vector<std::string> r = Registres("c.dbf");
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0], " 12345abc          ");
    }
    // Fields 1 and 2, A and NOU by now, are removed and B stays alone.
    ASSERT_TRUE(EliminaCampsDBF(Nom("c.dbf"), 1, 2, 1, 0));
    EXPECT_EQ(Llegeix("c.dbf").registres, (std::vector<std::string>{" 12345", " 67890"}));

    Taula("m.dbf", {"abc"}, {{"A", 'C', 1}, {"B", 'C', 1}, {"C", 'C', 1}});
    ASSERT_EQ(MouCampsDBF(Nom("m.dbf"), 2, 1, 0, 1), 1);
    EXPECT_EQ(Camps("m.dbf"), (std::vector<std::string>{"A C 1 0", "C C 1 0", "B C 1 0"}));
    {
        const std::vector<std::string> r = Registres("m.dbf");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], " acb");
    }

    Taula("u.dbf", {"ab"}, {{"U", 'C', 2}});
    // Removing the last field leaves a valid table without fields, and without records too, since
    // there is nothing left for them to hold.
    ASSERT_TRUE(EliminaCampsDBF(Nom("u.dbf"), 0, 0, 1, 0));
    TaulaDBF u = LlegeixCapcaDBF(Nom("u.dbf"), 0);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->ncamps, 0);
    EXPECT_EQ(u->nRegistres, 0u);

    Taula("d.dbf", {"ab1", "cd2"}, {{"NOM", 'C', 2}, {"ABCDEFGHIJ", 'C', 1}});
    // Each copy goes right after field 0 and takes the first free number. The second call
    // therefore puts NOM_2 between NOM and NOM_1, so the order of the fields is not the order of
    // the numbers.
    ASSERT_TRUE(DuplicaCampsDBF(Nom("d.dbf"), 0, 1, 0, 1, 0));
    ASSERT_TRUE(DuplicaCampsDBF(Nom("d.dbf"), 0, 1, 0, 1, 0));
    ASSERT_TRUE(DuplicaCampsDBFNVegades(Nom("d.dbf"), 3, 1, 1, 1, 0));
    EXPECT_EQ(Camps("d.dbf"), (std::vector<std::string>{"NOM C 2 0", "NOM_2 C 2 0", "NOM_1 C 2 0", "ABCDEFGHIJ C 1 0",
                                                        "ABCDEFGH_1 C 1 0"}));
    EXPECT_EQ(Registres("d.dbf"), (std::vector<std::string>{" ababab11", " cdcdcd22"}));
    // A name of ten characters has no room for a suffix, so it is cut: eight letters and "_1" make
    // ten again.
    EXPECT_EQ(NomCampAmbNumero("ABCDEFGHIJ", 1, 11), "ABCDEFGH_1");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaEditaDBF, LimitsAreCheckedOnEveryCall)
{
    Taula("l.dbf", {"ab  1.0"}, {{"A", 'C', 2}, {"N", 'N', 5, 1}});
    const std::string abans = ProvaDBF::Llegeix("l.dbf");
    const std::string t = Nom("l.dbf");
    std::vector<DescriptorCampDBF> molts;
    // The table already has two fields, so 254 more would make 256, one over the limit.
    for (int i = 0; i < 254; ++i)
        molts.push_back(Camp("F" + std::to_string(i), 'C', 1));
    struct Cas {
        std::function<bool()> operacio;
        const char* missatge;
    };
    // A number of width 5 with 4 decimals is refused because the point takes the remaining
    // character and leaves none for a whole digit. Width 22 passes the general limit, while 21
    // passes only the DBFIII one, with another message. The name "a" clashes with A, so names are
    // compared without regard to case, and a width of 0 gets the message of the upper limit.
    const std::vector<Cas> casos = {
        {[&] { return CreaCamp(t, 1, 0, {Camp("X", 'C', 255)}, 0, 1, 0, 0, 0); },
         "In DBF fields of type Character,\nsize is not allowed to be greater than 254."},
        {[&] { return CreaCamp(t, 1, 0, {Camp("X", 'N', 22)}, 0, 1, 0, 0, 0); },
         "In DBF fields of type Number,\nsize is not allowed to be greater than 21."},
        {[&] { return CreaCamp(t, 1, 0, {Camp("X", 'N', 21)}, 0, 1, 0, 0, 0); },
         "In DBFIII tables numerical fields cannot have more than 20 digits. "},
        {[&] { return CreaCamp(t, 1, 0, {Camp("X", 'N', 5, 4)}, 0, 1, 0, 0, 0); }, "format of field X is invalid."},
        {[&] { return CreaCamp(t, 1, 0, {Camp("X", 'M', 10)}, 0, 1, 0, 0, 0); },
         "VexidDades does not support this type of field."},
        {[&] { return CreaCamp(t, 1, 0, {Camp("a", 'C', 1)}, 0, 1, 0, 0, 0); },
         "Having fields with the same name is not allowed."},
        {[&] { return CreaCamp(t, 1, 5, {Camp("X", 'C', 1)}, 0, 1, 0, 0, 0); }, "Fields cannot be added after field n: 2"},
        {[&] { return CreaCamp(t, 254, 0, molts, 0, 1, 0, 0, 0); }, "The maximum number of fields in a DBF is 255."},
        {[&] { return EliminaCampsDBF(t, 1, 2, 0, 0); }, "Parameters 'ini_field' and/or 'last_field' are wrong."},
        {[&] { return MouCampsDBF(t, 1, 2, -1, 0) == 1; }, "Cannot move 'how many' fields."},
        {[&] { return CanviaNomCamp(t, 0, "MASSALLARGNOM", 0, 0) == 1; }, "Field name is invalid. Please, modify it."},
        {[&] { return CanviaNomCamp(t, 0, "N", 0, 0) == 1; }, "Having fields with the same name is not allowed."},
        {[&] { return CanviaTipusCampDBF(t, 0, 'D', 0, 0, 0) == 1; }, "Unsupported field type transformation."},
        {[&] { return CanviaMidaCampFitxerDBF(t, 0, 0, 0, 0, 0) == 1; },
         "In DBF fields of type Character,\nsize is not allowed to be greater than 254."},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.missatge);
        EXPECT_FALSE(cas.operacio());
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{cas.missatge});
        // The file is compared byte for byte, so a refusal that came after a header or a record
        // had been written would show here.
        EXPECT_EQ(ProvaDBF::Llegeix("l.dbf"), abans);
    }
}

TEST_F(ProvaEditaDBF, TypeChangesConvertValuesAndNeverLoseANumberSilently)
{
    Taula("n.dbf", {"  2.50", "  0.00", "      "}, {{"N", 'N', 5, 2}});
    DescriptorCampDBF logic = Camp("N", 'L', 1);
    // To a logical, any number but zero becomes T and zero becomes F. A blank stays blank, so an
    // unknown value does not turn into F.
    ASSERT_TRUE(CanviaAtributsCamp(Nom("n.dbf"), 0, logic, 1, 0, 0)) << ::testing::PrintToString(TextsQuadres());
    EXPECT_EQ(Camps("n.dbf"), std::vector<std::string>{"N L 1 0"});
    EXPECT_EQ(Registres("n.dbf"), (std::vector<std::string>{" T", " F", "  "}));

    Taula("c.dbf", {"   12", "ab  ", "     "}, {{"C", 'C', 4}});
    // The text 12 with one decimal gives "12.0", which just fills the four characters. "ab" is no
    // number and becomes blank without stopping the change.
    ASSERT_EQ(CanviaTipusCampDBF(Nom("c.dbf"), 0, 'N', 1, 1, 0), 1);
    EXPECT_EQ(Camps("c.dbf"), std::vector<std::string>{"C N 4 1"});
    EXPECT_EQ(Registres("c.dbf"), (std::vector<std::string>{" 12.0", "     ", "     "}));

    // A number that no longer fits: refused, or with the ask flag asked
    // about (and blanked on OK).
    Taula("p.dbf", {"12345", "1    "}, {{"C", 'C', 5}});
    const std::string abans = ProvaDBF::Llegeix("p.dbf");
    // 12345 with one decimal needs the seven characters of "12345.0", and the field has five.
    EXPECT_EQ(CanviaTipusCampDBF(Nom("p.dbf"), 0, 'N', 1, 1, 0), 0);
    EXPECT_EQ(TextsQuadres(),
              std::vector<std::string>{"The value 12345 of field C does not fit in 5 characters. The field was not changed."});
    EXPECT_EQ(ProvaDBF::Llegeix("p.dbf"), abans);
    DescriptorCampDBF estret = Camp("C", 'N', 3);
    EXPECT_FALSE(CanviaAtributsCamp(Nom("p.dbf"), 0, estret, 1, 0, 0));
    EXPECT_EQ(ProvaDBF::Llegeix("p.dbf"), abans);
    // The narrowing to three characters left its message; it is dropped here so that it does not
    // reach a later comparison.
    TextsQuadres();
    // The same change as the refused one, now with the ask flag in the last argument.
    EXPECT_EQ(CanviaTipusCampDBF(Nom("p.dbf"), 0, 'N', 1, 1, 1), 1);
    EXPECT_EQ(Registres("p.dbf"), (std::vector<std::string>{"      ", "   1.0"}));

    Taula("t.dbf", {"   -3.25"}, {{"N", 'N', 7, 2}});
    // Numbers are aligned to the right and texts to the left, so the blanks before -3.25 pass
    // behind it.
    ASSERT_EQ(CanviaTipusCampDBF(Nom("t.dbf"), 0, 'C', 0, 1, 0), 1);
    {
        const std::vector<std::string> r = Registres("t.dbf");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0], " -3.25  ");
    }
    EXPECT_EQ(FormataTextNumeric("  12", 4, 1), "12.0");
    EXPECT_EQ(FormataTextNumeric("nan ", 4, 1), "    ");
    // Both a text that is no number and a number too wide give blanks. The flag tells them apart:
    // 999 with one decimal needs five characters and has three. The conversions need that
    // difference, since they refuse a lost number but accept a blanked text.
    bool no_hi_cap = false;
    EXPECT_EQ(FormataTextNumeric("999", 3, 1, &no_hi_cap), "   ");
    EXPECT_TRUE(no_hi_cap);
}

TEST_F(ProvaEditaDBF, TablesAreMergedAndAdapted)
{
    Taula("a.dbf", {"ab  1.0"}, {{"NOM", 'C', 2}, {"V", 'N', 5, 1}});
    // The two names differ in case and mean the same table, which cannot be merged into itself.
    EXPECT_FALSE(FusionaTaulesDBF(Nom("a.dbf"), Nom("A.DBF"), 0));
    EXPECT_EQ(TextsQuadres()[0].rfind("Tables ", 0), 0u);
    // The destination does not exist yet, so the merge creates it with the fields and records of
    // the source.
    ASSERT_TRUE(FusionaTaulesDBF(Nom("a.dbf"), Nom("nova.dbf"), 0));
    EXPECT_EQ(Llegeix("nova.dbf").camps, Llegeix("a.dbf").camps);
    EXPECT_EQ(Registres("nova.dbf"), std::vector<std::string>{" ab  1.0"});

    Taula("b.dbf", {"abcd   2.0"}, {{"NOM", 'C', 4}, {"V", 'N', 6, 1}});
    const std::string abans = ProvaDBF::Llegeix("a.dbf");
    // With 0 as the last argument the structures must agree. NOM has 4 characters against 2 and V
    // has 6 against 5, so the destination is left alone.
    EXPECT_FALSE(FusionaTaulesDBF(Nom("b.dbf"), Nom("a.dbf"), 0));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Tables to merge have different structure."});
    EXPECT_EQ(ProvaDBF::Llegeix("a.dbf"), abans);
    // With 1 the destination is adapted first: its fields widen to those of the source, its own
    // record is laid out again as "ab     1.0", and the new record is added behind it.
    ASSERT_TRUE(FusionaTaulesDBF(Nom("b.dbf"), Nom("a.dbf"), 1));
    EXPECT_EQ(Camps("a.dbf"), (std::vector<std::string>{"NOM C 4 0", "V N 6 1"}));
    EXPECT_EQ(Registres("a.dbf"), (std::vector<std::string>{" ab     1.0", " abcd   2.0"}));
    // No temporary copy is left beside or in the temporary folder.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Arrel()))
        EXPECT_EQ(e.path().filename().string().rfind("FUS", 0), std::string::npos) << e.path();
}

TEST_F(ProvaEditaDBF, OldFormRelFollowsTheFields)
{
    Taula("r.dbf", {"ab  1.0"}, {{"NOM", 'C', 2}, {"NOMBRE", 'N', 5, 1}});
    Posa("r.rel",
         "[VERSIO]\r\nVers=1\r\n[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\nNOMBRE=Number\r\n\r\n"
         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n;[ASSOCIAT]\r\nPrincipalRel=NOMBRE\r\n"
         "[ASSOCIAT]\r\nPrincipalRel=NOM\r\nAssociatRel=K\r\n");
    std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1(Nom("r.dbf"));
    ASSERT_TRUE(rel);
    // The [ASSOCIAT] block hidden behind ';' counts as well as the visible one; if it did not,
    // rewriting the file could lose it.
    EXPECT_EQ(rel->nAssociats(), 2);
    ASSERT_TRUE(EscriuFitxerREL1(*rel));
    // Writing puts the blocks in a fixed order: [PRINCIPAL], the associations in the order read,
    // [COLOR_TEXT] and [VERSIO]. The lines within a block are kept.
    EXPECT_EQ(ProvaDBF::Llegeix("r.rel"),
              "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\nNOMBRE=Number\r\n\r\n;[ASSOCIAT]\r\nPrincipalRel=NOMBRE\r\n"
              "[ASSOCIAT]\r\nPrincipalRel=NOM\r\nAssociatRel=K\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n"
              "[VERSIO]\r\nVers=1\r\n");

    ASSERT_TRUE(CreaCamp(Nom("r.dbf"), 1, 1, {Camp("CODI", 'C', 3)}, 1, 1, 1, 1, 0));
    // The new field has no description, so its line closes [PRINCIPAL] hidden and empty, before
    // the blank line that separates the blocks.
    EXPECT_NE(ProvaDBF::Llegeix("r.rel").find("NOMBRE=Number\r\n;CODI=\r\n\r\n;[ASSOCIAT]"), std::string::npos);
    // NOM is also the beginning of NOMBRE. The new name must reach the field's own line and the
    // PrincipalRel that names it, and must leave the lines of NOMBRE alone, as the checks below
    // confirm.
    ASSERT_EQ(CanviaNomCamp(Nom("r.dbf"), 0, "NAME", 1, 1), 1);
    std::string text = ProvaDBF::Llegeix("r.rel");
    EXPECT_NE(text.find("NAME=Name\r\nNOMBRE=Number"), std::string::npos) << text;
    EXPECT_NE(text.find("PrincipalRel=NAME\r\n"), std::string::npos);
    EXPECT_NE(text.find("PrincipalRel=NOMBRE\r\n"), std::string::npos);
    // Field 1 (NOMBRE) colours the texts: its removal drops [COLOR_TEXT].
    ASSERT_TRUE(EliminaCampsDBF(Nom("r.dbf"), 1, 1, 1, 1));
    text = ProvaDBF::Llegeix("r.rel");
    // No trace of the name may remain, not even in the hidden [ASSOCIAT] block whose PrincipalRel
    // was NOMBRE.
    EXPECT_EQ(text.find("NOMBRE"), std::string::npos) << text;
    EXPECT_EQ(text.find("COLOR_TEXT"), std::string::npos);
    EXPECT_NE(text.find("NAME=Name"), std::string::npos);
    EXPECT_EQ(Camps("r.dbf"), (std::vector<std::string>{"NAME C 2 0", "CODI C 3 0"}));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
}

// A hidden [ASSOCIAT] block goes after [PRINCIPAL], where for the INI reader
// its keys join [PRINCIPAL] and may repeat one of them: the INI cache, asked
// the REL's version, merges them, and the old form must not take that merge.
// Written twice, the file is the same; changes written through the INI cache
// still reach it.
TEST_F(ProvaEditaDBF, OldFormRelWrittenAgainIsTheSame)
{
    // NOM stands both in [PRINCIPAL] and in the hidden block of the REL below, which is the
    // repetition that a merge would lose or join.
    Taula("r.dbf", {"ab  1.0"}, {{"NOM", 'C', 2}, {"NOMBRE", 'N', 5, 1}});
    Posa("r.rel",
         "[VERSIO]\r\nVers=1\r\n[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\nNOMBRE=Number\r\n\r\n"
         "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n;[ASSOCIAT]\r\n\nNOM=Name\r\n");
    const std::string escrit =
        "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\nNOMBRE=Number\r\n\r\n;[ASSOCIAT]\r\n\nNOM=Name\r\n"
        "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n[VERSIO]\r\nVers=1\r\n";
    // The first pass moves [VERSIO] from the front to the end; the next two start from the result
    // of the writer, which must then change nothing.
    for (int vegada = 0; vegada < 3; ++vegada) {
        SCOPED_TRACE(vegada);
        std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1(Nom("r.dbf"));
        ASSERT_TRUE(rel);
        EXPECT_EQ(rel->nAssociats(), 1);
        ASSERT_TRUE(EscriuFitxerREL1(*rel));
        EXPECT_EQ(ProvaDBF::Llegeix("r.rel"), escrit);
    }
    // A field declared keeps the hidden block whole, after [PRINCIPAL].
    ASSERT_TRUE(AfegeixCampREL(Nom("r.dbf"), "CODI", "Code", 0));
    EXPECT_NE(ProvaDBF::Llegeix("r.rel").find("NOMBRE=Number\r\nCODI=Code\r\n\r\n;[ASSOCIAT]\r\n\nNOM=Name\r\n["),
              std::string::npos)
        << ProvaDBF::Llegeix("r.rel");

    // A field declared again takes the place of the lines left for it: one
    // declaration, which the readers see, wherever it stood.
    for (const char* amagat : {"", ";"}) {
        // Two lines for the field are left, one with nothing after '=' and the other in lower case
        // with a blank before '='. The first is tried both visible and hidden. One line has to
        // remain, at the place of the first, so that CODI stays under its separator.
        Posa("r.rel", std::string("[PRINCIPAL]\r\nIdGrafic=NOM\r\n-SEPARA-=Codes\r\n") + amagat +
                          "CODI=\r\nNOM=Name\r\ncodi =\r\n\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n");
        ASSERT_TRUE(AfegeixCampREL(Nom("r.dbf"), "CODI", "Code", 0));
        EXPECT_EQ(ProvaDBF::Llegeix("r.rel"), "[PRINCIPAL]\r\nIdGrafic=NOM\r\n-SEPARA-=Codes\r\nCODI=Code\r\nNOM=Name\r\n"
                                              "\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n");
    }
    // A field named as the key of the graphic identifier's line is declared
    // apart from it.
    Posa("r.rel", "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n");
    // The last argument chooses a hidden line (1) or a visible one (0). IDGRAFIC equals the key
    // IdGrafic but for its case, and the IdGrafic line must not be taken as the declaration of the
    // field.
    ASSERT_TRUE(AfegeixCampREL(Nom("r.dbf"), "IDGRAFIC", "Id", 1));
    EXPECT_EQ(ProvaDBF::Llegeix("r.rel"), "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n;IDGRAFIC=Id\r\n\r\n");

    // A key written through the cache is in the file the old form reads.
    Taula("s.dbf", {"ab  1.0"}, {{"NOM", 'C', 2}, {"NOMBRE", 'N', 5, 1}});
    Posa("s.rel", "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n");
    ASSERT_EQ(EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", "p.pal", Nom("s.rel")), 1);
    // This call reads and rewrites the whole file, so the colour key written just before through
    // the INI functions would be lost if it had not reached the disk.
    ASSERT_TRUE(AfegeixCampREL(Nom("s.dbf"), "NOMBRE", "Number", 1));
    EXPECT_EQ(ProvaDBF::Llegeix("s.rel"), "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name\r\n;NOMBRE=Number\r\n\r\n"
                                          "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\nColor_Paleta=p.pal\r\n");
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{});
}

// A block that ends the file without a line break and goes out before
// another keeps its last line apart from the next block's first.
TEST_F(ProvaEditaDBF, OldFormRelEndingWithoutLineBreak)
{
    Taula("r.dbf", {"ab  1.0"}, {{"NOM", 'C', 2}, {"NOMBRE", 'N', 5, 1}});
    // [VERSIO] comes first here and is written last, behind [COLOR_TEXT]. Without an added line
    // break the two would join as "CampTextOQueIndexaColor=1[VERSIO]", and the section would no
    // longer be recognised.
    Posa("r.rel", "[VERSIO]\r\nVers=1\r\n[PRINCIPAL]\r\nIdGrafic=NOM\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1");
    std::unique_ptr<FitxerREL1> rel = LlegeixFitxerREL1(Nom("r.dbf"));
    ASSERT_TRUE(rel);
    ASSERT_TRUE(EscriuFitxerREL1(*rel));
    EXPECT_EQ(ProvaDBF::Llegeix("r.rel"),
              "[PRINCIPAL]\r\nIdGrafic=NOM\r\n[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n[VERSIO]\r\nVers=1\r\n");
}

TEST_F(ProvaEditaDBF, Version4RelFollowsTheFields)
{
    Taula("q.dbf", {"ab"}, {{"NOM", 'C', 2}});
    // In this form a field has a section of its own instead of a line in [PRINCIPAL], so adding or
    // renaming a field means adding or renaming a section.
    Posa("q.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Name\r\nunitats=m\r\n");
    ASSERT_TRUE(CreaCamp(Nom("q.dbf"), 1, 0, {Camp("CODI", 'C', 3)}, 1, 1, 1, 1, 0));
    ASSERT_EQ(CanviaNomCamp(Nom("q.dbf"), 0, "NAME", 1, 1), 1);
    // The checks read the bytes of the file directly, so the INI cache is reset before they look.
    ReiniciaCauINI();
    const std::string text = ProvaDBF::Llegeix("q.rel");
    EXPECT_NE(text.find("[TAULA_PRINCIPAL:CODI]\r\nvisible=0"), std::string::npos) << text;
    // Renaming carries the keys of the section along, the description and the units, and leaves no
    // section under the old name.
    EXPECT_NE(text.find("[TAULA_PRINCIPAL:NAME]\r\ndescriptor=Name\r\nunitats=m"), std::string::npos) << text;
    EXPECT_EQ(text.find("[TAULA_PRINCIPAL:NOM]"), std::string::npos);
}

TEST_F(ProvaEditaDBF, AFullFileSystemLeavesTableAndRelAsTheyWere)
{
    REQUEREIX(geteuid() == 0, "mounting a small file system needs root");
    // This folder is what the library sees as c:\p, so its own files, temporary ones included,
    // land on the small file system.
    const std::filesystem::path petit = Arrel() / "drive_c" / "p";
    std::filesystem::create_directories(petit);
    const bool muntat = mount("tmpfs", petit.c_str(), "tmpfs", 0, "size=32k") == 0;
    REQUEREIX(muntat, std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno));
    // The guard unmounts when the test leaves, also when an assertion ends it early; a mount left
    // behind would get in the way of cleaning the test's folder.
    struct Desmunta {
        std::filesystem::path p;
        ~Desmunta() { umount(p.c_str()); }
    } desmunta{petit};
    std::vector<std::string> registres;
    for (int i = 0; i < 300; ++i)
        registres.push_back("abcdefghij" + std::to_string(1000 + i));
    TaulaProva t;
    t.camps = {{"NOM", 'C', 10}, {"N", 'N', 4}};
    t.registres = registres;
    EscriuFitxer("drive_c/p/g.dbf", t.Bytes());
    EscriuFitxer("drive_c/p/g.rel", "[PRINCIPAL]\r\nNOM=Name\r\nN=Number\r\n");
    // Both files are kept in memory before the disk is filled, as the reference for the
    // comparisons after the failures.
    const std::string taula = LlegeixFitxer(petit / "g.dbf");
    const std::string rel = LlegeixFitxer(petit / "g.rel");
    // Both copies cannot fit beside each other.
    EscriuFitxer("drive_c/p/ple", std::string(32 * 1024 - 2 * taula.size() + taula.size() / 2, 'x'));
    // The filler and the table together come to the size of the disk less half a table, so there
    // is no room for a second copy. The new one would be larger still: its records have 35 bytes
    // against 15, some 10500 bytes for the 300 of them.
    EXPECT_FALSE(CreaCamp("c:\\p\\g.dbf", 1, 0, {Camp("NOU", 'C', 20)}, 1, 1, 1, 0, 0));
    EXPECT_EQ(LlegeixFitxer(petit / "g.dbf"), taula);
    EXPECT_EQ(LlegeixFitxer(petit / "g.rel"), rel);
    EXPECT_FALSE(EliminaCampsDBF("c:\\p\\g.dbf", 0, 0, 1, 1) && false);
    // Sorting in place also needs room for a copy and must report its failure with 0.
    EXPECT_EQ(OrdenaTaulaDBF("c:\\p\\g.dbf", 1, {1}, {1}, 0, std::nullopt, 0), 0);
    EXPECT_EQ(LlegeixFitxer(petit / "g.dbf").size(), taula.size());
    // The half-written copies have to be removed as well: besides the three files made above,
    // nothing may be left in the folder.
    for (const auto& e : std::filesystem::directory_iterator(petit))
        EXPECT_TRUE(e.path().filename() == "g.dbf" || e.path().filename() == "g.rel" || e.path().filename() == "ple")
            << e.path();
}

// --- Whole-table operations ---

TEST_F(ProvaEditaDBF, SearchesFindValuesSubstringsAndOccurrences)
{
    Taula("s.dbf", {"abcab     T", "xaby      S", "abcabcabcaY", "           F", "ABC       N"},
          {{"C", 'C', 10}, {"L", 'L', 1}});
    std::vector<uint32_t> r;
    std::vector<OcurrenciesRegistreDBF> o;
    // A search inside texts: the value may stand anywhere in the cell, and one record is listed
    // once however often it occurs there.
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("s.dbf"), 0, "ab", r, &o, 0, 0, 0), 1) << ::testing::PrintToString(TextsQuadres());
    EXPECT_EQ(r, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(o.size(), 3u);
    // "abcab" holds "ab" at 0 and at 3. A -1 closes the positions, and after it comes 5, which
    // matches the length of the text without its padding.
    EXPECT_EQ(o[0].posicions[0], 0);
    EXPECT_EQ(o[0].posicions[1], 3);
    EXPECT_EQ(o[0].posicions[2], -1);
    EXPECT_EQ(o[0].posicions[3], 5);
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("s.dbf"), 0, "abcabcabca", r, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(r, std::vector<uint32_t>{2});
    // With this flag on, capitals and small letters match, so ABC in record 4 is found too.
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("s.dbf"), 0, "abc", r, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(r, (std::vector<uint32_t>{0, 2, 4}));
    // In a logical field the meaning is compared and not the letter: T, S and Y all count as true,
    // so "t" finds the three records, while F and N stay out.
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("s.dbf"), 1, "t", r, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(r, (std::vector<uint32_t>{0, 1, 2}));

    Taula("n.dbf", {"   1.50", "    1.5", "   nan ", "       ", "  15.00"}, {{"N", 'N', 6, 2}});
    // Numbers are compared by value: 1.50 and 1.5 are the same, and 15.00, nan and the blank cell
    // are not.
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("n.dbf"), 0, "1.5", r, nullptr, 0, 0, 1), 1);
    EXPECT_EQ(r, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"2 records found."});
    // Taken as text, "1.5" is looked for within the cell: it stands in 1.50 and in 1.5 but not in
    // 15.00.
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("n.dbf"), 0, "1.5", r, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(r, (std::vector<uint32_t>{0, 1}));
    // A blank is no number to look for, so the search fails instead of returning the blank cells.
    EXPECT_EQ(CercaRegistresAmbValorCamp(Nom("n.dbf"), 0, " ", r, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(CercaRegistresAmbValorCamp(Nom("n.dbf"), 1, "1", r, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(TextsQuadres().back(), "The given field is wrong.");
}

TEST_F(ProvaEditaDBF, ReplacingWidensTheFieldToTheLargestResult)
{
    Taula("r.dbf", {"abcab  ", "xab    ", "zzz    "}, {{"C", 'C', 7}});
    std::vector<uint32_t> r;
    std::vector<OcurrenciesRegistreDBF> o;
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("r.dbf"), 0, "ab", r, &o, 0, 0, 0), 1);
    int eixamplat = 0;
    // The occurrences found by the search say where to replace, so this call depends on the table
    // not having changed since. "abcab" becomes "xyzwcxyzw", nine characters, and the field grows
    // from 7 to 9; the rows without occurrences are only padded.
    ASSERT_EQ(SubstitueixValorsCampDBF(Nom("r.dbf"), 0, o, "xyzw", "ab", 0, 0, 0, &eixamplat), 1);
    EXPECT_EQ(eixamplat, 1);
    EXPECT_EQ(Camps("r.dbf"), std::vector<std::string>{"C C 9 0"});
    EXPECT_EQ(Registres("r.dbf"), (std::vector<std::string>{" xyzwcxyzw", " xxyzw    ", " zzz      "}));

    Taula("n.dbf", {"  1.5", "  2.5"}, {{"N", 'N', 4, 1}});
    ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("n.dbf"), 0, ".", r, &o, 1, 0, 0), 1);
    const std::string abans = ProvaDBF::Llegeix("n.dbf");
    // Replacing the point by a letter would leave "1x5" in a numeric field, so the whole operation
    // is refused before the file is touched.
    EXPECT_EQ(SubstitueixValorsCampDBF(Nom("n.dbf"), 0, o, "x", ".", 1, 0, 0, &eixamplat), 0);
    EXPECT_EQ(ProvaDBF::Llegeix("n.dbf"), abans);
}

// Whole values are a choice of numbers taken as text: a text field always
// replaces the occurrences of the searched text.
TEST_F(ProvaEditaDBF, WholeValuesOnlyForNumbersTakenAsText)
{
    struct Cas {
        std::vector<std::string> registres;
        CampProva camp;
        std::string cercat, nou;
        int sencers;
        std::string esperat;
    };
    // The two text cases differ in the flag alone and must give the same. For the number 121,
    // replacing occurrences gives 727, while replacing the whole value gives a single 7 aligned to
    // the right.
    const std::vector<Cas> casos = {
        {{"abcab  "}, {"C", 'C', 7}, "ab", "xyz", 1, " xyzcxyz"},
        {{"abcab  "}, {"C", 'C', 7}, "ab", "xyz", 0, " xyzcxyz"},
        {{"121"}, {"N", 'N', 3}, "1", "7", 0, " 727"},
        {{"121"}, {"N", 'N', 3}, "1", "7", 1, "   7"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.registres[0] + " " + std::to_string(c.sencers));
        Taula("w.dbf", c.registres, {c.camp});
        std::vector<uint32_t> r;
        std::vector<OcurrenciesRegistreDBF> o;
        ASSERT_EQ(CercaRegistresAmbValorCamp(Nom("w.dbf"), 0, c.cercat, r, &o, 1, 0, 0), 1);
        ASSERT_EQ(SubstitueixValorsCampDBF(Nom("w.dbf"), 0, o, c.nou, c.cercat, 1, c.sencers, 0, nullptr), 1)
            << ::testing::PrintToString(TextsQuadres());
        EXPECT_EQ(Registres("w.dbf"), std::vector<std::string>{c.esperat});
    }
}

// A cell of a numeric field takes a number or blanks; a text that is not
// wholly a number is refused with its message, the cell untouched.
TEST_F(ProvaEditaDBF, NumericCellsTakeNumbersOrSayWhyNot)
{
    struct Cas {
        std::string text;
        int tal_qual;
        int resultat;
        std::string cella;  // the record after the call
    };
    // A blank text is accepted and empties the cell, while a decimal comma or a number followed by
    // letters is refused and the 9.0 stays. With tal_qual the text goes in unchecked, aligned to
    // the right.
    const std::vector<Cas> casos = {
        {"2.5", 0, 1, "   2.5"},
        {"  ", 0, 1, "      "},
        {"12abc", 0, 0, "   9.0"},
        {"1,5", 0, 0, "   9.0"},
        {"abc", 0, 0, "   9.0"},
        {"12abc", 1, 1, " 12abc"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.tal_qual));
        Taula("c.dbf", {"    9.0"}, {{"N", 'N', 6, 1}});  // the deletion byte first
        TaulaDBF t = LlegeixCapcaDBF(Nom("c.dbf"), 0);
        ASSERT_TRUE(t);
        // Drops any message left before, so that the comparison below concerns this write alone.
        TextsQuadres();
        EXPECT_EQ(EscriuValorCellaDBF(*t, 0, 0, c.text, c.tal_qual), c.resultat);
        EXPECT_EQ(Registres("c.dbf"), std::vector<std::string>{" " + c.cella});
        EXPECT_EQ(TextsQuadres(), c.resultat ? std::vector<std::string>{}
                                             : std::vector<std::string>{"Invalids characters for field of type 'N'"});
    }
}

TEST_F(ProvaEditaDBF, FillingAndProgressions)
{
    Taula("f.dbf", {"a  1.0", "b  2.0", "c  3.0"}, {{"C", 'C', 1}, {"N", 'N', 5, 1}});
    int eixamplat = 0;
    // Records 1 to the end are filled, -1 standing for the last one. The text has five characters
    // and the field one, so the field is widened, and record 0 keeps its "a" with new padding.
    ASSERT_EQ(OmpleCampDBF(Nom("f.dbf"), 0, "llarg", 1, -1, &eixamplat), 1);
    EXPECT_EQ(eixamplat, 1);
    EXPECT_EQ(Registres("f.dbf"), (std::vector<std::string>{" a      1.0", " llarg  2.0", " llarg  3.0"}));
    // The range is record 0 alone, and the number takes the decimals of the field: 7 becomes 7.0.
    ASSERT_EQ(OmpleCampDBF(Nom("f.dbf"), 1, "7", 0, 0, nullptr), 1);
    {
        const std::vector<std::string> r = Registres("f.dbf");
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0], " a      7.0");
    }
    const std::string abans = ProvaDBF::Llegeix("f.dbf");
    // A numeric field is not widened: 12345.0 needs seven characters and there are five. The next
    // two calls fail on a text that is no number and on a range past the three records.
    EXPECT_EQ(OmpleCampDBF(Nom("f.dbf"), 1, "12345", 0, -1, nullptr), 0);
    EXPECT_EQ(OmpleCampDBF(Nom("f.dbf"), 1, "12 m", 0, -1, nullptr), 0);
    EXPECT_EQ(OmpleCampDBF(Nom("f.dbf"), 1, "1", 2, 5, nullptr), 0);
    EXPECT_EQ(ProvaDBF::Llegeix("f.dbf"), abans);
    TextsQuadres();

    // Starts at -1 and adds 0.5 for each record: -1.0, -0.5, 0.0.
    ASSERT_EQ(NumeraCampDBF(Nom("f.dbf"), 1, -1, 0.5, 0, -1), 1);
    EXPECT_EQ(Registres("f.dbf"), (std::vector<std::string>{" a     -1.0", " llarg -0.5", " llarg  0.0"}));
    std::vector<std::string> molts(200, "0.00");
    Taula("p.dbf", molts, {{"N", 'N', 4, 2}});
    const std::string p = ProvaDBF::Llegeix("p.dbf");
    // The last of the 200 values is 1 + 199 × 0.5 = 100.50, six characters for a width of four, so
    // no record is numbered.
    EXPECT_EQ(NumeraCampDBF(Nom("p.dbf"), 0, 1, 0.5, 0, -1), 0);
    EXPECT_EQ(TextsQuadres(),
              std::vector<std::string>{"The maximum autoincrease (100.50) is greater than the field width (4)"});
    // The last value fits; the negative first one does not.
    EXPECT_EQ(NumeraCampDBF(Nom("p.dbf"), 0, -10, 0.2, 0, 99), 0);
    EXPECT_EQ(TextsQuadres(),
              std::vector<std::string>{"The maximum autoincrease (-10.00) is greater than the field width (4)"});
    EXPECT_EQ(ProvaDBF::Llegeix("p.dbf"), p);
}

TEST_F(ProvaEditaDBF, SortingByKeysKeepsEqualKeysInFileOrder)
{
    Taula("o.dbf", {"b   2.0", "a   9.0", "b      ", "a   9.0", "c  nan ", "b  10.0"}, {{"C", 'C', 2}, {"N", 'N', 5, 1}});
    // The key is the numeric field, in descending order: 10.0 comes before 9.0, as it would not by
    // bytes. The blank and the nan go ahead of the numbers.
    ASSERT_EQ(OrdenaTaulaDBF(Nom("o.dbf"), 1, {1}, {1}, 0, Nom("d.dbf"), 1), 1);
    EXPECT_EQ(Registres("d.dbf"), (std::vector<std::string>{" b      ", " c  nan ", " b  10.0", " a   9.0", " a   9.0",
                                                            " b   2.0"}));
    // Without an output name the table itself is sorted, by text and then by number. Among the b
    // records the blank again comes before 2.0 and 10.0, now in ascending order.
    ASSERT_EQ(OrdenaTaulaDBF(Nom("o.dbf"), 2, {0, 1}, {0, 0}, 0, std::nullopt, 1), 1);
    EXPECT_EQ(Registres("o.dbf"), (std::vector<std::string>{" a   9.0", " a   9.0", " b      ", " b   2.0", " b  10.0",
                                                            " c  nan "}));
    // Numbers as text sort by their bytes.
    ASSERT_EQ(OrdenaTaulaDBF(Nom("o.dbf"), 1, {1}, {0}, 1, Nom("t.dbf"), 1), 1);
    {
        const std::vector<std::string> r = Registres("t.dbf");
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[1], " b   2.0");
        EXPECT_EQ(r[4], " b  10.0");
    }
    const std::string abans = ProvaDBF::Llegeix("o.dbf");
    // O.DBF is the same table under another case, so it cannot serve as a separate output.
    EXPECT_EQ(OrdenaTaulaDBF(Nom("o.dbf"), 1, {1}, {0}, 0, Nom("O.DBF"), 1), 0);
    EXPECT_EQ(OrdenaTaulaDBF(Nom("o.dbf"), 3, {0, 1, 1}, {0, 0, 0}, 0, Nom("x.dbf"), 1), 0);
    EXPECT_EQ(ProvaDBF::Llegeix("o.dbf"), abans);

    // The records come out in the order of the list, 5 before 0, and not in that of the table.
    ASSERT_EQ(ExtreuRegistresDBF(Nom("o.dbf"), Nom("e.dbf"), {5, 0}), 1);
    EXPECT_EQ(Registres("e.dbf"), (std::vector<std::string>{" c  nan ", " a   9.0"}));
    // The six records go from 0 to 5, so 6 does not exist.
    EXPECT_EQ(ExtreuRegistresDBF(Nom("o.dbf"), Nom("e.dbf"), {6}), 0);
}

TEST_F(ProvaEditaDBF, CodeTablesHoldEachDistinctValueOnce)
{
    Taula("v.dbf", {"B 2", "A 1", "B 2", "C 1", "\xFF" " x"}, {{"C", 'C', 1}, {"N", 'N', 2}});
    // The values are taken once and sorted, and the code is the position in that order. \xFF comes
    // last, so the bytes are compared as unsigned; as signed ones it would go before A.
    ASSERT_EQ(CreaTesaureCampDBF(Nom("v.dbf"), 0, Nom("tc.dbf"), 0), 1);
    Contingut c = Llegeix("tc.dbf");
    EXPECT_EQ(c.camps, (std::vector<std::string>{"CODI_N N 1 0", "C C 1 0"}));
    EXPECT_EQ(c.registres, (std::vector<std::string>{" 0A", " 1B", " 2C", " 3\xFF"}));
    EXPECT_EQ(LlegeixCapcaDBF(Nom("tc.dbf"), 0)->OffsetPrimerRegistre, 97);
    // In a numeric field the values are sorted as numbers, and the "x" of the last record, which
    // is no number, gets no code.
    ASSERT_EQ(CreaTesaureCampDBF(Nom("v.dbf"), 1, Nom("tn.dbf"), 0), 1);
    EXPECT_EQ(Registres("tn.dbf"), (std::vector<std::string>{" 0 1", " 1 2"}));
    EXPECT_EQ(CreaTesaureCampDBF(Nom("v.dbf"), 0, Nom("v.dbf"), 0), 0);
    // The name given, whatever its extension: codes.tes beside codes.dbf,
    // which stays as it was.
    Taula("codes.dbf", {"B 2", "A 1"}, {{"C", 'C', 1}, {"N", 'N', 2}});
    const std::string font = ProvaDBF::Llegeix("codes.dbf");
    // The source has the same name but for the extension. If the output were forced to .dbf, the
    // table being read would be overwritten.
    ASSERT_EQ(CreaTesaureCampDBF(Nom("codes.dbf"), 0, Nom("codes.tes"), 0), 1)
        << ::testing::PrintToString(TextsQuadres());
    const std::string tes = ProvaDBF::Llegeix("codes.tes");
    // A header with two fields takes 97 bytes, and each of the two records takes three: deletion
    // byte, code and value.
    ASSERT_EQ(tes.size(), 97u + 2 * 3);
    EXPECT_EQ(tes.substr(97), " 0A 1B");
    EXPECT_EQ(ProvaDBF::Llegeix("codes.dbf"), font);
    // A number whose fixed form passes the field's width is written in its
    // exponent form, never cut into another number.
    Taula("x.dbf", {"  -3e10", "     12"}, {{"N", 'N', 6}});
    // In fixed form -3e10 is "-30000000000", twelve characters for a field of six, while "-3e+10"
    // fills it exactly.
    ASSERT_EQ(CreaTesaureCampDBF(Nom("x.dbf"), 0, Nom("tx.dbf"), 0), 1) << ::testing::PrintToString(TextsQuadres());
    EXPECT_EQ(Registres("tx.dbf"), (std::vector<std::string>{" 0-3e+10", " 1    12"}));
    // Nor rounded into another one: 1.9e11 is "1.9e11" where "1.9e+11" does not
    // fit, never "2e+11"; where no form of it fits, the field is all '*'.
    Taula("y.dbf", {"  19e10", "     12"}, {{"N", 'N', 6}});
    ASSERT_EQ(CreaTesaureCampDBF(Nom("y.dbf"), 0, Nom("ty.dbf"), 0), 1) << ::testing::PrintToString(TextsQuadres());
    EXPECT_EQ(Registres("ty.dbf"), (std::vector<std::string>{" 0    12", " 11.9e11"}));
    Taula("z.dbf", {" 19e10", "    12"}, {{"N", 'N', 5}});
    ASSERT_EQ(CreaTesaureCampDBF(Nom("z.dbf"), 0, Nom("tz.dbf"), 0), 1) << ::testing::PrintToString(TextsQuadres());
    EXPECT_EQ(Registres("tz.dbf"), (std::vector<std::string>{" 0   12", " 1*****"}));
}

TEST_F(ProvaEditaDBF, ValueChecks)
{
    DescriptorCampDBF n = Camp("N", 'N', 6, 2), l = Camp("L", 'L', 1);
    std::string motiu;
    // The C library's number reader takes nan, inf and 0x10 as numbers and would read 12 out of
    // "12 m", so reading a number is not enough to accept a text.
    for (const char* text : {"12 m", "nan", "inf", "0x10"}) {
        std::string t = text;
        EXPECT_EQ(FormataValorCampDBF(t, n, &motiu, 0), 0) << text;
        EXPECT_EQ(motiu, "Invalids characters for field of type 'N'");
    }
    std::string t = " t";
    // The text is corrected in place: the blank is dropped and the letter becomes the capital that
    // the field stores.
    EXPECT_EQ(FormataValorCampDBF(t, l, &motiu, 0), 1);
    EXPECT_EQ(t, "T");
}

// --- Outside readers and the tool ---

const char* GUIO_DBFREAD = R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], load=True)
print(','.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
for r in t.records:
    print('|'.join('' if v is None else str(v) for v in r.values()))
)";

TEST_F(ProvaEditaDBF, EditedTablesReadTheSameOutside)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(),
              "python3-dbfread is missing");
    REQUEREIX_EINA("dbfdump");
    // The edits follow one another on the same file, and each position refers to the state left by
    // the one before. DATA goes between NOM and V, records b and c are removed, V moves to the
    // front, and DATA, by then field 2, is filled in record 0 alone, which is a. Sorting by V in
    // descending order leaves e, d, a.
    Taula("x.dbf", CINC);
    ASSERT_TRUE(CreaCamp(Nom("x.dbf"), 1, 0, {Camp("DATA", 'D', 8)}, 1, 1, 0, 0, 0));
    ASSERT_TRUE(EsborraRegistresDBF(Nom("x.dbf"), 1, 2, 1));
    ASSERT_EQ(MouCampsDBF(Nom("x.dbf"), 2, 1, -1, 1), 1);
    ASSERT_EQ(OmpleCampDBF(Nom("x.dbf"), 2, "20240229", 0, 0, nullptr), 1);
    ASSERT_EQ(OrdenaTaulaDBF(Nom("x.dbf"), 1, {0}, {1}, 0, std::nullopt, 0), 1);
    std::optional<std::string> python = ExecutaPython({"-c", GUIO_DBFREAD, Cami("x.dbf").string()});
    ASSERT_TRUE(python);
    EXPECT_EQ(*python, "V:N:5:1,NOM:C:4:0,DATA:D:8:0\n5.0|e|\n4.0|d|\n1.0|a|2024-02-29\n");
    std::optional<std::string> dump = Executa({"dbfdump", "-m", "-r", Cami("x.dbf").string()});
    ASSERT_TRUE(dump);
    EXPECT_NE(dump->find("NOM: d"), std::string::npos) << *dump;
    EXPECT_NE(dump->find("DATA: 20240229"), std::string::npos) << *dump;
}

TEST_F(ProvaEditaDBF, ToolExitCodes)
{
    const std::string eina = DirectoriBinaris() + "/edita_dbf";
    Taula("k.dbf", {"b     2.0", "a     1.0"});
    const std::string t = Cami("k.dbf").string();
    struct Cas {
        std::vector<std::string> arguments;
        int codi;
        std::string sortida;
    };
    // The cases run in order on one table, so they depend on each other: a is record 1 until the
    // sort and record 0 after it. Code 1 is a refusal by the library, 2 a wrong command line and 3
    // a search without results.
    const std::vector<Cas> casos = {
        {{"cerca", t, "0", "a"}, 0, "1\n"},
        {{"ordena", t, "0"}, 0, ""},
        {{"cerca", t, "0", "a"}, 0, "0\n"},
        // A field by its name; a search that finds nothing says so.
        {{"cerca", t, "nom", "b"}, 0, "1\n"},
        {{"cerca", t, "0", "z"}, 3, ""},
        {{"cerca", t, "CAP", "a"}, 1, ""},
        {{"cerca", t, "0", "a", "--texte"}, 2, ""},
        {{"esborra-registres", t, "1", "5"}, 1, ""},
        {{"esborra-registres", t, "x", "5"}, 2, ""},
        {{"desconeguda", t}, 2, ""},
        {{"nom", t, "0", "NAME"}, 0, ""},
        {{"numera", t, "1", "1", "1"}, 0, ""},
    };
    for (const Cas& cas : casos) {
        std::vector<std::string> arguments = {eina};
        arguments.insert(arguments.end(), cas.arguments.begin(), cas.arguments.end());
        ResultatOrdre r = ExecutaOrdre(arguments);
        EXPECT_EQ(r.codi, cas.codi) << cas.arguments[0];
        EXPECT_EQ(r.sortida, cas.sortida) << cas.arguments[0];
        // Any code but 0 must come with some text on standard error, also the search that finds
        // nothing.
        EXPECT_EQ(r.errors.empty(), cas.codi == 0) << r.errors;
    }
    // Numbering from 1 in steps of 1 after the sort gives the same values the records already had,
    // and the refused deletions have removed none.
    EXPECT_EQ(Registres("k.dbf"), (std::vector<std::string>{" a     1.0", " b     2.0"}));
}

// A sort into an output file writes it whatever the table holds: a table of
// one record or none is already sorted. In place such a table is left alone.
TEST_F(ProvaEditaDBF, SortingIntoAnOutputAlwaysWritesIt)
{
    const std::string eina = DirectoriBinaris() + "/edita_dbf";
    const std::vector<std::string> un = {"a     1.0"}, cap;
    for (const std::vector<std::string>& registres : {un, cap}) {
        SCOPED_TRACE(registres.size());
        Taula("u.dbf", registres);
        // The output of the pass before is removed, so that finding the file shows that this pass
        // wrote it.
        std::filesystem::remove(Cami("out.dbf"));
        const std::string font = ProvaDBF::Llegeix("u.dbf");
        ResultatOrdre r =
            ExecutaOrdre({eina, "ordena", Cami("u.dbf").string(), "0", "--sortida", Cami("out.dbf").string()});
        EXPECT_EQ(r.codi, 0) << r.errors;
        ASSERT_TRUE(std::filesystem::exists(Cami("out.dbf")));
        EXPECT_EQ(Llegeix("out.dbf").camps, Llegeix("u.dbf").camps);
        EXPECT_EQ(Registres("out.dbf"), Registres("u.dbf"));
        // Without --sortida the table is its own output; it must stay byte for byte as it was.
        r = ExecutaOrdre({eina, "ordena", Cami("u.dbf").string(), "0"});
        EXPECT_EQ(r.codi, 0) << r.errors;
        EXPECT_EQ(ProvaDBF::Llegeix("u.dbf"), font);
    }
}

}  // namespace

// With the REL flag the table opens with its REL's texts: clearing a field's
// description clears it in the REL, and a copy of a field takes its
// description.
TEST_F(ProvaEditaDBF, TheRelFlagStartsFromTheRelTexts)
{
    Taula("n.dbf", {"a     1.0"});
    Posa("n.rel", "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name of place\r\nV=Value\r\n");
    // The descriptor agrees with the field in name, type and width, so the description, emptied
    // here, is the one thing that changes.
    DescriptorCampDBF sense = Camp("NOM", 'C', 4);
    sense.DescripcioCamp[0].clear();
    ASSERT_TRUE(CanviaAtributsCamp(Nom("n.dbf"), 0, sense, 1, 0, 1)) << ::testing::PrintToString(TextsQuadres());
    // The cache is emptied before the bytes of the REL are read from the disk.
    BuidaCauINI();
    EXPECT_EQ(ProvaDBF::Llegeix("n.rel").find("Name of place"), std::string::npos) << ProvaDBF::Llegeix("n.rel");

    Taula("d.dbf", {"a     1.0"});
    Posa("d.rel", "[PRINCIPAL]\r\nIdGrafic=NOM\r\nNOM=Name of place\r\nV=Value\r\n");
    // The copy has no text of its own: NOM_1 can get its description only if the REL was read
    // before the field was copied.
    ASSERT_TRUE(DuplicaCampsDBF(Nom("d.dbf"), 0, 1, 0, 1, 1)) << ::testing::PrintToString(TextsQuadres());
    BuidaCauINI();
    EXPECT_NE(ProvaDBF::Llegeix("d.rel").find("NOM_1=Name of place"), std::string::npos) << ProvaDBF::Llegeix("d.rel");
}
