// Rewriting paths inside extracted files: each reference of a map, REL,
// table, polygon or arc documentation or HTML page is re-pointed to where
// the file it names now lies, written relative again where it was relative,
// or resolved through a folder variable for files outside the package.
//
// References as a package stores them: '*' and a path (relative to the
// packed folder) for a reference that was relative, '?' and a path for one
// that was absolute, "%NAME%" and the rest of the path for one under a
// folder variable, and anything else as it was read. A suffix stays after
// the path: a '#' anchor (pages), a "/R" option (tables), an "<ARG=" wrapper.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "inst_vxr/fitxers_capa.h"
#include "vxz/vxm.h"

// The rewrite hook: (out, reference as read, referring file, table,
// description block or none, caller value, question hook or none) ->
// non-zero when the reference was re-pointed.
using FuncioReescripturaCami = int (*)(std::string& sortida, const std::string& referencia,
                                       const std::string& fitxer_referent, const TaulaCamins* taula,
                                       DescripcioPaquetVXZ* descripcio, void* valor,
                                       FuncioPreguntaVariableVXZ pregunta);

// 0 rewritten; 1 failed (reported; the file as it was); -1 not a kind that
// holds references. The extraction passes the extracted file as all three.
int ReescriuCaminsFitxer(const std::string& sortida, const std::string& entrada, const std::string& fitxer_referent,
                         const TaulaCamins* taula, DescripcioPaquetVXZ* descripcio, void* valor,
                         FuncioPreguntaVariableVXZ pregunta, FuncioReescripturaCami reescriu);

int ReapuntaReferenciaCami(std::string& sortida, const std::string& referencia, const std::string& fitxer_referent,
                           const TaulaCamins* taula, DescripcioPaquetVXZ* descripcio, void* valor,
                           FuncioPreguntaVariableVXZ pregunta);

// The packing side: 1 when the reference was turned into its stored form
// (relative to the folder when one is given), 0 when it stays as it is.
int PreparaCamiPerDesar(std::string& sortida, const std::string& referencia, const std::string& fitxer_referent,
                        const std::optional<std::string>& directori, const DescripcioPaquetVXZ* descripcio);

// The new path with the suffix of the reference as read put back.
std::string RestauraSufixCamiSegonsExtensio(const std::string& nou, const std::string& llegida,
                                            const std::string& extensio);

// Rewrites a table with one character field widened: 0, or 1 (reported; the
// table as it was).
int ReescriuCaminsFitxerDBF(const std::string& dbf, uint16_t camp, uint8_t amplada);

// The cycled-polygon list of a .dva file without the polygons that are
// missing, renumbered: the new count, or -1 (reported).
int ReescriuFitxerDVA(const std::string& dva);

// --- Folder variables ---------------------------------------------------------

// Key of "VARIABLES_PATH" in the parameter file, or none.
std::optional<std::string> DonaVariableCamiParametres(const std::string& nom);
int PosaVariableCamiParametres(const std::string& nom, const std::string& directori);
int ConverteixDirectoriAVariableCami(std::string& cami, const DescripcioPaquetVXZ* descripcio);
int DemanaDirectoriVariableCami(std::string& cami, const std::string& directori, VariableCamiPaquet& variable,
                                const std::string* text, void* valor, FuncioPreguntaVariableVXZ pregunta);
int ConverteixVariableADirectoriCami(std::string& cami, DescripcioPaquetVXZ* descripcio, void* valor,
                                     FuncioPreguntaVariableVXZ pregunta);

// The parameter file whose "VARIABLES_PATH" is read when no program set one
// (the installer's: the user's saved parameters); none forgets it.
void PosaFitxerParametresVariables(const std::optional<std::string>& fitxer);

// --- The pass after extraction -------------------------------------------------

// Connects the collection and rewriting to the package reader's extraction.
void InstallaReescripturaCaminsVXZ();
// A root entry's related files collected and rewritten (amb_relacionats), or
// the entry alone: 0, or 1 when the package cannot be used any more.
int ReapuntaCaminsEntrada(CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada, bool amb_relacionats,
                          ContextProgres* context, FuncioProgresVXZ progres, void* valor,
                          FuncioPreguntaVariableVXZ pregunta);
// Every extracted .dva file's cycled-polygon list.
void ReescriuLlistesDVAPaquet(CapcaleraPaquetVXZ& paquet);

// Forgets the parameter file set above (tests).
void ReiniciaReescripturaCamins();
