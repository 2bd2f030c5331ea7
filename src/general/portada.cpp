/*
 * Loads BMP files into memory blocks, reads sizes, colours and pixel bits out of those blocks, and
 * runs the dialogs that ask for folders and files. CarregaFitxerBMP checks a file and strips its
 * file header; the header readers and OmplePaletaDIB then work on the block it returns. Folder
 * choosers go through Navega, with a file-open dialog standing in on older systems; file choosers
 * go through TriaFitxer. Both groups share one state object, which holds remembered names and the
 * block size limit until ReiniciaPortada resets it. A cancelled dialog leaves the caller's field
 * or string as it was.
 */
#include "general/portada.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <span>

#include "base/ordre_bytes.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/carpetes.h"
#include "plataforma/dialegs.h"
#include "missatges/inst_vx5.h"

namespace {

// The file header comes before the block in the file and is not kept in it, so offsets in a
// BlocDIB count from the header that follows these 14 bytes.
constexpr size_t MIDA_CAPCALERA_FITXER_BMP = 14;
constexpr size_t PECA_LECTURA_BMP = 32768;
constexpr size_t MAX_CAMI_DIALEG = 260;
constexpr size_t MAX_NOM_OBRIR_CARPETA = 512;
// The file dialogs' flags for files that must exist, and for the others.
constexpr unsigned OFN_HA_D_EXISTIR = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
// The folder typed must exist but the file need not, which lets a new name be given.
constexpr unsigned OFN_POT_NO_EXISTIR = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

struct EstatPortada {
    // The last name chosen in each file chooser, offered again next time.
    std::string nom_fitxer_camp;
    // Kept apart from nom_fitxer_camp and nom_fitxer, so choosing a table does not change what the
    // other two choosers offer.
    std::string nom_fitxer_dbf;
    std::string nom_fitxer;
    // Holds a whole file name, not a folder: ObreEnLlocDeNavegador passes it through DonaAdreca to
    // get the starting folder, hence a start value with a name part.
    std::string nom_carpeta_camp = "c:\\-.";
    // In bytes, without the file header. The stated size in a file is 32 bits wide, so this start
    // value refuses no file; only a lower one set by PosaMidaMaximaBlocBMP does.
    uint64_t mida_maxima_bloc = std::numeric_limits<uint32_t>::max();
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatPortada& Estat()
{
    static EstatPortada* const estat = new EstatPortada;
    return *estat;
}

// A view, not a copy: it must not outlive the block or a resize of it.
std::string_view Vista(const BlocDIB& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// A header field of the block; 0 past its end.
uint32_t Llegeix32(const BlocDIB& b, size_t i)
{
    // The result of the read is not tested, so this 0 is what the caller gets when the field is
    // not there.
    uint32_t v = 0;
    LlegeixU32LE(Vista(b), i, v);
    return v;
}

uint16_t Llegeix16(const BlocDIB& b, size_t i)
{
    uint16_t v = 0;
    LlegeixU16LE(Vista(b), i, v);
    return v;
}

// A 12-byte header has 16-bit width and height and 3-byte colours; the longer ones have 32-bit
// dimensions and 4-byte colours. The readers below pick their offsets by this test.
bool FormaAntiga(const BlocDIB& imatge) { return DonaMidaCapcaleraDIB(imatge) == 12; }

// Colours implied by the depth when the header states no count: 4 bits give 16, 8 bits give 256,
// and 24 bits or 32 and more give 0, having no table. The test against 32 also keeps the shift
// within the width of the type.
uint32_t ColorsPerBits(uint16_t bits) { return bits == 24 ? 0 : bits < 32 ? 1u << bits : 0; }

void AvisaBMP(uint16_t missatge, const std::string& cami) { MostraMissatgeError(FormataStb(missatge, cami.c_str())); }

// The size of the open file, or -1.
int64_t MidaFitxerObert(FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long mida = std::ftell(f);
    // Measuring moves the file position to the end, so it is put back just after the file header,
    // where CarregaFitxerBMP goes on reading. If that fails the size is of no use either, hence
    // -1.
    if (mida < 0 || std::fseek(f, static_cast<long>(MIDA_CAPCALERA_FITXER_BMP), SEEK_SET) != 0)
        return -1;
    return mida;
}

// Used to compare parts of paths without regard to case.
std::string Majuscules(std::string text) { return ConverteixAMajusculesANSI(text); }

// --- Choosers ---

unsigned IndicadorsNavegador(bool estil_nou)
{
    // The new style adds an edit box and a resizable window; callers that pass false get the plain
    // tree.
    return BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | (estil_nou ? BIF_EDITBOX | BIF_NEWDIALOGSTYLE : 0);
}

// The browser from the desktop or a root, starting at a folder; the chosen
// folder's path, or none.
std::optional<std::string> Navega(Finestra propietaria, const std::string& titol, unsigned indicadors,
                                  std::optional<ElementShell> arrel, const std::optional<ElementShell>& inici)
{
    InfoNavegadorCarpetes info;
    info.propietaria = propietaria;
    info.arrel = std::move(arrel);
    info.titol = titol;
    info.indicadors = indicadors;
    info.procediment = GestionaNavegadorCarpetes;
    // The callback receives this address and casts it back to an ElementShell, so the element must
    // live until NavegaCarpetes returns; the caller's variable behind the reference sees to that.
    // 0 means no starting selection.
    info.parametre = inici ? reinterpret_cast<intptr_t>(&*inici) : 0;
    const std::optional<ElementShell> triat = NavegaCarpetes(info);
    if (!triat)
        return std::nullopt;
    // An element with no path of its own is treated like a cancelled dialog.
    const std::string cami = DonaCamiElementShell(*triat);
    if (cami.empty())
        return std::nullopt;
    return cami;
}

// Whether the browser is there: Windows 95 or NT 4 and later.
bool TeNavegadorCarpetes()
{
    // An unreadable version counts as no browser, and the callers then use the file-open dialog.
    VersioSistemaOperatiu versio;
    return LlegeixVersioWindows(versio) &&
           (versio.plataforma == VER_PLATFORM_WIN32_WINDOWS || versio.plataforma == VER_PLATFORM_WIN32_NT) &&
           versio.major >= 4;
}

// The file-open dialog that stands in for the browser on older systems: the
// name confirmed, or none.
std::optional<std::string> ObreEnLlocDeNavegador(Finestra dialeg, int camp, const std::string& titol,
                                                 const std::string& recordat)
{
    InfoNomFitxer info;
    info.propietaria = dialeg;
    // A name to confirm as it stands, since the dialog wants a file and not a folder. The flags
    // below do not ask for an existing file, so it can be accepted in any folder, and the callers
    // then take the folder with DonaAdreca.
    info.nom_fitxer = "-.";
    info.mida_maxima = MAX_NOM_OBRIR_CARPETA;
    info.titol = titol;
    info.indicadors = OFN_HIDEREADONLY;
    const std::string text = DonaTextControl(dialeg, camp, MAX_CAMI_DIALEG);
    // Starts at the field's text if that exists on disk, else at the folder of the remembered
    // name.
    info.directori_inicial = !text.empty() && ComprovaAccesFitxer(text, 0) == 0 ? text : DonaAdreca(recordat);
    if (!DemanaNomFitxerObrir(info))
        return std::nullopt;
    return info.nom_fitxer;
}

// Accepts an extension in three forms: "*.bmp", ".bmp" and "bmp" each give the pattern "*.bmp" and
// the default extension "bmp".
void PatroIExtensio(const std::string& extensio, std::string& patro, std::string& defecte)
{
    if (!extensio.empty() && extensio[0] == '*') {
        patro = extensio;
        // The length test covers "*" and "*.", which have nothing after the dot; on "*" alone
        // substr(2) would throw.
        defecte = extensio.size() > 2 ? extensio.substr(2) : "";
    } else if (!extensio.empty() && extensio[0] == '.') {
        patro = "*" + extensio;
        defecte = extensio.substr(1);
    } else {
        patro = "*." + extensio;
        defecte = extensio;
    }
}

// The common part of the file choosers: the name chosen, or none.
std::optional<std::string> TriaFitxer(Finestra propietaria, const std::string& titol, const std::string& filtre,
                                      const std::string& extensio_defecte, const std::string& inicial,
                                      unsigned indicadors)
{
    InfoNomFitxer info;
    info.propietaria = propietaria;
    info.filtre = filtre;
    info.nom_fitxer = inicial;
    info.mida_maxima = MAX_CAMI_DIALEG;
    info.titol = titol;
    info.indicadors = (indicadors & FITXER_HA_D_EXISTIR) ? OFN_HA_D_EXISTIR : OFN_POT_NO_EXISTIR;
    info.extensio_defecte = extensio_defecte;
    // Only the result 1 counts as a choice; anything else is handled as a cancel.
    const int fet = (indicadors & FITXER_DESAR) ? DemanaNomFitxerDesar(info) : DemanaNomFitxerObrir(info);
    if (fet != 1)
        return std::nullopt;
    return info.nom_fitxer;
}

// Cuts only what the caller receives: the choosers store the whole name in the state, so the next
// dialog still offers it with its extension.
std::string NomSortida(const std::string& nom, unsigned indicadors)
{
    return (indicadors & FITXER_SENSE_EXTENSIO) ? TreuExtensio(nom) : nom;
}

// One description and pattern pair, each ended by a NUL. Pairs can be joined with + to make a
// longer filter. The NULs are added as chars because a "\0" literal would append nothing.
std::string Filtre(const std::string& descripcio, const std::string& patro) { return descripcio + '\0' + patro + '\0'; }

}  // namespace

// Returns the block without the file header, or none. A refused format, a cut file and lack of
// memory are reported to the user; a failed open or a short read returns none with no message from
// here.
std::optional<BlocDIB> CarregaFitxerBMP(const std::string& cami)
{
    FILE* f = ObreFitxer(cami, "rb");
    if (!f)
        return std::nullopt;
    uint8_t capcalera[MIDA_CAPCALERA_FITXER_BMP];
    if (std::fread(capcalera, 1, sizeof capcalera, f) != sizeof capcalera || capcalera[0] != 'B' ||
        capcalera[1] != 'M') {
        std::fclose(f);
        AvisaBMP(msg::Fitxer_s_no_es_BMP, cami);
        return std::nullopt;
    }
    // The file's stated size, little-endian at offset 2: bytes 36 04 00 00 give 1078, so the block
    // below gets 1078 - 14 = 1064 bytes. Bytes in the file beyond the stated size are not read.
    const uint32_t mida_fitxer = LlegeixU32LE(capcalera + 2);
    // The stated size must leave room for a header's size field, and the file
    // must hold what it states: a longer stated size is a cut file.
    const int64_t mida_real = MidaFitxerObert(f);
    // At least 18 bytes, which also keeps the subtraction of the file header below from wrapping
    // round.
    if (mida_fitxer < MIDA_CAPCALERA_FITXER_BMP + 4) {
        std::fclose(f);
        AvisaBMP(msg::Fitxer_s_no_es_BMP, cami);
        return std::nullopt;
    }
    if (mida_real < 0 || mida_fitxer > static_cast<uint64_t>(mida_real)) {
        std::fclose(f);
        AvisaBMP(msg::BMP_s_truncat, cami);
        return std::nullopt;
    }
    const size_t mida = mida_fitxer - MIDA_CAPCALERA_FITXER_BMP;
    BlocDIB bloc;
    try {
        // A block over the limit takes the same way out as a real allocation failure, so both
        // close the file and show the same message.
        if (mida > Estat().mida_maxima_bloc)
            throw std::bad_alloc();
        bloc.resize(mida);
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        const std::string titol = stb(1, msg::Missatge_error);
        MostraMissatgeAmbTipus(nullptr,
                               FormataStb(msg::Sense_memoria_carregar_BMP_lu, static_cast<unsigned long>(mida)),
                               titol.c_str(), MB_OK, IDOK);
        return std::nullopt;
    }
    // Reads in pieces: 70000 bytes come as 32768, 32768 and 4464. A piece that comes up short
    // abandons the load.
    for (size_t fet = 0; fet < mida;) {
        const size_t peca = std::min(PECA_LECTURA_BMP, mida - fet);
        if (std::fread(bloc.data() + fet, 1, peca, f) != peca) {
            std::fclose(f);
            return std::nullopt;
        }
        fet += peca;
    }
    std::fclose(f);

    DescripcioDIB descripcio;
    // The file is already closed and the block frees itself, so each refusal only has to report
    // and return.
    switch (DescriuDIB(bloc, descripcio)) {
    case ErrorDIB::cap: break;
    case ErrorDIB::capcalera: AvisaBMP(msg::Fitxer_s_no_es_BMP, cami); return std::nullopt;
    case ErrorDIB::curt: AvisaBMP(msg::BMP_s_truncat, cami); return std::nullopt;
    case ErrorDIB::no_admes:
    case ErrorDIB::dimensions: AvisaBMP(msg::BMP_s_no_admes, cami); return std::nullopt;
    }
    // Rows from the top would not fit the 16-bit height, and a palette holds
    // no more than 256 entries.
    if (descripcio.alcada < 0 || DonaNombreColorsDIB(bloc) > MAX_ENTRADES_PALETA) {
        AvisaBMP(msg::BMP_s_no_admes, cami);
        return std::nullopt;
    }
    return bloc;
}

// The block's first four bytes hold its header's size. An empty block gives 0, which is not the
// 12-byte form.
uint32_t DonaMidaCapcaleraDIB(const BlocDIB& imatge) { return Llegeix32(imatge, 0); }

// Both forms have the width at offset 4; with a longer header this takes the low 16 bits of a
// 32-bit field.
uint16_t DonaAmpladaDIB(const BlocDIB& imatge) { return Llegeix16(imatge, 4); }

// With a longer header this is the low half of a signed 32-bit height, which is why
// CarregaFitxerBMP turns negative heights away.
uint16_t DonaAlcadaDIB(const BlocDIB& imatge) { return Llegeix16(imatge, FormaAntiga(imatge) ? 6 : 8); }

uint16_t DonaBitsPerPixelDIB(const BlocDIB& imatge) { return Llegeix16(imatge, FormaAntiga(imatge) ? 10 : 14); }

uint32_t DonaNombreColorsDIB(const BlocDIB& imatge)
{
    const uint16_t bits = DonaBitsPerPixelDIB(imatge);
    if (!FormaAntiga(imatge) && DonaMidaCapcaleraDIB(imatge) >= 36) {
        // The larger of the colours used and the colours important; when both are 0 the depth
        // decides. DonaBitsDIB goes by the used count alone, so this number can exceed the entries
        // really in the table.
        const uint32_t colors = std::max(Llegeix32(imatge, 32), Llegeix32(imatge, 36));
        if (colors != 0)
            return colors;
    }
    return ColorsPerBits(bits);
}

// The bits start after the header and colour table. A 40-byte header with 8 bits per pixel and no
// stated count gives 40 + 4 * 256 = 1064; the 12-byte form gives 12 + 3 * 256 = 780. Null when
// that lies past the end of the block. The pointer goes into the block and lasts only as long as
// its storage.
const uint8_t* DonaBitsDIB(const BlocDIB& imatge)
{
    // The sum is made in 64 bits, so a huge colour count from the file cannot wrap round and pass
    // the size test below.
    const uint64_t capcalera = DonaMidaCapcaleraDIB(imatge);
    uint64_t taula;
    if (FormaAntiga(imatge)) {
        taula = 3ull * ColorsPerBits(DonaBitsPerPixelDIB(imatge));
    } else {
        const uint32_t usats = capcalera >= 36 ? Llegeix32(imatge, 32) : 0;
        taula = 4ull * (usats != 0 ? usats : ColorsPerBits(DonaBitsPerPixelDIB(imatge)));
    }
    if (capcalera + taula > imatge.size())
        return nullptr;
    return imatge.data() + capcalera + taula;
}

// Fills the palette from the image's colour table and returns the image; with no image it makes a
// ramp of greys and returns null.
const BlocDIB* OmplePaletaDIB(const BlocDIB* imatge, PaletaLogica& paleta)
{
    if (!imatge) {
        for (size_t i = 0; i < MAX_ENTRADES_PALETA; ++i)
            paleta.entrades[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        paleta.nombre_entrades = MAX_ENTRADES_PALETA;
        return nullptr;
    }
    // The colour table lies between the header and the bits; its entries are
    // all a palette can take.
    const size_t capcalera = DonaMidaCapcaleraDIB(*imatge);
    const size_t mida_entrada = FormaAntiga(*imatge) ? 3 : 4;
    const uint8_t* bits = DonaBitsDIB(*imatge);
    // Without a valid start for the bits, the table is taken to run to the end of the block at
    // most.
    const size_t fi_taula = bits ? static_cast<size_t>(bits - imatge->data()) : imatge->size();
    // Whole entries that fit between header and bits: (1064 - 40) / 4 = 256. The comparison avoids
    // an unsigned wrap when the header's stated size reaches past the table's end.
    const size_t a_la_taula = fi_taula > capcalera ? (fi_taula - capcalera) / mida_entrada : 0;
    const size_t n = std::min<size_t>({DonaNombreColorsDIB(*imatge), a_la_taula, MAX_ENTRADES_PALETA});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* c = imatge->data() + capcalera + i * mida_entrada;
        // The table stores blue, green, red; the palette takes red first. Entries from n on are
        // left untouched, and nombre_entrades tells how many count.
        paleta.entrades[i] = {c[2], c[1], c[0], 0};
    }
    paleta.nombre_entrades = static_cast<uint16_t>(n);
    return imatge;
}

// Returns 0 when a folder was chosen and 1 when not, the reverse of the file choosers below, which
// return 1 for a choice.
int DemanaCarpeta(Finestra propietaria, const std::string& titol, std::string& carpeta)
{
    const std::optional<ElementShell> inici = DonaPIDLDeCami(carpeta);
    const std::optional<std::string> triat = Navega(propietaria, titol, IndicadorsNavegador(true), std::nullopt, inici);
    if (!triat)
        return 1;
    carpeta = *triat;
    return 0;
}

// mantenir_fitxer matters only with the file-open dialog; the browser always writes a plain folder
// path.
void DemanaCarpetaCampDialeg(Finestra dialeg, int camp, bool mantenir_fitxer)
{
    const std::string titol = stb(0, msg::Seleccioneu_directori);
    if (TeNavegadorCarpetes()) {
        const std::optional<ElementShell> inici = DonaPIDLDeCami(DonaTextControl(dialeg, camp, MAX_CAMI_DIALEG));
        if (const std::optional<std::string> triat =
                Navega(dialeg, titol, IndicadorsNavegador(true), std::nullopt, inici))
            PosaTextControl(dialeg, camp, *triat);
        return;
    }
    const std::optional<std::string> nom = ObreEnLlocDeNavegador(dialeg, camp, titol, Estat().nom_carpeta_camp);
    if (!nom)
        return;
    Estat().nom_carpeta_camp = *nom;
    std::string valor = DonaAdreca(*nom);
    // Keeps the confirmed name if it exists, else puts "*.*" in its folder; should the join fail,
    // the field gets the folder alone.
    if (mantenir_fitxer) {
        if (ComprovaAccesFitxer(*nom, 0) == 0) {
            valor = *nom;
        } else {
            std::string tots = "*.*";
            if (AfegeixAdrecaANom(valor, tots, false))
                valor = tots;
        }
    }
    PosaTextControl(dialeg, camp, valor);
}

void DemanaDirectoriInstalacio(Finestra dialeg, int camp, const std::string& titol)
{
    if (TeNavegadorCarpetes()) {
        const std::optional<ElementShell> inici = DonaPIDLDeCami(DonaTextControl(dialeg, camp, MAX_CAMI_DIALEG));
        if (const std::optional<std::string> triat =
                Navega(dialeg, titol, IndicadorsNavegador(false), std::nullopt, inici))
            PosaTextControl(dialeg, camp, *triat);
        return;
    }
    if (const std::optional<std::string> nom = ObreEnLlocDeNavegador(dialeg, camp, titol, "c:\\-."))
        PosaTextControl(dialeg, camp, DonaAdreca(*nom));
}

// The field holds a path relative to the Programs folder, of all users or of the current one. It
// is made absolute to place the browser and turned back into a relative one afterwards.
void DemanaCarpetaGrupProgrames(Finestra dialeg, int camp, const std::string& titol, bool tots_usuaris)
{
    const int carpeta = tots_usuaris ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS;
    // Path and shell element come from the same folder number and must go together: the browser is
    // rooted at the element, while the result is made relative to the path.
    const std::optional<std::string> arrel = DonaCarpetaEspecial(carpeta);
    const std::optional<ElementShell> element_arrel = DonaElementCarpetaEspecial(carpeta);
    if (!arrel || arrel->empty() || !element_arrel)
        return;
    std::optional<ElementShell> inici;
    std::string text = DonaTextControl(dialeg, camp, 512);
    if (!EsCadenaEnBlanc(text) && AfegeixAdrecaANom(*arrel, text, true))
        inici = DonaPIDLDeCami(text);
    // A blank field, a failed join or a path the shell does not know all start the browser at the
    // root itself.
    if (!inici)
        inici = element_arrel;
    std::optional<std::string> triat = Navega(dialeg, titol, IndicadorsNavegador(false), element_arrel, inici);
    if (!triat || !DonaCamiRelatiu(*arrel, *triat))
        return;
    // "." means the Programs folder itself, which the field shows as empty.
    PosaTextControl(dialeg, camp, *triat == "." ? "" : *triat);
}

int DemanaFitxerCampDialeg(Finestra dialeg, int camp, const std::string& titol, const std::string& descripcio,
                           const std::string& extensio, unsigned indicadors)
{
    std::string patro, defecte;
    PatroIExtensio(extensio, patro, defecte);
    // The starting name is the field's text if the caller asks for it, else the last name chosen
    // here, else the pattern, which leaves the choice open.
    const std::string inicial = (indicadors & FITXER_DES_DEL_CAMP) ? DonaTextControl(dialeg, camp, MAX_CAMI_DIALEG)
                                : EsCadenaEnBlanc(Estat().nom_fitxer_camp) ? patro
                                                                         : Estat().nom_fitxer_camp;
    const std::optional<std::string> nom =
        TriaFitxer(dialeg, titol, Filtre(descripcio, patro), defecte, inicial, indicadors);
    if (!nom)
        return 0;
    // Stored only after a confirmed choice, so a cancel keeps the earlier name.
    Estat().nom_fitxer_camp = *nom;
    PosaTextControl(dialeg, camp, NomSortida(*nom, indicadors));
    return 1;
}

int DemanaFitxerDBFCampDialeg(Finestra dialeg, int camp, unsigned indicadors)
{
    // Four pairs joined into one filter, with all tables first.
    const std::string filtre = Filtre(stb(0, msg::Totes_les_taules), stb(1, msg::Patro_totes_les_taules)) +
                               Filtre(stb(0, msg::Taula_dBASE_dbf), stb(1, msg::Patro_dbf)) +
                               Filtre(stb(0, msg::Taula_Access_mdb), stb(1, msg::Patro_mdb)) +
                               Filtre(stb(0, msg::Qualsevol_taula_DSN_dsn), stb(1, msg::Patro_dsn));
    const std::string inicial = (indicadors & FITXER_DES_DEL_CAMP)      ? DonaTextControl(dialeg, camp, MAX_CAMI_DIALEG)
                                : EsCadenaEnBlanc(Estat().nom_fitxer_dbf) ? "*.dbf"
                                                                        : Estat().nom_fitxer_dbf;
    const std::optional<std::string> nom =
        TriaFitxer(dialeg, stb(0, msg::Obrir_taula_base_dades), filtre, "dbf", inicial, indicadors);
    if (!nom)
        return 0;
    Estat().nom_fitxer_dbf = *nom;
    PosaTextControl(dialeg, camp, NomSortida(*nom, indicadors));
    return 1;
}

// The buffer is both input and output: with FITXER_DES_DEL_CAMP its text is the starting name, and
// it is overwritten only by a confirmed choice. A null buffer returns 0 without opening a dialog.
int DemanaFitxer(Finestra propietaria, const std::string& titol, const std::string& descripcio,
                 const std::string& extensio, std::string* buffer, unsigned indicadors)
{
    if (!buffer)
        return 0;
    std::string patro, defecte;
    PatroIExtensio(extensio, patro, defecte);
    const std::string inicial = (indicadors & FITXER_DES_DEL_CAMP)  ? *buffer
                                : EsCadenaEnBlanc(Estat().nom_fitxer) ? patro
                                                                    : Estat().nom_fitxer;
    const std::optional<std::string> nom =
        TriaFitxer(propietaria, titol, Filtre(descripcio, patro), defecte, inicial, indicadors);
    if (!nom)
        return 0;
    Estat().nom_fitxer = *nom;
    *buffer = NomSortida(*nom, indicadors);
    return 1;
}

// Keeps the list free of folders that lie inside other listed ones. Returns 1 after a message if
// the folder does not exist, 2 if it is already listed, and 0 otherwise, even when nothing was
// added because an entry already covers it.
int AfegeixDirectoriALlistaDialeg(Finestra dialeg, int llista, const std::string& carpeta)
{
    if (ComprovaAccesFitxer(carpeta, 0) != 0) {
        MostraMissatgeError(stb(0, msg::Directori_no_valid));
        return 1;
    }
    if (TrobaElementLlista(dialeg, llista, -1, carpeta) != LB_ERR)
        return 2;

    // Set when a listed entry contains the new folder; it ends the loop and prevents the addition.
    // A folder with no backslash skips the comparison and is simply added.
    bool cobert = false;
    const size_t separador = carpeta.find('\\');
    if (separador != std::string::npos) {
        const std::string unitat = Majuscules(carpeta.substr(0, separador));
        const std::string resta = carpeta.substr(separador + 1);
        int i = 0;
        // The count is read again on each pass because entries may be deleted. After a deletion i
        // stays, since the next entry has moved into its place.
        while (!cobert && i < DonaNombreElementsLlista(dialeg, llista)) {
            const std::string entrada = DonaTextElementLlista(dialeg, llista, i);
            const size_t s = entrada.find('\\');
            if (s == std::string::npos || Majuscules(entrada.substr(0, s)) != unitat) {
                ++i;
                continue;
            }
            const std::string resta_entrada = entrada.substr(s + 1);
            if (EsCadenaEnBlanc(resta)) {  // a root holds every entry of its drive
                EsborraElementLlista(dialeg, llista, i);
                continue;
            }
            // The entry is the root of the same drive, so it already contains the folder.
            if (EsCadenaEnBlanc(resta_entrada)) {
                cobert = true;
                break;
            }
            // Walk both paths part by part while both go on.
            size_t pc = 0, pe = 0;
            bool esborra = false;
            // Whole parts are compared, so c:\ab is not taken to lie inside c:\a. With folder
            // c:\a\b and entry c:\a\b\c, "a" matches "a", then the folder's last part "b" matches
            // the entry's "b" and the entry is deleted; swap the two and the folder is covered. If
            // both end together, neither flag is set.
            for (;;) {
                const size_t fc = resta.find('\\', pc), fe = resta_entrada.find('\\', pe);
                if (fc != std::string::npos && fe != std::string::npos) {
                    if (Majuscules(resta.substr(pc, fc - pc)) != Majuscules(resta_entrada.substr(pe, fe - pe)))
                        break;
                    pc = fc + 1;
                    pe = fe + 1;
                    continue;
                }
                if (fe != std::string::npos)  // only the entry goes on: it may lie inside the folder
                    esborra = Majuscules(resta.substr(pc)) == Majuscules(resta_entrada.substr(pe, fe - pe));
                else if (fc != std::string::npos)  // only the folder goes on: it may lie inside the entry
                    cobert = Majuscules(resta.substr(pc, fc - pc)) == Majuscules(resta_entrada.substr(pe));
                break;
            }
            if (esborra)
                EsborraElementLlista(dialeg, llista, i);
            else
                ++i;
        }
    }
    if (!cobert)
        AfegeixElementLlista(dialeg, llista, carpeta);
    return 0;
}

// None for an empty or overlong path, so the browser opens without a starting selection.
std::optional<ElementShell> DonaPIDLDeCami(const std::string& cami)
{
    if (cami.empty() || cami.size() > MAX_CAMI_DIALEG)
        return std::nullopt;
    return AnalitzaNomShell(cami);
}

// Called by the browser while Navega waits for it. It selects the starting folder once the window
// exists, and on each change of selection allows OK only for elements that have a path.
int GestionaNavegadorCarpetes(Finestra navegador, unsigned esdeveniment, intptr_t dada, intptr_t inici)
{
    if (esdeveniment == BFFM_INITIALIZED && inici != 0) {
        PosaSeleccioNavegador(navegador, *reinterpret_cast<const ElementShell*>(inici));
    } else if (esdeveniment == BFFM_SELCHANGED) {
        const auto* element = reinterpret_cast<const ElementShell*>(dada);
        std::string cami = element ? DonaCamiElementShell(*element) : "";
        if (!cami.empty()) {
            // Shortened for the status line only; Navega gets the path of the chosen element anew,
            // so the result is whole.
            AbreujaCami(cami, 38);
            PosaTextEstatNavegador(navegador, cami);
            ActivaAcceptarNavegador(navegador, true);
        } else {
            PosaTextEstatNavegador(navegador, stb(0, msg::Objecte_no_es_directori));
            ActivaAcceptarNavegador(navegador, false);
        }
    }
    return 0;
}

// A block of exactly this size is still accepted.
void PosaMidaMaximaBlocBMP(uint64_t mida) { Estat().mida_maxima_bloc = mida; }

// Assigns over the existing object, so both the remembered names and the size limit return to
// their start values.
void ReiniciaPortada() { Estat() = EstatPortada{}; }
