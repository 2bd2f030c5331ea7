// transforma_punts: points through the transformation chains of the
// reference-system library.
//
//   transforma_punts [-a W,E,S,N] [-par FILE] [-i] SYSTEM
//       longitude and latitude in degrees to the system's coordinates, or
//       back with -i
//   transforma_punts [-a W,E,S,N] [-par FILE] [-i] [-e] SOURCE TARGET
//       points from SOURCE to TARGET, or with -i from TARGET to SOURCE;
//       with -e each line "MinX MaxX MinY MaxY" is an envelope
//   transforma_punts -d SYSTEM
//       the description of the system (names, descriptions, parameters)
//
// A system is a catalogue identifier, an official one (EPSG:n) or a REL file
// (ending ".rel") whose SPATIAL_REFERENCE_SYSTEM:HORIZONTAL describes it. -a
// is the area of use in degrees for the builder, -par the parameter file.
// Input lines "x y [z]" (z 0 when absent); blank and "#" lines are copied.
// Each point prints x, y, z and the summed step result. Exit 0 once the input
// is read, 1 when a system cannot be built or has no projection steps, 2 for
// bad usage or an unreadable line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "general/jocarac.h"
#include "general/stb.h"
#include "georef/cadena_sr.h"
#include "georef/descripcio_sr.h"
#include "georef/projeccions.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "sistema_eina.h"
#include "sense_memoria_eina.h"

namespace {

const char* const US =
    "usage: transforma_punts [-a W,E,S,N] [-par FILE] [-i] SYSTEM\n"
    "       transforma_punts [-a W,E,S,N] [-par FILE] [-i] [-e] SOURCE TARGET\n"
    "       transforma_punts -d SYSTEM\n";

int Us()
{
    std::fputs(US, stderr);
    return 2;
}

bool LlegeixReal(const std::string& text, double& valor)
{
    if (text.empty())
        return false;
    char* fi = nullptr;
    errno = 0;
    valor = std::strtod(text.c_str(), &fi);
    return *fi == '\0' && errno == 0 && std::isfinite(valor);
}

// "W,E,S,N" in degrees, as an envelope in radians.
bool LlegeixAmbit(const std::string& text, Envolupant& env)
{
    std::vector<double> v;
    std::stringstream s(text);
    for (std::string camp; std::getline(s, camp, ',');) {
        double x = 0;
        if (!LlegeixReal(camp, x))
            return false;
        v.push_back(x * GRAUS_A_RADIANS);
    }
    if (v.size() != 4 || text.back() == ',')
        return false;
    env = {v[0], v[1], v[2], v[3]};
    return true;
}

// The numbers of a line, at least minim and at most maxim of them.
bool LlegeixNombres(const std::string& linia, size_t minim, size_t maxim, std::vector<double>& v)
{
    v.clear();
    std::istringstream s(linia);
    for (std::string paraula; s >> paraula;) {
        double x = 0;
        if (v.size() == maxim || !LlegeixReal(paraula, x))
            return false;
        v.push_back(x);
    }
    return v.size() >= minim;
}

bool EsLiniaCopiada(const std::string& linia)
{
    const size_t p = linia.find_first_not_of(" \t\r");
    return p == std::string::npos || linia[p] == '#';
}

struct Opcions {
    bool ambit = false;
    Envolupant env;
    bool invers = false;
    bool envolupants = false;
    bool descriu = false;
    std::optional<std::string> parametres;
    std::vector<std::string> sistemes;
};

bool LlegeixOpcions(const std::vector<std::string>& args, Opcions& o)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-a") {
            if (i + 1 >= args.size() || !LlegeixAmbit(args[++i], o.env))
                return false;
            o.ambit = true;
        } else if (a == "-par") {
            if (i + 1 >= args.size())
                return false;
            o.parametres = NomLinuxAPrograma(Utf8ACp1252(args[++i]));
        } else if (a == "-i") {
            o.invers = true;
        } else if (a == "-e") {
            o.envolupants = true;
        } else if (a == "-d") {
            o.descriu = true;
        } else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            return false;
        } else {
            o.sistemes.push_back(a);
        }
    }
    if (o.sistemes.empty() || o.sistemes.size() > 2)
        return false;
    if (o.descriu)
        return o.sistemes.size() == 1 && !o.invers && !o.envolupants && !o.ambit;
    return !(o.envolupants && o.sistemes.size() != 2);
}

int Transforma(const Opcions& o)
{
    const Envolupant* ambit = o.ambit ? &o.env : nullptr;
    std::unique_ptr<DescriptorSistemaReferencia> origen = CreaSistemaEina(o.sistemes[0], ambit);
    if (!origen)
        return 1;
    if (o.descriu) {
        std::fputs(Cp1252AUtf8(DescriuSistemaReferencia(*origen, 7)).c_str(), stdout);
        return 0;
    }
    std::unique_ptr<DescriptorSistemaReferencia> desti;
    if (o.sistemes.size() == 2) {
        desti = CreaSistemaEina(o.sistemes[1], ambit);
        if (!desti)
            return 1;
    }
    const bool un_sistema = !desti;
    // One system: the chain to and from its own longitude and latitude.
    const uint32_t indicadors = un_sistema ? TRANSFORMACIO_GEOGRAFIQUES | TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA
                                           : TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA;
    std::unique_ptr<TransformacioSistemesReferencia> cadena =
        CreaTransformacioSistemesReferencia(origen.get(), desti.get(), indicadors);
    if (!cadena)
        return 1;
    // Without -i a single system is reached through the inverse chain (from
    // longitude and latitude), two systems through the direct one.
    const uint32_t sentit = un_sistema == o.invers ? TRANSFORMACIO_DIRECTA : TRANSFORMACIO_INVERSA;
    std::string linia;
    std::vector<double> v;
    for (unsigned long n = 1; std::getline(std::cin, linia); ++n) {
        if (EsLiniaCopiada(linia)) {
            std::printf("%s\n", linia.c_str());
            continue;
        }
        if (o.envolupants) {
            if (!LlegeixNombres(linia, 4, 4, v)) {
                std::fprintf(stderr, "transforma_punts: line %lu: not an envelope \"MinX MaxX MinY MaxY\"\n", n);
                return 2;
            }
            Envolupant env = {v[0], v[1], v[2], v[3]};
            TransformaEnvolupant(*cadena, env, sentit);
            std::printf("%.15g %.15g %.15g %.15g\n", env.MinX, env.MaxX, env.MinY, env.MaxY);
            continue;
        }
        if (!LlegeixNombres(linia, 2, 3, v)) {
            std::fprintf(stderr, "transforma_punts: line %lu: not a point \"x y [z]\"\n", n);
            return 2;
        }
        double p[3] = {v[0], v[1], v.size() > 2 ? v[2] : 0};
        if (un_sistema && !o.invers) {
            p[0] *= GRAUS_A_RADIANS;
            p[1] *= GRAUS_A_RADIANS;
        }
        double q[3];
        const int32_t r = TransformaPunt(*cadena, q, p, sentit);
        if (un_sistema && o.invers) {
            q[0] *= RADIANS_A_GRAUS;
            q[1] *= RADIANS_A_GRAUS;
        }
        std::printf("%.15g %.15g %.15g %d\n", q[0], q[1], q[2], r);
    }
    return 0;
}

int Principal(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Opcions opcions;
    if (!LlegeixOpcions(args, opcions))
        return Us();
    MissatgesAErrors missatges;
    IniciaStb(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    CanviaIdiomaStb(IDIOMA_ANGLES);
    if (opcions.parametres)
        CamiFitxerParametres = opcions.parametres;
    int resultat = Transforma(opcions);
    missatges.Escriu();
    if (std::fflush(stdout) != 0)
        return 1;
    return resultat;
}

}  // namespace

int main(int argc, char** argv)
{
    return ExecutaEina("transforma_punts", [&] { return Principal(argc, argv); });
}
