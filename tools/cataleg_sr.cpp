// cataleg_sr: questions to the reference-system catalogue beside the program
// (the suite's copies) and in the working folder (the user's copies).
//
//   valor SOURCE FIELD ID [-r N] [-f FLAGS] [-k KEYFIELD] [-rel FILE]
//       the value of FIELD for ID (ID "-" for none) in SOURCE (0-7 or the
//       table's name: geodes, datum, pardtm, ellip, parprj, prj, idofic,
//       valprj); record N (default -1, the only match), FLAGS decimal or 0x
//       hex (default 0x43). Exit 0 with the value, or 1 with nothing.
//   oficial ID             the catalogue's identifier of an official one (0),
//                          or ID itself (1)
//   geodes ID [PREFIX]     the official identifier of ID beginning with
//                          PREFIX (default EPSG) (0), or ID itself (1)
//   unitats ID [-rel FILE] the units of the system (0), or nothing and the
//                          reason on standard error (1)
//   propietat ID N         the code of property N (1 conformal, 2 equal-area,
//                          3 equidistant) of the system's projection (0), or
//                          99 when it cannot be told (1)
//   defecte [FILE]         the default system, a tab and its units, from the
//                          parameter file given (or found beside the program)
//
// A system (ID of unitats and propietat, and of valor in geodes by its own
// key) is the catalogue's identifier or an official one (EPSG:n). Texts are
// UTF-8 on the command line and the output. The catalogue's messages go to
// standard error. A wrong command line: usage and exit code 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "general/jocarac.h"
#include "general/stb.h"
#include "georef/cataleg_sr.h"
#include "georef/unitats_sr.h"
#include "arguments_eina.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "sistema_eina.h"

namespace {

constexpr size_t MIDA_VALOR = 255;
constexpr size_t MIDA_ID = 80;

const char* const US =
    "usage: cataleg_sr valor SOURCE FIELD ID [-r N] [-f FLAGS] [-k KEYFIELD] [-rel FILE]\n"
    "       cataleg_sr oficial ID\n"
    "       cataleg_sr geodes ID [PREFIX]\n"
    "       cataleg_sr unitats ID [-rel FILE]\n"
    "       cataleg_sr propietat ID N\n"
    "       cataleg_sr defecte [PARAMETER_FILE]\n"
    "Questions to the reference-system catalogue.\n"
    "  valor      the value of FIELD for the key ID (\"-\" for none) in SOURCE, a table\n"
    "             of the catalogue: 0-7 or geodes, datum, pardtm, ellip, parprj, prj,\n"
    "             idofic, valprj; -r N the record (default -1: the only match), -f FLAGS\n"
    "             the look-up flags (default 0x43), -k the key field, -rel a REL file\n"
    "  oficial    the catalogue's identifier of an official one (EPSG:n)\n"
    "  geodes     the official identifier of a catalogue one, beginning with PREFIX\n"
    "             (default EPSG)\n"
    "  unitats    the units of the system's coordinates\n"
    "  propietat  how far the system's projection is conformal (N 1), equal-area (2)\n"
    "             or equidistant (3): 3 yes, 2 approximately, 1 in some places, 0 no\n"
    "  defecte    the default system and its units, from the parameter file\n"
    "ID is a system: the catalogue's identifier (UTM-31N-RI/VOR) or an official one\n"
    "(EPSG:25831). Exit codes: 0 answered, 1 no answer, 2 bad usage.\n";

using eina::ArgumentQueFalta;
using eina::ArgumentSobrer;
using eina::ErrorUs;

std::string Programa(const char* text) { return Utf8ACp1252(text); }
// A file to read: one that cannot be read is refused, never taken for an
// empty one; a REL (-rel) is refused too when it is no REL.
std::string Cami(const char* text) { return eina::NomFitxerLlegible(text); }
std::string CamiREL(const char* text) { return eina::RequereixRELLlegible(eina::NomFitxer(text)); }
// A system, by either identifier, as the catalogue names it.
std::string Sistema(const std::string& text) { return IdCatalegSistema(Utf8ACp1252(text)); }

void Escriu(const std::string& text) { std::printf("%s\n", eina::TextTerminal(text).c_str()); }

bool LlegeixEnter(const std::string& text, long minim, long maxim, long& valor)
{
    if (text.empty())
        return false;
    char* fi = nullptr;
    errno = 0;
    valor = std::strtol(text.c_str(), &fi, 10);
    return *fi == '\0' && errno == 0 && valor >= minim && valor <= maxim;
}

bool LlegeixIndicadors(const std::string& text, uint32_t& valor)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string xifres = hex ? text.substr(2) : text;
    if (xifres.empty() || xifres[0] == '-' || xifres[0] == '+' || xifres[0] == ' ')
        return false;
    char* fi = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(xifres.c_str(), &fi, hex ? 16 : 10);
    if (*fi != '\0' || errno != 0 || v > 0xFFFFFFFFul)
        return false;
    valor = static_cast<uint32_t>(v);
    return true;
}

int Font(const std::string& text)
{
    long n = 0;
    if (LlegeixEnter(text, 0, static_cast<long>(NOMBRE_FITXERS_CATALEG_SR) - 1, n))
        return static_cast<int>(n);
    for (size_t i = 0; i < NOMBRE_FITXERS_CATALEG_SR; ++i) {
        const std::string fitxer = TaulaFitxersCatalegSistemesReferencia[i].FitxerFont;
        if (text == fitxer || text == fitxer.substr(0, fitxer.rfind('.')))
            return static_cast<int>(i);
    }
    return -1;
}

// Options after the positional arguments: each name with its value.
void LlegeixOpcions(const std::vector<std::string>& args, size_t des_de, const std::vector<std::string>& admeses,
                    std::vector<std::pair<std::string, std::string>>& opcions)
{
    for (size_t i = des_de; i < args.size(); i += 2) {
        bool admesa = false;
        for (const std::string& a : admeses)
            admesa = admesa || args[i] == a;
        if (!admesa)
            throw ArgumentSobrer(args[i]);
        if (i + 1 >= args.size())
            throw ArgumentQueFalta(args[0], "the value of " + args[i]);
        opcions.emplace_back(args[i], args[i + 1]);
    }
}

int Valor(const std::vector<std::string>& args)
{
    if (args.size() < 4)
        throw ArgumentQueFalta("valor", std::vector<const char*>{"SOURCE", "FIELD", "ID"}[args.size() - 1]);
    const int font = Font(args[1]);
    if (font < 0)
        throw ErrorUs{"not a table of the catalogue: " + args[1]};
    std::vector<std::pair<std::string, std::string>> opcions;
    LlegeixOpcions(args, 4, {"-r", "-f", "-k", "-rel"}, opcions);
    long registre = REGISTRE_UNIC_CATALEG;
    uint32_t indicadors = CATALEG_SISTEMES;
    std::optional<std::string> camp_clau, rel;
    for (const auto& [nom, valor] : opcions) {
        if (nom == "-r" && !LlegeixEnter(valor, -1, INT32_MAX, registre))
            throw ErrorUs{"not a record number: " + valor};
        if (nom == "-f" && !LlegeixIndicadors(valor, indicadors))
            throw ErrorUs{"not valid flags: " + valor};
        if (nom == "-k")
            camp_clau = Programa(valor.c_str());
        if (nom == "-rel")
            rel = CamiREL(valor.c_str());
    }
    std::optional<std::string> id;
    if (args[3] != "-")
        id = font == FONT_GEODES && !camp_clau ? Sistema(args[3]) : Programa(args[3].c_str());
    CarregaFontCatalegSistemaReferencia(font);
    std::optional<std::string> valor =
        DonaValorCatalegSistemaReferencia(MIDA_VALOR, Programa(args[2].c_str()), id, static_cast<int32_t>(registre),
                                          font, camp_clau, rel, indicadors);
    if (!valor)
        return 1;
    Escriu(*valor);
    return 0;
}

int Principal(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        throw ErrorUs{""};
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    int resultat = 2;
    const std::string& ordre = args[0];
    if (ordre == "valor") {
        resultat = Valor(args);
    } else if (ordre == "oficial") {
        eina::ComprovaArguments(args, 1, ordre, {"ID"}, 1);
        std::string id = Programa(args[1].c_str());
        resultat = ConverteixIdOficialAIdGeodes(id, MIDA_ID) ? 0 : 1;
        Escriu(id);
    } else if (ordre == "geodes") {
        eina::ComprovaArguments(args, 1, ordre, {"ID", "PREFIX"}, 1);
        std::string id = Programa(args[1].c_str());
        resultat = ConverteixIdGeodesAIdOficial(id, MIDA_ID, args.size() == 3 ? Programa(args[2].c_str()) : "EPSG") ? 0 : 1;
        Escriu(id);
    } else if (ordre == "unitats") {
        if (args.size() > 2 && args[2] != "-rel")
            throw ArgumentSobrer(args[2]);
        eina::ComprovaArguments(args, 1, ordre, {"ID", "-rel", "the value of -rel"}, args.size() > 2 ? 3 : 1);
        std::optional<std::string> rel;
        if (args.size() == 4)
            rel = CamiREL(args[3].c_str());
        const std::string sistema = Sistema(args[1]);
        const std::string unitats = DonaUnitatsSistemaReferencia(sistema, rel);
        resultat = unitats.empty() ? 1 : 0;
        if (!unitats.empty()) {
            Escriu(unitats);
        } else {
            // Why: the system is not in the catalogue, or it gives no units.
            const bool conegut = DonaValorCatalegSistemaReferencia(
                                     MIDA_VALOR, TaulaFitxersCatalegSistemesReferencia[FONT_GEODES].CampClau, sistema,
                                     REGISTRE_UNIC_CATALEG, FONT_GEODES, std::nullopt, rel, CATALEG_SISTEMES)
                                     .has_value();
            missatges.Escriu();
            std::fprintf(stderr, "%s\n",
                         eina::TextProgramaTerminal(FormataStb(conegut ? msg::Sistema_referencia_s_sense_unitats
                                                                       : msg::Sistema_referencia_desconegut_s,
                                                               Programa(args[1].c_str()).c_str()))
                             .c_str());
        }
    } else if (ordre == "propietat") {
        eina::ComprovaArguments(args, 1, ordre, {"ID", "N"}, 2);
        long propietat = 0;
        if (!LlegeixEnter(args[2], INT32_MIN, INT32_MAX, propietat)) {
            throw ErrorUs{"not a valid integer: " + args[2]};
        } else {
            const int codi = DonaPropietatProjeccio(Sistema(args[1]), static_cast<int>(propietat));
            std::printf("%d\n", codi);
            resultat = codi == PROPIETAT_DESCONEGUDA ? 1 : 0;
        }
    } else if (ordre == "defecte") {
        eina::ComprovaArguments(args, 1, ordre, {"PARAMETER_FILE"}, 0);
        if (args.size() == 2)
            CamiFitxerParametres = Cami(args[1].c_str());
        else
            LlegeixJocsCaracPerDefecte(DirectoriPrograma, nullptr);
        std::string sistema, unitats;
        DonaSistemaReferenciaPerDefecte(sistema, unitats);
        std::printf("%s\t%s\n", eina::TextTerminal(sistema).c_str(), eina::TextTerminal(unitats).c_str());
        resultat = 0;
    } else {
        throw eina::OrdreDesconeguda(ordre);
    }
    missatges.Escriu();
    if (std::fflush(stdout) != 0)
        return 1;
    return resultat;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("cataleg_sr", US, argc, argv, [&] { return Principal(argc, argv); });
}
