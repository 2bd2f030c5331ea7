// Writing the table part of REL files: stored values and indexed lists.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbf/l_rel_vx.h"

// Writes the treatment's name when it differs from the default or when
// forced, else deletes the key. Non-zero on success.
int EscriuTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                uint8_t defecte, uint8_t valor, bool forca);
// Writes the separator text in its stored form, or deletes the key when
// there is none. 0 on success.
int EscriuTextSeparaREL(const std::optional<std::string>& text, const std::string& seccio, const std::string& rel);

// Writes the element's section: 1 written, 0 failed.
using EscriptorElementREL = std::function<int(const std::string& seccio, const ElementLlistaREL& element)>;
// Removes the old list (the keys <prefix>..., the sections they name with the
// sections under them, the list key), then writes the list key, one key per
// element and, through the writer, each element's section. An element without
// an index text gets "<n>_<section>" (':' as '_'). 0, or 1 after message 40
// (a writer failed) or 264.
int EscriuLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                          const std::string& rel, const std::vector<ElementLlistaREL>& elements,
                          const std::string& prefix_seccio, const EscriptorElementREL& escriptor);
