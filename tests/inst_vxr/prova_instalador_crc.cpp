// A package entry whose bytes do not give the CRC its directory records: the
// installer names it, keeps the file it would have replaced as it was, and
// the run ends as failed; the sound entries beside it install.
#include <zlib.h>

#include "missatges/general.h"
#include "plataforma/fitxers.h"
#include "missatges/inst_vx5.h"
#include "prova_instalador_comu.h"

namespace {

const std::string PARAMETRES = "[Orvalis]\r\nVersio=5\r\n";

using ProvaEntradaMalmesa = ProvaInstalador;

TEST_F(ProvaEntradaMalmesa, AnEntryThatFailsItsCrcIsNamedAndTheTargetKept)
{
    REQUEREIX_PROGRAMA();
    PaquetEscriptura paquet;
    paquet.entrades.push_back(Escriptura(MarcaInstalador()));
    // Stored and deflated: the check holds whatever the method.
    for (const uint8_t metode : {uint8_t{0}, uint8_t{8}}) {
        EntradaEscriptura malmesa =
            Escriptura({"dades\\malmes" + std::to_string(metode) + ".txt", "les dades noves, malmeses"});
        malmesa.metode = metode;
        const std::string& dades = malmesa.dades;
        malmesa.crc = static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(dades.data()), static_cast<uInt>(dades.size()))) ^
                      1u;
        paquet.entrades.push_back(std::move(malmesa));
    }
    paquet.entrades.push_back(Escriptura({"dades\\bo.txt", "bo"}));
    for (const char* ext : {"pca", "pes", "pus"})
        paquet.entrades.push_back(Escriptura({std::string("Orvalis.") + ext, PARAMETRES}));
    Escriu("font\\aplic.vxz", EscriuPaquetVXZ(paquet));
    // Older than the entries: the run replaces them without asking.
    const std::time_t abans = 978307200;  // 2001-01-01
    Escriu("Orvalis\\dades\\malmes0.txt", "vell 0", abans);
    Escriu("Orvalis\\dades\\malmes8.txt", "vell 8", abans);

    const ResultatExecucio r = Executa("defecte", {"/DT=c:\\Orvalis", "c:\\font\\aplic.vxz"});
    EXPECT_EQ(r.codi, 1) << r.sortida << r.errors << r.transcripcio;
    for (const char* metode : {"0", "8"}) {
        const std::string nom = std::string("malmes") + metode + ".txt";
        EXPECT_EQ(Llegeix("Orvalis\\dades\\" + nom), std::string("vell ") + metode) << "the target was changed";
        // The reason with the entry's name, and the entry among the run's failures.
        EXPECT_NE(r.transcripcio.find(Cp1252AUtf8(Text(msg::CRC_descomprimit_no_valid, IDIOMA_CATALA)) +
                                      "\ntext: c:\\Orvalis\\dades\\" + nom),
                  std::string::npos)
            << r.transcripcio;
        EXPECT_NE(r.sortida.find("Fitxer no instal·lat: " + L("Orvalis\\dades\\" + nom).string()), std::string::npos)
            << r.sortida;
    }
    EXPECT_EQ(Llegeix("Orvalis\\dades\\bo.txt"), "bo");
    for (const auto& e : fs::recursive_directory_iterator(L("Orvalis")))
        EXPECT_FALSE(EsFitxerProvisionalReemplacament(e.path().filename().string())) << e.path();
}

}  // namespace
