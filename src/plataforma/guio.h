// Scripted answers for the user interface (ORVALIS_IU=guio:FILE).
//
// The script is a UTF-8 text file (CR LF line ends and a leading byte-order
// mark are accepted; every character must exist in code page 1252) with one
// entry for each message box or dialog the program shows, in the order it
// shows them:
//
//   # Lines starting with '#' and blank lines are ignored.
//   quadre IDYES Overwrite
//   quadre IDOK @40
//   quadre IDNO
//
// An entry is a line starting in its first column:  KIND ANSWER [TEXT]
//   KIND    what the program must show next: "quadre" (a message box),
//           "dialeg" (a modal dialog, see dialegs.h), "carpeta" (the folder
//           browser) or "fitxer" (an open or save dialog, see seleccio.h).
//   ANSWER  IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, or a
//           decimal number. For a box it must be one of the box's buttons.
//   TEXT    the rest of the line after one blank: what the shown text must
//           contain. Empty: any text. "@N" (N decimal): the text must be
//           catalogue message N in the current language, each printf
//           placeholder of it (%s, %ld, ...) standing for any run of
//           characters. Otherwise a fragment that must occur in the text, case
//           as written, where "\n" stands for a line break and "\\" for "\".
// Lines that follow an entry and start with a blank or a tab are its detail
// lines: what to do in a dialog or chooser before its answer, or what it must
// show (dialegs.h, seleccio.h); a box takes none.
//
// Whatever the script does not expect is a failure: a box whose text does not
// match, an entry of another kind, a script that is missing or exhausted. The
// failure is written to standard error and the box or dialog gets no answer;
// from then on every later request fails too, as the script is out of step.
#pragma once
#include <string>
#include <vector>

struct EntradaGuio {
    int linia = 0;                     // line number in the script
    std::string tipus;                 // "quadre", ...
    std::string resposta;              // the answer as written
    std::string text;                  // code page 1252; escapes already resolved
    std::vector<std::string> detalls;  // code page 1252, without the leading blanks
};

// Sets the script file (a Linux path); it is read at the first entry asked for.
void IniciaGuio(const std::string& fitxer);

// The next entry, which must be of the given kind. nullptr when the script
// cannot give it; the reason, with the description of what is shown (code page
// 1252), has gone to standard error.
const EntradaGuio* TreuEntradaGuio(const std::string& tipus, const std::string& descripcio);

// Reports that an entry does not fit what is shown; later requests fail.
void FallaGuio(const EntradaGuio& entrada, const std::string& motiu);

// Whether the text shown matches the TEXT of an entry (see above).
bool CoincideixTextGuio(const std::string& patro, const std::string& text);

// IDOK... or a decimal number to its value; -1 for anything else.
int DonaRespostaGuio(const std::string& paraula);
// An answer back to its name ("IDYES"), or its number when it has none.
std::string NomRespostaGuio(int resposta);

// Entries not used yet (0 without a script).
int DonaEntradesPendentsGuio();

// Forgets the script (ReiniciaIU calls it).
void ReiniciaGuio();
