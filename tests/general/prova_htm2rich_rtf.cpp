// HTML tables as RTF rows: the RTF written for each table, and its text as an
// outside RTF reader (unrtf) reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/htm2rich.h"

namespace {

// The text lines unrtf reads from the RTF, each with its blanks and tabs
// folded to single blanks and trimmed; empty lines dropped. None when unrtf
// cannot run.
std::optional<std::vector<std::string>> LiniesUnrtf(const std::filesystem::path& fitxer, const std::string& rtf)
{
    {
        std::ofstream f(fitxer, std::ios::binary);
        f << rtf;
    }
    const std::optional<std::string> unrtf = Executa({"unrtf", "--text", fitxer.string()});
    if (!unrtf)
        return std::nullopt;
    const std::string& sortida = *unrtf;
    // The text follows a header that ends with a line of dashes.
    size_t guions = sortida.find("-----------------\n");
    if (guions == std::string::npos)
        return std::vector<std::string>{"(no header) " + sortida};
    std::istringstream text(sortida.substr(guions + 18));
    std::vector<std::string> linies;
    std::string linia;
    while (std::getline(text, linia)) {
        std::string plegada;
        for (char c : linia) {
            if (c == '\t' || c == ' ') {
                if (!plegada.empty() && plegada.back() != ' ')
                    plegada += ' ';
            }
            else
                plegada += c;
        }
        if (!plegada.empty() && plegada.back() == ' ')
            plegada.pop_back();
        if (!plegada.empty())
            linies.push_back(plegada);
    }
    return linies;
}

class ProvaTaulesRTF : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ReiniciaHtm2rich();
        RestableixControlRich(&control);
    }
    ControlRich control;
};

TEST_F(ProvaTaulesRTF, TaulesLlegidesPerUnrtf)
{
    struct Cas {
        std::string html;
        std::string rtf;                   // reviewed
        std::vector<std::string> linies;  // as unrtf reads them
        std::string despres;              // text that follows the table
    };
    const std::vector<Cas> casos = {
        // Header cells, escapes of backslash, braces and accented letters,
        // and a number right after a bold code.
        {"<table border=1>\r\n <tr><th>Name</th><th>Qty</th></tr>\r\n"
         " <tr><td>caf&eacute; {x} \\ y</td><td><b>2024</b></td></tr>\r\n</table>after",
         "{\\rtf1\r\n"
         "\\trowd \r\n\\cellx1610\\cellx3105\\intbl \\qc\\b1 Name\\b0 \\cell \\qc\\b1 Qty\\b0 \\cell\\row"
         "\\trowd \r\n\\cellx1610\\cellx3105\\intbl caf\\'e9 \\{x\\} \\\\ y\\cell \\b1 2024\\b0 \\cell\\row"
         "\r\n}",
         {"Name Qty", "caf\xE9 {x} \\ y 2024"},
         "after"},
        // A cell over two columns takes the width of both.
        {"<TABLE><TR><TD COLSPAN=\"2\">abcdefghij</TD></TR><TR><TD>abcd</TD><TD>efgh</TD></TR></TABLE>",
         "{\\rtf1\r\n"
         "\\trowd \r\n\\cellx1610\\intbl abcdefghij\\cell\\row"
         "\\trowd \r\n\\cellx460\\cellx1610\\intbl abcd\\cell efgh\\cell\\row"
         "\r\n}",
         {"abcdefghij", "abcd efgh"},
         ""},
        // A cell before any row opens one; cells left open are closed by the
        // next cell, row or the end of the table; widths follow the font size.
        {"<font size=3><table><td>a<td>b<br>c<tr><td><i>x</i> <u>y</u></table></font>z",
         "{\\rtf1\r\n"
         "\\trowd \r\n\\cellx4528\\cellx6253\\intbl a\\cell b\\line c\\cell\\row"
         "\\trowd \r\n\\cellx4528\\intbl \\i1 x\\i0  \\ul1 y\\ulnone \\cell\\row"
         "\r\n}",
         {"a b", "c", "x y"},
         "z"},
        // A row without cells is no RTF row: it is left out.
        {"<table><tr><td>a</td></tr><tr></tr><tr><td>b</td></tr></table>",
         "{\\rtf1\r\n"
         "\\trowd \r\n\\cellx115\\intbl a\\cell\\row"
         "\\trowd \r\n\\cellx115\\intbl b\\cell\\row"
         "\r\n}",
         {"a", "b"},
         ""},
    };
    bool sense_unrtf = false;
    for (const Cas& c : casos) {
        RestableixControlRich(&control);
        ASSERT_GE(MostraHTMLEnRichEdit(&control, c.html, "", "\r\n", 0, nullptr), 0) << c.html;
        ASSERT_EQ(control.fluxos_rtf.size(), 1u) << c.html;
        EXPECT_EQ(control.fluxos_rtf[0].rtf, c.rtf) << c.html;
        EXPECT_EQ(control.fluxos_rtf[0].posicio, 0u);
        EXPECT_TRUE(control.text.ends_with(c.despres)) << control.text;

        std::optional<std::vector<std::string>> linies = LiniesUnrtf(Arrel() / "taula.rtf", control.fluxos_rtf[0].rtf);
        if (!linies) {
            sense_unrtf = true;
            continue;
        }
        EXPECT_EQ(*linies, c.linies) << c.html;
    }
    REQUEREIX(!sense_unrtf, "unrtf is missing");
}

// A table without cells, or without its closing tag, is ordinary text.
TEST_F(ProvaTaulesRTF, TaulesNoDisposades)
{
    const std::pair<std::string, std::string> casos[] = {
        {"<table>plain &amp; <b>text</b></table>", "plain & text"},
        {"<table><tr><td>x</td> y", "x y"},
        {"<table><tr></tr></table>end", "end"},
    };
    for (const auto& [html, text] : casos) {
        RestableixControlRich(&control);
        MostraHTMLEnRichEdit(&control, html, "", "\r\n", 0, nullptr);
        EXPECT_TRUE(control.fluxos_rtf.empty()) << html;
        EXPECT_EQ(control.text, text) << html;
    }
}

// The layout of a table grows with its cells, not with cells times columns:
// a page of very many cells (or wide spans) is shown at once.
TEST_F(ProvaTaulesRTF, TaulesGransEsDisposenDeSeguida)
{
    std::string html = "<table><tr>";
    for (int i = 0; i < 100000; ++i)
        html += i % 2 ? "<td>x" : "<td colspan=1000>y";
    html += "</table>";
    const auto inici = std::chrono::steady_clock::now();
    ASSERT_GE(MostraHTMLEnRichEdit(&control, html, "", "\r\n", 0, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::seconds(60));  // only catches a runaway; speed is measured by the benchmarks
    ASSERT_EQ(control.fluxos_rtf.size(), 1u);
    // Every column of a cell's span but the last adds nothing.
    EXPECT_TRUE(control.fluxos_rtf[0].rtf.starts_with("{\\rtf1\r\n\\trowd \r\n\\cellx115\\cellx230\\cellx345"));
}

// The control places the table's text at the selection, so positions and
// lines after it count it.
TEST_F(ProvaTaulesRTF, PosicionsDespresDeLaTaula)
{
    ASSERT_GE(MostraHTMLEnRichEdit(&control, "x<table><tr><td>a</td><td>b</td></tr></table><a href=l>k</a>", "",
                                   "\r\n", HTML_RICH_ENLLACOS, nullptr),
              0);
    EXPECT_EQ(control.text, "xa\tb\t\r\nk");
    ASSERT_EQ(Htm2rich.TaulesEnllacos.at(0).nombre, 1u);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[0].entrades[0].inici, 7);
    EXPECT_EQ(Htm2rich.TaulesEnllacos[0].entrades[0].linia, 1);
}

}  // namespace
