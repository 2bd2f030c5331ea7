// The two module kinds through which a codec plugs into a JPEG-library
// object: a source that feeds rows to a compression object, and a destination
// that takes rows from a decompression object. Modules raise their errors
// through the object's GestorErrorsJPEG (jpeg_vx), whose fatal exit jumps back
// to the recovery point of the public function driving the object: no frame
// between that point and a codec holds an object with a destructor, and a
// codec's state lives in its object's pools.
#pragma once
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#include "imatges/jpeg_vx.h"

// --- Module kinds ----------------------------------------------------------------

struct ModulFontJPEG;
using OperacioFontJPEG = void (*)(j_compress_ptr objecte, ModulFontJPEG* modul);
// The number of rows placed in FilesMostres; 0: none could be given.
using LectorFilesFontJPEG = JDIMENSION (*)(j_compress_ptr objecte, ModulFontJPEG* modul);

// Source of a compression object. A module is allocated in its object's image
// pool and lives until the object is destroyed.
struct ModulFontJPEG {
    OperacioFontJPEG ComencaEntrada;
    LectorFilesFontJPEG LlegeixFiles;
    OperacioFontJPEG AcabaEntrada;
    std::FILE* FitxerEntrada;  // the caller's, opened and closed by it
    JSAMPARRAY FilesMostres;
    JDIMENSION AlcadaFilesMostres;
};

struct ModulDestiJPEG;
using OperacioDestiJPEG = void (*)(j_decompress_ptr objecte, ModulDestiJPEG* modul);
using EscriptorFilesDestiJPEG = void (*)(j_decompress_ptr objecte, ModulDestiJPEG* modul, JDIMENSION files);

// Destination of a decompression object, allocated and living as a source.
struct ModulDestiJPEG {
    OperacioDestiJPEG ComencaSortida;
    EscriptorFilesDestiJPEG EscriuFiles;
    OperacioDestiJPEG AcabaSortida;
    std::FILE* FitxerSortida;  // the caller's, opened and closed by it
    JSAMPARRAY FilesMostres;
    JDIMENSION AlcadaFilesMostres;
};

// A module record of type T, value-initialised, in the object's image pool.
// Nothing runs its destructor: the pool is freed with the object.
template <class T>
T* CreaModulJPEG(j_common_ptr objecte)
{
    static_assert(std::is_trivially_destructible_v<T>);
    void* lloc = (*objecte->mem->alloc_small)(objecte, JPOOL_IMAGE, sizeof(T));
    return new (lloc) T{};
}

// Has the memory manager make the object's virtual arrays (a driver calls it
// when no library start call does it for it).
inline void RealitzaMatriusVirtualsJPEG(j_common_ptr objecte)
{
    (*objecte->mem->realize_virt_arrays)(objecte);
}

// Size in bytes of an open file when it is a regular file (to bound what a
// header claims), else -1.
int64_t DonaMidaFitxerObertJPEG(std::FILE* fitxer);
