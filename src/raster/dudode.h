// Raster image library: cell types of raster files, rows in every cell type
// with their run-length coding, finding where a row starts (the "IMG 1.0" row
// index), the re-coding of raw rasters, NODATA and the ranges of cell types.
//
// A raster file (".img") holds only the cells of one band, the top row first,
// each row from west to east; its size, cell type and NODATA are given by the
// band's description, so they come in as arguments. Every function works on
// a file the caller opened in binary mode, from the file's current position,
// reports its own failures with a message of the catalogue and returns 0 on
// success and 1 after a message unless its comment says otherwise.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "general/nombres.h"
#include "imatges/tipus_cella_img.h"
#include "geometry/env.h"

struct DocumentacioRaster;
struct DescriptorBanda;
struct MetaDadesCapa;

// The module name of the library's internal errors (message 486).
inline constexpr const char* MODUL_DUDODE = "DudOde";

// Inside the library a cell without data is always minus infinity.
inline constexpr double NODATA_INTERN = -std::numeric_limits<double>::infinity();

// The NODATA test: two values that are both not finite (any infinity or NaN)
// are equal, a finite value never equals one that is not, and two finite
// values are equal within 25 epsilons relative to the smaller magnitude.
inline bool EsIgualANODATA(double valor, double nodata, double epsilon)
{
    const bool finit_v = std::isfinite(valor), finit_n = std::isfinite(nodata);
    if (!finit_v || !finit_n)
        return !finit_v && !finit_n;
    return std::fabs(valor - nodata) <= FACTOR_TOLERANCIA * epsilon * std::fmin(std::fabs(valor), std::fabs(nodata));
}

// The epsilon of the NODATA test for a band of the cell type: double's for
// double cells (8, 248), float's for every other type.
constexpr double DonaEpsilonNODATA(TipusCellaIMG tipus)
{
    return tipus == 8 || tipus == 248 ? EPSILON_DOUBLE : EPSILON_FLOAT;
}

// --- Rows -------------------------------------------------------------------

// A row read or written leaves the file at the start of the next row. Bit
// rows take the bit-row size, ceil(columns / 8) bytes, column c being bit
// c mod 8 (least significant first) of byte c / 8. The bytes per cell given
// to the functions below must be the type's own (DonaBytesValorIMG) or 0.
//
// A run-length row is a sequence of records: a count n of 1 to 255 and one
// value (n cells), or the byte 0, a count m of 1 to 255 and m values. Rows
// whose counts pass the row's columns, literal blocks of no cell and rows cut
// by the file's end are message 19: nothing is read or written outside the
// row, the buffer or the file.

// One row in its stored type: bit-row size bytes for bits, else columns
// values of the stored width (run-length rows come out expanded). With the
// padding flag, a byte-RLE literal block of odd length is followed by one
// byte that is dropped.
int LlegeixFilaIMG(std::FILE* fitxer, void* fila, int32_t columnes, TipusCellaIMG tipus, uint32_t mida_fila_bit,
                   unsigned bytes_cella, int farciment);
// One row as columns doubles.
int LlegeixFilaIMGDouble(std::FILE* fitxer, double* fila, int32_t columnes, TipusCellaIMG tipus,
                         uint32_t mida_fila_bit);
// One row given in its stored type (expanded for the run-length forms, which
// are encoded with the literal mode, 0 runs only or 1 runs and literal
// blocks); a row is encoded whole before it is written at once.
int EscriuFilaIMG(std::FILE* fitxer, const void* fila, int mode_literal, int32_t columnes, TipusCellaIMG tipus,
                  uint32_t mida_fila_bit, unsigned bytes_cella);
// One row given as doubles. Integer cells take the double truncated toward
// zero and its low 8, 16 or 32 bits (NaN and infinities give 0, values beyond
// 2^63 saturate first); singles are rounded; bits are set for any value that
// is not exactly 0.
int EscriuFilaIMGDouble(std::FILE* fitxer, const double* fila, int mode_literal, int32_t columnes,
                        TipusCellaIMG tipus, uint32_t mida_fila_bit);

// Run-length encoding of n values (signed type -1, -2, -3, -4 or -8) into a
// buffer of at least n * (bytes per value + 1) bytes: the bytes written; 0
// after message 486 for an unknown type or literal mode. A run holds values
// of the same bits (the doubles' bits for CodificaFilaDoubleRLE), so -0.0 and
// +0.0 make two runs and a row reads back bit for bit.
size_t CodificaFilaRLE(int tipus, const void* valors, int32_t n, uint8_t* sortida, int mode_literal);
size_t CodificaFilaDoubleRLE(int tipus, const double* valors, int32_t n, uint8_t* sortida, int mode_literal);

// The value a double stores in an integer cell before its low bits are kept:
// truncated toward zero, NaN and infinities 0, saturated at +-2^63.
int64_t DoubleAEnterCella(double valor);

// --- Finding rows -----------------------------------------------------------

// Row starts: rows + 1 file offsets; the last is set only when the table was
// built by decoding the rows, an unset entry holds DESPLACAMENT_NO_POSAT.
inline constexpr int64_t DESPLACAMENT_NO_POSAT = -1;

// Seeks the file to the start of row n (0 <= n; for run-length forms n must
// also be below the rows): through the row index when the file has one, else
// by walking the rows before it through a window of one encoded row.
int PosicionaFilaIMG(std::FILE* fitxer, int32_t columnes, int32_t files, TipusCellaIMG tipus,
                     uint32_t mida_fila_bit, unsigned bytes_cella, int32_t n);
// The table of row starts, or none after a message; the file's position is
// kept.
std::optional<std::vector<int64_t>> DonaDesplacamentsFilesIMG(std::FILE* fitxer, int32_t columnes, int32_t files,
                                                              TipusCellaIMG tipus, uint32_t mida_fila_bit,
                                                              unsigned bytes_cella);
// 1 when the rows can only be found by decoding from the start (a run-length
// file without a valid index), also after message 165 or 480 for code 10 and
// unknown codes; 0 otherwise. The file's position is kept.
int CalRecorrerFilesIMG(std::FILE* fitxer, int32_t files, TipusCellaIMG tipus);

// --- Row minimum and maximum --------------------------------------------------

// Lowers minim and raises maxim with each of the n cells of a stored row
// (signed type 0, 1, 2, 3, 4, 8, -1, -2, -3 or -4; a run-length row as its
// records, at most mida bytes of them) that is not NODATA: exact equality for
// the integer forms, the NODATA test with float's epsilon for the reals.
// 1 after message 480 for other types, after message 19 for records that do
// not make exactly n cells within mida bytes.
int DonaMinMaxFilaIMG(int tipus, int32_t n, const void* fila, size_t mida, double& minim, double& maxim,
                      const double* nodata);

// --- Snapping extents to cells ---------------------------------------------------

// Mode 1 nearest, 2 inward, 3 outward, others keep both ends; the count is the
// tolerant ceiling of the extent in cells; X keeps its minimum, Y its maximum.
// 1 (nothing changed) when the cell size is not above 2^-52.
int AjustaRangXACella(double& MinX, double& MaxX, double costat, int32_t& columnes, int mode);
int AjustaRangYACella(double& MinY, double& MaxY, double costat, int32_t& files, int mode);
int AjustaEnvolupantACella(double& MinX, double& MaxX, double& MinY, double& MaxY, double costat_x, double costat_y,
                           int32_t& columnes, int32_t& files, int mode);
// Snaps an envelope onto the grid of a reference (origin at its MinX, MinY):
// minima down, maxima up (bit 0 of the flags: keep the counts the envelope
// has, the maxima follow them); a multiple of 2 or more rounds the counts up
// to it. An axis whose cell size is not above 2^-52 is left alone.
void AjustaEnvolupantAMalla(int32_t& columnes, int32_t& files, Envolupant& env, const Envolupant* referencia,
                            double costat_x, double costat_y, int multiple, unsigned flags);

// Shows the message as a warning: 1 (AvisaErrorIMG) or 0 (AvisaErrorIMGNul).
int AvisaErrorIMG(int missatge);
int AvisaErrorIMGNul(int missatge);

// --- Row index ("IMG 1.0") ------------------------------------------------------

// Appends a block of kind 2 with the rows' starts (elements of 1, 2 or 4
// bytes by the last row's start) and the next-block offset: the block's
// offset, or -1 (after message 24 for a short write).
int64_t EscriuBlocIndexFilesIMG(std::FILE* fitxer, int32_t files, const int64_t* desplacaments, int64_t seguent);
// Appends the 32-byte trailer pointing at the first block: 0, or -1.
int EscriuCuaIndexFilesIMG(std::FILE* fitxer, int64_t primer_bloc);
// A block and its trailer: 0, or 1 when either failed. Offsets must fit 32
// bits: when the last row's start or the block's own offset does not, no
// index is written (readers walk the rows) and the result is 0.
int EscriuIndexFilesIMG(std::FILE* fitxer, int32_t files, const int64_t* desplacaments);
// The element size (1, 2 or 4) of a valid row index for that many rows, the
// file then standing at its first element; 0 when there is none (no message;
// the position is then undefined).
int DetectaIndexFilesIMG(std::FILE* fitxer, int32_t files);

// Re-codes a raw raster (header bytes, then rows each between bytes before
// and after it) into a raster file of the destination type, written whole in
// place of any old one. A byte source gets its zero collar turned into 255
// and its own 255 cells into 254, by the first and last valid columns of each
// row: computed (and handed to the caller's vectors) when not given, else
// taken from the caller's vectors (left alone when either has fewer than rows
// entries). 0; 1 when an argument is missing, a file cannot be opened (message
// 3) or a row fails (the row functions' message; the destination is left as
// it was); 2 after message 264.
int RecodificaRasterIMG(const std::string& font, const std::string& desti, double* minim, double* maxim,
                        int32_t columnes, int32_t files, TipusCellaIMG tipus_font, TipusCellaIMG tipus_desti,
                        uint32_t mida_fila_bit, std::vector<int32_t>* primeres_valides,
                        std::vector<int32_t>* darreres_valides, int valides_donades, int escriu_index,
                        int64_t capcalera, int64_t abans_fila, int64_t despres_fila);

// --- NODATA -------------------------------------------------------------------

// The NODATA a band without one gets when a cell without data is written:
// 0 and the value, or 1 after message 480 for types without one.
int DonaNODATAPerDefecteTipusCella(TipusCellaIMG tipus, double& nodata);

// File NODATA to minus infinity in a row of doubles (each returns 0).
int ConverteixNODATAaInternDOC(const DocumentacioRaster& doc, double* fila);
int ConverteixNODATAaInternBanda(const DescriptorBanda& banda, double* fila);
int ConverteixNODATAaIntern(int32_t n, int deixa, double nodata, TipusCellaIMG tipus, double* fila);

// Every cell that is not finite to the file NODATA; a description without
// NODATA gets its type's default at the first such cell. 0; 1 after message
// 480 for a type without a default (the rest of the row left as it is).
int ConverteixInternaNODATADOC(DocumentacioRaster& doc, double* fila);
int ConverteixInternaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, double* fila);
int ConverteixInternaNODATA(int32_t n, unsigned char& te_nodata, double& nodata, TipusCellaIMG tipus, double* fila);

// --- Ranges of cell types (signed codes; the run-length forms -1 to -4) ------

// Fits the value into the type's full range (integers rounded, halves away
// from zero; singles below the smallest normal become 0): 0; 1 after message
// 251 for double and unknown types (value unchanged).
int AjustaValorARangTipusCella(double& valor, int tipus);
// The same within the range that leaves the type's default NODATA free.
int AjustaValorARangSenseNODATA(double& valor, int tipus);
// 1 when the value lies outside the full range (unchanged); else rounds it as
// the type needs and gives 0; 1 after message 251 for unknown types.
int ComprovaIArrodoneixValorTipusCella(double& valor, int tipus);
// The range valid values may take and the NODATA to use, kept outside that
// range when the requested one is at an end of the type or beyond: 0; 1
// after message 251 for double and unknown types.
int DonaRangValidINODATA(int tipus, unsigned char te_nodata, double nodata, double& minim, double& maxim,
                         double& nodata_out);
