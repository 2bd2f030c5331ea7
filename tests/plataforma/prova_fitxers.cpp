#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

class Fitxers : public SistemaProva {
protected:
    fs::path C(const std::string& relatiu) const { return Arrel() / "drive_c" / relatiu; }

    static std::vector<std::string> Llista(const std::string& nom)
    {
        std::vector<EntradaDirectoriPlataforma> entrades;
        EXPECT_EQ(LlistaDirectoriPlataforma(nom, entrades), 0) << nom;
        std::vector<std::string> r;
        for (const auto& e : entrades)
            r.push_back(e.nom);
        return r;
    }

    static std::vector<std::string> Cerca(const std::string& patro)
    {
        std::vector<EntradaDirectoriPlataforma> entrades;
        EXPECT_EQ(CercaFitxersPlataforma(patro, entrades), 0) << patro;
        std::vector<std::string> r;
        for (const auto& e : entrades)
            r.push_back(e.nom);
        return r;
    }

    static bool Escriu(const std::string& nom, const std::string& text, const char* mode = "wb")
    {
        FILE* f = ObreFitxerPlataforma(nom, mode);
        if (!f)
            return false;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        return std::fclose(f) == 0 && ok;
    }
};

TEST_F(Fitxers, OpeningCreatesNoTwinsAndAccentsReachTheDiskInUtf8)
{
    ASSERT_EQ(CreaDirectoriPlataforma("c:\\Dades"), 0);
    EXPECT_EQ(CreaDirectoriPlataforma("C:\\DADES"), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(Escriu("c:\\dades\\a.txt", "primer\n", "wt"));
    ASSERT_TRUE(Escriu("C:/DADES/A.TXT", "segon\n"));
    EXPECT_EQ(Llista("c:\\dades"), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(LlegeixFitxer(C("Dades/a.txt")), "segon\n");

    const std::string accentuat = "c:\\Dades\\Caf\xe9 \x80 \xc0.txt";
    ASSERT_TRUE(Escriu(accentuat, "x"));
    EXPECT_TRUE(fs::exists(C("Dades/Caf\xc3\xa9 \xe2\x82\xac \xc3\x80.txt")));
    EXPECT_EQ(Llista("c:\\dades"), (std::vector<std::string>{"a.txt", "Caf\xe9 \x80 \xc0.txt"}));
    EXPECT_TRUE(ExisteixFitxerPlataforma("c:\\DADES\\CAF\xc9 \x80 \xe0.TXT"));

    // A folder does not open as a file; a name on no drive opens nothing.
    errno = 0;
    EXPECT_EQ(ObreFitxerPlataforma("c:\\dades", "rb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ObreFitxerPlataforma("q:\\x.txt", "wb"), nullptr);
    EXPECT_EQ(ObreFitxerPlataforma("c:\\falta\\x.txt", "wb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// A whole file comes back byte for byte whatever its size, including files
// of the kernel's own that say they are empty; a folder or a missing file
// does not open.
TEST_F(Fitxers, WholeFilesAreReadToTheirEnd)
{
    ASSERT_EQ(CreaDirectoriPlataforma("c:\\d"), 0);
    for (const size_t mida : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{200001}}) {
        std::string dades(mida, '\0');
        for (size_t i = 0; i < mida; ++i)
            dades[i] = static_cast<char>(i * 131 + i / 7);
        ASSERT_TRUE(Escriu("c:\\d\\f.bin", dades));
        std::string llegit = "brut";
        EXPECT_EQ(LlegeixFitxerPlataforma("C:\\D\\F.BIN", llegit), 0) << mida;
        EXPECT_EQ(llegit, dades) << mida;
    }
    std::string proc;
    ASSERT_EQ(LlegeixFitxerPlataforma(NomLinuxAPrograma("/proc/self/status"), proc), 0);
    EXPECT_NE(proc.find("\nPid:"), std::string::npos);
    EXPECT_EQ(LlegeixFitxerPlataforma("c:\\d", proc), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(LlegeixFitxerPlataforma("c:\\d\\cap.bin", proc), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Fitxers, ExclusiveCreationRenameAndRemoval)
{
    ASSERT_EQ(CreaDirectoriPlataforma("c:\\d"), 0);
    EXPECT_EQ(CreaFitxerExclusiuPlataforma("c:\\d\\nou.txt"), 0);
    EXPECT_EQ(CreaFitxerExclusiuPlataforma("c:\\D\\NOU.TXT"), 1);
    EXPECT_EQ(CreaFitxerExclusiuPlataforma("c:\\falta\\nou.txt"), -1);

    // A change of case renames; another file of the name is replaced, never twinned.
    ASSERT_EQ(ReanomenaFitxerPlataforma("c:\\d\\nou.txt", "c:\\d\\Nou.TXT"), 0);
    EXPECT_EQ(Llista("c:\\d"), std::vector<std::string>{"Nou.TXT"});
    ASSERT_TRUE(Escriu("c:\\d\\b.tmp", "nou contingut"));
    ASSERT_EQ(ReanomenaFitxerPlataforma("c:\\d\\b.tmp", "c:\\D\\nou.txt"), 0);
    EXPECT_EQ(Llista("c:\\d"), std::vector<std::string>{"Nou.TXT"});
    EXPECT_EQ(LlegeixFitxer(C("d/Nou.TXT")), "nou contingut");
    EXPECT_EQ(ReanomenaFitxerPlataforma("c:\\d\\falta", "c:\\d\\x"), -1);

    EXPECT_EQ(EliminaDirectoriPlataforma("c:\\d"), -1);  // not empty
    EXPECT_EQ(EliminaFitxerPlataforma("c:\\d"), -1);      // a folder
    EXPECT_EQ(EliminaFitxerPlataforma("C:\\D\\NOU.txt"), 0);
    EXPECT_EQ(EliminaFitxerPlataforma("C:\\D\\NOU.txt"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(EliminaDirectoriPlataforma("c:\\D"), 0);
    EXPECT_FALSE(fs::exists(C("d")));
}

TEST_F(Fitxers, StatusAndTimes)
{
    ASSERT_TRUE(Escriu("c:\\f.dat", std::string(1234, 'x')));
    ASSERT_EQ(PosaDataModificacioPlataforma("c:\\F.DAT", 1000000000), 0);
    EstatFitxerPlataforma e;
    ASSERT_EQ(EstatFitxer("c:\\f.dat", e), 0);
    EXPECT_FALSE(e.es_directori);
    EXPECT_EQ(e.mida, 1234u);
    EXPECT_EQ(e.modificacio, 1000000000);
    EXPECT_EQ(e.modificacio_ns, 0);
    EXPECT_EQ(e.atributs, ATRIBUT_NORMAL);

    const std::timespec acces{1100000000, 250}, modificacio{1200000000, 123456789};
    ASSERT_EQ(PosaDatesFitxerPlataforma("c:\\f.dat", &acces, &modificacio), 0);
    ASSERT_EQ(PosaDatesFitxerPlataforma("c:\\f.dat", nullptr, nullptr), 0);
    ASSERT_EQ(EstatFitxer("c:\\f.dat", e), 0);
    EXPECT_EQ(e.acces, 1100000000);
    EXPECT_EQ(e.acces_ns, 250);
    EXPECT_EQ(e.modificacio, 1200000000);
    EXPECT_EQ(e.modificacio_ns, 123456789);

    EstatFitxerPlataforma d;
    ASSERT_EQ(EstatFitxer("c:\\", d), 0);
    EXPECT_TRUE(d.es_directori);
    EXPECT_EQ(d.atributs, ATRIBUT_DIRECTORI);
    EXPECT_EQ(EstatFitxer("c:\\falta", d), -1);

    // The same file by two names: a link is the same file, a copy is not.
    fs::create_hard_link(C("f.dat"), C("enllac.dat"));
    fs::copy_file(C("f.dat"), C("copia.dat"));
    EXPECT_TRUE(EsMateixFitxerPlataforma("c:\\F.dat", "c:\\enllac.DAT"));
    EXPECT_FALSE(EsMateixFitxerPlataforma("c:\\f.dat", "c:\\copia.dat"));
    EXPECT_FALSE(EsMateixFitxerPlataforma("c:\\f.dat", "c:\\falta"));
}

TEST_F(Fitxers, ReadOnlyIsTheWriteBitsAndHoldsAsOnWindows)
{
    ASSERT_TRUE(Escriu("c:\\r.txt", "original"));
    ASSERT_TRUE(Escriu("c:\\altre.txt", "altre"));
    ASSERT_EQ(PosaAtributsPlataforma("c:\\R.TXT", ATRIBUT_NOMES_LECTURA), 0);
    const fs::perms escriptura = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    EXPECT_EQ(fs::status(C("r.txt")).permissions() & escriptura, fs::perms::none);
    EstatFitxerPlataforma e;
    ASSERT_EQ(EstatFitxer("c:\\r.txt", e), 0);
    EXPECT_EQ(e.atributs, ATRIBUT_NOMES_LECTURA);

    // Nothing writes it, whoever runs the program.
    EXPECT_EQ(AccesFitxerPlataforma("c:\\r.txt", 2), -1);
    EXPECT_EQ(AccesFitxerPlataforma("c:\\r.txt", 4), 0);
    EXPECT_EQ(ObreFitxerPlataforma("c:\\r.txt", "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ObreFitxerPlataforma("c:\\r.txt", "ab"), nullptr);
    EXPECT_EQ(EliminaFitxerPlataforma("c:\\r.txt"), -1);
    EXPECT_EQ(ReanomenaFitxerPlataforma("c:\\altre.txt", "c:\\r.txt"), -1);
    EXPECT_EQ(PosaDataModificacioPlataforma("c:\\r.txt", 1000000000), -1);
    FILE* f = ObreFitxerPlataforma("c:\\r.txt", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(LlegeixFitxer(C("r.txt")), "original");

    ASSERT_EQ(PosaAtributsPlataforma("c:\\r.txt", ATRIBUT_NORMAL), 0);
    EXPECT_EQ(AccesFitxerPlataforma("c:\\r.txt", 6), 0);
    EXPECT_NE(fs::status(C("r.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(EliminaFitxerPlataforma("c:\\r.txt"), 0);
    EXPECT_EQ(AccesFitxerPlataforma("c:\\r.txt", 0), -1);
}

TEST_F(Fitxers, HiddenSystemAndArchiveLiveInAnExtendedAttribute)
{
    ASSERT_TRUE(Escriu("c:\\h.txt", "x"));
    ASSERT_EQ(CreaDirectoriPlataforma("c:\\carpeta"), 0);
    const std::string h = C("h.txt").string();
    const bool admet = setxattr(h.c_str(), "user.orvalis.prova", "1", 1, 0) == 0;
    if (admet)
        removexattr(h.c_str(), "user.orvalis.prova");

    const unsigned tots = ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | ATRIBUT_ARXIU | ATRIBUT_NOMES_LECTURA;
    ASSERT_EQ(PosaAtributsPlataforma("c:\\h.txt", tots), 0);
    ASSERT_EQ(PosaAtributsPlataforma("c:\\carpeta", ATRIBUT_AMAGAT | ATRIBUT_NOMES_LECTURA), 0);
    EstatFitxerPlataforma e, d;
    ASSERT_EQ(EstatFitxer("c:\\h.txt", e), 0);
    ASSERT_EQ(EstatFitxer("c:\\carpeta", d), 0);
    if (!admet) {
        // Without extended attributes only read-only is kept, and nothing fails.
        EXPECT_EQ(e.atributs, ATRIBUT_NOMES_LECTURA);
        EXPECT_EQ(d.atributs, ATRIBUT_DIRECTORI);
        return;
    }
    EXPECT_EQ(e.atributs, tots);
    EXPECT_EQ(d.atributs, ATRIBUT_DIRECTORI | ATRIBUT_AMAGAT | ATRIBUT_NOMES_LECTURA);

    // A read-only folder still takes new files, as on Windows, but is not removed.
    EXPECT_TRUE(Escriu("c:\\carpeta\\dins.txt", "x"));
    EXPECT_EQ(EliminaFitxerPlataforma("c:\\carpeta\\dins.txt"), 0);
    EXPECT_EQ(EliminaDirectoriPlataforma("c:\\carpeta"), -1);
    EXPECT_EQ(AccesFitxerPlataforma("c:\\carpeta", 2), -1);

    // What an outside reader sees.
    const auto valor = Executa({"getfattr", "--only-values", "-n", "user.orvalis.atributs", h});
    if (valor)
        EXPECT_EQ(*valor, std::to_string(ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | ATRIBUT_ARXIU));
    else if (EnCI())
        ADD_FAILURE() << "getfattr missing";

    // Clearing them leaves no attribute behind.
    ASSERT_EQ(PosaAtributsPlataforma("c:\\h.txt", 0), 0);
    ASSERT_EQ(PosaAtributsPlataforma("c:\\carpeta", ATRIBUT_DIRECTORI), 0);
    ASSERT_EQ(EstatFitxer("c:\\h.txt", e), 0);
    EXPECT_EQ(e.atributs, ATRIBUT_NORMAL);
    EXPECT_EQ(getxattr(h.c_str(), "user.orvalis.atributs", nullptr, 0), -1);
    EXPECT_EQ(EliminaDirectoriPlataforma("c:\\carpeta"), 0);
}

TEST_F(Fitxers, ListingAndSearchFollowWindows)
{
    for (const char* nom : {"b.txt", "A.TXT", "c.dat", "noext", "ab.txt.bak", "\xc3\x89s.txt"})
        EscriuFitxer(fs::path("drive_c/cerca") / nom, "");
    fs::create_directories(C("cerca/Sub"));
    EXPECT_EQ(Llista("c:\\CERCA"),
              (std::vector<std::string>{"A.TXT", "ab.txt.bak", "b.txt", "c.dat", "noext", "Sub", "\xc9s.txt"}));
    std::vector<EntradaDirectoriPlataforma> entrades;
    EXPECT_EQ(LlistaDirectoriPlataforma("c:\\falta", entrades), -1);

    const struct {
        std::string patro;
        std::vector<std::string> noms;
    } casos[] = {
        {"c:\\cerca\\*.*", {"A.TXT", "ab.txt.bak", "b.txt", "c.dat", "noext", "Sub", "\xc9s.txt"}},
        {"c:\\cerca\\*.txt", {"A.TXT", "b.txt", "\xc9s.txt"}},
        {"c:\\cerca\\?.TXT", {"A.TXT", "b.txt"}},
        {"c:\\cerca\\\xe9*", {"\xc9s.txt"}},
        {"c:\\cerca\\a*", {"A.TXT", "ab.txt.bak"}},
        {"c:\\cerca\\*.", {"noext", "Sub"}},
        {"c:\\cerca\\noext.*", {"noext"}},
        {"c:\\cerca\\*b*.*", {"ab.txt.bak", "b.txt", "Sub"}},
        {"c:\\cerca\\*.x", {}},
        {"c:\\CERCA\\a.txt", {"A.TXT"}},  // spelt as on disk
        {"c:\\cerca\\falta.txt", {}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Cerca(c.patro), c.noms) << c.patro;
    EXPECT_EQ(CercaFitxersPlataforma("c:\\falta\\*.*", entrades), -1);
    EXPECT_EQ(CercaFitxersPlataforma("c:\\falta\\f.txt", entrades), -1);

    // Relative patterns search the current folder.
    ASSERT_EQ(CanviaDirectoriActualPlataforma("c:\\cerca\\sub"), 0);
    EXPECT_EQ(Cerca("..\\c.*"), std::vector<std::string>{"c.dat"});
    EXPECT_EQ(Cerca("c:..\\n*"), std::vector<std::string>{"noext"});
}

TEST_F(Fitxers, ProgramPathAndTemporaryFolder)
{
    const std::string programa = DonaCamiProgramaPlataforma();
    const std::string nom = "\\proves_plataforma.exe";
    ASSERT_GE(programa.size(), nom.size());
    EXPECT_EQ(programa.substr(programa.size() - nom.size()), nom);
    EXPECT_EQ(NomProgramaALinux(programa), fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(Cerca(programa), std::vector<std::string>{"proves_plataforma.exe"});

    const std::string temporal = DonaDirectoriTemporalPlataforma();
    ASSERT_FALSE(temporal.empty());
    EXPECT_EQ(temporal.back(), '\\');
    EXPECT_EQ(NomProgramaALinux(temporal), DonaDirectoriTemporalPrivat());
    ASSERT_TRUE(Escriu(temporal + "t.tmp", "x"));
    EXPECT_TRUE(fs::exists(DonaDirectoriTemporalPrivat() + "/t.tmp"));
}

// The free space a name answers is its file system's, found through the folder
// of the name that exists; sistema.ini may fix a drive's figure.
TEST_F(Fitxers, FreeSpaceOfAFolderNotMadeYet)
{
    DonaArrelSistema();
    fs::create_directories(Arrel() / "drive_c");
    const auto disc = static_cast<int64_t>(fs::space(Arrel() / "drive_c").available);
    const int64_t lliure = DonaEspaiLliurePlataforma("c:\\absent\\encara\\menys");
    EXPECT_GE(lliure, 0);
    EXPECT_LT(std::llabs(lliure - disc), int64_t{64} << 20) << lliure << " " << disc;
    EXPECT_EQ(DonaEspaiLliurePlataforma("q:\\sense\\unitat"), -1);

    EscriuSistemaIni(LlegeixFitxer(Arrel() / "sistema.ini") + "\n[EspaiLliure]\nC=12345\n");
    EXPECT_EQ(DonaEspaiLliurePlataforma("c:\\absent"), 12345);
    EXPECT_NE(DonaEspaiLliurePlataforma("z:\\tmp"), 12345);
}


// What stands at a name decides whether it is read: only a regular file,
// reached through no link or one of the running user's own; a pipe is
// refused at once (nothing writes to it: a wait would be for ever), a device
// too (/dev/zero would be read without end), and a link another user made
// is not followed, to read, to write, nor to set times or attributes.
struct CasEntrada {
    const char* nom;
    // Makes the entry at c:\d\x (dins: the folder, as a Linux path).
    void (*prepara)(const fs::path& dins);
    int comprovacio;  // ComprovaFitxerRegularPlataforma
    int error;        // errno of a read that fails (0: it reads)
    int error_obertura;  // errno of ObreFitxerPlataforma "rb" (0: it opens)
    const char* contingut;  // what a read gives
};
void PrintTo(const CasEntrada& c, std::ostream* sortida) { *sortida << c.nom; }

void EscriuLinux(const fs::path& cami, const std::string& text)
{
    std::ofstream f(cami, std::ios::binary);
    f << text;
}
// A link owned by another user (nobody), as one made in a folder that user may write.
void EnllacAlie(const fs::path& desti, const fs::path& enllac)
{
    fs::create_symlink(desti, enllac);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(lchown(enllac.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

// The folder given to another user (nobody), as that user's own folder.
void CarpetaAliena(const fs::path& carpeta)
{
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(carpeta.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

class EntradesFitxers : public Fitxers, public ::testing::WithParamInterface<CasEntrada> {};

// Runs f; should it wait on the pipe at dins/x, the pipe is given a writer
// that leaves at once, so that the test fails rather than hangs.
void SenseEsperar(const fs::path& cami, const std::function<void()>& f)
{
    auto fet = std::async(std::launch::async, f);
    if (fet.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return fet.get();
    ADD_FAILURE() << "waited on " << cami;
    while (fet.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = open(cami.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }
}

TEST_P(EntradesFitxers, OnlyARegularFileIsReadAndOnlyTheUsersOwnLinkFollowed)
{
    const CasEntrada& cas = GetParam();
    ASSERT_EQ(geteuid(), 0u) << "a link of another user's needs root to make (CI runs as root)";
    ASSERT_EQ(CreaDirectoriPlataforma("c:\\d"), 0);
    const fs::path dins = C("d");
    EscriuLinux(dins / "secret", "secret");
    ASSERT_EQ(chmod((dins / "secret").c_str(), 0600), 0);
    cas.prepara(dins);
    const fs::path x = dins / "x";

    EXPECT_EQ(ComprovaFitxerRegularPlataforma("c:\\d\\x"), cas.comprovacio);
    SenseEsperar(x, [&] {
        std::string llegit = "brut";
        errno = 0;
        const int r = LlegeixFitxerPlataforma("c:\\d\\x", llegit);
        EXPECT_EQ(r, cas.error ? -1 : 0);
        EXPECT_EQ(cas.error ? errno : 0, cas.error);
        EXPECT_EQ(llegit, cas.contingut);
    });
    SenseEsperar(x, [&] {
        errno = 0;
        FILE* f = ObreFitxerPlataforma("c:\\d\\x", "rb");
        EXPECT_EQ(f != nullptr, cas.error_obertura == 0);
        if (f)
            std::fclose(f);
        else
            EXPECT_EQ(errno, cas.error_obertura);
    });
    // Nothing is written nor changed through a link another user made.
    if (cas.error == ERROR_ENLLAC_ALIE) {
        SenseEsperar(x, [&] {
            EXPECT_EQ(ObreFitxerPlataforma("c:\\d\\x", "wb"), nullptr);
            EXPECT_EQ(ObreFitxerPlataforma("c:\\d\\x", "ab"), nullptr);
            EXPECT_EQ(PosaAtributsPlataforma("c:\\d\\x", ATRIBUT_NOMES_LECTURA), -1);
            EXPECT_EQ(PosaDataModificacioPlataforma("c:\\d\\x", 1000000000), -1);
        });
        struct stat st {};
        ASSERT_EQ(stat((dins / "secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_NE(st.st_mtime, 1000000000);
        EXPECT_EQ(LlegeixFitxer(dins / "secret"), "secret");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EntradesFitxers,
    ::testing::Values(
        CasEntrada{"RegularFile", [](const fs::path& d) { EscriuLinux(d / "x", "dades"); }, 0, 0, 0, "dades"},
        CasEntrada{"Missing", [](const fs::path&) {}, 1, ENOENT, ENOENT, ""},
        CasEntrada{"Pipe", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "x").c_str(), 0666), 0); }, -1,
                   ERROR_FITXER_NO_REGULAR, ERROR_FITXER_NO_REGULAR, ""},
        CasEntrada{"OwnLinkToDevZero", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "x"); }, -1,
                   ERROR_FITXER_NO_REGULAR, ERROR_FITXER_NO_REGULAR, ""},
        CasEntrada{"Folder", [](const fs::path& d) { fs::create_directory(d / "x"); }, -1, EACCES, EACCES, ""},
        CasEntrada{"OwnLinkToAFile", [](const fs::path& d) { fs::create_symlink(d / "secret", d / "x"); }, 0, 0, 0,
                   "secret"},
        CasEntrada{"OwnLinkToNothing", [](const fs::path& d) { fs::create_symlink(d / "cap", d / "x"); }, 1,
                   ENOENT, ENOENT, ""},
        CasEntrada{"ForeignLinkToAFile", [](const fs::path& d) { EnllacAlie(d / "secret", d / "x"); }, -1,
                   ERROR_ENLLAC_ALIE, ERROR_ENLLAC_ALIE, ""},
        CasEntrada{"ForeignLinkToNothing", [](const fs::path& d) { EnllacAlie(d / "cap", d / "x"); }, -1,
                   ERROR_ENLLAC_ALIE, ERROR_ENLLAC_ALIE, ""},
        // In a folder another user owns no link is followed, whoever owns it:
        // that user may have moved there a link root left elsewhere.
        CasEntrada{"OwnLinkInAnotherUsersFolder",
                   [](const fs::path& d) {
                       fs::create_symlink(d / "secret", d / "x");
                       CarpetaAliena(d);
                   },
                   -1, ERROR_ENLLAC_ALIE, ERROR_ENLLAC_ALIE, ""},
        // A link followed leads to a name looked at the same way: another
        // user's link there is not followed.
        CasEntrada{"OwnLinkToAForeignLink",
                   [](const fs::path& d) {
                       EnllacAlie(d / "secret", d / "y");
                       fs::create_symlink("y", d / "x");
                   },
                   -1, ERROR_ENLLAC_ALIE, ERROR_ENLLAC_ALIE, ""}),
    [](const ::testing::TestParamInfo<CasEntrada>& i) { return std::string(i.param.nom); });

}  // namespace
