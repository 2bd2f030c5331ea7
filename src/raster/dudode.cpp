/*
 * Moves raster rows one at a time between a stdio stream and memory, either in the stored cell
 * type or widened to doubles, and also scans rows for their extremes and snaps extents to a grid
 * of cells. The row readers and writers check their arguments first, then pass plain and bit rows
 * as one block of bytes, while run-length rows go through a record decoder with callbacks or
 * through one shared encoder into a buffer. The stream position is the state shared between calls:
 * a successful read leaves it at the start of the next row, so rows are taken in file order.
 * Failures come back as 1, or as 0 from the encoders, whose result is a byte count.
 */
#include "raster/dudode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "general/missatge.h"
#include "general/stb.h"
#include "raster/dudode_intern.h"

// Rows are copied to and from the file as the machine holds them.
static_assert(std::endian::native == std::endian::little, "raster rows are little-endian");

namespace dudode {

// The constant 1 lets a caller report and fail in a single return statement.
int Avisa(int missatge)
{
    MostraMissatgeError(stb(0, static_cast<uint16_t>(missatge)));
    return 1;
}

// For broken calling conditions rather than bad data. Functions whose failure value is 0 write
// "return ErrorIntern(__LINE__), 0", where the comma operator drops the 1.
int ErrorIntern(int linia)
{
    MostraErrorIntern(linia, MODUL_DUDODE);
    return 1;
}

}  // namespace dudode

using namespace dudode;

namespace {

// 0 when the row functions handle the type; otherwise its message and 1.
int ComprovaTipusFila(TipusCellaIMG tipus)
{
    if (tipus == IMG_BIT_ANTIC)
        return Avisa(msg::Funcio_no_implementada_bit_format_antic);
    // Bit cells are accepted before any size is asked for, as they are packed eight to a byte.
    // Codes 11 to 13 are refused whatever size is reported for them.
    if (tipus == IMG_BIT || (DonaBytesValorIMG(tipus) != 0 && (tipus < 11 || tipus > 13)))
        return 0;
    return Avisa(msg::Cas_no_previst);
}

// The arguments every row function shares: 0 when they agree with the type.
int ComprovaArguments(TipusCellaIMG tipus, int32_t columnes, uint32_t mida_fila_bit, unsigned bytes_cella)
{
    if (ComprovaTipusFila(tipus))
        return 1;
    if (columnes < 0)
        return ErrorIntern(__LINE__);
    // Eight columns share a byte, rounded up: 9 columns need at least 2 bytes. A longer row is
    // accepted as padding. The sum is done in 64 bits so that a column count near INT32_MAX does
    // not overflow.
    if (tipus == IMG_BIT)
        return mida_fila_bit < (static_cast<uint64_t>(columnes) + 7) / 8 ? ErrorIntern(__LINE__) : 0;
    // A bytes_cella of 0 means the caller states no size; any other value must match the type.
    if (bytes_cella != 0 && bytes_cella != DonaBytesValorIMG(tipus))
        return ErrorIntern(__LINE__);
    return 0;
}

// Copies instead of casting the pointer, because values inside run-length records follow one-byte
// counts and may lie at any alignment.
template <typename T>
T LlegeixValor(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Takes the pointer by reference and leaves it just past the value, so successive calls append.
template <typename T>
void EscriuValor(uint8_t*& p, T v)
{
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

// One stored value widened to a double.
double ValorADouble(TipusCellaIMG tipus, const uint8_t* p)
{
    switch (tipus) {
    case IMG_BYTE:
    case IMG_BYTE_RLE:
        return p[0];
    case IMG_INTEGER:
    case IMG_INTEGER_RLE:
        return LlegeixValor<int16_t>(p);
    case IMG_LONG:
    case IMG_LONG_RLE:
        return LlegeixValor<int32_t>(p);
    case IMG_REAL:
    case IMG_REAL_RLE:
        return LlegeixValor<float>(p);
    // Every type not listed above is read as eight bytes of double, so bit rows must be unpacked
    // by the caller and never reach this point.
    default:
        return LlegeixValor<double>(p);
    }
}

// n stored values widened to doubles.
void ValorsADouble(TipusCellaIMG tipus, const uint8_t* p, size_t n, double* sortida)
{
    const unsigned w = DonaBytesValorIMG(tipus);
    switch (tipus) {
    // Bytes get a loop of their own, which spares them the type switch on every cell.
    case IMG_BYTE:
    case IMG_BYTE_RLE:
        for (size_t i = 0; i < n; ++i)
            sortida[i] = p[i];
        break;
    default:
        for (size_t i = 0; i < n; ++i)
            sortida[i] = ValorADouble(tipus, p + i * w);
    }
}

// One double written as the stored value of the type.
void DoubleAValor(TipusCellaIMG tipus, double v, uint8_t*& p)
{
    // Integer types drop the fraction and then keep the low bits, without clamping to the cell's
    // range: in a byte, 300.7 becomes 300 and is stored as 44, and -1.0 is stored as 255. NaN and
    // the infinities are stored as 0.
    switch (tipus) {
    case IMG_BYTE:
    case IMG_BYTE_RLE:
        *p++ = static_cast<uint8_t>(static_cast<uint64_t>(DoubleAEnterCella(v)));
        break;
    case IMG_INTEGER:
    case IMG_INTEGER_RLE:
        EscriuValor(p, static_cast<uint16_t>(static_cast<uint64_t>(DoubleAEnterCella(v))));
        break;
    case IMG_LONG:
    case IMG_LONG_RLE:
        EscriuValor(p, static_cast<uint32_t>(static_cast<uint64_t>(DoubleAEnterCella(v))));
        break;
    case IMG_REAL:
    case IMG_REAL_RLE:
        EscriuValor(p, static_cast<float>(v));
        break;
    default:
        EscriuValor(p, v);
    }
}

// The encoder of the run-length forms over values of type T; igual compares
// two values, escriu appends one value to the output.
template <typename T, typename Igual, typename Escriu>
size_t Codifica(const T* v, int64_t n, uint8_t* sortida, int mode_literal, Igual igual, Escriu escriu)
{
    // A run is a count from 1 to 255 and one value; a literal is a 0, a count and that many
    // values. With mode_literal 1, the cells 1 2 3 4 4 4 become 0 3 1 2 3, then 3 4. No record
    // takes more than one byte per cell on top of the values, which is what the callers' buffer
    // size relies on.
    uint8_t* o = sortida;
    if (n <= 0)
        return 0;
    // The first cell opens the first run, whatever igual says of it: no run
    // of no cell (the literal marker) is left behind it.
    T actual = v[0];
    unsigned llarg = 1;
    int64_t i = 1;
    while (i < n) {
        // The count is a single byte, so a run of 300 equal cells is written as 255 and then 45.
        if (igual(v[i], actual) && llarg < 255) {
            ++llarg;
            ++i;
            continue;
        }
        // A literal starts only when the open run has one cell and the next two start no run
        // either. The test i + 2 < n keeps the look-ahead inside the row, so a row of just three
        // different cells is still written as three runs.
        if (mode_literal == 1 && llarg == 1 && i + 2 < n && !igual(v[i], v[i + 1]) && !igual(v[i + 1], v[i + 2])) {
            *o++ = 0;
            // The place of the count is kept now and filled in once the literal's length is known.
            uint8_t* compte = o++;
            escriu(o, actual);
            escriu(o, v[i]);
            escriu(o, v[i + 1]);
            unsigned m = 3;
            int64_t j = i + 2;
            // A cell joins the literal only if it differs from its successor, so the first cell of
            // a coming run is left out for that run. j stops at n - 1 at the latest, so v[j]
            // exists after the loop.
            while (j + 1 < n && m < 255 && !igual(v[j], v[j + 1])) {
                escriu(o, v[j]);
                ++m;
                ++j;
            }
            // The last cell has no successor to compare with and closes the literal if the count
            // has room. With 255 already counted, it becomes a run of one instead.
            if (j == n - 1 && m < 255) {
                escriu(o, v[j]);
                *compte = static_cast<uint8_t>(m + 1);
                return static_cast<size_t>(o - sortida);
            }
            *compte = static_cast<uint8_t>(m);
            // The cell that ended the literal opens the next run, even when it is the last of the
            // row; the record written after the outer loop therefore always has a cell to hold.
            actual = v[j];
            llarg = 1;
            i = j + 1;
            continue;
        }
        *o++ = static_cast<uint8_t>(llarg);
        escriu(o, actual);
        actual = v[i];
        llarg = 1;
        ++i;
    }
    *o++ = static_cast<uint8_t>(llarg);
    escriu(o, actual);
    return static_cast<size_t>(o - sortida);
}

// Runs join cells whose bits are equal: -0.0 and +0.0 stay apart and a NaN
// joins the NaNs of its own bits, so a row reads back bit for bit (minus
// infinity, the usual NODATA, compares as with ==).
template <typename T>
bool IgualsBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
size_t CodificaValors(const void* valors, int32_t n, uint8_t* sortida, int mode_literal)
{
    const auto* v = static_cast<const uint8_t*>(valors);
    if constexpr (sizeof(T) == 1) {
        return Codifica(
            v, n, sortida, mode_literal, [](uint8_t a, uint8_t b) { return a == b; },
            [](uint8_t*& o, uint8_t x) { *o++ = x; });
    }
    // Wider values are copied first: nothing assumes the caller's alignment.
    std::unique_ptr<T[]> copia(new (std::nothrow) T[n > 0 ? static_cast<size_t>(n) : 1]);
    if (!copia)
        return 0;
    if (n > 0)
        std::memcpy(copia.get(), v, static_cast<size_t>(n) * sizeof(T));
    return Codifica(
        copia.get(), n, sortida, mode_literal, IgualsBits<T>,
        [](uint8_t*& o, T x) { EscriuValor(o, x); });
}

// Signed code of a cell type given either way (252 or -4).
int CodiSignat(int tipus) { return static_cast<int8_t>(static_cast<uint8_t>(tipus & 0xFF)); }

// Inverse of CodiSignat for the enumeration's own values: -4 becomes 252 again, and the positive
// codes stay as they are.
TipusCellaIMG TipusDeCodiSignat(int tipus) { return static_cast<TipusCellaIMG>(tipus & 0xFF); }

// Reads one run-length row from the file: bytes are taken in growing blocks
// (the first the size of a stdio buffer, the most the largest row) until the
// row's records are whole; the callbacks get them, and the file is put back
// at the start of the next row, usually inside the stream's own buffer.
template <typename Run, typename Literal>
int LlegeixFilaRLE(std::FILE* fitxer, int32_t columnes, unsigned w, bool farciment, Run&& run, Literal&& literal)
{
    if (columnes == 0)
        return 0;
    // The buffer has the size of the largest row from the start, so asking for more bytes later
    // never moves those already read.
    const uint64_t maxim = MidaMaximaFilaRLE(columnes, w, farciment);
    auto buffer = NouBuffer(maxim);
    if (!buffer)
        return Avisa(msg::Memoria_insuficient);
    // The row is decoded as its records arrive; a record cut by the end of
    // the bytes read waits for the next block.
    size_t llegits = 0, demanats = static_cast<size_t>(std::min<uint64_t>(maxim, 16384));
    size_t usats = 0;
    int64_t fetes = 0;
    for (;;) {
        // Each block is appended to the bytes already held. A short count alone is no failure
        // here, since the last row of a file may well be smaller than the block asked for.
        llegits += std::fread(buffer.get() + llegits, 1, demanats - llegits, fitxer);
        if (llegits < demanats && std::ferror(fitxer))
            return Avisa(msg::Error_lectura_fitxer);
        // usats and fetes keep the bytes and cells already decoded from one turn to the next, so
        // decoding resumes at the first record that was not whole.
        const EstatFila estat =
            ContinuaFilaRLE(buffer.get(), llegits, w, columnes, farciment, usats, fetes, run, literal);
        if (estat == EstatFila::Sencera)
            break;
        // An unfinished row is given up when its records are malformed, when the file has ended,
        // or when the largest possible row has already been read.
        if (estat == EstatFila::Malmesa || llegits < demanats || demanats == maxim)
            return Avisa(msg::Error_lectura_fitxer);
        demanats = static_cast<size_t>(std::min<uint64_t>(maxim, uint64_t{demanats} * 4));
    }
    // The bytes left over belong to the following rows: with 16384 read and 300 used, the file
    // goes back 16084. The cast comes before the minus sign, as negating the unsigned difference
    // would wrap. The stream must be seekable.
    if (llegits > usats && fseeko(fitxer, -static_cast<off_t>(llegits - usats), SEEK_CUR) != 0)
        return Avisa(msg::Error_lectura_fitxer);
    return 0;
}

// Copies and fills of the few bytes of one record: word by word, as the
// string functions' start-up costs more than the copy itself.
void CopiaPetita(uint8_t* d, const uint8_t* f, size_t n)
{
    if (n >= 128) {
        std::memcpy(d, f, n);
        return;
    }
    // Each word passes through a local variable by memcpy, so neither pointer needs to be aligned.
    for (; n >= 8; n -= 8, d += 8, f += 8) {
        uint64_t x;
        std::memcpy(&x, f, 8);
        std::memcpy(d, &x, 8);
    }
    for (; n > 0; --n)
        *d++ = *f++;
}

void OmplePetit(uint8_t* d, uint8_t v, size_t n)
{
    if (n >= 128) {
        std::memset(d, v, n);
        return;
    }
    // The product repeats the byte in all eight positions: 0x2A gives 0x2A2A2A2A2A2A2A2A.
    const uint64_t x = 0x0101010101010101ull * v;
    for (; n >= 8; n -= 8, d += 8)
        std::memcpy(d, &x, 8);
    for (; n > 0; --n)
        *d++ = v;
}

// A count of 0 succeeds without touching the stream; fewer bytes than asked for, end of file
// included, is a read error.
int LlegeixBytes(std::FILE* fitxer, void* desti, uint64_t n)
{
    if (n != 0 && std::fread(desti, 1, static_cast<size_t>(n), fitxer) != n)
        return Avisa(msg::Error_lectura_fitxer);
    return 0;
}

int EscriuBytes(std::FILE* fitxer, const void* font, uint64_t n)
{
    if (n != 0 && std::fwrite(font, 1, static_cast<size_t>(n), fitxer) != n)
        return Avisa(msg::Error_escriptura_disc_xarxa);
    return 0;
}

int32_t EnterSaturat(double x)
{
    // NaN would pass both comparisons below as false and reach the cast, whose result is then
    // undefined.
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace

int64_t DoubleAEnterCella(double valor)
{
    // Infinities give 0 like NaN, unlike in EnterSaturat, where they go to the limits.
    if (!std::isfinite(valor))
        return 0;
    // 2^63 is exact as a double while INT64_MAX is not, so this test keeps every value that
    // int64_t cannot hold away from the cast.
    if (valor >= 0x1p63)
        return INT64_MAX;
    if (valor <= -0x1p63)
        return INT64_MIN;
    return static_cast<int64_t>(valor);
}

int AvisaErrorIMG(int missatge) { return Avisa(missatge); }

// For callers whose own failure value is 0 or a null pointer.
int AvisaErrorIMGNul(int missatge)
{
    Avisa(missatge);
    return 0;
}

// --- Reading ------------------------------------------------------------------

int LlegeixFilaIMG(std::FILE* fitxer, void* fila, int32_t columnes, TipusCellaIMG tipus, uint32_t mida_fila_bit,
                   unsigned bytes_cella, int farciment)
{
    if (ComprovaArguments(tipus, columnes, mida_fila_bit, bytes_cella))
        return 1;
    auto* desti = static_cast<uint8_t*>(fila);
    // The whole stored row is read, padding included, so fila must have room for mida_fila_bit
    // bytes and not just for the columns.
    if (tipus == IMG_BIT)
        return LlegeixBytes(fitxer, desti, mida_fila_bit);
    const unsigned w = DonaBytesValorIMG(tipus);
    if (!EsTipusCellaRLE(tipus))
        return LlegeixBytes(fitxer, desti, static_cast<uint64_t>(columnes) * w);
    // The padding option counts for run-length bytes only; for other types it is ignored.
    const bool amb_farciment = farciment != 0 && tipus == IMG_BYTE_RLE;
    return LlegeixFilaRLE(
        fitxer, columnes, w, amb_farciment,
        [&](int64_t primera, unsigned n, const uint8_t* valor) {
            uint8_t* p = desti + primera * w;
            if (w == 1) {
                OmplePetit(p, valor[0], n);
            } else {
                for (unsigned k = 0; k < n; ++k, p += w)
                    std::memcpy(p, valor, w);
            }
        },
        [&](int64_t primera, unsigned m, const uint8_t* valors) {
            CopiaPetita(desti + primera * w, valors, static_cast<size_t>(m) * w);
        });
}

int LlegeixFilaIMGDouble(std::FILE* fitxer, double* fila, int32_t columnes, TipusCellaIMG tipus,
                         uint32_t mida_fila_bit)
{
    if (ComprovaArguments(tipus, columnes, mida_fila_bit, 0))
        return 1;
    // Stored doubles need no conversion and go straight into the caller's array.
    if (tipus == IMG_DOUBLE)
        return LlegeixBytes(fitxer, fila, static_cast<uint64_t>(columnes) * sizeof(double));
    const unsigned w = DonaBytesValorIMG(tipus);
    if (EsTipusCellaRLE(tipus)) {
        return LlegeixFilaRLE(
            fitxer, columnes, w, false,
            [&](int64_t primera, unsigned n, const uint8_t* valor) {
                // The value is converted once for the whole run.
                const double v = ValorADouble(tipus, valor);
                std::fill(fila + primera, fila + primera + n, v);
            },
            [&](int64_t primera, unsigned m, const uint8_t* valors) {
                ValorsADouble(tipus, valors, m, fila + primera);
            });
    }
    const uint64_t bytes = tipus == IMG_BIT ? mida_fila_bit : static_cast<uint64_t>(columnes) * w;
    auto buffer = NouBuffer(bytes);
    if (!buffer)
        return Avisa(msg::Memoria_insuficient);
    if (LlegeixBytes(fitxer, buffer.get(), bytes))
        return 1;
    if (tipus == IMG_BIT) {
        // The lowest bit of a byte is its first column: column 10 is bit 2 of byte 1.
        for (int32_t c = 0; c < columnes; ++c)
            fila[c] = (buffer[static_cast<size_t>(c) >> 3] >> (c & 7)) & 1;
    } else {
        ValorsADouble(tipus, buffer.get(), static_cast<size_t>(columnes), fila);
    }
    return 0;
}

// --- Writing ------------------------------------------------------------------

size_t CodificaFilaRLE(int tipus, const void* valors, int32_t n, uint8_t* sortida, int mode_literal)
{
    if (mode_literal != 0 && mode_literal != 1)
        return ErrorIntern(__LINE__), 0;
    // The signed code makes 252 and -4 choose the same case.
    switch (CodiSignat(tipus)) {
    case -1:
        return CodificaValors<uint8_t>(valors, n, sortida, mode_literal);
    case -2:
        return CodificaValors<int16_t>(valors, n, sortida, mode_literal);
    case -3:
        return CodificaValors<int32_t>(valors, n, sortida, mode_literal);
    case -4:
        return CodificaValors<float>(valors, n, sortida, mode_literal);
    case -8:
        return CodificaValors<double>(valors, n, sortida, mode_literal);
    default:
        return ErrorIntern(__LINE__), 0;
    }
}

size_t CodificaFilaDoubleRLE(int tipus, const double* valors, int32_t n, uint8_t* sortida, int mode_literal)
{
    if (mode_literal != 0 && mode_literal != 1)
        return ErrorIntern(__LINE__), 0;
    const int signat = CodiSignat(tipus);
    if (signat != -1 && signat != -2 && signat != -3 && signat != -4 && signat != -8)
        return ErrorIntern(__LINE__), 0;
    const TipusCellaIMG t = TipusDeCodiSignat(tipus);
    // Runs are sought among the doubles, before narrowing: 1.2 and 1.7 in a byte row make two runs
    // that both store 1.
    return Codifica(
        valors, n, sortida, mode_literal, IgualsBits<double>,
        [t](uint8_t*& o, double x) { DoubleAValor(t, x, o); });
}

int EscriuFilaIMG(std::FILE* fitxer, const void* fila, int mode_literal, int32_t columnes, TipusCellaIMG tipus,
                  uint32_t mida_fila_bit, unsigned bytes_cella)
{
    if (ComprovaArguments(tipus, columnes, mida_fila_bit, bytes_cella))
        return 1;
    if (tipus == IMG_BIT)
        return EscriuBytes(fitxer, fila, mida_fila_bit);
    const unsigned w = DonaBytesValorIMG(tipus);
    if (!EsTipusCellaRLE(tipus))
        return EscriuBytes(fitxer, fila, static_cast<uint64_t>(columnes) * w);
    if (columnes == 0)
        return 0;
    // The worst case is every cell in a run of its own, one count byte and w value bytes each. A
    // literal of m cells takes 2 + m * w bytes with m at least 3, which is less.
    auto buffer = NouBuffer(static_cast<uint64_t>(columnes) * (w + 1));
    if (!buffer)
        return Avisa(msg::Memoria_insuficient);
    const size_t n = CodificaFilaRLE(CodiSignat(tipus), fila, columnes, buffer.get(), mode_literal);
    // A row with cells always encodes to at least two bytes, so 0 can only mean failure.
    if (n == 0)
        return 1;
    return EscriuBytes(fitxer, buffer.get(), n);
}

int EscriuFilaIMGDouble(std::FILE* fitxer, const double* fila, int mode_literal, int32_t columnes,
                        TipusCellaIMG tipus, uint32_t mida_fila_bit)
{
    if (ComprovaArguments(tipus, columnes, mida_fila_bit, 0))
        return 1;
    if (tipus == IMG_DOUBLE)
        return EscriuBytes(fitxer, fila, static_cast<uint64_t>(columnes) * sizeof(double));
    const unsigned w = DonaBytesValorIMG(tipus);
    if (EsTipusCellaRLE(tipus)) {
        if (columnes == 0)
            return 0;
        auto buffer = NouBuffer(static_cast<uint64_t>(columnes) * (w + 1));
        if (!buffer)
            return Avisa(msg::Memoria_insuficient);
        const size_t n = CodificaFilaDoubleRLE(CodiSignat(tipus), fila, columnes, buffer.get(), mode_literal);
        if (n == 0)
            return 1;
        return EscriuBytes(fitxer, buffer.get(), n);
    }
    const uint64_t bytes = tipus == IMG_BIT ? mida_fila_bit : static_cast<uint64_t>(columnes) * w;
    auto buffer = NouBuffer(bytes);
    if (!buffer)
        return Avisa(msg::Memoria_insuficient);
    if (tipus == IMG_BIT) {
        // The loop only sets bits, so the zeros and the padding must be there beforehand. Any
        // value other than zero sets its bit, NaN included.
        std::memset(buffer.get(), 0, static_cast<size_t>(bytes));
        for (int32_t c = 0; c < columnes; ++c)
            if (fila[c] != 0.0)
                buffer[static_cast<size_t>(c) >> 3] |= static_cast<uint8_t>(1u << (c & 7));
    } else {
        uint8_t* p = buffer.get();
        for (int32_t c = 0; c < columnes; ++c)
            DoubleAValor(tipus, fila[c], p);
    }
    return EscriuBytes(fitxer, buffer.get(), bytes);
}

// --- Row minimum and maximum ------------------------------------------------------

int DonaMinMaxFilaIMG(int tipus, int32_t n, const void* fila, size_t mida, double& minim, double& maxim,
                      const double* nodata)
{
    // minim and maxim are widened, not initialised: the caller sets them before the first row and
    // can carry them from row to row. A row holding nothing but NODATA leaves them unchanged.
    const int signat = CodiSignat(tipus);
    const TipusCellaIMG t = TipusDeCodiSignat(tipus);
    if (signat != 0 && signat != 1 && signat != 2 && signat != 3 && signat != 4 && signat != 8 && signat != -1 &&
        signat != -2 && signat != -3 && signat != -4)
        return Avisa(msg::Cas_no_previst);
    if (n < 0)
        return ErrorIntern(__LINE__);
    const bool real = signat == 4 || signat == 8 || signat == -4;
    auto te_en_compte = [&](double v) {
        // Real cells match NODATA within a tolerance, integer cells exactly. A NaN that gets past
        // this fails both comparisons below and moves neither limit.
        if (nodata && (real ? EsIgualANODATA(v, *nodata, EPSILON_FLOAT) : v == *nodata))
            return;
        if (v < minim)
            minim = v;
        if (v > maxim)
            maxim = v;
    };
    const auto* p = static_cast<const uint8_t*>(fila);
    if (signat == 0) {
        if (mida < (static_cast<uint64_t>(n) + 7) / 8)
            return Avisa(msg::Error_lectura_fitxer);
        for (int32_t c = 0; c < n; ++c)
            te_en_compte((p[static_cast<size_t>(c) >> 3] >> (c & 7)) & 1);
        return 0;
    }
    const unsigned w = DonaBytesValorIMG(t);
    if (signat > 0) {
        // Dividing avoids the overflow a product could have: 10 bytes hold only 2 cells of 4
        // bytes, so n = 3 is refused.
        if (mida / w < static_cast<uint64_t>(n))
            return Avisa(msg::Error_lectura_fitxer);
        for (int32_t c = 0; c < n; ++c)
            te_en_compte(ValorADouble(t, p + static_cast<size_t>(c) * w));
        return 0;
    }
    size_t usats = 0;
    const EstatFila estat = RecorreFilaRLE(
        p, mida, w, n, false, usats,
        [&](int64_t, unsigned, const uint8_t* valor) { te_en_compte(ValorADouble(t, valor)); },
        [&](int64_t, unsigned m, const uint8_t* valors) {
            for (unsigned k = 0; k < m; ++k)
                te_en_compte(ValorADouble(t, valors + k * w));
        });
    return estat == EstatFila::Sencera ? 0 : Avisa(msg::Error_lectura_fitxer);
}

// --- Snapping -----------------------------------------------------------------------

namespace {

int AjustaRang(double& minim, double& maxim, double costat, int32_t& n, int mode, bool eix_x)
{
    // Written as a negation so that a NaN side is refused too. The limits and n are then left
    // untouched.
    if (!(costat > EPSILON_DOUBLE))
        return 1;
    // Mode 1 takes each limit to the nearest multiple of the side, 2 moves both inwards, 3 both
    // outwards, and others leave them. With side 10, the range 12 to 34 becomes 10 to 30, 20 to 30
    // or 10 to 40.
    switch (mode) {
    case 1:
        minim = costat * std::round(minim / costat);
        maxim = costat * std::round(maxim / costat);
        break;
    case 2:
        minim = costat * ArrodoneixAmuntToleranciaFloat(minim / costat);
        maxim = costat * ArrodoneixAvallToleranciaFloat(maxim / costat);
        break;
    case 3:
        minim = costat * ArrodoneixAvallToleranciaFloat(minim / costat);
        maxim = costat * ArrodoneixAmuntToleranciaFloat(maxim / costat);
        break;
    default:
        break;
    }
    // A part of a cell counts as a whole one, and one limit is then recomputed to fit n exactly: x
    // keeps its minimum, y its maximum. In a mode that leaves the limits, 12 to 34 with side 10
    // gives 3 cells, 12 to 42 in x and 4 to 34 in y.
    n = EnterSaturat(ArrodoneixAmuntToleranciaFloat((maxim - minim) / costat));
    if (eix_x)
        maxim = minim + n * costat;
    else
        minim = maxim - n * costat;
    return 0;
}

void AjustaEixAMalla(int32_t& n, double& minim, double& maxim, const double* origen, double costat, int multiple,
                     unsigned flags)
{
    if (!(costat > EPSILON_DOUBLE))
        return;
    // Bit 1 of flags keeps the size, so n must be taken before the minimum moves: 18 to 42 with
    // side 10 is 2 cells, but measured from the snapped 10 it would be 3.
    if (flags & 1)
        n = EnterSaturat(std::round((maxim - minim) / costat));
    if (origen) {
        // The minimum goes down to a grid line. Below the origin the distance is measured the
        // other way, rounded up and negated: from origin 0 with side 10, -12 gives k = -2 and -20.
        // The rounding functions thus get no negative distance.
        const double k = minim >= *origen ? ArrodoneixAvallToleranciaFloat((minim - *origen) / costat)
                                          : -ArrodoneixAmuntToleranciaFloat((*origen - minim) / costat);
        minim = *origen + k * costat;
    }
    // With the size free, the maximum goes up to a grid line, so the new range covers the old one.
    // Without an origin both limits stay and only n is recomputed.
    if (!(flags & 1)) {
        if (origen) {
            const double k = maxim >= *origen ? ArrodoneixAmuntToleranciaFloat((maxim - *origen) / costat)
                                              : -ArrodoneixAvallToleranciaFloat((*origen - maxim) / costat);
            maxim = *origen + k * costat;
        }
        n = EnterSaturat(std::round((maxim - minim) / costat));
    } else {
        maxim = minim + n * costat;
    }
    // Cells are added at the maximum end, which keeps the snapped minimum: 10 cells with multiple
    // 4 become 12. If the sum would pass INT32_MAX, n and the maximum stay as they are.
    if (multiple >= 2 && n % multiple != 0) {
        const int32_t afegides = multiple - n % multiple;
        if (n <= INT32_MAX - afegides) {
            n += afegides;
            maxim += afegides * costat;
        }
    }
}

}  // namespace

int AjustaRangXACella(double& MinX, double& MaxX, double costat, int32_t& columnes, int mode)
{
    return AjustaRang(MinX, MaxX, costat, columnes, mode, true);
}

int AjustaRangYACella(double& MinY, double& MaxY, double costat, int32_t& files, int mode)
{
    return AjustaRang(MinY, MaxY, costat, files, mode, false);
}

int AjustaEnvolupantACella(double& MinX, double& MaxX, double& MinY, double& MaxY, double costat_x, double costat_y,
                           int32_t& columnes, int32_t& files, int mode)
{
    // A refused x side stops before y is touched; if y is refused, the x results have already been
    // changed.
    if (AjustaRangXACella(MinX, MaxX, costat_x, columnes, mode))
        return 1;
    return AjustaRangYACella(MinY, MaxY, costat_y, files, mode);
}

void AjustaEnvolupantAMalla(int32_t& columnes, int32_t& files, Envolupant& env, const Envolupant* referencia,
                            double costat_x, double costat_y, int multiple, unsigned flags)
{
    // Only the minimum corner of the reference matters, as the origin of the grid; its maximum and
    // its own cell size play no part. Each axis is snapped independently with the same multiple
    // and flags.
    AjustaEixAMalla(columnes, env.MinX, env.MaxX, referencia ? &referencia->MinX : nullptr, costat_x, multiple,
                    flags);
    AjustaEixAMalla(files, env.MinY, env.MaxY, referencia ? &referencia->MinY : nullptr, costat_y, multiple, flags);
}
