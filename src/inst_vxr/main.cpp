// Program entry: hands the command line to the installer.
#include <malloc.h>

#include "inst_vxr/execucio.h"
#include "inst_vxr/inst_vx5.h"

namespace {

// The run's signal handlers are in place from the program's first moment,
// before any library or static object of it is set up: a signal then ends
// the run as Cancel does, with its closing line and exit code, rather than
// ending the process before its handlers were there. Only the kernel's
// loading of the program and the dynamic linker's work come before this
// (and, in a sanitizer build, the sanitizer's own start).
void InstalaGestorsAlComencar(int, char**, char**) { InstalaGestorsSenyals(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const GestorsAlComencar)(int, char**, char**) =
    InstalaGestorsAlComencar;

}  // namespace

int main(int argc, char** argv)
{
    // Blocks past 512 KB (a package's directory, the lists of a batch) are
    // mapped alone and go back to the system when freed; smaller ones, an
    // entry's data among them (at most 256 KB is held in memory), come from
    // the heap and are reused from one entry to the next. Left to itself the
    // allocator raises this threshold past every large block freed, and later
    // ones then settle in the heap and the writer threads' arenas, where they
    // stay: a package of 100,000 files would hold some 6 MB more.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    return ExecutaInstalador(argc, argv);
}
