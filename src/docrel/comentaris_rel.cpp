/*
 * Moves comments between metadata in memory and the files that hold them: numbered keys in REL
 * sections, and the free text of old documentation. For REL files each language slot has its own
 * key suffix, and numbering runs from 1 without gaps because reading stops at the first absent
 * key. For old documentation, a line-by-line parser separates command lines, order lines,
 * tolerances and plain comments, and rebuilds the processing steps from them. The rest handles
 * cycle references of arc files, accuracy measures, a test for four-vertex polygons and a whole
 * copy of metadata.
 */
#include "docrel/comentaris_rel.h"

#include "general/cadenes.h"

#include <climits>
#include <memory>
#include <string>

#include "dbf/l_rel_vx.h"
#include "docrel/docdvc.h"
#include "docrel/docdvc_intern.h"
#include "docrel/metadata.h"
#include "docrel/metadata_copia.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/nombres.h"
#include "general/datahora.h"
#include "dbf/lect_dbf.h"
#include "docrel/llinatge.h"
#include "docrel/organisme.h"
#include "dbf/qualitat.h"
#include "docrel/ganxos_metadades.h"
#include "plataforma/fitxers.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// "comment", the language's suffix and the line's number.
std::string ClauComentari(std::string_view sufix, int n)
{
    std::string prefix = CLAU_COMENTARI;
    prefix += sufix;
    return ClauNumerada(prefix, static_cast<size_t>(n));
}

// The arc file's name without extension, absolute.
std::string BaseArc(const std::string& arc)
{
    // When no absolute path can be obtained, the name is used as given. Only the extension "arc"
    // is removed, so a dot that belongs to the name survives.
    std::string absolut = DonaCamiAbsolut(arc);
    if (absolut.empty())
        absolut = arc;
    return IgualsSenseMajuscules(DonaExtensio(absolut), "arc") ? TreuExtensio(absolut) : absolut;
}

// A name relative to the folder, as a full path.
std::string AbsolutDes(const std::string& directori, std::string nom)
{
    AfegeixAdrecaANom(directori, nom, true);
    return nom;
}

}  // namespace

// The extension may come with or without its dot and in any case: ".DVC" and "vec" both give
// ".vec". One that is not in the table gives an empty text.
std::string DonaExtensioDadesDeDocumentacio(std::string_view extensio)
{
    if (!extensio.empty() && extensio.front() == '.')
        extensio.remove_prefix(1);
    static const struct {
        const char* documents[2];
        const char* dades;
    } taula[] = {{{"dvc", "vec"}, ".vec"}, {{"dvt", "pnt"}, ".pnt"}, {{"dva", "arc"}, ".arc"},
                 {{"dvn", "nod"}, ".nod"}, {{"dvp", "pol"}, ".pol"}, {{"doc", "img"}, ".img"},
                 {{"jpg", "jpg"}, ".jpg"}, {{"png", "png"}, ".png"}, {{"jp2", "jp2"}, ".jp2"},
                 {{"j2c", "j2c"}, ".j2c"}, {{"sid", "sid"}, ".sid"}, {{"gif", "gif"}, ".gif"}};
    for (const auto& fila : taula)
        for (const char* document : fila.documents)
            if (IgualsSenseMajuscules(extensio, document))
                return fila.dades;
    return {};
}

// Adding the same polygon file twice leaves one reference in a version 4 REL. Without such a REL
// next to the arcs, the work goes to AfegeixCiclatAArcs.
int AfegeixCiclatArc(const std::string& arc, const std::string& poligon)
{
    const std::string base = BaseArc(arc);
    const std::string rel = base + "A.rel";
    if (!EsREL4(rel))
        return AfegeixCiclatAArcs(base, poligon);

    // The reference is stored relative to the arcs' folder, while comparisons use full paths, so
    // two spellings of one file are recognised as the same.
    const std::string directori = DonaAdreca(base);
    std::string relatiu = poligon;
    DonaCamiRelatiu(directori, relatiu);
    CanviaExtensio(relatiu, "pol");
    const std::string absolut = AbsolutDes(directori, relatiu);
    // Keys are tried from 1 upwards, and the first empty one takes the reference. The loop ends
    // there or at an entry that already names the file.
    for (unsigned n = 1;; ++n) {
        const std::string clau = ClauNumerada(CLAU_CICLAT, n);
        const std::string valor = GPPS_QL(SECCIO_ASPECTES_TECNICS, clau, "", 512, rel);
        if (valor.empty()) {
            if (!EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, clau, relatiu, rel)) {
                MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
                return 1;
            }
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
            return 0;
        }
        if (EsElMateixFitxer(AbsolutDes(directori, valor), absolut) == 1)
            return 0;
    }
}

// Empties the list of cycles in whichever format the arcs use, then adds the polygon as the only
// one. If the removal fails, nothing is added.
int ReiniciaCiclatsArc(const std::string& arc, const std::string& poligon)
{
    const std::string base = BaseArc(arc);
    const std::string rel = base + "A.rel";
    if (EsREL4(rel)) {
        if (EsborraClausNumeradesINI(SECCIO_ASPECTES_TECNICS, CLAU_CICLAT, rel, 1, UINT_MAX))
            return 1;
    } else {
        // In the old format the documentation is read, stripped of cycles and written back whole,
        // since AfegeixCiclatArc works from what is on disk.
        std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(base, "arc");
        if (!doc)
            return 1;
        AlliberaCiclats_DVC(*doc);
        if (EscriuDocumentacio_DVC(*doc, base, "arc") != 0)
            return 1;
    }
    return AfegeixCiclatArc(arc, poligon);
}

// ---- numbered comment keys ----

int AfegeixACadenaCreixent(TextosComentaris& textos, const std::string* text, std::string_view separador,
                           size_t slot)
{
    std::string& desti = textos[slot];
    if (text) {
        size_t n = text->size();
        while (n > 0 && ((*text)[n - 1] == '\r' || (*text)[n - 1] == '\n'))
            --n;
        desti.append(*text, 0, n);
    }
    desti.append(separador);
    return 0;
}

// Returns the number of lines read and replaces the slot's former content. Every line, the last
// included, is followed by the separator.
int LlegeixComentarisNumerats(TextosComentaris& textos, const std::string& seccio, const std::string& rel,
                              std::string_view separador, std::string_view sufix, size_t slot)
{
    textos[slot].clear();
    for (int n = 1;; ++n) {
        const std::optional<std::string> linia =
            LlegeixTextREL(seccio, ClauComentari(sufix, n), rel);
        // An absent key ends the reading, so a gap in the numbering hides whatever comes after it.
        if (!linia)
            return n - 1;
        AfegeixACadenaCreixent(textos, &*linia, separador, slot);
    }
}

int LlegeixComentarisAspectesTecnics(MetaDadesCapa& md, const std::string& rel, unsigned flags)
{
    for (size_t slot = 0; slot < NOMBRE_IDIOMES_METADADES; ++slot) {
        const std::string& codi = md.InfoMD.MDIdiom[slot].codi;
        // A slot without a language code is skipped and keeps the comment it had.
        if (codi.empty())
            continue;
        LlegeixComentarisNumerats(md.AspectesTecnics.comment, SECCIO_ASPECTES_TECNICS, rel, "\r\n",
                                  DonaSufixIdiomaREL(codi, slot, flags), slot);
    }
    return 0;
}

int EscriuComentarisNumerats(const TextosComentaris& textos, const std::string& seccio, const std::string& rel,
                             std::string_view sufix, size_t slot)
{
    const std::string& text = textos[slot];
    if (text.empty() || text == "\r\n")
        return 0;
    int comptador = 1;
    size_t i = 0;
    while (i < text.size()) {
        size_t fi = text.find_first_of("\r\n", i);
        if (fi == std::string::npos)
            fi = text.size();
        std::string linia = text.substr(i, fi - i);
        // A line of 1023 bytes or more is written as its first 1020 plus three dots, exactly 1023.
        if (linia.size() >= 1023)
            linia = linia.substr(0, 1020) + "...";
        const std::string clau = ClauComentari(sufix, comptador);
        if (EscriuTextREL(seccio, clau, linia, rel) != 0)
            return -1;
        // Consumes a single line end, be it CR, LF or the pair CR LF. Two in a row therefore
        // produce an empty line with its own number, which keeps blank lines in their place.
        i = fi;
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n' && (i == fi || text[i - 1] == '\r'))
            ++i;
        ++comptador;
    }
    return comptador;
}

int EscriuComentarisAspectesTecnics(const MetaDadesCapa& md, const std::string& rel, unsigned flags)
{
    // Old keys of every suffix go first. If three lines were replaced by two, the old third would
    // otherwise be read as part of the new comment, and languages no longer present would remain.
    for (const char* sufix : {"", "_cat", "_spa", "_eng", "_alt"})
        if (EsborraClausNumeradesINI(SECCIO_ASPECTES_TECNICS, std::string(CLAU_COMENTARI) + sufix, rel, 1,
                                     UINT_MAX) != 0)
            return 1;
    for (size_t slot = 0; slot < NOMBRE_IDIOMES_METADADES; ++slot) {
        const std::string& codi = md.InfoMD.MDIdiom[slot].codi;
        if (codi.empty())
            continue;
        if (EscriuComentarisNumerats(md.AspectesTecnics.comment, SECCIO_ASPECTES_TECNICS, rel,
                                     DonaSufixIdiomaREL(codi, slot, flags), slot) < 0)
            return 1;
    }
    return 0;
}

// --- Comments of old documentation -------------------------------------------

namespace {

// These markers are matched exactly, blanks included; the order marker is six characters long.
constexpr std::string_view MARCA_COMENTARI = "comment     : ";
constexpr std::string_view MARCA_ORDRE = "   -> ";

// Slots of the six topology tolerances a program may name.
enum SlotTolerancia { PRECISIO, PSEUDOGEN, ARCS, ESCURCADES, NODES, ALLARGADES, N_TOLERANCIES };
constexpr const char* NOMS_TOLERANCIES[N_TOLERANCIES] = {"Precision",  "Pseudogen", "Arc snap",
                                                         "Undershoot", "Node snap", "Dangle"};

struct EtiquetaTolerancia {
    SlotTolerancia slot;
    const char* text;  // code page 1252
};
// Labels are matched byte by byte and the first one found in the line decides the slot. One
// literal is split after \xe7 because the letters that follow would otherwise be read as more
// hexadecimal digits.
constexpr EtiquetaTolerancia ETIQUETES_TOLERANCIA[] = {
    {PRECISIO, "Precisi\xf3: "},
    {PRECISIO, "Precisi\xf3n: "},
    {PRECISIO, "Precision: "},
    {PSEUDOGEN, "Toler\xe0ncia de pseudogen: "},
    {PSEUDOGEN, "Tolerancia de pseudogen: "},
    {PSEUDOGEN, "Weed tolerance: "},
    {ARCS, "Toler\xe0ncia entre arcs: "},
    {ARCS, "Tolerancia entre arcos: "},
    {ARCS, "Arc snap tolerance: "},
    {ESCURCADES, "Toler\xe0ncia d'escur\xe7" "ades: "},
    {ESCURCADES, "Toler\xe0ncia de acortamientos: "},
    {ESCURCADES, "Tolerancia de acortamientos: "},
    {ESCURCADES, "Undershoot tolerance: "},
    {NODES, "Toler\xe0ncia entre nodes: "},
    {NODES, "Tolerancia entre nodos: "},
    {NODES, "Node snap tolerance: "},
    {ALLARGADES, "Toler\xe0ncia d'allargades: "},
    {ALLARGADES, "Tolerancia de estiramientos: "},
    {ALLARGADES, "Dangle length: "},
};

// Narrows what sscanf would accept: a minus sign, or words such as "nan" and "inf", are refused at
// the first character.
bool ComencaComNombre(const std::string& text)
{
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' ||
                             text[0] == ' ' || text[0] == '+');
}

// A real of at least 0 at the start of the text, when it begins like one.
std::optional<double> LlegeixRealNoNegatiu(const std::string& text)
{
    double valor = 0;
    // Text after the number is ignored, so "2.5 m" gives 2.5. The finite check rejects numbers too
    // large for a double.
    if (!ComencaComNombre(text) || std::sscanf(text.c_str(), "%lf", &valor) != 1 || !std::isfinite(valor) ||
        valor < 0)
        return std::nullopt;
    return valor;
}

// Drops the tolerances of the last step whose value is 0.
void TreuToleranciesZero(Llinatge& llinatge)
{
    // Only the last step is touched, so this has to run before another step is added.
    if (llinatge.Process.empty())
        return;
    std::vector<ToleranciaProces>& t = llinatge.Process.back().Tolerance;
    t.erase(std::remove_if(t.begin(), t.end(), [](const ToleranciaProces& x) { return x.value == 0; }), t.end());
}

// The party of a rebuilt step: the given organisation as processor.
int PosaOrganismeProces(ProcesLlinatge& proces, const char* organisme)
{
    // A missing or blank name, or one for which no organisation is obtained, leaves the step
    // without a party and is not an error.
    if (!organisme || EsCadenaEnBlanc(organisme))
        return 0;
    std::optional<DadesOrganisme> o = DonaOrganismeDeNomIRol(organisme, 6);
    return o ? AfegeixOrganismeALlista(proces.Organisme, *o) : 0;
}

// The tolerance lines the documentation writers produce: the label of one
// tolerance followed by ": " and its value, the first line led by the text
// "The program has used" (in any of the three languages) and the others by
// blanks. Files of old programs put the colon at column 40 instead.
bool EsLiniaTolerancia(const std::string& linia)
{
    // The size check comes first so that positions 39 and 40 exist. Any line starting with a blank
    // is accepted here too, so the caller also requires a known label before treating it as a
    // tolerance.
    if (linia.size() >= 41 && linia[39] == ':' && linia[40] == ' ')
        return true;
    static const char* const inicis[] = {"El programa ha usat", "El programa ha usado", "The program has used"};
    if (!linia.empty() && linia[0] == ' ')
        return true;
    for (const char* inici : inicis)
        if (linia.rfind(inici, 0) == 0)
            return true;
    return false;
}

// The slot and the value text of a tolerance line, when it names one.
std::optional<std::pair<SlotTolerancia, std::string>> LlegeixLiniaTolerancia(const std::string& linia)
{
    // The label may stand anywhere in the line, which lets the introductory words precede it. The
    // result is everything after the label, still unchecked.
    for (const EtiquetaTolerancia& e : ETIQUETES_TOLERANCIA) {
        const size_t p = linia.find(e.text);
        if (p != std::string::npos)
            return std::make_pair(e.slot, linia.substr(p + std::char_traits<char>::length(e.text)));
    }
    return std::nullopt;
}

}  // namespace

// Rebuilds comments and processing steps from old documentation text. A t of -1 means no tolerance
// is known: existing comments and steps are kept and added to, and tolerance lines stay as
// comments. With any other t, both are emptied first and rebuilt from the text.
int LlegeixComentarisDocumentacio(MetaDadesCapa& md, const std::string& text, double t, std::string_view separador,
                                  const char* organisme)
{
    const bool amb_tolerancia = SonDiferentsAmbToleranciaFloat(t, -1) != 0;
    Llinatge& llinatge = md.llinatge;
    if (amb_tolerancia) {
        for (std::string& c : md.AspectesTecnics.comment)
            c.clear();
        AlliberaProcessosLlinatge(llinatge);
    }
    // Collects tolerances as their lines appear, until an order line takes them; they describe the
    // order that comes after them, not the one before.
    std::array<double, N_TOLERANCIES> valors{};
    bool inici_pas = false;
    bool hi_ha_passos = false;
    size_t p = text.find(MARCA_COMENTARI);
    while (p != std::string::npos) {
        const size_t inici = p + MARCA_COMENTARI.size();
        // A carriage return ends the line only when no line feed follows anywhere in the rest of
        // the text.
        size_t fi = text.find('\n', inici);
        if (fi == std::string::npos)
            fi = text.find('\r', inici);
        if (fi == std::string::npos)
            fi = text.size();
        std::string linia = text.substr(inici, fi - inici);
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n'))
            linia.pop_back();
        // The next marker is located now because several branches below leave with continue;
        // without this they would handle the same line for ever.
        p = text.find(MARCA_COMENTARI, fi);

        // An order counts only in the comment directly after a command line. The size check
        // guarantees at least one character after the marker.
        if (inici_pas && linia.size() >= 7 && linia.rfind(MARCA_ORDRE, 0) == 0) {
            inici_pas = false;
            std::string ordre = linia.substr(MARCA_ORDRE.size());
            std::vector<ProcesLlinatge>& passos = llinatge.Process;
            if (!ordre.empty())
                passos.back().history = ordre;
            // A step with the same order as the one before is dropped along with its date, so
            // consecutive repeats keep the earliest entry.
            if (passos.size() >= 2 && passos[passos.size() - 1].history == passos[passos.size() - 2].history) {
                passos.pop_back();
                continue;
            }
            // The program: the first word, without folder and, for an exe, its extension.
            std::string paraula = Retalla(ordre);
            // A quoted path may contain blanks: "C:\My dir\gorvel.exe" a b yields the path between
            // the quotes, then gorvel.exe, then gorvel. Without quotes the word ends at the first
            // blank or tab.
            if (!paraula.empty() && paraula[0] == '"') {
                const size_t tancament = paraula.find('"', 1);
                paraula = paraula.substr(1, tancament == std::string::npos ? std::string::npos : tancament - 1);
            } else if (const size_t blanc = paraula.find_first_of(" \t"); blanc != std::string::npos)
                paraula.resize(blanc);
            std::string programa = DonaNomSenseAdreca(paraula);
            if (IgualsSenseMajuscules(DonaExtensio(programa), "exe") && EsNomFitxerValid(programa))
                programa = TreuExtensio(programa);
            // When no tolerance line gave a value above 0, the general tolerance t stands in for
            // precision and pseudogen.
            if (amb_tolerancia && std::all_of(valors.begin(), valors.end(), [](double v) { return v == 0; }))
                valors[PRECISIO] = valors[PSEUDOGEN] = t;
            // All six tolerances are stored here, zeros included; TreuToleranciesZero removes the
            // zeros later when tolerances are in use.
            if (IgualsSenseMajuscules(programa, "GORVEL")) {
                std::vector<ToleranciaProces>& tol = passos.back().Tolerance;
                tol.clear();
                for (size_t i = 0; i < N_TOLERANCIES; ++i)
                    tol.push_back(ToleranciaProces{NOMS_TOLERANCIES[i], valors[i]});
            } else if (IgualsSenseMajuscules(programa, "PASTRO"))
                PosaToleranciaPrecisio(llinatge, t);
            // The step gets a purpose only if a file with the program's name exists in the folder
            // of the running program and yields a non-empty message.
            if (!programa.empty()) {
                const std::string fitxer = DonaAdreca(DonaCamiProgramaPlataforma()) + programa;
                if (ComprovaAccesFitxer(fitxer, 0) == 0) {
                    const std::string proposit = DonaMissatgePrivatDeFitxer(0, 10001, fitxer, 1);
                    if (!proposit.empty())
                        passos.back().purpose = proposit;
                }
            }
            // Cleared so that one order's tolerances do not pass to the next.
            valors.fill(0);
            continue;
        }
        inici_pas = false;
        // Writers of dates without a time make shorter lines, which end in " :".
        const bool llarga = linia.size() > 24 || (linia.size() >= 13 && linia.compare(linia.size() - 2, 2, " :") == 0);
        if (llarga &&
            (linia.rfind("Comanda ", 0) == 0 || linia.rfind("Comando ", 0) == 0 || linia.rfind("Command ", 0) == 0) &&
            std::isdigit(static_cast<unsigned char>(linia[8])) && std::isdigit(static_cast<unsigned char>(linia[9])) &&
            std::isdigit(static_cast<unsigned char>(linia[10]))) {
            // The previous step is complete at this point, and it is still the last one in the
            // list, which is where TreuToleranciesZero works.
            if (amb_tolerancia)
                TreuToleranciesZero(llinatge);
            ProcesLlinatge pas;
            if (PosaOrganismeProces(pas, organisme) != 0)
                return 0;
            const size_t dos_punts = linia.find(':', 8);
            // The date runs from position 8 to just before the blank preceding the colon. In
            // "Command 20010203 :" the colon is at 17, the end is 16 and the date is "20010203".
            // Without a colon, 17 characters are taken.
            const size_t final_data = dos_punts == std::string::npos ? 8 + 17 : std::max<size_t>(dos_punts - 1, 8);
            std::string data = linia.substr(8, final_data - 8);
            if (!EsCadenaEnBlanc(data)) {
                std::vector<IntervalDataHora> dates = LlegeixLlistaIntervalsDates(data, "", "", "", 0);
                // Only the first interval read is used; a blank or unreadable date leaves the step
                // undated.
                if (!dates.empty())
                    pas.date = dates[0];
            }
            llinatge.Process.push_back(std::move(pas));
            hi_ha_passos = true;
            inici_pas = true;
            continue;
        }
        // Both tests must hold. An indented line without a known label falls through and is kept
        // as a comment.
        if (amb_tolerancia && EsLiniaTolerancia(linia)) {
            if (auto tol = LlegeixLiniaTolerancia(linia)) {
                const std::optional<double> v = LlegeixRealNoNegatiu(tol->second);
                // An unreadable or negative value becomes 0, which counts as no tolerance. If a
                // label is repeated, the last value stays.
                valors[tol->first] = v.value_or(0);
                continue;
            }
        }
        // Old documentation carries no language here, so every remaining line goes to slot 0.
        md.AspectesTecnics.comment[0] += linia;
        md.AspectesTecnics.comment[0] += separador;
    }
    if (!amb_tolerancia)
        return 0;
    const uint8_t o = md.VisioGeneral.objects;
    // Without any command line, layers with objects A, N or T and a positive t still get one step
    // that records the tolerance; for T it holds precision only.
    if (!hi_ha_passos && (o == 'A' || o == 'N' || o == 'T') && t > 0) {
        ProcesLlinatge pas;
        PosaOrganismeProces(pas, organisme);
        pas.Tolerance.push_back(ToleranciaProces{NOMS_TOLERANCIES[PRECISIO], t});
        if (o != 'T')
            pas.Tolerance.push_back(ToleranciaProces{NOMS_TOLERANCIES[PSEUDOGEN], t});
        llinatge.Process.push_back(std::move(pas));
    } else if (hi_ha_passos)
        TreuToleranciesZero(llinatge);
    return 0;
}

namespace {

// Adds an RMS measure to the quality tree. A value that is not a number of at least 0 adds nothing
// and returns 0, the same as having nothing to record. The number is only checked: what gets
// stored is the trimmed text, so its original digits are kept.
int AfegeixExactitud(ArbreQualitat& arbre, const std::string& valor, const std::string& unitats,
                     uint16_t parametre, uint16_t indicador)
{
    if (!LlegeixRealNoNegatiu(valor))
        return 0;
    return AfegeixMesuraArbreQualitat(arbre, stb(0, parametre), stb(1, indicador), stb(0, msg::T_RMS), 'F',
                                      Retalla(valor), unitats, 0, 0, false);
}

}  // namespace

int AfegeixExactitudPosicional(ArbreQualitat& arbre, const std::string& valor, const std::string& unitats)
{
    return AfegeixExactitud(arbre, valor, unitats, msg::ExactitudPosicional, msg::ExactitudHoritzontalRelativa);
}

int AfegeixExactitudValors(ArbreQualitat& arbre, const std::string& valor, const std::string& unitats)
{
    return AfegeixExactitud(arbre, valor, unitats, msg::Exactitud, msg::ExactitudRelativa);
}

// --- Layer utilities ------------------------------------------------------------

int SonPoligonsDeQuatreVertexs(const MetaDadesCapa& md, const std::string& poligons)
{
    if (md.VisioGeneral.objects != 'P' || md.TaulaAtributs.tipus != BD4_DBF || !md.TaulaAtributs.taula_dbf ||
        GanxosMetadades.DonaIndicadorCapcaleraVector(poligons) == 0)
        return 0;
    DescriptorTaulaDBF& taula = *md.TaulaAtributs.taula_dbf;
    const uint16_t vertexs = DonaIndexCampGeoTopo(taula, 4);
    const uint16_t poligs = DonaIndexCampGeoTopo(taula, 16);
    // An index at or beyond the field count means the table lacks that field.
    if (vertexs >= taula.ncamps || poligs >= taula.ncamps)
        return 0;
    // Takes the leading integer and ignores the rest, so "4.00" gives 4. It is false for a blank
    // cell or one that does not start with a number.
    auto enter = [](std::string cella, long& valor) {
        cella = Retalla(cella);
        char* fi = nullptr;
        valor = std::strtol(cella.c_str(), &fi, 10);
        return !cella.empty() && fi != cella.c_str();
    };
    // Starts at 1, so record 0 takes no part in the decision.
    for (uint32_t r = 1; r < taula.nRegistres; ++r) {
        std::string a, b;
        if (!LlegeixCellaDBF(taula, vertexs, r, a) || !LlegeixCellaDBF(taula, poligs, r, b))
            return 0;
        long v = 0, n = 0;
        // A record with an unreadable number in either field is passed over and does not decide
        // the answer.
        if (enter(a, v) && enter(b, n) && (v != 4 || n > 1))
            return 0;
    }
    return 1;
}

// Reads everything from the source, redirects the band files to the destination and writes there.
// The result holds the flags of the reading; nothing is written when the reading reports an
// internal error or metadata not read.
int32_t CopiaMetaDadesREL(const std::string& desti, const std::string& font, unsigned flags)
{
    std::unique_ptr<MetaDadesCapa> md;
    const int32_t resultat = LlegeixMetaDades(font, md, nullptr, flags);
    if (!md || (resultat & (MD_ERROR_INTERN | MD_NO_LLEGIDA)))
        return resultat;
    // When the caller names no output form, the copy follows the source: sections if its REL is
    // version 4, documentation otherwise. A source that is not a REL itself is first mapped to its
    // REL name.
    if (!(flags & (ESCRIU_MD_SECCIONS | ESCRIU_MD_DOCUMENTACIO))) {
        std::string rel = font;
        if (!IgualsSenseMajuscules(DonaExtensio(font), "rel"))
            rel = DonaNomRELDeFitxer(font, nullptr, 0);
        flags |= EsREL4(rel) ? ESCRIU_MD_SECCIONS : ESCRIU_MD_DOCUMENTACIO;
    }
    // The bands name the source's files: a copy writes only at its destination.
    if (PosaFitxersBandesACopia(*md, desti, font, flags) != 0)
        return resultat;
    EscriuMetaDades(desti, *md, nullptr, nullptr, flags);
    return resultat;
}
