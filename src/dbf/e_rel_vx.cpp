#include "dbf/e_rel_vx.h"

#include <new>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

bool ComencaSenseMajuscules(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    const std::string inici = text.substr(0, prefix.size());
    const char* pa = inici.c_str();
    const char* pb = prefix.c_str();
    return ComparaNomSenseMajuscules(&pa, &pb) == 0;
}

}  // namespace

int EscriuTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                uint8_t defecte, uint8_t valor, bool forca)
{
    if (valor == defecte && !forca)
        return EscriuCadenaINI(seccio, clau, nullptr, rel);
    std::string nom = DonaNomTractamentVariable(valor);
    if (nom.empty())
        return EscriuCadenaINI(seccio, clau, nullptr, rel);
    return EscriuCadenaINI(seccio, clau, nom, rel);
}

int EscriuTextSeparaREL(const std::optional<std::string>& text, const std::string& seccio, const std::string& rel)
{
    if (!text)
        return EscriuCadenaINI(seccio, CLAU_SEPARA, nullptr, rel) ? 0 : 1;
    return EscriuCadenaINI(seccio, CLAU_SEPARA, DonaTextSeparaEmmagatzemat(*text), rel) ? 0 : 1;
}

int EscriuLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista, const std::string& prefix_clau,
                          const std::string& rel, const std::vector<ElementLlistaREL>& elements,
                          const std::string& prefix_seccio, const EscriptorElementREL& escriptor)
{
    try {
        // The old list goes first, with the sections its elements named.
        const std::vector<std::string> seccions = DonaLlistaSeccionsINI(rel);
        for (const std::string& clau : DonaLlistaClausINI(rel, seccio)) {
            if (!ComencaSenseMajuscules(clau, prefix_clau))
                continue;
            const std::string nom = LlegeixCadenaINI(seccio, clau, "", 512, rel);
            if (!nom.empty()) {
                const std::string seccio_element = prefix_seccio + nom;
                for (const std::string& s : seccions)
                    if (ComencaSenseMajuscules(s, seccio_element) &&
                        (s.size() == seccio_element.size() || s[seccio_element.size()] == ':'))
                        EscriuCadenaINI(s, nullptr, nullptr, rel);
            }
            EscriuCadenaINI(seccio, clau, nullptr, rel);
        }
        EscriuCadenaINI(seccio, clau_llista, nullptr, rel);
        if (elements.empty())
            return 0;

        std::vector<std::string> indexs;
        std::string llista;
        for (size_t i = 0; i < elements.size(); ++i) {
            std::string index = elements[i].index;
            if (index.empty()) {
                index = FormataCadena("%d_%s", static_cast<int>(i + 1), seccio.c_str());
                SubstitueixCaracter(index, ':', '_');
            }
            if (i)
                llista += ",";
            llista += index;
            indexs.push_back(std::move(index));
        }
        bool escrit = EscriuCadenaINI(seccio, clau_llista, llista, rel) != 0;
        for (size_t i = 0; i < elements.size() && escrit; ++i) {
            escrit = EscriuCadenaINI(seccio, prefix_clau + indexs[i], elements[i].nom, rel) != 0 &&
                     escriptor(prefix_seccio + elements[i].nom, ElementLlistaREL{indexs[i], elements[i].nom}) != 0;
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
