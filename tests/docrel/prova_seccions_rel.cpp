// The value forms of the REL metadata sections: suffixes, free texts, reals
// and tolerances, codes and paths; and the seeded round trip of texts,
// quality trees and lineages through a REL, checked by an independent reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/majuscules.h"
#include "docrel/llinatge.h"
#include "docrel/metadata.h"
#include "dbf/qualitat.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "prova_metadades_comu.h"

namespace {

using Seccions = std::map<std::string, std::map<std::string, std::string>>;

// An independent reader of a REL: section headers, "key=value" lines, blanks
// around values dropped and one pair of enclosing quotes removed; then the
// REL line mark becomes CR LF and a backslash before a quote goes.
Seccions LlegeixRELIndependent(const std::string& contingut)
{
    Seccions s;
    std::string seccio;
    size_t i = 0;
    while (i < contingut.size()) {
        // A last line with no LF still counts: the end of the text stands in for the LF, and i
        // then passes the size and ends the loop.
        size_t fi = contingut.find('\n', i);
        if (fi == std::string::npos)
            fi = contingut.size();
        std::string linia = contingut.substr(i, fi - i);
        i = fi + 1;
        if (!linia.empty() && linia.back() == '\r')
            linia.pop_back();
        // Only a ';' in the first column makes a comment line; one inside a value, as in
        // "k=v;[s]", is plain text.
        if (linia.empty() || linia[0] == ';')
            continue;
        if (linia[0] == '[') {
            // For "[S]" the bracket is at 2, so one character is taken from position 1. With no
            // ']' the rest of the line becomes the name.
            seccio = linia.substr(1, linia.find(']') - 1);
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them without being quoted.
        const size_t igual = linia.find('=');
        if (igual == std::string::npos)
            continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        // Only spaces are dropped, never tabs. This must come before the quotes are looked at,
        // since the quotes are what protects the blanks at either end of a text.
        while (!valor.empty() && valor.front() == ' ')
            valor.erase(0, 1);
        while (!valor.empty() && valor.back() == ' ')
            valor.pop_back();
        // One pair only: ""x"" becomes "x", so a text with quotes of its own keeps them. The size
        // test leaves a value that is a single quote as it is.
        if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') && valor.back() == valor.front())
            valor = valor.substr(1, valor.size() - 2);
        std::string text;
        for (size_t k = 0; k < valor.size();) {
            // The space before the mark is part of it, which makes nine characters: "a <br REL>b"
            // gives a, CR LF, b, with no blank left after the a. Letter case is ignored.
            if (valor.size() - k >= 9 && strncasecmp(valor.c_str() + k, " <br REL>", 9) == 0) {
                text += "\r\n";
                k += 9;
            } else if (valor[k] == '\\' && k + 1 < valor.size() && valor[k + 1] == '"') {
                // A backslash goes only when a quote comes right after it. In a\\"b the first one
                // is followed by another backslash and stays, the second one goes, and the text is
                // a\"b.
                text += '"';
                k += 2;
            } else {
                text += valor[k++];
            }
        }
        // A key seen twice in a section keeps its last value, and keys before the first header go
        // under an empty section name.
        s[seccio][clau] = text;
    }
    return s;
}

// CR LF, a lone CR and a lone LF as CR LF: how a text reads back.
std::string NormalitzaSalts(const std::string& text)
{
    std::string r;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // The LF of a pair is skipped here, so CR LF counts as one break. CR CR and LF CR have
            // no such pair and give two breaks each.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            r += "\r\n";
        } else {
            r += text[i];
        }
    }
    return r;
}

class ProvaSeccionsREL : public ProvaMetadades {
protected:
    void ComprovaAnadaITornada(uint32_t llavor, bool oem);
};

TEST_F(ProvaSeccionsREL, SufixosDIdiomaINomsNumerats)
{
    // The first language has no suffix unless the flag asks for it. The other codes come out in
    // lower case, except that the call with index 3 gives "_alt" and not the code.
    EXPECT_EQ(DonaSufixIdiomaREL("cat", 0, 0), "");
    EXPECT_EQ(DonaSufixIdiomaREL("cat", 0, SUFIX_PRIMER_IDIOMA), "_cat");
    EXPECT_EQ(DonaSufixIdiomaREL("ENG", 1, 0), "_eng");
    EXPECT_EQ(DonaSufixIdiomaREL("Spa", 2, 0), "_spa");
    EXPECT_EQ(DonaSufixIdiomaREL("fra", 3, 0), "_alt");
    EXPECT_EQ(ClauNumerada("Ciclat", 12), "Ciclat12");
}

TEST_F(ProvaSeccionsREL, FormaDelsTextos)
{
    struct Cas {
        std::string text, valor;
    };
    // Quotes are put around a value that would otherwise lose something on reading: a blank at an
    // end, a break at the start (its mark begins with a space), or a matching pair of quotes of
    // its own. The ends of 'x" differ, so it stays bare. A backslash is doubled only before a
    // quote, which is why a\b does not change.
    const std::vector<Cas> casos = {
        {"pla", "pla"},
        {"", ""},
        {"a\r\nb", "a <br REL>b"},
        {"a\rb\nc", "a <br REL>b <br REL>c"},
        {"\r\nx", "\" <br REL>x\""},
        {" x", "\" x\""},
        {"x\t", "\"x\t\""},
        {"\"x\"", "\"\"x\"\""},
        {"'x'", "\"'x'\""},
        {"'x\"", "'x\""},
        {"a\\\"b", "a\\\\\"b"},
        {"a\\b", "a\\b"},
        {"k=v;[s]", "k=v;[s]"},
    };
    for (const Cas& c : casos) {
        EXPECT_EQ(TextAValorREL(c.text), c.valor) << c.text;
    }
    // The mark is known in either case, and one at the very end still gives a break.
    EXPECT_EQ(ValorRELAText("a <BR rel>b <br REL>"), "a\r\nb\r\n");
    // A lone CR kept by the INI reader, and a CR before a mark, are one line
    // break each, as the writer takes them: the text reads back the same.
    EXPECT_EQ(ValorRELAText("a\rb\r"), "a\r\nb\r\n");
    EXPECT_EQ(ValorRELAText("a\r <br REL>b"), "a\r\nb");
    for (const char* valor : {"a\rb", "a\r <br REL>b", "a\r\rb"})
        EXPECT_EQ(ValorRELAText(TextAValorREL(ValorRELAText(valor))), ValorRELAText(valor)) << valor;
    // The reverse of the a\"b row above: the backslash next to the quote goes, and the one before
    // the c stays.
    EXPECT_EQ(ValorRELAText("a\\\\\"b\\c"), "a\\\"b\\c");
}

TEST_F(ProvaSeccionsREL, TextAbsentBuitILlarg)
{
    const std::string rel = Nom("t.rel");
    const std::string llarg(3000, 'x');
    ASSERT_EQ(EscriuTextREL("S", "buit", std::string(), rel), 0);
    // Over 6000 characters in a single value, to show that neither the writer nor the default read
    // limit cuts it.
    ASSERT_EQ(EscriuTextREL("S", "llarg", llarg + "\r\n" + llarg, rel), 0);
    ASSERT_EQ(EscriuTextREL("S", "esborrat", std::string("x"), rel), 0);
    // Writing no value over a key that exists deletes the key; it does not leave it empty.
    ASSERT_EQ(EscriuTextREL("S", "esborrat", std::nullopt, rel), 0);
    Desa("t.rel");
    // An empty value and a missing key must stay apart: the first reads as an empty text, the
    // second as no text at all.
    EXPECT_EQ(LlegeixTextREL("S", "buit", rel), std::optional<std::string>(""));
    EXPECT_EQ(LlegeixTextREL("S", "absent", rel), std::nullopt);
    EXPECT_EQ(LlegeixTextREL("S", "esborrat", rel), std::nullopt);
    EXPECT_EQ(LlegeixTextREL("S", "llarg", rel), llarg + "\r\n" + llarg);
    // A limit of 11 returns 10 characters, so the limit counts one place more than the text it
    // lets through.
    EXPECT_EQ(LlegeixTextREL("S", "llarg", rel, 11), std::string(10, 'x'));
}

TEST_F(ProvaSeccionsREL, RealsTolerancesCodisICamins)
{
    EXPECT_EQ(FormataRealREL(0.5), "0.5");
    EXPECT_EQ(FormataRealREL(1234.0), "1234");
    // Whole numbers take a shorter way to the same text as the general form.
    for (double v : {0.0, -0.0, 1.0, -7.0, 400123.0, 4.5e6, 1e14, 999999999999999.0, -999999999999999.0, 1e15, 0.5,
                     -2.25, 1e20, 123456789.125}) {
        // The values sit on both sides of 15 digits: 999999999999999 has 15 and 1e15 has 16. With
        // 6 digits, 4.5e6 has more than were asked for, and both ways must still give the same
        // text.
        for (int digits : {15, 16, 6}) {
            std::string general = FormataRealDigitsSignificatius(digits, v);
            EXPECT_EQ(FormataRealREL(v, digits), TreuZerosDecimalsFinals(general)) << v << " " << digits;
        }
    }
    // A size of 1e300, with either sign, and NaN stand for a real that is not set. Zero is a value
    // like any other.
    EXPECT_FALSE(EsRealPosat(1e300));
    EXPECT_FALSE(EsRealPosat(-1e300));
    EXPECT_FALSE(EsRealPosat(NAN));
    EXPECT_TRUE(EsRealPosat(0));
    // Compared with == and no margin: 0.1 + 0.2 needs 17 significant digits to come back as itself
    // and not as 0.3, and 5e-324 is the smallest positive double.
    for (double v : {1e-7, 1e20, 0.1 + 0.2, 123456789.123456789, 5e-324, 0.0})
        EXPECT_EQ(LlegeixRealExacte(FormataRealExacte(v)), v) << FormataRealExacte(v);
    // The whole text has to be a number; a valid beginning such as 1.5 is not enough.
    EXPECT_EQ(LlegeixRealExacte("1.5x"), std::nullopt);
    EXPECT_EQ(LlegeixRealExacte(""), std::nullopt);
    EXPECT_EQ(FormataCodiREL(6), "006");

    const std::string rel = Nom("sub\\c.rel");
    std::filesystem::create_directories(Cami("sub"));
    ASSERT_EQ(EscriuRealREL("S", "r", 2.25, rel), 0);
    // A real that is not set still returns 0, as a success, but leaves no key in the file, as
    // checked below.
    ASSERT_EQ(EscriuRealREL("S", "no", 1e300, rel), 0);
    // Paths are stored relative to the folder of the REL, here "sub": a file deeper down loses
    // that prefix, and one a level up gets "..\". Reading joins them to the folder again.
    ASSERT_EQ(EscriuCamiREL("S", "cami", Nom("sub\\dades\\a.img"), rel), 0);
    ASSERT_EQ(EscriuCamiREL("S", "amunt", Nom("b.pol"), rel), 0);
    const std::string text = Desa("sub/c.rel");
    EXPECT_NE(text.find("r=2.25"), std::string::npos);
    EXPECT_EQ(text.find("no="), std::string::npos);
    const Seccions s = LlegeixRELIndependent(text);
    EXPECT_EQ(s.at("S").at("cami"), "dades\\a.img");
    EXPECT_EQ(s.at("S").at("amunt"), "..\\b.pol");
    EXPECT_EQ(LlegeixRealREL("S", "r", 0, rel), 2.25);
    // The path read may differ in letter case from the one written, so only the letters are
    // compared.
    EXPECT_TRUE(IgualsSenseMajusculesASCII(LlegeixCamiREL("S", "cami", rel), Nom("sub\\dades\\a.img")));
    EXPECT_TRUE(IgualsSenseMajusculesASCII(LlegeixCamiREL("S", "amunt", rel), Nom("b.pol")));
}

TEST_F(ProvaSeccionsREL, UnSaltDeLiniaNoTrencaElFitxer)
{
    // The INI call alone refuses a line break; the text writer stores it.
    const std::string rel = Nom("s.rel");
    // The two calls report in opposite ways: 0 means refused here, while for EscriuTextREL below
    // it means written.
    EXPECT_EQ(EscriuCadenaINI("S", "k", "a\nb", rel), 0);
    ASSERT_EQ(EscriuTextREL("S", "k", std::string("a\n[X]\nb=c"), rel), 0);
    const Seccions s = LlegeixRELIndependent(Desa("s.rel"));
    // With a raw line break, "[X]" would start a line and open a section, and "b=c" would become a
    // key of it. As a mark, the break keeps everything in the value of k.
    EXPECT_EQ(s.count("X"), 0u);
    EXPECT_EQ(s.at("S").at("k"), "a\r\n[X]\r\nb=c");
}

// ---- the seeded round trip ----

class Generador {
public:
    Generador(uint32_t llavor, bool oem) : rng_(llavor)
    {
        // c is an int so that the loop can pass 0xFF and end; a char would wrap round.
        for (int c = 0x20; c <= 0xFF; ++c) {
            std::string t(1, static_cast<char>(c));
            // In OEM mode, a character that does not survive the way to OEM and back is left out:
            // the character set would change it, whatever the REL code does.
            if (oem) {
                std::string o = t;
                ConverteixANSIaOEM(o);
                ConverteixOEMaANSI(o);
                if (o != t)
                    continue;
            }
            alfabet_.push_back(static_cast<char>(c));
        }
        // Characters that mean something in an INI file are added on top of those of the loop, so
        // that they are drawn more often. The tab, being below 0x20, gets in only here.
        for (char c : {'=', ';', '[', ']', '"', '\'', '\\', ' ', '\t'})
            alfabet_.push_back(c);
    }
    // Both ends are included, so Fins(3) has four results and is zero one time in four. The
    // standard leaves the method of the distribution open, so the same seed may give other data
    // with another standard library.
    size_t Fins(size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng_); }
    std::string Text(size_t max, bool salts)
    {
        std::string t;
        const size_t n = Fins(max);
        for (size_t i = 0; i < n; ++i) {
            // There are 41 results: one gives a CR LF and one a lone CR or LF, so about one draw
            // in twenty is a break when breaks are allowed.
            const size_t tria = Fins(40);
            if (salts && tria == 0)
                t += "\r\n";
            else if (salts && tria == 1)
                t += (Fins(1) ? "\r" : "\n");
            else
                t += alfabet_[Fins(alfabet_.size() - 1)];
        }
        // Four times in seven the ends get a blank, a tab or quotes, the forms the writer must
        // protect. This may add two characters beyond max, so callers with a hard limit must cut
        // the text.
        switch (Fins(6)) {
        case 0: t = " " + t; break;
        case 1: t += "\t"; break;
        case 2: t = "\"" + t + "\""; break;
        case 3: t = "'" + t + "'"; break;
        default: break;
        }
        return t;
    }
    // A name that no other of its level shares and that is no reference.
    std::string Nom(size_t i)
    {
        // The leading letter keeps the name from being blank or opening with a quote. The index
        // tells siblings apart only while it has one digit: "n1" followed by a random "0" would
        // equal "n10".
        return "n" + std::to_string(i) + Text(12, true);
    }

private:
    std::mt19937 rng_;
    std::vector<char> alfabet_;
};

ArbreQualitat ArbreAleatori(Generador& g)
{
    ArbreQualitat a;
    // One to three, here and at the two levels below, so no parameter or indicator is ever without
    // children.
    const size_t np = 1 + g.Fins(2);
    for (size_t i = 0; i < np; ++i) {
        ParametreQualitat p;
        p.Parameter.text = g.Nom(i);
        const size_t ni = 1 + g.Fins(2);
        for (size_t j = 0; j < ni; ++j) {
            IndicadorQualitat ind;
            ind.Indicator.text = g.Nom(j);
            const size_t nm = 1 + g.Fins(2);
            for (size_t k = 0; k < nm; ++k) {
                MesuraQualitat m;
                m.Measure.text = g.Nom(k);
                // The index goes from 0 to 3, one for each letter, and never reaches the closing
                // null. An 'L' measure takes only "1" or "0" and has no units.
                m.TypeValues = "CLNF"[g.Fins(3)];
                if (m.TypeValues == 'L') {
                    m.ResultValue = g.Fins(1) ? "1" : "0";
                } else {
                    // The cut is needed because Text may go two characters over the length asked
                    // for.
                    m.ResultValue = g.Text(MAX_RESULT_VALUE, false).substr(0, MAX_RESULT_VALUE);
                    m.ResultUnits = g.Text(30, false);
                }
                ind.Measure.push_back(m);
            }
            p.Indicator.push_back(ind);
        }
        a.Parameter.push_back(p);
    }
    return a;
}

Llinatge LlinatgeAleatori(Generador& g, const IdiomesMetaDades& idiomes)
{
    Llinatge l;
    // Languages without a code get no texts, so the comparison never expects one from them.
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
        if (idiomes[i].codi.empty())
            continue;
        // Unset one time in four. A text that is set may still be empty, which is a different
        // case.
        if (g.Fins(3))
            l.LineageStatement[i] = g.Text(80, true);
        if (g.Fins(3))
            l.DescripcioFonts[i] = g.Text(80, true);
    }
    const size_t n = g.Fins(3);
    for (size_t s = 0; s < n; ++s) {
        ProcesLlinatge p;
        if (g.Fins(2))
            p.history = g.Text(40, true);
        if (g.Fins(2))
            p.purpose = g.Text(40, true);
        if (g.Fins(1)) {
            DadesOrganisme o;
            o.role = static_cast<uint8_t>(g.Fins(NOMBRE_CODIS_ROL - 1));
            // The fixed letters, one at the start and one at the end, keep both names from being
            // empty or blank while leaving the other end free for blanks and quotes.
            o.OrganisationName = "o" + g.Text(60, true);
            o.IndividualName = g.Text(40, true) + "i";
            p.Organisme.push_back(o);
        }
        // A step that holds a date always has a key.
        p.date.Inici.AnyData = static_cast<int16_t>(1990 + g.Fins(30));
        p.date.Inici.Mes = static_cast<uint8_t>(1 + g.Fins(11));
        // Days stop at 28, so the date exists in every month.
        p.date.Inici.Dia = static_cast<uint8_t>(1 + g.Fins(27));
        const double valors[] = {1e-7, 1e20, 0.1 + 0.2, 0, 2.5, 1234567.890123};
        const size_t nt = g.Fins(3);
        for (size_t t = 0; t < nt; ++t) {
            std::string nom = g.Text(MAX_NOM_TOLERANCIA - 2, false);
            // The letter and at most MAX_NOM_TOLERANCIA - 1 characters: the name reaches the limit
            // but never passes it, and is never empty. The value may be 0, which must not be taken
            // for one that is not set.
            p.Tolerance.push_back({"t" + nom.substr(0, MAX_NOM_TOLERANCIA - 1), valors[g.Fins(5)]});
        }
        l.Process.push_back(p);
    }
    return l;
}

// The lineage as it reads back: texts with their line breaks as CR LF.
Llinatge LlinatgeLlegible(Llinatge l)
{
    // Works on the copy that was passed in, so the caller keeps the lineage as it was written. A
    // text that is not set stays so.
    auto normalitza = [](std::optional<std::string>& t) {
        if (t)
            t = NormalitzaSalts(*t);
    };
    for (auto& t : l.LineageStatement)
        normalitza(t);
    for (auto& t : l.DescripcioFonts)
        normalitza(t);
    for (ProcesLlinatge& p : l.Process) {
        normalitza(p.history);
        normalitza(p.purpose);
        for (DadesOrganisme& o : p.Organisme) {
            o.OrganisationName = NormalitzaSalts(o.OrganisationName);
            o.IndividualName = NormalitzaSalts(o.IndividualName);
        }
    }
    return l;
}

// One seed decides everything: the languages, the suffix flag, the texts, the tree and the
// lineage. All of it is written to a single REL and read back by the library, and the plain texts
// also by the independent reader, so that a writer and a reader with the same mistake cannot hide
// it from each other.
void ProvaSeccionsREL::ComprovaAnadaITornada(uint32_t llavor, bool oem)
{
    Generador g(llavor, oem);
    const std::string rel = Nom("p.rel");
    IdiomesMetaDades idiomes{};
    idiomes[0].codi = "cat";
    idiomes[1].codi = "eng";
    if (g.Fins(1))
        idiomes[2].codi = "fra";
    const unsigned flags = g.Fins(1) ? SUFIX_PRIMER_IDIOMA : 0;

    std::vector<std::optional<std::string>> textos;
    for (size_t i = 0; i < 30; ++i)
        textos.push_back(g.Fins(8) ? std::optional<std::string>(g.Text(60, true)) : std::nullopt);
    const ArbreQualitat arbre = ArbreAleatori(g);
    const Llinatge llinatge = LlinatgeAleatori(g, idiomes);

    ASSERT_EQ(EscriuValorREL("VERSIO", "VersMetaDades", std::string("5"), rel), 0);
    for (size_t i = 0; i < textos.size(); ++i)
        ASSERT_EQ(EscriuTextREL("TEXTOS", ClauNumerada("k", i + 1), textos[i], rel), 0);
    ASSERT_EQ(EscriuArbreQualitat(arbre, "Q", rel), 0);
    ASSERT_EQ(EscriuLlinatge(llinatge, rel, idiomes, flags), 0);
    std::string fitxer = Desa("p.rel");
    // Reset after the writes, so that the reads below do not rest on what the writes left in
    // memory.
    ReiniciaCauINI();
    // Only this copy of the text is converted, for the independent reader, whose results are
    // compared with ANSI texts. The library reads the file itself and has to convert on its own.
    if (oem)
        ConverteixOEMaANSI(fitxer);

    const Seccions independent = LlegeixRELIndependent(fitxer);
    for (size_t i = 0; i < textos.size(); ++i) {
        const std::string clau = ClauNumerada("k", i + 1);
        const std::optional<std::string> llegit = LlegeixTextREL("TEXTOS", clau, rel);
        if (!textos[i]) {
            EXPECT_EQ(llegit, std::nullopt) << clau;
            continue;
        }
        EXPECT_EQ(llegit, NormalitzaSalts(*textos[i])) << clau;
        ASSERT_TRUE(independent.count("TEXTOS") && independent.at("TEXTOS").count(clau)) << clau;
        EXPECT_EQ(independent.at("TEXTOS").at(clau), NormalitzaSalts(*textos[i])) << clau;
    }

    ArbreQualitat arbre_llegit;
    LlegeixArbreQualitat(arbre_llegit, "Q", rel);
    // Only the names need their breaks made equal: result values and units were drawn without any.
    ArbreQualitat esperat_arbre = arbre;
    for (ParametreQualitat& p : esperat_arbre.Parameter) {
        p.Parameter.text = NormalitzaSalts(p.Parameter.text);
        for (IndicadorQualitat& ind : p.Indicator) {
            ind.Indicator.text = NormalitzaSalts(ind.Indicator.text);
            for (MesuraQualitat& m : ind.Measure)
                m.Measure.text = NormalitzaSalts(m.Measure.text);
        }
    }
    // This call gives 1 for equal trees, while ComparaLlinatges below gives 0 for equal lineages.
    EXPECT_EQ(SonIgualsArbresQualitat(arbre_llegit, esperat_arbre), 1);
    // Stops here if the sizes differ, since the loop below indexes both trees. The loop shows the
    // two names when they are not the same.
    ASSERT_EQ(arbre_llegit.Parameter.size(), arbre.Parameter.size());
    for (size_t i = 0; i < arbre.Parameter.size(); ++i)
        EXPECT_EQ(arbre_llegit.Parameter[i].Parameter.text, NormalitzaSalts(arbre.Parameter[i].Parameter.text));

    Llinatge llegit;
    LlegeixLlinatge(llegit, rel, idiomes, flags);
    const Llinatge esperat = LlinatgeLlegible(llinatge);
    EXPECT_EQ(ComparaLlinatges(llegit, esperat, 0), 0);
    // Bounded by both lineages, because the check above does not stop the test when they differ.
    // The values must be exactly equal.
    for (size_t i = 0; i < esperat.Process.size() && i < llegit.Process.size(); ++i)
        for (size_t t = 0; t < esperat.Process[i].Tolerance.size() && t < llegit.Process[i].Tolerance.size(); ++t)
            EXPECT_EQ(llegit.Process[i].Tolerance[t].value, esperat.Process[i].Tolerance[t].value);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaSeccionsREL, AnadaITornadaAmbLlavorsANSI)
{
    for (uint32_t llavor = 1; llavor <= 40; ++llavor) {
        // Adds the seed to any failure message, so that the run can be repeated with that seed
        // alone.
        SCOPED_TRACE(llavor);
        ComprovaAnadaITornada(llavor, false);
        // Each seed starts without a file; otherwise keys or steps left by a longer record could
        // be read as part of the next one. A failed ASSERT only leaves the helper, so this still
        // runs and the loop goes on.
        ReiniciaCauINI();
        std::filesystem::remove(Cami("p.rel"));
    }
}

TEST_F(ProvaSeccionsREL, AnadaITornadaAmbLlavorsOEM850)
{
    // Set before the first seed, because the generator tries the OEM conversion on each character
    // when it is built.
    PosaJocsCaracPerDefecte("850", "850");
    for (uint32_t llavor = 100; llavor <= 120; ++llavor) {
        SCOPED_TRACE(llavor);
        ComprovaAnadaITornada(llavor, true);
        ReiniciaCauINI();
        std::filesystem::remove(Cami("p.rel"));
    }
}

}  // namespace
