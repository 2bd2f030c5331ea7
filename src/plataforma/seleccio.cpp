/*
 * Runs the folder browser and the open and save dialogs, with answers from the front end in force:
 * the default answer, a script entry or lines typed at the terminal. NavegaCarpetes prepares a
 * browser window, lets the caller's procedure set it up and takes one turn; DemanaNomFitxer
 * repeats its turn while the dialog stays open. Both write a record to the transcript before and
 * after, and count a turn that got no answer as an interface error. Choosing a folder calls the
 * caller's procedure back, so the status text and the OK button can change in the middle of a
 * turn.
 */
#include "plataforma/seleccio.h"

#include "base/cami.h"
#include "missatges/general.h"
#include "plataforma/cataleg.h"
#include "plataforma/carpetes.h"
#include "plataforma/finestres_intern.h"
#include "plataforma/fitxers.h"
#include "plataforma/guio.h"
#include "plataforma/noms.h"
#include "plataforma/transcripcio.h"

namespace {

// The bare "::" has no name after it and does not count as virtual.
bool EsVirtual(const std::string& nom) { return nom.size() > 2 && nom.compare(0, 2, "::") == 0; }

// A path whose state cannot be read counts as no folder.
bool EsCarpeta(const std::string& cami)
{
    EstatFitxerPlataforma e;
    return EstatFitxer(cami, e) == 0 && e.es_directori;
}

// True for names such as "C:\x", "\x" or "/x", which are not to be joined to a folder.
bool ComencaAmbDrive(const std::string& nom)
{
    return (nom.size() >= 2 && nom[1] == ':') || (!nom.empty() && (nom[0] == '\\' || nom[0] == '/'));
}

std::string TextElement(const std::optional<ElementShell>& e)
{
    if (!e)
        return "";
    // A virtual item gets back the "::" that EsVirtual looks for, so the text shown can be typed
    // as an answer.
    return e->cami.empty() ? "::" + e->nom : e->cami;
}

// Whether a full path lies under (or is) a folder, compared as Windows does.
bool EstaSota(const std::string& carpeta, const std::string& cami)
{
    const std::string c = MajusculesNomFitxer(carpeta), p = MajusculesNomFitxer(cami);
    if (p == c)
        return true;
    const std::string prefix = !c.empty() && c.back() == '\\' ? c : c + "\\";
    return p.compare(0, prefix.size(), prefix) == 0;
}

// --- Folder browser ---

struct Navegacio {
    Finestra navegador;
    // Borrowed from the caller of NavegaCarpetes, and so valid only during that call.
    const InfoNavegadorCarpetes* info;
    std::optional<ElementShell> arrel;  // the desktop when it has no path
};

std::string TextArrel(const Navegacio& n)
{
    // Whether the caller gave a root is read from info; n.arrel may hold the desktop that
    // NavegaCarpetes put in its place.
    return n.info->arrel ? TextElement(n.arrel) : TextIU(msg::Terminal_escriptori, "desktop");
}

// The item a person (or a script) names in the browser.
std::optional<ElementShell> ElementTriat(const Navegacio& n, const std::string& text, std::string& motiu)
{
    if (EsVirtual(text)) {
        // Virtual items are accepted only when the caller set no root.
        if (n.info->arrel) {
            motiu = TextIU(msg::Motiu_elements_virtuals_fora_arrel,
                           "virtual items lie on the desktop, outside the browser's root");
            return std::nullopt;
        }
        return ElementShell{"", text.substr(2)};
    }
    std::string cami = text;
    if (!ComencaAmbDrive(cami)) {
        // A relative name needs a root with a path. The order of the test matters: n.arrel is
        // known to hold an item only once info->arrel does, since it is then a copy of it.
        if (!n.info->arrel || n.arrel->cami.empty()) {
            motiu = TextIU(msg::Motiu_s_no_cami_complet, "\"%s\" is no full path", text.c_str());
            return std::nullopt;
        }
        cami = n.arrel->cami + "\\" + cami;
    }
    // The name is completed before it is tested, so that the comparison with the root sees the
    // full path: "Nord" under the root C:\Mapes is looked up as C:\Mapes\Nord.
    cami = DonaNomCompletPrograma(cami);
    if (cami.empty() || !EsCarpeta(cami)) {
        motiu = TextIU(msg::Motiu_s_no_carpeta, "\"%s\" is no folder", text.c_str());
        return std::nullopt;
    }
    // A root without a path sets no limit here.
    if (n.info->arrel && !n.arrel->cami.empty() && !EstaSota(n.arrel->cami, cami)) {
        motiu = TextIU(msg::Motiu_s_fora_arrel_s, "\"%s\" lies outside the browser's root %s", cami.c_str(),
                       n.arrel->cami.c_str());
        return std::nullopt;
    }
    return ElementShell{cami, ""};
}

// The opening and the closing record take the same three fields from the window, so the two can be
// compared.
RegistreTranscripcio RegistreNavegador(const char* tipus, Finestra nav)
{
    return {tipus,
            {{"seleccio", TextElement(nav->seleccio_navegador)},
             {"estat", nav->estat_navegador},
             {"acceptar", nav->acceptar_actiu ? "si" : "no"}}};
}

void MostraNavegador(const Navegacio& n)
{
    Finestra nav = n.navegador;
    const std::string acceptar =
        nav->acceptar_actiu ? TextIU(msg::Terminal_actiu, "enabled") : TextIU(msg::Terminal_inactiu, "disabled");
    EscriuTerminal("\n== " + nav->text + " [" + TextIU(msg::Terminal_carpeta, "folder") + "] ==\n" +
                   TextIU(msg::Terminal_navegador_s_s_s_s,
                          "root: %s\nselected: %s\nstatus: %s\nOK: %s\nType a folder to select it; Enter for OK; ! "
                          "to cancel",
                          TextArrel(n).c_str(), TextElement(nav->seleccio_navegador).c_str(),
                          nav->estat_navegador.c_str(), acceptar.c_str()) +
                   "\n");
}

// OK needs both an enabled button and a selection; motiu is set only on refusal.
bool PotAcceptar(Finestra nav, std::string& motiu)
{
    if (!nav->acceptar_actiu || !nav->seleccio_navegador) {
        motiu = TextIU(msg::Motiu_d_acord_inactiu, "OK is disabled");
        return false;
    }
    return true;
}

// A turn: IDOK, IDCANCEL, or 0 when no answer can be had.
int TornNavegador(const Navegacio& n)
{
    Finestra nav = n.navegador;
    std::string motiu;
    switch (DonaFrontEndIU()) {
    case FrontEndIU::defecte:
        // Accepts what the caller's procedure or NavegaCarpetes selected before the turn.
        if (PotAcceptar(nav, motiu))
            return IDOK;
        InformaFrontEnd("the folder browser [" + nav->text + "] cannot take its default answer: " + motiu);
        return 0;
    case FrontEndIU::guio: {
        const std::string descripcio = "the folder browser [" + nav->text + "]";
        const EntradaGuio* entrada = TreuEntradaGuio("carpeta", descripcio);
        if (!entrada)
            return 0;
        if (!CoincideixTextGuio(entrada->text, nav->text)) {
            FallaGuio(*entrada,
                      "expects a folder browser with \"" + entrada->text + "\", but the program shows " + descripcio);
            return 0;
        }
        // Details run in their order and the first that fails ends the turn. What earlier ones
        // selected stays in the window and shows in the closing record.
        for (const std::string& detall : entrada->detalls) {
            std::string verb, resta;
            SeparaDetallGuio(detall, verb, resta);
            bool be = true;
            if (verb == "tria") {
                std::optional<ElementShell> e = ElementTriat(n, resta, motiu);
                be = e.has_value();
                // The selection calls the caller's procedure, so an "espera" or "estat" that
                // follows sees the status and button it has set.
                if (be)
                    PosaSeleccioNavegador(nav, *e);
            } else if (verb == "espera") {
                be = nav->estat_navegador == resta;
                // Set even when the status matches; it is read only if be is false.
                motiu = "expects the status \"" + resta + "\", but it shows \"" + nav->estat_navegador + "\"";
            } else if (verb == "estat" && (resta == "actiu" || resta == "inactiu")) {
                be = nav->acceptar_actiu == (resta == "actiu");
                motiu = std::string("OK is ") + (nav->acceptar_actiu ? "enabled" : "disabled");
            } else {
                be = false;
                motiu = "\"" + verb + "\" is not tria, espera or estat actiu|inactiu";
            }
            if (!be) {
                FallaGuio(*entrada, "in " + descripcio + ", \"" + detall + "\": " + motiu);
                return 0;
            }
        }
        const int resposta = DonaRespostaGuio(entrada->resposta);
        // Cancelling needs no condition, while IDOK must pass the same test as in the other front
        // ends.
        if (resposta == IDCANCEL || (resposta == IDOK && PotAcceptar(nav, motiu)))
            return resposta;
        FallaGuio(*entrada, "answers " + entrada->resposta + " to " + descripcio +
                                (resposta == IDOK ? ": " + motiu : ", which takes IDOK or IDCANCEL"));
        return 0;
    }
    case FrontEndIU::terminal:
        MostraNavegador(n);
        for (;;) {
            std::string linia;
            // The end of the input is no answer, which differs from cancelling with "!".
            if (!DemanaLiniaTerminal(linia))
                return 0;
            if (linia == "!")
                return IDCANCEL;
            // An empty line presses OK. If that is refused, or the typed folder is, motiu holds
            // the reason, which is shown at the foot of the loop before the next line is asked
            // for.
            if (linia.empty()) {
                if (PotAcceptar(nav, motiu))
                    return IDOK;
            } else if (std::optional<ElementShell> e = ElementTriat(n, linia, motiu)) {
                PosaSeleccioNavegador(nav, *e);
                // Shown again because the procedure may have changed the status or the button in
                // answer to the selection.
                MostraNavegador(n);
                continue;
            }
            EscriuNoEsPotFerTerminal(motiu);
        }
    case FrontEndIU::desconegut: break;
    }
    // Reached only with an unknown front end; the other cases return by themselves.
    std::fprintf(stderr,
                 "orvalis: ORVALIS_IU is not terminal, defecte or guio:FILE; the folder browser has no answer\n");
    return 0;
}

// --- File dialogs ---

struct Filtre {
    std::string descripcio, patro;
};

// Splits a block of NUL-separated pairs, a description and then its pattern:
// "Maps\0*.vxm\0All\0*.*\0" gives two filters.
std::vector<Filtre> LlegeixFiltres(const std::string& bloc)
{
    std::vector<Filtre> filtres;
    size_t p = 0;
    for (;;) {
        size_t fi = bloc.find('\0', p);
        // Without a further NUL, fi is npos and serves as the length, which takes the rest of the
        // block.
        std::string descripcio = bloc.substr(p, fi == std::string::npos ? fi : fi - p);
        // An empty description ends the list, and one with no NUL after it has no pattern and is
        // dropped.
        if (descripcio.empty() || fi == std::string::npos)
            break;
        p = fi + 1;
        fi = bloc.find('\0', p);
        filtres.push_back({descripcio, bloc.substr(p, fi == std::string::npos ? fi : fi - p)});
        // A last pattern without its NUL is still kept, with what remained of the block.
        if (fi == std::string::npos)
            break;
        p = fi + 1;
    }
    return filtres;
}

// The state of one dialog across its turns. Folder, name and filter are copies, so a cancelled
// dialog leaves the caller's info as it was.
struct DialegFitxer {
    InfoNomFitxer* info;
    bool desar;
    std::vector<Filtre> filtres;
    std::string directori;
    std::string nom;
    // Counted from 1, as the list on the terminal and "#N" do.
    unsigned index;
};

std::string Descripcio(const DialegFitxer& d)
{
    return std::string(d.desar ? "the save dialog [" : "the open dialog [") + d.info->titol + "]";
}

void MostraFitxer(const DialegFitxer& d)
{
    std::string text = "\n== " + d.info->titol + " [" +
                       (d.desar ? TextIU(msg::Terminal_desa_fitxer, "save file")
                                : TextIU(msg::Terminal_obre_fitxer, "open file")) +
                       "] ==\n";
    if (!d.filtres.empty()) {
        text += TextIU(msg::Terminal_filtres, "filters:");
        // The asterisk marks the filter in force.
        for (size_t i = 0; i < d.filtres.size(); ++i)
            text += "  " + std::to_string(i + 1) + ") " + d.filtres[i].descripcio + " (" + d.filtres[i].patro + ")" +
                    (i + 1 == d.index ? " *" : "");
        text += "\n";
    }
    text += TextIU(msg::Terminal_dialeg_fitxer_s_s,
                   "folder: %s\nname: %s\nType a name to choose it; Enter for the name shown; #N for filter N; ! to "
                   "cancel",
                   d.directori.c_str(), d.nom.c_str()) +
            "\n";
    EscriuTerminal(text);
}

int Pregunta(const DialegFitxer& d, const std::string& text, unsigned tipus)
{
    return QuadreMissatge(d.info->propietaria, text, d.info->titol, tipus);
}

// Presses OK with the name shown: true when the dialog ends with a file.
bool Accepta(DialegFitxer& d)
{
    if (d.nom.empty() || d.nom.find_first_of("*?") != std::string::npos)
        return false;  // a pattern only lists other files
    // A relative name is taken from the folder the dialog shows, not from the program's current
    // one.
    std::string cami = ComencaAmbDrive(d.nom) ? d.nom : d.directori + "\\" + d.nom;
    cami = DonaNomCompletPrograma(cami);
    if (cami.empty()) {
        Pregunta(d, FormataMissatgeCataleg(msg::Cami_no_existeix_s, d.nom.c_str()), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (EsCarpeta(cami)) {  // a folder is opened, not chosen
        d.directori = cami;
        // The name is cleared because it has been used up as a folder; the next turn starts in
        // that folder with no name.
        d.nom.clear();
        return false;
    }
    const std::string extensio = d.info->extensio_defecte;
    // Added before the checks below, so that they see the final name. Saving "nord" with the
    // default "vxm" gives "nord.vxm"; opening keeps "nord" when such a file exists.
    if (!extensio.empty() && DonaExtensio(DonaNomSenseAdreca(cami)).empty() &&
        (d.desar || !ExisteixFitxerPlataforma(cami)))
        cami += "." + extensio;
    // Either flag asks for an existing folder, so a missing folder is reported as such before the
    // file itself is looked for.
    if ((d.info->indicadors & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !EsCarpeta(DonaAdreca(cami))) {
        Pregunta(d, FormataMissatgeCataleg(msg::Cami_no_existeix_s, cami.c_str()), MB_OK | MB_ICONWARNING);
        return false;
    }
    if ((d.info->indicadors & OFN_FILEMUSTEXIST) && !ExisteixFitxerPlataforma(cami)) {
        Pregunta(d, FormataMissatgeCataleg(msg::Fitxer_no_trobat_s, cami.c_str()), MB_OK | MB_ICONWARNING);
        return false;
    }
    // A name as long as the limit is refused too: a limit of 260 admits 259 bytes.
    if (cami.size() >= d.info->mida_maxima) {
        Pregunta(d, FormataMissatgeCataleg(msg::Nom_fitxer_massa_llarg_s, cami.c_str()), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Asked last, once nothing else can refuse the name. Any reply but IDYES goes back to the
    // dialog.
    if (d.desar && (d.info->indicadors & OFN_OVERWRITEPROMPT) && ExisteixFitxerPlataforma(cami) &&
        Pregunta(d, FormataMissatgeCataleg(msg::Fitxer_s_ja_existeix_substituir, cami.c_str()),
                 MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return false;
    // The full path takes the name's place only on success; after a refusal the name stays as
    // typed, unless it was a folder.
    d.nom = cami;
    return true;
}

bool TriaFiltre(DialegFitxer& d, const std::string& text, std::string& motiu)
{
    // The tests before std::stoul leave it one to four digits, so it neither throws nor overflows.
    // Without filters each number is refused, and "0" is refused in any case.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) < 1 || std::stoul(text) > d.filtres.size()) {
        motiu = TextIU(msg::Motiu_no_hi_ha_filtre_s, "there is no filter \"%s\"", text.c_str());
        return false;
    }
    d.index = static_cast<unsigned>(std::stoul(text));
    return true;
}

// A turn: IDOK when a file was chosen, IDCANCEL, -1 when the dialog stays
// open, or 0 when no answer can be had.
int TornFitxer(DialegFitxer& d)
{
    std::string motiu;
    switch (DonaFrontEndIU()) {
    case FrontEndIU::defecte:
        // A refusal ends the dialog here instead of giving -1, since another turn would bring no
        // new name.
        if (Accepta(d))
            return IDOK;
        InformaFrontEnd(Descripcio(d) + " cannot end with the name \"" + d.nom + "\" it shows");
        return 0;
    case FrontEndIU::guio: {
        const EntradaGuio* entrada = TreuEntradaGuio("fitxer", Descripcio(d));
        if (!entrada)
            return 0;
        if (!CoincideixTextGuio(entrada->text, d.info->titol)) {
            FallaGuio(*entrada,
                      "expects a file dialog with \"" + entrada->text + "\", but the program shows " + Descripcio(d));
            return 0;
        }
        for (const std::string& detall : entrada->detalls) {
            std::string verb, resta;
            SeparaDetallGuio(detall, verb, resta);
            bool be = true;
            if (verb == "text") {
                // The name is only stored; Accepta checks it after the details, when the entry
                // answers IDOK.
                d.nom = resta;
            } else if (verb == "tria") {
                be = TriaFiltre(d, resta, motiu);
            } else if (verb == "espera") {
                be = d.nom == resta;
                motiu = "expects the name \"" + resta + "\", but it shows \"" + d.nom + "\"";
            } else {
                be = false;
                motiu = "\"" + verb + "\" is not text, tria or espera";
            }
            if (!be) {
                FallaGuio(*entrada, "in " + Descripcio(d) + ", \"" + detall + "\": " + motiu);
                return 0;
            }
        }
        const int resposta = DonaRespostaGuio(entrada->resposta);
        if (resposta == IDCANCEL)
            return IDCANCEL;
        if (resposta != IDOK) {
            FallaGuio(*entrada,
                      "answers " + entrada->resposta + " to " + Descripcio(d) + ", which takes IDOK or IDCANCEL");
            return 0;
        }
        // After a refusal the dialog stays open, and the next turn takes a further script entry
        // for it.
        return Accepta(d) ? IDOK : -1;
    }
    case FrontEndIU::terminal:
        MostraFitxer(d);
        for (;;) {
            std::string linia;
            if (!DemanaLiniaTerminal(linia))
                return 0;
            if (linia == "!")
                return IDCANCEL;
            if (!linia.empty() && linia[0] == '#') {
                // Choosing a filter changes the index and leaves the name alone, so the dialog
                // goes on asking.
                if (TriaFiltre(d, linia.substr(1), motiu)) {
                    MostraFitxer(d);
                    continue;
                }
                EscriuNoEsPotFerTerminal(motiu);
                continue;
            }
            // An empty line keeps the name shown and presses OK with it.
            if (!linia.empty())
                d.nom = linia;
            // On -1 DemanaNomFitxer calls again, which shows the dialog with its new folder or
            // name.
            return Accepta(d) ? IDOK : -1;
        }
    case FrontEndIU::desconegut: break;
    }
    std::fprintf(stderr, "orvalis: ORVALIS_IU is not terminal, defecte or guio:FILE; the file dialog has no answer\n");
    return 0;
}

int DemanaNomFitxer(InfoNomFitxer& info, bool desar)
{
    DialegFitxer d{
        &info, desar, LlegeixFiltres(info.filtre), info.directori_inicial, info.nom_fitxer, info.index_filtre};
    if (d.directori.empty())
        d.directori = DonaDirectoriActualPlataforma();
    // An index outside the list becomes 1, also when there are no filters; that 1 is handed back
    // on IDOK.
    if (d.index < 1 || d.index > d.filtres.size())
        d.index = 1;
    RegistreTranscripcio obert{desar ? "fitxer-desar" : "fitxer-obrir",
                               {{"titol", info.titol}, {"directori", d.directori}, {"nom", d.nom}}};
    // Each filter adds a field of its own, all with the same name, after the fixed ones.
    for (const Filtre& f : d.filtres)
        obert.camps.push_back({"filtre", f.descripcio + " | " + f.patro});
    AfegeixTranscripcio(obert);

    int resposta;
    // The turn does all the work; -1 alone keeps the dialog open.
    while ((resposta = TornFitxer(d)) == -1) {
    }
    // Only a missing answer counts as an error; a cancelled dialog returns 0 to the caller without
    // one.
    if (resposta == 0)
        ComptaErrorIU();
    AfegeixTranscripcio({"fi-fitxer", {{"nom", d.nom}, {"resposta", NomRespostaGuio(resposta)}}});
    if (resposta != IDOK)
        return 0;
    info.nom_fitxer = d.nom;
    info.index_filtre = d.index;
    return 1;
}

}  // namespace

std::optional<ElementShell> AnalitzaNomShell(const std::string& nom)
{
    // A virtual name is taken as it stands, with no check that such an item exists.
    if (EsVirtual(nom))
        return ElementShell{"", nom.substr(2)};
    const std::string cami = DonaNomCompletPrograma(nom);
    // The path must exist, but a file will do as well as a folder.
    if (cami.empty() || !ExisteixFitxerPlataforma(cami))
        return std::nullopt;
    return ElementShell{cami, ""};
}

std::string DonaCamiElementShell(const ElementShell& element) { return element.cami; }

std::optional<ElementShell> NavegaCarpetes(const InfoNavegadorCarpetes& info)
{
    // Without a root from the caller the desktop's item takes its place, and it may itself be
    // missing.
    Navegacio n{NovaFinestra(TipusFinestra::navegador), &info,
                info.arrel ? info.arrel : DonaElementCarpetaEspecial(CSIDL_DESKTOP)};
    Finestra nav = n.navegador;
    nav->text = info.titol;
    nav->pare = info.propietaria;
    nav->procediment_navegador = info.procediment;
    nav->dades = info.parametre;
    // Called after the window's fields are set, since the procedure gets the window, and before a
    // first selection is made, so that it can choose its own.
    if (info.procediment)
        info.procediment(nav, BFFM_INITIALIZED, 0, info.parametre);
    // The root is selected only if the procedure chose nothing; this sends it BFFM_SELCHANGED as
    // any later choice does.
    if (!nav->seleccio_navegador && n.arrel)
        PosaSeleccioNavegador(nav, *n.arrel);
    // Taken after the set-up, so the record shows the selection, status and button the turn starts
    // with.
    RegistreTranscripcio obert = RegistreNavegador("carpeta", nav);
    obert.camps.insert(obert.camps.begin(), {{"titol", info.titol}, {"arrel", TextArrel(n)}});
    AfegeixTranscripcio(obert);

    const int resposta = TornNavegador(n);
    if (resposta == 0)
        ComptaErrorIU();
    RegistreTranscripcio final = RegistreNavegador("fi-carpeta", nav);
    final.camps.push_back({"resposta", NomRespostaGuio(resposta)});
    AfegeixTranscripcio(final);
    // The selection lives in the window, so it is copied out before the window is closed.
    std::optional<ElementShell> triat = resposta == IDOK ? nav->seleccio_navegador : std::nullopt;
    TancaFinestra(nav);
    return triat;
}

void PosaSeleccioNavegador(Finestra navegador, const ElementShell& element)
{
    // A null, closed or other kind of window is ignored without a sign to the caller.
    if (!navegador || !navegador->viva || navegador->tipus != TipusFinestra::navegador)
        return;
    // Stored before the call, so that the procedure finds the new selection in the window. The
    // pointer it gets is to this stored element, and a later selection changes what it points to.
    navegador->seleccio_navegador = element;
    if (navegador->procediment_navegador)
        navegador->procediment_navegador(navegador, BFFM_SELCHANGED,
                                         reinterpret_cast<intptr_t>(&*navegador->seleccio_navegador), navegador->dades);
}

void PosaTextEstatNavegador(Finestra navegador, const std::string& text)
{
    // The same test as for a selection. The caller's procedure may use this during its own call,
    // and the turn reads the new text afterwards.
    if (navegador && navegador->viva && navegador->tipus == TipusFinestra::navegador)
        navegador->estat_navegador = text;
}

void ActivaAcceptarNavegador(Finestra navegador, bool actiu)
{
    // PotAcceptar reads this flag at the moment of OK, so the last setting before it decides.
    if (navegador && navegador->viva && navegador->tipus == TipusFinestra::navegador)
        navegador->acceptar_actiu = actiu;
}

int DemanaNomFitxerObrir(InfoNomFitxer& info) { return DemanaNomFitxer(info, false); }

int DemanaNomFitxerDesar(InfoNomFitxer& info) { return DemanaNomFitxer(info, true); }
