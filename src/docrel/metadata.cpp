#include "docrel/metadata.h"

#include <cstdio>
#include <cstdlib>

#include "general/ini.h"

namespace {

constexpr size_t MIDA_VALOR_VERSIO = 512;
constexpr const char* VALOR_ABSENT = "*";

// The value of the key, or none when absent: the default "*" comes back,
// and a stored value that begins with '*' counts the same.
bool LlegeixValorVersio(const std::string& rel, const char* clau, std::string& valor)
{
    valor = LlegeixCadenaINI(SECCIO_VERSIO_METADADES, clau, VALOR_ABSENT, MIDA_VALOR_VERSIO, rel);
    return valor.empty() || valor[0] != '*';
}

uint32_t EscanejaVersio(const std::string& valor)
{
    unsigned int n = 0;
    return std::sscanf(valor.c_str(), "%u", &n) == 1 ? n : 0;
}

}  // namespace

int EsRELDeMetaDades(const std::string& rel)
{
    std::string valor;
    if (!LlegeixValorVersio(rel, CLAU_VERS_METADADES, valor))
        return 0;
    return std::strtol(valor.c_str(), nullptr, 10) >= 4 ? 1 : 0;
}

uint32_t DonaVersMetaDades(const std::string& rel)
{
    std::string valor;
    if (!LlegeixValorVersio(rel, CLAU_VERS_METADADES, valor))
        return 1;
    return EscanejaVersio(valor);
}

uint32_t DonaSubVersMetaDades(const std::string& rel)
{
    std::string valor;
    if (!LlegeixValorVersio(rel, CLAU_SUBVERS_METADADES, valor))
        return 0;
    return EscanejaVersio(valor);
}

int EsMetaDadesVersioActual(const std::string& rel)
{
    return DonaVersMetaDades(rel) == VERSIO_METADADES_ACTUAL &&
                   DonaSubVersMetaDades(rel) == SUBVERSIO_METADADES_ACTUAL
               ? 1
               : 0;
}

int EsMetaDadesVersio5OPosterior(const std::string& rel)
{
    return DonaVersMetaDades(rel) >= VERSIO_METADADES_ACTUAL ? 1 : 0;
}

int32_t AlliberaIRetorna(int32_t valor, void* bloc)
{
    std::free(bloc);
    return valor;
}
