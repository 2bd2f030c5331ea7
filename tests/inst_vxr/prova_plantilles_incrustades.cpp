// The installer carries its dialog templates in its own data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "inst_vxr/incrustats.h"

// Each carried text goes through the parser that turns template text into a dialog, so one that
// would fail at run time fails here with its name and the parser's error.
TEST(PlantillesIncrustades, EveryTemplateOfTheSourcesIsCarriedAndReads)
{
    // Without this, an empty table would pass the loop below unexamined.
    ASSERT_GT(NombrePlantillesIncrustades, 0u);
    std::set<std::string> noms;
    for (size_t i = 0; i < NombrePlantillesIncrustades; ++i) {
        const PlantillaIncrustada& p = PlantillesIncrustades[i];
        std::string error;
        const std::optional<PlantillaDialeg> plantilla = AnalitzaPlantillaDialeg(p.text, error);
        ASSERT_TRUE(plantilla) << p.nom << ": " << error;
        // A table entry and the text it carries each give a name; the two must agree.
        EXPECT_EQ(plantilla->nom, p.nom);
        noms.insert(p.nom);
    }
    for (const char* nom : {"DialegIdiomaInstalacio", "DialegTipusInstalacio", "DialegDescomprimintFitxersEx",
                            "DLG_DADES_ORGANISME", "DialegDirectoriAccessosDirectes"})
        EXPECT_EQ(noms.count(nom), 1u) << nom;
}

TEST(PlantillesIncrustades, ProgramDataServesUnlessAFolderIsNamed)
{
    // Static, so the array outlives the registration that points at it.
    static const PlantillaIncrustada propies[] = {
        {"DialegProva", "plantilla DialegProva\ntitol \"Des de les dades\"\ncontrol 1 boto defecte \"D'acord\"\n"}};
    RegistraPlantillesIncrustades(propies, 1);
    // Must come before the first load: a folder named in the environment would hide the registered
    // templates.
    unsetenv("ORVALIS_DIALEGS");
    std::optional<PlantillaDialeg> p = CarregaPlantillaDialeg("DialegProva");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->titol, "Des de les dades");
    EXPECT_FALSE(CarregaPlantillaDialeg("DialegQueNoHiEs"));

    // A named folder takes the place of the program's own templates.
    setenv("ORVALIS_DIALEGS", VX_DADES_DIR "/no_existeix", 1);
    // The name that loaded a moment ago now fails, so a named folder without the template does not
    // fall back on the registered ones.
    EXPECT_FALSE(CarregaPlantillaDialeg("DialegProva"));
    unsetenv("ORVALIS_DIALEGS");
    RegistraPlantillesIncrustades(nullptr, 0);
}
