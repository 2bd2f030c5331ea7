// The VXZ packer: makes the installer's bootstrap package and test packages.
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "paquet_escriptor.h"

namespace {

int Principal(int argc, char** argv)
{
    return ExecutaEmpaquetador(std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("empaqueta_vxz", US_EMPAQUETADOR, argc, argv, [&] { return Principal(argc, argv); });
}
