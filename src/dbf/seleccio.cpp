/*
 * Evaluates and prints selections of table records made of up to a fixed number of conditions
 * joined by AND/OR links, each link with a priority. A selection is read from INI keys, tested
 * condition by condition against a DBF table or a generic BD4 table, and the resulting record sets
 * are merged in priority order; the same links and priorities drive the parentheses of the printed
 * text. SeleccionaRegistresDBF runs the whole path from file name to graphic identifiers. In a
 * generic table the path texts must be resolved against the open BD4 before evaluation and
 * released afterwards. Evaluation also normalises the condition values inside the caller's
 * selection.
 */
#include "dbf/seleccio.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <unordered_set>

#include "dbf/associades.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/valors_bd4.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* MODUL_F_DBF = "f_dbf";
// Fixed positions handed to MostraErrorIntern for these two errors, where the other calls pass
// __LINE__; they don't move when the code does.
constexpr int LINIA_DUES_TAULES = 1579;
constexpr int LINIA_NEXE_DESCONEGUT = 4107;
// Stands for a blank or unreadable number on both sides of a numeric test, so a cell that really
// held this value would be taken as blank.
constexpr double VALOR_BUIT = 1e300;
constexpr uint16_t CODI_MEMORIA_LLISTA = 372;

// One row per operator: the key stored in INI files, the symbol in plain and HTML form, and the
// message number of its wording.
struct Operador {
    const char* clau;
    const char* simbol;
    const char* simbol_html;
    uint16_t paraules;
};

// The row index is the operator code, so the order must agree with the OPERADOR_ constants.
// PreparaProva also relies on ranges of it: from OPERADOR_EQ_SUBCADENA on, operators are refused
// for numeric fields, and from OPERADOR_CONTE on, the value is folded. Rows with an empty key can
// be used in memory and printed, but not read from a file.
const Operador OPERADORS[] = {
    {"EQ", "=", "=", msg::Igual_a},
    {"NO_EQ", "=/=", "=/=", msg::Diferent_de},
    {"LT", "<", "&lt;", msg::Menor_que},
    {"GT", ">", "&gt;", msg::Major_que},
    {"LT_EQ", "<=", "&lt;=", msg::Menor_o_igual_que},
    {"GT_EQ", ">=", "&gt;=", msg::Major_o_igual_que},
    {"INTERVAL", "[a,b]", "[a,b]", msg::En_l_interval},
    {"EQ_SUBCADENA", nullptr, nullptr, msg::Que_conte_exactament},
    {"NO_EQ_SUBCADENA", nullptr, nullptr, msg::Que_no_conte_exactament},
    {"", "", "", msg::Que_conte},
    {"", "", "", msg::Que_no_conte},
    {"", "", "", msg::Que_conte_aproximadament},
    {"", "", "", msg::Que_no_conte_aproximadament},
};
constexpr uint8_t NOMBRE_OPERADORS = sizeof(OPERADORS) / sizeof(OPERADORS[0]);

// A whole decimal integer, blanks at either end aside.
template <class T>
std::optional<T> LlegeixEnter(const std::string& text)
{
    // from_chars takes neither blanks nor a leading plus sign, hence the trimming. The whole text
    // must be consumed and fit the type: " 7 " gives 7, while "7a", "+7" and, for int16_t, "70000"
    // give none.
    const std::string net = Retalla(text);
    T valor{};
    const char* fi = net.data() + net.size();
    const auto [p, ec] = std::from_chars(net.data(), fi, valor);
    if (net.empty() || ec != std::errc() || p != fi)
        return std::nullopt;
    return valor;
}

// The format must hold a %hu and then a %s, because both arguments are passed every time:
// "COND%hu_CAMP%s" with 2 and "_A" gives "COND2_CAMP_A", and an empty suffix adds nothing.
std::string ClauCondicio(const char* format, size_t n, const std::string& sufix)
{
    return FormataCadena(format, static_cast<unsigned short>(n), sufix.c_str());
}

// Assigning a fresh object gives every member its default and drops the previous value and path
// text, so no remains of an older condition survive in a reused slot.
void BuidaCondicio(Condicio& c)
{
    c = Condicio();
}

// --- The test of one condition ------------------------------------------------------

struct Prova {
    uint8_t operador = OPERADOR_EQ;
    bool numeric = false;  // 'N' field
    double v = VALOR_BUIT;  // the value, 'N'
    double a = 0, b = 0;    // the interval, 'N'
    std::string text;       // the value, other types (converted for 9 to 12)
    // The two sides of the first comma, filled only for the interval operator; a text after a
    // second comma stays in the upper bound.
    std::string text_a, text_b;
    bool amb_coma = false;
};

// The two pairs of "contains" operators fold text differently, so the value and each cell must be
// folded with the same operator code or they would not be comparable. PreparaProva folds the value
// once and Passa folds every cell.
std::string Plega(std::string text, uint8_t operador)
{
    if (operador == OPERADOR_CONTE || operador == OPERADOR_NO_CONTE) {
        ConversorsJocCarac.JocCaracProgramaAANSI(text);
        ConverteixAMajusculesANSI(text);
    } else {
        TreuAccentsIMajuscules(text);
    }
    return text;
}

// Expects a cell already treated by PreparaCella and a value treated by PreparaProva. Numeric
// fields use only x, other types only the cell text.
bool Passa(const Prova& p, const std::string& cella, double x)
{
    if (p.numeric) {
        const bool buit = x == VALOR_BUIT;
        switch (p.operador) {
        // Both sides carry the same marker when blank, so equality with a blank value selects the
        // blank cells and inequality selects the filled ones. The ordering tests below exclude
        // blank cells explicitly, because 1e300 would otherwise pass as greater than ordinary
        // numbers.
        case OPERADOR_EQ: return x == p.v;
        case OPERADOR_NO_EQ: return x != p.v;
        case OPERADOR_LT: return !buit && x < p.v;
        case OPERADOR_GT: return !buit && x > p.v;
        case OPERADOR_LT_EQ: return !buit && x <= p.v;
        case OPERADOR_GT_EQ: return !buit && x >= p.v;
        case OPERADOR_INTERVAL: return !buit && p.a <= x && x <= p.b;
        default: return false;
        }
    }
    const bool buit = EsCadenaEnBlanc(cella) != 0;
    // Texts are ordered byte by byte, so case matters here and digits compare as characters: "10"
    // comes before "9".
    const int c = std::strcmp(cella.c_str(), p.text.c_str());
    switch (p.operador) {
    case OPERADOR_EQ: return c == 0;
    case OPERADOR_NO_EQ: return c != 0;
    case OPERADOR_LT: return !buit && c < 0;
    case OPERADOR_GT: return !buit && c > 0;
    case OPERADOR_LT_EQ: return !buit && c <= 0;
    case OPERADOR_GT_EQ: return !buit && c >= 0;
    case OPERADOR_INTERVAL:
        // The lower bound is compared over its own length only and the upper bound in full. With
        // "b,d" the cells "b", "ba" and "d" pass, but "da" does not, being greater than "d".
        // Without a comma no cell passes.
        return p.amb_coma && std::strncmp(cella.c_str(), p.text_a.c_str(), p.text_a.size()) >= 0 &&
               std::strcmp(cella.c_str(), p.text_b.c_str()) <= 0;
    case OPERADOR_EQ_SUBCADENA: return cella.find(p.text) != std::string::npos;
    case OPERADOR_NO_EQ_SUBCADENA: return cella.find(p.text) == std::string::npos;
    case OPERADOR_CONTE:
    case OPERADOR_CONTE_APROX: return Plega(cella, p.operador).find(p.text) != std::string::npos;
    case OPERADOR_NO_CONTE:
    case OPERADOR_NO_CONTE_APROX: return Plega(cella, p.operador).find(p.text) == std::string::npos;
    default: return false;
    }
}

// The value of condition k made ready for the test; false after its message.
bool PreparaProva(Condicio& c, size_t k, char tipus, Prova& p)
{
    p.operador = c.operador;
    p.numeric = tipus == 'N';
    // Checked before anything else because the operator code later indexes tables and selects the
    // fold. Substring tests make no sense on a number, so they are refused for 'N' fields. The
    // message counts conditions from 1.
    if (c.operador >= NOMBRE_OPERADORS || (p.numeric && c.operador >= OPERADOR_EQ_SUBCADENA)) {
        MostraMissatgeError(FormataStb(msg::Operador_condicio_u_no_admes, static_cast<unsigned>(k + 1)));
        return false;
    }
    // An absent value becomes an empty one in the caller's condition, and the reference lets the
    // trimming below change it too. SonDisjuntes and the printed text therefore see the normalised
    // value.
    std::string& valor = c.valor.emplace(c.valor.value_or(std::string()));
    auto no_numeric = [&]() {
        MostraMissatgeError(FormataStb(msg::Valor_condicio_u_no_numeric_s, static_cast<unsigned>(k + 1), valor.c_str()));
        return false;
    };
    if (c.operador == OPERADOR_INTERVAL) {
        const size_t coma = valor.find(',');
        p.amb_coma = coma != std::string::npos;
        if (p.amb_coma) {
            p.text_a = valor.substr(0, coma);
            p.text_b = valor.substr(coma + 1);
        }
        // A numeric interval needs both bounds readable: "1,5" gives a = 1 and b = 5, while "1" is
        // refused with the message. For other types a missing comma is no error and simply matches
        // nothing.
        if (p.numeric && (!p.amb_coma || !LlegeixNombreDBF(p.text_a, p.a) || !LlegeixNombreDBF(p.text_b, p.b)))
            return no_numeric();
    } else if (EsCadenaEnBlanc(valor)) {
        // A blank value is a legitimate search for blank cells, so it must be caught before the
        // numeric reading, which would otherwise decide about it. Clearing it makes it equal to
        // the emptied 'C' and 'D' cells.
        p.v = VALOR_BUIT;
        valor.clear();
    } else if (p.numeric && !LlegeixNombreDBF(valor, p.v)) {
        return no_numeric();
    }
    // Cells of this type lose their trailing blanks in PreparaCella, so the value has to lose them
    // as well or strcmp would never find them equal.
    if (tipus == 'C')
        TreuBlancsFinals(valor);
    p.text = valor;
    if (c.operador >= OPERADOR_CONTE)
        p.text = Plega(p.text, c.operador);
    return true;
}

// A cell made ready for the test: 'C' without trailing blanks, a blank 'D'
// empty, an 'N' read whole (1e300 when blank or not a number).
void PreparaCella(std::string& cella, char tipus, double& x)
{
    // Set first so that a cell that cannot be read as a number leaves the blank marker instead of
    // the number of the previous record.
    x = VALOR_BUIT;
    if (tipus == 'C') {
        TreuBlancsFinals(cella);
    } else if (tipus == 'D') {
        if (EsCadenaEnBlanc(cella))
            cella.clear();
    } else if (tipus == 'N') {
        double v = 0;
        if (LlegeixNombreDBF(cella, v))
            x = v;
    }
}

// The records of one condition, in file order; a record is kept once.
struct Coincidencies {
    std::vector<uint32_t> registres;
    // Counts every passing value, also those of a record already kept, so it can exceed the size
    // of the list.
    uint32_t comptador = 0;
    void Afegeix(uint32_t r)
    {
        ++comptador;
        // Only the last record is compared, which removes repeats that arrive one after another:
        // 4, 4, 7 gives the list 4, 7 and a count of 3. AvaluaSeleccioCondicions sorts and removes
        // the rest when there are links to join.
        if (registres.empty() || registres.back() != r)
            registres.push_back(r);
    }
};

// Condition k over a DBF table and its old-form associated tables.
bool AvaluaCondicioDBF(DescriptorTaulaDBF& t, Condicio& c, size_t k, Coincidencies& sortida)
{
    // The row says where the field lives: the main table, or the index of the main-table field
    // through which an associated table is reached.
    const int fila = c.taula;
    const bool associada = fila != FILA_TAULA_PRINCIPAL;
    // The signs are checked before the casts to unsigned types, and the row must be a field that
    // really links to an associated table, because it is used as an index into t.Camp further
    // down.
    if (c.camp < 0 || (associada && (fila < 0 || static_cast<size_t>(fila) >= t.Camp.size() ||
                                     t.Camp[static_cast<size_t>(fila)].ModeCamp != MODE_CAMP_ASSOCIAT_REL1))) {
        MostraMissatgeError(FormataCadena("Wrong access to field (%d, %d)", fila, c.camp));
        return false;
    }
    const DescriptorCampDBF* camp = DonaDescriptorCampDBF(t, fila, static_cast<uint16_t>(c.camp));
    if (!camp) {
        MostraMissatgeError(FormataCadena("Wrong access to field (%d, %d)", fila, c.camp));
        return false;
    }
    Prova p;
    // Done before opening any file, so a refused operator or value needs no closing.
    if (!PreparaProva(c, k, camp->TipusCamp, p))
        return false;
    // The main table is needed for associated fields too, since the linking key is read from its
    // records. If the second opening fails, the first one is undone here because tanca does not
    // exist yet.
    if (ObreFitxerDBF(t, FILA_TAULA_PRINCIPAL) != 0)
        return false;
    if (associada && ObreFitxerDBF(t, fila) != 0) {
        Tanca_Una_BaseDeDades(t, FILA_TAULA_PRINCIPAL);
        return false;
    }
    auto tanca = [&]() {
        if (associada)
            Tanca_Una_BaseDeDades(t, fila);
        Tanca_Una_BaseDeDades(t, FILA_TAULA_PRINCIPAL);
    };
    // The layout (offsets, record size, character set) comes from the associated table itself,
    // while the open file handle is taken from its owner; the two may be different descriptors.
    const TaulaAssociadaREL1* a = associada ? DonaTaulaAssociadaDBF(t, fila) : nullptr;
    const TaulaAssociadaREL1* propietaria = associada ? DonaTaulaAssociadaPropietariaDBF(t, fila) : nullptr;
    if (associada && (!a || !propietaria || !propietaria->pfitxer)) {
        tanca();
        MostraErrorIntern(__LINE__, MODUL_F_DBF);
        return false;
    }
    const DescriptorCampDBF* relacional = associada ? &t.Camp[static_cast<size_t>(fila)] : nullptr;
    // Built only after the opening, because it takes the file handle at construction. One record
    // buffer is reused for the whole pass.
    LectorRegistresDBF lector(t.pfitxer, t.OffsetPrimerRegistre, t.BytesPerRegistre, t.nRegistres);
    std::string registre(t.BytesPerRegistre, ' ');
    std::string cella, clau;
    double x = 0;
    bool correcte = true;
    try {
        for (uint32_t r = 0; r < t.nRegistres; ++r) {
            if (!lector.Llegeix(r, registre.data())) {
                MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, t.NomFitxer.c_str()));
                correcte = false;
                break;
            }
            if (!associada) {
                cella.assign(registre, camp->BytesAcumulats, camp->BytesPerCamp);
            } else {
                clau.assign(registre, relacional->BytesAcumulats, relacional->BytesPerCamp);
                // The key is stored in the main table's character set but is searched among values
                // in the associated table's one. It goes through the program's set, and is then
                // fitted again to the field width because a conversion can change its length in
                // bytes.
                if (relacional->TipusCamp == 'C' && DonaJocCaracTaulaDBF(t) != DonaJocCaracTaulaDBF(*a)) {
                    JocCaracTaulaDBFAPrograma(t, clau);
                    JocCaracProgramaATaulaDBF(*a, clau);
                    clau = AjustaCellaDBF(std::move(clau), relacional->BytesPerCamp, DonaJocCaracTaulaDBF(*a));
                }
                const int64_t on = RegistreOnEsValorRelacional(t, static_cast<uint16_t>(fila), clau);
                // A record whose key has no counterpart has no cell to test, so it is not selected
                // by any operator, not even by the negated ones.
                if (on < 0)
                    continue;
                cella.assign(camp->BytesPerCamp, ' ');
                // Record numbers start at 0. With a first record at 97, records of 20 bytes,
                // record 3 and a field offset of 5, the cell is read at 97 + 60 + 5 = 162.
                const uint64_t posicio = a->OffsetPrimerRegistre + static_cast<uint64_t>(on) * a->BytesPerRegistre +
                                         camp->BytesAcumulats;
                if (std::fseek(propietaria->pfitxer, static_cast<long>(posicio), SEEK_SET) != 0 ||
                    std::fread(cella.data(), 1, cella.size(), propietaria->pfitxer) != cella.size()) {
                    MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, a->NomFitxer.c_str()));
                    correcte = false;
                    break;
                }
            }
            // The conversion uses the character set of the table the cell came from. It must
            // precede PreparaCella and Passa, which work on text in the program's set, like the
            // condition's value.
            if (camp->TipusCamp == 'C') {
                if (associada)
                    JocCaracTaulaDBFAPrograma(*a, cella);
                else
                    JocCaracTaulaDBFAPrograma(t, cella);
            }
            PreparaCella(cella, camp->TipusCamp, x);
            if (Passa(p, cella, x))
                sortida.Afegeix(r);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_codi_intern_hd_s,
                                       static_cast<short>(CODI_MEMORIA_LLISTA), ""));
        correcte = false;
    }
    // Reached after a full pass, after a read error and after a memory failure alike, so the files
    // opened above are closed in one place.
    tanca();
    return correcte;
}

// Condition k over the values its path reaches in a generic table.
bool AvaluaCondicioBD4(const BD4& bd, Condicio& c, size_t k, Coincidencies& sortida)
{
    // Needs c.cami already resolved by PreparaSeleccioCondicionsBD4; the path text serves only for
    // the message.
    if (ValidaAccesACampBD4(bd, &c.cami) != ACCES_BD4_VALID) {
        MostraMissatgeError(FormataCadena("Wrong access to field (%s)", c.text_cami.value_or(std::string()).c_str()));
        return false;
    }
    std::unique_ptr<ValorsCampBD4> valors = DonaValorsCampBD4(bd, c.cami, 1, 1, 0);
    if (!valors)
        return false;
    Prova p;
    // The type is known only once the values have been obtained, so the value of the condition is
    // prepared after them and not before.
    if (!PreparaProva(c, k, valors->TipusValor, p))
        return false;
    std::string cella;
    double x = 0;
    try {
        for (const ValorCampBD4& v : valors->valors) {
            cella.assign(v.valor);
            PreparaCella(cella, valors->TipusValor, x);
            // Each value is tested on its own, and one path can give several values for a record.
            // The record is selected as soon as one of them passes, which holds for the negated
            // operators too.
            if (Passa(p, cella, x))
                sortida.Afegeix(v.registre);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_codi_intern_hd_s,
                                       static_cast<short>(CODI_MEMORIA_LLISTA), ""));
        return false;
    }
    return true;
}

// Whether the conditions select disjoint sets: every link OR, every
// operator EQ, one field and no two equal values.
bool SonDisjuntes(const SeleccioCondicions& s, size_t condicions, bool amb_cami)
{
    // Runs after the evaluation, so values are compared as PreparaProva left them: "A " and "A" on
    // a 'C' field count as equal. Every condition is compared with the first for the field and
    // with all earlier ones for the value.
    for (size_t k = 0; k < condicions; ++k) {
        const Condicio& c = s.condicio[k];
        if (c.operador != OPERADOR_EQ || (k + 1 < condicions && s.nexe[k] != NEXE_OR))
            return false;
        const Condicio& c0 = s.condicio[0];
        if (amb_cami ? !SonIgualsAccesACampBD4(c.cami, c0.cami) : (c.taula != c0.taula || c.camp != c0.camp))
            return false;
        for (size_t j = 0; j < k; ++j)
            if (s.condicio[j].valor.value_or(std::string()) == c.valor.value_or(std::string()))
                return false;
    }
    return true;
}

}  // namespace

// --- Operators and links -------------------------------------------------------------

std::string NomOperadorCondicio(uint8_t operador)
{
    return operador < NOMBRE_OPERADORS ? OPERADORS[operador].clau : "";
}

uint8_t DonaOperadorCondicio(const std::string& text)
{
    const std::string net = Retalla(text);
    // Without this an empty text would match the first row with an empty key and be taken for a
    // real operator.
    if (net.empty())
        return OPERADOR_DESCONEGUT;
    for (uint8_t i = 0; i < NOMBRE_OPERADORS; ++i)
        if (net == OPERADORS[i].clau)
            return i;
    return OPERADOR_DESCONEGUT;
}

std::string DonaSimbolOperadorCondicio(uint8_t operador, int html)
{
    // These two rows hold null symbols, which must not reach the std::string conversion at the
    // end; their symbol comes from the message table in both forms.
    if (operador == OPERADOR_EQ_SUBCADENA)
        return stb(0, msg::Simbol_amb);
    if (operador == OPERADOR_NO_EQ_SUBCADENA)
        return stb(0, msg::Simbol_sense);
    if (operador >= NOMBRE_OPERADORS)
        return {};
    return html ? OPERADORS[operador].simbol_html : OPERADORS[operador].simbol;
}

std::string DonaTextOperadorCondicio(uint8_t operador)
{
    return operador < NOMBRE_OPERADORS ? stb(0, OPERADORS[operador].paraules) : std::string();
}

std::string NomNexeCondicio(uint8_t nexe)
{
    // "AND" and "OR" are the words LlegeixSeleccioCondicions recognises; "CAP", like any other
    // word, is read back as no link.
    return nexe == NEXE_AND ? "AND" : (nexe == NEXE_OR ? "OR" : "CAP");
}

std::string DonaTextNexeCondicio(uint8_t nexe)
{
    return stb(0, nexe == NEXE_AND ? msg::Nexe_i : (nexe == NEXE_OR ? msg::Nexe_o : msg::Nexe_cap));
}

// --- The record --------------------------------------------------------------------

size_t DonaNombreNexesSeleccio(const SeleccioCondicions* seleccio)
{
    if (!seleccio || seleccio->estat == SELECCIO_BUIDA)
        return 0;
    // The first NEXE_CAP ends the selection, so links stored after it are ignored. This is what
    // makes cutting a selection short a matter of writing a single NEXE_CAP.
    size_t n = 0;
    while (n < MAX_NEXES_SELECCIO && seleccio->nexe[n] != NEXE_CAP)
        ++n;
    return n;
}

size_t DonaNombreCondicionsSeleccio(const SeleccioCondicions* seleccio)
{
    if (!seleccio || seleccio->estat == SELECCIO_BUIDA)
        return 0;
    // A selection that is not empty has one condition more than links, so it counts one condition
    // even with no link at all.
    return DonaNombreNexesSeleccio(seleccio) + 1;
}

int CopiaCondicio(Condicio& desti, const Condicio& font)
{
    try {
        desti = font;
        return 1;
    } catch (const std::bad_alloc&) {
        // The assignment may have stopped halfway, so the destination is emptied rather than left
        // with a mixture of old and new members.
        BuidaCondicio(desti);
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

int CopiaSeleccioCondicions(SeleccioCondicions& desti, const SeleccioCondicions& font)
{
    if (&desti == &font)
        return 1;
    desti.inicial = font.inicial;
    desti.estat = font.estat;
    desti.nexe = font.nexe;
    desti.prioritat = font.prioritat;
    // At least the first condition is copied, even from an empty selection; the slots past the
    // count are emptied so that nothing of the old destination remains.
    const size_t n = std::max<size_t>(DonaNombreCondicionsSeleccio(&font), 1);
    for (size_t k = 0; k < MAX_CONDICIONS_SELECCIO; ++k) {
        if (k >= n) {
            BuidaCondicio(desti.condicio[k]);
            continue;
        }
        if (!CopiaCondicio(desti.condicio[k], font.condicio[k])) {
            // On failure the destination is cut to the conditions copied so far. Failing at k = 2
            // keeps conditions 0 and 1 and ends the links at nexe[1]; failing at k = 0 leaves no
            // condition, so the state becomes empty.
            for (size_t j = k; j < MAX_CONDICIONS_SELECCIO; ++j)
                BuidaCondicio(desti.condicio[j]);
            if (k > 0)
                desti.nexe[k - 1] = NEXE_CAP;
            else
                desti.estat = SELECCIO_BUIDA;
            return 0;
        }
    }
    return 1;
}

void AlliberaSeleccioCondicions(SeleccioCondicions& seleccio, int)
{
    for (size_t k = 0; k < MAX_CONDICIONS_SELECCIO; ++k) {
        BuidaCondicio(seleccio.condicio[k]);
        if (k < MAX_NEXES_SELECCIO)
            seleccio.nexe[k] = NEXE_CAP;
    }
    seleccio.estat = SELECCIO_BUIDA;
}

int AlliberaCaminsSeleccio(SeleccioCondicions& seleccio)
{
    // Goes over all the slots and not only the counted ones, so it also serves when
    // PreparaSeleccioCondicionsBD4 stopped partway.
    for (Condicio& c : seleccio.condicio)
        AlliberaAccesACampBD4(c.cami);
    return 0;
}

int LlegeixSeleccioCondicions(SeleccioCondicions& seleccio, const std::string& sufix, const std::string& seccio,
                              const std::string& fitxer)
{
    AlliberaSeleccioCondicions(seleccio, 1);
    const auto llegeix = [&](const std::string& clau) { return GPPS_QL(seccio, clau, "", 512, fitxer); };
    // The index form needs its first table key; the path form is the usual one.
    const bool forma_index = ExisteixClauINI(seccio, ClauCondicio("COND%hu_TAULA%s", 1, sufix), fitxer) != 0;
    size_t n_cond = 0;
    try {
        for (size_t n = 1;; ++n) {
            // Filled apart and moved into the selection only when table, field and operator are
            // all valid. A break before that drops the incomplete condition and ends the list with
            // the ones already read.
            Condicio c;
            if (forma_index) {
                const std::string taula = llegeix(ClauCondicio("COND%hu_TAULA%s", n, sufix));
                const std::optional<int16_t> t = LlegeixEnter<int16_t>(taula);
                if (!t)
                    break;
                c.taula = *t;
            }
            const std::string camp = llegeix(ClauCondicio("COND%hu_CAMP%s", n, sufix));
            if (EsCadenaEnBlanc(camp))
                break;
            if (forma_index) {
                const std::optional<int16_t> i = LlegeixEnter<int16_t>(camp);
                if (!i)
                    break;
                c.camp = *i;
            } else {
                c.taula = c.camp = CONDICIO_PER_CAMI;
                c.text_cami = camp;
            }
            const std::string op = llegeix(ClauCondicio("COND%hu_OP%s", n, sufix));
            if (EsCadenaEnBlanc(op))
                break;
            c.operador = DonaOperadorCondicio(op);
            if (c.operador == OPERADOR_DESCONEGUT)
                break;
            c.valor = llegeix(ClauCondicio("COND%huVALOR%s", n, sufix));
            seleccio.condicio[n_cond++] = std::move(c);
            if (n_cond == MAX_CONDICIONS_SELECCIO)
                break;
            // Priority and link keys are asked for without the suffix, so selections that differ
            // only in suffix share them. A missing priority means that this was the last
            // condition.
            const std::string prior = llegeix(ClauCondicio("COND%huPRIOR", n, ""));
            if (EsCadenaEnBlanc(prior))
                break;
            // A priority that no link can hold is kept as none, so that the
            // evaluation refuses the selection instead of reading less of it.
            const std::optional<int32_t> prioritat = LlegeixEnter<int32_t>(prior);
            // The file counts priorities from 1 and memory from 0: "1" is stored as 0, and "0" or
            // a word is stored as no priority.
            seleccio.prioritat[n - 1] =
                prioritat && *prioritat >= 1 && *prioritat <= static_cast<int32_t>(MAX_NEXES_SELECCIO)
                    ? static_cast<int16_t>(*prioritat - 1)
                    : PRIORITAT_SENSE_NEXE;
            const std::string nexe = Retalla(llegeix(ClauCondicio("COND%huNEXE", n, "")));
            seleccio.nexe[n - 1] = nexe == "AND" ? NEXE_AND : (nexe == "OR" ? NEXE_OR : NEXE_CAP);
            if (seleccio.nexe[n - 1] == NEXE_CAP)
                break;
        }
    } catch (const std::bad_alloc&) {
        AlliberaSeleccioCondicions(seleccio, 1);
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (n_cond == 0) {
        seleccio.estat = SELECCIO_BUIDA;
        return 0;
    }
    // The link to the next condition is stored before that condition is read. If COND3 turns out
    // to be incomplete, n_cond is 2 but nexe[1] may already say AND; resetting it keeps the count
    // of conditions right.
    if (n_cond < MAX_CONDICIONS_SELECCIO)
        seleccio.nexe[n_cond - 1] = NEXE_CAP;
    seleccio.estat = SELECCIO_AMB_CONDICIONS;
    return static_cast<int>(n_cond);
}

int PreparaSeleccioCondicionsBD4(SeleccioCondicions& seleccio, const BD4& bd)
{
    const size_t n = DonaNombreCondicionsSeleccio(&seleccio);
    for (size_t k = 0; k < n; ++k) {
        Condicio& c = seleccio.condicio[k];
        // Stops at the first condition without a path text or with one that cannot be resolved.
        // The paths resolved before it stay in place, and the caller must release them with
        // AlliberaCaminsSeleccio.
        if (!c.text_cami || !Cadena_a_AccesACampBD4(bd, c.cami, *c.text_cami, ESTIL_ACCES_ALIES, 1))
            return 1;
    }
    return 0;
}

// Returns true on failure, after a message, and false on success, the opposite of the condition
// evaluators. An empty selection succeeds with no records.
bool AvaluaSeleccioCondicions(DescriptorTaulaDBF* taula, const BD4* bd, SeleccioCondicions& seleccio,
                              uint32_t* coincidencies, uint32_t& n, std::vector<uint32_t>& registres)
{
    n = 0;
    registres.clear();
    if (coincidencies)
        *coincidencies = 0;
    // Exactly one of the two tables must be given; both or neither is a calling error.
    if ((taula == nullptr) == (bd == nullptr)) {
        MostraErrorIntern(LINIA_DUES_TAULES, MODUL_F_DBF);
        return true;
    }
    const size_t nexes = DonaNombreNexesSeleccio(&seleccio);
    const size_t condicions = DonaNombreCondicionsSeleccio(&seleccio);
    // The priorities of the links must be 0 to nexes - 1, each once.
    for (size_t u = 0; u < nexes; ++u) {
        size_t vegades = 0;
        // Only the links in use are examined. Priorities 1, 0 pass for two links; 0, 0 fail at u =
        // 0 as repeated, and the message shows number 1. The search for each priority further down
        // has no end test and depends on this check.
        for (size_t j = 0; j < nexes; ++j)
            if (seleccio.prioritat[j] == static_cast<int16_t>(u))
                ++vegades;
        if (vegades != 1) {
            const unsigned index = static_cast<unsigned>(u + 1);
            MostraMissatgeError((vegades > 1 ? FormataStb(msg::Prioritat_u_repetida, index)
                                             : FormataStb(msg::Prioritat_u_no_assignada, index)) +
                                "\n" + stb(0, msg::Prioritats_correlatives));
            return true;
        }
    }
    if (condicions == 0)
        return false;
    std::vector<std::vector<uint32_t>> conjunts(condicions);
    uint32_t comptador = 0;
    for (size_t k = 0; k < condicions; ++k) {
        Coincidencies c;
        const bool fet = taula ? AvaluaCondicioDBF(*taula, seleccio.condicio[k], k, c)
                               : AvaluaCondicioBD4(*bd, seleccio.condicio[k], k, c);
        if (!fet)
            return true;
        // Added up before any merging, so the total counts a record once for each condition and
        // value that matched it.
        comptador += c.comptador;
        conjunts[k] = std::move(c.registres);
    }
    try {
        // Each link joins the groups on either side, in priority order; the
        // operands are sets of live records.
        if (nexes > 0) {
            // The set operations below require sorted input, and repeats would survive them. A
            // single condition skips this and keeps the order in which its records were found.
            for (std::vector<uint32_t>& c : conjunts) {
                std::sort(c.begin(), c.end());
                c.erase(std::unique(c.begin(), c.end()), c.end());
            }
            // Maps each condition to the group holding it, a group being named after its leftmost
            // condition. For c0 OR c1 AND c2 with priorities 1, 0, the AND goes first and gives 0,
            // 1, 1; then the OR joins groups 0 and 1 and gives 0, 0, 0.
            std::vector<size_t> grup(condicions);
            for (size_t k = 0; k < condicions; ++k)
                grup[k] = k;
            for (size_t u = 0; u < nexes; ++u) {
                size_t j = 0;
                while (seleccio.prioritat[j] != static_cast<int16_t>(u))
                    ++j;
                const size_t a = grup[j], b = grup[j + 1];
                std::vector<uint32_t> unio;
                if (seleccio.nexe[j] == NEXE_AND)
                    std::set_intersection(conjunts[a].begin(), conjunts[a].end(), conjunts[b].begin(),
                                          conjunts[b].end(), std::back_inserter(unio));
                else
                    std::set_union(conjunts[a].begin(), conjunts[a].end(), conjunts[b].begin(), conjunts[b].end(),
                                   std::back_inserter(unio));
                conjunts[a].swap(unio);
                // Swapping with a temporary releases the memory of the absorbed set at once, which
                // clear would not do.
                std::vector<uint32_t>().swap(conjunts[b]);
                for (size_t& g : grup)
                    if (g == b)
                        g = a;
            }
        }
        // Groups keep the name of their leftmost condition, so after the last link everything is
        // in set 0.
        registres.swap(conjunts[0]);
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_codi_intern_hd_s,
                                       static_cast<short>(CODI_MEMORIA_LLISTA), ""));
        return true;
    }
    n = static_cast<uint32_t>(registres.size());
    // With one condition, or with disjoint ones, the matches can be added up without counting a
    // value twice: 3 for "A" and 5 for "B" make 8. With overlapping conditions the sum would be
    // too high and the number of records is given instead.
    if (coincidencies)
        *coincidencies = condicions == 1 || SonDisjuntes(seleccio, condicions, bd != nullptr) ? comptador : n;
    return false;
}

int DonaIdentificadorsGraficsRegistres(uint32_t& n_sortida, std::vector<uint32_t>& identificadors,
                                       DescriptorTaulaDBF& taula, uint32_t maxim, uint32_t n,
                                       const std::vector<uint32_t>* registres)
{
    n_sortida = 0;
    identificadors.clear();
    if (n == 0)
        return 0;
    // An index outside the field list means that the table has no graphic identifier field.
    if (taula.CampIdGrafic >= taula.Camp.size()) {
        MostraMissatgeError(FormataStb(msg::Taula_sense_identificador_grafic_s, taula.NomFitxer.c_str()));
        return 1;
    }
    // Without a list the first n records of the table are taken; with one, its first n entries, so
    // it must hold at least that many.
    if (registres && registres->size() < n) {
        MostraErrorIntern(__LINE__, MODUL_F_DBF);
        return 1;
    }
    if (ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0)
        return 1;
    try {
        std::unordered_set<uint32_t> vistos;
        std::string cella;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = registres ? (*registres)[i] : i;
            if (r >= taula.nRegistres || !LlegeixCellaDBFObert(taula, taula.CampIdGrafic, r, cella)) {
                Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
                identificadors.clear();
                MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula.NomFitxer.c_str()));
                return 1;
            }
            // Read as 64 bits so that negative and too large identifiers are recognised before the
            // narrowing cast. With a maximum of 100, the cells "5", "5", "101" and "-1" give just
            // 5; the rejected ones are skipped without stopping.
            const std::optional<int64_t> id = LlegeixEnter<int64_t>(cella);
            if (!id || *id < 0 || *id > static_cast<int64_t>(maxim))
                continue;
            // The set only detects repeats; the vector keeps the order in which the identifiers
            // first appear.
            if (vistos.insert(static_cast<uint32_t>(*id)).second)
                identificadors.push_back(static_cast<uint32_t>(*id));
        }
        identificadors.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
        identificadors.clear();
        MostraMissatgeSenseMemoria();
        return 1;
    }
    Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
    n_sortida = static_cast<uint32_t>(identificadors.size());
    return 0;
}

int SeleccionaRegistresDBF(const std::string& fitxer, uint32_t maxim, SeleccioCondicions& seleccio, uint32_t& n,
                           std::vector<uint32_t>& identificadors)
{
    n = 0;
    identificadors.clear();
    std::string nom = DonaCamiAbsolut(fitxer);
    if (nom.empty())
        nom = fitxer;
    // The first condition decides: a path text can only be evaluated on a generic table, even when
    // the file itself is not a REL4.
    const bool generica = EsREL4(nom) || (DonaNombreCondicionsSeleccio(&seleccio) > 0 && seleccio.condicio[0].text_cami);
    BD4 bd;
    TaulaDBF taula;
    if (generica) {
        if (ObreBD4(nom, bd, std::nullopt, 0) != 0)
            return 1;
        // Needs the database open, because paths are resolved against it. A failure may leave some
        // paths resolved, hence the release before returning.
        if (PreparaSeleccioCondicionsBD4(seleccio, bd) != 0) {
            AlliberaCaminsSeleccio(seleccio);
            return 1;
        }
    } else {
        std::string dbf = TreuExtensio(nom);
        dbf += ".dbf";
        taula = ObreTaulaDBF(dbf);
        if (!taula)
            return 1;
        if (ObreTaulesAssociadesREL1(*taula, 1) != 0) {
            AlliberaTaulaDBFAmbAssociades(taula);
            return 1;
        }
    }
    // Every exit from here on must call this. In the generic case it runs while bd still exists,
    // so the paths are released before the database they refer to.
    auto allibera = [&]() {
        if (generica)
            AlliberaCaminsSeleccio(seleccio);
        else
            AlliberaTaulaDBFAmbAssociades(taula);
    };
    std::vector<uint32_t> registres;
    uint32_t seleccionats = 0;
    if (AvaluaSeleccioCondicions(generica ? nullptr : taula.get(), generica ? &bd : nullptr, seleccio, nullptr,
                                 seleccionats, registres)) {
        allibera();
        return 1;
    }
    // Identifiers can only be read from a DBF main table, so a generic database with another kind
    // of main table is refused, although its conditions have already been evaluated.
    DescriptorTaulaDBF* t = generica ? DonaTaulaDBFDeBD4(bd) : taula.get();
    if (!t) {
        MostraMissatgeError(stb(0, msg::Taula_principal_ha_de_ser_DBF) + "\n" + stb(0, msg::Encara_no_implementat));
        allibera();
        return 1;
    }
    // The evaluation accepts an empty result, but here it is an error with its own message.
    if (seleccionats == 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_generar_marc_retall_s, t->NomFitxer.c_str()));
        allibera();
        return 1;
    }
    const int resultat = DonaIdentificadorsGraficsRegistres(n, identificadors, *t, maxim, seleccionats, &registres);
    allibera();
    return resultat;
}

// --- Printing ----------------------------------------------------------------------------

namespace {

std::string EtiquetaCondicio(const Condicio& c, DescriptorTaulaDBF* taula, const BD4* bd, char& tipus)
{
    // The type for a label that cannot be resolved: as numeric, the value is printed as it stands,
    // without quotes.
    tipus = 'N';
    if (bd) {
        tipus = DonaTipusCampAccesBD4(*bd, c.cami);
        if (!tipus)
            tipus = 'N';
        return DonaDescripcioCampAccesBD4(*bd, c.cami, 0);
    }
    if (taula && c.camp >= 0) {
        const DescriptorCampDBF* camp = DonaDescriptorCampDBF(*taula, c.taula, static_cast<uint16_t>(c.camp));
        if (camp) {
            tipus = camp->TipusCamp;
            return DonaDescripcioCampDBF(*taula, c.taula, static_cast<uint16_t>(c.camp), 1, 0);
        }
    }
    return stb(0, msg::Atribut);
}

std::string Negreta(const std::string& text, bool html) { return html ? "<b>" + text + "</b>" : text; }

std::string DataText(std::string text)
{
    DataDBFaText(text);
    return text;
}

std::string TextCondicio(const Condicio& c, size_t k, DescriptorTaulaDBF* taula, const BD4* bd, const char* prefix,
                         unsigned flags)
{
    const bool html = flags & TEXT_SELECCIO_HTML;
    const std::string valor = c.valor.value_or(std::string());
    const bool interval = c.operador == OPERADOR_INTERVAL;
    const bool buit = EsCadenaEnBlanc(valor) != 0;
    // The forms exclude each other in this order: words win over symbols, and with neither flag
    // the condition is printed as its number, "{1}" for the first.
    if (flags & TEXT_SELECCIO_PARAULES) {
        char tipus;
        std::string text;
        if (prefix)
            text = std::string(prefix) + " ";
        text += Negreta(EtiquetaCondicio(c, taula, bd, tipus), html) + " " + DonaTextOperadorCondicio(c.operador) + " ";
        if (interval)
            text += "[";
        // A blank value is shown between quotes, since otherwise nothing would be visible after
        // the operator.
        text += Negreta(buit ? FormataCadena("\"%s\"", valor.c_str()) : valor, html);
        if (interval)
            text += "]";
        return text;
    }
    if (flags & TEXT_SELECCIO_SIMBOLS) {
        char tipus;
        std::string etiqueta = EtiquetaCondicio(c, taula, bd, tipus);
        PosaEntreCometesSiTeEspais(etiqueta);
        // Double quotes are kept for text values, so a quoted label gets single ones: 'Nom del
        // riu'="Ter".
        if (etiqueta.size() >= 2 && etiqueta.front() == '"' && etiqueta.back() == '"') {
            etiqueta.front() = '\'';
            etiqueta.back() = '\'';
        }
        std::string text = Negreta(etiqueta, html);
        if (c.operador == OPERADOR_EQ_SUBCADENA || c.operador == OPERADOR_NO_EQ_SUBCADENA)
            text += FormataCadena(" %s ", DonaSimbolOperadorCondicio(c.operador, html).c_str());
        else if (interval)
            text += "=[";
        else
            text += DonaSimbolOperadorCondicio(c.operador, html);
        // Tested before the type so that a blank value of any type prints as a quoted text. A
        // numeric interval "1,5" on a field AREA ends up as AREA=[1,5].
        if (buit) {
            text += FormataCadena("\"%s\"", valor.c_str());
        } else if (tipus == 'D') {
            // The two dates of an interval are converted one by one, because the conversion works
            // on a single date.
            const size_t coma = interval ? valor.find(',') : std::string::npos;
            text += coma == std::string::npos ? DataText(valor)
                                              : DataText(valor.substr(0, coma)) + "," + DataText(valor.substr(coma + 1));
        } else if (tipus == 'L') {
            text += FormataCadena("'%s'", valor.c_str());
        } else if (tipus == 'N') {
            text += valor;
        } else {
            text += FormataCadena("\"%s\"", valor.c_str());
        }
        if (interval)
            text += "]";
        return text;
    }
    return FormataCadena("{%u}", static_cast<unsigned>(k + 1));
}

}  // namespace

std::optional<std::string> DonaTextSeleccioCondicions(size_t mida, const SeleccioCondicions* seleccio,
                                                      DescriptorTaulaDBF* taula, const BD4* bd,
                                                      const char* prefix, unsigned flags)
{
    // The size counts a final terminator, so at most mida - 1 characters are returned and 0 leaves
    // room for nothing. None means failure, while an empty selection gives an empty text.
    if (mida == 0)
        return std::nullopt;
    const size_t condicions = DonaNombreCondicionsSeleccio(seleccio);
    if (condicions == 0 || (flags & TEXT_SELECCIO_BUIT))
        return std::string();
    if (!(flags & (TEXT_SELECCIO_PARAULES | TEXT_SELECCIO_SIMBOLS | TEXT_SELECCIO_NUMEROS))) {
        MostraMissatgeError(stb(0, msg::Encara_no_implementat));
        return std::nullopt;
    }
    const bool html = flags & TEXT_SELECCIO_HTML;
    const size_t nexes = condicions - 1;
    // Each group: its text and, when parenthesised, the link that made it.
    struct Grup {
        std::string text;
        uint8_t nexe = NEXE_CAP;
    };
    std::vector<Grup> grups(condicions);
    std::vector<std::string> separadors(nexes);
    for (size_t k = 0; k < condicions; ++k)
        grups[k].text = TextCondicio(seleccio->condicio[k], k, taula, bd, prefix, flags);
    for (size_t k = 0; k < nexes; ++k) {
        const uint8_t nexe = seleccio->nexe[k];
        if (nexe != NEXE_AND && nexe != NEXE_OR) {
            MostraErrorIntern(LINIA_NEXE_DESCONEGUT, MODUL_F_DBF);
            std::string text;
            // The text stops at the condition before the unknown link: with the second link
            // unknown, the first two conditions and the link between them are returned.
            for (size_t j = 0; j <= k; ++j)
                text += grups[j].text + (j < k ? separadors[j] : "");
            return text.substr(0, mida - 1);
        }
        std::string s = (flags & TEXT_SELECCIO_PARAULES) ? ", " : " ";
        if (html)
            s += "<font color=\"#FF3030\" face=\"Arial\" size=3>";
        s += DonaTextNexeCondicio(nexe);
        if (html)
            s += "</font>";
        separadors[k] = s + " ";
    }
    // Links of a single kind give the same result in any order, so no parentheses are needed and
    // the priorities are not even looked at. A lone condition also takes this way.
    bool iguals = true;
    for (size_t k = 1; k < nexes; ++k)
        iguals = iguals && seleccio->nexe[k] == seleccio->nexe[0];
    std::string text;
    if (iguals) {
        for (size_t k = 0; k < condicions; ++k)
            text += grups[k].text + (k < nexes ? separadors[k] : "");
        return text.substr(0, mida - 1);
    }
    // The links in priority order, each enclosing its two operands but the
    // last; an operand made by the same link is widened, not nested.
    std::vector<size_t> grup(condicions);
    for (size_t k = 0; k < condicions; ++k)
        grup[k] = k;
    bool prioritats_valides = true;
    for (size_t u = 0; u < nexes && prioritats_valides; ++u) {
        size_t j = 0;
        while (j < nexes && seleccio->prioritat[j] != static_cast<int16_t>(u))
            ++j;
        // A repeated priority always leaves another one missing, so looking for a missing number
        // is enough to detect both cases. Printing, unlike evaluation, carries on without a
        // message.
        if (j == nexes) {
            prioritats_valides = false;
            break;
        }
        const uint8_t nexe = seleccio->nexe[j];
        Grup& a = grups[grup[j]];
        Grup& b = grups[grup[j + 1]];
        const bool darrer = u + 1 == nexes;
        auto interior = [&](const Grup& g) {
            // A group has a link only while it is parenthesised, so removing its first and last
            // characters takes away exactly that pair.
            return !darrer && g.nexe == nexe ? g.text.substr(1, g.text.size() - 2) : g.text;
        };
        // For A OR B AND C AND D with priorities 3, 1, 2 in the file, the steps give "(B AND C)",
        // then "(B AND C AND D)" by widening, and finally "A OR (B AND C AND D)" without outer
        // parentheses. The new text is built apart because it reads a.text, which is replaced
        // next.
        std::string unit = interior(a) + separadors[j] + interior(b);
        a.text = darrer ? unit : "(" + unit + ")";
        a.nexe = darrer ? NEXE_CAP : nexe;
        // Both names are copied first, since the loop overwrites the entries they are read from.
        const size_t vell = grup[j + 1], nou = grup[j];
        for (size_t& g : grup)
            if (g == vell)
                g = nou;
    }
    if (!prioritats_valides) {
        // Some groups may already be merged by now, so the condition texts are made again and
        // joined flat, without parentheses.
        for (size_t k = 0; k < condicions; ++k)
            text += TextCondicio(seleccio->condicio[k], k, taula, bd, prefix, flags) + (k < nexes ? separadors[k] : "");
        return text.substr(0, mida - 1);
    }
    // As in the evaluation, the last link leaves everything in the group of the first condition.
    return grups[grup[0]].text.substr(0, mida - 1);
}
