// bolca_dbf [--rel] [--associades] FILE.dbf: the structure and the records of
// a DBF table as text, for checking tables from outside.
//
//   camps N registres M codis 0xHH
//   idgrafic NAME                                  with --rel ('-' for none)
//   NOM<TAB>TIPUS<TAB>AMPLADA<TAB>DECIMALS        one line per field
//   F<TAB>cell<TAB>cell...                         one line per record
//
// With --rel the fields take their texts from the table's REL and each field
// line ends with <TAB>MODE<TAB>DESCRIPTION. With --associades the old-form
// associated tables of the REL are linked and each record line goes on, for
// every relational field in order, with the cells of its associated record
// (found through the key cache; empty when there is none).
//
// F is '*' for a deleted record, else a blank; cells lose their blanks at both
// ends, go from the table's code page to UTF-8 and are escaped as C writes
// them. A table the library refuses, or a name that does not end in .dbf:
// the reason on standard error and exit code 1; a wrong command line: exit
// code 2.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "base/ordre_bytes.h"
#include "dbf/associades.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

constexpr size_t MIDA_BLOC_LECTURA = 1 << 20;

const char* const US =
    "usage: bolca_dbf [--rel] [--associades] FILE.dbf\n"
    "The structure and the records of a DBF table as text: \"camps N registres M codis\n"
    "0xHH\", a line NAME TYPE WIDTH DECIMALS per field, then a line per record, '*'\n"
    "for a deleted one, with its cells, tab-separated, in UTF-8. A text cell is\n"
    "escaped as C writes a string: \\\" for '\"', \\\\ for '\\', \\t, \\n, \\r, \\a, \\b\n"
    "and \\f for those control characters, \\xHH for any other (ESC, DEL, C1); so a\n"
    "cell never spans a tab or a line nor drives the terminal.\n"
    "FILE.dbf must end in .dbf: the table named is the table read.\n"
    "  --rel         the fields' texts from the table's REL (mode and description)\n"
    "  --associades  each record followed by its associated tables' cells\n"
    "Exit codes: 0 done, 1 the table is refused (the reason on standard error), 2 bad usage.\n";

// A text cell escaped as C writes control characters, '"' and '\\': a tab or
// a line break never ends its cell or its line.
// Any other control character (ESC, NUL, DEL, a C1 control) as \xHH: a
// cell never drives the terminal.
std::string Escapa(std::string text)
{
    EscapaCaractersControl(text, 2 * text.size() + 1);
    return EscapaControlsTerminal(text, "");
}

// A name or description as written: UTF-8, every control character as \xHH.
std::string Terminal(const std::string& text) { return Cp1252AUtf8(EscapaControlsTerminal(text, "")); }

// The bytes of a cell of no known form, in hexadecimal.
std::string Hexadecimal(std::string_view bytes)
{
    std::string s;
    for (const char c : bytes)
        s += FormataCadena("%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    return s;
}

// Visual FoxPro's date-time: Julian day and milliseconds; none when both are 0.
std::string DataHoraJuliana(uint32_t dia, uint32_t ms)
{
    if (dia == 0 && ms == 0)
        return {};
    // Fliegel and Van Flandern's Julian day to Gregorian date.
    int64_t l = int64_t{dia} + 68569;
    const int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int64_t j = 80 * l / 2447;
    const int64_t d = l - 2447 * j / 80;
    l = j / 11;
    const int64_t m = j + 2 - 12 * l;
    const int64_t a = 100 * (n - 49) + i + l;
    std::string s = FormataCadena("%04lld-%02lld-%02lldT%02u:%02u:%02u", static_cast<long long>(a),
                                  static_cast<long long>(m), static_cast<long long>(d), ms / 3600000,
                                  ms / 60000 % 60, ms / 1000 % 60);
    if (ms % 1000)
        s += FormataCadena(".%03u", ms % 1000);
    return s;
}

// A cell as the dump prints it, never its raw bytes: the text types of
// dBASE trimmed, from the table's code page to UTF-8, control characters
// escaped; the binary types of Visual FoxPro by their value (integer, double,
// currency with 4 decimals, date-time, memo block number); any other type
// (the _NullFlags '0', varchar, dBASE 7's big-endian forms...) in
// hexadecimal.
std::string TextCella(const DescriptorTaulaDBF& taula, const DescriptorCampDBF& c, const char* dades)
{
    const size_t n = c.BytesPerCamp;
    // dBASE 7 (version 4) keeps its binary types big-endian, in forms of its own.
    const bool visual_foxpro = (taula.versio & 0x07) != 0x04;
    if (visual_foxpro && n == 4 && (c.TipusCamp == 'I' || c.TipusCamp == 'M' || c.TipusCamp == 'G' ||
                                    c.TipusCamp == 'P' || c.TipusCamp == 'W'))
        return std::to_string(static_cast<int32_t>(LlegeixU32LE(dades)));
    if (visual_foxpro && n == 8 && c.TipusCamp == 'B') {
        char text[32];
        const auto fi = std::to_chars(text, text + sizeof text, LlegeixDoubleLE(dades)).ptr;
        return std::string(text, fi);
    }
    if (visual_foxpro && n == 8 && c.TipusCamp == 'Y') {
        const auto v = static_cast<int64_t>(LlegeixU64LE(dades));
        const uint64_t absolut = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        return FormataCadena("%s%llu.%04llu", v < 0 ? "-" : "", static_cast<unsigned long long>(absolut / 10000),
                             static_cast<unsigned long long>(absolut % 10000));
    }
    if (visual_foxpro && n == 8 && c.TipusCamp == 'T') {
        if (std::string_view(dades, n).find_first_not_of(' ') == std::string_view::npos)
            return {};
        return DataHoraJuliana(LlegeixU32LE(dades), LlegeixU32LE(dades + 4));
    }
    if (std::string_view("CNFDLMBGP").find(c.TipusCamp) == std::string_view::npos)
        return Hexadecimal(std::string_view(dades, n));
    std::string cella(dades, n);
    TreuBlancsExtrems(cella);
    JocCaracTaulaDBFAPrograma(taula, cella);
    return Cp1252AUtf8(Escapa(cella));
}

int Principal(int argc, char** argv)
{
    bool amb_rel = false, amb_associades = false;
    std::vector<std::string> noms;
    for (int a = 1; a < argc; ++a) {
        const std::string argument = argv[a];
        if (argument == "--rel")
            amb_rel = true;
        else if (argument == "--associades")
            amb_associades = true;
        else if (argument.size() > 1 && argument[0] == '-')
            throw eina::ArgumentSobrer(argument);
        else
            noms.push_back(argument);
    }
    if (noms.empty())
        throw eina::ErrorUs{argc > 1 ? "missing FILE.dbf" : ""};
    if (noms.size() > 1)
        throw eina::ErrorUs{"one table at a time: " + noms[1]};
    eina::NomFitxer(noms[0]);
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    const std::string nom = eina::NomTaula(noms[0]);

    TaulaDBF taula = LlegeixCapcaDBF(nom, amb_rel || amb_associades ? 1 : 0);
    if (!taula || (amb_associades && ObreTaulesAssociadesREL1(*taula, 1) != 0) ||
        ObreFitxerDBF(*taula, FILA_TAULA_PRINCIPAL) != 0)
        return missatges.Refusa(nom, "bolca_dbf: the table cannot be read, and the library gave no reason");
    std::vector<int> relacionals;
    for (size_t i = 0; i < taula->Camp.size(); ++i)
        if (taula->Camp[i].ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
            if (ObreFitxerDBF(*taula, static_cast<int>(i)) != 0)
                return missatges.Refusa(nom, "bolca_dbf: a table joined cannot be read, and the library gave no reason");
            relacionals.push_back(static_cast<int>(i));
        }

    std::string sortida = FormataCadena("camps %u registres %u codis 0x%02X\n", static_cast<unsigned>(taula->ncamps),
                                        static_cast<unsigned>(taula->nRegistres),
                                        static_cast<unsigned>(taula->CodiJocCaracters));
    if (amb_rel)
        sortida += "idgrafic " +
                   (taula->CampIdGrafic < taula->Camp.size() ? Terminal(taula->Camp[taula->CampIdGrafic].NomCamp)
                                                             : std::string("-")) +
                   "\n";
    for (const DescriptorCampDBF& c : taula->Camp) {
        sortida += FormataCadena("%s\t%c\t%u\t%u", Terminal(c.NomCamp).c_str(), c.TipusCamp,
                                 static_cast<unsigned>(c.BytesPerCamp), static_cast<unsigned>(c.DecimalsCamp));
        if (amb_rel)
            sortida += FormataCadena("\t%u\t", static_cast<unsigned>(c.ModeCamp)) + Terminal(c.DescripcioCamp[0]);
        sortida += '\n';
    }
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);

    const size_t llarg = taula->BytesPerRegistre;
    std::FILE* f = taula->pfitxer;
    // No bigger than the table: a block zeroed and never filled is a page
    // fault for each of its pages.
    const size_t per_bloc = std::max<size_t>(1, std::min<size_t>(MIDA_BLOC_LECTURA / llarg, taula->nRegistres));
    std::vector<char> bloc(per_bloc * llarg);
    bool correcte = true;
    std::string cella;
    for (uint32_t fet = 0; correcte && fet < taula->nRegistres;) {
        const size_t n = std::min<size_t>(per_bloc, taula->nRegistres - fet);
        // The relational cells move the file: each block is sought.
        if (std::fseek(f, static_cast<long>(taula->OffsetPrimerRegistre + static_cast<uint64_t>(fet) * llarg),
                       SEEK_SET) != 0 ||
            std::fread(bloc.data(), llarg, n, f) != n) {
            correcte = false;
            break;
        }
        sortida.clear();
        for (size_t r = 0; r < n; ++r) {
            const char* registre = bloc.data() + r * llarg;
            sortida += registre[0] == '*' ? '*' : ' ';
            for (const DescriptorCampDBF& c : taula->Camp) {
                sortida += '\t';
                sortida += TextCella(*taula, c, registre + c.BytesAcumulats);
            }
            for (int fila : relacionals) {
                const TaulaAssociadaREL1& associada = taula->Camp[static_cast<size_t>(fila)].associada;
                for (uint16_t c = 0; c < associada.Camp.size(); ++c) {
                    if (!LlegeixCellaDUnIdGrafic_DBF(*taula, fila, c, fet + static_cast<uint32_t>(r), cella))
                        return missatges.Refusa(nom, "bolca_dbf: a cell of a table joined cannot be read, and the "
                                                     "library gave no reason");
                    sortida += '\t';
                    sortida += Cp1252AUtf8(Escapa(TreuBlancsExtrems(cella)));
                }
            }
            sortida += '\n';
        }
        std::fwrite(sortida.data(), 1, sortida.size(), stdout);
        fet += static_cast<uint32_t>(n);
    }
    Tanca_Una_BaseDeDades(*taula, FILA_TAULA_PRINCIPAL);
    AlliberaTaulaDBFAmbAssociades(taula);
    if (!correcte) {
        std::fprintf(stderr, "%s\n",
                     eina::TextProgramaTerminal(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str())).c_str());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("bolca_dbf", US, argc, argv, [&] { return Principal(argc, argv); });
}
