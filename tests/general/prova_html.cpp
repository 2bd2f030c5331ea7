// HTML text services: entities, escaping, markup stripping, titles of files,
// REL line marks, argument markers and colours.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/html.h"
#include "plataforma/noms.h"

namespace {

// Names are matched with their case: eacute is 233 and Eacute 201, but EACUTE is unknown. Numbers
// are read in decimal only, so #65 is 65 while #x41 gives -1. nbsp is unknown here too, although
// the title reader turns it into a blank.
TEST(Html, EntitatsPerNom)
{
    struct Cas {
        const char* nom;
        int codi;
    };
    const Cas casos[] = {
        {"eacute", 233}, {"Eacute", 201}, {"EACUTE", -1}, {"#65", 65},  {"yuml", 255}, {"iexcl", 161},
        {"quot", 34},    {"apos", 39},    {"lt", 60},     {"gt", 62},   {"amp", 38},   {"nbsp", -1},
        {"#x41", -1},    {"#", -1},       {"", -1},       {"#300", 300}};
    for (const Cas& c : casos)
        EXPECT_EQ(DonaCaracterEntitatHTML(c.nom), c.codi) << c.nom;
    // As a character of text only 1-255 count; 255 is a character, not "unknown".
    EXPECT_EQ(DonaCaracterTextEntitatHTML("yuml"), 255);
    // The plain decoder returns 300 for this same name; a text character must fit one byte and not
    // be zero, so both ends of the range are refused.
    EXPECT_EQ(DonaCaracterTextEntitatHTML("#300"), -1);
    EXPECT_EQ(DonaCaracterTextEntitatHTML("#0"), -1);
}

// Python's table of HTML entities reads back what CodificaEntitatsHTML wrote,
// for every character 161-255.
TEST(Html, EntitatsLlegidesPerPython)
{
    std::string text;
    // An int counts to 255, which a signed char could not; each value becomes one Latin-1 byte.
    for (int c = 161; c <= 255; ++c)
        text += static_cast<char>(c);
    // The encoder rewrites text in place, so the bytes to compare with are kept apart.
    const std::string original = text;
    ASSERT_EQ(CodificaEntitatsHTML(text, 4096), 0);
    // The text travels as a command-line argument, where pure ASCII reads the same in whatever
    // encoding Python assumes. Without the cast, a signed char such as E9 would be negative and
    // pass the check.
    for (char c : text)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    std::optional<std::string> python = ExecutaPython(
        {"-c", "import html,sys; sys.stdout.buffer.write(html.unescape(sys.argv[1]).encode('latin-1'))", text});
    REQUEREIX(python, "/usr/bin/python3 is missing");
    EXPECT_EQ(*python, original);
    // And every name decodes back to its own code.
    size_t i = 0;
    // The text is nothing but entities end to end, so i always stands on an ampersand. For iexcl,
    // the first, i is 0 and the semicolon is at 6: the name is the 5 characters from 1, and the
    // next entity starts at 7.
    for (int c = 161; c <= 255; ++c) {
        size_t fi = text.find(';', i);
        ASSERT_NE(fi, std::string::npos);
        EXPECT_EQ(DonaCaracterEntitatHTML(text.substr(i + 1, fi - i - 1)), c);
        i = fi + 1;
    }
}

// Replacements in a buffer of a given size: what does not fit is dropped.
TEST(Html, SubstitucionsAmbMidaDeBuffer)
{
    enum Funcio { ESCAPA, CODIFICA, PREPARA };
    struct Cas {
        Funcio funcio;
        std::string text;
        size_t mida;
        std::string esperat;
        int eliminats;
    };
    // The size counts a terminator, so a bounded result is at most one less. Two ampersands with
    // size 8: escaping one gives 6 characters, escaping both would give 10, so one is dropped.
    // With E9 E8 and size 10 only one entity fits, and it is the second character that keeps it.
    const std::vector<Cas> casos = {
        {ESCAPA, "a\"b&c'd<e>f", 100, "a&quot;b&amp;c&apos;d&lt;e&gt;f", 0},
        {ESCAPA, "x\x92y\x95", 100, "x&apos;y\xB7", 0},
        // No room left: every character that needs an entity goes, the rest stays.
        {ESCAPA, "a&b<c\x95", 7, "abc\xB7", 2},
        // Room for one: the inserted '&' is not escaped again.
        {ESCAPA, "&&", 8, "&amp;", 1},
        {CODIFICA, "caf\xE9 \xA0\xFF", 100, "caf&eacute; \xA0&yuml;", 0},
        {CODIFICA, "\xE9\xE8", 10, "&egrave;", 1},
        {PREPARA, "a<b & c", 100, "a&lt;b &amp; c", 0},
        {PREPARA, "a&b", 4, "ab", 1},
        {PREPARA, "<HTML><Pre>x\r\ny</PRE></Html>\r\n \t", 5, "x\r\ny\r\n \t", 0},
        {PREPARA, "<html>abc", 5, "abc", 0},
        {PREPARA, "<html> <pre>x</pre></html>", 5, " <pre>x</pre>", 0},
    };
    for (const Cas& c : casos) {
        std::string text = c.text;
        int eliminats = c.funcio == ESCAPA     ? EscapaEntitatsHTML(text, c.mida)
                        : c.funcio == CODIFICA ? CodificaEntitatsHTML(text, c.mida)
                                               : PreparaTextHTML(text, c.mida);
        EXPECT_EQ(text, c.esperat) << c.text;
        EXPECT_EQ(eliminats, c.eliminats) << c.text;
        // PreparaTextHTML only strips the outer tags of text that already is HTML, and the size
        // does not bound that: one case leaves 8 characters with size 5. Its length is therefore
        // checked only where characters were dropped.
        if (c.funcio != PREPARA || c.eliminats) {
            EXPECT_LT(text.size(), c.mida) << c.text;
        }
    }
}

TEST(Html, TreuEtiquetes)
{
    struct Cas {
        std::string text;
        unsigned flags;
        std::string esperat;
    };
    const unsigned XML = TREU_ETIQUETES_XML, TANCAR = TREU_ETIQUETES_SALT_TANCAR,
                   ATRIBUT = TREU_ETIQUETES_SALT_ATRIBUT;
    // With the XML and attribute flags, a quoted value is followed by a break and the blank after
    // it stays; between unquoted values the break replaces the blanks, and none follows the last.
    // With the XML and closing flags, a closing tag breaks the line only if it left an attribute
    // behind.
    const std::vector<Cas> casos = {
        {"a<br>b<p>c</p>", 0, "a\r\nb\r\n\r\nc"},
        {"a<br>b<p>c</p>", TANCAR, "a\r\nb\r\n\r\nc\r\n"},
        {"<B>x</B> <BR clear=all>y<P align=left>z<bra>", 0, "x \r\ny\r\n\r\nz"},
        // After an XML declaration br and p are plain tags.
        {"<?xml version=\"1.0\"?>\r\n<br>a<p>b</r>", 0, "ab"},
        {"<?xml version=\"1.0\"?>\r\n<br>a</r>", TANCAR, "a\r\n"},
        // A doubled '>' belongs to the tag; a tag without its end stops the stripping.
        {"doc.htm <ARG=a>>b>", 0, "doc.htm "},
        // Elsewhere the tag ends at the first '>' not followed by another.
        {"<td>>5</td> tail", 0, "5 tail"},
        {"a<b>>>c", 0, "ac"},
        {"a<i>b<c", 0, "ab<c"},
        {"x<", 0, "x<"},
        // XML: names go, attributes and values stay; CR and LF of the text go.
        {"<FIELD name=\"N/M\" value=\"a>b\" />\r\n<X/>", XML, "name=\"N/M\" value=\"a>b\" "},
        {"<R a=\"1\" b=\"2\"/>", XML | ATRIBUT, "a=\"1\"\r\n b=\"2\"\r\n"},
        {"<R a=1  b=2 c=3>t", XML | ATRIBUT, "a=1\r\nb=2\r\nc=3t"},
        {"<R a=1 b=2>t", XML, "a=1 b=2t"},
        {"</R a=1>", XML | TANCAR, "a=1\r\n"},
        {"</R a=1>", XML, "a=1"},
        {"<R>t</R>", XML | TANCAR, "t"},
        {"a\r\nb<", XML, "ab<"},
    };
    for (const Cas& c : casos) {
        std::string text = c.text;
        // The flags go in the message because the same text appears under different flags.
        EXPECT_EQ(TreuEtiquetesHTML(text, c.flags), c.esperat) << c.text << " flags " << c.flags;
    }
}

class TitolHtml : public SistemaProva {};

TEST_F(TitolHtml, TitolDeFitxer)
{
    struct Cas {
        std::string contingut;
        size_t mida;
        std::string esperat;
    };
    // A line break inside the title, LF or CR LF, becomes one blank. An entity that is unknown,
    // above 255 or unfinished becomes an underscore. With size 10 a long title keeps 6 characters
    // plus three dots, 9 in all. TITLE, title and Title are recognised, but not mixed capitals
    // such as TiTlE.
    const std::vector<Cas> casos = {
        {"<html><head><TITLE>Hello\nWorld</TITLE></head>", 100, "Hello World"},
        {"<title>Hello\r\nWorld</title>\r\n", 100, "Hello World"},
        {"x\n<Title>one</Title>", 100, "one"},
        {"<title>A &amp; B&nbsp;C &yuml; &bogus; &#300;</title>", 100, "A & B C \xFF _ _"},
        {"<title>AT&T", 100, "AT_"},
        {"<title>abc\n", 100, "abc "},
        {"<title>abcdefghijklmnop</title>", 10, "abcdef..."},
        {"<TiTlE>mixed</TiTlE>", 100, "before"},
        {"no title here\n", 100, "before"},
    };
    for (const Cas& c : casos) {
        EscriuFitxer("t.htm", c.contingut);
        // A file without a title still returns 0 and leaves the buffer alone; this starting value
        // tells that from a cleared buffer or the default.
        std::string buffer = "before";
        EXPECT_EQ(LlegeixTitolHTML(NomLinuxAPrograma((Arrel() / "t.htm").string()), buffer, "default", c.mida), 0)
            << c.contingut;
        EXPECT_EQ(buffer, c.esperat) << c.contingut;
    }
    std::string buffer = "before";
    // A file that cannot be found returns 1 and gives the default, cut to 7 characters by size 8.
    EXPECT_EQ(LlegeixTitolHTML(NomLinuxAPrograma((Arrel() / "none.htm").string()), buffer, "default title", 8), 1);
    EXPECT_EQ(buffer, "default");
}

TEST(Html, MarquesBR)
{
    struct Cas {
        std::string text;
        size_t mida;
        std::string esperat;
    };
    // The mark takes 9 characters with its leading blank and replaces the LF only; a CR stays
    // before it. The text ab, LF, cd grows to 13, so size 14 holds it whole and 13 loses the d. At
    // size 6 the mark does not fit, and the text ends before it rather than inside it.
    const std::vector<Cas> casos = {
        {"a\nb\r\nc", 100, "a <br REL>b\r <br REL>c"},
        {"ab\ncd", 6, "ab"},
        {"ab\ncd", 13, "ab <br REL>c"},
        {"ab\ncd", 14, "ab <br REL>cd"},
        {"", 1, ""},
        {"abcd", 5, "abcd"},  // without a break: kept whole while it fits
        {"abcd", 4, "abc"},
    };
    for (const Cas& c : casos) {
        std::string text = c.text;
        EXPECT_EQ(ConverteixSaltsAMarquesBR(text, c.mida), c.esperat) << c.text;
        EXPECT_LT(text.size(), c.mida);
    }
    std::string text = "x\ny\n\nz";
    ConverteixSaltsAMarquesBR(text, 100);
    EXPECT_EQ(ConverteixMarquesBRaSalts(text), "x\ny\n\nz");
    // Reading back ignores the capitals of the mark, takes the blank before it and unescapes
    // quotes; an unfinished mark stays as text.
    text = "a <BR rel>b \\\"q\\\" <br";
    EXPECT_EQ(ConverteixMarquesBRaSalts(text), "a\nb \"q\" <br");
    text = "plain text, no mark";
    EXPECT_EQ(ConverteixMarquesBRaSalts(text), "plain text, no mark");
}

TEST(Html, MarquesArgument)
{
    struct Cas {
        std::string text;
        int te;
        std::string valor;
    };
    // Inside a value a doubled closing bracket stands for one, and a single one ends the mark.
    // Five in a row are two pairs and the end, so the value is a and two brackets; two alone are a
    // pair without an end, hence no mark.
    const std::vector<Cas> casos = {
        {"doc.htm <ARG=a>>b>", 1, "a>b"},
        {"doc.htm <arg=x y> rest", 1, "x y"},
        {"<ARG=a>>>>>", 1, "a>>"},
        {"x<ARG=>", 1, ""},
        {"doc <ARG=abc", 0, ""},
        {"doc <ARG=a>>", 0, ""},
        {"doc", 0, ""},
    };
    for (const Cas& c : casos) {
        // An empty value comes both from an empty mark and from no mark, so only this call tells
        // them apart.
        EXPECT_EQ(TeMarcaArg(c.text, "<ARG="), c.te) << c.text;
        std::string text = c.text;
        EXPECT_EQ(ExtreuValorMarcaArg(text, "<ARG="), c.valor) << c.text;
    }
}

TEST(Html, Colors)
{
    struct Cas {
        std::string text;
        int resultat;
        ColorHTML color;
    };
    // Red is in the low byte, the reverse of the written order: Navy, #000080 in text, is the
    // number 0x800000.
    auto rgb = [](unsigned r, unsigned g, unsigned b) { return static_cast<ColorHTML>(r | (g << 8) | (b << 16)); };
    const std::vector<Cas> casos = {
        {"Navy", 0, rgb(0, 0, 128)},          {"#ff8000", 0, rgb(255, 128, 0)},
        {"#FF8000xyz", 0, rgb(255, 128, 0)},  {"#12", 1, 0},
        {"LightGrey", 0, rgb(211, 211, 211)}, {"lightgray", 1, 0},
        {"gray", 0, rgb(128, 128, 128)},      {"grey", 1, 0},
        {"#gg0000", 1, 0},                    {"ff8000", 1, 0},
        {"YellowGreen", 0, rgb(154, 205, 50)}, {"", 1, 0},
    };
    for (const Cas& c : casos) {
        // A nonzero start shows that a failed reading sets the colour to 0 instead of leaving it.
        ColorHTML color = 12345;
        EXPECT_EQ(DonaColorDeTextHTML(color, c.text), c.resultat) << c.text;
        EXPECT_EQ(color, c.color) << c.text;
    }
    EXPECT_EQ(EscriuColorHTML(rgb(1, 2, 255)), "#0102FF");
    EXPECT_EQ(LlegeixParellHexadecimal("fF"), 255);
    EXPECT_EQ(LlegeixParellHexadecimal("0a"), 10);
    EXPECT_EQ(LlegeixParellHexadecimal("g0"), -1);
    EXPECT_EQ(LlegeixParellHexadecimal("1"), -1);

    // The table: sorted names, each value reads and writes back the same.
    for (size_t i = 0; i < TaulaColorsHTML.size(); ++i) {
        const EntradaColorHTML& e = TaulaColorsHTML[i];
        if (i > 0) {
            // Strictly rising order also rules out repeated names. One side is made a string
            // because comparing two char pointers would compare addresses.
            EXPECT_LT(std::string(TaulaColorsHTML[i - 1].nom), e.nom);
        }
        EXPECT_LE(std::string(e.nom).size(), 20u);
        ColorHTML color;
        ASSERT_EQ(DonaColorDeTextHTML(color, e.nom), 0) << e.nom;
        EXPECT_EQ(EscriuColorHTML(color), e.valor) << e.nom;
    }
}

}  // namespace
