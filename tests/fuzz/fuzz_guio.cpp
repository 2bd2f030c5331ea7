// Answer scripts on any text: each entry is given once, in order, until the
// script is used up; a text pattern matches what it says in bounded time.
#include "fuzz_comu.h"
#include "plataforma/guio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path cami = fuzz::Arrel() / "guio.txt";
    fuzz::EscriuFitxer(cami, fuzz::Text(dades, mida));
    setenv("ORVALIS_IU", ("guio:" + cami.string()).c_str(), 1);
    ReiniciaIU();
    int pendents = DonaEntradesPendentsGuio();
    VX_COMPROVA(pendents >= 0, std::to_string(pendents));
    static const char* const tipus[] = {"quadre", "dialeg", "carpeta", "fitxer"};
    for (int i = 0; pendents > 0; ++i) {
        const EntradaGuio* e = TreuEntradaGuio(tipus[i % 4], "a text shown\nwith two lines 100%");
        if (!e)
            break;
        VX_COMPROVA(DonaEntradesPendentsGuio() == pendents - 1, "an entry was given twice");
        --pendents;
        // What an entry expects must match a text made of what it says.
        if (!e->text.empty() && e->text[0] != '@')
            VX_COMPROVA(CoincideixTextGuio(e->text, "x" + e->text + "y"), e->text);
        CoincideixTextGuio(e->text, e->resposta + e->text);
        DonaRespostaGuio(e->resposta);
    }
    setenv("ORVALIS_IU", "defecte", 1);
    ReiniciaIU();
    return 0;
}
