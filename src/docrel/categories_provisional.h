// PROVISIONAL: the least of the band category tables that the conversions
// with old documentation need, until the module of band category tables
// stands. Replace CreaTaulaCategoriesProvisional by CreaTaulaCategories and
// CreaLlistaCategoriesBandaProvisional by CreaLlistaCategoriesBanda, then
// delete this file.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct BD4;
struct MetaDadesCapa;

// Writes a DBF with the columns VALUE (N) and CATEGORY (C) beside the band
// file (under a new name when that one exists): one record per value with a
// category text. out becomes a DBF handle on it. 0, or 1 on failure.
int CreaTaulaCategoriesProvisional(BD4& out, const std::string& fitxer_banda, const std::string& descripcio,
                                   const std::vector<std::optional<std::string>>& categories);
// The category texts by value of the band's first linked table (VALUE and
// the first character column); an empty list without one. 0, or 1.
int CreaLlistaCategoriesBandaProvisional(std::vector<std::optional<std::string>>& llista,
                                         const MetaDadesCapa& metadades, size_t banda);
