// Fixture of the documentation-file tests: files under c:\doc of a temporary
// system, English messages, boxes answered by their defaults and written to a
// transcript, text files in ANSI unless a test says otherwise.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "docrel/docdvc.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

class ProvaDocDvc : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        std::filesystem::create_directories(Arrel() / "drive_c" / "doc");
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
        ReiniciaDocDvc();
        PosaJocsCaracPerDefecte("1252", "1252");
    }
    void TearDown() override
    {
        ReiniciaDocDvc();
        ReiniciaConversorsJocCarac();
        ReiniciaCauINI();
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    static std::string Nom(const std::string& nom) { return "c:\\doc\\" + nom; }
    std::filesystem::path Cami(const std::string& nom) const { return Arrel() / "drive_c" / "doc" / nom; }
    void Posa(const std::string& nom, const std::string& contingut) const { EscriuFitxer(Cami(nom), contingut); }
    std::string Llegeix(const std::string& nom) const { return LlegeixFitxer(Cami(nom)); }
    // The lines joined by CR LF, with a final one.
    static std::string Linies(const std::vector<std::string>& linies)
    {
        std::string text;
        for (const std::string& l : linies)
            text += l + "\r\n";
        return text;
    }
    // The text of the one box shown since the last call (fails otherwise).
    std::string UnQuadre() const
    {
        const std::vector<std::string> textos = TextsQuadres();
        EXPECT_EQ(textos.size(), 1u);
        return textos.empty() ? std::string() : textos.back();
    }
};

// The lines of a good raster documentation file, "byte" 10 x 5.
inline std::vector<std::string> LiniesDocRaster()
{
    return {"file title  : Land cover",
            "data type   : byte",
            "file type   : binary",
            "columns     : 10",
            "rows        : 5",
            "ref. system : UTM-31N-RI/VOR",
            "ref. units  : m",
            "unit dist.  : 1.000000",
            "min. X      : 400000",
            "max. X      : 400100",
            "min. Y      : 4600000",
            "max. Y      : 4600050",
            "pos'n error : unknown",
            "resolution  : 10",
            "min. value  : 0",
            "max. value  : 255",
            "value units : classes",
            "value error : unknown",
            "flag value  : 255",
            "flag def'n  : no data",
            "legend cats : 2",
            "category  0 : water",
            "category  1 : forest",
            "comment     : first comment"};
}
