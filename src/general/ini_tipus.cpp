/*
 * Typed reads and writes of INI values (integers, reals, text, message references) on top of the
 * cached text calls of general/ini.h. A numeric read fetches the text, parses it and, where the
 * caller gives a range, checks it; a missing key gives the default silently, while bad text
 * usually gives it after a message. Writes format the value and go through EscriuText, which turns
 * the 1 for done of EscriuCadenaINI into 0. The values land in the cached file, so they reach the
 * disk when the cache writes it back. EsborraComentarisInicialsINI works on the disk file itself
 * and therefore empties the cache entry first.
 */
#include "general/ini_tipus.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

namespace {

// Buffer size given to the text reads: LlegeixCadenaINI returns at most 511 characters of a value,
// while GPPS_QL uses it as a first try and reads a longer value again whole.
constexpr size_t MIDA_VALOR = 512;

// A leading integer as sscanf reads it: blanks, a sign, digits; what follows
// is ignored. none when there is no digit.
struct EnterLlegit {
    bool negatiu = false;
    // Without the sign, so that each caller applies its own limit and sign rule; it means nothing
    // once desbordat is set.
    uint64_t magnitud = 0;
    bool desbordat = false;  // more than 64 bits
};

std::optional<EnterLlegit> LlegeixEnterInicial(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    EnterLlegit n;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        n.negatiu = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests magnitud * 10 + digit > UINT64_MAX without computing it. With magnitud
        // 1844674407370955161 a digit 5 still fits (the limit is 1844674407370955161), a digit 6
        // does not (the limit drops to 1844674407370955160). The loop goes on after an overflow,
        // but the flag stays set.
        if (n.magnitud > (UINT64_MAX - digit) / 10)
            n.desbordat = true;
        else
            n.magnitud = n.magnitud * 10 + digit;
    }
    return n;
}

// "%ld" into 32 bits: none when there is no number or it does not fit.
std::optional<int32_t> LlegeixEnter32(std::string_view text, bool& no_hi_cap)
{
    // Set on each path, so callers may pass an uninitialised bool; when none is returned it tells
    // a number too large (true) from no number at all (false).
    no_hi_cap = false;
    std::optional<EnterLlegit> n = LlegeixEnterInicial(text);
    if (!n)
        return std::nullopt;
    // The negative side reaches one further: 2147483648 is accepted after a minus sign and refused
    // without it.
    uint64_t limit = n->negatiu ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (n->desbordat || n->magnitud > limit) {
        no_hi_cap = true;
        return std::nullopt;
    }
    // Negated in 64 bits, because 2147483648 does not fit an int32_t before the sign is applied.
    int64_t v = static_cast<int64_t>(n->magnitud);
    return static_cast<int32_t>(n->negatiu ? -v : v);
}

// "%u": a minus sign wraps round as sscanf does.
std::optional<uint32_t> LlegeixSenseSigne32(std::string_view text, bool& no_hi_cap)
{
    no_hi_cap = false;
    std::optional<EnterLlegit> n = LlegeixEnterInicial(text);
    if (!n)
        return std::nullopt;
    // The limit is on the digits, before the sign: -4294967295 is accepted and gives 1,
    // -4294967296 is refused.
    if (n->desbordat || n->magnitud > UINT32_MAX) {
        no_hi_cap = true;
        return std::nullopt;
    }
    uint32_t v = static_cast<uint32_t>(n->magnitud);
    // Unsigned subtraction wraps by definition: "-1" gives 4294967295, which a caller's range
    // check then sees as a large number.
    return n->negatiu ? static_cast<uint32_t>(0u - v) : v;
}

// "%lf" after the number text is padded; none when no finite number begins it.
std::optional<double> LlegeixReal(std::string_view text)
{
    std::string complet = CompletaDigitsSignificatius(text);
    const char* p = complet.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    // strtod also takes words such as "inf" and "nan", so a digit, or a point followed by a digit,
    // is required first. Reading q[1] stays inside the string: after a point there is at least the
    // final NUL.
    if (!std::isdigit(static_cast<unsigned char>(*q)) &&
        !(*q == '.' && std::isdigit(static_cast<unsigned char>(q[1]))))
        return std::nullopt;
    double v = std::strtod(p, nullptr);
    // A number too large for a double comes back from strtod as infinity and counts as no number.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

// The value of a key, or none when the key is missing.
std::optional<std::string> LlegeixValor(const std::string& fitxer, const std::string& seccio,
                                        const std::string& clau)
{
    std::string text = LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR, fitxer);
    // An empty value is not the marker and comes back as an empty string, so the numeric readers
    // report it as wrong instead of quietly taking the default.
    if (text == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return text;
}

// The caller formats the default itself, so that one message serves integers, reals and lists of
// reals.
void AvisaValorErroni(const std::string& fitxer, const std::string& clau, const std::string& text_defecte)
{
    MostraMissatgeError(FormataStb(msg::Parametre_s_fitxer_s_erroni_valor_s, clau.c_str(), fitxer.c_str(),
                                   text_defecte.c_str()));
}

std::string TextEnter(int32_t valor)
{
    // The cast makes the argument match %ld where long is wider than 32 bits.
    return FormataCadena("%ld", static_cast<long>(valor));
}

int32_t LlegeixEnter(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                     const std::optional<std::pair<int32_t, int32_t>>& rang, int32_t defecte)
{
    std::optional<std::string> text = LlegeixValor(fitxer, seccio, clau);
    if (!text)
        return defecte;
    bool no_hi_cap;
    std::optional<int32_t> v = LlegeixEnter32(*text, no_hi_cap);
    // A number that does not fit 32 bits is out of any range, so with a range it gets the range
    // message. Without one, v is none and it falls to the wrong-value message below.
    if (rang && (no_hi_cap || (v && (*v < rang->first || *v > rang->second)))) {
        MostraMissatgeError(FormataStb(msg::Parametre_s_fitxer_s_fora_rang_enter, clau.c_str(), fitxer.c_str(),
                                       static_cast<int>(rang->first), static_cast<int>(rang->second),
                                       static_cast<int>(defecte)));
        return defecte;
    }
    if (!v) {
        AvisaValorErroni(fitxer, clau, TextEnter(defecte));
        return defecte;
    }
    return *v;
}

double LlegeixRealAmbRang(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                          const std::optional<std::pair<double, double>>& rang, double defecte, int digits)
{
    std::optional<std::string> text = LlegeixValor(fitxer, seccio, clau);
    if (!text)
        return defecte;
    // Text without a number is dealt with before the range, since the range test reads *v. The
    // digits parameter serves just to format the default in this message.
    std::optional<double> v = LlegeixReal(*text);
    if (!v) {
        AvisaValorErroni(fitxer, clau, FormataRealDigitsSignificatius(digits, defecte));
        return defecte;
    }
    if (rang && (*v < rang->first || *v > rang->second)) {
        MostraMissatgeError(FormataStb(msg::Parametre_s_fitxer_s_fora_rang_real, clau.c_str(), fitxer.c_str(),
                                       rang->first, rang->second, defecte));
        return defecte;
    }
    return *v;
}

int EscriuText(const std::string& fitxer, const std::string& seccio, const std::string& clau,
               TextINI valor, unsigned flags)
{
    // EscriuCadenaINI gives 1 when done; from here up the convention is 0 for done and 1 for
    // failure. A null valor deletes the key.
    if (EscriuCadenaINI(seccio, clau, valor, fitxer))
        return 0;
    if (!(flags & SENSE_AVIS_INI))
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
    return 1;
}

void MostraSenseMemoria(unsigned flags = 0)
{
    if (!(flags & SENSE_AVIS_INI))
        MostraMissatgeError(stb(0, msg::Memoria_insuficient));
}

}  // namespace

int32_t LlegeixEnterINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                        int32_t defecte)
{
    return LlegeixEnter(fitxer, seccio, clau, std::nullopt, defecte);
}

int32_t LlegeixEnterEnRangINI(const std::string& fitxer, const std::string& seccio,
                              const std::string& clau, int32_t minim, int32_t maxim, int32_t defecte)
{
    return LlegeixEnter(fitxer, seccio, clau, std::make_pair(minim, maxim), defecte);
}

uint32_t LlegeixEnterSenseSigneEnRangINI(const std::string& fitxer, const std::string& seccio,
                                         const std::string& clau, uint32_t minim, uint32_t maxim,
                                         uint32_t defecte)
{
    std::optional<std::string> text = LlegeixValor(fitxer, seccio, clau);
    if (!text)
        return defecte;
    bool no_hi_cap;
    std::optional<uint32_t> v = LlegeixSenseSigne32(*text, no_hi_cap);
    // A negative number has wrapped by now: with a range of 1 to 10, "-1" arrives as 4294967295
    // and is refused as out of range.
    if (no_hi_cap || (v && (*v < minim || *v > maxim))) {
        MostraMissatgeError(FormataStb(msg::Parametre_s_seccio_s_fitxer_s_fora_rang, clau.c_str(),
                                       seccio.c_str(), fitxer.c_str(), static_cast<unsigned>(minim),
                                       static_cast<unsigned>(maxim), static_cast<unsigned>(defecte)));
        return defecte;
    }
    if (!v) {
        std::string text_defecte = FormataCadena("%u", static_cast<unsigned>(defecte));
        MostraMissatgeError(FormataStb(msg::Parametre_s_seccio_s_fitxer_s_erroni_valor_s, clau.c_str(),
                                       seccio.c_str(), fitxer.c_str(), text_defecte.c_str()));
        return defecte;
    }
    return *v;
}

double LlegeixRealINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                      double defecte, int digits)
{
    return LlegeixRealAmbRang(fitxer, seccio, clau, std::nullopt, defecte, digits);
}

double LlegeixRealEnRangINI(const std::string& fitxer, const std::string& seccio,
                            const std::string& clau, double minim, double maxim, double defecte,
                            int digits)
{
    return LlegeixRealAmbRang(fitxer, seccio, clau, std::make_pair(minim, maxim), defecte, digits);
}

uint32_t LlegeixEnterSenseSigneINI(const std::string& seccio, const std::string& clau, uint32_t defecte,
                                   const std::string& fitxer)
{
    // A size of 11 leaves ten characters, the length of 4294967295. The backquote stands for a
    // missing key, so a value that is just a backquote gives the default too.
    std::string text = LlegeixCadenaINI(seccio, clau, "`", 11, fitxer);
    if (text.empty() || text == "`")
        return defecte;
    bool no_hi_cap;
    // No message here: text without a number, or one over 32 bits, gives 0 and not the default,
    // which is kept for a missing or empty value.
    return LlegeixSenseSigne32(text, no_hi_cap).value_or(0);
}

// Reads two reals, or three when tercer is given. Returns 0 when the key is missing or all items
// are good, 1 when two of three wanted are there and good (or memory ran out), and 2 for another
// count or a bad item.
int LlegeixRealsSeparatsPerComesINI(const std::string& fitxer, const std::string& seccio,
                                    const std::string& clau, double defecte, double& primer,
                                    double& segon, double* tercer)
{
    try {
        double* desti[3] = {&primer, &segon, tercer};
        size_t volguts = tercer ? 3 : 2;
        // The defaults go in first, so an item that is missing or wrong keeps its default
        // whichever way the method ends.
        for (size_t i = 0; i < volguts; ++i)
            *desti[i] = defecte;
        std::optional<std::string> text = LlegeixValor(fitxer, seccio, clau);
        if (!text)
            return 0;

        std::string un = FormataRealDigitsSignificatius(15, defecte);
        std::string text_defecte = un + "," + un;
        if (tercer)
            text_defecte += "," + un;

        // One more than the commas, so an empty value counts as one item, which then fails to
        // parse and is reported.
        size_t items = ComptaCaracter(*text, ',') + 1;
        int resultat = 0;
        if (items < volguts) {
            // With tercer given, "1.5,2" has two items of three: the result is 1 and the third
            // keeps the default. A single item gives 2.
            resultat = (volguts == 3 && items == 2) ? 1 : 2;
        } else if (items > volguts) {
            MostraMissatgeError(FormataStb(msg::Parametre_s_seccio_s_fitxer_s_erroni, clau.c_str(),
                                           seccio.c_str(), fitxer.c_str()));
            resultat = 2;
            // Items past those wanted are ignored; the cut also keeps the loop below from writing
            // beyond desti.
            items = volguts;
        }
        size_t inici = 0;
        for (size_t i = 0; i < items; ++i) {
            size_t coma = text->find(',', inici);
            std::string item = text->substr(inici, coma == std::string::npos ? std::string::npos : coma - inici);
            // After the last item of the text coma is npos and this wraps to 0, which does no
            // harm: items never exceeds the commas plus one, so the loop ends there.
            inici = coma + 1;
            TreuBlancsExtrems(item);
            if (std::optional<double> v = LlegeixReal(item)) {
                *desti[i] = *v;
            } else {
                AvisaValorErroni(fitxer, clau, text_defecte);
                resultat = 2;
            }
        }
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraSenseMemoria();
        return 1;
    }
}

int EscriuEnterINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                   int32_t valor, int32_t defecte, unsigned flags)
{
    // Skipping counts as success and leaves a key already in the file as it was.
    if ((flags & NO_ESCRIURE_SI_DEFECTE) && valor == defecte)
        return 0;
    return EscriuText(fitxer, seccio, clau, TextEnter(valor), flags);
}

int EscriuRealINI(const std::string& fitxer, const std::string& seccio, const std::string& clau,
                  double valor, int digits, double defecte, unsigned flags)
{
    // Reals are compared with a tolerance, so a rounding difference from the default does not
    // cause a write.
    if ((flags & NO_ESCRIURE_SI_DEFECTE) && !SonDiferentsAmbToleranciaDouble(valor, defecte))
        return 0;
    std::string text = FormataRealDigitsSignificatius(digits, valor);
    return EscriuText(fitxer, seccio, clau, TreuZerosDecimalsFinals(text), flags);
}

int EscriuCadenaCondicionalINI(const std::string& fitxer, const std::string& seccio,
                               const std::string& clau, TextINI valor, TextINI defecte, unsigned flags)
{
    // A null value counts as blank here. Without either skip flag it is written as an empty value,
    // because the copy below turns it into ""; this method never deletes a key.
    if ((flags & NO_ESCRIURE_SI_BUIT) && (valor.EsNul() || EsCadenaEnBlanc(valor.Text())))
        return 0;
    // The comparison is exact and case-sensitive, and is made on the value as given, before it is
    // turned into a relative path.
    if ((flags & NO_ESCRIURE_SI_DEFECTE) &&
        (valor.EsNul() || defecte.EsNul() || std::string_view(valor.Text()) == defecte.Text()))
        return 0;
    try {
        // A copy, because DonaCamiRelatiu changes its text in place and valor points at the
        // caller's.
        std::string text = valor.Text();
        if ((flags & CAMI_RELATIU_INI) && !text.empty())
            DonaCamiRelatiu(DonaAdreca(fitxer), text);
        return EscriuText(fitxer, seccio, clau, text, flags);
    } catch (const std::bad_alloc&) {
        MostraSenseMemoria(flags);
        return 1;
    }
}

int LlegeixReferenciaMissatgeINI(const std::string& fitxer, const std::string& seccio,
                                 const std::string& clau, ReferenciaMissatge& referencia)
{
    try {
        // Read before the old reference is released: if memory runs out here, referencia is still
        // as the caller left it.
        std::string valor = GPPS_QL(seccio, clau, "", MIDA_VALOR, fitxer);
        AlliberaReferenciaMissatge(referencia);
        std::string prefix = valor.substr(0, 4);
        // The prefix is matched ignoring case on a copy, so a literal keeps its own capitals.
        if (ConversorsMajuscules.MajusculesCadena(prefix) == "STB#") {
            std::string nom = valor.substr(4);
            if (nom.empty()) {
                referencia.tipus = ReferenciaMissatge::LITERAL;
                referencia.text.clear();
                return 0;
            }
            uint16_t numero = stbDonaIDDeDescriptor(nom);
            // An unknown descriptor falls through to the literal below with its prefix kept, so
            // the text is not lost.
            if (numero != ID_STB_DESCONEGUT) {
                referencia.tipus = ReferenciaMissatge::NUMERO;
                referencia.numero = numero;
                referencia.text.clear();
                return 0;
            }
        }
        referencia.tipus = ReferenciaMissatge::LITERAL;
        referencia.text = std::move(valor);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraSenseMemoria();
        return 1;
    }
}

// Writes the forms that LlegeixReferenciaMissatgeINI reads: a number goes out by its descriptor,
// not its value. A number without a descriptor writes an empty value, and any other tipus deletes
// the key through the null value.
int EscriuReferenciaMissatgeINI(const std::string& fitxer, const std::string& seccio,
                                const std::string& clau, const ReferenciaMissatge& referencia)
{
    try {
        switch (referencia.tipus) {
        case ReferenciaMissatge::NUMERO: {
            std::string nom = stbDonaDescriptorDeID(0, referencia.numero);
            return EscriuText(fitxer, seccio, clau, nom.empty() ? nom : "STB#" + nom, 0);
        }
        case ReferenciaMissatge::NOM:
            return EscriuText(fitxer, seccio, clau, "STB#" + referencia.text, 0);
        case ReferenciaMissatge::LITERAL:
            return EscriuText(fitxer, seccio, clau, referencia.text, 0);
        default:
            return EscriuText(fitxer, seccio, clau, nullptr, 0);
        }
    } catch (const std::bad_alloc&) {
        MostraSenseMemoria();
        return 1;
    }
}

// Splits at the first '=' and returns its position, or -1 without one, when the whole line goes to
// buffer. "a=b=c" gives "a" and 1.
int DonaClauDeLiniaClauValor(std::string& buffer, std::string_view linia, size_t mida)
{
    size_t igual = linia.find('=');
    buffer = CopiaCadenaLimitada(linia.substr(0, igual), mida);
    return igual == std::string_view::npos ? -1 : static_cast<int>(igual);
}

// The counterpart of DonaClauDeLiniaClauValor: "a=b=c" gives "b=c" and 1. Without an '=' it
// returns -1 and leaves buffer untouched.
int DonaValorDeLiniaClauValor(std::string& buffer, std::string_view linia, size_t mida)
{
    size_t igual = linia.find('=');
    if (igual == std::string_view::npos)
        return -1;
    buffer = CopiaCadenaLimitada(linia.substr(igual + 1), mida);
    return static_cast<int>(igual);
}

int EsborraComentarisInicialsINI(const std::string& fitxer)
{
    // Writes pending changes out and drops the file from the cache. It must come first: the text
    // below is read from disk, and a copy left in the cache would no longer match the file once it
    // is replaced.
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    std::string sistema = fitxer;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    EstatFitxerPlataforma estat;
    std::optional<std::string> llegit;
    // The converted name is for EstatFitxer; the reader takes the program's form. A directory or a
    // read-only file is refused before anything is read, with the same message as an unreadable
    // one.
    if (EstatFitxer(sistema, estat) == 0 && !estat.es_directori && !(estat.atributs & ATRIBUT_NOMES_LECTURA))
        llegit = LlegeixTextFitxerINI(fitxer, false);
    if (!llegit) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
        return 1;
    }
    std::string contingut = std::move(*llegit);

    // Past the comment and blank lines that open the file.
    size_t pos = 0;
    // For "; a", an empty line and "[S]", all ending in CR LF, pos goes from 0 to 5 to 7 and stops
    // at the header.
    while (pos < contingut.size()) {
        size_t final = contingut.find('\n', pos);
        size_t seguent = final == std::string::npos ? contingut.size() : final + 1;
        std::string_view linia(contingut.data() + pos, seguent - pos);
        while (!linia.empty() && (linia.back() == '\n' || linia.back() == '\r'))
            linia.remove_suffix(1);
        // The semicolon must be the first character: a line with a blank before it ends the run
        // and is kept.
        if (!(!linia.empty() && linia[0] == ';') && !EsCadenaEnBlanc(linia))
            break;
        pos = seguent;
    }
    // Nothing to remove, or nothing but comments and blank lines: the file is left as it is and
    // not emptied.
    if (pos == 0 || pos >= contingut.size())
        return 0;
    return SubstitueixContingutFitxerINI(fitxer, contingut.substr(pos)) == 0 ? 0 : 1;
}
