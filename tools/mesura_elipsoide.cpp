// mesura_elipsoide: measures on the ellipsoid.
//
//   mesura_elipsoide ELLIPSOID -g|-l|-a
//
// ELLIPSOID is a reference system (a catalogue identifier, EPSG:n or a REL
// file ending ".rel"), whose ellipsoid is taken, or "a,1/f". The measures
// always work on an ellipsoid: a sphere (1/f 0, given so or as a system's)
// is replaced by International 1924, 6378388 / 297, its radius unused.
//   -g  lines "lon1 lat1 lon2 lat2" in degrees give "distance azimuth" (the
//       inverse geodesic, azimuth in degrees)
//   -l  lines "lon lat", parts split by a blank line: one line, the length
//       of all the parts
//   -a  the same as rings (closed when the last point is not the first):
//       the signed area, clockwise positive, each side a straight line on
//       Lambert's equal-area cylinder (a side along a parallel follows it)
// "#" lines are skipped. Exit 0 once the input is read, 1 when the system
// cannot be built, its ellipsoid has no polar semi-axis (1/f in (0, 1]),
// (-g, -l) PROJ cannot be loaded or a line is no point, 2 for bad usage.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "general/nombres_linia.h"
#include "general/stb.h"
#include "georef/cadena_sr.h"
#include "georef/datum_sr.h"
#include "georef/mesures_elipsoide.h"
#include "georef/projeccions.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "sistema_eina.h"
#include "sense_memoria_eina.h"

namespace {

const char* const US =
    "usage: mesura_elipsoide ELLIPSOID -g|-l|-a\n"
    "Measures on the ellipsoid of lines read from standard input.\n"
    "  -g  lines \"lon1 lat1 lon2 lat2\" in degrees give \"distance azimuth\"\n"
    "  -l  lines \"lon lat\", a blank line between polylines: the length of them all\n"
    "  -a  the same as rings: their signed area, clockwise positive, each side a\n"
    "      straight line on Lambert's equal-area cylinder (neither a geodesic nor a\n"
    "      rhumb line; a side along a parallel follows the parallel)\n"
    "ELLIPSOID is a reference system (the catalogue's identifier, EPSG:n or a REL\n"
    "file ending \".rel\"), whose ellipsoid is taken, or \"a,1/f\". The measures\n"
    "always work on an ellipsoid: a sphere (1/f 0, given so or as a system's)\n"
    "is measured on International 1924 (6378388,297) instead, whatever its radius.\n"
    "Exit codes: 0 done, 1 the system cannot be built, PROJ cannot be loaded or a\n"
    "line is no point, 2 bad usage.\n";


// "a,1/f": the measures' ellipsoid; false when the text is no such pair. A
// pair with no polar semi-axis (1/f in (0, 1]) is refused after its message.
bool PosaElipsoideDeText(const std::string& text)
{
    const size_t coma = text.find(',');
    if (coma == std::string::npos)
        return false;
    double a = 0, rf = 0;
    if (!LlegeixRealFinit(text.substr(0, coma), a) || !LlegeixRealFinit(text.substr(coma + 1), rf) || !(a > 0) || rf < 0)
        return false;
    if (ComprovaSemieixPolar(Utf8ACp1252(text), a, rf) != 0) {
        MissatgesAErrors::EscriuActiu();
        throw eina::Refus{};
    }
    PosaElipsoideMesures(a, nullptr, &rf);
    PreparaConstantsAreaElipsoide(a, rf);
    return true;
}

// "lon1 lat1 lon2 lat2" lines, each measured as it is read.
int MesuraGeodesiques()
{
    std::string linia;
    std::vector<double> v;
    for (unsigned long n = 1; std::getline(std::cin, linia); ++n) {
        if (EsLiniaComentari(linia) || EsLiniaBlanca(linia))
            continue;
        if (!LlegeixNombresLinia(linia, 4, 4, v)) {
            std::fprintf(stderr, "mesura_elipsoide: line %lu: not \"lon1 lat1 lon2 lat2\"\n", n);
            return 1;
        }
        const double p1[2] = {v[0] * GRAUS_A_RADIANS, v[1] * GRAUS_A_RADIANS};
        const double p2[2] = {v[2] * GRAUS_A_RADIANS, v[3] * GRAUS_A_RADIANS};
        double distancia = 0, azimut = 0;
        ResolGeodesicaInversa(p1, p2, distancia, &azimut, 16);
        std::printf("%.15g %.15g\n", distancia, azimut * RADIANS_A_GRAUS);
    }
    return 0;
}

int Mesura(char mode)
{
    // Standard input is read in blocks and, once untied, no longer flushes
    // the output before each line: a write call per point would dominate.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    if (mode == 'g')
        return MesuraGeodesiques();
    std::vector<double> punts;
    std::vector<uint32_t> parts;
    if (const size_t n = LlegeixPartsLinies(std::cin, GRAUS_A_RADIANS, mode == 'a', punts, parts)) {
        std::fprintf(stderr, "mesura_elipsoide: line %zu: not \"lon lat\"\n", n);
        return 1;
    }
    const uint32_t n_parts = static_cast<uint32_t>(parts.size());
    const double resultat = mode == 'l' ? DonaLongitudPoliliniesElipsoide(punts.data(), parts.data(), n_parts)
                                        : DonaAreaPoligonsElipsoide(punts.data(), parts.data(), n_parts);
    std::printf("%.15g\n", resultat);
    return 0;
}

int Principal(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        throw eina::ErrorUs{""};
    // No ellipsoid's name or "a,1/f" pair starts with '-': such a first word
    // is an option this tool does not have.
    if (args[0].size() > 1 && args[0][0] == '-' && !eina::EsAjuda(args[0]))
        throw eina::ArgumentSobrer(args[0]);
    eina::ComprovaArguments(args, 0, "", {"ELLIPSOID", "-g, -l or -a"}, 2);
    if (args[1] != "-g" && args[1] != "-l" && args[1] != "-a")
        throw eina::ArgumentSobrer(args[1]);
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    int resultat = 0;
    if (!PosaElipsoideDeText(args[0])) {
        std::unique_ptr<DescriptorSistemaReferencia> sistema = CreaSistemaEina(args[0], nullptr);
        if (!sistema || !(sistema->Elipsoide.SMAJORAXIS > 0) || PosaElipsoideMesuresSistemaReferencia(*sistema) != 0)
            resultat = 1;
    }
    // Lengths need the geodesic routines (PROJ): without them, a refusal
    // before any line is read.
    if (resultat == 0 && args[1] != "-a" && !GeodesiquesDisponibles())
        resultat = 1;
    if (resultat == 0)
        resultat = Mesura(args[1][1]);
    missatges.Escriu();
    if (std::fflush(stdout) != 0)
        return 1;
    return resultat;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("mesura_elipsoide", US, argc, argv, [&] { return Principal(argc, argv); });
}
