// Physical join of two DBF tables into a third, and the flattening of a
// generic table's tree of joined tables into one plain DBF table with a REL
// of its own.
//
// The joined table's keys are read once and sorted in memory (equal keys
// keep their file order); each main record costs one binary search. Output
// tables are written whole through the file-replacement routine, so a failed
// join leaves no half-written file; the flattening deletes its temporary
// files whether it ends well or not.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/bd4.h"

// One output field of a join: its index in the table it comes from and in
// the output table.
struct CampJoinDBF {
    uint32_t origen = 0;
    uint32_t sortida = 0;
};

// Entry k: the main table's record that output record k comes from.
inline constexpr int64_t MAPA_REGISTRE_SENSE_ORIGEN = -1;
inline constexpr int64_t MAPA_REGISTRE_SENSE_ORIGEN_2 = -2;
struct MapaRegistres {
    uint64_t capacitat = 0;
    uint64_t nombre = 0;
    std::vector<int64_t> entrades;  // nombre entries in use
};

// Capacity = count and the identity entries; 0 after message 264 (count and
// capacity then 0), else 1.
int IniciaMapaRegistres(MapaRegistres& mapa);
// Grows the capacity by min(4294967294, extra x capacity + step), step 50
// below 100 entries, 500 below 1000, 5000 from there. 1, or 0 after message 264.
int AmpliaMapaRegistres(MapaRegistres& mapa, uint64_t extra);
void AlliberaMapaRegistres(MapaRegistres& mapa);

// Match modes.
inline constexpr int JOIN_TOTS_ELS_IGUALS = 1;
inline constexpr int JOIN_PRIMER_IGUAL = 2;

// The layout of the key blocks: one entry per key, its type ('N' held as a
// real, any other as text of the width) and width.
struct ClauJoinDBF {
    char tipus = 'C';
    uint8_t amplada = 0;
};
// Key by key: reals numerically, texts byte by byte over their full width.
int ComparaClausJoin(const std::vector<ClauJoinDBF>& claus, const char* a, const char* b);

// Joins the two tables into the output (extension "dbf" added when missing):
// the first `inici` entries of the field list take main fields, the next
// `nombre` joined ones. 1 when the output was written (or came out empty and
// was deleted), 0 after its message with no file touched.
int JoinFisicDBFIRP(const std::string& principal, const std::string& unida, const std::string& sortida,
                    uint16_t n_claus, const std::vector<uint16_t>& claus_principal,
                    const std::vector<uint16_t>& claus_unida, uint16_t inici, uint16_t nombre,
                    const std::vector<CampJoinDBF>* camps, int mode, int conserva_sense_parella, int valida,
                    MapaRegistres* mapa);

// Flags of the flattening.
inline constexpr unsigned APLANA_CONSERVA_SENSE_PARELLA = 1;
inline constexpr unsigned APLANA_CONSERVA_CLAUS = 2;
inline constexpr unsigned APLANA_DESCRIPCIONS_TIPUS_TAULA = 4;
inline constexpr unsigned APLANA_JOINS_PENDENTS = 8;  // set on return

// Merges every join of the tree into one table. 0, or 1 after its message.
int AplanaTaulaRelacional(const BD4& bd, BD4* sortida_bd, const std::string* sortida, MapaRegistres* mapa,
                          unsigned& flags);

// TaulaPrincipal of TAULA_PRINCIPAL in the REL of the data file; "" when absent.
std::optional<std::string> DonaTaulaPrincipalREL(const std::string& fitxer);
