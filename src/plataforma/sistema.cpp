// Placeholder system root.
#include "plataforma/sistema.h"

#include <cstdlib>

const std::string& DonaArrelSistema()
{
    static std::string arrel = [] {
        const char* e = std::getenv("ORVALIS_SISTEMA");
        return std::string(e ? e : "/tmp/orvalis");
    }();
    return arrel;
}
std::string LlegeixValorSistema(const std::string&, const std::string&, const std::string& defecte) { return defecte; }
const std::string& DonaDirectoriTemporalPrivat() { static std::string t = "/tmp"; return t; }
void ReiniciaSistema() {}
