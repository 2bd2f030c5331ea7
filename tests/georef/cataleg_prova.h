// Catalogue fixtures: small suite's and user's copies made from table texts
// by the build's own generator, in a folder the catalogue looks in first.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "georef/cataleg_sr.h"
#include "georef/georef_prova.h"
#include "georef/unitats_sr.h"
#include "general/missatge.h"

class ProvaCataleg : public ProvaGeoref {
protected:
    void SetUp() override
    {
        ProvaGeoref::SetUp();
        ReiniciaCatalegSistemaReferencia();
        ReiniciaUnitatsSistemaReferencia();
    }
    void TearDown() override
    {
        ReiniciaCatalegSistemaReferencia();
        ReiniciaUnitatsSistemaReferencia();
        DirectoriTreball.reset();
        ProvaGeoref::TearDown();
    }

    // Linux path of the fixture folder.
    std::filesystem::path Carpeta() const { return Arrel() / "cataleg"; }

    // Makes o_NAME.dbf (or, with prefix "u_", the user's copy) from a table
    // text in the generator's form; the fixture folder becomes the
    // alternative folder where the catalogue looks first.
    void Taula(const std::string& nom, const std::string& text, const std::string& prefix = "o_")
    {
        const std::filesystem::path font = Arrel() / "fonts" / (nom + ".tsv");
        EscriuFitxer(std::filesystem::relative(font, Arrel()), text);
        const std::filesystem::path generat = Arrel() / "generat";
        std::filesystem::create_directories(Carpeta());
        std::filesystem::create_directories(generat);
        const ResultatOrdre r =
            ExecutaOrdre({DirectoriBinaris() + "/genera_cataleg_sr", generat.string(), font.string()});
        ASSERT_EQ(r.codi, 0) << nom;
        std::filesystem::rename(generat / ("o_" + nom + ".dbf"), Carpeta() / (prefix + nom + ".dbf"));
        DirectoriTreball = NomLinuxAPrograma(Carpeta().string());
    }
    // An INI copy of valprj.ini in the fixture folder.
    void Valprj(const std::string& text, const std::string& prefix = "o_")
    {
        EscriuFitxer(std::filesystem::relative(Carpeta() / (prefix + "valprj.ini"), Arrel()), text);
        DirectoriTreball = NomLinuxAPrograma(Carpeta().string());
    }
    // A REL file (program form of its path).
    std::string Rel(const std::string& nom, const std::string& text)
    {
        EscriuFitxer(nom, text);
        return NomLinuxAPrograma((Arrel() / nom).string());
    }

    static std::optional<std::string> Valor(int font, const std::string& camp, const std::optional<std::string>& id,
                                            uint32_t indicadors = CATALEG_SISTEMES, int32_t registre = -1,
                                            const std::optional<std::string>& rel = std::nullopt,
                                            const std::optional<std::string>& clau = std::nullopt,
                                            size_t mida = 255)
    {
        CarregaFontCatalegSistemaReferencia(font);
        return DonaValorCatalegSistemaReferencia(mida, camp, id, registre, font, clau, rel, indicadors);
    }
};
