// The one owning handle of a C stream: the stream is closed when the handle
// goes. A writer closes it itself with TancaFlux to learn whether the close
// (its last flush) worked.
#pragma once
#include <cstdio>
#include <memory>

struct TancadorFlux {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using Flux = std::unique_ptr<std::FILE, TancadorFlux>;

// Closes the stream now: true when it closed cleanly (an empty handle too).
inline bool TancaFlux(Flux& f)
{
    std::FILE* obert = f.release();
    return !obert || std::fclose(obert) == 0;
}
