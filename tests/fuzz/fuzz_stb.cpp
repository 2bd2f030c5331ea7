// Catalogue files on any text (the definitions file, then the messages file,
// the first two bytes giving the length of the former): every text the
// catalogue gives for a number with reference placeholders has those
// placeholders or none, so it can always be used as that number's format.
#include <sstream>

#include "fuzz_comu.h"
#include "general/stb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 2)
        return 0;
    const size_t n = std::min<size_t>(mida - 2, dades[0] | dades[1] << 8);
    const std::string definicions = fuzz::Text(dades + 2, n);
    const std::string missatges = fuzz::Text(dades + 2 + n, mida - 2 - n);
    const std::filesystem::path carpeta = fuzz::Arrel() / "drive_c" / "cat";
    fuzz::EscriuFitxer(carpeta / "general.DST", definicions);
    fuzz::EscriuFitxer(carpeta / "general.stb", missatges);

    ReiniciaStb();
    if (IniciaStb("C:\\cat\\prova.exe", SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA) == 0) {
        std::istringstream in(definicions);
        std::string linia;
        while (std::getline(in, linia)) {
            std::istringstream paraules(linia);
            std::string define, nom;
            unsigned long numero = 0;
            if (!(paraules >> define >> nom >> numero) || define != "#define" || numero > 9999)
                continue;
            const uint16_t id = static_cast<uint16_t>(numero);
            const char* referencia = DonaSignaturaReferencia(id);
            const std::string text = stb(0, id);
            // A text refused for its placeholders comes as its name, which has none.
            const std::string signatura = SignaturaMarcadorsFormat(text);
            if (referencia)
                VX_COMPROVA(signatura == referencia || signatura.empty(), nom + ": " + text);
        }
    }
    FinalitzaStb();
    ReiniciaStb();
    return 0;
}
