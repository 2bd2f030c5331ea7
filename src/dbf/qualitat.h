// The data-quality tree of a layer, a reference system, a band or a field:
// parameters, each with its indicators, each with its measures, every measure
// with a typed result. Names are catalogue references while the built-in
// table knows them in their place, literal texts otherwise. In a REL the tree
// lives in a section of its own:
//
//   Parameter<i>, Parameter<i>Indicator<j>, Parameter<i>Indicator<j>Measure<k>
//   and ...Measure<k>TypeValues (C, L, N, F), ...ResultValue, ...ResultUnits
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "general/stb.h"

inline constexpr size_t MAX_RESULT_VALUE = 10;
inline constexpr size_t MAX_RESULT_UNITS = 65;

struct MesuraQualitat {
    ReferenciaMissatge Measure;
    char TypeValues = 'C';     // C character, L logical, N numeric, F floating
    std::string ResultValue;  // at most 10 characters; "0" or "1" for L
    std::string ResultUnits;  // at most 65 characters; empty for L
    uint8_t NivellHerencia = 0;       // 0 own, else the level the merge brought it from
    uint8_t NivellHerenciaValor = 0;  // 0 own value, else the level that last changed it
};

struct IndicadorQualitat {
    ReferenciaMissatge Indicator;
    std::vector<MesuraQualitat> Measure;
};

struct ParametreQualitat {
    ReferenciaMissatge Parameter;
    std::vector<IndicadorQualitat> Indicator;
};

struct ArbreQualitat {
    std::vector<ParametreQualitat> Parameter;  // file order
};

// One row of the built-in table: a group and three message numbers.
struct FilaMesuraQualitat {
    int32_t grup;  // 0 ends the table
    uint16_t parametre;
    uint16_t indicador;
    uint16_t mesura;
};
inline constexpr size_t NOMBRE_FILES_MESURES_QUALITAT = 85;
extern const std::array<FilaMesuraQualitat, NOMBRE_FILES_MESURES_QUALITAT + 1> TaulaMesuresQualitat;

// Reads the tree of the section into the (emptied) tree; wrong types,
// logical values and logical units are reported and corrected.
void LlegeixArbreQualitat(ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer);
// Writes the tree's own measures and deletes what the section held beyond
// them. 0, or 1 at the first failed write.
int EscriuArbreQualitat(const ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer);

// Finds or makes the parameter, indicator and measure by name (case ignored)
// and stores the type, the value (cut to 10) and the units (cut to 65). With
// posa_nivells both levels are set as given; otherwise a new element takes
// the level, a changed value takes it as its value level, an unchanged one
// value level 0. 0, or 1 after message 264.
int AfegeixMesuraArbreQualitat(ArbreQualitat& arbre, const std::string& parametre, const std::string& indicador,
                               const std::string& mesura, char tipus, const std::string& valor,
                               const std::string& unitats, uint8_t nivell, uint8_t nivell_valor, bool posa_nivells);
// Merges every measure of the source into the destination (levels copied);
// into an empty destination it is a copy. 0, or 1 after message 264.
int AfegeixArbreQualitat(ArbreQualitat& desti, const ArbreQualitat& font);
// 1 when equal (b's elements found in a by name; N and F values compared as
// reals), else 0.
int SonIgualsArbresQualitat(const ArbreQualitat& a, const ArbreQualitat& b);
// Removes one measure, and with it an indicator or parameter left empty; the
// indices are moved to a valid position. 0 removed, 1 removed and the tree is
// empty, 2 an index out of range.
int EsborraMesuraArbreQualitat(ArbreQualitat& arbre, size_t& i_parametre, size_t& i_indicador, size_t& i_mesura);
// The value of the first measure whose three names match (case ignored), or
// an empty text.
std::string DonaValorMesuraArbreQualitat(const ArbreQualitat& arbre, const std::string& parametre,
                                         const std::string& indicador, const std::string& mesura);
// 1 when every measure below is inherited with its inherited value (an
// element without measures counts as inherited), else 0.
int EsIndicadorHeretat(const IndicadorQualitat& indicador);
int EsParametreHeretat(const ParametreQualitat& parametre);
// Empties the tree / one element's names and arrays.
void AlliberaArbreQualitat(ArbreQualitat& arbre);
void AlliberaParametreQualitat(ParametreQualitat& parametre);
void AlliberaIndicadorQualitat(IndicadorQualitat& indicador);
void AlliberaMesuraQualitat(MesuraQualitat& mesura);
// Sets both levels of every measure to 0.
void TreuHerenciaArbreQualitat(ArbreQualitat& arbre);

// Texts of elements in the current language; empty for a null element or an
// index out of range.
std::string DuplicaTextParametreQualitat(const ParametreQualitat* parametre);
std::string DuplicaTextIndicadorQualitat(const IndicadorQualitat* indicador);
std::string DuplicaTextMesuraQualitat(const MesuraQualitat* mesura);
std::string DuplicaTextIndicadorDeParametre(const ParametreQualitat* parametre, size_t j);
std::string DuplicaTextMesuraDIndicador(const IndicadorQualitat* indicador, size_t k);
std::string DuplicaTextMesuraDeParametre(const ParametreQualitat* parametre, size_t j, size_t k);
