// Sorting and searching of plain arrays of fixed-size cells ordered by a
// caller-given compare callback, and a few helpers around them.
//
// An array is a base address, a count n and a cell size s in bytes, cells back
// to back; indices are 0-based. Cells are moved as raw bytes, so they must be
// trivially copyable (records of plain members and pointers, never
// std::string). In the searches the first argument of the callback is the key,
// which may be of another type than the cells.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Negative, 0 or positive as the first cell is smaller than, equal to or
// greater than the second.
using FuncioComparacio = int (*)(const void* a, const void* b);

// --- Sorting -----------------------------------------------------------------

// Quicksort with a median-of-three pivot, equal cells gathered around the
// pivot, ranges of at most 9 cells finished by insertion sort and the smaller
// side sorted first. Not stable. Keeps no state between calls, so a callback
// may itself sort.
void OrdenaVector(void* base, size_t n, size_t s, FuncioComparacio compara);
// Swaps two cells of s bytes.
void IntercanviaCelles(void* a, void* b, size_t s);
// Reverses the order of the n cells (the spare cell is s bytes of scratch).
void InverteixVector(void* base, size_t s, size_t n, void* cella_lliure);

// --- Repeated cells ----------------------------------------------------------

// 1 when some cell compares equal to the cell after it.
int TeElementsRepetits(const void* base, size_t n, size_t s, FuncioComparacio compara);
// The first run of cells equal to the cell before them (and, with a key, equal
// to the key): the address of the run's first cell and the run's length (at
// least 2); 1 found; 0 with a null address and length 0.
int CercaRepetitsConsecutius(const void* base, size_t n, size_t s, FuncioComparacio compara,
                             const void* clau, void*& adreca, size_t& longitud);
int CercaPrimerRepetit(const void* base, size_t n, size_t s, FuncioComparacio compara, const void* clau,
                       void*& adreca);
// Keeps the first cell of each run of equal cells, in order; n becomes the
// count kept. The callback only needs to say "different" (non-zero).
void EliminaRepetitsConsecutius(void* base, size_t& n, size_t s, FuncioComparacio compara);

// --- Binary searches ---------------------------------------------------------

// Index of a cell equal to the key (any of several), else of the last cell
// smaller than the key; -1 when the key is smaller than every cell.
ptrdiff_t CercaPosicioInsercio(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara);
// The same, searched from a hint (-1 or out of range: none): the search
// gallops from the hint by steps of 1, 2, 4, ... cells, then halves the
// bracket; a good hint costs a few comparisons.
ptrdiff_t CercaBinariaAmbPista(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                               ptrdiff_t pista);
// Index of a cell equal to the key, or -1.
ptrdiff_t CercaIndexBinari(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                           ptrdiff_t pista);
// Address of a cell equal to the key, or null.
void* CercaElementAmbPista(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                           ptrdiff_t pista);
// Address of a cell equal to the key, or null, by plain halving.
void* CercaElementBinari(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara);
// Index of the first cell equal to the key and the number of consecutive
// equal cells; -1 and 0 when none.
ptrdiff_t CercaRangIguals(const void* clau, const void* base, size_t n, size_t s, FuncioComparacio compara,
                          ptrdiff_t pista, size_t& nombre);

// Moves the cell at `cella`, the only misplaced one of a sorted array, to its
// sorted place (the spare cell is s bytes of scratch); its new address.
void* InsereixEnVectorOrdenat(void* cella, void* cella_lliure, void* base, size_t n, size_t s,
                              FuncioComparacio compara);

// --- Intersections -----------------------------------------------------------

// Sorts both arrays, then CalculaInterseccioVectorsOrdenats.
size_t CalculaInterseccioVectors(void* sortida, size_t s, void* primer, size_t n1, void* segon, size_t n2,
                                 FuncioComparacio compara);
// For each cell of the second array in order, the equal cell of the sorted
// first array is copied to the output (room for n1 cells); stops when the
// second array ends or n1 cells have been copied. The number copied.
size_t CalculaInterseccioVectorsOrdenats(void* sortida, size_t s, const void* primer, size_t n1,
                                         const void* segon, size_t n2, FuncioComparacio compara);

// --- String lists ------------------------------------------------------------

// Both kinds of name list are vectors of strings here: freeing one empties it.
void AlliberaLlistaCadenesIPunter(std::vector<std::string>& llista);
void AlliberaLlistaNomsCompactadaIPunter(std::vector<std::string>& llista);
// Sorts by bytes (strcmp), keeps one string of each run of equal ones and
// gives the spare room back. 1, or 0 after message 264.
int OrdenaCadenesSenseRepetits(std::vector<std::string>& cadenes);
// Calls the function on each string of a list ended by an empty string
// ("a\0b\0\0"), in order.
void AplicaALlistaDobleNul(std::string_view llista, void (*funcio)(std::string_view));

// Puts the bytes on the clipboard as text (up to the first NUL within the
// length). 1; 0 after message 264 (out of memory) or 8063 (the clipboard
// cannot be opened).
int CopiaTextAPortaretalls(const char* text, size_t longitud);

// --- Compare callbacks ---------------------------------------------------------
// "Case ignored" folds ASCII letters to lower case, as the C run time does.

// Key and cell are texts: the cell begins with the key, case ignored.
int ComparaPrefixSenseMajuscules(const void* clau, const void* element);
// b against a over a's length, case ignored.
int ComparaPrefixSenseMajusculesInvers(const void* a, const void* b);
// a as a prefix of b.
int ComparaPrefix(const void* a, const void* b);
// b against a over a's length.
int ComparaPrefixInvers(const void* a, const void* b);
// Cells that hold `const char*`.
int ComparaPuntersCadena(const void* a, const void* b);
// Cells whose first member is a `const char*`, case ignored.
int ComparaNomSenseMajuscules(const void* a, const void* b);
int ComparaDoublesCreixent(const void* a, const void* b);
int ComparaDoublesDecreixent(const void* a, const void* b);
int ComparaEntersCreixent(const void* a, const void* b);    // int32_t
int ComparaNaturalsCreixent(const void* a, const void* b);  // uint32_t
