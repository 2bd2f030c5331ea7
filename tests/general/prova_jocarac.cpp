/*
 * Checks the conversion of text between ANSI (code page 1252) and OEM (code page 850), along with
 * letter case, accent folding and the language byte of DBF files. Expected results come from
 * tables written here, and from iconv for the codes where both should agree. The later tests check
 * which converters are installed in the global hook tables for a given code page of the program,
 * of text files and of DBF files. Those hooks and flags are shared by the tests, so they are put
 * back to their initial state around the conversion tests. The defaults for files are finally read
 * from a parameter file in a temporary system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/jocarac.h"

namespace fs = std::filesystem;

namespace {

// Resets on both sides: before, so that a test starts from the state checked in InitialHooks;
// after, because some tests assign global flags such as ProgramaEnOEM directly and would leave
// them changed.
class JocCarac : public ::testing::Test {
protected:
    void SetUp() override { ReiniciaConversorsJocCarac(); }
    void TearDown() override { ReiniciaConversorsJocCarac(); }
};

// The converters change the string they are given, so these helpers take a copy and the caller's
// text stays as it was for later comparisons.
std::string Ansi(std::string t) { return ConverteixOEMaANSI(t); }
std::string Oem(std::string t) { return ConverteixANSIaOEM(t); }
// '#' marks a replaced byte because it differs from '_', which is both the usual substitute and a
// fixed entry for some codes, such as 0x97.
std::string Oem(std::string t, int llista) { return ConverteixCadenaANSIaOEMAmbSubstitut(t, llista, '#'); }

// A set gives its codes in ascending order and once each, so the string built is the same on each
// run. Code 0 is included as a NUL byte, so the length must come from the string.
std::string Bytes(const std::set<int>& codis)
{
    std::string s;
    for (int c : codis) s += static_cast<char>(c);
    return s;
}

// Both ends are included. The counter is an int because an 8-bit one would wrap from 0xFF to 0 and
// not end.
std::set<int> Rang(int de, int fins)
{
    std::set<int> r;
    for (int c = de; c <= fins; c++) r.insert(c);
    return r;
}

// iconv's conversion of the bytes; nullopt when iconv cannot be run or
// refuses the input.
std::optional<std::string> Iconv(const char* de, const char* a, const std::string& entrada)
{
    return Executa({"iconv", "-f", de, "-t", a}, entrada);
}

// A small conversion with a known answer shows that iconv runs and knows both code pages.
// Otherwise its absence would look like a refusal, which OemToAnsiMatchesIconvAndUsesLookAlikes
// expects for the look-alikes.
bool IconvDisponible()
{
    auto r = Iconv("CP1252", "CP850", "a");
    return r && *r == "a";
}

// OEM 850 codes that code page 1252 lacks, with the look-alike they become,
// and the no-break space that becomes a plain blank.
const std::map<int, char> SEMBLANTS_OEM = {
    {0xB3, '\xA6'}, {0xB4, '\xA6'}, {0xB9, '\xA6'}, {0xBA, '\xA6'}, {0xCC, '\xA6'},
    {0xBB, '+'}, {0xBC, '+'}, {0xBF, '+'}, {0xC0, '+'}, {0xC3, '+'}, {0xC5, '+'},
    {0xC8, '+'}, {0xC9, '+'}, {0xCE, '+'}, {0xD9, '+'}, {0xDA, '+'},
    {0xC1, '-'}, {0xC2, '-'}, {0xC4, '-'}, {0xCA, '-'}, {0xCB, '-'}, {0xCD, '-'},
    {0xB0, '_'}, {0xB1, '_'}, {0xB2, '_'}, {0xDB, '_'}, {0xDC, '_'}, {0xDF, '_'},
    {0xFE, '_'}, {0xF2, '_'}, {0xD5, 'i'}, {0xFF, ' '},
};

}  // namespace

// ANSI 0x80-0xA0: the fixed entries, then with list 1 and list 2 substituted
// ('#' marks the substitute).
TEST_F(JocCarac, AnsiToOemLowBlockAndSubstitutionLists)
{
    struct Cas {
        int ansi;
        // The result without a list, then with list 1 and list 2. For 0x85 they are '_', '#' and
        // '#'; 0x8A keeps its S with list 1 and loses it with list 2; 0xE0 is a real letter in
        // both code pages and stays 0x85 throughout.
        int sense_llista, llista1, llista2;
    };
    const Cas casos[] = {
        {0x80, 0x80, '#', '#'}, {0x81, 0x81, '#', '#'}, {0x82, ',', ',', ','},    {0x83, 0x9F, 0x9F, 0x9F},
        {0x84, ',', '#', '#'},  {0x85, '_', '#', '#'},  {0x86, 0xFD, '#', '#'},   {0x87, 0xFC, '#', '#'},
        {0x88, 0x88, '#', '#'}, {0x89, '%', '#', '#'},  {0x8A, 'S', 'S', '#'},    {0x8B, '<', '<', '#'},
        {0x8C, 'O', '#', '#'},  {0x8D, 0x8D, '#', '#'}, {0x8E, 0x8E, '#', '#'},   {0x8F, 0x8F, '#', '#'},
        {0x90, 0x90, '#', '#'}, {0x91, '`', '#', '#'},  {0x92, '\'', '#', '#'},   {0x93, '"', '"', '"'},
        {0x94, '"', '"', '"'},  {0x95, 0x95, '#', '#'}, {0x96, '-', '-', '-'},    {0x97, '_', '#', '#'},
        {0x98, 0x98, '#', '#'}, {0x99, 0x99, '#', '#'}, {0x9A, 's', 's', '#'},    {0x9B, '>', '>', '#'},
        {0x9C, 'o', '#', '#'},  {0x9D, 0x9D, '#', '#'}, {0x9E, 0x9E, '#', '#'},   {0x9F, 'Y', '#', '#'},
        {0xA0, ' ', ' ', '#'},  {0xD7, 0x9E, 0x9E, '#'}, {0xF7, 0xF6, 0xF6, '#'}, {0xE0, 0x85, 0x85, 0x85},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.ansi);
        std::string t(1, static_cast<char>(c.ansi));
        EXPECT_EQ(Oem(t, 0), std::string(1, static_cast<char>(c.sense_llista)));
        // A list number that does not exist behaves like list 0: no substitution.
        EXPECT_EQ(Oem(t, 7), std::string(1, static_cast<char>(c.sense_llista)));
        EXPECT_EQ(Oem(t, 1), std::string(1, static_cast<char>(c.llista1)));
        EXPECT_EQ(Oem(t, 2), std::string(1, static_cast<char>(c.llista2)));
        EXPECT_EQ(ConverteixCaracterANSIaOEMAmbSubstitut(c.ansi, 2, '#'), c.llista2);
    }
    // Every list leaves the bytes below 0x80 alone, even the substitute itself.
    std::string ascii = Bytes(Rang(0, 0x7F));
    // The text holds '#' and a NUL byte, so this also shows that the conversion does not stop at a
    // NUL.
    for (int llista : {0, 1, 2}) EXPECT_EQ(Oem(ascii, llista), ascii);
}

TEST_F(JocCarac, AnsiToOemMatchesIconvWhereTheCodePagesAgree)
{
    REQUEREIX(IconvDisponible(), "iconv is missing");
    std::set<int> codis = Rang(0, 0xFF);
    // These codes have entries of their own, checked in the test above, that differ from iconv's
    // answer. 0x83 is kept because both give 0x9F.
    for (int c = 0x80; c <= 0xA0; c++)
        if (c != 0x83) codis.erase(c);
    std::string ansi = Bytes(codis);
    auto esperat = Iconv("CP1252", "CP850", ansi);
    ASSERT_TRUE(esperat.has_value());
    // The form without a list substitutes codes that list 0 passes through, such as 0x80, but
    // those were removed above, so both forms must match iconv here.
    EXPECT_EQ(Oem(ansi), *esperat);
    EXPECT_EQ(Oem(ansi, 0), *esperat);
}

TEST_F(JocCarac, OemToAnsiMatchesIconvAndUsesLookAlikes)
{
    REQUEREIX(IconvDisponible(), "iconv is missing");
    std::set<int> codis = Rang(0, 0xFF);
    // One code without a counterpart makes iconv refuse the whole input, so the look-alikes are
    // removed here and tried one by one below.
    for (const auto& [c, semblant] : SEMBLANTS_OEM) codis.erase(c);
    std::string oem = Bytes(codis);
    auto esperat = Iconv("CP850", "CP1252", oem);
    ASSERT_TRUE(esperat.has_value());
    EXPECT_EQ(Ansi(oem), *esperat);
    // The others have no 1252 code: iconv refuses each of them but 0xFF.
    for (const auto& [c, semblant] : SEMBLANTS_OEM) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Ansi(std::string(1, static_cast<char>(c))), std::string(1, semblant));
        // 0xFF is the no-break space, which code page 1252 has as 0xA0. iconv converts it, while
        // the converter here gives a plain blank.
        if (c != 0xFF) {
            EXPECT_FALSE(Iconv("CP850", "CP1252", std::string(1, static_cast<char>(c))).has_value());
        }
    }
}

// Neither direction is lossless. For each byte this fixes whether it comes back and, if not, what
// it becomes, so that a table cannot change in one direction without the other being noticed.
TEST_F(JocCarac, RoundTripsOfEveryByte)
{
    for (int c = 0; c <= 0xFF; c++) {
        SCOPED_TRACE(c);
        const std::string t(1, static_cast<char>(c));
        // ANSI -> OEM -> ANSI: all but the low block come back.
        std::string anada_tornada = Ansi(Oem(t));
        // Outside 0x80-0xA0 the ANSI codes have an OEM code of their own, and 0x83 does too, so
        // they return unchanged.
        if (c < 0x80 || c > 0xA0 || c == 0x83) {
            EXPECT_EQ(anada_tornada, t);
        } else {
            std::string oem = Oem(t);
            ASSERT_EQ(oem.size(), 1u);
            EXPECT_LT(static_cast<unsigned char>(oem[0]), 0x80);  // a look-alike or the '_' substitute
            // The replacement is plain ASCII, which both tables leave alone: 0x8A becomes S and
            // stays S on the way back.
            EXPECT_EQ(anada_tornada, oem);
        }
        // OEM -> ANSI -> OEM: all but the look-alikes come back.
        std::string oem_anada_tornada = Oem(Ansi(t));
        auto semblant = SEMBLANTS_OEM.find(c);
        if (semblant == SEMBLANTS_OEM.end()) {
            EXPECT_EQ(oem_anada_tornada, t);
        } else if (semblant->second == '\xA6') {
            // The frame codes that turn into 0xA6 cannot be told apart afterwards: 0xB3 and 0xBA
            // both go to 0xA6 and return as 0xDD.
            EXPECT_EQ(oem_anada_tornada, "\xDD");  // the broken bar of 850
        } else {
            EXPECT_EQ(oem_anada_tornada, std::string(1, semblant->second));
        }
        // The character forms agree with the string forms.
        EXPECT_EQ(ConverteixCaracterANSIaOEM(c), static_cast<unsigned char>(Oem(t)[0]));
        // Where char is signed, a code such as 0xE0 arrives here as -32, so the function must not
        // use its argument directly as an index.
        EXPECT_EQ(ConverteixCaracterANSIaOEM(static_cast<char>(c)), static_cast<unsigned char>(Oem(t)[0]));
        EXPECT_EQ(ConverteixCaracterOEMaANSI(c), static_cast<unsigned char>(Ansi(t)[0]));
    }
}

TEST_F(JocCarac, EdgeCases)
{
    EXPECT_EQ(Oem("Catal\xE0"), "Catal\x85");
    EXPECT_EQ(Ansi(Oem("Catal\xE0")), "Catal\xE0");
    // Two routes to the same character: 0x80 has no OEM form and gets the substitute, while 0x97
    // has '_' as its fixed entry.
    EXPECT_EQ(Oem("\x80 \x97"), "_ _");
    EXPECT_EQ(Oem("\x8A"), "S");
    EXPECT_EQ(Oem("\x8A", 2), "#");
    EXPECT_EQ(Oem("\xD7"), "\x9E");
    EXPECT_EQ(Ansi("\xC4\xFF"), "- ");
}

TEST_F(JocCarac, CachedTableFollowsListAndSubstitute)
{
    std::string a = "\x80\x8A";
    EXPECT_EQ(ConverteixCadenaANSIaOEMAmbSubstitut(a, 1, '_'), "_S");
    a = "\x80\x8A";
    EXPECT_EQ(ConverteixCadenaANSIaOEMAmbSubstitut(a, 1, '?'), "?S");
    a = "\x80\x8A";
    EXPECT_EQ(ConverteixCadenaANSIaOEMAmbSubstitut(a, 2, '?'), "??");
    // Conversion must still work after the table is freed, so the next call has to build it again.
    AlliberaTaulaANSIaOEM();
    // The plain form has '_' as its substitute, whatever character the calls above chose.
    EXPECT_EQ(ConverteixCaracterANSIaOEM(0x80), '_');
    EXPECT_EQ(ConverteixCaracterANSIaOEMAmbSubstitut(0x80, 0, '?'), 0x80);
}

TEST_F(JocCarac, CountedBuffers)
{
    // A count converts exactly that many bytes, NULs included.
    char b[] = "\xE0\0\xE0\xE0";
    EXPECT_EQ(ConverteixANSIaOEMBuffer(b, 3), b);
    // The length is given because the text has a NUL inside; without it the comparison would end
    // after the first byte. The fourth byte stays 0xE0, as the count was 3.
    EXPECT_EQ(std::string(b, 4), std::string("\x85\0\x85\xE0", 4));
    // Now four bytes are converted, including the one still in ANSI, so it is read as OEM and
    // becomes another letter. Converting a byte that is not in the source code page goes
    // unnoticed.
    EXPECT_EQ(ConverteixOEMaANSIBuffer(b, 4), b);
    EXPECT_EQ(std::string(b, 4), std::string("\xE0\0\xE0\xD3", 4));  // OEM 0xE0 is Ó
    // FINS_AL_NUL stops at the first NUL.
    char c[] = "\xE0\xE0\0\xE0";
    ConverteixANSIaOEMAmbSubstitut(c, 1, '_', FINS_AL_NUL);
    EXPECT_EQ(std::string(c, 4), std::string("\x85\x85\0\xE0", 4));
    ConverteixOEMaANSIBuffer(c, FINS_AL_NUL);
    EXPECT_EQ(std::string(c, 4), std::string("\xE0\xE0\0\xE0", 4));
    EXPECT_EQ(NoConverteixBuffer(c, 4), c);
    EXPECT_EQ(std::string(c, 4), std::string("\xE0\xE0\0\xE0", 4));
    // A null buffer is returned as null, whether the length is a count or FINS_AL_NUL.
    EXPECT_EQ(ConverteixANSIaOEMBuffer(nullptr, FINS_AL_NUL), nullptr);
    EXPECT_EQ(ConverteixOEMaANSIBuffer(nullptr, 3), nullptr);
}

// The number in the function's name decides when it converts, not which code pages it converts
// between: with 1252, the CP1252 forms give the same result as the CP850 forms do with 850.
TEST_F(JocCarac, ConversionOnlyForTheNamedCodePage)
{
    std::string t;
    // The assignment yields t itself, giving each call a fresh string that it may change.
    EXPECT_EQ(ConverteixOEMaANSISiCP850(t = "\x85", 850), "\xE0");
    EXPECT_EQ(ConverteixOEMaANSISiCP850(t = "\x85", 1252), "\x85");
    EXPECT_EQ(ConverteixANSIaOEMSiCP850(t = "\xE0", 850), "\x85");
    EXPECT_EQ(ConverteixANSIaOEMSiCP850(t = "\xE0", 437), "\xE0");
    EXPECT_EQ(ConverteixOEMaANSISiCP1252(t = "\x85", 1252), "\xE0");
    EXPECT_EQ(ConverteixOEMaANSISiCP1252(t = "\x85", 850), "\x85");
    EXPECT_EQ(ConverteixANSIaOEMSiCP1252(t = "\xE0", 1252), "\x85");
    EXPECT_EQ(ConverteixANSIaOEMSiCP1252(t = "\xE0", 850), "\xE0");
}

TEST_F(JocCarac, CaseAnsi)
{
    std::string t = "a\xE0\xE7\xF1z\xFF\xE6\x9A";  // a à ç ñ z ÿ æ š
    // The last three letters have no pair here and stay as they are, so the lower-case form below
    // restores the text exactly.
    EXPECT_EQ(ConverteixAMajusculesANSI(t), "A\xC0\xC7\xD1Z\xFF\xE6\x9A");
    EXPECT_EQ(ConverteixAMinusculesANSI(t), "a\xE0\xE7\xF1z\xFF\xE6\x9A");
    // The 29 pairs both ways; nothing outside them but ASCII letters changes.
    const std::string majuscules = "\xC1\xC0\xC9\xC8\xCD\xCC\xD3\xD2\xDA\xD9\xCF\xDC\xC7\xD1\xC4\xC3\xC2\xC5\xCB\xCA\xCE\xD6\xD4\xD5\xDB\xDD\xD0";
    // Paired by position with the capitals above: the order of both strings must change together.
    const std::string minuscules = "\xE1\xE0\xE9\xE8\xED\xEC\xF3\xF2\xFA\xF9\xEF\xFC\xE7\xF1\xE4\xE3\xE2\xE5\xEB\xEA\xEE\xF6\xF4\xF5\xFB\xFD\xF0";
    t = minuscules;
    EXPECT_EQ(ConverteixAMajusculesANSI(t), majuscules);
    EXPECT_EQ(ConverteixAMinusculesANSI(t), minuscules);
    // Shifting the whole upper range by 0x20 would be wrong: it would turn the multiplication sign
    // 0xD7 into the division sign 0xF7. Going through all 256 codes catches such a shortcut.
    for (int c = 0; c <= 0xFF; c++) {
        bool canvia = (c >= 'a' && c <= 'z') || minuscules.find(static_cast<char>(c)) != std::string::npos;
        if (!canvia) {
            EXPECT_EQ(ConverteixCaracterAMajusculaANSI(c), c) << c;
        }
        canvia = (c >= 'A' && c <= 'Z') || majuscules.find(static_cast<char>(c)) != std::string::npos;
        if (!canvia) {
            EXPECT_EQ(ConverteixCaracterAMinusculaANSI(c), c) << c;
        }
    }
    char u = '\xE8';
    // The letter is changed in place and the same pointer comes back; a null pointer comes back as
    // null.
    EXPECT_EQ(PosaMajusculaCaracterANSI(&u), &u);
    EXPECT_EQ(u, '\xC8');
    EXPECT_EQ(*PosaMinusculaCaracterANSI(&u), '\xE8');
    EXPECT_EQ(PosaMajusculaCaracterANSI(nullptr), nullptr);
}

TEST_F(JocCarac, CaseOemAgreesWithAnsiOnItsPairs)
{
    // à á è é ì í ò ó ù ú ï ü ç ñ in ANSI: converting the case in either code
    // page and then the code page gives the same.
    const std::string lletres = "\xE0\xE1\xE8\xE9\xEC\xED\xF2\xF3\xF9\xFA\xEF\xFC\xE7\xF1";
    std::string a = lletres, o = Oem(lletres);
    ConverteixAMajusculesANSI(a);
    ConverteixAMajusculesOEM(o);
    // Both routes meet: 0xE0 becomes 0xC0 and then 0xB7 one way, 0x85 and then 0xB7 the other.
    EXPECT_EQ(Oem(a), o);
    EXPECT_EQ(o, "\xB7\xB5\xD4\x90\xDE\xD6\xE3\xE0\xEB\xE9\xD8\x9A\x80\xA5");
    EXPECT_EQ(ConverteixAMinusculesOEM(o), Oem(lletres));
    EXPECT_EQ(ConverteixCaracterAMajusculaOEM('q'), 'Q');
    EXPECT_EQ(ConverteixCaracterAMinusculaOEM(0x8E), 0x8E);  // Ä has no OEM pair
}

// Letters lose their accents, and characters outside a small kept set become '_'. The kept set is
// the blank, plus, minus, digits, plain letters and '_' itself, so a full stop or a slash is
// replaced.
TEST_F(JocCarac, AccentFolding)
{
    // The middle dot becomes a full stop and the apostrophe '_', and the capitals come after the
    // accents are gone.
    std::string t = "l\xB7l\xED d'en";
    EXPECT_EQ(TreuAccentsIMajuscules(t), "L.LI D_EN");
    t = "\xC0\xE7\xF1.x 9+-\xFF\xD0/";
    EXPECT_EQ(TreuAccents(t), "Acn_x 9+-yD_");
    const std::string amb =
        "\xE0\xE9\xE8\xED\xF3\xF2\xFA\xE7\xC0\xC9\xC8\xCD\xD3\xD2\xDA\xC7\xEF\xFC\xCF\xDC\xB7\xF1\xE1\xD1\xC1"
        "\xE4\xE3\xE2\xE5\xEB\xEA\xEC\xEE\xF6\xF4\xF5\xF9\xFB\xC4\xC3\xC2\xC5\xCB\xCA\xCC\xCE\xD6\xD4\xD5\xD9"
        "\xDB\xFF\xFD\xDD\xF0\xD0";
    t = amb;
    EXPECT_EQ(TreuAccents(t), "aeeiooucAEEIOOUCiuIU.naNAaaaaeeiiooouuAAAAEEIIOOOUUyyYdD");
    int iguals = 0;
    for (int c = 0; c <= 0xFF; c++) {
        char f = TreuAccentCaracter(c);
        if (f == c) {
            iguals++;
        } else if (amb.find(static_cast<char>(c)) == std::string::npos) {
            EXPECT_EQ(f, '_') << c;
        }
    }
    // The sum is the blank, the two signs, ten digits, both alphabets and '_': 66 codes. NUL is
    // not among them, so it too becomes '_'.
    EXPECT_EQ(iguals, 1 + 2 + 10 + 26 + 26 + 1);  // and '_' itself
}

// The language byte gives 1252 or 850 if it is in the matching set; otherwise the caller's own
// code page is returned.
TEST_F(JocCarac, DbfLanguageDriverByte)
{
    std::set<int> ansi, oem;
    for (int c = 0; c <= 0xFF; c++) {
        if (EsJocCaracDBF_ANSI(static_cast<unsigned char>(c))) ansi.insert(c);
        if (EsJocCaracDBF_OEM(static_cast<unsigned char>(c))) oem.insert(c);
        // Passing 437, which neither set stands for, makes a fallback visible.
        int esperat = ansi.count(c) ? 1252 : oem.count(c) ? 850 : 437;
        EXPECT_EQ(DonaJocCaracDeCodiDBF(static_cast<unsigned char>(c), 437), esperat) << c;
    }
    EXPECT_EQ(ansi, (std::set<int>{0x03, 0x57, 0x58, 0x59}));
    EXPECT_EQ(oem, (std::set<int>{0x02, 0x0A, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x1A, 0x1D, 0x25, 0x37}));
    EXPECT_EQ(DonaJocCaracDeCodiDBF(0x01, 1252), 1252);
    // Several bytes mean 850 or 1252 when read, but one is chosen for writing each. A code page
    // other than these two gives 0, which reads back as unknown.
    EXPECT_EQ(DonaCodiDBFDeJocCarac(850), 0x14);
    EXPECT_EQ(DonaCodiDBFDeJocCarac(1252), 0x58);
    EXPECT_EQ(DonaCodiDBFDeJocCarac(437), 0);
    // The fallback of 0 would show if a byte written for a code page were not recognised on
    // reading.
    for (int cp : {850, 1252}) EXPECT_EQ(DonaJocCaracDeCodiDBF(DonaCodiDBFDeJocCarac(cp), 0), cp);
}

TEST_F(JocCarac, InitialHooks)
{
    // A reference to the global table, so later changes are seen without fetching it again. The
    // hooks are compared as function pointers, not by what they convert.
    const ConversorsJocCaracT& j = ConversorsJocCarac;
    EXPECT_EQ(j.JocCaracProgramaATXT, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracTXTAPrograma, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracProgramaADBF, ConverteixANSIaOEM);
    // Reading converts only when the code page passed is 850, whereas the writing hook above
    // converts without asking for one.
    EXPECT_EQ(j.JocCaracDBFAPrograma, ConverteixOEMaANSISiCP850);
    EXPECT_EQ(j.JocCaracProgramaADBF_CP, ConverteixANSIaOEMSiCP850);
    EXPECT_EQ(j.JocCaracProgramaAANSI, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracCaracterProgramaAANSI, NoConverteixCaracter);
    EXPECT_EQ(j.JocCaracANSIAPrograma, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracOEMAPrograma, ConverteixOEMaANSI);
    EXPECT_EQ(j.JocCaracProgramaAOEM, ConverteixANSIaOEM);
    EXPECT_EQ(j.JocCaracCaracterProgramaAOEM, ConverteixCaracterANSIaOEM);
    EXPECT_EQ(j.JocCaracSistemaAPrograma, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracProgramaASistema, NoConverteixCadena);
    EXPECT_EQ(ConversorsMajuscules.MajusculaCaracter, ConverteixCaracterAMajusculaANSI);
    EXPECT_EQ(ConversorsMajuscules.MajusculesCadena, ConverteixAMajusculesANSI);
    EXPECT_EQ(ConversorsMajuscules.MinusculaCaracter, ConverteixCaracterAMinusculaANSI);
    EXPECT_EQ(ConversorsMajuscules.MinusculesCadena, ConverteixAMinusculesANSI);
    EXPECT_EQ(ProgramaEnOEM, 0);
    EXPECT_EQ(FitxersTXTEnANSI, 1);
    EXPECT_EQ(FitxersDBFEnANSI, 0);
    // The superscript two is 0xB2 in code page 1252 and 0xFD in 850, so the symbol has to change
    // with the program's code page.
    EXPECT_STREQ(SimbolQuadrat, "\xB2");
    EXPECT_FALSE(CamiFitxerParametres.has_value());
}

TEST_F(JocCarac, HooksFollowTheProgramCodePage)
{
    const ConversorsJocCaracT& j = ConversorsJocCarac;
    ProgramaEnOEM = 1;
    // Setting the flag alone changes no hook; the function must be called afterwards. The same
    // holds below when the flag goes back to 0.
    ActualitzaConversorsJocCarac();
    EXPECT_EQ(j.JocCaracProgramaAANSI, ConverteixOEMaANSI);
    EXPECT_EQ(j.JocCaracCaracterProgramaAANSI, ConverteixCaracterOEMaANSI);
    EXPECT_EQ(j.JocCaracANSIAPrograma, ConverteixANSIaOEM);
    // An OEM program needs no conversion to or from OEM, so those hooks pass the text through and
    // the ANSI and system ones do the work.
    EXPECT_EQ(j.JocCaracOEMAPrograma, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracProgramaAOEM, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracCaracterProgramaAOEM, NoConverteixCaracter);
    EXPECT_EQ(j.JocCaracSistemaAPrograma, ConverteixANSIaOEM);
    EXPECT_EQ(j.JocCaracProgramaASistema, ConverteixOEMaANSI);
    EXPECT_EQ(ConversorsMajuscules.MajusculesCadena, ConverteixAMajusculesOEM);
    EXPECT_EQ(ConversorsMajuscules.MinusculaCaracter, ConverteixCaracterAMinusculaOEM);
    EXPECT_STREQ(SimbolQuadrat, "\xFD");
    // Slots 0-4 are not this function's.
    EXPECT_EQ(j.JocCaracProgramaADBF, ConverteixANSIaOEM);
    EXPECT_EQ(j.JocCaracDBFAPrograma, ConverteixOEMaANSISiCP850);

    ProgramaEnOEM = 0;
    ActualitzaConversorsJocCarac();
    EXPECT_EQ(j.JocCaracProgramaAANSI, NoConverteixCadena);
    EXPECT_EQ(j.JocCaracOEMAPrograma, ConverteixOEMaANSI);
    EXPECT_EQ(j.JocCaracCaracterProgramaAOEM, ConverteixCaracterANSIaOEM);
    EXPECT_EQ(ConversorsMajuscules.MajusculesCadena, ConverteixAMajusculesANSI);
    EXPECT_STREQ(SimbolQuadrat, "\xB2");
}

TEST_F(JocCarac, DefaultCodePagesOfFiles)
{
    struct Cas {
        unsigned char oem;
        const char* txt;
        const char* dbf;
        // In order: program to text file, text file to program, program to DBF file.
        FuncioConversioCadena slot0, slot1, slot2;
        unsigned char txt_ansi, dbf_ansi;
    };
    const Cas casos[] = {
        {0, "1252", "850", NoConverteixCadena, NoConverteixCadena, ConverteixANSIaOEM, 1, 0},
        {0, "850", "1252", ConverteixANSIaOEM, ConverteixOEMaANSI, NoConverteixCadena, 0, 1},
        {0, "", "12520", ConverteixANSIaOEM, ConverteixOEMaANSI, ConverteixANSIaOEM, 0, 0},
        {1, "1252", "850", ConverteixOEMaANSI, ConverteixANSIaOEM, NoConverteixCadena, 1, 0},
        {1, "850", "1252", NoConverteixCadena, NoConverteixCadena, ConverteixOEMaANSI, 0, 1},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::string(c.txt) + "/" + c.dbf);
        ReiniciaConversorsJocCarac();
        // Set after the reset, which puts it back to 0, and before the call below, which chooses
        // the hooks by comparing this flag with the code page of the files.
        ProgramaEnOEM = c.oem;
        PosaJocsCaracPerDefecte(c.txt, c.dbf);
        EXPECT_EQ(ConversorsJocCarac.JocCaracProgramaATXT, c.slot0);
        EXPECT_EQ(ConversorsJocCarac.JocCaracTXTAPrograma, c.slot1);
        EXPECT_EQ(ConversorsJocCarac.JocCaracProgramaADBF, c.slot2);
        EXPECT_EQ(FitxersTXTEnANSI, c.txt_ansi);
        EXPECT_EQ(FitxersDBFEnANSI, c.dbf_ansi);
    }
}

// Works on a temporary system, where c:\Orvalis is the folder drive_c/Orvalis under its root.
class JocCaracParametres : public SistemaProva {};

TEST_F(JocCaracParametres, DefaultsFromTheParameterFile)
{
    const std::string par = "; suite settings\r\n[Orvalis]\r\nJocCaracTXTPerDefecte=850\r\n"
                            "JocCaracDBFPerDefecte=1252\r\n";
    EscriuFitxer("drive_c/Orvalis/Orvalis.par", par);
    EXPECT_EQ(LlegeixJocsCaracPerDefecte("c:\\Orvalis", nullptr), 0);
    ASSERT_TRUE(CamiFitxerParametres.has_value());
    // Compared in capitals, so the test does not depend on the case in which the path was built.
    EXPECT_EQ(ConverteixAMajusculesANSI(*CamiFitxerParametres), "C:\\ORVALIS\\ORVALIS.PAR");
    EXPECT_EQ(FitxersTXTEnANSI, 0);
    EXPECT_EQ(FitxersDBFEnANSI, 1);
    EXPECT_EQ(ConversorsJocCarac.JocCaracProgramaATXT, ConverteixANSIaOEM);
    EXPECT_EQ(ConversorsJocCarac.JocCaracTXTAPrograma, ConverteixOEMaANSI);
    EXPECT_EQ(ConversorsJocCarac.JocCaracProgramaADBF, NoConverteixCadena);
    // Reading the defaults must leave the file as it was, its comment included.
    EXPECT_EQ(LlegeixFitxer(Arrel() / "drive_c/Orvalis/Orvalis.par"), par);

    AlliberaCamiParametres();
    EXPECT_FALSE(CamiFitxerParametres.has_value());
}

TEST_F(JocCaracParametres, WithoutAParameterFileTextIsAnsiAndDbfOem)
{
    fs::create_directories(Arrel() / "drive_c/Orvalis");
    // The flags and hooks are first set to the opposite of what is expected, so that the checks
    // fail if the call leaves them alone when it finds no file.
    FitxersTXTEnANSI = 0;
    FitxersDBFEnANSI = 1;
    PosaJocsCaracPerDefecte("850", "1252");
    EXPECT_EQ(LlegeixJocsCaracPerDefecte("c:\\Orvalis", nullptr), 0);
    EXPECT_EQ(FitxersTXTEnANSI, 1);
    EXPECT_EQ(FitxersDBFEnANSI, 0);
    EXPECT_EQ(ConversorsJocCarac.JocCaracProgramaATXT, NoConverteixCadena);
    EXPECT_EQ(ConversorsJocCarac.JocCaracTXTAPrograma, NoConverteixCadena);
    EXPECT_EQ(ConversorsJocCarac.JocCaracProgramaADBF, ConverteixANSIaOEM);
    // Looking for the defaults must not create the file.
    EXPECT_FALSE(fs::exists(Arrel() / "drive_c/Orvalis/Orvalis.par"));
}
