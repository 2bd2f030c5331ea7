/*
 * Resolves the libpng entry points into a static table once per process and gives callers that
 * table or null.
 */
#include "imatges/biblioteca_png.h"

#include "general/biblioteca_sistema.h"
#include "missatges/general.h"

VX_DECLARA_CARREGA_BIBLIOTECA("png", "PNG images", "recommended", VX_PNG_SONAME);

const FuncionsPNG* BibliotecaPNG()
{
    static FuncionsPNG f;
    static const bool carregada = CarregaBibliotecaSistemaOAvisa(
        VX_PNG_SONAME, msg::No_puc_carregar_s_imatges_png_s, [](void* b, std::string& error) {
            bool be = true;
// For sig_cmp this looks up "png_sig_cmp" and stores it in f.sig_cmp.
#define VX_RESOL_FUNCIO_PNG(nom) be = be && ResolFuncio(b, "png_" #nom, f.nom, error);
            VX_FUNCIONS_PNG(VX_RESOL_FUNCIO_PNG)
#undef VX_RESOL_FUNCIO_PNG
            return be;
        });
    return carregada ? &f : nullptr;
}
