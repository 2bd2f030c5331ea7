// The documentation commands of the metadades tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "prova_docdvc_comu.h"

namespace {

// Checks the documentation commands by running the built metadades program and comparing its exit
// code, its output and the files it leaves. Eina puts the program's path before the arguments and
// hands the list to ExecutaOrdre, so a test writes just the command and its options. The tests
// place their input with Posa and then run commands in order, a later one seeing what an earlier
// one wrote.
ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/metadades");
    return ExecutaOrdre(arguments);
}

using EinaMetadades = ProvaDocDvc;

TEST_F(EinaMetadades, DocCopyAndKey)
{
    std::vector<std::string> l = LiniesDocRaster();
    // The single byte E0 is 'à' in the ANSI code page, while the tool prints UTF-8, so the title
    // must come out as C3 A0.
    l[0] = "file title  : Terra \xE0 dalt";
    Posa("capa.doc", Linies(l));
    const std::string capa = Cami("capa.img").string();
    ResultatOrdre r = Eina({"doc", capa});
    ASSERT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("file title=Terra \xC3\xA0 dalt\n"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("columns=10\nrows=5\n"), std::string::npos);
    EXPECT_NE(r.sortida.find("category/1=forest\n"), std::string::npos);
    // The line break inside the value is printed as the four characters \x0A, so the value stays
    // on one output line.
    EXPECT_NE(r.sortida.find("comments=comment     : first comment\\x0A\n"), std::string::npos);

    r = Eina({"doc-copia", capa, Cami("copia.img").string()});
    EXPECT_EQ(r.sortida, "resultat=0\n");
    r = Eina({"doc", Cami("copia.doc").string()});
    EXPECT_NE(r.sortida.find("category/0=water\n"), std::string::npos);

    // --n counts from 1 while the listing above counts from 0: --n=2 reads forest, shown there as
    // category/1. The same command with a value replaces it, so this read has to come before the
    // write.
    r = Eina({"doc-clau", Cami("capa").string(), ".doc", "category", "--n=2"});
    EXPECT_EQ(r.sortida, "valor=forest\nresultat=0\n");
    r = Eina({"doc-clau", Cami("capa").string(), ".doc", "category", "pins", "--n=2"});
    EXPECT_EQ(r.sortida, "resultat=0\n");
    EXPECT_NE(Llegeix("capa.doc").find("\r\ncategory    : pins\r\n"), std::string::npos);

    r = Eina({"doc", Cami("cap.doc").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    // Code 2 marks wrong arguments, here a missing extension and key or an --n below 1; the absent
    // file above gave code 1.
    EXPECT_EQ(Eina({"doc-clau", capa}).codi, 2);
    EXPECT_EQ(Eina({"doc-clau", capa, ".doc", "x", "--n=0"}).codi, 2);

    // A vector file.
    Posa("arcs.dva", "file title  : A\r\nref. system : plane\r\nref. units  : m\r\nunit dist.  : 1\r\n"
                     "min. X      : 0\r\nmax. X      : 1\r\nmin. Y      : 0\r\nmax. Y      : 1\r\n"
                     "pos'n error : ?\r\nresolution  : 1\r\ntolerance   : 0\r\nNr Ciclats  : 1\r\n"
                     "Ciclat 1    : my pols\r\n");
    r = Eina({"doc", Cami("arcs.arc").string()});
    ASSERT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("Nr Ciclats=1\nCiclat/1=my pols.pol\n"), std::string::npos) << r.sortida;
}

// The common options go with the documentation commands too, in any place:
// through --par a documentation in code page 850 is read and written.
TEST_F(EinaMetadades, DocCommandsTakeTheCommonOptions)
{
    std::vector<std::string> l = LiniesDocRaster();
    l[0] = "file title  : Terra \x85 dalt";  // 'à' in code page 850
    Posa("capa.doc", Linies(l));
    Posa("p.par", "[Orvalis]\r\nJocCaracTXTPerDefecte=850\r\n");
    const std::string capa = Cami("capa.img").string(), par = "--par=" + Cami("p.par").string();
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {par, "doc", capa}, {"doc", capa, par}, {"doc", "--idioma=cat", capa}}) {
        const ResultatOrdre r = Eina(a);
        EXPECT_EQ(r.codi, 0) << a[0] << " " << a[1] << "\n" << r.errors;
        // The third list carries no par, and there byte 85 must not come out as 'à'.
        const bool amb_par = a[0] == par || a[2] == par;
        EXPECT_EQ(r.sortida.find("file title=Terra \xC3\xA0 dalt\n") != std::string::npos, amb_par) << r.sortida;
    }
    ResultatOrdre r = Eina({"doc-copia", capa, Cami("copia.img").string(), par});
    EXPECT_EQ(r.sortida, "resultat=0\n");
    EXPECT_NE(Llegeix("copia.doc").find("file title  : Terra \x85 dalt\r\n"), std::string::npos) << Llegeix("copia.doc");
    r = Eina({"doc-clau", par, Cami("capa").string(), ".doc", "category", "--n=2"});
    EXPECT_EQ(r.sortida, "valor=forest\nresultat=0\n");
}

}  // namespace
