/*
 * Answers questions about INI files and edits whole sections, mostly through the text reads and
 * writes of general/ini.h. Existence tests and numbered counts or deletions try one name after
 * another and stop at the first gap, while the list functions fetch names joined by NULs and split
 * them with SeparaLlista. The functions that handle whole or empty sections work on the cached
 * file, whose names and values are in the code page of text files and so pass through the
 * ConversorsJocCarac hooks. Renaming chains a read, a delete and a write, in that order.
 */
#include "general/ini_util.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr size_t MIDA_LLISTA_INICIAL = 512;

// The strings of a list, up to its end or its first empty string.
std::vector<std::string> SeparaLlista(const std::string& llista)
{
    std::vector<std::string> noms;
    size_t inici = 0;
    while (inici < llista.size() && llista[inici] != '\0') {
        size_t final = llista.find('\0', inici);
        // A last string without its NUL still counts and runs to the end of the text.
        if (final == std::string::npos)
            final = llista.size();
        noms.emplace_back(llista, inici, final - inici);
        // Steps over the NUL. With "a\0b\0\0c" the third round starts on a NUL, so the result is a
        // and b.
        inici = final + 1;
    }
    return noms;
}

std::string Majuscules(std::string text)
{
    ConversorsMajuscules.MajusculesCadena(text);
    return text;
}

bool ComencaPer(const std::string& text, const std::string& prefix)
{
    // Both sides go through the program's own uppercase hook, so accented letters match in its
    // code page too. An empty prefix matches every name.
    return text.size() >= prefix.size() && Majuscules(text.substr(0, prefix.size())) == Majuscules(prefix);
}

bool AcabaEn(const std::string& text, const std::string& sufix)
{
    // The size test must come first: the subtraction is unsigned and would wrap for a name shorter
    // than the suffix.
    return text.size() >= sufix.size() &&
           Majuscules(text.substr(text.size() - sufix.size())) == Majuscules(sufix);
}

int DonaNombreSeccionsNumeradesDes(const std::string& prefix, const std::string& fitxer, int primer)
{
    int n = 0;
    // The number tried is primer + n but the result is n: from 0, sections 0 and 1 give 2. A
    // section without keys ends the count like a missing one.
    while (ExisteixSeccioINI(prefix + std::to_string(primer + n), fitxer))
        ++n;
    return n;
}

}  // namespace

int ExisteixSeccioINI(const std::string& seccio, const std::string& fitxer)
{
    // A null key asks for the key names of the section, so an empty answer means no section or no
    // keys.
    return LlegeixCadenaINI(seccio, nullptr, "", 10, fitxer).empty() ? 0 : 1;
}

int ExisteixClauINI(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    // The marker is the default of the read, which tells a missing key from one with an empty
    // value.
    return LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, 15, fitxer) != MARCA_CLAU_INI_ABSENT;
}

int DonaNombreClausNumeradesINI(const std::string& seccio, const std::string& prefix,
                                const std::string& fitxer, int buides_valides)
{
    int n = 0;
    for (;;) {
        std::string clau = prefix + std::to_string(n + 1);
        std::string valor = LlegeixCadenaINI(seccio, clau, MARCA_CLAU_INI_ABSENT, 512, fitxer);
        // With P1=a, an empty P2 and P3=b the count is 1, or 3 when buides_valides is exactly 1.
        if (valor == MARCA_CLAU_INI_ABSENT || (valor.empty() && buides_valides != 1))
            return n;
        ++n;
    }
}

int DonaNombreSeccionsNumeradesINI(const std::string& prefix, const std::string& fitxer)
{
    return DonaNombreSeccionsNumeradesDes(prefix, fitxer, 1);
}

int DonaNombreSeccionsNumeradesDesDeZeroINI(const std::string& prefix, const std::string& fitxer)
{
    return DonaNombreSeccionsNumeradesDes(prefix, fitxer, 0);
}

int EsborraClausNumeradesINI(const std::string& seccio, const std::string& prefix,
                             const std::string& fitxer, unsigned primer, unsigned darrer)
{
    for (unsigned i = primer; i <= darrer; ++i) {
        std::string clau = prefix + std::to_string(i);
        // A gap ends the work without error, so keys numbered after it stay in the file.
        if (!ExisteixClauINI(seccio, clau, fitxer))
            break;
        // A null value deletes the key.
        if (!EscriuCadenaINI(seccio, clau, nullptr, fitxer)) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
            return 1;
        }
        if (i == darrer)  // darrer may be the largest unsigned
            break;
    }
    return 0;
}

int EsborraSeccionsNumeradesINI(const std::string& prefix, const std::string& fitxer,
                                unsigned primer, unsigned darrer)
{
    for (unsigned i = primer; i <= darrer; ++i) {
        std::string seccio = prefix + std::to_string(i);
        if (!ExisteixSeccioINI(seccio, fitxer))
            break;
        // A null key deletes the whole section.
        if (!EscriuCadenaINI(seccio, nullptr, nullptr, fitxer)) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
            return 1;
        }
        // With darrer at 4294967295 the increment would wrap to 0 and the loop condition would
        // hold forever.
        if (i == darrer)
            break;
    }
    return 0;
}

std::vector<std::string> DonaLlistaSeccionsINI(const std::string& fitxer)
{
    return SeparaLlista(GPPS_QL(nullptr, nullptr, "", MIDA_LLISTA_INICIAL, fitxer));
}

std::vector<std::string> DonaLlistaClausINI(const std::string& fitxer, const std::string& seccio)
{
    return SeparaLlista(GPPS_QL(seccio, nullptr, "", MIDA_LLISTA_INICIAL, fitxer));
}

std::vector<std::string> DonaLlistaSeccionsAmbPrefixINI(const std::string& fitxer,
                                                        const std::string& prefix, bool treu)
{
    std::vector<std::string> trobades;
    for (std::string& nom : DonaLlistaSeccionsINI(fitxer)) {
        if (!ComencaPer(nom, prefix))
            continue;
        // The list belongs to this loop alone, so the name can be moved out of it instead of
        // copied.
        trobades.push_back(treu ? nom.substr(prefix.size()) : std::move(nom));
    }
    return trobades;
}

std::vector<std::string> DonaLlistaSeccionsAmbSufixINI(const std::string& fitxer,
                                                       const std::string& sufix, bool treu)
{
    std::vector<std::string> trobades;
    for (std::string& nom : DonaLlistaSeccionsINI(fitxer)) {
        if (!AcabaEn(nom, sufix))
            continue;
        trobades.push_back(treu ? nom.substr(0, nom.size() - sufix.size()) : std::move(nom));
    }
    return trobades;
}

std::optional<std::string> DonaPrimeraSeccioAmbPrefixINI(const std::string& fitxer,
                                                         const std::string& prefix, bool treu)
{
    std::vector<std::string> noms = DonaLlistaSeccionsINI(fitxer);
    // Keeps a file without sections apart from one where no name matches. With treu, a section
    // named exactly like the prefix gives an empty text too.
    if (noms.empty())
        return std::string();
    for (std::string& nom : noms) {
        if (ComencaPer(nom, prefix))
            return treu ? nom.substr(prefix.size()) : std::move(nom);
    }
    return std::nullopt;
}

void EsborraSeccionsBuidesINI(const std::string& fitxer)
{
    // Each name as the list of sections gives it, looked up as a read of it
    // would, but straight in the cached file: every layer's metadata writer
    // asks this, and the list and a read per name cost more than the rest.
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, 0);
    if (!f)
        return;
    const std::pmr::vector<SeccioINI>& seccions = f->contingut->seccions;
    // Without an empty section a name either finds one with keys or, as the
    // delete would not find it either, nothing is done.
    if (std::none_of(seccions.begin(), seccions.end(), [](const SeccioINI& s) { return s.claus.empty(); }))
        return;
    // The names are copied first because the deletes below change the sections being walked.
    std::vector<std::string> noms;
    noms.reserve(seccions.size());
    for (const SeccioINI& seccio : seccions)
        noms.emplace_back(seccio.nom);
    for (std::string& nom : noms) {
        if (nom.empty())
            break;  // where the list would end
        ConversorsJocCarac.JocCaracTXTAPrograma(nom);
        // Looked up again on every round, since an earlier delete may have moved the sections.
        const SeccioINI* seccio = TrobaSeccioINI(*f, *PreparaTextINI(nom, false));
        if (!seccio || seccio->claus.empty())
            EscriuCadenaINI(nom, nullptr, nullptr, fitxer);
    }
}

std::string LlegeixSeccioINI(const std::string& seccio, size_t mida, const std::string& fitxer,
                             size_t* mida_completa)
{
    // 1 is the size of an empty list, its ending NUL alone, and stays for a missing section.
    if (mida_completa)
        *mida_completa = 1;
    // Also keeps mida - 2 below from wrapping. The section is not looked up here, so a caller that
    // wants the full size must pass at least 2.
    if (mida <= 1)
        return {};
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, 0);
    SeccioINI* sec = f ? TrobaSeccioINI(*f, *PreparaTextINI(seccio, false)) : nullptr;
    if (!sec)
        return {};
    std::string llista;
    for (const ClauINI& clau : sec->claus) {
        std::string linia(clau.nom);
        linia += '=';
        linia += ValorEscritINI(ValorLlegitINI(clau.valor));
        llista += ConversorsJocCarac.JocCaracTXTAPrograma(linia);
        llista += '\0';
    }
    if (mida_completa)
        *mida_completa = llista.size() + 1;
    // The list "a=1\0b=2\0" has 8 characters and needs 9. With mida 6 it is cut to 4, which leaves
    // "a=1\0".
    if (llista.size() + 1 > mida)
        llista.resize(mida - 2);
    return llista;
}

int EscriuSeccioINI(const std::string& seccio, const std::string& text, const std::string& fitxer)
{
    std::vector<std::string> linies = SeparaLlista(text);
    // A line break, or a line that opens a header, would make other keys
    // or sections of the text; a name with ']' would name another section.
    if (seccio.find_first_of("]\n") != std::string::npos)
        return 0;
    // SeparaLlista returns no empty strings, so the first character can be read without a test.
    for (const std::string& linia : linies) {
        if (linia.find('\n') != std::string::npos || linia[0] == '[')
            return 0;
    }
    FitxerINIEnCau* f = TrobaFitxerINIEnCau(fitxer, CREA_FITXER_INI);
    if (!f)
        return 0;
    std::string nom = *PreparaTextINI(seccio, false);
    // The strings, one per line, under the header; the existing comment
    // (already in the file's code page) goes before it.
    std::string cos = "\n[" + std::string(seccio) + "]\n";
    for (const std::string& linia : linies)
        cos += linia + "\n";
    // Converted before the old comment is joined, because that comment would otherwise be
    // converted a second time.
    ConversorsJocCarac.JocCaracProgramaATXT(cos);
    std::string complet = cos;
    if (SeccioINI* existent = TrobaSeccioINI(*f, nom); existent && !existent->comentari.empty())
        complet = std::string("\n").append(existent->comentari).append("\n").append(cos);

    SeccioINI nova;
    std::string resta;
    bool duplicats;
    // The text is parsed into a separate section first, so a failure here leaves the old section
    // as it was.
    if (!LlegeixSeccioDeTextINI(complet, f->cami, nova, resta, duplicats))
        return 0;
    PosaSeccioINI(*f, std::move(nova));
    return 1;
}

int RenombraSeccioINI(const std::string& nou, const std::string& vell, const std::string& fitxer)
{
    if (!TrobaFitxerINIEnCau(fitxer, 0))
        return 1;
    size_t mida = 0;
    // A first read only to learn the size; 2 is the smallest mida that gets as far as measuring.
    LlegeixSeccioINI(vell, 2, fitxer, &mida);
    std::string text = LlegeixSeccioINI(vell, mida + 1, fitxer, nullptr);
    // A section that is missing or has no keys leaves nothing to rename, and this counts as
    // success.
    if (text.empty())
        return 0;
    // Deleted before the write: if both names meant the same section, deleting afterwards would
    // remove the new one. A different section already called nou is replaced.
    EscriuCadenaINI(vell, nullptr, nullptr, fitxer);
    if (EscriuSeccioINI(nou, text, fitxer))
        return 0;
    // A new name that cannot be written loses nothing: the section comes back.
    EscriuSeccioINI(vell, text, fitxer);
    return 1;
}

std::string& TreuCometesExtremes(std::string& text)
{
    // The size test keeps a lone quote from counting as both ends. Only one pair goes, so ""a""
    // becomes "a".
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}
