// Bitmaps on any bytes: a header that passes the check places every row of
// pixels inside the block, and a BMP file that loads gives a picture whose
// bits and colour table lie inside it.
#include <span>

#include "fuzz_comu.h"
#include "general/portada.h"
#include "plataforma/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::span<const uint8_t> bloc(dades, mida);
    DescripcioDIB d;
    if (DescriuDIB(bloc, d) == ErrorDIB::cap) {
        VX_COMPROVA(d.amplada >= 1 && d.amplada <= 32767, std::to_string(d.amplada));
        const int64_t alcada = d.alcada < 0 ? -d.alcada : d.alcada;
        VX_COMPROVA(alcada >= 1 && alcada <= 32767, std::to_string(d.alcada));
        VX_COMPROVA(d.colors_taula <= 256, std::to_string(d.colors_taula));
        VX_COMPROVA(d.bytes_fila % 4 == 0 && d.bytes_fila * 8 >= static_cast<uint64_t>(d.amplada) * d.bits_per_pixel,
                    std::to_string(d.bytes_fila));
        VX_COMPROVA(d.mida_bits >= d.bytes_fila * static_cast<uint64_t>(alcada), std::to_string(d.mida_bits));
        VX_COMPROVA(d.desplacament_bits + d.bytes_fila * static_cast<uint64_t>(alcada) <= mida, "rows past the block");
    }

    // The cover picture is read from a file: a BMP file header, then the block.
    const std::filesystem::path cami = fuzz::Arrel() / "drive_c" / "portada.bmp";
    fuzz::EscriuFitxer(cami, fuzz::Text(dades, mida));
    std::optional<BlocDIB> imatge = CarregaFitxerBMP("C:\\portada.bmp");
    if (imatge) {
        const uint8_t* bits = DonaBitsDIB(*imatge);
        VX_COMPROVA(!bits || (bits >= imatge->data() && bits <= imatge->data() + imatge->size()), "bits outside");
        PaletaLogica paleta;
        OmplePaletaDIB(&*imatge, paleta);
        VX_COMPROVA(paleta.nombre_entrades <= MAX_ENTRADES_PALETA, std::to_string(paleta.nombre_entrades));
    }
    return 0;
}
