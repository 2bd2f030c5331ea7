/*
 * Samples a raster band held in memory at fractional column and row positions, by nearest cell,
 * bilinear, bicubic or categorical weighting, with one template per method instantiated for each
 * cell type. Callers get a kernel from DonaFuncioInterpolacio, or a whole-row bilinear sampler
 * from DonaFuncioFilaBilineal, whose columns must first go through PreparaColumnesBilineal. Whole
 * coordinates are cell edges, so the centre of cell 3 lies at 3.5. Where no valid cell is found,
 * the kernels return NODATA_INTERN. The categorical kernels share tie counters that last between
 * calls, so a tied result depends on earlier ties until ReiniciaEstatInterpola clears them.
 */
#include "raster/interpola.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

#include "general/missatge.h"

namespace {

// How a kernel compares a cell with the NODATA value (and, in the
// categorical kernels, values and scores with each other).
enum class Comparacio { Exacta, Float, Double };
// What a kernel does with the interpolated real before returning it.
enum class Regla { Enter, Float, Double, SenseCanvi };

// The first index is the K of the categorical kernel, the second the size of the tie minus 2.
struct EstatInterpola {
    // Ties of two, three and four values, per categorical kernel.
    uint8_t ComptadorsEmpat[5][3] = {};
};
EstatInterpola Estat;

const char* const MODUL_RASTER = "DudOde";

// Exacta suits integer cells. The other two go through EsIgualANODATA, as real values may differ
// slightly after conversion.
template <Comparacio C, typename T>
inline bool SonIguals(T a, T b)
{
    if constexpr (C == Comparacio::Exacta)
        return a == b;
    else
        return EsIgualANODATA(static_cast<double>(a), static_cast<double>(b),
                              C == Comparacio::Float ? EPSILON_FLOAT : EPSILON_DOUBLE);
}

// Cells lie row after row. The index is computed in size_t so that a large band doesn't overflow
// 32 bits. Nothing is checked here: c and r must already be inside the band.
template <typename T>
inline T Cella(const BandaEnMemoria& b, int64_t c, int64_t r)
{
    return static_cast<const T*>(b.Dades)[static_cast<size_t>(r) * static_cast<size_t>(b.NCol) +
                                           static_cast<size_t>(c)];
}

// Reads the NODATA in the cell's own type. Callers do so only when TeNODATA is set.
template <typename T>
inline T ValorNODATA(const BandaEnMemoria& b)
{
    return *static_cast<const T*>(b.NODATA);
}

inline bool DinsBanda(double x, double y, const BandaEnMemoria& b)
{
    return x >= 0 && y >= 0 && x < b.NCol && y < b.NFil;  // false for NaN
}

// Turns the computed real into what the cell type can hold, since bicubic weights can overshoot
// the range of the cells.
template <typename T, Regla R>
inline double AplicaRegla(double r)
{
    if constexpr (R == Regla::Enter) {
        if (std::isnan(r))
            return NODATA_INTERN;
        constexpr double minim = std::numeric_limits<T>::min(), maxim = std::numeric_limits<T>::max();
        // Clamping first keeps the conversion defined; the ends are whole.
        if (r <= minim)
            return minim;
        if (r >= maxim)
            return maxim;
        // Halves away from zero, exactly: r + 0.5 truncated would take the
        // double just below 0.5 up to 1, as the sum rounds.
        return std::round(r);
    } else if constexpr (R == Regla::Float) {
        // Float results never come out as NaN: it becomes -FLT_MAX, like anything below the range.
        if (std::isnan(r) || r < -FLT_MAX)
            return -FLT_MAX;
        return r > FLT_MAX ? FLT_MAX : r;
    } else if constexpr (R == Regla::Double) {
        return std::isnan(r) ? NODATA_INTERN : r;
    } else {
        // The value goes out unrounded and unclamped, for the tolerant kernels.
        return r;
    }
}

// The cell that holds the position, or no value.
template <typename T, Comparacio C>
inline double CellaDeLaPosicio(double x, double y, const BandaEnMemoria& b)
{
    // This must come before the casts, as converting NaN or a huge double to an integer is
    // undefined. Once x and y are known not to be negative, truncation equals floor.
    if (!DinsBanda(x, y, b))
        return NODATA_INTERN;
    const T v = Cella<T>(b, static_cast<int64_t>(x), static_cast<int64_t>(y));
    if (b.TeNODATA && SonIguals<C>(v, ValorNODATA<T>(b)))
        return NODATA_INTERN;
    return static_cast<double>(v);
}

template <typename T, Comparacio C>
double VeiProper(const double* p, const BandaEnMemoria& b)
{
    return CellaDeLaPosicio<T, C>(p[0], p[1], b);
}

// The 2 x 2 block of the bilinear and categorical kernels: its start column
// and row, and its corners UL, UR, LL, LR, repeated where the band ends.
template <typename T>
struct Bloc {
    // Kept as doubles so that a start outside the band can be tested before it is converted to an
    // index.
    double bx = 0, by = 0;
    T v[4] = {};
};

// Picks the pair of cells whose centres enclose x, where f is floor(x). For x = 3.7 it gives 3
// (centres 3.5 and 4.5), and for x = 3.2 it gives 2 (centres 2.5 and 3.5). Exactly on a centre,
// 3.5 also gives 2.
inline double IniciBloc(double x, double f) { return x - f > 0.5 ? f : f - 1; }

template <typename T>
inline bool LlegeixBloc(Bloc<T>& bloc, const BandaEnMemoria& b)
{
    const double bx = bloc.bx, by = bloc.by;
    // The start can still be outside after the callers' clamping: a band of one row can get a
    // start row of -1.
    if (bx < 0 || by < 0 || bx >= b.NCol || by >= b.NFil)
        return false;
    const int64_t c = static_cast<int64_t>(bx), r = static_cast<int64_t>(by);
    const bool dreta = c + 1 < b.NCol, sota = r + 1 < b.NFil;
    bloc.v[0] = Cella<T>(b, c, r);
    bloc.v[1] = dreta ? Cella<T>(b, c + 1, r) : bloc.v[0];
    bloc.v[2] = sota ? Cella<T>(b, c, r + 1) : bloc.v[0];
    // With only one neighbour present, LR copies that side: UR at the bottom edge, LL at the right
    // edge. In the last cell all four are UL.
    bloc.v[3] = dreta && sota ? Cella<T>(b, c + 1, r + 1) : (dreta ? bloc.v[1] : bloc.v[2]);
    return true;
}

// NODATA corners take the value of their first valid candidate, in the
// order UL, UR, LR, LL, a corner replaced before counting as valid. False
// when every corner is NODATA.
template <typename T, Comparacio C>
bool ReemplacaNODATABloc(T* v, T nodata)
{
    // Works on the caller's copy of the corners, so the band itself doesn't change.
    bool valid[4];
    int n_valids = 0;
    for (int i = 0; i < 4; ++i) {
        valid[i] = !SonIguals<C>(v[i], nodata);
        n_valids += valid[i];
    }
    if (n_valids == 0)
        return false;
    if (n_valids == 4)
        return true;
    static constexpr int ordre[4] = {0, 1, 3, 2};
    // Corners are indexed 0 UL, 1 UR, 2 LL, 3 LR. If only UR = 7 and LR = 5 are valid, UL finds LL
    // invalid and takes 7 from UR. LL then takes 7 from the UL just filled, not 5 from LR, so
    // changing the order changes results.
    static constexpr int candidats[4][3] = {{2, 1, 3}, {3, 0, 2}, {0, 3, 1}, {2, 1, 0}};  // by corner
    for (int i : ordre) {
        if (valid[i])
            continue;
        for (int c : candidats[i]) {
            if (valid[c]) {
                v[i] = v[c];
                valid[i] = true;
                break;
            }
        }
    }
    return true;
}

// The bilinear block's start column for a position on a band of ncol
// columns, and its start row on a band of nfil rows; the block reads no
// further when it starts outside (LlegeixBloc).
inline double ColumnaBlocBilineal(double x, int32_t ncol)
{
    // The upper limit is applied before the lower one, so a band of one column ends at 0 and not
    // at -1. With 10 columns, x = 9.8 starts at 9 and is moved back to 8.
    double bx = IniciBloc(x, std::floor(x));
    if (bx > ncol - 2)
        bx = ncol - 2;
    if (bx < 0)
        bx = 0;
    return bx;
}

inline double FilaBlocBilineal(double y, int32_t nfil)
{
    double by = IniciBloc(y, std::floor(y));
    if (by < 0)
        by = 0;
    // Unlike the columns, a start on the last row is kept, and that row then serves as both rows
    // of the block. With 10 rows, y = 9.8 stays at 9.
    if (by > nfil - 1)
        by = nfil - 2;
    return by;
}

// The one formula of the kernel and the row sampler, over the corners UL, UR,
// LL, LR.
template <typename T, Regla R>
inline double ValorBilineal(const T* v, double dx, double dy)
{
    // The corners become doubles before they are subtracted, so 32-bit cells can't overflow. dx
    // and dy count from the centre of UL. Corners 10, 20, 30, 40 with both at 0.5 give 10 + 5 + 10
    // + 0 = 25.
    const double ul = v[0], ur = v[1], ll = v[2], lr = v[3];
    return AplicaRegla<T, R>(ul + (ur - ul) * dx + (ll - ul) * dy + (ul - ur - ll + lr) * dx * dy);
}

template <typename T, Comparacio C, Regla R>
double Bilineal(const double* p, const BandaEnMemoria& b)
{
    const double x = p[0], y = p[1];
    // NaN passes through every comparison of the clamping unchanged, so it has to be stopped
    // first.
    if (std::isnan(x) || std::isnan(y))
        return NODATA_INTERN;
    Bloc<T> bloc;
    bloc.bx = ColumnaBlocBilineal(x, b.NCol);
    bloc.by = FilaBlocBilineal(y, b.NFil);
    if (!LlegeixBloc(bloc, b))
        return NODATA_INTERN;

    T* v = bloc.v;  // UL, UR, LL, LR
    if (b.TeNODATA && !ReemplacaNODATABloc<T, C>(v, ValorNODATA<T>(b)))
        return NODATA_INTERN;
    // The extra 0.5 moves the origin from the edge of the UL cell to its centre: x = 3.7 with
    // start 3 gives 0.2.
    return ValorBilineal<T, R>(v, x - bloc.bx - 0.5, y - bloc.by - 0.5);
}

// The bilinear kernel over a row of prepared columns: the same blocks,
// replacements and formula, the row's part done once.
template <typename T, Comparacio C, Regla R, bool AMB_NODATA>
void FilaBilinealDe(const ColumnesBilineal& columnes, double y, const BandaEnMemoria& b, double fora, double* fila)
{
    const ColumnesBilineal::Columna* col = columnes.Columnes.data();
    const size_t n = columnes.Columnes.size();
    double by = 0;
    bool te_fila = !std::isnan(y);
    if (te_fila) {
        by = FilaBlocBilineal(y, b.NFil);
        te_fila = by >= 0 && by < b.NFil;
    }
    if (!te_fila) {
        // With no usable row there is no value anywhere, but columns marked FORA still get the
        // caller's fora.
        for (size_t c = 0; c < n; ++c)
            fila[c] = col[c].c0 == ColumnesBilineal::FORA ? fora : NODATA_INTERN;
        return;
    }
    const auto r = static_cast<size_t>(by);
    const T* f0 = static_cast<const T*>(b.Dades) + r * static_cast<size_t>(b.NCol);
    // The last row stands in for the one below it, as in LlegeixBloc.
    const T* f1 = r + 1 < static_cast<size_t>(b.NFil) ? f0 + static_cast<size_t>(b.NCol) : f0;
    const double dy = y - by - 0.5;
    [[maybe_unused]] T nodata{};
    if constexpr (AMB_NODATA)
        nodata = ValorNODATA<T>(b);
    for (size_t c = 0; c < n; ++c) {
        const ColumnesBilineal::Columna& k = col[c];
        // A negative c0 is a marker from PreparaColumnesBilineal and not an index, so it must be
        // handled before the cells are read.
        if (k.c0 < 0) {
            fila[c] = k.c0 == ColumnesBilineal::FORA ? fora : NODATA_INTERN;
            continue;
        }
        // A fresh copy for each position, because ReemplacaNODATABloc overwrites it.
        T v[4] = {f0[k.c0], f0[k.c1], f1[k.c0], f1[k.c1]};
        if constexpr (AMB_NODATA) {
            if (!ReemplacaNODATABloc<T, C>(v, nodata)) {
                fila[c] = NODATA_INTERN;
                continue;
            }
        }
        fila[c] = ValorBilineal<T, R>(v, k.dx, dy);
    }
}

template <typename T, Comparacio C, Regla R>
void FilaBilineal(const ColumnesBilineal& columnes, double y, const BandaEnMemoria& b, double fora, double* fila)
{
    // The choice is made once per row, so the loop for bands without NODATA has no test for it.
    if (b.TeNODATA)
        FilaBilinealDe<T, C, R, true>(columnes, y, b, fora, fila);
    else
        FilaBilinealDe<T, C, R, false>(columnes, y, b, fora, fila);
}

// The row of the selector tables below for a cell type, or -1.
int FilaDelTipus(TipusCellaIMG tipus)
{
    // The high codes are the negative ones seen as unsigned bytes: 255 is -1, 254 is -2, 248 is
    // -8. The row returned must match the order of the function tables.
    switch (tipus) {
    case 1:
    case 11:
    case 12:
    case 13:
    case 255:
        return 0;
    case 2:
    case 254:
        return 1;
    case 3:
    case 253:
        return 2;
    case 4:
    case 252:
        return 3;
    case 8:
    case 248:
        return 4;
    default:
        return -1;
    }
}

template <typename T, Comparacio C, Regla R>
double Bicubica(const double* p, const BandaEnMemoria& b)
{
    const double x = p[0], y = p[1];
    if (std::isnan(x) || std::isnan(y))
        return NODATA_INTERN;
    // Start of the inner pair of cells. The window runs from one cell before it to two after it,
    // so with 10 columns bx may go from 1 to 7.
    const double bx = IniciBloc(x, std::floor(x)), by = IniciBloc(y, std::floor(y));
    // Within 1.5 cells of an edge the window does not fit: the cell itself.
    if (bx < 1 || bx > b.NCol - 3 || by < 1 || by > b.NFil - 3)
        return CellaDeLaPosicio<T, C>(x, y, b);

    const int64_t c0 = static_cast<int64_t>(bx) - 1, r0 = static_cast<int64_t>(by) - 1;
    // A local copy, so that NODATA cells can be overwritten with the mean.
    T v[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            v[i][j] = Cella<T>(b, c0 + j, r0 + i);

    if (b.TeNODATA) {
        const T nodata = ValorNODATA<T>(b);
        bool valid[4][4];
        double suma = 0;
        int n_valids = 0;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                valid[i][j] = !SonIguals<C>(v[i][j], nodata);
                if (valid[i][j]) {
                    suma += static_cast<double>(v[i][j]);
                    ++n_valids;
                }
            }
        }
        if (n_valids == 0)
            return NODATA_INTERN;
        // Missing cells take the mean of the valid ones, so the sixteen weights can stay as they
        // are.
        if (n_valids < 16) {
            // The mean in the cell's own form: truncated for integers (it lies
            // within the type's range), rounded to single for float cells.
            const T mitjana = static_cast<T>(suma / n_valids);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    if (!valid[i][j])
                        v[i][j] = mitjana;
        }
    }

    // Each argument is the distance from x to a column centre. For x = 3.7, bx is 3 and the
    // distances are 1.2, 0.2, 0.8 and 1.8, with weights -0.064, 0.912, 0.168 and -0.016. They add
    // up to 1, so no division is needed.
    const double wx0 = PesBicubica(x - (bx - 0.5)), wx1 = PesBicubica(x - (bx + 0.5)),
                 wx2 = PesBicubica((bx + 1.5) - x), wx3 = PesBicubica((bx + 2.5) - x);
    const double wy0 = PesBicubica(y - (by - 0.5)), wy1 = PesBicubica(y - (by + 0.5)),
                 wy2 = PesBicubica((by + 1.5) - y), wy3 = PesBicubica((by + 2.5) - y);
    double fila[4];
    // Each row is first reduced to one value along x, then the four values are combined along y.
    for (int i = 0; i < 4; ++i)
        fila[i] = wx0 * static_cast<double>(v[i][0]) + wx1 * static_cast<double>(v[i][1]) +
                  wx2 * static_cast<double>(v[i][2]) + wx3 * static_cast<double>(v[i][3]);
    return AplicaRegla<T, R>(wy0 * fila[0] + wy1 * fila[1] + wy2 * fila[2] + wy3 * fila[3]);
}

// Ties of size t among the tied values (indices into the list, in list
// order): the kernel's counter for that size picks one and moves on.
template <typename T, int K>
T TrencaEmpat(const T* valors, const int* empatats, int t)
{
    // t must be 2 to 4, or the index leaves the table. Ties of three pick entries 0, 1, 2, 0 and
    // so on over successive calls, which shares ties out evenly instead of favouring the first
    // value.
    uint8_t& comptador = Estat.ComptadorsEmpat[K][t - 2];
    if (comptador >= t)
        comptador = 0;
    const T v = valors[empatats[comptador]];
    comptador = comptador == t - 1 ? 0 : comptador + 1;
    return v;
}

// Each distinct value of the block scores the inverse squared distances from
// the position to the centres of its cells; the highest score wins.
template <typename T, Comparacio C, int K, int LINIA>
double Categorica(const double* p, const BandaEnMemoria& b)
{
    const double x = p[0], y = p[1];
    if (std::isnan(x) || std::isnan(y))
        return NODATA_INTERN;
    const double fx = std::floor(x), fy = std::floor(y);
    // On a centre line only that column or row takes part. On both lines the cell itself is the
    // answer, which also keeps the squared distance below from being zero.
    const bool centre_col = std::fabs(x - fx - 0.5) < EPSILON_DOUBLE;
    const bool centre_fil = std::fabs(y - fy - 0.5) < EPSILON_DOUBLE;
    if (centre_col && centre_fil)
        return CellaDeLaPosicio<T, C>(x, y, b);

    Bloc<T> bloc;
    if (centre_col) {
        // No clamping is needed here, as LlegeixBloc refuses a start outside the band.
        bloc.bx = fx;
    } else {
        bloc.bx = IniciBloc(x, fx);
        if (bloc.bx > b.NCol - 2)
            bloc.bx = b.NCol - 2;
        if (bloc.bx < 0)
            bloc.bx = 0;
    }
    if (centre_fil) {
        bloc.by = fy;
    } else {
        bloc.by = IniciBloc(y, fy);
        if (bloc.by < 0)
            bloc.by = 0;
        if (bloc.by > b.NFil - 1)
            bloc.by = b.NFil - 2;
    }
    if (!LlegeixBloc(bloc, b))
        return NODATA_INTERN;

    T valors[4];
    double punts[4];
    int n = 0;
    // On a centred axis the loop stops after its first step, so the second row or column of the
    // block is read but doesn't score.
    for (int j = 0; j <= (centre_fil ? 0 : 1); ++j) {
        for (int k = 0; k <= (centre_col ? 0 : 1); ++k) {
            const T v = bloc.v[2 * j + k];
            if (b.TeNODATA && SonIguals<C>(v, ValorNODATA<T>(b)))
                continue;
            int i = 0;
            // Equal values share one entry, so several cells of one category add up their scores.
            while (i < n && !SonIguals<C>(valors[i], v))
                ++i;
            if (i == n) {
                valors[n] = v;
                punts[n++] = 0;
            }
            const double dx = x - (bloc.bx + k + 0.5), dy = y - (bloc.by + j + 0.5);
            // With offsets of 0.2 on both axes, UL scores 1 / 0.08 = 12.5, its two side neighbours
            // about 1.47 each and the far corner 0.78. UL therefore wins even if the other three
            // agree, as they reach only 3.72.
            punts[i] += 1 / (dx * dx + dy * dy);
        }
    }
    if (n == 0)
        return NODATA_INTERN;
    if (n == 1)
        return static_cast<double>(valors[0]);
    if (n == 2) {
        // Scores are compared by the kernel's own rule: exactly for integer cells, within a
        // tolerance for real ones.
        if (SonIguals<C>(punts[0], punts[1])) {
            static constexpr int dos[2] = {0, 1};
            return static_cast<double>(TrencaEmpat<T, K>(valors, dos, 2));
        }
        return static_cast<double>(punts[0] > punts[1] ? valors[0] : valors[1]);
    }
    int millor = 0;
    // The strict comparison keeps the first of equal scores.
    for (int i = 1; i < n; ++i)
        if (punts[i] > punts[millor])
            millor = i;
    int empatats[4];
    int t = 0;
    // A second pass is needed because, with a tolerance, scores slightly below the best also count
    // as tied.
    for (int i = 0; i < n; ++i)
        if (SonIguals<C>(punts[i], punts[millor]))
            empatats[t++] = i;
    // Reached only if the best score doesn't equal itself. TrencaEmpat can't take an empty list,
    // so the error is reported with LINIA and the best value is returned.
    if (t == 0) {
        MostraErrorIntern(LINIA, MODUL_RASTER);
        return static_cast<double>(valors[millor]);
    }
    if (t == 1)
        return static_cast<double>(valors[millor]);
    return static_cast<double>(TrencaEmpat<T, K>(valors, empatats, t));
}

}  // namespace

// The cubic convolution kernel with parameter -0.5. It is 1 at distance 0 and 0 at 1 and 2, so a
// position on a cell centre gives back that cell, and the two pieces meet without a jump.
double PesBicubica(double t)
{
    const double c = std::fabs(t);
    if (c == 0)
        return 1;
    if (c <= 1)
        return 1.5 * c * c * c - 2.5 * c * c + 1;
    if (c < 2)
        return -0.5 * c * c * c + 2.5 * c * c - 4 * c + 2;
    return 0;  // 2 or more, and NaN
}

// Sets every tie counter to zero, so that a run repeated from here makes the same picks.
void ReiniciaEstatInterpola() { Estat = EstatInterpola{}; }

// Does the column part of the bilinear kernel once for many rows. ncol must be that of the band
// sampled later, because FilaBilinealDe uses c0 and c1 without checking them.
void PreparaColumnesBilineal(ColumnesBilineal& out, const double* x, const uint8_t* valida, size_t n, int32_t ncol)
{
    out.Columnes.resize(n);
    for (size_t c = 0; c < n; ++c) {
        ColumnesBilineal::Columna& k = out.Columnes[c];
        // Clears what an earlier use of the same object left behind.
        k = {};
        if (!valida[c]) {
            // FORA makes the sampler write the caller's fora value, while SENSE_VALOR below makes
            // it write NODATA_INTERN.
            k.c0 = k.c1 = ColumnesBilineal::FORA;
            continue;
        }
        // NaN is turned into -1 so that it fails the range test and never reaches the cast.
        const double bx = std::isnan(x[c]) ? -1 : ColumnaBlocBilineal(x[c], ncol);
        if (!(bx >= 0 && bx < ncol)) {
            k.c0 = k.c1 = ColumnesBilineal::SENSE_VALOR;
            continue;
        }
        k.c0 = static_cast<int32_t>(bx);
        // The last column is its own right neighbour, which happens when the band has a single
        // column.
        k.c1 = k.c0 + 1 < ncol ? k.c0 + 1 : k.c0;
        k.dx = x[c] - bx - 0.5;
    }
}

int CoordenadesAColumnaFila(double* posicio, double X, double Y, const BandaEnMemoriaGeoref& banda)
{
    posicio[0] = (X - banda.MinX) / banda.CostatX;
    // Rows count downwards while Y grows upwards. With MinY 0, CostatY 10 and 5 rows, Y = 45 gives
    // 5 - 4.5 = 0.5, the centre of the top row.
    posicio[1] = banda.NFil - (Y - banda.MinY) / banda.CostatY;
    // The position is written even when it is outside the band and the result is 1.
    return DinsBanda(posicio[0], posicio[1], banda) ? 0 : 1;
}

// clang-format off
double InterpolaVeiProperByte(const double* p, const BandaEnMemoria& b) { return VeiProper<uint8_t, Comparacio::Exacta>(p, b); }
double InterpolaVeiProperInteger(const double* p, const BandaEnMemoria& b) { return VeiProper<int16_t, Comparacio::Exacta>(p, b); }
double InterpolaVeiProperLong(const double* p, const BandaEnMemoria& b) { return VeiProper<int32_t, Comparacio::Exacta>(p, b); }
double InterpolaVeiProperReal(const double* p, const BandaEnMemoria& b) { return VeiProper<float, Comparacio::Float>(p, b); }
// Nearest neighbour on double cells compares NODATA with float's tolerance.
double InterpolaVeiProperDouble(const double* p, const BandaEnMemoria& b) { return VeiProper<double, Comparacio::Float>(p, b); }

double InterpolaBilinealByte(const double* p, const BandaEnMemoria& b) { return Bilineal<uint8_t, Comparacio::Exacta, Regla::Enter>(p, b); }
double InterpolaBilinealInteger(const double* p, const BandaEnMemoria& b) { return Bilineal<int16_t, Comparacio::Exacta, Regla::Enter>(p, b); }
double InterpolaBilinealLong(const double* p, const BandaEnMemoria& b) { return Bilineal<int32_t, Comparacio::Exacta, Regla::Enter>(p, b); }
double InterpolaBilinealReal(const double* p, const BandaEnMemoria& b) { return Bilineal<float, Comparacio::Float, Regla::Float>(p, b); }
double InterpolaBilinealDouble(const double* p, const BandaEnMemoria& b) { return Bilineal<double, Comparacio::Double, Regla::Double>(p, b); }

double InterpolaBicubicaByte(const double* p, const BandaEnMemoria& b) { return Bicubica<uint8_t, Comparacio::Exacta, Regla::Enter>(p, b); }
double InterpolaBicubicaInteger(const double* p, const BandaEnMemoria& b) { return Bicubica<int16_t, Comparacio::Exacta, Regla::Enter>(p, b); }
double InterpolaBicubicaLong(const double* p, const BandaEnMemoria& b) { return Bicubica<int32_t, Comparacio::Exacta, Regla::Enter>(p, b); }
double InterpolaBicubicaReal(const double* p, const BandaEnMemoria& b) { return Bicubica<float, Comparacio::Float, Regla::Float>(p, b); }
double InterpolaBicubicaDouble(const double* p, const BandaEnMemoria& b) { return Bicubica<double, Comparacio::Double, Regla::Double>(p, b); }

// The last two arguments are the kernel's own row of tie counters and the number it reports on an
// internal error.
double InterpolaCategoricaByte(const double* p, const BandaEnMemoria& b) { return Categorica<uint8_t, Comparacio::Exacta, 0, 8358>(p, b); }
double InterpolaCategoricaInteger(const double* p, const BandaEnMemoria& b) { return Categorica<int16_t, Comparacio::Exacta, 1, 8568>(p, b); }
double InterpolaCategoricaLong(const double* p, const BandaEnMemoria& b) { return Categorica<int32_t, Comparacio::Exacta, 2, 8778>(p, b); }
double InterpolaCategoricaReal(const double* p, const BandaEnMemoria& b) { return Categorica<float, Comparacio::Float, 3, 8988>(p, b); }
double InterpolaCategoricaDouble(const double* p, const BandaEnMemoria& b) { return Categorica<double, Comparacio::Double, 4, 9198>(p, b); }

// The tolerant kernels return the plain real: halfway between bytes 10 and 11 they give 10.5,
// where the standard kernel gives 11.
double InterpolaBilinealTolerantByte(const double* p, const BandaEnMemoria& b) { return Bilineal<uint8_t, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBilinealTolerantInteger(const double* p, const BandaEnMemoria& b) { return Bilineal<int16_t, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBilinealTolerantLong(const double* p, const BandaEnMemoria& b) { return Bilineal<int32_t, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBilinealTolerantReal(const double* p, const BandaEnMemoria& b) { return Bilineal<float, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBicubicaTolerantByte(const double* p, const BandaEnMemoria& b) { return Bicubica<uint8_t, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBicubicaTolerantInteger(const double* p, const BandaEnMemoria& b) { return Bicubica<int16_t, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBicubicaTolerantLong(const double* p, const BandaEnMemoria& b) { return Bicubica<int32_t, Comparacio::Double, Regla::SenseCanvi>(p, b); }
double InterpolaBicubicaTolerantReal(const double* p, const BandaEnMemoria& b) { return Bicubica<float, Comparacio::Double, Regla::SenseCanvi>(p, b); }
// clang-format on

int DonaFuncioFilaBilineal(FuncioFilaBilineal& out, TipusCellaIMG tipus)
{
    // The order follows the rows returned by FilaDelTipus.
    static constexpr FuncioFilaBilineal funcions[5] = {
        FilaBilineal<uint8_t, Comparacio::Exacta, Regla::Enter>,
        FilaBilineal<int16_t, Comparacio::Exacta, Regla::Enter>,
        FilaBilineal<int32_t, Comparacio::Exacta, Regla::Enter>,
        FilaBilineal<float, Comparacio::Float, Regla::Float>,
        FilaBilineal<double, Comparacio::Double, Regla::Double>,
    };
    const int fila = FilaDelTipus(tipus);
    // For an unknown type, out is left as it was.
    if (fila < 0)
        return 1;
    out = funcions[fila];
    return 0;
}

int DonaFuncioInterpolacio(FuncioInterpolacio& out, TipusCellaIMG tipus, int metode, int tolerancia)
{
    // Rows: byte, 16-bit, 32-bit, float, double; columns: nearest, bilinear,
    // bicubic, categorical.
    static constexpr FuncioInterpolacio estandard[5][4] = {
        {InterpolaVeiProperByte, InterpolaBilinealByte, InterpolaBicubicaByte, InterpolaCategoricaByte},
        {InterpolaVeiProperInteger, InterpolaBilinealInteger, InterpolaBicubicaInteger, InterpolaCategoricaInteger},
        {InterpolaVeiProperLong, InterpolaBilinealLong, InterpolaBicubicaLong, InterpolaCategoricaLong},
        {InterpolaVeiProperReal, InterpolaBilinealReal, InterpolaBicubicaReal, InterpolaCategoricaReal},
        {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBicubicaDouble, InterpolaCategoricaDouble},
    };
    // Differs from the standard table only in the bilinear and bicubic columns of the first four
    // rows.
    static constexpr FuncioInterpolacio tolerants[5][4] = {
        {InterpolaVeiProperByte, InterpolaBilinealTolerantByte, InterpolaBicubicaTolerantByte, InterpolaCategoricaByte},
        {InterpolaVeiProperInteger, InterpolaBilinealTolerantInteger, InterpolaBicubicaTolerantInteger,
         InterpolaCategoricaInteger},
        {InterpolaVeiProperLong, InterpolaBilinealTolerantLong, InterpolaBicubicaTolerantLong, InterpolaCategoricaLong},
        {InterpolaVeiProperReal, InterpolaBilinealTolerantReal, InterpolaBicubicaTolerantReal, InterpolaCategoricaReal},
        {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBicubicaDouble, InterpolaCategoricaDouble},
    };
    const int fila = FilaDelTipus(tipus);
    if (fila < 0)
        return 1;
    int columna;
    switch (metode) {
    case INTERP_VEI_PROPER:
        columna = 0;
        break;
    case INTERP_BILINEAL:
        columna = 1;
        break;
    case INTERP_BICUBICA:
        columna = 2;
        break;
    case INTERP_CATEGORICA:
        columna = 3;
        break;
    default:
        // An unknown method fails like an unknown type, with out untouched.
        return 1;
    }
    out = (tolerancia ? tolerants : estandard)[fila][columna];
    return 0;
}
