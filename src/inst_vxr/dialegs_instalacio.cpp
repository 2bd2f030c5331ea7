/*
 * Runs the installer's question dialogs for language, install type, options and folders, and
 * stores the answers in the shared Instalacio object. The location chosen in the type dialog
 * decides which folder fields are filled and checked later. Folder fields and
 * Instalacio.Directoris are kept in step both ways: an edit is read from its field, a parameter
 * file or the default sub-folders give new data folders, and these go back to the fields. At OK
 * the folders are checked, with a trial write where asked, and the last refused one is kept for
 * the caller.
 */
#include "inst_vxr/dialegs_instalacio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <set>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/portada.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/configuracio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "vxz/contencio.h"
#include "missatges/inst_vx5.h"

namespace {

struct EstatDialegsInstalacio {
    // The folder dialog ignores the change notifications of its own set-up.
    bool DirectorisInicialitzat = false;
    // The last folder the checks at OK refused.
    std::string DirectoriRefusat;
    // The folders of another user's parameter file already told of (its
    // name, the key and the value): the proposal is made again at each
    // change of a field.
    std::set<std::string> CarpetesAlienesDites;
};
// One instance serves the whole run: DirectorisInicialitzat restarts with each folder dialog,
// while the refused folder and the folders already told of outlast a dialog and are cleared by
// ReiniciaDialegsInstalacio.
EstatDialegsInstalacio DialegsInstalacio;

// Controls of the dialog templates (recursos/dialegs), by dialog.
// Language.
constexpr int ID_MARC_IDIOMA = 104;
// The three language ids must stay consecutive: the click handler accepts the range ID_CATALA to
// ID_ANGLES, and the radio group is marked by its first and last id.
constexpr int ID_CATALA = 101;
constexpr int ID_CASTELLA = 102;
constexpr int ID_ANGLES = 103;
// Folders: each label, field and browse button.
constexpr int ID_ETIQUETA_PAQUETS = 600;
constexpr int ID_CAMP_PAQUETS = 601;
constexpr int ID_EXPLORA_PAQUETS = 602;
constexpr int ID_ETIQUETA_PROGRAMES = 603;
constexpr int ID_CAMP_PROGRAMES = 604;
constexpr int ID_EXPLORA_PROGRAMES = 605;
constexpr int ID_ETIQUETA_PALETES_SERVIDOR = 606;
constexpr int ID_CAMP_PALETES_SERVIDOR = 607;
constexpr int ID_EXPLORA_PALETES_SERVIDOR = 608;
constexpr int ID_ETIQUETA_SIMBOLS_SERVIDOR = 609;
constexpr int ID_CAMP_SIMBOLS_SERVIDOR = 610;
constexpr int ID_EXPLORA_SIMBOLS_SERVIDOR = 611;
constexpr int ID_ETIQUETA_PLANTILLES_SERVIDOR = 612;
constexpr int ID_CAMP_PLANTILLES_SERVIDOR = 613;
constexpr int ID_EXPLORA_PLANTILLES_SERVIDOR = 614;
constexpr int ID_ETIQUETA_CONFIGURACIO = 615;
constexpr int ID_CAMP_CONFIGURACIO = 616;
constexpr int ID_EXPLORA_CONFIGURACIO = 617;
constexpr int ID_MARC_CONFIGURACIO = 620;
constexpr int ID_ETIQUETA_MAPES = 621;
constexpr int ID_CAMP_MAPES = 622;
constexpr int ID_EXPLORA_MAPES = 623;
constexpr int ID_MARC_LLOC_PALETES = 630;
constexpr int ID_AL_SERVIDOR = 631;
constexpr int ID_AL_CLIENT = 632;
// The local palettes, symbols and templates: labels, fields and buttons from
// the first label to the last button.
constexpr int ID_ETIQUETA_PALETES = 635;
constexpr int ID_CAMP_PALETES = 636;
constexpr int ID_EXPLORA_PALETES = 637;
constexpr int ID_ETIQUETA_SIMBOLS = 638;
constexpr int ID_CAMP_SIMBOLS = 639;
constexpr int ID_EXPLORA_SIMBOLS = 640;
constexpr int ID_ETIQUETA_PLANTILLES = 641;
constexpr int ID_CAMP_PLANTILLES = 642;
constexpr int ID_EXPLORA_PLANTILLES = 643;
// Install type (its type buttons are the TIPUS_* results).
constexpr int ID_TEXT_TIPUS = 704;
// Consecutive ids again: MarcaBotoRadio gets the local and server ids as the ends of the group, so
// the network client's id has to lie between them.
constexpr int ID_UBICACIO_LOCAL = 716;
constexpr int ID_UBICACIO_CLIENT_XARXA = 717;
constexpr int ID_UBICACIO_SERVIDOR = 718;
constexpr int ID_MARC_ACTUALITZACIO = 719;
constexpr int ID_TEXT_INSTAL_LAR = 720;
constexpr int ID_MARC_DESINSTAL_LACIO = 721;
constexpr int ID_TEXT_TANCAR_APLICACIONS = 725;
constexpr int ID_TEXT_DESINSTAL_LAR = 726;
// Options.
constexpr int ID_OPCIO_COPIA = 710;
constexpr int ID_OPCIO_CONFIGURACIO = 711;
constexpr int ID_OPCIO_EXTENSIONS = 712;
constexpr int ID_OPCIO_ACCESSOS = 713;

constexpr const char* SECCIO_PRODUCTE = "Orvalis";
// The short form of the product in the choosers' titles.
constexpr const char* FORMA_CURTA = "VX";

void PosaText(Finestra dialeg, int id, uint16_t missatge) { PosaTextControl(dialeg, id, stb(0, missatge)); }

void PosaTextAmbProducte(Finestra dialeg, int id, uint16_t missatge)
{
    PosaTextControl(dialeg, id, FormataStb(missatge, Instalacio.NomProducte.c_str()));
}

std::string TextCamp(Finestra dialeg, int id) { return DonaTextControl(dialeg, id, MAX_CAMI); }

// WM_COMMAND packs the control id in the low word of w and the notification code in the high word,
// so one w tells both which control spoke and what happened to it.
unsigned IdOrdre(ParametreW w) { return ParaulaBaixa(w); }
bool EsClic(ParametreW w) { return ParaulaAlta(w) == BN_CLICKED; }
bool EsCanvi(ParametreW w) { return ParaulaAlta(w) == EN_CHANGE; }

// --- Language ---

int RadioIdioma(int idioma)
{
    // A language that is neither Catalan nor Spanish falls to the English button, so the group has
    // a marked button whatever the stored value.
    return idioma == IDIOMA_CATALA ? ID_CATALA : idioma == IDIOMA_CASTELLA ? ID_CASTELLA : ID_ANGLES;
}

// --- Install type and options ---

void PosaOpcions(uint8_t copia, uint8_t configuracio, uint8_t extensions, uint8_t accessos)
{
    // The values are not plain yes and no: the typical install stores 1 in the last three, the
    // complete one 2, and the options dialog 2 or 0. The file copy gets 0 or 1 from the callers
    // here.
    Instalacio.OpcioCopiaFitxers = copia;
    Instalacio.OpcioConfiguracio = configuracio;
    Instalacio.OpcioExtensions = extensions;
    Instalacio.OpcioAccessosDirectes = accessos;
}

// The OK is posted, not handled at once, so the dialog ends through the same IDOK case as a real
// click. That case stores the location and removes the options it rules out; ending the dialog
// directly would skip both.
void PostaOK(Finestra dialeg) { PosaMissatgeCua(dialeg, WM_COMMAND, FesParametreW(IDOK, BN_CLICKED), 0); }

uint8_t UbicacioDelsRadios(Finestra dialeg)
{
    // With neither of these two radios marked the answer is a local install, whether or not the
    // local button itself is marked.
    if (EstaMarcatBoto(dialeg, ID_UBICACIO_CLIENT_XARXA))
        return UBICACIO_CLIENT_XARXA;
    if (EstaMarcatBoto(dialeg, ID_UBICACIO_SERVIDOR))
        return UBICACIO_SERVIDOR;
    return UBICACIO_LOCAL;
}

// Each location sets the four install buttons anew, so a change of location undoes what the
// earlier one disabled. The two uninstall buttons are not touched.
void ActivaTipus(Finestra dialeg, bool tipica, bool personalitzada, bool completa, bool actualitza)
{
    ActivaControl(dialeg, TIPUS_TIPICA, tipica);
    ActivaControl(dialeg, TIPUS_PERSONALITZADA, personalitzada);
    ActivaControl(dialeg, TIPUS_COMPLETA, completa);
    ActivaControl(dialeg, TIPUS_ACTUALITZA_FITXERS, actualitza);
}

void IniciaDialegTipus(Finestra dialeg)
{
    PosaText(dialeg, ID_TEXT_TANCAR_APLICACIONS, msg::Tancar_aplicacions_abans_actualitzar);
    PosaText(dialeg, IDCANCEL, msg::Cancela);
    PosaText(dialeg, TIPUS_TIPICA, msg::Instalacio_tipica);
    PosaText(dialeg, TIPUS_PERSONALITZADA, msg::Instalacio_personalitzada);
    PosaText(dialeg, TIPUS_COMPLETA, msg::Instalacio_completa);
    PosaText(dialeg, TIPUS_ACTUALITZA_FITXERS, msg::Actualitzar_fitxers);
    PosaText(dialeg, ID_MARC_ACTUALITZACIO, msg::Instalacio_actualitzacio);
    PosaText(dialeg, ID_MARC_DESINSTAL_LACIO, msg::Desinstalacio);
    PosaText(dialeg, TIPUS_DESINSTALA_COMPLETA, msg::Instalacio_completa);
    PosaText(dialeg, TIPUS_ESBORRA_FITXERS, msg::Esborrar_fitxers);
    PosaTextAmbProducte(dialeg, ID_TEXT_INSTAL_LAR, msg::Trieu_boto_instal_lar_s);
    PosaTextAmbProducte(dialeg, ID_TEXT_DESINSTAL_LAR, msg::Trieu_boto_desinstal_lar_s);
    PosaText(dialeg, ID_TEXT_TIPUS, msg::Escolliu_tipus_instalacio);
    PosaText(dialeg, ID_UBICACIO_CLIENT_XARXA, msg::Ubicacio_client_xarxa);
    PosaText(dialeg, ID_UBICACIO_SERVIDOR, msg::Ubicacio_servidor);
    PosaText(dialeg, ID_UBICACIO_LOCAL, msg::Ubicacio_local);
    PosaBotoPerDefecte(dialeg, TIPUS_COMPLETA);
    PosaFocusControl(dialeg, TIPUS_COMPLETA);
    MarcaBotoRadio(dialeg, ID_UBICACIO_LOCAL, ID_UBICACIO_SERVIDOR, ID_UBICACIO_LOCAL);
    // A stored location other than client or server is shown as local, the same fallback
    // UbicacioDelsRadios uses when reading the buttons.
    const int radio = Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA ? ID_UBICACIO_CLIENT_XARXA
                      : Instalacio.UbicacioInstalacio == UBICACIO_SERVIDOR  ? ID_UBICACIO_SERVIDOR
                                                                           : ID_UBICACIO_LOCAL;
    MarcaBotoRadio(dialeg, ID_UBICACIO_LOCAL, ID_UBICACIO_SERVIDOR, radio);
    // The click enables the type buttons that fit the location.
    PosaMissatgeCua(dialeg, WM_COMMAND, FesParametreW(static_cast<unsigned>(radio), BN_CLICKED), 0);
}

// --- Folders ---

bool EsClientXarxa() { return Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA; }
bool EsServidor() { return Instalacio.UbicacioInstalacio == UBICACIO_SERVIDOR; }

// The data folders, each with its field.
struct CampDirectori {
    // Field and folder are paired through a pointer to member, so one loop can move text between
    // the dialog and a DirectorisInstalacio: d.*c.directori is the folder shown in c.camp.
    int camp;
    CadenaCami DirectorisInstalacio::*directori;
};
// The program and configuration folders are not here: they are the bases the data folders are
// proposed from, and they are read apart.
constexpr std::array<CampDirectori, 4> CampsDades{{{ID_CAMP_MAPES, &DirectorisInstalacio::DirectoriMapes},
                                                   {ID_CAMP_PALETES, &DirectorisInstalacio::DirectoriPaletes},
                                                   {ID_CAMP_SIMBOLS, &DirectorisInstalacio::DirectoriSimbols},
                                                   {ID_CAMP_PLANTILLES, &DirectorisInstalacio::DirectoriPlantilles}}};

// The server's palettes, symbols and templates folders, each with its field,
// the local folder and its field.
struct ParellServidor {
    int camp_servidor;
    CadenaCami DirectorisInstalacio::*servidor;
    int camp_local;
    CadenaCami DirectorisInstalacio::*local;
};
// Each row ties a server folder to its local twin. With the server radio marked, the text of
// camp_servidor is copied to camp_local; at OK the two members are compared to see whether the
// local folder needs a test.
constexpr std::array<ParellServidor, 3> ParellsServidor{
    {{ID_CAMP_PALETES_SERVIDOR, &DirectorisInstalacio::DirectoriPaletesServidor, ID_CAMP_PALETES, &DirectorisInstalacio::DirectoriPaletes},
     {ID_CAMP_SIMBOLS_SERVIDOR, &DirectorisInstalacio::DirectoriSimbolsServidor, ID_CAMP_SIMBOLS, &DirectorisInstalacio::DirectoriSimbols},
     {ID_CAMP_PLANTILLES_SERVIDOR, &DirectorisInstalacio::DirectoriPlantillesServidor, ID_CAMP_PLANTILLES, &DirectorisInstalacio::DirectoriPlantilles}}};

// The browse buttons: the field each fills and the title of its chooser,
// formatted with the product's short form but for the packages' one.
struct BotoExplora {
    int boto;
    int camp;
    uint16_t titol;
};
// A clicked button is looked up here, so the server's and the local field of a kind can share one
// title and still fill different fields.
constexpr std::array<BotoExplora, 10> BotonsExplora{{{ID_EXPLORA_PAQUETS, ID_CAMP_PAQUETS, msg::Seleccioneu_directori_fitxers_VXZ},
                                                     {ID_EXPLORA_PROGRAMES, ID_CAMP_PROGRAMES, msg::Seleccioneu_directori_instal_lacio_s},
                                                     {ID_EXPLORA_CONFIGURACIO, ID_CAMP_CONFIGURACIO, msg::Seleccioneu_directori_configuracio_s},
                                                     {ID_EXPLORA_MAPES, ID_CAMP_MAPES, msg::Seleccioneu_directori_imatges_s},
                                                     {ID_EXPLORA_PALETES_SERVIDOR, ID_CAMP_PALETES_SERVIDOR, msg::Seleccioneu_directori_paletes_s},
                                                     {ID_EXPLORA_PALETES, ID_CAMP_PALETES, msg::Seleccioneu_directori_paletes_s},
                                                     {ID_EXPLORA_SIMBOLS_SERVIDOR, ID_CAMP_SIMBOLS_SERVIDOR, msg::Seleccioneu_directori_simbols_s},
                                                     {ID_EXPLORA_SIMBOLS, ID_CAMP_SIMBOLS, msg::Seleccioneu_directori_simbols_s},
                                                     {ID_EXPLORA_PLANTILLES_SERVIDOR, ID_CAMP_PLANTILLES_SERVIDOR, msg::Seleccioneu_directori_plantilles_s},
                                                     {ID_EXPLORA_PLANTILLES, ID_CAMP_PLANTILLES, msg::Seleccioneu_directori_plantilles_s}}};

void IniciaDialegDirectoris(Finestra dialeg)
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    // Filling the program field may itself raise a change notification. With the flag still set,
    // OrdreDialegDirectoris would take it for typing and replace the stored configuration folder
    // by the program folder before its own field is filled.
    DialegsInstalacio.DirectorisInicialitzat = false;
    PosaTextFinestra(dialeg, TitolMissatges);
    // A network client copies no packages, so it is not asked for their folder. AcceptaDirectoris
    // repeats these two conditions, so the field is read back just where it was filled.
    if (!Instalacio.PaquetLiniaOrdres && !EsClientXarxa()) {
        PosaText(dialeg, ID_ETIQUETA_PAQUETS, msg::Disc_directori_fitxers_VXZ);
        PosaTextControl(dialeg, ID_CAMP_PAQUETS, d.DirectoriFont);
    }
    if (EsClientXarxa()) {
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_PROGRAMES, msg::Disc_directori_servidor_s);
        PosaTextControl(dialeg, ID_CAMP_PROGRAMES, d.DirectoriProgrames);
        // For a client this is the server's folder, shown but locked. It is read back at OK
        // without a check, so it gets no trial write of its own.
        ActivaControl(dialeg, ID_CAMP_PROGRAMES, false);
        ActivaControl(dialeg, ID_EXPLORA_PROGRAMES, false);
        PosaText(dialeg, ID_MARC_LLOC_PALETES, msg::Lloc_paletes_simbols_plantilles);
        PosaText(dialeg, ID_AL_SERVIDOR, msg::Al_servidor);
        PosaText(dialeg, ID_AL_CLIENT, msg::Localment_al_client);
        // The group starts at the server whenever the dialog opens; CanviaUbicacioPaletesDialeg
        // below then copies the server's folders into the local fields and disables those.
        MarcaBotoRadio(dialeg, ID_AL_SERVIDOR, ID_AL_CLIENT, ID_AL_SERVIDOR);
        PosaText(dialeg, ID_ETIQUETA_PALETES_SERVIDOR, msg::Directori_paletes_servidor);
        PosaTextControl(dialeg, ID_CAMP_PALETES_SERVIDOR, d.DirectoriPaletesServidor);
        PosaText(dialeg, ID_ETIQUETA_SIMBOLS_SERVIDOR, msg::Directori_simbols_servidor);
        PosaTextControl(dialeg, ID_CAMP_SIMBOLS_SERVIDOR, d.DirectoriSimbolsServidor);
        PosaText(dialeg, ID_ETIQUETA_PLANTILLES_SERVIDOR, msg::Directori_plantilles_servidor);
        PosaTextControl(dialeg, ID_CAMP_PLANTILLES_SERVIDOR, d.DirectoriPlantillesServidor);
    } else {
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_PROGRAMES, msg::Disc_directori_instal_lacio_s);
        PosaTextControl(dialeg, ID_CAMP_PROGRAMES, d.DirectoriProgrames);
    }
    if (!EsServidor()) {
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_CONFIGURACIO, msg::Disc_directori_configuracio_s);
        PosaTextControl(dialeg, ID_CAMP_CONFIGURACIO, d.DirectoriConfiguracio);
        PosaText(dialeg, ID_MARC_CONFIGURACIO, msg::Configuracio);
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_MAPES, msg::Directori_mapes_s);
        PosaTextControl(dialeg, ID_CAMP_MAPES, d.DirectoriMapes);
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_PALETES, msg::Directori_paletes_s);
        PosaTextControl(dialeg, ID_CAMP_PALETES, d.DirectoriPaletes);
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_SIMBOLS, msg::Directori_simbols_s);
        PosaTextControl(dialeg, ID_CAMP_SIMBOLS, d.DirectoriSimbols);
        PosaTextAmbProducte(dialeg, ID_ETIQUETA_PLANTILLES, msg::Directori_plantilles_s);
        PosaTextControl(dialeg, ID_CAMP_PLANTILLES, d.DirectoriPlantilles);
        // Must follow the texts above, since it first reads the data fields back into the members:
        // called earlier, it would store whatever the fields held before and lose the folders in
        // d.
        ActualitzaDirectorisDialeg(dialeg);
    }
    // Comes after both the server's and the local fields are filled, because it copies from one to
    // the other and then runs the proposal again on the result.
    if (EsClientXarxa())
        CanviaUbicacioPaletesDialeg(dialeg);
    PosaText(dialeg, IDOK, msg::D_acord);
    PosaText(dialeg, IDCANCEL, msg::Cancela);
    PosaFocusControl(dialeg, IDOK);
    PosaBotoPerDefecte(dialeg, IDOK);
    DialegsInstalacio.DirectorisInicialitzat = true;
}

void ExploraDirectori(Finestra dialeg, const BotoExplora& boto)
{
    const std::string titol =
        boto.titol == msg::Seleccioneu_directori_fitxers_VXZ ? stb(0, boto.titol) : FormataStb(boto.titol, FORMA_CURTA);
    DemanaDirectoriInstalacio(dialeg, boto.camp, titol);
}

// The checks at OK; true when the dialog may end.
bool AcceptaDirectoris(Finestra dialeg)
{
    // The fields are stored in Instalacio before they are checked, so after a refusal the members
    // hold the refused texts, and the next OK reads the fields again.
    DirectorisInstalacio& d = Instalacio.Directoris;
    if (!Instalacio.PaquetLiniaOrdres && !EsClientXarxa() && Instalacio.OpcioCopiaFitxers) {
        d.DirectoriFont = TextCamp(dialeg, ID_CAMP_PAQUETS);
        // Mode 0 asks for existence alone. A missing source folder is refused with no offer to
        // create it, since a new one would hold no packages. DirectoriRefusat is set by hand
        // because ComprovaDirectoriInstalacio, which sets it for the other folders, is not called.
        if (ComprovaAccesFitxer(d.DirectoriFont, 0) != 0) {
            MostraMissatgeError(FormataStb(msg::Directori_s_no_existeix, d.DirectoriFont.c_str()));
            DialegsInstalacio.DirectoriRefusat = d.DirectoriFont;
            return false;
        }
    }
    d.DirectoriProgrames = TextCamp(dialeg, ID_CAMP_PROGRAMES);
    if (EsServidor()) {
        // One test serves the whole server install: the three data folders set below are
        // sub-folders of the folder that has just taken a trial file.
        if (!ComprovaDirectoriInstalacio(dialeg, d.DirectoriProgrames, true))
            return false;
        // A server's palettes, symbols and templates stay under its program
        // folder, where its clients look for them: the folders proposed from
        // the default destination would carry them off.
        d.DirectoriPaletes = UneixAdrecaINom(d.DirectoriProgrames, stb(0, msg::Subdirectori_paletes));
        d.DirectoriSimbols = UneixAdrecaINom(d.DirectoriProgrames, stb(0, msg::Subdirectori_simbols));
        d.DirectoriPlantilles = UneixAdrecaINom(d.DirectoriProgrames, stb(0, msg::Subdirectori_plantilles));
        return true;
    }

    d.DirectoriConfiguracio = TextCamp(dialeg, ID_CAMP_CONFIGURACIO);
    for (const CampDirectori& c : CampsDades)
        d.*c.directori = TextCamp(dialeg, c.camp);
    if (EsClientXarxa()) {
        // The false for the maps folder means an existing one is taken as it is, without a trial
        // write; a missing one is still offered for creation and then tried.
        if (!ComprovaDirectoriInstalacio(dialeg, d.DirectoriConfiguracio, true) ||
            !ComprovaDirectoriInstalacio(dialeg, d.DirectoriMapes, false))
            return false;
        // A data folder that is the server's needs no test; every other one is
        // tested, all of them even after a failure.
        bool correcte = true;
        // With palettes and templates both refused, each has had its own question or message, and
        // DirectoriRefusat ends as the templates folder, the last one tested.
        for (const ParellServidor& p : ParellsServidor)
            if (!IgualsNomsFitxer(d.*p.local, d.*p.servidor) &&
                !ComprovaDirectoriInstalacio(dialeg, d.*p.local, true))
                correcte = false;
        return correcte;
    }
    // Unlike the loop above, this chain stops at the first refusal, so one OK meets at most one
    // refused folder. The program folder goes first, since without a parameter file the data
    // folders are proposed under it.
    return ComprovaDirectoriInstalacio(dialeg, d.DirectoriProgrames, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriConfiguracio, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriMapes, false) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriPaletes, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriSimbols, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriPlantilles, true);
}

// Takes one notification through a chain where the first matching branch wins: browse buttons, the
// two base folders, the server's folders, the place radios, then OK and Cancel. Changes count only
// after set-up; clicks and OK do not look at the flag.
void OrdreDialegDirectoris(Finestra dialeg, ParametreW w)
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    const unsigned id = IdOrdre(w);
    const bool inicialitzat = DialegsInstalacio.DirectorisInicialitzat;
    if (EsClic(w))
        for (const BotoExplora& b : BotonsExplora)
            if (static_cast<unsigned>(b.boto) == id) {
                ExploraDirectori(dialeg, b);
                return;
            }
    // The configuration folder follows the program folder: each edit here overwrites it, even one
    // typed by hand before. A server has no configuration field to follow, so its edits wait until
    // OK reads them.
    if (id == ID_CAMP_PROGRAMES && EsCanvi(w) && inicialitzat && !EsServidor()) {
        d.DirectoriProgrames = TextCamp(dialeg, ID_CAMP_PROGRAMES);
        d.DirectoriConfiguracio = d.DirectoriProgrames;
        PosaTextControl(dialeg, ID_CAMP_CONFIGURACIO, d.DirectoriConfiguracio);
        ActualitzaDirectorisDialeg(dialeg);
    } else if (id == ID_CAMP_CONFIGURACIO && EsCanvi(w) && inicialitzat) {
        // The member must be set before the call, which looks for the parameter file in
        // d.DirectoriConfiguracio and does not read this field itself.
        d.DirectoriConfiguracio = TextCamp(dialeg, ID_CAMP_CONFIGURACIO);
        ActualitzaDirectorisDialeg(dialeg);
    } else if (EsCanvi(w) && inicialitzat && EstaMarcatBoto(dialeg, ID_AL_SERVIDOR)) {
        // Refilled maps and local fields may send changes here too; they match no camp_servidor,
        // so the copy does not set itself off again.
        for (const ParellServidor& p : ParellsServidor)
            if (static_cast<unsigned>(p.camp_servidor) == id) {
                d.*p.servidor = TextCamp(dialeg, p.camp_servidor);
                d.*p.local = d.*p.servidor;
                PosaTextControl(dialeg, p.camp_local, d.*p.local);
            }
    } else if ((id == ID_AL_SERVIDOR || id == ID_AL_CLIENT) && EsClic(w)) {
        CanviaUbicacioPaletesDialeg(dialeg);
    } else if (id == IDOK) {
        // A refusal leaves the dialog open with its texts, so an attending user can correct the
        // folder and press OK again.
        if (AcceptaDirectoris(dialeg))
            AcabaDialeg(dialeg, IDOK);
        else if (DonaFrontEndIU() == FrontEndIU::defecte)
            // Unattended, nobody can type another folder: the run fails here.
            AcabaDialeg(dialeg, DIRECTORI_NO_UTILITZABLE);
    } else if (id == IDCANCEL) {
        AcabaDialeg(dialeg, IDCANCEL);
    }
}

// A folder inside the program or configuration folder by its name that a
// link leads out of it: the installer writes nothing there (not even the
// probe), and says so.
bool SurtDeLaDestinacio(const std::string& directori)
{
    // The bases are tried in turn and the first one escaped from is named in the message. An empty
    // base is passed over, and a folder that escapes neither gives false without a message.
    const DirectorisInstalacio& d = Instalacio.Directoris;
    for (const std::string* base : {&d.DirectoriProgrames, &d.DirectoriConfiguracio})
        if (!base->empty() && SurtPerEnllac(directori, *base)) {
            MostraMissatgeError(
                FormataStb(msg::Directori_s_dins_s_surt_per_enllac, directori.c_str(), base->c_str()));
            return true;
        }
    return false;
}

// Makes a file of a name no file has in the folder (creating the folder and
// its parents), then deletes it again: the folder takes new files.
bool ProvaEscripturaDirectori(const std::string& directori)
{
    // The trial file is asked for only once the folder exists, so a failed creation and a failed
    // file both leave prova empty and share one message. A folder made here stays after the trial
    // file is deleted, even if the user cancels the dialog later.
    std::string prova;
    if (CreaDirectoriIPares(directori) == 0)
        prova = CreaNomFitxerUnicEx(directori, "-", ".tmp", 8, NOM_UNIC_ALEATORI);
    if (prova.empty()) {
        MostraMissatgeError(FormataStb(msg::Nom_directori_incorrecte_s, directori.c_str()) + " " +
                            stb(0, msg::Protegit_contra_escriptura));
        return false;
    }
    EsborraFitxer(prova);
    return true;
}

// A parameter file is its owner's input when a user other than the run's
// owns it or the folder that holds it (who may put any file there): a
// folder it names outside the installation's folders is not written by this
// run (a root run would make it and fill it anywhere that user chose).
bool EsFitxerDAltreUsuari(const std::string& fitxer)
{
    // A name without a slash, or a file or folder that cannot be examined, counts as another
    // user's, so doubt leads to the stricter rule. For /opt/vx/a.ini the last slash is at 7 and
    // the folder is /opt/vx; for /a.ini it is at 0, where the cut would give an empty name, so "/"
    // is used.
    const std::string cami = NomProgramaALinux(fitxer);
    const size_t barra = cami.rfind('/');
    struct stat st {};
    struct stat carpeta {};
    if (barra == std::string::npos || stat(cami.c_str(), &st) != 0 ||
        stat(barra == 0 ? "/" : cami.substr(0, barra).c_str(), &carpeta) != 0)
        return true;
    // Both owners must be the effective user, in whose name the run creates files. In a root run
    // (0), a file owned by 0 inside a folder owned by 1000 still gives true.
    return st.st_uid != geteuid() || carpeta.st_uid != geteuid();
}

// A data folder another user's parameter file names: used when it lies in
// the program or configuration folder; else the default stays, and the user
// is told once.
std::string CarpetaDeParametres(const std::string& fitxer, bool alie, const char* clau, const std::string& carpeta,
                                const std::string& defecte)
{
    // The callers pass carpeta already joined to the folder of the parameter file, so a relative
    // name in a foreign file can pass the inside test. An empty program or configuration folder
    // admits nothing.
    const DirectorisInstalacio& d = Instalacio.Directoris;
    const auto dins = [&carpeta](const std::string& directori) {
        return !directori.empty() && EsCamiDinsDirectori(carpeta, directori);
    };
    if (!alie || dins(d.DirectoriProgrames) || dins(d.DirectoriConfiguracio))
        return carpeta;
    // insert tells whether the entry is new, so a repeat of the same file, key and folder returns
    // defecte silently. Another folder under the same key is a new entry and gives a message
    // again.
    if (DialegsInstalacio.CarpetesAlienesDites.insert(fitxer + '\n' + clau + '\n' + carpeta).second)
        MostraMissatgeError(FormataStb(msg::Carpeta_parametres_altre_usuari_s_s_s, fitxer.c_str(), carpeta.c_str(),
                                       defecte.c_str()));
    return defecte;
}

}  // namespace

// A click on a language takes effect at once through CanviaIdiomaStb. OK and Cancel both just end
// the dialog with their own id, so Cancel does not bring the earlier language back here.
intptr_t GestionaDialegIdiomaInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaText(dialeg, ID_MARC_IDIOMA, msg::Idioma);
        PosaText(dialeg, IDOK, msg::D_acord);
        MarcaBotoRadio(dialeg, ID_CATALA, ID_ANGLES, RadioIdioma(Instalacio.IdiomaCompilacio));
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const unsigned id = IdOrdre(w);
    if (id >= ID_CATALA && id <= ID_ANGLES && EsClic(w) && EstaMarcatBoto(dialeg, static_cast<int>(id)))
        CanviaIdiomaStb(id == ID_CATALA ? IDIOMA_CATALA : id == ID_CASTELLA ? IDIOMA_CASTELLA : IDIOMA_ANGLES);
    else if (id == IDOK || id == IDCANCEL)
        AcabaDialeg(dialeg, id);
    return 1;
}

// A location click enables the buttons that fit, a type button stores its choice and posts OK, and
// the IDOK case stores the location and closes. WM_COMMAND returns 1 even for an id no case knows.
intptr_t GestionaDialegTipusInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        IniciaDialegTipus(dialeg);
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const unsigned id = IdOrdre(w);
    switch (id) {
    case ID_UBICACIO_LOCAL:
        if (EstaMarcatBoto(dialeg, ID_UBICACIO_LOCAL))
            ActivaTipus(dialeg, true, true, true, true);
        break;
    // Updating files is closed to a client, whose file copy is forced off at OK.
    case ID_UBICACIO_CLIENT_XARXA:
        if (EstaMarcatBoto(dialeg, ID_UBICACIO_CLIENT_XARXA))
            ActivaTipus(dialeg, true, true, true, false);
        break;
    // The complete install is closed to a server: it differs from the typical one just in the
    // three options that OK forces to 0 there.
    case ID_UBICACIO_SERVIDOR:
        if (EstaMarcatBoto(dialeg, ID_UBICACIO_SERVIDOR))
            ActivaTipus(dialeg, true, true, false, true);
        break;
    case TIPUS_TIPICA:
        // The location trims these values at OK: a typical install ends as 0, 1, 1, 1 for a
        // network client and as 1, 0, 0, 0 for a server.
        PosaOpcions(1, 1, 1, 1);
        Instalacio.TipusInstalacio = TIPUS_TIPICA;
        PostaOK(dialeg);
        break;
    case TIPUS_COMPLETA:
        PosaOpcions(1, 2, 2, 2);
        Instalacio.TipusInstalacio = TIPUS_COMPLETA;
        PostaOK(dialeg);
        break;
    case TIPUS_ACTUALITZA_FITXERS:
        PosaOpcions(1, 0, 0, 0);
        Instalacio.TipusInstalacio = TIPUS_ACTUALITZA_FITXERS;
        PostaOK(dialeg);
        break;
    case TIPUS_PERSONALITZADA:
        // The location is stored before the options dialog opens because that dialog reads it to
        // choose which boxes to show and tick. Cancel there leaves this dialog open with type and
        // options unchanged, but the location stays stored.
        Instalacio.UbicacioInstalacio = UbicacioDelsRadios(dialeg);
        if (DialegModal("DialegOpcionsInstalacio", dialeg, GestionaDialegOpcionsInstalacio) == IDOK) {
            Instalacio.TipusInstalacio = TIPUS_PERSONALITZADA;
            PostaOK(dialeg);
        }
        break;
    case TIPUS_DESINSTALA_COMPLETA:
    case TIPUS_ESBORRA_FITXERS:
        // The button ids are the TIPUS_ values themselves, so the id is stored as the type. The
        // options are not set for an uninstall.
        Instalacio.TipusInstalacio = static_cast<int32_t>(id);
        PostaOK(dialeg);
        break;
    case IDOK:
        // The location forces the options it cannot have.
        Instalacio.UbicacioInstalacio = UbicacioDelsRadios(dialeg);
        if (EsClientXarxa())
            Instalacio.OpcioCopiaFitxers = 0;
        else if (EsServidor())
            Instalacio.OpcioConfiguracio = Instalacio.OpcioExtensions = Instalacio.OpcioAccessosDirectes = 0;
        AcabaDialeg(dialeg, IDOK);
        break;
    case IDCANCEL: AcabaDialeg(dialeg, IDCANCEL); break;
    default: break;
    }
    return 1;
}

// The location decides the ticks at set-up, and OK turns them into option values. Cancel ends the
// dialog without touching Instalacio, so the earlier options hold.
intptr_t GestionaDialegOpcionsInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaText(dialeg, ID_OPCIO_COPIA, msg::Opcio_desar_actualitzar_fitxers);
        PosaText(dialeg, ID_OPCIO_CONFIGURACIO, msg::Opcio_mantenir_ampliar_configuracio);
        PosaText(dialeg, ID_OPCIO_EXTENSIONS, msg::Opcio_registrar_extensions);
        PosaText(dialeg, ID_OPCIO_ACCESSOS, msg::Opcio_crear_acces_menu_inici);
        PosaText(dialeg, IDOK, msg::D_acord);
        PosaText(dialeg, IDCANCEL, msg::Cancela);
        if (EsClientXarxa()) {
            MostraControl(dialeg, ID_OPCIO_COPIA, false);
            for (int id : {ID_OPCIO_CONFIGURACIO, ID_OPCIO_EXTENSIONS, ID_OPCIO_ACCESSOS})
                MarcaBoto(dialeg, id, BST_CHECKED);
        } else if (EsServidor()) {
            MarcaBoto(dialeg, ID_OPCIO_COPIA, BST_CHECKED);
            MarcaBoto(dialeg, ID_OPCIO_CONFIGURACIO, BST_CHECKED);
            MostraControl(dialeg, ID_OPCIO_EXTENSIONS, false);
            MostraControl(dialeg, ID_OPCIO_ACCESSOS, false);
        } else {
            for (int id : {ID_OPCIO_COPIA, ID_OPCIO_CONFIGURACIO, ID_OPCIO_EXTENSIONS, ID_OPCIO_ACCESSOS})
                MarcaBoto(dialeg, id, BST_CHECKED);
        }
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    switch (IdOrdre(w)) {
    case ID_OPCIO_COPIA: {
        // Keeping the configuration needs the copied files.
        const bool copia = EstaMarcatBoto(dialeg, ID_OPCIO_COPIA) == BST_CHECKED;
        // Unticking the copy clears and disables the configuration box. Ticking it again enables
        // that box but leaves it clear, so the user has to tick it anew.
        if (!copia)
            MarcaBoto(dialeg, ID_OPCIO_CONFIGURACIO, BST_UNCHECKED);
        ActivaControl(dialeg, ID_OPCIO_CONFIGURACIO, copia);
        break;
    }
    case IDOK: {
        // A ticked box gives 2, as in the complete install, not the 1 of the typical one; the copy
        // alone gives 1. With the copy and the extensions ticked and the rest clear, the call is
        // PosaOpcions(1, 0, 2, 0).
        auto opcio = [dialeg](int id) -> uint8_t { return EstaMarcatBoto(dialeg, id) == BST_CHECKED ? 2 : 0; };
        PosaOpcions(EstaMarcatBoto(dialeg, ID_OPCIO_COPIA) == BST_CHECKED ? 1 : 0, opcio(ID_OPCIO_CONFIGURACIO),
                    opcio(ID_OPCIO_EXTENSIONS), opcio(ID_OPCIO_ACCESSOS));
        AcabaDialeg(dialeg, IDOK);
        break;
    }
    case IDCANCEL: AcabaDialeg(dialeg, IDCANCEL); break;
    default: break;
    }
    return 1;
}

// Returning 1 tells the dialog system the message was dealt with; 0 leaves the messages not
// handled here to its default treatment.
intptr_t GestionaDialegDirectoriInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        IniciaDialegDirectoris(dialeg);
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    OrdreDialegDirectoris(dialeg, w);
    return 1;
}

// Proposes the data folders from the bases in d, which the caller must have set. The first base
// with a regular parameter file decides, the configuration folder before the program folder;
// without one the defaults at the end apply.
void LlegeixDirectorisParametres(DirectorisInstalacio& d, bool amb_paletes)
{
    struct DirectoriDades {
        const char* clau;
        uint16_t subdirectori;
        CadenaCami DirectorisInstalacio::*directori;
        // Used just in the fallback without a parameter file. With a file and amb_paletes false,
        // the local members keep what the caller put in them.
        CadenaCami DirectorisInstalacio::*servidor;
    };
    static constexpr std::array<DirectoriDades, 3> Dades{
        {{"PalDir", msg::Subdirectori_paletes, &DirectorisInstalacio::DirectoriPaletes,
          &DirectorisInstalacio::DirectoriPaletesServidor},
         {"SimbolDir", msg::Subdirectori_simbols, &DirectorisInstalacio::DirectoriSimbols,
          &DirectorisInstalacio::DirectoriSimbolsServidor},
         {"PlantillaDir", msg::Subdirectori_plantilles, &DirectorisInstalacio::DirectoriPlantilles,
          &DirectorisInstalacio::DirectoriPlantillesServidor}}};

    for (const CadenaCami* base : {&d.DirectoriConfiguracio, &d.DirectoriProgrames}) {
        const std::string fitxer = UneixAdrecaINom(*base, NOM_FITXER_PARAMETRES);
        // Only a regular file is read: a link of another user's or a pipe
        // there is refused, named, when the run comes to set it aside.
        if (base->empty() || ComprovaFitxerRegular(fitxer) != 0)
            continue;
        const bool alie = EsFitxerDAltreUsuari(fitxer);
        // "*" is the reply for a missing key, and a value beginning with an asterisk counts as
        // missing too: the maps folder then keeps its present value. An empty value is not missing
        // and is joined to the base.
        const std::string mapes = LlegeixCadenaINI(SECCIO_PRODUCTE, "ImgDir", "*", MAX_CAMI + 1, fitxer);
        if (mapes.empty() || mapes[0] != '*')
            d.DirectoriMapes =
                CarpetaDeParametres(fitxer, alie, "ImgDir", UneixAdrecaINom(*base, mapes), d.DirectoriMapes);
        if (amb_paletes)
            for (const DirectoriDades& dd : Dades) {
                // Unlike the maps folder, a missing key here does not keep the present folder: the
                // sub-folder of the base that held the file is taken. It also stands in when
                // CarpetaDeParametres turns the file's folder down.
                const std::string defecte = UneixAdrecaINom(*base, stb(0, dd.subdirectori));
                const std::string valor = LlegeixCadenaINI(SECCIO_PRODUCTE, dd.clau, "*", MAX_CAMI + 1, fitxer);
                d.*dd.directori = !valor.empty() && valor[0] == '*'
                                      ? defecte
                                      : CarpetaDeParametres(fitxer, alie, dd.clau, UneixAdrecaINom(*base, valor), defecte);
            }
        // This return makes the configuration folder's file win: without it the program folder's
        // file, and then the defaults below, would overwrite what was read.
        return;
    }
    // Reached when neither base has a usable parameter file; the maps folder is left as it came. A
    // client with its own folders gets them under the configuration folder, as its program folder
    // is the server's; the other locations get them under the program folder.
    const bool client = Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA;
    for (const DirectoriDades& dd : Dades)
        if (client && !amb_paletes)
            d.*dd.directori = d.*dd.servidor;
        else
            d.*dd.directori = UneixAdrecaINom(client ? d.DirectoriConfiguracio : d.DirectoriProgrames, stb(0, dd.subdirectori));
}

// The fields are read first, so a folder the proposal leaves alone keeps its typed text, and the
// results are then written back. The program and configuration fields are not read, so those two
// members must be up to date before the call.
void ActualitzaDirectorisDialeg(Finestra dialeg)
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    for (const CampDirectori& c : CampsDades)
        d.*c.directori = TextCamp(dialeg, c.camp);
    // The second argument is false in one case, a client with the server radio marked, whose local
    // fields mirror the server's. Otherwise the three folders are proposed anew, so a palettes
    // folder typed by hand is replaced when the program folder is edited afterwards.
    LlegeixDirectorisParametres(d, !(EsClientXarxa() && EstaMarcatBoto(dialeg, ID_AL_SERVIDOR) == BST_CHECKED));
    for (const CampDirectori& c : CampsDades)
        PosaTextControl(dialeg, c.camp, d.*c.directori);
}

void CanviaUbicacioPaletesDialeg(Finestra dialeg)
{
    // The copy goes to the fields, not the members, because the call at the end reads the fields
    // back. Switching to the client copies nothing: that call then proposes folders from a
    // parameter file or under the configuration folder, in place of the server's.
    const bool servidor = EstaMarcatBoto(dialeg, ID_AL_SERVIDOR) == BST_CHECKED;
    if (servidor)
        for (const ParellServidor& p : ParellsServidor)
            PosaTextControl(dialeg, p.camp_local, TextCamp(dialeg, p.camp_servidor));
    // Relies on the ids running without a gap from 635 to 643: three kinds with a label, a field
    // and a button each make nine controls. The maps controls, 621 to 623, lie outside and are not
    // touched.
    for (int id = ID_ETIQUETA_PALETES; id <= ID_EXPLORA_PLANTILLES; ++id)
        ActivaControl(dialeg, id, !servidor);
    ActualitzaDirectorisDialeg(dialeg);
}

// Gives 1 when the folder may be used. prova asks for a trial write in an existing folder; a
// missing one is tried in either case once the user agrees to create it. A refusal to create it, a
// failed trial or a link leading out gives 0.
int ComprovaDirectoriInstalacio(Finestra propietaria, const std::string& directori, bool prova)
{
    const bool existeix = ComprovaAccesFitxer(directori, 0) == 0;
    bool bo = true;
    // The link test comes before the question and the trial because both can lead to writing. It
    // is passed over just for an existing folder with prova false, where this function writes
    // nothing.
    if ((prova || !existeix) && SurtDeLaDestinacio(directori))
        bo = false;
    else if (!existeix)
        bo = MostraMissatgeAmbTipus(propietaria, FormataStb(msg::Directori_s_no_existeix_crear, directori.c_str()),
                                    Instalacio.TitolFinestraInstalador.c_str(), MB_YESNO | MB_ICONQUESTION,
                                    IDYES) == IDYES &&
             ProvaEscripturaDirectori(directori);
    else if (prova)
        bo = ProvaEscripturaDirectori(directori);
    // Recorded for each way of failing and not cleared by a later success, so it names the last
    // refusal, not the outcome of the last call.
    if (!bo)
        DialegsInstalacio.DirectoriRefusat = directori;
    return bo ? 1 : 0;
}

// Empty while no folder has been refused since the start or the last reset.
std::string DonaDirectoriRefusat() { return DialegsInstalacio.DirectoriRefusat; }

// A fresh state also forgets which foreign folders were told of, so those messages can appear
// again.
void ReiniciaDialegsInstalacio() { DialegsInstalacio = {}; }
