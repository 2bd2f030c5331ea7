// The suite's own INI reader and writer, over a cache of parsed files.
//
// Every file is read whole once and kept parsed; reads and writes work on the
// parsed form, and a changed file is written back as a whole (keeping its
// comments and the order of its sections and keys) when it is dropped from
// the cache, when the cache is full, or at exit. The disk is looked at only
// then and when the file enters the cache: other programs' changes in between
// are not seen (a caller that hands a file to another program, or reads it by
// other means, drops it from the cache first), and a write-back over a file
// changed on disk asks first.
//
// The calls follow the Windows profile functions: a null key lists the keys
// of a section, a null section lists the sections; when writing, a null value
// deletes the key, a null key the section, and a null section writes the file
// out and drops it from the cache. Reads never fail: a missing file, section
// or key gives the caller's default.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/fitxers.h"  // MIDA_MAXIMA_FITXER_INI, EstatFitxerPlataforma

// Default of a read that tells a missing key from an empty value.
inline constexpr const char* MARCA_CLAU_INI_ABSENT = "@#&%$|``|$%&#@";

// Most files the cache holds; the least recently used one leaves first.
inline constexpr size_t MAX_FITXERS_CAU_INI = 310;

// A section, key, default or value argument, which may be null (nullptr).
// It points at the caller's text: use it only as an argument.
class TextINI {
public:
    TextINI(std::nullptr_t) {}
    TextINI(const char* text) : text_(text) {}
    TextINI(const std::string& text) : text_(text.c_str()) {}
    TextINI(const std::optional<std::string>& text) : text_(text ? text->c_str() : nullptr) {}

    bool EsNul() const { return text_ == nullptr; }
    const char* Text() const { return text_ ? text_ : ""; }

private:
    const char* text_ = nullptr;
};

// The text a read gives, and the size the whole answer needs (value length +
// 1; for a list every name's length + 1, plus 1; 0 when the file could not be
// read). A list is the names one after the other, each followed by a NUL (the
// list's final NUL is the string's own terminator).
std::string LlegeixCadenaINIAmbMida(TextINI seccio, TextINI clau, TextINI defecte, size_t mida,
                                    const std::string& fitxer, size_t& mida_necessaria);
// At most mida - 1 characters of a value; a list that does not fit is cut at
// mida - 2 characters.
std::string LlegeixCadenaINI(TextINI seccio, TextINI clau, TextINI defecte, size_t mida,
                             const std::string& fitxer);
// Like LlegeixCadenaINI, but an answer that filled a buffer of mida
// characters is read again whole.
std::string GPPS_QL(TextINI seccio, TextINI clau, TextINI defecte, size_t mida,
                    const std::string& fitxer);

// Sets a key (1 done, 0 failure; a section, key or value holding a line break
// is refused, and so is a name that would read back as something else: see
// NomSeccioEscrivibleINI). A null value deletes the key, a null key the section. A null section writes the file out when it has changes and drops it
// from the cache: 1 when it was not cached, else 0.
int EscriuCadenaINI(TextINI seccio, TextINI clau, TextINI valor, const std::string& fitxer);

// The whole text of a description or settings file, one leading UTF-8
// byte-order mark skipped (base/marca_utf8.h); none when it cannot be read
// (messages 3 and 20 with informa), and none, with a message naming the
// file, when it is larger than MIDA_MAXIMA_FITXER_INI or, being a REL, holds
// a NUL byte (no text file). mida: the size the caller already knows, or
// UINT64_MAX to look.
std::optional<std::string> LlegeixTextFitxerINI(const std::string& fitxer, bool informa,
                                                uint64_t mida = UINT64_MAX);

// Drops a file from the cache without writing it.
void TreuFitxerDeCauINI(const std::string& fitxer);
// Writes back and drops every cached file (also done at exit).
void BuidaCauINI();
// Drops every cached file without writing any (tests).
void ReiniciaCauINI();

// --- The parsed form, for the INI utilities -------------------------------
// Names and values are in the code page of text files.

// The parsed texts and lists of a cached file live in the file's own arena
// (ArenaINI), so that loading a file makes a few allocations and dropping it
// frees a few blocks. The records are allocator-aware: a list gives its
// elements its arena (their plain copies and moves are the implicit ones).
using AssignadorINI = std::pmr::polymorphic_allocator<>;

struct ClauINI {
    using allocator_type = AssignadorINI;
    std::pmr::string nom;
    std::pmr::string valor;
    std::pmr::string comentari;  // lines before the key; empty: none

    ClauINI() = default;
    explicit ClauINI(const allocator_type& a) : nom(a), valor(a), comentari(a) {}
    ClauINI(const ClauINI& c, const allocator_type& a) : nom(c.nom, a), valor(c.valor, a), comentari(c.comentari, a) {}
    ClauINI(ClauINI&& c, const allocator_type& a)
        : nom(std::move(c.nom), a), valor(std::move(c.valor), a), comentari(std::move(c.comentari), a)
    {
    }
};

// Where the names of a list (a section's keys, a file's sections) stand: the
// first element of each name, found ignoring case by the program's case
// rule. A flat table of the hashes of the names in capitals, kept by ini.cpp:
// a look-up allocates nothing and the names are not held twice. A section of
// a few keys has none: its keys are looked at one by one.
struct IndexNomsINI {
    using allocator_type = AssignadorINI;
    struct Entrada {
        size_t hash = 0;
        size_t posicio = 0;  // position + 1; 0: a free place
    };
    std::pmr::vector<Entrada> entrades;  // a power of two long, at most half full
    size_t mida = 0;                     // names held

    IndexNomsINI() = default;
    explicit IndexNomsINI(const allocator_type& a) : entrades(a) {}
    IndexNomsINI(const IndexNomsINI& i, const allocator_type& a) : entrades(i.entrades, a), mida(i.mida) {}
    IndexNomsINI(IndexNomsINI&& i, const allocator_type& a) : entrades(std::move(i.entrades), a), mida(i.mida) {}
};

struct SeccioINI {
    using allocator_type = AssignadorINI;
    std::pmr::string nom;
    std::pmr::string comentari;       // lines before the header; empty: none
    std::pmr::vector<ClauINI> claus;  // file order
    IndexNomsINI index;               // of claus

    SeccioINI() = default;
    explicit SeccioINI(const allocator_type& a) : nom(a), comentari(a), claus(a), index(a) {}
    SeccioINI(const SeccioINI& s, const allocator_type& a)
        : nom(s.nom, a), comentari(s.comentari, a), claus(s.claus, a), index(s.index, a)
    {
    }
    SeccioINI(SeccioINI&& s, const allocator_type& a)
        : nom(std::move(s.nom), a), comentari(std::move(s.comentari), a), claus(std::move(s.claus), a),
          index(std::move(s.index), a)
    {
    }
};

// Hands out memory from blocks that are freed only all together, counting
// the bytes handed out and those given back: what a file's lists and texts
// hold is the difference.
class ArenaINI final : public std::pmr::memory_resource {
public:
    // The first block's size; later ones grow.
    explicit ArenaINI(size_t mida_inicial) : blocs_(std::max<size_t>(mida_inicial, 256)) {}
    size_t Lliurats() const { return lliurats_; }
    size_t Vius() const { return lliurats_ - retornats_; }

private:
    void* do_allocate(size_t mida, size_t alineacio) override
    {
        void* p = blocs_.allocate(mida, alineacio);
        lliurats_ += mida;
        return p;
    }
    void do_deallocate(void*, size_t mida, size_t) override { retornats_ += mida; }
    bool do_is_equal(const std::pmr::memory_resource& altre) const noexcept override { return this == &altre; }

    std::pmr::monotonic_buffer_resource blocs_;
    size_t lliurats_ = 0;
    size_t retornats_ = 0;
};

// A cached file's sections and their index, with the arena they live in.
// Replaced whole when the file is loaded again or its arena is rebuilt.
struct ContingutINI {
    explicit ContingutINI(size_t mida_inicial) : arena(mida_inicial) {}
    ContingutINI(const ContingutINI&) = delete;
    ContingutINI& operator=(const ContingutINI&) = delete;

    ArenaINI arena;                                // outlives what it holds
    std::pmr::vector<SeccioINI> seccions{&arena};  // file order
    IndexNomsINI index{&arena};                    // of seccions
};

// What identifies a file's contents on disk, to see it change.
struct SegellDiscINI {
    uint64_t dispositiu = 0;
    uint64_t inode = 0;
    uint64_t mida = 0;
    int64_t modificacio = 0;
    long modificacio_ns = 0;
    bool operator==(const SegellDiscINI&) const = default;
};

struct FitxerINIEnCau {
    std::string cami;                     // absolute path, program form
    std::string cami_linux;               // the path it maps to
    std::string identitat;                // key of the cache
    std::optional<SegellDiscINI> segell;  // none: the file did not exist
    // Changed by a write call since it was loaded or written back (the
    // merge of what it repeats, made as it is loaded, is no change).
    bool modificat = false;
    // Last written by a batch's writer thread: the stamp it leaves there.
    std::shared_ptr<std::optional<EstatFitxerPlataforma>> de_fons;
    std::unique_ptr<ContingutINI> contingut;  // made when the file is loaded
    std::string text_final;  // after the last key of the last section
    std::vector<std::string> noms_coneguts;  // absolute names that led here
};

// Flag of TrobaFitxerINIEnCau: a missing file is cached as empty.
inline constexpr int CREA_FITXER_INI = 1;

// The cached file of a name, loaded when needed; nullptr when the name is
// blank, the file is missing (without CREA_FITXER_INI) or cannot be parsed.
FitxerINIEnCau* TrobaFitxerINIEnCau(const std::string& fitxer, int flags);
// 0 written or nothing to write, 1 not written (after a message, or when the
// user chose to keep a copy changed on disk).
int DesaFitxerINI(FitxerINIEnCau& fitxer);

// Replaces a file's contents safely: they are written to a new file beside it,
// which then takes its name. 0, or 1 after a message (the old file whole).
// A text that begins with a UTF-8 byte-order mark gets one more before it,
// which the reader skips (base/marca_utf8.h). nou, when given, receives the
// new file's identity, size and times.
// de_fons, when given: in a batch a new file may be made by the batch's
// writer threads instead, nou then being left as it was. It receives where
// the writer leaves the new file's stamp, or nullptr when made at once.
using EstatDeFonsINI = std::shared_ptr<std::optional<EstatFitxerPlataforma>>;
int SubstitueixContingutFitxerINI(const std::string& fitxer, std::string contingut, EstatFitxerPlataforma* nou = nullptr,
                                  EstatDeFonsINI* de_fons = nullptr);

// A section or key by name, ignoring case; nullptr when missing.
SeccioINI* TrobaSeccioINI(FitxerINIEnCau& fitxer, std::string_view nom);
ClauINI* TrobaClauINI(SeccioINI& seccio, std::string_view nom);

// Parses the text of one section (its comment, header and keys) into seccio,
// merging duplicated keys; the lines after its last key are left in resta.
// False after message 447/448 or 984/985 (cami: the file, for the messages;
// empty when the text belongs to no file).
bool LlegeixSeccioDeTextINI(const std::string& text, const std::string& cami, SeccioINI& seccio,
                            std::string& resta, bool& amb_duplicats);
// Replaces the section of the same name, keeping its place, or adds it at the
// end of the file; marks the file modified.
void PosaSeccioINI(FitxerINIEnCau& fitxer, SeccioINI seccio);

// A value as every reader gives it: up to its first NUL, the rest of its
// line kept in the file. A name ends at a NUL when the platform opens it and
// a value written ends there too, so a reader that kept the bytes after it
// would have two different values name one file (a band "x\0.jpg" the data
// file "x"); cut, what is read, written and opened agree.
std::string_view ValorLlegitINI(std::string_view valor);
// A value as it is written to the file: in double quotes when it begins or
// ends with a blank or is enclosed in quotes.
std::string ValorEscritINI(std::string_view valor);
// Whether a section or key name, once written, reads back as itself: a
// section name not blank and without ']', a key name that does not begin with
// '[' or ';', neither with '=' nor a line break.
bool NomSeccioEscrivibleINI(std::string_view nom);
bool NomClauEscrivibleINI(std::string_view nom);
// A name or value of a call as the file holds it: blanks and tabs trimmed, (a
// value) one pair of enclosing quotes removed, in the text files' code page.
std::optional<std::string> PreparaTextINI(TextINI text, bool es_valor);
