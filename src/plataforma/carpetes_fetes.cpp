/*
 * Walks a path one component at a time, holding the descriptor of the folder reached so far and
 * looking up the next name from it. Names wait in a queue; a missing one is made and then checked,
 * and a link that may be followed adds its target's components to the queue. Failures on the way
 * go through FallaFent, which closes the folder held.
 */
#include "plataforma/carpetes_fetes.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"

namespace {

// Closes first because close may change errno; the caller's errno was already copied into the
// parameter.
int FallaFent(int fd, int error)
{
    if (fd >= 0)
        close(fd);
    errno = error;
    return -1;
}

}  // namespace

int FesCarpetesDesDeLaBase(const std::string& cami, mode_t mode)
{
    std::deque<std::string> pendents;
    int carpeta = open(!cami.empty() && cami[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (carpeta < 0)
        return -1;
    AfegeixComponents(pendents, cami);
    for (int salts = 0; !pendents.empty();) {
        const std::string nom = pendents.front();
        pendents.pop_front();
        if (nom == ".")
            continue;
        // A folder on the way needs only search permission (O_PATH).
        constexpr int OBRE = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fill = openat(carpeta, nom.c_str(), OBRE);
        // A missing ".." is not made but ends as a plain failure below.
        if (fill < 0 && errno == ENOENT && nom != "..") {
            if (mkdirat(carpeta, nom.c_str(), mode) == 0) {
                fill = openat(carpeta, nom.c_str(), OBRE);
                struct stat st {};
                // Ours, as made: anything else was put in its place meanwhile.
                if (fill >= 0 && (fstat(fill, &st) != 0 || st.st_uid != geteuid() || EscrivibleAltri(st, fill))) {
                    close(fill);
                    return FallaFent(carpeta, EACCES);
                }
                if (fill < 0)
                    return FallaFent(carpeta, errno);
                close(carpeta);
                carpeta = fill;
                continue;
            }
            if (errno != EEXIST)
                return FallaFent(carpeta, errno);
            // Made by someone else meanwhile: it serves only as one made here would.
            fill = openat(carpeta, nom.c_str(), OBRE);
            struct stat st {};
            // Root's folder is accepted here, unlike above, where the folder was just made and so
            // must be the user's. If the name is now a link, fill is -1 and the link branch below
            // decides.
            if (fill >= 0 && (fstat(fill, &st) != 0 || (st.st_uid != geteuid() && st.st_uid != 0) ||
                              EscrivibleAltri(st, fill))) {
                close(fill);
                return FallaFent(carpeta, EACCES);
            }
        }
        // With O_DIRECTORY and O_NOFOLLOW a link can fail as ENOTDIR just as a plain file does, so
        // the entry itself is looked at to tell them apart.
        if (fill < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            struct stat enllac {}, pare {};
            if (fstatat(carpeta, nom.c_str(), &enllac, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(enllac.st_mode))
                return FallaFent(carpeta, ENOTDIR);
            if (fstat(carpeta, &pare) != 0 || !EnllacSeguible(enllac, pare) || ++salts > MAX_ENLLACOS)
                return FallaFent(carpeta, ELOOP);
            char desti[PATH_MAX];
            const ssize_t n = readlinkat(carpeta, nom.c_str(), desti, sizeof desti - 1);
            if (n <= 0)
                return FallaFent(carpeta, ELOOP);
            const std::string text(desti, static_cast<size_t>(n));
            // carpeta stays at the folder holding the link, where a relative target starts. With
            // "l/b" and l pointing to "../c", the names left are "..", "c" and "b".
            AfegeixComponents(pendents, text);
            if (text[0] == '/') {
                const int arrel = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (arrel < 0)
                    return FallaFent(carpeta, errno);
                close(carpeta);
                carpeta = arrel;
            }
            continue;
        }
        if (fill < 0)
            return FallaFent(carpeta, errno);
        close(carpeta);
        carpeta = fill;
    }
    // The folder itself opened to be read too, where the run may.
    const int llegible = openat(carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without read permission the caller still gets the O_PATH descriptor, good for reaching names
    // below but not for listing.
    if (llegible < 0)
        return carpeta;
    close(carpeta);
    return llegible;
}
