#include "plataforma/transcripcio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "plataforma/entorn.h"
#include "plataforma/noms.h"

namespace {

struct EstatTranscripcio {
    bool llegit = false;
    std::string fitxer;  // empty: no transcript
    // Its folder, held since it was checked (-1 when it could not be
    // opened), and its name there: records and paintings go there by it.
    int carpeta = -1;
    std::string nom;
    bool avis_donat = false;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatTranscripcio& Estat()
{
    static EstatTranscripcio* const estat = new EstatTranscripcio;
    return *estat;
}
// Outlives ReiniciaTranscripcio: it is the program's, not the environment's.
std::string* desviacio = nullptr;

void EscriuValor(std::string& sortida, const std::string& clau, const std::string& valor)
{
    size_t inici = 0;
    for (;;) {
        size_t fi = valor.find('\n', inici);
        sortida += clau + ": " + Cp1252AUtf8(valor.substr(inici, fi == std::string::npos ? fi : fi - inici)) + "\n";
        if (fi == std::string::npos)
            break;
        inici = fi + 1;
    }
}

}  // namespace

bool HiHaTranscripcio()
{
    if (desviacio)
        return true;
    if (!Estat().llegit) {
        std::string fitxer = DonaCamiEntorn("ORVALIS_TRANSCRIPCIO");
        std::string nom;
        int carpeta = -1;
        // Written (and its paintings beside it) only in a folder of the
        // run's own that is there: the run makes none for it.
        if (!fitxer.empty()) {
            const size_t barra = fitxer.rfind('/');
            const std::string lloc = barra == std::string::npos ? "."
                                     : barra == 0                ? "/"
                                                                 : fitxer.substr(0, barra);
            nom = barra == std::string::npos ? fitxer : fitxer.substr(barra + 1);
            carpeta = ObreLlocPropi(lloc, "ORVALIS_TRANSCRIPCIO");
        }
        // Taken only once whole: memory running out on the way leaves it to
        // be read again for the next record, the out-of-memory box's.
        Estat().fitxer = std::move(fitxer);
        Estat().nom = std::move(nom);
        Estat().carpeta = carpeta;
        Estat().llegit = true;
    }
    return !Estat().fitxer.empty();
}

void AfegeixTranscripcio(const RegistreTranscripcio& registre)
{
    if (!HiHaTranscripcio())
        return;
    std::string sortida = "== " + registre.tipus + "\n";
    for (const auto& [clau, valor] : registre.camps)
        EscriuValor(sortida, clau, valor);
    if (desviacio) {
        *desviacio += sortida;
        return;
    }

    // Never through a link at its name, and only to a regular file: a FIFO
    // fails rather than holding the run.
    const int fd = Estat().carpeta < 0 ? -1
                                        : openat(Estat().carpeta, Estat().nom.c_str(),
                                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st {};
    bool be = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    for (size_t fet = 0; be && fet < sortida.size();) {
        const ssize_t n = write(fd, sortida.data() + fet, sortida.size() - fet);
        if (n < 0 && errno == EINTR)
            continue;
        be = n > 0;
        if (be)
            fet += static_cast<size_t>(n);
    }
    if (fd >= 0 && close(fd) != 0)
        be = false;
    if (!be && !Estat().avis_donat) {
        // The transcript is a test aid: say once that it is incomplete.
        std::fprintf(stderr, "orvalis: cannot write the transcript %s\n", Estat().fitxer.c_str());
        Estat().avis_donat = true;
    }
}

void DesviaTranscripcio(std::string* text) { desviacio = text; }

int DonaCarpetaTranscripcio() { return HiHaTranscripcio() && !desviacio ? Estat().carpeta : -1; }

const std::string& DonaNomTranscripcio()
{
    HiHaTranscripcio();
    return Estat().nom;
}

void ReiniciaTranscripcio()
{
    if (Estat().carpeta >= 0)
        close(Estat().carpeta);
    Estat() = EstatTranscripcio{};
}
