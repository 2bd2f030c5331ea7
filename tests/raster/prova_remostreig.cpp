// Resampling and reprojection: the linear stretch against the mapping worked
// out here, NODATA in and out, GIF background and checkerboard, JPEG planes,
// the grid of transformed nodes against exact transformation, UTM to
// geographic checked with PROJ's cs2cs, the value at a point, loading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "comu/eines_prova.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "georef/descriptor_sr.h"
#include "georef/projeccions.h"
#include "georef/cadena_sr.h"
#include "imatges/jpeg_vx.h"
#include "prova_dudode_comu.h"
#include "raster/remostreig.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Fixture for the resampling tests. A test writes a small source with EscriuRaster, describes
// source and destination with Parametres, changes in that record what the case needs, runs
// RemostrejaRaster and reads the result back with LlegeixRaster. The expected cells come from the
// helpers below, which repeat the mapping and the bilinear formula apart from the resampler.
class ProvaRemostreig : public ProvaDudode {
protected:
    // A raster file of the values (row after row from the top) in the type.
    void EscriuRaster(const std::string& nom, const std::vector<double>& valors, int32_t ncol, TipusCellaIMG tipus)
    {
        FitxerProva f = Fitxer(nom);
        // A fatal assertion inside a helper leaves the helper, not the test that called it, so the
        // test goes on with whatever file there is.
        ASSERT_TRUE(f);
        // The row count comes from the number of values: 4 values in 2 columns make 2 rows. The
        // division is whole, so the values have to fill complete rows.
        const int32_t nfil = static_cast<int32_t>(valors.size() / static_cast<size_t>(ncol));
        // The last argument is the width in bytes of a row of bits, rounded up: 9 columns give (9
        // + 7) / 8 = 2.
        for (int32_t r = 0; r < nfil; ++r)
            ASSERT_EQ(EscriuFilaIMGDouble(f.get(), valors.data() + static_cast<size_t>(r) * ncol, 1, ncol, tipus,
                                          (static_cast<uint32_t>(ncol) + 7) / 8),
                      0);
    }
    // Reads back what EscriuRaster or the resampler wrote, as doubles whatever the cell type. The
    // size and the type come from the caller and have to be those the file was written with. A
    // file that does not open is recorded as a failure and gives an empty vector.
    std::vector<double> LlegeixRaster(const std::string& nom, int32_t ncol, int32_t nfil, TipusCellaIMG tipus)
    {
        FitxerProva f(std::fopen((Arrel() / nom).c_str(), "rb"), std::fclose);
        std::vector<double> v(static_cast<size_t>(ncol) * nfil);
        EXPECT_TRUE(f);
        if (!f)
            return {};
        for (int32_t r = 0; r < nfil; ++r)
            EXPECT_EQ(LlegeixFilaIMGDouble(f.get(), v.data() + static_cast<size_t>(r) * ncol, ncol, tipus,
                                           (static_cast<uint32_t>(ncol) + 7) / 8),
                      0);
        return v;
    }

    // Source and destination records over two raster files.
    ParametresRemostreig Parametres(const std::string& font, Envolupant env_font, int32_t ncol, int32_t nfil,
                                    TipusCellaIMG tipus, const std::string& desti, Envolupant env_desti,
                                    int32_t ncol_desti, int32_t nfil_desti, TipusCellaIMG tipus_desti)
    {
        // Everything not set here keeps the default of the record: interpolation method, source
        // NODATA, transformation, grid step. Tests set those afterwards.
        ParametresRemostreig p;
        p.NomEntrada = Nom(font);
        p.EnvEntrada = env_font;
        // Cell sides follow from envelope and size, so the two agree: 300 to 390 in 9 columns
        // gives 10. A test that later replaces an envelope has to set the side again if it wants
        // another one.
        p.CostatXEntrada = (env_font.MaxX - env_font.MinX) / ncol;
        p.CostatYEntrada = (env_font.MaxY - env_font.MinY) / nfil;
        p.NColEntrada = ncol;
        p.NFilEntrada = nfil;
        p.BytesFilaBitEntrada = (ncol + 7) / 8;
        p.TipusCellaEntrada = tipus;
        p.BytesCellaEntrada = static_cast<uint8_t>(DonaBytesValorIMG(tipus));
        p.NomSortida = Nom(desti);
        p.EnvSortida = env_desti;
        p.CostatXSortida = (env_desti.MaxX - env_desti.MinX) / ncol_desti;
        p.CostatYSortida = (env_desti.MaxY - env_desti.MinY) / nfil_desti;
        p.NColSortida = ncol_desti;
        p.NFilSortida = nfil_desti;
        p.TipusCellaSortida = tipus_desti;
        // The record holds pointers to the two fixture members, through which the resampler both
        // reads the NODATA asked for and returns the one it chose. The record is therefore usable
        // only while the fixture lives, and values left by one run are the input of the next.
        p.TeNODATASortida = &te_nodata_desti;
        p.NODATASortida = &nodata_desti;
        return p;
    }

    // On input, whether the destination declares NODATA; after a run it can have become 1 because
    // cells without value needed one. Loops that share it reset it before each case where that
    // matters.
    unsigned char te_nodata_desti = 0;
    double nodata_desti = 0;
};

// The source position of each destination centre, as the resampler must map it: the
// stretch from the envelopes, centres advanced one cell at a time.
struct MapatgeProva {
    // Positions are fractional cells counted from the left and from the top: 2.5 is the centre of
    // the third cell, and its whole part is the cell index.
    std::vector<double> sc, sr;  // per column and per row
};

// The two axes are independent in a stretch, so one position for each column and one for each row
// describe the whole map. Call it after the resampler has run, with the final column and row
// counts.
MapatgeProva MapaLineal(const ParametresRemostreig& p, int32_t ncol, int32_t nfil)
{
    MapatgeProva m;
    const Envolupant &e = p.EnvEntrada, &d = p.EnvSortida;
    // The factor and the offset take one envelope onto the other, anchored at the upper ends. For
    // a destination from -1000 to -998 over a source from 0 to 4, kx is 2 and bx is 4 + 1996 =
    // 2000; the first centre, -999.5, falls at 1.0.
    const double kx = (e.MaxX - e.MinX) / (d.MaxX - d.MinX), bx = e.MaxX - kx * d.MaxX;
    const double ky = (e.MaxY - e.MinY) / (d.MaxY - d.MinY), by = e.MaxY - ky * d.MaxY;
    // The centre is accumulated rather than computed as a product because repeated addition rounds
    // differently. The tests that compare whole files byte by byte need the same rounding as the
    // resampler.
    double x = d.MinX + 0.5 * p.CostatXSortida;
    for (int32_t c = 0; c < ncol; ++c, x += p.CostatXSortida)
        m.sc.push_back((kx * x + bx - e.MinX) / p.CostatXEntrada);
    // Map y grows upwards and rows grow downwards, so the walk starts at the top edge and the
    // result is subtracted from the number of source rows.
    double y = d.MaxY - 0.5 * p.CostatYSortida;
    for (int32_t r = 0; r < nfil; ++r, y -= p.CostatYSortida)
        m.sr.push_back(p.NFilEntrada - (ky * y + by - e.MinY) / p.CostatYEntrada);
    return m;
}

// Bilinear value computed here: the four centres around the point, edges
// repeating the last cell, rounded half away from zero for integer cells.
double BilinealProva(const std::vector<double>& v, int32_t ncol, int32_t nfil, double x, double y, bool enter)
{
    // Reads a cell with its indices held inside the raster. In a source of one column or one row
    // both cells of a pair are then the same, and the slope between them is zero.
    auto cella = [&](int64_t c, int64_t r) {
        c = std::clamp<int64_t>(c, 0, ncol - 1);
        r = std::clamp<int64_t>(r, 0, nfil - 1);
        return v[static_cast<size_t>(r * ncol + c)];
    };
    // The pair of centres around the point (a point on a centre pairs with
    // the cell before); columns extrapolate past the outer half cells, the
    // last row repeats itself.
    auto inici = [](double t) { return t - std::floor(t) > 0.5 ? std::floor(t) : std::floor(t) - 1; };
    // The first column of the pair stops at ncol - 2, so a point past the last centre
    // extrapolates: with 9 columns, x = 8.8 starts at 7 and dx is 1.3. The row has no such upper
    // limit: with 6 rows, y = 5.7 starts at 5, and the row after it is clamped to 5 again.
    double bx = std::clamp(inici(x), 0.0, std::max(0.0, ncol - 2.0));
    double by = std::max(inici(y), 0.0);
    // Distances from the first centre of the pair, 0 to 1 between centres and negative before the
    // first one. A point on a centre, x = 2.5, starts at column 1 with dx = 1 and so takes the
    // value of column 2 exactly.
    const double dx = x - bx - 0.5, dy = y - by - 0.5;
    const auto c = static_cast<int64_t>(bx), r = static_cast<int64_t>(by);
    const double ul = cella(c, r), ur = cella(c + 1, r), ll = cella(c, r + 1), lr = cella(c + 1, r + 1);
    const double val = ul + (ur - ul) * dx + (ll - ul) * dy + (ul - ur - ll + lr) * dx * dy;
    return enter ? std::round(val) : val;
}

// Whole values from 0 to maxim, so that they pass through integer and real cells unchanged; the
// caller picks a maxim that fits the type. The seed is fixed, and the tests compare with this
// vector, not with written-out numbers, because the distribution may differ between standard
// libraries.
std::vector<double> Aleatoris(size_t n, unsigned llavor, int maxim)
{
    std::mt19937 g(llavor);
    std::uniform_int_distribution<int> d(0, maxim);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(g);
    return v;
}

// Runs nearest neighbour and bilinear over several source types and destination envelopes that
// share nothing with the source's, and compares the cells with MapaLineal and the source values.
TEST_F(ProvaRemostreig, StretchFollowsTheEnvelopesForEveryTypeAndMethod)
{
    struct Cas {
        TipusCellaIMG tipus;
        int metode;
        int32_t ncol, nfil;
        Envolupant desti;
    };
    const Cas casos[] = {
        {IMG_BYTE, INTERP_VEI_PROPER, 7, 5, {10, 24, -3, 7}},
        {IMG_BYTE_RLE, INTERP_VEI_PROPER, 13, 9, {0, 1, 0, 1}},
        {IMG_INTEGER, INTERP_BILINEAL, 11, 8, {-5, 5, 100, 180}},
        {IMG_LONG_RLE, INTERP_BILINEAL, 23, 4, {0, 23, 0, 4}},
        {IMG_REAL, INTERP_BILINEAL, 17, 13, {1e5, 1.5e5, 4e6, 4.1e6}},
    };
    // Source cells are 10 units a side both ways: 90 / 9 and 60 / 6.
    const int32_t ncol = 9, nfil = 6;
    const Envolupant env_font = {300, 390, 5000, 5060};
    for (const Cas& k : casos) {
        SCOPED_TRACE(static_cast<int>(k.tipus));
        const std::vector<double> font = Aleatoris(ncol * nfil, k.tipus, 200);
        EscriuRaster("f.img", font, ncol, k.tipus);
        // The destination is real for every source type, so that what the kernel returned is not
        // changed again by an integer destination.
        ParametresRemostreig p =
            Parametres("f.img", env_font, ncol, nfil, k.tipus, "d.img", k.desti, k.ncol, k.nfil, IMG_REAL);
        p.MetodeInterpolacio = k.metode;
        ASSERT_EQ(RemostrejaRaster(p), 0);
        EXPECT_EQ(p.NColSortida, k.ncol);
        EXPECT_EQ(p.NFilSortida, k.nfil);
        const std::vector<double> d = LlegeixRaster("d.img", k.ncol, k.nfil, IMG_REAL);
        // The record is read after the run, when its counts and envelope are the ones that were
        // used.
        const MapatgeProva m = MapaLineal(p, k.ncol, k.nfil);
        // The kernels of integer sources return rounded values even for a real destination, so the
        // rounding depends on the source type.
        const bool enter = k.tipus != IMG_REAL;
        for (int32_t r = 0; r < k.nfil; ++r)
            for (int32_t c = 0; c < k.ncol; ++c) {
                const double x = m.sc[c], y = m.sr[r];
                // Nearest neighbour takes the cell that contains the position, hence the floor. No
                // bounds are checked because the stretch keeps destination centres inside the
                // source when the size asked fits the envelope.
                const double esperat =
                    k.metode == INTERP_VEI_PROPER
                        ? font[static_cast<size_t>(std::floor(y)) * ncol + static_cast<size_t>(std::floor(x))]
                        : BilinealProva(font, ncol, nfil, x, y, enter);
                ASSERT_NEAR(d[static_cast<size_t>(r) * k.ncol + c], esperat, 1e-4) << c << "," << r;
            }
        // With no cell outside the source and no NODATA declared, the destination has to stay
        // without NODATA.
        EXPECT_EQ(te_nodata_desti, 0);
    }
}

TEST_F(ProvaRemostreig, SameGridReproducesAndTwoByTwoTakesTheQuarterCentres)
{
    const int32_t n = 4;
    std::vector<double> font(16);
    // Different values from 10 to 25, so that a shifted or swapped cell shows.
    for (int i = 0; i < 16; ++i)
        font[i] = 10 + i;
    EscriuRaster("f.img", font, n, IMG_INTEGER);
    // With equal grids each centre maps to its own cell's centre, and the files have to be the
    // same byte for byte.
    ParametresRemostreig p =
        Parametres("f.img", {0, 4, 0, 4}, n, n, IMG_INTEGER, "d.img", {0, 4, 0, 4}, n, n, IMG_INTEGER);
    ASSERT_EQ(RemostrejaRaster(p), 0);
    EXPECT_EQ(Contingut("d.img"), Contingut("f.img"));

    // Map coordinates of the destination play no part in the stretch.
    p = Parametres("f.img", {0, 4, 0, 4}, n, n, IMG_INTEGER, "q.img", {-1000, -998, 77, 79}, 2, 2, IMG_INTEGER);
    ASSERT_EQ(RemostrejaRaster(p), 0);
    // The centres land at 1.0 and 3.0 on both axes, so the cells taken are (1,1), (3,1), (1,3) and
    // (3,3): 10 + 5, 10 + 7, 10 + 13 and 10 + 15.
    EXPECT_EQ(LlegeixRaster("q.img", 2, 2, IMG_INTEGER), (std::vector<double>{15, 17, 23, 25}));
}

TEST_F(ProvaRemostreig, NodataInAndOut)
{
    // Byte source with NODATA 0 into 16-bit with NODATA -1; 3.2 rows asked
    // snap to 4, the fourth centre lying below the source.
    const std::vector<double> font = {0, 1, 2, 3, 0, 5, 6, 7, 8};
    EscriuRaster("f.img", font, 3, IMG_BYTE);
    ParametresRemostreig p =
        Parametres("f.img", {0, 3, 0, 3}, 3, 3, IMG_BYTE, "d.img", {0, 3, 0, 3}, 3, 3, IMG_INTEGER);
    // Both sides declare NODATA with different values, so the source's 0 has to arrive as -1 and
    // not as a valid zero.
    p.TeNODATAEntrada = 1;
    p.NODATAEntrada = 0;
    te_nodata_desti = 1;
    nodata_desti = -1;
    // The envelope is 3.2 high with cells of 1. The stretch uses the 3.2: ky = 3 / 3.2 = 0.9375
    // and by = 0.1875. The fourth centre, y = -0.5, goes to -0.28125, which is source row 3.28,
    // past the three that exist.
    p.EnvSortida = {0, 3, -0.2, 3};
    p.CostatYSortida = 1;
    p.NFilSortida = 4;
    ASSERT_EQ(RemostrejaRaster(p), 0);
    EXPECT_EQ(p.NFilSortida, 4);
    const std::vector<double> d = LlegeixRaster("d.img", 3, 4, IMG_INTEGER);
    const MapatgeProva m = MapaLineal(p, 3, 4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            double esperat = -1;
            // Only rows need the check: the columns of both envelopes coincide, so column
            // positions stay inside.
            if (m.sr[r] >= 0 && m.sr[r] < 3) {
                const double v = font[static_cast<size_t>(m.sr[r]) * 3 + static_cast<size_t>(m.sc[c])];
                esperat = v == 0 ? -1 : v;
            }
            EXPECT_EQ(d[static_cast<size_t>(r) * 3 + c], esperat) << c << "," << r;
        }
    // First cell of the fourth row, written out so that the case is tested even if the mapping
    // above put that row inside.
    EXPECT_EQ(d[9], -1);

    // Without NODATA on either side: the destination gets its type's default
    // only because cells fall outside.
    struct Cas {
        TipusCellaIMG tipus;
        double defecte;
    };
    for (const Cas& k : {Cas{IMG_BYTE, 255}, Cas{IMG_INTEGER, -32768}, Cas{IMG_LONG_RLE, -2147483648.0}}) {
        // The fixture members still hold what the previous type left, and a declared NODATA would
        // be used instead of the default being tested.
        te_nodata_desti = 0;
        nodata_desti = 0;
        p = Parametres("f.img", {0, 3, 0, 3}, 3, 3, IMG_BYTE, "e.img", {0, 3, 0, 3}, 3, 3, k.tipus);
        // The first run covers the source exactly and must not declare NODATA. The second, with
        // the same record one row longer, must.
        ASSERT_EQ(RemostrejaRaster(p), 0);
        EXPECT_EQ(te_nodata_desti, 0);
        p.EnvSortida = {0, 3, -0.2, 3};
        p.NFilSortida = 4;
        ASSERT_EQ(RemostrejaRaster(p), 0);
        EXPECT_EQ(te_nodata_desti, 1);
        EXPECT_EQ(nodata_desti, k.defecte);
        // Index 10 is the middle cell of the added fourth row, in rows of 3.
        EXPECT_EQ(LlegeixRaster("e.img", 3, 4, k.tipus)[10], k.defecte);
    }
}

// The destination as the resampler wrote it when every cell went through the
// kernel: positions by the stretch, the bilinear kernel of the source's type
// at each, NODATA converted and the rows written as the resampler writes
// them. The row sampler of a linear stretch must give these bytes.
std::string RemostreigCellaACella(const ParametresRemostreig& p, int32_t ncol, int32_t nfil,
                                  unsigned char& te_nodata, double& nodata)
{
    // Names in the record are in the program's form and have to be turned into a Linux path before
    // fopen.
    FitxerProva f(std::fopen(NomProgramaALinux(p.NomEntrada).c_str(), "rb"), std::fclose);
    const auto bloc = LlegeixRasterIMGEnMemoria(p.NFilEntrada, p.NColEntrada, p.BytesFilaBitEntrada,
                                                p.TipusCellaEntrada, p.BytesCellaEntrada, f.get());
    EXPECT_TRUE(bloc);
    // The kernel compares cells with NODATA in the source's own cell type, so the value is stored
    // in that form. Eight aligned bytes hold the widest type. The band points to this buffer and
    // to the loaded block, so both have to outlive it.
    alignas(8) unsigned char nodata_font[8] = {};
    PosaValorEnTipusCella(p.TipusCellaEntrada, nodata_font, p.NODATAEntrada);
    BandaEnMemoria banda;
    banda.Dades = bloc.get();
    banda.NCol = p.NColEntrada;
    banda.NFil = p.NFilEntrada;
    banda.TeNODATA = p.TeNODATAEntrada;
    banda.NODATA = nodata_font;
    FuncioInterpolacio nucli = nullptr;
    EXPECT_EQ(DonaFuncioInterpolacio(nucli, p.TipusCellaEntrada, INTERP_BILINEAL, 0), 0);
    const MapatgeProva m = MapaLineal(p, ncol, nfil);
    // A cell off the source gets the source's NODATA if there is one, and otherwise the internal
    // mark directly. The conversion further down turns the source's NODATA into that mark, so both
    // ways end alike before the output conversion.
    const double sense_valor = p.TeNODATAEntrada ? p.NODATAEntrada : NODATA_INTERN;
    FitxerProva sortida(std::tmpfile(), std::fclose);
    std::vector<double> fila(static_cast<size_t>(ncol));
    for (int32_t r = 0; r < nfil; ++r) {
        for (int32_t c = 0; c < ncol; ++c) {
            const double pos[2] = {m.sc[c], m.sr[r]};
            // The lower bounds are inclusive and the upper ones exclusive: a position equal to the
            // number of columns is already outside.
            const bool dins = pos[0] >= 0 && pos[0] < p.NColEntrada && pos[1] >= 0 && pos[1] < p.NFilEntrada;
            fila[c] = dins ? nucli(pos, banda) : sense_valor;
        }
        if (p.TeNODATAEntrada)
            ConverteixNODATAaIntern(ncol, 0, p.NODATAEntrada, p.TipusCellaEntrada, fila.data());
        // Replaces the internal mark by the destination's NODATA. The flag and the value are
        // passed by reference across the rows because the first row that needs a default sets it
        // for the rest.
        EXPECT_EQ(ConverteixInternaNODATA(ncol, te_nodata, nodata, p.TipusCellaSortida, fila.data()), 0);
        // The bit row width is signed in the record and unsigned in the writer, so a negative one
        // is raised to 0 instead of becoming a huge number.
        EXPECT_EQ(EscriuFilaIMGDouble(sortida.get(), fila.data(), 1, ncol, p.TipusCellaSortida,
                                      static_cast<uint32_t>(std::max(p.BytesFilaBitSortida, 0))),
                  0);
    }
    std::string bytes;
    std::rewind(sortida.get());
    // The character is kept in an int so that a byte 255 is not taken for the end of the file.
    for (int ch; (ch = std::fgetc(sortida.get())) != EOF;)
        bytes.push_back(static_cast<char>(ch));
    return bytes;
}

TEST_F(ProvaRemostreig, BilinearRowsEqualTheKernelCellByCell)
{
    // Values that reach each type's ends, so that extrapolation past the
    // outer half cells clamps; for reals, magnitudes far apart and values
    // within the NODATA tolerance of it.
    struct Tipus {
        TipusCellaIMG tipus;
        double minim, maxim, nodata;
    };
    const Tipus tipus[] = {
        {IMG_BYTE, 0, 255, 7},
        {IMG_BYTE_RLE, 0, 255, 255},
        {IMG_INTEGER, -32768, 32767, -32768},
        {IMG_INTEGER_RLE, -32768, 32767, 100},
        {IMG_LONG, -2147483648.0, 2147483647.0, 0},
        {IMG_LONG_RLE, -2147483648.0, 2147483647.0, -1},
        {IMG_REAL, -3e38, 3e38, -9999},
        {IMG_REAL_RLE, -1e6, 1e6, 1e30},
    };
    // NODATA: none; declared but absent; scattered; most cells (blocks
    // wholly without data).
    enum class Forats { Cap, Absent, Dispersos, Majoria };
    struct Mida {
        int32_t ncol, nfil;
    };
    // Sources of one column, one row and one cell have no second centre to pair with on one or
    // both axes.
    const Mida fonts[] = {{16, 12}, {1, 12}, {16, 1}, {1, 1}};
    // Destination size in source cells: the same, shrunk, enlarged, and
    // a row and a column more asked than fit (snapped past the source).
    struct Desti {
        double fx, fy;
        bool fora;
    };
    const Desti destins[] = {{1, 1, false}, {0.75, 0.5, false}, {2.5, 3, false}, {1, 1, true}};
    // One generator serves the whole run, so the data of a case depends on the cases before it.
    // Removing or reordering cases changes the values of the later ones.
    std::mt19937 g(11);
    for (const Tipus& t : tipus) {
        // Eight types, four kinds of holes, four source sizes, four destinations and two output
        // types: 1024 runs, hence the small rasters and the trace that names the case.
        for (Forats forats : {Forats::Cap, Forats::Absent, Forats::Dispersos, Forats::Majoria}) {
            for (const Mida& mf : fonts) {
                const size_t n = static_cast<size_t>(mf.ncol) * mf.nfil;
                std::vector<double> v(n);
                std::uniform_real_distribution<double> u(t.minim, t.maxim);
                std::bernoulli_distribution forat(forats == Forats::Dispersos ? 0.3 : 0.8);
                const bool real = t.tipus == IMG_REAL || t.tipus == IMG_REAL_RLE;
                for (size_t i = 0; i < n; ++i) {
                    // One value in five is an end of the type's range, taking turns: index 0 gets
                    // the maximum, 5 the minimum, 10 the maximum again.
                    v[i] = i % 5 == 0 ? (i % 2 ? t.minim : t.maxim) : u(g);
                    if (!real)
                        v[i] = std::trunc(v[i]);
                    // When no holes are wanted, a value that happens to equal the NODATA is moved
                    // off it, as 7 to 8 in bytes.
                    if (v[i] == t.nodata && forats != Forats::Dispersos && forats != Forats::Majoria)
                        v[i] = t.nodata + 1;
                    if ((forats == Forats::Dispersos || forats == Forats::Majoria) && forat(g))
                        v[i] = real && i % 3 == 0 ? t.nodata * (1 + 1e-9) : t.nodata;
                }
                EscriuRaster("f.img", v, mf.ncol, t.tipus);
                const Envolupant env_font = {0, 1.5 * mf.ncol, 0, 1.5 * mf.nfil};
                for (const Desti& d : destins) {
                    // The truncated size is kept at 1 or more: one column shrunk by 0.75 would
                    // give 0.
                    const int32_t ncol = std::max(1, static_cast<int32_t>(mf.ncol * d.fx));
                    const int32_t nfil = std::max(1, static_cast<int32_t>(mf.nfil * d.fy));
                    // A double destination shows the kernel's value without narrowing; the
                    // source's own type adds the output conversion and, for the RLE types, the
                    // packing of the rows.
                    for (TipusCellaIMG sortida : {IMG_DOUBLE, t.tipus}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "type " << static_cast<int>(t.tipus) << " holes " << static_cast<int>(forats)
                                     << " source " << mf.ncol << "x" << mf.nfil << " dest " << ncol << "x" << nfil
                                     << (d.fora ? "+1" : "") << " out " << static_cast<int>(sortida));
                        ParametresRemostreig p = Parametres("f.img", env_font, mf.ncol, mf.nfil, t.tipus, "d.img",
                                                            env_font, ncol, nfil, sortida);
                        p.MetodeInterpolacio = INTERP_BILINEAL;
                        p.TeNODATAEntrada = forats != Forats::Cap;
                        p.NODATAEntrada = t.nodata;
                        int32_t ncol_d = ncol, nfil_d = nfil;
                        if (d.fora) {
                            // 0.2 of a cell more each way snaps to one more.
                            p.EnvSortida.MaxX += 0.2 * p.CostatXSortida;
                            p.EnvSortida.MinY -= 0.2 * p.CostatYSortida;
                            ++ncol_d;
                            ++nfil_d;
                        }
                        // Only the output in the source's type starts with a NODATA declared. The
                        // double output starts without one, so that a default has to be chosen
                        // when cells lack a value.
                        te_nodata_desti = sortida == t.tipus && forats != Forats::Cap;
                        nodata_desti = te_nodata_desti ? t.nodata : 0;
                        // Copied before the run, which can change both through the record's
                        // pointers. The reference has to start from the same state to choose the
                        // same default.
                        unsigned char te_nodata = te_nodata_desti;
                        double nodata = nodata_desti;
                        ASSERT_EQ(RemostrejaRaster(p), 0);
                        ASSERT_EQ(p.NColSortida, ncol_d);
                        ASSERT_EQ(p.NFilSortida, nfil_d);
                        const std::string esperat = RemostreigCellaACella(p, ncol_d, nfil_d, te_nodata, nodata);
                        // Compared as bytes, with no tolerance, so a different order of operations
                        // in the row sampler would show here.
                        ASSERT_EQ(Contingut("d.img"), esperat);
                        EXPECT_EQ(te_nodata_desti, te_nodata);
                        EXPECT_EQ(nodata_desti, nodata);
                    }
                }
            }
        }
    }
}

// --- Chains --------------------------------------------------------------------------

// An affine step that counts its calls and fails inside a band of x.
struct EstatPas {
    // Counts calls that fail as well, which is what lets the tests tell exact cells from
    // interpolated ones.
    int crides = 0;
    bool falla_tot = false;
    // NAN equals nothing, so with the initial values no point fails.
    double falla_x = NAN, falla_y = NAN;  // the one point that fails
};
// A step is a plain function without room for context, so its state is global. Tests reset it
// before they rely on the counter or on a step that succeeds.
EstatPas estat_pas;

int32_t PasAfi(const DescriptorSistemaReferencia&, double* out, double* in)
{
    // Input and output have to be different arrays: out[0] is written before in[0] is read again
    // for out[1].
    ++estat_pas.crides;
    out[0] = 0.5 * in[0] + 0.25 * in[1] + 3;
    out[1] = -0.125 * in[0] + 0.75 * in[1] + 1;
    out[2] = in[2];
    // The failing point is compared exactly, which works because the cell centres used are whole
    // numbers. The output has already been written when the failure is reported.
    return estat_pas.falla_tot || (in[0] == estat_pas.falla_x && in[1] == estat_pas.falla_y) ? 1 : 0;
}

// The step goes into the inverse list because the resampler walks from destination to source. The
// chain keeps the address of the descriptor, which has to outlive it.
TransformacioSistemesReferencia CadenaDUnPas(const DescriptorSistemaReferencia& d, OperacioPas pas)
{
    TransformacioSistemesReferencia t;
    t.Origen = t.Desti = &d;
    t.PassosInversos[0] = PasTransformacio{&d, pas};
    t.NombrePassosInversos = 1;
    return t;
}

TEST_F(ProvaRemostreig, GridOfNodesAgainstExactTransformation)
{
    const int32_t n = 40;
    const std::vector<double> font = Aleatoris(n * n, 3, 30000);
    EscriuRaster("f.img", font, n, IMG_LONG);
    DescriptorSistemaReferencia d;
    const TransformacioSistemesReferencia cadena = CadenaDUnPas(d, PasAfi);
    const int32_t nd = 21;  // (21 - 2) / 4 + 2 = 6 node columns, 7 node rows
    auto executa = [&](const std::string& nom, uint32_t q) {
        // Destination cells are 42 / 21 = 2 units, so centres are the odd numbers from 1 to 41.
        // Some fall off the source: the last cell, at (41, 1), goes to y = -5.125 + 0.75 + 1 =
        // -3.375.
        ParametresRemostreig p =
            Parametres("f.img", {0, 40, 0, 40}, n, n, IMG_LONG, nom, {0, 42, 0, 42}, nd, nd, IMG_LONG);
        p.Transformacio = &cadena;
        p.PasMalla = q;
        p.MetodeInterpolacio = INTERP_BILINEAL;
        estat_pas.crides = 0;
        EXPECT_EQ(RemostrejaRaster(p), 0);
        return LlegeixRaster(nom, nd, nd, IMG_LONG);
    };
    estat_pas = EstatPas{};
    // With a step of 1 each cell is transformed by itself: 21 x 21 = 441 calls.
    const std::vector<double> exacta = executa("e.img", 1);
    EXPECT_EQ(estat_pas.crides, nd * nd);
    // A step of 0 counts the same as 1: no grid.
    executa("z.img", 0);
    EXPECT_EQ(estat_pas.crides, nd * nd);
    // An affine step is interpolated exactly: the grid changes nothing.
    const std::vector<double> malla = executa("m.img", 4);
    EXPECT_EQ(malla, exacta);
    // Nodes: 6 x 7; cells outside the grid cells: columns 20 (none left
    // when 5 grid cells span 20 columns) -> column 20 of every row.
    const int nodes = 6 * 7, fora = nd;
    // 42 + 21 = 63 calls instead of 441, for the same cells.
    EXPECT_EQ(estat_pas.crides, nodes + fora);

    // The node of cell (8, 4) fails (cells are 2 units: its centre is 17,
    // 33): the four grid cells around it are transformed exactly, 16 cells
    // each, and that cell itself has no value.
    estat_pas.falla_x = 17;
    estat_pas.falla_y = 33;
    const std::vector<double> amb_forat = executa("f4.img", 4);
    // 63 calls as before, plus 64 for the four grid cells that lost a corner and cannot be
    // interpolated.
    EXPECT_EQ(estat_pas.crides, nodes + fora + 4 * 16);
    estat_pas = EstatPas{};
    int diferents = 0;
    for (int32_t r = 0; r < nd; ++r)
        for (int32_t c = 0; c < nd; ++c) {
            const size_t i = static_cast<size_t>(r) * nd + c;
            if (c == 8 && r == 4) {
                // The failed cell has no position, so it takes the NODATA of the 32-bit type. The
                // other 440 have to equal the exact result, since a failed node must not spoil its
                // neighbours.
                EXPECT_EQ(amb_forat[i], -2147483648.0);
            } else {
                diferents += amb_forat[i] != exacta[i];
            }
        }
    EXPECT_EQ(diferents, 0);

    // Fewer than two columns: every cell exactly.
    ParametresRemostreig p = Parametres("f.img", {0, 40, 0, 40}, n, n, IMG_LONG, "u.img", {0, 2, 0, 42}, 1, nd, IMG_LONG);
    p.Transformacio = &cadena;
    p.PasMalla = 4;
    estat_pas.crides = 0;
    ASSERT_EQ(RemostrejaRaster(p), 0);
    // One column by 21 rows, each transformed once although a step of 4 was asked: a grid cell
    // needs nodes on two columns.
    EXPECT_EQ(estat_pas.crides, nd);
}

TEST_F(ProvaRemostreig, TransformaPuntWalksTheSteps)
{
    DescriptorSistemaReferencia d;
    TransformacioSistemesReferencia t;
    double p[3] = {1, 2, 3}, out[3] = {};
    // A chain without steps copies the point to the output and succeeds.
    EXPECT_EQ(TransformaPunt(t, out, p, 1), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    estat_pas = EstatPas{};
    // Three steps in place and into an output give the same point.
    t.PassosDirectes.fill(PasTransformacio{&d, PasAfi});
    t.NombrePassosDirectes = 3;
    double esperat[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        // The step cannot work in place, so the expected point goes through a temporary at each
        // turn.
        double s[3];
        PasAfi(d, s, esperat);
        std::memcpy(esperat, s, sizeof s);
    }
    // Both an even and an odd number of steps have to give the same point in place and into an
    // output. The loop above applied three steps, so only that count is compared with it.
    for (uint32_t n : {2u, 3u}) {
        t.NombrePassosDirectes = n;
        double a[3] = {1, 2, 3}, b[3] = {1, 2, 3}, o[3];
        EXPECT_EQ(TransformaPunt(t, o, a, 1), 0);
        // A null output means the result replaces the input point.
        EXPECT_EQ(TransformaPunt(t, nullptr, b, 1), 0);
        EXPECT_EQ(o[0], b[0]);
        EXPECT_EQ(o[1], b[1]);
        if (n == 3) {
            EXPECT_DOUBLE_EQ(b[0], esperat[0]);
            EXPECT_DOUBLE_EQ(b[1], esperat[1]);
        }
    }
    // The inverse direction has no steps here; a step that fails counts.
    EXPECT_EQ(TransformaPunt(t, out, p, 2), 0);
    estat_pas.falla_tot = true;
    t.NombrePassosDirectes = 3;
    // The result is the number of steps that failed: three steps, all failing, give 3, so a
    // failure does not stop the walk.
    EXPECT_EQ(TransformaPunt(t, out, p, 1), 3);
    // Left as new, because this state outlives the test.
    estat_pas = EstatPas{};
}

// Degrees to radians, the step a geographic system in degrees takes first.
int32_t PasGrausARadians(const DescriptorSistemaReferencia&, double* out, double* in)
{
    out[0] = in[0] * GRAUS_A_RADIANS;
    out[1] = in[1] * GRAUS_A_RADIANS;
    out[2] = in[2];
    return 0;
}

DescriptorElipsoide GRS80()
{
    DescriptorElipsoide e;
    // The semi-minor axis comes from the reciprocal flattening: 6378137 / 298.257222101 is about
    // 21384.686, so b is about 6356752.314.
    const double a = 6378137, rf = 298.257222101, b = a - a / rf;
    e.SMAJORAXIS = a;
    e.RECFLATT = rf;
    e.SemieixMenor = b;
    // The derived fields are filled by hand since no reader does it here. The squared eccentricity
    // is about 0.00669438, and the second one and the higher powers build on it, so this line has
    // to come first.
    e.Excentricitat2 = (a * a - b * b) / (a * a);
    e.SegonaExcentricitat2 = e.Excentricitat2 / (1 - e.Excentricitat2);
    e.Aplanament = 1 / rf;
    e.Excentricitat = std::sqrt(e.Excentricitat2);
    e.Excentricitat4 = e.Excentricitat2 * e.Excentricitat2;
    e.Excentricitat6 = e.Excentricitat2 * e.Excentricitat4;
    e.Excentricitat8 = e.Excentricitat4 * e.Excentricitat4;
    return e;
}

// UTM zone 31 north on GRS 1980, initialised.
DescriptorSistemaReferencia UTM31()
{
    DescriptorSistemaReferencia d;
    d.ID_GEODES = "UTM-31N";
    d.Elipsoide = GRS80();
    d.Projeccio.ID_PRJ = "UTM";
    OperacioNombreParametresProjeccio nombre = nullptr;
    OperacioParametreProjeccio parametre = nullptr;
    EXPECT_EQ(AssignaFuncionsProjeccio(d.Projeccio, &nombre, &parametre), 0);
    // The check on the pointer keeps the loop from calling null when the assignment above failed,
    // as EXPECT does not stop the function.
    for (int32_t i = 0; nombre && i < nombre(); ++i) {
        ParametreProjeccio p;
        // The call returns the parameter's name and writes its default value, so zone and
        // hemisphere are replaced afterwards and the rest keep their defaults.
        p.ID_PARPRJ = parametre(&p.Valor, i);
        if (p.ID_PARPRJ == "zone")
            p.Valor = 31;
        if (p.ID_PARPRJ == "hemisphere")
            p.Valor = 0;
        d.Projeccio.Parametres.push_back(p);
    }
    d.Projeccio.NombreParametres = static_cast<uint32_t>(d.Projeccio.Parametres.size());
    // Initialisation comes last because it takes its data from the ellipsoid, the parameters and
    // their count.
    EXPECT_EQ(d.Projeccio.InicialitzaProjeccio(d), 0);
    return d;
}

TEST_F(ProvaRemostreig, UTMToGeographicMatchesCs2cs)
{
    REQUEREIX_EINA("cs2cs");
    // A 60 x 60 source of 1 km cells in UTM 31N, each cell its own value.
    const int32_t n = 60;
    const Envolupant env_font = {400000, 460000, 4600000, 4660000};
    std::vector<double> font(n * n);
    // Values run from 1 to 3600, row by row, so a value names its source cell and cannot be
    // confused with the negative NODATA.
    for (int i = 0; i < n * n; ++i)
        font[i] = i + 1;
    EscriuRaster("utm.img", font, n, IMG_LONG);
    const DescriptorSistemaReferencia utm = UTM31();
    DescriptorSistemaReferencia geo;
    TransformacioSistemesReferencia cadena;
    cadena.Origen = &utm;
    cadena.Desti = &geo;
    // From destination to source: degrees become radians first, as the projection takes radians,
    // and then the direct UTM projection gives metres.
    cadena.PassosInversos[0] = PasTransformacio{&geo, PasGrausARadians};
    cadena.PassosInversos[1] = PasTransformacio{&utm, utm.Projeccio.ProjeccioDirecta};
    cadena.NombrePassosInversos = 2;

    const Envolupant env_desti = {1.75, 2.55, 41.5, 42.15};
    const int32_t nc = 100, nf = 81;
    auto executa = [&](const std::string& nom, uint32_t q) {
        ParametresRemostreig p =
            Parametres("utm.img", env_font, n, n, IMG_LONG, nom, env_desti, nc, nf, IMG_LONG);
        p.Transformacio = &cadena;
        p.PasMalla = q;
        EXPECT_EQ(RemostrejaRaster(p), 0);
        EXPECT_EQ(p.NColSortida, nc);
        EXPECT_EQ(p.NFilSortida, nf);
        return LlegeixRaster(nom, nc, nf, IMG_LONG);
    };
    const std::vector<double> exacta = executa("geo.img", 1);

    const double cx = (env_desti.MaxX - env_desti.MinX) / nc, cy = (env_desti.MaxY - env_desti.MinY) / nf;
    std::string entrada;
    double y = env_desti.MaxY - 0.5 * cy;
    for (int32_t r = 0; r < nf; ++r, y -= cy) {
        double x = env_desti.MinX + 0.5 * cx;
        for (int32_t c = 0; c < nc; ++c, x += cx) {
            char linia[80];
            // Seventeen significant digits carry a double through text unchanged, so cs2cs gets
            // the same centres as the resampler. They are accumulated in the same way for the same
            // reason.
            std::snprintf(linia, sizeof linia, "%.17g %.17g\n", x, y);
            entrada += linia;
        }
    }
    // Both systems name the same ellipsoid, so cs2cs applies the projection without a datum
    // change. Six decimals of a metre are well under the margin used below for cells near an edge.
    const auto sortida = Executa({"cs2cs", "-f", "%.6f", "+proj=longlat", "+ellps=GRS80", "+to", "+proj=utm",
                                  "+zone=31", "+ellps=GRS80"},
                                 entrada);
    ASSERT_TRUE(sortida);
    std::istringstream linies(*sortida);
    int comprovades = 0, fora = 0;
    for (int32_t i = 0; i < nc * nf; ++i) {
        double ux = 0, uy = 0;
        ASSERT_TRUE(linies >> ux >> uy) << i;
        std::string resta;
        // Drops the height that follows the two coordinates, so that the next read starts on a new
        // line.
        std::getline(linies, resta);
        // Source cells are 1000 m a side; columns count from the left edge and rows from the top
        // one.
        const double fc = (ux - env_font.MinX) / 1000, fr = (env_font.MaxY - uy) / 1000;
        // A centre within a millimetre of a cell edge could go either way.
        if (std::fabs(fc - std::round(fc)) < 1e-6 || std::fabs(fr - std::round(fr)) < 1e-6)
            continue;
        const double esperat = fc >= 0 && fc < n && fr >= 0 && fr < n
                                   ? font[static_cast<size_t>(fr) * n + static_cast<size_t>(fc)]
                                   : -2147483648.0;
        // Source values start at 1, so a negative expected value means that the centre lies
        // outside.
        fora += esperat < 0;
        ASSERT_EQ(exacta[static_cast<size_t>(i)], esperat) << i;
        ++comprovades;
    }
    // Limits how many cells the margin may skip: more than 7290 of the 8100 have to be compared.
    EXPECT_GT(comprovades, nc * nf * 9 / 10);
    EXPECT_GT(fora, 0);  // the destination reaches past the source

    const std::vector<double> malla = executa("geo8.img", 8);
    int canvis = 0;
    for (size_t i = 0; i < malla.size(); ++i)
        canvis += malla[i] != exacta[i];
    // Interpolated positions are slightly off, and nearest neighbour shows it only where a centre
    // is close to a cell edge. At most 81 of the 8100 cells may change.
    EXPECT_LE(canvis, nc * nf / 100);
}

// --- GIF and JPEG ------------------------------------------------------------------------

TEST_F(ProvaRemostreig, GifBackgroundAndCheckerboard)
{
    REQUEREIX_EINA("identify");
    // A 4 x 4 GIF of 16 colours, no transparency.
    PaletaRGBPropia paleta;
    // The palette is three runs of 256 entries, one for each component, so equal values at offsets
    // 0, 256 and 512 make greys.
    for (int i = 0; i < 16; ++i)
        paleta.Colors[i] = paleta.Colors[256 + i] = paleta.Colors[512 + i] = static_cast<uint8_t>(i * 16);
    {
        // The block closes the file before the resampler opens it by name.
        FitxerProva f = Fitxer("f.gif");
        EscriptorFilesGIF* e = ObreEscriptorFilesGIF(f.get(), Nom("f.gif"), paleta.Paleta, 16, 0, 0, 4, 4);
        ASSERT_NE(e, nullptr);
        uint8_t fila[4];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                fila[c] = static_cast<uint8_t>(r * 4 + c) % 15;
            PlansFila plans;
            plans.Pla[0] = fila;
            ASSERT_EQ(EscriuFilaGIF(e, plans), 0);
        }
        ASSERT_EQ(TancaEscriptorFilesGIF(e), 0);
    }
    // Takes the size from the GIF itself and returns it through the two references, so the test
    // sees what the writer declared and not what was asked.
    auto llegeix = [&](const std::string& nom, int& ncol, int& nfil) {
        std::vector<uint8_t> v;
        FitxerProva f(std::fopen((Arrel() / nom).c_str(), "rb"), std::fclose);
        LectorFilesGIF* l = ObreLectorFilesGIF(f.get(), Nom(nom));
        EXPECT_NE(l, nullptr);
        if (!l)
            return v;
        ncol = static_cast<int>(l->Objecte.image_width);
        nfil = static_cast<int>(l->Objecte.image_height);
        v.resize(static_cast<size_t>(ncol) * nfil);
        for (int r = 0; r < nfil; ++r) {
            PlansFila plans;
            plans.Pla[0] = v.data() + static_cast<size_t>(r) * ncol;
            EXPECT_EQ(LlegeixFilaGIF(l, plans), 0);
        }
        TancaLectorFilesGIF(l);
        return v;
    };
    for (int trama : {0, 1}) {
        ParametresRemostreig p =
            Parametres("f.gif", {0, 4, 0, 4}, 4, 4, IMG_BYTE, "d.gif", {0, 4, 0, 4}, 4, 4, IMG_BYTE);
        // 4.2 rows asked: 5 after snapping, the writer told 5.
        p.EnvSortida = {0, 4, -0.2, 4};
        p.NFilSortida = 4;
        p.CostatYSortida = 1;
        p.TramaTransparent = static_cast<unsigned char>(trama);
        ASSERT_EQ(RemostrejaRaster(p), 0);
        EXPECT_EQ(p.NFilSortida, 5);
        int ncol = 0, nfil = 0;
        const std::vector<uint8_t> d = llegeix("d.gif", ncol, nfil);
        ASSERT_EQ(ncol, 4);
        ASSERT_EQ(nfil, 5);
        const MapatgeProva m = MapaLineal(p, 4, 5);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c) {
                // Cells outside the source take the last of the 16 colours, as the GIF declares no
                // transparent one.
                int esperat = 15;
                if (m.sr[r] >= 0 && m.sr[r] < 4)
                    esperat = (static_cast<int>(m.sr[r]) * 4 + static_cast<int>(m.sc[c])) % 15;
                // With the checkerboard on, cells whose column and row differ in parity are
                // replaced: (1,0) and (0,1) are, (0,0) and (1,1) keep their colour.
                if (trama && (c % 2) != (r % 2))
                    esperat = 15;
                EXPECT_EQ(d[static_cast<size_t>(r) * 4 + c], esperat) << trama << ":" << c << "," << r;
            }
        // An independent reader has to find the snapped height, 5, in the file.
        EXPECT_EQ(Executa({"identify", "-format", "%w %h", (Arrel() / "d.gif").string()}).value_or(""), "4 5");
    }
}

TEST_F(ProvaRemostreig, JpegPlanesWhiteOutsideAndExtensionCase)
{
    // A colour 16 x 16 JPEG of flat quarters (JPEG keeps flat areas).
    const int n = 16;
    {
        FitxerProva f = Fitxer("f.JPG");
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f.get(), Nom("f.JPG"), 3, 100, n, n);
        ASSERT_NE(e, nullptr);
        // One buffer holds a row of the three planes, 16 bytes each. The first plane changes from
        // top to bottom, the second from left to right and the third not at all, so swapped planes
        // or axes show.
        std::vector<uint8_t> pl(3 * n);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                pl[c] = r < 8 ? 200 : 40;
                pl[n + c] = c < 8 ? 30 : 120;
                pl[2 * n + c] = 90;
            }
            PlansFila plans;
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = pl.data() + k * n;
            ASSERT_EQ(EscriuFilaJPEG(e, plans), 0);
        }
        ASSERT_EQ(TancaEscriptorFilesJPEG(e), 0);
    }
    ParametresRemostreig p = Parametres("f.JPG", {0, 16, 0, 16}, n, n, IMG_BYTE, "d.jpg", {0, 16, 0, 16}, n, n, IMG_BYTE);
    p.EnvSortida = {0, 16, -16, 16};  // twice the rows: the lower half lies outside
    p.CostatYSortida = 1;
    p.NFilSortida = 32;
    p.QualitatJPEG = 100;
    ASSERT_EQ(RemostrejaRaster(p), 0);
    FitxerProva f(std::fopen((Arrel() / "d.jpg").c_str(), "rb"), std::fclose);
    int ncol = 0, nfil = 0, comp = 0;
    ASSERT_EQ(DonaMidesFitxerJPEG(Nom("d.jpg"), &ncol, &nfil, &comp), 0);
    EXPECT_EQ(ncol, 16);
    EXPECT_EQ(nfil, 32);
    EXPECT_EQ(comp, 3);
    const auto im = LlegeixImatgeJPEGPlanar(f.get(), Nom("d.jpg"), nullptr);
    ASSERT_TRUE(im);
    // The decoded image holds whole planes one after the other, each of 16 x 32 bytes.
    const size_t pla = 16 * 32;
    auto mostra = [&](int k, int c, int r) { return static_cast<int>(im[k * pla + static_cast<size_t>(r) * 16 + c]); };
    // The stretch covers the source whole: the flat quarters come back.
    EXPECT_NEAR(mostra(0, 4, 4), 200, 3);
    // The factor is 16 / 32 = 0.5, so row 28, with its centre at y = -12.5, goes to y = 1.75,
    // which is source row 14.25, in the dark half.
    EXPECT_NEAR(mostra(0, 4, 28), 40, 3);
    EXPECT_NEAR(mostra(1, 2, 10), 30, 3);
    EXPECT_NEAR(mostra(1, 13, 10), 120, 3);

    // 16.2 rows asked snap to 17: the last lies outside, white.
    p = Parametres("f.JPG", {0, 16, 0, 16}, n, n, IMG_BYTE, "e.jpg", {0, 16, 0, 16}, n, n, IMG_BYTE);
    p.EnvSortida = {0, 16, -0.2, 16};
    p.CostatYSortida = 1;
    p.NFilSortida = 16;
    p.QualitatJPEG = 100;
    ASSERT_EQ(RemostrejaRaster(p), 0);
    EXPECT_EQ(p.NFilSortida, 17);
    FitxerProva g(std::fopen((Arrel() / "e.jpg").c_str(), "rb"), std::fclose);
    const auto im2 = LlegeixImatgeJPEGPlanar(g.get(), Nom("e.jpg"), nullptr);
    ASSERT_TRUE(im2);
    // White beside dark rows of the same JPEG block: near 255 once decoded.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 16; ++c)
            EXPECT_GE(im2[k * 17 * 16 + 16 * 16 + c], 230) << k << "," << c;
    // Row 15 is the last one that falls on the source, and it has to stay dark, near 40, beside
    // the white row.
    EXPECT_LE(im2[15 * 16], 60);

    // "JPEG" is taken as its first three letters: a raster file, which these
    // bytes are not enough for.
    EscriuFitxer("g.jpeg", Contingut("f.JPG").substr(0, 10));
    p = Parametres("g.jpeg", {0, 16, 0, 16}, n, n, IMG_BYTE, "h.img", {0, 16, 0, 16}, n, n, IMG_BYTE);
    // Read as a plain raster, the source needs 16 x 16 = 256 bytes and the file has 10, so the
    // read fails.
    EXPECT_EQ(RemostrejaRaster(p), 1);
    EXPECT_EQ(TextsQuadres().back(), ERROR_LECTURA);
}

// A colour JPEG shrunk bilinearly, a row more asked than fits: each plane's
// cells as the byte kernel gives them cell by cell (its value's low byte,
// white off the source), written by the same writer, are the same file.
TEST_F(ProvaRemostreig, BilinearJpegRowsEqualTheKernelCellByCell)
{
    const int n = 13, m = 9;
    {
        FitxerProva f = Fitxer("f.jpg");
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f.get(), Nom("f.jpg"), 3, 90, n, m);
        ASSERT_NE(e, nullptr);
        std::vector<uint8_t> pl(3 * n);
        for (int r = 0; r < m; ++r) {
            // Runs across the three planes at once with a pattern that changes sharply from cell
            // to cell, so bilinear weights matter everywhere.
            for (int c = 0; c < 3 * n; ++c)
                pl[c] = static_cast<uint8_t>((c * 37 + r * 91) % 256);
            PlansFila plans;
            for (int k = 0; k < 3; ++k)
                plans.Pla[k] = pl.data() + k * n;
            ASSERT_EQ(EscriuFilaJPEG(e, plans), 0);
        }
        ASSERT_EQ(TancaEscriptorFilesJPEG(e), 0);
    }
    const Envolupant env = {0, 1.5 * n, 0, 1.5 * m};
    ParametresRemostreig p = Parametres("f.jpg", env, n, m, IMG_BYTE, "d.jpg", env, 10, 7, IMG_BYTE);
    p.MetodeInterpolacio = INTERP_BILINEAL;
    // 7.2 rows asked snap to 8; the cell side stays that of 7 rows.
    p.EnvSortida.MinY -= 0.2 * p.CostatYSortida;
    ASSERT_EQ(RemostrejaRaster(p), 0);
    ASSERT_EQ(p.NFilSortida, 8);

    FitxerProva f(std::fopen((Arrel() / "f.jpg").c_str(), "rb"), std::fclose);
    // The comparison starts from the decoded source, since JPEG does not give back the values that
    // were written.
    const auto font = LlegeixImatgeJPEGPlanar(f.get(), Nom("f.jpg"), nullptr);
    ASSERT_TRUE(font);
    const MapatgeProva mapa = MapaLineal(p, 10, 8);
    std::vector<uint8_t> files(3 * 10);
    {
        FitxerProva g = Fitxer("e.jpg");
        // Same writer, size and quality as the resampler's output; a difference in any of them
        // would change the bytes even with equal cells.
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(g.get(), Nom("e.jpg"), 3, p.QualitatJPEG, 10, 8);
        ASSERT_NE(e, nullptr);
        for (int r = 0; r < 8; ++r) {
            PlansFila plans;
            for (int k = 0; k < 3; ++k) {
                BandaEnMemoria banda;
                banda.Dades = font.get() + static_cast<size_t>(k) * n * m;
                banda.NCol = n;
                banda.NFil = m;
                plans.Pla[k] = files.data() + k * 10;
                for (int c = 0; c < 10; ++c) {
                    const double pos[2] = {mapa.sc[c], mapa.sr[r]};
                    const bool dins = pos[0] >= 0 && pos[0] < n && pos[1] >= 0 && pos[1] < m;
                    // Off the source the cell is 255, white. Inside, the kernel's double becomes
                    // an integer and its low byte is stored.
                    const int64_t v = dins ? DoubleAEnterCella(InterpolaBilinealByte(pos, banda)) : 255;
                    plans.Pla[k][c] = static_cast<uint8_t>(v & 0xFF);
                }
            }
            ASSERT_EQ(EscriuFilaJPEG(e, plans), 0);
        }
        ASSERT_EQ(TancaEscriptorFilesJPEG(e), 0);
    }
    EXPECT_EQ(Contingut("d.jpg"), Contingut("e.jpg"));
}

// An 8 x 4 JPEG of two components and no named colour space (written by
// libjpeg's own compressor; djpeg refuses it too: "PPM output must be
// grayscale or RGB"): the resampler refuses it as the whole-image reader
// and the row reader do, with the same message naming the file, and writes
// nothing.
TEST_F(ProvaRemostreig, JpegOfTwoComponentsIsRefusedAsTheWholeImageReaderRefusesIt)
{
    const std::string dos = LlegeixFitxer(std::string(VX_DADES_DIR) + "/raster/dades/dos_components.jpg");
    // Makes sure that the data file is the expected one before its refusal is tested.
    ASSERT_EQ(dos.size(), 334u);
    EscriuFitxer("dos.jpg", dos);
    FitxerProva f(std::fopen((Arrel() / "dos.jpg").c_str(), "rb"), std::fclose);
    EXPECT_EQ(LlegeixImatgeJPEGPlanar(f.get(), Nom("dos.jpg"), nullptr), nullptr);
    // The reader's message is kept, and the resampler and the row reader have to end with the same
    // one.
    const std::vector<std::string> del_lector = TextsQuadres();
    ASSERT_FALSE(del_lector.empty());
    EXPECT_EQ(del_lector.back(), "The JPEG image " + Nom("dos.jpg") +
                                     " has 2 components in an unknown colour space: only grey images (1 "
                                     "component) and colour images (3 or 4 components) are read.");

    for (const int metode : {INTERP_VEI_PROPER, INTERP_BILINEAL}) {
        SCOPED_TRACE(metode);
        // A destination that already exists shows whether the refusal touches it.
        EscriuFitxer("d.jpg", "old");
        ParametresRemostreig p =
            Parametres("dos.jpg", {0, 8, 0, 4}, 8, 4, IMG_BYTE, "d.jpg", {0, 8, 0, 4}, 4, 2, IMG_BYTE);
        p.MetodeInterpolacio = metode;
        EXPECT_EQ(RemostrejaRaster(p), 1);
        EXPECT_EQ(TextsQuadres().back(), del_lector.back());
        EXPECT_EQ(Contingut("d.jpg"), "old");
        EXPECT_EQ(Contingut("dos.jpg"), dos);
    }

    // The whole-image reader has moved the position, and the row reader has to start at the
    // beginning of the same file.
    std::rewind(f.get());
    EXPECT_EQ(ObreLectorFilesJPEG(f.get(), Nom("dos.jpg")), nullptr);
    EXPECT_EQ(TextsQuadres().back(), del_lector.back());

    REQUEREIX(TeEina("djpeg"), "djpeg (libjpeg-turbo-progs) is not installed");
    const ResultatOrdre djpeg = ExecutaOrdre({"djpeg", (Arrel() / "dos.jpg").string()});
    EXPECT_NE(djpeg.codi, 0);
    EXPECT_NE(djpeg.errors.find("PPM output must be grayscale or RGB"), std::string::npos) << djpeg.errors;
}

// --- Failures, loading and the value at a point ---------------------------------------------

TEST_F(ProvaRemostreig, FailuresLeaveTheOldDestination)
{
    EscriuFitxer("d.img", "old");
    EscriuRaster("f.img", {1, 2, 3, 4}, 2, IMG_BYTE);
    // A source shorter than described.
    ParametresRemostreig p = Parametres("f.img", {0, 2, 0, 4}, 2, 4, IMG_BYTE, "d.img", {0, 2, 0, 4}, 2, 4, IMG_BYTE);
    // The record describes 2 x 4 = 8 bytes and the file has 4.
    EXPECT_EQ(RemostrejaRaster(p), 1);
    EXPECT_EQ(TextsQuadres().back(), ERROR_LECTURA);
    EXPECT_EQ(Contingut("d.img"), "old");
    // No source.
    p.NomEntrada = Nom("cap.img");
    EXPECT_EQ(RemostrejaRaster(p), 1);
    EXPECT_EQ(TextsQuadres().back(), "Cannot open " + Nom("cap.img") + " file.");
    // Bits have no kernel; doubles cannot be loaded.
    p = Parametres("f.img", {0, 2, 0, 2}, 2, 2, IMG_BIT, "d.img", {0, 2, 0, 2}, 2, 2, IMG_BYTE);
    EXPECT_EQ(RemostrejaRaster(p), 1);
    EXPECT_NE(TextsQuadres().back().find("Unsupported raster file type."), std::string::npos);
    p = Parametres("f.img", {0, 2, 0, 2}, 2, 2, IMG_BYTE, "d.img", {0, 2, 0, 2}, 2, 2, IMG_BYTE);
    // Not one of the interpolation methods, so no kernel can be found for it.
    p.MetodeInterpolacio = 7;
    EXPECT_EQ(RemostrejaRaster(p), 1);
    p = Parametres("f.img", {0, 2, 0, 1}, 2, 1, IMG_DOUBLE, "d.img", {0, 2, 0, 1}, 2, 1, IMG_BYTE);
    EXPECT_EQ(RemostrejaRaster(p), 1);
    // The type is refused before the size matters: the file is also too short for two doubles, yet
    // the message is not the one of a failed read.
    EXPECT_EQ(TextsQuadres().back(), "Still not implemented.");
    EXPECT_EQ(Contingut("d.img"), "old");
    // A size beyond memory is refused with its bytes.
    p = Parametres("f.img", {0, 2, 0, 2}, 2, 2, IMG_LONG, "d.img", {0, 2, 0, 2}, 2, 2, IMG_BYTE);
    // 2000000000 x 2000000000 cells of 4 bytes are 16000000000000000000 bytes. That is more than a
    // signed 64-bit integer holds but fits an unsigned one, so the message has to show it whole.
    p.NColEntrada = 2000000000;
    p.NFilEntrada = 2000000000;
    EXPECT_EQ(RemostrejaRaster(p), 1);
    EXPECT_EQ(TextsQuadres().back(), "Not enough memory to hold the 16000000000000000000 bytes requested");
    EXPECT_EQ(Contingut("d.img"), "old");
}

TEST_F(ProvaRemostreig, LoadingAndCellTypes)
{
    // Run-length rows come out expanded.
    EscriuRaster("r.img", {1, 1, 1, 2, 3, 3, 3, 3}, 4, IMG_INTEGER_RLE);
    FitxerProva f(std::fopen((Arrel() / "r.img").c_str(), "rb"), std::fclose);
    std::fseek(f.get(), 3, SEEK_SET);  // rewound first
    // Rows come before columns in this call, the opposite of the helpers above.
    const auto bloc = LlegeixRasterIMGEnMemoria(2, 4, 1, IMG_INTEGER_RLE, 1, f.get());
    ASSERT_TRUE(bloc);
    int16_t v[8];
    // Copied out because the block is plain bytes.
    std::memcpy(v, bloc.get(), sizeof v);
    EXPECT_EQ(std::vector<int16_t>(v, v + 8), (std::vector<int16_t>{1, 1, 1, 2, 3, 3, 3, 3}));

    struct Cas {
        TipusCellaIMG tipus;
        double valor;
        double guardat;
    };
    // Values are cut towards zero and then reduced to the width of the cell: 257.9 becomes 257 and
    // then 1, -1.5 becomes -1 and then 255, 32768 wraps to -32768, and 4294967297 is 2^32 + 1,
    // which leaves 1. NAN is stored as 0.
    const Cas casos[] = {
        {IMG_BYTE, 257.9, 1},      {IMG_BYTE_RLE, -1.5, 255},       {IMG_INTEGER, 32768, -32768},
        {IMG_INTEGER_RLE, -7.9, -7}, {IMG_LONG, 4294967297.0, 1}, {IMG_LONG_RLE, NAN, 0},
        {IMG_REAL, 0.1, 0.1f},     {IMG_DOUBLE, 0.1, 0.1},
    };
    for (const Cas& k : casos) {
        alignas(8) unsigned char b[8] = {};
        ASSERT_EQ(PosaValorEnTipusCella(k.tipus, b, k.valor), 0);
        double llegit = 0;
        // Reads the cell back by its width. Of the two 4-byte types the real one has to be read as
        // a float; 8 bytes fall to the default.
        switch (DonaBytesValorIMG(k.tipus)) {
        case 1: llegit = b[0]; break;
        case 2: { int16_t x; std::memcpy(&x, b, 2); llegit = x; break; }
        case 4:
            if (k.tipus == IMG_REAL) { float x; std::memcpy(&x, b, 4); llegit = x; }
            else { int32_t x; std::memcpy(&x, b, 4); llegit = x; }
            break;
        default: std::memcpy(&llegit, b, 8);
        }
        EXPECT_EQ(llegit, k.guardat) << static_cast<int>(k.tipus);
    }
    unsigned char b[8];
    // Types that do not store a cell as whole bytes of their own are refused with 1.
    EXPECT_EQ(PosaValorEnTipusCella(IMG_BIT, b, 1), 1);
    EXPECT_EQ(PosaValorEnTipusCella(IMG_BYTE_JPEG, b, 1), 1);
}

TEST_F(ProvaRemostreig, ValueAtAPoint)
{
    // Two rows of three cells: 1, 2, 3 above 4, 5, 9. With cells of 10 and the corner at (100,
    // 200), the map runs from 100 to 130 and from 200 to 220.
    EscriuRaster("v.img", {1, 2, 3, 4, 5, 9}, 3, IMG_BYTE_RLE);
    FitxerProva f(std::fopen((Arrel() / "v.img").c_str(), "rb"), std::fclose);
    ParametresValorPunt p;
    p.NCol = 3;
    p.NFil = 2;
    p.CostatX = p.CostatY = 10;
    p.MinX = 100;
    p.MinY = 200;
    p.TipusCella = IMG_BYTE_RLE;
    p.Fitxer = f.get();
    // Stands for no value whatever the cause: a point outside, a NAN coordinate or a cell equal to
    // the NODATA, 9.
    p.ValorDefecte = -5;
    p.TeNODATA = 1;
    p.NODATA = 9;
    struct Cas {
        double x, y;
        unsigned char geo;
        double esperat;
    };
    // With the flag at 1 the point is in map units: (115, 205) is column 1, row (220 - 205) / 10 =
    // 1.5, so the value is 5. With 0 it is a position in cells from the top left: (0, 1) gives 4.
    // The right edge, 130, is already outside.
    const Cas casos[] = {
        {105, 215, 1, 1}, {129.9, 201, 1, -5}, {115, 205, 1, 5}, {130, 205, 1, -5}, {99.9, 205, 1, -5},
        {2.5, 0.5, 0, 3}, {0, 1, 0, 4},  {3, 0, 0, -5},  {NAN, 0, 0, -5},  {0, NAN, 1, -5},
    };
    for (const Cas& k : casos) {
        const double punt[2] = {k.x, k.y};
        // The record keeps the address of a local, so it is set again at each turn.
        p.Punt = punt;
        p.EsGeoreferenciat = k.geo;
        EXPECT_EQ(DonaValorPuntFitxerIMG(p), k.esperat) << k.x << "," << k.y;
    }
}

TEST_F(ProvaRemostreig, WrappersCarryTheRecords)
{
    EscriuRaster("f.img", {1, 2, 3, 4}, 2, IMG_BYTE);
    DocumentacioRaster font, desti;
    font.TipusCella = 1;
    font.Columns = font.Rows = 2;
    font.MinX = 0, font.MaxX = 2, font.MinY = 0, font.MaxY = 2;
    font.CostatCellaX = 1;
    font.MidaCella = 1;
    // The document record keeps NODATA as text plus a mark that it is a number, so the wrapper has
    // to translate both ways.
    font.FlagValue = "4";
    font.FlagValueEsNumeric = 1;
    desti = font;
    desti.TipusCella = 2;
    desti.FlagValue = "none";
    desti.FlagValueEsNumeric = 0;
    desti.Columns = desti.Rows = 4;
    desti.CostatCellaX = 0.5;
    // The destination is passed to be changed: its NODATA goes from none to the 16-bit default
    // because the source cell with 4 has to be written as something.
    ASSERT_EQ(RemostrejaRasterDOC(Nom("f.img"), font, Nom("d.img"), desti, INTERP_VEI_PROPER, 0, 0), 0);
    EXPECT_EQ(desti.FlagValueEsNumeric, 1);
    EXPECT_EQ(desti.FlagValue, "-32768");
    // Half-size cells repeat each source cell twice each way; the quarter that held 4 becomes
    // NODATA.
    EXPECT_EQ(LlegeixRaster("d.img", 4, 4, IMG_INTEGER),
              (std::vector<double>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, -32768, -32768, 3, 3, -32768, -32768}));

    MetaDadesCapa mf, md;
    DescriptorBanda b;
    b.Columnes = b.Files = 2;
    b.CostatCellaX = b.CostatCellaY = 1;
    b.Extensio.Env = {0, 2, 0, 2};
    // This function returns 1 on success, unlike the resampling calls, which return 0.
    ASSERT_EQ(DonaTipusDadaRasterDeCodi(b.TipusDades, 1), 1);
    PosaConjuntBandes(mf).Bandes.push_back(b);
    // The first band was copied into the source metadata, so the same variable can now describe
    // the destination: one cell of side 2 over the same envelope.
    b.Columnes = 1;
    b.Files = 1;
    b.CostatCellaX = b.CostatCellaY = 2;
    PosaConjuntBandes(md).Bandes.push_back(b);
    ASSERT_EQ(RemostrejaBandaRaster(Nom("f.img"), mf, 0, Nom("e.img"), md, 0, INTERP_BILINEAL, 0, 0), 0);
    // The only centre falls at (1, 1), where the four source cells meet, and their mean is (1 + 2
    // + 3 + 4) / 4.
    EXPECT_EQ(LlegeixRaster("e.img", 1, 1, IMG_BYTE), (std::vector<double>{3}));  // 2.5 rounded
    EXPECT_EQ(DonaConjuntBandes(md)->Bandes[0].TeNODATA, 0);
    // The source has a single band, number 0, so asking for band 1 fails.
    EXPECT_EQ(RemostrejaBandaRaster(Nom("f.img"), mf, 1, Nom("e.img"), md, 0, INTERP_BILINEAL, 0, 0), 1);
}

}  // namespace
