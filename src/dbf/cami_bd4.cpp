/*
 * Resolves paths of field and join steps through a tree of joined tables, and turns such paths
 * into flat field numbers and texts and back. Segueix does the resolving: every accessor for the
 * field at the end of a path goes through it and then asks the table it returns. The flat
 * numbering is one depth-first order, produced by CercaCampNEsimBD4 for searches and by
 * RecorreLlistaPla for conversions, so the two must keep the same order and the same depth and
 * join limits. Parsing and formatting walk the steps themselves, starting from the root handle.
 */
#include "dbf/cami_bd4.h"

#include <charconv>
#include <functional>
#include <new>

#include "base/majuscules.h"
#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* MODUL_ODBC_DBF = "odbc_dbf";
constexpr char SEPARADOR_ACCES = '`';

void MostraSenseODBC() { MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC)); }

// Follows the path; the table that holds the field and its index, or null.
// With mode_joins, a step before the last must also be a field of mode 3.
const BD4* Segueix(const BD4& bd, const AccesACampBD4& cami, uint32_t& camp, bool mode_joins)
{
    // Cleared first, so every failing return leaves index 0 with the null table.
    camp = 0;
    if (cami.pas.empty())
        return nullptr;
    const BD4* taula = &bd;
    for (size_t s = 0; s < cami.pas.size(); ++s) {
        const PasAccesCampBD4& pas = cami.pas[s];
        const bool darrer = s + 1 == cami.pas.size();
        // Only a DBF table can be left through a join, so even a raster table fails here with the
        // ODBC message.
        if (!darrer && taula->tipus != BD4_DBF) {
            MostraSenseODBC();
            return nullptr;
        }
        // The last step may also end in a raster table, whose bands count as fields. An ODBC table
        // gives a message, other types fail silently.
        if (taula->tipus != BD4_DBF && taula->tipus != BD4_RASTER) {
            if (taula->tipus == BD4_ODBC)
                MostraSenseODBC();
            return nullptr;
        }
        if (pas.camp >= DonaNombreCampsBD4(*taula))
            return nullptr;
        if (darrer) {
            // The last step must carry the end mark: a one-step path {2, 0} is refused even if
            // field 2 has a join 0, because it promises a step that is not there.
            if (pas.join != JOIN_DARRER_PAS)
                return nullptr;
            camp = pas.camp;
            return taula;
        }
        const uint16_t i = static_cast<uint16_t>(pas.camp);
        if (mode_joins && DonaModeCampBD4(*taula, i) != MODE_CAMP_AMB_JOINS)
            return nullptr;
        // The sign is tested before the cast, so the end mark -1 in a middle step is refused as
        // such and never used as a join number.
        if (pas.join < 0 || static_cast<uint32_t>(pas.join) >= DonaNombreJoinsCampBD4(*taula, i))
            return nullptr;
        taula = DonaJoinCampBD4(*taula, i, static_cast<uint32_t>(pas.join));
        if (!taula)
            return nullptr;
    }
    // The loop returns at its last step at the latest, so a path with steps does not get this far.
    return nullptr;
}

// Both filters must pass. An unknown visibility value filters nothing, whereas an unknown type
// value matches no field.
bool PassaFiltres(const BD4& bd, uint16_t i, int visibilitat, int tipus)
{
    if (visibilitat == FILTRE_CAMPS_VISIBLES && !EsCampVisibleBD4(bd, i))
        return false;
    if (visibilitat == FILTRE_CAMPS_SIMBOLITZABLES && !EsCampSimbolitzableBD4(bd, i))
        return false;
    if (tipus == FILTRE_TIPUS_TOTS)
        return true;
    const char t = DonaTipusCampBD4(bd, i);
    return (tipus == FILTRE_TIPUS_N && t == 'N') || (tipus == FILTRE_TIPUS_C && t == 'C') ||
           (tipus == FILTRE_TIPUS_L && t == 'L');
}

// A joined table's key field that is not its graphic identifier repeats its
// parent's field.
bool EsClauRepetida(const BD4& bd, uint16_t i)
{
    // The key and graphic identifier numbers are read from the DBF record, so a raster table or a
    // handle without that record has no repeated key.
    if (bd.tipus != BD4_DBF || !bd.taula_dbf)
        return false;
    // With CampRelacional 0 and CampIdGrafic 3, field 0 is a repeated key; with both at 0 it is
    // not, and it keeps its number.
    return bd.taula_dbf->CampRelacional == i && bd.taula_dbf->CampIdGrafic != i;
}

// Walks the flat list in order; the visitor returns true to stop. True when
// stopped.
bool RecorreLlistaPla(const BD4& bd, int visibilitat, AccesACampBD4& cami,
                      const std::function<bool(const BD4&, uint16_t, const AccesACampBD4&)>& visita)
{
    // Tables of other types add no fields to the list and the walk goes on after them.
    if (bd.tipus != BD4_DBF && bd.tipus != BD4_RASTER)
        return false;
    const uint32_t n = DonaNombreCampsBD4(bd);
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t i = static_cast<uint16_t>(k);
        // Each level adds one step and takes it off again before its next field, so cami always
        // spells the path of the field being visited. When the visitor stops the walk the steps
        // stay in place, and cami still holds the path found.
        cami.pas.push_back({k, JOIN_DARRER_PAS});
        if (PassaFiltres(bd, i, visibilitat, FILTRE_TIPUS_TOTS) && visita(bd, i, cami))
            return true;
        // The joins are walked even when the field itself was filtered out, so a hidden field can
        // still lead to visible ones.
        if (DonaModeCampBD4(bd, i) == MODE_CAMP_AMB_JOINS && cami.pas.size() < MAX_PASSOS_ACCES_BD4) {
            const uint32_t joins = DonaNombreJoinsCampBD4(bd, i);
            // A step stores its join in 16 signed bits, so joins past 32767 cannot be named and
            // are left out.
            for (uint32_t j = 0; j < joins && j <= 0x7FFF; ++j) {
                const BD4* join = DonaJoinCampBD4(bd, i, j);
                if (!join)
                    continue;
                // The recursion has removed its own steps by the time it returns false, so back()
                // is again this level's step for the next join.
                cami.pas.back().join = static_cast<int16_t>(j);
                if (RecorreLlistaPla(*join, visibilitat, cami, visita))
                    return true;
            }
        }
        cami.pas.pop_back();
    }
    return false;
}

bool DescripcionsIguals(const BD4& a, uint16_t i, const BD4& b, uint16_t k)
{
    // Both descriptions are read with the same conversion and language arguments, so a difference
    // comes from the tables and not from the way of asking.
    return DonaDescripcioCruaCampBD4(a, FILA_TAULA_PRINCIPAL, i, 1, 0) ==
           DonaDescripcioCruaCampBD4(b, FILA_TAULA_PRINCIPAL, k, 1, 0);
}

// A decimal number of 16 bits as "%hd" reads it (blanks and a sign before
// it), or none. The number must be the whole text, blanks after it aside:
// read up to its first other character, the name of a join since removed
// ("2RIUS") would take join 2, and a number past 16 bits another join.
std::optional<int16_t> LlegeixIndexJoin(const std::string& text)
{
    auto blanc = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t inici = 0, fi = text.size();
    while (inici < fi && blanc(text[inici]))
        ++inici;
    while (fi > inici && blanc(text[fi - 1]))
        --fi;
    // std::from_chars accepts a minus but no plus, so a plus is skipped by hand. It is kept before
    // a minus, so that "+-3" fails instead of being read as -3.
    if (inici < fi && text[inici] == '+' && (fi - inici < 2 || text[inici + 1] != '-'))
        ++inici;
    int16_t valor = 0;
    const char* final = text.data() + fi;
    const auto [p, ec] = std::from_chars(text.data() + inici, final, valor);
    // " +2 " gives 2. "2RIUS" stops before the end and "40000" overflows 16 bits, so both give
    // none, as does a blank text. "-1" is read as -1, and the caller must refuse it.
    if (inici == fi || ec != std::errc() || p != final)
        return std::nullopt;
    return valor;
}

void MostraAccesErroni(int mostra, const std::string& part)
{
    if (mostra)
        MostraMissatgeError(FormataCadena("Wrong access to field (%s)", part.c_str()));
}

// Appends what fits in a buffer of mida characters.
void Afegeix(std::string& text, const std::string& afegit, size_t mida)
{
    // mida counts the terminator, so a text of 6 in a mida of 10 has room for 3 more. This test
    // also keeps the unsigned subtraction below from wrapping.
    if (text.size() + 1 >= mida)
        return;
    text += afegit.substr(0, mida - 1 - text.size());
}

// The table part of the styles 3-6, after the opening parenthesis.
void AfegeixPartTaula(std::string& text, const BD4& taula, size_t mida)
{
    // With 10 free characters or fewer no table name is tried. The limit also keeps lloc - 2
    // positive further down.
    if (text.size() + 1 >= mida || mida - 1 - text.size() <= 10)
        return;
    const size_t lloc = mida - 1 - text.size();
    if (taula.tipus != BD4_DBF || !taula.taula_dbf) {
        Afegeix(text, " ##)", mida);
        return;
    }
    std::string nom = taula.taula_dbf->NomFitxer;
    // With mida 40 and 20 characters of text, lloc is 19, so a file name of up to 18 goes in whole
    // with its parenthesis.
    if (nom.size() + 1 <= lloc) {
        text += nom + ")";
        return;
    }
    AbreujaCami(nom, lloc - 2);
    text += nom;
    // Cut to mida - 2 whatever length the shortened path came back with, so that the closing
    // parenthesis fits as the last character.
    if (text.size() > mida - 2)
        text.resize(mida - 2);
    text += ")";
}

}  // namespace

// --- The path record -------------------------------------------------------------

const BD4* TrobaTaulaDAccesACampBD4(const BD4& bd, const AccesACampBD4& cami, uint32_t* camp)
{
    uint32_t i = 0;
    const BD4* taula = Segueix(bd, cami, i, false);
    // The pointer is optional for callers that want only the table.
    if (camp)
        *camp = taula ? i : 0;
    return taula;
}

// Stricter than the accessors: it asks Segueix to check the field mode at each step before the
// last, so a path that TrobaTaulaDAccesACampBD4 can follow may still be invalid here.
int ValidaAccesACampBD4(const BD4& bd, const AccesACampBD4* cami)
{
    if (!cami)
        return ACCES_BD4_NUL;
    if (cami->pas.empty())
        return ACCES_BD4_BUIT;
    uint32_t i = 0;
    return Segueix(bd, *cami, i, true) ? ACCES_BD4_VALID : 0;
}

int ComparaAccesACampBD4(const AccesACampBD4* a, const AccesACampBD4* b)
{
    // Two null paths are equal, but a null path differs from an empty one.
    if (!a || !b)
        return !a && !b ? 1 : 0;
    return SonIgualsAccesACampBD4(*a, *b);
}

// Compares step numbers alone, without looking at any table, so it makes sense only for two paths
// of the same tree.
int SonIgualsAccesACampBD4(const AccesACampBD4& a, const AccesACampBD4& b)
{
    if (a.pas.size() != b.pas.size())
        return 0;
    for (size_t s = 0; s < a.pas.size(); ++s)
        if (a.pas[s].camp != b.pas[s].camp || a.pas[s].join != b.pas[s].join)
            return 0;
    return 1;
}

int CopiaAccesACampBD4(AccesACampBD4& desti, const AccesACampBD4& font)
{
    if (&desti == &font)
        return 1;
    try {
        desti.pas = font.pas;
        return 1;
    } catch (const std::bad_alloc&) {
        // Emptied on failure, so the destination cannot be mistaken for a valid path.
        desti.pas.clear();
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

// Swapping with an empty temporary also gives up the vector's memory, which clear() would keep.
void AlliberaAccesACampBD4(AccesACampBD4& cami) { std::vector<PasAccesCampBD4>().swap(cami.pas); }

// --- The field at the end of a path --------------------------------------------------

#define CAMP_FINAL(neutre)                                  \
    uint32_t camp_ = 0;                                     \
    const BD4* taula_ = Segueix(bd, cami, camp_, false);    \
    if (!taula_)                                            \
        return neutre;                                      \
    const uint16_t i_ = static_cast<uint16_t>(camp_)

// CAMP_FINAL returns from the function that uses it, with the given neutral value, when the path
// leads nowhere. The lines after it can therefore rely on taula_ and i_, and the parameters must
// be called bd and cami.
std::string DonaNomCampAccesBD4(const BD4& bd, const AccesACampBD4& cami, int converteix)
{
    CAMP_FINAL({});
    return DonaNomCampBD4(*taula_, i_, converteix);
}

std::string DonaDescripcioCampAccesBD4(const BD4& bd, const AccesACampBD4& cami, int idioma)
{
    CAMP_FINAL({});
    return DonaDescripcioCampBD4(*taula_, FILA_TAULA_PRINCIPAL, i_, 1, idioma);
}

std::string DonaDescripcioCruaCampAccesBD4(const BD4& bd, const AccesACampBD4& cami, int converteix, int idioma)
{
    CAMP_FINAL({});
    return DonaDescripcioCruaCampBD4(*taula_, FILA_TAULA_PRINCIPAL, i_, converteix, idioma);
}

char DonaTipusCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL('\0');
    return DonaTipusCampBD4(*taula_, i_);
}

int DonaMidaCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    return DonaMidaCampBD4(*taula_, i_);
}

int32_t DonaEsHipervincleCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    return DonaEsHipervincleCampBD4(*taula_, i_);
}

int DonaDecimalsCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    return DonaDecimalsCampBD4(*taula_, i_);
}

// No value means that the path leads nowhere; a field without units can still give an empty
// string.
std::optional<std::string> DonaUnitatsCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(std::nullopt);
    return DonaUnitatsCampBD4(*taula_, i_);
}

// The character set belongs to the table, so the field index serves only to check the path.
uint8_t DonaJocCaracCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    (void)i_;
    return DonaJocCaracBD4(*taula_);
}

int EsCampVisibleAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    return EsCampVisibleBD4(*taula_, i_);
}

int EsCampSimbolitzableAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    return EsCampSimbolitzableBD4(*taula_, i_);
}

int EsCampODBCAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(0);
    (void)i_;
    return taula_->tipus == BD4_ODBC ? 1 : 0;
}

// Null for a raster band as well as for a path that leads nowhere; DonaDescriptorBandaAccesBD4 is
// the counterpart for bands.
const DescriptorCampDBF* DonaDescriptorCampAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(nullptr);
    return taula_->tipus == BD4_DBF ? DonaDescriptorCampBD4(*taula_, i_) : nullptr;
}

const DescriptorBanda* DonaDescriptorBandaAccesBD4(const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(nullptr);
    return taula_->tipus == BD4_RASTER ? DonaDescriptorBandaBD4(*taula_, i_) : nullptr;
}

int CopiaDescriptorCampAccesBD4(DescriptorCampDBF& desti, const BD4& bd, const AccesACampBD4& cami)
{
    CAMP_FINAL(1);
    if (taula_->tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 1;
    }
    const DescriptorCampDBF* camp = taula_->tipus == BD4_DBF ? DonaDescriptorCampBD4(*taula_, i_) : nullptr;
    // A raster band has no DBF descriptor to copy, so it counts as a failure.
    if (!camp)
        return 1;
    return CopiaCampDBF(desti, *camp);
}

#undef CAMP_FINAL

// --- The flat list ----------------------------------------------------------------------

int CercaCampNEsimBD4(const BD4& bd, uint32_t n, uint32_t& comptador, int visibilitat, int tipus,
                      AccesACampBD4& cami, uint16_t profunditat)
{
    if (bd.tipus != BD4_DBF && bd.tipus != BD4_RASTER)
        return 0;
    const uint32_t ncamps = DonaNombreCampsBD4(bd);
    for (uint32_t k = 0; k < ncamps; ++k) {
        const uint16_t i = static_cast<uint16_t>(k);
        if (PassaFiltres(bd, i, visibilitat, tipus)) {
            if (comptador == n) {
                try {
                    // Only the level that finds the field sizes the path. The steps above it hold
                    // no useful value until each caller fills in its own on the way back.
                    cami.pas.resize(static_cast<size_t>(profunditat) + 1);
                } catch (const std::bad_alloc&) {
                    cami.pas.clear();
                    MostraMissatgeSenseMemoria();
                    return 0;
                }
                cami.pas[profunditat] = {k, JOIN_DARRER_PAS};
                return 1;
            }
            ++comptador;
        }
        // As in RecorreLlistaPla, the joins of a field that the filters reject are still searched.
        if (DonaModeCampBD4(bd, i) != MODE_CAMP_AMB_JOINS || profunditat + 1u >= MAX_PASSOS_ACCES_BD4)
            continue;
        const uint32_t joins = DonaNombreJoinsCampBD4(bd, i);
        for (uint32_t j = 0; j < joins && j <= 0x7FFF; ++j) {
            const BD4* join = DonaJoinCampBD4(bd, i, j);
            if (join && CercaCampNEsimBD4(*join, n, comptador, visibilitat, tipus, cami,
                                          static_cast<uint16_t>(profunditat + 1))) {
                cami.pas[profunditat] = {k, static_cast<int16_t>(j)};
                return 1;
            }
        }
    }
    return 0;
}

int DonaAccesCampNEsimBD4(const BD4& bd, uint32_t& n, int visibilitat, int tipus, AccesACampBD4& cami)
{
    uint32_t comptador = 0;
    // Searched into a local path, so that cami is replaced only by a complete one.
    AccesACampBD4 trobat;
    if (CercaCampNEsimBD4(bd, n, comptador, visibilitat, tipus, trobat, 0)) {
        cami = std::move(trobat);
        return 1;
    }
    // A search that runs past the end has counted every matching field, so a caller can pass a
    // very large n to learn the total.
    n = comptador;
    AlliberaAccesACampBD4(cami);
    return 0;
}

// A field dropped by the visibility filter is not visited, so its path is reported as not in the
// list.
int DonaIndexPlaAccesBD4(const BD4& bd, const AccesACampBD4& cami, uint32_t& index, int visibilitat, unsigned flags)
{
    uint32_t comptats = 0;
    AccesACampBD4 actual;
    const bool trobat = RecorreLlistaPla(bd, visibilitat, actual, [&](const BD4& taula, uint16_t i, const AccesACampBD4& c) {
        // Compared before counting, so the index is the number of fields counted ahead of this
        // one.
        if (SonIgualsAccesACampBD4(c, cami)) {
            index = comptats;
            return true;
        }
        // If A joins a table with fields K and Y, K being a repeated key, and B follows A, the
        // flag gives A 0, Y 1 and B 2 instead of B 3.
        if (!((flags & PLA_SENSE_CLAUS_JOIN) && EsClauRepetida(taula, i)))
            ++comptats;
        return false;
    });
    return trobat ? 0 : 1;
}

// Relies on the fields of unica standing in the order of the flat walk of arbre with the same
// flags; the path's index in that walk is then the field number in the single table.
std::optional<AccesACampBD4> ConverteixAccesAPlaBD4(const BD4& unica, const BD4& arbre, const AccesACampBD4& cami,
                                                    unsigned flags)
{
    uint32_t index = 0;
    if (DonaIndexPlaAccesBD4(arbre, cami, index, FILTRE_CAMPS_TOTS, flags) != 0)
        return std::nullopt;
    if (index >= DonaNombreCampsBD4(unica))
        return std::nullopt;
    // A number within range can still point to another field if the two tables have drifted apart,
    // and comparing descriptions detects that when they differ.
    if (flags & PLA_COMPROVA_DESCRIPCIONS) {
        uint32_t i = 0;
        const BD4* taula = TrobaTaulaDAccesACampBD4(arbre, cami, &i);
        if (!taula || !DescripcionsIguals(unica, static_cast<uint16_t>(index), *taula, static_cast<uint16_t>(i))) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return std::nullopt;
        }
    }
    try {
        AccesACampBD4 resultat;
        resultat.pas.push_back({index, JOIN_DARRER_PAS});
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

// The inverse of ConverteixAccesAPlaBD4: it walks the tree until the count reaches the field
// number. The flags must be the same in both directions, or the numbers shift. unica is used only
// for the description check.
std::optional<AccesACampBD4> ConverteixPlaAAccesBD4(const BD4& arbre, const BD4& unica, const AccesACampBD4& cami,
                                                    unsigned flags)
{
    // A field of the single table is a path of one step, so anything longer is refused.
    if (cami.pas.size() != 1 || cami.pas[0].join != JOIN_DARRER_PAS)
        return std::nullopt;
    const uint32_t buscat = cami.pas[0].camp;
    uint32_t index = 0;
    std::optional<AccesACampBD4> resultat;
    const BD4* taula_trobada = nullptr;
    uint16_t camp_trobat = 0;
    AccesACampBD4 actual;
    try {
        RecorreLlistaPla(arbre, FILTRE_CAMPS_TOTS, actual, [&](const BD4& taula, uint16_t i, const AccesACampBD4& c) {
            // Skipped without being counted, just as DonaIndexPlaAccesBD4 does.
            if ((flags & PLA_SENSE_CLAUS_JOIN) && EsClauRepetida(taula, i))
                return false;
            if (index == buscat) {
                resultat = c;
                taula_trobada = &taula;
                camp_trobat = i;
                return true;
            }
            ++index;
            return false;
        });
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
    if (!resultat)
        return std::nullopt;
    if ((flags & PLA_COMPROVA_DESCRIPCIONS) &&
        (buscat >= DonaNombreCampsBD4(unica) ||
         !DescripcionsIguals(unica, static_cast<uint16_t>(buscat), *taula_trobada, camp_trobat))) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return std::nullopt;
    }
    return resultat;
}

// --- Texts -----------------------------------------------------------------------------------

int Cadena_a_AccesACampBD4(const BD4& bd, AccesACampBD4& cami, const std::string& text, int estil, int mostra)
{
    AlliberaAccesACampBD4(cami);
    if (estil != ESTIL_ACCES_ALIES && estil != ESTIL_ACCES_INDEX_JOIN) {
        MostraMissatgeError(
            FormataCadena("Style %d not implemented in Cadena_a_AccesACampBD4(). Probably has no sense.", estil));
        return 0;
    }
    // Each step before the last has two back-quotes, after the field and after the join:
    // "RIU`1`NOM" has 2 and gives 2 steps.
    const size_t passos = ComptaCaracter(text, SEPARADOR_ACCES) / 2 + 1;
    if (passos > MAX_PASSOS_ACCES_BD4) {
        MostraAccesErroni(mostra, text);
        return 0;
    }
    AccesACampBD4 nou;
    try {
        nou.pas.resize(passos);
    } catch (const std::bad_alloc&) {
        if (mostra)
            MostraMissatgeSenseMemoria();
        return 0;
    }
    size_t inici = 0;
    // The next part of the text up to a back-quote, or none when the text ended.
    auto seguent = [&]() -> std::optional<std::string> {
        // The position goes one past the end after the last part, so a text that ends in a
        // back-quote still yields one empty part before none.
        if (inici > text.size())
            return std::nullopt;
        size_t fi = text.find(SEPARADOR_ACCES, inici);
        if (fi == std::string::npos)
            fi = text.size();
        std::string part = text.substr(inici, fi - inici);
        inici = fi + 1;
        return part;
    };
    const BD4* taula = &bd;
    for (size_t s = 0; s < passos; ++s) {
        const std::optional<std::string> nom = seguent();
        // A missing part leaves the count at 0, so it falls into the same failure as a name that
        // matches no field.
        const uint32_t ncamps = nom ? DonaNombreCampsBD4(*taula) : 0;
        uint32_t camp = ncamps;
        for (uint32_t k = 0; k < ncamps; ++k)
            if (IgualsSenseMajusculesASCII(DonaNomCampBD4(*taula, static_cast<uint16_t>(k), 1), *nom)) {
                camp = k;
                break;
            }
        if (camp == ncamps) {
            MostraAccesErroni(mostra, nom.value_or(text));
            return 0;
        }
        nou.pas[s].camp = camp;
        if (s + 1 == passos) {
            nou.pas[s].join = JOIN_DARRER_PAS;
            cami = std::move(nou);
            return 1;
        }
        const std::optional<std::string> nom_join = seguent();
        if (!nom_join) {
            MostraAccesErroni(mostra, text);
            return 0;
        }
        if (taula->tipus != BD4_DBF) {
            if (mostra)
                MostraSenseODBC();
            return 0;
        }
        const uint16_t i = static_cast<uint16_t>(camp);
        const uint32_t joins = DonaNombreJoinsCampBD4(*taula, i);
        int64_t join = -1;
        for (uint32_t j = 0; j < joins && j <= 0x7FFF; ++j) {
            const BD4* jt = DonaJoinCampBD4(*taula, i, j);
            // Aliases come first, so a join whose alias is "1" is chosen over the join with index
            // 1.
            if (jt && jt->alies && IgualsSenseMajusculesASCII(*jt->alies, *nom_join)) {
                join = j;
                break;
            }
        }
        if (join < 0) {
            const std::optional<int16_t> index = LlegeixIndexJoin(*nom_join);
            // The negative values that LlegeixIndexJoin can return are refused here, before the
            // unsigned comparison.
            if (index && *index >= 0 && static_cast<uint32_t>(*index) < joins)
                join = *index;
        }
        const BD4* seguent_taula = join >= 0 ? DonaJoinCampBD4(*taula, i, static_cast<uint32_t>(join)) : nullptr;
        if (!seguent_taula) {
            MostraAccesErroni(mostra, *nom_join);
            return 0;
        }
        nou.pas[s].join = static_cast<int16_t>(join);
        taula = seguent_taula;
    }
    return 0;
}

// No value is returned only for a mida of 0; an invalid path or an unknown style gives an empty
// text.
std::optional<std::string> AccesACampBD4_a_Cadena(const BD4& bd, const AccesACampBD4& cami, size_t mida, int estil)
{
    if (mida == 0)
        return std::nullopt;
    std::string text;
    if (estil == ESTIL_ACCES_ALIES || estil == ESTIL_ACCES_INDEX_JOIN) {
        // This check has followed every join of the path, which is why the loop below uses the
        // join pointers without testing them.
        if (cami.pas.empty() || ValidaAccesACampBD4(bd, &cami) != ACCES_BD4_VALID)
            return text;
        const BD4* taula = &bd;
        for (size_t s = 0; s + 1 < cami.pas.size(); ++s) {
            const uint16_t i = static_cast<uint16_t>(cami.pas[s].camp);
            const BD4* join = DonaJoinCampBD4(*taula, i, static_cast<uint32_t>(cami.pas[s].join));
            const std::string nom_join =
                estil == ESTIL_ACCES_ALIES ? join->alies.value_or(std::string()) : std::to_string(cami.pas[s].join);
            const std::string grup = DonaNomCampBD4(*taula, i, 1) + SEPARADOR_ACCES + nom_join + SEPARADOR_ACCES;
            // A step goes in whole or not at all. With mida 10, "RIU`CONQ`" is 9 characters and
            // fits exactly; one character more and the text ends there, with dots if more than 4
            // places are free.
            if (text.size() + grup.size() + 1 > mida) {
                if (mida - 1 - text.size() > 4)
                    text += "...";
                return text;
            }
            text += grup;
            taula = join;
        }
        const std::string nom = DonaNomCampBD4(*taula, static_cast<uint16_t>(cami.pas.back().camp), 1);
        // A last name that does not fit is left out whole, without dots.
        if (text.size() + nom.size() + 1 <= mida)
            text += nom;
        return text;
    }
    if (estil < ESTIL_ACCES_DESCRIPCIO || (estil > ESTIL_ACCES_DESCRIPCIO_TIPUS_TAULA && estil != ESTIL_ACCES_DESCRIPCIO_TIPUS)) {
        MostraMissatgeError(FormataCadena("Style %d not implemented in AccesACampBD4_a_Cadena()", estil));
        return text;
    }
    uint32_t camp = 0;
    const BD4* taula = TrobaTaulaDAccesACampBD4(bd, cami, &camp);
    if (!taula)
        return text;
    const uint16_t i = static_cast<uint16_t>(camp);
    const bool amb_descripcio = estil == ESTIL_ACCES_DESCRIPCIO || estil == ESTIL_ACCES_DESCRIPCIO_UNITATS ||
                                estil == ESTIL_ACCES_DESCRIPCIO_TAULA || estil == ESTIL_ACCES_DESCRIPCIO_TIPUS_TAULA ||
                                estil == ESTIL_ACCES_DESCRIPCIO_TIPUS;
    Afegeix(text, amb_descripcio ? DonaDescripcioCampBD4(*taula, FILA_TAULA_PRINCIPAL, i, 1, 0)
                                 : DonaNomCampBD4(*taula, i, 1),
            mida);
    const char tipus = DonaTipusCampBD4(*taula, i);
    // An addition made only when it fits whole.
    auto afegeix_sencer = [&](const std::string& afegit) {
        if (text.size() + afegit.size() + 1 < mida)
            text += afegit;
    };
    switch (estil) {
    case ESTIL_ACCES_DESCRIPCIO_UNITATS: {
        const std::string unitats = DonaUnitatsCampBD4(*taula, i);
        // Units appear only when the field is set to show them and has some.
        if (DonaMostrarUnitatsCampBD4(*taula, i) && !unitats.empty())
            afegeix_sencer(FormataCadena(" (%s)", unitats.c_str()));
        break;
    }
    case ESTIL_ACCES_DESCRIPCIO_TIPUS:
        afegeix_sencer(FormataCadena(" (%c)", tipus));
        break;
    case ESTIL_ACCES_DESCRIPCIO_TAULA:
    case ESTIL_ACCES_NOM_TAULA:
        Afegeix(text, " (", mida);
        AfegeixPartTaula(text, *taula, mida);
        break;
    case ESTIL_ACCES_NOM_TIPUS_TAULA:
    case ESTIL_ACCES_DESCRIPCIO_TIPUS_TAULA: {
        const std::string tipus_i_obertura = FormataCadena(" (%c) (", tipus);
        // When the type and the opening parenthesis do not fit together, the type is given up and
        // only the parenthesis is tried, leaving the room to the table name.
        if (text.size() + tipus_i_obertura.size() + 1 <= mida)
            text += tipus_i_obertura;
        else
            Afegeix(text, " (", mida);
        AfegeixPartTaula(text, *taula, mida);
        break;
    }
    default:
        break;
    }
    return text;
}
