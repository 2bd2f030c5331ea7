// The parameter dialog of a reference system: a two-column list view of every
// parameter of a built descriptor (system, projection and its parameter
// values, datum, ellipsoid), which the user can copy whole to the clipboard as
// text. The widths the user leaves to the columns open the next dialog.
#pragma once
#include <cstdint>
#include <string>

#include "georef/descriptor_sr.h"
#include "plataforma/finestres.h"

// Controls of the dialog's template.
inline constexpr int ID_LLISTA_PARAMETRES_SR = 101;
inline constexpr int ID_BOTO_COPIA_PARAMETRES_SR = 102;
inline constexpr const char* PLANTILLA_DIALEG_PARAMETRES_SR = "DialegParametresSistemaReferencia";

// Widths in pixels of the list's two columns.
struct EstatDialegParametresSistemaReferencia {
    int AmpladaColumnaParametre = 125;
    int AmpladaColumnaValor = 250;
};
extern EstatDialegParametresSistemaReferencia DialegParametresSR;
void ReiniciaDialegParametresSistemaReferencia();

// The dialog procedure; the descriptor's address is the creation parameter.
intptr_t DialegParametresSistemaReferencia(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l);
// Shows the dialog from a template that has the list view 101, the button 102
// and OK: what DialegModal gives.
intptr_t MostraDialegParametresSistemaReferencia(const DescriptorSistemaReferencia& descriptor, Finestra propietaria,
                                                 const std::string& plantilla = PLANTILLA_DIALEG_PARAMETRES_SR);

// The two columns and the rows of the descriptor: 0, or 1 when a column
// cannot be inserted.
int OmpleLlistaParametresSistemaReferencia(Finestra llista, const DescriptorSistemaReferencia& descriptor);
// Inserts a row at the index: the label in the first column, the value in the second.
void AfegeixFilaLlistaParametres(Finestra llista, int fila, const std::string& etiqueta, const std::string& valor);
// Keeps the two column widths for the next dialog.
void DesaAmpladesColumnesParametres(Finestra llista);
// Every row as its label, a tab, its value, CR and LF: what Copy puts on the clipboard.
std::string DonaTextLlistaParametres(Finestra llista);
