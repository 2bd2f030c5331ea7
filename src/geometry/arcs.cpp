/*
 * Turns circular and elliptical arcs into lists of vertices, with helpers for angles and for
 * shifting a segment sideways. Both arc routines order their bounds, take an angular step from the
 * tolerance, count the steps, size the vector once and then fill it. Every angle is computed from
 * its index, and the last vertex is set apart from the loop so that the arc ends exactly on its
 * bound or closes on its first vertex.
 */
#include "geometry/arcs.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

// Angles s, s + d, s + 2d ... up to the limit (at most, or below), counted
// from the span and the step: adding d would stall at large angles.
uint64_t NombrePassos(double s, double limit, double d, bool inclou_limit)
{
    // Written as negations so that a NaN also ends here, with one angle.
    if (!(d > 0) || !(limit >= s))
        return 1;
    const double quocient = (limit - s) / d;
    // Too many steps, or an infinite quotient, become a marker that Reserva refuses. Below 4e9 the
    // count plus the end vertex still fits in 32 bits.
    if (!(quocient < 4e9))
        return std::numeric_limits<uint64_t>::max();
    // From 0 to 9 by 3 gives floor(3) + 1 = 4 angles; if the limit is excluded, the check below
    // drops the 9 and leaves 3.
    uint64_t k = static_cast<uint64_t>(std::floor(quocient)) + 1;
    // The floor may land one off: settle on the angles themselves.
    auto dins = [&](uint64_t i) {
        const double a = s + static_cast<double>(i) * d;
        return inclou_limit ? a <= limit : a < limit;
    };
    // One step either way at most: where s + d rounds back to s the angles
    // never pass the limit, and the count stays the span's.
    if (k > 1 && !dins(k - 1))
        --k;
    else if (dins(k))
        ++k;
    return k;
}

bool EsVoltaSencera(double s, double e)
{
    const double span = e - s;
    return span > VOLTA_SENCERA_MINIMA && span < VOLTA_SENCERA_MAXIMA;
}

// On failure the vector is left empty, so callers return 1 with n still 0.
bool Reserva(std::vector<PuntXY>& vertexs, uint64_t n)
{
    try {
        if (n > std::numeric_limits<uint32_t>::max())
            throw std::bad_alloc();
        vertexs.assign(static_cast<size_t>(n), PuntXY{});
    } catch (const std::bad_alloc&) {
        vertexs = {};
        return false;
    }
    return true;
}

}  // namespace

// Inverts SagetaArc: tolerance 1 on radius 2 gives 2·acos(0.5), 120 degrees. A tolerance close to
// the radius or above it takes a whole turn, which also keeps acos within its domain.
double PasAngularArc(const double& tolerancia, const double& radi)
{
    if (tolerancia < EPSILON_ARCS || radi < EPSILON_ARCS)
        return UN_GRAU;
    if (tolerancia / radi + DELTA_ANGLE > 1)
        return DOS_PI;
    return 2 * std::acos(1 - tolerancia / radi);
}

double SagetaArc(const double& angle, const double& radi)
{
    if (radi < EPSILON_ARCS)
        return radi;
    const double a = angle < EPSILON_ARCS ? UN_GRAU : angle;
    return (1 - std::cos(a / 2)) * radi;
}

// Counterclockwise angle from v-p2 to v-p1. Directions of -170 and 170 degrees differ by -340,
// which becomes 20.
double AngleEntreDireccions(const PuntXY& p1, const PuntXY& v, const PuntXY& p2)
{
    double a = std::atan2(p1.y - v.y, p1.x - v.x) - std::atan2(p2.y - v.y, p2.x - v.x);
    if (a < 0)
        a += DOS_PI;
    return a;
}

// The result is signed and is not brought back into one turn.
double DiferenciaAngles(const PuntXY& p, const PuntXY& q, const PuntXY& v, const PuntXY& s)
{
    return AngleEntreDireccions(s, v, p) - AngleEntreDireccions(s, v, q);
}

int DiscretitzaArcCircular(std::vector<PuntXY>& vertexs, uint32_t& n, const PuntXY& centre, const double& radi,
                           const double* inici, const double* final, const double& tolerancia)
{
    double s = inici ? *inici : 0;
    double e = final ? *final : DOS_PI;
    // Bounds are swapped, not wrapped: 350 to 10 degrees draws the 340 degree arc from 10 to 350.
    if (s > e)
        std::swap(s, e);
    if (e - s < DELTA_ANGLE)
        e = s + DELTA_ANGLE;
    const double d = PasAngularArc(tolerancia, radi);
    // Stopping DELTA_ANGLE short keeps the last step from nearly repeating the end vertex. A full
    // circle by 120 degrees gives 0, 120 and 240, plus the closing vertex.
    const uint64_t passos = NombrePassos(s, e - DELTA_ANGLE, d, true);
    // The marker must not be incremented: it would wrap to 0 and pass as a tiny arc.
    const uint64_t total = std::max<uint64_t>(passos == std::numeric_limits<uint64_t>::max() ? passos : passos + 1, 2);
    n = 0;
    if (!Reserva(vertexs, total))
        return 1;
    for (uint64_t k = 0; k + 1 < total; ++k) {
        const double theta = s + static_cast<double>(k) * d;
        vertexs[k] = {centre.x + radi * std::cos(theta), centre.y + radi * std::sin(theta)};
    }
    vertexs[total - 1] = EsVoltaSencera(s, e) ? vertexs[0]
                                              : PuntXY{centre.x + radi * std::cos(e), centre.y + radi * std::sin(e)};
    n = static_cast<uint32_t>(total);
    return 0;
}

int DiscretitzaArcEllipse(std::vector<PuntXY>& vertexs, uint32_t& n, const PuntXY& centre, const double& a_donat,
                          const double& b_donat, const double* rotacio, const double* inici, const double* final,
                          const double& tolerancia)
{
    double s = inici ? *inici : 0;
    double e = final ? *final : DOS_PI;
    double rho = rotacio ? *rotacio : 0;
    if (e < s)
        std::swap(s, e);
    if (e - s < DELTA_ANGLE)
        e = s + DELTA_ANGLE;
    double a = a_donat, b = b_donat;
    // The polar formula below needs the longer semi-axis in a, so that e2 stays between 0 and 1.
    if (a < b) {
        std::swap(a, b);
        rho += MIG_PI;
    }
    const double d = PasAngularArc(tolerancia, a);
    n = 0;
    if (a == 0) {
        if (!Reserva(vertexs, 1))
            return 1;
        vertexs[0] = centre;
        n = 1;
        return 0;
    }
    const bool gira = rho >= DELTA_ANGLE;
    // A flat ellipse is just its long axis; the angular bounds play no part.
    if (b == 0) {
        if (!Reserva(vertexs, 2))
            return 1;
        const PuntXY dv = gira ? PuntXY{a * std::cos(rho), a * std::sin(rho)} : PuntXY{a, 0};
        vertexs[0] = {centre.x + dv.x, centre.y + dv.y};
        vertexs[1] = {centre.x - dv.x, centre.y - dv.y};
        n = 2;
        return 0;
    }
    const double e2 = 1 - (b * b) / (a * a);
    const double cr = std::cos(rho), sr = std::sin(rho);
    // Theta is the true angle seen from the centre, not the ellipse parameter. With a = 2 and b =
    // 1, q is 2 at 0 degrees and 1 at 90.
    auto punt = [&](double theta) {
        const double c = std::cos(theta);
        const double q = a * std::sqrt((1 - e2) / (1 - e2 * c * c));
        const double u = q * c, v = q * std::sin(theta);
        return gira ? PuntXY{centre.x + u * cr - v * sr, centre.y + u * sr + v * cr} : PuntXY{centre.x + u, centre.y + v};
    };
    const uint64_t passos = NombrePassos(s, e - DELTA_ANGLE, d, false);
    const uint64_t total = passos == std::numeric_limits<uint64_t>::max() ? passos : passos + 1;
    if (!Reserva(vertexs, total))
        return 1;
    for (uint64_t k = 0; k + 1 < total; ++k)
        vertexs[k] = punt(s + static_cast<double>(k) * d);
    vertexs[total - 1] = EsVoltaSencera(s, e) ? vertexs[0] : punt(e);
    n = static_cast<uint32_t>(total);
    return 0;
}

// Shifts to the right of the direction of travel when costat is 0, otherwise to the left, then
// trims each end by tan(alfa)·d. The results are written last, so desti may be the same array as
// segment.
int DesplacaSegment(PuntXY desti[2], const PuntXY segment[2], double d, double alfa1, double alfa2, int costat)
{
    const double dx = segment[1].x - segment[0].x, dy = segment[1].y - segment[0].y;
    const double l = std::sqrt(dx * dx + dy * dy);
    if (!(l > 0)) {
        // No direction to shift along: the segment stays as it is.
        desti[0] = segment[0];
        desti[1] = segment[1];
        return 1;
    }
    PuntXY a = costat == 0 ? PuntXY{segment[0].x + d * dy / l, segment[0].y - d * dx / l}
                           : PuntXY{segment[0].x - d * dy / l, segment[0].y + d * dx / l};
    PuntXY b{a.x + dx, a.y + dy};
    double s1 = 0, s2 = 0;
    if (alfa1 != 0) {
        s1 = std::tan(alfa1) * d;
        a.x += s1 * dx / l;
        a.y += s1 * dy / l;
    }
    if (alfa2 != 0) {
        s2 = std::tan(alfa2) * d;
        b.x -= s2 * dx / l;
        b.y -= s2 * dy / l;
    }
    desti[0] = a;
    desti[1] = b;
    // Trims longer than the segment make its ends cross: length 3 with two trims of 2 returns 1,
    // though desti is still written.
    return l < s1 + s2 ? 1 : 0;
}
