#include "inst_vxr/configuracio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/cataleg_fitxers.h"
#include "inst_vxr/execucio.h"
#include "missatges/inst_vx5.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

struct EstatConfiguracioT {
    // The parameter file that DesaCopiaParametres set aside in this run and
    // that has been neither merged nor put back yet.
    std::optional<std::string> ParametresPendents;
    // Earlier back-ups this run has set aside under other names (P01...).
    std::vector<std::string> CopiesApartades;
    // The folder DesaCopiaParametres looked at: its back-ups, this run's or
    // an earlier run's, are the user's.
    std::optional<std::string> CarpetaParametres;
};
EstatConfiguracioT EstatConfiguracio;

// The catalogue source whose suite copy carries the projection parameters.
constexpr size_t FONT_VALORS_PROJECCIO = FONT_VALPRJ;

constexpr const char* PLANTILLES_INFORME[] = {"PlantillaCompleta.htm", "PlantillaCompletaInterna.htm",
                                              "PlantillaResum.htm"};

// A file of a folder; "" when the path would be too long (the file is then
// treated as missing rather than looked for elsewhere).
std::string CamiFitxer(const CadenaCami& directori, std::string nom)
{
    return AfegeixAdrecaANom(directori, nom, false) ? nom : std::string();
}

bool Existeix(const std::string& nom) { return !nom.empty() && ComprovaAccesFitxer(nom, 0) == 0; }

bool EsDirectori(const CadenaCami& directori)
{
    const int atributs = DonaAtributsFitxer(directori);
    return atributs != -1 && (atributs & ATRIBUT_DIRECTORI);
}

std::string NomCopiaParametres(std::string parametres)
{
    CanviaExtensio(parametres, EXTENSIO_COPIA_PARAMETRES);
    return parametres;
}

// Drops a file from the INI cache after writing back what it holds.
void OblidaFitxerINI(const std::string& fitxer) { EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer); }

// The same for a file just written: 1 when the write-back failed.
int DesaIOblidaFitxerINI(const std::string& fitxer)
{
    int resultat = 0;
    if (FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, 0))
        resultat = DesaFitxerINI(*f);
    TreuFitxerDeCauINI(fitxer);
    return resultat;
}

// A value, or the missing-key marker when the key is absent.
std::string LlegeixValorINI(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    return GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, 512, fitxer);
}

bool EsValorAbsent(const std::string& valor) { return valor == MARCA_CLAU_INI_ABSENT; }

// Quoted where needed, so that the value keeps its blanks at either end.
bool EscriuValorINI(const std::string& seccio, const std::string& clau, const std::string& valor,
                    const std::string& fitxer)
{
    return EscriuCadenaINI(seccio, clau, ValorEscritINI(valor), fitxer) == 1;
}

std::string NomCopiaSuite(size_t font)
{
    return std::string(PREFIX_COPIA_SUITE_CATALEG_SR) + TaulaFitxersCatalegSistemesReferencia[font].FitxerFont;
}

int MostraNoEscriure(const std::string& fitxer)
{
    MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, fitxer.c_str()));
    return 1;
}

// The oldest projection-parameter file the suite still reads: 12 March 2003,
// 00:00:00 UTC.
TempsFitxer DataMinimaValPrj()
{
    std::tm data{};
    data.tm_year = 2003 - 1900;
    data.tm_mon = 2;
    data.tm_mday = 12;
    return *TempsFitxerDeSegons(timegm(&data), 0);
}

// The suite copy of valprj.ini in the folder when it is there, readable and
// older than that date; else "".
std::string ValPrjAntic(const CadenaCami& directori)
{
    const std::string nom = CamiFitxer(directori, NomCopiaSuite(FONT_VALORS_PROJECCIO));
    if (!Existeix(nom))
        return {};
    FILE* f = ObreFitxer(nom, "rb");
    if (!f)
        return {};
    std::fclose(f);
    TempsFitxer escriptura = 0;
    if (DonaDatesFitxer(nom, nullptr, &escriptura, nullptr) != 0)
        return {};
    return escriptura < DataMinimaValPrj() ? nom : std::string();
}

// Whether an INI file is absent or read whole into the cache: false (after
// the reader's message) when it is there and cannot be opened, read or parsed.
bool EsLlegibleOAbsent(const std::string& fitxer)
{
    if (ComprovaFitxerRegular(fitxer) == 1)
        return true;
    return TrobaFitxerINIEnCau(fitxer, 0) != nullptr;
}

// Whether every key of the back-up is in the parameter file, that is, the
// back-up was merged back and holds nothing the user would lose. One that
// cannot be read is never taken as merged.
bool EsCopiaFusionada(const std::string& copia, const std::string& parametres)
{
    if (!Existeix(parametres) || !EsLlegibleOAbsent(copia))
        return false;
    const std::vector<std::string> seccions = DonaLlistaSeccionsINI(parametres);
    for (const std::string& seccio : DonaLlistaSeccionsINI(copia)) {
        const auto trobada = std::find_if(seccions.begin(), seccions.end(),
                                          [&](const std::string& s) { return IgualsSenseMajuscules(s, seccio); });
        if (trobada == seccions.end())
            return false;
        for (const std::string& clau : DonaLlistaClausINI(copia, seccio))
            if (EsValorAbsent(LlegeixValorINI(*trobada, clau, parametres)))
                return false;
    }
    OblidaFitxerINI(parametres);
    OblidaFitxerINI(copia);
    return true;
}

// An earlier back-up that was never merged back is kept under the first
// free name Orvalis.P01 ... P99, and the user is told where. 0, or 1 when it
// could not be kept.
int ApartaCopiaNoFusionada(const std::string& copia, const std::string& parametres)
{
    if (!Existeix(copia) || EsCopiaFusionada(copia, parametres))
        return 0;
    for (int i = 1; i <= 99; ++i) {
        std::string nom = parametres;
        CanviaExtensio(nom, FormataCadena("P%02d", i));
        if (Existeix(nom))
            continue;
        TreuFitxerDeCauINI(copia);
        if (CanviaNomFitxer(copia, nom) != 0)
            return MostraNoEscriure(nom);
        EstatConfiguracio.CopiesApartades.push_back(nom);
        MostraMissatgeInformacio(FormataStb(msg::Copia_parametres_desada_s, nom.c_str()));
        return 0;
    }
    return MostraNoEscriure(copia);
}

// A file's bytes and permission bits, both from one opening of it: never
// the bytes of one file with the bits of another that stood at the name a
// moment before. False after a message.
bool LlegeixAmbMode(const std::string& nom, std::string& contingut, mode_t& mode)
{
    FILE* f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraErrorFitxerNoObert(nom, errno);
        return false;
    }
    struct stat st;
    bool be = fstat(fileno(f), &st) == 0;
    if (be) {
        contingut.resize(static_cast<size_t>(st.st_size));
        be = std::fread(contingut.data(), 1, contingut.size(), f) == contingut.size();
        mode = st.st_mode;
    }
    std::fclose(f);
    if (!be)
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str()));
    return be;
}

// A parameter file the user keeps as a link to a file elsewhere (a link the
// run may follow: its own) was set aside as that link: the merged keys go
// into the file it leads to, the link takes its name again, and the back-up
// becomes a file of the old keys, readable by no more users than that file.
// 0, or 1 after a message (the merged file then stays where it is).
int TornaEnllacParametres(const std::string& copia, const std::string& parametres)
{
    mode_t mode_original = 0;
    std::string antic;
    if (!LlegeixAmbMode(copia, antic, mode_original))
        return 1;
    const std::optional<std::string> fusionat = LlegeixFitxerSencer(parametres, true);
    if (!fusionat)
        return 1;
    // Until the link takes its name again, a killed run's merged file there
    // is told as its own: the next run puts the link back over it.
    AnotaContingutParametres(*fusionat);
    if (ReemplacaContingutFitxer(copia, *fusionat) != 0)
        return MostraNoEscriure(copia);
    if (CanviaNomFitxer(copia, parametres) != 0)
        return MostraNoEscriure(parametres);
    // The bits are narrowed before a byte is written.
    const bool escrit = ReemplacaContingutFitxer(copia, [&](FILE* f) {
        return fchmod(fileno(f), mode_original & 0666) == 0 &&
               std::fwrite(antic.data(), 1, antic.size(), f) == antic.size();
    }) == 0;
    if (!escrit)
        MostraNoEscriure(copia);
    return 0;
}

// A file at the parameter file's name or its back-up's that the run must
// neither follow nor touch: named, and noted as the run's failure.
// A file with more than one name in a folder of another user's: that user
// may have linked there any file of the system (where hard links are not
// protected), so it is their input only when it is theirs too.
bool EsEnllacFortAlie(const std::string& nom)
{
    const std::string cami = NomProgramaALinux(nom);
    const size_t barra = cami.rfind('/');
    if (cami.empty() || barra == std::string::npos)
        return false;
    struct stat fitxer {}, carpeta {};
    if (stat(cami.c_str(), &fitxer) != 0 || !S_ISREG(fitxer.st_mode) || fitxer.st_nlink < 2 ||
        stat(barra == 0 ? "/" : cami.substr(0, barra).c_str(), &carpeta) != 0)
        return false;
    return carpeta.st_uid != geteuid() && fitxer.st_uid != carpeta.st_uid;
}

bool EsFitxerAlie(const std::string& nom)
{
    if (nom.empty())
        return false;
    const int estat = ComprovaFitxerRegular(nom);
    if (estat < 0) {
        MostraErrorFitxerNoObert(nom, errno);
    } else if (estat == 0 && EsEnllacFortAlie(nom)) {
        MostraMissatgeError(FormataStb(msg::Parametres_enllacos_altre_usuari_s, nom.c_str()));
    } else {
        return false;
    }
    AnotaFallida(TipusFallida::FitxerAlie, nom);
    return true;
}

// Orvalis.PAK, or Orvalis.P01 ... P99: a name of a back-up of the user's
// parameters.
bool EsNomCopiaParametres(const std::string& fitxer)
{
    const std::string nom = DonaNomSenseAdreca(fitxer);
    const std::string base = TreuExtensio(NOM_FITXER_PARAMETRES);
    if (nom.size() != base.size() + 4 || !IgualsSenseMajuscules(nom.substr(0, base.size() + 2), base + ".P"))
        return false;
    const std::string cua = nom.substr(base.size() + 2);
    return IgualsSenseMajuscules(cua, "AK") ||
           (cua[0] >= '0' && cua[0] <= '9' && cua[1] >= '0' && cua[1] <= '9');
}

}  // namespace

int DesaCopiaParametres(const CadenaCami& directori)
{
    const std::string parametres = CamiFitxer(directori, NOM_FITXER_PARAMETRES);
    EstatConfiguracio.CarpetaParametres = directori;
    // Before anything follows either name: a link another user made there
    // would lead this run's renames, merge and attributes to a file of
    // theirs choosing; a pipe would hold every read.
    if (!parametres.empty() &&
        (EsFitxerAlie(parametres) || EsFitxerAlie(NomCopiaParametres(parametres))))
        return DESA_COPIA_FITXER_ALIE;
    if (parametres.empty() || ComprovaAccesFitxer(parametres, 2) != 0)
        return 0;
    const std::string copia = NomCopiaParametres(parametres);
    // Changes still in the cache belong in the back-up.
    OblidaFitxerINI(parametres);
    OblidaFitxerINI(copia);
    if (TreuAtributsFitxer(copia) != 0)
        return 1;
    if (ApartaCopiaNoFusionada(copia, parametres) != 0)
        return 1;
    // The journal names the back-up before it exists, so that a run killed
    // from here on has it put back by the next one.
    AnotaCopiaParametresPendent(parametres);
    // The rename replaces an older back-up in one step, so the folder always
    // holds the file under one name or the other.
    if (CanviaNomFitxer(parametres, copia) != 0) {
        AnotaCopiaParametresPendent("");
        return MostraNoEscriure(copia);
    }
    AnotaCopiaParametresApartada(copia);
    EstatConfiguracio.ParametresPendents = parametres;
    return 0;
}

int FusionaParametres(const CadenaCami& directori, int opcio_configuracio)
{
    const std::string parametres = CamiFitxer(directori, NOM_FITXER_PARAMETRES);
    if (parametres.empty())
        return 0;
    const std::string copia = NomCopiaParametres(parametres);
    OblidaFitxerINI(parametres);
    // What the packages left at the name, for a run killed from here on.
    AnotaParametresDeixats();
    int resultat = 0;
    // With option 0 the user chose not to carry the configuration over: a new
    // file brought by a package stays as it came, and the old one stays under
    // the back-up name (nothing is lost; the next run keeps it aside as
    // Orvalis.P01 before it sets the file aside again).
    if (opcio_configuracio != 0 && ComprovaAccesFitxer(parametres, 2) == 0) {
        resultat = FusionaClausParametresAntics(copia, parametres);
        if (resultat == 0 && EsEnllacSimbolic(copia))
            resultat = TornaEnllacParametres(copia, parametres);
    } else if (!Existeix(parametres) && Existeix(copia)) {
        // A new file brought by a package is never replaced by the old one.
        if (CanviaNomFitxer(copia, parametres) != 0)
            resultat = MostraNoEscriure(parametres);
    }
    OblidaFitxerINI(parametres);
    // A merge that failed leaves the back-up pending, so that a run that ends
    // now puts the old file back.
    if (resultat == 0 && EstatConfiguracio.ParametresPendents &&
        IgualsSenseMajuscules(*EstatConfiguracio.ParametresPendents, parametres)) {
        // The merged file takes its name before the journal forgets the back-up.
        ConfirmaTotsElsReemplacaments();
        EstatConfiguracio.ParametresPendents.reset();
        AnotaCopiaParametresPendent("");
    }
    return resultat;
}

int RestauraCopiaParametres(std::string* restituit)
{
    if (!EstatConfiguracio.ParametresPendents)
        return 0;
    const std::string parametres = *EstatConfiguracio.ParametresPendents;
    const std::string copia = NomCopiaParametres(parametres);
    if (!Existeix(copia)) {
        EstatConfiguracio.ParametresPendents.reset();
        return 0;
    }
    // Whatever the cache holds of either file belongs to the run that is ending.
    TreuFitxerDeCauINI(parametres);
    TreuFitxerDeCauINI(copia);
    if (TreuAtributsFitxer(parametres) != 0)
        return 1;
    if (CanviaNomFitxer(copia, parametres) != 0)
        return MostraNoEscriure(parametres);
    EstatConfiguracio.ParametresPendents.reset();
    AnotaCopiaParametresPendent("");
    if (restituit)
        *restituit = parametres;
    return 0;
}

int FusionaClausParametresAntics(const CadenaCami& antic, const CadenaCami& nou)
{
    OblidaFitxerINI(antic);
    OblidaFitxerINI(nou);
    // An old file that is there but cannot be read (a lease another program
    // holds, no read permission, an unreadable disk) holds the user's keys
    // all the same: it is not merged as a file without sections.
    if (!EsLlegibleOAbsent(antic) || !EsLlegibleOAbsent(nou))
        return 1;
    const std::vector<std::string> seccions_antic = DonaLlistaSeccionsINI(antic);
    const std::vector<std::string> seccions_nou = DonaLlistaSeccionsINI(nou);
    auto troba = [](const std::vector<std::string>& seccions, const std::string& nom) {
        return std::find_if(seccions.begin(), seccions.end(),
                            [&](const std::string& s) { return IgualsSenseMajuscules(s, nom); });
    };
    bool error = false;

    // Keys that a section of both files has only in the old file.
    for (const std::string& seccio : seccions_nou) {
        const auto vella = troba(seccions_antic, seccio);
        if (vella == seccions_antic.end())
            continue;
        for (const std::string& clau : DonaLlistaClausINI(antic, *vella)) {
            if (!EsValorAbsent(LlegeixValorINI(seccio, clau, nou)))
                continue;
            const std::string valor = LlegeixValorINI(*vella, clau, antic);
            if (!EsValorAbsent(valor) && !EscriuValorINI(seccio, clau, valor, nou))
                error = true;
        }
    }
    // Sections that only the old file has.
    for (const std::string& seccio : seccions_antic) {
        if (troba(seccions_nou, seccio) != seccions_nou.end())
            continue;
        for (const std::string& clau : DonaLlistaClausINI(antic, seccio)) {
            const std::string valor = LlegeixValorINI(seccio, clau, antic);
            if (!EsValorAbsent(valor) && !EscriuValorINI(seccio, clau, valor, nou))
                error = true;
        }
    }
    OblidaFitxerINI(antic);
    if (DesaIOblidaFitxerINI(nou) != 0)
        error = true;
    return error ? 1 : 0;
}

int CopiaParametresDelServidor(const CadenaCami& servidor, const CadenaCami& configuracio)
{
    const std::string font = CamiFitxer(servidor, NOM_FITXER_PARAMETRES);
    const std::string desti = CamiFitxer(configuracio, NOM_FITXER_PARAMETRES);
    if (!Existeix(font) || desti.empty())
        return 0;
    OblidaFitxerINI(desti);
    // The user's file may be set aside: the journal knows the server's bytes
    // before they can stand at its name.
    AnotaFitxerCopiatAParametres(font);
    return CopiaFitxerAmbDates(desti, font, true) == 1 ? 1 : 0;
}

int CopiaFitxersUsuari(const CadenaCami& font, const CadenaCami& desti)
{
    int resultat = 0;
    for (size_t i = 0; i < NOMBRE_FITXERS_CATALEG_SR; ++i) {
        const std::string nom = NomCopiaSuite(i);
        const std::string origen = CamiFitxer(font, nom);
        const std::string copia = CamiFitxer(desti, nom);
        if (Existeix(origen) && !copia.empty() && CopiaFitxerAmbDates(copia, origen, true) == 1)
            resultat = 1;
    }
    return resultat;
}

int EsborraCopiesFitxersUsuari(const CadenaCami& directori)
{
    for (size_t i = 0; i < NOMBRE_FITXERS_CATALEG_SR; ++i) {
        std::string nom = NomCopiaSuite(i);
        nom.back() = 'K';
        const std::string cami = CamiFitxer(directori, nom);
        if (Existeix(cami))
            EsborraFitxer(cami);
    }
    return 0;
}

int CopiaFitxersDeDirectori(const CadenaCami& font, const CadenaCami& desti, unsigned pregunta)
{
    if (!EsDirectori(font) || !EsDirectori(desti))
        return 0;
    std::string a = font, b = desti;
    TreuSeparadorFinal(a);
    TreuSeparadorFinal(b);
    if (IgualsSenseMajuscules(a, b))
        return 0;
    if (pregunta != 0 &&
        MostraMissatgeAmbTipus(DonaFinestraActiva(), stb(0, static_cast<uint16_t>(pregunta)), nullptr,
                               MB_YESNO | MB_ICONQUESTION, IDYES) != IDYES)
        return 0;
    std::string patro = font;
    AfegeixSeparadorFinal(patro);
    patro += "*.*";
    int resultat = 0;
    RegistreCercaFitxer_ffblk registre;
    for (int r = TrobaPrimerFitxer_ffblk(patro, registre, 0); r == 0; r = TrobaSeguentFitxer_ffblk(registre)) {
        const std::string origen = CamiFitxer(font, registre.Nom);
        const std::string copia = CamiFitxer(desti, registre.Nom);
        if (origen.empty() || copia.empty() || CopiaFitxerAmbDates(copia, origen, true) == 1)
            resultat = 1;
    }
    return resultat;
}

int ComprovaMenuInicial(const CadenaCami& directori, bool pregunta)
{
    const std::string fitxer = CamiFitxer(directori, NOM_FITXER_PARAMETRES);
    if (fitxer.empty())
        return 0;
    const int menu = std::atoi(LlegeixCadenaINI("MENUS", "MenuInicial", "0", 64, fitxer).c_str());
    if (menu == 0)
        return 0;
    if (pregunta) {
        std::string titol = GPPS_QL(FormataCadena("MENU_%d", menu), "Titol", "*", 256, fitxer);
        if (titol == "*")
            return 1;
        std::erase(titol, '&');
        std::string text = FormataStb(msg::Configuracio_usa_menu_s, titol.c_str());
        if (menu == 5)
            text.append("\n").append(stb(0, msg::Menu_no_dona_acces_totes_funcions)).append("\n").append(
                stb(0, msg::Mantenir_menu_funcions_noves_inaccessibles));
        else
            text.append("\n").append(stb(0, msg::Recomanat_menu_complet_funcions_noves));
        text += "\n\n" + stb(0, msg::Voleu_menu_complet_per_defecte);
        // Only a Yes changes the user's menu.
        if (MostraMissatgeAmbTipus(DonaFinestraActiva(), text, nullptr, MB_YESNO | MB_ICONQUESTION, IDYES) !=
            IDYES)
            return 1;
    }
    if (EscriuCadenaINI("MENUS", "MenuInicial", "0", fitxer) != 1) {
        OblidaFitxerINI(fitxer);
        return 1;
    }
    return DesaIOblidaFitxerINI(fitxer);
}

int ComprovaDataValPrj(const CadenaCami& programes, const CadenaCami& configuracio)
{
    std::string antic = ValPrjAntic(configuracio);
    if (antic.empty() && !IgualsSenseMajuscules(programes, configuracio))
        antic = ValPrjAntic(programes);
    if (antic.empty())
        return 0;
    MostraMissatgeError(FormataStb(msg::Fitxer_s_versio_anterior_actualitzar_s, antic.c_str(), "general.vxz") +
                        FormataCadena(" (%s).\n%s", FormataStb(msg::O_alternativament_s, "aplic.vxz").c_str(),
                                      stb(0, msg::Obtenir_del_mateix_lloc_actualitzacions).c_str()));
    return 1;
}

int ComprovaPlantillesInforme(const CadenaCami& plantilles)
{
    for (const char* plantilla : PLANTILLES_INFORME) {
        if (Existeix(CamiFitxer(plantilles, plantilla)))
            continue;
        // A damaged package of the run may have held it: the box says so.
        MostraMissatgeError(FormataStb(msg::Fitxer_s_no_es_al_seu_lloc_actualitzar_s, plantilla,
                                       plantilles.c_str(), "plantill.vxz") +
                            ".\n" + stb(0, msg::Obtenir_del_mateix_lloc_actualitzacions) +
                            NotaPaquetsMalmesos(msg::Potser_es_deu_paquet_malmes_s));
        return 1;
    }
    return 0;
}

int EscriuDirectoriParametres(const CadenaCami& configuracio, const CadenaCami& directori,
                              const std::string& clau)
{
    return EscriuDirectorisParametres(configuracio, {{clau, directori}});
}

int EscriuDirectorisParametres(const CadenaCami& configuracio,
                               const std::vector<std::pair<std::string, CadenaCami>>& directoris)
{
    const std::string fitxer = CamiFitxer(configuracio, NOM_FITXER_PARAMETRES);
    if (fitxer.empty())
        return 1;
    // All the keys, then one write of the file: written after each, the
    // file would be replaced and read back once per key.
    for (const auto& [clau, directori] : directoris) {
        std::string valor = directori;
        // Left absolute when it cannot be made relative.
        DonaCamiRelatiu(configuracio, valor);
        if (!EscriuValorINI("Orvalis", clau, valor, fitxer)) {
            OblidaFitxerINI(fitxer);
            return 1;
        }
    }
    return DesaIOblidaFitxerINI(fitxer);
}

bool EsCopiaParametresApartada(const std::string& fitxer)
{
    if (EstatConfiguracio.CarpetaParametres && EsNomCopiaParametres(fitxer) &&
        EsElMateixFitxer(DonaAdreca(fitxer), *EstatConfiguracio.CarpetaParametres) == 1)
        return true;
    if (EstatConfiguracio.ParametresPendents &&
        EsElMateixFitxer(fitxer, NomCopiaParametres(*EstatConfiguracio.ParametresPendents)) == 1)
        return true;
    return std::any_of(EstatConfiguracio.CopiesApartades.begin(), EstatConfiguracio.CopiesApartades.end(),
                       [&](const std::string& copia) { return EsElMateixFitxer(fitxer, copia) == 1; });
}

void ReiniciaConfiguracio() { EstatConfiguracio = {}; }
