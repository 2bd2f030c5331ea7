// The decompression dialog: the packages of the source folder are checked
// against the running installer's date, the user is asked to close the
// suite's programs, and each package is extracted into the program folder
// with two progress bars and the overwrite rule for files already there.
// Afterwards come the steps that finish each package, and at the end of the
// installation the copy of the chosen language's catalogues.
#pragma once
#include <string>

#include "plataforma/dialegs.h"
#include "vxz/vxm.h"

// Both decompression templates; ends with IDOK or IDCANCEL.
intptr_t GestionaDialegDescomprimintFitxers(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// 0 the package may be installed; 1 it needs a newer installer (after the
// message); 2 it has no installer stamp.
int ComprovaDataInstaladorDePaquet(const CapcaleraPaquetVXZ& paquet);

// The progress hook of the extraction: a name beginning with "*" ends the
// current entry (mida its size), another name begins one, none reports fet of
// mida bytes of the current entry. Percentages stay within 0-100.
void MostraProgresDescompressio(const char* nom, long fet, long mida, ContextProgres* context);

// The same report drawn as text at (10, 10) of a paint context: "100 % ->"
// when an entry ends, "  0 %  -> " and its file name without the folder when one
// begins, and the percentage of a count only for an entry of at least 500000
// bytes and at a multiple of 25.
void MostraBarraProgresText(const char* nom, long fet, long mida, ContextPintura* context);

// The per-file decision for an entry whose output file exists (dialeg: the
// decompression dialog): 1 extract over it, 0 leave it, -1 it could not be
// decided (the entry fails).
int ComprovaSobreEscriureFitxer(const EntradaPaquetVXZ& entrada, void* dialeg);

// After a package: the installer stamp deleted, the language's parameter file
// made the .par file (1 when it could not be: reported and listed among the
// run's failures, else 0), and entries under the default palettes, symbols
// and templates sub-folders moved to the folders the user chose (a file
// already there is replaced only as the overwrite rule allows).
void EsborraMarcaDataInstalador(const CapcaleraPaquetVXZ& paquet);
int CopiaParametresIdioma(const CapcaleraPaquetVXZ& paquet);
void MouPaletesSimbolsIPlantilles(const CapcaleraPaquetVXZ& paquet);
void MouEntradesDeSubdirectoriPaquet(const CapcaleraPaquetVXZ& paquet, const std::string& directori,
                                     const std::string& subdirectori);

// Copies the installed catalogues of the current language (.sca, .ses or
// .sus) over the default ones (.stb) in the program folder.
void CopiaCatalegsIdioma(const std::string& directori_programes);
// Whether a file of this many bytes is past the file-size limit (ulimit -f):
// the installer's own files are told so before a byte is written, as a
// package's entry past it is.
bool PassaLimitMida(uint64_t mida);

intptr_t GestionaDialegTancaAplicacions(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
intptr_t GestionaDialegLlistaFitxers(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
intptr_t GestionaDialegTincUnAltreDisquet(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
intptr_t GestionaDialegSobreEscriure(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);

// For a read-only file: asks whether to overwrite it and clears its
// attributes on Yes. 0 when the file may be written, 1 otherwise.
int DemanaSobreescriureNomesLectura(Finestra finestra, const std::string& fitxer);

// Forgets the package list and the progress (tests).
void ReiniciaDescompressio();
