// The GeoJP2 box of a JPEG 2000 file on any bytes: the input is the GeoTIFF
// header the box carries (after byte 0, which chooses how the box is framed:
// a plain length before the codestream, a 64-bit length, or a length of 0
// running to the end of the file), put into a small valid JP2 image. Whatever
// the box holds, the image opens with its size and bands. Either its
// georeference is usable (origin and envelope finite, each cell size a
// normal number at every magnification the image offers) and nothing is
// said, or the image is in its pixel grid, without a reference system, after
// a message. Every metadata record reads with a key and
// dimensions, the text of them is made, and the raster data give the image's
// size and an EPSG code or none; nothing is written.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_comu.h"
#include "imatges/mrsid.h"
#include "plataforma/transcripcio.h"

namespace {

namespace fs = std::filesystem;

// A JP2 image of 16 x 8 cells, one 8-bit band, all of its packets empty: the
// signature, file type and header boxes, then the codestream's box.
constexpr unsigned char CAPCALERA_JP2[] = {
    0x00, 0x00, 0x00, 0x0c, 0x6a, 0x50, 0x20, 0x20, 0x0d, 0x0a, 0x87, 0x0a, 0x00, 0x00, 0x00, 0x14, 0x66, 0x74,
    0x79, 0x70, 0x6a, 0x70, 0x32, 0x20, 0x00, 0x00, 0x00, 0x00, 0x6a, 0x70, 0x32, 0x20, 0x00, 0x00, 0x00, 0x2d,
    0x6a, 0x70, 0x32, 0x68, 0x00, 0x00, 0x00, 0x16, 0x69, 0x68, 0x64, 0x72, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x01, 0x07, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x63, 0x6f, 0x6c, 0x72, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x11};
constexpr unsigned char CODI_J2K[] = {
    0xff, 0x4f, 0xff, 0x51, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x07, 0x01, 0x01, 0xff, 0x52, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x04, 0x04, 0x00, 0x01, 0xff, 0x5c, 0x00, 0x04, 0x40, 0x40, 0xff, 0x90, 0x00, 0x0a, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x0f, 0x00, 0x01, 0xff, 0x93, 0x00, 0xff, 0xd9};
// The UUID that marks a GeoJP2 box.
constexpr unsigned char UUID_GEOJP2[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                           0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};

std::string Bytes(const unsigned char* b, size_t n) { return std::string(reinterpret_cast<const char*>(b), n); }

std::string BE32(uint64_t v)
{
    std::string s;
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// A box of its type and content, framed as chosen (0 a 32-bit length, 1 the
// 64-bit form, 2 a length of 0: to the end of the file).
std::string Caixa(const std::string& tipus, const std::string& contingut, int forma)
{
    if (forma == 1)
        return BE32(1) + tipus + BE32((16 + contingut.size()) >> 32) + BE32((16 + contingut.size()) & 0xFFFFFFFF) +
               contingut;
    return BE32(forma == 2 ? 0 : 8 + contingut.size()) + tipus + contingut;
}

struct Tanca {
    void operator()(ImatgeMrSID* im) const { TancaImatgeMrSID(im); }
};

bool Finit(double v) { return std::isfinite(v); }

// The boxes shown while f runs, the text of each.
template <typename F>
std::vector<std::string> Quadres(F&& f)
{
    std::string transcripcio;
    DesviaTranscripcio(&transcripcio);
    f();
    DesviaTranscripcio(nullptr);
    std::vector<std::string> textos;
    bool quadre = false, primera = false;
    size_t inici = 0;
    while (inici < transcripcio.size()) {
        size_t final = transcripcio.find('\n', inici);
        if (final == std::string::npos)
            final = transcripcio.size();
        const std::string linia = transcripcio.substr(inici, final - inici);
        inici = final + 1;
        if (linia.rfind("== ", 0) == 0) {
            quadre = linia == "== quadre";
            primera = true;
        } else if (quadre && linia.rfind("text: ", 0) == 0) {
            if (primera)
                textos.push_back(linia.substr(6));
            else
                textos.back() += "\n" + linia.substr(6);
            primera = false;
        }
    }
    return textos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    fuzz::PosaCapaDescodificacio();
    if (mida < 1)
        return 0;
    const int forma = dades[0] % 3;
    const std::string geotiff = fuzz::Text(dades + 1, mida - 1);
    const std::string caixa = Caixa("uuid", Bytes(UUID_GEOJP2, sizeof UUID_GEOJP2) + geotiff, forma);
    const std::string codi = Caixa("jp2c", Bytes(CODI_J2K, sizeof CODI_J2K), 0);
    const std::string capcalera = Bytes(CAPCALERA_JP2, sizeof CAPCALERA_JP2);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "g");
    fuzz::EscriuFitxer(carpeta / "i.jp2", forma == 2 ? capcalera + codi + caixa : capcalera + caixa + codi);
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = "c:\\g\\i.jp2";

    bool inservible = false;
    {
        std::unique_ptr<ImatgeMrSID, Tanca> im;
        const std::vector<std::string> quadres =
            Quadres([&] { im.reset(ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO)); });
        VX_COMPROVA(im, "the georeference box stopped the image from opening");
        VX_COMPROVA(im->Amplada == 16 && im->Alcada == 8 && im->NBandes == 1,
                    std::to_string(im->Amplada) + " x " + std::to_string(im->Alcada));
        const std::string georeferencia = std::to_string(im->OrigenX) + " " + std::to_string(im->OrigenY) + " " +
                                          std::to_string(im->ResolucioX) + " " + std::to_string(im->ResolucioY);
        inservible = !quadres.empty();
        if (inservible) {
            VX_COMPROVA(im->GeoreferenciaInservible && im->OrigenX == 0.5 && im->OrigenY == 7.5 &&
                            im->ResolucioX == 1 && im->ResolucioY == -1 && im->MinX == 0 && im->MaxX == 16 &&
                            im->MinY == 0 && im->MaxY == 8,
                        "not the pixel grid after the message: " + georeferencia);
        } else {
            VX_COMPROVA(!im->GeoreferenciaInservible, "no message for an unusable georeference");
            const double minim = DLLMrSID.Funcions.ltic_getMinMagnification(im->Imatge);
            for (const double v : {im->OrigenX, im->OrigenY, im->MinX, im->MaxX, im->MinY, im->MaxY})
                VX_COMPROVA(Finit(v), "an envelope not finite: " + georeferencia);
            for (const double r : {im->ResolucioX, im->ResolucioY})
                VX_COMPROVA(std::isnormal(r) && std::isnormal(r * minim),
                            "a cell size no window can scale: " + georeferencia);
        }
        const uint32_t n = DonaNombreRegistresMetaDadesMrSID(im.get());
        VX_COMPROVA(n >= 7, std::to_string(n) + " records");
        for (uint32_t i = 0; i < n; ++i) {
            const char* clau = nullptr;
            int32_t tipus = 0;
            uint32_t dimensions = 0;
            const uint32_t* mides = nullptr;
            const void* valors = nullptr;
            VX_COMPROVA(DonaRegistreMetaDadesMrSID(im.get(), i, &clau, &tipus, &dimensions, &mides, &valors) == 0,
                        "record " + std::to_string(i));
            VX_COMPROVA(clau && dimensions >= 1 && mides, "record " + std::to_string(i) + " without a key or size");
        }
    }
    VX_COMPROVA(FormataMetaDadesMrSID(nom, 0).has_value(), "no metadata text");
    DadesRasterMrSID r;
    VX_COMPROVA(LlegeixDadesRasterMrSID(nom, IMATGE_SEGONS_EXTENSIO, r) == 0, "no raster data");
    VX_COMPROVA(r.Columnes == 16 && r.Files == 8 && r.NBandes == 1, std::to_string(r.Columnes));
    VX_COMPROVA(r.SistemaReferencia.empty() == (r.TipusSistemaReferencia == 1), r.SistemaReferencia);
    VX_COMPROVA(!inservible || r.SistemaReferencia.empty(), "a reference system for pixel coordinates");
    VX_COMPROVA(r.SistemaReferencia.empty() ||
                    (r.SistemaReferencia.rfind("EPSG:", 0) == 0 && r.SistemaReferencia.size() > 5 &&
                     r.SistemaReferencia.find_first_not_of("0123456789", 5) == std::string::npos),
                r.SistemaReferencia);
    VX_COMPROVA(fuzz::Contingut(carpeta) == abans, "reading changed the folder");
    return 0;
}
