// Raster bands as compression source and decompression destination: the
// mapping of values onto colour indices (range, palettes, reserved NODATA
// index), the JFIF density, the three-band sources, and the raster
// destination with its colour map as DBF (read by python3-dbfread) or text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/paleta.h"
#include "docrel/metadata.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "dbf/bandes.h"
#include "imatges/jpeg_vx.h"
#include "imatges/rstjpeg.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "raster/dudode.h"

namespace {

// Exercises the two adapters between raster bands and libjpeg without going through a whole
// conversion. For the source, Font and ConduceixFont play the part of the compressor: they start
// the module, ask for every row and keep the samples in a Sortida. For the destination,
// ConduceixDesti decompresses a JPEG made by EscriuJPEG into band files, which are then read back.
// Fatal libjpeg errors return by longjmp to the setjmp of the function in charge, so the libjpeg
// objects live on the heap, outside its frame. The band metadata is input for the source, while
// the destination fills it in.
class ProvaRstJPEG : public ProvaUnitatC {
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
    void TearDown() override
    {
        // The INI cache and the interface state outlive a single test, so they are reset before
        // the base class takes its environment down.
        ReiniciaCauINI();
        ReiniciaIU();
        ProvaUnitatC::TearDown();
    }
};

// Metadata for one layer with the given number of bands and size. The last parameter is the cell
// type code; the tests use 1 for byte bands and 4 for the real one.
std::unique_ptr<MetaDadesCapa> Capa(size_t bandes, int32_t columnes, int32_t files, int codi)
{
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, bandes, std::string("C:\\b.img"), columnes, files, true,
                            codi, std::nullopt);
    return md;
}

struct Sortida {
    // It is 2 when LlegeixFiles does not deliver a row.
    int codi = 0;  // 0, or 1 after a fatal error
    std::vector<uint8_t> mostres;  // rows one after another
    int components = 0;
    int32_t colors = -1;
    // The -1 here and below cannot come from the byte or the densities copied at the end of a run,
    // so it shows that the run did not get that far.
    int reservat = -1;
    int unitat = -1, dx = -1, dy = -1;
};

// The compressor keeps a pointer to the error manager, so both are held together and last equally
// long. Neither is a local of the function that calls setjmp, so their contents are still valid
// after a longjmp.
struct ObjecteFont {
    GestorErrorsJPEG gestor{};
    jpeg_compress_struct c{};
};

struct ArgumentsFont {
    const char* paleta = nullptr;
    const uint8_t* dades = nullptr;  // memory source; else the file source
    std::FILE* fitxers[3] = {nullptr, nullptr, nullptr};
    double densitat = 0;
    // When false, the source gets no place to put a colour map and delivers RGB triples instead of
    // indices.
    bool index = true;
};

// Drives a band source over every row; the recovery point lives here.
int ConduceixFont(ObjecteFont* o, const MetaDadesCapa* md, const ArgumentsFont* a, Sortida* s)
{
    // Returns 0 at first and another value when a fatal error jumps back. This branch uses only
    // the parameters, because locals changed after setjmp have no reliable value here.
    if (setjmp(o->gestor.PuntRecuperacio)) {
        jpeg_destroy_compress(&o->c);
        s->codi = 1;
        return 1;
    }
    // Set only once setjmp has filled the recovery point; a jump before that would go to an
    // undefined place.
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteCompressioJPEG(&o->c, &o->gestor, "banda");
    // jpeg_set_defaults chooses the JPEG colour space from the input one, so this has to be set
    // first.
    o->c.in_color_space = JCS_RGB;
    o->c.input_components = 3;
    jpeg_set_defaults(&o->c);
    // Marks that the source must leave alone when there is no density factor. They come after
    // jpeg_set_defaults, which would overwrite them.
    o->c.density_unit = 7;
    o->c.X_density = o->c.Y_density = 77;
    JSAMPARRAY mapa = nullptr;
    uint8_t reservat = 0;
    ModulFontJPEG* m;
    if (a->dades) {
        m = IniciaFontBandaRasterJPEG(&o->c, a->paleta, a->dades, md, 0, a->densitat, a->index ? &mapa : nullptr,
                                      &s->colors, &reservat);
        m->FitxerEntrada = nullptr;
    } else {
        m = IniciaFontBandesRasterJPEG(&o->c, a->paleta, 0, a->fitxers[1], 1, a->fitxers[2], 2, md, a->densitat,
                                       a->index ? &mapa : nullptr, &s->colors, &reservat);
        // The first band's file goes in through the module, while the other two were passed as
        // arguments.
        m->FitxerEntrada = a->fitxers[0];
    }
    (*m->ComencaEntrada)(&o->c, m);
    // Read only now, because the source replaces the 3 set above with 1 when it delivers indices.
    s->components = o->c.input_components;
    const size_t mida = static_cast<size_t>(o->c.image_width) * static_cast<size_t>(o->c.input_components);
    for (JDIMENSION y = 0; y < o->c.image_height; ++y) {
        if ((*m->LlegeixFiles)(&o->c, m) != 1) {
            s->codi = 2;
            break;
        }
        // The module gives one row at a time in FilesMostres[0], so the samples are copied before
        // the next call.
        s->mostres.insert(s->mostres.end(), m->FilesMostres[0], m->FilesMostres[0] + mida);
    }
    (*m->AcabaEntrada)(&o->c, m);
    s->reservat = reservat;
    s->unitat = o->c.density_unit;
    s->dx = o->c.X_density;
    s->dy = o->c.Y_density;
    // Compression itself was never started, so the object is destroyed without a call to
    // jpeg_finish_compress.
    jpeg_destroy_compress(&o->c);
    return 0;
}

// Runs one source from start to end. A fatal error does not leave this function: it shows as codi
// 1 in the result.
Sortida Font(const MetaDadesCapa& md, const ArgumentsFont& a)
{
    Sortida s;
    auto o = std::make_unique<ObjecteFont>();
    ConduceixFont(o.get(), &md, &a, &s);
    return s;
}

// One row of band values with the indices expected for them. The reserved index is the one kept
// for cells without data.
struct CasMapa {
    const char* nom;
    double minim, maxim;
    int te_nodata;
    double nodata;
    const char* paleta;  // file under C:\ or null
    std::vector<uint8_t> valors;
    std::vector<uint8_t> index;
    int reservat;
    int32_t colors;
};

// Checks how byte values become colour indices, with the statistics, the NODATA value and the
// palette of the band changed from case to case.
TEST_F(ProvaRstJPEG, FontDeMemoriaIndexs)
{
    // 16 entries, entry 5 the NODATA one; and 4 entries, the last NODATA.
    // (written with numeric keys: the no-data entry gets a blank key)
    {
        PaletaColors p;
        p.n_colors = 16;
        ASSERT_EQ(ReservaPaleta(p, PALETA_CLAUS_NUMERIQUES), 0);
        for (uint32_t i = 0; i < 16; ++i) {
            p.ClauNumerica[i] = i;
            p.R[i] = static_cast<uint8_t>(i * 10);
        }
        p.Marca[5] = MARCA_PALETA_NODATA;
        ASSERT_EQ(EscriuPaleta(C("p16.dbf"), p, PALETA_CLAUS_NUMERIQUES), 0);
        // The same palette is cut down to its first four entries, with keys 0 to 3. Every vector
        // has to follow n_colors, and assign also clears the old marks before entry 3 gets its
        // own.
        p.n_colors = 4;
        p.ClauNumerica.resize(4);
        p.R.resize(4);
        p.G.resize(4);
        p.B.resize(4);
        p.Marca.assign(4, 0);
        p.Marca[3] = MARCA_PALETA_NODATA;
        ASSERT_EQ(EscriuPaleta(C("p4.dbf"), p, PALETA_CLAUS_NUMERIQUES), 0);
    }
    // Not a readable palette, so the source has to fall back on the 256 greys.
    Escriu("dolenta.p25", "x\n");
    // Without a palette 255 is reserved, so a valid 255 drops to 254, while a 255 that is NODATA
    // stays. NODATA -1 matches the byte 255. A range up to 1000 does not fit the indices and is
    // scaled: 100 gives 25 and 255 gives 65; a range up to 10 is left as it is. With a palette,
    // values beyond the end take the last entry that is not reserved: 200 gives 15 with 16
    // entries, and 9 gives 2 with four, since 3 is reserved.
    const std::vector<CasMapa> casos = {
        {"0-255 sense paleta", 0, 255, 0, 0, nullptr, {0, 7, 254, 255}, {0, 7, 254, 254}, 255, 256},
        {"0-200 NODATA 255", 0, 200, 1, 255, nullptr, {0, 200, 255}, {0, 200, 255}, 255, 256},
        {"sense estadistics", 1e300, -1e300, 0, 0, nullptr, {0, 9, 255}, {0, 9, 254}, 255, 256},
        {"escalat", 0, 1000, 0, 0, nullptr, {0, 100, 255}, {0, 25, 65}, 255, 256},
        {"NODATA -1 pren 255", 0, 10, 1, -1, nullptr, {255, 3}, {255, 3}, 255, 256},
        {"NODATA NaN", 0, 10, 1, NAN, nullptr, {0, 10}, {0, 10}, 255, 256},
        {"paleta 16 amb NODATA 5", 0, 15, 0, 0, "p16.dbf", {0, 5, 15, 200}, {0, 5, 15, 15}, 5, 16},
        {"paleta 4 amb NODATA al final", 0, 3, 1, 3, "p4.dbf", {0, 2, 3, 9}, {0, 2, 3, 2}, 3, 4},
        {"paleta illegible: grisos", 0, 255, 0, 0, "dolenta.p25", {255}, {254}, 255, 256},
    };
    for (const CasMapa& c : casos) {
        SCOPED_TRACE(c.nom);
        std::unique_ptr<MetaDadesCapa> md = Capa(1, static_cast<int32_t>(c.valors.size()), 1, 1);
        ASSERT_TRUE(md);
        DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[0];
        // A minimum of 1e300 above a maximum of -1e300 stands for a band without statistics; its
        // values are taken as they are.
        b.Estadistics.Minim = c.minim;
        b.Estadistics.Maxim = c.maxim;
        b.TeNODATA = static_cast<unsigned char>(c.te_nodata);
        b.NODATA = c.nodata;
        // This string has to outlive the call to Font, because the arguments only keep a pointer
        // to its text.
        const std::string paleta = c.paleta ? C(c.paleta) : std::string();
        ArgumentsFont a;
        a.paleta = c.paleta ? paleta.c_str() : nullptr;
        a.dades = c.valors.data();
        const Sortida s = Font(*md, a);
        EXPECT_EQ(s.codi, 0) << ::testing::PrintToString(TextsQuadres());
        EXPECT_EQ(s.components, 1);
        EXPECT_EQ(s.mostres, c.index);
        EXPECT_EQ(s.reservat, c.reservat);
        EXPECT_EQ(s.colors, c.colors);
        EXPECT_EQ(s.unitat, 7);  // no density factor: untouched
    }
}

// With no colour map each value is repeated in the three components, and the limit of 254 still
// holds: 255 comes out as 254, 254, 254.
TEST_F(ProvaRstJPEG, FontDeMemoriaRGBIDensitat)
{
    std::unique_ptr<MetaDadesCapa> md = Capa(1, 3, 1, 1);
    ASSERT_TRUE(md);
    ConjuntBandesDe(*md).Bandes[0].Estadistics.Minim = 0;
    ConjuntBandesDe(*md).Bandes[0].Estadistics.Maxim = 255;
    md->AspectesTecnics.CostatCellaX = 10;
    md->SRHoritzontal.unitats = "m";
    const uint8_t valors[3] = {0, 10, 255};
    ArgumentsFont a;
    a.dades = valors;
    a.index = false;
    a.densitat = 0.01;  // 10 m x 0.01 = 10 cm a dot
    const Sortida s = Font(*md, a);
    EXPECT_EQ(s.components, 3);
    EXPECT_EQ(s.mostres, (std::vector<uint8_t>{0, 0, 0, 10, 10, 10, 254, 254, 254}));
    // In JFIF, unit 2 means dots per centimetre. Both axes get the density although the test gives
    // only the cell side in X.
    EXPECT_EQ(s.unitat, 2);
    EXPECT_EQ(s.dx, 10);
    EXPECT_EQ(s.dy, 10);
}

// A band file of one row of the values in the type.
void EscriuBanda(const std::string& linux, const std::vector<double>& valors, TipusCellaIMG tipus)
{
    std::FILE* f = std::fopen(linux.c_str(), "wb");
    // In a helper, ASSERT leaves only the helper; the test that called it goes on.
    ASSERT_TRUE(f);
    // Bytes in the row: five real cells of 4 bytes make the 20 that the next test puts in
    // MidaFila, and two byte cells make 2.
    const uint32_t mida = static_cast<uint32_t>(valors.size() * DonaBytesValorIMG(tipus));
    EXPECT_EQ(EscriuFilaIMGDouble(f, valors.data(), 1, static_cast<int32_t>(valors.size()), tipus, mida), 0);
    std::fclose(f);
}

// The same mapping with the values read from files, first one real band and then three byte bands
// joined into RGB.
TEST_F(ProvaRstJPEG, FontDeFitxers)
{
    // A real band from 0 to 1, scaled over 0 to 254; NaN cells and NODATA
    // take the reserved index.
    EscriuBanda(L("r.img").string(), {0.0, 0.5, 1.0, NAN, 0.25}, IMG_REAL);
    std::unique_ptr<MetaDadesCapa> md = Capa(1, 5, 1, 4);
    ASSERT_TRUE(md);
    DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[0];
    b.Estadistics.Minim = 0;
    b.Estadistics.Maxim = 1;
    b.TeNODATA = 1;
    // The value 0.25 lies within the range, so it takes index 255 only because it equals NODATA.
    // The NaN cell takes the same index without being declared.
    b.NODATA = 0.25;
    b.MidaFila = 20;
    {
        std::FILE* f = std::fopen(L("r.img").c_str(), "rb");
        ArgumentsFont a;
        a.fitxers[0] = f;
        const Sortida s = Font(*md, a);
        std::fclose(f);
        EXPECT_EQ(s.codi, 0);
        EXPECT_EQ(s.mostres, (std::vector<uint8_t>{0, 128, 254, 255, 255}));
    }
    // Three byte bands give RGB rows; a short file gives no row.
    std::unique_ptr<MetaDadesCapa> md3 = Capa(3, 2, 1, 1);
    for (int k = 0; k < 3; ++k) {
        // The source needs the file name only to mention it in a message, as the last part of this
        // test checks; the data comes through the open streams.
        ConjuntBandesDe(*md3).Bandes[static_cast<size_t>(k)].NomFitxer = C("c" + std::to_string(k) + ".img");
        EscriuBanda(L("c" + std::to_string(k) + ".img").string(), {10.0 + k, 20.0 + k}, IMG_BYTE);
    }
    std::FILE* f[3];
    for (int k = 0; k < 3; ++k)
        f[k] = std::fopen(L("c" + std::to_string(k) + ".img").c_str(), "rb");
    ArgumentsFont a;
    for (int k = 0; k < 3; ++k)
        a.fitxers[k] = f[k];
    Sortida s = Font(*md3, a);
    EXPECT_EQ(s.codi, 0);
    EXPECT_EQ(s.components, 3);
    // The bands hold {10, 20}, {11, 21} and {12, 22}; the row takes one value from each band for
    // every pixel.
    EXPECT_EQ(s.mostres, (std::vector<uint8_t>{10, 11, 12, 20, 21, 22}));
    for (std::FILE* x : f)
        std::fclose(x);
    // The third band of type integer: message 150 naming its file, failure.
    const TipusDadaRaster* enter = nullptr;
    ASSERT_TRUE(DonaTipusDadaRasterDeCodi(enter, 2));
    // Only the metadata changes and the file still holds bytes, so the refusal must come from the
    // declared type.
    ConjuntBandesDe(*md3).Bandes[2].TipusDades = enter;
    // The streams of the first run are closed, so the files are opened again and the arguments
    // must take the new pointers.
    for (int k = 0; k < 3; ++k)
        f[k] = std::fopen(L("c" + std::to_string(k) + ".img").c_str(), "rb");
    for (int k = 0; k < 3; ++k)
        a.fitxers[k] = f[k];
    // Called to empty the list, so that only the messages of the next run are counted.
    TextsQuadres();
    s = Font(*md3, a);
    for (std::FILE* x : f)
        std::fclose(x);
    // Code 1 means that the refusal came back through the recovery point, as a fatal libjpeg
    // error.
    EXPECT_EQ(s.codi, 1);
    const std::vector<std::string> t = TextsQuadres();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "Each component of the RGB composite must be byte\n (C:\\c2.img)");
}

// --- The raster destination -------------------------------------------------------

struct ObjecteDesti {
    GestorErrorsJPEG gestor{};
    jpeg_decompress_struct d{};
};

// The colour map file and its extension go together: the extension selects between DBF and text.
// Both stay null when three bands are written.
struct ArgumentsDesti {
    std::FILE* jpeg = nullptr;
    std::FILE* mapa = nullptr;
    const char* extensio = nullptr;
    std::FILE* bandes[3] = {nullptr, nullptr, nullptr};
    bool gris = false;
    // Divisor of the image size: 2 gives half the width and half the height.
    int escala = 1;
};

// Decompresses a whole JPEG into the bands and returns 1 after a fatal error, in which case colors
// is left as it was.
int ConduceixDesti(ObjecteDesti* o, MetaDadesCapa* md, const ArgumentsDesti* a, int* colors)
{
    if (setjmp(o->gestor.PuntRecuperacio)) {
        jpeg_destroy_decompress(&o->d);
        return 1;
    }
    o->gestor.PuntRecuperacioActiu = true;
    CreaObjecteDescompressioJPEG(&o->d, &o->gestor, "imatge");
    jpeg_stdio_src(&o->d, a->jpeg);
    // Reading the header sets the default output parameters, so the colour space and the scale are
    // changed after it.
    jpeg_read_header(&o->d, TRUE);
    if (a->gris)
        o->d.out_color_space = JCS_GRAYSCALE;
    o->d.scale_denom = static_cast<unsigned>(a->escala);
    // The destination is prepared before jpeg_start_decompress, which fixes the output parameters.
    // ComencaSortida comes after it, when the final size is known.
    DestiRasterJPEG* m =
        IniciaDestiRasterJPEG(&o->d, a->mapa, a->extensio, 0, a->bandes[1], 1, a->bandes[2], 2, md);
    m->FitxerSortida = a->bandes[0];
    jpeg_start_decompress(&o->d);
    (*m->ComencaSortida)(&o->d, m);
    while (o->d.output_scanline < o->d.output_height) {
        // libjpeg may give fewer rows than asked for, so the number it returns is what gets
        // written. The same call advances output_scanline, which ends the loop.
        const JDIMENSION n = jpeg_read_scanlines(&o->d, m->FilesMostres, m->AlcadaFilesMostres);
        (*m->EscriuFiles)(&o->d, m, n);
    }
    (*m->AcabaSortida)(&o->d, m);
    *colors = o->d.actual_number_of_colors;
    // This releases the memory of the image, colour map included, so AcabaSortida has to run
    // before it.
    jpeg_finish_decompress(&o->d);
    jpeg_destroy_decompress(&o->d);
    return 0;
}

// A JPEG of the given size written by the suite's own writer.
void EscriuJPEG(const std::string& programa, int amplada, int alcada, int components)
{
    std::FILE* f = ObreFitxer(programa, "wb");
    ASSERT_TRUE(f);
    EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, programa, components, 90, static_cast<unsigned>(amplada),
                                                   static_cast<unsigned>(alcada));
    ASSERT_TRUE(e);
    // Three planes are filled whatever the number of components, so the same loop serves grey and
    // colour images.
    std::vector<uint8_t> p[3];
    PlansFila plans;
    for (int k = 0; k < 3; ++k) {
        p[k].resize(static_cast<size_t>(amplada));
        plans.Pla[k] = p[k].data();
    }
    for (int y = 0; y < alcada; ++y) {
        // A gradient that differs in each component and wraps at 256: x = 6, y = 1, k = 0 gives
        // 260, stored as 4. It provides enough different colours for a map with more than one
        // entry.
        for (int x = 0; x < amplada; ++x)
            for (int k = 0; k < 3; ++k)
                p[k][static_cast<size_t>(x)] = static_cast<uint8_t>((x * 40 + y * 20 + k * 80) % 256);
        EscriuFilaJPEG(e, plans);
    }
    // The writer has to finish the JPEG while the stream is still open.
    EXPECT_EQ(TancaEscriptorFilesJPEG(e), 0);
    std::fclose(f);
}

// A colour JPEG goes to a single band of indices plus a map file, once for each map format, and
// both files are read back.
TEST_F(ProvaRstJPEG, DestiUnaBandaAmbMapaDBFiText)
{
    EscriuJPEG(C("a.jpg"), 9, 4, 3);
    for (const char* ext : {"DBF", "pal"}) {
        SCOPED_TRACE(ext);
        // Created as 1 by 1 on purpose: the 9 columns and 4 rows checked below can only come from
        // the destination.
        std::unique_ptr<MetaDadesCapa> md = Capa(1, 1, 1, 1);
        const std::string nom_mapa = std::string("mapa.") + ext;
        std::FILE* j = std::fopen(L("a.jpg").c_str(), "rb");
        std::FILE* mapa = std::fopen(L(nom_mapa).c_str(), "wb");
        std::FILE* banda = std::fopen(L("a.img").c_str(), "wb");
        ArgumentsDesti a;
        a.jpeg = j;
        a.mapa = mapa;
        a.extensio = ext;
        a.bandes[0] = banda;
        int colors = 0;
        auto o = std::make_unique<ObjecteDesti>();
        EXPECT_EQ(ConduceixDesti(o.get(), md.get(), &a, &colors), 0);
        // Closing the files writes out what is still in their buffers; they are read back by name
        // below.
        std::fclose(j);
        std::fclose(mapa);
        std::fclose(banda);
        const DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[0];
        EXPECT_EQ(b.Columnes, 9);
        EXPECT_EQ(b.Files, 4);
        ASSERT_TRUE(b.TipusDades);
        EXPECT_EQ(b.TipusDades->Codi, -1);
        EXPECT_EQ(b.Estadistics.Minim, 0);
        // Indices count from 0, so a map of 40 colours has 39 as its maximum.
        EXPECT_EQ(b.Estadistics.Maxim, colors - 1);
        EXPECT_GT(colors, 1);
        // The band reads back as indices below the count.
        std::FILE* r = std::fopen(L("a.img").c_str(), "rb");
        std::vector<double> fila(9);
        for (int y = 0; y < 4; ++y) {
            // The rows are compressed, so they are read as IMG_BYTE_RLE, in agreement with the
            // type the destination put in the metadata.
            ASSERT_EQ(LlegeixFilaIMGDouble(r, fila.data(), 9, IMG_BYTE_RLE, b.MidaFila), 0);
            for (double v : fila)
                EXPECT_LT(v, colors);
        }
        std::fclose(r);
        if (std::string(ext) == "pal") {
            const std::string text = Llegeix(nom_mapa);
            // The text map has one line for each colour, and the key of the last one, followed by
            // a space, must appear in it.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), colors);
            EXPECT_EQ(text.rfind(std::to_string(colors - 1) + " ", std::string::npos) != std::string::npos, true);
            continue;
        }
        // The palette reader reads the DBF map, and so does dbfread.
        PaletaColors p;
        ASSERT_EQ(LlegeixPaleta(C(nom_mapa), p, PALETA_CLAUS_NUMERIQUES), 0);
        EXPECT_EQ(p.n_colors, static_cast<uint32_t>(colors));
        REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
        // The script prints three lines: the fields with type and length, the number of records,
        // and the key and colour of the first one. They are compared below with the palette read
        // by the program's own reader.
        const std::optional<std::string> s = ExecutaPython(
            {"-c",
             "import sys\nfrom dbfread import DBF\nt = DBF(sys.argv[1], load=True)\n"
             "print(' '.join(f.name + ':' + f.type + ':' + str(f.length) for f in t.fields))\n"
             "print(len(t.records))\nr = t.records[0]\nprint(r['CLAUSIMBOL'], r['R_COLOR'], r['G_COLOR'], r['B_COLOR'])\n",
             L(nom_mapa).string()});
        REQUEREIX(s.has_value(), "python3-dbfread is missing");
        EXPECT_EQ(*s, "CLAUSIMBOL:N:3 R_COLOR:N:3 G_COLOR:N:3 B_COLOR:N:3\n" + std::to_string(colors) + "\n0 " +
                          std::to_string(p.R[0]) + " " + std::to_string(p.G[0]) + " " + std::to_string(p.B[0]) + "\n");
    }
}

// Odd sizes show that scaling rounds up: 1001 by 3 at half size gives 501 by 2, not 500 by 1.
TEST_F(ProvaRstJPEG, DestiTresBandesIEscala)
{
    EscriuJPEG(C("g.jpg"), 1001, 3, 1);
    std::unique_ptr<MetaDadesCapa> md = Capa(3, 1, 1, 1);
    std::FILE* j = std::fopen(L("g.jpg").c_str(), "rb");
    std::FILE* b[3];
    for (int k = 0; k < 3; ++k)
        b[k] = std::fopen(L("g" + std::to_string(k) + ".img").c_str(), "wb");
    ArgumentsDesti a;
    a.jpeg = j;
    for (int k = 0; k < 3; ++k)
        a.bandes[k] = b[k];
    a.escala = 2;
    int colors = 0;
    auto o = std::make_unique<ObjecteDesti>();
    EXPECT_EQ(ConduceixDesti(o.get(), md.get(), &a, &colors), 0);
    std::fclose(j);
    for (std::FILE* f : b)
        std::fclose(f);
    for (const DescriptorBanda& x : ConjuntBandesDe(*md).Bandes) {
        EXPECT_EQ(x.Columnes, 501);
        EXPECT_EQ(x.Files, 2);
        EXPECT_EQ(x.TipusDades->Codi, -1);
        // These bands hold intensities and not indices, so the maximum is 255 and does not depend
        // on a number of colours.
        EXPECT_EQ(x.Estadistics.Maxim, 255);
    }
    // A grey image goes to the three bands alike.
    EXPECT_EQ(Llegeix("g0.img"), Llegeix("g1.img"));
    EXPECT_EQ(Llegeix("g0.img"), Llegeix("g2.img"));
    // Three empty files would also be equal, so the comparisons above need this check.
    EXPECT_FALSE(Llegeix("g0.img").empty());

}

}  // namespace
