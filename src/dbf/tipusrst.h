// Raster data types: the constant table of the types a band may name
// ("byte", "integer-RLE", "byte-JPEG", ...), its look-ups by name and by code,
// and what follows from a type: run-length test, printed widths, row sizes
// and the check of a band file's size.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One entry of the table. A band's type is a pointer to its entry, never a
// copy: entries that share a name are different types.
struct TipusDadaRaster {
    int8_t Codi;                   // as an unsigned byte, the cell type of raster files
    std::string_view Nom;          // at most 13 characters
    uint8_t BytesPerValor;
    int16_t NumTipusDocumentacio;  // the type's number in the old documentation record
};

inline constexpr size_t N_TIPUS_DADES_RASTER = 21;
inline constexpr size_t MAX_NOM_TIPUS_DADA_RASTER = 13;
extern const std::array<TipusDadaRaster, N_TIPUS_DADES_RASTER> TaulaTipusDadesRaster;

// 1 when the low 8 bits of the code, read as signed, are a run-length form
// (-1, -2, -3, -4, -8, -20), else 0.
int EsTipusDadaRLE(int codi);

// The first entry whose name is equal (case counts): 1 and the entry in out,
// else 0 with out unchanged.
int DonaTipusDadaRasterDeNom(const TipusDadaRaster*& out, std::string_view nom);
// The first entry whose code is the low 8 bits of codi read as signed.
int DonaTipusDadaRasterDeCodi(const TipusDadaRaster*& out, int codi);

// Characters needed to print one value of the band's type (0 for types that
// have no such width, and for no type).
int DonaAmpladaTextTipusDadaBanda(const TipusDadaRaster* tipus);

// Characters (at most 20) needed to print the values of a band between minim
// and maxim with the decimals; an unset minimum or maximum takes the band's
// own (its statistics), and the band's NODATA, when it has one, must fit too.
int DonaAmpladaTextRangBanda(double minim_banda, double maxim_banda, unsigned char te_nodata, double nodata,
                             double minim, double maxim, uint8_t decimals);

// Bytes of n consecutive values of a type code: 1 and out set, or 0 (out
// unchanged) for the codes without a defined row size.
int DonaMidaFilaSegonsTipusDada(uint64_t& out, int codi, uint32_t n);

// Bytes of one row of a band file of the type. For a "bit" band the file's
// size is checked too: rows padded to bytes keep the type, all cells packed
// turn it into the old bit form (code 10), any other size shows message 128
// and gives 0. A file that cannot be opened is not checked (1).
int ComprovaMidaFitxerBanda(uint64_t& mida_fila, const TipusDadaRaster*& tipus, uint32_t columnes, uint32_t files,
                            const std::string& nom_fitxer);

// Absolute-tolerance comparisons: 1 when |a - b| is within the tolerance.
int SonValorsIgualsTolerancia1e6(double a, double b);
int SonValorsIgualsTolerancia1e4(double a, double b);
