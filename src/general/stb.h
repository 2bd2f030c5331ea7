// Message catalogue: numbered messages in Catalan, English and Spanish.
#pragma once
#include <cstdint>
#include <string>

#include "general/missatges_cataleg.h"  // generated: msg::<name> = number

constexpr int IDIOMA_CATALA = 0;
constexpr int IDIOMA_ANGLES = 1;
constexpr int IDIOMA_CASTELLA = 2;
constexpr int IDIOMA_ACTUAL = 3;  // as an argument: the current language
constexpr int IDIOMA_DESCONEGUT = 3;  // as a result: no language known

// Opening flags of IniciaStb.
constexpr int TANCAR_FITXERS_STB = 1;
constexpr int SENSE_STB_PRIVAT = 2;
constexpr int AMB_STB_METADADES = 8;
constexpr int MANTENIR_MISSATGES_EN_MEMORIA = 5;
constexpr int MANTENIR_FITXERS_STB_OBERTS = 0;

extern std::string NomPrograma;        // file-name part of the program path
extern std::string DirectoriPrograma;  // program folder, no trailing separator

int IniciaStb(const std::string& cami_programa, int flags);
int IniciaStbL(int idioma);
int FinalitzaStb();

// Text of a message. Buffer 0/1 (or 100/101: converted for text files).
std::string stb(int buffer, uint16_t numero, int idioma = IDIOMA_ACTUAL);

int CanviaIdiomaStb(int idioma);
int DonaIdiomaStb();
