#include "docrel/metadata.h"

#include <cmath>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/stb.h"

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
