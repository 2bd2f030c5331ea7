// Message catalogue.
//
// Files are read line by line; reports about the catalogue itself are fixed
// English texts (the catalogue cannot be trusted to give them) shown with
// MostraMissatgeError.
#include "general/stb.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb_lectura.h"
#include "general/text.h"
#include "plataforma/carpetes_programa.h"
#include "plataforma/cataleg.h"
#include "plataforma/fitxers.h"

// Both are emptied by FinalitzaStb and filled again by Inicia once the catalogue files have been
// opened or found readable.
std::string NomPrograma;
std::string DirectoriPrograma;

namespace {

// A limit for reports, not for storage: a text of 256 characters is reported by LlegeixMissatges
// and still kept whole.
constexpr size_t LONGITUD_MAX_TEXT = 255;
constexpr int N_RANGS = 3;
constexpr int N_SLOTS = 3;
// One past the last slot, so it marks a language that is not loaded. It must be tested for before
// a slot number is used as an index.
constexpr uint8_t SENSE_SLOT = 3;
constexpr int AVISOS_MOSTRATS = 2;

constexpr int RANG_GENERAL = 0;
constexpr int RANG_PRIVAT = 1;
constexpr int RANG_METADADES = 2;
// The first number of the private range, which ends just before PRIMER_METADADES: 9999 is general,
// 10000 and 49999 are private, 50000 is metadata.
constexpr uint16_t PRIMER_PRIVAT = 10000;
constexpr uint16_t PRIMER_METADADES = 50000;
const char* const NOMS_RANG[N_RANGS] = {"general", "private", "metadata"};

// The private catalogue whose numbers the reference placeholders describe.
constexpr const char* CATALEG_PRIVAT_REFERENCIA = "inst_vx5";

constexpr const char* NO_TROBO = "ERROR: Cannot find ";
constexpr const char* NO_PUC_OBRIR = "ERROR: Cannot open ";
constexpr const char* CAL_ACTUALITZAR = "Probably this file should be updated.";
constexpr const char* ADRECA_SUPORT = "suport@orvalis.cat";

// One message of a range in one language: entries of the index, sorted by id.
struct EntradaIndexStb {
    uint16_t id;
    std::string descriptor;
    std::string text;
};

// A range in one language slot.
struct TaulaIdiomaStb {
    // No value means that the range has no messages file in this slot. In the same way an index
    // without a value has not been loaded, while an empty one was loaded and holds nothing.
    std::optional<std::string> cami_missatges;
    FILE* fitxer_missatges = nullptr;
    std::optional<std::vector<EntradaIndexStb>> index;  // loaded texts
};

// The definitions file gives names and numbers, which do not depend on the language, so a range
// has one for all its slots. The texts differ by language and have a file and an index in each
// slot.
struct RangStb {
    std::optional<std::string> cami_definicions;
    FILE* fitxer_definicions = nullptr;
    TaulaIdiomaStb slot[N_SLOTS];
    // Position found last by stb, stbDonaDescriptorDeID and EsIdDefinitStb.
    size_t pista_stb = 0;
    size_t pista_descriptor = 0;
    size_t pista_definit = 0;
};

// Slot 0 holds the current language, and look-ups that name no language read it. slot_idioma tells
// for each language code which slot holds it, and the slots from 0 to n_slots - 1 are in use. A
// change of language swaps tables between slots instead of loading them again.
struct EstatStb {
    RangStb rang[N_RANGS];
    uint8_t slot_idioma[3] = {SENSE_SLOT, SENSE_SLOT, SENSE_SLOT};
    int n_slots = 0;
    int idioma_actual = IDIOMA_DESCONEGUT;
    bool privat_amb_referencia = false;  // the private range is this program's own
    // Opened in a language to keep in memory: the texts are read at the
    // first question that needs them, so a run that shows no message reads
    // no catalogue.
    bool carrega_diferida = false;
};

// Made at first use and never destroyed: nothing at start or exit for it.
EstatStb& DonaEstat()
{
    static EstatStb* const Estat = new EstatStb;
    return *Estat;
}

// ---- small helpers ----

bool Obert() { return DonaEstat().rang[RANG_GENERAL].cami_definicions.has_value(); }

int DonaRang(uint16_t numero)
{
    if (numero < PRIMER_PRIVAT)
        return RANG_GENERAL;
    return numero < PRIMER_METADADES ? RANG_PRIVAT : RANG_METADADES;
}

// The mark is four characters long, and the callers cut it off with substr(4). The size is tested
// so that a shorter text is simply no reference.
bool ComencaPerSTB(const std::string& text)
{
    return text.size() >= 4 && IgualsSenseMajuscules(text.substr(0, 4), "STB#");
}

// The path with its last three characters replaced (the extension of the
// catalogue files).
std::string CanviaUltims3(const std::string& cami, const char* extensio)
{
    // Counts characters and does not look for a point, so the path has to end in a three-letter
    // extension: "C:\p\general.DST" with "STB" gives "C:\p\general.STB". A path shorter than three
    // characters becomes the extension alone.
    return cami.substr(0, cami.size() < 3 ? 0 : cami.size() - 3) + extensio;
}

bool EsLlegible(const std::string& cami)
{
    // Opening the file tests the right to read it as well as its existence.
    FILE* f = ObreFitxerPlataforma(cami, "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

// TreuSubdirectoriNT, telling whether the file it leaves was found readable.
bool TreuSubdirectoriNTLlegible(std::string& cami)
{
    if (cami.empty())
        return false;
    if (EsLlegible(cami))
        return true;
    size_t separador = cami.rfind('\\');
    if (separador == std::string::npos)
        return false;
    // When "C:\p\NT\general.DST" cannot be read, directori is "C:\p\NT" and the path becomes
    // "C:\p\general.DST". The shortened path is not tried here, so the answer is false and a
    // caller that needs to know must test it.
    std::string_view directori(cami.data(), separador);
    if (directori.size() > 3 && IgualsSenseMajuscules(std::string(directori.substr(directori.size() - 3)), "\\NT"))
        cami.erase(separador - 3, 3);
    return false;
}

// Gives 0 or 1 so that callers can add up the failures. The pointer is cleared even when the close
// fails, because a stream must not be used after fclose, and a second call then does nothing.
int TancaFitxer(FILE*& fitxer)
{
    if (fitxer == nullptr)
        return 0;
    int resultat = std::fclose(fitxer) == 0 ? 0 : 1;
    fitxer = nullptr;
    return resultat;
}

// Rewinds an open file or opens it for reading.
bool ObreORebobina(FILE*& fitxer, const std::string& cami)
{
    // The caller's pointer keeps the stream, so the next call rewinds it. Whatever position it had
    // is lost, and readers start from the first line.
    if (fitxer != nullptr) {
        std::rewind(fitxer);
        return true;
    }
    fitxer = ObreFitxerPlataforma(cami, "r");
    return fitxer != nullptr;
}

void Informa(const std::string& text) { MostraMissatgeError(text); }

// The catalogue cannot give its own text while it opens or loads: the
// built-in one, as every other part of the program shows it.
void InformaSenseMemoria()
{
    AnotaSenseMemoria(!ModeMut);
    Informa(TEXT_SENSE_MEMORIA);
}

// ---- placeholders ----


// Reference placeholders of a number (the generated table is sorted).
const SignaturaMissatge* CercaSignatura(uint16_t numero)
{
    const auto fi = SignaturesMissatges.end();
    // The binary search relies on the table being sorted by number. A number without a record
    // gives null, which callers take as nothing to compare with.
    const auto s = std::lower_bound(SignaturesMissatges.begin(), fi, numero,
                                    [](const SignaturaMissatge& a, uint16_t n) { return a.numero < n; });
    return s != fi && s->numero == numero ? &*s : nullptr;
}

// Private numbers are used again by each program for its own texts, so the reference table is
// valid for them only with the catalogue named in CATALEG_PRIVAT_REFERENCIA.
bool RangAmbReferencia(int rang) { return rang != RANG_PRIVAT || DonaEstat().privat_amb_referencia; }

// A text whose placeholders differ from its number's reference ones must
// never reach a format: it is reported and replaced by its message name.
// False when the text was refused.
bool ComprovaMarcadors(int rang, uint16_t numero, const std::string& descriptor, std::string& text,
                       const std::string& cami, std::string& avis)
{
    if (!RangAmbReferencia(rang))
        return true;
    const SignaturaMissatge* referencia = CercaSignatura(numero);
    if (referencia == nullptr)
        return true;
    // A text with %d where the program passes a string would make the formatting read the wrong
    // kind of argument, so the signatures must be equal. The report is handed back in avis and not
    // shown, which lets a loading count it and a single look-up show it.
    std::string signatura = SignaturaMarcadorsFormat(text);
    if (signatura == referencia->placeholders)
        return true;
    avis = FormataCadena(
        "Wrong format codes '%s' instead of '%s' in the text message (descriptor '%s', id: %hu) in %s "
        "message file (%s).\nThe descriptor is shown instead of the text.",
        signatura.c_str(), referencia->placeholders, descriptor.c_str(), numero, NOMS_RANG[rang],
        cami.c_str());
    text = descriptor;
    return false;
}

// ---- loading ----

// Reports of one loading: the first ones are shown, the rest only counted,
// and a closing report follows.
class AvisosCarrega {
public:
    void Avisa(const std::string& text)
    {
        // The counter is raised first, so reports 1 and 2 are shown and from the third on they are
        // only counted.
        if (++comptador_ <= AVISOS_MOSTRATS)
            Informa(text);
    }
    // To be called once, after the last report of a loading. A loading without reports shows
    // nothing at all.
    void Tanca() const
    {
        if (comptador_ == 0)
            return;
        std::string text;
        if (comptador_ > 1)
            text = FormataCadena("To many format error messages: %d.\nOnly the first %d were shown.\n\n",
                                 comptador_, AVISOS_MOSTRATS);
        text += FormataCadena(
            "There are some problems with the message files of this program.\nYou can continue "
            "working normally, but you should upgrade the program.\nIf the problem persists, please "
            "report it to %s for its correction in next versions.",
            ADRECA_SUPORT);
        Informa(text);
    }

private:
    int comptador_ = 0;
};

// The name is the key that joins a definition with its text in LlegeixFitxersStb. Both structures
// call it nom so that the templates below serve the two lists.
struct Definicio {
    std::string nom;
    uint16_t numero;
};

struct MissatgeLlegit {
    std::string nom;
    std::string text;
};


void LlegeixDefinicions(const RangStb& rang, int r, std::vector<Definicio>& definicions, AvisosCarrega& avisos)
{
    const std::string& cami = *rang.cami_definicions;
    std::rewind(rang.fitxer_definicions);
    LiniaStb linia;
    unsigned long n_linia = 0;
    // A bad line is reported and skipped, so one mistake in the file does not take the other
    // messages away.
    while (LlegeixLinia(rang.fitxer_definicions, linia)) {
        ++n_linia;
        std::string nom;
        unsigned long numero;
        int llegit = LlegeixLiniaDefinicio(linia.text, nom, numero);
        if (llegit == 0)
            continue;
        if (llegit < 0) {
            avisos.Avisa(FormataCadena("Wrong line format %lu in the %s DST file (%s)\n%s", n_linia, NOMS_RANG[r],
                                       cami.c_str(), CAL_ACTUALITZAR));
            continue;
        }
        // The cut number is used for the reports and the record, while the range tests look at the
        // whole one: as a private code 75536 is refused, although cut to 16 bits it would be
        // 10000.
        const auto n = static_cast<unsigned short>(numero);
        if (r == RANG_GENERAL && numero >= PRIMER_PRIVAT) {
            avisos.Avisa(FormataCadena("Wrong message code %hu in the %s DST file (%s)\nMust be less than %hu\n%s",
                                       n, NOMS_RANG[r], cami.c_str(), PRIMER_PRIVAT, CAL_ACTUALITZAR));
            continue;
        }
        if (r == RANG_PRIVAT && (numero < PRIMER_PRIVAT || numero >= PRIMER_METADADES)) {
            avisos.Avisa(FormataCadena(
                "Wrong message code %hu in the %s DST file (%s)\nMust be in between [%hu,%hu)\n%s", n,
                NOMS_RANG[r], cami.c_str(), PRIMER_PRIVAT, PRIMER_METADADES, CAL_ACTUALITZAR));
            continue;
        }
        if (r == RANG_METADADES && numero < PRIMER_METADADES) {
            avisos.Avisa(FormataCadena(
                "Wrong message code %hu in the %s DST file (%s)\nMust be bigger or equal than %hu\n%s", n,
                NOMS_RANG[r], cami.c_str(), PRIMER_METADADES, CAL_ACTUALITZAR));
            continue;
        }
        definicions.push_back({nom, n});
    }
}


// Expects one message on each line, as name,"text". The comment state lives outside the loop
// because a comment may run over several lines. A line that cannot be used is reported and
// skipped.
void LlegeixMissatges(FILE* fitxer, const std::string& cami, int r, std::vector<MissatgeLlegit>& missatges,
                      AvisosCarrega& avisos)
{
    std::rewind(fitxer);
    LiniaStb linia;
    bool en_comentari = false;
    unsigned long n_linia = 0;
    while (LlegeixLinia(fitxer, linia)) {
        // Counted before any line is skipped, so that the number in a report is the line's place
        // in the file.
        ++n_linia;
        if (linia.Longitud() < 3)
            continue;
        std::string entrada = PartForaComentaris(linia.text, en_comentari);
        size_t i = 0;
        while (i < entrada.size() && EsEspaiC(entrada[i]))
            ++i;
        if (i == entrada.size())
            continue;
        size_t coma = entrada.find(',', i);
        size_t cometa = entrada.find('"', i);
        // A quote before the first comma means that the comma belongs to the text: NAME "a,b" has
        // no separator and is refused.
        if (coma == std::string::npos || (cometa != std::string::npos && cometa < coma)) {
            avisos.Avisa(FormataCadena("ERROR: Wrong line %lu in %s.", n_linia, cami.c_str()) +
                         " Missing comment token (/*) or comma (,).");
            continue;
        }
        // The name runs right up to the comma, so a blank before the comma becomes part of it and
        // the name will not match its definition.
        std::string nom = entrada.substr(i, coma - i);
        i = coma + 1;
        while (i < entrada.size() && (entrada[i] == ' ' || entrada[i] == '\t'))
            ++i;
        if (i == entrada.size() || entrada[i] != '"') {
            avisos.Avisa(FormataCadena("ERROR: Wrong line %lu form descriptor %s in %s. Missing comment token (/*) "
                                       "or quotation marks (\").",
                                       n_linia, nom.c_str(), cami.c_str()));
            continue;
        }
        std::string text;
        bool tancat = false;
        for (++i; i < entrada.size(); ++i) {
            if (entrada[i] == '"') {
                tancat = true;
                ++i;
                break;
            }
            // The backslash takes the next character with it, so \" goes into the text and does
            // not close it. A backslash at the very end of the line is copied as it is.
            if (entrada[i] == '\\' && i + 1 < entrada.size())
                text.push_back(DescodificaEscapament(entrada[++i]));
            else
                text.push_back(entrada[i]);
        }
        const auto linia_curta = static_cast<unsigned short>(n_linia);
        // A text without its closing quote is dropped. A line that was cut while reading is blamed
        // on its length, any other on the missing quote.
        if (!tancat) {
            if (linia.tallada)
                avisos.Avisa(FormataCadena("Text message too long (descriptor '%s', line: %hu) in %s message file (%s).",
                                           nom.c_str(), linia_curta, NOMS_RANG[r], cami.c_str()));
            else
                avisos.Avisa(FormataCadena(
                    "%sthe end of text message (descriptor '%s', line: %hu) in %s message file (%s).", NO_TROBO,
                    nom.c_str(), linia_curta, NOMS_RANG[r], cami.c_str()));
            continue;
        }
        // At this point i is just past the closing quote. Anything but white space after it is
        // reported, and so is a cut line, whose rest was not seen. The text itself is complete and
        // is kept.
        if (std::any_of(entrada.begin() + static_cast<std::ptrdiff_t>(i), entrada.end(),
                        [](char c) { return !(c == ' ' || c == '\t' || c == '\r' || c == '\n'); }) ||
            linia.tallada)
            avisos.Avisa(FormataCadena("There are some extra characters after the end of the message\n (descriptor "
                                       "'%s', line: %hu, message:\n%s\n) in %s message file (%s).",
                                       nom.c_str(), linia_curta, text.c_str(), NOMS_RANG[r], cami.c_str()));
        if (text.size() > LONGITUD_MAX_TEXT)
            avisos.Avisa(FormataCadena("Text message too long (descriptor '%s', line: %hu) in %s message file (%s).",
                                       nom.c_str(), linia_curta, NOMS_RANG[r], cami.c_str()));
        missatges.push_back({std::move(nom), std::move(text)});
    }
}

// The list must be sorted by name, since only neighbours are compared. A name that appears three
// times gives two reports.
template <typename T>
void AvisaNomsRepetits(const std::vector<T>& llista, int r, const std::string& cami, AvisosCarrega& avisos)
{
    for (size_t i = 1; i < llista.size(); ++i)
        if (llista[i].nom == llista[i - 1].nom)
            avisos.Avisa(FormataCadena("There are 2 equal descriptors (descriptor '%s') in %s message file (%s).",
                                       llista[i].nom.c_str(), NOMS_RANG[r], cami.c_str()));
}

// Position after the run of entries that share the name at i, in a list sorted by name. The merge
// uses the first of a run and steps over the others.
template <typename T>
size_t SaltaNom(const std::vector<T>& llista, size_t i)
{
    size_t j = i + 1;
    while (j < llista.size() && llista[j].nom == llista[i].nom)
        ++j;
    return j;
}

// Reads the texts of a range in a slot into its index (once).
void LlegeixFitxersStb(int r, int slot)
{
    RangStb& rang = DonaEstat().rang[r];
    TaulaIdiomaStb& taula = rang.slot[slot];
    // A loaded index is final until its slot is freed, so calling again neither reads the files
    // nor repeats the reports.
    if (taula.index)
        return;
    const std::string& cami_definicions = *rang.cami_definicions;
    const std::string& cami_missatges = *taula.cami_missatges;
    AvisosCarrega avisos;

    std::vector<Definicio> definicions;
    std::vector<MissatgeLlegit> missatges;
    LlegeixDefinicions(rang, r, definicions, avisos);
    LlegeixMissatges(taula.fitxer_missatges, cami_missatges, r, missatges, avisos);

    // The sort by name prepares the merge. It is a stable one so that, for a repeated name, the
    // definition and the text that come first in their files are the ones used.
    auto per_nom = [](const auto& a, const auto& b) { return a.nom < b.nom; };
    std::stable_sort(definicions.begin(), definicions.end(), per_nom);
    std::stable_sort(missatges.begin(), missatges.end(), per_nom);
    AvisaNomsRepetits(definicions, r, cami_definicions, avisos);
    AvisaNomsRepetits(missatges, r, cami_missatges, avisos);

    std::vector<EntradaIndexStb> index;
    // Each entry needs one definition and one text, so the shorter list bounds the number of
    // entries.
    index.reserve(std::min(definicions.size(), missatges.size()));
    size_t i = 0, j = 0;
    // Walks both sorted lists together, and the smaller name has no partner. With definitions A, B
    // and texts B, C, A is reported as missing from the messages file, B is joined, and C is
    // reported as missing from the definitions file.
    while (i < definicions.size() || j < missatges.size()) {
        if (j == missatges.size() || (i < definicions.size() && definicions[i].nom < missatges[j].nom)) {
            avisos.Avisa(FormataCadena("Cannot find descriptor '%s' in %s message file (%s).",
                                       definicions[i].nom.c_str(), NOMS_RANG[r], cami_missatges.c_str()));
            i = SaltaNom(definicions, i);
        } else if (i == definicions.size() || missatges[j].nom < definicions[i].nom) {
            avisos.Avisa(FormataCadena("Cannot find descriptor '%s' in %s message file (%s).",
                                       missatges[j].nom.c_str(), NOMS_RANG[r], cami_definicions.c_str()));
            j = SaltaNom(missatges, j);
        } else {
            // The text is moved out of its list. SaltaNom afterwards looks at names only, so the
            // names there must stay intact.
            EntradaIndexStb entrada{definicions[i].numero, definicions[i].nom, std::move(missatges[j].text)};
            std::string avis;
            // A refused text has already been replaced by its descriptor, and the entry is still
            // added, so the number is found and shows the name.
            if (!ComprovaMarcadors(r, entrada.id, entrada.descriptor, entrada.text, cami_missatges, avis))
                avisos.Avisa(avis);
            index.push_back(std::move(entrada));
            i = SaltaNom(definicions, i);
            j = SaltaNom(missatges, j);
        }
    }

    // CercaNumero searches by number and needs this order. Equal numbers stay in order of name,
    // and the reports after the sort depend on them being neighbours.
    std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (size_t k = 1; k < index.size(); ++k)
        if (index[k].id == index[k - 1].id)
            avisos.Avisa(FormataCadena("There are 2 equal indices (descriptor '%hu') in %s message file (%s).",
                                       index[k].id, NOMS_RANG[r], cami_definicions.c_str()));
    avisos.Tanca();
    // Stored as the last step: if memory runs out earlier, the range still counts as not loaded.
    taula.index = std::move(index);
}

// ---- slots ----

// Opens (or rewinds) the definitions files and the slot's messages files.
bool ObreFitxersSlot(int slot)
{
    for (int r = 0; r < N_RANGS; ++r) {
        RangStb& rang = DonaEstat().rang[r];
        // A range without a definitions path was not asked for at opening and is no failure.
        if (!rang.cami_definicions)
            continue;
        if (!ObreORebobina(rang.fitxer_definicions, *rang.cami_definicions)) {
            Informa(FormataCadena("%s (%s),\n", "Cannot open definitions file", rang.cami_definicions->c_str()));
            return false;
        }
        TaulaIdiomaStb& taula = rang.slot[slot];
        if (!taula.cami_missatges)
            continue;
        if (!ObreORebobina(taula.fitxer_missatges, *taula.cami_missatges)) {
            // For a private file missing in an added language the path is dropped without a
            // message here. CarregaTextsSlot then finds an open definitions file without messages
            // and refuses the slot.
            if (r == RANG_PRIVAT && slot != 0) {
                // A language is loaded whole or not at all: its loading fails below.
                taula.cami_missatges.reset();
                continue;
            }
            Informa(FormataCadena("%s (%s).\n", "Cannot open messages file", taula.cami_missatges->c_str()));
            return false;
        }
    }
    return true;
}

int TancaFitxersMissatges(int slot)
{
    int errors = 0;
    for (RangStb& rang : DonaEstat().rang)
        errors += TancaFitxer(rang.slot[slot].fitxer_missatges);
    return errors;
}

int TancaFitxersDefinicions()
{
    int errors = 0;
    for (RangStb& rang : DonaEstat().rang)
        errors += TancaFitxer(rang.fitxer_definicions);
    return errors;
}

// Whether the definitions files of every range can be opened (for an
// opening whose texts are read later), those not already seen to be.
bool DefinicionsLlegibles(const bool (&llegibles)[N_RANGS])
{
    for (int r = 0; r < N_RANGS; ++r) {
        const RangStb& rang = DonaEstat().rang[r];
        // Readability found while the paths were being worked out is not tested a second time. The
        // messages files need no test here, because a deferred opening is chosen only after all of
        // them could be read.
        if (rang.cami_definicions && !llegibles[r] && !EsLlegible(*rang.cami_definicions)) {
            Informa(FormataCadena("%s (%s),\n", "Cannot open definitions file", rang.cami_definicions->c_str()));
            return false;
        }
    }
    return true;
}

// Loads every range whose definitions file is open into the slot.
bool CarregaTextsSlot(int slot)
{
    try {
        for (int r = 0; r < N_RANGS; ++r) {
            RangStb& rang = DonaEstat().rang[r];
            if (!rang.cami_definicions || rang.fitxer_definicions == nullptr)
                continue;
            TaulaIdiomaStb& taula = rang.slot[slot];
            // A range with definitions but no messages makes the whole slot fail. Ranges loaded
            // before it stay in the slot, so a caller that gives the language up has to free it,
            // as IniciaStbL does.
            if (!taula.cami_missatges || taula.fitxer_missatges == nullptr)
                return false;
            LlegeixFitxersStb(r, slot);
        }
        return true;
    } catch (const std::bad_alloc&) {
        InformaSenseMemoria();
        return false;
    }
}

// Loads the texts of every slot in use that has them not in memory; the
// files are closed afterwards.
bool CarregaTotsIdiomesStb()
{
    // Cleared before the attempt, so that stb and EsIdDefinitStb do not start the deferred loading
    // again after a failure.
    DonaEstat().carrega_diferida = false;
    if (!Obert())
        return false;
    bool be = true;
    for (int slot = 0; slot < DonaEstat().n_slots && be; ++slot) {
        if (DonaEstat().rang[RANG_GENERAL].slot[slot].index)
            continue;
        // The messages files are closed whatever the result. The definitions files stay open
        // through the loop, where the next slot rewinds them, and are closed after it.
        be = ObreFitxersSlot(slot) && CarregaTextsSlot(slot);
        TancaFitxersMissatges(slot);
    }
    TancaFitxersDefinicions();
    return be;
}

// The general range of slot 0 answers for the whole catalogue, since loading begins with that
// range.
bool TextsEnMemoria() { return DonaEstat().rang[RANG_GENERAL].slot[0].index.has_value(); }

void AlliberaSlot(int slot)
{
    // The files must be closed first: the assignment below overwrites their pointers, and the
    // streams would stay open.
    TancaFitxersMissatges(slot);
    for (RangStb& rang : DonaEstat().rang)
        rang.slot[slot] = TaulaIdiomaStb{};
}

// Position of an entry with the number, searched from the hint (texts are
// often asked in runs of neighbouring numbers); npos when absent.
size_t CercaNumero(const std::vector<EntradaIndexStb>& index, uint16_t numero, size_t& pista)
{
    // Tries the last position and the one after it: when the last question found number 120 at
    // position 7, 120 is found again at 7 and 121 probably at 8. The number is checked at both
    // places, so a hint left from another slot or past the end costs only the binary search.
    for (size_t p : {pista, pista + 1}) {
        if (p < index.size() && index[p].id == numero) {
            pista = p;
            return p;
        }
    }
    auto it = std::lower_bound(index.begin(), index.end(), numero,
                               [](const EntradaIndexStb& e, uint16_t n) { return e.id < n; });
    if (it == index.end() || it->id != numero)
        return std::string::npos;
    pista = static_cast<size_t>(it - index.begin());
    return pista;
}

std::string TextNumeroNoTrobat(uint16_t numero, int r)
{
    const auto& cami = DonaEstat().rang[r].cami_definicions;
    return FormataCadena("%sindex message '%hu' in %s definition file (%s).\n%s", NO_TROBO, numero, NOMS_RANG[r],
                         cami ? cami->c_str() : "", CAL_ACTUALITZAR);
}

std::string TextNomesEnMemoria(const char* funcio, const std::string& argument)
{
    return FormataCadena(
        "ERROR '%s'. Internal %s() error. Function only compatible with MANTENIR_MISSATGES_EN_MEMORIA style. "
        "Please contact technical support",
        argument.c_str(), funcio);
}

// Reads one message from the definitions and messages files (open ones are
// rewound, others opened by path and closed again).
std::string LlegeixMissatgeDeFitxersStb(uint16_t numero, const std::string& cami_definicions,
                                        const std::string& cami_missatges, FILE* definicions, FILE* missatges,
                                        const char* nom_rang, bool converteix, bool informa, int rang_comprovat)
{
    auto avisa = [informa](const std::string& text) {
        if (informa)
            Informa(text);
    };
    // A null stream means that the file is opened here and must be closed here. The pointers are
    // copies, so the caller's own streams stay open, only moved.
    bool propi = definicions == nullptr;
    if (!ObreORebobina(definicions, cami_definicions)) {
        avisa(FormataCadena("%s%s definition file (%s).", NO_PUC_OBRIR, nom_rang, cami_definicions.c_str()));
        return {};
    }
    LiniaStb linia;
    std::string nom;
    bool trobat = false;
    // Looks for a # followed by a word that begins with "def", a name and a number, and stops at
    // the first line with the number asked for. Other lines are passed over without a report.
    while (!trobat && LlegeixLinia(definicions, linia)) {
        size_t coixinet = linia.text.find('#');
        if (coixinet == std::string::npos)
            continue;
        std::vector<std::string> paraules = Paraules(linia.text.substr(coixinet + 1), 3);
        unsigned long n;
        if (paraules.size() == 3 && paraules[0].starts_with("def") && LlegeixNumero(paraules[2], n) && n == numero) {
            nom = paraules[1];
            trobat = true;
        }
    }
    if (propi)
        std::fclose(definicions);
    if (!trobat) {
        avisa(FormataCadena("%sindex message '%hu' in %s definition file (%s).\n%s", NO_TROBO, numero, nom_rang,
                            cami_definicions.c_str(), CAL_ACTUALITZAR));
        return {};
    }

    propi = missatges == nullptr;
    if (!ObreORebobina(missatges, cami_missatges)) {
        avisa(FormataCadena("%s%s message file (%s).", NO_PUC_OBRIR, nom_rang, cami_missatges.c_str()));
        return {};
    }
    std::string text;
    bool en_comentari = false;
    trobat = false;
    while (!trobat && LlegeixLinia(missatges, linia)) {
        const std::string& text_linia = linia.text;
        if (linia.Longitud() < 3)
            continue;
        // Works on whole lines: a line that ends a comment is skipped with everything after the
        // mark, and a comment that opens and closes on one line does not reach the next.
        if (text_linia.find("/*") != std::string::npos)
            en_comentari = true;
        if (text_linia.find("*/") != std::string::npos) {
            en_comentari = false;
            continue;
        }
        // The name has to start in the first column. The comparison covers its length only, so the
        // character after it is tested next.
        if (en_comentari || text_linia.compare(0, nom.size(), nom) != 0)
            continue;
        // Without a comma right after it, the match may be the start of a longer name: looking for
        // "Error", the line of "Error_x" gets this far. It is reported only when it has no comma
        // at all.
        if (text_linia.size() == nom.size() || text_linia[nom.size()] != ',') {
            if (text_linia.find(',') == std::string::npos)
                avisa(FormataCadena("ERROR: Wrong line format in %s.", cami_missatges.c_str()) +
                      " Missing comment token (/*) or comma (,).");
            continue;
        }
        // Set before the quotes are checked, so a line without usable quotes gives its own report
        // and an empty text, not the report of a missing descriptor.
        trobat = true;
        size_t primera = text_linia.find('"');
        size_t darrera = text_linia.rfind('"');
        if (primera == std::string::npos)
            avisa(FormataCadena("%sthe text message (descriptor '%s', id: %hu) in %s message file (%s).", NO_TROBO,
                                nom.c_str(), numero, nom_rang, cami_missatges.c_str()));
        else if (darrera == primera)
            avisa(FormataCadena("%sthe end of text message (descriptor '%s', id: %hu) in %s message file (%s).",
                                NO_TROBO, nom.c_str(), numero, nom_rang, cami_missatges.c_str()));
        else
            text = DescodificaText(text_linia.substr(primera + 1, darrera - primera - 1));
    }
    if (propi)
        std::fclose(missatges);
    if (!trobat) {
        avisa(FormataCadena("%sdescriptor message '%s'\n(id: %hu) in %s message file (%s)\n%s", NO_TROBO,
                            nom.c_str(), numero, nom_rang, cami_missatges.c_str(), CAL_ACTUALITZAR));
        return {};
    }
    std::string avis;
    // A negative range means a catalogue of another program, whose numbers the reference table
    // does not describe.
    if (rang_comprovat >= 0 && !ComprovaMarcadors(rang_comprovat, numero, nom, text, cami_missatges, avis))
        Informa(avis);
    // The conversion comes last, so the placeholders are compared on the text as the file gives
    // it.
    if (converteix)
        ConverteixANSIaOEM(text);
    return text;
}

// Writability of a parameter file that may not exist yet: a missing file is
// made and removed again, an existing one opened for update.
bool EsEscrivible(const std::string& cami, bool avisa)
{
    const bool existia = ExisteixFitxerPlataforma(cami);
    // An existing file is opened with "r+b", which keeps its contents; "wb" would empty it.
    FILE* f = ObreFitxerPlataforma(cami, existia ? "r+b" : "wb");
    if (f != nullptr) {
        std::fclose(f);
        // A test file that cannot be removed counts as a failure too.
        if (existia || EliminaFitxerPlataforma(cami) == 0)
            return true;
    }
    if (avisa)
        MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, cami.c_str()));
    return false;
}

}  // namespace

// ---- placeholders ----


const char* DonaSignaturaReferencia(uint16_t numero)
{
    // Null when the table has no record for the number.
    const SignaturaMissatge* s = CercaSignatura(numero);
    return s ? s->placeholders : nullptr;
}

// ---- opening and closing ----

int FinalitzaStb()
{
    // The files are closed before the tables are reset, because the tables hold their pointers.
    // The result is the number of files that failed to close. It can be called when nothing is
    // open, and Inicia uses it both to start afresh and to undo a failed opening.
    int errors = TancaFitxersDefinicions();
    for (int slot = 0; slot < N_SLOTS; ++slot)
        errors += TancaFitxersMissatges(slot);
    for (RangStb& rang : DonaEstat().rang) {
        rang.cami_definicions.reset();
        for (TaulaIdiomaStb& taula : rang.slot)
            taula = TaulaIdiomaStb{};
    }
    std::fill(std::begin(DonaEstat().slot_idioma), std::end(DonaEstat().slot_idioma), SENSE_SLOT);
    DonaEstat().n_slots = 0;
    DonaEstat().idioma_actual = IDIOMA_DESCONEGUT;
    DonaEstat().privat_amb_referencia = false;
    DonaEstat().carrega_diferida = false;
    NomPrograma.clear();
    DirectoriPrograma.clear();
    return errors;
}

void ReiniciaStb()
{
    FinalitzaStb();
    // Also puts back the search hints, which FinalitzaStb leaves.
    DonaEstat() = EstatStb{};
}

namespace {

// What the platform layer reaches through its catalogue hooks.
bool CatalegObertPerPlataforma() { return DonaIdiomaStb() != IDIOMA_DESCONEGUT; }
std::string MissatgePerPlataforma(unsigned numero) { return stb(0, static_cast<uint16_t>(numero)); }
void MostraSenseMemoriaPerPlataforma() { MostraMissatgeSenseMemoria(); }

// Indexed by language code, in the same order as the codes in DonaCodiIdioma. The two lists must
// be changed together.
const char* const EXTENSIONS_IDIOMA[] = {"sca", "sus", "ses"};

// Where the catalogue was looked for, it is not: which file is missing and
// where, in words a user can act on (the catalogue cannot give them).
std::string TextCatalegAbsent(const std::vector<std::string>& camins)
{
    std::string text = NO_TROBO;
    text += "the message catalogue general.DST, which the program needs. It was looked for at:";
    for (const std::string& cami : camins)
        text += "\n  " + cami;
    return text + "\nInstall the program with its catalogues (cmake --install), or put the catalogue files "
                  "beside it.";
}

// IniciaStb with the opening messages files of a language (0-2) instead of
// the STB ones; any other value opens the STB files.
int Inicia(const std::string& cami_programa, int flags, int idioma)
{
    // Set before anything can fail. Until the opening is complete the first hook answers that
    // there is no catalogue, because DonaIdiomaStb finds no slot in use.
    GanxosCataleg = {CatalegObertPerPlataforma, MissatgePerPlataforma, DuplicaTextResolentStb,
                     MostraSenseMemoriaPerPlataforma};
    try {
        if (FinalitzaStb() != 0)
            Informa("FinalitzaStb failure.");
        // The long-path prefix has four characters: "\\?\C:\p\a.exe" becomes "C:\p\a.exe". Slashes
        // are turned round because the steps below look for "\" alone.
        std::string copia = cami_programa.starts_with("\\\\?\\") ? cami_programa.substr(4) : cami_programa;
        std::replace(copia.begin(), copia.end(), '/', '\\');
        size_t separador = copia.rfind('\\');
        std::string directori = separador == std::string::npos ? "" : copia.substr(0, separador + 1);
        // The running program's catalogues lie beside it or where an
        // installation puts them; its own catalogue with them.
        std::string cataleg_privat = copia;
        // The folder beside the program has preference. Only when its general.DST cannot be read
        // is the installed data folder tried, and then the private catalogue is looked for there
        // too, under the program's own file name.
        if (!directori.empty() && !EsLlegible(directori + "general.DST")) {
            const std::string instalades = DonaDirectoriDadesInstalades(directori);
            if (!instalades.empty()) {
                if (!EsLlegible(instalades + "\\general.DST")) {
                    Informa(TextCatalegAbsent({directori + "general.DST", instalades + "\\general.DST"}));
                    FinalitzaStb();
                    return 10;
                }
                directori = instalades + "\\";
                cataleg_privat = directori + copia.substr(separador + 1);
            }
        }

        // The definitions files found readable on the way.
        bool llegibles[N_RANGS] = {};
        RangStb& general = DonaEstat().rang[RANG_GENERAL];
        std::string cami = directori + "general.DST";
        // The messages path is made from the corrected definitions path two lines below, so both
        // files are taken from the same folder.
        llegibles[RANG_GENERAL] = TreuSubdirectoriNTLlegible(cami);
        general.cami_definicions = cami;
        general.slot[0].cami_missatges = CanviaUltims3(cami, "STB");

        if (!(flags & SENSE_STB_PRIVAT)) {
            // CanviaUltims3 needs three characters to replace.
            if (copia.size() < 3) {
                Informa("\n\aWrong file name");
                FinalitzaStb();
                return 254;
            }
            RangStb& privat = DonaEstat().rang[RANG_PRIVAT];
            std::string missatges = CanviaUltims3(cataleg_privat, "STB");
            std::string definicions = CanviaUltims3(cataleg_privat, "DST");
            // Here each of the two files drops its \NT folder by itself, so one may be found
            // inside it and the other above it.
            privat.slot[0].cami_missatges = TreuSubdirectoriNT(missatges);
            llegibles[RANG_PRIVAT] = TreuSubdirectoriNTLlegible(definicions);
            privat.cami_definicions = definicions;
            DonaEstat().privat_amb_referencia =
                IgualsSenseMajuscules(TreuExtensio(DonaNomSenseAdreca(definicions)), CATALEG_PRIVAT_REFERENCIA);
        }
        if (flags & AMB_STB_METADADES) {
            RangStb& metadades = DonaEstat().rang[RANG_METADADES];
            cami = directori + "metadata.DST";
            llegibles[RANG_METADADES] = TreuSubdirectoriNTLlegible(cami);
            metadades.cami_definicions = cami;
            metadades.slot[0].cami_missatges = CanviaUltims3(cami, "STB");
        }

        // The language's files in the opening slot when all of them can be
        // read; otherwise the STB ones, and the switch to the language
        // reports what is missing, as when the language is asked later.
        const bool idioma_demanat = idioma >= 0 && idioma <= 2;
        bool amb_idioma = idioma_demanat;
        if (amb_idioma) {
            // The new paths are collected apart and moved into the slot only when every one could
            // be read. One missing file therefore leaves the STB paths untouched and the opening
            // goes on with them.
            std::optional<std::string> camins[N_RANGS];
            for (int r = 0; r < N_RANGS && amb_idioma; ++r) {
                const auto& cami_missatges = DonaEstat().rang[r].slot[0].cami_missatges;
                if (cami_missatges) {
                    camins[r] = CanviaUltims3(*cami_missatges, EXTENSIONS_IDIOMA[idioma]);
                    amb_idioma = EsLlegible(*camins[r]);
                }
            }
            for (int r = 0; r < N_RANGS && amb_idioma; ++r)
                if (camins[r])
                    DonaEstat().rang[r].slot[0].cami_missatges = std::move(camins[r]);
        }

        // In a language whose files are all there (seen above) and with the
        // texts to be kept in memory, they are read when first needed.
        const bool diferida = amb_idioma && (flags & TANCAR_FITXERS_STB) && (flags & 4);
        // A deferred opening opens no messages file, and a missing definitions file must still
        // make it fail now and not at the first question.
        if (diferida ? !DefinicionsLlegibles(llegibles) : !ObreFitxersSlot(0)) {
            FinalitzaStb();
            return 10;
        }
        if (!diferida && (flags & TANCAR_FITXERS_STB) && (flags & 4) && !CarregaTextsSlot(0)) {
            FinalitzaStb();
            return 1;
        }
        // Without this flag the files stay open, and stb reads single messages through them.
        if (flags & TANCAR_FITXERS_STB) {
            TancaFitxersMissatges(0);
            TancaFitxersDefinicions();
        }
        if (DirectoriPrograma.empty())
            DirectoriPrograma = DonaAdreca(copia);
        if (NomPrograma.empty())
            NomPrograma = copia.substr(separador == std::string::npos ? 0 : separador + 1);
        ActualitzaConversorsJocCarac();

        std::fill(std::begin(DonaEstat().slot_idioma), std::end(DonaEstat().slot_idioma), SENSE_SLOT);
        DonaEstat().idioma_actual = IDIOMA_DESCONEGUT;
        if (amb_idioma) {
            // The files' extension tells their language.
            DonaEstat().slot_idioma[idioma] = 0;
            DonaEstat().idioma_actual = idioma;
        } else {
            // The name of an STB file does not tell its language, so the catalogue is asked for a
            // message that holds the language's name. When it matches none of the three, the
            // language stays unknown and its texts are served from slot 0 all the same.
            const std::string nom_idioma = stb(0, msg::Idioma_stb, IDIOMA_ACTUAL);
            const std::pair<const char*, int> idiomes[] = {
                {"Catal\xE0", IDIOMA_CATALA}, {"English", IDIOMA_ANGLES}, {"Castellano", IDIOMA_CASTELLA}};
            for (const auto& [nom, codi] : idiomes) {
                if (IgualsSenseMajuscules(nom_idioma, nom)) {
                    DonaEstat().slot_idioma[codi] = 0;
                    DonaEstat().idioma_actual = codi;
                }
            }
        }
        // Counted last: until now DonaIdiomaStb has answered that the language is unknown.
        DonaEstat().n_slots = 1;
        DonaEstat().carrega_diferida = diferida;
        // The result is not looked at: when the language cannot be loaded, the opening still
        // succeeds with the STB texts in slot 0.
        if (idioma_demanat && !amb_idioma)
            CanviaIdiomaStb(idioma);
        return 0;
    } catch (const std::bad_alloc&) {
        InformaSenseMemoria();
        FinalitzaStb();
        return 255;
    }
}

}  // namespace

int IniciaStb(const std::string& cami_programa, int flags) { return Inicia(cami_programa, flags, IDIOMA_ACTUAL); }

int IniciaStbEnIdioma(const std::string& cami_programa, int flags, int idioma)
{
    return Inicia(cami_programa, flags, idioma);
}

int IniciaStbL(int idioma)
{
    if (!Obert())
        return 1;
    const std::string argument = std::to_string(static_cast<unsigned short>(idioma));
    // Additional languages are kept in memory only, so the texts already in use must be there
    // first. This also completes a deferred opening.
    if (!TextsEnMemoria() && !CarregaTotsIdiomesStb()) {
        Informa(TextNomesEnMemoria("IniciaStbL", argument));
        return 1;
    }
    if (idioma < 0 || idioma > 2) {
        Informa(FormataCadena("ERROR '%s'. Internal IniciaStbL() error. Unknown language identifier", argument.c_str()));
        return 1;
    }
    // A language is loaded once, in a free slot.
    if (DonaEstat().slot_idioma[idioma] != SENSE_SLOT)
        return 0;
    if (DonaEstat().n_slots >= N_SLOTS)
        return 1;
    const int slot = DonaEstat().n_slots;
    try {
        // The paths of the new language are made from those in use, with only the extension
        // changed. A private or metadata range without texts in slot 0 is left out.
        DonaEstat().rang[RANG_GENERAL].slot[slot].cami_missatges =
            CanviaUltims3(*DonaEstat().rang[RANG_GENERAL].cami_definicions, EXTENSIONS_IDIOMA[idioma]);
        for (int r : {RANG_PRIVAT, RANG_METADADES}) {
            const TaulaIdiomaStb& primer = DonaEstat().rang[r].slot[0];
            if (primer.index && primer.cami_missatges)
                DonaEstat().rang[r].slot[slot].cami_missatges = CanviaUltims3(*primer.cami_missatges, EXTENSIONS_IDIOMA[idioma]);
        }
    } catch (const std::bad_alloc&) {
        InformaSenseMemoria();
        AlliberaSlot(slot);
        return 1;
    }
    bool be = ObreFitxersSlot(slot) && CarregaTextsSlot(slot);
    TancaFitxersMissatges(slot);
    TancaFitxersDefinicions();
    if (!be) {
        // The languages loaded before stay as they were.
        AlliberaSlot(slot);
        return 1;
    }
    ActualitzaConversorsJocCarac();
    // The language is entered after everything was loaded, so a failure leaves no reference to a
    // slot that was freed.
    DonaEstat().slot_idioma[idioma] = static_cast<uint8_t>(slot);
    ++DonaEstat().n_slots;
    return 0;
}

int CanviaIdiomaStb(int idioma)
{
    if (idioma == IDIOMA_ACTUAL)
        return 0;
    if (!Obert())
        return 1;
    if (!TextsEnMemoria() && !CarregaTotsIdiomesStb()) {
        Informa(TextNomesEnMemoria("IniciaStbL", std::to_string(static_cast<unsigned short>(idioma))));
        return 1;
    }
    if (idioma < 0 || idioma > 2)
        return 1;
    if (DonaEstat().slot_idioma[idioma] == SENSE_SLOT && IniciaStbL(idioma) != 0)
        return 1;
    const uint8_t slot = DonaEstat().slot_idioma[idioma];
    // The language is already the current one and no table has to move.
    if (slot == 0)
        return 0;
    // With Catalan in slot 0 and English in slot 1, a change to English swaps the tables of the
    // two slots in every range, then Catalan gets 1 and English gets 0. Nothing is read again.
    for (RangStb& rang : DonaEstat().rang)
        std::swap(rang.slot[0], rang.slot[slot]);
    // Must run before the new language is given slot 0, or this loop would move it as well.
    for (uint8_t& s : DonaEstat().slot_idioma)
        if (s == 0)
            s = slot;
    DonaEstat().slot_idioma[idioma] = 0;
    DonaEstat().idioma_actual = idioma;
    return 0;
}

int DonaIdiomaStb()
{
    if (DonaEstat().n_slots == 0)
        return IDIOMA_DESCONEGUT;
    // The answer comes from the slot table and not from idioma_actual, so it names the language
    // whose texts are really in slot 0.
    for (int idioma = 0; idioma < 3; ++idioma)
        if (DonaEstat().slot_idioma[idioma] == 0)
            return idioma;
    return IDIOMA_DESCONEGUT;
}

// ---- lookups ----

std::string stb(int buffer, uint16_t numero, int idioma)
{
    if (!Obert()) {
        Informa(FormataCadena("ERROR '%hu'. Description is not available because\nthe program did not call the "
                              "IniciaStb() function.\nPlease contact technical support.",
                              numero));
        return {};
    }
    // The result is not needed: if the loading fails, the range has no index and the text is read
    // from the files further down.
    if (DonaEstat().carrega_diferida)
        CarregaTotsIdiomesStb();
    if (idioma == IDIOMA_GUARDAT)
        idioma = DonaEstat().idioma_actual;
    int slot = 0;
    // Any value outside 0 to 2 means slot 0. A language not loaded yet is loaded now, and if that
    // fails the text comes in the current language.
    if (idioma >= 0 && idioma <= 2) {
        if (!TextsEnMemoria() && !CarregaTotsIdiomesStb()) {
            Informa(TextNomesEnMemoria("IniciaStbL", std::to_string(idioma)));
            return {};
        }
        if (DonaEstat().slot_idioma[idioma] != SENSE_SLOT || IniciaStbL(idioma) == 0)
            slot = DonaEstat().slot_idioma[idioma];
    }
    bool converteix;
    // The buffer number only chooses the character set: 100 and 101 follow the setting for text
    // files, the others that of the program. An unknown number is reported and still answered.
    if (buffer == 100 || buffer == 101) {
        converteix = !FitxersTXTEnANSI;
    } else {
        if (buffer != 0 && buffer != 1)
            Informa(FormataCadena("ERROR '%hu'. Description is not available due to an internal stb() error. "
                                  "Please contact technical support",
                                  numero));
        converteix = ProgramaEnOEM;
    }

    const int r = DonaRang(numero);
    RangStb& rang = DonaEstat().rang[r];
    const TaulaIdiomaStb& taula = rang.slot[slot];
    std::string text;
    if (taula.index) {
        size_t posicio = CercaNumero(*taula.index, numero, rang.pista_stb);
        if (posicio == std::string::npos)
            Informa(TextNumeroNoTrobat(numero, r));
        else
            text = (*taula.index)[posicio].text;
    } else if (r == RANG_METADADES && !rang.cami_definicions) {
        Informa(FormataCadena("ERROR: There is no metadata message file for private index message '%hu'.", numero));
    } else if (r == RANG_PRIVAT && !rang.cami_definicions) {
        Informa(FormataCadena("ERROR: There is no private missage file for private index message '%hu'.", numero));
    } else if (taula.cami_missatges) {
        // The general definitions file stands for all of them: when it is closed, null streams are
        // passed and the files are opened by their paths.
        const bool oberts = DonaEstat().rang[RANG_GENERAL].fitxer_definicions != nullptr;
        // Returns at once because the function has already converted the text. Going on to the
        // conversion below would do it twice.
        return LlegeixMissatgeDeFitxersStb(numero, *rang.cami_definicions, *taula.cami_missatges,
                                           oberts ? rang.fitxer_definicions : nullptr,
                                           oberts ? taula.fitxer_missatges : nullptr, NOMS_RANG[r], converteix,
                                           true, r);
    }
    if (converteix)
        ConverteixANSIaOEM(text);
    return text;
}

uint16_t stbDonaIDDeDescriptor(const std::string& nom)
{
    if (!TextsEnMemoria() && !CarregaTotsIdiomesStb()) {
        Informa(TextNomesEnMemoria("stbDonaIDDeDescriptor", nom));
        return ID_STB_DESCONEGUT;
    }
    // The index is sorted by number, so a name needs a walk through all entries, with case
    // respected. Ranges are searched in the order general, private, metadata, and the first match
    // wins. Slot 0 is enough, because descriptors come from the definitions and are the same in
    // each language.
    for (const RangStb& rang : DonaEstat().rang) {
        if (!rang.slot[0].index)
            continue;
        for (const EntradaIndexStb& entrada : *rang.slot[0].index)
            if (entrada.descriptor == nom)
                return entrada.id;
    }
    auto cami = [](int r) { return DonaEstat().rang[r].cami_definicions.value_or(""); };
    Informa(FormataCadena("%sdescription message '%s' neither %s, %s nor %s definition files (%s, %s, %s).\n%s",
                          NO_TROBO, nom.c_str(), NOMS_RANG[0], NOMS_RANG[1], NOMS_RANG[2], cami(0).c_str(),
                          cami(1).c_str(), cami(2).c_str(), CAL_ACTUALITZAR));
    return ID_STB_DESCONEGUT;
}

std::string stbDonaDescriptorDeID(int buffer, uint16_t numero)
{
    if (buffer != 0 && buffer != 1)
        Informa(FormataCadena("ERROR '%hu'. Description is not available due to an internal "
                              "stbDonaDescriptorDeID() error. Please contact technical support",
                              numero));
    if (!TextsEnMemoria() && !CarregaTotsIdiomesStb()) {
        Informa(FormataCadena("ERROR '%hu'. Internal stbDonaDescriptorDeID() error. Function only compatible "
                              "with MANTENIR_MISSATGES_EN_MEMORIA style. Please contact technical support",
                              numero));
        return {};
    }
    const int r = DonaRang(numero);
    RangStb& rang = DonaEstat().rang[r];
    // A range without texts ends in the same report as a number that is not defined.
    if (rang.slot[0].index) {
        size_t posicio = CercaNumero(*rang.slot[0].index, numero, rang.pista_descriptor);
        if (posicio != std::string::npos)
            return (*rang.slot[0].index)[posicio].descriptor;
    }
    Informa(TextNumeroNoTrobat(numero, r));
    return {};
}

int EsIdDefinitStb(uint16_t numero)
{
    if (DonaEstat().carrega_diferida)
        CarregaTotsIdiomesStb();
    RangStb& rang = DonaEstat().rang[DonaRang(numero)];
    // With no texts in memory the number cannot be checked here, so it counts as defined, and
    // asking stb for it will report what is missing.
    if (!rang.slot[0].index)
        return 1;
    return CercaNumero(*rang.slot[0].index, numero, rang.pista_definit) != std::string::npos ? 1 : 0;
}

std::string DonaMissatgePrivatDeFitxer(int buffer, uint16_t numero, const std::string& fitxer, int flags)
{
    try {
        if (buffer != 0 && buffer != 1) {
            Informa(FormataCadena("ERROR '%hu'. Description is not available due to an internal stb() error. "
                                  "Please contact technical support",
                                  numero));
            // Replaced by a valid number after the report, so that stb does not report the same
            // mistake again.
            buffer = 1;
        }
        // Numbers outside the private range belong to the shared catalogues, so the given file
        // plays no part in them.
        if (numero < PRIMER_PRIVAT || numero >= PRIMER_METADADES)
            return stb(buffer, numero, IDIOMA_ACTUAL);
        const std::string arrel = TreuExtensio(fitxer);
        const std::string definicions = arrel + ".dst";
        const auto& propi = DonaEstat().rang[RANG_PRIVAT].cami_definicions;
        // When the file is the open private catalogue itself, its loaded texts and language are
        // used. With bit 1 of flags set, an undefined number gives "" without the report that stb
        // would show.
        if (propi && IgualsSenseMajuscules(definicions, *propi)) {
            if ((flags & 1) && !EsIdDefinitStb(numero))
                return {};
            return stb(buffer, numero, IDIOMA_ACTUAL);
        }
        // Another program's numbers have no reference placeholders here.
        return LlegeixMissatgeDeFitxersStb(numero, definicions, arrel + ".stb", nullptr, nullptr, "", ProgramaEnOEM,
                                           !(flags & 1), -1);
    } catch (const std::bad_alloc&) {
        InformaSenseMemoria();
        return {};
    }
}

std::string DuplicaTextResolentStb(const std::string& text)
{
    try {
        if (!ComencaPerSTB(text))
            return text;
        // "STB#Nom" gives the text of the message Nom. An unknown name is reported by the search
        // and then comes back as "Nom", without the mark.
        std::string nom = text.substr(4);
        uint16_t numero = stbDonaIDDeDescriptor(nom);
        return numero == ID_STB_DESCONEGUT ? nom : stb(0, numero, IDIOMA_ACTUAL);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return {};
    }
}

int TradueixMenuStb(Menu menu)
{
    try {
        // A negative count is the failure of the menu call. An empty menu passes through the loop
        // untouched and counts as done.
        int n = DonaNombreElementsMenu(menu);
        if (n < 0)
            return 1;
        for (int i = 0; i < n; ++i) {
            InfoElementMenu info;
            if (DonaInfoElementMenu(menu, i, info) != 0)
                return 1;
            // Separators are passed over, and an item whose name is unknown keeps its text.
            if (!(info.tipus & MFT_SEPARATOR) && ComencaPerSTB(info.text)) {
                uint16_t numero = stbDonaIDDeDescriptor(info.text.substr(4));
                if (numero != ID_STB_DESCONEGUT && CanviaTextElementMenu(menu, i, stb(0, numero, IDIOMA_ACTUAL)) != 0)
                    return 1;
            }
            // Submenus are translated by the same function, whether or not the item that opens
            // them was a reference. The first failure ends the work, and items changed before it
            // keep their new text.
            if (info.submenu != nullptr && TradueixMenuStb(info.submenu) != 0)
                return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// ---- languages ----

std::string DonaCodiIdioma(int idioma)
{
    // The position is the language code, as in EXTENSIONS_IDIOMA.
    static const char* const CODIS[] = {"CAT", "ENG", "SPA"};
    return idioma >= 0 && idioma <= 2 ? CODIS[idioma] : "";
}

int DonaIdiomaDeCodi(const std::string& codi)
{
    for (int idioma = 0; idioma < 3; ++idioma)
        if (IgualsSenseMajuscules(codi, DonaCodiIdioma(idioma)))
            return idioma;
    return IDIOMA_DESCONEGUT;
}

std::string TriaTextSegonsIdioma(const std::string& catala, const std::string& castella, const std::string& angles)
{
    // Catalan serves for its own code and also when the language is unknown or no catalogue is
    // open.
    switch (DonaIdiomaStb()) {
    case IDIOMA_ANGLES: return angles;
    case IDIOMA_CASTELLA: return castella;
    default: return catala;
    }
}

// ---- message references ----

int InicialitzaReferenciaMissatge(ReferenciaMissatge& referencia)
{
    referencia = ReferenciaMissatge{};
    return 0;
}

int CopiaReferenciaMissatge(ReferenciaMissatge& desti, const ReferenciaMissatge& font)
{
    try {
        desti = font;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

std::string DonaTextReferenciaMissatge(const ReferenciaMissatge& referencia)
{
    // The text is looked up at each call and not kept in the reference, so the same reference
    // follows a change of language.
    switch (referencia.tipus) {
    case ReferenciaMissatge::NUMERO: return stb(0, referencia.numero, IDIOMA_ACTUAL);
    case ReferenciaMissatge::NOM: return stb(0, stbDonaIDDeDescriptor(referencia.text), IDIOMA_ACTUAL);
    case ReferenciaMissatge::LITERAL: return referencia.text;
    default: return {};
    }
}

int ComparaReferenciesMissatge(const ReferenciaMissatge& a, const ReferenciaMissatge& b)
{
    try {
        // Compares the texts in the current language, ignoring case, and not how the references
        // are made: a number and a literal with the same words are equal. As with strcmp, 0 means
        // equal; running out of memory gives 1.
        return IgualsSenseMajuscules(DonaTextReferenciaMissatge(a), DonaTextReferenciaMissatge(b)) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

void AlliberaReferenciaMissatge(ReferenciaMissatge& referencia) { referencia = ReferenciaMissatge{}; }

// ---- support files ----

std::string& TreuSubdirectoriNT(std::string& cami)
{
    // Changes the caller's string and gives the same one back, so that the call can stand inside
    // an expression. Whether the file was readable is not passed on.
    TreuSubdirectoriNTLlegible(cami);
    return cami;
}

std::string TrobaFitxerAuxiliar(const std::string& nom, const std::string& directori_programa,
                                const char* directori_alternatiu)
{
    try {
        // The places are tried in order: the alternative folder, the name as given, the program's
        // folder and the installed data folder. The first existing file wins.
        if (directori_alternatiu != nullptr && *directori_alternatiu != '\0') {
            std::string cami = nom;
            if (AfegeixAdrecaANom(directori_alternatiu, cami, true)) {
                cami = DonaCamiAbsolut(cami);
                if (!cami.empty() && ExisteixFitxerPlataforma(cami))
                    return cami;
            }
        }
        if (ExisteixFitxerPlataforma(nom)) {
            std::string cami = DonaCamiAbsolut(nom);
            // If no absolute path can be made, the name as given is still good, since the file was
            // found with it.
            return cami.empty() ? nom : cami;
        }
        std::string cami = nom;
        if (directori_programa.empty() || !AfegeixAdrecaANom(directori_programa, cami, false))
            return cami;
        TreuSubdirectoriNT(cami);
        // The running program's support files may lie where an installation
        // puts them.
        if (!ExisteixFitxerPlataforma(cami)) {
            const std::string instalades = DonaDirectoriDadesInstalades(directori_programa);
            std::string instalat = nom;
            if (!instalades.empty() && AfegeixAdrecaANom(instalades, instalat, false) &&
                ExisteixFitxerPlataforma(instalat))
                return instalat;
        }
        // Nothing was found. The path in the program's folder is given back all the same, so the
        // caller must be ready for a file that does not exist.
        return cami;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return {};
    }
}

std::string DonaFitxerParametresPrograma(const std::string& nom, const std::string& directori, bool avisa)
{
    std::string cami = nom + ".par";
    AfegeixAdrecaANom(directori, cami, false);
    // The cache must not keep a copy of a file that may be given up for another.
    EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    // The file beside the program is preferred and the temporary folder is the second choice. If
    // there is no temporary folder either, the first path is returned although it could not be
    // written.
    if (!EsEscrivible(cami, avisa)) {
        std::string temporal = DonaDirectoriTemporalAmbAvis();
        if (!temporal.empty()) {
            cami = nom + ".par";
            AfegeixAdrecaANom(temporal, cami, false);
        }
    }
    // The path may now be the temporary one, so the cache has to let go of that file too.
    EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    return cami;
}
