// The party record: an organisation, or a person within one, acting in a
// role, with its online resources (the INI layout and the code lists are
// docrel/organisme's). The user's organisation of the parameter file is read
// by the tables, so the record lives here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Role indices the code relies on.
inline constexpr uint8_t INDEX_ROL_EDITOR = 2;
inline constexpr uint8_t INDEX_ROL_AUTOR = 4;
inline constexpr uint8_t INDEX_ROL_PROCESSADOR = 6;
inline constexpr uint8_t INDEX_ROL_DESCONEGUT = 13;
inline constexpr uint8_t INDEX_FUNCIO_DESCONEGUDA = 0;

// Room of the names (at most 159 characters are read) and of an address (at
// most 149 characters are read, and the dialog edits no more).
inline constexpr size_t MIDA_NOM_ORGANISME = 160;
inline constexpr size_t MIDA_LINKAGE = 204;
inline constexpr size_t MAX_LINKAGE_LLEGIT = 149;

struct RecursEnLinia {
    std::string linkage;  // the resource's address
    uint8_t function = INDEX_FUNCIO_DESCONEGUDA;  // index of CodisFuncioEnLinia
};

struct DadesOrganisme {
    uint8_t role = INDEX_ROL_DESCONEGUT;  // index of CodisRol
    uint8_t OrigenBDDocumental = 0;  // 1: the data live in the documentary database
    std::string IndividualName;
    std::string PositionName;
    std::string OrganisationName;
    uint8_t NivellHerencia = 0;  // 0 own; 1-3 taken from the sheet, series, multiseries
    std::vector<RecursEnLinia> RecursosEnLinia;  // file order
};

// Results of LlegeixOrganisme.
inline constexpr int ORGANISME_LLEGIT = 0;
inline constexpr int ORGANISME_VALOR_ERRONI = 16;
inline constexpr int ORGANISME_SENSE_MEMORIA = 17;
