// The re-coding of a raw raster on any bytes: byte 0 the source's cell type,
// byte 1 the destination's, bytes 2 and 3 the columns and rows, byte 4 the
// bytes skipped before the rows, before each row and after each, byte 5
// whether a row index is written and whether an old destination is there;
// the rest the source. A re-coding that fails leaves the destination as it
// was; one that succeeds writes the destination only, whose rows read back
// as the source's (the byte collar aside) in a type that keeps them, within
// the range it reported, with the row index asked for (of run-length rows);
// the source stays byte for byte.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz_comu.h"
#include "raster/dudode.h"

namespace {

namespace fs = std::filesystem;

const TipusCellaIMG tipus_cella[] = {IMG_BIT,     IMG_BYTE,        IMG_INTEGER,  IMG_LONG,     IMG_REAL,
                                     IMG_DOUBLE,  IMG_BYTE_RLE,    IMG_INTEGER_RLE, IMG_LONG_RLE, IMG_REAL_RLE,
                                     IMG_DOUBLE_RLE, IMG_BIT_ANTIC};

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const fs::path& cami) { return Fitxer(std::fopen(cami.c_str(), "rb"), std::fclose); }

bool Iguals(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 6)
        return 0;
    const TipusCellaIMG font = tipus_cella[dades[0] % std::size(tipus_cella)];
    const TipusCellaIMG desti = tipus_cella[dades[1] % std::size(tipus_cella)];
    const int32_t columnes = dades[2] % 64;
    const int32_t files = dades[3] % 32;
    const int64_t capcalera = dades[4] & 7, abans_fila = (dades[4] >> 3) & 3, despres_fila = dades[4] >> 5;
    const int index = dades[5] & 1;
    const bool vell = dades[5] & 2;
    const uint32_t mida_bit = static_cast<uint32_t>((columnes + 7) / 8);

    const fs::path c = fuzz::Arrel() / "drive_c";
    const fs::path d = fuzz::CarpetaBuida(c / "d");
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    fuzz::EscriuFitxer(d / "f.raw", fuzz::Text(dades + 6, mida - 6));
    if (vell)
        fuzz::EscriuFitxer(w / "s.img", "old destination");
    const std::map<std::string, std::string> font_abans = fuzz::Contingut(d);
    const std::map<std::string, std::string> desti_abans = fuzz::Contingut(w);

    double minim = 0, maxim = 0;
    std::vector<int32_t> primeres, darreres;
    const int r = RecodificaRasterIMG("c:\\d\\f.raw", "c:\\w\\s.img", &minim, &maxim, columnes, files, font, desti,
                                      mida_bit, &primeres, &darreres, 0, index, capcalera, abans_fila, despres_fila);
    VX_COMPROVA(r >= 0 && r <= 2, std::to_string(r));
    VX_COMPROVA(fuzz::Contingut(d) == font_abans, "the source's folder changed");
    const std::map<std::string, std::string> desti_ara = fuzz::Contingut(w);
    if (r != 0) {
        VX_COMPROVA(desti_ara == desti_abans,
                    "a failure changed the destination: " + fuzz::Diferencies(desti_abans, desti_ara));
        return 0;
    }
    VX_COMPROVA(desti_ara.size() == 1 && desti_ara.count("s.img"),
                "wrote " + fuzz::Diferencies(desti_abans, desti_ara));
    if (font == IMG_BYTE)
        VX_COMPROVA(primeres.size() == static_cast<size_t>(files) && darreres.size() == primeres.size(),
                    std::to_string(primeres.size()) + " first valid columns of " + std::to_string(files) + " rows");

    // The source's rows read here, and the destination's.
    Fitxer f = Obre(d / "f.raw");
    Fitxer g = Obre(w / "s.img");
    VX_COMPROVA(f && g, "cannot open");
    VX_COMPROVA(fseeko(f.get(), capcalera, SEEK_CUR) == 0, "header");
    const bool exacte = desti == IMG_DOUBLE || desti == IMG_DOUBLE_RLE;
    std::vector<double> a(static_cast<size_t>(columnes) + 1), b(static_cast<size_t>(columnes) + 1);
    for (int32_t y = 0; y < files; ++y) {
        VX_COMPROVA(fseeko(f.get(), abans_fila, SEEK_CUR) == 0, "before a row");
        VX_COMPROVA(LlegeixFilaIMGDouble(f.get(), a.data(), columnes, font, mida_bit) == 0,
                    "the source's row " + std::to_string(y) + " reads here, not there");
        VX_COMPROVA(fseeko(f.get(), despres_fila, SEEK_CUR) == 0, "after a row");
        VX_COMPROVA(LlegeixFilaIMGDouble(g.get(), b.data(), columnes, desti, mida_bit) == 0,
                    "row " + std::to_string(y) + " written, not read back");
        for (int32_t x = 0; x < columnes; ++x) {
            const double u = a[static_cast<size_t>(x)], v = b[static_cast<size_t>(x)];
            const bool collar = font == IMG_BYTE && (v == 255 || v == 254);
            if (exacte && !collar)
                VX_COMPROVA(Iguals(u, v), "row " + std::to_string(y) + " column " + std::to_string(x) + ": " +
                                              std::to_string(u) + " written as " + std::to_string(v));
            if (exacte && !std::isnan(v) && !collar)
                VX_COMPROVA(!(v < minim) && !(v > maxim), std::to_string(v) + " outside the range " +
                                                              std::to_string(minim) + " to " +
                                                              std::to_string(maxim));
        }
    }
    // Only run-length rows are found through the index (fixed rows by their
    // size): the readers look for it there.
    if (index && files > 0 && columnes > 0 && EsTipusCellaRLE(desti))
        VX_COMPROVA(DetectaIndexFilesIMG(g.get(), files) != 0, "no row index");
    return 0;
}
