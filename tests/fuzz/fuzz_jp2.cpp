// JPEG 2000 files on any bytes through the decoding layer (byte 0 chooses a
// bare codestream or JP2 boxes): an image that opens has a size, bands and a
// sample type; its rows, read in blocks, are as many as it has and then no
// more, and equal the image read whole; its description has its size; its
// metadata text is made. Memory stays within what the layer bounds.
#include <memory>
#include <algorithm>
#include <vector>

#include "docrel/metadata.h"
#include "dbf/bandes.h"
#include "fuzz_comu.h"
#include "imatges/mrsid.h"

namespace {

// Images past this many samples are only opened and described.
constexpr uint64_t MAX_MOSTRES = 1 << 18;

struct Tanca {
    void operator()(ImatgeMrSID* im) const { TancaImatgeMrSID(im); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    fuzz::PosaCapaDescodificacio();
    if (mida < 1)
        return 0;
    const std::string nom = (dades[0] & 1) ? "i.jp2" : "i.j2c";
    fuzz::EscriuFitxer(fuzz::Arrel() / "drive_c" / nom, fuzz::Text(dades + 1, mida - 1));
    const std::string programa = "c:\\" + nom;

    std::unique_ptr<ImatgeMrSID, Tanca> im(ObreImatgeMrSID(programa, IMATGE_SEGONS_EXTENSIO));
    if (!im)
        return 0;
    const uint32_t bytes = DonaBytesPerMostraMrSID(im->TipusMostra);
    VX_COMPROVA(im->Amplada > 0 && im->Alcada > 0 && im->NBandes > 0, std::to_string(im->Amplada));
    VX_COMPROVA(bytes > 0, std::to_string(im->TipusMostra));
    VX_COMPROVA(FormataMetaDadesMrSID(programa, 0).has_value(), "no metadata text");
    std::unique_ptr<MetaDadesCapa> md;
    if (CreaMetaDadesRasterDeMrSID(programa, IMATGE_SEGONS_EXTENSIO, md) == 0) {
        VX_COMPROVA(md && DonaConjuntBandes(*md), "a description without bands");
        for (const DescriptorBanda& b : ConjuntBandesDe(*md).Bandes)
            VX_COMPROVA(b.Columnes == static_cast<int32_t>(im->Amplada) && b.Files == static_cast<int32_t>(im->Alcada),
                        std::to_string(b.Columnes) + " x " + std::to_string(b.Files));
    }

    const uint64_t mostres = uint64_t{im->Amplada} * im->Alcada * im->NBandes;
    if (mostres > MAX_MOSTRES)
        return 0;
    std::unique_ptr<BuffersBandesMrSID> sencera = CreaBuffersBandesMrSID(im.get(), im->Amplada, im->Alcada);
    VX_COMPROVA(sencera, "no buffers for a small image");
    const bool llegida = LlegeixImatgeMrSID(im.get(), sencera->Punters()) == 0;

    const size_t fila = size_t{im->Amplada} * bytes;
    std::vector<std::vector<unsigned char>> bandes(im->NBandes, std::vector<unsigned char>(fila));
    std::vector<unsigned char*> files;
    for (auto& b : bandes)
        files.push_back(b.data());
    uint32_t y = 0;
    bool iguals = true;
    // A few blocks are enough to check the blocks against the whole image;
    // blocks of 3 rows would decode a tall single tile hundreds of times.
    const uint32_t files_bloc = std::max<uint32_t>(3, (im->Alcada + 7) / 8);
    if (PreparaBlocFilesMrSID(im.get(), files_bloc) == 0)
        for (; y <= im->Alcada && LlegeixFilaMrSID(im.get(), files.data()) == 0; ++y)
            for (uint16_t b = 0; b < im->NBandes && y < im->Alcada; ++b)
                iguals = iguals && std::equal(bandes[b].begin(), bandes[b].end(), sencera->Bandes[b] + y * fila);
    VX_COMPROVA(y <= im->Alcada, "rows past the image");
    if (llegida && y == im->Alcada)
        VX_COMPROVA(iguals, "rows read in blocks differ from the image read whole");
    return 0;
}
