// The most frequent value among bands (every member of the family over
// tables of values: ties, tolerant reals, missing texts, conditional
// members) and the layer values a multiband record takes from its bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docrel/metadata.h"
#include "dbf/qualitat.h"
#include "docrel/valors_comuns_bandes.h"
#include "dbf/bandes.h"
#include "dbf/tipusrst.h"
#include "prova_metadades_comu.h"

namespace {

// Index of the element found, -1 for null.
template <class V, class P>
long Index(const std::vector<V>& v, P p)
{
    // The element's position is wanted, not its value, so that two equal values can be told apart.
    // p must point into v itself, and null is tested first because an empty vector has no element
    // to subtract from.
    return p ? static_cast<long>(p - v.data()) : -1;
}

// A table and the index expected in it: the first occurrence of the winning value, or -1 when
// there is nothing to choose from.
struct CasEnters {
    std::vector<int32_t> valors;
    long esperat;
};

TEST(ValorMesFrequent, EntersIBytes)
{
    // In {5, 6, 7, 6, 7, 7} the 7 appears three times and the 6 twice, so the answer is 2, where
    // the first 7 stands. In {1, 2, 2, 1, 3} the 1 and the 2 tie at two each and the 1 was met
    // first, hence 0.
    const std::vector<CasEnters> casos = {
        {{100, 100, 120}, 0},
        {{100, 120, 130}, 0},  // ties go to the first met
        {{7, 8, 8}, 1},
        {{1, 2, 2, 1, 3}, 0},
        {{5, 6, 7, 6, 7, 7}, 2},
        {{9}, 0},
        {{}, -1},
    };
    for (const CasEnters& c : casos) {
        EXPECT_EQ(Index(c.valors, DonaValorMesFrequentEnter(c.valors)), c.esperat);
        // The same table serves the byte members because its values, 130 at most, fit in a
        // uint8_t. The index must then be taken against this copy, since the pointers returned lie
        // in it.
        std::vector<uint8_t> bytes(c.valors.begin(), c.valors.end());
        EXPECT_EQ(Index(bytes, DonaValorMesFrequentByte(bytes)), c.esperat);
        EXPECT_EQ(Index(bytes, DonaValorMesFrequentCaracter(bytes)), c.esperat);
    }
}

TEST(ValorMesFrequent, RealsAmbTolerancia)
{
    // 25 epsilons are about 5.6e-15. A gap of 1e-15 makes the last two values one value counted
    // twice, so index 1 wins; with 1e-12 all three count once and the tie goes to index 0.
    const struct {
        std::vector<double> valors;
        long esperat;
    } casos[] = {
        {{2.0, 1.0, 1.0 + 1e-15}, 1},  // within 25 epsilons
        {{2.0, 1.0, 1.0 + 1e-12}, 0},  // beyond
        {{0.0, 5.0, 0.0}, 0},
        {{1e300, -1e300, -1e300}, 1},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Index(c.valors, DonaValorMesFrequentReal(c.valors)), c.esperat);
}

TEST(ValorMesFrequent, TextsIPunters)
{
    using T = std::optional<std::string>;
    // Missing texts count as equal to each other, two against one "a". The result points at an
    // element that holds no text, which is not the null returned for an empty table.
    const std::vector<T> missatges = {std::nullopt, T("a"), std::nullopt};
    EXPECT_EQ(Index(missatges, DonaValorMesFrequentLlistaTexts(missatges)), 0);  // the first missing one
    const std::vector<T> presents = {T("a"), std::nullopt, T("b"), T("b")};
    EXPECT_EQ(Index(presents, DonaValorMesFrequentTextPropi(presents)), 2);
    // If case were ignored, "m" would count three times and index 0 would win.
    const std::vector<std::string> textos = {"m", "M", "ha", "M"};  // case counts
    EXPECT_EQ(Index(textos, DonaValorMesFrequentText(textos)), 1);

    // u and v are separate objects holding 4. Compared by address, the three pointers and the null
    // would all differ and the tie would give index 0.
    const int32_t u = 4, v = 4, w = 5;
    const std::vector<const int32_t*> enters = {&w, &u, nullptr, &v};
    EXPECT_EQ(Index(enters, DonaValorMesFrequentEnterApuntat(enters)), 1);  // equal values, not addresses
    const uint8_t x = 1;
    // Null pointers form a value of their own, here the most frequent, and the answer is the
    // element that holds the null.
    const std::vector<const uint8_t*> bytes = {nullptr, &x, nullptr};
    EXPECT_EQ(Index(bytes, DonaValorMesFrequentCaracterApuntat(bytes)), 0);

    const TipusDadaRaster* a = &TaulaTipusDadesRaster[1];
    const TipusDadaRaster* b = &TaulaTipusDadesRaster[2];
    const std::vector<const TipusDadaRaster*> tipus = {a, b, b};
    EXPECT_EQ(Index(tipus, DonaValorMesFrequentPunter(tipus)), 1);
}

// One record with a member of each kind searched. The functions receive pointers to members, so
// the same vector serves them all, with condicio deciding which elements count.
struct Element {
    double real;
    std::string text;
    std::optional<std::string> propi;
    uint8_t byte;
    uint8_t condicio;
};

TEST(ValorMesFrequent, MembresCondicionals)
{
    // The order of the results is fixed and the expectations below rely on it: three searches for
    // NODATA, then two for quantitative bands.
    const auto cerca = [](const std::vector<Element>& e) {
        return std::vector<long>{
            Index(e, DonaValorMesFrequentRealAmbNODATA(e, &Element::real, &Element::condicio)),
            Index(e, DonaValorMesFrequentTextAmbNODATA(e, &Element::text, &Element::condicio)),
            Index(e, DonaValorMesFrequentTextPropiAmbNODATA(e, &Element::propi, &Element::condicio)),
            Index(e, DonaValorMesFrequentCaracterQuantitatiu(e, &Element::byte, &Element::condicio)),
            Index(e, DonaValorMesFrequentTextQuantitatiu(e, &Element::text, &Element::condicio)),
        };
    };
    // Only condition 1 counts for NODATA, only 3 for quantitative bands.
    std::vector<Element> e = {{0, "a", "a", 7, 0}, {255, "b", std::nullopt, 8, 1}, {0, "a", "a", 7, 3}};
    // Elements 0 and 2 are alike except for the condition, so a search that ignored it would
    // answer 0 everywhere.
    EXPECT_EQ(cerca(e), (std::vector<long>{1, 1, 1, 2, 2}));
    // Nothing qualifies: null.
    e = {{0, "a", "a", 7, 0}, {0, "a", "a", 7, 2}};
    // Conditions 0 and 2 satisfy neither search, and the repeated values do not make up for that.
    EXPECT_EQ(cerca(e), (std::vector<long>{-1, -1, -1, -1, -1}));
    // The only qualifying element is the last.
    e = {{0, "a", "a", 7, 0}, {0, "a", "a", 7, 0}, {3, "c", "c", 9, 1}};
    // The index counts from the start of the whole vector, not among the qualifying elements,
    // where it would be 0.
    EXPECT_EQ(cerca(e)[0], 2);
    EXPECT_EQ(cerca(e)[2], 2);
    // Qualifying values outnumber the others only among themselves.
    e = {{1, "x", "x", 1, 1}, {2, "y", "y", 2, 3}, {2, "y", "y", 2, 3}, {1, "x", "x", 1, 3}, {2, "y", "y", 2, 1},
         {2, "y", "y", 2, 1}};
    // With condition 1, "y" has elements 4 and 5 against "x" in 0, so the answer is 4. With
    // condition 3, "y" has 1 and 2 against "x" in 3, so it is 1.
    EXPECT_EQ(cerca(e), (std::vector<long>{4, 4, 4, 1, 1}));
    // One element is returned whatever its condition.
    e = {{0, "a", "a", 7, 0}};
    // The same element twice gave null above; alone, it is returned without its condition being
    // met.
    EXPECT_EQ(cerca(e), (std::vector<long>{0, 0, 0, 0, 0}));
}

// --- Layer values -------------------------------------------------------------------------------

class ValorsComunsBandes : public ProvaMetadades {
protected:
    // The check is an EXPECT because a fatal ASSERT returns without a value, which a function with
    // a result cannot do.
    std::unique_ptr<MetaDadesCapa> Capa(size_t n) const
    {
        std::unique_ptr<MetaDadesCapa> md =
            CreaMetaDadesRaster(1, std::nullopt, std::nullopt, n, Nom("capa.img"), 100, 100, true, 1, std::nullopt);
        EXPECT_TRUE(md);
        return md;
    }
    // A reference, so what a test writes through it changes the record itself. The record must be
    // a raster one, as its set of bands is dereferenced.
    static std::vector<DescriptorBanda>& Bandes(MetaDadesCapa& md) { return DonaConjuntBandes(md)->Bandes; }
};

TEST_F(ValorsComunsBandes, MidesIExtensio)
{
    const struct {
        std::vector<int32_t> columnes;
        int32_t esperat;
    } casos[] = {{{100, 100, 120}, 100}, {{100, 120, 130}, 100}, {{7, 8, 8}, 8}};
    // Each case gets a new record, so the columns left by one update cannot satisfy the next.
    for (const auto& c : casos) {
        auto md = Capa(3);
        for (size_t i = 0; i < 3; ++i)
            Bandes(*md)[i].Columnes = c.columnes[i];
        ActualitzaValorsComunsBandes(*md);
        EXPECT_EQ(md->AspectesTecnics.columns, c.esperat);
    }
    // Each coordinate on its own, not the union of the bands.
    auto md = Capa(3);
    // A union would reach 20 in MaxX and MaxY; the vote gives 10, held by two bands of three.
    const Envolupant envs[] = {{0, 10, 0, 10}, {0, 10, 0, 10}, {5, 20, 5, 20}};
    for (size_t i = 0; i < 3; ++i) {
        Bandes(*md)[i].Extensio.Env = envs[i];
        Bandes(*md)[i].CostatCellaX = i == 2 ? 2.0 : 0.5 + 1e-16;
        // The tolerance is shared by bands 1 and 2 while the envelope is shared by 0 and 1: each
        // field has its own vote, and no single band supplies them all.
        Bandes(*md)[i].Extensio.toler_env = i == 0 ? 1 : 3;
    }
    ActualitzaValorsComunsBandes(*md);
    const Envolupant& e = md->Extensio.Env;
    EXPECT_EQ(e.MinX, 0);
    EXPECT_EQ(e.MaxX, 10);
    EXPECT_EQ(e.MinY, 0);
    EXPECT_EQ(e.MaxY, 10);
    // 0.5 + 1e-16 is stored as the next double above 0.5, so an exact comparison would fail.
    EXPECT_DOUBLE_EQ(md->AspectesTecnics.CostatCellaX, 0.5);
    EXPECT_EQ(md->Extensio.toler_env, 3);
}

TEST_F(ValorsComunsBandes, TipusCodificatsIUnitats)
{
    auto md = Capa(3);
    for (DescriptorBanda& b : Bandes(*md))
        b.NomFitxer = Nom("a.JPG");
    ActualitzaValorsComunsBandes(*md);
    // The type is checked in the bands as well as in the layer, since both must agree with the
    // file name after the update.
    for (const DescriptorBanda& b : Bandes(*md))
        EXPECT_EQ(b.TipusDades->Codi, 11);
    EXPECT_EQ(DonaConjuntBandes(*md)->TipusDades->Codi, 11);

    // Two quantitative bands in m and one categorical in ha: quantitative, m.
    md = Capa(3);
    const uint8_t tractaments[] = {TRACTAMENT_QUANTITATIU_CONTINU, TRACTAMENT_CATEGORIC, TRACTAMENT_QUANTITATIU_CONTINU};
    const char* unitats[] = {"m", "ha", "m"};
    for (size_t i = 0; i < 3; ++i) {
        Bandes(*md)[i].TractamentVariable = tractaments[i];
        Bandes(*md)[i].unitats = unitats[i];
        Bandes(*md)[i].MostrarUnitats = static_cast<uint8_t>(i == 1 ? 0 : 1);
    }
    ActualitzaValorsComunsBandes(*md);
    EXPECT_EQ(DonaConjuntBandes(*md)->TractamentVariable, TRACTAMENT_QUANTITATIU_CONTINU);
    EXPECT_EQ(DonaConjuntBandes(*md)->unitats, "m");
    EXPECT_EQ(DonaConjuntBandes(*md)->MostrarUnitats, 1);

    // Two categorical bands and one quantitative: the units stay.
    md = Capa(3);
    // Every band below says "m", so a plain vote would replace this text. It survives because the
    // layer turns out categorical.
    DonaConjuntBandes(*md)->unitats = "keep";
    for (size_t i = 0; i < 3; ++i) {
        // The quantitative band comes first, so the categorical treatment can win only by number,
        // not by order.
        Bandes(*md)[i].TractamentVariable = i == 0 ? TRACTAMENT_QUANTITATIU_CONTINU : TRACTAMENT_CATEGORIC;
        Bandes(*md)[i].unitats = "m";
    }
    ActualitzaValorsComunsBandes(*md);
    EXPECT_EQ(DonaConjuntBandes(*md)->TractamentVariable, TRACTAMENT_CATEGORIC);
    EXPECT_EQ(DonaConjuntBandes(*md)->unitats, "keep");
}

TEST_F(ValorsComunsBandes, NODATA)
{
    // In one band of three: no NODATA, its texts cleared.
    auto md = Capa(3);
    // Values set beforehand make the clearing visible; otherwise fields that were empty from the
    // start would pass too.
    DonaConjuntBandes(*md)->TextNODATA = "9";
    DonaConjuntBandes(*md)->NODATA = 9;
    Bandes(*md)[1].TeNODATA = 1;
    Bandes(*md)[1].NODATA = 255;
    ActualitzaValorsComunsBandes(*md);
    // The flag is voted first, two bands without against one with, so the 255 of band 1 does not
    // reach the layer.
    EXPECT_EQ(DonaConjuntBandes(*md)->TeNODATA, 0);
    EXPECT_FALSE(DonaConjuntBandes(*md)->TextNODATA);
    EXPECT_EQ(DonaConjuntBandes(*md)->NODATA, 0);

    // In two of three, 0 and 255: 0 (first met among the bands with NODATA).
    md = Capa(3);
    // The -5 belongs to the band without NODATA. If that band took part, three different values
    // would tie and -5, met first, would win.
    const double valors[] = {-5, 0, 255};
    for (size_t i = 0; i < 3; ++i) {
        Bandes(*md)[i].TeNODATA = i == 0 ? 0 : 1;
        Bandes(*md)[i].NODATA = valors[i];
        // Going through int gives "0"; std::to_string of the double would give "0.000000".
        Bandes(*md)[i].TextNODATA = std::to_string(static_cast<int>(valors[i]));
        Bandes(*md)[i].DefinicioNODATA = i == 2 ? "sea" : "none";
    }
    ActualitzaValorsComunsBandes(*md);
    EXPECT_EQ(DonaConjuntBandes(*md)->TeNODATA, 1);
    // This 0 is a band's own value, unlike the 0 left by clearing above; only TeNODATA tells the
    // two apart.
    EXPECT_EQ(DonaConjuntBandes(*md)->NODATA, 0);
    EXPECT_EQ(DonaConjuntBandes(*md)->TextNODATA, "0");
    EXPECT_EQ(DonaConjuntBandes(*md)->DefinicioNODATA, "none");
}

TEST_F(ValorsComunsBandes, SistemaQualitatIBlocEspectral)
{
    Posa("q.rel", "[VERSIO]\nVersMetaDades=5\n"
                  "[Q]\nParameter1=STB#ExactitudPosicional\nParameter1Indicator1=STB#ExactitudHoritzontalRelativa\n"
                  "Parameter1Indicator1Measure1=STB#T_RMS_X\nParameter1Indicator1Measure1TypeValues=N\n"
                  "Parameter1Indicator1Measure1ResultValue=0.5\nParameter1Indicator1Measure1ResultUnits=m\n");
    ArbreQualitat arbre;
    LlegeixArbreQualitat(arbre, "Q", Nom("q.rel"));
    // Fatal, because with an empty tree the comparison further down would prove nothing about the
    // vote.
    ASSERT_FALSE(arbre.Parameter.empty());

    auto md = Capa(3);
    for (size_t i = 0; i < 3; ++i) {
        DescriptorBanda& b = Bandes(*md)[i];
        b.resolution = i == 0 ? 30 : 15;
        b.UnitatsResolucio = "m";
        b.EquivalentScaleDenominator = 25000;
        // Band 0 keeps an empty tree, so the tree read from the file wins by two to one.
        if (i > 0)
            AfegeixArbreQualitat(b.QualitatHoritzontal, arbre);
        // Two bands with a spectral block against one without: the block's values win now, and
        // lose once one block is removed below.
        if (i < 2) {
            b.InfoEspectral = CreaInfoEspectralBanda();
            b.InfoEspectral->unitatsWavelength = "nm";
            b.InfoEspectral->BitsPerValue = 8;
            b.InfoEspectral->ToneGradation = 256;
        }
        b.AngleElevacioIluminacio = 45;
    }
    ActualitzaValorsComunsBandes(*md);
    EXPECT_EQ(md->SRHoritzontal.resolution, 15);
    EXPECT_EQ(md->SRHoritzontal.ResolutionUnits, "m");
    EXPECT_EQ(md->SRHoritzontal.EquivalentScaleDenominator, 25000u);
    EXPECT_EQ(SonIgualsArbresQualitat(md->SRHoritzontal.qualitat, arbre), 1);
    const ConjuntBandes& cb = *DonaConjuntBandes(*md);
    EXPECT_EQ(cb.UnitatsLongitudOna, "nm");
    EXPECT_EQ(cb.BitsPerValor, 8);
    EXPECT_EQ(cb.GradacioTo, 256);
    EXPECT_EQ(cb.AngleElevacioIluminacio, 45);

    // Most bands without a block: the block's values are the missing ones.
    Bandes(*md)[0].InfoEspectral.reset();
    // Only band 1 keeps its block, so the missing values win two to one. The second update on the
    // same record must overwrite the "nm", 8 and 256 of the first.
    ActualitzaValorsComunsBandes(*md);
    EXPECT_EQ(DonaConjuntBandes(*md)->UnitatsLongitudOna, "");
    EXPECT_EQ(DonaConjuntBandes(*md)->BitsPerValor, 0);
    // The missing value here is -1, whereas for BitsPerValor it is 0.
    EXPECT_EQ(DonaConjuntBandes(*md)->GradacioTo, -1);
}

TEST_F(ValorsComunsBandes, CapaQueNoEsRaster)
{
    auto md = CreaMetaDades();
    ASSERT_TRUE(md);
    // Values that are not zero, so that an update which cleared or recomputed them in a record
    // without raster bands would show.
    md->AspectesTecnics.columns = 12;
    md->Extensio.Env = {1, 2, 3, 4};
    ActualitzaValorsComunsBandes(*md);
    EXPECT_EQ(md->AspectesTecnics.columns, 12);
    EXPECT_EQ(md->Extensio.Env.MaxY, 4);
}

}  // namespace
