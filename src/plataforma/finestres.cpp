/*
 * Keeps window records, a queue of posted messages and an in-memory picture per main window, and
 * carries the user interface's text to and from the terminal. A class is registered first, then a
 * window is created from it. Sent messages run the window's procedure at once, while posted ones
 * wait until one of the three queue loops takes them and sends them the same way. Painting runs
 * between a begin and an end call, and the end call records the picture in the transcript. The
 * queue, the windows and the progress line share one state, which a reset empties.
 */
#include "plataforma/finestres.h"

#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include "base/cadenes.h"
#include "missatges/general.h"
#include "plataforma/biblioteca_zlib.h"
#include "plataforma/cataleg.h"
#include "plataforma/entorn.h"
#include "plataforma/finestres_intern.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/transcripcio.h"

namespace {

struct EstatFinestres {
    std::vector<ClasseFinestra> classes;
    // Records stay until a reset, so a handle kept after its window is gone
    // still reads as "not alive" rather than as freed memory.
    std::vector<std::unique_ptr<FinestraPlataforma>> finestres;
    // First in, first out. WM_QUIT with a null window is the quit request; other entries are for a
    // window.
    std::deque<MissatgeCua> cua;
    // Paints finished since the last reset; the number goes into the name of the image file.
    int pintures = 0;
    // True while the cursor stands at the end of a progress line that has no line end yet.
    bool linia_progres_oberta = false;
    size_t llargada_progres = 0;  // columns of the progress line last written
    bool lectura_interrompuda = false;  // the last terminal read ended by a signal
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatFinestres& Estat()
{
    static EstatFinestres* const estat = new EstatFinestres;
    return *estat;
}

bool Viva(Finestra f) { return f != nullptr && f->viva; }

// Names match whatever their case. The pointer leads into the vector, so it holds only until the
// next class is registered; CreaFinestra copies what it needs before it sends any message.
const ClasseFinestra* TrobaClasse(const std::string& nom)
{
    for (const ClasseFinestra& c : Estat().classes)
        if (MajusculesNomFitxer(c.nom) == MajusculesNomFitxer(nom))
            return &c;
    return nullptr;
}

intptr_t Despatxa(const MissatgeCua& m)
{
    // The window may have died after the message was posted; such a message is dropped, and so is
    // one posted to no window.
    if (!Viva(m.finestra))
        return 0;
    return EnviaMissatge(m.finestra, m.missatge, m.w, m.l);
}

// The windows due for painting get WM_PAINT; a procedure that does not
// paint is not asked again until the window is invalidated anew.
bool PintaPendents()
{
    bool pintat = false;
    // Walked by index because a procedure may create windows while it paints, which can move the
    // vector's storage. The records themselves stay where they are.
    for (size_t i = 0; i < Estat().finestres.size(); ++i) {
        Finestra f = Estat().finestres[i].get();
        if (!Viva(f) || f->tipus != TipusFinestra::principal || !f->visible || !f->invalida)
            continue;
        EnviaMissatge(f, WM_PAINT, 0, 0);
        // An invalidation made while the procedure was running is cleared here too.
        f->invalida = false;
        pintat = true;
    }
    return pintat;
}

// Beside the transcript, in its folder held since it was checked.
std::string NomFitxerPintura(int numero)
{
    // An empty name tells AcabaPintura to write no image. With transcript "t.log", paint 3 gives
    // "t.log.pintura3.ppm".
    if (DonaCarpetaTranscripcio() < 0 || DonaNomTranscripcio().empty())
        return "";
    return DonaNomTranscripcio() + ".pintura" + std::to_string(numero) + ".ppm";
}

}  // namespace

// The state owns the record; the handle is a plain pointer that stays good while the list grows,
// until ReiniciaFinestres.
Finestra NovaFinestra(TipusFinestra tipus)
{
    Estat().finestres.push_back(std::make_unique<FinestraPlataforma>());
    Finestra f = Estat().finestres.back().get();
    f->tipus = tipus;
    return f;
}

// Marks the window dead without sending WM_DESTROY, unlike DestrueixFinestra, and for a window of
// any type.
void TancaFinestra(Finestra finestra)
{
    if (finestra)
        finestra->viva = false;
}

int RegistraClasseFinestra(const ClasseFinestra& classe)
{
    // A name that differs from a registered one only by case counts as a duplicate. Requiring a
    // procedure here lets CridaProcediment call a main window's without a test.
    if (classe.nom.empty() || !classe.procediment || TrobaClasse(classe.nom))
        return 0;
    Estat().classes.push_back(classe);
    return 1;
}

Finestra CreaFinestra(const std::string& classe, const std::string& titol, unsigned estil, int, int, int amplada,
                      int alcada, Finestra propietaria, ParametreL parametre)
{
    const ClasseFinestra* c = TrobaClasse(classe);
    // The position is ignored. A size of zero passes; the upper bound keeps an image within 16384
    // x 16384 x 3 = 805306368 bytes, which fits the 32-bit length given to zlib.
    if (!c || amplada < 0 || alcada < 0 || amplada > 16384 || alcada > 16384)
        return nullptr;
    Finestra f = NovaFinestra(TipusFinestra::principal);
    f->classe = c->nom;
    f->procediment = c->procediment;
    f->estil = estil;
    f->text = titol;
    f->pare = propietaria;
    f->fons_blanc = c->fons_blanc;
    f->amplada = amplada;
    f->alcada = alcada;
    // Sent once the fields are filled, since the procedure may read them. A result of -1 refuses
    // the window, which still gets WM_DESTROY.
    if (EnviaMissatge(f, WM_CREATE, 0, parametre) == -1) {
        DestrueixFinestra(f);
        return nullptr;
    }
    // The procedure may have destroyed its own window during WM_CREATE without returning -1.
    return Viva(f) ? f : nullptr;
}

void MostraFinestra(Finestra finestra, int ordre)
{
    if (!Viva(finestra) || finestra->tipus != TipusFinestra::principal)
        return;
    const bool abans = finestra->visible;
    finestra->visible = ordre != SW_HIDE;
    // Only the change from hidden to visible asks for a paint; showing a visible window again
    // leaves its picture alone.
    if (finestra->visible && !abans) {
        finestra->invalida = true;
        finestra->esborra_fons = true;
    }
}

// Paints now, ahead of whatever is queued, where PintaPendents waits for an empty queue.
void ActualitzaFinestra(Finestra finestra)
{
    if (Viva(finestra) && finestra->tipus == TipusFinestra::principal && finestra->visible && finestra->invalida) {
        EnviaMissatge(finestra, WM_PAINT, 0, 0);
        finestra->invalida = false;
    }
}

void InvalidaFinestra(Finestra finestra)
{
    if (!Viva(finestra) || finestra->tipus != TipusFinestra::principal)
        return;
    finestra->invalida = true;
    finestra->esborra_fons = true;
}

int DestrueixFinestra(Finestra finestra)
{
    if (!Viva(finestra) || finestra->tipus != TipusFinestra::principal)
        return 0;
    // Sent before the window is marked dead, because EnviaMissatge delivers nothing to a dead one.
    EnviaMissatge(finestra, WM_DESTROY, 0, 0);
    finestra->viva = false;
    return 1;
}

bool EsFinestraViva(Finestra finestra) { return Viva(finestra); }

bool PosaTextFinestra(Finestra finestra, const std::string& text)
{
    if (!Viva(finestra))
        return false;
    const bool canvia = finestra->text != text;
    finestra->text = text;
    // A control that is part of a progress line has its owner's line redrawn, and only when the
    // text really changes, so repeated equal values print nothing.
    if (canvia && finestra->linia_progres)
        RedibuixaLiniaProgres(finestra->pare);
    return true;
}

std::string DonaTextFinestra(Finestra finestra) { return Viva(finestra) ? finestra->text : ""; }

void PosaDadesFinestra(Finestra finestra, intptr_t dades)
{
    if (Viva(finestra))
        finestra->dades = dades;
}

intptr_t DonaDadesFinestra(Finestra finestra) { return Viva(finestra) ? finestra->dades : 0; }

namespace {

intptr_t CridaProcediment(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l)
{
    switch (finestra->tipus) {
    case TipusFinestra::principal: return finestra->procediment(finestra, missatge, w, l);
    case TipusFinestra::dialeg:
        return finestra->procediment_dialeg ? finestra->procediment_dialeg(finestra, missatge, w, l) : 0;
    case TipusFinestra::control: return ProcedimentControl(finestra, missatge, w, l);
    default: return 0;
    }
}

// What is left of a message whose procedure ran out of memory. A dialog ends
// as if cancelled, so that its caller gives up in order; a main window whose
// state is now unknown ends the program (exit code 1), unless it was being
// created: then CreaFinestra fails.
intptr_t AcabaSenseMemoria(Finestra finestra, unsigned missatge)
{
    MostraSenseMemoriaCataleg();
    if (finestra->tipus == TipusFinestra::dialeg) {
        // A dialog that had already ended keeps the result it chose.
        if (!finestra->acabat) {
            finestra->acabat = true;
            finestra->resultat = IDCANCEL;
        }
        return 1;
    }
    if (missatge == WM_CREATE)
        return -1;
    // The quit joins the end of the queue, so messages posted earlier are still delivered before
    // BucleMissatges returns 1.
    PosaMissatgeSortida(1);
    return 0;
}

}  // namespace

// Runs the procedure on the caller's stack and returns its result, 0 for a dead window. Queued
// messages pass through here as well, so the test for life and the handling of exhausted memory
// cover both ways.
intptr_t EnviaMissatge(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l)
{
    if (!Viva(finestra))
        return 0;
    // Procedures are called as the system calls them: no exception leaves one.
    try {
        return CridaProcediment(finestra, missatge, w, l);
    } catch (const std::bad_alloc&) {
        return AcabaSenseMemoria(finestra, missatge);
    }
}

bool PosaMissatgeCua(Finestra finestra, unsigned missatge, ParametreW w, ParametreL l)
{
    // A null window is accepted, but Despatxa drops its message unless it is the quit. Life is
    // tested again on delivery.
    if (finestra != nullptr && !Viva(finestra))
        return false;
    Estat().cua.push_back({finestra, missatge, w, l});
    return true;
}

// The code survives the trip through the unsigned parameter: -1 posted here is -1 again when
// BucleMissatges returns it.
void PosaMissatgeSortida(int codi) { Estat().cua.push_back({nullptr, WM_QUIT, static_cast<ParametreW>(codi), 0}); }

int BucleMissatges()
{
    for (;;) {
        // Painting waits until the queue is empty, so posted messages come before WM_PAINT. With
        // nothing queued and nothing to paint the loop would spin for ever, hence the -1.
        if (Estat().cua.empty() && !PintaPendents() && Estat().cua.empty()) {
            std::fprintf(stderr, "orvalis: the message loop has nothing left to do and no quit message\n");
            return -1;
        }
        if (Estat().cua.empty())
            continue;
        // Copied and removed before delivery, because the procedure may post more or run a loop of
        // its own over this same queue.
        MissatgeCua m = Estat().cua.front();
        Estat().cua.pop_front();
        if (m.missatge == WM_QUIT && m.finestra == nullptr)
            return static_cast<int>(static_cast<intptr_t>(m.w));
        Despatxa(m);
    }
}

// Serves the queue for a caller waiting on a dialog, until `atura` says stop, the work runs out or
// a quit comes up. The condition is tested before each message, so none is taken once it holds.
void ServeixCua(bool (*atura)(Finestra), Finestra dialeg)
{
    for (;;) {
        if (atura(dialeg))
            return;
        if (Estat().cua.empty()) {
            // A paint that posted something keeps the loop going; one that posted nothing ends it.
            if (!PintaPendents() || Estat().cua.empty())
                return;
            continue;
        }
        if (Estat().cua.front().missatge == WM_QUIT && Estat().cua.front().finestra == nullptr)
            return;  // the loop that owns the thread takes it
        MissatgeCua m = Estat().cua.front();
        Estat().cua.pop_front();
        Despatxa(m);
    }
}

// Delivers what is queued for one window and its controls, leaving other messages, the quit among
// them, in their place and order.
void ServeixCuaFinestra(Finestra finestra)
{
    auto es_seva = [finestra](const MissatgeCua& m) {
        return m.finestra != nullptr && (m.finestra == finestra ||
                                         (m.finestra->tipus == TipusFinestra::control && m.finestra->pare == finestra));
    };
    for (;;) {
        // The search starts again from the front after each delivery: the procedure may have
        // changed the queue, which makes old iterators useless, and what it posted to this window
        // is served too.
        auto it = Estat().cua.begin();
        while (it != Estat().cua.end() && !es_seva(*it))
            ++it;
        if (it == Estat().cua.end())
            return;
        MissatgeCua m = *it;
        Estat().cua.erase(it);
        Despatxa(m);
    }
}

intptr_t ProcedimentPerDefecte(Finestra finestra, unsigned missatge, ParametreW, ParametreL)
{
    switch (missatge) {
    case WM_CLOSE: DestrueixFinestra(finestra); return 0;
    // An empty paint still counts: it takes a number and, with a transcript, leaves a record.
    case WM_PAINT: AcabaPintura(finestra, ComencaPintura(finestra)); return 0;
    default: return 0;
    }
}

namespace {

// The image is seen only through the transcript: without one nothing is
// drawn, and no half-megabyte is touched for it. It is made, in the window's
// background, when it is first painted. True when it was made now.
bool FesImatge(Finestra finestra)
{
    // Three bytes per pixel: a 400 x 300 window takes 360000 bytes.
    const size_t mida = static_cast<size_t>(finestra->amplada) * static_cast<size_t>(finestra->alcada) * 3;
    if (finestra->imatge.size() == mida || !HiHaTranscripcio())
        return false;
    finestra->imatge.assign(mida, finestra->fons_blanc ? 255 : 0);
    return true;
}

}  // namespace

// Returns a context that the caller must hand to AcabaPintura, which frees it; null for a dead
// window or one that is not a main window.
ContextPintura* ComencaPintura(Finestra finestra)
{
    if (!Viva(finestra) || finestra->tipus != TipusFinestra::principal)
        return nullptr;
    const bool feta = FesImatge(finestra);
    // Without an erase the old pixels and texts stay, and the procedure draws over them. An image
    // made just now already has its background, so only the texts need clearing.
    if (finestra->esborra_fons) {
        if (!feta)
            std::fill(finestra->imatge.begin(), finestra->imatge.end(), finestra->fons_blanc ? 255 : 0);
        finestra->textos.clear();
    }
    finestra->esborra_fons = false;
    auto* context = new ContextPintura;
    context->finestra = finestra;
    context->paleta = DonaPaletaPerDefecte();
    return context;
}

void AcabaPintura(Finestra finestra, ContextPintura* context)
{
    if (!context)
        return;
    // Freed before the test for life, since the procedure may have destroyed the window in the
    // middle of its paint.
    delete context;
    if (!Viva(finestra))
        return;
    finestra->invalida = false;
    // Counted even without a transcript, so file numbers follow the paints done and not the files
    // written.
    const int numero = ++Estat().pintures;
    if (!HiHaTranscripcio())
        return;  // the image's checksum is for the transcript alone
    const FuncionsZlib* zlib = BibliotecaZlib();  // without zlib the CRC reads 0
    const uLong crc = zlib ? zlib->crc32(0L, finestra->imatge.data(), static_cast<uInt>(finestra->imatge.size())) : 0;
    char text_crc[16];
    std::snprintf(text_crc, sizeof text_crc, "%08lx", static_cast<unsigned long>(crc));
    RegistreTranscripcio registre{"pintura",
                                  {{"finestra", finestra->text},
                                   {"mida", std::to_string(finestra->amplada) + "x" + std::to_string(finestra->alcada)},
                                   {"crc", text_crc}}};
    const std::string nom = NomFitxerPintura(numero);
    // A failed write only leaves the "ppm" field out; the paint is recorded all the same.
    if (!nom.empty() &&
        EscriuPPM(DonaCarpetaTranscripcio(), nom, finestra->amplada, finestra->alcada, finestra->imatge) == 0)
        registre.camps.push_back({"ppm", nom});
    AfegeixTranscripcio(registre);
}

bool EscriuTextContext(ContextPintura* context, int x, int y, const std::string& text)
{
    if (!context || !Viva(context->finestra))
        return false;
    Finestra f = context->finestra;
    // One text is kept per exact position: writing "8" and then "9" at 10,20 leaves "9". This is
    // what DonaTextPintat looks up.
    auto t = std::find_if(f->textos.begin(), f->textos.end(), [&](const auto& p) { return p.x == x && p.y == y; });
    if (t == f->textos.end())
        f->textos.push_back({x, y, text});
    else
        t->text = text;
    AfegeixTranscripcio({"text",
                         {{"finestra", f->text}, {"posicio", std::to_string(x) + "," + std::to_string(y)}, {"text", text}}});
    return true;
}

std::string DonaTextPintat(Finestra finestra, int x, int y)
{
    if (!Viva(finestra))
        return {};
    for (const auto& t : finestra->textos)
        if (t.x == x && t.y == y)
            return t.text;
    return {};
}

// Frees every record, so handles from before must not be used again, not even with EsFinestraViva.
// Classes must be registered anew, and paint numbers start again from 1.
void ReiniciaFinestres() { Estat() = EstatFinestres{}; }

// The catalogue's text is used with the terminal front end, the English one otherwise or when the
// catalogue has none. Both must take the same arguments in the same order, and strings go in as C
// strings.
std::string TextIU(unsigned numero, const char* angles, ...)
{
    std::string format;
    if (DonaFrontEndIU() == FrontEndIU::terminal)
        format = MissatgeCataleg(numero);
    if (format.empty())
        format = angles;
    va_list arguments;
    va_start(arguments, angles);
    std::string text = FormataCadenaV(format.c_str(), arguments);
    va_end(arguments);
    return text;
}

std::string EtiquetaSenseAcceleradors(const std::string& text)
{
    std::string etiqueta;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&Desa" gives "Desa" and "A && B" gives "A & B"; a lone '&' at the very end is kept.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;  // "&&" shows one '&'; "&x" shows x
        etiqueta += text[i];
    }
    return etiqueta;
}

void DescartaTecleigPendent()
{
    std::FILE* entrada = DonaEntradaTerminalIU();
    // Only a terminal: a file or pipe of answers holds lines meant for later.
    const int fd = fileno(entrada);
    if (fd < 0 || !isatty(fd))
        return;
    // Typed text can wait in two places, the stream's buffer and the terminal driver's queue, and
    // both must be emptied.
    __fpurge(entrada);
    tcflush(fd, TCIFLUSH);
}

bool LlegeixLiniaTerminal(std::string& linia)
{
    std::FILE* entrada = DonaEntradaTerminalIU();
    for (;;) {
        std::fflush(DonaSortidaTerminalIU());
        std::string utf8;
        int c;
        // Cleared so that an EINTR left by an earlier call is not taken for an interrupted read.
        errno = 0;
        while ((c = std::fgetc(entrada)) != EOF && c != '\n')
            utf8 += static_cast<char>(c);
        // A signal (Ctrl-C) breaks the wait: the read fails with EINTR.
        Estat().lectura_interrompuda = c == EOF && std::ferror(entrada) && errno == EINTR;
        // The error mark would otherwise stay on the stream after the signal.
        if (Estat().lectura_interrompuda)
            std::clearerr(entrada);
        // What was typed before an interruption is thrown away, but a last line that ends without
        // a line feed still counts as an answer.
        if (c == EOF && (utf8.empty() || Estat().lectura_interrompuda))
            return false;
        if (!utf8.empty() && utf8.back() == '\r')
            utf8.pop_back();
        linia = Utf8ACp1252(utf8);
        // Converting back must give the same bytes; a letter such as "ł", which code page 1252
        // lacks, does not, and the line is asked for again.
        if (Cp1252AUtf8(linia) == utf8)
            return true;
        // A '?' in place of what was typed would reach names and files.
        EscriuTerminal(TextIU(msg::Terminal_no_es_pot_fer_s, "That cannot be done: %s.",
                              TextIU(msg::Terminal_linia_no_1252,
                                     "the line is not UTF-8 text, or holds characters that code page 1252 lacks")
                                  .c_str()) +
                       "\n");
        // The rest of a pasted text goes with the refused line. Answers from a file or pipe are
        // kept, and the next line is tried.
        DescartaTecleigPendent();
        EscriuTerminal("> ");
    }
}

bool DemanaLiniaTerminal(std::string& linia)
{
    // What was typed before the question was shown does not answer it.
    DescartaTecleigPendent();
    EscriuTerminal("> ");
    if (!LlegeixLiniaTerminal(linia)) {
        const std::string motiu =
            Estat().lectura_interrompuda
                ? TextIU(msg::Terminal_pregunta_interrompuda, "Interrupted: the question has no answer.")
                : TextIU(msg::Terminal_entrada_acabada, "The terminal's input has ended: the question has no answer.");
        // On a line of its own after the prompt and the "^C" the terminal echoed.
        std::fprintf(stderr, "%sorvalis: %s\n", Estat().lectura_interrompuda ? "\n" : "", Cp1252AUtf8(motiu).c_str());
        return false;
    }
    while (!linia.empty() && (linia.back() == ' ' || linia.back() == '\t'))
        linia.pop_back();
    // A blank line is already empty here and stays so: it returns true with an empty text, unlike
    // ended input, which returns false.
    linia.erase(0, linia.find_first_not_of(" \t"));
    return true;
}

void EscriuNoEsPotFerTerminal(const std::string& motiu)
{
    EscriuTerminal(TextIU(msg::Terminal_no_es_pot_fer_s, "That cannot be done: %s.", motiu.c_str()) + "\n");
}

void EscriuTerminalUtf8(const std::string& text)
{
    std::FILE* sortida = DonaSortidaTerminalIU();
    // Ends an open progress line first, so that ordinary text starts on a line of its own.
    if (Estat().linia_progres_oberta)
        std::fputc('\n', sortida);
    Estat().linia_progres_oberta = false;
    std::fputs(text.c_str(), sortida);
    std::fflush(sortida);
}

void EscriuTerminal(const std::string& text) { EscriuTerminalUtf8(Cp1252AUtf8(text)); }

void EscriuLiniaProgresTerminal(const std::string& text)
{
    std::FILE* sortida = DonaSortidaTerminalIU();
    std::string en_pantalla = text;
    // A line wider than the terminal would wrap, and "\r" would then redraw
    // only its last row.
    winsize mida{};
    // Cut while one byte is still one character, so no UTF-8 sequence is split. At 80 columns a
    // text of 95 characters becomes 79, leaving the last column free. When the width is unknown
    // the text stays whole.
    if (ioctl(fileno(sortida), TIOCGWINSZ, &mida) == 0 && mida.ws_col > 1 && en_pantalla.size() >= mida.ws_col)
        en_pantalla.resize(mida.ws_col - 1u);
    std::string linia = Cp1252AUtf8(en_pantalla);
    // Blanks over what is left of a longer line ("100%" going back to "0%").
    const size_t llargada = en_pantalla.size();  // one column per character of 1252
    // From "100%" to "0%" two blanks are added.
    if (Estat().linia_progres_oberta && llargada < Estat().llargada_progres)
        linia.append(Estat().llargada_progres - llargada, ' ');
    std::fprintf(sortida, "\r%s", linia.c_str());
    std::fflush(sortida);
    Estat().linia_progres_oberta = true;
    // The length without the blanks, as they leave nothing for the next line to cover.
    Estat().llargada_progres = llargada;
}

void InformaFrontEnd(const std::string& motiu)
{
    std::fprintf(stderr, "orvalis: %s\n", Cp1252AUtf8(motiu).c_str());
    ComptaErrorIU();
}

// Splits at the first blank; without one the whole text is the verb and the rest is empty.
// `detall` must be a different string from both results, which are written before it has been read
// to the end.
void SeparaDetallGuio(const std::string& detall, std::string& verb, std::string& resta)
{
    const size_t blanc = detall.find(' ');
    verb = detall.substr(0, blanc);
    resta.clear();
    if (blanc == std::string::npos)
        return;
    const std::string cru = detall.substr(blanc + 1);
    for (size_t i = 0; i < cru.size(); ++i) {
        // One pass from left to right, so an escaped backslash followed by "n" gives a backslash
        // and an "n", not a line break. A backslash before any other character stays as it is.
        if (cru[i] == '\\' && i + 1 < cru.size() && (cru[i + 1] == 'n' || cru[i + 1] == '\\')) {
            resta += cru[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            resta += cru[i];
        }
    }
}

bool TreuIdentificador(std::string& text, int& id)
{
    size_t fi = 0;
    // Six digits at most, which keeps std::stoi within range; a seventh makes the whole text fail.
    while (fi < text.size() && fi < 6 && text[fi] >= '0' && text[fi] <= '9')
        ++fi;
    if (fi == 0 || (fi < text.size() && text[fi] >= '0' && text[fi] <= '9'))
        return false;
    id = std::stoi(text.substr(0, fi));
    // "12 Desa" gives 12 and "Desa", and "12x" gives 12 and "x". Just one blank is dropped, and on
    // failure neither argument is changed.
    text = fi < text.size() && text[fi] == ' ' ? text.substr(fi + 1) : text.substr(fi);
    return true;
}

// Puts a text between quotes on a single line. SeparaDetallGuio undoes the escapes for line breaks
// and backslashes, but leaves an escaped quote as it stands.
std::string CitaTextTranscripcio(const std::string& text)
{
    std::string r = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The CR of a CR LF pair is skipped so that the pair gives one "\n"; a CR alone gives one
        // too.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r')
            r += "\\n";
        else if (c == '\\' || c == '"')
            r += std::string("\\") + c;
        else
            r += c;
    }
    return r + "\"";
}
