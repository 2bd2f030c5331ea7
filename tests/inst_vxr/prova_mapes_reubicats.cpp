// A map copied to another folder names the files the original named, and a
// relocated map relocated again where it stands stays byte for byte: a value
// is relocated as the reader gives it without the blanks and tabs at its
// ends, the form a write leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "inst_vxr/fitxers_mapa.h"

namespace {

struct ValorMapa {
    std::string llegit;  // the value in the original map (in c:\m\d)
    std::string copiat;  // the value in the copy (in c:\m\w\x)
};

class ProvaMapesReubicats : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        UsaDefecte();
    }
};

}  // namespace

TEST_F(ProvaMapesReubicats, RelocatedTwiceTheSame)
{
    const std::vector<ValorMapa> valors = {
        {".\t", "..\\..\\d"},
        {"sub\\..\t", "..\\..\\d"},
        {".\\a.pnt\t\t", "..\\..\\d\\a.pnt"},
        {"\t..\\b.pnt", "..\\..\\b.pnt"},
        {"c.pnt", "..\\..\\d\\c.pnt"},
    };
    for (const ValorMapa& v : valors) {
        SCOPED_TRACE(v.llegit);
        ReiniciaCauINI();
        std::filesystem::remove_all(L("m"));
        std::filesystem::create_directories(L("m\\w\\x"));
        Escriu("m\\d\\m.vxm", "[V]\r\nFitxer=" + v.llegit + "\r\n");
        const std::string copia = C("m\\w\\x\\m.vxm");
        ASSERT_EQ(CopiaMapaIReubicaCamins(copia, C("m\\d\\m.vxm")), 0);
        BuidaCauINI();
        EXPECT_EQ(LlegeixCadenaINI("V", "Fitxer", "", 260, copia), v.copiat);
        const std::string escrit = Llegeix("m\\w\\x\\m.vxm");
        ASSERT_EQ(ReubicaCaminsMapa(copia, copia), 0);
        BuidaCauINI();
        EXPECT_EQ(Llegeix("m\\w\\x\\m.vxm"), escrit);
    }
}

// A key is the key the map's reader finds, whatever its case: each is
// re-pointed as its canonical spelling is, and keeps the spelling it had.
TEST_F(ProvaMapesReubicats, KeysInAnyCaseAreRelocated)
{
    const std::vector<std::pair<std::string, std::string>> claus = {
        {"fitxer", "roads.pnt"},        {"FITXERR", "r.img"},          {"fitxer12", "l.pnt"},
        {"color_paleta", "p.pal"},      {"COLORVORES_PALETA", "q.pal"}, {"taulasimbols", "s.dbf"},
        {"fitxersimbol", "f.sym"},      {"SERIECOLORTEXTVISULLEGENDA", "t.rel"},
    };
    std::string mapa = "[V]\r\n";
    for (const auto& [clau, valor] : claus)
        mapa += clau + "=" + valor + "\r\n";
    mapa += "paleta=<Automatic>\r\n";
    std::filesystem::create_directories(L("m\\w\\x"));
    Escriu("m\\d\\m.vxm", mapa);
    const std::string copia = C("m\\w\\x\\m.vxm");
    ASSERT_EQ(CopiaMapaIReubicaCamins(copia, C("m\\d\\m.vxm")), 0);
    BuidaCauINI();
    for (const auto& [clau, valor] : claus)
        EXPECT_EQ(LlegeixCadenaINI("V", clau, "", 260, copia), "..\\..\\d\\" + valor) << clau;
    EXPECT_EQ(LlegeixCadenaINI("V", "Paleta", "", 260, copia), "<Automatic>");
    const std::string escrit = Llegeix("m\\w\\x\\m.vxm");
    for (const auto& [clau, valor] : claus)
        EXPECT_NE(escrit.find(clau + "=..\\..\\d\\" + valor), std::string::npos) << clau << "\n" << escrit;
}
