// Operations on DBF tables as whole files: the check and formatting of a
// value for a field.
#pragma once
#include <string>

#include "dbf/f_dbf.h"

// Validates a text for a field and formats it in place: 1 valid, 0 invalid
// with the reason in motiu (when given). 'C': blank becomes the width of
// blanks, a text is left-aligned and blank-padded, one that does not fit
// even without its outer blanks is cut (invalid). 'D': the display form
// becomes the cell form (opcio reports a wrong date). 'L': the first
// character upper-cased, one of T Y S F N. 'N': wholly one number. Empty
// 'D', 'L' and 'N' texts are valid.
int FormataValorCampDBF(std::string& text, const DescriptorCampDBF& camp, std::string* motiu, int opcio);
