// The lineage of a layer: a statement of how it came about and a description
// of its sources in each language slot, and the process steps that made it
// (who, with which program, for what, when, with which tolerances). In a REL:
//
//   [QUALITY:LINEAGE]                    LineageStatement<suffix>, DescripcioFonts<suffix>
//   [QUALITY:LINEAGE:PROCESS<n>]         nOrganismes (4.3 on), history, purpose, date;
//                                        up to 4.2 organisation (one processor's name)
//   [QUALITY:LINEAGE:PROCESS<n>:ORGANISME_<m>]  the parties
//   [QUALITY:LINEAGE:PROCESS<n>:TOLERANCE]      name<t>, value<t>
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docrel/organisme.h"
#include "dbf/seccions_rel.h"
#include "general/datahora.h"

inline constexpr const char* SECCIO_LLINATGE = "QUALITY:LINEAGE";
inline constexpr size_t MAX_NOM_TOLERANCIA = 20;
// Steps past this position are neither read nor written.
inline constexpr size_t MAX_PROCESSOS_LLINATGE = 100000;

struct ToleranciaProces {
    std::string name;  // at most 20 characters
    double value = 0;  // not negative
};

struct ProcesLlinatge {
    std::vector<DadesOrganisme> Organisme;  // the parties that ran the step
    std::optional<std::string> history;     // the program or command
    std::optional<std::string> purpose;
    IntervalDataHora date;                   // no date by default
    std::vector<ToleranciaProces> Tolerance;
    uint8_t NivellHerencia = 0;  // 0 own, else the level it was inherited from
};

struct Llinatge {
    TextosIdiomes LineageStatement;
    uint8_t NivellHerenciaLineageStatement = 0;
    TextosIdiomes DescripcioFonts;
    uint8_t NivellHerenciaDescripcioFonts = 0;
    std::vector<ProcesLlinatge> Process;
};

// Process-wide state: the running program has recorded its own step.
struct EstatLlinatgeT {
    bool PasProcesRegistrat = false;
};
extern EstatLlinatgeT EstatLlinatge;
void ReiniciaEstatLlinatge();

// Reading (into an empty lineage) and writing; flags: SUFIX_PRIMER_IDIOMA.
// The writers give 0, or 1 at the first failed write.
void LlegeixLlinatge(Llinatge& llinatge, const std::string& fitxer, const IdiomesMetaDades& idiomes, unsigned flags);
void LlegeixLlinatgeSeccio(Llinatge& llinatge, const std::string& seccio, const std::string& fitxer,
                           const IdiomesMetaDades& idiomes, unsigned flags);
void LlegeixProcessosLlinatge(Llinatge& llinatge, const std::string& seccio, const std::string& fitxer);
int EscriuLlinatge(const Llinatge& llinatge, const std::string& fitxer, const IdiomesMetaDades& idiomes,
                   unsigned flags);
int EscriuLlinatgeSeccio(const Llinatge& llinatge, const std::string& seccio, const std::string& fitxer,
                         const IdiomesMetaDades& idiomes, unsigned flags);
// A step with nothing to write (no party, program, purpose, date or usable
// tolerance): its section would hold no key, and a reader stops at the first
// such section, losing every step after it. The writers leave it out and the
// later steps close up.
bool EsProcesSenseClaus(const ProcesLlinatge& proces);
// Writes the steps of that inheritance level, numbered from 1, and removes
// the sections of older, surplus steps.
int EscriuProcessosLlinatge(const Llinatge& llinatge, const std::string& seccio, const std::string& fitxer,
                            uint8_t nivell);

// Adds the running program's step (or refreshes the date of the last step
// when it is the same one this run). Null arguments take their defaults: the
// user's organisation as processor, the program's name, its message 10001,
// now. 0, or 1 when the step cannot be added.
int AfegeixProcesDelPrograma(Llinatge& llinatge, const DadesOrganisme* organisme, const char* programa,
                             const char* proposit, const IntervalDataHora* data);
// Appends a step with copies of the values. 0 or 1.
int AfegeixProcesLlinatge(Llinatge& llinatge, const DadesOrganisme* organisme, const char* programa,
                          const char* proposit, const IntervalDataHora* data);

// Editing. Removals: 0 removed, 1 removed and none left (index 0), 2 nothing
// to remove (index 0).
int AfegeixProcesBuitLlinatge(Llinatge& llinatge, size_t& index);
int EsborraProcesLlinatge(Llinatge* llinatge, size_t& index);
int AfegeixToleranciaBuida(ProcesLlinatge& proces, size_t& index);
int EsborraTolerancia(ProcesLlinatge* proces, size_t& index);
// The last step gets exactly one tolerance, "Precision". 0, or 1.
int PosaToleranciaPrecisio(Llinatge& llinatge, double valor);
void PosaNivellHerenciaProcessos(Llinatge& llinatge, uint8_t nivell);
// Appends copies of the source's steps to the destination. 0, or 1.
int AfegeixProcessosLlinatge(const Llinatge& font, Llinatge& desti);

// Copies and comparisons (0 equal, 1 different; bit 0 of the flags leaves
// the steps' NivellHerencia out).
inline constexpr unsigned LLINATGE_SENSE_NIVELL_HERENCIA = 1;
int DuplicaTextosIdiomes(TextosIdiomes& desti, const TextosIdiomes& font);
int CopiaLlinatge(Llinatge& desti, const Llinatge& font);
int CopiaLlinatgeAmbResultat(Llinatge& desti, const Llinatge& font);
int CopiaProcesLlinatge(ProcesLlinatge& desti, const ProcesLlinatge& font);
int ComparaLlinatges(const Llinatge& a, const Llinatge& b, unsigned flags);
bool SonLlinatgesDiferents(const Llinatge& a, const Llinatge& b, unsigned flags);
int ComparaProcessosLlinatge(const ProcesLlinatge& a, const ProcesLlinatge& b, unsigned flags);
// Content tests: 1 or 0. A slot outside 0-3 asks about every slot.
int EsProcesAmbDades(const ProcesLlinatge* proces);
int EsLlinatgeAmbDades(const Llinatge* llinatge, size_t slot);

void AlliberaProcesLlinatge(ProcesLlinatge& proces);
void AlliberaProcessosLlinatge(Llinatge& llinatge);
void AlliberaLlinatge(Llinatge& llinatge);
