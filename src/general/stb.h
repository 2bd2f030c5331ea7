// Message catalogue: numbered messages in Catalan, English and Spanish.
//
// Three ranges of numbers, each with a definitions file (NAME.DST: "#define
// name number" lines) and one messages file per language (name, comma, quoted
// text): general 0-9999 (general.DST beside the program), private 10000-49999
// (the program's own path with DST), metadata 50000-65535 (metadata.DST).
// The messages file of the opening language has the extension STB; further
// languages are read from sca (Catalan), sus (English) and ses (Spanish).
//
// Every text whose number has reference placeholders (SignaturesMissatges of
// the generated header) is checked when it is read: a text whose placeholders
// differ is reported and replaced by its message name, so that any text the
// catalogue gives can be used as a format with the arguments its number
// expects.
#pragma once
#include <cstdint>
#include <string>

#include "general/signatures_missatges.h"
#include "missatges/general.h"  // generated: msg::<name> = number
#include "plataforma/menu.h"

inline constexpr int IDIOMA_CATALA = 0;
inline constexpr int IDIOMA_ANGLES = 1;
inline constexpr int IDIOMA_CASTELLA = 2;
inline constexpr int IDIOMA_ACTUAL = 3;  // as an argument: the current language
inline constexpr int IDIOMA_DESCONEGUT = 3;  // as a result: no language known
inline constexpr int IDIOMA_GUARDAT = 4;  // as an argument: the language held as current

// Opening flags of IniciaStb.
inline constexpr int TANCAR_FITXERS_STB = 1;
inline constexpr int SENSE_STB_PRIVAT = 2;
inline constexpr int AMB_STB_METADADES = 8;
inline constexpr int MANTENIR_MISSATGES_EN_MEMORIA = 5;
inline constexpr int MANTENIR_FITXERS_STB_OBERTS = 0;

// Number given for a message name that the catalogue does not hold.
inline constexpr uint16_t ID_STB_DESCONEGUT = 0xFFFF;

extern std::string NomPrograma;        // file-name part of the program path
extern std::string DirectoriPrograma;  // program folder, no trailing separator

// The catalogues lie in the program's folder; for the running program's own
// folder, where an installation puts them when they are not there (a report
// naming both places when they are in neither).
// 0 done; 255 out of memory; 254 program path too short; 10 a file could not
// be opened; 1 the texts could not be loaded.
int IniciaStb(const std::string& cami_programa, int flags);
// IniciaStb opening in a language (0-2) with its messages files (sca, sus,
// ses) in place of the STB ones, so that a program that works in one
// language reads the catalogue once. With the texts kept in memory
// (MANTENIR_MISSATGES_EN_MEMORIA) they are read, and their reports given, at
// the first question that needs them: a run that shows no message reads no
// catalogue. When a file of the language cannot be read, the STB files are
// opened and the language is switched to, with its report. Any other
// language: IniciaStb.
int IniciaStbEnIdioma(const std::string& cami_programa, int flags, int idioma);
// Loads one more language (0-2) into the next free slot. 0 or 1.
int IniciaStbL(int idioma);
// Closes the catalogue; the number of closes that failed.
int FinalitzaStb();

// Text of a message. Buffer 0/1 (or 100/101: converted for text files).
std::string stb(int buffer, uint16_t numero, int idioma = IDIOMA_ACTUAL);

int CanviaIdiomaStb(int idioma);
int DonaIdiomaStb();

// Number of a message name (exact), ID_STB_DESCONEGUT after a report when absent.
uint16_t stbDonaIDDeDescriptor(const std::string& nom);
// Message name of a number; empty after a report when absent.
std::string stbDonaDescriptorDeID(int buffer, uint16_t numero);
// 1 when the number is defined in its range (or the range's texts are not in
// memory), 0 otherwise.
int EsIdDefinitStb(uint16_t numero);
// Text of a private number from the catalogue of another program, whose files
// are the given program path with the extensions dst and stb. Flag 1: no
// reports, and an undefined number of this program's own catalogue is empty.
std::string DonaMissatgePrivatDeFitxer(int buffer, uint16_t numero, const std::string& fitxer, int flags);

// A copy of the text, or, for "STB#" followed by a known message name (prefix
// in any case), the current text of that message; an unknown name gives the
// name alone.
std::string DuplicaTextResolentStb(const std::string& text);

// Relabels every item (submenus too) whose text is "STB#" and a known name. 0 or 1.
int TradueixMenuStb(Menu menu);

// "CAT", "ENG", "SPA" for 0, 1, 2; empty otherwise; and back (ignoring case; 3 otherwise).
std::string DonaCodiIdioma(int idioma);
int DonaIdiomaDeCodi(const std::string& codi);
// The argument of the current language (note the order); Catalan when unknown.
std::string TriaTextSegonsIdioma(const std::string& catala, const std::string& castella,
                                 const std::string& angles);

// A text given as a catalogue number, a message name or a literal.
struct ReferenciaMissatge {
    static constexpr uint8_t NUMERO = 0;
    static constexpr uint8_t NOM = 1;
    static constexpr uint8_t LITERAL = 2;

    uint8_t tipus = LITERAL;
    uint16_t numero = 0;  // kind NUMERO
    std::string text;     // kind NOM: the name; kind LITERAL: the text
};

int InicialitzaReferenciaMissatge(ReferenciaMissatge& referencia);  // empty literal; 0
int CopiaReferenciaMissatge(ReferenciaMissatge& desti, const ReferenciaMissatge& font);  // 0
std::string DonaTextReferenciaMissatge(const ReferenciaMissatge& referencia);
// 0 when both texts are equal ignoring case, else 1.
int ComparaReferenciesMissatge(const ReferenciaMissatge& a, const ReferenciaMissatge& b);
// Drops the owned text (the reference becomes an empty literal).
void AlliberaReferenciaMissatge(ReferenciaMissatge& referencia);

// Where a support file lies: in the alternative folder when it is there, else
// the name itself when that file exists (absolute), else the name when no
// program folder is given (empty), else the name in the program folder, or
// where an installation puts the running program's files when it is there
// and not in the program folder.
std::string TrobaFitxerAuxiliar(const std::string& nom, const std::string& directori_programa,
                                const char* directori_alternatiu = nullptr);
// When the file cannot be read and its folder is named NT, looks in the parent.
std::string& TreuSubdirectoriNT(std::string& cami);
// The folder joined with the name plus ".par", or the same name in the
// temporary folder when that file cannot be written.
std::string DonaFitxerParametresPrograma(const std::string& nom, const std::string& directori, bool avisa);

// Placeholders of a format in order, as the code must fill them: "Line %hu
// of %s" gives "%hu%s". Reference texts are summed up the same way.
std::string SignaturaMarcadorsFormat(const std::string& text);
// The reference placeholders of a number, or null when it has no reference.
const char* DonaSignaturaReferencia(uint16_t numero);

// Closes the catalogue and forgets every search hint (tests).
void ReiniciaStb();
