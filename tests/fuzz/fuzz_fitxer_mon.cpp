// World files on any text (byte 0 chooses a TIFF or a JPEG image, bytes 1 and
// 2 its columns and rows): what is read, written for another image, reads
// back the same cells exactly and the same envelope within the rounding of
// the half cell between edges and centres; the writer makes only that file.
#include <algorithm>
#include <cmath>
#include <limits>

#include "docrel/fitxer_mon.h"
#include "fuzz_comu.h"

namespace {

// The envelope passes through the centres: X - c/2, then + c/2, then - c/2.
bool Proper(double a, double b, double costat)
{
    return a == b || std::fabs(a - b) <= 4 * std::numeric_limits<double>::epsilon() *
                                             std::max({std::fabs(a), std::fabs(b), costat});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 3)
        return 0;
    const bool tif = (dades[0] & 1) == 0;
    const int32_t columnes = dades[1] - 8;
    const int32_t files = dades[2] - 8;
    const std::filesystem::path c = fuzz::Arrel() / "drive_c";
    std::error_code ec;
    std::filesystem::remove_all(c / "d", ec);
    std::filesystem::remove_all(c / "w", ec);
    fuzz::EscriuFitxer(c / "d" / (tif ? "i.tfw" : "i.jgw"), fuzz::Text(dades + 3, mida - 3));
    std::filesystem::create_directories(c / "w");
    const std::string imatge = tif ? "i.tif" : "i.jpg";

    double minx, maxx, miny, maxy, cx, cy;
    if (!LlegeixFitxerMon_TFW("c:\\d\\" + imatge, columnes, files, minx, maxx, miny, maxy, cx, &cy))
        return 0;
    VX_COMPROVA(cx > 0 && cy > 0 && std::isfinite(cx) && std::isfinite(cy), std::to_string(cx));
    VX_COMPROVA(std::isfinite(minx) && std::isfinite(maxy), std::to_string(minx));
    VX_COMPROVA(EscriuFitxerMon_TFW("c:\\w\\" + imatge, std::nullopt, minx, maxy, cx, cy), "read, not written");
    const std::set<std::string> escrits = fuzz::Arbre(c / "w");
    VX_COMPROVA(escrits.size() == 1 && *escrits.begin() == (tif ? "i.TFW" : "i.JGW"),
                "the writer made " + std::to_string(escrits.size()));

    double minx2, maxx2, miny2, maxy2, cx2, cy2;
    VX_COMPROVA(LlegeixFitxerMon_TFW("c:\\w\\" + imatge, columnes, files, minx2, maxx2, miny2, maxy2, cx2, &cy2),
                "written, not read back");
    VX_COMPROVA(cx2 == cx && cy2 == cy, std::to_string(cx2) + " " + std::to_string(cy2));
    VX_COMPROVA(Proper(minx2, minx, cx), std::to_string(minx2) + " for " + std::to_string(minx));
    VX_COMPROVA(Proper(maxy2, maxy, cy), std::to_string(maxy2) + " for " + std::to_string(maxy));
    return 0;
}
