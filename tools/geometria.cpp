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
//   geometria caixes N...               -> C20 C400 C8000 MINX MAXX MINY MAXY, then LEVEL K MINX MAXX MINY MAXY
//   geometria punt-poligon TOL N... --vertexs FILE --punts FILE [--index]  -> one RESULT per point
//   geometria valida TOL [--index]      -> CODE I J X Y
//   geometria valida-parts TOL NLINE N... [--unio] [--index]  -> CODE I M K X Y
//   geometria relacio A4 B4 T           -> RESULT
//   geometria sobre-segment T S P A B   -> RESULT FX FY
//   geometria interseca-segments T S A1 A2 B1 B2  -> RESULT X Y
//   geometria distancia S P A B         -> D2 CODE NX NY
//   geometria pas TOL R                 -> STEP
//   geometria sageta A R                -> SAGITTA
//   geometria arc CX CY R START END TOL -> X Y lines
//   geometria ellipse CX CY A B ROT START END TOL  -> X Y lines
//   geometria punt-ellipse P C A B ROT TOL  -> RESULT
//   geometria desplaca A B D A1 A2 SIDE -> RESULT AX AY BX BY
//
// An envelope is given as MINX MAXX MINY MAXY, a point as X Y; '-' stands
// for an absent angle. caixes, valida and valida-parts read their vertices
// as "X Y" lines on stdin; the vertex file of punt-poligon holds
// little-endian doubles X Y, its point file "X Y" lines. Exit 0 with the
// answer, 1 when a file cannot be read, 2 on a usage error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "general/fitxers.h"
#include "general/nombres_linia.h"
#include "geometry/arcs.h"
#include "geometry/env.h"
#include "geometry/geoplana.h"
#include "geometry/punts_text.h"
#include "sense_memoria_eina.h"

namespace {

// A new command needs its lines here, an entry in the option table or the list without options in
// Executa, and a branch in that function's chain; nothing ties the four together.
const char* const US =
    "usage: geometria punts [X Y...]\n"
    "       geometria parts N... -- X Y...\n"
    "       geometria segment X1 Y1 X2 Y2\n"
    "       geometria interseca MINX MAXX MINY MAXY MINX MAXX MINY MAXY\n"
    "       geometria inclosa MINX MAXX MINY MAXY MINX MAXX MINY MAXY V\n"
    "       geometria iguals A B\n"
    "       geometria no-definit V\n"
    "       geometria amplia MINX MAXX MINY MAXY MINX MAXX MINY MAXY\n"
    "       geometria centre MINX MAXX MINY MAXY\n"
    "       geometria caixes N... < VERTICES\n"
    "       geometria punt-poligon TOL N... --vertexs FILE --punts FILE [--index]\n"
    "       geometria valida TOL [--index] < VERTICES\n"
    "       geometria valida-parts TOL NLINE N... [--unio] [--index] < VERTICES\n"
    "       geometria relacio MINX MAXX MINY MAXY MINX MAXX MINY MAXY T\n"
    "       geometria sobre-segment T S PX PY AX AY BX BY\n"
    "       geometria interseca-segments T S A1X A1Y A2X A2Y B1X B1Y B2X B2Y\n"
    "       geometria distancia S PX PY AX AY BX BY\n"
    "       geometria pas TOL R\n"
    "       geometria sageta A R\n"
    "       geometria arc CX CY R START|- END|- TOL\n"
    "       geometria ellipse CX CY A B ROT|- START|- END|- TOL\n"
    "       geometria punt-ellipse PX PY CX CY A B ROT|- TOL\n"
    "       geometria desplaca AX AY BX BY D A1 A2 SIDE\n"
    "The envelope and planar geometry operations. A point is X Y, an envelope MINX\n"
    "MAXX MINY MAXY, '-' an absent angle; N... are vertex counts, one a line or ring.\n"
    "VERTICES are \"X Y\" lines on standard input; punt-poligon's --vertexs FILE holds\n"
    "little-endian doubles X Y and its --punts FILE \"X Y\" lines.\n"
    "Answers, one line each (RESULT, CODE: the library's result, 0 when all went\n"
    "well; an envelope as MINX MAXX MINY MAXY):\n"
    "  punts, parts        RESULT (1: no points) and the envelope: punts 0 0 3 4\n"
    "                      gives 0 0 3 0 4, the box from (0,0) to (3,4)\n"
    "  segment, amplia     the envelope\n"
    "  interseca           RESULT [the intersection]\n"
    "  inclosa, iguals, no-definit, relacio, punt-ellipse   RESULT\n"
    "  centre              RESULT X Y Z\n"
    "  caixes              C20 C400 C8000 and the envelope, then LEVEL K and the envelope\n"
    "  punt-poligon        one RESULT per point\n"
    "  valida              CODE I J X Y;  valida-parts  CODE I M K X Y\n"
    "  sobre-segment       RESULT FX FY;  interseca-segments  RESULT X Y\n"
    "  distancia           D2 CODE NX NY;  pas  STEP;  sageta  SAGITTA\n"
    "  arc, ellipse        X Y lines;  desplaca  RESULT AX AY BX BY\n"
    "Exit codes: 0 answered, 1 a file cannot be read, 2 bad usage.\n";

using eina::ErrorUs;
using eina::Enter;

// A text that LlegeixRealSencer does not take becomes a usage error here, so callers use the value
// directly and need no check of their own.
double Real(const std::string& s)
{
    double v = 0;
    if (!LlegeixRealSencer(s, v))
        throw ErrorUs{"not a number: " + s};
    return v;
}

// Takes four consecutive arguments starting at i without checking that they exist, so the argument
// count must be verified first. Braces evaluate from left to right, so the first bad number is the
// one named in the error.
Envolupant Env(const std::vector<std::string>& a, size_t i)
{
    return {Real(a[i]), Real(a[i + 1]), Real(a[i + 2]), Real(a[i + 3])};
}

// Turns all the arguments from des_de to the end into points. des_de may equal a.size(), which
// gives no points, but must not exceed it, because the unsigned subtraction below would wrap
// round.
std::vector<PuntXY> Punts(const std::vector<std::string>& a, size_t des_de)
{
    if ((a.size() - des_de) % 2 != 0)
        throw ErrorUs{"coordinates come in pairs"};
    std::vector<PuntXY> p;
    for (size_t i = des_de; i < a.size(); i += 2)
        p.push_back({Real(a[i]), Real(a[i + 1])});
    // The library takes point counts as uint32_t; with this limit the callers' casts cannot cut
    // the number short.
    if (p.size() > std::numeric_limits<uint32_t>::max())
        throw ErrorUs{"too many points"};
    return p;
}

// Seventeen significant digits are enough to read back the same double. No line end is written, so
// that callers can put fields before the envelope and close the line themselves.
void Escriu(const Envolupant& e) { std::printf("%.17g %.17g %.17g %.17g", e.MinX, e.MaxX, e.MinY, e.MaxY); }

// n counts the command word too: segment with its four coordinates asks for 5. The branches that
// index into the arguments directly rely on this having passed.
void Arguments(const std::vector<std::string>& a, size_t n)
{
    eina::ComprovaNombreArguments(a, n, n);
}

// Thrown when input cannot be used or a library call fails, as opposed to a wrong command line.
// Principal catches it and returns 1, while ErrorUs passes through to eina::Executa.
struct ErrorFitxer {
    std::string text;
};

// Reads arguments i and i + 1 with no bounds check, under the same condition as Env.
PuntXY Punt(const std::vector<std::string>& a, size_t i) { return {Real(a[i]), Real(a[i + 1])}; }

// An angle or '-' for none.
std::optional<double> Angle(const std::string& s)
{
    // An absent angle is kept apart from an angle of 0: nullopt later becomes a null pointer,
    // while 0 is passed on as a value.
    if (s == "-")
        return std::nullopt;
    return Real(s);
}

// The pointer leads into the caller's optional, which must outlive the library call. That is why
// the arc and ellipse branches keep their angles in named variables.
const double* Ptr(const std::optional<double>& v) { return v ? &*v : nullptr; }

// "X Y" pairs of standard input.
std::vector<PuntXY> PuntsDeText(std::FILE* f, const std::string& nom)
{
    std::string text;
    char bloc[65536];
    size_t n;
    // fread returns 0 both at the end of the input and on a read error, so the loop alone cannot
    // tell them apart; ferror does so below, before the text is parsed.
    while ((n = std::fread(bloc, 1, sizeof bloc, f)) > 0)
        text.append(bloc, n);
    std::optional<std::vector<PuntXY>> p;
    if (std::ferror(f) || !(p = LlegeixPuntsXYText(text)))
        throw ErrorFitxer{nom + ": not a list of X Y coordinates"};
    // *p is not a plain local name, so without std::move the whole vector would be copied out of
    // the optional.
    return std::move(*p);
}

std::vector<PuntXY> PuntsDeFitxerText(const std::string& nom)
{
    // Reading and parsing fail separately: a file that cannot be read is reported with the reason
    // MotiuNoLlegible finds, or none if it has none, and one that was read but does not parse gets
    // its own message. Both end as exit code 1.
    const std::optional<std::string> c = LlegeixFitxerSencer(eina::NomFitxer(nom), false);
    if (!c)
        throw ErrorFitxer{"cannot read " + nom + ": " + eina::MotiuNoLlegible(eina::NomFitxer(nom)).value_or("")};
    std::optional<std::vector<PuntXY>> p = LlegeixPuntsXYText(*c);
    if (!p)
        throw ErrorFitxer{nom + ": not a list of X Y coordinates"};
    return std::move(*p);
}

// Counterpart of PuntsDeFitxerText for the vertex file, with the same two failures; only the
// parser and the second message differ.
std::vector<PuntXY> PuntsDeFitxerBinari(const std::string& nom)
{
    const std::optional<std::string> c = LlegeixFitxerSencer(eina::NomFitxer(nom), false);
    if (!c)
        throw ErrorFitxer{"cannot read " + nom + ": " + eina::MotiuNoLlegible(eina::NomFitxer(nom)).value_or("")};
    std::optional<std::vector<PuntXY>> p = LlegeixPuntsXYBinaris(*c);
    if (!p)
        throw ErrorFitxer{nom + ": not a list of little-endian X Y doubles"};
    return std::move(*p);
}

// Part counts up to the first option; they must add up to the vertices.
std::vector<uint32_t> Comptes(const std::vector<std::string>& a, size_t& i)
{
    // i is both input and output: it enters at the first count and leaves at the first argument
    // that begins with "--", or at the end. For punt-poligon 0.5 4 3 --vertexs F it starts at 2,
    // collects 4 and 3, and stops at 4, where the option loop goes on. A count of -1 has a single
    // dash, so it reaches Enter and is refused by the range.
    std::vector<uint32_t> n;
    for (; i < a.size() && a[i].rfind("--", 0) != 0; ++i)
        n.push_back(static_cast<uint32_t>(Enter(a[i], 0, std::numeric_limits<uint32_t>::max())));
    return n;
}

// The geometry calls get bare pointers and part counts, so a sum larger than the vertex vector
// would let them read beyond its end. Call this before passing both on.
void ComprovaSuma(const std::vector<uint32_t>& n, size_t vertexs)
{
    // Summed in 64 bits because counts may each fill 32: 4294967295 and 5 would wrap to 4 in a
    // uint32_t and could match a list of four vertices.
    uint64_t total = 0;
    for (uint32_t v : n)
        total += v;
    if (total != vertexs)
        throw ErrorUs{"the part counts do not add up to the vertices given"};
}

// The index of the parts, or a failure.
struct Index {
    IndexCaixesVertexs i;
    // Releases the boxes on every way out, exceptions included. It also runs for an Index that was
    // never built, as in punt-poligon without --index.
    ~Index() { AlliberaIndexCaixesVertexs(i); }
};

// The counts in n must already match v, since only the pointers and the number of parts are handed
// over. Failure is thrown, so after a normal return the index can be used.
void Construeix(Index& index, const std::vector<PuntXY>& v, const std::vector<uint32_t>& n)
{
    if (!ConstrueixIndexCaixesVertexs(&index.i, v.data(), n.data(), static_cast<uint32_t>(n.size())))
        throw ErrorFitxer{"cannot build the vertex box index"};
}

int Caixes(const std::vector<std::string>& a)
{
    size_t i = 1;
    const std::vector<uint32_t> n = Comptes(a, i);
    // Comptes stops at an option, so i short of the end means there is one, and caixes takes none.
    // This is checked before standard input is read, so a wrong command line does not wait for
    // data.
    if (i != a.size() || n.empty())
        throw ErrorUs{"caixes takes the part counts"};
    const std::vector<PuntXY> v = PuntsDeText(stdin, "stdin");
    ComprovaSuma(n, v.size());
    Index index;
    Construeix(index, v, n);
    const IndexCaixesVertexs& x = index.i;
    // The three numbers are the index's capacity fields, while the loops below go by the sizes of
    // the box vectors themselves.
    std::printf("%u %u %u ", x.CapacitatCaixes20, x.CapacitatCaixes400, x.CapacitatCaixes8000);
    Escriu(x.Env);
    std::printf("\n");
    // Pairs each level's vertices per box, printed as LEVEL, with its boxes. Pointers are used so
    // that the vectors are not copied.
    const std::pair<uint32_t, const std::vector<Envolupant>*> nivells[] = {
        {VERTEXS_CAIXA_20, &x.Caixes20}, {VERTEXS_CAIXA_400, &x.Caixes400}, {VERTEXS_CAIXA_8000, &x.Caixes8000}};
    for (const auto& [nivell, caixes] : nivells)
        for (size_t k = 0; k < caixes->size(); ++k) {
            std::printf("%u %zu ", nivell, k);
            Escriu((*caixes)[k]);
            std::printf("\n");
        }
    return 0;
}

int PuntPoligon(const std::vector<std::string>& a)
{
    if (a.size() < 2)
        throw ErrorUs{"punt-poligon takes a tolerance"};
    const double t = Real(a[1]);
    size_t i = 2;
    const std::vector<uint32_t> n = Comptes(a, i);
    std::string vertexs, punts;
    bool amb_index = false;
    // Only options are accepted from here on, so a part count placed after one is refused. An
    // option that takes a value advances i past it, and when an option is repeated the last value
    // stands.
    for (; i < a.size(); ++i) {
        if (a[i] == "--vertexs" && i + 1 < a.size())
            vertexs = a[++i];
        else if (a[i] == "--punts" && i + 1 < a.size())
            punts = a[++i];
        else if (a[i] == "--index")
            amb_index = true;
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    // An empty string marks a file that was not given, so an empty name on the command line is
    // refused in the same way.
    if (n.empty() || vertexs.empty() || punts.empty())
        throw ErrorUs{"punt-poligon needs the part counts, --vertexs and --punts"};
    const std::vector<PuntXY> v = PuntsDeFitxerBinari(vertexs);
    ComprovaSuma(n, v.size());
    const std::vector<PuntXY> p = PuntsDeFitxerText(punts);
    // Declared outside the condition so that the boxes last through the whole loop over the
    // points. Without --index it stays unbuilt and PuntEnPoligon gets a null pointer instead.
    Index index;
    if (amb_index)
        Construeix(index, v, n);
    // Results come out in the order of the point file, one a line, which is the only link between
    // a result and its point.
    for (const PuntXY& q : p)
        std::printf("%d\n", PuntEnPoligon(v.data(), n.data(), static_cast<uint32_t>(n.size()), q,
                                          amb_index ? &index.i : nullptr, t));
    return 0;
}

int Valida(const std::vector<std::string>& a)
{
    // Once this has passed, three arguments can only mean that --index was given, and the test
    // before building the index relies on that.
    if (a.size() < 2 || a.size() > 3 || (a.size() == 3 && a[2] != "--index"))
        throw ErrorUs{"valida takes a tolerance and --index"};
    const double t = Real(a[1]);
    const std::vector<PuntXY> v = PuntsDeText(stdin, "stdin");
    if (v.size() > std::numeric_limits<uint32_t>::max())
        throw ErrorUs{"too many vertices"};
    const uint32_t n = static_cast<uint32_t>(v.size());
    Index index;
    // Holds pointers into v and index, not copies, so both must stay alive and unchanged until
    // ValidaLinia has returned.
    ValidacioLinia l;
    l.Vertexs = v.data();
    l.n = n;
    // With no vertices there is nothing to put in boxes, so --index is ignored for an empty line.
    // Otherwise the line is indexed as a single part of n vertices.
    if (a.size() == 3 && n > 0) {
        Construeix(index, v, {n});
        l.Index = &index.i;
    }
    ValidaLinia(l, t);
    std::printf("%u %u %u %.17g %.17g\n", l.Codi, l.i, l.j, l.Punt.x, l.Punt.y);
    return 0;
}

int ValidaParts(const std::vector<std::string>& a)
{
    if (a.size() < 3)
        throw ErrorUs{"valida-parts takes a tolerance, the line's count and the part counts"};
    const double t = Real(a[1]);
    const uint32_t nlinia = static_cast<uint32_t>(Enter(a[2], 0, std::numeric_limits<uint32_t>::max()));
    size_t i = 3;
    const std::vector<uint32_t> n = Comptes(a, i);
    bool unio = false, amb_index = false;
    for (; i < a.size(); ++i) {
        if (a[i] == "--unio")
            unio = true;
        else if (a[i] == "--index")
            amb_index = true;
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    const std::vector<PuntXY> tots = PuntsDeText(stdin, "stdin");
    // Must come before the split below, where adding nlinia to begin() would otherwise go beyond
    // the end of the vector.
    if (tots.size() < nlinia)
        throw ErrorUs{"fewer vertices than the line's count"};
    // Standard input holds the line's vertices first and then those of the parts. With NLINE 2 and
    // counts 4 3 it must have 9 points: the first 2 form the line and the other 7 must match the
    // sum of the counts.
    const std::vector<PuntXY> linia(tots.begin(), tots.begin() + nlinia);
    const std::vector<PuntXY> parts(tots.begin() + nlinia, tots.end());
    ComprovaSuma(n, parts.size());

    // This envelope covers the parts alone, not the line being validated.
    Envolupant env;
    EnvolupantDeParts(parts.data(), n.data(), static_cast<uint32_t>(n.size()), env);
    std::vector<IndexCaixesVertexs> indexs;
    // Releases the indexes on every exit, including the throw just below. It is declared after
    // indexs, to which it holds a reference, so it is destroyed first, while the vector still
    // exists.
    struct Allibera {
        std::vector<IndexCaixesVertexs>& i;
        ~Allibera() { AlliberaIndexsCaixesVertexs(i); }
    } allibera{indexs};
    // Here 0 means success, the reverse of ConstrueixIndexCaixesVertexs, whose false result is the
    // failure.
    if (amb_index &&
        ConstrueixIndexsCaixesPerPart(indexs, parts.data(), n.data(), static_cast<uint32_t>(n.size())) != 0)
        throw ErrorFitxer{"cannot build the vertex box index"};

    // Everything set here is borrowed: linia, env, parts, n and indexs must outlive the call to
    // ValidaLiniaAmbParts.
    ValidacioLiniaParts r;
    r.Vertexs = linia.data();
    r.n = nlinia;
    r.Env = &env;
    r.VertexsParts = parts.data();
    r.NVertexsParts = n.data();
    r.NParts = static_cast<uint32_t>(n.size());
    r.Indexs = amb_index ? indexs.data() : nullptr;
    r.Unio = unio ? UNIO_EXTREMS_PARTS : 0;
    ValidaLiniaAmbParts(r, t);
    std::printf("%u %u %u %u %.17g %.17g\n", r.Codi, r.i, r.m, r.k, r.Punt.x, r.Punt.y);
    return 0;
}

// A nonzero r throws before anything is printed, so a failure leaves no partial list. The loop
// follows the count n returned by the library, not the size of the vector.
void EscriuVertexs(int r, const std::vector<PuntXY>& v, uint32_t n)
{
    if (r != 0)
        throw ErrorFitxer{"out of memory"};
    for (uint32_t k = 0; k < n; ++k)
        std::printf("%.17g %.17g\n", v[k].x, v[k].y);
}

// Each branch either prints its answer without a line end and falls through to the shared one at
// the bottom, or returns by itself because its lines are already closed. Mixing the two would lose
// a line end or add a blank line.
int Executa(const std::vector<std::string>& a)
{
    if (a.empty())
        throw ErrorUs{""};
    const std::string& ordre = a[0];
    // A mistyped option is named before any argument is counted; the bare
    // "--" of parts is no option.
    static const std::map<std::string, std::vector<eina::OpcioOrdre>> opcions = {
        {"punt-poligon", {{"--vertexs", 1}, {"--punts", 1}, {"--index"}}},
        {"valida", {{"--index"}}},
        {"valida-parts", {{"--unio"}, {"--index"}}},
    };
    // These commands accept no option at all, so the check gets an empty list. A command in
    // neither table skips both checks and is refused by the last branch of the chain.
    static const char* const sense_opcions[] = {
        "punts", "parts", "segment", "interseca", "inclosa", "iguals", "no-definit", "amplia", "centre",
        "caixes", "relacio", "sobre-segment", "interseca-segments", "distancia", "pas", "sageta", "arc",
        "ellipse", "punt-ellipse", "desplaca"};
    if (const auto d = opcions.find(ordre); d != opcions.end())
        eina::ComprovaOpcionsConegudes(a, 1, d->second);
    for (const char* o : sense_opcions)
        if (ordre == o)
            eina::ComprovaOpcionsConegudes(a, 1, {});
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
        // Unlike Comptes, this stops only at the bare "--"; any other text beginning with dashes
        // reaches Enter as a count. In parts 2 1 -- 0 0 1 1 5 5 it stops at i = 3 with a total of
        // 3, and the six numbers from position 4 make the three points expected.
        for (; i < a.size() && a[i] != "--"; ++i) {
            n.push_back(static_cast<uint32_t>(Enter(a[i], 0, std::numeric_limits<uint32_t>::max())));
            total += n.back();
        }
        // Also protects the next step: with the separator found, i + 1 is at most a.size(), as
        // Punts requires.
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
        // A nonzero result means that there is an intersection; with 0 the envelope is left out
        // and the line holds the result alone.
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
        // Enlarges e in place, so the first envelope given is the one that grows and is printed.
        AmpliaEnvolupant(e, Env(a, 5));
        Escriu(e);
    } else if (ordre == "centre") {
        Arguments(a, 5);
        const Envolupant e = Env(a, 1);
        PuntXYZ c;
        const int r = CentreEnvolupant(&e, &c);
        std::printf("%d %.17g %.17g %.17g", r, c.x, c.y, c.z);
    } else if (ordre == "caixes") {
        return Caixes(a);
    } else if (ordre == "punt-poligon") {
        return PuntPoligon(a);
    } else if (ordre == "valida") {
        return Valida(a);
    } else if (ordre == "valida-parts") {
        return ValidaParts(a);
    } else if (ordre == "relacio") {
        Arguments(a, 10);
        std::printf("%d", RelacioEnvolupants(Env(a, 1), Env(a, 5), Real(a[9])));
    } else if (ordre == "sobre-segment") {
        Arguments(a, 9);
        // PuntSobreSegment has no tolerance parameter, so the tolerances have to be set before it
        // is called. The same holds for interseca-segments and distancia below.
        PosaToleranciesGeometria(Real(a[1]), Real(a[2]));
        PuntXY peu;
        const int r = PuntSobreSegment(Punt(a, 3), Punt(a, 5), Punt(a, 7), &peu);
        std::printf("%d %.17g %.17g", r, peu.x, peu.y);
    } else if (ordre == "interseca-segments") {
        Arguments(a, 11);
        PosaToleranciesGeometria(Real(a[1]), Real(a[2]));
        PuntXY tall;
        const int r = IntersecaSegments(Punt(a, 3), Punt(a, 5), Punt(a, 7), Punt(a, 9), &tall);
        std::printf("%d %.17g %.17g", r, tall.x, tall.y);
    } else if (ordre == "distancia") {
        Arguments(a, 8);
        const double s = Real(a[1]);
        // distancia takes a single tolerance from the command line and uses it for both settings.
        PosaToleranciesGeometria(s, s);
        int16_t codi = 0;
        PuntXY proper;
        // The distance is printed just as the library returns it, under the name D2 in the usage
        // text; no root is taken here.
        const double d2 = DistanciaPuntSegment(Punt(a, 2), Punt(a, 4), Punt(a, 6), &codi, &proper);
        std::printf("%.17g %d %.17g %.17g", d2, codi, proper.x, proper.y);
    } else if (ordre == "pas") {
        Arguments(a, 3);
        std::printf("%.17g", PasAngularArc(Real(a[1]), Real(a[2])));
    } else if (ordre == "sageta") {
        Arguments(a, 3);
        std::printf("%.17g", SagetaArc(Real(a[1]), Real(a[2])));
    } else if (ordre == "arc") {
        Arguments(a, 7);
        const std::optional<double> inici = Angle(a[4]), final = Angle(a[5]);
        std::vector<PuntXY> v;
        uint32_t n = 0;
        const int r = DiscretitzaArcCircular(v, n, Punt(a, 1), Real(a[3]), Ptr(inici), Ptr(final), Real(a[6]));
        EscriuVertexs(r, v, n);
        // EscriuVertexs has closed each of its lines, so the shared line end is skipped; an arc
        // with no vertices prints nothing.
        return 0;
    } else if (ordre == "ellipse") {
        Arguments(a, 9);
        // The rotation may be absent as well as the two limits, and each reaches the library as
        // its own null pointer.
        const std::optional<double> rotacio = Angle(a[5]), inici = Angle(a[6]), final = Angle(a[7]);
        std::vector<PuntXY> v;
        uint32_t n = 0;
        const int r = DiscretitzaArcEllipse(v, n, Punt(a, 1), Real(a[3]), Real(a[4]), Ptr(rotacio), Ptr(inici),
                                            Ptr(final), Real(a[8]));
        EscriuVertexs(r, v, n);
        return 0;
    } else if (ordre == "punt-ellipse") {
        Arguments(a, 9);
        const std::optional<double> rotacio = Angle(a[7]);
        std::printf("%d", PosicioPuntEllipse(Punt(a, 1), Punt(a, 3), Real(a[5]), Real(a[6]), Ptr(rotacio), Real(a[8])));
    } else if (ordre == "desplaca") {
        Arguments(a, 9);
        const PuntXY segment[2] = {Punt(a, 1), Punt(a, 3)};
        // Starts as a copy of the segment, so the coordinates printed below are defined even if
        // DesplacaSegment leaves desti untouched.
        PuntXY desti[2] = {segment[0], segment[1]};
        // SIDE can only be 0 or 1; other values are a usage error.
        const int costat = static_cast<int>(Enter(a[8], 0, 1));
        const int r = DesplacaSegment(desti, segment, Real(a[5]), Real(a[6]), Real(a[7]), costat);
        std::printf("%d %.17g %.17g %.17g %.17g", r, desti[0].x, desti[0].y, desti[1].x, desti[1].y);
    } else {
        throw ErrorUs{"unknown command: " + ordre};
    }
    std::printf("\n");
    return 0;
}

int Principal(int argc, char** argv)
{
    try {
        // The program name is dropped here, so a[0] is the command and its arguments start at 1,
        // which is what the positions in Executa count on.
        return Executa(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ErrorFitxer& e) {
        // The text may carry a file name from the command line, so its control characters are
        // escaped before they reach the terminal.
        std::fprintf(stderr, "geometria: %s\n", EscapaControlsTerminalUtf8(e.text, "").c_str());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The qualified name matters: eina::Executa is the wrapper shared by the tools, while the
    // Executa above picks the command. ErrorUs is not caught in this file and leaves Principal
    // towards that wrapper.
    return eina::Executa("geometria", US, argc, argv, [&] { return Principal(argc, argv); });
}
