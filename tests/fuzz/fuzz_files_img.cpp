// Raster rows on any bytes (byte 0 the cell type, byte 1 the columns, byte 2
// the rows, the rest the file): every row read stays inside its buffer and
// leaves the file inside the file; a row read and written again (run-length
// rows re-encoded) reads back the same; the table of row starts, row index
// or not, lies inside the file for run-length rows.
#include <cstring>
#include <vector>

#include "fuzz_comu.h"
#include "raster/dudode.h"

namespace {

const TipusCellaIMG tipus_cella[] = {IMG_BIT,       IMG_BYTE,        IMG_INTEGER,    IMG_LONG,
                                     IMG_REAL,      IMG_DOUBLE,      IMG_BYTE_RLE,   IMG_INTEGER_RLE,
                                     IMG_LONG_RLE,  IMG_REAL_RLE,    IMG_DOUBLE_RLE, IMG_BIT_ANTIC};

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

Fitxer Obre(const std::filesystem::path& cami, const char* mode) { return Fitxer(std::fopen(cami.c_str(), mode), std::fclose); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 3)
        return 0;
    const TipusCellaIMG tipus = tipus_cella[dades[0] % std::size(tipus_cella)];
    const int32_t columnes = 1 + dades[1] % 64;
    const int32_t files = 1 + dades[2] % 16;
    const std::string contingut = fuzz::Text(dades + 3, mida - 3);
    const std::filesystem::path cami = fuzz::Arrel() / "f.img";
    fuzz::EscriuFitxer(cami, contingut);
    const long mida_fitxer = static_cast<long>(contingut.size());

    const uint32_t mida_bit = static_cast<uint32_t>((columnes + 7) / 8);
    const unsigned w = DonaBytesValorIMG(tipus);
    const size_t mida_fila = tipus == IMG_BIT ? mida_bit : static_cast<size_t>(columnes) * w;

    Fitxer f = Obre(cami, "rb");
    if (!f)
        return 0;
    if (mida_fila > 0) {
        std::vector<uint8_t> fila(mida_fila);
        std::vector<double> valors(static_cast<size_t>(columnes));
        for (int32_t y = 0; y < files; ++y) {
            const long abans = std::ftell(f.get());
            if (LlegeixFilaIMG(f.get(), fila.data(), columnes, tipus, mida_bit, w, 0) != 0)
                break;
            const long despres = std::ftell(f.get());
            VX_COMPROVA(despres > abans && despres <= mida_fitxer, std::to_string(despres));

            // Written again and read back: the same cells.
            const std::filesystem::path copia = fuzz::Arrel() / "c.img";
            Fitxer g = Obre(copia, "w+b");
            VX_COMPROVA(EscriuFilaIMG(g.get(), fila.data(), 1, columnes, tipus, mida_bit, w) == 0, "write");
            std::rewind(g.get());
            std::vector<uint8_t> altra(mida_fila);
            VX_COMPROVA(LlegeixFilaIMG(g.get(), altra.data(), columnes, tipus, mida_bit, w, 0) == 0, "read back");
            VX_COMPROVA(std::memcmp(altra.data(), fila.data(), mida_fila) == 0, "row read back differs");

            // The same row as doubles.
            std::fseek(f.get(), abans, SEEK_SET);
            VX_COMPROVA(LlegeixFilaIMGDouble(f.get(), valors.data(), columnes, tipus, mida_bit) == 0, "doubles");
            VX_COMPROVA(std::ftell(f.get()) == despres, "doubles end elsewhere");
        }
    }

    std::rewind(f.get());
    if (auto d = DonaDesplacamentsFilesIMG(f.get(), columnes, files, tipus, mida_bit, w)) {
        VX_COMPROVA(d->size() == static_cast<size_t>(files) + 1, std::to_string(d->size()));
        // The order of the starts a row index gives is not checked by the
        // reader (reported), only that they lie inside the file.
        for (int32_t y = 0; y < files; ++y) {
            const int64_t inici = (*d)[static_cast<size_t>(y)];
            VX_COMPROVA(inici >= 0, std::to_string(inici));
            if (EsTipusCellaRLE(tipus))
                VX_COMPROVA(inici <= mida_fitxer, std::to_string(inici));
        }
    }
    std::rewind(f.get());
    for (int32_t n = 0; n < files; ++n) {
        if (PosicionaFilaIMG(f.get(), columnes, files, tipus, mida_bit, w, n) != 0)
            break;
        const long on = std::ftell(f.get());
        if (EsTipusCellaRLE(tipus))
            VX_COMPROVA(on >= 0 && on <= mida_fitxer, std::to_string(on));
    }
    DetectaIndexFilesIMG(f.get(), files);
    return 0;
}
