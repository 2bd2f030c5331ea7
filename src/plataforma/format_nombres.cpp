/*
 * Turns a plain decimal text into a rounded, grouped number by working on its digit characters
 * alone, so no floating point touches the value. FormataNombreAmbFormat checks format and text,
 * rounds with SumaU, strips zeros, groups the whole part with Agrupa and puts the negative form
 * round the result last. The codes it returns can be put into words by DonaTextErrorSistema.
 */
#include "plataforma/format_nombres.h"

#include <algorithm>

std::string DonaTextErrorSistema(int error)
{
    switch (error) {
    case 0:
        return "The operation completed successfully.";
    case ERROR_PARAMETRE_INCORRECTE:
        return "The parameter is incorrect.";
    case ERROR_BUFFER_INSUFICIENT:
        return "The data area passed to a system call is too small.";
    default:
        return "Unknown error " + std::to_string(error) + ".";
    }
}

namespace {

bool EsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one unit in the last place of a digit string; true when it carries out.
bool SumaU(std::string& digits)
{
    // Each 9 becomes 0 and hands the carry leftwards: "199" ends as "200" with false, "99" as "00"
    // with true. An empty string gives true at once, so with no decimals kept the carry goes
    // straight to the whole part.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

std::string Agrupa(const std::string& enter, const FormatNombre& format)
{
    if (format.Grouping == 0)
        return enter;
    std::string resultat;
    size_t mida_grup = format.Grouping == 32 ? 3 : format.Grouping;
    size_t en_grup = 0;
    // Built backwards so groups count from the units digit; the separator is reversed too, so the
    // final reverse restores it. Grouping 32 turns "1234567" into "12,34,567".
    for (size_t i = enter.size(); i-- > 0;) {
        if (en_grup == mida_grup) {
            std::string sep = format.ThousandSep;
            std::reverse(sep.begin(), sep.end());
            resultat += sep;
            en_grup = 0;
            if (format.Grouping == 32)
                mida_grup = 2;
        }
        resultat += enter[i];
        ++en_grup;
    }
    std::reverse(resultat.begin(), resultat.end());
    return resultat;
}

}  // namespace

int FormataNombreAmbFormat(std::string_view text, const FormatNombre& format, size_t mida,
                           std::string& resultat)
{
    resultat.clear();
    if (format.NegativeOrder > 4 || (format.Grouping > 9 && format.Grouping != 32))
        return ERROR_PARAMETRE_INCORRECTE;
    bool negatiu = !text.empty() && text[0] == '-';
    if (negatiu)
        text.remove_prefix(1);
    size_t punt = text.find('.');
    std::string enter(text.substr(0, punt));
    std::string fraccio(punt == std::string_view::npos ? std::string_view{} : text.substr(punt + 1));
    auto son_digits = [](const std::string& s) { return std::all_of(s.begin(), s.end(), EsDigit); };
    if (!son_digits(enter) || !son_digits(fraccio) || enter.size() + fraccio.size() == 0)
        return ERROR_PARAMETRE_INCORRECTE;

    // Round to the decimals asked, halves away from zero, on the digits.
    bool amunt = fraccio.size() > format.NumDigits && fraccio[format.NumDigits] >= '5';
    fraccio.resize(format.NumDigits, '0');
    // With two decimals "9.995" leaves "99", which becomes "00" and carries; "9" becomes "0" and
    // carries again, and the inserted 1 gives "10.00".
    if (amunt && SumaU(fraccio) && SumaU(enter))
        enter.insert(enter.begin(), '1');
    // The min turns npos, found when no digit but 0 is there, into the full length: the whole part
    // is then emptied.
    enter.erase(0, std::min(enter.find_first_not_of('0'), enter.size()));
    if (enter.empty() && (format.LeadingZero != 0 || fraccio.empty()))
        enter = '0';
    if (fraccio.find_first_not_of('0') == std::string::npos && enter.find_first_not_of('0') == std::string::npos)
        negatiu = false;  // no "-0.00"

    std::string nombre = Agrupa(enter, format);
    if (!fraccio.empty())
        nombre += format.DecimalSep + fraccio;
    if (negatiu) {
        static const char* const formes[] = {"(%)", "-%", "- %", "%-", "% -"};
        std::string forma = formes[format.NegativeOrder];
        nombre = forma.replace(forma.find('%'), 1, nombre);
    }
    if (nombre.size() + 1 > mida)
        return ERROR_BUFFER_INSUFICIENT;
    resultat = std::move(nombre);
    return 0;
}
