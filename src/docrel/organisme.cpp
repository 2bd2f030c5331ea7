/*
 * Moves party records between memory and the sections of an INI-style file, and compares, orders
 * and copies them. Reading runs from LlegeixOrganisme through LlegeixOrganismeSencer to
 * LlegeixRecursos, writing through EscriuOrganisme. The two sides must agree on defaults, because
 * the writer deletes a key whose value the reader assumes when it is missing. Codes are turned
 * into list indices while reading and back into codes while writing. A party marked as living in
 * the documentary database leaves both paths early, without its names or resources.
 */
#include "docrel/organisme.h"
#include "dbf/seccions_rel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

#include "dbf/bd_documental.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

// Records store the position of a row here, not its code: code 11 becomes index 4. Moving a row
// therefore changes what existing indices mean and also the order given by OrdreOrganismes. The
// unknown row has to stay at the index used as default, 13.
const std::array<EntradaLlistaCodis, NOMBRE_CODIS_ROL> CodisRol{{
    {msg::Rol_coordinador, 91, "coordinator"},
    {msg::Rol_originador, 6, "originator"},
    {msg::Rol_editor, 10, "publisher"},
    {msg::Rol_distribuidor, 5, "distributor"},
    {msg::Rol_autor, 11, "author"},
    {msg::Rol_propietari, 3, "owner"},
    {msg::Rol_processador, 9, "processor"},
    {msg::Rol_usuari, 4, "user"},
    {msg::Rol_punt_de_contacte, 7, "pointOfContact"},
    {msg::Rol_investigador_principal, 8, "principalInvestigator"},
    {msg::Rol_custodi, 2, "custodian"},
    {msg::Rol_proveidor_recurs, 1, "resourceProvider"},
    {msg::Rol_financador, 92, "funder"},
    {msg::Codi_desconegut, 0, "desconegut"},
}};

// The unknown entry comes first here, unlike in the role list, so each index equals its code and a
// value-initialised index of 0 means unknown.
const std::array<EntradaLlistaCodis, NOMBRE_CODIS_FUNCIO_EN_LINIA> CodisFuncioEnLinia{{
    {msg::Codi_desconegut, 0, "unknown"},
    {msg::Funcio_en_linia_descarrega, 1, "download"},
    {msg::Funcio_en_linia_informacio, 2, "information"},
    {msg::Funcio_en_linia_acces_fora_de_linia, 3, "offlineAccess"},
    {msg::Funcio_en_linia_comanda, 4, "order"},
    {msg::Funcio_en_linia_cerca, 5, "search"},
}};

namespace {

constexpr size_t MIDA_VALOR = 512;
constexpr const char* PREFIX_RECURS = "ONLINE_RESOURCE_";
// Item of the documentary database that holds a publisher.
constexpr int ELEMENT_BD_DOCUMENTAL_EDITOR = 5;

// What a "%d" scan finds at the start of the text (blanks, a sign, digits;
// what follows is ignored), saturated at the ends of the range; none when
// there is no number.
std::optional<long long> EscanejaEnter(const std::string& text)
{
    char* final = nullptr;
    // Base 10 has to be explicit because the codes are written with leading zeros: "011" must give
    // 11, the author, while automatic base detection would take it as octal and give 9.
    long long valor = std::strtoll(text.c_str(), &final, 10);
    // strtoll leaves the end pointer at the start when it finds no digits, which tells "abc"
    // (none) from "0" (zero). Text such as "12abc" still gives 12.
    if (final == text.c_str())
        return std::nullopt;
    return valor;
}

// A scanned code as the look-ups take it: outside 0-255 it is in no list.
int CodiLlegit(long long valor) { return valor >= 0 && valor <= 255 ? static_cast<int>(valor) : -1; }

std::string SeccioRecurs(const std::string& seccio, size_t n)
{
    return ClauNumerada(seccio + ":" + PREFIX_RECURS, n);
}

void AvisaValorErroni(const char* clau, const std::string& seccio, const std::string& fitxer)
{
    MostraMissatgeError(
        FormataStb(msg::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, clau, seccio.c_str(), fitxer.c_str()));
}

// Appends to the list, so the caller must have emptied the record first. A wrong count ends the
// reading at once, while a wrong function loses just that resource and the rest are still read.
int LlegeixRecursos(DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer)
{
    std::string valor = LlegeixCadenaINI(seccio, "n_onlineResource", "0", MIDA_VALOR, fitxer);
    std::optional<long long> nombre = EscanejaEnter(valor);
    // Negative counts have to be refused before the cast to uint64_t below, where -1 would become
    // an enormous number of sections.
    if (!nombre || *nombre < 0) {
        AvisaValorErroni("n_onlineResource", seccio, fitxer);
        return ORGANISME_VALOR_ERRONI;
    }
    bool erroni = false;
    std::vector<RecursEnLinia>& recursos = organisme.RecursosEnLinia;
    // A resource without its section is empty and would be dropped.
    for (size_t n : DonaSeccionsNumeradesPresents(seccio + ":" + PREFIX_RECURS, static_cast<uint64_t>(*nombre),
                                                  fitxer)) {
        std::string seccio_recurs = SeccioRecurs(seccio, n);
        RecursEnLinia recurs;
        // Read in the free-text form it is written in (EscriuNom).
        recurs.linkage = LlegeixTextREL(seccio_recurs, "linkage", fitxer, MAX_LINKAGE_LLEGIT + 1).value_or("");
        // The default "0" is the counterpart of EscriuOrganisme deleting the key when the code is
        // 0.
        std::optional<long long> funcio =
            EscanejaEnter(LlegeixCadenaINI(seccio_recurs, "function", "0", MAX_LINKAGE_LLEGIT + 1, fitxer));
        // Only text without a number ends up here. A number outside the list, say 300, goes
        // through CodiLlegit as -1 and is kept as the unknown function, with no message.
        if (!funcio) {
            AvisaValorErroni("function", seccio_recurs, fitxer);
            erroni = true;
            continue;
        }
        recurs.function = DonaIndexCodiFuncioEnLinia(CodiLlegit(*funcio));
        // Empty resources are dropped; the others close up in file order.
        if (!EsCadenaEnBlanc(recurs.linkage) || recurs.function != INDEX_FUNCIO_DESCONEGUDA)
            recursos.push_back(std::move(recurs));
    }
    return erroni ? ORGANISME_VALOR_ERRONI : ORGANISME_LLEGIT;
}

// Does the reading proper and lets std::bad_alloc escape; LlegeixOrganisme catches it. Each early
// return leaves in the record what had been read up to that point.
int LlegeixOrganismeSencer(DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer,
                           uint8_t rol_defecte, int bd_documental, MetaDadesCapa* metadades,
                           size_t i_organisme, int32_t* autor_de_bd)
{
    // Whatever the record held is gone: it says only what the section says.
    uint8_t nivell = organisme.NivellHerencia;
    organisme = DadesOrganisme();
    // Put back after the reset so that a failed read leaves the inheritance level as the caller
    // had it; the successful exits below set it to 0.
    organisme.NivellHerencia = nivell;

    // The default role is handed over as text and so takes the same route as a stored one: index 4
    // gives "011", scanned as 11 and turned back into index 4.
    std::string valor = LlegeixCadenaINI(seccio, "role", FormataCadena("%03d", DonaCodiRol(rol_defecte)),
                                         MIDA_VALOR, fitxer);
    std::optional<long long> codi = EscanejaEnter(valor);
    if (!codi) {
        AvisaValorErroni("role", seccio, fitxer);
        return ORGANISME_VALOR_ERRONI;
    }
    organisme.role = DonaIndexCodiRol(CodiLlegit(*codi));

    // A missing key gives the section's own name.
    valor = LlegeixCadenaINI(seccio, "origen", seccio, std::max(MIDA_VALOR, seccio.size() + 1), fitxer);
    // Without bd_documental or a metadata record the marker gets no special treatment: it falls
    // through to the comparison with the section name below and is reported as a wrong value.
    if (valor == MARCA_BD_DOCUMENTAL && bd_documental && metadades) {
        if (organisme.role == INDEX_ROL_EDITOR) {
            // A database that is not available does not fail the read: the marker itself becomes
            // the organisation name and the party still counts as read. Other nonzero answers are
            // errors.
            int resposta = LlegeixElementBDDocumental(ELEMENT_BD_DOCUMENTAL_EDITOR, metadades, i_organisme, 1);
            if (resposta == BD_DOCUMENTAL_NO_DISPONIBLE)
                organisme.OrganisationName = CopiaCadenaLimitada(MARCA_BD_DOCUMENTAL, MIDA_NOM_ORGANISME);
            else if (resposta != 0)
                return ORGANISME_VALOR_ERRONI;
        } else if (organisme.role == INDEX_ROL_AUTOR) {
            // Nothing is fetched for an author here. The caller is only told, through this
            // optional flag, that the data are in the database.
            if (autor_de_bd)
                *autor_de_bd = 1;
        } else {
            AvisaValorErroni("origen", seccio, fitxer);
            return ORGANISME_VALOR_ERRONI;
        }
        // This flag makes EscriuOrganisme write the marker again instead of the names, so the link
        // to the database survives a read and a write.
        organisme.OrigenBDDocumental = 1;
        organisme.NivellHerencia = 0;
        return ORGANISME_LLEGIT;
    }
    // Besides the marker, the only origin accepted is the section itself. A missing key passes
    // because its default is the section name.
    if (valor != seccio) {
        AvisaValorErroni("origen", seccio, fitxer);
        return ORGANISME_VALOR_ERRONI;
    }

    organisme.IndividualName = LlegeixTextREL(seccio, "IndividualName", fitxer, MIDA_NOM_ORGANISME).value_or("");
    organisme.PositionName = LlegeixTextREL(seccio, "PositionName", fitxer, MIDA_NOM_ORGANISME).value_or("");
    organisme.OrganisationName = LlegeixTextREL(seccio, "OrganisationName", fitxer, MIDA_NOM_ORGANISME).value_or("");

    int resultat = LlegeixRecursos(organisme, seccio, fitxer);
    // The level is cleared only when the resources were read without error. Otherwise the names
    // and the good resources stay in the record, but the level is the one from before the call.
    if (resultat == ORGANISME_LLEGIT)
        organisme.NivellHerencia = 0;
    return resultat;
}

// Writes the key, or deletes it when the value is none.
void EscriuClau(const std::string& seccio, const char* clau, TextINI valor, const std::string& fitxer)
{
    EscriuCadenaINI(seccio, clau, valor, fitxer);
}

void EscriuNom(const std::string& seccio, const char* clau, const std::string& nom, const std::string& fitxer)
{
    // Names are free texts: their line breaks, quotes and end blanks kept.
    if (EsCadenaEnBlanc(nom))
        EscriuClau(seccio, clau, nullptr, fitxer);
    else
        EscriuCadenaINI(seccio, clau, TextAValorREL(nom), fitxer);
}

// Deletes the resource sections from number `primer` on, while they exist.
void EsborraSeccionsRecursos(const std::string& seccio, size_t primer, const std::string& fitxer)
{
    // No stored count is consulted: the loop probes successive numbers and ends at the first one
    // without a section. Removing section n does not renumber the later ones, so n keeps rising.
    for (size_t n = primer;; ++n) {
        std::string seccio_recurs = SeccioRecurs(seccio, n);
        if (!ExisteixSeccioINI(seccio_recurs, fitxer))
            break;
        EscriuCadenaINI(seccio_recurs, nullptr, nullptr, fitxer);
    }
}

}  // namespace

// Both directions share the default index, so a code missing from the list is read as index 13 and
// written back as code 0.
uint8_t DonaIndexCodiRol(int codi) { return DonaIndexCodi(codi, CodisRol, INDEX_ROL_DESCONEGUT); }
uint8_t DonaCodiRol(uint8_t index) { return DonaCodiDIndex(index, CodisRol, INDEX_ROL_DESCONEGUT); }
uint8_t DonaIndexCodiFuncioEnLinia(int codi)
{
    return DonaIndexCodi(codi, CodisFuncioEnLinia, INDEX_FUNCIO_DESCONEGUDA);
}
uint8_t DonaCodiFuncioEnLinia(uint8_t index)
{
    return DonaCodiDIndex(index, CodisFuncioEnLinia, INDEX_FUNCIO_DESCONEGUDA);
}

int LlegeixOrganisme(DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer,
                     uint8_t rol_defecte, int bd_documental, MetaDadesCapa* metadades, size_t i_organisme,
                     int32_t* autor_de_bd)
{
    try {
        return LlegeixOrganismeSencer(organisme, seccio, fitxer, rol_defecte, bd_documental, metadades,
                                      i_organisme, autor_de_bd);
    } catch (const std::bad_alloc&) {
        // The names already read stay in the record; only the resource list is released, which
        // needs no new memory.
        AlliberaRecursosOrganisme(&organisme);
        MostraMissatgeSenseMemoria();
        return ORGANISME_SENSE_MEMORIA;
    }
}

int EscriuOrganisme(const DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer,
                    uint8_t rol_defecte)
{
    // The role is left out when it equals rol_defecte, so the section must later be read with the
    // same default or the party changes role. With default 2, index 4 is written as "011" and
    // index 2 deletes the key.
    EscriuClau(seccio, "role",
               organisme.role == rol_defecte ? std::nullopt
                                             : std::optional(FormataCadena("%03d", DonaCodiRol(organisme.role))),
               fitxer);
    // For a database party the names and resource sections are removed, since the reader returns
    // on the marker before it gets to them.
    if (organisme.OrigenBDDocumental) {
        EscriuClau(seccio, "origen", MARCA_BD_DOCUMENTAL, fitxer);
        for (const char* clau : {"IndividualName", "PositionName", "OrganisationName"})
            EscriuClau(seccio, clau, nullptr, fitxer);
        EsborraSeccionsRecursos(seccio, 1, fitxer);
        return 0;
    }
    // A missing origin means that the section holds its own data. A marker left from an earlier
    // write would send the next read to the database and hide the names written below.
    EscriuClau(seccio, "origen", nullptr, fitxer);
    EscriuNom(seccio, "IndividualName", organisme.IndividualName, fitxer);
    EscriuNom(seccio, "PositionName", organisme.PositionName, fitxer);
    EscriuNom(seccio, "OrganisationName", organisme.OrganisationName, fitxer);

    const std::vector<RecursEnLinia>& recursos = organisme.RecursosEnLinia;
    EscriuClau(seccio, "n_onlineResource",
               recursos.empty() ? std::nullopt : std::optional(std::to_string(recursos.size())), fitxer);
    for (size_t i = 0; i < recursos.size(); ++i) {
        std::string seccio_recurs = SeccioRecurs(seccio, i + 1);
        EscriuNom(seccio_recurs, "linkage", recursos[i].linkage, fitxer);
        uint8_t codi = DonaCodiFuncioEnLinia(recursos[i].function);
        EscriuClau(seccio_recurs, "function", codi == 0 ? std::nullopt : std::optional(FormataCadena("%03d", codi)),
                   fitxer);
    }
    // If the section held three resources and the record now has one, deletion starts at number 2
    // and removes sections 2 and 3.
    EsborraSeccionsRecursos(seccio, recursos.size() + 1, fitxer);
    return 0;
}

int EsOrganismeAmbDades(const DadesOrganisme* organisme)
{
    if (!organisme)
        return 0;
    // A known role is enough to count as data, even with all names blank. The database flag and
    // the inheritance level are not looked at.
    if (organisme->role != INDEX_ROL_DESCONEGUT || !EsCadenaEnBlanc(organisme->IndividualName) ||
        !EsCadenaEnBlanc(organisme->PositionName) || !EsCadenaEnBlanc(organisme->OrganisationName))
        return 1;
    for (const RecursEnLinia& recurs : organisme->RecursosEnLinia)
        if (!EsCadenaEnBlanc(recurs.linkage) || recurs.function != INDEX_FUNCIO_DESCONEGUDA)
            return 1;
    return 0;
}

int CopiaOrganisme(const DadesOrganisme& font, DadesOrganisme& desti)
{
    try {
        // Copied member by member, so a field added to DadesOrganisme must be added here and in
        // ComparaOrganismes too.
        desti.role = font.role;
        desti.OrigenBDDocumental = font.OrigenBDDocumental;
        desti.NivellHerencia = font.NivellHerencia;
        desti.IndividualName = font.IndividualName;
        desti.PositionName = font.PositionName;
        desti.OrganisationName = font.OrganisationName;
        desti.RecursosEnLinia = font.RecursosEnLinia;
    } catch (const std::bad_alloc&) {
        // Members assigned before the failure keep their new values, so after a result of 1 the
        // destination may be a mixture of both records.
        AlliberaRecursosOrganisme(&desti);
        MostraMissatgeSenseMemoria();
        return 1;
    }
    return 0;
}

int ComparaOrganismes(const DadesOrganisme& a, const DadesOrganisme& b, unsigned flags)
{
    // Texts are compared byte for byte. The size test also protects the loop below, which uses one
    // index for both lists; the same resources in another order count as different.
    if (a.role != b.role || a.OrigenBDDocumental != b.OrigenBDDocumental ||
        a.IndividualName != b.IndividualName || a.PositionName != b.PositionName ||
        a.OrganisationName != b.OrganisationName ||
        (!(flags & ORGANISMES_SENSE_NIVELL_HERENCIA) && a.NivellHerencia != b.NivellHerencia) ||
        a.RecursosEnLinia.size() != b.RecursosEnLinia.size())
        return 1;
    for (size_t i = 0; i < a.RecursosEnLinia.size(); ++i)
        if (a.RecursosEnLinia[i].linkage != b.RecursosEnLinia[i].linkage ||
            a.RecursosEnLinia[i].function != b.RecursosEnLinia[i].function)
            return 1;
    return 0;
}

int OrdreOrganismes(const DadesOrganisme& a, const DadesOrganisme& b)
{
    // Compares indices, not codes: the coordinator (code 91, index 0) comes before the author
    // (code 11, index 4). Resources and inheritance level play no part, so 0 here does not mean
    // that ComparaOrganismes gives 0.
    if (a.role != b.role)
        return a.role < b.role ? -1 : 1;
    if (int c = a.OrganisationName.compare(b.OrganisationName))
        return c;
    if (int c = a.IndividualName.compare(b.IndividualName))
        return c;
    return a.PositionName.compare(b.PositionName);
}

int AfegeixOrganismeALlista(std::vector<DadesOrganisme>& llista, const DadesOrganisme& organisme)
{
    try {
        llista.push_back(organisme);  // a failure leaves the list as it was
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // The stable sort puts a new party after those that compare equal to it. Positions and
    // references that a caller took from the list earlier may no longer lead to the same party.
    std::stable_sort(llista.begin(), llista.end(),
                     [](const DadesOrganisme& a, const DadesOrganisme& b) { return OrdreOrganismes(a, b) < 0; });
    return 0;
}

std::optional<DadesOrganisme> DonaOrganismeDeNomIRol(const char* nom, uint8_t rol)
{
    if (!nom)
        return std::nullopt;
    DadesOrganisme organisme;
    organisme.role = rol;
    organisme.OrganisationName = CopiaCadenaLimitada(nom, MIDA_NOM_ORGANISME);
    return organisme;
}

void AlliberaRecursosOrganisme(DadesOrganisme* organisme)
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    if (organisme)
        std::vector<RecursEnLinia>().swap(organisme->RecursosEnLinia);
}
