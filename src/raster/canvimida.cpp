/*
 * Shrinks or enlarges a raster or JPEG by a whole factor and writes the result with its metadata.
 * CanviaMidaRaster checks the request, fills an Execucio and runs Escriptor inside
 * ReemplacaFitxer; Escriptor opens the JPEG reader and writer if needed, then goes row by row
 * through Contreu or Amplia. Shrinking leaves in the Execucio the extremes of the values it counts
 * and whether NODATA was produced, and CanviaMidaRaster turns them into the destination's
 * statistics and NODATA. The source's band description has to stay unchanged until the rows are
 * written, because both the row reading and the reference lookup work from it.
 */
#include "raster/canvimida.h"

#include "base/majuscules.h"
#include "plataforma/flux.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dbf/seccions_rel.h"
#include "docrel/categories_banda.h"
#include "docrel/metadata.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "raster/remostreig.h"

namespace {

using Fitxer = Flux;

// Shows the message and gives 1, the failure result of CanviaMidaRaster, so that a check there can
// report and leave in one return.
int Avisa(uint16_t missatge)
{
    MostraMissatgeError(stb(0, missatge));
    return 1;
}

int AvisaNom(uint16_t missatge, const std::string& nom)
{
    MostraMissatgeError(FormataStb(missatge, nom.c_str()));
    return 1;
}

int AvisaSenseBanda()
{
    MostraMissatgeError(stb(0, msg::Error_llegint_metadades_originals) + "\n" + stb(1, msg::No_es_pot_continuar));
    return 1;
}

int AvisaTipus(const DescriptorBanda& banda, const std::string& font)
{
    MostraMissatgeError(FormataCadena("%s (%s) -> %s", stb(0, msg::Tipus_fitxer_raster_no_suportat).c_str(),
                                      banda.TipusDades ? std::string(banda.TipusDades->Nom).c_str() : "",
                                      font.c_str()));
    return 1;
}

// Nearest integer, halves away from zero.
inline double Arrodoneix(double v) { return std::round(v); }

inline bool IgualsDouble(double a, double b) { return EsIgualANODATA(a, b, EPSILON_DOUBLE); }

// A band without a data type counts as IMG_BIT, which CanviaMidaRaster refuses for the source, so
// such a band never reaches the row loops.
TipusCellaIMG Codi(const DescriptorBanda& b)
{
    return b.TipusDades ? static_cast<TipusCellaIMG>(b.TipusDades->Codi) : IMG_BIT;
}

// Two ranges of codes are taken: what lies strictly between IMG_REAL and IMG_REAL_RLE is refused.
// JPEG sources do not go through this check.
bool EsTipusAdmes(TipusCellaIMG t)
{
    return (t >= IMG_BYTE && t <= IMG_REAL) || (t >= IMG_REAL_RLE);
}

// The running state of one run.
struct Execucio {
    std::string font, desti;
    // E is the side of the source block that makes one cell when shrinking, F the times each cell
    // and row is repeated when enlarging; the one not in use stays 1.
    int E = 1, F = 1;
    bool contreu = false;
    char criteri = CRITERI_MITJANA;
    unsigned flags = 0;
    uint16_t qualitat = 75;
    // Borrowed, like md_ref and fitxer_ref: the owners are locals of CanviaMidaRaster and must
    // live until the rows are written.
    MetaDadesCapa* md = nullptr;
    size_t i_banda = 0;
    std::vector<size_t> bandes_color;  // a colour JPEG's three bands
    int tipus_fitxer = 0;                // FILES_JPEG_GRIS, FILES_JPEG_COLOR or 0 (raster)
    int32_t ncol = 0, nfil = 0, dcol = 0, dfil = 0;
    // They start crossed, so minim > maxim after the run means that no cell was counted.
    double minim = 1e300, maxim = -1e300;
    // Set when shrinking writes a cell without a value; a raster band that had no NODATA then gets
    // nodata_criteri as its own.
    bool nodata_produit = false;
    double nodata_criteri = 0;
    // Reference raster of the mode.
    MetaDadesCapa* md_ref = nullptr;
    size_t i_ref = 0;
    std::FILE* fitxer_ref = nullptr;
    // Category texts of both bands, by value (empty when a band has none).
    VectorTextos categories, categories_ref;
    size_t n_categories = 0, n_categories_ref = 0;
};

// The text of a category, or none when the value has no text.
const std::optional<std::string>* TextCategoria(const VectorTextos& textos, size_t n, double valor)
{
    // Written as a negation so that NaN is refused too, since converting it to an index would be
    // undefined. The pointer given back leads into textos and lasts only as long as that vector is
    // left alone.
    if (!(valor >= 0) || valor >= static_cast<double>(std::min(n, textos.size())))
        return nullptr;
    const std::optional<std::string>& t = textos[static_cast<size_t>(valor)];
    return t ? &t : nullptr;
}

// The tied value that the reference value picks, or none.
std::optional<int> TriaEmpatat(const Execucio& x, const int* empatats, int n, double ref)
{
    // Code lists may differ between the two rasters: if reference code 4 and tied code 9 have the
    // same text, 9 is picked. When either band has no categories, or the reference value is
    // outside its list, the numbers themselves are compared below.
    if (x.n_categories > 0 && x.n_categories_ref > 0 && ref >= 0 && ref < static_cast<double>(x.n_categories_ref)) {
        // Matched through the categories' texts, not their codes.
        const std::optional<std::string>* text_ref = TextCategoria(x.categories_ref, x.n_categories_ref, ref);
        if (!text_ref)
            return std::nullopt;
        // The tied codes come in ascending order, so if two of them share the text the lower one
        // wins.
        for (int k = 0; k < n; ++k)
            if (const std::optional<std::string>* t = TextCategoria(x.categories, x.n_categories, empatats[k]);
                t && **t == **text_ref)
                return empatats[k];
        return std::nullopt;
    }
    for (int k = 0; k < n; ++k)
        if (empatats[k] == ref)
            return empatats[k];
    return std::nullopt;
}

void Compta(Execucio& x, double v)
{
    // The running value is the first argument on purpose: every comparison with NaN is false, so
    // std::min and std::max then give back the first one and a NaN leaves the extremes as they
    // were.
    x.minim = std::min(x.minim, v);
    x.maxim = std::max(x.maxim, v);
}

// The last value of the first longest run of equal values, once sorted.
double ModaOrdenada(std::vector<double>& v)
{
    // The caller's vector is reordered in place. NaN needs its own rule because plain < on it
    // breaks the strict weak ordering that std::sort requires.
    std::sort(v.begin(), v.end(), [](double a, double b) {
        // Values that are not finite go last, NaN after the infinities.
        if (std::isnan(a) || std::isnan(b))
            return !std::isnan(a) && std::isnan(b);
        return a < b;
    });
    size_t millor = 0, llarg = 0;
    for (size_t i = 0; i < v.size();) {
        size_t j = i + 1;
        // Each value is compared with the first of its run, not with its neighbour, so small
        // differences cannot add up along a run.
        while (j < v.size() && IgualsDouble(v[j], v[i]))
            ++j;
        // Strictly longer, so the lowest value wins a tie: 5, 2, 7, 5, 2 sorts to 2, 2, 5, 5, 7
        // and gives 2.
        if (j - i > llarg) {
            llarg = j - i;
            millor = j - 1;
        }
        i = j;
    }
    return v.empty() ? NODATA_INTERN : v[millor];
}

// The value of the reference raster at the centre of destination cell (i, j).
double ValorReferencia(const Execucio& x, int32_t i, int32_t j)
{
    const DescriptorBanda& f = DonaConjuntBandes(*x.md)->Bandes[x.i_banda];
    const DescriptorBanda& r = DonaConjuntBandes(*x.md_ref)->Bandes[x.i_ref];
    // Rows run down from MaxY, columns right from MinX. With E = 4 and i = 2 the centre lies (2 *
    // 4 + 2) = 10 source cells from MinX. This needs the source's cell size, so the band's
    // description may be changed only after the rows are done.
    const double punt[2] = {f.Extensio.Env.MinX + (static_cast<double>(i) * x.E + x.E / 2.0) * f.CostatCellaX,
                            f.Extensio.Env.MaxY - (static_cast<double>(j) * x.E + x.E / 2.0) * f.CostatCellaY};
    ParametresValorPunt p;
    p.Punt = punt;
    p.EsGeoreferenciat = 1;
    p.NCol = r.Columnes;
    p.NFil = r.Files;
    p.TeNODATA = r.TeNODATA;
    p.NODATA = r.NODATA;
    p.CostatX = r.CostatCellaX;
    p.CostatY = r.CostatCellaY;
    p.MinX = r.Extensio.Env.MinX;
    p.MinY = r.Extensio.Env.MinY;
    p.TipusCella = Codi(r);
    p.BytesFilaBit = static_cast<int32_t>(r.MidaFila);
    p.BytesCella = static_cast<uint8_t>(DonaBytesValorIMG(p.TipusCella));
    p.Fitxer = x.fitxer_ref;
    // ModaByte takes an answer equal to this value as no answer and leaves the tie open.
    p.ValorDefecte = x.nodata_criteri;
    return DonaValorPuntFitxerIMG(p);
}

// One destination cell of the byte mode from the block's histogram.
double ModaByte(Execucio& x, const uint32_t* histograma, int32_t i, int32_t j)
{
    const double nd = x.nodata_criteri;
    // Outside 0..255 (256, for example) NODATA is no byte code, so all the codes are counted as
    // values and the histogram is not indexed with it.
    const bool nd_byte = nd >= 0 && nd <= 255;
    const uint32_t bloc = static_cast<uint32_t>(x.E) * static_cast<uint32_t>(x.E);
    double r = nd;
    // More than half of the block must be NODATA: 3 of 4 cells for E = 2, 5 of 9 for E = 3.
    // Contreu's llindar draws the same line for the mean.
    if ((x.flags & CANVI_MIDA_NODATA_SI_BUIT) && nd_byte && histograma[static_cast<int>(nd)] > bloc / 2) {
        x.nodata_produit = true;
        return nd > 254 ? 255 : nd;
    }
    uint32_t maxim = 0;
    int empatats[256];
    int n = 0;
    for (int v = 0; v < 256; ++v) {
        // NODATA never competes: a 2x2 block with two NODATA cells and two different codes is a
        // tie between those two codes. If nothing but NODATA is there, n stays 0 and r keeps nd.
        if (histograma[v] == 0 || (nd_byte && v == static_cast<int>(nd)))
            continue;
        // A higher count empties the list of ties, and the test after it then adds the code as the
        // first of the new list.
        if (histograma[v] > maxim) {
            maxim = histograma[v];
            n = 0;
        }
        if (histograma[v] == maxim)
            empatats[n++] = v;
    }
    if (n == 1) {
        r = empatats[0];
    } else if (n > 1) {
        if (x.md_ref) {
            const double ref = ValorReferencia(x, i, j);
            if (!IgualsDouble(ref, nd))
                if (const std::optional<int> triat = TriaEmpatat(x, empatats, n, ref))
                    r = *triat;
        }
        // r is still NODATA here when there is no reference or it picked none of the tied codes.
        // The lowest code is then taken, unless the flag asks for NODATA on an unsettled tie.
        if (IgualsDouble(r, nd) && !(x.flags & CANVI_MIDA_NODATA_SI_EMPAT))
            r = empatats[0];
    }
    if (IgualsDouble(r, nd))
        x.nodata_produit = true;
    else
        Compta(x, r);
    return r > 254 ? 255 : r;
}

// Does the row work of one run. It holds a reference to the Execucio, which must outlive it, and
// Contreu updates the extremes and the NODATA mark there.
class Escriptor {
public:
    explicit Escriptor(Execucio& x) : x_(x) {}

    // Writes the destination's rows: true, or false after a message.
    bool Escriu(std::FILE* entrada, std::FILE* sortida)
    {
        const bool jpeg = x_.tipus_fitxer != 0;
        const int components = x_.tipus_fitxer == FILES_JPEG_COLOR ? 3 : 1;
        // Closes the reader on every way out. The writer is left out because the result of closing
        // it tells whether the JPEG was finished, and Escriu has to look at that.
        struct Lectors {
            LectorFilesJPEG* l = nullptr;
            EscriptorFilesJPEG* e = nullptr;
            ~Lectors()
            {
                if (l)
                    TancaLectorFilesJPEG(l);
            }
        } jp;
        std::vector<uint8_t> plans_font, plans_desti;
        PlansFila pf, pd;
        if (jpeg) {
            jp.l = ObreLectorFilesJPEG(entrada, x_.font);
            if (!jp.l)
                return false;
            jp.e = ObreEscriptorFilesJPEG(sortida, x_.desti, components, x_.qualitat,
                                          static_cast<unsigned>(x_.dcol), static_cast<unsigned>(x_.dfil));
            if (!jp.e)
                return false;
            // Three planes of one row each, laid end to end in a single buffer. pf and pd point
            // into these vectors, which must not be resized while the rows are processed.
            plans_font.assign(3 * static_cast<size_t>(x_.ncol), 0);
            plans_desti.assign(3 * static_cast<size_t>(x_.dcol), 0);
            for (int k = 0; k < 3; ++k) {
                pf.Pla[k] = plans_font.data() + k * static_cast<size_t>(x_.ncol);
                pd.Pla[k] = plans_desti.data() + k * static_cast<size_t>(x_.dcol);
            }
        }
        const bool be = x_.contreu ? Contreu(entrada, sortida, jp.l, pf, jp.e, pd)
                                   : Amplia(entrada, sortida, jp.l, pf, jp.e, pd);
        // The writer is closed even when the rows failed; the message is shown only if they had
        // gone well, so that one failure does not give two messages.
        if (jp.e && TancaEscriptorFilesJPEG(jp.e) && be) {
            AvisaNom(msg::Error_escriptura_fitxer_s, x_.desti);
            return false;
        }
        if (be && std::ferror(sortida)) {
            AvisaNom(msg::Error_escriptura_fitxer_s, x_.desti);
            return false;
        }
        return be;
    }

private:
    // Each destination row takes E source rows and each cell a block of E x E. Sides that E does
    // not divide lose their remainder: 10 columns by 3 give 3 cells from columns 0 to 8, and
    // column 9 is read but not used.
    bool Contreu(std::FILE* entrada, std::FILE* sortida, LectorFilesJPEG* l, const PlansFila& pf,
                 EscriptorFilesJPEG* e, const PlansFila& pd)
    {
        const DescriptorBanda& banda = DonaConjuntBandes(*x_.md)->Bandes[x_.i_banda];
        const TipusCellaIMG tipus = Codi(banda);
        const size_t E = static_cast<size_t>(x_.E), ncol = static_cast<size_t>(x_.ncol);
        // Byte rasters get their mode from a histogram, the only path that looks at the reference
        // raster. The condition for loading it in CanviaMidaRaster must match this one; other
        // types and JPEG go through ModaOrdenada.
        const bool moda_byte = x_.criteri == CRITERI_MODA && x_.tipus_fitxer == 0 &&
                               (tipus == IMG_BYTE || tipus == IMG_BYTE_RLE);
        std::vector<double> files, fila(static_cast<size_t>(x_.dcol)), bloc;
        std::vector<uint8_t> bytes;
        try {
            if (moda_byte)
                bytes.resize(E * ncol);
            else
                files.resize(E * ncol);
            // Reserved inside the try so that filling the block later does not allocate, and a
            // lack of memory shows up here with its message.
            bloc.reserve(E * E);
        } catch (const std::bad_alloc&) {
            Avisa(msg::Memoria_insuficient);
            return false;
        }
        // Must be the same value as nodata_criteri for the mean: this one goes into the cells,
        // that one into the metadata.
        const double nodata_mitjana = banda.TeNODATA ? banda.NODATA : INFINITY;
        const bool color = x_.tipus_fitxer == FILES_JPEG_COLOR;
        // The mean needs more valid cells than this. With the flag, E = 2 gives 1 (at least 2 of 4
        // valid) and E = 3 gives 4 (at least 5 of 9); without it, one valid cell is enough.
        const uint32_t llindar = (x_.flags & CANVI_MIDA_NODATA_SI_BUIT) ? (x_.E * x_.E + 1) / 2 - 1 : 0;
        for (int32_t j = 0; j < x_.dfil; ++j) {
            if (moda_byte) {
                for (size_t k = 0; k < E; ++k)
                    if (LlegeixFilaIMG(entrada, bytes.data() + k * ncol, x_.ncol, tipus, banda.MidaFila, 1, 0))
                        return false;
            } else if (LlegeixFilesBandaJPEGoIMG(x_.tipus_fitxer, x_.E, l, pf, *x_.md, x_.i_banda, files.data(),
                                                 entrada)) {
                return false;
            }
            for (int32_t i = 0; i < x_.dcol; ++i) {
                const size_t c0 = static_cast<size_t>(i) * E;
                double& cella = fila[static_cast<size_t>(i)];
                if (moda_byte) {
                    uint32_t histograma[256] = {};
                    for (size_t k = 0; k < E; ++k)
                        for (size_t c = 0; c < E; ++c)
                            ++histograma[bytes[k * ncol + c0 + c]];
                    cella = ModaByte(x_, histograma, i, j);
                    continue;
                }
                if (x_.criteri == CRITERI_VALOR_CENTRAL) {
                    // An even block has no central cell, so the lower left of the middle four is
                    // taken: row 2, column 1 for E = 4. For E = 3 it is row 1, column 1.
                    const size_t k = E / 2, c = E % 2 ? E / 2 : E / 2 - 1;
                    cella = files[k * ncol + c0 + c];
                    if (!banda.TeNODATA || !EsIgualANODATA(cella, banda.NODATA, EPSILON_FLOAT))
                        Compta(x_, cella);
                    continue;
                }
                bloc.clear();
                for (size_t k = 0; k < E; ++k)
                    for (size_t c = 0; c < E; ++c)
                        bloc.push_back(files[k * ncol + c0 + c]);
                if (x_.criteri == CRITERI_MODA) {
                    cella = ModaOrdenada(bloc);
                    if (std::isfinite(cella))
                        Compta(x_, cella);
                    else
                        x_.nodata_produit = true;
                    continue;
                }
                // A colour cell holds three components packed in one number, the first in the low
                // byte. Each is averaged apart, since the mean of packed 0 and 256 would be 128, a
                // value in the wrong component. Two cells of 0 and two of 255 give 127.5, rounded
                // to 128.
                if (color) {
                    double suma[3] = {};
                    for (double v : bloc) {
                        const int64_t p = DoubleAEnterCella(v);
                        for (int k = 0; k < 3; ++k)
                            suma[k] += static_cast<double>((p >> (8 * k)) & 0xFF);
                    }
                    const double n = static_cast<double>(E * E);
                    cella = Arrodoneix(suma[0] / n) + 256 * Arrodoneix(suma[1] / n) + 65536 * Arrodoneix(suma[2] / n);
                    continue;
                }
                double suma = 0;
                uint32_t n = 0;
                for (double v : bloc)
                    if (!EsIgualANODATA(v, nodata_mitjana, EPSILON_FLOAT)) {
                        suma += v;
                        ++n;
                    }
                // The extremes take the mean before it is rounded. Rounding keeps the order of
                // values, so rounding the extremes at the end gives those of the rounded cells.
                if (n > llindar) {
                    cella = suma / n;
                    Compta(x_, cella);
                } else {
                    cella = nodata_mitjana;
                    x_.nodata_produit = true;
                }
            }
            if (x_.criteri == CRITERI_MITJANA && !color && tipus != IMG_REAL && tipus != IMG_REAL_RLE)
                for (double& v : fila)
                    v = Arrodoneix(v);
            if (EscriuFilaBandaJPEGoIMG(x_.tipus_fitxer, e, pd, *x_.md, x_.i_banda, x_.dcol, fila.data(), sortida))
                return false;
        }
        return true;
    }

    // Repeats each cell F times along the row and each row F times down. It leaves the extremes of
    // the Execucio alone, since enlarging creates no new values and the statistics of the source
    // stay valid.
    bool Amplia(std::FILE* entrada, std::FILE* sortida, LectorFilesJPEG* l, const PlansFila& pf,
                EscriptorFilesJPEG* e, const PlansFila& pd)
    {
        const DescriptorBanda& banda = DonaConjuntBandes(*x_.md)->Bandes[x_.i_banda];
        const TipusCellaIMG tipus = Codi(banda);
        std::vector<double> fila(static_cast<size_t>(x_.ncol)), ampla(static_cast<size_t>(x_.dcol));
        std::vector<uint8_t> codificada;
        const bool rle = x_.tipus_fitxer == 0 && EsTipusCellaRLE(tipus);
        // Allows one byte more for each value and two for the row: 100 one-byte cells get 202
        // bytes.
        if (rle)
            codificada.resize(static_cast<size_t>(x_.dcol) * (DonaBytesValorIMG(tipus) + 1) + 2);
        const int signat = static_cast<int8_t>(tipus);
        for (int32_t j = 0; j < x_.nfil; ++j) {
            if (LlegeixFilesBandaJPEGoIMG(x_.tipus_fitxer, 1, l, pf, *x_.md, x_.i_banda, fila.data(), entrada))
                return false;
            // Whole division does the repeating: with F = 3, destination columns 0, 1 and 2 read
            // source column 0, and column 3 reads column 1.
            for (int32_t c = 0; c < x_.dcol; ++c)
                ampla[static_cast<size_t>(c)] = fila[static_cast<size_t>(c / x_.F)];
            if (rle) {
                const size_t n = CodificaFilaDoubleRLE(signat, ampla.data(), x_.dcol, codificada.data(), 1);
                if (n == 0)
                    return false;
                // The row is encoded once and the same bytes are written F times.
                for (int k = 0; k < x_.F; ++k)
                    if (std::fwrite(codificada.data(), 1, n, sortida) != n) {
                        AvisaNom(msg::Error_escriptura_fitxer_s, x_.desti);
                        return false;
                    }
                continue;
            }
            for (int k = 0; k < x_.F; ++k)
                if (EscriuFilaBandaJPEGoIMG(x_.tipus_fitxer, e, pd, *x_.md, x_.i_banda, x_.dcol, ampla.data(),
                                            sortida))
                    return false;
        }
        return true;
    }

    Execucio& x_;
};

// The cell size of one side of a band for shrinking: its own, or, when its
// description gave none (a layer of no size computes none), its extent over
// its cells when both ends are set; 0 when neither is known, and that side
// of the extent is then kept rather than collapsed onto its origin.
double CostatConegut(double costat, double minim, double maxim, int32_t n)
{
    // Also refuses NaN, infinities and negative sizes. Failing that, an extent from 0 to 300 over
    // 10 cells gives 30.
    if (std::isfinite(costat) && costat > 0)
        return costat;
    if (EsRealPosat(minim) && EsRealPosat(maxim) && maxim > minim && n > 0)
        return (maxim - minim) / n;
    return 0;
}

}  // namespace

// A negative factor shrinks and a positive one enlarges: -3 makes one cell of each 3x3 block, 3
// makes a 3x3 block of each cell. criteri and flags matter only when shrinking, and referencia
// only for the mode of byte rasters. Gives 0 when both the raster and its metadata are written, 1
// otherwise.
int CanviaMidaRaster(const std::string& font, const std::string& desti, int factor, char criteri,
                     uint16_t qualitat_jpeg, const std::optional<std::string>& referencia, unsigned flags)
{
    // 0 would divide by zero and 1 give no size at all.
    if (factor == 0 || factor == 1) {
        MostraMissatgeError(FormataStb(msg::Parametre_incorrecte, std::to_string(factor).c_str()));
        return 1;
    }
    if (EsElMateixFitxer(font, desti, true) != 0)
        return 1;
    const std::string ext = MinusculesASCII(DonaExtensio(font));
    // GIF and PNG rows are no raster rows: those kinds are refused.
    if (ext == "gif" || ext == "png") {
        MostraMissatgeError(FormataCadena("%s -> %s", stb(0, msg::Tipus_fitxer_raster_no_suportat).c_str(),
                                          font.c_str()));
        return 1;
    }
    Fitxer entrada(ObreFitxer(font, "rb"));
    if (!entrada)
        return AvisaNom(msg::No_puc_obrir_s, font);
    // Metadata the reader found incomplete would be carried over to the
    // destination as they are: the run ends.
    std::unique_ptr<MetaDadesCapa> md;
    if ((LlegeixMetaDades(font, md, nullptr, 0) & (MD_ERROR_INTERN | MD_INCOMPLETA)) || !md) {
        MostraMissatgeError(stb(0, msg::Error_llegint_metadades_originals));
        return 1;
    }
    // Metadata without bands (a vector layer's) have no channel-0 band.
    if (!DonaConjuntBandes(*md))
        return AvisaSenseBanda();

    Execucio x;
    x.font = font;
    x.desti = desti;
    x.criteri = criteri;
    x.flags = flags;
    x.qualitat = qualitat_jpeg;
    x.md = md.get();
    const int i_banda = CercaBandaPerFitxerICanal(*DonaConjuntBandes(*md), font, 0);
    if (i_banda < 0)
        return AvisaSenseBanda();
    x.i_banda = static_cast<size_t>(i_banda);
    DescriptorBanda& banda = DonaConjuntBandes(*md)->Bandes[x.i_banda];
    const TipusCellaIMG tipus = Codi(banda);
    // A JPEG is treated as colour only when the metadata have bands for channels 1 and 2 as well
    // as 0; otherwise it is read as grey.
    if (ext == "jpg") {
        x.tipus_fitxer = FILES_JPEG_GRIS;
        const int b1 = CercaBandaPerFitxerICanal(*DonaConjuntBandes(*md), font, 1), b2 = CercaBandaPerFitxerICanal(*DonaConjuntBandes(*md), font, 2);
        if (b1 >= 0 && b2 >= 0) {
            x.tipus_fitxer = FILES_JPEG_COLOR;
            x.bandes_color = {x.i_banda, static_cast<size_t>(b1), static_cast<size_t>(b2)};
        }
    }
    if (tipus == IMG_BIT || tipus == IMG_BIT_ANTIC)
        return AvisaTipus(banda, font);
    // The one band of a vector file is no raster band.
    if (md->AspectesTecnics.TipusFitxer != 1)
        return Avisa(msg::Ha_de_ser_fitxer_binari);
    if (x.tipus_fitxer == 0 && !EsTipusAdmes(tipus))
        return AvisaTipus(banda, font);

    // These own what x.md_ref and x.fitxer_ref point to, so they are declared out here and not in
    // the branch that fills them.
    std::unique_ptr<MetaDadesCapa> md_ref;
    Fitxer fitxer_ref(nullptr);
    x.ncol = banda.Columnes;
    x.nfil = banda.Files;
    x.contreu = factor < 0;
    if (x.contreu) {
        x.E = -factor;
        // A block larger than the raster would leave no columns or no rows.
        if (x.E > x.ncol || x.E > x.nfil)
            return Avisa(msg::Factor_contraccio_massa_gran);
        x.dcol = x.ncol / x.E;
        x.dfil = x.nfil / x.E;
        if (criteri != CRITERI_MITJANA && criteri != CRITERI_MODA && criteri != CRITERI_VALOR_CENTRAL)
            return Avisa(msg::Criteri_contraccio_desconegut);
    } else {
        x.F = factor;
        // Multiplied in 64 bits, so the limit is tested on the true size: 50000 columns by 50000
        // make 2500000000, more than an int32_t holds.
        const int64_t dcol = int64_t{x.ncol} * x.F, dfil = int64_t{x.nfil} * x.F;
        if (dcol > INT32_MAX || dfil > INT32_MAX) {
            MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes,
                                           static_cast<unsigned long>(dcol) * sizeof(double)));
            return 1;
        }
        x.dcol = static_cast<int32_t>(dcol);
        x.dfil = static_cast<int32_t>(dfil);
    }
    if (x.contreu && criteri == CRITERI_MODA) {
        const double mn = banda.Estadistics.Minim, mx = banda.Estadistics.Maxim;
        // Without a declared NODATA, a value that the statistics show as unused is looked for:
        // values 3..200 give 255, 1..255 give 0, and 0..255 give 256, which is no byte code.
        x.nodata_criteri = banda.TeNODATA ? banda.NODATA : mx < 255 ? 255 : mn > 0 ? 0 : 256;
        if (referencia && x.tipus_fitxer == 0 && (tipus == IMG_BYTE || tipus == IMG_BYTE_RLE)) {
            // Incomplete metadata are accepted here, unlike for the source: the reference is only
            // consulted and nothing of it is written to the destination.
            if ((LlegeixMetaDades(*referencia, md_ref, nullptr, LLEGEIX_MD_SENSE_NIVELL2) &
                 (MD_ERROR_INTERN | MD_NO_LLEGIDA)) ||
                !md_ref) {
                MostraMissatgeError(stb(0, msg::Error_llegint_metadades_originals));
                return 1;
            }
            if (!DonaConjuntBandes(*md_ref))
                return AvisaSenseBanda();
            const int i_ref = CercaBandaPerFitxerICanal(*DonaConjuntBandes(*md_ref), *referencia, 0);
            if (i_ref < 0)
                return AvisaSenseBanda();
            if (CreaLlistaCategoriesBanda(&x.categories, &x.n_categories, nullptr, ", ", *md, x.i_banda, nullptr) != 0 ||
                CreaLlistaCategoriesBanda(&x.categories_ref, &x.n_categories_ref, nullptr, ", ", *md_ref,
                                          static_cast<size_t>(i_ref), nullptr) != 0)
                return 1;
            fitxer_ref.reset(ObreFitxer(*referencia, "rb"));
            if (!fitxer_ref)
                return AvisaNom(msg::No_puc_obrir_s, *referencia);
            x.md_ref = md_ref.get();
            x.i_ref = static_cast<size_t>(i_ref);
            x.fitxer_ref = fitxer_ref.get();
        }
    } else if (x.contreu) {
        x.nodata_criteri = banda.TeNODATA ? banda.NODATA : INFINITY;
    }

    Escriptor escriptor(x);
    // They tell three failures apart: the callback never ran (the file could not be created), it
    // ran and failed (Escriu has dealt with the message), or it went well and the replacement
    // failed afterwards.
    bool cridat = false, be = false;
    const int r = ReemplacaFitxer(desti, [&](std::FILE* sortida) {
        cridat = true;
        be = escriptor.Escriu(entrada.get(), sortida);
        return be;
    });
    if (r != 0) {
        if (!cridat)
            AvisaNom(msg::No_puc_crear_s, desti);
        else if (be)
            AvisaNom(msg::Error_escriptura_fitxer_s, desti);
        return 1;
    }
    if (std::ferror(entrada.get()))
        return AvisaNom(msg::Error_llegint_s_fitxer_corrupte, font);
    entrada.reset();

    if (x.contreu && x.minim > x.maxim && criteri == CRITERI_MODA) {
        // No cell got a value: the image is of NODATA only and is not kept.
        MostraMissatgeInformacio(FormataCadena("%s (NODATA). %s", stb(0, msg::Imatge_un_sol_valor).c_str(),
                                               stb(1, msg::Fitxer_sera_esborrat).c_str()));
        EsborraFitxer(desti);
        return 1;
    }

    // The metadata of the destination.
    std::vector<size_t> bandes = x.bandes_color.empty() ? std::vector<size_t>{x.i_banda} : x.bandes_color;
    // The rows are written by now, so the descriptions can change from the source's geometry to
    // the destination's.
    for (size_t b : bandes) {
        DescriptorBanda& d = DonaConjuntBandes(*md)->Bandes[b];
        d.Columnes = x.dcol;
        d.Files = x.dfil;
        if (x.contreu) {
            Envolupant& env = d.Extensio.Env;
            // The cell count is the source's, from x, because d.Columnes already holds the new
            // one. Both sizes are worked out before the extent changes below.
            const double cx = CostatConegut(d.CostatCellaX, env.MinX, env.MaxX, x.ncol);
            const double cy = CostatConegut(d.CostatCellaY, env.MinY, env.MaxY, x.nfil);
            if (cx > 0) {
                // The top left corner stays and the far sides are drawn in to the cells really
                // used: 10 columns of 30 by 3 leave 3 cells of 90, so the width goes from 300 to
                // 270.
                env.MaxX = env.MinX + x.E * cx * x.dcol;
                d.resolution = std::max(d.resolution, x.E * cx);
                d.CostatCellaX = cx;
            }
            if (cy > 0) {
                env.MinY = env.MaxY - x.E * cy * x.dfil;
                d.ResolutionY = std::max(d.ResolutionY, x.E * cy);
                d.CostatCellaY = cy;
            }
            d.CostatCellaX *= x.E;
            d.CostatCellaY *= x.E;
        } else {
            // The extent does not change when enlarging: a cell side of 30 by 3 becomes 10 over
            // the same ground.
            d.CostatCellaX /= x.F;
            d.CostatCellaY /= x.F;
        }
    }
    // Colour is left out because its cells are packed triples, whose extremes would say nothing
    // about any one band.
    if (x.contreu && x.tipus_fitxer != FILES_JPEG_COLOR) {
        const bool real = tipus == IMG_REAL || tipus == IMG_REAL_RLE;
        // With no cell counted, as when the mean finds only NODATA, the crossed pair is stored as
        // it is.
        if (real || x.minim > x.maxim) {
            banda.Estadistics.Minim = x.minim;
            banda.Estadistics.Maxim = x.maxim;
        } else {
            banda.Estadistics.Minim = Arrodoneix(x.minim);
            banda.Estadistics.Maxim = Arrodoneix(x.maxim);
        }
    }
    if (x.tipus_fitxer == 0 && !banda.TeNODATA && x.nodata_produit)
        PosaNODATABanda(*md, x.i_banda, 1, x.nodata_criteri, std::string("NODATA"));
    md->AspectesTecnics.columns = x.dcol;
    md->AspectesTecnics.rows = x.dfil;
    // The layer's own extent and cell size follow the band's. banda refers into the vector of
    // bands that is replaced further down, so it must not be used after that.
    md->Extensio.Env = banda.Extensio.Env;
    md->AspectesTecnics.CostatCellaX = banda.CostatCellaX;
    md->AspectesTecnics.CostatCellaY = banda.CostatCellaY;

    std::string linia1, linia2;
    if (x.contreu) {
        linia1 = FormataStb(msg::Contraccio_fitxer_s, font.c_str());
        const uint16_t nom_criteri = criteri == CRITERI_MITJANA ? msg::T_Mitjana
                                     : criteri == CRITERI_MODA  ? msg::T_Moda
                                                                : msg::T_Valor_central;
        linia2 = stb(0, msg::Criteri_generalitzacio) + ": " + stb(1, nom_criteri) +
                 FormataCadena(" (%dx%d)", x.E, x.E);
    } else {
        linia1 = FormataStb(msg::Expansio_fitxer_s, font.c_str());
        linia2 = FormataCadena("%s (%dx%d)\n", stb(0, msg::Criteri_duplicacio_pixel).c_str(), x.F, x.F);
    }
    md->AspectesTecnics.comment[0] += linia1 + "\r\n" + linia2 + "\r\n";
    AfegeixProcesDelPrograma(md->llinatge, nullptr, nullptr, (linia1 + ". " + linia2).c_str(), nullptr);

    // The destination holds the band (or the three colour bands) alone.
    const std::string desti_absolut = DonaCamiAbsolut(desti).empty() ? desti : DonaCamiAbsolut(desti);
    std::vector<DescriptorBanda> conservades;
    for (size_t b : bandes) {
        conservades.push_back(DonaConjuntBandes(*md)->Bandes[b]);
        // Bands are looked up by file name and channel, so each one kept must name the destination
        // instead of the source.
        conservades.back().NomFitxer = desti_absolut;
    }
    DonaConjuntBandes(*md)->Bandes = std::move(conservades);
    // By now the raster is in place; a failure here gives 1 but does not remove it.
    return EscriuMetaDades(desti, *md, nullptr, nullptr, ESCRIU_MD_SECCIONS | ESCRIU_MD_SENSE_PREGUNTA_BANDES) ? 1 : 0;
}
