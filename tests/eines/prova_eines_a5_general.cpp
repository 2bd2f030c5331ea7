// The tools as a user meets them: no text read from a file or a query drives
// the terminal, a description file no such file could be is refused by name,
// and a refusal says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"
#include "general/ini.h"

namespace fs = std::filesystem;

namespace {

void Desa(const fs::path& cami, const std::string& contingut)
{
    std::ofstream(cami, std::ios::binary) << contingut;
}

// t.dbf: a field NOM of 12 characters holding the cell given.
void Taula(const fs::path& cami, const std::string& cella)
{
    TaulaProva t;
    t.camps = {{"NOM", 'C', 12}};
    std::string c = cella;
    c.resize(12, ' ');
    t.registres = {c};
    Desa(cami, t.Bytes());
}

struct CasA5 {
    const char* nom;
    std::function<std::vector<std::string>(const fs::path&)> prepara;  // the tool and its arguments
    int codi;
    std::string errors;   // the beginning of standard error ("{d}": the folder)
    std::string sortida;  // a part of standard output ("" nothing at all)
};

void PrintTo(const CasA5& c, std::ostream* os) { *os << c.nom; }

std::string P(const fs::path& cami) { return cami.string(); }

std::vector<CasA5> Casos()
{
    using V = std::vector<std::string>;
    return {
        // The five bytes 1252 leaves undefined reach UTF-8 as C1 controls.
        {"ConsultaCgiEscapesC1Controls", [](const fs::path&) { return V{"consulta_cgi", "x=%81%8D%8F%90%9D%80"}; },
         0, "", "x\t\\x81\\x8D\\x8F\\x90\\x9D\xE2\x82\xAC\nfi\n"},
        {"ConsultaCgiSaysWhyNoValue", [](const fs::path&) { return V{"consulta_cgi", "a=1", "--variable", "z"}; },
         1, "consulta_cgi: the variable z does not occur in the query\n", ""},
        {"ConsultaCgiNamesAnUnknownOption", [](const fs::path&) { return V{"consulta_cgi", "--bogus", "a=1"}; }, 2,
         "consulta_cgi: unknown option: --bogus\nusage:", ""},
        // ESC [2J would clear the terminal; NUL, VT, FS, GS, RS, DEL and a
        // C1 control go out as \xHH too.
        {"BolcaDbfEscapesEveryControl",
         [](const fs::path& d) {
             Taula(d / "t.dbf", std::string("\x1b[2J\0\x0b\x1c\x1d\x1e\x7f\x9d" "a", 12));
             return V{"bolca_dbf", P(d / "t.dbf")};
         },
         0, "", " \t\\x1B[2J\\x00\\x0B\\x1C\\x1D\\x1E\\x7F\\x9Da\n"},
        {"Bd4RefusesAnEmptyRel",
         [](const fs::path& d) {
             Taula(d / "t.dbf", "a");
             Desa(d / "t.rel", "");
             return V{"bd4", "bolca", P(d / "t.rel")};
         },
         1, "The file {d}/t.rel is empty: it describes no table.\n", ""},
        {"Bd4RefusesARelWithNulBytes",
         [](const fs::path& d) {
             Taula(d / "t.dbf", "a");
             Desa(d / "t.rel", std::string("[VERSIO]\r\nVers=4\r\n\0\0", 20));
             return V{"bd4", "bolca", P(d / "t.rel")};
         },
         1, "The file {d}/t.rel holds NUL bytes: it is not a text file", ""},
        {"BolcaDbfRefusesAHugeRelUnread",
         [](const fs::path& d) {
             Taula(d / "t.dbf", "a");
             Desa(d / "t.rel", "[TAULA_PRINCIPAL]\r\nNOM=x\r\n");
             fs::resize_file(d / "t.rel", uintmax_t{512} << 20);
             return V{"bolca_dbf", "--rel", P(d / "t.dbf")};
         },
         1, "The file {d}/t.rel is larger than " + std::to_string(MIDA_MAXIMA_FITXER_INI) + " bytes", ""},
        {"EditaDbfNamesAFieldNumberPastTheFields",
         [](const fs::path& d) {
             Taula(d / "t.dbf", "a");
             return V{"edita_dbf", "mida", P(d / "t.dbf"), "7", "5", "0"};
         },
         1, "Cannot find the field 7 in table {d}/t.dbf", ""},
    };
}

class ProvaEinesA5 : public SistemaProva, public ::testing::WithParamInterface<CasA5> {};

}  // namespace

TEST_P(ProvaEinesA5, AsTheUserMeetsIt)
{
    const CasA5& c = GetParam();
    const fs::path carpeta = Arrel() / "cas";
    fs::create_directories(carpeta);
    std::vector<std::string> arguments = c.prepara(carpeta);
    arguments[0] = DirectoriBinaris() + "/" + arguments[0];
    const ResultatOrdre r = ExecutaOrdre(arguments);
    EXPECT_EQ(r.codi, c.codi) << r.errors;
    const std::string errors = AmbCarpeta(c.errors, carpeta.string());
    EXPECT_EQ(r.errors.substr(0, errors.size()), errors) << r.errors;
    if (c.sortida.empty())
        EXPECT_EQ(r.sortida, "");
    else
        EXPECT_NE(r.sortida.find(c.sortida), std::string::npos) << r.sortida;
}

INSTANTIATE_TEST_SUITE_P(Eines, ProvaEinesA5, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasA5>& i) { return std::string(i.param.nom); });
