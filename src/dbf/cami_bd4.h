// Field paths through the joined tables of a generic table handle: the path
// record, following and checking a path, the accessors of the field at its
// end, the numbering of every field of a tree in one flat list (and the
// conversions between a tree path and a field of the single table that
// flattens the tree), and the text forms of a path and of a field label.
//
// A path with one step names a field of the handle's own table; each step
// before the last names a field and which of its joins leads on. Every step,
// the last one included, is checked against its table's field and join
// counts: a path that leads nowhere is a failure, never field 0.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/bd4.h"

struct DescriptorBanda;

inline constexpr int16_t JOIN_DARRER_PAS = -1;

struct PasAccesCampBD4 {
    uint32_t camp = 0;
    int16_t join = JOIN_DARRER_PAS;
};

// The steps are the path's own; no steps means no path.
struct AccesACampBD4 {
    std::vector<PasAccesCampBD4> pas;
    uint16_t NombrePassos() const { return static_cast<uint16_t>(pas.size()); }
};

// Longest path a text or a walk may build.
inline constexpr size_t MAX_PASSOS_ACCES_BD4 = 0xFFFF;

// --- The path record -------------------------------------------------------------

// The handle of the table that holds the field (index in camp when given);
// null and 0 for an empty path or one that leads nowhere (a step leaving a
// table that is not a DBF table shows message 9510).
const BD4* TrobaTaulaDAccesACampBD4(const BD4& bd, const AccesACampBD4& cami, uint32_t* camp);
// 1 no path (null), 2 no steps, 3 valid, 0 invalid.
inline constexpr int ACCES_BD4_NUL = 1;
inline constexpr int ACCES_BD4_BUIT = 2;
inline constexpr int ACCES_BD4_VALID = 3;
int ValidaAccesACampBD4(const BD4& bd, const AccesACampBD4* cami);
// 1 when both are null, or have the same steps; 0 otherwise.
int ComparaAccesACampBD4(const AccesACampBD4* a, const AccesACampBD4* b);
int SonIgualsAccesACampBD4(const AccesACampBD4& a, const AccesACampBD4& b);
// 1, or 0 after message 264 with the destination emptied.
int CopiaAccesACampBD4(AccesACampBD4& desti, const AccesACampBD4& font);
void AlliberaAccesACampBD4(AccesACampBD4& cami);

// --- The field at the end of a path --------------------------------------------------

std::string DonaNomCampAccesBD4(const BD4& bd, const AccesACampBD4& cami, int converteix);
std::string DonaDescripcioCampAccesBD4(const BD4& bd, const AccesACampBD4& cami, int idioma);
std::string DonaDescripcioCruaCampAccesBD4(const BD4& bd, const AccesACampBD4& cami, int converteix, int idioma);
char DonaTipusCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);  // '\0' when nowhere
int DonaMidaCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);
int32_t DonaEsHipervincleCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);
int DonaDecimalsCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);
std::optional<std::string> DonaUnitatsCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);
uint8_t DonaJocCaracCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);
int EsCampVisibleAccesBD4(const BD4& bd, const AccesACampBD4& cami);
int EsCampSimbolitzableAccesBD4(const BD4& bd, const AccesACampBD4& cami);
int EsCampODBCAccesBD4(const BD4& bd, const AccesACampBD4& cami);
const DescriptorCampDBF* DonaDescriptorCampAccesBD4(const BD4& bd, const AccesACampBD4& cami);
const DescriptorBanda* DonaDescriptorBandaAccesBD4(const BD4& bd, const AccesACampBD4& cami);
// Deep copy of the DBF field descriptor: 0 done, 1 failed (an ODBC field
// after message 9510, a path that leads nowhere).
int CopiaDescriptorCampAccesBD4(DescriptorCampDBF& desti, const BD4& bd, const AccesACampBD4& cami);

// --- The flat list of the fields of a tree -----------------------------------------------

// Visibility filters.
inline constexpr int FILTRE_CAMPS_TOTS = 0;
inline constexpr int FILTRE_CAMPS_VISIBLES = 1;
inline constexpr int FILTRE_CAMPS_SIMBOLITZABLES = 2;
// Type filters: 0 every type, 1 'N', 2 'C', 3 'L'.
inline constexpr int FILTRE_TIPUS_TOTS = 0;
inline constexpr int FILTRE_TIPUS_N = 1;
inline constexpr int FILTRE_TIPUS_C = 2;
inline constexpr int FILTRE_TIPUS_L = 3;
// Flags of the numbering and the conversions.
inline constexpr unsigned PLA_SENSE_CLAUS_JOIN = 1;       // a joined table's key field is not numbered
inline constexpr unsigned PLA_COMPROVA_DESCRIPCIONS = 2;  // the two fields must have the same raw description

// Depth first, a field before the fields of its joined tables; 1 when the
// n-th matching field (from 0) was found and its path left in cami.
int CercaCampNEsimBD4(const BD4& bd, uint32_t n, uint32_t& comptador, int visibilitat, int tipus,
                      AccesACampBD4& cami, uint16_t profunditat);
// 1 and the path of the n-th matching field; otherwise 0, n the number of
// matching fields and the path emptied.
int DonaAccesCampNEsimBD4(const BD4& bd, uint32_t& n, int visibilitat, int tipus, AccesACampBD4& cami);
// 0 and the path's index in the flat list; 1 when it is not in the list.
int DonaIndexPlaAccesBD4(const BD4& bd, const AccesACampBD4& cami, uint32_t& index, int visibilitat, unsigned flags);
std::optional<AccesACampBD4> ConverteixAccesAPlaBD4(const BD4& unica, const BD4& arbre, const AccesACampBD4& cami,
                                                    unsigned flags);
std::optional<AccesACampBD4> ConverteixPlaAAccesBD4(const BD4& arbre, const BD4& unica, const AccesACampBD4& cami,
                                                    unsigned flags);

// --- Texts -------------------------------------------------------------------------------

inline constexpr int ESTIL_ACCES_DESCRIPCIO = 1;
inline constexpr int ESTIL_ACCES_DESCRIPCIO_UNITATS = 2;
inline constexpr int ESTIL_ACCES_DESCRIPCIO_TAULA = 3;
inline constexpr int ESTIL_ACCES_NOM_TAULA = 4;
inline constexpr int ESTIL_ACCES_NOM_TIPUS_TAULA = 5;
inline constexpr int ESTIL_ACCES_DESCRIPCIO_TIPUS_TAULA = 6;
inline constexpr int ESTIL_ACCES_ALIES = 7;
inline constexpr int ESTIL_ACCES_INDEX_JOIN = 8;
inline constexpr int ESTIL_ACCES_DESCRIPCIO_TIPUS = 11;

// Parses a path text of style 7 or 8 (field names, with each join's alias or
// index between back-quotes). 1 done; 0 with the path emptied (messages only
// with mostra).
int Cadena_a_AccesACampBD4(const BD4& bd, AccesACampBD4& cami, const std::string& text, int estil, int mostra);
// The text of a path or of a field label as it fits a buffer of mida
// characters (at most mida - 1 of text); none when mida is 0.
std::optional<std::string> AccesACampBD4_a_Cadena(const BD4& bd, const AccesACampBD4& cami, size_t mida, int estil);
