// Preloaded by a test into the installer: raises the signal that
// VX_SENYAL_EN_ARRENCAR names as the program starts, from a library's
// initialisation, before the program's main and its own objects' set-up:
// a signal that comes before the run could install its handlers there.
#include <csignal>
#include <cstdlib>

namespace {

__attribute__((constructor)) void SenyalEnArrencar()
{
    if (const char* senyal = std::getenv("VX_SENYAL_EN_ARRENCAR"))
        std::raise(std::atoi(senyal));
}

}  // namespace
