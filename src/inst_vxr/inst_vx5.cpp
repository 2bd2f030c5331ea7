#include "inst_vxr/inst_vx5.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "base/majuscules.h"
#include "base/ordre_bytes.h"
#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/opcions.h"
#include "general/text.h"
#include "general/web.h"
#include "inst_vxr/configuracio.h"
#include "inst_vxr/descompressio.h"
#include "inst_vxr/dialegs_instalacio.h"
#include "inst_vxr/execucio.h"
#include "inst_vxr/fitxers_sistema.h"
#include "inst_vxr/incrustats.h"
#include "inst_vxr/passos.h"
#include "plataforma/desti.h"
#include "plataforma/dialegs.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"
#include "plataforma/guio.h"
#include "plataforma/lot_execucio.h"
#include "plataforma/noms.h"
#include "plataforma/noms_text.h"
#include "plataforma/plantilles.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"
#include "missatges/inst_vx5.h"

EstatInstalacio Instalacio;

namespace {

constexpr int PECES_PAQUET_INCRUSTAT = 10;
// The preparing dialog's own command.
constexpr unsigned ORDRE_DESEMPAQUETA = 500;
// The catalogues the installer opens: general, its own and the metadata.
constexpr int CATALEGS_INSTALADOR = MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES;
constexpr size_t MAX_TITOL_MISSATGES = 45;
// Texts shown while the catalogue is not open.
constexpr const char* TEXT_ERROR_GENERAL = "General Error!";
constexpr const char* TEXT_IDIOMA_MAL_DEFINIT =
    "Idioma mal definit entre el projecte i l'stb. Cal modificar #define IDIOMA_DESCONEGUT";
// As message 9945 says it, for the bootstrap's own package.
constexpr const char* TEXT_FITXER_PASSA_LIMIT_MIDA = "The file %s is larger than this process may write (ulimit -f).";
// As message 12120 says it, for the temporary folder the bootstrap's package
// did not fit in.
constexpr const char* TEXT_ESPAI_TEMPORAL_INSUFICIENT =
    "There is not enough free space in %s: the installer needs %s bytes there to unpack itself and only %s are "
    "free. Nothing has been installed; free some space and run the installer again.";
constexpr const char* TEXT_DESCRIPTORS_INSUFICIENTS =
    "Too many open files: this process may have %lu files open at once (ulimit -n), and the installation "
    "needs %lu.";
// The files a run holds open beside the destination's folders: the standard
// three, the locks, the journal, the package, the name mapping's watch, a
// batch's writers and the new files they fill, a library loaded by name.
constexpr rlim_t DESCRIPTORS_FIXOS = 32;

// What the bootstrap's unpacking could not write for the file-size limit
// (ulimit -f), which the silent boxes of that moment did not tell: the
// package itself (then the run's closing text), or files of it, told once
// the catalogue is open, as a package's entry past the limit is.
struct LimitMidaArrencada {
    std::string paquet;
    std::vector<std::string> fitxers;
    // The temporary folder the package or its files did not fit in, with
    // what they needed there and what was free (a full disk or tmpfs is
    // told as such, not as a general error).
    std::string carpeta_plena;
    uint64_t necessari = 0;
    int64_t lliure = 0;
} LimitArrencada;

// What the run says when the bootstrap could not be unpacked.
std::string TextFallidaArrencada()
{
    if (!LimitArrencada.paquet.empty())
        return FormataCadena(TEXT_FITXER_PASSA_LIMIT_MIDA, LimitArrencada.paquet.c_str());
    if (!LimitArrencada.carpeta_plena.empty())
        return FormataCadena(TEXT_ESPAI_TEMPORAL_INSUFICIENT, LimitArrencada.carpeta_plena.c_str(),
                             std::to_string(LimitArrencada.necessari).c_str(),
                             std::to_string(LimitArrencada.lliure).c_str());
    return TEXT_ERROR_GENERAL;
}

bool ExisteixFitxer(const std::string& cami) { return ComprovaAccesFitxer(cami, 0) == 0; }

// Memory ran out in this run: some part of it gave up, and told it.
bool SenseMemoriaEnExecucio()
{
    return DonaComptesSenseMemoria().vegades != Instalacio.SenseMemoriaAbans.vegades;
}

// The out-of-memory message in the run's language: the catalogue's while it
// is open, else the one kept when it closed (the built-in one before any).
std::string TextSenseMemoriaExecucio() noexcept
{
    if (DonaIdiomaStb() != IDIOMA_DESCONEGUT)
        return TextSenseMemoria();
    try {
        return Instalacio.TextSenseMemoria;
    } catch (const std::bad_alloc&) {
        return TEXT_SENSE_MEMORIA;
    }
}

// A run that ran out of memory ends as such: its message, shown once in the
// run, is the closing sentence; whatever else failed for want of it is not
// told besides. Never throws.
void AcabaSenseMemoria() noexcept
{
    std::string text = TextSenseMemoriaExecucio();
    if (DonaComptesSenseMemoria().mostrades == Instalacio.SenseMemoriaAbans.mostrades) {
        try {
            MostraMissatgeError(text);
            AnotaSenseMemoria(!ModeMut);
        } catch (const std::bad_alloc&) {
            // Not even the box: the closing line still says it.
        }
    }
    Instalacio.TextFinal.swap(text);
}

// A run allowed fewer open files than it may hold would fail half way, where
// the catalogue may not even be open to say why: it is told first, with the
// figures. The text when the limit is too low, else none.
std::optional<std::string> DescriptorsInsuficients()
{
    rlimit limit{};
    const rlim_t necessaris = DESCRIPTORS_FIXOS + MaximCarpetesDestiObertes();
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= necessaris)
        return std::nullopt;
    return FormataCadena(TEXT_DESCRIPTORS_INSUFICIENTS, static_cast<unsigned long>(limit.rlim_cur),
                         static_cast<unsigned long>(necessaris));
}

// The packages passed over for want of the installer stamp, one line each
// after a blank line; "" when none was.
std::string NotaPaquetsSenseMarca()
{
    std::string nota;
    for (const std::string& paquet : Instalacio.PaquetsSenseMarca)
        nota.append(nota.empty() ? "\n\n" : "\n")
            .append(FormataStb(msg::Paquet_sense_marca_no_instal_lat_s, paquet.c_str()));
    return nota;
}

// --- Command line ---

// An argument as a Windows command line holds it: one with a blank is quoted,
// an option's value after its "=".
std::string ArgumentLiniaOrdres(const std::string& argument)
{
    // An argument that carries its own quotes (/DT="e:\My Dir\") is already
    // in the form a command line holds.
    if (argument.find_first_of(" \t") == std::string::npos || argument.find('"') != std::string::npos)
        return argument;
    const size_t igual = argument[0] == '/' ? argument.find('=') : std::string::npos;
    if (igual != std::string::npos)
        return argument.substr(0, igual + 1) + "\"" + argument.substr(igual + 1) + "\"";
    return "\"" + argument + "\"";
}

constexpr const char* TEXT_US =
    "Usage: inst_vx5 [/DT=FOLDER] [PACKAGE.VXZ]\n"
    "Installs the Orvalis suite from its VXZ packages.\n"
    "  /DT=FOLDER   the folder to install into (default c:\\Orvalis); it may be quoted\n"
    "  PACKAGE.VXZ  install this package only (default: every package beside the installer)\n"
    "  --help, -h, /?  show this text\n"
    "The front end is chosen by ORVALIS_IU: terminal, defecte (unattended) or guio:FILE.\n"
    "Exit codes: 0 installed; 1 failed or unfinished; 2 cancelled by the user or by a\n"
    "signal; 3 bad usage, or the front end could not answer.\n";

// Options are /DT only; anything else that looks like one is a mistake.
bool EsOpcioDesconeguda(const std::string& argument)
{
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
        return false;
    if (argument[0] == '-')
        return true;
    // A Linux path names a package.
    if (argument.find('/', 1) < argument.find('='))
        return false;
    std::string opcio = argument.substr(0, 3);
    std::transform(opcio.begin(), opcio.end(), opcio.begin(), [](unsigned char x) { return std::toupper(x); });
    return opcio != "/DT";
}

bool TreuDesti(std::string& linia, const char* opcio, std::string& valor)
{
    return TreuOpcioLiniaOrdres(linia, opcio, false, false, &valor, static_cast<int>(MAX_CAMI + 1), false) != 0;
}

// --- The sequence ---

bool EsClientXarxa() { return Instalacio.UbicacioInstalacio == UBICACIO_CLIENT_XARXA; }
bool EsServidor() { return Instalacio.UbicacioInstalacio == UBICACIO_SERVIDOR; }
bool EsLocal() { return Instalacio.UbicacioInstalacio == UBICACIO_LOCAL; }

// A data folder of the server: under the name it has there, in whichever
// language the server was installed (the client's own language first);
// the client's name when the server has none of them.
std::string DirectoriDelServidor(const std::string& programes, uint16_t missatge)
{
    for (int idioma : {IDIOMA_ACTUAL, IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES}) {
        const std::string nom = stb(0, missatge, idioma);
        const int atributs = nom.empty() ? -1 : DonaAtributsFitxer(UneixAdrecaINom(programes, nom));
        if (atributs != -1 && (atributs & ATRIBUT_DIRECTORI))
            return UneixAdrecaINom(programes, nom);
    }
    return UneixAdrecaINom(programes, stb(0, missatge));
}

void ProposaDirectoris()
{
    DirectorisInstalacio& d = Instalacio.Directoris;
    d.DirectoriFont = DirectoriPrograma;
    if (Instalacio.PaquetLiniaOrdres) {
        d.DirectoriFont = DonaAdreca(*Instalacio.PaquetLiniaOrdres);
        TreuSeparadorFinal(d.DirectoriFont);
    }
    const std::string paletes = stb(0, msg::Subdirectori_paletes);
    const std::string simbols = stb(0, msg::Subdirectori_simbols);
    const std::string plantilles = stb(0, msg::Subdirectori_plantilles);
    if (EsClientXarxa()) {
        d.DirectoriProgrames = DirectoriPrograma;
        d.DirectoriPaletesServidor = DirectoriDelServidor(d.DirectoriProgrames, msg::Subdirectori_paletes);
        d.DirectoriSimbolsServidor = DirectoriDelServidor(d.DirectoriProgrames, msg::Subdirectori_simbols);
        d.DirectoriPlantillesServidor = DirectoriDelServidor(d.DirectoriProgrames, msg::Subdirectori_plantilles);
    } else {
        d.DirectoriProgrames = Instalacio.DirectoriDestiInicial;
    }
    d.DirectoriConfiguracio = Instalacio.DirectoriDestiInicial;
    d.DirectoriMapes = UneixAdrecaINom("c:\\", stb(0, msg::Subdirectori_mapes));
    d.DirectoriPaletes = EsClientXarxa() ? d.DirectoriPaletesServidor : UneixAdrecaINom(d.DirectoriProgrames, paletes);
    d.DirectoriSimbols = EsClientXarxa() ? d.DirectoriSimbolsServidor : UneixAdrecaINom(d.DirectoriProgrames, simbols);
    d.DirectoriPlantilles = EsClientXarxa() ? d.DirectoriPlantillesServidor : UneixAdrecaINom(d.DirectoriProgrames, plantilles);
}

void AvisaSistemesAntics()
{
    const VersioSistemaOperatiu& v = Instalacio.VersioSistema;
    if (v.plataforma == PLATAFORMA_SENSE_VERSIO) {
        MostraMissatgeInformacio(stb(0, msg::Windows_3x_sense_Win32s));
        MostraMissatgeInformacio(stb(0, msg::Windows_3x_sense_Win32s) + "\n\n" + stb(0, msg::Descarrega_Win32s));
    } else if (v.plataforma == VER_PLATFORM_WIN32s && (v.major < 1 || v.menor < 3)) {
        MostraMissatgeInformacio(FormataStb(msg::Windows_3x_Win32s_versio_u_u, v.major, v.menor) + "\n\n" +
                                 stb(0, msg::Descarrega_Win32s));
    }
}

void Instala(Finestra finestra);

// The run's own files (the installer's copy, the parameter file, the
// registry, INI files, shortcuts) are made durable together when the
// installation ends, however it ends.
LotExecucio* LotEnCurs = nullptr;

// What the run wrote takes its place; a file that could not be written is a
// failure of the run. Before the closing text, which lists the failures.
void TancaLotExecucio()
{
    LotExecucio* lot = std::exchange(LotEnCurs, nullptr);
    if (!lot)
        return;
    const bool fallits = lot->Tanca() != 0;
    // A registry write that another program's lock kept out names the lock.
    std::string bloqueig;
    pid_t titular = 0;
    if (DonaBloqueigRegistreOcupat(bloqueig, titular))
        AnotaFallida(TipusFallida::RegistreBloquejat, NomBloqueig(bloqueig, titular));
    if (!fallits)
        return;
    for (const std::string& fitxer : lot->Fallits())
        AnotaFallida(TipusFallida::Fitxer, NomLinuxAPrograma(fitxer));
}

// A signal asked the run to end: it ends as Cancel does, without a box that
// would wait for an answer. So does a run in which memory ran out (a part of
// it gave up, said so and let it go on), as such. True when it did.
bool Interromput(Finestra finestra)
{
    if (SenseMemoriaEnExecucio()) {
        AcabaInstalacioAmbText(finestra, std::string(), SORTIDA_FALLIDA);
        return true;
    }
    if (!HiHaInterrupcio())
        return false;
    AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada, SORTIDA_CANCELADA);
    return true;
}

// Another run holds a lock this one waited for: the sentence, and the lock
// file with its process.
std::string TextAltraInstalacio()
{
    const std::string bloqueig = DescriuBloqueigOcupat();
    return stb(0, msg::Altra_instal_lacio_en_curs) + (bloqueig.empty() ? "" : "\n" + bloqueig);
}

// A registry file that cannot be read whole gets no associations: the user
// is told, a copy of the damaged file is kept (made from the regular file,
// never through a link), and the run is unfinished. A name that holds a link
// is neither followed nor copied.
bool RegistreMalmes()
{
    const int linia = DonaLiniaErronaRegistre();
    if (linia == 0)
        return false;
    const std::string registre = DonaFitxerRegistre();
    const std::string programa = NomLinuxAPrograma(registre);
    if (RegistreNoRegular()) {
        MostraMissatgeError(FormataStb(msg::Fitxer_sistema_enllac_s, programa.c_str()));
    } else {
        std::string copia = DesaCopiaRegistreMalmes();
        if (copia.empty())
            copia = registre;
        MostraMissatgeError(FormataStb(msg::Registre_malmes_s_ld_s, programa.c_str(), static_cast<long>(linia),
                                       NomLinuxAPrograma(copia).c_str()));
    }
    AnotaFallida(TipusFallida::Associacions, programa);
    return true;
}

// Command 102: the language, the install type and its options, the proposed
// folders; then the installation proper.
void TriaInstalacio(Finestra finestra)
{
    if (DialegModal("DialegIdiomaInstalacio", finestra, GestionaDialegIdiomaInstalacio) != IDOK)
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada, SORTIDA_CANCELADA);
    CarregaTitolsInstalador();
    PosaTextFinestra(finestra, TitolMissatges);

    Instalacio.UbicacioInstalacio =
        ExisteixFitxer(UneixAdrecaINom(DirectoriPrograma, "VX_WNT.exe")) ? UBICACIO_CLIENT_XARXA : UBICACIO_LOCAL;
    if (DialegModal("DialegTipusInstalacio", finestra, GestionaDialegTipusInstalacio) != IDOK)
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada, SORTIDA_CANCELADA);
    if (Instalacio.TipusInstalacio == TIPUS_DESINSTALA_COMPLETA || Instalacio.TipusInstalacio == TIPUS_ESBORRA_FITXERS)
        return AcabaInstalacioAmbMissatge(finestra, msg::Encara_no_implementat);
    if (!Instalacio.OpcioCopiaFitxers && !Instalacio.OpcioConfiguracio && !Instalacio.OpcioExtensions &&
        !Instalacio.OpcioAccessosDirectes)
        return AcabaInstalacioAmbMissatge(finestra, msg::No_heu_triat_cap_opcio);

    ProposaDirectoris();
    AvisaSistemesAntics();
    if (EsClientXarxa() && !ExisteixFitxer(UneixAdrecaINom(Instalacio.Directoris.DirectoriProgrames, "VX32.exe"))) {
        MostraMissatgeError(FormataStb(msg::No_detectat_fitxer_s_directori_s, "vx32.exe",
                                       Instalacio.Directoris.DirectoriProgrames.c_str()) +
                            "\n" + stb(0, msg::Client_xarxa_des_de_servidor));
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada);
    }
    Instala(finestra);
}

const char* PlantillaDirectoris()
{
    const bool paquet = Instalacio.PaquetLiniaOrdres.has_value();
    if (EsServidor())
        return paquet ? "DialegDirectoriNomesPrograma" : "DialegDirectoriFontVXZIPrograma";
    if (Instalacio.OpcioCopiaFitxers)
        return paquet ? "DialegDirectoriInstalacio" : "DialegDirectoriInstalacioVX3";
    if (EsClientXarxa())
        return "DialegDirectoriInstalacioClientLAN";
    return "DialegDirectoriInstalacio";
}

bool EsCatalegDelTemporal(const char* nom)
{
    return EsElMateixFitxer(UneixAdrecaINom(Instalacio.DirectoriTemporalInstalador, nom),
                            UneixAdrecaINom(Instalacio.Directoris.DirectoriProgrames, nom)) == 1;
}

// The configuration of a network client or a local installation; false when
// the sequence ended.
bool ConfiguraClientOLocal(Finestra finestra)
{
    const DirectorisInstalacio& d = Instalacio.Directoris;
    if (EsClientXarxa()) {
        PasCopiaParametresDelServidor(d.DirectoriProgrames, d.DirectoriConfiguracio);
        const bool pregunta = Instalacio.TipusInstalacio == TIPUS_TIPICA;
        PasCopiaFitxersDeDirectori(d.DirectoriPaletesServidor, d.DirectoriPaletes,
                                   pregunta ? msg::Copiar_paletes_servidor : 0);
        PasCopiaFitxersDeDirectori(d.DirectoriSimbolsServidor, d.DirectoriSimbols,
                                   pregunta ? msg::Copiar_simbols_servidor : 0);
        PasCopiaFitxersDeDirectori(d.DirectoriPlantillesServidor, d.DirectoriPlantilles,
                                   pregunta ? msg::Copiar_plantilles_servidor : 0);
        PasCopiaFitxersUsuari(d.DirectoriProgrames, d.DirectoriConfiguracio);
    }
    if (PasFusionaParametres(d.DirectoriConfiguracio, Instalacio.OpcioConfiguracio) != 0)
        AnotaFallida(TipusFallida::Parametres, UneixAdrecaINom(d.DirectoriConfiguracio, NOM_FITXER_PARAMETRES));
    PasDadesOrganisme(finestra, UneixAdrecaINom(d.DirectoriConfiguracio, NOM_FITXER_PARAMETRES));
    if (Interromput(finestra))
        return false;
    PasComprovaMenuInicial(d.DirectoriConfiguracio, Instalacio.OpcioConfiguracio == 2);
    PasEsborraCopiesFitxersUsuari(d.DirectoriConfiguracio);
    if (PasComprovaDataValPrj(d.DirectoriProgrames, d.DirectoriConfiguracio) != 0) {
        AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada);
        return false;
    }
    PasComprovaPlantillesInforme(d.DirectoriPlantilles);
    if (EsLocal())
        PasEsborraCopiesFitxersUsuari(d.DirectoriProgrames);

    // The folders the suite is to find its data in: one failure for the file.
    const int claus = PasEscriuDirectorisParametres(d.DirectoriConfiguracio, {{"ImgDir", d.DirectoriMapes},
                                                                            {"PalDir", d.DirectoriPaletes},
                                                                            {"SimbolDir", d.DirectoriSimbols},
                                                                            {"PlantillaDir", d.DirectoriPlantilles}});
    if (claus != 0)
        AnotaFallida(TipusFallida::CarpetesParametres, UneixAdrecaINom(d.DirectoriConfiguracio, NOM_FITXER_PARAMETRES));
    const VersioSistemaOperatiu& v = Instalacio.VersioSistema;
    if (v.plataforma == VER_PLATFORM_WIN32_NT) {
        // One folder named for both gets its link once: written again, the
        // waiting link would have to take its name first.
        if (EsLocal() && !IgualsSenseMajusculesANSI(d.DirectoriProgrames, d.DirectoriConfiguracio))
            PasCreaAccesDirecteConsola(d.DirectoriProgrames, d.DirectoriConfiguracio);
        PasCreaAccesDirecteConsola(d.DirectoriConfiguracio, d.DirectoriConfiguracio);
    }
    if (Interromput(finestra))
        return false;
    if (Instalacio.OpcioExtensions && RegistreMalmes()) {
        // Nothing is written into a registry that could not be read whole.
    } else if (Instalacio.OpcioExtensions) {
        const unsigned indicadors = (Instalacio.ControlsComunsDisponibles ? 2u : 0u) +
                                    (Instalacio.OpcioExtensions == 2 ? 1u : 0u);
        if (PasEnllacaExtensions(Instalacio.NomProducte, d.DirectoriProgrames, d.DirectoriConfiguracio,
                                 indicadors) != IDOK) {
            if (!Interromput(finestra))
                AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada, SORTIDA_CANCELADA);
            return false;
        }
    }
    if (Interromput(finestra))
        return false;
    if (Instalacio.OpcioAccessosDirectes &&
        (v.plataforma == VER_PLATFORM_WIN32_WINDOWS || (v.plataforma == VER_PLATFORM_WIN32_NT && v.major >= 4)))
        PasCreaGrupProgrames(Instalacio.NomProducte, "VX", d.DirectoriProgrames, d.DirectoriConfiguracio,
                             Instalacio.OpcioAccessosDirectes == 2);
    AvisaProfunditatColor(finestra);
    return true;
}

// Every folder the run writes into registered as a destination: the
// program folder, and but for a server (which keeps everything in its
// program folder) the configuration and data folders (maps, palettes,
// symbols, templates); not one below a folder registered already, which is
// reached from that folder's handle. Each is opened once without a link
// the run may not follow, at any component, and held for the run: a folder
// swapped for a link afterwards cannot redirect a write. One that does not
// open so is named and noted as the run's failure: false.
bool RegistraDestinsInstalacio()
{
    const DirectorisInstalacio& d = Instalacio.Directoris;
    std::vector<const CadenaCami*> carpetes{&d.DirectoriProgrames};
    if (!EsServidor())
        for (const CadenaCami* c : {&d.DirectoriConfiguracio, &d.DirectoriMapes, &d.DirectoriPaletes,
                                    &d.DirectoriSimbols, &d.DirectoriPlantilles})
            carpetes.push_back(c);
    std::vector<std::string> registrades;
    for (const CadenaCami* carpeta : carpetes) {
        if (carpeta->empty())
            continue;
        const std::string cami = NomProgramaALinux(*carpeta);
        if (!cami.empty() && std::any_of(registrades.begin(), registrades.end(),
                                         [&](const std::string& r) { return EsCamiLinuxDins(cami, r); }))
            continue;
        if (cami.empty() || RegistraDestiPlataforma(*carpeta) != 0) {
            MostraMissatgeError(FormataStb(msg::Desti_no_obert_s, carpeta->c_str()));
            AnotaFallida(TipusFallida::Directori, *carpeta);
            return false;
        }
        registrades.push_back(cami);
    }
    return true;
}

// Command 103: the folders, the packages, the configuration, the
// associations and shortcuts, the catalogues.
void Instala(Finestra finestra)
{
    LotExecucio lot;
    LotEnCurs = &lot;
    struct EnCurs {
        ~EnCurs() { TancaLotExecucio(); }
    } en_curs;
    const DirectorisInstalacio& d = Instalacio.Directoris;
    const intptr_t directoris = DialegModal(PlantillaDirectoris(), finestra, GestionaDialegDirectoriInstalacio);
    if (directoris == DIRECTORI_NO_UTILITZABLE) {
        AnotaFallida(TipusFallida::Directori, DonaDirectoriRefusat());
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada);
    }
    if (directoris != IDOK)
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada, SORTIDA_CANCELADA);
    // Two runs on one destination, whatever their system roots, would set
    // its parameter file aside over each other: the later one ends here,
    // before it touches anything. (A network client's program folder is
    // the server's, which it only reads.)
    if ((!EsClientXarxa() && PrenBloqueigDesti(d.DirectoriProgrames) != 0) ||
        (!EsServidor() && PrenBloqueigDesti(d.DirectoriConfiguracio) != 0))
        return AcabaInstalacioAmbText(finestra, TextAltraInstalacio());
    // Every write below the chosen folders now goes relative to a handle of
    // each: nothing is written where one cannot be had.
    if (!RegistraDestinsInstalacio())
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada);
    if (Interromput(finestra))
        return;
    if (Instalacio.OpcioCopiaFitxers) {
        Instalacio.EsborraCatalegGeneralTemporal = !EsCatalegDelTemporal("general.dst");
        Instalacio.EsborraCatalegMetadataTemporal = !EsCatalegDelTemporal("metadata.dst");
    }
    // A parameter file the run may not follow nor touch ends it before
    // anything is written.
    if (PasDesaCopiaParametres(EsServidor() ? d.DirectoriProgrames : d.DirectoriConfiguracio) ==
        DESA_COPIA_FITXER_ALIE)
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada);
    if (Instalacio.OpcioCopiaFitxers) {
        const char* plantilla =
            Instalacio.ControlsComunsDisponibles ? "DialegDescomprimintFitxersEx" : "DialegDescomprimintFitxers";
        if (DialegModal(plantilla, finestra, GestionaDialegDescomprimintFitxers) != IDOK) {
            if (Interromput(finestra))
                return;
            if (Instalacio.CapPaquetTrobat)
                return AcabaInstalacioAmbText(finestra,
                                              FormataStb(msg::Cap_paquet_trobat_s, d.DirectoriFont.c_str()));
            if (!Instalacio.MotiuNoAcabada.empty())
                return AcabaInstalacioAmbText(finestra, stb(0, msg::Instal_lacio_no_acabada) + "\n\n" +
                                                            Instalacio.MotiuNoAcabada);
            return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada,
                                              Instalacio.CanceladaPerUsuari ? SORTIDA_CANCELADA : SORTIDA_FALLIDA);
        }
    }
    if (Interromput(finestra))
        return;
    if (EsServidor()) {
        if (PasFusionaParametres(d.DirectoriProgrames, Instalacio.OpcioConfiguracio) != 0)
            AnotaFallida(TipusFallida::Parametres, UneixAdrecaINom(d.DirectoriProgrames, NOM_FITXER_PARAMETRES));
        PasDadesOrganisme(finestra, UneixAdrecaINom(d.DirectoriProgrames, NOM_FITXER_PARAMETRES));
    } else if (!ConfiguraClientOLocal(finestra)) {
        return;
    }
    // A network client's program folder is the server's: its catalogues are
    // the server's, in the server's language, and stay as they are.
    if (!EsClientXarxa())
        CopiaCatalegsIdioma(d.DirectoriProgrames);
    if (Interromput(finestra))
        return;
    TancaLotExecucio();
    // Every file of the run has its name: the folders need no watching
    // now, and the kernel ends the watches while the run closes rather
    // than at its exit.
    DeixaDeVigilarNoms();
    // A run with failures, or one that ran out of memory, is never told as a success.
    if (NombreFallides() > 0 || SenseMemoriaEnExecucio())
        return AcabaInstalacioAmbMissatge(finestra, msg::Instal_lacio_no_acabada);
    Instalacio.CodiSortida = SORTIDA_INSTALADA;
    Instalacio.TextFinal = stb(0, msg::Instal_lacio_correcta) + NotaPaquetsSenseMarca();
    MostraMissatgeInformacio(stb(0, msg::Instal_lacio_correcta) + "\n\n" + stb(0, msg::Actualitzacions_posteriors) +
                             "\n\n" + stb(0, msg::Obtenir_actualitzacions) + NotaPaquetsSenseMarca());
    PosaMissatgeCua(finestra, WM_COMMAND, ORDRE_TANCA, 0);
}

// Command 104: what the bootstrap package put into the temporary folder goes,
// and so does the parameter file's back-up of a run that never merged it:
// put back, and the run's closing text says so.
void NetejaDespresFallida()
{
    std::string restituit;
    if (PasRestauraCopiaParametres(&restituit) == 0 && !restituit.empty())
        Instalacio.TextFinal += "\n\n" + FormataStb(msg::Parametres_tornats_s, restituit.c_str());
    if (!Instalacio.PaquetArrencada)
        return;
    for (const EntradaPaquetVXZ& e : Instalacio.PaquetArrencada->Entrades)
        if (!e.CamiSortida.empty() && ExisteixFitxer(e.CamiSortida))
            EsborraFitxerIDirectorisBuits(e.CamiSortida, Instalacio.DirectoriTemporalInstalador);
}

void CreaFinestraInstalacio(Finestra finestra)
{
    Instalacio.FinestraInstalacio = finestra;
    Instalacio.NomProducte = stb(0, msg::Nom_producte);
    Instalacio.EntradaInstalador = EntradaPaquetVXZ{};
    Instalacio.EntradaInstalador.CamiSortida = Instalacio.CamiInstalador;
    LlegeixDataIAtributsFitxer(Instalacio.EntradaInstalador);
    Instalacio.PaletaPortada = PaletaLogica{};
    Instalacio.VersioSistema = LlegeixVersioSistemaOperatiu();
    Instalacio.ControlsComunsDisponibles = Instalacio.VersioSistema.plataforma != VER_PLATFORM_WIN32s &&
                                           Instalacio.VersioSistema.plataforma != PLATAFORMA_SENSE_VERSIO;
    Instalacio.Directoris = DirectorisInstalacio{};
    PosaMissatgeCua(finestra, WM_COMMAND, ORDRE_PORTADA, 0);
    PosaMissatgeCua(finestra, WM_COMMAND, ORDRE_TRIA_INSTALACIO, 0);
}

void CarregaPortada(Finestra finestra)
{
    Instalacio.ImatgePortada = CarregaFitxerBMP(Instalacio.CamiPortada);
    if (Instalacio.ImatgePortada && DonaBitsPerPixelDIB(*Instalacio.ImatgePortada) != 24)
        OmplePaletaDIB(&*Instalacio.ImatgePortada, Instalacio.PaletaPortada);
    InvalidaFinestra(finestra);
}

// The cover image, drawn in a paint begun.
void DibuixaPortada(ContextPintura* context)
{
    if (Instalacio.ImatgePortada) {
        const BlocDIB& imatge = *Instalacio.ImatgePortada;
        Paleta paleta = nullptr;
        Paleta anterior = nullptr;
        if (Instalacio.PaletaPortada.nombre_entrades > 0) {
            paleta = CreaPaleta(Instalacio.PaletaPortada);
            anterior = SeleccionaPaleta(context, paleta, false);
            if (!anterior)
                MostraMissatgeError("Error 1 selecting palette.");
            RealitzaPaleta(context);
        }
        PosaModeEstirament(context, COLORONCOLOR);
        DibuixaDIB(context, 0, 0, DonaAmpladaDIB(imatge), DonaAlcadaDIB(imatge), imatge, DonaBitsDIB(imatge));
        if (anterior && !SeleccionaPaleta(context, anterior, false))
            MostraMissatgeError("Error 2 selecting palette.");
        if (paleta)
            EsborraPaleta(paleta);
    }
}

void PintaPortada(Finestra finestra)
{
    ContextPintura* context = ComencaPintura(finestra);
    try {
        DibuixaPortada(context);
    } catch (...) {
        // The paint is ended (its context freed first) also when memory
        // runs out while drawing; what ending it says is then lost.
        try {
            AcabaPintura(finestra, context);
        } catch (...) {
        }
        throw;
    }
    AcabaPintura(finestra, context);
}

void DestrueixFinestraInstalacio()
{
    Instalacio.Directoris = DirectorisInstalacio{};
    Instalacio.EntradaInstalador = EntradaPaquetVXZ{};
    Instalacio.NomProducte.clear();
    Instalacio.ImatgePortada.reset();
    Instalacio.VersioSistema = VersioSistemaOperatiu{};
    Instalacio.PaletaPortada = PaletaLogica{};
    Instalacio.FinestraInstalacio = nullptr;
    PosaMissatgeSortida(0);
}

void AlliberaEstat()
{
    AlliberaPaquetVXZ(Instalacio.PaquetArrencada);
    Instalacio.CamiInstalador.clear();
    Instalacio.PaquetLiniaOrdres.reset();
    Instalacio.TitolFinestraInstalador.clear();
}

// The closing line's words in the run's language, kept before the catalogue
// closes.
void DesaTextsFinals()
{
    if (DonaIdiomaStb() == IDIOMA_DESCONEGUT)
        return;
    // A text the catalogue lacks keeps the English one.
    auto desa = [](std::string& format, uint16_t missatge) {
        if (std::string text = stb(0, missatge); !text.empty())
            format = std::move(text);
    };
    desa(Instalacio.FormatFinalRegistre, msg::Linia_final_codi_d_registre_s);
    desa(Instalacio.FormatFinalRegistreNoEscrit, msg::Linia_final_codi_d_registre_no_escrit_s);
    desa(Instalacio.FormatFinalSenseRegistre, msg::Linia_final_codi_d);
    desa(Instalacio.FormatRegistreNoEscrit, msg::Registre_no_escrit_s);
    desa(Instalacio.TextSenseMemoria, msg::Memoria_insuficient);
}

// A run that ends before its window: the box, then what the catalogue and the
// bootstrap left is undone. The box's text is the run's closing sentence.
int AcabaAbansFinestra(const std::string& text, int codi)
{
    if (SenseMemoriaEnExecucio()) {
        AcabaSenseMemoria();
        codi = SORTIDA_FALLIDA;
    } else {
        MostraMissatgeError(text);
        Instalacio.TextFinal = text;
    }
    DesaTextsFinals();
    FinalitzaStb();
    EsborraFitxersTemporalsInstalador();
    AlliberaEstat();
    return codi;
}

// A command line refused (a usage error, a package that is not there): said
// on standard error, as the tools say it, after the run.
struct RefusLiniaOrdresT {
    bool refusada = false;
    bool us = false;  // a usage error: the usage follows the reason
};
RefusLiniaOrdresT RefusLinia;

// What the command line names (the destination in the program's form, the
// package's absolute path), or why it is refused: the message, its argument
// and the exit code, told once the catalogue is open.
struct LiniaOrdresAnalitzada {
    std::optional<std::string> desti;
    std::optional<std::string> paquet;
    uint16_t refus = 0;
    std::optional<std::string> argument_refus;
    int codi_refus = 0;
};
// A command line refused before anything was made for the run: the run only
// reads its system, takes no lock and begins no journal.
std::optional<LiniaOrdresAnalitzada> LiniaRefusadaAbans;

}  // namespace

void ReiniciaInstalador()
{
    Instalacio = EstatInstalacio{};
    LimitArrencada = {};
    RefusLinia = {};
    LiniaRefusadaAbans.reset();
    ReiniciaDialegsInstalacio();
    ReiniciaDescompressio();
    ReiniciaExecucio();
    ReiniciaFallidesExtraccio();
    ReiniciaFitxersSistema();
    OblidaDestinsPlataforma();
    PosaNomsSenseVigilancia(false);  // the last run let the folders go
}

namespace {

// A path as a Linux user types it ("/srv/dades"): the folder it names, in the
// program's form (the drive that maps it), as every other Linux path the
// program is given; "" when no drive reaches it. Anything else as it stands.
std::optional<std::string> CamiDelTerminal(const std::string& cami)
{
    if (cami.empty() || cami[0] != '/' || (cami.size() > 1 && cami[1] == '/'))
        return cami;
    const std::string programa = NomLinuxAPrograma(Cp1252AUtf8(cami));
    if (programa.empty())
        return std::nullopt;
    return programa;
}

// The destination and the package the command line names, each checked as
// the run takes it; it shows nothing (the catalogue may not be open yet).
LiniaOrdresAnalitzada AnalitzaLiniaOrdres(std::string linia)
{
    LiniaOrdresAnalitzada a;
    auto refusa = [&a](uint16_t missatge, std::optional<std::string> argument, int codi) {
        a.refus = missatge;
        a.argument_refus = std::move(argument);
        a.codi_refus = codi;
        return a;
    };
    std::string desti;
    if (TreuDesti(linia, "/DT=", desti) || TreuDesti(linia, "/DT", desti)) {
        TreuTotesLesCometes(desti);
        TreuBlancsExtrems(desti);
        // An empty destination would be the current folder, which nobody chose.
        if (desti.empty())
            return refusa(msg::Desti_buit, std::nullopt, SORTIDA_US);
        const std::optional<std::string> programa = CamiDelTerminal(desti);
        if (!programa)
            return refusa(msg::Cap_unitat_carpeta_s, desti, SORTIDA_US);
        desti = *programa;
        TreuSeparadorFinal(desti);
        a.desti = desti;
    }
    TreuTotesLesCometes(linia);
    TreuBlancsExtrems(linia);
    if (!linia.empty()) {
        const std::string paquet = CamiDelTerminal(linia).value_or(linia);
        const std::string absolut = DonaCamiAbsolut(paquet);
        if (ComprovaAccesFitxer(paquet, 0) != 0 || absolut.empty())
            return refusa(msg::No_puc_obrir_s, linia, SORTIDA_FALLIDA);
        // A folder named as the package would be looked through for the
        // package it is, and its parent named as holding none.
        if (const int atributs = DonaAtributsFitxer(paquet); atributs != -1 && (atributs & ATRIBUT_DIRECTORI))
            return refusa(msg::Paquet_es_carpeta_s, linia, SORTIDA_FALLIDA);
        a.paquet = absolut;
    }
    return a;
}

int RefusaLiniaOrdres(const std::string& text, int codi)
{
    RefusLinia = {true, codi == SORTIDA_US};
    return AcabaAbansFinestra(text, codi);
}

int RefusaLiniaOrdres(const LiniaOrdresAnalitzada& a)
{
    // A usage error is told in the language of the usage that follows it,
    // English, as every usage error found before the catalogue is open is
    // (and as the tools tell theirs); a package that cannot be had is a
    // failure of the run, told in the run's language.
    const std::string format = stb(0, a.refus, a.codi_refus == SORTIDA_US ? IDIOMA_ANGLES : IDIOMA_ACTUAL);
    return RefusaLiniaOrdres(a.argument_refus ? FormataCadena(format.c_str(), a.argument_refus->c_str()) : format,
                             a.codi_refus);
}

int ExecutaWinMain(const std::string& linia_ordres, int ordre_mostra)
{
    // However the run ends, its private folder goes, then the journal that
    // names it, then the lock.
    struct FiExecucio {
        ~FiExecucio()
        {
            try {
                EsborraDirectoriTemporalPrivat();
            } catch (const std::bad_alloc&) {
                // It goes at the process's end instead.
            }
            EsborraDiariExecucio();
            AlliberaBloqueigInstalacio();
        }
    } fi_execucio;
    if (const std::optional<std::string> text = DescriptorsInsuficients()) {
        MostraMissatgeError(*text);
        Instalacio.TextFinal = *text;
        return SORTIDA_FALLIDA;
    }
    // One installer at a time per system. What an interrupted run left is
    // undone, and this run's journal begun, before this run makes any file;
    // what the recovery did is told once the catalogue is open.
    // A command line already refused takes none of them: it makes nothing.
    const bool refusada = LiniaRefusadaAbans.has_value();
    const bool altra_en_curs = !refusada && PrenBloqueigInstalacio() != 0;
    std::string restituit;
    if (!altra_en_curs && !refusada) {
        restituit = RecuperaExecucioInterrompuda();
        IniciaDiariExecucio();
    }

    // 1-2: the bootstrap package, unpacked under the preparing dialog.
    const char* preparant = Instalacio.IdiomaCompilacio == IDIOMA_CATALA    ? "DialegPreparantInstalacioCA"
                            : Instalacio.IdiomaCompilacio == IDIOMA_CASTELLA ? "DialegPreparantInstalacioES"
                                                                              : "DialegPreparantInstalacioUS";
    DialegModal(preparant, DonaFinestraActiva(), GestionaDialegPreparantInstalacio);
    // Memory that ran out while it was unpacked may have left a part of it
    // out: what was unpacked goes.
    if (SenseMemoriaEnExecucio()) {
        EsborraFitxersTemporalsInstalador();
        AlliberaEstat();
        AcabaSenseMemoria();
        return 1;
    }
    if (!Instalacio.PaquetArrencada) {
        const std::string text = TextFallidaArrencada();
        MostraMissatgeError(text);
        Instalacio.TextFinal = text;
        return 1;
    }

    // 4-5: the catalogue, as if the installer lived in the temporary folder.
    if (IniciaStb(UneixAdrecaINom(Instalacio.DirectoriTemporalInstalador, "inst_vx5.exe"), CATALEGS_INSTALADOR) != 0) {
        EsborraFitxersTemporalsInstalador();
        AlliberaEstat();
        if (SenseMemoriaEnExecucio())
            AcabaSenseMemoria();
        else
            Instalacio.TextFinal = TextFallidaArrencada();
        return 1;
    }
    // The preparing dialog's record waited for the catalogue's language.
    EscriuRegistresPendentsLog();
    const int idioma = DonaIdiomaStb();
    if (idioma != Instalacio.IdiomaCompilacio && idioma != IDIOMA_DESCONEGUT)
        MostraMissatgeError(TEXT_IDIOMA_MAL_DEFINIT);
    if (!restituit.empty())
        MostraMissatgeInformacio(FormataStb(msg::Parametres_restituits_s, restituit.c_str()));
    RegistraAvisosRecuperacio();
    for (const std::string& fitxer : LimitArrencada.fitxers)
        MostraMissatgeError(FormataStb(msg::Fitxer_s_passa_limit_mida, fitxer.c_str()));
    // A signal while the bootstrap was unpacked: the run ends as Cancel ends
    // it, with nobody to answer a box.
    if (HiHaInterrupcio()) {
        ModeMut = 1;
        return AcabaAbansFinestra(stb(0, msg::Instal_lacio_no_acabada), SORTIDA_CANCELADA);
    }
    if (refusada)
        return RefusaLiniaOrdres(*LiniaRefusadaAbans);
    // A journal that is a link is neither read nor written: nothing goes on
    // until the user has looked at it.
    if (const std::string enllac = DonaDiariEnllac(); !enllac.empty())
        return AcabaAbansFinestra(FormataStb(msg::Fitxer_sistema_enllac_s, NomLinuxAPrograma(enllac).c_str()),
                                  SORTIDA_FALLIDA);

    // 6-8: the installer's own path, the destination and the package named.
    Instalacio.CamiInstalador = DonaCamiProgramaPlataforma();
    DirectoriPrograma = DonaAdreca(Instalacio.CamiInstalador);
    TreuSeparadorFinal(DirectoriPrograma);
    const LiniaOrdresAnalitzada linia = AnalitzaLiniaOrdres(linia_ordres);
    if (linia.refus != 0)
        return RefusaLiniaOrdres(linia);
    if (linia.desti)
        Instalacio.DirectoriDestiInicial = *linia.desti;
    Instalacio.PaquetLiniaOrdres = linia.paquet;
    // Unattended, nobody would see the system's own files replaced by a package.
    if (DonaFrontEndIU() == FrontEndIU::defecte && ConteArrelSistema(Instalacio.DirectoriDestiInicial))
        return AcabaAbansFinestra(FormataStb(msg::Desti_conte_arrel_sistema_s_s,
                                             Instalacio.DirectoriDestiInicial.c_str(),
                                             NomLinuxAPrograma(DonaArrelSistema()).c_str()),
                                  SORTIDA_FALLIDA);
    if (altra_en_curs)
        return AcabaAbansFinestra(TextAltraInstalacio(), SORTIDA_FALLIDA);

    // 9-12: the window and its loop.
    DonaLlavorAleatoria(0);
    ClasseFinestra classe;
    classe.nom = "inst_vx5";
    classe.procediment = GestionaFinestraInstalacio;
    classe.estil = CS_HREDRAW | CS_VREDRAW;
    classe.icona = "ICON_VX";
    classe.cursor = "IDC_ARROW";
    classe.fons_blanc = true;
    RegistraClasseFinestra(classe);
    Instalacio.CamiPortada = UneixAdrecaINom(Instalacio.DirectoriTemporalInstalador, "portada.bmp");
    CarregaTitolsInstalador();
    int codi = SORTIDA_FALLIDA;
    Finestra finestra = CreaFinestra("inst_vx5", Instalacio.TitolFinestraInstalador, WS_CAPTION, 50, 50, 535, 321,
                                     nullptr, 0);
    if (finestra) {
        MostraFinestra(finestra, ordre_mostra);
        ActualitzaFinestra(finestra);
        codi = BucleMissatges();
        if (codi == 0)
            codi = Instalacio.CodiSortida < 0 ? SORTIDA_FALLIDA : Instalacio.CodiSortida;
    }
    // A window that could not be created ran out of memory while it was, as
    // did a window the dispatch ended for it: the run ends with 1.
    if (!finestra || SenseMemoriaEnExecucio()) {
        codi = SORTIDA_FALLIDA;
        AcabaSenseMemoria();
    }

    // 13: clean-up.
    AlliberaWinInet();
    AlliberaPaquetVXZ(Instalacio.PaquetArrencada);
    DesaTextsFinals();
    FinalitzaStb();
    EsborraFitxersTemporalsInstalador();
    AlliberaEstat();
    return codi;
}

}  // namespace

int WinMain(const std::string& linia_ordres, int ordre_mostra)
{
    Instalacio.SenseMemoriaAbans = DonaComptesSenseMemoria();
    try {
        return ExecutaWinMain(linia_ordres, ordre_mostra);
    } catch (const std::bad_alloc&) {
        // The program cannot go on without memory: it says so in the run's
        // language, and what the run left goes as at its end.
        AnotaSenseMemoria(false);
        AcabaSenseMemoria();
        try {
            AlliberaWinInet();
            AlliberaPaquetVXZ(Instalacio.PaquetArrencada);
            DesaTextsFinals();
            FinalitzaStb();
            EsborraFitxersTemporalsInstalador();
            AlliberaEstat();
        } catch (const std::bad_alloc&) {
            // What is left goes with the process.
        }
        return SORTIDA_FALLIDA;
    }
}

namespace {

// The one line an unattended run ends with: how it went, and its exit code
// and log (named as the user would type it).
void EscriuLiniaFinal(int codi)
{
    // Records that never saw a catalogue are kept all the same.
    EscriuRegistresPendentsLog();
    std::string final = Instalacio.TextFinal;
    for (char& c : final)
        if (c == '\n')
            c = ' ';
    std::string log;
    if (NomFitxerLog) {
        log = NomProgramaALinux(*NomFitxerLog);
        if (log.empty())
            log = Cp1252AUtf8(*NomFitxerLog);
    }
    const bool log_fallit = NomFitxerLog && HiHaFallidaLog();
    // The formats come from the catalogue (1252), the log's name from the system (UTF-8).
    if (log_fallit)
        std::fprintf(stderr, "inst_vx5: %s\n",
                     FormataCadena(Cp1252AUtf8(Instalacio.FormatRegistreNoEscrit).c_str(), log.c_str()).c_str());
    const std::string codi_i_log =
        !NomFitxerLog ? FormataCadena(Cp1252AUtf8(Instalacio.FormatFinalSenseRegistre).c_str(), codi)
                      : FormataCadena(Cp1252AUtf8(log_fallit ? Instalacio.FormatFinalRegistreNoEscrit
                                                             : Instalacio.FormatFinalRegistre)
                                          .c_str(),
                                      codi, log.c_str());
    // Files in it as the user would type them.
    std::printf("inst_vx5: %s (%s)\n", TextProgramaATerminal(final).c_str(), codi_i_log.c_str());
}

// A /DT option, not a package (a Linux path begins with '/' too).
bool EsOpcioDesti(const std::string& argument)
{
    if (argument.size() < 3 || argument[0] != '/' || argument.find('/', 1) < argument.find('='))
        return false;
    return std::toupper(static_cast<unsigned char>(argument[1])) == 'D' &&
           std::toupper(static_cast<unsigned char>(argument[2])) == 'T';
}

int ExecutaLiniaOrdres(int argc, char** argv)
{
    std::string linia;
    // One package and one destination at most: two names are never joined
    // into one.
    std::string paquet;
    std::string desti;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            std::fputs(TEXT_US, stdout);
            return SORTIDA_INSTALADA;
        }
        std::string convertit;
        if (!TextTerminalACp1252(argument, convertit)) {
            std::fprintf(stderr, "inst_vx5: the argument %s holds characters that code page 1252 cannot hold\n",
                         argument.c_str());
            return SORTIDA_US;
        }
        if (EsOpcioDesconeguda(convertit)) {
            std::fprintf(stderr, "inst_vx5: unknown option %s\n%s", argument.c_str(), TEXT_US);
            return SORTIDA_US;
        }
        if (EsOpcioDesti(convertit)) {
            // A second one would be read as part of the package's name.
            if (!desti.empty()) {
                std::fprintf(stderr, "inst_vx5: the option /DT is given more than once: %s and %s\n%s", desti.c_str(),
                             argument.c_str(), TEXT_US);
                return SORTIDA_US;
            }
            desti = argument;
        } else {
            if (!paquet.empty()) {
                std::fprintf(stderr, "inst_vx5: more than one package: %s and %s\n%s", paquet.c_str(), argument.c_str(),
                             TEXT_US);
                return SORTIDA_US;
            }
            paquet = argument;
        }
        linia.append(linia.empty() ? "" : " ").append(ArgumentLiniaOrdres(convertit));
    }
    // The names the environment gives reach the program in 1252 too.
    if (const std::string variable = ComprovaEntornPlataforma(); !variable.empty()) {
        std::fprintf(stderr, "inst_vx5: the environment value %s=%s holds characters that code page 1252 cannot hold\n",
                     variable.c_str(), std::getenv(variable.c_str()));
        return SORTIDA_US;
    }
    // The command line is checked before anything is made, the system only
    // read meanwhile: a refused one makes nothing (no system root, no log)
    // and is told from the catalogue the run unpacks in its private folder.
    struct SistemaNomesLectura {
        SistemaNomesLectura() { PosaSistemaNomesLectura(true); }
        // Read again, and made, by whatever uses it next.
        ~SistemaNomesLectura()
        {
            PosaSistemaNomesLectura(false);
            ReiniciaSistema();
        }
    };
    std::optional<SistemaNomesLectura> nomes_lectura(std::in_place);
    if (LiniaOrdresAnalitzada a = AnalitzaLiniaOrdres(linia); a.refus != 0)
        LiniaRefusadaAbans = std::move(a);
    else
        nomes_lectura.reset();
    const bool desatesa = DonaFrontEndIU() == FrontEndIU::defecte;
    if (desatesa && !NomFitxerLog && !LiniaRefusadaAbans)
        PosaFitxerLog("", NomLinuxAPrograma(DonaArrelSistema() + "/inst_vx5.log"));
    int codi = WinMain(linia, SW_SHOWNORMAL);
    const int pendents = DonaEntradesPendentsGuio();
    if (pendents > 0)
        std::fprintf(stderr, "inst_vx5: %d entries of the script were not used\n", pendents);
    // A signal the run saw before its outcome was known ended it as Cancel
    // does, and its code and closing line say so. One that came after it
    // (the installation finished, a command line refused) changes neither:
    // nothing is undone then. It is looked at all the same, so that the
    // alarm a signal sets for a run that would not end goes.
    const bool senyal = HiHaInterrupcio();
    if (senyal && codi == SORTIDA_CANCELADA) {
        // Ended as Cancel ends it, and told so.
    } else if (SenseMemoriaEnExecucio()) {
        codi = SORTIDA_FALLIDA;  // a box the front end could not answer for it included
    } else if (DonaErrorsIU() > 0 || pendents > 0) {
        codi = SORTIDA_US;
    }
    // A refused command line is told on standard error, whatever the front
    // end; otherwise, unattended, the run ends with one line that says how it
    // went.
    if (RefusLinia.refusada && codi != SORTIDA_CANCELADA) {
        EscriuRegistresPendentsLog();
        std::fprintf(stderr, "inst_vx5: %s\n%s", TextProgramaATerminal(Instalacio.TextFinal).c_str(),
                     RefusLinia.us ? TEXT_US : "");
    } else if (desatesa) {
        EscriuLiniaFinal(codi);
    }
    return codi;
}

}  // namespace

int ExecutaInstalador(int argc, char** argv)
{
    // Before any file is made: a signal then ends the run as Cancel does,
    // and it leaves nothing behind. (The program has them in place since its
    // first moment already; an entry called otherwise gets them here.)
    InstalaGestorsSenyals();
    // A write past the file-size limit (ulimit -f) fails with EFBIG, as a
    // full disk does, and is told as that file's failure: the signal would
    // end the run silently, half done.
    std::signal(SIGXFSZ, SIG_IGN);
    // The dialogs travel inside the program, as its resources.
    RegistraPlantillesIncrustades(PlantillesIncrustades, NombrePlantillesIncrustades);
    Instalacio.SenseMemoriaAbans = DonaComptesSenseMemoria();
    try {
        return ExecutaLiniaOrdres(argc, argv);
    } catch (const std::bad_alloc&) {
        // Out of memory around the run (its command line, its closing line):
        // it ends as a run that ran out of it.
        AnotaSenseMemoria(false);
        AcabaSenseMemoria();
    }
    try {
        if (DonaFrontEndIU() == FrontEndIU::defecte)
            EscriuLiniaFinal(SORTIDA_FALLIDA);
    } catch (const std::bad_alloc&) {
        std::printf("inst_vx5: %s\n", TEXT_SENSE_MEMORIA);
    }
    return SORTIDA_FALLIDA;
}

intptr_t GestionaFinestraInstalacio(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l)
{
    switch (missatge) {
    case WM_CREATE: CreaFinestraInstalacio(finestra); return 0;
    case WM_PAINT: PintaPortada(finestra); return 0;
    case WM_DESTROY: DestrueixFinestraInstalacio(); return 0;
    case WM_COMMAND:
        switch (ParaulaBaixa(w)) {
        case ORDRE_PORTADA: CarregaPortada(finestra); return 0;
        case ORDRE_TRIA_INSTALACIO: TriaInstalacio(finestra); return 0;
        case ORDRE_INSTALA: Instala(finestra); return 0;
        case ORDRE_NETEJA:
            NetejaDespresFallida();
            EnviaMissatge(finestra, WM_CLOSE, 0, 0);
            return 0;
        case ORDRE_TANCA: EnviaMissatge(finestra, WM_CLOSE, 0, 0); return 0;
        default: break;
        }
        break;
    default: break;
    }
    return ProcedimentPerDefecte(finestra, missatge, w, l);
}

intptr_t GestionaDialegPreparantInstalacio(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaMissatgeCua(dialeg, WM_COMMAND, ORDRE_DESEMPAQUETA, 0);
        return 1;
    }
    if (missatge == WM_COMMAND && ParaulaBaixa(w) == ORDRE_DESEMPAQUETA) {
        Instalacio.PaquetArrencada = DesempaquetaPaquetIncrustat(Instalacio.DirectoriTemporalInstalador);
        AcabaDialeg(dialeg, Instalacio.PaquetArrencada ? IDOK : IDCANCEL);
        return 1;
    }
    return 0;
}

// The temporary folder that had no room for what the bootstrap needed.
void AnotaCarpetaPlena(const std::string& carpeta, uint64_t necessari)
{
    LimitArrencada.carpeta_plena = NomProgramaALinux(carpeta);
    LimitArrencada.necessari = necessari;
    LimitArrencada.lliure = std::max<int64_t>(DonaEspaiLliureDisc(carpeta), 0);
}

PaquetVXZ DesempaquetaPaquetIncrustat(std::string& directori_temporal)
{
    // The catalogue is not open yet, so no message of it can be shown: the
    // boxes stay silent and a failure is told by the caller's fixed text.
    struct Silenci {
        unsigned char anterior = ModeMut;
        Silenci() { ModeMut = 1; }
        ~Silenci() { ModeMut = anterior; }
    } silenci;
    LimitArrencada = {};
    const std::string paquet = CreaNomFitxerTemporal("TMP", ".VXZ");
    if (paquet.empty())
        return nullptr;
    errno = 0;
    if (EscriuPaquetIncrustat(paquet) != 0) {
        if (errno == EFBIG)
            LimitArrencada.paquet = paquet;
        else if (errno == ENOSPC || errno == EDQUOT)
            AnotaCarpetaPlena(DonaAdreca(paquet), MidaPaquetIncrustat);
        EsborraFitxer(paquet);
        return nullptr;
    }
    const std::optional<std::string> temporal = DonaDirectoriTemporal();
    PaquetVXZ resultat;
    if (temporal) {
        directori_temporal = *temporal;
        resultat = DescomprimeixPaquetVXZ(directori_temporal, paquet, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    }
    if (resultat) {
        // Files not written: past the size limit, or more than the folder
        // has room for (it holds the package too until the end).
        uint64_t falten = 0;
        for (const EntradaPaquetVXZ& e : resultat->Entrades) {
            if (e.Extret || e.CamiSortida.empty())
                continue;
            if (PassaLimitMida(e.MidaDescomprimida))
                LimitArrencada.fitxers.push_back(e.CamiSortida);
            else
                falten += e.MidaDescomprimida;
        }
        if (falten > 0) {
            const int64_t lliure = DonaEspaiLliureDisc(directori_temporal);
            if (lliure >= 0 && static_cast<uint64_t>(lliure) < falten)
                AnotaCarpetaPlena(directori_temporal, falten);
        }
    }
    EsborraFitxer(paquet);
    return resultat;
}

int EscriuPaquetIncrustat(const std::string& cami)
{
    Flux f(ObreFitxer(cami, "wb"));
    if (!f)
        return 1;
    // The package travels as chunks, each after its 32-bit size.
    LectorLE peces(PaquetIncrustat, MidaPaquetIncrustat);
    for (int i = 0; i < PECES_PAQUET_INCRUSTAT; ++i) {
        const std::string_view peca = peces.Bytes(peces.U32());
        if (!peces.Correcte() || std::fwrite(peca.data(), 1, peca.size(), f.get()) != peca.size())
            return 1;
    }
    return TancaFlux(f) ? 0 : 1;
}

std::optional<std::string> DonaDirectoriTemporal()
{
    std::string temporal = DonaDirectoriTemporalSistema();
    if (temporal.empty())
        return std::nullopt;
    if (temporal.size() > 3 && (temporal.back() == '\\' || temporal.back() == '/'))
        temporal.pop_back();
    return temporal;
}

void EsborraFitxersTemporalsInstalador()
{
    const std::string& temporal = Instalacio.DirectoriTemporalInstalador;
    if (temporal.empty())
        return;
    auto esborra_cataleg = [&](const char* nom) {
        for (const char* extensio : {"stb", "sca", "ses", "sus", "dst"}) {
            const std::string cami = UneixAdrecaINom(temporal, std::string(nom) + "." + extensio);
            if (ExisteixFitxer(cami))
                EsborraFitxer(cami);
        }
    };
    if (!Instalacio.CamiPortada.empty() && ExisteixFitxer(Instalacio.CamiPortada))
        EsborraFitxer(Instalacio.CamiPortada);
    esborra_cataleg("inst_vx5");
    if (Instalacio.EsborraCatalegGeneralTemporal)
        esborra_cataleg("general");
    if (Instalacio.EsborraCatalegMetadataTemporal)
        esborra_cataleg("metadata");
}

VersioSistemaOperatiu LlegeixVersioSistemaOperatiu()
{
    VersioSistemaOperatiu versio;
    if (!LlegeixVersioWindows(versio)) {
        versio.plataforma = PLATAFORMA_SENSE_VERSIO;
        versio.major = 3;
        versio.menor = 1;
        versio.compilacio = 0;
        versio.service_pack = stb(0, msg::Sense_Win32s);
    }
    return versio;
}

void CarregaTitolsInstalador()
{
    Instalacio.TitolFinestraInstalador = stb(0, msg::Titol_finestra_instalador);
    Instalacio.NomProducte = stb(0, msg::Nom_producte);
    TitolMissatges = Instalacio.TitolFinestraInstalador.substr(0, MAX_TITOL_MISSATGES);
}

int64_t DonaNombreColorsPantalla()
{
    int bits = 0;
    int plans = 0;
    if (!DonaCapacitatsPantalla(bits, plans))
        return 0;
    // Beyond 2^62 the count no longer fits: such a display shows plenty.
    const int exponent = std::clamp(std::min(bits, 24) * plans, 0, 62);
    return int64_t{1} << exponent;
}

void AvisaProfunditatColor(Finestra finestra)
{
    const int64_t colors = DonaNombreColorsPantalla();
    if (colors == 0 || colors >= 65536)
        return;
    if (MostraMissatgeAmbTipus(finestra,
                               FormataStb(msg::Pantalla_nomes_ld_colors, static_cast<long>(colors)) + "\n\n" +
                                   stb(0, msg::Voleu_saber_solucionar),
                               Instalacio.TitolFinestraInstalador.c_str(), MB_YESNO | MB_ICONQUESTION,
                               IDYES) == IDYES)
        MostraMissatgeInformacio(stb(0, msg::Obriu_propietats_pantalla) + "\n\n" +
                                 stb(0, msg::Trieu_mes_colors_pantalla));
}

void AcabaInstalacioAmbMissatge(Finestra finestra, uint16_t missatge, int codi)
{
    AcabaInstalacioAmbText(finestra, stb(0, missatge), codi);
}

void AcabaInstalacioAmbText(Finestra finestra, const std::string& missatge, int codi)
{
    TancaLotExecucio();
    // Whatever gave up for want of memory has said so: the run ends as one
    // that ran out of it, with no other box.
    if (SenseMemoriaEnExecucio()) {
        Instalacio.CodiSortida = SORTIDA_FALLIDA;
        AcabaSenseMemoria();
        PosaMissatgeCua(finestra, WM_COMMAND, ORDRE_NETEJA, 0);
        return;
    }
    if (Instalacio.CodiSortida < 0)
        Instalacio.CodiSortida = codi;
    std::string text = missatge + NotaPaquetsSenseMarca();
    if (NombreFallides() > 0)
        text += "\n\n" + ResumFallides();
    Instalacio.TextFinal = text;
    if (HiHaInterrupcio()) {
        // Nobody is there to answer: the box goes to the log and transcript only.
        Instalacio.CodiSortida = SORTIDA_CANCELADA;
        ModeMut = 1;
    }
    MostraMissatgeInformacio(text);
    // The box names at most 20 failures of a kind; the log keeps every one.
    if (NomFitxerLog && NombreFallides() > 0) {
        const std::string totes = ResumFallides(true);
        if (text.find(totes) == std::string::npos)
            AfegeixRegistreAlLog(*NomFitxerLog, totes);
    }
    PosaMissatgeCua(finestra, WM_COMMAND, ORDRE_NETEJA, 0);
}
