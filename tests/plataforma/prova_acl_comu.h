// POSIX access ACLs the tests give files and folders, written as the kernel
// keeps them (the extended attribute system.posix_acl_access), so that no
// tool of the acl package is needed.
#pragma once
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "comu/eines_prova.h"

namespace acl_prova {

// An ACL in a short text form, its entries in the kernel's order: "u::7"
// (the owner), "u:ID:7" (a named user), "g::5", "g:ID:7", "m::7" (the mask),
// "o::5", joined by commas; the digit is the entry's permissions.
inline std::string Bytes(const std::string& text)
{
    std::string bytes;
    const auto posa = [&bytes](uint32_t valor, int mida) {
        for (int i = 0; i < mida; ++i)
            bytes += static_cast<char>((valor >> (8 * i)) & 0xFF);
    };
    posa(2, 4);  // the version
    std::istringstream entrades(text);
    std::string entrada;
    while (std::getline(entrades, entrada, ',')) {
        const size_t a = entrada.find(':'), b = entrada.rfind(':');
        const std::string tipus = entrada.substr(0, a), id = entrada.substr(a + 1, b - a - 1);
        uint16_t etiqueta = 0;
        if (tipus == "u")
            etiqueta = id.empty() ? 0x01 : 0x02;
        else if (tipus == "g")
            etiqueta = id.empty() ? 0x04 : 0x08;
        else if (tipus == "m")
            etiqueta = 0x10;
        else
            etiqueta = 0x20;
        posa(etiqueta, 2);
        posa(static_cast<uint32_t>(std::stoul(entrada.substr(b + 1))), 2);
        posa(id.empty() ? 0xFFFFFFFFu : static_cast<uint32_t>(std::stoul(id)), 4);
    }
    return bytes;
}

// Gives the path (a link at it not followed) the ACL: "" when done, else why
// not, and maquina tells whether it is the file system that keeps none.
inline std::string Posa(const std::filesystem::path& cami, const std::string& text, bool& maquina)
{
    const std::string bytes = Bytes(text);
    maquina = false;
    if (lsetxattr(cami.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0)
        return "";
    maquina = errno == ENOTSUP || errno == EOPNOTSUPP;
    return cami.string() + ": the ACL cannot be set: " + std::strerror(errno);
}

// Whether the user given can open the file for writing (in a child that
// becomes that user): what the ACL grants, seen from that user's side.
inline bool EscriuComA(const std::filesystem::path& cami, uid_t usuari, gid_t grup)
{
    const pid_t fill = fork();
    if (fill == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(grup, grup, grup) != 0 || setresuid(usuari, usuari, usuari) != 0)
            _exit(2);
        const int fd = open(cami.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        _exit(fd >= 0 ? 0 : 1);
    }
    int estat = 0;
    return fill > 0 && waitpid(fill, &estat, 0) == fill && WIFEXITED(estat) && WEXITSTATUS(estat) == 0;
}

}  // namespace acl_prova

// Sets the ACL in a test, or skips it where the file system keeps none (a
// machine's limit) and fails it on any other refusal.
#define POSA_ACL(cami, text)                                                                \
    do {                                                                                    \
        bool maquina_acl = false;                                                           \
        const std::string motiu_acl = acl_prova::Posa((cami), (text), maquina_acl);         \
        if (maquina_acl)                                                                    \
            REQUEREIX_MAQUINA(false, "[the machine cannot give it] " + motiu_acl);          \
        ASSERT_EQ(motiu_acl, "");                                                           \
    } while (0)
