// genera_cataleg_sr FOLDER SOURCE...: makes the suite's copies of the
// reference-system catalogue in FOLDER (made, with the folders above it, when
// it is not there). A table SOURCE X.tsv becomes o_X.dbf
// (dBASE III, code page 1252), and X.dbf.tsv becomes X.dbf under its own name
// (the support tables of the metadata); any other file X.ini is copied as
// o_X.ini.
//
// A table source is UTF-8 text, tab-separated. Lines that begin with '#' and
// blank lines are skipped; the first other line declares the fields, each as
// NAME:TYPE:WIDTH or NAME:N:WIDTH:DECIMALS (TYPE C, N, L or D); every further
// line is one record with one cell per field. A character cell is
// left-justified, a number right-justified; a cell wider than its field, a
// logical cell other than T, F or blank, a number cell that is not a number
// or a missing cell stop the run with the line named on standard error and
// exit code 1. A wrong command line: exit code 2.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "cataleg_eina.h"
#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "plataforma/carpetes_fetes.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

const char* const US =
    "usage: genera_cataleg_sr FOLDER SOURCE...\n"
    "Makes the suite's copies of the reference-system catalogue in FOLDER, made\n"
    "when missing as mkdir -p does: a table source X.tsv becomes o_X.dbf,\n"
    "X.dbf.tsv becomes X.dbf, any other file X.ini is copied as o_X.ini. A source\n"
    "is UTF-8 text, tab-separated: a line declaring the fields (NAME:TYPE:WIDTH or\n"
    "NAME:N:WIDTH:DECIMALS), then a line per record; '#' lines and blank lines are\n"
    "skipped.\n"
    "Exit codes: 0 done, 1 a source refused (its line on standard error) or FOLDER\n"
    "not made or written, 2 bad usage.\n";

struct Camp {
    std::string nom;
    char tipus = 'C';
    unsigned amplada = 0;
    unsigned decimals = 0;
};

std::vector<std::string> Separa(const std::string& linia, char separador)
{
    std::vector<std::string> parts;
    size_t inici = 0;
    for (;;) {
        const size_t fi = linia.find(separador, inici);
        parts.push_back(linia.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici));
        if (fi == std::string::npos)
            return parts;
        inici = fi + 1;
    }
}

// Where and what, as the terminal shows them: a name or a cell read from a
// source never drives the terminal.
bool Error(const std::string& on, const std::string& que)
{
    std::fprintf(stderr, "%s: %s\n", EscapaControlsTerminalUtf8(on, "").c_str(), EscapaControlsTerminalUtf8(que, "").c_str());
    return false;
}

bool LlegeixCamps(const std::string& linia, const std::string& on, std::vector<Camp>& camps)
{
    for (const std::string& declaracio : Separa(linia, '\t')) {
        const std::vector<std::string> p = Separa(declaracio, ':');
        if (p.size() < 3 || p.size() > 4 || p[0].empty() || p[0].size() > MAX_NOM_CAMP_DBF || p[1].size() != 1)
            return Error(on, "bad field declaration '" + declaracio + "'");
        Camp c;
        c.nom = p[0];
        c.tipus = p[1][0];
        char* fi = nullptr;
        c.amplada = static_cast<unsigned>(std::strtoul(p[2].c_str(), &fi, 10));
        if (*fi != '\0' || c.amplada == 0 || c.amplada > 254)
            return Error(on, "bad width in '" + declaracio + "'");
        if (p.size() == 4) {
            c.decimals = static_cast<unsigned>(std::strtoul(p[3].c_str(), &fi, 10));
            if (*fi != '\0' || c.tipus != 'N' || c.decimals + 2 > c.amplada)
                return Error(on, "bad decimals in '" + declaracio + "'");
        }
        if (c.tipus == 'L' && c.amplada != 1)
            return Error(on, "a logical field is 1 wide: '" + declaracio + "'");
        if (c.tipus == 'D' && c.amplada != 8)
            return Error(on, "a date field is 8 wide: '" + declaracio + "'");
        if (c.tipus != 'C' && c.tipus != 'N' && c.tipus != 'L' && c.tipus != 'D')
            return Error(on, "unknown type in '" + declaracio + "'");
        camps.push_back(c);
    }
    return true;
}

bool AfegeixCella(std::string& registre, const Camp& c, const std::string& text_utf8, const std::string& on)
{
    std::string text = Utf8ACp1252(text_utf8);
    if (Cp1252AUtf8(text) != text_utf8)
        return Error(on, "field " + c.nom + ": not representable in code page 1252");
    if (text.size() > c.amplada)
        return Error(on, "field " + c.nom + ": '" + text_utf8 + "' is wider than " + std::to_string(c.amplada));
    switch (c.tipus) {
    case 'N': {
        if (!text.empty()) {
            char* fi = nullptr;
            errno = 0;
            std::strtod(text.c_str(), &fi);
            if (*fi != '\0' || errno != 0)
                return Error(on, "field " + c.nom + ": '" + text_utf8 + "' is not a number");
        }
        registre += std::string(c.amplada - text.size(), ' ') + text;
        return true;
    }
    case 'L':
        if (text != "T" && text != "F" && !text.empty())
            return Error(on, "field " + c.nom + ": '" + text_utf8 + "' is not T, F or blank");
        break;
    default:
        break;
    }
    registre += text + std::string(c.amplada - text.size(), ' ');
    return true;
}

// The header as the library's DBF writer makes it, for the fields and the
// record count: made in memory, so that nothing is read back by a name that
// another user could have swapped in the meantime.
bool CapcaleraDBF(const std::vector<Camp>& camps, uint32_t registres, const fs::path& desti, std::string& capcalera)
{
    TaulaDBF taula = CreaTaulaDBF(static_cast<uint16_t>(camps.size()));
    if (!taula)
        return false;
    for (size_t i = 0; i < camps.size(); ++i)
        InicialitzaCampDBF(taula->Camp[i], camps[i].nom, nullptr, camps[i].tipus, static_cast<uint8_t>(camps[i].amplada),
                           static_cast<uint8_t>(camps[i].decimals), MODE_CAMP_VISIBLE);
    taula->CodiJocCaracters = DonaCodiDBFDeJocCarac(JOC_CARAC_ANSI);
    taula->nRegistres = registres;
    const std::optional<std::string> bytes = DonaBytesCapcaDBF(*taula);
    if (!bytes || bytes->empty())
        return Error(desti.string(), "cannot write");
    capcalera = *bytes;
    return true;
}

// A source's bytes, read as every file of the program is (a link another
// user made is not followed, only a regular file is read).
std::optional<std::string> LlegeixFont(const fs::path& font)
{
    std::optional<std::string> bytes = LlegeixFitxerSencer(NomLinuxAPrograma(font.string()), false);
    if (!bytes)
        Error(font.string(), "cannot open");
    return bytes;
}

bool GeneraTaula(const fs::path& font, const fs::path& desti)
{
    const std::optional<std::string> text = LlegeixFont(font);
    if (!text)
        return false;
    std::istringstream f(*text);
    std::vector<Camp> camps;
    std::string registres;
    uint32_t n = 0;
    std::string linia;
    for (unsigned numero = 1; std::getline(f, linia); ++numero) {
        if (!linia.empty() && linia.back() == '\r')
            linia.pop_back();
        const std::string on = font.string() + ":" + std::to_string(numero);
        if (linia.empty() || linia[0] == '#')
            continue;
        if (camps.empty()) {
            if (!LlegeixCamps(linia, on, camps))
                return false;
            continue;
        }
        const std::vector<std::string> celles = Separa(linia, '\t');
        if (celles.size() != camps.size())
            return Error(on, std::to_string(celles.size()) + " cells for " + std::to_string(camps.size()) + " fields");
        registres += ' ';
        for (size_t i = 0; i < camps.size(); ++i)
            if (!AfegeixCella(registres, camps[i], celles[i], on))
                return false;
        ++n;
    }
    if (camps.empty())
        return Error(font.string(), "no field declaration");
    std::string capcalera;
    if (!CapcaleraDBF(camps, n, desti, capcalera))
        return false;
    if (ReemplacaFitxer(NomLinuxAPrograma(desti.string()), capcalera + registres) != 0)
        return Error(desti.string(), "cannot write");
    return true;
}

bool CopiaFitxer(const fs::path& font, const fs::path& desti)
{
    const std::optional<std::string> bytes = LlegeixFont(font);
    if (!bytes)
        return false;
    if (ReemplacaFitxer(NomLinuxAPrograma(desti.string()), *bytes) != 0)
        return Error(desti.string(), "cannot write");
    return true;
}

int Principal(int argc, char** argv)
{
    // The tool takes no option: one is named before anything is counted.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            throw eina::ArgumentSobrer(argv[i]);
    if (argc < 3)
        throw eina::ErrorUs{argc == 2 ? "missing SOURCE" : ""};
    // Read and written as the Linux paths they are, under every tool's rules for names.
    for (int i = 1; i < argc; ++i)
        eina::NomFitxer(argv[i]);
    setenv("ORVALIS_IU", "defecte", 1);
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    const fs::path carpeta = argv[1];
    // Each missing folder made from its parent's descriptor (0755, whatever
    // the umask), never through a link another user made.
    const int fd = FesCarpetesDesDeLaBase(carpeta.string(), 0755);
    if (fd < 0) {
        Error(carpeta.string(), std::string("cannot make the folder: ") + std::strerror(errno));
        return 1;
    }
    close(fd);
    for (int i = 2; i < argc; ++i) {
        const fs::path font = argv[i];
        const bool nom_propi = font.extension() == ".tsv" && fs::path(font.stem()).extension() == ".dbf";
        const fs::path desti =
            nom_propi ? carpeta / font.stem()
                      : carpeta / ("o_" + font.stem().string() + (font.extension() == ".tsv" ? ".dbf" : font.extension().string()));
        // A source in the output folder under its output's name would be
        // written over before it is read whole.
        eina::RefusaSortidaQueEsEntrada(NomLinuxAPrograma(desti.string()), {NomLinuxAPrograma(font.string())});
        const bool fet = font.extension() == ".tsv" ? GeneraTaula(font, desti) : CopiaFitxer(font, desti);
        if (!fet)
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("genera_cataleg_sr", US, argc, argv, [&] { return Principal(argc, argv); });
}
