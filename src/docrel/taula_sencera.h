// Small tables of the metadata read whole into memory once and then consulted
// record by record (the language tables above all): the path, the DBF header
// and every record, raw as the file holds them (deletion flag included, no
// code-page conversion).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/f_dbf.h"

struct TaulaDBFSencera {
    std::optional<std::string> NomFitxer;  // full path; none until found
    TaulaDBF Taula;                        // header and fields; null until read
    // All records back to back, record i at i times the record length; none
    // until loaded.
    std::optional<std::vector<char>> Registres;
};

// Flags of CarregaTaulaDBFSencera.
inline constexpr unsigned TAULA_SENCERA_MISSATGES = 1;  // show the failures
inline constexpr unsigned TAULA_SENCERA_AUXILIAR = 2;   // a support file of the suite

// Fills the loader, keeping what is already done (a path is not searched
// again, a header not read again; loaded records make the call a no-op). A
// name whose extension is not exactly "dbf" only sets the path. 0, or 1 on
// failure (a truncated file is reported whatever the flags say).
int CarregaTaulaDBFSencera(TaulaDBFSencera& taula, const std::string& nom, unsigned flags);
void AlliberaTaulaDBFSencera(TaulaDBFSencera& taula);

size_t DonaNombreRegistresTaulaDBFSencera(const TaulaDBFSencera& taula);
// Record i, raw; empty when out of range or not loaded.
std::string_view DonaRegistreTaulaDBFSencera(const TaulaDBFSencera& taula, size_t i);
// The cell of field i_camp of record i with trailing blanks removed (no
// code-page conversion); empty when out of range.
std::string DonaCellaTaulaDBFSencera(const TaulaDBFSencera& taula, size_t i, size_t i_camp);
