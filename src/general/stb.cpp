// Placeholder catalogue until the real reader lands.
#include "general/stb.h"

#include <string>

std::string NomPrograma;
std::string DirectoriPrograma;

int IniciaStb(const std::string&, int) { return 0; }
int IniciaStbL(int) { return 1; }
int FinalitzaStb() { return 0; }
std::string stb(int, uint16_t numero, int) { return "[" + std::to_string(numero) + "]"; }
int CanviaIdiomaStb(int) { return 1; }
int DonaIdiomaStb() { return IDIOMA_DESCONEGUT; }
