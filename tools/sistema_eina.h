// A reference system named on a tool's command line: a catalogue identifier,
// an official one (EPSG:n), or a REL file (name ending ".rel") whose
// horizontal reference-system section describes it.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "arguments_eina.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/cataleg_sr.h"
#include "georef/constructor_sr.h"
#include "plataforma/noms.h"

inline bool AcabaEnRel(const std::string& nom)
{
    if (nom.size() < 4)
        return false;
    std::string ext = nom.substr(nom.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".rel";
}

// The catalogue's identifier of a system given by either identifier (1252).
inline std::string IdCatalegSistema(std::string id)
{
    constexpr size_t MIDA_ID = 80;
    ConverteixIdOficialAIdGeodes(id, MIDA_ID);
    return id;
}

// The descriptor, or none after the library's messages. A REL that is not
// there is refused (eina::Refus), rather than read as one without a system.
inline std::unique_ptr<DescriptorSistemaReferencia> CreaSistemaEina(const std::string& argument, const Envolupant* ambit)
{
    std::optional<std::string> id, rel;
    if (AcabaEnRel(argument)) {
        rel = eina::NomFitxer(argument);
        if (ComprovaAccesFitxer(*rel, 0) != 0)
            throw eina::Refus{FormataStb(msg::No_puc_obrir_s, rel->c_str())};
        std::string valor = LlegeixCadenaINI(SECCIO_REL_SISTEMA_HORITZONTAL, "HorizontalSystemIdentifier",
                                             MARCA_CLAU_INI_ABSENT, 256, *rel);
        if (valor != MARCA_CLAU_INI_ABSENT && !valor.empty())
            id = IdCatalegSistema(valor);
    } else {
        id = IdCatalegSistema(Utf8ACp1252(argument));
    }
    return CreaDescriptorSistemaReferencia(id, ambit, rel, 1);
}
