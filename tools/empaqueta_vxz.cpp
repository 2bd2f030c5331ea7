// The VXZ packer: makes the installer's bootstrap package and test packages.
#include <string>
#include <vector>

#include "paquet_escriptor.h"
#include "sense_memoria_eina.h"

namespace {

int Principal(int argc, char** argv)
{
    return ExecutaEmpaquetador(std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace

int main(int argc, char** argv)
{
    return ExecutaEina("empaqueta_vxz", [&] { return Principal(argc, argv); });
}
