// Descriptors for the projection tests, PROJ as the independent check, and
// random points.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "georef/proj_prova.h"
#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "georef/descriptor_sr.h"
#include "georef/projeccions.h"
#include "plataforma/noms.h"

struct Ellipsoide {
    const char* nom;
    double a;
    double rf;
};

// The ellipsoids the checks run on, and a sphere.
inline const Ellipsoide INTERNACIONAL_1924 = {"International 1924", 6378388, 297};
inline const Ellipsoide GRS_1980 = {"GRS 1980", 6378137, 298.257222101};
inline const Ellipsoide AIRY_1830 = {"Airy 1830", 6377563.396, 299.3249646};
inline const Ellipsoide BESSEL_1841 = {"Bessel 1841", 6377397.155, 299.1528128};
inline const Ellipsoide WGS_1984 = {"WGS 1984", 6378137, 298.257223563};
inline const Ellipsoide ESFERA = {"sphere", 6371000, 0};

// An ellipsoid with its derived values, as the catalogue builds it.
inline DescriptorElipsoide FesElipsoide(double a, double rf)
{
    DescriptorElipsoide e;
    e.SMAJORAXIS = a;
    e.RECFLATT = rf;
    if (rf == 0) {
        e.SemieixMenor = a;
        return e;
    }
    const double b = a - a / rf;
    e.SemieixMenor = b;
    e.Excentricitat2 = (a * a - b * b) / (a * a);
    e.SegonaExcentricitat2 = e.Excentricitat2 / (1 - e.Excentricitat2);
    e.Aplanament = 1 / rf;
    e.Excentricitat = std::sqrt(e.Excentricitat2);
    e.Excentricitat4 = e.Excentricitat2 * e.Excentricitat2;
    e.Excentricitat6 = e.Excentricitat2 * e.Excentricitat4;
    e.Excentricitat8 = e.Excentricitat4 * e.Excentricitat4;
    return e;
}

// A system of the named projection on the ellipsoid, its parameters at their
// defaults but those given (catalogue units), bound but not initialised.
inline DescriptorSistemaReferencia FesSistema(const std::string& projeccio, const Ellipsoide& el,
                                              const std::map<std::string, double>& valors = {})
{
    DescriptorSistemaReferencia d;
    d.ID_GEODES = projeccio;
    d.Elipsoide = FesElipsoide(el.a, el.rf);
    d.Projeccio.ID_PRJ = projeccio;
    OperacioNombreParametresProjeccio nombre = nullptr;
    OperacioParametreProjeccio parametre = nullptr;
    EXPECT_EQ(AssignaFuncionsProjeccio(d.Projeccio, &nombre, &parametre), 0) << projeccio;
    if (!nombre)
        return d;
    for (int32_t i = 0; i < nombre(); ++i) {
        ParametreProjeccio p;
        p.ID_PARPRJ = parametre(&p.Valor, i);
        auto v = valors.find(p.ID_PARPRJ);
        if (v != valors.end())
            p.Valor = v->second;
        d.Projeccio.Parametres.push_back(p);
    }
    for (const auto& [nom, valor] : valors) {
        bool trobat = false;
        for (const ParametreProjeccio& p : d.Projeccio.Parametres)
            trobat = trobat || p.ID_PARPRJ == nom;
        EXPECT_TRUE(trobat) << nom << " is no parameter of " << projeccio;
    }
    d.Projeccio.NombreParametres = static_cast<uint32_t>(d.Projeccio.Parametres.size());
    return d;
}

// The same, initialised: the initialisation's result must be 0.
inline DescriptorSistemaReferencia FesSistemaInicialitzat(const std::string& projeccio, const Ellipsoide& el,
                                                          const std::map<std::string, double>& valors = {})
{
    DescriptorSistemaReferencia d = FesSistema(projeccio, el, valors);
    EXPECT_EQ(d.Projeccio.InicialitzaProjeccio ? d.Projeccio.InicialitzaProjeccio(d) : 1, 0) << projeccio;
    return d;
}

struct Punt {
    double x = 0, y = 0, z = 0;
    int32_t r = 0;
};

// A forward step of (longitude, latitude) in degrees.
inline Punt Directa(const DescriptorSistemaReferencia& d, double lon, double lat, double z = 0)
{
    double in[3] = {lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, z};
    double out[3] = {NAN, NAN, NAN};
    Punt p;
    p.r = d.Projeccio.ProjeccioDirecta(d, out, in);
    p.x = out[0], p.y = out[1], p.z = out[2];
    return p;
}

// An inverse step, giving degrees.
inline Punt Inversa(const DescriptorSistemaReferencia& d, double x, double y, double z = 0)
{
    double in[3] = {x, y, z};
    double out[3] = {NAN, NAN, NAN};
    Punt p;
    p.r = d.Projeccio.ProjeccioInversa(d, out, in);
    p.x = out[0] * RADIANS_A_GRAUS, p.y = out[1] * RADIANS_A_GRAUS, p.z = out[2];
    return p;
}

// A real as PROJ's tools read it back exactly.
inline std::string FormataReal(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// PROJ's definition of an ellipsoid or sphere.
inline std::string ElipsoidePROJ(const Ellipsoide& el)
{
    char text[96];
    if (el.rf == 0)
        std::snprintf(text, sizeof text, "+R=%.17g", el.a);
    else
        std::snprintf(text, sizeof text, "+a=%.17g +rf=%.17g", el.a, el.rf);
    return text;
}

// `proj` (inverse with -I) on pairs, through PROJ's library; a pair PROJ
// cannot project comes back NaN.
inline std::vector<std::pair<double, double>> ExecutaProj(const std::string& definicio,
                                                          const std::vector<std::pair<double, double>>& punts,
                                                          bool inversa)
{
    std::vector<std::pair<double, double>> resultat = ProjectaProj(definicio, punts, inversa);
    EXPECT_EQ(resultat.size(), punts.size()) << definicio;
    return resultat;
}

// Random (longitude, latitude) in degrees within the box.
inline std::vector<std::pair<double, double>> PuntsAleatoris(unsigned llavor, int n, double lon_min, double lon_max,
                                                             double lat_min, double lat_max)
{
    std::mt19937_64 g(llavor);
    std::uniform_real_distribution<double> lon(lon_min, lon_max), lat(lat_min, lat_max);
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < n; ++i) {
        const double a = lon(g);
        p.emplace_back(a, lat(g));
    }
    return p;
}

// Degrees of longitude difference, across the antimeridian too.
inline double DiferenciaLongitud(double a, double b) { return std::remainder(a - b, 360.0); }

// Metres on the ground of a difference in degrees (for the inverse bounds).
inline double GrausAMetres(double graus) { return graus * GRAUS_A_RADIANS * 6371000; }

// The greatest differences of a system against PROJ on the points: forward
// (metres), inverse of PROJ's projected points (metres on the ground; with
// per_directa, PROJ's forward of our inverse against its projected point),
// and the round trip (degrees).
struct Desviacions {
    double directa = 0, inversa = 0, anada_tornada = 0;
};

inline void Maxim(double& maxim, double v)
{
    if (!(v <= maxim))
        maxim = std::isnan(v) ? INFINITY : v;
}

inline Desviacions ComparaAmbProj(const DescriptorSistemaReferencia& d, const std::string& definicio,
                                  const std::vector<std::pair<double, double>>& punts, double escala_xy = 1,
                                  bool per_directa = false)
{
    Desviacions r;
    const Desviacions fallada = {INFINITY, INFINITY, INFINITY};
    const auto directes = ExecutaProj(definicio, punts, false);
    if (directes.size() != punts.size())
        return fallada;
    const auto inverses = ExecutaProj(definicio, directes, true);
    if (inverses.size() != punts.size())
        return fallada;
    std::vector<std::pair<double, double>> nostres;
    for (size_t i = 0; i < punts.size(); ++i) {
        const auto [lon, lat] = punts[i];
        const Punt f = Directa(d, lon, lat);
        Maxim(r.directa, std::hypot(f.x - directes[i].first * escala_xy, f.y - directes[i].second * escala_xy));
        const Punt b = Inversa(d, directes[i].first * escala_xy, directes[i].second * escala_xy);
        nostres.emplace_back(b.x, b.y);
        const double cf = std::cos(inverses[i].second * GRAUS_A_RADIANS);
        Maxim(r.inversa, GrausAMetres(std::hypot(DiferenciaLongitud(b.x, inverses[i].first) * cf, b.y - inverses[i].second)));
        const Punt t = Inversa(d, f.x, f.y);
        Maxim(r.anada_tornada, std::max(std::fabs(DiferenciaLongitud(t.x, lon)), std::fabs(t.y - lat)));
    }
    if (per_directa) {
        r.inversa = 0;
        const auto tornades = ExecutaProj(definicio, nostres, false);
        if (tornades.size() != punts.size())
            return fallada;
        for (size_t i = 0; i < punts.size(); ++i)
            Maxim(r.inversa, std::hypot(tornades[i].first - directes[i].first, tornades[i].second - directes[i].second) *
                                 escala_xy);
    }
    return r;
}

// Catalogue messages and a transcript of the boxes shown.
class ProvaGeoref : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris()) + "\\prova_georef.exe", SENSE_STB_PRIVAT), 0);
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    }
};
