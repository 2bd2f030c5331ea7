// Program entry: hands the command line to the installer.
#include "inst_vxr/inst_vx5.h"

int main(int argc, char** argv)
{
    return ExecutaInstalador(argc, argv);
}
