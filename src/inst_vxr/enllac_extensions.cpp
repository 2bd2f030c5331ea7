#include "inst_vxr/enllac_extensions.h"

#include <cstdint>
#include <map>
#include <new>

#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/registre.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/perfil.h"
#include "plataforma/registre_plataforma.h"

namespace {

constexpr const char* VALOR_COPIA = "Orvalis.bak";
constexpr const char* CLAU_FILEEXTS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
constexpr const char* CLAU_NETSCAPE = "Software\\Netscape\\Netscape Navigator";
constexpr const char* CLAU_DESINSTALLACIO = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* SECCIO_CONFIANCA_NETSCAPE = "User Trusted External Applications";
constexpr const char* FITXER_IEXPLORE = "iexplore.ini";
constexpr const char* TIPUS_MIME_VXZ = "application/x-vxz";
constexpr const char* NOTEPAD = "notepad.exe";
constexpr const char* NOTEPAD_WINDOWS = "c:\\windows\\notepad.exe";
constexpr unsigned EDIT_FLAGS_OBRIR_SEGUR = 0x10000;
constexpr int TIPUS_VISORS_IEXPLORE = 2000;
constexpr int TIPUS_VISORS_NETSCAPE = 5000;

// The maker's pages of the uninstall entry.
constexpr const char* EDITOR_SUITE = "Orvalis-DURAX";
constexpr const char* URL_PRODUCTE = "https://www.orvalis.example/";
constexpr const char* URL_ACTUALITZACIONS = "https://www.orvalis.example/update/";
constexpr const char* URL_CONTACTE = "https://www.orvalis.example/contact/";
constexpr const char* ADRECA_CONTACTE = "support@orvalis.example";

// --- The table -----------------------------------------------------------------

enum class Programa { vx32, vexid, gevx, notepad, wnorbek };
enum class Titol { producte, taules, gevx, bloc_notes, calcul };
enum class VerbExtra { cap, metadades, descomprimir, excel, bloc_notes, exporta_html };
enum class Icona { programa, vx32, cap, ini };
enum class Prefix { cap, dt, calcul };
enum class Edicio { cap, bloc_notes, digitalitzar };

struct DefinicioExtensio {
    const char* extensio;
    Programa programa;
    Titol titol;
    uint16_t descripcio;
    unsigned verbs;
    VerbExtra verb;
    const char* classe;
    Icona icona;
    int index_icona;
    const char* mime;
    Prefix prefix;
    Edicio edicio;
};

using P = Programa;
using T = Titol;
using V = VerbExtra;
using I = Icona;
using X = Prefix;
using E = Edicio;

constexpr DefinicioExtensio DEFINICIONS[NOMBRE_EXTENSIONS] = {
    {"vxm", P::vx32, T::producte, msg::Descripcio_fitxer_vxm, 0x107, V::cap, "Orvalis.Mapa", I::programa, 0, nullptr, X::dt, E::bloc_notes},
    {"vxz", P::vx32, T::producte, msg::Descripcio_fitxer_vxz, 0x2105, V::descomprimir, "Orvalis.MapaComprimit", I::programa, 1, "application/x-vxz", X::dt, E::cap},
    {"img", P::vx32, T::producte, msg::Descripcio_fitxer_img, 0x105, V::metadades, "Orvalis.Raster", I::programa, 2, nullptr, X::dt, E::cap},
    {"jpg", P::vx32, T::producte, msg::Descripcio_fitxer_jpg, 0x105, V::metadades, "Orvalis.RasterJPEG", I::programa, 2, "image/jpeg", X::dt, E::cap},
    {"jp2", P::vx32, T::producte, msg::Descripcio_fitxer_jp2, 0x105, V::metadades, "Orvalis.RasterJP2", I::programa, 2, "image/jp2", X::dt, E::cap},
    {"j2c", P::vx32, T::producte, msg::Descripcio_fitxer_j2c, 0x105, V::metadades, "Orvalis.RasterJ2C", I::programa, 2, "image/j2c", X::dt, E::cap},
    {"sid", P::vx32, T::producte, msg::Descripcio_fitxer_sid, 0x105, V::metadades, "Orvalis.RasterSID", I::programa, 2, "image/sid", X::dt, E::cap},
    {"tif", P::vx32, T::producte, msg::Descripcio_fitxer_tif, 0x105, V::cap, "Orvalis.RasterTIF", I::programa, 2, "image/tiff", X::dt, E::cap},
    {"BMP", P::vx32, T::producte, msg::Descripcio_fitxer_bmp, 0x105, V::cap, "Orvalis.RasterBMP", I::programa, 2, "image/bmp", X::dt, E::cap},
    {"pnt", P::vx32, T::producte, msg::Descripcio_fitxer_pnt, 0x107, V::metadades, "Orvalis.Punts", I::programa, 3, nullptr, X::dt, E::digitalitzar},
    {"arc", P::vx32, T::producte, msg::Descripcio_fitxer_arc, 0x107, V::metadades, "Orvalis.Arcs", I::programa, 5, nullptr, X::dt, E::digitalitzar},
    {"nod", P::vx32, T::producte, msg::Descripcio_fitxer_nod, 0x105, V::metadades, "Orvalis.Nodes", I::programa, 4, nullptr, X::dt, E::cap},
    {"pol", P::vx32, T::producte, msg::Descripcio_fitxer_pol, 0x105, V::metadades, "Orvalis.Poligons", I::programa, 6, nullptr, X::dt, E::cap},
    {"vec", P::vx32, T::producte, msg::Descripcio_fitxer_vec, 0x107, V::metadades, "Orvalis.VectorASCII", I::programa, 9, nullptr, X::dt, E::digitalitzar},
    {"shp", P::vx32, T::producte, msg::Descripcio_fitxer_shp, 0x107, V::metadades, "Orvalis.VectorASCII", I::programa, 9, nullptr, X::dt, E::digitalitzar},
    {"dbf", P::vexid, T::taules, msg::Descripcio_fitxer_dbf, 0x2101, V::excel, "Orvalis.BasesDades", I::programa, 0, "application/x-dbf", X::cap, E::cap},
    {"MDB", P::vexid, T::taules, msg::Descripcio_fitxer_mdb, 0x101, V::cap, "Orvalis.Access", I::cap, -1, "application/msaccess", X::cap, E::cap},
    {"DSN", P::vexid, T::taules, msg::Descripcio_fitxer_dsn, 0x101, V::bloc_notes, "Orvalis.FontDeDades", I::cap, -1, "text/plain", X::cap, E::cap},
    {"rel", P::gevx, T::gevx, msg::Descripcio_fitxer_rel, 0x2101, V::exporta_html, "Orvalis.Relacions", I::vx32, 7, "application/x-rel", X::dt, E::cap},
    {"doc", P::gevx, T::gevx, msg::Descripcio_fitxer_doc, 0x101, V::exporta_html, "Orvalis.Documentacio.Rasters", I::vx32, 10, "application/x-rel", X::dt, E::cap},
    {"dva", P::gevx, T::gevx, msg::Descripcio_fitxer_dva, 0x101, V::exporta_html, "Orvalis.Documentacio.Arcs", I::vx32, 13, "application/x-rel", X::dt, E::cap},
    {"dvt", P::gevx, T::gevx, msg::Descripcio_fitxer_dvt, 0x101, V::exporta_html, "Orvalis.Documentacio.Punts", I::vx32, 11, "application/x-rel", X::dt, E::cap},
    {"dvn", P::gevx, T::gevx, msg::Descripcio_fitxer_dvn, 0x105, V::exporta_html, "Orvalis.Documentacio.Nodes", I::vx32, 12, "application/x-rel", X::dt, E::cap},
    {"dvp", P::gevx, T::gevx, msg::Descripcio_fitxer_dvp, 0x101, V::exporta_html, "Orvalis.Documentacio.Poligons", I::vx32, 14, "application/x-rel", X::dt, E::cap},
    {"dvc", P::gevx, T::gevx, msg::Descripcio_fitxer_dvc, 0x101, V::exporta_html, "Orvalis.Documentacio.VectorsASCII", I::vx32, 15, "application/x-rel", X::dt, E::cap},
    {"P25", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_p25, 0x105, V::cap, "Orvalis.Paletes.25", I::vx32, 8, "text/plain", X::cap, E::cap},
    {"PAL", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_pal, 0x105, V::cap, "Orvalis.Paletes.256", I::vx32, 8, "text/plain", X::cap, E::cap},
    {"P65", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_p65, 0x105, V::cap, "Orvalis.Paletes.65536", I::vx32, 8, "text/plain", X::cap, E::cap},
    {"PAR", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_par, 0x105, V::cap, "Orvalis.Parametres", I::ini, 0, "text/plain", X::cap, E::cap},
    {"VXC", P::wnorbek, T::calcul, msg::Descripcio_fitxer_vxc, 0x107, V::cap, "Orvalis.Calcul", I::ini, 0, "text/plain", X::calcul, E::bloc_notes},
    {"VRC", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_vrc, 0x105, V::cap, "Orvalis.Reclassificacio", I::ini, 0, "text/plain", X::cap, E::cap},
};

bool IgualsSenseMajuscules(std::string a, std::string b)
{
    ConversorsMajuscules.MajusculesCadena(a);
    ConversorsMajuscules.MajusculesCadena(b);
    return a == b;
}

// A program's path as a command line starts with it.
std::string Cometes(const std::string& programa) { return "\"" + programa + "\""; }

std::string FitxerDe(const CadenaCami& directori, const char* nom)
{
    std::string cami = nom;
    if (!directori.empty())
        AfegeixAdrecaANom(directori, cami, false);
    return cami;
}

std::string TextSenseAccelerador(uint16_t numero) { return CopiaTextSenseAccelerador(stb(0, numero)); }

// The icon of INI files, else of TXT files, else Notepad's first.
void IconaINI(std::string& fitxer, int& index)
{
    long n = 0;
    if (DonaIconaAssociadaExtensio(fitxer, n, "INI") || DonaIconaAssociadaExtensio(fitxer, n, "TXT")) {
        index = static_cast<int>(n);
        return;
    }
    fitxer = NOTEPAD;
    index = 0;
}

RegistreExtensio RegistreDeDefinicio(const DefinicioExtensio& d, const std::string& nom_producte,
                                     const CadenaCami& programes, const std::string& dt, bool controls_comuns)
{
    const std::string vx32 = FitxerDe(programes, "vx32.exe");
    const std::string gevx = FitxerDe(programes, "GeVX.exe");

    RegistreExtensio r;
    r.Extensio = d.extensio;
    r.Descripcio = stb(0, d.descripcio);
    switch (d.programa) {
    case P::vx32: r.Programa = vx32; break;
    case P::vexid: r.Programa = FitxerDe(programes, "vexid.exe"); break;
    case P::gevx: r.Programa = gevx; break;
    case P::notepad: r.Programa = NOTEPAD; break;
    case P::wnorbek: r.Programa = FitxerDe(programes, "wnorbek.exe"); break;
    }
    switch (d.titol) {
    case T::producte: r.TitolPrograma = nom_producte; break;
    case T::taules: r.TitolPrograma = stb(0, msg::Nom_programa_taules); break;
    case T::gevx: r.TitolPrograma = "GeVX"; break;
    case T::bloc_notes: r.TitolPrograma = stb(0, msg::Nom_bloc_notes); break;
    case T::calcul: r.TitolPrograma = stb(0, msg::Nom_programa_calcul); break;
    }
    r.OpcionsVerbs = d.verbs | (controls_comuns ? 0 : VERBS_SENSE_CONTROLS_COMUNS);
    r.ClasseProgID = d.classe;
    r.IndexIcona = d.index_icona;
    switch (d.icona) {
    case I::programa: break;
    case I::vx32: r.ProgramaIcona = vx32; break;
    case I::cap: break;
    case I::ini: {
        std::string fitxer;
        IconaINI(fitxer, r.IndexIcona);
        r.ProgramaIcona = fitxer;
        break;
    }
    }
    if (d.mime)
        r.TipusMIME = d.mime;
    if (d.prefix == X::dt)
        r.PrefixArguments = dt;
    else if (d.prefix == X::calcul)
        r.PrefixArguments = FormataCadena("%s /FITXERACALCULAR=", dt.c_str());
    if (d.edicio == E::bloc_notes)
        r.ProgramaEdicio = Cometes(NOTEPAD);
    else if (d.edicio == E::digitalitzar)
        r.ProgramaEdicio = Cometes(vx32) + " /DIGITALITZAR";

    switch (d.verb) {
    case V::cap: break;
    case V::metadades:
        r.VerbSecundari = stb(0, msg::Verb_metadades);
        r.OrdreVerbSecundari = Cometes(gevx) + " \"%1\" " + dt;
        break;
    case V::descomprimir:
        r.VerbSecundari = stb(0, msg::Verb_descomprimir);
        r.OrdreVerbSecundari = Cometes(FitxerDe(programes, "wvxz.exe")) + " /FITXERADESCOMPRIMIR=\"%1\"";
        break;
    case V::excel: {
        std::string excel, arguments;
        if (DonaProgramaAssociatExtensio(excel, "xls", &arguments) && !excel.empty()) {
            r.VerbSecundari = stb(0, msg::Verb_obrir_amb) + " Excel";
            r.OrdreVerbSecundari = Cometes(excel) + (arguments.empty() ? "" : " " + arguments) + " \"%1\"";
        }
        break;
    }
    case V::bloc_notes:
        r.VerbSecundari = stb(0, msg::Verb_obrir_amb) + " " + stb(0, msg::Nom_bloc_notes);
        r.OrdreVerbSecundari = Cometes(NOTEPAD) + " \"%1\"";
        break;
    case V::exporta_html:
        r.VerbSecundari = stb(0, msg::Verb_exportar_html);
        r.OrdreVerbSecundari = Cometes(gevx) + " \"%1\" /H";
        break;
    }
    return r;
}

// --- Registry helpers ----------------------------------------------------------

// An open key, closed when it goes.
class Clau {
public:
    Clau() = default;
    Clau(const Clau&) = delete;
    Clau& operator=(const Clau&) = delete;
    ~Clau()
    {
        if (oberta_)
            TancaClauRegistre(clau_);
    }
    bool Obre(ClauRegistre pare, const std::string& subclau)
    {
        oberta_ = ObreClauRegistre(pare, subclau, clau_) == ERROR_SUCCESS;
        return oberta_;
    }
    bool Crea(ClauRegistre pare, const std::string& subclau)
    {
        oberta_ = CreaClauRegistre(pare, subclau, clau_) == ERROR_SUCCESS;
        return oberta_;
    }
    ClauRegistre operator*() const { return clau_; }

private:
    ClauRegistre clau_ = 0;
    bool oberta_ = false;
};

// The text of a string value ("" when missing or of another type).
std::string TextValor(ClauRegistre clau, const std::string& nom)
{
    ValorRegistre valor;
    if (LlegeixValorRegistre(clau, nom, valor) != ERROR_SUCCESS ||
        (valor.tipus != REG_SZ && valor.tipus != REG_EXPAND_SZ))
        return {};
    return valor.Text();
}

bool EscriuText(ClauRegistre clau, const std::string& nom, const std::string& text)
{
    return EscriuValorRegistre(clau, nom, ValorCadenaRegistre(text)) == ERROR_SUCCESS;
}

bool PosaPerDefecte(const std::string& subclau, const std::string& text)
{
    return EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, subclau, text) == ERROR_SUCCESS;
}

// The class an extension's key names; the key itself when it names none, so
// that verbs never land on a missing name (the root of the classes).
std::string ClasseActual(const std::string& clau_extensio)
{
    std::string classe;
    if (LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, clau_extensio, classe) != ERROR_SUCCESS || classe.empty())
        return clau_extensio;
    return classe;
}

bool TePerDefecte(const std::string& subclau)
{
    Clau clau;
    ValorRegistre valor;
    return clau.Obre(HKEY_CLASSES_ROOT, subclau) && LlegeixValorRegistre(*clau, "", valor) == ERROR_SUCCESS;
}

// Sets or clears the "open is safe" bit of the class's EditFlags.
bool PosaEditFlags(ClauRegistre classe, bool obrir_segur)
{
    ValorRegistre valor;
    const bool hi_es = LlegeixValorRegistre(classe, "EditFlags", valor) == ERROR_SUCCESS && valor.dades.size() == 4;
    if (!hi_es) {
        if (!obrir_segur)
            return true;
        valor = ValorBinariRegistre(ValorDwordRegistre(EDIT_FLAGS_OBRIR_SEGUR).dades);
    } else {
        uint32_t flags = valor.Dword();
        flags = obrir_segur ? (flags | EDIT_FLAGS_OBRIR_SEGUR) : (flags & ~EDIT_FLAGS_OBRIR_SEGUR);
        const uint32_t tipus = valor.tipus == REG_DWORD ? REG_DWORD : REG_BINARY;
        valor = ValorDwordRegistre(flags);
        valor.tipus = tipus;
    }
    return EscriuValorRegistre(classe, "EditFlags", valor) == ERROR_SUCCESS;
}

// The program of a win.ini command, quoted when it holds a blank.
std::string ProgramaWinIni(const std::string& programa)
{
    return programa.find(' ') == std::string::npos ? programa : Cometes(programa);
}

// The file placeholder after an optional prefix of arguments.
std::string ArgumentFitxer(const std::optional<std::string>& prefix)
{
    return (prefix ? *prefix : std::string()) + "\"%1\"";
}

// The head of the edit command: the record's, else the program that opens
// TXT files, else Notepad in the Windows folder.
std::string OrdreEdicio(const RegistreExtensio& r)
{
    if (r.ProgramaEdicio)
        return *r.ProgramaEdicio;
    std::string programa, arguments;
    if (DonaProgramaAssociatExtensio(programa, "txt", &arguments) && !programa.empty())
        return Cometes(programa);
    return Cometes(NOTEPAD_WINDOWS);
}

// --- Viewer lists ----------------------------------------------------------------

// The keys of a profile section (capitals) and their values as the profile
// read gives them; the first of a name counts.
std::map<std::string, std::string> ClausSeccioPerfil(const std::string& seccio, const std::string& fitxer)
{
    std::map<std::string, std::string> claus;
    for (const std::string& linia : LlegeixSeccioPerfil(seccio, fitxer)) {
        const size_t igual = linia.find('=');
        if (igual == std::string::npos)
            continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        TreuBlancsExtrems(clau);
        TreuBlancsExtrems(valor);
        if (valor.size() >= 2 && (valor[0] == '"' || valor[0] == '\'') && valor.back() == valor[0])
            valor = valor.substr(1, valor.size() - 2);
        ConversorsMajuscules.MajusculesCadena(clau);
        claus.emplace(clau, valor);
    }
    return claus;
}

std::string ClauTipus(int n) { return "TYPE" + std::to_string(n); }

}  // namespace

// --- Building the table --------------------------------------------------------------

void OmpleRegistreExtensio(RegistreExtensio& r)
{
    try {
        std::string programa;
        r.EstatRegistre = ESTAT_DESA_CLASSE;
        if (DonaOrdreObrirAplicacioExtensio(programa, r.Extensio, nullptr))
            r.EstatRegistre |= ESTAT_APLICACIO_EXPLORADOR;

        // The program is taken from the command's split rather than from
        // the text before its first '/': arguments of other forms ("^.vxm",
        // "-x") are no part of the program's name.
        r.ProgramaActual.reset();
        std::string arguments;
        if (!DonaProgramaAssociatExtensio(programa, r.Extensio, &arguments) || programa.empty()) {
            r.ModeEnllac = ENLLAC_REGISTRA | ENLLAC_SENSE_OBRE_AMB;
        } else {
            TreuBlancsExtrems(programa);
            TreuTotesLesCometes(programa);
            const std::string ordre = arguments.empty() ? programa : programa + " " + arguments;
            const std::string nom = DonaNomSenseAdreca(programa);
            const bool nostra = IgualsSenseMajuscules(r.Extensio, "vxz") || IgualsSenseMajuscules(r.Extensio, "vxm") ||
                                IgualsSenseMajuscules(r.Extensio, "rel");
            if (!IgualsSenseMajuscules(nom, DonaNomSenseAdreca(r.Programa))) {
                r.ProgramaActual = ordre;
                r.ModeEnllac = nostra ? ENLLAC_REGISTRA : ENLLAC_OBRE_AMB;
            } else if (!IgualsSenseMajuscules(programa, r.Programa) && !IgualsSenseMajuscules(nom, NOTEPAD)) {
                r.ProgramaActual = ordre;
                if (IgualsSenseMajuscules(r.Extensio, "vxz"))
                    r.ModeEnllac = ENLLAC_REGISTRA | ENLLAC_SENSE_CAP;
                else if (IgualsSenseMajuscules(nom, "VX32.exe"))
                    r.ModeEnllac = ENLLAC_REGISTRA;
                else
                    r.ModeEnllac = ENLLAC_REGISTRA | ENLLAC_SENSE_OBRE_AMB;
            } else {
                r.ModeEnllac = ENLLAC_REGISTRA | ENLLAC_SENSE_OBRE_AMB;
            }
        }

        r.TextVerbs = stb(0, msg::Verb_obrir);
        if (r.OpcionsVerbs & VERBS_EDICIO)
            r.TextVerbs += ", " + TextSenseAccelerador(msg::Editar);
        if (r.OpcionsVerbs & VERBS_IMPRESSIO)
            r.TextVerbs += ", " + stb(0, msg::Verb_imprimir);
        if (r.VerbSecundari)
            r.TextVerbs += ", " + *r.VerbSecundari;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
}

std::vector<RegistreExtensio> OmpleTaulaExtensions(const std::string& nom_producte, const CadenaCami& programes,
                                                   const CadenaCami& configuracio, bool controls_comuns)
{
    std::vector<RegistreExtensio> taula;
    try {
        std::string directori = configuracio;
        PosaEntreCometesSiTeEspais(directori);
        const std::string dt = FormataCadena("/DT=%s ", directori.c_str());
        taula.reserve(NOMBRE_EXTENSIONS);
        for (const DefinicioExtensio& d : DEFINICIONS) {
            taula.push_back(RegistreDeDefinicio(d, nom_producte, programes, dt, controls_comuns));
            OmpleRegistreExtensio(taula.back());
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
    return taula;
}

// --- The association dialog ----------------------------------------------------------

namespace {

constexpr int FILES_PAGINA = 5;
constexpr int PAGINES = (NOMBRE_EXTENSIONS + FILES_PAGINA - 1) / FILES_PAGINA;
constexpr int ID_TEXT_AJUDA = 200;
constexpr int ID_TEXT_PAGINA = 120;
constexpr int ID_ANTERIOR = 300;
constexpr int ID_SEGUENT = 301;
constexpr int ID_TOTES_VISIBLES = 121;
constexpr int ID_ORVALIS_VISIBLES = 122;
constexpr int ID_SOBREESCRIU_LOCAL = 123;

int IdText(int fila) { return 100 + fila; }
int IdPrograma(int fila) { return 105 + fila; }
int IdEtiqueta(int fila) { return 111 + fila; }
int IdObrir(int fila) { return 412 + 10 * fila; }
int IdObrirAmb(int fila) { return 413 + 10 * fila; }
int IdSenseEnllac(int fila) { return 414 + 10 * fila; }

struct EstatDialegExtensions {
    std::vector<RegistreExtensio>* taula = nullptr;
    int pagina = 1;
};

EstatDialegExtensions* EstatDialeg(Finestra dialeg)
{
    return reinterpret_cast<EstatDialegExtensions*>(DonaDadesFinestra(dialeg));
}

void MostraTextPagina(Finestra dialeg, int pagina)
{
    PosaTextControl(dialeg, ID_TEXT_PAGINA,
                    FormataCadena("%s %d/%d", stb(0, msg::Pagina).c_str(), pagina, PAGINES));
}

void CanviaPagina(Finestra dialeg, EstatDialegExtensions& estat, int pagina)
{
    const int abans = estat.pagina;
    estat.pagina = pagina;
    if (pagina > abans) {
        if (abans == 1)
            ActivaControl(dialeg, ID_ANTERIOR, true);
        if (pagina == PAGINES) {
            ActivaControl(dialeg, IDOK, true);
            PosaFocusControl(dialeg, IDOK);
            PosaBotoPerDefecte(dialeg, IDOK);
            ActivaControl(dialeg, ID_SEGUENT, false);
        }
    } else {
        if (abans == PAGINES)
            ActivaControl(dialeg, ID_SEGUENT, true);
        if (pagina == 1) {
            PosaFocusControl(dialeg, ID_SEGUENT);
            ActivaControl(dialeg, ID_ANTERIOR, false);
        }
    }
    MostraTextPagina(dialeg, pagina);
    MostraPaginaExtensionsDialeg(dialeg, *estat.taula, pagina);
}

void IniciaDialeg(Finestra dialeg, EstatDialegExtensions& estat)
{
    PosaTextFinestra(dialeg, stb(0, msg::Gestio_extensions_fitxers));
    PosaTextControl(dialeg, ID_TEXT_AJUDA,
                    stb(0, msg::Tria_enllac_cada_extensio) + stb(0, msg::Explicacio_opcions_enllac));
    PosaTextControl(dialeg, IDOK, stb(0, msg::D_acord));
    PosaTextControl(dialeg, IDCANCEL, stb(0, msg::Cancela));
    estat.pagina = 1;
    MostraPaginaExtensionsDialeg(dialeg, *estat.taula, 1);
    MostraTextPagina(dialeg, 1);
    PosaFocusControl(dialeg, ID_SEGUENT);
    PosaBotoPerDefecte(dialeg, ID_SEGUENT);

    PosaTextControl(dialeg, ID_TOTES_VISIBLES, stb(0, msg::Mostrar_totes_extensions_explorador));
    MarcaBoto(dialeg, ID_TOTES_VISIBLES, DonaExtensionsVisiblesExplorador() ? BST_CHECKED : BST_UNCHECKED);
    PosaTextControl(dialeg, ID_ORVALIS_VISIBLES, stb(0, msg::Mostrar_extensions_Orvalis_explorador));
    MarcaBoto(dialeg, ID_ORVALIS_VISIBLES, BST_CHECKED);
    PosaTextControl(dialeg, ID_SOBREESCRIU_LOCAL, stb(0, msg::Sobreescriure_configuracio_local));
    bool aplicacio_local = false;
    for (const RegistreExtensio& r : *estat.taula)
        aplicacio_local |= (r.EstatRegistre & ESTAT_APLICACIO_EXPLORADOR) != 0;
    MarcaBoto(dialeg, ID_SOBREESCRIU_LOCAL, aplicacio_local ? BST_CHECKED : BST_UNCHECKED);
    ActivaControl(dialeg, ID_SOBREESCRIU_LOCAL, aplicacio_local);
}

void AcceptaDialeg(Finestra dialeg, EstatDialegExtensions& estat)
{
    const bool mostra_orvalis = EstaMarcatBoto(dialeg, ID_ORVALIS_VISIBLES) == BST_CHECKED;
    const bool sobreescriu = EstaMarcatBoto(dialeg, ID_SOBREESCRIU_LOCAL) == BST_CHECKED;
    for (RegistreExtensio& r : *estat.taula) {
        if (mostra_orvalis)
            r.EstatRegistre |= ESTAT_MOSTRA_EXTENSIO;
        if (sobreescriu && (r.EstatRegistre & ESTAT_APLICACIO_EXPLORADOR))
            r.EstatRegistre |= ESTAT_ESBORRA_APLICACIO;
    }
    PosaExtensionsVisiblesExplorador(EstaMarcatBoto(dialeg, ID_TOTES_VISIBLES) == BST_CHECKED);
    AcabaDialeg(dialeg, IDOK);
}

// A click on a row's radio button: the record's choice.
bool TriaEnllac(Finestra dialeg, EstatDialegExtensions& estat, int id)
{
    for (int fila = 0; fila < FILES_PAGINA; ++fila) {
        unsigned mode;
        if (id == IdObrir(fila))
            mode = ENLLAC_REGISTRA;
        else if (id == IdObrirAmb(fila))
            mode = ENLLAC_OBRE_AMB;
        else if (id == IdSenseEnllac(fila))
            mode = ENLLAC_CAP;
        else
            continue;
        const size_t index = static_cast<size_t>(FILES_PAGINA * (estat.pagina - 1) + fila);
        if (index >= estat.taula->size())
            return true;
        RegistreExtensio& r = (*estat.taula)[index];
        r.ModeEnllac = (r.ModeEnllac & ~ENLLAC_TRIA) | mode;
        MarcaBotoRadio(dialeg, IdObrir(fila), IdSenseEnllac(fila), id);
        return true;
    }
    return false;
}

}  // namespace

void MostraEnllacActualExtensio(Finestra dialeg, int fila, const RegistreExtensio& registre)
{
    if (registre.ProgramaActual) {
        std::string programa = *registre.ProgramaActual;
        AbreujaCami(programa, 38);
        PosaTextControl(dialeg, IdEtiqueta(fila), stb(0, msg::Ara_enllacat_amb));
        PosaTextControl(dialeg, IdPrograma(fila), programa);
    } else {
        PosaTextControl(dialeg, IdEtiqueta(fila), "");
        PosaTextControl(dialeg, IdPrograma(fila), "");
    }
}

void MostraFilaExtensioDialeg(Finestra dialeg, int fila, const RegistreExtensio& registre)
{
    PosaTextControl(dialeg, IdText(fila),
                    FormataStb(msg::Extensio_s, registre.Descripcio ? registre.Descripcio->c_str() : ""));
    MostraEnllacActualExtensio(dialeg, fila, registre);
    PosaTextControl(dialeg, IdObrir(fila), registre.TextVerbs);
    PosaTextControl(dialeg, IdObrirAmb(fila), FormataCadena("%s %s", stb(0, msg::Verb_obrir_amb).c_str(),
                                                            registre.TitolPrograma.c_str()));
    PosaTextControl(dialeg, IdSenseEnllac(fila), stb(0, msg::Sense_enllac));
    ActivaControl(dialeg, IdObrir(fila), true);
    ActivaControl(dialeg, IdObrirAmb(fila), !(registre.ModeEnllac & ENLLAC_SENSE_OBRE_AMB));
    ActivaControl(dialeg, IdSenseEnllac(fila), !(registre.ModeEnllac & ENLLAC_SENSE_CAP));
    int tria = IdObrir(fila);
    if ((registre.ModeEnllac & ENLLAC_TRIA) == ENLLAC_OBRE_AMB)
        tria = IdObrirAmb(fila);
    else if ((registre.ModeEnllac & ENLLAC_TRIA) == ENLLAC_CAP)
        tria = IdSenseEnllac(fila);
    MarcaBotoRadio(dialeg, IdObrir(fila), IdSenseEnllac(fila), tria);
}

void BuidaFilaExtensioDialeg(Finestra dialeg, int fila)
{
    for (int id : {IdText(fila), IdEtiqueta(fila), IdPrograma(fila)})
        PosaTextControl(dialeg, id, "");
    for (int id : {IdObrir(fila), IdObrirAmb(fila), IdSenseEnllac(fila)}) {
        PosaTextControl(dialeg, id, "");
        MarcaBoto(dialeg, id, BST_UNCHECKED);
        ActivaControl(dialeg, id, false);
    }
}

void MostraPaginaExtensionsDialeg(Finestra dialeg, const std::vector<RegistreExtensio>& taula, int pagina)
{
    for (int fila = 0; fila < FILES_PAGINA; ++fila) {
        const size_t index = static_cast<size_t>(FILES_PAGINA * (pagina - 1) + fila);
        if (index < taula.size())
            MostraFilaExtensioDialeg(dialeg, fila, taula[index]);
        else
            BuidaFilaExtensioDialeg(dialeg, fila);
    }
}

intptr_t GestionaDialegEnllacExtensions(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    try {
        if (missatge == WM_INITDIALOG) {
            PosaDadesFinestra(dialeg, l);
            IniciaDialeg(dialeg, *EstatDialeg(dialeg));
            return 1;
        }
        if (missatge != WM_COMMAND || !EstatDialeg(dialeg))
            return 0;
        EstatDialegExtensions& estat = *EstatDialeg(dialeg);
        const int id = static_cast<int>(ParaulaBaixa(w));
        switch (id) {
        case ID_SEGUENT:
            if (estat.pagina < PAGINES)
                CanviaPagina(dialeg, estat, estat.pagina + 1);
            return 1;
        case ID_ANTERIOR:
            if (estat.pagina > 1)
                CanviaPagina(dialeg, estat, estat.pagina - 1);
            return 1;
        case IDOK:
            AcceptaDialeg(dialeg, estat);
            return 1;
        case IDCANCEL:
            AcabaDialeg(dialeg, IDCANCEL);
            return 1;
        default:
            return TriaEnllac(dialeg, estat, id) ? 1 : 0;
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

namespace {

// The dialog's template in the catalogue's language.
const char* PlantillaDialegExtensions()
{
    switch (DonaIdiomaStb()) {
    case IDIOMA_ANGLES: return "DialegEnllacExtensionsUS";
    case IDIOMA_CASTELLA: return "DialegEnllacExtensionsES";
    default: return "DialegEnllacExtensionsCA";
    }
}

}  // namespace

int EnllacaExtensionsFitxers(const std::string& nom_producte, const CadenaCami& programes,
                             const CadenaCami& configuracio, unsigned flags)
{
    try {
        const bool controls_comuns = flags & ENLLAC_CONTROLS_COMUNS;
        std::vector<RegistreExtensio> taula = OmpleTaulaExtensions(nom_producte, programes, configuracio, controls_comuns);
        if (flags & ENLLAC_MOSTRA_DIALEG) {
            EstatDialegExtensions estat{&taula, 1};
            const intptr_t resultat = DialegModal(PlantillaDialegExtensions(), DonaFinestraActiva(),
                                                  GestionaDialegEnllacExtensions, reinterpret_cast<ParametreL>(&estat));
            if (resultat != IDOK)
                return static_cast<int>(resultat);
        } else {
            for (RegistreExtensio& r : taula) {
                r.EstatRegistre |= ESTAT_MOSTRA_EXTENSIO;
                if (r.EstatRegistre & ESTAT_APLICACIO_EXPLORADOR)
                    r.EstatRegistre |= ESTAT_ESBORRA_APLICACIO;
            }
        }

        // Failures of one record leave the others to be tried.
        for (const RegistreExtensio& r : taula)
            AplicaRegistreExtensio(r);
        for (const RegistreExtensio& r : taula)
            if (IgualsSenseMajuscules(r.Extensio, "vxz") && !(r.ModeEnllac & ENLLAC_CAP)) {
                RegistraVisorInternetExplorer(programes);
                RegistraVisorNetscape("vxz", controls_comuns, TIPUS_MIME_VXZ);
            }
        return IDOK;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return IDCANCEL;
    }
}

// --- Writing a record -------------------------------------------------------------

int DesaIEsborraAplicacioFileExts(const std::string& extensio, bool desa)
{
    try {
        Clau clau;
        if (!clau.Obre(HKEY_CURRENT_USER, CLAU_FILEEXTS + extensio))
            return 1;
        ValorRegistre aplicacio;
        if (LlegeixValorRegistre(*clau, "Application", aplicacio) != ERROR_SUCCESS)
            return 1;
        // Never delete a choice that could not be saved.
        if (desa && !aplicacio.Text().empty() && EscriuValorRegistre(*clau, VALOR_COPIA, aplicacio) != ERROR_SUCCESS)
            return 0;
        return EsborraValorRegistre(*clau, "Application") == ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int RestauraAplicacioFileExts(const std::string& extensio)
{
    try {
        Clau clau;
        if (!clau.Obre(HKEY_CURRENT_USER, CLAU_FILEEXTS + extensio))
            return 1;
        ValorRegistre copia;
        if (LlegeixValorRegistre(*clau, VALOR_COPIA, copia) != ERROR_SUCCESS || copia.Text().empty())
            return 1;
        if (EscriuValorRegistre(*clau, "Application", copia) != ERROR_SUCCESS)
            return 0;
        return EsborraValorRegistre(*clau, VALOR_COPIA) == ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int RegistraExtensio(const RegistreExtensio& r)
{
    try {
        const std::string k = "." + r.Extensio;
        const bool propia = r.OpcionsVerbs & VERBS_CLASSE;
        const bool controls_comuns = !(r.OpcionsVerbs & VERBS_SENSE_CONTROLS_COMUNS);

        if (r.EstatRegistre & ESTAT_ESBORRA_APLICACIO)
            DesaIEsborraAplicacioFileExts(r.Extensio, true);

        std::string n;
        if (!propia) {
            n = ClasseActual(k);
        } else {
            if (!r.ClasseProgID || r.ClasseProgID->empty())
                return 0;
            n = *r.ClasseProgID;
            Clau clau;
            if (!clau.Crea(HKEY_CLASSES_ROOT, k))
                return 0;
            if (r.EstatRegistre & ESTAT_DESA_CLASSE) {
                const std::string anterior = TextValor(*clau, "");
                if (!anterior.empty() && !IgualsSenseMajuscules(anterior, n) && !EscriuText(*clau, VALOR_COPIA, anterior))
                    return 0;
            }
            if (!EscriuText(*clau, "", n))
                return 0;
            if (controls_comuns && r.TipusMIME) {
                if (!EscriuText(*clau, "Content Type", *r.TipusMIME))
                    return 0;
                if (r.OpcionsVerbs & VERBS_BASE_MIME) {
                    Clau mime;
                    if (!mime.Crea(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type\\" + *r.TipusMIME) ||
                        !EscriuText(*mime, "Extension", k))
                        return 0;
                }
            }
            if (r.Descripcio) {
                if (!PosaPerDefecte(n, *r.Descripcio))
                    return 0;
            } else if (!TePerDefecte(n) && !PosaPerDefecte(n, FormataCadena("%s File", r.Extensio.c_str()))) {
                return 0;
            }
        }

        Clau classe;
        if (!classe.Crea(HKEY_CLASSES_ROOT, n))
            return 0;
        if ((r.EstatRegistre & ESTAT_MOSTRA_EXTENSIO) && !EscriuText(*classe, "AlwaysShowExt", ""))
            return 0;

        if (propia) {
            if (controls_comuns && !PosaEditFlags(*classe, r.OpcionsVerbs & VERBS_OBRIR_SEGUR))
                return 0;
            if (r.IndexIcona != -1 &&
                !PosaPerDefecte(n + "\\DefaultIcon",
                                (r.ProgramaIcona ? *r.ProgramaIcona : r.Programa) + FormataCadena(",%d", r.IndexIcona)))
                return 0;
            // win.ini serves old shells only: a failure there is no failure of the registration.
            EscriuCadenaPerfil("Extensions", r.Extensio, ProgramaWinIni(r.Programa) + " ^." + r.Extensio);
            if (!PosaPerDefecte(n + "\\shell\\open", stb(0, msg::Verb_obrir)) ||
                !PosaPerDefecte(n + "\\shell\\open\\command",
                                Cometes(r.Programa) + " " + ArgumentFitxer(r.PrefixArguments)))
                return 0;
        }
        if (r.OpcionsVerbs & VERBS_OBRE_AMB) {
            const std::string verb = n + "\\shell\\open_" + r.TitolPrograma;
            if (!PosaPerDefecte(verb, FormataCadena("%s %s", stb(0, msg::Verb_obrir_amb).c_str(),
                                                    r.TitolPrograma.c_str())) ||
                !PosaPerDefecte(verb + "\\command", Cometes(r.Programa) + " \"%1\""))
                return 0;
        }
        if (r.OpcionsVerbs & VERBS_EDICIO) {
            if (!PosaPerDefecte(n + "\\shell\\edit", TextSenseAccelerador(msg::Editar)) ||
                !PosaPerDefecte(n + "\\shell\\edit\\command", OrdreEdicio(r) + " \"%1\""))
                return 0;
        }
        if (r.OpcionsVerbs & VERBS_IMPRESSIO) {
            if (!PosaPerDefecte(n + "\\shell\\print", stb(0, msg::Verb_imprimir)) ||
                !PosaPerDefecte(n + "\\shell\\print\\command",
                                Cometes(r.Programa) + " /p " + ArgumentFitxer(r.PrefixArguments)))
                return 0;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

int RegistraVerbSecundariExtensio(const std::string& extensio, const std::string& ordre, const std::string& verb)
{
    try {
        const std::string k = "." + extensio;
        std::string n;
        {
            Clau clau;
            if (!clau.Crea(HKEY_CLASSES_ROOT, k))
                return 0;
            ValorRegistre valor;
            if (LlegeixValorRegistre(*clau, "", valor) != ERROR_SUCCESS) {
                n = extensio + "file";
                if (!EscriuText(*clau, "", n))
                    return 0;
            } else {
                n = valor.Text().empty() ? k : valor.Text();
            }
        }
        if (!TePerDefecte(n) && !PosaPerDefecte(n, FormataCadena("%s File", extensio.c_str())))
            return 0;
        const std::string clau_verb = n + "\\shell\\" + verb;
        return PosaPerDefecte(clau_verb, verb) && PosaPerDefecte(clau_verb + "\\command", ordre);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

int AplicaRegistreExtensio(const RegistreExtensio& registre)
{
    try {
        if (registre.ModeEnllac & ENLLAC_CAP)
            return 0;
        if (registre.ModeEnllac & ENLLAC_REGISTRA) {
            if (!RegistraExtensio(registre))
                return 0;
            if (registre.OrdreVerbSecundari && registre.VerbSecundari)
                return RegistraVerbSecundariExtensio(registre.Extensio, *registre.OrdreVerbSecundari,
                                                     *registre.VerbSecundari);
            return 1;
        }
        if (registre.ModeEnllac & ENLLAC_OBRE_AMB) {
            RegistreExtensio obre_amb = registre;
            // The present owner stays, so the user's own choice of program in
            // Explorer stays too: without it the type might open with nothing.
            obre_amb.EstatRegistre &= ~ESTAT_ESBORRA_APLICACIO;
            obre_amb.OpcionsVerbs = (obre_amb.OpcionsVerbs & ~(VERBS_CLASSE | VERBS_EDICIO | VERBS_IMPRESSIO)) |
                                    VERBS_OBRE_AMB;
            obre_amb.ClasseProgID.reset();
            obre_amb.IndexIcona = -1;
            obre_amb.Descripcio.reset();
            obre_amb.TipusMIME.reset();
            return RegistraExtensio(obre_amb);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

// --- Restoring -----------------------------------------------------------------------

int RestauraEnllacExtensio(const std::string& extensio)
{
    try {
        int resultat = RestauraAplicacioFileExts(extensio);
        Clau clau;
        if (!clau.Obre(HKEY_CLASSES_ROOT, "." + extensio))
            return resultat;
        const std::string anterior = TextValor(*clau, VALOR_COPIA);
        if (anterior.empty())
            return resultat;
        if (!EscriuText(*clau, "", anterior) || EsborraValorRegistre(*clau, VALOR_COPIA) != ERROR_SUCCESS)
            return 0;
        return resultat;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void RestauraEnllacosExtensions()
{
    for (const DefinicioExtensio& d : DEFINICIONS)
        RestauraEnllacExtensio(d.extensio);
}

// --- Browsers -----------------------------------------------------------------------

int RegistraVisorInternetExplorer(const CadenaCami& programes)
{
    try {
        if (ComprovaAccesFitxer(DonaCamiFitxerPerfil(FITXER_IEXPLORE), 2) != 0)
            return 0;
        // The whole list is looked at first: a gap before an entry that holds
        // the type must not give it a second one.
        const auto visors = ClausSeccioPerfil("Viewers", FITXER_IEXPLORE);
        int lliure = -1;
        bool hi_es = false;
        for (int i = 0; i < TIPUS_VISORS_IEXPLORE && !hi_es; ++i) {
            const auto v = visors.find(ClauTipus(i));
            if (v == visors.end() || v->second == "*") {
                if (lliure < 0)
                    lliure = i;
            } else if (IgualsSenseMajuscules(v->second, TIPUS_MIME_VXZ)) {
                hi_es = true;
            }
        }
        int fet = 1;
        if (!hi_es && lliure >= 0)
            fet &= EscriuCadenaPerfil("Viewers", ClauTipus(lliure), TIPUS_MIME_VXZ, FITXER_IEXPLORE);
        fet &= EscriuCadenaPerfil("Viewers", TIPUS_MIME_VXZ, FitxerDe(programes, "vx32.exe"), FITXER_IEXPLORE);
        fet &= EscriuCadenaPerfil("Suffixes", TIPUS_MIME_VXZ, ".vxz", FITXER_IEXPLORE);
        fet &= EscriuCadenaPerfil("Encodings", TIPUS_MIME_VXZ, "8bit", FITXER_IEXPLORE);
        fet &= EscriuCadenaPerfil("MIME Descriptions", TIPUS_MIME_VXZ, stb(0, msg::Descripcio_fitxer_vxz),
                                  FITXER_IEXPLORE);
        fet &= EscriuCadenaPerfil("SDI_Viewers", TIPUS_MIME_VXZ, "", FITXER_IEXPLORE);
        return fet;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

int RegistraVisorNetscape(const std::string& extensio, bool amb_registre, const std::string& tipus_mime)
{
    try {
        std::string visor, arguments;
        if (!DonaProgramaAssociatExtensio(visor, extensio, &arguments) || visor.empty())
            return 0;
        int fet = 0;
        const std::string ini = LlegeixCadenaPerfil("Netscape", "ini", "");
        if (!ini.empty() && ComprovaAccesFitxer(DonaCamiFitxerPerfil(ini), 0) == 0) {
            fet |= EscriuCadenaPerfil(SECCIO_CONFIANCA_NETSCAPE, visor, "Yes", ini);
            fet |= EscriuCadenaPerfil("Suffixes", tipus_mime, extensio, ini);
            fet |= EscriuCadenaPerfil("Viewers", tipus_mime, visor, ini);
        }
        Clau netscape;
        if (!amb_registre || !netscape.Obre(HKEY_CURRENT_USER, CLAU_NETSCAPE))
            return fet;

        Clau sufixos;
        if (sufixos.Crea(*netscape, "Suffixes") && EscriuText(*sufixos, tipus_mime, extensio))
            fet = 1;
        Clau visors;
        if (visors.Crea(*netscape, "Viewers")) {
            if (EscriuText(*visors, tipus_mime, visor))
                fet = 1;
            // The values are read once: looking up 5000 names one by one is slow.
            std::map<std::string, std::string> valors;
            std::string nom;
            ValorRegistre valor;
            for (uint32_t i = 0; EnumeraValorRegistre(*visors, i, nom, valor) == ERROR_SUCCESS; ++i) {
                ConversorsMajuscules.MajusculesCadena(nom);
                if (valor.tipus == REG_SZ || valor.tipus == REG_EXPAND_SZ)
                    valors[nom] = valor.Text();
            }
            int lliure = -1;
            bool hi_es = false;
            for (int i = 0; i < TIPUS_VISORS_NETSCAPE && !hi_es; ++i) {
                const auto v = valors.find(ClauTipus(i));
                const std::string tipus = v == valors.end() ? std::string() : v->second;
                if (tipus.empty()) {
                    if (lliure < 0)
                        lliure = i;
                } else if (IgualsSenseMajuscules(tipus, tipus_mime)) {
                    hi_es = true;
                }
            }
            if (!hi_es && lliure >= 0 && EscriuText(*visors, ClauTipus(lliure), tipus_mime))
                fet = 1;
        }
        Clau confianca;
        if (confianca.Crea(HKEY_CURRENT_USER, std::string(CLAU_NETSCAPE) + "\\" + SECCIO_CONFIANCA_NETSCAPE) &&
            EscriuText(*confianca, visor, "Yes"))
            fet = 1;
        return fet;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

// --- Uninstall entry -------------------------------------------------------------------

int EscriuEntradaDesinstallacio(const std::string& nom, const std::string& clau, const CadenaCami& directori,
                                const std::string& programa, const std::string& versio)
{
    try {
        Clau entrada;
        if (!entrada.Crea(HKEY_LOCAL_MACHINE, std::string(CLAU_DESINSTALLACIO) + "\\" + clau))
            return 0;
        std::string cami = programa;
        if (!directori.empty())
            AfegeixAdrecaANom(directori, cami, false);
        const std::pair<const char*, std::string> valors[] = {
            {"UninstallString", Cometes(cami) + " /UNINSTALL"},
            {"DisplayName", nom},
            {"ModifyPath", Cometes(cami)},
            {"DisplayVersion", versio},
            {"Publisher", EDITOR_SUITE},
            {"URLInfoAbout", URL_PRODUCTE},
            {"URLUpdateInfo", URL_ACTUALITZACIONS},
            {"HelpLink", URL_CONTACTE},
            {"Contact", ADRECA_CONTACTE},
        };
        for (const auto& [valor, text] : valors)
            if (!EscriuText(*entrada, valor, text))
                return 0;
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}
