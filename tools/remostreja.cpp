// remostreja: resampling and reprojection, the sampling kernels, shrinking
// and enlarging, from the command line.
//
//   remostreja SRC DST [--metode vei|bilineal|bicubica|categorica] [--tolerant]
//              [--env-origen|--env-desti MINX MAXX MINY MAXY]
//              [--cel-origen|--cel-desti CX CY]
//              [--mida-origen|--mida-desti COLUMNS ROWS]
//              [--tipus-origen|--tipus-desti CODE]
//              [--nodata-origen|--nodata-desti V] [--malla Q] [--qualitat Q]
//              [--trama] [--sr-origen|--sr-desti ID]
//       -> RESULT COLUMNS ROWS HASNODATA NODATA of the destination
//   remostreja mostra RASTER COLUMNS ROWS CODE METHOD [--nodata V] [--tolerant]
//       positions "x y" on stdin -> one kernel value per line
//   remostreja canvia-mida SRC DST FACTOR [CRITERION] [--qualitat Q]
//              [--referencia R] [--flags N]
//       -> RESULT
//
// The source's size, envelope, cell type, NODATA and system come from the
// REL beside SRC where there is one, each option overriding its own. Without
// it, the source envelope defaults to 0..COLUMNS, 0..ROWS; the destination takes
// the source's envelope (its transformed envelope with two systems), size and
// type unless told otherwise; a cell size alone gives the size from the
// envelope. Both systems or neither. CODE is the cell type as an unsigned
// byte. CRITERION is mitjana (m, the default), moda (M) or central (C).
// Files are Linux paths; reals as "%.17g". Messages come from the general
// catalogue in English. Exit 0 with the answer, 1 when the library reported
// a failure, 2 on a usage error.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/flux.h"
#include "arguments_eina.h"
#include "capa_eina.h"
#include "general/ini.h"
#include "general/nombres_linia.h"
#include "general/stb.h"
#include "georef/cadena_sr.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "raster/canvimida.h"
#include "raster/interpola.h"
#include "raster/remostreig.h"
#include "sistema_eina.h"

namespace {

const char* const US =
    "usage: remostreja SRC DST [--metode vei|bilineal|bicubica|categorica] [--tolerant]\n"
    "                  [--env-origen|--env-desti MINX MAXX MINY MAXY] [--cel-origen|--cel-desti CX CY]\n"
    "                  [--mida-origen|--mida-desti COLUMNS ROWS] [--tipus-origen|--tipus-desti CODE]\n"
    "                  [--nodata-origen|--nodata-desti V] [--malla Q] [--qualitat Q] [--trama]\n"
    "                  [--sr-origen|--sr-desti ID]\n"
    "       remostreja mostra RASTER COLUMNS ROWS CODE METHOD [--nodata V] [--tolerant]\n"
    "       remostreja canvia-mida SRC DST FACTOR [CRITERION] [--qualitat Q] [--referencia R] [--flags N]\n"
    "Resampling and reprojection of rasters, the sampling kernels, shrinking and\n"
    "enlarging. SRC, DST and RASTER are raster files. Where the REL of SRC stands\n"
    "beside it (capa.img: capaI.rel), the source's size, envelope, cell type, NODATA\n"
    "and system (used with --sr-desti) come from it, each option overriding its own;\n"
    "without one the source's size (--mida-origen, or --env-origen with --cel-origen)\n"
    "is needed, its envelope defaulting to 0..COLUMNS x 0..ROWS. The destination\n"
    "takes the source's envelope (transformed with the two systems, --sr-origen and\n"
    "--sr-desti: a catalogue identifier, EPSG:n or a REL file), size and type unless\n"
    "told. CODE is the cell type as an unsigned byte (1 byte, 2 integer, 3 long,\n"
    "4 real, 8 double, 255 byte-RLE). METHOD is vei, bilineal, bicubica or\n"
    "categorica; mostra reads \"x y\" lines on standard input. CRITERION is mitjana\n"
    "(m, the default), moda (M) or central (C).\n"
    "A resampling prints RESULT COLUMNS ROWS HASNODATA NODATA of the destination,\n"
    "canvia-mida RESULT: RESULT is the library's code, 0; a failure prints nothing\n"
    "on standard output and names the file and the reason on standard error.\n"
    "Exit codes: 0 answered, 1 refused (the reason on standard error), 2 bad usage.\n";

using eina::ErrorUs;
using eina::Real;
using eina::Enter;

double RealFinit(const std::string& s)
{
    const double v = Real(s);
    if (!std::isfinite(v))
        throw ErrorUs{"not a finite number: " + s};
    return v;
}

// The value after option i (moving i past it).
const std::string& Valor(const std::vector<std::string>& a, size_t& i)
{
    if (i + 1 >= a.size())
        throw ErrorUs{a[i] + " needs a value"};
    return a[++i];
}

int Metode(const std::string& s)
{
    if (s == "vei")
        return INTERP_VEI_PROPER;
    if (s == "bilineal")
        return INTERP_BILINEAL;
    if (s == "bicubica")
        return INTERP_BICUBICA;
    if (s == "categorica")
        return INTERP_CATEGORICA;
    throw ErrorUs{"unknown method: " + s};
}

std::string Format(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

uint32_t MidaFilaBit(int32_t columnes) { return static_cast<uint32_t>((static_cast<uint64_t>(columnes) + 7) / 8); }

// One side of a resampling, as given.
struct Costat {
    std::optional<Envolupant> env;
    std::optional<std::pair<double, double>> cella;
    std::optional<std::pair<int32_t, int32_t>> mida;
    std::optional<TipusCellaIMG> tipus;
    std::optional<double> nodata;
    std::optional<std::string> sistema;
};

// Options of one side: true when a[i] was one of them.
bool OpcioCostat(const std::vector<std::string>& a, size_t& i, const std::string& sufix, Costat& c)
{
    const std::string& o = a[i];
    if (o == "--env" + sufix) {
        if (i + 4 >= a.size())
            throw ErrorUs{o + " needs MINX MAXX MINY MAXY"};
        c.env = Envolupant{RealFinit(a[i + 1]), RealFinit(a[i + 2]), RealFinit(a[i + 3]), RealFinit(a[i + 4])};
        if (!(c.env->MinX < c.env->MaxX && c.env->MinY < c.env->MaxY))
            throw ErrorUs{o + ": the minima must be below the maxima"};
        i += 4;
    } else if (o == "--cel" + sufix) {
        if (i + 2 >= a.size())
            throw ErrorUs{o + " needs CX CY"};
        c.cella = std::make_pair(RealFinit(a[i + 1]), RealFinit(a[i + 2]));
        if (!(c.cella->first > 0 && c.cella->second > 0))
            throw ErrorUs{o + ": cell sizes must be positive"};
        i += 2;
    } else if (o == "--mida" + sufix) {
        if (i + 2 >= a.size())
            throw ErrorUs{o + " needs COLUMNS ROWS"};
        c.mida = std::make_pair(static_cast<int32_t>(Enter(a[i + 1], 1, INT32_MAX)),
                                static_cast<int32_t>(Enter(a[i + 2], 1, INT32_MAX)));
        i += 2;
    } else if (o == "--tipus" + sufix) {
        c.tipus = static_cast<TipusCellaIMG>(Enter(Valor(a, i), 0, 255));
    } else if (o == "--nodata" + sufix) {
        c.nodata = Real(Valor(a, i));
    } else if (o == "--sr" + sufix) {
        c.sistema = Valor(a, i);
    } else {
        return false;
    }
    return true;
}

// A failure about a file: no answer on standard output; the library's
// message, or the reason given, naming the file on standard error; exit 1.
int Refusa(const std::string& nom, int r)
{
    MissatgesAErrors::RefusaFitxer(nom, FormataCadena("remostreja: the library answered %d", r));
    return 1;
}

// The catalogue beside the program, in English, with the library's boxes
// told on standard error.
void ObreCataleg()
{
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
}

// The size of a side from its envelope and cells: COLUMNS ROWS given, or
// whole cells of the cell size, or those of the other side.
std::pair<int32_t, int32_t> Mida(const Costat& c, const Envolupant& env, std::pair<int32_t, int32_t> altre)
{
    if (c.mida)
        return *c.mida;
    if (!c.cella)
        return altre;
    const double nx = std::round((env.MaxX - env.MinX) / c.cella->first);
    const double ny = std::round((env.MaxY - env.MinY) / c.cella->second);
    if (!(nx >= 1 && ny >= 1 && nx <= INT32_MAX && ny <= INT32_MAX))
        throw ErrorUs{"the cell size does not fit the envelope"};
    return {static_cast<int32_t>(nx), static_cast<int32_t>(ny)};
}

int Remostreja(const std::vector<std::string>& a)
{
    if (a.size() < 2)
        throw ErrorUs{"SRC and DST are needed"};
    Costat origen, desti;
    int metode = INTERP_VEI_PROPER;
    unsigned char tolerant = 0, trama = 0;
    uint32_t malla = 0;
    uint16_t qualitat = 75;
    for (size_t i = 2; i < a.size(); ++i) {
        if (OpcioCostat(a, i, "-origen", origen) || OpcioCostat(a, i, "-desti", desti))
            continue;
        if (a[i] == "--metode")
            metode = Metode(Valor(a, i));
        else if (a[i] == "--tolerant")
            tolerant = 1;
        else if (a[i] == "--trama")
            trama = 1;
        else if (a[i] == "--malla")
            malla = static_cast<uint32_t>(Enter(Valor(a, i), 0, UINT32_MAX));
        else if (a[i] == "--qualitat")
            qualitat = static_cast<uint16_t>(Enter(Valor(a, i), 1, 100));
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    const std::string nom_desti = eina::NomFitxer(a[1]);
    ObreCataleg();
    // A source that is not there is refused as such, not taken for one whose
    // size nobody gave.
    const std::string font = eina::NomFitxerLlegible(a[0]);
    // The destination is the only file written; it is none of the source's
    // files (its REL above all) nor a system's REL.
    std::vector<eina::GrupFitxers> entrades = {eina::FitxersDeCapa(font)};
    for (const std::optional<std::string>& sistema : {origen.sistema, desti.sistema})
        if (sistema && AcabaEnRel(*sistema))
            entrades.push_back({eina::NomFitxer(*sistema)});
    eina::RefusaGrupsSortidaEntrada({{nom_desti}}, entrades);
    // What the source's REL says, where the options do not say otherwise.
    if (const std::optional<DescripcioRaster> d = DescripcioRasterDeREL(font)) {
        if (!origen.env && d->env && !(origen.mida && origen.cella))
            origen.env = d->env;
        if (!origen.mida && !origen.cella)
            origen.mida = std::make_pair(d->columnes, d->files);
        if (!origen.tipus && d->tipus)
            origen.tipus = static_cast<TipusCellaIMG>(*d->tipus);
        if (!origen.nodata && d->nodata)
            origen.nodata = d->nodata;
        if (!origen.sistema && desti.sistema && !d->sistema.empty())
            origen.sistema = Cp1252AUtf8(d->sistema);
    }
    if (origen.sistema.has_value() != desti.sistema.has_value())
        throw ErrorUs{"--sr-origen and --sr-desti go together"};
    if (!origen.mida && !(origen.env && origen.cella))
        throw ErrorUs{"the source size is needed: no REL describes it (--mida-origen, or --env-origen with "
                      "--cel-origen)"};

    const Envolupant env_origen =
        origen.env ? *origen.env
                   : Envolupant{0, static_cast<double>(origen.mida->first), 0, static_cast<double>(origen.mida->second)};
    const auto mida_origen = Mida(origen, env_origen, {0, 0});

    std::unique_ptr<DescriptorSistemaReferencia> sr_origen, sr_desti;
    std::unique_ptr<TransformacioSistemesReferencia> cadena;
    if (origen.sistema) {
        sr_origen = CreaSistemaEina(*origen.sistema, nullptr);
        if (!sr_origen)
            return 1;
        sr_desti = CreaSistemaEina(*desti.sistema, nullptr);
        if (!sr_desti)
            return 1;
        cadena = CreaTransformacioSistemesReferencia(sr_origen.get(), sr_desti.get(),
                                                     TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA);
        if (!cadena) {
            MissatgesAErrors::RefusaFitxer(font, "remostreja: no transformation joins the two systems");
            return 1;
        }
    }
    Envolupant env_desti = env_origen;
    if (desti.env) {
        env_desti = *desti.env;
    } else if (cadena) {
        if (TransformaEnvolupant(*cadena, env_desti, TRANSFORMACIO_DIRECTA) != 0 ||
            !(env_desti.MinX < env_desti.MaxX && env_desti.MinY < env_desti.MaxY)) {
            MissatgesAErrors::RefusaFitxer(
                font, "remostreja: the source's envelope has no envelope in the destination's system (--env-desti)");
            return 1;
        }
    }
    const auto mida_desti = Mida(desti, env_desti, mida_origen);

    ParametresRemostreig p;
    p.NomEntrada = font;
    p.EnvEntrada = env_origen;
    p.NColEntrada = mida_origen.first;
    p.NFilEntrada = mida_origen.second;
    p.CostatXEntrada = origen.cella ? origen.cella->first : (env_origen.MaxX - env_origen.MinX) / p.NColEntrada;
    p.CostatYEntrada = origen.cella ? origen.cella->second : (env_origen.MaxY - env_origen.MinY) / p.NFilEntrada;
    p.BytesFilaBitEntrada = static_cast<int32_t>(MidaFilaBit(p.NColEntrada));
    p.TipusCellaEntrada = origen.tipus.value_or(IMG_BYTE);
    p.BytesCellaEntrada = static_cast<uint8_t>(DonaBytesValorIMG(p.TipusCellaEntrada));
    p.TeNODATAEntrada = origen.nodata ? 1 : 0;
    p.NODATAEntrada = origen.nodata.value_or(0);
    p.NomSortida = nom_desti;
    p.EnvSortida = env_desti;
    p.NColSortida = mida_desti.first;
    p.NFilSortida = mida_desti.second;
    p.CostatXSortida = desti.cella ? desti.cella->first : (env_desti.MaxX - env_desti.MinX) / p.NColSortida;
    p.CostatYSortida = desti.cella ? desti.cella->second : (env_desti.MaxY - env_desti.MinY) / p.NFilSortida;
    p.BytesFilaBitSortida = static_cast<int32_t>(MidaFilaBit(p.NColSortida));
    p.TipusCellaSortida = desti.tipus.value_or(p.TipusCellaEntrada);
    unsigned char te_nodata = desti.nodata ? 1 : 0;
    double nodata = desti.nodata.value_or(0);
    p.TeNODATASortida = &te_nodata;
    p.NODATASortida = &nodata;
    p.Transformacio = cadena.get();
    p.PasMalla = malla;
    p.QualitatJPEG = qualitat;
    p.MetodeInterpolacio = metode;
    p.TramaTransparent = trama;
    p.NODATATolerant = tolerant;

    const int r = RemostrejaRaster(p);
    if (r != 0)
        return Refusa(p.NomEntrada, r);
    std::printf("%d %d %d %d %s\n", r, p.NColSortida, p.NFilSortida, te_nodata, Format(nodata).c_str());
    return 0;
}

int Mostra(const std::vector<std::string>& a)
{
    eina::ComprovaNombreArguments(a, 6, SIZE_MAX);
    const auto columnes = static_cast<int32_t>(Enter(a[2], 1, INT32_MAX));
    const auto files = static_cast<int32_t>(Enter(a[3], 1, INT32_MAX));
    const auto tipus = static_cast<TipusCellaIMG>(Enter(a[4], 0, 255));
    const int metode = Metode(a[5]);
    std::optional<double> nodata;
    int tolerant = 0;
    for (size_t i = 6; i < a.size(); ++i) {
        if (a[i] == "--nodata")
            nodata = Real(Valor(a, i));
        else if (a[i] == "--tolerant")
            tolerant = 1;
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    ObreCataleg();
    FuncioInterpolacio funcio = nullptr;
    if (DonaFuncioInterpolacio(funcio, tipus, metode, tolerant)) {
        std::fprintf(stderr, "remostreja: no kernel for cell type %d and method %s\n", static_cast<int>(tipus),
                     a[5].c_str());
        return 1;
    }
    const unsigned amplada = DonaBytesValorIMG(tipus);
    const uint64_t mida = static_cast<uint64_t>(columnes) * static_cast<uint64_t>(files) * amplada;
    if (amplada == 0 || mida / amplada / static_cast<uint64_t>(columnes) != static_cast<uint64_t>(files) ||
        mida > SIZE_MAX / 2) {
        std::fprintf(stderr, "remostreja: a raster of %d x %d cells is too large\n", columnes, files);
        return 1;
    }
    std::vector<uint8_t> cel_les(static_cast<size_t>(mida));
    {
        Flux f(ObreFitxer(eina::NomFitxer(a[1]), "rb"));
        if (!f) {
            std::fprintf(stderr, "remostreja: cannot open %s: %s\n", EscapaControlsTerminalUtf8(a[1], "").c_str(),
                         eina::MotiuNoLlegible(eina::NomFitxer(a[1])).value_or("").c_str());
            return 1;
        }
        const size_t fila = static_cast<size_t>(columnes) * amplada;
        for (int32_t r = 0; r < files; ++r)
            if (LlegeixFilaIMG(f.get(), cel_les.data() + static_cast<size_t>(r) * fila, columnes, tipus,
                               MidaFilaBit(columnes), amplada, 0)) {
                MissatgesAErrors::RefusaFitxer(eina::NomFitxer(a[1]),
                                               FormataCadena("remostreja: row %d cannot be read", r));
                return 1;
            }
    }
    alignas(8) unsigned char valor_nodata[8] = {};
    if (nodata)
        PosaValorEnTipusCella(tipus, valor_nodata, *nodata);
    BandaEnMemoria banda;
    banda.Dades = cel_les.data();
    banda.NCol = columnes;
    banda.NFil = files;
    banda.TeNODATA = nodata ? 1 : 0;
    banda.NODATA = valor_nodata;
    std::string linia;
    std::vector<double> posicio;
    for (unsigned long n = 1; std::getline(std::cin, linia); ++n) {
        if (!LlegeixNombresLinia(linia, 2, 2, posicio))
            throw ErrorUs{"line " + std::to_string(n) + ": not a position \"x y\""};
        std::printf("%s\n", Format(funcio(posicio.data(), banda)).c_str());
    }
    return 0;
}

char Criteri(const std::string& s)
{
    if (s == "mitjana" || s == "m")
        return CRITERI_MITJANA;
    if (s == "moda" || s == "M")
        return CRITERI_MODA;
    if (s == "central" || s == "C")
        return CRITERI_VALOR_CENTRAL;
    throw ErrorUs{"unknown criterion: " + s};
}

int CanviaMida(const std::vector<std::string>& a)
{
    eina::ComprovaNombreArguments(a, 4, SIZE_MAX);
    const int factor = static_cast<int>(Enter(a[3], INT32_MIN, INT32_MAX));
    char criteri = CRITERI_MITJANA;
    uint16_t qualitat = 75;
    std::optional<std::string> referencia;
    unsigned flags = 0;
    for (size_t i = 4; i < a.size(); ++i) {
        if (a[i] == "--qualitat")
            qualitat = static_cast<uint16_t>(Enter(Valor(a, i), 1, 100));
        else if (a[i] == "--referencia")
            referencia = eina::NomFitxer(Valor(a, i));
        else if (a[i] == "--flags")
            flags = static_cast<unsigned>(Enter(Valor(a, i), 0, UINT32_MAX));
        else if (i == 4 && a[i].rfind("--", 0) != 0)
            criteri = Criteri(a[i]);
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    ObreCataleg();
    // The destination and the REL that will describe it, against the
    // source's and the reference's files.
    eina::RefusaGrupsSortidaEntrada({eina::FitxersEscritsCapa(eina::NomFitxer(a[2]))},
                                    eina::FitxersDeCapes({eina::NomFitxer(a[1]), referencia.value_or("")}));
    const int r = CanviaMidaRaster(eina::NomFitxer(a[1]), eina::NomFitxer(a[2]), factor, criteri, qualitat,
                                   referencia, flags);
    if (r != 0)
        return Refusa(eina::NomFitxer(a[1]), r);
    std::printf("%d\n", r);
    return 0;
}

int Executa(const std::vector<std::string>& a)
{
    if (a.empty())
        throw ErrorUs{""};
    // A mistyped option is named before any argument is counted.
    if (a[0] == "mostra") {
        eina::ComprovaOpcionsConegudes(a, 1, {{"--nodata", 1}, {"--tolerant"}});
        return Mostra(a);
    }
    if (a[0] == "canvia-mida") {
        eina::ComprovaOpcionsConegudes(a, 1, {{"--qualitat", 1}, {"--referencia", 1}, {"--flags", 1}});
        return CanviaMida(a);
    }
    eina::ComprovaOpcionsConegudes(
        a, 0,
        {{"--metode", 1}, {"--tolerant"}, {"--trama"}, {"--malla", 1}, {"--qualitat", 1}, {"--env-origen", 4},
         {"--env-desti", 4}, {"--cel-origen", 2}, {"--cel-desti", 2}, {"--mida-origen", 2}, {"--mida-desti", 2},
         {"--tipus-origen", 1}, {"--tipus-desti", 1}, {"--nodata-origen", 1}, {"--nodata-desti", 1},
         {"--sr-origen", 1}, {"--sr-desti", 1}});
    return Remostreja(a);
}

int Principal(int argc, char** argv)
{
    MissatgesAErrors missatges;
    int codi;
    try {
        codi = Executa(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ErrorUs& e) {
        codi = eina::ErrorUsEina("remostreja", e.text, US);
    }
    missatges.Escriu();
    if (std::fflush(stdout) != 0 && codi == 0)
        codi = 1;
    BuidaCauINI();
    FinalitzaStb();
    return codi;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("remostreja", US, argc, argv, [&] { return Principal(argc, argv); });
}
