// Calls from the tables to the subsystems above them. Each subsystem that
// answers one sets its entries from its ganxos.cpp when it is linked in; until
// then an entry gives an empty answer: nothing converted, read or found.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CapcaleraFitxerVector;
struct ConjuntBandes;
struct DadesOrganisme;
struct MetaDadesCapa;

struct GanxosTaulesT {
    // Reference systems: the catalogue's identifier of an official one, in
    // place (0 converted); the default system and its units.
    int (*ConverteixIdOficialAIdGeodes)(std::string& id, size_t mida);
    void (*DonaSistemaReferenciaPerDefecte)(std::string& id, std::string& unitats);

    // Layer metadata: a key of a layer's old documentation file; the metadata
    // subversion of a REL; the user's organisation from a section; and what a
    // table's description takes from the layer's record (the code of the
    // description language i, whether the layer is a series, its horizontal
    // units).
    int (*LlegeixValorClauDocumentacio)(const std::string& capa, const std::string& extensio,
                                        const std::string& clau, std::string& valor, const std::string& defecte,
                                        uint16_t ocurrencia);
    uint32_t (*DonaSubVersMetaDades)(const std::string& rel);
    int (*LlegeixOrganisme)(DadesOrganisme& organisme, const std::string& seccio, const std::string& fitxer,
                            uint8_t rol_defecte);
    int (*EsOrganismeAmbDades)(const DadesOrganisme* organisme);
    std::string (*CodiIdiomaMetadades)(const MetaDadesCapa& metadades, size_t idioma);
    bool (*EsMetadadesDeSerie)(const MetaDadesCapa& metadades);
    std::string (*UnitatsMetadades)(const MetaDadesCapa& metadades);

    // Topology files: the 48-byte header of a vector file.
    int (*LlegeixCapcaleraFitxerVector)(std::FILE* f, std::optional<std::string_view> tipus,
                                        CapcaleraFitxerVector& capcalera);

    // Band descriptions: the band files a raster REL declares, whether a file
    // is one of them, and the band set of the REL.
    int (*DonaFitxersBandesREL)(std::vector<std::string>& fitxers, const std::string& rel);
    int (*EsFitxerDeBandaREL)(const std::string& fitxer, const std::string& rel);
    int (*LlegeixConjuntBandesREL)(ConjuntBandes& bandes, const std::string& rel);
};
extern GanxosTaulesT GanxosTaules;

// Results of DonaFitxersBandesREL.
inline constexpr int FITXERS_BANDES_DECLARATS = 0;
inline constexpr int FITXER_BANDES_PER_NOM = 1;
inline constexpr int FITXERS_BANDES_SENSE_MEMORIA = 2;
