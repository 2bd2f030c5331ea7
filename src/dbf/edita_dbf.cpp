/*
 * Edits DBF tables by writing them anew: records or fields are inserted, removed, moved, copied or
 * merged, and a field's type, width or name is changed. The public functions check their
 * arguments, open the table through its header and describe the wanted result, which
 * ReescriuRegistres or ReescriuCamps hands to ReescriuTaulaDBF with a callback that writes each
 * new record from the old ones. Record edits are lists of runs; field edits are a new field list
 * with, for each field, the index of the old field that feeds it. Where the table's REL must
 * follow a field change, CopiaREL keeps its bytes first, the REL is changed before the table, and
 * the bytes are put back if a later step fails. Success is reported as 0 by some functions and as
 * 1 or true by others, so each call site must be read with its own convention.
 */
#include "dbf/edita_dbf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>

#include "base/majuscules.h"
#include "dbf/fitxer_rel1.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"

namespace {

constexpr size_t MAX_CAMPS_DBF = 255;
// Upper bound in bytes for the block of source records that FusionaTaulesDBF holds in memory,
// unless a single record is longer.
constexpr size_t MIDA_BLOC_COPIA = 1 << 20;
// Last number NomsCopies tries when it looks for a free name for a copied field.
constexpr unsigned MAX_SUFIX_COPIA = 254;

std::string NomAbsolutDBF(const std::string& nom) { return DonaCamiAbsolut(TreuExtensio(nom) + ".dbf"); }

// The DBF header alone: the REL's texts play no part in the rewrite.
// With rel, the fields take their texts from the REL: a change of a
// description, or a copy of a field, starts from what the REL says.
TaulaDBF ObreTaulaEdicio(const std::string& nom, int rel = 0)
{
    TaulaDBF t = LlegeixCapcaDBF(nom, rel ? 1 : 0);
    if (t)
        t->ModeLectura = "r+b";
    return t;
}

// Only the OK button counts as consent; any other answer of the message box leaves the table as it
// is.
bool Pregunta(const std::string& text)
{
    return QuadreMissatge(DonaFinestraActiva(), text, TitolMissatges, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

// --- The table's REL, kept as it was until the table is written -------------------

class CopiaREL {
public:
    explicit CopiaREL(const std::string& nom_taula) : rel_(DonaNomRELDeTaula(nom_taula)) {}
    // Looks at the disk on each call, so the answer can change between two calls.
    bool Existeix() const { return ComprovaAccesFitxer(rel_, 0) == 0; }
    const std::string& Nom() const { return rel_; }
    // The REL's bytes as they stand, changes of the INI cache written first.
    bool Desa()
    {
        // A table without a REL is no failure. desada_ stays false here, and that turns a later
        // Restaura into a no-op.
        if (!Existeix())
            return true;
        // Pending edits in the INI cache must reach the disk before the bytes are read, or a later
        // Restaura would bring back a REL without them.
        if (FitxerINIEnCau* cau = TrobaFitxerINIEnCau(rel_, 0); cau && cau->modificat && DesaFitxerINI(*cau) != 0)
            return false;
        bytes_ = LlegeixFitxerSencer(rel_, false);
        if (!bytes_) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, rel_.c_str()));
            return false;
        }
        desada_ = true;
        return true;
    }
    // The changes made through the INI cache, on disk.
    bool Escriu()
    {
        FitxerINIEnCau* cau = TrobaFitxerINIEnCau(rel_, 0);
        // True also when the REL is not in the cache or has no pending change, since nothing is
        // left to write.
        return !cau || !cau->modificat || DesaFitxerINI(*cau) == 0;
    }
    void Restaura()
    {
        if (!desada_)
            return;
        // The cached REL still holds the abandoned edits. It is dropped before the file is
        // replaced, so that those edits cannot be read or written again over the restored bytes.
        TreuFitxerDeCauINI(rel_);
        if (ReemplacaFitxer(rel_, *bytes_) != 0)
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel_.c_str()));
    }

private:
    std::string rel_;
    // The REL's whole content, filled by Desa; Restaura reads it only when desada_ is true.
    std::optional<std::string> bytes_;
    bool desada_ = false;
};

// --- Rewrites -----------------------------------------------------------------------

// A run of the new table's records: old records from `inici`, blank records
// (inici -1), or the caller's records.
struct TramRegistres {
    // Zero-based index of the first old record. It is not looked at when dades is set.
    int64_t inici;
    // Zero is allowed and writes nothing, so callers need no special case for an edit at the start
    // or the end of the table.
    uint64_t nombre;
    // Not owned: the vector must live until the rewrite ends. It needs at least `nombre` strings,
    // each of at least one record's length, because a full record is written from each.
    const std::vector<std::string>* dades = nullptr;
};

// Writes the table as the given runs, one after another, so their order is the new record order.
// The same old record may appear in several runs, which is how records are copied, and a record in
// no run is gone. The fields do not change. With data_avui the table also takes today's date.
// Returns 0 when done, 1 when not.
int ReescriuRegistres(DescriptorTaulaDBF& t, const std::vector<TramRegistres>& trams, bool data_avui)
{
    uint64_t total = 0;
    for (const TramRegistres& tram : trams)
        total += tram.nombre;
    // The record count of a DBF is 32 bits wide. The sum is made in 64 bits so that a total above
    // 4294967295 is seen here instead of wrapping to a small number.
    if (total > std::numeric_limits<uint32_t>::max()) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_afegir_registres_despres_lu,
                                       static_cast<unsigned long>(t.nRegistres)));
        return 1;
    }
    DescriptorTaulaDBF nova;
    try {
        nova = t;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // The copied descriptor must not share the open file of t, so the handle stays with t alone.
    nova.pfitxer = nullptr;
    nova.nRegistres = static_cast<uint32_t>(total);
    if (data_avui)
        PosaDataAvuiTaulaDBF(nova);
    const size_t L = t.BytesPerRegistre;
    // The callback runs inside ReescriuTaulaDBF with a reader of the old records and the new file.
    // Returning false reports a failed read or write.
    return ReescriuTaulaDBF(t, std::move(nova), [&](LectorRegistresDBF& vells, std::FILE* nou) {
        std::string registre(L, ' ');
        // All spaces, the first byte included. In a DBF that byte is the deletion mark, and a
        // space there means the record is live.
        const std::string blanc(L, ' ');
        for (const TramRegistres& tram : trams) {
            for (uint64_t k = 0; k < tram.nombre; ++k) {
                const std::string* sortida = &blanc;
                // The caller's records are tested first because such a run also carries inici -1,
                // which alone would mean blank records.
                if (tram.dades) {
                    sortida = &(*tram.dades)[k];
                } else if (tram.inici >= 0) {
                    if (!vells.Llegeix(static_cast<uint32_t>(tram.inici + static_cast<int64_t>(k)), registre.data()))
                        return false;
                    sortida = &registre;
                }
                if (std::fwrite(sortida->data(), 1, L, nou) != L)
                    return false;
            }
        }
        return true;
    });
}

// Where each field of the new table comes from: an old field (its cells
// brought to the new width) or none (blanks).
constexpr int32_t CAMP_NOU = -1;
// A conversion gives the new cell of a field from its old cell, or false to
// leave the field to the width rule.
using ConversioCella = std::function<bool(size_t camp_nou, std::string_view antiga, std::string& cella)>;

// Writes the table with the field list `camps`. origen runs parallel to it: origen[k] is the index
// in the old t.Camp that feeds new field k, or CAMP_NOU. Thus old fields A B C with X added after
// A give camps A X B C and origen 0, -1, 1, 2. `registres` replaces the record count, and without
// it the count stays. Returns 0 when done, 1 when not.
int ReescriuCamps(DescriptorTaulaDBF& t, std::vector<DescriptorCampDBF> camps, const std::vector<int32_t>& origen,
                  const ConversioCella& conversio = {}, std::optional<uint32_t> registres = std::nullopt)
{
    DescriptorTaulaDBF nova;
    try {
        nova = t;
        nova.pfitxer = nullptr;
        nova.Camp = std::move(camps);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    if (registres)
        nova.nRegistres = *registres;
    PosaDataAvuiTaulaDBF(nova);
    const uint16_t nous = static_cast<uint16_t>(nova.Camp.size());
    // An index at or past the old field count points at no field. It moves to the new count to
    // stay that way: in a table of 5 fields that gains 2, an index of 5 would otherwise name a new
    // field, so it becomes 7.
    if (nova.CampIdGrafic >= t.Camp.size())
        nova.CampIdGrafic = nous;
    nova.CampRelacional = nous;
    nova.CampIdEntitat = -1;
    // The new widths are copied out here because `nova` is moved into the call below, and the
    // callback must not read it after that.
    std::vector<uint8_t> amplades;
    for (const DescriptorCampDBF& c : nova.Camp)
        amplades.push_back(c.BytesPerCamp);
    const size_t L = t.BytesPerRegistre;
    const uint32_t n = nova.nRegistres;
    return ReescriuTaulaDBF(t, std::move(nova), [&, L, n](LectorRegistresDBF& vells, std::FILE* nou) {
        // At least one byte, so that the buffer is never empty even when the old records have no
        // length.
        std::string registre(std::max<size_t>(L, 1), ' ');
        std::string sortida, cella;
        for (uint32_t j = 0; j < n; ++j) {
            if (L > 0 && !vells.Llegeix(j, registre.data()))
                return false;
            // The first byte is the deletion mark. Copying it keeps deleted records deleted
            // through a change of fields.
            sortida.assign(1, L > 0 ? registre[0] : ' ');
            for (size_t k = 0; k < origen.size(); ++k) {
                if (origen[k] == CAMP_NOU) {
                    cella.assign(amplades[k], ' ');
                } else {
                    const DescriptorCampDBF& vell = t.Camp[static_cast<size_t>(origen[k])];
                    // The old cell is found through the old field's offset and width, so t must
                    // still describe the old layout while the records are written.
                    std::string_view antiga(registre.data() + vell.BytesAcumulats, vell.BytesPerCamp);
                    // The conversion, when there is one, goes first. If it returns false the cell
                    // is copied as it is for an equal width, or fitted by DonaCellaAmbNovaMida for
                    // another.
                    if (!conversio || !conversio(k, antiga, cella))
                        cella = amplades[k] == vell.BytesPerCamp
                                    ? std::string(antiga)
                                    : DonaCellaAmbNovaMida(vell.TipusCamp, antiga, amplades[k]);
                }
                // Each cell must have exactly its field's width: one byte more or less would shift
                // all the cells after it in the record.
                cella.resize(amplades[k], ' ');
                sortida += cella;
            }
            // A table without fields gets no record bytes, not even the deletion mark.
            if (origen.empty())
                sortida.clear();
            if (std::fwrite(sortida.data(), 1, sortida.size(), nou) != sortida.size())
                return false;
        }
        return true;
    });
}

// --- Checks ----------------------------------------------------------------------------

bool MidaIncorrecta(uint16_t paraula, const char* limit)
{
    // Returns false after the message, so that a check can end with this call as its own result.
    MostraMissatgeError(FormataStb(msg::Mida_camp_tipus_s_no_pot_passar_s, stb(1, paraula).c_str(), limit));
    return false;
}

// A field against the limits of its type.
bool ComprovaLimitsCamp(const DescriptorCampDBF& c)
{
    auto decimals_erronis = [&]() {
        MostraMissatgeError(FormataStb(msg::Format_camp_s_invalid, c.NomCamp.c_str()));
        return false;
    };
    switch (c.TipusCamp) {
    case 'C':
        if (c.BytesPerCamp < 1 || c.BytesPerCamp > 254)
            return MidaIncorrecta(msg::Caracter, stb(1, msg::Mida_maxima_camp_C).c_str());
        // Only numeric fields may have decimals; for the other types a count other than 0 is
        // refused.
        return c.DecimalsCamp == 0 || decimals_erronis();
    case 'D':
        if (c.BytesPerCamp != 8)
            return MidaIncorrecta(msg::Data, "8");
        return c.DecimalsCamp == 0 || decimals_erronis();
    case 'L':
        if (c.BytesPerCamp != 1)
            return MidaIncorrecta(msg::Logic, "1");
        return c.DecimalsCamp == 0 || decimals_erronis();
    case 'N':
        if (c.BytesPerCamp < 1 || c.BytesPerCamp > 21)
            return MidaIncorrecta(msg::Numero, "21");
        // Decimals need two more places, one for the point and one for a digit before it. Width 5
        // takes at most 3 decimals, as in 1.234, and width 1 takes none.
        if (c.BytesPerCamp == 1 ? c.DecimalsCamp != 0 : c.DecimalsCamp + 2 > c.BytesPerCamp)
            return decimals_erronis();
        return true;
    default:
        MostraMissatgeError(stb(0, msg::Tipus_camp_no_admes));
        return false;
    }
}

// Looks at the length only: the characters are not examined, nor is the name compared with the
// other fields, which is the task of TeNomCamp.
bool ComprovaNomCamp(const std::string& nom)
{
    if (nom.empty() || nom.size() > MAX_NOM_CAMP_DBF) {
        MostraMissatgeError(stb(0, msg::Nom_camp_invalid));
        return false;
    }
    return true;
}

// Compares without regard to ASCII case, so Preu and PREU are the same name. `excepte` leaves one
// index out, so that a field being renamed does not clash with itself.
bool TeNomCamp(const std::vector<DescriptorCampDBF>& camps, const std::string& nom, size_t excepte = SIZE_MAX)
{
    for (size_t i = 0; i < camps.size(); ++i)
        if (i != excepte && IgualsSenseMajusculesASCII(camps[i].NomCamp, nom))
            return true;
    return false;
}

// Only the low three bits count, so version bytes 0x03 and 0x83 both pass.
bool EsDBFIII(const DescriptorTaulaDBF& t) { return (t.versio & 0x07) == 3; }

// The record length with the widths given, within 16 bits.
bool ComprovaLlargRegistre(const std::vector<DescriptorCampDBF>& camps)
{
    // Starts at 1 for the deletion mark. For example, 255 fields of 254 bytes give 64771 and pass.
    uint64_t llarg = 1;
    for (const DescriptorCampDBF& c : camps)
        llarg += c.BytesPerCamp;
    // The header length is 16 bits wide too. It is one descriptor per field plus 33 bytes, the
    // length CreaCamp sets for a table without fields.
    if (llarg > 0xFFFF || MIDA_DESCRIPTOR_CAMP_DBF * camps.size() + 33 > 0xFFFF) {
        MostraMissatgeError(FormataStb(msg::Cas_no_previst_s, "Too many bytes per record"));
        return false;
    }
    return true;
}

// A field as it goes into a new table: nothing of the caller's links.
DescriptorCampDBF CampPerInserir(const DescriptorCampDBF& c)
{
    DescriptorCampDBF nou;
    // The new field is built from its basic values, and the attributes worth keeping are added one
    // by one. Whatever else the caller's descriptor holds, such as its offset in the old record,
    // is left behind.
    InicialitzaCampDBF(nou, c.NomCamp, c.DescripcioCamp[0].c_str(), c.TipusCamp, c.BytesPerCamp, c.DecimalsCamp,
                       c.ModeCamp);
    nou.DescripcioCamp = c.DescripcioCamp;
    nou.TractamentVariable = c.TractamentVariable;
    nou.unitats = c.unitats;
    nou.EsHipervincle = c.EsHipervincle;
    return nou;
}

// Inserts fields after field `despres`, each new (blank) or a copy of an old
// field's cells. 0 / 1.
int InsereixCampsAmbOrigen(DescriptorTaulaDBF& t, int32_t despres, const std::vector<DescriptorCampDBF>& camps,
                           const std::vector<int32_t>& origens, int rel, int amagat, int sense_comprovar)
{
    // `despres` is the index of the field the new ones follow; -1 puts them before the first.
    if (despres < -1) {
        MostraMissatgeError(stb(0, msg::Parametre_despres_menor_que_menys_1));
        return 1;
    }
    // In a table without fields the highest value allowed is -1, so only an insertion at the start
    // passes.
    if (despres > static_cast<int32_t>(t.Camp.size()) - 1) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_afegir_camps_despres_u, static_cast<unsigned>(t.Camp.size())));
        return 1;
    }
    if (camps.size() + t.Camp.size() > MAX_CAMPS_DBF) {
        MostraMissatgeError(stb(0, msg::Maxim_255_camps_DBF));
        return 1;
    }
    for (const DescriptorCampDBF& c : camps) {
        if (!ComprovaNomCamp(c.NomCamp) || !ComprovaLimitsCamp(c))
            return 1;
        // sense_comprovar skips the DBF III width rule and the search for repeated names, and
        // further down it also leaves the REL alone. The limits of each type hold in any case.
        if (!sense_comprovar) {
            if (EsDBFIII(t) && c.TipusCamp == 'N' && c.BytesPerCamp > 20) {
                MostraMissatgeError(stb(0, msg::Camps_numerics_DBFIII_max_20));
                return 1;
            }
            if (TeNomCamp(t.Camp, c.NomCamp)) {
                MostraMissatgeError(stb(0, msg::Noms_camps_repetits));
                return 1;
            }
        }
    }
    std::vector<DescriptorCampDBF> nous;
    std::vector<int32_t> origen;
    try {
        // The old fields before `punt` keep their place, then come the new ones, then the rest.
        // With 3 old fields, despres 0 and 2 blank fields, origen becomes 0, -1, -1, 1, 2.
        const size_t punt = static_cast<size_t>(despres + 1);
        for (size_t i = 0; i < punt; ++i) {
            nous.push_back(t.Camp[i]);
            origen.push_back(static_cast<int32_t>(i));
        }
        for (size_t k = 0; k < camps.size(); ++k) {
            nous.push_back(CampPerInserir(camps[k]));
            origen.push_back(origens[k]);
        }
        for (size_t i = punt; i < t.Camp.size(); ++i) {
            nous.push_back(t.Camp[i]);
            origen.push_back(static_cast<int32_t>(i));
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    if (!ComprovaLlargRegistre(nous))
        return 1;

    CopiaREL copia(t.NomFitxer);
    // Without a REL on disk none is created; only the table changes.
    const bool amb_rel = rel && !sense_comprovar && copia.Existeix();
    // The REL is changed before the table because it can be put back from its saved bytes if the
    // table's rewrite fails.
    if (amb_rel) {
        if (!copia.Desa())
            return 1;
        // The declaration of a version-4 REL is the least the REL writer's
        // field keys would hold: its description and visibility.
        const bool rel4 = EsREL4(copia.Nom());
        for (const DescriptorCampDBF& c : camps) {
            if (!AfegeixCampREL(t.NomFitxer, c.NomCamp, c.DescripcioCamp[0], amagat)) {
                if (rel4) {
                    copia.Restaura();
                    return 1;
                }
                // For a REL that is not version 4, a refusal only ends the additions; the table is
                // still rewritten.
                break;
            }
        }
        if (!copia.Escriu()) {
            copia.Restaura();
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, copia.Nom().c_str()));
            return 1;
        }
    }
    if (ReescriuCamps(t, std::move(nous), origen) != 0) {
        if (amb_rel)
            copia.Restaura();
        return 1;
    }
    return 0;
}

// New names for copies of fields: the own name when free, else NAME_k.
bool NomsCopies(const DescriptorTaulaDBF& t, std::vector<DescriptorCampDBF>& copies)
{
    // Names in use: those of the table and, as the loop goes on, those already given to earlier
    // copies. Without the latter, two copies of one field in the same call would get the same
    // name.
    std::vector<DescriptorCampDBF> ocupats = t.Camp;
    for (DescriptorCampDBF& c : copies) {
        if (TeNomCamp(ocupats, c.NomCamp)) {
            // Each try starts from the name as it was, so PREU leads to PREU_1 and PREU_2, not to
            // PREU_1_2.
            const std::string base = c.NomCamp;
            bool trobat = false;
            for (unsigned k = 1; k <= MAX_SUFIX_COPIA && !trobat; ++k) {
                // NomCampAmbNumero takes a buffer size with room for a terminator, hence the + 1.
                // A long name is cut to make room for the number, so a try can meet an existing
                // name and the next number is needed.
                std::string prova = NomCampAmbNumero(base, k, MAX_NOM_CAMP_DBF + 1);
                if (!TeNomCamp(ocupats, prova)) {
                    c.NomCamp = prova;
                    trobat = true;
                }
            }
            if (!trobat) {
                MostraMissatgeError(stb(0, msg::Nom_camp_invalid));
                return false;
            }
        }
        ocupats.push_back(c);
    }
    return true;
}

// Checks of moving or duplicating a block of fields. 0 when it may go on.
bool ComprovaBlocCamps(const DescriptorTaulaDBF& t, int32_t primer, uint16_t nombre, int32_t despres)
{
    const int32_t n = static_cast<int32_t>(t.Camp.size());
    if (n == 0 || despres > n - 1 || n == 1) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_moure_camps_despres_u, static_cast<unsigned>(n)));
        return false;
    }
    if (primer < 0 || primer > n - 1) {
        MostraMissatgeError(stb(0, msg::Parametre_actual_erroni));
        return false;
    }
    // The sum is made in 32 bits, so a large `nombre` cannot wrap. In a table of 6 fields, primer
    // 4 with nombre 3 gives 7 and is refused.
    if (primer + static_cast<int32_t>(nombre) > n) {
        MostraMissatgeError(stb(0, msg::No_es_poden_moure_quants_camps));
        return false;
    }
    return true;
}

// Copies a block of fields, cells included, `vegades` times after field `despres`. The copies get
// free names and are inserted with the old fields as origins, all in a single rewrite. A count of
// zero succeeds without opening the table.
bool DuplicaBlocCamps(const std::string& nom, int32_t primer, uint16_t nombre, int32_t despres, uint16_t vegades,
                      int rel)
{
    if (nombre == 0 || vegades == 0)
        return true;
    if (despres < -1) {
        MostraMissatgeError(stb(0, msg::Parametre_despres_menor_que_menys_1));
        return false;
    }
    TaulaDBF t = ObreTaulaEdicio(nom, rel);
    if (!t)
        return false;
    if (!ComprovaBlocCamps(*t, primer, nombre, despres))
        return false;
    std::vector<DescriptorCampDBF> copies;
    std::vector<int32_t> origens;
    try {
        // The whole block is repeated, not each field: for primer 2, nombre 2 and vegades 2 the
        // origins are 2, 3, 2, 3.
        for (uint16_t v = 0; v < vegades; ++v)
            for (uint16_t k = 0; k < nombre; ++k) {
                copies.push_back(CampPerInserir(t->Camp[static_cast<size_t>(primer) + k]));
                origens.push_back(primer + k);
            }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return false;
    }
    if (!NomsCopies(*t, copies))
        return false;
    return InsereixCampsAmbOrigen(*t, despres, copies, origens, rel, 0, 0) == 0;
}

// Equal types pass for every type; CanviaTipusCampDBF itself narrows that case down to numeric
// fields.
bool EsConversioAdmesa(char de, char a)
{
    return (de == 'C' && (a == 'L' || a == 'N')) || (de == 'N' && (a == 'C' || a == 'L' || a == 'N')) || de == a;
}

// The new cell of a field whose type, width or decimals change, from its old
// cell; none when a number would be lost. A text becomes a number only when
// it is wholly one (others become blanks); a number becomes a text with all
// its digits.
std::optional<std::string> NovaCellaCamp(char de, char a, std::string_view antiga, uint8_t amplada,
                                         uint8_t decimals)
{
    std::string valor(antiga);
    TreuBlancsExtrems(valor);
    if (a == 'N') {
        // An empty cell stays empty instead of becoming zero.
        if (valor.empty())
            return std::string(amplada, ' ');
        // FormataTextNumeric uses the length of its text as the room for the result, so a short
        // value is padded first. Without this, "12" would have two places and could not become
        // "12.00" in a field of width 8.
        const std::string text = valor.size() < amplada ? std::string(amplada - valor.size(), ' ') + valor : valor;
        bool no_hi_cap = false;
        std::string nova = FormataTextNumeric(text, amplada, decimals, &no_hi_cap);
        const size_t primer = nova.find_first_not_of(' ');
        // The result can be longer than the new width, and only its last `amplada` characters are
        // kept. "12345.67" for width 6 with 1 decimal gives " 12345.7": its first digit is at 1,
        // before the cut at 2, so the number would lose a digit. "12.50" for width 4 gives "
        // 12.5", and the cut removes just a space.
        if (no_hi_cap || (primer != std::string::npos && primer < nova.size() - amplada))
            return std::nullopt;
        return nova.substr(nova.size() - amplada);
    }
    if (a == 'L') {
        std::string nova(amplada, ' ');
        // Takes the first character of the cell before trimming, so a text that starts with a
        // space is judged by that space.
        if (de == 'C' && !antiga.empty())
            nova[0] = DonaValorLogicDBF(antiga[0], ' ');
        else if (de == 'N' && !valor.empty())
            nova[0] = std::strtod(valor.c_str(), nullptr) != 0 ? 'T' : 'F';
        else if (de == 'L' && !antiga.empty())
            nova[0] = antiga[0];
        return nova;
    }
    if (de == 'N') {
        // The trimmed number is set to the left of the text field, so "   42" becomes "42   ". It
        // is refused when its digits do not fit, since cutting them would leave another number.
        if (valor.size() > amplada)
            return std::nullopt;
        valor.resize(amplada, ' ');
        return valor;
    }
    // What is left here keeps its type or starts as a text, so only the width has to be fitted.
    return DonaCellaAmbNovaMida(de, antiga, amplada);
}

// Type, width and decimals of field i in one rewrite. Every value is
// converted first, so that a number that would be lost refuses the change
// (or, with the ask flag, is asked about and becomes blanks) before
// anything is written. 0 done, 1 not.
int CanviaCamp(DescriptorTaulaDBF& t, uint16_t i, char tipus, uint8_t amplada, uint8_t decimals, int pregunta)
{
    // A copy, since the conversion callback below still needs the old type and width while the
    // table is being rewritten.
    const DescriptorCampDBF vell = t.Camp[i];
    std::vector<DescriptorCampDBF> camps = t.Camp;
    camps[i].TipusCamp = tipus;
    camps[i].BytesPerCamp = amplada;
    camps[i].DecimalsCamp = tipus == 'N' ? decimals : 0;
    if (!ComprovaLimitsCamp(camps[i]) || !ComprovaLlargRegistre(camps))
        return 1;
    // First pass: it only reads, and stops at the first value that would be lost. That value is
    // the one named in the message, whatever the number of others.
    if (t.nRegistres > 0) {
        if (ObreFitxerDBF(t, FILA_TAULA_PRINCIPAL) != 0)
            return 1;
        LectorRegistresDBF lector(t.pfitxer, t.OffsetPrimerRegistre, t.BytesPerRegistre, t.nRegistres);
        std::string registre(t.BytesPerRegistre, ' ');
        std::optional<std::string> perdut;
        for (uint32_t j = 0; j < t.nRegistres && !perdut; ++j) {
            if (!lector.Llegeix(j, registre.data()))
                break;
            // Uses the same conversion as the rewrite below, so what is found here is exactly what
            // would be lost there.
            std::string_view antiga(registre.data() + vell.BytesAcumulats, vell.BytesPerCamp);
            if (!NovaCellaCamp(vell.TipusCamp, tipus, antiga, amplada, decimals)) {
                perdut = std::string(antiga);
                TreuBlancsExtrems(*perdut);
            }
        }
        // The reading pass is over, so the table is closed again before any message or rewrite.
        Tanca_Una_BaseDeDades(t, FILA_TAULA_PRINCIPAL);
        if (lector.Error()) {
            MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
            return 1;
        }
        if (perdut) {
            if (!pregunta) {
                MostraMissatgeError(FormataStb(msg::Valor_s_camp_s_no_cap_en_u, perdut->c_str(), vell.NomCamp.c_str(),
                                               static_cast<unsigned>(amplada)));
                return 1;
            }
            if (!Pregunta(FormataStb(msg::Valor_s_camp_s_no_cap_en_u_es_perdra, perdut->c_str(),
                                     vell.NomCamp.c_str(), static_cast<unsigned>(amplada))))
                return 1;
        }
    }
    // No field moves, so each one comes from its own index.
    std::vector<int32_t> origen(camps.size());
    for (size_t k = 0; k < origen.size(); ++k)
        origen[k] = static_cast<int32_t>(k);
    return ReescriuCamps(t, std::move(camps), origen, [&](size_t k, std::string_view antiga, std::string& cella) {
        // The other fields keep their width, and false makes ReescriuCamps copy their cells
        // unchanged.
        if (k != i)
            return false;
        std::optional<std::string> nova = NovaCellaCamp(vell.TipusCamp, tipus, antiga, amplada, decimals);
        // A value without a new cell gets here only after the user accepted the loss, and it is
        // written as blanks.
        cella = nova ? *nova : std::string(amplada, ' ');
        return true;
    });
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

int EsborraRegistresTaulaDBF(DescriptorTaulaDBF& taula, int64_t primer, int64_t darrer, int)
{
    // Records are counted from zero and both ends are included. Returns 0 when done and 1 when
    // refused or failed; an empty table also gives 1, with an information message.
    const int64_t n = taula.nRegistres;
    if (n == 0) {
        MostraMissatgeInformacio(stb(0, msg::Taula_buida));
        return 1;
    }
    if (primer < 0 || darrer < primer || darrer >= n) {
        MostraMissatgeError(stb(0, msg::Registre_inicial_final_erronis));
        return 1;
    }
    // The table is to be read as bytes from an existing file. Opening with "w" would empty it, and
    // text mode may translate bytes inside the records.
    if (taula.ModeLectura.find('w') != std::string::npos || taula.ModeLectura.find('t') != std::string::npos) {
        MostraMissatgeError("Wrong \"ModeLectura\". (99)");
        return 1;
    }
    // Keeps what lies on both sides of the range. With 10 records and the range 3 to 5, the runs
    // are 3 records from 0 and 4 from 6, which leaves 7.
    return ReescriuRegistres(taula,
                             {{0, static_cast<uint64_t>(primer)},
                              {darrer + 1, static_cast<uint64_t>(n - darrer - 1)}},
                             true);
}

// Opens the table by name and turns the 0 of the descriptor version into true; a table that cannot
// be opened gives false.
bool EsborraRegistresDBF(const std::string& nom, int64_t primer, int64_t darrer, int valida)
{
    TaulaDBF t = ObreTaulaEdicio(nom);
    return t && EsborraRegistresTaulaDBF(*t, primer, darrer, valida) == 0;
}

// Adds `nombre` blank records after record `despres`, or before the first one when it is -1. The
// last two parameters are not used. Asking for none succeeds without opening the table.
bool InsereixRegistresDBF(const std::string& nom, int64_t despres, uint32_t nombre, int, int)
{
    if (nombre == 0)
        return true;
    if (despres < -1) {
        MostraMissatgeError(stb(0, msg::Parametre_despres_menor_que_menys_1));
        return false;
    }
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return false;
    const int64_t n = t->nRegistres;
    if (despres > n - 1) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_afegir_registres_despres_lu, static_cast<unsigned long>(n)));
        return false;
    }
    // With 10 records and despres 3, the runs are the 4 records 0 to 3, the blank ones, and the 6
    // from record 4 on.
    return ReescriuRegistres(*t,
                             {{0, static_cast<uint64_t>(despres + 1)},
                              {-1, nombre},
                              {despres + 1, static_cast<uint64_t>(n - despres - 1)}},
                             true) == 0;
}

// Inserts records given as raw bytes, the deletion mark first, and sets the table's date to the
// one passed instead of today. Returns 1 when done and 0 when not, the reverse of
// EsborraRegistresTaulaDBF.
int InsereixRegistresAmbDadesDBF(DescriptorTaulaDBF& taula, uint32_t nombre, const std::vector<std::string>& registres,
                                 int64_t despres, int dia, int mes, int any)
{
    const int64_t n = taula.nRegistres;
    if (despres < -1 || despres > n - 1) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_afegir_registres_despres_lu, static_cast<unsigned long>(n)));
        return 0;
    }
    // More strings than `nombre` are accepted, and the surplus is ignored.
    if (registres.size() < nombre) {
        MostraMissatgeError(FormataStb(msg::Punter_invalid));
        return 0;
    }
    std::vector<std::string> dades(registres.begin(), registres.begin() + nombre);
    // ReescriuRegistres writes a full record from each string, so short ones are filled with
    // spaces and long ones are cut.
    for (std::string& r : dades)
        r.resize(taula.BytesPerRegistre, ' ');
    DescriptorTaulaDBF copia_data = taula;
    const int16_t any_vell = taula.any;
    const uint8_t mes_vell = taula.mes, dia_vell = taula.dia;
    // The date goes into `taula` first because the rewrite copies the new header from it; that is
    // also why the call below passes false for today's date.
    taula.any = static_cast<int16_t>(any);
    taula.mes = static_cast<uint8_t>(mes);
    taula.dia = static_cast<uint8_t>(dia);
    const int resultat = ReescriuRegistres(taula,
                                           {{0, static_cast<uint64_t>(despres + 1)},
                                            {-1, nombre, &dades},
                                            {despres + 1, static_cast<uint64_t>(n - despres - 1)}},
                                           false);
    if (resultat != 0) {
        // The file was not replaced by a table with the new date, so the caller's descriptor gets
        // its old date back.
        taula.any = any_vell;
        taula.mes = mes_vell;
        taula.dia = dia_vell;
        MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, taula.NomFitxer.c_str()));
        return 0;
    }
    return 1;
}

// Blanks the records of a range but keeps them in place, so the count stays the same. Returns 1
// when done and 0 when not, and an empty table counts as done. The deletion mark is blanked too,
// so a deleted record in the range becomes a live, empty one.
int BuidaRegistresDBF(const std::string& nom, int64_t primer, int64_t darrer, int)
{
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return 0;
    const int64_t n = t->nRegistres;
    if (n == 0)
        return 1;
    if (primer < 0 || darrer < primer || darrer >= n) {
        MostraMissatgeError(stb(0, msg::Registre_inicial_final_erronis));
        return 0;
    }
    // The table's date is left as it was, unlike in the other edits of whole records by name.
    return ReescriuRegistres(*t,
                             {{0, static_cast<uint64_t>(primer)},
                              {-1, static_cast<uint64_t>(darrer - primer + 1)},
                              {darrer + 1, static_cast<uint64_t>(n - darrer - 1)}},
                             false) == 0
               ? 1
               : 0;
}

// With mode 0 the block of `nombre` records from `primer` is moved after record `despres`; with
// any other mode it is copied there and the original stays. -1 puts it at the start.
bool MouRegistresDBFAmbMode(const std::string& nom, int64_t primer, uint32_t nombre, int64_t despres, int,
                            int mode)
{
    if (nombre == 0)
        return true;
    if (despres < -1) {
        MostraMissatgeError(stb(0, msg::Parametre_despres_menor_que_menys_1));
        return false;
    }
    const int64_t c = nombre;
    // A block cannot be moved after one of its own records, and one that starts at 0 is already at
    // the start. A copy has no such limit, since the original stays whole.
    if (mode == 0 && ((primer <= despres && despres < primer + c) || (despres == -1 && primer == 0))) {
        MostraMissatgeError(stb(0, msg::Nova_posicio_bloc_erronia));
        return false;
    }
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return false;
    const int64_t n = t->nRegistres;
    if (despres > n - 1) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_afegir_registres_despres_lu, static_cast<unsigned long>(n)));
        return false;
    }
    if (primer < 0 || primer > n - 1) {
        MostraMissatgeError(stb(0, msg::Parametre_actual_erroni));
        return false;
    }
    if (n < primer + c) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_moure_ld_registres_despres_ld, static_cast<long>(c),
                                       static_cast<long>(primer)));
        return false;
    }
    // Turns a range that includes a and excludes b into a run; equal ends give an empty one.
    auto tram = [](int64_t a, int64_t b) { return TramRegistres{a, static_cast<uint64_t>(std::max<int64_t>(b - a, 0))}; };
    std::vector<TramRegistres> trams;
    if (mode != 0) {
        // All the old records stay, and the block appears once more after `despres`, so the total
        // grows by c.
        trams = {tram(0, despres + 1), tram(primer, primer + c), tram(despres + 1, n)};
    } else if (despres < primer) {
        // Moving towards the start: for primer 5, c 2 and despres 0 in 10 records, the order
        // becomes 0, 5 6, 1 to 4, 7 to 9.
        trams = {tram(0, despres + 1), tram(primer, primer + c), tram(despres + 1, primer), tram(primer + c, n)};
    } else {
        // Moving towards the end: for primer 2, c 3 and despres 6 in 10 records, the order becomes
        // 0 1, 5 6, 2 3 4, 7 8 9. `despres` is an index from before the move.
        trams = {tram(0, primer), tram(primer + c, despres + 1), tram(primer, primer + c), tram(despres + 1, n)};
    }
    return ReescriuRegistres(*t, trams, true) == 0;
}

bool MouRegistresDBF(const std::string& nom, int64_t primer, uint32_t nombre, int64_t despres, int valida)
{
    return MouRegistresDBFAmbMode(nom, primer, nombre, despres, valida, 0);
}

// Puts `vegades` further copies of the block right behind the original, so the block ends up there
// vegades + 1 times.
bool DuplicaRegistresDBF(const std::string& nom, int64_t primer, uint32_t nombre, uint32_t vegades, int valida)
{
    if (nombre == 0 || vegades == 0)
        return true;
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return false;
    const int64_t n = t->nRegistres;
    const int64_t c = nombre;
    if (primer < 0 || primer > n - 1) {
        MostraMissatgeError(stb(0, msg::Parametre_actual_erroni));
        return false;
    }
    if (n < primer + c) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_moure_ld_registres_despres_ld, static_cast<long>(c),
                                       static_cast<long>(primer)));
        return false;
    }
    (void)valida;
    // The first run already includes the original block. With 10 records, primer 2, nombre 3 and
    // vegades 2, the runs hold 5, 3, 3 and 5 records, 16 in all.
    std::vector<TramRegistres> trams = {{0, static_cast<uint64_t>(primer + c)}};
    for (uint32_t v = 0; v < vegades; ++v)
        trams.push_back({primer, nombre});
    trams.push_back({primer + c, static_cast<uint64_t>(n - primer - c)});
    return ReescriuRegistres(*t, trams, true) == 0;
}

// --- Fields -----------------------------------------------------------------------------------

bool CreaCamp(const std::string& nom, uint16_t nombre, int32_t despres, const std::vector<DescriptorCampDBF>& camps,
              int valida, int en_blanc, int rel, int amagat, int sense_comprovar)
{
    // `camps` may be longer than `nombre`, and only the first `nombre` are used; a shorter list is
    // refused.
    if (nombre > camps.size()) {
        MostraMissatgeError(FormataCadena("%s (%s).", stb(1, msg::Punter_invalid).c_str(), "CreaCamp"));
        return false;
    }
    if (nombre == 0)
        return true;
    if (despres < -1) {
        MostraMissatgeError(stb(0, msg::Parametre_despres_menor_que_menys_1));
        return false;
    }
    std::vector<DescriptorCampDBF> nous(camps.begin(), camps.begin() + nombre);
    for (size_t k = 0; k < nous.size(); ++k) {
        if (!ComprovaLimitsCamp(nous[k]))
            return false;
        // The new fields are compared with each other here. InsereixCampsAmbOrigen compares them
        // only with the fields the table already has.
        if (!sense_comprovar)
            for (size_t j = 0; j < k; ++j)
                if (IgualsSenseMajusculesASCII(nous[j].NomCamp, nous[k].NomCamp)) {
                    MostraMissatgeError(stb(0, msg::Noms_camps_repetits));
                    return false;
                }
    }
    const std::string absolut = NomAbsolutDBF(nom);
    if (absolut.empty()) {
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, nom.c_str()));
        return false;
    }
    TaulaDBF t;
    if (ComprovaAccesFitxer(absolut, 0) != 0) {
        // A new table, written once with its fields.
        t = CreaDescriptorTaulaDBFBuit(0);
        if (!t)
            return false;
        // The descriptor is only in memory at this point: the file appears when the fields are
        // inserted, so a refused field leaves no empty table behind. The values set here describe
        // a table without fields, with 33 bytes of header and records of just the deletion mark.
        t->NomFitxer = absolut;
        t->versio = 3;
        t->CodiJocCaracters = 0x58;
        t->ModeLectura = "r+b";
        t->OffsetPrimerRegistre = 33;
        t->BytesPerRegistre = 1;
        t->CampIdGrafic = 0;
        t->CampRelacional = 0;
        t->CampIdEntitat = -1;
        t->CampQueTeFitxerObert = -1;
    } else {
        t = ObreTaulaEdicio(absolut);
        if (!t)
            return false;
    }
    return InsereixCampsTaulaDBF(*t, nombre, despres, nous, valida, en_blanc, rel, amagat, sense_comprovar) == 0;
}

// Adds blank fields to a table already described by the caller. Returns 0 when done, also when
// none are asked for, and 1 when not.
int InsereixCampsTaulaDBF(DescriptorTaulaDBF& taula, uint16_t nombre, int32_t despres,
                          const std::vector<DescriptorCampDBF>& camps, int, int, int rel, int amagat,
                          int sense_comprovar)
{
    if (nombre > camps.size()) {
        MostraMissatgeError(FormataCadena("%s (%s).", stb(1, msg::Punter_invalid).c_str(), "InsereixCampsTaulaDBF"));
        return 1;
    }
    if (nombre == 0)
        return 0;
    std::vector<DescriptorCampDBF> nous(camps.begin(), camps.begin() + nombre);
    // CAMP_NOU as the origin of every field makes their cells blank in the existing records.
    return InsereixCampsAmbOrigen(taula, despres, nous, std::vector<int32_t>(nombre, CAMP_NOU), rel, amagat,
                                  sense_comprovar);
}

// Removes the fields from `primer` to `darrer`, both included, together with their cells. The
// range is checked in two steps because its upper end can be compared only once the table is open.
bool EliminaCampsDBF(const std::string& nom, int32_t primer, int32_t darrer, int, int rel)
{
    if (darrer < primer || primer < 0) {
        MostraMissatgeError(stb(0, msg::Parametres_camp_inicial_final_erronis));
        return false;
    }
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return false;
    const int32_t n = static_cast<int32_t>(t->Camp.size());
    if (n == 0 || primer > n - 1 || darrer > n - 1) {
        MostraMissatgeError(stb(0, msg::Parametres_camp_inicial_final_erronis));
        return false;
    }
    std::vector<DescriptorCampDBF> nous;
    std::vector<int32_t> origen;
    for (int32_t i = 0; i < n; ++i)
        if (i < primer || i > darrer) {
            nous.push_back(t->Camp[static_cast<size_t>(i)]);
            origen.push_back(i);
        }
    CopiaREL copia(t->NomFitxer);
    const bool amb_rel = rel && copia.Existeix();
    if (amb_rel) {
        if (!copia.Desa())
            return false;
        // The fields are taken out of the REL one by one, and a refusal halfway puts the whole REL
        // back before the table has been touched.
        for (int32_t i = primer; i <= darrer; ++i)
            if (!EliminaCampREL(t->NomFitxer, t->Camp[static_cast<size_t>(i)].NomCamp, static_cast<uint16_t>(i))) {
                copia.Restaura();
                return false;
            }
        if (!copia.Escriu()) {
            copia.Restaura();
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, copia.Nom().c_str()));
            return false;
        }
    }
    // Without fields no record remains.
    const std::optional<uint32_t> registres = nous.empty() ? std::optional<uint32_t>(0) : std::nullopt;
    if (ReescriuCamps(*t, std::move(nous), origen, {}, registres) != 0) {
        if (amb_rel)
            copia.Restaura();
        return false;
    }
    return true;
}

// Moves a block of fields, with their cells, after field `despres`, or to the start when it is -1.
// Returns 1 when done and 0 when not; a block of no fields counts as done.
int MouCampsDBF(const std::string& nom, int32_t primer, uint16_t nombre, int32_t despres, int)
{
    if (nombre == 0)
        return 1;
    if (despres < -1) {
        MostraMissatgeError(stb(0, msg::Parametre_despres_menor_que_menys_1));
        return 0;
    }
    // Seam: a table described by a REL of its own is to be opened as a
    // generic table and its REL written again once the generic REL reader
    // and writer are there; the DBF fields are what moves here.
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return 0;
    if (!ComprovaBlocCamps(*t, primer, nombre, despres))
        return 0;
    const int32_t n = static_cast<int32_t>(t->Camp.size());
    const int32_t fi_bloc = primer + nombre;
    std::vector<int32_t> ordre;
    // A destination inside the block leaves the order as it is, but the table is still written
    // again and takes today's date.
    if (despres >= primer && despres < fi_bloc) {
        for (int32_t i = 0; i < n; ++i)
            ordre.push_back(i);
    } else {
        auto bloc = [&]() {
            for (int32_t k = primer; k < fi_bloc; ++k)
                ordre.push_back(k);
        };
        if (despres == -1)
            bloc();
        // Goes through the fields outside the block and puts the block in after `despres`. For
        // fields A to E with primer 1, nombre 2 and despres 3, the order is 0, 3, 1, 2, 4, that is
        // A D B C E.
        for (int32_t i = 0; i < n; ++i) {
            if (i >= primer && i < fi_bloc)
                continue;
            ordre.push_back(i);
            if (i == despres)
                bloc();
        }
    }
    std::vector<DescriptorCampDBF> nous;
    for (int32_t i : ordre)
        nous.push_back(t->Camp[static_cast<size_t>(i)]);
    // `ordre` serves as the list of origins too, so the cells move along with their fields.
    return ReescriuCamps(*t, std::move(nous), ordre) == 0 ? 1 : 0;
}

bool DuplicaCampsDBF(const std::string& nom, int32_t primer, uint16_t nombre, int32_t despres, int, int rel)
{
    return DuplicaBlocCamps(nom, primer, nombre, despres, 1, rel);
}

// Sets the copies right after the block: for primer 2 and nombre 3 they follow field 4.
bool DuplicaCampsDBFNVegades(const std::string& nom, int32_t primer, uint16_t nombre, uint16_t vegades, int,
                             int rel)
{
    return DuplicaBlocCamps(nom, primer, nombre, primer + nombre - 1, vegades, rel);
}

int CanviaMidaCampFitxerDBF(const std::string& nom, uint16_t camp, uint8_t amplada, uint8_t decimals, int,
                            int pregunta)
{
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return 0;
    if (camp >= t->Camp.size()) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_modificar_camps_despres_u,
                                       static_cast<unsigned>(t->Camp.empty() ? 0 : t->Camp.size() - 1)));
        return 0;
    }
    const DescriptorCampDBF& c = t->Camp[camp];
    // Nothing to change counts as done, with no question and no rewrite.
    if (c.BytesPerCamp == amplada && c.DecimalsCamp == decimals)
        return 1;
    // The new size is tried on a copy first, so that the user is not asked about a change its type
    // would refuse.
    DescriptorCampDBF prova = c;
    prova.BytesPerCamp = amplada;
    prova.DecimalsCamp = decimals;
    if (!ComprovaLimitsCamp(prova))
        return 0;
    // The question is about the width only; a change of decimals alone goes on without it.
    if (pregunta && amplada != c.BytesPerCamp && !Pregunta(stb(0, msg::Es_canviara_mida_camp)))
        return 0;
    return CanviaMidaCampDBF(*t, camp, amplada, decimals, 1) == 0 ? 1 : 0;
}

int CanviaTipusCampDBF(const std::string& nom, uint16_t camp, char tipus, uint8_t decimals, int, int pregunta)
{
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return 0;
    if (t->Camp.empty() || camp >= t->Camp.size()) {
        MostraMissatgeError(FormataStb(msg::Taula_s_sense_camps_valids, t->NomFitxer.c_str()));
        return 0;
    }
    const DescriptorCampDBF& c = t->Camp[camp];
    // An equal type passes only for numeric fields, where the call serves to change the decimals.
    if (!EsConversioAdmesa(c.TipusCamp, tipus) || (c.TipusCamp == tipus && tipus != 'N')) {
        MostraMissatgeError(stb(0, msg::Transformacio_tipus_camp_no_admesa));
        return 0;
    }
    if (pregunta == 1 && !Pregunta(stb(0, msg::Es_canviara_tipus_camp)))
        return 0;
    // The width is kept, so a numeric value always fits when it becomes a text. When a text
    // becomes a number, a value can still be refused for lack of room for the decimals.
    return CanviaCamp(*t, camp, tipus, c.BytesPerCamp, tipus == 'N' ? decimals : 0, pregunta) == 0 ? 1 : 0;
}

int CanviaNomCamp(const std::string& nom, uint16_t camp, const std::string& nom_nou, int, int rel)
{
    if (nom_nou.empty()) {
        MostraMissatgeError(FormataCadena("%s (%s).", stb(1, msg::Punter_invalid).c_str(), "CanviaNomCamp"));
        return 0;
    }
    if (!ComprovaNomCamp(nom_nou))
        return 0;
    TaulaDBF t = ObreTaulaEdicio(nom);
    if (!t)
        return 0;
    if (t->Camp.empty() || camp >= t->Camp.size()) {
        MostraMissatgeError(FormataStb(msg::Taula_s_sense_camps_valids, t->NomFitxer.c_str()));
        return 0;
    }
    // The field itself is left out of the search, so a change of case alone, such as preu to PREU,
    // is accepted.
    if (TeNomCamp(t->Camp, nom_nou, camp)) {
        MostraMissatgeError(stb(0, msg::Noms_camps_repetits));
        return 0;
    }
    CopiaREL copia(t->NomFitxer);
    const bool amb_rel = rel && copia.Existeix();
    if (amb_rel) {
        if (!copia.Desa())
            return 0;
        // The REL gets the new name before the table, so that a failure here leaves the table
        // untouched.
        if (!CanviaNomCampREL(t->NomFitxer, camp, nom_nou) || !copia.Escriu()) {
            copia.Restaura();
            return 0;
        }
    }
    std::vector<DescriptorCampDBF> camps = t->Camp;
    camps[camp].NomCamp = nom_nou;
    std::vector<int32_t> origen(camps.size());
    // Each field comes from itself, so the cells are copied unchanged and only the name in the
    // header is new, along with the date.
    for (size_t k = 0; k < origen.size(); ++k)
        origen[k] = static_cast<int32_t>(k);
    if (ReescriuCamps(*t, std::move(camps), origen) != 0) {
        if (amb_rel)
            copia.Restaura();
        return 0;
    }
    return 1;
}

// Takes `nou` as the wanted state of the field and changes only what differs: first type, width
// and decimals in one rewrite, then the name, then the description in the REL. Each step works on
// what the one before left on disk. Returns true also when nothing differs.
bool CanviaAtributsCamp(const std::string& nom, uint16_t camp, const DescriptorCampDBF& nou, int, int pregunta,
                        int rel)
{
    TaulaDBF t = ObreTaulaEdicio(nom, rel);
    if (!t)
        return false;
    if (t->Camp.empty()) {
        MostraMissatgeError(FormataStb(msg::Taula_s_sense_camps_valids, t->NomFitxer.c_str()));
        return false;
    }
    if (camp >= t->Camp.size()) {
        MostraMissatgeError(
            FormataStb(msg::No_es_poden_modificar_camps_despres_u, static_cast<unsigned>(t->Camp.size() - 1)));
        return false;
    }
    // A copy of the old field, because the comparisons need its values as they were before any
    // rewrite.
    const DescriptorCampDBF vell = t->Camp[camp];
    const bool canvia_nom = nou.NomCamp != vell.NomCamp;
    const bool canvia_descripcio = nou.DescripcioCamp[0] != vell.DescripcioCamp[0];
    const bool canvia_tipus = nou.TipusCamp != vell.TipusCamp;
    const bool canvia_amplada = nou.BytesPerCamp != vell.BytesPerCamp;
    const bool canvia_decimals = nou.DecimalsCamp != vell.DecimalsCamp;
    if (canvia_tipus && !((vell.TipusCamp == 'C' && (nou.TipusCamp == 'N' || nou.TipusCamp == 'L')) ||
                          (vell.TipusCamp == 'N' && (nou.TipusCamp == 'C' || nou.TipusCamp == 'L')))) {
        MostraMissatgeError(stb(0, msg::Transformacio_tipus_camp_no_admesa));
        return false;
    }
    // Everything is checked before the first change.
    if (canvia_nom && (!ComprovaNomCamp(nou.NomCamp) || TeNomCamp(t->Camp, nou.NomCamp, camp))) {
        // ComprovaNomCamp has already shown a message for an empty or too long name, so the one
        // for repeated names appears only when the length was right.
        if (!nou.NomCamp.empty() && nou.NomCamp.size() <= MAX_NOM_CAMP_DBF)
            MostraMissatgeError(stb(0, msg::Noms_camps_repetits));
        return false;
    }
    DescriptorCampDBF prova = vell;
    prova.TipusCamp = nou.TipusCamp;
    prova.BytesPerCamp = nou.BytesPerCamp;
    prova.DecimalsCamp = prova.TipusCamp == 'N' ? nou.DecimalsCamp : 0;
    if ((canvia_tipus || canvia_amplada || canvia_decimals) && !ComprovaLimitsCamp(prova))
        return false;
    if (!canvia_nom && !canvia_descripcio && !canvia_tipus && !canvia_amplada && !canvia_decimals) {
        MostraMissatgeInformacio(stb(0, msg::Res_a_fer));
        return true;
    }
    if (canvia_tipus || canvia_amplada || canvia_decimals) {
        // At most one of these two questions is asked: a change of type covers a change of width
        // made with it.
        if (pregunta && canvia_tipus && !Pregunta(stb(0, msg::Es_canviara_tipus_camp)))
            return false;
        if (pregunta && !canvia_tipus && canvia_amplada && !Pregunta(stb(0, msg::Es_canviara_mida_camp)))
            return false;
        if (CanviaCamp(*t, camp, prova.TipusCamp, prova.BytesPerCamp, prova.DecimalsCamp, pregunta) != 0)
            return false;
    }
    if (canvia_nom && !CanviaNomCamp(t->NomFitxer, camp, nou.NomCamp, 1, rel))
        return false;
    if (canvia_descripcio && rel && CopiaREL(t->NomFitxer).Existeix()) {
        // Saved after the renaming, so a restore here goes back to the REL with the new name,
        // matching the table on disk.
        CopiaREL copia(t->NomFitxer);
        if (!copia.Desa())
            return false;
        if (!CanviaDescripcioCampREL(t->NomFitxer, camp, nou.DescripcioCamp[0]) || !copia.Escriu()) {
            copia.Restaura();
            return false;
        }
    }
    return true;
}

// Appends the records of `font` after those of `desti`, creating the destination if it does not
// exist. The source is only read. Without `adapta` the two structures must match in widths as
// well; with it, each field of the destination grows to the wider of the two.
bool FusionaTaulesDBF(const std::string& font, const std::string& desti, int adapta)
{
    const std::string nom_font = NomAbsolutDBF(font);
    const std::string nom_desti = NomAbsolutDBF(desti);
    if (EsElMateixFitxer(nom_font, nom_desti) == 1 || nom_font == nom_desti) {
        MostraMissatgeError(FormataStb(msg::Taules_s_i_s_no_poden_ser_iguals, nom_font.c_str(), nom_desti.c_str()));
        return false;
    }
    TaulaDBF f = LlegeixCapcaDBF(nom_font, 0);
    if (!f)
        return false;
    TaulaDBF d;
    if (ComprovaAccesFitxer(nom_desti, 0) != 0) {
        // A new destination with the source's structure and no records.
        d = std::make_unique<DescriptorTaulaDBF>();
        if (CopiaTaulaDBF(*d, *f) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, nom_desti.c_str()));
            return false;
        }
        d->pfitxer = nullptr;
        d->NomFitxer = nom_desti;
        d->nRegistres = 0;
        d->ModeLectura = "r+b";
        // Writes the empty table to disk at once, so the rest of the function handles a new
        // destination like an existing one.
        if (ReescriuCamps(*d, d->Camp, std::vector<int32_t>(d->Camp.size(), CAMP_NOU), {}, 0) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, nom_desti.c_str()));
            return false;
        }
    } else {
        d = LlegeixCapcaDBF(nom_desti, 0);
        if (!d)
            return false;
    }
    auto diferents = [](const std::string& mes = {}) {
        MostraMissatgeError(stb(0, msg::Taules_fusionar_estructura_diferent) + mes);
        return false;
    };
    if (f->Camp.size() != d->Camp.size() || (!adapta && f->BytesPerRegistre != d->BytesPerRegistre))
        return diferents();
    // The cells are copied byte by byte without converting text, so both tables must use the same
    // character set code.
    if (f->CodiJocCaracters != d->CodiJocCaracters)
        return diferents(" " + stb(1, msg::Jocs_caracters_diferents));
    std::vector<DescriptorCampDBF> camps = d->Camp;
    for (size_t i = 0; i < camps.size(); ++i) {
        const DescriptorCampDBF& a = f->Camp[i];
        const DescriptorCampDBF& b = d->Camp[i];
        if (!IgualsSenseMajusculesASCII(a.NomCamp, b.NomCamp) || a.TipusCamp != b.TipusCamp)
            return diferents();
        if (a.BytesPerCamp != b.BytesPerCamp && !adapta)
            return diferents();
        // Decimals must agree even with `adapta`, which only evens out widths.
        if (a.TipusCamp == 'N' && a.DecimalsCamp != b.DecimalsCamp)
            return diferents();
        // The wider of the two, so no value of either table has to be cut: 10 in the destination
        // and 15 in the source give 15.
        camps[i].BytesPerCamp = std::max(a.BytesPerCamp, b.BytesPerCamp);
    }
    // Comes after the comparison, so an empty source with another structure is still refused. An
    // empty source with the same structure is no failure.
    if (f->nRegistres == 0) {
        MostraMissatgeInformacio(stb(0, msg::No_hi_ha_registres_per_fusionar));
        return true;
    }
    if (!ComprovaLlargRegistre(camps))
        return false;
    const uint64_t total = static_cast<uint64_t>(d->nRegistres) + f->nRegistres;
    if (total > std::numeric_limits<uint32_t>::max()) {
        MostraMissatgeError(FormataStb(msg::No_es_poden_afegir_registres_despres_lu,
                                       static_cast<unsigned long>(d->nRegistres)));
        return false;
    }
    DescriptorTaulaDBF nova = *d;
    nova.pfitxer = nullptr;
    nova.Camp = camps;
    nova.nRegistres = static_cast<uint32_t>(total);
    PosaDataAvuiTaulaDBF(nova);
    // A record of either table in the destination's new layout.
    auto adapta_registre = [&camps](const DescriptorTaulaDBF& t, const char* registre, std::string& sortida) {
        // The deletion mark is carried over, so records deleted in either table stay deleted in
        // the merged one.
        sortida.assign(1, registre[0]);
        for (size_t i = 0; i < camps.size(); ++i) {
            const DescriptorCampDBF& c = t.Camp[i];
            // The offsets and widths are those of the table the record comes from; `camps` gives
            // just the new widths.
            std::string_view cella(registre + c.BytesAcumulats, c.BytesPerCamp);
            if (c.BytesPerCamp == camps[i].BytesPerCamp)
                sortida.append(cella);
            else
                sortida += DonaCellaAmbNovaMida(c.TipusCamp, cella, camps[i].BytesPerCamp);
        }
    };
    std::FILE* fitxer_font = ObreFitxer(f->NomFitxer, "rb");
    if (!fitxer_font) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, f->NomFitxer.c_str()));
        return false;
    }
    // Read-only names for both old layouts, used by the callback while it converts the records.
    const DescriptorTaulaDBF& td = *d;
    const DescriptorTaulaDBF& tf = *f;
    const int resultat = ReescriuTaulaDBF(*d, std::move(nova), [&](LectorRegistresDBF& vells, std::FILE* nou) {
        std::string registre(td.BytesPerRegistre, ' ');
        std::string sortida;
        for (uint32_t j = 0; j < td.nRegistres; ++j) {
            if (!vells.Llegeix(j, registre.data()))
                return false;
            adapta_registre(td, registre.data(), sortida);
            if (std::fwrite(sortida.data(), 1, sortida.size(), nou) != sortida.size())
                return false;
        }
        // The source in bounded blocks of whole records.
        LectorRegistresDBF fonts(fitxer_font, tf.OffsetPrimerRegistre, tf.BytesPerRegistre, tf.nRegistres);
        const size_t Lf = tf.BytesPerRegistre;
        // Whole records that fit in MIDA_BLOC_COPIA, and at least one. Records of 200 bytes give
        // 5242 per block.
        const uint32_t per_bloc = static_cast<uint32_t>(std::max<size_t>(1, MIDA_BLOC_COPIA / Lf));
        std::vector<char> bloc(static_cast<size_t>(per_bloc) * Lf);
        for (uint32_t j = 0; j < tf.nRegistres; j += per_bloc) {
            // The last block holds just the records that remain.
            const uint32_t m = std::min<uint32_t>(per_bloc, tf.nRegistres - j);
            for (uint32_t k = 0; k < m; ++k)
                if (!fonts.Llegeix(j + k, bloc.data() + static_cast<size_t>(k) * Lf))
                    return false;
            for (uint32_t k = 0; k < m; ++k) {
                adapta_registre(tf, bloc.data() + static_cast<size_t>(k) * Lf, sortida);
                if (std::fwrite(sortida.data(), 1, sortida.size(), nou) != sortida.size())
                    return false;
            }
        }
        return true;
    });
    // Closed here whether the rewrite succeeded or not, since the callback only borrows the
    // handle.
    std::fclose(fitxer_font);
    return resultat == 0;
}

// --- Small operations -----------------------------------------------------------------------

bool ExisteixNomCampDBF(const DescriptorTaulaDBF& taula, const std::string& nom)
{
    // An exact comparison in which case counts, unlike that of TeNomCamp: for a field PREU, asking
    // for preu gives false.
    for (const DescriptorCampDBF& c : taula.Camp)
        if (c.NomCamp == nom)
            return true;
    return false;
}

// Adds _k to a name within a buffer of `mida` characters, terminator included, cutting the name
// and not the number. With mida 11 the limit is 10, so DESCRIPCIO and 1 give DESCRIPC_1. If the
// suffix alone fills the limit, only its start is returned, and a mida of 0 gives an empty string.
std::string NomCampAmbNumero(const std::string& nom, unsigned k, size_t mida)
{
    const std::string sufix = '_' + std::to_string(k);
    const size_t maxim = mida > 0 ? mida - 1 : 0;
    if (nom.size() + sufix.size() <= maxim)
        return nom + sufix;
    if (sufix.size() >= maxim)
        return sufix.substr(0, maxim);
    return nom.substr(0, maxim - sufix.size()) + sufix;
}

// Moves the leading spaces to the end and keeps the length: "  AB " becomes "AB   ". A text that
// is all spaces or already starts at the left stays as it is. The argument itself is changed and
// returned.
std::string& AlineaTextEsquerra(std::string& text)
{
    const size_t n = text.size();
    const size_t inici = text.find_first_not_of(' ');
    if (inici == std::string::npos || inici == 0)
        return text;
    text.erase(0, inici);
    text.resize(n, ' ');
    return text;
}

// Writes the number in `text` again with the decimals given, set to the right. The result has the
// length of `text`, which is the real limit; `amplada` is only the least width printed. " 3.14159"
// with width 6 and 2 decimals gives "    3.14".
std::string FormataTextNumeric(const std::string& text, int amplada, int decimals, bool* no_hi_cap)
{
    if (no_hi_cap)
        *no_hi_cap = false;
    double valor = 0;
    // A text that is not a number gives blanks with no_hi_cap left false, so callers can tell it
    // from a number that is too long.
    if (!LlegeixNombreDBF(text, valor))
        return std::string(text.size(), ' ');
    std::string nombre = FormataCadena("%*.*f", amplada, decimals, valor);
    // "99.9" with width 4 and 2 decimals prints as "99.90", five characters for four places, so
    // the result is blanks and the flag is set.
    if (nombre.size() > text.size()) {
        if (no_hi_cap)
            *no_hi_cap = true;
        return std::string(text.size(), ' ');
    }
    if (nombre.size() < text.size())
        nombre.insert(0, text.size() - nombre.size(), ' ');
    return nombre;
}

// Ends an edit: closes the table's file if it is open and frees the descriptor, so the caller's
// pointer is empty afterwards. An empty pointer is accepted, and the message appears only when
// `informa` is exactly 1.
void AcabaEdicioTaulaDBF(TaulaDBF& taula, int informa)
{
    if (taula && taula->pfitxer)
        Tanca_Una_BaseDeDades(*taula, FILA_TAULA_PRINCIPAL);
    taula.reset();
    if (informa == 1)
        MostraMissatgeError(stb(0, msg::Probablement_taula_corrompuda));
}
