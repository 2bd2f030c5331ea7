// Topology files: headers and versions, arc and polygon records, the arc file
// of a polygon file, the flag bit, Z sections (writing, compaction, modes,
// ranges, check and repair), and files that lie about their counts and
// offsets. The fixtures are built here byte by byte from the layouts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/fitxers.h"
#include "general/stb.h"
#include "geometry/libtop.h"
#include "plataforma/noms.h"

namespace {

// Little-endian bytes of a fixture.
struct Bytes {
    // The methods that append return the object itself, so a chain of calls reads in the order of
    // the fields in the file.
    std::string b;
    Bytes& Text(const std::string& t)
    {
        b += t;
        return *this;
    }
    Bytes& U8(uint8_t v)
    {
        b += static_cast<char>(v);
        return *this;
    }
    // The low byte goes first: 0x1234 is stored as 34 12. U32 is built from this one, so the order
    // of the bytes is decided in a single place.
    Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& D(double d)
    {
        // The bits of the double are copied into an integer and then split with shifts, so the
        // bytes come out low word first without relying on how the host lays out memory.
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    }
    Bytes& Env(double a, double b2, double c, double d) { return D(a).D(b2).D(c).D(d); }
    Bytes& Zeros(size_t n)
    {
        b.append(n, '\0');
        return *this;
    }
    size_t Mida() const { return b.size(); }
};

Bytes Capcalera(const std::string& tipus, const std::string& versio, uint8_t indicador, uint32_t n)
{
    Bytes b;
    // The fields add up to 48 bytes: 3 for the kind, 4 for the version, 1 for the flag, 32 for the
    // box and twice 4. This holds only if tipus has three characters and versio four, because
    // neither is padded here. The flag is then byte 7.
    b.Text(tipus).Text(versio).U8(indicador).Env(0, 10, 0, 10).U32(n).U32(0);
    return b;
}

struct ArcProva {
    std::vector<PuntXY> v;
    std::vector<double> z;  // as stored
    // The sign tells how z is stored: a positive k means k values for each vertex, a negative one
    // means a single set of -k values shared by all the vertices, and 0 means no heights. The
    // vector z must hold a matching number of values, as nothing here checks it.
    int32_t k = 0;
    double zmin = 0, zmax = 0;
};

// An arc file: header, records, an optional gap, the blocks, a Z section.
Bytes FitxerArcs(const std::vector<ArcProva>& arcs, size_t forat, bool amb_z, double fmin, double fmax)
{
    const uint32_t n = static_cast<uint32_t>(arcs.size());
    Bytes b = Capcalera("ARC", " 1.1", 0, n);
    // Vertex blocks begin after the 48-byte header, the 56-byte records and the gap. For three
    // arcs without a gap that is 48 + 168 = 216. Each block then pushes the next one on by 16
    // bytes a vertex.
    uint32_t offset = 48 + 56 * n + static_cast<uint32_t>(forat);
    for (uint32_t i = 0; i < n; ++i) {
        b.Env(0, 10, 0, 10).U32(static_cast<uint32_t>(arcs[i].v.size())).U32(offset).U32(i).U32(i + 1).D(1);
        offset += 16 * static_cast<uint32_t>(arcs[i].v.size());
    }
    b.Zeros(forat);
    for (const ArcProva& a : arcs)
        for (const PuntXY& p : a.v)
            b.D(p.x).D(p.y);
    if (!amb_z)
        return b;
    const size_t e = b.Mida();
    b.Zeros(16).D(fmin).D(fmax);
    // The values come after the 32 bytes of the section's own header and a 24-byte record for each
    // arc. The offsets count from the start of the file, not of the section. An arc with k = 0
    // gets 0xFFFFFFFF in place of an offset.
    uint32_t valors = static_cast<uint32_t>(e + 32 + 24 * n);
    for (const ArcProva& a : arcs) {
        b.D(a.zmin).D(a.zmax).U32(static_cast<uint32_t>(a.k)).U32(a.k ? valors : 0xFFFFFFFF);
        valors += 8 * static_cast<uint32_t>(a.z.size());
    }
    // The values must follow in the same order as the records above, because the offsets were
    // summed in that order.
    for (const ArcProva& a : arcs)
        for (double q : a.z)
            b.D(q);
    return b;
}

class ProvaLibtop : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        ProvaUnitatC::SetUp();
        // Messages are kept in memory so that the tests can read them back with TextsQuadres
        // instead of having them shown.
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT),
                  0);
        // The tests compare message texts in English, so the language is fixed here whatever the
        // default is.
        ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
        UsaDefecte();
        UsaTranscripcio();
    }
    std::FILE* Obre(const std::string& relatiu, const char* mode = "rb") { return ObreFitxer(C(relatiu), mode); }
};

// Three arcs: constant height, per-vertex heights, none.
std::vector<ArcProva> ArcsAmbZ()
{
    // Together the arcs have 3 + 2 + 2 = 7 vertices and 1 + 2 + 0 = 3 stored heights. Other tests
    // compute byte positions from the 7, so adding or removing a vertex here moves them.
    ArcProva a{{{0, 0}, {1, 0}, {2, 0}}, {7}, -1, 7, 7};
    ArcProva b{{{2, 0}, {2, 1}}, {3, 9}, 1, 3, 9};
    ArcProva c{{{2, 1}, {0, 0}}, {}, 0, 0, 0};
    return {a, b, c};
}

}  // namespace

TEST_F(ProvaLibtop, HeadersAndVersions)
{
    // The writer: kind without its full stop, "%2.2s.%1.1s", flag, box, count.
    {
        std::FILE* f = Obre("cap.nod", "w+b");
        ASSERT_NE(f, nullptr);
        CapcaleraFitxerVector c{".nod", 1, 1, 0x10, {1, 2, 3, 4}, 7};
        EXPECT_EQ(EscriuCapcaleraFitxerVector(f, c), 0);
        CapcaleraFitxerVector llegida;
        // No rewind comes between writing and reading, so the reader has to go back to the start
        // of the file by itself. It leaves the position at byte 48, where the records begin.
        EXPECT_EQ(LlegeixCapcaleraFitxerVector(f, "nod", llegida), 0);
        EXPECT_EQ(std::ftell(f), 48);
        EXPECT_EQ(llegida.Tipus, "NOD");
        EXPECT_EQ(llegida.VersioMajor, 1);
        EXPECT_EQ(llegida.VersioMinor, 1);
        EXPECT_EQ(llegida.Indicador, 0x10);
        EXPECT_EQ(llegida.Env.MaxY, 4);
        EXPECT_EQ(llegida.n, 7u);
        std::fclose(f);
        // The length is given explicitly so that the comparison covers exactly the eight leading
        // bytes, the flag included.
        EXPECT_EQ(Llegeix("cap.nod").substr(0, 8), std::string("NOD 1.1\x10", 8));
        EXPECT_EQ(Llegeix("cap.nod").size(), 48u);
    }
    struct Cas {
        std::string tipus, versio;
        uint8_t indicador;
        const char* esperat;
        int r;
    };
    // The expected kind may be given with or without a full stop and in either case, but the
    // letters in the file must be capitals. A result of 2 means the kind does not match and 3 that
    // the version is refused.
    for (const Cas& c : std::vector<Cas>{
             {"ARC", " 1.0", 0, "arc", 0},
             {"ARC", " 1.1", 0x10, ".arc", 0},
             {"ARC", "12.3", 0, "ARC", 0},
             {"ARC", " 1.1", '5', "arc", 3},  // a digit flag extends the minor version
             {"ARC", " 0.1", 0, "arc", 3},
             {"ARC", " 1,1", 0, "arc", 3},
             {"ARC", "  .1", 0, "arc", 3},
             {"arc", " 1.1", 0, "arc", 2},  // lower-case letters in the file
             {"POL", " 1.1", 0, "arc", 2},
         }) {
        Escriu("v.arc", Capcalera(c.tipus, c.versio, c.indicador, 3).b);
        std::FILE* f = Obre("v.arc");
        ASSERT_NE(f, nullptr);
        CapcaleraFitxerVector h;
        EXPECT_EQ(LlegeixCapcaleraFitxerVector(f, c.esperat, h), c.r) << c.tipus << c.versio;
        std::fclose(f);
    }
    const std::vector<std::string> quadres = TextsQuadres();
    // Four of the nine cases fail on the version and two on the kind, and each failure leaves one
    // message. Reading the messages also clears them, which the later test for an empty list
    // depends on.
    ASSERT_EQ(quadres.size(), 6u);
    EXPECT_EQ(quadres[0], "Unsupported version for vectori file.");
    EXPECT_EQ(quadres[5], "Unsupported vector format.");

    // No kind: nothing read; a short file: 4 without a message.
    Escriu("curt.arc", Capcalera("ARC", " 1.1", 0, 3).b.substr(0, 20));
    std::FILE* f = Obre("curt.arc");
    CapcaleraFitxerVector h;
    EXPECT_EQ(LlegeixCapcaleraFitxerVector(f, std::nullopt, h), 1);
    EXPECT_EQ(LlegeixCapcaleraFitxerVector(f, "arc", h), 4);
    std::fclose(f);
    EXPECT_TRUE(TextsQuadres().empty());

    Envolupant e;
    // v.arc still holds the last case of the loop, whose kind is POL. Reading the box alone
    // therefore does not compare the kind with the extension.
    EXPECT_EQ(LlegeixEnvolupantFitxerVector(C("v.arc"), e), 0);
    EXPECT_EQ(e.MaxX, 10);
    EXPECT_EQ(LlegeixEnvolupantFitxerVector(C("no.arc"), e), 1);
    EXPECT_EQ(TextsQuadres().size(), 1u);
}

TEST_F(ProvaLibtop, ArcAndPolygonRecords)
{
    // The end of the vertex data comes from the first and last blocks; a
    // gap before the first block shortens it, and it never passes the file.
    // One that would fall before the end of the records is none: the file
    // is damaged.
    std::vector<CapcaleraArc> blocs(2);
    blocs[0].Offset = 48 + 2 * 56 + 40;
    blocs[0].NVertexs = 3;
    blocs[1].Offset = blocs[0].Offset + 48;
    blocs[1].NVertexs = 2;
    // The blocks start at 200, which is 40 past the end of the records at 160, and end at 248 + 32
    // = 280. Taking the gap off gives 240, that is 160 plus 16 bytes for each of the 5 vertices. A
    // file of 200 bytes caps the answer at 200, and one of 100 bytes cannot even hold the records.
    EXPECT_EQ(DonaFinalVertexsArcs(blocs.data(), 2, 1000).value_or(0), 48u + 2 * 56 + 80);
    EXPECT_EQ(DonaFinalVertexsArcs(blocs.data(), 2, 200).value_or(0), 200u);
    EXPECT_FALSE(DonaFinalVertexsArcs(blocs.data(), 2, 100));
    // In 32 bits this offset plus the 32 bytes of the block would wrap round to 16. The sum must
    // be made in a wider type for the answer to be limited by the file size.
    blocs[1].Offset = 0xFFFFFFF0;
    EXPECT_EQ(DonaFinalVertexsArcs(blocs.data(), 2, 1000).value_or(0), 1000u);
    EXPECT_EQ(DonaFinalVertexsArcs(nullptr, 0, 1000).value_or(0), 48u);
    blocs[1].Offset = blocs[0].Offset - 32;
    blocs[1].NVertexs = 1;
    // The last block now ends at 168 + 16 = 184, and less the gap of 40 that is 144, before the
    // records end at 160.
    EXPECT_FALSE(DonaFinalVertexsArcs(blocs.data(), 2, 1000));
    blocs[0].Offset = 16384;
    EXPECT_FALSE(DonaFinalVertexsArcs(blocs.data(), 2, 1000));

    const std::vector<ArcProva> arcs = ArcsAmbZ();
    const Bytes b = FitxerArcs(arcs, 0, true, 3, 9);
    Escriu("xarxa.arc", b.b);
    std::FILE* f = Obre("xarxa.arc");
    CapcaleraFitxerVector h;
    ASSERT_EQ(LlegeixCapcaleraFitxerVector(f, "arc", h), 0);
    auto r = LlegeixCapcaleresArcs(f, h.n, "xarxa.arc", true);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r)[0].Offset, 48u + 3 * 56);
    EXPECT_EQ((*r)[1].NVertexs, 2u);
    EXPECT_EQ((*r)[2].NodeFinal, 3u);
    auto v = LlegeixVertexsArc(f, (*r)[1]);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[1].y, 1);
    double zmin = 0, zmax = 0;
    auto z = LlegeixCapcaleresZArcs(f, r->data(), 3, &zmin, &zmax);
    ASSERT_TRUE(z);
    EXPECT_EQ(zmin, 3);
    EXPECT_EQ(zmax, 9);
    EXPECT_EQ((*z)[0].NValors, -1);
    EXPECT_EQ((*z)[2].Offset, 0xFFFFFFFFu);
    double alt[3];
    // One shared value is spread over all three vertices. Arc 1 has a value for each vertex, and
    // arc 2, without heights, gives -1e300, the mark for no value.
    ASSERT_EQ(LlegeixValorsZVertexs(alt, f, 3, (*z)[0], 0), 0);
    EXPECT_EQ(alt[0], 7);
    EXPECT_EQ(alt[2], 7);
    ASSERT_EQ(LlegeixValorsZVertexs(alt, f, 2, (*z)[1], 0), 0);
    EXPECT_EQ(alt[1], 9);
    ASSERT_EQ(LlegeixValorsZVertexs(alt, f, 2, (*z)[2], 0), 0);
    EXPECT_EQ(alt[0], -1e300);
    std::fclose(f);

    // 3 polygons over an arc file of 10 arcs: the first record at byte 128.
    Bytes p = Capcalera("POL", " 1.1", 0, 3);
    // Between the header and the polygon records lies a table with 8 bytes for each arc, here 80
    // bytes. This is why the reader of polygon records must be told the number of arcs: it needs
    // it to find the first record.
    for (int i = 0; i < 10; ++i)
        p.U32(i < 8 ? 0 : 0xFFFFFFFF).U32(i < 8 ? 1 : 0xFFFFFFFF);
    ASSERT_EQ(p.Mida(), 128u);
    // Each polygon record takes 64 bytes. The lists that follow hold two entries of 5 bytes, a
    // flag byte and an arc number, so they lie 10 bytes apart.
    const uint32_t llistes = 128 + 3 * 64;
    for (uint32_t i = 0; i < 3; ++i)
        p.Env(i, i + 1, 0, 1).U32(2).U32(0).U32(1).U32(llistes + 10 * i).D(4).D(1.5 * i);
    for (uint32_t i = 0; i < 3; ++i)
        p.U8(0x01).U32(i).U8(0x07).U32(i + 1);
    Escriu("parc.pol", p.b);
    f = Obre("parc.pol");
    auto pol = LlegeixCapcaleresPoligons(f, 3, 10, std::nullopt, true);
    ASSERT_TRUE(pol);
    EXPECT_EQ((*pol)[2].Env.MinX, 2);
    EXPECT_EQ((*pol)[2].Area, 3);
    EXPECT_EQ((*pol)[1].Offset, llistes + 10);
    auto llista = LlegeixLlistaArcsPoligon(f, (*pol)[1].Offset, (*pol)[1].NArcs);
    ASSERT_TRUE(llista);
    EXPECT_EQ((*llista)[1].Indicadors, 0x07);
    EXPECT_EQ((*llista)[1].Arc, 2u);
    EXPECT_FALSE(LlegeixCapcaleresPoligons(f, 3, 14, std::nullopt, true));  // 64 bytes short
    std::fclose(f);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Read error. File corrupted?"});

    EntradaLlistaArcs e1{0, 0xFFFFFFF0}, e2{0, 3};
    // Arc numbers are compared as unsigned. Subtracting them into a signed integer would make
    // 0xFFFFFFF0 look smaller than 3.
    EXPECT_EQ(ComparaEntradesLlistaArcs(&e1, &e2), 1);
    // The x values differ by less than the tolerance, so y decides here. Two lines below x differs
    // clearly and y is not needed.
    EXPECT_EQ(ComparaPuntsAmbTolerancia({1, 2}, {1 + 1e-15, 1}), 1);
    EXPECT_EQ(ComparaPuntsAmbTolerancia({1, 2}, {1 + 1e-15, 2}), 0);
    EXPECT_EQ(ComparaPuntsAmbTolerancia({1, 2}, {1.1, 2}), -1);
}

TEST_F(ProvaLibtop, FilesThatLieFailCleanly)
{
    struct Cas {
        const char* nom;
        std::string contingut;
    };
    // Counts and offsets that pass the file's end, in every record kind.
    Bytes huge = Capcalera("ARC", " 1.1", 0, 0xFFFFFFFF);
    huge.Zeros(100);
    std::vector<ArcProva> arcs = ArcsAmbZ();
    Bytes mentidera = FitxerArcs(arcs, 0, true, 3, 9);
    // Arc 0's Z record: k = INT_MIN; arc 1's: a count of 2^31 - 1 per vertex.
    const size_t e = 48 + 3 * 56 + 16 * 7;
    Bytes z_min = mentidera, z_gran = mentidera, z_offset = mentidera, vertexs = mentidera;
    // Four bytes are overwritten in place and the length stays the same, so nothing but the
    // patched number distinguishes the file from the sound one.
    auto posa32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.b[at + i] = static_cast<char>(v >> (8 * i));
    };
    // INT_MIN has no positive counterpart in 32 bits, so a reader that simply negates the count to
    // get the size of the shared set would overflow.
    posa32(z_min, e + 32 + 16, 0x80000000u);
    posa32(z_gran, e + 32 + 24 + 16, 0x7FFFFFFF);
    posa32(z_offset, e + 32 + 24 + 20, 0xFFFFFF00u);
    posa32(vertexs, 48 + 56 + 32, 0x40000000);  // arc 1 claims 2^30 vertices
    Escriu("gran.arc", huge.b);
    std::FILE* f = Obre("gran.arc");
    EXPECT_FALSE(LlegeixCapcaleresArcs(f, 0xFFFFFFFF, "gran.arc", true));
    EXPECT_FALSE(LlegeixCapcaleresZPunts(f, 0x10000000, nullptr, nullptr));
    std::fclose(f);
    for (const Bytes* b : {&z_min, &z_gran, &z_offset}) {
        Escriu("m.arc", b->b);
        f = Obre("m.arc");
        auto r = LlegeixCapcaleresArcs(f, 3, "m.arc", true);
        ASSERT_TRUE(r);
        auto z = LlegeixCapcaleresZArcs(f, r->data(), 3, nullptr, nullptr);
        ASSERT_TRUE(z);
        std::vector<double> alt(3);
        const int r0 = LlegeixValorsZVertexs(alt.data(), f, 3, (*z)[0], 0);
        const int r1 = LlegeixValorsZVertexs(alt.data(), f, 2, (*z)[1], 0);
        // Each of the three files damages one arc and leaves the other readable, so the sum is
        // enough to show that one of the two reads was refused.
        EXPECT_NE(r0 + r1, 0);
        std::fclose(f);
        EXPECT_EQ(ComprovaRangsZ(C("m.arc"), nullptr, nullptr, nullptr, nullptr, true), 3);
        EXPECT_EQ(Llegeix("m.arc"), b->b);  // nothing repaired in a lying file
    }
    Escriu("v.arc", vertexs.b);
    f = Obre("v.arc");
    auto r = LlegeixCapcaleresArcs(f, 3, "v.arc", true);
    ASSERT_TRUE(r);
    // The records themselves are complete and were read without complaint. The false count comes
    // to light only when the vertices are asked for.
    EXPECT_FALSE(LlegeixVertexsArc(f, (*r)[1]));
    std::fclose(f);
    EXPECT_EQ(ComprovaRangsZ(C("v.arc"), nullptr, nullptr, nullptr, nullptr, false), 3);
}

TEST_F(ProvaLibtop, WritingZSectionsAndCompaction)
{
    // Compaction: one vertex never; equal sets once; invalid-only vertices.
    const double iguals[] = {5, 6, 5, 6, 6, 5};
    // The arguments are the values, the number for each vertex and the number of vertices. The
    // sets {5,6}, {5,6} and {6,5} are equal whatever their order, so one set is kept and the
    // answer turns negative: -2.
    EXPECT_EQ(CompactaValorsZ(iguals, 2, 3), -2);
    EXPECT_EQ(CompactaValorsZ(iguals, 2, 1), 2);
    EXPECT_EQ(CompactaValorsZ(iguals, 0, 3), 0);
    const double diferents[] = {5, 6, 5, 7};
    EXPECT_EQ(CompactaValorsZ(diferents, 2, 2), 2);
    const double invalid[] = {-1e300, 5};
    EXPECT_EQ(CompactaValorsZ(invalid, 1, 2), 1);
    const double cap[] = {-1e300, NAN};
    // -1e300 and NAN both mean no value and count as equal, so these two vertices share one entry.
    EXPECT_EQ(CompactaValorsZ(cap, 1, 2), -1);
    const double quasi[] = {100, 100 * (1 + 1e-7)};  // equal within float tolerance
    EXPECT_EQ(CompactaValorsZ(quasi, 1, 2), -1);
    double desti[6];
    EXPECT_EQ(CopiaValorsZCompactats(desti, iguals, 2, 3), -2);
    double expandit[6];
    // Expanding repeats the stored set, so the third vertex comes back as 5, 6 although it went in
    // as 6, 5. Compaction keeps the values of a vertex but not their order.
    EXPECT_EQ(ExpandeixValorsZ(expandit, desti, -2, 3), 2u);
    EXPECT_EQ(expandit[4], 5);
    EXPECT_EQ(expandit[5], 6);

    // A point file of three points with Z written through the section writer.
    {
        std::FILE* f = Obre("alt.pnt", "w+b");
        std::FILE* valors = std::tmpfile();
        ASSERT_TRUE(f && valors);
        CapcaleraFitxerVector h{"pnt", 1, 1, 0, {0, 2, 0, 2}, 3};
        ASSERT_EQ(EscriuCapcaleraFitxerVector(f, h), 0);
        Bytes punts;
        punts.D(0).D(0).D(1).D(1).D(2).D(2);
        ASSERT_EQ(std::fwrite(punts.b.data(), 1, punts.Mida(), f), punts.Mida());
        CapcaleraZ z[3];
        const double z0[] = {12.5, -1e300};
        const double z2[] = {-3};
        ASSERT_EQ(EscriuValorsZElement(z[0], z0, 2, 1, valors), 0);
        ASSERT_EQ(EscriuValorsZElement(z[1], nullptr, 1, 1, valors), 0);
        ASSERT_EQ(EscriuValorsZElement(z[2], z2, 1, 1, valors), 0);
        // The -1e300 beside 12.5 is left out of the range, so lowest and highest are both 12.5.
        EXPECT_EQ(z[0].ZMin, 12.5);
        EXPECT_EQ(z[0].ZMax, 12.5);
        EXPECT_EQ(z[1].Offset, 0xFFFFFFFFu);
        // At this stage the offset counts from the start of the temporary file: the two doubles of
        // the first point take 16 bytes. EscriuSeccioZ then shifts it to its place in the final
        // file, past the 48-byte header, 48 bytes of points, 32 of section header and 72 of
        // records.
        EXPECT_EQ(z[2].Offset, 16u);
        ASSERT_EQ(EscriuSeccioZ(f, valors, C("alt.pnt"), "", z, 0, 3), 0);
        EXPECT_EQ(z[2].Offset, 48u + 48 + 32 + 72 + 16);
        std::fclose(valors);
        // The checks that follow open the file again by its path, so everything has to be flushed
        // to disk first.
        std::fclose(f);
    }
    double cmin, cmax, smin, smax;
    EXPECT_EQ(ComprovaRangsZ(C("alt.pnt"), &cmin, &cmax, &smin, &smax, false), 0);
    EXPECT_EQ(cmin, -3);
    EXPECT_EQ(cmax, 12.5);
    EXPECT_EQ(smin, -3);
    double rmin, rmax;
    EXPECT_EQ(DonaRangZFitxer(C("alt.pnt"), rmin, rmax), 0);
    EXPECT_EQ(rmax, 12.5);
    std::FILE* f = Obre("alt.pnt");
    auto z = LlegeixCapcaleresZPunts(f, 3, nullptr, nullptr);
    ASSERT_TRUE(z);
    double alt[1];
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(LlegeixValorsZVertexs(alt, f, 1, (*z)[0], mode), 0);
        EXPECT_EQ(alt[0], 12.5);
    }
    std::fclose(f);

    // No Z at all: +1e300 / -1e300 and agreement.
    Bytes buit = Capcalera("PNT", " 1.1", 0, 1);
    buit.D(1).D(1).Zeros(16).D(1e300).D(-1e300).D(0).D(0).U32(0).U32(0xFFFFFFFF);
    Escriu("buit.pnt", buit.b);
    EXPECT_EQ(ComprovaRangsZ(C("buit.pnt"), &cmin, &cmax, &smin, &smax, false), 0);
    // The inverted pair is the range of an empty set. It is what the check itself arrives at
    // without any value, so stored and computed ranges agree and the result is 0.
    EXPECT_EQ(smin, 1e300);
    EXPECT_EQ(smax, -1e300);
}

TEST_F(ProvaLibtop, ModesAndValueRules)
{
    // One vertex holding {-1e300, 5, 7}: modes 0, 1 and 2.
    Bytes b = Capcalera("PNT", " 1.1", 0, 1);
    // The value offset is 48 + 16 + 32 + 24 = 120: the header, one point, the section header and
    // one record.
    b.D(0).D(0).Zeros(16).D(5).D(7).D(5).D(7).U32(3).U32(48 + 16 + 32 + 24).D(-1e300).D(5).D(7);
    Escriu("m.pnt", b.b);
    std::FILE* f = Obre("m.pnt");
    auto z = LlegeixCapcaleresZPunts(f, 1, nullptr, nullptr);
    ASSERT_TRUE(z);
    double alt[1];
    // Mode 1 picks 7 and the other two pick 5. All three skip the -1e300, although it is stored
    // first.
    const double esperat[] = {5, 7, 5};
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(LlegeixValorsZVertexs(alt, f, 1, (*z)[0], mode), 0);
        EXPECT_EQ(alt[0], esperat[mode]) << mode;
    }
    std::fclose(f);

    // When the three points coincide there is no length to divide by, and the answer is the mean
    // of the two heights. Otherwise the share of the way counts: 3 of 4 from 10 to 20 gives 17.5.
    // If one end has no height, the result has none either.
    EXPECT_EQ(InterpolaZ(10, 20, {0, 0}, {0, 0}, {0, 0}), 15);
    EXPECT_EQ(InterpolaZ(10, -1e300, {0, 0}, {1, 0}, {2, 0}), -1e300);
    EXPECT_EQ(InterpolaZ(10, 20, {0, 0}, {1, 0}, {2, 0}), 15);
    EXPECT_EQ(InterpolaZ(10, 20, {0, 0}, {0, 3}, {0, 4}), 17.5);
    EXPECT_EQ(InterpolaZ(10, 10, {0, 0}, {1, 0}, {2, 0}), 10);

    const double a[] = {1, INFINITY, 3}, bb[] = {3, NAN, 1}, c[] = {3, 2, 1};
    // An infinite value and NAN both count as no value, and order is ignored, so the first two
    // sets are equal. The third has a real 2 in that place and differs.
    EXPECT_EQ(SonConjuntsValorsIguals(a, 3, bb, 3), 1);
    EXPECT_EQ(SonConjuntsValorsIguals(a, 3, c, 3), 0);
    EXPECT_EQ(SonConjuntsValorsIguals(a, 3, c, 2), 0);
    double mn = 0, mx = 0;
    const double vals[] = {4, -1e300, 2, 9};
    DonaRangValorsZ(mn, mx, vals, 2, 2, false);
    EXPECT_EQ(mn, 2);
    EXPECT_EQ(mx, 9);
    // The count of -1 means one shared value, so only the 4 is looked at. With the last argument
    // true the range from the call before is widened, not restarted, and the lowest value stays 2.
    DonaRangValorsZ(mn, mx, vals, -1, 4, true);
    EXPECT_EQ(mn, 2);

    std::vector<PuntXY> p;
    // The vector starts with a value in it to show that old contents are replaced: the second
    // height must land at index 1. When no heights are wanted, the vector is emptied.
    std::vector<double> zz{1};
    const PuntXYZ xyz[] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(SeparaPuntsXYZ(&p, &zz, xyz, 2, true), 0);
    EXPECT_EQ(zz[1], 6);
    EXPECT_EQ(p[1].x, 4);
    EXPECT_EQ(SeparaPuntsXYZ(&p, &zz, xyz, 2, false), 0);
    EXPECT_TRUE(zz.empty());
    EXPECT_EQ(SeparaPuntsXYZ(nullptr, &zz, xyz, 2, false), 1);
}

TEST_F(ProvaLibtop, CheckingAndRepairingRanges)
{
    // Arc 1's stored range is wrong and so is the file's.
    std::vector<ArcProva> arcs = ArcsAmbZ();
    arcs[1].zmax = 8;
    Escriu("r.arc", FitxerArcs(arcs, 0, true, 3, 8).b);
    double cmin, cmax, smin, smax;
    // The computed range comes from the values and the other pair from the file's header. The
    // result is 1 when the header's range is wrong, 2 when only an element's range is, 3 for a
    // damaged file and 0 when all agree.
    EXPECT_EQ(ComprovaRangsZ(C("r.arc"), &cmin, &cmax, &smin, &smax, false), 1);
    EXPECT_EQ(cmax, 9);
    EXPECT_EQ(smax, 8);
    // Only the element's record wrong: 2.
    arcs[1].zmax = 8;
    Escriu("e.arc", FitxerArcs(arcs, 0, true, 3, 9).b);
    EXPECT_EQ(ComprovaRangsZ(C("e.arc"), nullptr, nullptr, nullptr, nullptr, false), 2);
    const std::string abans = Llegeix("r.arc");
    // A repair still reports what it found, so the result is 1 here and 0 in the next check. The
    // repaired file must then equal, byte for byte, one built with the right ranges.
    EXPECT_EQ(ComprovaRangsZ(C("r.arc"), nullptr, nullptr, nullptr, nullptr, true), 1);
    EXPECT_EQ(ComprovaRangsZ(C("r.arc"), nullptr, nullptr, &smin, &smax, false), 0);
    EXPECT_EQ(smax, 9);
    arcs[1].zmax = 9;
    EXPECT_EQ(Llegeix("r.arc"), FitxerArcs(arcs, 0, true, 3, 9).b);
    EXPECT_NE(abans, Llegeix("r.arc"));

    // A node file looks at the first and last vertex of each arc only, and
    // never rewrites the arc file's range.
    arcs = ArcsAmbZ();
    // The 100 sits on the middle vertex, which is not a node. Seen from the node file the highest
    // value is 9, while 100 is right for the arc file, and a repair made from the node side would
    // spoil it.
    arcs[1] = {{{2, 0}, {5, 5}, {2, 1}}, {3, 100, 9}, 1, 3, 100};
    Escriu("n.arc", FitxerArcs(arcs, 0, true, 3, 100).b);
    Escriu("n.nod", Capcalera("NOD", " 1.1", 0, 0).b);
    const std::string arc_abans = Llegeix("n.arc");
    EXPECT_EQ(ComprovaRangsZ(C("n.nod"), &cmin, &cmax, &smin, &smax, true), 1);
    EXPECT_EQ(cmax, 9);
    EXPECT_EQ(smax, 100);
    EXPECT_EQ(Llegeix("n.arc"), arc_abans);
    EXPECT_EQ(ComprovaRangsZ(C("n.arc"), nullptr, nullptr, nullptr, nullptr, false), 0);

    // Arc 0 claims 18 values (6 a vertex) where no values can be: in the
    // file's header, the records, the vertices, the Z section's own header
    // or its element headers, which a repair would then rewrite under them.
    // Damage, told; the file stays as it was, checked or repaired.
    const uint32_t e = 48 + 56 * 3 + 16 * 7;  // the Z section
    for (const uint32_t offset : {0u, 40u, 48u + 56u, e - 16, e, e + 32, e + 32 + 24 * 2 + 16}) {
        SCOPED_TRACE(offset);
        Bytes danyat = FitxerArcs(ArcsAmbZ(), 0, true, 3, 9);
        Bytes z0;
        z0.D(7).D(7).U32(6).U32(offset);
        // The replacement is exactly one 24-byte record, so no other part of the file moves.
        danyat.b.replace(e + 32, z0.b.size(), z0.b);
        danyat.Zeros(160);  // room for the 18 values wherever they start
        Escriu("d.arc", danyat.b);
        // Called only to discard earlier messages, so that the first one read below belongs to
        // this round.
        TextsQuadres();
        EXPECT_EQ(ComprovaRangsZ(C("d.arc"), nullptr, nullptr, nullptr, nullptr, false), 3);
        EXPECT_EQ(ComprovaRangsZ(C("d.arc"), nullptr, nullptr, nullptr, nullptr, true), 3);
        EXPECT_EQ(Llegeix("d.arc"), danyat.b);
        const std::vector<std::string> q = TextsQuadres();
        // With no message at all the expression gives npos and the test fails in the normal way,
        // instead of reading the first element of an empty list.
        EXPECT_NE(q.empty() ? std::string::npos : q[0].find("d.arc"), std::string::npos);
    }
    // Values that start right after the element headers are read.
    {
        Bytes be = FitxerArcs(ArcsAmbZ(), 0, true, 3, 9);
        Escriu("b.arc", be.b);
        EXPECT_EQ(ComprovaRangsZ(C("b.arc"), nullptr, nullptr, nullptr, nullptr, false), 0);
    }
}

TEST_F(ProvaLibtop, ArcFileOfPolygonsAndTheFlag)
{
    // Old documentation: "ARC source" in parcels.dvp, in the polygons' folder.
    Escriu("d\\parcels.dvp", "file title  : x\nARC source  :  roads.ARC \n");
    // The name is trimmed of the blanks around it, its extension comes out in lower case, and it
    // is taken relative to the folder of the polygon file.
    EXPECT_EQ(DonaFitxerArcsDePoligons(C("d\\parcels.pol")), C("d\\roads.arc"));
    EXPECT_EQ(DonaFitxerArcsDePoligons(C("d\\parcels")), C("d\\roads"));
    // REL metadata wins over the documentation.
    Escriu("d\\parcelsP.rel",
           "[VERSIO]\r\nVersMetaDades=5\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=..\\x\\vies.arc\r\n");
    // parcels.dvp is still there and names another arc file, so this shows which source is asked
    // first. The .. is resolved in the result.
    EXPECT_EQ(DonaFitxerArcsDePoligons(C("d\\parcels.pol")), C("x\\vies.arc"));
    Escriu("d\\buitP.rel", "[VERSIO]\r\nVersMetaDades=5\r\n");
    EXPECT_EQ(DonaFitxerArcsDePoligons(C("d\\buit.pol")), "");
    Escriu("d\\sense.dvp", "file title  : x\n");
    EXPECT_EQ(DonaFitxerArcsDePoligons(C("d\\sense.pol")), "");
    EXPECT_EQ(DonaFitxerArcsDePoligons(C("d\\cap.pol")), "");
    const std::vector<std::string> q = TextsQuadres();
    // The three failures are metadata without ArcSource, documentation without the parameter, and
    // neither file present. They are asked for in that order, and the messages are checked by
    // position.
    ASSERT_GE(q.size(), 3u);
    EXPECT_NE(q[0].find("ArcSource"), std::string::npos);
    EXPECT_NE(q[1].find("Cannot find the parameter \"ARC source\""), std::string::npos);

    bool pol = false, nod = false, pnt = false;
    EXPECT_EQ(DonaFitxerGeometria(C("d\\parcels.POL"), &pnt, &nod, &pol), C("x\\vies.arc"));
    EXPECT_TRUE(pol);
    EXPECT_EQ(DonaFitxerGeometria(C("a.nod"), &pnt, &nod, &pol), C("a.arc"));
    EXPECT_TRUE(nod);
    EXPECT_FALSE(DonaFitxerGeometria(C("a.txt"), nullptr, nullptr, nullptr));
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Wrong file extension '" + C("a.txt") + "'."});

    // The flag is set in the file itself and read through the geometry file.
    Escriu("x\\vies.arc", FitxerArcs(ArcsAmbZ(), 0, true, 3, 9).b);
    const std::string abans = Llegeix("x\\vies.arc");
    EXPECT_EQ(DonaIndicadorCapcaleraVector(C("d\\parcels.pol")), 0);
    EXPECT_EQ(MarcaIndicadorCapcaleraVector(C("x\\vies.arc")), 0);
    // The polygon file is never opened for its flag: its name leads through the metadata to
    // vies.arc, which was just marked. The node file in the next check does not exist on disk
    // either, and its name alone leads to the same arc file.
    EXPECT_EQ(DonaIndicadorCapcaleraVector(C("d\\parcels.pol")), 0x10);
    EXPECT_EQ(DonaIndicadorCapcaleraVector(C("x\\vies.nod")), 0x10);
    const std::string despres = Llegeix("x\\vies.arc");
    EXPECT_EQ(despres[7], 0x10);
    EXPECT_EQ(despres.substr(8), abans.substr(8));
    EXPECT_EQ(MarcaIndicadorCapcaleraVector(C("x\\cap.arc")), 1);
    // Reading the flag of a file that does not exist gives 0, the same as a flag that is not set,
    // whereas marking such a file reports 1.
    EXPECT_EQ(DonaIndicadorCapcaleraVector(C("x\\cap.arc")), 0);
}
