// The association dialog, and the step that shows it (or applies the fixed
// rules) and then writes the table and the browsers' viewer lists.
#include <new>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/missatge.h"
#include "general/registre.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/enllac_extensions.h"
#include "inst_vxr/enllac_registre.h"
#include "inst_vxr/navegadors.h"
#include "missatges/inst_vx5.h"

namespace {

// The dialog has five fixed sets of row controls that each page reuses. With five rows the ids
// fill 100-104, 105-109 and 111-115; a sixth row would give its text id 105, which is already the
// program label of row 0.
constexpr int FILES_PAGINA = 5;
// Rounds up so that a partly filled last page counts: (31 + 5 - 1) / 5 = 7, and page 7 holds one
// record and four blank rows.
constexpr int PAGINES = (NOMBRE_EXTENSIONS + FILES_PAGINA - 1) / FILES_PAGINA;
constexpr int ID_TEXT_AJUDA = 200;
constexpr int ID_TEXT_PAGINA = 120;
constexpr int ID_ANTERIOR = 300;
constexpr int ID_SEGUENT = 301;
constexpr int ID_TOTES_VISIBLES = 121;
constexpr int ID_ORVALIS_VISIBLES = 122;
constexpr int ID_SOBREESCRIU_LOCAL = 123;

// The controls of row 0; those of row f follow, the texts one apart and the
// radio buttons ten apart.
constexpr int ID_TEXT_FILA_0 = 100;
constexpr int ID_PROGRAMA_FILA_0 = 105;
constexpr int ID_ETIQUETA_FILA_0 = 111;
constexpr int ID_OBRIR_FILA_0 = 412;
constexpr int ID_OBRIR_AMB_FILA_0 = 413;
constexpr int ID_SENSE_ENLLAC_FILA_0 = 414;
// Row 2 has its buttons at 432, 433 and 434. The three ids of a row must stay consecutive and in
// this order, because the radio marking is given only the first and the last id of the group.
constexpr int PAS_BOTONS_FILA = 10;

int IdText(int fila) { return ID_TEXT_FILA_0 + fila; }
int IdPrograma(int fila) { return ID_PROGRAMA_FILA_0 + fila; }
int IdEtiqueta(int fila) { return ID_ETIQUETA_FILA_0 + fila; }
int IdObrir(int fila) { return ID_OBRIR_FILA_0 + PAS_BOTONS_FILA * fila; }
int IdObrirAmb(int fila) { return ID_OBRIR_AMB_FILA_0 + PAS_BOTONS_FILA * fila; }
int IdSenseEnllac(int fila) { return ID_SENSE_ENLLAC_FILA_0 + PAS_BOTONS_FILA * fila; }

// What the dialog procedure keeps between messages. The table belongs to EnllacaExtensionsFitxers,
// and choices are written straight into its records; pagina counts from 1.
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

// Moves to a neighbouring page and adjusts the buttons before the rows are redrawn. The callers
// keep pagina between 1 and PAGINES.
void CanviaPagina(Finestra dialeg, EstatDialegExtensions& estat, int pagina)
{
    const int abans = estat.pagina;
    estat.pagina = pagina;
    if (pagina > abans) {
        if (abans == 1)
            ActivaControl(dialeg, ID_ANTERIOR, true);
        if (pagina == PAGINES) {
            // OK is enabled on reaching the last page and stays enabled when the user goes back.
            // It has to be enabled before it can take the focus, and the focus must leave Next
            // before Next is disabled, or the keyboard would be left on a dead button.
            ActivaControl(dialeg, IDOK, true);
            PosaFocusControl(dialeg, IDOK);
            PosaBotoPerDefecte(dialeg, IDOK);
            ActivaControl(dialeg, ID_SEGUENT, false);
        }
    } else {
        if (abans == PAGINES)
            ActivaControl(dialeg, ID_SEGUENT, true);
        if (pagina == 1) {
            // The same order as on the last page: the focus moves to Next before Previous,
            // probably just pressed, is disabled.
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
    // Starts from Explorer's present setting, so accepting without touching the box writes the
    // same value back.
    MarcaBoto(dialeg, ID_TOTES_VISIBLES, DonaExtensionsVisiblesExplorador() ? BST_CHECKED : BST_UNCHECKED);
    PosaTextControl(dialeg, ID_ORVALIS_VISIBLES, stb(0, msg::Mostrar_extensions_Orvalis_explorador));
    MarcaBoto(dialeg, ID_ORVALIS_VISIBLES, BST_CHECKED);
    PosaTextControl(dialeg, ID_SOBREESCRIU_LOCAL, stb(0, msg::Sobreescriure_configuracio_local));
    // One record with a per-user Explorer choice is enough to offer the override, which then
    // starts ticked. With none, the box is unticked and disabled, so AcceptaDialeg reads it as
    // off.
    bool aplicacio_local = false;
    for (const RegistreExtensio& r : *estat.taula)
        aplicacio_local |= (r.EstatRegistre & ESTAT_APLICACIO_EXPLORADOR) != 0;
    MarcaBoto(dialeg, ID_SOBREESCRIU_LOCAL, aplicacio_local ? BST_CHECKED : BST_UNCHECKED);
    ActivaControl(dialeg, ID_SOBREESCRIU_LOCAL, aplicacio_local);
}

// Turns the boxes into bits of the records and closes; the records themselves are written to the
// registry later, by EnllacaExtensionsFitxers. The setting for all extensions is the exception and
// is applied here.
void AcceptaDialeg(Finestra dialeg, EstatDialegExtensions& estat)
{
    const bool mostra_orvalis = EstaMarcatBoto(dialeg, ID_ORVALIS_VISIBLES) == BST_CHECKED;
    const bool sobreescriu = EstaMarcatBoto(dialeg, ID_SOBREESCRIU_LOCAL) == BST_CHECKED;
    for (RegistreExtensio& r : *estat.taula) {
        if (mostra_orvalis)
            r.EstatRegistre |= ESTAT_MOSTRA_EXTENSIO;
        // Only records that have a per-user choice get the removal bit, even when the override is
        // ticked.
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
        // Pages count from 1 and rows from 0: page 3, row 2 gives 5 * 2 + 2 = record 12.
        const size_t index = static_cast<size_t>(FILES_PAGINA * (estat.pagina - 1) + fila);
        // Past the end of the table, as for rows 1 to 4 of page 7 (indices 31 to 34), the click
        // counts as handled but changes nothing.
        if (index >= estat.taula->size())
            return true;
        RegistreExtensio& r = (*estat.taula)[index];
        // Replaces only the choice bits and keeps the low ones that say which choices are
        // disabled: 0x12 with "Open with" chosen becomes 0x22.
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
        // The shortening works on a copy, so the record keeps the full command.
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
    // Needed because the row may have been blanked before: going back from page 7 to page 6, rows
    // 1 to 4 come in disabled.
    ActivaControl(dialeg, IdObrir(fila), true);
    ActivaControl(dialeg, IdObrirAmb(fila), !(registre.ModeEnllac & ENLLAC_SENSE_OBRE_AMB));
    ActivaControl(dialeg, IdSenseEnllac(fila), !(registre.ModeEnllac & ENLLAC_SENSE_CAP));
    // Open is marked unless the choice bits say exactly one of the other two. A mode of 0x12 marks
    // Open, leaves "Open with" available and disables "No link".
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
        // The controls are shared by the pages, so without this a blank row on page 7 would still
        // show the mark of the record from page 6.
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
    if (missatge == WM_INITDIALOG) {
        // The table's state arrives as the dialog parameter and is stored first, since
        // IniciaDialeg and all later messages reach it through the window.
        PosaDadesFinestra(dialeg, l);
        IniciaDialeg(dialeg, *EstatDialeg(dialeg));
        return 1;
    }
    // Messages can arrive before WM_INITDIALOG has stored the state; they are left to the default
    // handling.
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
    // Escape and the close box also arrive as this command. Choices already made stay in the
    // table, but the caller returns before writing it.
    case IDCANCEL:
        AcabaDialeg(dialeg, IDCANCEL);
        return 1;
    default:
        return TriaEnllac(dialeg, estat, id) ? 1 : 0;
    }
}

namespace {

// The dialog's template in the catalogue's language.
const char* PlantillaDialegExtensions()
{
    // Any language other than English and Spanish gets the Catalan template.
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
    const bool controls_comuns = flags & ENLLAC_CONTROLS_COMUNS;
    std::vector<RegistreExtensio> taula = OmpleTaulaExtensions(nom_producte, programes, configuracio, controls_comuns);
    if (flags & ENLLAC_MOSTRA_DIALEG) {
        // The state can live on the stack because the modal call returns only once the dialog has
        // closed.
        EstatDialegExtensions estat{&taula, 1};
        const intptr_t resultat = DialegModal(PlantillaDialegExtensions(), DonaFinestraActiva(),
                                              GestionaDialegEnllacExtensions, reinterpret_cast<ParametreL>(&estat));
        // Cancel and a dialog that could not run (-1) both leave here, before any record is
        // applied.
        if (resultat != IDOK)
            return static_cast<int>(resultat);
    } else {
        // Without the dialog, each record keeps the default ModeEnllac it was filled with, and the
        // bits are set as if both the suite's visibility box and the override had been ticked.
        for (RegistreExtensio& r : taula) {
            r.EstatRegistre |= ESTAT_MOSTRA_EXTENSIO;
            if (r.EstatRegistre & ESTAT_APLICACIO_EXPLORADOR)
                r.EstatRegistre |= ESTAT_ESBORRA_APLICACIO;
        }
    }

    // Failures of one record leave the others to be tried.
    for (const RegistreExtensio& r : taula)
        AplicaRegistreExtensio(r);
    // The browser viewers follow the choice for vxz: they are registered for "Open with" as well
    // as for full ownership, and skipped only when the extension is left alone.
    for (const RegistreExtensio& r : taula)
        if (IgualsSenseMajuscules(r.Extensio, "vxz") && !(r.ModeEnllac & ENLLAC_CAP)) {
            RegistraVisorInternetExplorer(programes);
            RegistraVisorNetscape("vxz", controls_comuns, TIPUS_MIME_VXZ);
        }
    // The results of the single records are not collected, so IDOK means that each was tried.
    return IDOK;
}
