/*
 * Lets the bands of a raster act as the fields of a generic table: it ties a set to the table
 * handle, copies and compares sets band by band, and gives the print width of a band's values.
 * Sets are made ready apart and then moved into place, so running out of memory leaves the handle
 * or the destination unchanged.
 */
#include "jpeg/conjunt_bandes.h"

#include <new>

#include "dbf/bd4.h"
#include "general/missatge.h"

std::unique_ptr<ConjuntBandes> CreaConjuntBandes()
{
    try {
        return std::make_unique<ConjuntBandes>();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

ConjuntBandes* CreaBD4Raster(BD4& bd)
{
    std::unique_ptr<ConjuntBandes> bandes = CreaConjuntBandes();
    if (!bandes)
        return nullptr;
    // Nothing in the handle changes before the new set exists.
    bd.tipus = BD4_RASTER;
    bd.TipusRelacio = 2;
    bd.taula_dbf.reset();
    bd.bandes = std::move(bandes);
    return bd.bandes.get();
}

int CopiaConjuntBandes(ConjuntBandes& desti, const ConjuntBandes& font)
{
    try {
        ConjuntBandes copia;
        copia.nom = font.nom;
        copia.NomFitxer = font.NomFitxer;
        int resultat = 0;
        for (const DescriptorBanda& b : font.banda) {
            DescriptorBanda nova = b;
            // Emptied first because the append that follows would add to the entries the plain
            // copy brought.
            AlliberaArbreQualitat(nova.qualitat);
            if (AfegeixArbreQualitat(nova.qualitat, b.qualitat) != 0)
                resultat = 1;
            copia.banda.push_back(std::move(nova));
            // Stops after storing the band whose tree failed, so desti receives an incomplete set
            // together with the result 1.
            if (resultat)
                break;
        }
        desti = std::move(copia);
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ComparaConjuntsBandes(const ConjuntBandes* a, const ConjuntBandes* b, unsigned flags)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    if (a->banda.size() != b->banda.size() || a->nom != b->nom || a->NomFitxer != b->NomFitxer)
        return 1;
    // Both sets have the same number of bands here, so one index serves both; the order of the
    // bands counts.
    for (size_t i = 0; i < a->banda.size(); ++i) {
        const DescriptorBanda& x = a->banda[i];
        const DescriptorBanda& y = b->banda[i];
        // File names are compared as text, so a difference in case alone makes the sets different.
        // The join counts must agree before the loop below indexes both lists.
        if (x.nom != y.nom || x.NomFitxer != y.NomFitxer || x.DescripcioBanda != y.DescripcioBanda ||
            x.TipusDada != y.TipusDada || x.separador != y.separador || x.MarcaEnllac != y.MarcaEnllac ||
            x.ModeBanda != y.ModeBanda || x.TractamentVariable != y.TractamentVariable || x.unitats != y.unitats ||
            x.MostrarUnitats != y.MostrarUnitats || !SonIgualsArbresQualitat(x.qualitat, y.qualitat) ||
            x.join.size() != y.join.size())
            return 1;
        for (size_t j = 0; j < x.join.size(); ++j)
            if (ComparaBD4(&x.join[j], &y.join[j], flags) != 0)
                return 1;
    }
    return 0;
}

void AlliberaConjuntBandes(std::unique_ptr<ConjuntBandes>& bandes) { bandes.reset(); }

// A code and its negative share a width where both are listed: 4 and -4 give 20. Other codes,
// TIPUS_DADA_BANDA_TEXT among them, give 0, which means that no width is known from the type.
int DonaAmpladaTextTipusDadaBanda(const DescriptorBanda& banda)
{
    switch (banda.TipusDada) {
    case 0: case 10: return 1;
    case 1: case 11: case 12: case 13: case -1: return 3;
    case 2: case -2: return 6;
    case 3: case -3: return 11;
    case 4: case -4: return 20;
    case 8: case -8: return 40;
    default: return 0;
    }
}
