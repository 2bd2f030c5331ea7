// Units, the installation's defaults, the ellipsoidal-measures setting and
// the properties of a system's projection.
#include "general/jocarac.h"
#include "georef/cataleg_prova.h"

namespace {

class ProvaUnitats : public ProvaCataleg {
protected:
    void SetUp() override
    {
        ProvaCataleg::SetUp();
        // Each row covers one way to find units: empty ones fall back on the projection's, EN-KM
        // has its own, and SENSE-PRJ names a projection that the prj table lacks.
        Taula("geodes",
              "ID_GEODES:C:20\tID_PRJ:C:30\tUNITATS:C:70\n"
              "SENSE-UNITATS\tUTM\t\n"
              "EN-KM\tUTM\tkm\n"
              "GEO\tlat/long\t\n"
              "SENSE-PRJ\tAbsent\t\n");
        // The property columns hold awkward text on purpose: a letter, blanks and a leading space,
        // which must read as 0, 0 and 2.
        Taula("prj",
              "ID_PRJ:C:30\tUNITATS:C:10\tCONFORME:C:3\tEQUIVALENT:C:3\tEQUIDISTAN:C:3\n"
              "UTM\tm\t3\t0\tx\n"
              "lat/long\tdeg\t\t 2\t-1\n");
    }
    // A parameter file under the root, known to the library.
    void Parametres(const std::string& text)
    {
        // Rewrites the same file at every call, so a test can change the configuration halfway.
        EscriuFitxer("Orvalis.par", text);
        CamiFitxerParametres = NomLinuxAPrograma((Arrel() / "Orvalis.par").string());
    }
};

TEST_F(ProvaUnitats, UnitsOfSystemsAndProjections)
{
    EXPECT_EQ(DonaUnitatsSistemaReferencia("SENSE-UNITATS", std::nullopt), "m");
    // Identifiers are found whatever their case.
    EXPECT_EQ(DonaUnitatsSistemaReferencia("en-km", std::nullopt), "km");
    EXPECT_EQ(DonaUnitatsSistemaReferencia("GEO", std::nullopt), "deg");
    EXPECT_EQ(DonaUnitatsSistemaReferencia("SENSE-PRJ", std::nullopt), "");
    EXPECT_EQ(DonaUnitatsSistemaReferencia("ABSENT", std::nullopt), "");
    // Asks for the projection's own units, so the km of the system is ignored.
    EXPECT_EQ(DonaUnitatsProjeccioSistemaReferencia("EN-KM"), "m");
    EXPECT_EQ(DonaUnitatsProjeccioSistemaReferencia(std::nullopt), std::nullopt);
    // Here an unknown projection gives no value, whereas DonaUnitatsSistemaReferencia answers with
    // empty text.
    EXPECT_EQ(DonaUnitatsProjeccioSistemaReferencia("SENSE-PRJ"), std::nullopt);
    // A REL file describing its own system supplies units for one the catalogue lacks.
    const std::string rel = Rel("capaI.rel",
                                "[VERSIO]\nVers=4\n\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\ngeodes.UNITATS=ft\n");
    EXPECT_EQ(DonaUnitatsSistemaReferencia("ABSENT", rel), "ft");
    // The REL file only fills gaps: the catalogue's km wins over its ft.
    EXPECT_EQ(DonaUnitatsSistemaReferencia("EN-KM", rel), "km");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaUnitats, PropertiesOfTheProjection)
{
    struct Cas {
        const char* id;
        int propietat;
        int esperat;
    };
    // 99 means no answer: unknown system, missing projection or a property number outside the
    // list. A blank or non-numeric column is not that case and gives 0.
    const Cas casos[] = {
        {"EN-KM", PROPIETAT_CONFORME, 3},      {"EN-KM", PROPIETAT_EQUIVALENT, 0},
        {"EN-KM", PROPIETAT_EQUIDISTANT, 0},   {"GEO", PROPIETAT_EQUIVALENT, 2},
        {"GEO", PROPIETAT_EQUIDISTANT, -1},    {"GEO", PROPIETAT_CONFORME, 0},
        {"SENSE-PRJ", PROPIETAT_CONFORME, 99}, {"ABSENT", PROPIETAT_CONFORME, 99},
        {"EN-KM", 0, 99},
    };
    for (const Cas& c : casos)
        EXPECT_EQ(DonaPropietatProjeccio(c.id, c.propietat), c.esperat) << c.id << " " << c.propietat;
    EXPECT_EQ(DonaPropietatProjeccio(std::nullopt, PROPIETAT_CONFORME), 99);
}

TEST_F(ProvaCataleg, PropertyOutOfRangeDoesNotTouchTheCatalogue)
{
    EXPECT_EQ(DonaPropietatProjeccio("UTM-31N-RI/VOR", 4), 99);
    // The range is checked before any lookup, so no source has been opened yet. This must come
    // before the valid request below, which does need the catalogue.
    for (const FontCatalegSistemaReferencia& f : CatalegSistemaReferencia().Fonts)
        EXPECT_FALSE(f.CopiaSuite.Cami.has_value());
    EXPECT_EQ(DonaPropietatProjeccio("UTM-31N-RI/VOR", PROPIETAT_CONFORME), 3);
}

TEST_F(ProvaUnitats, DefaultsWithoutSectionMetrica)
{
    Parametres("[Orvalis]\nImgDir=c:\\mapes\n");
    // The two functions fall back differently: this one stores plane and pixels, while
    // DonaSistemaReferenciaPerDefecte returns a UTM system in metres.
    LlegeixSistemaReferenciaPerDefecte(std::nullopt);
    EXPECT_EQ(UnitatsSistemaReferencia().SistemaReferenciaPerDefecte, "plane");
    EXPECT_EQ(UnitatsSistemaReferencia().UnitatsPerDefecte, "pixels");
    std::string sistema, unitats;
    DonaSistemaReferenciaPerDefecte(sistema, unitats);
    EXPECT_EQ(sistema, "UTM-31N-RI/VOR");
    EXPECT_EQ(unitats, "m");
    AlliberaCamiParametres();
    // Emptied so that the next check proves the call filled it again, now with no parameter file
    // at all.
    sistema.clear();
    DonaSistemaReferenciaPerDefecte(sistema, unitats);
    EXPECT_EQ(sistema, "UTM-31N-RI/VOR");
    EXPECT_EQ(unitats, "m");
}

TEST_F(ProvaUnitats, DefaultsFromSectionMetrica)
{
    const std::string llargues(70, 'u');
    // With the units left empty, LlegeixSistemaReferenciaPerDefecte takes km from the system's
    // row, but DonaSistemaReferenciaPerDefecte hands back the empty text as written.
    Parametres("[Metrica]\nRefSystem=EN-KM\nRefUnits=\n");
    LlegeixSistemaReferenciaPerDefecte(std::nullopt);
    EXPECT_EQ(UnitatsSistemaReferencia().SistemaReferenciaPerDefecte, "EN-KM");
    EXPECT_EQ(UnitatsSistemaReferencia().UnitatsPerDefecte, "km");
    // Another configuration file, with units longer than 65 characters.
    EscriuFitxer("altre.par", "[Metrica]\nRefSystem=" + std::string(90, 'S') + "\nRefUnits=" + llargues + "\n");
    LlegeixSistemaReferenciaPerDefecte(NomLinuxAPrograma((Arrel() / "altre.par").string()));
    // Long values are cut, not refused: 90 characters become 79 and 70 units characters become 65.
    EXPECT_EQ(UnitatsSistemaReferencia().SistemaReferenciaPerDefecte, std::string(79, 'S'));
    EXPECT_EQ(UnitatsSistemaReferencia().UnitatsPerDefecte, std::string(65, 'u'));
    std::string sistema, unitats;
    // Still reads Orvalis.par; the file passed above served that single call.
    DonaSistemaReferenciaPerDefecte(sistema, unitats);
    EXPECT_EQ(sistema, "EN-KM");
    EXPECT_EQ(unitats, "");
}

TEST_F(ProvaUnitats, EllipsoidalMeasuresAreReadOnce)
{
    Parametres("[QSA]\nCampsAmbMesuresEllipsoidals= 0xyz\n");
    EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), 0);
    // Changing the file is not enough: the first answer is kept until
    // LlegeixCampsAmbMesuresEllipsoidals reads again and replaces it with 2.
    Parametres("[QSA]\nCampsAmbMesuresEllipsoidals=2\n");
    EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), 0);  // remembered
    EXPECT_EQ(LlegeixCampsAmbMesuresEllipsoidals(), 2);
    EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), 2);
    // Forgets the remembered 2; otherwise the missing key could not show its default.
    ReiniciaUnitatsSistemaReferencia();
    Parametres("[QSA]\n");
    EXPECT_EQ(DonaCampsAmbMesuresEllipsoidals(), 1);  // the default
}

}  // namespace
