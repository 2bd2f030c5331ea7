// Units of measure against the outside world: the user's display units read
// from a parameter file, and the length factors against PROJ's unit table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "comu/eines_prova.h"
#include "general/unitats.h"
#include "prova_ini_comu.h"

namespace {

class ProvaUnitats : public ProvaINI {
protected:
    void SetUp() override
    {
        ProvaINI::SetUp();
        ReiniciaUnitatsMesura();
    }
    void TearDown() override
    {
        ReiniciaUnitatsMesura();
        ProvaINI::TearDown();
    }
};

TEST_F(ProvaUnitats, DisplayUnitsFromTheMetricSection)
{
    Posa("Orvalis.par",
         "[Orvalis]\r\nConversorLong=5\r\nUnitLong=wrong\r\nConversorArea=6\r\nUnitArea=wrong\r\n"
         "[Metrica]\r\nConversorLong=0.001\r\nUnitLong=km\r\nConversorArea=1e-6\r\nUnitArea=km\xB2\r\n");
    LlegeixUnitatsMesura(Nom("Orvalis.par"));
    EXPECT_DOUBLE_EQ(UnitatsMesura().FactorConversorLong, 0.001);
    EXPECT_EQ(UnitatsMesura().NomUnitatLong, "km");
    EXPECT_DOUBLE_EQ(UnitatsMesura().FactorConversorArea, 1e-6);
    EXPECT_EQ(UnitatsMesura().NomUnitatArea, "km\xB2");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaUnitats, DisplayUnitsFallBackToTheProductSection)
{
    // Metrica without ConversorLong does not count, even with the area key.
    Posa("Orvalis.par",
         "[Metrica]\r\nConversorArea=7\r\nUnitArea=nope\r\n"
         "[Orvalis]\r\nConversorLong=3.28083989501312\r\nUnitLong=ft\r\nConversorArea=2.5\r\n");
    LlegeixUnitatsMesura(Nom("Orvalis.par"));
    EXPECT_DOUBLE_EQ(UnitatsMesura().FactorConversorLong, 3.28083989501312);
    EXPECT_EQ(UnitatsMesura().NomUnitatLong, "ft");
    // A factor without its name: the name is "unknown units".
    EXPECT_DOUBLE_EQ(UnitatsMesura().FactorConversorArea, 2.5);
    EXPECT_EQ(UnitatsMesura().NomUnitatArea, "unknown units");
}

TEST_F(ProvaUnitats, NegativeOrMissingFactors)
{
    struct Cas {
        const char* fitxer;  // nullptr: no file
        double long_esperat;
        const char* nom_long;
        double area_esperat;
        const char* nom_area;
    };
    const Cas casos[] = {
        // A negative factor means none, and its name is not read.
        {"[Metrica]\r\nConversorLong=-2\r\nUnitLong=x\r\nConversorArea=-1\r\nUnitArea=y\r\n", 0, "previ", 0,
         "previa"},
        // Missing factors keep their current values; a name is read whenever
        // its factor is not 0.
        {"[Orvalis]\r\nUnitLong=x\r\n", 4, "x", 9, "unknown units"},
        {nullptr, 4, "unknown units", 9, "unknown units"},
        // Names are cut to 65 characters.
        {"[Orvalis]\r\nConversorLong=1\r\nUnitLong=0123456789012345678901234567890123456789"
         "012345678901234567890123456789\r\n",
         1, "01234567890123456789012345678901234567890123456789012345678901234", 9, "unknown units"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.fitxer ? cas.fitxer : "(no file)");
        ReiniciaCauINI();
        std::filesystem::remove(Cami("Orvalis.par"));
        if (cas.fitxer)
            Posa("Orvalis.par", cas.fitxer);
        UnitatsMesura() = {4, "previ", 9, "previa"};
        LlegeixUnitatsMesura(Nom("Orvalis.par"));
        EXPECT_EQ(UnitatsMesura().FactorConversorLong, cas.long_esperat);
        EXPECT_EQ(UnitatsMesura().NomUnitatLong, cas.nom_long);
        EXPECT_EQ(UnitatsMesura().FactorConversorArea, cas.area_esperat);
        EXPECT_EQ(UnitatsMesura().NomUnitatArea, cas.nom_area);
    }
}

TEST(UnitatsPROJ, LengthFactorsAgreeWithPROJ)
{
    std::optional<std::string> taula = Executa({"proj", "-lu"});
    REQUEREIX(taula && !taula->empty(), "proj is missing");
    // Lines: identifier, metres, description.
    std::map<std::string, double> metres;
    std::istringstream linies(*taula);
    std::string linia;
    while (std::getline(linies, linia)) {
        std::istringstream camps(linia);
        std::string id, valor;
        if (camps >> id >> valor)
            metres[id] = std::strtod(valor.c_str(), nullptr);
    }
    // PROJ's identifiers of the units both tables know and agree on. Left out:
    // PROJ's "dm" (listed as 0.01 m there, a decimetre is 0.1 m) and "mi"
    // (1609.344 m; this system's statute mile is 1609.3 m).
    const std::pair<const char*, const char*> comuns[] = {
        {"mm", "mm"}, {"cm", "cm"}, {"m", "m"}, {"km", "km"}, {"in", "inch"},
        {"ft", "ft"}, {"yd", "yd"}, {"kmi", "N.M."},
    };
    for (const auto& [proj, nostre] : comuns) {
        SCOPED_TRACE(proj);
        ASSERT_TRUE(metres.count(proj)) << *taula;
        double factor = 0;
        ASSERT_EQ(DonaFactorConversioLongitud(nostre, factor, "m"), 1);
        EXPECT_NEAR(factor, metres[proj], metres[proj] * 1e-12);
    }
    // The statute mile differs from PROJ's by less than 0.003%.
    double milla = 0;
    ASSERT_EQ(DonaFactorConversioLongitud("S.M.", milla, "m"), 1);
    EXPECT_NEAR(milla, metres["mi"], 0.05);
}

}  // namespace
