#include "inst_vxr/descompressio.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/llistes.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/configuracio.h"
#include "inst_vxr/execucio.h"
#include "inst_vxr/fitxers_sistema.h"
#include "inst_vxr/inst_vx5.h"
#include "inst_vxr/reescriu_camins.h"
#include "plataforma/desti.h"
#include "plataforma/entorn.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/noms_text.h"
#include "vxz/contencio.h"
#include "missatges/inst_vx5.h"

namespace {

// Controls of the dialog templates (recursos/dialegs), by dialog.
// Extraction: the packages' bar and the current file's.
constexpr int ID_TITOL_PAQUETS = 720;
constexpr int ID_NOM_PAQUET = 721;
constexpr int ID_PERCENTATGE_TOTAL = 722;
constexpr int ID_BARRA_TOTAL = 723;
constexpr int ID_TITOL_FITXERS = 726;
constexpr int ID_NOM_FITXER = 727;
constexpr int ID_PERCENTATGE_FITXER = 728;
constexpr int ID_BARRA_FITXER = 729;
// The question of the overwrite and close-applications dialogs.
constexpr int ID_TEXT_PREGUNTA = 650;
constexpr int ID_BOTO_FITXERS = 741;
constexpr int ID_TEXT_LLISTA = 742;
constexpr int ID_LLISTA_FITXERS = 743;
constexpr int ID_TEXT_ALTRE_DISQUET = 732;

// Commands the decompression dialog posts to itself.
constexpr unsigned ORDRE_UN_PAQUET = 724;
constexpr unsigned ORDRE_CERCA_PAQUETS = 725;

// Answers of the diskette dialog.
constexpr int ALTRE_DISQUET = 730;
constexpr int CAP_ALTRE_DISQUET = 731;

// Buttons of the overwrite dialog beyond Yes and No.
constexpr int SI_A_TOT = 680;
constexpr int NO_A_TOT = 681;

constexpr const char* MARCA_DATA_INSTALADOR = "INST_VX3.000";
// Failed files after which the user may stop the run.
constexpr size_t FALLIDES_ABANS_PREGUNTA = 5;
constexpr size_t LLARGADA_CAMI_MOSTRAT = 38;

struct EstatDescompressio {
    LlistaNomsCompactada Paquets;
    std::vector<int64_t> MidesPaquets;  // the bytes of each package's entries
    size_t Seguent = 0;
    int64_t BytesPaquetsFets = 0;       // of the packages already extracted
    ContextProgres Context;
    const std::string* LlistaFitxers = nullptr;  // the text the close dialog shows
    // Cancel pressed while a package was being extracted: the run stops
    // there and no later step may end the dialog with OK.
    bool Cancelat = false;
    // Stopped after repeated failures: what was never tried is listed.
    bool AturatPerFallides = false;
    // Failures of the extractions already handed to the run's summary, and
    // the question about repeated ones (asked once; No silences the rest).
    size_t FallidesAnotades = 0;
    bool PreguntatFallides = false;
    bool Silenciat = false;
    unsigned char ModeMutAnterior = 0;
    // The percentage each text control shows: one entry after another sets
    // the same, which is not formatted again.
    std::vector<std::pair<Finestra, int>> PercentatgesMostrats;
};
EstatDescompressio Descompressio;

// What the overwrite dialog shows.
struct PreguntaSobreEscriure {
    std::string text;
    int boto_defecte = IDNO;
};

std::string Abreujat(std::string cami)
{
    AbreujaCami(cami, LLARGADA_CAMI_MOSTRAT);
    return cami;
}

// Whole percent of a part, from 0 to 100; nothing to do counts as all done.
int Percentatge(double fet, double total)
{
    if (total <= 0)
        return 100;
    return static_cast<int>(std::clamp(fet * 100.0 / total, 0.0, 100.0));
}

int32_t Limitat(int64_t valor)
{
    return static_cast<int32_t>(std::clamp<int64_t>(valor, 0, std::numeric_limits<int32_t>::max()));
}

// Made once for each percentage of the catalogue's text: a package of small
// files changes the file's percentage twice for every file.
const std::string& TextProgres(int percentatge)
{
    static std::string prefix;
    static std::array<std::string, 101> textos;
    std::string actual = stb(0, msg::Text_progres);
    if (actual != prefix) {
        prefix = std::move(actual);
        textos = {};
    }
    const int p = std::clamp(percentatge, 0, 100);
    std::string& text = textos[static_cast<size_t>(p)];
    if (text.empty())
        text = FormataCadena("%s: %3d%%", prefix.c_str(), p);
    return text;
}

int IdControl(Finestra control) { return DonaIdControl(control); }

void PosaTextPercentatge(Finestra text, int percentatge)
{
    auto& mostrats = Descompressio.PercentatgesMostrats;
    const auto lloc = std::find_if(mostrats.begin(), mostrats.end(), [&](const auto& m) { return m.first == text; });
    if (lloc != mostrats.end() && lloc->second == percentatge)
        return;
    PosaTextFinestra(text, TextProgres(percentatge));
    if (lloc != mostrats.end())
        lloc->second = percentatge;
    else
        mostrats.emplace_back(text, percentatge);
}

void PosaProgres(const ContextProgres& c, Finestra barra, Finestra text, int percentatge)
{
    if (text)
        PosaTextPercentatge(text, percentatge);
    if (barra && Instalacio.ControlsComunsDisponibles)
        PosaPosicioBarraProgres(c.Dialeg, IdControl(barra), percentatge);
}

void PosaProgresTotal(const ContextProgres& c)
{
    PosaProgres(c, c.BarraTotal, c.TextPercentatgeTotal, Percentatge(c.BytesFets, c.TotalBytes));
}

bool EsMarcaDataInstalador(const EntradaPaquetVXZ& e)
{
    return IgualsNomsFitxer(DonaNomSenseAdreca(e.CamiDesat), MARCA_DATA_INSTALADOR);
}

// A file the installer writes itself takes its place as an extracted one
// does: through no link in it. False after the message.
bool PreparaFitxerInstalador(const std::string& cami, const std::string& directori)
{
    if (PreparaFitxerDins(cami, directori) == ResultatDirectorisDins::Correcte)
        return true;
    MostraMissatgeError(FormataStb(msg::No_puc_crear_s, cami.c_str()));
    return false;
}

bool EsFitxerVisible(uint32_t atributs)
{
    return (atributs & (ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | ATRIBUT_DIRECTORI)) == 0;
}

// A package that could not be read: a failure of the run, and, where a
// person or nobody watches the boxes go by (at the terminal, unattended), a
// line on standard error that names it with the reason, told at once.
void AnotaPaquetMalmes(const std::string& cami, const std::string& motiu, bool obert = true)
{
    AnotaFallida(obert ? TipusFallida::Paquet : TipusFallida::PaquetNoObert, cami);
    const FrontEndIU iu = DonaFrontEndIU();
    if (iu != FrontEndIU::defecte && iu != FrontEndIU::terminal)
        return;
    std::string text = FormataStb(obert ? msg::Paquet_malmes_s : msg::Paquet_no_obert_s, cami.c_str());
    if (const std::string primera = motiu.substr(0, motiu.find('\n')); !primera.empty())
        text += " (" + primera + ")";
    std::fprintf(stderr, "inst_vx5: %s\n", TextProgramaATerminal(text).c_str());
    std::fflush(stderr);
}

// The extraction's failures join the run's summary.
void AnotaFallidesExtraccio()
{
    EstatDescompressio& e = Descompressio;
    for (; e.FallidesAnotades < FallidesExtraccio.Fitxers.size(); ++e.FallidesAnotades)
        AnotaFallida(TipusFallida::Fitxer, FallidesExtraccio.Fitxers[e.FallidesAnotades]);
}

// Stops the extraction: the rest of the current package is left and the
// dialog ends with Cancel.
void AturaDescompressio(Finestra dialeg)
{
    Descompressio.Cancelat = true;
    FallidesExtraccio.Atura = true;
    AcabaDialeg(dialeg, IDCANCEL);
}

// After several files could not be written the user may stop the run rather
// than answer a box for each of thousands; going on silences the rest.
void PreguntaFallidesRepetides(Finestra dialeg)
{
    EstatDescompressio& e = Descompressio;
    if (e.PreguntatFallides || FallidesExtraccio.Fitxers.size() < FALLIDES_ABANS_PREGUNTA)
        return;
    e.PreguntatFallides = true;
    const int resposta = MostraMissatgeAmbTipus(
        dialeg, FormataStb(msg::Fallides_repetides_lu, static_cast<unsigned long>(FallidesExtraccio.Fitxers.size())),
        TitolMissatges.c_str(), MB_YESNO | MB_ICONQUESTION, IDYES);
    if (resposta == IDNO) {
        e.Silenciat = true;
        e.ModeMutAnterior = ModeMut;
        ModeMut = 1;
    } else {
        e.AturatPerFallides = true;
        AturaDescompressio(dialeg);
    }
}

// The diskette dialog after a source on A: or B:: true when the user has
// another one (a new scan is then posted).
bool DemanaAltreDisquet(Finestra dialeg)
{
    const std::string unitat = MajusculesNomFitxer(Instalacio.Directoris.DirectoriFont.substr(0, 2));
    if (unitat != "A:" && unitat != "B:")
        return false;
    if (DialegModal("DialegTincUnAltreDisquet", dialeg, GestionaDialegTincUnAltreDisquet) != ALTRE_DISQUET)
        return false;
    PosaMissatgeCua(dialeg, WM_COMMAND, ORDRE_CERCA_PAQUETS, 0);
    return true;
}

// The installer's copy of itself at that path is already the running
// program, byte for byte (an earlier run left it), and the run's own alone:
// its user's, one name, neither set-id bit, and no other user can write it.
// It is not copied again; any other is written as a new file is.
bool CopiaInstaladorIdentica(const std::string& instalador)
{
    if (EsElMateixFitxer(instalador, Instalacio.CamiInstalador) == 1)
        return true;
    // Looked up once, not followed: the checks and the bytes are of one file.
    LlocDesti lloc;
    if (TrobaLlocSenseEnllacsAliens(NomProgramaALinux(instalador), lloc) != 0)
        return false;
    const int fd = openat(lloc.dir, lloc.nom.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::unique_ptr<FILE, int (*)(FILE*)> a(fdopen(fd, "rb"), std::fclose);
    if (!a) {
        close(fd);
        return false;
    }
    struct stat st {};
    EstatFitxerPlataforma programa;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        (st.st_mode & (S_ISUID | S_ISGID)) != 0 || EscrivibleAltri(st, fd) ||
        DonaEstatFitxer(Instalacio.CamiInstalador, programa) != 0 || static_cast<uint64_t>(st.st_size) != programa.mida)
        return false;
    const std::unique_ptr<FILE, int (*)(FILE*)> b(ObreFitxer(Instalacio.CamiInstalador, "rb"), std::fclose);
    if (!b)
        return false;
    std::vector<char> bloc_a(1 << 20), bloc_b(1 << 20);
    for (;;) {
        const size_t n = std::fread(bloc_a.data(), 1, bloc_a.size(), a.get());
        if (std::fread(bloc_b.data(), 1, bloc_b.size(), b.get()) != n || std::memcmp(bloc_a.data(), bloc_b.data(), n) != 0)
            return false;
        if (n < bloc_a.size())
            return std::ferror(a.get()) == 0 && std::ferror(b.get()) == 0;
    }
}

// The installer's copy of itself written as a new file is: the run's user's,
// whoever owned what stood at the name (a copy of another user's would stay
// theirs, and they could change the program this user may run next); the
// running program's bytes, times, permission bits and attributes, as
// CopiaFitxerAmbDates gives them. 0, or 1 after the message.
int EscriuCopiaInstalador(const std::string& instalador)
{
    EstatFitxerPlataforma estat;
    const std::unique_ptr<FILE, int (*)(FILE*)> font(ObreFitxer(Instalacio.CamiInstalador, "rb"), std::fclose);
    if (!font || EstatDescriptor(fileno(font.get()), estat) != 0) {
        MostraErrorFitxerNoObert(Instalacio.CamiInstalador, errno);
        return 1;
    }
    int copiat = 0;
    const int fet = ReemplacaContingutFitxer(instalador, [&](FILE* f) {
        // (An owner's change clears the set-id bits: the mode goes after it.)
        if (fchown(fileno(f), geteuid(), getegid()) != 0)
            return false;
        copiat = CopiaContingutFitxer(font.get(), f, Instalacio.CamiInstalador, instalador, true);
        if (copiat != 0)
            return false;
        const std::timespec acces{estat.acces, estat.acces_ns};
        const std::timespec modificacio{estat.modificacio, estat.modificacio_ns};
        fchmod(fileno(f), (estat.mode & 0777) | S_IWUSR);
        PosaDatesIAtributsDescriptor(fileno(f), &acces, &modificacio, estat.atributs & ~ATRIBUT_DIRECTORI);
        return true;
    });
    if (fet == 0)
        return 0;
    // A failed copy has said why already.
    if (copiat == 0)
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, instalador.c_str()));
    return 1;
}

// The bytes the installer's copy of itself adds: none when the same copy is
// there; else its whole size, counted as a package entry's is (its temporary
// stands beside the old file until it takes the name).
int64_t MidaCopiaInstalador(bool identica)
{
    if (identica)
        return 0;
    EstatFitxerPlataforma estat;
    return DonaEstatFitxer(Instalacio.CamiInstalador, estat) == 0 ? static_cast<int64_t>(estat.mida) : 0;
}

// Command 725: the packages to install, the total of their bytes and the
// list of the files they will replace.
void CercaPaquets(Finestra dialeg)
{
    EstatDescompressio& e = Descompressio;
    const DirectorisInstalacio& d = Instalacio.Directoris;
    e.Context = ContextProgres{};
    e.Context.Dialeg = dialeg;
    if (Instalacio.ControlsComunsDisponibles) {
        e.Context.BarraTotal = DonaControlDialeg(dialeg, ID_BARRA_TOTAL);
        e.Context.BarraFitxer = DonaControlDialeg(dialeg, ID_BARRA_FITXER);
        PosaPosicioBarraProgres(dialeg, ID_BARRA_TOTAL, 0);
        PosaPosicioBarraProgres(dialeg, ID_BARRA_FITXER, 0);
    }
    const std::string inicial = Instalacio.PaquetLiniaOrdres ? "        ..." : TextProgres(0);
    PosaTextControl(dialeg, ID_PERCENTATGE_TOTAL, inicial);
    PosaTextControl(dialeg, ID_PERCENTATGE_FITXER, inicial);
    e.PercentatgesMostrats.clear();
    e.Context.TextPercentatgeTotal = DonaControlDialeg(dialeg, ID_PERCENTATGE_TOTAL);
    e.Context.TextPercentatgeFitxer = DonaControlDialeg(dialeg, ID_PERCENTATGE_FITXER);
    e.Context.TextNomFitxer = DonaControlDialeg(dialeg, ID_NOM_FITXER);

    const std::string patro =
        UneixAdrecaINom(d.DirectoriFont,
              Instalacio.PaquetLiniaOrdres ? DonaNomSenseAdreca(*Instalacio.PaquetLiniaOrdres) : "*.VXZ");
    int64_t total = 0;
    std::string llista_fitxers;
    AlliberaLlistaCompactada(e.Paquets);
    e.MidesPaquets.clear();
    RegistreCercaFitxer cerca;
    size_t trobats = 0;
    size_t passats_per_alt = 0;
    // The bytes (size, CRC-32) of the entries that may land at the parameter
    // file's name.
    std::vector<std::pair<uint64_t, uint32_t>> parametres;
    // The most a package holds in the private temporary folder at once: the
    // data of the entries whose references are re-pointed, in a package with
    // a root entry (the folder is emptied after each package).
    int64_t retinguts = 0;
    for (int r = TrobaPrimerFitxer(patro, cerca); r == 0; r = TrobaSeguentFitxer(cerca)) {
        if (!EsFitxerVisible(cerca.Atributs))
            continue;
        const std::string cami = UneixAdrecaINom(d.DirectoriFont, cerca.Nom);
        if (trobats++ == 0)
            PosaTextControl(dialeg, ID_NOM_PAQUET, Abreujat(cami));
        FILE* f = ObreFitxer(cami, "rb");
        if (!f) {
            // Nothing of it is installed: a failure of the run, named with
            // why (a FIFO, a device, a file the user may not read).
            const std::string motiu = FormataStb(msg::No_puc_obrir_s, cami.c_str()) + " " + Utf8ACp1252(std::strerror(errno));
            MostraMissatgeError(motiu);
            AnotaPaquetMalmes(cami, motiu, false);
            continue;
        }
        std::string motiu;
        PaquetVXZ paquet = ObrePaquetVXZ(f, cami, &motiu);
        std::fclose(f);
        if (!paquet) {
            AnotaPaquetMalmes(cami, motiu);
            continue;
        }
        const int estat = ComprovaDataInstaladorDePaquet(*paquet);
        if (estat == 1) {
            TancaCercaFitxers(cerca);
            AcabaDialeg(dialeg, IDCANCEL);
            return;
        }
        if (estat == 2) {
            // Not made for the installer: passed over, the run goes on with
            // the others. The log names it at once; the closing text too.
            ++passats_per_alt;
            if (NomFitxerLog)
                AfegeixRegistreAlLog(*NomFitxerLog, FormataStb(msg::Paquet_sense_marca_s, cami.c_str()));
            auto& passats = Instalacio.PaquetsSenseMarca;
            if (std::find(passats.begin(), passats.end(), cami) == passats.end())
                passats.push_back(cami);
            continue;
        }
        AfegeixNomALlistaCompactada(cami, e.Paquets);
        int64_t mida = 0;
        for (const EntradaPaquetVXZ& entrada : paquet->Entrades) {
            mida += entrada.MidaDescomprimida;
            if (!EsMarcaDataInstalador(entrada))
                llista_fitxers += entrada.CamiSortida + "\r\n";
            if (IgualsNomsFitxer(DonaNomSenseAdreca(entrada.CamiDesat), NOM_FITXER_PARAMETRES))
                parametres.emplace_back(entrada.MidaDescomprimida, entrada.CRC32);
        }
        e.MidesPaquets.push_back(mida);
        total += mida;
        if (std::any_of(paquet->Entrades.begin(), paquet->Entrades.end(), [](const EntradaPaquetVXZ& x) { return x.Arrel; })) {
            int64_t retinguts_paquet = 0;
            for (const EntradaPaquetVXZ& entrada : paquet->Entrades)
                if (EsEntradaRetingudaVXZ(entrada))
                    retinguts_paquet += entrada.MidaDescomprimida;
            retinguts = std::max(retinguts, retinguts_paquet);
        }
    }
    TancaCercaFitxers(cerca);

    if (DialegModal("DialegTancaAplicacions", dialeg, GestionaDialegTancaAplicacions,
                    reinterpret_cast<ParametreL>(&llista_fitxers)) != IDOK) {
        Instalacio.CanceladaPerUsuari = true;
        AcabaDialeg(dialeg, IDCANCEL);
        return;
    }
    // Nothing is written for packages that cannot fit: a run that fills the
    // disk half way leaves a broken installation behind. The installer's copy
    // of itself goes there too, unless that same copy is there already.
    const std::string instalador = UneixAdrecaINom(d.DirectoriProgrames, "inst_vx5.exe");
    const bool copia_identica = !e.Paquets.empty() && CopiaInstaladorIdentica(instalador);
    int64_t necessari = e.Paquets.empty() ? 0 : total + MidaCopiaInstalador(copia_identica);
    // What the run holds in its private temporary folder needs room there
    // too: beside the rest when that folder is on the destination's file
    // system, else on its own.
    std::string temporal;
    int64_t necessari_temporal = 0;
    if (!e.Paquets.empty() && retinguts > 0) {
        temporal = DonaDirectoriTemporal().value_or(std::string());
        EstatFitxerPlataforma estat_temporal, estat_desti;
        if (DonaEstatFitxer(temporal, estat_temporal) == 0 && DonaEstatFitxer(d.DirectoriProgrames, estat_desti) == 0 &&
            estat_temporal.dispositiu == estat_desti.dispositiu)
            necessari += retinguts;
        else
            necessari_temporal = retinguts;
    }
    const int64_t lliure = e.Paquets.empty() ? -1 : DonaEspaiLliureDisc(d.DirectoriProgrames);
    const int64_t lliure_temporal = necessari_temporal > 0 ? DonaEspaiLliureDisc(temporal) : -1;
    const bool cap_desti = lliure >= 0 && necessari > lliure;
    if (cap_desti || (lliure_temporal >= 0 && necessari_temporal > lliure_temporal)) {
        // The box, and the closing line after "not finished": why, and where.
        Instalacio.MotiuNoAcabada =
            cap_desti ? FormataStb(msg::Espai_insuficient_s_s_s, d.DirectoriProgrames.c_str(),
                                   std::to_string(necessari).c_str(), std::to_string(lliure).c_str())
                      : FormataStb(msg::Espai_insuficient_s_s_s, temporal.c_str(),
                                   std::to_string(necessari_temporal).c_str(), std::to_string(lliure_temporal).c_str());
        MostraMissatgeError(Instalacio.MotiuNoAcabada);
        AcabaDialeg(dialeg, IDCANCEL);
        return;
    }
    e.Context.TotalBytes = Limitat(total);
    e.Context.BytesFets = e.Context.BytesAbansFitxer = 0;
    e.BytesPaquetsFets = 0;
    e.Seguent = 0;

    if (e.Paquets.empty()) {
        // The packages found and not read are why there is nothing: the box says so.
        MostraMissatgeInformacio(FormataStb(msg::No_hi_ha_fitxers_descomprimir_s, d.DirectoriFont.c_str()) +
                                 NotaPaquetsMalmesos(msg::Es_deu_paquet_malmes_s));
        if (DemanaAltreDisquet(dialeg))
            return;
        // Unattended, nobody sees that nothing was installed: the run fails,
        // saying so (packages found and refused are listed as failures; those
        // passed over for want of the stamp installed nothing either).
        Instalacio.CapPaquetTrobat = trobats == passats_per_alt && DonaFrontEndIU() == FrontEndIU::defecte;
        AcabaDialeg(dialeg, Instalacio.CapPaquetTrobat ? IDCANCEL : IDOK);
        return;
    }
    // Before any of them can stand at the parameter file's name, the journal
    // says what they are: a killed run's file there is then told from the
    // user's.
    for (const auto& [mida_parametres, crc] : parametres)
        AnotaContingutParametres(mida_parametres, crc);
    PosaMissatgeCua(dialeg, WM_COMMAND, ORDRE_UN_PAQUET, 0);
    if (copia_identica) {
        // Nothing to copy.
    } else if (const int64_t mida = MidaCopiaInstalador(false);
               mida > 0 && PassaLimitMida(static_cast<uint64_t>(mida))) {
        MostraMissatgeError(FormataStb(msg::Fitxer_s_passa_limit_mida, instalador.c_str()));
        AnotaFallida(TipusFallida::Fitxer, instalador);
    } else if (!PreparaFitxerInstalador(instalador, d.DirectoriProgrames) || EscriuCopiaInstalador(instalador) != 0) {
        AnotaFallida(TipusFallida::Fitxer, instalador);
    }
}

// Paths inside extracted files are re-pointed after each package; folder
// variables not found elsewhere are read from the user's parameters, kept
// aside as the back-up while packages are extracted.
void PreparaReescripturaCamins()
{
    InstallaReescripturaCaminsVXZ();
    const CadenaCami& configuracio = Instalacio.Directoris.DirectoriConfiguracio;
    std::optional<std::string> parametres;
    for (const char* nom : {"Orvalis.PAK", "Orvalis.par"}) {
        const std::string cami = UneixAdrecaINom(configuracio, nom);
        if (!configuracio.empty() && ComprovaAccesFitxer(cami, 4) == 0) {
            parametres = cami;
            break;
        }
    }
    PosaFitxerParametresVariables(parametres);
}

// Command 724: the next package.
void DescomprimeixPaquet(Finestra dialeg)
{
    EstatDescompressio& e = Descompressio;
    if (e.Seguent >= e.Paquets.size()) {
        AcabaDialeg(dialeg, IDOK);
        return;
    }
    const std::string& cami = e.Paquets[e.Seguent];
    PosaTextControl(dialeg, ID_NOM_PAQUET, Abreujat(cami));
    PreparaReescripturaCamins();
    ProtegeixFitxersSistema(Instalacio.Directoris.DirectoriProgrames);
    PaquetVXZ paquet =
        DescomprimeixPaquetVXZ(Instalacio.Directoris.DirectoriProgrames, cami, UBICACIO_VXZ_SOTA_DESTI, &e.Context,
                               MostraProgresDescompressio, dialeg, ComprovaSobreEscriureFitxer, nullptr, nullptr);
    if (paquet) {
        EsborraMarcaDataInstalador(*paquet);
        CopiaParametresIdioma(*paquet);
        MouPaletesSimbolsIPlantilles(*paquet);
        AlliberaPaquetVXZ(paquet);
    } else if (!e.Cancelat) {
        AnotaPaquetMalmes(cami, "");
    }
    AnotaFallidesExtraccio();
    // The package may have left a new parameter file: the journal names it.
    AnotaParametresDeixats();
    // Skipped files and the reader's closing report leave the count off:
    // after a package it stands at the bytes of the packages done.
    e.BytesPaquetsFets += e.MidesPaquets[e.Seguent];
    e.Context.BytesFets = e.Context.BytesAbansFitxer = Limitat(e.BytesPaquetsFets);
    PosaProgresTotal(e.Context);

    if (e.Cancelat) {
        if (e.AturatPerFallides) {
            for (const std::string& nom : FallidesExtraccio.NoIntentades)
                AnotaFallida(TipusFallida::NoIntentat, nom);
            for (size_t i = e.Seguent + 1; i < e.Paquets.size(); ++i)
                AnotaFallida(TipusFallida::NoIntentat, e.Paquets[i]);
        }
        return;
    }
    if (++e.Seguent < e.Paquets.size())
        PosaMissatgeCua(dialeg, WM_COMMAND, ORDRE_UN_PAQUET, 0);
    else if (!DemanaAltreDisquet(dialeg))
        AcabaDialeg(dialeg, IDOK);
}

// The read-only question; true when the file may now be written.
bool PermetEscriureNomesLectura(Finestra finestra, const std::string& fitxer, const std::string& titol)
{
    const std::string text = FormataStb(msg::Fitxer_s_nomes_lectura, fitxer.c_str()) + "\n" +
                             FormataStb(msg::Sobreescriure_fitxer_s, fitxer.c_str());
    if (MostraMissatgeAmbTipus(finestra, text, titol.c_str(), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO) !=
        IDYES)
        return false;
    if (PosaAtributsFitxer(fitxer, 0) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_esborrar_fitxer_s, fitxer.c_str()));
        return false;
    }
    return true;
}

// The size and stamp of a file or of a package entry, as the question shows
// them (the seconds as seconds, not in their two-second units).
std::string TextMidaIData(long mida, const EntradaPaquetVXZ& e)
{
    return FormataStb(msg::Mida_i_data_fitxer, mida, e.Data % 100, e.Data / 100 % 100, e.Data / 10000, e.Hora,
                      e.Minut, e.Segon2 * 2);
}

}  // namespace

bool PassaLimitMida(uint64_t mida)
{
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && mida > limit.rlim_cur;
}

intptr_t GestionaDialegDescomprimintFitxers(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        ReiniciaDescompressio();
        PosaTextFinestra(dialeg, TitolMissatges);
        const std::string titol = FormataCadena("%s:", stb(0, msg::Descomprimint_fitxer).c_str());
        PosaTextControl(dialeg, ID_TITOL_PAQUETS, titol);
        PosaTextControl(dialeg, ID_TITOL_FITXERS, titol);
        PosaMissatgeCua(dialeg, WM_COMMAND, ORDRE_CERCA_PAQUETS, 0);
        return 1;
    }
    case WM_COMMAND:
        switch (ParaulaBaixa(w)) {
        case ORDRE_CERCA_PAQUETS: CercaPaquets(dialeg); break;
        case ORDRE_UN_PAQUET: DescomprimeixPaquet(dialeg); break;
        case IDCANCEL:
            Instalacio.CanceladaPerUsuari = true;
            AturaDescompressio(dialeg);
            break;
        default: break;
        }
        return 1;
    case WM_DESTROY:
        AnotaFallidesExtraccio();
        if (Descompressio.Silenciat)
            ModeMut = Descompressio.ModeMutAnterior;
        ReiniciaDescompressio();
        return 1;
    default: return 0;
    }
}

int ComprovaDataInstaladorDePaquet(const CapcaleraPaquetVXZ& paquet)
{
    const auto marca = std::find_if(paquet.Entrades.begin(), paquet.Entrades.end(), EsMarcaDataInstalador);
    if (marca == paquet.Entrades.end())
        return 2;
    if (ComparaDataHoraAmbToleranciaHora(*marca, Instalacio.EntradaInstalador) <= 0)
        return 0;
    MostraMissatgeError(FormataStb(msg::Cal_instal_lador_data_posterior, marca->Data % 100, marca->Data / 100 % 100,
                                   marca->Data / 10000, marca->Hora, marca->Minut, marca->Segon2 * 2,
                                   Instalacio.CamiInstalador.c_str()) +
                        "\n\n" + stb(0, msg::Obtenir_del_mateix_lloc_actualitzacions));
    return 1;
}

void MostraProgresDescompressio(const char* nom, long fet, long mida, ContextProgres* context)
{
    if (!context)
        return;
    ContextProgres& c = *context;
    if (nom && nom[0] != '*') {
        PosaProgres(c, c.BarraFitxer, c.TextPercentatgeFitxer, 0);
        if (c.TextNomFitxer)
            PosaTextFinestra(c.TextNomFitxer, Abreujat(nom));
        c.BytesAbansFitxer = c.BytesFets;
    } else {
        const long fet_fitxer = nom ? mida : fet;
        PosaProgres(c, c.BarraFitxer, c.TextPercentatgeFitxer, nom ? 100 : Percentatge(fet, mida));
        c.BytesFets = Limitat(static_cast<int64_t>(c.BytesAbansFitxer) + fet_fitxer);
        PosaProgresTotal(c);
    }
    if (c.Dialeg && !Descompressio.Cancelat) {
        if (HiHaInterrupcio())
            AturaDescompressio(c.Dialeg);
        else if (nom && nom[0] == '*')
            PreguntaFallidesRepetides(c.Dialeg);
    }
    if (c.Dialeg)
        BuidaMissatgesPendentsDialeg(c.Dialeg);
}

namespace {

// The bytes of a small file; nullopt when it cannot be read whole.
std::optional<std::string> ContingutFitxer(const std::string& nom) { return LlegeixFitxerSencer(nom, false); }

// A NAME.stb that an earlier run made by copying the language's NAME.sca,
// .ses or .sus beside it (CopiaCatalegsIdioma): the installer's own file,
// made again after every extraction, so the user is not asked about it.
bool EsCatalegCopiatPerInstalador(const std::string& cami)
{
    if (!IgualsNomsFitxer(DonaExtensio(cami), "stb"))
        return false;
    const std::optional<std::string> contingut = ContingutFitxer(cami);
    if (!contingut)
        return false;
    for (const char* extensio : {"sca", "ses", "sus"}) {
        std::string germa = cami;
        CanviaExtensio(germa, extensio);
        if (ComprovaAccesFitxer(germa, 0) == 0 && ContingutFitxer(germa) == contingut)
            return true;
    }
    return false;
}

int DecideixSobreEscriure(const EntradaPaquetVXZ& entrada, void* dades)
{
    Finestra dialeg = static_cast<Finestra>(dades);
    // The user's keys live only in the copies set aside until the merge, and
    // an earlier back-up nowhere else.
    if (EsCopiaParametresApartada(entrada.CamiSortida)) {
        MostraMissatgeError(FormataStb(msg::Entrada_nom_copia_parametres_s, entrada.CamiDesat.c_str()));
        AnotaFallida(TipusFallida::Fitxer, entrada.CamiDesat);
        return 0;
    }
    // What stands at the name is read for the question only when it is a
    // regular file: a pipe would hold the run, a device never end.
    if (ComprovaFitxerRegular(entrada.CamiSortida) < 0) {
        MostraErrorFitxerNoObert(entrada.CamiSortida, errno);
        AnotaFallida(TipusFallida::FitxerAlie, entrada.CamiDesat);
        return 0;
    }
    EntradaPaquetVXZ disc;
    disc.CamiSortida = entrada.CamiSortida;
    if (LlegeixDataIAtributsFitxer(disc) != 0)
        return 0;
    const int comparacio = ComparaDataHoraAmbToleranciaHora(disc, entrada);
    if (comparacio < 0)
        return 1;
    EstatFitxerPlataforma estat;
    const long mida_disc = DonaEstatFitxer(disc.CamiSortida, estat) == 0 ? static_cast<long>(estat.mida) : -1;
    if (comparacio == 0 && mida_disc == static_cast<long>(entrada.MidaDescomprimida))
        return 0;

    const char* cami = disc.CamiSortida.c_str();
    int resposta;
    if (Instalacio.SiATot || EsCatalegCopiatPerInstalador(disc.CamiSortida)) {
        resposta = IDYES;
    } else if (Instalacio.NoATot) {
        resposta = IDNO;
    } else {
        PreguntaSobreEscriure pregunta;
        pregunta.text = FormataStb(msg::Fitxer_s_ja_existeix_i, cami) +
                        stb(0, comparacio > 0 ? msg::Es_posterior_al_comprimit : msg::Te_mateixa_data_que_comprimit) +
                        "\n\n" + stb(0, msg::Fitxer_del_disc) + ":\n" + TextMidaIData(mida_disc, disc) + "\n\n" +
                        stb(0, msg::Fitxer_comprimit) + ":\n" +
                        TextMidaIData(static_cast<long>(entrada.MidaDescomprimida), entrada) + "\n\n" +
                        FormataStb(msg::Sobreescriure_fitxer_s, cami);
        switch (DialegModal("DialegSobreEscriure", dialeg, GestionaDialegSobreEscriure,
                            reinterpret_cast<ParametreL>(&pregunta))) {
        case SI_A_TOT:
            Instalacio.SiATot = true;
            resposta = IDYES;
            break;
        case NO_A_TOT:
            Instalacio.NoATot = true;
            resposta = IDNO;
            break;
        case IDYES: resposta = IDYES; break;
        default: resposta = IDNO; break;
        }
    }
    if (resposta == IDYES && (disc.Atributs & ATRIBUT_NOMES_LECTURA) &&
        !PermetEscriureNomesLectura(dialeg, disc.CamiSortida, stb(0, msg::Nom_producte)))
        resposta = IDNO;
    return resposta == IDYES ? 1 : 0;
}

}  // namespace

void MostraBarraProgresText(const char* nom, long fet, long mida, ContextPintura* context)
{
    std::string text;
    if (nom && nom[0] == '*')
        text = "100 % ->";
    else if (nom)
        text = FormataCadena("  0 %%  -> %s                    ", DonaNomSenseAdreca(nom).c_str());
    else {
        // Small entries go by too fast to be worth drawing.
        if (mida < 500000)
            return;
        const long percentatge = static_cast<long>(static_cast<double>(fet) * 100.0 / static_cast<double>(mida));
        if (percentatge % 25 != 0)
            return;
        text = FormataCadena(" %2ld %%", percentatge);
    }
    EscriuTextContext(context, 10, 10, text);
}

int ComprovaSobreEscriureFitxer(const EntradaPaquetVXZ& entrada, void* dades)
{
    try {
        return DecideixSobreEscriure(entrada, dades);
    } catch (const std::bad_alloc&) {
        // Without memory for the question the file is left as it is, and
        // the entry is not installed: it fails, listed.
        MostraMissatgeSenseMemoria();
        return -1;
    }
}

void EsborraMarcaDataInstalador(const CapcaleraPaquetVXZ& paquet)
{
    const auto marca = std::find_if(paquet.Entrades.begin(), paquet.Entrades.end(), EsMarcaDataInstalador);
    if (marca == paquet.Entrades.end() || marca->CamiSortida.empty() || ComprovaAccesFitxer(marca->CamiSortida, 0) != 0)
        return;
    PosaAtributsFitxer(marca->CamiSortida, 0);
    EsborraFitxer(marca->CamiSortida);
}

int CopiaParametresIdioma(const CapcaleraPaquetVXZ& paquet)
{
    const int idioma = DonaIdiomaStb();
    const char* extensio = idioma == IDIOMA_CASTELLA ? "pes" : idioma == IDIOMA_ANGLES ? "pus" : "pca";
    for (const EntradaPaquetVXZ& e : paquet.Entrades) {
        if (e.CamiSortida.empty() || !IgualsNomsFitxer(DonaExtensio(e.CamiSortida), extensio))
            continue;
        if (ComprovaAccesFitxer(e.CamiSortida, 0) != 0)
            return 0;
        std::string parametres = e.CamiSortida;
        CanviaExtensio(parametres, "par");
        // Noted before the copy can take the name (it may stand in the run's
        // batch until the name is next looked at).
        AnotaFitxerCopiatAParametres(e.CamiSortida);
        if (CopiaFitxerAmbDates(parametres, e.CamiSortida, true) != 1)
            return 0;
        // A parameter file not made is a file not installed.
        AnotaFallida(TipusFallida::Fitxer, parametres);
        return 1;
    }
    return 0;
}

void MouPaletesSimbolsIPlantilles(const CapcaleraPaquetVXZ& paquet)
{
    const DirectorisInstalacio& d = Instalacio.Directoris;
    MouEntradesDeSubdirectoriPaquet(paquet, d.DirectoriPaletes, stb(0, msg::Subdirectori_paletes));
    MouEntradesDeSubdirectoriPaquet(paquet, d.DirectoriSimbols, stb(0, msg::Subdirectori_simbols));
    MouEntradesDeSubdirectoriPaquet(paquet, d.DirectoriPlantilles, stb(0, msg::Subdirectori_plantilles));
}

void MouEntradesDeSubdirectoriPaquet(const CapcaleraPaquetVXZ& paquet, const std::string& directori,
                                     const std::string& subdirectori)
{
    const std::string prefix = MajusculesNomFitxer(subdirectori) + "\\";
    for (const EntradaPaquetVXZ& e : paquet.Entrades) {
        std::string desat = e.CamiDesat;
        PosaBarresInvertides(desat);
        if (e.CamiSortida.empty() || MajusculesNomFitxer(desat).rfind(prefix, 0) != 0)
            continue;
        if (ComprovaAccesFitxer(e.CamiSortida, 0) != 0)
            continue;
        // The same containment as the extraction: whatever the stored name
        // holds after the prefix, the file lands inside the chosen folder.
        const std::string desti = UneixCamiRelatiuDins(directori, desat.substr(prefix.size()));
        if (desti.empty() || PreparaDirectorisDins(desti, directori) != ResultatDirectorisDins::Correcte) {
            MostraMissatgeError(FormataStb(msg::Cami_fora_desti_s, e.CamiDesat.c_str()));
            AnotaFallida(TipusFallida::Fitxer, e.CamiDesat);
            continue;
        }
        if (EsFitxerSistema(desti)) {
            MostraMissatgeError(FormataStb(msg::Entrada_sobre_fitxer_sistema_s_s, e.CamiDesat.c_str(), desti.c_str()));
            AnotaFallida(TipusFallida::Fitxer, e.CamiDesat);
            continue;
        }
        if (EsElMateixFitxer(desti, e.CamiSortida) == 1)
            continue;
        // A file already in the chosen folder is the user's: the overwrite
        // rule decides, as for the files extracted in place. When it stays,
        // the copy this run extracted has no place of its own and goes.
        bool copia = true;
        if (ComprovaAccesFitxer(desti, 0) == 0) {
            EntradaPaquetVXZ al_desti = e;
            al_desti.CamiSortida = desti;
            copia = ComprovaSobreEscriureFitxer(al_desti, DonaFinestraActiva()) != 0;
        }
        // A link in the target's place goes as it would for an extracted
        // file. The extracted copy goes only once the moved one is in place;
        // the folders it leaves empty go up to the program folder, never above.
        if (copia && TreuEnllacDelLloc(desti) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, desti.c_str()));
            continue;
        }
        if (copia ? CopiaFitxerAmbDates(desti, e.CamiSortida, true) == 0 : e.Extret != 0)
            EsborraFitxerIDirectorisBuits(e.CamiSortida, Instalacio.Directoris.DirectoriProgrames);
    }
}

void CopiaCatalegsIdioma(const std::string& directori_programes)
{
    const int idioma = DonaIdiomaStb();
    const char* patro = idioma == IDIOMA_CASTELLA ? "*.ses" : idioma == IDIOMA_ANGLES ? "*.sus" : "*.sca";
    RegistreCercaFitxer cerca;
    for (int r = TrobaPrimerFitxer(UneixAdrecaINom(directori_programes, patro), cerca); r == 0; r = TrobaSeguentFitxer(cerca)) {
        if (!EsFitxerVisible(cerca.Atributs))
            continue;
        const std::string font = UneixAdrecaINom(directori_programes, cerca.Nom);
        std::string desti = font;
        CanviaExtensio(desti, "stb");
        if (PreparaFitxerInstalador(desti, directori_programes))
            CopiaFitxerAmbDates(desti, font, true);
    }
    TancaCercaFitxers(cerca);
}

intptr_t GestionaDialegTancaAplicacions(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge == WM_INITDIALOG) {
        Descompressio.LlistaFitxers = reinterpret_cast<const std::string*>(l);
        const std::string boto = CopiaTextSenseAccelerador(stb(0, msg::Boto_fitxers));
        PosaTextControl(dialeg, ID_TEXT_PREGUNTA,
                        stb(0, msg::Tanqueu_aplicacions_en_execucio) + "\n\n" +
                            FormataStb(msg::Premeu_s_llista_fitxers, boto.c_str()));
        PosaTextControl(dialeg, IDOK, stb(0, msg::D_acord));
        PosaTextControl(dialeg, IDCANCEL, stb(0, msg::Cancela));
        PosaTextControl(dialeg, ID_BOTO_FITXERS, stb(0, msg::Boto_fitxers));
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const unsigned id = ParaulaBaixa(w);
    if (id == ID_BOTO_FITXERS)
        DialegModal("DialegLlistaFitxers", dialeg, GestionaDialegLlistaFitxers,
                    reinterpret_cast<ParametreL>(Descompressio.LlistaFitxers));
    else if (id == IDOK || id == IDCANCEL)
        AcabaDialeg(dialeg, id);
    return 1;
}

intptr_t GestionaDialegLlistaFitxers(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge == WM_INITDIALOG) {
        PosaTextControl(dialeg, IDOK, stb(0, msg::D_acord));
        PosaTextControl(dialeg, ID_TEXT_LLISTA, stb(0, msg::Llista_fitxers_actualitzar));
        if (l)
            PosaTextControl(dialeg, ID_LLISTA_FITXERS, *reinterpret_cast<const std::string*>(l));
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const unsigned id = ParaulaBaixa(w);
    if (id == IDOK || id == IDCANCEL)
        AcabaDialeg(dialeg, id);
    return 1;
}

intptr_t GestionaDialegTincUnAltreDisquet(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        PosaTextControl(dialeg, ID_TEXT_ALTRE_DISQUET, stb(0, msg::Instalacio_disquets_un_altre));
        PosaTextControl(dialeg, ALTRE_DISQUET, stb(0, msg::Continuar_altre_disquet));
        PosaTextControl(dialeg, CAP_ALTRE_DISQUET, stb(0, msg::No_tinc_altre_disquet));
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const unsigned id = ParaulaBaixa(w);
    if (id == ALTRE_DISQUET)
        AcabaDialeg(dialeg, ALTRE_DISQUET);
    else if (id == CAP_ALTRE_DISQUET || id == IDCANCEL)
        AcabaDialeg(dialeg, CAP_ALTRE_DISQUET);
    return 1;
}

intptr_t GestionaDialegSobreEscriure(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    if (missatge == WM_INITDIALOG) {
        const auto* pregunta = reinterpret_cast<const PreguntaSobreEscriure*>(l);
        PosaTextFinestra(dialeg, TitolMissatges);
        PosaTextControl(dialeg, ID_TEXT_PREGUNTA, pregunta ? pregunta->text : "");
        PosaTextControl(dialeg, SI_A_TOT, stb(0, msg::Si_a_tot));
        PosaTextControl(dialeg, IDYES, stb(0, msg::Si));
        PosaTextControl(dialeg, IDNO, stb(0, msg::No));
        PosaTextControl(dialeg, NO_A_TOT, stb(0, msg::No_a_tot));
        const int defecte = pregunta ? pregunta->boto_defecte : IDNO;
        PosaBotoPerDefecte(dialeg, defecte);
        PosaFocusControl(dialeg, defecte);
        return 1;
    }
    if (missatge != WM_COMMAND)
        return 0;
    const int id = static_cast<int>(ParaulaBaixa(w));
    if (id == IDYES || id == IDNO || id == SI_A_TOT || id == NO_A_TOT || id == IDCANCEL)
        AcabaDialeg(dialeg, id);
    return 1;
}

int DemanaSobreescriureNomesLectura(Finestra finestra, const std::string& fitxer)
{
    const int atributs = DonaAtributsFitxer(fitxer);
    if (atributs < 0 || !(atributs & ATRIBUT_NOMES_LECTURA))
        return 0;
    return PermetEscriureNomesLectura(finestra, fitxer, Instalacio.TitolFinestraInstalador) ? 0 : 1;
}

void ReiniciaDescompressio() { Descompressio = EstatDescompressio{}; }
