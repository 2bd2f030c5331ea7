// Placeholder: the hook tables start as identities until the real tables land.
#include "general/jocarac.h"

std::string& NoConverteixCadena(std::string& text) { return text; }
int NoConverteixCaracter(int c) { return c; }
std::string& ConverteixANSIaOEM(std::string& text) { return text; }
std::string& ConverteixOEMaANSI(std::string& text) { return text; }
int ConverteixCaracterANSIaOEM(int c) { return c; }
int ConverteixCaracterOEMaANSI(int c) { return c; }
int ConverteixCaracterAMajusculaANSI(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int ConverteixCaracterAMinusculaANSI(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
std::string& ConverteixAMajusculesANSI(std::string& text)
{
    for (char& c : text) c = static_cast<char>(ConverteixCaracterAMajusculaANSI(static_cast<unsigned char>(c)));
    return text;
}
std::string& ConverteixAMinusculesANSI(std::string& text)
{
    for (char& c : text) c = static_cast<char>(ConverteixCaracterAMinusculaANSI(static_cast<unsigned char>(c)));
    return text;
}
static std::string& Identitat2(std::string& t, int) { return t; }

ConversorsJocCaracT ConversorsJocCarac = {
    NoConverteixCadena, NoConverteixCadena, ConverteixANSIaOEM, Identitat2, Identitat2,
    NoConverteixCadena, NoConverteixCaracter, NoConverteixCadena, ConverteixOEMaANSI,
    ConverteixANSIaOEM, ConverteixCaracterANSIaOEM, NoConverteixCadena, NoConverteixCadena};
ConversorsMajusculesT ConversorsMajuscules = {ConverteixCaracterAMajusculaANSI, ConverteixAMajusculesANSI,
                                              ConverteixCaracterAMinusculaANSI, ConverteixAMinusculesANSI};

void ActualitzaConversorsJocCarac() {}
void ReiniciaConversorsJocCarac() {}
