// The journal a killed run leaves, on any text: the next run removes only
// what the journal may name (a replacement's provisional file, a private
// folder of the program's own making) and puts back only a parameter file
// from its set-aside copy; every other file stays byte for byte, the
// journal goes, and a journal that is a link is left as it is. Paths in the
// journal are taken inside this process's system root (absolute ones are
// put under it; a text that climbs with ".." or names drive Z: is left out).
#include <cctype>

#include "fuzz_comu.h"
#include "inst_vxr/execucio.h"
#include "plataforma/fitxers.h"

namespace fs = std::filesystem;

namespace {

const char* const PROVISIONAL = "dades.txt.~vxAbC123";          // the earlier form
const char* const PROVISIONAL_TESTIMONI = "dades.txt.~vxAbCdAbC123";  // with a run's token

// The journal's text with every absolute Linux path put under the root.
std::optional<std::string> DinsArrel(const std::string& text)
{
    if (text.find("..") != std::string::npos || fuzz::NomenaUnitatZ(text))
        return std::nullopt;
    const std::string arrel = fuzz::Arrel().string();
    std::string dins;
    size_t inici = 0;
    while (inici < text.size()) {
        size_t final = text.find('\n', inici);
        final = final == std::string::npos ? text.size() : final + 1;
        std::string linia = text.substr(inici, final - inici);
        const size_t igual = linia.find('=');
        if (igual != std::string::npos && igual + 1 < linia.size() && linia[igual + 1] == '/')
            linia.insert(igual + 1, arrel);
        dins += linia;
        inici = final;
    }
    return dins;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const std::optional<std::string> diari = DinsArrel(fuzz::Text(dades + 1, mida - 1));
    if (!diari)
        return 0;
    const fs::path arrel = fuzz::Arrel();
    const fs::path u = fuzz::CarpetaBuida(fuzz::UnitatC() / "u");
    const fs::path privada = arrel / "tmp" / "orvalis-mort";
    fuzz::EscriuFitxer(u / "dades.txt", "DADES");
    fuzz::EscriuFitxer(u / PROVISIONAL, "PROVISIONAL");
    fuzz::EscriuFitxer(u / PROVISIONAL_TESTIMONI, "PROVISIONAL");
    fuzz::EscriuFitxer(u / "Orvalis.par", "[nou]");
    fuzz::EscriuFitxer(u / "Orvalis.PAK", "[vell]");
    fuzz::EscriuFitxer(privada / "f.tmp", "T");
    const fs::path cami_diari = arrel / "inst_vx5.diari";
    std::error_code ec;
    fs::remove(cami_diari, ec);
    const bool enllac = dades[0] == 'L';
    if (enllac) {
        fuzz::EscriuFitxer(u / "desti", "DESTI");
        fs::create_symlink(u / "desti", cami_diari);
    } else {
        fuzz::EscriuFitxer(cami_diari, *diari);
    }
    const std::map<std::string, std::string> abans = fuzz::Contingut(arrel / "drive_c");
    const std::map<std::string, std::string> temporals = fuzz::Contingut(arrel / "tmp");

    const std::string restituit = RecuperaExecucioInterrompuda();

    if (enllac) {
        VX_COMPROVA(restituit.empty() && fs::is_symlink(cami_diari), "a journal that is a link was read");
        VX_COMPROVA(fuzz::Contingut(arrel / "drive_c") == abans, "a journal that is a link changed files");
        fs::remove(cami_diari, ec);
        return 0;
    }
    VX_COMPROVA(!fs::exists(fs::symlink_status(cami_diari)), "the journal stayed");
    // What may have gone or changed: a provisional file, the parameter file
    // put back from its copy (the copy gone), the folders named "orvalis-".
    const std::map<std::string, std::string> despres = fuzz::Contingut(arrel / "drive_c");
    for (const auto& [nom, bytes] : abans) {
        const auto i = despres.find(nom);
        if (i != despres.end() && i->second == bytes)
            continue;
        const std::string fitxer = fs::path(nom).filename().string();
        const bool provisional = i == despres.end() && EsFitxerProvisionalReemplacament(fitxer);
        const bool privat = i == despres.end() && nom.find("orvalis-") != std::string::npos;
        bool posat = false;
        if (!restituit.empty()) {
            // Names are found without regard to case.
            auto minuscules = [](std::string t) {
                std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
                return t;
            };
            const std::string linux = restituit[0] == '/' ? restituit : NomProgramaALinux(restituit);
            const fs::path relatiu = fs::path(linux).lexically_relative(arrel / "drive_c");
            const std::string parametres = minuscules(relatiu.string());
            const std::string copia = minuscules(fs::path(relatiu).replace_extension("PAK").string());
            std::string bytes_copia;
            for (const auto& [n, b] : abans)
                if (minuscules(n) == copia)
                    bytes_copia = b;
            posat = (minuscules(nom) == parametres && i != despres.end() && i->second == bytes_copia) ||
                    (minuscules(nom) == copia && i == despres.end());
        }
        VX_COMPROVA(provisional || privat || posat, "recovering changed " + nom);
    }
    // The parameter file is put back under the name the journal gives it.
    const std::string posat = restituit.empty() ? std::string()
                              : (restituit[0] == '/' ? restituit : NomProgramaALinux(restituit));
    for (const auto& [nom, bytes] : despres)
        VX_COMPROVA(abans.count(nom) || arrel / "drive_c" / nom == fs::path(posat), "recovering made " + nom);
    // Of the temporary folder only a dead run's private folder may go.
    for (const auto& [nom, bytes] : temporals)
        VX_COMPROVA(nom.rfind("orvalis-", 0) == 0 || fs::exists(fs::symlink_status(arrel / "tmp" / nom)),
                    "recovering removed " + nom);
    fs::remove_all(privada, ec);
    return 0;
}
