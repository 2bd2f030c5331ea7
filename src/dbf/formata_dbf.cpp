#include "dbf/formata_dbf.h"

#include "dbf/f_dbf.h"
#include "general/cadenes.h"

int FormataValorCampDBF(std::string& valor, const DescriptorCampDBF& camp, std::string* missatge, int opcio)
{
    (void)missatge;
    (void)opcio;
    if (camp.TipusCamp != 'C')
        return 1;
    const size_t amplada = camp.BytesPerCamp;
    // Trimmed, cut to the width and padded: a blank value becomes blanks.
    TreuBlancsExtrems(valor);
    valor.resize(amplada, ' ');
    return 1;
}
