/*
 * Collects the values a table field takes, either directly or through a path of joins, and
 * summarises or loads them as columns. DonaValorsCampBD4 does the main work: it turns the path
 * into DBF tables, loads and sorts each level, links every level to the one before by key, bounds
 * the number of entries, and then walks the matches record by record. The distinct list and the
 * minimum and maximum are computed from its result. The column functions skip the joins and load
 * fields of one table into fixed-width rows. Failures are reported by return value, in many cases
 * after a message has been shown.
 */
#include "dbf/valors_bd4.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "general/cadenes.h"
#include "general/missatge.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* MODUL_F_DBF = "include\\dbf\\f_dbf";

void MostraSenseODBC() { MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC)); }

bool EsBuit(const char* text) { return EsCadenaEnBlanc(text) != 0; }

// A text as a number: the whole text, blanks at either end aside.
bool LlegeixNombre(const char* text, double& valor) { return LlegeixNombreDBF(text, valor); }

// A key as numeric keys compare: the number at its start, after blanks, as
// "%lf" reads it ("12a" is 12). Not a finite one (nan, inf) is a text, so
// that every key has its place in the order.
bool LlegeixNombreClau(const char* text, double& valor)
{
    // This reading is looser than LlegeixNombre: "12a" works as key 12 but is no value for a
    // minimum or maximum. On false, valor is left untouched.
    char* fi = nullptr;
    const double x = std::strtod(text, &fi);
    if (fi == text || !std::isfinite(x))
        return false;
    valor = x;
    return true;
}

// The steps as numbers, for a path that leads nowhere.
std::string TextPassos(const AccesACampBD4& cami)
{
    // Fields and joins alternate, and the last step has no join: field 3 by join 0 to field 5
    // gives "3`0`5".
    std::string text;
    for (size_t s = 0; s < cami.pas.size(); ++s) {
        if (s)
            text += '`';
        text += std::to_string(cami.pas[s].camp);
        if (cami.pas[s].join != JOIN_DARRER_PAS)
            text += '`' + std::to_string(cami.pas[s].join);
    }
    return text;
}

// The DBF tables of every level of a valid path, or none after its message.
std::optional<std::vector<DescriptorTaulaDBF*>> TaulesDelCami(const BD4& bd, const AccesACampBD4& cami)
{
    // Later code indexes fields and follows joins without checks of its own, so this validation
    // has to come first.
    if (ValidaAccesACampBD4(bd, &cami) != ACCES_BD4_VALID) {
        MostraMissatgeError(FormataCadena("Wrong access to field (%s)", TextPassos(cami).c_str()));
        return std::nullopt;
    }
    std::vector<DescriptorTaulaDBF*> taules;
    const BD4* taula = &bd;
    for (size_t s = 0; s < cami.pas.size(); ++s) {
        if (taula->tipus != BD4_DBF || !taula->taula_dbf) {
            MostraSenseODBC();
            return std::nullopt;
        }
        // The pointers are borrowed from the tables, which must outlive their use.
        taules.push_back(taula->taula_dbf.get());
        if (s + 1 < cami.pas.size())
            taula = DonaJoinCampBD4(*taula, static_cast<uint16_t>(cami.pas[s].camp),
                                    static_cast<uint32_t>(cami.pas[s].join));
    }
    return taules;
}

// The key and value columns of one level, loaded with trailing blanks
// removed; the key sorted for every level but the first.
struct Nivell {
    // One row holds the key text at offset 0 and the value text at offset_valor; without a key
    // column the value starts at 0.
    FilesCampsDBF files;
    bool amb_clau = false;
    size_t offset_valor = 0;
    char tipus_clau = 'C';
    // A position is an index into this order, not a row number; ordre[position] gives the row. In
    // the first level, which is not sorted, the two are the same.
    std::vector<uint32_t> ordre;      // rows by key (levels after the first)
    std::vector<double> numeros;      // per row, for 'N' keys
    std::vector<uint8_t> es_numero;   // per row, for 'N' keys
    // Per position of the level before: the first matching position here and
    // how many match.
    std::vector<uint32_t> primer;
    std::vector<uint32_t> nombre;
    // Has one element more than there are positions, so the leaves of positions a to b - 1 are
    // acumulat[b] - acumulat[a].
    std::vector<uint64_t> acumulat;   // prefix sums of the leaves below each position

    size_t Files() const { return files.files; }
    const char* Clau(size_t fila) const { return files.Fila(fila); }
    const char* Valor(size_t fila) const { return files.Fila(fila) + offset_valor; }
};

// Stops at the largest value instead of wrapping, so that an enormous join cannot pass for a small
// count.
uint64_t SumaSaturada(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Gives one consistent order to a column mixing numbers and texts: texts come first, by their
// bytes, and numbers follow by value. The binary searches need the same order as the sort, so both
// use this function.
int ComparaNumeric(bool num_a, double a, const char* ta, bool num_b, double b, const char* tb)
{
    if (num_a && num_b)
        return a < b ? -1 : (a > b ? 1 : 0);
    if (!num_a && !num_b)
        return std::strcmp(ta, tb);
    return num_b ? -1 : 1;
}

}  // namespace

int ComparaTextosNumerics(const char* a, const char* b)
{
    // By value "9" comes before "10", "12a" equals "12", and "abc" comes before "-5".
    double va = 0, vb = 0;
    const bool na = LlegeixNombreClau(a, va);
    const bool nb = LlegeixNombreClau(b, vb);
    return ComparaNumeric(na, va, a, nb, vb, b);
}

int ComparaTextos(const char* a, const char* b) { return std::strcmp(a, b); }

int ComparaEntersSenseSigne(const void* a, const void* b)
{
    // Reduces the result to exactly -1, 0 or 1.
    const int c = ComparaNaturalsCreixent(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::unique_ptr<ValorsCampBD4> DonaValorsCampBD4(const BD4& bd, const AccesACampBD4& cami, int tots, int amb_buits,
                                                 int nomes_no_zero)
{
    // With tots, a value joins to all rows having its key, otherwise to the first one in the file.
    // With amb_buits, blanks and records without a match also give an entry. Null means failure; a
    // path through a table without records gives a valid result with no entries.
    const std::optional<std::vector<DescriptorTaulaDBF*>> taules = TaulesDelCami(bd, cami);
    if (!taules)
        return nullptr;
    const size_t S = taules->size();
    try {
        auto resultat = std::make_unique<ValorsCampBD4>();
        DescriptorTaulaDBF& principal = *(*taules)[0];
        const DescriptorCampDBF& final = (*taules)[S - 1]->Camp[cami.pas[S - 1].camp];
        // A relational field number outside the field list means that the table has no key.
        const bool amb_clau_principal = principal.CampRelacional < principal.Camp.size();
        if (amb_clau_principal) {
            // Widths count the terminating zero as well as the field's bytes.
            resultat->AmpladaClau = principal.Camp[principal.CampRelacional].BytesPerCamp + 1u;
            resultat->TipusClau = principal.Camp[principal.CampRelacional].TipusCamp;
        }
        resultat->AmpladaValor = final.BytesPerCamp + 1u;
        resultat->TipusValor = final.TipusCamp;

        std::vector<Nivell> nivells(S);
        for (size_t s = 0; s < S; ++s) {
            DescriptorTaulaDBF& t = *(*taules)[s];
            Nivell& n = nivells[s];
            n.amb_clau = t.CampRelacional < t.Camp.size();
            // Levels after the first are reached by looking up their key, so a table without one
            // cannot be joined to.
            if (s > 0 && !n.amb_clau) {
                MostraErrorIntern(__LINE__, MODUL_F_DBF);
                return nullptr;
            }
            const uint16_t valor = static_cast<uint16_t>(cami.pas[s].camp);
            // The key is asked for first and the value second; offset_valor and Clau depend on
            // this order.
            uint16_t camps[2] = {t.CampRelacional, valor};
            const int ok = n.amb_clau ? CarregaCampsDBF(t, 2, camps, n.files, 1, 0, 1)
                                      : CarregaCampsDBF(t, 1, &valor, n.files, 1, 0, 1);
            if (!ok)
                return nullptr;
            if (n.Files() == 0)
                return resultat;  // no records on the way: no entries
            n.offset_valor = n.amb_clau ? t.Camp[t.CampRelacional].BytesPerCamp + 1u : 0;
            if (s == 0)
                continue;
            // Sorted by key, equal keys in file order.
            n.tipus_clau = t.Camp[t.CampRelacional].TipusCamp;
            n.ordre.resize(n.Files());
            std::iota(n.ordre.begin(), n.ordre.end(), 0u);
            if (n.tipus_clau == 'N') {
                // Keys are converted once per row here rather than in each comparison of the sort
                // and the searches.
                n.numeros.resize(n.Files());
                n.es_numero.resize(n.Files());
                for (size_t f = 0; f < n.Files(); ++f)
                    n.es_numero[f] = LlegeixNombreClau(n.Clau(f), n.numeros[f]) ? 1 : 0;
                // The sort must be stable: when tots is 0 the first of several equal keys is the
                // one used, and that has to be the first in the file.
                std::stable_sort(n.ordre.begin(), n.ordre.end(), [&](uint32_t a, uint32_t b) {
                    return ComparaNumeric(n.es_numero[a], n.numeros[a], n.Clau(a), n.es_numero[b], n.numeros[b],
                                          n.Clau(b)) < 0;
                });
            } else {
                std::stable_sort(n.ordre.begin(), n.ordre.end(),
                                 [&](uint32_t a, uint32_t b) { return std::strcmp(n.Clau(a), n.Clau(b)) < 0; });
            }
            // Each position of the level before looks its value up among the keys.
            const Nivell& abans = nivells[s - 1];
            const size_t posicions = abans.Files();
            // A count of 0 stands for no match, which is what blank or unmatched values keep. With
            // primer also 0 the prefix sum difference is then 0.
            n.primer.assign(posicions, 0);
            n.nombre.assign(posicions, 0);
            for (size_t p = 0; p < posicions; ++p) {
                // The first level is read in file order, deeper ones through their sorted order,
                // since acumulat and the later walk index them by sorted position.
                const char* v = s == 1 ? abans.Valor(p) : abans.Valor(abans.ordre[p]);
                if (EsBuit(v))
                    continue;
                double num = 0;
                // The value looked up is read by the same rule as the keys, so "007" finds the
                // numeric key 7.
                const bool es_num = n.tipus_clau == 'N' && LlegeixNombreClau(v, num);
                // The searched value is captured as v, and the int parameter is just a placeholder
                // for the 0 passed to the searches.
                auto menor = [&](uint32_t fila, int) {
                    return (n.tipus_clau == 'N'
                                ? ComparaNumeric(n.es_numero[fila], n.numeros[fila], n.Clau(fila), es_num, num, v)
                                : std::strcmp(n.Clau(fila), v)) < 0;
                };
                auto major = [&](int, uint32_t fila) {
                    return (n.tipus_clau == 'N'
                                ? ComparaNumeric(es_num, num, v, n.es_numero[fila], n.numeros[fila], n.Clau(fila))
                                : std::strcmp(v, n.Clau(fila))) < 0;
                };
                const auto inici = std::lower_bound(n.ordre.begin(), n.ordre.end(), 0, menor);
                if (inici == n.ordre.end())
                    continue;
                const auto fi = std::upper_bound(inici, n.ordre.end(), 0, major);
                const size_t run = static_cast<size_t>(fi - inici);
                // The first key not below v may already be above it, which leaves an empty run.
                if (run == 0)
                    continue;
                n.primer[p] = static_cast<uint32_t>(inici - n.ordre.begin());
                // For sorted keys A, B, B, C and value B, primer is 1 and nombre is 2, or 1 when
                // tots is 0.
                n.nombre[p] = tots ? static_cast<uint32_t>(run) : 1u;
            }
        }

        // Leaves below each position, from the last level up, to bound the
        // entries before any is made.
        for (size_t s = S; s-- > 1;) {
            // Goes from level S - 1 down to 1, because a level's sums need those of the level
            // after it. In the last level each position is one leaf, so three rows give 0, 1, 2,
            // 3; a position before it with primer 1 and nombre 2 then has 3 - 1 = 2 leaves.
            Nivell& n = nivells[s];
            n.acumulat.assign(n.Files() + 1, 0);
            for (size_t q = 0; q < n.Files(); ++q) {
                uint64_t fulles = 1;
                if (s + 1 < S) {
                    const Nivell& seg = nivells[s + 1];
                    fulles = seg.acumulat[seg.primer[q] + seg.nombre[q]] - seg.acumulat[seg.primer[q]];
                }
                n.acumulat[q + 1] = SumaSaturada(n.acumulat[q], fulles);
            }
        }
        const Nivell& arrel = nivells[0];
        const size_t registres = arrel.Files();
        // Entries that the joins can yield for one record; without joins, the record itself.
        auto fulles_registre = [&](size_t r) -> uint64_t {
            if (S == 1)
                return 1;
            const Nivell& n1 = nivells[1];
            return n1.acumulat[n1.primer[r] + n1.nombre[r]] - n1.acumulat[n1.primer[r]];
        };
        uint64_t cota = 0;
        // A record without matches counts as 1, because it may still give a blank entry.
        for (size_t r = 0; r < registres; ++r)
            cota = SumaSaturada(cota, std::max<uint64_t>(fulles_registre(r), 1));
        const uint64_t mida_entrada = sizeof(ValorCampBD4) + resultat->AmpladaClau + resultat->AmpladaValor;
        // The second test keeps the byte sizes computed later within size_t.
        if (cota > MAX_VALORS_CAMP_BD4 || cota > SIZE_MAX / mida_entrada) {
            MostraMissatgeSenseMemoria();
            return nullptr;
        }

        // The texts are pointers into the rows of nivells or to BUIT, so nivells must stay alive
        // and unchanged until they are copied into the final block.
        struct Provisional {
            uint32_t registre;
            uint8_t clau_buida, valor_buit;
            const char* clau;
            const char* valor;
        };
        std::vector<Provisional> entrades;
        // The bound can far exceed what is really kept, so the initial reservation stays near one
        // entry per record and the vector grows if needed.
        entrades.reserve(static_cast<size_t>(std::min<uint64_t>(cota, registres + 1)));
        static const char BUIT[] = "";
        auto afegeix_valor = [&](uint32_t r, const char* clau, const char* valor) {
            // A blank value at the end of the path keeps its key and is flagged, or is dropped
            // when amb_buits is 0.
            if (EsBuit(valor)) {
                if (amb_buits)
                    entrades.push_back({r, 0, 1, clau, BUIT});
                return;
            }
            entrades.push_back({r, 0, 0, clau, valor});
        };
        // Depth first through the matches of one position.
        std::vector<std::pair<size_t, uint32_t>> pila;
        for (size_t r = 0; r < registres; ++r) {
            const uint32_t reg = static_cast<uint32_t>(r);
            const char* clau = arrel.amb_clau ? arrel.Clau(r) : BUIT;
            // A blank key ends the record here, whatever its value holds. This test comes before
            // the one for zero keys, so with amb_buits such records are kept even under
            // nomes_no_zero.
            if (arrel.amb_clau && EsBuit(clau)) {
                if (amb_buits)
                    entrades.push_back({reg, 1, 1, BUIT, BUIT});
                continue;
            }
            // A key's integer as atol reads it: "12a" is 12, "0.5" and "B7" 0.
            if (nomes_no_zero && std::strtol(clau, nullptr, 10) == 0)
                continue;
            if (S == 1) {
                afegeix_valor(reg, clau, arrel.Valor(r));
                continue;
            }
            // No row was reached through the joins, which gives at most one blank entry carrying
            // the key.
            if (fulles_registre(r) == 0) {
                if (amb_buits)
                    entrades.push_back({reg, 0, 1, clau, BUIT});
                continue;
            }
            // (level, position) pairs, visited in order.
            pila.clear();
            const Nivell& n1 = nivells[1];
            // Pushed backwards so that the stack returns them in key order: primer 4 and nombre 3
            // push 6, 5, 4, and 4 comes out first.
            for (uint32_t k = n1.nombre[r]; k-- > 0;)
                pila.push_back({1, n1.primer[r] + k});
            while (!pila.empty()) {
                // Takes a copy, since the pop and the pushes below would invalidate a reference to
                // the top.
                const auto [s, q] = pila.back();
                pila.pop_back();
                const Nivell& n = nivells[s];
                if (s + 1 == S) {
                    // q is a sorted position, so ordre turns it into the row holding the value.
                    afegeix_valor(reg, clau, n.Valor(n.ordre[q]));
                    continue;
                }
                const Nivell& seg = nivells[s + 1];
                for (uint32_t k = seg.nombre[q]; k-- > 0;)
                    pila.push_back({s + 1, seg.primer[q] + k});
            }
        }

        // The texts in one block, each key and value in its width.
        const size_t n = entrades.size();
        // With widths 6 and 11, entry 2 has its key at byte 34 and its value at byte 40.
        const size_t wk = resultat->AmpladaClau, wv = resultat->AmpladaValor;
        // The block gets its full size before pointers into it are stored in valors; resizing it
        // afterwards would leave them dangling. The zero fill also supplies the terminators, as
        // strncpy below copies at most one byte less than each width.
        resultat->textos.assign(n * (wk + wv), '\0');
        resultat->valors.resize(n);
        for (size_t e = 0; e < n; ++e) {
            const Provisional& p = entrades[e];
            char* bloc = resultat->textos.data() + e * (wk + wv);
            std::strncpy(bloc, p.clau, wk - 1);
            std::strncpy(bloc + wk, p.valor, wv - 1);
            resultat->valors[e] = {p.clau_buida, p.valor_buit, bloc, bloc + wk, p.registre};
        }
        resultat->nValors = n;
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

void AlliberaValorsCampBD4(std::unique_ptr<ValorsCampBD4>& valors) { valors.reset(); }

int DonaLlistaValorsDiferents(const ValorsCampBD4& valors, std::vector<std::string>& textos)
{
    textos.clear();
    try {
        // Sorting and removal of repeats work on a copy, swapped in at the end, so a failure
        // leaves textos empty.
        std::vector<std::string> copia;
        copia.reserve(valors.valors.size());
        for (const ValorCampBD4& v : valors.valors)
            copia.emplace_back(v.valor);
        // An empty list skips the sort and still counts as success.
        if (!copia.empty() && !OrdenaCadenesSenseRepetits(copia))
            return 0;
        textos.swap(copia);
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

int DonaMinimMaximValors(const ValorsCampBD4& valors, int nomes_amb_clau, double& minim, double& maxim)
{
    // The limits start crossed over so that the first number replaces both. They keep these
    // starting values unless MINMAX_FET is returned, so callers must look at the result first.
    minim = 1e300;
    maxim = -1e300;
    bool pres = false;
    for (const ValorCampBD4& v : valors.valors) {
        if (v.ValorBuit || (nomes_amb_clau && v.ClauBuida))
            continue;
        // A value that is not wholly a number (a stray text, the '*' of a
        // number too wide for its cell) is no value: counted as 0 it would
        // widen the range with a value no record holds, where the field's
        // code table leaves it out too.
        double x = 0;
        if (!LlegeixNombre(v.valor, x))
            continue;
        minim = std::min(minim, x);
        maxim = std::max(maxim, x);
        pres = true;
    }
    // Tells apart no entries at all from entries among which no usable number was found.
    if (pres)
        return MINMAX_FET;
    return valors.valors.empty() ? MINMAX_SENSE_ENTRADES : MINMAX_SENSE_VALORS;
}

int DonaMinimMaximCampBD4(const BD4& bd, const AccesACampBD4& cami, int tots, int nomes_amb_clau, double& minim,
                          double& maxim, int nomes_no_zero, int a_traves_joins)
{
    // Both limits stay 0 when the path fails or the field is not numeric.
    minim = maxim = 0;
    uint32_t camp = 0;
    const BD4* taula = TrobaTaulaDAccesACampBD4(bd, cami, &camp);
    if (!taula)
        return MINMAX_ERROR;
    // The type belongs to the table at the end of the path, not to bd.
    if (DonaTipusCampBD4(*taula, static_cast<uint16_t>(camp)) != 'N')
        return MINMAX_NO_NUMERIC;
    // Entries without a value are kept (flagged, never taken), so that a
    // field whose values are all blank tells itself from one without records.
    std::unique_ptr<ValorsCampBD4> valors;
    // Reads the last table on its own through a one-step path. Rows that no main record reaches
    // then count too, and the key conditions apply to that table's key instead of the main one's.
    if (!a_traves_joins && cami.pas.size() > 1) {
        AccesACampBD4 directe;
        directe.pas.push_back({camp, JOIN_DARRER_PAS});
        valors = DonaValorsCampBD4(*taula, directe, tots, 1, nomes_no_zero);
    } else {
        valors = DonaValorsCampBD4(bd, cami, tots, 1, nomes_no_zero);
    }
    if (!valors)
        return MINMAX_ERROR;
    const int resultat = DonaMinimMaximValors(*valors, nomes_amb_clau, minim, maxim);
    AlliberaValorsCampBD4(valors);
    return resultat;
}

// --- Columns ---------------------------------------------------------------------------------

int CarregaColumnesBD4(const BD4& bd, int n, const uint16_t* camps, FilesCampsDBF& files, int treu_blancs,
                       std::vector<uint32_t>* amplades)
{
    // Emptied before the checks, so a rejected request does not leave old rows behind.
    files = FilesCampsDBF();
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraSenseODBC();
        return 0;
    }
    DescriptorTaulaDBF& t = *bd.taula_dbf;
    // An n of -1 asks for all fields, and camps may then be null; a positive n needs a list of
    // field numbers.
    if (n < -1 || n > static_cast<int>(t.Camp.size()) || (n > 0 && !camps)) {
        MostraErrorIntern(__LINE__, MODUL_F_DBF);
        return 0;
    }
    for (int k = 0; k < n; ++k)
        if (camps[k] >= t.Camp.size()) {
            MostraErrorIntern(__LINE__, MODUL_F_DBF);
            return 0;
        }
    try {
        if (amplades) {
            // Widths are the fields' bytes without the terminator, in the order in which the
            // columns are loaded.
            amplades->clear();
            if (n < 0)
                for (const DescriptorCampDBF& c : t.Camp)
                    amplades->push_back(c.BytesPerCamp);
            else
                for (int k = 0; k < n; ++k)
                    amplades->push_back(t.Camp[camps[k]].BytesPerCamp);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    const uint16_t quants = n < 0 ? TOTS_ELS_CAMPS_DBF : static_cast<uint16_t>(n);
    return CarregaCampsDBF(t, quants, camps, files, 1, 0, treu_blancs) ? 1 : 0;
}

int CarregaColumnesTaulaBD4(const BD4& bd, ColumnesBD4& columnes)
{
    // The old content goes first and the new one is built in c, moved over at the end, so a
    // failure leaves columnes empty.
    AlliberaColumnesBD4(columnes);
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraSenseODBC();
        return 0;
    }
    const DescriptorTaulaDBF& t = *bd.taula_dbf;
    try {
        ColumnesBD4 c;
        c.nRegistres = t.nRegistres;
        for (size_t i = 0; i < t.Camp.size(); ++i) {
            const char tipus = t.Camp[i].TipusCamp;
            // Fields of other types are skipped, so a column number can differ from its field
            // number; camps translates from one to the other.
            if (tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N')
                c.camps.push_back(static_cast<uint16_t>(i));
        }
        // A table with none of these types gives 0 without a message.
        if (c.camps.empty())
            return 0;
        // When nothing was skipped, the fields are requested as a whole; the column order is the
        // same either way.
        const bool tots = c.camps.size() == t.Camp.size();
        if (!CarregaColumnesBD4(bd, tots ? -1 : static_cast<int>(c.camps.size()), c.camps.data(), c.files, 1,
                                &c.amplades))
            return 0;
        c.nColumnes = static_cast<uint32_t>(c.camps.size());
        c.offsets.resize(c.nColumnes);
        // Each column starts after the previous text and its terminator: widths 5, 3 and 8 give
        // offsets 0, 6 and 10.
        for (uint32_t k = 1; k < c.nColumnes; ++k)
            c.offsets[k] = c.offsets[k - 1] + c.amplades[k - 1] + 1;
        columnes = std::move(c);
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

void AlliberaColumnesBD4(ColumnesBD4& columnes) { columnes = ColumnesBD4(); }

int CercaColumnaPerNomBD4(const BD4& bd, const std::string& nom, const ColumnesBD4& columnes)
{
    // The result is a position among the loaded columns, not a field number, or -1 after a
    // message. A field that the table has but that was not loaded counts as not found.
    const DescriptorTaulaDBF* t = bd.tipus == BD4_DBF ? bd.taula_dbf.get() : nullptr;
    if (t)
        for (uint32_t k = 0; k < columnes.nColumnes && k < columnes.camps.size(); ++k)
            if (columnes.camps[k] < t->Camp.size() && t->Camp[columnes.camps[k]].NomCamp == nom)
                return static_cast<int>(k);
    if (t)
        MostraMissatgeError(FormataStb(msg::No_puc_trobar_camp_s_taula_s, nom.c_str(), t->NomFitxer.c_str()));
    else
        MostraMissatgeError(FormataStb(msg::No_puc_trobar_camp_s, nom.c_str()));
    return -1;
}

int CarregaColumnaAccesBD4(const BD4& bd, const AccesACampBD4& cami, FilesCampsDBF& files, uint32_t& registres,
                           uint32_t& amplada)
{
    files = FilesCampsDBF();
    registres = amplada = 0;
    // An empty path gives 0 without a message.
    if (cami.pas.empty())
        return 0;
    uint32_t camp = 0;
    // The path serves just to find the last table and its field. The rows loaded are that table's
    // own, in number and order, and are not matched to the records of bd.
    const BD4* taula = TrobaTaulaDAccesACampBD4(bd, cami, &camp);
    if (!taula)
        return 0;
    const uint16_t i = static_cast<uint16_t>(camp);
    std::vector<uint32_t> amplades;
    if (!CarregaColumnesBD4(*taula, 1, &i, files, 1, &amplades))
        return 0;
    registres = static_cast<uint32_t>(files.files);
    // The width leaves out the terminator, so consecutive texts in a row buffer are not simply
    // amplada bytes apart.
    amplada = amplades.empty() ? 0 : amplades[0];
    return 1;
}
