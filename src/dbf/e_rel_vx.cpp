/*
 * Removes and writes indexed lists in an INI file, along with single values of a section. A list
 * is a key with comma-separated indexes, a prefixed key for each index that names an element, and
 * a section for each element. EscriuLlistaIndexsREL first removes the old list with everything it
 * names, then writes the new one and leaves the content of each element's section to a callback.
 * Success is not coded alike: EscriuTractamentVariableREL returns 1 for it, the other two writers
 * 0.
 */
#include "dbf/e_rel_vx.h"

#include <new>

#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// Removes the list of a section and what it names; visitades holds the
// sections already removed or being removed.
void EsborraLlista(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                   const std::string& rel, const std::string& prefix_seccio, std::vector<std::string>& visitades)
{
    const std::vector<std::string> seccions = DonaLlistaSeccionsINI(rel);
    for (const std::string& clau : DonaLlistaClausINI(rel, seccio)) {
        // Elements are found by key prefix and not through the list's value, so keys that the list
        // no longer mentions go too.
        if (!ComencaSenseMajusculesASCII(clau, prefix_clau))
            continue;
        std::string nom = GPPS_QL(seccio, clau, "", 512, rel);
        TreuBlancsExtrems(nom);
        if (!nom.empty()) {
            const std::string seccio_element = prefix_seccio + nom;
            for (const std::string& s : seccions) {
                // Matches the section itself and its subsections: for "TAULA_RIU" also
                // "TAULA_RIU:NOM", but not "TAULA_RIUS".
                if (!ComencaSenseMajusculesASCII(s, seccio_element) ||
                    (s.size() != seccio_element.size() && s[seccio_element.size()] != ':'))
                    continue;
                bool vista = false;
                for (const std::string& v : visitades)
                    vista = vista || IgualsSenseMajusculesASCII(v, s);
                if (vista)
                    continue;
                // Recorded before the recursion, so tables that join each other in a circle do not
                // recurse for ever.
                visitades.push_back(s);
                EsborraLlista(s, CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, PREFIX_SECCIO_TAULA, visitades);
                // Removed after the recursion, which still has to read the section's join keys.
                EscriuCadenaINI(s, nullptr, nullptr, rel);
            }
        }
        EscriuCadenaINI(seccio, clau, nullptr, rel);
    }
    EscriuCadenaINI(seccio, clau_llista, nullptr, rel);
}

}  // namespace

void EsborraLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                            const std::string& rel, const std::string& prefix_seccio)
{
    try {
        // The starting section counts as visited, so a join that leads back to it cannot remove it
        // whole; it loses only its list.
        std::vector<std::string> visitades{seccio};
        EsborraLlista(seccio, clau_llista, prefix_clau, rel, prefix_seccio, visitades);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
}

int EscriuTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                uint8_t defecte, uint8_t valor, bool forca)
{
    // A default value is stored by removing the key, unless forca asks for it in writing.
    if (valor == defecte && !forca)
        return EscriuCadenaINI(seccio, clau, nullptr, rel) ? 1 : 0;
    std::string nom = DonaNomTractamentVariable(valor);
    if (nom.empty()) {
        MostraMissatgeError(DonaTextTractamentVariableErroni(clau, rel));
        nom = DonaNomTractamentVariable(TRACTAMENT_CATEGORIC);
    }
    return EscriuCadenaINI(seccio, clau, nom, rel) ? 1 : 0;
}

int EscriuTextSeparaREL(const std::optional<std::string>& text, const std::string& seccio, const std::string& rel)
{
    // No text removes the key, while an empty text is still written.
    if (!text)
        return EscriuCadenaINI(seccio, CLAU_SEPARA, nullptr, rel) ? 0 : 1;
    return EscriuCadenaINI(seccio, CLAU_SEPARA, PreparaTextSeparaPerREL(*text), rel) ? 0 : 1;
}

int EscriuLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                          const std::string& rel, const std::vector<ElementLlistaREL>& elements,
                          const std::string& prefix_seccio, const EscriptorElementREL& escriptor)
{
    try {
        EsborraLlistaIndexsREL(seccio, clau_llista, prefix_clau, rel, prefix_seccio);
        if (elements.empty())
            return 0;

        std::vector<std::string> indexs;
        std::string llista;
        for (size_t i = 0; i < elements.size(); ++i) {
            std::string index = elements[i].index;
            if (index.empty()) {
                index = FormataCadena("%d_%s", static_cast<int>(i + 1), seccio.c_str());
                // A colon marks a subsection in section names, so it is replaced in an index that
                // may become one: the third element of "TAULA:RIU" gets "3_TAULA_RIU".
                SubstitueixCaracter(index, ':', '_');
            }
            if (i)
                llista += ",";
            llista += index;
            indexs.push_back(std::move(index));
        }
        bool escrit = EscriuCadenaINI(seccio, clau_llista, llista, rel) != 0;
        for (size_t i = 0; i < elements.size() && escrit; ++i) {
            // An element without a name takes its index as name, and the callback receives both
            // already filled in.
            const std::string nom = elements[i].nom.empty() ? indexs[i] : elements[i].nom;
            escrit = EscriuCadenaINI(seccio, prefix_clau + indexs[i], nom, rel) != 0 &&
                     escriptor(prefix_seccio + nom, ElementLlistaREL{indexs[i], nom}) != 0;
        }
        if (!escrit) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
            return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}
