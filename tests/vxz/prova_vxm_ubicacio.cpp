// Placement of entries under the destination, the common folder, the dollar
// rule, and the date arithmetic of entries.
#include "general/cami.h"
#include "vxz/vxz_prova.h"

namespace {

// Builds package headers in memory from stored paths and a placement type, runs the placement
// functions over them and compares the output paths they leave in the entries. A refused entry
// shows as "<refused>" and must also have raised a box, so the tests check the paths and the
// transcript together. The remaining tests call the path helpers, the one-hour date step and the
// entry comparisons directly, on tables of inputs with expected results. No package file is
// written here, and apart from the clash test the destinations are only names.
class ProvaUbicacio : public ProvaVXZ {
protected:
    void SetUp() override
    {
        ProvaVXZ::SetUp();
        // Two tests expect the exact name TMP0000.$$$, which holds only if the numbering does not
        // carry over from an earlier test in the same process.
        ReiniciaCami();  // fresh name counters
    }
    // Every entry gets the same placement type, and its output path starts out equal to the stored
    // one. arrel is the index of the single entry to flag; the default -1 matches no index, so
    // none is flagged.
    static CapcaleraPaquetVXZ Paquet(const std::vector<std::string>& camins, uint8_t tipus, int arrel = -1)
    {
        CapcaleraPaquetVXZ p;
        for (size_t i = 0; i < camins.size(); ++i) {
            EntradaPaquetVXZ e;
            e.CamiDesat = e.CamiSortida = camins[i];
            e.TipusUbicacio = tipus;
            e.Arrel = static_cast<int>(i) == arrel;
            p.Entrades.push_back(e);
        }
        return p;
    }
    // A refusal is read from Extret, not from the path: placement returns 0 even when it refuses
    // entries, so a test that looked only at the return value would miss it.
    static std::vector<std::string> Sortides(const CapcaleraPaquetVXZ& p)
    {
        std::vector<std::string> s;
        for (const EntradaPaquetVXZ& e : p.Entrades)
            s.push_back(e.Extret ? e.CamiSortida : "<refused>");
        return s;
    }
};

TEST_F(ProvaUbicacio, PlacementTypesKeepEveryPathUnderTheDestination)
{
    // The entries of a case are placed together, since types 2 and 4 make one entry's result
    // depend on the others.
    struct Cas {
        uint8_t tipus;
        std::vector<std::string> camins;
        std::vector<std::string> sortides;
    };
    const std::string d = "C:\\inst\\";
    const std::string r = "<refused>";
    // Type 1 refuses whatever is absolute or climbs with "..", while type 0 rewrites the start by
    // the dollar rule, so "..\x.txt" becomes "$.\x.txt"; a climb further in, as in "a\..\..\z", is
    // still refused. Type 2 strips the common folder: "maps\a.vxm" and "maps\x\b.img" share "maps"
    // and leave "a.vxm" and "x\b.img". Types 3 and 9 are expected to treat an absolute path as
    // type 0 does.
    const Cas casos[] = {
        {1, {"a\\b.txt", "a/c.txt", ".\\d.txt", "e\\.\\f.txt", "g\\\\h.txt", "taula."},
         {d + "a\\b.txt", d + "a\\c.txt", d + "d.txt", d + "e\\f.txt", d + "g\\h.txt", d + "taula."}},
        {1, {"C:\\evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt", "a\\...\\x", "\\\\srv\\sh\\x", "\\x", "a<b.txt",
             "a:b", "a\\ \\b", "dir\\", "http://x/y"},
         {r, r, r, r, r, r, r, r, r, r, r}},
        {0, {"C:\\data\\x.txt", "\\\\srv\\sh\\x.txt", "..\\x.txt", ".cfg", "y.txt", "a\\..\\..\\z", "\\z"},
         {d + "C$\\data\\x.txt", d + "$\\srv\\sh\\x.txt", d + "$.\\x.txt", d + "$cfg", d + "y.txt", r, r}},
        {3, {"C:\\data\\x.txt"}, {d + "C$\\data\\x.txt"}},
        {9, {"C:\\data\\x.txt"}, {d + "C$\\data\\x.txt"}},
        {2, {"C:\\proj\\maps\\a.vxm", "C:\\proj\\maps\\data\\b.img"}, {d + "a.vxm", d + "data\\b.img"}},
        {2, {"c:\\PROJ\\maps\\a.vxm", "C:\\proj\\maps\\b.img"}, {d + "PROJ\\maps\\a.vxm", d + "proj\\maps\\b.img"}},
        {2, {"C:\\proj\\a.txt", "D:\\other\\b.txt"}, {d + "a.txt", d + "D$\\other\\b.txt"}},
        {2, {"maps\\a.vxm", "maps\\x\\b.img"}, {d + "a.vxm", d + "x\\b.img"}},
        {2, {"a.vxm"}, {d + "a.vxm"}},
        {2, {"C:\\proj\\a.txt", "b.txt"}, {r, d + "b.txt"}},  // no common folder: the absolute path stays out
        {2, {"maps\\a.vxm", "maps\\..\\..\\x"}, {d + "a.vxm", r}},
        {1, {".", ".\\.\\", "a\\."}, {r, r, d + "a"}},  // the destination itself is no file
        {4, {"sub\\b..\\."}, {r}},
        // A fresh name in a destination not made yet; no file is left for it.
        {4, {"x\\a.txt", "a.txt"}, {d + "a.txt", d + "TMP0000.$$$"}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::to_string(c.tipus) + " " + c.camins[0]);
        CapcaleraPaquetVXZ p = Paquet(c.camins, c.tipus);
        ASSERT_EQ(CalculaCamiSortidaEntrades(p, std::string("C:\\inst"), 0), 0);
        EXPECT_EQ(Sortides(p), c.sortides);
        size_t refusats = 0;
        for (size_t i = 0; i < p.Entrades.size(); ++i) {
            // The stored path must survive placement even for a refused entry; only the output
            // path may change.
            EXPECT_EQ(p.Entrades[i].CamiDesat, c.camins[i]);
            refusats += c.sortides[i] == r;
        }
        // One box is expected for each refused entry. The count works per case because reading the
        // boxes also empties the transcript; otherwise the eleven refusals of the second case
        // would be counted again in the third.
        const std::vector<std::string> m = TextsQuadres();
        ASSERT_EQ(m.size(), refusats);
        for (const std::string& text : m)
            EXPECT_NE(text.find("outside the destination folder"), std::string::npos) << text;
    }
}

// A nonzero last argument replaces the type of every entry and is written back into it. Type 4
// would have placed "C:\x\a.txt" as "a.txt"; forced to type 1 it is refused with one box.
TEST_F(ProvaUbicacio, OverrideAndNoDestination)
{
    CapcaleraPaquetVXZ p = Paquet({"C:\\x\\a.txt", "b\\c.txt"}, 4);
    ASSERT_EQ(CalculaCamiSortidaEntrades(p, std::string("C:\\inst"), 1), 0);
    EXPECT_EQ(Sortides(p), (std::vector<std::string>{"<refused>", "C:\\inst\\b\\c.txt"}));
    EXPECT_EQ(p.Entrades[0].TipusUbicacio, 1);
    EXPECT_EQ(p.Entrades[1].TipusUbicacio, 1);
    EXPECT_EQ(TextsQuadres().size(), 1u);

    // Without a destination the paths stay relative to the current folder.
    p = Paquet({"C:\\x\\a.txt", "b/c.txt"}, 0);
    ASSERT_EQ(CalculaCamiSortidaEntrades(p, std::nullopt, 0), 0);
    EXPECT_EQ(Sortides(p), (std::vector<std::string>{"C$\\x\\a.txt", "b/c.txt"}));
    // The folder is recorded as "." although the output paths carry no ".\" in front.
    EXPECT_EQ(p.Entrades[0].DirectoriDesti, ".");

    p = Paquet({"b\\c.txt"}, 1);
    // The separators follow the destination: given "Z:/tmp/d", the stored "b\c.txt" comes out with
    // forward slashes throughout.
    ASSERT_EQ(CalculaCamiSortidaEntrades(p, std::string("Z:/tmp/d"), 0), 0);
    EXPECT_EQ(Sortides(p), (std::vector<std::string>{"Z:/tmp/d/b/c.txt"}));
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaUbicacio, BareNamesTakeMoreOfThePathWhenTheyClash)
{
    // This destination is the real, empty folder made by the fixture's SetUp, so the later check
    // for emptiness can show that nothing was created in it.
    const std::string desti = Programa(Desti());
    // Order matters, as the first entry takes the bare name. "x\a.txt" gets "a.txt"; "y\a.txt"
    // then clashes and adds one folder; "a.txt" has no folder to add and falls back to a temporary
    // name; "C:\z\A.TXT" clashes too, because case is ignored, and becomes "z\A.TXT".
    CapcaleraPaquetVXZ p = Paquet({"x\\a.txt", "y\\a.txt", "a.txt", "C:\\z\\A.TXT", "b.txt"}, 4);
    ASSERT_EQ(CalculaCamiSortidaEntrades(p, desti, 0), 0);
    const std::vector<std::string> s = Sortides(p);
    EXPECT_EQ(s[0], desti + "\\a.txt");
    EXPECT_EQ(s[1], desti + "\\y\\a.txt");
    EXPECT_EQ(s[2], desti + "\\TMP0000.$$$");  // the whole stored path clashes too
    EXPECT_EQ(s[3], desti + "\\z\\A.TXT");
    EXPECT_EQ(s[4], desti + "\\b.txt");
    EXPECT_TRUE(std::filesystem::is_empty(Desti()));  // computing a path makes no file
    EXPECT_TRUE(TextsQuadres().empty());

    // An absolute tail goes under the destination by the dollar rule.
    p = Paquet({"C:\\a.txt", "D:\\a.txt"}, 4);
    ASSERT_EQ(CalculaCamiSortidaEntrades(p, desti, 0), 0);
    EXPECT_EQ(Sortides(p), (std::vector<std::string>{desti + "\\a.txt", desti + "\\D$\\a.txt"}));
}

// The result is the folder shared by whole components, never a partial name. Which entry comes
// first matters: "rel\x" followed by an absolute path gives "rel", but an absolute path followed
// by "rel\y" gives none. An entry on another drive does not shorten the result, so "C:\a\x" with
// "D:\a\y" still gives "C:\a".
TEST_F(ProvaUbicacio, CommonFolderOfStoredPaths)
{
    struct Cas {
        std::vector<std::string> camins;
        int arrel;
        std::optional<std::string> comu;
    };
    const Cas casos[] = {
        {{}, -1, std::nullopt},
        {{"C:\\a\\b\\x.txt", "C:\\a\\b\\y.txt"}, -1, "C:\\a\\b"},
        {{"C:\\a\\x.txt", "C:\\b\\y.txt"}, -1, "C:"},
        {{"C:\\a\\x.txt", "rel\\y"}, -1, std::nullopt},
        {{"rel\\x", "C:\\abs\\y"}, -1, "rel"},
        {{"x\\1.txt", "x\\y\\2.txt"}, 1, "x"},
        {{"ab\\c\\d.txt", "ab\\c"}, -1, "ab"},
        {{"\\\\s\\h\\a\\x", "\\\\s\\h\\a\\y"}, -1, "\\\\s\\h\\a"},
        {{"C:\\a\\x", "D:\\a\\y"}, -1, "C:\\a"},
        {{"a.txt"}, -1, std::nullopt},
        {{"Maps\\a", "maps\\b"}, -1, std::nullopt},  // bytes, not case, are compared
    };
    for (const Cas& c : casos) {
        // The first case has no paths, so taking camins[0] for its trace would read past the end
        // of an empty vector.
        SCOPED_TRACE(c.camins.empty() ? "none" : c.camins[0]);
        EXPECT_EQ(DonaDirectoriComuEntrades(Paquet(c.camins, 2, c.arrel)), c.comu);
    }
}

// A single leading backslash is left alone by the dollar rule, unlike a double one. The second
// argument of DonaFinalCami is how many folders to keep before the file name; at 3, "C:\a\b\c.txt"
// comes back whole, drive included.
TEST_F(ProvaUbicacio, DollarRuleAndPathTails)
{
    const std::pair<std::string, std::string> dolar[] = {
        {"C:\\data", "C$\\data"}, {"\\\\srv\\sh", "$\\srv\\sh"}, {"//srv/sh", "$/srv/sh"}, {"..\\x", "$.\\x"},
        {".x", "$x"},           {"x", "x"},                  {"ab", "ab"},           {"\\x", "\\x"},
    };
    for (const auto& [cami, esperat] : dolar) {
        std::string c = cami;
        EXPECT_EQ(CanviaPrefixAbsolutCamiPerDolar(c), esperat);
    }
    EXPECT_EQ(DonaFinalCami("C:\\a\\b\\c.txt", 0), "c.txt");
    EXPECT_EQ(DonaFinalCami("C:\\a\\b\\c.txt", 1), "b\\c.txt");
    EXPECT_EQ(DonaFinalCami("C:\\a\\b\\c.txt", 2), "a\\b\\c.txt");
    EXPECT_EQ(DonaFinalCami("C:\\a\\b\\c.txt", 3), "C:\\a\\b\\c.txt");
    EXPECT_EQ(DonaFinalCami("a/b", 0), "b");
    EXPECT_EQ(DonaFinalCami("c.txt", 0), "c.txt");
}

// data is a decimal year, month and day, so 20070101 is 1 January 2007 and dates compare in order
// as plain integers.
EntradaPaquetVXZ Segell(int32_t data, uint8_t hora, uint8_t minut, uint8_t segon2)
{
    EntradaPaquetVXZ e;
    e.Data = data;
    e.Hora = hora;
    e.Minut = minut;
    e.Segon2 = segon2;
    return e;
}

TEST_F(ProvaUbicacio, OneHourMoreCrossesDaysMonthsAndYears)
{
    struct Cas {
        int32_t data;
        uint8_t hora;
        int32_t data_final;
        uint8_t hora_final;
    };
    // The February cases cover the leap rule: 2004 and 2000 have a 29th, 2003 and 1900 do not. In
    // the last case 2147483647 reads as year 214748, month 36, day 47; the step passes the end of
    // the month and of the year to 2147490101, which wraps in 32 bits to -2147477195.
    const Cas casos[] = {
        {20040228, 23, 20040229, 0}, {20030228, 23, 20030301, 0}, {19991231, 23, 20000101, 0},
        {20000131, 23, 20000201, 0}, {20000228, 23, 20000229, 0}, {19000228, 23, 19000301, 0},
        {20040229, 23, 20040301, 0}, {20070430, 23, 20070501, 0}, {20070430, 22, 20070430, 23},
        {2147483647, 23, -2147477195, 0},  // a package's largest date wraps, never overflows
    };
    for (const Cas& c : casos) {
        EntradaPaquetVXZ e = Segell(c.data, c.hora, 30, 7);
        AfegeixUnaHoraEntrada(e);
        EXPECT_EQ(e.Data, c.data_final) << c.data;
        EXPECT_EQ(e.Hora, c.hora_final) << c.data;
        EXPECT_EQ(e.Minut, 30);
        EXPECT_EQ(e.Segon2, 7);
    }
}

TEST_F(ProvaUbicacio, StampsOneHourApartCountAsEqual)
{
    // plana is the strict order; tolerant is 0 as well when the stamps differ by exactly one hour,
    // in either direction and across a month or year end. One unit of Segon2 more, or two hours,
    // keeps the strict sign.
    struct Cas {
        EntradaPaquetVXZ a, b;
        int plana, tolerant;
    };
    const Cas casos[] = {
        {Segell(20070101, 10, 0, 0), Segell(20070101, 11, 0, 0), -1, 0},
        {Segell(20070101, 11, 0, 0), Segell(20070101, 10, 0, 0), 1, 0},
        {Segell(20070101, 10, 0, 0), Segell(20070101, 11, 0, 1), -1, -1},
        {Segell(20070101, 10, 0, 0), Segell(20070101, 10, 0, 0), 0, 0},
        {Segell(20070101, 10, 0, 1), Segell(20070101, 10, 0, 0), 1, 1},
        {Segell(20070101, 10, 0, 0), Segell(20070101, 12, 0, 0), -1, -1},
        {Segell(20030228, 23, 30, 0), Segell(20030301, 0, 30, 0), -1, 0},
        {Segell(20031231, 23, 0, 0), Segell(20040101, 0, 0, 0), -1, 0},
        {Segell(20070102, 0, 0, 0), Segell(20070101, 23, 59, 29), 1, 1},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(std::to_string(c.a.Data) + " " + std::to_string(c.a.Hora));
        EXPECT_EQ(ComparaDataHoraEntrades(c.a, c.b), c.plana);
        EXPECT_EQ(ComparaDataHoraAmbToleranciaHora(c.a, c.b), c.tolerant);
    }
}

TEST_F(ProvaUbicacio, StoredPathsSortWithoutRegardToCase)
{
    // Only the sign of a comparison is relied on. "A.txt" sorts before "ab" because '.' precedes
    // 'b', and equals "a.TXT" because case is ignored.
    CapcaleraPaquetVXZ p = Paquet({"b.txt", "A.txt", "a.TXT", "ab"}, 1);
    EXPECT_LT(ComparaCamiDesatEntrades(p.Entrades[1], p.Entrades[0]), 0);
    EXPECT_EQ(ComparaCamiDesatEntrades(p.Entrades[1], p.Entrades[2]), 0);
    EXPECT_LT(ComparaCamiDesatEntrades(p.Entrades[1], p.Entrades[3]), 0);
    EXPECT_GT(ComparaCamiDesatEntrades(p.Entrades[3], p.Entrades[1]), 0);
}

}  // namespace
