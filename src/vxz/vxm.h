// VXZ packages: the suite's archive format, its reader, the placement of
// entries on disk, the date arithmetic of entries, and extraction.
//
// Layout of a package (all integers little-endian, offsets absolute; 8-byte
// offsets and sizes keep the value in the low half and 0 in the high half):
//
//   header     "VXZ" or "VXz", the version as text (" 1.0"), a terminator, the
//              offset of the first directory entry; versions other than 1.0
//              add the offsets of the description block, the first
//              folder-variable record and the key/value block (0xFFFFFFFF:
//              none), 40 bytes in all.
//   entries    60 fixed bytes (see LlegeixEntrada in vxm.cpp), the stored path,
//              an extra text and an opaque block; chained by offset, the last
//              one pointing at 0xFFFFFFFF.
//   data       stored (method 0) or raw deflate (method 8) bytes.
//
// Texts of the directory and of the blocks are in code page 850 in the file
// and in the program's code page in memory.
//
// The count of the key/value block is the number of texts (keys and values),
// twice the number of pairs; its table of lengths holds that many lengths.
//
// Every failure is reported here in a message box; callers add no message.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/iu.h"

struct Envolupant;

inline constexpr uint32_t FINAL_CADENA_VXZ = 0xFFFFFFFF;  // end of a chain; block absent
inline constexpr size_t MIDA_CAPCALERA_VXZ_1_0 = 16;
inline constexpr size_t MIDA_CAPCALERA_VXZ = 40;
inline constexpr size_t MIDA_FIXA_ENTRADA_VXZ = 60;

inline constexpr uint8_t METODE_VXZ_SENSE_COMPRESSIO = 0;
inline constexpr uint8_t METODE_VXZ_DEFLATE = 8;

// Placement types of an entry.
inline constexpr uint8_t UBICACIO_VXZ_DOLAR = 0;            // stored path by the dollar rule
inline constexpr uint8_t UBICACIO_VXZ_SOTA_DESTI = 1;       // stored path under the destination
inline constexpr uint8_t UBICACIO_VXZ_DIRECTORI_COMU = 2;   // relative to the common folder
inline constexpr uint8_t UBICACIO_VXZ_NOM_SOL = 4;          // bare file name

// Size of the blocks in which data is moved and progress reported.
inline constexpr size_t MIDA_BLOC_VXZ = 32768;

// An optional value one pointer wide: most entries carry none, and a package
// may hold a million entries.
template <class T>
class OpcionalVXZ {
public:
    OpcionalVXZ() = default;
    OpcionalVXZ(T valor) : valor_(std::make_unique<T>(std::move(valor))) {}
    OpcionalVXZ(const OpcionalVXZ& o) : valor_(o.valor_ ? std::make_unique<T>(*o.valor_) : nullptr) {}
    OpcionalVXZ(OpcionalVXZ&&) noexcept = default;
    OpcionalVXZ& operator=(const OpcionalVXZ& o) { return *this = OpcionalVXZ(o); }
    OpcionalVXZ& operator=(OpcionalVXZ&&) noexcept = default;
    explicit operator bool() const { return valor_ != nullptr; }
    bool has_value() const { return valor_ != nullptr; }
    const T& operator*() const { return *valor_; }
    const T* operator->() const { return valor_.get(); }
    void reset() { valor_.reset(); }
    friend bool operator==(const OpcionalVXZ& a, const OpcionalVXZ& b) { return a && b ? *a == *b : !a && !b; }

private:
    std::unique_ptr<T> valor_;
};

// What few entries carry besides their paths; empty: none.
struct ExtresEntradaVXZ {
    std::string TextExtra;
    std::string BlocOpac;
    friend bool operator==(const ExtresEntradaVXZ&, const ExtresEntradaVXZ&) = default;
};

// A path of a directory entry, one pointer wide: a package may hold a
// million entries, and a heap block for each path would cost more than the
// text. A text lies in a block that counts the texts pointing into it and is
// freed with the last of them: the entries of a package share the large
// blocks of its store (MagatzemTextosVXZ), and a text made from anything else
// has a block of its own. A text never changes, so a copy is one more
// reference to it, and an entry copied or moved out of its package stays
// whole after the package is gone.
class TextEntradaVXZ {
public:
    TextEntradaVXZ() = default;
    TextEntradaVXZ(std::string_view text);
    TextEntradaVXZ(const std::string& text) : TextEntradaVXZ(std::string_view(text)) {}
    TextEntradaVXZ(const char* text) : TextEntradaVXZ(std::string_view(text)) {}
    TextEntradaVXZ(const TextEntradaVXZ& o) noexcept : text_(o.text_) { Reten(); }
    TextEntradaVXZ(TextEntradaVXZ&& o) noexcept : text_(std::exchange(o.text_, nullptr)) {}
    TextEntradaVXZ& operator=(const TextEntradaVXZ& o) noexcept
    {
        TextEntradaVXZ copia(o);
        std::swap(text_, copia.text_);
        return *this;
    }
    TextEntradaVXZ& operator=(TextEntradaVXZ&& o) noexcept
    {
        TextEntradaVXZ pres(std::move(o));
        std::swap(text_, pres.text_);
        return *this;
    }
    ~TextEntradaVXZ() { Allibera(); }

    std::string_view vista() const { return {data(), size()}; }
    operator std::string_view() const { return vista(); }
    operator std::string() const { return std::string(vista()); }
    size_t size() const;
    bool empty() const { return size() == 0; }
    const char* data() const { return text_ ? text_ + MIDA_CAPCALERA : ""; }
    const char* c_str() const { return data(); }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char operator[](size_t i) const { return data()[i]; }
    bool starts_with(std::string_view t) const { return vista().starts_with(t); }
    bool ends_with(std::string_view t) const { return vista().ends_with(t); }
    void clear() { Allibera(); }

    friend bool operator==(const TextEntradaVXZ& a, const TextEntradaVXZ& b) { return a.vista() == b.vista(); }
    friend bool operator==(const TextEntradaVXZ& a, std::string_view b) { return a.vista() == b; }
    friend bool operator==(const TextEntradaVXZ& a, const std::string& b) { return a.vista() == b; }
    friend bool operator==(const TextEntradaVXZ& a, const char* b) { return a.vista() == b; }
    friend std::string operator+(const TextEntradaVXZ& a, std::string_view b) { return std::string(a) += b; }
    friend std::string operator+(std::string a, const TextEntradaVXZ& b) { return a += b.vista(); }
    friend std::string operator+(const char* a, const TextEntradaVXZ& b) { return std::string(a) += b.vista(); }
    friend std::ostream& operator<<(std::ostream& o, const TextEntradaVXZ& t);

private:
    friend class MagatzemTextosVXZ;
    // A text in its block: the distance back to the block's start (2 bytes),
    // the length (2 bytes; a longer text is alone in its block, which holds
    // its length), the text and a terminator.
    static constexpr size_t MIDA_CAPCALERA = 2 * sizeof(uint16_t);
    struct Adopta {};
    // Takes over one reference the block already counts for it.
    TextEntradaVXZ(Adopta, const char* text) noexcept : text_(text) {}
    void Reten() const noexcept;
    void Allibera() noexcept;
    const char* text_ = nullptr;
};

// Writes the texts of a package's entries into large blocks, each freed with
// the last text in it. A copied store starts empty: it shares nothing but
// the texts, which its entries hold themselves.
class MagatzemTextosVXZ {
public:
    MagatzemTextosVXZ() = default;
    MagatzemTextosVXZ(const MagatzemTextosVXZ&) noexcept {}
    MagatzemTextosVXZ(MagatzemTextosVXZ&& o) noexcept
        : bloc_(std::exchange(o.bloc_, nullptr)), lliures_(std::exchange(o.lliures_, 0))
    {
    }
    MagatzemTextosVXZ& operator=(const MagatzemTextosVXZ& o) noexcept
    {
        if (this != &o)
            DeixaBloc();
        return *this;
    }
    MagatzemTextosVXZ& operator=(MagatzemTextosVXZ&& o) noexcept
    {
        if (this != &o) {
            DeixaBloc();
            bloc_ = std::exchange(o.bloc_, nullptr);
            lliures_ = std::exchange(o.lliures_, 0);
        }
        return *this;
    }
    ~MagatzemTextosVXZ() { DeixaBloc(); }

    // A text written into the block being filled.
    TextEntradaVXZ Afegeix(std::string_view text);

private:
    static constexpr size_t MIDA_BLOC = 64 * 1024;
    void DeixaBloc() noexcept;
    char* bloc_ = nullptr;  // the block being filled: the store counts as one of its references
    size_t lliures_ = 0;    // bytes left at its end
};

// Fields ordered so that the record packs: a package's directory is held
// whole while it is installed.
struct EntradaPaquetVXZ {
    uint32_t OffsetSeguent = 0;
    uint32_t OffsetDades = 0;
    int32_t Data = 0;      // year * 10000 + month * 100 + day; 0 no date
    uint8_t Hora = 0;      // 0-23
    uint8_t Minut = 0;     // 0-59
    uint8_t Segon2 = 0;    // seconds in two-second units, 0-29
    uint8_t Atributs = 0;  // 1 read-only, 2 hidden, 4 system, 0x20 archive
    uint8_t Metode = 0;
    uint8_t Arrel = 0;     // a root entry: related files collected, paths re-pointed
    uint8_t TipusUbicacio = 0;
    uint8_t Extret = 0;
    uint32_t CRC32 = 0;
    uint32_t MidaComprimida = 0;
    uint32_t MidaDescomprimida = 0;
    TextEntradaVXZ CamiSortida;  // where the entry is (to be) extracted; empty: refused
    TextEntradaVXZ CamiDesat;    // as read
    // The extra text and the opaque block, when the entry has either.
    OpcionalVXZ<ExtresEntradaVXZ> Extres;
    // The folder the output path must stay in, set by the placement (one
    // text shared by the package's entries); empty for a path the caller
    // chose itself.
    TextEntradaVXZ DirectoriDesti;
};
static_assert(sizeof(EntradaPaquetVXZ) <= 64, "a package's directory is held whole: keep its record small");

struct VariableCamiPaquet {
    uint32_t OffsetSeguent = 0;
    std::string Nom;
    std::optional<std::string> DirectoriResolt;
    std::string DirectoriProposat;  // the folder being tried while resolving
    std::string SegonText;
    std::vector<std::string> DirectorisCandidats;
};

struct ParellClauValorPaquet {
    std::string Clau;
    std::string Valor;
};

struct DescripcioPaquetVXZ {
    uint32_t OffsetDescripcio = FINAL_CADENA_VXZ;
    std::optional<std::string> Descripcio;
    uint32_t OffsetPrimeraVariable = FINAL_CADENA_VXZ;
    std::vector<VariableCamiPaquet> Variables;
    uint32_t OffsetClauValor = FINAL_CADENA_VXZ;
    std::array<uint32_t, 3> ValorsClauValor{};
    std::vector<ParellClauValorPaquet> Parells;
};

struct CapcaleraPaquetVXZ {
    uint8_t VersioMajor = 0;
    uint8_t VersioMenor = 0;
    uint8_t OctetCapcalera = 0;  // the byte after the version text
    uint32_t OffsetDirectori = 0;
    // Where the entries' paths are written.
    MagatzemTextosVXZ Textos;
    std::vector<EntradaPaquetVXZ> Entrades;
    std::optional<DescripcioPaquetVXZ> Descripcio;  // always none for version 1.0
    // While a whole package is extracted with its paths to re-point: by entry
    // index, where a held entry's verified data lie (a program path in the
    // private temporary folder) until its re-pointed file is written at its
    // output path; empty for an entry that is at its output path already.
    std::vector<std::string> Retinguts;
};

using PaquetVXZ = std::unique_ptr<CapcaleraPaquetVXZ>;

// Handed untouched to the progress hook, which reads and writes it.
struct ContextProgres {
    int32_t TotalBytes = 0;
    int32_t BytesAbansFitxer = 0;
    int32_t BytesFets = 0;
    Finestra Dialeg = nullptr;
    Finestra BarraTotal = nullptr;
    Finestra TextPercentatgeTotal = nullptr;
    Finestra BarraFitxer = nullptr;
    Finestra TextPercentatgeFitxer = nullptr;
    Finestra TextNomFitxer = nullptr;
};

// Progress: (text or null, done, total, context).
using FuncioProgresVXZ = void (*)(const char* text, long fet, long total, ContextProgres* context);
// Whether to extract over an existing file: above 0 yes, 0 skip, below 0
// the file could not be looked at (the entry fails). Asked again, when the
// package's batch closes, of a file made at an entry's free name meanwhile.
using FuncioDecisioFitxerVXZ = int (*)(const EntradaPaquetVXZ& entrada, void* dades);
// Folder-variable question: 1 when a folder was given (in DirectoriProposat).
using FuncioPreguntaVariableVXZ = int (*)(VariableCamiPaquet& variable, const std::string& text,
                                          void* valor);

// --- Reading ---------------------------------------------------------------

// Header, version rules, directory and (but for 1.0) description block, read
// from the start of the open file, which stays open. None after a message
// (or after the user declined a newer version).
PaquetVXZ ObrePaquetVXZ(std::FILE* fitxer);
// The same for the package named nom (a name of the program): the message
// that says why it cannot be read names it on its first line, and motiu,
// when given, receives the reason as shown after that line ("" when the
// user declined a newer version).
PaquetVXZ ObrePaquetVXZ(std::FILE* fitxer, const std::string& nom, std::string* motiu = nullptr);
// The header alone: directory offset 0, no entries, no description.
PaquetVXZ LlegeixNomesCapcaleraPaquetVXZ(std::FILE* fitxer);
void AlliberaPaquetVXZ(PaquetVXZ& paquet);
void AlliberaEntradaPaquet(EntradaPaquetVXZ& entrada);
// 0, or 1 after message 264 when out of memory.
int CopiaEntradaPaquet(EntradaPaquetVXZ& desti, const EntradaPaquetVXZ& font);

// --- Placement -------------------------------------------------------------

// Every entry's output path by its placement type (the override, when not 0,
// replacing each one) under the destination (none: the current folder). An
// entry whose path would leave that folder, or holds characters a file name
// cannot, is refused with a message: empty output path, extracted flag 0.
// Every other entry gets its extracted flag set to 1. 0, or 1 after message
// 264 when out of memory.
int CalculaCamiSortidaEntrades(CapcaleraPaquetVXZ& paquet, const std::optional<std::string>& desti,
                               uint8_t tipus_forcat);
// Files the program above keeps for itself (its system's own files): true
// for an entry placed on one, after the hook has said so; the entry is then
// refused as one placed outside the destination is.
struct GanxosUbicacioVXZ {
    bool (*LlocReservat)(const EntradaPaquetVXZ& entrada) = nullptr;
};
extern GanxosUbicacioVXZ GanxosUbicacio;

// The folder common to the stored paths (no trailing separator), or none.
std::optional<std::string> DonaDirectoriComuEntrades(const CapcaleraPaquetVXZ& paquet);
// "C:\x" -> "C$\x", "\\s\h" -> "$\s\h", "..\x" -> "$.\x"; in place.
std::string& CanviaPrefixAbsolutCamiPerDolar(std::string& cami);
// The last n + 1 components (after n separators from the end), or the whole path.
std::string DonaFinalCami(std::string_view cami, int n);
// Case-blind order of stored paths (negative, 0, positive).
int ComparaCamiDesatEntrades(const EntradaPaquetVXZ& a, const EntradaPaquetVXZ& b);

// --- Dates -----------------------------------------------------------------

int ComparaDataHoraEntrades(const EntradaPaquetVXZ& a, const EntradaPaquetVXZ& b);
void AfegeixUnaHoraEntrada(EntradaPaquetVXZ& entrada);
// 0 when identical or exactly one hour apart, else ComparaDataHoraEntrades.
int ComparaDataHoraAmbToleranciaHora(const EntradaPaquetVXZ& a, const EntradaPaquetVXZ& b);

// --- Extraction ------------------------------------------------------------

// What the extractions of a run could not do, for the caller's closing
// summary: the output path (or the stored name, when the path was refused) of
// every entry not extracted by a failure. Atura, set by a caller that is
// cancelling, makes a whole-package extraction leave its remaining entries,
// which NoIntentades names the same way.
struct FallidesExtraccioVXZ {
    std::vector<std::string> Fitxers;
    bool Atura = false;
    std::vector<std::string> NoIntentades;
};
extern FallidesExtraccioVXZ FallidesExtraccio;
void ReiniciaFallidesExtraccio();

// Called, when set, once an entry's place has been checked and made ready and
// before anything of it is written: tests change the disk there, as another
// process could at that moment.
struct GanxosExtraccioVXZ {
    void (*EntradaComprovada)(const EntradaPaquetVXZ& entrada) = nullptr;
};
extern GanxosExtraccioVXZ GanxosExtraccio;

// Extracts one entry at its output path: written to a temporary file beside
// it and put in place only once its size and CRC-32 are right. 0 written and
// verified; 1 skipped (the decision hook said 0) or failed (after a message);
// the extracted flag is then 0 and any existing file is as it was.
int ExtreuEntradaPaquetVXZ(EntradaPaquetVXZ& entrada, std::FILE* paquet, ContextProgres* context,
                           FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio);
// Date, time (when the entry has a date) and attributes onto the output file:
// 0, or 1 (date) + 2 (attributes) for what failed.
int PosaDataIAtributsFitxerExtret(const EntradaPaquetVXZ& entrada);
// Opens, places and extracts a whole package; the package with each entry's
// output path and extracted flag, or none.
PaquetVXZ DescomprimeixPaquetVXZ(const std::optional<std::string>& desti, const std::string& cami_paquet,
                                 uint8_t tipus_forcat, ContextProgres* context, FuncioProgresVXZ progres,
                                 void* dades, FuncioDecisioFitxerVXZ decisio, void* valor,
                                 FuncioPreguntaVariableVXZ pregunta);
// The pass that collects what a root entry needs and re-points the paths
// inside those files, and the one that tidies a package's cycled-polygon
// lists once all its roots are done. The installer's modules above this
// library install them; without them extracted files keep their paths as
// packed.
using FuncioReapuntaCaminsVXZ = int (*)(CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada, bool amb_relacionats,
                                        ContextProgres* context, FuncioProgresVXZ progres, void* valor,
                                        FuncioPreguntaVariableVXZ pregunta);
using FuncioAcabaPaquetVXZ = void (*)(CapcaleraPaquetVXZ& paquet);
struct GanxosReescripturaVXZ {
    FuncioReapuntaCaminsVXZ ReapuntaCamins = nullptr;
    FuncioAcabaPaquetVXZ AcabaPaquet = nullptr;
};
extern GanxosReescripturaVXZ GanxosReescriptura;
// Whether an entry is of a kind whose references the re-pointing rewrites
// (maps, REL files, documentation, pages; a table is re-pointed where it
// lies, its code page file beside it): in a package with a root entry,
// extracted while ReapuntaCamins is set, such an entry's data are held in
// the private temporary folder until its re-pointed file is written at its
// output path.
bool EsEntradaRetingudaVXZ(const EntradaPaquetVXZ& e);

// One entry, then the paths inside it re-pointed. 0.
int ExtreuEntradaIReapuntaCamins(std::FILE* fitxer, CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada,
                                 ContextProgres* context, FuncioProgresVXZ progres, void* dades,
                                 FuncioDecisioFitxerVXZ decisio, void* valor,
                                 FuncioPreguntaVariableVXZ pregunta);
// Re-points the paths inside an extracted entry and, for a root entry of a
// whole package, inside the files it needs. 0, or 1 when the package cannot
// be used any more.
int ReapuntaCaminsEntradaExtreta(CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada, bool amb_relacionats,
                                 ContextProgres* context, FuncioProgresVXZ progres, void* valor,
                                 FuncioPreguntaVariableVXZ pregunta);
// The date, time (seconds halved) and attributes of the file at the entry's
// output path: 0, or 1 when there is none (the fields are then 0).
int LlegeixDataIAtributsFitxer(EntradaPaquetVXZ& entrada);
// The extent of a map package. 0 found, 1 not found.
int DonaEnvolupantPaquetVXZ(Envolupant& envolupant, const std::string& cami_paquet, ContextProgres* context,
                            FuncioProgresVXZ progres, void* dades, FuncioDecisioFitxerVXZ decisio);
