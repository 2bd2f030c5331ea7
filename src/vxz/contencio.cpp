#include "vxz/contencio.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "general/fitxers.h"
#include "general/jocarac.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

bool EsSeparador(char c) { return c == '\\' || c == '/'; }

std::string NomSistema(const std::string& nom)
{
    std::string sistema = nom;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    return sistema;
}

// The system location of a program name, lexically resolved.
std::optional<fs::path> CamiLinux(const std::string& nom)
{
    const std::string linux = NomProgramaALinux(NomSistema(nom));
    if (linux.empty())
        return std::nullopt;
    return fs::path(linux).lexically_normal();
}

bool EsDins(const fs::path& cami, const fs::path& base)
{
    auto b = base.begin(), c = cami.begin();
    for (; b != base.end(); ++b, ++c) {
        if (b->empty() && std::next(b) == base.end())
            return true;  // a trailing separator
        if (c == cami.end() || *b != *c)
            return false;
    }
    return true;
}

// The real location of the deepest part of the path that exists.
std::optional<fs::path> RealExistent(fs::path cami)
{
    std::error_code ec;
    fs::path resta;
    while (!cami.empty()) {
        if (fs::symlink_status(cami, ec).type() != fs::file_type::not_found && !ec) {
            fs::path real = fs::canonical(cami, ec);
            if (ec)
                return std::nullopt;  // a link that leads nowhere
            return (real / resta).lexically_normal();
        }
        resta = cami.filename() / resta;
        const fs::path pare = cami.parent_path();
        if (pare == cami)
            break;
        cami = pare;
    }
    return std::nullopt;
}

// Whether an absolute system path is as lexically_normal gives it: no empty,
// "." or ".." component and no separator at the end.
bool EsCamiNormal(std::string_view cami)
{
    if (cami.size() < 2 || cami[0] != '/' || cami.back() == '/')
        return false;
    for (size_t inici = 1; inici <= cami.size();) {
        size_t final = cami.find('/', inici);
        if (final == std::string_view::npos)
            final = cami.size();
        const std::string_view component = cami.substr(inici, final - inici);
        if (component.empty() || component == "." || component == "..")
            return false;
        inici = final + 1;
    }
    return true;
}

}  // namespace

bool EsCamiDinsDirectori(const std::string& cami, const std::string& directori)
{
    const std::optional<fs::path> c = CamiLinux(cami), d = CamiLinux(directori);
    if (!c || !d || !EsDins(*c, *d))
        return false;
    if (*c == *d)
        return RealExistent(*d).has_value();
    // The file itself is replaced, never followed: only its folders count.
    const std::optional<fs::path> real_c = RealExistent(c->parent_path()), real_d = RealExistent(*d);
    return real_c && real_d && EsDins(*real_c / c->filename(), *real_d);
}

bool SurtPerEnllac(const std::string& cami, const std::string& directori)
{
    const std::optional<fs::path> c = CamiLinux(cami), d = CamiLinux(directori);
    if (!c || !d || !EsDins(*c, *d))
        return false;
    const std::optional<fs::path> real_c = RealExistent(*c), real_d = RealExistent(*d);
    return !real_c || !real_d || !EsDins(*real_c, *real_d);
}

std::string ClauLlocFitxer(const std::string& cami)
{
    return MajusculesNomFitxer(DonaNomCompletPrograma(NomSistema(cami)));
}

std::string UneixCamiRelatiuDins(const std::string& directori, const std::string& relatiu)
{
    if (relatiu.empty() || EsSeparador(relatiu[0]) ||
        relatiu.find_first_of(":<>|\"?*") != std::string::npos)
        return {};
    for (size_t inici = 0; inici <= relatiu.size();) {
        size_t final = relatiu.find_first_of("\\/", inici);
        if (final == std::string::npos)
            final = relatiu.size();
        const std::string component = relatiu.substr(inici, final - inici);
        // Windows drops trailing dots and blanks, so "..." and ".. " climb too.
        if (component.empty() || component.find_first_not_of(". ") == std::string::npos)
            return {};
        inici = final + 1;
    }
    std::string cami = directori;
    if (!cami.empty() && !EsSeparador(cami.back()))
        cami += '\\';
    cami += relatiu;
    return EsCamiDinsDirectori(cami, directori) ? cami : std::string();
}

ResultatDirectorisDins PreparaDirectorisDins(const std::string& cami, const std::string& directori)
{
    return DirectorisDins(directori).Prepara(cami);
}

DirectorisDins::DirectorisDins(std::string directori) : directori_(std::move(directori)) {}

// The folder mapped, made, found where it really is and registered; false
// when it cannot be.
bool DirectorisDins::Inicia()
{
    if (!real_.empty())
        return true;
    if (linux_.empty()) {
        const std::optional<fs::path> d = CamiLinux(directori_);
        if (!d)
            return false;
        linux_ = *d;
    }
    if (directori_ != "." && CreaDirectoriIPares(directori_) != 0)
        return false;
    const std::optional<fs::path> arrel = RealExistent(linux_);
    if (!arrel)
        return false;
    real_ = *arrel;
    desti_ = DestiPlataforma(linux_.native());
    return true;
}

ResultatDirectorisDins DirectorisDins::Prepara(const std::string& cami, const std::string* cami_linux)
{
    using R = ResultatDirectorisDins;
    // A package's entries mostly fall in folders already checked: a mapped
    // path in normal form is looked up as it stands.
    if (cami_linux && EsCamiNormal(*cami_linux) &&
        comprovades_.count(std::string_view(*cami_linux).substr(0, cami_linux->rfind('/'))))
        return R::Correcte;
    const std::optional<fs::path> c =
        cami_linux ? std::optional<fs::path>(fs::path(*cami_linux).lexically_normal()) : CamiLinux(cami);
    if (linux_.empty()) {
        const std::optional<fs::path> d = CamiLinux(directori_);
        if (!d)
            return R::Error;
        linux_ = *d;
    }
    if (!c)
        return R::Error;
    if (!EsDins(*c, linux_) || *c == linux_)
        return R::Fora;
    const fs::path carpeta = c->parent_path();
    if (comprovades_.count(carpeta.native()))
        return R::Correcte;
    if (!Inicia())
        return R::Error;
    if (desti_.Valid()) {
        // Made or found relative to the folder's handle, none of them a link.
        if (carpeta != linux_ && CreaCarpetaIParesLinux(carpeta.native()) != 0)
            return errno == ELOOP ? R::Fora : R::Error;
    } else {
        // Each folder below the base, made or found in turn, must really lie
        // inside it, so that no link already there leads the file out.
        const fs::path relatiu = c->lexically_relative(linux_);
        fs::path actual = linux_;
        for (auto p = relatiu.begin(); p != relatiu.end() && std::next(p) != relatiu.end(); ++p) {
            actual /= *p;
            if (comprovades_.count(actual.native()))
                continue;
            std::error_code ec;
            if (!fs::exists(actual, ec) && !fs::create_directory(actual, ec) && !fs::is_directory(actual, ec))
                return R::Error;
            const fs::path real = fs::canonical(actual, ec);
            if (ec)
                return R::Error;
            if (!EsDins(real, real_))
                return R::Fora;
        }
        // The file itself, even a link, is replaced by a rename, never followed.
        const std::optional<fs::path> pare = RealExistent(carpeta);
        if (!pare || !EsDins(*pare, real_))
            return R::Fora;
    }
    for (fs::path f = carpeta; f.native().size() > linux_.native().size(); f = f.parent_path())
        comprovades_.insert(f.native());
    return R::Correcte;
}

ResultatDirectorisDins DirectorisDins::Comprova(const std::string& cami_linux)
{
    using R = ResultatDirectorisDins;
    if (!Inicia())
        return R::Error;
    if (!desti_.Valid() || ComprovaCarpetaLinux(cami_linux) == 0)
        return R::Correcte;
    if (errno != ELOOP)
        return R::Error;
    const fs::path carpeta = fs::path(cami_linux).lexically_normal().parent_path();
    return comprovades_.count(carpeta.native()) ? R::Canviada : R::Fora;
}

int TreuEnllacDelLloc(const std::string& cami)
{
    const std::optional<fs::path> c = CamiLinux(cami);
    return c ? EliminaEnllacLinux(c->native()) : -1;
}

ResultatDirectorisDins PreparaFitxerDins(const std::string& cami, const std::string& directori)
{
    const ResultatDirectorisDins r = PreparaDirectorisDins(cami, directori);
    if (r == ResultatDirectorisDins::Correcte && TreuEnllacDelLloc(cami) != 0)
        return ResultatDirectorisDins::Error;
    return r;
}
