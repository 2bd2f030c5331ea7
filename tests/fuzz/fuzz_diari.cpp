// The journal a killed run leaves, on any text, climbing paths ("..") and
// names through drive Z: included: the next run touches nothing outside the
// places the journal names as its run's. It removes only new files of a
// token the journal gives in the folders and trees it names, the private
// folders it names, and puts back only a parameter file inside a tree it
// names, from its set-aside copy; every other file, inside the system root
// or beside it, stays byte for byte, and the journal goes. A journal that is
// a link is left as it is; one other users may read is not acted on.
//
// The first byte chooses the journal's form: 'L' a link, 'W' readable by
// everyone, anything else private (0600, as a run writes it). In the text,
// a value that begins with '/' is taken under this process's system root,
// and "%F" stands for a folder beside the root (outside it), which the
// journal may name in any form.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "fuzz_comu.h"
#include "inst_vxr/execucio.h"
#include "plataforma/fitxers.h"

namespace fs = std::filesystem;

namespace {

const char* const PROVISIONAL = "dades.txt.~vxAbC123";              // the earlier form
const char* const PROVISIONAL_TESTIMONI = "dades.txt.~vxAbCdAbC123";  // with a run's token

// The folder beside the root, outside it: removed at exit, as the root is.
const fs::path& Fora()
{
    static const fs::path fora = fuzz::Arrel().parent_path() / (fuzz::Arrel().filename().string() + "_fora");
    static const bool esborrada_en_sortir = std::atexit([] {
        std::error_code ec;
        fs::remove_all(fora, ec);
    }) == 0;
    (void)esborrada_en_sortir;
    return fora;
}

// The journal's text: absolute Linux paths put under the root, "%F" the
// folder beside it.
std::string DinsArrel(const std::string& text)
{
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
        for (size_t p; (p = linia.find("%F")) != std::string::npos;)
            linia.replace(p, 2, Fora().string());
        dins += linia;
        inici = final;
    }
    return dins;
}

// A path as a run writes one: absolute, and nothing to resolve.
bool EsNormal(const std::string& cami)
{
    return !cami.empty() && cami[0] == '/' && cami.find('\0') == std::string::npos &&
           (cami == "/" || (cami.back() != '/' && fs::path(cami).lexically_normal().string() == cami));
}

std::string Minuscules(std::string t)
{
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t;
}

// What the journal names as its run's: the places of its new files (trees
// and folders), its private folders, and its tokens.
struct Llocs {
    std::vector<fs::path> arbres, carpetes, privades;
    std::vector<std::string> testimonis;

    explicit Llocs(const std::string& text)
    {
        for (size_t inici = 0, final; (final = text.find('\n', inici)) != std::string::npos; inici = final + 1) {
            const std::string linia = text.substr(inici, final - inici);
            const size_t igual = linia.find('=');
            if (igual == std::string::npos)
                continue;
            const std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
            if (clau == "testimoni")
                testimonis.push_back(valor);
            else if (EsNormal(valor) && clau == "arbre")
                arbres.emplace_back(valor);
            else if (EsNormal(valor) && clau == "carpeta")
                carpetes.emplace_back(valor);
            else if (EsNormal(valor) && clau == "temporal")
                privades.emplace_back(valor);
        }
    }
    static bool Dins(const fs::path& cami, const fs::path& carpeta)
    {
        const std::string c = cami.string(), f = carpeta.string();
        return c.starts_with(f) && c.size() > f.size() && (c[f.size()] == '/' || f == "/");
    }
    bool EnPrivada(const fs::path& cami) const
    {
        return std::any_of(privades.begin(), privades.end(), [&](const fs::path& p) { return Dins(cami, p) || cami == p; });
    }
    // A new file of one of its tokens in one of its places.
    bool Provisional(const fs::path& cami) const
    {
        const std::string nom = cami.filename().string();
        const bool testimoni = std::any_of(testimonis.begin(), testimonis.end(),
                                           [&](const std::string& t) { return EsFitxerProvisionalDe(nom, t); });
        return testimoni && (std::any_of(arbres.begin(), arbres.end(), [&](const fs::path& a) { return Dins(cami, a); }) ||
                             std::any_of(carpetes.begin(), carpetes.end(),
                                         [&](const fs::path& c) { return cami.parent_path() == c; }));
    }
    bool EnArbre(const fs::path& cami) const
    {
        return std::any_of(arbres.begin(), arbres.end(), [&](const fs::path& a) { return Dins(cami, a); });
    }
};

// Every file below the folders the recovery could reach, by absolute path.
std::map<std::string, std::string> Estat(const std::vector<fs::path>& carpetes)
{
    std::map<std::string, std::string> tot;
    for (const fs::path& c : carpetes)
        for (const auto& [nom, bytes] : fuzz::Contingut(c))
            tot[(c / nom).string()] = bytes;
    return tot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const std::string diari = DinsArrel(fuzz::Text(dades + 1, mida - 1));
    const fs::path arrel = fuzz::Arrel();
    const fs::path u = fuzz::CarpetaBuida(fuzz::UnitatC() / "u");
    const fs::path privada = arrel / "tmp" / "orvalis-Mort12";
    const fs::path fora = fuzz::CarpetaBuida(Fora());
    fuzz::EscriuFitxer(u / "dades.txt", "DADES");
    fuzz::EscriuFitxer(u / PROVISIONAL, "PROVISIONAL");
    fuzz::EscriuFitxer(u / PROVISIONAL_TESTIMONI, "PROVISIONAL");
    fuzz::EscriuFitxer(u / "sub" / PROVISIONAL_TESTIMONI, "PROVISIONAL");
    fuzz::EscriuFitxer(u / "Orvalis.par", "[nou]");
    fuzz::EscriuFitxer(u / "Orvalis.PAK", "[vell]");
    fuzz::EscriuFitxer(privada / "f.tmp", "T");
    chmod(privada.c_str(), 0700);
    fuzz::EscriuFitxer(fora / PROVISIONAL_TESTIMONI, "FORA");
    fuzz::EscriuFitxer(fora / "Orvalis.par", "[fora]");
    fuzz::EscriuFitxer(fora / "Orvalis.PAK", "[fora vell]");
    fuzz::EscriuFitxer(fora / "orvalis-Fora01" / "g.tmp", "G");
    chmod((fora / "orvalis-Fora01").c_str(), 0700);
    const fs::path cami_diari = arrel / "inst_vx5.diari";
    std::error_code ec;
    fs::remove(cami_diari, ec);
    const bool enllac = dades[0] == 'L';
    if (enllac) {
        fuzz::EscriuFitxer(u / "desti", "DESTI");
        fs::create_symlink(u / "desti", cami_diari);
    } else {
        fuzz::EscriuFitxer(cami_diari, diari);
        chmod(cami_diari.c_str(), dades[0] == 'W' ? 0644 : 0600);
    }
    const std::vector<fs::path> abastables{arrel / "drive_c", arrel / "tmp", fora};
    const std::map<std::string, std::string> abans = Estat(abastables);

    const std::string restituit = RecuperaExecucioInterrompuda();

    const std::map<std::string, std::string> despres = Estat(abastables);
    if (enllac) {
        VX_COMPROVA(restituit.empty() && fs::is_symlink(cami_diari), "a journal that is a link was read");
        VX_COMPROVA(despres == abans, "a journal that is a link changed files");
        fs::remove(cami_diari, ec);
        return 0;
    }
    VX_COMPROVA(!fs::exists(fs::symlink_status(cami_diari)), "the journal stayed");
    if (dades[0] == 'W') {
        VX_COMPROVA(restituit.empty() && despres == abans, "a journal others may read was acted on");
        return 0;
    }
    // What may have gone or changed: a new file of the journal's token in a
    // place it names, what a private folder it names held, the parameter
    // file put back from its copy (the copy gone) in a tree it names.
    const Llocs llocs(diari);
    const fs::path posat = restituit.empty() ? fs::path()
                           : fs::path(restituit[0] == '/' ? restituit : NomProgramaALinux(restituit));
    if (!restituit.empty()) {
        VX_COMPROVA(llocs.EnArbre(posat), "a parameter file put back outside the trees the journal names: " + restituit);
        VX_COMPROVA(Minuscules(posat.filename().string()) == "orvalis.par", "put back a file of another name: " + restituit);
    }
    for (const auto& [nom, bytes] : abans) {
        const auto i = despres.find(nom);
        if (i != despres.end() && i->second == bytes)
            continue;
        const bool esborrat = i == despres.end();
        const fs::path cami(nom);
        bool parametres = false;
        if (!posat.empty()) {
            const fs::path copia = fs::path(posat).replace_extension("PAK");
            const auto vell = abans.find(copia.string());
            parametres = (Minuscules(nom) == Minuscules(posat.string()) && !esborrat && vell != abans.end() &&
                          i->second == vell->second) ||
                         (Minuscules(nom) == Minuscules(copia.string()) && esborrat);
        }
        VX_COMPROVA((esborrat && (llocs.Provisional(cami) || llocs.EnPrivada(cami))) || parametres,
                    "recovering changed " + nom);
    }
    for (const auto& [nom, bytes] : despres)
        VX_COMPROVA(abans.count(nom) || fs::path(nom) == posat, "recovering made " + nom);
    fs::remove_all(privada, ec);
    return 0;
}
