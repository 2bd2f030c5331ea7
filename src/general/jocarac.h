// Code-page and case conversion hooks.
// Text inside the program is ANSI 1252; every conversion to another code page
// goes through the hook tables below, set once from the program's code page.
//
// String hooks convert in place and return their argument. Character
// functions take one byte as an int (a negative char value is read as its
// byte) and give the converted byte as 0-255.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "base/majuscules.h"

using FuncioConversioCadena = std::string& (*)(std::string&);
using FuncioConversioCaracter = int (*)(int);
using FuncioConversioCadenaCP = std::string& (*)(std::string&, int);

struct ConversorsJocCaracT {
    FuncioConversioCadena JocCaracProgramaATXT;
    FuncioConversioCadena JocCaracTXTAPrograma;
    FuncioConversioCadena JocCaracProgramaADBF;
    FuncioConversioCadenaCP JocCaracDBFAPrograma;
    FuncioConversioCadenaCP JocCaracProgramaADBF_CP;
    FuncioConversioCadena JocCaracProgramaAANSI;
    FuncioConversioCaracter JocCaracCaracterProgramaAANSI;
    FuncioConversioCadena JocCaracANSIAPrograma;
    FuncioConversioCadena JocCaracOEMAPrograma;
    FuncioConversioCadena JocCaracProgramaAOEM;
    FuncioConversioCaracter JocCaracCaracterProgramaAOEM;
    FuncioConversioCadena JocCaracSistemaAPrograma;
    FuncioConversioCadena JocCaracProgramaASistema;
};

struct ConversorsMajusculesT {
    FuncioConversioCaracter MajusculaCaracter;
    FuncioConversioCadena MajusculesCadena;
    FuncioConversioCaracter MinusculaCaracter;
    FuncioConversioCadena MinusculesCadena;
};

extern ConversorsJocCaracT ConversorsJocCarac;
extern ConversorsMajusculesT ConversorsMajuscules;

// Code page numbers as the DBF hooks and the parameter file give them.
inline constexpr int JOC_CARAC_ANSI = 1252;
inline constexpr int JOC_CARAC_OEM = 850;

// Count of the counted-buffer forms meaning "up to the terminating NUL".
inline constexpr size_t FINS_AL_NUL = 0xFFFF;

extern unsigned char ProgramaEnOEM;     // 0: the program's own text is ANSI 1252
extern unsigned char FitxersTXTEnANSI;  // 1: text files are ANSI 1252, 0: OEM 850
extern unsigned char FitxersDBFEnANSI;  // 1: new DBF files are ANSI 1252, 0: OEM 850
// Superscript two in the program's code page (a one-character text).
extern const char* SimbolQuadrat;
// The parameter file found by LlegeixJocsCaracPerDefecte; none until then.
extern std::optional<std::string> CamiFitxerParametres;

// Identity hooks.
std::string& NoConverteixCadena(std::string& text);
char* NoConverteixBuffer(char* buffer, size_t n);
int NoConverteixCaracter(int c);

// ANSI 1252 -> OEM 850. The codes of substitution list 1 or 2 become the
// substitute instead of the table's entry; any other list substitutes none.
// Bytes below 0x80 never change. The counted forms convert exactly n bytes
// (NULs included), or up to the NUL when n is FINS_AL_NUL.
std::string& ConverteixCadenaANSIaOEMAmbSubstitut(std::string& text, int llista, char substitut);
char* ConverteixANSIaOEMAmbSubstitut(char* text, int llista, char substitut, size_t n);
std::string& ConverteixANSIaOEM(std::string& text);  // list 1, '_'
char* ConverteixANSIaOEMBuffer(char* buffer, size_t n);
int ConverteixCaracterANSIaOEMAmbSubstitut(int c, int llista, char substitut);
int ConverteixCaracterANSIaOEM(int c);
// Forgets the cached ANSI->OEM table (rebuilt at its next use).
void AlliberaTaulaANSIaOEM();

// OEM 850 -> ANSI 1252; characters 1252 lacks become look-alikes.
std::string& ConverteixOEMaANSI(std::string& text);
char* ConverteixOEMaANSIBuffer(char* buffer, size_t n);
int ConverteixCaracterOEMaANSI(int c);

// Convert in the named direction only when the code page is the one named.
std::string& ConverteixANSIaOEMSiCP1252(std::string& text, int joc_carac);
std::string& ConverteixOEMaANSISiCP850(std::string& text, int joc_carac);
std::string& ConverteixOEMaANSISiCP1252(std::string& text, int joc_carac);
std::string& ConverteixANSIaOEMSiCP850(std::string& text, int joc_carac);

// Language-driver byte of a DBF header and code page.
int EsJocCaracDBF_ANSI(unsigned char codi);
int EsJocCaracDBF_OEM(unsigned char codi);
int DonaJocCaracDeCodiDBF(unsigned char codi, int defecte);  // 1252, 850 or defecte
unsigned char DonaCodiDBFDeJocCarac(int joc_carac);          // 0x14, 0x58 or 0

// Case conversion that knows the accented letters of each code page (the ANSI
// one is base/majuscules.h's fixed table).
int ConverteixCaracterAMajusculaOEM(int c);
int ConverteixCaracterAMinusculaOEM(int c);
std::string& ConverteixAMajusculesOEM(std::string& text);
std::string& ConverteixAMinusculesOEM(std::string& text);
// Change the one character the pointer designates; return the pointer.
char* PosaMajusculaCaracterANSI(char* c);
char* PosaMinusculaCaracterANSI(char* c);

// Accent folding (ANSI): blank, '+', '-', digits and ASCII letters stay,
// accented letters lose their accent, anything else becomes '_'.
char TreuAccentCaracter(int c);
std::string& TreuAccents(std::string& text);
std::string& TreuAccentsIMajuscules(std::string& text);

// Sets slots 5-12, the case hooks and SimbolQuadrat from ProgramaEnOEM.
void ActualitzaConversorsJocCarac();

// Sets slots 0-2 and the two file flags from the parameter-file values of
// JocCaracTXTPerDefecte and JocCaracDBFPerDefecte ("1252" means ANSI).
void PosaJocsCaracPerDefecte(const std::string& joc_txt, const std::string& joc_dbf);
// Finds Orvalis.par from the two folders, remembers it in
// CamiFitxerParametres and sets slots 0-2 from its keys. Returns 0.
int LlegeixJocsCaracPerDefecte(const std::string& directori_programa, const char* directori_alternatiu);
void AlliberaCamiParametres();

// Puts every hook and global of this module back to its initial value (tests).
void ReiniciaConversorsJocCarac();
