// JPEG files by rows: header queries and JFIF resolution, rows read as djpeg
// reads them (grey, YCbCr, progressive, restarts, CMYK), written files equal
// to cjpeg's, and the failures (missing, not a JPEG, truncated, unknown
// colour space) with their messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "plataforma/noms.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "imatges/codec_prova.h"
#include "imatges/conversio_raster.h"
#include "imatges/imatges_fetes.h"
#include "imatges/jpeg_vx.h"
#include "imatges/rstjpeg.h"
#include "plataforma/fitxers.h"

namespace {

class ProvaJPEG : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }

    // Every row through the row reader, as a P5 or P6 image; none when the
    // reader does not open.
    // The rows as planes, or interleaved by the library's reader.
    std::optional<Imatge> LlegeixFiles(const std::string& relatiu, int* files_llegides = nullptr,
                                       bool entrellacades = false)
    {
        std::FILE* f = ObreFitxer(C(relatiu), "rb");
        if (!f)
            return std::nullopt;
        LectorFilesJPEG* l = ObreLectorFilesJPEG(f, C(relatiu));
        if (!l) {
            std::fclose(f);
            return std::nullopt;
        }
        const int c = DonaComponentsLectorJPEG(l) == 1 ? 1 : 3;
        Imatge im = CreaImatge(static_cast<int>(l->Objecte.output_width), static_cast<int>(l->Objecte.output_height), c);
        std::vector<uint8_t> p0(im.amplada), p1(im.amplada), p2(im.amplada);
        PlansFila plans;
        plans.Pla[0] = p0.data();
        plans.Pla[1] = p1.data();
        plans.Pla[2] = p2.data();
        int n = 0;
        for (int y = 0; y < im.alcada; ++y) {
            if (entrellacades) {
                n += LlegeixFilaJPEGEntrellacada(l, im.Fila(y)) == 0 ? 1 : 0;
                continue;
            }
            if (LlegeixFilaJPEG(l, plans) != 0)
                continue;
            ++n;
            for (int x = 0; x < im.amplada; ++x)
                for (int k = 0; k < c; ++k)
                    im.Fila(y)[x * c + k] = plans.Pla[k][x];
        }
        if (files_llegides)
            *files_llegides = n;
        TancaLectorFilesJPEG(l);
        std::fclose(f);
        return im;
    }

    // Writes a PNM image through the row writer and the replacement routine.
    int EscriuJPEG(const std::string& relatiu, const Imatge& im, uint16_t qualitat, int components)
    {
        int codi = -1;
        ReemplacaFitxer(C(relatiu), [&](std::FILE* f) {
            EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, C(relatiu), components, qualitat,
                                                           static_cast<unsigned>(im.amplada),
                                                           static_cast<unsigned>(im.alcada));
            if (!e)
                return false;
            std::vector<uint8_t> p[3];
            for (auto& v : p)
                v.resize(static_cast<size_t>(im.amplada));
            PlansFila plans;
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = p[k].data();
            int r = 0;
            for (int y = 0; y < im.alcada; ++y) {
                for (int x = 0; x < im.amplada; ++x)
                    for (int k = 0; k < 3; ++k)
                        p[k][static_cast<size_t>(x)] = im.Fila(y)[x * im.components + (im.components == 3 ? k : 0)];
                r |= EscriuFilaJPEG(e, plans);
            }
            codi = TancaEscriptorFilesJPEG(e) | r;
            return codi == 0;
        });
        return codi;
    }
};

std::optional<Imatge> Djpeg(const std::string& cami)
{
    const std::optional<std::string> s = Executa({"djpeg", "-pnm", cami});
    if (!s)
        return std::nullopt;
    return LlegeixPNM(*s);
}

TEST_F(ProvaJPEG, FilesIgualsQueDjpeg)
{
    REQUEREIX_EINA("cjpeg");
    REQUEREIX_EINA("djpeg");
    REQUEREIX_EINA("convert");
    const Imatge rgb = ImatgeProva(37, 21, 3, 5);
    const Imatge gris = ImatgeProva(19, 13, 1, 6);
    Escriu("rgb.ppm", EscriuPNM(rgb));
    Escriu("gris.pgm", EscriuPNM(gris));
    struct Cas {
        const char* nom;
        std::vector<std::string> ordre;  // output to stdout
        int components;
    };
    const std::string ppm = L("rgb.ppm").string(), pgm = L("gris.pgm").string();
    const std::vector<Cas> casos = {
        {"ycc", {"cjpeg", "-quality", "80", ppm}, 3},
        {"gris", {"cjpeg", "-quality", "60", pgm}, 1},
        {"progressiu", {"cjpeg", "-progressive", ppm}, 3},
        {"reinicis", {"cjpeg", "-restart", "1", ppm}, 3},
        {"mostreig_1x1", {"cjpeg", "-sample", "1x1", ppm}, 3},
        {"rgb", {"cjpeg", "-rgb", ppm}, 3},
        {"magick_cmyk", {"convert", ppm, "-colorspace", "CMYK", "jpeg:-"}, 3},
        {"magick_gris", {"convert", pgm, "-quality", "90", "jpeg:-"}, 1},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        const std::optional<std::string> jpeg = Executa(cas.ordre);
        ASSERT_TRUE(jpeg);
        const std::string nom = std::string(cas.nom) + ".jpg";
        Escriu(nom, *jpeg);
        const std::optional<Imatge> esperada = Djpeg(L(nom).string());
        ASSERT_TRUE(esperada);
        const std::optional<Imatge> llegida = LlegeixFiles(nom);
        ASSERT_TRUE(llegida);
        EXPECT_EQ(*llegida, *esperada);
        EXPECT_EQ(LlegeixFiles(nom, nullptr, true), esperada);
        int col = 0, fil = 0, comp = 0;
        EXPECT_EQ(DonaMidesFitxerJPEG(C(nom), &col, &fil, &comp), 0);
        EXPECT_EQ(comp, cas.components);
        EXPECT_EQ(col, esperada->amplada);
        EXPECT_EQ(fil, esperada->alcada);
        EXPECT_EQ(DonaBitsPixelFitxerJPEG(C(nom)), cas.components == 1 ? 8 : 24);

        // The whole-image reader gives the same samples as planes.
        std::FILE* f = ObreFitxer(C(nom), "rb");
        ASSERT_NE(f, nullptr);
        std::unique_ptr<uint8_t[]> planar = LlegeixImatgeJPEGPlanar(f, C(nom), nullptr);
        std::fclose(f);
        ASSERT_NE(planar, nullptr);
        const size_t pla = static_cast<size_t>(col) * fil;
        bool igual = true;
        for (size_t i = 0; i < pla && igual; ++i)
            for (int k = 0; k < esperada->components; ++k)
                igual = igual && planar[k * pla + i] == esperada->mostres[i * esperada->components + k];
        EXPECT_TRUE(igual);
    }
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaJPEG, EscritsIgualsQueCjpeg)
{
    REQUEREIX_EINA("cjpeg");
    REQUEREIX_EINA("identify");
    const Imatge rgb = ImatgeProva(45, 17, 3, 7);
    const Imatge gris = ImatgeProva(16, 9, 1, 8);
    Escriu("rgb.ppm", EscriuPNM(rgb));
    Escriu("gris.pgm", EscriuPNM(gris));
    struct Cas {
        const Imatge* im;
        const char* pnm;
        uint16_t qualitat;
        const char* qualitat_cjpeg;
        int components;
    };
    const std::vector<Cas> casos = {
        {&rgb, "rgb.ppm", 75, "75", 3}, {&rgb, "rgb.ppm", 95, "95", 3},   {&gris, "gris.pgm", 50, "50", 1},
        {&rgb, "rgb.ppm", 0, "1", 3},   {&rgb, "rgb.ppm", 300, "100", 3},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(std::string(cas.pnm) + " q" + std::to_string(cas.qualitat));
        ASSERT_EQ(EscriuJPEG("sortida.jpg", *cas.im, cas.qualitat, cas.components), 0);
        const std::optional<std::string> esperat =
            Executa({"cjpeg", "-quality", cas.qualitat_cjpeg, L(cas.pnm).string()});
        ASSERT_TRUE(esperat);
        EXPECT_TRUE(Llegeix("sortida.jpg") == *esperat);
        // identify's estimate of the quality is only meaningful above 1.
        EXPECT_EQ(Executa({"identify", "-format", "%w %h %[colorspace]", L("sortida.jpg").string()}),
                  std::to_string(cas.im->amplada) + " " + std::to_string(cas.im->alcada) +
                      (cas.components == 1 ? " Gray" : " sRGB"));
        if (cas.qualitat > 1 && cas.qualitat <= 100) {
            EXPECT_EQ(Executa({"identify", "-format", "%Q", L("sortida.jpg").string()}), cas.qualitat_cjpeg);
        }
    }
    // Two components write RGB; one component of an RGB image writes grey.
    ASSERT_EQ(EscriuJPEG("dos.jpg", rgb, 75, 2), 0);
    int comp = 0;
    EXPECT_EQ(DonaMidesFitxerJPEG(C("dos.jpg"), nullptr, nullptr, &comp), 0);
    EXPECT_EQ(comp, 3);
    // Quality 1 draws the library's own caution, as cjpeg's does.
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{
                                  "Caution: quantization tables are too coarse for baseline JPEG (C:\\sortida.jpg)\n"});
}

// Planes interleaved into pixels at every width around the 16-pixel steps,
// from planes that do not start on a 16-byte boundary; the bytes past the
// row stay untouched.
TEST(EntrellacaPlans, CadaAmpladaDonaElsPixelsEnOrdre)
{
    for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{15}, size_t{16}, size_t{17}, size_t{31},
                           size_t{32}, size_t{33}, size_t{47}, size_t{48}, size_t{100}, size_t{8000}}) {
        SCOPED_TRACE("n " + std::to_string(n));
        std::vector<uint8_t> plans[3];
        for (int k = 0; k < 3; ++k) {
            plans[k].resize(n + 1);
            for (size_t x = 0; x < n + 1; ++x)
                plans[k][x] = static_cast<uint8_t>(x * 7 + static_cast<size_t>(k) * 85 + x / 256);
        }
        std::vector<uint8_t> desti(3 * n + 5, 0xA5);
        EntrellacaPlans(plans[0].data() + 1, plans[1].data() + 1, plans[2].data() + 1, n, desti.data() + 1);
        std::vector<uint8_t> esperat(3 * n + 5, 0xA5);
        for (size_t x = 0; x < n; ++x)
            for (size_t k = 0; k < 3; ++k)
                esperat[1 + 3 * x + k] = plans[k][x + 1];
        EXPECT_EQ(desti, esperat);
    }
}

// A minimal JFIF header in front of a cjpeg stream: the APP0 density fields.
std::string AmbDensitat(std::string jpeg, int unitat, int x, int y)
{
    // cjpeg writes APP0 right after SOI: FF D8 FF E0 len(2) "JFIF\0" ver(2) unit x(2) y(2)
    jpeg[13] = static_cast<char>(unitat);
    jpeg[14] = static_cast<char>(x >> 8);
    jpeg[15] = static_cast<char>(x);
    jpeg[16] = static_cast<char>(y >> 8);
    jpeg[17] = static_cast<char>(y);
    return jpeg;
}

TEST_F(ProvaJPEG, ResolucioJFIF)
{
    REQUEREIX_EINA("cjpeg");
    Escriu("g.pgm", EscriuPNM(ImatgeProva(8, 8, 1)));
    const std::optional<std::string> base = Executa({"cjpeg", L("g.pgm").string()});
    ASSERT_TRUE(base);
    ASSERT_EQ(base->substr(6, 5), std::string("JFIF\0", 5));
    struct Cas {
        int unitat, x, y;
        double rx, ry;
    };
    for (const Cas& cas : std::vector<Cas>{{2, 100, 50, 254.0, 127.0}, {1, 300, 150, 300.0, 150.0}, {0, 1, 1, 0.0, 0.0}}) {
        Escriu("d.jpg", AmbDensitat(*base, cas.unitat, cas.x, cas.y));
        double rx = -1, ry = -1;
        int c = 0;
        EXPECT_EQ(DonaMidesIResolucioFitxerJPEG(C("d.jpg"), nullptr, nullptr, &c, &rx, &ry), 0);
        EXPECT_DOUBLE_EQ(rx, cas.rx);
        EXPECT_DOUBLE_EQ(ry, cas.ry);
        EXPECT_EQ(DonaResolucioFitxerJPEG(C("d.jpg"), &rx, &ry), 0);
        EXPECT_DOUBLE_EQ(rx, cas.rx);
    }
    // No JFIF marker at all: zeros.
    std::string sense = *base;
    sense.erase(2, 2 + 16);
    Escriu("sense.jpg", sense);
    double rx = -1, ry = -1;
    EXPECT_EQ(DonaResolucioFitxerJPEG(C("sense.jpg"), &rx, &ry), 0);
    EXPECT_EQ(rx, 0.0);
    EXPECT_EQ(ry, 0.0);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaJPEG, FitxersDolents)
{
    REQUEREIX_EINA("cjpeg");
    // Missing: message 3 from each query, 0 bits.
    int c = 7;
    EXPECT_EQ(DonaMidesFitxerJPEG(C("no_hi_es.jpg"), nullptr, nullptr, &c), 1);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(DonaBitsPixelFitxerJPEG(C("no_hi_es.jpg")), 0);
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{"Cannot open C:\\no_hi_es.jpg file.",
                                                        "Cannot open C:\\no_hi_es.jpg file."}));

    // Not a JPEG: the library's message with the name, a failure returned.
    Escriu("text.jpg", "hello, not an image");
    EXPECT_EQ(DonaMidesFitxerJPEG(C("text.jpg"), nullptr, nullptr, &c), 1);
    EXPECT_FALSE(LlegeixFiles("text.jpg"));
    std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 2u);
    EXPECT_EQ(textos[0], "Not a JPEG file: starts with 0x68 0x65 (C:\\text.jpg)\n");

    // Truncated: every row is delivered, with one warning.
    Escriu("g.ppm", EscriuPNM(ImatgeProva(64, 64, 3)));
    const std::optional<std::string> jpeg = Executa({"cjpeg", L("g.ppm").string()});
    ASSERT_TRUE(jpeg);
    Escriu("tallat.jpg", jpeg->substr(0, jpeg->size() / 2));
    int files = 0;
    ASSERT_TRUE(LlegeixFiles("tallat.jpg", &files));
    EXPECT_EQ(files, 64);
    textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_NE(textos[0].find("Premature end of JPEG file (C:\\tallat.jpg)"), std::string::npos) << textos[0];

    // A row past the last: 1, and the library's warning once.
    std::FILE* f = ObreFitxer(C("g.ppm"), "rb");
    std::fclose(f);
    Escriu("bo.jpg", *jpeg);
    f = ObreFitxer(C("bo.jpg"), "rb");
    LectorFilesJPEG* l = ObreLectorFilesJPEG(f, C("bo.jpg"));
    ASSERT_NE(l, nullptr);
    std::vector<uint8_t> p(64 * 3);
    PlansFila plans;
    for (int k = 0; k < 3; ++k)
        plans.Pla[k] = p.data() + 64 * k;
    for (int y = 0; y < 64; ++y)
        ASSERT_EQ(LlegeixFilaJPEG(l, plans), 0);
    EXPECT_EQ(LlegeixFilaJPEG(l, plans), 1);
    EXPECT_EQ(LlegeixFilaJPEG(l, plans), 1);
    TancaLectorFilesJPEG(l);
    // Closing before the last row is no error either.
    std::rewind(f);
    l = ObreLectorFilesJPEG(f, C("bo.jpg"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(LlegeixFilaJPEG(l, plans), 0);
    TancaLectorFilesJPEG(l);
    std::fclose(f);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Application transferred too many scanlines (C:\\bo.jpg)\n"});
}

// Images that their files plainly cannot hold (a Huffman code of a bit at
// least for each 8 x 8 block) are refused before anything is decoded, with
// both sizes; the decoder's large buffers, and the planes of a whole image,
// are bound by JPEGMEM, else 1000 MB, whatever the machine's memory.
TEST_F(ProvaJPEG, ImatgesQueElFitxerNoPotContenir)
{
    const std::string gris = JPEGFet(8, 8, 1), progressiu = JPEGFet(8, 8, 3, true),
                      aritmetic = JPEGFet(8, 8, 3, true, true);
    const std::string imatge = "The image C:\\cas.jpg declares 65500 x 65500 pixels, more than its file of ";
    struct Cas {
        const char* nom;
        std::string bytes;
        const char* jpegmem;  // or unset
        bool planar;  // the whole image, else a row reader
        std::string text;
    };
    const std::vector<Cas> casos = {
        {"baseline", CanviaMidaJPEG(gris, 65500, 65500), nullptr, false,
         imatge + std::to_string(gris.size()) + " bytes can hold."},
        {"baseline, whole", CanviaMidaJPEG(gris, 65500, 65500), nullptr, true,
         imatge + std::to_string(gris.size()) + " bytes can hold."},
        {"progressive", CanviaMidaJPEG(progressiu, 65500, 65500), nullptr, false,
         imatge + std::to_string(progressiu.size()) + " bytes can hold."},
        // Coefficients of 1.5 blocks a 64 pixels (4:2:0), 128 bytes a block.
        {"arithmetic", CanviaMidaJPEG(aritmetic, 65500, 65500), nullptr, false,
         "Decoding the image C:\\cas.jpg needs 12873 MB of memory, more than the 1000 MB allowed (JPEGMEM)."},
        {"arithmetic under JPEGMEM", CanviaMidaJPEG(aritmetic, 2000, 2000), "5m", false,
         "Decoding the image C:\\cas.jpg needs 12 MB of memory, more than the 5 MB allowed (JPEGMEM)."},
        {"planes under JPEGMEM", JPEGFet(1000, 1000, 3), "2000", true,
         "Decoding the image C:\\cas.jpg needs 3 MB of memory, more than the 2 MB allowed (JPEGMEM)."},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Escriu("cas.jpg", cas.bytes);
        if (cas.jpegmem)
            setenv("JPEGMEM", cas.jpegmem, 1);
        std::FILE* f = ObreFitxer(C("cas.jpg"), "rb");
        ASSERT_NE(f, nullptr);
        if (cas.planar) {
            EXPECT_EQ(LlegeixImatgeJPEGPlanar(f, C("cas.jpg"), nullptr), nullptr);
        } else {
            LectorFilesJPEG* l = ObreLectorFilesJPEG(f, C("cas.jpg"));
            EXPECT_EQ(l, nullptr);
            TancaLectorFilesJPEG(l);
        }
        std::fclose(f);
        unsetenv("JPEGMEM");
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>{cas.text});
    }
    // Within the limits they read.
    Escriu("cas.jpg", CanviaMidaJPEG(aritmetic, 2000, 2000));
    EXPECT_TRUE(LlegeixFiles("cas.jpg"));
    Escriu("cas.jpg", JPEGFet(1000, 1000, 3));
    std::FILE* f = ObreFitxer(C("cas.jpg"), "rb");
    EXPECT_NE(LlegeixImatgeJPEGPlanar(f, C("cas.jpg"), nullptr), nullptr);
    std::fclose(f);
}

// A reader gives every row of a file whose data ends early, and tells the
// rows its data held from those the library made up past them: the end of
// the file, or a scan cut short by the end-of-image marker.
TEST_F(ProvaJPEG, FilesMesEnllaDeLesDades)
{
    // The data of 32 rows of 400, declaring 100, with bytes after its end.
    std::string curt = CanviaMidaJPEG(JPEGFet(400, 32, 1), 400, 100);
    curt.resize(curt.size() + 1000, '\0');
    const std::string foto = JPEGFet(1600, 1200, 3);
    struct Cas {
        const char* nom;
        std::string bytes;
        uint32_t alcada, minim_dades, maxim_dades;
        const char* avis;  // the one warning, or none
    };
    const std::vector<Cas> casos = {
        {"whole", foto, 1200, 1200, 1200, nullptr},
        {"cut at 60%", foto.substr(0, foto.size() * 6 / 10), 1200, 1200 * 4 / 10, 1200 * 8 / 10,
         "Premature end of JPEG file (C:\\cas.jpg)\n"},
        {"scan ended by its marker", curt, 100, 32, 32,
         "Corrupt JPEG data: premature end of data segment (C:\\cas.jpg)\n"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Escriu("cas.jpg", cas.bytes);
        std::FILE* f = ObreFitxer(C("cas.jpg"), "rb");
        ASSERT_NE(f, nullptr);
        LectorFilesJPEG* l = ObreLectorFilesJPEG(f, C("cas.jpg"));
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->Objecte.output_height, cas.alcada);
        std::vector<uint8_t> fila(size_t{l->Objecte.output_width} * 3);
        uint32_t inventades_abans = 0;
        for (uint32_t y = 0; y < cas.alcada; ++y) {
            ASSERT_EQ(LlegeixFilaJPEGEntrellacada(l, fila.data()), 0);
            // Rows are made up from the first one past the data on.
            EXPECT_EQ(l->FilesInventades - inventades_abans, y >= l->FilesAmbDades ? 1u : 0u) << y;
            inventades_abans = l->FilesInventades;
        }
        EXPECT_GE(l->FilesAmbDades, cas.minim_dades);
        EXPECT_LE(l->FilesAmbDades, cas.maxim_dades);
        EXPECT_EQ(l->FilesInventades, cas.alcada - l->FilesAmbDades);
        TancaLectorFilesJPEG(l);
        std::fclose(f);
        const std::vector<std::string> textos = TextsQuadres();
        if (cas.avis)
            EXPECT_EQ(textos, std::vector<std::string>{cas.avis});
        else
            EXPECT_TRUE(textos.empty());
    }
}

// A JPEG of 2 components (or of 5: the library names a colour space for
// neither) gets one answer from every reader of the library: the refusal
// that names the file and the count, one box, and nothing written.
TEST_F(ProvaJPEG, EspaiDeColorDesconegutRefusatPerTotsElsCamins)
{
    for (const int components : {2, 5}) {
        SCOPED_TRACE(components);
        // More than 4 components take a scan each: a progressive file.
        Escriu("dos.jpg", JPEGFet(8, 4, components, components > 4));
        const std::string nom = C("dos.jpg");
        const std::string refus = "The JPEG image " + nom + " has " + std::to_string(components) +
                                  " components in an unknown colour space: only grey images (1 component) and "
                                  "colour images (3 or 4 components) are read.";
        struct Cami {
            const char* nom;
            std::function<bool()> refusa;
        };
        const std::vector<Cami> camins = {
            {"sizes",
             [&] {
                 int c = 0, f = 0, comp = 9;
                 return DonaMidesFitxerJPEG(nom, &c, &f, &comp) == 1;
             }},
            {"sizes and resolution",
             [&] {
                 int comp = 9;
                 double x = 0, y = 0;
                 return DonaMidesIResolucioFitxerJPEG(nom, nullptr, nullptr, &comp, &x, &y) == 1;
             }},
            {"resolution",
             [&] {
                 double x = 0, y = 0;
                 return DonaResolucioFitxerJPEG(nom, &x, &y) == 1;
             }},
            {"bits per pixel", [&] { return DonaBitsPixelFitxerJPEG(nom) == 0; }},
            {"description",
             [&] {
                 std::unique_ptr<MetaDadesCapa> md;
                 return CreaMetaDadesRasterDeJPEG(nom, md) == 1 && !md;
             }},
            {"description of an open file",
             [&] {
                 std::unique_ptr<MetaDadesCapa> md;
                 std::FILE* f = ObreFitxer(nom, "rb");
                 const bool r = f && CreaMetaDadesRasterDeJPEG(f, nom, md) == 1 && !md;
                 if (f)
                     std::fclose(f);
                 return r;
             }},
            {"layer metadata",
             [&] {
                 std::unique_ptr<MetaDadesCapa> md;
                 const int32_t bits = LlegeixMetaDades(nom, md, nullptr, 0);
                 return (bits & MD_NO_LLEGIDA) != 0;
             }},
            {"row reader",
             [&] {
                 std::FILE* f = ObreFitxer(nom, "rb");
                 LectorFilesJPEG* l = f ? ObreLectorFilesJPEG(f, nom) : nullptr;
                 const bool r = f && !l;
                 TancaLectorFilesJPEG(l);
                 if (f)
                     std::fclose(f);
                 return r;
             }},
            {"whole image",
             [&] {
                 std::FILE* f = ObreFitxer(nom, "rb");
                 const bool r = f && !LlegeixImatgeJPEGPlanar(f, nom, nullptr);
                 if (f)
                     std::fclose(f);
                 return r;
             }},
        };
        for (const Cami& c : camins) {
            SCOPED_TRACE(c.nom);
            EXPECT_TRUE(c.refusa());
            EXPECT_EQ(TextsQuadres(), std::vector<std::string>{refus});
        }
        // Conversions to the other formats write nothing.
        for (const char* sortida : {"o.img", "o.gif", "o.bmp"}) {
            SCOPED_TRACE(sortida);
            EXPECT_EQ(ConverteixJPEGAFormat(nom, C(sortida), std::nullopt, std::nullopt, 0, 1, 1, 0), 1);
            EXPECT_EQ(TextsQuadres(), std::vector<std::string>{refus});
            EXPECT_FALSE(Existeix(sortida));
            EXPECT_FALSE(Existeix("oI.rel"));
        }
    }
}

// A caller that gives fewer planes than a colour row fills gets a failure,
// never a write through a null plane; given all three the row reads.
TEST_F(ProvaJPEG, MenysPlansQueComponentsFalla)
{
    Escriu("color.jpg", JPEGFet(8, 4, 3));
    std::FILE* f = ObreFitxer(C("color.jpg"), "rb");
    ASSERT_NE(f, nullptr);
    LectorFilesJPEG* l = ObreLectorFilesJPEG(f, C("color.jpg"));
    ASSERT_NE(l, nullptr);
    std::vector<uint8_t> p0(8, 0xA5), p1(8), p2(8);
    PlansFila plans;
    plans.Pla[0] = p0.data();
    EXPECT_EQ(LlegeixFilaJPEG(l, plans), 1);
    EXPECT_EQ(p0, std::vector<uint8_t>(8, 0xA5));
    plans.Pla[1] = p1.data();
    EXPECT_EQ(LlegeixFilaJPEG(l, plans), 1);
    plans.Pla[2] = p2.data();
    EXPECT_EQ(LlegeixFilaJPEG(l, plans), 0);
    TancaLectorFilesJPEG(l);
    std::fclose(f);
    EXPECT_TRUE(TextsQuadres().empty());
}

// The plain destination: a half-scale decompression of 1001 x 1001 gives
// rows of 501, colour kept, grey quantised.
int DescomprimeixAmbDesti(std::FILE* f, int* amplada, int* alcada, int* components, bool* quantitzat)
{
    struct Objecte {
        GestorErrorsJPEG g{};
        jpeg_decompress_struct d{};
    };
    static Objecte o;
    o = Objecte{};
    if (setjmp(o.g.PuntRecuperacio)) {
        jpeg_destroy_decompress(&o.d);
        return 1;
    }
    o.g.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o.d, &o.g, "desti");
    jpeg_stdio_src(&o.d, f);
    jpeg_read_header(&o.d, TRUE);
    o.d.scale_num = 1;
    o.d.scale_denom = 2;
    DestiFilesJPEG* m = IniciaDestiFilesJPEG(&o.d);
    jpeg_start_decompress(&o.d);
    (*m->ComencaSortida)(&o.d, m);
    int files = 0;
    while (o.d.output_scanline < o.d.output_height) {
        const JDIMENSION n = jpeg_read_scanlines(&o.d, m->FilesMostres, m->AlcadaFilesMostres);
        (*m->EscriuFiles)(&o.d, m, n);
        files += static_cast<int>(n);
    }
    (*m->AcabaSortida)(&o.d, m);
    *amplada = static_cast<int>(o.d.output_width);
    *alcada = files;
    *components = o.d.output_components;
    *quantitzat = o.d.quantize_colors;
    jpeg_finish_decompress(&o.d);
    jpeg_destroy_decompress(&o.d);
    return 0;
}

TEST_F(ProvaJPEG, DestiFilesMeitat)
{
    for (const int c : {3, 1}) {
        ASSERT_EQ(EscriuJPEG("gran.jpg", ImatgeProva(1001, 1001, c), 75, c), 0);
        std::FILE* f = ObreFitxer(C("gran.jpg"), "rb");
        int amplada = 0, alcada = 0, components = 0;
        bool quantitzat = false;
        ASSERT_EQ(DescomprimeixAmbDesti(f, &amplada, &alcada, &components, &quantitzat), 0);
        std::fclose(f);
        EXPECT_EQ(amplada, 501);
        EXPECT_EQ(alcada, 501);
        EXPECT_EQ(components, c);
        EXPECT_EQ(quantitzat, c == 1);
    }
}

}  // namespace
