/*
 * Fills one static table of libjpeg function pointers at the first call and hands out its address,
 * or null when loading failed.
 */
#include "imatges/biblioteca_jpeg.h"

#include "general/biblioteca_sistema.h"
#include "missatges/general.h"

VX_DECLARA_CARREGA_BIBLIOTECA("jpeg", "JPEG, GIF and BMP images", "recommended", VX_JPEG_SONAME);

const FuncionsJPEG* BibliotecaJPEG()
{
    static FuncionsJPEG f;
    static const bool carregada = CarregaBibliotecaSistemaOAvisa(
        VX_JPEG_SONAME, msg::No_puc_carregar_s_imatges_jpeg_s, [](void* b, std::string& error) {
            bool be = true;
// The && stops at the first missing symbol, which fails the whole load.
#define VX_RESOL_FUNCIO_JPEG(nom) be = be && ResolFuncio(b, "jpeg_" #nom, f.nom, error);
            VX_FUNCIONS_JPEG(VX_RESOL_FUNCIO_JPEG)
#undef VX_RESOL_FUNCIO_JPEG
            return be;
        });
    return carregada ? &f : nullptr;
}
