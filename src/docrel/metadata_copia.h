// Copies and comparisons of a layer's metadata record and of each of its
// blocks, the clearing of the inheritance levels, and the tests whether two
// bands share one grid.
//
// Copies are deep: the blocks the record holds through pointers (the
// reference-system descriptor, the platform block, the ancestor levels) are
// copied too, so a copy never shares anything with its source but the files of
// temporary band tables, which stay while any copy uses them. Every copy
// gives 0, or 1 after message 264 when memory runs out; comparisons give 0
// when equal and 1 at the first difference, reals within 25 double epsilons
// relative to the smaller one, texts exactly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docrel/metadata.h"

struct BD4;

// Flags of DuplicaMetaDades.
inline constexpr unsigned DUPLICA_MATEIX_IDENTIFICADOR = 1;  // keep FileIdentifier and the HTML templates
inline constexpr unsigned DUPLICA_SENSE_JERARQUIA = 2;      // no parent, delegation, levels or ancestors
inline constexpr unsigned DUPLICA_SENSE_NIVELLS_SUPERIORS = 0x400;
// Flag of ComparaMetaDades and ComparaIdentificacioCapa: the keyword-type
// tables are left out.
inline constexpr unsigned COMPARA_SENSE_TAULA_TIPUS_PARAULA_CLAU = 1;
// Flag of the horizontal-system copy and compare: only kind, identifier,
// units and distortion factor.
inline constexpr unsigned SR_HORITZONTAL_NOMES_IDENTITAT = 1;
// Flag of ComparaIdiomesMetaDades: only the codes of the slots both use.
inline constexpr unsigned IDIOMES_NOMES_CODIS_USATS = 1;

// A deep copy; null after message 264.
std::unique_ptr<MetaDadesCapa> DuplicaMetaDades(const MetaDadesCapa& font, unsigned flags);
// Points a raster record's bands at the files of its copy DEST (a data file or
// a REL), so that a writer writes only there: one band takes DEST's data name
// (for a REL, its base without the kind letter and the band's extension); of
// several, each keeps its name in DEST's folder, except the band read from
// SOURCE (else the first), which takes DEST's name when DEST is a data file.
// A band's temporary category table (read from old documentation) is copied
// beside its new file and becomes the copy's own, unless the writer's options
// leave the tables out or ask only for the old documentation. 0, or 1 when a
// name cannot be made or a table copied.
int PosaFitxersBandesACopia(MetaDadesCapa& metadades, const std::string& desti, const std::string& font,
                            unsigned opcions_escriptura);
// The name part of the text without extension, cut to 248 characters, "_" and
// five random digits.
std::string CreaIdentificadorFitxer(const std::string& nom);
// 0 equal, 1 different; the ancestor blocks and IdiomaMostrar are never compared.
int ComparaMetaDades(const MetaDadesCapa* a, const MetaDadesCapa* b, unsigned flags,
                     std::string* diferencia = nullptr);
// Every inheritance level of the record to 0; the parent forgotten.
void EsborraNivellsHerencia(MetaDadesCapa& metadades);
// The marks of a generic table (its state byte, and the levels of a DBF
// table's fields and of the tables joined to them); a band set has none.
void EsborraMarquesBD4(BD4& bd);
// 1 when the block holds anything for the slot (0-3: its title; 4 or more:
// any title), or any alternate title, topic category, language or aggregation;
// keywords do not count.
int TeContingutIdentificacio(const IdentificacioCapa& identificacio, size_t slot);
// 1 when band i of a and band j of b lie on the same grid (sizes, envelopes
// within float tolerance, the same horizontal system; with flag, the same
// cell width), else 0; 0 also for a band index outside its set.
int EsMateixaGeometriaBanda(const MetaDadesCapa& a, size_t i, const MetaDadesCapa& b, size_t j, int flag);

// --- Copies of the blocks ---------------------------------------------------

int CopiaDelegacioMetaDades(std::optional<DelegacioMetaDades>& desti, const std::optional<DelegacioMetaDades>& font);
int CopiaIdentificacioCapa(IdentificacioCapa& desti, const IdentificacioCapa& font);
int CopiaInfoAgregacio(std::vector<InfoAgregacio>& desti, const std::vector<InfoAgregacio>& font);
// The overview with its technical block.
int CopiaVisioGeneralCapa(VisioGeneralCapa& desti, AspectesTecnicsCapa& desti_tecnics, const VisioGeneralCapa& font,
                          const AspectesTecnicsCapa& font_tecnics);
int CopiaAspectesTecnicsCapa(AspectesTecnicsCapa& desti, const AspectesTecnicsCapa& font);
int CopiaBlocSistemaReferenciaHoritzontal(SistemaReferenciaHoritzontal& desti, const SistemaReferenciaHoritzontal& font,
                                          unsigned flags);
int CopiaBlocSistemaReferenciaVertical(SistemaReferenciaVertical& desti, const SistemaReferenciaVertical& font);
int CopiaPlantillaHTMMetaDades(PlantillaHTMMetaDades& desti, const PlantillaHTMMetaDades& font);
// With DUPLICA_MATEIX_IDENTIFICADOR the HTML templates are copied, else cleared.
int CopiaInfoMetaDades(InfoMetaDades& desti, const InfoMetaDades& font, unsigned flags);
// The ancestor block: each used slot's record duplicated without ancestors; a
// slot that cannot be duplicated keeps its path and an empty record.
int CopiaNivellsSuperiors(MetaDadesCapa& desti, const MetaDadesCapa& font);

// --- Comparisons of the blocks ---------------------------------------------------

int ComparaDelegacioMetaDades(const std::optional<DelegacioMetaDades>& a, const std::optional<DelegacioMetaDades>& b);
int ComparaIdentificacioCapa(const IdentificacioCapa* a, const IdentificacioCapa* b, unsigned flags);
int ComparaTextosIdioma(const TextosIdiomes& a, const TextosIdiomes& b);
int ComparaTextosIdioma(const std::array<std::string, NOMBRE_IDIOMES_METADADES>& a,
                        const std::array<std::string, NOMBRE_IDIOMES_METADADES>& b);
int ComparaVisioGeneralCapa(const VisioGeneralCapa& a, const AspectesTecnicsCapa& ta, const VisioGeneralCapa& b,
                            const AspectesTecnicsCapa& tb);
int ComparaAspectesTecnicsCapa(const AspectesTecnicsCapa* a, const AspectesTecnicsCapa* b);
int ComparaSistemaReferenciaHoritzontal(const SistemaReferenciaHoritzontal* a, const SistemaReferenciaHoritzontal* b,
                                        unsigned flags);
int ComparaSistemaReferenciaVertical(const SistemaReferenciaVertical* a, const SistemaReferenciaVertical* b);
int ComparaIdiomesMetaDades(const InfoMetaDades* a, const InfoMetaDades* b, unsigned flags);
int ComparaInfoMetaDades(const InfoMetaDades* a, const InfoMetaDades* b);
