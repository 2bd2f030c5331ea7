// Finding rows, the "IMG 1.0" row index and the re-coding of raw rasters.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "plataforma/flux.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "raster/dudode.h"
#include "raster/dudode_intern.h"

using namespace dudode;

namespace {

// The 8 bytes, closing zero included, open every index block and stand at byte 16 of the trailer.
// Readers test only the letters, the point and the version digits, not the zero.
constexpr char MAGIC_INDEX[8] = {'I', 'M', 'G', ' ', '1', '.', '0', '\0'};
constexpr int32_t BLOC_INDEX_FILES = 2;
// Block header as written: magic at 0, kind at 8, element size at 12, offset of the next block at
// 24 (0 ends the chain), the other bytes zero. The row starts follow it directly.
constexpr size_t MIDA_CAPCALERA_BLOC = 32;
// The trailer is the last 32 bytes of the file: 16 zero bytes, the magic, then at 24 the first
// block's offset and 4 more zero bytes.
constexpr size_t MIDA_CUA = 32;
// Blocks of other kinds followed before the chain counts as broken (a loop).
constexpr int MAX_BLOCS_CADENA = 64;

// Little-endian whatever the machine's own order. Each byte is widened before its shift, as p[3]
// << 24 on a plain int could reach the sign bit.
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PosaU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool EsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "IMG " and the point: every block kind shares them.
bool EsMagicIndex(const uint8_t* p) { return std::memcmp(p, "IMG ", 4) == 0 && p[5] == '.'; }
// Major version 1, minor version a number.
bool EsVersioIndex(const uint8_t* p) { return EsMagicIndex(p) && p[4] == '1' && EsDigit(p[6]); }

// A short read counts as failure, so callers never go on to use a partly filled buffer.
bool Llegeix(std::FILE* f, int64_t posicio, uint8_t* desti, size_t n)
{
    return PosaPosicio(f, posicio) && std::fread(desti, 1, n, f) == n;
}

// The element size of the row starts: by the largest start (the last one in
// any file the writers make).
int MidaElement(int32_t files, const int64_t* desplacaments)
{
    int64_t maxim = 0;
    for (int32_t r = 0; r < files; ++r)
        maxim = std::max(maxim, desplacaments[r]);
    // A largest start of 254 gives 1 byte, 255 already gives 2, and 65535 gives 4: the top value
    // of each width is never stored in that width. Without rows the maximum stays 0 and the size
    // is 1.
    return maxim < 255 ? 1 : maxim < 65535 ? 2 : 4;
}

// Walks run-length rows from the start of the file, skipping their records
// by their counts through a window that holds the largest row.
class RecorregutFiles {
public:
    // The file must stand at offset 0 here, because base_ starts at 0 and row offsets are counted
    // from it. mida_ is declared before finestra_, so it is set by the time the buffer is made;
    // TeMemoria must be asked before the first SaltaFila.
    RecorregutFiles(std::FILE* f, int32_t columnes, unsigned w)
        : f_(f), columnes_(columnes), w_(w), mida_(std::max<uint64_t>(MidaMaximaFilaRLE(columnes, w, false), 64))
    {
        finestra_ = NouBuffer(mida_);
    }
    bool TeMemoria() const { return finestra_ != nullptr; }

    // 0 with the offset of the next row; 1 after message 19.
    int SaltaFila(int64_t& seguent)
    {
        // Each pass decodes the current row again from its first record, since inici_ moves only
        // once a whole row has been seen. A row cut by the window's end is therefore retried after
        // Omple brings in more bytes.
        for (;;) {
            size_t usats = 0;
            // Both callbacks are empty: only the number of bytes used matters here, not the cell
            // values.
            const EstatFila estat = RecorreFilaRLE(
                finestra_.get() + inici_, final_ - inici_, w_, columnes_, false, usats,
                [](int64_t, unsigned, const uint8_t*) {}, [](int64_t, unsigned, const uint8_t*) {});
            if (estat == EstatFila::Sencera) {
                inici_ += usats;
                seguent = base_ + static_cast<int64_t>(inici_);
                return 0;
            }
            // A state other than whole or damaged means that the window ended inside the row. If
            // no byte can be added then, the row is cut short and gets the same message as a
            // damaged one.
            if (estat == EstatFila::Malmesa || !Omple())
                return Avisa(msg::Error_lectura_fitxer);
        }
    }

private:
    // Moves what is left to the front and tops the window up; false when
    // nothing more can be read.
    bool Omple()
    {
        // The unread tail may overlap its new place, hence memmove. base_ grows by what inici_
        // loses, so base_ + inici_ stays the same file offset: with base_ 0, inici_ 50 and final_
        // 64, 14 bytes move to the front and base_ becomes 50.
        if (inici_ > 0) {
            std::memmove(finestra_.get(), finestra_.get() + inici_, final_ - inici_);
            base_ += static_cast<int64_t>(inici_);
            final_ -= inici_;
            inici_ = 0;
        }
        // After the move the current row starts at the front, so a full window means that it is
        // still unfinished at the largest size a row may take.
        if (final_ == mida_)
            return false;
        // Reads on from the file's own position, which must stay at base_ + final_: nothing else
        // may move the file while the walk lasts.
        const size_t llegits = std::fread(finestra_.get() + final_, 1, static_cast<size_t>(mida_ - final_), f_);
        final_ += llegits;
        return llegits > 0;
    }

    std::FILE* f_;
    int32_t columnes_;
    unsigned w_;
    uint64_t mida_;
    std::unique_ptr<uint8_t[]> finestra_;
    // The bytes from inici_ up to final_ are read but not yet skipped; inici_ <= final_ <= mida_
    // holds between calls.
    size_t inici_ = 0, final_ = 0;
    int64_t base_ = 0;  // file offset of the window's first byte
};

// A row start read from the index: 0 and the offset (below the index block),
// or 1 after message 19.
int LlegeixDesplacament(std::FILE* f, const IndexFiles& index, int32_t fila, int64_t& desplacament)
{
    // The zeros matter: an element of 1 or 2 bytes fills only the low end, and U32 reads all four.
    uint8_t element[4] = {0, 0, 0, 0};
    // With the block at 1000 and elements of 2 bytes, the start of row 3 is read at 1000 + 32 + 6
    // = 1038.
    const int64_t posicio = index.bloc + static_cast<int64_t>(MIDA_CAPCALERA_BLOC) +
                            static_cast<int64_t>(fila) * index.mida_element;
    if (!Llegeix(f, posicio, element, static_cast<size_t>(index.mida_element)))
        return Avisa(msg::Error_lectura_fitxer);
    desplacament = U32(element);
    // The rows lie before the index block, so a start at or past it cannot be right and is refused
    // rather than sought.
    return desplacament < index.bloc ? 0 : Avisa(msg::Error_lectura_fitxer);
}

// The type check of the functions that find rows: 0 fixed size, 1 run-length,
// -1 after the message.
int ClasseTipus(TipusCellaIMG tipus)
{
    // The comma shows the message and drops Avisa's own result, so callers can tell failure (-1)
    // from run-length (1).
    if (tipus == IMG_BIT_ANTIC)
        return Avisa(msg::Funcio_no_implementada_bit_format_antic), -1;
    if (EsTipusCellaRLE(tipus))
        return 1;
    if (tipus == IMG_BIT || tipus == IMG_BYTE || tipus == IMG_INTEGER || tipus == IMG_LONG || tipus == IMG_REAL ||
        tipus == IMG_DOUBLE)
        return 0;
    return Avisa(msg::Cas_no_previst), -1;
}

// Bit rows take the caller's row size as it is, the others columns times the cell's width: 100
// double columns give 800 bytes. The product is made in 64 bits so wide rows do not overflow.
uint64_t MidaFilaFixa(int32_t columnes, TipusCellaIMG tipus, uint32_t mida_fila_bit)
{
    return tipus == IMG_BIT ? mida_fila_bit : static_cast<uint64_t>(columnes) * DonaBytesValorIMG(tipus);
}

}  // namespace

// --- The detector -------------------------------------------------------------------

IndexFiles dudode::DetectaIndex(std::FILE* f, int32_t files)
{
    // Detection starts from the end of the file, so it moves the position; callers that must keep
    // it save and restore it themselves. An empty result has element size 0, which stands for no
    // index.
    if (files < 0 || fseeko(f, 0, SEEK_END) != 0)
        return {};
    const int64_t mida = DonaPosicio(f);
    // The smallest file with an index holds a block header, one byte per row and the trailer:
    // files + 64 bytes.
    if (mida < 0 || mida < static_cast<int64_t>(files) + 64)
        return {};
    uint8_t cua[MIDA_CUA];
    if (!Llegeix(f, mida - static_cast<int64_t>(MIDA_CUA), cua, MIDA_CUA))
        return {};
    for (int i = 0; i < 16; ++i)
        if (cua[i] != 0)
            return {};
    if (!EsVersioIndex(cua + 16))
        return {};
    int64_t bloc = U32(cua + 24);
    // The next offset comes from the file and may point back to a block already seen; the count
    // ends such a chain, and the file is then treated as having no index.
    for (int visitats = 0; visitats < MAX_BLOCS_CADENA; ++visitats) {
        // A block header lies wholly before the trailer.
        if (bloc + static_cast<int64_t>(MIDA_CAPCALERA_BLOC + MIDA_CUA) > mida)
            return {};
        uint8_t capcalera[MIDA_CAPCALERA_BLOC];
        if (!Llegeix(f, bloc, capcalera, MIDA_CAPCALERA_BLOC) || !EsMagicIndex(capcalera))
            return {};
        // Blocks of other kinds need only the shared magic, not version 1, so they are stepped
        // over whatever their version.
        const auto tipus = static_cast<int32_t>(U32(capcalera + 8));
        if (tipus == BLOC_INDEX_FILES) {
            const auto element = static_cast<int32_t>(U32(capcalera + 12));
            // A run-length record takes at least 2 bytes, so 10 rows cannot end before offset 20,
            // and a block placed lower is refused. From the block to the file's end there must be
            // room for its header, all the elements and the trailer: 10 rows of 4 bytes need 40 +
            // 64 = 104.
            if (!EsVersioIndex(capcalera) || bloc < 2 * static_cast<int64_t>(files) ||
                mida - bloc < static_cast<int64_t>(files) + 64 || (element != 1 && element != 2 && element != 4) ||
                mida - bloc < static_cast<int64_t>(files) * element + 64)
                return {};
            if (!PosaPosicio(f, bloc + static_cast<int64_t>(MIDA_CAPCALERA_BLOC)))
                return {};
            return {element, bloc};
        }
        const uint32_t seguent = U32(capcalera + 24);
        if (seguent == 0)
            return {};
        bloc = seguent;
    }
    return {};
}

int DetectaIndexFilesIMG(std::FILE* fitxer, int32_t files) { return DetectaIndex(fitxer, files).mida_element; }

// --- Finding rows -------------------------------------------------------------------

int PosicionaFilaIMG(std::FILE* fitxer, int32_t columnes, int32_t files, TipusCellaIMG tipus,
                     uint32_t mida_fila_bit, unsigned bytes_cella, int32_t n)
{
    const int classe = ClasseTipus(tipus);
    if (classe < 0)
        return 1;
    // The width given by the caller is checked only for run-length types, and 0 skips the check;
    // the work below uses the type's own width.
    if (columnes < 0 || (classe == 1 && bytes_cella != 0 && bytes_cella != DonaBytesValorIMG(tipus)))
        return ErrorIntern(__LINE__);
    if (n < 0 || (classe == 1 && n >= files))
        return Avisa(msg::Error_lectura_fitxer);
    if (classe == 0) {
        // The offset is computed, not looked up: 50000 rows of 100000 bytes give 5000000000, which
        // needs the 64-bit product.
        fseeko(fitxer, static_cast<off_t>(static_cast<uint64_t>(n) * MidaFilaFixa(columnes, tipus, mida_fila_bit)),
               SEEK_SET);
        return 0;
    }
    // Row 0 starts at offset 0 with or without an index, so no detection is needed.
    if (n == 0)
        return PosaPosicio(fitxer, 0) ? 0 : Avisa(msg::Error_lectura_fitxer);
    const IndexFiles index = DetectaIndex(fitxer, files);
    int64_t desplacament = 0;
    if (index.mida_element != 0) {
        if (LlegeixDesplacament(fitxer, index, n, desplacament))
            return 1;
    } else {
        // Detection has left the position anywhere, and the walk counts its offsets from 0.
        if (!PosaPosicio(fitxer, 0))
            return Avisa(msg::Error_lectura_fitxer);
        RecorregutFiles recorregut(fitxer, columnes, DonaBytesValorIMG(tipus));
        if (!recorregut.TeMemoria())
            return Avisa(msg::Memoria_insuficient);
        // Skipping rows 0 to n - 1 leaves in desplacament the end of row n - 1, which is the start
        // of row n.
        for (int32_t r = 0; r < n; ++r)
            if (recorregut.SaltaFila(desplacament))
                return 1;
    }
    return PosaPosicio(fitxer, desplacament) ? 0 : Avisa(msg::Error_lectura_fitxer);
}

std::optional<std::vector<int64_t>> DonaDesplacamentsFilesIMG(std::FILE* fitxer, int32_t columnes, int32_t files,
                                                              TipusCellaIMG tipus, uint32_t mida_fila_bit,
                                                              unsigned bytes_cella)
{
    const int classe = ClasseTipus(tipus);
    if (classe < 0)
        return std::nullopt;
    if (columnes < 0 || files < 0 || (classe == 1 && bytes_cella != 0 && bytes_cella != DonaBytesValorIMG(tipus))) {
        ErrorIntern(__LINE__);
        return std::nullopt;
    }
    std::vector<int64_t> desplacaments;
    try {
        // The extra entry is for the end of the last row. It stays unset for fixed-size rows and
        // for an index, which holds one start per row and no end.
        desplacaments.assign(static_cast<size_t>(files) + 1, DESPLACAMENT_NO_POSAT);
    } catch (const std::bad_alloc&) {
        Avisa(msg::Memoria_insuficient);
        return std::nullopt;
    }
    if (classe == 0) {
        const uint64_t mida = MidaFilaFixa(columnes, tipus, mida_fila_bit);
        for (int32_t r = 0; r < files; ++r)
            desplacaments[static_cast<size_t>(r)] = static_cast<int64_t>(static_cast<uint64_t>(r) * mida);
        return desplacaments;
    }
    // Only the run-length path touches the file, so the position is saved after the fixed-size
    // types have returned.
    const int64_t posicio = DonaPosicio(fitxer);
    const IndexFiles index = DetectaIndex(fitxer, files);
    int error = 0;
    if (index.mida_element != 0) {
        for (int32_t r = 0; r < files && !error; ++r)
            error = LlegeixDesplacament(fitxer, index, r, desplacaments[static_cast<size_t>(r)]);
    } else if (!PosaPosicio(fitxer, 0)) {
        error = Avisa(msg::Error_lectura_fitxer);
    } else {
        RecorregutFiles recorregut(fitxer, columnes, DonaBytesValorIMG(tipus));
        if (!recorregut.TeMemoria())
            error = Avisa(msg::Memoria_insuficient);
        // Row 0 is known, and each skip fills the entry after its own row, so the last skip sets
        // the end of the data. After a failed allocation the loop does not run.
        desplacaments[0] = 0;
        for (int32_t r = 0; r < files && !error; ++r)
            error = recorregut.SaltaFila(desplacaments[static_cast<size_t>(r) + 1]);
    }
    PosaPosicio(fitxer, posicio);
    if (error)
        return std::nullopt;
    return desplacaments;
}

int CalRecorrerFilesIMG(std::FILE* fitxer, int32_t files, TipusCellaIMG tipus)
{
    const int classe = ClasseTipus(tipus);
    if (classe < 0)
        return 1;
    if (classe == 0)
        return 0;
    // Detection moves the position, so it is put back before answering, whether or not an index
    // was found.
    const int64_t posicio = DonaPosicio(fitxer);
    const int element = DetectaIndexFilesIMG(fitxer, files);
    PosaPosicio(fitxer, posicio);
    return element == 0 ? 1 : 0;
}

// --- Writing the index -------------------------------------------------------------

int64_t EscriuBlocIndexFilesIMG(std::FILE* fitxer, int32_t files, const int64_t* desplacaments, int64_t seguent)
{
    if (fseeko(fitxer, 0, SEEK_END) != 0)
        return -1;
    // The end of the file, before anything is written, is the block's own offset; it is returned
    // so that the trailer or an earlier block can point at it.
    const int64_t bloc = DonaPosicio(fitxer);
    if (bloc < 0)
        return -1;
    if (files < 0 || bloc > UINT32_MAX || seguent < 0 || seguent > UINT32_MAX)
        return ErrorIntern(__LINE__), -1;
    // Refuses any start that does not fit 32 bits, and with it an entry still at
    // DESPLACAMENT_NO_POSAT, before a single byte is written.
    for (int32_t r = 0; r < files; ++r)
        if (desplacaments[r] < 0 || desplacaments[r] > UINT32_MAX)
            return ErrorIntern(__LINE__), -1;
    const int element = MidaElement(files, desplacaments);
    std::vector<uint8_t> bytes;
    try {
        // Filled with zeros so that the header bytes not set below are written as 0. Starts 0, 10
        // and 300 need 2 bytes each: 32 + 6 = 38 bytes.
        bytes.assign(MIDA_CAPCALERA_BLOC + static_cast<size_t>(files) * static_cast<size_t>(element), 0);
    } catch (const std::bad_alloc&) {
        return Avisa(msg::Memoria_insuficient), -1;
    }
    std::memcpy(bytes.data(), MAGIC_INDEX, sizeof MAGIC_INDEX);
    PosaU32(bytes.data() + 8, BLOC_INDEX_FILES);
    PosaU32(bytes.data() + 12, static_cast<uint32_t>(element));
    PosaU32(bytes.data() + 24, static_cast<uint32_t>(seguent));
    uint8_t* p = bytes.data() + MIDA_CAPCALERA_BLOC;
    for (int32_t r = 0; r < files; ++r) {
        uint8_t valor[4];
        PosaU32(valor, static_cast<uint32_t>(desplacaments[r]));
        // PosaU32 puts the low byte first, so the first bytes hold the whole value when the
        // element is wide enough: 300 in 2 bytes is 2C 01.
        std::memcpy(p, valor, static_cast<size_t>(element));
        p += element;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), fitxer) != bytes.size())
        return Avisa(msg::Error_escriptura_disc_xarxa), -1;
    return bloc;
}

int EscriuCuaIndexFilesIMG(std::FILE* fitxer, int64_t primer_bloc)
{
    if (fseeko(fitxer, 0, SEEK_END) != 0)
        return -1;
    if (primer_bloc < 0 || primer_bloc > UINT32_MAX)
        return ErrorIntern(__LINE__), -1;
    // The leading 16 bytes must stay zero: DetectaIndex refuses a trailer where any of them is
    // set.
    std::array<uint8_t, MIDA_CUA> cua{};
    std::memcpy(cua.data() + 16, MAGIC_INDEX, sizeof MAGIC_INDEX);
    PosaU32(cua.data() + 24, static_cast<uint32_t>(primer_bloc));
    if (std::fwrite(cua.data(), 1, cua.size(), fitxer) != cua.size())
        return Avisa(msg::Error_escriptura_disc_xarxa), -1;
    return 0;
}

int EscriuIndexFilesIMG(std::FILE* fitxer, int32_t files, const int64_t* desplacaments)
{
    if (fseeko(fitxer, 0, SEEK_END) != 0)
        return 1;
    // The size is taken first so that a file too large for an index ends quietly with 0;
    // EscriuBlocIndexFilesIMG would report the same offsets as an internal error. Looking at the
    // last start alone relies on the starts never decreasing.
    const int64_t final = DonaPosicio(fitxer);
    if (final < 0)
        return 1;
    // Offsets are stored in 32 bits: a larger file keeps no index.
    if (final > UINT32_MAX || (files > 0 && desplacaments[files - 1] > UINT32_MAX))
        return 0;
    // The block goes first, with no block after it, because the trailer needs its offset and must
    // end up as the file's last 32 bytes.
    const int64_t bloc = EscriuBlocIndexFilesIMG(fitxer, files, desplacaments, 0);
    if (bloc < 0)
        return 1;
    return EscriuCuaIndexFilesIMG(fitxer, bloc) < 0 ? 1 : 0;
}

// --- Re-coding -------------------------------------------------------------------------

namespace {

// Zero and negative counts skip nothing. A seek past the end of a regular file succeeds, so a
// source that is too short shows up at the next row read.
bool SaltaBytes(std::FILE* f, int64_t n)
{
    return n <= 0 || fseeko(f, static_cast<off_t>(n), SEEK_CUR) == 0;
}

// The collar of a byte row: cells before the first valid column and after
// the last become 255, genuine 255 cells between them 254.
void TractaCollarByte(double* fila, int32_t columnes, int32_t primera, int32_t darrera)
{
    // The clamps keep the caller's columns inside the row. With first 2 and last 3, the row 0 0
    // 255 7 0 becomes 255 255 254 7 255; zeros between the two columns are kept.
    const int32_t fi_collar = std::clamp(primera, 0, columnes);
    for (int32_t c = 0; c < fi_collar; ++c)
        fila[c] = 255;
    // A first column equal to the column count marks a row without valid cells, which is by now
    // all 255.
    if (primera == columnes)
        return;
    const int32_t ultima = std::clamp(darrera, -1, columnes - 1);
    for (int32_t c = fi_collar; c <= ultima; ++c)
        if (EsIgualANODATA(fila[c], 255, EPSILON_FLOAT))
            fila[c] = 254;
    for (int32_t c = std::max(ultima + 1, 0); c < columnes; ++c)
        fila[c] = 255;
}

}  // namespace

int RecodificaRasterIMG(const std::string& font, const std::string& desti, double* minim, double* maxim,
                        int32_t columnes, int32_t files, TipusCellaIMG tipus_font, TipusCellaIMG tipus_desti,
                        uint32_t mida_fila_bit, std::vector<int32_t>* primeres_valides,
                        std::vector<int32_t>* darreres_valides, int valides_donades, int escriu_index,
                        int64_t capcalera, int64_t abans_fila, int64_t despres_fila)
{
    if (font.empty() || desti.empty() || !minim || !maxim || !primeres_valides || !darreres_valides ||
        columnes < 0 || files < 0)
        return 1;
    Flux entrada(ObreFitxer(font, "rb"));
    if (!entrada) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, font.c_str()));
        return 1;
    }
    if (!SaltaBytes(entrada.get(), capcalera)) {
        Avisa(msg::Error_lectura_fitxer);
        return 1;
    }
    std::vector<double> fila;
    std::vector<int64_t> desplacaments;
    try {
        // The spare element keeps data() pointing at real storage when there are no columns.
        fila.resize(static_cast<size_t>(columnes) + 1);
        if (escriu_index)
            desplacaments.assign(static_cast<size_t>(files) + 1, 0);
        if (!valides_donades) {
            primeres_valides->assign(static_cast<size_t>(files), 0);
            darreres_valides->assign(static_cast<size_t>(files), 0);
        }
    } catch (const std::bad_alloc&) {
        primeres_valides->clear();
        darreres_valides->clear();
        Avisa(msg::Memoria_insuficient);
        return 2;
    }
    // Computed vectors have been given one entry per row just above; only vectors from the caller
    // can be too short, and then the byte cells go through unchanged.
    const bool amb_collar = primeres_valides->size() >= static_cast<size_t>(files) &&
                            darreres_valides->size() >= static_cast<size_t>(files);
    *minim = 1e300;
    *maxim = -1e300;
    const double nodata_byte = 255;
    bool cridat = false, be = false;
    // Each row goes through in a fixed order: read as doubles, collar, range, write. The range
    // thus covers the source values after the collar, before they are fitted to the destination
    // type. Returning false gives up the new file.
    const int r = ReemplacaFitxer(desti, [&](std::FILE* sortida) {
        cridat = true;
        for (int32_t f = 0; f < files; ++f) {
            if (!SaltaBytes(entrada.get(), abans_fila)) {
                Avisa(msg::Error_lectura_fitxer);
                return false;
            }
            if (LlegeixFilaIMGDouble(entrada.get(), fila.data(), columnes, tipus_font, mida_fila_bit))
                return false;
            if (tipus_font == IMG_BYTE) {
                if (!valides_donades) {
                    // These starting values stay only when every cell is 0, and mark the row as
                    // having no valid column. Otherwise the two searches stop at the outermost
                    // cells that are not 0.
                    int32_t primera = columnes, darrera = 0;
                    for (int32_t c = 0; c < columnes; ++c)
                        if (fila[static_cast<size_t>(c)] != 0.0) {
                            primera = c;
                            break;
                        }
                    for (int32_t c = columnes - 1; c >= 0; --c)
                        if (fila[static_cast<size_t>(c)] != 0.0) {
                            darrera = c;
                            break;
                        }
                    (*primeres_valides)[static_cast<size_t>(f)] = primera;
                    (*darreres_valides)[static_cast<size_t>(f)] = darrera;
                }
                if (amb_collar)
                    TractaCollarByte(fila.data(), columnes, (*primeres_valides)[static_cast<size_t>(f)],
                                     (*darreres_valides)[static_cast<size_t>(f)]);
            }
            // The row is held as doubles, whatever the source type. For byte sources 255 is left
            // out, so the collar does not raise the maximum; with no valid cell at all the limits
            // stay at 1e300 and -1e300.
            if (DonaMinMaxFilaIMG(IMG_DOUBLE, columnes, fila.data(), static_cast<size_t>(columnes) * sizeof(double),
                                  *minim, *maxim, tipus_font == IMG_BYTE ? &nodata_byte : nullptr))
                return false;
            if (EscriuFilaIMGDouble(sortida, fila.data(), 1, columnes, tipus_desti, mida_fila_bit))
                return false;
            if (!SaltaBytes(entrada.get(), despres_fila)) {
                Avisa(msg::Error_lectura_fitxer);
                return false;
            }
            if (escriu_index) {
                // The position after row f is the start of row f + 1, and entry 0 keeps its 0. The
                // last entry is the end of the data, which the index does not store.
                desplacaments[static_cast<size_t>(f) + 1] = DonaPosicio(sortida);
                if (desplacaments[static_cast<size_t>(f) + 1] < 0) {
                    Avisa(msg::Error_escriptura_disc_xarxa);
                    return false;
                }
            }
        }
        if (escriu_index && EscriuIndexFilesIMG(sortida, files, desplacaments.data()))
            return false;
        // Set only when all rows, and the index if asked for, were written; a failure after this
        // point comes from putting the file in place.
        be = true;
        return true;
    });
    if (r == 0)
        return 0;
    // If the lambda never ran, the destination could not be opened. If it ran to its end, the
    // failure came afterwards and is a write error. If it stopped midway, no second message is
    // added here.
    if (!cridat)
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, desti.c_str()));
    else if (be)
        Avisa(msg::Error_escriptura_disc_xarxa);
    return 1;
}
