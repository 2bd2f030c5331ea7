// Tables written by other programs: Visual FoxPro tables with their
// back-link, field names that fill all 11 bytes, and tables whose language
// byte is 0 with a .cpg beside them. Read here as python3-dbfread reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp1252.h"
#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"
#include "dbf/associades.h"
#include "dbf/bd4.h"
#include "dbf/estadistica_camps.h"
#include "dbf/f_dbf.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/join_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/paleta.h"
#include "dbf/registre_text.h"
#include "dbf/seleccio.h"
#include "dbf/tesaurus.h"
#include "general/cadenes.h"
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
        ASSERT_EQ(files.files, 2u);
        ASSERT_GE(files.dades.size(), 2 * files.mida_fila);
        EXPECT_EQ(std::string(files.Fila(0)), esperat);
        ASSERT_EQ(CarregaCampsDBF(*t, TOTS_ELS_CAMPS_DBF, nullptr, files, 1, 0, 1), 1);
        ASSERT_EQ(files.files, 2u);
        ASSERT_GE(files.dades.size(), 2 * files.mida_fila);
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

// A text of the program as the code page a .cpg names holds it.
std::string EnCodiCpg(std::string text, const std::string& cpg)
{
    if (cpg == "UTF-8")
        return Cp1252AUtf8(text);
    if (cpg == "OEM 850")
        ConverteixANSIaOEM(text);
    return text;
}

// A cell of the given width as a file holds it.
std::string Cella(std::string bytes, size_t amplada)
{
    bytes.resize(amplada, ' ');
    return bytes;
}

std::string SenseBlancsFinals(std::string text)
{
    TreuBlancsFinals(text);
    return text;
}

// Every reader of tables besides the cell reader above takes the code page
// of a table whose language byte is 0 from its .cpg: the old-form associated
// tables (their cells and the keys that reach them), the record selection,
// the distinct values, the record texts of a generic table and the search
// they make, the physical join (the joined table and the main one), the
// value search, the code table and the extracted records (new tables that
// keep the code page), the field names of a generic table, the groups of
// field statistics and the palettes.
TEST_F(ProvaDBFEstrangera, EveryReaderTakesTheCodePageOfTheCpg)
{
    const std::string valor = "\xC0vila \xE7";  // "Àvila ç"
    const std::string clau = "\xC9s";            // "És"
    std::string cpg;
    // NOM.dbf with language byte 0 and NOM.cpg naming the code page of the case.
    auto posa_amb_cpg = [&](const std::string& nom, TaulaProva t) {
        t.codi = 0;
        Posa(nom + ".dbf", t.Bytes());
        Posa(nom + ".cpg", cpg);
    };
    auto cel = [&](const std::string& text, size_t amplada) { return Cella(EnCodiCpg(text, cpg), amplada); };
    // The first cell of a field of a table, read by the cell reader.
    auto primera_cella = [&](const std::string& nom, uint16_t camp) {
        TaulaDBF t = ObreTaulaDBF(Nom(nom));
        std::string cella;
        if (!t || LlegeixCellaDBF(*t, camp, 0, cella) != 1)
            return std::string("(unread)");
        return SenseBlancsFinals(cella);
    };
    // m.dbf (1252) whose field CLAU links to a.dbf (.cpg); m2.dbf (.cpg)
    // whose accented keys reach a2.dbf (1252).
    auto associades = [&]() {
        TaulaProva m;
        m.camps = {{"ID", 'N', 2}, {"CLAU", 'C', 4}};
        m.registres = {"  1AB  "};
        Posa("m.dbf", m.Bytes());
        posa_amb_cpg("a", {{{"K", 'C', 4}, {"DESC", 'C', 12}}, {Cella("AB", 4) + cel(valor, 12)}});
        Posa("m.rel", "[PRINCIPAL]\r\nIdGrafic=ID\r\nID\r\nCLAU\r\n[ASSOCIAT]\r\nNomFitxer=a.dbf\r\n"
                      "AssociatRel=K\r\nPrincipalRel=CLAU\r\nDESC=Desc\r\n");
        TaulaDBF t = ObreTaulaDBF(Nom("m.dbf"));
        EXPECT_TRUE(t && ObreTaulesAssociadesREL1(*t, 1) == 0);
        return t;
    };
    auto cella_associada = [&](const std::string& principal) {
        TaulaDBF t = ObreTaulaDBF(Nom(principal + ".dbf"));
        std::string cella = "(unread)";
        if (t && ObreTaulesAssociadesREL1(*t, 1) == 0 && ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL) == 0 &&
            ObreFitxerDBF(*t, 1) == 0) {
            LlegeixCellaDUnIdGrafic_DBF(*t, 1, 1, 0, cella);
            TancaFitxersTaulaDBF(*t);
        }
        return SenseBlancsFinals(cella);
    };
    // s.dbf (.cpg): NOM holds the value in its first record.
    auto taula_s = [&]() {
        posa_amb_cpg("s", {{{"NOM", 'C', 12}, {"ID", 'N', 2}}, {cel(valor, 12) + " 1", Cella("x", 12) + " 2"}});
    };
    // The joined table p2/u2, or the main one p3/u3, in the .cpg's code page.
    auto uneix = [&](bool principal) {
        TaulaProva p{{{"CODI", 'C', 4}, {"NOM", 'C', 12}}, {Cella(clau, 4) + Cella("pa", 12)}};
        TaulaProva u{{{"CODI", 'C', 4}, {"VAL", 'C', 12}}, {Cella(clau, 4) + Cella("ua", 12)}};
        TaulaProva& estrangera = principal ? p : u;
        estrangera.registres = {cel(clau, 4) + cel(valor, 12)};
        posa_amb_cpg(principal ? "p3" : "u2", estrangera);
        Posa(principal ? "u3.dbf" : "p2.dbf", (principal ? u : p).Bytes());
        const std::string sufix = principal ? "3" : "2";
        const std::vector<CampJoinDBF> camps = {{0, 0}, {1, 1}, {1, 2}};
        if (JoinFisicDBFIRP(Nom("p" + sufix + ".dbf"), Nom("u" + sufix + ".dbf"), Nom("j" + sufix + ".dbf"), 1, {0},
                            {0}, 2, 1, &camps, JOIN_TOTS_ELS_IGUALS, 0, 1, nullptr) != 1)
            return std::string("(no join)");
        return primera_cella("j" + sufix + ".dbf", principal ? 1 : 2);
    };

    struct Lector {
        const char* nom;
        std::function<std::string()> llegeix;
        std::string esperat;
    };
    const Lector lectors[] = {
        {"a cell of an associated table", [&] { associades(); return cella_associada("m"); }, valor},
        {"an accented key reaching an associated table",
         [&] {
             posa_amb_cpg("m2", {{{"ID", 'N', 2}, {"CLAU", 'C', 4}}, {"  1" + cel(clau, 4)}});
             Posa("a2.dbf", TaulaProva{{{"K", 'C', 4}, {"DESC", 'C', 12}}, {Cella(clau, 4) + Cella(valor, 12)}}.Bytes());
             Posa("m2.rel", "[PRINCIPAL]\r\nIdGrafic=ID\r\nID\r\nCLAU\r\n[ASSOCIAT]\r\nNomFitxer=a2.dbf\r\n"
                            "AssociatRel=K\r\nPrincipalRel=CLAU\r\nDESC=Desc\r\n");
             return cella_associada("m2");
         },
         valor},
        {"the distinct values of an associated field",
         [&] {
             TaulaDBF t = associades();
             std::vector<std::string> textos;
             uint32_t n = 0;
             if (!t || DonaValorsDiferentsCamp(&textos, nullptr, n, nullptr, *t, 1, 1) != 1 || textos.empty())
                 return std::string("(none)");
             return textos[0];
         },
         valor},
        {"a record selection",
         [&] {
             taula_s();
             TaulaDBF t = ObreTaulaDBF(Nom("s.dbf"));
             SeleccioCondicions s;
             s.condicio[0].camp = 0;
             s.condicio[0].operador = OPERADOR_EQ;
             s.condicio[0].valor = valor;
             s.estat = SELECCIO_AMB_CONDICIONS;
             uint32_t n = 0;
             std::vector<uint32_t> r;
             if (!t || AvaluaSeleccioCondicions(t.get(), nullptr, s, nullptr, n, r) || r != std::vector<uint32_t>{0})
                 return std::string("(not selected)");
             return valor;
         },
         valor},
        {"the record text of a generic table",
         [&] {
             Posa("p.dbf", TaulaProva{{{"ID", 'N', 2}, {"CODI", 'C', 4}}, {"  0" + Cella(clau, 4)}}.Bytes());
             posa_amb_cpg("u", {{{"CODI", 'C', 4}, {"NOM", 'C', 12}}, {cel(clau, 4) + cel(valor, 12)}});
             Posa("p.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=p.dbf\r\nIdGrafic=ID\r\n"
                           "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=U\r\n"
                           "[TAULA_U]\r\nNomFitxer=u.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_1_N\r\n");
             BD4 bd;
             TextsRegistre t;
             if (ObreBD4(Nom("p.rel"), bd, std::nullopt, 0) != 0 ||
                 DonaTextsRegistreBD4(bd, t, DonaMidaTextRegistreBD4(bd), 0, std::nullopt, 1, 0, 0, 0) != 0 ||
                 t.files.empty())
                 return std::string("(no text)");
             return t.files[0].find("\r\n" + valor + "\r\n") != std::string::npos ? valor : t.files[0];
         },
         valor},
        {"a physical join, the joined table", [&] { return uneix(false); }, valor},
        {"a physical join, the main table", [&] { return uneix(true); }, valor},
        {"a value search",
         [&] {
             taula_s();
             std::vector<uint32_t> r;
             if (CercaRegistresAmbValorCamp(Nom("s.dbf"), 0, valor, r, nullptr, 0, 0, 0) != 1 ||
                 r != std::vector<uint32_t>{0})
                 return std::string("(not found)");
             return valor;
         },
         valor},
        {"a code table",
         [&] {
             taula_s();
             if (CreaTesaureCampDBF(Nom("s.dbf"), 0, Nom("k.dbf"), 0) != 1)
                 return std::string("(no code table)");
             TaulaDBF k = ObreTaulaDBF(Nom("k.dbf"));
             std::string cella, tots;
             for (uint32_t r = 0; k && r < k->nRegistres; ++r)
                 if (LlegeixCellaDBF(*k, 1, r, cella) == 1 && SenseBlancsFinals(cella) != "x")
                     tots += SenseBlancsFinals(cella);
             return tots;
         },
         valor},
        {"extracted records",
         [&] {
             taula_s();
             if (ExtreuRegistresDBF(Nom("s.dbf"), Nom("e.dbf"), {0}) != 1)
                 return std::string("(not extracted)");
             return primera_cella("e.dbf", 0);
         },
         valor},
        {"a field name of a generic table",
         [&] {
             posa_amb_cpg("n", {{{"ID", 'N', 2}, {EnCodiCpg("\xC0REA", cpg), 'C', 4}}, {"  1x   "}});
             Posa("n.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=n.dbf\r\n"
                           "IdGrafic=ID\r\n");
             BD4 bd;
             if (ObreBD4(Nom("n.rel"), bd, std::nullopt, 0) != 0)
                 return std::string("(not opened)");
             return DonaNomCampBD4(bd, 1, 1);
         },
         "\xC0REA"},
        {"the groups of field statistics",
         [&] {
             posa_amb_cpg("capa", {{{"ID", 'N', 2}, {"G1", 'C', 12}, {"V", 'N', 4}}, {"  0" + cel(valor, 12) + "   1"}});
             std::string punts = "PNT 1.0";
             punts += '\0';
             punts += std::string(32, '\0') + '\x01' + std::string(7, '\0');
             Posa("capa.pnt", punts);
             Posa("capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n"
                               "IdGrafic=ID\r\nAssociatRel=ID\r\n");
             for (const char* sortida : {"G1.dbf", "G1.rel"})
                 std::filesystem::remove(Cami(sortida));
             DescriptorEstadistiques d;
             CreaDescriptorEstadistiques(d);
             d[EST_N_REGISTRES_EXAMINATS].IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
             if (CalculaEstadistiquesPerGrups(Nom("capaT.rel"), {"G1"}, {"V"}, {CAMP_ESTADISTIC_NUMERIC}, {&d}, Nom(""),
                                              ESTADISTIQUES_DBF, ";", "t", nullptr, nullptr, 0) != 0)
                 return std::string("(no statistics)");
             return primera_cella("G1.dbf", 0);
         },
         valor},
        {"a palette",
         [&] {
             posa_amb_cpg("pal", {{{"CLAUSIMBOL", 'C', 8}, {"R_COLOR", 'N', 3}, {"G_COLOR", 'N', 3},
                                   {"B_COLOR", 'N', 3}, {"DESCRIPCIO", 'C', 12}},
                                  {Cella("1", 8) + " 10 20 30" + cel(valor, 12)}});
             PaletaColors p;
             if (LlegeixPaleta(Nom("pal.dbf"), p, PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS) != 0 || p.Descripcio.empty())
                 return std::string("(no palette)");
             return SenseBlancsFinals(p.Descripcio[0]);
         },
         valor},
    };
    for (const char* codi : {"1252", "UTF-8", "OEM 850"}) {
        cpg = codi;
        for (const Lector& l : lectors) {
            SCOPED_TRACE(std::string(l.nom) + ", " + cpg);
            EXPECT_EQ(l.llegeix(), l.esperat);
        }
    }
    EXPECT_EQ(Quadres(), 0) << ::testing::PrintToString(TextsQuadres());
}

// Cells as bolca_dbf prints them, from dbfread's values: texts without their
// outer blanks and with control characters, '"' and '\' escaped as C writes
// them, dates as the cell holds them, date-times in ISO form to the
// millisecond, currency with its decimals, bytes in hexadecimal. One line per
// record, the deletion flag first.
const char* GUIO_DBFREAD_TIPUS = R"(
import sys, datetime, decimal
from dbfread import DBF
t = DBF(sys.argv[1], encoding=sys.argv[2], ignore_missing_memofile=True)
ESCAPES = {'\a': '\\a', '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '"': '\\"', '\\': '\\\\'}
def text(v):
    if v is None: return ''
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, bytes): return v.hex().upper()
    if isinstance(v, datetime.datetime):
        return v.strftime('%Y-%m-%dT%H:%M:%S') + ('.%03d' % (v.microsecond // 1000) if v.microsecond else '')
    if isinstance(v, datetime.date): return v.strftime('%Y%m%d')
    if isinstance(v, decimal.Decimal): return format(v, 'f')
    if isinstance(v, float): return repr(v)
    if isinstance(v, str): return ''.join(ESCAPES.get(c, c) for c in v.strip(' '))
    return str(v)
for r in t:
    print(' \t' + '\t'.join(text(v) for v in r.values()))
)";

// Tables of other programs, their cells printed by bolca_dbf as dbfread
// reads them: Visual FoxPro tables with integer, double, currency and
// date-time cells (bolca_dbf printed their raw bytes) and a text cell holding
// a tab; tables whose language byte is 0 with a .cpg beside them; and the
// byte shapelib and GDAL write for 1252.
TEST_F(ProvaDBFEstrangera, ForeignTablesPrintAsDbfreadReadsThem)
{
    auto enter = [](int32_t v) { std::string s; AfegeixU32LE(s, static_cast<uint32_t>(v)); return s; };
    auto real = [](double v) { std::string s; AfegeixDoubleLE(s, v); return s; };
    auto diners = [](int64_t v) { std::string s; AfegeixU64LE(s, static_cast<uint64_t>(v)); return s; };
    auto moment = [](uint32_t dia, uint32_t ms) { std::string s; AfegeixU32LE(s, dia); AfegeixU32LE(s, ms); return s; };
    // "Riu <tab> à": a tab inside a text broke the dump's line.
    auto foxpro = [&](uint8_t versio, uint8_t codi, const std::string& (*codifica)(std::string&)) {
        TaulaProva t;
        t.codi = codi;
        t.camps = {{"NOM", 'C', 12}, {"CODI", 'N', 4}, {"DATA", 'D', 8}, {"ENTER", 'I', 4}, {"REAL", 'B', 8},
                   {"DINERS", 'Y', 8}, {"MOMENT", 'T', 8}, {"_NullFlags", '0', 1}};
        std::string nom = "Riu\t\xE0", mar = "\"Mar\" \\ r";
        codifica(nom);
        t.registres = {" " + Cella(nom, 12) + "  42" + "19950321" + enter(-7) + real(1.25) + diners(123456789) +
                           moment(2451545, 3723004) + std::string(1, '\x09'),
                       " " + Cella(mar, 12) + "  -7" + "        " + enter(0x0A090D) + real(-1e300) + diners(-5) +
                           moment(0, 0) + std::string(1, '\0')};
        return BytesFoxPro(t, versio, "");
    };
    auto tal_qual = [](std::string& t) -> const std::string& { return t; };
    auto a_utf8 = [](std::string& t) -> const std::string& { return t = Cp1252AUtf8(t); };
    auto dbase = [](uint8_t codi, const std::string& (*codifica)(std::string&)) {
        TaulaProva t;
        t.codi = codi;
        t.camps = {{"NOM", 'C', 16}, {"VALOR", 'N', 8, 2}, {"DATA", 'D', 8}, {"ACTIU", 'L', 1}};
        std::string nom = "\xC0vila \xE7\xF1";
        codifica(nom);
        t.registres = {" " + Cella(nom, 16) + "    1.50" + "19950321" + "T",
                       " " + std::string(16, ' ') + std::string(8, ' ') + std::string(8, ' ') + "F"};
        return t.Bytes();
    };
    auto a_oem = [](std::string& t) -> const std::string& { return ConverteixANSIaOEM(t); };
    struct Cas {
        const char* nom;
        std::string bytes;
        std::optional<std::string> cpg;
        const char* codificacio;  // dbfread's
    };
    const Cas casos[] = {
        {"Visual FoxPro, 1252", foxpro(0x30, 0x03, tal_qual), std::nullopt, "cp1252"},
        {"Visual FoxPro 0x31, byte 0 and a UTF-8 .cpg", foxpro(0x31, 0, a_utf8), "UTF-8", "utf-8"},
        {"dBASE III, byte 0 and a 1252 .cpg", dbase(0, tal_qual), "1252", "cp1252"},
        {"dBASE III, byte 0 and an 850 .cpg", dbase(0, a_oem), "OEM 850", "cp850"},
        {"dBASE III, byte 0 and a UTF-8 .cpg", dbase(0, a_utf8), "UTF-8", "utf-8"},
        {"dBASE III, the byte 0x57 of shapelib and GDAL", dbase(0x57, tal_qual), std::nullopt, "cp1252"},
    };
    const bool dbfread = TeDbfread();
    int comparades = 0;
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Posa("f.dbf", cas.bytes);
        std::filesystem::remove(Cami("f.cpg"));
        if (cas.cpg)
            Posa("f.cpg", *cas.cpg);
        const std::optional<std::string> bolca = Executa({DirectoriBinaris() + "/bolca_dbf", Cami("f.dbf").string()});
        ASSERT_TRUE(bolca);
        // The records: one line each after the counts and the fields.
        std::istringstream linies(*bolca);
        std::string linia;
        std::getline(linies, linia);
        const int camps = std::atoi(linia.c_str() + linia.find(' ') + 1);
        for (int i = 0; i < camps; ++i)
            std::getline(linies, linia);
        std::vector<std::vector<std::string>> files;
        std::vector<char> tipus;
        {
            TaulaDBF t = LlegeixCapcaDBF(Nom("f.dbf"), 0);
            ASSERT_TRUE(t);
            for (const DescriptorCampDBF& c : t->Camp)
                tipus.push_back(c.TipusCamp);
        }
        auto parteix = [](const std::string& l) {
            std::vector<std::string> v;
            std::istringstream s(l);
            for (std::string c; std::getline(s, c, '\t');)
                v.push_back(c);
            if (!l.empty() && l.back() == '\t')
                v.emplace_back();
            return v;
        };
        while (std::getline(linies, linia))
            files.push_back(parteix(linia));
        ASSERT_EQ(files.size(), 2u) << *bolca;
        for (const auto& f : files)
            EXPECT_EQ(f.size(), tipus.size() + 1) << *bolca;  // no cell breaks its line
        if (!dbfread)
            continue;
        const std::optional<std::string> python =
            ExecutaPython({"-c", GUIO_DBFREAD_TIPUS, Cami("f.dbf").string(), cas.codificacio});
        ASSERT_TRUE(python);
        std::istringstream esperades(*python);
        for (const auto& f : files) {
            ASSERT_TRUE(std::getline(esperades, linia));
            const std::vector<std::string> e = parteix(linia);
            ASSERT_EQ(e.size(), f.size()) << linia;
            for (size_t i = 1; i < f.size(); ++i) {
                // Numbers as numbers: "1.50" and 1.5, "12345.6789" and its decimal.
                if (std::string("NFIBY").find(tipus[i - 1]) != std::string::npos && !e[i].empty())
                    EXPECT_EQ(std::strtod(f[i].c_str(), nullptr), std::strtod(e[i].c_str(), nullptr)) << i;
                else
                    EXPECT_EQ(f[i], e[i]) << i;
                ++comparades;
            }
        }
    }
    REQUEREIX(dbfread, "python3-dbfread is missing");
    EXPECT_EQ(comparades, 2 * (8 * 2 + 4 * 4));
}

}  // namespace
