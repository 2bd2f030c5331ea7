// Lists of file names: list files (one name a line), counted lists, packed
// lists, folder searches into lists and the search for a repeated file.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A counted list: every text owned by the list, the count is its size.
using LlistaCadenesComptada = std::vector<std::string>;
// A packed list: the names in index order, as one block of NUL-ended names.
using LlistaNomsCompactada = std::vector<std::string>;

// Length of a packed list's block: every name with its terminator.
size_t DonaLongitudLlistaCompactada(const LlistaNomsCompactada& llista);

// Every name of a list file, in order; none when the file cannot be opened
// (message 3) or a name cannot be joined to the list's folder (message 128).
// Each line loses its line end, blanks and tabs at both ends, a leading double
// quote with its closing one, and blanks and tabs again; blank lines are
// skipped; names come from the text-file code page and a relative name is
// taken against the list file's folder.
std::optional<LlistaCadenesComptada> LlegeixLlistaFitxers(const std::string& fitxer_llista);
// The same as a packed list; `longitud` gets the block's length.
std::optional<LlistaNomsCompactada> LlegeixLlistaFitxersCompactada(const std::string& fitxer_llista,
                                                                  size_t* longitud = nullptr);
// The first name of a list file; none when it holds none.
std::optional<std::string> LlegeixPrimerFitxerLlista(const std::string& fitxer_llista);
// One line per name: absolute, or relative to the list file's folder; quoted
// when it holds a blank; in the text-file code page. The file is replaced
// whole. 0, or 1 after message 51 or 40.
int EscriuLlistaFitxers(const std::string& fitxer_llista, std::span<const std::string> noms, bool absolut);

LlistaNomsCompactada CreaLlistaCompactadaUnNom(const std::string& nom, size_t* longitud = nullptr);
// Appends a copy of the name; `longitud` (when given) grows by its length
// plus 1. 0.
int AfegeixNomALlistaCompactada(const std::string& nom, LlistaNomsCompactada& llista, size_t* longitud = nullptr);
void AlliberaLlistaCompactada(LlistaNomsCompactada& llista);

int AfegeixCadenaALlistaComptada(const std::string& text, LlistaCadenesComptada& llista);  // 0
int AfegeixCadenesALlistaComptada(std::span<const std::string> textos, LlistaCadenesComptada& llista);  // 0
// Removes the first name that designates the same file as the path: 0, or 1
// when the list holds none.
int TreuFitxerDeLlistaComptada(const std::string& cami, LlistaCadenesComptada& llista);
void AlliberaLlistaCadenes(LlistaCadenesComptada& llista);

// Appends the absolute path of every file that a folder or a name pattern
// designates (and, recursively, the same below its folder). 0, or 1.
int CercaFitxersALlistaComptada(LlistaCadenesComptada& llista, const std::string& cami, bool recursiu);
// Called once for each folder or pattern searched, with the caller's two
// values and "Exploring <folder or pattern>...".
using FuncioProgresCercaFitxers = void (*)(void* valor1, void* valor2, const std::string& text);
int CercaFitxersALlistaCompactada(LlistaNomsCompactada& llista, size_t* longitud, const std::string& cami,
                                  bool recursiu, void* valor1, void* valor2, FuncioProgresCercaFitxers progres);

// The index of the earlier of the first two names that designate the same
// file (message 88 shown for the pair), or -1.
int CercaFitxerRepetitLlista(std::span<const std::string> noms);
