/*
 * Reads and writes text files that hold one file name a line, keeps such names in vectors and
 * fills them from folder searches. When reading, each line is cleaned, converted by the code-page
 * hook and joined to the list's folder before a callback stores it; writing makes the path
 * relative or absolute first and converts it last. Counted and packed lists are the same vector
 * type, but the packed functions also maintain a block length that the caller holds and must pass
 * along with its list. Folder searches gather into a temporary vector and append to the caller's
 * list at the end.
 */
#include "general/llistes.h"

#include <functional>
#include <memory>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/flux.h"

namespace {

// A line of any length without its line end; false at the end of the file.
bool LlegeixLinia(FILE* f, std::string& linia)
{
    linia.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n')
            return true;
        linia += static_cast<char>(c);
    }
    // A last line without '\n' still counts as a line, while a file ending in '\n' gives no extra
    // empty one.
    return !linia.empty();
}

// The file name a line holds, or "" for a blank line.
std::string NomDeLinia(std::string linia)
{
    // The file is opened in binary and LlegeixLinia stops only at '\n', so the '\r' of a "\r\n"
    // end is still here.
    TreuSaltsLiniaFinals(linia);
    TreuBlancsExtrems(linia);
    if (!linia.empty() && linia[0] == '"') {
        linia.erase(0, 1);
        const size_t tancament = linia.find('"');
        // Only the quote marks go; text after the closing one stays, so "a b"c gives a bc. A
        // missing closing quote is accepted.
        if (tancament != std::string::npos)
            linia.erase(tancament, 1);
        TreuBlancsExtrems(linia);
    }
    return linia;
}

// Reads every name of a list file, in order, through `afegeix`.
bool LlegeixNomsLlista(const std::string& fitxer_llista, const std::function<void(std::string&&)>& afegeix,
                       bool nomes_primer)
{
    Flux f(ObreFitxer(fitxer_llista, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer_llista.c_str()));
        return false;
    }
    const std::string directori = DonaAdreca(fitxer_llista);
    std::string linia;
    while (LlegeixLinia(f.get(), linia)) {
        std::string nom = NomDeLinia(linia);
        if (nom.empty())
            continue;
        // Converted before the join, because the folder is already in the program's code page and
        // must not be converted again.
        ConversorsJocCarac.JocCaracTXTAPrograma(nom);
        if (!EsCamiAbsolut(nom) && !AfegeixAdrecaANom(directori, nom, true)) {
            MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, fitxer_llista.c_str()));
            // Names handed to afegeix before this point are not taken back; the caller has to drop
            // them.
            return false;
        }
        afegeix(std::move(nom));
        if (nomes_primer)
            break;
    }
    return true;
}

using Afegidor = std::function<void(std::string&&)>;
using Progres = std::function<void(const std::string&)>;

// Delivers the files of one level, then calls itself for each subfolder. The search record is
// local, so a deeper level does not disturb the enumeration of the level above. Finding nothing is
// not an error.
int CercaFitxers(const std::string& cami, bool recursiu, const Afegidor& afegeix, const Progres& progres)
{
    RegistreCercaFitxer registre;
    int r = TrobaPrimerFitxer(cami, registre);
    // The name test tells a folder given by name from a pattern whose first hit is a folder: "d\x"
    // finds "x" and is searched inside, while "d\*" may also find "x" first but stays a pattern.
    const bool mode_directori = r == 0 && (registre.Atributs & ATRIBUT_DIRECTORI) &&
                                IgualsSenseMajusculesANSI(registre.Nom, DonaNomSenseAdreca(cami));
    std::string base;
    if (mode_directori) {
        base = cami;
        r = TrobaPrimerFitxer(UneixCami(base, "*.*"), registre);
    } else {
        base = DonaAdreca(cami);
    }
    if (progres)
        progres(cami);
    for (; r == 0; r = TrobaSeguentFitxer(registre)) {
        if (registre.Atributs & ATRIBUT_DIRECTORI)
            continue;
        const std::string nom = UneixCami(base, registre.Nom);
        std::string absolut = DonaCamiAbsolut(nom);
        afegeix(absolut.empty() ? std::string(nom) : std::move(absolut));
    }
    // Closed here because the subfolder pass below reuses the same record.
    TancaCercaFitxers(registre);
    if (!recursiu)
        return 0;
    // A path grows with every level and the file layer refuses names past
    // its limit, so even a folder linked into itself ends the descent.
    const std::string patro = DonaNomSenseAdreca(cami);
    // Enumerates with "*.*" and not with the caller's pattern, since a subfolder "x" would not
    // match "*.txt" and its files would be missed.
    for (r = TrobaPrimerFitxer(UneixCami(base, "*.*"), registre); r == 0; r = TrobaSeguentFitxer(registre)) {
        if (!(registre.Atributs & ATRIBUT_DIRECTORI) || registre.Nom == "." || registre.Nom == "..")
            continue;
        // A folder search goes down with the bare subfolder, a pattern search puts the pattern
        // back: "d\*.txt" becomes "d\x\*.txt".
        std::string sub = UneixCami(base, registre.Nom);
        if (!mode_directori)
            sub = UneixCami(sub, patro);
        if (CercaFitxers(sub, true, afegeix, progres) != 0)
            return 1;
    }
    return 0;
}

}  // namespace

// The names "a.txt" and "b" give 6 + 2 = 8; an empty list gives 0.
size_t DonaLongitudLlistaCompactada(const LlistaNomsCompactada& llista)
{
    size_t n = 0;
    for (const std::string& nom : llista)
        n += nom.size() + 1;
    return n;
}

// A file that opens but holds no names gives an empty list, not nullopt. After an error the names
// already read are discarded with the local list.
std::optional<LlistaCadenesComptada> LlegeixLlistaFitxers(const std::string& fitxer_llista)
{
    LlistaCadenesComptada llista;
    if (!LlegeixNomsLlista(fitxer_llista, [&](std::string&& nom) { llista.push_back(std::move(nom)); }, false))
        return std::nullopt;
    return llista;
}

std::optional<LlistaNomsCompactada> LlegeixLlistaFitxersCompactada(const std::string& fitxer_llista,
                                                                  size_t* longitud)
{
    std::optional<LlistaCadenesComptada> llista = LlegeixLlistaFitxers(fitxer_llista);
    // After a failed read the caller's length keeps its old value.
    if (llista && longitud)
        *longitud = DonaLongitudLlistaCompactada(*llista);
    return llista;
}

std::optional<std::string> LlegeixPrimerFitxerLlista(const std::string& fitxer_llista)
{
    std::optional<std::string> primer;
    // The result can be ignored: reading stops at the first name, and an error comes before that
    // name is delivered, so primer is then still empty.
    LlegeixNomsLlista(fitxer_llista, [&](std::string&& nom) { primer = std::move(nom); }, true);
    return primer;
}

int EscriuLlistaFitxers(const std::string& fitxer_llista, std::span<const std::string> noms, bool absolut)
{
    std::string directori = DonaCamiAbsolut(DonaAdreca(fitxer_llista));
    std::string contingut;
    for (const std::string& nom : noms) {
        std::string linia = DonaCamiAbsolut(nom);
        if (linia.empty())
            linia = nom;
        if (!absolut) {
            if (linia.size() > MAX_CAMI + 1)
                linia.resize(MAX_CAMI + 1);
            // A relative name the reader would take for an address ("..\@a\b.x")
            // stays absolute.
            std::string relatiu = linia;
            // DonaCamiRelatiu works on a copy, so linia is still the absolute path when no
            // relative form is possible or the form is rejected.
            if (!directori.empty() && DonaCamiRelatiu(directori, relatiu) &&
                (DonaLongitudPrefixURL(relatiu, true) == 0 || !EsCamiAbsolut(linia)))
                linia = std::move(relatiu);
        }
        TreuBlancsExtrems(linia);
        PosaEntreCometesSiTeEspais(linia);
        // Comes last because the path, trimming and quoting steps work on text in the program's
        // code page.
        ConversorsJocCarac.JocCaracProgramaATXT(linia);
        contingut += linia;
        contingut += "\r\n";
    }
    // The list takes the old one's place only once it is whole.
    bool comencat = false;
    // comencat records whether the writing callback was reached, which separates a file that could
    // not be created from one that failed later.
    if (ReemplacaContingutFitxer(fitxer_llista, [&](FILE* f) {
            comencat = true;
            return std::fwrite(contingut.data(), 1, contingut.size(), f) == contingut.size();
        }) != 0) {
        MostraMissatgeError(FormataStb(comencat ? msg::Error_escriptura_fitxer_s : msg::No_puc_crear_s,
                                       fitxer_llista.c_str()));
        return 1;
    }
    return 0;
}

LlistaNomsCompactada CreaLlistaCompactadaUnNom(const std::string& nom, size_t* longitud)
{
    if (longitud)
        *longitud = nom.size() + 1;
    return LlistaNomsCompactada{nom};
}

// On an empty list the length is set, not increased, so a stale value does no harm: adding "ab" to
// an empty list with length 99 gives 3, and then "c" gives 5.
int AfegeixNomALlistaCompactada(const std::string& nom, LlistaNomsCompactada& llista, size_t* longitud)
{
    if (llista.empty()) {
        llista = CreaLlistaCompactadaUnNom(nom, longitud);
        return 0;
    }
    llista.push_back(nom);
    if (longitud)
        *longitud += nom.size() + 1;
    return 0;
}

void AlliberaLlistaCompactada(LlistaNomsCompactada& llista)
{
    llista.clear();
    // clear() alone keeps the capacity; this asks the vector to give the memory back.
    llista.shrink_to_fit();
}

int AfegeixCadenaALlistaComptada(const std::string& text, LlistaCadenesComptada& llista)
{
    llista.push_back(text);
    return 0;
}

// textos must not be a view of llista itself, since a vector cannot insert a range of its own
// elements.
int AfegeixCadenesALlistaComptada(std::span<const std::string> textos, LlistaCadenesComptada& llista)
{
    llista.insert(llista.end(), textos.begin(), textos.end());
    return 0;
}

int TreuFitxerDeLlistaComptada(const std::string& cami, LlistaCadenesComptada& llista)
{
    for (auto i = llista.begin(); i != llista.end(); ++i) {
        // Compares files, not spellings. Returning right after the erase matters, as the iterator
        // is no longer valid; later duplicates stay in the list.
        if (EsElMateixFitxer(*i, cami) == 1) {
            llista.erase(i);
            return 0;
        }
    }
    return 1;
}

void AlliberaLlistaCadenes(LlistaCadenesComptada& llista)
{
    llista.clear();
    llista.shrink_to_fit();
}

int CercaFitxersALlistaComptada(LlistaCadenesComptada& llista, const std::string& cami, bool recursiu)
{
    LlistaCadenesComptada trobats;
    if (CercaFitxers(cami, recursiu, [&](std::string&& nom) { trobats.push_back(std::move(nom)); }, nullptr) != 0)
        return 1;
    // The caller's list is touched only once the whole search has ended.
    AfegeixCadenesALlistaComptada(trobats, llista);
    return 0;
}

int CercaFitxersALlistaCompactada(LlistaNomsCompactada& llista, size_t* longitud, const std::string& cami,
                                  bool recursiu, void* valor1, void* valor2, FuncioProgresCercaFitxers progres)
{
    LlistaNomsCompactada trobats;
    Progres informa;
    // Without a callback informa stays empty, which CercaFitxers tests before calling it.
    if (progres) {
        informa = [&](const std::string& cerca) {
            progres(valor1, valor2, FormataCadena("%s %s...", stb(0, msg::Explorant).c_str(), cerca.c_str()));
        };
    }
    if (CercaFitxers(cami, recursiu, [&](std::string&& nom) { trobats.push_back(std::move(nom)); }, informa) != 0)
        return 1;
    // Goes through the packed append so that the length follows each name. When nothing is found,
    // list and length stay as they were.
    for (const std::string& nom : trobats)
        AfegeixNomALlistaCompactada(nom, llista, longitud);
    return 0;
}

int CercaFitxerRepetitLlista(std::span<const std::string> noms)
{
    // The pair whose later name comes first wins: for a, b, b, a the result is 1, not 0. Lists of
    // zero or one name skip the loop.
    for (size_t i = 1; i < noms.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (EsElMateixFitxer(noms[i], noms[j], true) == 1)
                return static_cast<int>(j);
    return -1;
}
