// Editing the field declarations of a table's REL file: a field declared,
// removed, renamed or described. A version-4 REL is changed key by key
// through the INI cache, on the field's section "TAULA_PRINCIPAL:<FIELD>".
// An old-form REL is read whole into blocks, one per section, and written
// again from them, since the INI layer would not keep its repeated
// [ASSOCIAT] sections and its commented lines.
//
// Lines of the old form are matched by their whole key (the text before
// '=', after an optional ';' that hides the line, blanks aside, case
// ignored): NOM never matches NOMBRE, and index 3 never matches 30.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The lines of one section, header line included, each with its line break
// as read.
using BlocREL1 = std::vector<std::string>;

// An old-form REL held in memory. A block begins at every line that begins
// with "[" or ";["; the lines before the first one form a block of their own.
struct FitxerREL1 {
    std::string NomFitxer;
    std::FILE* pfitxer = nullptr;  // never left open by the operations
    std::optional<BlocREL1> Principal;  // [PRINCIPAL]
    std::vector<BlocREL1> Associat;     // [ASSOCIAT] and ;[ASSOCIAT], in file order
    std::optional<BlocREL1> ColorText;  // [COLOR_TEXT] or ;[COLOR_TEXT]
    BlocREL1 AltreText;                 // every other block, in file order

    uint16_t nAssociats() const { return static_cast<uint16_t>(Associat.size()); }
    FitxerREL1() = default;
    FitxerREL1(const FitxerREL1&) = delete;
    FitxerREL1& operator=(const FitxerREL1&) = delete;
    ~FitxerREL1();
};

// The REL of a table: the table's name without extension, with ".rel".
std::string DonaNomRELDeTaula(const std::string& nom_taula);

// Reads the old-form REL of a table; null after message 508 (a version-4
// REL), 3, 9002, 169 or 264.
std::unique_ptr<FitxerREL1> LlegeixFitxerREL1(const std::string& nom_taula);
// Writes the file again, in this order: [PRINCIPAL], every [ASSOCIAT],
// [COLOR_TEXT], the other text; a UTF-8 byte-order mark the file began with
// is not written again (base/marca_utf8.h). True, or false after message
// 169, 34 or 24 (the file as it was).
bool EscriuFitxerREL1(FitxerREL1& rel);
void AlliberaFitxerREL1(std::unique_ptr<FitxerREL1>& rel);
// "name=value" and CR LF, with ';' in front when hidden.
std::string FormaLiniaREL1(const std::string& nom, const std::string& valor, int amagat);

// Each gives true, or false after its message with the REL as it was.
// AfegeixCampREL appends the field's line to [PRINCIPAL] of an old-form REL,
// or puts it in the place of a line that declares the field already (its
// other lines go).
bool AfegeixCampREL(const std::string& nom_taula, const std::string& nom_camp, const std::string& descripcio,
                    int amagat);
bool EliminaCampREL(const std::string& nom_taula, const std::string& nom_camp, uint16_t index_camp);
// The old name is read from the table's header.
bool CanviaNomCampREL(const std::string& nom_taula, uint16_t index_camp, const std::string& nom_nou);
bool CanviaDescripcioCampREL(const std::string& nom_taula, uint16_t index_camp, const std::string& descripcio);
