// A temporary system root for tests: ORVALIS_SISTEMA points at a fresh folder
// for the life of the fixture, and every process-wide state is reset.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class SistemaProva : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Linux path of the temporary system root.
    const std::filesystem::path& Arrel() const { return arrel_; }
    // Writes a file (bytes as given) under the root, making its folders.
    void EscriuFitxer(const std::filesystem::path& relatiu, const std::string& contingut) const;
    static std::string LlegeixFitxer(const std::filesystem::path& cami);

    // Folder of the built programs and catalogues.
    static std::string DirectoriBinaris();

private:
    std::filesystem::path arrel_;
};
