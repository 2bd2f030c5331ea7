/*
 * Stores a nodata number as FlagValue text, its format chosen by cell type, cut to MAX_FLAG_VALUE
 * characters.
 */
#include "docrel/docdvc.h"

#include "general/cadenes.h"

void PosaValorNODATA_DOC(DocumentacioRaster& doc, double valor)
{
    const int tipus = doc.TipusCella;
    const bool real = tipus == 4 || tipus == -4 || tipus == 8 || tipus == -8;
    doc.FlagValue = (real ? FormataReal7Decimals(valor) : FormataRealDecimals(0, valor)).substr(0, MAX_FLAG_VALUE);
}
