// The merge of an old parameter file into a new one, both on any text (the
// old file's length in 16 bits, the old file, then the new one): the new
// file keeps every value it had, gains every key of the old file it lacked
// (with the old value when the section was the old file's alone), the old
// file stays as it was, and nothing else is written.
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/ini_util.h"
#include "inst_vxr/configuracio.h"

namespace {

namespace fs = std::filesystem;

struct Valor {
    std::string seccio, clau, valor;
};

std::string Llegeix(const std::string& seccio, const std::string& clau, const std::string& fitxer)
{
    return GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, 512, fitxer);
}

std::vector<Valor> Valors(const std::string& fitxer)
{
    std::vector<Valor> v;
    for (const std::string& s : DonaLlistaSeccionsINI(fitxer))
        for (const std::string& k : DonaLlistaClausINI(fitxer, s))
            v.push_back({s, k, Llegeix(s, k, fitxer)});
    return v;
}

bool TeSeccio(const std::vector<std::string>& seccions, const std::string& s)
{
    for (const std::string& t : seccions)
        if (IgualsSenseMajuscules(t, s))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    ReiniciaConfiguracio();
    const auto [antic, nou] = fuzz::DivideixEntrada(dades, mida);
    if (fuzz::TeNul(antic) || fuzz::TeNul(nou))
        return 0;
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "cfg" / "Orvalis.PAK", antic);
    fuzz::EscriuFitxer(c / "cfg" / "Orvalis.par", nou);
    const std::string f_antic = "c:\\cfg\\Orvalis.PAK", f_nou = "c:\\cfg\\Orvalis.par";
    fuzz::NormalitzaINI(f_antic);
    fuzz::NormalitzaINI(f_nou);
    BuidaCauINI();
    const std::vector<Valor> v_antic = Valors(f_antic), v_nou = Valors(f_nou);
    const std::vector<std::string> seccions_nou = DonaLlistaSeccionsINI(f_nou);
    BuidaCauINI();
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);

    const int r = FusionaClausParametresAntics(f_antic, f_nou);
    BuidaCauINI();
    std::map<std::string, std::string> despres = fuzz::Contingut(c);
    VX_COMPROVA(despres["cfg/Orvalis.PAK"] == abans.at("cfg/Orvalis.PAK"), "the old file changed");
    despres.erase("cfg/Orvalis.par");
    std::map<std::string, std::string> sense_nou = abans;
    sense_nou.erase("cfg/Orvalis.par");
    VX_COMPROVA(despres == sense_nou, "wrote " + fuzz::Diferencies(sense_nou, despres));
    if (r != 0)
        return 0;
    for (const Valor& v : v_nou)
        VX_COMPROVA(Llegeix(v.seccio, v.clau, f_nou) == v.valor,
                    "[" + v.seccio + "] " + v.clau + "=" + v.valor + " became " + Llegeix(v.seccio, v.clau, f_nou));
    for (const Valor& v : v_antic) {
        if (v.valor == MARCA_CLAU_INI_ABSENT)
            continue;
        const std::string ara = Llegeix(v.seccio, v.clau, f_nou);
        VX_COMPROVA(ara != MARCA_CLAU_INI_ABSENT, "[" + v.seccio + "] " + v.clau + " was not merged");
        if (!TeSeccio(seccions_nou, v.seccio))
            VX_COMPROVA(ara == v.valor, "[" + v.seccio + "] " + v.clau + "=" + v.valor + " merged as " + ara);
    }
    BuidaCauINI();
    return 0;
}
