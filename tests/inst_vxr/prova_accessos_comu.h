// Fixture of the shortcut tests: a temporary system whose special folders
// each test chooses, the installer's catalogue open in English, the sources'
// dialog templates, and every box or dialog answered by a script (none
// expected unless a test gives one). Links are checked with lnkinfo.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "inst_vxr/enllac_accessos.h"
#include "plataforma/enllacos.h"
#include "plataforma/guio.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

// The special folders of the system, in Windows form; "" leaves one unavailable.
struct CarpetesSistema {
    std::string programes_tots = "C:\\Tots\\Programes";
    std::string escriptori_tots = "C:\\Tots\\Escriptori";
    std::string programes_usuari = "C:\\Usuari\\Programes";
    std::string escriptori_usuari = "C:\\Usuari\\Escriptori";
};

// What a link holds, as lnkinfo and the platform's loader read it: the
// target, arguments, working folder, icon and show command.
struct EnllacEsperat {
    std::string desti, arguments, directori, icona;
    int index = 0;
    int mostra = MOSTRA_NORMAL;
};

class ProvaAccessos : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        setenv("ORVALIS_DIALEGS", (std::string(VX_FONTS_DIR) + "/recursos/dialegs").c_str(), 1);
        PosaSistema(CarpetesSistema{});
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"), MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        ASSERT_EQ(IniciaStbL(IDIOMA_ANGLES), 0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaGuio("");
    }

    void TearDown() override
    {
        ComprovaGuioAcabat();
        unsetenv("ORVALIS_DIALEGS");
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    // A fresh drive C: with the system folder and the given special folders.
    void PosaSistema(const CarpetesSistema& c)
    {
        std::error_code ec;
        std::filesystem::remove_all(Arrel() / "drive_c", ec);
        EscriuSistemaIni("[Unitats]\nC=drive_c\nZ=/\n\n[Carpetes]\nWindows=C:\\WINDOWS\n"
                         "Sistema=C:\\WINDOWS\\system32\n"
                         "ProgramesTotsUsuaris=" + c.programes_tots + "\n"
                         "EscriptoriTotsUsuaris=" + c.escriptori_tots + "\n"
                         "ProgramesUsuari=" + c.programes_usuari + "\n"
                         "EscriptoriUsuari=" + c.escriptori_usuari + "\n\n"
                         "[Windows]\nVersioMajor=5\nVersioMenor=1\nIdPlataforma=2\n");
        DonaArrelSistema();  // makes the special folders
    }

    // The Linux path of a path under drive C: ("Tots/Programes").
    std::filesystem::path C(const std::string& relatiu) const { return Arrel() / "drive_c" / relatiu; }

    // Every file under drive C:'s Tots and Usuari folders, relative to drive C:.
    std::vector<std::string> FitxersAccessos() const
    {
        std::vector<std::string> fitxers;
        for (const char* carpeta : {"Tots", "Usuari"}) {
            if (!std::filesystem::exists(C(carpeta)))
                continue;
            for (const auto& e : std::filesystem::recursive_directory_iterator(C(carpeta)))
                if (e.is_regular_file())
                    fitxers.push_back(std::filesystem::relative(e.path(), C("")).string());
        }
        std::sort(fitxers.begin(), fitxers.end());
        return fitxers;
    }

    void ComprovaEnllac(const std::filesystem::path& fitxer, const EnllacEsperat& esperat) const
    {
        SCOPED_TRACE(fitxer.string());
        ASSERT_TRUE(std::filesystem::is_regular_file(fitxer));
        const auto opcional = [](const std::string& valor) {
            return valor.empty() ? std::nullopt : std::optional<std::string>(Cp1252AUtf8(valor));
        };
        const auto camps = Lnkinfo(fitxer.string());
        ASSERT_TRUE(camps) << "lnkinfo could not read it";
        const auto camp = [&](const std::string& nom) -> std::optional<std::string> {
            const auto it = camps->find(nom);
            return it == camps->end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(camp("Local path"), opcional(esperat.desti));
        EXPECT_EQ(camp("Command line arguments"), opcional(esperat.arguments));
        EXPECT_EQ(camp("Working directory"), opcional(esperat.directori));
        EXPECT_EQ(camp("Icon location"), opcional(esperat.icona));
        EXPECT_EQ(camp("Icon index"), std::to_string(esperat.index));

        // lnkinfo of this release prints a wrong show value: read the header
        // field itself, and the loader.
        const std::string bytes = LlegeixFitxer(fitxer);
        ASSERT_GE(bytes.size(), 0x4Cu);
        const uint32_t mostra = LlegeixU32LE(bytes.data() + 60);
        EXPECT_EQ(mostra, static_cast<uint32_t>(esperat.mostra));
        EnllacShell llegit;
        ASSERT_EQ(CarregaEnllac(NomLinuxAPrograma(fitxer.string()), llegit), 0);
        EXPECT_EQ(llegit.cami, esperat.desti);
        EXPECT_EQ(llegit.arguments, esperat.arguments);
        EXPECT_EQ(llegit.directori_treball, esperat.directori);
        EXPECT_EQ(llegit.fitxer_icona, esperat.icona);
        EXPECT_EQ(llegit.index_icona, esperat.index);
        EXPECT_EQ(llegit.mostra, esperat.mostra);
    }

    // The keys of the [InternetShortcut] section as Python's INI reader sees
    // them, one "key=value" line each in file order; none when it fails.
    static std::optional<std::string> SeccioURL(const std::filesystem::path& fitxer)
    {
        return ExecutaPython({"-c",
                              "import configparser, sys\n"
                              "c = configparser.ConfigParser(interpolation=None)\n"
                              "c.optionxform = str\n"
                              "c.read(sys.argv[1], encoding='cp1252')\n"
                              "for k, v in c['InternetShortcut'].items(): print(k + '=' + v)\n",
                              fitxer.string()});
    }
};
