// Operations on DBF tables as whole files: the check and formatting of a
// value for a field, one cell written, the records whose field holds a value
// found, values or parts of values replaced, a field filled with one value
// or with a progression, a table sorted by several keys, chosen records
// copied into a new table, and the code table ("thesaurus") of the distinct
// values of a field.
//
// Each operation takes file names, opens and closes the table itself and
// gives 1 (done, also when there was nothing to do) or 0 after its message.
// Everything is checked before the first byte is written: a refusal touches
// nothing. Sorting, extracting and code tables write their whole output
// through the file-replacement routine; cells are written in place.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"

// Validates a text for a field and formats it in place: 1 valid, 0 invalid
// with the reason in motiu (when given). 'C': blank becomes the width of
// blanks, a text is left-aligned and blank-padded, one that does not fit
// even without its outer blanks is cut (invalid). 'D': the display form
// becomes the cell form (opcio reports a wrong date). 'L': the first
// character upper-cased, one of T Y S F N. 'N': wholly one finite number.
// Empty 'D', 'L' and 'N' texts are valid.
int FormataValorCampDBF(std::string& text, const DescriptorCampDBF& camp, std::string* motiu, int opcio);

// Writes one cell (the text's bytes as they are, cut to the width for 'C',
// 'D', 'L'). An 'N' text is right-aligned as it is (tal_qual), or rewritten
// at the field's width and decimals; a blank text is written as blanks, a
// text that is not wholly a number is refused (message 393), and so is a
// number that does not fit. 1 / 0.
int EscriuValorCellaDBF(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, const std::string& text,
                        int tal_qual);

// A found record and where the searched text lies in its value: the
// character positions of its successive occurrences, then -1, then the
// value's length without trailing blanks.
struct OcurrenciesRegistreDBF {
    uint32_t registre = 0;
    std::array<int16_t, 256> posicions{};
};
static_assert(sizeof(OcurrenciesRegistreDBF) == 516);

// The records (ascending) whose field holds the value: exact for a value of
// the field's width, a substring search for a shorter text, numeric
// equality for numbers unless taken as text, T/S/Y and F/N groups for a
// tolerant logical search; tolerant texts ignore case. 1 when the search
// ran (none found included), 0 after its message.
int CercaRegistresAmbValorCamp(const std::string& nom, uint16_t camp, const std::string& valor,
                               std::vector<uint32_t>& registres, std::vector<OcurrenciesRegistreDBF>* ocurrencies,
                               int numeros_com_text, int tolerant, int informa);
// Replaces in the listed records the searched text (or, without a searched
// text, the whole value) by the new text; valors_sencers makes an 'N' field
// taken as text replace its whole values. A field too narrow for the
// results is widened first (eixamplat 1; 2 when it cannot be). 1 / 0.
int SubstitueixValorsCampDBF(const std::string& nom, uint16_t camp,
                             const std::vector<OcurrenciesRegistreDBF>& ocurrencies, const std::string& nou,
                             const std::string& cercat, int numeros_com_text, int valors_sencers, int informa,
                             int* eixamplat);
// One value into records primer to darrer (-1: the last one). 1 / 0.
int OmpleCampDBF(const std::string& nom, uint16_t camp, const std::string& valor, uint32_t primer, int64_t darrer,
                 int* eixamplat);
// inici, inici + pas, ... into records primer to darrer of an 'N' field;
// both ends of the progression must fit the width. 1 / 0.
int NumeraCampDBF(const std::string& nom, uint16_t camp, double inici, double pas, uint32_t primer, int64_t darrer);
// Sorts by the key fields (descending where the flag says), into the output
// file or in place of the table. Equal keys keep the records' file order;
// an 'N' value that is not a number comes first either way. An output file
// is written even for a table of one record or none. 1 / 0.
int OrdenaTaulaDBF(const std::string& nom, uint16_t nombre_claus, const std::vector<uint16_t>& claus,
                   const std::vector<int>& descendent, int numeros_com_text, const std::optional<std::string>& sortida,
                   int valida);
// The listed records, in the list's order, into a new table of the same
// structure. 1 / 0.
int ExtreuRegistresDBF(const std::string& nom, const std::string& sortida, const std::vector<uint32_t>& registres);
// The code table of the field's distinct values: CODI_N and the value. 1 / 0.
// The code table of the field's distinct values, written under the name
// given (whatever its extension). 1 / 0.
int CreaTesaureCampDBF(const std::string& nom, uint16_t camp, const std::string& sortida, int numeros_com_text);

// The distinct values of one field, sorted: texts by their bytes, or reals
// (values that are not numbers left out).
struct ValorsDiferentsCampDBF {
    std::vector<std::string> textos;
    std::vector<double> reals;
};
int LlegeixValorsDiferentsCampDBF(std::FILE* fitxer, uint64_t inici, size_t llarg, uint32_t nombre, char tipus,
                                  uint8_t amplada, uint16_t desplacament, ValorsDiferentsCampDBF& valors,
                                  size_t& nombre_valors, bool& blancs);
void AlliberaValorsDiferentsCampDBF(ValorsDiferentsCampDBF& valors, char tipus);
// Adds the n numbers before the position to the number at it (n >= 1).
void SumaValorsAnteriors(int16_t* posicio, size_t n);
// Closes the table's file when open and frees the table; with informa,
// message 9091.
void TancaTaulaIAllibera(TaulaDBF& taula, int informa);
