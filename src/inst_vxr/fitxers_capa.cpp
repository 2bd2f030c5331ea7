/*
 * Collects the files that a layer, table, description, map, page or program depends on, by
 * following the references inside each one into a single shared list. A dispatcher picks a
 * collector by extension, and collectors call the dispatcher or one another for what they find, so
 * the walk is recursive; the list's index drops duplicates and ends cycles. Paths travel as stored
 * in a package and are turned into disk paths by an optional sorted table just before a file is
 * read. Running out of memory empties the list and marks it lost, and callers test that mark apart
 * from ordinary failures.
 */
#include "inst_vxr/fitxers_capa.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/majuscules.h"
#include "base/ordre_bytes.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/opcions.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/referencies.h"
#include "bandes/bandes_rel.h"
#include "plataforma/flux.h"

namespace {

// A collector one level deeper for as long as it lives.
class NivellMesProfund {
public:
    // Each path added records NivellActual, so the guard must be created after the owning file is
    // added and before its dependants are. The destructor restores the level on early returns too.
    explicit NivellMesProfund(LlistaFitxersRelacionats& llista) : llista_(llista) { ++llista_.NivellActual; }
    ~NivellMesProfund() { --llista_.NivellActual; }
    // A copy would lower the level twice for one raise.
    NivellMesProfund(const NivellMesProfund&) = delete;
    NivellMesProfund& operator=(const NivellMesProfund&) = delete;

private:
    LlistaFitxersRelacionats& llista_;
};

// Out of memory empties the list for good.
void PerdLlista(LlistaFitxersRelacionats& llista)
{
    // Emptying comes first so that memory is given back before the message needs some. The mark
    // then makes later additions fail; without it the walk would go on and fill the emptied list
    // with a partial result.
    BuidaLlistaFitxersRelacionats(llista);
    llista.Perduda = true;
    MostraMissatgeSenseMemoria();
}

// Gives the path to open on disk for a path as the list holds it. Code that reads a file goes
// through here, while the list and the messages keep the stored form.
std::string Real(const LlistaFitxersRelacionats& llista, const std::string& cami)
{
    return TradueixCamiDesat(cami, llista.Taula);
}

bool EsLlegible(const LlistaFitxersRelacionats& llista, const std::string& cami)
{
    return ComprovaAccesFitxer(Real(llista, cami), 4) == 0;
}

// The name with the last letter of its extension replaced by 'K', added
// when the table is present and the file is there.
int AfegeixCompanyK(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    // Without an extension the last letter belongs to the name itself, so nothing is tried. For
    // "foto.img" the candidate is "foto.imK"; when it cannot be read the answer is still 0, since
    // the companion is optional.
    if (!llista.Taula || DonaExtensio(cami).empty())
        return 0;
    std::string k = cami;
    k.back() = 'K';
    if (!EsLlegible(llista, k))
        return 0;
    return AfegeixALlistaFitxersRelacionats(llista, k);
}

// Must exist, then added.
int ExisteixIAfegeix(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    // A missing file has already been reported to the user when this returns 1. The same 1 also
    // stands for a lost list, so callers that must tell them apart look at Perduda.
    if (ComprovaFitxerRelacionatExisteix(llista, cami) != 0)
        return 1;
    return AfegeixALlistaFitxersRelacionats(llista, cami);
}

bool TeMetaDades(const LlistaFitxersRelacionats& llista, const std::string& rel)
{
    return EsRELDeMetaDades(Real(llista, rel)) != 0;
}

// A layer's table with the description beside it (name + letter + ".dbf"
// and ".rel"), the description's collector, and the old documentation when
// the description holds no metadata.
int CercaTaulaIDescripcio(LlistaFitxersRelacionats& llista, const std::string& nom, char lletra,
                          const char* documentacio, bool comprova_dva)
{
    // For nom "riu" and lletra 'A' the pair is "riuA.dbf" and "riuA.rel". The hyperlink fields are
    // asked for before the table is collected, because that query answers with no fields once the
    // table is in the list.
    const std::string dbf = nom + lletra + ".dbf";
    const std::string rel = nom + lletra + ".rel";
    LlistaNomsCamps camps;
    if (DonaCampsHipervincleREL("TAULA_PRINCIPAL", rel, dbf, camps, llista) != 0 || llista.Perduda)
        return 1;
    if (CercaFitxersRelacionatsDBF(llista, dbf, &camps) != 0 || llista.Perduda)
        return 1;
    if (CercaFitxersRelacionatsREL(llista, rel) != 0 || llista.Perduda)
        return 1;
    // A description with metadata replaces the old text file; without it that file is required,
    // and its absence fails the layer.
    if (!TeMetaDades(llista, rel)) {
        const std::string doc = nom + documentacio;
        if (ExisteixIAfegeix(llista, doc) != 0)
            return 1;
        // The format check reports a bad file to the user, but its result does not stop the
        // collection.
        if (comprova_dva)
            ComprovaFormatFitxerDVA(Real(llista, doc));
    }
    return 0;
}

std::string LlegeixINI(const std::string& fitxer, const std::string& seccio, const std::string& clau)
{
    return GPPS_QL(seccio, clau, "", 4096, fitxer);
}

// A cell converted from the table's code page.
std::string CellaAPrograma(std::string cella, CapcaleraDBFSimple& cap, const std::string& nom)
{
    // JocCaracCpg must have been filled by the caller when the header's own code is 0, as the
    // table collector does. The cell is taken by value, so the caller's read buffer keeps its
    // width for the next record.
    return ConverteixJocCaracDBFAPrograma(cella, DonaJocCaracDBF(cap.CodiJocCaracters, cap.JocCaracCpg), nom,
                                          cap.SubstitucioInformada);
}

}  // namespace

// --- Path table ---------------------------------------------------------------

int ComparaCaminsDesats(const std::string& a, const std::string& b)
{
    // Both separators count as '\' and letters compare in upper case, so "Dades/riu.arc" equals
    // "DADES\RIU.ARC". When one path is the start of the other the shorter goes first. The path
    // table is sorted and searched with this same order; changing it in one place alone would
    // break the binary search.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = EsSeparadorCami(a[i]) ? '\\' : ConversorsMajuscules.MajusculaCaracter(a[i]);
        const int y = EsSeparadorCami(b[i]) ? '\\' : ConversorsMajuscules.MajusculaCaracter(b[i]);
        if (x != y)
            return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

TaulaCamins CreaTaulaCamins(const CapcaleraPaquetVXZ& paquet)
{
    // Pointers are sorted rather than entries, so the package keeps its order and an entry's
    // position can still be worked out from its address. The stable sort leaves entries with equal
    // stored paths in package order, and the search then finds the first of them.
    std::vector<const EntradaPaquetVXZ*> ordre;
    ordre.reserve(paquet.Entrades.size());
    for (const EntradaPaquetVXZ& e : paquet.Entrades)
        ordre.push_back(&e);
    std::stable_sort(ordre.begin(), ordre.end(), [](const EntradaPaquetVXZ* a, const EntradaPaquetVXZ* b) {
        return ComparaCaminsDesats(a->CamiDesat, b->CamiDesat) < 0;
    });
    TaulaCamins taula;
    taula.Desats.reserve(ordre.size());
    taula.Sortides.reserve(ordre.size());
    for (const EntradaPaquetVXZ* e : ordre) {
        // Desats and Sortides are parallel: position i in both belongs to the same entry, and
        // lookups in either direction rely on it.
        taula.Desats.push_back(e->CamiDesat);
        taula.Sortides.push_back(e->CamiSortida);
        // Entries without an output path stay out of the reverse map. When two entries share an
        // output path, emplace keeps the first in sorted order.
        if (!e->CamiSortida.empty())
            taula.DesatDeSortida.emplace(ClauCami(e->CamiSortida), e->CamiDesat);
        // Retinguts is indexed by the entry's position in the package, not by its sorted position,
        // hence the pointer difference. It may be shorter than the entries, or hold an empty name
        // for one with no retained file.
        const size_t i = static_cast<size_t>(e - paquet.Entrades.data());
        if (i < paquet.Retinguts.size() && !paquet.Retinguts[i].empty())
            taula.Lectura.emplace(ClauCami(e->CamiSortida), paquet.Retinguts[i]);
    }
    return taula;
}

void BuidaTaulaCamins(TaulaCamins& taula)
{
    taula.Desats.clear();
    taula.Sortides.clear();
    taula.DesatDeSortida.clear();
    taula.Lectura.clear();
}

// Finds where a stored path was sent. No value means there is no table or the path is not in it;
// an entry that has no output path gives an empty string instead, which is a different answer.
std::optional<std::string> CercaCamiDesat(const std::string& cami, const TaulaCamins* taula)
{
    if (!taula)
        return std::nullopt;
    std::string clau = cami;
    if (DonaLongitudPrefixURL(clau, false) == 0)
        std::replace(clau.begin(), clau.end(), '/', '\\');
    const auto it = std::lower_bound(taula->Desats.begin(), taula->Desats.end(), clau,
                                     [](const std::string& a, const std::string& b) {
                                         return ComparaCaminsDesats(a, b) < 0;
                                     });
    // lower_bound gives the first path not below the key, which may be a different one, so
    // equality is checked before its position is used.
    if (it == taula->Desats.end() || ComparaCaminsDesats(*it, clau) != 0)
        return std::nullopt;
    return taula->Sortides[static_cast<size_t>(it - taula->Desats.begin())];
}

// Works in two steps: the stored path becomes its output path, and that output path may in turn be
// replaced by the file retained for reading. The second lookup is made even when the first finds
// nothing, so a path that is already an output path is redirected too. With no match in either,
// the path comes back unchanged.
std::string TradueixCamiDesat(const std::string& cami, const TaulaCamins* taula)
{
    std::optional<std::string> sortida = CercaCamiDesat(cami, taula);
    if (taula && !taula->Lectura.empty()) {
        const auto it = taula->Lectura.find(ClauCami(sortida ? *sortida : cami));
        if (it != taula->Lectura.end())
            return it->second;
    }
    return sortida ? *sortida : cami;
}

std::optional<std::string> CercaCamiDesatDeSortida(const std::string& sortida, const TaulaCamins* taula)
{
    if (!taula)
        return std::nullopt;
    const auto it = taula->DesatDeSortida.find(ClauCami(sortida));
    if (it == taula->DesatDeSortida.end())
        return std::nullopt;
    return it->second;
}

// --- The list -----------------------------------------------------------------

int AfegeixALlistaFitxersRelacionats(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    // Returns 0 both for a new path and for one already listed; 1 means the list is lost.
    // Inserting into Index is itself the duplicate test, so a path found again deeper keeps the
    // level at which it was first seen.
    if (llista.Perduda)
        return 1;
    try {
        if (!llista.Index.insert(ClauCami(cami)).second)
            return 0;
        llista.Camins.push_back(cami);
        llista.Nivells.push_back(llista.NivellActual);
    } catch (const std::bad_alloc&) {
        // The exception may come after Index or Camins has grown and before Nivells has, leaving
        // them out of step. Emptying the whole list removes that state.
        PerdLlista(llista);
        return 1;
    }
    return 0;
}

int EsALlistaFitxersRelacionats(const LlistaFitxersRelacionats& llista, const std::string& cami)
{
    return llista.Index.count(ClauCami(cami)) ? 1 : 0;
}

void BuidaLlistaFitxersRelacionats(LlistaFitxersRelacionats& llista)
{
    // clear alone keeps the vectors' storage, so shrink_to_fit asks for it back, which matters
    // when this runs because memory ran out. Perduda and NivellActual are not touched: emptying
    // does not make a lost list usable again.
    llista.Camins.clear();
    llista.Camins.shrink_to_fit();
    llista.Nivells.clear();
    llista.Nivells.shrink_to_fit();
    llista.Index.clear();
}

// --- Path helpers ---------------------------------------------------------------

int CompletaCamiRelacionat(std::string& referencia, const std::string& fitxer_referent)
{
    // A leading '*' or '?' marks a path that is already complete: the mark is dropped and the rest
    // is not joined, so "*Dades\riu.dbf" becomes "Dades\riu.dbf". A result of 1 means there is no
    // file to follow (blank, a URL or a folder variable), and the reference may have been altered
    // by then.
    if (!referencia.empty() && (referencia[0] == '*' || referencia[0] == '?')) {
        referencia.erase(0, 1);
        return referencia.empty() || EsReferenciaVariable(referencia) ? 1 : 0;
    }
    NetejaReferencia(referencia);
    if (EsCadenaEnBlanc(referencia) || DonaLongitudPrefixURL(referencia, false) != 0 ||
        EsReferenciaVariable(referencia))
        return 1;
    if (!EsCamiAbsolut(referencia)) {
        // Joined without the system's length limit: a long path stays whole.
        referencia = UneixCami(DonaAdreca(fitxer_referent), referencia);
        // Only a joined path is simplified; an absolute one keeps the form it had.
        SimplificaCami(referencia);
    }
    return 0;
}

std::string TreuSufixCamiSegonsExtensio(const std::string& cami, const std::string& extensio)
{
    std::string resultat = cami;
    const std::string ext = MinusculesASCII(extensio);
    if (ext == "htm" || ext == "html") {
        // The '#' starts an anchor only if no separator or dot follows it. "guia.htm#cap2" becomes
        // "guia.htm", while "a#b\guia.htm" stays whole because its '#' belongs to a folder name.
        const size_t coixinet = resultat.rfind('#');
        if (coixinet != std::string::npos && resultat.find_first_of("/\\.", coixinet) == std::string::npos)
            resultat.erase(coixinet);
    } else if (ext == "dbf") {
        std::string valor;
        // The value of the option is read out just to remove it together with its name, and is
        // then discarded.
        if (TreuOpcioLiniaOrdres(resultat, "/R", true, false, &valor, 11, false))
            TreuBlancsExtrems(resultat);
    }
    TreuEtiquetesHTML(resultat, 0);
    return resultat;
}

int NormalitzaCamiRelacionat(std::string& referencia, const std::string* fitxer_referent, const TaulaCamins* taula)
{
    // A marked reference is a stored path already: it is not joined.
    const bool marcada = !referencia.empty() && (referencia[0] == '*' || referencia[0] == '?');
    // The mark is remembered and removed here. CompletaCamiRelacionat could no longer recognise it
    // after the erase and would join the path to the referent's folder, so that call is skipped
    // for marked references.
    if (marcada)
        referencia.erase(0, 1);
    NetejaReferencia(referencia);
    if (EsCadenaEnBlanc(referencia) || DonaLongitudPrefixURL(referencia, false) != 0)
        return 1;
    referencia = TreuSufixCamiSegonsExtensio(referencia, DonaExtensioDocument(referencia));
    std::replace(referencia.begin(), referencia.end(), '/', '\\');
    // Without a referent the work ends with the cleaned text and 0, and the disk is not consulted.
    // With one, 0 also promises that the file can be read.
    if (!fitxer_referent)
        return 0;
    // Text with no extension is taken as plain text and not as a file name. Table cells depend on
    // this, since ordinary words such as a place name arrive here too.
    if (DonaExtensio(referencia).empty() || EsReferenciaVariable(referencia))
        return 1;
    if (!marcada && CompletaCamiRelacionat(referencia, *fitxer_referent) != 0)
        return 1;
    // The translated path is used for the test alone; the caller receives the stored form. No
    // message is shown on failure, so a cell or link that leads nowhere is passed over quietly.
    return ComprovaAccesFitxer(TradueixCamiDesat(referencia, taula), 4) == 0 ? 0 : 1;
}

void InformaFitxerRelacionatNoTrobat(const LlistaFitxersRelacionats&, const std::string& cami)
{
    // errno is copied before the message is built, because formatting it may change the value. For
    // the same reason this must be called right after the access or open that failed.
    const int error = errno;
    MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, cami.c_str()) + "\n" + std::strerror(error));
}

int ComprovaFitxerRelacionatExisteix(const LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (ComprovaAccesFitxer(Real(llista, cami), 0) == 0)
        return 0;
    InformaFitxerRelacionatNoTrobat(llista, cami);
    return 1;
}

// Compares the first n characters, ignoring case and the kind of separator. It is not symmetric:
// if a ends first the answer is 0, if b ends first it is not. With n = 3, "ab" against "abc" gives
// 0, but "abc" against "ab" gives a positive number. Callers therefore pass the shorter path, the
// folder, as a.
int ComparaCaminsSenseMajuscules(const std::string& a, const std::string& b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (i >= a.size())
            return 0;
        const int x = i < a.size() ? (EsSeparadorCami(a[i]) ? '\\' : ConversorsMajuscules.MinusculaCaracter(a[i])) : 0;
        const int y = i < b.size() ? (EsSeparadorCami(b[i]) ? '\\' : ConversorsMajuscules.MinusculaCaracter(b[i])) : 0;
        if (x != y)
            return x - y;
    }
    return 0;
}

int EsCamiSotaDirectorisLlista(const std::string& cami, const DescripcioPaquetVXZ* variables)
{
    if (!variables)
        return 0;
    for (const VariableCamiPaquet& v : variables->Variables) {
        if (!v.DirectoriResolt || v.DirectoriResolt->empty())
            continue;
        std::string carpeta = *v.DirectoriResolt;
        // Trailing separators are removed so that the character after the folder's length in the
        // other path can be tested as the separator. One character is kept, so the string cannot
        // become empty.
        while (carpeta.size() > 1 && EsSeparadorCami(carpeta.back()))
            carpeta.pop_back();
        // Requiring a separator right after the folder keeps "C:\dades2\x.dbf" from counting as
        // inside "C:\dades". The folder itself does not count as being under itself.
        if (cami.size() > carpeta.size() && EsSeparadorCami(cami[carpeta.size()]) &&
            ComparaCaminsSenseMajuscules(carpeta, cami, carpeta.size()) == 0)
            return 1;
    }
    return 0;
}

// Splits a whole file into lines without their endings. No value means it could not be read,
// whereas an empty file gives an empty vector. A final newline adds no extra line: "a\r\n\r\nb\n"
// gives "a", "" and "b".
std::optional<std::vector<std::string>> LlegeixLiniesFitxer(const std::string& nom)
{
    const std::optional<std::string> llegit = LlegeixFitxerSencer(nom, false);
    if (!llegit)
        return std::nullopt;
    const std::string& contingut = *llegit;
    std::vector<std::string> linies;
    size_t inici = 0;
    while (inici < contingut.size()) {
        size_t fi = contingut.find('\n', inici);
        if (fi == std::string::npos)
            fi = contingut.size();
        std::string linia = contingut.substr(inici, fi - inici);
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == '\n'))
            linia.pop_back();
        linies.push_back(std::move(linia));
        inici = fi + 1;
    }
    return linies;
}

// Documentation lines carry a label in the first 12 columns and a colon in the thirteenth.
bool EsLiniaDocumentacio(const std::string& linia) { return linia.size() > 12 && linia[12] == ':'; }

// Finds the n-th line that starts with a label in a documentation file and returns its value. The
// result is 0 when found, 1 when the file cannot be read and 2 when the label is missing; valor is
// left alone in the last two cases. Counting starts at 1.
int LlegeixValorLiniaFitxerText(const std::string& base, const char* extensio, const char* etiqueta,
                                std::string& valor, const std::string&, int n, const TaulaCamins* taula)
{
    const auto linies = LlegeixLiniesFitxer(TradueixCamiDesat(base + extensio, taula));
    if (!linies)
        return 1;
    int trobades = 0;
    for (const std::string& linia : *linies) {
        // A line too short to hold a label and its colon ends the search, so a match below it is
        // not seen.
        if (linia.size() <= 12)
            break;
        if (linia.compare(0, std::strlen(etiqueta), etiqueta) != 0)
            continue;
        if (++trobades < n)
            continue;
        // The value starts after the 12 label columns, the colon and one more character: "ARC
        // source  : riu.arc" gives "riu.arc". A line that stops at or before that point gives an
        // empty value.
        valor = linia.size() > 14 ? linia.substr(14) : std::string();
        ConversorsJocCarac.JocCaracTXTAPrograma(valor);
        return 0;
    }
    return 2;
}

// Finds the arc file a polygon file is built on. For "bosc.pol" it asks "boscP.rel" when that
// holds metadata, and "bosc.dvp" otherwise. The name found is relative to the polygon file and
// comes back completed.
std::optional<std::string> CercaFitxerArcDePoligons(const std::string& poligons, const TaulaCamins* taula)
{
    const std::string nom = TreuExtensio(poligons);
    const std::string rel = TradueixCamiDesat(nom + "P.rel", taula);
    std::string valor;
    if (EsRELDeMetaDades(rel)) {
        valor = LlegeixINI(rel, "OVERVIEW:ASPECTES_TECNICS", "ArcSource");
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
        if (EsCadenaEnBlanc(valor)) {
            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, "", "ArcSource",
                                           "OVERVIEW:ASPECTES_TECNICS", rel.c_str()));
            return std::nullopt;
        }
    } else if (LlegeixValorLiniaFitxerText(nom, ".dvp", "ARC source", valor, poligons, 1, taula) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, (nom + ".dvp").c_str()) +
                            stb(0, msg::No_trobo_parametre_ARC_source));
        return std::nullopt;
    }
    if (CompletaCamiRelacionat(valor, poligons) != 0)
        return std::nullopt;
    // Sources may be written without an extension; "bosc" is then taken as "bosc.arc".
    if (DonaExtensio(valor).empty())
        valor += ".arc";
    return valor;
}

// Finds the description of a raster band. With a path table the name alone is not enough, since a
// description may list bands named differently from itself; so each extracted description is
// opened and its bands, completed from its own folder, are compared with the raster's path. The
// answer is the stored name at the same position, not the output path.
std::string CercaRELDeFitxerBanda(const std::string& raster, const TaulaCamins* taula)
{
    if (taula) {
        const std::string real = TradueixCamiDesat(raster, taula);
        for (size_t i = 0; i < taula->Sortides.size(); ++i) {
            const std::string& sortida = taula->Sortides[i];
            // Six characters are the five of the ending plus at least one of the name, which also
            // keeps the substr below from starting before the string.
            if (sortida.size() < 6)
                continue;
            const std::string final = sortida.substr(sortida.size() - 5);
            if (!IgualsSenseMajuscules(final, "I.rel") && !IgualsSenseMajuscules(final, "J.rel"))
                continue;
            std::vector<std::string> bandes;
            if (DonaFitxersBandesREL(bandes, sortida) != 0)
                continue;
            for (std::string banda : bandes) {
                if (CompletaCamiRelacionat(banda, sortida) == 0 && ComparaCaminsDesats(banda, real) == 0)
                    return taula->Desats[i];
            }
        }
        // Stored paths are no disk paths: the name alone, no folder search.
        return DonaNomRELDeFitxerEx(raster, nullptr, 0, REL_NOM_DERIVAT);
    }
    return DonaNomRELDeFitxer(raster, nullptr, 0);
}

int DonaCampsHipervincleREL(const std::string& prefix_seccio, const std::string& rel, const std::string& dbf,
                            LlistaNomsCamps& camps, const LlistaFitxersRelacionats& llista)
{
    camps = LlistaNomsCamps{};
    // A table already listed will not be read again, so its fields do not matter. Callers get an
    // empty selection and success, even if the description is missing.
    if (EsALlistaFitxersRelacionats(llista, dbf))
        return 0;
    if (ComprovaFitxerRelacionatExisteix(llista, rel) != 0)
        return 1;
    const std::string real = Real(llista, rel);
    const uint32_t versio = DonaVersioREL(real);
    // Below version 4.2 the hyperlink mark is not consulted and the whole set of character fields
    // is taken: 3.x and 4.1 end here, 4.2 goes on to the sections.
    if (versio < 4 || (versio == 4 && DonaSubVersioREL(real) < 2)) {
        camps.Indicadors |= TOTS_CAMPS_CARACTER;
        return 0;
    }
    const std::string prefix = prefix_seccio + ":";
    for (const std::string& seccio : DonaLlistaSeccionsINI(real)) {
        // Each field has a section named after the table's, so with the prefix "TAULA_PRINCIPAL:"
        // the section "TAULA_PRINCIPAL:FOTO" stands for the field "FOTO". The length test leaves
        // out a section with nothing after the colon.
        if (seccio.size() <= prefix.size() || !ComencaSenseMajuscules(seccio, prefix))
            continue;
        if (LlegeixEnterEnRangINI(real, seccio, "EsHipervincle", 0, 0, 1) == 1)
            camps.Noms.push_back(seccio.substr(prefix.size()));
    }
    return 0;
}

int LlegeixCampsDBFSimple(std::FILE* f, const std::string& nom, CapcaleraDBFSimple& capcalera)
{
    capcalera = CapcaleraDBFSimple{};
    unsigned char cap[32];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(cap, 1, 32, f) != 32) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return 1;
    }
    capcalera.nRegistres = LlegeixU32LE(cap + 4);
    capcalera.OffsetPrimerRegistre = LlegeixU16LE(cap + 8);
    capcalera.BytesPerRegistre = LlegeixU16LE(cap + 10);
    capcalera.CodiJocCaracters = cap[29];
    const uint16_t longitud = capcalera.OffsetPrimerRegistre;
    // The header is 32 bytes, 32 more for each field and one closing byte. A length of 97 gives
    // (97 - 33) / 32 = 2 fields; 33 is a table with none; 100 is refused because 99 is not a
    // multiple of 32.
    if (longitud < 33 || (longitud - 1) % 32 != 0) {
        MostraMissatgeError(stb(0, msg::Offset_DBF_no_multiple_32) + "\n" + stb(1, msg::Format_no_suportat) +
                            "\n" + nom);
        return 1;
    }
    const size_t n = (longitud - 33) / 32;
    // Starts at 1 for the deletion mark that opens each record. Fields of 10 and 20 bytes add up
    // to 31, which the declared record length must reach. The later subtraction of a field's width
    // from the record length relies on this check not to go below zero.
    uint32_t suma = 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char d[32];
        if (std::fread(d, 1, 32, f) != 32) {
            MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
            return 1;
        }
        // The closing byte can come before the space the header reserves is used up; what follows
        // it is not a field.
        if (d[0] == 0x0D)
            break;
        CampDBFSimple camp;
        // A name that fills its 11 bytes has no terminating zero, so its length is bounded.
        camp.Nom.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        camp.Tipus = static_cast<char>(d[11]);
        camp.Amplada = d[16];
        suma += camp.Amplada;
        capcalera.Camps.push_back(std::move(camp));
    }
    // The cells must lie inside the record the header declares.
    if (suma > capcalera.BytesPerRegistre) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, nom.c_str()));
        return 1;
    }
    return 0;
}

int DonaCampsCaracterDBF(std::FILE* f, const std::string& nom, CapcaleraDBFSimple& capcalera,
                         std::vector<PlaCampCaracter>& pla, const LlistaNomsCamps* camps)
{
    pla.clear();
    if (LlegeixCampsDBFSimple(f, nom, capcalera) != 0)
        return 1;
    // The offset starts after the deletion mark and moves on for every field, chosen or not. With
    // the first record at 97 and fields of 10 and 20 bytes, the second field's first cell lies at
    // 97 + 11 = 108.
    uint64_t offset = 1;
    for (const CampDBFSimple& camp : capcalera.Camps) {
        bool triat = camp.Tipus == 'C';
        // Without a selection, or with the flag for the whole set, being of character type is
        // enough. A selection can narrow the choice but not add a field of another type.
        if (triat && camps && !(camps->Indicadors & TOTS_CAMPS_CARACTER))
            triat = std::any_of(camps->Noms.begin(), camps->Noms.end(),
                                [&](const std::string& n) { return IgualsSenseMajuscules(n, camp.Nom); });
        if (triat && camp.Amplada > 0)
            pla.push_back({camp.Amplada, capcalera.OffsetPrimerRegistre + offset,
                           static_cast<uint32_t>(capcalera.BytesPerRegistre - camp.Amplada)});
        offset += camp.Amplada;
    }
    return 0;
}

int DonaCampsSimbolsDBF(LlistaNomsCamps& camps, const std::string& dbf, const LlistaFitxersRelacionats& llista)
{
    camps = LlistaNomsCamps{};
    Flux f(ObreFitxer(Real(llista, dbf), "rb"));
    if (!f) {
        InformaFitxerRelacionatNoTrobat(llista, dbf);
        return 1;
    }
    CapcaleraDBFSimple capcalera;
    if (LlegeixCampsDBFSimple(f.get(), dbf, capcalera) != 0)
        return 1;
    // A symbol table can hold other text columns; limiting the selection to these three names
    // keeps their contents from being read as paths. If none is present the selection is empty,
    // and the table is then listed without its cells being read.
    for (const CampDBFSimple& camp : capcalera.Camps)
        if (camp.Tipus == 'C' && (IgualsSenseMajuscules(camp.Nom, "FI_PATRO") ||
                                  IgualsSenseMajuscules(camp.Nom, "FI_ICONA") ||
                                  IgualsSenseMajuscules(camp.Nom, "FI_SIMBOL")))
            camps.Noms.push_back(camp.Nom);
    return 0;
}

void AlliberaLlistaNomsCamps(LlistaNomsCamps& camps) { camps = LlistaNomsCamps{}; }

std::string DonaDirectoriComuLlistaCamins(const std::vector<std::string>& camins, size_t n)
{
    if (n >= camins.size())
        return {};
    // Starts from the folder of path n and climbs until it contains each path in turn. With
    // "C:\a\b\x.arc" and "C:\a\c\y.arc" the folder "C:\a\b" is shortened to "C:\a". An n past the
    // end gives "".
    std::string comu = DonaAdreca(camins[n]);
    for (const std::string& c : camins) {
        // The separator may follow the common folder in the path or already close the folder, as
        // in a drive's root. The size test comes first so that the index is valid.
        while (!comu.empty() && !(c.size() > comu.size() && ComparaCaminsSenseMajuscules(comu, c, comu.size()) == 0 &&
                                  (EsSeparadorCami(c[comu.size()]) || EsSeparadorCami(comu.back())))) {
            // When the parent is the same path there is nothing higher to try. The empty string
            // then ends the loop and means there is no common folder.
            const std::string pare = DonaAdreca(comu);
            comu = pare == comu ? std::string() : pare;
        }
    }
    return comu;
}

int ExtreuValorDeLiniaClau(std::string& valor, const char* prefix, const std::string& clau, bool salta_automatic,
                           const std::string& linia)
{
    // The key must start the line with this exact case and be followed at once by '='. The value
    // is kept as written, blanks included, and on a result of 0 the caller's string is unchanged,
    // which lets several keys be tried in turn on one line.
    const std::string completa = std::string(prefix ? prefix : "") + clau + "=";
    if (linia.compare(0, completa.size(), completa) != 0)
        return 0;
    const std::string resta = linia.substr(completa.size());
    if (salta_automatic && EsValorAutomatic(resta))
        return 0;
    valor = resta;
    return 1;
}

int ComprovaFormatFitxerDVA(const std::string& fitxer)
{
    const auto linies = LlegeixLiniesFitxer(fitxer);
    if (!linies) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
        return -1;
    }
    // Counts the "Ciclat " lines still owed. "Nr Ciclats  : 3" must be followed directly by three
    // of them; a different line, or the end of the file, leaves the count above zero and the file
    // is reported. A file that declares none passes. An unreadable file gives -1 instead of 1.
    long pendents = 0;
    for (const std::string& linia : *linies) {
        if (!EsLiniaDocumentacio(linia))
            break;
        if (pendents > 0) {
            if (linia.compare(0, 7, "Ciclat ") != 0)
                break;
            --pendents;
            continue;
        }
        if (linia.compare(0, 13, "Nr Ciclats  :") == 0) {
            if (!LlegeixNombreSencer(linia.substr(13), pendents) || pendents < 0)
                break;
        }
    }
    if (pendents == 0)
        return 0;
    MostraMissatgeError(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 99, fitxer.c_str()));
    return 1;
}

// --- Collectors ---------------------------------------------------------------

int CercaFitxersRelacionats(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    // Entry point for a reference of unknown kind. Extensions without a collector are added if the
    // file exists, with nothing followed inside. Most callers that follow references ignore an
    // ordinary failure here, so one broken reference does not stop the rest, and check Perduda
    // instead.
    if (llista.Perduda)
        return 1;
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    const std::string ext = MinusculesASCII(DonaExtensioDocument(cami));
    if (ext == "img" || ext == "jpg" || ext == "sid" || ext == "jp2" || ext == "jpc" || ext == "j2c")
        return CercaFitxersRelacionatsRaster(llista, cami);
    if (ext == "vec")
        return CercaFitxersRelacionatsVec(llista, cami);
    if (ext == "pnt")
        return CercaFitxersRelacionatsPunts(llista, cami);
    if (ext == "arc")
        return CercaFitxersRelacionatsArcs(llista, cami);
    if (ext == "pol")
        return CercaFitxersRelacionatsPoligons(llista, cami);
    if (ext == "dbf")
        return CercaFitxersRelacionatsDBF(llista, cami, nullptr);
    if (ext == "rel")
        return CercaFitxersRelacionatsREL(llista, cami);
    if (ext == "htm" || ext == "html")
        return CercaFitxersRelacionatsHTML(llista, cami);
    // The map collector also returns 2 for a lost list; it is folded into 1 so that callers see a
    // single failure code.
    if (ext == "vxm")
        return CercaFitxersRelacionatsMapa(llista, cami) == 0 ? 0 : 1;
    return ExisteixIAfegeix(llista, cami);
}

int CercaFitxersRelacionatsRaster(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    if (ExisteixIAfegeix(llista, cami) != 0 || AfegeixCompanyK(llista, cami) != 0)
        return 1;
    const std::string rel = CercaRELDeFitxerBanda(cami, llista.Taula);
    // A jpg is accepted with a description that holds no metadata. The other raster types then
    // fall back to the old ".doc" file, which must exist.
    if (!rel.empty() && (TeMetaDades(llista, rel) || IgualsSenseMajusculesASCII(DonaExtensioDocument(cami), "jpg")))
        return CercaFitxersRelacionatsREL(llista, rel);
    return ExisteixIAfegeix(llista, TreuExtensio(cami) + ".doc");
}

int CercaFitxersRelacionatsVec(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    if (ExisteixIAfegeix(llista, cami) != 0 || AfegeixCompanyK(llista, cami) != 0)
        return 1;
    std::string dvc = cami;
    CanviaExtensio(dvc, "dvc");
    return ExisteixIAfegeix(llista, dvc);
}

int CercaFitxersRelacionatsPunts(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    if (ExisteixIAfegeix(llista, cami) != 0 || AfegeixCompanyK(llista, cami) != 0)
        return 1;
    return CercaTaulaIDescripcio(llista, TreuExtensio(cami), 'T', ".dvt", false);
}

int CercaFitxersRelacionatsArcs(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    // The arcs are the first of two parts: their own table and description come first, then the
    // nodes one level deeper. The ".nod" file is required, and a missing one fails the layer after
    // the arcs have already been listed.
    if (ExisteixIAfegeix(llista, cami) != 0 || AfegeixCompanyK(llista, cami) != 0)
        return 1;
    const std::string nom = TreuExtensio(cami);
    if (CercaTaulaIDescripcio(llista, nom, 'A', ".dva", true) != 0)
        return 1;
    NivellMesProfund nivell(llista);
    if (ExisteixIAfegeix(llista, nom + ".nod") != 0)
        return 1;
    return CercaTaulaIDescripcio(llista, nom, 'N', ".dvn", false);
}

int CercaFitxersRelacionatsPoligons(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    if (ExisteixIAfegeix(llista, cami) != 0)
        return 1;
    if (CercaTaulaIDescripcio(llista, TreuExtensio(cami), 'P', ".dvp", false) != 0)
        return 1;
    // The arcs are collected after the polygon's own table and description, and one level deeper.
    // A polygon file whose arcs cannot be found counts as failed.
    const std::optional<std::string> arcs = CercaFitxerArcDePoligons(cami, llista.Taula);
    if (!arcs)
        return 1;
    NivellMesProfund nivell(llista);
    // The arc collector is called directly and not through the dispatcher, so the extension has to
    // be checked here.
    if (!IgualsSenseMajusculesASCII(DonaExtensioDocument(*arcs), "arc")) {
        MostraMissatgeError(FormataStb(msg::Extensio_fitxer_erronia_s, arcs->c_str()));
        return 1;
    }
    return CercaFitxersRelacionatsArcs(llista, *arcs);
}

int CercaFitxersRelacionatsExecutable(LlistaFitxersRelacionats& llista, const std::string& cami)
{
    if (!IgualsSenseMajusculesASCII(DonaExtensioDocument(cami), "exe")) {
        MostraMissatgeError(FormataStb(msg::Extensio_fitxer_erronia_s, cami.c_str()));
        return 1;
    }
    if (EsALlistaFitxersRelacionats(llista, cami))
        return 0;
    // The program itself is listed without testing that it exists, unlike the layers. The files
    // sought beside it are optional, and a missing one is skipped without a message.
    if (AfegeixALlistaFitxersRelacionats(llista, cami) != 0 || AfegeixCompanyK(llista, cami) != 0)
        return 1;
    NivellMesProfund nivell(llista);
    auto amb = [&](const char* extensio) {
        std::string nom = cami;
        CanviaExtensio(nom, extensio);
        return nom;
    };
    auto afegeix_si_hi_es = [&](const std::string& nom) {
        return EsLlegible(llista, nom) ? AfegeixALlistaFitxersRelacionats(llista, nom) : 0;
    };
    std::string dst = amb("dst");
    // If the file is not beside the program, the path given by TreuSubdirectoriNT is tried. When
    // neither can be read, the helper below simply adds nothing.
    if (!EsLlegible(llista, dst)) {
        std::string pare = dst;
        TreuSubdirectoriNT(pare);
        if (EsLlegible(llista, pare))
            dst = pare;
    }
    if (afegeix_si_hi_es(dst) != 0)
        return 1;
    // The other three extensions are looked for only when the "stb" file is present.
    if (EsLlegible(llista, amb("stb"))) {
        for (const char* e : {"stb", "sca", "ses", "sus"})
            if (afegeix_si_hi_es(amb(e)) != 0)
                return 1;
    }
    if (afegeix_si_hi_es(amb("htm")) != 0)
        return 1;
    if (afegeix_si_hi_es(UneixCami(DonaAdreca(cami), "INST_VX3.000")) != 0)
        return 1;
    const std::string lst = amb("LST");
    if (EsLlegible(llista, lst))
        return AfegeixFitxersDeLlistaText(llista, lst);
    return 0;
}

int AfegeixFitxersDeLlistaText(LlistaFitxersRelacionats& llista, const std::string& fitxer_llista)
{
    const auto linies = LlegeixLiniesFitxer(Real(llista, fitxer_llista));
    if (!linies) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer_llista.c_str()));
        return 1;
    }
    NivellMesProfund nivell(llista);
    // Each line is copied because completing it rewrites it. Names are listed without testing that
    // they exist and without following them; blank lines, URLs and folder variables are passed
    // over.
    for (std::string linia : *linies) {
        if (CompletaCamiRelacionat(linia, fitxer_llista) == 0 && AfegeixALlistaFitxersRelacionats(llista, linia) != 0)
            return 1;
    }
    return 0;
}

int CercaFitxersRelacionatsDBF(LlistaFitxersRelacionats& llista, const std::string& dbf, const LlistaNomsCamps* camps)
{
    if (llista.Perduda)
        return 1;
    if (EsALlistaFitxersRelacionats(llista, dbf))
        return 0;
    // The table is opened before it is listed, so one that cannot be read is reported and stays
    // out. The handle remains open while the files named in its cells are followed, so a chain of
    // tables holds one open for each step.
    Flux f(ObreFitxer(Real(llista, dbf), "rb"));
    if (!f) {
        InformaFitxerRelacionatNoTrobat(llista, dbf);
        return 1;
    }
    if (AfegeixALlistaFitxersRelacionats(llista, dbf) != 0 || AfegeixCompanyK(llista, dbf) != 0)
        return 1;
    // The table is listed but its cells are not read inside a series, or when a selection exists
    // and names no field. A null selection is different: it means that the character fields are
    // all read.
    if ((llista.Opcions & RELACIONATS_DINS_SERIE) ||
        (camps && !(camps->Indicadors & TOTS_CAMPS_CARACTER) && camps->Noms.empty()))
        return 0;
    NivellMesProfund nivell(llista);
    CapcaleraDBFSimple capcalera;
    std::vector<PlaCampCaracter> pla;
    if (DonaCampsCaracterDBF(f.get(), dbf, capcalera, pla, camps) != 0) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, dbf.c_str()));
        return 1;
    }
    // The companion code page is consulted only when the header gives no code of its own.
    if (capcalera.CodiJocCaracters == 0)
        capcalera.JocCaracCpg = LlegeixJocCaracCpg(Real(llista, dbf));
    std::string cella;
    for (const PlaCampCaracter& p : pla) {
        cella.resize(p.Amplada);
        for (uint32_t r = 0; r < capcalera.nRegistres; ++r) {
            // The product is made in 64 bits because records times record length can pass 32 bits.
            // For a first cell at 108 and records of 31 bytes, the cell of record 2 is at 108 + 62
            // = 170.
            const uint64_t offset = p.OffsetPrimeraCella + uint64_t{r} * capcalera.BytesPerRegistre;
            if (fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0 ||
                std::fread(cella.data(), 1, p.Amplada, f.get()) != p.Amplada) {
                MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, dbf.c_str()));
                return 1;
            }
            // A cell with a character no path can hold is ordinary text and is dropped before the
            // conversion and the disk access below.
            if (!std::all_of(cella.begin(), cella.end(), EsCaracterValidCami))
                continue;
            std::string referencia = CellaAPrograma(cella, capcalera, dbf);
            if (NormalitzaCamiRelacionat(referencia, &dbf, llista.Taula) != 0 ||
                EsCamiSotaDirectorisLlista(referencia, llista.Variables))
                continue;
            // The result is ignored on purpose of the walk: a referenced file that fails has no
            // effect on the table's own result. Only a lost list ends the loop.
            CercaFitxersRelacionats(llista, referencia);
            if (llista.Perduda)
                return 1;
        }
    }
    return 0;
}

int AfegeixFitxerDeClauREL(const std::string& seccio, const char* prefix, const std::string& clau,
                           bool salta_automatic, std::string& sortida, const std::string& rel,
                           LlistaFitxersRelacionats& llista)
{
    // Tells the two failures apart at the moment of returning: 1 is a problem with this key's
    // file, 2 a lost list. 0 covers both a file that was collected and a key with nothing to
    // follow.
    auto fallada = [&] { return llista.Perduda ? 2 : 1; };
    const std::string completa = std::string(prefix ? prefix : "") + clau;
    sortida = LlegeixINI(Real(llista, rel), seccio, completa);
    if (sortida.empty())
        return 0;
    TreuBlancsExtrems(sortida);
    if (!prefix && clau == "ArcSource" && DonaExtensio(sortida).empty())
        sortida += ".arc";
    if (salta_automatic && EsValorAutomatic(sortida))
        return 0;
    // A file under a folder variable lies outside the package: not followed.
    std::string sense_marca = sortida;
    // The mark is removed from a copy, because CompletaCamiRelacionat still needs to see it in the
    // real value to know that the path must not be joined.
    if (!sense_marca.empty() && (sense_marca[0] == '*' || sense_marca[0] == '?'))
        sense_marca.erase(0, 1);
    if (EsReferenciaVariable(sense_marca) || DonaLongitudPrefixURL(sense_marca, false) != 0)
        return 0;
    if (CompletaCamiRelacionat(sortida, rel) != 0)
        return fallada();
    if (!EsLlegible(llista, sortida)) {
        InformaFitxerRelacionatNoTrobat(llista, sortida);
        return fallada();
    }
    int r;
    // Tables are separated by the key that names them, because that decides which cells hold
    // paths: the section's hyperlink fields for "NomFitxer", the symbol fields for "TaulaSimbols".
    // Under another key the table is listed without reading its cells.
    if (!IgualsSenseMajusculesASCII(DonaExtensioDocument(sortida), "dbf")) {
        r = CercaFitxersRelacionats(llista, sortida);
    } else if (completa == "NomFitxer") {
        LlistaNomsCamps camps;
        r = DonaCampsHipervincleREL(seccio, rel, sortida, camps, llista);
        if (r == 0)
            r = CercaFitxersRelacionatsDBF(llista, sortida, &camps);
    } else if (completa == "TaulaSimbols") {
        LlistaNomsCamps camps;
        r = DonaCampsSimbolsDBF(camps, sortida, llista);
        if (r == 0)
            r = CercaFitxersRelacionatsDBF(llista, sortida, &camps);
    } else {
        r = AfegeixALlistaFitxersRelacionats(llista, sortida);
    }
    return r == 0 && !llista.Perduda ? 0 : fallada();
}

namespace {

// The keys of one section of a REL, in order; 1 ends the section, 2 the REL.
int CercaClausSeccioREL(LlistaFitxersRelacionats& llista, const std::string& rel, const std::string& seccio,
                        bool rel4)
{
    std::string valor;
    auto clau = [&](const char* prefix, const std::string& nom, bool automatic) {
        return AfegeixFitxerDeClauREL(seccio, prefix, nom, automatic, valor, rel, llista);
    };
    // The first two kinds of section have a single key of interest and end there. For the rest,
    // the first key that fails ends the section, so the keys after it are not read.
    if (IgualsSenseMajuscules(seccio, "SERIES_CARTO"))
        return clau(nullptr, "Serie_1", false);
    if (IgualsSenseMajuscules(seccio, "METADADES"))
        return clau(nullptr, "parentIdentifierFile1", false);
    if (rel4) {
        for (const char* nom : {"aggregateDatasetIdentifierFile", "NomFitxer"})
            if (int r = clau(nullptr, nom, false); r != 0)
                return r;
    }
    if (int r = clau(nullptr, "Paleta", true); r != 0)
        return r;
    for (const char* prefix : PREFIXOS_PALETA)
        if (int r = clau(prefix, "Paleta", true); r != 0)
            return r;
    for (const char* nom : {"TaulaSimbols", "FitxerSimbol"})
        if (int r = clau(nullptr, nom, true); r != 0)
            return r;
    return clau(nullptr, "ArcSource", false);
}

// Follows the theme table of a multiseries REL.
void CercaTaulaTemesMultiserie(LlistaFitxersRelacionats& llista, const std::string& rel, const std::string& real)
{
    // Follows a chain of keys: the index of ID_TEMA, the table joined under that index, and the
    // file named in that table's section. If the table is called "TEMES", the file is read from
    // "TAULA_TEMES". A missing link in the chain ends it quietly.
    const std::string index = LlegeixINI(real, "TAULA_PRINCIPAL", FormataCadena("%s:%s", CLAU_INDEXS_JOIN, "ID_TEMA"));
    if (index.empty())
        return;
    const std::string taula = LlegeixINI(real, "TAULA_PRINCIPAL", PREFIX_CLAU_JOIN + index);
    if (taula.empty())
        return;
    std::string fitxer = LlegeixINI(real, "TAULA_" + taula, "NomFitxer");
    if (NormalitzaCamiRelacionat(fitxer, &rel, llista.Taula) == 0 &&
        !EsCamiSotaDirectorisLlista(fitxer, llista.Variables) && !EsALlistaFitxersRelacionats(llista, fitxer))
        CercaFitxersRelacionats(llista, fitxer);
}

}  // namespace

int CercaFitxersRelacionatsREL(LlistaFitxersRelacionats& llista, const std::string& rel)
{
    if (llista.Perduda)
        return 1;
    if (EsALlistaFitxersRelacionats(llista, rel))
        return 0;
    const std::string real = Real(llista, rel);
    if (ComprovaAccesFitxer(real, 4) != 0) {
        InformaFitxerRelacionatNoTrobat(llista, rel);
        return 1;
    }
    // Listed before its contents are read, so a file further down that refers back to this
    // description finds it present and stops there.
    if (AfegeixALlistaFitxersRelacionats(llista, rel) != 0)
        return 1;
    const bool rel4 = EsREL4(real) != 0;
    const std::vector<std::string> seccions = DonaLlistaSeccionsINI(real);
    NivellMesProfund nivell(llista);
    // The options are shared by the whole walk. The series flag set below must hold for what this
    // description refers to and no further, so the earlier value is put back after the sections.
    const uint32_t opcions_abans = llista.Opcions;
    int resultat = 0;

    if (rel4 && !(llista.Opcions & RELACIONATS_DINS_SERIE) &&
        LlegeixINI(real, "METADADES", "hierarchyLevel") == "006") {
        const std::string nom_nivell = LlegeixINI(real, "METADADES", "hierarchyLevelName");
        // The theme table is followed before the series flag is set. In the opposite order the
        // table would be listed without its cells being read, and the files they name would be
        // missed.
        if (nom_nivell == "##Multiserie##")
            CercaTaulaTemesMultiserie(llista, rel, real);
        if (nom_nivell != "##Serie##")
            llista.Opcions |= RELACIONATS_DINS_SERIE;
    }
    for (const std::string& seccio : seccions) {
        if (llista.Perduda)
            break;
        const std::string via = LlegeixINI(real, seccio, "via");
        int r = 0;
        if (!via.empty()) {
            // Sections with a "via" are read for their file in version 4 descriptions alone; in
            // older ones they are skipped here.
            if (!rel4)
                continue;
            if (IgualsSenseMajuscules(via, "ODBC")) {
                MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
                break;
            }
            std::string valor;
            r = AfegeixFitxerDeClauREL(seccio, nullptr, "NomFitxer", false, valor, rel, llista);
        } else {
            r = CercaClausSeccioREL(llista, rel, seccio, rel4);
        }
        // A result of 1 concerns one section and the next is still read; 2 means the list is lost
        // and ends the description with a failure.
        if (r == 2) {
            resultat = 1;
            break;
        }
    }
    llista.Opcions = opcions_abans;
    EscriuCadenaINI(nullptr, nullptr, nullptr, real);
    if (llista.Perduda)
        return 1;
    if (resultat != 0 || rel4)
        return resultat;

    // An old REL repeats its blocks, which only a reading as text sees.
    // "<Automatic>" names no file after "TaulaSimbols=" and "FitxerSimbol="
    // either, as the reading by keys above and the map lines take it: read
    // as a path it would only be reported as a missing file.
    const auto linies = LlegeixLiniesFitxer(real);
    if (!linies)
        return 0;
    for (const std::string& linia : *linies) {
        std::string valor;
        bool es_clau = false;
        // The keys are tried until one matches; after that the || stops further calls, so the
        // value found is not overwritten.
        for (const char* clau : {"NomFitxer", "Serie_1", "TaulaSimbols", "FitxerSimbol"})
            es_clau = es_clau || ExtreuValorDeLiniaClau(valor, nullptr, clau, std::string_view(clau) == "TaulaSimbols" ||
                                                                                   std::string_view(clau) == "FitxerSimbol",
                                                        linia);
        es_clau = es_clau || ExtreuValorDeLiniaClau(valor, nullptr, "Paleta", true, linia);
        if (!es_clau)
            continue;
        ConversorsJocCarac.JocCaracTXTAPrograma(valor);
        if (CompletaCamiRelacionat(valor, rel) != 0)
            continue;
        // Files already found by the reading by keys come up again here, and the list's index
        // turns them into no work.
        CercaFitxersRelacionats(llista, valor);
        if (llista.Perduda)
            return 1;
    }
    return 0;
}

int CercaFitxersRelacionatsMapa(LlistaFitxersRelacionats& llista, const std::string& mapa)
{
    // Returns 2 for a lost list and 1 for a map that cannot be read or a table of it that fails.
    // The caller that goes through the dispatcher sees 1 for both.
    if (llista.Perduda)
        return 2;
    if (EsALlistaFitxersRelacionats(llista, mapa))
        return 0;
    const std::string real = Real(llista, mapa);
    EscriuCadenaINI(nullptr, nullptr, nullptr, real);
    const auto linies = LlegeixLiniesFitxer(real);
    if (!linies) {
        InformaFitxerRelacionatNoTrobat(llista, mapa);
        return 1;
    }
    // With the option for auxiliary files the map itself is left out of the list, and the
    // references marked as layers are skipped further down.
    if (!(llista.Opcions & RELACIONATS_MAPA_NOMES_AUXILIARS) && AfegeixALlistaFitxersRelacionats(llista, mapa) != 0)
        return 2;
    NivellMesProfund nivell(llista);
    std::string seccio;
    bool vist_raster = false, vist_rgb = false, saltant = false;
    for (const std::string& linia : *linies) {
        if (EsCadenaEnBlanc(linia))
            continue;
        if (linia[0] == '[' && linia.find(']') != std::string::npos) {
            // The name is what lies between the brackets, at most 79 characters: in "[RASTER_1]"
            // the closing bracket is at 9, which gives the 8 characters of "RASTER_1".
            seccio = linia.substr(1, std::min<size_t>(linia.find(']') - 1, 79));
            saltant = false;
            if (llista.Opcions & RELACIONATS_SENSE_PRIMER_RASTER) {
                // The option leaves out the first section of each of these two names. The flags
                // remember that it has been seen, so a repeated section is read, and skipping
                // lasts until the next header.
                if (!vist_raster && seccio == "RASTER_1")
                    saltant = vist_raster = true;
                else if (!vist_rgb && seccio == "RASTER_RGB_1")
                    saltant = vist_rgb = true;
            }
            continue;
        }
        if (saltant)
            continue;
        const std::optional<ClauReferencia> clau = DonaClauReferenciaMapa(linia);
        if (!clau)
            continue;
        if (clau->Capa && (llista.Opcions & RELACIONATS_MAPA_NOMES_AUXILIARS))
            continue;
        std::string valor = linia.substr(clau->Longitud);
        ConversorsJocCarac.JocCaracTXTAPrograma(valor);
        if (CompletaCamiRelacionat(valor, mapa) != 0)
            continue;
        if (IgualsSenseMajusculesASCII(DonaExtensioDocument(valor), "dbf")) {
            int r = 0;
            if (clau->Nom == "TaulaSimbols=") {
                LlistaNomsCamps camps;
                r = DonaCampsSimbolsDBF(camps, valor, llista);
                if (r == 0)
                    r = CercaFitxersRelacionatsDBF(llista, valor, &camps);
            } else {
                r = CercaFitxersRelacionatsDBF(llista, valor, nullptr);
            }
            // A table that fails ends the map with an error, whereas a failure in another kind of
            // file, below, is passed over.
            if (r != 0 || llista.Perduda)
                return llista.Perduda ? 2 : 1;
        } else {
            CercaFitxersRelacionats(llista, valor);
            if (llista.Perduda)
                return 2;
        }
    }
    return 0;
}

int CercaFitxersRelacionatsHTML(LlistaFitxersRelacionats& llista, const std::string& pagina)
{
    if (llista.Perduda)
        return 1;
    if (EsALlistaFitxersRelacionats(llista, pagina))
        return 0;
    const auto linies = LlegeixLiniesFitxer(Real(llista, pagina));
    if (!linies) {
        InformaFitxerRelacionatNoTrobat(llista, pagina);
        return 1;
    }
    if (AfegeixALlistaFitxersRelacionats(llista, pagina) != 0)
        return 1;
    NivellMesProfund nivell(llista);
    // The links are gathered first and followed afterwards, so the page's text is no longer being
    // walked when the recursion opens other pages.
    std::vector<std::string> enllacos;
    RecorreEnllacosHTML(UneixLiniesHTML(*linies), [&](const std::string& valor) -> std::optional<std::string> {
        enllacos.push_back(valor);
        return std::nullopt;
    });
    for (std::string valor : enllacos) {
        if (EsEnllacNoLocal(valor))
            continue;
        if (valor.compare(0, 7, "file://") == 0)
            valor.erase(0, 7);
        ConversorsJocCarac.JocCaracANSIAPrograma(valor);
        // Normalising also removes an anchor and tests that the file can be read, so a link to a
        // missing file is skipped without a message.
        if (NormalitzaCamiRelacionat(valor, &pagina, llista.Taula) != 0 ||
            EsCamiSotaDirectorisLlista(valor, llista.Variables))
            continue;
        CercaFitxersRelacionats(llista, valor);
        if (llista.Perduda)
            return 1;
    }
    return 0;
}
