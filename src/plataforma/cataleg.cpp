#include "plataforma/cataleg.h"

#include <cstdarg>

#include <new>

#include "base/cadenes.h"
#include "plataforma/iu.h"

GanxosCatalegT GanxosCataleg;

bool HiHaCatalegObert() { return GanxosCataleg.Obert && GanxosCataleg.Obert(); }

std::string MissatgeCataleg(unsigned numero)
{
    return HiHaCatalegObert() && GanxosCataleg.Missatge ? GanxosCataleg.Missatge(numero) : std::string();
}

std::string FormataMissatgeCataleg(unsigned numero, ...)
{
    const std::string format = MissatgeCataleg(numero);
    if (format.empty())
        return {};
    va_list arguments;
    va_start(arguments, numero);
    std::string resultat = FormataCadenaV(format.c_str(), arguments);
    va_end(arguments);
    return resultat;
}

std::string ResolTextCataleg(const std::string& text)
{
    if (text.rfind("STB#", 0) != 0)
        return text;
    if (!HiHaCatalegObert() || !GanxosCataleg.ResolText)
        return text.substr(4);
    return GanxosCataleg.ResolText(text);
}

void MostraSenseMemoriaCataleg() noexcept
{
    try {
        if (HiHaCatalegObert() && GanxosCataleg.SenseMemoria) {
            GanxosCataleg.SenseMemoria();
            return;
        }
        AvisSonor(MB_ICONERROR);
        QuadreMissatge(DonaFinestraActiva(), "Out of memory", "", MB_OK | MB_ICONERROR);
    } catch (...) {
        // Not even the message could be shown; the caller still gives up.
    }
}
