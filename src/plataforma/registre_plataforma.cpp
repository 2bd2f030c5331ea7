#include "plataforma/registre_plataforma.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/cadenes.h"
#include "base/cp1252.h"
#include "base/majuscules.h"
#include "base/marca_utf8.h"
#include "base/ordre_bytes.h"
#include "plataforma/bloqueig.h"
#include "plataforma/fitxers.h"
#include "plataforma/lot_execucio.h"
#include "plataforma/noms.h"
#include "plataforma/perfil.h"
#include "plataforma/sistema.h"

GanxosRegistreT GanxosRegistre;

namespace {

constexpr const char* CAPCALERA_FITXER = "Windows Registry Editor Version 5.00";
constexpr const char* SALT = "\r\n";
constexpr size_t MAX_NOM_CLAU = 255;
// Levels of keys below a root, as the system allows: the tree is walked by
// recursion when it is written and freed.
constexpr size_t MAX_NIVELLS_CLAU = 512;
constexpr size_t AMPLADA_LINIA = 80;
constexpr std::array<const char*, 3> NOMS_ARRELS = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                    "HKEY_LOCAL_MACHINE"};

struct ValorNode {
    std::string nom;  // as it was made
    ValorRegistre valor;
};

struct NodeRegistre {
    std::string nom;  // as it was made
    std::map<std::string, std::unique_ptr<NodeRegistre>> fills;  // by name in capitals
    std::map<std::string, ValorNode> valors;                     // by name in capitals; "" default
};

// An open key is its root and the path to it (names in capitals), so that it
// survives a reload of the tree and sees a deleted key as deleted.
struct ClauOberta {
    size_t arrel = 0;
    std::vector<std::string> cami;
};

struct SegellRegistre {
    dev_t dispositiu = 0;
    ino_t inode = 0;
    off_t mida = 0;
    time_t segons = 0;
    long nanosegons = 0;
    bool operator==(const SegellRegistre&) const = default;
};

struct CanviRegistre {
    enum Tipus { CreaClau, EscriuValor, EsborraValor, EsborraClau } tipus = CreaClau;
    size_t arrel = 0;
    std::vector<std::string> clau;  // the key's names as made
    std::string nom;                // the value's name as made
    ValorRegistre valor;
};

struct EstatRegistre {
    bool carregat = false;
    std::string fitxer;                    // registre.reg of the tree in memory
    std::optional<SegellRegistre> segell;  // none: there was no file
    int linia_errona = 0;
    bool no_regular = false;  // the name holds a link, or no regular file
    std::array<NodeRegistre, 3> arrels;
    std::map<ClauRegistre, ClauOberta> obertes;
    ClauRegistre seguent = 1;
    bool pendent = false;  // the tree holds changes the file does not have yet
    pid_t desa_en_sortir = 0;  // the process whose exit writes them
    // In a run, the file has been looked at since the run began or last
    // handed its files over: as the profile files, it is not looked at again
    // until then (a program the run starts comes after a hand-over) for what
    // is read; a write looks again (below).
    bool vist_en_lot = false;
    // The changes the tree holds that the file does not, in the order made:
    // when another process has changed the file since it was read, they are
    // made again on what the file holds now, and neither loses the other's.
    std::vector<CanviRegistre> canvis;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatRegistre& EstatRegistreActual()
{
    static EstatRegistre* const estat_registre = new EstatRegistre;
    return *estat_registre;
}

// getpid is a system call, and a change asks for it: the answer is kept,
// and forgotten in a child made by fork.
pid_t ProcesActualDesat = 0;
pid_t ProcesActual()
{
    [[maybe_unused]] static const bool registrat =
        pthread_atfork(nullptr, nullptr, [] { ProcesActualDesat = 0; }) == 0;
    if (ProcesActualDesat == 0)
        ProcesActualDesat = getpid();
    return ProcesActualDesat;
}

std::string Capitals(const std::string& nom)
{
    return MajusculesNomFitxer(nom);
}

std::optional<SegellRegistre> SegellDe(const struct stat& st)
{
    return SegellRegistre{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::optional<SegellRegistre> SegellFitxer(const std::string& cami)
{
    struct stat st;
    if (stat(cami.c_str(), &st) != 0)
        return std::nullopt;
    return SegellDe(st);
}

// --- Texts of string types in hex lists: UTF-16LE ---------------------------

// The Unicode character of each byte of 1252 (the five undefined bytes stand
// for U+0081 and kin, as the name hooks have them).
// Registry strings are stored as UTF-16LE; each code unit maps on its own.
std::string AUtf16(const std::string& bytes)
{
    std::string r;
    EscriptorLE escriptor(r);
    for (char16_t u : ConverteixABSTR(bytes))
        escriptor.U16(u);
    return r;
}

std::string DeUtf16(const std::string& bytes)
{
    std::string r;
    LectorLE lector(bytes);
    while (lector.Queden(2)) {
        const int b = ByteDeCodi1252(lector.U16());
        r += b < 0 ? '?' : static_cast<char>(b);
    }
    return r;
}

bool EsTipusCadena(uint32_t tipus)
{
    return tipus == REG_SZ || tipus == REG_EXPAND_SZ || tipus == REG_MULTI_SZ;
}

// --- Writing the file --------------------------------------------------------

std::string Escapa(const std::string& text)
{
    std::string r;
    for (char c : Cp1252AUtf8(text)) {
        if (c == '\\' || c == '"')
            r += '\\';
        r += c;
    }
    return r;
}

// A REG_SZ that the quoted form keeps whole: one final NUL, no other NUL and
// no line break.
bool EsTextSimple(const ValorRegistre& v)
{
    return v.tipus == REG_SZ && !v.dades.empty() && v.dades.back() == '\0' &&
           v.dades.find_first_of(std::string("\0\r\n", 3)) == v.dades.size() - 1;
}

void AfegeixLlistaHex(std::string& text, size_t inici_linia, const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        std::string tros{DigitHex(b >> 4), DigitHex(b)};
        if (i + 1 < bytes.size())
            tros += ',';
        if (text.size() - inici_linia + tros.size() + 1 > AMPLADA_LINIA) {
            text += "\\";
            text += SALT;
            inici_linia = text.size();
            text += "  ";
        }
        text += tros;
    }
}

void AfegeixValor(std::string& text, const ValorNode& v)
{
    const size_t inici = text.size();
    text += v.nom.empty() ? std::string("@") : std::string("\"").append(Escapa(v.nom)).append("\"");
    text += '=';
    const ValorRegistre& valor = v.valor;
    if (EsTextSimple(valor)) {
        text.append("\"").append(Escapa(valor.dades.substr(0, valor.dades.size() - 1))).append("\"");
    } else if (valor.tipus == REG_DWORD && valor.dades.size() == 4) {
        char dword[16];
        std::snprintf(dword, sizeof dword, "dword:%08x", static_cast<unsigned>(valor.Dword()));
        text += dword;
    } else if (valor.tipus == REG_BINARY) {
        text += "hex:";
        AfegeixLlistaHex(text, inici, valor.dades);
    } else {
        char tipus[24];
        std::snprintf(tipus, sizeof tipus, "hex(%x):", static_cast<unsigned>(valor.tipus));
        text += tipus;
        AfegeixLlistaHex(text, inici, EsTipusCadena(valor.tipus) ? AUtf16(valor.dades) : valor.dades);
    }
    text += SALT;
}

void AfegeixNode(std::string& text, const std::string& cami, const NodeRegistre& node, bool arrel)
{
    if (!arrel || !node.valors.empty()) {
        text.append("[").append(Cp1252AUtf8(cami)).append("]").append(SALT);
        for (const auto& [clau, valor] : node.valors)
            AfegeixValor(text, valor);
        text += SALT;
    }
    for (const auto& [clau, fill] : node.fills)
        AfegeixNode(text, cami + "\\" + fill->nom, *fill, false);
}

std::string TextRegistre()
{
    std::string text = std::string(CAPCALERA_FITXER) + SALT + SALT;
    for (size_t i = 0; i < NOMS_ARRELS.size(); ++i)
        AfegeixNode(text, NOMS_ARRELS[i], EstatRegistreActual().arrels[i], true);
    return text;
}

// --- Reading the file --------------------------------------------------------

// The keywords of the export format are ASCII.
bool ComencaAmb(const std::string& text, const char* prefix) { return ComencaSenseMajusculesASCII(text, prefix); }


// 1 to 8 hex digits.
bool LlegeixNombreHex(const std::string& text, uint32_t& valor)
{
    if (text.empty() || text.size() > 8)
        return false;
    valor = 0;
    for (char c : text) {
        const int d = ValorDigitHex(c);
        if (d < 0)
            return false;
        valor = valor << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

bool LlegeixLlistaHex(const std::string& text, std::string& bytes)
{
    bytes.clear();
    const std::string t = Retalla(text);
    if (t.empty())
        return true;
    size_t inici = 0;
    while (true) {
        const size_t coma = t.find(',', inici);
        const std::string tros = Retalla(t.substr(inici, coma == std::string::npos ? coma : coma - inici));
        uint32_t b = 0;
        if (tros.size() > 2 || !LlegeixNombreHex(tros, b))
            return false;
        bytes += static_cast<char>(b);
        if (coma == std::string::npos)
            return true;
        inici = coma + 1;
    }
}

// A quoted text from pos (at its opening quote) with '\' escapes, in 1252;
// pos ends after the closing quote.
bool LlegeixCometes(const std::string& linia, size_t& pos, std::string& text)
{
    std::string utf8;
    for (++pos; pos < linia.size(); ++pos) {
        char c = linia[pos];
        if (c == '"') {
            ++pos;
            text = Utf8ACp1252(utf8);
            return true;
        }
        if (c == '\\' && pos + 1 < linia.size())
            c = linia[++pos];
        utf8 += c;
    }
    return false;
}

bool TeCaracterControl(const std::string& nom)
{
    for (unsigned char c : nom)
        if (c < 0x20)
            return true;
    return false;
}

bool LlegeixDades(const std::string& dades, ValorRegistre& valor)
{
    if (!dades.empty() && dades[0] == '"') {
        size_t pos = 0;
        std::string text;
        if (!LlegeixCometes(dades, pos, text) || !Retalla(dades.substr(pos)).empty())
            return false;
        valor = ValorCadenaRegistre(text);
        return true;
    }
    if (ComencaAmb(dades, "DWORD:")) {
        uint32_t n = 0;
        if (!LlegeixNombreHex(Retalla(dades.substr(6)), n))
            return false;
        valor = ValorDwordRegistre(n);
        return true;
    }
    if (ComencaAmb(dades, "HEX:")) {
        valor.tipus = REG_BINARY;
        return LlegeixLlistaHex(dades.substr(4), valor.dades);
    }
    if (ComencaAmb(dades, "HEX(")) {
        const size_t fi = dades.find("):");
        if (fi == std::string::npos || !LlegeixNombreHex(dades.substr(4, fi - 4), valor.tipus) ||
            !LlegeixLlistaHex(dades.substr(fi + 2), valor.dades))
            return false;
        if (EsTipusCadena(valor.tipus)) {
            if (valor.dades.size() % 2 != 0)
                return false;
            valor.dades = DeUtf16(valor.dades);
        }
        return true;
    }
    return false;
}

// The tree of a file's text into arrels; the number of the first line that
// cannot be read, or 0.
int Analitza(const std::string& text, std::array<NodeRegistre, 3>& arrels)
{
    const std::vector<std::string> linies = DivideixLiniesText(SenseMarcaUtf8(text));

    bool capcalera = false;
    NodeRegistre* node = nullptr;
    for (size_t i = 0; i < linies.size(); ++i) {
        const int numero = static_cast<int>(i + 1);
        const std::string t = Retalla(linies[i]);
        if (t.empty() || t[0] == ';')
            continue;
        if (!capcalera) {
            if (t != CAPCALERA_FITXER)
                return numero;
            capcalera = true;
            continue;
        }
        if (t[0] == '[') {
            if (t.back() != ']')
                return numero;
            const std::string cami = Utf8ACp1252(t.substr(1, t.size() - 2)) + "\\";
            node = nullptr;
            size_t pos = 0, nivells = 0;
            for (size_t barra; (barra = cami.find('\\', pos)) != std::string::npos; pos = barra + 1) {
                const std::string nom = cami.substr(pos, barra - pos);
                if (nom.empty() || nom.size() > MAX_NOM_CLAU || TeCaracterControl(nom) ||
                    nivells++ > MAX_NIVELLS_CLAU)
                    return numero;
                if (!node) {
                    for (size_t a = 0; a < NOMS_ARRELS.size(); ++a)
                        if (Capitals(nom) == NOMS_ARRELS[a])
                            node = &arrels[a];
                    if (!node)
                        return numero;
                    continue;
                }
                std::unique_ptr<NodeRegistre>& fill = node->fills[Capitals(nom)];
                if (!fill) {
                    fill = std::make_unique<NodeRegistre>();
                    fill->nom = nom;
                }
                node = fill.get();
            }
            continue;
        }
        if (!node || (t[0] != '@' && t[0] != '"'))
            return numero;
        std::string nom;
        size_t pos = 1;
        if (t[0] == '"') {
            pos = 0;
            if (!LlegeixCometes(t, pos, nom) || TeCaracterControl(nom))
                return numero;
        }
        std::string resta = Retalla(t.substr(pos));
        if (resta.empty() || resta[0] != '=')
            return numero;
        std::string dades = Retalla(resta.substr(1));
        if (ComencaAmb(dades, "HEX"))
            while (!dades.empty() && dades.back() == '\\' && i + 1 < linies.size()) {
                dades.pop_back();
                dades += Retalla(linies[++i]);
            }
        ValorNode v{nom, {}};
        if (!LlegeixDades(dades, v.valor))
            return numero;
        node->valors[Capitals(nom)] = std::move(v);
    }
    return capcalera ? 0 : 1;
}

// The registry's file opened regular-only: never through a link, nor a FIFO
// or a device (O_NONBLOCK: the open does not wait on one). Its descriptor,
// or -1 (errno ENOENT when there is none, ELOOP when it is no regular file).
int AbreRegistreRegular(const std::string& fitxer, struct stat& st)
{
    const int fd = open(fitxer.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

// Reads a registry file into a tree (empty when there is no file): the line
// that stopped the reading (the tree then empty), else 0; segell what was
// read. A name that holds no regular file (a link included) is not read.
int LlegeixArbre(const std::string& fitxer, std::array<NodeRegistre, 3>& arrels,
                 std::optional<SegellRegistre>& segell, bool* no_regular = nullptr)
{
    arrels = {};
    segell.reset();
    if (no_regular)
        *no_regular = false;
    // A new file of a run's batch takes its name before it is read.
    ConfirmaReemplacamentsPendents(fitxer);
    std::string text;
    struct stat st {};
    const int fd = AbreRegistreRegular(fitxer, st);
    if (fd < 0 && errno == ENOENT)
        return 0;
    if (fd < 0) {
        if (no_regular && errno == ELOOP)
            *no_regular = true;
        return 1;
    }
    const bool llegit = LlegeixDescriptor(fd, st.st_size, text);
    close(fd);
    if (!llegit)
        return 1;
    segell = SegellDe(st);
    const int linia = Analitza(text, arrels);
    if (linia)
        arrels = {};
    return linia;
}

// Reads registre.reg into the tree (an empty tree when there is none).
void Carrega()
{
    EstatRegistre& e = EstatRegistreActual();
    e.carregat = true;
    e.canvis.clear();
    e.linia_errona = LlegeixArbre(e.fitxer, e.arrels, e.segell, &e.no_regular);
}

// A change made again on a tree read afresh: a key made where missing, a
// value set; a value or a key deleted when there (a key only while it has no
// subkeys: another process may have given it some).
void RefaCanvi(const CanviRegistre& c, std::array<NodeRegistre, 3>& arrels)
{
    NodeRegistre* node = &arrels[c.arrel];
    const size_t baixa = c.tipus == CanviRegistre::EsborraClau ? c.clau.size() - 1 : c.clau.size();
    const bool crea = c.tipus == CanviRegistre::CreaClau || c.tipus == CanviRegistre::EscriuValor;
    for (size_t i = 0; i < baixa; ++i) {
        const std::string capitals = Capitals(c.clau[i]);
        auto fill = node->fills.find(capitals);
        if (fill == node->fills.end()) {
            if (!crea)
                return;
            auto nou = std::make_unique<NodeRegistre>();
            nou->nom = c.clau[i];
            fill = node->fills.emplace(capitals, std::move(nou)).first;
        }
        node = fill->second.get();
    }
    switch (c.tipus) {
    case CanviRegistre::CreaClau: break;
    case CanviRegistre::EscriuValor: {
        ValorNode& v = node->valors[Capitals(c.nom)];
        if (v.nom.empty())
            v.nom = c.nom;
        v.valor = c.valor;
        break;
    }
    case CanviRegistre::EsborraValor: node->valors.erase(Capitals(c.nom)); break;
    case CanviRegistre::EsborraClau: {
        const auto fill = node->fills.find(Capitals(c.clau.back()));
        if (fill != node->fills.end() && fill->second->fills.empty())
            node->fills.erase(fill);
        break;
    }
    }
}

// The registry's lock, beside the file: every program of the suite takes it,
// exclusive, from before it reads registre.reg to change it until its new
// file has taken the name (README). Only the registry's user can open it
// (0600, in the system root, which no other user can write): a lock others
// could open, they could hold for ever. A program killed lets it go; the
// file itself stays. It is waited for a bounded time: a write that cannot
// have it is not made, and the lock file is named (DonaBloqueigRegistreOcupat).
// A lock that cannot be had at all (a folder that takes no new file) leaves
// the write to its checks of the file alone.
constexpr const char* NOM_BLOQUEIG = "registre.bloqueig";
constexpr std::chrono::milliseconds ESPERA_BLOQUEIG_REGISTRE{5000};

struct BloqueigRegistreOcupat {
    std::string fitxer;  // "" when the last write had its lock
    pid_t titular = 0;
};
BloqueigRegistreOcupat UltimBloqueigOcupat;

// True when the write may go on: the lock is held, or cannot be had at all.
bool PrenBloqueigRegistre(const std::string& fitxer, BloqueigFitxer& bloqueig)
{
    UltimBloqueigOcupat = {};
    const std::string carpeta = fitxer.substr(0, fitxer.rfind('/') + 1);
    const int fd = open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const ResultatBloqueig r = bloqueig.Pren(fd, NOM_BLOQUEIG, ESPERA_BLOQUEIG_REGISTRE, false);
    close(fd);
    if (r != ResultatBloqueig::Ocupat)
        return true;
    UltimBloqueigOcupat = {carpeta + NOM_BLOQUEIG, bloqueig.Titular()};
    return false;
}
// How many times a write reads and merges again a file that changed between
// its read and its rename before it gives up (another program writing without
// the lock, without end).
constexpr int MAX_FUSIONS = 8;

// Before the tree is written: when another process has changed the file
// since it was read (its identity, size or time differ), the file is read
// again and this process's changes made on it. false when what the file now
// holds cannot be read (it is then not written: the tree becomes what the
// file holds, the changes lost).
bool FusionaAmbFitxer()
{
    EstatRegistre& e = EstatRegistreActual();
    if (GanxosRegistre.AbansDEscriure)
        GanxosRegistre.AbansDEscriure();
    if (SegellFitxer(e.fitxer) == e.segell)
        return true;
    std::array<NodeRegistre, 3> arrels;
    std::optional<SegellRegistre> segell;
    const int linia = LlegeixArbre(e.fitxer, arrels, segell);
    if (linia != 0) {
        e.arrels = std::move(arrels);
        e.segell = segell;
        e.linia_errona = linia;
        e.canvis.clear();
        return false;
    }
    for (const CanviRegistre& c : e.canvis)
        RefaCanvi(c, arrels);
    e.arrels = std::move(arrels);
    e.segell = segell;
    return true;
}

// The names, as made, of the key an open key's path leads to.
std::vector<std::string> NomsClau(const ClauOberta& lloc)
{
    std::vector<std::string> noms;
    const NodeRegistre* node = &EstatRegistreActual().arrels[lloc.arrel];
    for (const std::string& capitals : lloc.cami) {
        const auto fill = node->fills.find(capitals);
        if (fill == node->fills.end())
            break;
        node = fill->second.get();
        noms.push_back(node->nom);
    }
    return noms;
}

void AnotaCanvi(CanviRegistre::Tipus tipus, const ClauOberta& lloc, const std::string& nom = "",
                const ValorRegistre& valor = {})
{
    EstatRegistreActual().canvis.push_back({tipus, lloc.arrel, NomsClau(lloc), nom, valor});
}

// Loads the tree on first use, after the system root has changed, or when
// another process has replaced the file.
long Prepara()
{
    EstatRegistre& e = EstatRegistreActual();
    const std::string fitxer = DonaArrelSistema() + "/registre.reg";
    if (fitxer != e.fitxer) {
        DesaRegistre();
        e.obertes.clear();
        e.fitxer = fitxer;
        Carrega();
    } else if (!e.carregat || (!e.pendent && !e.vist_en_lot && SegellFitxer(fitxer) != e.segell)) {
        // Changes not yet written are newer than whatever the file holds.
        Carrega();
    }
    e.vist_en_lot = HiHaLotExecucio();
    return e.linia_errona ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
}

void DesaEnSortir()
{
    if (EstatRegistreActual().desa_en_sortir == ProcesActual())
        DesaRegistre();
}

// A change is written with the others when the last open key is closed,
// before a program starts and at exit: a full installation changes hundreds
// of values.
long Marca()
{
    EstatRegistre& e = EstatRegistreActual();
    // A read-only file refuses the change at once, as writing it would. In a
    // run that already holds changes it was looked at by the first of them:
    // one made read-only since is named when the run writes it.
    struct stat st;
    if (!(e.pendent && HiHaLotExecucio()) && stat(e.fitxer.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) {
        Carrega();
        e.pendent = false;
        return ERROR_CANTWRITE;
    }
    e.pendent = true;
    if (e.desa_en_sortir != ProcesActual()) {
        if (e.desa_en_sortir == 0)
            std::atexit(DesaEnSortir);
        e.desa_en_sortir = ProcesActual();
    }
    return ERROR_SUCCESS;
}

bool EsArrel(ClauRegistre clau) { return clau >= HKEY_CLASSES_ROOT && clau <= HKEY_LOCAL_MACHINE; }

// Written when no key is open, unless a run keeps its changes for its end
// (lot_execucio.h).
long DesaSiCap()
{
    return EstatRegistreActual().obertes.empty() && !HiHaLotExecucio() ? DesaRegistre() : ERROR_SUCCESS;
}

// A change made through a path or a root opens and closes its key as it
// goes: it is written at once unless a key of the caller's is still open.
long MarcaITanca()
{
    const long r = Marca();
    return r == ERROR_SUCCESS ? DesaSiCap() : r;
}

// --- Keys --------------------------------------------------------------------

long SeparaCami(const std::string& subclau, std::vector<std::string>& noms)
{
    noms.clear();
    if (subclau.empty())
        return ERROR_SUCCESS;
    size_t pos = 0;
    while (pos < subclau.size()) {
        size_t barra = subclau.find('\\', pos);
        if (barra == std::string::npos)
            barra = subclau.size();
        const std::string nom = subclau.substr(pos, barra - pos);
        if (nom.empty())
            return ERROR_BAD_PATHNAME;
        if (nom.size() > MAX_NOM_CLAU || TeCaracterControl(nom))
            return ERROR_INVALID_PARAMETER;
        noms.push_back(nom);
        pos = barra + 1;
    }
    return ERROR_SUCCESS;
}

// The node of a key and where it lies.
long Localitza(ClauRegistre clau, ClauOberta& lloc, NodeRegistre*& node)
{
    EstatRegistre& e = EstatRegistreActual();
    if (clau >= HKEY_CLASSES_ROOT && clau <= HKEY_LOCAL_MACHINE) {
        lloc = ClauOberta{clau - HKEY_CLASSES_ROOT, {}};
        node = &e.arrels[lloc.arrel];
        return ERROR_SUCCESS;
    }
    const auto oberta = e.obertes.find(clau);
    if (oberta == e.obertes.end())
        return ERROR_INVALID_HANDLE;
    lloc = oberta->second;
    node = &e.arrels[lloc.arrel];
    for (const std::string& nom : lloc.cami) {
        const auto fill = node->fills.find(nom);
        if (fill == node->fills.end())
            return ERROR_KEY_DELETED;
        node = fill->second.get();
    }
    return ERROR_SUCCESS;
}

// The node of a subkey, made when asked; lloc goes down to it.
long Baixa(ClauRegistre pare, const std::string& subclau, bool crea, ClauOberta& lloc,
           NodeRegistre*& node, bool& creada)
{
    creada = false;
    std::vector<std::string> noms;
    long r = Prepara();
    if (r == ERROR_SUCCESS)
        r = SeparaCami(subclau, noms);
    if (r == ERROR_SUCCESS)
        r = Localitza(pare, lloc, node);
    if (r != ERROR_SUCCESS)
        return r;
    for (const std::string& nom : noms) {
        const std::string capitals = Capitals(nom);
        auto fill = node->fills.find(capitals);
        creada = fill == node->fills.end();
        if (creada) {
            if (!crea)
                return ERROR_FILE_NOT_FOUND;
            if (lloc.cami.size() >= MAX_NIVELLS_CLAU)
                return ERROR_INVALID_PARAMETER;
            auto nou = std::make_unique<NodeRegistre>();
            nou->nom = nom;
            fill = node->fills.emplace(capitals, std::move(nou)).first;
        }
        node = fill->second.get();
        lloc.cami.push_back(capitals);
    }
    return ERROR_SUCCESS;
}

ClauRegistre NovaClau(ClauOberta lloc)
{
    const ClauRegistre clau = EstatRegistreActual().seguent++;
    EstatRegistreActual().obertes[clau] = std::move(lloc);
    return clau;
}

// The node of an open key, the file read first; where it lies, when asked.
long NodeDeClau(ClauRegistre clau, NodeRegistre*& node, ClauOberta* on = nullptr)
{
    long r = Prepara();
    ClauOberta lloc;
    r = r != ERROR_SUCCESS ? r : Localitza(clau, lloc, node);
    if (on)
        *on = std::move(lloc);
    return r;
}

}  // namespace

std::string ValorRegistre::Text() const
{
    return dades.substr(0, dades.find('\0'));
}

uint32_t ValorRegistre::Dword() const
{
    return dades.size() < 4 ? 0 : LlegeixU32LE(dades.data());
}

ValorRegistre ValorCadenaRegistre(const std::string& text, uint32_t tipus)
{
    return {tipus, text + '\0'};
}

ValorRegistre ValorDwordRegistre(uint32_t valor)
{
    std::string d;
    EscriptorLE(d).U32(valor);
    return {REG_DWORD, d};
}

ValorRegistre ValorBinariRegistre(const std::string& bytes)
{
    return {REG_BINARY, bytes};
}

long ObreClauRegistre(ClauRegistre pare, const std::string& subclau, ClauRegistre& clau)
{
    ClauOberta lloc;
    NodeRegistre* node = nullptr;
    bool creada = false;
    const long r = Baixa(pare, subclau, false, lloc, node, creada);
    if (r == ERROR_SUCCESS)
        clau = NovaClau(std::move(lloc));
    return r;
}

long CreaClauRegistre(ClauRegistre pare, const std::string& subclau, ClauRegistre& clau, bool* creada)
{
    ClauOberta lloc;
    NodeRegistre* node = nullptr;
    bool nova = false;
    long r = Baixa(pare, subclau, true, lloc, node, nova);
    if (r == ERROR_SUCCESS && nova) {
        AnotaCanvi(CanviRegistre::CreaClau, lloc);
        r = Marca();
    }
    if (r != ERROR_SUCCESS)
        return r;
    if (creada)
        *creada = nova;
    clau = NovaClau(std::move(lloc));
    return ERROR_SUCCESS;
}

long TancaClauRegistre(ClauRegistre clau)
{
    if (!EsArrel(clau) && !EstatRegistreActual().obertes.erase(clau))
        return ERROR_INVALID_HANDLE;
    // Keys are opened in nests (a class, its verbs, their commands): the
    // changes go out together when the last one is closed.
    return DesaSiCap();
}

long LlegeixValorRegistre(ClauRegistre clau, const std::string& nom, ValorRegistre& valor,
                          size_t mida_maxima)
{
    NodeRegistre* node = nullptr;
    const long r = NodeDeClau(clau, node);
    if (r != ERROR_SUCCESS)
        return r;
    const auto v = node->valors.find(Capitals(nom));
    if (v == node->valors.end())
        return ERROR_FILE_NOT_FOUND;
    if (v->second.valor.dades.size() > mida_maxima) {
        valor = ValorRegistre{v->second.valor.tipus, {}};
        return ERROR_MORE_DATA;
    }
    valor = v->second.valor;
    return ERROR_SUCCESS;
}

long EscriuValorRegistre(ClauRegistre clau, const std::string& nom, const ValorRegistre& valor)
{
    if (TeCaracterControl(nom))
        return ERROR_INVALID_PARAMETER;
    NodeRegistre* node = nullptr;
    ClauOberta lloc;
    const long r = NodeDeClau(clau, node, &lloc);
    if (r != ERROR_SUCCESS)
        return r;
    ValorNode& v = node->valors[Capitals(nom)];
    if (v.nom.empty())
        v.nom = nom;
    v.valor = valor;
    AnotaCanvi(CanviRegistre::EscriuValor, lloc, v.nom, valor);
    return EsArrel(clau) ? MarcaITanca() : Marca();
}

long EsborraValorRegistre(ClauRegistre clau, const std::string& nom)
{
    NodeRegistre* node = nullptr;
    ClauOberta lloc;
    const long r = NodeDeClau(clau, node, &lloc);
    if (r != ERROR_SUCCESS)
        return r;
    if (!node->valors.erase(Capitals(nom)))
        return ERROR_FILE_NOT_FOUND;
    AnotaCanvi(CanviRegistre::EsborraValor, lloc, nom);
    return EsArrel(clau) ? MarcaITanca() : Marca();
}

long EsborraClauRegistre(ClauRegistre pare, const std::string& subclau)
{
    std::vector<std::string> noms;
    long r = SeparaCami(subclau, noms);
    if (r != ERROR_SUCCESS)
        return r;
    if (noms.empty())
        return ERROR_ACCESS_DENIED;
    const std::string darrer = noms.back();
    noms.pop_back();
    std::string cami_pare;
    for (const std::string& nom : noms)
        cami_pare += nom + "\\";
    ClauOberta lloc;
    NodeRegistre* node = nullptr;
    bool creada = false;
    r = Baixa(pare, cami_pare, false, lloc, node, creada);
    if (r != ERROR_SUCCESS)
        return r;
    const auto fill = node->fills.find(Capitals(darrer));
    if (fill == node->fills.end())
        return ERROR_FILE_NOT_FOUND;
    if (!fill->second->fills.empty())
        return ERROR_ACCESS_DENIED;
    CanviRegistre canvi{CanviRegistre::EsborraClau, lloc.arrel, NomsClau(lloc), "", {}};
    canvi.clau.push_back(fill->second->nom);
    EstatRegistreActual().canvis.push_back(std::move(canvi));
    node->fills.erase(fill);
    return MarcaITanca();
}

long EnumeraClauRegistre(ClauRegistre clau, uint32_t index, std::string& nom)
{
    NodeRegistre* node = nullptr;
    const long r = NodeDeClau(clau, node);
    if (r != ERROR_SUCCESS)
        return r;
    if (index >= node->fills.size())
        return ERROR_NO_MORE_ITEMS;
    nom = std::next(node->fills.begin(), index)->second->nom;
    return ERROR_SUCCESS;
}

long EnumeraValorRegistre(ClauRegistre clau, uint32_t index, std::string& nom, ValorRegistre& valor)
{
    NodeRegistre* node = nullptr;
    const long r = NodeDeClau(clau, node);
    if (r != ERROR_SUCCESS)
        return r;
    if (index >= node->valors.size())
        return ERROR_NO_MORE_ITEMS;
    const ValorNode& v = std::next(node->valors.begin(), index)->second;
    nom = v.nom;
    valor = v.valor;
    return ERROR_SUCCESS;
}

long LlegeixTextPerDefecteRegistre(ClauRegistre pare, const std::string& subclau, std::string& text)
{
    ClauOberta lloc;
    NodeRegistre* node = nullptr;
    bool creada = false;
    const long r = Baixa(pare, subclau, false, lloc, node, creada);
    if (r != ERROR_SUCCESS)
        return r;
    text.clear();
    const auto v = node->valors.find("");
    if (v == node->valors.end())
        return ERROR_SUCCESS;
    const ValorRegistre& valor = v->second.valor;
    if (EsTipusCadena(valor.tipus))
        text = valor.Text();
    return valor.tipus == REG_SZ ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

long EscriuTextPerDefecteRegistre(ClauRegistre pare, const std::string& subclau, const std::string& text)
{
    ClauOberta lloc;
    NodeRegistre* node = nullptr;
    bool creada = false;
    const long r = Baixa(pare, subclau, true, lloc, node, creada);
    if (r != ERROR_SUCCESS)
        return r;
    ValorNode& v = node->valors[""];
    v.valor = ValorCadenaRegistre(text);
    AnotaCanvi(CanviRegistre::EscriuValor, lloc, "", v.valor);
    return MarcaITanca();
}

std::string DonaFitxerRegistre()
{
    Prepara();
    return EstatRegistreActual().fitxer;
}

int DonaLiniaErronaRegistre()
{
    Prepara();
    return EstatRegistreActual().linia_errona;
}

long DesaRegistre()
{
    EstatRegistre& e = EstatRegistreActual();
    if (!e.pendent)
        return ERROR_SUCCESS;
    e.pendent = false;
    // Written at once, in a run too: a file left waiting in the run's batch
    // would take its name later, over whatever another program wrote
    // meanwhile, unseen. From the read to the rename no other program that
    // takes the lock can write it.
    BloqueigFitxer bloqueig;
    if (!PrenBloqueigRegistre(e.fitxer, bloqueig)) {
        // Not written: the tree goes back to what the file holds.
        Carrega();
        return ERROR_CANTWRITE;
    }
    for (int fusio = 0; fusio < MAX_FUSIONS; ++fusio) {
        if (!FusionaAmbFitxer())
            return ERROR_CANTWRITE;
        const std::string text = TextRegistre();
        std::optional<SegellRegistre> escrit;
        bool canviat = false;
        const int r = ReemplacaFitxerLinux(e.fitxer, [&](std::FILE* f) {
            struct stat st;
            if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0 ||
                fstat(fileno(f), &st) != 0)
                return false;
            // The stamp of the file written: the rename keeps it, and a
            // change made to the file after it is then seen.
            escrit = SegellDe(st);
            if (GanxosRegistre.AbansDePublicar)
                GanxosRegistre.AbansDePublicar();
            // A program that took no lock may have changed the file since it
            // was read: what was merged is then not published.
            canviat = SegellFitxer(e.fitxer) != e.segell;
            return !canviat;
        });
        if (r == 0) {
            e.canvis.clear();
            e.segell = escrit;
            return ERROR_SUCCESS;
        }
        if (!canviat)
            break;
    }
    // The tree goes back to what the file holds.
    Carrega();
    return ERROR_CANTWRITE;
}

bool RegistreNoRegular()
{
    Prepara();
    return EstatRegistreActual().no_regular;
}

std::string DesaCopiaRegistreMalmes()
{
    const std::string fitxer = DonaFitxerRegistre();
    struct stat st {};
    const int fd = AbreRegistreRegular(fitxer, st);
    if (fd < 0)
        return "";
    const size_t barra = fitxer.rfind('/');
    const std::string carpeta = barra == std::string::npos ? "." : barra == 0 ? "/" : fitxer.substr(0, barra);
    const std::string nom = fitxer.substr(barra == std::string::npos ? 0 : barra + 1);
    const int fd_carpeta = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string text;
    if (fd_carpeta < 0 || !LlegeixDescriptor(fd, st.st_size, text)) {
        close(fd);
        if (fd_carpeta >= 0)
            close(fd_carpeta);
        return "";
    }
    close(fd);
    // A new name, made here and private: never a file or a link found there.
    std::string copia;
    for (int i = 1; i < 1000 && copia.empty(); ++i) {
        char sufix[24];
        std::snprintf(sufix, sizeof sufix, ".malmes%03d", i);
        const int fd_copia =
            openat(fd_carpeta, (nom + sufix).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_copia < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        size_t escrit = 0;
        while (escrit < text.size()) {
            const ssize_t n = write(fd_copia, text.data() + escrit, text.size() - escrit);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            escrit += static_cast<size_t>(n);
        }
        if (close(fd_copia) == 0 && escrit == text.size())
            copia = carpeta + "/" + nom + sufix;
        else
            unlinkat(fd_carpeta, (nom + sufix).c_str(), 0);
        break;
    }
    close(fd_carpeta);
    return copia;
}

bool DonaBloqueigRegistreOcupat(std::string& fitxer, pid_t& titular)
{
    fitxer = UltimBloqueigOcupat.fitxer;
    titular = UltimBloqueigOcupat.titular;
    return !fitxer.empty();
}

void ReiniciaRegistre()
{
    UltimBloqueigOcupat = {};
    DesaRegistre();
    const pid_t desa_en_sortir = EstatRegistreActual().desa_en_sortir;
    EstatRegistreActual() = EstatRegistre{};
    EstatRegistreActual().desa_en_sortir = desa_en_sortir;
}

void DesaRegistreExecucio(std::vector<std::string>& escrits, std::vector<std::string>& fallits)
{
    // Whatever comes next (a program started, the run's end) may change the file.
    EstatRegistreActual().vist_en_lot = false;
    if (!EstatRegistreActual().pendent)
        return;
    const std::string fitxer = EstatRegistreActual().fitxer;
    (DesaRegistre() == ERROR_SUCCESS ? escrits : fallits).push_back(fitxer);
}
