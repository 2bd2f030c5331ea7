#include "dbf/tesaurus.h"

#include <cstdio>

#include "general/cadenes.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

int Invalid(std::string* motiu, const std::string& text)
{
    if (motiu)
        *motiu = text;
    return 0;
}

// The whole text reads as one real number.
bool EsUnNombre(const std::string& text)
{
    double valor = 0;
    char resta[2];
    return std::sscanf(text.c_str(), "%lf%1s", &valor, resta) == 1;
}

}  // namespace

int FormataValorCampDBF(std::string& text, const DescriptorCampDBF& camp, std::string* motiu, int opcio)
{
    const size_t w = camp.BytesPerCamp;
    if (motiu)
        motiu->clear();
    switch (camp.TipusCamp) {
    case 'C': {
        if (EsCadenaEnBlanc(text)) {
            text.assign(w, ' ');
            return 1;
        }
        if (text.size() > w) {
            TreuBlancsFinals(text);
            if (text.size() > w)
                TreuBlancsInicials(text);
            if (text.size() > w) {
                text.resize(w);
                return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
            }
        }
        text.resize(w, ' ');
        return 1;
    }
    case 'D': {
        TreuBlancsExtrems(text);
        if (text.empty())
            return 1;
        if (text.size() > w + 2)
            return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w + 2)));
        return TextADataDBF(text, opcio) ? 1 : 0;
    }
    case 'L': {
        TreuBlancsExtrems(text);
        if (text.empty())
            return 1;
        const char c = text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
        if (c != 'T' && c != 'Y' && c != 'S' && c != 'F' && c != 'N')
            return Invalid(motiu, stb(0, msg::Caracters_invalids_camp_L));
        if (text.size() > w)
            return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
        text.assign(1, c);
        return 1;
    }
    case 'N': {
        TreuBlancsExtrems(text);
        if (text.empty())
            return 1;
        if (!EsUnNombre(text))
            return Invalid(motiu, stb(0, msg::Caracters_invalids_camp_N));
        if (text.size() > w)
            return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
        return 1;
    }
    default:
        return Invalid(motiu, stb(0, msg::Tipus_camp_no_suportat) + " (" + std::string(1, camp.TipusCamp) + ")");
    }
}
