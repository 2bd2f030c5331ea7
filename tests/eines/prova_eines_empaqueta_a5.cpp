// The packer's --marca stores a map's references marked for the installer to
// re-point, and the installer re-points only a root entry's files: marked
// without any root entry, the package installs maps whose references stay
// marked, unresolved. The packer says so on standard error and still writes
// the package it was asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"

namespace fs = std::filesystem;

namespace {

struct CasMarcaSenseArrel {
    const char* nom;
    std::vector<std::string> opcions;
    const char* avis;  // the warning's line, "" none
};
void PrintTo(const CasMarcaSenseArrel& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaEmpaquetaMarca : public SistemaProva, public ::testing::WithParamInterface<CasMarcaSenseArrel> {};

TEST_P(ProvaEmpaquetaMarca, WarnsWhenNoEntryWillBeRepointed)
{
    const CasMarcaSenseArrel& cas = GetParam();
    const fs::path font = Arrel() / "font";
    fs::create_directories(font / "dades");
    std::ofstream(font / "ciutat.vxm", std::ios::binary) << "[VECTOR_1]\r\nFitxer=dades\\carrers.pnt\r\n";
    std::ofstream(font / "dades" / "carrers.pnt", std::ios::binary) << "PNT";
    const fs::path paquet = Arrel() / "ciutat.vxz";
    std::vector<std::string> ordre{DirectoriBinaris() + "/empaqueta_vxz", "--versio=2.0"};
    ordre.insert(ordre.end(), cas.opcions.begin(), cas.opcions.end());
    ordre.push_back(paquet.string());
    ordre.push_back(font.string());
    const ResultatOrdre r = ExecutaOrdre(ordre);
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_EQ(r.sortida, "");
    if (*cas.avis) {
        EXPECT_EQ(r.errors, std::string("empaqueta_vxz: warning: ") + cas.avis +
                                ": no installer re-points the marked references\n");
    } else {
        EXPECT_EQ(r.errors, "");
    }
    // The package is written all the same.
    const std::string bytes = LlegeixFitxer(paquet);
    EXPECT_NE(bytes.find("ciutat.vxm"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaEmpaquetaMarca,
    ::testing::Values(
        CasMarcaSenseArrel{"MarcaSenseArrel", {"--marca"}, "--marca without --arrel"},
        // A root named that no entry is leaves none either, and is named.
        CasMarcaSenseArrel{"ArrelQueNoEsCapEntrada", {"--marca", "--arrel=poble.vxm"},
                           "--marca, and --arrel names no entry (poble.vxm)"},
        CasMarcaSenseArrel{"MarcaIArrel", {"--marca", "--arrel=ciutat.vxm"}, ""},
        CasMarcaSenseArrel{"ArrelSenseMajuscules", {"--arrel=CIUTAT.VXM", "--marca"}, ""},
        CasMarcaSenseArrel{"SenseMarca", {}, ""}),
    [](const ::testing::TestParamInfo<CasMarcaSenseArrel>& i) { return std::string(i.param.nom); });

}  // namespace
