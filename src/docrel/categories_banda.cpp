/*
 * Writes the category table of a band and reads such tables back as a list of texts.
 * CreaTaulaCategories makes a DBF with the columns VALUE and CATEGORY plus its REL, and leaves the
 * open handle in out, ready to be joined to the band. CreaLlistaCategoriesBanda goes the other
 * way: it reads the first joined table of a band into a vector whose index is the category value.
 * AlliberaTaulesBanda detaches the joined tables and deletes those files that were temporary. The
 * two main functions return 0 when done and 1 on failure.
 */
#include "docrel/categories_banda.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>

#include "base/cadenes.h"
#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/seccions_rel.h"
#include "dbf/valors_bd4.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/bandes.h"
#include "plataforma/fitxers.h"

namespace {

// Both names are kept because they can differ in more than the extension: a temporary REL may get
// a name of its own.
struct NomsTaula {
    std::string dbf;
    std::string rel;
};

// Steps 3-5: beside the band, a new name beside it, or a temporary one.
std::optional<NomsTaula> TriaNomsTaula(const std::string& fitxer_banda, unsigned opcions)
{
    // Tries the names from the most to the least wanted, and each refusal falls through to the
    // next. Unless overwriting is forbidden, the name beside the band is used when its REL does
    // not exist or the question about replacing it is accepted. When it is forbidden, neither file
    // may exist and the DBF must be writable there.
    const std::string base = TreuExtensio(fitxer_banda);
    NomsTaula noms{base + ".dbf", base + ".rel"};
    if (!(opcions & CATEGORIES_MAI_SOBREESCRIURE)) {
        if (ComprovaAccesFitxer(noms.rel, 0) != 0 || DemanaSobreescriureFitxer(noms.rel, 2))
            return noms;
    } else if (ComprovaAccesFitxer(noms.dbf, 0) != 0 && ComprovaAccesFitxer(noms.rel, 0) != 0 &&
               ComprovaEscripturaFitxer(noms.dbf, false) == 0) {
        return noms;
    }
    // New names begin with at most four characters of the band's name: "landcover.img" gives
    // "land".
    const std::string prefix = DonaNomSenseAdreca(base).substr(0, 4);
    std::string unic = CreaNomFitxerUnic(DonaAdreca(fitxer_banda), prefix + ".dbf");
    if (!unic.empty() && ComprovaEscripturaFitxer(unic, false) == 0)
        return NomsTaula{unic, TreuExtensio(unic) + ".rel"};
    std::string temporal = CreaNomFitxerTemporal(prefix, ".dbf");
    if (temporal.empty()) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s,
                                       FormataCadena("%s????%s", prefix.c_str(), ".dbf").c_str()));
        return std::nullopt;
    }
    NomsTaula t{temporal, TreuExtensio(temporal) + ".rel"};
    // The temporary name was made for the DBF alone, so a REL with the same stem may already
    // exist; in that case the REL gets its own temporary name.
    if (ComprovaAccesFitxer(t.rel, 0) == 0) {
        t.rel = CreaNomFitxerTemporal(prefix, ".rel");
        if (t.rel.empty()) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s,
                                           FormataCadena("%s????%s", prefix.c_str(), ".rel").c_str()));
            return std::nullopt;
        }
    }
    return t;
}

// False for a missing vector, an index past its end, an empty slot or a blank text, so callers can
// index the vector safely once this is true.
bool TeText(const VectorTextos* categories, size_t i)
{
    return categories && i < categories->size() && (*categories)[i] && !EsCadenaEnBlanc(*(*categories)[i]);
}

// The characters of the text the table's code page lacks (its conversion
// writes '_' for each), added to those already found.
void AfegeixCaractersPerduts(const DescriptorTaulaDBF& taula, const std::string& text, std::string& perduts)
{
    for (char c : text) {
        // ASCII characters are passed over, which also keeps a real '_' from being taken for a
        // lost character. Those already listed are not tested again.
        if (static_cast<unsigned char>(c) < 0x80 || perduts.find(c) != std::string::npos)
            continue;
        std::string convertit(1, c);
        JocCaracProgramaATaulaDBF(taula, convertit);
        if (convertit == "_")
            perduts += c;
    }
}

// Each character that is not a letter or digit becomes '_': "land-use 2" gives "land_use_2". The
// cast is needed because isalnum is undefined for negative char values.
std::string AliesDeNom(std::string nom)
{
    for (char& c : nom)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return nom;
}

}  // namespace

// Works in one of two ways. With CATEGORIES_TAULA_EXISTENT it opens the table beside the band and
// changes only descriptions; otherwise it composes a new table in memory and writes it in one go.
// Values run from 0 to n_valors - 1, and the index in categories and marques is the value itself.
int CreaTaulaCategories(BD4& out, const std::string& fitxer_banda, const std::string& descripcio,
                        const VectorTextos* categories, size_t n_valors, const std::vector<uint8_t>* marques,
                        bool te_nodata, double nodata, unsigned opcions, bool valor_visible, BD4* bandes,
                        const DescriptorBanda* banda)
{
    try {
        const std::string text_categoria = EsCadenaEnBlanc(descripcio) ? stb(0, msg::Categoria) : descripcio;
        TaulaDBF taula;
        NomsTaula noms;
        if (opcions & CATEGORIES_TAULA_EXISTENT) {
            // 1. Only the descriptions of the columns of the existing table,
            // found by name; a REL that describes the table is read with it, so
            // its other keys (the key column, each column's treatment) stay.
            noms = {TreuExtensio(fitxer_banda) + ".dbf", TreuExtensio(fitxer_banda) + ".rel"};
            taula = ObreTaulaDBF(noms.dbf);
            if (!taula)
                return 1;
            for (DescriptorCampDBF& camp : taula->Camp) {
                if (IgualsSenseMajuscules(camp.NomCamp, "VALUE"))
                    camp.DescripcioCamp[0] = stb(0, msg::Valor);
                else if (IgualsSenseMajuscules(camp.NomCamp, "CATEGORY"))
                    camp.DescripcioCamp[0] = text_categoria;
            }
            // 8. The handle.
            AlliberaBD4(out);
            // The handle takes the table over, so from here on it is reached through out and no
            // longer through taula.
            IniciaBD4(out, BD4_DBF, std::move(taula), 5);
            out.NomREL = noms.rel;
            // When the REL does not describe this table, the new descriptions stay in the handle
            // alone and nothing is written.
            if (!EsRELDeFitxerTaula(noms.rel, noms.dbf))
                return 0;
            // 9. Only the two descriptions change: the REL's other keys (the
            // key column, each column's treatment) stay as they are. A line
            // break goes in the REL's line mark.
            bool escrit = true;
            // The write stands before "&& escrit" so that a failure in one column does not keep
            // the other from being written, while the failure is still remembered.
            for (const DescriptorCampDBF& camp : out.taula_dbf->Camp)
                if (IgualsSenseMajuscules(camp.NomCamp, "VALUE") || IgualsSenseMajuscules(camp.NomCamp, "CATEGORY"))
                    escrit = EscriuTextREL(std::string(SECCIO_TAULA_PRINCIPAL) + ":" + camp.NomCamp, "descriptor",
                                           camp.DescripcioCamp[0], noms.rel) == 0 &&
                             escrit;
            EscriuCadenaINI(nullptr, nullptr, nullptr, noms.rel);  // out to the disk
            return escrit ? 0 : 1;
        }

        // 2. The two columns.
        size_t amplada = 0;
        // The column is as wide as the longest usable text, or a fixed width when there are no
        // texts at all. If every text is blank the width is 0 here and is raised to 1 below.
        if (!categories)
            amplada = AMPLADA_CATEGORIA_SENSE_TEXTOS;
        else
            for (size_t i = 0; i < n_valors; ++i)
                if (TeText(categories, i))
                    amplada = std::max(amplada, (*categories)[i]->size());
        // A DBF field holds at least one character.
        amplada = std::clamp<size_t>(amplada, 1, MAX_AMPLADA_CATEGORIA);
        // Counts the digits of n_valors, one more than the largest value, so each value fits: 256
        // values run from 0 to 255 and take 3 digits.
        const uint32_t amplada_valor = DonaNombreDigits(static_cast<uint32_t>(n_valors));
        taula = CreaTaulaDBF(2);
        if (!taula)
            return 1;
        InicialitzaCampDBF(taula->Camp[0], "VALUE", stb(0, msg::Valor).c_str(), 'N',
                           static_cast<uint8_t>(amplada_valor), 0,
                           valor_visible ? MODE_CAMP_VISIBLE : MODE_CAMP_OCULT);
        taula->Camp[0].TractamentVariable = TRACTAMENT_CATEGORIC;
        // The band's values join on VALUE: the REL names it as the key
        // (AssociatRel), so a hidden VALUE column is still found on reading.
        taula->CampRelacional = 0;
        InicialitzaCampDBF(taula->Camp[1], "CATEGORY", text_categoria.c_str(), 'C',
                           static_cast<uint8_t>(amplada), 0, MODE_CAMP_VISIBLE);
        // Offsets depend on the widths, so they are computed after both fields are set and before
        // the header is composed.
        CalculaDesplacamentsCampsDBF(*taula);

        // 3-5.
        const std::optional<NomsTaula> triats = TriaNomsTaula(fitxer_banda, opcions);
        if (!triats)
            return 1;
        noms = *triats;
        // The absolute path keeps the table reachable if the current directory changes; the name
        // as chosen serves when no absolute path can be made.
        taula->NomFitxer = DonaCamiAbsolut(noms.dbf);
        if (taula->NomFitxer.empty())
            taula->NomFitxer = noms.dbf;

        // 6-7. The whole table at once.
        std::string registres, perduts;
        uint32_t n = 0;
        // A value with text gets a row even if it is the nodata value. One without text gets a
        // row, with a blank CATEGORY, only if it is marked and is not nodata. With 5 values, texts
        // for 1 and 3, marks on 2 and 4 and nodata 4, the rows are 1, 2 and 3.
        for (size_t i = 0; i < n_valors; ++i) {
            std::string text;
            if (TeText(categories, i))
                text = *(*categories)[i];
            else if (!(marques && i < marques->size() && (*marques)[i]) ||
                     (te_nodata && !SonDiferentsAmbToleranciaFloat(static_cast<double>(i), nodata)))
                continue;
            AfegeixCaractersPerduts(*taula, text, perduts);
            JocCaracProgramaATaulaDBF(*taula, text);
            // The leading blank is the DBF mark of a record that is not deleted. The value is
            // aligned right and the text left, padded or cut to the column, so all rows have equal
            // length: with widths 3 and 5, value 7 and "Bosc" give "   7Bosc ", 9 bytes.
            registres += FormataCadena(" %*lu%-*.*s", static_cast<int>(amplada_valor),
                                       static_cast<unsigned long>(i), static_cast<int>(amplada),
                                       static_cast<int>(amplada), text.c_str());
            ++n;
        }
        // The header carries the number of records, so it must be set before the header bytes are
        // made.
        taula->nRegistres = n;
        const std::optional<std::string> capcalera = DonaBytesCapcaDBF(*taula);
        if (!capcalera) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, noms.dbf.c_str()));
            return 1;
        }
        // Taken now because taula is moved into the handle below, and the final message still
        // needs the code page.
        const int joc = DonaJocCaracTaulaDBF(*taula);
        registres.insert(0, *capcalera);

        // 8. The handle, its aliases made before anything is written.
        AlliberaBD4(out);
        IniciaBD4(out, BD4_DBF, std::move(taula), 5);
        out.NomREL = noms.rel;
        // Without the band set the alias comes from the table's shown name and serves for the join
        // too; with it, the aliases are made against the tables already in that set.
        if (!bandes || !banda) {
            out.alies = AliesDeNom(DonaNomPerMostrarBD4(out));
            out.alies_join = out.alies;
        } else if (CreaNomsAliesBD4(*bandes, out, nullptr, 0, banda) != 0) {
            return 1;
        }

        // 9. The table and its REL as a pair: a table never stands beside
        // no REL, or beside the REL of another.
        if (EscriuTaulaDBFIREL(noms.dbf, registres, noms.rel, out, ESCRIU_REL_VERSIO_4) != 0) {
            AlliberaBD4(out);
            return 1;
        }
        // Lost characters are a warning, not a failure: the table is already written, with '_' in
        // their place, and the result is still 0.
        if (!perduts.empty()) {
            std::string llista;
            for (char c : perduts)
                llista += (llista.empty() ? "" : " ") + std::string(1, c);
            MostraMissatgeError(FormataStb(msg::Caracters_s_fitxer_s_sense_equivalent_cp_d, llista.c_str(),
                                           noms.dbf.c_str(), joc));
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

namespace {

// "%lu" of the key cell: blanks, an optional '+', digits; none when it does
// not scan or passes the largest category.
std::optional<unsigned long> LlegeixClauCategoria(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    if (*text < '0' || *text > '9')
        return std::nullopt;
    // Reading stops at the first character that is not a digit, so "12a" gives 12, while "-3" or a
    // blank cell gives nothing. Testing the limit after each digit ends a long run of digits early
    // instead of letting the value keep growing.
    unsigned long valor = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        valor = valor * 10 + static_cast<unsigned long>(*text - '0');
        if (valor > MAX_VALOR_CATEGORIA)
            return std::nullopt;
    }
    return valor;
}

}  // namespace

// The outputs are optional and are emptied first. A band without joined tables, an index past the
// last band or a table without records gives 0 with empty outputs; 1 is kept for real failures.
// The list can be longer than n, and its slots are empty for values that no row mentions.
int CreaLlistaCategoriesBanda(VectorTextos* llista, size_t* n, std::string* descripcio, const std::string& separador,
                              const MetaDadesCapa& md, size_t i_banda, size_t* primer_descriptiu)
{
    // 1.
    if (llista)
        llista->clear();
    if (n)
        *n = 0;
    if (descripcio)
        descripcio->clear();
    if (primer_descriptiu)
        *primer_descriptiu = 0;
    const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
    if (i_banda >= bandes.size())
        return 0;
    const DescriptorBanda& banda = bandes[i_banda];
    if (banda.ModeBanda != MODE_CAMP_AMB_JOINS || banda.join.empty())
        return 0;

    // 2.
    const BD4& taula = banda.join[0];
    const uint32_t n_camps = DonaNombreCampsBD4(taula);
    if (n_camps == 0) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Taula_sense_camps).c_str(),
                                          DonaNomFitxerDBFDeBD4(taula).c_str()));
        return 1;
    }
    if (DonaNombreRegistresBD4(taula) == 0)
        return 0;

    try {
        // 3. The key, then the shown columns.
        std::vector<uint16_t> camps;
        // The key is the table's relational field; if that is not a valid index, the first visible
        // field takes its place, and field 0 when none is visible.
        uint16_t clau = DonaCampRelacionalBD4(taula);
        if (clau >= n_camps) {
            uint16_t primer = 0;
            if (!CercaPrimerCampVisibleBD4(taula, primer))
                primer = 0;
            clau = primer;
        }
        // The key must go first: the rows are loaded in this order, and the code below reads the
        // category from the start of each row and the descriptions from position 1 on.
        camps.push_back(clau);
        for (uint16_t i = 0; i < n_camps; ++i)
            if (i != clau && EsCampVisibleBD4(taula, i))
                camps.push_back(i);
        // With no other visible column, a second search goes by the display mode alone and accepts
        // only text fields. A table that still has just its key cannot describe anything and is an
        // error.
        if (camps.size() == 1) {
            for (uint16_t i = 0; i < n_camps; ++i) {
                const uint8_t mode = DonaModeCampBD4(taula, i);
                if (i != clau && DonaTipusCampBD4(taula, i) == 'C' &&
                    (mode == MODE_CAMP_VISIBLE || mode == MODE_CAMP_VISIBLE_2))
                    camps.push_back(i);
            }
            if (camps.size() == 1) {
                MostraMissatgeError(FormataCadena("%s (%s)", FormataStb(msg::No_hi_ha_cap_camp_c, 'C').c_str(),
                                                  DonaNomPerMostrarBD4(taula).c_str()));
                return 1;
            }
        }

        // 4.
        FilesCampsDBF files;
        std::vector<uint32_t> amplades;
        if (!CarregaColumnesBD4(taula, static_cast<int>(camps.size()), camps.data(), files, 1, &amplades))
            return 1;

        // 5-6.
        size_t mida = std::max<size_t>(files.files, MIDA_MINIMA_VECTOR_TEXTOS);
        std::optional<VectorTextos> textos = CreaVectorTextos(mida);
        if (!textos)
            return 1;
        size_t comptador = 0;
        // Start of each column within a loaded row, counting the NUL after each value: widths 3,
        // 10 and 8 give starts 0, 4 and 15.
        std::vector<size_t> inicis(camps.size());
        for (size_t j = 1; j < camps.size(); ++j)
            inicis[j] = inicis[j - 1] + amplades[j - 1] + 1;
        for (size_t r = 0; r < files.files; ++r) {
            const char* fila = files.Fila(r);
            const std::optional<unsigned long> valor = LlegeixClauCategoria(fila);
            // A row whose key is not a usable category is left out without a message, and the
            // others go on.
            if (!valor)
                continue;
            const size_t k = *valor;
            // Asking for ten slots more than the key saves a resize on every row when keys rise
            // one by one: key 500 asks for 510.
            if (k >= mida && RedimensionaVectorTextos(*textos, mida, k + 10, nullptr, false, 0) != 0) {
                mida = 0;
                if (n)
                    *n = 0;
                return 1;
            }
            // The length limit applies to each column separately, so the joined text can be longer
            // than it.
            std::string text(fila + inicis[1]);
            text.resize(std::min(text.size(), MAX_TEXT_CATEGORIA));
            for (size_t j = 2; j < camps.size(); ++j) {
                std::string mes(fila + inicis[j]);
                mes.resize(std::min(mes.size(), MAX_TEXT_CATEGORIA));
                text += separador + mes;
            }
            // Rows that repeat a key add to its text instead of replacing it: with separator " /
            // ", "Bosc" and then "Prat" for the same value leave "Bosc / Prat".
            std::optional<std::string>& slot = (*textos)[k];
            if (slot)
                *slot += separador + text;
            else
                slot = std::move(text);
            // The count is the largest value plus one, not the number of rows: keys 2 and 7 give
            // 8.
            comptador = std::max(comptador, k + 1);
        }

        // 7.
        if (descripcio) {
            // Joins the column descriptions in the same order and with the same separator as the
            // texts, so the heading matches what each category shows.
            std::string d = DonaDescripcioCampBD4(taula, FILA_TAULA_PRINCIPAL, camps[1], 0, 0);
            for (size_t j = 2; j < camps.size(); ++j)
                d += separador + DonaDescripcioCampBD4(taula, FILA_TAULA_PRINCIPAL, camps[j], 0, 0);
            d.resize(std::min(d.size(), MAX_DESCRIPCIO_CATEGORIES));
            *descripcio = std::move(d);
        }
        if (primer_descriptiu)
            *primer_descriptiu = camps[1];
        // The count and the list are handed over only after all the rows are read, so a failure on
        // the way leaves them empty.
        if (n)
            *n = comptador;
        if (llista)
            *llista = std::move(*textos);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_categoria_ld, 0L));
        return 1;
    }
}

void AlliberaLlistaCategoriesBanda(VectorTextos& llista, size_t& n)
{
    AlliberaVectorTextos(n, llista, nullptr);
}

// Leaves the band with no joined tables, its handles released. Returns 1 if there is no band set
// or the index is past its end.
int AlliberaTaulesBanda(MetaDadesCapa& md, size_t i_banda)
{
    ConjuntBandes* bandes = DonaConjuntBandes(md);
    if (!bandes || i_banda >= bandes->Bandes.size())
        return 1;
    DescriptorBanda& banda = bandes->Bandes[i_banda];
    // Files the band made go with their owner, once no copy of the band uses them.
    const bool amb_propietari = banda.FitxersTemporals != nullptr;
    banda.FitxersTemporals.reset();
    for (size_t k = 0; k < banda.join.size(); ++k) {
        BD4& taula = banda.join[k];
        // Files are deleted by name here only for temporary joins without a shared owner; with
        // one, their removal is left to that owner.
        if (banda.JoinsTemporals && !amb_propietari) {
            // The name comes from the handle, so it has to be taken before AlliberaBD4. The REL is
            // the one the handle names, or the DBF's name with the extension .rel when it names
            // none.
            const std::string dbf = DonaNomFitxerDBFDeBD4(taula);
            if (!dbf.empty()) {
                EsborraFitxer(dbf);
                EsborraFitxer(taula.NomREL.value_or(TreuExtensio(dbf) + ".rel"));
            }
        }
        AlliberaBD4(taula);
    }
    banda.join.clear();
    return 0;
}
