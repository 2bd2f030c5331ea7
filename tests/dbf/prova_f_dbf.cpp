// DBF headers: reading with the checks against the file, writing, creating,
// changing widths with the rewrite of the records, names, dates and widths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "dbf/tipusrst.h"
#include "general/datahora.h"
#include "prova_dbf_comu.h"

namespace {

// Puts small tables on disk, calls the DBF header functions on them and compares the descriptor
// they return, the bytes left in the file and the message boxes raised. The two-column table built
// here is the usual starting point; a test bends one of its header values or records before
// writing it with Posa and reading it back with LlegeixCapcaDBF. Nom gives the program's form of a
// path, while Llegeix gives back the raw bytes. TextsQuadres empties the list of messages it
// returns, so a test must take them before provoking the next ones it wants to count. Names, dates
// and widths are checked in memory.
TaulaProva DuesColumnes()
{
    // The record length is 1 + 6 + 5 = 12: the deletion byte and the two widths. The first record
    // has 11 characters and leaves that byte out; the second has 12 because it brings its own '*',
    // the mark of a deleted record, which still counts in nRegistres.
    TaulaProva t;
    t.camps = {{"NOM", 'C', 6}, {"VALOR", 'N', 5, 1}};
    t.registres = {"abc     1.5", "*xyz    22.0"};
    return t;
}

TEST_F(ProvaDBF, FieldCountComesFromTheHeaderLength)
{
    // Expected field count for a declared header length: (97 - 33) / 32 = 2, (98 - 33) / 32 = 2
    // with the remainder dropped, and (96 - 33) / 32 = 1.
    struct Cas {
        const char* nom;
        int capcalera;
        size_t camps;
    };
    // 98 is not of the form 32 k + 1: the count is that of 97; 96 is a file
    // without the terminator byte.
    for (const Cas& cas : {Cas{"exact", 97, 2}, Cas{"one byte more", 98, 2}, Cas{"no terminator", 96, 1}}) {
        SCOPED_TRACE(cas.nom);
        TaulaProva t = DuesColumnes();
        t.longitud_capcalera = cas.capcalera;
        // With one field counted, the record length has to be 1 + 6 = 7; the 12 of two columns
        // would be refused by the check of the record length against the widths.
        if (cas.camps == 1)
            t.longitud_registre = 7;
        t.registres.clear();
        Posa("a.dbf", t.Bytes());
        TaulaDBF taula = LlegeixCapcaDBF(Nom("a.dbf"), 0);
        ASSERT_TRUE(taula);
        EXPECT_EQ(taula->ncamps, cas.camps);
        EXPECT_EQ(taula->Camp.size(), cas.camps);
        // The first record's offset is the length the header declares, 98 in the second case, and
        // not one worked out again from the field count.
        EXPECT_EQ(taula->OffsetPrimerRegistre, cas.capcalera);
        // Reading the header leaves no file open in the descriptor.
        EXPECT_EQ(taula->pfitxer, nullptr);
    }
}

TEST_F(ProvaDBF, ReadsTheHeaderAndFields)
{
    Posa("a.dbf", DuesColumnes().Bytes());
    // The file was written as a.dbf: the lookup has to find it whatever the case of the name asked
    // for.
    TaulaDBF t = LlegeixCapcaDBF(Nom("A.DBF"), 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->any, 2007);
    EXPECT_EQ(t->mes, 5);
    EXPECT_EQ(t->dia, 17);
    EXPECT_EQ(t->nRegistres, 2u);
    EXPECT_EQ(t->BytesPerRegistre, 12);
    EXPECT_EQ(t->CodiJocCaracters, 0x58);
    EXPECT_EQ(t->ModeLectura, "rb");
    // Two ways of saying "no such field" live side by side: CampIdGrafic and CampRelacional hold
    // the field count, here 2, one past the last index, while CampIdEntitat holds -1.
    EXPECT_EQ(t->CampIdGrafic, 2);
    EXPECT_EQ(t->CampIdEntitat, -1);
    EXPECT_EQ(t->CampRelacional, 2);
    // Offsets inside a record start at 1, after the deletion byte, so the second field is at 1 + 6
    // = 7.
    EXPECT_EQ(t->Camp[0].BytesAcumulats, 1);
    EXPECT_EQ(t->Camp[1].BytesAcumulats, 7);
    EXPECT_EQ(t->Camp[1].unitats, "?");
    EXPECT_EQ(t->Camp[1].TractamentVariable, 3);
    EXPECT_EQ(t->Camp[0].TractamentVariable, 1);
    EXPECT_EQ(DonaIndexCampDBF(*t, -1, "valor"), 1);
    // 0xFFFF is the "not found" index. The same name that is found with row -1 is not found with
    // row 0, as this table has no joined table to look in.
    EXPECT_EQ(DonaIndexCampDBF(*t, -1, "RES"), 0xFFFF);
    EXPECT_EQ(DonaIndexCampDBF(*t, 0, "VALOR"), 0xFFFF);
    // A field without a description shows its name; the raw variant on the next line gives the
    // empty text instead, so a caller can tell the two apart.
    EXPECT_EQ(DonaDescripcioCampDBF(*t, -1, 1, 0, 0), "VALOR");
    EXPECT_EQ(DonaDescripcioCruaCampDBF(*t, -1, 1, 0, 0), "");
    // An index past the last field gives an empty name and no message.
    EXPECT_EQ(DonaNomCampDBF(*t, -1, 9, 0), "");
    // The name is given without its extension and still leads to a.dbf.
    EXPECT_EQ(DonaNombreRegistresFitxerDBF(Nom("a")), 2u);
    EXPECT_EQ(LlegeixCodiJocCaracFitxerDBF(Nom("a.dbf"), 1), 0x58);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDBF, RefusesHeadersThatDoNotFitTheFile)
{
    // One way of spoiling the header or the file. The cut is subtracted from an unsigned size, so
    // it must not exceed the length of the bytes built.
    struct Cas {
        const char* nom;
        TaulaProva taula;
        size_t talla;  // bytes cut from the end
    };
    std::vector<Cas> casos;
    {
        TaulaProva t = DuesColumnes();
        // 33 is the least a header can take: 32 bytes and the terminator.
        t.longitud_capcalera = 32;
        casos.push_back({"header length below 33", t, 0});
    }
    {
        TaulaProva t = DuesColumnes();
        t.registres.clear();
        // The header claims 32767 bytes and the cut takes 32567 off the end, so the file stops
        // long before the place where the records would begin.
        t.longitud_capcalera = 0x7FFF;
        casos.push_back({"header length past the end", t, 0x7FFF - 200});
    }
    {
        TaulaProva t = DuesColumnes();
        // The widths give 1 + 6 + 5 = 12, one less than declared here.
        t.longitud_registre = 13;
        casos.push_back({"record length not one plus the widths", t, 0});
    }
    {
        TaulaProva t = DuesColumnes();
        // A million records of 12 bytes would need some 12 MB; the file holds two.
        t.nombre_registres = 1000000;
        casos.push_back({"records past the end", t, 0});
    }
    // The header is right and one missing byte is enough for refusal, as the last record is then
    // incomplete.
    casos.push_back({"a record cut short", DuesColumnes(), 1});
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        std::string bytes = cas.taula.Bytes();
        bytes.resize(bytes.size() - cas.talla);
        Posa("m.dbf", bytes);
        EXPECT_FALSE(LlegeixCapcaDBF(Nom("m.dbf"), 0));
        std::vector<std::string> quadres = TextsQuadres();
        // One refusal raises exactly one box; taking the texts here leaves the list empty for the
        // next case.
        ASSERT_EQ(quadres.size(), 1u);
        EXPECT_NE(quadres[0].find("Wrong file format found in c:\\t\\m.dbf"), std::string::npos) << quadres[0];
    }
    // Twenty bytes do not reach the end of the 32-byte fixed part, which is reported as a read
    // error and not as a wrong format. The table cap.dbf is not written at all, so the second call
    // fails on opening.
    Posa("curt.dbf", std::string(20, '\0'));
    EXPECT_FALSE(LlegeixCapcaDBF(Nom("curt.dbf"), 0));
    EXPECT_FALSE(LlegeixCapcaDBF(Nom("cap.dbf"), 0));
    std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 2u);
    EXPECT_EQ(quadres[0], "Error reading c:\\t\\curt.dbf. File corrupted?");
    EXPECT_EQ(quadres[1], "Cannot open c:\\t\\cap.dbf file.");
}

TEST_F(ProvaDBF, WritesTheHeaderItRead)
{
    TaulaProva tp = DuesColumnes();
    // Ten characters are the longest name: the slot has 11 bytes and the last one is the closing
    // null.
    tp.camps[0].nom = "ABCDEFGHIJ";
    tp.camps[0].decimals = 3;  // a text field's decimals are written as 0
    std::string bytes = tp.Bytes();
    // Field descriptors begin at byte 32. The bytes set here and below have to come back unchanged
    // from a read and a write, although the test changes nothing but the year.
    bytes[32 + 12] = 7;         // displacement
    bytes[32 + 20] = 9;         // reserved
    bytes[32 + 31] = 1;         // MDX field flag
    bytes[14] = 1;              // transaction flag
    Posa("a.dbf", bytes);
    TaulaDBF t = LlegeixCapcaDBF(Nom("a.dbf"), 0);
    ASSERT_TRUE(t);
    // The header stores the year less 1900 in one byte, so 2027 is written as 127. Month and day
    // keep what was read, as this save does not stamp today's date.
    t->any = 2027;
    ASSERT_EQ(DesaCapcaDBF(*t, 0, 1), 1);
    std::string escrit = Llegeix("a.dbf");
    std::string esperat = bytes;
    esperat[1] = 127;
    esperat[32 + 17] = 0;
    EXPECT_EQ(escrit, esperat);
    EXPECT_EQ(escrit.substr(32, 11), std::string("ABCDEFGHIJ\0", 11));
    // Saving moves the open mode from the "rb" left by the read to one that allows writing.
    EXPECT_EQ(t->ModeLectura, "r+b");

    // The count alone is rewritten in the file. The reader then reports 1, though the bytes of the
    // second record were not removed.
    t->nRegistres = 1;
    EXPECT_EQ(EscriuNombreRegistresDBF(*t), 1);
    EXPECT_EQ(DonaNombreRegistresFitxerDBF(Nom("a.dbf")), 1u);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDBF, CreatesATable)
{
    TaulaDBF t = CreaTaulaDBF(3);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Camp[0].NomCamp, "CAMP00001");
    EXPECT_EQ(t->Camp[2].NomCamp, "CAMP00003");
    EXPECT_EQ(t->Camp[1].BytesPerCamp, 50);
    EXPECT_EQ(t->ModeLectura, "a+b");
    // No graphic identifier yet: the value is the field count, as in a table read from disk.
    EXPECT_EQ(t->CampIdGrafic, 3);
    // Works out the layout from the widths: offsets 1, 1 + 50 = 51 and 51 + 50 = 101, a record of
    // 1 + 3 * 50 = 151 bytes and a header of 32 + 3 * 32 + 1 = 129.
    CalculaDesplacamentsCampsDBF(*t);
    EXPECT_EQ(t->Camp[0].BytesAcumulats, 1);
    EXPECT_EQ(t->Camp[1].BytesAcumulats, 51);
    EXPECT_EQ(t->Camp[2].BytesAcumulats, 101);
    EXPECT_EQ(t->BytesPerRegistre, 151);
    EXPECT_EQ(t->OffsetPrimerRegistre, 129);

    // A new table takes an old file's place whole.
    Posa("nova.dbf", "an old file");
    ASSERT_EQ(EscriuCapcaDBF(*t, Nom("nova.dbf").c_str(), 1), 1);
    // With no records the file is the header and nothing more; 129 bytes also shows that no tail
    // of the old contents remains.
    EXPECT_EQ(Llegeix("nova.dbf").size(), 129u);
    TaulaDBF llegida = LlegeixCapcaDBF(Nom("nova.dbf"), 0);
    ASSERT_TRUE(llegida);
    EXPECT_EQ(ComparaTaulesDBF(t.get(), llegida.get(), COMPARA_DBF_ESTRUCTURA | COMPARA_DBF_INFORMA), 0);
    int dia, mes, any;
    DonaDataAvui(dia, mes, any);
    // A table created in memory has its date set to today's by the time it is written.
    EXPECT_EQ(llegida->any, any);
    EXPECT_EQ(Quadres(), 0);
}

// A change of width on the middle field of a three-field table. The result is 0 when the change is
// made and 1 when it is refused; on refusal the expected values are the original ones.
struct CasMida {
    const char* nom;
    CampProva camp;
    std::vector<std::string> valors;
    uint8_t amplada, decimals;
    int resultat;
    std::vector<std::string> esperats;  // the values after the change
};

TEST_F(ProvaDBF, ChangingAWidthRewritesTheRecords)
{
    // Numbers gain and lose blanks on the left, texts on the right. Changing only the decimals
    // leaves the text of the values as it was: "  1.5" does not become " 1.50". In the last case
    // "1.000" needs five characters and three are offered, so nothing is changed, and the message
    // names this first value that does not fit.
    std::vector<CasMida> casos = {
        {"number widened", {"N", 'N', 5, 1}, {"  1.5", " 22.0"}, 8, 1, 0, {"     1.5", "    22.0"}},
        {"number narrowed over blanks", {"N", 'N', 4}, {"   7", "  12"}, 2, 0, 0, {" 7", "12"}},
        {"decimals alone", {"N", 'N', 5, 1}, {"  1.5"}, 5, 2, 0, {"  1.5"}},
        {"text narrowed keeps the left part", {"T", 'C', 5}, {"abcde", "xy   "}, 3, 0, 0, {"abc", "xy "}},
        {"text widened", {"T", 'C', 2}, {"ab"}, 4, 0, 0, {"ab  "}},
        // The number's first characters would read as another number.
        {"number narrowed with loss", {"N", 'N', 8, 3}, {"   1.000", "  12.345"}, 3, 0, 1, {"   1.000", "  12.345"}},
    };
    for (const CasMida& cas : casos) {
        SCOPED_TRACE(cas.nom);
        TaulaProva tp;
        // The fields on both sides show that a rewrite moves what follows the changed field and
        // leaves alone what precedes it.
        tp.camps = {{"A", 'C', 2}, cas.camp, {"Z", 'C', 1}};
        for (const std::string& v : cas.valors)
            tp.registres.push_back("aa" + v + "z");
        Posa("w.dbf", tp.Bytes());
        TaulaDBF t = LlegeixCapcaDBF(Nom("w.dbf"), 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(CanviaMidaCampDBF(*t, 1, cas.amplada, cas.decimals, 1), cas.resultat);
        // The expected file is built from the same description, so bytes the change should not
        // touch are compared too.
        TaulaProva esperada = tp;
        esperada.registres.clear();
        for (const std::string& v : cas.esperats)
            esperada.registres.push_back("aa" + v + "z");
        if (cas.resultat == 0) {
            esperada.camps[1].amplada = cas.amplada;
            esperada.camps[1].decimals = cas.decimals;
            EXPECT_EQ(t->Camp[1].BytesPerCamp, cas.amplada);
            // Z starts after the deletion byte, the two characters of A and the new width: 1 + 2 +
            // 8 = 11 in the first case.
            EXPECT_EQ(t->Camp[2].BytesAcumulats, 3 + cas.amplada);
            EXPECT_EQ(Quadres(), 0);
        } else {
            std::vector<std::string> quadres = TextsQuadres();
            ASSERT_EQ(quadres.size(), 1u);
            EXPECT_EQ(quadres[0], "Narrowing field N to 3 characters would change the value 1.000. The field was not changed.");
            // On refusal the descriptor in memory keeps the old width, in step with the file.
            EXPECT_EQ(t->Camp[1].BytesPerCamp, cas.camp.amplada);
        }
        std::string disc = Llegeix("w.dbf");
        std::string esperat = esperada.Bytes();
        // The date of a changed table is today's.
        ASSERT_EQ(disc.size(), esperat.size());
        // Skips the first four bytes: the version and the three of the date.
        EXPECT_EQ(disc.substr(4), esperat.substr(4));
        // Reads the file afresh to check that the descriptor in memory, changed or not, still
        // describes what is on disk.
        TaulaDBF rellegida = LlegeixCapcaDBF(Nom("w.dbf"), 0);
        ASSERT_TRUE(rellegida);
        EXPECT_EQ(ComparaTaulesDBF(t.get(), rellegida.get(), COMPARA_DBF_ESTRUCTURA | COMPARA_DBF_INFORMA), 0);
    }
    // Nothing left beside the table.
    size_t fitxers = 0;
    // The cases reuse one name, so a second entry could only be a working file that the rewrite,
    // or its refusal, had left behind.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Cami("")))
        ++fitxers;
    EXPECT_EQ(fitxers, 1u);
}

TEST_F(ProvaDBF, WidthChecks)
{
    Posa("v.dbf", DuesColumnes().Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("v.dbf"), 0);
    ASSERT_TRUE(t);
    // Each call breaks one limit and returns 1: there is no field 9, a text may not pass 254
    // characters nor a number 21, and a width of 5 allows at most 5 - 2 = 3 decimals.
    EXPECT_EQ(CanviaMidaCampDBF(*t, 9, 5, 0, 1), 1);
    EXPECT_EQ(CanviaMidaCampDBF(*t, 0, 255, 0, 1), 1);
    EXPECT_EQ(CanviaMidaCampDBF(*t, 1, 22, 0, 1), 1);
    EXPECT_EQ(CanviaMidaCampDBF(*t, 1, 5, 4, 1), 1);
    std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 4u);
    EXPECT_EQ(quadres[0], "Fields cannot be modified after field n: 9");
    EXPECT_EQ(quadres[1], "In DBF fields of type Character,\nsize is not allowed to be greater than 254.");
    EXPECT_EQ(quadres[2], "In DBF fields of type Number,\nsize is not allowed to be greater than 21.");
    EXPECT_EQ(quadres[3], "The number of decimal places must be within [0 - (size-2)].");
    // The file is the same byte for byte, its date included: a refused change does not write.
    EXPECT_EQ(Llegeix("v.dbf"), DuesColumnes().Bytes());
}

TEST_F(ProvaDBF, ChangedFileIsReloaded)
{
    Posa("r.dbf", DuesColumnes().Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("r.dbf"), 0);
    ASSERT_TRUE(t);
    // The file is replaced behind the descriptor's back by one with a third record, so it grows
    // from 97 + 2 * 12 = 121 to 133 bytes.
    TaulaProva mes_llarga = DuesColumnes();
    mes_llarga.registres.push_back("new     3.0");
    Posa("r.dbf", mes_llarga.Bytes());
    // Opening notices that the file is no longer the one described, tells the user and returns 1.
    EXPECT_EQ(ObreFitxerDBF(*t, -1), 1);
    std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_EQ(quadres[0], "Disk file \"c:\\t\\r.dbf\" has changed and will be reloaded from disk.");
    // Takes the owning pointer and not the table, since the descriptor may be replaced; hence the
    // new check on t before it is used.
    EXPECT_EQ(RecarregaTaulaDBFSiHaCanviat(t, -1), 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->nRegistres, 3u);
    // The reloaded table is handed back with its file open, so the caller has to close it.
    EXPECT_NE(t->pfitxer, nullptr);
    Tanca_Una_BaseDeDades(*t, -1);
    EXPECT_EQ(t->pfitxer, nullptr);
}

TEST_F(ProvaDBF, FieldArrayChanges)
{
    TaulaDBF t = CreaTaulaDBF(4);
    ASSERT_TRUE(t);
    // The three special fields are set so that removing field 1 tries the different outcomes: two
    // indexes above it and one equal to it.
    t->CampIdGrafic = 2;
    t->CampIdEntitat = 3;
    t->CampRelacional = 1;
    // Indexes above the removed field go down by one, 2 to 1 and 3 to 2. The one that pointed at
    // it becomes the new count, 3, meaning none.
    EXPECT_EQ(EliminaDescriptorCampDBF(*t, 1), 0);
    EXPECT_EQ(t->ncamps, 3);
    EXPECT_EQ(t->Camp[1].NomCamp, "CAMP00003");
    EXPECT_EQ(t->CampIdGrafic, 1);
    EXPECT_EQ(t->CampIdEntitat, 2);
    EXPECT_EQ(t->CampRelacional, 3);
    // Header and record lengths follow at once: 129 bytes, and 1 + 3 * 50 = 151.
    EXPECT_EQ(t->OffsetPrimerRegistre, 32 * 3 + 33);
    EXPECT_EQ(t->BytesPerRegistre, 151);
    // Mind the return values: removing a field gives 0 on success and 1 on error, while
    // CanviaNombreCampsDBF below gives 1 on success.
    EXPECT_EQ(EliminaDescriptorCampDBF(*t, 7), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Uncorrect field index."});

    // With one field left, indexes 1 and 2 are out of range. CampIdGrafic becomes the count, which
    // is again 1, and CampIdEntitat becomes -1.
    EXPECT_EQ(CanviaNombreCampsDBF(*t, 1), 1);
    EXPECT_EQ(t->CampIdGrafic, 1);
    EXPECT_EQ(t->CampIdEntitat, -1);
    // Fields added by growing the array are blank; they do not get the CAMP0000n names of a new
    // table.
    EXPECT_EQ(CanviaNombreCampsDBF(*t, 3), 1);
    EXPECT_EQ(t->Camp.size(), 3u);
    EXPECT_EQ(t->Camp[2].NomCamp, "");
}

TEST_F(ProvaDBF, CopiesAndComparisons)
{
    Posa("roadsA.dbf", DuesColumnes().Bytes());
    TaulaDBF a = LlegeixCapcaDBF(Nom("roadsA.dbf"), 0);
    ASSERT_TRUE(a);
    DescriptorTaulaDBF copia;
    EXPECT_EQ(CopiaTaulaDBF(copia, *a), 0);
    EXPECT_EQ(ComparaTaulesDBF(a.get(), &copia, COMPARA_DBF_INFORMA), 0);
    // Units are not part of the structure: the comparison limited to it still finds the tables
    // equal and stays silent, while the full one fails.
    copia.Camp[1].unitats = "m";
    EXPECT_EQ(ComparaTaulesDBF(a.get(), &copia, COMPARA_DBF_ESTRUCTURA), 0);
    EXPECT_EQ(ComparaTaulesDBF(a.get(), &copia, COMPARA_DBF_INFORMA), 1);
    std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 2u);
    // A difference gives two boxes, first the detail and then the pair of tables. Both paths are
    // the same because the copy keeps the file name.
    EXPECT_EQ(quadres[0], "Different field units");
    EXPECT_EQ(quadres[1], "Comparing\n\tc:\\t\\roadsA.dbf\nand\n\tc:\\t\\roadsA.dbf\n\n-> Different field (1).\n\n"
                          "Check the corresponding REL.");
    // The arc and node tables of one topology count as one.
    copia.NomFitxer = "c:\\t\\ROADSN.dbf";
    // The units still differ here, so the pair of names alone is what makes the tables count as
    // equal.
    EXPECT_EQ(ComparaTaulesDBF(a.get(), &copia, COMPARA_DBF_INFORMA), 0);
    // A missing table differs from an existing one, and two missing tables are equal.
    EXPECT_EQ(ComparaTaulesDBF(a.get(), nullptr, 0), 1);
    EXPECT_EQ(ComparaTaulesDBF(nullptr, nullptr, 0), 0);
}

TEST_F(ProvaDBF, FieldNames)
{
    struct Cas {
        std::string nom, esperat;
        int flags;
    };
    // In the first name the leading '_' becomes '0', the accented letter and the blank become '_',
    // and the rest goes to capitals. Flag 1 marks a bad length, either over ten characters, which
    // are cut, or none. Going to capitals raises no flag, as the third name shows.
    for (const Cas& cas : {Cas{"_\xE1rea 1", "0_REA_1", 2 | 4}, Cas{"NOM", "NOM", 0}, Cas{"nom_llarg_de_mes", "NOM_LLARG_", 1},
                           Cas{"", "", 1}}) {
        std::string nom = cas.nom;
        EXPECT_EQ(NormalitzaNomCampDBF(nom), cas.flags) << cas.nom;
        EXPECT_EQ(nom, cas.esperat);
    }

    TaulaDBF t = CreaTaulaDBF(4);
    ASSERT_TRUE(t);
    t->Camp[0].NomCamp = "NOM";
    t->Camp[1].NomCamp = "nom";
    t->Camp[2].NomCamp = "NOM";
    t->Camp[3].NomCamp = "ABCDEFGHIJ";
    t->Camp[0].DescripcioCamp[0] = "Name";
    t->Camp[1].DescripcioCamp[0] = "name";
    // The order of these calls matters. "nom" clashes with "NOM" and becomes "nom2", its
    // description being numbered too; the third field then finds 2 taken, case aside, and gets 3.
    // The first field is left unique, since a field is not compared with itself.
    EXPECT_EQ(FesNomCampUnic(t->Camp[1], *t), 1);
    EXPECT_EQ(t->Camp[1].NomCamp, "nom2");
    EXPECT_EQ(t->Camp[1].DescripcioCamp[0], "name (2)");
    EXPECT_EQ(FesNomCampUnic(t->Camp[2], *t), 1);
    EXPECT_EQ(t->Camp[2].NomCamp, "NOM3");
    EXPECT_EQ(FesNomCampUnic(t->Camp[0], *t), 0);
    DescriptorCampDBF nou;
    nou.NomCamp = "ABCDEFGHIJ";
    // The new field is outside the table and is compared with all of it. Its name already has ten
    // characters, so the digit replaces the last one.
    EXPECT_EQ(FesNomCampUnic(nou, *t), 1);
    EXPECT_EQ(nou.NomCamp, "ABCDEFGHI2");
}

// Field names match with ASCII letters folded only, in lookups and in the
// uniqueness check alike: accented letters keep their case.
TEST_F(ProvaDBF, FieldNamesFoldASCIILettersOnly)
{
    struct Cas {
        std::string nom, buscat;
        bool iguals;
    };
    // A byte above 127 matches only itself: \xD1 equals \xD1 while the letters around it fold, but
    // not \xF1. Blanks at the end count, and a prefix is not a match.
    for (const Cas& cas : {Cas{"NOM_1", "nom_1", true}, Cas{"Valor", "vALOR", true}, Cas{"A\xD1O", "a\xD1o", true},
                           Cas{"A\xD1O", "A\xF1O", false}, Cas{"\xC9S", "\xE9s", false}, Cas{"NOM", "NOM ", false},
                           Cas{"NOM", "NOMS", false}}) {
        TaulaDBF t = CreaTaulaDBF(1);
        ASSERT_TRUE(t);
        t->Camp[0].NomCamp = cas.nom;
        // The table has a single field, so found means index 0 and not found is 0xFFFF.
        EXPECT_EQ(DonaIndexCampDBF(*t, FILA_TAULA_PRINCIPAL, cas.buscat) == 0, cas.iguals) << cas.buscat;
        DescriptorCampDBF nou;
        nou.NomCamp = cas.buscat;
        // The uniqueness check renames, and returns 1, in exactly the cases where the lookup finds
        // the name.
        EXPECT_EQ(FesNomCampUnic(nou, *t), cas.iguals ? 1 : 0) << cas.buscat;
    }
}

TEST_F(ProvaDBF, DateCells)
{
    struct Cas {
        const char* text;
        int resultat;
        const char* cella;
    };
    // The day or the day and month may be blank, which leaves blanks at the end of the cell: "
    // -03-1995" gives "199503  ". An empty text gives eight blanks. '-' and ':' separate, '_' does
    // not; the day is checked against its month and leap year.
    for (const Cas& cas : {Cas{"21-03-1995", 1, "19950321"}, Cas{"21:03:1995", 1, "19950321"},
                           Cas{"  -  -1995", 1, "1995    "}, Cas{"  -03-1995", 1, "199503  "}, Cas{"", 1, "        "},
                           Cas{"29-02-1996", 1, "19960229"}, Cas{"31-02-1995", 0, nullptr}, Cas{"21-13-1995", 0, nullptr},
                           Cas{"21_03_1995", 0, nullptr}, Cas{"21-03", 0, nullptr}}) {
        std::string text = cas.text;
        // The text is converted in place; on failure the test makes no claim about what it holds.
        EXPECT_EQ(TextADataDBF(text, 1), cas.resultat) << cas.text;
        if (cas.cella) {
            EXPECT_EQ(text, cas.cella);
        }
    }
    std::vector<std::string> quadres = TextsQuadres();
    // Four refused dates, one message each.
    ASSERT_EQ(quadres.size(), 4u);
    EXPECT_EQ(quadres[0].rfind("Invalid date format or invalid date (31-02-1995). Please use", 0), 0u) << quadres[0];

    // The way back writes '-' and restores a partial date with its blanks, but a wholly blank cell
    // becomes the empty text, not bare separators.
    for (auto [cella, text] : {std::pair{"19950321", "21-03-1995"}, {"199503  ", "  -03-1995"}, {"        ", ""}, {"", ""}}) {
        std::string c = cella;
        EXPECT_EQ(DataDBFaText(c), text);
    }
}

TEST_F(ProvaDBF, NumericWidths)
{
    struct Cas {
        double minim, maxim;
        uint8_t decimals;
        uint8_t amplada, decimals_resultat;
    };
    // The width is that of the longer end written with the decimals: "-12.50" and "300.00" both
    // take 6. It is capped at 20, and decimals give way first: 1e17 has 18 digits, so 20 - 18 - 1
    // = 1 of the 4 decimals remains; with 1e25 none does.
    for (const Cas& cas : {Cas{-12.5, 300, 2, 6, 2}, Cas{0, 0, 0, 1, 0}, Cas{1e25, 1e25, 3, 20, 0},
                           Cas{0, 1e17, 4, 20, 1}, Cas{0.001, 0.002, 0, 1, 0}, Cas{-1e300, 1e300, 0, 20, 0},
                           // A value under 1 writes one digit before its point: "-0.5", "0.9", "-1".
                           Cas{-0.5, 0, 1, 4, 1}, Cas{0.5, 0.9, 1, 3, 1}, Cas{-0.5, -0.5, 0, 2, 0},
                           Cas{-0.05, 0.5, 3, 6, 3}}) {
        // The decimals go in and come out through the same argument, so each case works on a copy.
        uint8_t d = cas.decimals;
        EXPECT_EQ(CalculaMidaCampNumeric(cas.minim, cas.maxim, d), cas.amplada) << cas.minim << " " << cas.maxim;
        EXPECT_EQ(d, cas.decimals_resultat);
    }
    EXPECT_EQ(DonaNombreDigits(0), 1u);
    EXPECT_EQ(DonaNombreDigits(9), 1u);
    EXPECT_EQ(DonaNombreDigits(10), 2u);
    EXPECT_EQ(DonaNombreDigits(4294967295u), 10u);
    // The larger magnitude decides, 120 with three digits; the sign is not counted.
    EXPECT_EQ(DonaExponentMaximEnters(-120, 5), 3);

    DescriptorCampDBF d;
    InicialitzaCampDBF(d, "DATA", "When", 'D', 8, 0, 1);
    CalculaAmpladaDesitjadaCamp(d);
    // A date is stored in 8 characters but shown in 10, with its two separators.
    EXPECT_EQ(d.AmpladaDesitjada, 10);
    InicialitzaCampDBF(d, "T", std::string(100, 'x').c_str(), 'C', 5, 0, 1);
    CalculaAmpladaDesitjadaCamp(d);
    // The long description asks for 100 characters and is held at 80.
    EXPECT_EQ(d.AmpladaDesitjada, 80);
}

TEST_F(ProvaDBF, TopologyTables)
{
    // The contents do not matter, only that these two files exist.
    Posa("roadsA.dbf", "x");
    Posa("roads.arc", "x");
    // The extension matches in either case, but the letter before it does not: roadsA.rel leads to
    // roads.arc and roadsa.rel to nothing. The .pol and roadsP names have no files here.
    EXPECT_EQ(DonaNomTaulaTopologia(Nom("roads.ARC")), Nom("roadsA.dbf"));
    EXPECT_EQ(DonaNomTaulaTopologia(Nom("roads.pol")), std::nullopt);
    EXPECT_EQ(DonaNomTaulaTopologia(Nom("roads.txt")), std::nullopt);
    EXPECT_EQ(DonaNomFitxerTopologiaDeREL(Nom("roadsA.rel")), Nom("roads.arc"));
    EXPECT_EQ(DonaNomFitxerTopologiaDeREL(Nom("roadsP.rel")), std::nullopt);
    EXPECT_EQ(DonaNomFitxerTopologiaDeREL(Nom("roadsa.rel")), std::nullopt);
}

}  // namespace

// The width of a band's range follows its steps, the last with no NODATA
// too: a range inside (0, 1) still writes "0" before its point.
TEST(AmpladaRangBanda, RangesInsideZeroAndOne)
{
    struct Cas {
        double minim, maxim;
        uint8_t decimals;
        int amplada;
    };
    // The widths are those of "0.500", "0" and "0.01". The braces in the message turn the decimals
    // into an int, as a uint8_t would be printed as a character.
    for (const Cas& c : {Cas{0.5, 0.9, 3, 5}, Cas{0.01, 0.5, 0, 1}, Cas{0.01, 0.5, 2, 4}})
        EXPECT_EQ(DonaAmpladaTextRangBanda(0, 0, 0, 0, c.minim, c.maxim, c.decimals), c.amplada)
            << c.minim << " " << c.maxim << " " << int{c.decimals};
}
