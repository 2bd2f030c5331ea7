// The file-size limit (ulimit -f) met by the installer's own files, the
// bootstrap package it unpacks first and its copy of itself: each is named
// with the limit as the reason, as a package's entry past it is, never left
// as a general error or a disk's.
#include "missatges/general.h"
#include "prova_instalador_comu.h"

namespace {

struct CasLimitArrencada {
    const char* nom;
    // The limit against the size of the bootstrap package.
    int64_t mes_que_el_paquet;
    // The closing line holds them, and never these.
    std::vector<std::string> sortida;
    std::vector<std::string> no_sortida;
    // The limit's message for the files named (as the transcript gives them).
    std::vector<std::string> passen_limit;
};
void PrintTo(const CasLimitArrencada& c, std::ostream* os) { *os << c.nom; }

class ProvaLimitArrencada : public ProvaInstalador, public ::testing::WithParamInterface<CasLimitArrencada> {};

TEST_P(ProvaLimitArrencada, TheInstallersOwnFileIsNamedWithTheLimit)
{
    const CasLimitArrencada& cas = GetParam();
    REQUEREIX_PROGRAMA();
    REQUEREIX_EINA("prlimit");
    const fs::path arrencada = DirectoriProva() / "arrencada.vxz";
    ASSERT_EQ(EscriuPaquetIncrustat(NomLinuxAPrograma(arrencada.string())), 0);
    const auto limit = static_cast<int64_t>(fs::file_size(arrencada)) + cas.mes_que_el_paquet;
    EscriuPaquetAmbParametres({{"dades\\a.txt", "a"}}, "[Orvalis]\r\nVersio=5\r\n");

    const ResultatExecucio r = Executa(
        "defecte", {"--fsize=" + std::to_string(limit), Programa(), "/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"}, "",
        CercaEina("prlimit"));
    EXPECT_EQ(r.codi, 1) << r.sortida << r.errors;
    for (const std::string& text : cas.sortida)
        EXPECT_NE(r.sortida.find(text), std::string::npos) << text << "\n" << r.sortida;
    for (const std::string& text : cas.no_sortida)
        EXPECT_EQ(r.sortida.find(text), std::string::npos) << text << "\n" << r.sortida;
    // The files the transcript names with the limit's message.
    const std::string text = Cp1252AUtf8(Text(msg::Fitxer_s_passa_limit_mida, IDIOMA_CATALA));
    const size_t s = text.find("%s");
    ASSERT_NE(s, std::string::npos);
    const std::string abans = text.substr(0, s), despres = text.substr(s + 2);
    std::vector<std::string> nomenats;
    for (size_t on = 0; (on = r.transcripcio.find(abans, on)) != std::string::npos;) {
        on += abans.size();
        const size_t fi = r.transcripcio.find(despres, on);
        if (fi == std::string::npos)
            break;
        nomenats.push_back(r.transcripcio.substr(on, fi - on));
    }
    for (const std::string& fitxer : cas.passen_limit)
        EXPECT_TRUE(std::any_of(nomenats.begin(), nomenats.end(),
                                [&](const std::string& n) {
                                    return n.size() >= fitxer.size() &&
                                           n.compare(n.size() - fitxer.size(), fitxer.size(), fitxer) == 0;
                                }))
            << fitxer << "\n"
            << r.transcripcio;
    EXPECT_EQ(r.transcripcio.find("Error d'escriptura al fitxer c:\\Orvalis\\inst_vx5.exe"), std::string::npos)
        << r.transcripcio;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaLimitArrencada,
    ::testing::Values(
        // Not even the bootstrap package fits: the catalogue is not open, so
        // the closing line says it in the built-in words.
        CasLimitArrencada{"ThePackageItself", -1, {"is larger than this process may write (ulimit -f).", ".VXZ"},
                          {"General Error!"}, {}},
        // The package fits, the cover picture it holds and the installer's
        // copy of itself do not.
        CasLimitArrencada{"ItsFilesAndTheInstallersCopy",
                          0,
                          {"Fitxer no instal·lat: ", "portada.bmp", "/drive_c/Orvalis/inst_vx5.exe"},
                          {},
                          {"portada.bmp", "c:\\Orvalis\\inst_vx5.exe"}}),
    [](const ::testing::TestParamInfo<CasLimitArrencada>& i) { return std::string(i.param.nom); });

}  // namespace
