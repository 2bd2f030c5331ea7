// What the installer decides about a package's entries, on any package
// (byte 0 the options, the rest the package): the installer stamp check
// says 2 exactly when no entry is the stamp, takes a package stamped as the
// installer or earlier and refuses one stamped later; with the system files
// protected, no entry keeps an output path on one of them (the sistema.ini,
// registry, log and journal of the root, the INI files of the Windows
// folder, links followed), and every entry the protection drops is one; the
// overwrite decision over a file already at an entry's output path never
// changes that file or any other, replaces a file older than the entry,
// keeps one of the same date and size, and follows "yes to all" and "no to
// all" for a newer one. Nothing is written outside the work folder.
#include <cctype>

#include "fuzz_comu.h"
#include "general/fitxers.h"
#include "inst_vxr/configuracio.h"
#include "inst_vxr/descompressio.h"
#include "inst_vxr/fitxers_sistema.h"
#include "inst_vxr/inst_vx5.h"
#include "plataforma/perfil.h"
#include "vxz/vxm.h"

namespace fs = std::filesystem;

namespace {

using Flux = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Flux Obre(const std::string& nom) { return Flux(ObreFitxer(nom, "rb"), std::fclose); }

// Entries looked at in the overwrite part.
constexpr size_t MAX_ENTRADES = 8;

std::string Minuscules(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EsMarca(const EntradaPaquetVXZ& e)
{
    std::string nom = e.CamiDesat;
    const size_t barra = nom.find_last_of("\\/");
    if (barra != std::string::npos)
        nom.erase(0, barra + 1);
    return Minuscules(nom) == "inst_vx3.000";
}

// Where an output path lies, links followed, lower case.
std::string Real(const std::string& programa)
{
    const std::string linux = NomProgramaALinux(programa);
    if (linux.empty())
        return {};
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(linux, ec);
    return ec ? std::string() : Minuscules(real.string());
}

// The system's own files, as real lower-case paths; the Windows folder's
// INI files as the folder.
struct Sistema {
    std::set<std::string> fitxers;
    std::string windows;
};

Sistema FitxersSistema()
{
    Sistema s;
    std::error_code ec;
    const fs::path arrel = fs::canonical(fuzz::Arrel(), ec);
    for (const char* nom : {"sistema.ini", "registre.reg", "inst_vx5.log", "inst_vx5.diari"})
        s.fitxers.insert(Minuscules((arrel / nom).string()));
    s.windows = Real(DonaDirectoriWindows());
    return s;
}

bool EsDeSistema(const std::string& real, const Sistema& s)
{
    if (real.empty())
        return false;
    if (s.fitxers.count(real))
        return true;
    const fs::path p(real);
    const std::string nom = p.filename().string();
    return !s.windows.empty() && p.parent_path().string() == s.windows && nom.size() > 4 &&
           nom.substr(nom.size() - 4) == ".ini";
}

// The output paths of a fresh reading of the package (empty: refused), or
// none when it does not open or place.
std::optional<std::vector<std::string>> Camins(const std::string& paquet_nom, const std::string& desti,
                                               bool protegit)
{
    Flux f = Obre(paquet_nom);
    if (!f)
        return std::nullopt;
    PaquetVXZ paquet = ObrePaquetVXZ(f.get());
    if (!paquet)
        return std::nullopt;
    ReiniciaFitxersSistema();
    if (protegit)
        ProtegeixFitxersSistema(desti);
    const int r = CalculaCamiSortidaEntrades(*paquet, desti, 0);
    ReiniciaFitxersSistema();
    if (r != 0)
        return std::nullopt;
    std::vector<std::string> camins;
    for (const EntradaPaquetVXZ& e : paquet->Entrades)
        camins.push_back(e.CamiSortida);
    return camins;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    ReiniciaInstalador();
    ReiniciaFitxersSistema();
    if (mida < 2)
        return 0;
    const uint8_t opcions = dades[0];
    const fs::path c = fuzz::UnitatC();
    const fs::path treball = fuzz::CarpetaBuida(c / "treball");
    const fs::path desti = treball / "desti";
    fs::create_directories(desti);
    const std::string bytes = fuzz::Text(dades + 1, mida - 1);
    fuzz::EscriuFitxer(treball / "m.vxz", bytes);
    const std::string paquet_nom = "C:\\treball\\m.vxz";
    // The places a package may go: a work folder, drive C: (which holds
    // the Windows folder), the Windows folder itself.
    const std::string destins[] = {"C:\\treball\\desti", "C:\\", DonaDirectoriWindows()};
    const int i_desti = (opcions & 3) % 3;
    const std::map<std::string, std::string> unitat_abans = fuzz::Contingut(c);
    const std::map<std::string, std::string> arrel_abans = fuzz::EstatFitxers(fuzz::Arrel());

    PaquetVXZ paquet;
    if (Flux f = Obre(paquet_nom))
        paquet = ObrePaquetVXZ(f.get());
    if (!paquet)
        return 0;

    // The installer stamp.
    const auto marca = std::find_if(paquet->Entrades.begin(), paquet->Entrades.end(), EsMarca);
    Instalacio.CamiInstalador = "C:\\prog\\inst_vx5.exe";
    Instalacio.EntradaInstalador = EntradaPaquetVXZ{};
    const int sense_data = ComprovaDataInstaladorDePaquet(*paquet);
    VX_COMPROVA((sense_data == 2) == (marca == paquet->Entrades.end()), std::to_string(sense_data));
    if (marca != paquet->Entrades.end()) {
        Instalacio.EntradaInstalador = *marca;
        VX_COMPROVA(ComprovaDataInstaladorDePaquet(*paquet) == 0, "refused by an installer of its own stamp");
        Instalacio.EntradaInstalador.Data = INT32_MAX;
        VX_COMPROVA(ComprovaDataInstaladorDePaquet(*paquet) == 0, "refused by the latest installer");
        // An undated installer is older than any dated stamp.
        if (marca->Data > 0)
            VX_COMPROVA(sense_data == 1, "a dated stamp taken by an undated installer");
    }

    // The system files: none is ever an entry's output path, and the
    // protection drops nothing else.
    const std::optional<std::vector<std::string>> lliures = Camins(paquet_nom, destins[i_desti], false);
    const std::optional<std::vector<std::string>> protegits = Camins(paquet_nom, destins[i_desti], true);
    VX_COMPROVA(lliures.has_value() == protegits.has_value(), "the protection changed the placement's outcome");
    if (lliures) {
        VX_COMPROVA(lliures->size() == protegits->size(), "the entries differ");
        const Sistema sistema = FitxersSistema();
        for (size_t i = 0; i < lliures->size(); ++i) {
            const std::string& lliure = (*lliures)[i];
            const std::string& protegit = (*protegits)[i];
            VX_COMPROVA(protegit.empty() || protegit == lliure, protegit + " / " + lliure);
            VX_COMPROVA(protegit.empty() || !EsDeSistema(Real(protegit), sistema),
                        "placed on a system file: " + protegit);
            if (protegit.empty() && !lliure.empty())
                VX_COMPROVA(EsDeSistema(Real(lliure), sistema), "the protection dropped " + lliure);
        }
    }
    VX_COMPROVA(fuzz::Contingut(c) == unitat_abans, "the placement wrote");

    // The overwrite decision, only into the work folder.
    if (i_desti != 0)
        return 0;
    if (CalculaCamiSortidaEntrades(*paquet, std::string(destins[0]), 0) != 0)
        return 0;
    Instalacio.SiATot = opcions & 4;
    Instalacio.NoATot = opcions & 8;
    const int relacio = (opcions >> 4) % 3;  // the disk's file: older, as old, newer
    const bool nomes_lectura = opcions & 64;
    const bool mateixa_mida = opcions & 128;
    size_t vistes = 0;
    for (EntradaPaquetVXZ& e : paquet->Entrades) {
        if (e.CamiSortida.empty() || vistes == MAX_ENTRADES)
            continue;
        const fs::path cami = NomProgramaALinux(e.CamiSortida);
        const fs::path relatiu = cami.lexically_relative(desti);
        if (relatiu.empty() || *relatiu.begin() == ".." || e.MidaDescomprimida > 4096)
            continue;
        ++vistes;
        std::error_code ec;
        if (!fs::create_directories(cami.parent_path(), ec) && ec)
            continue;
        if (fs::exists(fs::symlink_status(cami, ec)) && !fs::is_regular_file(fs::symlink_status(cami, ec)))
            continue;
        const std::string vell(mateixa_mida ? e.MidaDescomprimida : e.MidaDescomprimida + 1, 'v');
        fuzz::EscriuFitxer(cami, vell);
        // The disk's date a year before or after the entry's, or its own;
        // only a date in the range a file can be given is moved (a stamp
        // near INT_MIN would overflow).
        const bool data_valida = e.Data >= 19810101 && e.Data <= 21000000;
        EntradaPaquetVXZ disc = e;
        if (data_valida)
            disc.Data += relacio == 0 ? -10000 : relacio == 2 ? 10000 : 0;
        disc.Atributs = nomes_lectura ? 1 : 0;
        bool datat = data_valida && PosaDataIAtributsFitxerExtret(disc) == 0;
        EntradaPaquetVXZ llegida;
        llegida.CamiSortida = e.CamiSortida;
        datat = datat && LlegeixDataIAtributsFitxer(llegida) == 0;
        const int comparacio = datat ? ComparaDataHoraAmbToleranciaHora(llegida, e) : 2;
        const std::map<std::string, std::string> abans = fuzz::Contingut(treball);

        const int r = ComprovaSobreEscriureFitxer(e, nullptr);

        VX_COMPROVA(r == 0 || r == 1, std::to_string(r) + " for " + e.CamiSortida);
        const std::map<std::string, std::string> despres = fuzz::Contingut(treball);
        VX_COMPROVA(despres == abans, "the decision wrote: " + fuzz::Diferencies(abans, despres));
        if (EsCopiaParametresApartada(e.CamiSortida)) {
            VX_COMPROVA(r == 0, "a set-aside parameter file replaced: " + e.CamiSortida);
            continue;
        }
        if (comparacio == -1)
            VX_COMPROVA(r == 1, "an older file kept: " + e.CamiSortida);
        else if (comparacio == 0 && mateixa_mida)
            VX_COMPROVA(r == 0, "a file of the same date and size replaced: " + e.CamiSortida);
        else if (comparacio == 1 && Instalacio.SiATot && !nomes_lectura)
            VX_COMPROVA(r == 1, "yes to all kept a newer file: " + e.CamiSortida);
        else if (comparacio == 1 && !Instalacio.SiATot && Instalacio.NoATot &&
                 Minuscules(cami.extension().string()) != ".stb")
            VX_COMPROVA(r == 0, "no to all replaced a newer file: " + e.CamiSortida);
        std::error_code ec2;
        fs::permissions(cami, fs::perms::owner_write, fs::perm_options::add, ec2);
    }
    std::map<std::string, std::string> unitat = fuzz::Contingut(c);
    for (auto i = unitat.begin(); i != unitat.end();)
        i = i->first.rfind("treball", 0) == 0 ? unitat.erase(i) : std::next(i);
    std::map<std::string, std::string> unitat_inicial = unitat_abans;
    for (auto i = unitat_inicial.begin(); i != unitat_inicial.end();)
        i = i->first.rfind("treball", 0) == 0 ? unitat_inicial.erase(i) : std::next(i);
    VX_COMPROVA(unitat == unitat_inicial,
                "wrote outside the work folder: " + fuzz::Diferencies(unitat_inicial, unitat));
    const std::map<std::string, std::string> arrel_despres = fuzz::EstatFitxers(fuzz::Arrel());
    for (const auto& [nom, estat] : arrel_abans)
        if (nom.find('/') == std::string::npos && nom != "tmp" && nom != "drive_c")
            VX_COMPROVA(arrel_despres.count(nom) && arrel_despres.at(nom) == estat, "the system root changed: " + nom);
    return 0;
}
