/*
 * Answers questions about Windows folders, the version and the display from text values that
 * LlegeixValorSistema returns for a section and a key. Paths pass through SenseSeparadorFinal and
 * numbers through LlegeixNombre, so the functions share one idea of a usable value. Output
 * parameters are filled only once the required values have been read, so a false answer leaves the
 * caller's variables untouched.
 */
#include "plataforma/carpetes.h"

#include "plataforma/sistema.h"

namespace {

std::string SenseSeparadorFinal(std::string cami)
{
    // A drive root keeps its separator.
    while (cami.size() > 3 && (cami.back() == '\\' || cami.back() == '/'))
        cami.pop_back();
    return cami;
}

bool LlegeixNombre(const std::string& seccio, const char* clau, uint32_t& valor)
{
    const std::string text = LlegeixValorSistema(seccio, clau, "");
    // Nine digits at most, so the value (up to 999999999) fits in 32 bits and std::stoul cannot
    // throw; a sign or a space, as in "-1", is refused too.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    valor = static_cast<uint32_t>(std::stoul(text));
    return true;
}

}  // namespace

std::optional<std::string> DonaCarpetaEspecial(int csidl)
{
    const char* clau = nullptr;
    switch (csidl) {
    case CSIDL_PROGRAMS: clau = CLAU_PROGRAMES_USUARI; break;
    case CSIDL_DESKTOPDIRECTORY: clau = CLAU_ESCRIPTORI_USUARI; break;
    case CSIDL_COMMON_PROGRAMS: clau = CLAU_PROGRAMES_TOTS_USUARIS; break;
    case CSIDL_COMMON_DESKTOPDIRECTORY: clau = CLAU_ESCRIPTORI_TOTS_USUARIS; break;
    default: return std::nullopt;
    }
    const std::string cami = SenseSeparadorFinal(LlegeixValorSistema(SECCIO_SISTEMA_CARPETES, clau, ""));
    if (cami.empty())
        return std::nullopt;
    return cami;
}

std::optional<ElementShell> DonaElementCarpetaEspecial(int csidl)
{
    if (csidl == CSIDL_DESKTOP) {
        // This branch always gives an item; nullopt is left for the other folders.
        const std::optional<std::string> escriptori = DonaCarpetaEspecial(CSIDL_DESKTOPDIRECTORY);
        return escriptori ? ElementShell{*escriptori, ""} : ElementShell{"", "Desktop"};
    }
    const std::optional<std::string> cami = DonaCarpetaEspecial(csidl);
    if (!cami)
        return std::nullopt;
    return AnalitzaNomShell(*cami);
}

std::string DonaDirectoriSistemaWindows()
{
    return SenseSeparadorFinal(
        LlegeixValorSistema(SECCIO_SISTEMA_CARPETES, CLAU_CARPETA_SISTEMA, "C:\\WINDOWS\\system32"));
}

bool LlegeixVersioWindows(VersioSistemaOperatiu& versio)
{
    if (versio.mida != MIDA_VERSIO_SISTEMA)
        return false;
    VersioSistemaOperatiu llegida;
    if (!LlegeixNombre(SECCIO_SISTEMA_WINDOWS, CLAU_VERSIO_MAJOR, llegida.major) ||
        !LlegeixNombre(SECCIO_SISTEMA_WINDOWS, CLAU_VERSIO_MENOR, llegida.menor) ||
        !LlegeixNombre(SECCIO_SISTEMA_WINDOWS, CLAU_ID_PLATAFORMA, llegida.plataforma))
        return false;
    // Unlike the three numbers above, the build may be missing or malformed: it becomes 0 and the
    // call still succeeds.
    if (!LlegeixNombre(SECCIO_SISTEMA_WINDOWS, CLAU_VERSIO_COMPILACIO, llegida.compilacio))
        llegida.compilacio = 0;
    llegida.service_pack = LlegeixValorSistema(SECCIO_SISTEMA_WINDOWS, CLAU_SERVICE_PACK, "").substr(0, 127);
    // The copy is whole, size field included: llegida starts with the same 148 that was checked in
    // versio.
    versio = llegida;
    return true;
}

bool DonaCapacitatsPantalla(int& bits_per_pixel, int& plans)
{
    uint32_t bits = 0, p = 0;
    if (!LlegeixNombre(SECCIO_SISTEMA_PANTALLA, CLAU_BITS_PER_PIXEL, bits) ||
        !LlegeixNombre(SECCIO_SISTEMA_PANTALLA, CLAU_PLANS, p) || bits == 0 || p == 0 || bits > 64 || p > 64)
        return false;
    bits_per_pixel = static_cast<int>(bits);
    plans = static_cast<int>(p);
    return true;
}
