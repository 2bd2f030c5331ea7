// Hard links another user makes where the kernel's guard is off
// (fs.protected_hardlinks 0, as some systems and containers still have it):
// there any user may link any file they can reach, whoever owns it.
#pragma once
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace enllacos_durs {

inline constexpr const char* CAMI_PROTECCIO = "/proc/sys/fs/protected_hardlinks";

inline std::string LlegeixProteccio()
{
    std::ifstream f(CAMI_PROTECCIO);
    std::string valor;
    f >> valor;
    return valor;
}

inline bool EscriuProteccio(const std::string& valor)
{
    {
        std::ofstream f(CAMI_PROTECCIO);
        f << valor << "\n";
        f.flush();
        if (!f)
            return false;
    }
    return LlegeixProteccio() == valor;
}

// Makes enllac a hard link to fitxer as the user given (uid, gid), in a
// child process, with the guard off only while the child links and put back
// as it was then: other programs on the machine see it off for that moment
// only. "" when the link was made; else why not, and maquina tells whether
// it is the machine that cannot give it (the guard cannot be turned off).
inline std::string EnllacaComA(const std::filesystem::path& fitxer, const std::filesystem::path& enllac, uid_t usuari,
                               gid_t grup, bool& maquina)
{
    maquina = false;
    const std::string abans = LlegeixProteccio();
    if (abans.empty()) {
        maquina = true;
        return std::string(CAMI_PROTECCIO) + " cannot be read";
    }
    if (abans != "0" && !EscriuProteccio("0")) {
        maquina = true;
        return "fs.protected_hardlinks cannot be set to 0 here";
    }
    const pid_t fill = fork();
    if (fill == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(grup, grup, grup) != 0 || setresuid(usuari, usuari, usuari) != 0)
            _exit(100);
        _exit(link(fitxer.c_str(), enllac.c_str()) == 0 ? 0 : (errno & 0x7F));
    }
    int estat = 0;
    if (fill > 0)
        waitpid(fill, &estat, 0);
    if (abans != "0")
        EscriuProteccio(abans);
    if (fill < 0)
        return "no fork";
    if (!WIFEXITED(estat))
        return "the linking child ended badly";
    if (WEXITSTATUS(estat) == 100)
        return "the child cannot become the user";
    if (WEXITSTATUS(estat) != 0)
        return std::string("the user's link failed: ") + std::strerror(WEXITSTATUS(estat));
    return "";
}

}  // namespace enllacos_durs
