// MrSID and JPEG 2000 images through the decoding layer, a shared object
// loaded at run time through the platform's name map under the name
// "lti_dsdk_cdll.dll" and called through its 17 entry points: loading (with
// the offer to download the layer), opening, rows in decoding blocks,
// windows, map rectangles, the bitmap for display, sizes and the metadata
// records as text.
//
// A file reaches the layer opened through the platform's file-name boundary
// and its rule, as the name of that descriptor (/proc/self/fd/N). The layer of this system decodes JPEG 2000 only: a MrSID image
// never opens (message 128 with a line saying why).
//
// Single-threaded: the layer's handle and table of entry points are global.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docrel/ganxos_metadades.h"
#include "imatges/dsdk/lti_dsdk.h"

inline constexpr const char* NOM_DLL_MRSID = "lti_dsdk_cdll.dll";
// The update server's host ("" by default: no download is offered), in
// sistema.ini; "host[:port]" (reached over https) or a URL prefix with its
// scheme, which must be https: the layer is code, and comes over nothing else.
inline constexpr const char* SECCIO_SERVIDOR_ACTUALITZACIONS = "Internet";
inline constexpr const char* CLAU_SERVIDOR_ACTUALITZACIONS = "ServidorActualitzacions";
inline constexpr const char* CAMI_DLL_MRSID_SERVIDOR = "/vxupdate/v5/dlls/lti_dsdk_cdll.dll";
// The digest published beside the library: its SHA-256 in hexadecimal, first
// on the text (as sha256sum writes it). It must be the digest the build pinned
// (the layer it made), as must the copy's own.
inline constexpr const char* EXTENSIO_RESUM_DLL = ".sha256";


// Flags of FormataMetaDadesMrSID: HTML; every key and text value escaped
// whole (each control character, line breaks and tabs too, as \xHH), so
// that a value read from the image forges no record line.
inline constexpr unsigned FORMAT_METADADES_HTML = 1;
inline constexpr unsigned FORMAT_METADADES_VALORS_ESCAPATS = 2;

struct FuncionsDLLMrSID {
    int32_t (*ltic_openMrSIDImageFile)(LticImatge*, const char*) = nullptr;
    int32_t (*ltic_openJP2ImageFile)(LticImatge*, const char*) = nullptr;
    int32_t (*ltic_closeImage)(LticImatge) = nullptr;
    uint32_t (*ltic_getWidth)(LticImatge) = nullptr;
    uint32_t (*ltic_getHeight)(LticImatge) = nullptr;
    int32_t (*ltic_getColorSpace)(LticImatge) = nullptr;
    uint16_t (*ltic_getNumBands)(LticImatge) = nullptr;
    int32_t (*ltic_getDataType)(LticImatge) = nullptr;
    double (*ltic_getMinMagnification)(LticImatge) = nullptr;
    double (*ltic_getMaxMagnification)(LticImatge) = nullptr;
    double (*ltic_getGeoXOrigin)(LticImatge) = nullptr;
    double (*ltic_getGeoYOrigin)(LticImatge) = nullptr;
    double (*ltic_getGeoXResolution)(LticImatge) = nullptr;
    double (*ltic_getGeoYResolution)(LticImatge) = nullptr;
    int32_t (*ltic_decode)(LticImatge, double, double, double, double, double, void**) = nullptr;
    uint32_t (*ltic_getNumMetadataRecords)(LticImatge) = nullptr;
    int32_t (*ltic_getMetadataRecord)(LticImatge, uint32_t, const char**, int32_t*, uint32_t*, const uint32_t**,
                                      const void**) = nullptr;
};

// The loaded layer (process-wide); ReiniciaDLLMrSID unloads it for tests.
struct EstatDLLMrSID {
    void* Biblioteca = nullptr;
    FuncionsDLLMrSID Funcions;
};
extern EstatDLLMrSID DLLMrSID;

// One band buffer per band inside one block, owned.
struct BuffersBandesMrSID {
    std::vector<unsigned char> Bloc;
    std::vector<unsigned char*> Bandes;
    unsigned char* const* Punters() const { return Bandes.data(); }
};

struct ImatgeMrSID {
    LticImatge Imatge = nullptr;
    std::string Nom;  // the file's name, for messages
    uint32_t Amplada = 0;
    uint32_t Alcada = 0;
    uint16_t NBandes = 0;
    int32_t EspaiColor = 0;
    int32_t TipusMostra = 0;
    double OrigenX = 0, OrigenY = 0, ResolucioX = 0, ResolucioY = 0;
    // The file's georeference could not be used: the values above are the
    // pixel grid, and its reference system is not taken either.
    bool GeoreferenciaInservible = false;
    uint8_t Tipus = 0;  // IMATGE_MRSID or IMATGE_JPEG2000
    uint32_t FilesPerBloc = 0;
    std::unique_ptr<BuffersBandesMrSID> BuffersBandes;  // the rows held, or none
    // The rows held are PrimeraFila..DarreraFila (none when PrimeraFila > DarreraFila).
    uint32_t PrimeraFila = 1, DarreraFila = 0;
    uint32_t SeguentFila = 0;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

// Bytes of a sample of a sample-type code: 0 for 0 and unknown codes.
uint32_t DonaBytesPerMostraMrSID(int32_t tipus);

// 0 when the layer is loaded and its 17 entry points resolved; 1 after a
// message. Every load checks the file first: its SHA-256 the one the build
// pinned, it and its folder writable by no other user; a copy refused so is
// reported, not replaced. A missing layer is offered for download.
int CarregaDLLMrSID();
void AlliberaDLLMrSID();

// The kind of image the first bytes of a file show: IMATGE_JPEG2000 (JP2
// boxes or a bare codestream), IMATGE_MRSID, else IMATGE_SEGONS_EXTENSIO.
int TipusImatgeSegonsSignatura(const unsigned char* bytes, size_t n);
// The kind an extension names (case ignored): sid MrSID; jp2, j2c, j2k, jpc
// and jpx JPEG 2000; else IMATGE_SEGONS_EXTENSIO.
int TipusImatgeSegonsExtensio(const std::string& extensio);

// Kind IMATGE_SEGONS_EXTENSIO: the file's first bytes, else its extension.
// Null after a message naming the file (it cannot be read, it is of neither
// kind, the layer refuses it: message 128), or about the layer or memory.
// A georeference that cannot be used opens the image in its pixel grid
// (origin 0.5 and height - 0.5, resolutions 1 and -1) after a message.
ImatgeMrSID* ObreImatgeMrSID(const std::string& nom, int tipus);
// Closes and frees; 1 when the layer reported a failure on closing.
int TancaImatgeMrSID(ImatgeMrSID* imatge);

// Opens, reads the values asked for (null pointers are skipped), closes: 0,
// or 1 when the image does not open.
int DonaMidesFitxerMrSID(const std::string& nom, int tipus, uint32_t* amplada, uint32_t* alcada, uint16_t* bandes);

// What the raster metadata of such a file is built from: bands, size, the
// data type code (13 byte-MrSID, 12 byte-JPEG 2000), cell sizes, envelope and
// the reference system of its GeoTIFF keys ("EPSG:n", kind 0) or none (kind 1).
struct DadesRasterMrSID {
    uint16_t NBandes = 0;
    uint32_t Columnes = 0, Files = 0;
    int CodiTipusDada = 0;
    double CostatCellaX = 0, CostatCellaY = 0;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    bool NomsBandesNumerats = false;  // colour space 8
    int TipusSistemaReferencia = 1;   // 0 cartographic, 1 local
    std::string SistemaReferencia;    // "EPSG:n" before conversion, or ""
};
// 0 with the data, or 1 (the image does not open, or its colour space is
// refused: messages 128 and 508).
int LlegeixDadesRasterMrSID(const std::string& nom, int tipus, DadesRasterMrSID& dades);

uint32_t DonaNombreRegistresMetaDadesMrSID(ImatgeMrSID* imatge);
// 0, or 1 after message 19.
int DonaRegistreMetaDadesMrSID(ImatgeMrSID* imatge, uint32_t index, const char** clau, int32_t* tipus,
                               uint32_t* n_dimensions, const uint32_t** dimensions, const void** valors);
// The first value of the record "IMAGE::COMPRESSION_BLOCK_SIZE"; 0 without one.
uint32_t DonaMidaBlocCompressioMrSID(ImatgeMrSID* imatge);
// Every metadata record and the magnification range as HTML or plain text;
// none when the image does not open.
std::optional<std::string> FormataMetaDadesMrSID(const std::string& nom, unsigned flags);

// One buffer per band of width x height samples; null after message 264, or
// after a message naming the file when they would pass 1 GB.
std::unique_ptr<BuffersBandesMrSID> CreaBuffersBandesMrSID(const ImatgeMrSID* imatge, uint32_t amplada,
                                                           uint32_t alcada);
void AlliberaBuffersBandesMrSID(std::unique_ptr<BuffersBandesMrSID>& buffers);

// Rows from the next row on, in blocks of rows (0: the compression block
// size, else 128; fewer than 3: one row at a time). A block holds at most
// 256 MB and no more rows than are left; an image of which one row passes
// that is refused before decoding. 0, or 1 after a message.
int PreparaBlocFilesMrSID(ImatgeMrSID* imatge, uint32_t files_per_bloc);
// The next row, one destination per band (width x bytes per sample each).
int LlegeixFilaMrSID(ImatgeMrSID* imatge, unsigned char* const* files);
int LlegeixFilesMrSID(ImatgeMrSID* imatge, unsigned char* const* buffers, uint32_t n);
int LlegeixImatgeMrSID(ImatgeMrSID* imatge, unsigned char* const* buffers);
// The window at the magnification v / X resolution.
int LlegeixFinestraMrSID(ImatgeMrSID* imatge, int32_t x, int32_t y, int32_t amplada, int32_t alcada, double v,
                         unsigned char* const* buffers);
// The map rectangle into w x h pixels.
int LlegeixRectangleMrSID(ImatgeMrSID* imatge, unsigned char* const* buffers, double min_x, double max_x,
                          double min_y, double max_y, uint32_t amplada, uint32_t alcada);

// The window of the image that covers a map rectangle at the magnification
// that gives at least the pixels asked for: the rectangle, width and height
// become the window's; 0, or 1 for a refused rectangle or a missing pointer.
int CalculaFinestraMrSID(const ImatgeMrSID* imatge, double* magnificacio, double* min_x, double* max_x,
                         double* min_y, double* max_y, uint32_t* amplada, uint32_t* alcada, uint32_t* columna,
                         uint32_t* fila);

// Bytes of a bitmap row of the width at the depth (1, 4, 8 or 24 bits; 0 for others).
uint64_t DonaAmpladaFilaDIB(uint64_t amplada, int bits);
// The bitmap (BITMAPINFOHEADER, grey colour table at 8 bits, rows bottom-up)
// of the window that covers the rectangle; none on failure.
std::optional<std::vector<unsigned char>> CreaDIBMrSID(ImatgeMrSID* imatge, double* min_x, double* max_x,
                                                       double* min_y, double* max_y, uint32_t* amplada,
                                                       uint32_t* alcada, int sense_efecte, int* sortida);

struct MetaDadesCapa;
// A new raster metadata record describing the file (kind 0 by the caller):
// 0 with the record in out; 1 when the image does not open (out untouched),
// or its colour space is refused or no record can be made (out null).
int CreaMetaDadesRasterDeMrSID(const std::string& nom, int tipus, std::unique_ptr<MetaDadesCapa>& out);
