/*
 * Keeps a three-level tree of parameters, indicators and measures in step with numbered keys of a
 * REL section. Reading fills the tree and leaves a name as a catalogue number while the built-in
 * table has a row for it under its parents; otherwise the name becomes a literal. Merging finds
 * elements by their text in the current language and records inheritance levels on the measures.
 * Writing relies on those levels to leave out what is inherited, numbers the rest consecutively
 * and deletes the keys beyond, so they must be right before a tree is written.
 */
#include "dbf/qualitat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/majuscules.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/text.h"

namespace {

// Rows of the built-in table, generated from its groups of measures.
constexpr std::array<uint16_t, 18> MESURES_POSICIONALS{6009, 6010, 6011, 6012, 6013, 6014, 6015, 6016, 6017,
                                                       6018, 6019, 6020, 6021, 6022, 6023, 6037, 6024, 6046};
constexpr std::array<uint16_t, 12> MESURES_VERTICALS{6009, 6012, 6013, 6016, 6017, 6020,
                                                     6021, 6022, 6023, 6037, 6024, 6046};
constexpr std::array<uint16_t, 8> MESURES_QUANTITATIVES{6009, 6025, 6038, 6026, 6036, 6042, 6043, 6046};
constexpr std::array<uint16_t, 7> MESURES_SEMANTIQUES{6027, 6028, 6029, 6030, 6031, 6032, 6033};

// The calls add 18 + 18 + 12 + 12 + 8 + 8 + 7 + 1 + 1 = 85 rows, which must equal
// NOMBRE_FILES_MESURES_QUALITAT. A number added to a list that two calls share adds two rows, so
// the constant has to grow by two.
constexpr std::array<FilaMesuraQualitat, NOMBRE_FILES_MESURES_QUALITAT + 1> FaTaula()
{
    std::array<FilaMesuraQualitat, NOMBRE_FILES_MESURES_QUALITAT + 1> t{};
    size_t n = 0;
    auto afegeix = [&](int32_t grup, uint16_t p, uint16_t i, const auto& mesures) {
        for (uint16_t m : mesures)
            t[n++] = {grup, p, i, m};
    };
    afegeix(1, 6000, 6004, MESURES_POSICIONALS);
    afegeix(1, 6000, 6039, MESURES_POSICIONALS);
    afegeix(4, 6000, 6044, MESURES_VERTICALS);
    afegeix(4, 6000, 6045, MESURES_VERTICALS);
    afegeix(2, 6001, 6005, MESURES_QUANTITATIVES);
    afegeix(2, 6001, 6040, MESURES_QUANTITATIVES);
    afegeix(3, 6002, 6006, MESURES_SEMANTIQUES);
    afegeix(3, 6003, 6007, std::array<uint16_t, 1>{6034});
    afegeix(3, 6003, 6008, std::array<uint16_t, 1>{6035});
    // Group 0 is the end mark at which the loops over the table stop; n is 85 here, the last
    // index.
    t[n] = {0, 0, 0, 0};
    return t;
}

bool EsCataleg(const ReferenciaMissatge& r) { return r.tipus == ReferenciaMissatge::NUMERO; }

// A null argument matches whatever stands in that column, so a call with the parameter alone asks
// whether it occurs at all. Numbers are compared without looking at tipus, so the caller has to
// make sure first that the references are catalogue ones.
bool HiHaFila(const ReferenciaMissatge* p, const ReferenciaMissatge* i, const ReferenciaMissatge* m)
{
    for (const FilaMesuraQualitat& f : TaulaMesuresQualitat) {
        if (f.grup == 0)
            break;
        if (p && f.parametre != p->numero)
            continue;
        if (i && f.indicador != i->numero)
            continue;
        if (m && f.mesura != m->numero)
            continue;
        return true;
    }
    return false;
}

// A catalogue reference becomes a literal of its current text.
void FesLiteral(ReferenciaMissatge& r)
{
    if (r.tipus == ReferenciaMissatge::LITERAL)
        return;
    // The text must be fetched while r still is a catalogue reference; after the next lines its
    // number is gone.
    std::string text = DonaTextReferenciaMissatge(r);
    r.tipus = ReferenciaMissatge::LITERAL;
    r.numero = 0;
    r.text = std::move(text);
}

// Read as every message reference is ("STB#" and a known message name is a
// catalogue reference, "STB#" alone an empty name); a literal is a REL free
// text, as EscriuNom writes it.
ReferenciaMissatge LlegeixNom(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    ReferenciaMissatge r;
    if (LlegeixReferenciaMissatgeINI(fitxer, seccio, clau, r) == 0 && r.tipus == ReferenciaMissatge::LITERAL)
        r.text = ValorRELAText(r.text);
    return r;
}

int EscriuNom(const ReferenciaMissatge& r, const std::string& seccio, const std::string& clau,
              const std::string& fitxer)
{
    switch (r.tipus) {
    case ReferenciaMissatge::NUMERO:
        return EscriuValorREL(seccio, clau, "STB#" + stbDonaDescriptorDeID(0, r.numero), fitxer);
    case ReferenciaMissatge::NOM:
        return EscriuValorREL(seccio, clau, "STB#" + r.text, fitxer);
    default:
        return EscriuTextREL(seccio, clau, r.text, fitxer);
    }
}

std::string EntreCometes(const std::string& text) { return "\"" + text + "\""; }

std::string FitxerPerMissatge(const std::string& fitxer)
{
    std::string f = fitxer;
    PosaEntreCometesSiTeEspais(f);
    return f;
}

std::string MissatgeValorErroni(const std::string& valor, const std::string& clau, const std::string& seccio,
                                const std::string& fitxer)
{
    return FormataStb(msg::Valor_erroni_clau_seccio_fitxer, EntreCometes(valor).c_str(), EntreCometes(clau).c_str(),
                      seccio.c_str(), FitxerPerMissatge(fitxer).c_str());
}

std::string MissatgeCanviTipus(const std::string& de, const std::string& a)
{
    return FormataStb(msg::Canvi_tipus_valors_qualitat, de.c_str(), a.c_str());
}

// The keys nest: ClauMesura(2, 1, 3) gives Parameter2Indicator1Measure3. Key numbers start at 1,
// while the vectors start at 0.
std::string ClauParametre(size_t i) { return ClauNumerada("Parameter", i); }
std::string ClauIndicador(size_t i, size_t j) { return ClauNumerada(ClauParametre(i) + "Indicator", j); }
std::string ClauMesura(size_t i, size_t j, size_t k) { return ClauNumerada(ClauIndicador(i, j) + "Measure", k); }

size_t Compta(const std::string& seccio, const std::string& prefix, const std::string& fitxer)
{
    const int n = DonaNombreClausNumeradesINI(seccio, prefix, fitxer, 0);
    // A negative count becomes 0; cast directly, -1 would turn into a huge size_t and drive the
    // resizes and loops that use it.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

int EsborraMesura(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    for (const char* sufix : {"", "TypeValues", "ResultValue", "ResultUnits"})
        if (EsborraClauREL(seccio, clau + sufix, fitxer) != 0)
            return 1;
    return 0;
}

// Deletes indicator q of parameter i with all its measures.
int EsborraIndicador(const std::string& seccio, size_t i, size_t q, const std::string& fitxer)
{
    if (EsborraClauREL(seccio, ClauIndicador(i, q), fitxer) != 0)
        return 1;
    // Counted before the loop, because the deletions change the count. The loop goes one number
    // past it: with m = 2 it deletes measures 1, 2 and 3, and with m = 0 still number 1.
    const size_t m = Compta(seccio, ClauIndicador(i, q) + "Measure", fitxer);
    for (size_t k = 1; k <= m + 1; ++k)
        if (EsborraMesura(seccio, ClauMesura(i, q, k), fitxer) != 0)
            return 1;
    return 0;
}

// Compares what the user reads, not how the name is stored: a literal and a catalogue number with
// the same text are equal. The outcome therefore depends on the current language, and case is
// ignored for ASCII letters alone.
bool TextIgual(const ReferenciaMissatge& r, const std::string& nom)
{
    return IgualsSenseMajusculesASCII(DonaTextReferenciaMissatge(r), nom);
}

// Types other than N and F need identical text. Numbers may differ by 25 * 1.1920929e-7, about
// 0.00000298, of the smaller magnitude: "1" and "1.000002" are equal, "1" and "1.00001" are not.
// Against "0" the tolerance is 0, so the other value has to be zero too.
bool SonValorsIguals(char tipus, const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (tipus != 'N' && tipus != 'F')
        return false;
    double x = 0, y = 0;
    if (std::sscanf(a.c_str(), "%lf", &x) != 1 || std::sscanf(b.c_str(), "%lf", &y) != 1)
        return false;
    return std::fabs(x - y) <= 25 * 1.1920929e-7 * std::min(std::fabs(x), std::fabs(y));
}

template <class T, class F>
const T* TrobaPerText(const std::vector<T>& llista, const std::string& nom, F nom_de)
{
    for (const T& e : llista)
        if (TextIgual(nom_de(e), nom))
            return &e;
    return nullptr;
}

}  // namespace

const std::array<FilaMesuraQualitat, NOMBRE_FILES_MESURES_QUALITAT + 1> TaulaMesuresQualitat = FaTaula();

// Works from the top down because the names of a level are checked against the parents settled
// before them. When memory runs out the message is shown and the tree keeps what was read so far.
void LlegeixArbreQualitat(ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer)
{
    AlliberaArbreQualitat(arbre);
    try {
        const size_t np = Compta(seccio, "Parameter", fitxer);
        arbre.Parameter.resize(np);
        for (size_t i = 1; i <= np; ++i) {
            ParametreQualitat& p = arbre.Parameter[i - 1];
            p.Parameter = LlegeixNom(seccio, ClauParametre(i), fitxer);
            if (EsCataleg(p.Parameter) && !HiHaFila(&p.Parameter, nullptr, nullptr))
                FesLiteral(p.Parameter);
            const size_t ni = Compta(seccio, ClauParametre(i) + "Indicator", fitxer);
            p.Indicator.resize(ni);
            for (size_t j = 1; j <= ni; ++j) {
                IndicadorQualitat& ind = p.Indicator[j - 1];
                ind.Indicator = LlegeixNom(seccio, ClauIndicador(i, j), fitxer);
                // An indicator keeps its number just under a catalogue parameter that the table
                // pairs it with: 6004 stays a number under 6000, but becomes a literal under 6001
                // or under a literal parameter.
                if (EsCataleg(ind.Indicator) &&
                    (!EsCataleg(p.Parameter) || !HiHaFila(&p.Parameter, &ind.Indicator, nullptr)))
                    FesLiteral(ind.Indicator);
                const size_t nm = Compta(seccio, ClauIndicador(i, j) + "Measure", fitxer);
                ind.Measure.resize(nm);
                for (size_t k = 1; k <= nm; ++k) {
                    MesuraQualitat& m = ind.Measure[k - 1];
                    const std::string clau = ClauMesura(i, j, k);
                    m.Measure = LlegeixNom(seccio, clau, fitxer);
                    // Testing the indicator is enough: it still is a catalogue reference only if
                    // its parameter is one, so both parent numbers passed to HiHaFila mean
                    // something.
                    if (EsCataleg(m.Measure) &&
                        (!EsCataleg(ind.Indicator) || !HiHaFila(&p.Parameter, &ind.Indicator, &m.Measure)))
                        FesLiteral(m.Measure);

                    const std::string clau_tipus = clau + "TypeValues";
                    const std::string tipus = LlegeixTextREL(seccio, clau_tipus, fitxer, 2).value_or("");
                    const char t = tipus.empty() ? '\0' : tipus[0];
                    // Case counts: "n" is reported like an unknown letter. A missing or empty type
                    // goes the same way and becomes C.
                    if (t == 'C' || t == 'L' || t == 'N' || t == 'F') {
                        m.TypeValues = t;
                    } else {
                        MostraMissatgeError(MissatgeValorErroni(tipus, clau_tipus, seccio, fitxer) + "\r\n\r\n" +
                                            MissatgeCanviTipus(tipus, stb(1, msg::Caracter)));
                        m.TypeValues = 'C';
                    }

                    const std::string clau_valor = clau + "ResultValue";
                    m.ResultValue = LlegeixTextREL(seccio, clau_valor, fitxer, MAX_RESULT_VALUE + 1).value_or("");
                    // The letters F, V and T are accepted in the file but stored as "0" or "1",
                    // because logical values are later compared as exact text. They are replaced
                    // before the check below, which would reject them.
                    if (m.TypeValues == 'L') {
                        if (m.ResultValue == "F")
                            m.ResultValue = "0";
                        else if (m.ResultValue == "V" || m.ResultValue == "T")
                            m.ResultValue = "1";
                        if (m.ResultValue != "0" && m.ResultValue != "1") {
                            MostraMissatgeError(MissatgeValorErroni(m.ResultValue, clau_valor, seccio, fitxer) +
                                                "\r\n\r\n" +
                                                MissatgeCanviTipus(stb(0, msg::Logic), stb(1, msg::Caracter)));
                            // The value is kept and the type gives way, since a character measure
                            // can hold the text as read. With the type now C, the units check
                            // below no longer applies.
                            m.TypeValues = 'C';
                        }
                    }

                    const std::string clau_unitats = clau + "ResultUnits";
                    // "?" stands in when no units come back. An L measure must have blank units,
                    // so for it the "?" is reported and cleared as well.
                    m.ResultUnits =
                        LlegeixTextREL(seccio, clau_unitats, fitxer, MAX_RESULT_UNITS + 1).value_or("?");
                    if (m.TypeValues == 'L' && !EsCadenaEnBlanc(m.ResultUnits)) {
                        MostraMissatgeError(MissatgeValorErroni(m.ResultUnits, clau_unitats, seccio, fitxer));
                        m.ResultUnits.clear();
                    }
                    m.NivellHerencia = m.NivellHerenciaValor = 0;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
}

// The counters i, j and k advance just for elements that are written, so skipped ones leave no
// gap: with the second of three parameters inherited, the third is written as Parameter2. Surplus
// keys are deleted level by level after the writing. A return of 1 leaves the keys handled so far
// as they are.
int EscriuArbreQualitat(const ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer)
{
    try {
        size_t i = 0;
        for (const ParametreQualitat& p : arbre.Parameter) {
            if (EsParametreHeretat(p))
                continue;
            ++i;
            if (EscriuNom(p.Parameter, seccio, ClauParametre(i), fitxer) != 0)
                return 1;
            size_t j = 0;
            for (const IndicadorQualitat& ind : p.Indicator) {
                if (EsIndicadorHeretat(ind))
                    continue;
                ++j;
                if (EscriuNom(ind.Indicator, seccio, ClauIndicador(i, j), fitxer) != 0)
                    return 1;
                size_t k = 0;
                for (const MesuraQualitat& m : ind.Measure) {
                    // Both levels must be set for a measure to be left out: one with levels 1 and
                    // 0, inherited but with a value of its own, is written.
                    if (m.NivellHerencia && m.NivellHerenciaValor)
                        continue;
                    ++k;
                    const std::string clau = ClauMesura(i, j, k);
                    if (EscriuNom(m.Measure, seccio, clau, fitxer) != 0 ||
                        EscriuValorREL(seccio, clau + "TypeValues", std::string(1, m.TypeValues), fitxer) != 0 ||
                        EscriuTextREL(seccio, clau + "ResultValue", m.ResultValue, fitxer) != 0 ||
                        EscriuTextREL(seccio, clau + "ResultUnits", m.ResultUnits, fitxer) != 0)
                        return 1;
                }
                // Counted after the writing, so n covers the new keys and the older ones beyond
                // them: with one measure written over three, numbers 2, 3 and 4 are deleted.
                const size_t n = Compta(seccio, ClauIndicador(i, j) + "Measure", fitxer);
                for (size_t q = k + 1; q <= n + 1; ++q)
                    if (EsborraMesura(seccio, ClauMesura(i, j, q), fitxer) != 0)
                        return 1;
            }
            const size_t n = Compta(seccio, ClauParametre(i) + "Indicator", fitxer);
            for (size_t q = j + 1; q <= n + 1; ++q)
                if (EsborraIndicador(seccio, i, q, fitxer) != 0)
                    return 1;
        }
        // A tree that is empty or wholly inherited leaves i at 0, and this loop then clears the
        // section's parameters from number 1 on.
        const size_t n = Compta(seccio, "Parameter", fitxer);
        for (size_t p = i + 1; p <= n + 1; ++p) {
            if (EsborraClauREL(seccio, ClauParametre(p), fitxer) != 0)
                return 1;
            const size_t ni = Compta(seccio, ClauParametre(p) + "Indicator", fitxer);
            for (size_t q = 1; q <= ni + 1; ++q)
                if (EsborraIndicador(seccio, p, q, fitxer) != 0)
                    return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Walks down the levels, taking the element whose text matches or adding one at the end. A new
// name becomes a catalogue reference when a table row has that text under the same parents, and
// otherwise keeps the given text. Once one level is created those below it are new as well, since
// its list starts out empty.
int AfegeixMesuraArbreQualitat(ArbreQualitat& arbre, const std::string& parametre, const std::string& indicador,
                               const std::string& mesura, char tipus, const std::string& valor,
                               const std::string& unitats, uint8_t nivell, uint8_t nivell_valor, bool posa_nivells)
{
    try {
        bool creat = false;
        auto text_de = [](uint16_t numero) { return stb(0, numero); };

        ParametreQualitat* p = nullptr;
        for (ParametreQualitat& x : arbre.Parameter)
            if (TextIgual(x.Parameter, parametre)) {
                p = &x;
                break;
            }
        if (!p) {
            ParametreQualitat nou;
            nou.Parameter.text = parametre;
            for (const FilaMesuraQualitat& f : TaulaMesuresQualitat) {
                if (f.grup == 0)
                    break;
                if (IgualsSenseMajusculesASCII(text_de(f.parametre), parametre)) {
                    nou.Parameter = {ReferenciaMissatge::NUMERO, f.parametre, {}};
                    break;
                }
            }
            arbre.Parameter.push_back(std::move(nou));
            // Taken after push_back, which may move the elements. The later push_backs touch the
            // inner vectors alone, so p stays valid.
            p = &arbre.Parameter.back();
            creat = true;
        }

        IndicadorQualitat* ind = nullptr;
        for (IndicadorQualitat& x : p->Indicator)
            if (TextIgual(x.Indicator, indicador)) {
                ind = &x;
                break;
            }
        if (!ind) {
            IndicadorQualitat nou;
            nou.Indicator.text = indicador;
            // Under a literal parameter there is no number to look rows up with, so the indicator
            // stays literal, as it does when a tree is read.
            if (EsCataleg(p->Parameter)) {
                for (const FilaMesuraQualitat& f : TaulaMesuresQualitat) {
                    if (f.grup == 0)
                        break;
                    if (f.parametre == p->Parameter.numero &&
                        IgualsSenseMajusculesASCII(text_de(f.indicador), indicador)) {
                        nou.Indicator = {ReferenciaMissatge::NUMERO, f.indicador, {}};
                        break;
                    }
                }
            }
            p->Indicator.push_back(std::move(nou));
            ind = &p->Indicator.back();
            creat = true;
        }

        MesuraQualitat* m = nullptr;
        for (MesuraQualitat& x : ind->Measure)
            if (TextIgual(x.Measure, mesura)) {
                m = &x;
                break;
            }
        if (!m) {
            MesuraQualitat nova;
            nova.Measure.text = mesura;
            if (EsCataleg(ind->Indicator)) {
                for (const FilaMesuraQualitat& f : TaulaMesuresQualitat) {
                    if (f.grup == 0)
                        break;
                    // Measure numbers repeat under several indicators, 6009 for one, so the row
                    // has to match both parents as well as the text.
                    if (f.parametre == p->Parameter.numero && f.indicador == ind->Indicator.numero &&
                        IgualsSenseMajusculesASCII(text_de(f.mesura), mesura)) {
                        nova.Measure = {ReferenciaMissatge::NUMERO, f.mesura, {}};
                        break;
                    }
                }
            }
            ind->Measure.push_back(std::move(nova));
            m = &ind->Measure.back();
            creat = true;
        }

        // Cut before the comparison, because the stored value was cut too: "12345678901" is kept
        // as "1234567890", and giving it again must count as unchanged.
        const std::string v = valor.substr(0, MAX_RESULT_VALUE);
        const std::string u = unitats.substr(0, MAX_RESULT_UNITS);
        const bool canviat = !creat && (m->TypeValues != tipus || m->ResultValue != v || m->ResultUnits != u);
        m->TypeValues = tipus;
        m->ResultValue = v;
        m->ResultUnits = u;
        // A new measure from level 2 gets 2 and 2 and so counts as inherited. An existing one with
        // levels 1 and 1 that is changed at level 0 ends as 1 and 0, which makes
        // EscriuArbreQualitat write it.
        if (posa_nivells) {
            m->NivellHerencia = nivell;
            m->NivellHerenciaValor = nivell_valor;
        } else if (creat) {
            m->NivellHerencia = m->NivellHerenciaValor = nivell;
        } else {
            m->NivellHerenciaValor = canviat ? nivell : 0;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Goes measure by measure, so the source's type, value, units and levels replace those of a
// measure with the same names. A parameter or indicator without measures adds nothing. After a
// failure the measures merged so far stay.
int AfegeixArbreQualitat(ArbreQualitat& desti, const ArbreQualitat& font)
{
    // A copy onto itself would grow while it is read.
    const ArbreQualitat copia = &desti == &font ? font : ArbreQualitat{};
    const ArbreQualitat& f = &desti == &font ? copia : font;
    for (const ParametreQualitat& p : f.Parameter) {
        const std::string tp = DonaTextReferenciaMissatge(p.Parameter);
        for (const IndicadorQualitat& i : p.Indicator) {
            const std::string ti = DonaTextReferenciaMissatge(i.Indicator);
            for (const MesuraQualitat& m : i.Measure)
                if (AfegeixMesuraArbreQualitat(desti, tp, ti, DonaTextReferenciaMissatge(m.Measure), m.TypeValues,
                                               m.ResultValue, m.ResultUnits, m.NivellHerencia,
                                               m.NivellHerenciaValor, true) != 0)
                    return 1;
        }
    }
    return 0;
}

// Equal counts plus a match in a for the elements of b stand for equality in whatever order, as
// long as names do not repeat within a list. Inheritance levels are not compared. Running out of
// memory gives 0, as for different trees.
int SonIgualsArbresQualitat(const ArbreQualitat& a, const ArbreQualitat& b)
{
    try {
        if (a.Parameter.size() != b.Parameter.size())
            return 0;
        for (const ParametreQualitat& pb : b.Parameter) {
            const ParametreQualitat* pa = TrobaPerText(a.Parameter, DonaTextReferenciaMissatge(pb.Parameter),
                                                       [](const ParametreQualitat& x) -> const ReferenciaMissatge& {
                                                           return x.Parameter;
                                                       });
            if (!pa || pa->Indicator.size() != pb.Indicator.size())
                return 0;
            for (const IndicadorQualitat& ib : pb.Indicator) {
                const IndicadorQualitat* ia =
                    TrobaPerText(pa->Indicator, DonaTextReferenciaMissatge(ib.Indicator),
                                 [](const IndicadorQualitat& x) -> const ReferenciaMissatge& { return x.Indicator; });
                if (!ia || ia->Measure.size() != ib.Measure.size())
                    return 0;
                for (const MesuraQualitat& mb : ib.Measure) {
                    const MesuraQualitat* ma =
                        TrobaPerText(ia->Measure, DonaTextReferenciaMissatge(mb.Measure),
                                     [](const MesuraQualitat& x) -> const ReferenciaMissatge& { return x.Measure; });
                    // The types are compared first, so the type passed on holds for both values:
                    // "1.50" and "1.5" are equal for N but not for C. Units must match exactly.
                    if (!ma || ma->TypeValues != mb.TypeValues || ma->ResultUnits != mb.ResultUnits ||
                        !SonValorsIguals(mb.TypeValues, ma->ResultValue, mb.ResultValue))
                        return 0;
                }
            }
        }
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

// Removes the highest element that would be left empty instead of the measure alone. The indices
// are checked from the top down, since a list is reached through the one above; when 2 is returned
// nothing has changed.
int EsborraMesuraArbreQualitat(ArbreQualitat& arbre, size_t& i_parametre, size_t& i_indicador, size_t& i_mesura)
{
    if (i_parametre >= arbre.Parameter.size())
        return 2;
    ParametreQualitat& p = arbre.Parameter[i_parametre];
    if (i_indicador >= p.Indicator.size())
        return 2;
    IndicadorQualitat& ind = p.Indicator[i_indicador];
    if (i_mesura >= ind.Measure.size())
        return 2;
    // Keeps the index on the element that moves into the gap, or on the new last one: removing
    // index 2 of 3 gives 1, removing index 0 leaves 0. It is called just for lists with more than
    // one element, so the list does not end empty.
    auto treu = [](auto& llista, size_t& index) {
        llista.erase(llista.begin() + static_cast<std::ptrdiff_t>(index));
        if (index >= llista.size() && index > 0)
            --index;
    };
    if (ind.Measure.size() > 1) {
        treu(ind.Measure, i_mesura);
        return 0;
    }
    i_mesura = 0;
    if (p.Indicator.size() > 1) {
        treu(p.Indicator, i_indicador);
        return 0;
    }
    i_indicador = 0;
    if (arbre.Parameter.size() > 1) {
        treu(arbre.Parameter, i_parametre);
        return 0;
    }
    // This was the last measure of the tree. The three indices end at 0 although nothing is left
    // there, which the 1 tells the caller.
    arbre.Parameter.clear();
    i_parametre = 0;
    return 1;
}

// When the measure is not found, the search goes on with later elements of the same names. An
// empty result can also be the stored value of a match.
std::string DonaValorMesuraArbreQualitat(const ArbreQualitat& arbre, const std::string& parametre,
                                         const std::string& indicador, const std::string& mesura)
{
    for (const ParametreQualitat& p : arbre.Parameter) {
        if (!TextIgual(p.Parameter, parametre))
            continue;
        for (const IndicadorQualitat& i : p.Indicator) {
            if (!TextIgual(i.Indicator, indicador))
                continue;
            for (const MesuraQualitat& m : i.Measure)
                if (TextIgual(m.Measure, mesura))
                    return m.ResultValue;
        }
    }
    return {};
}

// One measure with either level at 0 makes the indicator count as own. An empty list has no such
// measure, hence its 1, and EscriuArbreQualitat does not write it.
int EsIndicadorHeretat(const IndicadorQualitat& indicador)
{
    for (const MesuraQualitat& m : indicador.Measure)
        if (!m.NivellHerencia || !m.NivellHerenciaValor)
            return 0;
    return 1;
}

int EsParametreHeretat(const ParametreQualitat& parametre)
{
    for (const IndicadorQualitat& i : parametre.Indicator)
        if (!EsIndicadorHeretat(i))
            return 0;
    return 1;
}

void AlliberaArbreQualitat(ArbreQualitat& arbre) { arbre.Parameter.clear(); }
void AlliberaParametreQualitat(ParametreQualitat& parametre)
{
    AlliberaReferenciaMissatge(parametre.Parameter);
    parametre.Indicator.clear();
}
void AlliberaIndicadorQualitat(IndicadorQualitat& indicador)
{
    AlliberaReferenciaMissatge(indicador.Indicator);
    indicador.Measure.clear();
}
void AlliberaMesuraQualitat(MesuraQualitat& mesura) { AlliberaReferenciaMissatge(mesura.Measure); }

// Afterwards the measures count as own, so a following EscriuArbreQualitat also writes those that
// a merge brought in.
void TreuHerenciaArbreQualitat(ArbreQualitat& arbre)
{
    for (ParametreQualitat& p : arbre.Parameter)
        for (IndicadorQualitat& i : p.Indicator)
            for (MesuraQualitat& m : i.Measure)
                m.NivellHerencia = m.NivellHerenciaValor = 0;
}

std::string DuplicaTextParametreQualitat(const ParametreQualitat* parametre)
{
    return parametre ? DonaTextReferenciaMissatge(parametre->Parameter) : std::string();
}

std::string DuplicaTextIndicadorQualitat(const IndicadorQualitat* indicador)
{
    return indicador ? DonaTextReferenciaMissatge(indicador->Indicator) : std::string();
}

std::string DuplicaTextMesuraQualitat(const MesuraQualitat* mesura)
{
    return mesura ? DonaTextReferenciaMissatge(mesura->Measure) : std::string();
}

std::string DuplicaTextIndicadorDeParametre(const ParametreQualitat* parametre, size_t j)
{
    return parametre && j < parametre->Indicator.size() ? DuplicaTextIndicadorQualitat(&parametre->Indicator[j])
                                                        : std::string();
}

std::string DuplicaTextMesuraDIndicador(const IndicadorQualitat* indicador, size_t k)
{
    return indicador && k < indicador->Measure.size() ? DuplicaTextMesuraQualitat(&indicador->Measure[k])
                                                      : std::string();
}

// Checks the parameter and j here and leaves k to DuplicaTextMesuraDIndicador, so a wrong index at
// either level gives an empty text. Both count from 0, unlike the key numbers.
std::string DuplicaTextMesuraDeParametre(const ParametreQualitat* parametre, size_t j, size_t k)
{
    return parametre && j < parametre->Indicator.size() ? DuplicaTextMesuraDIndicador(&parametre->Indicator[j], k)
                                                        : std::string();
}
