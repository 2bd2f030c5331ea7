/*
 * Reads MrSID and JPEG 2000 images through a decoding layer loaded at run time. ObreImatgeMrSID
 * chooses the kind of image, has CarregaDLLMrSID load the layer if its SHA-256 is the pinned one,
 * and fills an ImatgeMrSID with sizes and georeference; the other calls work on that image until
 * TancaImatgeMrSID. The layer's handle and functions sit in the shared DLLMrSID. Decoding goes
 * through Descodifica, whose windows are in pixels of the magnified image. Row reading keeps its
 * place in SeguentFila, with a block of decoded rows once PreparaBlocFilesMrSID has been called.
 * The rest turns records into text, map rectangles into windows and bitmaps, and files into raster
 * metadata.
 */
#include "imatges/mrsid.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include <unistd.h>

#include "base/majuscules.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/web.h"
#include "imatges/resum_dsdk.h"
#include "georef/idofic.h"
#include "georef/unitats_sr.h"
#include "dbf/bandes.h"
#include "plataforma/biblioteques.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

// One layer serves all the images. A null Biblioteca means not loaded, and the function pointers
// are to be used only after CarregaDLLMrSID has returned 0.
EstatDLLMrSID DLLMrSID;

namespace {

// The error text of the system added to a message keeps at most this much.
constexpr size_t MAX_TEXT_ERROR_SISTEMA = 512;
// Rows per block when the image gives no compression block size.
constexpr uint32_t FILES_PER_BLOC_DEFECTE = 128;
// A block of rows is made of fewer rows when it would take more than this
// (one tile of a large untiled image is the whole image); the decoding layer
// holds the block's samples in 32 bits besides, so both fit in memory.
constexpr uint64_t MIDA_MAXIMA_BLOC = uint64_t{256} << 20;
// No band buffer or bitmap of more than this is asked of the allocator.
constexpr uint64_t MIDA_MAXIMA_BUFFER = uint64_t{1} << 30;
// Absolute bound under which a coordinate or a distance counts as zero. It equals 25 machine
// epsilons, the factor that Refusat applies relatively to larger values.
constexpr double TOLERANCIA_ZERO = 5.551115e-15;
// Doublings of a magnification before it is taken as settled.
constexpr int MAX_DOBLATGES = 64;

// ---------------------------------------------------------------------------
// SHA-256 (FIPS 180-4), for the digest published with a downloaded library.

class Sha256 {
public:
    Sha256() { estat_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}; }
    // Fills the 64-byte block and hashes it each time it is full, so the input may come in pieces
    // of any length: 100 bytes hash one block and leave 36 waiting.
    void Afegeix(const unsigned char* p, size_t n)
    {
        total_ += n;
        while (n > 0) {
            const size_t k = std::min(n, sizeof bloc_ - ple_);
            std::memcpy(bloc_ + ple_, p, k);
            ple_ += k;
            p += k;
            n -= k;
            if (ple_ == sizeof bloc_) {
                Processa(bloc_);
                ple_ = 0;
            }
        }
    }
    // Adds the padding through Afegeix and so spends the object: a second call, or more data after
    // this one, would not give the digest of the data.
    std::string Hex()
    {
        // Taken before the padding, which Afegeix also counts in total_.
        const uint64_t bits = total_ * 8;
        const unsigned char u = 0x80;
        Afegeix(&u, 1);
        const unsigned char zero[64] = {};
        // Zeros up to byte 56 of a block leave room for the 8 bytes of length. After a 3-byte text
        // and the 0x80, ple_ is 4 and 52 zeros follow; with ple_ at 60, 120 - 60 = 60 zeros finish
        // this block and reach byte 56 of the next. At most 63 are needed, which the array covers.
        Afegeix(zero, (ple_ <= 56 ? 56 - ple_ : 120 - ple_));
        unsigned char longitud[8];
        // The length in bits goes most significant byte first, and these 8 bytes complete the last
        // block, so estat_ is final when it is printed.
        for (int i = 0; i < 8; ++i)
            longitud[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        Afegeix(longitud, 8);
        std::string r;
        for (uint32_t v : estat_)
            r += FormataCadena("%08x", v);
        return r;
    }

private:
    // n must lie between 1 and 31: a shift by 32 bits is undefined for this type.
    static uint32_t Rot(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    void Processa(const unsigned char* b)
    {
        static constexpr uint32_t K[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // Words are read as big-endian whatever the machine's own order.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t{b[4 * i]} << 24) | (uint32_t{b[4 * i + 1]} << 16) | (uint32_t{b[4 * i + 2]} << 8) |
                   b[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rot(w[i - 15], 7) ^ Rot(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rot(w[i - 2], 17) ^ Rot(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Working copies: the rounds change them while estat_ keeps the state that they are added
        // to at the end.
        auto [a, b2, c, d, e, f, g, h] = estat_;
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rot(e, 6) ^ Rot(e, 11) ^ Rot(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const uint32_t t2 = (Rot(a, 2) ^ Rot(a, 13) ^ Rot(a, 22)) + ((a & b2) ^ (a & c) ^ (b2 & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b2;
            b2 = a;
            a = t1 + t2;
        }
        const std::array<uint32_t, 8> v = {a, b2, c, d, e, f, g, h};
        for (int i = 0; i < 8; ++i)
            estat_[i] += v[i];
    }
    std::array<uint32_t, 8> estat_{};
    unsigned char bloc_[64] = {};
    // Bytes waiting in bloc_, from 0 to 63 between calls, since a full block is hashed at once.
    size_t ple_ = 0;
    uint64_t total_ = 0;
};

// The SHA-256 of what a descriptor holds, from its start, in lower-case
// hexadecimal; "" when it cannot be read.
std::string ResumDescriptor(int fd)
{
    Sha256 s;
    std::vector<unsigned char> b(1 << 16);
    off_t posicio = 0;
    for (;;) {
        // Reading by position leaves the descriptor's own offset alone, so it can be handed on to
        // the loader as it was.
        const ssize_t n = pread(fd, b.data(), b.size(), posicio);
        if (n < 0 && errno == EINTR)
            continue;
        // The partial digest is dropped, since it would describe only the part that was read.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        s.Afegeix(b.data(), static_cast<size_t>(n));
        posicio += n;
    }
    return s.Hex();
}

// ---------------------------------------------------------------------------
// Loading the layer.

std::string TextErrorSistema(std::string error)
{
    // The cut is made before the conversion, so the limit counts the bytes of the system's text
    // and not those of the result.
    if (error.size() > MAX_TEXT_ERROR_SISTEMA)
        error.resize(MAX_TEXT_ERROR_SISTEMA);
    return ConversorsJocCarac.JocCaracANSIAPrograma(error);
}

// When the layer's file is at none of the places it is looked for: which
// file, and where it was looked for (one place a line).
std::optional<std::string> CapaAbsent()
{
    std::string objecte, llocs;
    for (const std::string& lloc : DonaLlocsBiblioteca(NOM_DLL_MRSID)) {
        const std::string nom = NomLinuxAPrograma(lloc);
        // Anything standing at one of the places means that the layer is not missing, even if it
        // cannot be loaded; CarregaDLLMrSID relies on this to decide whether to offer a download.
        if (ExisteixFitxerPlataforma(nom))
            return std::nullopt;
        // The file name shown is that of the first place in the list.
        if (objecte.empty())
            objecte = DonaNomSenseAdreca(nom);
        llocs += "\n  " + nom;
    }
    return FormataStb(msg::Capa_descodificacio_s_absent_s, objecte.c_str(), llocs.c_str());
}

// A digest line as sha256sum writes it: 64 hexadecimal digits, two blanks,
// the file's name and the end of the line; no more is read of the answer.
constexpr uint64_t MIDA_MAXIMA_RESUM = 64 + 2 + std::char_traits<char>::length(NOM_DLL_MRSID) + 2;
constexpr unsigned TEMPS_MAXIM_RESUM = 60;

// Whether the digest published at the address and the downloaded body's
// (the descriptor of its private file) are both the one this program was
// built with: the server tells which layer it offers, the pin says which
// one is taken.
bool VerificaDLLDescarregada(int fd, const std::string& url_resum)
{
    const std::string temporal = CreaNomFitxerTemporal("dsdk", ".sha");
    if (temporal.empty())
        return false;
    const int r = DescarregaURL(temporal, nullptr, url_resum,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE, nullptr,
                                0, LimitsDescarrega{MIDA_MAXIMA_RESUM, TEMPS_MAXIM_RESUM});
    std::string publicat;
    if (std::FILE* f = ObreFitxer(temporal, "rb")) {
        char b[MIDA_MAXIMA_RESUM];
        publicat.assign(b, std::fread(b, 1, sizeof b, f));
        std::fclose(f);
    }
    // Removed before any result is judged, so that none of the exits below leaves the temporary
    // file behind.
    EsborraFitxer(temporal);
    if (r != 0)
        return false;
    // The first word of the text, 64 hexadecimal digits.
    const size_t inici = publicat.find_first_not_of(" \t\r\n");
    if (inici == std::string::npos)
        return false;
    std::string resum = publicat.substr(inici, 64);
    // Digits are lowered while they are checked, so a digest published in capitals still compares
    // equal.
    for (char& c : resum) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A shorter word is refused, and so is a longer one: after the 64 digits the text must end or
    // go on with a blank.
    if (resum.size() != 64 || (publicat.size() > inici + 64 &&
                               !std::isspace(static_cast<unsigned char>(publicat[inici + 64]))))
        return false;
    // The published digest is compared first, so the downloaded body is only read and hashed when
    // the server offers the layer this program expects.
    if (resum != RESUM_CAPA_DESCODIFICACIO)
        return false;
    return ResumDescriptor(fd) == RESUM_CAPA_DESCODIFICACIO;
}

// Offers to download the layer from the update server, over https only:
// true when a copy was downloaded and verified. The copy is checked in a
// private file without a name and takes the layer's name only once its
// digest is the pinned one; one that fails is dropped, and whatever stood at
// the layer's name stays.
bool DescarregaDLLMrSID()
{
    std::string servidor = LlegeixValorSistema(SECCIO_SERVIDOR_ACTUALITZACIONS, CLAU_SERVIDOR_ACTUALITZACIONS, "");
    TreuBlancsExtrems(servidor);
    // Trailing slashes go because the paths added below to form the addresses are joined without a
    // check for a double one.
    while (!servidor.empty() && servidor.back() == '/')
        servidor.pop_back();
    if (servidor.empty())
        return false;
    // Only an address without a scheme gets https. One that names another scheme keeps it and is
    // refused below with a message.
    if (servidor.find("://") == std::string::npos)
        servidor = "https://" + servidor;
    if (CarregaWinInet() != 0)
        return false;
    if (EsquemaURL(servidor) != "https") {
        MostraMissatgeError(FormataStb(msg::Adreca_s_no_https_codi, servidor.c_str()));
        return false;
    }
    const int idioma = DonaIdiomaStb();
    // The advice page exists in three languages; any language other than Catalan or Spanish gets
    // the English one.
    const char* carpeta = idioma == IDIOMA_CATALA ? "cat" : idioma == IDIOMA_CASTELLA ? "spa" : "eng";
    const std::string url = servidor + CAMI_DLL_MRSID_SERVIDOR;
    const std::string consell = servidor + "/vxupdate/v5/dlls/" + carpeta + "/index.htm";
    const std::string desti = NomLinuxAPrograma(DonaCamiBiblioteca(NOM_DLL_MRSID));
    if (desti.empty())
        return false;
    // The check runs on the descriptor of the downloaded body and fetches the digest from the same
    // address with the digest's extension added.
    const int r = DescarregaFitxerComprovat(DonaFinestraActiva(), desti, url, consell, DESCARREGA_PREGUNTA,
                                            [&](int fd) { return VerificaDLLDescarregada(fd, url + EXTENSIO_RESUM_DLL); });
    if (r == 2)
        MostraMissatgeError(FormataStb(msg::Biblioteca_s_no_verificada_esborrada, desti.c_str()));
    // Only 0 counts as a verified copy; any other result leaves the caller without a layer.
    return r == 0;
}

// Loads the layer once its file is checked, from the very file checked: no
// other user can write it or its folder, and its SHA-256 is the one this
// build pinned (the layer it made and installs; a copy from the update
// server must be the same). Null with the system's reason in `error`, or
// with the refusal's message in `refus`: a copy refused, or the build's own
// layer that the loader cannot load (a library it needs is missing), which
// is reported with the loader's reason and left where it is.
void* CarregaCapaComprovada(std::string& error, std::string& refus)
{
    std::string cami;
    bool altres = false;
    const int fd = ObreBibliotecaPerComprovar(NOM_DLL_MRSID, cami, error, altres);
    const std::string nom = NomLinuxAPrograma(cami);
    if (fd < 0) {
        // Only this refusal fills refus. Other failures to open leave just the system's reason in
        // error, and the caller may then find that the layer is missing.
        if (altres)
            refus = FormataStb(msg::Capa_s_escrivible_altres_usuaris, nom.c_str());
        return nullptr;
    }
    void* h = nullptr;
    // The digest is taken from the same descriptor that is loaded below, so exchanging the file
    // under its name between the two steps does not change what gets loaded.
    if (ResumDescriptor(fd) != RESUM_CAPA_DESCODIFICACIO) {
        refus = FormataStb(msg::Capa_s_no_es_la_del_programa, nom.c_str());
    } else {
        h = CarregaBibliotecaDescriptor(fd, error);
        if (!h)
            refus = FormataStb(msg::Capa_s_no_es_pot_carregar_s, nom.c_str(), TextErrorSistema(error).c_str());
    }
    // Closed on both paths. The loaded library does not need the descriptor any more.
    close(fd);
    return h;
}

// Looks up one function and stores it with the pointer type deduced from the field. A missing name
// is reported with the system's reason and leaves the field untouched.
template <typename F>
bool Resol(void* biblioteca, const char* nom, F& funcio)
{
    std::string error;
    void* p = DonaFuncioBiblioteca(biblioteca, nom, error);
    if (!p) {
        const std::string crida = std::string("GetProcAddress(hLib, ") + nom + ")";
        MostraMissatgeError(FormataCadena("%s:\n%s", crida.c_str(), TextErrorSistema(error).c_str()));
        return false;
    }
    funcio = reinterpret_cast<F>(p);
    return true;
}

// The chain stops at the first function that is missing, so the user sees one message and not one
// for each name. The fields resolved before it stay set until the caller releases the layer.
bool ResolFuncions(void* h, FuncionsDLLMrSID& f)
{
    return Resol(h, "ltic_openMrSIDImageFile", f.ltic_openMrSIDImageFile) &&
           Resol(h, "ltic_openJP2ImageFile", f.ltic_openJP2ImageFile) &&
           Resol(h, "ltic_closeImage", f.ltic_closeImage) && Resol(h, "ltic_getWidth", f.ltic_getWidth) &&
           Resol(h, "ltic_getHeight", f.ltic_getHeight) && Resol(h, "ltic_getColorSpace", f.ltic_getColorSpace) &&
           Resol(h, "ltic_getNumBands", f.ltic_getNumBands) && Resol(h, "ltic_getDataType", f.ltic_getDataType) &&
           Resol(h, "ltic_getMinMagnification", f.ltic_getMinMagnification) &&
           Resol(h, "ltic_getMaxMagnification", f.ltic_getMaxMagnification) &&
           Resol(h, "ltic_getGeoXOrigin", f.ltic_getGeoXOrigin) &&
           Resol(h, "ltic_getGeoYOrigin", f.ltic_getGeoYOrigin) &&
           Resol(h, "ltic_getGeoXResolution", f.ltic_getGeoXResolution) &&
           Resol(h, "ltic_getGeoYResolution", f.ltic_getGeoYResolution) && Resol(h, "ltic_decode", f.ltic_decode) &&
           Resol(h, "ltic_getNumMetadataRecords", f.ltic_getNumMetadataRecords) &&
           Resol(h, "ltic_getMetadataRecord", f.ltic_getMetadataRecord);
}

// ---------------------------------------------------------------------------

// a x b x c x d in 64 bits, or none past the largest buffer.
std::optional<uint64_t> MidaBuffer(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    // Each product is checked before the next one is formed. A plane of 65536 x 65536 one-byte
    // samples is 2^32 bytes and gives none, while a factor of zero gives 0, which is a valid size.
    uint64_t r;
    if (__builtin_mul_overflow(a, b, &r) || __builtin_mul_overflow(r, c, &r) || __builtin_mul_overflow(r, d, &r) ||
        r > MIDA_MAXIMA_BUFFER)
        return std::nullopt;
    return r;
}

// The common way to the layer's decoder. The corner x, y and the size w, h are in pixels of the
// image magnified by m: at 0.5, an image of 1000 columns has 500. The result is the layer's code,
// 0 for success, and no message is shown here.
int32_t Descodifica(const ImatgeMrSID* im, double x, double y, double w, double h, double m,
                    unsigned char* const* buffers)
{
    // The layer takes an array of untyped pointers, so the caller's are copied into one; buffers
    // must hold at least NBandes of them.
    std::vector<void*> punters(buffers, buffers + im->NBandes);
    return DLLMrSID.Funcions.ltic_decode(im->Imatge, x, y, w, h, m, punters.data());
}

// Shows the general reading error and returns 1, so that callers can report and fail in one
// statement. RefusaMassaGran is used in the same way.
int ErrorLectura()
{
    MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
    return 1;
}

int RefusaMassaGran(const ImatgeMrSID* im)
{
    MostraMissatgeError(FormataStb(msg::Imatge_s_malmesa_o_massa_gran, im->Nom.c_str()));
    return 1;
}

// A failed decode: too large for the layer's memory, or message 19.
int ErrorDescodificacio(const ImatgeMrSID* im, int32_t codi)
{
    return codi == LTIC_MASSA_GRAN || codi == LTIC_ERROR_MEMORIA ? RefusaMassaGran(im) : ErrorLectura();
}

// Bytes of one row of every band.
uint64_t MidaFila(const ImatgeMrSID* im)
{
    // Widened to 64 bits before multiplying. An unknown sample type makes the result 0, so users
    // of this value must guard a division by it.
    return uint64_t{im->Amplada} * DonaBytesPerMostraMrSID(im->TipusMostra) * std::max<uint64_t>(im->NBandes, 1);
}

// Decodes the block of rows from the next row on into the held buffers.
int DescodificaBloc(ImatgeMrSID* im)
{
    // First 1 and last 0 form an empty range: no row number lies inside it, so if the decode
    // fails, LlegeixFilaMrSID will not serve stale rows from the buffers.
    im->PrimeraFila = 1;
    im->DarreraFila = 0;
    if (im->SeguentFila >= im->Alcada)
        return ErrorLectura();
    // The last block may be short: with 1000 rows in blocks of 128, the one that starts at row 896
    // has 104.
    const uint32_t n = std::min(im->FilesPerBloc, im->Alcada - im->SeguentFila);
    // The buffers were sized for the rows left when they were made, so a block that would need
    // more than they hold is refused before the layer writes into them.
    if (n > im->BuffersBandes->Bloc.size() / std::max<uint64_t>(MidaFila(im), 1))
        return ErrorLectura();
    if (const int32_t r = Descodifica(im, 0, im->SeguentFila, im->Amplada, n, 1.0, im->BuffersBandes->Punters()))
        return ErrorDescodificacio(im, r);
    // The range is set only after a good decode. SeguentFila does not move here; LlegeixFilaMrSID
    // advances it row by row.
    im->PrimeraFila = im->SeguentFila;
    im->DarreraFila = im->SeguentFila + n - 1;
    return 0;
}

// A window is asked for by its magnification times the X cell size, which
// the decode divides back: every cell size, at every magnification the image
// offers, must be a normal number for that to give the magnification again,
// and the envelope must be finite. Otherwise the georeference is damaged.
bool GeoreferenciaValida(const ImatgeMrSID* im, double min_m, double max_m)
{
    // A normal number is neither zero, subnormal, infinite nor NaN. Testing the two ends of the
    // magnification range covers the products between them.
    for (const double r : {im->ResolucioX, im->ResolucioY})
        if (!std::isnormal(r) || !std::isnormal(r * min_m) || !std::isnormal(r * max_m))
            return false;
    for (const double v : {im->OrigenX, im->OrigenY, im->MinX, im->MaxX, im->MinY, im->MaxY})
        if (!std::isfinite(v))
            return false;
    return true;
}

// The envelope of the image's georeference, the origin at the centre of the
// upper-left pixel.
void CalculaEnvolupant(ImatgeMrSID* im)
{
    // The Y cell size is negative for an image with north at the top, so the rows go down from
    // MaxY. With origin (0.5, 49.5), cells of 1 and -1 and 100 x 50 pixels, the envelope is 0 to
    // 100 by 0 to 50.
    im->MinX = im->OrigenX - im->ResolucioX * 0.5;
    im->MaxX = im->OrigenX + im->ResolucioX * (im->Amplada - 0.5);
    im->MinY = im->OrigenY + im->ResolucioY * (im->Alcada - 0.5);
    im->MaxY = im->OrigenY - im->ResolucioY * 0.5;
}

}  // namespace

// Judges by content alone. Each length is tested before its comparison, so a short or empty input
// is fine and gives IMATGE_SEGONS_EXTENSIO, which tells the caller to try the extension.
int TipusImatgeSegonsSignatura(const unsigned char* bytes, size_t n)
{
    static const unsigned char JP2[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    static const unsigned char J2K[4] = {0xFF, 0x4F, 0xFF, 0x51};
    if (n >= sizeof JP2 && std::memcmp(bytes, JP2, sizeof JP2) == 0)
        return IMATGE_JPEG2000;
    if (n >= sizeof J2K && std::memcmp(bytes, J2K, sizeof J2K) == 0)
        return IMATGE_JPEG2000;
    if (n >= 4 && std::memcmp(bytes, "msid", 4) == 0)
        return IMATGE_MRSID;
    return IMATGE_SEGONS_EXTENSIO;
}

// Takes the extension without its dot, in any case of letters. IMATGE_SEGONS_EXTENSIO here means
// that the extension is unknown too.
int TipusImatgeSegonsExtensio(const std::string& extensio)
{
    if (IgualsSenseMajusculesANSI(extensio, "SID"))
        return IMATGE_MRSID;
    for (const char* e : {"JP2", "J2C", "J2K", "JPC", "JPX"})
        if (IgualsSenseMajusculesANSI(extensio, e))
            return IMATGE_JPEG2000;
    return IMATGE_SEGONS_EXTENSIO;
}

// Codes of image samples, not of metadata values, which have their own list: code 7 is 4 bytes
// here but 8 in FormataValor. An unknown code gives 0, and sizes computed from it become 0.
uint32_t DonaBytesPerMostraMrSID(int32_t tipus)
{
    switch (tipus) {
        case 1: case 2: return 1;
        case 3: case 4: return 2;
        case 5: case 6: case 7: return 4;
        case 8: return 8;
        default: return 0;
    }
}

// Loads the layer once: later calls find the handle and return 0. After a failure nothing is kept,
// so the next call tries again from the start.
int CarregaDLLMrSID()
{
    if (DLLMrSID.Biblioteca)
        return 0;
    std::string error, refus;
    void* h = CarregaCapaComprovada(error, refus);
    // Only a missing layer is offered for download: a copy that is there
    // but refused, or that cannot be loaded, or anything else at its name
    // (a folder, a pipe) is reported, never replaced. A downloaded copy is
    // checked again as it is loaded.
    if (!h && refus.empty() && CapaAbsent() && DescarregaDLLMrSID())
        h = CarregaCapaComprovada(error, refus);
    if (!h) {
        std::string text = FormataStb(msg::No_puc_obrir_s, NOM_DLL_MRSID);
        text += '\n';
        // The most specific reason wins: the refusal, then the list of places when the layer is
        // missing, then the system's own text.
        text += !refus.empty() ? refus : CapaAbsent().value_or(TextErrorSistema(error));
        MostraMissatgeError(text);
        return 1;
    }
    // The handle is stored before the functions are looked up so that AlliberaDLLMrSID can release
    // it if one is missing.
    DLLMrSID.Biblioteca = h;
    if (!ResolFuncions(h, DLLMrSID.Funcions)) {
        AlliberaDLLMrSID();
        return 1;
    }
    return 0;
}

// Resets the functions along with the handle. An image closed after this is only deleted, since
// TancaImatgeMrSID finds no close function to call.
void AlliberaDLLMrSID()
{
    AlliberaBiblioteca(DLLMrSID.Biblioteca);
    DLLMrSID = EstatDLLMrSID{};
}

// Returns an image that the caller must give to TancaImatgeMrSID, or null after a message. A given
// tipus is taken as it is; IMATGE_SEGONS_EXTENSIO asks for the kind to be found out.
ImatgeMrSID* ObreImatgeMrSID(const std::string& nom, int tipus)
{
    if (ComprovaLecturaFitxer(nom, true) != 0)
        return nullptr;
    // The file is opened here, by the platform's rule, and the layer given
    // the name of this descriptor: it opens the file found now, once, and
    // reads it for as long as the image is open, whatever the name leads to
    // meanwhile. Its first bytes, read from it, choose the kind.
    Flux fitxer(ObreFitxer(nom, "rb"));
    if (!fitxer) {
        MostraErrorFitxerNoObert(nom, errno);
        return nullptr;
    }
    if (tipus == IMATGE_SEGONS_EXTENSIO) {
        // The first bytes, whatever the name; else the extension, so that a
        // damaged image is refused as the kind it claims to be.
        unsigned char inici[12];
        // pread: the stream's place stays where it is.
        const ssize_t n = pread(fileno(fitxer.get()), inici, sizeof inici, 0);
        // A failed read counts as no bytes, and the decision then falls to the extension.
        tipus = TipusImatgeSegonsSignatura(inici, n > 0 ? static_cast<size_t>(n) : 0);
        if (tipus == IMATGE_SEGONS_EXTENSIO)
            tipus = TipusImatgeSegonsExtensio(DonaExtensio(nom));
        if (tipus == IMATGE_SEGONS_EXTENSIO) {
            MostraMissatgeError(FormataStb(msg::Imatge_s_ni_JPEG2000_ni_MrSID, nom.c_str(), DonaExtensio(nom).c_str()));
            return nullptr;
        }
    }
    // The layer is loaded only after the kind has been looked for, so a file that is neither kind
    // is refused without loading it or offering its download.
    if (CarregaDLLMrSID() != 0)
        return nullptr;
    // Reached when the caller itself passed a tipus that is none of the known ones.
    if (tipus != IMATGE_MRSID && tipus != IMATGE_JPEG2000) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, nom.c_str()));
        return nullptr;
    }
    // This path leads to the file only while the stream is open, so fitxer must stay open until
    // the layer's open call has returned; it closes when this function ends.
    const std::string cami = "/proc/self/fd/" + std::to_string(fileno(fitxer.get()));
    auto* im = new (std::nothrow) ImatgeMrSID;
    if (!im) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
    const FuncionsDLLMrSID& f = DLLMrSID.Funcions;
    const int32_t r = tipus == IMATGE_MRSID ? f.ltic_openMrSIDImageFile(&im->Imatge, cami.c_str())
                                            : f.ltic_openJP2ImageFile(&im->Imatge, cami.c_str());
    // Set before the result is judged because RefusaMassaGran names the file from it.
    im->Nom = nom;
    if (r == LTIC_MASSA_GRAN) {
        RefusaMassaGran(im);
        delete im;
        return nullptr;
    }
    // A success code without an image handle is treated as a failure too. The extra line of text
    // is added only for a MrSID image of a sort that the layer does not support.
    if (r != LTIC_CORRECTE || !im->Imatge) {
        std::string text = FormataStb(msg::Format_fitxer_erroni_s, nom.c_str());
        if (tipus == IMATGE_MRSID && r == LTIC_NO_SUPORTAT) {
            text += '\n';
            text += stb(0, msg::Imatges_MrSID_no_descodificables);
        }
        MostraMissatgeError(text);
        delete im;
        return nullptr;
    }
    im->Tipus = static_cast<uint8_t>(tipus);
    im->Amplada = f.ltic_getWidth(im->Imatge);
    im->Alcada = f.ltic_getHeight(im->Imatge);
    im->NBandes = f.ltic_getNumBands(im->Imatge);
    im->EspaiColor = f.ltic_getColorSpace(im->Imatge);
    im->TipusMostra = f.ltic_getDataType(im->Imatge);
    im->ResolucioX = f.ltic_getGeoXResolution(im->Imatge);
    im->ResolucioY = f.ltic_getGeoYResolution(im->Imatge);
    im->OrigenX = f.ltic_getGeoXOrigin(im->Imatge);
    im->OrigenY = f.ltic_getGeoYOrigin(im->Imatge);
    // Must come before the validity check, which also tests the envelope computed here.
    CalculaEnvolupant(im);
    // A georeference that cannot be used, whatever is wrong with it, leaves
    // the image in its pixel grid, and the user is told: its pixels are
    // sound.
    if (!GeoreferenciaValida(im, f.ltic_getMinMagnification(im->Imatge), f.ltic_getMaxMagnification(im->Imatge))) {
        MostraMissatgeInformacio(FormataStb(msg::Georeferencia_imatge_s_inservible, nom.c_str()));
        im->GeoreferenciaInservible = true;
        // The centre of the upper-left pixel in a grid of unit cells with its lower-left corner at
        // 0, 0. For 50 rows the origin is 49.5, and the envelope goes from 0 to 50.
        im->OrigenX = 0.5;
        im->OrigenY = im->Alcada - 0.5;
        im->ResolucioX = 1;
        im->ResolucioY = -1;
        // The envelope still came from the rejected values and is computed again from the new
        // ones.
        CalculaEnvolupant(im);
    }
    return im;
}

// Null is accepted and gives 0. The image and the row buffers it owns are freed even when the
// layer reports an error on closing, so the pointer must not be used again whatever the result.
int TancaImatgeMrSID(ImatgeMrSID* imatge)
{
    if (!imatge)
        return 0;
    int r = 0;
    if (imatge->Imatge && DLLMrSID.Funcions.ltic_closeImage)
        r = DLLMrSID.Funcions.ltic_closeImage(imatge->Imatge) != 0 ? 1 : 0;
    delete imatge;
    return r;
}

// Opens and closes the image just for its sizes. Null outputs are skipped, so with three nulls
// this is a plain test that the file can be opened.
int DonaMidesFitxerMrSID(const std::string& nom, int tipus, uint32_t* amplada, uint32_t* alcada, uint16_t* bandes)
{
    ImatgeMrSID* im = ObreImatgeMrSID(nom, tipus);
    if (!im)
        return 1;
    if (bandes)
        *bandes = im->NBandes;
    if (amplada)
        *amplada = im->Amplada;
    if (alcada)
        *alcada = im->Alcada;
    TancaImatgeMrSID(im);
    return 0;
}

uint32_t DonaNombreRegistresMetaDadesMrSID(ImatgeMrSID* imatge)
{
    return DLLMrSID.Funcions.ltic_getNumMetadataRecords(imatge->Imatge);
}

// Shows a message when the record cannot be read. The searches that may skip a record call the
// layer directly so as to stay silent.
int DonaRegistreMetaDadesMrSID(ImatgeMrSID* imatge, uint32_t index, const char** clau, int32_t* tipus,
                               uint32_t* n_dimensions, const uint32_t** dimensions, const void** valors)
{
    if (DLLMrSID.Funcions.ltic_getMetadataRecord(imatge->Imatge, index, clau, tipus, n_dimensions, dimensions,
                                                 valors) != 0)
        return ErrorLectura();
    return 0;
}

// Walks the records until the key turns up. A result of 0 means that the image gives no usable
// size, and PreparaBlocFilesMrSID then takes its default.
uint32_t DonaMidaBlocCompressioMrSID(ImatgeMrSID* imatge)
{
    const uint32_t n = DonaNombreRegistresMetaDadesMrSID(imatge);
    for (uint32_t i = 0; i < n; ++i) {
        const char* clau = nullptr;
        int32_t tipus = 0;
        uint32_t n_dim = 0;
        const uint32_t* dims = nullptr;
        const void* valors = nullptr;
        // A record that cannot be read is skipped without a message.
        if (DLLMrSID.Funcions.ltic_getMetadataRecord(imatge->Imatge, i, &clau, &tipus, &n_dim, &dims, &valors) != 0)
            continue;
        if (clau && std::strcmp(clau, "IMAGE::COMPRESSION_BLOCK_SIZE") == 0) {
            // Value types 5 and 6 are the 4-byte integers, the only ones the copy below can read;
            // a record without any element is turned down as well.
            if (!valors || (tipus != 5 && tipus != 6) || n_dim == 0 || !dims || dims[0] == 0)
                return 0;
            uint32_t v;
            std::memcpy(&v, valors, sizeof v);
            return v;
        }
    }
    return 0;
}

// Opens the image, copies what a raster description needs and closes it again, so dades does not
// depend on the image afterwards. On failure before the reset below, dades keeps its old content.
int LlegeixDadesRasterMrSID(const std::string& nom, int tipus, DadesRasterMrSID& dades)
{
    ImatgeMrSID* im = ObreImatgeMrSID(nom, tipus);
    if (!im)
        return 1;
    if (im->EspaiColor != 1 && im->EspaiColor != 2 && im->EspaiColor != 4 && im->EspaiColor != 8) {
        TancaImatgeMrSID(im);
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, nom.c_str()) +
                            stb(0, msg::Encara_no_implementat));
        return 1;
    }
    // Starts from defaults so that no reference system from an earlier use stays when this image
    // has none.
    dades = DadesRasterMrSID{};
    // Pixel coordinates have no reference system.
    const uint32_t n = im->GeoreferenciaInservible ? 0 : DonaNombreRegistresMetaDadesMrSID(im);
    for (uint32_t i = 0; i < n; ++i) {
        const char* clau = nullptr;
        int32_t t = 0;
        uint32_t n_dim = 0;
        const uint32_t* dims = nullptr;
        const void* v = nullptr;
        // Types 1 to 6 are the integers of up to 4 bytes; a code stored as text, decimal or 8
        // bytes is passed over, and the search goes on.
        if (DLLMrSID.Funcions.ltic_getMetadataRecord(im->Imatge, i, &clau, &t, &n_dim, &dims, &v) != 0 || t == 0 ||
            !clau || !IgualsSenseMajusculesANSI(clau, "GEOTIFF_NUM::3072::PROJECTEDCSTYPEGEOKEY") || t < 1 || t > 6)
            continue;
        if (!v || n_dim == 0 || !dims || dims[0] == 0)
            continue;
        unsigned long codi = 0;
        // The value is read with its own width. The wider ones are copied out, as nothing here
        // promises that the pointer is aligned for them.
        switch (t) {
            case 1: codi = *static_cast<const uint8_t*>(v); break;
            case 2: codi = static_cast<unsigned long>(*static_cast<const int8_t*>(v)); break;
            case 3: { uint16_t u; std::memcpy(&u, v, 2); codi = u; break; }
            case 4: { int16_t s; std::memcpy(&s, v, 2); codi = static_cast<unsigned long>(s); break; }
            default: { uint32_t u; std::memcpy(&u, v, 4); codi = u; break; }
        }
        // The first usable record decides, and a value of 4326 gives EPSG:4326.
        dades.SistemaReferencia = FormataCadena("EPSG:%lu", codi);
        dades.TipusSistemaReferencia = 0;
        break;
    }
    dades.NBandes = im->NBandes;
    dades.Columnes = im->Amplada;
    dades.Files = im->Alcada;
    dades.CodiTipusDada = im->Tipus == IMATGE_MRSID ? 13 : 12;
    dades.NomsBandesNumerats = im->EspaiColor == 8;
    dades.CostatCellaX = im->ResolucioX;
    // Negated because the description keeps the height of a cell as a positive number when the
    // image has north at the top.
    dades.CostatCellaY = -im->ResolucioY;
    // Goes from the centre of the first pixel to its outer corner, then across by whole cells:
    // origin 5, cell 10 and 100 columns give 0 to 1000.
    dades.MinX = im->OrigenX - dades.CostatCellaX * 0.5;
    dades.MaxX = dades.MinX + im->Amplada * dades.CostatCellaX;
    dades.MaxY = im->OrigenY + dades.CostatCellaY * 0.5;
    dades.MinY = dades.MaxY - im->Alcada * dades.CostatCellaY;
    TancaImatgeMrSID(im);
    return 0;
}

// ---------------------------------------------------------------------------
// Metadata text.

namespace {

// Indexed by the value type of a record, in the same order as the cases of FormataValor. Entry 0
// also serves for types outside 0 to 11.
constexpr const char* NomsTipusValor[12] = {
    "Invalid type",           "unsigned integer 1 byte", "signed integer 1 byte",   "unsigned integer 2 bytes",
    "signed integer 2 bytes", "unsigned integer 4 bytes", "signed integer 4 bytes", "unsigned integer 8 bytes",
    "signed integer 8 bytes", "decimal 4 bytes",          "decimal 8 bytes",        "ascii"};

// Copies element i out bytewise, so valors need not be aligned for T. The caller keeps i below the
// record's number of elements.
template <typename T>
T Valor(const void* valors, uint64_t i)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(valors) + i * sizeof(T), sizeof v);
    return v;
}

std::string FormataValor(int32_t tipus, const void* valors, uint64_t i)
{
    switch (tipus) {
        case 1: return FormataCadena("%u", unsigned{Valor<uint8_t>(valors, i)});
        case 2: return FormataCadena("%i", int{Valor<int8_t>(valors, i)});
        case 3: return FormataCadena("%u", unsigned{Valor<uint16_t>(valors, i)});
        case 4: return FormataCadena("%d", int{Valor<int16_t>(valors, i)});
        case 5: return FormataCadena("%u", Valor<uint32_t>(valors, i));
        case 6: return FormataCadena("%d", Valor<int32_t>(valors, i));
        case 7: return FormataCadena("%u", static_cast<uint32_t>(Valor<uint64_t>(valors, i)));
        case 8: return FormataCadena("%d", static_cast<int32_t>(Valor<int64_t>(valors, i)));
        case 9: return FormataCadena("%f", double{Valor<float>(valors, i)});
        case 10: return FormataCadena("%f", Valor<double>(valors, i));
        // For text the elements are pointers to strings, not characters, so the value is an array
        // of them; a null one prints as nothing.
        case 11: {
            const char* text = Valor<const char*>(valors, i);
            return text ? std::string(text) : std::string();
        }
        default: return {};
    }
}

}  // namespace

// Gives one entry for each record and then the two magnification limits. A record that cannot be
// read drops the whole text and returns none, after closing the image.
std::optional<std::string> FormataMetaDadesMrSID(const std::string& nom, unsigned flags)
{
    ImatgeMrSID* im = ObreImatgeMrSID(nom, IMATGE_SEGONS_EXTENSIO);
    if (!im)
        return std::nullopt;
    const bool html = flags & FORMAT_METADADES_HTML;
    // Applied to keys and values, which come from the image file, and not to the tags and
    // separators added here.
    const auto escapat = [&](const std::string& valor) {
        return (flags & FORMAT_METADADES_VALORS_ESCAPATS) ? EscapaControlsTerminal(valor, "") : valor;
    };
    std::string text;
    const uint32_t n = DonaNombreRegistresMetaDadesMrSID(im);
    for (uint32_t i = 0; i < n; ++i) {
        const char* clau = nullptr;
        int32_t tipus = 0;
        uint32_t n_dim = 0;
        const uint32_t* dims = nullptr;
        const void* valors = nullptr;
        if (DonaRegistreMetaDadesMrSID(im, i, &clau, &tipus, &n_dim, &dims, &valors) != 0) {
            TancaImatgeMrSID(im);
            return std::nullopt;
        }
        // One value per element of the record (no dimensions: no values).
        uint64_t n_valors = 0;
        if (n_dim > 0 && dims) {
            n_valors = 1;
            // Dimensions of 2 and 3 give 6 values. A zero dimension ends the loop with none, and
            // so does a product that passes 64 bits.
            for (uint32_t d = 0; d < n_dim && n_valors; ++d)
                if (__builtin_mul_overflow(n_valors, dims[d], &n_valors))
                    n_valors = 0;
        }
        const char* nom_tipus = tipus >= 0 && tipus <= 11 ? NomsTipusValor[tipus] : NomsTipusValor[0];
        const std::string text_clau = escapat(clau ? clau : "");
        text += html ? FormataCadena("<b>%s</b> <font color=%s>(%s)</font>", text_clau.c_str(), "#000088", nom_tipus)
                     : FormataCadena("%s (%s)", text_clau.c_str(), nom_tipus);
        if (tipus == 0)
            continue;
        text += html ? "<b> = </b>" : " = ";
        // Braces mark a list: one value prints as 7, three as {7,8,9}.
        if (n_valors > 1)
            text += "{";
        for (uint64_t k = 0; k < n_valors && valors; ++k) {
            if (k > 0)
                text += ",";
            text += escapat(FormataValor(tipus, valors, k));
        }
        if (n_valors > 1)
            text += "}";
        text += html ? "<br>" : "\n";
    }
    // These limits are no records of the file but come from functions of the layer, so they are
    // added here in the same form as the records.
    const double minim = DLLMrSID.Funcions.ltic_getMinMagnification(im->Imatge);
    const double maxim = DLLMrSID.Funcions.ltic_getMaxMagnification(im->Imatge);
    if (html)
        text += FormataCadena("<b>%s</b> <font color=%s>(%s)</font><b> = </b>%f<br><b>%s</b> <font "
                              "color=%s>(%s)</font><b> = </b>%f<br>",
                              "MinMagnification", "#000088", "decimal 8 bytes", minim, "MaxMagnification",
                              "#000088", "decimal 8 bytes", maxim);
    else
        text += FormataCadena("%s (%s) = %f\n%s (%s) = %f\n", "MinMagnification", "decimal 8 bytes", minim,
                              "MaxMagnification", "decimal 8 bytes", maxim);
    TancaImatgeMrSID(im);
    return text;
}

// ---------------------------------------------------------------------------
// Decoding.

std::unique_ptr<BuffersBandesMrSID> CreaBuffersBandesMrSID(const ImatgeMrSID* imatge, uint32_t amplada,
                                                           uint32_t alcada)
{
    // An unknown sample type gives 0 bytes and so empty buffers.
    const uint32_t bytes = DonaBytesPerMostraMrSID(imatge->TipusMostra);
    // The size of one band is checked on its own as well: with no bands the total would be 0
    // whatever the plane, and this value is also the distance between bands.
    const std::optional<uint64_t> mida_banda = MidaBuffer(amplada, alcada, bytes, 1);
    const std::optional<uint64_t> mida = MidaBuffer(amplada, alcada, bytes, imatge->NBandes);
    if (!mida_banda || !mida) {
        RefusaMassaGran(imatge);
        return nullptr;
    }
    try {
        auto b = std::make_unique<BuffersBandesMrSID>();
        b->Bloc.resize(static_cast<size_t>(*mida));
        b->Bandes.resize(imatge->NBandes);
        // The bands lie one after another in a single block: three bands of 100 x 10 bytes start
        // at 0, 1000 and 2000. The pointers lead into Bloc, which must not be resized once they
        // are set.
        for (uint16_t i = 0; i < imatge->NBandes; ++i)
            b->Bandes[i] = b->Bloc.data() + i * static_cast<size_t>(*mida_banda);
        return b;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

void AlliberaBuffersBandesMrSID(std::unique_ptr<BuffersBandesMrSID>& buffers) { buffers.reset(); }

// Sets up block reading for LlegeixFilaMrSID from the current SeguentFila on; files_per_bloc 0
// leaves the size to the image. It drops earlier buffers first, so it may be called again.
int PreparaBlocFilesMrSID(ImatgeMrSID* imatge, uint32_t files_per_bloc)
{
    imatge->BuffersBandes.reset();
    imatge->PrimeraFila = 1;
    imatge->DarreraFila = 0;
    // Not even one row fits a block: refused before anything is decoded.
    const uint64_t fila = MidaFila(imatge);
    if (fila > MIDA_MAXIMA_BLOC) {
        imatge->FilesPerBloc = 0;
        return RefusaMassaGran(imatge);
    }
    uint32_t n = files_per_bloc;
    if (n == 0) {
        // The image's own compression block is preferred as the number of rows to decode at a
        // time.
        n = DonaMidaBlocCompressioMrSID(imatge);
        if (n == 0)
            n = FILES_PER_BLOC_DEFECTE;
    }
    // A block is held under 256 MiB: with rows of 4 MiB, 128 rows become 64. The test above
    // ensures that at least one row remains, and a row of 0 bytes skips the division.
    if (fila > 0)
        n = static_cast<uint32_t>(std::min<uint64_t>(n, MIDA_MAXIMA_BLOC / fila));
    imatge->FilesPerBloc = n;
    // Blocks of one or two rows get no buffers. LlegeixFilaMrSID sees that and decodes each row
    // straight into the caller's memory.
    if (n < 3)
        return 0;
    // The buffers hold the rows left, when they are fewer than a block.
    const uint32_t files_restants = imatge->SeguentFila < imatge->Alcada ? imatge->Alcada - imatge->SeguentFila : 0;
    // At least one row is asked for even when no rows are left; DescodificaBloc then reports the
    // reading error.
    imatge->BuffersBandes = CreaBuffersBandesMrSID(imatge, imatge->Amplada, std::max<uint32_t>(1, std::min(n, files_restants)));
    if (!imatge->BuffersBandes)
        return 1;
    // The first block is decoded now, so an image that cannot be decoded is found out here and not
    // at the first row.
    return DescodificaBloc(imatge);
}

// Copies the next row into files, one pointer for each band with room for a whole row. It also
// works when PreparaBlocFilesMrSID was not called or made no buffers, at the cost of one decode
// per row.
int LlegeixFilaMrSID(ImatgeMrSID* imatge, unsigned char* const* files)
{
    if (imatge->FilesPerBloc <= 1 || !imatge->BuffersBandes) {
        if (imatge->SeguentFila >= imatge->Alcada)
            return ErrorLectura();
        if (const int32_t r = Descodifica(imatge, 0, imatge->SeguentFila, imatge->Amplada, 1, 1.0, files))
            return ErrorDescodificacio(imatge, r);
        ++imatge->SeguentFila;
        return 0;
    }
    // With rows 0 to 127 held, asking for row 128 decodes the next block. The empty range left by
    // a failed decode also leads here.
    if (imatge->SeguentFila < imatge->PrimeraFila || imatge->SeguentFila > imatge->DarreraFila)
        if (DescodificaBloc(imatge) != 0)
            return 1;
    const size_t mida_fila = size_t{imatge->Amplada} * DonaBytesPerMostraMrSID(imatge->TipusMostra);
    // The same distance holds in each band, as they all have samples of one size: row 130 of a
    // block that starts at 128 is two rows in.
    const size_t desplacament = size_t{imatge->SeguentFila - imatge->PrimeraFila} * mida_fila;
    for (uint16_t b = 0; b < imatge->NBandes; ++b)
        std::memcpy(files[b], imatge->BuffersBandes->Bandes[b] + desplacament, mida_fila);
    // Advances only after the copy, so a failed call leaves the same row as the next one.
    ++imatge->SeguentFila;
    return 0;
}

// Decodes n rows directly into the caller's buffers and moves SeguentFila past them. The held
// block is not touched, and LlegeixFilaMrSID decodes a new one if the next row lies outside it.
int LlegeixFilesMrSID(ImatgeMrSID* imatge, unsigned char* const* buffers, uint32_t n)
{
    if (const int32_t r = Descodifica(imatge, 0, imatge->SeguentFila, imatge->Amplada, n, 1.0, buffers))
        return ErrorDescodificacio(imatge, r);
    imatge->SeguentFila += n;
    return 0;
}

// Decodes everything at full size in one call. SeguentFila is neither used nor moved, so row
// reading can go on from where it was.
int LlegeixImatgeMrSID(ImatgeMrSID* imatge, unsigned char* const* buffers)
{
    if (const int32_t r = Descodifica(imatge, 0, 0, imatge->Amplada, imatge->Alcada, 1.0, buffers))
        return ErrorDescodificacio(imatge, r);
    return 0;
}

// Here v is the magnification times the X cell size, so the division recovers the magnification: 5
// with cells of 10 means 0.5. The corner and size are in pixels at that magnification.
int LlegeixFinestraMrSID(ImatgeMrSID* imatge, int32_t x, int32_t y, int32_t amplada, int32_t alcada, double v,
                         unsigned char* const* buffers)
{
    if (const int32_t r = Descodifica(imatge, x, y, amplada, alcada, v / imatge->ResolucioX, buffers))
        return ErrorDescodificacio(imatge, r);
    return 0;
}

// Turns a map rectangle into a window of the size given. The edges are used as they come, without
// clipping, and the maxima must be greater than the minima because their differences are divisors.
int LlegeixRectangleMrSID(ImatgeMrSID* imatge, unsigned char* const* buffers, double min_x, double max_x,
                          double min_y, double max_y, uint32_t amplada, uint32_t alcada)
{
    // Pixels of the window per map unit, turned into magnifications of the
    // image by its cell sizes.
    const double sx = amplada / (max_x - min_x) * imatge->ResolucioX;
    // The minus makes the factor positive, as the Y cell size is negative. This one only places
    // the first row; the decode itself takes the X magnification.
    const double sy = alcada / (max_y - min_y) * -imatge->ResolucioY;
    const double x = std::trunc((min_x - imatge->OrigenX) / imatge->ResolucioX * sx);
    // Rows are counted from the top. With 100 rows, cell -10 and origin 1000 the base is 0; max_y
    // 800 is then 80 rows above it, hence row 20, which a factor of 0.5 turns into 10.
    const double y = std::trunc(
        (imatge->Alcada - (max_y - (imatge->Alcada * imatge->ResolucioY + imatge->OrigenY)) / -imatge->ResolucioY) *
        sy);
    if (const int32_t r = Descodifica(imatge, x, y, amplada, alcada, sx, buffers))
        return ErrorDescodificacio(imatge, r);
    return 0;
}

namespace {

// True when two edges coincide within rounding, so that the rectangle has no extent. The first
// test is needed near zero, where the relative one shrinks to nothing: 0 and 1e-16 would count as
// different. At a million, the relative tolerance is about 5.6e-9.
bool Refusat(double a, double b)
{
    if (std::fabs(a) <= TOLERANCIA_ZERO && std::fabs(b) <= TOLERANCIA_ZERO)
        return true;
    return std::fabs(b - a) <= 25 * std::numeric_limits<double>::epsilon() * std::min(std::fabs(a), std::fabs(b));
}

// The magnification that gives at least n pixels between min and max.
double Magnificacio(double n, double min, double max, double min_imatge, double resolucio)
{
    // The divisor is the number of whole cells that the range touches: 0 to 10000 with cells of 10
    // touches 1000, so 400 pixels need 0.4.
    double m = n / (std::ceil((max - min_imatge) / resolucio) - std::floor((min - min_imatge) / resolucio));
    // Raised to the next power of two: 0.4 has a logarithm of about -1.3, which goes up to -1 and
    // gives 0.5.
    const double l = std::log2(m);
    if (l != std::floor(l))
        m = std::exp2(std::ceil(l));
    // Counting touched cells can fall short when the range starts inside one. From 5 to 15 with
    // cells of 10, two cells are touched and 4 pixels give 2, but only 3 fit there, so it doubles
    // to 4, where 5 fit. The cap ends the loop for values that would not settle.
    for (int i = 0; i < MAX_DOBLATGES && n > std::floor((max - min) / (resolucio / m)) + 1; ++i)
        m *= 2;
    return m;
}

// When the limits cross, minim wins. A NaN also comes out as minim, because both comparisons with
// it are false.
double Limita(double v, double minim, double maxim) { return std::max(minim, std::min(v, maxim)); }

}  // namespace

// Turns a map rectangle and a wished size in pixels into the window to decode. On return the
// rectangle is clipped to the image and moved to pixel edges, and the size is that of the window,
// which may differ from the one asked for. Returns 1 for unusable input; 0 with a zero width or
// height means that there is nothing to show.
int CalculaFinestraMrSID(const ImatgeMrSID* imatge, double* magnificacio, double* min_x, double* max_x,
                         double* min_y, double* max_y, uint32_t* amplada, uint32_t* alcada, uint32_t* columna,
                         uint32_t* fila)
{
    if (!imatge || !magnificacio || !min_x || !max_x || !min_y || !max_y || !amplada || !alcada || !columna ||
        !fila)
        return 1;
    // A rectangle with an edge that is not a number, or at infinity, has no window.
    for (const double v : {*min_x, *max_x, *min_y, *max_y})
        if (!std::isfinite(v))
            return 1;
    if (Refusat(*min_x, *max_x) || Refusat(*min_y, *max_y))
        return 1;
    // A rectangle wholly beside the image is no error: one size becomes 0 and the result is still
    // 0.
    if (*max_x < imatge->MinX || *min_x > imatge->MaxX)
        *amplada = 0;
    if (*max_y < imatge->MinY || *min_y > imatge->MaxY)
        *alcada = 0;
    // The magnification, column and row are not set on this path, so callers must look at the
    // sizes before using them.
    if (*amplada == 0 || *alcada == 0)
        return 0;
    const double mx = Magnificacio(*amplada, *min_x, *max_x, imatge->MinX, imatge->ResolucioX);
    // The vertical cell size is negated so that both calls get a positive one.
    const double my = Magnificacio(*alcada, *min_y, *max_y, imatge->MinY, -imatge->ResolucioY);
    // The larger of the two gives enough pixels in both directions, within the limits applied
    // below.
    double m = std::max(mx, my);
    const double minim = DLLMrSID.Funcions.ltic_getMinMagnification(imatge->Imatge);
    const double maxim = DLLMrSID.Funcions.ltic_getMaxMagnification(imatge->Imatge);
    // Written as a negation so that a NaN is also replaced by the minimum.
    if (!(m >= minim))
        m = minim;
    if (m > maxim)
        m = maxim;
    *magnificacio = m;

    // Rows and columns stay within the scaled image, whatever the rounding.
    const double ultima_columna = std::max(0.0, std::ceil(imatge->Amplada * m) - 1);
    const double ultima_fila = std::max(0.0, std::ceil(imatge->Alcada * m) - 1);
    // Map width of one pixel at the chosen magnification: cells of 10 at 0.5 give 20.
    const double c = imatge->ResolucioX / m;
    auto columna_de = [&](double v) {
        // The right edge would fall one column past the end: 1000 columns at 0.5 give 500, while
        // the last column is 499. That edge is therefore sent to the last column directly.
        const double col = v - imatge->MinX == imatge->Amplada * imatge->ResolucioX
                               ? std::trunc(imatge->Amplada * m - 1)
                               : std::trunc((v - imatge->MinX) / c);
        return Limita(col, 0, ultima_columna);
    };
    // With MinX 0 and pixels of 20, an edge at 110 falls in column 5, and the returned edge moves
    // out to 100. Clipping to the envelope first keeps the column in the image.
    const double c0 = columna_de(std::max(*min_x, imatge->MinX));
    const double c1 = columna_de(std::min(*max_x, imatge->MaxX));
    *min_x = imatge->MinX + c0 * c;
    *max_x = imatge->MinX + (c1 + 1) * c;
    // Map height of one magnified pixel, positive like c.
    const double d = -imatge->ResolucioY / m;
    auto fila_de = [&](double v) {
        // Heights are measured from the bottom but rows from the top: with 500 magnified rows of
        // 20, a height of 10000 above MinY is row 0. The bottom edge would give 500 and is sent to
        // 499.
        const double f = std::fabs(v - imatge->MinY) <= TOLERANCIA_ZERO
                             ? std::trunc(imatge->Alcada * m - 1)
                             : std::trunc(imatge->Alcada * m - (v - imatge->MinY) / d);
        return Limita(f, 0, ultima_fila);
    };
    // The lower edge gives the last row and the upper edge the first, so f1 is the larger of the
    // two.
    const double f1 = fila_de(std::max(*min_y, imatge->MinY));
    const double f0 = fila_de(std::min(*max_y, imatge->MaxY));
    *min_y = imatge->MinY + (imatge->Alcada * m - (f1 + 1)) * d;
    *max_y = imatge->MinY + (imatge->Alcada * m - f0) * d;
    *columna = static_cast<uint32_t>(c0);
    *fila = static_cast<uint32_t>(f0);
    *amplada = c1 >= c0 ? static_cast<uint32_t>(c1 - c0 + 1) : 0;
    *alcada = f1 >= f0 ? static_cast<uint32_t>(f1 - f0 + 1) : 0;
    return 0;
}

// Bytes of one bitmap row, rounded up to a multiple of 4 as the format requires: 5 pixels of 24
// bits take 15 bytes and so 16, 10 pixels of 1 bit take 2 and so 4. Other depths give 0.
uint64_t DonaAmpladaFilaDIB(uint64_t amplada, int bits)
{
    uint64_t bytes;
    switch (bits) {
        case 1: bytes = (amplada + 7) / 8; break;
        case 4: bytes = (amplada + 1) / 2; break;
        case 8: bytes = amplada; break;
        case 24: bytes = amplada * 3; break;
        default: return 0;
    }
    return (bytes + 3) / 4 * 4;
}

namespace {

// Writes the low n bytes of v with the lowest first, independently of the machine's byte order and
// of the alignment of p.
void EscriuLE(unsigned char* p, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Builds a whole bitmap in memory: header, grey table for 8 bits, then the rows. The rectangle and
// the sizes are changed by CalculaFinestraMrSID to those of the window actually drawn, so the
// caller should place the bitmap by the returned values. None is returned when there is nothing to
// draw.
std::optional<std::vector<unsigned char>> CreaDIBMrSID(ImatgeMrSID* imatge, double* min_x, double* max_x,
                                                       double* min_y, double* max_y, uint32_t* amplada,
                                                       uint32_t* alcada, int, int* sortida)
{
    if (sortida)
        *sortida = 0;
    if (!imatge || !min_x || !max_x || !min_y || !max_y || !amplada || !alcada || imatge->TipusMostra == 0)
        return std::nullopt;
    if (imatge->EspaiColor != 1 && imatge->EspaiColor != 2 && imatge->EspaiColor != 4) {
        MostraMissatgeError(stb(0, msg::Encara_no_implementat));
        return std::nullopt;
    }
    // One band of one byte gives 8, three such bands give 24. Other combinations of bands and
    // sample sizes miss these two depths, so from here on samples are single bytes.
    const int bits = imatge->NBandes * static_cast<int>(DonaBytesPerMostraMrSID(imatge->TipusMostra)) * 8;
    // A bitmap row and colour table exist only for 8 and 24 bits.
    if (bits != 8 && bits != 24) {
        MostraMissatgeError(stb(0, msg::Encara_no_implementat));
        return std::nullopt;
    }
    double m;
    uint32_t columna, fila;
    // A rectangle outside the image ends here without a message.
    if (CalculaFinestraMrSID(imatge, &m, min_x, max_x, min_y, max_y, amplada, alcada, &columna, &fila) != 0 ||
        *amplada == 0 || *alcada == 0)
        return std::nullopt;
    std::unique_ptr<BuffersBandesMrSID> buffers = CreaBuffersBandesMrSID(imatge, *amplada, *alcada);
    if (!buffers)
        return std::nullopt;
    const uint64_t mida_fila = DonaAmpladaFilaDIB(*amplada, bits);
    const uint64_t colors = bits == 8 ? 256 : 0;
    const std::optional<uint64_t> mida_files = MidaBuffer(mida_fila, *alcada, 1, 1);
    // A 100 x 50 image takes 40 + 1024 + 5000 = 6064 bytes at 8 bits, and 40 + 15000 = 15040 at
    // 24.
    const uint64_t mida = mida_files ? 40 + colors * 4 + *mida_files : 0;
    std::vector<unsigned char> dib;
    try {
        // A size past the limit is thrown as a failed allocation so that both cases share one
        // message.
        if (!mida_files || mida > MIDA_MAXIMA_BUFFER)
            throw std::bad_alloc();
        dib.resize(static_cast<size_t>(mida));
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes_fitxer, static_cast<unsigned long>(mida)));
        return std::nullopt;
    }
    unsigned char* c = dib.data();
    // The 40-byte bitmap information header. Fields not written here stay zero from the resize.
    EscriuLE(c, 40, 4);
    EscriuLE(c + 4, *amplada, 4);
    // A positive height says that the rows are stored from the bottom up, which the copy below
    // follows.
    EscriuLE(c + 8, *alcada, 4);
    EscriuLE(c + 12, 1, 2);
    EscriuLE(c + 14, static_cast<uint64_t>(bits), 2);
    EscriuLE(c + 16, 0, 4);
    EscriuLE(c + 20, *mida_files, 4);
    // A grey ramp: entry 128 has blue, green and red all at 128, so that a sample is its own index
    // in the table.
    for (uint64_t i = 0; i < colors; ++i)
        EscriuLE(c + 40 + 4 * i, i | (i << 8) | (i << 16), 4);
    if (Descodifica(imatge, columna, fila, *amplada, *alcada, m, buffers->Punters()) != 0)
        return std::nullopt;
    const size_t bytes = DonaBytesPerMostraMrSID(imatge->TipusMostra);
    const size_t pixel = bytes * imatge->NBandes;
    unsigned char* files = c + 40 + colors * 4;
    for (uint32_t r = 0; r < *alcada; ++r) {
        // The first decoded row is the top one and goes last in the file. The padding at the end
        // of each row keeps its zeros.
        unsigned char* desti = files + (*alcada - 1 - r) * mida_fila;
        // The layer gives separate planes and the bitmap wants them interleaved, with the bands in
        // reverse: planes 0, 1 and 2 go to bytes 2, 1 and 0 of each pixel. With a single band the
        // formula leaves the sample in place.
        for (uint32_t x = 0; x < *amplada; ++x)
            for (uint16_t b = 0; b < imatge->NBandes; ++b)
                std::memcpy(desti + x * pixel + (imatge->NBandes - 1 - b) * bytes,
                            buffers->Bandes[b] + (size_t{r} * *amplada + x) * bytes, bytes);
    }
    return dib;
}

// --- Raster metadata of a file ---------------------------------------------------------

int CreaMetaDadesRasterDeMrSID(const std::string& nom, int tipus, std::unique_ptr<MetaDadesCapa>& out)
{
    // A first opening serves as a test and leaves out as it was on failure, while a failure of the
    // reading that follows empties it.
    if (DonaMidesFitxerMrSID(nom, tipus, nullptr, nullptr, nullptr) != 0)
        return 1;
    DadesRasterMrSID dades;
    if (LlegeixDadesRasterMrSID(nom, tipus, dades) != 0) {
        out.reset();
        return 1;
    }
    // Both stay without a value when the image names no reference system, and the first argument
    // of the description then becomes 1.
    std::optional<std::string> sistema, unitats;
    if (!dades.SistemaReferencia.empty()) {
        std::string id = dades.SistemaReferencia;
        ConverteixIdOficialAIdGeodes(id, 81);
        sistema = id;
        unitats = DonaUnitatsSistemaReferencia(id, std::nullopt);
    }
    // The description takes signed 32-bit sizes, so larger ones are limited to the greatest value
    // instead of turning negative.
    out = CreaMetaDadesRaster(static_cast<uint8_t>(sistema ? 0 : 1), sistema, unitats, dades.NBandes, nom,
                              static_cast<int32_t>(std::min<uint32_t>(dades.Columnes, INT32_MAX)),
                              static_cast<int32_t>(std::min<uint32_t>(dades.Files, INT32_MAX)), dades.NomsBandesNumerats,
                              dades.CodiTipusDada, std::nullopt);
    if (!out)
        return 1;
    // The bands come from one image and share its grid, so each gets the same cell sizes and
    // envelope.
    for (DescriptorBanda& b : ConjuntBandesDe(*out).Bandes) {
        b.CostatCellaX = dades.CostatCellaX;
        b.CostatCellaY = dades.CostatCellaY;
        b.Extensio.Env = Envolupant{dades.MinX, dades.MaxX, dades.MinY, dades.MaxY};
    }
    return 0;
}
