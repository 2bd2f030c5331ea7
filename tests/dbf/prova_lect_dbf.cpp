// Cells and records: code-page conversion, records, values put into a
// record, relational and windowed cells, logical values, columns in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/associades.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "general/jocarac.h"
#include "prova_dbf_comu.h"

namespace {

// OEM 850 table: NOM C 5, V N 3, L L 1.
TaulaProva TaulaOEM()
{
    // NOM, V and L take 5 + 3 + 1 = 9 characters. The first two rows have just those nine; the
    // third has ten because it starts with its own deletion byte, an asterisk for a deleted
    // record.
    TaulaProva t;
    t.codi = 0x14;
    t.camps = {{"NOM", 'C', 5}, {"V", 'N', 3}, {"L", 'L', 1}};
    std::string nom = "\xC0vila";  // 1252
    // The conversion works in place, so the name is put in the table's code page before it is
    // joined to the rest of the row.
    ConverteixANSIaOEM(nom);
    t.registres = {nom + " 12Y", "ab     7n", "*zz      ?"};
    return t;
}

class ProvaLectDBF : public ProvaDBF {};

TEST_F(ProvaLectDBF, CellsCrossTheCodePage)
{
    Posa("o.dbf", TaulaOEM().Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("o.dbf"), 0);
    ASSERT_TRUE(t);
    std::string cella;
    ASSERT_EQ(LlegeixCellaDBF(*t, 0, 0, cella), 1);
    EXPECT_EQ(cella, "\xC0vila");
    // The cell was read without opening the file first, and no handle is left behind: the read
    // opened and closed it by itself.
    EXPECT_EQ(t->pfitxer, nullptr);
    ASSERT_EQ(LlegeixCellaDBF(*t, 1, 1, cella), 1);
    // The cell comes back at its full field width, with the blanks in front of the number.
    EXPECT_EQ(cella, "  7");

    // The caller's text stays as it was: writing it twice writes the same bytes.
    const std::string text = "\xE7\xE0";
    // The first number is the field and the second the record, so this writes NOM of record 1. If
    // the write converted the caller's string in place, the second call would convert it again and
    // store other bytes.
    ASSERT_EQ(EscriuCellaDBF(*t, 0, 1, text), 1);
    const std::string primer = Llegeix("o.dbf");
    ASSERT_EQ(EscriuCellaDBF(*t, 0, 1, text), 1);
    EXPECT_EQ(Llegeix("o.dbf"), primer);
    EXPECT_EQ(text, "\xE7\xE0");
    std::string oem = "\xE7\xE0   ";
    ConverteixANSIaOEM(oem);
    // The cell is looked up in the raw file: skip the header, then record 0, then the deletion
    // byte of record 1. The five bytes there must be the converted text padded with blanks to the
    // field width.
    EXPECT_EQ(primer.substr(t->OffsetPrimerRegistre + t->BytesPerRegistre + 1, 5), oem);
    ASSERT_EQ(LlegeixCellaDBF(*t, 0, 1, cella), 1);
    EXPECT_EQ(cella, "\xE7\xE0   ");
    EXPECT_EQ(Quadres(), 0);
    // The table's own write is no change by another program.
    EXPECT_EQ(ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL), 0);
    Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaLectDBF, WrongIndicesAndReads)
{
    Posa("o.dbf", TaulaOEM().Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("o.dbf"), 0);
    ASSERT_TRUE(t);
    // A marker value: the failed reads below must leave it as it is.
    std::string cella = "previ";
    struct Cas {
        const char* nom;
        int resultat;
        const char* text;
    };
    // A braced list evaluates its entries from left to right, so the calls run in this order and
    // message k belongs to case k. The cast turns -1 into 65535, which has to be refused like any
    // index past the last field.
    const Cas casos[] = {
        {"field past the last", LlegeixCellaDBF(*t, 3, 0, cella), "Unexpected error"},
        {"negative field", LlegeixCellaDBF(*t, static_cast<uint16_t>(-1), 0, cella), "Unexpected error"},
        {"write past the last field", EscriuCellaDBF(*t, 3, 0, "x"), "Unexpected error"},
        {"record past the end", LlegeixCellaDBF(*t, 0, 3, cella), "Error reading"},
    };
    std::vector<std::string> textos = TextsQuadres();
    // Asserted, not just expected, because the loop below indexes the list up to 3.
    ASSERT_EQ(textos.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(casos[k].nom);
        EXPECT_EQ(casos[k].resultat, 0);
        EXPECT_NE(textos[k].find(casos[k].text), std::string::npos) << textos[k];
    }
    EXPECT_EQ(cella, "previ");
    // The write to field 3 was refused before it touched the file.
    EXPECT_EQ(Llegeix("o.dbf"), TaulaOEM().Bytes());
}

TEST_F(ProvaLectDBF, RecordsAndValuesPutIntoThem)
{
    Posa("o.dbf", TaulaOEM().Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("o.dbf"), 0);
    ASSERT_TRUE(t);
    std::string registre;
    // A record is read whole, with its deletion byte in front: 1 + 9 = 10 characters.
    ASSERT_EQ(LlegeixRegistreDBF(*t, 2, registre), 1);
    EXPECT_EQ(registre, "*zz      ?");

    // Here resultat is 0 for success and 1 for a refusal, the reverse of the cell functions, which
    // return 1 when they succeed.
    struct Cas {
        const char* camp;
        const char* text;
        int resultat;
        const char* registre;
    };
    // Numbers are set to the right and text to the left: 12 in V becomes a blank and 12. Text too
    // long for its field is cut, ABCDEFG to ABCDE, but a number is refused and the record left as
    // it was. An empty text blanks the field.
    const Cas casos[] = {
        {"V", "12", 0, " zz    12?"},
        {"NOM", "ABCDEFG", 0, " ABCDE   ?"},
        {"V", "1234", 1, " zz      ?"},   // does not fit: refused, never cut
        {"V", "12abc", 1, " zz      ?"},  // not wholly a number
        {"V", "", 0, " zz      ?"},
        {"CAP", "1", 1, " zz      ?"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.camp) + "=" + cas.text);
        std::string r = " zz      ?";
        EXPECT_EQ(PosaValorCampRegistre(*t, r, cas.camp, cas.text), cas.resultat);
        EXPECT_EQ(r, cas.registre);
    }
    // One message for each of the three refused cases. The missing field comes last, so its text
    // is at the back.
    EXPECT_EQ(Quadres(), 3);
    EXPECT_NE(TextsQuadres().back().find("Cannot find the field CAP in table"), std::string::npos);

    ASSERT_EQ(EscriuRegistreDBF(*t, 1, " ab     9T"), 1);
    ASSERT_EQ(LlegeixRegistreDBF(*t, 1, registre), 1);
    EXPECT_EQ(registre, " ab     9T");
    EXPECT_EQ(t->pfitxer, nullptr);
}

TEST_F(ProvaLectDBF, LogicalValues)
{
    for (char c : std::string("0FNfn"))
        EXPECT_EQ(DonaValorLogicDBF(c, '?'), 'F') << c;
    for (char c : std::string("1OSTYosty"))
        EXPECT_EQ(DonaValorLogicDBF(c, '?'), 'T') << c;
    // Any other character gives back the caller's second argument.
    for (char c : std::string("?x 2"))
        EXPECT_EQ(DonaValorLogicDBF(c, '?'), '?') << c;
}

TEST_F(ProvaLectDBF, ColumnsInMemory)
{
    TaulaProva p;
    p.camps = {{"A", 'C', 3}, {"B", 'C', 5}};
    p.registres = {"ab 12345", "*x  y    "};
    Posa("c.dbf", p.Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("c.dbf"), 0);
    ASSERT_TRUE(t);
    FilesCampsDBF files;
    ASSERT_EQ(CarregaCampsDBFEnMemoria(*t, TOTS_ELS_CAMPS_DBF, nullptr, files, 1, 1, 0), 1);
    // One deletion byte, A with a closing NUL (3 + 1), B with a closing NUL (5 + 1) and one NUL to
    // end the row: 1 + 4 + 6 + 1 = 12.
    ASSERT_EQ(files.mida_fila, 12u);
    ASSERT_EQ(files.files, 2u);
    // The length is given because the row holds NULs. The literal is split after \0 since the
    // digits that follow would otherwise be read as part of the octal escape.
    EXPECT_EQ(std::string(files.Fila(0), 12), std::string(" ab \0" "12345\0\0", 12));
    EXPECT_EQ(std::string(files.Fila(1), 12), std::string("*x  \0" "y    \0\0", 12));

    // The columns follow this list, not the table: B comes before A. Without deletion byte and
    // NULs between fields the row is 5 + 3 + 1 = 9 bytes.
    const uint16_t triats[] = {1, 0};
    ASSERT_EQ(CarregaCampsDBF(*t, 2, triats, files, 0, 0, 1), 1);
    ASSERT_EQ(files.mida_fila, 9u);
    EXPECT_EQ(std::string(files.Fila(0), 9), std::string("12345ab\0\0", 9));
    // With the last switch on, trailing blanks become NULs, but each column keeps its width, so x
    // still starts at byte 5.
    EXPECT_EQ(std::string(files.Fila(1), 9), std::string("y\0\0\0\0x\0\0\0", 9));

    // An index equal to the field count is no field.
    const uint16_t dolents[] = {0, 2};
    // The second index equals the field count of 2. The call fails and also drops the rows left by
    // the load before it.
    EXPECT_EQ(CarregaCampsDBFEnMemoria(*t, 2, dolents, files, 0, 0, 0), 0);
    EXPECT_TRUE(files.dades.empty());
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0].find("line 748, module 'lect_dbf'"), std::string::npos) << textos[0];
    EXPECT_NE(textos[0].find(" i>bd_xp->ncamps"), std::string::npos);
    // Nothing asked: no rows.
    EXPECT_EQ(CarregaCampsDBFEnMemoria(*t, 0, nullptr, files, 0, 0, 0), 1);
    EXPECT_TRUE(files.dades.empty());
}

TEST_F(ProvaLectDBF, CellsThroughARelationalFieldAndWindows)
{
    TaulaProva p;
    p.codi = 0x14;
    p.camps = {{"ID", 'N', 2}, {"CLAU", 'C', 3}};
    // The main table is OEM and the associated one 1252, so the accented key has different bytes
    // in each. It can match only if it is converted before the comparison.
    std::string e = "\xC9s ";
    ConverteixANSIaOEM(e);
    p.registres = {"  1" + e, "  2   ", "  3zz ", "  4B  "};  // deletion byte given
    TaulaProva a;
    a.codi = 0x58;  // the associated table is 1252: keys are put into it
    a.camps = {{"K", 'C', 3}, {"DESC", 'C', 6}};
    a.registres = {"B  segon ", "\xC9s primer"};
    Posa("m.dbf", p.Bytes());
    Posa("a.dbf", a.Bytes());
    // CLAU of the main table is looked up in K of a.dbf, and DESC is the field wanted from there.
    Posa("m.rel", "[PRINCIPAL]\r\nIdGrafic=ID\r\nID\r\nCLAU\r\n[ASSOCIAT]\r\nNomFitxer=a.dbf\r\nAssociatRel=K\r\n"
                  "PrincipalRel=CLAU\r\nDESC=Desc\r\n");
    TaulaDBF t = ObreTaulaDBF(Nom("m.dbf"));
    ASSERT_TRUE(t);
    // The relation has to be read first: only then does field 1 have an associated table, which
    // the second opening below names by that field's index.
    ASSERT_EQ(ObreTaulesAssociadesREL1(*t, 1), 0);
    ASSERT_EQ(ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL), 0);
    ASSERT_EQ(ObreFitxerDBF(*t, 1), 0);
    struct Cas {
        uint32_t registre;
        const char* cella;
    };
    // Record 0 matches across the code pages and record 3 matches B. A blank key and the unknown
    // zz give an empty cell but still return 1, since a missing partner is no error.
    for (const Cas& cas : {Cas{0, "primer"}, Cas{1, ""}, Cas{2, ""}, Cas{3, "segon "}}) {
        SCOPED_TRACE(cas.registre);
        std::string cella = "x";
        EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(*t, 1, 1, cas.registre, cella), 1);
        EXPECT_EQ(cella, cas.cella);
    }
    std::string cella;
    EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(*t, FILA_TAULA_PRINCIPAL, 1, 0, cella), 1);
    EXPECT_EQ(cella, "\xC9s ");
    EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(*t, FILA_TAULA_PRINCIPAL, 1, 1, cella), 1);
    // A wholly blank cell comes back empty, whereas the one before it kept its trailing blank.
    EXPECT_EQ(cella, "");
    EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(*t, 1, 2, 0, cella), 0);  // no such associated field
    EXPECT_EQ(LlegeixCellaDUnIdGrafic_DBF(*t, 0, 1, 0, cella), 0);  // not a relational field
    EXPECT_EQ(Quadres(), 2);

    // Windows: record 3 as index 1 of a window from record 2, as index -1 of
    // a window of 2, and from the byte position of record 2.
    EXPECT_EQ(*LlegeixCellaDeFinestraDBF(cella, *t, 1, 1, 1, 2, 2), "segon ");
    // A negative index counts from the end of the window: 2 + 2 - 1 is record 3 again.
    EXPECT_EQ(*LlegeixCellaDeFinestraDBF(cella, *t, 1, 1, -1, 2, 2), "segon ");
    const int64_t byte = t->OffsetPrimerRegistre + 2 * t->BytesPerRegistre;
    // A negative start is taken as a byte position instead of a record number. Index 1 then moves
    // one record on from record 2, to the ID of record 3.
    EXPECT_EQ(*LlegeixCellaDeFinestraDBF(cella, *t, FILA_TAULA_PRINCIPAL, 0, 1, -byte, 2), " 4");
    EXPECT_EQ(LlegeixCellaDeFinestraDBF(cella, *t, 1, 1, 2, 2, 2), nullptr);
    // An index outside the window and an empty window both give a null pointer without a message,
    // as the unchanged count at the end shows.
    EXPECT_EQ(LlegeixCellaDeFinestraDBF(cella, *t, 1, 1, 0, 0, 0), nullptr);

    std::string registre;
    // The first number is the record here and the second the field whose associated table is read.
    ASSERT_EQ(LlegeixRegistreTaulaDBF(*t, 1, 1, registre), 1);
    EXPECT_EQ(registre, " \xC9s primer");
    Tanca_Una_BaseDeDades(*t, 1);
    Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
    EXPECT_EQ(t->Camp[1].associada.pfitxer, nullptr);
    // Both tables are closed by now, so this read has to open the associated file itself.
    ASSERT_EQ(LlegeixRegistreTaulaDBF(*t, 0, 1, registre), 1);
    EXPECT_EQ(registre, " B  segon ");
    EXPECT_EQ(Quadres(), 2);
}

}  // namespace
