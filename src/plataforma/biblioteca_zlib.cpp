/*
 * Loads zlib on first demand and hands out its functions as one table. Both public functions go
 * through the same cached result, so whichever is called first triggers the load.
 */
#include "plataforma/biblioteca_zlib.h"

#include "missatges/general.h"
#include "plataforma/biblioteques.h"
#include "plataforma/cataleg.h"

VX_DECLARA_CARREGA_BIBLIOTECA("zlib", "VXZ packages and compressed data", "required", VX_ZLIB_SONAME);

namespace {

struct CarregaZlib {
    FuncionsZlib funcions;
    bool carregada = false;
    std::string error;  // the system's reason (1252)
};

const CarregaZlib& Carrega()
{
    // Initialisation of a local static runs once even when threads arrive together, and a failure
    // is cached like a success.
    static const CarregaZlib carrega = [] {
        CarregaZlib c;
        FuncionsZlib& f = c.funcions;
        void* b = CarregaBibliotecaSistema(VX_ZLIB_SONAME, c.error);
        // Stops at the first failure, so the error text keeps that step's reason. Pointers
        // resolved before it stay hidden, since BibliotecaZlib then returns null.
        c.carregada = b && ResolFuncio(b, "crc32", f.crc32, c.error) &&
                      ResolFuncio(b, "inflateInit2_", f.inflateInit2_, c.error) &&
                      ResolFuncio(b, "inflate", f.inflate, c.error) &&
                      ResolFuncio(b, "inflateReset", f.inflateReset, c.error) &&
                      ResolFuncio(b, "inflateEnd", f.inflateEnd, c.error);
        if (!c.carregada)
            AlliberaBiblioteca(b);
        return c;
    }();
    return carrega;
}

}  // namespace

const FuncionsZlib* BibliotecaZlib()
{
    const CarregaZlib& c = Carrega();
    return c.carregada ? &c.funcions : nullptr;
}

std::string TextErrorBibliotecaZlib()
{
    return FormataMissatgeCataleg(msg::No_puc_carregar_s_compressio_s, VX_ZLIB_SONAME, Carrega().error.c_str());
}
