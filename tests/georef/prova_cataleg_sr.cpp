// The reference-system catalogue: the order of the suite's copy, a REL file
// and the user's copy, key matching, duplicates, loading failures, STB texts
// and official identifiers.
#include <fstream>

#include "base/cp1252.h"
#include "general/jocarac.h"

#include "georef/cataleg_prova.h"

namespace {

const char* const GEODES_SUITE =
    "ID_GEODES:C:12\tDESCGEODES:C:30\tID_PRJ:C:20\n"
    "SIS-A\tSuite A\tUTM\n"
    "SIS-B\tSuite B\tMercator\n"
    "DOBLE\tFirst\tUTM\n"
    "DOBLE\tSecond\tUTM\n";

const char* const GEODES_USUARI =
    "ID_GEODES:C:12\tDESCGEODES:C:30\tID_PRJ:C:20\tEXTRA:C:10\n"
    "SIS-A\tUser A\tSinusoidal\tx\n"
    "SIS-U\tUser only\tGoode_Homolosine\ty\n"
    "DOBLE\tUser double\tUTM\tz\n";

const char* const REL_ALTRE =
    "[VERSIO]\nVers=4\nSubVers=3\n\n"
    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
    "geodes.DESCGEODES=From the REL\n"
    "ellip_alt.SMAJORAXIS=6371000\n"
    "valprj.Parameter0_lambda_0=12.5\n"
    "valprj.Parameter2_fi_1=33\n";

class ProvaCatalegFonts : public ProvaCataleg {
protected:
    void SetUp() override
    {
        ProvaCataleg::SetUp();
        Taula("geodes", GEODES_SUITE);
        Taula("geodes", GEODES_USUARI, "u_");
    }
};

TEST_F(ProvaCatalegFonts, SuiteCopyWinsThenRelThenUserCopy)
{
    const std::string rel = Rel("capaI.rel", REL_ALTRE);
    // Held by the suite: the suite's record, field by field, REL or not.
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "SIS-A", CATALEG_SISTEMES, -1, rel), "Suite A");
    EXPECT_EQ(Valor(FONT_GEODES, "ID_PRJ", "SIS-A"), "UTM");
    // A field only the user's table has, for an identifier the suite holds.
    EXPECT_EQ(Valor(FONT_GEODES, "EXTRA", "SIS-A"), std::nullopt);
    // Only in the user's copy: the REL file answers first, whatever it describes.
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "SIS-U", CATALEG_SISTEMES, -1, rel), "From the REL");
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "SIS-U"), "User only");
    EXPECT_EQ(Valor(FONT_GEODES, "EXTRA", "SIS-U"), "y");
    // The user's copy is asked only with its bit.
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "SIS-U", CATALEG_COPIA_SUITE), std::nullopt);
    // Flags 0: the REL file alone, with or without an identifier.
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", std::nullopt, 0, -1, rel), "From the REL");
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "SIS-A", 0), std::nullopt);
    // The alternative ellipsoid's keys carry "_alt".
    EXPECT_EQ(Valor(FONT_ELLIP, "SMAJORAXIS", "x", CATALEG_ELLIPSOIDE_ALT, -1, rel), "6371000");
    EXPECT_EQ(Valor(FONT_ELLIP, "SMAJORAXIS", "x", 0, -1, rel), std::nullopt);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCatalegFonts, DuplicatesInTheSuiteCopyGiveMessageAndNoFallback)
{
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "DOBLE"), std::nullopt);
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0].find("There are duplicate records for 'DOBLE' in table '"), std::string::npos) << textos[0];
    EXPECT_NE(textos[0].find("o_geodes.dbf'"), std::string::npos) << textos[0];
    // The matches in table order, and none beyond them.
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "DOBLE", CATALEG_SISTEMES, 0), "First");
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "DOBLE", CATALEG_SISTEMES, 1), "Second");
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "DOBLE", CATALEG_SISTEMES, 2), std::nullopt);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCatalegFonts, KeyMatching)
{
    struct Cas {
        const char* id;
        uint32_t indicadors;
        std::optional<std::string> esperat;
    };
    const Cas casos[] = {
        {"sis-b", CATALEG_SISTEMES, "Suite B"},      // case ignored, cell padded with blanks
        {"SIS-B  ", CATALEG_SISTEMES, "Suite B"},    // trailing blanks ignored
        {"SIS-B", CATALEG_COPIA_SUITE, "Suite B"},   // exact over the padded width
        {"sis-b", CATALEG_COPIA_SUITE, std::nullopt},
        {"SIS-B\t", CATALEG_SISTEMES, "Suite B"},
        {"SIS", CATALEG_SISTEMES, std::nullopt},     // a prefix is no match
        // Longer than the 12-character key: no match, not the record of its
        // cut prefix.
        {"SIS-A-LONGER-NAME", CATALEG_SISTEMES, std::nullopt},
        {"SIS-A-LONGER-NAME", CATALEG_COPIA_SUITE, std::nullopt},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", c.id, c.indicadors), c.esperat) << c.id << " " << c.indicadors;
    // Another key field, and a value cut to the buffer.
    EXPECT_EQ(Valor(FONT_GEODES, "ID_GEODES", "Suite B", CATALEG_SISTEMES, -1, std::nullopt, "DESCGEODES"), "SIS-B");
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "SIS-B", CATALEG_SISTEMES, -1, std::nullopt, std::nullopt, 4), "Sui");
    // A key field the table lacks: the stage goes on to the user's copy.
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "x", CATALEG_SISTEMES, -1, std::nullopt, "EXTRA"), "User A");
}

// A user's copy that another program saved with language byte 0 and a .cpg
// beside it is read in the code page the .cpg names.
TEST_F(ProvaCatalegFonts, UserCopyWithoutLanguageByteTakesTheCodePageOfTheCpg)
{
    const std::string id = "SIS-\xC9S", descripcio = "Projecci\xF3 \xC0vila";  // in the program's code page
    for (const std::string cpg : {"1252", "UTF-8", "OEM 850"}) {
        SCOPED_TRACE(cpg);
        ReiniciaCatalegSistemaReferencia();
        Taula("geodes",
              "ID_GEODES:C:12\tDESCGEODES:C:30\tID_PRJ:C:20\n" + Cp1252AUtf8(id) + "\t" + Cp1252AUtf8(descripcio) +
                  "\tUTM\n",
              "u_");
        // The table as the other program left it: byte 0, each cell in the
        // .cpg's code page within its width.
        const std::filesystem::path dbf = Carpeta() / "u_geodes.dbf";
        std::string bytes = LlegeixFitxer(dbf);
        bytes[29] = 0;
        for (const std::string& text : {id, descripcio}) {
            std::string codificat = text;
            if (cpg == "UTF-8")
                codificat = Cp1252AUtf8(text);
            else if (cpg == "OEM 850")
                ConverteixANSIaOEM(codificat);
            const size_t on = bytes.find(text);
            ASSERT_NE(on, std::string::npos);
            bytes.replace(on, text.size(), codificat);
            bytes.erase(on + codificat.size(), codificat.size() - text.size());  // blanks of the cell
        }
        EscriuFitxer(std::filesystem::relative(dbf, Arrel()), bytes);
        EscriuFitxer(std::filesystem::relative(Carpeta() / "u_geodes.cpg", Arrel()), cpg);
        EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", id), descripcio);
        EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", "sis-\xC9s"), descripcio);
        EXPECT_EQ(Valor(FONT_GEODES, "ID_GEODES", descripcio, CATALEG_SISTEMES, -1, std::nullopt, "DESCGEODES"), id);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaCataleg, IniSourceAndRelVersion)
{
    Valprj("[UTM:31N]\nzone=31\nhemisphere=N\n");
    const std::string rel4 = Rel("capaI.rel", REL_ALTRE);
    std::string vell = REL_ALTRE;
    vell.replace(vell.find("Vers=4"), 6, "Vers=3");
    const std::string rel3 = Rel("velleI.rel", vell);
    EXPECT_EQ(Valor(FONT_VALPRJ, "zone", "UTM:31N", 3), "31");
    // Missing in the suite's copy: the REL's valprj.Parameter<n>_<key>.
    EXPECT_EQ(Valor(FONT_VALPRJ, "lambda_0", "UTM:31N", 3, -1, rel4), "12.5");
    EXPECT_EQ(Valor(FONT_VALPRJ, "fi_1", "UTM:31N", 3, 2, rel4), "33");
    EXPECT_EQ(Valor(FONT_VALPRJ, "fi_1", "UTM:31N", 3, -1, rel4), std::nullopt);
    // A REL of version 3 is not asked.
    EXPECT_EQ(Valor(FONT_VALPRJ, "lambda_0", "UTM:31N", 3, -1, rel3), std::nullopt);
    EXPECT_EQ(Valor(FONT_GEODES, "DESCGEODES", std::nullopt, 0, -1, rel3), std::nullopt);
    // A short buffer never takes the missing-key marker for a value.
    EXPECT_EQ(Valor(FONT_VALPRJ, "absent", "UTM:31N", 3, -1, std::nullopt, std::nullopt, 5), std::nullopt);
    EXPECT_EQ(Valor(FONT_VALPRJ, "zone", "UTM:31N", 3, -1, std::nullopt, std::nullopt, 2), "3");
}

TEST_F(ProvaCataleg, MissingAndDamagedSuiteCopiesAreReportedAtEveryLookup)
{
    std::filesystem::create_directories(Carpeta());
    DirectoriTreball = NomLinuxAPrograma(Carpeta().string());
    Taula("ellip", "ID_ELLIP:C:10\tSRC:C:10\nE1\tx\n");
    // A damaged suite's copy: the header claims more records than the file holds.
    Taula("pardtm", "ID_DATUM:C:10\nD1\nD2\n");
    {
        const std::filesystem::path p = Carpeta() / "o_pardtm.dbf";
        std::string bytes = LlegeixFitxer(p);
        bytes.resize(bytes.size() - 5);
        std::ofstream(p, std::ios::binary) << bytes;
    }
    EXPECT_EQ(CarregaFontCatalegSistemaReferencia(FONT_PARDTM), CATALEG_FALLA_SUITE);
    EXPECT_EQ(Valor(FONT_PARDTM, "ID_DATUM", "D1"), std::nullopt);
    EXPECT_EQ(Quadres(), 2);  // tried, and reported, again
    EXPECT_EQ(DonaCamiFontCatalegSistemaReferencia(FONT_PARDTM, CAMI_COPIA_SUITE), std::nullopt);
    TextsQuadres();
    // The suite's ellipsoid table loads; a missing user's copy is silent.
    EXPECT_EQ(CarregaFontCatalegSistemaReferencia(FONT_ELLIP), CATALEG_FALLA_USUARI);
    EXPECT_EQ(Valor(FONT_ELLIP, "SRC", "E1", 3), "x");
    EXPECT_EQ(Quadres(), 0);
    // A suite's copy without user copies at all answers 0 and gives its path.
    Taula("prj", "ID_PRJ:C:10\nUTM\n");
    EXPECT_EQ(CarregaFontCatalegSistemaReferencia(FONT_PRJ), CATALEG_CARREGAT);
    const std::optional<std::string> cami = DonaCamiFontCatalegSistemaReferencia(FONT_PRJ, CAMI_COPIA_SUITE);
    ASSERT_TRUE(cami.has_value());
    EXPECT_NE(cami->find("o_prj.dbf"), std::string::npos);
    EXPECT_EQ(DonaCamiFontCatalegSistemaReferencia(FONT_PRJ, 0), std::nullopt);
}

TEST_F(ProvaCataleg, MissingSuiteCopyNamesTheFile)
{
    std::filesystem::create_directories(Arrel() / "buit");
    DirectoriPrograma = NomLinuxAPrograma((Arrel() / "buit").string());
    EXPECT_EQ(CarregaFontCatalegSistemaReferencia(FONT_GEODES), CATALEG_FALLA_SUITE);
    EXPECT_EQ(CarregaFontCatalegSistemaReferencia(FONT_GEODES), CATALEG_FALLA_SUITE);
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 2u);
    EXPECT_NE(textos[0].find("Cannot open "), std::string::npos);
    EXPECT_NE(textos[0].find("o_geodes.dbf file."), std::string::npos) << textos[0];
    // With no geodes.dbf at all, the units name both copies.
    EXPECT_EQ(DonaUnitatsSistemaReferencia("x", std::nullopt), "");
    const std::vector<std::string> unitats = TextsQuadres();
    ASSERT_FALSE(unitats.empty());
    EXPECT_NE(unitats.back().find("Cannot open o_geodes.dbf or u_geodes.dbf file."), std::string::npos)
        << unitats.back();
}

TEST_F(ProvaCataleg, TextsStb)
{
    struct Cas {
        const char* text;
        int16_t id;
    };
    const Cas casos[] = {{"STB#1582", 1582}, {"stb#1582 and more", 1582}, {"STB#", 0},
                         {"STB#abc", 0},     {"Plain text", 0},          {"STB#70000", 0}};
    for (const Cas& c : casos) {
        int16_t id = -5;
        const std::string text = DuplicaTextSTB(c.text, &id);
        EXPECT_EQ(id, c.id) << c.text;
        if (c.id)
            EXPECT_EQ(text, stb(0, static_cast<uint16_t>(c.id))) << c.text;
        else
            EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(DuplicaTextSTB("STB#1582", nullptr), "Unsupported map projection '%s'.");
}

TEST_F(ProvaCataleg, OfficialIdentifiers)
{
    Taula("idofic",
          "PSIDGEODES:C:20\tID_GEODES:C:20\n"
          "EPSG:25831\tUTM-31N-RI/VOR\n"
          "IGNF:ETRS89UTM31\tUTM-31N-RI/VOR\n"
          "EPSG:4326\tLatLong-WGS84\n");
    std::string id = "EPSG:25831";
    EXPECT_EQ(ConverteixIdOficialAIdGeodes(id, 80), 1);
    EXPECT_EQ(id, "UTM-31N-RI/VOR");
    id = "epsg:4326";  // looked up ignoring case
    EXPECT_EQ(ConverteixIdOficialAIdGeodes(id, 5), 1);
    EXPECT_EQ(id, "LatL");
    id = "UTM-31N-RI/VOR";
    EXPECT_EQ(ConverteixIdOficialAIdGeodes(id, 80), 0);
    EXPECT_EQ(id, "UTM-31N-RI/VOR");

    EXPECT_EQ(ConverteixIdGeodesAIdOficial(id, 80, "IGNF"), 1);
    EXPECT_EQ(id, "IGNF:ETRS89UTM31");
    id = "UTM-31N-RI/VOR";
    EXPECT_EQ(ConverteixIdGeodesAIdOficial(id, 80, "EPSG"), 1);
    EXPECT_EQ(id, "EPSG:25831");
    id = "UTM-31N-RI/VOR";
    EXPECT_EQ(ConverteixIdGeodesAIdOficial(id, 80, "OGC:"), 0);
    EXPECT_EQ(id, "UTM-31N-RI/VOR");
    id = "Unknown";
    EXPECT_EQ(ConverteixIdGeodesAIdOficial(id, 80, "EPSG"), 0);
    EXPECT_EQ(Quadres(), 0);
}

// A layer without an official identifier has nothing to convert: a missing
// catalogue is not reported for it, as it is for one that has.
TEST_F(ProvaCataleg, ABlankOfficialIdentifierNeedsNoCatalogue)
{
    std::filesystem::create_directories(Arrel() / "buit");
    DirectoriPrograma = NomLinuxAPrograma((Arrel() / "buit").string());
    for (const char* blanc : {"", "   "}) {
        std::string id = blanc;
        EXPECT_EQ(ConverteixIdOficialAIdGeodes(id, 80), 0);
        EXPECT_EQ(id, blanc);
    }
    EXPECT_EQ(Quadres(), 0);
    std::string id = "EPSG:25831";
    EXPECT_EQ(ConverteixIdOficialAIdGeodes(id, 80), 0);
    EXPECT_EQ(Quadres(), 1);
}

}  // namespace
