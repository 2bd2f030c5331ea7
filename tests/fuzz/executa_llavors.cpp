// The fuzz targets without libFuzzer, all in one program: feeds the chosen
// target the empty input, then every file given (folders: every file below
// them, in name order) once each. Built with the sanitizers, it makes the
// seeds of each target a test: a finding aborts the run, as under libFuzzer.
// Usage: executa_llavors TARGET [FILE_OR_FOLDER...]   (a folder that does not exist is skipped)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Each target's entry point, renamed at its compilation (see CMakeLists.txt).
#define VX_OBJECTIU_FUZZ(nom) extern "C" int VxFuzz_##nom(const uint8_t* dades, size_t mida);
#include "objectius_fuzz.inc"
#undef VX_OBJECTIU_FUZZ

namespace {

using EntradaFuzz = int (*)(const uint8_t* dades, size_t mida);

struct ObjectiuFuzz {
    const char* nom;
    EntradaFuzz entrada;
};

const ObjectiuFuzz objectius[] = {
#define VX_OBJECTIU_FUZZ(nom) {#nom, VxFuzz_##nom},
#include "objectius_fuzz.inc"
#undef VX_OBJECTIU_FUZZ
};

namespace fs = std::filesystem;

std::vector<fs::path> Llavors(int argc, char** argv)
{
    std::vector<fs::path> fitxers;
    for (int i = 1; i < argc; ++i) {
        const fs::path cami = argv[i];
        std::error_code ec;
        if (fs::is_directory(cami, ec)) {
            std::vector<fs::path> carpeta;
            for (auto f = fs::recursive_directory_iterator(cami, ec); !ec && f != fs::recursive_directory_iterator();
                 f.increment(ec))
                if (f->is_regular_file(ec))
                    carpeta.push_back(f->path());
            std::sort(carpeta.begin(), carpeta.end());
            fitxers.insert(fitxers.end(), carpeta.begin(), carpeta.end());
        } else if (fs::exists(cami, ec)) {
            fitxers.push_back(cami);
        }
    }
    return fitxers;
}

// The input in a buffer of exactly its size, so that a read past its end is
// seen by AddressSanitizer.
void Executa(EntradaFuzz objectiu, const std::string& bytes)
{
    std::unique_ptr<uint8_t[]> dades(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), dades.get());
    objectiu(dades.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    const ObjectiuFuzz* objectiu = nullptr;
    for (const ObjectiuFuzz& o : objectius)
        if (argc > 1 && std::strcmp(argv[1], o.nom) == 0)
            objectiu = &o;
    if (!objectiu) {
        std::fprintf(stderr, "usage: executa_llavors TARGET [FILE_OR_FOLDER...]\ntargets:");
        for (const ObjectiuFuzz& o : objectius)
            std::fprintf(stderr, " %s", o.nom);
        std::fprintf(stderr, "\n");
        return 2;
    }
    Executa(objectiu->entrada, "");
    const std::vector<fs::path> fitxers = Llavors(argc - 1, argv + 1);
    for (const fs::path& f : fitxers) {
        // Named before it runs: the last name printed is the input of a finding.
        std::fprintf(stderr, "%s\n", f.c_str());
        std::ifstream entrada(f, std::ios::binary);
        Executa(objectiu->entrada, std::string(std::istreambuf_iterator<char>(entrada), {}));
    }
    std::fprintf(stderr, "%zu seeds and the empty input ran\n", fitxers.size());
    return 0;
}
