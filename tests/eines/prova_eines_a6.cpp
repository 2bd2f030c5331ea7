// The tools as a newcomer meets them: a REL the user cannot read is named
// with the reason, never taken for one that describes nothing; and no tool
// ends with exit code 1 and nothing on standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"

namespace fs = std::filesystem;

namespace {

std::string P(const fs::path& cami) { return cami.string(); }

void Desa(const fs::path& cami, const std::string& contingut)
{
    std::ofstream(cami, std::ios::binary) << contingut;
}

using ProvaEinesA6 = SistemaProva;

}  // namespace

// A record's lines end in the library's CR LF, one per field; a value's
// own CR LF is the value's, escaped with it, and forges no line.
TEST_F(ProvaEinesA6, ARecordValueHoldingALineBreakStaysOnItsLine)
{
    TaulaProva t;
    t.camps = {{"ID", 'N', 5}, {"NOM", 'C', 16}};
    std::string cella = "a\r\nforged";
    cella.resize(16, ' ');
    t.registres.push_back("    1" + cella);
    t.registres[0].insert(0, " ");  // its deletion byte: the record begins with a blank
    Desa(Arrel() / "t.dbf", t.Bytes());
    for (const char* mode : {"--valors", ""}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> a = {DirectoriBinaris() + "/bd4", "registre", P(Arrel() / "t.dbf"), "1"};
        if (*mode)
            a.push_back(mode);
        const ResultatOrdre r = ExecutaOrdre(a);
        EXPECT_EQ(r.codi, 0) << r.errors;
        EXPECT_NE(r.sortida.find("a\\x0D\\x0Aforged\r\n"), std::string::npos) << r.sortida;
        EXPECT_EQ(r.sortida.find("\nforged"), std::string::npos) << r.sortida;
    }
}

// A REL only root can read, named by another user to the three tools that
// take a system from a REL: each refuses it naming it and why, and answers
// nothing (cataleg_sr answered the catalogue's units, the others said the
// REL described no system).
TEST_F(ProvaEinesA6, AnUnreadableRelIsNamedWithTheReason)
{
    REQUEREIX(geteuid() == 0, "another user's run needs root (CI runs as root)");
    REQUEREIX_EINA("setpriv");
    const passwd* ningu = Ningu();
    ASSERT_NE(ningu, nullptr);
    const fs::path d = Arrel() / "cas";
    fs::create_directories(d);
    // The other user reaches the case's folder through the tests' own; the
    // REL stays root's.
    for (const fs::path& c : {Arrel().parent_path(), Arrel(), d})
        fs::permissions(c, fs::perms::others_exec, fs::perm_options::add);
    Desa(d / "s.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=EPSG:25831\r\n");
    fs::permissions(d / "s.rel", fs::perms::owner_read | fs::perms::owner_write);
    const std::string rel = P(d / "s.rel");
    const std::vector<std::string> com_altre = {CercaEina("setpriv"), "--reuid=" + std::to_string(ningu->pw_uid),
                                                "--regid=" + std::to_string(ningu->pw_gid), "--clear-groups"};
    struct Cas {
        std::vector<std::string> ordre;
        std::string entrada;
    };
    const std::vector<Cas> casos = {
        {{"cataleg_sr", "unitats", "EPSG:25831", "-rel", rel}, ""},
        {{"transforma_punts", rel}, "1 2\n"},
        {{"mesura_elipsoide", rel, "-g"}, "0 0 1 1\n"},
    };
    for (const Cas& c : casos) {
        std::vector<std::string> a = com_altre;
        a.push_back(DirectoriBinaris() + "/" + c.ordre[0]);
        a.insert(a.end(), c.ordre.begin() + 1, c.ordre.end());
        const ResultatOrdre r = ExecutaOrdre(a, c.entrada);
        EXPECT_EQ(r.codi, 1) << c.ordre[0] << ": " << r.errors;
        EXPECT_EQ(r.errors, "Cannot read the file " + rel + ": Permission denied.\n") << c.ordre[0];
        EXPECT_EQ(r.sortida, "") << c.ordre[0];
    }
}

// A REL holding NUL bytes is refused by each reader that opens it in turn:
// the tool tells the reason once (it was told eight times).
TEST_F(ProvaEinesA6, AReasonRepeatedByTheReadersIsToldOnce)
{
    const fs::path d = Arrel() / "cas";
    fs::create_directories(d);
    Desa(d / "nulI.rel", std::string("[VERSIO]\r\nVers=4\r\n\0\0", 20));
    const ResultatOrdre r = ExecutaOrdre({DirectoriBinaris() + "/metadades", "bolca", P(d / "nulI.rel")});
    EXPECT_EQ(r.codi, 1);
    const std::string motiu = "The file " + P(d / "nulI.rel") + " holds NUL bytes: it is not a text file";
    const size_t primer = r.errors.find(motiu);
    EXPECT_EQ(primer, 0u) << r.errors;
    EXPECT_EQ(r.errors.find(motiu, primer + 1), std::string::npos) << r.errors;
    EXPECT_EQ(r.sortida, "");
}

namespace {

// A command the library refuses, perhaps without a word of its own: either
// it answers (exit 0), or it ends with exit code 1 saying why on standard
// error, naming the file ("{d}": the case's folder), and answering nothing.
struct CasSilenci {
    std::string eina;
    std::string cas;
    std::function<std::vector<std::string>(const fs::path&)> prepara;
    std::string fitxer;
};

void PrintTo(const CasSilenci& c, std::ostream* os) { *os << c.eina << " " << c.cas; }

// A point layer of two elements whose second value is dBASE's overflow
// mark: capa.pnt, capa.dbf, capaT.rel.
void CapaAmbDesbordament(const fs::path& d)
{
    TaulaProva t;
    t.camps = {{"ID", 'N', 3}, {"G", 'C', 6}, {"V", 'N', 8, 3}};
    t.registres = {"   0nord     1.500", "   1sud   ********"};  // each after its deletion byte
    Desa(d / "capa.dbf", t.Bytes());
    std::string pnt("PNT 1.0\0", 8);
    pnt += std::string(32, '\0') + std::string("\x02\0\0\0\0\0\0\0", 8);
    Desa(d / "capa.pnt", pnt);
    Desa(d / "capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n"
                          "IdGrafic=ID\r\nAssociatRel=ID\r\n");
}

const std::vector<CasSilenci>& CasosSilenci()
{
    static const std::vector<CasSilenci> casos = {
        // A JPEG of two components (the fixture of tests/raster).
        {"converteix_raster", "BitsOfAJpegOfTwoComponents",
         [](const fs::path& d) {
             fs::copy_file(std::string(VX_DADES_DIR) + "/raster/dades/dos_components.jpg", d / "dos.jpg");
             return std::vector<std::string>{"bits", P(d / "dos.jpg")};
         },
         "{d}/dos.jpg"},
        {"bd4", "StatisticsOfAnOverflowMark",
         [](const fs::path& d) {
             CapaAmbDesbordament(d);
             return std::vector<std::string>{"estadistiques", P(d / "capaT.rel"), P(d / "e.csv"), "csv", "--grups",
                                             "G", "--camps", "V:3:0,1"};
         },
         "{d}/capaT.rel"},
    };
    return casos;
}

class ProvaEinesSenseSilenci : public SistemaProva, public ::testing::WithParamInterface<CasSilenci> {};

}  // namespace

TEST_P(ProvaEinesSenseSilenci, AFailureIsNeverSilent)
{
    const CasSilenci& c = GetParam();
    const fs::path d = Arrel() / "cas";
    fs::create_directories(d);
    std::vector<std::string> arguments = c.prepara(d);
    ASSERT_FALSE(HasFatalFailure());
    arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + c.eina);
    const ResultatOrdre r = ExecutaOrdre(arguments);
    if (r.codi == 0)
        return;
    EXPECT_EQ(r.codi, 1) << r.errors;
    EXPECT_NE(r.errors, "") << "exit code " << r.codi << " and nothing said";
    EXPECT_NE(r.errors.find(AmbCarpeta(c.fitxer, d.string())), std::string::npos) << r.errors;
    EXPECT_EQ(r.sortida, "");
}

INSTANTIATE_TEST_SUITE_P(EinesA6, ProvaEinesSenseSilenci, ::testing::ValuesIn(CasosSilenci()),
                         [](const ::testing::TestParamInfo<CasSilenci>& i) { return i.param.eina + "_" + i.param.cas; });
