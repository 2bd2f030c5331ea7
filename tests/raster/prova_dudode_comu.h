// Shared fixture of the raster row tests: the English catalogue, boxes
// answered by default into a transcript, and binary files under the
// temporary root.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "plataforma/noms.h"
#include "raster/dudode.h"

using FitxerProva = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

class ProvaDudode : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    // A file under the root with the bytes given, open for reading and writing.
    FitxerProva Fitxer(const std::string& nom, const std::string& contingut = "") const
    {
        EscriuFitxer(nom, contingut);
        return FitxerProva(std::fopen((Arrel() / nom).c_str(), "r+b"), std::fclose);
    }
    // The program's name of a file under the root.
    std::string Nom(const std::string& nom) const { return NomLinuxAPrograma((Arrel() / nom).string()); }
    std::string Contingut(const std::string& nom) const { return LlegeixFitxer(Arrel() / nom); }

    static std::string Bytes(std::initializer_list<int> b)
    {
        std::string s;
        for (int x : b)
            s.push_back(static_cast<char>(x));
        return s;
    }
    // Everything the file holds.
    static std::string Tot(std::FILE* f)
    {
        std::fflush(f);
        std::fseek(f, 0, SEEK_END);
        const long mida = std::ftell(f);
        std::string s(static_cast<size_t>(mida), '\0');
        std::fseek(f, 0, SEEK_SET);
        if (mida > 0 && std::fread(s.data(), 1, s.size(), f) != s.size())
            s.clear();
        return s;
    }
};

inline const std::string ERROR_LECTURA = "Error reading file.";
inline const std::string CAS_NO_PREVIST = "Case not foreseen.";
inline const std::string BIT_ANTIC =
    "Function not implemented for bit files in old format.\nPlease convert it to bit (new format) using VXCONV.";
