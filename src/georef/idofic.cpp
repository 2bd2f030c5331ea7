/*
 * Gives 0 for every identifier and leaves id untouched.
 */
#include "georef/idofic.h"

int ConverteixIdOficialAIdGeodes(std::string& id, size_t mida)
{
    (void)id;
    (void)mida;
    return 0;
}
