// Two- and three-dimensional arrays of numeric cells, growth of a block with
// zero-filling, byte-order reversal, and searches of a key among the sorted
// fixed-size records of a file or of a block in memory.
//
// A one-block 2-D array (MatriuEnUnBloc) of R rows of C cells is a table of R
// row pointers whose first pointer also starts one block of R x C cells; row i
// starts at the first row plus i x C cells, and the caller indexes it as
// table[row][col]. A per-row array is a table of R separately allocated rows.
// Everything is allocated with the C allocator. The builders give null after
// message 264 and keep nothing half-built; cells are uninitialised unless the
// name ends in Zeros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "general/ordena.h"

// --- 2-D arrays ----------------------------------------------------------------

char** CreaMatriuEnUnBloc(size_t files, size_t mida_fila);
char** CreaMatriuEnUnBlocZeros(size_t files, size_t mida_fila);
char** CreaMatriuFilaAFila(size_t files, size_t mida_fila);
char** CreaMatriuFilaAFilaZeros(size_t files, size_t mida_fila);

int16_t** CreaMatriuEnUnBlocShort(size_t files, size_t columnes);
int16_t** CreaMatriuEnUnBlocShortZeros(size_t files, size_t columnes);
int16_t** CreaMatriuFilaAFilaShort(size_t files, size_t columnes);
int16_t** CreaMatriuFilaAFilaShortZeros(size_t files, size_t columnes);

int32_t** CreaMatriuEnUnBlocLong(size_t files, size_t columnes);
int32_t** CreaMatriuEnUnBlocLongZeros(size_t files, size_t columnes);
int32_t** CreaMatriuFilaAFilaLong(size_t files, size_t columnes);
int32_t** CreaMatriuFilaAFilaLongZeros(size_t files, size_t columnes);

float** CreaMatriuEnUnBlocFloat(size_t files, size_t columnes);
float** CreaMatriuEnUnBlocFloatZeros(size_t files, size_t columnes);
float** CreaMatriuFilaAFilaFloat(size_t files, size_t columnes);
float** CreaMatriuFilaAFilaFloatZeros(size_t files, size_t columnes);

double** CreaMatriuEnUnBlocDouble(size_t files, size_t columnes);
double** CreaMatriuEnUnBlocDoubleZeros(size_t files, size_t columnes);
double** CreaMatriuFilaAFilaDouble(size_t files, size_t columnes);
double** CreaMatriuFilaAFilaDoubleZeros(size_t files, size_t columnes);

// Frees the block (the first row pointer) and the table; null does nothing.
template <class T>
void AlliberaMatriuEnUnBloc(T** taula)
{
    if (taula) {
        std::free(taula[0]);
        std::free(taula);
    }
}
// Frees each of the rows and the table.
template <class T>
void AlliberaMatriuFilaAFila(T** taula, size_t files)
{
    if (taula) {
        for (size_t i = 0; i < files; ++i)
            std::free(taula[i]);
        std::free(taula);
    }
}
// An array of n strings (null entries allowed).
void AlliberaVectorCadenes(char** taula, size_t n);

// A one-block array of 1-byte cells with another number of rows, keeping the
// contents of the rows kept: a null table is made new; when the block moved
// (or there were no rows) every row pointer is recomputed, else only those of
// the added rows. The table, or null after message 264, the old array then
// left as it was.
char** RedimensionaMatriuEnUnBloc(char** taula, size_t files_abans, size_t files, size_t mida_fila);
// realloc, with the bytes from the old size to a larger new size set to zero;
// the block, or null with the old block left as it was.
void* ReassignaMemoriaAmbZeros(void* bloc, size_t mida, size_t mida_abans);

// --- 3-D arrays (layers, rows, columns; zero-filled) ------------------------------

// One block: a table of layer pointers into one table of layers x rows row
// pointers, whose first entry starts the block of all cells.
int16_t*** CreaMatriu3DEnUnBlocShortZeros(size_t capes, size_t files, size_t columnes);
int32_t*** CreaMatriu3DEnUnBlocLongZeros(size_t capes, size_t files, size_t columnes);
float*** CreaMatriu3DEnUnBlocFloatZeros(size_t capes, size_t files, size_t columnes);
// Per layer: each layer is a one-block 2-D array.
char*** CreaMatriu3DPerCapesZeros(size_t capes, size_t files, size_t columnes);
int32_t*** CreaMatriu3DPerCapesLongZeros(size_t capes, size_t files, size_t columnes);

// Frees the block, the row table and the layer table.
template <class T>
void AlliberaMatriu3DEnUnBloc(T*** taula)
{
    if (taula) {
        std::free(taula[0][0]);
        std::free(taula[0]);
        std::free(taula);
    }
}
// Frees each layer's block and row table, then the layer table.
template <class T>
void AlliberaMatriu3DPerCapes(T*** taula, size_t capes)
{
    if (taula) {
        for (size_t i = 0; i < capes; ++i)
            AlliberaMatriuEnUnBloc(taula[i]);
        std::free(taula);
    }
}

// --- Byte order (in place) -------------------------------------------------------

void InverteixBytes16(void* valor);
void InverteixBytes32(void* valor);
void InverteixBytes64(void* valor);
void InverteixBytesVector16(void* valors, size_t n);
void InverteixBytesVector32(void* valors, size_t n);
void InverteixBytesVector64(void* valors, size_t n);

// --- Searches among sorted records -----------------------------------------------
// The key of record i is the key-length bytes at (first record offset + i x
// record length + key offset), copied into a buffer one byte longer whose last
// byte is 0, so text keys are terminated; the callback compares the caller's
// key (first) with that buffer. Only the key of each record visited is read.
// The search from a hint is the one of CercaBinariaAmbPista (pista -1: none).
// A key that cannot be read (a short or failed read, a truncated file) makes
// the search fail: -1 (and a count of 0).

// Index of a record whose key equals the key, else of the last record whose key
// is smaller; -1 when none.
ptrdiff_t CercaPosicioRegistreEnFitxer(const void* clau, FILE* fitxer, uint64_t offset_primer, size_t n,
                                       size_t long_registre, size_t long_clau, size_t offset_clau,
                                       FuncioComparacio compara, ptrdiff_t pista);
// Index of a record whose key equals the key, or -1.
ptrdiff_t CercaRegistreEnFitxerOrdenat(const void* clau, FILE* fitxer, uint64_t offset_primer, size_t n,
                                       size_t long_registre, size_t long_clau, size_t offset_clau,
                                       FuncioComparacio compara, ptrdiff_t pista);
// Index of the first record with an equal key and the number of consecutive
// such records; -1 and 0 when none.
ptrdiff_t CercaRegistresIgualsEnFitxer(const void* clau, FILE* fitxer, uint64_t offset_primer, size_t n,
                                       size_t long_registre, size_t long_clau, size_t offset_clau,
                                       FuncioComparacio compara, ptrdiff_t pista, size_t& nombre);
// As CercaPosicioRegistreEnFitxer, on n records in memory.
ptrdiff_t CercaRegistreOrdenatDesDeIndex(const void* clau, const void* registres, size_t n, size_t long_registre,
                                         size_t long_clau, size_t offset_clau, FuncioComparacio compara,
                                         ptrdiff_t pista);
