#include "inst_vxr/execucio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    std::map<std::string, std::string> diari;
    std::vector<std::pair<TipusFallida, std::string>> fallides;
};
EstatExecucioT EstatExecucio;

volatile std::sig_atomic_t SenyalsRebuts = 0;

std::string CamiDiari() { return DonaArrelSistema() + "/" + NOM_DIARI; }

void DesaDiari()
{
    std::string text;
    for (const auto& [clau, valor] : EstatExecucio.diari)
        text += clau + "=" + valor + "\n";
    // A journal that cannot be written only costs the next run its clean-up.
    ReemplacaFitxer(NomLinuxAPrograma(CamiDiari()), text);
}

void Anota(const std::string& clau, const std::string& valor)
{
    if (valor.empty())
        EstatExecucio.diari.erase(clau);
    else
        EstatExecucio.diari[clau] = valor;
    DesaDiari();
}

bool EsTemporalEntrada(const std::string& nom)
{
    if (EsFitxerProvisionalReemplacament(nom))
        return true;
    if (nom.size() != 11)
        return false;
    std::string majuscules = MajusculesNomFitxer(nom);
    return majuscules.compare(0, 3, "~VX") == 0 && majuscules.compare(7, 4, ".TMP") == 0;
}

void EsborraTemporalsEntrades(const std::string& desti)
{
    const std::string linux = NomProgramaALinux(desti);
    std::error_code ec;
    if (linux.empty() || !fs::is_directory(linux, ec))
        return;
    for (auto i = fs::recursive_directory_iterator(linux, fs::directory_options::skip_permission_denied, ec);
         !ec && i != fs::recursive_directory_iterator(); i.increment(ec))
        if (!i->is_symlink(ec) && i->is_regular_file(ec) && EsTemporalEntrada(i->path().filename().string()))
            fs::remove(i->path(), ec);
}

void RestauraParametres(const std::string& parametres)
{
    std::string copia = parametres;
    CanviaExtensio(copia, "PAK");
    if (ComprovaAccesFitxer(copia, 0) != 0)
        return;
    TreuAtributsFitxer(parametres);
    CanviaNomFitxer(copia, parametres);
}

extern "C" void AtenSenyal(int senyal)
{
    const bool segon = SenyalsRebuts > 0;
    SenyalsRebuts = 1;
    if (segon) {
        std::signal(senyal, SIG_DFL);
        std::raise(senyal);
    }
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

void AnotaTemporalExecucio(const std::string& directori_temporal) { Anota("temporal", directori_temporal); }
void AnotaDestiExecucio(const std::string& desti) { Anota("desti", desti); }
void AnotaCopiaParametresPendent(const std::string& parametres) { Anota("parametres", parametres); }

void EsborraDiariExecucio()
{
    EstatExecucio.diari.clear();
    std::error_code ec;
    fs::remove(CamiDiari(), ec);
}

bool RecuperaExecucioInterrompuda()
{
    std::error_code ec;
    if (!fs::exists(CamiDiari(), ec))
        return false;
    const std::string text = LlegeixFitxerSencer(NomLinuxAPrograma(CamiDiari()), false).value_or("");
    std::map<std::string, std::string> diari;
    size_t inici = 0;
    while (inici < text.size()) {
        size_t final = text.find('\n', inici);
        if (final == std::string::npos)
            final = text.size();
        const std::string linia = text.substr(inici, final - inici);
        const size_t igual = linia.find('=');
        if (igual != std::string::npos)
            diari[linia.substr(0, igual)] = linia.substr(igual + 1);
        inici = final + 1;
    }
    if (!diari["parametres"].empty())
        RestauraParametres(diari["parametres"]);
    if (!diari["desti"].empty())
        EsborraTemporalsEntrades(diari["desti"]);
    // Only a private folder of the program's own making goes.
    const fs::path temporal = diari["temporal"];
    if (temporal.is_absolute() && temporal.filename().string().rfind("orvalis-", 0) == 0 &&
        temporal.string() != DonaDirectoriTemporalPrivat())
        fs::remove_all(temporal, ec);
    fs::remove(CamiDiari(), ec);
    return true;
}

void InstalaGestorsSenyals()
{
    struct sigaction accio {};
    accio.sa_handler = AtenSenyal;
    sigemptyset(&accio.sa_mask);
    // No SA_RESTART: a prompt waiting for the terminal gives up at once.
    accio.sa_flags = 0;
    for (int senyal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(senyal, &accio, nullptr);
}

bool HiHaInterrupcio() { return SenyalsRebuts > 0; }

void AnotaFallida(TipusFallida tipus, const std::string& nom) { EstatExecucio.fallides.emplace_back(tipus, nom); }

size_t NombreFallides() { return EstatExecucio.fallides.size(); }

std::string ResumFallides()
{
    std::string resum = stb(0, msg::Que_ha_fallat);
    std::map<TipusFallida, size_t> mostrades;
    std::map<TipusFallida, size_t> amagades;
    for (const auto& [tipus, nom] : EstatExecucio.fallides) {
        if (mostrades[tipus]++ >= MAX_FALLIDES_MOSTRADES) {
            ++amagades[tipus];
            continue;
        }
        uint16_t missatge = msg::Fitxer_no_instal_lat_s;
        if (tipus == TipusFallida::Paquet)
            missatge = msg::Paquet_malmes_s;
        else if (tipus == TipusFallida::Associacions)
            missatge = msg::Associacions_no_escrites_s;
        else if (tipus == TipusFallida::Parametres)
            missatge = msg::Parametres_no_fusionats_s;
        resum += "\n" + FormataStb(missatge, nom.c_str());
    }
    for (const auto& [tipus, n] : amagades)
        resum += "\n" + FormataStb(msg::I_n_mes_lu, static_cast<unsigned long>(n));
    return resum;
}

void ReiniciaExecucio()
{
    AlliberaBloqueigInstalacio();
    EstatExecucio.diari.clear();
    EstatExecucio.fallides.clear();
    SenyalsRebuts = 0;
}
