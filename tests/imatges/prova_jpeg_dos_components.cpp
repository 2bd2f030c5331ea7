// A JPEG of two components, which djpeg refuses too, through the tools: every
// command that reads it refuses it the same way, naming the file, exit 1,
// nothing on standard output and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "imatges/imatges_fetes.h"

namespace {

namespace fs = std::filesystem;

class ProvaJPEGDosComponents : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::ofstream(Arrel() / "dos.jpg", std::ios::binary) << JPEGFet(8, 4, 2);
    }
    std::string Cami(const std::string& nom) const { return (Arrel() / nom).string(); }
    ResultatOrdre Eina(const std::string& eina, std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + eina);
        return ExecutaOrdre(arguments);
    }
    std::string Refus() const
    {
        return "The JPEG image " + Cami("dos.jpg") +
               " has 2 components in an unknown colour space: only grey images (1 component) and colour images (3 "
               "or 4 components) are read.\n";
    }
};

TEST_F(ProvaJPEGDosComponents, CadaOrdreElRefusaIgual)
{
    struct Cas {
        std::string eina;
        std::vector<std::string> arguments;  // after the JPEG
        std::vector<std::string> sortides;   // files it must not leave
    };
    const std::vector<Cas> casos = {
        {"converteix_raster", {"llegeix"}, {"o.ppm"}},
        {"converteix_raster", {"llegeix", "--planar"}, {"o.ppm"}},
        {"converteix_raster", {"descriu"}, {}},
        {"converteix_raster", {"bits"}, {}},
        {"converteix_raster", {"mides"}, {}},
        {"converteix_raster", {"de-jpeg"}, {"o.img", "oI.rel"}},
        {"converteix_raster", {"de-jpeg"}, {"o.gif"}},
        {"converteix_raster", {"de-jpeg"}, {"o.bmp"}},
        {"remostreja", {}, {"o.jpg"}},
    };
    for (const Cas& c : casos) {
        // The command, the JPEG, then its output (the first named) and the rest.
        std::vector<std::string> a;
        if (!c.arguments.empty())
            a.push_back(c.arguments[0]);
        a.push_back(Cami("dos.jpg"));
        if (!c.sortides.empty())
            a.push_back(Cami(c.sortides[0]));
        for (size_t i = 1; i < c.arguments.size(); ++i)
            a.push_back(c.arguments[i]);
        if (c.eina == "remostreja")
            a.insert(a.end(), {"--mida-origen", "8", "4"});
        SCOPED_TRACE(c.eina + " " + (c.arguments.empty() ? "" : c.arguments[0]) + " -> " +
                     (c.sortides.empty() ? "-" : c.sortides[0]));
        const ResultatOrdre r = Eina(c.eina, a);
        EXPECT_EQ(r.codi, 1);
        EXPECT_EQ(r.sortida, "");
        EXPECT_EQ(r.errors, Refus());
        for (const std::string& s : c.sortides)
            EXPECT_FALSE(fs::exists(Arrel() / s)) << s;
    }
}

// The layer's metadata is no record of three bands: refused with the same
// reason, not as an image without its REL (the library describes one
// without).
TEST_F(ProvaJPEGDosComponents, MetadadesNoEnDonenCapRegistre)
{
    const ResultatOrdre r = Eina("metadades", {"bolca", Cami("dos.jpg")});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_EQ(r.errors, Refus());
}

// djpeg refuses it too.
TEST_F(ProvaJPEGDosComponents, DjpegTambeElRefusa)
{
    REQUEREIX_EINA("djpeg");
    const ResultatOrdre r = ExecutaOrdre({"djpeg", Cami("dos.jpg")});
    EXPECT_NE(r.codi, 0);
    EXPECT_EQ(r.sortida, "");
    EXPECT_NE(r.errors.find("PPM output must be grayscale or RGB"), std::string::npos) << r.errors;
}

}  // namespace
