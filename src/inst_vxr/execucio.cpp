#include "inst_vxr/execucio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "missatges/inst_vx5.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NOM_DIARI = "inst_vx5.diari";
constexpr size_t MAX_FALLIDES_MOSTRADES = 20;

struct EstatExecucioT {
    int bloqueig = -1;  // the system root, opened and locked
    int diari = -1;     // the journal, open for appending while the run lasts
    std::string cami_diari;
    std::string diari_enllac;  // a journal found to be a link
    std::vector<std::pair<TipusFallida, std::string>> fallides;
    // The places whose line is on disk (the names' lock guards them), and the
    // private folder, which the recovery removes whole.
    std::vector<std::pair<std::string, bool>> llocs;
    std::string temporal;
};
EstatExecucioT EstatExecucio;

volatile std::sig_atomic_t SenyalsRebuts = 0;
volatile std::sig_atomic_t PrimerSenyal = 0;
// How long a signalled run may take to end as Cancel does before it is ended
// as the signal itself would end it.
constexpr unsigned SEGONS_PER_ACABAR = 5;

std::string CamiDiari() { return DonaArrelSistema() + "/" + NOM_DIARI; }

// A journal that is a link is noted and never followed.
bool DiariEsEnllac()
{
    struct stat st {};
    if (lstat(CamiDiari().c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    EstatExecucio.diari_enllac = CamiDiari();
    return true;
}

// One write a note: a run killed at any moment leaves whole lines.
void Anota(const std::string& clau, const std::string& valor)
{
    if (EstatExecucio.diari < 0)
        return;
    const std::string linia = clau + "=" + valor + "\n";
    // A journal that cannot be written only costs the next run its clean-up.
    [[maybe_unused]] const ssize_t escrit = write(EstatExecucio.diari, linia.data(), linia.size());
}

// A file the journal noted, if it is still there under that name.
// Removes a new file a journal names; true when it is still there. A name
// that is no new file of the replacement routine's (a journal cut or made by
// hand) is never removed and keeps no journal alive.
bool QuedaProvisional(const std::string& cami)
{
    const fs::path p = cami;
    std::error_code ec;
    if (!p.is_absolute() || !EsFitxerProvisionalReemplacament(p.filename().string()) ||
        !fs::is_regular_file(fs::symlink_status(p, ec)))
        return false;
    return !fs::remove(p, ec) && fs::is_regular_file(fs::symlink_status(p, ec));
}

void AnotaProvisional(const std::string& cami) { Anota("provisional", cami); }

// Where new files are about to be made: the place's line reaches the disk
// before any of them can, so that the next run finds them by this run's
// token whatever the file system kept.
void AnotaLloc(const std::string& carpeta, bool arbre)
{
    if (EstatExecucio.diari < 0 || (!EstatExecucio.temporal.empty() && EsCamiLinuxDins(carpeta, EstatExecucio.temporal)))
        return;
    for (const auto& [lloc, es_arbre] : EstatExecucio.llocs)
        if (es_arbre ? EsCamiLinuxDins(carpeta, lloc) : carpeta == lloc)
            return;
    Anota(arbre ? "arbre" : "carpeta", carpeta);
    fdatasync(EstatExecucio.diari);
    EstatExecucio.llocs.emplace_back(carpeta, arbre);
}

// A writer's names in one write, whole lines all.
void AnotaProvisionals(const std::vector<std::string>& camins)
{
    if (EstatExecucio.diari < 0)
        return;
    std::string linies;
    for (const std::string& cami : camins)
        linies.append("provisional=").append(cami).append("\n");
    [[maybe_unused]] const ssize_t escrit = write(EstatExecucio.diari, linies.data(), linies.size());
}

// The new files a journal names, and whether any is still there (each
// removed first where it can be).
bool QuedenProvisionals(const std::string& text)
{
    bool queden = false;
    for (size_t inici = 0, final; (final = text.find('\n', inici)) != std::string::npos; inici = final + 1) {
        const std::string_view linia(text.data() + inici, final - inici);
        if (!linia.starts_with("provisional="))
            continue;
        const std::string cami(linia.substr(linia.find('=') + 1));
        queden = QuedaProvisional(cami) || queden;
    }
    return queden;
}

bool RestauraParametres(const std::string& parametres)
{
    std::string copia = parametres;
    CanviaExtensio(copia, "PAK");
    if (ComprovaAccesFitxer(copia, 0) != 0)
        return false;
    TreuAtributsFitxer(parametres);
    return CanviaNomFitxer(copia, parametres) == 0;
}

extern "C" void AtenSenyal(int senyal)
{
    const bool segon = SenyalsRebuts > 0;
    SenyalsRebuts = 1;
    if (segon) {
        std::signal(senyal, SIG_DFL);
        std::raise(senyal);
        return;
    }
    // The run looks for the signal between its steps and ends as Cancel
    // does. A step that does not come back soon (a call that waits on what
    // another program holds, thousands of files still to publish) does not
    // keep it: the run is then ended as the signal ends a program, and what
    // it leaves the journal lets the next run undo.
    PrimerSenyal = senyal;
    alarm(SEGONS_PER_ACABAR);
}

extern "C" void AcabaSenseEsperar(int)
{
    const int senyal = PrimerSenyal != 0 ? static_cast<int>(PrimerSenyal) : SIGTERM;
    std::signal(senyal, SIG_DFL);
    std::raise(senyal);
}

}  // namespace

int PrenBloqueigInstalacio()
{
    if (EstatExecucio.bloqueig >= 0)
        return 0;
    // The folder itself carries the lock: no file is left behind, and a run
    // that is killed lets it go with its descriptors.
    const int fd = open(DonaArrelSistema().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 1;
    }
    EstatExecucio.bloqueig = fd;
    return 0;
}

void AlliberaBloqueigInstalacio()
{
    if (EstatExecucio.bloqueig < 0)
        return;
    close(EstatExecucio.bloqueig);
    EstatExecucio.bloqueig = -1;
}

static void AnotaTemporal(const std::string& cami)
{
    Anota("temporal", cami);
    EstatExecucio.temporal = cami;
}

void IniciaDiariExecucio()
{
    if (EstatExecucio.diari >= 0)
        return;
    EstatExecucio.cami_diari = CamiDiari();
    // What the recovery kept (new files it could not remove) stays in it.
    EstatExecucio.diari =
        open(EstatExecucio.cami_diari.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (EstatExecucio.diari < 0) {
        if (errno == ELOOP)
            EstatExecucio.diari_enllac = EstatExecucio.cami_diari;
        return;
    }
    // The token goes first: every place noted after it is searched for it.
    Anota("testimoni", TestimoniProvisionals());
    // The private folder is named before it is made (unless something made
    // it already).
    if (!DonaDirectoriTemporalPrivatFet().empty()) {
        AnotaTemporal(DonaDirectoriTemporalPrivatFet());
    } else {
        GanxosFitxers.TemporalPrivat = AnotaTemporal;
        DonaDirectoriTemporalPrivat();
        GanxosFitxers.TemporalPrivat = nullptr;
    }
    fdatasync(EstatExecucio.diari);
    EstatExecucio.llocs.clear();
    GanxosFitxers.LlocProvisionals = AnotaLloc;
    GanxosFitxers.FitxerProvisional = AnotaProvisional;
    GanxosFitxers.FitxersProvisionals = AnotaProvisionals;
}

void AnotaCopiaParametresPendent(const std::string& parametres) { Anota("parametres", parametres); }

void EsborraDiariExecucio() noexcept
{
    // Only the run that began the journal drops it: another run's stays.
    if (EstatExecucio.diari < 0)
        return;
    GanxosFitxers.LlocProvisionals = nullptr;
    GanxosFitxers.FitxerProvisional = nullptr;
    GanxosFitxers.FitxersProvisionals = nullptr;
    // A new file it names that is still there (a folder that refused its
    // removal) keeps the journal, for the next run's recovery.
    bool queden = false;
    if (QuedenFitxersProvisionals()) {
        try {
            queden = QuedenProvisionals(
                LlegeixFitxerSencer(NomLinuxAPrograma(EstatExecucio.cami_diari), false).value_or(""));
        } catch (...) {
            queden = true;
        }
    }
    close(EstatExecucio.diari);
    EstatExecucio.diari = -1;
    if (!queden)
        unlink(EstatExecucio.cami_diari.c_str());
}

std::string RecuperaExecucioInterrompuda()
{
    std::error_code ec;
    if (DiariEsEnllac() || !fs::exists(CamiDiari(), ec))
        return "";
    const std::string text = LlegeixFitxerSencer(NomLinuxAPrograma(CamiDiari()), false).value_or("");
    std::string parametres;
    std::string temporal;
    std::string queden;  // lines of new files still there, and of places still holding some
    std::string testimoni;
    std::string testimoni_anotat;  // the last token whose line went into queden
    // A line the kill cut short (no line break) says nothing, nor one with a
    // NUL, which no line the run writes has: names end at a NUL, so its
    // value would name another file than it spells.
    for (size_t inici = 0, final; (final = text.find('\n', inici)) != std::string::npos; inici = final + 1) {
        const std::string linia = text.substr(inici, final - inici);
        const size_t igual = linia.find('=');
        if (igual == std::string::npos || linia.find('\0') != std::string::npos)
            continue;
        const std::string clau = linia.substr(0, igual);
        const std::string valor = linia.substr(igual + 1);
        if (clau == "parametres")
            parametres = valor;
        else if (clau == "temporal")
            temporal = valor;
        else if (clau == "testimoni")
            testimoni = valor;
        else if (clau == "provisional") {
            if (QuedaProvisional(valor))
                queden.append(linia).append("\n");
        } else if ((clau == "arbre" || clau == "carpeta") && valor.starts_with('/')) {
            // A place's new files carry the token noted before it.
            if (EsborraProvisionalsTestimoni(valor, testimoni, clau == "arbre")) {
                if (testimoni_anotat != testimoni)
                    queden.append("testimoni=").append(testimoni).append("\n");
                testimoni_anotat = testimoni;
                queden.append(linia).append("\n");
            }
        }
    }
    std::string restituit;
    if (!parametres.empty() && RestauraParametres(parametres))
        restituit = parametres;
    // Only a private folder of the program's own making goes.
    const fs::path carpeta = temporal;
    if (carpeta.is_absolute() && carpeta.filename().string().rfind("orvalis-", 0) == 0 &&
        carpeta.string() != DonaDirectoriTemporalPrivatFet())
        fs::remove_all(carpeta, ec);
    // The journal goes only once none of its new files is left.
    if (queden.empty())
        fs::remove(CamiDiari(), ec);
    else
        ReemplacaFitxerLinux(CamiDiari(), queden);  // else the whole journal stays
    return restituit;
}

std::string DonaDiariEnllac() { return EstatExecucio.diari_enllac; }

void InstalaGestorsSenyals()
{
    struct sigaction accio {};
    accio.sa_handler = AtenSenyal;
    sigemptyset(&accio.sa_mask);
    // No SA_RESTART: a prompt waiting for the terminal gives up at once.
    accio.sa_flags = 0;
    for (int senyal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(senyal, &accio, nullptr);
    accio.sa_handler = AcabaSenseEsperar;
    sigaction(SIGALRM, &accio, nullptr);
}

bool HiHaInterrupcio() { return SenyalsRebuts > 0; }

void AnotaFallida(TipusFallida tipus, const std::string& nom) { EstatExecucio.fallides.emplace_back(tipus, nom); }

size_t NombreFallides() { return EstatExecucio.fallides.size(); }

std::string ResumFallides(bool totes)
{
    std::string resum = stb(0, msg::Que_ha_fallat);
    std::map<TipusFallida, size_t> mostrades;
    std::map<TipusFallida, size_t> amagades;
    for (const auto& [tipus, nom] : EstatExecucio.fallides) {
        if (mostrades[tipus]++ >= MAX_FALLIDES_MOSTRADES && !totes) {
            ++amagades[tipus];
            continue;
        }
        uint16_t missatge = msg::Fitxer_no_instal_lat_s;
        if (tipus == TipusFallida::Paquet)
            missatge = msg::Paquet_malmes_s;
        else if (tipus == TipusFallida::PaquetSenseMarca)
            missatge = msg::Paquet_sense_marca_no_instal_lat_s;
        else if (tipus == TipusFallida::Associacions)
            missatge = msg::Associacions_no_escrites_s;
        else if (tipus == TipusFallida::Parametres)
            missatge = msg::Parametres_no_fusionats_s;
        else if (tipus == TipusFallida::Directori)
            missatge = msg::Directori_no_utilitzable_s;
        else if (tipus == TipusFallida::NoIntentat)
            missatge = msg::Fitxer_no_intentat_s;
        else if (tipus == TipusFallida::CarpetesParametres)
            missatge = msg::Carpetes_no_escrites_parametres_s;
        else if (tipus == TipusFallida::FitxerAlie)
            missatge = msg::Fitxer_alie_no_tocat_s;
        resum.append("\n").append(FormataStb(missatge, nom.c_str()));
    }
    for (const auto& [tipus, n] : amagades)
        resum.append("\n").append(FormataStb(msg::I_n_mes_lu, static_cast<unsigned long>(n)));
    return resum;
}

std::string NotaPaquetsMalmesos(uint16_t missatge)
{
    std::string nota;
    for (const auto& [tipus, nom] : EstatExecucio.fallides) {
        const std::string linia = FormataStb(missatge, nom.c_str());
        if (tipus == TipusFallida::Paquet && nota.find(linia) == std::string::npos)
            nota.append(nota.empty() ? "\n\n" : "\n").append(linia);
    }
    return nota;
}

void ReiniciaExecucio()
{
    AlliberaBloqueigInstalacio();
    if (EstatExecucio.diari >= 0)
        close(EstatExecucio.diari);
    EstatExecucio.diari = -1;
    EstatExecucio.diari_enllac.clear();
    GanxosFitxers.LlocProvisionals = nullptr;
    GanxosFitxers.FitxerProvisional = nullptr;
    GanxosFitxers.FitxersProvisionals = nullptr;
    EstatExecucio.fallides.clear();
    alarm(0);
    SenyalsRebuts = 0;
    PrimerSenyal = 0;
}
