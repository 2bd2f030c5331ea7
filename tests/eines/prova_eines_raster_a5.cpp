// The raster tools as a user meets them: an output that is one of the
// inputs (by its name, another name of it, a link to it) refused naming
// both, the input left as it was; a mistyped option named on the first line
// of a usage error; a file that is no image of a known kind, a JPEG of two
// components, and PNG files that are no PNG or are cut short, refused
// naming the file and the reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"

namespace fs = std::filesystem;

namespace {

// What a tool did with a case: the exit code and what standard error holds
// ("{d}" stands for the case's folder; "..." at the end: its beginning).
struct CasRaster {
    std::string eina;
    std::string cas;
    std::function<std::vector<std::string>(const fs::path&)> prepara;  // fixtures; the arguments
    int codi;
    std::string errors;
    std::function<void(const fs::path&)> despres = nullptr;  // what else must hold
};

void PrintTo(const CasRaster& c, std::ostream* os) { *os << c.eina << " " << c.cas; }

std::string P(const fs::path& cami) { return cami.string(); }

void Desa(const fs::path& cami, const std::string& contingut)
{
    std::ofstream(cami, std::ios::binary) << contingut;
}

std::string Bytes(const fs::path& cami) { return LlegeixBytes(cami); }

// A 4 x 4 colour PNM, and in.jpg made from it by the tool itself.
const std::string PNM = "P6\n4 4\n255\n" + std::string(48, '\x40');

void JPEG(const fs::path& d)
{
    Desa(d / "in.ppm", PNM);
    const ResultatOrdre r = ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/converteix_raster", "escriu", "jpeg",
                                          P(d / "in.jpg"), P(d / "in.ppm")});
    ASSERT_EQ(r.codi, 0) << r.errors;
}

// A PNG the tool writes, cut to its first n bytes.
void PNGTallat(const fs::path& d, const std::string& nom, size_t n)
{
    Desa(d / "in.ppm", PNM);
    const ResultatOrdre r = ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/converteix_raster", "escriu", "png",
                                          P(d / "sencer.png"), P(d / "in.ppm")});
    ASSERT_EQ(r.codi, 0) << r.errors;
    Desa(d / nom, Bytes(d / "sencer.png").substr(0, n));
}

// The input is still the JPEG the tool wrote, and nothing else was made.
void JPEGIntacte(const fs::path& d)
{
    EXPECT_EQ(Bytes(d / "in.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_FALSE(fs::exists(d / "in.jpg.tmp"));
}

// A usage error whose first line names the option.
CasRaster OpcioDesconeguda(const std::string& eina, std::vector<std::string> arguments)
{
    std::string cas = "UnknownOption";
    for (const std::string& a : arguments)
        if (a.rfind("--", 0) != 0)
            cas += "_" + a;
    for (char& c : cas)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return {eina, cas, [arguments](const fs::path&) { return arguments; }, 2,
            eina + ": unknown option: --bogus\nusage: ..."};
}

const std::vector<CasRaster>& Casos()
{
    static const std::vector<CasRaster> casos = {
        // An output that is the input.
        {"converteix_raster", "LlegeixOverItsInput",
         [](const fs::path& d) { JPEG(d); return std::vector<std::string>{"llegeix", P(d / "in.jpg"), P(d / "in.jpg")}; },
         1, "{d}/in.jpg and {d}/in.jpg files are the same file.\n", JPEGIntacte},
        {"converteix_raster", "LlegeixOverItsInputByAnotherName",
         [](const fs::path& d) {
             JPEG(d);
             return std::vector<std::string>{"llegeix", P(d / "in.jpg"), P(d / "." / "in.jpg")};
         },
         1, "{d}/in.jpg and {d}/in.jpg files are the same file.\n", JPEGIntacte},
        {"converteix_raster", "LlegeixOverALinkToItsInput",
         [](const fs::path& d) {
             JPEG(d);
             fs::create_symlink("in.jpg", d / "enllac.jpg");
             return std::vector<std::string>{"llegeix", P(d / "in.jpg"), P(d / "enllac.jpg")};
         },
         1, "{d}/in.jpg and {d}/enllac.jpg files are the same file.\n",
         [](const fs::path& d) {
             JPEGIntacte(d);
             EXPECT_TRUE(fs::is_symlink(d / "enllac.jpg"));
         }},
        {"converteix_raster", "EscriuOverItsInput",
         [](const fs::path& d) {
             Desa(d / "in.ppm", PNM);
             return std::vector<std::string>{"escriu", "png", P(d / "in.ppm"), P(d / "in.ppm")};
         },
         1, "{d}/in.ppm and {d}/in.ppm files are the same file.\n",
         [](const fs::path& d) { EXPECT_EQ(Bytes(d / "in.ppm"), PNM); }},
        {"converteix_raster", "DeJpegOverItsInput",
         [](const fs::path& d) { JPEG(d); return std::vector<std::string>{"de-jpeg", P(d / "in.jpg"), P(d / "in.jpg")}; },
         1, "{d}/in.jpg and {d}/in.jpg files are the same file.\n", JPEGIntacte},
        {"converteix_raster", "AJpegOverItsInput",
         [](const fs::path& d) { JPEG(d); return std::vector<std::string>{"a-jpeg", P(d / "in.jpg"), P(d / "in.jpg")}; },
         1, "{d}/in.jpg and {d}/in.jpg files are the same file.\n", JPEGIntacte},
        {"remostreja", "OverItsInput",
         [](const fs::path& d) {
             Desa(d / "a.img", "0123456789ab");
             return std::vector<std::string>{P(d / "a.img"), P(d / "." / "a.img"), "--mida-origen", "4", "3"};
         },
         1, "{d}/a.img and {d}/a.img files are the same file.\n",
         [](const fs::path& d) { EXPECT_EQ(Bytes(d / "a.img"), "0123456789ab"); }},
        {"remostreja", "CanviaMidaOverItsReference",
         [](const fs::path& d) {
             Desa(d / "a.img", "0123456789ab");
             Desa(d / "r.img", "ref");
             return std::vector<std::string>{"canvia-mida", P(d / "a.img"), P(d / "r.img"), "2", "--referencia",
                                             P(d / "r.img")};
         },
         1, "{d}/r.img and {d}/r.img files are the same file.\n",
         [](const fs::path& d) { EXPECT_EQ(Bytes(d / "r.img"), "ref"); }},

        // A JPEG of two components (the fixture of tests/raster), which
        // djpeg refuses too: refused as every reader of JPEG files refuses it.
        {"remostreja", "JpegOfTwoComponents",
         [](const fs::path& d) {
             fs::copy_file(std::string(VX_DADES_DIR) + "/raster/dades/dos_components.jpg", d / "dos.jpg");
             return std::vector<std::string>{P(d / "dos.jpg"), P(d / "out.jpg"), "--mida-origen", "8", "4"};
         },
         1,
         "The JPEG image {d}/dos.jpg has 2 components in an unknown colour space: only grey images (1 component) "
         "and colour images (3 or 4 components) are read.\n",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "out.jpg")); }},

        // A file that is no image of a kind the tool reads.
        {"converteix_raster", "MidesOfATable",
         [](const fs::path& d) {
             Desa(d / "t.dbf", std::string("\x03\x7B\x01\x01\0\0\0\0\x41\0\x02\0", 12) + std::string(53, '\0'));
             return std::vector<std::string>{"mides", P(d / "t.dbf")};
         },
         1,
         "{d}/t.dbf is not a JPEG, GIF, PNG, BMP, JPEG 2000 or MrSID image: neither its first bytes nor its "
         "extension are those of any of these formats.\n"},
        {"converteix_raster", "MidesOfAPnm",
         [](const fs::path& d) { Desa(d / "in.ppm", PNM); return std::vector<std::string>{"mides", P(d / "in.ppm")}; },
         1,
         "{d}/in.ppm is not a JPEG, GIF, PNG, BMP, JPEG 2000 or MrSID image: neither its first bytes nor its "
         "extension are those of any of these formats.\n"},

        // PNG files that are none, or are cut short.
        {"converteix_raster", "PngOfSixBytesOfText",
         [](const fs::path& d) {
             Desa(d / "t.png", "hello\n");
             return std::vector<std::string>{"llegeix", P(d / "t.png"), P(d / "o.ppm")};
         },
         1, "{d}/t.png is not a PNG image: it does not begin with the PNG signature.\n"},
        {"converteix_raster", "PngOfABareSignature",
         [](const fs::path& d) {
             PNGTallat(d, "s.png", 8);
             return std::vector<std::string>{"llegeix", P(d / "s.png"), P(d / "o.ppm")};
         },
         1, "The PNG image {d}/s.png ends before the data it declares: the file is cut short or damaged.\n"},
        {"converteix_raster", "PngCutShort",
         [](const fs::path& d) {
             PNGTallat(d, "c.png", 60);
             return std::vector<std::string>{"llegeix", P(d / "c.png"), P(d / "o.ppm")};
         },
         1, "The PNG image {d}/c.png ends before the data it declares: the file is cut short or damaged.\n"},
        {"converteix_raster", "MidesOfAPngCutShort",
         [](const fs::path& d) {
             PNGTallat(d, "c.png", 60);
             return std::vector<std::string>{"mides", P(d / "c.png")};
         },
         1, "The PNG image {d}/c.png ends before the data it declares: the file is cut short or damaged.\n"},
        {"converteix_raster", "PngOfAHalfSignature",
         [](const fs::path& d) {
             PNGTallat(d, "m.png", 4);
             return std::vector<std::string>{"descriu", P(d / "m.png")};
         },
         1, "The PNG image {d}/m.png ends before the data it declares: the file is cut short or damaged.\n"},

        // A mistyped option, named first.
        OpcioDesconeguda("remostreja", {"--bogus"}),
        OpcioDesconeguda("remostreja", {"a.img", "--bogus"}),
        OpcioDesconeguda("remostreja", {"mostra", "--bogus"}),
        OpcioDesconeguda("remostreja", {"canvia-mida", "--bogus"}),
        OpcioDesconeguda("converteix_raster", {"finestra", "--bogus"}),
        OpcioDesconeguda("converteix_raster", {"mides", "--bogus"}),
        OpcioDesconeguda("topologia", {"angle", "--bogus"}),
        OpcioDesconeguda("topologia", {"z", "f.arc", "--mode", "1", "--bogus"}),
        OpcioDesconeguda("raster_img", {"files", "--bogus"}),
        OpcioDesconeguda("bandes", {"crea", "--bogus"}),
        OpcioDesconeguda("geometria", {"segment", "--bogus"}),
    };
    return casos;
}

class ProvaEinesRasterA5 : public SistemaProva, public ::testing::WithParamInterface<CasRaster> {};

}  // namespace

TEST_P(ProvaEinesRasterA5, AsTheUserMeetsIt)
{
    const CasRaster& c = GetParam();
    const fs::path carpeta = Arrel() / "Múrcia";
    fs::create_directories(carpeta);
    std::vector<std::string> arguments = c.prepara(carpeta);
    ASSERT_FALSE(HasFatalFailure());
    arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + c.eina);
    const ResultatOrdre r = ExecutaOrdre(arguments);
    EXPECT_EQ(r.codi, c.codi) << r.errors;
    const std::string errors = AmbCarpeta(c.errors, carpeta.string());
    if (errors.ends_with("..."))
        EXPECT_EQ(r.errors.substr(0, errors.size() - 3), errors.substr(0, errors.size() - 3)) << r.errors;
    else
        EXPECT_EQ(r.errors, errors);
    EXPECT_EQ(r.sortida, "");
    if (c.despres)
        c.despres(carpeta);
}

INSTANTIATE_TEST_SUITE_P(EinesRasterA5, ProvaEinesRasterA5, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<ProvaEinesRasterA5::ParamType>& i) {
                             return i.param.eina + "_" + i.param.cas;
                         });
