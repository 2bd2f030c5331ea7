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
#include "missatges_eina.h"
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
// there, cannot be read or is no REL is refused (eina::Refus), naming it and
// why, rather than read as one without a system; one that describes no
// system, or one the library cannot build, is refused naming the REL first.
inline std::unique_ptr<DescriptorSistemaReferencia> CreaSistemaEina(const std::string& argument, const Envolupant* ambit)
{
    std::optional<std::string> id, rel;
    if (AcabaEnRel(argument)) {
        rel = eina::RequereixRELLlegible(eina::NomFitxer(argument));
        std::string valor = LlegeixCadenaINI(SECCIO_REL_SISTEMA_HORITZONTAL, "HorizontalSystemIdentifier",
                                             MARCA_CLAU_INI_ABSENT, 256, *rel);
        if (valor != MARCA_CLAU_INI_ABSENT && !valor.empty())
            id = IdCatalegSistema(valor);
    } else {
        id = IdCatalegSistema(Utf8ACp1252(argument));
    }
    std::unique_ptr<DescriptorSistemaReferencia> sistema = CreaDescriptorSistemaReferencia(id, ambit, rel, 1);
    if (sistema || !rel)
        return sistema;
    // A REL names its system by its identifier, or describes it with the
    // catalogue's keys; with neither, the library's words (a projection
    // named '') tell the user nothing.
    constexpr size_t MIDA_ID = 80;
    if (!id && !DonaValorCatalegSistemaReferencia(MIDA_ID, "ID_GEODES", std::nullopt, REGISTRE_UNIC_CATALEG, FONT_GEODES,
                                                   std::nullopt, rel, 0))
        MissatgesAErrors::RefusaFitxerAmbMotiu(*rel, FormataStb(msg::Fitxer_s_sense_sistema_referencia, rel->c_str()));
    else
        MissatgesAErrors::RefusaFitxer(*rel, FormataStb(msg::Sistema_referencia_desconegut_s, id.value_or("").c_str()));
    throw eina::Refus{};
}
