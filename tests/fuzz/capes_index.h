// The layers the envelope-index target lists: vector exchange files known by
// their documentation, written into a folder (their list, the seeds' list).
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_comu.h"

namespace fuzz {

inline std::string DocumentacioVector(double min_x, double max_x, double min_y, double max_y)
{
    char extent[256];
    std::snprintf(extent, sizeof extent,
                  "min. X      : %.17g\r\nmax. X      : %.17g\r\nmin. Y      : %.17g\r\nmax. Y      : %.17g\r\n", min_x,
                  max_x, min_y, max_y);
    return "file title  : Roads\r\nid type     : long\r\nfile type   : ascii\r\nobject type : line\r\n"
           "ref. system : UTM\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n" +
           std::string(extent) + "pos'n error : 1\r\nresolution  : 1\r\ncomment     : c\r\n";
}

// Four layers v0 to v3 in sub/ of the folder.
inline void EscriuCapesIndex(const std::filesystem::path& carpeta)
{
    const double y[] = {30, 10, 20, 10};
    for (int i = 0; i < 4; ++i)
        EscriuFitxer(carpeta / "sub" / ("v" + std::to_string(i) + ".dvc"),
                     DocumentacioVector(i, i + 1, y[i], y[i] + 5 * i + 1));
}

inline const char* LLISTA_CAPES_INDEX = "sub\\v0.vec\r\nsub\\v1.vec\r\n\"sub\\v2.vec\"\r\nsub\\v3.vec\r\n";

}  // namespace fuzz
