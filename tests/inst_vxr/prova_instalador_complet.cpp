// The Full installation from end to end: the real program, scripted through
// every dialog and question it shows, and unattended; checked by the
// transcript, the registry file, win.ini and the browser's INI file, the
// shortcuts (read back with the platform's loader and with lnkinfo) and the
// parameter file.
#include "prova_instalador_comu.h"

#include <optional>
#include <set>

#include "base/cami.h"
#include "base/majuscules.h"
#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"
#include "inst_vxr/enllac_accessos.h"
#include "plataforma/enllacos.h"
#include "missatges/inst_vx5.h"

namespace {

// --- Readers of what the run left ---


// Without double quotes: commands compare the same whether their paths are
// quoted or not.
std::string SenseCometes(std::string text)
{
    // Taking the text by value lets callers keep their quoted original. The command "C:\a b\x.exe"
    // "%1" comes back as C:\a b\x.exe %1, so a check that must see the quoting has to read the
    // value without going through here.
    std::erase(text, '"');
    return text;
}

// Splits at line feeds and drops one carriage return from the end of a line, so both line endings
// read alike. Empty lines stay in the result, because the registry reader takes element 0 as the
// header and steps through continuation lines by index: "a\r\n\r\nb" gives "a", "" and "b". A
// final line feed adds no extra empty element.
std::vector<std::string> Linies(const std::string& text)
{
    std::vector<std::string> linies;
    std::istringstream s(text);
    std::string linia;
    while (std::getline(s, linia)) {
        if (!linia.empty() && linia.back() == '\r')
            linia.pop_back();
        linies.push_back(linia);
    }
    return linies;
}

// registre.reg as keys (names in capitals) holding values (names in
// capitals, "" the default one): texts unescaped, other types as written
// ("dword:00000001", "hex:00,00,01,00").
class RegistreLlegit {
public:
    // Parses in one pass, with the current key carried from line to line. A malformed line records
    // a non-fatal test failure and ends the parse, so the object then holds what came before that
    // line and later lookups report missing values as well. The message printed first is therefore
    // the one to look at.
    explicit RegistreLlegit(const std::string& text)
    {
        const std::vector<std::string> linies = Linies(text);
        if (linies.empty() || linies[0] != "Windows Registry Editor Version 5.00") {
            ADD_FAILURE() << "registre.reg lacks its header";
            return;
        }
        // Points at the values of the key read last, and stays null until the first key line,
        // which is how a value outside a key is noticed. Adding further keys to a std::map does
        // not move its existing elements, so the pointer stays valid while claus_ grows.
        std::map<std::string, std::string>* clau = nullptr;
        for (size_t i = 1; i < linies.size(); ++i) {
            const std::string& linia = linies[i];
            if (linia.empty())
                continue;
            if (linia.front() == '[' && linia.back() == ']') {
                // The subscript creates the key at once, so a key without values still counts for
                // Existeix and Claus. A key that appears twice gathers its values in the same map,
                // the later value winning for an equal name.
                clau = &claus_[MajusculesASCII(linia.substr(1, linia.size() - 2))];
                continue;
            }
            if (!clau) {
                ADD_FAILURE() << "a value outside any key: " << linia;
                return;
            }
            // From here p is the position of the equals sign. For @= that is 1 and nom stays
            // empty, which is the name under which the default value is stored; for "Content
            // Type"="x" it is the position just after the closing quote of the name.
            size_t p = 0;
            std::string nom;
            if (linia.rfind("@=", 0) == 0) {
                p = 1;
            } else if (linia.front() == '"') {
                p = Cadena(linia, 0, nom);
            } else {
                ADD_FAILURE() << "not a value: " << linia;
                return;
            }
            // Also catches a name without a closing quote: Cadena then returns one past the end of
            // the line, and the length test keeps linia[p] from being read there.
            if (p >= linia.size() || linia[p] != '=') {
                ADD_FAILURE() << "not a value: " << linia;
                return;
            }
            std::string valor;
            if (p + 1 < linia.size() && linia[p + 1] == '"') {
                // The returned position is dropped, so text after the closing quote of a value is
                // ignored.
                Cadena(linia, p + 1, valor);
            } else {
                valor = linia.substr(p + 1);
                // Long hex lists go on in indented lines.
                while (!valor.empty() && valor.back() == '\\' && i + 1 < linies.size()) {
                    // The backslash is a continuation mark and not part of the value. Advancing i
                    // here takes the next line away from the outer loop, which would otherwise
                    // report it as not being a value. The loop condition then looks at the end of
                    // the joined text, so a chain of continuations works: "hex:00,\" followed by "
                    // 01" gives "hex:00,01".
                    valor.pop_back();
                    const std::string& seguent = linies[++i];
                    // find_first_not_of gives npos for a line that is empty or all blanks, and
                    // substr throws for a start beyond the end. Taking the smaller of npos and the
                    // length turns that case into an empty piece.
                    valor += seguent.substr(std::min(seguent.find_first_not_of(' '), seguent.size()));
                }
            }
            (*clau)[MajusculesASCII(nom)] = valor;
        }
    }

    // True only if the file has a line for this very key. A parent is not deduced from its
    // subkeys: with just [A\B] in the file, A does not exist here.
    bool Existeix(const std::string& clau) const { return claus_.count(MajusculesASCII(clau)) != 0; }
    // A value, or none when the key or the value is not there.
    std::optional<std::string> Valor(const std::string& clau, const std::string& nom = "") const
    {
        // Looks up with find and not with the subscript, so asking does not create keys and the
        // method can be const. A value that is present but empty comes back as "", which the tests
        // tell apart from a missing one.
        const auto c = claus_.find(MajusculesASCII(clau));
        if (c == claus_.end())
            return std::nullopt;
        const auto v = c->second.find(MajusculesASCII(nom));
        if (v == c->second.end())
            return std::nullopt;
        return v->second;
    }
    // The keys whose paths start with the prefix.
    std::vector<std::string> Claus(const std::string& prefix) const
    {
        // The comparison is plain text, so the prefix "...\.vx" also takes in .vxm and .vxz; end
        // it with a backslash to get just the keys below one key, without that key itself. Names
        // come back in capitals and in map order, which lets a test compare the result with a
        // sorted vector.
        std::vector<std::string> r;
        for (const auto& [nom, valors] : claus_)
            if (nom.rfind(MajusculesASCII(prefix), 0) == 0)
                r.push_back(nom);
        return r;
    }

private:
    // A quoted text from its opening quote; the position after the closing one.
    static size_t Cadena(const std::string& linia, size_t inici, std::string& text)
    {
        size_t p = inici + 1;
        for (; p < linia.size() && linia[p] != '"'; ++p) {
            if (linia[p] == '\\' && p + 1 < linia.size())
                ++p;
            text += linia[p];
        }
        return p + 1;
    }

    std::map<std::string, std::map<std::string, std::string>> claus_;
};

// An INI file as sections of keys, names in capitals (as Windows finds them).
using FitxerIni = std::map<std::string, std::map<std::string, std::string>>;
// Keeps values exactly as written, blanks included, and lets the last of two equal keys win. Lines
// before the first section are stored under the empty section name. A line without an equals sign
// records a failure but reading goes on, so one bad line does not hide the rest.
FitxerIni LlegeixIni(const std::string& text)
{
    FitxerIni ini;
    std::string seccio;
    for (const std::string& linia : Linies(text)) {
        if (linia.empty() || linia[0] == ';')
            continue;
        if (linia.front() == '[' && linia.back() == ']') {
            seccio = MajusculesASCII(linia.substr(1, linia.size() - 2));
            // Creates the section even if no key follows, so the number of sections in the result
            // is the number of different names in the file. The check of the Internet shortcut
            // counts on that.
            ini[seccio];
            continue;
        }
        const size_t igual = linia.find('=');
        if (igual == std::string::npos) {
            ADD_FAILURE() << "not an INI line: " << linia;
            continue;
        }
        ini[seccio][MajusculesASCII(linia.substr(0, igual))] = linia.substr(igual + 1);
    }
    return ini;
}
// Gives no value when the section or the key is missing, and "" when the key is there with nothing
// after the equals sign. The check of SDI_Viewers depends on that difference.
std::optional<std::string> ValorIni(const FitxerIni& ini, const std::string& seccio, const std::string& clau)
{
    const auto s = ini.find(MajusculesASCII(seccio));
    if (s == ini.end())
        return std::nullopt;
    const auto c = s->second.find(MajusculesASCII(clau));
    if (c == s->second.end())
        return std::nullopt;
    return c->second;
}

// --- What the registry must hold for each file type ---

enum class VerbExtra { cap, metadades, descomprimeix, html, bloc_notes };

// One row of expectations, read by ComprovaExtensio. A false flag or an empty text is mostly a
// check too: a type that is not printable must have no print verb, and one without a MIME type
// must have no Content Type value.
struct ExtensioEsperada {
    const char* extensio;
    const char* classe;
    uint16_t descripcio;
    const char* programa;  // in the program folder, or "notepad.exe"
    // base_mime says that the MIME database must lead back from the type to this extension.
    // Several rows share a MIME type, as rel and the documentation types share application/x-rel,
    // and its one Extension value can name just one of them, here rel.
    bool edita, imprimeix, base_mime;
    const char* icona;  // "vx32.exe,2" in the program folder, ",0" the program, "" none, "INI"
    const char* mime;   // "" none
    // Set when the open and print commands carry the /DT= option with the configuration folder.
    // The metadata verb takes the same option from here.
    bool prefix_dt;
    const char* edicio;  // the edit command: "notepad.exe" or one in the program folder
    VerbExtra extra;
};

// The order matters: it is the order in which the association dialog pages through the types, so
// the row and page numbers in the scripts follow from it. The case of an extension matters too,
// since it is compared as written in the MIME database and win.ini and when a test names types to
// leave out: "BMP" is not "bmp".
const ExtensioEsperada Extensions[] = {
    {"vxm", "Orvalis.Mapa", 11041, "vx32.exe", true, true, false, ",0", "", true, "notepad.exe", VerbExtra::cap},
    {"vxz", "Orvalis.MapaComprimit", 11042, "vx32.exe", false, true, true, ",1", "application/x-vxz", true, "",
     VerbExtra::descomprimeix},
    {"img", "Orvalis.Raster", 11020, "vx32.exe", false, true, false, ",2", "", true, "", VerbExtra::metadades},
    {"jpg", "Orvalis.RasterJPEG", 11021, "vx32.exe", false, true, false, ",2", "image/jpeg", true, "",
     VerbExtra::metadades},
    {"jp2", "Orvalis.RasterJP2", 11022, "vx32.exe", false, true, false, ",2", "image/jp2", true, "",
     VerbExtra::metadades},
    {"j2c", "Orvalis.RasterJ2C", 11023, "vx32.exe", false, true, false, ",2", "image/j2c", true, "",
     VerbExtra::metadades},
    {"sid", "Orvalis.RasterSID", 11024, "vx32.exe", false, true, false, ",2", "image/sid", true, "",
     VerbExtra::metadades},
    {"tif", "Orvalis.RasterTIF", 11026, "vx32.exe", false, true, false, ",2", "image/tiff", true, "", VerbExtra::cap},
    {"BMP", "Orvalis.RasterBMP", 11025, "vx32.exe", false, true, false, ",2", "image/bmp", true, "", VerbExtra::cap},
    {"pnt", "Orvalis.Punts", 11028, "vx32.exe", true, true, false, ",3", "", true, "vx32.exe /DIGITALITZAR",
     VerbExtra::metadades},
    {"arc", "Orvalis.Arcs", 11029, "vx32.exe", true, true, false, ",5", "", true, "vx32.exe /DIGITALITZAR",
     VerbExtra::metadades},
    {"nod", "Orvalis.Nodes", 11030, "vx32.exe", false, true, false, ",4", "", true, "", VerbExtra::metadades},
    {"pol", "Orvalis.Poligons", 11031, "vx32.exe", false, true, false, ",6", "", true, "", VerbExtra::metadades},
    {"vec", "Orvalis.VectorASCII", 11027, "vx32.exe", true, true, false, ",9", "", true, "vx32.exe /DIGITALITZAR",
     VerbExtra::metadades},
    {"shp", "Orvalis.VectorASCII", 11032, "vx32.exe", true, true, false, ",9", "", true, "vx32.exe /DIGITALITZAR",
     VerbExtra::metadades},
    // No program opens xls here, so dbf has no extra verb.
    {"dbf", "Orvalis.BasesDades", 11001, "vexid.exe", false, false, true, ",0", "application/x-dbf", false, "",
     VerbExtra::cap},
    {"MDB", "Orvalis.Access", 11002, "vexid.exe", false, false, false, "", "application/msaccess", false, "",
     VerbExtra::cap},
    {"DSN", "Orvalis.FontDeDades", 11003, "vexid.exe", false, false, false, "", "text/plain", false, "",
     VerbExtra::bloc_notes},
    {"rel", "Orvalis.Relacions", 11000, "GeVX.exe", false, false, true, "vx32.exe,7", "application/x-rel", true, "",
     VerbExtra::html},
    {"doc", "Orvalis.Documentacio.Rasters", 11014, "GeVX.exe", false, false, false, "vx32.exe,10",
     "application/x-rel", true, "", VerbExtra::html},
    {"dva", "Orvalis.Documentacio.Arcs", 11010, "GeVX.exe", false, false, false, "vx32.exe,13", "application/x-rel",
     true, "", VerbExtra::html},
    {"dvt", "Orvalis.Documentacio.Punts", 11011, "GeVX.exe", false, false, false, "vx32.exe,11", "application/x-rel",
     true, "", VerbExtra::html},
    {"dvn", "Orvalis.Documentacio.Nodes", 11012, "GeVX.exe", false, true, false, "vx32.exe,12", "application/x-rel",
     true, "", VerbExtra::html},
    {"dvp", "Orvalis.Documentacio.Poligons", 11013, "GeVX.exe", false, false, false, "vx32.exe,14",
     "application/x-rel", true, "", VerbExtra::html},
    {"dvc", "Orvalis.Documentacio.VectorsASCII", 11015, "GeVX.exe", false, false, false, "vx32.exe,15",
     "application/x-rel", true, "", VerbExtra::html},
    {"P25", "Orvalis.Paletes.25", 11043, "notepad.exe", false, true, false, "vx32.exe,8", "text/plain", false, "",
     VerbExtra::cap},
    {"PAL", "Orvalis.Paletes.256", 11044, "notepad.exe", false, true, false, "vx32.exe,8", "text/plain", false, "",
     VerbExtra::cap},
    {"P65", "Orvalis.Paletes.65536", 11045, "notepad.exe", false, true, false, "vx32.exe,8", "text/plain", false, "",
     VerbExtra::cap},
    {"PAR", "Orvalis.Parametres", 11046, "notepad.exe", false, true, false, "INI", "text/plain", false, "",
     VerbExtra::cap},
    {"VXC", "Orvalis.Calcul", 11047, "wnorbek.exe", true, true, false, "INI", "text/plain", true, "notepad.exe",
     VerbExtra::cap},
    {"VRC", "Orvalis.Reclassificacio", 11048, "notepad.exe", false, true, false, "INI", "text/plain", false, "",
     VerbExtra::cap},
};
// The scripts are tied to this number. With five types to a page, 31 types fill six pages and put
// one on a seventh, hence "Page 1/7" and the six clicks on 301 that reach the last page. Adding a
// row means going through those scripts again.
static_assert(std::size(Extensions) == 31);

// A link as lnkinfo and the loader must read it.
struct EnllacEsperat {
    // The link file is a path of the host, as L gives it, while the other texts are Windows paths
    // as stored inside the link. An empty icona means that the link must carry no icon location.
    fs::path fitxer;
    std::string desti, directori, icona;
    int mostra = MOSTRA_NORMAL;
};

class ProvaInstalacioCompleta : public ProvaInstalador {
protected:
    // Message texts are converted from Windows-1252 to UTF-8 before they are compared with
    // registry values, INI values or file names. Catalan texts with accents would not match
    // without this step.
    static std::string T(uint16_t numero, int idioma) { return Cp1252AUtf8(Text(numero, idioma)); }

    // sistema.ini with the user "jo" and the given display depth.
    void PosaSistema(int bits_per_pixel)
    {
        // Version 5.1 build 2600 on platform 2 is what Windows XP reports. The folders for all
        // users and for the user jo are kept apart so that a test can tell which of the two
        // received the shortcuts. The colour count follows from depth and planes: 8 bits on one
        // plane give 2 to the 8th, 256 colours.
        EscriuFitxer("sistema.ini",
                     "[Unitats]\nC=drive_c\nZ=/\n\n"
                     "[Carpetes]\nWindows=C:\\WINDOWS\nSistema=C:\\WINDOWS\\system32\n"
                     "ProgramesTotsUsuaris=C:\\Documents and Settings\\All Users\\Start Menu\\Programs\n"
                     "EscriptoriTotsUsuaris=C:\\Documents and Settings\\All Users\\Desktop\n"
                     "ProgramesUsuari=C:\\Documents and Settings\\jo\\Start Menu\\Programs\n"
                     "EscriptoriUsuari=C:\\Documents and Settings\\jo\\Desktop\n\n"
                     "[Windows]\nVersioMajor=5\nVersioMenor=1\nVersioCompilacio=2600\nIdPlataforma=2\n"
                     "ServicePack=Service Pack 3\n\n"
                     "[Pantalla]\nBitsPerPixel=" + std::to_string(bits_per_pixel) + "\nPlans=1\n");
        ReiniciaSistema();
    }
    // Takes the keys without the header and with bare line feeds, as a raw string literal holds
    // them. A carriage return goes in before each line feed, so text that already had them would
    // end up with two.
    void EscriuRegistre(const std::string& claus)
    {
        std::string text = "Windows Registry Editor Version 5.00\n\n" + claus;
        std::string crlf;
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        EscriuFitxer("registre.reg", crlf);
    }
    // Parses the file anew on each call. The object is a snapshot: one taken before a run does not
    // show what the run changed.
    RegistreLlegit Registre() const { return RegistreLlegit(LlegeixFitxer(Arrel() / "registre.reg")); }

    // The suite's registration of one file type with the program folder P and
    // the configuration folder C, in the chosen language.
    static void ComprovaExtensio(const RegistreLlegit& r, const FitxerIni& win_ini, const ExtensioEsperada& e,
                                 int idioma, const std::string& P, const std::string& C, const std::string& icona_ini)
    {
        // The same checks run for up to 31 types in a loop, and the trace adds the extension to
        // the message of a failing one.
        SCOPED_TRACE(e.extensio);
        const std::string K = std::string("HKEY_CLASSES_ROOT\\.") + e.extensio;
        const std::string N = std::string("HKEY_CLASSES_ROOT\\") + e.classe;
        // Notepad stays a bare name, while the suite's own programs are expected with the full
        // path. With P as c:\Desti, vx32.exe becomes c:\Desti\vx32.exe.
        const std::string programa =
            std::string(e.programa) == "notepad.exe" ? "notepad.exe" : UneixCami(P, e.programa);
        // "/DT=", the configuration folder and a blank (quotes are not compared).
        const std::string dt = e.prefix_dt ? "/DT=" + C + " " : "";
        // dt already ends in a blank and this option starts with another, so two blanks are
        // expected between them. With C as c:\Desti the VXC prefix is "/DT=c:\Desti
        // /FITXERACALCULAR=", and %1 follows it directly.
        const std::string prefix = std::string(e.extensio) == "VXC" ? dt + " /FITXERACALCULAR=" : dt;

        EXPECT_EQ(r.Valor(K), e.classe);
        // For a type without a MIME type the value has to be absent; an empty one would fail.
        EXPECT_EQ(r.Valor(K, "Content Type"), *e.mime ? std::optional<std::string>(e.mime) : std::nullopt);
        // Nothing is checked for the rows where the flag is false, since the entry of their MIME
        // type may belong to another extension.
        if (e.base_mime) {
            EXPECT_EQ(r.Valor(std::string("HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\") + e.mime, "Extension"),
                      std::string(".") + e.extensio);
        }
        // vec and shp share their class: the later one's description stays.
        if (std::string(e.extensio) != "vec") {
            EXPECT_EQ(r.Valor(N), T(e.descripcio, idioma));
        }
        // The value has to exist and be empty. A missing one comes back from Valor as no value and
        // does not compare equal to "".
        EXPECT_EQ(r.Valor(N, "AlwaysShowExt"), "");
        EXPECT_EQ(r.Valor(N, "EditFlags"), "hex:00,00,01,00");

        const std::string icona = e.icona;
        // Stays without a value when the row has no icon, and then the DefaultIcon key must have
        // no default value either. ",2" is appended to the type's program, giving
        // c:\Desti\vx32.exe,2. "vx32.exe,7" is joined to the program folder instead, which rel
        // needs because its program is GeVX.exe and its icon sits in another one.
        std::optional<std::string> icona_esperada;
        if (icona == "INI")
            icona_esperada = icona_ini;
        else if (icona.rfind(',', 0) == 0)
            icona_esperada = programa + icona;
        else if (!icona.empty())
            icona_esperada = UneixCami(P, icona);
        const std::optional<std::string> icona_llegida = r.Valor(N + "\\DefaultIcon");
        EXPECT_EQ(icona_llegida ? std::optional<std::string>(SenseCometes(*icona_llegida)) : std::nullopt,
                  icona_esperada);

        // Returns the command without quotes, or no value if the verb has none, so that the same
        // comparison serves for verbs that must exist and for those that must not.
        auto ordre = [&r, &N](const std::string& verb) {
            const std::optional<std::string> o = r.Valor(N + "\\shell\\" + verb + "\\command");
            return o ? std::optional<std::string>(SenseCometes(*o)) : std::nullopt;
        };
        EXPECT_EQ(r.Valor(N + "\\shell\\open"), T(11800, idioma));
        // With P and C both c:\Desti, vxm expects "c:\Desti\vx32.exe /DT=c:\Desti %1". A type
        // without the option, such as DSN, expects "c:\Desti\vexid.exe %1".
        EXPECT_EQ(ordre("open"), programa + " " + prefix + "%1");
        EXPECT_EQ(r.Valor(N + "\\shell\\print"),
                  e.imprimeix ? std::optional<std::string>(T(11805, idioma)) : std::nullopt);
        // The print switch stands between the program and the options, as in "c:\Desti\vx32.exe /p
        // /DT=c:\Desti %1".
        EXPECT_EQ(ordre("print"),
                  e.imprimeix ? std::optional<std::string>(programa + " /p " + prefix + "%1") : std::nullopt);
        // The text is also a menu label, where an ampersand marks the shortcut letter. The
        // registry is expected to hold it without that mark.
        std::string edita = T(1124, idioma);
        std::erase(edita, '&');
        EXPECT_EQ(r.Valor(N + "\\shell\\edit"), e.edita ? std::optional<std::string>(edita) : std::nullopt);
        const std::string edicio = e.edicio;
        // The switch is part of the text joined to the folder: "vx32.exe /DIGITALITZAR" becomes
        // "c:\Desti\vx32.exe /DIGITALITZAR", and %1 is added after it. For rows that cannot be
        // edited the result is built but not used.
        const std::string ordre_edicio = edicio == "notepad.exe" ? edicio : UneixCami(P, edicio);
        EXPECT_EQ(ordre("edit"), e.edita ? std::optional<std::string>(ordre_edicio + " %1") : std::nullopt);

        std::string verb;
        std::string ordre_extra;
        // Chooses the one additional verb a type may have. Its key is named by the translated text
        // itself, so the name depends on the language of the installation. With cap both strings
        // stay empty and the set of verbs below has no place for an extra one.
        switch (e.extra) {
        case VerbExtra::cap: break;
        case VerbExtra::metadades:
            verb = T(612, idioma);
            // Here the file comes before the option, and the blank that ends dt is part of the
            // expected command: "c:\Desti\GeVX.exe %1 /DT=c:\Desti ".
            ordre_extra = UneixCami(P, "GeVX.exe") + " %1 " + dt;
            break;
        case VerbExtra::descomprimeix:
            verb = T(11806, idioma);
            ordre_extra = UneixCami(P, "wvxz.exe") + " /FITXERADESCOMPRIMIR=%1";
            break;
        case VerbExtra::html:
            verb = T(11815, idioma);
            ordre_extra = UneixCami(P, "GeVX.exe") + " %1 /H";
            break;
        case VerbExtra::bloc_notes:
            verb = T(11801, idioma) + " " + T(11810, idioma);
            ordre_extra = "notepad.exe %1";
            break;
        }
        // open, print, edit and the extra verb: nothing else.
        std::set<std::string> verbs{"OPEN"};
        if (e.imprimeix)
            verbs.insert("PRINT");
        if (e.edita)
            verbs.insert("EDIT");
        if (!verb.empty()) {
            verbs.insert(MajusculesASCII(verb));
            EXPECT_EQ(r.Valor(N + "\\shell\\" + verb), verb);
            EXPECT_EQ(ordre(verb), ordre_extra);
        }
        // Collects the verbs from the registry itself, so a verb that was not expected shows up as
        // well. Both ...\SHELL\OPEN and ...\SHELL\OPEN\COMMAND reduce to OPEN and fall together in
        // the set. Without a further backslash find gives npos, and substr then keeps the whole
        // rest.
        std::set<std::string> verbs_llegits;
        const std::string shell = MajusculesASCII(N + "\\shell\\");
        for (const std::string& clau : r.Claus(shell)) {
            const std::string resta = clau.substr(shell.size());
            verbs_llegits.insert(resta.substr(0, resta.find('\\')));
        }
        EXPECT_EQ(verbs_llegits, verbs);

        // The entry has the old win.ini form of program, blank, caret and extension, for example
        // "c:\Desti\vx32.exe ^.vxm". A missing entry is replaced by "(none)", which makes the
        // failure message readable.
        EXPECT_EQ(SenseCometes(ValorIni(win_ini, "Extensions", e.extensio).value_or("(none)")),
                  Cp1252AUtf8(programa) + " ^." + e.extensio);
    }

    // Every type registered by the suite but those named.
    void ComprovaExtensions(int idioma, const std::string& P, const std::string& C, const std::string& icona_ini,
                            const std::set<std::string>& altres) const
    {
        // Both files are read once and shared by the checks of the whole table. The names in
        // altres are skipped altogether, so a test that leaves types out has to check them itself.
        const RegistreLlegit r = Registre();
        const FitxerIni win_ini = LlegeixIni(LlegeixFitxer(L("WINDOWS\\win.ini")));
        for (const ExtensioEsperada& e : Extensions)
            if (!altres.count(e.extensio))
                ComprovaExtensio(r, win_ini, e, idioma, P, C, icona_ini);
    }

    // The shortcut files under the Start menus and desktops, relative to C:.
    std::set<std::string> Accessos() const
    {
        std::set<std::string> r;
        // The iterator below throws when its folder does not exist, and a run that made no
        // shortcuts may not have created it. No folder therefore counts as no shortcuts.
        if (!fs::exists(L("Documents and Settings")))
            return r;
        // Takes in regular files of whatever extension, so an unexpected file left in a menu or on
        // a desktop breaks the comparison too. The results use the host's separators; expected
        // names have to be built with fs::relative from L in the same way.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(L("Documents and Settings")))
            if (e.is_regular_file())
                r.insert(fs::relative(e.path(), L("")).string());
        return r;
    }

    // A link as the platform's loader reads it back.
    static void ComprovaEnllacCarregat(const EnllacEsperat& e)
    {
        // Paths of the target and icon are compared without regard to case, while the working
        // directory must match exactly. An empty expected icon requires an empty icon file. If
        // loading fails the assertion leaves this function at once, since the fields of llegit
        // would say nothing about the link.
        SCOPED_TRACE(e.fitxer.string());
        EnllacShell llegit;
        ASSERT_EQ(CarregaEnllac(NomLinuxAPrograma(e.fitxer.string()), llegit), 0);
        EXPECT_TRUE(IgualsSenseMajusculesASCII(llegit.cami, e.desti)) << llegit.cami;
        EXPECT_EQ(llegit.arguments, "");
        EXPECT_EQ(llegit.directori_treball, e.directori);
        EXPECT_TRUE(IgualsSenseMajusculesASCII(llegit.fitxer_icona, e.icona)) << llegit.fitxer_icona;
        EXPECT_EQ(llegit.index_icona, 0);
        EXPECT_EQ(llegit.mostra, e.mostra);
    }

    // The same links as lnkinfo reads them.
    void ComprovaEnllacosLnkinfo(const std::vector<EnllacEsperat>& enllacos) const
    {
        // An independent reading of the files that the platform's loader has checked, so that an
        // error shared by the writing and loading code does not go unnoticed. A failed assertion
        // returns from the whole function, and the links after that one are then not looked at.
        for (const EnllacEsperat& e : enllacos) {
            SCOPED_TRACE(e.fitxer.string());
            const std::optional<std::map<std::string, std::string>> llegits = Lnkinfo(e.fitxer.string());
            ASSERT_TRUE(llegits) << "lnkinfo could not read it";
            // A modifiable copy, because the subscript on a map may insert. A field that lnkinfo
            // did not print reads as "" and fails its comparison with a message. Fields that must
            // be absent are checked with count instead, which tells absent from empty.
            std::map<std::string, std::string> camps = *llegits;
            EXPECT_TRUE(IgualsSenseMajusculesASCII(camps["Local path"], e.desti)) << camps["Local path"];
            EXPECT_EQ(camps.count("Command line arguments"), 0u);
            EXPECT_EQ(camps["Working directory"], e.directori);
            if (e.icona.empty()) {
                EXPECT_EQ(camps.count("Icon location"), 0u);
            } else {
                EXPECT_TRUE(IgualsSenseMajusculesASCII(camps["Icon location"], e.icona)) << camps["Icon location"];
            }
            // This lnkinfo prints the show value wrongly: read the header field.
            const std::string bytes = LlegeixFitxer(e.fitxer);
            // 0x4C is 76, the size of the fixed header of a shell link. Reading the four bytes at
            // offset 60 needs 64, so past this assertion the read stays inside the string.
            ASSERT_GE(bytes.size(), 0x4Cu);
            const uint32_t mostra = LlegeixU32LE(bytes.data() + 60);
            EXPECT_EQ(mostra, static_cast<uint32_t>(e.mostra));
        }
    }

    // The Internet shortcut as an INI file, and as the loader reads it.
    void ComprovaAccesInternet(const fs::path& fitxer, const std::string& directori) const
    {
        // The file is checked twice: as text, which shows exactly what was written, and through
        // the loader, which shows that it can be understood. Exactly one section is allowed.
        // ShowCommand 3 in the text is the maximised state that the loader has to report.
        SCOPED_TRACE(fitxer.string());
        ASSERT_TRUE(fs::is_regular_file(fitxer));
        const std::string text = LlegeixFitxer(fitxer);
        EXPECT_NE(text.find("\r\n"), std::string::npos);
        const FitxerIni ini = LlegeixIni(text);
        EXPECT_EQ(ini.size(), 1u);
        EXPECT_EQ(ValorIni(ini, "InternetShortcut", "URL"), URL_WEB_PRODUCTE);
        EXPECT_EQ(ValorIni(ini, "InternetShortcut", "WorkingDirectory"), directori);
        EXPECT_EQ(ValorIni(ini, "InternetShortcut", "ShowCommand"), "3");
        EnllacInternet llegit;
        ASSERT_EQ(CarregaEnllacInternet(NomLinuxAPrograma(fitxer.string()), llegit), 0);
        EXPECT_EQ(llegit.url, URL_WEB_PRODUCTE);
        EXPECT_EQ(llegit.directori_treball, directori);
        EXPECT_EQ(llegit.mostra, MOSTRA_MAXIMITZADA);
    }

    // The package's files: the programs the shortcuts and classes name, the
    // language's parameter file, data under the default sub-folders of the
    // language and the report templates.
    std::vector<EntradaProva> Paquet(int idioma, const std::string& parametres) const
    {
        // The sub-folder names come from the messages of the chosen language, so the package's
        // data lies under the default folders the installer offers in that language. With another
        // language the palettes and templates would not be recognised as belonging to the folders
        // chosen in the dialog.
        const std::string paletes = Text(msg::Subdirectori_paletes, idioma);
        const std::string plantilles = Text(msg::Subdirectori_plantilles, idioma);
        return {MarcaInstalador(),
                {"vx32.exe", "MZ vx32"},
                {"vexid.exe", "MZ vexid"},
                {parametres, "[Orvalis]\r\nVersio=5\r\n[Nova]\r\na=1\r\n"},
                {"dades\\vell.txt", "del paquet"},
                {paletes + "\\p1.p25", "paleta"},
                {plantilles + "\\PlantillaCompleta.htm", "<html></html>"},
                {plantilles + "\\PlantillaCompletaInterna.htm", "<html></html>"},
                {plantilles + "\\PlantillaResum.htm", "<html></html>"}};
    }
};

// A Full installation in English, every dialog answered by a script: the
// program folder and the configuration folder apart (both with a blank), an
// older copy and other programs already owning some types, a start menu to
// reset and a display of 256 colours.
TEST_F(ProvaInstalacioCompleta, FullInstallationThroughEveryDialog)
{
    REQUEREIX_PROGRAMA();
    const int en = IDIOMA_ANGLES;
    const std::string P = "c:\\Program Files\\Orvalis";
    const std::string C = "c:\\Dades usuari\\Orvalis";
    const std::string programes_usuari = "Documents and Settings\\jo\\Start Menu\\Programs\\";
    const std::string escriptori_usuari = "Documents and Settings\\jo\\Desktop\\";
    // Eight bits per pixel bring up the question about 256 colours near the end of the script.
    PosaSistema(8);

    // The user's configuration, with a start menu of its own.
    const std::string par_antic =
        "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n[MENUS]\r\nMenuInicial=3\r\n[MENU_3]\r\nTitol=&Basic\r\n";
    // MenuInicial=3 points to the section MENU_3, whose title is shown in the question as "Basic",
    // without the ampersand. Versio=4 differs from the 5 in the package, so the value found after
    // the run tells which of the two files it came from.
    Escriu("Dades usuari\\Orvalis\\Orvalis.par", par_antic);
    // Symbols and Template exist beforehand but Palettes and c:\Mapes do not, which is why the
    // script answers exactly two questions about creating a folder.
    fs::create_directories(L("Dades usuari\\Orvalis\\Symbols"));
    fs::create_directories(L("Dades usuari\\Orvalis\\Template"));
    // A file of the program folder newer than the package's.
    Escriu("Program Files\\Orvalis\\dades\\vell.txt", "local", HoraLocal(2010, 1, 1, 12, 0, 0));
    EscriuPaquet("font\\aplic.vxz", Paquet(en, "Orvalis.pus"));
    // TYPE0 is already taken, so the viewer added by the run is expected under TYPE1.
    Escriu("WINDOWS\\iexplore.ini", "[Viewers]\r\nTYPE0=image/gif\r\n");
    // Each group sets up one case. vxm belongs to another program's class, which must be saved;
    // vxz already has the suite's class, though from D:\Vell, so there is nothing to save. jpg and
    // tif belong to a viewer, one to get "Open with" and the other to be left alone. The icon of
    // .ini is what the types marked "INI" in the table must receive. The entry for .PAR is a
    // choice made by the user in Explorer.
    const std::string registre_abans = R"([HKEY_CLASSES_ROOT\.vxm]
@="Mapes.Vells"

[HKEY_CLASSES_ROOT\Mapes.Vells\shell\open\command]
@="D:\\Vell\\visor_mapes.exe %1"

[HKEY_CLASSES_ROOT\.vxz]
@="Orvalis.MapaComprimit"

[HKEY_CLASSES_ROOT\Orvalis.MapaComprimit\shell\open\command]
@="\"D:\\Vell\\VX32.EXE\" /DT=D:\\Vell \"%1\""

[HKEY_CLASSES_ROOT\.jpg]
@="Visor.jpg"

[HKEY_CLASSES_ROOT\Visor.jpg\shell\open\command]
@="C:\\Visor\\visor.exe %1"

[HKEY_CLASSES_ROOT\.tif]
@="Visor.tif"

[HKEY_CLASSES_ROOT\Visor.tif\shell\open\command]
@="C:\\Visor\\visor.exe %1"

[HKEY_CLASSES_ROOT\.ini]
@="inifile"

[HKEY_CLASSES_ROOT\inifile\DefaultIcon]
@="C:\\WINDOWS\\system32\\shell32.dll,69"

[HKEY_CLASSES_ROOT\Applications\editor.exe\shell\open\command]
@="C:\\Editor\\editor.exe \"%1\""

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.PAR]
"Application"="editor.exe"

)";
    EscriuRegistre(registre_abans);

    // Association rows: page p shows types 5(p-1)+1 on; row r has the radios
    // 412+10r (open), 413+10r (open with) and 414+10r (no link).
    const std::string guio =
        "dialeg IDOK DialegIdiomaInstalacio\n"
        "  clic 103\n"
        "dialeg 702 DialegTipusInstalacio\n"
        "  estat 702 actiu per-defecte\n"
        "dialeg IDOK DialegDirectoriInstalacioVX3\n"
        "  text 601 c:\\font\n"
        "  text 604 " + P + "\n"
        "  espera 616 " + P + "\n"
        "  text 616 " + C + "\n"
        "  espera 636 " + C + "\\Palettes\n"
        "  espera 639 " + C + "\\Symbols\n"
        "  espera 642 " + C + "\\Template\n"
        "  text 622 c:\\Mapes\n"
        "quadre IDYES @10008\n"
        "quadre IDYES @10008\n"
        "dialeg IDOK DialegTancaAplicacions\n"
        "dialeg IDYES DialegSobreEscriure\n"
        "dialeg IDOK DLG_DADES_ORGANISME\n"
        "  text 1005 Joan Puig\n"
        "  text 1009 Institut de Prova\n"
        "quadre IDYES Your configuration uses the menu \"Basic\" as the start menu.\\n" +
        Text(msg::Recomanat_menu_complet_funcions_noves, en) + "\n"
        "dialeg IDOK DialegEnllacExtensionsUS\n"
        "  espera 120 Page 1/7\n"
        "  estat 1 inactiu\n"
        "  estat 301 actiu per-defecte\n"
        "  estat 121 no-marcat\n"
        "  estat 122 marcat\n"
        "  estat 123 actiu marcat\n"
        "  espera 100 Extension Orvalis map\n"
        "  espera 111 Now linked with:\n"
        "  espera 105 D:\\Vell\\visor_mapes.exe\n"
        "  estat 412 marcat\n"
        "  estat 422 marcat\n"
        "  estat 424 inactiu\n"
        "  estat 443 marcat\n"
        "  clic 121\n"
        "  clic 301\n"
        "  espera 120 Page 2/7\n"
        "  espera 102 " + FormataCadena(Text(msg::Extensio_s, en).c_str(), Text(11026, en).c_str()) + "\n"
        "  clic 434\n"
        "  clic 301\n"
        "  clic 301\n"
        "  clic 301\n"
        "  clic 301\n"
        "  espera 120 Page 6/7\n"
        "  estat 443 marcat\n"
        "  clic 442\n"
        "  clic 301\n"
        "  espera 120 Page 7/7\n"
        "  estat 1 actiu per-defecte\n"
        "dialeg IDOK DialegDirectoriAccessosDirectes\n"
        "  espera 650 Orvalis program group:\n"
        "  espera 651 Orvalis\n"
        "  estat 653 actiu marcat\n"
        "  estat 654 actiu no-marcat\n"
        "  estat 656 marcat\n"
        "  text 651 Orvalis Proves\n"
        "  clic 654\n"
        "quadre IDYES @10009\n"
        "quadre IDYES Your display shows only 256 colours.\n"
        "quadre IDOK Open the Control Panel, Display, Settings tab.\n"
        "quadre IDOK Installation successful.\n";
    // The rows in the script count from zero. On page 2, 434 is 414 + 10 x 2, row 2 of types 6 to
    // 10: tif, set to no link. On page 6, row 3 of types 26 to 30 is PAR; its mark starts at 443,
    // open with, and the click on 442 gives it to the suite. On page 1 the mark of jpg is found at
    // 443 and left there. The click on 121 ticks the box for showing extensions.
    const ResultatExecucio r = Executa("guio", {}, guio);
    // Without a completed run the checks below would only add noise, so the test stops here and
    // prints the errors and the transcript.
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;

    // Every dialog and question of a Full installation, in order.
    auto t = [](uint16_t n) { return Text(n, en); };
    // Holds the two progress dialogs as well, which the script does not answer. The preparing
    // dialog is the CA one although the installation is in English, as it appears before the
    // language dialog. Questions are compared by their first line, built from the same message
    // texts and arguments the program uses.
    const std::vector<std::string> esperat{
        "dialeg DialegPreparantInstalacioCA",
        "dialeg DialegIdiomaInstalacio",
        "dialeg DialegTipusInstalacio",
        "dialeg DialegDirectoriInstalacioVX3",
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Directori_s_no_existeix_crear).c_str(), "c:\\Mapes")),
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Directori_s_no_existeix_crear).c_str(),
                                               (C + "\\Palettes").c_str())),
        "dialeg DialegDescomprimintFitxersEx",
        "dialeg DialegTancaAplicacions",
        "dialeg DialegSobreEscriure",
        "dialeg DLG_DADES_ORGANISME",
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Configuracio_usa_menu_s).c_str(), "Basic")),
        "dialeg DialegEnllacExtensionsUS",
        "dialeg DialegDirectoriAccessosDirectes",
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Grup_programes_s_no_existeix_crear).c_str(), "Orvalis Proves")),
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Pantalla_nomes_ld_colors).c_str(), 256L)),
        "quadre " + PrimeraLinia(t(msg::Obriu_propietats_pantalla)),
        "quadre " + PrimeraLinia(t(msg::Instal_lacio_correcta)),
    };
    EXPECT_EQ(r.resum, esperat) << r.transcripcio;

    // The files: the package in the program folder, the newer file replaced
    // after Yes, the data of the default sub-folders in the chosen ones.
    EXPECT_EQ(Llegeix("Program Files\\Orvalis\\vx32.exe"), "MZ vx32");
    EXPECT_EQ(Llegeix("Program Files\\Orvalis\\dades\\vell.txt"), "del paquet");
    EXPECT_TRUE(Existeix("Program Files\\Orvalis\\inst_vx5.exe"));
    EXPECT_FALSE(Existeix("Program Files\\Orvalis\\INST_VX3.000"));
    EXPECT_EQ(Llegeix("Dades usuari\\Orvalis\\Palettes\\p1.p25"), "paleta");
    EXPECT_TRUE(Existeix("Dades usuari\\Orvalis\\Template\\PlantillaResum.htm"));
    EXPECT_TRUE(fs::is_directory(L("Mapes")));

    // The parameter files: the package's one in the program folder; the
    // user's own kept in the configuration folder (no back-up left), its
    // menu reset after Yes, the organisation and the chosen folders added.
    EXPECT_EQ(Llegeix("Program Files\\Orvalis\\Orvalis.par"), "[Orvalis]\r\nVersio=5\r\n[Nova]\r\na=1\r\n");
    EXPECT_FALSE(Existeix("Program Files\\Orvalis\\Orvalis.PAK"));
    EXPECT_FALSE(Existeix("Dades usuari\\Orvalis\\Orvalis.PAK"));
    const FitxerIni par = LlegeixIni(Llegeix("Dades usuari\\Orvalis\\Orvalis.par"));
    // Still the user's 4: with a configuration folder of its own, the file there is completed and
    // not merged with the package's, which stays in the program folder with its 5. Where both
    // folders are the same, as in the cancellation tests, the result is 5.
    EXPECT_EQ(ValorIni(par, "Orvalis", "Versio"), "4");
    EXPECT_EQ(ValorIni(par, "Orvalis", "Usuari"), "jo");
    // Answering Yes changes the start menu to 0 but leaves the section MENU_3 in the file, as the
    // next check shows.
    EXPECT_EQ(ValorIni(par, "MENUS", "MenuInicial"), "0");
    EXPECT_EQ(ValorIni(par, "MENU_3", "Titol"), "&Basic");
    EXPECT_EQ(ValorIni(par, "ORGANISME", "IndividualName"), "Joan Puig");
    EXPECT_EQ(ValorIni(par, "ORGANISME", "OrganisationName"), "Institut de Prova");
    // Folders are stored relative to the configuration folder. From c:\Dades usuari\Orvalis two
    // steps up lead to c:\, hence ..\..\Mapes, while the folders directly inside it need just
    // their name.
    EXPECT_EQ(ValorIni(par, "Orvalis", "ImgDir"), "..\\..\\Mapes");
    EXPECT_EQ(ValorIni(par, "Orvalis", "PalDir"), "Palettes");
    EXPECT_EQ(ValorIni(par, "Orvalis", "SimbolDir"), "Symbols");
    EXPECT_EQ(ValorIni(par, "Orvalis", "PlantillaDir"), "Template");

    // The registry: every type registered but the one left unlinked and the
    // one only given "Open with"; the earlier owners saved.
    ComprovaExtensions(en, P, C, "C:\\WINDOWS\\system32\\shell32.dll,69", {"jpg", "tif"});
    // ComprovaExtensions compares commands without their quotes, so the quoting is looked at
    // separately here on the value as written.
    const RegistreLlegit reg = Registre();
    // The configuration folder holds a blank: the option's value is quoted.
    EXPECT_NE(reg.Valor("HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell\\open\\command")
                  .value_or("")
                  .find("/DT=\"" + C + "\" "),
              std::string::npos);
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\.vxm", "Orvalis.bak"), "Mapes.Vells");
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\Mapes.Vells\\shell\\open\\command"), "D:\\Vell\\visor_mapes.exe %1");
    // The class was the suite's own before the run, so no earlier owner is recorded, even though
    // its command pointed to another folder.
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\.vxz", "Orvalis.bak"), std::nullopt);
    // Open with: only the verb, in the other program's class.
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\.jpg"), "Visor.jpg");
    // A type that is merely offered with "Open with" keeps its owner, and nothing may be added to
    // the extension's key itself.
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\.jpg", "Content Type"), std::nullopt);
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\Visor.jpg\\shell\\open_Orvalis"), "Open with Orvalis");
    EXPECT_EQ(SenseCometes(reg.Valor("HKEY_CLASSES_ROOT\\Visor.jpg\\shell\\open_Orvalis\\command").value_or("")),
              P + "\\vx32.exe %1");
    EXPECT_FALSE(reg.Existeix("HKEY_CLASSES_ROOT\\Orvalis.RasterJPEG"));
    EXPECT_FALSE(reg.Existeix("HKEY_CLASSES_ROOT\\Visor.jpg\\shell\\open_Orvalis\\Metadata"));
    // No link: untouched.
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\.tif"), "Visor.tif");
    // The file prepared above names just the deepest of these keys. The run writes the registry
    // back with the parents listed too, so three keys are the untouched state. The final backslash
    // in the prefix leaves out the class key itself, and values are not covered, which is why
    // AlwaysShowExt is checked next.
    EXPECT_EQ(reg.Claus("HKEY_CLASSES_ROOT\\Visor.tif\\"),
              (std::vector<std::string>{"HKEY_CLASSES_ROOT\\VISOR.TIF\\SHELL",
                                        "HKEY_CLASSES_ROOT\\VISOR.TIF\\SHELL\\OPEN",
                                        "HKEY_CLASSES_ROOT\\VISOR.TIF\\SHELL\\OPEN\\COMMAND"}));
    EXPECT_EQ(reg.Valor("HKEY_CLASSES_ROOT\\Visor.tif", "AlwaysShowExt"), std::nullopt);
    EXPECT_FALSE(reg.Existeix("HKEY_CLASSES_ROOT\\Orvalis.RasterTIF"));
    // The user's own choice for PAR overwritten, and saved.
    const std::string file_exts =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.PAR";
    // The user's choice is moved, not copied: as long as Application stayed, Explorer would go on
    // preferring editor.exe to the registered class.
    EXPECT_EQ(reg.Valor(file_exts, "Application"), std::nullopt);
    EXPECT_EQ(reg.Valor(file_exts, "Orvalis.bak"), "editor.exe");
    // Every extension shown, as the box was ticked.
    EXPECT_EQ(reg.Valor("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                        "HideFileExt"),
              "dword:00000000");
    const FitxerIni win_ini = LlegeixIni(Llegeix("WINDOWS\\win.ini"));
    // The two types not handed over to the suite must have no entry in win.ini either.
    EXPECT_EQ(ValorIni(win_ini, "Extensions", "jpg"), std::nullopt);
    EXPECT_EQ(ValorIni(win_ini, "Extensions", "tif"), std::nullopt);
    // The browser's viewer for packages.
    const FitxerIni iexplore = LlegeixIni(Llegeix("WINDOWS\\iexplore.ini"));
    EXPECT_EQ(ValorIni(iexplore, "Viewers", "TYPE0"), "image/gif");
    EXPECT_EQ(ValorIni(iexplore, "Viewers", "TYPE1"), "application/x-vxz");
    // Shows that the viewer was added under one number and not repeated under the next.
    EXPECT_EQ(ValorIni(iexplore, "Viewers", "TYPE2"), std::nullopt);
    EXPECT_EQ(SenseCometes(ValorIni(iexplore, "Viewers", "application/x-vxz").value_or("")), P + "\\vx32.exe");
    EXPECT_EQ(ValorIni(iexplore, "Suffixes", "application/x-vxz"), ".vxz");
    EXPECT_EQ(ValorIni(iexplore, "Encodings", "application/x-vxz"), "8bit");
    EXPECT_EQ(ValorIni(iexplore, "MIME Descriptions", "application/x-vxz"), T(11042, en));
    // The entry has to be there with an empty value; a missing one would be no value and fail.
    EXPECT_EQ(ValorIni(iexplore, "SDI_Viewers", "application/x-vxz"), "");

    // The shortcuts: the group where the dialog put it (the current user's
    // menu, under the name typed), the desktop shortcut on the user's
    // desktop, the command interpreter's in both folders.
    const std::string grup = programes_usuari + "Orvalis Proves\\";
    const std::string url = grup + "3 " + T(msg::Lloc_web_Orvalis, en) + ".url";
    // The whole set is compared, so a shortcut in the menu or desktop of all users would fail
    // here. The vx_app.lnk files lie outside these folders and appear only in the list of links
    // below.
    EXPECT_EQ(Accessos(), (std::set<std::string>{fs::relative(L(grup + "1 Orvalis.lnk"), L("")).string(),
                                                  fs::relative(L(grup + "2 VexidDades.lnk"), L("")).string(),
                                                  fs::relative(L(url), L("")).string(),
                                                  fs::relative(L(escriptori_usuari + "Orvalis.lnk"), L("")).string()}));
    const std::string cmd = "C:\\WINDOWS\\system32\\cmd.exe";
    // The working directory is the configuration folder C and not the folder of the program, for
    // each of the links. The two cmd.exe links show that the program folder and the configuration
    // folder both get one when they differ.
    const std::vector<EnllacEsperat> enllacos{
        {L(grup + "1 Orvalis.lnk"), P + "\\vx32.exe", C, P + "\\vx32.exe", MOSTRA_MAXIMITZADA},
        {L(grup + "2 VexidDades.lnk"), P + "\\vexid.exe", C, "", MOSTRA_NORMAL},
        {L(escriptori_usuari + "Orvalis.lnk"), P + "\\vx32.exe", C, P + "\\vx32.exe", MOSTRA_MAXIMITZADA},
        {L("Program Files\\Orvalis\\vx_app.lnk"), cmd, C, "", MOSTRA_NORMAL},
        {L("Dades usuari\\Orvalis\\vx_app.lnk"), cmd, C, "", MOSTRA_NORMAL},
    };
    for (const EnllacEsperat& e : enllacos)
        ComprovaEnllacCarregat(e);
    ComprovaAccesInternet(L(url), C);
    // Stands after the other checks, so that these have already run whether or not the tool is
    // there.
    REQUEREIX_EINA("lnkinfo");
    ComprovaEnllacosLnkinfo(enllacos);
}

// Unattended, every dialog takes its default answer: the install type's
// default is Full, so the association and shortcut-folder dialogs run with
// their defaults too: every type goes to the suite, the group goes to the
// menu of all users with a desktop shortcut for all users.
TEST_F(ProvaInstalacioCompleta, UnattendedFullInstallation)
{
    REQUEREIX_PROGRAMA();
    const int ca = IDIOMA_CATALA;
    const std::string P = "c:\\Desti";
    EscriuPaquet("font\\aplic.vxz", Paquet(ca, "Orvalis.pca"));
    // No script: the target folder and the package come from the command line, and each dialog is
    // left with its initial values. The program and configuration folders are then the same.
    const ResultatExecucio r = Executa("defecte", {"/DT=" + P, "c:\\font\\aplic.vxz"});
    ASSERT_EQ(r.codi, 0) << r.errors << r.transcripcio;

    auto t = [](uint16_t n) { return Text(n, ca); };
    auto crear = [&t](const std::string& carpeta) {
        return "quadre " + PrimeraLinia(FormataCadena(t(msg::Directori_s_no_existeix_crear).c_str(), carpeta.c_str()));
    };
    // None of the folders exists beforehand, so there are five questions: the program folder, the
    // maps folder on the drive, and the three sub-folders of the program folder. The questions
    // about overwriting and about the start menu do not come, as there are no earlier files.
    const std::vector<std::string> esperat{
        "dialeg DialegPreparantInstalacioCA",
        "dialeg DialegIdiomaInstalacio",
        "dialeg DialegTipusInstalacio",
        "dialeg DialegDirectoriInstalacio",
        crear(P),
        crear("c:\\" + t(msg::Subdirectori_mapes)),
        crear(P + "\\" + t(msg::Subdirectori_paletes)),
        crear(P + "\\" + t(msg::Subdirectori_simbols)),
        crear(P + "\\" + t(msg::Subdirectori_plantilles)),
        "dialeg DialegDescomprimintFitxersEx",
        "dialeg DialegTancaAplicacions",
        "dialeg DLG_DADES_ORGANISME",
        "dialeg DialegEnllacExtensionsCA",
        "dialeg DialegDirectoriAccessosDirectes",
        "quadre " + PrimeraLinia(FormataCadena(t(msg::Grup_programes_s_no_existeix_crear).c_str(), "Orvalis")),
        "quadre " + PrimeraLinia(t(msg::Instal_lacio_correcta)),
    };
    EXPECT_EQ(r.resum, esperat) << r.transcripcio;

    EXPECT_EQ(Llegeix("Desti\\dades\\vell.txt"), "del paquet");
    EXPECT_EQ(Llegeix("Desti\\" + t(msg::Subdirectori_paletes) + "\\p1.p25"), "paleta");
    EXPECT_FALSE(Existeix("Desti\\INST_VX3.000"));
    const FitxerIni par = LlegeixIni(Llegeix("Desti\\Orvalis.par"));
    // With no earlier configuration the package's file is taken as it is, and the chosen folders
    // are added to it.
    EXPECT_EQ(ValorIni(par, "Orvalis", "Versio"), "5");
    EXPECT_EQ(ValorIni(par, "Nova", "a"), "1");
    EXPECT_EQ(ValorIni(par, "Orvalis", "ImgDir"), "..\\" + t(msg::Subdirectori_mapes));
    EXPECT_EQ(ValorIni(par, "Orvalis", "PalDir"), t(msg::Subdirectori_paletes));
    EXPECT_EQ(ValorIni(par, "Orvalis", "SimbolDir"), t(msg::Subdirectori_simbols));
    EXPECT_EQ(ValorIni(par, "Orvalis", "PlantillaDir"), t(msg::Subdirectori_plantilles));

    // Every type to the suite, with the INI icon falling back to Notepad's;
    // the extensions of known types left hidden, as the box was.
    ComprovaExtensions(ca, P, P, "notepad.exe,0", {});
    const RegistreLlegit reg = Registre();
    // The value is 1 because nobody ticked the box that the scripted test clicks as 121.
    EXPECT_EQ(reg.Valor("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                        "HideFileExt"),
              "dword:00000001");
    // No earlier owner, nothing saved.
    for (const ExtensioEsperada& e : Extensions)
        EXPECT_EQ(reg.Valor(std::string("HKEY_CLASSES_ROOT\\.") + e.extensio, "Orvalis.bak"), std::nullopt)
            << e.extensio;

    const std::string grup = "Documents and Settings\\All Users\\Start Menu\\Programs\\Orvalis\\";
    const std::string escriptori = "Documents and Settings\\All Users\\Desktop\\";
    const std::string url = grup + "3 " + T(msg::Lloc_web_Orvalis, ca) + ".url";
    auto relatiu = [this](const std::string& cami) { return fs::relative(L(cami), L("")).string(); };
    EXPECT_EQ(Accessos(), (std::set<std::string>{relatiu(grup + "1 Orvalis.lnk"), relatiu(grup + "2 VexidDades.lnk"),
                                                  relatiu(url), relatiu(escriptori + "Orvalis.lnk")}));
    // Only one vx_app.lnk is listed, since the program folder is also the configuration folder and
    // the same file would serve for both.
    const std::vector<EnllacEsperat> enllacos{
        {L(grup + "1 Orvalis.lnk"), P + "\\vx32.exe", P, P + "\\vx32.exe", MOSTRA_MAXIMITZADA},
        {L(grup + "2 VexidDades.lnk"), P + "\\vexid.exe", P, "", MOSTRA_NORMAL},
        {L(escriptori + "Orvalis.lnk"), P + "\\vx32.exe", P, P + "\\vx32.exe", MOSTRA_MAXIMITZADA},
        {L("Desti\\vx_app.lnk"), "C:\\WINDOWS\\system32\\cmd.exe", P, "", MOSTRA_NORMAL},
    };
    for (const EnllacEsperat& e : enllacos)
        ComprovaEnllacCarregat(e);
    ComprovaAccesInternet(L(url), P);
    REQUEREIX_EINA("lnkinfo");
    ComprovaEnllacosLnkinfo(enllacos);
}

// Leaving the two dialogs that only a Full installation shows: Cancel in the
// association dialog ends the run after the configuration was merged, with
// nothing registered and no group; Cancel in the shortcut-folder dialog only
// leaves out the group and the desktop shortcut.
struct CancelacioCompleta {
    // Also becomes the last part of the test's name, so it must be unique among the cases and made
    // of letters, digits or underscores.
    const char* nom;
    // The end of the script, added after the answers common to both cases, which stop at the
    // organisation dialog.
    std::string guio;
    // Whether the run must count as completed. It decides the expected exit code, 0 or 2, the
    // closing message and whether types must be registered.
    bool acabada;
};
// GoogleTest finds this through the namespace of the type, so it has to stay next to the struct.
// Without it a failing case would be shown as a dump of bytes.
void PrintTo(const CancelacioCompleta& c, std::ostream* sortida) { *sortida << c.nom; }

// Adds the parameter to the existing fixture, so its helpers serve for TEST_P without being
// written again.
class ProvaCancelacioCompleta : public ProvaInstalacioCompleta,
                                public ::testing::WithParamInterface<CancelacioCompleta> {};

TEST_P(ProvaCancelacioCompleta, KeepsWhatWasDoneBefore)
{
    REQUEREIX_PROGRAMA();
    const int en = IDIOMA_ANGLES;
    // The configuration lies in the program folder itself, as the script leaves the default
    // c:\Orvalis for both. That makes the run merge the package's file with the user's.
    Escriu("Orvalis\\Orvalis.par", "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n");
    // With these folders already there no question about creating one comes up, and the script has
    // no answer for such a question.
    for (const char* d : {"Mapes", "Orvalis\\Palettes", "Orvalis\\Symbols", "Orvalis\\Template"})
        fs::create_directories(L(d));
    EscriuPaquet("font\\aplic.vxz", Paquet(en, "Orvalis.pus"));
    const ResultatExecucio r = Executa("guio", {},
                                       "dialeg IDOK DialegIdiomaInstalacio\n  clic 103\n"
                                       "dialeg 702 DialegTipusInstalacio\n"
                                       "dialeg IDOK DialegDirectoriInstalacioVX3\n"
                                       "  text 601 c:\\font\n  text 622 c:\\Mapes\n"
                                       "dialeg IDOK DialegTancaAplicacions\n"
                                       "dialeg IDOK DLG_DADES_ORGANISME\n  text 1009 Institut de Prova\n" +
                                           GetParam().guio);
    ASSERT_EQ(r.codi, GetParam().acabada ? 0 : 2) << r.errors << r.transcripcio;
    // back() on an empty vector is undefined, so an empty transcript has to stop the test before
    // the next check.
    ASSERT_FALSE(r.resum.empty());
    EXPECT_EQ(r.resum.back(), "quadre " + PrimeraLinia(Text(GetParam().acabada ? msg::Instal_lacio_correcta
                                                                                : msg::Instal_lacio_no_acabada,
                                                             en)));

    // The configuration was merged before either dialog, and stays.
    const FitxerIni par = LlegeixIni(Llegeix("Orvalis\\Orvalis.par"));
    // The merge takes the package's value where both files have the key, and keeps the user's
    // where only the user's has it. The old file remains complete as Orvalis.PAK.
    EXPECT_EQ(ValorIni(par, "Orvalis", "Versio"), "5");
    EXPECT_EQ(ValorIni(par, "Orvalis", "Usuari"), "jo");
    EXPECT_EQ(ValorIni(par, "ORGANISME", "OrganisationName"), "Institut de Prova");
    EXPECT_EQ(Llegeix("Orvalis\\Orvalis.PAK"), "[Orvalis]\r\nVersio=4\r\nUsuari=jo\r\n");
    // Found in both cases, so the link to the command interpreter is made before either dialog
    // could be cancelled. It lies in the program folder and does not count in Accessos.
    EXPECT_TRUE(Existeix("Orvalis\\vx_app.lnk"));

    // No group and no desktop shortcut either way.
    EXPECT_EQ(Accessos(), std::set<std::string>{});
    // The shortcut dialog comes after the association dialog, so cancelling it leaves the types
    // registered, and the complete table is checked with no exceptions.
    if (GetParam().acabada) {
        ComprovaExtensions(en, "c:\\Orvalis", "c:\\Orvalis", "notepad.exe,0", {});
    } else {
        // A run that registers nothing may leave no registry file. Reading happens only if there
        // is one, because RegistreLlegit reports a text without the header as a failure.
        if (fs::exists(Arrel() / "registre.reg")) {
            EXPECT_EQ(Registre().Claus("HKEY_CLASSES_ROOT\\"), std::vector<std::string>{});
        }
        EXPECT_FALSE(Existeix("WINDOWS\\win.ini"));
    }
}

// The first case turns one page and cancels, which brings up the question @10107 before the final
// message. The second has to click 301 six times to get from page 1 to page 7, as OK is inactive
// on the first page and becomes available on the last, and then cancels the shortcut dialog.
INSTANTIATE_TEST_SUITE_P(
    Dialegs, ProvaCancelacioCompleta,
    ::testing::Values(CancelacioCompleta{"associacions",
                                         "dialeg IDCANCEL DialegEnllacExtensionsUS\n  clic 301\n"
                                         "quadre IDOK @10107\n",
                                         false},
                      CancelacioCompleta{"accessos",
                                         "dialeg IDOK DialegEnllacExtensionsUS\n" +
                                             [] {
                                                 std::string pagines;
                                                 for (int i = 0; i < 6; ++i)
                                                     pagines += "  clic 301\n";
                                                 return pagines;
                                             }() +
                                             "dialeg IDCANCEL DialegDirectoriAccessosDirectes\n"
                                             "quadre IDOK Installation successful.\n",
                                         true}),
    [](const ::testing::TestParamInfo<CancelacioCompleta>& i) { return std::string(i.param.nom); });

}  // namespace
