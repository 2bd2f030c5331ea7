#include "plataforma/lot_execucio.h"

#include <algorithm>

#include "plataforma/perfil.h"
#include "plataforma/registre_plataforma.h"

namespace {

struct EstatLotExecucio {
    int oberts = 0;
    // The registry and profile files the run has handed to the batch, and
    // those that failed before they reached it (Linux paths).
    std::vector<std::string> escrits;
    std::vector<std::string> fallits;
};
EstatLotExecucio Execucio;

std::string Carpeta(const std::string& cami)
{
    const size_t tall = cami.rfind('/');
    return tall == std::string::npos ? "." : tall == 0 ? "/" : cami.substr(0, tall);
}

void EscriuPendents()
{
    DesaRegistreExecucio(Execucio.escrits, Execucio.fallits);
    DesaPerfilsExecucio(Execucio.escrits, Execucio.fallits);
}

void Afegeix(std::vector<std::string>& llista, const std::string& cami)
{
    if (std::find(llista.begin(), llista.end(), cami) == llista.end())
        llista.push_back(cami);
}

}  // namespace

LotExecucio::LotExecucio()
{
    lot_.emplace();
    ++Execucio.oberts;
}

LotExecucio::~LotExecucio()
{
    Tanca();
}

int LotExecucio::Tanca()
{
    if (!lot_)
        return fallits_.empty() ? 0 : -1;
    if (Execucio.oberts > 1) {
        // A run inside another: the outer one writes and answers.
        --Execucio.oberts;
        lot_.reset();
        return 0;
    }
    EscriuPendents();
    // The batch names what it could not flush or rename, and a folder it
    // could not flush: either way the file may not be there after a crash.
    std::vector<std::string> del_lot;
    if (lot_->Tanca() != 0)
        del_lot = lot_->Fallits();
    for (const std::string& escrit : Execucio.escrits)
        for (const std::string& fallit : del_lot)
            if (fallit == escrit || fallit == Carpeta(escrit))
                Afegeix(Execucio.fallits, escrit);
    fallits_ = std::move(Execucio.fallits);
    Execucio = EstatLotExecucio{Execucio.oberts - 1, {}, {}};
    lot_.reset();
    return fallits_.empty() ? 0 : -1;
}

bool HiHaLotExecucio()
{
    return Execucio.oberts > 0;
}

void PublicaFitxersExecucio()
{
    if (HiHaLotExecucio())
        EscriuPendents();
    else
        DesaRegistre();
    ConfirmaTotsElsReemplacaments();
}
