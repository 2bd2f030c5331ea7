/*
 * Runs one dialog in two ways: on the organisation read from a parameter file, or on a record in
 * the caller's memory. On WM_INITDIALOG each entry procedure fills a heap state, and Comenca
 * attaches it to the window; later messages reach it through GestionaDialeg until WM_DESTROY frees
 * it. Between commands the controls hold the newest text, so a command first reads them into the
 * state's record, then changes the index or the list, and finally shows the record again. Accepta
 * alone carries the result out of the dialog, choosing the target by whether the state has a
 * caller's record.
 */
#include "inst_vxr/dades_organisme.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dbf/param_rel.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "missatges/metadata.h"

namespace {

constexpr const char* SECCIO_ORGANISME = "ORGANISME";

// Controls of DLG_DADES_ORGANISME.
constexpr int ID_EXPLICACIO = 1001;
constexpr int ID_ETIQUETA_NOM_INDIVIDUAL = 1004;
constexpr int ID_NOM_INDIVIDUAL = 1005;
constexpr int ID_ETIQUETA_CARREC = 1006;
constexpr int ID_CARREC = 1007;
constexpr int ID_ETIQUETA_NOM_ORGANISME = 1008;
constexpr int ID_NOM_ORGANISME = 1009;
constexpr int ID_MARC_RECURSOS = 1010;
constexpr int ID_COMPTADOR = 1011;
constexpr int ID_ANTERIOR = 1012;
constexpr int ID_SEGUENT = 1013;
constexpr int ID_AFEGEIX = 1014;
constexpr int ID_ESBORRA = 1015;
constexpr int ID_ETIQUETA_ADRECA = 1016;
constexpr int ID_ADRECA = 1017;
constexpr int ID_ETIQUETA_FUNCIO = 1018;
constexpr int ID_FUNCIO = 1019;

// What one running dialog keeps: its own record, the resource shown and where
// OK puts the record (the parameter file, or the caller's record).
struct EstatDialegOrganisme {
    DadesOrganisme organisme;
    // Stays 0 when the list is empty, so it has to be checked against the list's size before use.
    size_t index = 0;
    // Empty when the dialog edits a caller's record.
    std::string fitxer;
    // Not owned; null in the parameter-file mode. Accepta writes through it, so the record must
    // outlive the dialog.
    DadesOrganisme* desti = nullptr;
    // Per resource: added here and no function chosen for it yet. Only such a
    // resource shows no function; a stored one shows its own, "Unknown" too.
    std::vector<bool> nous;
};

// Null before Comenca has attached the state and again once WM_DESTROY has cleared it, so callers
// test the result.
EstatDialegOrganisme* Estat(Finestra dialeg)
{
    return reinterpret_cast<EstatDialegOrganisme*>(DonaDadesFinestra(dialeg));
}

void PosaText(Finestra dialeg, int id, uint16_t missatge) { PosaTextControl(dialeg, id, stb(0, missatge)); }

void PosaEtiqueta(Finestra dialeg, int id, uint16_t missatge)
{
    PosaTextControl(dialeg, id, stb(0, missatge) + ":");
}

void IniciaDialeg(Finestra dialeg, const EstatDialegOrganisme& estat)
{
    PosaTextFinestra(dialeg, stb(0, msg::Edicio_organisme));
    PosaText(dialeg, IDOK, msg::D_acord);
    PosaText(dialeg, IDCANCEL, msg::Cancela);
    PosaText(dialeg, ID_EXPLICACIO, msg::Us_dades_organisme);
    PosaEtiqueta(dialeg, ID_ETIQUETA_NOM_INDIVIDUAL, msg::Nom_individual);
    PosaEtiqueta(dialeg, ID_ETIQUETA_CARREC, msg::Carrec);
    PosaEtiqueta(dialeg, ID_ETIQUETA_NOM_ORGANISME, msg::Nom_organisme);
    PosaEtiqueta(dialeg, ID_ETIQUETA_ADRECA, msg::Adreca_URL);
    PosaEtiqueta(dialeg, ID_ETIQUETA_FUNCIO, msg::Funcio_URL);
    for (int id : {ID_NOM_INDIVIDUAL, ID_CARREC, ID_NOM_ORGANISME})
        LimitaTextControl(dialeg, id, MIDA_NOM_ORGANISME - 1);
    LimitaTextControl(dialeg, ID_ADRECA, MAX_LINKAGE_LLEGIT);
    PosaText(dialeg, ID_MARC_RECURSOS, msg::Recursos_en_linia);
    PosaTextControl(dialeg, ID_AFEGEIX, CopiaTextSenseAccelerador(stb(0, msg::Afegir)));
    PosaTextControl(dialeg, ID_ESBORRA, CopiaTextSenseAccelerador(stb(0, msg::Esborrar)));

    BuidaLlista(dialeg, ID_FUNCIO);
    // The position in this list is stored as the function's code and used to select it again, so
    // the entries must stay in the table's order.
    for (const EntradaLlistaCodis& funcio : CodisFuncioEnLinia)
        AfegeixElementLlista(dialeg, ID_FUNCIO, stb(0, funcio.missatge));
    ActivaControl(dialeg, ID_ANTERIOR, false);
    ActivaControl(dialeg, ID_SEGUENT, false);
    ActivaControl(dialeg, ID_FUNCIO, false);
    // Addresses become editable once the user adds a resource.
    PosaNomesLecturaControl(dialeg, ID_ADRECA, true);
    MostraDadesOrganismeDialeg(dialeg, estat.organisme, estat.index);
}

// Must run before the index changes: the controls still show the old resource, and reading them
// later would write its address into another one.
void LlegeixNomsIRecurs(Finestra dialeg, EstatDialegOrganisme& estat)
{
    LlegeixDadesOrganismeDialeg(dialeg, estat.organisme);
    LlegeixRecursEnLiniaDialeg(dialeg, estat.organisme, estat.index);
}

// Saves what the controls hold, appends an empty resource marked as new and shows it. If memory
// runs out while the list grows, the index stays on the resource shown before.
void Afegeix(Finestra dialeg, EstatDialegOrganisme& estat)
{
    std::vector<RecursEnLinia>& recursos = estat.organisme.RecursosEnLinia;
    LlegeixDadesOrganismeDialeg(dialeg, estat.organisme);
    // Nothing sets the control back to read-only, so from the first addition on the addresses of
    // stored resources can be edited too.
    PosaNomesLecturaControl(dialeg, ID_ADRECA, false);
    if (!recursos.empty())
        LlegeixRecursEnLiniaDialeg(dialeg, estat.organisme, estat.index);
    try {
        // Brings the marks level with the list, so that the mark pushed next gets the new
        // resource's index: with two stored resources it becomes nous[2].
        estat.nous.resize(recursos.size(), false);
        recursos.emplace_back();
        estat.nous.push_back(true);
        estat.index = recursos.size() - 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
    MostraDadesOrganismeDialeg(dialeg, estat.organisme, estat.index);
}

// Only the names are read back, since the resource shown is about to go. Its mark is erased with
// it; otherwise the marks of the later resources would be off by one.
void Esborra(Finestra dialeg, EstatDialegOrganisme& estat)
{
    std::vector<RecursEnLinia>& recursos = estat.organisme.RecursosEnLinia;
    LlegeixDadesOrganismeDialeg(dialeg, estat.organisme);
    if (estat.index < recursos.size()) {
        recursos.erase(recursos.begin() + static_cast<std::ptrdiff_t>(estat.index));
        if (estat.index < estat.nous.size())
            estat.nous.erase(estat.nous.begin() + static_cast<std::ptrdiff_t>(estat.index));
        // The next resource moves into the freed place; only after removing the last one does the
        // index step back. Of three with index 2, two remain and the index becomes 1; removing a
        // sole resource leaves index 0 and an empty list.
        if (estat.index >= recursos.size() && estat.index > 0)
            --estat.index;
    }
    MostraDadesOrganismeDialeg(dialeg, estat.organisme, estat.index);
}

void Accepta(Finestra dialeg, EstatDialegOrganisme& estat)
{
    LlegeixNomsIRecurs(dialeg, estat);
    if (estat.desti) {
        // A move cannot fail, so the caller's record is never left half-copied.
        *estat.desti = std::move(estat.organisme);
    } else {
        EscriuOrganisme(estat.organisme, SECCIO_ORGANISME, estat.fitxer, INDEX_ROL_DESCONEGUT);
        EscriuCadenaINI(nullptr, nullptr, nullptr, estat.fitxer);  // the file is written now, not at exit
        ReiniciaOrganismeUsuari();  // later callers read what was saved
    }
    AcabaDialeg(dialeg, IDOK);
}

intptr_t Ordre(Finestra dialeg, EstatDialegOrganisme& estat, ParametreW w)
{
    // Edit and list controls send WM_COMMAND too, when their text or selection changes; only
    // clicks are acted on.
    if (ParaulaAlta(w) != BN_CLICKED)
        return 0;
    switch (ParaulaBaixa(w)) {
    case ID_ANTERIOR:
    case ID_SEGUENT:
        LlegeixNomsIRecurs(dialeg, estat);
        // Written as index + 1 < size because size - 1 would wrap round to a huge number for an
        // empty list.
        if (ParaulaBaixa(w) == ID_ANTERIOR && estat.index > 0)
            --estat.index;
        else if (ParaulaBaixa(w) == ID_SEGUENT && estat.index + 1 < estat.organisme.RecursosEnLinia.size())
            ++estat.index;
        MostraDadesOrganismeDialeg(dialeg, estat.organisme, estat.index);
        return 1;
    case ID_AFEGEIX: Afegeix(dialeg, estat); return 1;
    case ID_ESBORRA: Esborra(dialeg, estat); return 1;
    case IDOK: Accepta(dialeg, estat); return 1;
    case IDCANCEL: AcabaDialeg(dialeg, IDCANCEL); return 1;
    }
    return 0;
}

// The procedure once the state is made: commands, and the state's end.
intptr_t GestionaDialeg(Finestra dialeg, unsigned missatge, ParametreW w)
{
    EstatDialegOrganisme* estat = Estat(dialeg);
    if (!estat)
        return 0;
    if (missatge == WM_DESTROY) {
        // Cleared before the delete, so that a message arriving later finds no state instead of a
        // freed one.
        PosaDadesFinestra(dialeg, 0);
        delete estat;
        return 1;
    }
    if (missatge == WM_COMMAND)
        return Ordre(dialeg, *estat, w);
    return 0;
}

// Keeps the state with the dialog and sets the dialog up.
void Comenca(Finestra dialeg, std::unique_ptr<EstatDialegOrganisme> estat)
{
    // Resources that come with the record count as stored, so their functions are shown from the
    // start.
    estat->nous.assign(estat->organisme.RecursosEnLinia.size(), false);
    PosaDadesFinestra(dialeg, reinterpret_cast<intptr_t>(estat.get()));
    // The state must be attached before this call, because showing a resource looks up its mark
    // through the window. From the release on, WM_DESTROY is what frees it.
    IniciaDialeg(dialeg, *estat.release());
}

// A resource added in this dialog whose function is still to be chosen.
bool EsRecursNou(Finestra dialeg, size_t index)
{
    const EstatDialegOrganisme* estat = Estat(dialeg);
    return estat && index < estat->nous.size() && estat->nous[index];
}

}  // namespace

// An index past the end is allowed and gives the empty view, "0/0" with the resource controls off.
// Index 0 of three gives "1/3", with only the next button on.
void MostraDadesOrganismeDialeg(Finestra dialeg, const DadesOrganisme& organisme, size_t index)
{
    PosaTextControl(dialeg, ID_NOM_INDIVIDUAL, organisme.IndividualName);
    PosaTextControl(dialeg, ID_CARREC, organisme.PositionName);
    PosaTextControl(dialeg, ID_NOM_ORGANISME, organisme.OrganisationName);
    ActivaControl(dialeg, ID_AFEGEIX, true);

    const size_t n = organisme.RecursosEnLinia.size();
    const bool amb_recurs = index < n;
    ActivaControl(dialeg, ID_ADRECA, amb_recurs);
    ActivaControl(dialeg, ID_FUNCIO, amb_recurs);
    ActivaControl(dialeg, ID_ESBORRA, amb_recurs);
    ActivaControl(dialeg, ID_ANTERIOR, amb_recurs && index > 0);
    ActivaControl(dialeg, ID_SEGUENT, amb_recurs && index + 1 < n);
    if (!amb_recurs) {
        PosaTextControl(dialeg, ID_COMPTADOR, "0/0");
        PosaTextControl(dialeg, ID_ADRECA, "");
        SeleccionaElementLlista(dialeg, ID_FUNCIO, -1);
        return;
    }
    const RecursEnLinia& recurs = organisme.RecursosEnLinia[index];
    PosaTextControl(dialeg, ID_COMPTADOR, std::to_string(index + 1) + "/" + std::to_string(n));
    PosaTextControl(dialeg, ID_ADRECA, recurs.linkage);
    // A new resource shows no choice, so that it asks for one; a stored one
    // shows its function, "Unknown" included.
    const bool amb_funcio = !EsRecursNou(dialeg, index) && recurs.function < NOMBRE_CODIS_FUNCIO_EN_LINIA;
    // A stored code beyond the known functions also leaves the list without a selection.
    SeleccionaElementLlista(dialeg, ID_FUNCIO, amb_funcio ? recurs.function : -1);
}

int LlegeixRecursEnLiniaDialeg(Finestra dialeg, DadesOrganisme& organisme, size_t index)
{
    if (index >= organisme.RecursosEnLinia.size())
        return 0;
    RecursEnLinia& recurs = organisme.RecursosEnLinia[index];
    recurs.linkage = DonaTextControl(dialeg, ID_ADRECA, MAX_LINKAGE_LLEGIT);
    const int funcio = DonaSeleccioLlista(dialeg, ID_FUNCIO);
    // A list without a selection gives a negative position, which must not reach the cast to
    // uint8_t below.
    if (funcio < 0 || funcio >= static_cast<int>(NOMBRE_CODIS_FUNCIO_EN_LINIA)) {
        MostraMissatgeAmbTipus(dialeg, stb(0, msg::Cal_triar_una_opcio) + " (" + stb(0, msg::Funcio_URL) + ")",
                               nullptr, MB_OK | MB_ICONWARNING, IDOK);
        return 1;
    }
    recurs.function = static_cast<uint8_t>(funcio);
    // Once a function is chosen the resource counts as stored, and showing it again selects that
    // function.
    if (EstatDialegOrganisme* estat = Estat(dialeg); estat && index < estat->nous.size())
        estat->nous[index] = false;
    return 0;
}

void LlegeixDadesOrganismeDialeg(Finestra dialeg, DadesOrganisme& organisme)
{
    organisme.IndividualName = DonaTextControl(dialeg, ID_NOM_INDIVIDUAL, MIDA_NOM_ORGANISME - 1);
    organisme.PositionName = DonaTextControl(dialeg, ID_CARREC, MIDA_NOM_ORGANISME - 1);
    organisme.OrganisationName = DonaTextControl(dialeg, ID_NOM_ORGANISME, MIDA_NOM_ORGANISME - 1);
}

intptr_t GestionaDialegDadesOrganisme(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge != WM_INITDIALOG)
        return GestionaDialeg(dialeg, missatge, w);
    const char* fitxer = reinterpret_cast<const char*>(l);
    if (!fitxer || !*fitxer) {
        AcabaDialeg(dialeg, IDCANCEL);  // no file to read or save
        return 1;
    }
    auto estat = std::make_unique<EstatDialegOrganisme>();
    // The path is copied here, so the caller's string is needed only during WM_INITDIALOG.
    estat->fitxer = fitxer;
    estat->organisme = DonaOrganismeUsuari(estat->fitxer, INDEX_ROL_DESCONEGUT);
    Comenca(dialeg, std::move(estat));
    return 1;
}

intptr_t GestionaDialegDadesOrganismeMetaDades(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge != WM_INITDIALOG)
        return GestionaDialeg(dialeg, missatge, w);
    auto* desti = reinterpret_cast<DadesOrganisme*>(l);
    if (!desti) {
        AcabaDialeg(dialeg, IDCANCEL);
        return 1;
    }
    auto estat = std::make_unique<EstatDialegOrganisme>();
    estat->desti = desti;
    // A copy without its resources must not replace the caller's on OK.
    if (CopiaOrganisme(*desti, estat->organisme) != 0) {
        // The window has not been given the state yet, so the unique_ptr frees it on return.
        AcabaDialeg(dialeg, IDCANCEL);
        return 1;
    }
    Comenca(dialeg, std::move(estat));
    return 1;
}
