// Map files through the INI access (relocated copies, field renumbering,
// one-raster maps) and the query-string routines with their tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/f_dbf.h"
#include "general/ini.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "inst_vxr/cgi.h"
#include "inst_vxr/fitxers_mapa.h"
#include "inst_vxr/prova_camins_comu.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// Each test works on files it writes itself under the test root. Escriu, Llegeix and L reach them
// from the Linux side, while C gives the same place as the program's own path, which the routines
// under test expect.
class ProvaMapes : public ProvaUnitatC {
protected:
    // The base fixture comes first because the later calls work on the test system it sets up. A
    // failed assertion here ends SetUp, and the test body is then not run. The query reader keeps
    // its place between calls, so it is reset lest one test's walk run on into the next.
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
        UsaDefecte();
        UsaTranscripcio();
        ReiniciaConsultaCGI();
    }

    // The default is the empty string, so a missing key and an empty one read alike; a check
    // against a non-empty value also proves that the key is there.
    std::string Clau(const std::string& mapa, const std::string& seccio, const std::string& clau)
    {
        return LlegeixCadenaINI(seccio, clau, "", 1024, mapa);
    }
};

TEST_F(ProvaMapes, CopiedMapKeepsNamingTheSameFiles)
{
    // The values cover each kind of path: relative to the map, in a subfolder, absolute, a word in
    // angle brackets, relative to a drive's current folder, and absolute with a "." step to be
    // folded away.
    Escriu("maps/city.vxm", "[VECTOR_1]\r\nFitxer=roads.pnt\r\nPaleta=<Automatic>\r\nFitxer2=sub\\b.pnt\r\n"
                            "[RASTER_1]\r\nFitxer=C:\\img\\a.img\r\nColor_Paleta=p.pal\r\n"
                            "[RASTER_2]\r\nFitxer=c:ttp://x/g.img\r\n[RASTER_3]\r\nFitxer=C:\\img\\.\\b.img\r\n");
    fs::create_directories(L("maps/old"));
    // The destination comes first, the source second. The copy lies one folder deeper, so
    // roads.pnt gains one "..", while C:\img, outside maps, takes two.
    ASSERT_EQ(CopiaMapaIReubicaCamins(C("maps\\old\\city.vxm"), C("maps\\city.vxm")), 0);
    const std::string copia = C("maps\\old\\city.vxm");
    EXPECT_EQ(Clau(copia, "VECTOR_1", "Fitxer"), "..\\roads.pnt");
    EXPECT_EQ(Clau(copia, "VECTOR_1", "Paleta"), "<Automatic>");
    EXPECT_EQ(Clau(copia, "VECTOR_1", "Fitxer2"), "..\\sub\\b.pnt");
    EXPECT_EQ(Clau(copia, "RASTER_1", "Fitxer"), "..\\..\\img\\a.img");
    EXPECT_EQ(Clau(copia, "RASTER_1", "Color_Paleta"), "..\\p.pal");
    // Relative to the drive's current folder, not to the map's: left as read,
    // and a second copy changes nothing either.
    EXPECT_EQ(Clau(copia, "RASTER_2", "Fitxer"), "c:ttp://x/g.img");
    EXPECT_EQ(Clau(copia, "RASTER_3", "Fitxer"), "..\\..\\img\\b.img");
    // The copy relocated where it stands keeps its values.
    BuidaCauINI();
    // Llegeix reads the file itself, not through the INI access, so the cache is emptied before
    // each of the two reads compared.
    const std::string abans = Llegeix("maps/old/city.vxm");
    ASSERT_EQ(ReubicaCaminsMapa(copia, copia), 0);
    BuidaCauINI();
    EXPECT_EQ(Llegeix("maps/old/city.vxm"), abans);
    // On another drive the paths become absolute.
    fs::create_directories(Arrel() / "other");
    // No relative path leads from one drive to another, so roads.pnt has to be written in full,
    // resolved against the folder of the source map.
    const std::string lluny = NomLinuxAPrograma((Arrel() / "other" / "city.vxm").string());
    ASSERT_EQ(CopiaMapaIReubicaCamins(lluny, C("maps\\city.vxm")), 0);
    EXPECT_EQ(Clau(lluny, "VECTOR_1", "Fitxer"), C("maps\\roads.pnt"));
}

TEST_F(ProvaMapes, FieldIndicesRenumberedByName)
{
    // The old order is ID 0, NAME 1, TYPE 2; the new one is TYPE 0, ID 1. Index 2 therefore
    // becomes 0 and index 0 becomes 1, each following its field's name.
    Escriu("l/oldT.dbf", TaulaDBFProva({{"ID", 4}, {"NAME", 10}, {"TYPE", 4}}, {}));
    Escriu("l/newT.dbf", TaulaDBFProva({{"TYPE", 4}, {"ID", 4}}, {}));
    Escriu("l/map.vxm", "[VECTOR_1]\r\nCampTextOQueIndexaColor=2\r\nColor_CampTextOQueIndexaColor=1\r\n"
                        "Font_CampTextOQueIndexaColor= 0 \r\nTrames_CampTextOQueIndexaColor=2x\r\n"
                        "MidaSimbols_CampTextOQueIndexaColor=70000\r\n");
    const std::string mapa = C("l\\map.vxm");
    // The new layer is given before the old one. Only the tables exist here: l\new.pnt leads to
    // newT.dbf and l\old.pnt to oldT.dbf.
    ASSERT_EQ(RenumeraCampsClausCapaVector("VECTOR_1", mapa, C("l\\new.pnt"), C("l\\old.pnt")), 0);
    EXPECT_EQ(Clau(mapa, "VECTOR_1", "CampTextOQueIndexaColor"), "0");
    EXPECT_EQ(Clau(mapa, "VECTOR_1", "Color_CampTextOQueIndexaColor"), "1");  // NAME is gone
    EXPECT_EQ(Clau(mapa, "VECTOR_1", "Font_CampTextOQueIndexaColor"), "1");
    // A value that is not wholly a number, or that lies beyond the old table's three fields as
    // 70000 does, is left as it was written.
    EXPECT_EQ(Clau(mapa, "VECTOR_1", "Trames_CampTextOQueIndexaColor"), "2x");
    EXPECT_EQ(Clau(mapa, "VECTOR_1", "MidaSimbols_CampTextOQueIndexaColor"), "70000");
    // An .img layer has no fields to renumber, so this succeeds though neither file exists. A .pnt
    // whose table cannot be found gives 1.
    EXPECT_EQ(RenumeraCampsClausCapaVector("VECTOR_1", mapa, C("l\\new.img"), C("l\\old.img")), 0);
    EXPECT_EQ(RenumeraCampsClausCapaVector("VECTOR_1", mapa, C("l\\none.pnt"), C("l\\old.pnt")), 1);
}

TEST_F(ProvaMapes, OneRasterAndRGBMaps)
{
    // The first number is read back as MinX and the last as MaxY, with six decimals; the two
    // between them are not checked.
    Envolupant e{1, 2, 3, 4};
    fs::create_directories(L("r"));
    const std::string palette = C("r\\p.pal");
    // The image and palette are not on disk: the map only names them, relative to its own folder.
    ASSERT_EQ(EscriuMapaRaster(C("r\\one.vxm"), C("r\\a.img"), &palette, "T", e), 0);
    EXPECT_EQ(Clau(C("r\\one.vxm"), "RASTER_1", "Fitxer"), "a.img");
    EXPECT_EQ(Clau(C("r\\one.vxm"), "RASTER_1", "Paleta"), "p.pal");
    EXPECT_EQ(Clau(C("r\\one.vxm"), "DOCUMENT", "Titol"), "T");
    EXPECT_EQ(Clau(C("r\\one.vxm"), "VISTA_GENERAL", "MaxY"), "4.000000");
    ASSERT_EQ(EscriuMapaRasterRGB(C("r\\rgb.vxm"), C("r\\b\\r.img"), C("r\\b\\g.img"), C("r\\b\\b.img"), "RGB", e), 0);
    EXPECT_EQ(Clau(C("r\\rgb.vxm"), "RASTER_RGB_1", "FitxerG"), "b\\g.img");
    EXPECT_EQ(Clau(C("r\\rgb.vxm"), "VISTA", "MinX"), "1.000000");
}

TEST_F(ProvaMapes, KeyWithAlternativesAndPathKeyWriting)
{
    // The band's section has only the plain key and the general section only the prefixed one, so
    // the value returned shows which place was searched first.
    Escriu("k/a.rel", "[COLOR_TEXT:b1]\r\nPaleta=x.pal\r\n[COLOR_TEXT]\r\nColor_Paleta=<Automatic>\r\n");
    const std::string rel = C("k\\a.rel");
    std::string valor;
    const std::string banda = "b1", altra = "b2";
    // The band's section wins even with its unprefixed key: x.pal is returned, completed with the
    // folder of the .rel file.
    EXPECT_EQ(LlegeixClauAmbAlternatives(valor, "COLOR_TEXT", &banda, "Color_", "Paleta", true, true, rel), 0);
    EXPECT_EQ(valor, C("k\\x.pal"));
    // No section exists for b2, so the search falls back to COLOR_TEXT. The value in angle
    // brackets is no path and comes back unchanged.
    EXPECT_EQ(LlegeixClauAmbAlternatives(valor, "COLOR_TEXT", &altra, "Color_", "Paleta", true, true, rel), 0);
    EXPECT_EQ(valor, "<Automatic>");
    EXPECT_EQ(LlegeixClauAmbAlternatives(valor, "COLOR_TEXT", &altra, "Color_", "Paleta", false, true, rel), 0);
    EXPECT_EQ(LlegeixClauAmbAlternatives(valor, "NONE", nullptr, nullptr, "Paleta", true, true, rel), 1);
    // This write creates the section COLOR_TEXT:b2, so it must follow the b2 lookups above, which
    // rely on its absence. The full path is stored relative to the .rel file.
    EXPECT_EQ(EscriuCamiClauSeccio(C("k\\d\\y.pal"), "COLOR_TEXT", &altra, nullptr, "Paleta", true, rel), 0);
    EXPECT_EQ(Clau(rel, "COLOR_TEXT:b2", "Paleta"), "d\\y.pal");
}

TEST_F(ProvaMapes, QueryPairsTable)
{
    // parells holds the pairs delivered before the walk stops, and final the code that stops it.
    struct Cas {
        std::string consulta;
        std::vector<std::pair<std::string, std::string>> parells;
        int final;
    };
    // A '+' becomes a space, a decoded carriage return is dropped, a second '=' vanishes (1=2
    // gives 12) and a piece without '=' is skipped. In "p=100%&q" two characters follow the '%',
    // though they are not hexadecimal, so it stays as text. A decoded zero byte refuses the pair,
    // and c=3 after it is not reached.
    for (const Cas& c : std::vector<Cas>{
             {"a=1&b=2+3&c=%41%0D", {{"a", "1"}, {"b", "2 3"}, {"c", "A"}}, PARELL_CGI_FINAL},
             {"x=1=2&novalue&y=", {{"x", "12"}, {"y", ""}}, PARELL_CGI_FINAL},
             {"p=100%&q=%zz", {{"p", "100%"}, {"q", "%zz"}}, PARELL_CGI_FINAL},
             // A '%' with fewer than two characters after it ends the walk.
             {"p=1&q=%zz%4", {{"p", "1"}}, PARELL_CGI_REFUSAT},
             {"a=%", {}, PARELL_CGI_REFUSAT},
             {"a=x%4", {}, PARELL_CGI_REFUSAT},
             {"a=1&b=%00&c=3", {{"a", "1"}}, PARELL_CGI_REFUSAT},
             {"", {}, PARELL_CGI_FINAL},
         }) {
        std::string nom, valor;
        std::vector<std::pair<std::string, std::string>> llegits;
        // The first call hands over the query; later calls pass null to go on from the place kept
        // by the routine. Two walks therefore cannot be interleaved.
        int r = LlegeixParellConsultaCGI(nom, valor, c.consulta.c_str());
        while (r == PARELL_CGI_LLEGIT) {
            llegits.emplace_back(nom, valor);
            r = LlegeixParellConsultaCGI(nom, valor, nullptr);
        }
        // Pairs read before a refusal still count, so the list and the final code are checked
        // apart.
        EXPECT_EQ(llegits, c.parells) << c.consulta;
        EXPECT_EQ(r, c.final) << c.consulta;
    }
}

TEST_F(ProvaMapes, OneVariableLanguageAndBounds)
{
    // The whole name must match: LANGUAGE begins with LANG but is passed over.
    EXPECT_EQ(DonaValorVariableConsultaCGI("LANG", "LANGUAGE=cat&LANG=eng", 0, 0), "eng");
    // The third argument counts occurrences from zero, so 1 picks the second n and 2 finds none.
    EXPECT_EQ(DonaValorVariableConsultaCGI("n", "n=1&n=2", 1, 0), "2");
    EXPECT_FALSE(DonaValorVariableConsultaCGI("n", "n=1&n=2", 2, 0));
    EXPECT_FALSE(DonaValorVariableConsultaCGI("N", "n=1", 0, 0));
    EXPECT_EQ(DonaValorVariableConsultaCGI("N", "n=1", 0, CGI_SENSE_MAJUSCULES), "1");
    // The limit counts a closing zero: with 5, four characters fit, and five give no value rather
    // than a shortened one.
    EXPECT_EQ(DonaValorVariableConsultaCGI("v", "v=abcd", 0, 0, 5), "abcd");
    EXPECT_FALSE(DonaValorVariableConsultaCGI("a", "a=%4", 0, 0));
    EXPECT_FALSE(DonaValorVariableConsultaCGI("b", "a=1&b=%4", 0, 0));
    // The walk stops at the pair it wants, so a broken escape further on does no harm; in the two
    // cases above it is met first.
    EXPECT_EQ(DonaValorVariableConsultaCGI("a", "a=1&b=%4", 0, 0), "1");
    EXPECT_FALSE(DonaValorVariableConsultaCGI("v", "v=abcde", 0, 0, 5));
    EXPECT_EQ(DonaIdiomaConsultaCGI("language=SPA"), IDIOMA_CASTELLA);
    // An unknown language code gives the same answer as a query that names no language.
    EXPECT_EQ(DonaIdiomaConsultaCGI("LANGUAGE=fra"), IDIOMA_ACTUAL);
    EXPECT_EQ(DonaIdiomaConsultaCGI("Language=Cat"), IDIOMA_CATALA);
    EXPECT_EQ(DonaIdiomaConsultaCGI("x=eng"), IDIOMA_ACTUAL);
}

TEST_F(ProvaMapes, VariableIntoRecordCell)
{
    Escriu("t/t.dbf", TaulaDBFProva({{"ID", 3}, {"TEXT", 5}}, {}));
    const TaulaDBF taula = LlegeixCapcaDBF(C("t\\t.dbf"), 0);
    ASSERT_TRUE(taula);
    // Nine bytes: the deletion mark, three for ID and five for TEXT, which so starts at offset 4.
    // The '#' filling shows any byte written outside the cell.
    std::string registre(9, '#');
    // The value decodes to "  ab ": its leading spaces are dropped and the cell is filled up with
    // blanks. A value too long for the cell, as below, is cut to its width.
    EXPECT_EQ(OmpleCampDeVariableCGI(*taula, registre, "TEXT", "v", "v=++ab+"), 0);
    EXPECT_EQ(registre, "####ab   ");
    EXPECT_EQ(OmpleCampDeVariableCGI(*taula, registre, "TEXT", "v", "v=abcdefg"), 0);
    EXPECT_EQ(registre, "####abcde");
    testing::internal::CaptureStdout();
    // A missing variable is reported to the client on standard output, as an HTML page; a missing
    // field, below, as plain text with its own header.
    EXPECT_EQ(OmpleCampDeVariableCGI(*taula, registre, "TEXT", "w", "v=1"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<HTML><BODY>\n\nFalta variable w\n</BODY></HTML>\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(OmpleCampDeVariableCGI(*taula, registre, "NOPE", "v", "v=1"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Content-Type: text/plain\r\n\r\n", 0), 0u);
    // A value longer than the 256-byte buffer is refused, the cell untouched.
    testing::internal::CaptureStdout();
    EXPECT_EQ(OmpleCampDeVariableCGI(*taula, registre, "TEXT", "v", "v=" + std::string(300, 'z')), 1);
    // The text is not checked, but the capture must be ended, or standard output would stay
    // redirected.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(registre, "####abcde");
}

TEST_F(ProvaMapes, OneByteFileAndImageWithItsREL)
{
    fs::create_directories(L("g"));
    const std::optional<std::string> nom = GeneraFitxerUnByte(C("g"), "tmp", 6);
    ASSERT_TRUE(nom);
    const std::string linux = NomProgramaALinux(*nom);
    // The single byte is the first character of the file's own program path. The name has nine
    // characters: the prefix "tmp" and the six asked for.
    EXPECT_EQ(LlegeixFitxer(linux), std::string(1, (*nom)[0]));
    EXPECT_EQ(fs::path(linux).filename().string().size(), 9u);
    EXPECT_FALSE(GeneraFitxerUnByte(C("nofolder"), "tmp", 6));

    Escriu("g/map.GIF", "GIF");
    Escriu("g/mapI.rel", "[X]");
    Escriu("g/mapJ.rel", "[X]");
    // The .rel that goes with an image is its base name plus "I", so mapI.rel goes with map.GIF
    // and mapJ.rel must survive.
    EXPECT_EQ(EsborraImatgeIREL(C("g\\map.GIF")), 0);
    EXPECT_FALSE(Existeix("g/map.GIF"));
    EXPECT_FALSE(Existeix("g/mapI.rel"));
    EXPECT_TRUE(Existeix("g/mapJ.rel"));
    EXPECT_NE(EsborraImatgeIREL(C("g\\map.GIF")), 0);
}

TEST_F(ProvaMapes, QueryTool)
{
    const std::string eina = DirectoriBinaris() + "/consulta_cgi";
    ASSERT_TRUE(fs::exists(eina));
    struct Cas {
        std::vector<std::string> arguments;
        int codi;
        std::string sortida;
    };
    // Code 0 means a full answer, 1 a refused query or a variable not found, 2 wrong arguments.
    // Pairs are printed before a later refusal is known, so "fi" is what marks a complete list.
    // The byte E9 comes out as UTF-8, in two bytes.
    for (const Cas& c : std::vector<Cas>{
             {{eina, "a=1&b=2+3&c=%41%0D"}, 0, "a\t1\nb\t2 3\nc\tA\nfi\n"},
             {{eina, "x=%E9"}, 0, "x\t\xC3\xA9\nfi\n"},
             {{eina, ""}, 0, "fi\n"},
             {{eina, "a=1&b=%00"}, 1, "a\t1\n"},
             {{eina, "a=%4"}, 1, ""},
             {{eina, "a=1&b=x%4"}, 1, "a\t1\n"},
             {{eina, "a=%4", "--variable", "a"}, 1, ""},
             {{eina, "n=1&n=2", "--variable", "n", "--n", "1"}, 0, "2\n"},
             {{eina, "n=1&n=2", "--variable", "n", "--n", "2"}, 1, ""},
             {{eina, "Lang=x", "--variable", "LANG", "--majuscules"}, 0, "x\n"},
             {{eina, "Lang=x", "--variable", "LANG"}, 1, ""},
             {{eina}, 2, ""},
             {{eina, "a=1", "--n", "1"}, 2, ""},
             {{eina, "a=1", "--variable", "a", "--n", "-1"}, 2, ""},
             {{eina, "a=1", "b=2"}, 2, ""},
         }) {
        const ResultatOrdre r = ExecutaOrdre(c.arguments);
        // The case with no query has only the tool's path, so the message must not reach for a
        // second argument.
        EXPECT_EQ(r.codi, c.codi) << c.arguments.size() << " " << (c.arguments.size() > 1 ? c.arguments[1] : "");
        EXPECT_EQ(r.sortida, c.sortida) << (c.arguments.size() > 1 ? c.arguments[1] : "");
    }
}

}  // namespace
