/*
 * Answers the program's message boxes and beeps through one of three front ends: fixed default
 * answers, a script, or questions at the terminal. ORVALIS_IU picks the front end at the first
 * call that needs it, and the choice then holds until ReiniciaIU. QuadreMissatge turns the type
 * flags into a button list and a default index, gets a button id from the front end, and adds the
 * box with its answer to the transcript. An answer of 0 stands for no answer and raises the error
 * count, which shares one state object with the mode and the terminal streams.
 */
#include "plataforma/iu.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/cp1252.h"
#include "base/majuscules.h"
#include "missatges/general.h"
#include "plataforma/cataleg.h"
#include "plataforma/entorn.h"
#include "plataforma/finestres.h"
#include "plataforma/finestres_intern.h"
#include "plataforma/guio.h"
#include "plataforma/noms.h"
#include "plataforma/noms_text.h"
#include "plataforma/transcripcio.h"

namespace {

// The streams are borrowed: nothing here closes them. `llegit` tells a mode already chosen from
// the initial value of `mode`.
struct EstatIU {
    bool llegit = false;
    FrontEndIU mode = FrontEndIU::defecte;
    std::string valor;  // ORVALIS_IU as given
    int errors = 0;
    std::FILE* entrada = nullptr;  // nullptr: stdin / stdout
    std::FILE* sortida = nullptr;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatIU& Estat()
{
    static EstatIU* const estat = new EstatIU;
    return *estat;
}

// `nom` is the fallback for when the catalogue gives an empty text for `missatge`.
struct Boto {
    int resposta;
    unsigned missatge;  // its name at the terminal
    const char* nom;    // in English
};
const Boto boto_ok{IDOK, msg::Boto_terminal_D_acord, "OK"}, boto_cancel{IDCANCEL, msg::Boto_terminal_Cancela, "Cancel"},
    boto_abort{IDABORT, msg::Boto_terminal_Avorta, "Abort"},
    boto_retry{IDRETRY, msg::Boto_terminal_Reintenta, "Retry"},
    boto_ignore{IDIGNORE, msg::Boto_terminal_Ignora, "Ignore"}, boto_yes{IDYES, msg::Boto_terminal_Si, "Yes"},
    boto_no{IDNO, msg::Boto_terminal_No, "No"};

// Never returns an empty list: a type not named here gets the OK button alone, so indexing with
// the default button is always valid.
std::vector<Boto> Botons(unsigned tipus)
{
    switch (tipus & MB_TYPEMASK) {
    case MB_OKCANCEL: return {boto_ok, boto_cancel};
    case MB_ABORTRETRYIGNORE: return {boto_abort, boto_retry, boto_ignore};
    case MB_YESNOCANCEL: return {boto_yes, boto_no, boto_cancel};
    case MB_YESNO: return {boto_yes, boto_no};
    case MB_RETRYCANCEL: return {boto_retry, boto_cancel};
    default: return {boto_ok};
    }
}

// The default button; one beyond the buttons falls back to the first.
size_t BotoDefecte(unsigned tipus, size_t nombre)
{
    // The default-button flags go up in steps of 0x100, so MB_DEFBUTTON2 (0x100) gives index 1.
    // MB_DEFBUTTON3 on a yes/no box gives 2, which is not below 2, and so becomes 0.
    size_t i = (tipus & MB_DEFMASK) >> 8;
    return i < nombre ? i : 0;
}

// Fixed words for the transcript, kept apart from the catalogue texts that the terminal shows.
const char* NomIcona(unsigned tipus)
{
    switch (tipus & MB_ICONMASK) {
    case MB_ICONERROR: return "error";
    case MB_ICONQUESTION: return "pregunta";
    case MB_ICONWARNING: return "avis";
    case MB_ICONINFORMATION: return "informacio";
    default: return "cap";
    }
}

}  // namespace

FrontEndIU DonaFrontEndIU()
{
    if (Estat().llegit)
        return Estat().mode;
    // Set before the work below, so a nested call returns at once instead of starting the script
    // again.
    Estat().llegit = true;
    Estat().valor = DonaCamiEntorn("ORVALIS_IU");
    if (Estat().valor.empty())
        Estat().mode = isatty(STDIN_FILENO) ? FrontEndIU::terminal : FrontEndIU::defecte;
    else if (Estat().valor == "terminal")
        Estat().mode = FrontEndIU::terminal;
    else if (Estat().valor == "defecte")
        Estat().mode = FrontEndIU::defecte;
    else if (Estat().valor.rfind("guio:", 0) == 0 && Estat().valor.size() > 5) {
        // The prefix has 5 characters: "guio:prova.txt" opens "prova.txt", while a bare "guio:"
        // fails the size test and ends as desconegut.
        Estat().mode = FrontEndIU::guio;
        IniciaGuio(Estat().valor.substr(5));
    } else
        Estat().mode = FrontEndIU::desconegut;
    return Estat().mode;
}

namespace {

std::string DescripcioQuadre(const std::string& titol, const std::string& text)
{
    return "a box [" + titol + "] \"" + text + "\"";
}

int RespostaGuio(const std::string& titol, const std::string& text, const std::vector<Boto>& botons)
{
    const EntradaGuio* entrada = TreuEntradaGuio("quadre", DescripcioQuadre(titol, text));
    if (!entrada)
        return 0;
    // The text is compared before the answer is used, so an answer written for one box is not
    // given to another.
    if (!CoincideixTextGuio(entrada->text, text)) {
        FallaGuio(*entrada, "expects a box with \"" + entrada->text + "\", but the program shows " +
                                DescripcioQuadre(titol, text));
        return 0;
    }
    // The scripted answer counts only if this box has that button: IDYES for an OK/Cancel box is
    // reported as a failure and gives 0.
    int resposta = DonaRespostaGuio(entrada->resposta);
    for (const Boto& b : botons)
        if (b.resposta == resposta)
            return resposta;
    FallaGuio(*entrada, "answers " + entrada->resposta + ", which is not a button of " +
                            DescripcioQuadre(titol, text));
    return 0;
}

std::string NomIconaTerminal(unsigned tipus)
{
    switch (tipus & MB_ICONMASK) {
    case MB_ICONERROR: return TextIU(msg::Icona_terminal_error, "error");
    case MB_ICONQUESTION: return TextIU(msg::Icona_terminal_pregunta, "question");
    case MB_ICONWARNING: return TextIU(msg::Icona_terminal_avis, "warning");
    case MB_ICONINFORMATION: return TextIU(msg::Icona_terminal_informacio, "information");
    default: return "";
    }
}

// Asks again until the reply names a button; returns 0 only when no line can be read.
int RespostaTerminal(const std::string& titol, const std::string& text, unsigned tipus,
                     const std::vector<Boto>& botons, size_t defecte)
{
    const std::string icona = NomIconaTerminal(tipus);
    // The box's files as the Linux paths a person would type.
    EscriuTerminalUtf8(Cp1252AUtf8("\n-- " + titol + (icona.empty() ? "" : " [" + icona + "]") + " --\n") +
                       TextProgramaATerminal(text) + "\n");
    std::vector<std::string> noms;
    for (const Boto& b : botons)
        noms.push_back(DonaNomResposta(b.resposta));
    for (;;) {
        std::string linia;
        // A yes/no box whose default is the second button reads "1) Yes  2) No *" with the English
        // names.
        for (size_t i = 0; i < botons.size(); ++i)
            linia += (i ? "  " : "") + std::to_string(i + 1) + ") " + noms[i] + (i == defecte ? " *" : "");
        EscriuTerminal(linia + "\n");
        std::string r;
        if (!DemanaLiniaTerminal(r))
            return 0;
        if (r.empty())
            return botons[defecte].resposta;
        // The first match wins: when two names share a first letter, the letter picks the earlier
        // button and the later one needs its number.
        for (size_t i = 0; i < botons.size(); ++i) {
            const bool numero = r == std::to_string(i + 1);
            // A letter matches as Windows folds 1252 letters: accented ones too.
            const bool lletra = r.size() == 1 && ComencaNomFitxer(noms[i], r);
            if (numero || lletra)
                return botons[i].resposta;
        }
        EscriuTerminal(TextIU(msg::Ajuda_terminal_quadre,
                              "Answer with a number, a button's first letter, or Enter for the one marked *.") +
                       "\n");
    }
}

}  // namespace

int QuadreMissatge(Finestra, const std::string& text, const std::string& titol, unsigned tipus)
{
    // Comes first because it also fills `valor`, which the desconegut case prints.
    const FrontEndIU mode = DonaFrontEndIU();
    const std::vector<Boto> botons = Botons(tipus);
    const size_t defecte = BotoDefecte(tipus, botons.size());
    int resposta = 0;
    switch (mode) {
    case FrontEndIU::defecte: resposta = botons[defecte].resposta; break;
    case FrontEndIU::guio: resposta = RespostaGuio(titol, text, botons); break;
    case FrontEndIU::terminal: resposta = RespostaTerminal(titol, text, tipus, botons, defecte); break;
    case FrontEndIU::desconegut:
        std::fprintf(stderr, "orvalis: ORVALIS_IU=%s is not terminal, defecte or guio:FILE; the box has no answer\n",
                     Estat().valor.c_str());
        break;
    }
    if (resposta == 0)
        ++Estat().errors;

    std::string noms;
    for (const Boto& b : botons)
        noms.append(noms.empty() ? "" : " ").append(NomRespostaGuio(b.resposta));
    // Written after the answer is known and in every mode, so boxes left without an answer are
    // recorded too.
    AfegeixTranscripcio({"quadre",
                         {{"titol", titol},
                          {"icona", NomIcona(tipus)},
                          {"text", text},
                          {"botons", noms},
                          {"resposta", NomRespostaGuio(resposta)}}});
    return resposta;
}

// The terminal matches first letters against this result. An id outside the seven buttons, such as
// 0, gets its script name.
std::string DonaNomResposta(int resposta)
{
    for (const Boto& b : {boto_ok, boto_cancel, boto_abort, boto_retry, boto_ignore, boto_yes, boto_no})
        if (b.resposta == resposta) {
            const std::string nom = MissatgeCataleg(b.missatge);
            return EtiquetaSenseAcceleradors(nom.empty() ? b.nom : nom);
        }
    return NomRespostaGuio(resposta);
}

void AvisSonor(unsigned tipus)
{
    if (DonaFrontEndIU() == FrontEndIU::terminal) {
        std::FILE* sortida = Estat().sortida ? Estat().sortida : stdout;
        std::fputc('\a', sortida);
        // No newline follows the bell, so without the flush it could wait in the buffer.
        std::fflush(sortida);
    }
    AfegeixTranscripcio({"so", {{"icona", NomIcona(tipus)}}});
}

Finestra DonaFinestraActiva() { return nullptr; }

int DonaErrorsIU() { return Estat().errors; }

void ReiniciaIU()
{
    // Also clears the error count and the terminal streams, so PosaFluxosTerminalIU has to be
    // called after this, not before.
    Estat() = EstatIU{};
    ReiniciaGuio();
    ReiniciaTranscripcio();
    ReiniciaFinestres();
}

// A null stream brings back stdin or stdout. The choice of front end still tests the process's
// standard input, not `entrada`.
void PosaFluxosTerminalIU(std::FILE* entrada, std::FILE* sortida)
{
    Estat().entrada = entrada;
    Estat().sortida = sortida;
}

std::FILE* DonaEntradaTerminalIU() { return Estat().entrada ? Estat().entrada : stdin; }

std::FILE* DonaSortidaTerminalIU() { return Estat().sortida ? Estat().sortida : stdout; }

void ComptaErrorIU() { ++Estat().errors; }
