/* The C interface of the image decoding layer (the shared object that stands
 * for lti_dsdk_cdll.dll): 17 entry points, every call but the two openings
 * taking the image handle first. Results: 0 for success, a code otherwise.
 *
 * File names are Linux paths in UTF-8; a file is opened once, when its image
 * is, and read through that descriptor until the image is closed (the
 * system's library gives the name of a descriptor it opened itself, as
 * /proc/self/fd/N). MrSID images cannot be decoded: there
 * is no free decoder for them, and their opening always fails with
 * LTIC_NO_SUPORTAT.
 *
 * Sample types: 1 unsigned 8 bits, 2 signed 8, 3 unsigned 16, 4 signed 16,
 * 5 unsigned 32, 6 signed 32, 7 float 32, 8 float 64.
 * Colour spaces: 1 grey (one band), 2 RGB (three bands), 4 CMYK, 8 any other
 * band count or meaning.
 * Georeference (origin: the centre of the upper-left pixel): the pixel grid
 * (origin 0.5 and height - 0.5, resolutions 1 and -1) for an image without a
 * GeoJP2 box; with one, what its GeoTIFF tags give, as they give it (zero,
 * tiny, huge or not finite included), or not a number when they give none:
 * whether it is usable is the caller's to judge.
 * Metadata value types: 0 invalid, 1 to 8 the integers (unsigned then signed,
 * 1, 2, 4 and 8 bytes), 9 float, 10 double, 11 ascii (the values are an array
 * of pointers to NUL-terminated texts, one per element). */
#ifndef LTI_DSDK_H
#define LTI_DSDK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* LticImatge;

#define LTIC_CORRECTE 0
#define LTIC_ERROR_ARGUMENT 1
#define LTIC_ERROR_FITXER 2    /* cannot be opened or read */
#define LTIC_ERROR_FORMAT 3    /* not an image this layer reads, or damaged */
#define LTIC_NO_SUPORTAT 4     /* a kind of image without a decoder here */
#define LTIC_ERROR_MEMORIA 5
#define LTIC_ERROR_DESCODIFICACIO 6
#define LTIC_MASSA_GRAN 7       /* the header asks for more than the file or memory can hold */

int32_t ltic_openMrSIDImageFile(LticImatge* imatge, const char* nom);
int32_t ltic_openJP2ImageFile(LticImatge* imatge, const char* nom);
int32_t ltic_closeImage(LticImatge imatge);
uint32_t ltic_getWidth(LticImatge imatge);
uint32_t ltic_getHeight(LticImatge imatge);
int32_t ltic_getColorSpace(LticImatge imatge);
uint16_t ltic_getNumBands(LticImatge imatge);
int32_t ltic_getDataType(LticImatge imatge);
double ltic_getMinMagnification(LticImatge imatge);
double ltic_getMaxMagnification(LticImatge imatge);
double ltic_getGeoXOrigin(LticImatge imatge);
double ltic_getGeoYOrigin(LticImatge imatge);
double ltic_getGeoXResolution(LticImatge imatge);
double ltic_getGeoYResolution(LticImatge imatge);
/* The window of width x height pixels whose upper-left pixel is (x, y), all
 * in pixels of the image scaled by the magnification (a power of two between
 * the smallest and the largest magnification); each band's buffer gets
 * width x height samples, row after row. */
int32_t ltic_decode(LticImatge imatge, double x, double y, double amplada, double alcada, double magnificacio,
                    void** buffers);
uint32_t ltic_getNumMetadataRecords(LticImatge imatge);
int32_t ltic_getMetadataRecord(LticImatge imatge, uint32_t index, const char** clau, int32_t* tipus,
                               uint32_t* n_dimensions, const uint32_t** dimensions, const void** valors);

#ifdef __cplusplus
}
#endif

#endif
