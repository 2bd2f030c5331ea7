// Shell links and Internet shortcuts on any bytes: what a link that loads
// holds, saved again, loads back the same.
#include "fuzz_comu.h"
#include "plataforma/enllacos.h"

namespace {

bool Iguals(const EnllacShell& a, const EnllacShell& b)
{
    return a.cami == b.cami && a.arguments == b.arguments && a.directori_treball == b.directori_treball &&
           a.descripcio == b.descripcio && a.fitxer_icona == b.fitxer_icona && a.index_icona == b.index_icona &&
           a.mostra == b.mostra;
}

bool Iguals(const EnllacInternet& a, const EnllacInternet& b)
{
    return a.url == b.url && a.directori_treball == b.directori_treball && a.fitxer_icona == b.fitxer_icona &&
           a.index_icona == b.index_icona && a.mostra == b.mostra;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path carpeta = fuzz::Arrel() / "drive_c" / "enllacos";
    const std::string bytes = fuzz::Text(dades, mida);
    fuzz::EscriuFitxer(carpeta / "a.lnk", bytes);
    fuzz::EscriuFitxer(carpeta / "a.url", bytes);

    // A foreign link's target is made full when it is saved (as the shell
    // does): from then on what is saved reads back the same.
    EnllacShell enllac, desat;
    if (CarregaEnllac("C:\\enllacos\\a.lnk", enllac) == 0 && DesaEnllac(enllac, "C:\\enllacos\\b.lnk") == 0) {
        VX_COMPROVA(CarregaEnllac("C:\\enllacos\\b.lnk", desat) == 0, "a saved link does not load");
        VX_COMPROVA(DesaEnllac(desat, "C:\\enllacos\\c.lnk") == 0, "a link read back cannot be saved");
        EnllacShell llegit;
        VX_COMPROVA(CarregaEnllac("C:\\enllacos\\c.lnk", llegit) == 0, "a saved link does not load");
        VX_COMPROVA(Iguals(desat, llegit), desat.cami + " / " + llegit.cami);
    }
    EnllacInternet internet;
    if (CarregaEnllacInternet("C:\\enllacos\\a.url", internet) == 0 &&
        DesaEnllacInternet(internet, "C:\\enllacos\\b.url") == 0) {
        EnllacInternet llegit;
        VX_COMPROVA(CarregaEnllacInternet("C:\\enllacos\\b.url", llegit) == 0, "a saved shortcut does not load");
        VX_COMPROVA(Iguals(internet, llegit), internet.url + " / " + llegit.url);
    }
    std::error_code ec;
    std::filesystem::remove_all(carpeta, ec);
    return 0;
}
