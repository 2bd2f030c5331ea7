/*
 * Searches, replaces, fills, numbers, sorts, extracts and lists the values of DBF tables. A task
 * on one field opens the table and checks the field through ObreTaulaICamp, reads the whole column
 * with LlegeixCelles where old values are needed, and writes cells in place with EscriptorCelles.
 * Tasks that change the set or the order of records build a new descriptor and pass a row-writing
 * callback to ReescriuTaulaDBF. The records and positions found by CercaRegistresAmbValorCamp are
 * the form in which SubstitueixValorsCampDBF takes its work. Public functions that return int give
 * 1 when done, also when there was nothing to do, and 0 when refused or failed.
 */
#include "dbf/tesaurus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/majuscules.h"
#include "dbf/edita_dbf.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/stb.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/text.h"
#include "plataforma/iu.h"

namespace {

// Hands the reason to the caller instead of showing it, so that FormataValorCampDBF can also serve
// callers that only test a value. A null motiu drops the reason; the result is 0 either way, to be
// returned directly.
int Invalid(std::string* motiu, const std::string& text)
{
    if (motiu)
        *motiu = text;
    return 0;
}

bool EsUnNombre(const std::string& text)
{
    double valor = 0;
    return LlegeixNombreDBF(text, valor);
}


// Largest record area, 256 MiB, that OrdenaTaulaDBF keeps in memory. A million records of 200
// bytes (200,000,000) stay under the 268,435,456 bytes; a million of 300 bytes do not, and are
// read again from the file while writing.
constexpr size_t MAX_MEMORIA_ORDENACIO = size_t{256} << 20;
// Stands in the sort key for a cell that is not a number; its sign is chosen so that such records
// come first in both directions.
constexpr double NO_ES_NOMBRE = 1e300;

bool EsTipusAdmes(char tipus) { return tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N'; }

// Shows the refused type letter and returns 0, so a caller can return the call itself. Error below
// works in the same way with a catalogue message.
int TipusNoSuportat(char tipus)
{
    MostraMissatgeError(FormataStb(msg::Camp_c_no_suportat, tipus));
    return 0;
}

int Error(uint16_t missatge)
{
    MostraMissatgeError(stb(0, missatge));
    return 0;
}

// A table's code page; a byte 0 without a .cpg takes that of new tables.
int JocCaracTaula(const DescriptorTaulaDBF& t) { return DonaJocCaracTaulaDBF(t, DonaJocCaracDBFPerDefecte()); }

// A text as a tolerant comparison sees it: lower case by the table's code
// page, or ASCII lower case when the table names none.
std::string& MinusculesTaula(std::string& text, const DescriptorTaulaDBF& t)
{
    // The stored byte is tested before JocCaracTaula is asked, because that function puts a
    // default page in place of a missing one and the ASCII case would then never be reached.
    if (t.CodiJocCaracters == 0) {
        text = MinusculesASCII(text);
    } else if (JocCaracTaula(t) == JOC_CARAC_ANSI) {
        ConverteixAMinusculesANSI(text);
    } else {
        ConverteixAMinusculesOEM(text);
    }
    return text;
}

// Takes a text from the program's character set to the table's. Searched and replacement texts for
// 'C' fields must pass through here before they are compared with cells or joined to them, since
// the cells are kept as raw table bytes.
std::string ATaula(std::string text, const DescriptorTaulaDBF& t)
{
    return ConverteixProgramaAJocCaracDBF(text, JocCaracTaula(t));
}

// A table opened by name, its field checked.
TaulaDBF ObreTaulaICamp(const std::string& nom, uint16_t camp)
{
    // Both failures give a null table, so callers need one test only. Past this point camp is a
    // valid index into t->Camp.
    TaulaDBF t = ObreTaulaDBF(nom);
    if (!t)
        return nullptr;
    if (camp >= t->Camp.size()) {
        MostraMissatgeError(stb(0, msg::Camp_donat_erroni));
        return nullptr;
    }
    return t;
}

// Writes cells of one field in place, the file opened once.
class EscriptorCelles {
public:
    // Holds a reference, so the table must outlive the writer. A failed opening is not thrown:
    // callers must ask Obert() before the first Escriu.
    explicit EscriptorCelles(DescriptorTaulaDBF& t) : t_(t)
    {
        t_.ModeLectura = "r+b";
        obert_ = ObreFitxerDBF(t_, FILA_TAULA_PRINCIPAL) == 0;
    }
    // Closes the file when a caller returns early after a failed write. After Acaba the flag is
    // already false, so the file is not closed twice.
    ~EscriptorCelles()
    {
        if (obert_ && t_.pfitxer)
            Tanca_Una_BaseDeDades(t_, FILA_TAULA_PRINCIPAL);
    }
    bool Obert() const { return obert_; }
    bool Escriu(uint16_t camp, uint32_t registre, const std::string& cella)
    {
        // Neither camp nor registre is checked here: callers resolve both beforehand. The cell
        // lies at first record + registre * record length + offset of the field; with records from
        // byte 97, 20 bytes long and a field at offset 5, record 3 gives 97 + 60 + 5 = 162.
        const DescriptorCampDBF& c = t_.Camp[camp];
        const uint64_t posicio = t_.OffsetPrimerRegistre + static_cast<uint64_t>(registre) * t_.BytesPerRegistre +
                                 c.BytesAcumulats;
        // The code page goes along only for 'C' cells, whose text may hold characters of several
        // bytes; the other types get 0.
        const std::string bytes = AjustaCellaDBF(cella, c.BytesPerCamp, c.TipusCamp == 'C' ? JocCaracTaula(t_) : 0);
        return std::fseek(t_.pfitxer, static_cast<long>(posicio), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), t_.pfitxer) == bytes.size();
    }
    bool Acaba()
    {
        if (!obert_)
            return false;
        // Writes are buffered, so a full disk or a lost network drive may show only at this flush.
        // Callers must therefore take their result from Acaba and not from the last Escriu.
        const bool fet = std::fflush(t_.pfitxer) == 0;
        Tanca_Una_BaseDeDades(t_, FILA_TAULA_PRINCIPAL);
        obert_ = false;
        if (!fet)
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        return fet;
    }

private:
    DescriptorTaulaDBF& t_;
    bool obert_ = false;
};

// The cell an 'N' field gets for a text: right-aligned as it is, or at the
// field's width and decimals; blanks for a blank text. None when it does not
// fit; a text that is not wholly a number is refused by the caller first.
std::optional<std::string> CellaNumerica(const DescriptorCampDBF& c, const std::string& text, int tal_qual)
{
    // A returned cell is exactly w characters long. With width 8 and 2 decimals, " 12.5" becomes "
    // 12.50", or "    12.5" with tal_qual, which keeps the digits as typed.
    std::string valor = text;
    TreuBlancsExtrems(valor);
    const size_t w = c.BytesPerCamp;
    if (tal_qual) {
        if (valor.size() > w)
            return std::nullopt;
        return std::string(w - valor.size(), ' ') + valor;
    }
    double x = 0;
    // Blank text lands here, since it does not read as a number. So would any other unreadable
    // text, which is why callers check the value first.
    if (!LlegeixNombreDBF(valor, x))
        return std::string(w, ' ');
    std::string nombre = FormataCadena("%*.*f", static_cast<int>(w), static_cast<int>(c.DecimalsCamp), x);
    if (nombre.size() > w)
        return std::nullopt;
    return nombre;
}

// The shortest writing of a "%g" form: no '+' or leading zeros in the
// exponent ("1.9e11", not "1.9e+11"), no zero before the point (".5").
std::string Compacta(std::string s)
{
    const size_t e = s.find('e');
    if (e != std::string::npos) {
        size_t d = e + 1;
        if (d < s.size() && s[d] == '+')
            s.erase(d, 1);
        else if (d < s.size() && s[d] == '-')
            ++d;
        // Stops before the last character, so an exponent keeps at least one digit: "1e+09"
        // becomes "1e9" and "2e-05" becomes "2e-5".
        while (d + 1 < s.size() && s[d] == '0')
            s.erase(d, 1);
    }
    // Skips a minus sign, so that "-0.25" is shortened to "-.25" just as "0.25" is to ".25".
    const size_t zero = s[0] == '-' ? 1 : 0;
    if (s.compare(zero, 2, "0.") == 0)
        s.erase(zero, 1);
    return s;
}

// A value of a numeric field written back at the field's width: with its
// decimals, or, when that does not fit (a cell such as "-3e10" in six
// characters), as the most digits of the exponent form that fit and still
// read as the value within the field's decimals; a value no such form fits
// fills the field with '*'. A value is never rounded into another number.
std::string NombreAmplada(double x, int amplada, int decimals)
{
    const size_t w = static_cast<size_t>(amplada);
    const std::string nombre = FormataCadena("%*.*f", amplada, decimals, x);
    if (nombre.size() <= w)
        return nombre;
    // Half a unit of the last decimal: 0.005 for 2 decimals, 0.5 for none.
    const double tolerancia = 0.5 * std::pow(10.0, -decimals);
    // Goes from most digits to fewest, so the first form accepted is the most precise. More than
    // 17 digits add nothing to a double. For 120000 in width 5, "1.2e+05" is compacted to "1.2e5"
    // and fits; for 123456 that same text fits but is off by 3456, so the cell ends as "*****".
    for (int digits = std::min(amplada, 17); digits > 0; --digits) {
        std::string forma = FormataCadena("%.*g", digits, x);
        if (forma.size() > w)
            forma = Compacta(forma);
        double y = 0;
        if (forma.size() <= w && LlegeixNombreDBF(forma, y) && std::fabs(y - x) <= tolerancia)
            return std::string(w - forma.size(), ' ') + forma;
    }
    return std::string(w, '*');
}

// Shows the value without its outer blanks, the field name and its width, and returns 0 for the
// caller to pass on.
int NoHiCap(const DescriptorCampDBF& c, const std::string& valor)
{
    std::string text = valor;
    TreuBlancsExtrems(text);
    MostraMissatgeError(FormataStb(msg::Valor_s_camp_s_no_cap_en_u, text.c_str(), c.NomCamp.c_str(),
                                   static_cast<unsigned>(c.BytesPerCamp)));
    return 0;
}

// The records from primer to darrer (-1 the last): false after message 9144.
bool ResolRang(const DescriptorTaulaDBF& t, uint32_t primer, int64_t& darrer)
{
    // darrer is changed in the caller, which loops with it afterwards. In a table of 10 records,
    // primer 3 and darrer -1 give the range 3 to 9. An empty table resolves to -1 and is refused
    // by the next test, so callers that treat it as nothing to do must check before.
    if (darrer < 0)
        darrer = static_cast<int64_t>(t.nRegistres) - 1;
    if (primer > darrer || darrer >= static_cast<int64_t>(t.nRegistres)) {
        MostraMissatgeError(stb(0, msg::Index_registre_erroni));
        return false;
    }
    return true;
}

// Every cell of a field, in record order.
bool LlegeixCelles(DescriptorTaulaDBF& t, uint16_t camp, std::vector<std::string>& celles)
{
    if (ObreFitxerDBF(t, FILA_TAULA_PRINCIPAL) != 0)
        return false;
    const DescriptorCampDBF& c = t.Camp[camp];
    // The cells keep their blanks and full width, and the index in celles is the record number;
    // the search and the replacement both depend on that.
    LectorRegistresDBF lector(t.pfitxer, t.OffsetPrimerRegistre, t.BytesPerRegistre, t.nRegistres);
    std::string registre(t.BytesPerRegistre, ' ');
    celles.clear();
    celles.reserve(t.nRegistres);
    for (uint32_t j = 0; j < t.nRegistres; ++j) {
        if (!lector.Llegeix(j, registre.data()))
            break;
        celles.emplace_back(registre, c.BytesAcumulats, c.BytesPerCamp);
    }
    // The file is closed before the error is looked at, so that a failed read does not leave it
    // open. Callers that write later open it again through EscriptorCelles.
    Tanca_Una_BaseDeDades(t, FILA_TAULA_PRINCIPAL);
    if (lector.Error()) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return false;
    }
    return true;
}

// Widens a 'C' or 'N' field to the width given: 1 widened, 2 failed.
int EixamplaCamp(TaulaDBF& t, uint16_t camp, size_t amplada)
{
    // The name is copied because t is replaced below. The width is narrowed to 8 bits in the call,
    // so callers limit it first (254 for 'C', 21 for 'N'). After a 1 the table is a new
    // descriptor: copies or references to the old fields no longer describe it.
    const std::string nom = t->NomFitxer;
    const uint8_t decimals = t->Camp[camp].DecimalsCamp;
    if (!CanviaMidaCampFitxerDBF(nom, camp, static_cast<uint8_t>(amplada), decimals, 0, 0))
        return 2;
    t = ObreTaulaDBF(nom);
    return t ? 1 : 2;
}

// Keys of the sort, compared as bytes: texts as they stand (inverted when
// descending), reals as order-keeping bytes, then the record number.
void CodificaReal(double x, bool descendent, char* sortida)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The bytes of a double, highest first, compare in numeric order once the sign bit is set for
    // positives and all bits are inverted for negatives. 1.0 (3FF0...) becomes BFF0... and -1.0
    // (BFF0...) becomes 400F..., which is lower. Descending order inverts each byte once more.
    bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
    for (int i = 0; i < 8; ++i) {
        const uint8_t b = static_cast<uint8_t>(bits >> (56 - 8 * i));
        sortida[i] = static_cast<char>(descendent ? static_cast<uint8_t>(~b) : b);
    }
}
}  // namespace

// Checks a typed value against the field's type and width and rewrites text in place: 1 accepted,
// 0 refused with the reason in motiu. A blank text is accepted for the four types handled, but
// only 'C' returns it filled to the width; for 'D', 'L' and 'N' it comes back empty and the caller
// must fill it before writing.
int FormataValorCampDBF(std::string& text, const DescriptorCampDBF& camp, std::string* motiu, int opcio)
{
    const size_t w = camp.BytesPerCamp;
    if (motiu)
        motiu->clear();
    switch (camp.TipusCamp) {
    case 'C': {
        if (EsCadenaEnBlanc(text)) {
            text.assign(w, ' ');
            return 1;
        }
        // Trailing blanks go first and leading ones only if the text is still too long, so
        // indentation is kept where it fits. In width 4, "  ab  " becomes "  ab". A text too long
        // even then is cut to the width but still refused, which lets a caller show the cut text.
        if (text.size() > w) {
            TreuBlancsFinals(text);
            if (text.size() > w)
                TreuBlancsInicials(text);
            if (text.size() > w) {
                text.resize(w);
                return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
            }
        }
        text.resize(w, ' ');
        return 1;
    }
    case 'D': {
        TreuBlancsExtrems(text);
        if (text.empty())
            return 1;
        // Two characters more than the field are allowed for the separators of a typed date: 10
        // for a field of 8.
        if (text.size() > w + 2)
            return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w + 2)));
        // A refusal by TextADataDBF leaves motiu empty, so callers of the 'D' case test it before
        // showing it.
        return TextADataDBF(text, opcio) ? 1 : 0;
    }
    case 'L': {
        TreuBlancsExtrems(text);
        if (text.empty())
            return 1;
        // Only the first letter counts, folded to upper case by hand for ASCII. T, Y and S stand
        // for true, F and N for false; the letter typed is kept and not turned into T or F, which
        // is why the tolerant search compares by groups.
        const char c = text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
        if (c != 'T' && c != 'Y' && c != 'S' && c != 'F' && c != 'N')
            return Invalid(motiu, stb(0, msg::Caracters_invalids_camp_L));
        if (text.size() > w)
            return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
        text.assign(1, c);
        return 1;
    }
    case 'N': {
        TreuBlancsExtrems(text);
        if (text.empty())
            return 1;
        if (!EsUnNombre(text))
            return Invalid(motiu, stb(0, msg::Caracters_invalids_camp_N));
        // The width is measured on the trimmed text as typed. Whether it still fits once the
        // field's decimals are added is decided later by CellaNumerica.
        if (text.size() > w)
            return Invalid(motiu, FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
        return 1;
    }
    default:
        return Invalid(motiu, stb(0, msg::Tipus_camp_no_suportat) + " (" + std::string(1, camp.TipusCamp) + ")");
    }
}

// Writes one cell of a table that the caller already holds. For types other than 'N' the text goes
// out byte for byte, with no code page conversion and no check of its content, cut or padded to
// the width.
int EscriuValorCellaDBF(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, const std::string& text,
                        int tal_qual)
{
    if (camp >= taula.Camp.size()) {
        MostraMissatgeError(stb(0, msg::Index_camp_incorrecte));
        return 0;
    }
    if (registre >= taula.nRegistres) {
        MostraMissatgeError(stb(0, msg::Index_registre_erroni));
        return 0;
    }
    const DescriptorCampDBF& c = taula.Camp[camp];
    std::string cella = text;
    if (c.TipusCamp == 'N') {
        // A text with a number only at its start ("12abc", "1,5") would lose
        // the rest of its value, and one with none would blank the cell
        // unsaid: refused, the cell untouched.
        double x = 0;
        if (!tal_qual && !EsCadenaEnBlanc(text) && !LlegeixNombreDBF(text, x)) {
            MostraMissatgeError(stb(0, msg::Caracters_invalids_camp_N));
            return 0;
        }
        std::optional<std::string> nombre = CellaNumerica(c, text, tal_qual);
        if (!nombre)
            return NoHiCap(c, text);
        cella = *nombre;
    }
    // A table already open is used as it is and left open, so it must have been opened for
    // writing. Otherwise it is opened and closed here, which lets single cells be written without
    // any preparation.
    const bool obert_aqui = taula.pfitxer == nullptr;
    if (obert_aqui) {
        taula.ModeLectura = "r+b";
        if (ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0)
            return 0;
    }
    const uint64_t posicio =
        taula.OffsetPrimerRegistre + static_cast<uint64_t>(registre) * taula.BytesPerRegistre + c.BytesAcumulats;
    cella.resize(c.BytesPerCamp, ' ');
    bool fet = std::fseek(taula.pfitxer, static_cast<long>(posicio), SEEK_SET) == 0 &&
               std::fwrite(cella.data(), 1, cella.size(), taula.pfitxer) == cella.size() &&
               std::fflush(taula.pfitxer) == 0;
    if (obert_aqui)
        Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
    if (!fet)
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
    return fet ? 1 : 0;
}

// Finds the records whose cell matches valor and, when asked, where in the cell. The result is 1
// also when nothing matches; 0 means a refused value or a failure, and the lists are then empty.
int CercaRegistresAmbValorCamp(const std::string& nom, uint16_t camp, const std::string& valor,
                               std::vector<uint32_t>& registres, std::vector<OcurrenciesRegistreDBF>* ocurrencies,
                               int numeros_com_text, int tolerant, int informa)
{
    registres.clear();
    if (ocurrencies)
        ocurrencies->clear();
    TaulaDBF t = ObreTaulaICamp(nom, camp);
    if (!t)
        return 0;
    if (t->nRegistres == 0)
        return Error(msg::No_hi_ha_registres_per_cercar);
    const DescriptorCampDBF& c = t->Camp[camp];
    if (!EsTipusAdmes(c.TipusCamp))
        return TipusNoSuportat(c.TipusCamp);
    const size_t w = c.BytesPerCamp;

    enum { EXACTA, SUBCADENA, LOGICA, NUMERICA } mode = EXACTA;
    std::string cercat;
    double nombre = 0;
    // A numeric field searched as text is compared by its characters, so "1.5" does not match a
    // cell "1.50"; searched as a number it does.
    const bool com_text = c.TipusCamp == 'C' || (c.TipusCamp == 'N' && numeros_com_text);
    if (com_text) {
        cercat = valor.substr(0, w);
        if (c.TipusCamp == 'C') {
            cercat = ATaula(cercat, *t);
            if (tolerant)
                MinusculesTaula(cercat, *t);
        }
        // An empty search looks for blank cells: it becomes a full width of blanks, which also
        // makes the mode exact. The substring loop below needs a text that is not empty in order
        // to advance.
        if (cercat.empty())
            cercat.assign(w, ' ');
        // The length of the searched text decides the mode. In a field of 10, "Vic" is looked for
        // anywhere in the cell, while "Vic" followed by 7 blanks matches only a cell with exactly
        // that value.
        mode = cercat.size() < w ? SUBCADENA : EXACTA;
    } else if (c.TipusCamp == 'D') {
        cercat = valor.substr(0, 8);
        if (!EsCadenaEnBlanc(cercat)) {
            // The date passes through DataDBFaText and then FormataValorCampDBF, so one that the
            // latter refuses ends the search here. What is left is compared byte for byte with the
            // cells.
            DataDBFaText(cercat);
            std::string motiu;
            if (!FormataValorCampDBF(cercat, c, &motiu, 1)) {
                if (!motiu.empty())
                    MostraMissatgeError(motiu);
                return 0;
            }
        }
        if (EsCadenaEnBlanc(cercat))
            cercat.assign(w, ' ');
    } else if (c.TipusCamp == 'L') {
        cercat = valor.substr(0, 1);
        // Only a tolerant search puts T, S and Y together, and F and N; without it the single
        // character must be the same, case included.
        if (tolerant && !EsCadenaEnBlanc(cercat)) {
            std::string motiu;
            if (!FormataValorCampDBF(cercat, c, &motiu, 1)) {
                MostraMissatgeError(motiu);
                return 0;
            }
            mode = LOGICA;
        }
        if (cercat.empty() || EsCadenaEnBlanc(cercat))
            cercat = " ";
    } else {
        std::string text = valor;
        // A blank has no numeric value to compare, so the user is pointed to the option that
        // searches numbers as text, where blank cells can be found.
        if (EsCadenaEnBlanc(text)) {
            MostraMissatgeError(FormataCadena("%s\n%s", stb(1, msg::Caracters_invalids_camp_N).c_str(),
                                              stb(2, msg::Usa_opcio_nombres_com_caracters).c_str()));
            return 0;
        }
        std::string motiu;
        if (!FormataValorCampDBF(text, c, &motiu, 1) || !LlegeixNombreDBF(text, nombre)) {
            MostraMissatgeError(motiu.empty() ? stb(0, msg::Caracters_invalids_camp_N) : motiu);
            return 0;
        }
        mode = NUMERICA;
    }

    std::vector<std::string> celles;
    if (!LlegeixCelles(*t, camp, celles))
        return 0;
    auto grup_logic = [](char x) {
        x = static_cast<char>(x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x);
        return x == 'T' || x == 'S' || x == 'Y' ? 'T' : x == 'F' || x == 'N' ? 'F' : x;
    };
    const bool plegat = tolerant && c.TipusCamp == 'C';
    try {
        for (uint32_t j = 0; j < celles.size(); ++j) {
            std::string& cella = celles[j];
            // The cells are folded like the searched text. The positions are measured in the
            // folded cell, while SubstitueixValorsCampDBF applies them to the cell as stored, so
            // they agree only as long as folding keeps the byte count.
            if (plegat)
                MinusculesTaula(cella, *t);
            std::vector<int16_t> posicions;
            bool trobat = false;
            switch (mode) {
            case EXACTA:
                trobat = cella == cercat;
                break;
            case LOGICA:
                trobat = !cella.empty() && grup_logic(cella[0]) == grup_logic(cercat[0]);
                break;
            case NUMERICA: {
                double x = 0;
                // Compares values and not texts: "1.50" and " 1.5" both match 1.5, and a cell that
                // is not a number matches nothing.
                trobat = LlegeixNombreDBF(cella, x) && x == nombre;
                break;
            }
            case SUBCADENA:
                // The search goes on after the end of each match, so occurrences do not overlap:
                // "aa" in "aaaa" gives 0 and 2. The replacement depends on this.
                for (size_t p = cella.find(cercat); p != std::string::npos; p = cella.find(cercat, p + cercat.size()))
                    posicions.push_back(static_cast<int16_t>(p));
                trobat = !posicions.empty();
                break;
            }
            if (!trobat)
                continue;
            registres.push_back(j);
            if (ocurrencies) {
                OcurrenciesRegistreDBF o;
                o.registre = j;
                if (posicions.empty())
                    posicions.push_back(0);
                size_t k = 0;
                // Two places are kept free at the end, one for the -1 that closes the list and one
                // for the length of the cell without trailing blanks. "ab" in "abab  " is stored
                // as 0, 2, -1, 4. Matches beyond the space left are not recorded.
                for (; k < posicions.size() && k < o.posicions.size() - 2; ++k)
                    o.posicions[k] = posicions[k];
                o.posicions[k++] = -1;
                size_t llarg = cella.find_last_not_of(' ');
                o.posicions[k] = static_cast<int16_t>(llarg == std::string::npos ? 0 : llarg + 1);
                ocurrencies->push_back(o);
            }
        }
    } catch (const std::bad_alloc&) {
        registres.clear();
        if (ocurrencies)
            ocurrencies->clear();
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (informa)
        MostraMissatgeInformacio(FormataStb(msg::Trobats_lu_registres, static_cast<unsigned long>(registres.size())));
    return 1;
}

// Writes nou into the records of a previous search, over the whole cell or over each occurrence of
// cercat at its stored positions. eixamplat tells what became of the field: 0 width kept, 1
// widened, 2 widening refused or failed.
int SubstitueixValorsCampDBF(const std::string& nom, uint16_t camp,
                             const std::vector<OcurrenciesRegistreDBF>& ocurrencies, const std::string& nou,
                             const std::string& cercat, int numeros_com_text, int valors_sencers, int informa,
                             int* eixamplat)
{
    int eixamplat_local = 0;
    int& eix = eixamplat ? *eixamplat : eixamplat_local;
    eix = 0;
    TaulaDBF t = ObreTaulaICamp(nom, camp);
    if (!t)
        return 0;
    // A copy and not a reference, because EixamplaCamp replaces the table and a reference into the
    // old one would be left hanging.
    DescriptorCampDBF c = t->Camp[camp];
    if (!EsTipusAdmes(c.TipusCamp))
        return TipusNoSuportat(c.TipusCamp);
    std::string text_nou = nou;
    std::string text_cercat = cercat;
    bool subcadena = false;
    std::string motiu;
    // Whole values are asked of numbers taken as text only: a 'C' field
    // with a searched text always replaces its occurrences.
    if (c.TipusCamp == 'C' && !cercat.empty()) {
        text_nou = ATaula(text_nou, *t);
        text_cercat = ATaula(text_cercat, *t);
        // Repeats the rule of the search: a text as long as the field was compared with the whole
        // cell, so the whole cell is replaced. Any other length means replacing occurrences.
        subcadena = text_cercat.size() != c.BytesPerCamp;
    } else if (c.TipusCamp == 'N' && numeros_com_text && !valors_sencers && !cercat.empty()) {
        subcadena = true;
        TreuBlancsExtrems(text_nou);
    } else if (c.TipusCamp == 'C') {
        text_nou = ATaula(text_nou, *t);
        TreuBlancsFinals(text_nou);
    } else {
        if (!FormataValorCampDBF(text_nou, c, &motiu, 1)) {
            MostraMissatgeError(motiu);
            return 0;
        }
        if (EsCadenaEnBlanc(text_nou))
            text_nou.assign(c.BytesPerCamp, ' ');
    }
    // Nothing found is not a failure: the user is told and the result is 1, with the file
    // unchanged.
    if (ocurrencies.empty()) {
        MostraMissatgeInformacio(stb(0, msg::Res_a_fer));
        return 1;
    }
    for (const OcurrenciesRegistreDBF& o : ocurrencies)
        if (o.registre >= t->nRegistres)
            return Error(msg::Index_registre_erroni);

    // Every new cell first: a refusal touches nothing.
    std::vector<std::string> celles;
    if (!LlegeixCelles(*t, camp, celles))
        return 0;
    std::vector<std::string> noves;
    size_t maxim = c.BytesPerCamp;
    for (const OcurrenciesRegistreDBF& o : ocurrencies) {
        std::string valor = celles[o.registre];
        if (subcadena) {
            std::string resultat;
            size_t des_de = 0;
            // Stops at the closing -1. A position that falls inside the previous replacement or
            // runs past the cell is passed over. With "ab" changed to "xyz", positions 0 and 2 of
            // "abab  " give "xyzxyz" once the trailing blanks are removed, which still fits a
            // field of 6.
            for (size_t k = 0; k < o.posicions.size() && o.posicions[k] >= 0; ++k) {
                const size_t p = static_cast<size_t>(o.posicions[k]);
                if (p < des_de || p + text_cercat.size() > valor.size())
                    continue;
                resultat.append(valor, des_de, p - des_de);
                resultat += text_nou;
                des_de = p + text_cercat.size();
            }
            resultat.append(valor, std::min(des_de, valor.size()), std::string::npos);
            if (c.TipusCamp == 'N') {
                TreuBlancsExtrems(resultat);
                double x = 0;
                // A replacement may empty a numeric cell but not leave it unreadable: changing "1"
                // into "x" in "12" gives "x2" and stops the whole operation before anything is
                // written.
                if (!resultat.empty() && !LlegeixNombreDBF(resultat, x))
                    return Error(msg::Caracters_invalids_camp_N);
            } else {
                TreuBlancsFinals(resultat);
            }
            maxim = std::max(maxim, resultat.size());
            noves.push_back(resultat);
        } else {
            if (c.TipusCamp == 'C')
                maxim = std::max(maxim, text_nou.size());
            noves.push_back(text_nou);
        }
    }
    // One widening serves for the longest new value. The limits, 21 for 'N' and 254 for 'C', keep
    // the width within the 8 bits that EixamplaCamp passes on.
    if (maxim > c.BytesPerCamp) {
        const size_t limit = c.TipusCamp == 'N' ? 21 : 254;
        if (maxim > limit) {
            eix = 2;
            return Error(msg::Substitucio_subcadena_mes_254);
        }
        eix = EixamplaCamp(t, camp, maxim);
        if (eix != 1)
            return 0;
        // The field is read again from the reopened table, so that the checks and the padding
        // below use the new width.
        c = t->Camp[camp];
    }
    // A trial run of every numeric cell before the file is opened for writing. It also guarantees
    // that CellaNumerica has a value when it is dereferenced in the writing loop.
    for (const std::string& n : noves)
        if (c.TipusCamp == 'N' && !CellaNumerica(c, n, numeros_com_text))
            return NoHiCap(c, n);
    EscriptorCelles escriptor(*t);
    if (!escriptor.Obert())
        return 0;
    for (size_t k = 0; k < noves.size(); ++k) {
        std::string cella = noves[k];
        if (c.TipusCamp == 'N')
            cella = *CellaNumerica(c, cella, numeros_com_text);
        if (!escriptor.Escriu(camp, ocurrencies[k].registre, cella)) {
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
            return 0;
        }
    }
    if (!escriptor.Acaba())
        return 0;
    if (informa)
        MostraMissatgeInformacio(
            FormataStb(msg::Substituits_lu_registres, static_cast<unsigned long>(ocurrencies.size())));
    return 1;
}

// Puts one value in a field for the records from primer to darrer, -1 meaning the last. The value
// is prepared once as a finished cell and the loop only writes it. Only a 'C' field can be widened
// here; eixamplat has the same codes as in the replacement.
int OmpleCampDBF(const std::string& nom, uint16_t camp, const std::string& valor, uint32_t primer, int64_t darrer,
                 int* eixamplat)
{
    int eixamplat_local = 0;
    int& eix = eixamplat ? *eixamplat : eixamplat_local;
    eix = 0;
    TaulaDBF t = ObreTaulaICamp(nom, camp);
    if (!t)
        return 0;
    if (t->nRegistres == 0) {
        MostraMissatgeInformacio(stb(0, msg::Res_a_fer));
        return 1;
    }
    if (!ResolRang(*t, primer, darrer))
        return 0;
    DescriptorCampDBF c = t->Camp[camp];
    if (!EsTipusAdmes(c.TipusCamp))
        return TipusNoSuportat(c.TipusCamp);
    std::string text = valor;
    std::string motiu;
    switch (c.TipusCamp) {
    case 'C':
        text = ATaula(text, *t);
        if (text.size() > 254 &&
            QuadreMissatge(DonaFinestraActiva(), stb(0, msg::Cadena_mes_llarga_que_camp), TitolMissatges,
                           MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return 0;
        // A text of 30 in a field of 20 widens it to 30, and one of 300 widens it to 254, after
        // the user has accepted the cut above. A field already 254 wide is left as it is and the
        // text is fitted to it.
        if (text.size() > c.BytesPerCamp && c.BytesPerCamp < 254) {
            eix = EixamplaCamp(t, camp, std::min<size_t>(text.size(), 254));
            if (eix != 1)
                return 0;
            c = t->Camp[camp];
        }
        text = AjustaCellaDBF(text, c.BytesPerCamp, JocCaracTaula(*t));
        break;
    case 'D':
        if (text.size() >= 11) {
            MostraMissatgeError(FormataCadena("date string too long: %s", text.c_str()));
            return 0;
        }
        text = text.substr(0, 8);
        if (!EsCadenaEnBlanc(text)) {
            DataDBFaText(text);
            if (!FormataValorCampDBF(text, c, &motiu, 1)) {
                if (!motiu.empty())
                    MostraMissatgeError(motiu);
                return 0;
            }
        }
        break;
    default:
        if (!FormataValorCampDBF(text, c, &motiu, 1)) {
            MostraMissatgeError(motiu);
            return 0;
        }
        break;
    }
    // FormataValorCampDBF returns blank 'D', 'L' and 'N' values as an empty text, which is filled
    // here to a whole cell of blanks.
    if (EsCadenaEnBlanc(text))
        text.assign(c.BytesPerCamp, ' ');
    if (c.TipusCamp == 'N') {
        std::optional<std::string> nombre = CellaNumerica(c, text, 0);
        if (!nombre)
            return NoHiCap(c, text);
        text = *nombre;
    }
    EscriptorCelles escriptor(*t);
    if (!escriptor.Obert())
        return 0;
    for (int64_t j = primer; j <= darrer; ++j)
        if (!escriptor.Escriu(camp, static_cast<uint32_t>(j), text)) {
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
            return 0;
        }
    return escriptor.Acaba() ? 1 : 0;
}

// Writes inici, inici + pas, inici + 2 * pas and so on, counted from primer and not from record 0.
// Unlike the fill, a value that does not fit is refused and the field is never widened.
int NumeraCampDBF(const std::string& nom, uint16_t camp, double inici, double pas, uint32_t primer, int64_t darrer)
{
    TaulaDBF t = ObreTaulaICamp(nom, camp);
    if (!t)
        return 0;
    const DescriptorCampDBF c = t->Camp[camp];
    if (c.TipusCamp != 'N')
        return TipusNoSuportat(c.TipusCamp);
    if (t->nRegistres == 0) {
        MostraMissatgeInformacio(stb(0, msg::Res_a_fer));
        return 1;
    }
    if (!ResolRang(*t, primer, darrer))
        return 0;
    const int d = c.DecimalsCamp;
    const unsigned w = c.BytesPerCamp;
    // The values run in a straight line from first to last, so checking both ends before opening
    // the file covers those between. From -10 in steps of 1 over 11 records the last is 0, but
    // "-10" needs width 3.
    const double darrer_valor = inici + static_cast<double>(darrer - primer) * pas;
    // Both ends: a negative first value may need more room than the last.
    for (double extrem : {darrer_valor, inici}) {
        if (!std::isfinite(extrem) || FormataCadena("%.*f", d, extrem).size() > w) {
            MostraMissatgeError(FormataStb(msg::Autoincrement_maxim_mes_gran_amplada, d, extrem, w));
            return 0;
        }
    }
    EscriptorCelles escriptor(*t);
    if (!escriptor.Obert())
        return 0;
    for (int64_t j = primer; j <= darrer; ++j) {
        // Computed afresh from the record's place instead of adding pas each time, so that
        // rounding errors do not pile up along a long table.
        const double x = inici + static_cast<double>(j - primer) * pas;
        if (!escriptor.Escriu(camp, static_cast<uint32_t>(j), FormataCadena("%*.*f", static_cast<int>(w), d, x))) {
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
            return 0;
        }
    }
    return escriptor.Acaba() ? 1 : 0;
}

// Sorts the whole table by up to as many keys as it has fields, the first key weighing most.
// Without sortida the table itself is rewritten, after a confirmation when valida is set; with
// sortida the result goes there, which must be another file.
int OrdenaTaulaDBF(const std::string& nom, uint16_t nombre_claus, const std::vector<uint16_t>& claus,
                   const std::vector<int>& descendent, int numeros_com_text, const std::optional<std::string>& sortida,
                   int valida)
{
    TaulaDBF t = ObreTaulaDBF(nom);
    if (!t)
        return 0;
    if (sortida) {
        const std::string absolut = DonaCamiAbsolut(*sortida);
        if (EsElMateixFitxer(absolut, t->NomFitxer) == 1 || absolut == t->NomFitxer) {
            MostraMissatgeError(
                FormataStb(msg::Taules_s_i_s_no_poden_ser_iguals, t->NomFitxer.c_str(), absolut.c_str()) +
                stb(1, msg::Usa_opcio_sobreescriure));
            return 0;
        }
    } else if (valida && QuadreMissatge(DonaFinestraActiva(),
                                        FormataStb(msg::Taula_s_sera_sobreescrita, t->NomFitxer.c_str()),
                                        TitolMissatges, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return 0;
    }
    if (nombre_claus == 0 || nombre_claus > t->Camp.size() || claus.size() < nombre_claus)
        return Error(msg::Nombre_criteris_ordenacio_erroni);
    // A table of one record or none is already sorted: in place nothing is
    // done; an output asked for is written all the same, so that success
    // always leaves it.
    if (t->nRegistres <= 1 && !sortida) {
        MostraMissatgeInformacio(stb(0, msg::No_hi_ha_registres_per_ordenar));
        return 1;
    }
    if (descendent.size() < nombre_claus)
        return Error(msg::Punter_invalid);
    // Every record gets a key of the same length: 8 bytes for a number, the field's width for
    // anything else, and 4 for the record number. A number and a text of 10 make 8 + 10 + 4 = 22
    // bytes.
    size_t llarg_clau = 0;
    for (uint16_t k = 0; k < nombre_claus; ++k) {
        if (claus[k] >= t->Camp.size())
            return Error(msg::Index_camp_incorrecte);
        const DescriptorCampDBF& c = t->Camp[claus[k]];
        if (!EsTipusAdmes(c.TipusCamp))
            return TipusNoSuportat(c.TipusCamp);
        llarg_clau += c.TipusCamp == 'N' && !numeros_com_text ? 8 : c.BytesPerCamp;
    }
    const uint32_t n = t->nRegistres;
    const size_t L = t->BytesPerRegistre;
    const size_t mida_clau = llarg_clau + 4;
    std::vector<char> claus_registres;
    std::vector<uint32_t> ordre;
    std::vector<char> registres;
    try {
        claus_registres.resize(static_cast<size_t>(n) * mida_clau);
        ordre.resize(n);
        // The keys are always in memory; the records only below the limit. Otherwise each one is
        // read into a single buffer for its key, and again in sorted order when the result is
        // written.
        const bool en_memoria = static_cast<uint64_t>(n) * L <= MAX_MEMORIA_ORDENACIO;
        if (ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL) != 0)
            return 0;
        LectorRegistresDBF lector(t->pfitxer, t->OffsetPrimerRegistre, L, n);
        std::string registre(L, ' ');
        if (en_memoria)
            registres.resize(static_cast<size_t>(n) * L);
        for (uint32_t j = 0; j < n; ++j) {
            char* r = en_memoria ? registres.data() + static_cast<size_t>(j) * L : registre.data();
            if (!lector.Llegeix(j, r))
                break;
            char* clau = claus_registres.data() + static_cast<size_t>(j) * mida_clau;
            for (uint16_t k = 0; k < nombre_claus; ++k) {
                const DescriptorCampDBF& c = t->Camp[claus[k]];
                const bool desc = descendent[k] != 0;
                if (c.TipusCamp == 'N' && !numeros_com_text) {
                    double x = 0;
                    // Ascending, -1e300 comes before the ordinary values; descending, 1e300 does
                    // so once its bytes are inverted. Blank numeric cells are thus first in both
                    // directions.
                    if (!LlegeixNombreDBF(std::string_view(r + c.BytesAcumulats, c.BytesPerCamp), x))
                        x = desc ? NO_ES_NOMBRE : -NO_ES_NOMBRE;
                    CodificaReal(x, desc, clau);
                    clau += 8;
                } else {
                    // Texts are compared as unsigned table bytes, with no regard for language or
                    // case. Dates come out in time order because DBF stores them as year, month
                    // and day.
                    for (size_t b = 0; b < c.BytesPerCamp; ++b)
                        clau[b] = desc ? static_cast<char>(~static_cast<uint8_t>(r[c.BytesAcumulats + b]))
                                       : r[c.BytesAcumulats + b];
                    clau += c.BytesPerCamp;
                }
            }
            // The record number, highest byte first, closes the key. It is not inverted when
            // descending, so equal records keep their old order although std::sort does not
            // promise it, and no two keys are equal.
            for (int b = 0; b < 4; ++b)
                clau[b] = static_cast<char>(j >> (24 - 8 * b));
            ordre[j] = j;
        }
        Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
        if (lector.Error())
            return Error(msg::Error_lectura_fitxer);
        const char* base = claus_registres.data();
        std::sort(ordre.begin(), ordre.end(), [base, mida_clau](uint32_t a, uint32_t b) {
            return std::memcmp(base + static_cast<size_t>(a) * mida_clau, base + static_cast<size_t>(b) * mida_clau,
                               mida_clau) < 0;
        });
        // Assigning a new vector returns the memory, which clear() would not do, before the
        // rewriting starts; only ordre is needed from here on.
        claus_registres = std::vector<char>();
        // The copy must not share the open file of the old table, so its handle is set to null.
        DescriptorTaulaDBF nova = *t;
        nova.pfitxer = nullptr;
        PosaDataAvuiTaulaDBF(nova);
        const int resultat =
            ReescriuTaulaDBF(*t, std::move(nova), [&](LectorRegistresDBF& vells, std::FILE* nou) {
                // Writes the records as they are, deletion mark included, from memory or through
                // the reader of the old table. Returning false tells ReescriuTaulaDBF that the
                // writing failed.
                for (uint32_t j : ordre) {
                    const char* r = registre.data();
                    if (en_memoria)
                        r = registres.data() + static_cast<size_t>(j) * L;
                    else if (!vells.Llegeix(j, registre.data()))
                        return false;
                    if (std::fwrite(r, 1, L, nou) != L)
                        return false;
                }
                return true;
            }, sortida ? DonaCamiAbsolut(*sortida) : std::string());
        return resultat == 0 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes,
                                       static_cast<unsigned long>(static_cast<uint64_t>(n) * mida_clau)));
        return 0;
    }
}

// Copies the listed records to another table in the order of the list; a record listed twice is
// copied twice. With an empty list nothing is written and the result is 1.
int ExtreuRegistresDBF(const std::string& nom, const std::string& sortida, const std::vector<uint32_t>& registres)
{
    if (registres.empty()) {
        MostraMissatgeInformacio(stb(0, msg::No_hi_ha_registres_per_cercar));
        return 1;
    }
    TaulaDBF t = ObreTaulaDBF(nom);
    if (!t)
        return 0;
    const std::string absolut = DonaCamiAbsolut(sortida);
    if (EsElMateixFitxer(absolut, t->NomFitxer) == 1 || absolut == t->NomFitxer) {
        MostraMissatgeError(FormataStb(msg::Taules_s_i_s_no_poden_ser_iguals, t->NomFitxer.c_str(), absolut.c_str()));
        return 0;
    }
    for (uint32_t r : registres)
        if (r >= t->nRegistres)
            return Error(msg::Index_registre_erroni);
    if (registres.size() > UINT32_MAX)
        return Error(msg::Index_registre_erroni);
    DescriptorTaulaDBF nova = *t;
    nova.pfitxer = nullptr;
    // The count is set before the rewriting so that it agrees with the rows the callback will
    // write.
    nova.nRegistres = static_cast<uint32_t>(registres.size());
    PosaDataAvuiTaulaDBF(nova);
    const size_t L = t->BytesPerRegistre;
    return ReescriuTaulaDBF(*t, std::move(nova), [&](LectorRegistresDBF& vells, std::FILE* nou) {
               std::string registre(L, ' ');
               for (uint32_t r : registres)
                   if (!vells.Llegeix(r, registre.data()) || std::fwrite(registre.data(), 1, L, nou) != L)
                       return false;
               return true;
           }, absolut) == 0
               ? 1
               : 0;
}

// Collects the distinct values of one column, sorted: numbers in valors.reals for type 'N', raw
// cells in valors.textos for any other. The file must be open and stays open for the caller to
// close. blancs tells whether a blank cell was met.
int LlegeixValorsDiferentsCampDBF(std::FILE* fitxer, uint64_t inici, size_t llarg, uint32_t nombre, char tipus,
                                  uint8_t amplada, uint16_t desplacament, ValorsDiferentsCampDBF& valors,
                                  size_t& nombre_valors, bool& blancs)
{
    valors = ValorsDiferentsCampDBF();
    nombre_valors = 0;
    blancs = false;
    // The column must lie inside the record, since the cell is viewed straight in the record
    // buffer. This refusal gives no message.
    if (static_cast<size_t>(desplacament) + amplada > llarg)
        return 0;
    LectorRegistresDBF lector(fitxer, inici, llarg, nombre);
    std::string registre(llarg, ' ');
    try {
        for (uint32_t j = 0; j < nombre; ++j) {
            if (!lector.Llegeix(j, registre.data())) {
                MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
                return 0;
            }
            std::string_view cella(registre.data() + desplacament, amplada);
            if (EsCadenaEnBlanc(cella))
                blancs = true;
            if (tipus == 'N') {
                double x = 0;
                // Blank or unreadable numeric cells add no value, whereas a blank cell read as
                // text stays in the list as one more value.
                if (LlegeixNombreDBF(cella, x))
                    valors.reals.push_back(x);
            } else {
                valors.textos.emplace_back(cella);
            }
        }
        // Repeats are dropped by comparison, never by marking a byte.
        if (tipus == 'N') {
            // std::unique removes only neighbours that are equal, so the sort has to come first.
            std::sort(valors.reals.begin(), valors.reals.end());
            valors.reals.erase(std::unique(valors.reals.begin(), valors.reals.end()), valors.reals.end());
            nombre_valors = valors.reals.size();
        } else {
            std::sort(valors.textos.begin(), valors.textos.end(), [](const std::string& a, const std::string& b) {
                return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())) < 0 ||
                       (std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())) == 0 && a.size() < b.size());
            });
            valors.textos.erase(std::unique(valors.textos.begin(), valors.textos.end()), valors.textos.end());
            nombre_valors = valors.textos.size();
        }
    } catch (const std::bad_alloc&) {
        valors = ValorsDiferentsCampDBF();
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes,
                                       static_cast<unsigned long>(static_cast<uint64_t>(nombre) * (amplada + 1u))));
        return 0;
    }
    return 1;
}

// The type letter is not used: both lists are released, whichever was filled.
void AlliberaValorsDiferentsCampDBF(ValorsDiferentsCampDBF& valors, char) { valors = ValorsDiferentsCampDBF(); }

// Writes a table of two fields, a code from 0 upwards and each distinct value of the chosen field
// in ascending order. With numeros_com_text a numeric field becomes a 'C' field there, so "1.5"
// and "1.50" remain two values.
int CreaTesaureCampDBF(const std::string& nom, uint16_t camp, const std::string& sortida, int numeros_com_text)
{
    TaulaDBF t = ObreTaulaICamp(nom, camp);
    if (!t)
        return 0;
    const std::string absolut = DonaCamiAbsolut(sortida);
    if (EsElMateixFitxer(absolut, t->NomFitxer) == 1 || absolut == t->NomFitxer) {
        MostraMissatgeError(FormataStb(msg::Taules_s_i_s_no_poden_ser_iguals, t->NomFitxer.c_str(), absolut.c_str()));
        return 0;
    }
    DescriptorCampDBF c = t->Camp[camp];
    if (!EsTipusAdmes(c.TipusCamp))
        return TipusNoSuportat(c.TipusCamp);
    const bool reals = c.TipusCamp == 'N' && !numeros_com_text;
    // Changes only the copy c, which describes the new field; the source table keeps its numeric
    // type.
    if (c.TipusCamp == 'N' && numeros_com_text) {
        c.TipusCamp = 'C';
        c.DecimalsCamp = 0;
    }
    if (ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL) != 0)
        return 0;
    ValorsDiferentsCampDBF valors;
    size_t nombre = 0;
    bool blancs = false;
    const int llegit = LlegeixValorsDiferentsCampDBF(t->pfitxer, t->OffsetPrimerRegistre, t->BytesPerRegistre,
                                                     t->nRegistres, reals ? 'N' : 'C', c.BytesPerCamp,
                                                     c.BytesAcumulats, valors, nombre, blancs);
    Tanca_Una_BaseDeDades(*t, FILA_TAULA_PRINCIPAL);
    if (!llegit)
        return 0;
    // A table without records, or a numeric field without any number, ends here: the user is told,
    // the result is 1 and no output is written.
    if (nombre == 0) {
        MostraMissatgeInformacio(stb(0, msg::Tesaure_sense_registres));
        return 1;
    }
    if (nombre > UINT32_MAX)
        return Error(msg::Index_registre_erroni);
    // The width comes from the number of values, one more than the largest code, so every code
    // fits.
    const uint8_t amplada_codi = static_cast<uint8_t>(DonaNombreDigits(static_cast<uint32_t>(nombre)));
    // There are no old records to carry over, so an empty descriptor takes the place of the source
    // table and the callback ignores its reader.
    DescriptorTaulaDBF buida;
    DescriptorTaulaDBF nova;
    nova.versio = 3;
    // The code page is taken over because the values are written as the bytes read, without
    // conversion.
    nova.CodiJocCaracters = t->CodiJocCaracters;
    nova.JocCaracCpg = t->JocCaracCpg;
    nova.nRegistres = static_cast<uint32_t>(nombre);
    PosaDataAvuiTaulaDBF(nova);
    nova.Camp.resize(2);
    InicialitzaCampDBF(nova.Camp[0], "CODI_N", nullptr, 'N', amplada_codi, 0, MODE_CAMP_VISIBLE);
    InicialitzaCampDBF(nova.Camp[1], c.NomCamp, nullptr, c.TipusCamp, c.BytesPerCamp, c.DecimalsCamp,
                       MODE_CAMP_VISIBLE);
    return ReescriuTaulaDBF(buida, std::move(nova), [&](LectorRegistresDBF&, std::FILE* nou) {
               std::string registre;
               for (size_t k = 0; k < nombre; ++k) {
                   // The leading blank is the DBF mark of a record that is not deleted. With codes
                   // of width 2 and values of width 5 a row is 1 + 2 + 5 = 8 bytes, and the resize
                   // below holds it to that length.
                   registre = FormataCadena(" %*ld", static_cast<int>(amplada_codi), static_cast<long>(k));
                   if (reals)
                       registre += NombreAmplada(valors.reals[k], static_cast<int>(c.BytesPerCamp),
                                                 static_cast<int>(c.DecimalsCamp));
                   else
                       registre += valors.textos[k];
                   registre.resize(1u + amplada_codi + c.BytesPerCamp, ' ');
                   if (std::fwrite(registre.data(), 1, registre.size(), nou) != registre.size())
                       return false;
               }
               return true;
           }, absolut) == 0
               ? 1
               : 0;
}

// Adds to the element pointed at the n elements just before it, which must exist in the same
// array. In 3, 4, 5 with posicio at the 5 and n = 2 the element becomes 12.
void SumaValorsAnteriors(int16_t* posicio, size_t n)
{
    for (size_t k = 1; k <= n; ++k)
        *posicio = static_cast<int16_t>(*posicio + posicio[-static_cast<std::ptrdiff_t>(k)]);
}

// Closes the file if it is open and leaves the caller's pointer null. A null table is accepted,
// and the message asked for with informa is shown in that case too.
void TancaTaulaIAllibera(TaulaDBF& taula, int informa)
{
    if (taula && taula->pfitxer)
        Tanca_Una_BaseDeDades(*taula, FILA_TAULA_PRINCIPAL);
    taula.reset();
    if (informa)
        MostraMissatgeError(stb(0, msg::Probablement_taula_corrompuda));
}
