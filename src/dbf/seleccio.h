// Record selection by stored conditions: a list of up to 50 conditions on
// fields, joined by AND and OR links each with its own priority. A selection
// is read from an INI-form file, evaluated over every record of a DBF table
// (with its old-form associated tables) or of a generic table (whose fields
// may lie in joined tables), turned into the graphic identifiers of the
// selected records, and printed as text or HTML.
//
// Numbers are read whole: a condition value, an INTERVAL bound or a cell is
// a number only when its whole text is one ("12abc", "nan" and "inf" are
// not). A cell of an 'N' field that is not a number counts as blank.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/f_dbf.h"

inline constexpr size_t MAX_CONDICIONS_SELECCIO = 50;
inline constexpr size_t MAX_NEXES_SELECCIO = MAX_CONDICIONS_SELECCIO - 1;

// Operators of a condition.
inline constexpr uint8_t OPERADOR_EQ = 0;
inline constexpr uint8_t OPERADOR_NO_EQ = 1;
inline constexpr uint8_t OPERADOR_LT = 2;
inline constexpr uint8_t OPERADOR_GT = 3;
inline constexpr uint8_t OPERADOR_LT_EQ = 4;
inline constexpr uint8_t OPERADOR_GT_EQ = 5;
inline constexpr uint8_t OPERADOR_INTERVAL = 6;
inline constexpr uint8_t OPERADOR_EQ_SUBCADENA = 7;
inline constexpr uint8_t OPERADOR_NO_EQ_SUBCADENA = 8;
inline constexpr uint8_t OPERADOR_CONTE = 9;
inline constexpr uint8_t OPERADOR_NO_CONTE = 10;
inline constexpr uint8_t OPERADOR_CONTE_APROX = 11;
inline constexpr uint8_t OPERADOR_NO_CONTE_APROX = 12;
inline constexpr uint8_t OPERADOR_DESCONEGUT = 99;

// Links.
inline constexpr uint8_t NEXE_CAP = 0;
inline constexpr uint8_t NEXE_AND = 1;
inline constexpr uint8_t NEXE_OR = 2;
// The priority of a link whose stored priority no link can hold (0, not a
// number, too large): the evaluation refuses it.
inline constexpr int16_t PRIORITAT_SENSE_NEXE = -1;

// Table and field of a condition in the path form.
inline constexpr int16_t CONDICIO_PER_CAMI = -4;

struct Condicio {
    int16_t taula = FILA_TAULA_PRINCIPAL;  // or a relational field (index form)
    int16_t camp = 0;
    AccesACampBD4 cami;                     // path form, once prepared
    std::optional<std::string> text_cami;  // path form
    std::optional<std::string> valor;
    uint8_t operador = OPERADOR_EQ;
};

inline constexpr int16_t SELECCIO_BUIDA = -1;
inline constexpr int16_t SELECCIO_AMB_CONDICIONS = 0;

struct SeleccioCondicions {
    uint8_t inicial = 0;  // not used here; copied with the record
    int16_t estat = SELECCIO_BUIDA;
    std::array<Condicio, MAX_CONDICIONS_SELECCIO> condicio;
    std::array<uint8_t, MAX_NEXES_SELECCIO> nexe{};
    std::array<int16_t, MAX_NEXES_SELECCIO> prioritat{};
};

// --- Operators and links -------------------------------------------------------------

// The key text ("EQ", ...), empty for the operators a file cannot hold.
std::string NomOperadorCondicio(uint8_t operador);
// The operator of a key text, OPERADOR_DESCONEGUT when none.
uint8_t DonaOperadorCondicio(const std::string& text);
// The symbol ("=", "<", ...; the HTML form with html set).
std::string DonaSimbolOperadorCondicio(uint8_t operador, int html);
// The catalogue words of an operator ("equal to", ...).
std::string DonaTextOperadorCondicio(uint8_t operador);
// "CAP", "AND", "OR".
std::string NomNexeCondicio(uint8_t nexe);
// The catalogue words of a link ("none", "and", "or").
std::string DonaTextNexeCondicio(uint8_t nexe);

// --- The record --------------------------------------------------------------------

size_t DonaNombreCondicionsSeleccio(const SeleccioCondicions* seleccio);
size_t DonaNombreNexesSeleccio(const SeleccioCondicions* seleccio);
// 1 done, 0 after message 264 (the destination then holds what was copied).
int CopiaCondicio(Condicio& desti, const Condicio& font);
int CopiaSeleccioCondicions(SeleccioCondicions& desti, const SeleccioCondicions& font);
// Releases the texts and paths of every condition; state -1. (The free flag
// of the C form is kept for its callers: both forms release.)
void AlliberaSeleccioCondicions(SeleccioCondicions& seleccio, int allibera);
int AlliberaCaminsSeleccio(SeleccioCondicions& seleccio);

// Reads a stored selection: keys COND<n>_CAMP<s>, COND<n>_OP<s>,
// COND<n>VALOR<s>, COND<n>PRIOR and COND<n>NEXE of the section (and
// COND<n>_TAULA<s> in the index form, chosen when COND1_TAULA<s> exists).
// The number of conditions read.
int LlegeixSeleccioCondicions(SeleccioCondicions& seleccio, const std::string& sufix, const std::string& seccio,
                              const std::string& fitxer);
// The path of every path-form condition, from its text (style 7). 0 done, 1 failed.
int PreparaSeleccioCondicionsBD4(SeleccioCondicions& seleccio, const BD4& bd);

// Evaluates over every record of the DBF table or of the generic table
// (exactly one of them). The records, sorted and without repeats when there
// is more than one condition; coincidencies (when asked) counts the matches.
// false done, true failed.
bool AvaluaSeleccioCondicions(DescriptorTaulaDBF* taula, const BD4* bd, SeleccioCondicions& seleccio,
                              uint32_t* coincidencies, uint32_t& n, std::vector<uint32_t>& registres);

// The graphic identifiers of the selected records of a table (a .dbf, or a
// REL of version 4), without the negative ones and those above maxim. 0
// done, 1 failed.
int SeleccionaRegistresDBF(const std::string& fitxer, uint32_t maxim, SeleccioCondicions& seleccio, uint32_t& n,
                           std::vector<uint32_t>& identificadors);
// The graphic identifiers of the n records of the list (of records 0 to
// n - 1 without one), in order, without repeats. 0 done, 1 failed.
int DonaIdentificadorsGraficsRegistres(uint32_t& n_sortida, std::vector<uint32_t>& identificadors,
                                       DescriptorTaulaDBF& taula, uint32_t maxim, uint32_t n,
                                       const std::vector<uint32_t>* registres);

// Flags of the printing.
inline constexpr unsigned TEXT_SELECCIO_PARAULES = 1;
inline constexpr unsigned TEXT_SELECCIO_NUMEROS = 2;
inline constexpr unsigned TEXT_SELECCIO_SIMBOLS = 4;
inline constexpr unsigned TEXT_SELECCIO_HTML = 8;
inline constexpr unsigned TEXT_SELECCIO_BUIT = 16;
// The selection as text, parenthesised by priorities when the links differ;
// none after message 508 (no style) or 486. At most mida - 1 characters.
std::optional<std::string> DonaTextSeleccioCondicions(size_t mida, const SeleccioCondicions* seleccio,
                                                      DescriptorTaulaDBF* taula, const BD4* bd,
                                                      const char* prefix, unsigned flags);
