/*
 * Finds the value of one key in a documentation file by scanning its lines as text, with no record
 * built, and sets the default first so that the value is defined on every return.
 */
#include "docrel/docdvc.h"

#include <cstdio>
#include <cstring>

#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/missatges_cataleg.h"
#include "general/text.h"

namespace {

constexpr size_t MIDA_LINIA = 255;  // lines of at most 254 characters
constexpr size_t COLUMNA_VALOR = 14;

}  // namespace

int LlegeixValorClauDocumentacio(const std::string& capa, const std::string& extensio, const std::string& clau,
                                 std::string& valor, const std::string& defecte, uint16_t ocurrencia)
{
    valor = defecte;
    const std::string nom = capa + extensio;
    std::FILE* f = ObreFitxer(nom, "rt");
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str()));
        return 1;
    }
    char linia[MIDA_LINIA];
    uint16_t vistes = 0;
    while (std::fgets(linia, sizeof linia, f)) {
        size_t n = std::strlen(linia);
        // A line of 12 characters or fewer, its line end counted, ends the search with result 2.
        if (n <= 12)
            break;
        // The count grows just on lines that begin with the key, so ocurrencia 2 takes the second
        // of them.
        if (clau.size() <= n && std::memcmp(linia, clau.data(), clau.size()) == 0 && ++vistes == ocurrencia) {
            if (linia[n - 1] == '\n')
                --n;
            if (n > 0 && linia[n - 1] == '\r')
                --n;
            // A line that ends before column 14 gives an empty value, which still counts as found.
            valor.assign(n > COLUMNA_VALOR ? linia + COLUMNA_VALOR : linia + n, n > COLUMNA_VALOR ? n - COLUMNA_VALOR : 0);
            ConversorsJocCarac.JocCaracTXTAPrograma(valor);
            std::fclose(f);
            return 0;
        }
    }
    std::fclose(f);
    return 2;
}
