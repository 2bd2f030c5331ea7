/*
 * Merges, compares and stores three-level quality trees, matching parameters and indicators
 * through one lookup by name. The merge builds its result in a copy, while the INI half maps each
 * vector position to a key number, position 0 being number 1. Reading walks each list until a key
 * gives nothing, so a stored list ends only where a key is missing. For that reason the writer
 * clears the keys left behind by a longer, older tree at all three levels.
 */
#include "docrel/qualitat.h"

#include <algorithm>
#include <new>

#include "general/missatge.h"
#include "general/ordena.h"
#include "general/ini.h"

namespace {

// The comparison function takes the address of each char pointer, as a qsort comparator over an
// array of strings does, hence the two local pointers.
bool SonNomsIguals(const std::string& a, const std::string& b)
{
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    return ComparaNomSenseMajuscules(&pa, &pb) == 0;
}

// Gives the first match, as a pointer into the vector itself; adding to that same vector
// afterwards may leave the pointer dangling.
template <class T>
T* TrobaPerNom(std::vector<T>& llista, const std::string& nom)
{
    for (T& element : llista)
        if (SonNomsIguals(element.nom, nom))
            return &element;
    return nullptr;
}

template <class T>
const T* TrobaPerNom(const std::vector<T>& llista, const std::string& nom)
{
    for (const T& element : llista)
        if (SonNomsIguals(element.nom, nom))
            return &element;
    return nullptr;
}

}  // namespace

int AfegeixArbreQualitat(ArbreQualitat& desti, const ArbreQualitat& font)
{
    try {
        // All growth happens in this copy, so running out of memory halfway leaves desti as it
        // was. It also lets font and desti be the same tree, since font does not change while it
        // is being walked.
        ArbreQualitat resultat = desti;
        for (const ParametreQualitat& p : font.parametres) {
            ParametreQualitat* pd = TrobaPerNom(resultat.parametres, p.nom);
            if (!pd) {
                resultat.parametres.push_back({p.nom, {}});
                // This pointer holds through the inner loop because only pd->indicadors grows
                // there, not resultat.parametres.
                pd = &resultat.parametres.back();
            }
            for (const IndicadorQualitat& i : p.indicadors) {
                IndicadorQualitat* id = TrobaPerNom(pd->indicadors, i.nom);
                if (!id) {
                    pd->indicadors.push_back({i.nom, {}});
                    id = &pd->indicadors.back();
                }
                // Measures are appended without a search for repeats: {a, b} merged with {b}
                // becomes {a, b, b}.
                id->mesures.insert(id->mesures.end(), i.mesures.begin(), i.mesures.end());
            }
        }
        desti = std::move(resultat);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// The order of parameters and indicators does not matter, because each is looked up by name.
// Measures are compared as whole vectors, so their order and their case do count.
int SonIgualsArbresQualitat(const ArbreQualitat& a, const ArbreQualitat& b)
{
    if (a.parametres.size() != b.parametres.size())
        return 0;
    for (const ParametreQualitat& pb : b.parametres) {
        const ParametreQualitat* pa = TrobaPerNom(a.parametres, pb.nom);
        if (!pa || pa->indicadors.size() != pb.indicadors.size())
            return 0;
        for (const IndicadorQualitat& ib : pb.indicadors) {
            const IndicadorQualitat* ia = TrobaPerNom(pa->indicadors, ib.nom);
            if (!ia || ia->mesures != ib.mesures)
                return 0;
        }
    }
    return 1;
}

void AlliberaArbreQualitat(ArbreQualitat& arbre) { arbre.parametres.clear(); }

// --- In INI files ------------------------------------------------------------------------

namespace {

constexpr size_t MIDA_NOM_QUALITAT = 512;

// Positions are counted from 0 and keys from 1: ClauMesura(0, 1, 2) gives
// "Parameter1Indicator2Measure3".
std::string ClauParametre(size_t i) { return "Parameter" + std::to_string(i + 1); }
std::string ClauIndicador(size_t i, size_t j) { return ClauParametre(i) + "Indicator" + std::to_string(j + 1); }
std::string ClauMesura(size_t i, size_t j, size_t k)
{
    return ClauIndicador(i, j) + "Measure" + std::to_string(k + 1);
}

// The names of a numbered list of keys, up to the first missing or empty one.
template <class F>
std::vector<std::string> LlegeixNomsNumerats(const std::string& seccio, const std::string& fitxer, F clau)
{
    std::vector<std::string> noms;
    for (size_t n = 0;; ++n) {
        std::string valor = LlegeixCadenaINI(seccio, clau(n), "", MIDA_NOM_QUALITAT, fitxer);
        if (valor.empty())
            return noms;
        noms.push_back(std::move(valor));
    }
}

// Deletes the keys of a list from position n on, while they are there.
template <class F>
bool EsborraNomsNumerats(const std::string& seccio, const std::string& fitxer, size_t n, F clau)
{
    // Deleting a key does not renumber the later ones, so n moves on each time. Starting at n = 2
    // with keys 3 and 4 present, both go and the loop ends at key 5.
    for (;; ++n) {
        if (LlegeixCadenaINI(seccio, clau(n), "", MIDA_NOM_QUALITAT, fitxer).empty())
            return true;
        if (!EscriuCadenaINI(seccio, clau(n), nullptr, fitxer))
            return false;
    }
}

}  // namespace

// There is no result code: if memory runs out the message is shown and the tree keeps the
// parameters completed up to then.
void LlegeixArbreQualitat(ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer)
{
    arbre = ArbreQualitat();
    try {
        for (std::string& p : LlegeixNomsNumerats(seccio, fitxer, [](size_t i) { return ClauParametre(i); })) {
            // The size before the push is the position of the parameter being read, which its
            // indicator and measure keys need; the same holds for j below.
            const size_t i = arbre.parametres.size();
            ParametreQualitat parametre{std::move(p), {}};
            for (std::string& ind :
                 LlegeixNomsNumerats(seccio, fitxer, [i](size_t j) { return ClauIndicador(i, j); })) {
                const size_t j = parametre.indicadors.size();
                IndicadorQualitat indicador{std::move(ind), {}};
                indicador.mesures =
                    LlegeixNomsNumerats(seccio, fitxer, [i, j](size_t k) { return ClauMesura(i, j, k); });
                parametre.indicadors.push_back(std::move(indicador));
            }
            arbre.parametres.push_back(std::move(parametre));
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
}

// Stops at the first failure, leaving the section with a mixture of new and old keys.
int EscriuArbreQualitat(const ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer)
{
    const auto& ps = arbre.parametres;
    for (size_t i = 0; i < ps.size(); ++i) {
        if (!EscriuCadenaINI(seccio, ClauParametre(i), ps[i].nom, fitxer))
            return 1;
        const auto& is = ps[i].indicadors;
        for (size_t j = 0; j < is.size(); ++j) {
            if (!EscriuCadenaINI(seccio, ClauIndicador(i, j), is[j].nom, fitxer))
                return 1;
            for (size_t k = 0; k < is[j].mesures.size(); ++k)
                if (!EscriuCadenaINI(seccio, ClauMesura(i, j, k), is[j].mesures[k], fitxer))
                    return 1;
            // The count of measures is also the position of the first surplus key: writing two
            // measures over four clears Measure3 and Measure4.
            if (!EsborraNomsNumerats(seccio, fitxer, is[j].mesures.size(),
                                     [i, j](size_t k) { return ClauMesura(i, j, k); }))
                return 1;
        }
        for (size_t j = is.size();; ++j) {
            if (LlegeixCadenaINI(seccio, ClauIndicador(i, j), "", MIDA_NOM_QUALITAT, fitxer).empty())
                break;
            // The measures go before the indicator's own key, since that key is what leads this
            // loop to them. If a deletion fails, the indicator is still there for a later write to
            // find.
            if (!EsborraNomsNumerats(seccio, fitxer, 0, [i, j](size_t k) { return ClauMesura(i, j, k); }) ||
                !EscriuCadenaINI(seccio, ClauIndicador(i, j), nullptr, fitxer))
                return 1;
        }
    }
    // An empty tree starts here at 0 and so clears the stored list from Parameter1 on. Each
    // parameter key is deleted last, after everything hanging from it.
    for (size_t i = ps.size();; ++i) {
        if (LlegeixCadenaINI(seccio, ClauParametre(i), "", MIDA_NOM_QUALITAT, fitxer).empty())
            break;
        for (size_t j = 0;; ++j) {
            if (LlegeixCadenaINI(seccio, ClauIndicador(i, j), "", MIDA_NOM_QUALITAT, fitxer).empty())
                break;
            if (!EsborraNomsNumerats(seccio, fitxer, 0, [i, j](size_t k) { return ClauMesura(i, j, k); }) ||
                !EscriuCadenaINI(seccio, ClauIndicador(i, j), nullptr, fitxer))
                return 1;
        }
        if (!EscriuCadenaINI(seccio, ClauParametre(i), nullptr, fitxer))
            return 1;
    }
    return 0;
}
