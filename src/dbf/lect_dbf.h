// Cells and records of DBF tables: one cell, one whole record, one cell of
// an old-form associated table reached through a relational field, a cell of
// a window of records, chosen columns of every record loaded into memory,
// and the reading of logical cells.
//
// A cell is at header length + record x record length + field offset, the
// field's width of characters. Text ('C') cells cross the code-page boundary
// here: from the table's code page to the program's on reading, back on
// writing (in a copy: the caller's text never changes); the table's code
// page is DonaJocCaracTaulaDBF's, a UTF-8 cell blank-padded to its width on
// reading and never cut inside a character on writing. Other types are
// copied unchanged.
//
// Operations without "Obert" open the table's file when it is closed and
// close it again; those with "Obert" use the caller's open file. Results: 1
// done, 0 failed after its message. A field index past the last field is an
// internal error, never field 0.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/f_dbf.h"

int LlegeixCellaDBF(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, std::string& cella);
int LlegeixCellaDBFObert(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, std::string& cella);
// Writes the field's width of characters: a shorter text is padded with
// blanks, a longer one gives its first characters. The table's date becomes
// today and its stamp is read again.
int EscriuCellaDBF(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, const std::string& text);
int EscriuCellaDBFObert(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, const std::string& text);

// Whole records, raw (the deletion byte first).
int LlegeixRegistreDBF(DescriptorTaulaDBF& taula, uint32_t registre, std::string& buffer);
int LlegeixRegistreDBFObert(DescriptorTaulaDBF& taula, uint32_t registre, std::string& buffer);
// Row -1: the table's record; a relational field's row: the record of its
// associated table.
int LlegeixRegistreTaulaDBF(DescriptorTaulaDBF& taula, uint32_t registre, int fila, std::string& buffer);
int EscriuRegistreDBF(DescriptorTaulaDBF& taula, uint32_t registre, const std::string& buffer);
int EscriuRegistreDBFObert(DescriptorTaulaDBF& taula, uint32_t registre, const std::string& buffer);

// Puts a text into a field of a record held in memory: an 'N' field
// right-aligned, others left-aligned and blank-padded. A text longer than
// the width is cut, but a number that does not fit, or a text of an 'N'
// field that is not wholly one number, is refused. 0 done, 1 refused after
// its message.
int PosaValorCampRegistre(const DescriptorTaulaDBF& taula, std::string& registre, const std::string& nom,
                          const std::string& text);

// A cell of the main table (row -1) or, through relational field `fila`, of
// its associated table (the key cell read from the main table, looked up in
// the key cache). The caller has opened the main file and, for a relational
// row, the associated one. Blank cells and keys not found read as empty.
int LlegeixCellaDUnIdGrafic_DBF(DescriptorTaulaDBF& taula, int fila, uint16_t columna, uint32_t registre,
                                std::string& cella);
// The same for record `index` of a window of `n` records starting at record
// `base` (a negative base is minus the byte position of the window's first
// record; a negative index counts from the window's end). The cell, or null.
const std::string* LlegeixCellaDeFinestraDBF(std::string& cella, DescriptorTaulaDBF& taula, int fila,
                                             uint16_t columna, int64_t index, int64_t base, int64_t n);

// The text of a cell as a number: the whole text, blanks at either end
// aside, is one finite decimal real ("nan", "inf" and hexadecimal forms are
// not numbers). False, the value untouched, when it is not.
bool LlegeixNombreDBF(std::string_view text, double& valor);

// 'F' for 0 F N f n, 'T' for 1 O S T Y o s t y, else the default.
char DonaValorLogicDBF(char caracter, char defecte);

// Columns of every record: one row per record, every row mida_fila bytes:
// the deletion byte when asked, each field's width of characters (followed
// by a NUL in the separated layout), and a final NUL.
struct FilesCampsDBF {
    std::vector<char> dades;
    size_t mida_fila = 0;
    size_t files = 0;
    const char* Fila(size_t i) const { return dades.data() + i * mida_fila; }
};

inline constexpr uint16_t TOTS_ELS_CAMPS_DBF = 0xFFFF;
inline constexpr unsigned TREU_BLANCS_INICIALS_CAMP = 1;
inline constexpr unsigned TREU_BLANCS_FINALS_CAMP = 2;

// n fields of `camps` (TOTS_ELS_CAMPS_DBF: every field, camps unused). No
// records, or no field and no deletion byte: no rows and 1.
int CarregaCampsDBFEnMemoria(DescriptorTaulaDBF& taula, uint16_t n, const uint16_t* camps, FilesCampsDBF& files,
                             int separats, int amb_esborrat, unsigned blancs);
int CarregaCampsDBF(DescriptorTaulaDBF& taula, uint16_t n, const uint16_t* camps, FilesCampsDBF& files,
                    int separats, int amb_esborrat, int treu_blancs_finals);
