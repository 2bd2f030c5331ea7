// JPEG 2000 images through the decoding layer: files made by opj_compress
// read as opj_decompress reads them (whole, by rows, windows at every
// resolution), the bitmap read by bmptopnm, a GeoJP2 box written here giving
// the georeference and the EPSG code, the metadata text, and the refusals
// (extension, MrSID, damaged and truncated files, a missing layer or entry
// point).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "imatges/imatges_fetes.h"
#include "imatges/memoria_limitada.h"
#include "imatges/mrsid.h"
#include "plataforma/biblioteques.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// An image of bands x width x height samples, planar, of 1 or 2 bytes.
struct Mostres {
    int amplada = 0, alcada = 0, bandes = 1, bytes = 1;
    std::vector<unsigned char> dades;  // band after band
};

Mostres CreaMostres(int amplada, int alcada, int bandes, int bytes = 1)
{
    Mostres m{amplada, alcada, bandes, bytes, {}};
    m.dades.resize(static_cast<size_t>(amplada) * alcada * bandes * bytes);
    uint32_t llavor = 12345u + static_cast<uint32_t>(amplada * 7 + bandes);
    for (size_t i = 0; i < m.dades.size(); ++i) {
        // Smooth shapes with some noise, so every resolution level holds detail.
        llavor = llavor * 1103515245u + 12345u;
        const size_t p = i / static_cast<size_t>(bytes);
        const int x = static_cast<int>(p % amplada), y = static_cast<int>(p / amplada % alcada);
        m.dades[i] = static_cast<unsigned char>(x * 3 + y * 5 + ((llavor >> 16) & 0x1F));
    }
    return m;
}

// PGM, PPM or PAM bytes of the samples (big-endian 16-bit samples).
std::string PNM(const Mostres& m)
{
    const std::string maxval = m.bytes == 2 ? "65535" : "255";
    std::string s;
    if (m.bandes == 1 || m.bandes == 3)
        s = (m.bandes == 1 ? "P5\n" : "P6\n") + std::to_string(m.amplada) + " " + std::to_string(m.alcada) + "\n" +
            maxval + "\n";
    else
        s = "P7\nWIDTH " + std::to_string(m.amplada) + "\nHEIGHT " + std::to_string(m.alcada) + "\nDEPTH " +
            std::to_string(m.bandes) + "\nMAXVAL " + maxval + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const size_t n = static_cast<size_t>(m.amplada) * m.alcada;
    for (size_t p = 0; p < n; ++p)
        for (int b = 0; b < m.bandes; ++b)
            for (int k = 0; k < m.bytes; ++k)
                s += static_cast<char>(m.dades[(b * n + p) * m.bytes + (m.bytes - 1 - k)]);
    return s;
}

std::string LlegeixBinari(const fs::path& p)
{
    return LlegeixBytes(p);
}

// A little-endian TIFF file of one IFD with the entries given (tag, type, count, data).
struct EntradaTIFF {
    uint16_t etiqueta, tipus;
    uint32_t compte;
    std::string dades;
};

template <typename T>
std::string Bytes(const std::vector<T>& v)
{
    std::string s(v.size() * sizeof(T), '\0');
    std::memcpy(s.data(), v.data(), s.size());
    return s;
}

void PosaLE(std::string& s, size_t p, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        s[p + i] = static_cast<char>(v >> (8 * i));
}

std::string TIFF(const std::vector<EntradaTIFF>& entrades)
{
    std::string t(8 + 2 + 12 * entrades.size() + 4, '\0');
    t[0] = 'I';
    t[1] = 'I';
    PosaLE(t, 2, 42, 2);
    PosaLE(t, 4, 8, 4);
    PosaLE(t, 8, static_cast<uint32_t>(entrades.size()), 2);
    for (size_t i = 0; i < entrades.size(); ++i) {
        const EntradaTIFF& e = entrades[i];
        const size_t p = 10 + 12 * i;
        PosaLE(t, p, e.etiqueta, 2);
        PosaLE(t, p + 2, e.tipus, 2);
        PosaLE(t, p + 4, e.compte, 4);
        if (e.dades.size() <= 4) {
            t.replace(p + 8, e.dades.size(), e.dades);
        } else {
            PosaLE(t, p + 8, static_cast<uint32_t>(t.size()), 4);
            t += e.dades;
        }
    }
    return t;
}

std::string CaixaGeoJP2(const std::string& tiff)
{
    static const unsigned char uuid[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                           0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};
    const uint32_t n = static_cast<uint32_t>(8 + 16 + tiff.size());
    std::string c;
    for (int i = 3; i >= 0; --i)
        c += static_cast<char>(n >> (8 * i));
    c += "uuid";
    c.append(reinterpret_cast<const char*>(uuid), 16);
    return c + tiff;
}

// The GeoTIFF tags of a north-up image: pixel scale, one tie point at the
// upper-left corner, and the GeoKeys given (id, location, count, value).
std::string TIFFGeo(double escala_x, double escala_y, double x, double y, std::vector<uint16_t> claus,
                    const std::string& ascii = "")
{
    std::vector<uint16_t> directori = {1, 1, 0, static_cast<uint16_t>(claus.size() / 4)};
    directori.insert(directori.end(), claus.begin(), claus.end());
    std::vector<EntradaTIFF> e = {
        {256, 3, 1, Bytes<uint16_t>({1})},
        {257, 3, 1, Bytes<uint16_t>({1})},
        {33550, 12, 3, Bytes<double>({escala_x, escala_y, 0})},
        {33922, 12, 6, Bytes<double>({0, 0, 0, x, y, 0})},
        {34735, 3, static_cast<uint32_t>(directori.size()), Bytes(directori)},
    };
    if (!ascii.empty())
        e.push_back({34737, 2, static_cast<uint32_t>(ascii.size() + 1), ascii + '\0'});
    return TIFF(e);
}

class ProvaMrSID : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        AlliberaDLLMrSID();
        EscriuIni("lti_dsdk_cdll.dll=" + CamiCapa() + "\n");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
        fs::create_directories(L("img"));
    }
    void TearDown() override
    {
        AlliberaDLLMrSID();
        ProvaUnitatC::TearDown();
    }
    static std::string CamiCapa() { return DirectoriBinaris() + "/liblti_dsdk_cdll.so"; }
    void EscriuIni(const std::string& biblioteques, const std::string& internet = "") const
    {
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n[Biblioteques]\n" + biblioteques + "[Internet]\n" + internet);
    }

    // opj_compress of the samples into img\NOM; false when it fails.
    bool Comprimeix(const Mostres& m, const std::string& nom, const std::vector<std::string>& opcions)
    {
        const std::string ext = m.bandes == 1 ? ".pgm" : m.bandes == 3 ? ".ppm" : ".pam";
        Escriu("img/font" + ext, PNM(m));
        std::vector<std::string> args = {"opj_compress", "-i", L("img/font" + ext).string(), "-o",
                                         L("img/" + nom).string()};
        args.insert(args.end(), opcions.begin(), opcions.end());
        return ExecutaOrdre(args).codi == 0;
    }
    // opj_decompress of img\NOM as planar raw samples (16 bits little-endian),
    // at a reduction and of an area of the full-resolution grid when given.
    std::optional<std::string> Referencia(const std::string& nom, int bytes, int reduccio = 0,
                                          const std::string& area = "")
    {
        const fs::path sortida = L("img/ref" + std::string(bytes == 2 ? ".rawl" : ".raw"));
        std::vector<std::string> args = {"opj_decompress", "-i", L("img/" + nom).string(), "-o", sortida.string()};
        if (reduccio)
            args.insert(args.end(), {"-r", std::to_string(reduccio)});
        if (!area.empty())
            args.insert(args.end(), {"-d", area});
        fs::remove(sortida);
        if (ExecutaOrdre(args).codi != 0)
            return std::nullopt;
        return LlegeixBinari(sortida);
    }
    static std::string Buffers(const BuffersBandesMrSID& b)
    {
        return std::string(reinterpret_cast<const char*>(b.Bloc.data()), b.Bloc.size());
    }
    // Every row through the row reader, band after band.
    static std::optional<std::string> PerFiles(ImatgeMrSID* im, uint32_t files_per_bloc)
    {
        if (PreparaBlocFilesMrSID(im, files_per_bloc) != 0)
            return std::nullopt;
        const size_t fila = size_t{im->Amplada} * DonaBytesPerMostraMrSID(im->TipusMostra);
        std::vector<std::string> bandes(im->NBandes, std::string(fila * im->Alcada, '\0'));
        std::vector<unsigned char*> desti(im->NBandes);
        for (uint32_t y = 0; y < im->Alcada; ++y) {
            for (uint16_t b = 0; b < im->NBandes; ++b)
                desti[b] = reinterpret_cast<unsigned char*>(bandes[b].data()) + y * fila;
            if (LlegeixFilaMrSID(im, desti.data()) != 0)
                return std::nullopt;
        }
        std::string tot;
        for (const std::string& b : bandes)
            tot += b;
        return tot;
    }
};

#define REQUEREIX_OPJ()                        \
    do {                                       \
        REQUEREIX_EINA("opj_compress");        \
        REQUEREIX_EINA("opj_decompress");      \
    } while (0)

TEST_F(ProvaMrSID, OpjFilesReadAsOpjDecompressReadsThem)
{
    REQUEREIX_OPJ();
    struct Cas {
        const char* nom;
        int amplada, alcada, bandes, bytes;
        std::vector<std::string> opcions;
        int32_t espai_color, tipus_mostra;
        double magnificacio_minima;
        uint32_t bloc;
    };
    const std::vector<Cas> casos = {
        {"gris.jp2", 70, 45, 1, 1, {"-n", "3"}, 1, 1, 0.25, 45},
        {"rgb.jp2", 70, 45, 3, 1, {"-n", "2"}, 2, 1, 0.5, 45},
        {"quatre.jp2", 41, 37, 4, 1, {"-n", "1"}, 8, 1, 1.0, 37},
        {"rajoles.J2C", 70, 45, 3, 1, {"-t", "16,8", "-n", "3"}, 2, 1, 0.25, 8},
        {"nivells.jp2", 200, 130, 1, 1, {"-n", "6"}, 1, 1, 1.0 / 32, 130},
        {"setze.jp2", 50, 33, 1, 2, {"-n", "2"}, 1, 3, 0.5, 33},
        {"perdues.jp2", 64, 48, 3, 1, {"-r", "20", "-I", "-n", "3"}, 2, 1, 0.25, 48},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        const Mostres m = CreaMostres(c.amplada, c.alcada, c.bandes, c.bytes);
        ASSERT_TRUE(Comprimeix(m, c.nom, c.opcions));
        const std::optional<std::string> ref = Referencia(c.nom, c.bytes);
        ASSERT_TRUE(ref);
        const std::string nom = C("img\\" + std::string(c.nom));
        uint32_t amplada = 0, alcada = 0;
        uint16_t bandes = 0;
        ASSERT_EQ(DonaMidesFitxerMrSID(nom, IMATGE_SEGONS_EXTENSIO, &amplada, &alcada, &bandes), 0);
        EXPECT_EQ(amplada, static_cast<uint32_t>(c.amplada));
        EXPECT_EQ(alcada, static_cast<uint32_t>(c.alcada));
        EXPECT_EQ(bandes, c.bandes);

        ImatgeMrSID* im = ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->Tipus, IMATGE_JPEG2000);
        EXPECT_EQ(im->EspaiColor, c.espai_color);
        EXPECT_EQ(im->TipusMostra, c.tipus_mostra);
        EXPECT_EQ(DLLMrSID.Funcions.ltic_getMinMagnification(im->Imatge), c.magnificacio_minima);
        EXPECT_EQ(DLLMrSID.Funcions.ltic_getMaxMagnification(im->Imatge), 1.0);
        EXPECT_EQ(DonaMidaBlocCompressioMrSID(im), c.bloc);
        // Without a GeoJP2 box: the pixel grid.
        EXPECT_EQ(im->MinX, 0);
        EXPECT_EQ(im->MaxX, c.amplada);
        EXPECT_EQ(im->MinY, 0);
        EXPECT_EQ(im->MaxY, c.alcada);

        std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, im->Amplada, im->Alcada);
        ASSERT_TRUE(b);
        ASSERT_EQ(LlegeixImatgeMrSID(im, b->Punters()), 0);
        EXPECT_TRUE(Buffers(*b) == *ref);
        // By rows: in the image's own blocks, in blocks of 5 rows, one at a time.
        for (uint32_t files : {0u, 5u, 1u}) {
            im->SeguentFila = 0;
            const std::optional<std::string> rows = PerFiles(im, files);
            ASSERT_TRUE(rows) << files;
            EXPECT_TRUE(*rows == *ref) << files;
        }
        EXPECT_EQ(TancaImatgeMrSID(im), 0);
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaMrSID, WindowsAtEveryResolutionAsOpjDecompressGivesThem)
{
    REQUEREIX_OPJ();
    const Mostres m = CreaMostres(75, 53, 3);
    ASSERT_TRUE(Comprimeix(m, "w.jp2", {"-t", "32,16", "-n", "4"}));
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\w.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    struct Cas {
        int reduccio, x, y, w, h;
    };
    // x, y, w, h in pixels of the scaled image (75 x 53, 38 x 27, 19 x 14, 10 x 7).
    for (const Cas& c : std::vector<Cas>{{0, 0, 0, 75, 53},
                                         {0, 5, 7, 40, 20},
                                         {0, 74, 52, 1, 1},
                                         {1, 3, 2, 35, 25},
                                         {1, 37, 26, 1, 1},
                                         {2, 0, 0, 19, 14},
                                         {2, 4, 5, 10, 9},
                                         {3, 1, 1, 9, 6}}) {
        SCOPED_TRACE(testing::Message() << c.reduccio << " " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        const int f = 1 << c.reduccio;
        const std::string area = std::to_string(c.x * f) + "," + std::to_string(c.y * f) + "," +
                                 std::to_string(std::min((c.x + c.w) * f, 75)) + "," +
                                 std::to_string(std::min((c.y + c.h) * f, 53));
        const std::optional<std::string> ref = Referencia("w.jp2", 1, c.reduccio, area);
        ASSERT_TRUE(ref);
        std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, c.w, c.h);
        ASSERT_TRUE(b);
        // LlegeixFinestraMrSID's magnification is v / X resolution (1 here).
        ASSERT_EQ(LlegeixFinestraMrSID(im, c.x, c.y, c.w, c.h, 1.0 / f, b->Punters()), 0);
        EXPECT_TRUE(Buffers(*b) == *ref);
    }
    // A window past the scaled image, or at a magnification the image does not
    // have: message 19 and 1.
    std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, 10, 10);
    EXPECT_EQ(LlegeixFinestraMrSID(im, 70, 0, 10, 10, 1.0, b->Punters()), 1);
    EXPECT_EQ(LlegeixFinestraMrSID(im, 0, 0, 10, 10, 1.0 / 16, b->Punters()), 1);
    EXPECT_EQ(LlegeixFinestraMrSID(im, 0, 0, 10, 10, 0.3, b->Punters()), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>(3, "Error reading file."));
    TancaImatgeMrSID(im);
}

// A codestream whose later tiles have no tile-parts: opj_decompress decodes
// it whole, but refuses a window on those tiles alone. The window and the
// rows in blocks are cut from the image decoded whole: as opj_decompress
// gives it whole.
TEST_F(ProvaMrSID, WindowsOnTilesWithoutDataAreCutFromTheWholeImage)
{
    REQUEREIX_OPJ();
    // 16 x 12 cells in tiles of 4 x 4, only the first two with tile-parts; a
    // comment in the main header makes the file long enough for its tiles.
    std::string codi = CodiJ2K(16, 12, 4, 4, 1);
    codi.insert(codi.find("\xFF\x90"), std::string("\xFF\x64\x00\x66\x00\x01", 6) + std::string(98, 'x'));
    Escriu("img/vacies.j2c", codi);
    const std::optional<std::string> sencera = Referencia("vacies.j2c", 1);
    ASSERT_TRUE(sencera);
    ASSERT_EQ(sencera->size(), 16u * 12u);
    ASSERT_FALSE(Referencia("vacies.j2c", 1, 0, "8,4,16,12"));
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\vacies.j2c"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    struct Cas {
        int x, y, w, h;
    };
    for (const Cas& c : std::vector<Cas>{{8, 4, 8, 8}, {5, 0, 10, 4}, {12, 11, 4, 1}, {0, 0, 16, 12}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, c.w, c.h);
        ASSERT_TRUE(b);
        ASSERT_EQ(LlegeixFinestraMrSID(im, c.x, c.y, c.w, c.h, 1.0, b->Punters()), 0);
        std::string retall;
        for (int y = c.y; y < c.y + c.h; ++y)
            retall += sencera->substr(static_cast<size_t>(y * 16 + c.x), static_cast<size_t>(c.w));
        EXPECT_TRUE(Buffers(*b) == retall);
    }
    im->SeguentFila = 0;
    const std::optional<std::string> files = PerFiles(im, 4);
    ASSERT_TRUE(files);
    EXPECT_TRUE(*files == *sencera);
    TancaImatgeMrSID(im);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaMrSID, RowsComeInBlocksOfTheGivenSize)
{
    REQUEREIX_OPJ();
    const Mostres m = CreaMostres(40, 100, 1);
    ASSERT_TRUE(Comprimeix(m, "cent.jp2", {"-n", "2"}));
    const std::optional<std::string> ref = Referencia("cent.jp2", 1);
    ASSERT_TRUE(ref);
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\cent.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(PreparaBlocFilesMrSID(im, 64), 0);
    EXPECT_EQ(im->PrimeraFila, 0u);
    EXPECT_EQ(im->DarreraFila, 63u);
    std::vector<unsigned char> fila(40);
    unsigned char* desti[1] = {fila.data()};
    for (uint32_t y = 0; y < 100; ++y) {
        ASSERT_EQ(LlegeixFilaMrSID(im, desti), 0);
        EXPECT_EQ(std::string(fila.begin(), fila.end()), ref->substr(y * 40, 40)) << y;
        if (y == 63) {
            EXPECT_EQ(im->DarreraFila, 63u);
        }
        if (y == 64) {
            EXPECT_EQ(im->PrimeraFila, 64u);
            EXPECT_EQ(im->DarreraFila, 99u);
        }
    }
    // Past the last row: message 19, and the next row stays.
    EXPECT_EQ(LlegeixFilaMrSID(im, desti), 1);
    EXPECT_EQ(im->SeguentFila, 100u);
    // Several rows at once from the next row on.
    im->SeguentFila = 10;
    std::vector<unsigned char> tres(120);
    unsigned char* desti3[1] = {tres.data()};
    ASSERT_EQ(LlegeixFilesMrSID(im, desti3, 3), 0);
    EXPECT_EQ(std::string(tres.begin(), tres.end()), ref->substr(400, 120));
    EXPECT_EQ(im->SeguentFila, 13u);
    TancaImatgeMrSID(im);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Error reading file."});

    // A compression block of 2 rows: every row is decoded on its own.
    ASSERT_TRUE(Comprimeix(m, "dues.jp2", {"-t", "40,2", "-n", "1"}));
    im = ObreImatgeMrSID(C("img\\dues.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(DonaMidaBlocCompressioMrSID(im), 2u);
    const std::optional<std::string> files = PerFiles(im, 0);
    EXPECT_EQ(im->FilesPerBloc, 2u);
    EXPECT_FALSE(im->BuffersBandes);
    ASSERT_TRUE(files);
    EXPECT_TRUE(*files == *Referencia("dues.jp2", 1));
    TancaImatgeMrSID(im);
}

TEST_F(ProvaMrSID, GeoJP2BoxGivesEnvelopeCellsAndEpsg)
{
    REQUEREIX_OPJ();
    const Mostres m = CreaMostres(100, 50, 3);
    ASSERT_TRUE(Comprimeix(m, "geo.jp2", {"-n", "2"}));
    const std::string base = LlegeixBinari(L("img/geo.jp2"));

    // Cells of 1 with the upper-left corner at (500, 900).
    Escriu("img/unitat.jp2", base + CaixaGeoJP2(TIFFGeo(1, 1, 500, 900, {1024, 0, 1, 1, 1025, 0, 1, 1})));
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\unitat.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->OrigenX, 500.5);
    EXPECT_EQ(im->OrigenY, 899.5);
    EXPECT_EQ(im->MinX, 500);
    EXPECT_EQ(im->MaxX, 600);
    EXPECT_EQ(im->MinY, 850);
    EXPECT_EQ(im->MaxY, 900);
    TancaImatgeMrSID(im);

    // Cells of 30 m, EPSG 25831 in ProjectedCSTypeGeoKey, a citation.
    Escriu("img/utm.jp2",
           base + CaixaGeoJP2(TIFFGeo(30, 30, 400000, 4600000,
                                      {1024, 0, 1, 1, 1026, 34737, 17, 0, 3072, 0, 1, 25831},
                                      "ETRS89 / UTM 31N|")));
    DadesRasterMrSID d;
    ASSERT_EQ(LlegeixDadesRasterMrSID(C("img\\utm.jp2"), IMATGE_SEGONS_EXTENSIO, d), 0);
    EXPECT_EQ(d.NBandes, 3);
    EXPECT_EQ(d.Columnes, 100u);
    EXPECT_EQ(d.Files, 50u);
    EXPECT_EQ(d.CodiTipusDada, 12);
    EXPECT_EQ(d.CostatCellaX, 30);
    EXPECT_EQ(d.CostatCellaY, 30);
    EXPECT_EQ(d.MinX, 400000);
    EXPECT_EQ(d.MaxX, 403000);
    EXPECT_EQ(d.MinY, 4598500);
    EXPECT_EQ(d.MaxY, 4600000);
    EXPECT_EQ(d.SistemaReferencia, "EPSG:25831");
    EXPECT_EQ(d.TipusSistemaReferencia, 0);
    EXPECT_FALSE(d.NomsBandesNumerats);
    const std::optional<std::string> text = FormataMetaDadesMrSID(C("img\\utm.jp2"), 0);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey (unsigned integer 2 bytes) = 25831\n"),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("GEOTIFF_NUM::1026::GTCitationGeoKey (ascii) = ETRS89 / UTM 31N\n"), std::string::npos);

    // Without the key: no reference system, a local one.
    ASSERT_EQ(LlegeixDadesRasterMrSID(C("img\\unitat.jp2"), IMATGE_SEGONS_EXTENSIO, d), 0);
    EXPECT_EQ(d.SistemaReferencia, "");
    EXPECT_EQ(d.TipusSistemaReferencia, 1);

    // Whatever makes the georeference unusable (a zero, not-a-number or
    // infinite scale; a tie point or directory out of the box; a box that is
    // no TIFF; a cell size the magnifications cannot scale and scale back,
    // subnormal or so at half size, the smallest this image has; an extent
    // past the doubles): the image opens in its pixel grid, without the
    // reference system of its keys, and says so once, naming the file.
    const double infinit = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string tallat = TIFFGeo(1, 1, 500, 900, {3072, 0, 1, 25831});
    PosaLE(tallat, 10 + 12 * 3 + 8, 0xFFFFFF00u, 4);  // the tie point's offset
    PosaLE(tallat, 10 + 12 * 4 + 4, 0x40000000u, 4);  // the directory's count
    const std::vector<uint16_t> epsg = {3072, 0, 1, 25831};
    int cas = 0;
    for (const std::string& tiff :
         {TIFFGeo(0, 1, 500, 900, epsg), TIFFGeo(1, infinit, 500, 900, epsg), TIFFGeo(nan, 1, 500, 900, epsg),
          tallat, std::string("MM\0*\xff\xff\xff\xff", 8), std::string("II"), TIFFGeo(5e-321, 5e-321, 0, 0, epsg),
          TIFFGeo(1e-310, 1e-310, 0, 0, epsg), TIFFGeo(3e-308, 1, 0, 0, epsg), TIFFGeo(1, 3e-308, 0, 0, epsg),
          TIFFGeo(1e307, 1, 1e308, 0, epsg), TIFFGeo(1e308, 1e308, 0, 0, epsg)}) {
        SCOPED_TRACE(cas++);
        Escriu("img/dolent.jp2", base + CaixaGeoJP2(tiff));
        im = ObreImatgeMrSID(C("img\\dolent.jp2"), IMATGE_SEGONS_EXTENSIO);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->OrigenX, 0.5);
        EXPECT_EQ(im->OrigenY, 49.5);
        EXPECT_EQ(im->ResolucioX, 1);
        EXPECT_EQ(im->ResolucioY, -1);
        EXPECT_EQ(im->MinX, 0);
        EXPECT_EQ(im->MaxX, 100);
        EXPECT_EQ(im->MinY, 0);
        EXPECT_EQ(im->MaxY, 50);
        TancaImatgeMrSID(im);
        const std::string avis = "The georeference of image C:\\img\\dolent.jp2 cannot be used (it is damaged, or a "
                                 "cell size or the extent is zero, not a number or past the range of numbers): the "
                                 "image is opened in pixel coordinates, without a georeference.";
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{avis});
        uint32_t amplada = 0;
        EXPECT_EQ(DonaMidesFitxerMrSID(C("img\\dolent.jp2"), IMATGE_SEGONS_EXTENSIO, &amplada, nullptr, nullptr), 0);
        EXPECT_EQ(amplada, 100u);
        ASSERT_EQ(LlegeixDadesRasterMrSID(C("img\\dolent.jp2"), IMATGE_SEGONS_EXTENSIO, d), 0);
        EXPECT_EQ(d.CostatCellaX, 1);
        EXPECT_EQ(d.MaxY, 50);
        EXPECT_EQ(d.SistemaReferencia, "");
        EXPECT_EQ(d.TipusSistemaReferencia, 1);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>(2, avis));
    }
    // The smallest normal cell size at the smallest magnification opens.
    Escriu("img/petit.jp2", base + CaixaGeoJP2(TIFFGeo(2 * std::numeric_limits<double>::min(), 1, 0, 0, {})));
    im = ObreImatgeMrSID(C("img\\petit.jp2"), IMATGE_SEGONS_EXTENSIO);
    EXPECT_NE(im, nullptr);
    TancaImatgeMrSID(im);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaMrSID, MetadataTextInPlainAndHtmlForms)
{
    REQUEREIX_OPJ();
    ASSERT_TRUE(Comprimeix(CreaMostres(70, 45, 3), "m.jp2", {"-t", "35,15", "-n", "3"}));
    const std::optional<std::string> text = FormataMetaDadesMrSID(C("img\\m.jp2"), 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "IMAGE::WIDTH (unsigned integer 4 bytes) = 70\n"
              "IMAGE::HEIGHT (unsigned integer 4 bytes) = 45\n"
              "IMAGE::NUM_BANDS (unsigned integer 2 bytes) = 3\n"
              "IMAGE::COMPRESSION_BLOCK_SIZE (unsigned integer 4 bytes) = 15\n"
              "IMAGE::NUM_RESOLUTION_LEVELS (unsigned integer 4 bytes) = 3\n"
              "IMAGE::XY_ORIGIN (decimal 8 bytes) = {0.500000,44.500000}\n"
              "IMAGE::XY_RESOLUTION (decimal 8 bytes) = {1.000000,-1.000000}\n"
              "MinMagnification (decimal 8 bytes) = 0.250000\n"
              "MaxMagnification (decimal 8 bytes) = 1.000000\n");
    const std::optional<std::string> html = FormataMetaDadesMrSID(C("img\\m.jp2"), FORMAT_METADADES_HTML);
    ASSERT_TRUE(html);
    EXPECT_EQ(html->rfind("<b>IMAGE::WIDTH</b> <font color=#000088>(unsigned integer 4 bytes)</font><b> = </b>70<br>"
                          "<b>IMAGE::HEIGHT</b>",
                          0),
              0u)
        << *html;
    EXPECT_NE(html->find("<b>MaxMagnification</b> <font color=#000088>(decimal 8 bytes)</font><b> = </b>1.000000<br>"),
              std::string::npos);
    EXPECT_FALSE(FormataMetaDadesMrSID(C("img\\no_hi_es.jp2"), 0));
}

TEST_F(ProvaMrSID, WindowOfAMapRectangle)
{
    REQUEREIX_OPJ();
    ASSERT_TRUE(Comprimeix(CreaMostres(64, 32, 1), "f.jp2", {"-n", "4"}));
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\f.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    struct Cas {
        double min_x, max_x, min_y, max_y;
        uint32_t amplada, alcada;
        int resultat;
        double m;
        double r_min_x, r_max_x, r_min_y, r_max_y;
        uint32_t r_amplada, r_alcada, columna, fila;
    };
    const std::vector<Cas> casos = {
        // The whole image at full size, then at half and a quarter.
        {0, 64, 0, 32, 64, 32, 0, 1, 0, 64, 0, 32, 64, 32, 0, 0},
        {0, 64, 0, 32, 32, 16, 0, 0.5, 0, 64, 0, 32, 32, 16, 0, 0},
        {0, 64, 0, 32, 13, 7, 0, 0.25, 0, 64, 0, 32, 16, 8, 0, 0},
        // Asking for more pixels than the image has: magnification 1 at most.
        {0, 64, 0, 32, 640, 320, 0, 1, 0, 64, 0, 32, 64, 32, 0, 0},
        // Less than the smallest magnification: the smallest (1/8).
        {0, 64, 0, 32, 2, 1, 0, 0.125, 0, 64, 0, 32, 8, 4, 0, 0},
        // A part of the image (the pixel past the right and the bottom edge
        // included), and a rectangle that passes the image's edges.
        {10, 20, 4, 12, 10, 8, 0, 1, 10, 21, 3, 12, 11, 9, 10, 20},
        {-10, 8, 28, 40, 18, 12, 0, 1, 0, 9, 27, 32, 9, 5, 0, 0},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(testing::Message() << c.min_x << " " << c.max_x << " " << c.min_y << " " << c.max_y);
        double m = 0, min_x = c.min_x, max_x = c.max_x, min_y = c.min_y, max_y = c.max_y;
        uint32_t amplada = c.amplada, alcada = c.alcada, columna = 99, fila = 99;
        ASSERT_EQ(CalculaFinestraMrSID(im, &m, &min_x, &max_x, &min_y, &max_y, &amplada, &alcada, &columna, &fila),
                  c.resultat);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(min_x, c.r_min_x);
        EXPECT_EQ(max_x, c.r_max_x);
        EXPECT_EQ(min_y, c.r_min_y);
        EXPECT_EQ(max_y, c.r_max_y);
        EXPECT_EQ(amplada, c.r_amplada);
        EXPECT_EQ(alcada, c.r_alcada);
        EXPECT_EQ(columna, c.columna);
        EXPECT_EQ(fila, c.fila);
    }
    // Refused: an empty rectangle, both X at zero; outside: nothing to decode.
    double m = 0, a = 5, b = 5, y0 = 0, y1 = 10;
    uint32_t w = 10, h = 10, col = 0, fila = 0;
    EXPECT_EQ(CalculaFinestraMrSID(im, &m, &a, &b, &y0, &y1, &w, &h, &col, &fila), 1);
    a = 0;
    b = 1e-16;
    EXPECT_EQ(CalculaFinestraMrSID(im, &m, &a, &b, &y0, &y1, &w, &h, &col, &fila), 1);
    a = 100;
    b = 200;
    EXPECT_EQ(CalculaFinestraMrSID(im, &m, &a, &b, &y0, &y1, &w, &h, &col, &fila), 0);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(CalculaFinestraMrSID(im, nullptr, &a, &b, &y0, &y1, &w, &h, &col, &fila), 1);
    // An edge that is not a number or at infinity: refused, the rectangle as it was.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const std::array<double, 4>& r : {std::array<double, 4>{nan, 10, 0, 10}, {0, 10, 0, nan},
                                           {-inf, 10, 0, 10}, {0, 10, 0, inf}}) {
        double x0 = r[0], x1 = r[1], z0 = r[2], z1 = r[3];
        w = 10;
        h = 10;
        EXPECT_EQ(CalculaFinestraMrSID(im, &m, &x0, &x1, &z0, &z1, &w, &h, &col, &fila), 1) << r[0] << r[3];
        EXPECT_EQ(w, 10u);
    }

    // A rectangle in map units into pixels: at half size.
    std::unique_ptr<BuffersBandesMrSID> buf = CreaBuffersBandesMrSID(im, 16, 8);
    ASSERT_EQ(LlegeixRectangleMrSID(im, buf->Punters(), 0, 32, 16, 32, 16, 8), 0);
    EXPECT_TRUE(Buffers(*buf) == *Referencia("f.jp2", 1, 1, "0,0,32,16"));
    TancaImatgeMrSID(im);
}

TEST_F(ProvaMrSID, BitmapRowLengths)
{
    struct Cas {
        uint64_t amplada;
        int bits;
        uint64_t fila;
    };
    for (const Cas& c : std::vector<Cas>{{10, 8, 12}, {10, 24, 32}, {10, 1, 4}, {10, 4, 8}, {10, 16, 0},
                                         {10, 32, 0}, {0, 8, 0}, {4294967295u, 24, 12884901888u}})
        EXPECT_EQ(DonaAmpladaFilaDIB(c.amplada, c.bits), c.fila) << c.amplada << " " << c.bits;
}

TEST_F(ProvaMrSID, BitmapReadByBmptopnm)
{
    REQUEREIX_OPJ();
    REQUEREIX_EINA("bmptopnm");
    for (int bandes : {1, 3}) {
        SCOPED_TRACE(bandes);
        const std::string nom = bandes == 1 ? "g.jp2" : "c.jp2";
        ASSERT_TRUE(Comprimeix(CreaMostres(61, 37, bandes), nom, {"-n", "3"}));
        ImatgeMrSID* im = ObreImatgeMrSID(C("img\\" + nom), IMATGE_SEGONS_EXTENSIO);
        ASSERT_NE(im, nullptr);
        // Columns 5 to 34 and rows 3 to 22 (map Y from 14 to 34) at half size.
        double min_x = 5, max_x = 35, min_y = 14, max_y = 34;
        uint32_t amplada = 15, alcada = 10;
        int sortida = -1;
        const std::optional<std::vector<unsigned char>> dib =
            CreaDIBMrSID(im, &min_x, &max_x, &min_y, &max_y, &amplada, &alcada, 0, &sortida);
        ASSERT_TRUE(dib);
        EXPECT_EQ(sortida, 0);
        EXPECT_EQ(amplada, 16u);  // columns 2 to 17 of the half-size image
        EXPECT_EQ(alcada, 11u);   // rows 1 to 11
        // The bitmap behind a BMP file header.
        const uint32_t colors = bandes == 1 ? 256 : 0;
        std::string bmp(14, '\0');
        bmp[0] = 'B';
        bmp[1] = 'M';
        PosaLE(bmp, 2, static_cast<uint32_t>(14 + dib->size()), 4);
        PosaLE(bmp, 10, 14 + 40 + colors * 4, 4);
        bmp.append(dib->begin(), dib->end());
        Escriu("img/dib.bmp", bmp);
        const std::optional<std::string> pnm = Executa({"bmptopnm", L("img/dib.bmp").string()});
        ASSERT_TRUE(pnm);
        // opj_decompress of the same window, written as interleaved samples.
        const std::optional<std::string> ref = Referencia(nom, 1, 1, "4,2,36,24");
        ASSERT_TRUE(ref);
        const size_t n = size_t{amplada} * alcada;
        ASSERT_EQ(ref->size(), n * bandes);
        std::string mostres;
        for (size_t p = 0; p < n; ++p)
            for (int b = 0; b < bandes; ++b)
                mostres += (*ref)[b * n + p];
        const std::string capcalera =
            (bandes == 1 ? "P5\n" : "P6\n") + std::to_string(amplada) + " " + std::to_string(alcada) + "\n255\n";
        EXPECT_TRUE(*pnm == capcalera + mostres);
        TancaImatgeMrSID(im);
    }
    // Four bands have no bitmap form: message 508.
    ASSERT_TRUE(Comprimeix(CreaMostres(40, 40, 4), "q.jp2", {"-n", "1"}));
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\q.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    double a = 0, b = 40, c = 0, d = 40;
    uint32_t w = 40, h = 40;
    EXPECT_FALSE(CreaDIBMrSID(im, &a, &b, &c, &d, &w, &h, 0, nullptr));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Still not implemented."});
    TancaImatgeMrSID(im);
}

TEST_F(ProvaMrSID, ExtensionsAndRefusedFiles)
{
    REQUEREIX_OPJ();
    const Mostres m = CreaMostres(70, 45, 3);
    ASSERT_TRUE(Comprimeix(m, "bo.jp2", {"-n", "3", "-t", "35,15"}));
    const std::string bo = LlegeixBinari(L("img/bo.jp2"));
    // A bare codestream under J2C in capitals, and an accented name.
    ASSERT_TRUE(Comprimeix(m, "cru.j2k", {"-n", "2"}));
    fs::rename(L("img/cru.j2k"), L("img/CRU.J2C"));
    fs::copy_file(L("img/bo.jp2"), L("img") / "ca\xc3\xb1\x61.jp2");
    uint32_t amplada = 0;
    EXPECT_EQ(DonaMidesFitxerMrSID(C("img\\cru.j2c"), IMATGE_SEGONS_EXTENSIO, &amplada, nullptr, nullptr), 0);
    EXPECT_EQ(amplada, 70u);
    amplada = 0;
    EXPECT_EQ(DonaMidesFitxerMrSID(C("img\\ca\xf1\x61.jp2"), IMATGE_SEGONS_EXTENSIO, &amplada, nullptr, nullptr), 0);
    EXPECT_EQ(amplada, 70u);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();

    // JPEG 2000 by its first bytes, whatever the name: JP2 boxes and a bare
    // codestream under the other extensions of the format, under a MrSID
    // name, and under names of no image.
    const std::string cru = LlegeixBinari(L("img/CRU.J2C"));
    for (const auto& [nom, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a.j2k", cru}, {"b.jpc", cru}, {"c.jpx", bo}, {"d.dat", bo}, {"e.tif", cru}, {"f.sid", bo}, {"g", cru}}) {
        Escriu("img/" + nom, bytes);
        amplada = 0;
        EXPECT_EQ(DonaMidesFitxerMrSID(C("img\\" + nom), IMATGE_SEGONS_EXTENSIO, &amplada, nullptr, nullptr), 0)
            << nom;
        EXPECT_EQ(amplada, 70u) << nom;
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();

    // Neither kind by its bytes: the extension says which reader refuses it,
    // by name. A tif: neither kind. A MrSID file: message 128 and why. A
    // damaged JPEG 2000 under any of its extensions: message 128.
    Escriu("img/x.tif", "no es una imatge");
    Escriu("img/x.sid", std::string("msid\1", 5) + std::string(40, '\0'));
    Escriu("img/y.sid", "no es una imatge");
    Escriu("img/x.j2k", "no es una imatge");
    Escriu("img/x.JPX", "");
    EXPECT_EQ(ObreImatgeMrSID(C("img\\x.tif"), IMATGE_SEGONS_EXTENSIO), nullptr);
    EXPECT_EQ(ObreImatgeMrSID(C("img\\x.sid"), IMATGE_SEGONS_EXTENSIO), nullptr);
    EXPECT_EQ(ObreImatgeMrSID(C("img\\y.sid"), IMATGE_SEGONS_EXTENSIO), nullptr);
    EXPECT_EQ(ObreImatgeMrSID(C("img\\x.tif"), 7), nullptr);
    EXPECT_EQ(ObreImatgeMrSID(C("img\\x.j2k"), IMATGE_SEGONS_EXTENSIO), nullptr);
    EXPECT_EQ(ObreImatgeMrSID(C("img\\x.JPX"), IMATGE_SEGONS_EXTENSIO), nullptr);
    const std::string mrsid = "MrSID images (.sid) cannot be decoded: there is no free decoder for this format.";
    EXPECT_EQ(TextsQuadres(),
              (std::vector<std::string>{"Cannot open C:\\img\\x.tif: its first bytes are not those of a JPEG 2000 "
                                        "image, and its extension \"tif\" is that of neither a JPEG 2000 image "
                                        "(.jp2, .j2c, .j2k, .jpc, .jpx) nor a MrSID image (.sid).",
                                        "Wrong file format found in C:\\img\\x.sid\n" + mrsid,
                                        "Wrong file format found in C:\\img\\y.sid\n" + mrsid,
                                        "Wrong file format found in C:\\img\\x.tif",
                                        "Wrong file format found in C:\\img\\x.j2k",
                                        "Wrong file format found in C:\\img\\x.JPX"}));

    // Not JPEG 2000, damaged headers: message 128. Truncated data: the header
    // opens, the decode gives message 19.
    for (const std::string& contingut :
         {std::string("no es una imatge"), std::string(), bo.substr(0, 12), bo.substr(0, 60), bo.substr(0, 200)}) {
        Escriu("img/t.jp2", contingut);
        EXPECT_EQ(ObreImatgeMrSID(C("img\\t.jp2"), IMATGE_SEGONS_EXTENSIO), nullptr) << contingut.size();
        const std::vector<std::string> textos = TextsQuadres();
        ASSERT_EQ(textos.size(), 1u);
        EXPECT_EQ(textos[0], "Wrong file format found in C:\\img\\t.jp2");
    }
    for (size_t tall : {bo.size() / 2, bo.size() - 10}) {
        Escriu("img/t.jp2", bo.substr(0, tall));
        ImatgeMrSID* im = ObreImatgeMrSID(C("img\\t.jp2"), IMATGE_SEGONS_EXTENSIO);
        ASSERT_NE(im, nullptr) << tall;
        std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, im->Amplada, im->Alcada);
        EXPECT_EQ(LlegeixImatgeMrSID(im, b->Punters()), 1) << tall;
        TancaImatgeMrSID(im);
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Error reading file."});
    }
    // Bytes changed in the middle of the data: refused or decoded, never more.
    std::string canviat = bo;
    for (size_t i = 300; i < canviat.size(); i += 97)
        canviat[i] = static_cast<char>(canviat[i] ^ 0x5A);
    Escriu("img/t.jp2", canviat);
    if (ImatgeMrSID* im = ObreImatgeMrSID(C("img\\t.jp2"), IMATGE_SEGONS_EXTENSIO)) {
        std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, im->Amplada, im->Alcada);
        LlegeixImatgeMrSID(im, b->Punters());
        TancaImatgeMrSID(im);
    }
    TextsQuadres();
    // A file that is not there: the report of the file check.
    EXPECT_EQ(ObreImatgeMrSID(C("img\\no_hi_es.jp2"), IMATGE_SEGONS_EXTENSIO), nullptr);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Cannot open C:\\img\\no_hi_es.jp2 file."});
}

// Crafted headers whose sizes no file of theirs can need are refused with the
// file's name before anything large is allocated, quickly and within a small
// memory limit: tiles the codestream cannot hold, or a tile whose code-blocks
// every window would cost, when opening; rows that pass a block when reading.
// A small image made the same way reads.
TEST_F(ProvaMrSID, HeadersAskingTooMuchAreRefusedWithinMemory)
{
    // The code-block size of a codestream: 2^(x + 2) by 2^(y + 2).
    auto BlocsCodi = [](std::string codi, char x, char y) {
        const size_t cod = codi.find("\xFF\x52");
        codi[cod + 10] = x;
        codi[cod + 11] = y;
        return codi;
    };
    struct Cas {
        const char* nom;
        std::string bytes;
        const char* esperat;  // what opening, a block, a row and the whole image give
    };
    const std::vector<Cas> casos = {
        {"petit.j2c", CodiJ2K(16, 8, 16, 8, 4), "0000"},
        {"petit.jp2", EnJP2(CodiJ2K(16, 8, 16, 8, 1), 16, 8, 1), "0000"},
        // (2^26 + 64) x 5 pixels of 4 bands in one tile of code-blocks of
        // 1024 x 4: one row takes more than a block of 256 MB.
        {"fila.j2c", BlocsCodi(CodiJ2K((1u << 26) + 64, 5, (1u << 26) + 64, 5, 4), 8, 0), "0111"},
        // 2^30 x 1 pixels of 4 bands in one tile of code-blocks of 64 x 64:
        // the tile's 67 million code-blocks are refused at opening.
        {"blocs.j2c", CodiJ2K(1u << 30, 1, 1u << 30, 1, 4), "1"},
        // 60000 x 60000 pixels in 62500 tiles of 240 x 240.
        {"rajoles.j2c", CodiJ2K(60000, 60000, 240, 240, 1), "1"},
        // 70000 x 70000 pixels of 3 bands in one tile: any window of it costs
        // the structures of the tile's 3.6 million code-blocks.
        {"rajola.j2c", CodiJ2K(70000, 70000, 70000, 70000, 3), "1"},
        {"rajoles.jp2", EnJP2(CodiJ2K(60000, 60000, 240, 240, 1), 60000, 60000, 1), "1"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Escriu(std::string("img/") + cas.nom, cas.bytes);
        const std::string nom = C(std::string("img\\") + cas.nom);
        const ResultatLimitat r = ExecutaAmbMemoriaLimitada([&] {
            ImatgeMrSID* im = ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO);
            std::string resultat = im ? "0" : "1";
            if (im) {
                resultat += std::to_string(PreparaBlocFilesMrSID(im, 0));
                // Rows one by one: refused too when one row passes a block.
                int una = PreparaBlocFilesMrSID(im, 1);
                if (una == 0) {
                    std::vector<std::vector<unsigned char>> files(im->NBandes,
                                                                  std::vector<unsigned char>(im->Amplada));
                    std::vector<unsigned char*> desti;
                    for (std::vector<unsigned char>& f : files)
                        desti.push_back(f.data());
                    una = LlegeixFilaMrSID(im, desti.data());
                }
                resultat += std::to_string(una);
                std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(im, im->Amplada, im->Alcada);
                resultat += std::to_string(b && LlegeixImatgeMrSID(im, b->Punters()) == 0 ? 0 : 1);
                TancaImatgeMrSID(im);
            }
            return resultat + "\n" + UneixTextos(TextsQuadres());
        });
        EXPECT_TRUE(r.acabat);
        EXPECT_LT(r.segons, 5.0);
        EXPECT_LT(r.creixement_kb, 64 * 1024);
        std::string esperat = std::string(cas.esperat) + "\n";
        for (char c : std::string(cas.esperat))
            if (c == '1')
                esperat += "The image " + nom +
                           " is damaged or too large to be read: it asks for more memory than the file can hold.\n";
        EXPECT_EQ(r.text, esperat);
    }
}

TEST_F(ProvaMrSID, MissingLayerOrEntryPointIsReported)
{
    REQUEREIX_OPJ();
    ASSERT_TRUE(Comprimeix(CreaMostres(40, 40, 1), "g.jp2", {"-n", "1"}));
    // No layer where the map says, and no update server: message 3 and the
    // system's reason.
    EscriuIni("lti_dsdk_cdll.dll=" + L("no_hi_es/liblti.so").string() + "\n");
    EXPECT_EQ(ObreImatgeMrSID(C("img\\g.jp2"), IMATGE_SEGONS_EXTENSIO), nullptr);
    std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_EQ(textos[0].rfind("Cannot open lti_dsdk_cdll.dll file.\n", 0), 0u) << textos[0];
    EXPECT_NE(textos[0].find("liblti.so"), std::string::npos) << textos[0];

    // Another library where the layer should be: it is not the layer this
    // build pinned, so it is never loaded.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
    EscriuIni(std::string("lti_dsdk_cdll.dll=") + info.dli_fname + "\n");
    EXPECT_EQ(CarregaDLLMrSID(), 1);
    EXPECT_EQ(DLLMrSID.Biblioteca, nullptr);
    textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0].find("is not the one this program was built with"), std::string::npos) << textos[0];

    // The name map's default: beside the program, in the Linux form of the name.
    EXPECT_EQ(fs::path(DonaCamiBiblioteca("altra.dll")).filename(), "libaltra.so");
    EscriuIni("");
    EXPECT_EQ(fs::path(DonaCamiBiblioteca(NOM_DLL_MRSID)).filename(), "liblti_dsdk_cdll.so");
}

// An open image is read from the file it opened, even once its name leads
// elsewhere: a link put at the name (as a user who owns the folder could)
// changes no sample read.
TEST_F(ProvaMrSID, AnOpenImageIsReadFromTheFileItOpened)
{
    REQUEREIX_OPJ();
    const Mostres a = CreaMostres(40, 30, 1);
    Mostres b = a;
    for (unsigned char& m : b.dades)
        m = static_cast<unsigned char>(255 - m);
    ASSERT_TRUE(Comprimeix(b, "b.jp2", {"-n", "2"}));
    ASSERT_TRUE(Comprimeix(a, "a.jp2", {"-n", "2"}));
    const std::optional<std::string> ref = Referencia("a.jp2", 1);
    ASSERT_TRUE(ref);
    ImatgeMrSID* im = ObreImatgeMrSID(C("img\\a.jp2"), IMATGE_SEGONS_EXTENSIO);
    ASSERT_NE(im, nullptr);
    fs::rename(L("img/a.jp2"), L("img/a_apartat.jp2"));
    fs::create_symlink(L("img/b.jp2"), L("img/a.jp2"));
    std::unique_ptr<BuffersBandesMrSID> buffers = CreaBuffersBandesMrSID(im, im->Amplada, im->Alcada);
    ASSERT_TRUE(buffers);
    ASSERT_EQ(LlegeixImatgeMrSID(im, buffers->Punters()), 0);
    EXPECT_TRUE(Buffers(*buffers) == *ref);
    EXPECT_EQ(TancaImatgeMrSID(im), 0);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

}  // namespace
