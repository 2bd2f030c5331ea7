// Platforms and instruments: the built-in tables, the derived mission, the
// scene checks, the reference systems of positions and principal points,
// the sources of values, and a block without values.
#include <gtest/gtest.h>

#include "docrel/metadata.h"
#include "docrel/plataformes.h"
#include "general/ini.h"
#include "prova_metadades_comu.h"

namespace {

// The tests read platform blocks from small RELs into new records, compare the corrected fields
// and messages, and in several cases write the block back to see which keys remain. The platform
// and sensor tables are filled before each test and reset after it, so no test sees changes made
// by another. Reading depends on the layer's horizontal system as well as on the block, because a
// position without a system of its own takes the layer's; the helper therefore sets that system
// before it calls the reader.
class ProvaPlataformes : public ProvaMetadades {
protected:
    void SetUp() override
    {
        ProvaMetadades::SetUp();
        InicialitzaPlataformesISensors();
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp: the platform tables go first, while the base
        // fixture is still in place.
        ReiniciaPlataformes();
        ProvaMetadades::TearDown();
    }
    // The layer gets an identifier only when its system type is 0, the cartographic one. The code
    // expected is checked here with EXPECT, since a fatal assertion can't be used in a function
    // that returns a value; the record is returned even when the code differs.
    std::unique_ptr<MetaDadesCapa> Llegeix(const std::string& claus, int esperat, uint8_t tipus_capa = 0)
    {
        Posa("pI.rel", "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO]\r\n" + claus);
        std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
        md->SRHoritzontal.HorizontalSystemDefinition = tipus_capa;
        md->SRHoritzontal.HorizontalSystemIdentifier = tipus_capa == 0 ? "UTM-31N-ED50" : "";
        md->SRHoritzontal.unitats = "m";
        EXPECT_EQ(LlegeixPlataformesInstruments(Nom("pI.rel"), *md), esperat) << claus;
        return md;
    }
};

TEST_F(ProvaPlataformes, TaulesIntegrades)
{
    EXPECT_EQ(TaulaPlataformes().size(), 44u);
    EXPECT_EQ(TaulaSensors().size(), 183u);
    EXPECT_STREQ(TaulaPlataformes()[38].NomCurt, "SPOT");
    EXPECT_EQ(TaulaPlataformes()[38].NomComplet, "Satellite Pour l'Observation de la Terre");
    EXPECT_EQ(TaulaSensors()[38].NomComplet, "Advanced Very High Resolution Radiometer");
    std::vector<std::string> spot;
    // The sensor list of a platform has a fixed size and its free places hold SENSE_SENSOR. That
    // mark must be skipped before the value is used as an index into the sensor table.
    for (uint8_t i : TaulaPlataformes()[38].Sensors)
        if (i != SENSE_SENSOR)
            spot.push_back(TaulaSensors()[i].NomCurt);
    EXPECT_EQ(spot, (std::vector<std::string>{"STB#T_Desconegut", "DORIS", "DORIS-NG", "HRG", "HRS", "HRV", "HRV-P",
                                               "HRV-XS", "HRVIR", "POAM2", "POAM3", "VGT"}));
    // Sensor 0, the unknown one, comes first in every platform. Every other entry is either the
    // free mark or a valid index, which is what lets the loop above look up names without a range
    // check.
    for (size_t p = 0; p < TaulaPlataformes().size(); ++p) {
        EXPECT_EQ(TaulaPlataformes()[p].Sensors[0], 0) << p;
        if (p >= 1 && p <= 6) {
            EXPECT_EQ(TaulaPlataformes()[p].Sensors[16], 16) << p;
        }
        for (uint8_t i : TaulaPlataformes()[p].Sensors)
            EXPECT_TRUE(i == SENSE_SENSOR || i < NOMBRE_SENSORS);
    }
    // A new block keeps message references as its names, not their texts. The functions that give
    // a name to show turn them into "Unknown platform" and "Unknown", without any message box.
    std::unique_ptr<InfoPlataformaInstrument> nou = CreaInfoPlataformaInstrument();
    EXPECT_EQ(nou->PlatformFullName, "STB#Pl_Desconeguda");
    EXPECT_EQ(nou->InstrumentFullName, "STB#Sen_Desconegut");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    // The block passes from the unique pointer to the record's shared one, so nou is null from
    // here on.
    md->AspectesTecnics.PlataformesInstruments = std::move(nou);
    EXPECT_EQ(DonaNomPlataforma(*md), "Unknown platform");
    EXPECT_EQ(DonaNomCurtInstrument(*md), "Unknown");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaPlataformes, SenseSeccioElBlocQuedaIgual)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->AspectesTecnics.PlataformesInstruments = std::make_shared<InfoPlataformaInstrument>();
    // A value set beforehand shows whether the reader touches the block: with no section it must
    // return 0 and leave the 7 where it was, not put in a new block of defaults.
    md->AspectesTecnics.PlataformesInstruments->PathNumber = "7";
    Posa("buitI.rel", "[OVERVIEW]\r\nx=1\r\n");
    EXPECT_EQ(LlegeixPlataformesInstruments(Nom("buitI.rel"), *md), 0);
    EXPECT_EQ(md->AspectesTecnics.PlataformesInstruments->PathNumber, "7");
}

TEST_F(ProvaPlataformes, MissioDerivada)
{
    std::unique_ptr<MetaDadesCapa> md =
        Llegeix("MissionName=stb#\r\nPlatformShortName=SPOT\r\nPlatformSerialIdentifier=4\r\n", 0);
    EXPECT_EQ(md->AspectesTecnics.PlataformesInstruments->MissionName, "SPOT-4");
    // A mission equal to the derived one is written back as "STB#", so it keeps following the
    // platform and serial number. "SPOT-4b" differs from the derived name and is written as it
    // stands.
    ASSERT_EQ(EscriuPlataformesInstruments(Nom("pI.rel"), *md), 0);
    EXPECT_EQ(LlegeixCadenaINI(SECCIO_PLATAFORMES, "MissionName", "", 64, Nom("pI.rel")), "STB#");
    md->AspectesTecnics.PlataformesInstruments->MissionName = "SPOT-4b";
    ASSERT_EQ(EscriuPlataformesInstruments(Nom("pI.rel"), *md), 0);
    EXPECT_EQ(LlegeixCadenaINI(SECCIO_PLATAFORMES, "MissionName", "", 64, Nom("pI.rel")), "SPOT-4b");
}

TEST_F(ProvaPlataformes, EscenesCorregides)
{
    // Each row breaks one rule and must give one message, code 16 and a corrected field. An
    // unknown scene type is emptied; type F can't have an approximate row, so 1 becomes 0; type E
    // must have one, so the missing flag becomes 1; type F can't have a final row, so 40 is
    // removed and the type kept.
    struct Cas {
        const char* claus;
        const char* escena;
        uint8_t aproximada;
        const char* fila_final;
    } casos[] = {
        {"TipusEscena=X\r\n", "", 0, ""},
        {"TipusEscena=F\r\nRowNumberIsApprox=1\r\n", "F", 0, ""},
        {"TipusEscena=E\r\n", "E", 1, ""},
        {"TipusEscena=F\r\nFinalRowNumber=40\r\n", "F", 0, ""},
    };
    for (const Cas& c : casos) {
        std::unique_ptr<MetaDadesCapa> md = Llegeix(c.claus, 16);
        const InfoPlataformaInstrument& p = *md->AspectesTecnics.PlataformesInstruments;
        EXPECT_EQ(p.TipusEscena, c.escena) << c.claus;
        EXPECT_EQ(p.RowNumberIsApprox, c.aproximada) << c.claus;
        EXPECT_EQ(p.FinalRowNumber, c.fila_final) << c.claus;
        const std::vector<std::string> q = TextsQuadres();
        ASSERT_EQ(q.size(), 1u) << c.claus;
        EXPECT_NE(q[0].find("Wrong value"), std::string::npos) << q[0];
    }
    // The same final row with type C breaks no rule: it is kept and the read returns 0.
    std::unique_ptr<MetaDadesCapa> md = Llegeix("TipusEscena=C\r\nFinalRowNumber=40\r\n", 0);
    EXPECT_EQ(md->AspectesTecnics.PlataformesInstruments->FinalRowNumber, "40");
}

TEST_F(ProvaPlataformes, SistemaDeLaPosicio)
{
    // The layer's own system is local: a position needs a cartographic one.
    std::unique_ptr<MetaDadesCapa> md = Llegeix("InstrumentPosition=1,2,3\r\n", 16, 1);
    const InfoPlataformaInstrument& p = *md->AspectesTecnics.PlataformesInstruments;
    // The refused local system is not copied. The position is left with a cartographic system of
    // unknown units.
    EXPECT_EQ(p.INSTRUMENT_POSITION_SRH.HorizontalSystemDefinition, 0);
    EXPECT_EQ(p.INSTRUMENT_POSITION_SRH.unitats, "?");
    std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], "Parameter 'InstrumentPosition:HorizontalSystemDefinition' must be Cartographic.");

    // Here the layer is cartographic and the key ending in SRHIgualBase=0 sends the reader to the
    // position's own sub-section. The local system stated there is refused, and the message names
    // that section instead of the parameter.
    md = Llegeix("InstrumentPosition=1,2,3\r\nInstrumentPosition_SRHIgualBase=0\r\n"
                 "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:INSTRUMENT_POSITION_SRH]\r\n"
                 "HorizontalSystemDefinition=Local\r\nunitats=km\r\n",
                 16);
    q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("HorizontalSystemDefinition [OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:INSTRUMENT_POSITION_"
                        "SRH]' must be Cartographic."),
              std::string::npos)
        << q[0];

    // The layer's cartographic system is taken; written back, no sub-section.
    md = Llegeix("InstrumentPosition=1,2,3\r\nfont_InstrumentPosition=STB#Font_calibratge_laboratori\r\n"
                 "FocalLength_mm=150\r\nfont_FocalLength_mm=STB#Font_calibratge_laboratori\r\n",
                 0);
    const InfoPlataformaInstrument& b = *md->AspectesTecnics.PlataformesInstruments;
    EXPECT_EQ(b.INSTRUMENT_POSITION_SRH.HorizontalSystemIdentifier, "UTM-31N-ED50");
    // Laboratory calibration is no known source of positions: a literal.
    EXPECT_EQ(b.font_InstrumentPosition.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(b.font_InstrumentPosition.text, "Laboratory calibration");
    // For the focal length this source is known, so it stays a message number and goes back to the
    // file as its STB# name.
    EXPECT_EQ(b.font_FocalLength_mm.tipus, ReferenciaMissatge::NUMERO);
    ASSERT_EQ(EscriuPlataformesInstruments(Nom("pI.rel"), *md), 0);
    const std::string escrit = Desa("pI.rel");
    EXPECT_EQ(escrit.find("_SRH"), std::string::npos) << escrit;
    EXPECT_NE(escrit.find("font_FocalLength_mm=STB#Font_calibratge_laboratori"), std::string::npos) << escrit;
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaPlataformes, BlocSenseValorsNoEscriuClaus)
{
    // The file starts with positions, points and sub-sections that the record does not have, so
    // the writer must erase old keys as well as leave out new ones.
    Posa("pI.rel", "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO]\r\nInstrumentPosition=1,2,3\r\n"
                   "InstrumentPosition_SRHIgualBase=0\r\nLocalPrincipalPointOfSymmetry=1,2\r\n"
                   "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:INSTRUMENT_POSITION_SRH]\r\nunitats=m\r\n"
                   "[OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO:LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH]\r\nunitats=mm\r\n");
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->AspectesTecnics.PlataformesInstruments = CreaInfoPlataformaInstrument();
    md->AspectesTecnics.PlataformesInstruments->PlatformShortName = "Ikonos";
    ASSERT_EQ(EscriuPlataformesInstruments(Nom("pI.rel"), *md), 0);
    const std::string escrit = Desa("pI.rel");
    // These are pieces of names, so one search covers a key, its variants and the system
    // sub-sections.
    for (const char* clau : {"InstrumentPosition", "LocalPrincipalPoint", "_SRH", "FocalLength", "font_"})
        EXPECT_EQ(escrit.find(clau), std::string::npos) << clau << "\n" << escrit;
    EXPECT_NE(escrit.find("PlatformShortName=Ikonos"), std::string::npos);

    // Without a block, the section itself must go from the file, sub-sections included, and the
    // write still succeeds.
    md->AspectesTecnics.PlataformesInstruments.reset();
    ASSERT_EQ(EscriuPlataformesInstruments(Nom("pI.rel"), *md), 0);
    EXPECT_EQ(Desa("pI.rel").find("PLAT_INSTR_INFO"), std::string::npos);
}

}  // namespace
