// A record of a generic table and the records it reaches through its joined
// tables, written as text rows: labelled text with the light markup the
// rich-text viewer shows, XML elements, or bare values one per line. A join
// that matches several records multiplies the rows, one per combination.
//
// Rows grow as needed; their number is bounded, so a join explosion ends
// with "Out of memory" instead of exhausting the machine. Values written
// into XML attributes and HTML link targets are escaped.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/bd4.h"

// The output rows; a row is known by its index.
struct TextsRegistre {
    std::vector<std::string> files;
    size_t mida_fila = 0;  // the size estimate, for callers that preallocate
    uint32_t registres_principals = 0;  // records of the main table found for the key
};

inline constexpr size_t MAX_FILES_TEXTS_REGISTRE = size_t{1} << 20;

// Flags.
inline constexpr unsigned TEXT_REGISTRE_CAMP_AMB_JOINS = 1;  // a field with joins is written before them
inline constexpr unsigned TEXT_REGISTRE_FINESTRA_NOVA = 2;   // links open in a new window
inline constexpr unsigned TEXT_REGISTRE_IMATGES = 4;         // links to images show the image
inline constexpr unsigned TEXT_REGISTRE_XML = 8;
inline constexpr unsigned TEXT_REGISTRE_SENSE_SUFIX_TIPUS = 0x10;
// Every value and field description with its control characters as \xHH
// (EscapaControlsTerminal): the row's own CR LF are then its only line breaks.
inline constexpr unsigned TEXT_REGISTRE_VALORS_ESCAPATS = 0x20;

// What every level of the worker shares. The prefix is the text the viewer
// shows before a row: a link entry's line and start count it.
struct ContextTextRegistre {
    std::optional<std::string> unitats_capa;
    int nomes_valors = 0;
    int enllacos = 0;
    int idioma = 0;
    unsigned flags = 0;
    std::string prefix;
};

// The rows of the record whose relational field (the graphic identifier's
// for a main table without one) holds the key in decimal. 0, or 1 after its
// message (the rows written so far stay).
int DonaTextsRegistreBD4(const BD4& bd, TextsRegistre& textos, size_t mida, uint32_t clau,
                         const std::optional<std::string>& unitats_capa, int nomes_valors, int enllacos, int idioma,
                         unsigned flags);
// The worker: appends the fields of the table's records whose key field
// holds the key (per_clau; the missing-key marker or a blank key find none),
// or of the one record at the table's file position (its file open there;
// the position kept), to the row and to the other rows, and adds the rows it
// makes to `extra`. The key names a record not found. 0, or 1.
int AfegeixTextRegistreBD4(TextsRegistre& textos, size_t fila, std::vector<size_t>& extra, const BD4& bd, int per_clau,
                           const std::string& clau, const std::vector<size_t>& altres,
                           const ContextTextRegistre& context);
// n copies of the row and of each other row; the new rows in noves, the
// copies of the row first. 0, or 1 after message 264 (too many rows) or 486
// (a row that is not in the set).
int MultiplicaTextsRegistre(TextsRegistre& textos, size_t n, size_t fila, const std::vector<size_t>& altres,
                            std::vector<size_t>& noves);
void AlliberaTextsRegistre(TextsRegistre& textos);

// The row size estimates of the tree and of an old-form table.
size_t DonaMidaTextRegistreBD4(const BD4& bd);
size_t DonaMidaTextRegistreDBF(const DescriptorTaulaDBF& taula);

// ": <a href=>TEXT</a>\r\n" for a link value; with flag 2 the target is in
// the tag and opens in a new window; flag 4 shows an image target.
std::string FormataEnllacHTML(const std::string& desti, unsigned flags);
