// Preloaded, after the sanitizer's runtime, into a program that a test runs
// under the sanitizers: the program's heap is counted from its start (see
// comptador_heap.h), its peak in bytes written at exit into the file that
// VX_PIC_MEMORIA names, and VX_LIMIT_MEMORIA bytes are its limit.
#include <cstdlib>

#include "comptador_heap.h"

namespace {

__attribute__((constructor)) void IniciaComptador()
{
    const char* limit = std::getenv("VX_LIMIT_MEMORIA");
    comptador_heap::Comenca(limit ? std::atoll(limit) : 0, std::getenv("VX_PIC_MEMORIA"));
    std::atexit(comptador_heap::EscriuPic);
}

}  // namespace
