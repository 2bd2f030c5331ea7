// The bandes tool on multiband rasters: the layer values and the identifier
// of every REL it writes, as the metadata tool reads them back, and the
// question before a rebuilt multiband loses bands.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"

namespace {

struct Extensio {
    const char* text;  // "MINX MAXX MINY MAXY"
};
const Extensio BAIX{"0 2 0 2"};
const Extensio ALT{"100 104 50 54"};

class ProvaEinaMultibanda : public SistemaProva {
protected:
    ResultatOrdre Eina(const char* eina, std::vector<std::string> a) const
    {
        a.insert(a.begin(), SistemaProva::DirectoriBinaris() + "/" + eina);
        return ExecutaOrdre(a);
    }
    std::string F(const std::string& nom) const { return (Arrel() / nom).string(); }

    // Band files m1.img, m2.img, ... of 2 x 2 byte cells, each described by
    // its own REL over its extent.
    void Bandes(const std::vector<Extensio>& bandes) const
    {
        for (size_t i = 0; i < bandes.size(); ++i) {
            const std::string nom = "m" + std::to_string(i + 1);
            EscriuFitxer(nom + ".img", std::string(4, '\x01'));
            std::istringstream e(bandes[i].text);
            std::vector<std::string> a = {"crea-rel", F(nom + "I.rel"), F(nom + ".img"), "2", "2", "1"};
            for (std::string v; e >> v;)
                a.push_back(v);
            ASSERT_EQ(Eina("bandes", a).codi, 0) << nom;
        }
    }
    // The same made into one multiband, mI.rel.
    void Multibanda(const std::vector<Extensio>& bandes) const
    {
        Bandes(bandes);
        std::vector<std::string> a = {"multibanda", "-", "0"};
        for (size_t i = 0; i < bandes.size(); ++i)
            a.push_back(F("m" + std::to_string(i + 1) + ".img"));
        const ResultatOrdre r = Eina("bandes", a);
        ASSERT_EQ(r.codi, 0) << r.errors;
    }

    // A key of the record the metadata tool reads from the REL alone (its
    // band sections left aside).
    std::string Clau(const std::string& rel, const std::string& clau) const
    {
        const ResultatOrdre r = Eina("metadades", {"bolca", F(rel)});
        EXPECT_EQ(r.codi, 0) << rel << ": " << r.errors;
        std::istringstream s(r.sortida);
        for (std::string linia; std::getline(s, linia);)
            if (linia.rfind(clau + "=", 0) == 0)
                return linia.substr(clau.size() + 1);
        return "(none)";
    }
    std::string ExtensioLlegida(const std::string& rel) const
    {
        return Clau(rel, "EXTENT/MinX") + " " + Clau(rel, "EXTENT/MaxX") + " " + Clau(rel, "EXTENT/MinY") + " " +
               Clau(rel, "EXTENT/MaxY");
    }
};

}  // namespace

// Every REL written holds the layer values of its own bands: the layers
// separated from a multiband, the multiband built, and the multiband left by
// a partial separation.
TEST_F(ProvaEinaMultibanda, EachRELWrittenHoldsTheExtentOfItsBands)
{
    struct Cas {
        std::vector<Extensio> bandes;
        std::vector<std::string> separades;  // none: only built; "*": all
        std::vector<std::pair<const char*, const char*>> rels;
    };
    const std::vector<Cas> casos = {
        {{BAIX, ALT, BAIX}, {"*"}, {{"m1I.rel", BAIX.text}, {"m2I.rel", ALT.text}, {"m3I.rel", BAIX.text}}},
        {{BAIX, ALT, ALT}, {}, {{"mI.rel", ALT.text}}},
        {{BAIX, ALT, ALT, BAIX, BAIX}, {"m4.img", "m5.img"}, {{"mI.rel", ALT.text}, {"m4I.rel", BAIX.text}}},
    };
    for (size_t k = 0; k < casos.size(); ++k) {
        SCOPED_TRACE(k);
        const Cas& cas = casos[k];
        Multibanda(cas.bandes);
        if (!cas.separades.empty()) {
            std::vector<std::string> a = {"emancipa", F("mI.rel")};
            if (cas.separades[0] != "*")
                for (const std::string& s : cas.separades)
                    a.push_back(F(s));
            const ResultatOrdre r = Eina("bandes", a);
            ASSERT_EQ(r.codi, 0) << r.errors;
        }
        for (const auto& [rel, extensio] : cas.rels)
            EXPECT_EQ(ExtensioLlegida(rel), extensio) << rel;
        for (const char* f : {"m1I.rel", "m2I.rel", "m3I.rel", "m4I.rel", "m5I.rel", "mI.rel"})
            std::filesystem::remove(Arrel() / f);
    }
}

// A layer separated from a multiband gets an identifier of its own, made
// from its file's name as every new layer's is.
TEST_F(ProvaEinaMultibanda, ASeparatedLayerGetsAnIdentifierOfItsOwn)
{
    Multibanda({BAIX, ALT});
    ASSERT_EQ(Eina("bandes", {"emancipa", F("mI.rel")}).codi, 0);
    const std::regex identificador("m[12]_[0-9]{5}");
    const std::string a = Clau("m1I.rel", "METADADES/FileIdentifier");
    const std::string b = Clau("m2I.rel", "METADADES/FileIdentifier");
    EXPECT_TRUE(std::regex_match(a, identificador)) << a;
    EXPECT_TRUE(std::regex_match(b, identificador)) << b;
    EXPECT_EQ(a.substr(0, 3), "m1_");
    EXPECT_EQ(b.substr(0, 3), "m2_");
}

// A multiband rebuilt from other files would lose a band that its REL
// describes: the user is asked first. The tool takes the default button,
// No, which keeps the old REL as it was; the new multiband gets a name of its
// own.
TEST_F(ProvaEinaMultibanda, ARebuildThatLosesBandsAsksFirst)
{
    Bandes({BAIX, BAIX, BAIX});
    ASSERT_EQ(Eina("bandes", {"multibanda", "-", "0", F("m1.img"), F("m2.img")}).codi, 0);
    const std::string abans = LlegeixFitxer(Arrel() / "mI.rel");
    const ResultatOrdre r = Eina("bandes", {"multibanda", "-", "0", F("m1.img"), F("m3.img")});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_NE(r.errors.find("will be lost. The bands affected are:\n\n    " + F("m2.img")), std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("Are you sure you want to continue?"), std::string::npos) << r.errors;
    EXPECT_EQ(LlegeixFitxer(Arrel() / "mI.rel"), abans);
    std::vector<std::string> nous;
    for (const auto& e : std::filesystem::directory_iterator(Arrel()))
        if (const std::string n = e.path().filename().string(); n.size() == 10 && n.substr(5) == "I.rel")
            nous.push_back(n);
    ASSERT_EQ(nous.size(), 1u);
    const ResultatOrdre bandes = Eina("bandes", {"llegeix-rel", F(nous[0])});
    EXPECT_NE(bandes.sortida.find(F("m3.img")), std::string::npos) << bandes.sortida;
}

// A REL that crea-rel wrote names no file of its one band (its name implies
// it): a refused spectral value names that file all the same.
TEST_F(ProvaEinaMultibanda, ASpectralMessageNamesTheImpliedFile)
{
    EscriuFitxer("capa.img", std::string(6, '\0'));
    ASSERT_EQ(Eina("bandes", {"crea-rel", F("capaI.rel"), F("capa.img"), "3", "2", "1", "0", "3", "0", "2"}).codi, 0);
    ASSERT_EQ(LlegeixFitxer(Arrel() / "capaI.rel").find("NomFitxer"), std::string::npos);
    std::string rel = LlegeixFitxer(Arrel() / "capaI.rel");
    const size_t seccio = rel.find("[ATTRIBUTE_DATA:");
    ASSERT_NE(seccio, std::string::npos) << rel;
    const std::string banda = rel.substr(seccio + 1, rel.find(']', seccio) - seccio - 1);
    rel += "\r\n[" + banda + ":BAND]\r\nMinimumWavelength=0.7\r\nMaximumWavelength=0.6\r\n";
    EscriuFitxer("capaI.rel", rel);
    const ResultatOrdre r = Eina("bandes", {"llegeix-rel", F("capaI.rel")});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_NE(r.errors.find("Wrong value 0.6 in key MaximumWavelength in section [" + banda + ":BAND] in file " +
                            F("capaI.rel") + " (Band: capa.img):"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.sortida.find(F("capa.img")), std::string::npos) << r.sortida;
}
