/*
 * Holds the constant table of raster cell types and answers questions about a type by searching it
 * or switching on its code. Look-ups hand out pointers into the table, so the entries returned
 * live as long as the program and can be compared by address. The width and size functions are
 * independent of one another and keep no state. The band file check is the one that touches the
 * disk, and it can point the caller's type at another entry.
 */
#include "dbf/tipusrst.h"

#include <cmath>
#include <cstdio>

#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/envolupant.h"

// clang-format off
const std::array<TipusDadaRaster, N_TIPUS_DADES_RASTER> TaulaTipusDadesRaster = {{
    {127, "string", 0, 0},
    {0, "bit", 0, 0},
    {10, "bit", 0, 0},  // the old bit files: rows not padded to bytes
    {1, "byte", 1, 1},
    {-1, "byte-RLE", 1, -1},
    {2, "integer", 2, 2},
    {-2, "integer-RLE", 2, -2},
    {3, "long", 4, 4},
    {-3, "long-RLE", 4, -4},
    {30, "integer", 4, 2},
    {4, "real", 4, 4},
    {-4, "real-RLE", 4, -4},
    {8, "double", 8, 8},
    {-8, "double-RLE", 8, -8},
    {40, "real", 4, 4},
    {11, "byte-JPEG", 1, 1},
    {12, "byte-JPEG2000", 1, 1},
    {13, "byte-MrSID", 1, 1},
    {24, "RGB", 3, 24},
    {20, "4bits", 0, 20},
    {-20, "4bits-RLE", 0, -20},
}};
// clang-format on

namespace {

// Makes codes kept in an unsigned byte match the signed ones of the table: 255 becomes -1 and 236
// becomes -20.
constexpr int8_t CodiSignat(int codi) { return static_cast<int8_t>(static_cast<uint8_t>(codi & 0xFF)); }

// Zero has no logarithm, so it counts as 0 here; the sign is dropped and callers add a place for
// it.
double LogMagnitud(double v) { return v == 0 ? 0 : std::log10(std::fabs(v)); }

}  // namespace

int EsTipusDadaRLE(int codi)
{
    switch (CodiSignat(codi)) {
    case -1:
    case -2:
    case -3:
    case -4:
    case -8:
    case -20:
        return 1;
    default:
        return 0;
    }
}

int DonaTipusDadaRasterDeNom(const TipusDadaRaster*& out, std::string_view nom)
{
    // Table order decides between entries sharing a name: "integer" gives code 2, not 30, and
    // "real" gives 4, not 40.
    for (const TipusDadaRaster& t : TaulaTipusDadesRaster) {
        if (t.Nom == nom) {
            out = &t;
            return 1;
        }
    }
    return 0;
}

int DonaTipusDadaRasterDeCodi(const TipusDadaRaster*& out, int codi)
{
    const int8_t c = CodiSignat(codi);
    for (const TipusDadaRaster& t : TaulaTipusDadesRaster) {
        if (t.Codi == c) {
            out = &t;
            return 1;
        }
    }
    return 0;
}

int DonaAmpladaTextTipusDadaBanda(const TipusDadaRaster* tipus)
{
    // Integer widths fit the longest value, sign included: "255" takes 3, "-32768" takes 6 and
    // "-2147483648" takes 11.
    if (!tipus)
        return 0;
    switch (tipus->Codi) {
    case 0:
    case 10:
        return 1;
    case 1:
    case -1:
    case 11:
    case 12:
    case 13:
        return 3;
    case 2:
    case -2:
        return 6;
    case 3:
    case -3:
        return 11;
    case 4:
    case -4:
        return 20;
    case 8:
    case -8:
        return 40;
    default:
        return 0;
    }
}

int DonaAmpladaTextRangBanda(double minim_banda, double maxim_banda, unsigned char te_nodata, double nodata,
                             double minim, double maxim, uint8_t decimals)
{
    const double lo = EsRealNoDefinit(minim) ? minim_banda : minim;
    const double hi = EsRealNoDefinit(maxim) ? maxim_banda : maxim;
    // Kept as a real: an unset or huge maximum has no integer form.
    const double n = std::trunc(hi + 1);
    // Widths are worked out as logarithms and cut to whole characters at the end. For 0 to 255
    // with 2 decimals, w is 2.41, then 3.41 with the units digit, then 6.41 with the point and
    // decimals, giving 6 for "255.00".
    double a = LogMagnitud(lo);
    // The minus sign takes a place: -100 gives 2 + 1 here and 4 characters in the end.
    if (lo < 0)
        a += 1;
    const double b = LogMagnitud(hi);
    double w = a > b ? a : b;
    if (n == 0) {
        if (w < 0)
            w = 0;
    } else if (n - 1 > 0 && std::log10(n - 1) > w) {
        w = std::log10(n - 1);
    }
    // Without NODATA c is 0 and still counts: a range inside (0, 1) writes
    // one digit before its point.
    double c = 0;
    if (te_nodata) {
        c = n != 0 ? LogMagnitud(nodata) : 0;
        if (nodata < 0)
            c += 1;
    }
    if (c > w)
        w = c;
    w += 1;
    if (decimals != 0)
        w += decimals + 1;
    // NaN and anything past 20 give the cap.
    if (!(w < 20))
        return 20;
    return static_cast<int>(w);
}

int DonaMidaFilaSegonsTipusDada(uint64_t& out, int codi, uint32_t n)
{
    const uint64_t n64 = n;
    // The code is compared as it comes, without CodiSignat, so 255 is not taken for -1 and gives
    // 0.
    switch (codi) {
    case 0:
        out = (n64 + 7) / 8;
        return 1;
    case 1:
        out = n64;
        return 1;
    case 2:
        out = 2 * n64;
        return 1;
    case 3:
    case 4:
        out = 4 * n64;
        return 1;
    case 8:
        out = 8 * n64;
        return 1;
    case 10:
    case 11:
    case 12:
    case 13:
    case 127:
    case -1:
    case -2:
    case -3:
    case -4:
    case -8:
        // Success with 0 bytes means that the row has no fixed size, as with the run-length forms.
        out = 0;
        return 1;
    default:
        return 0;
    }
}

int ComprovaMidaFitxerBanda(uint64_t& mida_fila, const TipusDadaRaster*& tipus, uint32_t columnes, uint32_t files,
                            const std::string& nom_fitxer)
{
    const uint64_t col = columnes;
    switch (tipus->Codi) {
    case 0: {
        mida_fila = (col + 7) / 8;
        FILE* f = ObreFitxer(nom_fitxer, "rb");
        if (!f)
            return 1;
        int64_t mida = -1;
        if (fseeko(f, 0, SEEK_END) == 0)
            mida = ftello(f);
        std::fclose(f);
        // 64-bit products: columns x rows of bits never wrap.
        if (mida >= 0 && static_cast<uint64_t>(mida) == mida_fila * files)
            return 1;
        if (mida >= 0 && static_cast<uint64_t>(mida) == (col * files + 7) / 8) {
            DonaTipusDadaRasterDeCodi(tipus, 10);
            return 1;
        }
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, "bit"));
        return 0;
    }
    case 24:
        mida_fila = 3 * col;
        return 1;
    case 20:
    case -20:
        mida_fila = (col + 1) / 2;
        return 1;
    case 11:
    case 12:
    case 13:
        mida_fila = 0;
        return 1;
    default:
        // Run-length rows vary in length, so negative codes give 0.
        mida_fila = tipus->Codi <= 0 ? 0 : tipus->BytesPerValor * col;
        return 1;
    }
}

// A NaN on either side gives 0, and so do two equal infinities, whose difference is NaN.
int SonValorsIgualsTolerancia1e6(double a, double b) { return std::fabs(a - b) <= 1e-6 ? 1 : 0; }

int SonValorsIgualsTolerancia1e4(double a, double b) { return std::fabs(a - b) <= 1e-4 ? 1 : 0; }
