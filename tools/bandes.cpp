// bandes: the raster data types from the command line.
//
//   bandes tipus NAME                    -> CODE NAME BYTES DOCNUM
//   bandes codi CODE                     -> CODE NAME BYTES DOCNUM
//   bandes mida-fila CODE N              -> RESULT BYTES ("-" when RESULT is 0)
//   bandes mida-fitxer CODE COLUMNS ROWS FILE
//                                        -> RESULT ROWBYTES CODE (the type after the check)
//   bandes amplada-rang MIN MAX DECIMALS [--nodata V] [--estadistica MIN MAX]
//                                        -> WIDTH
//   bandes crea N COLUMNS ROWS [--numerats] [--codi C]
//                                        -> per band INDEX NAME CHANNEL CODE MIN MAX CELLX CELLY
//                                           MINX MAXX MINY MAXY ROWBYTES
//   bandes unic BASE [NAME...]           -> the unique name among bands so named
//   bandes mou A,B,C FROM TO             -> RESULT A,B,C
//   bandes crea-rel REL FILE [COLUMNS ROWS CODE MINX MAXX MINY MAXY] [--nodata V] [--min V --max V]
//                                        -> a one-band raster REL written by the metadata writer
//   bandes llegeix-rel REL               -> BANDS BITS, then per band INDEX NAME FILE CHANNEL CODE
//                                           COLUMNS ROWS NODATA MIN MAX CELLX CELLY ("-" for none)
//   bandes reescriu-rel REL NEW          -> the band sections of REL written into NEW, and the
//                                           comparison (0 equal) of the sets read from both
//   bandes multibanda REL|- FLAGS FILE...  a multiband REL built (or extended) from band files;
//                                        with a REL, FLAGS 1 adds the files' bands, 2 replaces its bands
//   bandes afegeix REL FILE...           the bands of the files added to the multiband REL
//   bandes emancipa REL [FILE...]        the files (all when none) separated from the multiband
//
// Codes are signed (-1 for "byte-RLE"); FILE is a Linux path; reals as
// "%.17g". Messages come from the general catalogue in English. Exit 0 with
// the answer, 1 when the library reported a failure (its message on
// standard error) or a type is unknown, 2 on a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "general/ini.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "docrel/metadata.h"
#include "dbf/bandes.h"
#include "bandes/bandes_rel.h"
#include "bandes/multibanda.h"
#include "dbf/tipusrst.h"
#include "capa_eina.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/noms.h"

namespace eina_format {
std::string Real(double v) { char t[64]; std::snprintf(t, sizeof t, "%.17g", v); return t; }
}  // namespace eina_format

namespace {

const char* const US =
    "usage: bandes tipus NAME\n"
    "       bandes codi CODE\n"
    "       bandes mida-fila CODE N\n"
    "       bandes mida-fitxer CODE COLUMNS ROWS FILE\n"
    "       bandes amplada-rang MIN MAX DECIMALS [--nodata V] [--estadistica MIN MAX]\n"
    "       bandes crea N COLUMNS ROWS [--numerats] [--codi C]\n"
    "       bandes unic BASE [NAME...]\n"
    "       bandes mou A,B,C FROM TO\n"
    "       bandes crea-rel REL FILE [COLUMNS ROWS CODE MINX MAXX MINY MAXY] [--nodata V] [--min V --max V]\n"
    "       bandes llegeix-rel REL\n"
    "       bandes reescriu-rel REL NEW\n"
    "       bandes multibanda REL|- FLAGS FILE...\n"
    "       bandes afegeix REL FILE...\n"
    "       bandes emancipa REL [FILE...]\n"
    "The raster data types, the band sections of raster RELs and multiband rasters.\n"
    "NAME is a type's name and CODE its code: string 127, bit 0, byte 1, byte-RLE -1,\n"
    "integer 2 (or 30), integer-RLE -2, long 3, long-RLE -3, real 4 (or 40),\n"
    "real-RLE -4, double 8, double-RLE -8, byte-JPEG 11, byte-JPEG2000 12,\n"
    "byte-MrSID 13, RGB 24, 4bits 20, 4bits-RLE -20 (bit 10: the old bit files).\n"
    "REL is a layer's REL file, FILE a band's file; crea-rel describes FILE (COLUMNS x\n"
    "ROWS cells of type CODE over MINX..MAXX, MINY..MAXY; default 1 x 1 byte) in REL.\n"
    "multibanda builds a multiband REL of the files (\"-\": named after them; FLAGS\n"
    "then unused, 0), or with a REL given FLAGS is 1 (the files' bands are added to\n"
    "its bands) or 2 (they replace its bands).\n"
    "Exit codes: 0 answered, 1 refused or an unknown type (the reason on standard\n"
    "error), 2 bad usage.\n";

using eina::ErrorUs;
using eina::Real;
using eina::Enter;

void Arguments(const std::vector<std::string>& a, size_t n)
{
    eina::ComprovaNombreArguments(a, n, n);
}

void EscriuTipus(const TipusDadaRaster& t)
{
    std::printf("%d %.*s %u %d\n", t.Codi, static_cast<int>(t.Nom.size()), t.Nom.data(),
                static_cast<unsigned>(t.BytesPerValor), t.NumTipusDocumentacio);
}

int Desconegut(const std::string& que)
{
    std::fprintf(stderr, "bandes: unknown data type %s\n", EscapaControlsTerminalUtf8(que, "").c_str());
    return 1;
}

// The catalogue beside the program, in English; silent failure leaves the
// message numbers alone.
void ObreCataleg()
{
    std::error_code ec;
    const std::filesystem::path programa = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    ObreCatalegEina(NomLinuxAPrograma(programa.string()), SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA);
}


// --- Band sections and multiband rasters ------------------------------------------------

std::vector<std::string> Noms(const std::vector<std::string>& a, size_t des_de)
{
    std::vector<std::string> v;
    for (size_t i = des_de; i < a.size(); ++i)
        v.push_back(eina::NomFitxer(a[i]));
    return v;
}

std::string RealOGuio(double v, bool posat) { return posat ? eina_format::Real(v) : std::string("-"); }

int ExecutaSeccions(const std::vector<std::string>& a)
{
    const std::string& ordre = a[0];
    ObreCataleg();
    if (ordre == "crea-rel") {
        eina::ComprovaNombreArguments(a, 3, SIZE_MAX);
        int32_t columnes = 1, files = 1;
        int codi = 1;
        Envolupant env{0, 1, 0, 1};
        size_t i = 3;
        if (a.size() >= 10 && a[3].rfind("--", 0) != 0) {
            columnes = static_cast<int32_t>(Enter(a[3], 1, INT32_MAX));
            files = static_cast<int32_t>(Enter(a[4], 1, INT32_MAX));
            codi = static_cast<int>(Enter(a[5], INT32_MIN, INT32_MAX));
            env = Envolupant{Real(a[6]), Real(a[7]), Real(a[8]), Real(a[9])};
            i = 10;
        } else {
            env = Envolupant{0, 1.0 * columnes, 0, 1.0 * files};
        }
        std::optional<double> nodata, minim, maxim;
        for (; i < a.size(); ++i) {
            if (a[i] == "--nodata" && i + 1 < a.size())
                nodata = Real(a[++i]);
            else if (a[i] == "--min" && i + 1 < a.size())
                minim = Real(a[++i]);
            else if (a[i] == "--max" && i + 1 < a.size())
                maxim = Real(a[++i]);
            else
                throw ErrorUs{"unknown option: " + a[i]};
        }
        const std::string rel = eina::NomFitxer(a[1]);
        const std::string fitxer = eina::NomFitxer(a[2]);
        std::unique_ptr<MetaDadesCapa> md =
            CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, fitxer, columnes, files, false, codi, std::nullopt);
        if (!md)
            return 1;
        md->AspectesTecnics.columns = columnes;
        md->AspectesTecnics.rows = files;
        md->Extensio.Env = env;
        DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[0];
        b.Extensio.Env = env;
        b.CostatCellaX = (env.MaxX - env.MinX) / columnes;
        b.CostatCellaY = (env.MaxY - env.MinY) / files;
        if (nodata && PosaNODATABanda(*md, 0, 1, *nodata, std::nullopt) != 0)
            return 1;
        if (minim)
            b.Estadistics.Minim = *minim;
        if (maxim)
            b.Estadistics.Maxim = *maxim;
        // The layer's overall extent is the band's, not the default one of its cells.
        ActualitzaEnvolupantGlobal(*md);
        return EscriuMetaDades(rel, *md, nullptr, nullptr, 0) == 0 ? 0 : 1;
    }
    if (ordre == "llegeix-rel" || ordre == "reescriu-rel") {
        Arguments(a, ordre == "llegeix-rel" ? 2 : 3);
        const std::string rel = eina::NomFitxer(a[1]);
        // A text of no sections is no REL: the reader would take its name
        // for a band file's (wrong.rel for wron.png).
        RequereixREL(rel);  // there and readable
        eina::RequereixSeccionsREL(rel);
        std::unique_ptr<MetaDadesCapa> md;
        if (LlegeixMetaDades(rel, md, nullptr, 0) & MD_NO_LLEGIDA || !md)
            return 1;
        int bits = 0;
        std::unique_ptr<ConjuntBandes> bandes = LlegeixConjuntBandesREL(rel, *md, bits, 0);
        if (ordre == "llegeix-rel") {
            if (!bandes) {
                MissatgesAErrors::RefusaFitxer(rel, FormataCadena("bandes: no usable band (bits %d)", bits));
                return 1;
            }
            std::printf("%zu %d\n", bandes->Bandes.size(), bits);
            for (size_t i = 0; i < bandes->Bandes.size(); ++i) {
                const DescriptorBanda& b = bandes->Bandes[i];
                const bool rang = b.Estadistics.Minim <= b.Estadistics.Maxim;
                // Names, files and NODATA as the REL gives them, every control character escaped.
                std::printf("%s %s %s %d %d %d %d %s %s %s %s %s\n", eina::TextTerminal(b.NomIndex, "").c_str(),
                            eina::TextTerminal(b.Nom, "").c_str(), eina::NomTerminal(b.NomFitxer).c_str(), b.Canal,
                            b.TipusDades ? b.TipusDades->Codi : 0, b.Columnes, b.Files,
                            b.TeNODATA ? eina::TextTerminal(b.TextNODATA.value_or("-"), "").c_str() : "-",
                            RealOGuio(b.Estadistics.Minim, rang).c_str(), RealOGuio(b.Estadistics.Maxim, rang).c_str(),
                            eina_format::Real(b.CostatCellaX).c_str(), eina_format::Real(b.CostatCellaY).c_str());
            }
            return 0;
        }
        if (!bandes)
            return 1;
        const std::string nou = eina::NomFitxer(a[2]);
        // Neither the REL read nor a band's file it describes is written over.
        std::vector<std::string> entrades = {rel};
        for (const DescriptorBanda& b : bandes->Bandes)
            entrades.push_back(b.NomFitxer);
        eina::RefusaSortidaQueEsEntrada(nou, entrades);
        ConjuntBandesDe(*md) = std::move(*bandes);
        if (EscriuConjuntBandesREL(ConjuntBandesDe(*md), nou, *md, 0) != 0)
            return 1;
        EscriuCadenaINI(nullptr, nullptr, nullptr, nou);
        int bits_nou = 0;
        std::unique_ptr<ConjuntBandes> rellegides = LlegeixConjuntBandesREL(nou, *md, bits_nou, 0);
        std::printf("%d\n", ComparaConjuntsBandes(&ConjuntBandesDe(*md), rellegides.get(), 0));
        return 0;
    }
    if (ordre == "multibanda") {
        eina::ComprovaNombreArguments(a, 4, SIZE_MAX);
        const std::optional<std::string> rel = a[1] == "-" ? std::nullopt : std::optional(eina::NomFitxer(a[1]));
        // With a REL, FLAGS says what becomes of its bands: 1 they stay and
        // the files' are added, 2 the files' replace them.
        const auto flags = static_cast<unsigned>(Enter(a[2], 0, UINT32_MAX));
        if (rel && flags != MULTIBANDA_AFEGEIX && flags != MULTIBANDA_SUBSTITUEIX)
            throw ErrorUs{"FLAGS with a REL is 1 (add the files' bands) or 2 (replace its bands), not " + a[2]};
        if (rel)
            eina::RefusaSortidaQueEsEntrada(*rel, Noms(a, 3));
        return CreaMultibandaDeFitxers(rel, Noms(a, 3), flags);
    }
    if (ordre == "afegeix") {
        eina::ComprovaNombreArguments(a, 3, SIZE_MAX);
        const std::string rel = eina::NomFitxer(a[1]);
        RequereixREL(rel);  // there and readable
        eina::RequereixSeccionsREL(rel);
        eina::RefusaSortidaQueEsEntrada(rel, Noms(a, 2));
        std::unique_ptr<MetaDadesCapa> md;
        if (LlegeixMetaDades(rel, md, nullptr, 0) & MD_NO_LLEGIDA || !md)
            return 1;
        return AfegeixBandesAMultibanda(*md, rel, Noms(a, 2), 0, nullptr);
    }
    // emancipa
    eina::ComprovaNombreArguments(a, 2, SIZE_MAX);
    const std::optional<std::vector<std::string>> fitxers =
        a.size() > 2 ? std::optional(Noms(a, 2)) : std::nullopt;
    if (fitxers)
        eina::RefusaSortidaQueEsEntrada(eina::NomFitxer(a[1]), *fitxers);
    return EmancipaBandesMultibanda(eina::NomFitxer(a[1]), fitxers);
}

int Executa(const std::vector<std::string>& a)
{
    if (a.empty())
        throw ErrorUs{""};
    const std::string& ordre = a[0];
    // A mistyped option is named before any argument is counted.
    static const std::map<std::string, std::vector<eina::OpcioOrdre>> opcions = {
        {"tipus", {}},
        {"codi", {}},
        {"mida-fila", {}},
        {"mida-fitxer", {}},
        {"amplada-rang", {{"--nodata", 1}, {"--estadistica", 2}}},
        {"crea", {{"--numerats"}, {"--codi", 1}}},
        {"unic", {}},
        {"mou", {}},
        {"crea-rel", {{"--nodata", 1}, {"--min", 1}, {"--max", 1}}},
        {"llegeix-rel", {}},
        {"reescriu-rel", {}},
        {"multibanda", {}},
        {"afegeix", {}},
        {"emancipa", {}},
    };
    if (const auto d = opcions.find(ordre); d != opcions.end())
        eina::ComprovaOpcionsConegudes(a, 1, d->second);
    if (ordre == "crea-rel" || ordre == "llegeix-rel" || ordre == "reescriu-rel" || ordre == "multibanda" ||
        ordre == "afegeix" || ordre == "emancipa")
        return ExecutaSeccions(a);
    if (ordre == "tipus") {
        Arguments(a, 2);
        const TipusDadaRaster* t = nullptr;
        if (!DonaTipusDadaRasterDeNom(t, a[1]))
            return Desconegut(a[1]);
        EscriuTipus(*t);
        return 0;
    }
    if (ordre == "codi") {
        Arguments(a, 2);
        const TipusDadaRaster* t = nullptr;
        if (!DonaTipusDadaRasterDeCodi(t, static_cast<int>(Enter(a[1], INT32_MIN, INT32_MAX))))
            return Desconegut(a[1]);
        EscriuTipus(*t);
        return 0;
    }
    if (ordre == "mida-fila") {
        Arguments(a, 3);
        const int codi = static_cast<int>(Enter(a[1], INT32_MIN, INT32_MAX));
        uint64_t bytes = 0;
        const int r = DonaMidaFilaSegonsTipusDada(bytes, codi, static_cast<uint32_t>(Enter(a[2], 0, UINT32_MAX)));
        if (r)
            std::printf("%d %llu\n", r, static_cast<unsigned long long>(bytes));
        else
            std::printf("%d -\n", r);
        return 0;
    }
    if (ordre == "mida-fitxer") {
        Arguments(a, 5);
        const TipusDadaRaster* t = nullptr;
        if (!DonaTipusDadaRasterDeCodi(t, static_cast<int>(Enter(a[1], INT32_MIN, INT32_MAX))))
            throw ErrorUs{"unknown data type code: " + a[1]};
        const auto columnes = static_cast<uint32_t>(Enter(a[2], 0, UINT32_MAX));
        const auto files = static_cast<uint32_t>(Enter(a[3], 0, UINT32_MAX));
        ObreCataleg();
        uint64_t fila = 0;
        const int r = ComprovaMidaFitxerBanda(fila, t, columnes, files, eina::NomFitxer(a[4]));
        std::printf("%d %llu %d\n", r, static_cast<unsigned long long>(fila), t->Codi);
        return r ? 0 : 1;
    }
    if (ordre == "amplada-rang") {
        eina::ComprovaNombreArguments(a, 4, SIZE_MAX);
        const double minim = Real(a[1]), maxim = Real(a[2]);
        const auto decimals = static_cast<uint8_t>(Enter(a[3], 0, 255));
        unsigned char te_nodata = 0;
        double nodata = 0, minim_banda = ENVOLUPANT_NO_POSAT, maxim_banda = -ENVOLUPANT_NO_POSAT;
        for (size_t i = 4; i < a.size(); ++i) {
            if (a[i] == "--nodata" && i + 1 < a.size()) {
                te_nodata = 1;
                nodata = Real(a[++i]);
            } else if (a[i] == "--estadistica" && i + 2 < a.size()) {
                minim_banda = Real(a[++i]);
                maxim_banda = Real(a[++i]);
            } else {
                throw ErrorUs{"unknown option: " + a[i]};
            }
        }
        std::printf("%d\n", DonaAmpladaTextRangBanda(minim_banda, maxim_banda, te_nodata, nodata, minim, maxim, decimals));
        return 0;
    }
    if (ordre == "crea") {
        eina::ComprovaNombreArguments(a, 4, SIZE_MAX);
        const auto n = static_cast<size_t>(Enter(a[1], 1, 65535));
        const auto columnes = static_cast<int32_t>(Enter(a[2], 0, INT32_MAX));
        const auto files = static_cast<int32_t>(Enter(a[3], 0, INT32_MAX));
        bool numerats = false;
        int codi = 1;
        for (size_t i = 4; i < a.size(); ++i) {
            if (a[i] == "--numerats")
                numerats = true;
            else if (a[i] == "--codi" && i + 1 < a.size())
                codi = static_cast<int>(Enter(a[++i], INT32_MIN, INT32_MAX));
            else
                throw ErrorUs{"unknown option: " + a[i]};
        }
        ObreCataleg();
        std::unique_ptr<MetaDadesCapa> md =
            CreaMetaDadesRaster(1, std::nullopt, std::nullopt, n, std::nullopt, columnes, files, numerats, codi, std::nullopt);
        if (!md)
            return 1;
        for (const DescriptorBanda& b : DonaConjuntBandes(*md)->Bandes) {
            const Envolupant& e = b.Extensio.Env;
            std::printf("%s %s %d %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %u\n", b.NomIndex.c_str(),
                        b.Nom.c_str(), b.Canal, b.TipusDades ? b.TipusDades->Codi : 0, b.Estadistics.Minim,
                        b.Estadistics.Maxim, b.CostatCellaX, b.CostatCellaY, e.MinX, e.MaxX, e.MinY, e.MaxY,
                        b.MidaFila);
        }
        AlliberaMetaDades(md);
        return 0;
    }
    if (ordre == "unic" || ordre == "mou") {
        ConjuntBandes bandes;
        auto afegeix = [&bandes](const std::string& nom) {
            DescriptorBanda b;
            InicialitzaDescriptorBanda(b);
            b.Nom = b.NomIndex = nom;
            bandes.Bandes.push_back(std::move(b));
        };
        if (ordre == "unic") {
            eina::ComprovaNombreArguments(a, 2, SIZE_MAX);
            for (size_t i = 2; i < a.size(); ++i)
                afegeix(a[i]);
            ObreCataleg();
            const std::optional<std::string> nom = DonaNomBandaUnic(bandes, a[1]);
            if (!nom)
                return 1;
            std::printf("%s\n", EscapaControlsTerminalUtf8(*nom, "").c_str());  // made of the arguments
            return 0;
        }
        Arguments(a, 4);
        size_t inici = 0;
        for (;;) {
            const size_t coma = a[1].find(',', inici);
            afegeix(a[1].substr(inici, coma == std::string::npos ? std::string::npos : coma - inici));
            if (coma == std::string::npos)
                break;
            inici = coma + 1;
        }
        const int r = MouBanda(&bandes, static_cast<int>(Enter(a[2], INT32_MIN, INT32_MAX)),
                               static_cast<int>(Enter(a[3], INT32_MIN, INT32_MAX)));
        std::printf("%d ", r);
        for (size_t i = 0; i < bandes.Bandes.size(); ++i)
            std::printf("%s%s", i ? "," : "", EscapaControlsTerminalUtf8(bandes.Bandes[i].Nom, "").c_str());
        std::printf("\n");
        return 0;
    }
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
    return eina::Executa("bandes", US, argc, argv, [&] { return Principal(argc, argv); });
}
