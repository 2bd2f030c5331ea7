// List-view controls (template kind "llistavista") in report style: titled
// columns with their widths in pixels, and rows whose cells hold text. A
// person (or a script) can change a column's width, and the program reads back
// the widths left. Transcripts record each column and row; the terminal front
// end shows them as a table.
//
// The functions take the control itself (DonaControlDialeg), or a list view
// made without a dialog by CreaLlistaVista, for a program that fills one to
// read its cells back. Indices count from 0.
#pragma once
#include <string>

#include "plataforma/finestres.h"

// Extended styles: accepted and kept, nothing is drawn.
inline constexpr unsigned LVS_EX_GRIDLINES = 0x00000001;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x00000020;
inline constexpr unsigned LVS_EX_LABELTIP = 0x00004000;

// The styles under the mask replaced; the styles before.
unsigned PosaEstilsEstesosLlistaVista(Finestra llista, unsigned mascara, unsigned estils);

// Inserts a column before index (beyond the last: at the end), its cells
// empty in every row: its index, or -1 for no list view.
int InsereixColumnaLlistaVista(Finestra llista, int index, const std::string& titol, int amplada);
int DonaNombreColumnesLlistaVista(Finestra llista);
std::string DonaTitolColumnaLlistaVista(Finestra llista, int columna);
// Width in pixels; 0 for no such column.
int DonaAmpladaColumnaLlistaVista(Finestra llista, int columna);
// A negative width is refused.
bool PosaAmpladaColumnaLlistaVista(Finestra llista, int columna, int amplada);

// Inserts a row before index (beyond the last: at the end) with the text of
// its first cell: its index, or -1 for no list view or no column.
int InsereixFilaLlistaVista(Finestra llista, int index, const std::string& text);
int DonaNombreFilesLlistaVista(Finestra llista);
bool PosaTextCelaLlistaVista(Finestra llista, int fila, int columna, const std::string& text);
// The whole text of a cell; "" for no such cell.
std::string DonaTextCelaLlistaVista(Finestra llista, int fila, int columna);
// Every row removed; the columns stay.
bool BuidaLlistaVista(Finestra llista);

// A list view of no dialog, alive until TancaLlistaVista (or the platform's reset).
Finestra CreaLlistaVista();
void TancaLlistaVista(Finestra llista);
