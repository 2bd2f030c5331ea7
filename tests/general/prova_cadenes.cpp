/*
 * Checks the text helpers: trimming, bounded copies, quoting, searching, splitting, abbreviating,
 * double-null lists, escapes, bits, code page 1252 conversion and terminal escaping. Many helpers
 * edit the string they are given and return a reference to it, so tables of such cases go through
 * one runner that compares both the result and the edited string. Other helpers return a status, a
 * count or the split-off rest and leave the edited text in the argument. Several tests carry one
 * string through successive calls, so the order of their statements matters. One test compares the
 * 1252 table with the iconv program.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/cadenes.h"

using namespace std::string_literals;

namespace {

// The std::function lets a table mix plain helpers with lambdas that fix an extra argument such as
// a length.
struct CasTransformacio {
    const char* nom;
    std::function<std::string&(std::string&)> funcio;
    std::string entrada;
    std::string esperat;
};

void ComprovaTransformacions(const std::vector<CasTransformacio>& casos)
{
    for (const CasTransformacio& cas : casos) {
        // Works on a copy so that the failure message can still show the input. Both checks are
        // needed: a helper could return the right text and leave its argument unchanged.
        std::string text = cas.entrada;
        EXPECT_EQ(cas.funcio(text), cas.esperat) << cas.nom << " on [" << cas.entrada << "]";
        EXPECT_EQ(text, cas.esperat) << cas.nom << " in place";
    }
}

}  // namespace

TEST(Blancs, Predicates)
{
    struct Cas {
        std::string text;
        int en_blanc;
        int extrems;
    };
    // The empty text counts as blank but has no blank ends, which is the one case here where a
    // blank text gives 0 for the ends.
    for (const Cas& c : std::vector<Cas>{{"", 1, 0},
                                         {" \t", 1, 1},
                                         {" ", 1, 1},
                                         {"a", 0, 0},
                                         {" a", 0, 1},
                                         {"a\t", 0, 1},
                                         {"a b", 0, 0}}) {
        EXPECT_EQ(EsCadenaEnBlanc(c.text), c.en_blanc) << "[" << c.text << "]";
        EXPECT_EQ(TeBlancsExtrems(c.text), c.extrems) << "[" << c.text << "]";
    }
}

TEST(Blancs, TrimsAndLineEnds)
{
    // The explicit std::string& return type matters: without it the lambda would return a copy,
    // and the reference handed on by std::function would have nothing lasting to refer to.
    auto camp = [](size_t n) { return [n](std::string& t) -> std::string& { return TreuBlancsInicialsDeCamp(t, n); }; };
    auto des_de = [](size_t n) { return [n](std::string& t) -> std::string& { return TreuBlancsFinalsDesDe(t, n); }; };
    // The field case takes " \tab " out of " \tab  cd" and trims its start, giving "ab "; with no
    // leading blank nothing is cut. The "des de" cases look at the character at index n: in "abc
    // xyz" index 5 is blank, so the whole run of blanks and all after it go, while index 2 is 'c'
    // and the text stays. An index past the end changes nothing. NormalitzaBlancs turns each run
    // into one space, at the ends too. In "b\r\r\n" the CR next to the LF goes and the other
    // stays.
    ComprovaTransformacions({
        {"inicials", TreuBlancsInicials, " \t a b ", "a b "},
        {"finals", TreuBlancsFinals, " a b \t ", " a b"},
        {"extrems", TreuBlancsExtrems, "\t a b \t", "a b"},
        {"extrems blanc", TreuBlancsExtrems, " \t ", ""},
        // The field is the first 5 characters; the text is cut at its end.
        {"camp", camp(5), " \tab  cd", "ab "},
        {"camp sense blancs", camp(3), "ab  cd", "ab  cd"},
        {"camp curt", camp(10), "  ab", "ab"},
        {"des de blanc", des_de(5), "abc   xyz", "abc"},
        {"des de no blanc", des_de(2), "abc   xyz", "abc   xyz"},
        {"des de tot blanc", des_de(2), "   x", ""},
        {"des de 0", des_de(0), "a  ", "a  "},
        {"des de massa", des_de(9), "a  ", "a  "},
        {"normalitza", NormalitzaBlancs, " a\t\t b  ", " a b "},
        {"LF a CRLF", ConverteixLFaCRLF, "a\nb\n", "a\r\nb\r\n"},
        {"CRLF a LF", ConverteixCRLFaLF, "a\r\nb\r\r\nc\r", "a\nb\r\nc\r"},
        {"darrera paraula", TreuDarreraParaula, "uno dos \t tres  ", "uno dos"},
        {"darrera paraula sola", TreuDarreraParaula, " uno ", ""},
    });

    std::string text = "ab\r\n\n";
    // The result tells whether something was removed, not how much: three characters go here and
    // it is 1.
    EXPECT_EQ(TreuSaltsLiniaFinals(text), 1);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(TreuSaltsLiniaFinals(text), 0);
    EXPECT_EQ(text, "ab");
}

TEST(Copies, BoundedCopiesAndAppends)
{
    // The limit counts a terminator, so 4 leaves room for three characters, and both 1 and 0 give
    // an empty text.
    EXPECT_EQ(CopiaCadenaLimitada("abcdef", 4), "abc");
    EXPECT_EQ(CopiaCadenaLimitada("ab", 4), "ab");
    EXPECT_EQ(CopiaCadenaLimitada("ab", 1), "");
    EXPECT_EQ(CopiaCadenaLimitada("ab", 0), "");

    std::string buffer = "ab";
    // Here the limit is for the whole result: 5 leaves four characters, two already there and two
    // of "cdef". The next append finds no room and changes nothing.
    EXPECT_EQ(ConcatenaCadenaLimitada(buffer, "cdef", 5), "abcd");
    EXPECT_EQ(ConcatenaCadenaLimitada(buffer, "x", 5), "abcd");
    buffer = "abcdef";  // already longer than the buffer: left alone
    EXPECT_EQ(ConcatenaCadenaLimitada(buffer, "x", 3), "abcdef");

    // "ab" and a 30-character text with n 20: the first 19 characters appended.
    std::string llarg = "0123456789ABCDEFGHIJKLMNOPQRST";
    buffer = "ab";
    // Unlike the function above, n bounds the appended part and not the total, so the result has
    // 21 characters. With n 0 nothing is appended.
    EXPECT_EQ(AfegeixCadenaLimitada(buffer, llarg, 20), "ab" + llarg.substr(0, 19));
    EXPECT_EQ(AfegeixCadenaLimitada(buffer, llarg, 0), "ab" + llarg.substr(0, 19));

    EXPECT_EQ(DuplicaCadenaAmbPrefix("abc", '*'), "*abc");
    std::string minima = DuplicaCadenaMidaMinima("abc", 100);
    EXPECT_EQ(minima, "abc");
    // The minimum size shows in the capacity; the text keeps its own length.
    EXPECT_GE(minima.capacity(), 100u);

    buffer = "abcdef";
    EXPECT_EQ(RedimensionaCadena(buffer, 3), "abc");
    // Asking for a greater size than the text has does not pad it.
    EXPECT_EQ(RedimensionaCadena(buffer, 50), "abc");

    std::string dinamica;
    EXPECT_EQ(AfegeixACadenaDinamica(dinamica, "ab"), 0);
    EXPECT_EQ(AfegeixACadenaDinamica(dinamica, "cd"), 0);
    EXPECT_EQ(dinamica, "abcd");
}

TEST(Copies, LabelsAndFinalCharacters)
{
    EXPECT_EQ(CopiaTextSenseAccelerador("&Obre"), "Obre");
    // A single '&' is dropped and a doubled one stands for a literal '&'.
    EXPECT_EQ(CopiaTextSenseAccelerador("A&&B"), "A&B");
    EXPECT_EQ(CopiaTextSenseAccelerador("Desa"), "Desa");
    EXPECT_EQ(CopiaTextSenseAccelerador(" \t"), "");
    EXPECT_EQ(CopiaTextSensePuntsSuspensius("Desa com..."), "Desa com");
    // Two dots are not an ellipsis and stay.
    EXPECT_EQ(CopiaTextSensePuntsSuspensius("Desa.."), "Desa..");
    std::string text = "c:\\dades\\";
    EXPECT_EQ(TreuCaracterFinal(text, '\\'), "c:\\dades");
    // The text no longer ends in a backslash, so the second call leaves it alone; the inner one is
    // not touched.
    EXPECT_EQ(TreuCaracterFinal(text, '\\'), "c:\\dades");
    EXPECT_EQ(CopiaTextSenseCaracterFinal("a;", ';'), "a");
    EXPECT_EQ(CopiaTextSenseCaracterFinal("", ';'), "");
}

TEST(Cometes, QuotingAndDelimiters)
{
    // n is how many characters to keep between the quotes: with 2, "abcd" loses "cd".
    auto cometes = [](size_t n) { return [n](std::string& t) -> std::string& { return PosaEntreCometes(t, n); }; };
    auto delimita = [](std::string& t) -> std::string& { return EnvoltaIDuplicaDelimitadors(t, '[', ']'); };
    // PosaCometesSiBlancsExtrems reacts to blanks at the ends, PosaCometesSiCal to a quote as
    // well, and the inner quote is not doubled: "a with a leading quote just gains one on each
    // side. Removal needs an opening quote; the closing one may be missing, but a lone quote
    // stays. The delimiter case doubles both brackets inside the text before wrapping it.
    ComprovaTransformacions({
        {"entre cometes", cometes(2), "abcd", "\"ab\""},
        {"entre cometes tot", cometes(4), "abcd", "\"abcd\""},
        {"si blancs", PosaCometesSiBlancsExtrems, " a", "\" a\""},
        {"si blancs no", PosaCometesSiBlancsExtrems, "a b", "a b"},
        {"si cal cometa", PosaCometesSiCal, "\"a", "\"\"a\""},
        {"si cal blanc", PosaCometesSiCal, "a ", "\"a \""},
        {"si cal no", PosaCometesSiCal, "a b", "a b"},
        {"treu dobles", TreuCometesDobles, "\"ab\"", "ab"},
        {"treu dobles sense final", TreuCometesDobles, "\"ab", "ab"},
        {"treu dobles sola", TreuCometesDobles, "\"", "\""},
        {"treu dobles no inicial", TreuCometesDobles, "ab\"", "ab\""},
        {"treu simples", TreuCometesSimples, "'ab'", "ab"},
        {"delimitadors", delimita, "a[b]c", "[a[[b]]c]"},
        {"delimitadors buit", delimita, "", "[]"},
    });

    // The Dinamica variants return 0 on these inputs and leave the quoted text in the argument.
    std::string text = "\t x";
    EXPECT_EQ(PosaCometesSiBlancsExtremsDinamica(text), 0);
    EXPECT_EQ(text, "\"\t x\"");
    text = "\"q";
    EXPECT_EQ(PosaCometesSiCalDinamica(text), 0);
    EXPECT_EQ(text, "\"\"q\"");
}

TEST(Cerca, ReplaceSearchAndCount)
{
    std::string text = "aaa";
    // The replacement is not rescanned.
    EXPECT_EQ(SubstitueixSubcadena(text, "a", "aa"), "aaaaaa");
    text = "abcabc";
    EXPECT_EQ(SubstitueixSubcadena(text, "bc", ""), "aa");
    // An empty pattern matches nothing here, so the text stays as it is.
    EXPECT_EQ(SubstitueixSubcadena(text, "", "x"), "aa");
    text = "a.b.c";
    EXPECT_EQ(SubstitueixCaracter(text, '.', '\\'), "a\\b\\c");

    struct CasCerca {
        std::string text, patro;
        size_t posicio;
    };
    // Case is folded for ASCII letters alone: byte F3 matches itself but not D3, and E0 is found
    // at 1, not at the C0 before it. An empty pattern is found at 0, even in an empty text.
    for (const CasCerca& c : std::vector<CasCerca>{{"abcDEF", "cde", 2},
                                                   {"/mut=x", "/MUT", 0},
                                                   {"abc", "", 0},
                                                   {"", "", 0},
                                                   {"abc", "x", std::string::npos},
                                                   {"ab", "abc", std::string::npos},
                                                   {"Hola M\xF3n", "M\xF3N", 5},
                                                   {"Hola M\xF3n", "M\xD3N", std::string::npos},
                                                   {"\xC0\xE0", "\xE0", 1}})
        EXPECT_EQ(CercaSubcadenaSenseMajuscules(c.text, c.patro), c.posicio) << c.text << " / " << c.patro;

    EXPECT_EQ(ComptaCaracter("a,b,,c", ','), 3u);
    // Matches do not overlap: "aaaa" holds "aa" at 0 and 2, not at 1.
    EXPECT_EQ(ComptaSubcadena("aaaa", "aa"), 2u);
    EXPECT_EQ(ComptaSubcadena("aaaa", ""), 0u);
    EXPECT_EQ(ComptaParaules(" a\tb  c "), 3u);
    EXPECT_EQ(ComptaParaules(" \t"), 0u);
    // Blanks and the marks , . ; : and the double quote are not counted, which leaves a, b and c.
    EXPECT_EQ(ComptaCaractersSignificatius("a, b.c;:\"\t"), 3u);
}

TEST(Cerca, Split)
{
    std::string text = "a=b=c";
    // The cut is at the first separator: the argument keeps what stands before it and the rest is
    // returned, with its own separators.
    EXPECT_EQ(SeparaPerCaracter(text, '='), "b=c");
    EXPECT_EQ(text, "a");
    // nullopt means that no separator was found, which keeps it apart from an empty rest; the text
    // is then unchanged.
    EXPECT_EQ(SeparaPerCaracter(text, '='), std::nullopt);
    EXPECT_EQ(text, "a");

    text = "a::b";
    EXPECT_EQ(SeparaPerSubcadena(text, "::"), "b");
    EXPECT_EQ(text, "a");
    text = "a:b";
    EXPECT_EQ(SeparaPerSubcadena(text, "::"), std::nullopt);
    EXPECT_EQ(text, "a:b");
}

TEST(Cerca, AbbreviateTextIntoName)
{
    struct Cas {
        std::string text;
        size_t n;
        std::string nom;
        int resultat;
    };
    // "Ab Cdefgh" has 8 significant characters: n 9 copies it, n 8 abbreviates it. Two words in 8
    // give k = 4, and "Ab" is filled up with '_' to "AB__". In "uno dos tres" with n 7, k is 7 / 3
    // rounded up, 3, and the nine characters UNODOSTRE are cut to seven.
    for (const Cas& c : std::vector<Cas>{
             // Fewer significant characters than n: the start, separators as '_'.
             {"a.b c", 10, "a_b_c", 1},
             {"Ab Cdefgh", 9, "Ab_Cdefgh", 1},
             {std::string(300, 'x'), 257, std::string(257, 'x'), 1},
             // Blocks of k = n / words rounded up, upper-cased and folded.
             {"Ab Cdefghij", 6, "AB_CDE", 0},
             {"Ab Cdefgh", 8, "AB__CDEF", 0},
             {"uno dos tres", 7, "UNODOST", 0},
             {"Mapa de s\xF2ls", 6, "MADESO", 0},
             {"  camins   forestals ", 4, "CAFO", 0},
         }) {
        // Starts with other text, so a helper that appended instead of replacing would be caught.
        std::string nom = "brut";
        EXPECT_EQ(AbreviaTextEnNom(c.text, nom, c.n), c.resultat) << c.text;
        EXPECT_EQ(nom, c.nom) << c.text;
    }
}

TEST(LlistaDobleNul, SizesElementsSplitAndJoin)
{
    // The s suffix keeps the embedded nulls. The list is "a", "bc" and a closing null at index 5,
    // hence size 6; what follows is not part of it.
    std::string llista = "a\0bc\0\0brossa"s;
    EXPECT_EQ(DonaMidaLlistaDobleNul(llista), 6u);
    EXPECT_EQ(DonaFinalLlistaDobleNul(llista), 5u);
    EXPECT_EQ(DonaElementLlistaDobleNul(llista, 0), "a");
    EXPECT_EQ(DonaElementLlistaDobleNul(llista, 1), "bc");
    // An index at or past the end gives an empty text, not an error.
    EXPECT_EQ(DonaElementLlistaDobleNul(llista, 2), "");
    EXPECT_EQ(DonaElementLlistaDobleNul(llista, 9), "");
    EXPECT_EQ(DuplicaLlistaDobleNul(llista), "a\0bc\0\0"s);

    std::string buida = "\0\0"s;
    // In an empty list the first null already closes it, so the size is 1.
    EXPECT_EQ(DonaMidaLlistaDobleNul(buida), 1u);
    EXPECT_EQ(DonaElementLlistaDobleNul(buida, 0), "");

    std::string text = "a,b,c";
    EXPECT_EQ(SeparaEnLlistaDobleNul(text, ','), 3u);
    EXPECT_EQ(text, "a\0b\0c\0\0"s);
    // Three one-letter elements with a null each, plus the closing null, make 7.
    EXPECT_EQ(DonaMidaLlistaDobleNul(text), 7u);
    // Joining puts separators between elements and drops the closing nulls, so the text comes back
    // with ';' for ','.
    EXPECT_EQ(UneixLlistaDobleNul(text, ';'), 3u);
    EXPECT_EQ(text, "a;b;c");

    text.clear();
    // An empty text gives no elements, yet it becomes a list that can be measured and joined back
    // to an empty text.
    EXPECT_EQ(SeparaEnLlistaDobleNul(text, ','), 0u);
    EXPECT_EQ(DonaMidaLlistaDobleNul(text), 1u);
    EXPECT_EQ(UneixLlistaDobleNul(text, ','), 0u);
    EXPECT_EQ(text, "");
}

TEST(Escapaments, InterpretAndEscape)
{
    // The basic form decodes \n, \r and \t alone. A doubled backslash is passed over as a pair, so
    // the n after it is not read as a line feed. The C form also turns a doubled backslash into
    // one and drops the backslash of an escape it does not know: \x gives x. In both a backslash
    // at the very end stays.
    ComprovaTransformacions({
        {"basic", InterpretaSequenciesEscapament, "a\\nb\\rc\\td", "a\nb\rc\td"},
        {"basic altres", InterpretaSequenciesEscapament, "\\q\\\\n\\", "\\q\\\\n\\"},
        {"basic curt", InterpretaSequenciesEscapament, "\\", "\\"},
        {"C", InterpretaSequenciesEscapamentC, "\\a\\b\\f\\n\\r\\t", "\a\b\f\n\r\t"},
        {"C altres", InterpretaSequenciesEscapamentC, "\\\\\\\"\\x", "\\\"x"},
        {"C final", InterpretaSequenciesEscapamentC, "a\\", "a\\"},
    });

    std::string text = "\a\tx";
    EXPECT_EQ(EscapaCaractersControl(text, 100), "\\a\\tx");

    // Every escaped character comes back through the C interpretation.
    std::string original = "\a\b\t\n\f\r\"\\ ok";
    text = original;
    EscapaCaractersControl(text, 100);
    EXPECT_EQ(text, "\\a\\b\\t\\n\\f\\r\\\"\\\\ ok");
    EXPECT_EQ(InterpretaSequenciesEscapamentC(text), original);

    struct CasLimit {
        std::string text;
        size_t mida;
        std::string esperat;
    };
    // mida counts a terminator. "ab\tc" escapes to five characters: 6 holds them, 5 loses the c.
    // With 4 there is room for one more character after "ab", but the escape needs two and is
    // dropped whole instead of being split.
    for (const CasLimit& c : std::vector<CasLimit>{
             {"ab\tc", 6, "ab\\tc"},  // exactly fits size - 1
             {"ab\tc", 5, "ab\\t"},   // the last character makes room
             {"ab\t", 4, "ab"},       // the character to escape itself dropped
             {"abcdef", 4, "abc"},
             {"\t", 0, ""},
         }) {
        std::string t = c.text;
        EXPECT_EQ(EscapaCaractersControl(t, c.mida), c.esperat) << c.mida;
        // A size of 0 still gives an empty text, so it is held to the same bound as 1.
        EXPECT_LE(t.size() + 1, std::max<size_t>(c.mida, 1));
    }
}

TEST(Bits, BitsXorAndHex)
{
    unsigned char byte = 0;
    PosaBit(byte, 7);
    PosaBit(byte, 0);
    EXPECT_EQ(byte, 0x81);
    // Bits outside 0 to 7 are ignored, both when setting and when clearing.
    PosaBit(byte, 8);
    NetejaBit(byte, 9);
    EXPECT_EQ(byte, 0x81);
    NetejaBit(byte, 0);
    EXPECT_EQ(byte, 0x80);
    EXPECT_EQ(EsBitPosat(byte, 7), 1);
    EXPECT_EQ(EsBitPosat(byte, 6), 0);
    EXPECT_EQ(EsBitPosat(0xFF, 8), 0);

    EXPECT_EQ(DonaXorCaracters(""), 0);
    // 0x41 xor 0x42 is 0x03.
    EXPECT_EQ(DonaXorCaracters("AB"), 0x03);
    EXPECT_EQ(DonaByteDeDigitsHex("1f"), 0x1F);
    // Two digits are read, in either case, and the rest of the text is ignored.
    EXPECT_EQ(DonaByteDeDigitsHex("A0zz"), 0xA0);
}

TEST(CadenaAmpla, RoundTripAndFallback)
{
    // Takes in the five bytes that 1252 leaves unassigned; they too must come back unchanged.
    std::string tots;
    for (int b = 1; b < 256; ++b)
        tots += static_cast<char>(b);
    std::u16string ampla = ConverteixABSTR(tots);
    EXPECT_EQ(ampla.size(), tots.size());
    EXPECT_EQ(ConverteixDeCadenaAmpla(ampla), tots);
    EXPECT_EQ(ConverteixABSTR("\x80\x85"), u"\u20AC\u2026");
    // Characters 1252 lacks become '?', a surrogate pair one '?'.
    EXPECT_EQ(ConverteixDeCadenaAmpla(u"a\u4E2D\U0001F600b"), "a??b");
    // One for the a, one for the '?' that stands for the pair, and one for the terminator.
    EXPECT_EQ(DonaMidaCadenaAmplaEnANSI(u"a\U0001F600"), 3u);

    std::string buffer = "brut";
    EXPECT_EQ(CopiaCadenaAmplaEnANSI(u"\u00E0b", buffer, 3), 0);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xE0 escape.
    EXPECT_EQ(buffer, "\xE0" "b");
}

class CadenaAmplaSistema : public SistemaProva {};

TEST_F(CadenaAmplaSistema, TooSmallBufferFails)
{
    std::string buffer = "brut";
    // Three characters and a terminator need 4. The call fails and empties the buffer instead of
    // giving a cut text.
    EXPECT_EQ(CopiaCadenaAmplaEnANSI(u"abc", buffer, 3), 1);
    EXPECT_EQ(buffer, "");
}

// The code page 1252 table against the system's converter.
TEST_F(CadenaAmplaSistema, MatchesIconv)
{
    REQUEREIX_EINA("iconv");
    std::string text;
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)  // unassigned
            text += static_cast<char>(b);
    // Naming the byte order keeps iconv from putting a byte order mark first, which would shift
    // every character of the comparison.
    const std::optional<std::string> utf16 = Executa({"iconv", "-f", "CP1252", "-t", "UTF-16LE"}, text);
    ASSERT_TRUE(utf16);
    const std::string& bytes = *utf16;
    std::u16string esperat;
    // The bound i + 1 keeps a stray odd byte at the end from being read as half of a pair.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        esperat += static_cast<char16_t>(LlegeixU16LE(bytes.data() + i));
    EXPECT_EQ(ConverteixABSTR(text), esperat);
}

TEST(DivideixLiniesText, LinesEndedByLfOrCrLf)
{
    using V = std::vector<std::string>;
    // A line end closes a line and does not open another: "a\n\n" is "a" and one empty line, and
    // an empty text has no lines. A last line without an end still counts.
    EXPECT_EQ(DivideixLiniesText(""), V{});
    EXPECT_EQ(DivideixLiniesText("a\r\nb\nc"), (V{"a", "b", "c"}));
    EXPECT_EQ(DivideixLiniesText("a\n\n"), (V{"a", ""}));
    EXPECT_EQ(DivideixLiniesText("\r\n"), V{""});
}

// A text, the controls kept as they stand, and what the terminal is given.
namespace {
struct CasEscapa {
    std::string text;
    std::string conservats;
    std::string esperat;
};
}  // namespace

// What would reach a terminal as a control character: C0 (but those kept),
// DEL, and the five bytes code page 1252 leaves undefined, which become the
// C1 controls U+0081, U+008D, U+008F, U+0090 and U+009D in UTF-8. The
// printable bytes of 0x80-0x9F (euro, quotes) stay.
TEST(Cadenes, EscapaControlsTerminal)
{
    // The length passed with "x\0y" keeps the null, at which the literal would otherwise end. A
    // backslash already in the text is not doubled, so the result is for display and cannot be
    // turned back with certainty.
    const std::vector<CasEscapa> casos = {
        {"a\x1b[2Jb", "\t\n", "a\\x1B[2Jb"},
        {"\x1b]52;c;YQ==\x07", "\t\n", "\\x1B]52;c;YQ==\\x07"},
        {std::string("x\0y", 3), "", "x\\x00y"},
        {"\x0b\x1c\x1d\x1e\x7f", "", "\\x0B\\x1C\\x1D\\x1E\\x7F"},
        {"\x81\x8d\x8f\x90\x9d", "", "\\x81\\x8D\\x8F\\x90\\x9D"},
        {"\x80\x82\x93\x94\x9f\xa0\xe9", "", "\x80\x82\x93\x94\x9f\xa0\xe9"},
        {"a\tb\nc\r", "\t\n", "a\tb\nc\\x0D"},
        {"a\tb\n", "", "a\\x09b\\x0A"},
        {"back\\slash", "", "back\\slash"},
    };
    for (const CasEscapa& c : casos)
        EXPECT_EQ(EscapaControlsTerminal(c.text, c.conservats), c.esperat) << c.text;
    EXPECT_EQ(EscapaControlsTerminal("a\tb\x1b"), "a\tb\\x1B");  // tab and line feed kept by default
}

// The same rule over a UTF-8 text (a Linux path, an argument): every C1
// control (U+0080-U+009F, CSI U+009B among them), and a byte that begins no
// valid sequence (a lone 0x9B, which some terminals read as CSI), as \xHH;
// every other character, whatever 1252 holds, as it stands.
TEST(Cadenes, EscapaControlsTerminalUtf8)
{
    // A C1 control takes two bytes in UTF-8 but gives one escape with its code: C2 9B becomes
    // \x9B, just as the lone byte 9B does. The C3 at the end lacks its second byte and is escaped
    // by itself. In the case that keeps tab and CR, the line feed is escaped.
    const std::vector<CasEscapa> casos = {
        {"a\x1b[2Jb", "\t\n", "a\\x1B[2Jb"},
        {"\x1b]52;c;YQ==\x07", "", "\\x1B]52;c;YQ==\\x07"},
        {std::string("x\0y\x7f", 4), "", "x\\x00y\\x7F"},
        {"\xc2\x80\xc2\x9b\xc2\x9f", "", "\\x80\\x9B\\x9F"},
        {"\x9b" "2J \xc3", "", "\\x9B2J \\xC3"},
        {"\xc2\xa0\xc3\x81\xc3\x9d\xe2\x82\xac\xe6\x97\xa5", "", "\xc2\xa0\xc3\x81\xc3\x9d\xe2\x82\xac\xe6\x97\xa5"},
        {"a\tb\nc\r", "\t\r", "a\tb\\x0Ac\r"},
        {"back\\slash", "", "back\\slash"},
    };
    for (const CasEscapa& c : casos)
        EXPECT_EQ(EscapaControlsTerminalUtf8(c.text, c.conservats), c.esperat) << c.text;
    // What 1252 text escapes to, its UTF-8 form escapes to as well.
    const std::string cp1252 = std::string("\x1b\x81\x8d\x8f\x90\x9d\x80\x9f\xe9\t\n\0", 12);
    // Escaping and converting may be done in either order: byte 81 becomes U+0081 and ends as \x81
    // both ways, while byte 80 is the euro and stays.
    EXPECT_EQ(EscapaControlsTerminalUtf8(Cp1252AUtf8(cp1252)), Cp1252AUtf8(EscapaControlsTerminal(cp1252)));
}
