/*
 * Reads and writes the keywords of a layer in the identification section, and converts topic
 * categories to and from text. A keyword is either free, with its texts in the file, or tied by
 * keyword_id to a record of the suite or user thesaurus, which then supplies the Catalan, Spanish
 * and English texts. LlegeixParaulesClau first loads the keyword types, then opens both thesauri
 * and goes through the numbers present; EscriuParaulesClau renumbers the list from 1 and clears
 * leftovers. The type table is kept for the open batch, so later layers copy it instead of reading
 * it again. Table failures are collected as flags in the result and do not stop the reading.
 */
#include "docrel/paraules_clau.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "docrel/codis.h"
#include "docrel/lot_metadades.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// One more than the longest text, so the limit is 254 characters; CellaRetallada applies the same
// limit to thesaurus cells.
constexpr size_t MIDA_PARAULA_CLAU = 255;
constexpr size_t MIDA_VALOR = 64;

// A missing key comes back as an empty string, which the callers take as "not given".
std::string Llegeix(const std::string& clau, const std::string& fitxer)
{
    return LlegeixCadenaINI(SECCIO_IDENTIFICACIO, clau, "", MIDA_VALOR, fitxer);
}

// A whole decimal integer, blanks at either end aside.
std::optional<long> EnterDecimal(std::string text)
{
    TreuBlancsExtrems(text);
    // Needed because strtol on an empty string gives 0 and stops at the terminator, which the test
    // below would accept as a valid zero.
    if (text.empty())
        return std::nullopt;
    char* fi = nullptr;
    const long valor = std::strtol(text.c_str(), &fi, 10);
    // Unlike a scan that ignores what follows the digits, anything left over refuses the text: "
    // 12 " gives 12, "12a" gives none.
    if (*fi != '\0')
        return std::nullopt;
    return valor;
}

// The languages that have their own column in the thesauri. Texts in other languages are kept in
// the file even for a thesaurus keyword.
bool EsCodiPropi(const std::string& codi) { return codi == "cat" || codi == "spa" || codi == "eng"; }

// The language suffix goes between the name and the number, so suffix "_cat" with number 3 makes
// keyword_cat3.
std::string ClauParaula(const IdiomesMetaDades& idiomes, size_t slot, size_t n, unsigned flags)
{
    return ClauNumerada("keyword" + DonaSufixIdiomaREL(idiomes[slot].codi, slot, flags), n);
}

// The keyword types as the open batch of metadata work loaded them: every
// value of the table is read cell by cell, once per batch and not per layer.
struct TipusParaulaClauDelLot {
    uint64_t lot = 0;  // 0 none
    std::string camp_nom;
    IdentificacioCapa tipus;  // without a type table: it could not be loaded
};
// Made at first use and never destroyed: nothing at start or exit for it.
TipusParaulaClauDelLot& DonaTipusDelLot()
{
    static TipusParaulaClauDelLot* const TipusDelLot = new TipusParaulaClauDelLot;
    return *TipusDelLot;
}

void CopiaTaulaTipusParaulaClau(const IdentificacioCapa& font, IdentificacioCapa& desti)
{
    // Takes over only the members of the type table and leaves the keywords of the destination
    // alone. It serves both ways, from a record into the batch store and from the store into a
    // record.
    desti.TaulaTipusParaulaClau = font.TaulaTipusParaulaClau;
    desti.ValorsTipusParaulaClau = font.ValorsTipusParaulaClau;
    desti.MidaFilaTipusParaulaClau = font.MidaFilaTipusParaulaClau;
    desti.IndexCampIdTipus = font.IndexCampIdTipus;
    desti.IndexCampNomTipus = font.IndexCampNomTipus;
}

TaulaDBF ObreTaulaAuxiliar(const char* nom)
{
    // The callback gives a null table when no path is found or the access check fails, so callers
    // test the pointer and decide for themselves whether the absence is an error.
    return ObreTaulaReferenciaDelLot(nom, [nom]() -> TaulaDBF {
        const std::string cami = TrobaFitxerAuxiliar(nom, DirectoriPrograma);
        if (cami.empty() || ComprovaAccesFitxer(cami, 4) != 0)
            return nullptr;
        return ObreTaulaDBF(cami);
    });
}

// The record of the thesaurus whose first field holds the identifier, by
// binary search over the records sorted by that field; -1 when none.
int64_t CercaParaulaClau(DescriptorTaulaDBF& taula, uint32_t id)
{
    // Must come first: the code below uses field 0 and subtracts 1 from the record count.
    if (taula.ncamps == 0 || taula.nRegistres == 0)
        return -1;
    const int amplada = taula.Camp[0].BytesPerCamp;
    // Right-aligning the number to the field width makes the byte comparison agree with numeric
    // order: as plain text "42" sorts after "137", but padded to the same width its leading blank
    // sorts before the digit.
    const std::string cercat = FormataCadena("%*lu", amplada, static_cast<unsigned long>(id));
    // Signed, because alt drops to -1 when the identifier would come before record 0, and that is
    // what ends the loop.
    int64_t baix = 0, alt = static_cast<int64_t>(taula.nRegistres) - 1;
    // The first probe is the record with the identifier's own number, or the last record if that
    // is smaller: id 42 in 500 records starts at 42, id 1000005 in 300 records at 299. Later
    // probes halve the interval.
    int64_t mig = std::min<int64_t>(id, alt);
    std::string cella;
    while (baix <= alt) {
        // An unreadable cell ends the search as "not found", since without it there is no telling
        // which half to follow.
        if (LlegeixCellaDBF(taula, 0, static_cast<uint32_t>(mig), cella) != 1)
            return -1;
        const int c = cella.compare(cercat);
        if (c == 0)
            return mig;
        if (c < 0)
            baix = mig + 1;
        else
            alt = mig - 1;
        mig = baix + (alt - baix) / 2;
    }
    return -1;
}

std::string CellaRetallada(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre)
{
    std::string cella;
    // A column index past the table gives empty text, so a missing language column costs only that
    // text and not the whole keyword.
    if (camp >= taula.ncamps || LlegeixCellaDBF(taula, camp, registre, cella) != 1)
        return {};
    TreuBlancsExtrems(cella);
    if (cella.size() > MIDA_PARAULA_CLAU - 1)
        cella.resize(MIDA_PARAULA_CLAU - 1);
    return cella;
}

}  // namespace

// Rounds up to the next multiple of 7 strictly above n, so there is always room for one more: 0
// and 6 give 7, 7 gives 14.
size_t DonaCapacitatParaulesClau(size_t n) { return n / 7 * 7 + 7; }

std::vector<ParaulaClau> DuplicaParaulesClau(size_t& n_out, size_t& capacitat_out, size_t n, size_t capacitat,
                                             const std::vector<ParaulaClau>* font)
{
    // Zeroed before anything else so that the early returns and the memory failure agree with the
    // empty list they give back.
    n_out = capacitat_out = 0;
    if (capacitat == 0 || !font)
        return {};
    try {
        std::vector<ParaulaClau> copia;
        copia.reserve(capacitat);
        // The smallest of the three limits rules: n 5, capacity 3 and a source of 4 copy 3
        // keywords, and n_out then reports 3.
        for (size_t i = 0; i < n && i < font->size() && i < capacitat; ++i)
            copia.push_back((*font)[i]);
        n_out = copia.size();
        capacitat_out = capacitat;
        return copia;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return {};
    }
}

void AlliberaTaulaTipusParaulaClau(IdentificacioCapa& id)
{
    // The column indices and the row width are left as they were, so they mean something only
    // while the table is held.
    id.TaulaTipusParaulaClau.reset();
    id.ValorsTipusParaulaClau.clear();
}

// Leaves the record with either the complete type table or none. The rows come from the batch
// store if it was filled for this batch and language, otherwise from the table itself.
int ObreTaulaTipusParaulaClau(IdentificacioCapa& id, bool mostra)
{
    AlliberaTaulaTipusParaulaClau(id);
    const uint64_t lot = DonaLotMetaDadesObert();
    // The column depends on the interface language, so its name is part of what identifies the
    // stored copy: after a change of language within a batch the table is read again.
    const std::string camp_nom = TriaTextSegonsIdioma("TIPUS_CA", "TIPUS_ES", "TIPUS_US");
    // Also true when the stored outcome is a failure; the missing table inside the store tells the
    // two apart.
    const bool del_lot = lot != 0 && DonaTipusDelLot().lot == lot && DonaTipusDelLot().camp_nom == camp_nom;
    auto falla = [&](bool recorda = true) {
        AlliberaTaulaTipusParaulaClau(id);
        // A failure is remembered too, so the next layer of the batch does not try the table
        // again. Running out of memory passes false, because it says nothing about the table and a
        // later call may succeed.
        if (recorda && lot != 0 && !del_lot) {
            DonaTipusDelLot().tipus.TaulaTipusParaulaClau.reset();
            DonaTipusDelLot().lot = lot;
            DonaTipusDelLot().camp_nom = camp_nom;
        }
        if (mostra)
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, TAULA_TIPUS_PARAULA_CLAU));
        return PARAULES_CLAU_ERRONI;
    };
    try {
        if (del_lot) {
            if (!DonaTipusDelLot().tipus.TaulaTipusParaulaClau)
                return falla();
            CopiaTaulaTipusParaulaClau(DonaTipusDelLot().tipus, id);
            return 0;
        }
        TaulaDBF taula = ObreTaulaAuxiliar(TAULA_TIPUS_PARAULA_CLAU);
        if (!taula)
            return falla();
        const uint16_t i_id = DonaIndexCampDBF(*taula, -1, "ID_TIPUS");
        const uint16_t i_nom = DonaIndexCampDBF(*taula, -1, camp_nom);
        // An index at or past the field count means that the table lacks the column. Both columns
        // are required.
        if (i_id >= taula->ncamps || i_nom >= taula->ncamps)
            return falla();
        // Rows are gathered in a local list and moved into the record only once all have been
        // read, so a failure half way leaves no partial list.
        std::vector<std::array<std::string, 2>> valors;
        for (uint32_t r = 0; r < taula->nRegistres; ++r) {
            std::string a, b;
            if (LlegeixCellaDBF(*taula, i_id, r, a) != 1 || LlegeixCellaDBF(*taula, i_nom, r, b) != 1)
                return falla();
            // Only the end blanks go. An identifier may keep leading ones, which is why
            // LlegeixParaulesClau trims both sides before comparing.
            TreuBlancsFinals(a);
            TreuBlancsFinals(b);
            valors.push_back({a, b});
        }
        id.IndexCampIdTipus = i_id;
        id.IndexCampNomTipus = i_nom;
        // Has to be worked out before the descriptor is moved from below, since it needs the field
        // widths.
        id.MidaFilaTipusParaulaClau = taula->Camp[i_id].BytesPerCamp + taula->Camp[i_nom].BytesPerCamp + 2;
        id.ValorsTipusParaulaClau = std::move(valors);
        id.TaulaTipusParaulaClau = std::move(*taula);
        // With no batch open nothing is stored, and each call reads the table again.
        if (lot != 0) {
            DonaTipusDelLot().lot = lot;
            DonaTipusDelLot().camp_nom = camp_nom;
            CopiaTaulaTipusParaulaClau(id, DonaTipusDelLot().tipus);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return falla(false);
    }
}

int LlegeixParaulesClau(const std::string& fitxer, MetaDadesCapa& md, unsigned flags)
{
    IdentificacioCapa& id = md.Identificacio;
    const IdiomesMetaDades& idiomes = md.InfoMD.MDIdiom;
    // Cleared before the count is checked, so an error return does not leave the keywords of an
    // earlier read.
    id.keywords.clear();
    const std::string text_n = LlegeixCadenaINI(SECCIO_IDENTIFICACIO, "n_keywords", "0", MIDA_VALOR, fitxer);
    const std::optional<long> n = EnterDecimal(text_n);
    // Nothing else is read when the count is wrong. A missing key reads as "0" and is not an
    // error.
    if (!n || *n < 0) {
        MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, text_n.c_str(), "n_keywords",
                                       SECCIO_IDENTIFICACIO, fitxer.c_str()));
        return PARAULES_CLAU_ERRONI;
    }
    // Returns before a table is opened, so a layer without keywords gets no message about missing
    // tables.
    if (*n == 0)
        return 0;
    int r = 0;
    try {
        // A number that none of the keyword's keys holds gives a keyword
        // without text, which is dropped.
        static constexpr std::string_view CLAUS[] = {"keyword",     "keyword_cat", "keyword_spa", "keyword_eng",
                                                     "keyword_alt", "keyword_id",  "keyword_type"};
        const std::vector<size_t> numeros =
            DonaClausNumeradesPresents(SECCIO_IDENTIFICACIO, CLAUS, static_cast<uint64_t>(*n), fitxer);
        id.keywords.reserve(DonaCapacitatParaulesClau(numeros.size()));
        // Failing to get the types is recorded but the keywords are still read; their type numbers
        // are then accepted unchecked.
        r |= ObreTaulaTipusParaulaClau(id, true);
        TaulaDBF suite = ObreTaulaAuxiliar(TAULA_PARAULES_CLAU_SUITE);
        if (!suite) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, TAULA_PARAULES_CLAU_SUITE));
            r |= PARAULES_CLAU_ERRONI;
        }
        // The user thesaurus is optional: its absence is mentioned only when a keyword refers to
        // it, whereas a missing suite thesaurus is reported at once and sets the error flag.
        TaulaDBF usuari = ObreTaulaAuxiliar(TAULA_PARAULES_CLAU_USUARI);
        // The column positions below are looked up once and used for both thesauri, so a user
        // table with another structure would yield cells of the wrong columns. It is reported and
        // ignored.
        if (suite && usuari && ComparaTaulesDBF(suite.get(), usuari.get(), COMPARA_DBF_ESTRUCTURA) != 0) {
            MostraMissatgeInformacio(stb(0, msg::Taula_usuari_paraules_clau_incorrecta) + " " + stb(1, msg::Ignorat));
            usuari.reset();
        }
        const DescriptorTaulaDBF* referencia = suite ? suite.get() : usuari.get();
        uint16_t i_origen = 0xFFFF, i_ca = 0xFFFF, i_es = 0xFFFF, i_us = 0xFFFF;
        if (referencia) {
            i_origen = DonaIndexCampDBF(*referencia, -1, "ORIGEN");
            i_ca = DonaIndexCampDBF(*referencia, -1, "KEYWORD_CA");
            i_es = DonaIndexCampDBF(*referencia, -1, "KEYWORD_ES");
            i_us = DonaIndexCampDBF(*referencia, -1, "KEYWORD_US");
        }
        // The suffix flag is passed on for the first language only when that slot has a language
        // code.
        const bool sufix0 = (flags & SUFIX_PRIMER_IDIOMA) && !EsCadenaEnBlanc(idiomes[0].codi);
        for (size_t i : numeros) {
            ParaulaClau p;
            // Read for thesaurus keywords too. The loop over languages further down replaces it
            // when the first language is one of the three with a column, and leaves it in place
            // otherwise.
            p.keyword[0] = LlegeixTextREL(SECCIO_IDENTIFICACIO, ClauParaula(idiomes, 0, i, sufix0 ? flags : 0), fitxer,
                                          MIDA_PARAULA_CLAU)
                               .value_or("");
            std::string tipus = Llegeix(ClauNumerada("keyword_type", i), fitxer);
            if (!tipus.empty()) {
                TreuBlancsExtrems(tipus);
                if (const std::optional<long> t = EnterDecimal(tipus)) {
                    // Without a type table there is nothing to check against, so the number is
                    // kept. With one, a type that is not listed becomes 0, not given. The
                    // comparison is between texts: "05" does not match a listed "5".
                    bool valid = !id.TaulaTipusParaulaClau;
                    for (const auto& fila : id.ValorsTipusParaulaClau) {
                        std::string id_tipus = fila[0];
                        valid = valid || TreuBlancsExtrems(id_tipus) == tipus;
                    }
                    p.keyword_type = valid ? static_cast<int32_t>(*t) : 0;
                }
            }
            const std::optional<long> id_paraula = EnterDecimal(Llegeix(ClauNumerada("keyword_id", i), fitxer));
            // A missing, malformed or non-positive identifier means a free keyword, whose other
            // languages come from the file under their own suffixes.
            if (!id_paraula || *id_paraula <= 0) {
                for (size_t s = 1; s < NOMBRE_IDIOMES_METADADES; ++s)
                    if (!EsCadenaEnBlanc(idiomes[s].codi))
                        p.keyword[s] = LlegeixTextREL(SECCIO_IDENTIFICACIO, ClauParaula(idiomes, s, i, flags), fitxer,
                                                      MIDA_PARAULA_CLAU)
                                           .value_or("");
            } else {
                const uint32_t ident = static_cast<uint32_t>(*id_paraula);
                // The boundary itself belongs to the suite: 1000000 is looked up there and 1000001
                // in the user thesaurus.
                const bool es_usuari = ident > PRIMER_ID_TESAURE_USUARI;
                DescriptorTaulaDBF* taula = es_usuari ? usuari.get() : suite.get();
                // A keyword whose thesaurus is not open, or whose record is not found below, is
                // reported and left out without changing r. A result of 0 therefore does not mean
                // that every keyword was kept.
                if (!taula) {
                    MostraMissatgeError(FormataStb(es_usuari ? msg::Paraula_clau_tesaure_usuari_inaccessible_ld
                                                             : msg::Paraula_clau_tesaure_Orvalis_inaccessible_ld,
                                                   static_cast<long>(ident)));
                    continue;
                }
                const int64_t registre = CercaParaulaClau(*taula, ident);
                if (registre < 0) {
                    MostraMissatgeError(FormataStb(es_usuari ? msg::Paraula_clau_tesaure_usuari_no_trobada_ld
                                                             : msg::Paraula_clau_tesaure_Orvalis_no_trobada_ld,
                                                   static_cast<long>(ident)));
                    continue;
                }
                const uint32_t reg = static_cast<uint32_t>(registre);
                p.keyword_id = ident;
                if (es_usuari) {
                    p.OrigenTesaure = ORIGEN_TESAURE_USUARI;
                } else {
                    const std::optional<long> origen = EnterDecimal(CellaRetallada(*taula, i_origen, reg));
                    // Other origins become 0 although keyword_id stays set. EscriuParaulesClau
                    // asks for both to be nonzero, so it writes such a keyword as free text.
                    p.OrigenTesaure = origen && (*origen == 1 || *origen == 2) ? static_cast<uint8_t>(*origen) : 0;
                }
                for (size_t s = 0; s < NOMBRE_IDIOMES_METADADES; ++s) {
                    const std::string& codi = idiomes[s].codi;
                    if (codi == "cat")
                        p.keyword[s] = CellaRetallada(*taula, i_ca, reg);
                    else if (codi == "spa")
                        p.keyword[s] = CellaRetallada(*taula, i_es, reg);
                    else if (codi == "eng")
                        p.keyword[s] = CellaRetallada(*taula, i_us, reg);
                    else if (s > 0 && !EsCadenaEnBlanc(codi))
                        p.keyword[s] = LlegeixTextREL(SECCIO_IDENTIFICACIO, ClauNumerada("keyword_alt", i), fitxer,
                                                      MIDA_PARAULA_CLAU)
                                           .value_or("");
                }
            }
            // Dropped keywords close up the list: with numbers 1 and 3 kept, they sit at positions
            // 0 and 1 and will be written back as 1 and 2.
            bool amb_text = false;
            for (const std::string& t : p.keyword)
                amb_text = amb_text || !t.empty();
            if (amb_text)
                id.keywords.push_back(std::move(p));
        }
        return r;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        // A list cut short by lack of memory is emptied, so that it cannot pass for the complete
        // one.
        id.keywords.clear();
        return r | PARAULES_CLAU_SENSE_MEMORIA;
    }
}

// Each write is attempted even after an earlier one has failed; the results are gathered in r and
// reduced to 0 or 1 at the end.
int EscriuParaulesClau(const std::string& fitxer, const MetaDadesCapa& md, unsigned flags)
{
    const std::string S = SECCIO_IDENTIFICACIO;
    const IdiomesMetaDades& idiomes = md.InfoMD.MDIdiom;
    const std::vector<ParaulaClau>& paraules = md.Identificacio.keywords;
    int r = 0;
    r |= EscriuValorREL(S, "n_keywords",
                        paraules.empty() ? std::nullopt : std::optional<std::string>(std::to_string(paraules.size())),
                        fitxer);
    // Removes the plain key and the four suffixed ones. Texts must be cleared before the new ones
    // are written, or those of a language no longer in use, or of a keyword that is now tied to a
    // thesaurus, would remain.
    auto esborra_textos = [&](size_t n) {
        r |= EsborraClauREL(S, ClauNumerada("keyword", n), fitxer);
        for (const char* sufix : {"_cat", "_spa", "_eng", "_alt"})
            r |= EsborraClauREL(S, ClauNumerada(std::string("keyword") + sufix, n), fitxer);
    };
    for (size_t k = 0; k < paraules.size(); ++k) {
        const ParaulaClau& p = paraules[k];
        const size_t n = k + 1;
        esborra_textos(n);
        r |= EscriuValorREL(S, ClauNumerada("keyword_type", n),
                            p.keyword_type ? std::optional<std::string>(std::to_string(p.keyword_type)) : std::nullopt,
                            fitxer);
        // Only the identifier is stored for the languages with a column, since the reader takes
        // those texts from the thesaurus again.
        if (p.OrigenTesaure != 0 && p.keyword_id != 0) {
            r |= EscriuValorREL(S, ClauNumerada("keyword_id", n), std::to_string(p.keyword_id), fitxer);
            for (size_t s = 0; s < NOMBRE_IDIOMES_METADADES; ++s) {
                const std::string& codi = idiomes[s].codi;
                if (EsCadenaEnBlanc(codi) || EsCodiPropi(codi))
                    continue;
                if (!EsCadenaEnBlanc(p.keyword[s])) {
                    // For the first language without the suffix flag the plain key is used,
                    // matching the one the reader takes slot 0 from.
                    const bool sense_sufix = s == 0 && !(flags & SUFIX_PRIMER_IDIOMA);
                    r |= EscriuTextREL(S, ClauNumerada(sense_sufix ? "keyword" : "keyword_alt", n), p.keyword[s],
                                       fitxer);
                }
                // There is a single keyword_alt key per number, so the loop ends at the first
                // language without a thesaurus column, even if its text was blank and nothing was
                // written.
                break;
            }
        } else {
            // An identifier left from an earlier keyword would make the reader ignore the texts
            // written below and go to the thesaurus.
            r |= EsborraClauREL(S, ClauNumerada("keyword_id", n), fitxer);
            for (size_t s = 0; s < NOMBRE_IDIOMES_METADADES; ++s)
                if (!EsCadenaEnBlanc(idiomes[s].codi) && !EsCadenaEnBlanc(p.keyword[s]))
                    r |= EscriuTextREL(S, ClauParaula(idiomes, s, n, flags), p.keyword[s], fitxer);
        }
    }
    // Clears the numbers left by a longer list, without knowing how long it was: it goes on until
    // neither the plain text, the type nor the identifier exists for a number.
    for (size_t n = paraules.size() + 1;; ++n) {
        bool present = false;
        // Asking with the absent marker as default tells a missing key from one that is there with
        // an empty value; the latter still has to be deleted.
        for (const char* prefix : {"keyword", "keyword_type", "keyword_id"})
            present = present || LlegeixCadenaINI(S, ClauNumerada(prefix, n), MARCA_CLAU_INI_ABSENT, 32, fitxer) !=
                                     MARCA_CLAU_INI_ABSENT;
        if (!present)
            break;
        esborra_textos(n);
        r |= EsborraClauREL(S, ClauNumerada("keyword_type", n), fitxer);
        r |= EsborraClauREL(S, ClauNumerada("keyword_id", n), fitxer);
    }
    return r ? 1 : 0;
}

// --- Topic categories -------------------------------------------------------------

int LlegeixCategoriesTematiques(const std::string& text, CategoriesTematiques& categories)
{
    // Starts from no category at all, so the result reflects the text alone. Blank text returns 1
    // with everything unset.
    categories = CategoriesTematiques{};
    if (EsCadenaEnBlanc(text))
        return 1;
    int r = 0;
    size_t inici = 0;
    // The comparison includes the end of the text, so a trailing comma yields a last empty item:
    // "1,3," sets categories 1 and 3 and returns 1.
    while (inici <= text.size()) {
        size_t coma = text.find(',', inici);
        if (coma == std::string::npos)
            coma = text.size();
        const std::optional<long> codi = EnterDecimal(text.substr(inici, coma - inici));
        // Codes count from 1 and flags from 0, so "003" sets flag 2. A wrong item only turns the
        // result into 1; the others are still taken.
        if (codi && *codi >= 1 && *codi <= static_cast<long>(NOMBRE_CATEGORIES_TEMATIQUES))
            categories.flag[static_cast<size_t>(*codi - 1)] = 1;
        else
            r = 1;
        inici = coma + 1;
    }
    return r;
}

std::optional<std::string> DonaTextCategoriesTematiques(const CategoriesTematiques& categories, int forma,
                                                        std::optional<int> idioma,
                                                        const std::optional<std::string>& separador, bool tots)
{
    if (forma != CATEGORIES_CODIS && forma != CATEGORIES_TEXTOS && forma != CATEGORIES_TEXTOS_IDIOMA)
        return std::nullopt;
    const std::string sep = separador.value_or(", ");
    std::string text;
    for (size_t i = 0; i < NOMBRE_CATEGORIES_TEMATIQUES; ++i) {
        // Unless tots is given, categories with a nonzero inheritance level are skipped even when
        // their flag is set.
        if (!categories.flag[i] || (!tots && categories.NivellHerencia[i] != 0))
            continue;
        // Rows are taken by flag position, while the reader places a code at code minus 1. The two
        // agree only as long as row i of the list holds code i + 1.
        const EntradaLlistaCodis& e = CodisCategoriaTematica[i];
        std::string item;
        if (forma == CATEGORIES_CODIS)
            item = FormataCadena("%03d", static_cast<int>(e.codi));
        else if (forma == CATEGORIES_TEXTOS)
            item = stb(0, e.missatge);
        else
            item = stb(0, e.missatge, idioma.value_or(IDIOMA_ACTUAL));
        text += (text.empty() ? "" : sep) + item;
    }
    // No selected category gives none and not an empty string, so callers can tell that there is
    // nothing to write or show.
    if (EsCadenaEnBlanc(text))
        return std::nullopt;
    return text;
}

std::optional<std::string> DonaCodisCategoriesTematiques(const CategoriesTematiques& categories)
{
    // Plain commas without blanks, and only the categories set at this level; inherited ones are
    // left out.
    return DonaTextCategoriesTematiques(categories, CATEGORIES_CODIS, std::nullopt, ",", false);
}

std::optional<std::string> DonaTextsCategoriesTematiques(const CategoriesTematiques& categories,
                                                         std::optional<int> idioma,
                                                         const std::optional<std::string>& separador)
{
    // Here inherited categories are included. Without a language the current one is used, and
    // without a separator ", ".
    return DonaTextCategoriesTematiques(categories, CATEGORIES_TEXTOS_IDIOMA, idioma, separador, true);
}
