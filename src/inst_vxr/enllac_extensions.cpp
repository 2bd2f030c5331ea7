/*
 * Decides how the suite's file types are tied to its programs and writes or undoes that in the
 * registry. OmpleTaulaExtensions turns the constant table into records, and OmpleRegistreExtensio
 * adds to each what the system does with the type now and the mode that follows from it.
 * AplicaRegistreExtensio later acts on that mode through RegistraExtensio, then adds the secondary
 * verb to the class just registered. The registrations and the restoring functions share no
 * memory, only the backup values left in the registry, so each backup is written before the value
 * it protects is replaced.
 */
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
#include "inst_vxr/enllac_registre.h"
#include "plataforma/perfil.h"
#include "plataforma/registre_plataforma.h"
#include "missatges/inst_vx5.h"

namespace {

// Name of the backup value in two places: beside Explorer's "Application" choice, and in the
// extension's key for its previous class. Backups written under another name would no longer be
// found by the restoring functions.
constexpr const char* VALOR_COPIA = "Orvalis.bak";
// Ends in the dot, so the extension is appended without one: "vxm" gives ...\FileExts\.vxm.
constexpr const char* CLAU_FILEEXTS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.";
constexpr const char* NOTEPAD = "notepad.exe";
constexpr const char* NOTEPAD_WINDOWS = "c:\\windows\\notepad.exe";
constexpr unsigned EDIT_FLAGS_OBRIR_SEGUR = 0x10000;

// --- The table -----------------------------------------------------------------

enum class Programa { vx32, vexid, gevx, notepad, wnorbek };
enum class Titol { producte, taules, gevx, bloc_notes, calcul };
enum class VerbExtra { cap, metadades, descomprimir, excel, bloc_notes, exporta_html };
// Where the icon comes from: programa leaves the record's icon file unset, so the registration
// falls back on the program itself; vx32 names that file; cap goes with index -1; ini asks the
// system.
enum class Icona { programa, vx32, cap, ini };
enum class Prefix { cap, dt, calcul };
enum class Edicio { cap, bloc_notes, digitalitzar };

// One row of the constant table. It holds catalogue numbers and choices instead of texts and
// paths, because those depend on the catalogue and the folders known when the record is built.
struct DefinicioExtensio {
    const char* extensio;
    Programa programa;
    Titol titol;
    uint16_t descripcio;
    unsigned verbs;
    VerbExtra verb;
    const char* classe;
    Icona icona;
    // -1 means that no DefaultIcon is written. With I::ini the number here is replaced by the one
    // IconaINI finds.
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

// The verb sets of the table.
constexpr unsigned OBRE = VERBS_OBRIR_SEGUR | VERBS_CLASSE;
constexpr unsigned OBRE_IMPRIMEIX = OBRE | VERBS_IMPRESSIO;
constexpr unsigned OBRE_EDITA_IMPRIMEIX = OBRE_IMPRIMEIX | VERBS_EDICIO;
// Makes the type the one its MIME type leads back to. Several rows share application/x-rel, and
// only rel carries this flag; on a second row, the last one registered would take the entry.
constexpr unsigned MIME = VERBS_BASE_MIME;

// The row count has to equal NOMBRE_EXTENSIONS: more rows do not compile, while fewer leave zeroed
// rows whose null extension would be turned into a std::string.
constexpr DefinicioExtensio DEFINICIONS[NOMBRE_EXTENSIONS] = {
    {"vxm", P::vx32, T::producte, msg::Descripcio_fitxer_vxm, OBRE_EDITA_IMPRIMEIX, V::cap, "Orvalis.Mapa", I::programa, 0, nullptr, X::dt, E::bloc_notes},
    {"vxz", P::vx32, T::producte, msg::Descripcio_fitxer_vxz, OBRE_IMPRIMEIX | MIME, V::descomprimir, "Orvalis.MapaComprimit", I::programa, 1, "application/x-vxz", X::dt, E::cap},
    {"img", P::vx32, T::producte, msg::Descripcio_fitxer_img, OBRE_IMPRIMEIX, V::metadades, "Orvalis.Raster", I::programa, 2, nullptr, X::dt, E::cap},
    {"jpg", P::vx32, T::producte, msg::Descripcio_fitxer_jpg, OBRE_IMPRIMEIX, V::metadades, "Orvalis.RasterJPEG", I::programa, 2, "image/jpeg", X::dt, E::cap},
    {"jp2", P::vx32, T::producte, msg::Descripcio_fitxer_jp2, OBRE_IMPRIMEIX, V::metadades, "Orvalis.RasterJP2", I::programa, 2, "image/jp2", X::dt, E::cap},
    {"j2c", P::vx32, T::producte, msg::Descripcio_fitxer_j2c, OBRE_IMPRIMEIX, V::metadades, "Orvalis.RasterJ2C", I::programa, 2, "image/j2c", X::dt, E::cap},
    {"sid", P::vx32, T::producte, msg::Descripcio_fitxer_sid, OBRE_IMPRIMEIX, V::metadades, "Orvalis.RasterSID", I::programa, 2, "image/sid", X::dt, E::cap},
    {"tif", P::vx32, T::producte, msg::Descripcio_fitxer_tif, OBRE_IMPRIMEIX, V::cap, "Orvalis.RasterTIF", I::programa, 2, "image/tiff", X::dt, E::cap},
    {"BMP", P::vx32, T::producte, msg::Descripcio_fitxer_bmp, OBRE_IMPRIMEIX, V::cap, "Orvalis.RasterBMP", I::programa, 2, "image/bmp", X::dt, E::cap},
    {"pnt", P::vx32, T::producte, msg::Descripcio_fitxer_pnt, OBRE_EDITA_IMPRIMEIX, V::metadades, "Orvalis.Punts", I::programa, 3, nullptr, X::dt, E::digitalitzar},
    {"arc", P::vx32, T::producte, msg::Descripcio_fitxer_arc, OBRE_EDITA_IMPRIMEIX, V::metadades, "Orvalis.Arcs", I::programa, 5, nullptr, X::dt, E::digitalitzar},
    {"nod", P::vx32, T::producte, msg::Descripcio_fitxer_nod, OBRE_IMPRIMEIX, V::metadades, "Orvalis.Nodes", I::programa, 4, nullptr, X::dt, E::cap},
    {"pol", P::vx32, T::producte, msg::Descripcio_fitxer_pol, OBRE_IMPRIMEIX, V::metadades, "Orvalis.Poligons", I::programa, 6, nullptr, X::dt, E::cap},
    {"vec", P::vx32, T::producte, msg::Descripcio_fitxer_vec, OBRE_EDITA_IMPRIMEIX, V::metadades, "Orvalis.VectorASCII", I::programa, 9, nullptr, X::dt, E::digitalitzar},
    {"shp", P::vx32, T::producte, msg::Descripcio_fitxer_shp, OBRE_EDITA_IMPRIMEIX, V::metadades, "Orvalis.VectorASCII", I::programa, 9, nullptr, X::dt, E::digitalitzar},
    {"dbf", P::vexid, T::taules, msg::Descripcio_fitxer_dbf, OBRE | MIME, V::excel, "Orvalis.BasesDades", I::programa, 0, "application/x-dbf", X::cap, E::cap},
    {"MDB", P::vexid, T::taules, msg::Descripcio_fitxer_mdb, OBRE, V::cap, "Orvalis.Access", I::cap, -1, "application/msaccess", X::cap, E::cap},
    {"DSN", P::vexid, T::taules, msg::Descripcio_fitxer_dsn, OBRE, V::bloc_notes, "Orvalis.FontDeDades", I::cap, -1, "text/plain", X::cap, E::cap},
    {"rel", P::gevx, T::gevx, msg::Descripcio_fitxer_rel, OBRE | MIME, V::exporta_html, "Orvalis.Relacions", I::vx32, 7, "application/x-rel", X::dt, E::cap},
    {"doc", P::gevx, T::gevx, msg::Descripcio_fitxer_doc, OBRE, V::exporta_html, "Orvalis.Documentacio.Rasters", I::vx32, 10, "application/x-rel", X::dt, E::cap},
    {"dva", P::gevx, T::gevx, msg::Descripcio_fitxer_dva, OBRE, V::exporta_html, "Orvalis.Documentacio.Arcs", I::vx32, 13, "application/x-rel", X::dt, E::cap},
    {"dvt", P::gevx, T::gevx, msg::Descripcio_fitxer_dvt, OBRE, V::exporta_html, "Orvalis.Documentacio.Punts", I::vx32, 11, "application/x-rel", X::dt, E::cap},
    {"dvn", P::gevx, T::gevx, msg::Descripcio_fitxer_dvn, OBRE_IMPRIMEIX, V::exporta_html, "Orvalis.Documentacio.Nodes", I::vx32, 12, "application/x-rel", X::dt, E::cap},
    {"dvp", P::gevx, T::gevx, msg::Descripcio_fitxer_dvp, OBRE, V::exporta_html, "Orvalis.Documentacio.Poligons", I::vx32, 14, "application/x-rel", X::dt, E::cap},
    {"dvc", P::gevx, T::gevx, msg::Descripcio_fitxer_dvc, OBRE, V::exporta_html, "Orvalis.Documentacio.VectorsASCII", I::vx32, 15, "application/x-rel", X::dt, E::cap},
    {"P25", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_p25, OBRE_IMPRIMEIX, V::cap, "Orvalis.Paletes.25", I::vx32, 8, "text/plain", X::cap, E::cap},
    {"PAL", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_pal, OBRE_IMPRIMEIX, V::cap, "Orvalis.Paletes.256", I::vx32, 8, "text/plain", X::cap, E::cap},
    {"P65", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_p65, OBRE_IMPRIMEIX, V::cap, "Orvalis.Paletes.65536", I::vx32, 8, "text/plain", X::cap, E::cap},
    {"PAR", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_par, OBRE_IMPRIMEIX, V::cap, "Orvalis.Parametres", I::ini, 0, "text/plain", X::cap, E::cap},
    {"VXC", P::wnorbek, T::calcul, msg::Descripcio_fitxer_vxc, OBRE_EDITA_IMPRIMEIX, V::cap, "Orvalis.Calcul", I::ini, 0, "text/plain", X::calcul, E::bloc_notes},
    {"VRC", P::notepad, T::bloc_notes, msg::Descripcio_fitxer_vrc, OBRE_IMPRIMEIX, V::cap, "Orvalis.Reclassificacio", I::ini, 0, "text/plain", X::cap, E::cap},
};

std::string TextSenseAccelerador(uint16_t numero) { return CopiaTextSenseAccelerador(stb(0, numero)); }

// The icon of INI files, else of TXT files, else Notepad's first.
void IconaINI(std::string& fitxer, int& index)
{
    // INI is asked first and TXT only when it gives nothing; the fallback below ignores whatever a
    // failed query left in fitxer.
    long n = 0;
    if (DonaIconaAssociadaExtensio(fitxer, n, "INI") || DonaIconaAssociadaExtensio(fitxer, n, "TXT")) {
        index = static_cast<int>(n);
        return;
    }
    fitxer = NOTEPAD;
    index = 0;
}

// Resolves a row into texts, paths and commands. The record is not finished here: its state, mode,
// present program and verb list come from OmpleRegistreExtensio, which reads the fields set here.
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
    // Without the common controls the flag travels in the record, and RegistraExtensio then skips
    // the content type, the MIME entry and EditFlags.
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
    // For vx32 with the folder C:\Cfg the prefix is "/DT=C:\Cfg ", ending in the blank that parts
    // it from the file. The calcul form ends in "=" instead, so that the file name becomes that
    // option's value.
    if (d.prefix == X::dt)
        r.PrefixArguments = dt;
    else if (d.prefix == X::calcul)
        r.PrefixArguments = FormataCadena("%s /FITXERACALCULAR=", dt.c_str());
    // The head of a command line, already quoted, to which the registration appends the file: a
    // pnt gets "...\vx32.exe" /DIGITALITZAR "%1". Quoting it again would break the command.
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
        // Without a program for xls the verb has no command and is not
        // registered: it has no name either, so that the open choice's text
        // lists only the verbs the registration writes.
        std::string excel, arguments;
        // The arguments already registered for xls are kept between the program and the file, with
        // a blank added only when there are some.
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

bool PosaPerDefecte(const std::string& subclau, const std::string& text)
{
    return EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, subclau, text) == ERROR_SUCCESS;
}

// The class an extension's key names; the key itself when it names none, so
// that verbs never land on a missing name (the root of the classes).
std::string ClasseActual(const std::string& clau_extensio)
{
    // A failed read and an empty name are treated alike: the verbs then go under ".ext" itself.
    std::string classe;
    if (LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, clau_extensio, classe) != ERROR_SUCCESS || classe.empty())
        return clau_extensio;
    return classe;
}

// True for a default value that is present but empty, too. It guards descriptions that are already
// there from being replaced by the generic "... File".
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
        // With no usable value there is no bit to clear, so nothing is written.
        if (!obrir_segur)
            return true;
        valor = ValorBinariRegistre(ValorDwordRegistre(EDIT_FLAGS_OBRIR_SEGUR).dades);
    } else {
        uint32_t flags = valor.Dword();
        flags = obrir_segur ? (flags | EDIT_FLAGS_OBRIR_SEGUR) : (flags & ~EDIT_FLAGS_OBRIR_SEGUR);
        // The value goes back with the type it had: REG_DWORD stays so, and other types are
        // written as REG_BINARY.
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
    // Nothing is put between prefix and placeholder, so a prefix that needs a blank must bring it,
    // and one ending in "=" must not.
    return (prefix ? *prefix : std::string()) + "\"%1\"";
}

// The head of the edit command: the record's, else the program that opens
// TXT files, else Notepad in the Windows folder.
std::string OrdreEdicio(const RegistreExtensio& r)
{
    // The table's rows with VERBS_EDICIO name an editor and end here; the fallbacks below serve
    // records without one.
    if (r.ProgramaEdicio)
        return *r.ProgramaEdicio;
    std::string programa, arguments;
    if (DonaProgramaAssociatExtensio(programa, "txt", &arguments) && !programa.empty())
        return Cometes(programa);
    return Cometes(NOTEPAD_WINDOWS);
}

}  // namespace

// --- Building the table --------------------------------------------------------------

void OmpleRegistreExtensio(RegistreExtensio& r)
{
    // Reads the registry without writing to it. It needs Extensio, Programa, OpcionsVerbs and
    // VerbSecundari already set. When memory runs out the user is told and the record stays as far
    // as it was filled.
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
        // Nobody opens the type at present, so there is no owner to respect and no present program
        // to report.
        if (!DonaProgramaAssociatExtensio(programa, r.Extensio, &arguments) || programa.empty()) {
            r.ModeEnllac = ENLLAC_REGISTRA | ENLLAC_SENSE_OBRE_AMB;
        } else {
            // The record's Programa has no quotes, so the present one must lose its own before the
            // two can be compared.
            TreuBlancsExtrems(programa);
            TreuTotesLesCometes(programa);
            const std::string ordre = arguments.empty() ? programa : programa + " " + arguments;
            const std::string nom = DonaNomSenseAdreca(programa);
            // These three types are registered to the suite even when another program holds them;
            // the other types then get just an additional "open with" verb.
            const bool nostra = IgualsSenseMajuscules(r.Extensio, "vxz") || IgualsSenseMajuscules(r.Extensio, "vxm") ||
                                IgualsSenseMajuscules(r.Extensio, "rel");
            // Another program holds the type. A dbf opened by excel.exe differs from vexid.exe and
            // gets ENLLAC_OBRE_AMB, while a vxm opened by notepad.exe gets ENLLAC_REGISTRA.
            if (!IgualsSenseMajuscules(nom, DonaNomSenseAdreca(r.Programa))) {
                r.ProgramaActual = ordre;
                // Same program name at another path, such as D:\Old\vx32.exe against
                // C:\New\vx32.exe. Notepad is left out because its record holds the bare name,
                // which a full path would never equal.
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
                // The type already opens with the record's program, so ProgramaActual stays empty
                // and registering merely renews the entries.
                r.ModeEnllac = ENLLAC_REGISTRA | ENLLAC_SENSE_OBRE_AMB;
            }
        }

        // Lists the verbs in the order the registration writes them: a pnt shows open, edit, print
        // and then metadata. The same option bits steer both, so the text and the registry must
        // change together.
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
        // The trailing blank is part of the prefix: ArgumentFitxer sets the file placeholder
        // directly after it.
        const std::string dt = FormataCadena("/DT=%s ", directori.c_str());
        taula.reserve(NOMBRE_EXTENSIONS);
        for (const DefinicioExtensio& d : DEFINICIONS) {
            // The record is stored first and completed in place, since the second step reads what
            // the first one set.
            taula.push_back(RegistreDeDefinicio(d, nom_producte, programes, dt, controls_comuns));
            OmpleRegistreExtensio(taula.back());
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
    // After a lack of memory the table may hold fewer than NOMBRE_EXTENSIONS records, so callers
    // should go by its size.
    return taula;
}

// --- Writing a record -------------------------------------------------------------

int DesaIEsborraAplicacioFileExts(const std::string& extensio, bool desa)
{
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
}

// Counterpart of DesaIEsborraAplicacioFileExts. No key or no backup is success with nothing done.
int RestauraAplicacioFileExts(const std::string& extensio)
{
    Clau clau;
    if (!clau.Obre(HKEY_CURRENT_USER, CLAU_FILEEXTS + extensio))
        return 1;
    ValorRegistre copia;
    if (LlegeixValorRegistre(*clau, VALOR_COPIA, copia) != ERROR_SUCCESS || copia.Text().empty())
        return 1;
    if (EscriuValorRegistre(*clau, "Application", copia) != ERROR_SUCCESS)
        return 0;
    // The copy is removed only after it has been written back, so a failed write leaves it for
    // another try.
    return EsborraValorRegistre(*clau, VALOR_COPIA) == ERROR_SUCCESS;
}

// Writes under the suite's own class when VERBS_CLASSE is set, otherwise adds verbs to the class
// now in force. It stops at the first required write that fails and returns 0, leaving the earlier
// ones in place.
int RegistraExtensio(const RegistreExtensio& r)
{
    const std::string k = "." + r.Extensio;
    const bool propia = r.OpcionsVerbs & VERBS_CLASSE;
    const bool controls_comuns = !(r.OpcionsVerbs & VERBS_SENSE_CONTROLS_COMUNS);

    // The outcome is not tested: an Explorer choice that cannot be set aside does not stop the
    // registration.
    if (r.EstatRegistre & ESTAT_ESBORRA_APLICACIO)
        DesaIEsborraAplicacioFileExts(r.Extensio, true);

    std::string n;
    if (!propia) {
        n = ClasseActual(k);
    } else {
        // An own class without a name would put the verbs at the root of the classes, so the
        // record is refused before anything is written to the classes.
        if (!r.ClasseProgID || r.ClasseProgID->empty())
            return 0;
        n = *r.ClasseProgID;
        Clau clau;
        if (!clau.Crea(HKEY_CLASSES_ROOT, k))
            return 0;
        // Saved before the default is overwritten, and not when it already is our class. If .jpg
        // named "jpegfile", the first run stores that; a second run finds Orvalis.RasterJPEG and
        // leaves the backup alone. A failed save stops here, with the old class still in force.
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
        // A description in the record replaces the one in the class; without one, "vxm File" and
        // the like are written only if the class has no default value.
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
    // The shell goes by the presence of this value, so its text is empty.
    if ((r.EstatRegistre & ESTAT_MOSTRA_EXTENSIO) && !EscriuText(*classe, "AlwaysShowExt", ""))
        return 0;

    if (propia) {
        if (controls_comuns && !PosaEditFlags(*classe, r.OpcionsVerbs & VERBS_OBRIR_SEGUR))
            return 0;
        // The icon index follows the file after a comma: the img row gives "...\vx32.exe,2".
        // Without its own icon file the program's path is used.
        if (r.IndexIcona != -1 &&
            !PosaPerDefecte(n + "\\DefaultIcon",
                            (r.ProgramaIcona ? *r.ProgramaIcona : r.Programa) + FormataCadena(",%d", r.IndexIcona)))
            return 0;
        // win.ini serves old shells only: a failure there is no failure of the registration.
        EscriuCadenaPerfil("Extensions", r.Extensio, ProgramaWinIni(r.Programa) + " ^." + r.Extensio);
        // The command becomes the quoted program, the prefix and the file, for example
        // "C:\Orv\vx32.exe" /DT=C:\Cfg "%1". The quotes around %1 keep a path with blanks as one
        // argument.
        if (!PosaPerDefecte(n + "\\shell\\open", stb(0, msg::Verb_obrir)) ||
            !PosaPerDefecte(n + "\\shell\\open\\command",
                            Cometes(r.Programa) + " " + ArgumentFitxer(r.PrefixArguments)))
            return 0;
    }
    // The key name carries the program's title, so this verb stands beside the class's own "open"
    // without replacing it.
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
    // Same line as for opening, with /p before the prefix.
    if (r.OpcionsVerbs & VERBS_IMPRESSIO) {
        if (!PosaPerDefecte(n + "\\shell\\print", stb(0, msg::Verb_imprimir)) ||
            !PosaPerDefecte(n + "\\shell\\print\\command",
                            Cometes(r.Programa) + " /p " + ArgumentFitxer(r.PrefixArguments)))
            return 0;
    }
    return 1;
}

// Adds one verb to whatever class the extension names now, so it has to run after RegistraExtensio
// for the verb to land in the suite's class.
int RegistraVerbSecundariExtensio(const std::string& extensio, const std::string& ordre, const std::string& verb)
{
    const std::string k = "." + extensio;
    std::string n;
    {
        Clau clau;
        if (!clau.Crea(HKEY_CLASSES_ROOT, k))
            return 0;
        ValorRegistre valor;
        // An extension without a default value gets a class of its own, "abc" giving "abcfile". A
        // default that is present but empty is kept, and the verb goes under the extension's key.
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
    // The verb's text serves both as key name and as caption, so one registered in another
    // language adds a key and does not replace the former one.
    const std::string clau_verb = n + "\\shell\\" + verb;
    return PosaPerDefecte(clau_verb, verb) && PosaPerDefecte(clau_verb + "\\command", ordre);
}

// The modes are tested in a fixed order: ENLLAC_CAP wins over the rest, and ENLLAC_REGISTRA over
// ENLLAC_OBRE_AMB. 0 means either that nothing was to be done or that a write failed.
int AplicaRegistreExtensio(const RegistreExtensio& registre)
{
    if (registre.ModeEnllac & ENLLAC_CAP)
        return 0;
    if (registre.ModeEnllac & ENLLAC_REGISTRA) {
        if (!RegistraExtensio(registre))
            return 0;
        // Both name and command are needed; the Excel verb has neither when no program opens xls,
        // and the main registration alone then counts as success.
        if (registre.OrdreVerbSecundari && registre.VerbSecundari)
            return RegistraVerbSecundariExtensio(registre.Extensio, *registre.OrdreVerbSecundari,
                                                 *registre.VerbSecundari);
        return 1;
    }
    if (registre.ModeEnllac & ENLLAC_OBRE_AMB) {
        // The present owner's class stays and opens the type once the
        // user's Explorer choice is set aside (saved, so it can come back).
        RegistreExtensio obre_amb = registre;
        // Works on a copy, so the caller's record keeps its full set. Dropping VERBS_CLASSE is
        // what makes RegistraExtensio look up the present class and leave its open command, icon
        // and description alone.
        obre_amb.OpcionsVerbs = (obre_amb.OpcionsVerbs & ~(VERBS_CLASSE | VERBS_EDICIO | VERBS_IMPRESSIO)) |
                                VERBS_OBRE_AMB;
        obre_amb.ClasseProgID.reset();
        obre_amb.IndexIcona = -1;
        obre_amb.Descripcio.reset();
        obre_amb.TipusMIME.reset();
        return RegistraExtensio(obre_amb);
    }
    return 0;
}

// --- Restoring -----------------------------------------------------------------------

int RestauraEnllacExtensio(const std::string& extensio)
{
    int resultat = RestauraAplicacioFileExts(extensio);
    Clau clau;
    if (!clau.Obre(HKEY_CLASSES_ROOT, "." + extensio))
        return resultat;
    const std::string anterior = TextValor(*clau, VALOR_COPIA);
    // No backup means that no other class was replaced, so the extension's key is left as it is.
    if (anterior.empty())
        return resultat;
    // Written back before the backup is deleted: if the write fails, the test ends there and the
    // backup survives. The keys of the suite's classes are not touched here.
    if (!EscriuText(*clau, "", anterior) || EsborraValorRegistre(*clau, VALOR_COPIA) != ERROR_SUCCESS)
        return 0;
    return resultat;
}

void RestauraEnllacosExtensions()
{
    // Goes by the same table as the registration, so a row taken out of it would no longer be
    // restored. Results are ignored, and one failing type does not hold up the rest.
    for (const DefinicioExtensio& d : DEFINICIONS)
        RestauraEnllacExtensio(d.extensio);
}
