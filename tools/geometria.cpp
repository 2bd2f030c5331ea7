// geometria: the envelope operations from the command line.
//
//   geometria punts [X Y...]            -> RESULT MINX MAXX MINY MAXY
//   geometria parts N... -- X Y...      -> RESULT MINX MAXX MINY MAXY (from the empty envelope)
//   geometria segment X1 Y1 X2 Y2       -> MINX MAXX MINY MAXY
//   geometria interseca A4 B4           -> RESULT [MINX MAXX MINY MAXY]
//   geometria inclosa A4 B4 V           -> RESULT
//   geometria iguals A B                -> RESULT
//   geometria no-definit V              -> RESULT
//   geometria amplia A4 B4              -> MINX MAXX MINY MAXY
//   geometria centre A4                 -> RESULT X Y Z
//
// An envelope is given as MINX MAXX MINY MAXY. Exit 0 with the answer, 2 on
// a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "geometry/env.h"
#include "sense_memoria_eina.h"

namespace {

const char* const US =
    "usage: geometria punts [X Y...]\n"
    "       geometria parts N... -- X Y...\n"
    "       geometria segment X1 Y1 X2 Y2\n"
    "       geometria interseca MINX MAXX MINY MAXY MINX MAXX MINY MAXY\n"
    "       geometria inclosa MINX MAXX MINY MAXY MINX MAXX MINY MAXY V\n"
    "       geometria iguals A B\n"
    "       geometria no-definit V\n"
    "       geometria amplia MINX MAXX MINY MAXY MINX MAXX MINY MAXY\n"
    "       geometria centre MINX MAXX MINY MAXY\n";

using eina::ErrorUs;
using eina::Enter;

double Real(const std::string& s)
{
    errno = 0;
    char* fi = nullptr;
    const double v = std::strtod(s.c_str(), &fi);
    if (s.empty() || *fi != '\0')
        throw ErrorUs{"not a number: " + s};
    return v;
}

Envolupant Env(const std::vector<std::string>& a, size_t i)
{
    return {Real(a[i]), Real(a[i + 1]), Real(a[i + 2]), Real(a[i + 3])};
}

std::vector<PuntXY> Punts(const std::vector<std::string>& a, size_t des_de)
{
    if ((a.size() - des_de) % 2 != 0)
        throw ErrorUs{"coordinates come in pairs"};
    std::vector<PuntXY> p;
    for (size_t i = des_de; i < a.size(); i += 2)
        p.push_back({Real(a[i]), Real(a[i + 1])});
    if (p.size() > std::numeric_limits<uint32_t>::max())
        throw ErrorUs{"too many points"};
    return p;
}

void Escriu(const Envolupant& e) { std::printf("%.17g %.17g %.17g %.17g", e.MinX, e.MaxX, e.MinY, e.MaxY); }

void Arguments(const std::vector<std::string>& a, size_t n)
{
    if (a.size() != n)
        throw ErrorUs{"wrong number of arguments for " + a[0]};
}

int Executa(const std::vector<std::string>& a)
{
    if (a.empty())
        throw ErrorUs{""};
    const std::string& ordre = a[0];
    if (ordre == "punts") {
        const std::vector<PuntXY> p = Punts(a, 1);
        Envolupant e;
        const int r = EnvolupantDePunts(p.data(), static_cast<uint32_t>(p.size()), e);
        std::printf("%d ", r);
        Escriu(e);
    } else if (ordre == "parts") {
        size_t i = 1;
        std::vector<uint32_t> n;
        uint64_t total = 0;
        for (; i < a.size() && a[i] != "--"; ++i) {
            n.push_back(static_cast<uint32_t>(Enter(a[i], 0, std::numeric_limits<uint32_t>::max())));
            total += n.back();
        }
        if (i == a.size())
            throw ErrorUs{"parts: missing --"};
        const std::vector<PuntXY> p = Punts(a, i + 1);
        if (total != p.size())
            throw ErrorUs{"parts: the counts do not add up to the points given"};
        Envolupant e;
        const int r = EnvolupantDeParts(p.data(), n.data(), static_cast<uint32_t>(n.size()), e);
        std::printf("%d ", r);
        Escriu(e);
    } else if (ordre == "segment") {
        Arguments(a, 5);
        Envolupant e;
        EnvolupantDeSegment({Real(a[1]), Real(a[2])}, {Real(a[3]), Real(a[4])}, e);
        Escriu(e);
    } else if (ordre == "interseca") {
        Arguments(a, 9);
        Envolupant e;
        const int r = IntersecaEnvolupants(&e, Env(a, 1), Env(a, 5));
        std::printf("%d", r);
        if (r) {
            std::printf(" ");
            Escriu(e);
        }
    } else if (ordre == "inclosa") {
        Arguments(a, 10);
        std::printf("%d", EsEnvolupantInclosa(Env(a, 1), Env(a, 5), static_cast<int>(Enter(a[9], INT32_MIN, INT32_MAX))));
    } else if (ordre == "iguals") {
        Arguments(a, 3);
        std::printf("%d", SonCoordenadesIguals(Real(a[1]), Real(a[2])));
    } else if (ordre == "no-definit") {
        Arguments(a, 2);
        std::printf("%d", EsRealNoDefinit(Real(a[1])));
    } else if (ordre == "amplia") {
        Arguments(a, 9);
        Envolupant e = Env(a, 1);
        AmpliaEnvolupant(e, Env(a, 5));
        Escriu(e);
    } else if (ordre == "centre") {
        Arguments(a, 5);
        const Envolupant e = Env(a, 1);
        PuntXYZ c;
        const int r = CentreEnvolupant(&e, &c);
        std::printf("%d %.17g %.17g %.17g", r, c.x, c.y, c.z);
    } else {
        throw ErrorUs{"unknown command: " + ordre};
    }
    std::printf("\n");
    return 0;
}

int Principal(int argc, char** argv)
{
    try {
        return Executa(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ErrorUs& e) {
        if (!e.text.empty())
            std::fprintf(stderr, "geometria: %s\n", e.text.c_str());
        std::fputs(US, stderr);
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return ExecutaEina("geometria", [&] { return Principal(argc, argv); });
}
