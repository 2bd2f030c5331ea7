/*
 * Reads the lineage of a record, texts per language and a list of process steps, from the sections
 * of a REL file, writes it back, and edits, compares and empties it in memory. Reading takes the
 * texts first and then appends one step per numbered PROCESS section. Writing clears the text
 * keys, numbers the steps of the wanted inheritance level from 1 and deletes the sections left
 * over. Parties and tolerances live in sub-sections of their step. EstatLlinatge is shared by all
 * lineages and tells AfegeixProcesDelPrograma whether it has already added a step.
 */
#include "docrel/llinatge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "dbf/param_rel.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

EstatLlinatgeT EstatLlinatge;

// After this call AfegeixProcesDelPrograma appends a new step at its next use, even if the last
// step of the list is the same.
void ReiniciaEstatLlinatge() { EstatLlinatge = EstatLlinatgeT{}; }

namespace {

constexpr const char* CLAU_STATEMENT = "LineageStatement";
constexpr const char* CLAU_FONTS = "DescripcioFonts";
constexpr const char* PREFIX_ORGANISME = ":ORGANISME_";
constexpr size_t MIDA_VALOR = 512;

std::string SeccioProces(const std::string& seccio, size_t n) { return ClauNumerada(seccio + ":PROCESS", n); }

void AvisaValorErroni(const std::string& valor, const std::string& clau, const std::string& seccio,
                      const std::string& fitxer)
{
    MostraMissatgeError(
        FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau.c_str(), seccio.c_str(), fitxer.c_str()));
}

// Deletes the party section and its online-resource sub-sections.
int EsborraSeccioOrganisme(const std::string& seccio, const std::string& fitxer)
{
    // Sub-sections are taken as numbered without gaps: the loop ends at the first number that has
    // no section. The party section itself goes last, once its sub-sections are gone.
    for (size_t r = 1; ExisteixSeccioINI(ClauNumerada(seccio + ":ONLINE_RESOURCE_", r), fitxer); ++r)
        if (EsborraSeccioREL(ClauNumerada(seccio + ":ONLINE_RESOURCE_", r), fitxer) != 0)
            return 1;
    return EsborraSeccioREL(seccio, fitxer);
}

// Deletes the parties of a step from number m on.
int EsborraOrganismesDesDe(const std::string& p, size_t m, const std::string& fitxer)
{
    for (; ExisteixSeccioINI(ClauNumerada(p + PREFIX_ORGANISME, m), fitxer); ++m)
        if (EsborraSeccioOrganisme(ClauNumerada(p + PREFIX_ORGANISME, m), fitxer) != 0)
            return 1;
    return 0;
}

// Shared by EscriuProces and EsProcesSenseClaus, so that both agree on which tolerances reach the
// file. NaN and infinity are refused along with negative values; zero is accepted.
bool EsToleranciaEscrivible(const ToleranciaProces& t)
{
    return !EsCadenaEnBlanc(t.name) && std::isfinite(t.value) && t.value >= 0;
}

// Tells only equal (0) from different (1) and gives no order. An unset text differs from an empty
// one, because an absent key and an empty key are different things in the file.
int ComparaTextos(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    return *a == *b ? 0 : 1;
}

// Both 0 and 9999 stand for a year that was not given.
bool EsAnyAmbData(int16_t any) { return any != 0 && any != 9999; }

// Expects a fresh step, since parties and tolerances are appended to what it already holds. With
// amb_organismes the parties come from numbered sub-sections; without it, from the single
// "organisation" key.
void LlegeixProces(ProcesLlinatge& proces, const std::string& p, const std::string& fitxer, bool amb_organismes)
{
    if (amb_organismes) {
        const std::string valor = LlegeixCadenaINI(p, "nOrganismes", "", MIDA_VALOR, fitxer);
        unsigned n = 0;
        char sobra = 0;
        if (!valor.empty()) {
            // The extra %c catches trailing text: "3" converts one item and is accepted, "3x"
            // converts two and "x" none, so both are reported and the count falls back to 0.
            if (std::sscanf(valor.c_str(), "%u%c", &n, &sobra) != 1) {
                AvisaValorErroni(valor, "nOrganismes", p, fitxer);
                n = 0;
            }
        }
        // The count never makes up parties: a number without its section is
        // no party.
        for (size_t m : DonaSeccionsNumeradesPresents(p + PREFIX_ORGANISME, n, fitxer)) {
            DadesOrganisme o;
            // A party that is not read properly is dropped, so positions in the list may differ
            // from the section numbers; EscriuProces numbers the parties again from 1.
            if (LlegeixOrganisme(o, ClauNumerada(p + PREFIX_ORGANISME, m), fitxer, INDEX_ROL_PROCESSADOR) ==
                ORGANISME_LLEGIT)
                proces.Organisme.push_back(std::move(o));
        }
    } else {
        // The older form holds just a name, which becomes one party with the processor role, so
        // the rest of the code has to deal only with the list.
        const std::optional<std::string> nom = LlegeixTextREL(p, "organisation", fitxer, MIDA_NOM_ORGANISME);
        if (nom && !nom->empty()) {
            DadesOrganisme o;
            o.role = INDEX_ROL_PROCESSADOR;
            o.OrganisationName = *nom;
            proces.Organisme.push_back(std::move(o));
        }
    }
    proces.history = LlegeixTextREL(p, "history", fitxer);
    proces.purpose = LlegeixTextREL(p, "purpose", fitxer);

    // The marker as default tells an absent key from an empty one. The interval is initialised in
    // both cases, so a step without the key still has a defined date.
    const std::string data = GPPS_QL(p, "date", MARCA_CLAU_INI_ABSENT, MIDA_VALOR, fitxer);
    InicialitzaIntervalDates(proces.date);
    if (data != MARCA_CLAU_INI_ABSENT) {
        size_t n = 0;
        LlegeixLlistaIntervalsDates(n, std::span<IntervalDataHora>(&proces.date, 1), data, p, "date", fitxer, 0);
    }

    const std::string t = p + ":TOLERANCE";
    // The "name" keys set how many tolerances there are; a "value" key numbered beyond them is not
    // looked at.
    const int nt = DonaNombreClausNumeradesINI(t, "name", fitxer, 0);
    for (int i = 1; i <= nt; ++i) {
        // Read whole: a cut text would read as another number.
        const std::string valor = GPPS_QL(t, ClauNumerada("value", static_cast<size_t>(i)), "", MIDA_VALOR, fitxer);
        const std::optional<double> v = LlegeixRealExacte(valor);
        // The first wrong value ends the list, and the tolerances read before it are kept. The
        // test is written as a negated >= so that NaN fails it too.
        if (!v || !(*v >= 0) || !std::isfinite(*v)) {
            AvisaValorErroni(valor, "value", t, fitxer);
            break;
        }
        ToleranciaProces tol;
        tol.value = *v;
        tol.name = LlegeixTextREL(t, ClauNumerada("name", static_cast<size_t>(i)), fitxer, MAX_NOM_TOLERANCIA + 1)
                       .value_or("");
        proces.Tolerance.push_back(std::move(tol));
    }
}

// Writes one step over whatever its section held before. Each part is followed by the removal of
// its surplus, so a step that has shrunk leaves no old parties or tolerances behind.
int EscriuProces(const ProcesLlinatge& proces, const std::string& p, const std::string& fitxer)
{
    if (!proces.Organisme.empty()) {
        if (EscriuValorREL(p, "nOrganismes", std::to_string(proces.Organisme.size()), fitxer) != 0)
            return 1;
        for (size_t m = 0; m < proces.Organisme.size(); ++m)
            EscriuOrganisme(proces.Organisme[m], ClauNumerada(p + PREFIX_ORGANISME, m + 1), fitxer,
                            INDEX_ROL_PROCESSADOR);
    } else if (EsborraClauREL(p, "nOrganismes", fitxer) != 0) {
        return 1;
    }
    // Clears the parties beyond the current ones: with 2 parties now and 4 in the file, numbers 3
    // and 4 go; with none, all from 1 on. The "organisation" key goes as well, so the single-name
    // form does not remain beside the sections.
    if (EsborraOrganismesDesDe(p, proces.Organisme.size() + 1, fitxer) != 0 ||
        EsborraClauREL(p, "organisation", fitxer) != 0 || EscriuTextREL(p, "history", proces.history, fitxer) != 0 ||
        EscriuTextREL(p, "purpose", proces.purpose, fitxer) != 0)
        return 1;
    std::string data;
    if (FormataLlistaIntervalsDates(data, std::span<const IntervalDataHora>(&proces.date, 1)) != 0)
        return 1;
    // A blank date is passed on as no value instead of as an empty text.
    if (EscriuValorREL(p, "date", EsCadenaEnBlanc(data) ? std::nullopt : std::optional<std::string>(data), fitxer) !=
        0)
        return 1;
    const std::string t = p + ":TOLERANCE";
    size_t n = 0;
    for (const ToleranciaProces& tol : proces.Tolerance) {
        // The reader stops at a blank name or a wrong value: such a
        // tolerance is left out and the later ones close up.
        if (!EsToleranciaEscrivible(tol))
            continue;
        // Counts only what is written, so the numbers have no gaps: of the tolerances A, one with
        // a blank name and C, A becomes number 1 and C number 2, and the keys from 3 on are
        // deleted below.
        ++n;
        if (EscriuTextREL(t, ClauNumerada("name", n), tol.name.substr(0, MAX_NOM_TOLERANCIA), fitxer) != 0 ||
            EscriuValorREL(t, ClauNumerada("value", n), FormataRealExacte(tol.value), fitxer) != 0)
            return 1;
    }
    // With no tolerance written the whole sub-section goes, and there is no need to delete its
    // keys one by one.
    if (n == 0)
        return EsborraSeccioREL(t, fitxer);
    if (EsborraClausNumeradesDesDeREL(t, "name", n + 1, fitxer) != 0 ||
        EsborraClausNumeradesDesDeREL(t, "value", n + 1, fitxer) != 0)
        return 1;
    return 0;
}

}  // namespace

// True when EscriuProces would have nothing to write for this step. A history or purpose that is
// set but empty still counts as a key, whereas a tolerance the writer would leave out does not.
bool EsProcesSenseClaus(const ProcesLlinatge& proces)
{
    if (!proces.Organisme.empty() || proces.history || proces.purpose ||
        std::any_of(proces.Tolerance.begin(), proces.Tolerance.end(), EsToleranciaEscrivible))
        return false;
    std::string data;
    // A date that cannot be formatted does not make the step empty: the step goes on to
    // EscriuProces, which meets the same failure and reports it to its caller.
    return FormataLlistaIntervalsDates(data, std::span<const IntervalDataHora>(&proces.date, 1)) == 0 &&
           EsCadenaEnBlanc(data);
}

void LlegeixLlinatge(Llinatge& llinatge, const std::string& fitxer, const IdiomesMetaDades& idiomes, unsigned flags)
{
    LlegeixLlinatgeSeccio(llinatge, SECCIO_LLINATGE, fitxer, idiomes, flags);
}

// Fills the texts of each language slot that has a code; slots with a blank code keep what they
// held. If memory runs out here the steps are not read at all.
void LlegeixLlinatgeSeccio(Llinatge& llinatge, const std::string& seccio, const std::string& fitxer,
                           const IdiomesMetaDades& idiomes, unsigned flags)
{
    try {
        for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
            if (EsCadenaEnBlanc(idiomes[i].codi))
                continue;
            const std::string sufix = DonaSufixIdiomaREL(idiomes[i].codi, i, flags);
            llinatge.LineageStatement[i] = LlegeixTextREL(seccio, CLAU_STATEMENT + sufix, fitxer);
            llinatge.DescripcioFonts[i] = LlegeixTextREL(seccio, CLAU_FONTS + sufix, fitxer);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return;
    }
    LlegeixProcessosLlinatge(llinatge, seccio, fitxer);
}

// Appends to the steps already in the list without clearing it, so a caller that wants only those
// of the file must pass an empty list.
void LlegeixProcessosLlinatge(Llinatge& llinatge, const std::string& seccio, const std::string& fitxer)
{
    try {
        const int n = DonaNombreSeccionsNumeradesINI(seccio + ":PROCESS", fitxer);
        // Party sections are expected from metadata version 4.3 on: 4.2 gives false, while 4.3 and
        // 5.0 give true.
        const bool amb_organismes =
            DonaVersMetaDades(fitxer) > 4 || (DonaVersMetaDades(fitxer) == 4 && DonaSubVersMetaDades(fitxer) >= 3);
        for (int i = 1; i <= n; ++i) {
            // Too many sections raise an internal error, but the first MAX_PROCESSOS_LLINATGE
            // steps are kept.
            if (static_cast<size_t>(i) > MAX_PROCESSOS_LLINATGE) {
                MostraErrorIntern(__LINE__, "llinatge");
                break;
            }
            // Each step is built apart and moved into the list when complete, so running out of
            // memory halfway never leaves a half-read step in it.
            ProcesLlinatge proces;
            LlegeixProces(proces, SeccioProces(seccio, static_cast<size_t>(i)), fitxer, amb_organismes);
            llinatge.Process.push_back(std::move(proces));
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
}

int EscriuLlinatge(const Llinatge& llinatge, const std::string& fitxer, const IdiomesMetaDades& idiomes,
                   unsigned flags)
{
    return EscriuLlinatgeSeccio(llinatge, SECCIO_LLINATGE, fitxer, idiomes, flags);
}

// Writes the texts and then the steps that belong to the record itself; whatever was inherited
// from another level stays out of its file.
int EscriuLlinatgeSeccio(const Llinatge& llinatge, const std::string& seccio, const std::string& fitxer,
                         const IdiomesMetaDades& idiomes, unsigned flags)
{
    try {
        // The keys of all suffixes are removed first, because the loop below writes only set texts
        // of languages with a code. A text that has since been unset or become inherited would
        // otherwise stay in the file.
        for (const char* clau : {CLAU_STATEMENT, CLAU_FONTS})
            for (const char* sufix : {"", "_cat", "_spa", "_eng", "_alt"})
                if (EsborraClauREL(seccio, std::string(clau) + sufix, fitxer) != 0)
                    return 1;
        for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
            if (EsCadenaEnBlanc(idiomes[i].codi))
                continue;
            const std::string sufix = DonaSufixIdiomaREL(idiomes[i].codi, i, flags);
            if (llinatge.NivellHerenciaLineageStatement == 0 && llinatge.LineageStatement[i] &&
                EscriuTextREL(seccio, CLAU_STATEMENT + sufix, llinatge.LineageStatement[i], fitxer) != 0)
                return 1;
            if (llinatge.NivellHerenciaDescripcioFonts == 0 && llinatge.DescripcioFonts[i] &&
                EscriuTextREL(seccio, CLAU_FONTS + sufix, llinatge.DescripcioFonts[i], fitxer) != 0)
                return 1;
        }
        // Level 0 picks the record's own steps.
        return EscriuProcessosLlinatge(llinatge, seccio, fitxer, 0);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Writes the steps whose inheritance level is nivell, renumbered from 1. With levels 0, 1, 0 in
// the list and nivell 0, the first and third steps become sections 1 and 2; if the file had 4
// sections, 3 and 4 are then deleted.
int EscriuProcessosLlinatge(const Llinatge& llinatge, const std::string& seccio, const std::string& fitxer,
                            uint8_t nivell)
{
    try {
        size_t n = 0;
        for (const ProcesLlinatge& proces : llinatge.Process) {
            // A step without keys is passed over before it is counted, since its number would have
            // nothing behind it in the file.
            if (proces.NivellHerencia != nivell || EsProcesSenseClaus(proces))
                continue;
            // Same limit as in the reader, which would not take in further steps. The steps
            // already written stay and the cleanup below still runs.
            if (n >= MAX_PROCESSOS_LLINATGE) {
                MostraErrorIntern(__LINE__, "llinatge");
                break;
            }
            ++n;
            if (EscriuProces(proces, SeccioProces(seccio, n), fitxer) != 0)
                return 1;
        }
        const int total = DonaNombreSeccionsNumeradesINI(seccio + ":PROCESS", fitxer);
        // The count is held at 0 or more before the cast: a negative one would turn into a huge
        // size_t and the loop would hardly end.
        for (size_t j = n + 1; j <= static_cast<size_t>(std::max(total, 0)); ++j) {
            const std::string p = SeccioProces(seccio, j);
            // The tolerances and parties are sections in their own right, so deleting the step's
            // section does not remove them.
            if (EsborraSeccioREL(p, fitxer) != 0 || EsborraSeccioREL(p + ":TOLERANCE", fitxer) != 0 ||
                EsborraOrganismesDesDe(p, 1, fitxer) != 0)
                return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Null arguments leave their part of the step unset. The step is completed before it is added, so
// after a failure the list is as it was.
int AfegeixProcesLlinatge(Llinatge& llinatge, const DadesOrganisme* organisme, const char* programa,
                          const char* proposit, const IntervalDataHora* data)
{
    try {
        ProcesLlinatge proces;
        if (organisme && AfegeixOrganismeALlista(proces.Organisme, *organisme) != 0)
            return 1;
        if (programa)
            proces.history = std::string(programa);
        if (proposit)
            proces.purpose = std::string(proposit);
        if (data)
            proces.date = *data;
        llinatge.Process.push_back(std::move(proces));
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Records what the running program has done. What the caller does not give is filled in: the
// user's organisation, the program name, a purpose text taken from the program file and the
// current time.
int AfegeixProcesDelPrograma(Llinatge& llinatge, const DadesOrganisme* organisme, const char* programa,
                             const char* proposit, const IntervalDataHora* data)
{
    try {
        const DadesOrganisme part = organisme ? *organisme : DonaOrganismeUsuari("", INDEX_ROL_PROCESSADOR);
        std::optional<std::string> text_programa;
        if (programa) {
            text_programa = programa;
        } else {
            std::string nom = NomPrograma;
            PosaEntreCometesSiTeEspais(nom);
            text_programa = nom;
        }
        std::optional<std::string> text_proposit;
        if (proposit) {
            text_proposit = proposit;
        } else if (!NomPrograma.empty()) {
            std::string cami = DirectoriPrograma.empty() ? NomPrograma : DirectoriPrograma + "\\" + NomPrograma;
            std::string t = DonaMissatgePrivatDeFitxer(0, 10001, cami, 1);
            if (!t.empty())
                text_proposit = t;
        }
        IntervalDataHora quan;
        if (data) {
            quan = *data;
        } else {
            InicialitzaIntervalDates(quan);
            DonaDataHoraActual(quan.Inici);
        }

        // A repeat of the last step only moves its date. Two calls with the same organisation,
        // program "A" and purpose "B" leave one step with the date of the second. The flag keeps a
        // last step that was merely read from a file from being redated before this function has
        // added any.
        if (EstatLlinatge.PasProcesRegistrat && !llinatge.Process.empty()) {
            ProcesLlinatge& darrer = llinatge.Process.back();
            const bool mateixa_part =
                (darrer.Organisme.empty() && !organisme) ||
                (darrer.Organisme.size() == 1 && organisme && ComparaOrganismes(darrer.Organisme[0], *organisme, 0) == 0);
            const std::optional<std::string> donat_programa =
                programa ? std::optional<std::string>(programa) : std::nullopt;
            const std::optional<std::string> donat_proposit =
                proposit ? std::optional<std::string>(proposit) : std::nullopt;
            if (mateixa_part && ComparaTextos(darrer.history, donat_programa) == 0 &&
                ComparaTextos(darrer.purpose, donat_proposit) == 0) {
                darrer.date = quan;
                return 0;
            }
        }
        if (AfegeixProcesLlinatge(llinatge, &part, text_programa ? text_programa->c_str() : nullptr,
                                  text_proposit ? text_proposit->c_str() : nullptr, &quan) != 0)
            return 1;
        // Set only once the step is really in the list, so a failed call does not make the next
        // one look for a repeat.
        EstatLlinatge.PasProcesRegistrat = true;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Adds a blank step for later editing; index points to it only when the result is 0 and is
// otherwise left alone.
int AfegeixProcesBuitLlinatge(Llinatge& llinatge, size_t& index)
{
    try {
        ProcesLlinatge proces;
        InicialitzaIntervalDates(proces.date);
        llinatge.Process.push_back(std::move(proces));
        index = llinatge.Process.size() - 1;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Returns 0 when steps remain, 1 when the last one was deleted and 2 when there was nothing to
// delete; here 1 is not a failure. Afterwards index is valid for the remaining list, or 0 if there
// is none.
int EsborraProcesLlinatge(Llinatge* llinatge, size_t& index)
{
    if (!llinatge || llinatge->Process.empty() || index >= llinatge->Process.size()) {
        index = 0;
        return 2;
    }
    llinatge->Process.erase(llinatge->Process.begin() + static_cast<std::ptrdiff_t>(index));
    if (llinatge->Process.empty()) {
        index = 0;
        return 1;
    }
    // The index stays in place and so names the following step, unless the deleted one was at the
    // end: deleting index 2 of 3 gives index 1.
    if (index >= llinatge->Process.size())
        index = llinatge->Process.size() - 1;
    return 0;
}

// A tolerance whose name stays blank is kept in memory but skipped by EscriuProces.
int AfegeixToleranciaBuida(ProcesLlinatge& proces, size_t& index)
{
    try {
        proces.Tolerance.emplace_back();
        index = proces.Tolerance.size() - 1;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Follows the same result codes and index rule as EsborraProcesLlinatge, so a caller can treat
// both lists alike.
int EsborraTolerancia(ProcesLlinatge* proces, size_t& index)
{
    if (!proces || proces->Tolerance.empty() || index >= proces->Tolerance.size()) {
        index = 0;
        return 2;
    }
    proces->Tolerance.erase(proces->Tolerance.begin() + static_cast<std::ptrdiff_t>(index));
    if (proces->Tolerance.empty()) {
        index = 0;
        return 1;
    }
    if (index >= proces->Tolerance.size())
        index = proces->Tolerance.size() - 1;
    return 0;
}

// Acts on the last step only, so it has to be called after that step has been added; with no steps
// it does nothing and returns 0. The value is not checked here, and a negative one would later be
// left out by the writer.
int PosaToleranciaPrecisio(Llinatge& llinatge, double valor)
{
    if (llinatge.Process.empty())
        return 0;
    try {
        ProcesLlinatge& darrer = llinatge.Process.back();
        // The new tolerance replaces those the step had instead of joining them.
        darrer.Tolerance.clear();
        darrer.Tolerance.push_back({"Precision", valor});
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Marks the steps as coming from the given level. With any level but 0, EscriuLlinatgeSeccio no
// longer writes them.
void PosaNivellHerenciaProcessos(Llinatge& llinatge, uint8_t nivell)
{
    for (ProcesLlinatge& p : llinatge.Process)
        p.NivellHerencia = nivell;
}

int AfegeixProcessosLlinatge(const Llinatge& font, Llinatge& desti)
{
    try {
        // Copied first because font and desti may be the same object, and a vector cannot insert a
        // range of its own elements.
        const std::vector<ProcesLlinatge> copia = font.Process;
        desti.Process.insert(desti.Process.end(), copia.begin(), copia.end());
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Lays the set texts of font over desti. Unset ones change nothing: "a", "b" overlaid with unset,
// "c" gives "a", "c". For an exact copy the plain assignment is needed instead.
int DuplicaTextosIdiomes(TextosIdiomes& desti, const TextosIdiomes& font)
{
    try {
        for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i)
            if (font[i])
                desti[i] = font[i];
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int CopiaLlinatge(Llinatge& desti, const Llinatge& font)
{
    try {
        desti = font;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int CopiaLlinatgeAmbResultat(Llinatge& desti, const Llinatge& font) { return CopiaLlinatge(desti, font); }

int CopiaProcesLlinatge(ProcesLlinatge& desti, const ProcesLlinatge& font)
{
    try {
        desti = font;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Returns 0 when equal and 1 when not. Parties and tolerances are compared by position, so the
// same ones in another order make the steps different.
int ComparaProcessosLlinatge(const ProcesLlinatge& a, const ProcesLlinatge& b, unsigned flags)
{
    if (a.Organisme.size() != b.Organisme.size())
        return 1;
    for (size_t i = 0; i < a.Organisme.size(); ++i)
        if (ComparaOrganismes(a.Organisme[i], b.Organisme[i], 0) != 0)
            return 1;
    if (ComparaTextos(a.history, b.history) || ComparaTextos(a.purpose, b.purpose) ||
        ComparaIntervalsDates(a.date, b.date) != 0)
        return 1;
    if (a.Tolerance.size() != b.Tolerance.size())
        return 1;
    // Values must match exactly, with no margin; a NaN makes a step differ even from its own copy.
    for (size_t i = 0; i < a.Tolerance.size(); ++i)
        if (a.Tolerance[i].name != b.Tolerance[i].name || !(a.Tolerance[i].value == b.Tolerance[i].value))
            return 1;
    if (!(flags & LLINATGE_SENSE_NIVELL_HERENCIA) && a.NivellHerencia != b.NivellHerencia)
        return 1;
    return 0;
}

// The flags reach only the comparison of steps: the inheritance levels of the two texts are
// compared whatever the flags say.
int ComparaLlinatges(const Llinatge& a, const Llinatge& b, unsigned flags)
{
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i)
        if (ComparaTextos(a.LineageStatement[i], b.LineageStatement[i]) ||
            ComparaTextos(a.DescripcioFonts[i], b.DescripcioFonts[i]))
            return 1;
    if (a.NivellHerenciaLineageStatement != b.NivellHerenciaLineageStatement ||
        a.NivellHerenciaDescripcioFonts != b.NivellHerenciaDescripcioFonts || a.Process.size() != b.Process.size())
        return 1;
    for (size_t i = 0; i < a.Process.size(); ++i)
        if (ComparaProcessosLlinatge(a.Process[i], b.Process[i], flags) != 0)
            return 1;
    return 0;
}

bool SonLlinatgesDiferents(const Llinatge& a, const Llinatge& b, unsigned flags)
{
    return ComparaLlinatges(a, b, flags) != 0;
}

// Looks for content instead of keys: an empty history, which EsProcesSenseClaus takes as something
// to write, is no data here.
int EsProcesAmbDades(const ProcesLlinatge* proces)
{
    if (!proces)
        return 0;
    for (const DadesOrganisme& o : proces->Organisme)
        if (EsOrganismeAmbDades(&o))
            return 1;
    if ((proces->history && !proces->history->empty()) || (proces->purpose && !proces->purpose->empty()))
        return 1;
    // Only the years decide; a date with a month or a day but no year counts as not given.
    if (EsAnyAmbData(proces->date.Inici.AnyData) || EsAnyAmbData(proces->date.Final.AnyData))
        return 1;
    // A single tolerance counts as data, even one with a blank name.
    return proces->Tolerance.empty() ? 0 : 1;
}

// A slot below NOMBRE_IDIOMES_METADADES limits the search to the texts of that language; any
// larger value covers them all. The steps have no language and are looked at in either case.
int EsLlinatgeAmbDades(const Llinatge* llinatge, size_t slot)
{
    if (!llinatge)
        return 0;
    auto amb_text = [](const std::optional<std::string>& t) { return t && !t->empty(); };
    for (size_t i = 0; i < NOMBRE_IDIOMES_METADADES; ++i) {
        if (slot < NOMBRE_IDIOMES_METADADES && i != slot)
            continue;
        if (amb_text(llinatge->LineageStatement[i]) || amb_text(llinatge->DescripcioFonts[i]))
            return 1;
    }
    for (const ProcesLlinatge& p : llinatge->Process)
        if (EsProcesAmbDades(&p))
            return 1;
    return 0;
}

void AlliberaProcesLlinatge(ProcesLlinatge& proces)
{
    // The resources of each party are released while the list still holds it; the clear below
    // comes after. The date and the inheritance level of the step are left as they were.
    for (DadesOrganisme& o : proces.Organisme)
        AlliberaRecursosOrganisme(&o);
    proces.Organisme.clear();
    proces.history.reset();
    proces.purpose.reset();
    proces.Tolerance.clear();
}

void AlliberaProcessosLlinatge(Llinatge& llinatge) { llinatge.Process.clear(); }

// Empties the texts and the steps but keeps the inheritance levels of the texts, so a caller that
// reuses the object must set those itself.
void AlliberaLlinatge(Llinatge& llinatge)
{
    llinatge.LineageStatement = {};
    llinatge.DescripcioFonts = {};
    AlliberaProcessosLlinatge(llinatge);
}
