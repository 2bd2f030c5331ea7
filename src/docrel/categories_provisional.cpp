/*
 * Builds and reads back a two-column DBF that pairs each raster value with its category text.
 * Writing measures the texts first, lays out blank fixed-width records through ReescriuTaulaDBF,
 * then reopens the table and fills the texts cell by cell before handing it over in a BD4. Reading
 * walks the first table joined to a band and rebuilds a list indexed by value. Both sides take the
 * position in the list as the category's value, so a missing entry means a value without a
 * category.
 */
#include "docrel/categories_provisional.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"

int CreaTaulaCategoriesProvisional(BD4& out, const std::string& fitxer_banda, const std::string& descripcio,
                                   const std::vector<std::optional<std::string>>& categories)
{
    size_t amplada = 0;
    uint32_t n_registres = 0;
    for (const std::optional<std::string>& c : categories)
        if (c && !EsCadenaEnBlanc(*c)) {
            // Width is counted in bytes and stops at 254, so it fits the uint8_t cast below;
            // longer texts are cut when written.
            amplada = std::max(amplada, std::min<size_t>(c->size(), 254));
            ++n_registres;
        }
    // With no text at all the column still gets width 1, never 0.
    if (amplada == 0)
        amplada = 1;
    std::string nom = TreuExtensio(fitxer_banda) + ".dbf";
    // A REL left alone with that name also forces a new name, so that it does not become attached
    // to this table.
    if (ComprovaAccesFitxer(nom, 0) == 0 || ComprovaAccesFitxer(TreuExtensio(nom) + ".rel", 0) == 0) {
        nom = CreaNomFitxerUnic(DonaAdreca(fitxer_banda), DonaNomSenseAdreca(TreuExtensio(fitxer_banda)).substr(0, 4) +
                                                              ".dbf");
        if (nom.empty())
            return 1;
    }
    // The count is one above the highest index, so every index fits: 10 entries reserve the digits
    // of 10 although the last value is 9.
    const uint8_t amplada_valor =
        static_cast<uint8_t>(DonaNombreDigits(static_cast<uint32_t>(categories.empty() ? 0 : categories.size())));
    DescriptorTaulaDBF buida;
    DescriptorTaulaDBF nova;
    nova.versio = 3;
    nova.nRegistres = n_registres;
    PosaDataAvuiTaulaDBF(nova);
    nova.Camp.resize(2);
    InicialitzaCampDBF(nova.Camp[0], "VALUE", nullptr, 'N', amplada_valor, 0, MODE_CAMP_VISIBLE);
    InicialitzaCampDBF(nova.Camp[1], "CATEGORY", descripcio.empty() ? nullptr : descripcio.c_str(), 'C',
                       static_cast<uint8_t>(amplada), 0, MODE_CAMP_VISIBLE);
    const int escrit = ReescriuTaulaDBF(buida, std::move(nova), [&](LectorRegistresDBF&, std::FILE* f) {
        for (size_t i = 0; i < categories.size(); ++i) {
            if (!categories[i] || EsCadenaEnBlanc(*categories[i]))
                continue;
            // The leading blank is the DBF deletion mark of a live record. The value follows
            // right-aligned, then CATEGORY is left in blanks.
            std::string registre = FormataCadena(" %*zu", static_cast<int>(amplada_valor), i);
            registre.resize(registre.size() + amplada, ' ');
            if (std::fwrite(registre.data(), 1, registre.size(), f) != registre.size())
                return false;
        }
        return true;
    }, nom);
    if (escrit != 0)
        return 1;
    TaulaDBF taula = ObreTaulaDBF(nom);
    if (!taula)
        return 1;
    // The texts go through the cell writer, which converts them to the table's code page.
    uint32_t r = 0;
    // This pass must skip the same entries as the two before it, because r counts written records
    // and not values.
    for (size_t i = 0; i < categories.size(); ++i) {
        if (!categories[i] || EsCadenaEnBlanc(*categories[i]))
            continue;
        if (!EscriuCellaDBF(*taula, 1, r++, categories[i]->substr(0, amplada)))
            return 1;
    }
    IniciaBD4(out, BD4_DBF, std::move(taula), 5);
    return 0;
}

int CreaLlistaCategoriesBandaProvisional(std::vector<std::optional<std::string>>& llista, const MetaDadesCapa& md,
                                         size_t i_banda)
{
    llista.clear();
    const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(md);
    if (i_banda >= bandes.size())
        return 1;
    const DescriptorBanda& b = bandes[i_banda];
    if (b.ModeBanda != MODE_CAMP_AMB_JOINS || b.join.empty() || !b.join[0].taula_dbf)
        return 0;
    DescriptorTaulaDBF& t = *b.join[0].taula_dbf;
    // The field count stands for "not found yet", since no valid index reaches it.
    uint16_t clau = t.ncamps, text = t.ncamps;
    for (uint16_t c = 0; c < t.ncamps; ++c) {
        if (clau == t.ncamps && IgualsSenseMajuscules(t.Camp[c].NomCamp, "VALUE"))
            clau = c;
        else if (text == t.ncamps && t.Camp[c].TipusCamp == 'C')
            text = c;
    }
    if (clau == t.ncamps || text == t.ncamps)
        return 1;
    for (uint32_t r = 0; r < t.nRegistres; ++r) {
        std::string valor, categoria;
        if (!LlegeixCellaDBF(t, clau, r, valor) || !LlegeixCellaDBF(t, text, r, categoria))
            return 1;
        valor = Retalla(valor);
        char* fi = nullptr;
        const unsigned long v = std::strtoul(valor.c_str(), &fi, 10);
        // Blank, non-numeric or too large keys are passed over; the limit also bounds how far the
        // list can grow.
        if (valor.empty() || *fi != '\0' || v > 999999)
            continue;
        if (v >= llista.size())
            llista.resize(v + 1);
        TreuBlancsFinals(categoria);
        llista[v] = llista[v] ? *llista[v] + ", " + categoria : categoria;
    }
    return 0;
}
