#include "inst_vxr/dialegs_instalacio.h"

#include <array>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/portada.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/configuracio.h"
#include "plataforma/noms.h"

namespace {

struct EstatDialegsInstalacio {
    // The folder dialog ignores the change notifications of its own set-up.
    bool DirectorisInicialitzat = false;
};
EstatDialegsInstalacio DialegsInstalacio;

constexpr const char* SECCIO_PRODUCTE = "Orvalis";
// The short form of the product in the choosers' titles.
constexpr const char* FORMA_CURTA = "VX";

bool IgualsSenseMajuscules(const std::string& a, const std::string& b)
{
    return MajusculesNomFitxer(a) == MajusculesNomFitxer(b);
}

std::string Uneix(const std::string& directori, std::string nom)
{
    AfegeixAdrecaANom(directori, nom, true);
    return nom;
}

void PosaText(Finestra dialeg, int id, uint16_t missatge) { PosaTextControl(dialeg, id, stb(0, missatge)); }

void PosaTextAmbProducte(Finestra dialeg, int id, uint16_t missatge)
{
    PosaTextControl(dialeg, id, FormataStb(missatge, Instalacio.NomProducte.c_str()));
}

std::string TextCamp(Finestra dialeg, int id) { return DonaTextControl(dialeg, id, MAX_CAMI); }

unsigned IdOrdre(ParametreW w) { return ParaulaBaixa(w); }
bool EsClic(ParametreW w) { return ParaulaAlta(w) == BN_CLICKED; }
bool EsCanvi(ParametreW w) { return ParaulaAlta(w) == EN_CHANGE; }

// --- Language ---

int RadioIdioma(int idioma) { return idioma == IDIOMA_CATALA ? 101 : idioma == IDIOMA_CASTELLA ? 102 : 103; }

// --- Install type and options ---

void PosaOpcions(uint8_t copia, uint8_t configuracio, uint8_t extensions, uint8_t accessos)
{
    Instalacio.OpcioCopiaFitxers = copia;
    Instalacio.OpcioConfiguracio = configuracio;
    Instalacio.OpcioExtensions = extensions;
    Instalacio.OpcioAccessosDirectes = accessos;
}

void PostaOK(Finestra dialeg) { PosaMissatgeCua(dialeg, WM_COMMAND, FesParametreW(IDOK, BN_CLICKED), 0); }

uint8_t UbicacioDelsRadios(Finestra dialeg)
{
    if (EstaMarcatBoto(dialeg, 717))
        return UBICACIO_CLIENT_XARXA;
    if (EstaMarcatBoto(dialeg, 718))
        return UBICACIO_SERVIDOR;
    return UBICACIO_LOCAL;
}

void ActivaTipus(Finestra dialeg, bool tipica, bool personalitzada, bool completa, bool actualitza)
{
    ActivaControl(dialeg, TIPUS_TIPICA, tipica);
    ActivaControl(dialeg, TIPUS_PERSONALITZADA, personalitzada);
    ActivaControl(dialeg, TIPUS_COMPLETA, completa);
    ActivaControl(dialeg, TIPUS_ACTUALITZA_FITXERS, actualitza);
}

void IniciaDialegTipus(Finestra dialeg)
{
    PosaText(dialeg, 725, msg::Tancar_aplicacions_abans_actualitzar);
    PosaText(dialeg, IDCANCEL, msg::Cancela);
    PosaText(dialeg, TIPUS_TIPICA, msg::Instalacio_tipica);
    PosaText(dialeg, TIPUS_PERSONALITZADA, msg::Instalacio_personalitzada);
    PosaText(dialeg, TIPUS_COMPLETA, msg::Instalacio_completa);
    PosaText(dialeg, TIPUS_ACTUALITZA_FITXERS, msg::Actualitzar_fitxers);
    PosaText(dialeg, 719, msg::Instalacio_actualitzacio);
    PosaText(dialeg, 721, msg::Desinstalacio);
    PosaText(dialeg, TIPUS_DESINSTALA_COMPLETA, msg::Instalacio_completa);
    PosaText(dialeg, TIPUS_ESBORRA_FITXERS, msg::Esborrar_fitxers);
    PosaTextAmbProducte(dialeg, 720, msg::Trieu_boto_instal_lar_s);
    PosaTextAmbProducte(dialeg, 726, msg::Trieu_boto_desinstal_lar_s);
    PosaText(dialeg, 704, msg::Escolliu_tipus_instalacio);
    PosaText(dialeg, 717, msg::Ubicacio_client_xarxa);
    PosaText(dialeg, 718, msg::Ubicacio_servidor);
    PosaText(dialeg, 716, msg::Ubicacio_local);
    PosaBotoPerDefecte(dialeg, TIPUS_COMPLETA);
    PosaFocusControl(dialeg, TIPUS_COMPLETA);
    MarcaBotoRadio(dialeg, 716, 718, 716);
    const int radio = Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA ? 717
                      : Instalacio.UbicacioInstalacio == UBICACIO_SERVIDOR  ? 718
                                                                           : 716;
    MarcaBotoRadio(dialeg, 716, 718, radio);
    // The click enables the type buttons that fit the location.
    PosaMissatgeCua(dialeg, WM_COMMAND, FesParametreW(static_cast<unsigned>(radio), BN_CLICKED), 0);
}

// --- Folders ---

bool EsClientXarxa() { return Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA; }
bool EsServidor() { return Instalacio.UbicacioInstalacio == UBICACIO_SERVIDOR; }

// The data folders, each with its field.
struct CampDirectori {
    int camp;
    CadenaCami DirectorisInstalacio::*directori;
};
constexpr std::array<CampDirectori, 4> CampsDades{{{622, &DirectorisInstalacio::DirectoriMapes},
                                                   {636, &DirectorisInstalacio::DirectoriPaletes},
                                                   {639, &DirectorisInstalacio::DirectoriSimbols},
                                                   {642, &DirectorisInstalacio::DirectoriPlantilles}}};

// The server's palettes, symbols and templates folders, each with its field,
// the local folder and its field.
struct ParellServidor {
    int camp_servidor;
    CadenaCami DirectorisInstalacio::*servidor;
    int camp_local;
    CadenaCami DirectorisInstalacio::*local;
};
constexpr std::array<ParellServidor, 3> ParellsServidor{
    {{607, &DirectorisInstalacio::DirectoriPaletesServidor, 636, &DirectorisInstalacio::DirectoriPaletes},
     {610, &DirectorisInstalacio::DirectoriSimbolsServidor, 639, &DirectorisInstalacio::DirectoriSimbols},
     {613, &DirectorisInstalacio::DirectoriPlantillesServidor, 642, &DirectorisInstalacio::DirectoriPlantilles}}};

// The browse buttons: the field each fills and the title of its chooser,
// formatted with the product's short form but for the packages' one.
struct BotoExplora {
    int boto;
    int camp;
    uint16_t titol;
};
constexpr std::array<BotoExplora, 10> BotonsExplora{{{602, 601, msg::Seleccioneu_directori_fitxers_VXZ},
                                                     {605, 604, msg::Seleccioneu_directori_instal_lacio_s},
                                                     {617, 616, msg::Seleccioneu_directori_configuracio_s},
                                                     {623, 622, msg::Seleccioneu_directori_imatges_s},
                                                     {608, 607, msg::Seleccioneu_directori_paletes_s},
                                                     {637, 636, msg::Seleccioneu_directori_paletes_s},
                                                     {611, 610, msg::Seleccioneu_directori_simbols_s},
                                                     {640, 639, msg::Seleccioneu_directori_simbols_s},
                                                     {614, 613, msg::Seleccioneu_directori_plantilles_s},
                                                     {643, 642, msg::Seleccioneu_directori_plantilles_s}}};

void IniciaDialegDirectoris(Finestra dialeg)
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    DialegsInstalacio.DirectorisInicialitzat = false;
    PosaTextFinestra(dialeg, TitolMissatges);
    if (!Instalacio.PaquetLiniaOrdres && !EsClientXarxa()) {
        PosaText(dialeg, 600, msg::Disc_directori_fitxers_VXZ);
        PosaTextControl(dialeg, 601, d.DirectoriFont);
    }
    if (EsClientXarxa()) {
        PosaTextAmbProducte(dialeg, 603, msg::Disc_directori_servidor_s);
        PosaTextControl(dialeg, 604, d.DirectoriProgrames);
        ActivaControl(dialeg, 604, false);
        ActivaControl(dialeg, 605, false);
        PosaText(dialeg, 630, msg::Lloc_paletes_simbols_plantilles);
        PosaText(dialeg, 631, msg::Al_servidor);
        PosaText(dialeg, 632, msg::Localment_al_client);
        MarcaBotoRadio(dialeg, 631, 632, 631);
        PosaText(dialeg, 606, msg::Directori_paletes_servidor);
        PosaTextControl(dialeg, 607, d.DirectoriPaletesServidor);
        PosaText(dialeg, 609, msg::Directori_simbols_servidor);
        PosaTextControl(dialeg, 610, d.DirectoriSimbolsServidor);
        PosaText(dialeg, 612, msg::Directori_plantilles_servidor);
        PosaTextControl(dialeg, 613, d.DirectoriPlantillesServidor);
    } else {
        PosaTextAmbProducte(dialeg, 603, msg::Disc_directori_instal_lacio_s);
        PosaTextControl(dialeg, 604, d.DirectoriProgrames);
    }
    if (!EsServidor()) {
        PosaTextAmbProducte(dialeg, 615, msg::Disc_directori_configuracio_s);
        PosaTextControl(dialeg, 616, d.DirectoriConfiguracio);
        PosaText(dialeg, 620, msg::Configuracio);
        PosaTextAmbProducte(dialeg, 621, msg::Directori_mapes_s);
        PosaTextControl(dialeg, 622, d.DirectoriMapes);
        PosaTextAmbProducte(dialeg, 635, msg::Directori_paletes_s);
        PosaTextControl(dialeg, 636, d.DirectoriPaletes);
        PosaTextAmbProducte(dialeg, 638, msg::Directori_simbols_s);
        PosaTextControl(dialeg, 639, d.DirectoriSimbols);
        PosaTextAmbProducte(dialeg, 641, msg::Directori_plantilles_s);
        PosaTextControl(dialeg, 642, d.DirectoriPlantilles);
        ActualitzaDirectorisDialeg(dialeg);
    }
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
    DirectorisInstalacio& d = Instalacio.Directoris;
    if (!Instalacio.PaquetLiniaOrdres && !EsClientXarxa() && Instalacio.OpcioCopiaFitxers) {
        d.DirectoriFont = TextCamp(dialeg, 601);
        if (ComprovaAccesFitxer(d.DirectoriFont, 0) != 0) {
            MostraMissatgeError(FormataStb(msg::Directori_s_no_existeix, d.DirectoriFont.c_str()));
            return false;
        }
    }
    d.DirectoriProgrames = TextCamp(dialeg, 604);
    if (EsServidor()) {
        if (!ComprovaDirectoriInstalacio(dialeg, d.DirectoriProgrames, true))
            return false;
        // A server's palettes, symbols and templates stay under its program
        // folder, where its clients look for them: the folders proposed from
        // the default destination would carry them off.
        d.DirectoriPaletes = Uneix(d.DirectoriProgrames, stb(0, msg::Subdirectori_paletes));
        d.DirectoriSimbols = Uneix(d.DirectoriProgrames, stb(0, msg::Subdirectori_simbols));
        d.DirectoriPlantilles = Uneix(d.DirectoriProgrames, stb(0, msg::Subdirectori_plantilles));
        return true;
    }

    d.DirectoriConfiguracio = TextCamp(dialeg, 616);
    for (const CampDirectori& c : CampsDades)
        d.*c.directori = TextCamp(dialeg, c.camp);
    if (EsClientXarxa()) {
        if (!ComprovaDirectoriInstalacio(dialeg, d.DirectoriConfiguracio, true) ||
            !ComprovaDirectoriInstalacio(dialeg, d.DirectoriMapes, false))
            return false;
        // A data folder that is the server's needs no test; every other one is
        // tested, all of them even after a failure.
        bool correcte = true;
        for (const ParellServidor& p : ParellsServidor)
            if (!IgualsSenseMajuscules(d.*p.local, d.*p.servidor) &&
                !ComprovaDirectoriInstalacio(dialeg, d.*p.local, true))
                correcte = false;
        return correcte;
    }
    return ComprovaDirectoriInstalacio(dialeg, d.DirectoriProgrames, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriConfiguracio, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriMapes, false) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriPaletes, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriSimbols, true) &&
           ComprovaDirectoriInstalacio(dialeg, d.DirectoriPlantilles, true);
}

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
    if (id == 604 && EsCanvi(w) && inicialitzat && !EsServidor()) {
        d.DirectoriProgrames = TextCamp(dialeg, 604);
        d.DirectoriConfiguracio = d.DirectoriProgrames;
        PosaTextControl(dialeg, 616, d.DirectoriConfiguracio);
        ActualitzaDirectorisDialeg(dialeg);
    } else if (id == 616 && EsCanvi(w) && inicialitzat) {
        d.DirectoriConfiguracio = TextCamp(dialeg, 616);
        ActualitzaDirectorisDialeg(dialeg);
    } else if (EsCanvi(w) && inicialitzat && EstaMarcatBoto(dialeg, 631)) {
        for (const ParellServidor& p : ParellsServidor)
            if (static_cast<unsigned>(p.camp_servidor) == id) {
                d.*p.servidor = TextCamp(dialeg, p.camp_servidor);
                d.*p.local = d.*p.servidor;
                PosaTextControl(dialeg, p.camp_local, d.*p.local);
            }
    } else if ((id == 631 || id == 632) && EsClic(w)) {
        CanviaUbicacioPaletesDialeg(dialeg);
    } else if (id == IDOK) {
        if (AcceptaDirectoris(dialeg))
            AcabaDialeg(dialeg, IDOK);
    } else if (id == IDCANCEL) {
        AcabaDialeg(dialeg, IDCANCEL);
    }
}

// Makes a file of a name no file has in the folder (creating the folder and
// its parents), then deletes it again: the folder takes new files.
bool ProvaEscripturaDirectori(const std::string& directori)
{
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

}  // namespace

intptr_t GestionaDialegIdiomaInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaText(dialeg, 104, msg::Idioma);
        PosaText(dialeg, IDOK, msg::D_acord);
        MarcaBotoRadio(dialeg, 101, 103, RadioIdioma(Instalacio.IdiomaCompilacio));
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const unsigned id = IdOrdre(w);
    if (id >= 101 && id <= 103 && EsClic(w) && EstaMarcatBoto(dialeg, static_cast<int>(id)))
        CanviaIdiomaStb(id == 101 ? IDIOMA_CATALA : id == 102 ? IDIOMA_CASTELLA : IDIOMA_ANGLES);
    else if (id == IDOK || id == IDCANCEL)
        AcabaDialeg(dialeg, id);
    return 1;
}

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
    case 716:
        if (EstaMarcatBoto(dialeg, 716))
            ActivaTipus(dialeg, true, true, true, true);
        break;
    case 717:
        if (EstaMarcatBoto(dialeg, 717))
            ActivaTipus(dialeg, true, true, true, false);
        break;
    case 718:
        if (EstaMarcatBoto(dialeg, 718))
            ActivaTipus(dialeg, true, true, false, true);
        break;
    case TIPUS_TIPICA:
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
        Instalacio.UbicacioInstalacio = UbicacioDelsRadios(dialeg);
        if (DialegModal("DialegOpcionsInstalacio", dialeg, GestionaDialegOpcionsInstalacio) == IDOK) {
            Instalacio.TipusInstalacio = TIPUS_PERSONALITZADA;
            PostaOK(dialeg);
        }
        break;
    case TIPUS_DESINSTALA_COMPLETA:
    case TIPUS_ESBORRA_FITXERS:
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

intptr_t GestionaDialegOpcionsInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaText(dialeg, 710, msg::Opcio_desar_actualitzar_fitxers);
        PosaText(dialeg, 711, msg::Opcio_mantenir_ampliar_configuracio);
        PosaText(dialeg, 712, msg::Opcio_registrar_extensions);
        PosaText(dialeg, 713, msg::Opcio_crear_acces_menu_inici);
        PosaText(dialeg, IDOK, msg::D_acord);
        PosaText(dialeg, IDCANCEL, msg::Cancela);
        if (EsClientXarxa()) {
            MostraControl(dialeg, 710, false);
            for (int id : {711, 712, 713})
                MarcaBoto(dialeg, id, BST_CHECKED);
        } else if (EsServidor()) {
            MarcaBoto(dialeg, 710, BST_CHECKED);
            MarcaBoto(dialeg, 711, BST_CHECKED);
            MostraControl(dialeg, 712, false);
            MostraControl(dialeg, 713, false);
        } else {
            for (int id : {710, 711, 712, 713})
                MarcaBoto(dialeg, id, BST_CHECKED);
        }
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    switch (IdOrdre(w)) {
    case 710: {
        // Keeping the configuration needs the copied files.
        const bool copia = EstaMarcatBoto(dialeg, 710) == BST_CHECKED;
        if (!copia)
            MarcaBoto(dialeg, 711, BST_UNCHECKED);
        ActivaControl(dialeg, 711, copia);
        break;
    }
    case IDOK: {
        auto opcio = [dialeg](int id) -> uint8_t { return EstaMarcatBoto(dialeg, id) == BST_CHECKED ? 2 : 0; };
        PosaOpcions(EstaMarcatBoto(dialeg, 710) == BST_CHECKED ? 1 : 0, opcio(711), opcio(712), opcio(713));
        AcabaDialeg(dialeg, IDOK);
        break;
    }
    case IDCANCEL: AcabaDialeg(dialeg, IDCANCEL); break;
    default: break;
    }
    return 1;
}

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

void LlegeixDirectorisParametres(DirectorisInstalacio& d, bool amb_paletes)
{
    struct DirectoriDades {
        const char* clau;
        uint16_t subdirectori;
        CadenaCami DirectorisInstalacio::*directori;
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
        const std::string fitxer = Uneix(*base, NOM_FITXER_PARAMETRES);
        if (base->empty() || ComprovaAccesFitxer(fitxer, 0) != 0)
            continue;
        const std::string mapes = LlegeixCadenaINI(SECCIO_PRODUCTE, "ImgDir", "*", MAX_CAMI + 1, fitxer);
        if (mapes.empty() || mapes[0] != '*')
            d.DirectoriMapes = Uneix(*base, mapes);
        if (amb_paletes)
            for (const DirectoriDades& dd : Dades) {
                std::string valor = LlegeixCadenaINI(SECCIO_PRODUCTE, dd.clau, "*", MAX_CAMI + 1, fitxer);
                if (!valor.empty() && valor[0] == '*')
                    valor = stb(0, dd.subdirectori);
                d.*dd.directori = Uneix(*base, valor);
            }
        return;
    }
    const bool client = Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA;
    for (const DirectoriDades& dd : Dades)
        if (client && !amb_paletes)
            d.*dd.directori = d.*dd.servidor;
        else
            d.*dd.directori = Uneix(client ? d.DirectoriConfiguracio : d.DirectoriProgrames, stb(0, dd.subdirectori));
}

void ActualitzaDirectorisDialeg(Finestra dialeg)
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    for (const CampDirectori& c : CampsDades)
        d.*c.directori = TextCamp(dialeg, c.camp);
    LlegeixDirectorisParametres(d, !(EsClientXarxa() && EstaMarcatBoto(dialeg, 631) == BST_CHECKED));
    for (const CampDirectori& c : CampsDades)
        PosaTextControl(dialeg, c.camp, d.*c.directori);
}

void CanviaUbicacioPaletesDialeg(Finestra dialeg)
{
    const bool servidor = EstaMarcatBoto(dialeg, 631) == BST_CHECKED;
    if (servidor)
        for (const ParellServidor& p : ParellsServidor)
            PosaTextControl(dialeg, p.camp_local, TextCamp(dialeg, p.camp_servidor));
    for (int id = 635; id <= 643; ++id)
        ActivaControl(dialeg, id, !servidor);
    ActualitzaDirectorisDialeg(dialeg);
}

int ComprovaDirectoriInstalacio(Finestra propietaria, const std::string& directori, bool prova)
{
    if (ComprovaAccesFitxer(directori, 0) != 0) {
        if (MostraMissatgeAmbTipus(propietaria, FormataStb(msg::Directori_s_no_existeix_crear, directori.c_str()),
                                   Instalacio.TitolFinestraInstalador.c_str(), MB_YESNO | MB_ICONQUESTION,
                                   IDYES) != IDYES)
            return 0;
        return ProvaEscripturaDirectori(directori) ? 1 : 0;
    }
    if (prova)
        return ProvaEscripturaDirectori(directori) ? 1 : 0;
    return 1;
}

void ReiniciaDialegsInstalacio() { DialegsInstalacio = {}; }
