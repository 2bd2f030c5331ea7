// The generic table handle as the table descriptors hold it in their joins:
// kind, owned implementation, REL name, aliases, relation type and the mark
// of the REL writer. The operations on the handle itself come with the
// generic table layer; here are only what copying, comparing and freeing a
// field's joins need.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"

constexpr uint8_t BD4_BUIDA = 0;
constexpr uint8_t BD4_DBF = 1;
constexpr uint8_t BD4_RASTER = 2;
constexpr uint8_t BD4_ODBC = 3;

struct BD4 {
    uint8_t tipus = BD4_BUIDA;
    std::unique_ptr<DescriptorTaulaDBF> taula_dbf;  // implementation of kind 1
    std::string NomREL;
    std::string alies_join;
    std::string alies;
    uint8_t TipusRelacio = 0;
    uint8_t marca = 0;

    BD4() = default;
    BD4(const BD4& altre);
    BD4& operator=(const BD4& altre);
    BD4(BD4&&) noexcept = default;
    BD4& operator=(BD4&&) noexcept = default;
    ~BD4() = default;
};

// A deep copy of a list of handles into desti. 0, or 1 after message 264.
int DuplicaLlistaBD4(std::vector<BD4>& desti, const std::vector<BD4>& font);
// 0 when equal (kind, implementation, REL name, aliases, relation type).
int ComparaBD4(const BD4* a, const BD4* b, unsigned flags);
// Frees the names and implementation and clears the handle.
void AlliberaBD4(BD4& bd);
