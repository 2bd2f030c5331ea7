// PROJ's library in the test's own process, as the independent check. Its
// tools (projinfo, proj) print the same, but starting one costs more than
// its answer, and the catalogue tests ask hundreds.
#pragma once
#include <proj.h>
#include <proj_experimental.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ContextProj {
    PJ_CONTEXT* c = proj_context_create();
    ContextProj() = default;
    ~ContextProj() { proj_context_destroy(c); }
    ContextProj(const ContextProj&) = delete;
    ContextProj& operator=(const ContextProj&) = delete;
};

struct ObjecteProj {
    PJ* p;
    explicit ObjecteProj(PJ* q) : p(q) {}
    ~ObjecteProj() { proj_destroy(p); }
    ObjecteProj(const ObjecteProj&) = delete;
    ObjecteProj& operator=(const ObjecteProj&) = delete;
};

// PROJ's definition of a reference system ("EPSG:25831"), as
// `projinfo -o PROJ -q --single-line` prints it: bound to WGS 84 where one
// transformation of PROJ's database takes it there.
inline std::optional<std::string> DefinicioProj(ContextProj& ctx, const std::string& sistema)
{
    ObjecteProj crs(proj_create(ctx.c, sistema.c_str()));
    if (!crs.p)
        return std::nullopt;
    ObjecteProj lligat(proj_crs_create_bound_crs_to_WGS84(ctx.c, crs.p, nullptr));
    const char* text = proj_as_proj_string(ctx.c, lligat.p ? lligat.p : crs.p, PJ_PROJ_5, nullptr);
    if (!text)
        return std::nullopt;
    return std::string(text);
}

// PROJ's definition of an operation of its database ("EPSG:1133"), as
// `projinfo -k operation -o PROJ -q --single-line` prints it.
inline std::optional<std::string> OperacioProj(ContextProj& ctx, const std::string& codi)
{
    const size_t dos_punts = codi.find(':');
    if (dos_punts == std::string::npos)
        return std::nullopt;
    ObjecteProj op(proj_create_from_database(ctx.c, codi.substr(0, dos_punts).c_str(),
                                             codi.substr(dos_punts + 1).c_str(), PJ_CATEGORY_COORDINATE_OPERATION,
                                             1, nullptr));
    const char* text = op.p ? proj_as_proj_string(ctx.c, op.p, PJ_PROJ_5, nullptr) : nullptr;
    if (!text)
        return std::nullopt;
    return std::string(text);
}

// A value as the test writes it for `proj` ("%.15g") and as `proj -f %.12f`
// prints it back: the same digits on each side as with the tool.
inline double RealComATextProj(double v, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return std::strtod(text, nullptr);
}

// The projection of (longitude, latitude) pairs in degrees by a definition
// ("+proj=... "), or with inversa of (x, y) pairs back to degrees, as
// `proj [-I] DEFINITION -f %.12f` prints them; a pair PROJ cannot project
// comes back NaN. Empty where PROJ does not take the definition.
inline std::vector<std::pair<double, double>> ProjectaProj(const std::string& definicio,
                                                           const std::vector<std::pair<double, double>>& punts,
                                                           bool inversa)
{
    ContextProj ctx;
    ObjecteProj op(proj_create(ctx.c, definicio.c_str()));
    std::vector<std::pair<double, double>> resultat;
    if (!op.p)
        return resultat;
    for (const auto& [x, y] : punts) {
        const double a = RealComATextProj(x, "%.15g"), b = RealComATextProj(y, "%.15g");
        const PJ_COORD entrada = inversa ? proj_coord(a, b, 0, 0) : proj_coord(proj_torad(a), proj_torad(b), 0, 0);
        const PJ_COORD sortida = proj_trans(op.p, inversa ? PJ_INV : PJ_FWD, entrada);
        proj_errno_reset(op.p);
        if (sortida.v[0] == HUGE_VAL || sortida.v[1] == HUGE_VAL)
            resultat.emplace_back(NAN, NAN);
        else if (inversa)
            resultat.emplace_back(RealComATextProj(proj_todeg(sortida.v[0]), "%.12f"),
                                  RealComATextProj(proj_todeg(sortida.v[1]), "%.12f"));
        else
            resultat.emplace_back(RealComATextProj(sortida.v[0], "%.12f"), RealComATextProj(sortida.v[1], "%.12f"));
    }
    return resultat;
}
