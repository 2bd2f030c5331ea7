// A temporary system root for tests: ORVALIS_SISTEMA points at a fresh folder
// for the life of the fixture, and every process-wide state is reset.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Puts the process-wide state of every module, from the installer down to the
// platform, back to what a fresh process has. The fixture below calls it
// before and after each test; a test that needs a fresh start midway calls it too.
void ReiniciaEstatProces();

// New files of the replacement routine left anywhere below a folder.
std::vector<std::filesystem::path> FitxersProvisionalsSota(const std::filesystem::path& arrel);

// Makes a new system root at the folder in a child process that is killed
// (by the replacement routine's hook) just as sistema.ini takes its name,
// before the rest of the root is made: what a run killed on its first use
// leaves. True when the child was killed so.
bool MataPrimerUsArrel(const std::filesystem::path& arrel);

// Everything below a folder, links not followed: each name (relative to the
// folder) with its kind and mode, size, modification time and, for a file, its
// bytes. Two snapshots are equal when nothing below the folder changed.
std::map<std::string, std::string> InstantaniaCarpeta(const std::filesystem::path& arrel);

// A file's bytes ("" when it cannot be read), read in one stream copy: a
// character at a time costs seconds for a few megabytes under the sanitizers.
std::string LlegeixBytes(const std::filesystem::path& cami);

// Bytes that do not compress, the same for the same seed.
std::string BytesAleatoris(size_t mida, uint32_t llavor);

// The seed of a test's random choices: PROVA_LLAVOR when it is set, to replay
// a run, else a fresh one; LlavorPerReproduir says how to replay it (for a
// failure's trace).
uint32_t LlavorProva();
std::string LlavorPerReproduir(uint32_t llavor);

class SistemaProva : public ::testing::Test {
public:
    // Folder of the built programs and catalogues: VX_BIN_DIR of the
    // environment (CI gives the optimised build's to some rows), or the build's.
    static std::string DirectoriBinaris();

protected:
    void SetUp() override;
    void TearDown() override;

    // Linux path of the temporary system root.
    const std::filesystem::path& Arrel() const { return arrel_; }
    // Writes a file (bytes as given) under the root, making its folders; the
    // INI cache forgets any copy of it.
    void EscriuFitxer(const std::filesystem::path& relatiu, const std::string& contingut) const;
    static std::string LlegeixFitxer(const std::filesystem::path& cami);

    // Boxes and dialogs answered by a script under the root (one the script
    // does not expect is a failure), or each by its default.
    void UsaGuio(const std::string& contingut, const std::string& nom = "guio.txt") const;
    static void UsaDefecte();
    // Every box and dialog shown was one the script expected, and none it
    // expected is missing.
    static void ComprovaGuioAcabat();

    // A transcript of all that is shown, in a file under the root; "" before
    // anything was shown.
    void UsaTranscripcio(const std::string& nom = "transcripcio.txt") const;
    std::string Transcripcio(const std::string& nom = "transcripcio.txt") const;
    // The texts of the boxes in the transcript so far (UTF-8, the lines of a
    // text joined by "\n"); the transcript is emptied.
    std::vector<std::string> TextsQuadres() const;
    // How many boxes the transcript holds.
    int Quadres() const;

    // Writes sistema.ini, or replaces texts in it, and has it read again.
    void EscriuSistemaIni(const std::string& text) const;
    void CanviaSistemaIni(const std::vector<std::pair<std::string, std::string>>& canvis) const;

    // Puts the name hooks below in place (reset with the fixture).
    static void UsaGanxosXaY();

private:
    std::filesystem::path arrel_;
};

// The same with files under drive C:, named as the program names them.
class ProvaUnitatC : public SistemaProva {
protected:
    // "C:\rel", and the Linux path it stands for (either separator).
    static std::string C(const std::string& relatiu) { return "C:\\" + relatiu; }
    std::filesystem::path L(std::string relatiu) const;

    // Writes a file, making its folders, with a modification time when one is given.
    void Escriu(const std::string& relatiu, const std::string& contingut, std::time_t hora = 0) const;
    std::string Llegeix(const std::string& relatiu) const { return LlegeixFitxer(L(relatiu)); }
    bool Existeix(const std::string& relatiu) const { return std::filesystem::exists(L(relatiu)); }
    void PosaHora(const std::string& relatiu, std::time_t segons) const;
    std::time_t Hora(const std::string& relatiu) const;
};

// A local clock time as the system keeps it.
std::time_t HoraLocal(int any, int mes, int dia, int hora, int minut, int segon);

// Name hooks that tell the program's names from the system's: 'X' in a
// program's name is 'Y' on disk.
std::string& XaY(std::string& s);
std::string& YaX(std::string& s);
