// The file layer of the general library: the name hooks, attributes, the
// find records, the change stamp, same-file tests, times, probes, the
// overwrite question, folders and deletion, shares and commands.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "prova_fitxers_comu.h"

namespace fs = std::filesystem;

namespace {

// Adds nothing to ProvaFitxersBase. It exists because TEST_F takes the suite name from the fixture
// class, so these tests run under a name of their own.
class ProvaFitxers : public ProvaFitxersBase {};

// With the hooks in place, opening X.txt leaves Y.txt on disk, while both find families still
// report X.txt. Names are therefore translated on the way in and translated back in the records.
TEST_F(ProvaFitxers, NamesPassTheHooksBothWaysOnACopy)
{
    UsaGanxosXaY();
    const std::string nom = C("X.txt");
    FILE* f = ObreFitxer(nom, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(nom, C("X.txt"));  // the caller's name is untouched
    EXPECT_TRUE(fs::exists(L("Y.txt")));
    // Mode 0 asks just whether the file exists. The answer is 0 although no X.txt is on disk, so
    // this query goes through the hooks as well.
    EXPECT_EQ(ComprovaAccesFitxer(nom, 0), 0);

    RegistreCercaFitxer r;
    ASSERT_EQ(TrobaPrimerFitxer(C("*.txt"), r), 0);
    EXPECT_EQ(r.Nom, "X.txt");
    RegistreCercaFitxer_ffblk b;
    ASSERT_EQ(TrobaPrimerFitxer_ffblk(C("*.txt"), b, 0), 0);
    EXPECT_EQ(b.Nom, "X.txt");

    // Both arguments must be translated: the source is Y.txt on disk, and the target XX.txt
    // becomes YY.txt, with both letters replaced.
    EXPECT_EQ(CanviaNomFitxer(nom, C("XX.txt")), 0);
    EXPECT_TRUE(fs::exists(L("YY.txt")));
    EXPECT_EQ(EsborraFitxer(C("XX.txt")), 0);
    EXPECT_FALSE(fs::exists(L("YY.txt")));
}

// The 300-letter name is over the 255 bytes that usual Linux file systems allow. A version that
// cut the name would create a shorter file, which the empty folder at the end rules out.
TEST_F(ProvaFitxers, ANameTooLongIsRefusedNotCut)
{
    fs::create_directories(L("d"));
    const std::string llarg = C("d\\") + std::string(300, 'a');
    // Cleared first so that a value left by an earlier call cannot satisfy the check on errno.
    errno = 0;
    EXPECT_EQ(ObreFitxer(llarg, "wb"), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_TRUE(Contingut("d").empty());
}

TEST_F(ProvaFitxers, ReadOnlyIsTheWriteBitsAndCanBeCleared)
{
    Escriu("f.txt", "x");
    ASSERT_EQ(PosaAtributsFitxer(C("f.txt"), ATRIBUT_NOMES_LECTURA | ATRIBUT_AMAGAT), 0);
    struct stat st;
    ASSERT_EQ(stat(L("f.txt").c_str(), &st), 0);
    // 0222 is the write bit of owner, group and others together, so read-only means that none of
    // the three may write.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    int a = DonaAtributsFitxer(C("f.txt"));
    EXPECT_TRUE(a & ATRIBUT_NOMES_LECTURA);
    char buf[8];
    // The hidden flag has no place in the Unix mode. It is checked just when the extended
    // attribute can be read back, because some file systems do not keep user attributes.
    if (getxattr(L("f.txt").c_str(), "user.orvalis.atributs", buf, sizeof buf) > 0) {
        EXPECT_TRUE(a & ATRIBUT_AMAGAT);
    }
    // Mode 2 asks for write access. The refusal must hold even when the tests run as root, for
    // whom the system's own access check ignores the write bits.
    EXPECT_EQ(ComprovaAccesFitxer(C("f.txt"), 2), -1);
    EXPECT_EQ(TreuAtributsFitxer(C("f.txt")), 0);
    // An exact comparison rather than a bit test: clearing must remove the hidden flag along with
    // read-only.
    EXPECT_EQ(DonaAtributsFitxer(C("f.txt")), static_cast<int>(ATRIBUT_NORMAL));
    EXPECT_EQ(ComprovaAccesFitxer(C("f.txt"), 2), 0);
    EXPECT_EQ(TreuAtributsFitxer(C("missing.txt")), 0);  // nothing to clear
    EXPECT_EQ(DonaAtributsFitxer(C("missing.txt")), -1);
}

TEST_F(ProvaFitxers, FindIsCaseBlindAndReportsEachEnd)
{
    Escriu("d\\a.vxz", "12345");
    Escriu("d\\B.VXZ", "");
    Escriu("d\\c.txt", "");
    PosaHora("d\\a.vxz", 1000000000);  // 2001-09-09 01:46:40 UTC

    RegistreCercaFitxer r;
    ASSERT_EQ(TrobaPrimerFitxer(C("d\\*.VXZ"), r), 0);
    EXPECT_TRUE(r.HandleCerca.has_value());
    EXPECT_EQ(r.Nom, "a.vxz");
    EXPECT_EQ(r.Mida, 5u);
    std::time_t t = 1000000000;
    std::tm local;
    // The record holds local time, so the expected year and hour are taken through localtime_r and
    // not from the UTC date.
    localtime_r(&t, &local);
    EXPECT_EQ(r.DataDarreraEscriptura.Any, local.tm_year + 1900);
    EXPECT_EQ(r.DataDarreraEscriptura.Hora, local.tm_hour);
    EXPECT_EQ(r.DataDarreraEscriptura.Minut, 46);
    EXPECT_EQ(TrobaSeguentFitxer(r), 0);
    EXPECT_EQ(r.Nom, "B.VXZ");
    EXPECT_EQ(TrobaSeguentFitxer(r), 1);
    TancaCercaFitxers(r);
    EXPECT_FALSE(r.HandleCerca.has_value());
    // After closing, a further step gives 2 and not the 1 of an exhausted search, so a caller can
    // tell the two apart.
    EXPECT_EQ(TrobaSeguentFitxer(r), 2);

    EXPECT_EQ(TrobaPrimerFitxer(C("d\\*.dbf"), r), 2);  // no match
    EXPECT_FALSE(r.HandleCerca.has_value());
    EXPECT_EQ(TrobaPrimerFitxer(C("nodir\\*.*"), r), 2);
    // The folder is asked for as D, and the record must carry the spelling on disk, d.
    EXPECT_EQ(TrobaPrimerFitxer(C("D"), r), 0);  // a folder by its name
    EXPECT_TRUE(r.Atributs & ATRIBUT_DIRECTORI);
    EXPECT_EQ(r.Nom, "d");
}

// Hidden entries and folders are listed when the mask holds their bit. A read-only file is listed
// even with mask 0, as r.vxz shows.
TEST_F(ProvaFitxers, RunTimeFindFiltersByAttributes)
{
    Escriu("d\\a.vxz", "");
    Escriu("d\\h.vxz", "");
    Escriu("d\\r.vxz", "");
    fs::create_directories(L("d\\sub.vxz"));
    ASSERT_EQ(PosaAtributsFitxer(C("d\\r.vxz"), ATRIBUT_NOMES_LECTURA), 0);
    // True when the hidden flag was both accepted and read back. Without such support h.vxz is an
    // ordinary file, and the listing with mask 0 would contain it.
    const bool amb_xattr = PosaAtributsFitxer(C("d\\h.vxz"), ATRIBUT_AMAGAT) == 0 &&
                           (DonaAtributsFitxer(C("d\\h.vxz")) & ATRIBUT_AMAGAT);
    PosaHora("d\\a.vxz", 1000000000);

    // Collects the names of one whole search, in the order found, until a step returns something
    // other than 0.
    auto cerca = [&](unsigned mascara) {
        std::vector<std::string> noms;
        RegistreCercaFitxer_ffblk b;
        for (int r = TrobaPrimerFitxer_ffblk(C("d\\*.VXZ"), b, mascara); r == 0; r = TrobaSeguentFitxer_ffblk(b))
            noms.push_back(b.Nom);
        return noms;
    };
    using V = std::vector<std::string>;
    if (amb_xattr) {
        EXPECT_EQ(cerca(0), (V{"a.vxz", "r.vxz"}));
    }
    // Needs no condition on amb_xattr: with the hidden bit in the mask, h.vxz is listed whether or
    // not its flag could be stored.
    EXPECT_EQ(cerca(ATRIBUT_AMAGAT | ATRIBUT_DIRECTORI), (V{"a.vxz", "h.vxz", "r.vxz", "sub.vxz"}));
    // Compares the last name alone, because the presence of h.vxz in this listing depends on the
    // extended attributes. The folder sorts last in both cases.
    EXPECT_EQ(cerca(ATRIBUT_DIRECTORI).back(), "sub.vxz");

    RegistreCercaFitxer_ffblk b;
    ASSERT_EQ(TrobaPrimerFitxer_ffblk(C("d\\a.vxz"), b, 0), 0);
    // A plain file gives 0 in this record, whereas DonaAtributsFitxer reports a cleared file as
    // ATRIBUT_NORMAL.
    EXPECT_EQ(b.Atributs, 0u);
    // The DOS words hold the local write time, to the two seconds.
    RegistreCercaFitxer r;
    ASSERT_EQ(TrobaPrimerFitxer(C("d\\a.vxz"), r), 0);
    const DataHoraSistema& h = r.DataDarreraEscriptura;
    // The hour starts at bit 11, the minute at bit 5, and the low five bits count pairs of
    // seconds. For 01:46:40 that is 2048 + 1472 + 20 = 3540.
    EXPECT_EQ(b.HoraDOS, (h.Hora << 11) | (h.Minut << 5) | (h.Segon / 2));
    // The year counts from 1980 and starts at bit 9, the month at bit 5. For 9 September 2001 that
    // is 21 * 512 + 9 * 32 + 9 = 11049.
    EXPECT_EQ(b.DataDOS, ((h.Any - 1980) << 9) | (h.Mes << 5) | h.Dia);
    errno = 0;
    EXPECT_EQ(TrobaPrimerFitxer_ffblk(C("d\\*.dbf"), b, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

// The result names the most important difference: 4 for size, 3 for date, 2 for time of day, 1 for
// attributes, 0 for none. Milliseconds and day of week do not count, and an invalid stamp on
// either side gives 0 whatever else differs.
TEST(SegellFitxer, ComparisonOrderAndInvalidStamps)
{
    SegellFitxer base;
    base.Valid = 1;
    base.Atributs = ATRIBUT_ARXIU;
    base.DataDarreraEscriptura = {2024, 5, 3, 17, 10, 20, 30, 400};
    base.Mida = 1000;
    struct Cas {
        const char* descripcio;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*canvia)(SegellFitxer&);
        int esperat;
    };
    const Cas casos[] = {
        {"identical", [](SegellFitxer&) {}, 0},
        {"size only", [](SegellFitxer& s) { s.Mida = 1001; }, 4},
        {"size and day", [](SegellFitxer& s) { s.Mida = 1; s.DataDarreraEscriptura.Dia = 18; }, 4},
        {"day, same size", [](SegellFitxer& s) { s.DataDarreraEscriptura.Dia = 18; }, 3},
        {"year", [](SegellFitxer& s) { s.DataDarreraEscriptura.Any = 2023; }, 3},
        {"second only", [](SegellFitxer& s) { s.DataDarreraEscriptura.Segon = 31; }, 2},
        {"hour and attributes", [](SegellFitxer& s) { s.DataDarreraEscriptura.Hora = 1; s.Atributs = 1; }, 2},
        {"attributes only", [](SegellFitxer& s) { s.Atributs = ATRIBUT_NOMES_LECTURA; }, 1},
        {"milliseconds only", [](SegellFitxer& s) { s.DataDarreraEscriptura.Milisegons = 1; }, 0},
        {"day of week only", [](SegellFitxer& s) { s.DataDarreraEscriptura.DiaSetmana = 6; }, 0},
        {"other invalid", [](SegellFitxer& s) { s.Valid = 0; s.Mida = 7; }, 0},
    };
    for (const Cas& cas : casos) {
        // A fresh copy of base for each case keeps one change from leaking into the next. Both
        // argument orders are then tried, since the result carries no sign.
        SegellFitxer altre = base;
        cas.canvia(altre);
        EXPECT_EQ(ComparaSegellsFitxer(base, altre), cas.esperat) << cas.descripcio;
        EXPECT_EQ(ComparaSegellsFitxer(altre, base), cas.esperat) << cas.descripcio;
    }
}

// The second write goes from 3 to 4 bytes. Size outranks time in the comparison, so the expected 4
// does not depend on the clock moving between the two writes.
TEST_F(ProvaFitxers, StampNoticesAChangeOnDisk)
{
    Escriu("t.dbf", "abc");
    SegellFitxer abans, despres;
    ASSERT_EQ(LlegeixSegellFitxer(C("T.DBF"), abans), 1);
    EXPECT_EQ(abans.Valid, 1);
    EXPECT_EQ(abans.Mida, 3u);
    EXPECT_EQ(abans.Atributs, ATRIBUT_NORMAL);
    Escriu("t.dbf", "abcd");
    ASSERT_EQ(LlegeixSegellFitxer(C("t.dbf"), despres), 1);
    EXPECT_EQ(ComparaSegellsFitxer(abans, despres), 4);

    // A failed read shows one box with the path and the reason, then returns 0 and marks the stamp
    // invalid, even though despres held a valid one before.
    UsaGuio("quadre IDOK [C:\\\\nothing.dbf]\\nNo puc llegir els atributs del fitxer: El camí o el fitxer no "
            "existeix.\n");
    EXPECT_EQ(LlegeixSegellFitxer(C("nothing.dbf"), despres), 0);
    EXPECT_EQ(despres.Valid, 0);
}

// Names are compared without regard to case, slash direction or dot steps, and files on disk also
// by inode. Two names with no file behind them, new1 and new2, must not count as equal merely
// because neither has an inode.
TEST_F(ProvaFitxers, SameFileByNameOrByInode)
{
    Escriu("dir\\f.txt", "x");
    fs::create_hard_link(L("dir\\f.txt"), L("dir\\enllac.txt"));
    Escriu("dir\\g.txt", "x");
    struct Cas {
        std::optional<std::string> a, b;
        int esperat;
    };
    const Cas casos[] = {
        {R"(c:\dir\..\dir\f.txt)", R"(C:\DIR\F.TXT)", 1},
        {R"(c:/dir/./f.txt)", R"(C:\dir\f.txt)", 1},
        {R"(C:\dir\enllac.txt)", R"(c:\dir\f.txt)", 1},  // one inode, two names
        {R"(C:\dir\g.txt)", R"(c:\dir\f.txt)", 0},
        {R"(C:\dir\new1.txt)", R"(c:\dir\new2.txt)", 0},
        {"<memory>", "<MEMORY>", 1},
        {"<memory>", R"(C:\dir\f.txt)", 0},
        {std::nullopt, std::nullopt, 1},
        {std::nullopt, R"(C:\dir\f.txt)", 0},
    };
    for (const Cas& cas : casos) {
        EXPECT_EQ(EsElMateixFitxer(cas.a, cas.b), cas.esperat) << cas.a.value_or("null") << " " << cas.b.value_or("null");
        EXPECT_EQ(EsElMateixFitxer(cas.b, cas.a), cas.esperat) << cas.a.value_or("null") << " " << cas.b.value_or("null");
    }
    // Two answers for three calls: the first serves the equal pair with the standard message, the
    // second the call with its own text. The differing pair in between must use up none.
    UsaGuio("quadre IDOK @88\nquadre IDOK Own text\n");
    EXPECT_EQ(EsElMateixFitxer(std::string(R"(C:\dir\f.txt)"), std::nullopt, true), 0);  // no box
    EXPECT_EQ(EsElMateixFitxer(std::string(R"(C:\dir\f.txt)"), std::string(R"(c:\DIR\f.txt)"), true), 1);
    EXPECT_EQ(EsElMateixFitxer(std::string("a"), std::string("A"), true, "Own text"), 1);
}

// The difference is first minus second, in seconds. Below the tolerance it is reported as 0, and
// from the tolerance on in full: with 60, a gap of 59 gives 0 and a gap of 60 gives 60, or -60
// with the files swapped.
TEST_F(ProvaFitxers, WriteTimesWithTolerance)
{
    Escriu("a.txt", "1");
    Escriu("b.txt", "2");
    Escriu("c.txt", "3");
    PosaHora("a.txt", 1700000000);
    PosaHora("b.txt", 1700000000 - 59);
    PosaHora("c.txt", 1700000000 - 60);
    EXPECT_EQ(ComparaDatesModificacioFitxers(C("a.txt"), C("b.txt"), 60), 0);
    EXPECT_EQ(ComparaDatesModificacioFitxers(C("a.txt"), C("c.txt"), 60), 60);
    EXPECT_EQ(ComparaDatesModificacioFitxers(C("c.txt"), C("a.txt"), 60), -60);
    EXPECT_EQ(DonaDiferenciaDatesModificacio(C("a.txt"), C("b.txt")), 59);
    // A missing file gives a marker value, since any ordinary number could be a real difference.
    EXPECT_EQ(DonaDiferenciaDatesModificacio(C("a.txt"), C("cap.txt")), DIFERENCIA_DATES_ERRONIA);

    // Both files hold one byte, so the 59 seconds alone make them differ. This comparison grants
    // no such tolerance.
    EXPECT_EQ(SonIgualsDataIMidaFitxers(C("a.txt"), C("b.txt"), false), 0);
    PosaHora("b.txt", 1700000000);
    EXPECT_EQ(SonIgualsDataIMidaFitxers(C("a.txt"), C("b.txt"), false), 1);
    Escriu("b.txt", "22");
    // Rewriting the file renewed its write time. Putting it back leaves the size as the sole
    // difference.
    PosaHora("b.txt", 1700000000);
    EXPECT_EQ(SonIgualsDataIMidaFitxers(C("a.txt"), C("b.txt"), false), 0);
    UsaGuio("quadre IDOK @3\n");
    EXPECT_EQ(SonIgualsDataIMidaFitxers(C("a.txt"), C("cap.txt"), true), 2);
}

TEST_F(ProvaFitxers, SizesAndWholeFiles)
{
    Escriu("buit.txt", "");
    // The explicit length of 5 is needed: built from the literal alone, the string would end at
    // the zero byte after one character. Reading it back unchanged also shows that line ends are
    // not converted.
    Escriu("ple.bin", std::string("a\0b\r\n", 5));
    EXPECT_EQ(DonaMidaFitxer(C("ple.bin")), 5);
    EXPECT_EQ(DonaMidaFitxer(C("buit.txt")), 0);
    // The optional separates an empty file, which holds an empty string, from a failed read, which
    // holds nothing.
    std::optional<std::string> buit = LlegeixFitxerSencer(C("buit.txt"), true);
    ASSERT_TRUE(buit.has_value());
    EXPECT_EQ(*buit, "");
    EXPECT_EQ(LlegeixFitxerSencer(C("ple.bin"), true), std::string("a\0b\r\n", 5));
    // One answer each for the size query and the first read. The reads that pass false must show
    // no box.
    UsaGuio("quadre IDOK @3\nquadre IDOK @3\n");
    EXPECT_EQ(DonaMidaFitxer(C("cap.bin")), -2);
    EXPECT_FALSE(LlegeixFitxerSencer(C("cap.bin"), true).has_value());
    EXPECT_FALSE(LlegeixFitxerSencer(C("cap.bin"), false).has_value());  // no box
    fs::create_directories(L("carpeta"));
    // Linux lets a folder be opened for reading and fails at the read itself, so success in
    // opening is not enough to return contents.
    EXPECT_FALSE(LlegeixFitxerSencer(C("carpeta"), false).has_value());
}

TEST_F(ProvaFitxers, TimesSetAndReadBack)
{
    Escriu("f.txt", "x");
    const TempsFitxer escriptura = *TempsFitxerDeSegons(1600000000, 123456700);
    const TempsFitxer acces = *TempsFitxerDeSegons(1600000100, 0);
    const TempsFitxer creacio = *TempsFitxerDeSegons(1000, 0);
    // Passing a creation time is not an error although it is not stored, so callers may hand over
    // all three times.
    EXPECT_EQ(PosaDatesFitxer(C("f.txt"), &creacio, &escriptura, &acces), 0);
    TempsFitxer w = 0, a = 0, c = 0;
    EXPECT_EQ(DonaDatesFitxer(C("f.txt"), &c, &w, &a), 0);
    EXPECT_EQ(w, escriptura);
    EXPECT_EQ(a, acces);
    EXPECT_NE(c, creacio);  // the creation time stays as the file system keeps it

    // The third field is the day of the week: 0 is Sunday, which 28 February 2021 was.
    DataHoraSistema h{2021, 2, 0, 28, 23, 59, 58, 250};
    EXPECT_EQ(PosaDatesFitxerSystemTime(C("f.txt"), nullptr, &h, nullptr), 0);
    DataHoraSistema llegit;
    EXPECT_EQ(DonaDatesFitxerSystemTime(C("f.txt"), nullptr, &llegit, nullptr), 0);
    EXPECT_EQ(ComparaSystemTime(h, llegit), 0);
    EXPECT_EQ(llegit.Milisegons, 250);
    // 30 February does not exist, so the call must fail before touching the file. The last
    // comparison in this test still finds h there.
    DataHoraSistema dolent{2021, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_EQ(PosaDatesFitxerSystemTime(C("f.txt"), nullptr, &dolent, nullptr), 1);

    EXPECT_EQ(DonaDatesFitxer(C("f.txt"), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(PosaDatesFitxer(C("f.txt"), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(DonaDatesFitxer(C("cap.txt"), nullptr, &w, nullptr), 1);
    // A read-only file keeps its times.
    ASSERT_EQ(PosaAtributsFitxer(C("f.txt"), ATRIBUT_NOMES_LECTURA), 0);
    // The refusal comes from the read-only attribute, so it must hold for the owner and for root
    // as well, whom the system would let change the times.
    EXPECT_EQ(PosaDatesFitxer(C("f.txt"), nullptr, &escriptura, nullptr), 1);
    EXPECT_EQ(DonaDatesFitxerSystemTime(C("f.txt"), nullptr, &llegit, nullptr), 0);
    EXPECT_EQ(ComparaSystemTime(h, llegit), 0);
}

TEST_F(ProvaFitxers, ReadAndWriteProbesLeaveNoTrace)
{
    Escriu("d\\f.txt", "x");
    // An old, fixed time makes a probe that writes to the file show up as a changed write time.
    PosaHora("d\\f.txt", 1500000000);
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\f.txt"), true), 0);
    struct stat st;
    ASSERT_EQ(stat(L("d\\f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1500000000);
    // Set after f.txt exists, because creating an entry renews the folder's time. For the same
    // reason a probe that made and deleted a file would be noticed.
    PosaHora("d", 1400000000);
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\new.txt"), true), 0);
    ASSERT_EQ(stat(L("d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1400000000);  // nothing was made in the folder, even for a moment
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d"), true), 0);
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\"), true), 0);
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\f.txt\\"), false), 1);  // a file named as a folder
    EXPECT_EQ(Contingut("d"), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(ComprovaLecturaFitxer(C("d\\F.TXT"), true), 0);

    ASSERT_EQ(PosaAtributsFitxer(C("d\\f.txt"), ATRIBUT_NOMES_LECTURA), 0);
    // The five answers serve the five calls below that pass true, in order. The calls that pass
    // false must take none, or the later ones would meet the wrong text.
    UsaGuio("quadre IDOK @68\nquadre IDOK @34\nquadre IDOK @34\nquadre IDOK @3\nquadre IDOK @68\n");
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\f.txt"), true), 1);
    EXPECT_EQ(ComprovaEscripturaFitxer("  ", true), 1);
    EXPECT_EQ(ComprovaLecturaFitxer("", true), 1);
    EXPECT_EQ(ComprovaLecturaFitxer(C("d\\cap.txt"), true), 1);
    EXPECT_EQ(ComprovaEscripturaFitxer(C("nodir\\f.txt"), true), 1);
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\f.txt\\g.txt"), false), 1);  // under a file
    EXPECT_EQ(ComprovaLecturaFitxer(C("d"), false), 1);  // a folder does not open
}

// Root writes anywhere: a user who may not write a folder is told a new file
// cannot go there, and one who may is not.
TEST_F(ProvaFitxers, AWriteProbeForANewFileFollowsTheFoldersRights)
{
    Escriu("obert\\a.txt", "x");
    Escriu("tancat\\a.txt", "x");
    // The other user has to pass through the folders above as well. Without these rights the probe
    // in the open folder would fail too.
    fs::permissions(Arrel(), fs::perms::all);
    fs::permissions(L(""), fs::perms::all);
    fs::permissions(L("obert"), fs::perms::all);
    // Mode 0555: anyone may list and enter the folder, but nobody may add a file to it.
    fs::permissions(L("tancat"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The group goes first: once the user is no longer root, setgid would be refused. A run that
    // is not root keeps its own user, whom the closed folder stops just as well.
    const auto com_ningu = [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); };
    EXPECT_EQ(EnUnFill(com_ningu, [&] { return ComprovaEscripturaFitxer(C("tancat\\nou.txt"), false); }), 1);
    EXPECT_EQ(EnUnFill(com_ningu, [&] { return ComprovaEscripturaFitxer(C("obert\\nou.txt"), false); }), 0);
    // Gives the owner write access back, without which a run that is not root could not delete the
    // file inside.
    fs::permissions(L("tancat"), fs::perms::owner_all);
    EXPECT_EQ(Contingut("obert"), std::vector<std::string>{"a.txt"});
}

// The result is 1 to go ahead and 0 to leave the target alone. A missing name and an empty folder
// need no question, and an existing file with options 0 is refused without one.
TEST_F(ProvaFitxers, OverwriteQuestion)
{
    Escriu("f.txt", "x");
    Escriu("ple\\a.txt", "x");
    fs::create_directories(L("buit"));
    struct Cas {
        const char* nom;
        unsigned opcions;
        int esperat;
    };
    // None of these asks.
    const Cas sense_pregunta[] = {
        {"cap.txt", 0, 1},  // missing
        {"cap.txt", 1, 1},
        {"f.txt", 0, 0},    // exists, options 0
        {"buit", SOBREESCRIURE_DIRECTORI, 1},
    };
    for (const Cas& cas : sense_pregunta)
        EXPECT_EQ(DemanaSobreescriureFitxer(C(cas.nom), cas.opcions), cas.esperat) << cas.nom;

    // Two answers for the full folder, then two for the file. No before Yes shows that the answer
    // decides the result, since the calls are otherwise the same.
    UsaGuio("quadre IDNO @118\nquadre IDYES @118\nquadre IDNO @32\nquadre IDYES @32\n");
    EXPECT_EQ(DemanaSobreescriureFitxer(C("ple"), SOBREESCRIURE_DIRECTORI), 0);
    EXPECT_EQ(DemanaSobreescriureFitxer(C("ple"), SOBREESCRIURE_DIRECTORI), 1);
    EXPECT_EQ(DemanaSobreescriureFitxer(C("f.txt"), 1), 0);
    EXPECT_EQ(DemanaSobreescriureFitxer(C("f.txt"), 1), 1);

    // Silent mode asks nothing and takes the box's default.
    ModeMut = 1;
    EXPECT_EQ(DemanaSobreescriureFitxer(C("f.txt"), 1), 1);
    // Boxes must be back before the next case, which expects one.
    ModeMut = 0;
    UsaGuio("quadre IDOK @102\n");
    // CON is a Windows device name even with an extension, so the name is refused after a box with
    // just OK, though no such file exists.
    EXPECT_EQ(DemanaSobreescriureFitxer(C("con.txt"), 1), 0);
}

TEST_F(ProvaFitxers, FoldersMadeWithParentsAndRemovedWhenEmpty)
{
    EXPECT_EQ(CreaDirectoriIPares(C("a\\b\\c\\")), 0);
    EXPECT_TRUE(fs::is_directory(L("a\\b\\c")));
    EXPECT_EQ(CreaDirectoriIPares(C("a\\b")), 0);
    EXPECT_EQ(CreaDirectoriIPares("C:\\"), 0);
    Escriu("fitxer", "");
    // The parent exists but is a file, so no folder can be made under it.
    EXPECT_EQ(CreaDirectoriIPares(C("fitxer\\sub")), 1);

    FILE* f = ObreFitxerCreantDirectoris(C("x\\y\\z.txt"), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Escriu("x\\altre.txt", "");
    // Deletes z.txt and y, stops at x, which is not empty.
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(C("x\\y\\z.txt"), std::nullopt), 0);
    EXPECT_FALSE(fs::exists(L("x\\y")));
    EXPECT_TRUE(fs::exists(L("x\\altre.txt")));
    // Never the stop folder, named in another case.
    Escriu("a\\b\\c\\f.txt", "");
    // By then a is empty too and would go with the others. It stays because the stop folder is
    // matched without regard to case.
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(C("a\\b\\c\\f.txt"), std::string_view("c:\\A")), 0);
    EXPECT_FALSE(fs::exists(L("a\\b")));
    EXPECT_TRUE(fs::is_directory(L("a")));
    EXPECT_EQ(EsborraFitxerIDirectorisBuits(C("a\\f.txt"), std::nullopt), -1);
}

TEST_F(ProvaFitxers, ShellDeletionTakesTreesAndNeverFollowsLinks)
{
    Escriu("fora\\valuable.txt", "keep");
    Escriu("arbre\\s\\f.txt", "x");
    Escriu("arbre\\g.txt", "x");
    // The link puts fora within reach of the tree's deletion. The link has to go with the tree
    // while the file behind it stays.
    fs::create_directory_symlink(L("fora"), L("arbre\\s\\enllac"));
    EXPECT_EQ(EsborraAmbShell(C("arbre"), ESBORRA_SENSE_PROGRES), 0);
    EXPECT_FALSE(fs::exists(L("arbre")));
    EXPECT_EQ(Llegeix("fora\\valuable.txt"), "keep");

    Escriu("paper\\f.txt", "x");
    EXPECT_EQ(EsborraAmbShell(C("paper"), ESBORRA_A_PAPERERA), 0);
    EXPECT_FALSE(fs::exists(L("paper")));
    // The whole tree moves to the bin under its last name, so paper lies directly in Paperera with
    // its contents intact.
    EXPECT_EQ(LlegeixFitxer(Arrel() / "Paperera" / "paper" / "f.txt"), "x");
    Escriu("paper\\f.txt", "y");
    ModeMut = 1;  // silent mode sends to the bin too
    EXPECT_EQ(EsborraAmbShell(C("paper\\f.txt"), 0), 0);
    EXPECT_EQ(LlegeixFitxer(Arrel() / "Paperera" / "f.txt"), "y");
    ModeMut = 0;

    UsaGuio("quadre IDOK\n");
    EXPECT_EQ(EsborraAmbShell(C("cap"), 0), 2);
}

// The path is passed by reference and replaced with that of the local copy. The result is 0 for a
// path not on a share, 1 when an up-to-date copy is kept, 2 when one is made or renewed, and 3
// when the source is missing.
TEST_F(ProvaFitxers, LocalCopiesOfFilesOnShares)
{
    fs::create_directories(Arrel() / "unc" / "srv" / "sh");
    std::ofstream(Arrel() / "unc" / "srv" / "sh" / "capa.dbf") << "share";
    Escriu("local.dbf", "local");

    std::string cami = C("local.dbf");
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 0);  // not on a share
    EXPECT_EQ(cami, C("local.dbf"));

    cami = R"(\\srv\sh\capa.dbf)";
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 2);
    EXPECT_TRUE(EsAlDirectoriTemporal(cami));
    EXPECT_EQ(*LlegeixFitxerSencer(cami, false), "share");
    // Kept because cami is overwritten below. It proves that the same copy is reused, and names
    // the file to delete at the end.
    const std::string local = cami;
    cami = R"(\\srv\sh\capa.dbf)";
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 1);  // fresh: kept
    EXPECT_EQ(cami, local);

    // The new text is as long as the old one, five bytes, so the size cannot reveal the change.
    std::ofstream(Arrel() / "unc" / "srv" / "sh" / "capa.dbf") << "newer";
    // Moves the write time five minutes ahead so that the change shows regardless of how finely
    // the clock or file system measures time.
    fs::last_write_time(Arrel() / "unc" / "srv" / "sh" / "capa.dbf",
                        fs::last_write_time(Arrel() / "unc" / "srv" / "sh" / "capa.dbf") + std::chrono::minutes(5));
    cami = R"(\\srv\sh\capa.dbf)";
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 2);  // refreshed
    EXPECT_EQ(*LlegeixFitxerSencer(cami, false), "newer");

    cami = R"(\\srv\sh\cap.dbf)";
    EXPECT_EQ(DonaCopiaLocalFitxerXarxa(cami), 3);
    EsborraFitxer(local);
}

// The result is the program's exit code, or -1 when it cannot be started, a value outside the 0 to
// 255 of real exit codes.
TEST_F(ProvaFitxers, CommandsRunWithoutAShell)
{
    EXPECT_EQ(ExecutaOrdreSistema("true"), 0);
    EXPECT_EQ(ExecutaOrdreSistema("false"), 1);
    const std::string marca = (Arrel() / "marca").string();
    // Shell syntax is only arguments of true.
    EXPECT_EQ(ExecutaOrdreSistema("true ; touch " + marca + " && touch " + marca), 0);
    // A shell would have run touch after the semicolon or the double ampersand, so the missing
    // file shows that the words reached true as plain arguments.
    EXPECT_FALSE(fs::exists(marca));
    EXPECT_EQ(ExecutaOrdreSistema("no-such-program-here"), -1);
}

TEST_F(ProvaFitxers, TemporaryNamesAndFolders)
{
    const std::string temporal = DonaDirectoriTemporalSistema();
    ASSERT_FALSE(temporal.empty());
    // The closing backslash lets callers append a file name directly.
    EXPECT_EQ(temporal.back(), '\\');
    const std::string nom = DonaNomTemporalSistema();
    ASSERT_FALSE(nom.empty());
    EXPECT_TRUE(EsAlDirectoriTemporal(nom));
    // The file already exists when its name is returned, which keeps a second call from handing
    // out the same name.
    EXPECT_EQ(ComprovaAccesFitxer(nom, 0), 0);  // reserved
    EXPECT_NE(DonaNomTemporalSistema(), nom);
    EXPECT_EQ(EsborraFitxer(nom), 0);

    EXPECT_EQ(CreaDirectori(C("nou")), 0);
    EXPECT_EQ(CreaDirectori(C("nou")), -1);
    EXPECT_EQ(CanviaDirectoriActual(C("nou")), 0);
    EXPECT_EQ(DonaDirectoriActual(), C("nou"));
    // Steps out of the folder before it is deleted, so that the process is not left with a current
    // folder that no longer exists.
    EXPECT_EQ(CanviaDirectoriActual("C:\\"), 0);
    EXPECT_EQ(EsborraDirectori(C("nou")), 0);
    EXPECT_EQ(EsborraDirectori(C("nou")), -1);
}

}  // namespace
