// Placeholder front end: prints the box and answers with its default button.
#include "plataforma/iu.h"

#include <cstdio>

int QuadreMissatge(Finestra, const std::string& text, const std::string& titol, unsigned tipus)
{
    std::fprintf(stderr, "[%s] %s\n", titol.c_str(), text.c_str());
    switch (tipus & 0xF) {
    case MB_YESNO: case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
    }
}
void AvisSonor(unsigned) {}
Finestra DonaFinestraActiva() { return nullptr; }
