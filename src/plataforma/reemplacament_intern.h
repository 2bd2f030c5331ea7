// What the replacement routine (reemplacament.cpp) and its batch
// (lot_reemplacaments.cpp) share; no other file includes it.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/desti.h"

namespace reemplacament {

// A new file that could not be removed is noted (QuedenFitxersProvisionals).
void EliminaProvisional(int dir, const char* nom);

inline constexpr size_t MIDA_BLOC_COPIA = 1 << 16;

// A file made here, removed unless kept; its stream or descriptor closed.
// nom is as the *at calls take it, relative to the folder's handle when
// there is one.
struct FitxerProvisional {
    std::shared_ptr<CarpetaDesti> carpeta;
    std::string nom;
    int fd = -1;
    std::FILE* f = nullptr;
    std::unique_ptr<char[]> memoria;
    FitxerProvisional() = default;
    FitxerProvisional(const FitxerProvisional&) = delete;
    FitxerProvisional& operator=(const FitxerProvisional&) = delete;
    ~FitxerProvisional() { Descarta(); }
    int Dir() const { return carpeta ? carpeta->fd : AT_FDCWD; }
    void Descarta()
    {
        const int error = errno;
        if (f)
            std::fclose(f);
        else if (fd >= 0)
            close(fd);
        if (!nom.empty())
            EliminaProvisional(Dir(), nom.c_str());
        f = nullptr;
        fd = -1;
        nom.clear();
        errno = error;
    }
    bool Crea(std::string plantilla)
    {
        fd = mkostemp(plantilla.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        nom = std::move(plantilla);
        return true;
    }
    // The stream's buffer is given, not sized by asking the system: the
    // caller's (MIDA_BLOC_COPIA bytes, free until the stream is closed), or
    // one of its own.
    bool Obre(char* bloc = nullptr)
    {
        if (!f)
            f = fdopen(fd, "w+b");
        if (!f)
            return false;
        if (!bloc) {
            memoria = std::make_unique_for_overwrite<char[]>(MIDA_BLOC_COPIA);
            bloc = memoria.get();
        }
        return setvbuf(f, bloc, _IOFBF, MIDA_BLOC_COPIA) == 0;
    }
    // Closes the stream after flushing it (to disk unless told); false with errno.
    bool Tanca(bool a_disc = true)
    {
        bool bo = std::fflush(f) == 0 && (!a_disc || fsync(fileno(f)) == 0);
        int error = errno;
        if (std::fclose(f) != 0 && bo) {
            bo = false;
            error = errno;
        }
        f = nullptr;
        fd = -1;
        errno = error;
        return bo;
    }
};

// Where a file goes: its Linux path (links resolved) and how the *at calls
// reach it (its folder's handle below a destination, else the path).
struct Lloc {
    std::string cami;
    LlocDesti desti;
    int Dir() const { return desti.dir; }
    const char* Nom() const { return desti.nom.c_str(); }
};

inline constexpr std::string_view MARCA_PROVISIONAL = ".~vx";
inline constexpr size_t MIDA_TESTIMONI = 4;  // the process's own characters (TestimoniProvisionals)
inline constexpr size_t LLETRES_PROVISIONAL = 6;

// The name of a new file: its place's with the mark, the process's token
// and the random characters (BaseProvisional, then SorteijaNoms, which tells
// the journal; llocs[i] is the place of noms[i]).
std::string BaseProvisional(const std::string& cami);
void SorteijaNoms(std::vector<std::string>& noms, const std::vector<const Lloc*>& llocs);
// Held while names are drawn and noted, their places told first.
std::mutex& MutexNoms();
// The new file of a name drawn for the place, or one drawn here; false with
// errno (EEXIST: another file has the name).
bool ObreAlCostat(FitxerProvisional& p, const Lloc& lloc, std::string nom, bool substitueix);
bool CreaAlCostat(FitxerProvisional& p, const Lloc& lloc, bool substitueix);
// The writer's contents into a new stream, flushed. False with errno.
bool EscriuProvisional(FitxerProvisional& p, const std::function<bool(std::FILE*)>& escriu, char* bloc = nullptr);
// The folder of a Linux path.
std::string Carpeta(const std::string& cami);
// A folder's entries to disk (through its handle below a destination).
bool SincronitzaCarpeta(const std::shared_ptr<CarpetaDesti>& carpeta, const std::string& cami);

// --- The batch (lot_reemplacaments.cpp) ---

// A new file that replaces none, for a writer thread to make.
struct Encarrec {
    Lloc lloc;        // links resolved
    std::string nom;  // as asked for
    dev_t dispositiu;
    std::function<bool(std::FILE*)> escriu;
    const void* entrada;
    size_t bytes;  // what the writer holds
};

bool LotObert();
// Every waiting file takes its name before the caller goes on.
void ConfirmaPendents();
// The file system of a file's place, its descriptor kept for the batch's
// flush; false when it cannot be had (the file is then replaced at once).
bool DispositiuDeLloc(const Lloc& lloc, dev_t& dispositiu);
// A new file written and closed waits for its name (nou's name is taken).
void EsperaAlLot(FitxerProvisional& nou, const std::string& cami, const std::string& nom_linux, dev_t dispositiu,
                 const std::shared_ptr<CarpetaDesti>& carpeta, const void* entrada, bool lliure);
// A new file that replaces none goes to the writers.
void EncarregaAlLot(Encarrec encarrec);
// GanxosFitxers.PasPublicacio, when set.
void Pas(char pas, const std::string& cami);

}  // namespace reemplacament
