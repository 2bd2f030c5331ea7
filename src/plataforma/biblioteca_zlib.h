// zlib, loaded at its first use (a package's deflated entry or its CRC, a
// painted window's CRC): a tool that reads no package does not map it at
// every start. The header's types are those of the library the build found,
// loaded by the name the system's loader knows it by (VX_ZLIB_SONAME).
#pragma once
#include <zlib.h>

#include <string>

struct FuncionsZlib {
    decltype(&::crc32) crc32 = nullptr;
    decltype(&::inflateInit2_) inflateInit2_ = nullptr;  // inflateInit2 is a macro over it
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateReset) inflateReset = nullptr;
    decltype(&::inflateEnd) inflateEnd = nullptr;
};

// Loaded once per process (never unloaded); null when it cannot be. A later
// call tries no more.
const FuncionsZlib* BibliotecaZlib();
// Why it could not be loaded: the catalogue's message 9925 with the library's
// name and the system's reason (empty without a catalogue).
std::string TextErrorBibliotecaZlib();
