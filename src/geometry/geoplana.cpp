/*
 * Plane geometry on points, segments, lines in parts, polygons and ellipses, with tolerances for
 * what counts as touching. Envelope boxes over blocks of vertices, built beforehand at three
 * levels, let the line checks and the polygon test pass over distant segments; without an index
 * they walk them one by one. The segment predicates take their tolerances from a shared global, so
 * these must be set before a direct call. The line checks set it themselves from their own
 * argument and leave it changed.
 */
#include "geometry/geoplana.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "general/missatge.h"
#include "missatges/general.h"
#include "general/nombres.h"
#include "general/text.h"

// Shared by PuntSobreSegment, IntersecaSegments and DistanciaPuntSegment. ValidaLinia,
// ValidaLiniaAmbParts and the flat case of PosicioPuntEllipse overwrite it and do not put the old
// values back.
ToleranciesGeometriaT ToleranciesGeometria;

namespace {

constexpr double ANGLE_MINIM = 1.7453292519943297e-07;  // 1e-5 degree

void InformaSenseMemoria(uint64_t bytes)
{
    MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes, static_cast<unsigned long>(bytes)));
}

// Grows one level of boxes to at least n, keeping it when it is large enough.
bool AssegutaCapacitat(std::vector<Envolupant>& caixes, uint32_t& capacitat, uint64_t n)
{
    // A level that is kept may be longer than the new build needs, with boxes of an earlier build
    // at its tail. Code that reads boxes must therefore count them from the vertices and not from
    // the vector's size.
    if (capacitat >= n)
        return true;
    try {
        caixes.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        InformaSenseMemoria(n * sizeof(Envolupant));
        return false;
    }
    // Recorded only after the resize has succeeded. The cast loses nothing, because the caller has
    // checked the finest level, the longest one, against the 32-bit limit.
    capacitat = static_cast<uint32_t>(n);
    return true;
}

double Quadrat(double x) { return x * x; }
double DistanciaQuadrat(const PuntXY& a, const PuntXY& b) { return Quadrat(a.x - b.x) + Quadrat(a.y - b.y); }

Envolupant EnvSegment(const PuntXY& a, const PuntXY& b)
{
    Envolupant e;
    EnvolupantDeSegment(a, b, e);
    return e;
}

// The point lies strictly inside the envelope widened by t.
bool PuntPropEnvolupant(const PuntXY& p, const Envolupant& e, double t)
{
    return p.x > e.MinX - t && p.x < e.MaxX + t && p.y > e.MinY - t && p.y < e.MaxY + t;
}

// Foot of the perpendicular from P on the line AB (A.x != B.x).
PuntXY PeuPerpendicular(const PuntXY& p, const PuntXY& a, const PuntXY& b)
{
    // Writes the line as y = mx + c and meets it with its perpendicular through P. For P (0, 2)
    // and the line from (0, 0) to (2, 2), m = 1, c = 0 and m2 = 2, which gives the foot (1, 1).
    const double m = (a.y - b.y) / (a.x - b.x);
    const double c = (b.y * a.x - a.y * b.x) / (a.x - b.x);
    const double m2 = m * m + 1;
    return {((p.y - c) * m + p.x) / m2, (p.y * m * m + m * p.x + c) / m2};
}

// Passing over blocks of segments with a box index: the first segment at or
// after j whose boxes come within t of the envelope (or the end). Segment j
// of a part lies in box j/20, j/400 and j/8000 of the part's boxes.
template <typename Proper>
uint32_t SaltaBlocs(const IndexCaixesVertexs* index, uint32_t j, uint32_t fi, const Proper& proper)
{
    if (!index)
        return j;
    // Tries the largest box first, to jump as far as possible, and starts again from the top after
    // each jump because the new j may lie in another large box. If the box of 20 fails at j = 45,
    // j becomes 60. A jump may go beyond fi, and then fi is returned.
    while (j < fi) {
        if (!proper(index->Caixes8000[j / VERTEXS_CAIXA_8000]))
            j = (j / VERTEXS_CAIXA_8000 + 1) * VERTEXS_CAIXA_8000;
        else if (!proper(index->Caixes400[j / VERTEXS_CAIXA_400]))
            j = (j / VERTEXS_CAIXA_400 + 1) * VERTEXS_CAIXA_400;
        else if (!proper(index->Caixes20[j / VERTEXS_CAIXA_20]))
            j = (j / VERTEXS_CAIXA_20 + 1) * VERTEXS_CAIXA_20;
        else
            return j;
    }
    return fi;
}

}  // namespace

// --- Vertex box index --------------------------------------------------------------------

IndexCaixesVertexs* ConstrueixIndexCaixesVertexs(IndexCaixesVertexs* index, const PuntXY* vertexs,
                                                 const uint32_t* n_vertexs, uint32_t n_parts)
{
    // Builds one index over all the parts, their boxes laid end to end in part order. Returns
    // index, or null when it was null or the boxes do not fit. With no parts it comes back
    // unchanged.
    if (!index)
        return nullptr;
    if (n_parts == 0)
        return index;
    // Summed in 64 bits so that a total too large for the 32-bit offsets used below is noticed
    // instead of wrapping round.
    uint64_t n20 = 0, n400 = 0, n8000 = 0;
    for (uint32_t p = 0; p < n_parts; ++p) {
        n20 += NombreCaixes(n_vertexs[p], VERTEXS_CAIXA_20);
        n400 += NombreCaixes(n_vertexs[p], VERTEXS_CAIXA_400);
        n8000 += NombreCaixes(n_vertexs[p], VERTEXS_CAIXA_8000);
    }
    if (n20 > std::numeric_limits<uint32_t>::max()) {
        InformaSenseMemoria(n20 * sizeof(Envolupant));
        return nullptr;
    }
    // If a later level fails, the earlier ones stay grown with their capacities in step, so the
    // index can be built again.
    if (!AssegutaCapacitat(index->Caixes20, index->CapacitatCaixes20, n20) ||
        !AssegutaCapacitat(index->Caixes400, index->CapacitatCaixes400, n400) ||
        !AssegutaCapacitat(index->Caixes8000, index->CapacitatCaixes8000, n8000))
        return nullptr;

    // Counts vertices over all the parts, which may pass 32 bits even when the number of boxes
    // does not.
    uint64_t base = 0;
    uint32_t o20 = 0, o400 = 0, o8000 = 0;
    for (uint32_t p = 0; p < n_parts; ++p) {
        const uint32_t v = n_vertexs[p];
        const uint32_t b20 = NombreCaixes(v, VERTEXS_CAIXA_20);
        const uint32_t b400 = NombreCaixes(v, VERTEXS_CAIXA_400);
        const uint32_t b8000 = NombreCaixes(v, VERTEXS_CAIXA_8000);
        Envolupant* c20 = index->Caixes20.data() + o20;
        Envolupant* c400 = index->Caixes400.data() + o400;
        Envolupant* c8000 = index->Caixes8000.data() + o8000;
        // With 45 vertices in three blocks, the first box takes vertices 0 to 20, the second 20 to
        // 40 and the last 40 to 44. Segment 19, from vertex 19 to 20, is thus whole in box 0, as
        // SaltaBlocs expects.
        for (uint32_t k = 0; k < b20; ++k) {
            const uint32_t inici = k * VERTEXS_CAIXA_20;
            // A block and the first vertex of the next, so that the segment
            // joining them lies in this box; the last block only its own.
            const uint32_t n = k + 1 < b20 ? VERTEXS_CAIXA_20 + 1 : v - inici;
            EnvolupantDePunts(vertexs + base + inici, n, c20[k]);
        }
        // Widening only adds to a box, and a reused vector still holds old boxes, so each one is
        // emptied first.
        for (uint32_t m = 0; m < b400; ++m)
            InicialitzaEnvolupantBuida(c400[m]);
        // Twenty blocks of 20 make one of 400. The overlap of one vertex is carried up with the
        // boxes, so the larger ones also hold the segments that join their blocks, with no second
        // pass over the vertices.
        for (uint32_t k = 0; k < b20; ++k)
            AmpliaEnvolupant(c400[k / 20], c20[k]);
        for (uint32_t q = 0; q < b8000; ++q)
            InicialitzaEnvolupantBuida(c8000[q]);
        for (uint32_t m = 0; m < b400; ++m)
            AmpliaEnvolupant(c8000[m / 20], c400[m]);
        base += v;
        o20 += b20;
        o400 += b400;
        o8000 += b8000;
    }
    // The envelope of all the parts together, which PuntEnPoligon uses to reject a far point at
    // once. It goes through the boxes of this build only, not the whole vector.
    InicialitzaEnvolupantBuida(index->Env);
    for (uint32_t q = 0; q < o8000; ++q)
        AmpliaEnvolupant(index->Env, index->Caixes8000[q]);
    return index;
}

// The capacities must return to 0 together with the vectors. Otherwise AssegutaCapacitat would
// take an emptied level for one large enough and the next build would write outside it.
void AlliberaIndexCaixesVertexs(IndexCaixesVertexs& index)
{
    index.Caixes20 = {};
    index.Caixes400 = {};
    index.Caixes8000 = {};
    index.CapacitatCaixes20 = index.CapacitatCaixes400 = index.CapacitatCaixes8000 = 0;
    index.Env = {0, 0, 0, 0};
}

// Makes a separate index for each part, where ConstrueixIndexCaixesVertexs alone would make one
// for all. ValidaLiniaAmbParts takes this form, since it numbers segments from 0 within each part
// and needs each part's own envelope. The result is 1 as soon as one part fails.
int ConstrueixIndexsCaixesPerPart(std::vector<IndexCaixesVertexs>& indexs, const PuntXY* vertexs,
                                  const uint32_t* n_vertexs, uint32_t n_parts)
{
    try {
        indexs.assign(n_parts, IndexCaixesVertexs{});
    } catch (const std::bad_alloc&) {
        InformaSenseMemoria(uint64_t{n_parts} * sizeof(IndexCaixesVertexs));
        return 1;
    }
    for (IndexCaixesVertexs& index : indexs)
        AlliberaIndexCaixesVertexs(index);
    uint64_t base = 0;
    for (uint32_t p = 0; p < n_parts; ++p) {
        if (!ConstrueixIndexCaixesVertexs(&indexs[p], vertexs + base, n_vertexs + p, 1))
            return 1;
        base += n_vertexs[p];
    }
    return 0;
}

void AlliberaIndexsCaixesVertexs(std::vector<IndexCaixesVertexs>& indexs) { indexs = {}; }

// --- Tolerances and predicates ------------------------------------------------------------

void ReiniciaToleranciesGeometria() { ToleranciesGeometria = {}; }

// The squares are kept beside the values so that the predicates can compare squared distances
// without taking a root. Setting a field on its own would leave the pair out of step.
void PosaToleranciesGeometria(double distancia, double coordenada)
{
    ToleranciesGeometria.ToleranciaDistancia = distancia;
    ToleranciesGeometria.ToleranciaDistanciaQuadrat = distancia * distancia;
    ToleranciesGeometria.ToleranciaCoordenada = coordenada;
    ToleranciesGeometria.ToleranciaCoordenadaQuadrat = coordenada * coordenada;
}

// The comparison is strict: with e = 0 even two identical points are not near.
int SonPuntsPropers(double x1, double y1, double x2, double y2, double e)
{
    return Quadrat(x1 - x2) + Quadrat(y1 - y2) < e * e ? 1 : 0;
}

int SonPuntsPropersPunt(const PuntXY& a, const PuntXY& b, double e) { return SonPuntsPropers(a.x, a.y, b.x, b.y, e); }

int SonPuntsPropersQuadrat(const PuntXY& a, const PuntXY& b, double e2) { return DistanciaQuadrat(a, b) < e2 ? 1 : 0; }

// The tolerance is relative to the smaller coordinate, so it grows with the size of the numbers.
// When one of the two is 0 it shrinks to 0 and only an exact match will do.
int SonPuntsIguals(const PuntXY& a, const PuntXY& b)
{
    auto iguals = [](double p, double q) {
        return std::fabs(p - q) <= FACTOR_TOLERANCIA * EPSILON_DOUBLE * std::min(std::fabs(p), std::fabs(q));
    };
    return iguals(a.x, b.x) && iguals(a.y, b.y) ? 1 : 0;
}

// Strict on every side. Boxes spanning 0 to 10 and 10 to 20 in x are not near with t = 0, but are
// with t = 0.1, as 10.1 > 10.
int SonEnvolupantsPropers(const Envolupant& a, const Envolupant& b, double t)
{
    return a.MaxX + t > b.MinX && b.MaxX + t > a.MinX && a.MaxY + t > b.MinY && b.MaxY + t > a.MinY ? 1 : 0;
}

// Gives 1 when a holds b, 3 when b holds a, 2 when they overlap otherwise and 0 when they are
// apart or hardly touch. Holding needs a margin of more than t on all four sides, so two equal
// boxes larger than t give 2.
int RelacioEnvolupants(const Envolupant& a, const Envolupant& b, double t)
{
    if (a.MinX < b.MinX - t && b.MaxX + t < a.MaxX && a.MinY < b.MinY - t && b.MaxY + t < a.MaxY)
        return 1;
    if (b.MinX < a.MinX - t && a.MaxX + t < b.MaxX && b.MinY < a.MinY - t && a.MaxY + t < b.MaxY)
        return 3;
    if (a.MinX < b.MaxX - t && b.MinX < a.MaxX - t && a.MinY < b.MaxY - t && b.MinY < a.MaxY - t)
        return 2;
    return 0;
}

// Gives 1 when P lies on the inside of segment AB, within the shared distance tolerance. A point
// near either end gives 0, so callers test for coincident vertices separately. peu is written only
// when the result is 1.
int PuntSobreSegment(const PuntXY& p, const PuntXY& a, const PuntXY& b, PuntXY* peu)
{
    const double t = ToleranciesGeometria.ToleranciaDistancia;
    const double t2 = ToleranciesGeometria.ToleranciaDistanciaQuadrat;
    const double s = ToleranciesGeometria.ToleranciaCoordenada;
    if (DistanciaQuadrat(p, a) < t2 || DistanciaQuadrat(p, b) < t2)
        return 0;
    const Envolupant e = EnvSegment(a, b);
    if (p.x <= e.MinX - t || p.x >= e.MaxX + t || p.y <= e.MinY - t || p.y >= e.MaxY + t)
        return 0;
    // Segments that are almost vertical are handled apart because the slope used further down
    // divides by the difference in x. The foot keeps P's y and takes the x of the nearer end.
    if (std::fabs(a.x - b.x) <= s) {
        if (!(e.MinY < p.y && p.y < e.MaxY))
            return 0;
        if (peu)
            *peu = {std::fabs(p.y - b.y) <= std::fabs(p.y - a.y) ? a.x : b.x, p.y};
        return 1;
    }
    if (std::fabs(a.y - b.y) <= s) {
        if (!(e.MinX < p.x && p.x < e.MaxX))
            return 0;
        if (peu)
            *peu = {p.x, std::fabs(p.x - b.x) <= std::fabs(p.x - a.x) ? a.y : b.y};
        return 1;
    }
    const PuntXY f = PeuPerpendicular(p, a, b);
    // With a tolerance of 0.1 and the segment from (0, 0) to (10, 10), P (5, 5.1) has its foot at
    // (5.05, 5.05). The squared distance is 0.005, below 0.01, so P is on the segment.
    if (e.MinX < f.x && f.x < e.MaxX && e.MinY < f.y && f.y < e.MaxY && DistanciaQuadrat(p, f) < t2) {
        if (peu)
            *peu = f;
        return 1;
    }
    return 0;
}

// Gives 1 only when the segments cross at a point inside both. Ends that meet, parallel segments
// and two vertical ones give 0. tall is written only when the result is 1.
int IntersecaSegments(const PuntXY& a1, const PuntXY& a2, const PuntXY& b1, const PuntXY& b2, PuntXY* tall)
{
    const double t2 = ToleranciesGeometria.ToleranciaDistanciaQuadrat;
    const double s = ToleranciesGeometria.ToleranciaCoordenada;
    const double s2 = ToleranciesGeometria.ToleranciaCoordenadaQuadrat;
    // Segments with a common end, such as neighbours in a line, meet there without crossing.
    for (const PuntXY* p : {&a1, &a2})
        for (const PuntXY* q : {&b1, &b2})
            if (DistanciaQuadrat(*p, *q) < t2)
                return 0;
    struct Ordenat {
        PuntXY esq, dre, baix, alt;
    };
    // Left and right are chosen by x, low and high by y, each pair on its own: in a falling
    // segment the left end is also the high one. On a tie both points are still kept, one in each
    // role.
    auto ordena = [](const PuntXY& p, const PuntXY& q) {
        Ordenat o;
        o.esq = p.x < q.x ? p : q;
        o.dre = p.x < q.x ? q : p;
        o.baix = p.y < q.y ? p : q;
        o.alt = p.y < q.y ? q : p;
        return o;
    };
    const Ordenat a = ordena(a1, a2), b = ordena(b1, b2);
    const bool va = std::fabs(a.esq.x - a.dre.x) <= s, vb = std::fabs(b.esq.x - b.dre.x) <= s;
    if (va && vb)
        return 0;
    if (!va && !vb) {
        if (a.dre.x < b.esq.x || b.dre.x < a.esq.x || a.alt.y < b.baix.y || b.alt.y < a.baix.y)
            return 0;
        // The cross product of the two directions. Near zero they are parallel, and it is the
        // divisor of the next step.
        const double d = (a.dre.x - a.esq.x) * (b.dre.y - b.esq.y) - (a.dre.y - a.esq.y) * (b.dre.x - b.esq.x);
        if (-1e-8 < d && d < 1e-8)
            return 0;
        // u is the position of the crossing along a, from 0 at its left end to 1 at its right. For
        // (0, 0) to (10, 10) and (0, 10) to (10, 0), d = -200 and u = -100 / -200 = 0.5, which
        // gives (5, 5).
        const double u =
            ((a.esq.y - b.esq.y) * (b.dre.x - b.esq.x) - (a.esq.x - b.esq.x) * (b.dre.y - b.esq.y)) / d;
        const PuntXY x{a.esq.x + u * (a.dre.x - a.esq.x), a.esq.y + u * (a.dre.y - a.esq.y)};
        // Checking x is enough: the point is on both lines and neither is vertical, so an x
        // between the ends puts y between them too.
        if (!(a.esq.x < x.x && x.x < a.dre.x && b.esq.x < x.x && x.x < b.dre.x))
            return 0;
        for (const PuntXY* p : {&a1, &a2, &b1, &b2})
            if (DistanciaQuadrat(x, *p) < s2)
                return 0;
        if (tall)
            *tall = x;
        return 1;
    }
    const Ordenat& v = va ? a : b;
    const Ordenat& n = va ? b : a;
    const double x = v.esq.x;
    // Being strictly between the two ends also means their x values differ, so the slope below has
    // no zero divisor.
    if (!(n.esq.x < x && x < n.dre.x))
        return 0;
    const double m = (n.esq.y - n.dre.y) / (n.esq.x - n.dre.x);
    const double c = (n.dre.y * n.esq.x - n.esq.y * n.dre.x) / (n.esq.x - n.dre.x);
    const PuntXY p{x, m * x + c};
    if (!(v.baix.y < p.y && p.y < v.alt.y))
        return 0;
    if (DistanciaQuadrat(p, v.esq) < t2 || DistanciaQuadrat(p, v.dre) < t2)
        return 0;
    if (tall)
        *tall = p;
    return 1;
}

int IntersecaSegmentsEnters(const PuntEnter& a1, const PuntEnter& a2, const PuntEnter& b1, const PuntEnter& b2,
                            PuntEnter* tall)
{
    auto d = [](const PuntEnter& p) { return PuntXY{static_cast<double>(p.x), static_cast<double>(p.y)}; };
    PuntXY x;
    const int r = IntersecaSegments(d(a1), d(a2), d(b1), d(b2), &x);
    // The cast drops the fraction towards zero: 2.7 becomes 2 and -2.7 becomes -2.
    if (r && tall)
        *tall = {static_cast<int32_t>(x.x), static_cast<int32_t>(x.y)};
    return r;
}

// The value returned is the squared distance. codi tells what is nearest: 0 a point inside the
// segment, 1 the end a, 2 the end b, and proper receives that point. For P (5, 3) and the segment
// from (0, 0) to (10, 0), the result is 9, with code 0 and the point (5, 0).
double DistanciaPuntSegment(const PuntXY& p, const PuntXY& a, const PuntXY& b, int16_t* codi, PuntXY* proper)
{
    const double s = ToleranciesGeometria.ToleranciaCoordenada;
    const double s2 = ToleranciesGeometria.ToleranciaCoordenadaQuadrat;
    auto dona = [&](int16_t c, const PuntXY& q, double d) {
        if (codi)
            *codi = c;
        if (proper)
            *proper = q;
        return d;
    };
    if (DistanciaQuadrat(p, a) < s2)
        return dona(1, a, 0);
    if (DistanciaQuadrat(p, b) < s2)
        return dona(2, b, 0);
    const Envolupant e = EnvSegment(a, b);
    if (std::fabs(a.x - b.x) > s) {
        const PuntXY f = PeuPerpendicular(p, a, b);
        // A horizontal segment has an envelope with no height. Widening it by a positive s is what
        // lets the foot pass this strict test.
        if (PuntPropEnvolupant(f, e, s)) {
            const double d = DistanciaQuadrat(p, f) < s2 ? 0 : DistanciaQuadrat(p, f);
            if (DistanciaQuadrat(f, a) < s2)
                return dona(1, a, d);
            if (DistanciaQuadrat(f, b) < s2)
                return dona(2, b, d);
            return dona(0, f, d);
        }
    } else if (e.MinY - s < p.y && p.y < e.MaxY + s) {
        const double d = std::fabs(a.x - p.x) <= s || std::fabs(b.x - p.x) <= s ? 0 : Quadrat(a.x - p.x);
        if (std::fabs(a.y - p.y) <= s)
            return dona(1, a, d);
        if (std::fabs(b.y - p.y) <= s)
            return dona(2, b, d);
        return dona(0, PuntXY{a.x, p.y}, d);
    }
    // The perpendicular falls outside the segment, so the nearer end decides, and a wins a tie.
    const double da = DistanciaQuadrat(p, a), db = DistanciaQuadrat(p, b);
    return da <= db ? dona(1, a, da) : dona(2, b, db);
}

// Compares instead of subtracting because the result is an int: 0.3 against 0.1 gives 1, where
// their difference would be cut to 0.
int ComparaDoubles(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x > y ? 1 : (x == y ? 0 : -1);
}

// --- Validation of lines ------------------------------------------------------------------

int ValidaLinia(ValidacioLinia& linia, double t)
{
    // The outcome is in Codi, as the function returns 0 in every case. 0 means nothing was found,
    // 1 that the line closes on its first vertex, 8 that two vertices coincide, 9 that vertex i
    // lies on segment j, 10 that vertex j lies on segment i, and 11 that the two segments cross.
    // Codes 8 to 11 end the search at once.
    linia.Codi = 0;
    // The predicates called below read the shared values, not t.
    PosaToleranciesGeometria(t, t);
    const uint32_t n = linia.n;
    if (n < 2)
        return 0;
    const PuntXY* v = linia.Vertexs;
    auto atura = [&](uint8_t codi, uint32_t i, uint32_t j, const PuntXY* punt) {
        linia.Codi = codi;
        linia.i = i;
        linia.j = j;
        if (punt)
            linia.Punt = *punt;
        return 0;
    };
    const uint32_t fi = n - 1;  // segments 0 to n - 2
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const Envolupant ei = EnvSegment(v[i], v[i + 1]);
        auto proper = [&](const Envolupant& caixa) { return SonEnvolupantsPropers(caixa, ei, t) != 0; };
        // Starting after i, each pair of segments is looked at once. The last vertex starts no
        // segment, so it is compared separately after this loop.
        for (uint32_t j = i + 1; j < fi; ++j) {
            j = SaltaBlocs(linia.Index, j, fi, proper);
            if (j >= fi)
                break;
            if (!SonEnvolupantsPropers(EnvSegment(v[j], v[j + 1]), ei, t))
                continue;
            PuntXY punt;
            if (j != i + 1 && SonPuntsPropersPunt(v[i], v[j], t))
                return atura(8, i, j, nullptr);
            // This test is kept for neighbouring segments, where it finds a line that folds back
            // on itself. With vertices (5, 0), (10, 0) and (0, 0), vertex 0 lies on segment 1 and
            // the code is 9.
            if (PuntSobreSegment(v[i], v[j], v[j + 1], &punt))
                return atura(9, i, j, &punt);
            if (j == i + 1)
                continue;
            if (PuntSobreSegment(v[j], v[i], v[i + 1], &punt))
                return atura(10, i, j, &punt);
            // When segment i or j only ends on the other, it is not called a crossing here. That
            // end is the vertex under test in a later step, which reports it as 9 or 10.
            if (IntersecaSegments(v[i], v[i + 1], v[j], v[j + 1], &punt) &&
                !PuntSobreSegment(v[i + 1], v[j], v[j + 1], nullptr) &&
                !PuntSobreSegment(v[j + 1], v[i], v[i + 1], nullptr))
                return atura(11, i, j, &punt);
        }
        PuntXY punt;
        if (SonPuntsPropersPunt(v[i], v[n - 1], t)) {
            if (i != 0)
                return atura(8, i, n - 1, nullptr);
            // A closed line is no reason to stop: the code is noted and the search goes on, so a
            // later finding replaces it.
            linia.Codi = 1;
            linia.i = 0;
            linia.j = n - 1;
        } else if (PuntSobreSegment(v[n - 1], v[i], v[i + 1], &punt)) {
            return atura(10, i, n - 1, &punt);
        }
    }
    return 0;
}

int ValidaLiniaAmbParts(ValidacioLiniaParts& linia, double t)
{
    // Checks a line against each part of another and, like ValidaLinia, returns 0 and leaves the
    // outcome in Codi. Codes 2 to 7 describe an end of the line touching a part; they are noted
    // and the walk goes on, so the last one found remains. Codes 8 to 11 have the same meaning as
    // in ValidaLinia and stop it.
    linia.Codi = 0;
    PosaToleranciesGeometria(t, t);
    const uint32_t n = linia.n;
    const PuntXY* l = linia.Vertexs;
    if (n == 0)
        return 0;
    Envolupant env_linia;
    if (linia.Env)
        env_linia = *linia.Env;
    else
        EnvolupantDePunts(l, n, env_linia);
    // With this bit set, an end of the line that touches a part is noted as a join, codes 4 to 7.
    // Without it the same contact is code 8 or 9 and ends the check.
    const bool unio = (linia.Unio & UNIO_EXTREMS_PARTS) != 0;
    auto troba = [&](uint8_t codi, uint32_t i, uint32_t m, uint32_t k, const PuntXY* punt) {
        linia.Codi = codi;
        linia.i = i;
        linia.m = m;
        linia.k = k;
        if (punt)
            linia.Punt = *punt;
    };
    uint64_t base = 0;
    // base moves on in the loop header so that the continue statements for empty or distant parts
    // still step over their vertices.
    for (uint32_t m = 0; m < linia.NParts; base += linia.NVertexsParts[m], ++m) {
        const uint32_t c = linia.NVertexsParts[m];
        const PuntXY* p = linia.VertexsParts + base;
        if (c == 0)
            continue;
        const IndexCaixesVertexs* index = linia.Indexs ? &linia.Indexs[m] : nullptr;
        Envolupant env_part;
        if (index)
            env_part = index->Env;
        else
            EnvolupantDePunts(p, c, env_part);
        if (!SonEnvolupantsPropers(env_linia, env_part, t))
            continue;
        const uint32_t fi = c - 1;  // the part's segments 0 to c - 2
        // A line of one vertex has no segments and skips this loop. Its vertex is still compared
        // below, as the last one.
        for (uint32_t i = 0; i + 1 < n; ++i) {
            const Envolupant ei = EnvSegment(l[i], l[i + 1]);
            if (!SonEnvolupantsPropers(ei, env_part, t))
                continue;
            auto proper = [&](const Envolupant& caixa) { return SonEnvolupantsPropers(caixa, ei, t) != 0; };
            for (uint32_t k = 0; k < fi; ++k) {
                k = SaltaBlocs(index, k, fi, proper);
                if (k >= fi)
                    break;
                if (!SonEnvolupantsPropers(EnvSegment(p[k], p[k + 1]), ei, t))
                    continue;
                PuntXY punt;
                // Two first vertices that meet, i and k both 0, are let pass here without a code.
                if (!(i == 0 && k == 0) && SonPuntsPropersPunt(l[i], p[k], t)) {
                    if (i == 0 && unio) {
                        troba(4, i, m, k, nullptr);
                        continue;
                    }
                    troba(8, i, m, k, nullptr);
                    return 0;
                }
                if (PuntSobreSegment(l[i], p[k], p[k + 1], &punt)) {
                    if (i == 0 && unio) {
                        troba(6, i, m, k, &punt);
                        continue;
                    }
                    troba(9, i, m, k, &punt);
                    return 0;
                }
                if (PuntSobreSegment(p[k], l[i], l[i + 1], &punt)) {
                    troba(10, i, m, k, &punt);
                    return 0;
                }
                if (IntersecaSegments(l[i], l[i + 1], p[k], p[k + 1], &punt) &&
                    !PuntSobreSegment(l[i + 1], p[k], p[k + 1], nullptr) &&
                    !PuntSobreSegment(p[k + 1], l[i], l[i + 1], nullptr)) {
                    troba(11, i, m, k, &punt);
                    return 0;
                }
            }
            PuntXY punt;
            // The part's last vertex starts no segment, so the loop over k has not compared it.
            // Meeting the line's first vertex gives code 2, a contact of two ends, whatever Unio
            // says.
            if (SonPuntsPropersPunt(l[i], p[c - 1], t)) {
                if (i != 0) {
                    troba(8, i, m, c - 1, nullptr);
                    return 0;
                }
                troba(2, i, m, c - 1, nullptr);
            } else if (PuntSobreSegment(p[c - 1], l[i], l[i + 1], &punt)) {
                troba(10, i, m, c - 1, &punt);
                return 0;
            }
        }
        // The line's last vertex starts no segment either, so it is compared here with the whole
        // part. It is a single point, so the boxes are tested against it and not against an
        // envelope.
        const PuntXY& ultim = l[n - 1];
        auto proper_ultim = [&](const Envolupant& caixa) { return PuntPropEnvolupant(ultim, caixa, t); };
        for (uint32_t k = 0; k < fi; ++k) {
            k = SaltaBlocs(index, k, fi, proper_ultim);
            if (k >= fi)
                break;
            if (!PuntPropEnvolupant(ultim, EnvSegment(p[k], p[k + 1]), t))
                continue;
            PuntXY punt;
            if (k != 0 && SonPuntsPropersPunt(ultim, p[k], t)) {
                if (!unio) {
                    troba(8, n - 1, m, k, nullptr);
                    return 0;
                }
                troba(5, n - 1, m, k, nullptr);
            } else if (PuntSobreSegment(ultim, p[k], p[k + 1], &punt)) {
                if (!unio) {
                    troba(9, n - 1, m, k, &punt);
                    return 0;
                }
                troba(7, n - 1, m, k, &punt);
            }
        }
        // Comes after the loop, so two last vertices that meet give code 3 in place of any join
        // noted before.
        if (SonPuntsPropersPunt(ultim, p[c - 1], t))
            troba(3, n - 1, m, c - 1, nullptr);
    }
    return 0;
}

// --- Point in polygon and ellipse ---------------------------------------------------------

int PuntEnPoligon(const PuntXY* vertexs, const uint32_t* n_vertexs, uint32_t n_parts, const PuntXY& p,
                  const IndexCaixesVertexs* index, double t)
{
    // Farther than t outside the envelope of the parts: outside. A point on
    // its edge may lie on the boundary, with no tolerance too.
    const Envolupant* e = index ? &index->Env : nullptr;
    if (e && !(p.x >= e->MinX - t && p.x <= e->MaxX + t && p.y >= e->MinY - t && p.y <= e->MaxY + t))
        return 0;
    // The test counts how often a ray from P towards greater x crosses the boundary. The result is
    // 2 on the boundary, 1 inside and 0 outside. Vertices within t of P's height are gathered into
    // runs, so that a crossing through a vertex is not counted once for each segment.
    auto a_altura = [&](const PuntXY& v) { return std::fabs(v.y - p.y) <= t; };
    auto entre = [&](double x1, double x2) {
        return p.x >= std::min(x1, x2) - t && p.x <= std::max(x1, x2) + t;
    };
    auto costats_oposats = [&](const PuntXY& a, const PuntXY& b) {
        return (a.y > p.y && b.y < p.y) || (a.y < p.y && b.y > p.y);
    };
    // A box wholly to the left cannot meet the ray and is dropped, but one to the right must stay,
    // however far, because it may hold crossings.
    auto abasta = [&](const Envolupant& caixa) {
        return caixa.MinY <= p.y + t && caixa.MaxY >= p.y - t && caixa.MaxX >= p.x - t;
    };
    auto iguals_relatiu = [](double a, double b) {
        return std::fabs(a - b) <= FACTOR_TOLERANCIA * EPSILON_DOUBLE * std::min(std::fabs(a), std::fabs(b));
    };
    // One count serves all the parts, which is how holes work: from inside a hole the ray crosses
    // the hole's ring and then the outer one, 2 in all, so the point is outside.
    uint64_t creuaments = 0;
    uint64_t base = 0;
    uint64_t o20 = 0, o400 = 0, o8000 = 0;
    for (uint32_t part = 0; part < n_parts; ++part) {
        const uint32_t c = n_vertexs[part];
        const PuntXY* v = vertexs + base;
        // The part's boxes at each level.
        struct Vista {
            const Envolupant* c20;
            const Envolupant* c400;
            const Envolupant* c8000;
        } vista{};
        if (index) {
            vista = {index->Caixes20.data() + o20, index->Caixes400.data() + o400, index->Caixes8000.data() + o8000};
        }
        // The offsets follow the part order of ConstrueixIndexCaixesVertexs and must move on
        // before any continue, or later parts would read the wrong boxes.
        base += c;
        o20 += NombreCaixes(c, VERTEXS_CAIXA_20);
        o400 += NombreCaixes(c, VERTEXS_CAIXA_400);
        o8000 += NombreCaixes(c, VERTEXS_CAIXA_8000);
        if (c < 2)
            continue;
        uint32_t inici = 0, fi = c - 2;  // the walk's segments
        if (a_altura(v[0])) {
            // The run at P's height that holds the first vertex wraps round
            // the ring's end.
            int64_t q = static_cast<int64_t>(c) - 1;
            // In a closed ring the last vertex repeats the first, so the run is followed backwards
            // from the end too. q stops at the last vertex off P's height.
            while (q >= 0 && a_altura(v[q]))
                --q;
            if (q < 0) {
                // A flat part, all of it at P's height: on the boundary only
                // when P lies on one of its segments; no crossing otherwise.
                for (uint32_t k = 0; k + 1 < c; ++k)
                    if (entre(v[k].x, v[k + 1].x))
                        return 2;
                continue;
            }
            uint32_t r = 0;
            while (r + 1 < c && a_altura(v[r + 1]))
                ++r;
            if (q == static_cast<int64_t>(c) - 1) {
                // A part not closed, whose last vertex lies off P's height:
                // the run starts the part and has no vertex before it, as a
                // run met in the walk at its start.
                if (entre(v[0].x, v[r].x))
                    return 2;
                inici = r;
            } else {
                const PuntXY& primer = v[q + 1];
                const PuntXY& darrer = v[r];
                if (entre(primer.x, darrer.x))
                    return 2;
                // A run counts as one crossing if the ring leaves it on the other side, and as
                // none if it only touches. For the ring (0, 0), (4, 4), (4, -4), (0, 0) and P (-2,
                // 0), the run at (0, 0) adds 1 and the segment at x = 4 adds another. The total is
                // 2, so P is outside.
                if (costats_oposats(v[q], v[r + 1]) && p.x <= primer.x && p.x <= darrer.x)
                    ++creuaments;
                inici = r;
                fi = static_cast<uint32_t>(q);
            }
        }
        for (uint32_t i = inici; i <= fi && i + 1 < c; ++i) {
            if (index) {
                // Blocks whose box does not reach P are passed over whole.
                while (i <= fi) {
                    if (!abasta(vista.c8000[i / VERTEXS_CAIXA_8000]))
                        i = (i / VERTEXS_CAIXA_8000 + 1) * VERTEXS_CAIXA_8000;
                    else if (!abasta(vista.c400[i / VERTEXS_CAIXA_400]))
                        i = (i / VERTEXS_CAIXA_400 + 1) * VERTEXS_CAIXA_400;
                    else if (!abasta(vista.c20[i / VERTEXS_CAIXA_20]))
                        i = (i / VERTEXS_CAIXA_20 + 1) * VERTEXS_CAIXA_20;
                    else
                        break;
                }
                if (i > fi)
                    break;
            }
            const PuntXY& a = v[i];
            const PuntXY& b = v[i + 1];
            if (i == inici || !a_altura(a)) {
                // If b is at P's height the crossing is left to the run that starts there.
                if (a_altura(b) || !costats_oposats(a, b))
                    continue;
                // Wholly to the right of P the segment is crossed for certain, with no need to
                // work out where.
                if (a.x - t > p.x && b.x - t >= p.x) {
                    ++creuaments;
                    continue;
                }
                if (p.x - t > a.x && p.x - t > b.x)
                    continue;
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double y = iguals_relatiu(a.x, b.x) ? (a.y + b.y) / 2 : a.y + (p.x - a.x) * dy / dx;
                // Flat segments are judged by the gap in y and the rest by the gap in x below, so
                // the gap is not stretched by a slope.
                if (std::fabs(dy) < std::fabs(dx) && std::fabs(y - p.y) <= t)
                    return 2;
                // Where the segment reaches P's height. From (0, 0) to (2, 4) with P (0.5, 2), x =
                // 1, which is to the right of P, so it counts.
                const double x = iguals_relatiu(a.y, b.y) ? (a.x + b.x) / 2 : a.x + (p.y - a.y) * dx / dy;
                if (std::fabs(x - p.x) <= t)
                    return 2;
                if (p.x <= x)
                    ++creuaments;
            } else {
                uint32_t u = i;
                while (u + 1 < c && a_altura(v[u + 1]))
                    ++u;
                if (entre(a.x, v[u].x))
                    return 2;
                // The same rule as for the run at the start: its neighbours must lie on opposite
                // sides and the whole run must be to the right of P.
                if (i > 0 && u + 1 < c && costats_oposats(v[i - 1], v[u + 1]) && p.x <= a.x && p.x <= v[u].x)
                    ++creuaments;
                i = u;  // the walk resumes after the run
            }
        }
    }
    return creuaments % 2 == 1 ? 1 : 0;
}

// The result is 0 outside, 1 inside and 2 on the outline within t. a and b are half axes, and
// rotacio is in radians, with null for none.
int PosicioPuntEllipse(const PuntXY& p, const PuntXY& centre, double a, double b, const double* rotacio, double t)
{
    double r = rotacio ? *rotacio : 0;
    // The rest needs a to be the longer half axis. Half axes 2 and 5 are the same ellipse as 5 and
    // 2 given a quarter turn more.
    if (a < b) {
        std::swap(a, b);
        r += M_PI / 2;
    }
    if (a == 0)
        return SonPuntsPropersPunt(p, centre, t) ? 2 : 0;
    // No rotation is a small angle either way: a clockwise one is negative.
    const bool gira = std::fabs(r) >= ANGLE_MINIM;
    if (b == 0) {
        const PuntXY d = gira ? PuntXY{a * std::cos(r), a * std::sin(r)} : PuntXY{a, 0};
        const PuntXY e1{centre.x + d.x, centre.y + d.y}, e2{centre.x - d.x, centre.y - d.y};
        // The ellipse is flat, a segment between e1 and e2. Its ends are tested first because
        // PuntSobreSegment answers 0 near them.
        if (SonPuntsPropersPunt(p, e1, t) || SonPuntsPropersPunt(p, e2, t))
            return 2;
        PosaToleranciesGeometria(t, t);
        return PuntSobreSegment(p, e1, e2, nullptr) ? 2 : 0;
    }
    // Once turned, the ellipse may reach up to a in height, so a bounds it at any angle.
    const double ay = gira ? a : b;
    if (p.x - t > centre.x + a || p.x + t < centre.x - a || p.y - t > centre.y + ay || p.y + t < centre.y - ay)
        return 0;
    const double f = std::sqrt(a * a - b * b);
    const PuntXY df = gira ? PuntXY{f * std::cos(r), f * std::sin(r)} : PuntXY{f, 0};
    const PuntXY f1{centre.x + df.x, centre.y + df.y}, f2{centre.x - df.x, centre.y - df.y};
    // On the outline the distances to the two foci add up to 2a. With a = 5, b = 3 and the centre
    // at (0, 0), f = 4: the point (0, 3) gives 5 + 5 - 10 = 0, on the outline, and the centre
    // gives 4 + 4 - 10 = -2, inside.
    const double d = std::sqrt(DistanciaQuadrat(p, f1)) + std::sqrt(DistanciaQuadrat(p, f2)) - 2 * a;
    if (d > t)
        return 0;
    if (d < -t)
        return 1;
    return 2;
}
