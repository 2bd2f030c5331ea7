/*
 * Offers a MIME type to two browsers through the viewer lists kept in their profile files and, for
 * Netscape, in the registry as well. Such a list pairs numbered TYPEn names with MIME types, while
 * a separate value named after the MIME type holds the program. Both functions therefore search
 * the numbers for the type first and take the first free one only when it is not listed. The
 * Internet Explorer path joins its results with AND, so one failed write gives 0, while the
 * Netscape path gives 1 as soon as one write succeeds.
 */
#include "inst_vxr/navegadors.h"

#include <cstdint>
#include <map>
#include <new>

#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/registre.h"
#include "general/stb.h"
#include "inst_vxr/enllac_registre.h"
#include "plataforma/perfil.h"
#include "missatges/inst_vx5.h"

namespace {

constexpr const char* CLAU_NETSCAPE = "Software\\Netscape\\Netscape Navigator";
constexpr const char* SECCIO_CONFIANCA_NETSCAPE = "User Trusted External Applications";
constexpr const char* FITXER_IEXPLORE = "iexplore.ini";
// TYPE0 to TYPE1999 are looked at. With no free number among them the type gets none, but its
// other entries are still written.
constexpr int TIPUS_VISORS_IEXPLORE = 2000;
constexpr int TIPUS_VISORS_NETSCAPE = 5000;

// The keys of a profile section (capitals) and their values as the profile
// read gives them; the first of a name counts.
std::map<std::string, std::string> ClausSeccioPerfil(const std::string& seccio, const std::string& fitxer)
{
    std::map<std::string, std::string> claus;
    for (const std::string& linia : LlegeixSeccioPerfil(seccio, fitxer)) {
        const size_t igual = linia.find('=');
        if (igual == std::string::npos)
            continue;
        std::string clau = linia.substr(0, igual), valor = linia.substr(igual + 1);
        TreuBlancsExtrems(clau);
        TreuBlancsExtrems(valor);
        // One pair of matching quotes is dropped, so a quoted type compares equal to a bare one.
        // The size test keeps a value that is a single quote character from counting as a pair.
        if (valor.size() >= 2 && (valor[0] == '"' || valor[0] == '\'') && valor.back() == valor[0])
            valor = valor.substr(1, valor.size() - 2);
        // Only the name is put in capitals, to match what ClauTipus builds; the value keeps its
        // case.
        ConversorsMajuscules.MajusculesCadena(clau);
        claus.emplace(clau, valor);
    }
    return claus;
}

std::string ClauTipus(int n) { return "TYPE" + std::to_string(n); }

}  // namespace

int RegistraVisorInternetExplorer(const CadenaCami& programes)
{
    if (ComprovaAccesFitxer(DonaCamiFitxerPerfil(FITXER_IEXPLORE), 2) != 0)
        return 0;
    // The whole list is looked at first: a gap before an entry that holds
    // the type must not give it a second one.
    const auto visors = ClausSeccioPerfil("Viewers", FITXER_IEXPLORE);
    // The first free number, or -1 while none is known. With TYPE0 taken and TYPE1 missing or "*",
    // it becomes 1 and the loop still goes on, looking for the type itself.
    int lliure = -1;
    bool hi_es = false;
    for (int i = 0; i < TIPUS_VISORS_IEXPLORE && !hi_es; ++i) {
        const auto v = visors.find(ClauTipus(i));
        if (v == visors.end() || v->second == "*") {
            if (lliure < 0)
                lliure = i;
        } else if (IgualsSenseMajuscules(v->second, TIPUS_MIME_VXZ)) {
            hi_es = true;
        }
    }
    int fet = 1;
    if (!hi_es && lliure >= 0)
        fet &= EscriuCadenaPerfil("Viewers", ClauTipus(lliure), TIPUS_MIME_VXZ, FITXER_IEXPLORE);
    // These writes run even when the type was already listed, so a repeated install brings the
    // program's path up to date. A failed one clears the result without stopping the others.
    fet &= EscriuCadenaPerfil("Viewers", TIPUS_MIME_VXZ, FitxerDe(programes, "vx32.exe"), FITXER_IEXPLORE);
    fet &= EscriuCadenaPerfil("Suffixes", TIPUS_MIME_VXZ, ".vxz", FITXER_IEXPLORE);
    fet &= EscriuCadenaPerfil("Encodings", TIPUS_MIME_VXZ, "8bit", FITXER_IEXPLORE);
    fet &= EscriuCadenaPerfil("MIME Descriptions", TIPUS_MIME_VXZ, stb(0, msg::Descripcio_fitxer_vxz),
                              FITXER_IEXPLORE);
    fet &= EscriuCadenaPerfil("SDI_Viewers", TIPUS_MIME_VXZ, "", FITXER_IEXPLORE);
    return fet;
}

int RegistraVisorNetscape(const std::string& extensio, bool amb_registre, const std::string& tipus_mime)
{
    std::string visor, arguments;
    if (!DonaProgramaAssociatExtensio(visor, extensio, &arguments) || visor.empty())
        return 0;
    int fet = 0;
    const std::string ini = LlegeixCadenaPerfil("Netscape", "ini", "");
    if (!ini.empty() && ComprovaAccesFitxer(DonaCamiFitxerPerfil(ini), 0) == 0) {
        fet |= EscriuCadenaPerfil(SECCIO_CONFIANCA_NETSCAPE, visor, "Yes", ini);
        fet |= EscriuCadenaPerfil("Suffixes", tipus_mime, extensio, ini);
        fet |= EscriuCadenaPerfil("Viewers", tipus_mime, visor, ini);
    }
    Clau netscape;
    // The key is opened and not created, so a user without Navigator settings gets none made here.
    if (!amb_registre || !netscape.Obre(HKEY_CURRENT_USER, CLAU_NETSCAPE))
        return fet;

    Clau sufixos;
    if (sufixos.Crea(*netscape, "Suffixes") && EscriuText(*sufixos, tipus_mime, extensio))
        fet = 1;
    Clau visors;
    if (visors.Crea(*netscape, "Viewers")) {
        if (EscriuText(*visors, tipus_mime, visor))
            fet = 1;
        // The values are read once: looking up 5000 names one by one is slow.
        std::map<std::string, std::string> valors;
        std::string nom;
        ValorRegistre valor;
        for (uint32_t i = 0; EnumeraValorRegistre(*visors, i, nom, valor) == ERROR_SUCCESS; ++i) {
            ConversorsMajuscules.MajusculesCadena(nom);
            if (valor.tipus == REG_SZ || valor.tipus == REG_EXPAND_SZ)
                valors[nom] = valor.Text();
        }
        int lliure = -1;
        bool hi_es = false;
        for (int i = 0; i < TIPUS_VISORS_NETSCAPE && !hi_es; ++i) {
            const auto v = valors.find(ClauTipus(i));
            const std::string tipus = v == valors.end() ? std::string() : v->second;
            // An empty text counts as free just as a missing value does; unlike the Internet
            // Explorer list, "*" does not.
            if (tipus.empty()) {
                if (lliure < 0)
                    lliure = i;
            } else if (IgualsSenseMajuscules(tipus, tipus_mime)) {
                hi_es = true;
            }
        }
        if (!hi_es && lliure >= 0 && EscriuText(*visors, ClauTipus(lliure), tipus_mime))
            fet = 1;
    }
    Clau confianca;
    if (confianca.Crea(HKEY_CURRENT_USER, std::string(CLAU_NETSCAPE) + "\\" + SECCIO_CONFIANCA_NETSCAPE) &&
        EscriuText(*confianca, visor, "Yes"))
        fet = 1;
    return fet;
}
