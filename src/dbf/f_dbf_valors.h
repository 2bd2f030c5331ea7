// The distinct values of a field of a DBF table, as a user interface offers
// them as the values of a condition on the field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"

// Reads the field camp of every record of the table (fila -1: the table's own
// fields; an associated table's row is not read here and gives 0). An 'N'
// field gives its values as reals (2), cells that do not read as a number
// counted in n_no_numerics and left out; any other field its cells as texts
// without trailing blanks and tabs (1). Sorted, the distinct values first and
// their count in n_diferents, the repeats after them. 0 when the file cannot
// be opened, the output the field needs is missing (internal error 486), or
// the table has no records (message 396 as information).
int DonaValorsDiferentsCamp(std::vector<std::string>* textos, std::vector<double>* reals, uint32_t& n_diferents,
                            uint32_t* n_no_numerics, DescriptorTaulaDBF& taula, int fila, uint16_t camp);

// Sorts with the repeats moved to the end; the distinct count.
uint32_t OrdenaValorsDiferents(std::vector<std::string>& textos);
uint32_t OrdenaValorsDiferents(std::vector<double>& reals);

// Empties what DonaValorsDiferentsCamp gave (either may be null).
void AlliberaValorsDiferents(std::vector<std::string>* textos, std::vector<double>* reals);
