#include "plataforma/biblioteca_zlib.h"

#include "missatges/general.h"
#include "plataforma/biblioteques.h"
#include "plataforma/cataleg.h"

namespace {

struct CarregaZlib {
    FuncionsZlib funcions;
    bool carregada = false;
    std::string error;  // the system's reason (1252)
};

template <typename F>
bool Resol(void* biblioteca, const char* nom, F& funcio, std::string& error)
{
    funcio = reinterpret_cast<F>(DonaFuncioBiblioteca(biblioteca, nom, error));
    return funcio != nullptr;
}

const CarregaZlib& Carrega()
{
    static const CarregaZlib carrega = [] {
        CarregaZlib c;
        FuncionsZlib& f = c.funcions;
        void* b = CarregaBibliotecaSistema(VX_ZLIB_SONAME, c.error);
        c.carregada = b && Resol(b, "crc32", f.crc32, c.error) && Resol(b, "inflateInit2_", f.inflateInit2_, c.error) &&
                        Resol(b, "inflate", f.inflate, c.error) && Resol(b, "inflateReset", f.inflateReset, c.error) &&
                        Resol(b, "inflateEnd", f.inflateEnd, c.error);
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
