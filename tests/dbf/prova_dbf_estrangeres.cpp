// Tables written by other programs: Visual FoxPro tables with their
// back-link, field names that fill all 11 bytes, and tables whose language
// byte is 0 with a .cpg beside them. Read here as python3-dbfread reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "comu/eines_prova.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "general/jocarac.h"
#include "prova_dbf_comu.h"

namespace {

// Fields, then records, as dbfread decodes them with the encoding given:
// texts without their trailing blanks, dates in ISO form.
const char* GUIO_DBFREAD = R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding=sys.argv[2], load=True)
for f in t.fields:
    print('%s\t%s\t%d\t%d' % (f.name, f.type, f.length, f.decimal_count))
def text(v):
    if v is None: return '-'
    if hasattr(v, 'isoformat'): return v.isoformat()
    return str(v)
for r in t.records:
    print('|'.join(text(v) for v in r.values()))
)";

bool TeDbfread() { return TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}).has_value(); }

class ProvaDBFEstrangera : public ProvaDBF {
protected:
    // The table as GUIO_DBFREAD prints it, read through this library: texts
    // in UTF-8 without their trailing blanks, whole numbers without blanks.
    std::string Bolca(DescriptorTaulaDBF& t)
    {
        std::string s;
        for (const DescriptorCampDBF& c : t.Camp)
            s += c.NomCamp + "\t" + c.TipusCamp + "\t" + std::to_string(c.BytesPerCamp) + "\t" +
                 std::to_string(c.DecimalsCamp) + "\n";
        for (uint32_t r = 0; r < t.nRegistres; ++r) {
            for (uint16_t i = 0; i < t.Camp.size(); ++i) {
                std::string cella;
                EXPECT_EQ(LlegeixCellaDBF(t, i, r, cella), 1);
                const char tipus = t.Camp[i].TipusCamp;
                if (tipus == 'D')
                    cella = cella.substr(0, 4) + "-" + cella.substr(4, 2) + "-" + cella.substr(6, 2);
                else if (tipus == 'N')
                    cella.erase(0, cella.find_first_not_of(' '));
                else
                    cella.erase(cella.find_last_not_of(' ') + 1);
                s += (i ? "|" : "") + Cp1252AUtf8(cella);
            }
            s += "\n";
        }
        return s;
    }
};

// Visual FoxPro writes 0x03 for 1252; the names of 11 bytes never appear
// there, but other writers fill them.
TaulaProva TresCamps()
{
    TaulaProva t;
    t.codi = 0x03;
    t.camps = {{"NOM", 'C', 10}, {"CODI", 'N', 4}, {"DATA", 'D', 8}};
    t.registres = {"Riu \xE0     " "  42" "19950321", "Mar       " "  -7" "20070102"};
    return t;
}

// A Visual FoxPro table: the dBASE III layout, the version byte and the
// 263-byte back-link (empty, or the path of its database container) between
// the terminator and the first record.
std::string BytesFoxPro(TaulaProva t, uint8_t versio, const std::string& enllac)
{
    const size_t terminador = 32 + 32 * t.camps.size();
    t.longitud_capcalera = static_cast<int>(terminador + 1 + 263);
    std::string s = t.Bytes();
    s[0] = static_cast<char>(versio);
    s.replace(terminador + 1, enllac.size(), enllac);
    return s;
}

TEST_F(ProvaDBFEstrangera, VisualFoxProTablesEndTheirFieldsAtTheTerminator)
{
    const std::string esperat = "NOM\tC\t10\t0\nCODI\tN\t4\t0\nDATA\tD\t8\t0\n"
                                "Riu \xC3\xA0|42|1995-03-21\nMar|-7|2007-01-02\n";
    struct Cas {
        uint8_t versio;
        const char* enllac;
    };
    for (const Cas& cas : {Cas{0x30, ""}, Cas{0x31, ""}, Cas{0x30, "..\\dades\\projecte_rius.dbc"},
                           Cas{0x31, "..\\dades\\projecte_rius.dbc"}}) {
        SCOPED_TRACE(std::to_string(cas.versio) + " " + cas.enllac);
        Posa("memotest.dbf", BytesFoxPro(TresCamps(), cas.versio, cas.enllac));
        TaulaDBF t = LlegeixCapcaDBF(Nom("memotest.dbf"), 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->ncamps, 3);
        EXPECT_EQ(t->OffsetPrimerRegistre, 32 + 3 * 32 + 1 + 263);
        EXPECT_EQ(t->versio, cas.versio);
        EXPECT_EQ(Bolca(*t), esperat);
        EXPECT_EQ(Quadres(), 0);

        // Writing the header back leaves the back-link and the records alone.
        const std::string abans = Llegeix("memotest.dbf");
        ASSERT_EQ(DesaCapcaDBF(*t, 0, 1), 1);
        EXPECT_EQ(Llegeix("memotest.dbf"), abans);
    }
    REQUEREIX(TeDbfread(), "python3-dbfread is missing");
    EXPECT_EQ(ExecutaPython({"-c", GUIO_DBFREAD, Cami("memotest.dbf").string(), "cp1252"}), esperat);
}

TEST_F(ProvaDBFEstrangera, FieldNamesOfElevenCharactersKeepThemAll)
{
    TaulaProva p = TresCamps();
    p.camps[0].nom = "NOMLLARGXYZ";
    Posa("onze.dbf", p.Bytes());
    TaulaDBF t = LlegeixCapcaDBF(Nom("onze.dbf"), 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Camp[0].NomCamp, "NOMLLARGXYZ");
    EXPECT_EQ(DonaIndexCampDBF(*t, FILA_TAULA_PRINCIPAL, "NOMLLARGXYZ"), 0);
    // Its header written back names the field as before.
    ASSERT_EQ(DesaCapcaDBF(*t, 0, 1), 1);
    EXPECT_EQ(Llegeix("onze.dbf"), p.Bytes());
    EXPECT_EQ(Quadres(), 0);
    REQUEREIX(TeDbfread(), "python3-dbfread is missing");
    EXPECT_EQ(ExecutaPython({"-c", GUIO_DBFREAD, Cami("onze.dbf").string(), "cp1252"}), Bolca(*t));
}

// "àéíòú ç ñ" in the program's code page.
const std::string ACCENTS = "\xE0\xE9\xED\xF2\xFA \xE7 \xF1";

TEST_F(ProvaDBFEstrangera, LanguageByteZeroTakesTheCodePageOfTheCpg)
{
    std::string oem = ACCENTS;
    ConverteixANSIaOEM(oem);
    const std::string utf8 = Cp1252AUtf8(ACCENTS);
    std::string oem_llegit_com_ansi = ACCENTS;  // 1252 bytes taken for 850
    ConverteixOEMaANSI(oem_llegit_com_ansi);
    struct Cas {
        const char* nom;
        std::optional<std::string> cpg;
        std::string bytes;     // the cell as the file holds it
        std::string llegit;    // the cell read, in the program's code page
        const char* dbfread;   // the encoding dbfread is given
        int quadres;
    };
    const Cas casos[] = {
        {"1252", "1252", ACCENTS, ACCENTS, "cp1252", 0},
        {"1252 as GDAL names it", "CP1252\r\n", ACCENTS, ACCENTS, "cp1252", 0},
        {"850", "OEM 850", oem, ACCENTS, "cp850", 0},
        {"UTF-8", "UTF-8", utf8, ACCENTS, "utf-8", 0},
        {"UTF-8 with a character 1252 lacks", "utf-8\n", Cp1252AUtf8("\xE0\x80 ") + "\xC5\x82" "x",
         "\xE0\x80 ?x", "utf-8", 1},
        {"a name the system does not convert", "KOI8-R", ACCENTS, oem_llegit_com_ansi, nullptr, 0},
        {"no .cpg", std::nullopt, ACCENTS, oem_llegit_com_ansi, nullptr, 0},
    };
    const bool dbfread = TeDbfread();
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        TaulaProva p;
        p.codi = 0;
        p.camps = {{"NOM", 'C', 20}, {"N", 'N', 2}};
        std::string cella = cas.bytes;
        cella.resize(20, ' ');
        p.registres = {cella + " 1", cella + " 2"};
        Posa("g.dbf", p.Bytes());
        std::filesystem::remove(Cami("g.cpg"));
        if (cas.cpg)
            Posa("g.cpg", *cas.cpg);
        const int quadres = Quadres();
        TaulaDBF t = LlegeixCapcaDBF(Nom("g.dbf"), 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->CodiJocCaracters, 0);
        std::string esperat = cas.llegit;
        esperat.resize(20, ' ');
        // Every record read gives the same text; a loss is reported once.
        for (uint32_t r : {0u, 1u}) {
            std::string llegida;
            ASSERT_EQ(LlegeixCellaDBF(*t, 0, r, llegida), 1);
            EXPECT_EQ(llegida, esperat);
        }
        FilesCampsDBF files;
        ASSERT_EQ(CarregaCampsDBFEnMemoria(*t, TOTS_ELS_CAMPS_DBF, nullptr, files, 1, 0, 0), 1);
        EXPECT_EQ(std::string(files.Fila(0)), esperat);
        ASSERT_EQ(CarregaCampsDBF(*t, TOTS_ELS_CAMPS_DBF, nullptr, files, 1, 0, 1), 1);
        EXPECT_EQ(std::string(files.Fila(1)), cas.llegit);
        EXPECT_EQ(Quadres() - quadres, cas.quadres);
        if (cas.quadres) {
            EXPECT_EQ(TextsQuadres().back(), "Some characters of c:\\t\\g.dbf have no equivalent in code page 1252 "
                                             "and are shown as '?'.");
        }

        if (cas.dbfread && dbfread) {
            std::string llegit = cas.llegit;
            llegit.erase(llegit.find_last_not_of(' ') + 1);
            // dbfread keeps the character 1252 lacks.
            const std::string text = cas.quadres ? Cp1252AUtf8("\xE0\x80 ") + "\xC5\x82" "x" : Cp1252AUtf8(llegit);
            EXPECT_EQ(ExecutaPython({"-c", GUIO_DBFREAD, Cami("g.dbf").string(), cas.dbfread}),
                      "NOM\tC\t20\t0\nN\tN\t2\t0\n" + text + "|1\n" + text + "|2\n");
        }
    }
    REQUEREIX(dbfread, "python3-dbfread is missing");
}

TEST_F(ProvaDBFEstrangera, CellsAreWrittenInTheCodePageOfTheCpg)
{
    const std::string tres_blancs = "   ";
    struct Cas {
        const char* cpg;
        std::string text;    // written, in the program's code page
        std::string bytes;   // what the file holds then
        std::string llegit;  // read back
        uint8_t codi;        // the language byte once the header is computed again
    };
    // Width 12: "àéíòú ç" takes 13 bytes in UTF-8 and is never cut inside the ç.
    const Cas casos[] = {
        {"1252", ACCENTS, ACCENTS + tres_blancs, ACCENTS + tres_blancs, 0x58},
        {"UTF-8", ACCENTS, Cp1252AUtf8(ACCENTS.substr(0, 6)) + " ", ACCENTS.substr(0, 5) + std::string(7, ' '), 0},
        {"UTF-8", "abc", "abc" + std::string(9, ' '), "abc" + std::string(9, ' '), 0},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.cpg) + " " + cas.text);
        TaulaProva p;
        p.codi = 0;
        p.camps = {{"NOM", 'C', 12}};
        p.registres = {std::string(13, ' ')};  // the deletion byte given
        Posa("w.dbf", p.Bytes());
        Posa("w.cpg", cas.cpg);
        TaulaDBF t = LlegeixCapcaDBF(Nom("w.dbf"), 0);
        ASSERT_TRUE(t);
        ASSERT_EQ(EscriuCellaDBF(*t, 0, 0, cas.text), 1);
        EXPECT_EQ(Llegeix("w.dbf").substr(t->OffsetPrimerRegistre + 1, 12), cas.bytes);
        std::string llegida;
        ASSERT_EQ(LlegeixCellaDBF(*t, 0, 0, llegida), 1);
        EXPECT_EQ(llegida, cas.llegit);
        // A header computed again keeps the cells readable.
        CalculaDesplacamentsCampsDBF(*t);
        EXPECT_EQ(t->CodiJocCaracters, cas.codi);
        EXPECT_EQ(Quadres(), 0);
    }
}

}  // namespace
