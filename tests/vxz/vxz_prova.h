// Shared fixture of the package tests: a temporary system with the English
// catalogue, a transcript of every box, and packages written in code.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "vxz/vxm.h"

#include "paquet_escriptor.h"

// Gives each test its own temporary system, with texts in English, boxes kept in a transcript and
// an empty destination folder. A test fills a PaquetEscriptura with entries from Entrada, writes
// it with EscriuPaquet and passes the returned path to Obre, which gives back the parsed package.
// Paths here are Linux ones until Programa turns them into the program's names. A derived fixture
// that overrides SetUp must call this one first.
class ProvaVXZ : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_vxz.exe", SENSE_STB_PRIVAT), 0);
        // Tests look for English wording in the boxes, such as "outside the destination folder".
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        std::filesystem::create_directories(Arrel() / "desti");
    }
    void TearDown() override
    {
        ReiniciaCauINI();
        SistemaProva::TearDown();
    }

    static std::string Programa(const std::filesystem::path& cami) { return NomLinuxAPrograma(cami.string()); }
    std::filesystem::path Desti() const { return Arrel() / "desti"; }

    std::filesystem::path EscriuBytes(const std::string& nom, const std::string& bytes) const
    {
        EscriuFitxer(nom, bytes);
        return Arrel() / nom;
    }
    std::filesystem::path EscriuPaquet(const std::string& nom, const PaquetEscriptura& p,
                                       DisposicioPaquet* d = nullptr) const
    {
        return EscriuBytes(nom, EscriuPaquetVXZ(p, d));
    }

    // Opens and reads the package file; the file is closed again.
    static PaquetVXZ Obre(const std::filesystem::path& cami)
    {
        // Null stands for a file that did not open as well as for a package that was not read, so
        // callers test the result before using it.
        FILE* f = ObreFitxerPlataforma(Programa(cami), "rb");
        if (!f)
            return nullptr;
        PaquetVXZ p = ObrePaquetVXZ(f);
        std::fclose(f);
        return p;
    }

    // Every file and folder below a folder (relative names), links not followed.
    static std::set<std::string> Arbre(const std::filesystem::path& arrel)
    {
        // An ordered set makes the comparison independent of the order in which the file system
        // lists its entries.
        std::set<std::string> noms;
        for (auto i = std::filesystem::recursive_directory_iterator(arrel); i != std::filesystem::recursive_directory_iterator(); ++i)
            noms.insert(i->path().lexically_relative(arrel).string());
        return noms;
    }

public:
    // The date and time are fixed, so the same path and data give the same entry on each run. The
    // placement type is 1, which refuses absolute paths; a test that needs another type changes
    // the returned entry.
    static EntradaEscriptura Entrada(const std::string& cami, const std::string& dades, uint8_t metode = 8)
    {
        EntradaEscriptura e;
        e.cami = cami;
        e.dades = dades;
        e.metode = metode;
        e.tipus = 1;
        e.data = 20071102;
        e.hora = 10;
        e.minut = 11;
        e.segon2 = 5;
        return e;
    }
};
