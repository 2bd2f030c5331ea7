// Code-page and case conversion hooks.
// Text inside the program is ANSI 1252; every conversion to another code page
// goes through the hook tables below, set once from the program's code page.
#pragma once
#include <cstddef>
#include <string>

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

// Identity hooks.
std::string& NoConverteixCadena(std::string& text);
int NoConverteixCaracter(int c);

// ANSI 1252 <-> OEM 850, in place.
std::string& ConverteixANSIaOEM(std::string& text);
std::string& ConverteixOEMaANSI(std::string& text);
int ConverteixCaracterANSIaOEM(int c);
int ConverteixCaracterOEMaANSI(int c);

// Case conversion that knows the accented letters of code page 1252.
int ConverteixCaracterAMajusculaANSI(int c);
int ConverteixCaracterAMinusculaANSI(int c);
std::string& ConverteixAMajusculesANSI(std::string& text);
std::string& ConverteixAMinusculesANSI(std::string& text);

// Sets slots 5-12 and the case hooks from the program's code page.
void ActualitzaConversorsJocCarac();

// Puts every hook and global of this module back to its initial value (tests).
void ReiniciaConversorsJocCarac();
