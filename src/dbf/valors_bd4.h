// Values of a field through the joined tables of a generic table: for every
// record of the main table the value or values that a field path reaches
// through the chain of joins, their distinct values, the minimum and maximum
// of a numeric field, and whole columns of the handle's own DBF table loaded
// in memory. Only DBF tables take part: a raster or ODBC table on the way
// gives message 9510 and no result.
//
// Each joined table is read once per call, sorted once by its key and
// searched by halving, so a main table of n records joined to m records
// costs about (n + m) log m comparisons.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/lect_dbf.h"

// One entry: a record of the main table and one value its path reaches.
struct ValorCampBD4 {
    uint8_t ClauBuida = 0;   // the record's key is empty
    uint8_t ValorBuit = 0;   // the entry has no value
    const char* clau = nullptr;   // into the list's text block
    const char* valor = nullptr;  // into the list's text block
    uint32_t registre = 0;        // in the main table, from 0
};

// The entries point into the text block, so a list is moved, never copied.
struct ValorsCampBD4 {
    uint64_t nValors = 0;
    std::vector<ValorCampBD4> valors;
    uint32_t AmpladaClau = 1;  // the main table's key width + 1
    char TipusClau = 'C';
    uint32_t AmpladaValor = 1;  // the width of the field at the path's end + 1
    char TipusValor = 'C';
    std::vector<char> textos;

    ValorsCampBD4() = default;
    ValorsCampBD4(const ValorsCampBD4&) = delete;
    ValorsCampBD4& operator=(const ValorsCampBD4&) = delete;
    ValorsCampBD4(ValorsCampBD4&&) noexcept = default;
    ValorsCampBD4& operator=(ValorsCampBD4&&) noexcept = default;
};

// Most entries a list may hold: joins that multiply records beyond it fail
// with message 264 instead of exhausting memory.
inline constexpr uint64_t MAX_VALORS_CAMP_BD4 = uint64_t{1} << 27;

// The list, or null on failure (after its message). tots: every match of a
// repeated key, else only the first; amb_buits: keep the records with an
// empty key or no value, flagged; nomes_no_zero: only records whose key
// begins with a whole number other than 0, as atol reads it ("7B" is 7).
std::unique_ptr<ValorsCampBD4> DonaValorsCampBD4(const BD4& bd, const AccesACampBD4& cami, int tots, int amb_buits,
                                                 int nomes_no_zero);
void AlliberaValorsCampBD4(std::unique_ptr<ValorsCampBD4>& valors);

// The distinct value texts, sorted by bytes (empty ones included). 1, or 0
// after message 264.
int DonaLlistaValorsDiferents(const ValorsCampBD4& valors, std::vector<std::string>& textos);

// Results of the extremes.
inline constexpr int MINMAX_FET = 0;
inline constexpr int MINMAX_SENSE_ENTRADES = 1;
inline constexpr int MINMAX_SENSE_VALORS = 2;
inline constexpr int MINMAX_NO_NUMERIC = 3;
inline constexpr int MINMAX_ERROR = 4;
// Over the entries with a value (and a key, with nomes_amb_clau); a value
// that is not a number is left out. 0 done; 2 entries but no value; 1 no
// entries (the minimum 1e300, the maximum -1e300).
int DonaMinimMaximValors(const ValorsCampBD4& valors, int nomes_amb_clau, double& minim, double& maxim);
// 3 for a field that is not 'N', 4 when the values cannot be had (both 0).
// Without a_traves_joins a field of a joined table is taken over all of that
// table's records.
int DonaMinimMaximCampBD4(const BD4& bd, const AccesACampBD4& cami, int tots, int nomes_amb_clau, double& minim,
                          double& maxim, int nomes_no_zero, int a_traves_joins);

// Numbers (texts that begin with one, blanks aside, as "%lf" reads it; nan
// and inf are texts) in numeric order after every other text, those in
// byte order.
int ComparaTextosNumerics(const char* a, const char* b);
int ComparaTextos(const char* a, const char* b);
// -1, 0 or 1 for two uint32_t cells.
int ComparaEntersSenseSigne(const void* a, const void* b);

// --- Columns of the handle's own DBF table --------------------------------------------

struct ColumnesBD4 {
    uint32_t nColumnes = 0;
    std::vector<uint16_t> camps;
    std::vector<uint32_t> amplades;
    std::vector<uint32_t> offsets;  // each value is followed by a NUL
    uint32_t nRegistres = 0;
    FilesCampsDBF files;
};

// n fields (-1: every field) loaded with each value followed by a NUL; the
// widths when asked. 1, or 0 (message 9510 for a table that is not DBF).
int CarregaColumnesBD4(const BD4& bd, int n, const uint16_t* camps, FilesCampsDBF& files, int treu_blancs,
                       std::vector<uint32_t>* amplades);
// Every field of type 'C', 'D', 'L' or 'N', trailing blanks removed. 1, or 0
// (also when the table has no such field).
int CarregaColumnesTaulaBD4(const BD4& bd, ColumnesBD4& columnes);
void AlliberaColumnesBD4(ColumnesBD4& columnes);
// The column of the field (names compared as stored), or -1 after message
// 9230 or 9231.
int CercaColumnaPerNomBD4(const BD4& bd, const std::string& nom, const ColumnesBD4& columnes);
// The one column of the field at the path's end, trailing blanks removed.
// 1, or 0 (also for an empty path).
int CarregaColumnaAccesBD4(const BD4& bd, const AccesACampBD4& cami, FilesCampsDBF& files, uint32_t& registres,
                           uint32_t& amplada);
