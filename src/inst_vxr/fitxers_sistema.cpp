#include "inst_vxr/fitxers_sistema.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/majuscules.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/text.h"
#include "missatges/inst_vx5.h"
#include "plataforma/noms.h"
#include "plataforma/perfil.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"
#include "vxz/vxm.h"

namespace fs = std::filesystem;

namespace {

// A system file: the folder that really holds it (links followed) and its
// name; no name stands for every INI file of the folder.
struct FitxerSistema {
    fs::path carpeta;
    std::string nom;
};

struct EstatFitxersSistemaT {
    std::vector<FitxerSistema> fitxers;
    // Whether the destination of the extraction holds any of them at all.
    bool desti_els_conte = false;
};
EstatFitxersSistemaT EstatFitxersSistema;

// Where a path really lies: the part that exists followed through its links.
std::optional<fs::path> Real(const fs::path& cami)
{
    std::error_code ec;
    fs::path real = fs::weakly_canonical(cami, ec);
    if (ec)
        return std::nullopt;
    return real;
}

// A program name's place on disk, as the writes find it.
std::optional<fs::path> RealPrograma(const std::string& nom)
{
    std::string sistema = nom;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    const std::string linux = NomProgramaALinux(sistema);
    if (linux.empty())
        return std::nullopt;
    return Real(linux);
}

// Components compare without regard to case, as the program finds names: a
// folder the system has not made yet may be made in any case.
bool IgualsComponents(const fs::path& a, const fs::path& b)
{
    return IgualsSenseMajusculesASCII(a.string(), b.string());
}

bool EsDins(const fs::path& cami, const fs::path& carpeta)
{
    return std::mismatch(carpeta.begin(), carpeta.end(), cami.begin(), cami.end(), IgualsComponents).first ==
           carpeta.end();
}

// The system's own files as they stand now.
std::vector<FitxerSistema> FitxersSistema()
{
    std::vector<FitxerSistema> r;
    auto afegeix = [&](const std::optional<fs::path>& cami, bool carpeta) {
        if (!cami)
            return;
        if (carpeta)
            r.push_back({*cami, ""});
        else
            r.push_back({cami->parent_path(), cami->filename().string()});
    };
    if (const std::optional<fs::path> arrel = Real(DonaArrelSistema()))
        for (const char* nom : {"sistema.ini", "registre.reg", "inst_vx5.log", "inst_vx5.diari"})
            r.push_back({*arrel, nom});
    afegeix(Real(DonaFitxerRegistre()), false);
    if (NomFitxerLog)
        afegeix(RealPrograma(*NomFitxerLog), false);
    afegeix(RealPrograma(DonaDirectoriWindows()), true);
    return r;
}

bool EsFitxerDeLaLlista(const fs::path& real, const std::vector<FitxerSistema>& fitxers)
{
    const fs::path carpeta = real.parent_path();
    const std::string nom = real.filename().string();
    return std::any_of(fitxers.begin(), fitxers.end(), [&](const FitxerSistema& f) {
        if (!IgualsComponents(f.carpeta, carpeta))
            return false;
        if (!f.nom.empty())
            return IgualsSenseMajusculesASCII(f.nom, nom);
        return nom.size() > 4 && IgualsSenseMajusculesASCII(nom.substr(nom.size() - 4), ".ini");
    });
}

bool EntradaSobreFitxerSistema(const EntradaPaquetVXZ& entrada)
{
    if (!EstatFitxersSistema.desti_els_conte)
        return false;
    const std::optional<fs::path> real = RealPrograma(entrada.CamiSortida);
    if (!real || !EsFitxerDeLaLlista(*real, EstatFitxersSistema.fitxers))
        return false;
    MostraMissatgeError(
        FormataStb(msg::Entrada_sobre_fitxer_sistema_s_s, entrada.CamiDesat.c_str(), entrada.CamiSortida.c_str()));
    return true;
}

}  // namespace

bool ConteArrelSistema(const std::string& directori)
{
    const std::optional<fs::path> desti = RealPrograma(directori), arrel = Real(DonaArrelSistema());
    return desti && arrel && EsDins(*arrel, *desti);
}

bool EsFitxerSistema(const std::string& fitxer)
{
    const std::optional<fs::path> real = RealPrograma(fitxer);
    return real && EsFitxerDeLaLlista(*real, FitxersSistema());
}

void ProtegeixFitxersSistema(const std::string& desti)
{
    EstatFitxersSistema.fitxers = FitxersSistema();
    const std::optional<fs::path> real = RealPrograma(desti);
    // Only a destination that holds one of their folders needs each entry looked at.
    EstatFitxersSistema.desti_els_conte =
        !real || std::any_of(EstatFitxersSistema.fitxers.begin(), EstatFitxersSistema.fitxers.end(),
                             [&](const FitxerSistema& f) { return EsDins(f.carpeta, *real); });
    GanxosUbicacio.LlocReservat = EntradaSobreFitxerSistema;
}

void ReiniciaFitxersSistema()
{
    EstatFitxersSistema = {};
    GanxosUbicacio.LlocReservat = nullptr;
}
