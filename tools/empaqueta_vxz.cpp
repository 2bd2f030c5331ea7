// The VXZ packer: makes the installer's bootstrap package and test packages.
#include <string>
#include <vector>

#include "paquet_escriptor.h"

int main(int argc, char** argv)
{
    return ExecutaEmpaquetador(std::vector<std::string>(argv + 1, argv + argc));
}
