#include "plataforma/perfil.h"

#include <cstdio>
#include <map>
#include <optional>

#include "base/cadenes.h"
#include "base/majuscules.h"
#include "plataforma/fitxers.h"
#include "plataforma/lot_execucio.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace {

// A file as its lines (without their ends) and the line end it uses.
struct FitxerPerfil {
    std::string cami;  // program name
    std::string linux;  // in a run, the Linux path it is kept by
    std::vector<std::string> linies;
    std::string salt = "\r\n";
    bool existeix = false;
    bool canviat = false;  // in a run, changes not yet written
};

// In a run, the files read or changed so far, by Linux path: the run's
// changes wait here and each file is written once (DesaPerfilsExecucio).
// Made at first use and never destroyed: nothing at start or exit for it.
std::map<std::string, FitxerPerfil>& DonaFitxersExecucio()
{
    static std::map<std::string, FitxerPerfil>* const FitxersExecucio = new std::map<std::string, FitxerPerfil>;
    return *FitxersExecucio;
}

FitxerPerfil LlegeixDelDisc(const std::string& cami)
{
    FitxerPerfil f;
    f.cami = cami;
    FILE* fp = ObreFitxerPlataforma(f.cami, "rb");
    if (!fp)
        return f;
    std::string text;
    char bloc[8192];
    for (size_t n; (n = std::fread(bloc, 1, sizeof bloc, fp)) > 0;)
        text.append(bloc, n);
    std::fclose(fp);
    f.existeix = true;
    const size_t primer = text.find('\n');
    if (primer != std::string::npos && (primer == 0 || text[primer - 1] != '\r'))
        f.salt = '\n';
    f.linies = DivideixLiniesText(text);
    return f;
}

// In a run, the Linux path of each file as callers name it: an installation
// sets hundreds of keys, and each would otherwise map the name again.
std::map<std::string, std::string>& DonaCaminsExecucio()
{
    static std::map<std::string, std::string>* const CaminsExecucio = new std::map<std::string, std::string>;
    return *CaminsExecucio;
}

FitxerPerfil LlegeixFitxer(const std::string& fitxer)
{
    if (!HiHaLotExecucio())
        return LlegeixDelDisc(DonaCamiFitxerPerfil(fitxer));
    auto cami_linux = DonaCaminsExecucio().find(fitxer);
    if (cami_linux == DonaCaminsExecucio().end()) {
        const std::string cami = DonaCamiFitxerPerfil(fitxer);
        const std::string linux = NomProgramaALinux(cami);
        if (linux.empty())
            return LlegeixDelDisc(cami);
        cami_linux = DonaCaminsExecucio().emplace(fitxer, linux).first;
    }
    const std::string& linux = cami_linux->second;
    const auto lloc = DonaFitxersExecucio().find(linux);
    if (lloc != DonaFitxersExecucio().end())
        return lloc->second;
    FitxerPerfil& llegit = DonaFitxersExecucio()[linux] = LlegeixDelDisc(DonaCamiFitxerPerfil(fitxer));
    llegit.linux = linux;
    return llegit;
}

std::string TextFitxer(const FitxerPerfil& f)
{
    std::string text;
    // A line that ends in a CR of its own keeps it: written with a bare LF,
    // reading would take that CR for part of the line end.
    for (const std::string& linia : f.linies)
        text += linia + (f.salt == "\n" && !linia.empty() && linia.back() == '\r' ? "\r\n" : f.salt);
    return text;
}

bool DesaFitxer(const FitxerPerfil& f)
{
    if (!HiHaLotExecucio())
        return ReemplacaFitxer(f.cami, TextFitxer(f)) == 0;
    // A read-only file refuses the change at once, as writing it would; in a
    // run, the first change looks, and a file made read-only after it is
    // named when the run writes it.
    std::string linux = f.linux;
    const auto desat_abans = linux.empty() ? DonaFitxersExecucio().end() : DonaFitxersExecucio().find(linux);
    if (desat_abans == DonaFitxersExecucio().end() || !desat_abans->second.canviat) {
        bool existeix = false;
        linux = NomProgramaALinux(f.cami, existeix);
        if (linux.empty() || (existeix && AccesFitxerPlataforma(f.cami, 2) != 0))
            return false;
    }
    FitxerPerfil& desat = DonaFitxersExecucio()[linux] = f;
    desat.linux = linux;
    desat.canviat = true;
    return true;
}

// The name of a section header line, or none.
std::optional<std::string> Capcalera(const std::string& linia)
{
    const std::string t = Retalla(linia);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    const size_t fi = t.find(']');
    return Retalla(t.substr(1, fi == std::string::npos ? std::string::npos : fi - 1));
}

// A key line: its name and value, trimmed.
bool Clau(const std::string& linia, std::string& nom, std::string& valor)
{
    const std::string t = Retalla(linia);
    const size_t igual = t.find('=');
    if (t.empty() || t[0] == ';' || t[0] == '[' || igual == std::string::npos)
        return false;
    nom = Retalla(t.substr(0, igual));
    valor = Retalla(t.substr(igual + 1));
    return true;
}

// The lines of a section: its header, and the end of its body (the next
// header or the end of the file).
struct Seccio {
    size_t capcalera = std::string::npos;
    size_t fi = 0;
    bool Trobada() const { return capcalera != std::string::npos; }
};

Seccio TrobaSeccio(const std::vector<std::string>& linies, const std::string& nom, size_t des_de = 0)
{
    Seccio s;
    for (size_t i = des_de; i < linies.size(); ++i) {
        const std::optional<std::string> c = Capcalera(linies[i]);
        if (!c)
            continue;
        if (s.Trobada()) {
            s.fi = i;
            return s;
        }
        if (IgualsNomsFitxer(*c, nom))
            s.capcalera = i;
    }
    s.fi = linies.size();
    return s;
}

bool TeSaltLinia(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

bool SeccioValida(const std::string& seccio)
{
    const std::string s = Retalla(seccio);
    return !s.empty() && !TeSaltLinia(s) && s.find(']') == std::string::npos;
}

bool ClauValida(const std::string& clau)
{
    const std::string c = Retalla(clau);
    return !c.empty() && !TeSaltLinia(c) && c.find('=') == std::string::npos && c[0] != ';' &&
           c[0] != '[';
}

// Position after the last line of a section's body that is not blank, where
// a new key goes.
size_t FinalContingut(const std::vector<std::string>& linies, const Seccio& s)
{
    size_t i = s.fi;
    while (i > s.capcalera + 1 && Retalla(linies[i - 1]).empty())
        --i;
    return i;
}

// Adds a section with its lines at the end, a blank line before it.
void AfegeixSeccio(FitxerPerfil& f, const std::string& seccio, const std::vector<std::string>& linies)
{
    if (!f.linies.empty() && !Retalla(f.linies.back()).empty())
        f.linies.emplace_back();
    f.linies.push_back(std::string("[").append(Retalla(seccio)).append("]"));
    f.linies.insert(f.linies.end(), linies.begin(), linies.end());
}

}  // namespace

std::string DonaDirectoriWindows()
{
    std::string carpeta = LlegeixValorSistema(SECCIO_SISTEMA_CARPETES, CLAU_CARPETA_WINDOWS, "C:\\WINDOWS");
    while (!carpeta.empty() && (carpeta.back() == '\\' || carpeta.back() == '/'))
        carpeta.pop_back();
    return carpeta;
}

std::string DonaCamiFitxerPerfil(const std::string& fitxer)
{
    const bool amb_unitat = fitxer.size() >= 2 && fitxer[1] == ':';
    const bool absolut = !fitxer.empty() && (fitxer[0] == '\\' || fitxer[0] == '/');
    if (amb_unitat || absolut)
        return fitxer;
    return DonaDirectoriWindows() + "\\" + fitxer;
}

std::string LlegeixCadenaPerfil(const std::string& seccio, const std::string& clau,
                                const std::string& defecte, const std::string& fitxer)
{
    const FitxerPerfil f = LlegeixFitxer(fitxer);
    const Seccio s = TrobaSeccio(f.linies, Retalla(seccio));
    if (s.Trobada()) {
        std::string nom, valor;
        for (size_t i = s.capcalera + 1; i < s.fi; ++i) {
            if (!Clau(f.linies[i], nom, valor) || !IgualsNomsFitxer(nom, Retalla(clau)))
                continue;
            if (valor.size() >= 2 && (valor[0] == '"' || valor[0] == '\'') && valor.back() == valor[0])
                valor = valor.substr(1, valor.size() - 2);
            return valor;
        }
    }
    const size_t fi = defecte.find_last_not_of(' ');
    return fi == std::string::npos ? std::string() : defecte.substr(0, fi + 1);
}

int EscriuCadenaPerfil(const std::string& seccio, const std::string& clau, const std::string& valor,
                       const std::string& fitxer)
{
    if (!SeccioValida(seccio) || !ClauValida(clau) || TeSaltLinia(valor))
        return 0;
    FitxerPerfil f = LlegeixFitxer(fitxer);
    const std::string nom_clau = Retalla(clau);
    const Seccio s = TrobaSeccio(f.linies, Retalla(seccio));
    if (!s.Trobada()) {
        AfegeixSeccio(f, seccio, {nom_clau + "=" + valor});
        return DesaFitxer(f) ? 1 : 0;
    }
    std::string nom, antic;
    for (size_t i = s.capcalera + 1; i < s.fi; ++i) {
        if (Clau(f.linies[i], nom, antic) && IgualsNomsFitxer(nom, nom_clau)) {
            f.linies[i] = nom + "=" + valor;
            return DesaFitxer(f) ? 1 : 0;
        }
    }
    f.linies.insert(f.linies.begin() + static_cast<std::ptrdiff_t>(FinalContingut(f.linies, s)),
                    nom_clau + "=" + valor);
    return DesaFitxer(f) ? 1 : 0;
}

int EsborraClauPerfil(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    FitxerPerfil f = LlegeixFitxer(fitxer);
    bool canviat = false;
    for (Seccio s = TrobaSeccio(f.linies, Retalla(seccio)); s.Trobada();
         s = TrobaSeccio(f.linies, Retalla(seccio), s.fi)) {
        std::string nom, valor;
        for (size_t i = s.capcalera + 1; i < s.fi;) {
            if (Clau(f.linies[i], nom, valor) && IgualsNomsFitxer(nom, Retalla(clau))) {
                f.linies.erase(f.linies.begin() + static_cast<std::ptrdiff_t>(i));
                --s.fi;
                canviat = true;
            } else {
                ++i;
            }
        }
    }
    return !canviat || DesaFitxer(f) ? 1 : 0;
}

int EsborraSeccioPerfil(const std::string& seccio, const std::string& fitxer)
{
    FitxerPerfil f = LlegeixFitxer(fitxer);
    bool canviat = false;
    for (Seccio s = TrobaSeccio(f.linies, Retalla(seccio)); s.Trobada();
         s = TrobaSeccio(f.linies, Retalla(seccio), s.capcalera)) {
        f.linies.erase(f.linies.begin() + static_cast<std::ptrdiff_t>(s.capcalera),
                       f.linies.begin() + static_cast<std::ptrdiff_t>(s.fi));
        canviat = true;
    }
    return !canviat || DesaFitxer(f) ? 1 : 0;
}

std::vector<std::string> LlegeixSeccioPerfil(const std::string& seccio, const std::string& fitxer)
{
    const FitxerPerfil f = LlegeixFitxer(fitxer);
    const Seccio s = TrobaSeccio(f.linies, Retalla(seccio));
    std::vector<std::string> linies;
    if (!s.Trobada())
        return linies;
    for (size_t i = s.capcalera + 1; i < s.fi; ++i) {
        std::string nom, valor;
        if (Clau(f.linies[i], nom, valor)) {
            linies.push_back(nom + "=" + valor);
        } else {
            const std::string t = Retalla(f.linies[i]);
            if (!t.empty() && t[0] != ';')
                linies.push_back(t);
        }
    }
    return linies;
}

int EscriuSeccioPerfil(const std::string& seccio, const std::vector<std::string>& linies,
                       const std::string& fitxer)
{
    if (!SeccioValida(seccio))
        return 0;
    // A line break, or a line that reads as a header, would end the section
    // there and give the lines after it to another one.
    for (const std::string& linia : linies)
        if (TeSaltLinia(linia) || Capcalera(linia))
            return 0;
    FitxerPerfil f = LlegeixFitxer(fitxer);
    const Seccio s = TrobaSeccio(f.linies, Retalla(seccio));
    if (!s.Trobada()) {
        AfegeixSeccio(f, seccio, linies);
    } else {
        // The blank lines that part it from the next section stay.
        const size_t fi = FinalContingut(f.linies, s);
        f.linies.erase(f.linies.begin() + static_cast<std::ptrdiff_t>(s.capcalera + 1),
                       f.linies.begin() + static_cast<std::ptrdiff_t>(fi));
        f.linies.insert(f.linies.begin() + static_cast<std::ptrdiff_t>(s.capcalera + 1), linies.begin(),
                        linies.end());
    }
    return DesaFitxer(f) ? 1 : 0;
}

void DesaPerfilsExecucio(std::vector<std::string>& escrits, std::vector<std::string>& fallits)
{
    // Forgotten once written: a program started next may change them.
    std::map<std::string, FitxerPerfil> fitxers = std::move(DonaFitxersExecucio());
    DonaFitxersExecucio().clear();
    DonaCaminsExecucio().clear();
    for (const auto& [linux, f] : fitxers)
        if (f.canviat)
            (ReemplacaFitxer(f.cami, TextFitxer(f)) == 0 ? escrits : fallits).push_back(linux);
}
