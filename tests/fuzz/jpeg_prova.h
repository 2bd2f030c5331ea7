// A small JPEG the fuzz targets put beside their inputs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_comu.h"
#include "imatges/jpeg_vx.h"

namespace fuzz {

// A 4 x 3 colour JPEG, made once.
inline const std::string& JPEG()
{
    // The lambda runs on the first call and its result is kept for the rest of the process, so the
    // file is written and removed once and later calls share the same string.
    static const std::string bytes = [] {
        const std::filesystem::path cami = fuzz::Arrel() / "foto.jpg";
        if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
            if (EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, "foto.jpg", 3, 90, 4, 3)) {
                // One array per colour plane, four samples wide; the loop below writes these same
                // three planes for each of the 3 rows.
                uint8_t fila[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
                PlansFila plans;
                for (int k = 0; k < 3; ++k)
                    plans.Pla[k] = fila[k];
                for (int y = 0; y < 3; ++y)
                    EscriuFilaJPEG(e, plans);
                TancaEscriptorFilesJPEG(e);
            }
            std::fclose(f);
        }
        // Read after fclose, which flushes what stdio still buffers.
        std::string b = fuzz::LlegeixFitxer(cami);
        std::filesystem::remove(cami);
        return b;
    }();
    return bytes;
}

}  // namespace fuzz
