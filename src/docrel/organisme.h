// The party record: an organisation, or a person within one, acting in a
// role, with its online resources. The installer's organisation dialog, the
// user's organisation of the parameter file and the parties of layer metadata
// and lineage steps all use it, and the same INI section layout:
//
//   [<section>]                      role=009  origen=...  IndividualName=...
//                                    PositionName=...  OrganisationName=...
//                                    n_onlineResource=2
//   [<section>:ONLINE_RESOURCE_1]    linkage=...  function=001
//
// Records hold code-list indices; files hold the codes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dades_organisme.h"
#include "docrel/codis.h"

struct MetaDadesCapa;

inline constexpr size_t NOMBRE_CODIS_ROL = 14;
inline constexpr size_t NOMBRE_CODIS_FUNCIO_EN_LINIA = 6;
extern const std::array<EntradaLlistaCodis, NOMBRE_CODIS_ROL> CodisRol;
extern const std::array<EntradaLlistaCodis, NOMBRE_CODIS_FUNCIO_EN_LINIA> CodisFuncioEnLinia;

// Index of a code (a number outside 0-255 is in no list): the default index
// (13, 0) when the list lacks it. Code of an index: the default entry's code
// for an index past the list.
uint8_t DonaIndexCodiRol(int codi);
uint8_t DonaCodiRol(uint8_t index);
uint8_t DonaIndexCodiFuncioEnLinia(int codi);
uint8_t DonaCodiFuncioEnLinia(uint8_t index);

// Fills the party from a section of an INI or REL file. rol_defecte is the
// role index a missing `role` key gives. The documentary-database marker in
// `origen` is taken only when bd_documental is 1 and a metadata record is
// given (i_organisme: the party's place in its list); *autor_de_bd is set to 1
// for an author whose data live there. 0 read; 16 a wrong value, reported
// (what was read so far stays); 17 out of memory. The record is emptied first;
// NivellHerencia becomes 0 on success and is otherwise left alone.
int LlegeixOrganisme(DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer,
                     uint8_t rol_defecte, int bd_documental = 0, MetaDadesCapa* metadades = nullptr,
                     size_t i_organisme = 0, int32_t* autor_de_bd = nullptr);
// Writes the party into the section through the INI cache, deleting the keys
// that hold their reader's default and the resource sections of an earlier,
// longer list. Always 0: a failed write is not reported.
int EscriuOrganisme(const DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer,
                    uint8_t rol_defecte);

// 1 when the record holds data (a role, a name or a resource that is not
// empty), else 0; 0 for a null record.
int EsOrganismeAmbDades(const DadesOrganisme* organisme);
// Deep copy. 0, or 1 after message 264, the destination then without resources.
int CopiaOrganisme(const DadesOrganisme& font, DadesOrganisme& desti);
// 0 the same, 1 different; bit 0 of flags leaves NivellHerencia out.
inline constexpr unsigned ORGANISMES_SENSE_NIVELL_HERENCIA = 1;
int ComparaOrganismes(const DadesOrganisme& a, const DadesOrganisme& b, unsigned flags);
// Order of parties in a list: role index, then organisation, individual and
// position names, by bytes. Negative, 0 or positive.
int OrdreOrganismes(const DadesOrganisme& a, const DadesOrganisme& b);
// Appends a copy of the party and sorts the list by OrdreOrganismes. 0, or 1
// after message 264 with the list as it was.
int AfegeixOrganismeALlista(std::vector<DadesOrganisme>& llista, const DadesOrganisme& organisme);
// A party with that role index whose organisation name is the name (cut to
// 159 characters); none for a null name, which callers use to ask for the
// user's organisation instead.
std::optional<DadesOrganisme> DonaOrganismeDeNomIRol(const char* nom, uint8_t rol);
// Drops the party's online resources (a null record is allowed).
void AlliberaRecursosOrganisme(DadesOrganisme* organisme);
