// The distinct values of a field of a DBF table, as a user interface offers
// them as the values of a condition on the field; the search of a value in a
// field of a DBF file; and the text of a record's field with its associated
// record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/cami_bd4.h"
#include "dbf/f_dbf.h"

// What DonaValorsDiferentsCamp tells of the field besides its values.
struct DadesCampValors {
    uint32_t amplada = 0;
    char tipus = 'C';
    uint8_t decimals = 0;
    int joc_carac = 0;       // code page of the table that holds the field
    std::string descripcio;  // description of the first language, else the name
    std::string nom_taula;   // the main table's file, or the associated table's
};

// Reads the field camp of every record of the table (fila -1: the table's own
// fields; a relational field of mode 2: the fields of its associated table).
// An 'N' field gives its values as reals (2), cells that are not wholly a
// number counted in n_no_numerics and left out; any other field its cells as
// texts without trailing blanks and tabs, 'C' ones from the table's code
// page (1). Sorted, the distinct values first and
// their count in n_diferents, the repeats after them. 0 when the file cannot
// be opened, the output the field needs is missing (internal error 486), or
// the table has no records (message 396 as information). dades, when given,
// is filled once the file is open, records or not.
int DonaValorsDiferentsCamp(std::vector<std::string>* textos, std::vector<double>* reals, uint32_t& n_diferents,
                            uint32_t* n_no_numerics, DescriptorTaulaDBF& taula, int fila, uint16_t camp,
                            DadesCampValors* dades = nullptr);

// Whether a numeric cell holds dBASE's mark of a number too wide for it:
// nothing but asterisks, blanks aside. Such a cell holds no value.
bool EsMarcaDesbordamentDBF(std::string_view cella);

// Sorts with the repeats moved to the end; the distinct count.
uint32_t OrdenaValorsDiferents(std::vector<std::string>& textos);
uint32_t OrdenaValorsDiferents(std::vector<double>& reals);

// Empties what DonaValorsDiferentsCamp gave (either may be null).
void AlliberaValorsDiferents(std::vector<std::string>* textos, std::vector<double>* reals);

// The same for the field at the end of a path of a generic table (a DBF
// table only: else message 9510 and 0). An empty path gives 0. The most
// decimals among the numeric values when asked.
int DonaValorsDiferentsCampAccesBD4(std::vector<std::string>* textos, std::vector<double>* reals,
                                    uint32_t& n_diferents, uint32_t* n_no_numerics, uint32_t* amplada,
                                    int* decimals, const BD4& bd, const AccesACampBD4& cami);

// Each real printed with "%*.*f" and cut to the width. 0, or 1 after message 264.
int FormataValorsNumerics(std::vector<std::string>& files, const std::vector<double>& reals, size_t n, int amplada,
                          int decimals);
// One text per value: texts trimmed at both ends, reals printed with
// "%*.*f"; flag 1 cuts each to the width. 0, or 1 after message 264.
int DonaTextosValors(std::vector<std::string>& llista, const std::vector<std::string>* textos,
                     const std::vector<double>* reals, size_t n, int amplada, int decimals, unsigned flags);

// Scans a field of n records of an open DBF file for a text (leading blanks
// aside, converted to the file's code page): a cell matches when the two
// agree up to the end of the shorter and the rest of the longer is blanks.
// The first matching record, or -1; every one in llista when given. The
// file's position is kept. The text goes into code page joc_carac, the
// table's (DonaJocCaracTaulaDBF) when the caller has it; 0: the one the
// file's language byte names.
int64_t CercaRegistresAmbValorDBF(std::FILE* fitxer, uint32_t n, uint64_t posicio, size_t amplada,
                                  size_t llarg_registre, const std::string& text, uint32_t* n_trobats,
                                  std::vector<uint32_t>* llista, int joc_carac = 0);

// Flags of DonaTextCampRegistre.
inline constexpr unsigned TEXT_CAMP_NOMES_C = 1;   // an associated record's 'C' fields only
inline constexpr unsigned TEXT_CAMP_ES_CELLA = 2;  // registre holds the cell, not the record
// The text of field camp of a record in memory, trimmed at both ends ('D' as
// a date); for a relational field the associated record's fields but its key
// joined by the separator (its key's text left in cella). None when the
// associated record is not found.
std::optional<std::string> DonaTextCampRegistre(DescriptorTaulaDBF& taula, uint16_t camp, const std::string& registre,
                                                std::string& registre_associat, const std::string& separador,
                                                unsigned flags, std::string* cella = nullptr);
