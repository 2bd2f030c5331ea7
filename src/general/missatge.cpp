#include "general/missatge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <vector>

#include "base/cp1252.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/cataleg.h"
#include "plataforma/dialegs.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace {
const char* const TITOL_INICIAL = "Orvalis 5";
constexpr size_t LLARGADA_SEPARADOR = 56;
}

unsigned char ModeMut = 0;
unsigned char ModeSAC = 0;
std::optional<std::string> NomFitxerLog;
int AvisLogDonat = 0;
std::string TitolMissatges = TITOL_INICIAL;
std::optional<std::string> DirectoriTreball;

namespace {

// Dialogs that ended while no catalogue was open: their records wait for it,
// so that their answers are in its language.
struct RegistreDialegPendent {
    std::string text;
    intptr_t resultat;
    std::string resposta;
};
std::vector<RegistreDialegPendent> RegistresPendents;
bool FallidaLog = false;

std::string FitxerLog() { return NomFitxerLog.value_or(std::string()); }

// A record's text with the answer's line.
std::string TextAmbResposta(const std::string& text, intptr_t resultat, const std::string& resposta)
{
    const std::string nom = resposta.empty() ? DonaNomResposta(static_cast<int>(resultat)) : resposta;
    const std::string linia = HiHaCatalegObert() ? FormataStb(msg::Resposta_s, nom.c_str()) : "Answer: " + nom;
    return text + "\n" + linia;
}

// The box's answer, once the text, and a question's answer, have gone to the
// log: a log that cannot be written changes no answer.
int RegistraAlLog(const std::string& text, int resposta, bool pregunta = false)
{
    if (!NomFitxerLog)
        return resposta;
    EscriuRegistresPendentsLog();
    AfegeixRegistreAlLog(FitxerLog(), pregunta ? TextAmbResposta(text, resposta, "") : text);
    return resposta;
}

void RegistraDialegAlLog(const std::string& text, intptr_t resultat, const std::string& resposta)
{
    if (!NomFitxerLog)
        return;
    if (!HiHaCatalegObert()) {
        RegistresPendents.push_back({text, resultat, resposta});
        return;
    }
    EscriuRegistresPendentsLog();
    AfegeixRegistreAlLog(*NomFitxerLog, TextAmbResposta(text, resultat, resposta));
}

// Appends the bytes to a log that is a regular, writable file, never through
// a link (enllac then true).
bool AfegeixAFitxerLog(const std::string& fitxer, const std::string& bytes, bool& enllac)
{
    enllac = false;
    const std::string cami = NomProgramaALinux(fitxer);
    if (cami.empty())
        return false;
    // Opened here, not through the platform's open, because the log is held
    // to more than its rule: a link at the name is never followed, not even
    // the user's own, and nothing is written until the descriptor is found a
    // regular, writable file. It is only appended to; nothing is read.
    // O_NONBLOCK: a FIFO in the log's place fails instead of waiting for a reader.
    // A log in the system root (the installer's) is opened from the root's
    // descriptor, held since the root was made: the root's name swapped for
    // a link meanwhile leads nowhere else.
    constexpr int MODE = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const size_t barra = cami.rfind('/');
    const int arrel = DonaDescriptorArrelSistema();
    const int fd = arrel >= 0 && barra != std::string::npos && cami.compare(0, barra, DonaArrelSistema()) == 0 &&
                           barra == DonaArrelSistema().size()
                       ? openat(arrel, cami.c_str() + barra + 1, MODE, 0666)
                       : open(cami.c_str(), MODE, 0666);
    if (fd < 0) {
        enllac = errno == ELOOP;
        return false;
    }
    struct stat st {};
    bool be = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
    for (size_t fet = 0; be && fet < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + fet, bytes.size() - fet);
        if (n < 0 && errno == EINTR)
            continue;
        be = n > 0;
        if (be)
            fet += static_cast<size_t>(n);
    }
    return close(fd) == 0 && be;
}

}  // namespace

int MostraMissatgeInformacioAmbTitol(const std::string& text, const char* titol)
{
    int resposta = IDOK;
    if (!ModeMut)
        resposta = QuadreMissatge(DonaFinestraActiva(), text, titol ? titol : TitolMissatges,
                                  MB_OK | MB_ICONINFORMATION);
    return RegistraAlLog(text, resposta);
}

int MostraMissatgeInformacio(const std::string& text) { return MostraMissatgeInformacioAmbTitol(text, nullptr); }

int MostraMissatgeErrorAmbTitol(const std::string& text, const char* titol)
{
    int resposta = IDOK;
    if (!ModeMut) {
        AvisSonor(MB_ICONERROR);
        resposta = QuadreMissatge(DonaFinestraActiva(), text, titol ? titol : TitolMissatges, MB_OK | MB_ICONWARNING);
    }
    return RegistraAlLog(text, resposta);
}

int MostraMissatgeError(const std::string& text) { return MostraMissatgeErrorAmbTitol(text, nullptr); }

int MostraMissatgeAmbTipus(Finestra finestra, const std::string& text, const char* titol, unsigned tipus,
                           int resposta_defecte)
{
    int resposta = resposta_defecte;
    if (!ModeMut && !ModeSAC)
        resposta = QuadreMissatge(finestra, text, titol ? titol : TitolMissatges, tipus);
    return RegistraAlLog(text, resposta, true);
}

std::string TextSenseMemoria() noexcept
{
    try {
        // Asked only of an open catalogue: a closed one reports the question.
        if (DonaIdiomaStb() != IDIOMA_DESCONEGUT)
            if (std::string text = stb(0, msg::Memoria_insuficient); !text.empty())
                return text;
    } catch (const std::bad_alloc&) {
        // The built-in text below allocates nothing.
    }
    return TEXT_SENSE_MEMORIA;
}

int MostraMissatgeSenseMemoria()
{
    AnotaSenseMemoria(!ModeMut);
    return MostraMissatgeError(TextSenseMemoria());
}

int MostraErrorIntern(int linia, const char* modul)
{
    return MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, static_cast<long>(linia), modul));
}

int AfegeixTextAlLog(const std::string& fitxer, const std::string& text, bool salt_linia)
{
    if (fitxer.empty())
        return 0;
    // Read at the terminal, like every other output of the program.
    std::string terminal = Cp1252AUtf8(text);
    if (salt_linia)
        terminal += '\n';
    bool enllac = false;
    if (AfegeixAFitxerLog(fitxer, terminal, enllac))
        return 0;
    FallidaLog = true;
    // Told once, and only once its text can be had from the catalogue.
    if (!ModeMut && !AvisLogDonat && HiHaCatalegObert()) {
        // Shown directly rather than through MostraMissatgeError, which would
        // try the log again.
        AvisLogDonat = 1;
        const std::string avis =
            FormataStb(enllac ? msg::Registre_enllac_s : msg::Error_escriptura_fitxer_s, fitxer.c_str());
        AvisSonor(MB_ICONERROR);
        QuadreMissatge(DonaFinestraActiva(), avis, TitolMissatges, MB_OK | MB_ICONWARNING);
    }
    return 1;
}

int AfegeixRegistreAlLog(const std::string& fitxer, const std::string& text)
{
    std::string registre = text;
    if (registre.empty() || registre.back() != '\n')
        registre += '\n';
    return AfegeixTextAlLog(fitxer, registre + std::string(LLARGADA_SEPARADOR, '-'), true);
}

int AfegeixFormatAlLog(const std::string& fitxer, const char* format, va_list arguments, bool salt_linia)
{
    if (fitxer.empty())
        return 0;
    return AfegeixTextAlLog(fitxer, FormataCadenaV(format, arguments), salt_linia);
}

int AfegeixFormatAlLogVariable(const std::string& fitxer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int resultat = AfegeixFormatAlLog(fitxer, format, arguments, false);
    va_end(arguments);
    return resultat;
}

int EscriuLiniaLog(const std::string& fitxer, int numero, const std::string& text, const char* text2)
{
    return AfegeixFormatAlLogVariable(fitxer, "> %05d %s %s\n", numero, text.c_str(), text2 ? text2 : "");
}

int EscriuLiniaLogAmbData(const std::string& fitxer, int numero, const std::string& text, const char* text2)
{
    std::time_t ara = std::time(nullptr);
    std::tm t{};
    localtime_r(&ara, &t);
    return AfegeixFormatAlLogVariable(fitxer, "%02d-%02d-%04d %02d:%02d:%02d> %05d %s %s\n", t.tm_mday,
                                      t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, numero,
                                      text.c_str(), text2 ? text2 : "");
}

int PosaFitxerLog(const std::string& cami_programa, const std::string& nom)
{
    NomFitxerLog.reset();
    if (!nom.empty()) {
        NomFitxerLog = std::make_optional(nom);
    } else if (cami_programa.size() > 4) {
        std::string extensio = cami_programa.substr(cami_programa.size() - 4);
        for (char& c : extensio)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extensio == ".exe" || extensio == ".cgi")
            NomFitxerLog = cami_programa.substr(0, cami_programa.size() - 4) + ".log";
    }
    GanxosDialegs.Acabat = RegistraDialegAlLog;
    return AfegeixTextAlLog(FitxerLog(), std::string(LLARGADA_SEPARADOR, '='), true);
}

void AlliberaNomFitxerLog() { NomFitxerLog.reset(); }

void EscriuRegistresPendentsLog()
{
    if (RegistresPendents.empty())
        return;
    std::vector<RegistreDialegPendent> pendents;
    pendents.swap(RegistresPendents);
    if (!NomFitxerLog)
        return;
    for (const RegistreDialegPendent& r : pendents)
        AfegeixRegistreAlLog(*NomFitxerLog, TextAmbResposta(r.text, r.resultat, r.resposta));
}

bool HiHaFallidaLog() { return FallidaLog; }

void ReiniciaMissatges()
{
    ModeMut = ModeSAC = 0;
    NomFitxerLog.reset();
    AvisLogDonat = 0;
    FallidaLog = false;
    RegistresPendents.clear();
    TitolMissatges = TITOL_INICIAL;
    DirectoriTreball.reset();
    ReiniciaIU();
}
