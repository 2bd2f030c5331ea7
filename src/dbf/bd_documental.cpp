/*
 * Refuses look-ups in the documentary database: the arguments naming the item are ignored, and the
 * metadata record is never touched.
 */
#include "dbf/bd_documental.h"

#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

int LlegeixElementBDDocumental(int, MetaDadesCapa*, size_t, int mostra)
{
    if (mostra)
        MostraMissatgeError(FormataCadena("%s >>%s<<", stb(0, msg::Programa_compilat_sense_suport_ODBC).c_str(),
                                          MARCA_BD_DOCUMENTAL));
    return BD_DOCUMENTAL_NO_DISPONIBLE;
}
