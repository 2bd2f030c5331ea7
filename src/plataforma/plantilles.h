// Dialog templates: one text file per dialog, NAME.dlg, in the folder of the
// templates. The folder is $ORVALIS_DIALEGS when set, else "dialegs" beside the
// running program (the build copies recursos/dialegs there).
//
// A template file is UTF-8 text:
//
//   # Lines starting with '#' and blank lines are ignored.
//   plantilla DialegOpcionsInstalacio
//   titol STB#Titol_finestra_instalador
//   control 710 casella grup "STB#Copiar_fitxers"
//   control 604 edit limit=259 ""
//   control 1 boto defecte STB#D_acord
//   resultat 2 ACCESSOS_TOTS_USUARIS
//
// "plantilla" names the template (the file's own name); "titol" gives the
// caption; each "control" line gives an identifier, a kind, options and last
// the text. Kinds: estatic (static text), marc (group box), edit, boto (push
// button), casella (check box), radio, llista (list box), combo (drop-down
// list), progres (progress bar 0-100), imatge (picture), llistavista (list
// view in report style: titled columns of cells, see llistavista.h).
// Options: defecte (the default push button), grup (starts a group: a radio
// click clears the other radios up to the next control that starts one),
// inactiu, amagat, marcat, nomes-lectura, multilinia, limit=N (an edit takes at
// most N typed characters), imatge=NAME (the picture's resource),
// sense-prefix (a text that shows '&' as it stands: names and messages, not a
// label with an accelerator), linia-progres (a text that the terminal's
// progress line shows with the bars, such as the name of the file at work).
// A text is a literal between double quotes (\" \\ and \n escapes), or STB#
// and a message name, shown in the catalogue's current language (the name
// itself while no catalogue is open); no text leaves it empty.
// A "resultat" line names a value the dialog's procedure ends it with, for a
// dialog whose values mean something of their own (not the button pressed):
// transcripts write that name. Other values are named as buttons (IDOK...).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TipusControl { estatic, marc, edit, boto, casella, radio, llista, combo, progres, imatge, llistavista };

struct ControlPlantilla {
    int id = 0;
    TipusControl tipus = TipusControl::estatic;
    std::string text;  // code page 1252: a literal, or "STB#" and a message name
    bool defecte = false;
    bool grup = false;
    bool inactiu = false;
    bool amagat = false;
    bool marcat = false;
    bool nomes_lectura = false;
    bool multilinia = false;
    bool sense_prefix = false;
    bool linia_progres = false;
    size_t limit = 0;  // 0: no limit
    std::string imatge;
};

struct PlantillaDialeg {
    std::string nom;
    std::string titol;  // as the text of a control
    std::vector<ControlPlantilla> controls;
    std::vector<std::pair<int, std::string>> resultats;  // value, name
};

// Templates carried in a program's own data, as dialog resources are.
struct PlantillaIncrustada {
    const char* nom;
    const char* text;
};
// Makes them the program's templates (the array must outlive every dialog).
void RegistraPlantillesIncrustades(const PlantillaIncrustada* plantilles, size_t nombre);

// The template of that name: from the folder $ORVALIS_DIALEGS when it is set,
// else from the program's own templates when it has them, else from the
// folder "dialegs" beside the program. None after a report on standard error
// (a missing or malformed template, a name that is no identifier).
std::optional<PlantillaDialeg> CarregaPlantillaDialeg(const std::string& nom);
// Reads the text of a template; none with the reason (line number first).
std::optional<PlantillaDialeg> AnalitzaPlantillaDialeg(const std::string& text, std::string& error);

// The folder template files are read from (a Linux path).
std::string DonaDirectoriPlantilles();

// The name of a kind as templates and transcripts write it.
const char* NomTipusControl(TipusControl tipus);
