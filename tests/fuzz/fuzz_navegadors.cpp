// The browsers' INI files on any text (win.ini's length in 16 bits, win.ini,
// then the browser's file, taken both as iexplore.ini and as the Navigator
// file that win.ini may name): offering the package type as a viewer leaves
// every other section as it was, lists the type once, and doing it again
// changes nothing; nothing is written but those files.
#include <algorithm>
#include <cctype>

#include "base/cadenes.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "inst_vxr/enllac_registre.h"
#include "inst_vxr/navegadors.h"
#include "plataforma/perfil.h"

namespace {

namespace fs = std::filesystem;

// The names of the sections of an INI text, by the lines that open one,
// trimmed as the profile functions trim them: "[\tViewers]" is [Viewers].
std::vector<std::string> Seccions(const std::string& text)
{
    std::vector<std::string> noms;
    for (const std::string& linia : DivideixLiniesText(text)) {
        std::string l = linia;
        TreuBlancsExtrems(l);
        const size_t tanca = l.find(']');
        if (l.empty() || l[0] != '[' || tanca == std::string::npos)
            continue;
        const std::string nom = Retalla(l.substr(1, tanca - 1));
        if (!nom.empty())
            noms.push_back(nom);
    }
    return noms;
}

bool Escrita(const std::string& seccio)
{
    for (const char* s : {"Viewers", "Suffixes", "Encodings", "MIME Descriptions", "SDI_Viewers",
                          "User Trusted External Applications"})
        if (IgualsSenseMajuscules(seccio, s))
            return true;
    return false;
}

// How many TYPEn keys of [Viewers] (n a number below 2000, as the lists
// are looked at; the first key of a name counts) name the package type.
int Tipus(const std::string& fitxer)
{
    int n = 0;
    std::set<std::string> vistes;
    for (const std::string& linia : LlegeixSeccioPerfil("Viewers", fitxer)) {
        const size_t igual = linia.find('=');
        if (igual == std::string::npos)
            continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        TreuBlancsExtrems(clau);
        TreuBlancsExtrems(valor);
        std::string majuscules = clau;
        for (char& ch : majuscules)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!vistes.insert(majuscules).second)
            continue;
        const std::string numero = clau.size() > 4 ? clau.substr(4) : "";
        if (IgualsSenseMajuscules(clau.substr(0, 4), "TYPE") && !numero.empty() && numero.size() <= 4 &&
            numero.find_first_not_of("0123456789") == std::string::npos && std::stoi(numero) < 2000 &&
            std::to_string(std::stoi(numero)) == numero && IgualsSenseMajuscules(valor, TIPUS_MIME_VXZ))
            ++n;
    }
    return n;
}

void Revisa(const std::string& fitxer, const std::string& text, int (*registra)())
{
    const std::vector<std::string> noms = Seccions(text);
    std::vector<std::vector<std::string>> abans;
    for (const std::string& s : noms)
        abans.push_back(LlegeixSeccioPerfil(s, fitxer));
    const int tipus_abans = Tipus(fitxer);
    if (registra() != 1)
        return;
    for (size_t i = 0; i < noms.size(); ++i)
        if (!Escrita(noms[i]))
            VX_COMPROVA(LlegeixSeccioPerfil(noms[i], fitxer) == abans[i], noms[i]);
    const std::string primer = fuzz::LlegeixFitxer(NomProgramaALinux(DonaCamiFitxerPerfil(fitxer)));
    VX_COMPROVA(Tipus(fitxer) <= std::max(1, tipus_abans),
                "the type listed " + std::to_string(Tipus(fitxer)) + " times in " + fitxer);
    registra();
    VX_COMPROVA(fuzz::LlegeixFitxer(NomProgramaALinux(DonaCamiFitxerPerfil(fitxer))) == primer,
                "registering again changed " + fitxer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const auto [win, navegador] = fuzz::DivideixEntrada(dades, mida);
    if (fuzz::NomenaUnitatZ(win))
        return 0;
    const fs::path c = fuzz::UnitatC();
    const fs::path windows = fs::path(NomProgramaALinux(DonaCamiFitxerPerfil("win.ini"))).parent_path();
    // The files an earlier input left in the Windows folder go.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(windows, ec))
        if (e.is_regular_file(ec))
            fs::remove(e.path(), ec);
    fuzz::EscriuFitxer(windows / "win.ini", win);
    fuzz::EscriuFitxer(windows / "iexplore.ini", navegador);
    fuzz::EscriuFitxer(c / "d" / "netscape.ini", navegador);
    const std::map<std::string, std::string> arrel = fuzz::Contingut(fuzz::Arrel());

    Revisa("iexplore.ini", navegador, [] { return RegistraVisorInternetExplorer(CadenaCami("c:\\prog")); });
    const std::string ini = LlegeixCadenaPerfil("Netscape", "ini", "");
    if (!ini.empty())
        Revisa(ini, fuzz::LlegeixFitxer(NomProgramaALinux(DonaCamiFitxerPerfil(ini))),
               [] { return RegistraVisorNetscape("vxz", false, TIPUS_MIME_VXZ); });

    // What changed: only the browsers' files.
    const std::map<std::string, std::string> despres = fuzz::Contingut(fuzz::Arrel());
    const std::string nom_ini = ini.empty() ? std::string() : NomProgramaALinux(DonaCamiFitxerPerfil(ini));
    for (const auto& [nom, bytes] : despres) {
        const auto i = arrel.find(nom);
        if (i != arrel.end() && i->second == bytes)
            continue;
        const fs::path cami = fuzz::Arrel() / nom;
        VX_COMPROVA(fs::is_directory(cami) || cami.filename() == "iexplore.ini" || cami.string() == nom_ini ||
                        nom.rfind("tmp", 0) == 0,
                    "wrote " + nom);
    }
    return 0;
}
