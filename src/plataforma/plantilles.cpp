/*
 * Turns the text of a dialog template into a PlantillaDialeg, one line at a time, and finds that
 * text by template name. CarregaPlantillaDialeg takes it from the table given to
 * RegistraPlantillesIncrustades or from a .dlg file, passes it to AnalitzaPlantillaDialeg and
 * prints to stderr why a load failed. The parser splits off the first word of each line and hands
 * the rest to helpers that consume it word by word; the first error ends the parse. The registered
 * table is the one piece of changing state, so it must be set before a load that relies on it.
 */
#include "plataforma/plantilles.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "plataforma/carpetes_programa.h"
#include "plataforma/entorn.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

// Read both ways: LlegeixControl goes from word to kind, NomTipusControl from kind to word. A kind
// without a row here cannot be written in a template and is named "?".
const struct {
    TipusControl tipus;
    const char* nom;
} noms_tipus[] = {
    {TipusControl::estatic, "estatic"}, {TipusControl::marc, "marc"},       {TipusControl::edit, "edit"},
    {TipusControl::boto, "boto"},       {TipusControl::casella, "casella"}, {TipusControl::radio, "radio"},
    {TipusControl::llista, "llista"},   {TipusControl::combo, "combo"},     {TipusControl::progres, "progres"},
    {TipusControl::imatge, "imatge"},   {TipusControl::llistavista, "llistavista"},
};

// Accepts 1 to 64 ASCII letters, digits or underscores, whatever the locale.
// CarregaPlantillaDialeg relies on this to build a file name, since no separator or dot gets
// through.
bool EsIdentificador(const std::string& nom)
{
    if (nom.empty() || nom.size() > 64)
        return false;
    for (char c : nom)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Splits off the next blank-separated word.
std::string TreuParaula(std::string& resta)
{
    size_t inici = resta.find_first_not_of(" \t");
    if (inici == std::string::npos) {
        resta.clear();
        return "";
    }
    size_t fi = resta.find_first_of(" \t", inici);
    std::string paraula = resta.substr(inici, fi == std::string::npos ? fi : fi - inici);
    // The blank after the word stays in resta; the next call skips it. With " 12 boto" the call
    // returns "12" and leaves " boto".
    resta = fi == std::string::npos ? "" : resta.substr(fi);
    return paraula;
}

// A text as the file writes it: "literal", STB#Name, or nothing.
bool LlegeixText(std::string resta, std::string& text, std::string& error)
{
    size_t inici = resta.find_first_not_of(" \t");
    // No text is valid and gives an empty one, so a control may end after its options.
    if (inici == std::string::npos) {
        text.clear();
        return true;
    }
    resta = resta.substr(inici);
    while (!resta.empty() && (resta.back() == ' ' || resta.back() == '\t'))
        resta.pop_back();
    // The reference is kept whole, prefix included; nothing is looked up here.
    if (resta.rfind("STB#", 0) == 0) {
        if (!EsIdentificador(resta.substr(4))) {
            error = "\"" + resta + "\" is no message name";
            return false;
        }
        text = resta;
        return true;
    }
    // The size test matters for a lone quote, which is both first and last character and would
    // otherwise pass as a literal.
    if (resta.size() < 2 || resta.front() != '"' || resta.back() != '"') {
        error = "a text is a literal between double quotes or STB# and a message name";
        return false;
    }
    std::string literal;
    for (size_t i = 1; i + 1 < resta.size(); ++i) {
        char c = resta[i];
        if (c == '\\') {
            // The last character is the closing quote, so a backslash just before it has nothing
            // to escape. In "ab\" (5 characters) the backslash is at 3, and 3 + 2 reaches the
            // size.
            if (i + 2 >= resta.size()) {
                error = "the text ends in a lone backslash";
                return false;
            }
            char d = resta[++i];
            if (d == 'n')
                literal += '\n';
            else if (d == '\\' || d == '"')
                literal += d;
            else {
                error = std::string("unknown escape \\") + d;
                return false;
            }
        } else if (c == '"') {
            error = "a double quote inside the text must be written \\\"";
            return false;
        } else {
            literal += c;
        }
    }
    // Converted only once the escapes are resolved. Scanning the UTF-8 by bytes works because a
    // quote or backslash byte never occurs inside a multibyte character.
    text = Utf8ACp1252(literal);
    return true;
}

// Decimal digits only, so signs and blanks are refused. At most nine digits (999999999) fit a
// 32-bit long, which keeps std::stol from throwing. valor is already overwritten when the range
// test fails.
bool LlegeixEnter(const std::string& text, long minim, long maxim, long& valor)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    valor = std::stol(text);
    return valor >= minim && valor <= maxim;
}

// Expects the identifier, the kind, any options in any order, then the text. On failure control
// may be partly filled; the caller drops it.
bool LlegeixControl(std::string resta, ControlPlantilla& control, std::string& error)
{
    long id = 0;
    std::string paraula = TreuParaula(resta);
    if (!LlegeixEnter(paraula, 0, 0xFFFF, id)) {
        error = "\"" + paraula + "\" is no control identifier (0-65535)";
        return false;
    }
    control.id = static_cast<int>(id);
    paraula = TreuParaula(resta);
    bool conegut = false;
    for (const auto& t : noms_tipus)
        if (paraula == t.nom) {
            control.tipus = t.tipus;
            conegut = true;
        }
    if (!conegut) {
        error = "\"" + paraula + "\" is no kind of control";
        return false;
    }
    for (;;) {
        // The word is taken from a copy so that, when it opens the text, resta still holds that
        // text whole: for ' grup "Two words"' the loop stops with ' "Two words"' left.
        std::string copia = resta;
        paraula = TreuParaula(copia);
        if (paraula.empty() || paraula[0] == '"' || paraula.rfind("STB#", 0) == 0)
            break;
        resta = copia;
        long limit = 0;
        if (paraula == "defecte")
            control.defecte = true;
        else if (paraula == "grup")
            control.grup = true;
        else if (paraula == "inactiu")
            control.inactiu = true;
        else if (paraula == "amagat")
            control.amagat = true;
        else if (paraula == "marcat")
            control.marcat = true;
        else if (paraula == "nomes-lectura")
            control.nomes_lectura = true;
        else if (paraula == "multilinia")
            control.multilinia = true;
        else if (paraula == "sense-prefix")
            control.sense_prefix = true;
        else if (paraula == "linia-progres")
            control.linia_progres = true;
        else if (paraula.rfind("limit=", 0) == 0 && LlegeixEnter(paraula.substr(6), 1, 1 << 20, limit))
            control.limit = static_cast<size_t>(limit);
        else if (paraula.rfind("imatge=", 0) == 0 && EsIdentificador(paraula.substr(7)))
            control.imatge = paraula.substr(7);
        else {
            error = "\"" + paraula + "\" is no option";
            return false;
        }
    }
    if (control.defecte && control.tipus != TipusControl::boto) {
        error = "only a push button can be the default one";
        return false;
    }
    return LlegeixText(resta, control.text, error);
}

// Holds the caller's pointer without copying the table, so the array must outlive every load.
struct PlantillesPrograma {
    const PlantillaIncrustada* plantilles = nullptr;
    size_t nombre = 0;
} Incrustades;

std::string DirectoriPrograma()
{
    const std::string directori = DonaDirectoriProgramaLinux();
    // Without the ".", an empty folder would make the template path start at the root, "/dialegs".
    return directori.empty() ? "." : directori;
}

}  // namespace

const char* NomTipusControl(TipusControl tipus)
{
    for (const auto& t : noms_tipus)
        if (t.tipus == tipus)
            return t.nom;
    return "?";
}

// Replaces whatever table was registered before; the two are not merged.
void RegistraPlantillesIncrustades(const PlantillaIncrustada* plantilles, size_t nombre)
{
    Incrustades = {plantilles, nombre};
}

std::string DonaDirectoriPlantilles()
{
    if (std::string e = DonaCamiEntorn("ORVALIS_DIALEGS"); !e.empty())
        return e;
    return DirectoriPrograma() + "/dialegs";
}

// Lines may come in any order, and a failure returns nothing, with the reason in error, prefixed
// by the line number where one applies.
std::optional<PlantillaDialeg> AnalitzaPlantillaDialeg(const std::string& text, std::string& error)
{
    PlantillaDialeg plantilla;
    std::istringstream in(text);
    // A line that cannot be had for want of memory leaves as the bad_alloc it
    // was: the stream would only end early, with a template cut short.
    in.exceptions(std::ios::badbit);
    std::string linia;
    int numero = 0;
    bool amb_nom = false;
    auto falla = [&](const std::string& motiu) {
        error = "line " + std::to_string(numero) + ": " + motiu;
        return std::nullopt;
    };
    while (std::getline(in, linia)) {
        // Blank and comment lines count too, so the number in a message matches the one an editor
        // shows.
        ++numero;
        // Files with CRLF ends leave a CR here, which would hide the closing quote of a text from
        // LlegeixText.
        if (!linia.empty() && linia.back() == '\r')
            linia.pop_back();
        std::string resta = linia;
        const std::string ordre = TreuParaula(resta);
        if (ordre.empty() || ordre[0] == '#')
            continue;
        std::string motiu;
        if (ordre == "plantilla") {
            const std::string nom = TreuParaula(resta);
            if (amb_nom || !EsIdentificador(nom) || !TreuParaula(resta).empty())
                return falla("\"plantilla\" comes once, with one name");
            plantilla.nom = nom;
            amb_nom = true;
        } else if (ordre == "titol") {
            if (!LlegeixText(resta, plantilla.titol, motiu))
                return falla(motiu);
        } else if (ordre == "control") {
            ControlPlantilla control;
            if (!LlegeixControl(resta, control, motiu))
                return falla(motiu);
            // Identifiers 0 and 65535 may repeat; any other must be unique within the template.
            for (const ControlPlantilla& c : plantilla.controls)
                if (c.id == control.id && control.id != 0 && control.id != 0xFFFF)
                    return falla("identifier " + std::to_string(control.id) + " is used twice");
            plantilla.controls.push_back(std::move(control));
        } else if (ordre == "resultat") {
            const std::string valor = TreuParaula(resta);
            const std::string nom = TreuParaula(resta);
            // Nine digits at most keep std::stoi within a 32-bit int.
            if (valor.empty() || valor.size() > 9 || valor.find_first_not_of("0123456789") != std::string::npos ||
                !EsIdentificador(nom) || !TreuParaula(resta).empty())
                return falla("\"resultat\" takes a value and a name");
            const int n = std::stoi(valor);
            // Compared as numbers, so "7" and "007" count as the same result.
            for (const auto& r : plantilla.resultats)
                if (r.first == n)
                    return falla("result " + valor + " is named twice");
            plantilla.resultats.emplace_back(n, nom);
        } else {
            return falla("\"" + ordre + "\" is not plantilla, titol, control or resultat");
        }
    }
    // Checked after the last line because the name may stand anywhere; no line is at fault, so the
    // message carries no number.
    if (!amb_nom) {
        error = "the template has no \"plantilla\" line";
        return std::nullopt;
    }
    return plantilla;
}

std::optional<PlantillaDialeg> CarregaPlantillaDialeg(const std::string& nom)
{
    if (!EsIdentificador(nom)) {
        std::fprintf(stderr, "orvalis: \"%s\" is no dialog template name\n", Cp1252AUtf8(nom).c_str());
        return std::nullopt;
    }
    std::string fitxer;
    std::string text;
    const std::string e = DonaCamiEntorn("ORVALIS_DIALEGS");
    const PlantillaIncrustada* incrustada = nullptr;
    // When ORVALIS_DIALEGS is set the registered table is not searched at all, so a template
    // missing from that folder fails to load.
    if (e.empty())
        for (size_t i = 0; i < Incrustades.nombre && !incrustada; ++i)
            if (nom == Incrustades.plantilles[i].nom)
                incrustada = &Incrustades.plantilles[i];
    if (incrustada) {
        fitxer = nom + " (program data)";
        text = incrustada->text;
    } else {
        fitxer = DonaDirectoriPlantilles() + "/" + nom + ".dlg";
        // Opened as every input is: only a regular file, never through
        // another user's link, read up to its size.
        if (LlegeixFitxerLinux(fitxer, text) != 0) {
            std::fprintf(stderr, "orvalis: cannot read the dialog template %s\n", fitxer.c_str());
            return std::nullopt;
        }
    }
    std::string error;
    std::optional<PlantillaDialeg> plantilla = AnalitzaPlantillaDialeg(text, error);
    if (!plantilla) {
        std::fprintf(stderr, "orvalis: dialog template %s: %s\n", fitxer.c_str(), error.c_str());
        return std::nullopt;
    }
    // The name inside must match the requested one exactly, case included; a file copied under a
    // new name needs its "plantilla" line changed as well.
    if (plantilla->nom != nom) {
        std::fprintf(stderr, "orvalis: dialog template %s names itself %s\n", fitxer.c_str(), plantilla->nom.c_str());
        return std::nullopt;
    }
    return plantilla;
}
