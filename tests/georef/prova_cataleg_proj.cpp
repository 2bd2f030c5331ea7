// Every reference system of the suite's catalogue against PROJ's library over
// its area of use: the projection of a point within a millimetre of PROJ's,
// and the inverse of PROJ's projected point within a millimetre of the point
// itself (and near PROJ's own inverse).
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "general/text.h"
#include "georef/cadena_sr.h"
#include "georef/cataleg_prova.h"
#include "georef/constructor_sr.h"
#include "georef/proj_prova.h"

namespace {

struct Area {
    double oest, sud, est, nord;  // degrees; est below oest crosses the antimeridian
};

// The systems without an EPSG code: PROJ's definition and the area the
// system is made for.
struct SistemaSenseCodi {
    const char* sistema;
    const char* definicio;
    Area area;
};

// The satellite's height over the equator of the geostationary views.
constexpr double ALCADA_GEOESTACIONARI = 42164000 - 6378137.0;

const SistemaSenseCodi SENSE_CODI[] = {
    {"LCC-Europa-Esfera", "+proj=lcc +lat_0=52 +lon_0=10 +lat_1=35 +lat_2=65 +x_0=4000000 +y_0=2800000 +R=6371007",
     {-35, 25, 45, 75}},
    {"Albers-EUA-Esfera", "+proj=aea +lat_0=37.5 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +R=6371007", {-125, 24, -66, 50}},
    {"AzEq-PolNord-Esfera", "+proj=aeqd +lat_0=90 +lon_0=0 +R=6371007", {-180, 0, 180, 90}},
    {"Sinusoidal-Mon-Esfera", "+proj=sinu +lon_0=0 +R=6371007", {-180, -90, 180, 90}},
    {"Goode-Mon-Esfera", "+proj=igh +R=6371007", {-180, -90, 180, 90}},
    // The disc within 70 degrees of the sub-satellite point.
    {"Geoestacionari-0", "+proj=geos +sweep=y +h=35785863 +lon_0=0 +datum=WGS84", {-70, -70, 70, 70}},
    {"Geoestacionari-75W", "+proj=geos +sweep=y +h=35785863 +lon_0=-75 +datum=WGS84", {-145, -70, -5, 70}},
};


// The points of a grid of n x n cells, at their centres (never on a pole, an
// interruption or the edge of a zone).
std::vector<std::pair<double, double>> PuntsArea(const Area& a, int n)
{
    const double est = a.est < a.oest ? a.est + 360 : a.est;
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            p.emplace_back(DiferenciaLongitud(a.oest + (est - a.oest) * (i + 0.5) / n, 0),
                           a.sud + (a.nord - a.sud) * (j + 0.5) / n);
    return p;
}

// Metres on the ground between two points in degrees.
double Distancia(double lon1, double lat1, double lon2, double lat2)
{
    return GrausAMetres(std::hypot(DiferenciaLongitud(lon1, lon2) * std::cos(lat2 * GRAUS_A_RADIANS), lat1 - lat2));
}

struct Resultat {
    std::string sistema;
    double directa = 0, inversa = 0, tornada = 0;  // metres
    size_t punts = 0;
};

// The conversion alone of a CRS's PROJ string: as an operation "+datum="
// would also carry the point to WGS 84's ellipsoid (NAD83's GRS 80 moves it
// 0.1 mm), so the datum gives way to its ellipsoid, and the datum shift and
// the CRS's type go.
std::string DefinicioConversio(PJ_CONTEXT* ctx, PJ* crs, const std::string& text)
{
    std::istringstream paraules(text);
    std::string definicio;
    bool datum = false;
    for (std::string w; paraules >> w;) {
        if (w.rfind("+datum=", 0) == 0)
            datum = true;
        else if (w.rfind("+towgs84=", 0) != 0 && w.rfind("+nadgrids=", 0) != 0 && w != "+type=crs")
            definicio += (definicio.empty() ? "" : " ") + w;
    }
    if (datum) {
        ObjecteProj el(proj_get_ellipsoid(ctx, crs));
        double a = 0, b = 0, rf = 0;
        int calculat = 0;
        EXPECT_TRUE(el.p && proj_ellipsoid_get_parameters(ctx, el.p, &a, &b, &calculat, &rf)) << text;
        definicio += " +a=" + FormataReal(a) + " +rf=" + FormataReal(rf);
    }
    return definicio;
}

class ProvaCatalegProj : public ProvaCataleg {
protected:
    static std::vector<std::string> Sistemes()
    {
        std::ifstream f(std::string(VX_FONTS_DIR) + "/recursos/georef/geodes.tsv");
        std::vector<std::string> s;
        bool capcalera = true;
        for (std::string linia; std::getline(f, linia);) {
            if (linia.empty() || linia[0] == '#')
                continue;
            if (!capcalera)
                s.push_back(linia.substr(0, linia.find('\t')));
            capcalera = false;
        }
        return s;
    }

    // One system over its points; the greatest differences.
    static Resultat Compara(const std::string& sistema, PJ* op, const std::vector<std::pair<double, double>>& punts,
                            double escala)
    {
        Resultat r;
        r.sistema = sistema;
        auto s = CreaDescriptorSistemaReferencia(sistema, nullptr, std::nullopt, 1);
        EXPECT_TRUE(s) << sistema;
        if (!s)
            return r;
        auto c = CreaTransformacioSistemesReferencia(
            s.get(), nullptr, TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA | TRANSFORMACIO_GEOGRAFIQUES);
        EXPECT_TRUE(c) << sistema;
        if (!c)
            return r;
        const bool angular = proj_angular_output(op, PJ_FWD) != 0;
        for (const auto& [lon, lat] : punts) {
            PJ_COORD g = proj_coord(lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0, 0);
            const PJ_COORD x = proj_trans(op, PJ_FWD, g);
            const PJ_COORD b = proj_trans(op, PJ_INV, x);
            EXPECT_TRUE(std::isfinite(x.xy.x) && std::isfinite(b.lp.lam)) << sistema << " " << lon << " " << lat;
            // Ours forward, in PROJ's units.
            double in[3] = {lon * GRAUS_A_RADIANS, lat * GRAUS_A_RADIANS, 0}, out[3];
            EXPECT_EQ(TransformaPunt(*c, out, in, TRANSFORMACIO_INVERSA), 0) << sistema << " " << lon << " " << lat;
            if (angular)
                Maxim(r.directa, Distancia(out[0] * escala, out[1] * escala, x.xy.x * RADIANS_A_GRAUS,
                                           x.xy.y * RADIANS_A_GRAUS));
            else
                Maxim(r.directa, std::hypot(out[0] * escala - x.xy.x, out[1] * escala - x.xy.y));
            // Ours inverse of PROJ's point, against PROJ's inverse and the point.
            double q[3] = {x.xy.x / escala, x.xy.y / escala, 0}, t[3];
            if (angular)
                q[0] *= RADIANS_A_GRAUS, q[1] *= RADIANS_A_GRAUS;
            EXPECT_EQ(TransformaPunt(*c, t, q, TRANSFORMACIO_DIRECTA), 0) << sistema << " " << lon << " " << lat;
            const double tl = t[0] * RADIANS_A_GRAUS, tf = t[1] * RADIANS_A_GRAUS;
            Maxim(r.inversa, Distancia(tl, tf, b.lp.lam * RADIANS_A_GRAUS, b.lp.phi * RADIANS_A_GRAUS));
            Maxim(r.tornada, Distancia(tl, tf, lon, lat));
            ++r.punts;
        }
        return r;
    }
};

TEST_F(ProvaCatalegProj, EverySystemWithinAMillimetreOfPROJBothWays)
{
    ContextProj ctx;
    const std::vector<std::string> sistemes = Sistemes();
    ASSERT_GE(sistemes.size(), 200u);
    std::vector<Resultat> resultats;
    for (const std::string& sistema : sistemes) {
        SCOPED_TRACE(sistema);
        std::string definicio;
        Area area{};
        double escala = 1;  // PROJ's units in the system's
        const SistemaSenseCodi* propi = nullptr;
        for (const SistemaSenseCodi& s : SENSE_CODI)
            if (sistema == s.sistema)
                propi = &s;
        if (propi) {
            definicio = propi->definicio;
            area = propi->area;
            if (sistema.rfind("Geoestacionari", 0) == 0)
                escala = GRAUS_A_RADIANS * ALCADA_GEOESTACIONARI;
        } else {
            std::string codi = sistema;
            ASSERT_EQ(ConverteixIdGeodesAIdOficial(codi, 80, "EPSG"), 1) << "no EPSG code, no PROJ definition";
            ObjecteProj crs(proj_create(ctx.c, codi.c_str()));
            ASSERT_TRUE(crs.p) << codi;
            const char* text = proj_as_proj_string(ctx.c, crs.p, PJ_PROJ_5, nullptr);
            ASSERT_TRUE(text) << codi;
            definicio = DefinicioConversio(ctx.c, crs.p, text);
            ASSERT_TRUE(proj_get_area_of_use(ctx.c, crs.p, &area.oest, &area.sud, &area.est, &area.nord, nullptr))
                << codi;
            // The geographic systems' coordinates are degrees.
            if (definicio.find("+proj=longlat") != std::string::npos)
                escala = 1;
        }
        ObjecteProj op(proj_create(ctx.c, definicio.c_str()));
        ASSERT_TRUE(op.p) << definicio;
        std::vector<std::pair<double, double>> punts = PuntsArea(area, 20);
        if (escala != 1) {
            // A geostationary view: the points it sees.
            const double centre = (area.oest + area.est) / 2;
            std::erase_if(punts, [&](const std::pair<double, double>& p) {
                return std::cos(p.second * GRAUS_A_RADIANS) * std::cos((p.first - centre) * GRAUS_A_RADIANS) <=
                       std::cos(70 * GRAUS_A_RADIANS);
            });
        }
        resultats.push_back(Compara(sistema, op.p, punts, escala));
        const Resultat& r = resultats.back();
        EXPECT_GT(r.punts, 100u);
        EXPECT_LE(r.directa, 1e-3) << definicio;
        EXPECT_LE(r.tornada, 1e-3) << definicio;
        // PROJ 9.1's own inverse of the authalic latitude is a series 1.6 mm
        // off: against it, within that.
        EXPECT_LE(r.inversa, 2e-3) << definicio;
    }
    // The figures: systems within a millimetre both ways, and the worst.
    size_t dins = 0;
    for (const Resultat& r : resultats)
        dins += r.directa <= 1e-3 && r.tornada <= 1e-3;
    std::printf("%zu of %zu catalogue systems within 1 mm of PROJ both ways\n", dins, resultats.size());
    auto pitjors = [&](double Resultat::*camp, const char* nom) {
        std::vector<Resultat> v = resultats;
        std::sort(v.begin(), v.end(), [&](const Resultat& a, const Resultat& b) { return a.*camp > b.*camp; });
        std::printf("worst %s:", nom);
        for (size_t i = 0; i < 4 && i < v.size(); ++i)
            std::printf(" %s %.3f mm;", v[i].sistema.c_str(), v[i].*camp * 1e3);
        std::printf("\n");
    };
    pitjors(&Resultat::directa, "forward");
    pitjors(&Resultat::inversa, "inverse against PROJ's");
    pitjors(&Resultat::tornada, "inverse of PROJ's point");
    EXPECT_EQ(Quadres(), 0);
}

}  // namespace
