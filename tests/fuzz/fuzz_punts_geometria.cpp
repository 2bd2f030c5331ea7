// The points the geometria tool reads, on any bytes (byte 0: bit 0 the text
// form "X Y" or the binary one of little-endian doubles, bits 1-2 the
// tolerance, bits 3-5 the parts): what is read, written again in either
// form, reads back the same; and where the points are finite, the vertex box
// index changes no answer of the point-in-polygon test nor of a line's
// validation.
#include <cmath>
#include <cstring>

#include "base/cadenes.h"
#include "base/ordre_bytes.h"
#include "fuzz_comu.h"
#include "geometry/geoplana.h"
#include "geometry/punts_text.h"

namespace {

// Bytes, so that a NaN read alike compares equal; a NaN written as text
// comes back as a NaN, its payload aside.
bool MateixReal(double a, double b, bool text)
{
    if (text && std::isnan(a) && std::isnan(b))
        return std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool MateixosPunts(const std::vector<PuntXY>& a, const std::vector<PuntXY>& b, bool text)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!MateixReal(a[i].x, b[i].x, text) || !MateixReal(a[i].y, b[i].y, text))
            return false;
    return true;
}

std::string ComText(const std::vector<PuntXY>& punts)
{
    std::string text;
    for (const PuntXY& p : punts)
        text += FormataCadena("%.17g %.17g\n", p.x, p.y);
    return text;
}

std::string ComBinari(const std::vector<PuntXY>& punts)
{
    std::string bytes(16 * punts.size(), '\0');
    for (size_t i = 0; i < punts.size(); ++i) {
        EscriuDoubleLE(bytes.data() + 16 * i, punts[i].x);
        EscriuDoubleLE(bytes.data() + 16 * i + 8, punts[i].y);
    }
    return bytes;
}

bool Finits(const std::vector<PuntXY>& punts)
{
    for (const PuntXY& p : punts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// The vertices cut into n parts as even as they go (the last takes the rest).
std::vector<uint32_t> Parts(size_t vertexs, uint32_t n)
{
    std::vector<uint32_t> parts(n, static_cast<uint32_t>(vertexs / n));
    parts.back() += static_cast<uint32_t>(vertexs % n);
    return parts;
}

struct Index {
    IndexCaixesVertexs i;
    ~Index() { AlliberaIndexCaixesVertexs(i); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const bool binari = dades[0] & 1;
    static const double tolerancies[] = {0, 1e-9, 0.5, 2};
    const double t = tolerancies[(dades[0] >> 1) & 3];
    const uint32_t n_parts = ((dades[0] >> 3) & 7) + 1;
    const std::string_view entrada(reinterpret_cast<const char*>(dades + 1), mida - 1);

    const std::optional<std::vector<PuntXY>> llegits =
        binari ? LlegeixPuntsXYBinaris(entrada) : LlegeixPuntsXYText(entrada);
    VX_COMPROVA(llegits.has_value() || !binari || entrada.size() % 16 != 0, "whole points refused");
    if (!llegits)
        return 0;
    const std::vector<PuntXY>& punts = *llegits;
    if (binari)
        VX_COMPROVA(ComBinari(punts) == entrada, "binary points written again differ");
    const std::optional<std::vector<PuntXY>> de_text = LlegeixPuntsXYText(ComText(punts));
    VX_COMPROVA(de_text && MateixosPunts(*de_text, punts, true), "points written as text do not read back");
    const std::optional<std::vector<PuntXY>> de_binari = LlegeixPuntsXYBinaris(ComBinari(punts));
    VX_COMPROVA(de_binari && MateixosPunts(*de_binari, punts, false), "points written as doubles do not read back");

    // The geometry the tool runs on them: answers with and without the index.
    if (punts.empty() || punts.size() > 4096 || !Finits(punts))
        return 0;
    const std::vector<uint32_t> parts = Parts(punts.size(), std::min<uint32_t>(n_parts, static_cast<uint32_t>(punts.size())));
    Index index;
    VX_COMPROVA(ConstrueixIndexCaixesVertexs(&index.i, punts.data(), parts.data(), static_cast<uint32_t>(parts.size())),
                "no index of " + std::to_string(punts.size()) + " vertices");
    // Each vertex and a point between each two asked of the polygon.
    for (size_t k = 0; k < punts.size() && k < 64; ++k) {
        const PuntXY& a = punts[k];
        const PuntXY& b = punts[(k + 1) % punts.size()];
        for (const PuntXY& q : {a, PuntXY{a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}}) {
            const int sense = PuntEnPoligon(punts.data(), parts.data(), static_cast<uint32_t>(parts.size()), q, nullptr, t);
            const int amb = PuntEnPoligon(punts.data(), parts.data(), static_cast<uint32_t>(parts.size()), q, &index.i, t);
            VX_COMPROVA(sense >= 0 && sense <= 2, std::to_string(sense));
            VX_COMPROVA(amb == sense, FormataCadena("point %.17g %.17g: %d with the index, %d without", q.x, q.y, amb, sense));
        }
    }
    // A line's validation compares every two segments.
    if (punts.size() > 512)
        return 0;
    Index linia;
    const uint32_t n = static_cast<uint32_t>(punts.size());
    VX_COMPROVA(ConstrueixIndexCaixesVertexs(&linia.i, punts.data(), &n, 1), "no index of the line");
    ValidacioLinia sense;
    sense.Vertexs = punts.data();
    sense.n = n;
    ValidacioLinia amb = sense;
    amb.Index = &linia.i;
    ValidaLinia(sense, t);
    ValidaLinia(amb, t);
    VX_COMPROVA(amb.Codi == sense.Codi && amb.i == sense.i && amb.j == sense.j,
                FormataCadena("validation %u %u %u with the index, %u %u %u without", amb.Codi, amb.i, amb.j,
                              sense.Codi, sense.i, sense.j));
    return 0;
}
