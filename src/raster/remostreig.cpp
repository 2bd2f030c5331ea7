/*
 * Resamples a raster, GIF or JPEG onto a destination grid. RemostrejaRaster is the centre: it
 * picks the kernel, reads the whole source into a Font block, sets a BandaEnMemoriaGeoref view
 * over it, and lets Mapatge find where each destination cell falls on the source while Escriptor
 * samples and writes row by row. Rows must go from north to south, since the row centre is carried
 * from one to the next, and a row must be prepared before it is sampled. RemostrejaRasterDOC and
 * RemostrejaBandaRaster only fill the parameters from two kinds of metadata. The remaining
 * functions stand apart from that path: they fetch one cell's value from an open file, or move
 * single rows between doubles and JPEG planes or raster cells.
 */
#include "raster/remostreig.h"

#include "base/majuscules.h"
#include "plataforma/flux.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/cadena_sr.h"
#include "plataforma/fitxers.h"

namespace {

// Taken from the source name alone. It settles the reader, the cell type of the kernel and the
// writer, so a GIF source gives a GIF destination and a JPEG source a JPEG one.
enum class TipusImatge { GIF, JPEG, Raster };

// The message helpers return 1, the failure code of this code's functions, so that a caller can
// show the message and leave in one return statement.
int AvisaMissatge(uint16_t missatge)
{
    MostraMissatgeError(stb(0, missatge));
    return 1;
}

int AvisaMissatgeNom(uint16_t missatge, const std::string& nom)
{
    MostraMissatgeError(FormataStb(missatge, nom.c_str()));
    return 1;
}

int AvisaMidaBloc(uint64_t bytes)
{
    MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes, static_cast<unsigned long>(bytes)));
    return 1;
}

// 2^40 bytes. A larger request is refused before the allocator sees it.
constexpr uint64_t MIDA_MAXIMA_BLOC = uint64_t{1} << 40;

// A block of n1 x n2 x n3 bytes (negative counts taken as 0), uninitialised,
// or null after message 256 with its size (the largest 64-bit size when the
// product passes it). Sizes no process could hold are not even asked for.
std::unique_ptr<uint8_t[]> ReservaBloc(int64_t n1, int64_t n2, int64_t n3)
{
    uint64_t r = 0;
    // The second product is worked out only when the first fitted. After an overflow r holds a
    // wrapped value, which could look like a small and acceptable size, so it is replaced below by
    // the largest one and fails the limit test.
    const bool desborda =
        __builtin_mul_overflow(static_cast<uint64_t>(std::max<int64_t>(n1, 0)),
                               static_cast<uint64_t>(std::max<int64_t>(n2, 0)), &r) ||
        __builtin_mul_overflow(r, static_cast<uint64_t>(std::max<int64_t>(n3, 0)), &r);
    if (desborda)
        r = std::numeric_limits<uint64_t>::max();
    std::unique_ptr<uint8_t[]> bloc;
    if (r <= MIDA_MAXIMA_BLOC)
        bloc.reset(new (std::nothrow) uint8_t[std::max<uint64_t>(r, 1)]);
    if (!bloc)
        AvisaMidaBloc(r);
    return bloc;
}

// The low byte of the value truncated toward zero (NaN and infinities 0).
inline uint8_t AByte(double v) { return static_cast<uint8_t>(DoubleAEnterCella(v) & 0xFF); }

TipusImatge DonaTipusImatge(const std::string& nom)
{
    // The extension is lowered first, so "JPG" and "jpg" agree. An extension other than these two,
    // or none, takes the raster path.
    const std::string ext = MinusculesASCII(DonaExtensio(nom));
    if (ext == "jpg")
        return TipusImatge::JPEG;
    if (ext == "gif")
        return TipusImatge::GIF;
    return TipusImatge::Raster;
}

// Where each destination cell of a row lies on the source: its position in
// source cells, or none. Without a chain a linear stretch; with one, exact
// transformation of every cell or a grid of transformed nodes.
class Mapatge {
public:
    // Keeps references to p, env and vista, which must outlive the object. It holds one row of
    // positions at a time, and each row prepared writes over the one before.
    Mapatge(const ParametresRemostreig& p, const Envolupant& env, int32_t ncol, int32_t nfil,
            const BandaEnMemoriaGeoref& vista)
        : p_(p), env_(env), ncol_(ncol), nfil_(nfil), vista_(vista)
    {
        const Envolupant& e = p.EnvEntrada;
        // Source x = kx_ * x + bx_, with bx_ chosen so that both eastern edges coincide. A source
        // from 0 to 100 and a destination from 0 to 50 give kx_ = 2 and bx_ = 100 - 2 * 50 = 0.
        // The envelope used is the requested one, not the snapped env_: snapping moves the cell
        // centres but not the relation between the two maps.
        kx_ = (e.MaxX - e.MinX) / (p.EnvSortida.MaxX - p.EnvSortida.MinX);
        bx_ = e.MaxX - kx_ * p.EnvSortida.MaxX;
        ky_ = (e.MaxY - e.MinY) / (p.EnvSortida.MaxY - p.EnvSortida.MinY);
        by_ = e.MaxY - ky_ * p.EnvSortida.MaxY;
        // Two doubles per column, x then y, in the layout the kernels take as posicio.
        posicions_.resize(2 * static_cast<size_t>(ncol));
        valides_.resize(static_cast<size_t>(ncol));
    }

    // Builds the node table when a grid applies: 0, or 1 after message 264.
    int PreparaMalla()
    {
        // q_ is the side of a grid block in destination cells. Left at 0 it switches the grid off,
        // and Fila then transforms each cell exactly.
        q_ = p_.PasMalla;
        // The node counts need two columns and two rows.
        if (!p_.Transformacio || q_ < 2 || ncol_ < 2 || nfil_ < 2) {
            q_ = 0;
            return 0;
        }
        // Nodes sit at columns 0, q_, 2 * q_ and so on. With ncol_ = 10 and q_ = 4 there are 8 / 4
        // + 2 = 4 of them, at 0, 4, 8 and 12, and column 9 lies between the last two. With ncol_ =
        // 9 there are 3, and column 8 falls on the last node, with no block to its right; Fila
        // transforms it exactly.
        nx_ = static_cast<int64_t>((ncol_ - 2) / q_) + 2;
        // One node row more than the same formula gives for columns, so that the last row also has
        // a node row below it: nfil_ = 9 and q_ = 4 give 4 node rows, at 0, 4, 8 and 12, and row 8
        // is the top of a full block.
        ny_ = static_cast<int64_t>((nfil_ - 2) / q_) + 3;
        try {
            nodes_.resize(static_cast<size_t>(nx_ * ny_) * 2);
        } catch (const std::bad_alloc&) {
            return AvisaMissatge(msg::Memoria_insuficient);
        }
        for (int64_t i = 0; i < ny_; ++i) {
            // A node is the centre of destination cell (j * q_, i * q_), the same point Fila would
            // transform for it. The last nodes may lie beyond the grid's eastern or southern edge.
            const double y = env_.MaxY - (static_cast<double>(i * q_) + 0.5) * p_.CostatYSortida;
            for (int64_t j = 0; j < nx_; ++j) {
                double punt[3] = {env_.MinX + (static_cast<double>(j * q_) + 0.5) * p_.CostatXSortida, y, 0};
                double* node = &nodes_[static_cast<size_t>(i * nx_ + j) * 2];
                if ((p_.Transformacio ? TransformaPunt(*p_.Transformacio, nullptr, punt, 2) : 0) != 0) {
                    // 1e300 marks a node with no transform. IniciaBloc looks for it by exact
                    // equality, so both places must use the same constant.
                    node[0] = node[1] = 1e300;
                } else {
                    node[0] = punt[0];
                    node[1] = punt[1];
                }
            }
        }
        return 0;
    }

    // Fills the positions of row r whose centre lies at y; false when no cell
    // of the row has one.
    bool Fila(int32_t r, double y)
    {
        if (!p_.Transformacio)
            return OmpleFilaLineal(y);
        bool alguna = false;
        double x = env_.MinX + 0.5 * p_.CostatXSortida;
        // The row of grid blocks that r belongs to; r % q_ is then its distance from the block's
        // upper nodes.
        const int64_t i = q_ ? r / q_ : 0;
        double px = 0, py = 0, sx = 0, sy = 0;
        // Holds for the whole current block: true when one of its corner nodes has no transform,
        // and its cells are then transformed one by one.
        bool exacta_bloc = true;
        for (int32_t c = 0; c < ncol_; ++c, x += p_.CostatXSortida) {
            double punt[3] = {x, y, 0};
            bool exacta = true;
            if (q_) {
                const int64_t k = c / q_;
                // Fails for a column on the last node, which keeps exacta true.
                if (k < nx_ - 1 && i < ny_ - 1) {
                    // A block is opened at its first column and the later ones advance by a
                    // constant step, so the columns have to be visited from left to right with
                    // none left out.
                    if (c % q_ == 0)
                        exacta_bloc = !IniciaBloc(i, k, r % q_, px, py, sx, sy);
                    else {
                        px += sx;
                        py += sy;
                    }
                    if (!exacta_bloc) {
                        punt[0] = px;
                        punt[1] = py;
                        exacta = false;
                    }
                }
            }
            bool valida = true;
            if (exacta)
                valida = (p_.Transformacio ? TransformaPunt(*p_.Transformacio, nullptr, punt, 2) : 0) == 0;
            double* pos = &posicions_[2 * static_cast<size_t>(c)];
            // A failed transform leaves pos as it was, so a position means something only where
            // Valida is true.
            valida = valida && CoordenadesAColumnaFila(pos, punt[0], punt[1], vista_) == 0;
            valides_[static_cast<size_t>(c)] = valida;
            alguna = alguna || valida;
        }
        return alguna;
    }

    // Meaningful only for the row last prepared by Fila, when that call returned true and
    // Valida(c) holds.
    const double* Posicio(int32_t c) const { return &posicions_[2 * static_cast<size_t>(c)]; }
    bool Valida(int32_t c) const { return valides_[static_cast<size_t>(c)]; }

    // A linear stretch maps every row to the same source columns.
    bool EsLineal() const { return !p_.Transformacio; }

    // The stretch's source column of every destination column, and whether
    // it lies on the source.
    void ColumnesLineals(std::vector<double>& sc, std::vector<uint8_t>& valides) const
    {
        sc.resize(static_cast<size_t>(ncol_));
        valides.resize(static_cast<size_t>(ncol_));
        // x grows by repeated addition, just as in OmpleFilaLineal. Computing it as a product
        // could round differently, and the row sampler would then not get the same positions as
        // the cell by cell kernel.
        double x = env_.MinX + 0.5 * p_.CostatXSortida;
        for (int32_t c = 0; c < ncol_; ++c, x += p_.CostatXSortida) {
            sc[static_cast<size_t>(c)] = ColumnaLineal(x);
            valides[static_cast<size_t>(c)] = ColumnaValida(sc[static_cast<size_t>(c)]);
        }
    }

    // The stretch's source row of a destination row whose centre lies at y,
    // and whether it lies on the source.
    double FilaLineal(double y, bool& valida) const
    {
        // Source rows count from the top while y grows northwards, hence the subtraction from the
        // row count. With 100 rows of height 10 and MinY = 0, a source y of 995 gives 100 - 99.5 =
        // 0.5, the centre of the first row.
        const double sr = p_.NFilEntrada - (ky_ * y + by_ - p_.EnvEntrada.MinY) / p_.CostatYEntrada;
        // The northern edge (0) is in and the southern one (NFilEntrada) is out, so truncating a
        // valid value gives an existing row. A NaN fails both tests.
        valida = sr >= 0 && sr < p_.NFilEntrada;
        return sr;
    }

private:
    double ColumnaLineal(double x) const { return (kx_ * x + bx_ - p_.EnvEntrada.MinX) / p_.CostatXEntrada; }
    // The same half-open range as for rows: the western edge is in, the eastern one out.
    bool ColumnaValida(double sc) const { return sc >= 0 && sc < p_.NColEntrada; }

    bool OmpleFilaLineal(double y)
    {
        bool fila_valida = false;
        const double sr = FilaLineal(y, fila_valida);
        // Leaves early with the positions and flags of an earlier row still in place, so a caller
        // has to look at the result before it reads Valida or Posicio.
        if (!fila_valida)
            return false;
        double x = env_.MinX + 0.5 * p_.CostatXSortida;
        bool alguna = false;
        for (int32_t c = 0; c < ncol_; ++c, x += p_.CostatXSortida) {
            const double sc = ColumnaLineal(x);
            double* pos = &posicions_[2 * static_cast<size_t>(c)];
            pos[0] = sc;
            pos[1] = sr;
            const bool valida = ColumnaValida(sc);
            valides_[static_cast<size_t>(c)] = valida;
            alguna = alguna || valida;
        }
        return alguna;
    }

    // The first point of grid cell (i, k) on its row t and the step per
    // column; false when a corner node has no transform.
    bool IniciaBloc(int64_t i, int64_t k, int64_t t, double& px, double& py, double& sx, double& sy) const
    {
        // a and b are the upper left and upper right nodes of the block, c and d the ones below
        // them.
        const double* a = &nodes_[static_cast<size_t>(i * nx_ + k) * 2];
        const double* b = &nodes_[static_cast<size_t>(i * nx_ + k + 1) * 2];
        const double* c = &nodes_[static_cast<size_t>((i + 1) * nx_ + k) * 2];
        const double* d = &nodes_[static_cast<size_t>((i + 1) * nx_ + k + 1) * 2];
        if (a[0] == 1e300 || b[0] == 1e300 || c[0] == 1e300 || d[0] == 1e300)
            return false;
        // Bilinear interpolation of the corners in two stages: down the left and right sides here,
        // then across by the constant step. For q_ = 4 and t = 1 the weights are u = 3 and v = 1,
        // so the left end is (3a + c) / 4, and each column adds a quarter of the distance to the
        // right end.
        const double q = static_cast<double>(q_), u = static_cast<double>(q_ - t), v = static_cast<double>(t);
        double esq[2], dre[2];
        for (int e = 0; e < 2; ++e) {
            // On the row of the nodes their values are taken as they are, without the rounding of
            // a multiplication and a division.
            esq[e] = t == 0 ? a[e] : (u * a[e] + v * c[e]) / q;
            dre[e] = t == 0 ? b[e] : (u * b[e] + v * d[e]) / q;
        }
        px = esq[0];
        py = esq[1];
        sx = (dre[0] - esq[0]) / q;
        sy = (dre[1] - esq[1]) / q;
        return true;
    }

    const ParametresRemostreig& p_;
    const Envolupant& env_;
    int32_t ncol_, nfil_;
    const BandaEnMemoriaGeoref& vista_;
    double kx_ = 0, bx_ = 0, ky_ = 0, by_ = 0;
    int64_t q_ = 0, nx_ = 0, ny_ = 0;
    // Row by row, nx_ nodes to a row and two doubles to a node: node (i, j) starts at (i * nx_ +
    // j) * 2.
    std::vector<double> nodes_;
    std::vector<double> posicions_;
    std::vector<uint8_t> valides_;
};

// The source image held in memory.
struct Font {
    TipusImatge Tipus = TipusImatge::Raster;
    // The cells without gaps between rows; for a JPEG, one whole plane after another.
    std::unique_ptr<uint8_t[]> Bloc;
    int Components = 1;  // JPEG planes
    // GIF: the palette the destination is written with.
    uint8_t Colors[768] = {};
    int32_t NombreColors = 0;
    int32_t TeTransparent = 0;
    uint8_t IndexTransparent = 0;
    // The index written to GIF cells that fall off the source, and to those blanked by
    // TramaTransparent. LlegeixFontGIF replaces this initial value.
    uint8_t Fons = 255;
};

int LlegeixFontGIF(Font& font, std::FILE* fitxer, const ParametresRemostreig& p)
{
    LectorFilesGIF* lector = ObreLectorFilesGIF(fitxer, p.NomEntrada);
    if (!lector)
        return 1;
    // Closes the reader on each way out below, the early error returns included.
    struct Tanca {
        LectorFilesGIF* l;
        ~Tanca() { TancaLectorFilesGIF(l); }
    } tanca{lector};
    // Rows go straight into the block: the image must be the size described.
    if (lector->Objecte.image_width != static_cast<JDIMENSION>(p.NColEntrada) ||
        lector->Objecte.image_height != static_cast<JDIMENSION>(p.NFilEntrada) || p.NColEntrada < 1 ||
        p.NFilEntrada < 1)
        return AvisaMissatgeNom(msg::Error_llegint_s_fitxer_corrupte, p.NomEntrada);
    // Colors has room for 256 entries per channel, so the count is held to that range before it is
    // used as a limit.
    font.NombreColors = std::clamp(lector->NombreColors, 0, 256);
    font.TeTransparent = lector->TeTransparent;
    font.IndexTransparent = lector->IndexTransparent;
    // Colors holds three runs of 256 bytes, one per channel. Entries past the colour count, or all
    // of them when the file brings no palette, get their own index in the three channels, which is
    // a grey ramp.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            font.Colors[k * 256 + i] =
                lector->Paleta && i < font.NombreColors ? lector->Paleta->Canal[k][i] : static_cast<uint8_t>(i);
    // Without a transparent index the last colour serves as background: 15 for a palette of 16. A
    // count of 0 wraps round to 255.
    font.Fons = font.TeTransparent ? font.IndexTransparent : static_cast<uint8_t>(font.NombreColors - 1);
    font.Bloc = ReservaBloc(p.NColEntrada, p.NFilEntrada, 1);
    if (!font.Bloc)
        return 1;
    for (int32_t r = 0; r < p.NFilEntrada; ++r) {
        PlansFila plans;
        // The decoder writes straight into the block, so there is no row buffer and no copy.
        plans.Pla[0] = font.Bloc.get() + static_cast<size_t>(r) * static_cast<size_t>(p.NColEntrada);
        if (LlegeixFilaGIF(lector, plans))
            return AvisaMissatgeNom(msg::Error_llegint_s_fitxer_corrupte, p.NomEntrada);
    }
    return 0;
}

int LlegeixFontJPEG(Font& font, std::FILE* fitxer, const ParametresRemostreig& p)
{
    LectorFilesJPEG* lector = ObreLectorFilesJPEG(fitxer, p.NomEntrada);
    if (!lector)
        return 1;
    // As in the GIF reader, closes the decoder on each return from here on.
    struct Tanca {
        LectorFilesJPEG* l;
        ~Tanca() { TancaLectorFilesJPEG(l); }
    } tanca{lector};
    // The planes the file has, or the whole-image reader's refusal: a space
    // of two components has no plane layout here.
    font.Components = ComprovaComponentsLectorJPEG(lector);
    if (font.Components == 0)
        return 1;
    if (lector->Objecte.output_width != static_cast<JDIMENSION>(p.NColEntrada) ||
        lector->Objecte.output_height != static_cast<JDIMENSION>(p.NFilEntrada) || p.NColEntrada < 1 ||
        p.NFilEntrada < 1)
        return AvisaMissatgeNom(msg::Error_llegint_s_fitxer_corrupte, p.NomEntrada);
    font.Bloc = ReservaBloc(p.NColEntrada, p.NFilEntrada, font.Components);
    if (!font.Bloc)
        return 1;
    // Plane k starts at k * pla, so cell (c, r) of it is byte k * pla + r * NColEntrada + c.
    // EscriuJPEG relies on this same layout.
    const size_t pla = static_cast<size_t>(p.NColEntrada) * static_cast<size_t>(p.NFilEntrada);
    for (int32_t r = 0; r < p.NFilEntrada; ++r) {
        PlansFila plans;
        for (int k = 0; k < font.Components; ++k)
            plans.Pla[k] = font.Bloc.get() + k * pla + static_cast<size_t>(r) * static_cast<size_t>(p.NColEntrada);
        if (LlegeixFilaJPEG(lector, plans))
            return AvisaMissatgeNom(msg::Error_llegint_s_fitxer_corrupte, p.NomEntrada);
    }
    return 0;
}

// Writes the destination's rows to the open file: true, or false after a
// message.
class Escriptor {
public:
    // fila_bilineal: the row sampler of a linear stretch's bilinear kernel,
    // or null where every cell goes through the kernel.
    Escriptor(ParametresRemostreig& p, Font& font, Mapatge& mapa, BandaEnMemoriaGeoref& vista,
              FuncioInterpolacio funcio, FuncioFilaBilineal fila_bilineal, const Envolupant& env, int32_t ncol,
              int32_t nfil)
        : p_(p), font_(font), mapa_(mapa), vista_(vista), funcio_(funcio), fila_bilineal_(fila_bilineal), env_(env),
          ncol_(ncol), nfil_(nfil)
    {
    }

    bool Escriu(std::FILE* sortida)
    {
        // The source columns and weights are the same for each row of a linear stretch, so they
        // are worked out once, before the first row.
        if (fila_bilineal_) {
            try {
                std::vector<double> sc;
                std::vector<uint8_t> valides;
                mapa_.ColumnesLineals(sc, valides);
                PreparaColumnesBilineal(columnes_, sc.data(), valides.data(), sc.size(), vista_.NCol);
            } catch (const std::bad_alloc&) {
                AvisaMissatge(msg::Memoria_insuficient);
                return false;
            }
        }
        switch (font_.Tipus) {
        case TipusImatge::GIF:
            return EscriuGIF(sortida);
        case TipusImatge::JPEG:
            return EscriuJPEG(sortida);
        default:
            return EscriuRaster(sortida);
        }
    }

private:
    double CentreFila(int32_t r, double& y) const
    {
        (void)r;
        // Gives the centre of the current row and moves y down to the next, so it must be called
        // exactly once per row, in order. With MaxY = 100 and rows of height 10 the calls return
        // 95, 85, 75. The row number plays no part.
        const double actual = y;
        y -= p_.CostatYSortida;
        return actual;
    }

    // Maps row r, whose centre lies at y, for MostrejaFila (and for the
    // positions the nearest-byte paths read).
    void PreparaFila(int32_t r, double y)
    {
        // The row sampler needs only the source row. Mapatge::Fila is not run in this case, so
        // Posicio and Valida must not be read; the nearest-byte paths, which do read them, never
        // coincide with a bilinear row sampler.
        if (fila_bilineal_)
            sr_ = mapa_.FilaLineal(y, alguna_);
        else
            alguna_ = mapa_.Fila(r, y);
    }

    // The kernel's value at every cell of the prepared row, fora where the
    // position lies off the source.
    void MostrejaFila(double fora, double* fila) const
    {
        // Has to be tested first: with no valid position, the flags in mapa_ or the value of sr_
        // may not describe a row of the source.
        if (!alguna_) {
            std::fill(fila, fila + ncol_, fora);
        } else if (fila_bilineal_) {
            fila_bilineal_(columnes_, sr_, vista_, fora, fila);
        } else {
            for (int32_t c = 0; c < ncol_; ++c)
                fila[c] = mapa_.Valida(c) ? funcio_(mapa_.Posicio(c), vista_) : fora;
        }
    }

    // The byte images' cell: the kernel's value truncated to a byte, or the
    // image's own where the position lies off the source (a byte kernel never
    // gives NaN, the mark of those).
    static uint8_t ByteImatge(double v, uint8_t fora) { return std::isnan(v) ? fora : AByte(v); }

    bool EscriuGIF(std::FILE* sortida)
    {
        // The three channels are pointers into font_.Colors, which keeps them valid while the
        // writer is open.
        PaletaRGB paleta{{font_.Colors, font_.Colors + 256, font_.Colors + 512}};
        EscriptorFilesGIF* e =
            ObreEscriptorFilesGIF(sortida, p_.NomSortida, paleta, font_.NombreColors, font_.TeTransparent,
                                  font_.IndexTransparent, static_cast<unsigned>(ncol_), static_cast<unsigned>(nfil_));
        if (!e)
            return false;
        const size_t amplada = static_cast<size_t>(std::max(ncol_, 1));
        std::vector<uint8_t> fila(amplada);
        std::vector<double> valors(amplada);
        // Nearest neighbour on bytes copies cells straight from the block instead of passing each
        // one through a double and a kernel call.
        const bool directe = funcio_ == InterpolaVeiProperByte;
        const uint8_t* bloc = font_.Bloc.get();
        const uint8_t fons = font_.Fons;
        double y = env_.MaxY - 0.5 * p_.CostatYSortida;
        bool be = true;
        for (int32_t r = 0; r < nfil_ && be; ++r) {
            PreparaFila(r, CentreFila(r, y));
            if (directe) {
                for (int32_t c = 0; c < ncol_; ++c) {
                    uint8_t v = fons;
                    if (alguna_ && mapa_.Valida(c)) {
                        const double* pos = mapa_.Posicio(c);
                        // A valid position is never negative, so the casts round down to the cell
                        // that holds the point. Position (3.7, 2.2) on a source 100 columns wide
                        // reads byte 2 * 100 + 3 = 203.
                        v = bloc[static_cast<size_t>(pos[1]) * static_cast<size_t>(p_.NColEntrada) +
                                 static_cast<size_t>(pos[0])];
                    }
                    fila[static_cast<size_t>(c)] = v;
                }
            } else {
                // NaN marks the cells off the source, so that ByteImatge can tell them from
                // sampled values and give them the background.
                MostrejaFila(std::numeric_limits<double>::quiet_NaN(), valors.data());
                for (int32_t c = 0; c < ncol_; ++c)
                    fila[static_cast<size_t>(c)] = ByteImatge(valors[static_cast<size_t>(c)], fons);
            }
            // Blanks alternate cells in a chessboard: columns 1, 3, 5 on row 0 and 0, 2, 4 on row
            // 1. It comes after sampling and covers both paths above.
            if (p_.TramaTransparent)
                for (int32_t c = (r + 1) % 2; c < ncol_; c += 2)
                    fila[static_cast<size_t>(c)] = fons;
            PlansFila plans;
            plans.Pla[0] = fila.data();
            if (EscriuFilaGIF(e, plans)) {
                AvisaMissatgeNom(msg::Error_escriptura_fitxer_s, p_.NomSortida);
                be = false;
            }
        }
        // The close call stands first in the condition so that it runs even after a failed row.
        // The test of be then keeps a second message from following the one already shown.
        if (TancaEscriptorFilesGIF(e) && be) {
            AvisaMissatgeNom(msg::Error_escriptura_fitxer_s, p_.NomSortida);
            be = false;
        }
        return be;
    }

    bool EscriuJPEG(std::FILE* sortida)
    {
        const int n = font_.Components;
        EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(sortida, p_.NomSortida, n, p_.QualitatJPEG,
                                                       static_cast<unsigned>(ncol_), static_cast<unsigned>(nfil_));
        if (!e)
            return false;
        const size_t amplada = static_cast<size_t>(std::max(ncol_, 1));
        std::vector<uint8_t> files(amplada * static_cast<size_t>(n));
        std::vector<double> valors(amplada);
        const size_t pla = static_cast<size_t>(p_.NColEntrada) * static_cast<size_t>(p_.NFilEntrada);
        const bool directe = funcio_ == InterpolaVeiProperByte;
        const uint8_t* bloc = font_.Bloc.get();
        double y = env_.MaxY - 0.5 * p_.CostatYSortida;
        bool be = true;
        PlansFila plans;
        // One row buffer per plane, all in a single vector and used again for each row.
        for (int k = 0; k < n; ++k)
            plans.Pla[k] = files.data() + k * amplada;
        for (int32_t r = 0; r < nfil_ && be; ++r) {
            // The row is mapped once and its positions serve each plane in turn.
            PreparaFila(r, CentreFila(r, y));
            for (int k = 0; k < n; ++k) {
                uint8_t* fila = plans.Pla[k];
                if (directe) {
                    for (int32_t c = 0; c < ncol_; ++c) {
                        // Cells off the source get 255 in each plane.
                        uint8_t v = 255;
                        if (alguna_ && mapa_.Valida(c)) {
                            const double* pos = mapa_.Posicio(c);
                            v = bloc[k * pla + static_cast<size_t>(pos[1]) * static_cast<size_t>(p_.NColEntrada) +
                                     static_cast<size_t>(pos[0])];
                        }
                        fila[c] = v;
                    }
                } else {
                    // The kernels know only one band, so the view is pointed at plane k before
                    // sampling it. The position and size stay the same because the planes share
                    // their dimensions.
                    vista_.Dades = bloc + k * pla;
                    MostrejaFila(std::numeric_limits<double>::quiet_NaN(), valors.data());
                    for (int32_t c = 0; c < ncol_; ++c)
                        fila[c] = ByteImatge(valors[static_cast<size_t>(c)], 255);
                }
            }
            // The view belongs to the caller, so it is set back to the first plane once the row is
            // done.
            vista_.Dades = bloc;
            if (EscriuFilaJPEG(e, plans)) {
                AvisaMissatgeNom(msg::Error_escriptura_fitxer_s, p_.NomSortida);
                be = false;
            }
        }
        // Closed in any case, and reported only when no row has failed before, as for the GIF.
        if (TancaEscriptorFilesJPEG(e) && be) {
            AvisaMissatgeNom(msg::Error_escriptura_fitxer_s, p_.NomSortida);
            be = false;
        }
        return be;
    }

    bool EscriuRaster(std::FILE* sortida)
    {
        std::vector<double> fila;
        try {
            fila.resize(static_cast<size_t>(std::max(ncol_, 1)));
        } catch (const std::bad_alloc&) {
            AvisaMissatge(msg::Memoria_insuficient);
            return false;
        }
        unsigned char te_nodata_local = 0;
        double nodata_local = 0;
        // Bound to the caller's variables when it supplied them and to locals otherwise, so the
        // conversion below always has a flag and a value to work with, and a change to them would
        // reach the caller.
        unsigned char& te_nodata = p_.TeNODATASortida ? *p_.TeNODATASortida : te_nodata_local;
        double& nodata = p_.NODATASortida ? *p_.NODATASortida : nodata_local;
        // Cells off the source take the source's own NODATA when it has one, and so go through the
        // same conversion as NODATA cells copied from it. Without one they carry the internal mark
        // from the start.
        const double sense_valor = p_.TeNODATAEntrada ? p_.NODATAEntrada : NODATA_INTERN;
        double y = env_.MaxY - 0.5 * p_.CostatYSortida;
        for (int32_t r = 0; r < nfil_; ++r) {
            PreparaFila(r, CentreFila(r, y));
            MostrejaFila(sense_valor, fila.data());
            // The order of the two conversions matters: NODATA passes from the source's value to
            // the internal mark, and from that to the destination's. Swapped, the source's value
            // would still be in the row when the destination's is put in.
            if (p_.TeNODATAEntrada)
                ConverteixNODATAaIntern(ncol_, 0, p_.NODATAEntrada, p_.TipusCellaEntrada, fila.data());
            if (ConverteixInternaNODATA(ncol_, te_nodata, nodata, p_.TipusCellaSortida, fila.data()))
                return false;
            if (EscriuFilaIMGDouble(sortida, fila.data(), 1, ncol_, p_.TipusCellaSortida,
                                    static_cast<uint32_t>(std::max(p_.BytesFilaBitSortida, 0))))
                return false;
        }
        return true;
    }

    ParametresRemostreig& p_;
    Font& font_;
    Mapatge& mapa_;
    // Not const because EscriuJPEG moves Dades from plane to plane. Mapatge holds a reference to
    // this same view, but uses it only to place points on the band.
    BandaEnMemoriaGeoref& vista_;
    FuncioInterpolacio funcio_;
    FuncioFilaBilineal fila_bilineal_;
    ColumnesBilineal columnes_;
    const Envolupant& env_;
    int32_t ncol_, nfil_;
    bool alguna_ = false;  // the prepared row has positions on the source
    double sr_ = 0;        // its source row, for the row sampler
};

}  // namespace

BandaEnMemoriaGeoref& IniciaBandaEnMemoriaGeoref(BandaEnMemoriaGeoref& banda, const void* dades, int32_t columnes,
                                                 int32_t files, unsigned char te_nodata, const void* nodata,
                                                 double costat_x, double costat_y, double MinX, double MinY)
{
    // The pointers are stored, not what they point to: dades and nodata must stay alive as long as
    // the view is sampled. nodata has to be in the cell type's memory form, as
    // PosaValorEnTipusCella writes it.
    banda.Dades = dades;
    banda.NCol = columnes;
    banda.NFil = files;
    banda.TeNODATA = te_nodata;
    banda.NODATA = nodata;
    banda.CostatX = costat_x;
    banda.CostatY = costat_y;
    banda.MinX = MinX;
    banda.MinY = MinY;
    return banda;
}

std::unique_ptr<uint8_t[]> LlegeixRasterIMGEnMemoria(int32_t files, int32_t columnes, int32_t mida_fila_bit,
                                                     TipusCellaIMG tipus, uint8_t bytes_cella, std::FILE* fitxer)
{
    (void)bytes_cella;  // the type's own width is the one rows are read in
    int64_t amplada = 0;
    // Bytes per row in the block. Bit rows have the size given by the caller; the other types take
    // the type's width per column, so 100 columns of 2 bytes make 200, and row 3 starts at byte
    // 600.
    if (tipus == IMG_BIT) {
        amplada = std::max(mida_fila_bit, 0);
    } else if ((tipus >= 1 && tipus <= 4) || (tipus >= 252)) {
        amplada = static_cast<int64_t>(std::max(columnes, 0)) * DonaBytesValorIMG(tipus);
    } else {
        AvisaMissatge(msg::Encara_no_implementat);
        return nullptr;
    }
    const auto fila = static_cast<size_t>(amplada);
    // Rows are read from the start of the file, wherever the caller had left it.
    std::rewind(fitxer);
    std::unique_ptr<uint8_t[]> bloc = ReservaBloc(files, amplada, 1);
    if (!bloc)
        return nullptr;
    // For these types a file row and a memory row are the same bytes, so the whole image comes in
    // with one read. The others go through the row reader.
    if (tipus >= 1 && tipus <= 4) {
        const size_t mida = fila * static_cast<size_t>(std::max(files, 0));
        // An empty image skips the read and returns its one-byte block, which is not null and so
        // counts as success.
        if (mida && std::fread(bloc.get(), 1, mida, fitxer) != mida) {
            AvisaMissatge(msg::Error_lectura_fitxer);
            return nullptr;
        }
        return bloc;
    }
    for (int32_t r = 0; r < files; ++r)
        if (LlegeixFilaIMG(fitxer, bloc.get() + static_cast<size_t>(r) * fila, columnes, tipus,
                           static_cast<uint32_t>(std::max(mida_fila_bit, 0)), DonaBytesValorIMG(tipus), 0)) {
            // The row reader has shown its own message for a damaged row.
            return nullptr;
        }
    return bloc;
}

// Writes valor in the memory form of the cell type, the form in which a view's NODATA is held.
// desti needs room for the type, 8 bytes at most, and no alignment, as the bytes are copied.
// Returns 1 and leaves desti alone for a type not listed.
int PosaValorEnTipusCella(TipusCellaIMG tipus, void* desti, double valor)
{
    switch (tipus) {
    case IMG_BYTE:
    case IMG_BYTE_RLE: {
        // Only the low byte is kept, so an out-of-range value wraps round instead of stopping at
        // the limit: 300 is stored as 300 - 256 = 44.
        const auto v = static_cast<uint8_t>(DoubleAEnterCella(valor) & 0xFF);
        std::memcpy(desti, &v, sizeof v);
        return 0;
    }
    case IMG_INTEGER:
    case IMG_INTEGER_RLE: {
        // Going through the unsigned type keeps the 16-bit pattern: 40000 becomes 40000 - 65536 =
        // -25536.
        const auto v = static_cast<int16_t>(static_cast<uint16_t>(DoubleAEnterCella(valor) & 0xFFFF));
        std::memcpy(desti, &v, sizeof v);
        return 0;
    }
    case IMG_LONG:
    case IMG_LONG_RLE: {
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(DoubleAEnterCella(valor) & 0xFFFFFFFF));
        std::memcpy(desti, &v, sizeof v);
        return 0;
    }
    case IMG_REAL:
    case IMG_REAL_RLE: {
        // Rounded to float as the cells are. A value such as 0.1 differs between float and double,
        // and would not equal its own cells if kept in double.
        const auto v = static_cast<float>(valor);
        std::memcpy(desti, &v, sizeof v);
        return 0;
    }
    case IMG_DOUBLE:
    case IMG_DOUBLE_RLE:
        std::memcpy(desti, &valor, sizeof valor);
        return 0;
    default:
        return 1;
    }
}

// Returns 0, or 1 after a message. Nothing is written until the kernel is found, the source is in
// memory and the node table is built, so those failures leave the destination untouched.
int RemostrejaRaster(ParametresRemostreig& p)
{
    Font font;
    font.Tipus = DonaTipusImatge(p.NomEntrada);

    // The kernel is known before anything is read or written.
    const TipusCellaIMG tipus_nucli = font.Tipus == TipusImatge::Raster ? p.TipusCellaEntrada : IMG_BYTE;
    FuncioInterpolacio funcio = nullptr;
    if (DonaFuncioInterpolacio(funcio, tipus_nucli, p.MetodeInterpolacio, 0)) {
        // The message carries the cell type and the method, the two values that together had no
        // kernel.
        MostraMissatgeError(FormataCadena("%s (%d, %d)", stb(0, msg::Tipus_fitxer_raster_no_suportat).c_str(),
                                          static_cast<int>(tipus_nucli), static_cast<int>(p.MetodeInterpolacio)));
        return 1;
    }

    Flux entrada(ObreFitxer(p.NomEntrada, "rb"));
    if (!entrada)
        return AvisaMissatgeNom(msg::No_puc_obrir_s, p.NomEntrada);

    // The grid is snapped first, so that the image writers get the size the
    // rows will have.
    Envolupant env = p.EnvSortida;
    int32_t ncol = p.NColSortida, nfil = p.NFilSortida;
    // Works on copies: p.EnvSortida keeps the requested envelope, which Mapatge needs for its
    // stretch, and the final counts go back to p only on success.
    AjustaEnvolupantACella(env.MinX, env.MaxX, env.MinY, env.MaxY, p.CostatXSortida, p.CostatYSortida, ncol, nfil, 0);
    // These counts become vector sizes, where a negative one would turn into an enormous unsigned
    // number.
    ncol = std::max(ncol, 0);
    nfil = std::max(nfil, 0);

    switch (font.Tipus) {
    case TipusImatge::GIF:
        if (LlegeixFontGIF(font, entrada.get(), p))
            return 1;
        break;
    case TipusImatge::JPEG:
        if (LlegeixFontJPEG(font, entrada.get(), p))
            return 1;
        break;
    default:
        font.Bloc = LlegeixRasterIMGEnMemoria(p.NFilEntrada, p.NColEntrada, p.BytesFilaBitEntrada,
                                              p.TipusCellaEntrada, p.BytesCellaEntrada, entrada.get());
        if (!font.Bloc)
            return 1;
        break;
    }
    // The source is wholly in memory by now, so its file is closed before the destination is
    // replaced, which matters if both names are the same file.
    entrada.reset();

    // Eight bytes hold the widest cell type, a double, and the alignment suits any of them. The
    // view keeps a pointer to this buffer, so it has to live until the last row is sampled.
    alignas(8) unsigned char nodata_font[8] = {};
    // Only rasters carry a NODATA value into the kernels; for GIF and JPEG each byte is a colour.
    const bool amb_nodata = font.Tipus == TipusImatge::Raster && p.TeNODATAEntrada;
    if (amb_nodata)
        PosaValorEnTipusCella(p.TipusCellaEntrada, nodata_font, p.NODATAEntrada);
    BandaEnMemoriaGeoref vista;
    IniciaBandaEnMemoriaGeoref(vista, font.Bloc.get(), p.NColEntrada, p.NFilEntrada, amb_nodata ? 1 : 0,
                               nodata_font, p.CostatXEntrada, p.CostatYEntrada, p.EnvEntrada.MinX,
                               p.EnvEntrada.MinY);

    // From here on mapa and escriptor refer to p, env, font and vista without copying them, so
    // those must be declared earlier and stay in place until the writing ends.
    Mapatge mapa(p, env, ncol, nfil, vista);
    if (mapa.PreparaMalla())
        return 1;

    // A linear stretch samples bilinearly row by row, each column's work done
    // once.
    FuncioFilaBilineal fila_bilineal = nullptr;
    // The row sampler needs the bilinear method, no transformation chain (with one, the source
    // columns may change from row to row) and a cell type that has a sampler. Otherwise the
    // pointer stays null and Escriptor calls the kernel cell by cell.
    if (p.MetodeInterpolacio != INTERP_BILINEAL || !mapa.EsLineal() ||
        DonaFuncioFilaBilineal(fila_bilineal, tipus_nucli) != 0)
        fila_bilineal = nullptr;
    Escriptor escriptor(p, font, mapa, vista, funcio, fila_bilineal, env, ncol, nfil);
    // These two flags tell three failures apart: the callback never ran, so the file could not be
    // opened; it ran and failed, and has shown its message; or it wrote well and the replacement
    // failed afterwards.
    bool cridat = false, be = false;
    const int r = ReemplacaFitxer(p.NomSortida, [&](std::FILE* sortida) {
        cridat = true;
        be = escriptor.Escriu(sortida);
        return be;
    });
    if (r != 0) {
        if (!cridat)
            AvisaMissatgeNom(msg::No_puc_obrir_s, p.NomSortida);
        else if (be)
            AvisaMissatgeNom(msg::Error_escriptura_fitxer_s, p.NomSortida);
        return 1;
    }
    // The snapped size is handed back only once the destination exists, so after a failure the
    // caller's counts are as they were.
    p.NColSortida = ncol;
    p.NFilSortida = nfil;
    return 0;
}

int RemostrejaRasterDOC(const std::string& font, const DocumentacioRaster& doc_font, const std::string& desti,
                        DocumentacioRaster& doc_desti, int metode, unsigned char trama, unsigned char tolerant)
{
    // This documentation gives a single cell side, used for both width and height.
    ParametresRemostreig p;
    p.NomEntrada = font;
    p.EnvEntrada = {doc_font.MinX, doc_font.MaxX, doc_font.MinY, doc_font.MaxY};
    p.CostatXEntrada = p.CostatYEntrada = doc_font.CostatCellaX;
    p.NColEntrada = doc_font.Columns;
    p.NFilEntrada = doc_font.Rows;
    p.BytesFilaBitEntrada = doc_font.MidaFila;
    p.TipusCellaEntrada = static_cast<TipusCellaIMG>(doc_font.TipusCella);
    p.BytesCellaEntrada = doc_font.MidaCella;
    p.TeNODATAEntrada = doc_font.FlagValueEsNumeric;
    // strtod gives 0 for text that is not a number; the value is used only when FlagValueEsNumeric
    // says that the source has a NODATA.
    p.NODATAEntrada = std::strtod(doc_font.FlagValue.c_str(), nullptr);
    p.NomSortida = desti;
    p.EnvSortida = {doc_desti.MinX, doc_desti.MaxX, doc_desti.MinY, doc_desti.MaxY};
    p.CostatXSortida = p.CostatYSortida = doc_desti.CostatCellaX;
    p.NColSortida = doc_desti.Columns;
    p.NFilSortida = doc_desti.Rows;
    p.BytesFilaBitSortida = doc_desti.MidaFila;
    p.TipusCellaSortida = static_cast<TipusCellaIMG>(doc_desti.TipusCella);
    // The documentation keeps NODATA as text, so the resampling works on this local number. The
    // flag beside it is the document's own field, reached directly.
    double nodata_desti = std::strtod(doc_desti.FlagValue.c_str(), nullptr);
    p.TeNODATASortida = &doc_desti.FlagValueEsNumeric;
    p.NODATASortida = &nodata_desti;
    // No chain means a linear stretch between the two envelopes; the grid step then has no effect.
    p.Transformacio = nullptr;
    p.PasMalla = 1;
    p.QualitatJPEG = 75;
    p.MetodeInterpolacio = metode;
    p.TramaTransparent = trama;
    p.NODATATolerant = tolerant;
    const int r = RemostrejaRaster(p);
    // Brings the number back into the documentation, in case the writing of the rows changed it.
    if (r == 0 && doc_desti.FlagValueEsNumeric)
        PosaValorNODATA_DOC(doc_desti, nodata_desti);
    return r;
}

int RemostrejaBandaRaster(const std::string& font, const MetaDadesCapa& md_font, size_t i_banda_font,
                          const std::string& desti, MetaDadesCapa& md_desti, size_t i_banda_desti, int metode,
                          unsigned char trama, unsigned char tolerant)
{
    // Both indexes are tested before the bands are reached by position below.
    if (i_banda_font >= DonaBandesMetaDades(md_font).size() || i_banda_desti >= DonaBandesMetaDades(md_desti).size())
        return MostraErrorIntern(__LINE__, MODUL_DUDODE), 1;
    const DescriptorBanda& bf = DonaConjuntBandes(md_font)->Bandes[i_banda_font];
    DescriptorBanda& bd = DonaConjuntBandes(md_desti)->Bandes[i_banda_desti];
    // The cell type codes are read through these pointers, so a band without a data type cannot be
    // resampled.
    if (!bf.TipusDades || !bd.TipusDades)
        return MostraErrorIntern(__LINE__, MODUL_DUDODE), 1;
    ParametresRemostreig p;
    p.NomEntrada = font;
    p.EnvEntrada = bf.Extensio.Env;
    p.CostatXEntrada = bf.CostatCellaX;
    p.CostatYEntrada = bf.CostatCellaY;
    p.NColEntrada = bf.Columnes;
    p.NFilEntrada = bf.Files;
    p.BytesFilaBitEntrada = static_cast<int32_t>(bf.MidaFila);
    p.TipusCellaEntrada = static_cast<TipusCellaIMG>(bf.TipusDades->Codi);
    p.BytesCellaEntrada = bf.TipusDades->BytesPerValor;
    p.TeNODATAEntrada = bf.TeNODATA;
    p.NODATAEntrada = bf.NODATA;
    p.NomSortida = desti;
    p.EnvSortida = bd.Extensio.Env;
    p.CostatXSortida = bd.CostatCellaX;
    p.CostatYSortida = bd.CostatCellaY;
    p.NColSortida = bd.Columnes;
    p.NFilSortida = bd.Files;
    p.BytesFilaBitSortida = static_cast<int32_t>(bd.MidaFila);
    p.TipusCellaSortida = static_cast<TipusCellaIMG>(bd.TipusDades->Codi);
    // These point into the destination band itself, so a change made while writing rows lands in
    // the metadata with no copying back, unlike in RemostrejaRasterDOC.
    p.TeNODATASortida = &bd.TeNODATA;
    p.NODATASortida = &bd.NODATA;
    p.Transformacio = nullptr;
    p.PasMalla = 1;
    // A quality of 0 in the metadata counts as not given and becomes 75.
    p.QualitatJPEG = md_desti.AspectesTecnics.QualitatJPEG ? md_desti.AspectesTecnics.QualitatJPEG : 75;
    p.MetodeInterpolacio = metode;
    p.TramaTransparent = trama;
    p.NODATATolerant = tolerant;
    return RemostrejaRaster(p);
}

// Any failure, a point off the band and a NODATA cell give the same ValorDefecte, so the caller
// cannot tell them apart from the result.
double DonaValorPuntFitxerIMG(const ParametresValorPunt& p)
{
    if (!p.Punt || !p.Fitxer)
        return p.ValorDefecte;
    double pos[2];
    if (p.EsGeoreferenciat) {
        BandaEnMemoriaGeoref vista;
        // The view has no cells: it only lends its size and georeference to the conversion from
        // map point to position.
        IniciaBandaEnMemoriaGeoref(vista, nullptr, p.NCol, p.NFil, 0, nullptr, p.CostatX, p.CostatY, p.MinX, p.MinY);
        if (CoordenadesAColumnaFila(pos, p.Punt[0], p.Punt[1], vista))
            return p.ValorDefecte;
    } else {
        pos[0] = p.Punt[0];
        pos[1] = p.Punt[1];
        // Written as a negated range so that a NaN coordinate, which fails each comparison, also
        // gets the default value.
        if (!(pos[0] >= 0 && pos[0] < p.NCol && pos[1] >= 0 && pos[1] < p.NFil))
            return p.ValorDefecte;
    }
    // The position is known to be non-negative and inside the band, so truncation gives the row
    // and column that hold it.
    const auto fila_n = static_cast<int32_t>(pos[1]);
    const auto columna = static_cast<size_t>(pos[0]);
    if (PosicionaFilaIMG(p.Fitxer, p.NCol, p.NFil, p.TipusCella, static_cast<uint32_t>(std::max(p.BytesFilaBit, 0)),
                         DonaBytesValorIMG(p.TipusCella), fila_n))
        return p.ValorDefecte;
    std::vector<double> fila;
    try {
        // A whole row is read even though one cell is wanted, as the row reader delivers full
        // rows.
        fila.resize(static_cast<size_t>(p.NCol));
    } catch (const std::bad_alloc&) {
        AvisaMissatge(msg::Memoria_insuficient);
        return p.ValorDefecte;
    }
    if (LlegeixFilaIMGDouble(p.Fitxer, fila.data(), p.NCol, p.TipusCella,
                             static_cast<uint32_t>(std::max(p.BytesFilaBit, 0))))
        return p.ValorDefecte;
    const double v = fila[columna];
    // Compared within a tolerance, since a NODATA given as a double need not match exactly the
    // same value read from a narrower cell.
    if (p.TeNODATA && EsIgualANODATA(v, p.NODATA, EPSILON_FLOAT))
        return p.ValorDefecte;
    return v;
}

// Reads the next n rows, from wherever lector or fitxer stands, into consecutive rows of files,
// which needs n times the band's columns. For JPEG types plans is a working buffer supplied by the
// caller, as wide as the image. Returns 1 at the first failed row, with the earlier ones already
// filled.
int LlegeixFilesBandaJPEGoIMG(int tipus, int32_t n, LectorFilesJPEG* lector, const PlansFila& plans,
                              const MetaDadesCapa& metadades, size_t i_banda, double* files, std::FILE* fitxer)
{
    if (i_banda >= DonaBandesMetaDades(metadades).size())
        return MostraErrorIntern(__LINE__, MODUL_DUDODE), 1;
    const DescriptorBanda& banda = DonaConjuntBandes(metadades)->Bandes[i_banda];
    const auto columnes = static_cast<size_t>(std::max(banda.Columnes, 0));
    for (int32_t i = 0; i < n; ++i) {
        double* fila = files + static_cast<size_t>(i) * columnes;
        if (tipus == FILES_JPEG_GRIS || tipus == FILES_JPEG_COLOR) {
            if (!lector || LlegeixFilaJPEG(lector, plans))
                return AvisaMissatge(msg::Error_lectura_fitxer);
            // A colour cell packs its planes into one number, plane 0 lowest: 10, 20 and 30 give
            // 10 + 20 * 256 + 30 * 65536 = 1971210, which a double holds exactly.
            // EscriuFilaBandaJPEGoIMG takes it apart again.
            for (size_t c = 0; c < columnes; ++c)
                fila[c] = tipus == FILES_JPEG_GRIS
                              ? plans.Pla[0][c]
                              : plans.Pla[0][c] + 256.0 * plans.Pla[1][c] + 65536.0 * plans.Pla[2][c];
        } else {
            // A band with no data type is read as bytes, and EscriuFilaBandaJPEGoIMG makes the
            // same choice, so both sides agree.
            const TipusCellaIMG t = banda.TipusDades ? static_cast<TipusCellaIMG>(banda.TipusDades->Codi) : IMG_BYTE;
            // The row reader reports a damaged row itself.
            if (LlegeixFilaIMGDouble(fitxer, fila, banda.Columnes, t, banda.MidaFila))
                return 1;
        }
    }
    return 0;
}

// The counterpart of LlegeixFilesBandaJPEGoIMG for one row. JPEG rows are built in the caller's
// plans, which need room for columnes bytes in each plane used, and whose contents are
// overwritten.
int EscriuFilaBandaJPEGoIMG(int tipus, EscriptorFilesJPEG* escriptor, const PlansFila& plans,
                            const MetaDadesCapa& metadades, size_t i_banda, int32_t columnes, const double* fila,
                            std::FILE* fitxer)
{
    if (i_banda >= DonaBandesMetaDades(metadades).size())
        return MostraErrorIntern(__LINE__, MODUL_DUDODE), 1;
    const DescriptorBanda& banda = DonaConjuntBandes(metadades)->Bandes[i_banda];
    if (tipus == FILES_JPEG_GRIS || tipus == FILES_JPEG_COLOR) {
        for (int32_t c = 0; c < columnes; ++c) {
            // Converted once to an integer and then split by bytes: 1971210 gives 10 in plane 0,
            // 20 in plane 1 and 30 in plane 2. For grey only the low byte is kept, so 256 would be
            // written as 0.
            const int64_t v = DoubleAEnterCella(fila[c]);
            plans.Pla[0][c] = static_cast<uint8_t>(v & 0xFF);
            if (tipus == FILES_JPEG_COLOR) {
                plans.Pla[1][c] = static_cast<uint8_t>((v >> 8) & 0xFF);
                plans.Pla[2][c] = static_cast<uint8_t>((v >> 16) & 0xFF);
            }
        }
        // A null writer is reported as a failed write; the test comes first, so it is never passed
        // on.
        if (!escriptor || EscriuFilaJPEG(escriptor, plans))
            return AvisaMissatge(msg::Error_escriptura_disc_xarxa);
        return 0;
    }
    const TipusCellaIMG t = banda.TipusDades ? static_cast<TipusCellaIMG>(banda.TipusDades->Codi) : IMG_BYTE;
    // The row writer reports its own failure.
    return EscriuFilaIMGDouble(fitxer, fila, 1, columnes, t, banda.MidaFila) ? 1 : 0;
}
