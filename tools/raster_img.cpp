// raster_img: raster rows, the row index, re-coding, NODATA and ranges from
// the command line.
//
//   raster_img escriu OUT COLUMNS ROWS CODE [--literal 0|1] [--index]
//       rows of little-endian doubles on stdin, written in the cell type
//   raster_img llegeix IN [COLUMNS ROWS CODE] [--fila N]...
//       every row (or each row N, found in the file) as doubles on stdout
//   raster_img files IN COLUMNS ROWS CODE N...
//       each listed row in turn, found in the file, as doubles on stdout
//   raster_img desplacaments IN [COLUMNS ROWS CODE]
//       -> SIZE WALK, then the ROWS + 1 row starts, one a line ("-" unset)
//   raster_img recodifica SRC DST COLUMNS ROWS SRCCODE DSTCODE [--index]
//              [--capcalera N] [--abans N] [--despres N]
//       -> RESULT MIN MAX, then FIRST LAST of each row
//   raster_img minmax CODE COUNT [--nodata V]
//       one stored row on stdin -> RESULT MIN MAX
//   raster_img a-intern|a-fitxer CODE [--nodata V] VALUE...
//       -> the values, then NODATA FLAG VALUE
//   raster_img ajusta rang|sense-nodata|arrodoneix CODE VALUE -> RESULT VALUE
//   raster_img rang-valid CODE [--nodata V] -> RESULT MIN MAX NODATA
//   raster_img ajusta-cella MIN MAX CELL MODE x|y -> RESULT MIN MAX COUNT
//
// COLUMNS ROWS CODE left out are taken from the REL beside IN (capa.img:
// capaI.rel). CODE is the cell type as an unsigned byte (255 for byte-RLE); files are
// Linux paths; reals as "%.17g". Messages come from the general catalogue in
// English. Exit 0 with the answer, 1 when the library reported a failure, 2
// on a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "plataforma/flux.h"
#include "arguments_eina.h"
#include "capa_eina.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "raster/dudode.h"

namespace {

const char* const US =
    "usage: raster_img escriu OUT COLUMNS ROWS CODE [--literal 0|1] [--index]\n"
    "       raster_img llegeix IN [COLUMNS ROWS CODE] [--fila N]...\n"
    "       raster_img files IN COLUMNS ROWS CODE N...\n"
    "       raster_img desplacaments IN [COLUMNS ROWS CODE]\n"
    "       raster_img recodifica SRC DST COLUMNS ROWS SRCCODE DSTCODE [--index] [--capcalera N] [--abans N] "
    "[--despres N]\n"
    "       raster_img minmax CODE COUNT [--nodata V]\n"
    "       raster_img a-intern|a-fitxer CODE [--nodata V] VALUE...\n"
    "       raster_img ajusta rang|sense-nodata|arrodoneix CODE VALUE\n"
    "       raster_img rang-valid CODE [--nodata V]\n"
    "       raster_img ajusta-cella MIN MAX CELL MODE x|y\n"
    "Raster rows, the row index, re-coding, NODATA and ranges. CODE is the cell type\n"
    "as an unsigned byte: 0 bit, 1 byte, 2 integer, 3 long, 4 real, 8 double, and\n"
    "256 minus the code for its RLE form (255 byte-RLE). escriu reads the rows as\n"
    "little-endian doubles on standard input; llegeix and files write them so on\n"
    "standard output, which must be a file or a pipe. IN, OUT, SRC and DST are\n"
    "raster files; N a row from 0. A CODE of no cell type is a usage error.\n"
    "llegeix and desplacaments take COLUMNS ROWS CODE, when they are left out, from\n"
    "the REL beside IN (capa.img: capaI.rel). RESULT, where an answer begins with it,\n"
    "is the library's code. A failure on a file prints no answer (a whole llegeix\n"
    "keeps the rows before the one that failed) and names the file and the reason\n"
    "on standard error.\n"
    "Exit codes: 0 answered, 1 refused (the reason on standard error), 2 bad usage.\n";

using eina::ErrorUs;
using eina::Real;
using eina::Enter;

void Minim(const std::vector<std::string>& a, size_t n)
{
    eina::ComprovaNombreArguments(a, n, SIZE_MAX);
}

void Arguments(const std::vector<std::string>& a, size_t n)
{
    eina::ComprovaNombreArguments(a, n, n);
}

// The catalogue beside the program, in English.
void ObreCataleg()
{
    std::error_code ec;
    const std::filesystem::path programa = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    ObreCatalegEina(NomLinuxAPrograma(programa.string()), SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA);
}

// The size of a raster: columns, rows, cell type and the bit-row size.
struct Raster {
    int32_t columnes;
    int32_t files;
    TipusCellaIMG tipus;
    uint32_t mida_fila_bit() const { return static_cast<uint32_t>((static_cast<uint64_t>(columnes) + 7) / 8); }
};

// The cell type of a file's rows: one the row functions know (the old bit
// stream among them, which they refuse themselves), or a usage error that
// names the argument.
TipusCellaIMG TipusFila(const std::string& text)
{
    const auto tipus = static_cast<TipusCellaIMG>(Enter(text, 0, 255));
    if (tipus == IMG_BIT || tipus == IMG_BIT_ANTIC || (DonaBytesValorIMG(tipus) != 0 && (tipus < 11 || tipus > 13)))
        return tipus;
    throw ErrorUs{"CODE " + text +
                  " is no cell type of raster rows: 0 bit, 1 byte, 2 integer, 3 long, 4 real, 8 double, or the"
                  " RLE forms 255, 254, 253, 252, 248"};
}

Raster LlegeixRaster(const std::vector<std::string>& a, size_t i)
{
    return {static_cast<int32_t>(Enter(a[i], 0, INT32_MAX)), static_cast<int32_t>(Enter(a[i + 1], 0, INT32_MAX)),
            TipusFila(a[i + 2])};
}

std::string LlegeixEntrada()
{
    std::string dades;
    char bloc[65536];
    size_t n;
    while ((n = std::fread(bloc, 1, sizeof bloc, stdin)) > 0)
        dades.append(bloc, n);
    return dades;
}

void EscriuDoubles(const std::vector<double>& fila)
{
    std::fwrite(fila.data(), sizeof(double), fila.size(), stdout);
}

using Fitxer = Flux;

// A failure about a file (as the user named it): no more answer on standard
// output, the library's message or the reason given naming the file; exit 1.
int Refusa(const std::string& nom, const std::string& motiu)
{
    MissatgesAErrors::RefusaFitxer(eina::NomFitxer(nom), "raster_img: " + motiu);
    return 1;
}

// The file open, or none after saying so.
Fitxer Obre(const std::string& nom)
{
    Fitxer f(ObreFitxer(eina::NomFitxer(nom), "rb"));
    if (!f)
        std::fprintf(stderr, "raster_img: cannot open %s: %s\n", EscapaControlsTerminalUtf8(nom, "").c_str(),
                     eina::MotiuNoLlegible(eina::NomFitxer(nom)).value_or("").c_str());
    return f;
}

// COLUMNS ROWS CODE from a[i] on (i moves past them); where they are not
// given, what the REL beside the file a[1] says of it.
Raster MidaRaster(const std::vector<std::string>& a, size_t& i)
{
    if (a.size() >= i + 3 && a[i].rfind("--", 0) != 0) {
        i += 3;
        return LlegeixRaster(a, i - 3);
    }
    // A file that is not there is refused as such, not taken for one whose
    // size nobody gave.
    if (!Obre(a[1]))
        throw eina::Refus{};
    ObreCataleg();
    if (const std::optional<DescripcioRaster> d = DescripcioRasterDeREL(eina::NomFitxer(a[1])); d && d->tipus)
        return {d->columnes, d->files, TipusFila(std::to_string(*d->tipus))};
    throw eina::ArgumentQueFalta(a[0], "COLUMNS ROWS CODE: no REL beside " + a[1] + " describes it");
}

std::string Format(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

int Escriu(const std::vector<std::string>& a)
{
    Minim(a, 5);
    const std::string nom = eina::NomFitxer(a[1]);
    const Raster r = LlegeixRaster(a, 2);
    int literal = 1;
    bool index = false;
    for (size_t i = 5; i < a.size(); ++i) {
        if (a[i] == "--literal" && i + 1 < a.size())
            literal = static_cast<int>(Enter(a[++i], 0, 1));
        else if (a[i] == "--index")
            index = true;
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    const std::string entrada = LlegeixEntrada();
    const uint64_t cel_les = static_cast<uint64_t>(r.columnes) * static_cast<uint64_t>(r.files);
    if (entrada.size() != cel_les * sizeof(double)) {
        std::fprintf(stderr, "raster_img: stdin holds %zu bytes, not %llu doubles\n", entrada.size(),
                     static_cast<unsigned long long>(cel_les));
        return 1;
    }
    ObreCataleg();
    std::vector<double> fila(static_cast<size_t>(r.columnes));
    std::vector<int64_t> inicis(static_cast<size_t>(r.files) + 1, 0);
    const int resultat = ReemplacaFitxer(nom, [&](std::FILE* f) {
        for (int32_t y = 0; y < r.files; ++y) {
            inicis[static_cast<size_t>(y)] = static_cast<int64_t>(ftello(f));
            std::memcpy(fila.data(), entrada.data() + static_cast<size_t>(y) * fila.size() * sizeof(double),
                        fila.size() * sizeof(double));
            if (EscriuFilaIMGDouble(f, fila.data(), literal, r.columnes, r.tipus, r.mida_fila_bit()))
                return false;
        }
        return !index || EscriuIndexFilesIMG(f, r.files, inicis.data()) == 0;
    });
    return resultat == 0 ? 0 : 1;
}

int Llegeix(const std::vector<std::string>& a)
{
    Minim(a, a[0] == "files" ? 5 : 2);
    size_t primer = 2;
    const Raster r = a[0] == "files" ? LlegeixRaster(a, 2) : MidaRaster(a, primer);
    std::vector<int32_t> llista;
    if (a[0] == "files") {
        for (size_t i = 5; i < a.size(); ++i)
            llista.push_back(static_cast<int32_t>(Enter(a[i], INT32_MIN, INT32_MAX)));
    } else {
        for (size_t i = primer; i < a.size(); ++i) {
            if (a[i] == "--fila" && i + 1 < a.size())
                llista.push_back(static_cast<int32_t>(Enter(a[++i], INT32_MIN, INT32_MAX)));
            else if (a[i] == "--fila")
                throw eina::ArgumentQueFalta(a[0], "the value of --fila");
            else
                throw eina::ArgumentSobrer(a[i]);
        }
    }
    // Binary doubles would only garble a terminal.
    if (isatty(STDOUT_FILENO))
        throw ErrorUs{"the rows are binary doubles: send standard output to a file or a pipe"};
    ObreCataleg();
    Fitxer f = Obre(a[1]);
    if (!f)
        return 1;
    std::vector<double> fila(static_cast<size_t>(r.columnes));
    // The whole raster streams row by row: a row that cannot be read ends
    // it, after the rows before it.
    if (a[0] == "llegeix" && llista.empty()) {
        for (int32_t y = 0; y < r.files; ++y) {
            if (LlegeixFilaIMGDouble(f.get(), fila.data(), r.columnes, r.tipus, r.mida_fila_bit()))
                return Refusa(a[1], FormataCadena("row %d cannot be read", y));
            EscriuDoubles(fila);
        }
        return 0;
    }
    // The rows asked for, written only once all of them are read.
    std::vector<double> files;
    for (int32_t n : llista) {
        if (PosicionaFilaIMG(f.get(), r.columnes, r.files, r.tipus, r.mida_fila_bit(), 0, n) ||
            LlegeixFilaIMGDouble(f.get(), fila.data(), r.columnes, r.tipus, r.mida_fila_bit()))
            return Refusa(a[1], FormataCadena("row %d cannot be read", n));
        files.insert(files.end(), fila.begin(), fila.end());
    }
    EscriuDoubles(files);
    return 0;
}

int Desplacaments(const std::vector<std::string>& a)
{
    Minim(a, 2);
    size_t i = 2;
    const Raster r = MidaRaster(a, i);
    if (i < a.size())
        throw eina::ArgumentSobrer(a[i]);
    ObreCataleg();
    Fitxer f = Obre(a[1]);
    if (!f)
        return 1;
    const int mida = EsTipusCellaRLE(r.tipus) ? DetectaIndexFilesIMG(f.get(), r.files) : 0;
    std::fseek(f.get(), 0, SEEK_SET);
    const int recorre = CalRecorrerFilesIMG(f.get(), r.files, r.tipus);
    const auto inicis = DonaDesplacamentsFilesIMG(f.get(), r.columnes, r.files, r.tipus, r.mida_fila_bit(), 0);
    if (!inicis)
        return Refusa(a[1], "the rows' starts cannot be found");
    std::printf("%d %d\n", mida, recorre);
    for (int64_t d : *inicis) {
        if (d == DESPLACAMENT_NO_POSAT)
            std::printf("-\n");
        else
            std::printf("%lld\n", static_cast<long long>(d));
    }
    return 0;
}

int Recodifica(const std::vector<std::string>& a)
{
    Minim(a, 7);
    const auto columnes = static_cast<int32_t>(Enter(a[3], 0, INT32_MAX));
    const auto files = static_cast<int32_t>(Enter(a[4], 0, INT32_MAX));
    const TipusCellaIMG font = TipusFila(a[5]);
    const TipusCellaIMG desti = TipusFila(a[6]);
    int index = 0;
    int64_t capcalera = 0, abans = 0, despres = 0;
    for (size_t i = 7; i < a.size(); ++i) {
        if (a[i] == "--index")
            index = 1;
        else if (a[i] == "--capcalera" && i + 1 < a.size())
            capcalera = Enter(a[++i], 0, INT64_MAX);
        else if (a[i] == "--abans" && i + 1 < a.size())
            abans = Enter(a[++i], 0, INT64_MAX);
        else if (a[i] == "--despres" && i + 1 < a.size())
            despres = Enter(a[++i], 0, INT64_MAX);
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    ObreCataleg();
    // Written over, the source's REL would no longer describe it.
    eina::RefusaGrupsSortidaEntrada({{eina::NomFitxer(a[2])}}, {eina::FitxersDeCapa(eina::NomFitxer(a[1]))});
    double minim = 0, maxim = 0;
    std::vector<int32_t> primeres, darreres;
    const int r = RecodificaRasterIMG(eina::NomFitxer(a[1]), eina::NomFitxer(a[2]), &minim, &maxim, columnes,
                                      files, font, desti, static_cast<uint32_t>((static_cast<uint64_t>(columnes) + 7) / 8),
                                      &primeres, &darreres, 0, index, capcalera, abans, despres);
    if (r != 0)
        return Refusa(a[1], FormataCadena("the library answered %d", r));
    std::printf("%d %s %s\n", r, Format(minim).c_str(), Format(maxim).c_str());
    for (size_t i = 0; i < primeres.size(); ++i)
        std::printf("%d %d\n", primeres[i], darreres[i]);
    return 0;
}

// --nodata V among the arguments from i on; the rest in order.
std::vector<std::string> TreuNodata(const std::vector<std::string>& a, size_t i, bool& te, double& nodata)
{
    std::vector<std::string> resta;
    for (; i < a.size(); ++i) {
        if (a[i] == "--nodata") {
            if (i + 1 >= a.size())
                throw ErrorUs{"--nodata needs a value"};
            te = true;
            nodata = Real(a[++i]);
        } else {
            resta.push_back(a[i]);
        }
    }
    return resta;
}

int MinMax(const std::vector<std::string>& a)
{
    Minim(a, 3);
    const int tipus = static_cast<int8_t>(static_cast<uint8_t>(Enter(a[1], 0, 255)));
    const auto n = static_cast<int32_t>(Enter(a[2], 0, INT32_MAX));
    bool te = false;
    double nodata = 0;
    if (!TreuNodata(a, 3, te, nodata).empty())
        throw ErrorUs{"unknown option for minmax"};
    ObreCataleg();
    const std::string fila = LlegeixEntrada();
    double minim = 1e300, maxim = -1e300;
    const int r = DonaMinMaxFilaIMG(tipus, n, fila.data(), fila.size(), minim, maxim, te ? &nodata : nullptr);
    std::printf("%d %s %s\n", r, Format(minim).c_str(), Format(maxim).c_str());
    return r == 0 ? 0 : 1;
}

int ConverteixNodata(const std::vector<std::string>& a)
{
    Minim(a, 2);
    const auto tipus = static_cast<TipusCellaIMG>(Enter(a[1], 0, 255));
    bool te = false;
    double nodata = 0;
    std::vector<double> fila;
    for (const std::string& v : TreuNodata(a, 2, te, nodata))
        fila.push_back(Real(v));
    ObreCataleg();
    int r = 0;
    unsigned char flag = te ? 1 : 0;
    if (a[0] == "a-intern")
        r = ConverteixNODATAaIntern(static_cast<int32_t>(fila.size()), te ? 0 : 1, nodata, tipus, fila.data());
    else
        r = ConverteixInternaNODATA(static_cast<int32_t>(fila.size()), flag, nodata, tipus, fila.data());
    for (size_t i = 0; i < fila.size(); ++i)
        std::printf("%s%s", i ? " " : "", Format(fila[i]).c_str());
    std::printf("\nNODATA %d %s\n", flag, Format(nodata).c_str());
    return r == 0 ? 0 : 1;
}

int Ajusta(const std::vector<std::string>& a)
{
    Arguments(a, 4);
    const int tipus = static_cast<int8_t>(static_cast<uint8_t>(Enter(a[2], 0, 255)));
    double valor = Real(a[3]);
    ObreCataleg();
    int r;
    if (a[1] == "rang")
        r = AjustaValorARangTipusCella(valor, tipus);
    else if (a[1] == "sense-nodata")
        r = AjustaValorARangSenseNODATA(valor, tipus);
    else if (a[1] == "arrodoneix")
        r = ComprovaIArrodoneixValorTipusCella(valor, tipus);
    else
        throw ErrorUs{"unknown adjustment: " + a[1]};
    std::printf("%d %s\n", r, Format(valor).c_str());
    // A result of 1 is a failure, but for a value outside a known range.
    const int signat = tipus;
    const bool conegut = signat == 10 || (signat >= -4 && signat <= 4);
    return r == 0 || (a[1] == "arrodoneix" && conegut) ? 0 : 1;
}

int RangValid(const std::vector<std::string>& a)
{
    Minim(a, 2);
    const int tipus = static_cast<int8_t>(static_cast<uint8_t>(Enter(a[1], 0, 255)));
    bool te = false;
    double nodata = 0;
    if (!TreuNodata(a, 2, te, nodata).empty())
        throw ErrorUs{"unknown option for rang-valid"};
    ObreCataleg();
    double minim = 0, maxim = 0, sortida = 0;
    const int r = DonaRangValidINODATA(tipus, te ? 1 : 0, nodata, minim, maxim, sortida);
    std::printf("%d %s %s %s\n", r, Format(minim).c_str(), Format(maxim).c_str(), Format(sortida).c_str());
    return r == 0 ? 0 : 1;
}

int AjustaCella(const std::vector<std::string>& a)
{
    Arguments(a, 6);
    double minim = Real(a[1]), maxim = Real(a[2]);
    const double costat = Real(a[3]);
    const int mode = static_cast<int>(Enter(a[4], INT32_MIN, INT32_MAX));
    if (a[5] != "x" && a[5] != "y")
        throw ErrorUs{"axis must be x or y: " + a[5]};
    int32_t n = 0;
    const int r = a[5] == "x" ? AjustaRangXACella(minim, maxim, costat, n, mode)
                              : AjustaRangYACella(minim, maxim, costat, n, mode);
    if (r)
        std::printf("%d %s %s -\n", r, Format(minim).c_str(), Format(maxim).c_str());
    else
        std::printf("%d %s %s %d\n", r, Format(minim).c_str(), Format(maxim).c_str(), n);
    return 0;
}

int Executa(const std::vector<std::string>& a)
{
    if (a.empty())
        throw ErrorUs{""};
    const std::string& ordre = a[0];
    // A mistyped option is named before any argument is counted.
    static const std::map<std::string, std::vector<eina::OpcioOrdre>> opcions = {
        {"escriu", {{"--literal", 1}, {"--index"}}},
        {"llegeix", {{"--fila", 1}}},
        {"files", {}},
        {"desplacaments", {}},
        {"recodifica", {{"--index"}, {"--capcalera", 1}, {"--abans", 1}, {"--despres", 1}}},
        {"minmax", {{"--nodata", 1}}},
        {"a-intern", {{"--nodata", 1}}},
        {"a-fitxer", {{"--nodata", 1}}},
        {"ajusta", {}},
        {"rang-valid", {{"--nodata", 1}}},
        {"ajusta-cella", {}},
    };
    if (const auto d = opcions.find(ordre); d != opcions.end())
        eina::ComprovaOpcionsConegudes(a, 1, d->second);
    if (ordre == "escriu")
        return Escriu(a);
    if (ordre == "llegeix" || ordre == "files")
        return Llegeix(a);
    if (ordre == "desplacaments")
        return Desplacaments(a);
    if (ordre == "recodifica")
        return Recodifica(a);
    if (ordre == "minmax")
        return MinMax(a);
    if (ordre == "a-intern" || ordre == "a-fitxer")
        return ConverteixNodata(a);
    if (ordre == "ajusta")
        return Ajusta(a);
    if (ordre == "rang-valid")
        return RangValid(a);
    if (ordre == "ajusta-cella")
        return AjustaCella(a);
    throw ErrorUs{"unknown command: " + ordre};
}

int Principal(int argc, char** argv)
{
    // The library's messages on standard error, never a box waiting at the terminal.
    MissatgesAErrors missatges;
    const int codi = Executa(std::vector<std::string>(argv + 1, argv + argc));
    missatges.Escriu();
    std::fflush(stdout);
    BuidaCauINI();
    FinalitzaStb();
    return codi;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("raster_img", US, argc, argv, [&] { return Principal(argc, argv); });
}
