#include "imatges/biblioteca_png.h"

#include <string>

#include "general/missatge.h"
#include "general/text.h"
#include "missatges/general.h"
#include "plataforma/biblioteques.h"

const FuncionsPNG* BibliotecaPNG()
{
    static const FuncionsPNG* const funcions = []() -> const FuncionsPNG* {
        static FuncionsPNG f;
        std::string error;
        void* b = CarregaBibliotecaSistema(VX_PNG_SONAME, error);
        bool be = b != nullptr;
#define VX_RESOL_FUNCIO_PNG(nom) be = be && ResolFuncio(b, "png_" #nom, f.nom, error);
        VX_FUNCIONS_PNG(VX_RESOL_FUNCIO_PNG)
#undef VX_RESOL_FUNCIO_PNG
        if (be)
            return &f;
        AlliberaBiblioteca(b);
        MostraMissatgeError(FormataStb(msg::No_puc_carregar_s_imatges_png_s, VX_PNG_SONAME, error.c_str()));
        return nullptr;
    }();
    return funcions;
}
