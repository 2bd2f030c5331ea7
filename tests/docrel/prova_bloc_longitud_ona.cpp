// The spectral block of a band: a missing section, inverted intervals, the
// tone gradation against the bits, and keys equal to the common values.
#include <gtest/gtest.h>

#include "dbf/bloc_longitud_ona.h"
#include "general/ini.h"
#include "dbf/bandes.h"
#include "prova_metadades_comu.h"

namespace {

// Each case writes an [ATTRIBUTE_DATA:b1:BAND] section into bI.rel, reads it into a band
// descriptor and checks the return code, the stored values and the message boxes. The fixture is
// built anew for each test, so a common value set in comuns by one test does not reach the next.
class ProvaBlocEspectral : public ProvaMetadades {
protected:
    std::unique_ptr<ConjuntBandes> comuns = CreaConjuntBandes();
    // The type and the NODATA flag are parameters because the tone limit depends on both. The file
    // name carries a folder so that a message can be seen to show just banda1.img.
    DescriptorBanda Banda(const char* tipus, bool nodata)
    {
        DescriptorBanda b;
        b.NomFitxer = "c:\\md\\banda1.img";
        DonaTipusDadaRasterDeNom(b.TipusDades, tipus);
        b.TeNODATA = nodata;
        return b;
    }
    int Llegeix(DescriptorBanda& b, const std::string& claus)
    {
        Posa("bI.rel", "[ATTRIBUTE_DATA:b1:BAND]\r\n" + claus);
        return LlegeixInfoEspectralBanda(b, "ATTRIBUTE_DATA:b1:BAND", Nom("bI.rel"), *comuns);
    }
};

TEST_F(ProvaBlocEspectral, SenseSeccio)
{
    DescriptorBanda b = Banda("byte", false);
    // The section b1 exists but b1:BAND does not. That is no error: the read returns 0 and creates
    // no spectral block.
    Posa("bI.rel", "[ATTRIBUTE_DATA:b1]\r\nx=1\r\n");
    EXPECT_EQ(LlegeixInfoEspectralBanda(b, "ATTRIBUTE_DATA:b1:BAND", Nom("bI.rel"), *comuns), 0);
    EXPECT_FALSE(b.InfoEspectral);
}

TEST_F(ProvaBlocEspectral, IntervalInvertit)
{
    DescriptorBanda b = Banda("byte", false);
    // A maximum of 0.6 below a minimum of 0.7 returns 16, yet both values stay in the block as
    // read.
    EXPECT_EQ(Llegeix(b, "MinimumWavelength=0.7\r\nMaximumWavelength=0.6\r\n"), 16);
    ASSERT_TRUE(b.InfoEspectral);
    EXPECT_EQ(b.InfoEspectral->MinimumWavelength, 0.7);
    EXPECT_EQ(b.InfoEspectral->MaximumWavelength, 0.6);
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("Wrong value 0.6 in key MaximumWavelength in section [ATTRIBUTE_DATA:b1:BAND] in file"),
              std::string::npos)
        << q[0];
    EXPECT_NE(q[0].find(" (Band: banda1.img):"), std::string::npos) << q[0];
    EXPECT_NE(q[0].find("\tMaximumWavelength > 0.7 (MinimumWavelength)"), std::string::npos) << q[0];
    // The interval itself is valid here, but the peak 0.65 lies above its maximum of 0.6.
    EXPECT_EQ(Llegeix(b, "MinimumWavelength=0.5\r\nMaximumWavelength=0.6\r\nPeakResponse=0.65\r\n"), 16);
    EXPECT_EQ(Llegeix(b, "MinL=2\r\nMaxL=1\r\n"), 16);
    TextsQuadres();
}

TEST_F(ProvaBlocEspectral, GradacioDeTo)
{
    struct Cas {
        const char* tipus;
        bool nodata;
        const char* to;
        // A byte has 256 values, so 256 tones pass and 257 do not. NODATA takes one value, which
        // lowers the limit to 255. A real band accepts 100000 even with BitsPerValue=8.
        int esperat;
    } casos[] = {{"byte", false, "256", 0}, {"byte", false, "257", 16}, {"byte", true, "256", 16},
                 {"byte", true, "255", 0},  {"real", false, "100000", 0}};
    for (const Cas& c : casos) {
        DescriptorBanda b = Banda(c.tipus, c.nodata);
        EXPECT_EQ(Llegeix(b, std::string("BitsPerValue=8\r\nToneGradation=") + c.to + "\r\n"), c.esperat)
            << c.tipus << " " << c.to;
        TextsQuadres();
    }
}

TEST_F(ProvaBlocEspectral, ValorsComunsNoEsRepeteixen)
{
    DescriptorBanda b = Banda("byte", false);
    comuns->BitsPerValor = 8;
    b.InfoEspectral = CreaInfoEspectralBanda();
    b.InfoEspectral->BitsPerValue = 8;
    b.InfoEspectral->ToneGradation = 200;
    b.InfoEspectral->MinimumWavelength = 0.45;
    b.InfoEspectral->unitatsWavelength = "um";
    // Both old keys must go: BitsPerValue because the band's 8 equals the common value, MaxL
    // because the block being written does not set it.
    Posa("bI.rel", "[ATTRIBUTE_DATA:b1:BAND]\r\nBitsPerValue=7\r\nMaxL=3\r\n");
    ASSERT_EQ(EscriuInfoEspectralBanda(b, "ATTRIBUTE_DATA:b1:BAND", Nom("bI.rel"), *comuns), 0);
    const std::string escrit = Desa("bI.rel");
    EXPECT_EQ(escrit.find("BitsPerValue"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("MaxL"), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("ToneGradation=200\r\n"), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("MinimumWavelength=0.45\r\n"), std::string::npos) << escrit;

    DescriptorBanda llegida = Banda("byte", false);
    // The blocks compare equal although BitsPerValue is absent from the file.
    EXPECT_EQ(LlegeixInfoEspectralBanda(llegida, "ATTRIBUTE_DATA:b1:BAND", Nom("bI.rel"), *comuns), 0);
    ASSERT_TRUE(llegida.InfoEspectral);
    EXPECT_EQ(ComparaInfoEspectralBanda(&*llegida.InfoEspectral, &*b.InfoEspectral), 0);
    EXPECT_EQ(ComparaDescriptorsBanda(&llegida, &b, 0), 0);
    // One differing spectral field is enough to make the whole descriptors differ.
    llegida.InfoEspectral->CalibRadiom = 1;
    EXPECT_EQ(ComparaDescriptorsBanda(&llegida, &b, 0), 1);

    // Writing a band without a block removes its section from the REL.
    b.InfoEspectral.reset();
    ASSERT_EQ(EscriuInfoEspectralBanda(b, "ATTRIBUTE_DATA:b1:BAND", Nom("bI.rel"), *comuns), 0);
    EXPECT_EQ(Desa("bI.rel").find(":BAND"), std::string::npos);
    // The destination starts empty, so the copy has to create the block.
    std::optional<InfoEspectralBanda> desti;
    EXPECT_EQ(DuplicaInfoEspectralBanda(desti, llegida.InfoEspectral), 0);
    EXPECT_EQ(ComparaInfoEspectralBanda(&*desti, &*llegida.InfoEspectral), 0);
    EXPECT_EQ(ComparaInfoEspectralBanda(nullptr, &*desti), 1);
}

}  // namespace
