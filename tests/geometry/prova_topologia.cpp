// The topologia tool: files written from the layouts by Python's struct,
// answers, node building, tables, indexes and files that lie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"

namespace {

// Runs the topologia program as a separate process and judges it by its exit code, output and
// error text. Each test first has Python write small files into the fixture's folder, so the input
// does not come from the code under test, and then runs subcommands on them. Order matters within
// a test, since later calls read what earlier ones wrote: nodes are listed after construeix-nodes,
// and selections come after taula-arcs. The exit codes expected are 0 for an answer, 1 when a file
// or selection yields none, and 2 for a bad command line.
class ProvaEinaTopologia : public SistemaProva {
protected:
    ResultatOrdre Topologia(std::vector<std::string> a) const
    {
        a.insert(a.begin(), SistemaProva::DirectoriBinaris() + "/topologia");
        return ExecutaOrdre(a);
    }
    std::string F(const std::string& nom) const { return (Arrel() / nom).string(); }
    // Runs a Python script that writes files with struct, given the folder.
    void Python(const std::string& script) const
    {
        // Scripts can count on struct, sys, os and the folder d from this preamble. ASSERT_TRUE
        // leaves just this helper when a script fails; the calling test goes on and fails at its
        // own checks.
        ASSERT_TRUE(ExecutaPython({"-c", "import struct, sys, os\nd = sys.argv[1]\n" + script, Arrel().string()}));
    }
};

// Three arcs: a triangle's two sides meeting at (10, 0), and a closed loop.
const char* const ARCS =
    "arcs = [[(0,0),(5,5),(10,0)], [(10,0),(0,0)], [(20,20),(30,20),(20,20)]]\n"
    "n = len(arcs)\n"
    "h = b'ARC 1.1\\0' + struct.pack('<4d2I', 0, 30, 0, 20, n, 0)\n"
    "recs = b''; blocs = b''; off = 48 + 56 * n\n"
    "for a in arcs:\n"
    "    xs = [p[0] for p in a]; ys = [p[1] for p in a]\n"
    "    recs += struct.pack('<4d4Id', min(xs), max(xs), min(ys), max(ys), len(a), off, 0, 0, 1.5)\n"
    "    for p in a: blocs += struct.pack('<2d', *p)\n"
    "    off += 16 * len(a)\n"
    "open(os.path.join(d, 'xarxa.arc'), 'wb').write(h + recs + blocs)\n";

}  // namespace

TEST_F(ProvaEinaTopologia, ArcsNodesAndTables)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    Python(ARCS);
    ResultatOrdre r = Topologia({"capcalera", F("xarxa.arc")});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "0 ARC 1 1 0 0 30 0 20 3\n");
    r = Topologia({"arcs", F("xarxa.arc"), "--vertexs"});
    EXPECT_EQ(r.codi, 0);
    // The block offset 216 is the 48-byte header plus three 56-byte records. The length 1.5 is the
    // value stored in the record, not one computed from the vertices, and both nodes are still 0.
    EXPECT_EQ(r.sortida.substr(0, r.sortida.find('\n')), "0 3 216 0 0 1.5 0 10 0 5");
    EXPECT_NE(r.sortida.find("\n5 5\n10 0\n1 2 "), std::string::npos) << r.sortida;

    r = Topologia({"construeix-nodes", F("xarxa")});
    EXPECT_EQ(r.codi, 0);
    // The five arcs' ends that are not the same point twice over come down to three places: (0,
    // 0), (10, 0) and (20, 20).
    EXPECT_EQ(r.sortida, "3\n");
    r = Topologia({"nodes", F("xarxa.nod")});
    // Nodes 0 and 1 both join arcs 0 and 1. The closed loop has a node of its own, which lists arc
    // 2 once although both its ends meet there. The lists start 8 bytes apart: two arc numbers of
    // 4 bytes.
    EXPECT_EQ(r.sortida, "0 2 1 72 0 1\n1 2 1 80 0 1\n2 1 2 88 2\n");
    r = Topologia({"arcs", F("xarxa.arc")});
    // Building the nodes also rewrote the arc file: arc 0 now ends at node 1, with the rest of its
    // record as before.
    EXPECT_EQ(r.sortida.substr(0, r.sortida.find('\n')), "0 3 216 0 1 1.5 0 10 0 5");
    EXPECT_TRUE(std::filesystem::exists(Arrel() / "xarxaN.dbf"));
    EXPECT_TRUE(std::filesystem::exists(Arrel() / "xarxaN.rel"));
    r = Topologia({"taula-arcs", F("xarxa"), "--unitats", "m"});
    EXPECT_EQ(r.sortida, "0\n");
    EXPECT_TRUE(std::filesystem::exists(Arrel() / "xarxaA.dbf"));
    r = Topologia({"extensio", F("xarxa.nod")});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "0 0 30 0 20\n");  // the box lies inside the arcs' envelope
    r = Topologia({"angle", F("xarxa.arc"), "1", "0", "1"});
    // Arc 1 runs from (10, 0) to (0, 0), straight towards negative x, so its angle is pi.
    EXPECT_EQ(r.sortida, "3.1415926535897931\n");
    r = Topologia({"esborra", F("xarxa.arc")});
    EXPECT_EQ(r.sortida, "0\n");
    EXPECT_FALSE(std::filesystem::exists(Arrel() / "xarxa.arc"));
    EXPECT_FALSE(std::filesystem::exists(Arrel() / "xarxaN.rel"));
}

TEST_F(ProvaEinaTopologia, FilesThatLieFailCleanly)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    // Each file is a copy of xarxa.arc with one 32-bit number replaced. Byte 40 is the count in
    // the header, after 8 bytes of signature and four doubles; in the first record, which starts
    // at 48, the vertex count is at +32 and the block offset at +36.
    Python(ARCS +
           std::string("b = bytearray(open(os.path.join(d, 'xarxa.arc'), 'rb').read())\n"
                       "def put(name, at, v):\n"
                       "    c = bytearray(b); c[at:at+4] = struct.pack('<I', v)\n"
                       "    open(os.path.join(d, name), 'wb').write(c)\n"
                       "put('compte.arc', 40, 0xFFFFFFFF)\n"
                       "put('vertexs.arc', 48 + 32, 0x7FFFFFFF)\n"
                       "put('offset.arc', 48 + 36, 0xFFFFFFF0)\n"
                       "put('nodes.nod', 40, 0x10000000)\n"));
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {"arcs", F("compte.arc")},
             {"arcs", F("vertexs.arc"), "--vertexs"},
             {"arcs", F("offset.arc"), "--vertexs"},
             {"z", F("compte.arc")},
             {"construeix-nodes", F("vertexs")},
         }) {
        const ResultatOrdre r = Topologia(a);
        EXPECT_EQ(r.codi, 1) << a[0] << " " << a[1];
    }
    // A failure prints no answer.
    const ResultatOrdre rangs = Topologia({"rangs-z", F("compte.arc")});
    EXPECT_EQ(rangs.codi, 1);
    EXPECT_EQ(rangs.sortida, "");
    // What is not a topology file is refused saying why.
    EscriuFitxer("taula.dbf", std::string("\x03\x6B\x05\x11\0\0\0\0\x41\0\x02\0", 12) + std::string(53, '\0'));
    // res.arc was not written, so a file that is absent and one of another kind must both be
    // refused with their name in the error text.
    for (const char* nom : {"res.arc", "taula.dbf"}) {
        const ResultatOrdre r = Topologia({"capcalera", F(nom)});
        EXPECT_EQ(r.codi, 1) << nom;
        EXPECT_EQ(r.sortida, "") << nom;
        EXPECT_NE(r.errors.find(F(nom)), std::string::npos) << nom << ": " << r.errors;
    }
    // A missing file argument and an unknown subcommand are faults of the command line, hence 2
    // and not 1.
    EXPECT_EQ(Topologia({"arcs"}).codi, 2);
    EXPECT_EQ(Topologia({"res"}).codi, 2);
}

// An arc file whose first arc claims 0x7F000002 vertices (its block holds
// two) and whose Z section gives that arc one value for every vertex: the
// values by vertex are sized by a count the file does not hold. The tool
// refuses it as the vertex reader does, naming the file, before printing
// anything or asking for memory (run with a 4 GB allocation cap, so that a
// tool that trusted the count fails at once).
TEST_F(ProvaEinaTopologia, ZValuesByVertexTrustNoVertexCount)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    Python("h = b'ARC 1.1\\0' + struct.pack('<4d2I', 0, 10, 0, 10, 2, 0)\n"
           "recs = struct.pack('<4d4Id', 0, 10, 0, 10, 0x7F000002, 160, 0, 0, 1.5)\n"
           "recs += struct.pack('<4d4Id', 0, 10, 0, 10, 2, 192, 0, 0, 1.5)\n"
           "blocs = struct.pack('<4d', 0, 0, 10, 10) + struct.pack('<4d', 10, 10, 0, 10)\n"
           "z = b'\\0' * 16 + struct.pack('<2d', 5, 5)\n"
           "z += struct.pack('<2diI', 5, 5, -1, 304) + struct.pack('<2diI', 0, 0, 0, 0xFFFFFFFF)\n"
           "open(os.path.join(d, 'z.arc'), 'wb').write(h + recs + blocs + z + struct.pack('<d', 5))\n");
    // 48 of header, 112 of records, 64 of vertices, 80 of Z header and Z records, and one double
    // of 8 make 312. That double therefore sits at 304, the offset written in arc 0's Z record. If
    // the sizes drift, the test stops here and not at a puzzling answer later.
    ASSERT_EQ(std::filesystem::file_size(Arrel() / "z.arc"), 312u);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already in the environment are kept and the new ones added after a colon. The cap
    // acts in builds with AddressSanitizer; others ignore the variable.
    const std::string opcions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                "max_allocation_size_mb=4096:allocator_may_return_null=1";
    const std::string eina = SistemaProva::DirectoriBinaris() + "/topologia";
    // The values without a mode, and the vertex reader's own refusal.
    ResultatOrdre r = Topologia({"z", F("z.arc")});
    EXPECT_EQ(r.codi, 0) << r.errors;
    // Without a mode the tool lists the Z range and the Z record of each arc, which need no vertex
    // count, so the same file gives a normal answer. 4294967295 is the 0xFFFFFFFF offset of arc 1.
    EXPECT_EQ(r.sortida, "5 5\n0 5 5 -1 304\n1 0 0 0 4294967295\n");
    EXPECT_EQ(Topologia({"arcs", F("z.arc"), "--vertexs"}).codi, 1);
    for (const char* mode : {"0", "1"}) {
        SCOPED_TRACE(mode);
        // One double for each of the 2130706434 vertices would be about 17 GB, well over the cap.
        // A run stopped by timeout exits with 124, so it cannot pass for the expected 1.
        r = ExecutaOrdre({"env", "ASAN_OPTIONS=" + opcions, "timeout", "120", eina, "z", F("z.arc"), "--mode", mode});
        EXPECT_EQ(r.codi, 1) << r.errors;
        EXPECT_EQ(r.sortida, "");
        EXPECT_NE(r.errors.find(F("z.arc")), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("the 2130706434 vertices of arc 0 lie beyond the file"), std::string::npos) << r.errors;
    }
}

// Arc files whose last block ends before the first begins: the Z section the
// records place falls over the header (an end below 0) or over the records.
// A repair refuses them as damaged and writes nothing.
TEST_F(ProvaEinaTopologia, AZSectionAmongTheRecordsIsADamagedFile)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    // In capcalera.arc the last block, with no vertices, ends at byte 64 while the first begins at
    // 16384. In registres.arc it ends at 216, the end of the records, and the first begins at 272.
    Python("def arcs(name, first, last, nlast):\n"
           "    h = b'ARC 1.1\\0' + struct.pack('<4d2I', 0, 30, 0, 20, 3, 0)\n"
           "    recs = b''\n"
           "    for off, nv in [(first, 2), (48 + 56 * 3, 2), (last, nlast)]:\n"
           "        recs += struct.pack('<4d4Id', 0, 10, 0, 10, nv, off, 0, 0, 1.5)\n"
           "    open(os.path.join(d, name), 'wb').write(h + recs + b'\\0' * 4096)\n"
           "arcs('capcalera.arc', 16384, 64, 0)\n"
           "arcs('registres.arc', 48 + 56 * 4, 48 + 56 * 3, 0)\n");
    for (const char* nom : {"capcalera.arc", "registres.arc"}) {
        SCOPED_TRACE(nom);
        // The bytes are kept from before both runs, so the comparison below would show even a
        // partial write by --repara.
        const std::string abans = LlegeixFitxer(Arrel() / nom);
        for (const bool repara : {false, true}) {
            std::vector<std::string> a = {"rangs-z", F(nom)};
            if (repara)
                a.push_back("--repara");
            const ResultatOrdre r = Topologia(a);
            EXPECT_EQ(r.codi, 1) << r.sortida;
            EXPECT_EQ(r.sortida, "");
            EXPECT_EQ(r.errors, "Error reading " + F(nom) + ". File corrupted?\n");
            EXPECT_EQ(LlegeixFitxer(Arrel() / nom), abans);
        }
        // The damage is in the records; the header by itself still reads normally.
        EXPECT_EQ(Topologia({"capcalera", F(nom)}).sortida, "0 ARC 1 1 0 0 30 0 20 3\n");
    }
}

TEST_F(ProvaEinaTopologia, IndexOfAList)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    // Box i spans i to i + 1 in x and 2i to 2i + 1 in y, so the boxes climb in a diagonal and a
    // narrow band in y meets few of them. Just the REL files are written, not the .pnt files the
    // list names.
    Python("os.mkdir(os.path.join(d, 'v'))\n"
           "names = []\n"
           "for i in range(150):\n"
           "    rel = '[VERSIO]\\nVersMetaDades=5\\n[EXTENT]\\nMinX=%d\\nMaxX=%d\\nMinY=%d\\nMaxY=%d\\n' % (i, i+1, i*2, i*2+1)\n"
           "    open(os.path.join(d, 'v', 'c%dT.rel' % i), 'w').write(rel)\n"
           "    names.append('v/c%d.pnt' % i)\n"
           "open(os.path.join(d, 'l.lst'), 'w').write('\\n'.join(names) + '\\n')\n");
    ResultatOrdre r = Topologia({"index", F("l.lst")});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida.substr(0, r.sortida.find('\n')), "150");
    // The list holds v/c0.pnt, relative to its own folder; the answer gives the full path.
    EXPECT_NE(r.sortida.find("\n0 1 0 1 " + F("v/c0.pnt") + "\n"), std::string::npos);
    r = Topologia({"index", F("l.lst"), "--consulta", "0", "200", "100", "101"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("50 51 100 101 " + F("v/c50.pnt")), std::string::npos) << r.sortida;
    // stoi reads the count at the start of the output. Fewer than 150 proves that the query left
    // boxes out, without fixing how many neighbours may come along with c50, whose y range is
    // exactly 100 to 101.
    EXPECT_LT(std::stoi(r.sortida), 150);
    r = Topologia({"index", F("l.lst"), "--envolupant"});
    // The greatest y is that of the last box: 149 * 2 + 1 = 299.
    EXPECT_EQ(r.sortida, "0 0 150 0 299\n");
    EXPECT_EQ(Topologia({"index", F("l.lst"), "--actualitza"}).sortida, "0\n");
}

TEST_F(ProvaEinaTopologia, SelectedExtentsAndRectangles)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    Python(ARCS);
    // The selections below test fields of the arc table, so it has to be written first.
    ASSERT_EQ(Topologia({"taula-arcs", F("xarxa")}).sortida, "0\n");
    // Arcs 0 and 2 have three vertices; arc 1 alone is the identifier 1.
    ResultatOrdre r = Topologia({"seleccio", F("xarxa.arc"), "N_VERTEXS", "EQ", "3"});
    EXPECT_EQ(r.codi, 0);
    // The union of arc 0 (0 to 10, 0 to 5) and arc 2 (20 to 30, y 20).
    EXPECT_EQ(r.sortida, "0 0 30 0 20\n");
    r = Topologia({"seleccio", F("xarxa.arc"), "ID_GRAFIC", "EQ", "1"});
    EXPECT_EQ(r.sortida, "0 0 10 0 0\n");
    r = Topologia({"seleccio", F("xarxa.arc"), "ID_GRAFIC", "GT", "5"});
    // The identifiers end at 2, so nothing is selected; that is reported as a failure and not as
    // an empty extent.
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "");
    EXPECT_EQ(Topologia({"seleccio", F("xarxa.pnt"), "ID_GRAFIC", "EQ", "1"}).codi, 1);
    EXPECT_EQ(Topologia({"seleccio", F("xarxa.arc"), "ID_GRAFIC", "SEMBLA", "1"}).codi, 2);

    r = Topologia({"rectangle", F("r.txt"), "1", "3", "2", "4", "UTM-31N-ETRS89", "m", "--id", "R1"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "0\n");
    // The ring starts at the lower left corner, goes up first and repeats its first point to
    // close, hence 5 points for 4 corners.
    EXPECT_EQ(LlegeixFitxer(Arrel() / "r.txt"), "R1 5\n1.000000 2.000000\n1.000000 4.000000\n3.000000 4.000000\n"
                                                "3.000000 2.000000\n1.000000 2.000000\n0 0\n");
    // A negative coordinate must be taken as a value, not as an option. Without --id the object is
    // named ENV.
    r = Topologia({"rectangle", F("s.txt"), "-1", "1", "0", "1", "plane", "pixels", "--objecte", "frame"});
    EXPECT_EQ(LlegeixFitxer(Arrel() / "s.txt").substr(0, 6), "ENV 5\n");
    EXPECT_NE(LlegeixFitxer(Arrel() / "s.dvc").find("object type : frame\r\n"), std::string::npos);
    // The unit is missing here, and in the next call --id has no value: both are refused as bad
    // command lines.
    EXPECT_EQ(Topologia({"rectangle", F("s.txt"), "1", "3", "2", "4", "plane"}).codi, 2);
    EXPECT_EQ(Topologia({"rectangle", F("s.txt"), "1", "3", "2", "4", "plane", "m", "--id"}).codi, 2);
}
