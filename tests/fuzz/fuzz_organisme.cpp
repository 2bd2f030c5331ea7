// The organisation record of a parameter file or a REL on any text (byte 0
// chooses the section and the default role): a record read, written into
// another file and read back, is the same record, and writing it again
// changes nothing; reading writes nothing. The same text as the parameter
// file gives the setting of fields with ellipsoidal measures: 1 when the
// file has no such key, remembered as read (a later change of the file is
// not seen) in 8 bits.
#include "docrel/organisme.h"
#include "fuzz_comu.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "georef/unitats_sr.h"

namespace {

namespace fs = std::filesystem;

const char* const seccions[] = {"ORGANISME", "OVERVIEW:ORGANISME_1", "METADADES:ORGANISME_2"};

std::string Text(const DadesOrganisme& o)
{
    std::string t = std::to_string(o.role) + "|" + o.IndividualName + "|" + o.PositionName + "|" +
                    o.OrganisationName + "|";
    for (const RecursEnLinia& r : o.RecursosEnLinia)
        t += "{" + r.linkage + "|" + std::to_string(r.function) + "}";
    return t;
}

void RevisaMesuresEllipsoidals(const fs::path& parametres)
{
    CamiFitxerParametres = fuzz::Programa(parametres);
    ReiniciaUnitatsSistemaReferencia();
    const bool te_clau =
        GPPS_QL("QSA", "CampsAmbMesuresEllipsoidals", MARCA_CLAU_INI_ABSENT, 256, *CamiFitxerParametres) !=
        MARCA_CLAU_INI_ABSENT;
    const int32_t valor = LlegeixCampsAmbMesuresEllipsoidals();
    VX_COMPROVA(te_clau || valor == 1, std::to_string(valor));
    BuidaCauINI();
    const std::string abans = fuzz::LlegeixFitxer(parametres);
    fuzz::EscriuFitxer(parametres, "[QSA]\r\nCampsAmbMesuresEllipsoidals=77\r\n");
    VX_COMPROVA(DonaCampsAmbMesuresEllipsoidals() == static_cast<uint8_t>(valor), std::to_string(valor));
    fuzz::EscriuFitxer(parametres, abans);
    ReiniciaUnitatsSistemaReferencia();
    CamiFitxerParametres.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const std::string seccio = seccions[dades[0] % std::size(seccions)];
    const uint8_t rol = static_cast<uint8_t>((dades[0] >> 2) % NOMBRE_CODIS_ROL);
    const std::string text = fuzz::Text(dades + 1, mida - 1);
    if (fuzz::TeNul(text))
        return 0;
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "d" / "Orvalis.par", text);
    fuzz::NormalitzaINI("c:\\d\\Orvalis.par");
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);

    BuidaCauINI();
    DadesOrganisme o;
    const int r = LlegeixOrganisme(o, seccio, "c:\\d\\Orvalis.par", rol);
    BuidaCauINI();
    VX_COMPROVA(fuzz::Contingut(c) == abans, "reading wrote " + fuzz::Diferencies(abans, fuzz::Contingut(c)));
    RevisaMesuresEllipsoidals(c / "d" / "Orvalis.par");
    VX_COMPROVA(fuzz::Contingut(c) == abans, "reading wrote " + fuzz::Diferencies(abans, fuzz::Contingut(c)));
    if (r != ORGANISME_LLEGIT)
        return 0;

    fuzz::EscriuFitxer(c / "w" / "o.par", "");
    EscriuOrganisme(o, seccio, "c:\\w\\o.par", rol);
    BuidaCauINI();
    BuidaCauINI();
    DadesOrganisme llegit;
    VX_COMPROVA(LlegeixOrganisme(llegit, seccio, "c:\\w\\o.par", rol) == ORGANISME_LLEGIT, "written, not read back");
    VX_COMPROVA(ComparaOrganismes(o, llegit, ORGANISMES_SENSE_NIVELL_HERENCIA) == 0,
                Text(o) + " read back as " + Text(llegit));
    const std::string primer = fuzz::LlegeixFitxer(c / "w" / "o.par");
    BuidaCauINI();
    EscriuOrganisme(llegit, seccio, "c:\\w\\o.par", rol);
    BuidaCauINI();
    BuidaCauINI();
    VX_COMPROVA(fuzz::LlegeixFitxer(c / "w" / "o.par") == primer, "a second writing changed the file");
    return 0;
}
