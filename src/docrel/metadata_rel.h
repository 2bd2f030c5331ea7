// Reading a layer's metadata from its REL file (or from where the REL sends
// the reader) and writing it back: the frame of the reader, the technical
// aspects, the extent, the identifiers, the reference-system sections, the
// section writers and the driver that chooses what a layer gets written.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docrel/docdvc.h"

struct MetaDadesCapa;
struct SistemaReferenciaHoritzontal;

// Options of LlegeixMetaDades.
inline constexpr unsigned LLEGEIX_MD_SENSE_TAULA = 0x1;           // the attribute table is not opened
inline constexpr unsigned LLEGEIX_MD_SENSE_NIVELL2 = 0x2;         // no second-level sections
inline constexpr unsigned LLEGEIX_MD_DESCRIPTOR_SR = 0x10;        // build the catalogued system's descriptor
inline constexpr unsigned LLEGEIX_MD_FITXERS_REL = 0x40;          // option bit 0 of DonaFitxersDescritsPerREL
inline constexpr unsigned LLEGEIX_MD_REL_MULTIBANDA = 0x100;      // find the REL with DonaNomRELDeFitxerEx
inline constexpr unsigned LLEGEIX_MD_SUFIX_PRIMER_IDIOMA = 0x200;  // slot 0's keys carry a suffix too
inline constexpr unsigned LLEGEIX_MD_SENSE_NIVELLS = 0x400;       // the ancestor levels are not loaded
inline constexpr unsigned LLEGEIX_MD_TAULA_MODE_32 = 0x800;

// Result bits of the reader (shared with the section readers).
inline constexpr int32_t MD_ERROR_INTERN = 0x1;
inline constexpr int32_t MD_NO_LLEGIDA = 0x2;          // always with MD_INCOMPLETA
inline constexpr int32_t MD_INCOMPLETA = 0x4;
inline constexpr int32_t MD_TAULA_NO_LLEGIDA = 0x8;    // always with MD_INCOMPLETA
inline constexpr int32_t MD_PART_OPCIONAL = 0x10;
inline constexpr int32_t MD_SENSE_DESCRIPTOR_SR = 0x20;
// Nested reads (delegations, ancestor levels) deeper than this are refused.
inline constexpr int MAX_LECTURES_MD_NIUADES = 16;

// The old documentation records of a layer: one per raster band, or the one
// vector record.
struct DocumentacioMetaDades {
    std::vector<std::unique_ptr<DocumentacioRaster>> raster;
    std::unique_ptr<DocumentacioVector> vector;
};

// The layer's record from the REL of the name (a REL or any data or
// documentation file of the layer). out is emptied first; whenever it is not
// null on return it belongs to the caller. doc (optional) receives the old
// documentation records, or null when MD_INCOMPLETA is set.
int32_t LlegeixMetaDades(const std::string& nom, std::unique_ptr<MetaDadesCapa>& out,
                         std::unique_ptr<DocumentacioMetaDades>* doc, unsigned opcions);

// The layer kind letter of a REL kind suffix: J, G, 2, C, S give 'I', the
// others themselves; 0 for none.
uint8_t DonaLletraObjectesDeSufixREL(const std::string& sufix);

// --- Reference-system sections ---------------------------------------------------

inline constexpr const char* SECCIO_SR_HORITZONTAL = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL";
inline constexpr const char* SECCIO_SR_VERTICAL = "SPATIAL_REFERENCE_SYSTEM:VERTICAL";
// 0, or 1 when no block is given.
int LlegeixDefinicioSistemaHoritzontal(const std::string& fitxer, const std::string& seccio, uint8_t defecte,
                                       SistemaReferenciaHoritzontal* sistema, bool grafic_permes);
// 0; 5 or 6 when the old documentation cannot be read; else MD_SENSE_DESCRIPTOR_SR.
int32_t LlegeixSistemaReferenciaMetaDades(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);
int EsSistemaReferenciaCartografic(const MetaDadesCapa& metadades);
// With heretat, the three keys are deleted. 0, or 1 when a write failed.
int EscriuDefinicioSistemaHoritzontal(const std::string& fitxer, const std::string& seccio, uint8_t defecte,
                                      const SistemaReferenciaHoritzontal& sistema, bool grafic_permes,
                                      bool heretat);
// Flag bit 0 skips the check that the REL can be written. 0, or 1.
int EscriuSistemaReferenciaMetaDades(const std::string& rel, const MetaDadesCapa& metadades, unsigned flags);

// --- Writing ---------------------------------------------------------------------------

// Options of EscriuSeccionsMetaDades and EscriuMetaDades.
inline constexpr unsigned ESCRIU_MD_SENSE_TAULA = 0x1;
inline constexpr unsigned ESCRIU_MD_SENSE_NIVELL2 = 0x2;
inline constexpr unsigned ESCRIU_MD_SECCIONS = 0x4;          // EscriuMetaDades: the metadata sections
inline constexpr unsigned ESCRIU_MD_DOCUMENTACIO = 0x8;      // EscriuMetaDades: the old documentation
inline constexpr unsigned ESCRIU_MD_AL_DELEGAT = 0x10;
inline constexpr unsigned ESCRIU_MD_SR_ALS_ARCS = 0x20;
inline constexpr unsigned ESCRIU_MD_PREGUNTA_BANDES = 0x40;
inline constexpr unsigned ESCRIU_MD_MANTE_DATES = 0x80;
inline constexpr unsigned ESCRIU_MD_REL_NOU = 0x100;
inline constexpr unsigned ESCRIU_MD_SUFIX_PRIMER_IDIOMA = 0x200;
inline constexpr unsigned ESCRIU_MD_SENSE_PREGUNTA_BANDES = 0x400;
inline constexpr unsigned ESCRIU_MD_NOMES_PUNTER = 0x800;
inline constexpr unsigned ESCRIU_MD_NOM_DERIVAT = 0x1000;

// Result bits of the writers.
inline constexpr int32_t ESCRIU_MD_SENSE_MEMORIA = 0x1;
inline constexpr int32_t ESCRIU_MD_TAULA_FALLIDA = 0x8;
inline constexpr int32_t ESCRIU_MD_OPCIONAL_FALLIDA = 0x10;
inline constexpr int32_t ESCRIU_MD_ERROR_ESCRIPTURA = 0x100;
inline constexpr int32_t ESCRIU_MD_ERROR_INTERN = 0x200;

// Writes the record into the metadata sections of the REL. A writer that
// stops on a failure drops the REL from the INI cache unwritten, so the file
// on disk stays as it was.
int32_t EscriuSeccionsMetaDades(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);
// Saves the layer's metadata in the form its kind and the configuration ask
// for. nom_rel (optional) receives the REL name used.
int32_t EscriuMetaDades(const std::string& nom, MetaDadesCapa& metadades, DocumentacioMetaDades* doc,
                        std::string* nom_rel, unsigned opcions);
// Kinds of list of DemanaConfirmacioBandesPerdudes.
inline constexpr int LLISTA_BANDES_REGISTRE = 1;
inline constexpr int LLISTA_BANDES_NOMS = 2;
// 0 go on; 2 bad arguments; 4 bands would be lost (refused); 5 out of memory.
int DemanaConfirmacioBandesPerdudes(const std::string& rel, int tipus_llista, const MetaDadesCapa* metadades,
                                    const std::vector<std::string>* noms, int pregunta);
// 0x100 a file could not be written, 6 no data files, 8 the table part failed.
int32_t EscriuDocumentacioDeMetaDades(const std::string& rel, MetaDadesCapa& metadades,
                                      DocumentacioMetaDades* doc, unsigned opcions);

// Section writers: 0, or 1 when a write failed.
int EscriuInfoMetaDades(const std::string& rel, MetaDadesCapa& metadades, unsigned opcions);
int EscriuNivellJerarquic(const std::string& rel, const MetaDadesCapa& metadades);
int EscriuMDIdiom(const std::string& rel, const MetaDadesCapa& metadades);
// The codes of the own entries joined by ","; none when there is no own
// entry, or (after message 486) for 128 entries or more.
struct EntradaIdioma;
std::optional<std::string> DonaTextLlistaIdiomes(const std::vector<EntradaIdioma>& llista);
int EscriuInfoAgregacio(const MetaDadesCapa& metadades, const std::string& rel);
