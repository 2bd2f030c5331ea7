// A raster described only by its old documentation, with categories: reading
// it leaves nothing behind however the record is dropped (the band owns the
// category table it made, copies of the record share it), and copying it
// writes only at the destination, which reads back with its band.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/bandes.h"
#include "dbf/bd4.h"
#include "docrel/categories_banda.h"
#include "docrel/comentaris_rel.h"
#include "docrel/metadata.h"
#include "docrel/metadata_copia.h"
#include "docrel/metadata_rel.h"
#include "general/ini.h"
#include "prova_metadades_comu.h"

namespace fs = std::filesystem;

namespace {

class CopiaSenseRastre : public ProvaMetadades {
protected:
    void SetUp() override
    {
        ProvaMetadades::SetUp();
        fs::create_directories(Cami("src"));
        fs::create_directories(Cami("dst"));
        Posa("src/b1.doc",
             "file title  : Land cover\r\ndata type   : byte\r\nfile type   : binary\r\ncolumns     : 10\r\n"
             "rows        : 5\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n"
             "min. X      : 0\r\nmax. X      : 100\r\nmin. Y      : 0\r\nmax. Y      : 50\r\n"
             "pos'n error : unknown\r\nresolution  : 10\r\nmin. value  : 0\r\nmax. value  : 255\r\n"
             "value units : classes\r\nvalue error : unknown\r\nflag value  : 255\r\nflag def'n  : no data\r\n"
             "legend cats : 2\r\ncategory  0 : water\r\ncategory  1 : forest\r\ncomment     : first comment\r\n");
        Posa("src/b1.img", std::string(50, '\0'));
        font_ = InstantaniaCarpeta(Cami("src"));
    }
    // The source folder as the fixture made it.
    bool FontIntacta() const { return InstantaniaCarpeta(Cami("src")) == font_; }
    std::vector<std::string> NomsA(const std::string& carpeta) const
    {
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(Cami(carpeta)))
            noms.push_back(e.path().filename().string());
        std::sort(noms.begin(), noms.end());
        return noms;
    }
    // The band's categories, read back from the layer as a new process would.
    std::vector<std::string> CategoriesDe(const std::string& capa) const
    {
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        LlegeixMetaDades(Nom(capa), md, nullptr, 0);
        if (!md || DonaBandesMetaDades(*md).size() != 1)
            return {"no band"};
        VectorTextos llista;
        size_t n = 0;
        if (CreaLlistaCategoriesBanda(&llista, &n, nullptr, "/", *md, 0, nullptr) != 0)
            return {"no list"};
        std::vector<std::string> textos;
        for (size_t i = 0; i < n; ++i)
            textos.push_back(llista[i] ? *llista[i] : "-");
        return textos;
    }

    std::map<std::string, std::string> font_;
};

ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/metadades");
    return ExecutaOrdre(arguments);
}

// The category table exists while a record uses it, and goes with the last
// copy of the record, however each is dropped.
TEST_F(CopiaSenseRastre, ReadingLeavesNothingHoweverTheRecordIsDropped)
{
    const auto taula = [&] { return NomsA("src").size() > 2; };
    for (int manera = 0; manera < 4; ++manera) {
        SCOPED_TRACE(manera);
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        ASSERT_EQ(LlegeixMetaDades(Nom("src\\b1.img"), md, nullptr, 0) & (MD_ERROR_INTERN | MD_NO_LLEGIDA), 0);
        ASSERT_TRUE(md);
        ASSERT_EQ(DonaBandesMetaDades(*md).size(), 1u);
        EXPECT_TRUE(taula());  // the band's category table, beside it
        switch (manera) {
        case 0:  // by name
            AlliberaMetaDades(md);
            break;
        case 1:  // by its owner going out of scope
            md.reset();
            break;
        case 2: {  // a value copy outlives the record: the table stays for it
            auto copia = std::make_unique<MetaDadesCapa>(*md);
            md.reset();
            EXPECT_TRUE(taula());
            EXPECT_EQ(CategoriesDe("src\\b1.img").size(), 2u);
            AlliberaMetaDades(copia);
            break;
        }
        case 3: {  // a duplicate, then its own band emptied
            std::unique_ptr<MetaDadesCapa> copia = DuplicaMetaDades(*md, 0);
            ASSERT_TRUE(copia);
            AlliberaMetaDades(md);
            EXPECT_TRUE(taula());
            AlliberaTaulesBanda(*copia, 0);
            break;
        }
        }
        ReiniciaCauINI();
        EXPECT_TRUE(FontIntacta()) << ::testing::PrintToString(NomsA("src"));
    }
    // The tool reads twice and leaves nothing.
    for (int i = 0; i < 2; ++i) {
        const ResultatOrdre r = Eina({"bolca", Cami("src/b1.img").string(), "--llegeix=0"});
        EXPECT_EQ(r.codi, 0) << r.errors;
    }
    EXPECT_TRUE(FontIntacta()) << ::testing::PrintToString(NomsA("src"));
}

// A copy writes only at its destination, in either form, and the copy reads
// back with its band and categories.
TEST_F(CopiaSenseRastre, CopyWritesOnlyAtItsDestination)
{
    struct Cas {
        const char* desti;
        unsigned flags;
        std::vector<std::string> escrits;
    };
    for (const Cas& c : std::vector<Cas>{
             {"dst\\c.img", 0, {"c.doc"}},
             {"dst\\cI.rel", ESCRIU_MD_DOCUMENTACIO, {"c.doc"}},
             {"dst\\c.img", ESCRIU_MD_SECCIONS, {"c.dbf", "c.rel", "cI.rel"}},
         }) {
        SCOPED_TRACE(c.desti + std::to_string(c.flags));
        fs::remove_all(Cami("dst"));
        fs::create_directories(Cami("dst"));
        ReiniciaCauINI();
        EXPECT_EQ(CopiaMetaDadesREL(Nom(c.desti), Nom("src\\b1.img"), c.flags) & (MD_ERROR_INTERN | MD_NO_LLEGIDA), 0);
        BuidaCauINI();
        EXPECT_TRUE(FontIntacta()) << ::testing::PrintToString(NomsA("src"));
        EXPECT_EQ(NomsA("dst"), c.escrits);
        Posa("dst/c.img", std::string(50, '\0'));
        EXPECT_EQ(CategoriesDe("dst\\c.img"), (std::vector<std::string>{"water", "forest"}));
        ReiniciaCauINI();
    }
}

// The tool's copy of a raster keeps its bands by default (they are its data),
// and writes nothing beside the source.
TEST_F(CopiaSenseRastre, ToolCopyOfARasterKeepsItsBand)
{
    ResultatOrdre r = Eina({"copia", Cami("src/b1.img").string(), Cami("dst/c.img").string()});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_EQ(r.sortida, "resultat=0x0\n");
    EXPECT_TRUE(FontIntacta()) << ::testing::PrintToString(NomsA("src"));
    EXPECT_EQ(NomsA("dst"), (std::vector<std::string>{"c.dbf", "c.rel", "cI.rel"}));
    Posa("dst/c.img", std::string(50, '\0'));
    r = Eina({"bolca", Cami("dst/c.img").string(), "--llegeix=0"});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_NE(r.sortida.find("ATTRIBUTE_DATA/nBandes=1\n"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("resultat=0x0\n"), std::string::npos) << r.sortida;
    EXPECT_EQ(CategoriesDe("dst\\c.img"), (std::vector<std::string>{"water", "forest"}));

    // With the old form asked for, the destination gets its own documentation.
    r = Eina({"copia", Cami("src/b1.img").string(), Cami("dst/dI.rel").string(), "--llegeix=0", "--escriu=8"});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_TRUE(FontIntacta()) << ::testing::PrintToString(NomsA("src"));
    EXPECT_TRUE(fs::exists(Cami("dst/d.doc")));
}

}  // namespace
