// Copies, temporary back-up copies and restores, appends and moves inside
// open files. Whatever fails on the way, an old target keeps every byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "plataforma/fitxers.h"
#include "prova_fitxers_comu.h"

namespace fs = std::filesystem;

namespace {

// Runs whole-file copies, dated copies, temporary back-ups with their restores, and appends,
// resizes and shifts inside open streams against real files on drive C:. A test writes its files,
// makes the call, then compares the result code, the contents and often the folder listing, so a
// working file left behind shows up as well as a wrong byte. Failures that need a file size limit
// or another user run in a child through EnUnFill, which brings back only an exit code; the parent
// then looks at the files. Boxes expected in the test process itself must be announced with
// UsaGuio before the call.
class ProvaCopies : public ProvaFitxersBase {
protected:
    // Gives n repeatable letters in steps of 7, shifted by one more every 251 bytes: i = 250 gives
    // 'i' and i = 251 gives 'q', where the plain step would give 'p'. Contents displaced by 65536
    // bytes differ from the original at each position, so a misplaced block of that size is seen.
    static std::string Dades(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return s;
    }
};

TEST_F(ProvaCopies, CopyReplacesTheTargetWhole)
{
    const std::string gran = Dades(1300000);  // more than two blocks
    Escriu("d\\font.bin", gran);
    Escriu("d\\desti.bin", "old");
    EXPECT_EQ(CopiaFitxer(C("d\\font.bin"), C("d\\desti.bin"), 1), 0);
    EXPECT_EQ(Llegeix("d\\desti.bin"), gran);
    EXPECT_EQ(CopiaFitxer(C("d\\font.bin"), C("d\\nou.bin"), 0), 0);  // any mode copies by streams
    EXPECT_EQ(Llegeix("d\\nou.bin"), gran);
    Escriu("d\\buit.bin", "");
    // nou.bin still holds 1300000 bytes here, so an empty result shows that the old contents are
    // dropped and not just overwritten from the start.
    EXPECT_EQ(CopiaFitxer(C("d\\buit.bin"), C("d\\nou.bin"), 1), 0);
    EXPECT_EQ(Llegeix("d\\nou.bin"), "");
    EXPECT_EQ(Contingut("d"), (std::vector<std::string>{"buit.bin", "desti.bin", "font.bin", "nou.bin"}));
}

TEST_F(ProvaCopies, FailedCopiesLeaveTheOldTarget)
{
    Escriu("d\\font.bin", "new contents");
    Escriu("d\\desti.bin", "old contents");
    ASSERT_EQ(PosaAtributsFitxer(C("d\\desti.bin"), ATRIBUT_NOMES_LECTURA), 0);
    // Answers for the boxes of the three failing copies below; a box outside this list would count
    // as an error in TearDown.
    UsaGuio("quadre IDOK @88\n"
            "quadre IDOK @3\n"
            "quadre IDOK @51\n"
            "quadre IDOK @3\n");
    // The names differ only in case and mean one file. Opening it as a target would empty the
    // source, hence a code of its own, 5, and the check of font.bin further down.
    EXPECT_EQ(CopiaFitxer(C("d\\font.bin"), C("D\\FONT.BIN"), 1), 5);
    EXPECT_EQ(CopiaFitxer(C("d\\cap.bin"), C("d\\desti.bin"), 1), 2);
    EXPECT_EQ(CopiaFitxer(C("d\\font.bin"), C("d\\desti.bin"), 1), 3);  // read-only target
    EXPECT_EQ(Llegeix("d\\desti.bin"), "old contents");
    EXPECT_EQ(Llegeix("d\\font.bin"), "new contents");

    // Back to normal, so that the next failures come from the missing source and not from the
    // read-only attribute.
    ASSERT_EQ(PosaAtributsFitxer(C("d\\desti.bin"), ATRIBUT_NORMAL), 0);
    // The target is neither truncated nor deleted when the source is missing.
    EXPECT_EQ(CopiaFitxerAmbDates(C("d\\desti.bin"), C("d\\cap.bin"), true), 1);
    // CopiaFitxerAmbDates takes the target first and the source second, the reverse of
    // CopiaFitxer. Its last argument makes no difference to this failure.
    EXPECT_EQ(CopiaFitxerAmbDates(C("d\\desti.bin"), C("d\\cap.bin"), false), 1);
    EXPECT_EQ(Llegeix("d\\desti.bin"), "old contents");
    EXPECT_EQ(CopiaFitxerAmbDates(C("d\\desti.bin"), C("d\\DESTI.bin"), true), 2);
    EXPECT_EQ(Contingut("d"), (std::vector<std::string>{"desti.bin", "font.bin"}));
}

TEST_F(ProvaCopies, AFailureHalfWayLeavesTheOldTargetByteForByte)
{
    const std::string vell = Dades(3000);
    // At 700000 bytes the source must cross the 65536 byte limit set in the child, while the old
    // target of 3000 bytes lies well under it.
    Escriu("d\\font.bin", Dades(700000));
    Escriu("d\\desti.bin", vell);
    // Writes stop at 64 KiB: the copy fails in the middle of its contents.
    const int r = EnUnFill(
        [] {
            // By default SIGXFSZ ends the process at the limit. Once it is ignored the write fails
            // with an error instead, and the copy has to deal with it.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{65536, 65536};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] { return CopiaFitxer(C("d\\font.bin"), C("d\\desti.bin"), 1); });
    // 3 comes from the copy itself: EnUnFill gives 99 when the limit could not be set and 100 when
    // the child did not exit normally.
    EXPECT_EQ(r, 3);
    EXPECT_EQ(Llegeix("d\\desti.bin"), vell);
    EXPECT_EQ(Contingut("d"), (std::vector<std::string>{"desti.bin", "font.bin"}));

    // The first limit ended with its child, so this one sets its own. The dated copy reports the
    // same kind of failure as 1, not 3.
    const int amb_dates = EnUnFill(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{65536, 65536};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] { return CopiaFitxerAmbDates(C("d\\desti.bin"), C("d\\font.bin"), true); });
    EXPECT_EQ(amb_dates, 1);
    EXPECT_EQ(Llegeix("d\\desti.bin"), vell);
    EXPECT_EQ(Contingut("d"), (std::vector<std::string>{"desti.bin", "font.bin"}));
}

TEST_F(ProvaCopies, AWritableTargetInAReadOnlyFolderIsRewrittenInPlace)
{
    Escriu("font.bin", "new");
    Escriu("tancat\\desti.bin", "old");
    // Root writes anywhere: the copy runs as nobody in a folder it cannot
    // write, though the target file itself is writable.
    fs::permissions(Arrel(), fs::perms::all);
    fs::permissions(L(""), fs::perms::all);
    fs::permissions(L("font.bin"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(L("tancat\\desti.bin"), fs::perms::all);
    // Read and search without write: files inside can be opened, but no entry can be created,
    // renamed or removed, so a new file cannot be swapped in for the old one.
    fs::permissions(L("tancat"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The group changes first, because once setuid has given up root the process may no longer
    // change its group. A run that is not root stays as it is, since the folder's mode already
    // binds it.
    const int r = EnUnFill(
        [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); },
        [&] { return CopiaFitxer(C("font.bin"), C("tancat\\desti.bin"), 1); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Llegeix("tancat\\desti.bin"), "new");
    EXPECT_EQ(Contingut("tancat"), std::vector<std::string>{"desti.bin"});
    // Gives back the write permission, without which a user other than root could not delete what
    // is inside.
    fs::permissions(L("tancat"), fs::perms::owner_all);
}

TEST_F(ProvaCopies, CopyWithDatesMakesFoldersAndCarriesTimesAndAttributes)
{
    Escriu("font.txt", "abc");
    // A time far in the past cannot be confused with the one a newly written file gets by itself.
    PosaHora("font.txt", 1400000000);
    ASSERT_EQ(PosaAtributsFitxer(C("font.txt"), ATRIBUT_NOMES_LECTURA), 0);
    EXPECT_EQ(CopiaFitxerAmbDates(C("nova\\sub\\copia.txt"), C("font.txt"), true), 0);
    EXPECT_EQ(Llegeix("nova\\sub\\copia.txt"), "abc");
    struct stat st;
    ASSERT_EQ(stat(L("nova\\sub\\copia.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1400000000);
    EXPECT_TRUE(DonaAtributsFitxer(C("nova\\sub\\copia.txt")) & ATRIBUT_NOMES_LECTURA);
    EXPECT_EQ(SonIgualsDataIMidaFitxers(C("font.txt"), C("nova\\sub\\copia.txt"), false), 1);
    // cap.txt was never made: a missing file gives 1 here.
    EXPECT_EQ(CopiaDatesIAtributsFitxer(C("font.txt"), C("cap.txt")), 1);
}

// The copy's times and attributes travel with the new file: a copy waiting
// in a batch has them once it takes its name, and so does one rewritten in
// place in a folder the process may not write.
TEST_F(ProvaCopies, CopyWithDatesCarriesTimesThroughABatchAndAnInPlaceRewrite)
{
    Escriu("font.txt", "abc");
    // The first entry is the access time and the second the modification time. The odd nanoseconds
    // show whether the part below a second is carried too.
    const struct timespec temps[2] = {{1300000000, 5}, {1400000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, L("font.txt").c_str(), temps, 0), 0);
    ASSERT_EQ(PosaAtributsFitxer(C("font.txt"), ATRIBUT_NOMES_LECTURA), 0);
    Escriu("vella.txt", "old");
    {
        // The batch has its own block, and is closed with Tanca before the files are looked at:
        // one name is new, the other replaces a file.
        LotReemplacaments lot;
        EXPECT_EQ(CopiaFitxerAmbDates(C("nova.txt"), C("font.txt"), true), 0);
        EXPECT_EQ(CopiaFitxerAmbDates(C("vella.txt"), C("font.txt"), true), 0);
        EXPECT_EQ(lot.Tanca(), 0);
    }
    for (const char* nom : {"nova.txt", "vella.txt"}) {
        SCOPED_TRACE(nom);
        struct stat st;
        ASSERT_EQ(stat(L(nom).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
        EXPECT_TRUE(DonaAtributsFitxer(C(nom)) & ATRIBUT_NOMES_LECTURA);
        EXPECT_EQ(Llegeix(nom), "abc");
    }

    // Without this the copy would carry the read-only attribute to the target as well; this part
    // is about the times only.
    ASSERT_EQ(PosaAtributsFitxer(C("font.txt"), 0), 0);
    Escriu("tancat\\desti.txt", "old");
    fs::permissions(Arrel(), fs::perms::all);
    fs::permissions(L(""), fs::perms::all);
    fs::permissions(L("font.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The target is the user's own (only its owner may give it times), in a
    // folder the user may not write.
    ASSERT_EQ(geteuid() != 0 || chown(L("tancat\\desti.txt").c_str(), 65534, 65534) == 0, true);
    fs::permissions(L("tancat"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int r = EnUnFill(
        [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); },
        [&] { return CopiaFitxerAmbDates(C("tancat\\desti.txt"), C("font.txt"), false); });
    // Comes before the checks, so that an assertion that ends the test early does not leave the
    // folder closed.
    fs::permissions(L("tancat"), fs::perms::owner_all);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Llegeix("tancat\\desti.txt"), "abc");
    struct stat st;
    ASSERT_EQ(stat(L("tancat\\desti.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

TEST_F(ProvaCopies, ContentCopiesAndAppendsBetweenStreams)
{
    Escriu("a.bin", "0123456789");
    Escriu("b.bin", "xy");
    FILE* a = ObreFitxer(C("a.bin"), "rb");
    FILE* b = ObreFitxer(C("b.bin"), "r+b");
    ASSERT_TRUE(a && b);
    std::fseek(a, 4, SEEK_SET);
    // The append takes the target first and copies the source from its beginning, although it
    // stands at 4: "xy" is followed by all ten digits.
    EXPECT_EQ(AfegeixFitxerAFitxer(b, a, C("b.bin"), C("a.bin")), 0);
    EXPECT_EQ(std::ftell(a), 4);  // the source's place is kept
    std::fclose(b);
    EXPECT_EQ(Llegeix("b.bin"), "xy0123456789");

    FILE* c = ObreFitxer(C("c.bin"), "wb");
    ASSERT_NE(c, nullptr);
    // Here the source comes first and its position counts: from 4 on there are six bytes, which
    // leaves a at 10 and c at 6.
    EXPECT_EQ(CopiaContingutFitxer(a, c, C("a.bin"), C("c.bin"), true), 0);  // from the position on
    // Both streams stand at their ends, whoever did the copying.
    EXPECT_EQ(std::ftell(a), 10);
    EXPECT_EQ(std::ftell(c), 6);
    // Written through the same stream after the copy, the mark lands at offset 6 only if the
    // stream and the file below it agree on the position.
    std::fputs("!", c);
    std::fclose(c);
    std::fclose(a);
    EXPECT_EQ(Llegeix("c.bin"), "456789!");

    // A stream that cannot be written gives 3 and the message with the target's name.
    FILE* r = ObreFitxer(C("a.bin"), "rb");
    // Opened for reading only, so that writing to it fails.
    FILE* w = ObreFitxer(C("c.bin"), "rb");
    UsaGuio("quadre IDOK @40\n");
    EXPECT_EQ(CopiaContingutFitxer(r, w, C("a.bin"), C("c.bin"), true), 3);
    std::fclose(r);
    std::fclose(w);
}

TEST_F(ProvaCopies, TemporaryCopyRestoresTheFileAsItWas)
{
    Escriu("d\\taula.dbf", "original");
    std::string nom_copia;
    FILE* copia = CreaCopiaTemporalFitxer(nom_copia, C("d\\taula.dbf"));
    ASSERT_NE(copia, nullptr);
    EXPECT_TRUE(EsAlDirectoriTemporal(nom_copia));
    // Longer than the original, so a restore that did not shorten the file would leave a tail
    // behind.
    Escriu("d\\taula.dbf", "changed and longer");
    EXPECT_EQ(RestauraFitxerDesDeCopiaTemporal(copia, nom_copia, C("d\\taula.dbf")), 0);
    // A restore that succeeds uses the copy up: the stream is closed to null and the name emptied,
    // and both variables can serve again.
    EXPECT_EQ(copia, nullptr);
    EXPECT_TRUE(nom_copia.empty());
    EXPECT_EQ(Llegeix("d\\taula.dbf"), "original");
    EXPECT_EQ(Contingut("d"), std::vector<std::string>{"taula.dbf"});

    // Discarding.
    copia = CreaCopiaTemporalFitxer(nom_copia, C("d\\taula.dbf"));
    ASSERT_NE(copia, nullptr);
    // Kept apart so that the deleted copy can still be looked for by name after the discard.
    const std::string guardat = nom_copia;
    EXPECT_EQ(EsborraFitxerTemporal(copia, nom_copia), 0);
    EXPECT_EQ(ComprovaAccesFitxer(guardat, 0), -1);
    // With no copy left to discard the result is 9.
    EXPECT_EQ(EsborraFitxerTemporal(copia, nom_copia), 9);

    // No copy: the file did not exist before, so it goes.
    Escriu("d\\nou.dbf", "x");
    EXPECT_EQ(RestauraFitxerDesDeCopiaTemporal(copia, nom_copia, C("d\\nou.dbf")), 0);
    EXPECT_FALSE(fs::exists(L("d\\nou.dbf")));
    // Repeating it when the file is already gone still gives 0.
    EXPECT_EQ(RestauraFitxerDesDeCopiaTemporal(copia, nom_copia, C("d\\nou.dbf")), 0);

    EXPECT_EQ(CreaCopiaTemporalFitxer(nom_copia, C("d\\cap.dbf")), nullptr);
    EXPECT_TRUE(nom_copia.empty());
}

TEST_F(ProvaCopies, AFailedRestoreKeepsBothTheFileAndTheCopy)
{
    Escriu("d\\taula.dbf", "original");
    std::string nom_copia;
    FILE* copia = CreaCopiaTemporalFitxer(nom_copia, C("d\\taula.dbf"));
    ASSERT_NE(copia, nullptr);
    Escriu("d\\taula.dbf", "current");
    ASSERT_EQ(PosaAtributsFitxer(C("d\\taula.dbf"), ATRIBUT_NOMES_LECTURA), 0);
    // The read-only attribute makes the restore fail with 2. The name must survive this, as it is
    // the only way back to the original contents.
    EXPECT_EQ(RestauraFitxerDesDeCopiaTemporal(copia, nom_copia, C("d\\taula.dbf")), 2);
    EXPECT_EQ(Llegeix("d\\taula.dbf"), "current");
    ASSERT_FALSE(nom_copia.empty());
    EXPECT_EQ(*LlegeixFitxerSencer(nom_copia, false), "original");

    // Called again (the copy known by name only), it restores.
    ASSERT_EQ(PosaAtributsFitxer(C("d\\taula.dbf"), ATRIBUT_NORMAL), 0);
    EXPECT_EQ(RestauraFitxerDesDeCopiaTemporal(copia, nom_copia, C("d\\taula.dbf")), 0);
    EXPECT_EQ(Llegeix("d\\taula.dbf"), "original");

    // The copy has gone missing: the file stays as it is.
    copia = CreaCopiaTemporalFitxer(nom_copia, C("d\\taula.dbf"));
    ASSERT_NE(copia, nullptr);
    Escriu("d\\taula.dbf", "current");
    // Deletes the copy behind the back of the open stream, while nom_copia still names it.
    ASSERT_EQ(EsborraFitxer(nom_copia), 0);
    // A name whose file is missing gives 3 and is not taken for "no copy", which would have
    // deleted taula.dbf.
    EXPECT_EQ(RestauraFitxerDesDeCopiaTemporal(copia, nom_copia, C("d\\taula.dbf")), 3);
    EXPECT_EQ(Llegeix("d\\taula.dbf"), "current");
    EXPECT_EQ(Contingut("d"), std::vector<std::string>{"taula.dbf"});
}

TEST_F(ProvaCopies, SizeOfAnOpenFile)
{
    Escriu("f.bin", "0123456789");
    FILE* f = ObreFitxer(C("f.bin"), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 8, SEEK_SET);
    // Shrinking to 5 with the position at 8 moves the position to the last byte, 5 - 1 = 4;
    // growing to 7 afterwards leaves it there.
    EXPECT_EQ(CanviaMidaFitxerObert(f, 5), 0);
    EXPECT_EQ(std::ftell(f), 4);
    EXPECT_EQ(CanviaMidaFitxerObert(f, 7), 0);
    EXPECT_EQ(std::ftell(f), 4);
    EXPECT_EQ(CanviaMidaFitxerObert(f, -1), -1);
    // At size 0 there is no last byte, so the position becomes 0 and not -1.
    EXPECT_EQ(CanviaMidaFitxerObert(f, 0), 0);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
    EXPECT_EQ(Llegeix("f.bin"), "");
}

TEST_F(ProvaCopies, MovingContentsInsideAFile)
{
    // The bytes from font to the end move to desti. A position at or after font moves with them
    // (15 + 3 - 8 = 10), one between the two offsets falls back to desti (5 gives 3), and one
    // before both stays.
    struct Cas {
        const char* descripcio;
        size_t mida;
        int64_t desti, font, posicio;
        int64_t posicio_esperada;
    };
    // Source and target ranges overlap in each case, so the order of copying matters: moving
    // towards the end from the front would overwrite bytes not yet read.
    const Cas casos[] = {
        {"towards the start", 20, 3, 8, 15, 10},
        {"towards the end", 20, 8, 3, 15, 20},
        {"position between, towards the start", 20, 3, 8, 5, 3},
        {"position before both", 20, 8, 3, 1, 1},
        {"many blocks towards the start", 200000, 10, 70000, 199999, 130009},
        {"many blocks towards the end", 200000, 70000, 10, 0, 0},
        {"a remainder towards the end", 140000, 65536, 1, 2, 65537},
    };
    for (const Cas& cas : casos) {
        const std::string abans = Dades(cas.mida);
        Escriu("m.bin", abans);
        FILE* f = ObreFitxer(C("m.bin"), "r+b");
        ASSERT_NE(f, nullptr);
        fseeko(f, cas.posicio, SEEK_SET);
        EXPECT_EQ(DesplacaContingutFitxer(f, cas.desti, cas.font, C("m.bin")), 0) << cas.descripcio;
        EXPECT_EQ(ftello(f), cas.posicio_esperada) << cas.descripcio;
        std::fclose(f);
        // Moving towards the end leaves the bytes between the offsets as they were.
        const std::string esperat = abans.substr(0, cas.desti) + abans.substr(cas.font);
        EXPECT_EQ(Llegeix("m.bin").size(), cas.mida + cas.desti - cas.font) << cas.descripcio;
        EXPECT_TRUE(Llegeix("m.bin") == esperat) << cas.descripcio;
    }

    Escriu("m.bin", "0123");
    FILE* f = ObreFitxer(C("m.bin"), "r+b");
    EXPECT_EQ(DesplacaContingutFitxer(f, 2, 9, C("m.bin")), 0);  // shorter than the source offset
    EXPECT_EQ(DesplacaContingutFitxer(f, 6, 9, C("m.bin")), 0);  // extended to the target offset only
    EXPECT_EQ(DesplacaContingutFitxer(f, 1, 1, C("m.bin")), 0);
    std::fclose(f);
    // The length is given because the literal holds null bytes, at which a plain conversion would
    // stop. That "23" is still there shows the first call did not cut the file at 2.
    EXPECT_EQ(Llegeix("m.bin"), std::string("0123\0\0", 6));
}

}  // namespace
