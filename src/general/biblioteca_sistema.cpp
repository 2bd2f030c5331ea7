/*
 * Loads a system library, lets the caller's function bind its entry points, and reports a failure
 * of either step in one message.
 */
#include "general/biblioteca_sistema.h"

#include "general/missatge.h"
#include "general/text.h"

bool CarregaBibliotecaSistemaOAvisa(const char* objecte, unsigned missatge,
                                    bool (*resol)(void* biblioteca, std::string& error))
{
    std::string error;
    void* b = CarregaBibliotecaSistema(objecte, error);
    if (b && resol(b, error))
        return true;
    AlliberaBiblioteca(b);
    MostraMissatgeError(FormataStb(missatge, objecte, error.c_str()));
    return false;
}
