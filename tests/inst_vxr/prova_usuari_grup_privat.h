// A user of the tests' own whose primary group is a group of its own, which
// no other user holds (a user private group, as useradd -U makes one): a
// folder that group can write is still only its owner's. Made once per test
// program, when first asked for, and removed when the program ends.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct UsuariGrupPrivat {
    std::string nom;
    uid_t uid = 0;
    gid_t gid = 0;
    pid_t creador = 0;
};

inline std::optional<UsuariGrupPrivat>& EstatUsuariGrupPrivat()
{
    static std::optional<UsuariGrupPrivat> usuari;
    return usuari;
}

inline void EsborraUsuariGrupPrivat()
{
    const std::optional<UsuariGrupPrivat>& u = EstatUsuariGrupPrivat();
    // Only the process that made it (a forked child ends too).
    if (!u || u->creador != getpid())
        return;
    [[maybe_unused]] int r = std::system(("userdel " + u->nom + " >/dev/null 2>&1").c_str());
    r = std::system(("groupdel " + u->nom + " >/dev/null 2>&1").c_str());
}

// The user, or null when the machine cannot make one (not root, no useradd).
inline const UsuariGrupPrivat* DonaUsuariGrupPrivat()
{
    std::optional<UsuariGrupPrivat>& u = EstatUsuariGrupPrivat();
    if (u)
        return u->uid != 0 ? &*u : nullptr;
    u.emplace();
    if (geteuid() != 0)
        return nullptr;
    u->nom = "vxg" + std::to_string(getpid());
    if (std::system(("useradd -M -U -d / -s /usr/sbin/nologin " + u->nom + " >/dev/null 2>&1").c_str()) != 0)
        return nullptr;
    u->creador = getpid();
    std::atexit(EsborraUsuariGrupPrivat);
    const passwd* pw = getpwnam(u->nom.c_str());
    if (!pw || pw->pw_uid == 0)
        return nullptr;
    u->uid = pw->pw_uid;
    u->gid = pw->pw_gid;
    return &*u;
}

// A folder and everything below it given to the user and their group.
inline bool DonaAUsuari(const std::filesystem::path& carpeta, const UsuariGrupPrivat& u)
{
    if (lchown(carpeta.c_str(), u.uid, u.gid) != 0)
        return false;
    std::error_code ec;
    for (auto i = std::filesystem::recursive_directory_iterator(carpeta, ec);
         !ec && i != std::filesystem::recursive_directory_iterator(); i.increment(ec))
        if (lchown(i->path().c_str(), u.uid, u.gid) != 0)
            return false;
    return !ec;
}

// The arguments of setpriv that run a program as the user, in their group only.
inline std::vector<std::string> ArgumentsComA(const UsuariGrupPrivat& u)
{
    return {"--reuid=" + std::to_string(u.uid), "--regid=" + std::to_string(u.gid), "--clear-groups"};
}
