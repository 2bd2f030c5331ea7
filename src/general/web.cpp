/*
 * Opens documents with the program that belongs to them, and moves files over HTTP and FTP,
 * telling the user of failures in message boxes. On the opening side, ObreAmbProgramaAssociat sets
 * a marker value aside and ObreDocument resolves the target, picks the program and builds the
 * command twice: as text to show and as the arguments that are really run. On the transfer side,
 * the downloads and EnviaPOST fill in a PeticioHTTP and hand it to ExecutaPeticioHTTP, which polls
 * the connection, applies the caller's waiting rule and replaces the local file once the body is
 * whole. The network library must be prepared by CarregaWinInet before a transfer, so the public
 * functions call it first; estat_web remembers that it was done until AlliberaWinInet.
 */
#include "general/web.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/fitxers.h"
#include "general/html.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/proces.h"
#include "general/registre.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/noms.h"
#include "plataforma/plantilles.h"
#include "plataforma/processos.h"

namespace {

struct EstatWeb {
    std::atomic<bool> carregat = false;  // the client is prepared
};
EstatWeb estat_web;

constexpr const char* AGENT_GET = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";
constexpr const char* MARCA_ARG = "<ARG=";
constexpr const char* PROGRAMA_VX = "VX32.exe";
constexpr const char* PROGRAMA_VEXID = "Vexid.exe";
constexpr unsigned PAS_OBERTURA = 250;  // ms between polls while the request opens
constexpr unsigned PAS_LECTURA = 500;   // ms between polls while the body comes
constexpr size_t MIDA_BLOC = 1000000;
// Milliseconds; DescarregaAmbPreguntes uses it when there is an owner window but the caller gives
// no time of its own.
constexpr uint32_t TEMPS_ESPERA_DEFECTE = 60000;
// What the process start gives when the program cannot be run (the system's
// "file not found").
constexpr unsigned ERROR_INICI_PROGRAMA = 2;

bool ConteSenseMajuscules(std::string_view text, std::string_view patro)
{
    return CercaSubcadenaSenseMajuscules(text, patro) != std::string::npos;
}

// The size test comes first because the subtraction would wrap on a shorter text. The tail has the
// length of the pattern, so a match can only be at position 0.
bool AcabaSenseMajuscules(std::string_view text, std::string_view final)
{
    return text.size() >= final.size() &&
           CercaSubcadenaSenseMajuscules(text.substr(text.size() - final.size()), final) == 0;
}

// Takes a copy because the converter works in place; the extension comparisons in ObreDocument
// rely on the lowered result.
std::string Minuscules(std::string text)
{
    ConversorsMajuscules.MinusculesCadena(text);
    return text;
}

std::string EntreCometesSiTeEspais(std::string text)
{
    PosaEntreCometesSiTeEspais(text);
    return text;
}

// --- Opening documents ---

// The program that opens a document: its path, the arguments of its own that
// come before the association's fixed ones, and its text as shown.
struct Obridor {
    // Without quotes, since it is passed as an argument by itself; the quoted form is kept in
    // text.
    std::string cami;
    std::vector<std::string> propis;
    std::string fixos;
    std::string text;
};

// Rundll command lines are shown without added quotes, both for the program and for the document.
bool EsRundll(std::string_view programa)
{
    return ConteSenseMajuscules(programa, "rundll32.exe") || ConteSenseMajuscules(programa, "rundll.exe");
}

// One of the suite's programs beside the running program, with the working
// folder when one is set.
Obridor ObridorSuite(const char* nom)
{
    Obridor o;
    o.cami = DirectoriPrograma;
    AfegeixSeparadorFinal(o.cami);
    o.cami += nom;
    o.text = '"' + o.cami + '"';
    // The folder is one argument even with blanks in it, so the argument carries no quotes, while
    // the shown text does: /DT=C:\My data against /DT="C:\My data".
    if (DirectoriTreball) {
        o.propis.push_back("/DT=" + *DirectoriTreball);
        o.text += " /DT=\"" + *DirectoriTreball + '"';
    }
    return o;
}

// Decides whether a dbf goes to the suite's own viewer; without it the system's association is
// tried like for other extensions.
bool HiHaVisorTaules()
{
    std::string visor = DirectoriPrograma;
    AfegeixSeparadorFinal(visor);
    return ComprovaAccesFitxer(visor + "VEXID.EXE", 0) == 0;
}

// Starts a program with its arguments, which pass the code-page hook; 0, or
// -1 when it cannot be started.
int IniciaPrograma(const std::vector<std::string>& arguments)
{
    // The conversion is done on a copy, so the caller's arguments stay in the program's character
    // set and can still be used in messages or in a second attempt.
    std::vector<std::string> sistema = arguments;
    for (std::string& a : sistema)
        ConversorsJocCarac.JocCaracProgramaASistema(a);
    const int proces = IniciaProcesPlataforma(sistema);
    if (proces < 0)
        return -1;
    // Nothing here waits for the started program: success means that it began, not how it ended.
    AbandonaProcesPlataforma(proces);
    return 0;
}

// The target, the program and the run of a document without its marker.
int ObreDocument(std::string& document, std::string& programa, std::string& ordre,
                 const std::string& cami_enllac, bool executa, const std::optional<std::string>& valor_marca)
{
    // objectiu is the resolved document whose extension chooses the program; parts is what the
    // program receives, two arguments for a table link with an option and one otherwise.
    std::string objectiu;
    std::vector<std::string> parts;  // the document as arguments
    // Not zero means a URL. The value -1 is a mail address written without its scheme, which is
    // added further down, just before running.
    const int prefix = DonaLongitudPrefixURL(document, true);
    const bool es_url = prefix != 0;
    const bool es_correu = prefix == -1 || CercaSubcadenaSenseMajuscules(document, "mailto:") == 0;
    if (es_url) {
        objectiu = document;
        parts.push_back(objectiu);
    } else {
        // Relative names are completed against the folder of the file that holds the link.
        const std::string base = DonaAdreca(cami_enllac);
        if (document[0] == '/' && Minuscules(DonaExtensio(document)) == "dbf") {
            // A table link: "/X" and the capitals after it are an option.
            size_t fi_opcio = std::min<size_t>(2, document.size());
            // Example: in "/XAB taula.dbf" the scan starts at 2 and stops at the blank, 4, giving
            // the option "/XAB" and the target "taula.dbf". A name that begins with capitals needs
            // the blank before it, or its capitals would count as option.
            while (fi_opcio < document.size() && document[fi_opcio] >= 'A' && document[fi_opcio] <= 'Z')
                ++fi_opcio;
            const std::string opcio = document.substr(0, fi_opcio);
            objectiu = document.substr(fi_opcio);
            TreuBlancsExtrems(objectiu);
            if (objectiu.empty() || !AfegeixAdrecaANom(base, objectiu, true))
                return OBRIR_RES;
            // The document is also an output: the caller gets the option back with the completed
            // path.
            document = opcio + " " + objectiu;
            parts = {opcio, objectiu};
        } else {
            // Characters that cannot be in a path, or a path with no file name at its end, make
            // this no document to open.
            if (!std::all_of(document.begin(), document.end(), EsCaracterValidCami) ||
                DonaNomSenseAdreca(document).empty())
                return OBRIR_RES;
            objectiu = document;
            if (!AfegeixAdrecaANom(base, objectiu, true))
                return OBRIR_RES;
            parts.push_back(objectiu);
        }
    }

    int tipus;
    Obridor o;
    const std::string extensio = Minuscules(DonaExtensio(objectiu));
    // Stays true for the suite's programs, which need no association.
    bool trobat = true;
    if (es_url) {
        tipus = OBRIR_URL;
        trobat = DonaProgramaAssociatExtensio(o.cami, es_correu ? "mailto" : "htm", &o.fixos) && !o.cami.empty();
        // The shown text is taken before the quotes are removed from the path; in the other order
        // a quoted path would be lost for the text.
        o.text = EntreCometesSiTeEspais(o.cami);
        TreuTotesLesCometes(o.cami);
    } else if (extensio == "vxm" || extensio == "vxz" || extensio == "img" || extensio == "jpg" ||
               extensio == "pnt" || extensio == "arc" || extensio == "pol" || extensio == "nod" ||
               extensio == "vec") {
        tipus = extensio == "vxm" ? OBRIR_MAPA : OBRIR_CAPA;
        // When only the type is asked for, the return comes before programa is filled in, so the
        // caller sees it empty for the suite's own types. The table branch does the same.
        if (!executa)
            return tipus;
        o = ObridorSuite(PROGRAMA_VX);
    } else if (extensio == "dbf" && HiHaVisorTaules()) {
        tipus = OBRIR_TAULA;
        if (!executa)
            return tipus;
        o = ObridorSuite(PROGRAMA_VEXID);
    } else {
        trobat = DonaProgramaAssociatExtensio(o.cami, extensio, &o.fixos) != 0;
        // An association that exists but names no program means that the target is itself the
        // program to run.
        tipus = trobat && o.cami.empty() ? OBRIR_PROGRAMA : OBRIR_ASSOCIAT;
        o.text = EsRundll(o.cami) ? o.cami : EntreCometesSiTeEspais(o.cami);
        TreuTotesLesCometes(o.cami);
    }
    if (!trobat) {
        MostraMissatgeError(stb(0, msg::No_trobo_programa_enllac));
        // Emptying the record also empties programa and makes the next test return. A URL keeps
        // its type though it cannot be opened; the rest become OBRIR_RES.
        o = Obridor{};
        if (tipus != OBRIR_URL)
            tipus = OBRIR_RES;
    }
    programa = o.text;
    // An empty path is accepted for OBRIR_PROGRAMA alone, where the target takes the program's
    // place.
    if (!executa || (o.cami.empty() && tipus != OBRIR_PROGRAMA))
        return tipus;

    // Done this late so that a call that does not run anything leaves the address as it was
    // written.
    if (es_correu && prefix == -1) {
        document = "mailto:" + document;
        objectiu = document;
        parts = {objectiu};
    }
    // From here ordre, the text for the caller and for the error message, and arguments, what is
    // run, grow side by side: a change to one needs the same change to the other.
    std::vector<std::string> arguments;
    if (tipus == OBRIR_PROGRAMA) {
        ordre = objectiu;
        arguments.push_back(objectiu);
        if (!o.fixos.empty())
            ordre += " " + o.fixos;
        for (std::string& a : DivideixArguments(o.fixos))
            arguments.push_back(std::move(a));
    } else {
        ordre = o.text;
        arguments.push_back(o.cami);
        arguments.insert(arguments.end(), o.propis.begin(), o.propis.end());
        if (!o.fixos.empty())
            ordre += " " + o.fixos;
        for (std::string& a : DivideixArguments(o.fixos))
            arguments.push_back(std::move(a));
        // A command that ends in ':' or '=' takes the document right after it.
        const bool enganxat = !ordre.empty() && (ordre.back() == ':' || ordre.back() == '=') && arguments.size() > 1;
        // Example: fixed arguments ending in "url=" with the document "a.htm" give a last argument
        // "url=a.htm" rather than two. The size condition keeps the document from being glued to
        // the program's own path when there are no other arguments.
        if (!enganxat)
            ordre += ' ';
        const bool explorador = CercaSubcadenaSenseMajuscules(DonaNomSenseAdreca(o.cami), "explorer") == 0;
        // Quotes go into the shown text only; the arguments are separate strings and need none.
        // With an option and a table, just the first part can be glued to the command.
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                ordre += ' ';
            if (EsRundll(o.cami))
                ordre += parts[i];
            else if (explorador && parts[i][0] != '"')
                ordre += '"' + parts[i] + '"';
            else
                ordre += EntreCometesSiTeEspais(parts[i]);
            if (i == 0 && enganxat)
                arguments.back() += parts[i];
            else
                arguments.push_back(parts[i]);
        }
    }
    // The marker's value goes after the document, as the last argument.
    if (valor_marca) {
        ordre += " " + *valor_marca;
        arguments.push_back(*valor_marca);
    }

    int resultat = IniciaPrograma(arguments);
    // Second chance for this browser: the 12 characters of "netscape.exe" are cut and
    // "navstart.exe" put in their place in the same folder. It receives the document parts alone,
    // without the fixed arguments or the marker's value, and ordre is rewritten so that the
    // message names what was tried last.
    if (resultat != 0 && AcabaSenseMajuscules(o.cami, "netscape.exe")) {
        const std::string navstart = o.cami.substr(0, o.cami.size() - 12) + "navstart.exe";
        std::vector<std::string> segon{navstart};
        segon.insert(segon.end(), parts.begin(), parts.end());
        ordre = navstart + " " + objectiu;
        resultat = IniciaPrograma(segon);
    }
    if (resultat != 0) {
        MostraMissatgeError(FormataStb(msg::Error_WinExec_u_s, ERROR_INICI_PROGRAMA, ordre.c_str()));
        return OBRIR_RES;
    }
    return tipus;
}

// --- Web client ---

std::string TextRebuts(const ControlEsperaDescarrega& c)
{
    // A total of 0 stands for a length the server did not give, so the text then tells the
    // received bytes alone.
    if (c.Total)
        return FormataStb(msg::Descarregats_ld_de_ld_bytes, static_cast<long>(c.Rebuts), static_cast<long>(c.Total));
    return FormataStb(msg::Descarregats_ld_bytes, static_cast<long>(c.Rebuts));
}

std::string TextTempsEsgotat(const ControlEsperaDescarrega& c)
{
    return FormataStb(msg::Temps_maxim_descarrega_f_esgotat, c.TempsEspera / 1000.0) + "\r\n" + TextRebuts(c);
}

void DoblaTempsEspera(ControlEsperaDescarrega& c)
{
    // Computed in 64 bits because twice a large 32-bit value would wrap: 60000 gives 120000,
    // 3000000000 stops at 4294967295, and 0 becomes 250 so that later doublings can grow.
    c.TempsEspera = static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(2ull * c.TempsEspera, PAS_OBERTURA), UINT32_MAX));
}

bool HiHaPlantillaDialeg(const std::string& nom)
{
    // Template names are in code page 1252 while the file system is given UTF-8, hence the
    // conversion.
    return access((DonaDirectoriPlantilles() + "/" + Cp1252AUtf8(nom) + ".dlg").c_str(), R_OK) == 0;
}

// The waiting rule, once the waiting has reached the time-out: true when the
// download is to be cancelled.
bool CancelaPerTempsEspera(ControlEsperaDescarrega& c)
{
    if (c.Flags & ESPERA_SENSE_PREGUNTAR)
        return true;
    Finestra propietaria = c.Propietaria ? c.Propietaria : DonaFinestraActiva();
    if (c.Plantilla && c.Procediment) {
        // With no dialog possible there is nobody to ask, so the download goes on with twice the
        // time instead of being cancelled.
        if (ModeMut || ModeSAC || !HiHaPlantillaDialeg(*c.Plantilla)) {
            DoblaTempsEspera(c);
            return false;
        }
        // The dialog receives the control block itself and writes the new TempsEspera into it, so
        // nothing is doubled after a retry.
        const intptr_t resposta =
            DialegModal(*c.Plantilla, propietaria, c.Procediment, reinterpret_cast<ParametreL>(&c));
        // A dialog that got no answer ends the download rather than ask again.
        return resposta == IDCANCEL || resposta == -1;
    }
    const int resposta = MostraMissatgeAmbTipus(propietaria, TextTempsEsgotat(c), TitolMissatges.c_str(),
                                                MB_RETRYCANCEL | MB_ICONQUESTION, IDRETRY);
    if (resposta != IDRETRY)
        return true;
    // The elapsed time is not put back to zero, so the doubled limit counts from the start of the
    // call: after a question at 60 s the next one comes at 120 s.
    DoblaTempsEspera(c);
    return false;
}

// The time the transfer has been let run during the whole call.
struct Espera {
    ControlEsperaDescarrega* control;
    std::chrono::steady_clock::duration esperat{};

    // Lets the transfer run one step; true when the rule cancels it.
    bool Avanca(ConnexioHTTP& connexio, unsigned pas)
    {
        // The clock covers the transfer step alone. Time spent writing the file or waiting for the
        // user's answer in a dialog does not use up the limit.
        const auto inici = std::chrono::steady_clock::now();
        connexio.Avanca(pas);
        esperat += std::chrono::steady_clock::now() - inici;
        // Without a control block there is no waiting rule, and the step can never ask for
        // cancellation.
        return control && esperat >= std::chrono::milliseconds(control->TempsEspera) &&
               CancelaPerTempsEspera(*control);
    }
};

// For texts that come from the connection, which are ANSI and must be converted before they go
// into a message.
std::string DeServidor(std::string text)
{
    ConversorsJocCarac.JocCaracANSIAPrograma(text);
    return text;
}

std::optional<DataHoraSistema> HoraSistemaUTC(std::time_t temps)
{
    std::tm t{};
    // A time that cannot be split, or a year outside 0 to 9999, gives no date, and the caller then
    // treats the answer as undated.
    if (!gmtime_r(&temps, &t) || t.tm_year + 1900 < 0 || t.tm_year + 1900 > 9999)
        return std::nullopt;
    DataHoraSistema h;
    // The tm structure counts years from 1900 and months from 0: time 0 has tm_year 70 and tm_mon
    // 0 and gives year 1970, month 1, weekday 4 (Thursday, with Sunday as 0).
    h.Any = static_cast<uint16_t>(t.tm_year + 1900);
    h.Mes = static_cast<uint16_t>(t.tm_mon + 1);
    h.DiaSetmana = static_cast<uint16_t>(t.tm_wday);
    h.Dia = static_cast<uint16_t>(t.tm_mday);
    h.Hora = static_cast<uint16_t>(t.tm_hour);
    h.Minut = static_cast<uint16_t>(t.tm_min);
    h.Segon = static_cast<uint16_t>(t.tm_sec);
    return h;
}

// A request that could not be opened.
void InformaErrorObertura(const ConnexioHTTP& connexio, const std::string& url)
{
    // Failures to reach the server, and those without a text, show the URL; the others show the
    // library's own explanation.
    const int codi = connexio.CodiError();
    // CURLE_COULDNT_RESOLVE_PROXY, CURLE_COULDNT_RESOLVE_HOST, CURLE_COULDNT_CONNECT
    if (codi == 5 || codi == 6 || codi == 7 || connexio.TextError().empty())
        MostraMissatgeError(FormataCadena("%s %d:\n", stb(0, msg::Error_comunicacio_Internet).c_str(), codi) +
                            FormataStb(msg::No_trobo_servidor_URL_s, url.c_str()));
    else
        MostraMissatgeError(stb(0, msg::Error_comunicacio_Internet) + ":\n" + DeServidor(connexio.TextError()));
}

// A file without a name in the folder of the local file, for the body while
// it comes: a process ended by a signal meanwhile (no handler runs) leaves
// nothing beside the local file. The body reaches its place through the
// replacement routine once it is whole, a second copy that is local and
// short beside the transfer. Null where the folder takes no such file.
std::FILE* CreaFitxerSenseNom(const std::string& fitxer)
{
    const std::string cami = NomProgramaALinux(fitxer);
    const size_t barra = cami.rfind('/');
    // Examples: "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d". The file must be
    // in the same folder so that its content lies on the file system of the local file.
    const std::string carpeta = barra == std::string::npos ? "." : barra == 0 ? "/" : cami.substr(0, barra);
    int fd = open(carpeta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A missing folder or one without permission would refuse a named file just the same, so the
    // second way is tried for other errors only.
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
        // A file system without unnamed files: a name dropped at once.
        std::string plantilla = carpeta + "/.~vxd" + "XXXXXX";
        // mkostemp writes the chosen name over the X's, so it needs a writable buffer. After
        // unlink the file lives on until its descriptor is closed.
        fd = mkostemp(plantilla.data(), O_CLOEXEC);
        if (fd >= 0)
            unlink(plantilla.c_str());
    }
    if (fd < 0)
        return nullptr;
    // Open for reading too, because the body is read back for the check and the copy. On success
    // the stream owns the descriptor and fclose closes it; on failure it must be closed here.
    std::FILE* f = fdopen(fd, "w+b");
    if (!f)
        close(fd);
    return f;
}

// A body past the limit of the request.
void InformaLimit(const PeticioHTTP& peticio)
{
    MostraMissatgeError(FormataStb(msg::Resposta_s_supera_limit_s_bytes, peticio.url.c_str(),
                                   std::to_string(peticio.mida_maxima).c_str()));
}

// A Last-Modified further past the present than this is no date: set on
// the file, it would make every later "only if newer" check skip the
// server's copy.
constexpr std::time_t FUTUR_ADMES = 24 * 3600;
// ExecutaPeticioHTTP: the caller's check refused the whole body.
constexpr int COS_REFUSAT = 5;

// Runs an HTTP request and handles its answer: the status must be 200, the
// body goes to the local file (when given) with the server's date. With
// `comprova`, the whole body is checked in its unnamed file before it may
// replace the local file (COS_REFUSAT when refused).
int ExecutaPeticioHTTP(const PeticioHTTP& peticio, const std::string& fitxer, std::string* capcaleres,
                       ControlEsperaDescarrega* control, unsigned flags,
                       const std::function<bool(int)>* comprova = nullptr)
{
    // Results: 0, the body is in place or the local file is recent enough; 1, cancelled while the
    // body came; 2, no headers or a status other than 200; 4, cancelled while opening, over the
    // limit, or a transfer or file error; COS_REFUSAT, refused by the check.
    ConnexioHTTP connexio;
    if (!connexio.Inicia(peticio)) {
        MostraMissatgeError("InternetOpen:\n" + DeServidor(connexio.TextError()));
        return 4;
    }
    Espera espera{control};
    // The counters start again because the same block may serve several downloads; the waiting
    // time is kept as the caller set it.
    if (control) {
        control->Total = 0;
        control->Rebuts = 0;
    }
    while (!connexio.CapcaleresRebudes() && !connexio.Acabada()) {
        // The state is looked at again after the step: headers that arrived in the very step that
        // used up the time win over the cancellation.
        if (espera.Avanca(connexio, PAS_OBERTURA) && !connexio.CapcaleresRebudes() && !connexio.Acabada())
            return 4;
    }
    // The transfer ended without headers, so the request was never answered.
    if (!connexio.CapcaleresRebudes()) {
        InformaErrorObertura(connexio, peticio.url);
        return 2;
    }
    // Copied before the status is judged, so the caller also gets the headers of an error answer.
    if (capcaleres)
        *capcaleres = connexio.CapcaleresCrues();
    if (connexio.CodiEstat() != 200) {
        MostraMissatgeError(FormataCadena("%s %u: %s", stb(0, msg::Error_comunicacio_Internet).c_str(),
                                          static_cast<unsigned>(connexio.CodiEstat()),
                                          DeServidor(connexio.TextEstat()).c_str()));
        return 2;
    }

    std::optional<DataHoraSistema> modificacio;
    // An undated answer, or one dated more than 86400 seconds ahead, leaves modificacio empty: the
    // body is then fetched whatever the local date is, and the file is not given a server date.
    if (const auto temps = connexio.DarreraModificacio(); temps && *temps <= std::time(nullptr) + FUTUR_ADMES)
        modificacio = HoraSistemaUTC(*temps);
    // Compared once the headers are in, before the body is read. A local file as new as the
    // server's, or newer, is left alone and counts as success; a missing file or one whose date
    // cannot be read is downloaded.
    if ((flags & DESCARREGA_SI_MES_NOU) && !fitxer.empty() && modificacio) {
        DataHoraSistema local;
        if (ComprovaAccesFitxer(fitxer, 0) == 0 && DonaDatesFitxerSystemTime(fitxer, nullptr, &local, nullptr) == 0 &&
            ComparaSystemTimeToleranciaHora(local, *modificacio) >= 0)
            return 0;
    }
    // A body longer than the caller takes is not begun.
    if (peticio.mida_maxima && connexio.MidaContingut() > 0 &&
        static_cast<uint64_t>(connexio.MidaContingut()) > peticio.mida_maxima) {
        // This catches a declared length only. A body of unknown length is let in and stopped
        // later, when rep finds LimitSuperat.
        InformaLimit(peticio);
        return 4;
    }
    if (control)
        control->Total = static_cast<int32_t>(std::clamp<int64_t>(connexio.MidaContingut(), 0, INT32_MAX));

    // The body goes through the replacement routine: the local file changes
    // only when the whole body has come. 0, or the download's result.
    int resultat = 0;
    // Takes the body from the connection to f, or drops it when f is null, and returns true if it
    // came whole. Where it returns false it has first set resultat, and has told the user unless
    // the user cancelled; the code below uses this to know a failure of its own from one already
    // reported.
    auto rep = [&](FILE* f) {
        std::string bloc;
        for (;;) {
            bloc.clear();
            // Received data are taken out before the end of the transfer is tested; otherwise the
            // bytes that came with the last step would be lost.
            if (connexio.TreuDades(bloc, MIDA_BLOC) > 0) {
                if (f && std::fwrite(bloc.data(), 1, bloc.size(), f) != bloc.size()) {
                    MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
                    resultat = 4;
                    return false;
                }
                // The counter is 32 bits wide and stops at 2147483647 instead of wrapping on
                // larger bodies.
                if (control)
                    control->Rebuts = static_cast<int32_t>(std::min<int64_t>(
                        static_cast<int64_t>(control->Rebuts) + static_cast<int64_t>(bloc.size()), INT32_MAX));
                continue;
            }
            if (connexio.Acabada())
                break;
            // As while opening, a transfer that finished during this step is accepted even if the
            // time ran out.
            if (espera.Avanca(connexio, PAS_LECTURA) && !connexio.Acabada()) {
                resultat = 1;
                return false;
            }
        }
        // Tested before the general error, so that a body cut at the limit gets the message about
        // the limit.
        if (connexio.LimitSuperat()) {
            InformaLimit(peticio);
            resultat = 4;
            return false;
        }
        if (connexio.CodiError() != 0) {
            MostraMissatgeError(FormataCadena("%s %d:\n", stb(0, msg::Error_comunicacio_Internet).c_str(),
                                              connexio.CodiError()) +
                                FormataCadena("%s: %x", "InternetReadFile Error", connexio.CodiError()));
            resultat = 4;
            return false;
        }
        return true;
    };
    // Without a local file the body is still read to its end, to learn whether the transfer
    // succeeded, but it is not kept.
    if (fitxer.empty()) {
        rep(nullptr);
        return resultat;
    }
    // Set once the replacement routine calls the writer; it chooses between "cannot create" and
    // "write error" in the message below.
    bool comencat = false;
    std::FILE* cos = CreaFitxerSenseNom(fitxer);
    if (!cos && comprova) {
        // What must be checked is never written where it could be used first.
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, fitxer.c_str()));
        return 4;
    }
    // The flush brings out write errors that buffering had hidden and lets the check see the whole
    // body through the descriptor; the rewind makes reading start at the first byte.
    if (cos && !(rep(cos) && std::fflush(cos) == 0 && std::fseek(cos, 0, SEEK_SET) == 0)) {
        std::fclose(cos);
        // Not zero means that rep failed and its result stands; zero means that the flush or the
        // rewind did.
        if (resultat != 0)
            return resultat;
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        return 4;
    }
    // cos cannot be null here, since a check without an unnamed file has already returned. The
    // check may move the file position, so it is put back to the start before copying.
    if (comprova && !((*comprova)(fileno(cos)) && std::fseek(cos, 0, SEEK_SET) == 0)) {
        std::fclose(cos);
        return COS_REFUSAT;
    }
    const int reemplacat = ReemplacaContingutFitxer(fitxer, [&](FILE* f) {
        comencat = true;
        // Where the folder takes no unnamed file, the body comes straight from the connection into
        // the replacement routine.
        if (!cos)
            return rep(f);
        std::vector<char> b(1 << 16);
        size_t n;
        while ((n = std::fread(b.data(), 1, b.size(), cos)) > 0)
            if (std::fwrite(b.data(), 1, n, f) != n)
                return false;
        // A read of 0 bytes means the end or an error alike; this tells them apart, so a half-read
        // body does not replace the local file.
        return std::ferror(cos) == 0;
    });
    if (cos)
        std::fclose(cos);
    if (reemplacat != 0) {
        if (resultat != 0)
            return resultat;
        MostraMissatgeError(
            FormataStb(comencat ? msg::Error_escriptura_fitxer_s : msg::No_puc_crear_s, fitxer.c_str()));
        return 4;
    }
    // With the server's date on the file, a later DESCARREGA_SI_MES_NOU finds both equal and skips
    // the body. A failure to set it does not undo the download.
    if (modificacio)
        PosaDatesFitxerSystemTime(fitxer, nullptr, &*modificacio, nullptr);
    return 0;
}

void InformaErrorFTP(const char* operacio, const SessioFTP& sessio)
{
    // The server's last reply is preferred; the library's code and text are shown when there was
    // none.
    const std::string resposta = DeServidor(sessio.DarreraResposta());
    if (!resposta.empty())
        MostraMissatgeError(std::string(operacio) + ":\n" + resposta);
    else
        MostraMissatgeError(FormataCadena("%s Error: %x (%s)", operacio, sessio.CodiError(),
                                          DeServidor(sessio.TextError()).c_str()));
}

// Messages 515 and 785: how to get the file by hand.
std::string TextDescarregaManual(const std::string& fitxer, const std::string& url, const std::string& nom_mostrar)
{
    // The name to show, when given, takes the place of the URL in the instructions.
    return FormataStb(msg::Cal_connexio_adreca_xarxa_s, (nom_mostrar.empty() ? url : nom_mostrar).c_str()) + "\n" +
           FormataStb(msg::Descarregar_manualment_s_copiar_a_s, DonaNomSenseAdreca(fitxer).c_str(),
                      DonaAdreca(fitxer).c_str());
}

}  // namespace

int ObreAmbProgramaAssociat(std::string& document, std::string& programa, std::string& ordre,
                            const std::string& cami_enllac, bool executa)
{
    programa.clear();
    ordre.clear();
    if (document.empty())
        return OBRIR_RES;
    std::optional<std::string> valor_marca;
    if (TeMarcaArg(document, MARCA_ARG)) {
        // The value is extracted from a copy, because document itself must lose the marker, which
        // is written like an HTML tag, and keep its other text.
        std::string valor = document;
        valor_marca = ExtreuValorMarcaArg(valor, MARCA_ARG);
        TreuEtiquetesHTML(document, 0);
        TreuBlancsFinals(document);
    }
    // A document that held nothing but the marker is empty by now; ObreDocument reads its first
    // character and must not get it.
    const int tipus =
        document.empty() ? OBRIR_RES : ObreDocument(document, programa, ordre, cami_enllac, executa, valor_marca);
    if (valor_marca) {
        // The marker is put back after the possibly completed path. A ">" inside the value is
        // doubled so that it does not end the marker: "a>b" is written as "<ARG=a>>b>".
        std::string valor = *valor_marca;
        SubstitueixSubcadena(valor, ">", ">>");
        document += " " + std::string(MARCA_ARG) + valor + ">";
    }
    return tipus;
}

// Returns 1 only when the browser was found and could not be started. With no program associated
// it returns 0 without a message, so 0 does not prove that a browser opened.
int ObreAmbNavegador(const std::string& text)
{
    std::string programa, fixos;
    if (!DonaProgramaAssociatExtensio(programa, "htm", &fixos) || programa.empty())
        return 0;
    std::string ordre = EntreCometesSiTeEspais(programa);
    TreuTotesLesCometes(programa);
    std::vector<std::string> arguments{programa};
    if (!fixos.empty())
        ordre += " " + fixos;
    for (std::string& a : DivideixArguments(fixos))
        arguments.push_back(std::move(a));
    ordre += " " + text;
    arguments.push_back(text);
    if (IniciaPrograma(arguments) == 0)
        return 0;
    MostraMissatgeError(FormataStb(msg::Executable_s_no_valid, ordre.c_str()) + "\n" +
                        FormataStb(msg::No_nova_sessio_Codi_error_u, ERROR_INICI_PROGRAMA));
    return 1;
}

// Repeated calls cost nothing once prepared. After a failure the flag stays false, so the next
// call tries again and may show the message again; callers pass the 3 on or give up.
int CarregaWinInet()
{
    if (estat_web.carregat)
        return 0;
    std::string error;
    if (IniciaInternetPlataforma(error) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, "libcurl") + "\n" + error + "\n" +
                            stb(0, msg::Aplicacio_no_connecta_Internet) + "\n" +
                            stb(0, msg::Instal_lar_navegador_connexio_automatica));
        return 3;
    }
    estat_web.carregat = true;
    return 0;
}

// A second call does nothing, because the flag is already false; the next transfer prepares the
// library again.
void AlliberaWinInet()
{
    if (estat_web.carregat)
        FinalitzaInternetPlataforma();
    estat_web.carregat = false;
}

// The library is prepared before it is asked, so this query can show the message of
// CarregaWinInet.
bool EstaConnectatInternet() { return CarregaWinInet() == 0 && EstaConnectatInternetPlataforma(); }

int DescarregaURL(const std::string& fitxer, std::string* capcaleres, const std::string& url, uint32_t flags_url,
                  ControlEsperaDescarrega* control, unsigned flags)
{
    return DescarregaURL(fitxer, capcaleres, url, flags_url, control, flags, LimitsDescarrega{});
}

namespace {

// Of flags_url two bits are looked at here, INTERNET_FLAG_SECURE and
// INTERNET_FLAG_NO_AUTO_REDIRECT. A null comprova means that the body is accepted without a check.
int DescarregaURLComprovat(const std::string& fitxer, std::string* capcaleres, const std::string& url,
                           uint32_t flags_url, ControlEsperaDescarrega* control, unsigned flags,
                           const LimitsDescarrega& limits, const std::function<bool(int)>* comprova)
{
    if (const int r = CarregaWinInet())
        return r;
    // The scheme the library itself reads ("https:/host" is https).
    const bool https = EsquemaURL(url) == "https";
    // A caller that demands https is refused before a connection is made, rather than served over
    // a plain one.
    if ((flags_url & INTERNET_FLAG_SECURE) && !https) {
        MostraMissatgeError(FormataStb(msg::Adreca_s_no_https_codi, url.c_str()));
        return 2;
    }
    PeticioHTTP peticio;
    peticio.url = url;
    peticio.agent = AGENT_GET;
    peticio.segueix_redireccions = !(flags_url & INTERNET_FLAG_NO_AUTO_REDIRECT);
    peticio.limit_inactivitat = limits.TempsVelocitatMinima;
    peticio.velocitat_minima = limits.VelocitatMinima;
    // What began over https stays there: no redirection down to plain http.
    peticio.nomes_https = https;
    peticio.mida_maxima = limits.MidaMaxima;
    peticio.temps_maxim = limits.TempsMaxim;
    return ExecutaPeticioHTTP(peticio, fitxer, capcaleres, control, flags, comprova);
}

}  // namespace

int DescarregaURL(const std::string& fitxer, std::string* capcaleres, const std::string& url, uint32_t flags_url,
                  ControlEsperaDescarrega* control, unsigned flags, const LimitsDescarrega& limits)
{
    return DescarregaURLComprovat(fitxer, capcaleres, url, flags_url, control, flags, limits, nullptr);
}

int EnviaPOST(const std::string& fitxer, std::string* capcaleres, const std::string& servidor, uint16_t port,
              const std::string& objecte, const std::string& usuari, const std::string& contrasenya,
              const std::string& capcalera_extra, const std::string& fitxer_enviar, uint32_t flags_peticio,
              ControlEsperaDescarrega* control, unsigned flags)
{
    if (const int r = CarregaWinInet())
        return r;
    PeticioHTTP peticio;
    peticio.post = true;
    // Without a file to send, the request is a POST with an empty body. The file is read whole
    // into memory, and an unreadable one gives 2 before anything is sent.
    if (!fitxer_enviar.empty()) {
        std::optional<std::string> cos = LlegeixFitxerSencer(fitxer_enviar, true);
        if (!cos)
            return 2;
        peticio.cos = std::move(*cos);
    }
    const bool segur = flags_peticio & INTERNET_FLAG_SECURE;
    peticio.url = (segur ? "https://" : "http://") + servidor;
    if (port != INTERNET_DEFAULT_PORT)
        peticio.url += ":" + std::to_string(port);
    if (objecte.empty() || objecte[0] != '/')
        peticio.url += '/';
    peticio.url += objecte;
    peticio.agent = TitolMissatges;
    peticio.usuari = usuari;
    peticio.contrasenya = contrasenya;
    peticio.http_1_0 = true;
    peticio.segueix_redireccions = !(flags_peticio & INTERNET_FLAG_NO_AUTO_REDIRECT);
    // The caller cannot choose limits for a POST; these constants apply to its answer.
    peticio.limit_inactivitat = TEMPS_VELOCITAT_MINIMA_DESCARREGA;
    peticio.velocitat_minima = VELOCITAT_MINIMA_DESCARREGA;
    peticio.nomes_https = segur;
    peticio.mida_maxima = MIDA_MAXIMA_DESCARREGA;
    peticio.temps_maxim = TEMPS_MAXIM_DESCARREGA;
    peticio.capcaleres.push_back("Accept: */*");
    // Tells whether the caller gave a content type. If not, a "Content-Type:" line without a value
    // is added, which in libcurl removes the type it would otherwise put on a POST.
    bool amb_tipus = false;
    std::string linies = capcalera_extra;
    while (!linies.empty()) {
        // Takes one line at a time: linies keeps the text before the line feed and resta the rest.
        // "A: 1\r\n\r\nB: 2" gives the two headers "A: 1" and "B: 2", as blank lines are skipped.
        // With no line feed left, the rest is empty and the loop ends.
        std::optional<std::string> resta = SeparaPerCaracter(linies, '\n');
        TreuBlancsExtrems(TreuCaracterFinal(linies, '\r'));
        if (!linies.empty()) {
            amb_tipus = amb_tipus || CercaSubcadenaSenseMajuscules(linies, "Content-Type:") == 0;
            peticio.capcaleres.push_back(linies);
        }
        linies = resta.value_or("");
    }
    // The body goes as it is, with no content type unless the caller gives one.
    if (!amb_tipus)
        peticio.capcaleres.push_back("Content-Type:");
    return ExecutaPeticioHTTP(peticio, fitxer, capcaleres, control, flags);
}

// The files go up in order over one session, and the first failure ends the call; those already
// sent stay on the server. Gives 4 when the session or its folder fails and 2 when a file does.
int PujaFitxersFTP(const std::string& servidor, const std::string& usuari, const std::string& contrasenya,
                   const std::string& carpeta_remota, const std::vector<std::string>& fitxers,
                   const std::string& carpeta_base)
{
    if (const int r = CarregaWinInet())
        return r;
    SessioFTP sessio;
    switch (sessio.Connecta(servidor, usuari, contrasenya, carpeta_remota)) {
    case 0:
        break;
    // Connected, but the remote folder could not be entered; it has its own case so that the
    // message names the right operation.
    case 2:
        InformaErrorFTP("FtpSetCurrentDirectory", sessio);
        return 4;
    default:
        InformaErrorFTP("InternetConnect", sessio);
        return 4;
    }
    for (const std::string& nom : fitxers) {
        std::string remot = nom;
        DonaCamiRelatiu(carpeta_base, remot);
        // Remote paths use forward slashes: "img\a.png" becomes "img/a.png".
        SubstitueixCaracter(remot, '\\', '/');
        FILE* f = ObreFitxer(nom, "rb");
        if (!f) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str()));
            return 2;
        }
        const bool fet = sessio.Puja(f, remot);
        // Closed before the result is tested, so that the failure path does not leave the file
        // open.
        std::fclose(f);
        if (!fet) {
            InformaErrorFTP("FtpPutFile", sessio);
            return 2;
        }
    }
    return 0;
}

// An empty name asks for the present time. An empty result means that the library could not be
// prepared or the file's date could not be had.
std::string DonaDataHTTP(const std::string& fitxer)
{
    if (CarregaWinInet() != 0)
        return {};
    if (fitxer.empty())
        return FormataTempsInternet(std::time(nullptr));
    DataHoraSistema h;
    if (DonaDatesFitxerSystemTime(fitxer, nullptr, &h, nullptr) != 0)
        return {};
    // The reverse of HoraSistemaUTC: 2024 becomes 124 and March, 3, becomes 2. timegm reads the
    // fields as UTC, so the local time zone does not shift the date.
    std::tm t{};
    t.tm_year = h.Any - 1900;
    t.tm_mon = h.Mes - 1;
    t.tm_mday = h.Dia;
    t.tm_hour = h.Hora;
    t.tm_min = h.Minut;
    t.tm_sec = h.Segon;
    const std::time_t temps = timegm(&t);
    // timegm reports failure with -1, which therefore gives no date.
    return temps == -1 ? std::string() : FormataTempsInternet(temps);
}

namespace {

// Gives 0 when the file is in place or an optional update was left out, 1 when the user declined
// or was told how to fetch it by hand, and 2 when comprova refused the body.
int DescarregaAmbPreguntes(Finestra propietaria, const std::string& fitxer, const std::string& url,
                           const std::string& nom_mostrar, uint32_t* temps, unsigned flags,
                           const std::function<bool(int)>* comprova)
{
    unsigned flags_get = 0;
    if (flags & (DESCARREGA_ACTUALITZA | DESCARREGA_SI_MES_NOU)) {
        if (ComprovaAccesFitxer(fitxer, 0) != 0) {
            // A file that is not there is needed, not updated: without this flag the call becomes
            // an ordinary download, whose question and failures are no longer passed over in
            // silence.
            flags &= ~DESCARREGA_ACTUALITZA;
        } else {
            // A periodic check runs on about one call in 50.
            if (ComprovaEscripturaFitxer(fitxer, false) != 0 ||
                ((flags & DESCARREGA_ACTUALITZA) && DonaAleatoriMenorQue(50) != 0))
                return 0;
            // Reached with a file that exists and can be written, so the server's copy is taken
            // only if it is newer.
            flags_get = DESCARREGA_SI_MES_NOU;
        }
    }
    // Connection and write access are checked before the question, so the user is not asked to
    // agree to something that cannot be done.
    const bool connectat = EstaConnectatInternet();
    if (!connectat || ComprovaEscripturaFitxer(fitxer, false) != 0) {
        // A failed update is harmless because the existing file still serves, hence success
        // without a message.
        if (flags & DESCARREGA_ACTUALITZA)
            return 0;
        const std::string motiu = connectat ? FormataStb(msg::No_puc_escriure_fitxer_s, fitxer.c_str())
                                            : stb(0, msg::Connexio_Internet_no_disponible);
        MostraMissatgeInformacio(motiu + "\n" + TextDescarregaManual(fitxer, url, nom_mostrar));
        return 1;
    }
    if (flags & DESCARREGA_PREGUNTA) {
        const std::string nom = DonaNomSenseAdreca(fitxer);
        const std::string pregunta =
            (flags & DESCARREGA_ACTUALITZA)
                ? FormataStb(msg::Comprovar_actualitzacions_fitxers_s, nom.c_str())
                : stb(0, msg::Descarregar_fitxers_necessaris_automaticament) + FormataCadena(" (%s)", nom.c_str());
        // No is the default button, so a download needs a deliberate Yes.
        const int resposta =
            MostraMissatgeAmbTipus(propietaria ? propietaria : DonaFinestraActiva(), pregunta, TitolMissatges.c_str(),
                                   MB_YESNO | MB_ICONINFORMATION | MB_DEFBUTTON2, IDNO);
        // Declining an update is a success, since a file is already there; declining a needed file
        // is not.
        if (resposta != IDYES)
            return (flags & DESCARREGA_ACTUALITZA) ? 0 : 1;
    }
    const uint32_t flags_url = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;
    int resultat;
    // The waiting rule and its dialog need an owner window. Without one no control block is
    // passed, and the limits of the request are what bounds the download.
    if (propietaria) {
        ControlEsperaDescarrega control;
        control.TempsEspera = temps ? *temps : TEMPS_ESPERA_DEFECTE;
        control.Modul = DonaCamiPrograma();
        control.Plantilla = PLANTILLA_TEMPS_ESPERA;
        control.Propietaria = propietaria;
        control.Procediment = GestionaDialegTempsEspera;
        // The offer to keep the new time as default makes sense only if the caller gave a place to
        // store it.
        if (temps)
            control.Flags |= ESPERA_OFERIR_PER_DEFECTE;
        resultat = DescarregaURLComprovat(fitxer, nullptr, url, flags_url, &control, flags_get, LimitsDescarrega{},
                                          comprova);
        // A longer time chosen for this download alone is not written back; the user must have
        // ticked the box.
        if (temps && (control.Flags & ESPERA_TRIAT_PER_DEFECTE))
            *temps = control.TempsEspera;
    } else {
        resultat =
            DescarregaURLComprovat(fitxer, nullptr, url, flags_url, nullptr, flags_get, LimitsDescarrega{}, comprova);
    }
    if (resultat == 0)
        return 0;
    // No message has been shown for a refused body, so the caller has to report it.
    if (resultat == COS_REFUSAT)
        return 2;
    MostraMissatgeInformacio(TextDescarregaManual(fitxer, url, nom_mostrar));
    return 1;
}

}  // namespace

int DescarregaFitxerAmbTempsEspera(Finestra propietaria, const std::string& fitxer, const std::string& url,
                                   const std::string& nom_mostrar, uint32_t* temps, unsigned flags)
{
    return DescarregaAmbPreguntes(propietaria, fitxer, url, nom_mostrar, temps, flags, nullptr);
}

// comprova gets a descriptor placed at the start of the complete body. It must not close it,
// because the same file is copied from afterwards.
int DescarregaFitxerComprovat(Finestra propietaria, const std::string& fitxer, const std::string& url,
                              const std::string& nom_mostrar, unsigned flags,
                              const std::function<bool(int fd)>& comprova)
{
    return DescarregaAmbPreguntes(propietaria, fitxer, url, nom_mostrar, nullptr, flags, &comprova);
}

intptr_t GestionaDialegTempsEspera(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge == WM_INITDIALOG) {
        // The control block arrives with this message only, so it is stored in the window for the
        // button clicks that follow.
        PosaDadesFinestra(dialeg, l);
        const ControlEsperaDescarrega& c = *reinterpret_cast<const ControlEsperaDescarrega*>(l);
        PosaTextFinestra(dialeg, TitolMissatges);
        PosaTextControl(dialeg, ID_TEXT_SITUACIO,
                        TextTempsEsgotat(c) + "\r\n" + stb(0, msg::Indiqueu_temps_espera_superior));
        PosaTextControl(dialeg, ID_TEXT_TEMPS, stb(0, msg::Temps_maxim_descarrega) + ":");
        PosaTextControl(dialeg, ID_CHECK_PER_DEFECTE, stb(0, msg::Nou_valor_temps_espera_defecte));
        MostraControl(dialeg, ID_CHECK_PER_DEFECTE, c.Flags & ESPERA_OFERIR_PER_DEFECTE);
        PosaTextControl(dialeg, ID_REINTENTA, stb(0, msg::Reintenta));
        PosaTextControl(dialeg, IDCANCEL, stb(0, msg::Cancela));
        // Proposes twice the present time, in seconds: 60000 ms shows "120.000".
        PosaTextControl(dialeg, ID_EDIT_TEMPS, FormataCadena("%.3f", 2.0 * c.TempsEspera / 1000.0));
        return 1;
    }
    if (missatge != WM_COMMAND || ParaulaAlta(w) != BN_CLICKED)
        return 0;
    ControlEsperaDescarrega& c = *reinterpret_cast<ControlEsperaDescarrega*>(DonaDadesFinestra(dialeg));
    switch (ParaulaBaixa(w)) {
    case ID_REINTENTA: {
        std::string text = DonaTextControl(dialeg, ID_EDIT_TEMPS);
        TreuBlancsExtrems(text);
        if (text.empty()) {
            MostraMissatgeInformacio(stb(0, msg::Hi_ha_caselles_buides));
            return 1;
        }
        char* fi = nullptr;
        // Text left after the number, as in "12x", is refused, and so are "inf" and "nan", which
        // strtod accepts. Blank input was dealt with before, as it would read as 0.
        const double segons = std::strtod(text.c_str(), &fi);
        if (*fi != '\0' || !std::isfinite(segons)) {
            MostraMissatgeInformacio(stb(0, msg::Hi_ha_caselles_valors_no_numerics));
            return 1;
        }
        // The elapsed time has already reached the old limit, so an equal or shorter one would
        // bring the question back at once. With 60000 ms, "60" is refused and "61" accepted;
        // negative numbers fail here too.
        if (segons * 1000.0 <= c.TempsEspera) {
            MostraMissatgeInformacio(stb(0, msg::Temps_espera_nou_ha_de_ser_superior));
            return 1;
        }
        // Capped while still a double, because converting a value beyond the range of uint32_t is
        // undefined.
        c.TempsEspera = static_cast<uint32_t>(std::min(std::round(segons * 1000.0), double(UINT32_MAX)));
        // A hidden box was not offered to the user, so its state must not count.
        if (EsVisibleControl(dialeg, ID_CHECK_PER_DEFECTE) &&
            EstaMarcatBoto(dialeg, ID_CHECK_PER_DEFECTE) == BST_CHECKED)
            c.Flags |= ESPERA_TRIAT_PER_DEFECTE;
        // This value is what CancelaPerTempsEspera gets from DialegModal; being other than
        // IDCANCEL, it lets the download go on.
        AcabaDialeg(dialeg, ID_REINTENTA);
        return 1;
    }
    case IDCANCEL:
        AcabaDialeg(dialeg, IDCANCEL);
        return 1;
    default:
        return 0;
    }
}

void MostraErrorScript(const ErrorScript* error)
{
    if (!error) {
        MostraMissatgeError("Error desconegut");
        return;
    }
    std::string text = FormataCadena("Code = 0x%x\n", error->Codi) +
                       FormataCadena("Error Description = %s\n", error->Descripcio.c_str()) +
                       FormataCadena("Source = %s\n", error->Font.c_str()) +
                       FormataCadena("Line: %ld; Char: %ld\n", error->Linia, error->Caracter);
    // The caret goes under the character at fault, counted from 1: character 5 gets four blanks
    // before it. Taking the larger of 0 and Caracter - 1 keeps a position of 0 from giving a
    // negative count.
    if (!error->CodiFont.empty())
        text += FormataCadena("Source code:\n%s\n", error->CodiFont.c_str()) +
                std::string(static_cast<size_t>(std::max(0L, error->Caracter - 1)), ' ') + "^";
    MostraMissatgeError(text);
}

// After this the next transfer prepares the library from the beginning.
void ReiniciaWeb() { AlliberaWinInet(); }
