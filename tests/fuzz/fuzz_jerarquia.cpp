// A layer's metadata read through its ancestors: a layer's REL and the REL
// it names as its parent (or that names itself, or the layer, again), both
// any text, cut at a 16-bit length: the reader ends with a record or says
// it gave none, reading again answers the same, and reading writes no file.
#include "docrel/metadata.h"
#include "fuzz_comu.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const auto [capa, pare] = fuzz::DivideixEntrada(dades, mida);
    if (fuzz::TeComptadorEnorme(capa) || fuzz::TeComptadorEnorme(pare) || fuzz::NomenaUnitatZ(capa) ||
        fuzz::NomenaUnitatZ(pare))
        return 0;
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "j");
    fuzz::EscriuFitxer(carpeta / "capaI.rel", capa);
    fuzz::EscriuFitxer(carpeta / "capa.img", std::string(12, '\1'));
    fuzz::EscriuFitxer(carpeta / "pare.rel", pare);
    // A REL with repeated sections or keys is written back merged by the
    // INI cache, whoever reads it: compared in its merged form.
    fuzz::NormalitzaINI("c:\\j\\capaI.rel");
    fuzz::NormalitzaINI("c:\\j\\pare.rel");
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    int32_t primers = 0;
    for (int vegada = 0; vegada < 2; ++vegada) {
        BuidaCauINI();
        std::unique_ptr<MetaDadesCapa> md;
        const int32_t bits = LlegeixMetaDades("c:\\j\\capaI.rel", md, nullptr, 0);
        if (!(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
            VX_COMPROVA(md != nullptr, "a read without a record");
        if (vegada == 0)
            primers = bits;
        else
            VX_COMPROVA(bits == primers, "read again, other bits: " + std::to_string(primers) + " then " +
                                             std::to_string(bits));
    }
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "reading wrote: " + fuzz::Diferencies(abans, despres));
    return 0;
}
