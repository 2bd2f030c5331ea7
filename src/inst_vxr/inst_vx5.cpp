// The installer program.
#include <cstdio>
#include <string>

#include "general/missatge.h"
#include "general/stb.h"

int main(int, char**)
{
    return 0;
}
