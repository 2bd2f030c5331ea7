// The world-file and category-table commands of the metadades tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "prova_metadades_comu.h"

namespace {

// Runs the built metadades program to write and read world files and to create category tables,
// then compares exit codes, messages and the resulting files. Eina prepends the program's path to
// the arguments and returns what ExecutaOrdre collected: code, output and errors. In the
// world-file test the order matters, since the reading command relies on the file that the writing
// command has just left beside the image.
ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/metadades");
    return ExecutaOrdre(arguments);
}

using EinaMonICategories = ProvaMetadades;

TEST_F(EinaMonICategories, FitxersMon)
{
    const std::string imatge = Cami("a.tif").string();
    // The numbers are minimum X, maximum Y, cell width and cell height.
    ResultatOrdre r = Eina({"mon-escriu", imatge, "1000", "3000", "10", "5"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "fitxer=" + Cami("a.TFW").string() + "\n");
    // std::stod stops after the first number, so this checks the first line alone, the cell width.
    EXPECT_EQ(std::stod(LlegeixFitxer(Cami("a.TFW"))), 10);
    r = Eina({"mon", imatge, "100", "50"});
    EXPECT_EQ(r.codi, 0);
    // 100 columns of 10 reach from 1000 to 2000, and 50 rows of 5 go down from 3000 to 2750.
    EXPECT_EQ(r.sortida, "MinX=1000\nMaxX=2000\nMinY=2750\nMaxY=3000\nCostatX=10\nCostatY=5\nfitxer=" +
                             Cami("a.TFW").string() + "\n");
    r = Eina({"mon-escriu", Cami("b.jpg").string(), "0", "8", "2", "2", "jpgw"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "fitxer=" + Cami("b.jpgw").string() + "\n");

    // No world file: the pixel defaults and null.
    r = Eina({"mon", Cami("c.tif").string(), "4", "3"});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "MinX=0\nMaxX=4\nMinY=0\nMaxY=3\nCostatX=1\nCostatY=1\nresultat=null\n");
    r = Eina({"mon-escriu", Cami("d.png").string(), "0", "8", "2", "2"});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");

    // A refusal says why, the image named first; nothing is written.
    struct Refus {
        std::vector<std::string> arguments;
        std::string errors;
    };
    for (const Refus& c : std::vector<Refus>{
             {{"mon-escriu", Cami("capa.img").string(), "0", "8", "2", "2"},
              Cami("capa.img").string() + ": The world file of an image such as capa.img has no known extension "
                                          "(only .tif and .jpg images have one by default): give it.\n"},
             {{"mon-escriu", Cami("e.tif").string(), "0", "8", "0", "2"},
              Cami("e.tif").string() + ": The cell sizes of a world file must be positive.\n"},
         }) {
        SCOPED_TRACE(c.arguments[1]);
        r = Eina(c.arguments);
        EXPECT_EQ(r.codi, 1);
        EXPECT_EQ(r.sortida, "");
        EXPECT_EQ(r.errors, c.errors);
    }
    EXPECT_FALSE(std::filesystem::exists(Cami("capa.JGW")));
    EXPECT_FALSE(std::filesystem::exists(Cami("e.TFW")));

    // An unknown option is named on the first line, wherever it stands.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {"--bogus", "mon", imatge, "4", "3"}, {"mon", "--bogus", imatge, "4", "3"}, {"doc", "--bogus"}}) {
        SCOPED_TRACE(a[0] + " " + a[1]);
        r = Eina(a);
        EXPECT_EQ(r.codi, 2);
        // The first line alone is compared. The last list also lacks its file name, and the
        // unknown option is still what gets reported.
        EXPECT_EQ(r.errors.substr(0, r.errors.find('\n')), "metadades: unknown option: --bogus");
    }

    // A size that is not a number or a missing argument is a usage error with code 2, unlike the
    // refusals above, which give 1.
    EXPECT_EQ(Eina({"mon", imatge, "x", "50"}).codi, 2);
    EXPECT_EQ(Eina({"mon", imatge}).codi, 2);
    EXPECT_EQ(Eina({"mon-escriu", imatge, "1", "2", "3"}).codi, 2);
}

TEST_F(EinaMonICategories, Categories)
{
    Posa("o.par", "[Orvalis]\n");
    // After the image come the title and the labels, numbered from 0. The empty label uses up
    // number 1 but gets no record, and \x7C is turned into a bar.
    ResultatOrdre r = Eina({"--par=" + Cami("o.par").string(), "categories", Cami("usos.img").string(), "Land use",
                            "Water", "", "Prat alp\xC3\xAD", "a\\x7Cb"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "fitxer=" + Cami("usos.dbf").string() + "\n");
    const std::string dbf = LlegeixFitxer(Cami("usos.dbf"));
    // Code page 850 by default (the parameter file names none): byte 29 and the texts.
    EXPECT_EQ(static_cast<unsigned char>(dbf[29]), 0x14);
    // Each record here is a blank flag, the number and a text padded to 9 bytes. That is the
    // length of the longest label once its accented letter is one byte, A1 in code page 850,
    // instead of two in UTF-8.
    EXPECT_NE(dbf.find(" 0Water     2Prat alp\xA1 3a|b      "), std::string::npos);
    EXPECT_NE(LlegeixFitxer(Cami("usos.rel")).find("descriptor=Land use"), std::string::npos);

    Posa("a.par", "[Orvalis]\nJocCaracDBFPerDefecte=1252\n");
    r = Eina({"--par=" + Cami("a.par").string(), "categories", Cami("ansi.img").string(), "", "Prat alp\xC3\xAD"});
    EXPECT_EQ(r.codi, 0);
    // With 1252 set in the parameter file the same letter is written as ED.
    EXPECT_NE(LlegeixFitxer(Cami("ansi.dbf")).find(" 0Prat alp\xED"), std::string::npos);

    EXPECT_EQ(Eina({"categories", Cami("x.img").string()}).codi, 2);
}

}  // namespace
