/*
 * Allocates 2-D and 3-D arrays reached through pointer tables, reverses byte order in place and
 * finds records by key in sorted files or memory. Arrays come in two layouts, one contiguous data
 * block or separately allocated rows or layers, and each must be released according to the layout
 * it was made with. The typed creators are thin wrappers over templates that check sizes for
 * overflow, undo partial allocations and show the out-of-memory message once. The searches share
 * CercaAmbPista, which asks a callback to compare the wanted key with record i; file searches read
 * that key from disk at each probe. They move the file's position and do not restore it.
 */
#include "general/matrius.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/types.h>
#include <vector>

#include "general/missatge.h"
#include "general/ordena_pista.h"

namespace {

// a * b * c bytes, or false when it overflows.
bool Multiplica(size_t a, size_t b, size_t c, size_t& resultat)
{
    size_t ab;
    // The second product is tried only if the first one fits, so resultat must not be used after a
    // false return. An overflow in a * b fails even when c is 0.
    return !__builtin_mul_overflow(a, b, &ab) && !__builtin_mul_overflow(ab, c, &resultat);
}

// malloc or calloc of at least one byte, so that an empty array still has a
// block to free through its first pointer.
void* Reserva(size_t mida, bool zeros)
{
    // malloc(0) may return null, which the callers would take for lack of memory.
    mida = std::max<size_t>(mida, 1);
    return zeros ? std::calloc(mida, 1) : std::malloc(mida);
}

// Without message: the callers show it once.
template <class T>
T** CreaEnUnBloc(size_t files, size_t columnes, bool zeros)
{
    // Two allocations make the array: the row table and the data. For 3 rows of 4 int16_t the data
    // takes 24 bytes and the rows start at elements 0, 4 and 8.
    size_t mida_bloc, mida_taula;
    if (!Multiplica(files, columnes, sizeof(T), mida_bloc) ||
        !Multiplica(std::max<size_t>(files, 1), sizeof(T*), 1, mida_taula))
        return nullptr;
    T** taula = static_cast<T**>(std::malloc(mida_taula));
    T* bloc = static_cast<T*>(Reserva(mida_bloc, zeros));
    // Either allocation may have failed alone; free accepts null, so both can be released without
    // asking which.
    if (!taula || !bloc) {
        std::free(taula);
        std::free(bloc);
        return nullptr;
    }
    // Set outside the loop so that an array of 0 rows still keeps its data block reachable.
    taula[0] = bloc;
    for (size_t i = 1; i < files; ++i)
        taula[i] = bloc + i * columnes;
    return taula;
}

// Adds the message to the silent creator. Crea3DPerCapes calls the silent one directly because it
// shows its own message after releasing the earlier layers.
template <class T>
T** CreaEnUnBlocOMissatge(size_t files, size_t columnes, bool zeros)
{
    T** taula = CreaEnUnBloc<T>(files, columnes, zeros);
    if (!taula)
        MostraMissatgeSenseMemoria();
    return taula;
}

// Each row is its own allocation, so rows are not contiguous and the row count is needed to
// release them. With 0 rows the table still has one slot, which is never set and must not be read.
template <class T>
T** CreaFilaAFila(size_t files, size_t columnes, bool zeros)
{
    size_t mida_fila, mida_taula;
    T** taula = nullptr;
    if (Multiplica(columnes, sizeof(T), 1, mida_fila) &&
        Multiplica(std::max<size_t>(files, 1), sizeof(T*), 1, mida_taula))
        taula = static_cast<T**>(std::malloc(mida_taula));
    if (!taula) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    for (size_t i = 0; i < files; ++i) {
        taula[i] = static_cast<T*>(Reserva(mida_fila, zeros));
        if (!taula[i]) {
            // Passes i, the number of rows obtained so far, and not files: the slots after row i
            // have not been set yet.
            AlliberaMatriuFilaAFila(taula, i);
            MostraMissatgeSenseMemoria();
            return nullptr;
        }
    }
    return taula;
}

// Three allocations: layer table, row table and zeroed data. For 2 layers of 3 rows of 4 columns
// there are 6 row pointers, layer 1 starts at row pointer 3, and element [1][2][3] is number 12 +
// 8 + 3 = 23, the last of 24.
template <class T>
T*** Crea3DEnUnBloc(size_t capes, size_t files, size_t columnes)
{
    size_t nombre_files, mida_bloc, mida_files, mida_capes;
    T*** taula = nullptr;
    T** punters_files = nullptr;
    T* bloc = nullptr;
    // nombre_files is computed first because the later sizes depend on it; the short-circuit keeps
    // an overflowed value from being used.
    if (Multiplica(capes, files, 1, nombre_files) && Multiplica(nombre_files, columnes, sizeof(T), mida_bloc) &&
        Multiplica(std::max<size_t>(nombre_files, 1), sizeof(T*), 1, mida_files) &&
        Multiplica(std::max<size_t>(capes, 1), sizeof(T**), 1, mida_capes)) {
        taula = static_cast<T***>(std::malloc(mida_capes));
        punters_files = static_cast<T**>(std::malloc(mida_files));
        bloc = static_cast<T*>(Reserva(mida_bloc, true));
    }
    // The three pointers start as null, so this one exit serves both an overflow and any failed
    // allocation.
    if (!taula || !punters_files || !bloc) {
        std::free(taula);
        std::free(punters_files);
        std::free(bloc);
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    // The first entries of both tables are set outside the loops, so an array with no elements can
    // still be released through them.
    punters_files[0] = bloc;
    for (size_t i = 1; i < nombre_files; ++i)
        punters_files[i] = bloc + i * columnes;
    taula[0] = punters_files;
    for (size_t l = 1; l < capes; ++l)
        taula[l] = punters_files + l * files;
    return taula;
}

// Each layer is a separate one-block 2-D array, so only the rows within a layer are contiguous.
// This needs no single block for the whole volume.
template <class T>
T*** Crea3DPerCapes(size_t capes, size_t files, size_t columnes)
{
    size_t mida_capes;
    T*** taula = nullptr;
    if (Multiplica(std::max<size_t>(capes, 1), sizeof(T**), 1, mida_capes))
        taula = static_cast<T***>(std::malloc(mida_capes));
    if (!taula) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    for (size_t l = 0; l < capes; ++l) {
        taula[l] = CreaEnUnBloc<T>(files, columnes, true);
        if (!taula[l]) {
            // Only the l layers already built are handed over; the remaining slots hold no valid
            // pointers.
            AlliberaMatriu3DPerCapes(taula, l);
            MostraMissatgeSenseMemoria();
            return nullptr;
        }
    }
    return taula;
}

// Works byte by byte, so the value needs no alignment: the bytes 01 02 03 04 become 04 03 02 01.
// Applying it twice restores the value.
template <size_t N>
void InverteixBytes(void* valor)
{
    unsigned char* b = static_cast<unsigned char*>(valor);
    std::reverse(b, b + N);
}

// n counts values, not bytes. With N = 2 and n = 2 the bytes 01 02 03 04 become 02 01 04 03; the
// order of the values stays.
template <size_t N>
void InverteixBytesVector(void* valors, size_t n)
{
    unsigned char* b = static_cast<unsigned char*>(valors);
    for (size_t i = 0; i < n; ++i)
        std::reverse(b + i * N, b + (i + 1) * N);
}

// Key buffer of one search: key length + 1 bytes, the last one 0.
bool ReservaBufferClau(std::vector<char>& buffer, size_t long_clau)
{
    try {
        // With the largest size_t, the + 1 below would wrap to 0 and give an empty buffer.
        if (long_clau == std::numeric_limits<size_t>::max())
            throw std::bad_alloc();
        buffer.assign(long_clau + 1, '\0');
        return true;
    } catch (const std::exception&) {
        MostraMissatgeSenseMemoria();
        return false;
    }
}

// Reads the key of record i; false when it cannot be read whole.
struct LectorClausFitxer {
    // Borrowed from the caller, who keeps it open during the search and closes it.
    FILE* fitxer;
    uint64_t offset_primer;
    size_t long_registre, long_clau, offset_clau;
    // Must hold long_clau + 1 bytes before the first Llegeix, which writes at index long_clau;
    // ReservaBufferClau sees to that. Each read overwrites the previous key.
    std::vector<char> buffer;

    // The key lies at offset_primer + i * long_registre + offset_clau: with 100, i = 3, 50 and 4
    // that is byte 254.
    bool Llegeix(ptrdiff_t i)
    {
        uint64_t desplacament, offset;
        // Each step is checked, and the sum must also fit off_t, or the cast below could seek to a
        // wrong place.
        if (__builtin_mul_overflow(static_cast<uint64_t>(i), static_cast<uint64_t>(long_registre), &desplacament) ||
            __builtin_add_overflow(offset_primer, desplacament, &offset) ||
            __builtin_add_overflow(offset, static_cast<uint64_t>(offset_clau), &offset) ||
            offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
            return false;
        if (fseeko(fitxer, static_cast<off_t>(offset), SEEK_SET) != 0)
            return false;
        if (std::fread(buffer.data(), 1, long_clau, fitxer) != long_clau)
            return false;
        // Lets a comparison function treat the key as a C string even when the text fills the
        // whole field.
        buffer[long_clau] = '\0';
        return true;
    }
};

// The callback's return value says whether the record was read, and c carries the comparison, so a
// read failure is not mistaken for an ordering. The wanted key is always compara's first argument;
// the file must be sorted in the order compara defines.
ResultatCercaPista CercaEnFitxer(const void* clau, LectorClausFitxer& lector, size_t n, FuncioComparacio compara,
                                 ptrdiff_t pista)
{
    return CercaAmbPista(n, pista, [&](ptrdiff_t i, int& c) {
        if (!lector.Llegeix(i))
            return false;
        c = compara(clau, lector.buffer.data());
        return true;
    });
}

}  // namespace

// --- 2-D arrays ----------------------------------------------------------------

char** CreaMatriuEnUnBloc(size_t files, size_t mida_fila) { return CreaEnUnBlocOMissatge<char>(files, mida_fila, false); }
// The "Zeros" forms get cleared memory; the others leave the elements unset, to be written before
// they are read.
char** CreaMatriuEnUnBlocZeros(size_t files, size_t mida_fila) { return CreaEnUnBlocOMissatge<char>(files, mida_fila, true); }
// Rows from this form cannot be treated as one run of memory, unlike those of the one-block form.
char** CreaMatriuFilaAFila(size_t files, size_t mida_fila) { return CreaFilaAFila<char>(files, mida_fila, false); }
char** CreaMatriuFilaAFilaZeros(size_t files, size_t mida_fila) { return CreaFilaAFila<char>(files, mida_fila, true); }

int16_t** CreaMatriuEnUnBlocShort(size_t f, size_t c) { return CreaEnUnBlocOMissatge<int16_t>(f, c, false); }
int16_t** CreaMatriuEnUnBlocShortZeros(size_t f, size_t c) { return CreaEnUnBlocOMissatge<int16_t>(f, c, true); }
int16_t** CreaMatriuFilaAFilaShort(size_t f, size_t c) { return CreaFilaAFila<int16_t>(f, c, false); }
int16_t** CreaMatriuFilaAFilaShortZeros(size_t f, size_t c) { return CreaFilaAFila<int16_t>(f, c, true); }

int32_t** CreaMatriuEnUnBlocLong(size_t f, size_t c) { return CreaEnUnBlocOMissatge<int32_t>(f, c, false); }
int32_t** CreaMatriuEnUnBlocLongZeros(size_t f, size_t c) { return CreaEnUnBlocOMissatge<int32_t>(f, c, true); }
int32_t** CreaMatriuFilaAFilaLong(size_t f, size_t c) { return CreaFilaAFila<int32_t>(f, c, false); }
int32_t** CreaMatriuFilaAFilaLongZeros(size_t f, size_t c) { return CreaFilaAFila<int32_t>(f, c, true); }

float** CreaMatriuEnUnBlocFloat(size_t f, size_t c) { return CreaEnUnBlocOMissatge<float>(f, c, false); }
// Cleared bytes read as 0.0 in IEEE floating point, so no loop over the elements is needed.
float** CreaMatriuEnUnBlocFloatZeros(size_t f, size_t c) { return CreaEnUnBlocOMissatge<float>(f, c, true); }
float** CreaMatriuFilaAFilaFloat(size_t f, size_t c) { return CreaFilaAFila<float>(f, c, false); }
float** CreaMatriuFilaAFilaFloatZeros(size_t f, size_t c) { return CreaFilaAFila<float>(f, c, true); }

double** CreaMatriuEnUnBlocDouble(size_t f, size_t c) { return CreaEnUnBlocOMissatge<double>(f, c, false); }
double** CreaMatriuEnUnBlocDoubleZeros(size_t f, size_t c) { return CreaEnUnBlocOMissatge<double>(f, c, true); }
double** CreaMatriuFilaAFilaDouble(size_t f, size_t c) { return CreaFilaAFila<double>(f, c, false); }
double** CreaMatriuFilaAFilaDoubleZeros(size_t f, size_t c) { return CreaFilaAFila<double>(f, c, true); }

// A table of n separately allocated strings has the same layout as a row-by-row array, so the same
// release applies.
void AlliberaVectorCadenes(char** taula, size_t n) { AlliberaMatriuFilaAFila(taula, n); }

// Row length must be the one the array was created with, because kept row pointers are not
// recomputed. On success the old table is gone and only the result may be used; on failure the
// result is null and the caller still owns the old array. Added rows are not cleared.
char** RedimensionaMatriuEnUnBloc(char** taula, size_t files_abans, size_t files, size_t mida_fila)
{
    if (!taula)
        return CreaMatriuEnUnBloc(files, mida_fila);
    size_t mida_bloc, mida_taula;
    char** nova = nullptr;
    if (Multiplica(files, mida_fila, 1, mida_bloc) &&
        Multiplica(std::max<size_t>(files, 1), sizeof(char*), 1, mida_taula))
        nova = static_cast<char**>(std::malloc(mida_taula));
    // A new table, so that a failure leaves the old array whole.
    char* vell = taula[0];
    // Comes after the table allocation because realloc may release the old block: once it
    // succeeds, no later step can fail.
    char* bloc = nova ? static_cast<char*>(std::realloc(vell, std::max<size_t>(mida_bloc, 1))) : nullptr;
    if (!bloc) {
        std::free(nova);
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    std::copy(taula, taula + std::min(files_abans, files), nova);
    // If realloc moved the block, all copied pointers are stale and are rebuilt from row 0. If it
    // stayed, only added rows need one: from 2 to 4 rows of 10 bytes, rows 2 and 3 get offsets 20
    // and 30.
    size_t primera = (bloc != vell || files_abans < 1) ? 0 : files_abans;
    for (size_t i = primera; i < files; ++i)
        nova[i] = bloc + i * mida_fila;
    // With no rows neither the copy nor the loop sets anything, and the block would be lost.
    if (files == 0)
        nova[0] = bloc;
    std::free(taula);
    return nova;
}

// mida_abans must be the block's real old size, and 0 when bloc is null. Growing from 10 to 16
// bytes clears bytes 10 to 15; shrinking clears nothing. On failure it returns null without a
// message and the old block remains the caller's.
void* ReassignaMemoriaAmbZeros(void* bloc, size_t mida, size_t mida_abans)
{
    char* nou = static_cast<char*>(std::realloc(bloc, std::max<size_t>(mida, 1)));
    if (nou && mida > mida_abans)
        std::memset(nou + mida_abans, 0, mida - mida_abans);
    return nou;
}

// --- 3-D arrays ------------------------------------------------------------------

int16_t*** CreaMatriu3DEnUnBlocShortZeros(size_t l, size_t f, size_t c) { return Crea3DEnUnBloc<int16_t>(l, f, c); }
int32_t*** CreaMatriu3DEnUnBlocLongZeros(size_t l, size_t f, size_t c) { return Crea3DEnUnBloc<int32_t>(l, f, c); }
float*** CreaMatriu3DEnUnBlocFloatZeros(size_t l, size_t f, size_t c) { return Crea3DEnUnBloc<float>(l, f, c); }
// These arrays must be released layer by layer with the layer count, unlike the one-block 3-D
// forms above.
char*** CreaMatriu3DPerCapesZeros(size_t l, size_t f, size_t c) { return Crea3DPerCapes<char>(l, f, c); }
int32_t*** CreaMatriu3DPerCapesLongZeros(size_t l, size_t f, size_t c) { return Crea3DPerCapes<int32_t>(l, f, c); }

// --- Byte order ------------------------------------------------------------------

void InverteixBytes16(void* valor) { InverteixBytes<2>(valor); }
void InverteixBytes32(void* valor) { InverteixBytes<4>(valor); }
void InverteixBytes64(void* valor) { InverteixBytes<8>(valor); }
void InverteixBytesVector16(void* valors, size_t n) { InverteixBytesVector<2>(valors, n); }
void InverteixBytesVector32(void* valors, size_t n) { InverteixBytesVector<4>(valors, n); }
void InverteixBytesVector64(void* valors, size_t n) { InverteixBytesVector<8>(valors, n); }

// --- Searches among sorted records -----------------------------------------------

ptrdiff_t CercaPosicioRegistreEnFitxer(const void* clau, FILE* fitxer, uint64_t offset_primer, size_t n,
                                       size_t long_registre, size_t long_clau, size_t offset_clau,
                                       FuncioComparacio compara, ptrdiff_t pista)
{
    LectorClausFitxer lector{fitxer, offset_primer, long_registre, long_clau, offset_clau, {}};
    if (!ReservaBufferClau(lector.buffer, long_clau))
        return -1;
    ResultatCercaPista r = CercaEnFitxer(clau, lector, n, compara, pista);
    // Returns the index where the search ended even if that key is not equal, so the caller learns
    // a position and not a match. -1 stands for a failed read or lack of memory.
    return r.error ? -1 : r.index;
}

// Same search as CercaPosicioRegistreEnFitxer, but a key that is not found also gives -1, so the
// result alone does not tell absence from a read error.
ptrdiff_t CercaRegistreEnFitxerOrdenat(const void* clau, FILE* fitxer, uint64_t offset_primer, size_t n,
                                       size_t long_registre, size_t long_clau, size_t offset_clau,
                                       FuncioComparacio compara, ptrdiff_t pista)
{
    LectorClausFitxer lector{fitxer, offset_primer, long_registre, long_clau, offset_clau, {}};
    if (!ReservaBufferClau(lector.buffer, long_clau))
        return -1;
    ResultatCercaPista r = CercaEnFitxer(clau, lector, n, compara, pista);
    return r.error || !r.igual ? -1 : r.index;
}

ptrdiff_t CercaRegistresIgualsEnFitxer(const void* clau, FILE* fitxer, uint64_t offset_primer, size_t n,
                                       size_t long_registre, size_t long_clau, size_t offset_clau,
                                       FuncioComparacio compara, ptrdiff_t pista, size_t& nombre)
{
    // Cleared first so that each return of -1 leaves a count of 0.
    nombre = 0;
    LectorClausFitxer lector{fitxer, offset_primer, long_registre, long_clau, offset_clau, {}};
    if (!ReservaBufferClau(lector.buffer, long_clau))
        return -1;
    ResultatCercaPista r = CercaEnFitxer(clau, lector, n, compara, pista);
    if (r.error || !r.igual)
        return -1;
    // The run of equal keys around the one found.
    ptrdiff_t primer = r.index, final = r.index + 1;
    // The search may land anywhere in a run of equal keys, so the run is widened one record at a
    // time in both directions. For keys A B B B C and a hit at 2, primer goes down to 1, final up
    // to 4, and nombre is 3. Long runs cost one read per record.
    for (; primer > 0; --primer) {
        if (!lector.Llegeix(primer - 1))
            return -1;
        if (compara(clau, lector.buffer.data()) != 0)
            break;
    }
    for (; final < static_cast<ptrdiff_t>(n); ++final) {
        // A read failure here discards the whole result, as a partial count would look like a
        // complete one.
        if (!lector.Llegeix(final))
            return -1;
        if (compara(clau, lector.buffer.data()) != 0)
            break;
    }
    nombre = static_cast<size_t>(final - primer);
    return primer;
}

// In-memory counterpart of CercaPosicioRegistreEnFitxer: it gives the index where the search ended
// without saying whether the key is equal, so the caller must compare that record itself. -1 comes
// back when the key buffer cannot be allocated.
ptrdiff_t CercaRegistreOrdenatDesDeIndex(const void* clau, const void* registres, size_t n, size_t long_registre,
                                         size_t long_clau, size_t offset_clau, FuncioComparacio compara,
                                         ptrdiff_t pista)
{
    std::vector<char> buffer;
    if (!ReservaBufferClau(buffer, long_clau))
        return -1;
    const char* base = static_cast<const char*>(registres) + offset_clau;
    return CercaAmbPista(n, pista, [&](ptrdiff_t i, int& c) {
               // The key is copied out so that compara gets it aligned at the buffer's start and
               // followed by a 0 byte, just as in the file searches; the records themselves are
               // not changed.
               std::memcpy(buffer.data(), base + static_cast<size_t>(i) * long_registre, long_clau);
               c = compara(clau, buffer.data());
               return true;
           }).index;
}
