// The quality tree: reading with its corrections, writing with inheritance
// and surplus keys, merging, comparing and removing.
#include <gtest/gtest.h>

#include <string>

#include "dbf/qualitat.h"
#include "prova_metadades_comu.h"

namespace {

// Quality results form a tree of parameters, indicators and measures, stored in a REL as flat keys
// numbered at each level. The tests either read such keys into a tree or build one by adding
// measures, then check names, values, inheritance levels and messages. A name is kept as a message
// number when the table of measures knows it at that place in the tree, and as literal text
// otherwise, so the same words can end up in either form. Names are matched without regard to case
// when measures are merged, compared or looked up.
class ProvaQualitat : public ProvaMetadades {
protected:
    // The reader's own result is not checked here; tests that expect a correction look at the tree
    // and the messages. The tree starts empty, so its content comes from the file alone.
    ArbreQualitat Llegeix(const std::string& contingut)
    {
        Posa("q.rel", "[Q]\n" + contingut);
        ArbreQualitat a;
        LlegeixArbreQualitat(a, "Q", Nom("q.rel"));
        return a;
    }
};

TEST(TaulaQualitat, FilesIFinal)
{
    size_t n = 0;
    // The table ends with a row of group 0, which is not counted. Code that walks the table needs
    // that row to stop.
    while (TaulaMesuresQualitat[n].grup != 0)
        ++n;
    EXPECT_EQ(n, NOMBRE_FILES_MESURES_QUALITAT);
    // Rows are checked by position, so one added or removed before them would show up even if the
    // total were right.
    EXPECT_EQ(TaulaMesuresQualitat[17].mesura, 6046);
    EXPECT_EQ(TaulaMesuresQualitat[84].mesura, 6035);
    EXPECT_EQ(TaulaMesuresQualitat[84].grup, 3);
}

TEST_F(ProvaQualitat, NumeracioAmbForat)
{
    // Reading stops at the first missing number: with no Parameter2, Parameter3 is never reached.
    const ArbreQualitat a = Llegeix("Parameter1=p1\nParameter3=p3\n");
    ASSERT_EQ(a.Parameter.size(), 1u);
    EXPECT_EQ(a.Parameter[0].Parameter.text, "p1");
}

TEST_F(ProvaQualitat, ReferenciesQueLaTaulaNoConeixEnAquestLlocSonLiterals)
{
    // Indicator 1 is a valid message but not one the table has under this parameter, so it is kept
    // as its translated text. Its measure then becomes literal too, because a measure is only
    // looked up below a known indicator. Indicator 2 is in the table and its measure keeps its
    // number.
    const ArbreQualitat a = Llegeix(
        "Parameter1=STB#ExactitudPosicional\nParameter1Indicator1=STB#ExactitudRelativa\n"
        "Parameter1Indicator1Measure1=STB#T_RMS\nParameter1Indicator1Measure1TypeValues=N\n"
        "Parameter1Indicator1Measure1ResultValue=2\nParameter1Indicator1Measure1ResultUnits=m\n"
        "Parameter1Indicator2=STB#ExactitudHoritzontalRelativa\nParameter1Indicator2Measure1=STB#T_RMS_X\n"
        "Parameter1Indicator2Measure1TypeValues=F\n");
    ASSERT_EQ(a.Parameter.size(), 1u);
    EXPECT_EQ(a.Parameter[0].Parameter.tipus, ReferenciaMissatge::NUMERO);
    EXPECT_EQ(a.Parameter[0].Parameter.numero, 6000);
    const IndicadorQualitat& i1 = a.Parameter[0].Indicator[0];
    EXPECT_EQ(i1.Indicator.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(i1.Indicator.text, "Relative accuracy");
    EXPECT_EQ(i1.Measure[0].Measure.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(i1.Measure[0].Measure.text, "RMS");
    const IndicadorQualitat& i2 = a.Parameter[0].Indicator[1];
    EXPECT_EQ(i2.Indicator.numero, 6004);
    EXPECT_EQ(i2.Measure[0].Measure.tipus, ReferenciaMissatge::NUMERO);
    // A missing ResultUnits of a numeric measure reads as "?".
    EXPECT_EQ(i2.Measure[0].ResultUnits, "?");
    // Turning a reference into a literal is not an error and shows no message.
    EXPECT_EQ(Quadres(), 0);
}

// A name is read as every message reference is: "STB#" alone is an empty
// name; a literal is a REL text, its line marks line breaks.
TEST_F(ProvaQualitat, NomsLlegitsComTotaReferencia)
{
    // A number leaves the text empty and a literal leaves the number at 0, so each row states
    // both. The prefix is accepted in lower case, and an unknown name keeps its whole text, prefix
    // included, so nothing is lost.
    struct Cas {
        const char* valor;
        uint8_t tipus;
        uint16_t numero;
        const char* text;
    };
    const Cas casos[] = {
        {"STB#", ReferenciaMissatge::LITERAL, 0, ""},
        {"stb#ExactitudPosicional", ReferenciaMissatge::NUMERO, 6000, ""},
        {"STB#NoEsUnMissatge", ReferenciaMissatge::LITERAL, 0, "STB#NoEsUnMissatge"},
        {"Precisi\xF3 <br REL>de dos", ReferenciaMissatge::LITERAL, 0, "Precisi\xF3\r\nde dos"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.valor);
        const ArbreQualitat a = Llegeix(std::string("Parameter1=") + c.valor + "\n");
        ASSERT_EQ(a.Parameter.size(), 1u);
        EXPECT_EQ(a.Parameter[0].Parameter.tipus, c.tipus);
        EXPECT_EQ(a.Parameter[0].Parameter.numero, c.numero);
        EXPECT_EQ(a.Parameter[0].Parameter.text, c.text);
    }
    // The unknown name is reported by the catalogue.
    EXPECT_EQ(Quadres(), 1);
}

TEST_F(ProvaQualitat, CorreccionsDelsLogics)
{
    // In a logical measure T and V become "1" and F becomes "0". A value that is no logical, such
    // as "yes", changes the type to character and is kept. A logical measure must have no units,
    // so "m" is removed with a message. An unknown or missing type becomes character.
    struct Cas {
        const char* claus;
        char tipus;
        const char* valor;
        const char* unitats;
        int quadres;
        const char* avis;
    };
    const Cas casos[] = {
        {"TypeValues=L\nP1I1M1ResultValue=T\nP1I1M1ResultUnits=\n", 'L', "1", "", 0, nullptr},
        {"TypeValues=L\nP1I1M1ResultValue=F\nP1I1M1ResultUnits=\n", 'L', "0", "", 0, nullptr},
        // A logical measure without units reads the default "?", which is wrong.
        {"TypeValues=L\nP1I1M1ResultValue=V\n", 'L', "1", "", 1, "Wrong value \"?\""},
        {"TypeValues=L\nP1I1M1ResultValue=yes\n", 'C', "yes", "?", 1, "from \"Logic\" to \"Character\""},
        {"TypeValues=L\nP1I1M1ResultValue=1\nP1I1M1ResultUnits=m\n", 'L', "1", "", 1, "Wrong value \"m\""},
        {"TypeValues=X\n", 'C', "", "?", 1, "from \"X\" to \"Character\""},
        {"ResultValue=3\n", 'C', "3", "?", 1, "to \"Character\""},
    };
    for (const Cas& c : casos) {
        // The rows use P1I1M1 as a short form, left out before the first key and added here. The
        // loop ends because the long form does not contain the short one.
        std::string claus = std::string("P1I1M1") + c.claus;
        for (size_t p; (p = claus.find("P1I1M1")) != std::string::npos;)
            claus.replace(p, 6, "Parameter1Indicator1Measure1");
        const ArbreQualitat a = Llegeix("Parameter1=p\nParameter1Indicator1=i\nParameter1Indicator1Measure1=m\n" + claus);
        ASSERT_EQ(a.Parameter.size(), 1u) << c.claus;
        const MesuraQualitat& m = a.Parameter[0].Indicator[0].Measure[0];
        EXPECT_EQ(m.TypeValues, c.tipus) << c.claus;
        EXPECT_EQ(m.ResultValue, c.valor) << c.claus;
        EXPECT_EQ(m.ResultUnits, c.unitats) << c.claus;
        const std::vector<std::string> quadres = TextsQuadres();
        // The count is asserted first, so that quadres[0] exists whenever a text is expected.
        ASSERT_EQ(static_cast<int>(quadres.size()), c.quadres) << c.claus;
        if (c.avis) {
            EXPECT_NE(quadres[0].find(c.avis), std::string::npos) << quadres[0];
        }
        ReiniciaCauINI();
    }
}

TEST_F(ProvaQualitat, EscripturaSenseHeretatsIEsborrantSobrants)
{
    // The old file is larger than the new tree at every level: more measures, more indicators and
    // more parameters, some with children.
    Posa("q.rel", "[Q]\nParameter1=vell\nParameter1Indicator1=i\n"
                  "Parameter1Indicator1Measure1=a\nParameter1Indicator1Measure2=b\n"
                  "Parameter1Indicator1Measure2ResultValue=9\nParameter1Indicator1Measure3=c\n"
                  "Parameter1Indicator2=j\nParameter1Indicator2Measure1=d\n"
                  "Parameter2=x\nParameter3=y\nParameter4=z\nParameter4Indicator1=k\n");
    ArbreQualitat a;
    ASSERT_EQ(AfegeixMesuraArbreQualitat(a, "p1", "i", "m", 'N', "1", "m", 0, 0, true), 0);
    // Level 2 marks this measure as inherited, so the writer must skip it.
    ASSERT_EQ(AfegeixMesuraArbreQualitat(a, "p2", "i", "m", 'N', "2", "m", 2, 2, true), 0);
    ASSERT_EQ(AfegeixMesuraArbreQualitat(a, "p3", "i", "m", 'N', "3", "m", 0, 0, true), 0);
    ASSERT_EQ(EscriuArbreQualitat(a, "Q", Nom("q.rel")), 0);
    const std::string text = Desa("q.rel");
    // p3 is third in the tree but is written as Parameter2: skipped entries use up no number,
    // since a gap would stop the next read before reaching it.
    EXPECT_NE(text.find("Parameter2=p3"), std::string::npos) << text;
    // Everything beyond the new tree must be gone, because a leftover key that followed the
    // numbering would be read as part of it.
    for (const char* absent : {"Measure2", "Measure3", "Indicator2", "Parameter3", "Parameter4", "=vell"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    ArbreQualitat llegit;
    LlegeixArbreQualitat(llegit, "Q", Nom("q.rel"));
    ASSERT_EQ(llegit.Parameter.size(), 2u);
    // The lookup finds "p3", "i" and "m" from capitals.
    EXPECT_EQ(DonaValorMesuraArbreQualitat(llegit, "P3", "I", "M"), "3");
}

TEST_F(ProvaQualitat, NivellsDeLaFusio)
{
    ArbreQualitat a;
    // A new measure takes the level given, 2, both for itself and for its value. The three plain
    // English names are recognised and stored as message numbers.
    AfegeixMesuraArbreQualitat(a, "Positional accuracy", "Relative horizontal accuracy", "RMS", 'N', "1", "m", 2,
                               0, false);
    const MesuraQualitat& m = a.Parameter[0].Indicator[0].Measure[0];
    EXPECT_EQ(a.Parameter[0].Parameter.tipus, ReferenciaMissatge::NUMERO);
    EXPECT_EQ(a.Parameter[0].Indicator[0].Indicator.numero, 6004);
    EXPECT_EQ(m.Measure.numero, 6009);
    EXPECT_EQ(m.NivellHerencia, 2);
    EXPECT_EQ(m.NivellHerenciaValor, 2);
    // The names differ only in case, so this is the same measure. Its value is also the same, "1",
    // and the level of the value falls to 0.
    AfegeixMesuraArbreQualitat(a, "positional ACCURACY", "relative horizontal accuracy", "rms", 'N', "1", "m", 1, 0,
                               false);
    EXPECT_EQ(a.Parameter[0].Indicator[0].Measure[0].NivellHerenciaValor, 0);
    // A different value, "7", gives the value the level passed with it, 1. The measure itself
    // stays at 2, so the two levels can differ.
    AfegeixMesuraArbreQualitat(a, "Positional accuracy", "Relative horizontal accuracy", "RMS", 'N', "7", "m", 1, 0,
                               false);
    EXPECT_EQ(a.Parameter[0].Indicator[0].Measure[0].NivellHerenciaValor, 1);
    EXPECT_EQ(a.Parameter[0].Indicator[0].Measure[0].NivellHerencia, 2);
    // Below a literal parameter, the indicator that was number 6004 above is now literal. The
    // value is cut to its first 10 characters.
    AfegeixMesuraArbreQualitat(a, "Literal", "Relative horizontal accuracy", "RMS", 'C', "12345678901234", "u", 0,
                               0, false);
    EXPECT_EQ(a.Parameter[1].Indicator[0].Indicator.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(a.Parameter[1].Indicator[0].Measure[0].ResultValue, "1234567890");
}

TEST_F(ProvaQualitat, Comparacio)
{
    auto arbre = [](char tipus, const char* valor) {
        ArbreQualitat a;
        AfegeixMesuraArbreQualitat(a, "p", "i", "m", tipus, valor, "u", 0, 0, true);
        return a;
    };
    // Numeric values are compared with a tolerance: a difference of 0.00000001 is equal and one of
    // 0.001 is not. Character values are compared as text, so "1.0" and "1.00" differ, and
    // measures of different types are not equal even with the same text.
    EXPECT_EQ(SonIgualsArbresQualitat(arbre('N', "1.0"), arbre('N', "1.00000001")), 1);
    EXPECT_EQ(SonIgualsArbresQualitat(arbre('N', "1"), arbre('N', "1.001")), 0);
    EXPECT_EQ(SonIgualsArbresQualitat(arbre('C', "1.0"), arbre('C', "1.00")), 0);
    EXPECT_EQ(SonIgualsArbresQualitat(arbre('C', "1"), arbre('N', "1")), 0);

    // The same two parameters in the opposite order and in the other case: neither counts in the
    // comparison.
    ArbreQualitat a, b;
    AfegeixMesuraArbreQualitat(a, "x", "i", "m", 'C', "v", "", 0, 0, true);
    AfegeixMesuraArbreQualitat(a, "y", "i", "m", 'C', "v", "", 0, 0, true);
    AfegeixMesuraArbreQualitat(b, "Y", "i", "m", 'C', "v", "", 0, 0, true);
    AfegeixMesuraArbreQualitat(b, "X", "i", "m", 'C', "v", "", 0, 0, true);
    EXPECT_EQ(SonIgualsArbresQualitat(a, b), 1);

    ArbreQualitat copia;
    // Merging into an empty tree gives an equal copy.
    ASSERT_EQ(AfegeixArbreQualitat(copia, a), 0);
    EXPECT_EQ(SonIgualsArbresQualitat(copia, a), 1);
}

TEST_F(ProvaQualitat, Esborrat)
{
    ArbreQualitat a;
    AfegeixMesuraArbreQualitat(a, "p", "i", "m", 'C', "v", "", 0, 0, true);
    size_t p = 0, i = 0, m = 0;
    // Removing the only measure also removes the indicator and the parameter left empty above it.
    // The code 1 says that the tree is now empty; with nothing to remove it is 2.
    EXPECT_EQ(EsborraMesuraArbreQualitat(a, p, i, m), 1);
    EXPECT_TRUE(a.Parameter.empty());
    EXPECT_EQ(EsborraMesuraArbreQualitat(a, p, i, m), 2);

    AfegeixMesuraArbreQualitat(a, "p", "i", "m1", 'C', "1", "", 0, 0, true);
    AfegeixMesuraArbreQualitat(a, "p", "i", "m2", 'C', "2", "", 0, 0, true);
    // Points to m2, the last measure. Once it is removed, index 1 would be past the end, so the
    // call moves m back to 0, where m1 is, and returns 0 because the tree still has content.
    m = 1;
    EXPECT_EQ(EsborraMesuraArbreQualitat(a, p, i, m), 0);
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(DuplicaTextMesuraDeParametre(&a.Parameter[0], 0, 0), "m1");
    // An index past the last measure gives an empty text.
    EXPECT_EQ(DuplicaTextMesuraDeParametre(&a.Parameter[0], 0, 5), "");
}

}  // namespace
