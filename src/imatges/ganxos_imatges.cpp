/*
 * Gives the table of row functions its first entries, which ignore their arguments, touch neither
 * file nor buffer and return 1.
 */
#include "imatges/ganxos_imatges.h"

namespace {

int NoLlegeixFila(std::FILE*, void*, int32_t, TipusCellaIMG, uint32_t, unsigned, int) { return 1; }
int NoLlegeixFilaDouble(std::FILE*, double*, int32_t, TipusCellaIMG, uint32_t) { return 1; }
int NoEscriuFila(std::FILE*, const void*, int, int32_t, TipusCellaIMG, uint32_t, unsigned) { return 1; }
int NoEscriuFilaDouble(std::FILE*, const double*, int, int32_t, TipusCellaIMG, uint32_t) { return 1; }

}  // namespace

// constinit fills the table before dynamic initialisers run, so it cannot overwrite functions set
// at start-up.
constinit GanxosImatgesT GanxosImatges{
    .LlegeixFilaIMG = NoLlegeixFila,
    .LlegeixFilaIMGDouble = NoLlegeixFilaDouble,
    .EscriuFilaIMG = NoEscriuFila,
    .EscriuFilaIMGDouble = NoEscriuFilaDouble,
};
