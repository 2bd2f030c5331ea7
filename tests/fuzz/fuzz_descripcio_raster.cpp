// The description raster_img and remostreja take from the REL beside a
// raster (capa.img: capaI.rel), on any REL text (byte 0, bit 0: the data
// file named in upper case): a description gives a size of at least one
// cell and an envelope only when it is a usable one; asking again answers
// the same, and asking writes nothing.
#include <cstring>

#include "base/cadenes.h"
#include "docrel/descripcio_raster.h"
#include "fuzz_comu.h"

namespace fs = std::filesystem;

namespace {

bool Iguals(const std::optional<DescripcioRaster>& a, const std::optional<DescripcioRaster>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    auto env_iguals = [](const std::optional<Envolupant>& x, const std::optional<Envolupant>& y) {
        return x.has_value() == y.has_value() && (!x || std::memcmp(&*x, &*y, sizeof(Envolupant)) == 0);
    };
    auto nodata_iguals = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x.has_value() == y.has_value() && (!x || std::memcmp(&*x, &*y, sizeof(double)) == 0);
    };
    return a->columnes == b->columnes && a->files == b->files && env_iguals(a->env, b->env) && a->tipus == b->tipus &&
           nodata_iguals(a->nodata, b->nodata) && a->sistema == b->sistema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const std::string rel = fuzz::Text(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "e");
    fuzz::EscriuFitxer(carpeta / "capaI.rel", rel);
    fuzz::EscriuFitxer(carpeta / "capa.img", std::string(16, '\0'));
    // A REL with repeated sections or keys is written back merged by the INI
    // cache, whoever reads it: compared in its merged form.
    fuzz::NormalitzaINI("c:\\e\\capaI.rel");
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);
    const std::string nom = (dades[0] & 1) ? "c:\\e\\CAPA.IMG" : "c:\\e\\capa.img";

    const std::optional<DescripcioRaster> d = DescripcioRasterDeREL(nom);
    if (d) {
        VX_COMPROVA(d->columnes > 0 && d->files > 0, std::to_string(d->columnes) + " x " + std::to_string(d->files));
        if (d->env)
            VX_COMPROVA(d->env->MinX < d->env->MaxX && d->env->MinY < d->env->MaxY && d->env->MaxX < 1e299 &&
                            d->env->MaxY < 1e299,
                        FormataCadena("%.17g %.17g %.17g %.17g", d->env->MinX, d->env->MaxX, d->env->MinY,
                                      d->env->MaxY));
    }
    BuidaCauINI();
    VX_COMPROVA(Iguals(DescripcioRasterDeREL(nom), d), "asked again, answered otherwise");
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "asking changed the folder: " + fuzz::Diferencies(abans, despres));
    return 0;
}
