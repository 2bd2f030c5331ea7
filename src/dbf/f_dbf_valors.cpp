/*
 * Gathers the values of one table column, orders them with the distinct ones first, turns them
 * into display texts, and finds or shows single cells. The two gathering functions share one
 * result form: a vector holding every value kept, repeats included, and a count that says how many
 * at its front are distinct. Callers hand that count to the formatting functions as n to list each
 * value once. The record search works on a file already open and puts its position back, while the
 * cell text function works on a record in memory and turns to the file only for relational fields.
 */
#include "dbf/f_dbf_valors.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "base/cadenes.h"
#include "dbf/associades.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// The lines of module f_dbf that report a missing output array.
constexpr int LINIA_SENSE_REALS = 3049;
constexpr int LINIA_SENSE_TEXTOS = 3075;
constexpr int LINIA_ACCES_SENSE_REALS = 2754;
constexpr int LINIA_ACCES_SENSE_TEXTOS = 2777;

}  // namespace

namespace {

// Sorted, then each value equal to the one before it moved after the
// distinct ones (the repeats stay sorted among themselves).
template <typename T>
uint32_t SeparaRepetits(std::vector<T>& valors)
{
    // Sorting brings equal values together, so comparing with the last distinct one is enough. For
    // 3, 1, 3, 1, 2 the sorted run 1, 1, 2, 3, 3 splits into 1, 2, 3 and 1, 3; the vector ends as
    // 1, 2, 3, 1, 3 and 3 is returned. No value is lost, so the size stays the same.
    std::sort(valors.begin(), valors.end());
    std::vector<T> diferents, repetits;
    // The first value goes to the distinct ones, so back() is not called on an empty vector.
    for (size_t i = 0; i < valors.size(); ++i)
        (i > 0 && valors[i] == diferents.back() ? repetits : diferents).push_back(valors[i]);
    const uint32_t n = static_cast<uint32_t>(diferents.size());
    diferents.insert(diferents.end(), std::make_move_iterator(repetits.begin()), std::make_move_iterator(repetits.end()));
    valors.swap(diferents);
    return n;
}

}  // namespace

// A cell counts as an overflow mark when nothing but asterisks is left after trimming: "****"
// does, "*1*" does not, and neither does a blank cell, which trims to nothing.
bool EsMarcaDesbordamentDBF(std::string_view cella)
{
    const std::string_view t = RetallaVista(cella, " ");
    return !t.empty() && t.find_first_not_of('*') == std::string_view::npos;
}

// Texts are ordered by byte value, not alphabetically: "B" comes before "a", and accented letters
// come after the plain ones.
uint32_t OrdenaValorsDiferents(std::vector<std::string>& textos) { return SeparaRepetits(textos); }

uint32_t OrdenaValorsDiferents(std::vector<double>& reals) { return SeparaRepetits(reals); }
// Returns 2 when reals was filled, 1 when textos was, 0 when there is nothing to give. The values
// collect in local vectors and are swapped out only at the end, so after a 0 the caller's vectors
// are as they were. dades, however, is filled before any record is read, and so is set even for a
// table with no records.
int DonaValorsDiferentsCamp(std::vector<std::string>* textos, std::vector<double>* reals, uint32_t& n_diferents,
                            uint32_t* n_no_numerics, DescriptorTaulaDBF& taula, int fila, uint16_t camp,
                            DadesCampValors* dades)
{
    n_diferents = 0;
    if (n_no_numerics)
        *n_no_numerics = 0;
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, camp);
    const TaulaAssociadaREL1* a = fila == FILA_TAULA_PRINCIPAL ? nullptr : DonaTaulaAssociadaDBF(taula, fila);
    if (!c || (fila != FILA_TAULA_PRINCIPAL && !a))
        return 0;
    const bool numeric = c->TipusCamp == 'N';
    // Only the vector that suits the field's type is required; the other may be null.
    if ((numeric && !reals) || (!numeric && !textos)) {
        MostraErrorIntern(numeric ? LINIA_SENSE_REALS : LINIA_SENSE_TEXTOS, "f_dbf");
        return 0;
    }
    // The file is open from here on, so a new early return has to close it as the ones below do.
    if (ObreFitxerDBF(taula, fila) != 0)
        return 0;
    const int cp = a ? DonaJocCaracDeCodiDBF(a->CodiJocCaracters, JOC_CARAC_OEM) : DonaJocCaracTaulaDBF(taula);
    if (dades) {
        dades->amplada = c->BytesPerCamp;
        dades->tipus = c->TipusCamp;
        dades->decimals = c->DecimalsCamp;
        dades->joc_carac = cp;
        dades->descripcio = DonaDescripcioCampDBF(taula, fila, camp, 1, 0);
        dades->nom_taula = a ? a->NomFitxer : taula.NomFitxer;
    }
    const uint32_t registres = a ? a->nRegistres : taula.nRegistres;
    if (registres == 0) {
        Tanca_Una_BaseDeDades(taula, fila);
        MostraMissatgeInformacio(stb(1, msg::Cap_registre_per_mostrar));
        return 0;
    }
    // The layout comes from the row's own associated table, but the open file belongs to the field
    // that owns it, which may be another one.
    const TaulaAssociadaREL1* propietaria = a ? DonaTaulaAssociadaPropietariaDBF(taula, fila) : nullptr;
    // Cell i of the table that holds the field.
    auto llegeix = [&](uint32_t i, std::string& cella) {
        if (!a)
            return LlegeixCellaDBFObert(taula, camp, i, cella) != 0;
        // Sets the full width again for each record, because the conversion of the previous cell
        // may have changed the string's length, and fread takes its byte count from it.
        cella.assign(c->BytesPerCamp, ' ');
        // With a header of 97 bytes, records of 21 and a field at offset 11, record 2 has its cell
        // at 97 + 2 x 21 + 11 = 150.
        const uint64_t posicio =
            a->OffsetPrimerRegistre + static_cast<uint64_t>(i) * a->BytesPerRegistre + c->BytesAcumulats;
        if (!propietaria || !propietaria->pfitxer ||
            std::fseek(propietaria->pfitxer, static_cast<long>(posicio), SEEK_SET) != 0 ||
            std::fread(cella.data(), 1, cella.size(), propietaria->pfitxer) != cella.size()) {
            MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, a->NomFitxer.c_str()));
            return false;
        }
        if (c->TipusCamp == 'C')
            JocCaracTaulaDBFAPrograma(*a, cella);
        return true;
    };
    try {
        std::vector<std::string> t;
        std::vector<double> r;
        uint32_t no_numerics = 0;
        std::string cella;
        for (uint32_t i = 0; i < registres; ++i) {
            // One unreadable cell abandons the whole column; the values read so far are not handed
            // out.
            if (!llegeix(i, cella)) {
                Tanca_Una_BaseDeDades(taula, fila);
                return 0;
            }
            if (numeric) {
                double v = 0;
                // A cell that does not read as a number is counted instead of stored, so the size
                // of r plus no_numerics equals the number of records.
                if (LlegeixNombreDBF(cella, v))
                    r.push_back(v);
                else
                    ++no_numerics;
            } else {
                // Only trailing blanks go: " a" and "a" stay two values, and a blank cell becomes
                // an empty text that counts as a value too.
                TreuBlancsFinals(cella);
                t.push_back(cella);
            }
        }
        Tanca_Una_BaseDeDades(taula, fila);
        if (n_no_numerics)
            *n_no_numerics = no_numerics;
        if (numeric) {
            n_diferents = OrdenaValorsDiferents(r);
            // Swapped after the sort, which itself allocates: if memory runs out there, the
            // caller's vector is untouched.
            reals->swap(r);
            return 2;
        }
        n_diferents = OrdenaValorsDiferents(t);
        textos->swap(t);
        return 1;
    } catch (const std::bad_alloc&) {
        Tanca_Una_BaseDeDades(taula, fila);
        // An estimate for the message, one byte more than the width for each record: 1000 records
        // of width 10 report 11000 bytes.
        const unsigned long bytes = static_cast<unsigned long>(registres) * (c->BytesPerCamp + 1u);
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes, bytes));
        return 0;
    }
}

// Does the same for a field reached through a path of joined tables, with the same return codes,
// but loads the column into memory first. The counts and decimals are zeroed at once; amplada is
// written only when the path leads to a DBF table.
int DonaValorsDiferentsCampAccesBD4(std::vector<std::string>* textos, std::vector<double>* reals,
                                    uint32_t& n_diferents, uint32_t* n_no_numerics, uint32_t* amplada,
                                    int* decimals, const BD4& bd, const AccesACampBD4& cami)
{
    n_diferents = 0;
    if (n_no_numerics)
        *n_no_numerics = 0;
    if (decimals)
        *decimals = 0;
    if (cami.pas.empty())
        return 0;
    uint32_t i = 0;
    // Gives the table at the end of the path and sets i to the field's index in it.
    const BD4* t = TrobaTaulaDAccesACampBD4(bd, cami, &i);
    if (!t)
        return 0;
    if (t->tipus != BD4_DBF || !t->taula_dbf) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 0;
    }
    DescriptorTaulaDBF& taula = *t->taula_dbf;
    const DescriptorCampDBF& c = taula.Camp[i];
    if (amplada)
        *amplada = c.BytesPerCamp;
    const bool numeric = c.TipusCamp == 'N';
    if ((numeric && !reals) || (!numeric && !textos)) {
        MostraErrorIntern(numeric ? LINIA_ACCES_SENSE_REALS : LINIA_ACCES_SENSE_TEXTOS, "f_dbf");
        return 0;
    }
    const uint16_t camp = static_cast<uint16_t>(i);
    FilesCampsDBF files;
    if (!CarregaCampsDBFEnMemoria(taula, 1, &camp, files, 1, 0, TREU_BLANCS_FINALS_CAMP))
        return 0;
    try {
        std::vector<std::string> tx;
        std::vector<double> r;
        uint32_t no_numerics = 0;
        int mes_decimals = 0;
        for (size_t f = 0; f < files.files; ++f) {
            std::string cella = files.Fila(f);
            if (numeric) {
                double v = 0;
                if (LlegeixNombreDBF(cella, v)) {
                    r.push_back(v);
                    // The caller gets the most decimals found in the cells that read as numbers,
                    // not the field's declared decimals: cells with 1 and 2 decimals give 2.
                    mes_decimals = std::max(mes_decimals, DonaNombreDecimalsText(Retalla(cella)));
                } else {
                    ++no_numerics;
                }
            } else {
                TreuBlancsFinals(cella);
                tx.push_back(std::move(cella));
            }
        }
        if (n_no_numerics)
            *n_no_numerics = no_numerics;
        if (decimals)
            *decimals = mes_decimals;
        if (numeric) {
            n_diferents = OrdenaValorsDiferents(r);
            reals->swap(r);
            return 2;
        }
        n_diferents = OrdenaValorsDiferents(tx);
        textos->swap(tx);
        return 1;
    } catch (const std::bad_alloc&) {
        const unsigned long bytes = static_cast<unsigned long>(files.files) * (c.BytesPerCamp + 1u);
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes, bytes));
        return 0;
    }
}

// Formats at most n values and returns 0, or 1 with files emptied when memory runs out. As in
// printf, a negative amplada aligns to the left, and no cut is then made.
int FormataValorsNumerics(std::vector<std::string>& files, const std::vector<double>& reals, size_t n, int amplada,
                          int decimals)
{
    files.clear();
    try {
        for (size_t i = 0; i < n && i < reals.size(); ++i) {
            std::string text = FormataCadena("%*.*f", amplada, decimals, reals[i]);
            // The width given to the format is only a minimum, so longer texts are cut on the
            // right: 12345.678 with width 6 and 1 decimal becomes "12345.7" and then "12345.".
            if (amplada >= 0 && text.size() > static_cast<size_t>(amplada))
                text.resize(static_cast<size_t>(amplada));
            files.push_back(std::move(text));
        }
        return 0;
    } catch (const std::bad_alloc&) {
        files.clear();
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// The text at an index goes before the number at the same index, and the list ends at the first
// index that neither vector has. Texts are trimmed, numbers padded to amplada; bit 1 of flags also
// cuts both to that width.
int DonaTextosValors(std::vector<std::string>& llista, const std::vector<std::string>* textos,
                     const std::vector<double>* reals, size_t n, int amplada, int decimals, unsigned flags)
{
    llista.clear();
    try {
        for (size_t i = 0; i < n; ++i) {
            std::string text;
            if (textos && i < textos->size())
                text = Retalla((*textos)[i]);
            else if (reals && i < reals->size())
                text = FormataCadena("%*.*f", amplada, decimals, (*reals)[i]);
            else
                break;
            if ((flags & 1) && amplada >= 0 && text.size() > static_cast<size_t>(amplada))
                text.resize(static_cast<size_t>(amplada));
            llista.push_back(std::move(text));
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Returns the first matching record, counted from 0, or -1. posicio is the place in the file of
// the field's cell in record 0, header included, and llarg_registre is the step to the next one.
// With llista the scan goes through the whole table; without it the scan stops at the first match,
// so n_trobats is then 0 or 1.
int64_t CercaRegistresAmbValorDBF(std::FILE* fitxer, uint32_t n, uint64_t posicio, size_t amplada,
                                  size_t llarg_registre, const std::string& text, uint32_t* n_trobats,
                                  std::vector<uint32_t>* llista, int joc_carac)
{
    if (n_trobats)
        *n_trobats = 0;
    if (llista)
        llista->clear();
    if (!fitxer || n == 0 || amplada == 0)
        return -1;
    // Taken before the language byte is read, since that may already move the position.
    const long posicio_previa = std::ftell(fitxer);
    std::string buscat = RetallaInici(text);
    // The text is converted once to the table's code page, instead of converting each cell. With
    // joc_carac 0 only the header's language byte decides, so a caller whose table takes its code
    // page from a .cpg must pass it.
    ConverteixProgramaAJocCaracDBF(
        buscat, joc_carac != 0 ? joc_carac : DonaJocCaracDBF(LlegeixCodiJocCaracDBF(fitxer, nullptr), 0));
    // Agree up to the shorter's end, the rest of the longer only blanks.
    auto coincideix = [&](std::string_view cella) {
        size_t inici = 0;
        while (inici < cella.size() && EsBlanc(cella[inici]))
            ++inici;
        cella.remove_prefix(inici);
        // Leading blanks are already gone from both sides, so "12" matches "   12" and "12  ", but
        // not "123", whose rest "3" is not blank. An empty text matches only blank cells.
        const size_t comu = std::min(cella.size(), buscat.size());
        if (cella.substr(0, comu) != std::string_view(buscat).substr(0, comu))
            return false;
        const std::string_view resta = cella.size() > comu ? cella.substr(comu) : std::string_view(buscat).substr(comu);
        return resta.find_first_not_of(" \t") == std::string_view::npos;
    };
    int64_t primer = -1;
    std::string cella(amplada, ' ');
    try {
        for (uint32_t r = 0; r < n; ++r) {
            if (std::fseek(fitxer, static_cast<long>(posicio + static_cast<uint64_t>(r) * llarg_registre), SEEK_SET) != 0 ||
                std::fread(cella.data(), 1, amplada, fitxer) != amplada)
                break;
            if (!coincideix(cella))
                continue;
            if (primer < 0)
                primer = r;
            if (!llista)
                break;
            llista->push_back(r);
        }
    } catch (const std::bad_alloc&) {
        // Inside the try only push_back allocates, so llista is not null here. Emptying it also
        // makes the count below 0.
        llista->clear();
        MostraMissatgeSenseMemoria();
        primer = -1;
    }
    if (n_trobats)
        *n_trobats = llista ? static_cast<uint32_t>(llista->size()) : (primer < 0 ? 0 : 1);
    if (posicio_previa >= 0)
        std::fseek(fitxer, posicio_previa, SEEK_SET);
    return primer;
}

// Gives nothing when the field does not exist or its associated record is not found or not read;
// an empty text is a valid result. For a relational field registre_associat receives the
// associated record, and cella_sortida gets the raw, untrimmed cell even when the lookup then
// fails.
std::optional<std::string> DonaTextCampRegistre(DescriptorTaulaDBF& taula, uint16_t camp, const std::string& registre,
                                                std::string& registre_associat, const std::string& separador,
                                                unsigned flags, std::string* cella_sortida)
{
    if (camp >= taula.Camp.size())
        return std::nullopt;
    const DescriptorCampDBF& c = taula.Camp[camp];
    // substr throws when its start lies past the end, so the start is limited to the record's
    // size: a record of 8 bytes and a field at offset 11 give an empty cell.
    std::string cella = (flags & TEXT_CAMP_ES_CELLA) ? registre.substr(0, c.BytesPerCamp)
                                                     : registre.substr(std::min<size_t>(c.BytesAcumulats, registre.size()),
                                                                       c.BytesPerCamp);
    auto text_cella = [](std::string text, char tipus) {
        text = Retalla(text);
        if (tipus == 'D')
            DataDBFaText(text);
        else if (tipus != 'C' && tipus != 'L' && tipus != 'N')
            text.clear();
        return text;
    };
    if (c.ModeCamp != MODE_CAMP_ASSOCIAT_REL1) {
        if (cella_sortida)
            *cella_sortida = cella;
        return text_cella(cella, c.TipusCamp);
    }
    if (cella_sortida)
        *cella_sortida = cella;
    const int64_t on = RegistreOnEsValorRelacional(taula, camp, cella);
    if (on < 0)
        return std::nullopt;
    // The field's own index serves as the row, which selects its associated table instead of the
    // main one.
    if (!LlegeixRegistreTaulaDBF(taula, static_cast<uint32_t>(on), camp, registre_associat))
        return std::nullopt;
    const TaulaAssociadaREL1& a = c.associada;
    std::string text;
    bool primer = true;
    for (size_t i = 0; i < a.Camp.size(); ++i) {
        // The key field is left out, as it is what the record was found by.
        if (i == a.CampClau)
            continue;
        const DescriptorCampDBF& ca = a.Camp[i];
        if ((flags & TEXT_CAMP_NOMES_C) && ca.TipusCamp != 'C')
            continue;
        std::string valor = registre_associat.substr(std::min<size_t>(ca.BytesAcumulats, registre_associat.size()),
                                                     ca.BytesPerCamp);
        // A flag, not a test for empty text, decides on the separator, so empty values keep their
        // place: "", "B" with separator ";" gives ";B".
        if (!primer)
            text += separador;
        text += text_cella(valor, ca.TipusCamp);
        primer = false;
    }
    return text;
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the capacity.
void AlliberaValorsDiferents(std::vector<std::string>* textos, std::vector<double>* reals)
{
    if (textos)
        std::vector<std::string>().swap(*textos);
    if (reals)
        std::vector<double>().swap(*reals);
}
