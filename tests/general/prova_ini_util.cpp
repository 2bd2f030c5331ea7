// Existence tests, numbered keys and sections, name lists and whole sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/ini.h"
#include "general/ini_util.h"
#include "prova_ini_comu.h"

using namespace std::string_literals;
using Noms = std::vector<std::string>;

namespace {

// A section exists here when it holds at least one key: x= is enough, a comment is not. Names are
// compared without regard to case.
TEST_F(ProvaINI, ExistenceOfSectionsAndKeys)
{
    Posa("e.ini", "[Buida]\r\n; only a comment\r\n[Plena]\r\nx=\r\n");
    const std::string f = Nom("e.ini");
    EXPECT_EQ(ExisteixSeccioINI("Plena", f), 1);
    EXPECT_EQ(ExisteixSeccioINI("plena", f), 1);
    EXPECT_EQ(ExisteixSeccioINI("Buida", f), 0);
    EXPECT_EQ(ExisteixSeccioINI("Cap", f), 0);
    EXPECT_EQ(ExisteixSeccioINI("Plena", Nom("cap.ini")), 0);
    EXPECT_EQ(ExisteixClauINI("Plena", "x", f), 1);
    EXPECT_EQ(ExisteixClauINI("Plena", "y", f), 0);

    // The same idea of empty decides here, so Buida goes together with the comment in it.
    EsborraSeccionsBuidesINI(f);
    EXPECT_EQ(DonaLlistaSeccionsINI(f), Noms{"Plena"});
}

// Sections that may repeat go only when the first of their name is empty,
// as a look-up by name finds that one.
TEST_F(ProvaINI, EmptyRepeatedSectionsGoAsTheirNameFindsThem)
{
    struct Cas {
        const char* fitxer;
        Noms queden;
    };
    // In the first row the first ASSOCIAT has a key, so the empty second one stays. In the second
    // row the empty first one goes and the one with the key remains. In the third both are empty,
    // and both go though their case differs.
    const Cas casos[] = {
        {"[ASSOCIAT]\r\nk=1\r\n[ASSOCIAT]\r\n[B]\r\n", {"ASSOCIAT", "ASSOCIAT"}},
        {"[ASSOCIAT]\r\n[ASSOCIAT]\r\nk=1\r\n[B]\r\n", {"ASSOCIAT"}},
        {"[ASSOCIAT]\r\n[associat]\r\n[B]\r\nk=1\r\n", {"B"}},
    };
    int n = 0;
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.fitxer);
        // A new name for each row keeps the cached copy of an earlier row out of the way without
        // resetting the cache.
        const std::string nom = "r" + std::to_string(n++) + ".rel";
        Posa(nom, cas.fitxer);
        EsborraSeccionsBuidesINI(Nom(nom));
        EXPECT_EQ(DonaLlistaSeccionsINI(Nom(nom)), cas.queden);
    }
}

// Counting and deleting go up from the first number and stop at the first gap, so entries after a
// gap are neither counted nor deleted: with Capa1, Capa2 and Capa4 the count is 2.
TEST_F(ProvaINI, NumberedKeysAndSections)
{
    Posa("n.ini",
         "[L]\r\nCapa1=a\r\nCapa2=b\r\nCapa4=d\r\n"
         "[M]\r\nCapa1=a\r\nCapa2=\r\nCapa3=c\r\n"
         "[S0]\r\nk=1\r\n[S1]\r\nk=1\r\n[S2]\r\nk=1\r\n[S3]\r\n[S4]\r\nk=1\r\n");
    const std::string f = Nom("n.ini");
    EXPECT_EQ(DonaNombreClausNumeradesINI("L", "Capa", f, 0), 2);
    // Capa2 is there but empty. With 0 as the last argument it ends the count at 1; with 1 it is
    // counted, and so is Capa3.
    EXPECT_EQ(DonaNombreClausNumeradesINI("M", "Capa", f, 0), 1);
    EXPECT_EQ(DonaNombreClausNumeradesINI("M", "Capa", f, 1), 3);
    EXPECT_EQ(DonaNombreClausNumeradesINI("Cap", "Capa", f, 0), 0);
    // This count starts at S1 and the next at S0; both end at S3, which has no key, giving 2 and
    // 3.
    EXPECT_EQ(DonaNombreSeccionsNumeradesINI("S", f), 2);
    EXPECT_EQ(DonaNombreSeccionsNumeradesDesDeZeroINI("S", f), 3);

    EXPECT_EQ(EsborraClausNumeradesINI("L", "Capa", f, 2, 10), 0);  // stops at the missing Capa3
    EXPECT_EQ(DonaLlistaClausINI(f, "L"), (Noms{"Capa1", "Capa4"}));
    EXPECT_EQ(EsborraSeccionsNumeradesINI("S", f, 1, 4), 0);  // stops at S3, which has no key
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"L", "M", "S0", "S3", "S4"}));
}

// Prefixes and suffixes match without regard to case, and the names come in file order with their
// own case. The last argument cuts the matched part off.
TEST_F(ProvaINI, SectionNamesByPrefixAndSuffix)
{
    Posa("p.ini", "[TAULA_A]\r\nk=1\r\n[A:X]\r\nk=1\r\n[taula_b]\r\nk=1\r\n[B:x]\r\nk=1\r\n");
    const std::string f = Nom("p.ini");
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"TAULA_A", "A:X", "taula_b", "B:x"}));
    EXPECT_EQ(DonaLlistaSeccionsAmbPrefixINI(f, "Taula_", false), (Noms{"TAULA_A", "taula_b"}));
    EXPECT_EQ(DonaLlistaSeccionsAmbPrefixINI(f, "Taula_", true), (Noms{"A", "b"}));
    EXPECT_EQ(DonaLlistaSeccionsAmbSufixINI(f, ":x", true), (Noms{"A", "B"}));
    EXPECT_EQ(DonaLlistaSeccionsAmbSufixINI(f, ":x", false), (Noms{"A:X", "B:x"}));
    EXPECT_TRUE(DonaLlistaSeccionsAmbPrefixINI(f, "Cap", false).empty());
    EXPECT_EQ(DonaPrimeraSeccioAmbPrefixINI(f, "taula_", true), "A");
    // No value means that the file has sections but none with the prefix; the empty string below
    // means that it has no sections at all.
    EXPECT_EQ(DonaPrimeraSeccioAmbPrefixINI(f, "Cap", true), std::nullopt);
    Posa("buit.ini", "; nothing\r\n");
    EXPECT_EQ(DonaPrimeraSeccioAmbPrefixINI(Nom("buit.ini"), "Cap", true), "");
}

// The names with their NULs take 200*24 + 490 + 200 = 5490 bytes, so a list cut to a smaller
// buffer would show up here.
TEST_F(ProvaINI, LongNameListsAreReadWhole)
{
    std::string text;
    Noms esperats;
    for (int i = 0; i < 200; ++i) {
        esperats.push_back("SECCIO_AMB_UN_NOM_LLARG_" + std::to_string(i));
        text += "[" + esperats.back() + "]\r\nk=1\r\n";
    }
    Posa("llarg.ini", text);
    EXPECT_EQ(DonaLlistaSeccionsINI(Nom("llarg.ini")), esperats);
}

// A section's text is its key=value lines, each ended by a NUL, without comments or the blanks
// around a value, but with its quotes.
TEST_F(ProvaINI, WholeSectionsRoundTrip)
{
    Posa("s.ini", "[A]\r\nw=0\r\n\r\n; about S\r\n\r\n[S]\r\nz=1\r\n; c\r\ny= b \r\nx=\"\"q\"\"\r\n[T]\r\nk=1\r\n");
    const std::string f = Nom("s.ini");
    size_t completa = 0;
    std::string text = LlegeixSeccioINI("s", 100, f, &completa);
    EXPECT_EQ(text, "z=1\0y=b\0x=\"\"q\"\"\0"s);
    // The full size counts one more NUL that ends the list: 16 bytes of lines give 17. It is
    // reported whatever room the caller offers.
    EXPECT_EQ(completa, text.size() + 1);
    // Only whole lines are given: z=1 and its NUL take 4 of the 6 bytes, and y=b does not fit, so
    // no part of it appears.
    EXPECT_EQ(LlegeixSeccioINI("S", 6, f, &completa), "z=1\0"s);
    EXPECT_EQ(completa, text.size() + 1);
    EXPECT_EQ(LlegeixSeccioINI("Cap", 100, f, nullptr), "");
    EXPECT_EQ(LlegeixSeccioINI("S", 1, f, nullptr), "");

    EXPECT_EQ(EscriuSeccioINI("S", text, f), 1);
    // Writes the cached change to disk, so that the file can be compared. The 0 does not mean
    // failure here: the new text is found in the file.
    EXPECT_EQ(EscriuCadenaINI(nullptr, nullptr, nullptr, f), 0);
    // The key comment is not part of the section's text; the rest is as it was.
    EXPECT_EQ(Contingut("s.ini"),
              "[A]\r\nw=0\r\n\r\n; about S\r\n\r\n[S]\r\nz=1\r\ny=b\r\nx=\"\"q\"\"\r\n\r\n[T]\r\nk=1\r\n");
    EXPECT_EQ(LlegeixCadenaINI("S", "x", "", 100, f), "\"q\"");

    // A line break inside an entry would put a section header of its own into the file, so the
    // whole text is refused and Nova is not made.
    EXPECT_EQ(EscriuSeccioINI("Nova", "a=1\0b=2\n[X]\0"s, f), 0);
    EXPECT_EQ(EscriuSeccioINI("Nova", "a=1\0[X]\0b=2\0"s, f), 0);  // b would be lost
    EXPECT_EQ(EscriuSeccioINI("A]x", "a=1\0"s, f), 0);              // would replace A
    EXPECT_EQ(EscriuSeccioINI("Nova", "a=1\0b=2\0"s, f), 1);
    EXPECT_EQ(LlegeixSeccioINI("Nova", 100, f, nullptr), "a=1\0b=2\0"s);
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"A", "S", "T", "Nova"}));
}

// The new name comes first, then the old one. The renamed section moves to the end of the file,
// hence B before C.
TEST_F(ProvaINI, RenamingASection)
{
    Posa("r.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    const std::string f = Nom("r.ini");
    EXPECT_EQ(RenombraSeccioINI("C", "A", f), 0);
    EXPECT_EQ(DonaLlistaSeccionsINI(f), (Noms{"B", "C"}));
    EXPECT_EQ(LlegeixSeccioINI("C", 100, f, nullptr), "x=1\0y=2\0"s);
    // A name that cannot be written keeps the section under its old one.
    EXPECT_EQ(RenombraSeccioINI(" ", "C", f), 1);
    EXPECT_EQ(RenombraSeccioINI("E]", "C", f), 1);
    EXPECT_EQ(LlegeixSeccioINI("C", 100, f, nullptr), "x=1\0y=2\0"s);
    // A missing section in a file that exists is no error, while a missing file is.
    EXPECT_EQ(RenombraSeccioINI("D", "Cap", f), 0);
    EXPECT_EQ(RenombraSeccioINI("D", "A", Nom("cap.ini")), 1);
}

// The quotes go only as a pair around the text: a lone quote, even as the whole text, stays, and
// single quotes do not count.
TEST_F(ProvaINI, OuterQuotesRemoved)
{
    const std::pair<std::string, std::string> casos[] = {
        {"\"a b\"", "a b"}, {"\"a", "\"a"}, {"a\"", "a\""}, {"\"", "\""}, {"\"\"", ""}, {"'a'", "'a'"},
    };
    for (const auto& [text, esperat] : casos) {
        std::string t = text;
        EXPECT_EQ(TreuCometesExtremes(t), esperat) << text;
    }
}

}  // namespace
