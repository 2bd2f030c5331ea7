// HTML shown in the rich-edit control model: measuring, text and formats,
// lists, links, the link tables and the link window procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/htm2rich.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace {

// Shows small pieces of HTML in a model of the rich-edit control and checks what the control holds
// afterwards: text, character runs, paragraphs and recorded links. Most tests go through Mostra
// and then read the control by position or by a piece of its text; the measuring test passes no
// control and compares only the counts and the title. Links take a longer path: the display stores
// them in the tables of the global Htm2rich, the installed window procedure finds them again from
// a mouse point, and the ObreEnllac hook receives the target. That global state is why each
// fixture test starts and ends with a reset.
constexpr ColorHTML BLAU = 0xFF0000;
// Red sits in the low byte and blue in the high one, so the HTML colour #000011 is expected as
// 0x110000.
constexpr ColorHTML VERMELL = 0x0000FF;

class ProvaHtm2rich : public SistemaProva {
protected:
    // The catalogue is opened before the language is chosen, and the module and the control are
    // reset last. English matters to the test that looks for a message text in the transcript.
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova_htm2rich.exe"), SENSE_STB_PRIVAT), 0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        ReiniciaHtm2rich();
        // The list is static and outlives the fixture object, so it may still hold links opened by
        // an earlier test.
        Oberts().clear();
        RestableixControlRich(&control);
    }
    void TearDown() override
    {
        ReiniciaHtm2rich();
        SistemaProva::TearDown();
    }

    // Shows html with a fixed owner name, which the link tests expect back, and with CR LF as the
    // line break, which is why a break counts two characters. Gives the character count of the
    // display.
    int Mostra(const std::string& html, unsigned flags = 0, SortidaHTMLRich* sortida = nullptr)
    {
        return MostraHTMLEnRichEdit(&control, html, "c:\\dades\\taula.dbf", "\r\n", flags, sortida);
    }
    // The format the character at a position took.
    FormatCaracterRich FormatA(size_t posicio) const
    {
        // A run covers its start up to, but not including, start + longitud. A position in no run
        // is reported as a failure and gets an empty format.
        for (const TramRich& t : control.trams)
            if (posicio >= t.inici && posicio < t.inici + t.longitud)
                return t.format;
        ADD_FAILURE() << "no text at " << posicio;
        return {};
    }
    // Finds the first place where the text occurs, turns it into a line number and takes the
    // paragraph of that index. The search minds case, so "T" does not stop at "two".
    FormatParagrafRich ParagrafDe(const std::string& text) const
    {
        size_t p = control.text.find(text);
        EXPECT_NE(p, std::string::npos) << text;
        return control.paragrafs.at(static_cast<size_t>(DonaLiniaDeCaracterRich(&control, static_cast<long>(p))));
    }

    struct Obert {
        std::string desti, propietari;
    };
    // A static list inside a function, so that Obre, which has no fixture object, can reach it.
    static std::vector<Obert>& Oberts()
    {
        static std::vector<Obert> oberts;
        return oberts;
    }
    // Stands in for the opening of a link: it notes target and owner and reports success with 0.
    static int Obre(const std::string& desti, const std::string& propietari)
    {
        Oberts().push_back({desti, propietari});
        return 0;
    }

    ControlRich control;
};

// Measuring without a control: only br, p, pre and the title count.
TEST(Htm2rich, MesuraSenseControl)
{
    // A title that is absent (nullopt) and one that is present but empty are different results.
    struct Cas {
        std::string html;
        unsigned flags;
        int caracters;
        int linies;
        std::optional<std::string> titol;
    };
    // A br adds a CR LF, so "x<br>y" counts 1 + 2 + 1 = 4. In preformatted text a line end counts
    // one: "a\n  b" is 1 + 1 + 2 + 1 = 5. Elsewhere a run of white space shrinks to a single
    // blank, also inside a title, whose text is not counted.
    const std::vector<Cas> casos = {
        {"a&amp;b", 0, 3, 0, std::nullopt},
        {"x<br>y", 0, 4, 1, std::nullopt},
        {"<p>text<p><p>", 0, 8, 2, std::nullopt},
        {"<ul><li>a<li>b</ul><table><tr><td>c</td></tr></table><font size=7>d</font><a href=x>e</a><dl><dd>f",
         0, 6, 0, std::nullopt},
        {"<title>My \r\n Doc</title>body", 0, 4, 0, std::string("My Doc")},
        {"<pre>a\n b</pre>", 0, 4, 1, std::nullopt},
        {"a\n  b", HTML_RICH_PREFORMATAT, 5, 1, std::nullopt},
        {"a   \t\n b", 0, 3, 0, std::nullopt},
        // The blank after a closing tag stays: "Hello world and more".
        {"Hello <b>world</b> and <i> more</i>", 0, 20, 0, std::nullopt},
        // An entity name of seven or more letters swallows its seventh character.
        {"&abcdefgh", 0, 1, 0, std::nullopt},
        {"&yuml;&#0;&#300;&nbsp;x", 0, 2, 0, std::nullopt},
        {"<title></title>", 0, 0, 0, std::string()},
        {"a<unfinished", 0, 1, 0, std::nullopt},
    };
    for (const Cas& c : casos) {
        // A new one for each case, so that no title or line count is left from the case before.
        SortidaHTMLRich sortida;
        EXPECT_EQ(MostraHTMLEnRichEdit(nullptr, c.html, "", "\r\n", c.flags, &sortida), c.caracters) << c.html;
        EXPECT_EQ(sortida.linies, c.linies) << c.html;
        EXPECT_EQ(sortida.titol, c.titol) << c.html;
    }
}

TEST(Htm2rich, PuntsDeMidaHTML)
{
    // Sizes up to zero fall back to 7 points, yet 0.5 gives half of 7. Fractions lie in proportion
    // between whole sizes: 7.5 gives 42, half way between 36 and 48.
    const std::pair<double, double> casos[] = {{-1, 7},  {0, 7},    {0.5, 3.5}, {1, 7},  {1.6, 8.8},
                                               {3, 12},  {4.5, 16}, {7, 36},    {8, 48}, {7.5, 42}};
    for (auto [mida, punts] : casos)
        EXPECT_DOUBLE_EQ(DonaPuntsMidaHTML(mida), punts) << mida;
}

TEST_F(ProvaHtm2rich, TextIParagrafs)
{
    SortidaHTMLRich sortida;
    // The control starts scrolled down, to see that showing a text brings it back to the top.
    control.primera_linia_visible = 5;
    // The first p has no text before it and adds nothing; the two after "a" make a break and a
    // blank line. That gives 1 + 4 + 3 + 2 + 1 = 11 characters and three breaks.
    EXPECT_EQ(Mostra("<p><title>T</title>a<p><p>b &yuml;<br>c", 0, &sortida), 11);
    EXPECT_EQ(control.text, "a\r\n\r\nb \xFF\r\nc");
    EXPECT_EQ(sortida.linies, 3);
    EXPECT_EQ(sortida.titol, "T");
    EXPECT_EQ(control.primera_linia_visible, 0u);
}

TEST_F(ProvaHtm2rich, EfectesIFonts)
{
    Mostra("<b>B</b><i>I</i><u>U</u>N<font color=red size=3 face=\"Times New Roman\">F</font>n"
           "<font size=2.7>s</font><font color=#1>c</font>");
    // Each tag holds one letter, so the positions below are the places of the letters; a wrong
    // text would make them meaningless.
    ASSERT_EQ(control.text, "BIUNFnsc");
    EXPECT_EQ(FormatA(0).efectes & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), CFE_BOLD);
    EXPECT_EQ(FormatA(1).efectes & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), CFE_ITALIC);
    EXPECT_EQ(FormatA(2).efectes & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), CFE_UNDERLINE);
    EXPECT_EQ(FormatA(3).efectes & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), 0u);
    FormatCaracterRich f = FormatA(4);
    EXPECT_EQ(f.color, VERMELL);
    // With the automatic colour bit still set the control would use the system text colour and
    // ignore the red.
    EXPECT_EQ(f.efectes & CFE_AUTOCOLOR, 0u);
    // Heights are in twentieths of a point: size 3 is 12 points, thus 240, and the default of 180
    // is 9 points.
    EXPECT_EQ(f.altura, 240);
    EXPECT_EQ(f.nom_font, "Times New Roman");
    f = FormatA(5);
    EXPECT_EQ(f.color, 0u);
    EXPECT_EQ(f.altura, 180);
    EXPECT_EQ(f.nom_font, "MS Sans Serif");
    EXPECT_EQ(FormatA(6).altura, 228);  // 11.4 points
    // A colour that does not read changes nothing.
    EXPECT_EQ(FormatA(7).color, 0u);
    EXPECT_EQ(FormatA(7).altura, 180);

    RestableixControlRich(&control);
    Mostra("<font size=2.7>s</font>", HTML_RICH_MIDES_ENTERES);
    // With this flag the fraction is dropped: 2.7 counts as 2, which is 10 points, where the same
    // tag gave 228 above.
    EXPECT_EQ(FormatA(0).altura, 200);
}

// An eleventh nested level is applied but not saved: its closing tag pops
// the tenth.
TEST_F(ProvaHtm2rich, NivellsNiuats)
{
    std::string html;
    // Colours run from #000001 to #000011, so the colour of a letter tells which level is in
    // force.
    for (int i = 1; i <= 11; ++i)
        html += "<font color=#0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ">";
    html += "x</font>y";
    for (int i = 1; i <= 11; ++i)
        html += "<b>";
    html += "B";
    for (int i = 1; i <= 10; ++i)
        html += "</b>";
    html += "z";
    Mostra(html);
    ASSERT_EQ(control.text, "xyBz");
    EXPECT_EQ(FormatA(0).color, 0x110000u);  // #000011
    // A saved level holds the format from before its tag. The tenth therefore brings back #000009,
    // one level further than the tag being closed.
    EXPECT_EQ(FormatA(1).color, 0x090000u);  // back to #000009
    EXPECT_NE(FormatA(2).efectes & CFE_BOLD, 0u);
    // Eleven openings but ten closings: the eleventh was never saved, so the tenth closing already
    // ends the bold.
    EXPECT_EQ(FormatA(3).efectes & CFE_BOLD, 0u);
}

TEST_F(ProvaHtm2rich, Llistes)
{
    // Covers a numbered list, a bullet list inside another, a definition list, and an item outside
    // any list.
    Mostra("<ol type=I><li>one<li>two</ol>after<ul><li>alpha<ul><li>beta</ul></ul>"
           "<dl><dt>T<dd>D</dl>end<li>free");
    EXPECT_EQ(ParagrafDe("one").numeracio, PFN_UCROMAN);
    EXPECT_EQ(ParagrafDe("one").sagnat_inicial, 200);
    EXPECT_EQ(ParagrafDe("two").numeracio, PFN_UCROMAN);
    EXPECT_EQ(ParagrafDe("two").sagnat_inicial, 200);
    EXPECT_EQ(ParagrafDe("after").sagnat_inicial, 0);
    EXPECT_EQ(ParagrafDe("after").numeracio, PFN_CAP);
    EXPECT_EQ(ParagrafDe("alpha").numeracio, PFN_BULLET);
    EXPECT_EQ(ParagrafDe("alpha").sagnat_inicial, 200);
    // The inner list is indented by 600 against 200 for the outer one.
    EXPECT_EQ(ParagrafDe("beta").sagnat_inicial, 600);
    EXPECT_EQ(ParagrafDe("T").sagnat_inicial, 0);
    EXPECT_EQ(ParagrafDe("D").sagnat_inicial, 400);
    EXPECT_EQ(ParagrafDe("end").sagnat_inicial, 0);
    // An li with no open list starts no numbering.
    EXPECT_EQ(ParagrafDe("free").numeracio, PFN_CAP);
    // The items follow the list's paragraph break without a blank line.
    EXPECT_EQ(control.text.substr(0, 10), "one\r\ntwo\r\n");

    // The case of the type value decides between capital and small letters or numerals, while tag
    // and attribute names may be written in either case. Without a type the numbers are arabic.
    const std::pair<const char*, uint16_t> tipus[] = {
        {"<ol>", PFN_ARABIC}, {"<ol type=1>", PFN_ARABIC}, {"<ol type=A>", PFN_UCLETTER},
        {"<ol type=a>", PFN_LCLETTER}, {"<ol type=i>", PFN_LCROMAN}, {"<OL TYPE=\"I\">", PFN_UCROMAN}};
    for (auto [etiqueta, numeracio] : tipus) {
        RestableixControlRich(&control);
        Mostra(std::string(etiqueta) + "<li>x");
        EXPECT_EQ(ParagrafDe("x").numeracio, numeracio) << etiqueta;
    }
}

TEST_F(ProvaHtm2rich, EnllacosEnLaTaula)
{
    Htm2rich.ObreEnllac = Obre;
    // "see the doc now" is 15 characters, the break 2 and "b" 1, which makes 18.
    EXPECT_EQ(Mostra("see <a href=\"doc.htm#x\">the doc</a> now<br><A HREF=b.htm target=x>b</A>", HTML_RICH_ENLLACOS),
              18);
    ASSERT_EQ(Htm2rich.TaulesEnllacos.size(), 1u);
    const TaulaEnllacosRich& t = Htm2rich.TaulesEnllacos[0];
    ASSERT_EQ(t.nombre, 2u);
    // The link text starts after "see " at 4 and is 7 long. Lines count from 0.
    EXPECT_EQ(t.entrades[0].inici, 4);
    EXPECT_EQ(t.entrades[0].longitud, 7);
    EXPECT_EQ(t.entrades[0].linia, 0);
    EXPECT_EQ(t.entrades[0].actiu, 1);
    EXPECT_EQ(t.entrades[0].desti, "doc.htm#x");
    EXPECT_EQ(t.entrades[0].propietari, "c:\\dades\\taula.dbf");
    EXPECT_EQ(t.entrades[1].linia, 1);
    EXPECT_EQ(t.entrades[1].desti, "b.htm");
    // The table has more entries than links; the one after the last link must be inactive.
    EXPECT_EQ(t.entrades[2].actiu, 0);
    // The link text is blue and underlined; what follows is not.
    EXPECT_EQ(FormatA(4).color, BLAU);
    EXPECT_NE(FormatA(4).efectes & CFE_UNDERLINE, 0u);
    EXPECT_EQ(FormatA(12).color, 0u);
    EXPECT_EQ(FormatA(12).efectes & CFE_UNDERLINE, 0u);

    // Links are appended after those already there; an unclosed link is
    // overwritten by the next one; a long target is cut.
    Mostra("<br><a href=lost>x<a href=" + std::string(2000, 'q') + ">y</a>", HTML_RICH_ENLLACOS);
    // Three and not four: "lost" was never closed, so its entry went to the link after it.
    ASSERT_EQ(Htm2rich.TaulesEnllacos[0].nombre, 3u);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[0].entrades[2].desti, std::string(MAX_DESTI_ENLLAC_RICH, 'q'));

    // Without the flag nothing is recorded.
    AlliberaTaulesEnllacos();
    Mostra("<a href=x>x</a>");
    EXPECT_TRUE(Htm2rich.TaulesEnllacos.empty());
}

TEST_F(ProvaHtm2rich, ProcedimentEnllacos)
{
    Htm2rich.ObreEnllac = Obre;
    InstallaProcedimentEnllacos(&control);
    InstallaProcedimentEnllacos(&control);  // once is kept: no loop on itself
    Mostra("ab <a href=\"one.htm\">link</a> tail<br>x<a href=two.htm>2</a><a href=" + std::string(600, 'l') +
               ">3</a>",
           HTML_RICH_ENLLACOS);
    ASSERT_EQ(control.text, "ab link tail\r\nx23");

    // In this model x is a character column and y a line, both from 0.
    struct Cas {
        unsigned missatge;
        int x, y;
        const char* obert;  // null: nothing opened
    };
    const Cas casos[] = {
        {WM_LBUTTONDOWN, 3, 0, "one.htm"},
        {WM_LBUTTONDOWN, 7, 0, "one.htm"},  // just after the last character: the end is inclusive
        {WM_LBUTTONDOWN, 8, 0, nullptr},
        {WM_LBUTTONDOWN, 2, 0, nullptr},
        {WM_LBUTTONDOWN, 1, 1, "two.htm"},
        {WM_LBUTTONDOWN, 0, 1, nullptr},
        {WM_MOUSEMOVE, 5, 0, nullptr},
    };
    for (const Cas& c : casos) {
        // The records are emptied for each case, so the sizes checked below belong to one message.
        Oberts().clear();
        control.rebuts.clear();
        control.posats.clear();
        control.cursor.clear();
        intptr_t punt = ParametrePuntRich(c.x, c.y);
        EnviaMissatgeRich(&control, c.missatge, 0, punt);
        // Every message reaches the previous procedure once.
        ASSERT_EQ(control.rebuts.size(), 1u);
        EXPECT_EQ(control.rebuts[0].missatge, c.missatge);
        if (c.obert) {
            ASSERT_EQ(Oberts().size(), 1u) << c.x << "," << c.y;
            EXPECT_EQ(Oberts()[0].desti, c.obert);
            EXPECT_EQ(Oberts()[0].propietari, "c:\\dades\\taula.dbf");
            ASSERT_EQ(control.posats.size(), 1u);
            // A click that opens a link is followed by a posted button release at the same point,
            // as the control itself has already received the press.
            EXPECT_EQ(control.posats[0].missatge, WM_LBUTTONUP);
            EXPECT_EQ(control.posats[0].lparam, punt);
        }
        else {
            EXPECT_TRUE(Oberts().empty()) << c.x << "," << c.y;
            EXPECT_TRUE(control.posats.empty());
        }
        // Only a move over a link sets the hand cursor; a click on a link leaves it unset.
        EXPECT_EQ(control.cursor, c.missatge == WM_MOUSEMOVE ? "CURSMANETA" : "");
    }
    // A mouse move off the links leaves the cursor alone.
    control.cursor.clear();
    EnviaMissatgeRich(&control, WM_MOUSEMOVE, 0, ParametrePuntRich(10, 0));
    EXPECT_EQ(control.cursor, "");
    // A click passes on at most 511 characters of the target.
    Oberts().clear();
    // Column 3 is just after "3", which still counts as the link because its end is inclusive.
    EnviaMissatgeRich(&control, WM_LBUTTONDOWN, 0, ParametrePuntRich(3, 1));
    ASSERT_EQ(Oberts().size(), 1u);
    EXPECT_EQ(Oberts()[0].desti, std::string(MAX_DESTI_OBERT_RICH, 'l'));
}

TEST_F(ProvaHtm2rich, TaulesEnllacos)
{
    EXPECT_EQ(RedimensionaLlistaTaulesEnllacos(3), 0);
    ASSERT_EQ(Htm2rich.TaulesEnllacos.size(), 3u);
    EXPECT_EQ(AmpliaTaulaEnllacos(5, 1), 0);
    // Asking for 5 entries gives room for 20. Later 40 gives exactly 40, and 16 leaves the 40 in
    // place: a table is not made smaller.
    EXPECT_EQ(Htm2rich.TaulesEnllacos[1].entrades.size(), 20u);
    Htm2rich.TaulesEnllacos[1].nombre = 15;
    EXPECT_EQ(AmpliaTaulaEnllacos(40, 1), 0);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[1].entrades.size(), 40u);
    EXPECT_EQ(AmpliaTaulaEnllacos(16, 1), 0);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[1].entrades.size(), 40u);
    // Entries added by growing must be inactive too, or they would pass for links.
    for (const EntradaEnllacRich& e : Htm2rich.TaulesEnllacos[1].entrades)
        EXPECT_EQ(e.actiu, 0);
    // A table that does not exist is an internal error.
    EXPECT_EQ(AmpliaTaulaEnllacos(1, 7), 1);
    EXPECT_NE(Transcripcio().find("module 'htm2rich'"), std::string::npos) << Transcripcio();
    AlliberaTaulesEnllacos();
    EXPECT_TRUE(Htm2rich.TaulesEnllacos.empty());
}

TEST_F(ProvaHtm2rich, FormatPerDefecte)
{
    // Bold is put into the default format on purpose, so that the reset has something to take
    // away.
    control.format_defecte.efectes = CFE_AUTOCOLOR | CFE_BOLD;
    control.text = "old";
    RestableixControlRich(&control);
    EXPECT_EQ(control.text, "");
    FormatCaracterRich f = DonaFormatCaracterRich(&control, SCF_DEFAULT);
    EXPECT_EQ(f.nom_font, "MS Sans Serif");
    EXPECT_EQ(f.altura, 180);
    EXPECT_EQ(f.color, 0u);
    EXPECT_EQ(f.efectes, CFE_AUTOCOLOR);

    FixaFormatPerDefecteRich(&control, 3, std::string(40, 'F'), VERMELL);
    f = DonaFormatCaracterRich(&control, SCF_DEFAULT);
    EXPECT_EQ(f.altura, 240);
    // A font name keeps 31 of its 40 characters, since the Windows font structures hold 32 with
    // the closing null.
    EXPECT_EQ(f.nom_font, std::string(31, 'F'));
    EXPECT_EQ(f.color, VERMELL);
    Mostra("x");
    // Text without a font tag takes the new defaults, so a display does not put the original ones
    // back.
    EXPECT_EQ(FormatA(0).color, VERMELL);
    EXPECT_EQ(FormatA(0).altura, 240);
}

}  // namespace
