/*
 * Translates between the small indices kept in metadata records and the numeric codes written in
 * files, and holds the fixed lists behind that translation. It also loads the two language tables
 * on demand into one shared state, which NormalitzaCodiIdioma uses to replace synonyms. A failed
 * load is remembered for the open batch, and the memory is released at program exit. The last part
 * creates, resizes and frees arrays of optional texts whose count is held by the caller and must
 * be kept in step with the array.
 */
#include "docrel/codis.h"

#include <cstdlib>
#include <new>

#include "docrel/lot_metadades.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"

// Records keep the position in this list, so reordering entries would change the meaning of
// indices already stored. Entry 0 is the default of the conversion functions below.
const std::array<EntradaLlistaCodis, 6> CodisTipusAssociacio{{
    {msg::Codi_desconegut, 0, "unknown"},
    {msg::Associacio_referencia_creuada, 1, "crossReference"},
    {msg::Associacio_citacio_obra_major, 2, "lagerWorkCitation"},
    {msg::Associacio_part_base_continua, 3, "partOfSeamlessDatabase"},
    {msg::Associacio_font, 4, "source"},
    {msg::Associacio_parell_estereo, 5, "stereoMate"},
}};

const std::array<EntradaLlistaCodis, 16> CodisTipusIniciativa{{
    {msg::Codi_desconegut, 0, "unknown"},
    {msg::Iniciativa_campanya, 1, "campaign"},
    {msg::Iniciativa_col_leccio, 2, "collection"},
    {msg::Iniciativa_exercici, 3, "excercise"},
    {msg::Iniciativa_experiment, 4, "experiment"},
    {msg::Iniciativa_investigacio, 5, "investigation"},
    {msg::Iniciativa_missio, 6, "mission"},
    {msg::Iniciativa_sensor, 7, "sensor"},
    {msg::Iniciativa_operacio, 8, "operation"},
    {msg::Iniciativa_plataforma, 9, "platform"},
    {msg::Iniciativa_proces, 10, "process"},
    {msg::Iniciativa_programa, 11, "program"},
    {msg::Iniciativa_projecte, 12, "projecte"},
    {msg::Iniciativa_estudi, 13, "study"},
    {msg::Iniciativa_tasca, 14, "task"},
    {msg::Iniciativa_prova, 15, "trial"},
}};

// Position and code differ here: index 0 is code 5 and index 1 is code 6. An unlisted code
// therefore becomes index 0, the dataset.
const std::array<EntradaLlistaCodis, 2> CodisAmbit{{
    {msg::Capa, 5, "dataset"},
    {msg::Serie, 6, "series"},
}};

const std::array<EntradaLlistaCodis, 19> CodisCategoriaTematica{{
    {msg::Categoria_agricultura, 1, "farming"},
    {msg::Categoria_biota, 2, "biota"},
    {msg::Categoria_limits, 3, "boundaries"},
    {msg::Categoria_climatologia, 4, "climatologyMeteorologyAtmosphere"},
    {msg::Categoria_economia, 5, "economy"},
    {msg::Categoria_elevacio, 6, "elevation"},
    {msg::Categoria_medi_ambient, 7, "environment"},
    {msg::Categoria_informacio_geocientifica, 8, "geoscientificInformation"},
    {msg::Categoria_salut, 9, "health"},
    {msg::Categoria_imatges_mapes_base, 10, "imageryBaseMapsEarthCover"},
    {msg::Categoria_militar, 11, "intelligenceMilitary"},
    {msg::Categoria_aigues_interiors, 12, "inlandWaters"},
    {msg::Categoria_localitzacio, 13, "location"},
    {msg::Categoria_mars_oceans, 14, "oceans"},
    {msg::Categoria_planificacio_cadastre, 15, "planningCadastre"},
    {msg::Categoria_societat, 16, "society"},
    {msg::Categoria_estructures, 17, "structure"},
    {msg::Categoria_transport, 18, "transportation"},
    {msg::Categoria_energia_telecomunicacions, 19, "utilitiesCommunication"},
}};

const std::array<const char*, 3> TipusRepresentacioEspacial{"vector", "grid", "tin"};
const std::array<const char*, 3> TipusObjecteGeometric{"curve", "point", "surface"};
const std::array<const char*, 4> NivellsTopologia{"geometryOnly", "planarGraph", "fullPlanarGraph", "abstract"};

// INDEX_JOC_8859_1 and INDEX_JOC_OEM_850 point into this table by position, so an entry inserted
// before them shifts both. The code cannot be worked out from the position: "017" is skipped, so
// index 17 holds "018".
const std::array<JocCaracters, NOMBRE_JOCS_CARACTERS> JocsCaracters{{
    {"STB#Desconegut", "", ""},
    {"ucs2", "001", ""},
    {"ucs4", "002", ""},
    {"utf7", "003", ""},
    {"utf8", "004", ""},
    {"utf16", "005", ""},
    {"8859part1", "006", "ISO-8859-1"},
    {"8859part2", "007", "ISO-8859-2"},
    {"8859part3", "008", ""},
    {"8859part4", "009", ""},
    {"8859part5", "010", "ISO-8859-5"},
    {"8859part6", "011", "ISO-8859-6"},
    {"8859part7", "012", "ISO-8859-7"},
    {"8859part8", "013", "ISO-8859-8"},
    {"8859part9", "014", "ISO-8859-9"},
    {"8859part10", "015", ""},
    {"8859part11", "016", "ISO-8859-11"},
    {"8859part13", "018", ""},
    {"8859part14", "019", ""},
    {"8859part15", "020", ""},
    {"8859part16", "021", ""},
    {"jis", "022", ""},
    {"shiftJS", "023", "Shift-JIS"},
    {"eucJP", "024", ""},
    {"usAscii", "025", ""},
    {"ebcdic", "026", ""},
    {"eucKR", "027", "EUC-KR"},
    {"big5", "028", "Big5"},
    {"GB2312", "029", "GB2312"},
    {"oem850", "850", ""},
}};

// Linear search where the first match wins. In CodisAmbit, code 6 gives index 1, while code 7
// gives the default. The default is returned unchecked.
uint8_t DonaIndexCodi(int codi, std::span<const EntradaLlistaCodis> llista, uint8_t defecte)
{
    for (size_t i = 0; i < llista.size(); ++i)
        if (llista[i].codi == codi)
            return static_cast<uint8_t>(i);
    return defecte;
}

// The default must itself be a valid position, so the list cannot be empty. In CodisAmbit, index 9
// with default 0 gives code 5.
uint8_t DonaCodiDIndex(uint8_t index, std::span<const EntradaLlistaCodis> llista, uint8_t defecte)
{
    return llista[index < llista.size() ? index : defecte].codi;
}

uint8_t DonaIndexCodiTipusAssociacio(int codi) { return DonaIndexCodi(codi, CodisTipusAssociacio, 0); }
uint8_t DonaCodiTipusAssociacio(uint8_t index) { return DonaCodiDIndex(index, CodisTipusAssociacio, 0); }
uint8_t DonaIndexCodiTipusIniciativa(int codi) { return DonaIndexCodi(codi, CodisTipusIniciativa, 0); }
uint8_t DonaCodiTipusIniciativa(uint8_t index) { return DonaCodiDIndex(index, CodisTipusIniciativa, 0); }
uint8_t DonaIndexCodiAmbit(int codi) { return DonaIndexCodi(codi, CodisAmbit, 0); }
uint8_t DonaCodiAmbit(uint8_t index) { return DonaCodiDIndex(index, CodisAmbit, 0); }

const char* DonaCodiJocCaractersFitxersText()
{
    return JocsCaracters[FitxersTXTEnANSI ? INDEX_JOC_8859_1 : INDEX_JOC_OEM_850].codi;
}

// ---- language tables ----

namespace {

// One load state per table, so that a failure of one does not block the other.
struct EstatTaulesIdiomes {
    TaulaDBFSencera idiomes;
    TaulaDBFSencera sinonims;
    bool idiomes_carregada = false;
    bool sinonims_carregada = false;
    // The batch of metadata work in which the load failed (0 none): it is
    // not tried again until another batch, or outside any.
    uint64_t idiomes_fallida = 0;
    uint64_t sinonims_fallida = 0;
    bool alliberament_registrat = false;
};

// Built on first use, which avoids depending on the initialisation order of other static objects.
EstatTaulesIdiomes& Estat()
{
    static EstatTaulesIdiomes estat;
    return estat;
}

void AlliberaEnAcabar() { AlliberaTaulesIdiomes(); }

// Shared loader of both tables. The order matters: a loaded table answers at once, then a failure
// in the current batch is honoured, and only then is the disk tried.
int Carrega(TaulaDBFSencera& taula, bool& carregada, uint64_t& fallida, const char* nom)
{
    if (carregada)
        return 0;
    const uint64_t lot = DonaLotMetaDadesObert();
    // Lot 0 means no batch is open, so outside a batch a failure never blocks another attempt.
    if (lot != 0 && fallida == lot)
        return 1;
    EstatTaulesIdiomes& e = Estat();
    // Registered once, after the static state has been constructed, so at exit the handler runs
    // before that state is destroyed.
    if (!e.alliberament_registrat) {
        std::atexit(AlliberaEnAcabar);
        e.alliberament_registrat = true;
    }
    // A table that loads without records in memory counts as a failure; whatever was partly loaded
    // is freed before returning.
    if (CarregaTaulaDBFSencera(taula, nom, TAULA_SENCERA_AUXILIAR) != 0 || !taula.Registres) {
        AlliberaTaulaDBFSencera(taula);
        fallida = lot;
        return 1;
    }
    carregada = true;
    return 0;
}

}  // namespace

int CarregaTaulaIdiomes()
{
    EstatTaulesIdiomes& e = Estat();
    return Carrega(e.idiomes, e.idiomes_carregada, e.idiomes_fallida, "language.dbf");
}

int CarregaTaulaSinonimsIdiomes()
{
    EstatTaulesIdiomes& e = Estat();
    return Carrega(e.sinonims, e.sinonims_carregada, e.sinonims_fallida, "lang_sin.dbf");
}

// Clears the failure marks too, so the next request reads from disk again even within the same
// batch. Pointers obtained earlier from the two functions below stop being valid.
void AlliberaTaulesIdiomes()
{
    EstatTaulesIdiomes& e = Estat();
    AlliberaTaulaDBFSencera(e.idiomes);
    AlliberaTaulaDBFSencera(e.sinonims);
    e.idiomes_carregada = e.sinonims_carregada = false;
    e.idiomes_fallida = e.sinonims_fallida = 0;
}

const TaulaDBFSencera* DonaTaulaIdiomes()
{
    return Estat().idiomes_carregada ? &Estat().idiomes : nullptr;
}

const TaulaDBFSencera* DonaTaulaSinonimsIdiomes()
{
    return Estat().sinonims_carregada ? &Estat().sinonims : nullptr;
}

// Changes the caller's text in place and returns the same reference. When the synonyms cannot be
// loaded, or the table has fewer than two fields, the code stays as it was.
std::string& NormalitzaCodiIdioma(std::string& codi)
{
    // The three usual codes return before any table is loaded.
    if (codi == "cat" || codi == "spa" || codi == "eng")
        return codi;
    if (CarregaTaulaSinonimsIdiomes() != 0)
        return codi;
    const TaulaDBFSencera& t = Estat().sinonims;
    if (t.Taula->Camp.size() < 2)
        return codi;
    const size_t n = DonaNombreRegistresTaulaDBFSencera(t);
    for (size_t i = 0; i < n; ++i) {
        // The comparison is exact, case included, and the first matching record wins.
        if (DonaCellaTaulaDBFSencera(t, i, 0) == codi) {
            codi = DonaCellaTaulaDBFSencera(t, i, 1);
            break;
        }
    }
    return codi;
}

// ---- arrays of texts ----

std::optional<VectorTextos> CreaVectorTextos(size_t& n)
{
    try {
        VectorTextos textos;
        // Only capacity is reserved up to the minimum; the size is n, and its entries start out
        // absent.
        textos.reserve(std::max(n, MIDA_MINIMA_VECTOR_TEXTOS));
        textos.resize(n);
        return textos;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        n = 0;
        return std::nullopt;
    }
}

// clear alone would keep the capacity, hence shrink_to_fit. The count goes to 0 together with the
// array.
void AlliberaVectorTextos(size_t& n, VectorTextos& textos, std::vector<intptr_t>* paral_lel)
{
    textos.clear();
    textos.shrink_to_fit();
    if (paral_lel) {
        paral_lel->clear();
        paral_lel->shrink_to_fit();
    }
    n = 0;
}

// Moves the texts into a new array rather than copying them. Shrinking from 5 to 3 with mou and k
// = 4 puts text 4 in slot 2, replacing what was there. Growing from 3 to 4 with k = 3 moves text 2
// to slot 3 and leaves slot 2 absent, which opens a gap before the last text.
int RedimensionaVectorTextos(VectorTextos& textos, size_t& c, size_t n, std::vector<intptr_t>* paral_lel, bool mou,
                             size_t k)
{
    if (n == c)
        return 0;
    if (n == 0) {
        AlliberaVectorTextos(c, textos, paral_lel);
        return 0;
    }
    try {
        size_t mida = n;
        std::optional<VectorTextos> nou = CreaVectorTextos(mida);
        if (!nou) {
            AlliberaVectorTextos(c, textos, paral_lel);
            return 1;
        }
        // The array may be shorter than the caller's count; padding it with absent entries keeps
        // the moves below in range.
        textos.resize(std::max(textos.size(), c));
        if (n < c) {
            for (size_t i = 0; i < n; ++i)
                (*nou)[i] = std::move(textos[i]);
            // A k below n needs nothing, as that text has already kept its place.
            if (mou && k < c && k >= n)
                (*nou)[n - 1] = std::move(textos[k]);
        } else {
            for (size_t i = 0; i < c; ++i)
                (*nou)[i] = std::move(textos[i]);
            if (mou && c > 0 && k < n && k != c - 1) {
                (*nou)[k] = std::move((*nou)[c - 1]);
                (*nou)[c - 1].reset();
            }
        }
        textos = std::move(*nou);
        if (paral_lel)
            paral_lel->resize(n);
        c = n;
        return 0;
    } catch (const std::bad_alloc&) {
        AlliberaVectorTextos(c, textos, paral_lel);
        MostraMissatgeSenseMemoria();
        return 1;
    }
}
