// Keywords and topic categories of a layer's identification (section
// IDENTIFICATION): free keywords in up to four languages, typed by the
// keyword-type table o_kwttip.dbf and optionally taken from a thesaurus
// (the suite's o_kw.dbf or the user's u_kw.dbf, found beside the program),
// and the ISO topic categories written as a list of codes.
//
// A keyword from a thesaurus is written as its identifier and, at most, its
// text in a fourth language; its other texts come from the table when read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docrel/metadata.h"

inline constexpr const char* SECCIO_IDENTIFICACIO = "IDENTIFICATION";
inline constexpr const char* TAULA_PARAULES_CLAU_SUITE = "o_kw.dbf";
inline constexpr const char* TAULA_PARAULES_CLAU_USUARI = "u_kw.dbf";
inline constexpr const char* TAULA_TIPUS_PARAULA_CLAU = "o_kwttip.dbf";

// Results of the reader: bits 1 (out of memory) and 16 (a table or a value
// was wrong, reported).
inline constexpr int PARAULES_CLAU_SENSE_MEMORIA = 1;
inline constexpr int PARAULES_CLAU_ERRONI = 16;

// Room a keyword list of n entries is given: the largest multiple of 7 not
// above n, plus 7.
size_t DonaCapacitatParaulesClau(size_t n);

// Flags: SUFIX_PRIMER_IDIOMA gives the first language slot its suffix.
int LlegeixParaulesClau(const std::string& fitxer, MetaDadesCapa& metadades, unsigned flags);
// 0, or 1 when a write failed.
int EscriuParaulesClau(const std::string& fitxer, const MetaDadesCapa& metadades, unsigned flags);
// Loads o_kwttip.dbf into the block: the table, its ID_TIPUS and type-name
// (current language) field indices and every record's two cells. 0, or 16
// (after message 3 when mostra).
int ObreTaulaTipusParaulaClau(IdentificacioCapa& identificacio, bool mostra);
void AlliberaTaulaTipusParaulaClau(IdentificacioCapa& identificacio);
// The first count entries copied into a list with room for capacitat; empty
// (both outputs 0) for no room or no source.
std::vector<ParaulaClau> DuplicaParaulesClau(size_t& n_out, size_t& capacitat_out, size_t n, size_t capacitat,
                                             const std::vector<ParaulaClau>* font);

// Clears the set and sets every code 1-19 of the comma-separated list. 0, or
// 1 for a blank text or an item that is not a number from 1 to 19 (the valid
// items are still set).
int LlegeixCategoriesTematiques(const std::string& text, CategoriesTematiques& categories);
// Forms of DonaTextCategoriesTematiques.
inline constexpr int CATEGORIES_CODIS = 1;
inline constexpr int CATEGORIES_TEXTOS = 2;
inline constexpr int CATEGORIES_TEXTOS_IDIOMA = 3;
// The set's categories in code order joined by the separator (", " when
// none): codes "%03d" or catalogue texts (form 3 in the language given, the
// current one when none); without tots only those of level 0. None when blank
// or for another form.
std::optional<std::string> DonaTextCategoriesTematiques(const CategoriesTematiques& categories, int forma,
                                                        std::optional<int> idioma,
                                                        const std::optional<std::string>& separador, bool tots);
std::optional<std::string> DonaCodisCategoriesTematiques(const CategoriesTematiques& categories);
std::optional<std::string> DonaTextsCategoriesTematiques(const CategoriesTematiques& categories,
                                                         std::optional<int> idioma,
                                                         const std::optional<std::string>& separador);
