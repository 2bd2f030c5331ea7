// Windows, runs of rows, map rectangles and the display bitmap of a JPEG 2000
// image on any bytes, as a user's file and a map window reach them (the
// raster converter's window and bitmap commands), and a user's MrSID file.
// The input: byte 0 (bit 0: JP2 boxes or a bare codestream; bit 1: the
// rectangle as four reals rather than fractions of the image; bit 2: the file
// named .sid; bits 3 to 7: the rows of a run, less one), 32 bytes of the
// rectangle (four little-endian reals, or four signed 16-bit fractions of the
// image's extent in 256ths), the window's width and height in pixels (16
// bits each), then the file.
// A .sid file is refused (the layer decodes no MrSID) with nothing measured
// or described, unless its first bytes are those of a JPEG 2000 image, which
// it then is. An image that opens reads in runs of rows as it reads whole;
// a window found for a rectangle lies inside the image as decoded at its
// magnification, within the layer's range, and decodes, at magnification 1
// as the same cells of the whole image; the bitmap of that rectangle has
// the window's size, its header, a grey colour table for 8 bits and, at
// magnification 1, the window's cells bottom-up with the bands reversed;
// a rectangle read decodes or says why. Nothing is written.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "docrel/metadata.h"
#include "fuzz_comu.h"
#include "imatges/mrsid.h"

namespace {

namespace fs = std::filesystem;

// Images past this many samples are only opened.
constexpr uint64_t MAX_MOSTRES = 1 << 18;
constexpr size_t CAPCALERA = 1 + 32 + 4;

struct Tanca {
    void operator()(ImatgeMrSID* im) const { TancaImatgeMrSID(im); }
};

double Real(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int16_t Enter16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

struct Rectangle {
    double min_x, max_x, min_y, max_y;
    uint32_t amplada, alcada;
};

// The cells of band b of the whole image in the window (columns c.., rows f..).
bool IgualAFinestra(const BuffersBandesMrSID& sencera, const ImatgeMrSID& im, uint16_t b, const unsigned char* finestra,
                    uint32_t c, uint32_t f, uint32_t w, uint32_t h)
{
    const size_t bytes = DonaBytesPerMostraMrSID(im.TipusMostra);
    for (uint32_t y = 0; y < h; ++y)
        if (std::memcmp(sencera.Bandes[b] + ((size_t{f} + y) * im.Amplada + c) * bytes,
                        finestra + size_t{y} * w * bytes, size_t{w} * bytes) != 0)
            return false;
    return true;
}

void ComprovaSid(const std::string& nom)
{
    std::unique_ptr<ImatgeMrSID, Tanca> im(ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO));
    VX_COMPROVA(!im, "a MrSID image opened");
    uint32_t amplada = 7, alcada = 7;
    uint16_t bandes = 7;
    VX_COMPROVA(DonaMidesFitxerMrSID(nom, IMATGE_SEGONS_EXTENSIO, &amplada, &alcada, &bandes) == 1 && amplada == 7 &&
                    alcada == 7 && bandes == 7,
                "a MrSID file measured");
    std::unique_ptr<MetaDadesCapa> md;
    VX_COMPROVA(CreaMetaDadesRasterDeMrSID(nom, IMATGE_SEGONS_EXTENSIO, md) == 1, "a MrSID file described");
    VX_COMPROVA(!FormataMetaDadesMrSID(nom, 0), "a MrSID file's metadata listed");
}

// Runs of n rows from the first, against the image read whole.
void ComprovaFiles(ImatgeMrSID& im, const BuffersBandesMrSID& sencera, uint32_t n)
{
    const size_t bytes = DonaBytesPerMostraMrSID(im.TipusMostra);
    im.SeguentFila = 0;
    while (im.SeguentFila < im.Alcada) {
        const uint32_t primera = im.SeguentFila;
        const uint32_t k = std::min(n, im.Alcada - primera);
        std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(&im, im.Amplada, k);
        VX_COMPROVA(b, "no buffers for a run");
        VX_COMPROVA(LlegeixFilesMrSID(&im, b->Punters(), k) == 0, "a run of rows from " + std::to_string(primera));
        VX_COMPROVA(im.SeguentFila == primera + k, std::to_string(im.SeguentFila));
        for (uint16_t banda = 0; banda < im.NBandes; ++banda)
            VX_COMPROVA(std::memcmp(b->Bandes[banda], sencera.Bandes[banda] + size_t{primera} * im.Amplada * bytes,
                                    size_t{k} * im.Amplada * bytes) == 0,
                        "rows " + std::to_string(primera) + " of band " + std::to_string(banda));
    }
}

// The window of a rectangle, and what decodes in it.
void ComprovaFinestra(ImatgeMrSID& im, const BuffersBandesMrSID& sencera, Rectangle r)
{
    double m = 0;
    uint32_t columna = 0, fila = 0;
    if (CalculaFinestraMrSID(&im, &m, &r.min_x, &r.max_x, &r.min_y, &r.max_y, &r.amplada, &r.alcada, &columna,
                             &fila) != 0 ||
        r.amplada == 0 || r.alcada == 0)
        return;
    const double minim = DLLMrSID.Funcions.ltic_getMinMagnification(im.Imatge);
    const double maxim = DLLMrSID.Funcions.ltic_getMaxMagnification(im.Imatge);
    VX_COMPROVA(m >= minim && m <= maxim, std::to_string(m));
    const uint64_t columnes = static_cast<uint64_t>(std::ceil(im.Amplada * m));
    const uint64_t files = static_cast<uint64_t>(std::ceil(im.Alcada * m));
    VX_COMPROVA(uint64_t{columna} + r.amplada <= columnes && uint64_t{fila} + r.alcada <= files,
                "window " + std::to_string(columna) + "+" + std::to_string(r.amplada) + ", " + std::to_string(fila) +
                    "+" + std::to_string(r.alcada) + " of " + std::to_string(columnes) + " x " +
                    std::to_string(files));
    std::unique_ptr<BuffersBandesMrSID> b = CreaBuffersBandesMrSID(&im, r.amplada, r.alcada);
    VX_COMPROVA(b, "no buffers for a window of a small image");
    VX_COMPROVA(LlegeixFinestraMrSID(&im, static_cast<int32_t>(columna), static_cast<int32_t>(fila),
                                     static_cast<int32_t>(r.amplada), static_cast<int32_t>(r.alcada),
                                     m * im.ResolucioX, b->Punters()) == 0,
                "the window does not decode");
    if (m == 1)
        for (uint16_t banda = 0; banda < im.NBandes; ++banda)
            VX_COMPROVA(IgualAFinestra(sencera, im, banda, b->Bandes[banda], columna, fila, r.amplada, r.alcada),
                        "the window's cells of band " + std::to_string(banda));
    // The rectangle the window covers, read by its map coordinates.
    LlegeixRectangleMrSID(&im, b->Punters(), r.min_x, r.max_x, r.min_y, r.max_y, r.amplada, r.alcada);
}

uint32_t LE32(const std::vector<unsigned char>& d, size_t i)
{
    return d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<uint32_t>(d[i + 3]) << 24;
}

void ComprovaDIB(ImatgeMrSID& im, const BuffersBandesMrSID& sencera, Rectangle r)
{
    Rectangle finestra = r;
    double m = 0;
    uint32_t columna = 0, fila = 0;
    const bool te_finestra = CalculaFinestraMrSID(&im, &m, &finestra.min_x, &finestra.max_x, &finestra.min_y,
                                                  &finestra.max_y, &finestra.amplada, &finestra.alcada, &columna,
                                                  &fila) == 0;
    int sortida = -1;
    const std::optional<std::vector<unsigned char>> dib =
        CreaDIBMrSID(&im, &r.min_x, &r.max_x, &r.min_y, &r.max_y, &r.amplada, &r.alcada, 0, &sortida);
    VX_COMPROVA(sortida == 0, std::to_string(sortida));
    if (!dib)
        return;
    VX_COMPROVA(te_finestra && r.amplada == finestra.amplada && r.alcada == finestra.alcada,
                "a bitmap of another size than its window");
    const size_t bytes = DonaBytesPerMostraMrSID(im.TipusMostra);
    const uint32_t bits = static_cast<uint32_t>(im.NBandes * bytes * 8);
    VX_COMPROVA(bits == 8 || bits == 24, std::to_string(bits));
    const uint64_t fila_dib = DonaAmpladaFilaDIB(r.amplada, static_cast<int>(bits));
    const size_t colors = bits == 8 ? 256 : 0;
    VX_COMPROVA(dib->size() == 40 + colors * 4 + fila_dib * r.alcada, std::to_string(dib->size()));
    VX_COMPROVA(LE32(*dib, 0) == 40 && LE32(*dib, 4) == r.amplada && LE32(*dib, 8) == r.alcada &&
                    ((*dib)[12] | (*dib)[13] << 8) == 1 && static_cast<uint32_t>((*dib)[14] | (*dib)[15] << 8) == bits &&
                    LE32(*dib, 20) == fila_dib * r.alcada,
                "the bitmap's header");
    for (size_t i = 0; i < colors; ++i)
        VX_COMPROVA(LE32(*dib, 40 + 4 * i) == (i | i << 8 | i << 16), "colour " + std::to_string(i));
    if (m != 1)
        return;
    const size_t pixel = bytes * im.NBandes;
    for (uint32_t y = 0; y < r.alcada; ++y)
        for (uint32_t x = 0; x < r.amplada; ++x)
            for (uint16_t b = 0; b < im.NBandes; ++b) {
                const unsigned char* cella =
                    dib->data() + 40 + colors * 4 + (r.alcada - 1 - y) * fila_dib + x * pixel + (im.NBandes - 1 - b) * bytes;
                const unsigned char* font =
                    sencera.Bandes[b] + ((size_t{fila} + y) * im.Amplada + columna + x) * bytes;
                VX_COMPROVA(std::memcmp(cella, font, bytes) == 0,
                            "bitmap cell " + std::to_string(x) + "," + std::to_string(y));
            }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    fuzz::PosaCapaDescodificacio();
    if (mida < CAPCALERA)
        return 0;
    const uint8_t tria = dades[0];
    const std::string nom = (tria & 4) ? "i.sid" : (tria & 1) ? "i.jp2" : "i.j2c";
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "f");
    fuzz::EscriuFitxer(carpeta / nom, fuzz::Text(dades + CAPCALERA, mida - CAPCALERA));
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string programa = "c:\\f\\" + nom;
    const std::string fitxer = fuzz::Text(dades + CAPCALERA, mida - CAPCALERA);
    if ((tria & 4) && TipusImatgeSegonsSignatura(reinterpret_cast<const unsigned char*>(fitxer.data()),
                                                 fitxer.size()) != IMATGE_JPEG2000) {
        ComprovaSid(programa);
        VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "a file was written");
        return 0;
    }

    std::unique_ptr<ImatgeMrSID, Tanca> im(ObreImatgeMrSID(programa, IMATGE_SEGONS_EXTENSIO));
    if (!im)
        return 0;
    if (uint64_t{im->Amplada} * im->Alcada * im->NBandes > MAX_MOSTRES)
        return 0;
    std::unique_ptr<BuffersBandesMrSID> sencera = CreaBuffersBandesMrSID(im.get(), im->Amplada, im->Alcada);
    VX_COMPROVA(sencera, "no buffers for a small image");
    if (LlegeixImatgeMrSID(im.get(), sencera->Punters()) != 0)
        return 0;
    ComprovaFiles(*im, *sencera, 1 + (tria >> 3));

    Rectangle r{};
    if (tria & 2) {
        r.min_x = Real(dades + 1);
        r.max_x = Real(dades + 9);
        r.min_y = Real(dades + 17);
        r.max_y = Real(dades + 25);
    } else {
        const double ample = im->MaxX - im->MinX, alt = im->MaxY - im->MinY;
        r.min_x = im->MinX + ample * Enter16(dades + 1) / 256;
        r.max_x = im->MinX + ample * Enter16(dades + 3) / 256;
        r.min_y = im->MinY + alt * Enter16(dades + 5) / 256;
        r.max_y = im->MinY + alt * Enter16(dades + 7) / 256;
    }
    r.amplada = dades[33] | dades[34] << 8;
    r.alcada = dades[35] | dades[36] << 8;
    ComprovaFinestra(*im, *sencera, r);
    ComprovaDIB(*im, *sencera, r);
    VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "a file was written");
    return 0;
}
