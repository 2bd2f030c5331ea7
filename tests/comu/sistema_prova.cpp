#include "comu/sistema_prova.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "plataforma/registre_plataforma.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

void SistemaProva::SetUp()
{
    std::string plantilla = (fs::temp_directory_path() / "vx_prova_XXXXXX").string();
    char* creat = mkdtemp(plantilla.data());
    ASSERT_NE(creat, nullptr);
    arrel_ = creat;
    setenv("ORVALIS_SISTEMA", arrel_.c_str(), 1);
    setenv("ORVALIS_IU", "defecte", 1);
    unsetenv("ORVALIS_TRANSCRIPCIO");
    ReiniciaSistema();
    ReiniciaRegistre();
    ReiniciaCauINI();
    ReiniciaConversorsJocCarac();
    ReiniciaMissatges();
}

void SistemaProva::TearDown()
{
    ReiniciaCauINI();
    FinalitzaStb();
    ReiniciaMissatges();
    ReiniciaConversorsJocCarac();
    ReiniciaRegistre();
    ReiniciaSistema();
    std::error_code ec;
    fs::remove_all(arrel_, ec);
    unsetenv("ORVALIS_SISTEMA");
}

void SistemaProva::EscriuFitxer(const fs::path& relatiu, const std::string& contingut) const
{
    fs::path cami = arrel_ / relatiu;
    fs::create_directories(cami.parent_path());
    std::ofstream f(cami, std::ios::binary);
    f << contingut;
}

std::string SistemaProva::LlegeixFitxer(const fs::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string SistemaProva::DirectoriBinaris()
{
    const char* e = std::getenv("VX_BIN_DIR");
    return e ? e : VX_BIN_DIR;
}
