// The installer: its entry, the bootstrap package it carries, the main window
// and the install sequence that the window drives through commands it posts
// to itself.
//
// Creation posts 100 (cover picture) and 102 (language, install type and
// options); 102 runs straight on into 103 (folders, packages, configuration,
// associations, shortcuts, catalogues); success posts 105 (close); every
// refusal or failure shows its message and posts 104 (clean-up), which runs
// into 105.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "general/cami.h"
#include "general/portada.h"
#include "general/stb.h"
#include "plataforma/carpetes.h"
#include "plataforma/cataleg.h"
#include "plataforma/dib.h"
#include "plataforma/finestres.h"
#include "vxz/vxm.h"

// Where the suite is installed.
inline constexpr uint8_t UBICACIO_CLIENT_XARXA = 1;
inline constexpr uint8_t UBICACIO_LOCAL = 2;
inline constexpr uint8_t UBICACIO_SERVIDOR = 3;

// Install types: the identifiers of their buttons.
inline constexpr int32_t TIPUS_TIPICA = 700;
inline constexpr int32_t TIPUS_PERSONALITZADA = 701;
inline constexpr int32_t TIPUS_COMPLETA = 702;
inline constexpr int32_t TIPUS_ACTUALITZA_FITXERS = 703;
inline constexpr int32_t TIPUS_DESINSTALA_COMPLETA = 722;
inline constexpr int32_t TIPUS_ESBORRA_FITXERS = 723;

// Commands the main window posts to itself.
inline constexpr unsigned ORDRE_PORTADA = 100;
inline constexpr unsigned ORDRE_TRIA_INSTALACIO = 102;
inline constexpr unsigned ORDRE_INSTALA = 103;
inline constexpr unsigned ORDRE_NETEJA = 104;
inline constexpr unsigned ORDRE_TANCA = 105;

// The platform id that stands for a failed version probe.
inline constexpr uint32_t PLATAFORMA_SENSE_VERSIO = 10000;

struct DirectorisInstalacio {
    CadenaCami DirectoriFont;                // where the packages are read
    CadenaCami DirectoriProgrames;           // the programs (a client: the server's)
    CadenaCami DirectoriPaletesServidor;     // the server's data folders (client only)
    CadenaCami DirectoriSimbolsServidor;
    CadenaCami DirectoriPlantillesServidor;
    CadenaCami DirectoriConfiguracio;        // Orvalis.par and the user's files
    CadenaCami DirectoriMapes;               // the data folders of the parameter file
    CadenaCami DirectoriPaletes;
    CadenaCami DirectoriSimbols;
    CadenaCami DirectoriPlantilles;
};

struct EstatInstalacio {
    static constexpr int IdiomaCompilacio = IDIOMA_CATALA;
    uint8_t UbicacioInstalacio = UBICACIO_LOCAL;
    // Copy files: 0 or 1. The others: 0 skip, 1 with defaults, 2 and ask.
    uint8_t OpcioCopiaFitxers = 1;
    uint8_t OpcioConfiguracio = 1;
    uint8_t OpcioExtensions = 1;
    uint8_t OpcioAccessosDirectes = 1;
    int32_t TipusInstalacio = 0;
    std::string DirectoriDestiInicial = "c:\\Orvalis";
    std::optional<std::string> PaquetLiniaOrdres;
    std::string CamiInstalador;
    std::string DirectoriTemporalInstalador;
    PaquetVXZ PaquetArrencada;
    EntradaPaquetVXZ EntradaInstalador;
    std::string NomProducte;
    std::string TitolFinestraInstalador;
    VersioSistemaOperatiu VersioSistema;
    bool ControlsComunsDisponibles = false;
    bool EsborraCatalegGeneralTemporal = false;
    bool EsborraCatalegMetadataTemporal = false;
    std::optional<BlocDIB> ImatgePortada;
    PaletaLogica PaletaPortada;
    DirectorisInstalacio Directoris;
    std::string CamiPortada;
    Finestra FinestraInstalacio = nullptr;
    // Answers of the overwrite question that hold for the rest of the run.
    bool SiATot = false;
    bool NoATot = false;
    // The exit code once the run's outcome is known (-1 before), the text
    // that told it, and whether the user cancelled the decompression.
    int CodiSortida = -1;
    std::string TextFinal;
    bool CanceladaPerUsuari = false;
    // Unattended, the source held no package to install.
    bool CapPaquetTrobat = false;
    // Why the packages were not installed (not enough free space), told
    // after "not finished" in the closing text; "" when not so.
    std::string MotiuNoAcabada;
    // Packages passed over for want of the installer stamp: no failure, but
    // the closing text names them.
    std::vector<std::string> PaquetsSenseMarca;
    // The closing line's words (formats of the exit code and the log), taken
    // from the catalogue in the run's language before it closes.
    std::string FormatFinalRegistre = "exit code %d; log %s";
    std::string FormatFinalRegistreNoEscrit = "exit code %d; the log %s could not be written";
    std::string FormatFinalSenseRegistre = "exit code %d; no log";
    std::string FormatRegistreNoEscrit = "The log %s could not be written: what the installation shows is not kept in it.";
    // The out-of-memory message, kept with them (the built-in one before any
    // catalogue), and what the process had noted of memory running out when
    // the run began.
    std::string TextSenseMemoria = TEXT_SENSE_MEMORIA;
    ComptesSenseMemoria SenseMemoriaAbans;
};
extern EstatInstalacio Instalacio;
// Puts the state back as at start-up (tests).
void ReiniciaInstalador();

// The program: the command line (without the program's name) and the show
// command; the exit code of the message loop, 1 when the bootstrap package or
// the catalogue cannot be had.
int WinMain(const std::string& linia_ordres, int ordre_mostra);
// main's entry: the arguments joined into a command line (an argument holding
// a blank is quoted, an option's value after its "="). Beyond WinMain's code,
// 2 when a box or dialog got no answer or a script was not used up.
int ExecutaInstalador(int argc, char** argv);

intptr_t GestionaFinestraInstalacio(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l);
intptr_t GestionaDialegPreparantInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// Writes the bootstrap package to a new temporary file, unpacks it into the
// temporary folder (given back in directori_temporal) and deletes the file.
// None when any of this fails.
PaquetVXZ DesempaquetaPaquetIncrustat(std::string& directori_temporal);
// Writes the ten chunks of the bootstrap package: 0, or 1 when the file
// cannot be written whole.
int EscriuPaquetIncrustat(const std::string& cami);
// The temporary folder without its final separator (unless a root); none
// after message 481.
std::optional<std::string> DonaDirectoriTemporal();
// Deletes the cover picture and the catalogue files unpacked into the
// temporary folder (the general and metadata ones only when flagged).
void EsborraFitxersTemporalsInstalador();
// The Windows version; a failed probe reads as platform 10000, version 3.1.
VersioSistemaOperatiu LlegeixVersioSistemaOperatiu();
// The caption and product name in the current language, and the caption of
// the library's boxes.
void CarregaTitolsInstalador();
// The number of colours the display shows, 0 when it cannot be asked.
int64_t DonaNombreColorsPantalla();
// The question about a display of fewer than 65536 colours.
void AvisaProfunditatColor(Finestra finestra);
// The end of the sequence after a refusal or a failure: an information box
// with the message, then command 104.
// The exit code: 1 (failed or unfinished) unless given; the summary of the
// run's failures follows the message.
void AcabaInstalacioAmbMissatge(Finestra finestra, uint16_t missatge, int codi = 1);
// The same with a text of its own.
void AcabaInstalacioAmbText(Finestra finestra, const std::string& text, int codi = 1);
