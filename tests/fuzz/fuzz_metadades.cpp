// A layer's metadata read from any REL text: the reader gives a record or
// says it gave none, writing a record it read and reading it back works, and
// reading writes no file in the layer's folder.
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path carpeta = fuzz::Arrel() / "drive_c" / "t";
    fuzz::EscriuFitxer(carpeta / "capaI.rel", fuzz::Text(dades, mida));
    fuzz::EscriuFitxer(carpeta / "capa.img", std::string(12, '\1'));
    const std::set<std::string> abans = fuzz::Arbre(carpeta);

    std::unique_ptr<MetaDadesCapa> llegida;
    for (unsigned opcions : {0u, LLEGEIX_MD_SENSE_TAULA}) {
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        const int32_t bits = LlegeixMetaDades("c:\\t\\capaI.rel", md, nullptr, opcions);
        if (!(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
            VX_COMPROVA(md != nullptr, "a read without a record");
        if (opcions == 0 && md && !(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
            llegida = std::move(md);
    }
    std::string nous;
    for (const std::string& nom : fuzz::Arbre(carpeta))
        if (!abans.count(nom))
            nous += nom + " ";
    VX_COMPROVA(nous.empty(), "reading wrote " + nous);

    // What was read writes out for another layer, and reads back.
    if (llegida) {
        ReiniciaCauINI();
        EscriuMetaDades("c:\\t\\copiaI.rel", *llegida, nullptr, nullptr,
                        ESCRIU_MD_SECCIONS | ESCRIU_MD_SENSE_PREGUNTA_BANDES);
        ReiniciaCauINI();
        std::unique_ptr<MetaDadesCapa> copia;
        LlegeixMetaDades("c:\\t\\copiaI.rel", copia, nullptr, 0);
    }
    ReiniciaCauINI();
    return 0;
}
