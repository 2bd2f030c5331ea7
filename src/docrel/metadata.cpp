#include "docrel/metadata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"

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

uint8_t DonaIndexCodiAmbit(long codi) { return codi == 6 ? NIVELL_JERARQUIC_SERIE : NIVELL_JERARQUIC_CAPA; }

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

int PosaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, int flag, double valor,
                    const std::optional<std::string>& definicio)
{
    if (i_banda >= metadades.Bandes.Bandes.size())
        return MostraErrorIntern(__LINE__, "metadata"), 1;
    DescriptorBanda& banda = metadades.Bandes.Bandes[i_banda];
    banda.TeNODATA = static_cast<unsigned char>(flag & 0xFF);
    if (flag == 0) {
        banda.TextNODATA.reset();
        banda.DefinicioNODATA.clear();
        return 0;
    }
    const int codi = banda.TipusDades ? banda.TipusDades->Codi : 1000;
    // NaN fails every range test and so takes the default.
    auto dins = [valor](double minim, double maxim) { return valor >= minim && valor <= maxim; };
    std::string text;
    switch (codi) {
    case 0:
    case 10:
        banda.NODATA = dins(0, 1) ? valor : 0;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 1:
    case 11:
    case 12:
    case 13:
    case -1:
        banda.NODATA = dins(0, 255) ? valor : 255;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 2:
    case -2:
        banda.NODATA = dins(-32768, 32767) ? valor : -32768;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 3:
    case -3:
        banda.NODATA = dins(-2147483648.0, 2147483647.0) ? valor : -2147483648.0;
        text = FormataRealDecimals(0, banda.NODATA);
        break;
    case 4:
    case -4:
        banda.NODATA = dins(-3.4028235e38, 3.4028235e38) ? valor : -3.4028234663852886e38;
        text = FormataReal7Decimals(banda.NODATA);
        break;
    case 8:
    case -8:
        banda.NODATA = valor;
        text = FormataRealDecimals(15, banda.NODATA);
        break;
    default:
        MostraMissatgeError(stb(0, msg::Cas_no_previst));
        return 1;
    }
    banda.TextNODATA = text;
    if (definicio)
        banda.DefinicioNODATA = definicio->substr(0, MAX_DEFINICIO_NODATA);
    return 0;
}
