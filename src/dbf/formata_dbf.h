// Formatting a value for a field of a DBF table, as the cell stores it.
#pragma once
#include <string>

struct DescriptorCampDBF;

// Formats valor in place for the field. A character field: a blank value
// becomes the field's width of blanks, a longer one is trimmed and then cut
// to the width, a shorter one is left-justified and padded with blanks.
// 1 valid; 0 invalid, with the reason in missatge when one is given. Other
// field types are left as they are (1).
int FormataValorCampDBF(std::string& valor, const DescriptorCampDBF& camp, std::string* missatge, int opcio);
