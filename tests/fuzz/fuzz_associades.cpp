// Old-form table descriptions on any text, with an associated table of any
// bytes (the two cut at a 16-bit length), beside a small valid main table:
// the associated tables a description links either all open or none; a
// record read through a relational field is the associated table's own
// record; a cell read through one, by record or by window, is the cell of
// the associated record its key finds (empty for a blank key or one not
// found); nothing is written.
#include "dbf/associades.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

// The associated table's cell as its own reader reads it.
std::optional<std::string> CellaAssociada(const std::string& nom, uint16_t camp, uint32_t registre)
{
    TaulaDBF a = LlegeixCapcaFitxerDBF(nom, 0);
    if (!a || camp >= a->ncamps || registre >= a->nRegistres)
        return std::nullopt;
    std::string cella;
    const int r = LlegeixCellaDBF(*a, camp, registre, cella);
    TancaFitxersTaulaDBF(*a);
    if (r != 1)
        return std::nullopt;
    // Through a relational field a blank cell reads as the empty text.
    if (EsCadenaEnBlanc(cella))
        cella.clear();
    return cella;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const auto [rel, associada] = fuzz::DivideixEntrada(dades, mida);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "t");
    static const std::string principal = fuzz::BytesTaulaDBF(
        {{"NOM", 'C', 6}, {"CODI", 'C', 4}, {"NUM", 'N', 4}}, {"riu   AB    10", "mar   ZZ     2", "llac  CD      "});
    fuzz::EscriuFitxer(carpeta / "p.dbf", principal);
    fuzz::EscriuFitxer(carpeta / "p.rel", rel);
    fuzz::EscriuFitxer(carpeta / "ass.dbf", associada);
    // A REL with repeated sections or keys is written back merged by the
    // INI cache, whoever reads it: compared in its merged form.
    fuzz::NormalitzaINI("c:\\t\\p.rel");
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    TaulaDBF t = ObreTaulaDBF("c:\\t\\p.dbf");
    if (t && ObreTaulesAssociadesREL1(*t, 0) == 0) {
        VX_COMPROVA(ObreFitxerDBF(*t, FILA_TAULA_PRINCIPAL) == 0, "the main table was not opened");
        for (uint16_t i = 0; i < t->ncamps; ++i) {
            const DescriptorCampDBF& camp = t->Camp[i];
            if (camp.ModeCamp != MODE_CAMP_ASSOCIAT_REL1)
                continue;
            VX_COMPROVA(ObreFitxerDBF(*t, i) == 0, "an associated table linked was not opened: " + camp.NomCamp);
            const TaulaAssociadaREL1& a = camp.associada;
            const std::string nom = a.NomFitxer;
            TaulaDBF propia = LlegeixCapcaFitxerDBF(nom, 0);
            VX_COMPROVA(propia && propia->nRegistres == a.nRegistres && propia->Camp.size() == a.Camp.size(),
                        "linked, but its own reader reads it otherwise: " + nom);
            for (uint32_t r = 0; r < std::min<uint32_t>(a.nRegistres, 4); ++r) {
                std::string per_camp, propi;
                VX_COMPROVA(LlegeixRegistreTaulaDBF(*t, r, i, per_camp) == 1, nom);
                VX_COMPROVA(LlegeixRegistreDBF(*propia, r, propi) == 1 && per_camp == propi,
                            "the record through the field is another: " + nom);
            }
            TancaFitxersTaulaDBF(*propia);
            for (uint32_t r = 0; r < t->nRegistres; ++r) {
                std::string clau;
                VX_COMPROVA(LlegeixCellaDBFObert(*t, i, r, clau) == 1, camp.NomCamp);
                // The raw key, as the cache holds it.
                const std::string crua = principal.substr(t->OffsetPrimerRegistre + r * t->BytesPerRegistre +
                                                              camp.BytesAcumulats,
                                                          camp.BytesPerCamp);
                const int64_t trobat = EsCadenaEnBlanc(crua) ? -1 : RegistreOnEsValorRelacional(*t, i, crua);
                for (uint16_t c = 0; c < a.Camp.size(); ++c) {
                    std::string cella, finestra;
                    const int llegida = LlegeixCellaDUnIdGrafic_DBF(*t, i, c, r, cella);
                    const std::string* per_finestra =
                        LlegeixCellaDeFinestraDBF(finestra, *t, i, c, r, 0, t->nRegistres);
                    if (trobat < 0) {
                        if (llegida == 1)
                            VX_COMPROVA(cella.empty(), "a key not found read " + cella);
                        continue;
                    }
                    VX_COMPROVA(llegida == 1, camp.NomCamp + ": a key found, a cell not read");
                    VX_COMPROVA(per_finestra, camp.NomCamp + ": a key found, a cell not read in a window");
                    VX_COMPROVA(*per_finestra == cella, camp.NomCamp + ": the window read another cell");
                    const std::optional<std::string> propia_cella =
                        CellaAssociada(nom, c, static_cast<uint32_t>(trobat));
                    VX_COMPROVA(propia_cella && *propia_cella == cella,
                                camp.NomCamp + ": the cell through the field is another: " + cella);
                }
            }
        }
        TancaFitxersAssociatsDBF(*t);
        TancaFitxersTaulaDBF(*t);
    }
    AlliberaTaulaDBFAmbAssociades(t);
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "reading wrote: " + fuzz::Diferencies(abans, despres));
    return 0;
}
