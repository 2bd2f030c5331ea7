// Transcript of what the user interface shows, for tests to compare.
//
// When ORVALIS_TRANSCRIPCIO names a file (a Linux path), every front end
// appends one record per thing it shows. The file is UTF-8 text:
//
//   == quadre
//   titol: Orvalis
//   icona: avis
//   text: Write error on file c:\x.log. Disk error? Network error?
//   botons: IDOK
//   resposta: IDOK
//   == so
//   icona: error
//
// (a box: caption, icon kind, text, buttons, the answer or 0 for none; a sound
// of a box kind).
// A record starts with "== " and its kind; "key: value" lines follow in a fixed
// order. A value that holds line breaks gives one line per line of it, each with
// the same key, so "a\n" is "text: a" followed by "text: ". The file is opened
// for each record and closed again, so a crash loses nothing already shown.
// Its folder must be there and be the run's own (ObreLlocPropi) when the
// first record comes; it is held from then on, and the file is made and
// appended to from that folder's descriptor.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct RegistreTranscripcio {
    std::string tipus;                                       // "quadre", "so", ...
    std::vector<std::pair<std::string, std::string>> camps;  // values in code page 1252
};

// Appends the record when a transcript is asked for (ORVALIS_TRANSCRIPCIO is
// read at the first record after a reset).
void AfegeixTranscripcio(const RegistreTranscripcio& registre);
// Whether records go anywhere: a caller spares the work of one that would not.
bool HiHaTranscripcio();

// While a text is given, records are appended to it in the file's form
// instead of going to the file (a command-line tool tells the library's boxes
// on standard error from it, with no file to make); nullptr: the file again.
void DesviaTranscripcio(std::string* text);

// The transcript's folder, held open since it was checked (-1 without a
// transcript file), and the transcript's name in it: what goes beside the
// transcript (the paintings) is made there from that descriptor.
int DonaCarpetaTranscripcio();
const std::string& DonaNomTranscripcio();

// Forgets the transcript's file name, so the next record reads the
// environment again (tests).
void ReiniciaTranscripcio();
