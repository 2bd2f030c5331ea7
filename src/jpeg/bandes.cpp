/*
 * Builds, copies, compares and searches the set of bands that a generic table handle carries when
 * its table is a raster. A new set or copy is completed apart and then moved into place, so an
 * allocation that fails leaves the handle or the destination as it was. The search compares
 * absolute paths as text first and asks the file layer about each name only when no text matches.
 */
#include "jpeg/bandes.h"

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
    // The handle is touched only from here on, once the set exists.
    bd.tipus = BD4_RASTER;
    bd.TipusRelacio = 2;
    bd.taula_dbf.reset();
    bd.bandes = std::move(bandes);
    return bd.bandes.get();
}

int CopiaConjuntBandes(ConjuntBandes& desti, const ConjuntBandes& font)
{
    try {
        // Filled apart from desti, so font may even be desti itself.
        ConjuntBandes copia;
        copia.nom = font.nom;
        copia.NomFitxer = font.NomFitxer;
        int resultat = 0;
        for (const DescriptorBanda& b : font.Bandes) {
            DescriptorBanda nova = b;
            // The plain copy has already brought the tree along; it is emptied so that the append
            // does not add the same entries twice.
            AlliberaArbreQualitat(nova.qualitat);
            if (AfegeixArbreQualitat(nova.qualitat, b.qualitat) != 0)
                resultat = 1;
            // The band whose tree failed is kept too: a failure at the third of five bands leaves
            // desti with three.
            copia.Bandes.push_back(std::move(nova));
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
    if (a->Bandes.size() != b->Bandes.size() || a->nom != b->nom || a->NomFitxer != b->NomFitxer)
        return 1;
    for (size_t i = 0; i < a->Bandes.size(); ++i) {
        const DescriptorBanda& x = a->Bandes[i];
        const DescriptorBanda& y = b->Bandes[i];
        // Size, NODATA, extent and statistics take no part, so sets that differ only there count
        // as equal. TipusDades is compared by address, which works for entries of the one shared
        // table.
        if (x.Nom != y.Nom || x.NomIndex != y.NomIndex || x.Canal != y.Canal || x.NomFitxer != y.NomFitxer || x.DescripcioBanda != y.DescripcioBanda ||
            x.TipusDades != y.TipusDades || x.separador != y.separador || x.MarcaEnllac != y.MarcaEnllac ||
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
#include "general/cami.h"
#include "general/fitxers.h"

namespace {

// Folds only A to Z; accented letters and the bytes of multibyte characters stay as they are.
std::string Minuscules(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

int CercaBandaPerFitxerICanal(const ConjuntBandes& bandes, const std::string& fitxer, int32_t canal)
{
    const std::string absolut = DonaCamiAbsolut(fitxer);
    if (absolut.empty())
        return -1;
    const std::string clau = Minuscules(absolut);
    for (size_t i = 0; i < bandes.Bandes.size(); ++i) {
        const DescriptorBanda& b = bandes.Bandes[i];
        const std::string a = DonaCamiAbsolut(b.NomFitxer);
        if (b.Canal == canal && !a.empty() && Minuscules(a) == clau)
            return static_cast<int>(i);
    }
    // Reached when no path text matched, for a file that goes by two different names.
    for (size_t i = 0; i < bandes.Bandes.size(); ++i)
        if (bandes.Bandes[i].Canal == canal && EsElMateixFitxer(bandes.Bandes[i].NomFitxer, fitxer) == 1)
            return static_cast<int>(i);
    return -1;
}
