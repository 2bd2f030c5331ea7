/*
 * Recognises the names of length and area units, converts between them and keeps the user's
 * display units. Reconeix looks a text up first among the canonical units and then among aliases,
 * which point back to a canonical unit by index; conversion and normalisation work from that
 * index. Length and area have separate tables and alias lists. The display units are one shared
 * record, filled from an INI file by LlegeixUnitatsMesura and reset by ReiniciaUnitatsMesura.
 * Names are single-byte strings compared byte by byte, so case and accents must match exactly.
 */
#include "general/unitats.h"

#include <array>
#include <iterator>
#include <vector>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/stb.h"

// One record for the whole program, made at first use and never destroyed, so it can still be
// reached while other statics are being torn down. Callers get the record itself, and what they
// change is seen by everyone.
UnitatsMesuraUsuari& UnitatsMesura()
{
    static auto* const unitats = new UnitatsMesuraUsuari;
    return *unitats;
}

namespace {

// The value runs in opposite directions in the two tables, which is why the two conversion
// functions divide the other way round.
struct Unitat {
    const char* nom;
    double valor;  // metres per unit (length), units per square metre (area)
};

// The position of a unit is its index for the aliases, and the first fifteen area units follow the
// same order. A unit inserted in the middle shifts the enum below and the positions that
// EsUnitatLongitud reports.
const std::array<Unitat, N_UNITATS_LONGITUD> UNITATS_LONGITUD = {{
    {"nm", 1e-9},
    {"\xB5m", 1e-6},
    {"mm", 0.001},
    {"cm", 0.01},
    {"dm", 0.1},
    {"m", 1},
    {"dam", 10},
    {"hm", 100},
    {"km", 1000},
    {"inch", 0.0254},
    {"ft", 0.3048},
    {"yd", 0.9144},
    {"S.M.", 1609.3},
    {"N.M.", 1852},
    {"\xB0", 111136.5443079},
}};

// The squared units hold the inverse square of the metres in the length table, for instance 1 /
// 0.3048² = 10.7639 for the foot, so a changed length value must be changed here too. The last
// three units have no length counterpart.
const std::array<Unitat, N_UNITATS_AREA> UNITATS_AREA = {{
    {"nm\xB2", 1e18},
    {"\xB5m\xB2", 1e12},
    {"mm\xB2", 1e6},
    {"cm\xB2", 1e4},
    {"dm\xB2", 100},
    {"m\xB2", 1},
    {"dam\xB2", 0.01},
    {"hm\xB2", 1e-4},
    {"km\xB2", 1e-6},
    {"inch\xB2", 1550.0031000062},
    {"ft\xB2", 10.763910416709722},
    {"yd\xB2", 1.1959900463010802},
    {"S.M.\xB2", 3.8612327173105923e-7},
    {"N.M.\xB2", 2.9155334959812285e-7},
    {"\xB0\xB2", 8.096293112709647e-11},
    {"ac", 0.000247107},
    {"a", 0.01},
    {"ha", 0.0001},
}};

// Indices of the canonical units the aliases name.
enum : int { CM = 3, DM = 4, M = 5, DAM = 6, HM = 7, KM = 8, POLZ = 9, PEU = 10, IARDA = 11,
             // The indices up to GRAU serve both tables; ARE and HECTAREA exist only in the area
             // table and must not be used to index the lengths.
             MILLA = 12, MILLA_NAUTICA = 13, GRAU = 14, ARE = 16, HECTAREA = 17 };

// An accepted spelling and the index of its canonical unit, in the length or the area table
// according to the list that holds it.
struct Alies {
    std::string text;
    int unitat;
};

// The order counts: EsUnitatLongitud gives the position. Made at first use
// and never destroyed: nothing at start or exit for it.
const std::array<Alies, N_ALIES_UNITATS_LONGITUD>& AliesLongitud()
{
    // The array size must equal the number of entries: a larger one would leave empty texts with
    // unit 0 at the end, and an empty name would then be taken for nm. Each capitalisation needs
    // its own entry, as the search does not ignore case.
    static const auto* const alies = new std::array<Alies, N_ALIES_UNITATS_LONGITUD>{{
        {"Cm", CM}, {"Dm", DM}, {"DAm", DAM}, {"Dam", DAM}, {"Hm", HM}, {"Km", KM},
        {"CM", CM}, {"DM", DM}, {"DAM", DAM}, {"DaM", DAM}, {"HM", HM}, {"KM", KM}, {"M", M},
        {"inch", POLZ}, {"inches", POLZ}, {"polzada", POLZ}, {"polzades", POLZ}, {"pulgada", POLZ},
        {"pulgadas", POLZ}, {"pz", POLZ}, {"\"", POLZ}, {"''", POLZ},
        {"feet", PEU}, {"foot", PEU}, {"peu", PEU}, {"peus", PEU}, {"pie", PEU}, {"pies", PEU},
        {"'", PEU},
        {"yard", IARDA}, {"yards", IARDA}, {"iarda", IARDA}, {"iardes", IARDA}, {"yarda", IARDA},
        {"yardas", IARDA},
        {"statute mile", MILLA}, {"statute miles", MILLA}, {"milla", MILLA}, {"millas", MILLA},
        {"milles", MILLA}, {"mile", MILLA}, {"miles", MILLA}, {"milla terrestre", MILLA},
        {"milles terrestres", MILLA}, {"millas terrestres", MILLA}, {"SM", MILLA}, {"M.T.", MILLA},
        {"nautical mile", MILLA_NAUTICA}, {"nautical miles", MILLA_NAUTICA},
        {"milla n\xE0utica", MILLA_NAUTICA}, {"milles n\xE0utiques", MILLA_NAUTICA},
        {"milla n\xE1utica", MILLA_NAUTICA}, {"millas n\xE1uticas", MILLA_NAUTICA},
        {"NM", MILLA_NAUTICA}, {"M.N.", MILLA_NAUTICA}, {"MN", MILLA_NAUTICA},
        {"degree", GRAU}, {"degrees", GRAU}, {"grau", GRAU}, {"graus", GRAU}, {"grado", GRAU},
        {"grados", GRAU}, {"deg", GRAU}, {"\xF8", GRAU}, {"g", GRAU},
        {"EPSG:9001", M}, {"EPSG:9002", PEU}, {"EPSG:9015", MILLA_NAUTICA},
    }};
    return *alies;
}

struct ParaulaArea {
    const char* paraula;
    int unitat;  // the square of this unit
};

// Forms of an area word X, by the bits of their order: X2, X^2, sq X, sq. X,
// sq.X, X².
constexpr unsigned SIS_FORMES = 0x3F, CINC_FORMES = 0x1F, TRES_FORMES = 0x23, DUES_FORMES = 0x03;

// Appends the chosen spellings of one word in bit order. For "peu" with TRES_FORMES (bits 0, 1 and
// 5) these are peu2, peu^2 and peu².
void AfegeixFormes(std::vector<Alies>& alies, const ParaulaArea& p, unsigned formes)
{
    const std::string x = p.paraula;
    const std::string textos[] = {x + "2", x + "^2", "sq " + x, "sq. " + x, "sq." + x, x + "\xB2"};
    for (unsigned i = 0; i < std::size(textos); i++)
        if (formes & (1u << i))
            alies.push_back({textos[i], p.unitat});
}

// Builds the area aliases group by group. The order of the groups and of the words inside them
// fixes the positions EsUnitatArea reports: the 23 words with six forms take 0 to 137, and the
// next group starts at 138. New spellings keep the old positions only when added at the end.
std::vector<Alies> ConstrueixAliesArea()
{
    static const ParaulaArea sis_formes[] = {
        {"Cm", CM}, {"Dm", DM}, {"DAm", DAM}, {"Dam", DAM}, {"Hm", HM}, {"Km", KM},
        {"CM", CM}, {"DM", DM}, {"DAM", DAM}, {"DaM", DAM}, {"HM", HM}, {"KM", KM}, {"M", M},
        {"inches", POLZ}, {"feet", PEU}, {"foot", PEU}, {"yard", IARDA}, {"yards", IARDA},
        {"statute mile", MILLA}, {"statute miles", MILLA}, {"mile", MILLA}, {"miles", MILLA},
        {"SM", MILLA},
    };
    static const ParaulaArea cinc_formes[] = {
        {"inch", POLZ}, {"nautical mile", MILLA_NAUTICA}, {"nautical miles", MILLA_NAUTICA},
        {"degree", GRAU}, {"degrees", GRAU}, {"deg", GRAU},
    };
    static const ParaulaArea tres_formes[] = {
        {"polzada", POLZ}, {"polzades", POLZ}, {"pulgada", POLZ}, {"pulgadas", POLZ}, {"pz", POLZ},
        {"peu", PEU}, {"peus", PEU}, {"pie", PEU}, {"pies", PEU},
        {"iarda", IARDA}, {"iardes", IARDA}, {"yarda", IARDA}, {"yardas", IARDA},
        {"milla", MILLA}, {"millas", MILLA}, {"milles", MILLA}, {"milla terrestre", MILLA},
        {"milles terrestres", MILLA}, {"millas terrestres", MILLA}, {"M.T.", MILLA},
    };
    static const ParaulaArea dues_formes[] = {
        {"milla n\xE0utica", MILLA_NAUTICA}, {"milles n\xE0utiques", MILLA_NAUTICA},
        {"milla n\xE1utica", MILLA_NAUTICA}, {"millas n\xE1uticas", MILLA_NAUTICA},
        {"NM", MILLA_NAUTICA}, {"M.N.", MILLA_NAUTICA}, {"MN", MILLA_NAUTICA},
        {"\xB0", GRAU}, {"grau", GRAU}, {"graus", GRAU}, {"grado", GRAU}, {"grados", GRAU},
        {"g", GRAU},
    };
    std::vector<Alies> alies;
    // Only reserves memory; the list's length comes from the entries added below.
    alies.reserve(N_ALIES_UNITATS_AREA);
    for (const ParaulaArea& p : sis_formes) AfegeixFormes(alies, p, SIS_FORMES);
    for (const ParaulaArea& p : cinc_formes) AfegeixFormes(alies, p, CINC_FORMES);
    for (const ParaulaArea& p : tres_formes) AfegeixFormes(alies, p, TRES_FORMES);
    for (const ParaulaArea& p : dues_formes) AfegeixFormes(alies, p, DUES_FORMES);
    for (const char* p : {"are", "ares", "areas", "arees", "\xE1reas", "\xE0rees"})
        alies.push_back({p, ARE});
    for (const char* p : {"hectare", "hectares", "hect\xE0rea", "hect\xE1rea", "hect\xE0rees",
                          "hect\xE1reas", "hectarea", "hectarees", "hectareas"})
        alies.push_back({p, HECTAREA});
    alies.push_back({"\xF8\xFD", GRAU});  // degree sign and superscript two in OEM 850
    return alies;
}

// Built at the first call and kept, so later look-ups pay only for the search.
const std::vector<Alies>& AliesArea()
{
    static const std::vector<Alies> alies = ConstrueixAliesArea();
    return alies;
}

// What a unit text is: the canonical unit's index (-1 when unknown), and the
// position of the name or alias that matched (the first match).
struct Reconeixement {
    int unitat = -1;
    int posicio = -1;
    // Tells which list posicio counts in: the aliases when true, the canonical units when false.
    bool alies = false;
};

// Canonical names are tried before aliases, so a text present in both would count as canonical and
// be left alone by normalisation. The alias list may be an array or a vector, as only its size and
// indexing are used.
template <size_t N, typename LlistaAlies>
Reconeixement Reconeix(std::string_view text, const std::array<Unitat, N>& unitats,
                       const LlistaAlies& alies)
{
    for (size_t i = 0; i < N; i++)
        if (text == unitats[i].nom)
            return {static_cast<int>(i), static_cast<int>(i), false};
    for (size_t i = 0; i < alies.size(); i++)
        if (text == alies[i].text)
            return {alies[i].unitat, static_cast<int>(i), true};
    return {};
}

Reconeixement ReconeixLongitud(std::string_view text)
{
    return Reconeix(text, UNITATS_LONGITUD, AliesLongitud());
}

Reconeixement ReconeixArea(std::string_view text)
{
    return Reconeix(text, UNITATS_AREA, AliesArea());
}

// Gives the matched position, not the canonical unit: among the lengths "km" gives 8 but its alias
// "Km" gives 5. The index may be null, and is not written when the text is unknown.
int RetornaIndex(const Reconeixement& r, int* index)
{
    if (r.unitat < 0)
        return 0;
    if (index)
        *index = r.posicio;
    return 1;
}

void LlegeixUnitat(const std::string& fitxer, const std::string& seccio, const char* clau_factor,
                   const char* clau_nom, double& factor, std::string& nom)
{
    factor = LlegeixRealINI(fitxer, seccio, clau_factor, factor, 15);
    // A negative (or not-a-number) factor means no display unit.
    if (!(factor >= 0))
        factor = 0;
    // Without a display unit the name is not read, and nom keeps its earlier value.
    if (factor != 0)
        nom = LlegeixCadenaINI(seccio, clau_nom, stb(0, msg::Unitats_desconegudes), MIDA_NOM_UNITAT,
                               fitxer);
}

}  // namespace

// The factor multiplies a quantity in de to give it in a: from km to m it is 1000 / 1 = 1000. It
// is set to 1 before anything can fail, and two identical texts succeed without being looked up.
int DonaFactorConversioLongitud(std::string_view de, double& factor, std::string_view a)
{
    factor = 1;
    if (de == a)
        return 1;
    const Reconeixement ra = ReconeixLongitud(a);
    if (ra.unitat < 0)
        return 0;
    const Reconeixement rde = ReconeixLongitud(de);
    if (rde.unitat < 0)
        return 0;
    factor = UNITATS_LONGITUD[rde.unitat].valor / UNITATS_LONGITUD[ra.unitat].valor;
    return 1;
}

int DonaFactorConversioArea(std::string_view de, double& factor, std::string_view a)
{
    factor = 1;
    if (de == a)
        return 1;
    const Reconeixement rde = ReconeixArea(de);
    if (rde.unitat < 0)
        return 0;
    const Reconeixement ra = ReconeixArea(a);
    if (ra.unitat < 0)
        return 0;
    // Inverted with respect to lengths, because the table holds units per square metre: from ha to
    // m² it is 1 / 0.0001 = 10000.
    factor = UNITATS_AREA[ra.unitat].valor / UNITATS_AREA[rde.unitat].valor;
    return 1;
}

// Identical texts have the factor 1 even when they are no unit: both must be
// known.
int EsMateixaUnitatLongitud(std::string_view a, std::string_view b)
{
    double factor;
    // The exact comparison with 1 holds because aliases of one unit divide the same table value by
    // itself: "feet" and "ft" give 0.3048 / 0.3048.
    return EsUnitatLongitud(a, nullptr) && EsUnitatLongitud(b, nullptr) &&
           DonaFactorConversioLongitud(a, factor, b) && factor == 1;
}

int EsMateixaUnitatArea(std::string_view a, std::string_view b)
{
    double factor;
    // Units of equal size count as the same even under different names: ha and hm² both hold
    // 0.0001.
    return EsUnitatArea(a, nullptr) && EsUnitatArea(b, nullptr) && DonaFactorConversioArea(a, factor, b) &&
           factor == 1;
}

int EsMateixaUnitat(std::string_view a, std::string_view b)
{
    return EsMateixaUnitatLongitud(a, b) || EsMateixaUnitatArea(a, b);
}

// Replaces an alias by its canonical name, "feet" by "ft". A canonical name is left as it is,
// whatever mida says, and an unknown text is left unchanged with the result 0.
int NormalitzaUnitatLongitud(std::string& text, size_t mida)
{
    const Reconeixement r = ReconeixLongitud(text);
    if (r.unitat < 0)
        return 0;
    if (r.alies)
        text = CopiaCadenaLimitada(UNITATS_LONGITUD[r.unitat].nom, mida);
    return 1;
}

int NormalitzaUnitatArea(std::string& text, size_t mida)
{
    const Reconeixement r = ReconeixArea(text);
    if (r.unitat < 0)
        return 0;
    if (r.alies)
        text = CopiaCadenaLimitada(UNITATS_AREA[r.unitat].nom, mida);
    return 1;
}

int EsUnitatLongitud(std::string_view text, int* index)
{
    return RetornaIndex(ReconeixLongitud(text), index);
}

int EsUnitatArea(std::string_view text, int* index)
{
    return RetornaIndex(ReconeixArea(text), index);
}

// Goes through the canonical length name, so "feet" becomes "ft" before the square symbol is
// joined. The last step also checks the result: if the symbol did not fit in mida, the bare length
// name is no area unit and the result is 0. On failure the buffer holds whatever had been built so
// far.
int DonaUnitatAreaDeLongitud(std::string& buffer, std::string_view unitat_longitud, size_t mida)
{
    buffer = CopiaCadenaLimitada(unitat_longitud, mida);
    if (!NormalitzaUnitatLongitud(buffer, mida))
        return 0;
    ConcatenaCadenaLimitada(buffer, SimbolQuadrat, mida);
    return NormalitzaUnitatArea(buffer, mida);
}

void LlegeixUnitatsMesura(const std::string& fitxer_parametres)
{
    // The presence of ConversorLong alone decides the section for both pairs, so the area keys are
    // never looked for in the other one.
    const std::string seccio =
        ExisteixClauINI("Metrica", "ConversorLong", fitxer_parametres) ? "Metrica" : "Orvalis";
    UnitatsMesuraUsuari& u = UnitatsMesura();
    LlegeixUnitat(fitxer_parametres, seccio, "ConversorLong", "UnitLong", u.FactorConversorLong,
                  u.NomUnitatLong);
    LlegeixUnitat(fitxer_parametres, seccio, "ConversorArea", "UnitArea", u.FactorConversorArea,
                  u.NomUnitatArea);
}

void ReiniciaUnitatsMesura()
{
    // Assigned in place, so references obtained earlier from UnitatsMesura stay valid and see the
    // default values.
    UnitatsMesura() = UnitatsMesuraUsuari{};
}
