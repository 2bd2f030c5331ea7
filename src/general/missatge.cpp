// Placeholder message boxes until the real ones land.
#include "general/missatge.h"

unsigned char ModeMut = 0;
unsigned char ModeSAC = 0;
std::optional<std::string> NomFitxerLog;
std::string TitolMissatges = "Orvalis";
std::optional<std::string> DirectoriTreball;

int MostraMissatgeInformacioAmbTitol(const std::string& text, const char* titol)
{
    return ModeMut ? IDOK : QuadreMissatge(DonaFinestraActiva(), text, titol ? titol : TitolMissatges, MB_OK | MB_ICONINFORMATION);
}
int MostraMissatgeInformacio(const std::string& text) { return MostraMissatgeInformacioAmbTitol(text, nullptr); }
int MostraMissatgeErrorAmbTitol(const std::string& text, const char* titol)
{
    return ModeMut ? IDOK : QuadreMissatge(DonaFinestraActiva(), text, titol ? titol : TitolMissatges, MB_OK | MB_ICONWARNING);
}
int MostraMissatgeError(const std::string& text) { return MostraMissatgeErrorAmbTitol(text, nullptr); }
int MostraMissatgeAmbTipus(Finestra finestra, const std::string& text, const char* titol, unsigned tipus, int resposta_defecte)
{
    if (ModeMut || ModeSAC) return resposta_defecte;
    return QuadreMissatge(finestra, text, titol ? titol : TitolMissatges, tipus);
}
int MostraMissatgeSenseMemoria() { return MostraMissatgeError("Out of memory"); }
int MostraErrorIntern(int, const char*) { return MostraMissatgeError("Internal error"); }
void ReiniciaMissatges() { ModeMut = ModeSAC = 0; NomFitxerLog.reset(); }
