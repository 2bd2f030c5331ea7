// The image decoding layer over OpenJPEG: JPEG 2000 files (JP2 boxes or a
// bare codestream) with their GeoJP2 georeference; MrSID files are refused.
//
// An open image keeps what its header says and the file's descriptor; every
// decode asks OpenJPEG, through that descriptor, for just the window at the
// resolution level of the magnification, so a window of a large tiled image
// reads only its tiles; where OpenJPEG refuses a window of an image it
// decodes whole, the whole image at that level, when it fits, gives it.
//
// The file is opened once, by the name given, and never looked up again. The
// layer is loaded into the programs of the system, whose platform decides
// which names a program may open (a link another user made is not followed,
// only a regular file is read); it does not link that platform, and does not
// decide again: its caller opens the file through it and gives the name of
// that descriptor (/proc/self/fd/N), which reaches the file the platform
// opened whatever the path names by now.
#include "imatges/dsdk/lti_dsdk.h"

#include <fcntl.h>
#include <openjpeg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

// Metadata value types.
constexpr int32_t VALOR_U16 = 3;
constexpr int32_t VALOR_U32 = 5;
constexpr int32_t VALOR_DOUBLE = 10;
constexpr int32_t VALOR_ASCII = 11;

struct Registre {
    std::string clau;
    int32_t tipus = 0;
    std::vector<uint32_t> dimensions;
    std::vector<unsigned char> dades;    // the values, packed
    std::vector<std::string> textos;     // ascii values
    std::vector<const char*> punters;    // into textos
};

struct Imatge {
    int fd = -1;  // the file, opened once
    uint64_t mida = 0;
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the image on the reference grid
    uint16_t bandes = 0;
    int32_t espai_color = 0;
    int32_t tipus_mostra = 0;
    uint32_t resolucions = 1;
    uint32_t alcada_rajola = 0;
    double origen_x = 0, origen_y = 0, resolucio_x = 1, resolucio_y = -1;
    std::vector<Registre> registres;
    Imatge() = default;
    Imatge(const Imatge&) = delete;
    Imatge& operator=(const Imatge&) = delete;
    ~Imatge()
    {
        if (fd >= 0)
            close(fd);
    }
};

// n bytes at an offset of the file; false when fewer are there.
bool Llegeix(int fd, uint64_t posicio, void* desti, size_t n)
{
    auto* p = static_cast<unsigned char*>(desti);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, static_cast<off_t>(posicio));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
        posicio += static_cast<uint64_t>(r);
    }
    return true;
}

// OpenJPEG's stream over the descriptor: each decoder keeps its own place in
// the file.
struct FluxDescriptor {
    int fd;
    uint64_t mida;
    uint64_t posicio = 0;
};

OPJ_SIZE_T LlegeixFlux(void* desti, OPJ_SIZE_T n, void* dades)
{
    auto* f = static_cast<FluxDescriptor*>(dades);
    if (f->posicio >= f->mida)
        return static_cast<OPJ_SIZE_T>(-1);
    n = static_cast<OPJ_SIZE_T>(std::min<uint64_t>(n, f->mida - f->posicio));
    ssize_t r;
    do
        r = pread(f->fd, desti, n, static_cast<off_t>(f->posicio));
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return static_cast<OPJ_SIZE_T>(-1);
    f->posicio += static_cast<uint64_t>(r);
    return static_cast<OPJ_SIZE_T>(r);
}

OPJ_OFF_T SaltaFlux(OPJ_OFF_T n, void* dades)
{
    auto* f = static_cast<FluxDescriptor*>(dades);
    if (n < 0 && static_cast<uint64_t>(-n) > f->posicio)
        return -1;
    f->posicio += static_cast<uint64_t>(n);
    return n;
}

OPJ_BOOL SituaFlux(OPJ_OFF_T posicio, void* dades)
{
    if (posicio < 0)
        return OPJ_FALSE;
    static_cast<FluxDescriptor*>(dades)->posicio = static_cast<uint64_t>(posicio);
    return OPJ_TRUE;
}

void AlliberaFlux(void* dades) { delete static_cast<FluxDescriptor*>(dades); }

// Handles given out and not yet closed: a call with any other is refused.
std::mutex mutex_imatges;
std::unordered_set<const Imatge*> imatges_obertes;

const Imatge* Valida(LticImatge h)
{
    std::lock_guard<std::mutex> bloqueig(mutex_imatges);
    const auto* im = static_cast<const Imatge*>(h);
    return im && imatges_obertes.count(im) ? im : nullptr;
}

void Calla(const char*, void*) {}

// A decoder on the file with its header read; null when either fails.
struct Descodificador {
    opj_stream_t* flux = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* imatge = nullptr;
    ~Descodificador()
    {
        if (imatge)
            opj_image_destroy(imatge);
        if (codec)
            opj_destroy_codec(codec);
        if (flux)
            opj_stream_destroy(flux);
    }
};

bool ObreDescodificador(Descodificador& d, const Imatge& im, uint32_t reduccio)
{
    d.flux = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!d.flux)
        return false;
    auto* dades = new (std::nothrow) FluxDescriptor{im.fd, im.mida};
    if (!dades)
        return false;
    opj_stream_set_user_data(d.flux, dades, AlliberaFlux);
    opj_stream_set_user_data_length(d.flux, im.mida);
    opj_stream_set_read_function(d.flux, LlegeixFlux);
    opj_stream_set_skip_function(d.flux, SaltaFlux);
    opj_stream_set_seek_function(d.flux, SituaFlux);
    const OPJ_CODEC_FORMAT format = im.format;
    d.codec = opj_create_decompress(format);
    if (!d.codec)
        return false;
    opj_set_info_handler(d.codec, Calla, nullptr);
    opj_set_warning_handler(d.codec, Calla, nullptr);
    opj_set_error_handler(d.codec, Calla, nullptr);
    opj_dparameters_t parametres;
    opj_set_default_decoder_parameters(&parametres);
    parametres.cp_reduce = reduccio;
    if (!opj_setup_decoder(d.codec, &parametres))
        return false;
    // A truncated or damaged codestream is an error, not an image padded with
    // zeros.
    opj_decoder_set_strict_mode(d.codec, OPJ_TRUE);
    return opj_read_header(d.flux, d.codec, &d.imatge) && d.imatge;
}

OPJ_CODEC_FORMAT DetectaFormat(int fd)
{
    unsigned char c[12] = {};
    if (!Llegeix(fd, 0, c, sizeof c))
        return OPJ_CODEC_UNKNOWN;
    static const unsigned char JP2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (std::memcmp(c, JP2, sizeof JP2) == 0)
        return OPJ_CODEC_JP2;
    if (c[0] == 0xFF && c[1] == 0x4F && c[2] == 0xFF && c[3] == 0x51)
        return OPJ_CODEC_J2K;
    return OPJ_CODEC_UNKNOWN;
}

// ---------------------------------------------------------------------------
// What the header asks before OpenJPEG reads it: OpenJPEG allocates its tile
// structures (some kilobytes a tile, one more a component of each tile) in
// opj_read_header, and the samples of a window (4 bytes each) in opj_decode.

// Every tile has at least one tile-part (an SOT and an SOD marker) and each
// component of a tile at least one packet byte.
constexpr uint64_t BYTES_MINIMS_RAJOLA = 14;
// OpenJPEG's header structures, estimated from above, and their limit.
constexpr uint64_t COST_RAJOLA = 8192;
constexpr uint64_t COST_COMPONENT_RAJOLA = 1536;
constexpr uint64_t MIDA_MAXIMA_CAPCALERA = uint64_t{256} << 20;
// The samples of one decoded window inside OpenJPEG.
constexpr uint64_t MIDA_MAXIMA_FINESTRA = uint64_t{1} << 30;
// OpenJPEG makes the structures of every code-block of a tile for any window
// of it; each takes some hundred bytes, estimated from above.
constexpr uint64_t COST_BLOC_CODI = 512;

uint32_t BE32(const unsigned char* p);

// Where the codestream lies and how long it is: the whole file, or the first
// jp2c box of a JP2 file; false when it cannot be found.
bool SituaCodi(int fd, uint64_t mida, OPJ_CODEC_FORMAT format, uint64_t& inici, uint64_t& llargada)
{
    if (format == OPJ_CODEC_J2K) {
        inici = 0;
        llargada = mida;
        return true;
    }
    uint64_t posicio = 0;
    while (posicio + 8 <= mida) {
        unsigned char cap[16];
        if (!Llegeix(fd, posicio, cap, 8))
            return false;
        uint64_t caixa = BE32(cap), capcalera = 8;
        if (caixa == 1) {
            if (posicio + 16 > mida || !Llegeix(fd, posicio + 8, cap + 8, 8))
                return false;
            caixa = (uint64_t{BE32(cap + 8)} << 32) | BE32(cap + 12);
            capcalera = 16;
        } else if (caixa == 0) {
            caixa = mida - posicio;
        }
        if (caixa < capcalera || caixa > mida - posicio)
            return false;
        if (std::memcmp(cap + 4, "jp2c", 4) == 0) {
            inici = posicio + capcalera;
            llargada = caixa - capcalera;
            return true;
        }
        posicio += caixa;
    }
    return false;
}

// Whether the SIZ marker asks for more tiles and components than the
// codestream can hold, or than OpenJPEG's header structures may take. A
// marker that cannot be read is left to OpenJPEG, which refuses it.
bool CapcaleraMassaGran(const Imatge& im)
{
    uint64_t inici = 0, llargada = 0;
    unsigned char siz[42];
    if (!SituaCodi(im.fd, im.mida, im.format, inici, llargada) || llargada < sizeof siz)
        return false;
    if (!Llegeix(im.fd, inici, siz, sizeof siz) || siz[0] != 0xFF || siz[1] != 0x4F || siz[2] != 0xFF ||
        siz[3] != 0x51)
        return false;
    const uint64_t x1 = BE32(siz + 8), y1 = BE32(siz + 12);
    const uint64_t ample_rajola = BE32(siz + 24), alt_rajola = BE32(siz + 28);
    const uint64_t tx0 = BE32(siz + 32), ty0 = BE32(siz + 36);
    const uint64_t components = (uint64_t{siz[40]} << 8) | siz[41];
    if (ample_rajola == 0 || alt_rajola == 0 || x1 <= tx0 || y1 <= ty0)
        return false;
    uint64_t rajoles;
    if (__builtin_mul_overflow((x1 - tx0 + ample_rajola - 1) / ample_rajola,
                               (y1 - ty0 + alt_rajola - 1) / alt_rajola, &rajoles) ||
        rajoles > (uint64_t{1} << 32))
        return true;
    // Components are below 2^16: neither product overflows.
    return rajoles * (BYTES_MINIMS_RAJOLA + components) > llargada ||
           rajoles * (COST_RAJOLA + components * COST_COMPONENT_RAJOLA) > MIDA_MAXIMA_CAPCALERA;
}

// ---------------------------------------------------------------------------
// GeoJP2: a uuid box holding a small TIFF file with the GeoTIFF tags.

constexpr unsigned char UUID_GEOJP2[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                           0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};
// A GeoJP2 box larger than this is not a GeoTIFF header: it is not read.
constexpr uint64_t MIDA_MAXIMA_GEOJP2 = 16u << 20;

uint32_t BE32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The contents of the first GeoJP2 box among the top-level boxes (after its
// UUID): none when there is no such box before the boxes end or are damaged;
// empty when the box is there but cannot be read.
std::optional<std::vector<unsigned char>> LlegeixCaixaGeoJP2(const Imatge& im)
{
    const int fd = im.fd;
    const uint64_t mida = im.mida;
    uint64_t posicio = 0;
    while (posicio + 8 <= mida) {
        unsigned char cap[16];
        if (!Llegeix(fd, posicio, cap, 8))
            return std::nullopt;
        uint64_t llargada = BE32(cap);
        uint64_t capcalera = 8;
        if (llargada == 1) {
            if (posicio + 16 > mida || !Llegeix(fd, posicio + 8, cap + 8, 8))
                return std::nullopt;
            llargada = (uint64_t{BE32(cap + 8)} << 32) | BE32(cap + 12);
            capcalera = 16;
        } else if (llargada == 0) {
            llargada = mida - posicio;
        }
        if (llargada < capcalera || llargada > mida - posicio)
            return std::nullopt;
        if (std::memcmp(cap + 4, "uuid", 4) == 0 && llargada >= capcalera + 16) {
            unsigned char uuid[16];
            if (!Llegeix(fd, posicio + capcalera, uuid, 16))
                return std::nullopt;
            const uint64_t n = llargada - capcalera - 16;
            if (std::memcmp(uuid, UUID_GEOJP2, 16) == 0) {
                if (n > MIDA_MAXIMA_GEOJP2)
                    return std::vector<unsigned char>();
                std::vector<unsigned char> contingut(static_cast<size_t>(n));
                if (!Llegeix(fd, posicio + capcalera + 16, contingut.data(), contingut.size()))
                    return std::vector<unsigned char>();
                return contingut;
            }
        }
        posicio += llargada;
    }
    return std::nullopt;
}

// A TIFF file in memory, either byte order; every read checked against its size.
class LectorTIFF {
public:
    explicit LectorTIFF(const std::vector<unsigned char>& t) : t_(t) {}
    bool Capcalera(uint32_t& ifd)
    {
        if (t_.size() < 8)
            return false;
        if (t_[0] == 'I' && t_[1] == 'I')
            little_ = true;
        else if (t_[0] == 'M' && t_[1] == 'M')
            little_ = false;
        else
            return false;
        uint16_t magic;
        return U16(2, magic) && magic == 42 && U32(4, ifd);
    }
    bool U16(uint64_t p, uint16_t& v) const
    {
        if (p + 2 > t_.size())
            return false;
        v = little_ ? static_cast<uint16_t>(t_[p] | (t_[p + 1] << 8)) : static_cast<uint16_t>((t_[p] << 8) | t_[p + 1]);
        return true;
    }
    bool U32(uint64_t p, uint32_t& v) const
    {
        if (p + 4 > t_.size())
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{t_[p + (little_ ? i : 3 - i)]} << (8 * i);
        return true;
    }
    bool F64(uint64_t p, double& v) const
    {
        if (p + 8 > t_.size())
            return false;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= uint64_t{t_[p + (little_ ? i : 7 - i)]} << (8 * i);
        std::memcpy(&v, &u, sizeof v);
        return true;
    }
    size_t Mida() const { return t_.size(); }
    const unsigned char* Dades() const { return t_.data(); }

private:
    const std::vector<unsigned char>& t_;
    bool little_ = true;
};

struct EtiquetesGeoTIFF {
    std::vector<double> escala, punts_enllac, transformacio, dobles;
    std::vector<uint16_t> directori;
    std::string ascii;
};

uint32_t MidaTipusTIFF(uint16_t tipus)
{
    switch (tipus) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: return 4;
        case 5: case 10: case 12: case 16: case 17: return 8;
        default: return 0;
    }
}

bool LlegeixEtiquetesGeoTIFF(const std::vector<unsigned char>& contingut, EtiquetesGeoTIFF& e)
{
    LectorTIFF t(contingut);
    uint32_t ifd;
    uint16_t n;
    if (!t.Capcalera(ifd) || !t.U16(ifd, n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t entrada = uint64_t{ifd} + 2 + 12ull * i;
        uint16_t etiqueta, tipus;
        uint32_t compte, desplacament;
        if (!t.U16(entrada, etiqueta) || !t.U16(entrada + 2, tipus) || !t.U32(entrada + 4, compte) ||
            !t.U32(entrada + 8, desplacament))
            return false;
        const uint64_t mida = uint64_t{compte} * MidaTipusTIFF(tipus);
        const uint64_t p = mida <= 4 ? entrada + 8 : desplacament;
        if (mida == 0 || p + mida > t.Mida())
            continue;  // an entry pointing outside the file is ignored
        auto dobles = [&](std::vector<double>& v) {
            if (tipus != 12)
                return;
            v.resize(compte);
            for (uint32_t k = 0; k < compte; ++k)
                t.F64(p + 8ull * k, v[k]);
        };
        switch (etiqueta) {
            case 33550: dobles(e.escala); break;
            case 33922: dobles(e.punts_enllac); break;
            case 34264: dobles(e.transformacio); break;
            case 34736: dobles(e.dobles); break;
            case 34735:
                if (tipus == 3) {
                    e.directori.resize(compte);
                    for (uint32_t k = 0; k < compte; ++k)
                        t.U16(p + 2ull * k, e.directori[k]);
                }
                break;
            case 34737:
                if (tipus == 2)
                    e.ascii.assign(reinterpret_cast<const char*>(t.Dades() + p), static_cast<size_t>(mida));
                break;
            default: break;
        }
    }
    return true;
}

const char* NomClauGeoTIFF(uint16_t clau)
{
    struct Nom {
        uint16_t clau;
        const char* nom;
    };
    static const Nom noms[] = {
        {1024, "GTModelTypeGeoKey"}, {1025, "GTRasterTypeGeoKey"}, {1026, "GTCitationGeoKey"},
        {2048, "GeographicTypeGeoKey"}, {2049, "GeogCitationGeoKey"}, {2050, "GeogGeodeticDatumGeoKey"},
        {2051, "GeogPrimeMeridianGeoKey"}, {2052, "GeogLinearUnitsGeoKey"}, {2053, "GeogLinearUnitSizeGeoKey"},
        {2054, "GeogAngularUnitsGeoKey"}, {2055, "GeogAngularUnitSizeGeoKey"}, {2056, "GeogEllipsoidGeoKey"},
        {2057, "GeogSemiMajorAxisGeoKey"}, {2058, "GeogSemiMinorAxisGeoKey"}, {2059, "GeogInvFlatteningGeoKey"},
        {2060, "GeogAzimuthUnitsGeoKey"}, {2061, "GeogPrimeMeridianLongGeoKey"},
        {3072, "ProjectedCSTypeGeoKey"}, {3073, "PCSCitationGeoKey"}, {3074, "ProjectionGeoKey"},
        {3075, "ProjCoordTransGeoKey"}, {3076, "ProjLinearUnitsGeoKey"}, {3077, "ProjLinearUnitSizeGeoKey"},
        {3078, "ProjStdParallel1GeoKey"}, {3079, "ProjStdParallel2GeoKey"}, {3080, "ProjNatOriginLongGeoKey"},
        {3081, "ProjNatOriginLatGeoKey"}, {3082, "ProjFalseEastingGeoKey"}, {3083, "ProjFalseNorthingGeoKey"},
        {3084, "ProjFalseOriginLongGeoKey"}, {3085, "ProjFalseOriginLatGeoKey"},
        {3086, "ProjFalseOriginEastingGeoKey"}, {3087, "ProjFalseOriginNorthingGeoKey"},
        {3088, "ProjCenterLongGeoKey"}, {3089, "ProjCenterLatGeoKey"}, {3090, "ProjCenterEastingGeoKey"},
        {3091, "ProjCenterNorthingGeoKey"}, {3092, "ProjScaleAtNatOriginGeoKey"},
        {3093, "ProjScaleAtCenterGeoKey"}, {3094, "ProjAzimuthAngleGeoKey"},
        {3095, "ProjStraightVertPoleLongGeoKey"}, {4096, "VerticalCSTypeGeoKey"},
        {4097, "VerticalCitationGeoKey"}, {4098, "VerticalDatumGeoKey"}, {4099, "VerticalUnitsGeoKey"},
    };
    for (const Nom& n : noms)
        if (n.clau == clau)
            return n.nom;
    return "UnknownGeoKey";
}

template <typename T>
Registre RegistreValors(const std::string& clau, int32_t tipus, const std::vector<T>& valors)
{
    Registre r;
    r.clau = clau;
    r.tipus = tipus;
    r.dimensions = {static_cast<uint32_t>(valors.size())};
    r.dades.resize(valors.size() * sizeof(T));
    if (!valors.empty())
        std::memcpy(r.dades.data(), valors.data(), r.dades.size());
    return r;
}

Registre RegistreText(const std::string& clau, const std::string& text)
{
    Registre r;
    r.clau = clau;
    r.tipus = VALOR_ASCII;
    r.dimensions = {1};
    r.textos = {text};
    return r;
}

// The GeoKeys as records, and the georeference of the tags as they give it:
// whether it is usable is the caller's to judge.
void AplicaGeoTIFF(const EtiquetesGeoTIFF& e, Imatge& im)
{
    uint16_t tipus_raster = 1;  // PixelIsArea
    const std::vector<uint16_t>& d = e.directori;
    if (d.size() >= 4) {
        const size_t n = std::min<size_t>(d[3], (d.size() - 4) / 4);
        for (size_t k = 0; k < n; ++k) {
            const uint16_t id = d[4 + 4 * k], lloc = d[5 + 4 * k], compte = d[6 + 4 * k], valor = d[7 + 4 * k];
            char clau[80];
            std::snprintf(clau, sizeof clau, "GEOTIFF_NUM::%u::%s", unsigned{id}, NomClauGeoTIFF(id));
            if (lloc == 0) {
                im.registres.push_back(RegistreValors<uint16_t>(clau, VALOR_U16, {valor}));
                if (id == 1025)
                    tipus_raster = valor;
            } else if (lloc == 34736) {
                if (size_t{valor} + compte <= e.dobles.size())
                    im.registres.push_back(RegistreValors(
                        clau, VALOR_DOUBLE,
                        std::vector<double>(e.dobles.begin() + valor, e.dobles.begin() + valor + compte)));
            } else if (lloc == 34737) {
                if (size_t{valor} + compte <= e.ascii.size()) {
                    std::string text = e.ascii.substr(valor, compte);
                    while (!text.empty() && (text.back() == '|' || text.back() == '\0'))
                        text.pop_back();
                    im.registres.push_back(RegistreText(clau, text));
                }
            } else if (lloc == 34735) {
                if (size_t{valor} + compte <= d.size())
                    im.registres.push_back(RegistreValors(
                        clau, VALOR_U16, std::vector<uint16_t>(d.begin() + valor, d.begin() + valor + compte)));
            }
        }
    }
    const bool punt = tipus_raster == 2;  // PixelIsPoint: the tie point is the pixel's centre
    double ox, oy, rx, ry;
    if (e.escala.size() >= 2 && e.punts_enllac.size() >= 6) {
        const double sx = e.escala[0], sy = e.escala[1];
        const double i = e.punts_enllac[0], j = e.punts_enllac[1], x = e.punts_enllac[3], y = e.punts_enllac[4];
        const double centre = punt ? 0.0 : 0.5;
        ox = x + (centre - i) * sx;
        oy = y - (centre - j) * sy;
        rx = sx;
        ry = -sy;
    } else if (e.transformacio.size() >= 16 && e.transformacio[1] == 0 && e.transformacio[4] == 0) {
        const std::vector<double>& m = e.transformacio;
        const double centre = punt ? 0.0 : 0.5;
        rx = m[0];
        ry = m[5];
        ox = m[3] + centre * rx;
        oy = m[7] + centre * ry;
    } else {
        return;
    }
    im.origen_x = ox;
    im.origen_y = oy;
    im.resolucio_x = rx;
    im.resolucio_y = ry;
}

// ---------------------------------------------------------------------------

// Whether the code-blocks of one tile take more than a window may: a small
// file can describe a tile of any size, which every window of it then costs.
bool RajolaMassaGran(const opj_codestream_info_v2_t& info, uint64_t amplada, uint64_t alcada)
{
    if (!info.m_default_tile_info.tccp_info)
        return false;
    const uint64_t w = std::min<uint64_t>(info.tdx, amplada), h = std::min<uint64_t>(info.tdy, alcada);
    uint64_t cost = 0;
    for (uint32_t c = 0; c < info.nbcomps; ++c) {
        const opj_tccp_info_t& t = info.m_default_tile_info.tccp_info[c];
        if (t.cblkw > 31 || t.cblkh > 31)
            return true;
        uint64_t blocs, bytes;
        if (__builtin_mul_overflow((w >> t.cblkw) + 1, (h >> t.cblkh) + 1, &blocs) ||
            __builtin_mul_overflow(blocs + 3 * uint64_t{t.numresolutions}, COST_BLOC_CODI, &bytes) ||
            __builtin_add_overflow(cost, bytes, &cost))
            return true;
    }
    return cost > MIDA_MAXIMA_FINESTRA;
}

int32_t TipusMostra(const opj_image_comp_t& c)
{
    if (c.prec <= 8)
        return c.sgnd ? 2 : 1;
    if (c.prec <= 16)
        return c.sgnd ? 4 : 3;
    return c.sgnd ? 6 : 5;
}

int32_t Obre(Imatge& im, const char* nom)
{
    // The one open of the file; O_NONBLOCK, so that a pipe or a device at
    // the name holds nothing up: only a regular file is read.
    im.fd = open(nom, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (im.fd < 0 || fstat(im.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return LTIC_ERROR_FITXER;
    im.mida = static_cast<uint64_t>(st.st_size);
    im.format = DetectaFormat(im.fd);
    if (im.format == OPJ_CODEC_UNKNOWN)
        return LTIC_ERROR_FORMAT;
    if (CapcaleraMassaGran(im))
        return LTIC_MASSA_GRAN;
    Descodificador d;
    if (!ObreDescodificador(d, im, 0))
        return LTIC_ERROR_FORMAT;
    const opj_image_t* i = d.imatge;
    if (i->numcomps == 0 || i->numcomps > 0xFFFF || !i->comps || i->x1 <= i->x0 || i->y1 <= i->y0)
        return LTIC_ERROR_FORMAT;
    for (uint32_t c = 0; c < i->numcomps; ++c) {
        const opj_image_comp_t& k = i->comps[c];
        // Bands of other sizes (subsampled) or of mixed types are not offered.
        if (k.dx != 1 || k.dy != 1 || k.prec == 0 || k.prec > 32 || k.prec != i->comps[0].prec ||
            k.sgnd != i->comps[0].sgnd)
            return LTIC_ERROR_FORMAT;
    }
    im.x0 = i->x0;
    im.y0 = i->y0;
    im.x1 = i->x1;
    im.y1 = i->y1;
    im.bandes = static_cast<uint16_t>(i->numcomps);
    im.tipus_mostra = TipusMostra(i->comps[0]);
    if (i->numcomps == 1)
        im.espai_color = 1;
    else if (i->numcomps == 3 && i->color_space != OPJ_CLRSPC_SYCC && i->color_space != OPJ_CLRSPC_EYCC &&
             i->color_space != OPJ_CLRSPC_GRAY)
        im.espai_color = 2;
    else if (i->numcomps == 4 && i->color_space == OPJ_CLRSPC_CMYK)
        im.espai_color = 4;
    else
        im.espai_color = 8;

    opj_codestream_info_v2_t* info = opj_get_cstr_info(d.codec);
    if (!info)
        return LTIC_ERROR_FORMAT;
    uint32_t resolucions = 33;
    if (info->m_default_tile_info.tccp_info)
        for (uint32_t c = 0; c < info->nbcomps; ++c)
            resolucions = std::min(resolucions, info->m_default_tile_info.tccp_info[c].numresolutions);
    const uint32_t alcada = im.y1 - im.y0;
    im.alcada_rajola = std::min(info->tdy, alcada);
    const bool massa_gran = RajolaMassaGran(*info, im.x1 - im.x0, alcada);
    opj_destroy_cstr_info(&info);
    if (massa_gran)
        return LTIC_MASSA_GRAN;
    if (resolucions == 0 || resolucions > 33)
        return LTIC_ERROR_FORMAT;
    im.resolucions = resolucions;

    const uint32_t amplada = im.x1 - im.x0;
    im.origen_x = 0.5;
    im.origen_y = alcada - 0.5;
    im.registres.push_back(RegistreValors<uint32_t>("IMAGE::WIDTH", VALOR_U32, {amplada}));
    im.registres.push_back(RegistreValors<uint32_t>("IMAGE::HEIGHT", VALOR_U32, {alcada}));
    im.registres.push_back(RegistreValors<uint16_t>("IMAGE::NUM_BANDS", VALOR_U16, {im.bandes}));
    im.registres.push_back(RegistreValors<uint32_t>("IMAGE::COMPRESSION_BLOCK_SIZE", VALOR_U32, {im.alcada_rajola}));
    im.registres.push_back(RegistreValors<uint32_t>("IMAGE::NUM_RESOLUTION_LEVELS", VALOR_U32, {im.resolucions}));
    if (im.format == OPJ_CODEC_JP2) {
        // A GeoJP2 box that gives no georeference (unreadable, or without a
        // scale and tie point or a north-up matrix) leaves it not a number.
        if (const std::optional<std::vector<unsigned char>> geojp2 = LlegeixCaixaGeoJP2(im)) {
            im.origen_x = im.origen_y = im.resolucio_x = im.resolucio_y = std::numeric_limits<double>::quiet_NaN();
            EtiquetesGeoTIFF e;
            if (LlegeixEtiquetesGeoTIFF(*geojp2, e))
                AplicaGeoTIFF(e, im);
        }
    }
    im.registres.push_back(
        RegistreValors<double>("IMAGE::XY_ORIGIN", VALOR_DOUBLE, {im.origen_x, im.origen_y}));
    im.registres.push_back(
        RegistreValors<double>("IMAGE::XY_RESOLUTION", VALOR_DOUBLE, {im.resolucio_x, im.resolucio_y}));
    for (Registre& r : im.registres) {
        r.punters.clear();
        for (const std::string& t : r.textos)
            r.punters.push_back(t.c_str());
    }
    return LTIC_CORRECTE;
}

int32_t ObreFitxer(LticImatge* imatge, const char* nom)
{
    if (!imatge || !nom)
        return LTIC_ERROR_ARGUMENT;
    *imatge = nullptr;
    std::unique_ptr<Imatge> im(new (std::nothrow) Imatge);
    if (!im)
        return LTIC_ERROR_MEMORIA;
    int32_t r;
    try {
        r = Obre(*im, nom);
    } catch (const std::bad_alloc&) {
        r = LTIC_ERROR_MEMORIA;
    }
    if (r != LTIC_CORRECTE)
        return r;
    std::lock_guard<std::mutex> bloqueig(mutex_imatges);
    imatges_obertes.insert(im.get());
    *imatge = im.release();
    return LTIC_CORRECTE;
}

bool EsEnter(double v) { return std::isfinite(v) && v >= 0 && v <= 4294967295.0 && std::floor(v) == v; }

uint64_t DivideiArrodoneixAmunt(uint64_t a, uint32_t r) { return (a + (uint64_t{1} << r) - 1) >> r; }

template <typename T>
void Copia(const OPJ_INT32* font, T* desti, uint64_t n)
{
    for (uint64_t k = 0; k < n; ++k)
        desti[k] = static_cast<T>(font[k]);
}

// The area gx0..gx1 x gy0..gy1 of the reference grid decoded at the
// reduction into d, with the bands the header announced.
int32_t DescodificaArea(Descodificador& d, const Imatge& im, uint32_t reduccio, uint64_t gx0, uint64_t gy0,
                        uint64_t gx1, uint64_t gy1)
{
    if (!ObreDescodificador(d, im, reduccio))
        return LTIC_ERROR_FITXER;
    if (d.imatge->numcomps != im.bandes)
        return LTIC_ERROR_FORMAT;
    if (!opj_set_decode_area(d.codec, d.imatge, static_cast<OPJ_INT32>(gx0), static_cast<OPJ_INT32>(gy0),
                             static_cast<OPJ_INT32>(gx1), static_cast<OPJ_INT32>(gy1)) ||
        !opj_decode(d.codec, d.flux, d.imatge) || !opj_end_decompress(d.codec, d.flux))
        return LTIC_ERROR_DESCODIFICACIO;
    // A palette or channel definitions may have changed the bands: only the
    // bands the header announced are given.
    if (d.imatge->numcomps != im.bandes)
        return LTIC_ERROR_FORMAT;
    return LTIC_CORRECTE;
}

int32_t Descodifica(const Imatge& im, double x, double y, double amplada, double alcada, double magnificacio,
                    void** buffers)
{
    if (!EsEnter(x) || !EsEnter(y) || !EsEnter(amplada) || !EsEnter(alcada) || amplada < 1 || alcada < 1 ||
        !buffers || !std::isfinite(magnificacio) || magnificacio <= 0)
        return LTIC_ERROR_ARGUMENT;
    for (uint16_t b = 0; b < im.bandes; ++b)
        if (!buffers[b])
            return LTIC_ERROR_ARGUMENT;
    const double nivell = -std::log2(magnificacio);
    const long r = std::lround(nivell);
    if (r < 0 || static_cast<uint32_t>(r) >= im.resolucions || std::fabs(nivell - r) > 1e-9)
        return LTIC_ERROR_ARGUMENT;
    const uint32_t reduccio = static_cast<uint32_t>(r);
    // The window on the scaled image, then on the reference grid.
    const uint64_t bx = DivideiArrodoneixAmunt(im.x0, reduccio), by = DivideiArrodoneixAmunt(im.y0, reduccio);
    const uint64_t ample = DivideiArrodoneixAmunt(im.x1, reduccio) - bx;
    const uint64_t alt = DivideiArrodoneixAmunt(im.y1, reduccio) - by;
    const uint64_t cx = static_cast<uint64_t>(x), cy = static_cast<uint64_t>(y);
    const uint64_t w = static_cast<uint64_t>(amplada), h = static_cast<uint64_t>(alcada);
    if (cx + w > ample || cy + h > alt)
        return LTIC_ERROR_ARGUMENT;
    // OpenJPEG holds the window's samples in 32 bits.
    uint64_t mostres;
    if (__builtin_mul_overflow(w, h, &mostres) || mostres > MIDA_MAXIMA_FINESTRA / 4 / std::max<uint16_t>(im.bandes, 1))
        return LTIC_MASSA_GRAN;
    const uint64_t gx0 = std::max<uint64_t>(im.x0, (bx + cx) << reduccio);
    const uint64_t gy0 = std::max<uint64_t>(im.y0, (by + cy) << reduccio);
    const uint64_t gx1 = std::min<uint64_t>(im.x1, (bx + cx + w) << reduccio);
    const uint64_t gy1 = std::min<uint64_t>(im.y1, (by + cy + h) << reduccio);

    const bool sencera = cx == 0 && cy == 0 && w == ample && h == alt;
    Descodificador d;
    int32_t resultat = DescodificaArea(d, im, reduccio, gx0, gy0, gx1, gy1);
    // The window's place in what was decoded, and that one's width.
    uint64_t ox = 0, oy = 0, amplada_font = w, alcada_font = h;
    if (resultat == LTIC_ERROR_DESCODIFICACIO && !sencera) {
        // OpenJPEG refuses some windows of images it decodes whole (a window
        // on tiles that have no tile-parts): the whole image at the same
        // scale, where it fits, and the window cut from it.
        uint64_t totes;
        if (__builtin_mul_overflow(ample, alt, &totes) ||
            totes > MIDA_MAXIMA_FINESTRA / 4 / std::max<uint16_t>(im.bandes, 1))
            return LTIC_ERROR_DESCODIFICACIO;
        Descodificador tota;
        resultat = DescodificaArea(tota, im, reduccio, im.x0, im.y0, im.x1, im.y1);
        if (resultat != LTIC_CORRECTE)
            return resultat;
        std::swap(d.flux, tota.flux);
        std::swap(d.codec, tota.codec);
        std::swap(d.imatge, tota.imatge);
        ox = cx;
        oy = cy;
        amplada_font = ample;
        alcada_font = alt;
    }
    if (resultat != LTIC_CORRECTE)
        return resultat;
    for (uint16_t b = 0; b < im.bandes; ++b) {
        const opj_image_comp_t& c = d.imatge->comps[b];
        if (c.w != amplada_font || c.h != alcada_font || !c.data || TipusMostra(c) != im.tipus_mostra)
            return LTIC_ERROR_DESCODIFICACIO;
    }
    for (uint16_t b = 0; b < im.bandes; ++b)
        for (uint64_t y = 0; y < h; ++y) {
            const OPJ_INT32* font = d.imatge->comps[b].data + (oy + y) * amplada_font + ox;
            const size_t k = static_cast<size_t>(y * w);
            switch (im.tipus_mostra) {
                case 1: Copia<uint8_t>(font, static_cast<uint8_t*>(buffers[b]) + k, w); break;
                case 2: Copia<int8_t>(font, static_cast<int8_t*>(buffers[b]) + k, w); break;
                case 3: Copia<uint16_t>(font, static_cast<uint16_t*>(buffers[b]) + k, w); break;
                case 4: Copia<int16_t>(font, static_cast<int16_t*>(buffers[b]) + k, w); break;
                case 5: Copia<uint32_t>(font, static_cast<uint32_t*>(buffers[b]) + k, w); break;
                default: Copia<int32_t>(font, static_cast<int32_t*>(buffers[b]) + k, w); break;
            }
        }
    return LTIC_CORRECTE;
}

}  // namespace

EXPORTA int32_t ltic_openMrSIDImageFile(LticImatge* imatge, const char* nom)
{
    if (imatge)
        *imatge = nullptr;
    if (!imatge || !nom)
        return LTIC_ERROR_ARGUMENT;
    // No free decoder of MrSID exists: such images are not offered here.
    return LTIC_NO_SUPORTAT;
}

EXPORTA int32_t ltic_openJP2ImageFile(LticImatge* imatge, const char* nom) { return ObreFitxer(imatge, nom); }

EXPORTA int32_t ltic_closeImage(LticImatge imatge)
{
    std::lock_guard<std::mutex> bloqueig(mutex_imatges);
    auto* im = static_cast<Imatge*>(imatge);
    if (!im || !imatges_obertes.erase(im))
        return LTIC_ERROR_ARGUMENT;
    delete im;
    return LTIC_CORRECTE;
}

EXPORTA uint32_t ltic_getWidth(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->x1 - im->x0 : 0;
}

EXPORTA uint32_t ltic_getHeight(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->y1 - im->y0 : 0;
}

EXPORTA int32_t ltic_getColorSpace(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->espai_color : 0;
}

EXPORTA uint16_t ltic_getNumBands(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->bandes : 0;
}

EXPORTA int32_t ltic_getDataType(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->tipus_mostra : 0;
}

EXPORTA double ltic_getMinMagnification(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? std::ldexp(1.0, -static_cast<int>(im->resolucions - 1)) : 0;
}

EXPORTA double ltic_getMaxMagnification(LticImatge h) { return Valida(h) ? 1.0 : 0; }

EXPORTA double ltic_getGeoXOrigin(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->origen_x : 0;
}

EXPORTA double ltic_getGeoYOrigin(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->origen_y : 0;
}

EXPORTA double ltic_getGeoXResolution(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->resolucio_x : 0;
}

EXPORTA double ltic_getGeoYResolution(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? im->resolucio_y : 0;
}

EXPORTA int32_t ltic_decode(LticImatge h, double x, double y, double amplada, double alcada, double magnificacio,
                            void** buffers)
{
    const Imatge* im = Valida(h);
    if (!im)
        return LTIC_ERROR_ARGUMENT;
    try {
        return Descodifica(*im, x, y, amplada, alcada, magnificacio, buffers);
    } catch (const std::bad_alloc&) {
        return LTIC_ERROR_MEMORIA;
    }
}

EXPORTA uint32_t ltic_getNumMetadataRecords(LticImatge h)
{
    const Imatge* im = Valida(h);
    return im ? static_cast<uint32_t>(im->registres.size()) : 0;
}

EXPORTA int32_t ltic_getMetadataRecord(LticImatge h, uint32_t index, const char** clau, int32_t* tipus,
                                       uint32_t* n_dimensions, const uint32_t** dimensions, const void** valors)
{
    const Imatge* im = Valida(h);
    if (!im || index >= im->registres.size() || !clau || !tipus || !n_dimensions || !dimensions || !valors)
        return LTIC_ERROR_ARGUMENT;
    const Registre& r = im->registres[index];
    *clau = r.clau.c_str();
    *tipus = r.tipus;
    *n_dimensions = static_cast<uint32_t>(r.dimensions.size());
    *dimensions = r.dimensions.data();
    *valors = r.tipus == VALOR_ASCII ? static_cast<const void*>(r.punters.data())
                                     : static_cast<const void*>(r.dades.data());
    return LTIC_CORRECTE;
}
