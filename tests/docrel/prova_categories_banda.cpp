// Category tables of bands: written in code pages 1252 and 850 and read by
// outside readers (python3-dbfread, shapelib's dbfdump) with their widths,
// values and texts; a band's category list read back from its linked table;
// the names a table takes; the reader's edge cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <optional>
#include <string>
#include <vector>

#include "base/cami.h"
#include "comu/eines_prova.h"
#include "dbf/bd4.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "docrel/categories_banda.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "dbf/bandes.h"
#include "plataforma/noms.h"
#include "prova_metadades_comu.h"

namespace {

using T = std::optional<std::string>;

class CategoriesBanda : public ProvaMetadades {
protected:
    std::unique_ptr<MetaDadesCapa> Capa() const
    {
        auto md = CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, Nom("banda.img"), 4, 4, true, 1, std::nullopt);
        EXPECT_TRUE(md);
        return md;
    }
    static DescriptorBanda& Banda(MetaDadesCapa& md) { return DonaConjuntBandes(md)->Bandes[0]; }

    // The DBF read by dbfread, the code page taken from its header: one line
    // for the fields, then "value|text" for each record.
    static std::optional<std::string> Dbfread(const std::filesystem::path& dbf)
    {
        return ExecutaPython(
            {"-c",
             "import sys, dbfread\n"
             "t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')\n"
             "print(t.encoding, ' '.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields))\n"
             "for r in t: print('%s|%s' % (r['VALUE'], r['CATEGORY']))\n",
             dbf.string()});
    }

    // A table of its own, given its fields and records.
    void TaulaProva(const std::string& nom, const std::vector<std::pair<std::string, uint8_t>>& camps,
                    const std::vector<std::string>& registres) const
    {
        TaulaDBF t = CreaTaulaDBF(static_cast<uint16_t>(camps.size()));
        for (size_t i = 0; i < camps.size(); ++i)
            InicialitzaCampDBF(t->Camp[i], camps[i].first, "", i == 0 ? 'N' : 'C', camps[i].second, 0, 1);
        CalculaDesplacamentsCampsDBF(*t);
        ASSERT_EQ(EscriuCapcaDBF(*t, Nom(nom).c_str(), 1), 1);
        for (uint32_t i = 0; i < registres.size(); ++i)
            ASSERT_EQ(EscriuRegistreDBF(*t, i, registres[i]), 1);
        t->nRegistres = static_cast<uint32_t>(registres.size());
        ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
    }
    // Links the table to the band as its category table (key field 0).
    static void Enllaca(MetaDadesCapa& md, const std::string& dbf)
    {
        TaulaDBF t = ObreTaulaDBF(dbf);
        ASSERT_TRUE(t);
        BD4 bd;
        IniciaBD4(bd, BD4_DBF, std::move(t), 5);
        ASSERT_EQ(AfegeixJoinCampBD4(bd, 0, nullptr, 0, &Banda(md)), 0);
    }
};

struct CasTaula {
    const char* joc;
    VectorTextos textos;
    std::string dbfread;      // UTF-8
    std::string dbfdump_text;  // the CATEGORY line of the second record, as dbfdump prints its bytes
};

TEST_F(CategoriesBanda, LectorsExterns)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA) && ExecutaPython({"-c", "import dbfread"}), "python3-dbfread is missing");
    REQUEREIX_EINA("dbfdump");
    const std::string llarg(300, 'a');
    std::vector<CasTaula> casos = {
        {"850", {T("Water"), T(""), T("Forest")}, "cp850 VALUE:N:1 CATEGORY:C:6\n0|Water\n2|Forest\n",
         "CATEGORY: Forest"},
        {"1252", {T("Water"), T(""), T("Forest")}, "cp1252 VALUE:N:1 CATEGORY:C:6\n0|Water\n2|Forest\n",
         "CATEGORY: Forest"},
        {"1252", {T("Prat alp\xED"), T("Aig\xFC" "es")}, "cp1252 VALUE:N:1 CATEGORY:C:9\n0|Prat alp\xC3\xAD\n1|Aig\xC3\xBC" "es\n",
         "CATEGORY: Aig\xFC" "es   "},
        {"850", {T("Prat alp\xED"), T("Aig\xFC" "es")}, "cp850 VALUE:N:1 CATEGORY:C:9\n0|Prat alp\xC3\xAD\n1|Aig\xC3\xBC" "es\n",
         "CATEGORY: Aig\x81" "es   "},
    };
    // Twelve values: a VALUE column of two digits; a text of 300 characters cut to 254.
    VectorTextos dotze(12);
    dotze[0] = llarg;
    dotze[11] = "Last";
    casos.push_back({"1252", dotze, "cp1252 VALUE:N:2 CATEGORY:C:254\n0|" + llarg.substr(0, 254) + "\n11|Last\n",
                     "CATEGORY: Last" + std::string(250, ' ')});
    int k = 0;
    for (const CasTaula& c : casos) {
        SCOPED_TRACE(k);
        PosaJocsCaracPerDefecte("1252", c.joc);
        const std::string banda = "b" + std::to_string(k++) + ".img";
        BD4 bd;
        ASSERT_EQ(CreaTaulaCategories(bd, Nom(banda), "", &c.textos, c.textos.size(), nullptr, false, 0, 0, true,
                                      nullptr, nullptr),
                  0);
        const std::filesystem::path dbf = Cami(TreuExtensio(banda) + ".dbf");
        EXPECT_EQ(Dbfread(dbf).value_or("(none)"), c.dbfread);
        const std::optional<std::string> dump = Executa({"dbfdump", "-h", "-r", "-m", dbf.string()});
        ASSERT_TRUE(dump);
        EXPECT_NE(dump->find("Title=`CATEGORY', Width=" + std::to_string(c.dbfread.find(":C:254") != std::string::npos
                                                                                  ? 254
                                                                                  : c.textos.size() == 3 ? 6 : 9)),
                  std::string::npos)
            << *dump;
        EXPECT_NE(dump->find("Record: 1\nVALUE: " + std::string(c.textos.size() == 12 ? "11" : c.textos.size() == 3 ? "2" : "1") +
                             "\n" + c.dbfdump_text + "\n"),
                  std::string::npos)
            << *dump;
        // The REL describes the table: the caller's description or "Category".
        const std::string rel = LlegeixFitxer(Cami(TreuExtensio(banda) + ".rel"));
        EXPECT_NE(rel.find("[TAULA_PRINCIPAL:CATEGORY]"), std::string::npos) << rel;
        EXPECT_NE(rel.find("descriptor=Category"), std::string::npos) << rel;
        EXPECT_NE(rel.find("descriptor=Value"), std::string::npos) << rel;
    }
}

TEST_F(CategoriesBanda, LlistaLlegidaIgualQueEscrita)
{
    PosaJocsCaracPerDefecte("1252", "850");
    auto md = Capa();
    const VectorTextos textos = {T("Water"), std::nullopt, T("Prat alp\xED"), T(""), T(std::string(300, 'z'))};
    BD4 bd;
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("banda.img"), "Land cover", &textos, textos.size(), nullptr, false, 0, 0,
                                  false, &md->TaulaAtributs, &Banda(*md)),
              0);
    EXPECT_TRUE(bd.alies && !bd.alies->empty());
    EXPECT_EQ(bd.NomREL, Nom("banda.rel"));
    ASSERT_EQ(AfegeixJoinCampBD4(bd, 0, nullptr, 0, &Banda(*md)), 0);
    VectorTextos llista;
    size_t n = 0, primer = 9;
    std::string descripcio;
    ASSERT_EQ(CreaLlistaCategoriesBanda(&llista, &n, &descripcio, "; ", *md, 0, &primer), 0);
    EXPECT_EQ(n, textos.size());
    ASSERT_GE(llista.size(), 256u);
    EXPECT_EQ(llista[0], T("Water"));
    EXPECT_FALSE(llista[1]);
    EXPECT_EQ(llista[2], T("Prat alp\xED"));
    EXPECT_FALSE(llista[3]);
    EXPECT_EQ(llista[4], T(std::string(254, 'z')));
    EXPECT_EQ(descripcio, "Land cover");
    EXPECT_EQ(primer, 1u);
    AlliberaLlistaCategoriesBanda(llista, n);
    EXPECT_EQ(n, 0u);

    // The band owns its tables: freeing them deletes their files.
    Banda(*md).JoinsTemporals = 1;
    EXPECT_EQ(AlliberaTaulesBanda(*md, 0), 0);
    EXPECT_TRUE(Banda(*md).join.empty());
    EXPECT_FALSE(std::filesystem::exists(Cami("banda.dbf")));
    EXPECT_FALSE(std::filesystem::exists(Cami("banda.rel")));
    EXPECT_EQ(AlliberaTaulesBanda(*md, 1), 1);
}

TEST_F(CategoriesBanda, MarquesINODATA)
{
    const std::vector<uint8_t> marques(4, 1);
    BD4 bd;
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("n.img"), "", nullptr, 4, &marques, true, 0, 0, true, nullptr, nullptr), 0);
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    EXPECT_EQ(t.Camp[1].BytesPerCamp, 50);
    EXPECT_EQ(t.nRegistres, 3u);
    const std::string dbf = LlegeixFitxer(Cami("n.dbf"));
    EXPECT_EQ(dbf.substr(t.OffsetPrimerRegistre), " 1" + std::string(50, ' ') + " 2" + std::string(50, ' ') + " 3" +
                                                      std::string(50, ' '));
}

TEST_F(CategoriesBanda, NomsDeLaTaula)
{
    const VectorTextos a = {T("A")}, b = {T("B")};
    BD4 bd;
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("banda.img"), "", &a, 1, nullptr, false, 0, 0, true, nullptr, nullptr), 0);
    // Never overwriting: a new name beside the band, the first table kept.
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("banda.img"), "", &b, 1, nullptr, false, 0, CATEGORIES_MAI_SOBREESCRIURE,
                                  true, nullptr, nullptr),
              0);
    const std::string nou = DonaNomFitxerDBFDeBD4(bd);
    EXPECT_TRUE(IgualsSenseMajuscules(DonaNomSenseAdreca(nou), "band0000.dbf")) << nou;
    EXPECT_EQ(bd.NomREL, TreuExtensio(nou) + ".rel");
    EXPECT_NE(LlegeixFitxer(Cami("banda.dbf")).find(" 0A"), std::string::npos);
    EXPECT_NE(LlegeixFitxer(NomProgramaALinux(nou)).find(" 0B"), std::string::npos);

    // Only the descriptions of an existing table.
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("banda.img"), "Use", nullptr, 0, nullptr, false, 0, CATEGORIES_TAULA_EXISTENT,
                                  true, nullptr, nullptr),
              0);
    EXPECT_NE(LlegeixFitxer(Cami("banda.rel")).find("descriptor=Use"), std::string::npos);
    EXPECT_NE(LlegeixFitxer(Cami("banda.dbf")).find(" 0A"), std::string::npos);
}

TEST_F(CategoriesBanda, LecturaCasosLimit)
{
    // Keys 5, 5 and 1000000: slot 5 holds both texts, the last key is ignored.
    TaulaProva("claus.dbf", {{"ID", 7}, {"NOM", 4}},
               {"       5a   ", "       5b   ", " 1000000c   "});
    auto md = Capa();
    Enllaca(*md, Nom("claus.dbf"));
    VectorTextos llista;
    size_t n = 0;
    ASSERT_EQ(CreaLlistaCategoriesBanda(&llista, &n, nullptr, "/", *md, 0, nullptr), 0);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(llista.size(), 256u);
    EXPECT_EQ(llista[5], T("a/b"));

    // Only the key shown and no character field.
    TaulaProva("sense.dbf", {{"ID", 3}}, {"   1"});
    md = Capa();
    Enllaca(*md, Nom("sense.dbf"));
    TextsQuadres();
    EXPECT_EQ(CreaLlistaCategoriesBanda(&llista, &n, nullptr, "/", *md, 0, nullptr), 1);
    const std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_NE(quadres[0].find("There is not any 'C' field. (sense.dbf)"), std::string::npos) << quadres[0];

    // A band without a linked table of categories: an empty list.
    md = Capa();
    Banda(*md).ModeBanda = MODE_CAMP_VISIBLE;
    EXPECT_EQ(CreaLlistaCategoriesBanda(&llista, &n, nullptr, "/", *md, 0, nullptr), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(llista.empty());
}

// Refreshing the descriptions of an existing table finds the columns by name
// (here CATEGORY comes first) and keeps what the REL says besides: the key
// column and its treatment, and the other sections.
TEST_F(CategoriesBanda, RefreshedDescriptionsGoByColumnNameAndKeepTheRel)
{
    TaulaDBF t = CreaTaulaDBF(2);
    InicialitzaCampDBF(t->Camp[0], "CATEGORY", "", 'C', 8, 0, 1);
    InicialitzaCampDBF(t->Camp[1], "VALUE", "", 'N', 2, 0, 1);
    CalculaDesplacamentsCampsDBF(*t);
    ASSERT_EQ(EscriuCapcaDBF(*t, Nom("usos.dbf").c_str(), 1), 1);
    ASSERT_EQ(EscriuRegistreDBF(*t, 0, " water    0"), 1);
    t->nRegistres = 1;
    ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
    Posa("usos.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=usos.dbf\r\n"
                     "TipusRelacio=RELACIO_N_1\r\nAssociatRel=VALUE\r\n[TAULA_PRINCIPAL:CATEGORY]\r\n"
                     "descriptor=old category\r\n[TAULA_PRINCIPAL:VALUE]\r\ndescriptor=old value\r\n"
                     "TractamentVariable=Categoric\r\n[ALTRA]\r\nclau=x\r\n");
    const std::string dbf = LlegeixFitxer(Cami("usos.dbf"));
    BD4 bd;
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("usos.img"), "Land use", nullptr, 0, nullptr, false, 0,
                                  CATEGORIES_TAULA_EXISTENT, true, nullptr, nullptr),
              0)
        << Transcripcio();
    ReiniciaCauINI();
    const std::string rel = Nom("usos.rel");
    EXPECT_EQ(LlegeixCadenaINI("TAULA_PRINCIPAL:VALUE", "descriptor", "", 100, rel), "Value");
    EXPECT_EQ(LlegeixCadenaINI("TAULA_PRINCIPAL:CATEGORY", "descriptor", "", 100, rel), "Land use");
    EXPECT_EQ(LlegeixCadenaINI("TAULA_PRINCIPAL", "AssociatRel", "", 100, rel), "VALUE");
    EXPECT_EQ(LlegeixCadenaINI("TAULA_PRINCIPAL:VALUE", "TractamentVariable", "", 100, rel), "Categoric");
    EXPECT_EQ(LlegeixCadenaINI("ALTRA", "clau", "", 100, rel), "x");
    EXPECT_EQ(LlegeixFitxer(Cami("usos.dbf")), dbf);  // nothing written to the table
    ASSERT_TRUE(bd.taula_dbf);
    EXPECT_EQ(bd.taula_dbf->Camp[0].DescripcioCamp[0], "Land use");
    EXPECT_EQ(bd.taula_dbf->Camp[1].DescripcioCamp[0], "Value");
}

// A description holding a line break is written in the REL's line mark, for a
// new table and for the refreshed descriptions of an existing one, and the
// table's REL (which has no IdGrafic: a table alone) opens as a generic table
// with the description as it was given.
TEST_F(CategoriesBanda, DescriptionsWithLineBreaksAndTheRelReadBack)
{
    const VectorTextos textos = {T("x")};
    BD4 bd;
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("lf.img"), "A\nB", &textos, 1, nullptr, false, 0, 0, true, nullptr, nullptr),
              0)
        << Transcripcio();
    std::string rel = LlegeixFitxer(Cami("lf.rel"));
    EXPECT_NE(rel.find("descriptor=A <br REL>B\r\n"), std::string::npos) << rel;
    EXPECT_EQ(rel.find("IdGrafic"), std::string::npos) << rel;
    for (const std::string nom : {"lf.rel", "lf.dbf"}) {
        SCOPED_TRACE(nom);
        BD4 llegit;
        ASSERT_EQ(ObreBD4(Nom(nom), llegit, std::nullopt, 0), 0) << ::testing::PrintToString(TextsQuadres());
        ASSERT_TRUE(llegit.taula_dbf);
        EXPECT_EQ(llegit.taula_dbf->Camp[1].DescripcioCamp[0], "A\r\nB");
        EXPECT_EQ(llegit.taula_dbf->CampIdGrafic, 2);
        EXPECT_EQ(llegit.taula_dbf->CampRelacional, 0);  // VALUE, the key the band joins on
    }

    ReiniciaCauINI();
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("lf.img"), "C\r\nD", nullptr, 0, nullptr, false, 0, CATEGORIES_TAULA_EXISTENT,
                                  true, nullptr, nullptr),
              0)
        << Transcripcio();
    rel = LlegeixFitxer(Cami("lf.rel"));
    EXPECT_NE(rel.find("descriptor=C <br REL>D\r\n"), std::string::npos) << rel;
    EXPECT_TRUE(TextsQuadres().empty());
}

// The table and its REL are written as a pair: a REL that cannot be written
// leaves no new table, and a table that cannot be written leaves the REL as it
// stood (or none, as there was none).
TEST_F(CategoriesBanda, TheTableAndItsRelTogetherOrNeither)
{
    const VectorTextos textos = {T("x")};
    BD4 bd;
    // A read-only REL the user agrees to overwrite.
    Posa("ro.rel", "old REL\r\n");
    ASSERT_EQ(chmod(Cami("ro.rel").c_str(), 0444), 0);
    EXPECT_EQ(CreaTaulaCategories(bd, Nom("ro.img"), "", &textos, 1, nullptr, false, 0, 0, true, nullptr, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(Cami("ro.dbf")));
    EXPECT_EQ(LlegeixFitxer(Cami("ro.rel")), "old REL\r\n");
    EXPECT_FALSE(bd.taula_dbf);

    // A folder where the table would go: the REL as it was.
    for (const bool amb_rel : {false, true}) {
        SCOPED_TRACE(amb_rel);
        const std::string base = amb_rel ? "amb" : "sense";
        std::filesystem::create_directories(Cami(base + ".dbf"));
        if (amb_rel)
            Posa(base + ".rel", "[ALTRA]\r\nclau=x\r\n");
        ReiniciaCauINI();
        EXPECT_EQ(CreaTaulaCategories(bd, Nom(base + ".img"), "", &textos, 1, nullptr, false, 0, 0, true, nullptr,
                                      nullptr),
                  1);
        EXPECT_TRUE(std::filesystem::is_directory(Cami(base + ".dbf")));
        if (amb_rel)
            EXPECT_EQ(LlegeixFitxer(Cami(base + ".rel")), "[ALTRA]\r\nclau=x\r\n");
        else
            EXPECT_FALSE(std::filesystem::exists(Cami(base + ".rel")));
        const std::vector<std::string> quadres = TextsQuadres();
        EXPECT_NE(::testing::PrintToString(quadres).find("Write error on file"), std::string::npos)
            << ::testing::PrintToString(quadres);
    }
}

// Characters a code page 850 table lacks are written '_' and named; a 1252
// table takes them and says nothing.
TEST_F(CategoriesBanda, CharactersTheCodePageLacksAreNamed)
{
    const VectorTextos textos = {T("preu \x80"), T("\x9Cuvre \x80"), T("\xE0")};
    BD4 bd;
    PosaJocsCaracPerDefecte("1252", "850");
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("oem.img"), "", &textos, 3, nullptr, false, 0, 0, true, nullptr, nullptr), 0);
    EXPECT_NE(LlegeixFitxer(Cami("oem.dbf")).find(" 0preu _  1_uvre _ 2\x85"), std::string::npos);
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{
                                  "The characters \xE2\x82\xAC \xC5\x93 of c:\\md\\oem.dbf have no equivalent in the "
                                  "table's code page 850 and are written there as '_'."}));
    PosaJocsCaracPerDefecte("1252", "1252");
    ASSERT_EQ(CreaTaulaCategories(bd, Nom("ansi.img"), "", &textos, 3, nullptr, false, 0, 0, true, nullptr, nullptr),
              0);
    EXPECT_NE(LlegeixFitxer(Cami("ansi.dbf")).find(" 0preu \x80  1\x9Cuvre \x80 2\xE0"), std::string::npos);
    EXPECT_TRUE(TextsQuadres().empty());
}

}  // namespace
