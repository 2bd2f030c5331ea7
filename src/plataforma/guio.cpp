/*
 * Plays a script of prepared answers to the dialogs a program shows, one entry for each, in file
 * order. IniciaGuio only stores the file name; the first request for an entry, or for the count of
 * those left, reads and checks the whole script. TreuEntradaGuio then hands out entries in turn,
 * while CoincideixTextGuio compares texts and FallaGuio records a mismatch. They share one
 * EstatGuio, whose trencat flag, once set, refuses further entries until ReiniciaGuio.
 */
#include "plataforma/guio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/marca_utf8.h"
#include "plataforma/cataleg.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace {

struct EstatGuio {
    std::string fitxer;
    bool carregat = false;
    bool trencat = false;  // a failure happened: the script is out of step
    // TreuEntradaGuio returns pointers into this vector, so it must not grow or shrink once
    // entries are handed out.
    std::vector<EntradaGuio> entrades;
    size_t seguent = 0;
    bool comparant = false;  // a catalogue text is being fetched for a match
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatGuio& Estat()
{
    static EstatGuio* const estat = new EstatGuio;
    return *estat;
}

const struct {
    const char* nom;
    int valor;
} respostes[] = {{"IDOK", IDOK},         {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY},
                 {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},       {"IDNO", IDNO}};

// Messages are held in code page 1252 and become UTF-8 only here; the file name is printed as
// given.
void Informa(const std::string& missatge)
{
    std::fprintf(stderr, "orvalis: script %s: %s\n", Estat().fitxer.c_str(), Cp1252AUtf8(missatge).c_str());
}

std::string TreuEscapes(const std::string& text)
{
    std::string resultat;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            resultat += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            resultat += text[i];
        }
    }
    return resultat;
}

bool EsTipusEntrada(const std::string& tipus)
{
    return tipus == "quadre" || tipus == "dialeg" || tipus == "carpeta" || tipus == "fitxer";
}

bool Carrega()
{
    if (Estat().fitxer.empty()) {
        Informa("there is no script: ORVALIS_IU is not guio:FILE");
        return false;
    }
    // Opened as every input is: only a regular file (a FIFO would hold the
    // run), never through another user's link, read up to its size.
    std::string text;
    if (LlegeixFitxerLinux(Estat().fitxer, text) != 0) {
        Informa(std::string("cannot read the script: ") +
                (errno == ERROR_FITXER_NO_REGULAR ? "it is no regular file"
                 : errno == ERROR_ENLLAC_ALIE     ? "a link another user made"
                                                  : std::strerror(errno)));
        return false;
    }
    std::istringstream f(text);
    std::string linia;
    int numero = 0;
    while (std::getline(f, linia)) {
        ++numero;
        if (numero == 1)
            SaltaMarcaUtf8(linia);
        if (!linia.empty() && linia.back() == '\r')
            linia.pop_back();
        if (linia.find('\r') != std::string::npos) {
            // Lines ended by CR alone would run together into one.
            Informa("line " + std::to_string(numero) + " holds a carriage return: lines end with LF or CR LF");
            return false;
        }
        // Only a '#' in the first column starts a comment; an indented one is a detail line.
        // Comments are skipped before the encoding check, but not before the carriage return
        // check.
        if (linia.empty() || linia[0] == '#')
            continue;
        const std::string utf8 = linia;
        linia = Utf8ACp1252(utf8);
        if (Cp1252AUtf8(linia) != utf8) {
            // Anything else would turn into '?' and match the wrong text.
            Informa("line " + std::to_string(numero) +
                    " is not UTF-8 text, or holds characters that code page 1252 lacks");
            return false;
        }
        // An indented line belongs to the entry above it. Leading blanks go, trailing ones stay,
        // and a line of blanks alone is skipped.
        if (linia[0] == ' ' || linia[0] == '\t') {
            size_t inici = linia.find_first_not_of(" \t");
            if (inici == std::string::npos)
                continue;
            if (Estat().entrades.empty()) {
                Informa("line " + std::to_string(numero) + ": a detail line before any entry");
                return false;
            }
            Estat().entrades.back().detalls.push_back(linia.substr(inici));
            continue;
        }
        EntradaGuio entrada;
        entrada.linia = numero;
        // "quadre IDYES Save it?" splits into kind, answer and the rest as text. Two blanks after
        // the kind leave the answer empty, which is refused below.
        size_t blanc = linia.find(' ');
        entrada.tipus = linia.substr(0, blanc);
        if (blanc != std::string::npos) {
            size_t fi = linia.find(' ', blanc + 1);
            entrada.resposta = linia.substr(blanc + 1, fi == std::string::npos ? fi : fi - blanc - 1);
            if (fi != std::string::npos)
                entrada.text = TreuEscapes(linia.substr(fi + 1));
        }
        if (!EsTipusEntrada(entrada.tipus)) {
            Informa("line " + std::to_string(numero) + ": \"" + entrada.tipus +
                    "\" is not quadre, dialeg, carpeta or fitxer (an entry is KIND ANSWER [TEXT], one blank apart)");
            return false;
        }
        if (entrada.resposta.empty()) {
            Informa("line " + std::to_string(numero) + ": the " + entrada.tipus +
                    " entry has no answer (an entry is KIND ANSWER [TEXT], one blank apart)");
            return false;
        }
        // Checked while loading, so a mistyped answer stops the script before any entry is used.
        if (DonaRespostaGuio(entrada.resposta) < 0) {
            Informa("line " + std::to_string(numero) + ": \"" + entrada.resposta + "\" is not an answer");
            return false;
        }
        Estat().entrades.push_back(std::move(entrada));
    }
    if (f.bad()) {
        Informa("cannot read the script");
        return false;
    }
    for (const EntradaGuio& e : Estat().entrades)
        if (e.tipus == "quadre" && !e.detalls.empty()) {
            // They would be passed over without a word.
            Informa("line " + std::to_string(e.linia) + ": a box takes no detail lines");
            return false;
        }
    return true;
}

// Matches text against a catalogue format whose placeholders stand for any run
// of characters.
bool CoincideixFormat(const std::string& format, size_t f, const std::string& text, size_t t)
{
    while (f < format.size()) {
        if (format[f] == '%' && f + 1 < format.size() && format[f + 1] != '%') {
            // The placeholder ends at its conversion letter, so flags, width and length as in
            // "%-5ld" are passed over. With no such letter, the rest of the format counts as
            // placeholder.
            size_t fi = format.find_first_of("diouxXeEfFgGaAcsp", f + 1);
            if (fi == std::string::npos)
                fi = format.size() - 1;
            // Tries every length for the run, the empty one included. For "Row %d of %d" and "Row
            // 3 of 12", the empty run fails at '3', one character lets " of " match, and the last
            // placeholder grows until the text is used up.
            for (size_t u = t; u <= text.size(); ++u)
                if (CoincideixFormat(format, fi + 1, text, u))
                    return true;
            return false;
        }
        size_t pas = format[f] == '%' ? 2 : 1;  // "%%" is one '%'
        if (t >= text.size() || text[t] != format[f])
            return false;
        f += pas;
        ++t;
    }
    return t == text.size();
}

void AsseguraCarregat()
{
    if (Estat().carregat)
        return;
    // Set before the attempt, so a script that failed to load is not read and reported again.
    Estat().carregat = true;
    if (!Carrega()) {
        Estat().trencat = true;
        Estat().entrades.clear();
    }
}

}  // namespace

void IniciaGuio(const std::string& fitxer)
{
    // The reset comes first because it wipes the file name as well.
    ReiniciaGuio();
    Estat().fitxer = fitxer;
}

const EntradaGuio* TreuEntradaGuio(const std::string& tipus, const std::string& descripcio)
{
    if (Estat().comparant) {
        // The catalogue reported a problem while a text was being matched:
        // that report is no step of the script.
        Informa("no answer for " + descripcio + ", shown while a catalogue text was fetched");
        return nullptr;
    }
    DonaFrontEndIU();
    if (!Estat().trencat)
        AsseguraCarregat();
    if (Estat().trencat) {
        Informa("no answer for " + descripcio + " (the script failed before)");
        return nullptr;
    }
    if (Estat().seguent >= Estat().entrades.size()) {
        Estat().trencat = true;
        Informa("the script has no more entries, but the program shows " + descripcio);
        return nullptr;
    }
    // The entry is used up even when its kind turns out wrong. The pointer returned holds until
    // ReiniciaGuio.
    const EntradaGuio& entrada = Estat().entrades[Estat().seguent++];
    if (entrada.tipus != tipus) {
        FallaGuio(entrada, "expects a " + entrada.tipus + ", but the program shows " + descripcio);
        return nullptr;
    }
    return &entrada;
}

void FallaGuio(const EntradaGuio& entrada, const std::string& motiu)
{
    Estat().trencat = true;
    Informa("line " + std::to_string(entrada.linia) + ": " + motiu);
}

bool CoincideixTextGuio(const std::string& patro, const std::string& text)
{
    // '@' and one to five digits, such as "@1203", name a catalogue text that must match as a
    // whole. Any other pattern need only occur somewhere in the text, so an empty one matches
    // everything.
    if (patro.size() > 1 && patro.size() <= 6 && patro[0] == '@' && patro.find_first_not_of("0123456789", 1) == std::string::npos) {
        unsigned long numero = std::stoul(patro.substr(1));
        if (numero > 0xFFFF || !HiHaCatalegObert())
            return false;
        Estat().comparant = true;
        std::string format = MissatgeCataleg(static_cast<unsigned>(numero));
        Estat().comparant = false;
        return !format.empty() && CoincideixFormat(format, 0, text, 0);
    }
    return text.find(patro) != std::string::npos;
}

// Names are matched exactly, case included, then plain numbers. Nine digits at most keep std::stoi
// within int; -1 means the word is no answer.
int DonaRespostaGuio(const std::string& paraula)
{
    for (const auto& r : respostes)
        if (paraula == r.nom)
            return r.valor;
    if (!paraula.empty() && paraula.size() <= 9 && paraula.find_first_not_of("0123456789") == std::string::npos)
        return std::stoi(paraula);
    return -1;
}

std::string NomRespostaGuio(int resposta)
{
    for (const auto& r : respostes)
        if (resposta == r.valor)
            return r.nom;
    return std::to_string(resposta);
}

// Loads the script if nothing has asked for an entry yet, so an unused script counts in full. One
// that failed to load counts 0, as its entries were dropped.
int DonaEntradesPendentsGuio()
{
    DonaFrontEndIU();
    if (Estat().fitxer.empty())
        return 0;
    AsseguraCarregat();
    return Estat().seguent < Estat().entrades.size() ? static_cast<int>(Estat().entrades.size() - Estat().seguent) : 0;
}

void ReiniciaGuio() { Estat() = EstatGuio{}; }
