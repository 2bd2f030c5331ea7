/*
 * Translates between what a REL description file stores as INI text and the codes, versions, texts
 * and lists that the rest of the program works with. Reading goes through LlegeixClau, which
 * reports a missing key as an empty optional, so each reader decides for itself what absence means
 * and keeps it apart from an empty or malformed value. Constant tables map codes to stored names
 * in both directions, so their order is part of the format. Separator texts have a writer and a
 * reader that must stay inverse to each other. Indexed lists hand each element to a reader
 * supplied by the caller, while the envelope comparison touches no file.
 */
#include "dbf/l_rel_vx.h"

#include <cmath>
#include <new>

#include "base/majuscules.h"
#include "general/cadenes.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/envolupant.h"

// The position is the TipusRelacioREL code, so the order must follow that enum: index 5 holds
// RELACIO_N_1. Reordering would change the meaning of codes in both directions of the conversion.
const std::array<const char*, NOMBRE_TIPUS_RELACIO> TextsTipusRelacio{
    "RELACIO_N_1_DICC", "RELACIO_1_1", "RELACIO_1_1_DICC", "RELACIO_1_N",
    "RELACIO_1_N_DICC", "RELACIO_N_1", "RELACIO_N_N",      "RELACIO_N_N_DICC",
};

// Positions, not codes, are what readers walk: code 17 stands fourth.
const std::array<CampGeoTopo, NOMBRE_CAMPS_GEOTOPO> TaulaCampsGeoTopo{{
    {1, nullptr, "ID_GRAFIC", 2, UNITATS_GEOTOPO_CAP, 0},
    {2, "NomCampCoordX", "MAPX", 3, UNITATS_GEOTOPO_CAPA, 0},
    {3, "NomCampCoordY", "MAPY", 3, UNITATS_GEOTOPO_CAPA, 0},
    {17, "NomCampCoordZ", "MAPZ", 3, UNITATS_GEOTOPO_CAPA, 0},
    {4, "NomCampNVertexs", "N_VERTEXS", 3, UNITATS_GEOTOPO_CAP, 0},
    {5, "NomCampLongitudArc", "LONG_ARC", 3, UNITATS_GEOTOPO_CAPA, 1},
    {6, "NomCampLongitudArcEllipsoidal", "LONG_ARCE", 3, UNITATS_GEOTOPO_CAPA, 1},
    {7, "NomCampNodeIni", "NODE_INI", 2, UNITATS_GEOTOPO_CAP, 0},
    {8, "NomCampNodeFi", "NODE_FI", 2, UNITATS_GEOTOPO_CAP, 0},
    {9, "NomCampArcsANode", "ARCS_A_NOD", 3, UNITATS_GEOTOPO_CAP, 0},
    {10, "NomCampTipusNode", "TIPUS_NODE", 1, UNITATS_GEOTOPO_CAP, 0},
    {11, "NomCampPerimetre", "PERIMETRE", 3, UNITATS_GEOTOPO_CAPA, 1},
    {12, "NomCampPerimetreEllipsoidal", "PERIMETREE", 3, UNITATS_GEOTOPO_CAPA, 1},
    {13, "NomCampArea", "AREA", 3, UNITATS_GEOTOPO_QUADRAT, 1},
    {14, "NomCampAreaEllipsoidal", "AREAE", 3, UNITATS_GEOTOPO_QUADRAT, 1},
    {15, "NomCampNArcs", "N_ARCS", 3, UNITATS_GEOTOPO_CAP, 0},
    {16, "NomCampNPoligons", "N_POLIG", 3, UNITATS_GEOTOPO_CAP, 0},
}};

namespace {

// Size limit for ordinary values; separator texts and index lists use the longer limit below.
constexpr size_t MIDA_VALOR_REL = 512;
constexpr size_t MIDA_TEXT_LLARG = 8192;
// Indexed by treatment code. Entry 0 is a placeholder, which is why searches by name start at 1.
constexpr std::array<const char*, 4> NOMS_TRACTAMENT = {"", "Categoric", "Ordinal", "QuantitatiuContinu"};

// The value of a key, or none when it is missing.
std::optional<std::string> LlegeixClau(const std::string& seccio, const std::string& clau, const std::string& rel,
                                       size_t mida = MIDA_VALOR_REL)
{
    // The marker is passed as the default value, so a key that is present but empty comes back as
    // an empty string and not as missing.
    std::string valor = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, mida, rel);
    if (valor == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return valor;
}

// An unsigned decimal number at the start of the text (blanks skipped), as
// "%u" scans it; none when there is no digit.
std::optional<uint32_t> EscanejaNatural(const std::string& text)
{
    // A leading plus is accepted but a minus is not, and whatever follows the digits is ignored: "
    // +4.3" gives 4, "-1" gives none.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    uint64_t valor = 0;
    // Clamping at each digit keeps the 64-bit product from overflowing however long the number is;
    // 4294967296 gives 4294967295.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        valor = std::min<uint64_t>(valor * 10 + static_cast<uint64_t>(text[i] - '0'), UINT32_MAX);
    return static_cast<uint32_t>(valor);
}

// A mark of an unset real: +-1e300 within the tolerance, or not finite.
bool EsMarca(double v)
{
    // The finiteness test comes first, so NaN and infinities never reach the tolerance comparison.
    return !std::isfinite(v) || SonDiferentsAmbToleranciaDouble(v, 1e300) == 0 ||
           SonDiferentsAmbToleranciaDouble(v, -1e300) == 0;
}

bool CoincideixenCoordenades(double a, double b)
{
    // Marks are settled before any tolerance is applied. Their sign does not count: 1e300
    // coincides with -1e300, but not with 0.
    const bool ma = EsMarca(a), mb = EsMarca(b);
    if (ma || mb)
        return ma && mb;
    return SonDiferentsAmbToleranciaDouble(a, b) == 0;
}

}  // namespace

std::string DonaSufixClauDescriptor(const std::string& codi_idioma, bool primer_idioma, bool sufix_sempre)
{
    // The first language slot uses the bare key whatever its language. Otherwise "CAT" gives
    // "_cat", and all codes outside the three share "_alt".
    if (primer_idioma && !sufix_sempre)
        return {};
    for (const char* codi : {"cat", "spa", "eng"})
        if (IgualsSenseMajusculesASCII(codi_idioma, codi))
            return std::string("_") + codi;
    return "_alt";
}

// --- Version -----------------------------------------------------------------------------

uint32_t DonaVersioREL(const std::string& rel)
{
    std::optional<std::string> valor = LlegeixClau(SECCIO_VERSIO_REL, CLAU_VERS_REL, rel);
    // An empty value is not treated as absent: it goes on to the scan, finds no digit and gives 0
    // instead of 1.
    if (!valor || (!valor->empty() && (*valor)[0] == '*'))
        return 1;
    return EscanejaNatural(*valor).value_or(0);
}

uint32_t DonaSubVersioREL(const std::string& rel)
{
    // No special case for '*' is needed here, since it scans as no number and ends in the same 0
    // as an absent key.
    std::optional<std::string> valor = LlegeixClau(SECCIO_VERSIO_REL, CLAU_SUBVERS_REL, rel);
    if (!valor)
        return 0;
    return EscanejaNatural(*valor).value_or(0);
}

int EsREL4(const std::string& rel)
{
    std::optional<std::string> valor = LlegeixClau(SECCIO_VERSIO_REL, CLAU_VERS_REL, rel);
    // Absence and '*' mean version 1 in DonaVersioREL, so both answer 0 here, as does a value
    // without digits.
    if (!valor || (!valor->empty() && (*valor)[0] == '*'))
        return 0;
    return EscanejaNatural(*valor).value_or(0) >= 4 ? 1 : 0;
}

int EscriuVersioPrefixadaREL(const std::string& rel, const std::string& seccio, const std::string& prefix,
                             const VersioREL& versio)
{
    // Stops at the first failed write; keys of the triple already written are not undone.
    if (!EscriuCadenaINI(seccio, prefix + "Vers", FormataCadena("%d", versio.Vers), rel) ||
        !EscriuCadenaINI(seccio, prefix + "SubVers", FormataCadena("%d", versio.SubVers), rel))
        return 0;
    if (versio.variant && !EscriuCadenaINI(seccio, prefix + "variant", FormataCadena("%c", versio.variant), rel))
        return 0;
    return 1;
}

void LlegeixVersioPrefixadaREL(const std::string& rel, const std::string& seccio, const std::string& prefix,
                               VersioREL& versio)
{
    // Numbers that do not fit in a byte are ignored, not truncated: "300" leaves the caller's
    // value. The caller must therefore fill the triple with its defaults beforehand.
    if (std::optional<std::string> v = LlegeixClau(seccio, prefix + "Vers", rel))
        if (std::optional<uint32_t> n = EscanejaNatural(*v); n && *n <= UINT8_MAX)
            versio.Vers = static_cast<uint8_t>(*n);
    if (std::optional<std::string> v = LlegeixClau(seccio, prefix + "SubVers", rel))
        if (std::optional<uint32_t> n = EscanejaNatural(*v); n && *n <= UINT8_MAX)
            versio.SubVers = static_cast<uint8_t>(*n);
    // Only the first character counts, and an empty value keeps the variant given.
    if (std::optional<std::string> v = LlegeixClau(seccio, prefix + "variant", rel); v && !v->empty())
        versio.variant = (*v)[0];
}

int ComparaVersionsPrefixades(const VersioREL& a, const VersioREL& b)
{
    if (a.Vers != b.Vers)
        return a.Vers < b.Vers ? -1 : 1;
    if (a.SubVers != b.SubVers)
        return a.SubVers < b.SubVers ? -1 : 1;
    // Compared as unsigned so the order does not depend on whether char is signed. An unset
    // variant is zero and sorts first: 4.3 comes before 4.3a.
    const auto va = static_cast<unsigned char>(a.variant), vb = static_cast<unsigned char>(b.variant);
    return va < vb ? -1 : va > vb ? 1 : 0;
}

// --- Relation types ------------------------------------------------------------------------

std::string DonaTextTipusRelacio(uint8_t codi) { return codi < NOMBRE_TIPUS_RELACIO ? TextsTipusRelacio[codi] : ""; }

std::optional<uint8_t> DonaCodiTipusRelacio(const std::string& text)
{
    // Trimming works in place, hence the copy.
    std::string t = text;
    TreuBlancsExtrems(t);
    for (size_t i = 0; i < NOMBRE_TIPUS_RELACIO; ++i)
        if (IgualsSenseMajusculesASCII(t, TextsTipusRelacio[i]))
            return static_cast<uint8_t>(i);
    return std::nullopt;
}

uint8_t DonaTipusRelacioPerDefecteTaulaPrincipal(bool nomes_taula, uint32_t vers, uint32_t subvers)
{
    // The version matters only for a table alone: 4.0 gives RELACIO_N_N_DICC and 4.1 gives
    // RELACIO_N_N.
    if (!nomes_taula)
        return RELACIO_1_N_DICC;
    return vers < 4 || (vers == 4 && subvers == 0) ? RELACIO_N_N_DICC : RELACIO_N_N;
}

const CampGeoTopo* DonaCampGeoTopo(uint8_t codi)
{
    // Searches by the stored code because position and code differ: code 17 is at index 3. The
    // pointer returned refers to the constant table, so it stays valid and must not be freed.
    for (const CampGeoTopo& c : TaulaCampsGeoTopo)
        if (c.codi == codi)
            return &c;
    return nullptr;
}

// --- Stored values ----------------------------------------------------------------------------

std::string DonaTextTractamentVariableErroni(const std::string& clau, const std::string& rel)
{
    return FormataCadena("%s must be \"%s\", \"%s\" or \"%s\". (file %s)", clau.c_str(), NOMS_TRACTAMENT[1],
                         NOMS_TRACTAMENT[2], NOMS_TRACTAMENT[3], rel.c_str());
}

int LlegeixTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                 uint8_t defecte, uint8_t& codi)
{
    // Set before reading, so every exit other than a recognised name leaves the default in place.
    codi = defecte;
    std::optional<std::string> valor = LlegeixClau(seccio, clau, rel);
    if (!valor)
        return 1;
    std::string v = *valor;
    TreuBlancsExtrems(v);
    // Starting at 1 keeps a blank value from matching the empty entry 0; it is reported as an
    // error.
    for (uint8_t c = 1; c < NOMS_TRACTAMENT.size(); ++c)
        if (IgualsSenseMajusculesASCII(v, NOMS_TRACTAMENT[c])) {
            codi = c;
            return 1;
        }
    MostraMissatgeError(DonaTextTractamentVariableErroni(clau, rel));
    return 0;
}

uint8_t LlegeixTractamentVariableREL(const std::string& seccio, const std::string& clau, const std::string& rel,
                                     uint8_t defecte)
{
    uint8_t codi = defecte;
    // The status is dropped, so an unknown value still shows its message and then yields the
    // default.
    LlegeixTractamentVariableREL(seccio, clau, rel, defecte, codi);
    return codi;
}

std::string DonaNomTractamentVariable(uint8_t codi)
{
    return codi < NOMS_TRACTAMENT.size() ? NOMS_TRACTAMENT[codi] : "";
}

std::optional<std::string> LlegeixTextSeparaREL(const std::string& seccio, const std::string& rel)
{
    std::optional<std::string> valor = LlegeixClau(seccio, CLAU_SEPARA, rel, MIDA_TEXT_LLARG);
    if (!valor)
        return std::nullopt;
    std::string text = std::move(*valor);
    // PreparaTextSeparaPerREL makes this same test when writing. Both must change together, or a
    // text would be decoded by the wrong rule.
    if (CercaSubcadenaSenseMajuscules(text, "<html>") == 0)
        ConverteixMarquesBRaSalts(text);
    else
        InterpretaSequenciesEscapamentC(text);
    // Reducing to LF first and then expanding gives uniform CR LF; expanding directly could double
    // the CR of breaks that already have one.
    ConverteixCRLFaLF(text);
    ConverteixLFaCRLF(text);
    text += "\r\n";
    return text;
}

std::string PreparaTextSeparaPerREL(std::string text)
{
    ConverteixCRLFaLF(text);
    // Drops a single break, the counterpart of the one LlegeixTextSeparaREL appends, so repeated
    // reading and writing does not add blank lines.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // Taken from the length before conversion: 10 characters allow 56 in escaped form and 112 with
    // line marks.
    const size_t mida = 4 * text.size() + 16;
    if (CercaSubcadenaSenseMajuscules(text, "<html>") == 0)
        ConverteixSaltsAMarquesBR(text, 2 * mida);
    else
        EscapaCaractersControl(text, mida);
    return text;
}

// --- Indexed lists ------------------------------------------------------------------------------

std::vector<ElementLlistaREL> LlegeixLlistaIndexsREL(const std::string& seccio, const std::string& clau_llista,
                                                     const std::string& prefix_clau, const std::string& rel,
                                                     const std::string& prefix_seccio, const LectorElementREL& lector)
{
    // Declared outside the try so that the handler can clear it and still return it.
    std::vector<ElementLlistaREL> elements;
    try {
        std::optional<std::string> llista = LlegeixClau(seccio, clau_llista, rel, MIDA_TEXT_LLARG);
        if (!llista)
            return elements;
        std::string resta = *llista;
        while (true) {
            // Leaves the first piece in resta and returns what follows the comma, if there was
            // one. "1, 3,,7" visits 1, 3 and 7, as blank pieces are skipped. Repeated indices are
            // read again each time.
            std::optional<std::string> seguent = SeparaPerCaracter(resta, ',');
            std::string index = resta;
            TreuBlancsExtrems(index);
            if (!index.empty()) {
                const std::string clau = prefix_clau + index;
                std::optional<std::string> nom = LlegeixClau(seccio, clau, rel);
                if (!nom) {
                    MostraMissatgeError(FormataStb(msg::No_trobo_clau_s_seccio_s_fitxer_s, clau.c_str(), seccio.c_str(),
                                                   rel.c_str()));
                } else {
                    ElementLlistaREL element{index, *nom};
                    // The reader must run before the move, because it receives the element by
                    // reference. With prefix "TAULA_" and name "X" it is given section "TAULA_X".
                    if (lector(prefix_seccio + element.nom, element))
                        elements.push_back(std::move(element));
                }
            }
            // Tested after the piece is handled, so the last one, which has no comma behind it, is
            // not lost.
            if (!seguent)
                break;
            resta = std::move(*seguent);
        }
    } catch (const std::bad_alloc&) {
        // Covers the reader's own allocations too. The partial list is discarded, so the caller
        // never gets a truncated one, though the empty result looks the same as an absent list.
        MostraMissatgeSenseMemoria();
        elements.clear();
    }
    return elements;
}

// --- Envelopes -----------------------------------------------------------------------------------

int ComparaEnvolupantsAmbTolerancia(const Envolupant* a, const Envolupant* b)
{
    // The result only tells equal from different; it gives no order and cannot serve for sorting.
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    if (!CoincideixenCoordenades(a->MinX, b->MinX) || !CoincideixenCoordenades(a->MaxX, b->MaxX) ||
        !CoincideixenCoordenades(a->MinY, b->MinY) || !CoincideixenCoordenades(a->MaxY, b->MaxY))
        return 1;
    return 0;
}
