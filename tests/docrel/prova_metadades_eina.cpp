// The record commands of the metadades tool: text, arbre, llinatge, idioma
// and registre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "prova_metadades_comu.h"

namespace {

// Runs the built metadades program and checks its exit code, its printed lines and the REL files
// it leaves. Eina puts the program's path before the arguments and hands back the result of the
// run. Input is laid down with Posa and output files are read with LlegeixFitxer directly from the
// disk, because the tool is a separate process and the INI cache of the test knows nothing of its
// writes. Exit code 0 goes with a printed resultat line, and 2 with arguments the tool refuses.
ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/metadades");
    return ExecutaOrdre(arguments);
}

using EinaRegistreMetadades = ProvaMetadades;

TEST_F(EinaRegistreMetadades, Text)
{
    const std::string rel = Cami("t.rel").string();
    // CR, LF and backslash travel as \x escapes in the argument and in the printed line, while the
    // quote, the UTF-8 letter and the spaces at both ends go as they are.
    ResultatOrdre r = Eina({"text", rel, "S", "k", " a\\x0D\\x0Ab\\x5C\"\xC3\xA0 "});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "valor= a\\x0D\\x0Ab\\x5C\"\xC3\xA0 \nresultat=0x0\n");
    // On disk the line break becomes a <br REL> mark, the backslash is doubled, the accented
    // letter is the single byte E0, and the outer quotes keep the spaces at the ends.
    EXPECT_NE(LlegeixFitxer(Cami("t.rel")).find("k=\" a <br REL>b\\\\\"\xE0 \""), std::string::npos)
        << LlegeixFitxer(Cami("t.rel"));
    // An empty value is a valid value to store, whereas leaving the argument out, as in the next
    // run, is an error.
    r = Eina({"text", rel, "S", "buit", ""});
    EXPECT_EQ(r.sortida, "valor=\nresultat=0x0\n");
    r = Eina({"text", rel, "S"});
    EXPECT_EQ(r.codi, 2);
}

TEST_F(EinaRegistreMetadades, ArbreILlinatge)
{
    Posa("q.rel", "[VERSIO]\nVersMetaDades=5\n"
                  "[Q]\nParameter1=STB#ExactitudPosicional\nParameter1Indicator1=STB#ExactitudHoritzontalRelativa\n"
                  "Parameter1Indicator1Measure1=STB#T_RMS_X\nParameter1Indicator1Measure1TypeValues=N\n"
                  "Parameter1Indicator1Measure1ResultValue=0.5\nParameter1Indicator1Measure1ResultUnits=m\n"
                  "[QUALITY:LINEAGE]\nLineageStatement=Made\nLineageStatement_eng=\n"
                  "[QUALITY:LINEAGE:PROCESS1]\nhistory=p.exe\ndate=20200102\n"
                  "[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=Precision\nvalue1=0.1\n");
    // The fourth argument makes the tool write the tree it has read to a second file as well as
    // print it.
    ResultatOrdre r = Eina({"arbre", Cami("q.rel").string(), "Q", Cami("d.rel").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida,
              "Q/Parameter1=STB#ExactitudPosicional\n"
              "Q/Parameter1Indicator1=STB#ExactitudHoritzontalRelativa\n"
              "Q/Parameter1Indicator1Measure1=STB#T_RMS_X\n"
              "Q/Parameter1Indicator1Measure1@nivell=0\n"
              "Q/Parameter1Indicator1Measure1ResultUnits=m\n"
              "Q/Parameter1Indicator1Measure1ResultValue=0.5\n"
              "Q/Parameter1Indicator1Measure1ResultValue@nivell=0\n"
              "Q/Parameter1Indicator1Measure1TypeValues=N\n"
              "resultat=0x0\n");
    EXPECT_NE(LlegeixFitxer(Cami("d.rel")).find("Parameter1Indicator1Measure1=STB#T_RMS_X"), std::string::npos);

    r = Eina({"llinatge", Cami("q.rel").string(), "--idiomes=cat,eng"});
    EXPECT_EQ(r.codi, 0);
    // Lines come in byte order, so PROCESS1/ precedes PROCESS1: and PROCESS1@ closes the list. The
    // empty English statement is printed because its key exists, and nOrganismes is printed as 0
    // although the file has no such key.
    EXPECT_EQ(r.sortida,
              "QUALITY:LINEAGE/DescripcioFonts@nivell=0\n"
              "QUALITY:LINEAGE/LineageStatement#0=Made\n"
              "QUALITY:LINEAGE/LineageStatement#1=\n"
              "QUALITY:LINEAGE/LineageStatement@nivell=0\n"
              "QUALITY:LINEAGE:PROCESS1/date=20200102\n"
              "QUALITY:LINEAGE:PROCESS1/history=p.exe\n"
              "QUALITY:LINEAGE:PROCESS1/nOrganismes=0\n"
              "QUALITY:LINEAGE:PROCESS1:TOLERANCE/name1=Precision\n"
              "QUALITY:LINEAGE:PROCESS1:TOLERANCE/value1=0.1\n"
              "QUALITY:LINEAGE:PROCESS1@nivell=0\n"
              "resultat=0x0\n");
    r = Eina({"llinatge", Cami("q.rel").string(), Cami("e.rel").string(), "--idiomes=cat,eng", "--sufix"});
    EXPECT_EQ(r.codi, 0);
    const std::string e = LlegeixFitxer(Cami("e.rel"));
    // With suffixed keys the unsuffixed statement is not the first slot's.
    EXPECT_EQ(e.find("Made"), std::string::npos) << e;
    // An empty statement that was present is written again as an empty key and not dropped.
    EXPECT_NE(e.find("LineageStatement_eng="), std::string::npos) << e;
    EXPECT_NE(e.find("value1=0.1"), std::string::npos) << e;
    r = Eina({"llinatge", Cami("q.rel").string(), "--idiomes=a,b,c,d,e"});
    EXPECT_EQ(r.codi, 2);
}

TEST_F(EinaRegistreMetadades, UnPasSenseClausNoAmagaElsSeguents)
{
    // A step read from a section of unknown keys holds nothing: written, it
    // would leave a section without keys, where a reader stops, before the
    // steps after it.
    Posa("p.rel", "[VERSIO]\nVersMetaDades=5\n[QUALITY:LINEAGE:PROCESS1]\nnota=x\n"
                  "[QUALITY:LINEAGE:PROCESS2]\nhistory=b.exe\n");
    // The copy is made by one run and read by another, so the second sees just what the first left
    // on disk. The empty step is dropped and b.exe moves from PROCESS2 to PROCESS1.
    ResultatOrdre r = Eina({"llinatge", Cami("p.rel").string(), Cami("c.rel").string(), "--idiomes=eng"});
    EXPECT_EQ(r.codi, 0);
    r = Eina({"llinatge", Cami("c.rel").string(), "--idiomes=eng"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("QUALITY:LINEAGE:PROCESS1/history=b.exe\n"), std::string::npos) << r.sortida;
    EXPECT_EQ(r.sortida.find("PROCESS2"), std::string::npos) << r.sortida;
}

TEST_F(EinaRegistreMetadades, IdiomaIRegistre)
{
    // A two-letter code in either case is turned into its three-letter one. A code missing from
    // the table comes back unchanged with taula=0, which is not an error.
    EXPECT_EQ(Eina({"idioma", "EN"}).sortida, "codi=eng\ntaula=1\nresultat=0x0\n");
    EXPECT_EQ(Eina({"idioma", "oc"}).sortida, "codi=oci\ntaula=1\nresultat=0x0\n");
    EXPECT_EQ(Eina({"idioma", "zz"}).sortida, "codi=zz\ntaula=0\nresultat=0x0\n");
    // No file is named here, so the record printed is a newly created one in the language asked
    // for.
    ResultatOrdre r = Eina({"--idioma=cat", "registre"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("METADADES/MDIdiom=cat\n"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("METADADES/NomIdioma#0=Catal\xC3\xA0\n"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("EXTENT/MinX=1e+300\n"), std::string::npos);
    EXPECT_NE(r.sortida.find("SPATIAL_REFERENCE_SYSTEM:HORIZONTAL/HorizontalSystemDefinition=Local\n"),
              std::string::npos);
    // The closing line is 13 characters long, counting its newline, and must be the last thing
    // printed.
    EXPECT_EQ(r.sortida.substr(r.sortida.size() - 13), "resultat=0x0\n");
    EXPECT_EQ(Eina({"--idioma=xx", "registre"}).codi, 2);
}

}  // namespace
