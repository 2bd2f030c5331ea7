// A tool run over a user's files must leave every file it was not asked to
// change as it was, byte for byte, write its outputs where it was told, and
// nothing in the folder it was started from: separating a multiband raster
// whose band files have odd names, statistics tables named by fields that
// look like addresses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"

namespace fs = std::filesystem;

namespace {

// A run over the files of a folder: the tool's arguments (paths relative to
// the folder it is started from, a sibling of the user's folder "dades"), its
// exit code, texts its standard error holds, which of the user's files it may
// change and which new ones it must write (names relative to "dades").
struct CasDades {
    std::string nom;
    std::function<void(const fs::path&)> prepara;
    std::vector<std::string> arguments;
    int codi;
    std::vector<std::string> errors;
    std::set<std::string> canvien = {};
    std::set<std::string> nous = {};
    std::function<void(const fs::path&)> despres = nullptr;  // what else must hold
};

void PrintTo(const CasDades& c, std::ostream* os) { *os << c.nom; }

void Desa(const fs::path& cami, const std::string& bytes) { std::ofstream(cami, std::ios::binary) << bytes; }

std::string Llegeix(const fs::path& cami)
{
    return LlegeixBytes(cami);
}

// Every file and folder below a folder with its bytes (folders: "/").
std::map<std::string, std::string> Contingut(const fs::path& arrel)
{
    std::map<std::string, std::string> fitxers;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(arrel))
        fitxers[e.path().lexically_relative(arrel).string()] = e.is_directory() ? "/" : Llegeix(e.path());
    return fitxers;
}

// A raster REL of 4 x 3 byte cells whose two bands lie in the files given
// (as the REL names them: code page 1252 bytes).
std::string RelDuesBandes(const std::string& a, const std::string& b)
{
    return "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=4\r\n"
           "rows=3\r\n[EXTENT]\r\nMinX=0\r\nMaxX=4\r\nMinY=0\r\nMaxY=3\r\n[ATTRIBUTE_DATA]\r\n"
           "IndexsNomsCamps=1,2\r\nNomCamp_1=a\r\nNomCamp_2=b\r\nTipusCompressio=byte\r\n"
           "[ATTRIBUTE_DATA:a]\r\nNomFitxer=" + a + "\r\n[ATTRIBUTE_DATA:b]\r\nNomFitxer=" + b + "\r\n";
}

const std::string CELLES(12, '\x07');

// A point layer of three elements whose table's second field is the given
// one: capaT.rel, capa.dbf, capa.pnt, and the empty output folder "out".
void CapaAmbGrup(const fs::path& d, const std::string& grup)
{
    TaulaProva t{{{"ID", 'N', 3}, {grup, 'C', 3}, {"V", 'N', 4}}, {"   0abc   1", "   1abc   2", "   2xy    4"}};
    Desa(d / "capa.dbf", t.Bytes());
    std::string punts = "PNT 1.0";
    punts += '\0';
    punts += std::string(32, '\0');
    punts += std::string("\x03\0\0\0", 4);
    punts += std::string(4, '\0');
    Desa(d / "capa.pnt", punts);
    Desa(d / "capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n"
                          "IdGrafic=ID\r\nAssociatRel=ID\r\n");
    fs::create_directories(d / "out");
}

std::vector<std::string> Estadistiques(const std::string& grup)
{
    return {"bd4", "estadistiques", "../dades/capaT.rel", "../dades/out", "dbf", "--grups", grup, "--camps", "V:3:0,9"};
}

const std::vector<CasDades>& Casos()
{
    static const std::vector<CasDades> casos = {
        // Both bands in "dades", a file with no extension: there is no REL
        // name for it (its name without extension is itself).
        {"SeparaBandesDUnFitxerSenseExtensio",
         [](const fs::path& d) {
             Desa(d / "mI.rel", RelDuesBandes("dades", "dades"));
             Desa(d / "dades", CELLES);
         },
         {"bandes", "emancipa", "../dades/mI.rel"}, 1,
         {"No REL associated with the extension of", "could not be separated from the multiband"}},
        // A band file whose extension is outside the table, beside an
        // unrelated "dades" that its name without extension would be.
        {"SeparaUnaBandaDExtensioDesconeguda",
         [](const fs::path& d) {
             Desa(d / "mI.rel", RelDuesBandes("dades.xyz", "a.img"));
             Desa(d / "dades.xyz", CELLES);
             Desa(d / "a.img", CELLES);
             Desa(d / "dades", "unrelated");
         },
         {"bandes", "emancipa", "../dades/mI.rel"}, 1,
         {"No REL associated with the extension of"}},
        // The file that cannot be separated keeps its band in the multiband
        // REL, which stays: no REL is left without it.
        {"UnaBandaQueNoEsSeparaQuedaAlMultibanda",
         [](const fs::path& d) {
             Desa(d / "mI.rel", RelDuesBandes("a.img", "dades.xyz"));
             Desa(d / "dades.xyz", CELLES);
             Desa(d / "a.img", CELLES);
         },
         {"bandes", "emancipa", "../dades/mI.rel"}, 0,
         {"No REL associated with the extension of", "could not be separated from the multiband"}, {"mI.rel"}, {},
         [](const fs::path& d) {
             const std::string rel = Llegeix(d / "mI.rel");
             EXPECT_NE(rel.find("dades.xyz"), std::string::npos) << rel;
             EXPECT_NE(rel.find("a.img"), std::string::npos) << rel;
         }},
        // A band file named "\xff", a NUL and ".jpg" beside a data file
        // named "\xff" (in code page 1252, "ÿ" on disk): the name ends at
        // the NUL for every reader, as it does for the file system, so it
        // is that data file, with no extension and no REL name.
        {"SeparaUnNomAmbNul",
         [](const fs::path& d) {
             Desa(d / "mI.rel", RelDuesBandes(std::string("\xff\0.jpg", 6), std::string("\xff\0.jpg", 6)));
             Desa(d / "ÿ", CELLES);
         },
         {"bandes", "emancipa", "../dades/mI.rel"}, 1,
         {"mI.rel holds NUL bytes: it is not a text file"}},
        // Statistics tables named by grouping fields go into the output
        // folder, whatever the name looks like: "A@B.dbf" is no mail
        // address, nor "WWW.dbf" a web one.
        {"EstadistiquesAmbArroba", [](const fs::path& d) { CapaAmbGrup(d, "A@B"); }, Estadistiques("A@B"), 0, {},
         {}, {"out/A@B.dbf", "out/A@B.rel"}},
        {"EstadistiquesAmbWWW", [](const fs::path& d) { CapaAmbGrup(d, "WWW"); }, Estadistiques("WWW"), 0, {}, {},
         {"out/WWW.dbf", "out/WWW.rel"}},
    };
    return casos;
}

class ProvaDadesUsuari : public SistemaProva, public ::testing::WithParamInterface<CasDades> {};

}  // namespace

TEST_P(ProvaDadesUsuari, OnlyWhatWasAskedChanges)
{
    const CasDades& c = GetParam();
    const fs::path d = Arrel() / "dades";
    const fs::path llancament = Arrel() / "llançament";
    fs::create_directories(d);
    fs::create_directories(llancament);
    c.prepara(d);
    const std::map<std::string, std::string> abans = Contingut(d);

    std::vector<std::string> arguments = c.arguments;
    arguments[0] = DirectoriBinaris() + "/" + arguments[0];
    const fs::path actual = fs::current_path();
    fs::current_path(llancament);
    const ResultatOrdre r = ExecutaOrdre(arguments);
    fs::current_path(actual);

    EXPECT_EQ(r.codi, c.codi) << r.errors;
    for (const std::string& text : c.errors)
        EXPECT_NE(r.errors.find(text), std::string::npos) << text << "\n" << r.errors;
    const std::map<std::string, std::string> despres = Contingut(d);
    for (const auto& [nom, bytes] : abans) {
        if (c.canvien.count(nom))
            continue;
        const auto i = despres.find(nom);
        if (i == despres.end())
            ADD_FAILURE() << nom << " went";
        else
            EXPECT_EQ(i->second, bytes) << nom << " changed";
    }
    std::set<std::string> nous;
    for (const auto& [nom, bytes] : despres)
        if (!abans.count(nom))
            nous.insert(nom);
    EXPECT_EQ(nous, c.nous);
    EXPECT_TRUE(fs::is_empty(llancament)) << fs::directory_iterator(llancament)->path();
    if (c.despres)
        c.despres(d);
}

INSTANTIATE_TEST_SUITE_P(Eines, ProvaDadesUsuari, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasDades>& i) { return i.param.nom; });
