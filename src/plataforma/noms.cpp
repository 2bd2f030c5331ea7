// The file-name boundary. The program speaks of files the way Windows does:
// drive letters, UNC shares, current folders per drive, '\' or '/', names that
// match without regard to case, code page 1252. Here those names become Linux
// paths (UTF-8) under the drive folders of sistema.ini, and back.
#include "plataforma/noms.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/cami.h"
#include "base/cp1252.h"
#include "base/majuscules.h"
#include "plataforma/desti.h"
#include "plataforma/fitxers.h"
#include "plataforma/sistema.h"

namespace {

// Each name a folder holds ("." and ".." aside) handed to veu; false when
// the folder cannot be read whole. Below a destination it is read through
// its handle, so that a folder swapped for a link is not listed in its place.
// The entries are read into one buffer of the thread's: a listing of its own
// (opendir) would cost a large allocation each time.
template <typename Veu>
bool LlegeixCarpeta(const std::string& carpeta, Veu&& veu)
{
    const int fd = ObreCarpetaLecturaLinux(carpeta);
    if (fd < 0)
        return false;
    thread_local std::vector<char> bloc;
    bloc.resize(32768);
    for (;;) {
        const ssize_t n = getdents64(fd, bloc.data(), bloc.size());
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(bloc.data() + i);
            i += e->d_reclen;
            const std::string_view nom = e->d_name;
            if (nom != "." && nom != "..")
                veu(nom);
        }
    }
}

void UneixLinux(std::string& cami, std::string_view nom)
{
    if (cami.empty() || cami.back() != '/')
        cami += '/';
    cami += nom;
}

// A program path taken apart: a drive or a UNC root, and the components below it.
struct CamiWindows {
    char unitat = 0;               // 'A'-'Z'; 0 for a UNC path
    std::vector<std::string> unc;  // server and share (the share may be missing)
    std::vector<std::string> elements;
};

// Adds the components of a relative text: "." skipped, ".." climbs but never
// above the root, trailing dots and blanks dropped as Windows does.
void AfegeixElements(CamiWindows& c, std::string_view resta)
{
    const auto separadors = std::count_if(resta.begin(), resta.end(), EsSeparadorCami);
    c.elements.reserve(c.elements.size() + 1 + static_cast<size_t>(separadors));
    size_t i = 0;
    while (i < resta.size()) {
        size_t fi = i;
        while (fi < resta.size() && !EsSeparadorCami(resta[fi]))
            ++fi;
        std::string_view e = resta.substr(i, fi - i);
        i = fi + 1;
        if (e == "..") {
            if (!c.elements.empty())
                c.elements.pop_back();
            continue;
        }
        while (!e.empty() && (e.back() == '.' || e.back() == ' '))
            e.remove_suffix(1);
        if (!e.empty())
            c.elements.emplace_back(e);
    }
}

std::string Formata(const CamiWindows& c)
{
    std::string r;
    if (c.unitat) {
        r = std::string(1, c.unitat) + ":";
    } else {
        r = '\\';
        for (const std::string& u : c.unc)
            r += "\\" + u;
    }
    for (const std::string& e : c.elements)
        r += "\\" + e;
    if (c.elements.empty() && (c.unitat || c.unc.size() == 2))
        r += "\\";
    return r;
}

bool FesAbsolut(std::string_view nom, CamiWindows& c);

// Current folders, kept in Windows form as Windows keeps them.
struct EstatNoms {
    bool iniciat = false;
    std::string actual;                      // full form of the current folder
    std::array<std::string, 26> per_unitat;  // last current folder of each drive
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatNoms& EstatNomsActual()
{
    static EstatNoms* const estat_noms = new EstatNoms;
    return *estat_noms;
}

void IniciaDirectoriActual()
{
    if (EstatNomsActual().iniciat)
        return;
    EstatNomsActual().iniciat = true;
    std::string actual;
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf))
        actual = NomLinuxAPrograma(buf);
    CamiWindows c;
    if (actual.empty() || !FesAbsolut(actual, c)) {
        char unitat = 'C';
        for (char u = 'Z'; u >= 'A'; --u)
            if (!DonaCarpetaUnitat(u).empty())
                unitat = u;
        c = CamiWindows{};
        c.unitat = unitat;
    }
    EstatNomsActual().actual = Formata(c);
    if (c.unitat)
        EstatNomsActual().per_unitat[c.unitat - 'A'] = EstatNomsActual().actual;
}

bool FesAbsolut(std::string_view nom, CamiWindows& c)
{
    if (const size_t nul = nom.find('\0'); nul != std::string_view::npos)
        nom = nom.substr(0, nul);
    c = CamiWindows{};
    if (nom.empty())
        return false;
    if (nom.size() >= 2 && EsSeparadorCami(nom[0]) && EsSeparadorCami(nom[1])) {
        size_t i = 2;
        for (int k = 0; k < 2 && i < nom.size(); ++k) {
            size_t fi = i;
            while (fi < nom.size() && !EsSeparadorCami(nom[fi]))
                ++fi;
            const std::string_view part = nom.substr(i, fi - i);
            // "\\.\" and "\\?\" are device names, not shares.
            if (part.empty() || part == "." || part == ".." || part == "?")
                return false;
            c.unc.emplace_back(part);
            i = fi + 1;
        }
        if (c.unc.empty())
            return false;
        if (i < nom.size())
            AfegeixElements(c, nom.substr(i));
        return true;
    }
    if (nom.size() >= 2 && nom[1] == ':') {
        char u = nom[0];
        if (u >= 'a' && u <= 'z')
            u = static_cast<char>(u - 'a' + 'A');
        if (u < 'A' || u > 'Z')
            return false;
        std::string_view resta = nom.substr(2);
        if (!resta.empty() && EsSeparadorCami(resta[0])) {
            c.unitat = u;
        } else if (!FesAbsolut(DonaDirectoriActualUnitat(u), c)) {
            return false;
        }
        AfegeixElements(c, resta);
        return true;
    }
    IniciaDirectoriActual();
    if (!FesAbsolut(EstatNomsActual().actual, c))
        return false;
    if (EsSeparadorCami(nom[0]))
        c.elements.clear();
    AfegeixElements(c, nom);
    return true;
}

bool AcabaEnExe(std::string_view nom)
{
    return nom.size() > 4 && IgualsNomsFitxerUtf8(nom.substr(nom.size() - 4), ".exe");
}

// A program seen as NAME.exe is the Linux binary NAME.
bool TrobaBinariSenseExtensio(const std::string& carpeta, const std::string& nom, std::string& trobat)
{
    std::string sense;
    if (!TrobaNomSenseMajuscules(carpeta, nom.substr(0, nom.size() - 4), sense))
        return false;
    std::string cami = carpeta;
    UneixLinux(cami, sense);
    struct stat st;
    if (stat(cami.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return false;
    trobat = sense;
    return true;
}

bool ALinuxEnCau(const std::string& arrel, const std::vector<std::string>& components, std::string& cami,
                 bool& existeix, std::string* clau_mapat);
void ComptaPas(const std::string& carpeta);
void VigilaCarpetes(const std::vector<std::string>& carpetes);

// existeix: whether every component was found (else a stat of the path fails).
// clau_mapat, when given, receives the name's key among the mapped names
// when it is kept there.
std::string ALinux(const CamiWindows& c, bool& existeix, std::string* clau_mapat = nullptr)
{
    std::string cami;
    std::vector<std::string> amb_unc;
    if (c.unitat) {
        cami = DonaCarpetaUnitat(c.unitat);
        if (cami.empty()) {
            errno = ENOENT;
            return "";
        }
    } else {
        cami = DonaCarpetaUNC();
        amb_unc = c.unc;
        amb_unc.insert(amb_unc.end(), c.elements.begin(), c.elements.end());
    }
    const std::vector<std::string>& components = c.unitat ? c.elements : amb_unc;
    std::string trobat;
    if (ALinuxEnCau(cami, components, trobat, existeix, clau_mapat))
        return trobat;
    // A path there as spelt, the usual case, is found with one look: every
    // component would be found as spelt on the long way too.
    if (!components.empty()) {
        std::string exacte = cami;
        for (const std::string& component : components)
            UneixLinux(exacte, Cp1252AUtf8(component));
        struct stat st;
        if (lstat(exacte.c_str(), &st) == 0) {
            existeix = true;
            return exacte;
        }
    }
    // Component by component; the folders on the way that names keep going
    // through are watched from now on, so that the next name through them is
    // found without this.
    std::vector<std::string> carpetes;
    existeix = true;
    for (size_t i = 0; i < components.size(); ++i) {
        if (existeix) {
            ComptaPas(cami);
            carpetes.push_back(cami);
        }
        std::string nom = Cp1252AUtf8(components[i]);
        if (existeix && (TrobaNomSenseMajuscules(cami, nom, trobat) ||
                         (i + 1 == components.size() && AcabaEnExe(nom) &&
                          TrobaBinariSenseExtensio(cami, nom, trobat))))
            nom = trobat;
        else
            existeix = false;
        UneixLinux(cami, nom);
    }
    VigilaCarpetes(carpetes);
    return cami;
}

std::string NormalitzaLinux(const std::string& cami)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= cami.size()) {
        size_t fi = cami.find('/', i);
        if (fi == std::string::npos)
            fi = cami.size();
        std::string e = cami.substr(i, fi - i);
        i = fi + 1;
        if (e.empty() || e == ".")
            continue;
        if (e == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(std::move(e));
    }
    std::string r;
    for (const std::string& p : parts)
        r += "/" + p;
    return r.empty() ? "/" : r;
}

}  // namespace

bool EsCamiLinuxDins(std::string_view cami, std::string_view carpeta)
{
    return cami.starts_with(carpeta) &&
           (cami.size() == carpeta.size() || cami[carpeta.size()] == '/' || carpeta == "/");
}

namespace {

// The text below a folder, when the path lies in it.
bool EsDins(const std::string& carpeta, const std::string& cami, std::string& resta)
{
    if (carpeta.empty() || !EsCamiLinuxDins(cami, carpeta))
        return false;
    if (carpeta == "/")
        resta = cami.substr(1);
    else if (cami.size() == carpeta.size())
        resta.clear();
    else
        resta = cami.substr(carpeta.size() + 1);
    return true;
}

struct NomTrobat {
    bool trobat = false;
    size_t longitud = 0;  // of the folder that holds it
    std::string nom;
};

// The drive (or the UNC folder) with the longest folder that holds the path.
NomTrobat LinuxAPrograma(const std::string& cami, bool reals)
{
    NomTrobat r;
    std::string resta;
    for (char u = 'A'; u <= 'Z'; ++u) {
        const std::string carpeta = reals ? DonaCarpetaRealUnitat(u) : DonaCarpetaUnitat(u);
        if (EsDins(carpeta, cami, resta) && (!r.trobat || carpeta.size() > r.longitud)) {
            r.trobat = true;
            r.longitud = carpeta.size();
            r.nom = std::string(1, u) + ":\\" + resta;
        }
    }
    const std::string unc = reals ? DonaCarpetaRealUNC() : DonaCarpetaUNC();
    if (EsDins(unc, cami, resta) && !resta.empty() && (!r.trobat || unc.size() > r.longitud)) {
        r.trobat = true;
        r.longitud = unc.size();
        r.nom = "\\\\" + resta;
    }
    for (char& ch : r.nom)
        if (ch == '/')
            ch = '\\';
    r.nom = Utf8ACp1252(r.nom);
    return r;
}

}  // namespace

namespace {

// The names of a kept folder. A package may fill a hundred folders of a
// thousand names each, all kept at once: the names lie one after another in
// one block, each behind a byte with its length, found through an
// open-addressing index whose hash follows the file-name rule, so that names
// the rule makes equal lie on one probe path. A name taken out leaves its
// bytes behind until they are a quarter of the living ones' (our
// replacements make a temporary name and rename it over the final one,
// thousands of times).
class NomsCarpeta {
public:
    // The spelling the folder gives a name: the name itself when the folder
    // holds it, else the first in byte order that the rule makes equal; none
    // when none. Valid until the next change.
    std::optional<std::string_view> Busca(std::string_view nom) const
    {
        std::optional<std::string_view> trobat;
        Recorre(nom, [&](size_t, std::string_view hi_es) {
            if (hi_es == nom) {
                trobat = hi_es;
                return true;
            }
            if (!trobat || hi_es < *trobat)
                trobat = hi_es;
            return false;
        });
        return trobat;
    }

    // An allocation that fails (std::bad_alloc) leaves the names as they were.
    void Afegeix(std::string_view nom)
    {
        if (nom.empty() || nom.size() > MAX_LLARGADA || Troba(nom) != NO_HI_ES)
            return;
        if (4 * (ocupades_ + 1) > 3 * index_.size())
            Refes(std::max<size_t>(16, std::bit_ceil(2 * (vius_ + 1))));
        // Grown by a quarter, not doubled: a hundred folders grow at once.
        // Before the index names the place.
        if (text_.size() + 1 + nom.size() > text_.capacity())
            text_.reserve(text_.size() + 1 + nom.size() + text_.size() / 4);
        const uint32_t traca = Traca(nom);
        size_t i = Primera(traca);
        while (index_[i].lloc != BUIDA && index_[i].lloc != TRET)
            i = Seguent(i);
        if (index_[i].lloc == BUIDA)
            ++ocupades_;
        index_[i] = {static_cast<uint32_t>(text_.size() + 1), traca};
        Posa(text_, nom);
        ++vius_;
    }

    void Treu(std::string_view nom)
    {
        const size_t i = Troba(nom);
        if (i == NO_HI_ES)
            return;
        morts_ += 1 + nom.size();
        index_[i].lloc = TRET;
        --vius_;
        if (morts_ > 4096 && 4 * morts_ > text_.size() - morts_)
            Refes(index_.size());
    }

private:
    static constexpr uint32_t BUIDA = 0;
    static constexpr uint32_t TRET = UINT32_MAX;
    static constexpr size_t MAX_LLARGADA = 255;
    static constexpr size_t NO_HI_ES = SIZE_MAX;
    struct Casella {
        uint32_t lloc = BUIDA;  // offset of the name's length byte + 1
        uint32_t traca = 0;     // of the name's hash, which also places it
    };

    static uint32_t Traca(std::string_view nom) { return static_cast<uint32_t>(HashNomFitxerUtf8(nom) >> 32); }
    size_t Primera(uint32_t traca) const
    {
        return (traca * 0x9E3779B9u) >> (32 - std::countr_zero(index_.size()));
    }
    size_t Seguent(size_t i) const { return (i + 1) & (index_.size() - 1); }
    std::string_view Nom(uint32_t lloc) const
    {
        return {text_.data() + lloc, static_cast<unsigned char>(text_[lloc - 1])};
    }
    // Calls f(casella, nom) for every name the rule makes equal to nom, until
    // f says stop.
    template <class F>
    void Recorre(std::string_view nom, F f) const
    {
        if (vius_ == 0)
            return;
        const uint32_t traca = Traca(nom);
        for (size_t i = Primera(traca); index_[i].lloc != BUIDA; i = Seguent(i)) {
            if (index_[i].lloc == TRET || index_[i].traca != traca)
                continue;
            const std::string_view hi_es = Nom(index_[i].lloc);
            if ((hi_es == nom || IgualsNomsFitxerUtf8(hi_es, nom)) && f(i, hi_es))
                return;
        }
    }
    size_t Troba(std::string_view nom) const
    {
        size_t trobat = NO_HI_ES;
        Recorre(nom, [&](size_t i, std::string_view hi_es) {
            if (hi_es != nom)
                return false;
            trobat = i;
            return true;
        });
        return trobat;
    }
    // The living names again, in a fresh block and an index of this size;
    // both are had before the old ones go.
    void Refes(size_t caselles)
    {
        std::vector<Casella> nou(caselles);
        std::vector<char> text;
        text.reserve(text_.size() - morts_);
        std::vector<Casella> vell = std::exchange(index_, std::move(nou));
        for (const Casella& c : vell) {
            if (c.lloc == BUIDA || c.lloc == TRET)
                continue;
            const std::string_view nom = Nom(c.lloc);
            size_t i = Primera(c.traca);
            while (index_[i].lloc != BUIDA)
                i = Seguent(i);
            index_[i] = {static_cast<uint32_t>(text.size() + 1), c.traca};
            Posa(text, nom);
        }
        text_ = std::move(text);
        ocupades_ = vius_;
        morts_ = 0;
    }
    static void Posa(std::vector<char>& text, std::string_view nom)
    {
        text.push_back(static_cast<char>(nom.size()));
        text.insert(text.end(), nom.begin(), nom.end());
    }

    std::vector<char> text_;  // a vector's reserve gives what is asked, a string's doubles
    std::vector<Casella> index_;
    size_t vius_ = 0;
    size_t ocupades_ = 0;  // living and taken-out casellas: a probe ends at an empty one
    size_t morts_ = 0;     // bytes of names taken out
};

// What a folder holds, found without regard to case, so that looking up a
// name that is not there does not read the whole folder each time (placing
// 20,000 files in one folder would read it some 100,000 times). The kernel tells of every
// change to a folder kept here (inotify), whoever makes it; without that
// service, or on a file system where it may not hear every change
// (SistemaFitxersLocal), every look-up reads the folder, as before. A folder is kept only
// once names keep going through it (MAPATGES_ABANS_DE_VIGILAR): a run that
// maps a few names sets up no watch and reads no folder it need not. Nothing
// of a folder is remembered before it is watched, and it is read after its
// watch starts, so no change made before then is missed.
struct CarpetaEnCau {
    int vigilancia = -1;
    ino_t inode = 0;
    dev_t dispositiu = 0;
    size_t hash = 0;  // of its path, for the marks of the names looked up in it
    // A bit (MarcaCarpeta) for each name the mapped names looked up here
    // since they were last all dropped: a change to a name whose bit is clear
    // concerns none of them.
    std::array<uint64_t, 4> consultes{};
    NomsCarpeta noms;
};
using CarpetesEnCau = std::map<std::string, CarpetaEnCau, std::less<>>;

// A name already mapped through kept folders. The names it looked up on the
// way need not be kept apart: each was looked up in a folder its path passes
// through, from the drive's folder (the first inici bytes of the path) down
// to the deepest one (the first fi bytes), and the component that follows
// that folder in the path is the name looked up, or the spelling the folder
// gave it, which the file-name rule makes equal.
struct NomMapat {
    std::string cami;
    bool existeix = false;
    size_t inici = 0;
    size_t fi = 0;
    // One bit (MarcaNom) for each name looked up: a change to a name whose
    // bit is clear cannot concern this one.
    uint64_t marques = 0;
    // The deepest folder, still checked for being the one read when the
    // mount table cannot be watched.
    ino_t inode = 0;
    dev_t dispositiu = 0;
};

// A name looked up in a folder, as the bits that stand for it.
uint64_t HashConsulta(size_t hash_carpeta, std::string_view nom)
{
    return (hash_carpeta * 31 + HashNomFitxerUtf8(nom)) * 0x9E3779B97F4A7C15ull;
}
// Its bit among those of a mapped name.
uint64_t MarcaNom(uint64_t consulta)
{
    return uint64_t{1} << (consulta >> 58);
}
// Its bit among those of the folder, set as it is looked up; whether set.
void MarcaCarpeta(CarpetaEnCau& carpeta, uint64_t consulta)
{
    const unsigned bit = (consulta >> 50) & 255;
    carpeta.consultes[bit / 64] |= uint64_t{1} << (bit % 64);
}
bool MarcadaCarpeta(const CarpetaEnCau& carpeta, uint64_t consulta)
{
    const unsigned bit = (consulta >> 50) & 255;
    return carpeta.consultes[bit / 64] & (uint64_t{1} << (bit % 64));
}

struct CauCarpetes {
    int inotify = -1;
    bool sense_inotify = false;  // none to be had, or none asked for (tests)
    // The mount table, which tells of any mount or unmount; without it the
    // deepest folder of every name is checked instead.
    int muntatges = -1;
    CarpetesEnCau carpetes;
    // Each watch is one folder's: a folder reached by a second path (a link)
    // is not kept under it, since the kernel gives it the same watch.
    std::unordered_map<int, CarpetesEnCau::iterator> per_vigilancia;
    // How many names have gone the long way through each folder (up to
    // MAPATGES_ABANS_DE_VIGILAR): a folder dropped from here after that is
    // kept again at the next name through it.
    std::unordered_map<std::string, int> passos;
    // The last names mapped, by drive folder and components: one layer's
    // files are mapped dozens of times. A change told of in a folder drops
    // the names that pass through it.
    std::unordered_map<std::string, NomMapat> mapats;
    // An absolute program name as given -> its key in mapats, so that a name
    // mapped again is not taken apart again.
    std::unordered_map<std::string, std::string> claus_noms;
    // A trace of the keys mapped through kept folders and not kept: a name is
    // kept from its second mapping on, since most of a package's names are
    // mapped once.
    std::array<uint32_t, 1024> vistos{};
};
constexpr size_t MAX_CARPETES_EN_CAU = 512;
constexpr size_t MAX_NOMS_MAPATS = 64;
// Made at first use and never destroyed: nothing at start or exit for it.
CauCarpetes& CauCarpetesActual()
{
    static CauCarpetes* const cau_carpetes = new CauCarpetes;
    return *cau_carpetes;
}

// Drops the mapped names whose path passes through a folder (the deepest
// folder of each lies on its path too).
void OblidaNomsMapats(std::string_view carpeta)
{
    auto& mapats = CauCarpetesActual().mapats;
    const bool amb_barra = !carpeta.empty() && carpeta.back() == '/';
    for (auto i = mapats.begin(); i != mapats.end();) {
        const std::string_view cami = i->second.cami;
        const bool afectat = cami.size() > carpeta.size() && cami.substr(0, carpeta.size()) == carpeta &&
                             (amb_barra || cami[carpeta.size()] == '/');
        i = afectat ? mapats.erase(i) : std::next(i);
    }
}

// Whether a mapped name looked up a name in a folder, told by the path.
bool HaConsultat(const NomMapat& m, std::string_view carpeta, std::string_view nom)
{
    const std::string_view cami = m.cami;
    if (carpeta.size() < m.inici || carpeta.size() > m.fi || cami.substr(0, carpeta.size()) != carpeta)
        return false;
    // A folder on the path ends where a component does, except the drive's
    // folder when it ends in '/' ("/").
    size_t inici = carpeta.size();
    if (cami[inici] == '/')
        ++inici;
    else if (carpeta.size() != m.inici)
        return false;
    const size_t fi = std::min(cami.find('/', inici), cami.size());
    return IgualsNomsFitxerUtf8(cami.substr(inici, fi - inici), nom);
}

// Drops the mapped names that looked up a name of a folder that changed.
void OblidaNomsMapats(const std::string& carpeta, const CarpetaEnCau& en_cau, std::string_view nom)
{
    auto& mapats = CauCarpetesActual().mapats;
    if (mapats.empty())
        return;
    const uint64_t consulta = HashConsulta(en_cau.hash, nom);
    if (!MarcadaCarpeta(en_cau, consulta))
        return;
    const uint64_t marca = MarcaNom(consulta);
    for (auto i = mapats.begin(); i != mapats.end();) {
        const bool afectat = (i->second.marques & marca) && HaConsultat(i->second, carpeta, nom);
        i = afectat ? mapats.erase(i) : std::next(i);
    }
}

void OblidaTotsNomsMapats()
{
    CauCarpetes& c = CauCarpetesActual();
    c.mapats.clear();
    c.claus_noms.clear();
    for (auto& [cami, carpeta] : c.carpetes)
        carpeta.consultes = {};
}

void OblidaCarpetesCau()
{
    CauCarpetes& c = CauCarpetesActual();
    for (const auto& [vigilancia, carpeta] : c.per_vigilancia)
        inotify_rm_watch(c.inotify, vigilancia);
    c.carpetes.clear();
    c.per_vigilancia.clear();
    c.mapats.clear();
    c.claus_noms.clear();
}

// A folder kept here, and every folder kept below it: what a folder holds
// is vouched for only while every folder above it, up to the one a path
// starts from, is watched too.
void OblidaCarpetaCau(const std::string& carpeta)
{
    CauCarpetes& c = CauCarpetesActual();
    if (carpeta.empty())
        return;
    auto oblida = [](CarpetesEnCau::iterator i) {
        CauCarpetes& c = CauCarpetesActual();
        inotify_rm_watch(c.inotify, i->second.vigilancia);
        c.per_vigilancia.erase(i->second.vigilancia);
        return c.carpetes.erase(i);
    };
    bool oblidada = false;
    if (const auto i = c.carpetes.find(carpeta); i != c.carpetes.end()) {
        oblida(i);
        oblidada = true;
    }
    const std::string prefix = carpeta.back() == '/' ? carpeta : carpeta + "/";
    for (auto i = c.carpetes.lower_bound(prefix);
         i != c.carpetes.end() && i->first.compare(0, prefix.size(), prefix) == 0;) {
        i = oblida(i);
        oblidada = true;
    }
    if (oblidada)
        OblidaNomsMapats(carpeta);
}

// A child process shares the parent's watches and queue: it reading the
// queue or dropping a watch would take them from the parent. It starts its
// own kept folders instead, should it map names.
void OblidaCarpetesAlFill()
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.inotify >= 0)
        close(c.inotify);
    if (c.muntatges >= 0)
        close(c.muntatges);
    c.inotify = c.muntatges = -1;
    c.carpetes.clear();
    c.per_vigilancia.clear();
    c.mapats.clear();
    c.claus_noms.clear();
}

// Whether a kept folder has kept folders below it: they follow it in the
// table, after any names that only begin as it does (".../a.b" sorts between
// ".../a" and ".../a/b").
bool TeCarpetesSota(const CarpetesEnCau& carpetes, CarpetesEnCau::const_iterator carpeta)
{
    const std::string_view pare = carpeta->first;
    const bool amb_barra = !pare.empty() && pare.back() == '/';
    for (auto i = std::next(carpeta); i != carpetes.end(); ++i) {
        const std::string_view altra = i->first;
        if (altra.size() <= pare.size() || altra.substr(0, pare.size()) != pare)
            return false;
        if (amb_barra || altra[pare.size()] == '/')
            return true;
        if (altra[pare.size()] > '/')
            return false;
    }
    return false;
}

// Applies the changes the kernel has told of since the last look. One poll
// tells whether there are any, names in a watched folder or mounts.
void AplicaCanvisCau()
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.muntatges >= 0) {
        pollfd novetats[2] = {{c.inotify, POLLIN, 0}, {c.muntatges, POLLPRI, 0}};
        if (poll(novetats, 2, 0) == 0)
            return;
        if (novetats[1].revents & (POLLPRI | POLLERR))
            OblidaCarpetesCau();  // a folder kept may stand under another now
    }
    alignas(inotify_event) char bloc[16384];
    std::string fill;
    for (bool buidat = false; !buidat;) {
        const ssize_t n = read(c.inotify, bloc, sizeof bloc);
        if (n <= 0)
            return;
        // Room left for one more event of any name: the queue was empty.
        buidat = sizeof bloc - static_cast<size_t>(n) >= sizeof(inotify_event) + NAME_MAX + 1;
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(bloc + i);
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                OblidaCarpetesCau();
                continue;
            }
            const auto lloc = c.per_vigilancia.find(e->wd);
            if (lloc == c.per_vigilancia.end())
                continue;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                OblidaCarpetaCau(std::string(lloc->second->first));
                continue;
            }
            if (e->len == 0)
                continue;
            const std::string& pare = lloc->second->first;
            CarpetaEnCau& carpeta = lloc->second->second;
            const std::string_view nom(e->name);
            OblidaNomsMapats(pare, carpeta, nom);
            // Whatever that name stood for below is no longer vouched for.
            if (TeCarpetesSota(c.carpetes, lloc->second)) {
                fill = pare;
                UneixLinux(fill, nom);
                OblidaCarpetaCau(fill);
            }
            if (e->mask & (IN_CREATE | IN_MOVED_TO))
                carpeta.noms.Afegeix(nom);
            else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                carpeta.noms.Treu(nom);
        }
    }
}

// Whether the kernel hears every change to a folder's names: only where the
// file system lives on this machine and every change to it goes through this
// kernel. On a network file system (NFS, CIFS, Ceph, 9P, ...) or under FUSE
// (whose server, sshfs say, changes files behind the kernel's back) a watch
// is accepted and never tells of another client's change, so there the
// folder is read at each look-up. An overlay counts as local: changing its
// layers beneath it is undefined for the kernel, so every change goes through
// it and is told. A local file system missing here costs speed, not answers.
bool SistemaFitxersLocal(const std::string& carpeta)
{
    int64_t tipus = -1;
    if (GanxosNoms.TipusSistemaFitxers) {
        tipus = GanxosNoms.TipusSistemaFitxers(carpeta);
    } else {
        struct statfs sf;
        if (statfs(carpeta.c_str(), &sf) == 0)
            tipus = static_cast<int64_t>(sf.f_type);
    }
    if (tipus < 0)
        return false;
    switch (static_cast<uint32_t>(tipus)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The folder's names, watched from now on; none when the folder cannot be
// read or watched, or lies where a watch may be deaf.
CarpetaEnCau* CarpetaCau(const std::string& carpeta, const struct stat& sc)
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.sense_inotify)
        return nullptr;
    if (c.inotify < 0) {
        c.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (c.inotify < 0) {
            c.sense_inotify = true;
            return nullptr;
        }
        c.muntatges = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        static const bool fill = (pthread_atfork(nullptr, nullptr, OblidaCarpetesAlFill), true);
        (void)fill;
    }
    AplicaCanvisCau();
    auto i = c.carpetes.find(carpeta);
    if (i != c.carpetes.end() && i->second.inode == sc.st_ino && i->second.dispositiu == sc.st_dev)
        return &i->second;
    OblidaCarpetaCau(carpeta);  // and those below, kept while it was not watched
    if (!SistemaFitxersLocal(carpeta))
        return nullptr;
    if (c.carpetes.size() >= MAX_CARPETES_EN_CAU)
        OblidaCarpetesCau();
    // Watched before it is read, so that no change falls between the two.
    const int vigilancia = inotify_add_watch(c.inotify, carpeta.c_str(),
                                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                                 IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    // The folder kept already under another path: the watch is that path's,
    // and the news it brings are applied there alone.
    if (vigilancia < 0 || c.per_vigilancia.count(vigilancia))
        return nullptr;
    NomsCarpeta noms;
    if (!LlegeixCarpeta(carpeta, [&noms](std::string_view nom) { noms.Afegeix(nom); })) {
        inotify_rm_watch(c.inotify, vigilancia);
        return nullptr;
    }
    const auto lloc = c.carpetes.try_emplace(carpeta).first;
    CarpetaEnCau& nova = lloc->second;
    nova.vigilancia = vigilancia;
    nova.inode = sc.st_ino;
    nova.dispositiu = sc.st_dev;
    nova.hash = std::hash<std::string_view>{}(carpeta);
    nova.noms = std::move(noms);
    c.per_vigilancia[vigilancia] = lloc;
    return &nova;
}

// Whether a key was mapped before (perhaps another whose trace it shares);
// it is from now on.
bool VistAbans(const std::string& clau)
{
    auto& vistos = CauCarpetesActual().vistos;
    const size_t h = std::hash<std::string>{}(clau);
    const uint32_t traca = static_cast<uint32_t>(h >> 32) | 1;
    uint32_t& lloc = vistos[h % vistos.size()];
    const bool vist = lloc == traca;
    lloc = traca;
    return vist;
}

// A component in UTF-8: as it stands when ASCII, as most are.
std::string_view ComponentUtf8(const std::string& component, std::string& convertit)
{
    if (std::all_of(component.begin(), component.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return component;
    convertit = Cp1252AUtf8(component);
    return convertit;
}

// A path through folders all kept here: found with one look at the kernel's
// news, and without the mount table one stat of the deepest folder, which
// must still be the one read (a folder mounted over is not told of by its
// watch). False: the long way.
bool ALinuxEnCau(const std::string& arrel, const std::vector<std::string>& components, std::string& cami,
                 bool& existeix, std::string* clau_mapat)
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.inotify < 0 || c.sense_inotify || components.empty())
        return false;
    AplicaCanvisCau();
    size_t llargada = arrel.size();
    for (const std::string& component : components)
        llargada += 1 + component.size();
    std::string clau;
    clau.reserve(llargada);
    clau = arrel;
    for (const std::string& component : components) {
        clau += '\\';
        clau += component;
    }
    if (const auto m = c.mapats.find(clau); m != c.mapats.end()) {
        struct stat st;
        if (c.muntatges >= 0 || (stat(m->second.cami.substr(0, m->second.fi).c_str(), &st) == 0 &&
                                 st.st_ino == m->second.inode && st.st_dev == m->second.dispositiu)) {
            cami = m->second.cami;
            existeix = m->second.existeix;
            if (clau_mapat)
                *clau_mapat = clau;
            return true;
        }
        c.mapats.erase(m);
        return false;
    }
    auto carpeta = c.carpetes.find(arrel);
    if (carpeta == c.carpetes.end())
        return false;
    // Room for this one, before its looks mark the folders: dropping every
    // mapped name clears their marks.
    if (c.mapats.size() >= MAX_NOMS_MAPATS)
        OblidaTotsNomsMapats();
    cami.reserve(llargada);
    cami = arrel;
    existeix = true;
    NomMapat nou;
    nou.inici = arrel.size();
    std::string convertit;
    for (size_t i = 0; i < components.size(); ++i) {
        std::string_view nom = ComponentUtf8(components[i], convertit);
        if (existeix) {
            nou.fi = cami.size();
            const uint64_t consulta = HashConsulta(carpeta->second.hash, nom);
            nou.marques |= MarcaNom(consulta);
            MarcaCarpeta(carpeta->second, consulta);
            if (const auto trobat = carpeta->second.noms.Busca(nom)) {
                nom = *trobat;
            } else if (i + 1 == components.size() && AcabaEnExe(nom)) {
                return false;  // perhaps the Linux binary without ".exe"
            } else {
                existeix = false;
            }
        }
        UneixLinux(cami, nom);
        if (existeix && i + 1 < components.size()) {
            carpeta = c.carpetes.find(cami);
            if (carpeta == c.carpetes.end())
                return false;
        }
    }
    // carpeta: the deepest folder looked in.
    struct stat st {};
    if (c.muntatges < 0 && (stat(carpeta->first.c_str(), &st) != 0 || st.st_ino != carpeta->second.inode ||
                            st.st_dev != carpeta->second.dispositiu))
        return false;
    if (!VistAbans(clau))
        return true;
    if (clau_mapat)
        *clau_mapat = clau;
    nou.cami = cami;
    nou.existeix = existeix;
    nou.inode = st.st_ino;
    nou.dispositiu = st.st_dev;
    c.mapats.insert_or_assign(std::move(clau), std::move(nou));
    return true;
}

void ComptaPas(const std::string& carpeta)
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.sense_inotify)
        return;
    if (c.passos.size() >= 4 * MAX_CARPETES_EN_CAU)
        c.passos.clear();
    int& passos = c.passos[carpeta];
    passos = std::min(passos + 1, MAPATGES_ABANS_DE_VIGILAR);
}

}  // namespace

// The names go through the folders above it too, which must be kept for it
// to be.
void AnunciaCarpetaConcorreguda(const std::string& carpeta)
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.sense_inotify || carpeta.empty() || c.carpetes.count(carpeta))
        return;
    if (c.passos.size() >= 4 * MAX_CARPETES_EN_CAU)
        c.passos.clear();
    for (size_t tall = carpeta.size(); tall != std::string::npos && tall > 0; tall = carpeta.rfind('/', tall - 1))
        c.passos[carpeta.substr(0, tall)] = MAPATGES_ABANS_DE_VIGILAR;
}

namespace {

// Whether a folder is kept, or names have gone through it often enough to
// keep it from now on.
bool ValLaPenaVigilar(const std::string& carpeta)
{
    const CauCarpetes& c = CauCarpetesActual();
    if (c.sense_inotify)
        return false;
    if (c.carpetes.count(carpeta))
        return true;
    const auto p = c.passos.find(carpeta);
    return p != c.passos.end() && p->second >= MAPATGES_ABANS_DE_VIGILAR;
}

// The folders of a path, from its drive's folder down, while they are worth
// watching: what a folder holds is vouched for only under watched folders.
void VigilaCarpetes(const std::vector<std::string>& carpetes)
{
    for (const std::string& carpeta : carpetes) {
        struct stat st;
        if (!ValLaPenaVigilar(carpeta) || stat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !CarpetaCau(carpeta, st))
            return;
    }
}

bool TrobaNomLlegintCarpeta(const std::string& carpeta, const std::string& component, std::string& trobat)
{
    bool hi_es = false;
    LlegeixCarpeta(carpeta, [&](std::string_view nom) {
        if (IgualsNomsFitxerUtf8(nom, component) && (!hi_es || nom < trobat)) {
            trobat = nom;
            hi_es = true;
        }
    });
    return hi_es;
}

}  // namespace

bool TrobaNomSenseMajuscules(const std::string& carpeta, const std::string& component,
                             std::string& trobat)
{
    std::string cami = carpeta;
    UneixLinux(cami, component);
    struct stat st;
    if (lstat(cami.c_str(), &st) == 0) {
        trobat = component;
        return true;
    }
    struct stat sc;
    if (stat(carpeta.c_str(), &sc) != 0 || !S_ISDIR(sc.st_mode))
        return false;
    CarpetaEnCau* c = ValLaPenaVigilar(carpeta) ? CarpetaCau(carpeta, sc) : nullptr;
    if (!c)
        return TrobaNomLlegintCarpeta(carpeta, component, trobat);
    const auto nom = c->noms.Busca(component);
    if (!nom)
        return false;
    trobat = *nom;
    return true;
}


namespace {

// An absolute name that means the same whatever the current folders: not
// "X:" followed by a path relative to that drive's current folder.
bool EsNomAbsolutFix(const std::string& nom)
{
    return EsCamiAbsolut(nom) && (nom[1] != ':' || (nom.size() > 2 && EsSeparadorCami(nom[2])));
}

// A name given as it was before and still mapped (the kernel's news applied
// first); false: map it.
bool MapatAbans(const std::string& nom, std::string& cami, bool& existeix)
{
    CauCarpetes& c = CauCarpetesActual();
    if (c.inotify < 0 || c.muntatges < 0)
        return false;
    if (!c.claus_noms.count(nom))
        return false;
    AplicaCanvisCau();  // which may drop the mapping, or every key
    const auto k = c.claus_noms.find(nom);
    if (k == c.claus_noms.end())
        return false;
    const auto m = c.mapats.find(k->second);
    if (m == c.mapats.end()) {
        c.claus_noms.erase(k);
        return false;
    }
    cami = m->second.cami;
    existeix = m->second.existeix;
    return true;
}

}  // namespace

std::string NomProgramaALinux(const std::string& nom, bool& existeix)
{
    existeix = false;
    std::string cami;
    CamiWindows c;
    const bool mapat = MapatAbans(nom, cami, existeix);
    if (!mapat) {
        if (!FesAbsolut(nom, c)) {
            errno = nom.empty() ? ENOENT : EINVAL;
            return "";
        }
        std::string clau;
        cami = ALinux(c, existeix, &clau);
        auto& claus = CauCarpetesActual().claus_noms;
        if (!clau.empty() && EsNomAbsolutFix(nom)) {
            // Keys whose names were dropped since go with the rest.
            if (claus.size() >= 4 * MAX_NOMS_MAPATS)
                claus.clear();
            claus[nom] = std::move(clau);
        }
    }
    // A replaced file still waiting in a batch takes its name before anyone
    // looks at it; under other capitals it is found only once it has.
    if (ConfirmaReemplacamentsPendents(cami)) {
        if (mapat)
            FesAbsolut(nom, c);
        cami = ALinux(c, existeix);
    }
    return cami;
}

std::string NomProgramaALinux(const std::string& nom)
{
    bool existeix;
    return NomProgramaALinux(nom, existeix);
}

std::string DonaNomCompletPrograma(const std::string& nom)
{
    CamiWindows c;
    return FesAbsolut(nom, c) ? Formata(c) : "";
}

bool SeparaNomProgramaLinux(const std::string& nom, std::string& carpeta, std::string& darrer)
{
    CamiWindows c;
    if (!FesAbsolut(nom, c) || c.elements.empty())
        return false;
    darrer = Cp1252AUtf8(c.elements.back());
    c.elements.pop_back();
    bool existeix;
    carpeta = ALinux(c, existeix);
    if (carpeta.empty())
        return false;
    ConfirmaReemplacamentsPendents(carpeta + (carpeta.back() == '/' ? "" : "/") + darrer);
    return true;
}

std::string NomLinuxAPrograma(const std::string& cami)
{
    if (cami.empty())
        return "";
    std::string absolut = cami;
    if (absolut[0] != '/') {
        char buf[PATH_MAX];
        if (!getcwd(buf, sizeof buf))
            return "";
        absolut = std::string(buf) + "/" + cami;
    }
    absolut = NormalitzaLinux(absolut);
    NomTrobat r = LinuxAPrograma(absolut, false);
    // Reached through a link (of the system root, say): the real folders may
    // hold it. A path with no link on the way is its own real path, which one
    // call tells where working the real path out looks at each folder.
    if ((!r.trobat || r.longitud <= 1) && !CamiLinuxSenseEnllacs(absolut)) {
        std::error_code ec;
        const std::string real = std::filesystem::weakly_canonical(absolut, ec).string();
        if (!ec && real != absolut) {
            NomTrobat rr = LinuxAPrograma(real, true);
            if (rr.trobat && (!r.trobat || rr.longitud > r.longitud))
                r = rr;
        }
    }
    return r.nom;
}

std::string DonaDirectoriActualPlataforma()
{
    IniciaDirectoriActual();
    return EstatNomsActual().actual;
}

std::string DonaDirectoriActualUnitat(char unitat)
{
    if (unitat >= 'a' && unitat <= 'z')
        unitat = static_cast<char>(unitat - 'a' + 'A');
    if (unitat < 'A' || unitat > 'Z')
        return "";
    IniciaDirectoriActual();
    const std::string& desada = EstatNomsActual().per_unitat[unitat - 'A'];
    return desada.empty() ? std::string(1, unitat) + ":\\" : desada;
}

int CanviaDirectoriActualPlataforma(const std::string& nom)
{
    IniciaDirectoriActual();
    CamiWindows c;
    if (!FesAbsolut(nom, c)) {
        errno = nom.empty() ? ENOENT : EINVAL;
        return -1;
    }
    bool existeix;
    const std::string cami = ALinux(c, existeix);
    struct stat st;
    if (cami.empty() || stat(cami.c_str(), &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    EstatNomsActual().actual = Formata(c);
    if (c.unitat)
        EstatNomsActual().per_unitat[c.unitat - 'A'] = EstatNomsActual().actual;
    return 0;
}

GanxosNomsT GanxosNoms;

void PosaNomsSenseVigilancia(bool sense)
{
    OblidaCarpetesAlFill();  // closes the queue and the mount table, drops every folder
    CauCarpetes& c = CauCarpetesActual();
    c.passos.clear();
    c.vistos = {};
    c.sense_inotify = sense;
}

void DeixaDeVigilarNoms()
{
    CauCarpetes& c = CauCarpetesActual();
    OblidaCarpetesCau();  // the queue stays open: closing it would wait for the watches' end
    c.passos.clear();
    c.vistos = {};
    c.sense_inotify = true;
}

void ReiniciaNoms()
{
    EstatNomsActual() = EstatNoms{};
    OblidaTotsNomsMapats();  // the drives may lead elsewhere now
}
