/*
 * Takes options out of a command line by blanking them in place, and keeps what they say in state
 * shared by the library: working folder, log file and the mode flags. One extraction routine
 * serves every option; the general reader calls it in a fixed order because names are matched as
 * plain substrings. The rest writes text files: the tail of an overlong line moves to a temporary
 * file, and a command becomes a small batch file. Write failures are caught both at the write and
 * at the close.
 */
#include "general/opcions.h"

#include <algorithm>
#include <cstdio>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/proces.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

namespace {

// Counts one place that is never filled, so an option's value has at most 259 characters.
constexpr int MIDA_VALOR_OPCIO = 260;

// Takes an option with its value the way every library option is taken.
bool TreuOpcio(std::string& linia, const char* opcio, std::string& valor)
{
    return TreuOpcioLiniaOrdres(linia, opcio, false, true, &valor, MIDA_VALOR_OPCIO, false) != 0;
}

// Writes the text into a file; false when it cannot be written whole.
bool EscriuTot(FILE* f, const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

}  // namespace

int TreuOpcioLiniaOrdres(std::string& linia, const std::string& opcio, bool majuscules, bool fi_opcio,
                         std::string* valor, int mida_valor, bool digits)
{
    // The first match anywhere in the line counts, even inside a word. Callers must therefore ask
    // for a longer name before a shorter one that begins it.
    size_t inici = majuscules ? linia.find(opcio) : CercaSubcadenaSenseMajuscules(linia, opcio);
    if (inici == std::string::npos)
        return 0;
    std::fill_n(linia.begin() + static_cast<std::ptrdiff_t>(inici), opcio.size(), ' ');
    if (!valor || mida_valor <= 0)
        return 1;

    valor->clear();
    const size_t maxim = static_cast<size_t>(mida_valor) - 1;
    size_t i = inici + opcio.size();
    // Moves one character from the line to the value. It advances i itself, so the loops below
    // have no step of their own.
    auto pren = [&](char c) {
        *valor += c;
        linia[i++] = ' ';
    };
    if (digits) {
        while (i < linia.size() && linia[i] >= '0' && linia[i] <= '9' && valor->size() < maxim)
            pren(linia[i]);
    } else if (i < linia.size() && linia[i] == '"') {
        // Both quotes belong to the value; room is kept for the closing one.
        size_t tancament = linia.find('"', i + 1);
        size_t fi = tancament == std::string::npos ? linia.size() : tancament;
        // With maxim 5 and the text "abcdef" in quotes, this takes the opening quote and abc, and
        // the closing quote makes five. The closing quote is blanked in the line too, while def
        // stays there.
        while (i < fi && valor->size() + 1 < maxim)
            pren(linia[i]);
        if (tancament != std::string::npos && valor->size() < maxim) {
            linia[tancament] = ' ';
            *valor += '"';
        }
    } else {
        // With fi_opcio the option's first character starts the next option,
        // unless it is doubled.
        const char separador = opcio.empty() ? '\0' : opcio[0];
        // For "/LOG=" followed by a//b/SAC, the value takes a, blanks one slash of the pair, takes
        // the other and b, then stops at the single slash. The value is "a/b" and "/SAC" stays for
        // a later call.
        while (i < linia.size() && !EsBlanc(linia[i]) && valor->size() < maxim) {
            if (fi_opcio && separador && linia[i] == separador) {
                if (i + 1 >= linia.size() || linia[i + 1] != separador)
                    break;
                linia[i++] = ' ';
            }
            pren(linia[i]);
        }
    }
    return 1;
}

int PosaDirectoriTreball(std::string& linia)
{
    std::string valor;
    std::string directori;
    // The second form is tried only when the first is absent; both leave the value in valor.
    if (TreuOpcio(linia, "/DT=", valor) || TreuOpcio(linia, "/DT", valor)) {
        TreuTotesLesCometes(valor);
        directori = DonaCamiAbsolut(valor);
        if (directori.empty())
            return 1;
        TreuSeparadorFinal(directori);
    } else {
        directori = DonaDirectoriActualPlataforma();
        if (directori.empty())
            return 1;
    }
    // Reached only with a folder in hand, so a failure above leaves the earlier working folder in
    // place.
    DirectoriTreball = directori;
    return 0;
}

int LlegeixOpcionsGenerals(std::string& linia)
{
    // The result is dropped: without a folder the remaining options are still read.
    PosaDirectoriTreball(linia);
    // The "=" forms go first, so that "/MUT" does not take the start of "/MUT=".
    std::string valor;
    if (TreuOpcio(linia, "/MUT=", valor)) {
        ModeMut = 1;
        PosaFitxerLog(DonaCamiPrograma(), valor);
    }
    // Text joined to the bare option is taken out of the line with it and then ignored.
    if (TreuOpcio(linia, "/MUT", valor))
        ModeMut = 1;
    if (TreuOpcio(linia, "/LOG=", valor) || TreuOpcio(linia, "/LOG", valor))
        PosaFitxerLog(DonaCamiPrograma(), valor);
    if (TreuOpcio(linia, "/SAC=", valor)) {
        ModeSAC = 1;
        PosaFitxerLog(DonaCamiPrograma(), valor);
    }
    if (TreuOpcio(linia, "/SAC", valor))
        ModeSAC = 1;
    return 0;
}

// Drops the working folder and the log file name; the mode flags keep their values.
void AlliberaOpcionsGenerals()
{
    DirectoriTreball.reset();
    NomFitxerLog.reset();
}

// With maxim 10 and tall 4, "prog a b c d" has 12 characters: the file gets "a b c d" and the line
// becomes "prog @" and the path. A line of exactly maxim characters is left alone.
int PassaArgumentsAFitxer(std::string& linia, size_t tall, size_t maxim)
{
    if (linia.size() <= maxim)
        return 1;
    std::string cua = tall < linia.size() ? linia.substr(tall + 1) : std::string();
    std::string fitxer = CreaNomFitxerTemporal("ARG", ".TMP");
    if (fitxer.empty())
        return 0;
    FILE* f = ObreFitxerPlataforma(fitxer, "wt");
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s, fitxer.c_str()));
        EliminaFitxerPlataforma(fitxer);
        return 0;
    }
    bool be = EscriuTot(f, ConverteixANSIaOEM(cua)) && EscriuTot(f, " /ARG" + fitxer + "\n");
    // Output is buffered, so a full disk may show only when the close flushes it.
    if (std::fclose(f) != 0)
        be = false;
    if (!be) {
        // The line stays whole, so the caller loses nothing.
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        EliminaFitxerPlataforma(fitxer);
        return 0;
    }
    // The line is cut only after the file is complete. A tall beyond the end keeps the whole line
    // and gives an empty tail.
    linia.resize(std::min(tall, linia.size()));
    linia += " @" + fitxer;
    return 1;
}

int EscriuFitxerBat(const std::string& ordre, const std::string& fitxer, const char* mode)
{
    const std::string text = "@echo off\n" + ordre + "\n";
    // A replaced file goes through the one replacement routine, so a failed
    // write leaves the old file as it was.
    if (!mode || mode[0] == 'w') {
        // Set once the callback runs with a file to write to, which tells a failed write from a
        // file that could not be opened and so picks the message.
        bool comencat = false;
        const int r = ReemplacaFitxer(fitxer, [&](FILE* f) {
            comencat = true;
            return EscriuTot(f, text);
        });
        if (r != 0) {
            MostraMissatgeError(
                FormataStb(comencat ? msg::Error_escriptura_fitxer_s : msg::No_puc_obrir_s, fitxer.c_str()));
            return 0;
        }
        return 1;
    }
    FILE* f = ObreFitxerPlataforma(fitxer, mode);
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
        return 0;
    }
    // Here the text goes straight into the opened file, so a failed write may leave part of it
    // there.
    bool be = EscriuTot(f, text);
    if (std::fclose(f) != 0)
        be = false;
    if (!be) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        return 0;
    }
    return 1;
}
