// Configuration after installation: the parameter file set aside before the
// packages are extracted and merged (or put back) afterwards, the copies a
// network client takes from its server, the checks of the start menu, the
// projection-parameter file and the report templates, and the data folders
// written into the parameter file.
//
// Folders are passed as paths; the routines give 0 for success and 1 for a
// failure or a refusal unless said otherwise. Every routine that writes the
// parameter file writes it back and drops it from the INI cache, so later
// readers see the disk.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "general/cami.h"

// The parameter file of a configuration folder and the extension of its back-up.
inline constexpr const char* NOM_FITXER_PARAMETRES = "Orvalis.par";
inline constexpr const char* EXTENSIO_COPIA_PARAMETRES = "PAK";

// Gives the folder's Orvalis.par the back-up name Orvalis.PAK (an older
// back-up is replaced). Nothing happens when there is no writable parameter
// file. 1 after message 68 when the file could not be set aside.
// DESA_COPIA_FITXER_ALIE, with nothing touched, when either name holds what
// the run must neither follow nor touch (a link of another user's, or no
// regular file): it is named and noted as a failure, and the run ends there.
inline constexpr int DESA_COPIA_FITXER_ALIE = 2;
int DesaCopiaParametres(const CadenaCami& directori);

// After extraction: with an option other than 0 and a writable Orvalis.par
// (brought by a package), the back-up's keys are merged into it and the
// back-up stays; otherwise the back-up takes its old name again, unless a new
// Orvalis.par is there (then both stay). 1 when the merged file could not be
// written.
int FusionaParametres(const CadenaCami& directori, int opcio_configuracio);

// For a run that ends before FusionaParametres: puts back the parameter file
// that DesaCopiaParametres set aside in this run (replacing any new one a
// package brought). Nothing to do when no back-up is pending. 1 after
// message 68 when it could not be put back (the back-up is kept). The file
// put back is named in restituit, when given.
int RestauraCopiaParametres(std::string* restituit = nullptr);

// Adds to the new INI file the keys of the old one that it lacks (sections
// matched without regard to case); the new file's own values stay. 1 when the
// new file could not be written, or when either file is there and cannot be
// read whole (after the reader's message; nothing is merged then: an old file
// that cannot be read is never taken for one without keys).
int FusionaClausParametresAntics(const CadenaCami& antic, const CadenaCami& nou);

// Copies the server's Orvalis.par into the configuration folder with its
// dates and attributes. Nothing when the server has none; 1 when the copy
// failed (reported by the copy).
int CopiaParametresDelServidor(const CadenaCami& servidor, const CadenaCami& configuracio);

// Copies each of the suite's reference-system catalogue files ("o_" names)
// that the source folder holds, with dates and attributes. 1 when a copy failed.
int CopiaFitxersUsuari(const CadenaCami& font, const CadenaCami& desti);

// Deletes the back-up copies of those files ("o_" name with its last
// character "K") found in the folder.
int EsborraCopiesFitxersUsuari(const CadenaCami& directori);

// Copies every normal file of one folder into another, after asking the
// catalogue message `pregunta` (Yes/No) when it is not 0. Nothing when either
// folder is missing, they are the same, or the answer is not Yes. 1 when a
// copy failed.
int CopiaFitxersDeDirectori(const CadenaCami& font, const CadenaCami& desti, unsigned pregunta);

// Sets the start menu of the folder's parameter file to the full menu (0),
// asking first when `pregunta`. 0 when it was set or already was; 1 when it
// was left.
int ComprovaMenuInicial(const CadenaCami& directori, bool pregunta);

// 1 after reporting a suite copy of valprj.ini older than the version the
// suite needs (in the configuration folder, else in the program folder); 0.
int ComprovaDataValPrj(const CadenaCami& programes, const CadenaCami& configuracio);

// 1 after reporting the first report template missing from the folder; 0.
int ComprovaPlantillesInforme(const CadenaCami& plantilles);

// Writes a data folder under the key of section Orvalis of the configuration
// folder's parameter file, relative to that folder when both lie on the same
// drive or share. 1 when the file could not be written.
int EscriuDirectoriParametres(const CadenaCami& configuracio, const CadenaCami& directori,
                              const std::string& clau);
// The same for several folders (key, folder), written with one write of the file.
int EscriuDirectorisParametres(const CadenaCami& configuracio,
                               const std::vector<std::pair<std::string, CadenaCami>>& directoris);

// Whether the file is a copy of the user's parameters: the back-up this run
// set aside and has not merged yet, an earlier back-up kept under another
// name (Orvalis.P01...) by this run or an earlier one, or Orvalis.PAK, in
// the folder whose parameter file the run set aside. No package entry may
// take its place.
bool EsCopiaParametresApartada(const std::string& fitxer);

// Forgets a pending back-up (tests).
void ReiniciaConfiguracio();
