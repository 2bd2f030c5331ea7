// What a description or settings file may be: no larger than any such file
// grows (a larger one is refused unread, named with the limit), a REL with a
// NUL byte is no text file, and a leading UTF-8 byte-order mark does not hide
// the first section, nor comes to be one once written back.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "prova_ini_comu.h"

using namespace std::string_literals;

TEST_F(ProvaINI, AByteOrderMarkDoesNotHideTheFirstSection)
{
    for (const std::string& nom : {"b.ini"s, "b.rel"s, "Orvalis.par"s}) {
        SCOPED_TRACE(nom);
        ReiniciaCauINI();
        Posa(nom, "\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
        EXPECT_EQ(LlegeixCadenaINI("A", "x", "-", 100, Nom(nom)), "1");
        EXPECT_EQ(LlegeixCadenaINI("B", "y", "-", 100, Nom(nom)), "2");
    }
    EXPECT_EQ(Quadres(), 0);
}

// Every section and key of a file, in file order: "[S]" then "k=v" lines.
std::string Llegit(const std::string& fitxer)
{
    const auto noms = [](const std::string& llista) {
        std::vector<std::string> r;
        for (size_t i = 0, fi; (fi = llista.find('\0', i)) != std::string::npos; i = fi + 1)
            r.push_back(llista.substr(i, fi - i));
        return r;
    };
    std::string r;
    for (const std::string& s : noms(LlegeixCadenaINI(nullptr, nullptr, "", 1 << 16, fitxer))) {
        r += "[" + s + "]\n";
        for (const std::string& k : noms(LlegeixCadenaINI(s, nullptr, "", 1 << 16, fitxer)))
            r += k + "=" + LlegeixCadenaINI(s, k, "", 1 << 16, fitxer) + "\n";
    }
    return r;
}

// One mark is skipped where a text begins, and a writer writes none of its
// own: a file written back reads as it did, plus the key written. A text
// that itself begins with a mark (a file of two) keeps one past the reader:
// dropped, the text after it would become the first section's header.
TEST_F(ProvaINI, AFileWrittenBackReadsAsItDidWhateverMarksItBeganWith)
{
    struct Cas {
        std::string text;
        std::string llegit;  // before the key is written
        bool marca;          // the file written begins with a mark
    };
    const Cas casos[] = {
        {"\xEF\xBB\xBF[A]\r\nx=1\r\n", "[A]\nx=1\n", false},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nx=1\r\n", "", true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[Orval\x16Or]\r\nx=1\r\n[B]\r\ny=2\r\n", "[B]\ny=2\n", true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nx=1\r\n", "", true},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        ReiniciaCauINI();
        Posa("m.ini", c.text);
        ASSERT_EQ(Llegit(Nom("m.ini")), c.llegit);
        ASSERT_EQ(EscriuCadenaINI("Nova", "clau", "valor", Nom("m.ini")), 1);
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("m.ini"));
        ReiniciaCauINI();
        EXPECT_EQ(Llegit(Nom("m.ini")), c.llegit + "[Nova]\nclau=valor\n");
        EXPECT_EQ(Contingut("m.ini").rfind("\xEF\xBB\xBF", 0) == 0, c.marca) << Contingut("m.ini");
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaINI, AFileLargerThanAnyDescriptionIsRefusedUnread)
{
    struct Cas {
        const char* nom;
        uintmax_t mida;
        bool llegit;
    };
    const Cas casos[] = {
        {"gran.rel", MIDA_MAXIMA_FITXER_INI + 1, false},
        {"gran.ini", uintmax_t{512} << 20, false},
        {"limit.ini", MIDA_MAXIMA_FITXER_INI, true},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        ReiniciaCauINI();
        Posa(c.nom, "[A]\r\nx=1\r\n");
        std::filesystem::resize_file(Cami(c.nom), c.mida);  // sparse: a hole of NUL bytes
        const int abans = Quadres();
        const std::string valor = LlegeixCadenaINI("A", "x", "-", 100, Nom(c.nom));
        if (c.llegit) {
            EXPECT_EQ(valor, "1");  // the NUL bytes end an INI value where they stand
            EXPECT_EQ(Quadres(), abans);
            continue;
        }
        EXPECT_EQ(valor, "-");
        const std::vector<std::string> quadres = TextsQuadres();
        ASSERT_EQ(quadres.size(), static_cast<size_t>(abans) + 1);
        const std::string text = quadres.back();
        EXPECT_NE(text.find(c.nom), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(MIDA_MAXIMA_FITXER_INI)), std::string::npos) << text;
        EXPECT_EQ(std::filesystem::file_size(Cami(c.nom)), c.mida);  // left as it was
    }
}

// A reader whose caller does not know the size (the old-form REL readers,
// the tools) measures the file it opened: past the limit nothing of it is
// read, not even into memory, and the file is named with the limit.
TEST_F(ProvaINI, AFileOfUnknownSizePastTheLimitIsMeasuredOnItsDescriptor)
{
    Posa("gran.rel", "[A]\r\nx=1\r\n");
    std::filesystem::resize_file(Cami("gran.rel"), uintmax_t{2} << 30);  // sparse
    errno = 0;
    EXPECT_EQ(LlegeixFitxerSencer(Nom("gran.rel"), true, MIDA_MAXIMA_FITXER_INI), std::nullopt);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(LlegeixTextFitxerINI(Nom("gran.rel"), true), std::nullopt);
    const std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_NE(quadres[0].find(std::to_string(MIDA_MAXIMA_FITXER_INI)), std::string::npos) << quadres[0];
}

TEST_F(ProvaINI, ARelHoldingNulBytesIsNoTextFile)
{
    Posa("t.rel", "[A]\r\nx=1\r\n\0\0\0\0"s);
    EXPECT_EQ(LlegeixCadenaINI("A", "x", "-", 100, Nom("t.rel")), "-");
    const std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_NE(quadres[0].find("t.rel"), std::string::npos) << quadres[0];
    EXPECT_NE(quadres[0].find("NUL bytes"), std::string::npos) << quadres[0];
    BuidaCauINI();
    EXPECT_EQ(Contingut("t.rel"), "[A]\r\nx=1\r\n\0\0\0\0"s);

    // An INI file keeps reading a value up to its NUL (prova_ini_nul.cpp).
    Posa("t.ini", "[A]\r\nx=1\r\n\0"s);
    EXPECT_EQ(LlegeixCadenaINI("A", "x", "-", 100, Nom("t.ini")), "1");
}
