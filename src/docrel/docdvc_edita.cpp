// Single keys of documentation files, legend categories and the default
// reference system of new documentation.
#include <string>
#include <vector>

#include "docrel/docdvc.h"
#include "docrel/docdvc_intern.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/idofic.h"
#include "plataforma/fitxers.h"

using namespace docdvc;

namespace {

// A line of a text and its own line end ("", "\n", "\r" or "\r\n").
struct LiniaText {
    std::string text;
    std::string salt;
};

// Lines end where the key reader ends them: at CR LF, LF or a bare CR.
std::vector<LiniaText> DivideixLinies(const std::string& contingut)
{
    // Joining each text with its own line end rebuilds the contents byte for byte: "a\r\nb" gives
    // "a" with "\r\n" and "b" with "". A final line end adds no empty entry after it.
    std::vector<LiniaText> linies;
    size_t i = 0;
    while (i < contingut.size()) {
        const size_t fi = contingut.find_first_of("\r\n", i);
        LiniaText linia;
        if (fi == std::string::npos) {
            linia.text = contingut.substr(i);
            i = contingut.size();
        } else {
            linia.text = contingut.substr(i, fi - i);
            const bool crlf = contingut[fi] == '\r' && fi + 1 < contingut.size() && contingut[fi + 1] == '\n';
            linia.salt = crlf ? "\r\n" : std::string(1, contingut[fi]);
            i = fi + linia.salt.size();
        }
        linies.push_back(std::move(linia));
    }
    return linies;
}

// Pads the key to 12 characters and adds ": ", so the value of a key of up to 12 characters starts
// at offset 14, where LlegeixValorClauDocumentacio cuts it. Line breaks in the value become blanks
// first, as one would split the entry in two.
std::string LiniaClau(const std::string& clau, const std::string& valor)
{
    return FormataCadena("%-12s: %s", clau.c_str(), ATXT(ValorLinia(valor, std::string::npos)).c_str());
}

bool ComencaPer(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Returns 0 when the key is found, 1 after an error message when the file does not open, and 2
// when the occurrence is missing; in the last two cases valor holds the default. Occurrences count
// from 1.
int LlegeixValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                 std::string& valor, const std::string& defecte, uint16_t ocurrencia)
{
    valor = defecte;
    const std::string fitxer = capa + extensio;
    Fitxer f(ObreFitxer(fitxer, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
        return 1;
    }
    std::string linia;
    uint16_t comptador = 0;
    // The first line of 12 characters or fewer, a blank one included, ends the search, so text
    // after it is not taken for keys.
    while (LlegeixLiniaDocumentacio(f.get(), linia) && linia.size() > 12) {
        if (!ComencaPer(linia, clau))
            continue;
        if (++comptador == ocurrencia) {
            // A line of 13 characters passes the loop's test but is too short for substr(14),
            // which would throw; it reads as an empty value.
            valor = DeTXT(linia.size() > 14 ? linia.substr(14) : std::string());
            return 0;
        }
    }
    return 2;
}

// Rewrites one occurrence of the key, counted from 1, or appends the key at the end when that
// occurrence is missing. Returns 0 on success and 1 on failure, the reverse of
// EscriuClauDocumentacio.
int CanviaValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                const std::string& valor, uint16_t ocurrencia)
{
    const std::string fitxer = capa + extensio;
    const std::optional<std::string> contingut = LlegeixFitxerSencer(fitxer, false);
    if (!contingut)
        return 1;
    std::vector<LiniaText> linies = DivideixLinies(*contingut);
    // New line ends follow the file's own.
    const std::string salt = contingut->find("\r\n") != std::string::npos || contingut->empty() ? "\r\n" : "\n";
    uint16_t comptador = 0;
    bool canviada = false;
    for (LiniaText& linia : linies)
        if (ComencaPer(linia.text, clau) && ++comptador == ocurrencia) {
            // Only the text changes; the line keeps its own line end, even in a file that mixes
            // them.
            linia.text = LiniaClau(clau, valor);
            canviada = true;
            break;
        }
    std::string nou;
    for (const LiniaText& linia : linies)
        nou += linia.text + linia.salt;
    // Without this, a key appended below would join an unfinished last line.
    if (!linies.empty() && linies.back().salt.empty())
        nou += salt;
    if (!canviada)
        nou += LiniaClau(clau, valor) + salt;
    return ReemplacaFitxer(fitxer, nou) == 0 ? 0 : 1;
}

// Sets the first occurrence of a key, creating the file if it does not exist. Returns 1 on success
// and 0 on failure; informa only decides whether a failure is shown.
int EscriuClauDocumentacio(const std::string& fitxer, const std::string& clau, const std::string& valor, int informa)
{
    std::string text;
    if (ComprovaAccesFitxer(fitxer, 0) == 0) {
        const std::optional<std::string> contingut = LlegeixFitxerSencer(fitxer, false);
        // An existing file that cannot be read must stop here: going on with an empty text would
        // replace all its contents with the single key line.
        if (!contingut) {
            if (informa)
                MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
            return 0;
        }
        text = *contingut;
    }
    const std::string linia_clau = LiniaClau(clau, valor);
    std::string nou;
    if (text.empty())
        nou = linia_clau;
    else {
        // The key counts only at the start of a line, so it is looked for at offset 0 and then
        // right after a "\n"; the same word inside a value does not match.
        size_t inici = std::string::npos;
        if (ComencaPer(text, clau))
            inici = 0;
        else {
            const size_t p = text.find("\n" + clau);
            if (p != std::string::npos)
                inici = p + 1;
        }
        if (inici != std::string::npos) {
            // The tail is kept from the old line's end onwards, so that line end and whatever
            // follows survive unchanged.
            const size_t fi = text.find_first_of("\r\n", inici + clau.size());
            nou = text.substr(0, inici) + linia_clau + (fi == std::string::npos ? std::string() : text.substr(fi));
        } else {
            // Trailing line ends are dropped so that the new key follows the last text directly:
            // "a\r\n\r\n" becomes "a\r\n" plus the key line, with no line end after it. A text of
            // nothing but line ends is kept whole.
            std::string cos = text;
            while (!cos.empty() && (cos.back() == '\r' || cos.back() == '\n'))
                cos.pop_back();
            nou = cos.empty() ? text + linia_clau : cos + "\r\n" + linia_clau;
        }
    }
    if (ReemplacaFitxer(fitxer, nou) != 0) {
        if (informa)
            MostraMissatgeError(stb(0, msg::Error_escriptura_fitxer_metadades));
        return 0;
    }
    return 1;
}

// Sets the legend text of one category, growing the legend when needed. Returns 1 for a negative
// index and 0 otherwise.
int PosaCategoria_DOC(DocumentacioRaster& doc, std::string_view text, int32_t index, unsigned opcions)
{
    if (index < 0)
        return 1;
    const size_t i = static_cast<size_t>(index);
    if (index >= doc.LegendCats) {
        // Entries skipped by the growth stay without a value: with three categories, index 5
        // leaves 3 and 4 unset and makes LegendCats 6. The options play no part here, as there is
        // no earlier text to join.
        doc.Categories.resize(i + 1);
        doc.Categories[i] = std::string(text);
        doc.LegendCats = index + 1;
        return 0;
    }
    // The vector may hold fewer entries than LegendCats announces; it is extended before being
    // indexed.
    if (doc.Categories.size() < static_cast<size_t>(doc.LegendCats))
        doc.Categories.resize(static_cast<size_t>(doc.LegendCats));
    std::optional<std::string>& entrada = doc.Categories[i];
    // When adding, the new text goes in front: "Pine" over "Forest" gives "Pine / Forest". A
    // blank, unset or identical entry is simply replaced.
    if ((opcions & POSA_CATEGORIA_AFEGINT) && entrada && !EsCadenaEnBlanc(*entrada) && *entrada != text)
        entrada = std::string(text) + " / " + *entrada;
    else
        entrada = std::string(text);
    return 0;
}

// Takes the system and units from the parameter file, or the same built-in defaults without one,
// and then lets the extent overrule them. It returns 0 in every case.
int DonaSistemaReferenciaPerDefecteDocumentacio(std::string& sistema, std::string& unitats, double MinX,
                                                double MaxX, double MinY, double MaxY)
{
    if (CamiFitxerParametres) {
        sistema = LlegeixCadenaINI("Metrica", "RefSystem", "UTM-31N-RI/VOR", MAX_REF_SYSTEM + 1, *CamiFitxerParametres);
        unitats = LlegeixCadenaINI("Metrica", "RefUnits", "m", MAX_REF_UNITS + 1, *CamiFitxerParametres);
    } else {
        sistema = "UTM-31N-RI/VOR";
        unitats = 'm';
    }
    auto petit = [](double v) { return v > -32000 && v < 32000; };
    // Real UTM northings in metres usually run to millions, so an extent wholly inside ±32000 is
    // taken as plain image coordinates: 0 to 512 by 0 to 400 becomes "plane" in "pixels", while a
    // MaxY of 4600000 keeps UTM. One large bound is enough to keep it, and so is a NaN, which
    // fails both comparisons.
    if (sistema.size() >= 4 && IgualsSenseMajuscules(sistema.substr(0, 4), "UTM-") && unitats == "m" &&
        petit(MinX) && petit(MaxX) && petit(MinY) && petit(MaxY)) {
        sistema = "plane";
        unitats = "pixels";
    }
    // Comes last because the test above needs the "UTM-" prefix of the name as configured.
    ConverteixIdOficialAIdGeodes(sistema, MAX_REF_SYSTEM + 1);
    return 0;
}

// The four bounds of the record must be set before the call, since they decide between UTM and
// plane.
int PosaSistemaReferenciaPerDefecte_DOC(DocumentacioRaster& doc)
{
    return DonaSistemaReferenciaPerDefecteDocumentacio(doc.RefSystem, doc.RefUnits, doc.MinX, doc.MaxX, doc.MinY,
                                                       doc.MaxY);
}

int PosaSistemaReferenciaPerDefecte_DVC(DocumentacioVector& doc)
{
    return DonaSistemaReferenciaPerDefecteDocumentacio(doc.RefSystem, doc.RefUnits, doc.MinX, doc.MaxX, doc.MinY,
                                                       doc.MaxY);
}
