// Opening documents, URLs and mail addresses with the right program, and a
// small web client: HTTP GET into a file (optionally only when the server's
// copy is newer), HTTP POST, FTP upload, the connected state, HTTP date texts
// and a download with a waiting rule and a periodic update check.
//
// Programs are started with an argument vector: the document and the value of
// its argument marker are arguments of their own, never pasted into a command
// line. The command texts given back are for display and messages only.
//
// The client is libcurl, loaded the first time CarregaWinInet (or a request)
// needs it and prepared once; where it cannot be loaded, CarregaWinInet says
// so with the loader's reason.
//
// A download never writes over the local file as it goes: the body goes to a
// file without a name beside it, and takes the file's place only once it is
// complete. A failed or cancelled download, one cut inside its headers, one
// past its size or time limit, leaves the earlier file as it was.
//
// The calls block their caller's thread; the transfer advances inside the
// polling loop (250 ms steps while opening, 500 ms while reading), where the
// waiting rule of the control is applied.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/dialegs.h"
#include "plataforma/internet.h"
#include "plataforma/iu.h"

// Kinds of opener of ObreAmbProgramaAssociat.
inline constexpr int OBRIR_RES = 0;          // nothing could be opened
inline constexpr int OBRIR_PROGRAMA = 1;     // the document is a program itself
inline constexpr int OBRIR_ASSOCIAT = 2;     // the program associated with its extension
inline constexpr int OBRIR_MAPA = 3;         // a map: the suite's main program
inline constexpr int OBRIR_CAPA = 4;         // a package, raster or vector: the suite's main program
inline constexpr int OBRIR_TAULA = 5;        // a table: the table viewer beside the program
inline constexpr int OBRIR_URL = 6;          // a URL or mail address: the browser or mail program

// Flags of ControlEsperaDescarrega.
inline constexpr uint32_t ESPERA_SENSE_PREGUNTAR = 1;          // cancel at the time-out
inline constexpr uint32_t ESPERA_OFERIR_PER_DEFECTE = 256;     // the dialog offers to keep the new time-out
inline constexpr uint32_t ESPERA_TRIAT_PER_DEFECTE = 512;      // the user chose to keep it

// Flag of DescarregaURL and EnviaPOST: download only when the server's copy is
// newer than the local file.
inline constexpr unsigned DESCARREGA_SI_MES_NOU = 4;

// Flags of DescarregaFitxerAmbTempsEspera.
inline constexpr unsigned DESCARREGA_PREGUNTA = 1;     // ask first
inline constexpr unsigned DESCARREGA_ACTUALITZA = 2;   // periodic update check (about one call in 50)
// and DESCARREGA_SI_MES_NOU (4).

// The waiting dialog: its template, which the program that uses the service
// supplies (the installer holds none), and the identifiers of its controls.
inline constexpr const char* PLANTILLA_TEMPS_ESPERA = "DLG_DEFINIR_TEMPS_ESPERA";
inline constexpr int ID_TEXT_SITUACIO = 101;
inline constexpr int ID_TEXT_TEMPS = 102;
inline constexpr int ID_EDIT_TEMPS = 103;
inline constexpr int ID_CHECK_PER_DEFECTE = 105;
inline constexpr int ID_REINTENTA = 4;

// The control of a download with waiting time. Once the waiting of the whole
// call reaches the time-out: flag 1 cancels; with a template and a procedure
// the waiting dialog asks (when the program holds no such template, or in
// silent and /SAC modes, its default answer: the doubled time-out); otherwise
// a Retry/Cancel box asks, and Retry doubles the time-out.
struct ControlEsperaDescarrega {
    uint32_t TempsEspera = 0;                 // milliseconds before the user is asked
    std::string Modul;                        // the program that holds the dialog template
    std::optional<std::string> Plantilla;     // the waiting dialog, or none for a question box
    Finestra Propietaria = nullptr;           // the active window when null
    ProcedimentDialeg Procediment = nullptr;  // the waiting dialog's procedure
    int32_t Total = 0;                        // Content-Length, 0 when none
    int32_t Rebuts = 0;                       // bytes written so far
    uint32_t Flags = 0;                       // ESPERA_*
};

// How a document opens; with `executa`, it is run. The kind (OBRIR_*).
// `document` comes back with its argument marker appended again; a table link
// as its option and absolute path; a mail address that was run with "mailto:"
// in front. `programa` and `ordre` get the program and the command as texts.
int ObreAmbProgramaAssociat(std::string& document, std::string& programa, std::string& ordre,
                            const std::string& cami_enllac, bool executa);
// Opens the text with the program associated with htm files: 0 done or no
// such program, 1 after reporting a failure.
int ObreAmbNavegador(const std::string& text);

// Prepares the web client: 0 (also when it already was); 3 the library cannot
// be prepared; 4 (never with a linked library) a missing entry point.
int CarregaWinInet();
void AlliberaWinInet();
bool EstaConnectatInternet();

// What a download may take: past either it ends, the local file as it was.
// The body is also held to its declared length.
inline constexpr uint64_t MIDA_MAXIMA_DESCARREGA = uint64_t{4} << 30;
inline constexpr unsigned TEMPS_MAXIM_DESCARREGA = 4 * 3600;
inline constexpr unsigned VELOCITAT_MINIMA_DESCARREGA = 1024;
inline constexpr unsigned TEMPS_VELOCITAT_MINIMA_DESCARREGA = 120;
struct LimitsDescarrega {
    uint64_t MidaMaxima = MIDA_MAXIMA_DESCARREGA;  // body bytes
    unsigned TempsMaxim = TEMPS_MAXIM_DESCARREGA;  // seconds for the whole transfer
    // Bytes a second the transfer must average over every stretch of
    // TempsVelocitatMinima seconds: a server that trickles is stopped long
    // before TempsMaxim.
    unsigned VelocitatMinima = VELOCITAT_MINIMA_DESCARREGA;
    unsigned TempsVelocitatMinima = TEMPS_VELOCITAT_MINIMA_DESCARREGA;
};

// HTTP GET of the URL into the local file ("" reads and drops the body); the
// raw headers into `capcaleres` when given. 0 done (or not needed), 1
// cancelled while reading (the local file as it was), 2 server or URL error,
// 3 or 4 failures of the client, 4 every other failure; each reported.
// An https URL (as libcurl reads its scheme: EsquemaURL) is followed only to
// https; with INTERNET_FLAG_SECURE any other URL is refused (2). A
// Last-Modified more than a day past the present is no date: the file keeps
// the time it is written.
int DescarregaURL(const std::string& fitxer, std::string* capcaleres, const std::string& url,
                  uint32_t flags_url, ControlEsperaDescarrega* control, unsigned flags);
int DescarregaURL(const std::string& fitxer, std::string* capcaleres, const std::string& url,
                  uint32_t flags_url, ControlEsperaDescarrega* control, unsigned flags,
                  const LimitsDescarrega& limits);
// HTTP POST of the whole file `fitxer_enviar` ("" for an empty body) to the
// object on the server (port 0: the default one); the answer as DescarregaURL
// handles it. `capcalera_extra` ("" none) is one or more header lines.
int EnviaPOST(const std::string& fitxer, std::string* capcaleres, const std::string& servidor,
              uint16_t port, const std::string& objecte, const std::string& usuari,
              const std::string& contrasenya, const std::string& capcalera_extra,
              const std::string& fitxer_enviar, uint32_t flags_peticio, ControlEsperaDescarrega* control,
              unsigned flags);
// Puts each file, under its path relative to the base folder, in the remote
// folder. 0 every file went; 2 a transfer failed (the rest are not tried);
// 3 or 4 as CarregaWinInet; 4 any other failure.
int PujaFitxersFTP(const std::string& servidor, const std::string& usuari, const std::string& contrasenya,
                   const std::string& carpeta_remota, const std::vector<std::string>& fitxers,
                   const std::string& carpeta_base);
// The file's last-write time ("" for the present time) as an RFC 1123 text;
// "" on failure.
std::string DonaDataHTTP(const std::string& fitxer);

// The download with questions and the waiting dialog: 0 when the file is
// there (or nothing had to be done), 1 after telling the user how to get the
// file by hand. `temps` (milliseconds, null for 60000) gets the new time-out
// when the user chose to keep it.
int DescarregaFitxerAmbTempsEspera(Finestra propietaria, const std::string& fitxer, const std::string& url,
                                   const std::string& nom_mostrar, uint32_t* temps, unsigned flags);
// The same for a file that must pass a check before it takes its name (code
// that comes over the network): the body goes to a private file without a
// name in the folder of `fitxer` (0600), `comprova` is given its descriptor
// once the body is whole, and only when it answers true does the body
// replace `fitxer`, through the replacement routine. 0 replaced; 1 as above;
// 2 the check refused it: nothing written, nothing more shown.
int DescarregaFitxerComprovat(Finestra propietaria, const std::string& fitxer, const std::string& url,
                              const std::string& nom_mostrar, unsigned flags,
                              const std::function<bool(int fd)>& comprova);

// The waiting dialog's procedure; the control comes with WM_INITDIALOG.
intptr_t GestionaDialegTempsEspera(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// A script error of an HTML view.
struct ErrorScript {
    uint32_t Codi = 0;
    std::string Descripcio;
    std::string Font;
    long Linia = 0;
    long Caracter = 0;
    std::string CodiFont;  // the source line, "" when unknown
};
// Shows the error; null: the error could not be had.
void MostraErrorScript(const ErrorScript* error);

// Releases the client and forgets its state (tests).
void ReiniciaWeb();
