// Official identifiers of reference systems (EPSG:25831, ...) and the
// catalogue's own identifiers.
#pragma once
#include <cstddef>
#include <string>

// When the identifier is an official one the catalogue lists, replaces it by
// the catalogue's identifier (at most mida - 1 characters) and gives 1;
// otherwise leaves it as it is and gives 0. The catalogue (cataleg_sr) answers.
int ConverteixIdOficialAIdGeodes(std::string& id, size_t mida);
