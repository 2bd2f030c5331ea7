// Path algebra that needs no file system: parts, roots, joins, simplification,
// relative forms of absolute paths, shortening, extensions and name tests.
// Every table row is checked as written (with '\') and again with every '\'
// turned into '/', since both separators must behave alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "general/cami.h"

namespace {

std::string Dretes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Runs a check on the row as written and on its '/' form.
template <typename Fila, typename Prova>
void AmbDosSeparadors(const Fila& fila, Prova prova)
{
    // The check gets a conversion to put around the fields that can hold separators, inputs and
    // expected texts alike, so one row serves both forms. The two lambdas have different types,
    // which is why a check takes conv as auto.
    prova(fila, [](const std::string& s) { return s; });
    prova(fila, [](const std::string& s) { return Dretes(s); });
}

struct FilaParts {
    std::string cami, nom, adreca, sense_separador, sense_extensio, extensio, arrel, arrel_unc;
    // 0 for a path that is no root, 1 for a root, 2 for a bare drive such as C:, which has no
    // separator. The empty path and a lone separator count as 1.
    int es_arrel;
    bool absolut;
};

// An extension has at most three characters here and belongs to the last element, so a.html and
// d.x\f have none. A share such as \\s\h is a root and still has the name h, while \\server
// without a share is absolute but has no root.
const FilaParts PARTS[] = {
    {R"(C:\dir\f.txt)", "f.txt", R"(C:\dir)", R"(C:\dir)", R"(C:\dir\f)", "txt", "C:", "", 0, true},
    {R"(C:\f.txt)", "f.txt", R"(C:\)", "C:", R"(C:\f)", "txt", "C:", "", 0, true},
    {"C:f.txt", "f.txt", "C:", "C:", "C:f", "txt", "C:", "", 0, true},
    {R"(C:\)", "", R"(C:\)", "C:", R"(C:\)", "", "C:", "", 1, true},
    {"C:", "", "C:", "C:", "C:", "", "C:", "", 2, true},
    {R"(\f.c)", "f.c", R"(\)", "", R"(\f)", "c", "", "", 0, false},
    {R"(\)", "", R"(\)", "", R"(\)", "", "", "", 1, false},
    {"", "", "", "", "", "", "", "", 1, false},
    {R"(\\s\h\f)", "f", R"(\\s\h\)", R"(\\s\h)", R"(\\s\h\f)", "", R"(\\s\h)", R"(\\s\h)", 0, true},
    {R"(\\s\h)", "h", R"(\\s\h\)", R"(\\s\h)", R"(\\s\h)", "", R"(\\s\h)", R"(\\s\h)", 1, true},
    {R"(\\s\h\d\f.c)", "f.c", R"(\\s\h\d)", R"(\\s\h\d)", R"(\\s\h\d\f)", "c", R"(\\s\h)", R"(\\s\h)", 0,
     true},
    {R"(\\server)", "server", R"(\)", R"(\)", R"(\\server)", "", "", "", 0, true},
    {R"(d\f)", "f", "d", "d", R"(d\f)", "", "", "", 0, false},
    {R"(d.x\f)", "f", "d.x", "d.x", R"(d.x\f)", "", "", "", 0, false},
    {R"(d\sub\)", "", R"(d\sub)", R"(d\sub)", R"(d\sub\)", "", "", "", 0, false},
    {"a.b.txt", "a.b.txt", "", "", "a.b", "txt", "", "", 0, false},
    {"a.html", "a.html", "", "", "a.html", "", "", "", 0, false},
    {"name.", "name.", "", "", "name", "", "", "", 0, false},
};

TEST(CamiParts, EveryKindOfPathThroughEverySplitter)
{
    for (const FilaParts& fila : PARTS) {
        AmbDosSeparadors(fila, [](const FilaParts& f, auto conv) {
            const std::string cami = conv(f.cami);
            SCOPED_TRACE(cami);
            EXPECT_EQ(DonaNomSenseAdreca(cami), f.nom);
            EXPECT_EQ(treu_adreca(cami), f.nom);
            EXPECT_EQ(DonaAdreca(cami), conv(f.adreca));
            EXPECT_EQ(DonaAdrecaSenseSeparador(cami), conv(f.sense_separador));
            EXPECT_EQ(TreuExtensio(cami), conv(f.sense_extensio));
            EXPECT_EQ(DonaExtensio(cami), f.extensio);
            EXPECT_EQ(DonaArrelCami(cami), conv(f.arrel));
            EXPECT_EQ(DonaArrelUNC(cami), conv(f.arrel_unc));
            EXPECT_EQ(EsArrelCami(cami), f.es_arrel);
            EXPECT_EQ(EsCamiAbsolut(cami), f.absolut);
        });
    }
}

TEST(CamiParts, SeparatorsOfThePathItself)
{
    // The first separator in the text decides, so a/b\c answers with a slash. A text without one
    // gives the backslash, unless the caller passes another default.
    EXPECT_EQ(DonaSeparadorCami(R"(a/b\c)"), '/');
    EXPECT_EQ(DonaSeparadorCami(R"(a\b/c)"), '\\');
    EXPECT_EQ(DonaSeparadorCami("abc"), '\\');
    EXPECT_EQ(DonaSeparadorCami("abc", '/'), '/');

    struct {
        std::string abans, treu, afegeix;
    } files[] = {
        {R"(C:\a\)", R"(C:\a)", R"(C:\a\)"},
        {R"(C:\a)", R"(C:\a)", R"(C:\a\)"},
        {R"(C:\)", R"(C:\)", R"(C:\)"},
        {R"(\)", R"(\)", R"(\)"},
        {R"(\\s\h\)", R"(\\s\h)", R"(\\s\h\)"},
        {R"(a\b)", R"(a\b)", R"(a\b\)"},
        {"", "", ""},
    };
    for (const auto& fila : files) {
        AmbDosSeparadors(fila, [](const auto& f, auto conv) {
            SCOPED_TRACE(conv(f.abans));
            std::string c = conv(f.abans);
            TreuSeparadorFinal(c);
            EXPECT_EQ(c, conv(f.treu));
            c = conv(f.abans);
            AfegeixSeparadorFinal(c);
            EXPECT_EQ(c, conv(f.afegeix));
        });
    }

    std::string c = "a";  // no separator of its own: the default one
    AfegeixSeparadorFinal(c);
    EXPECT_EQ(c, R"(a\)");

    c = R"(a/b\c)";
    PosaBarresInvertides(c);
    EXPECT_EQ(c, R"(a\b\c)");
    PosaBarresDretes(c);
    EXPECT_EQ(c, "a/b/c");
}

// A successful join cannot look like this, because < is not a valid path character.
constexpr const char* NUL = "<null>";

struct FilaUnio {
    std::string directori, nom;
    // Whether dots are resolved: with it, a\b and ..\x give a\x; without it, a\b\..\x. A lone dot
    // as the name disappears even without it.
    bool punts;
    std::string esperat;  // NUL: the join fails and leaves the name alone
};

// A climb that would pass the root is not done in part: C:\a with ..\..\x keeps both steps,
// although one of them could be taken. Three dots climb two levels, so C:\a\b\c with ...\x gives
// C:\a\x. The drive letter of C:x is compared with its case, so c:x is not joined to C:\w.
const FilaUnio UNIONS[] = {
    // Climbing with "..".
    {R"(C:\a\b)", R"(..\x)", true, R"(C:\a\x)"},
    {R"(a\b)", R"(..\..\x)", true, "x"},
    {R"(C:\)", R"(..\x)", true, R"(C:\..\x)"},
    {R"(C:\a)", R"(..\..\x)", true, R"(C:\a\..\..\x)"},
    {R"(C:\a\b\c)", R"(...\x)", true, R"(C:\a\x)"},
    {R"(C:\a)", R"(..\x)", true, R"(C:\x)"},
    {R"(C:\a\b\)", R"(..\x)", true, R"(C:\a\x)"},
    {R"(C:\a\b)", R"(..\.\..\x)", true, R"(C:\x)"},
    {R"(C:\a\b)", R"(..\..\..\x)", true, R"(C:\a\b\..\..\..\x)"},
    {R"(C:\a\b)", "..", true, R"(C:\a)"},
    {R"(C:\a)", "..", true, R"(C:\)"},
    {"C:a", R"(..\x)", true, "C:x"},
    {R"(\\s\h\a)", R"(..\x)", true, R"(\\s\h\x)"},
    {R"(\\s\h)", R"(..\x)", true, R"(\\s\h\..\x)"},
    {R"(a\b)", R"(..\x)", false, R"(a\b\..\x)"},
    {R"(C:\w)", R"(..x)", true, R"(C:\w\..x)"},
    // Roots of the directory before root-relative names.
    {R"(D:\w)", R"(\x)", false, R"(D:\x)"},
    {R"(\\srv\sh\w)", R"(\x)", false, R"(\\srv\sh\x)"},
    {R"(w\v)", R"(\x)", false, R"(\x)"},
    {R"(C:\w)", R"(\)", false, R"(C:\)"},
    {R"(\\s\h\w)", R"(\)", false, R"(\\s\h)"},
    {"w", R"(\)", false, R"(\)"},
    // Drive-relative and absolute names.
    {R"(C:\w)", "C:x", false, R"(C:\w\x)"},
    {R"(C:\w)", "D:x", false, "D:x"},
    {R"(C:\w)", "c:x", false, "c:x"},
    {R"(C:\w)", R"(D:\f)", false, R"(D:\f)"},
    {R"(C:\w)", R"(\\s\h\f)", false, R"(\\s\h\f)"},
    // Ordinary names.
    {R"(C:\w)", "*.*", false, R"(C:\w\*.*)"},
    {R"(C:\w\)", "f", false, R"(C:\w\f)"},
    {"C:", "f", false, "C:f"},
    {R"(C:\w)", R"(.\f)", true, R"(C:\w\f)"},
    {R"(C:\w)", R"(.\f)", false, R"(C:\w\.\f)"},
    {R"(.\C:\w)", "f", true, R"(C:\w\f)"},
    {R"(C:\w)", ".f", false, R"(C:\w\.f)"},
    {R"(C:\w\)", ".", false, R"(C:\w)"},
    {R"(C:\)", ".", false, R"(C:\)"},
    {"", R"(a\f)", false, R"(a\f)"},
    // URLs and addresses stay; bad names fail.
    {R"(C:\w)", "http://a.b/c", true, "http://a.b/c"},
    {R"(C:\w)", "www.orvalis.example", true, "www.orvalis.example"},
    {R"(C:\w)", "joe@orvalis.example", true, "joe@orvalis.example"},
    {R"(C:\w)", ":x", true, NUL},
    {R"(C:\w)", "<x", true, NUL},
};

TEST(CamiUnio, JoinsEveryKindOfDirectoryAndName)
{
    for (const FilaUnio& fila : UNIONS) {
        AmbDosSeparadors(fila, [](const FilaUnio& f, auto conv) {
            std::string nom = conv(f.nom);
            SCOPED_TRACE(conv(f.directori) + " + " + nom);
            const bool fet = AfegeixAdrecaANom(conv(f.directori), nom, f.punts);
            if (f.esperat == NUL) {
                EXPECT_FALSE(fet);
                // The name is both input and output, so a failure must not leave half a join in
                // it.
                EXPECT_EQ(nom, conv(f.nom));
            } else {
                EXPECT_TRUE(fet);
                EXPECT_EQ(nom, conv(f.esperat));
            }
        });
    }
}

TEST(CamiUnio, UsesTheDirectorysOwnSeparator)
{
    std::string nom = "f";
    ASSERT_TRUE(AfegeixAdrecaANom("C:/a", nom, false));
    EXPECT_EQ(nom, "C:/a/f");
    nom = R"(..\f)";
    ASSERT_TRUE(AfegeixAdrecaANom("C:/a/b", nom, true));
    EXPECT_EQ(nom, "C:/a/f");
}

TEST(CamiUnio, AJoinLongerThanAPathFails)
{
    // This makes 253 characters. With a separator and the 18 of the name the join would have 272,
    // more than MAX_CAMI, so it fails; with a one-letter name it has 255 and fits.
    const std::string directori = "C:\\" + std::string(250, 'd');
    std::string nom = "nom_prou_llarg.txt";
    EXPECT_FALSE(AfegeixAdrecaANom(directori, nom, true));
    EXPECT_EQ(nom, "nom_prou_llarg.txt");
    nom = "f";
    ASSERT_TRUE(AfegeixAdrecaANom(directori, nom, true));
    EXPECT_EQ(nom.size(), 255u);
    // The name fills the rest up to MAX_CAMI: a path of exactly that length is still accepted.
    nom = std::string(MAX_CAMI - directori.size() - 1, 'n');
    EXPECT_TRUE(AfegeixAdrecaANom(directori, nom, false));
    EXPECT_EQ(nom.size(), MAX_CAMI);
}

TEST(CamiSimplifica, RemovesDotsAndClimbsNamedElements)
{
    struct {
        // A climb takes away named elements: leading .. stay, and neither the root nor the share
        // is climbed over. Unlike the join, it goes as far as it can, so C:\a\..\..\b becomes
        // C:\..\b. Three dots take away two elements: a\b\c\...\d gives a\d.
        std::string abans, despres;
    } files[] = {
        {R"(a\.\b\..\c)", R"(a\c)"},
        {R"(..\a\..\b)", R"(..\b)"},
        {R"(..\..\a\..\b)", R"(..\..\b)"},
        {".", ""},
        {R"(.\a)", "a"},
        {R"(.\.\a)", "a"},
        {R"(a\.)", R"(a\)"},
        {R"(C:.\x)", "C:x"},
        {R"(C:\a\..\b)", R"(C:\b)"},
        {R"(C:\a\..\..\b)", R"(C:\..\b)"},
        {R"(a\b\c\...\d)", R"(a\d)"},
        {R"(a\b\..\..)", ""},
        {R"(\\s\h\a\..\b)", R"(\\s\h\b)"},
        {R"(\\s\h\..\x)", R"(\\s\h\..\x)"},
        {R"(\\s\h\a\..\..\x)", R"(\\s\h\..\x)"},
        {R"(\\s\.\x)", R"(\\s\.\x)"},
        {R"(.\\\s\h\..\x)", R"(\\s\h\..\x)"},
        {R"(C:\..\b)", R"(C:\..\b)"},
        {R"(a\.git\b\.\c)", R"(a\.git\b\.\c)"},
        {R"(a\b)", R"(a\b)"},
    };
    for (const auto& fila : files) {
        AmbDosSeparadors(fila, [](const auto& f, auto conv) {
            std::string c = conv(f.abans);
            SCOPED_TRACE(c);
            // The result reports whether the text changed, so a row with two equal columns expects
            // 0.
            EXPECT_EQ(SimplificaCami(c), f.abans != f.despres ? 1 : 0);
            EXPECT_EQ(c, conv(f.despres));
        });
    }
}

TEST(CamiRelatiu, RewritesAbsolutePathsAgainstABase)
{
    struct {
        // Elements shared at the start are dropped, a .. is written for each one left in the base,
        // and the rest of the path follows: from C:\a\b\c to C:\x\y that is three .. and then x\y.
        // Whole elements are compared, ignoring case, so C:\ab and C:\a share just the drive. A
        // path on another drive or server stays as given, which still counts as success.
        std::string base, cami, esperat;
    } files[] = {
        {R"(C:\a\b)", R"(C:\a\c\f)", R"(..\c\f)"},
        {R"(C:\a\b)", R"(C:\a\b)", "."},
        {R"(C:\a\b\)", R"(C:\a\b)", "."},
        {R"(C:\a\b)", R"(C:\a\b\)", "."},
        {R"(C:\a\b)", R"(C:\a\c\\)", R"(..\c)"},
        {R"(C:\a\b)", R"(D:\x)", R"(D:\x)"},
        {R"(C:\a)", R"(C:\a\b\f)", R"(b\f)"},
        {R"(c:\A\B)", R"(C:\a\b\F)", "F"},
        {R"(C:\a\b)", R"(C:\a)", ".."},
        {R"(C:\a\b\c)", R"(C:\x\y)", R"(..\..\..\x\y)"},
        {R"(C:\ab)", R"(C:\a\x)", R"(..\a\x)"},
        {R"(C:\ab)", R"(C:\a)", R"(..\a)"},
        {R"(C:\)", R"(C:\x)", "x"},
        {R"(\\s\h\a)", R"(\\s\h\b\f)", R"(..\b\f)"},
        {R"(\\s\h\a)", R"(\\S\H\a\f)", "f"},
        {R"(\\s\h\a)", R"(\\t\h\a)", R"(\\t\h\a)"},
    };
    for (const auto& fila : files) {
        AmbDosSeparadors(fila, [](const auto& f, auto conv) {
            std::string c = conv(f.cami);
            SCOPED_TRACE(conv(f.base) + " : " + c);
            ASSERT_TRUE(DonaCamiRelatiu(conv(f.base), c));
            EXPECT_EQ(c, conv(f.esperat));
        });
    }
    // An empty path is replaced by the base itself, not by the dot that a path equal to the base
    // gives.
    std::string buit;
    ASSERT_TRUE(DonaCamiRelatiu(R"(C:\a)", buit));
    EXPECT_EQ(buit, R"(C:\a)");
}

TEST(CamiRelatiu, FormsTheWayUp)
{
    // Directories become .. and the last name stays, so two directories give two steps. With a
    // separator at the end, as in the next check, there is no last name and both elements turn
    // into steps.
    EXPECT_EQ(FormaCamiAmunt(R"(a\b\f)"), R"(..\..\f)");
    EXPECT_EQ(FormaCamiAmunt("a/b/"), "../../");
    EXPECT_EQ(FormaCamiAmunt(R"(C:a\f)"), R"(C:..\f)");
    EXPECT_EQ(FormaCamiAmunt(R"(C:\a\f)"), R"(C:\a\f)");
    EXPECT_EQ(FormaCamiAmunt(R"(\\s\h\f)"), R"(\\s\h\f)");
    EXPECT_EQ(FormaCamiAmunt("f"), "f");
    EXPECT_EQ(FormaCamiAmunt(""), "");
}

TEST(CamiAbreujat, ShortensWithTheMarker)
{
    // This path has 28 characters, so at 28 it stays whole. At 27 a marker in place of alpha alone
    // would again need 28, so beta goes too, leaving 23. Below 23 gamma goes, below 17 the
    // separator of the root, below 16 the drive. When even the 14 of [...]\file.txt do not fit,
    // the last n characters are kept.
    const std::string llarg = R"(C:\alpha\beta\gamma\file.txt)";
    struct {
        std::string cami;
        size_t n;
        std::string esperat;
    } files[] = {
        {llarg, 28, llarg},
        {llarg, 27, R"(C:\[...]\gamma\file.txt)"},
        {llarg, 23, R"(C:\[...]\gamma\file.txt)"},
        {llarg, 22, R"(C:\[...]\file.txt)"},
        {llarg, 17, R"(C:\[...]\file.txt)"},
        {llarg, 16, R"(C:[...]\file.txt)"},
        {llarg, 14, R"([...]\file.txt)"},
        {llarg, 12, R"(..]\file.txt)"},
        {llarg, 5, "e.txt"},
        {R"(\\server\share\alpha\beta\f.txt)", 28, R"(\\server\share\[...]\f.txt)"},
        {R"(\\server\share\alpha\beta\gamma\f.txt)", 32, R"(\\server\share\[...]\gamma\f.txt)"},
        {R"(\alpha\beta\gamma\f.txt)", 20, R"([...]\gamma\f.txt)"},
        {R"(C:alpha\beta\f.txt)", 17, R"(C:[...]\f.txt)"},
        {"C:averyveryverylongname.txt", 12, "longname.txt"},
    };
    for (const auto& fila : files) {
        AmbDosSeparadors(fila, [](const auto& f, auto conv) {
            std::string c = conv(f.cami);
            SCOPED_TRACE(c + " to " + std::to_string(f.n));
            AbreujaCami(c, f.n);
            EXPECT_EQ(c, conv(f.esperat));
            EXPECT_LE(c.size(), f.n);
        });
    }
}

TEST(CamiExtensions, AddChangeAndFilter)
{
    struct {
        // AfegeixExtensio leaves a name that already ends in the extension, whatever its case, so
        // a.TXT stays; CanviaExtensio puts the given spelling in its place. A longer ending such
        // as .html does not count as an extension, so both append to a.html.
        std::string nom, extensio, afegida, canviada;
    } files[] = {
        {"a", "txt", "a.txt", "a.txt"},
        {"a", ".txt", "a.txt", "a.txt"},
        {"a.TXT", "txt", "a.TXT", "a.txt"},
        {"a.b", "txt", "a.b.txt", "a.txt"},
        {"a", "  ", "a", "a.  "},
        {R"(d.x\f)", "c", R"(d.x\f.c)", R"(d.x\f.c)"},
        {"a.html", "htm", "a.html.htm", "a.html.htm"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.nom + " " + f.extensio);
        std::string n = f.nom;
        AfegeixExtensio(n, f.extensio);
        EXPECT_EQ(n, f.afegida);
        n = f.nom;
        CanviaExtensio(n, f.extensio);
        EXPECT_EQ(n, f.canviada);
    }

    using namespace std::string_literals;
    // The filter holds pairs of description and pattern list, each text closed by a NUL, with one
    // more NUL at the end. The s suffix keeps the inner NULs; a string made from a plain literal
    // would stop at the first.
    const std::string taules = "Tables (*.dbf)\0*.dbf;*.DSN\0Access\0 *.mdb \0\0"s;
    const std::string tots = "Tables\0*.dbf\0All files\0*.*\0\0"s;
    const std::string sense_final = std::string(300, 'd') + "\0*.dbf\0\0"s;
    struct {
        // A name keeps its extension if a pattern lists it, whatever the case or the blanks around
        // the pattern, or if *.* is there. An empty filter lists nothing, so the extension goes.
        std::string nom, filtre, esperat;
    } filtres[] = {
        {"a.dbf", taules, "a.dbf"},  {"a.dsn", taules, "a.dsn"}, {"a.MDB", taules, "a.MDB"},
        {"a.txt", taules, "a"},      {"a.txt", tots, "a.txt"},   {"a.dbf", sense_final, "a"},
        {"a.dbf", "", "a"},
    };
    for (const auto& f : filtres) {
        SCOPED_TRACE(f.nom);
        std::string n = f.nom;
        TreuExtensioForaDelFiltre(n, f.filtre);
        EXPECT_EQ(n, f.esperat);
    }

    // Document extensions may have four characters and a longer one is cut, so markdown gives
    // mark. The fragment after # must not take part; otherwise the last dot of a.htm#sec.2 would
    // give 2.
    EXPECT_EQ(DonaExtensioDocument("http://orvalis.example/doc/a.html#top"), "html");
    EXPECT_EQ(DonaExtensioDocument(R"(doc\a.b.jpeg)"), "jpeg");
    EXPECT_EQ(DonaExtensioDocument("a.markdown"), "mark");
    EXPECT_EQ(DonaExtensioDocument(R"(x.y\a)"), "");
    EXPECT_EQ(DonaExtensioDocument("a.htm#sec.2"), "htm");
}

TEST(CamiNoms, ValidCharactersAnd83)
{
    for (unsigned char c = 1; c < 32; ++c) {
        EXPECT_FALSE(EsCaracterValidNomFitxer(static_cast<char>(c)));
        EXPECT_FALSE(EsCaracterValidPatroFitxer(static_cast<char>(c)));
        EXPECT_FALSE(EsCaracterValidCami(static_cast<char>(c)));
    }
    struct {
        char c;
        // The three tests widen from left to right: patterns add * and ?, paths also the
        // separators and the colon. \xE9 is negative where char is signed, and must not be taken
        // for a control character below 32.
        bool nom, patro, cami;
    } files[] = {
        {'a', true, true, true},     {'\xE9', true, true, true}, {' ', true, true, true},
        {'*', false, true, true},    {'?', false, true, true},   {'\\', false, false, true},
        {'/', false, false, true},   {':', false, false, true},  {'"', false, false, false},
        {'<', false, false, false},  {'>', false, false, false}, {'|', false, false, false},
        {'.', true, true, true},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(1, f.c));
        EXPECT_EQ(EsCaracterValidNomFitxer(f.c), f.nom);
        EXPECT_EQ(EsCaracterValidPatroFitxer(f.c), f.patro);
        EXPECT_EQ(EsCaracterValidCami(f.c), f.cami);
    }
    EXPECT_FALSE(EsNomFitxerValid("a*b"));
    EXPECT_TRUE(EsNomFitxerValid("a b.txt"));

    struct {
        std::string cami;
        // An element may have eight characters, then a dot and three more. The server and the
        // share of a UNC path are exempt, and .. passes although it has two dots.
        bool es83;
    } noms[] = {
        {R"(C:\PROGRA~1\FILE.TXT)", true},
        {R"(C:\Program Files\x)", false},
        {"a.b.c", false},
        {"abcdefgh.txt", true},
        {"abcdefghi.txt", false},
        {"a.html", false},
        {R"(\\server-long\share-long\a.txt)", true},
        {R"(..\a.txt)", true},
    };
    for (const auto& f : noms) {
        AmbDosSeparadors(f, [](const auto& fila, auto conv) {
            SCOPED_TRACE(conv(fila.cami));
            EXPECT_EQ(EsNomFormat83(conv(fila.cami)), fila.es83);
        });
    }
}

TEST(CamiNoms, UrlPrefixes)
{
    struct {
        std::string text;
        bool adreces;
        int esperat;
    } files[] = {
        {"HTTP://x", false, 5},      {"https://x", false, 6},   {"ftp://x", false, 4},
        {"mailto:a@b.c", false, 7},  {"telnet:x", false, 7},    {"news:x", false, 5},
        {"gopher:x", false, 7},      {"javascript:x", false, 11}, {"www.x.org", false, 0},
        {"WWW.x.org", true, 4},      {"a@b.c", true, -1},       {"a@b.c", false, 0},
        {"a b@c.d", true, 0},        {"a.b@c", true, 0},        {R"(C:\x)", true, 0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(DonaLongitudPrefixURL(f.text, f.adreces), f.esperat);
    }
}

TEST(CamiNoms, Quotes)
{
    struct {
        // Blanks at the ends go first and do not count, so quotes are added just when a blank is
        // left inside. A text already in quotes gets no second pair.
        std::string abans, despres;
    } files[] = {
        {"  a b\t", "\"a b\""}, {"\"a b\"", "\"a b\""}, {"ab", "ab"}, {" ab ", "ab"}, {"\t", ""},
    };
    for (const auto& f : files) {
        std::string t = f.abans;
        PosaEntreCometesSiTeEspais(t);
        EXPECT_EQ(t, f.despres);
        t = f.abans;
        PosaEntreCometesAmpliant(t);
        EXPECT_EQ(t, f.despres);
    }
    EXPECT_FALSE(TeEspais(" a\t"));
    EXPECT_TRUE(TeEspais("a b"));
    std::string t = "\"a\"b\"";
    // The quote inside the text goes too, not just the outer pair.
    TreuTotesLesCometes(t);
    EXPECT_EQ(t, "ab");
}

}  // namespace
