// Fixture of the DBF tests: tables under c:\t of a temporary system, English
// messages, a transcript of the boxes shown; and a writer of DBF bytes built
// field by field, for headers the library would never write.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

struct CampProva {
    std::string nom;
    char tipus;
    uint8_t amplada;
    uint8_t decimals = 0;
};

// A dBASE III file: header, descriptors, 0x0D, records (each given without
// its deletion byte unless it begins with '*' or ' ').
struct TaulaProva {
    std::vector<CampProva> camps;
    std::vector<std::string> registres;
    uint8_t codi = 0x58;
    int longitud_capcalera = -1;  // -1: 32 n + 33
    int longitud_registre = -1;   // -1: 1 + the widths
    int64_t nombre_registres = -1;  // -1: the records given
    uint8_t any = 107;

    std::string Bytes() const
    {
        const size_t n = camps.size();
        size_t llarg = 1;
        for (const CampProva& c : camps)
            llarg += c.amplada;
        const uint16_t h = static_cast<uint16_t>(longitud_capcalera < 0 ? 32 * n + 33 : longitud_capcalera);
        const uint16_t l = static_cast<uint16_t>(longitud_registre < 0 ? llarg : longitud_registre);
        const uint32_t nr = static_cast<uint32_t>(nombre_registres < 0 ? registres.size() : nombre_registres);
        std::string s(32, '\0');
        s[0] = 3;
        s[1] = static_cast<char>(any);
        s[2] = 5;
        s[3] = 17;
        for (int i = 0; i < 4; ++i)
            s[4 + i] = static_cast<char>(nr >> (8 * i));
        s[8] = static_cast<char>(h & 0xFF);
        s[9] = static_cast<char>(h >> 8);
        s[10] = static_cast<char>(l & 0xFF);
        s[11] = static_cast<char>(l >> 8);
        s[29] = static_cast<char>(codi);
        for (const CampProva& c : camps) {
            std::string d(32, '\0');
            d.replace(0, c.nom.size(), c.nom);
            d[11] = c.tipus;
            d[16] = static_cast<char>(c.amplada);
            d[17] = static_cast<char>(c.decimals);
            s += d;
        }
        s += '\r';
        if (s.size() < h)
            s.resize(h, '\0');
        else
            s.resize(h);
        for (const std::string& r : registres)
            s += (!r.empty() && (r[0] == '*' || r[0] == ' ')) ? r : " " + r;
        return s;
    }
};

class ProvaDBF : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c" / "t");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    void TearDown() override
    {
        ReiniciaCauINI();
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    static std::string Nom(const std::string& nom) { return "c:\\t\\" + nom; }
    std::filesystem::path Cami(const std::string& nom) const { return Arrel() / "drive_c" / "t" / nom; }
    void Posa(const std::string& nom, const std::string& contingut) const { EscriuFitxer(Cami(nom), contingut); }
    std::string Llegeix(const std::string& nom) const { return LlegeixFitxer(Cami(nom)); }
};
