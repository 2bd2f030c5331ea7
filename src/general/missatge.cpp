#include "general/missatge.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "base/cp1252.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/dialegs.h"
#include "plataforma/fitxers.h"

namespace {
const char* const TITOL_INICIAL = "Orvalis 5";
constexpr size_t LLARGADA_SEPARADOR = 56;
}

unsigned char ModeMut = 0;
unsigned char ModeSAC = 0;
std::optional<std::string> NomFitxerLog;
int AvisLogDonat = 0;
std::string TitolMissatges = TITOL_INICIAL;
std::optional<std::string> DirectoriTreball;

namespace {

std::string FitxerLog() { return NomFitxerLog.value_or(std::string()); }

// The box result once the text, and a question's answer, have gone to the log.
int RegistraAlLog(const std::string& text, int resposta, bool pregunta = false)
{
    if (!NomFitxerLog)
        return resposta;
    const std::string registre =
        pregunta ? text + "\n" + FormataStb(msg::Resposta_s, DonaNomResposta(resposta).c_str()) : text;
    return AfegeixRegistreAlLog(FitxerLog(), registre) ? 0 : resposta;
}

void RegistraDialegAlLog(const std::string& text)
{
    if (NomFitxerLog)
        AfegeixRegistreAlLog(*NomFitxerLog, text);
}

}  // namespace

int MostraMissatgeInformacioAmbTitol(const std::string& text, const char* titol)
{
    int resposta = IDOK;
    if (!ModeMut)
        resposta = QuadreMissatge(DonaFinestraActiva(), text, titol ? titol : TitolMissatges,
                                  MB_OK | MB_ICONINFORMATION);
    return RegistraAlLog(text, resposta);
}

int MostraMissatgeInformacio(const std::string& text) { return MostraMissatgeInformacioAmbTitol(text, nullptr); }

int MostraMissatgeErrorAmbTitol(const std::string& text, const char* titol)
{
    int resposta = IDOK;
    if (!ModeMut) {
        AvisSonor(MB_ICONERROR);
        resposta = QuadreMissatge(DonaFinestraActiva(), text, titol ? titol : TitolMissatges, MB_OK | MB_ICONWARNING);
    }
    return RegistraAlLog(text, resposta);
}

int MostraMissatgeError(const std::string& text) { return MostraMissatgeErrorAmbTitol(text, nullptr); }

int MostraMissatgeAmbTipus(Finestra finestra, const std::string& text, const char* titol, unsigned tipus,
                           int resposta_defecte)
{
    int resposta = resposta_defecte;
    if (!ModeMut && !ModeSAC)
        resposta = QuadreMissatge(finestra, text, titol ? titol : TitolMissatges, tipus);
    return RegistraAlLog(text, resposta, true);
}

int MostraMissatgeSenseMemoria() { return MostraMissatgeError(stb(0, msg::Memoria_insuficient)); }

int MostraErrorIntern(int linia, const char* modul)
{
    return MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, static_cast<long>(linia), modul));
}

int AfegeixTextAlLog(const std::string& fitxer, const std::string& text, bool salt_linia)
{
    if (fitxer.empty())
        return 0;
    FILE* f = ObreFitxerPlataforma(fitxer, "at");
    // Read at the terminal, like every other output of the program.
    const std::string terminal = Cp1252AUtf8(text);
    bool be = f && std::fwrite(terminal.data(), 1, terminal.size(), f) == terminal.size() &&
              (!salt_linia || std::fputc('\n', f) != EOF);
    if (f && std::fclose(f) != 0)
        be = false;
    if (be)
        return 0;
    if (!ModeMut && !AvisLogDonat) {
        // Shown directly rather than through MostraMissatgeError, which would
        // try the log again.
        AvisLogDonat = 1;
        std::string avis = FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str());
        AvisSonor(MB_ICONERROR);
        QuadreMissatge(DonaFinestraActiva(), avis, TitolMissatges, MB_OK | MB_ICONWARNING);
    }
    return 1;
}

int AfegeixRegistreAlLog(const std::string& fitxer, const std::string& text)
{
    std::string registre = text;
    if (registre.empty() || registre.back() != '\n')
        registre += '\n';
    return AfegeixTextAlLog(fitxer, registre + std::string(LLARGADA_SEPARADOR, '-'), true);
}

int AfegeixFormatAlLog(const std::string& fitxer, const char* format, va_list arguments, bool salt_linia)
{
    if (fitxer.empty())
        return 0;
    return AfegeixTextAlLog(fitxer, FormataCadenaV(format, arguments), salt_linia);
}

int AfegeixFormatAlLogVariable(const std::string& fitxer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int resultat = AfegeixFormatAlLog(fitxer, format, arguments, false);
    va_end(arguments);
    return resultat;
}

int EscriuLiniaLog(const std::string& fitxer, int numero, const std::string& text, const char* text2)
{
    return AfegeixFormatAlLogVariable(fitxer, "> %05d %s %s\n", numero, text.c_str(), text2 ? text2 : "");
}

int EscriuLiniaLogAmbData(const std::string& fitxer, int numero, const std::string& text, const char* text2)
{
    std::time_t ara = std::time(nullptr);
    std::tm t{};
    localtime_r(&ara, &t);
    return AfegeixFormatAlLogVariable(fitxer, "%02d-%02d-%04d %02d:%02d:%02d> %05d %s %s\n", t.tm_mday,
                                      t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, numero,
                                      text.c_str(), text2 ? text2 : "");
}

int PosaFitxerLog(const std::string& cami_programa, const std::string& nom)
{
    NomFitxerLog.reset();
    if (!nom.empty()) {
        NomFitxerLog = nom;
    } else if (cami_programa.size() > 4) {
        std::string extensio = cami_programa.substr(cami_programa.size() - 4);
        for (char& c : extensio)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extensio == ".exe" || extensio == ".cgi")
            NomFitxerLog = cami_programa.substr(0, cami_programa.size() - 4) + ".log";
    }
    GanxosDialegs.Acabat = RegistraDialegAlLog;
    return AfegeixTextAlLog(FitxerLog(), std::string(LLARGADA_SEPARADOR, '='), true);
}

void AlliberaNomFitxerLog() { NomFitxerLog.reset(); }

void ReiniciaMissatges()
{
    ModeMut = ModeSAC = 0;
    NomFitxerLog.reset();
    AvisLogDonat = 0;
    TitolMissatges = TITOL_INICIAL;
    DirectoriTreball.reset();
    ReiniciaIU();
}
