// The one file-replacement routine, case by case, as an ordinary user: each
// case runs in a child process that drops to "nobody" when the tests run as
// root (as CI does, and root passes every permission check).
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/prova_enllacos_durs_comu.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

// Fitxer writes these bytes, and the cases that must change nothing compare against them.
const std::string VELL = "contingut vell\r\n";
// A file name as long as a name may be: 'a' and 127 two-byte characters.
const std::string NOM_255_BYTES = [] {
    std::string nom = "a";
    // 1 + 127 * 2 = 255 bytes, though only 128 characters: a limit counted in characters would let
    // a longer name through.
    for (int i = 0; i < 127; ++i)
        nom += "\xC3\xA9";
    return nom;
}();
const std::string NOU = "contingut nou, ben diferent\r\n";

// A file that cannot be opened reads as "", so a comparison with VELL or NOU also tells when the
// file is gone.
std::string Llegeix(const fs::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Escriu(const fs::path& cami, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a caller changes its owner or mode.
    std::ofstream(cami, std::ios::binary) << text;
}

// What a case finds wrong, "" when nothing; built up by the checks below.
struct Informe {
    std::string text;
    // Notes the failure and goes on. The checks run in a forked child, where a failed EXPECT would
    // be recorded in the child's copy of the test state and lost; plain text can be sent to the
    // parent.
    void Espera(bool condicio, const std::string& que)
    {
        if (!condicio)
            text += que + "\n";
    }
};

// Names the folder's entries other than the expected ones (a temporary file
// left behind).
std::string Sobrants(const fs::path& carpeta, const std::vector<std::string>& esperats)
{
    // Reports extra names only; an expected file that is absent has to be caught by another check.
    std::string r;
    for (const auto& e : fs::directory_iterator(carpeta)) {
        const std::string nom = e.path().filename().string();
        if (std::find(esperats.begin(), esperats.end(), nom) == esperats.end())
            r += nom + " ";
    }
    return r;
}

// Prepares files with the rights of the test run and runs the checks as an ordinary user. In a
// root run that user is nobody, otherwise it is whoever runs the tests, and the cases that need
// foreign owners or mounts are then skipped with a reason.
class Reemplacament : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        root_ = geteuid() == 0;
        if (root_) {
            // getpwnam returns a buffer of the library's own, so the two numbers are copied out at
            // once.
            const passwd* p = getpwnam("nobody");
            ASSERT_NE(p, nullptr);
            usuari_ = p->pw_uid;
            grup_ = p->pw_gid;
        } else {
            usuari_ = geteuid();
            grup_ = getegid();
        }
        // The user of the cases reaches the root and owns the private
        // temporary folder (made here, before any child).
        fs::permissions(Arrel(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                     fs::perms::group_read | fs::perms::others_read);
        privat_ = DonaDirectoriTemporalPrivat();
        ASSERT_FALSE(privat_.empty());
        ASSERT_EQ(chown(privat_.c_str(), usuari_, grup_), 0);
        NomProgramaALinux("Z:\\");  // the system settings are read before any child
    }

    void TearDown() override
    {
        // Mounts go before the base class tears down its part; MNT_DETACH takes them off the tree
        // even when something still holds them open.
        for (const fs::path& m : muntatges_)
            umount2(m.c_str(), MNT_DETACH);
        // Undoes the change of owner made in SetUp, which only a root run needs.
        if (root_)
            chown(privat_.c_str(), 0, 0);
        SistemaProva::TearDown();
    }

    // A folder of the cases' user under the root.
    fs::path Carpeta(const std::string& nom, mode_t mode = 0755) const
    {
        const fs::path c = Arrel() / nom;
        fs::create_directories(c);
        EXPECT_EQ(chown(c.c_str(), usuari_, grup_), 0);
        // The mode is set explicitly because the umask may have cut the one the folder was created
        // with.
        EXPECT_EQ(chmod(c.c_str(), mode), 0);
        return c;
    }

    // A file with the old contents, its owner (the cases' user when none is
    // given) and mode.
    void Fitxer(const fs::path& cami, mode_t mode, uid_t propietari = static_cast<uid_t>(-1),
                gid_t grup = static_cast<gid_t>(-1)) const
    {
        // The order matters: chown can clear the set-user-ID and set-group-ID bits, so the mode
        // comes last. With the two swapped, a file asked for as 04755 could end up as 0755.
        Escriu(cami, VELL);
        EXPECT_EQ(chown(cami.c_str(), propietari == static_cast<uid_t>(-1) ? usuari_ : propietari,
                        grup == static_cast<gid_t>(-1) ? grup_ : grup),
                  0);
        EXPECT_EQ(chmod(cami.c_str(), mode), 0);
    }

    // A small tmpfs of the cases' user, filled but for `lliure` bytes; "" or
    // why it cannot be made.
    std::string MuntaPle(const fs::path& carpeta)
    {
        if (!root_)
            return "mounting a small tmpfs needs root";
        fs::create_directories(carpeta);
        // The mount covers the folder, so files for the case have to be made after it.
        if (mount("tmpfs", carpeta.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            return std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
        // Noted before the chown below, so that TearDown unmounts it even if that fails.
        muntatges_.push_back(carpeta);
        if (chown(carpeta.c_str(), usuari_, grup_) != 0)
            return "the tmpfs cannot be given to the user";
        return "";
    }

    // Fills the file system until a write fails. A file the case needs must be made before this
    // call, as no room is left afterwards.
    static void Omple(const fs::path& carpeta)
    {
        FILE* f = std::fopen((carpeta / "ple").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string bloc(4096, 'x');
        // fwrite alone may only reach the stdio buffer; flushing after each block brings the
        // disk-full error out here and ends the loop.
        while (std::fwrite(bloc.data(), 1, bloc.size(), f) == bloc.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }

    // Runs the check in a child as the cases' user; its report, or why the
    // child failed.
    std::string ComAUsuari(const std::function<std::string()>& cas) const
    {
        // The pipe carries the child's report: the child's memory is a copy, so the parent sees
        // nothing else of what the case found.
        int tub[2];
        if (pipe(tub) != 0)
            return "no pipe";
        const pid_t fill = fork();
        if (fill < 0)
            return "no fork";
        if (fill == 0) {
            close(tub[0]);
            std::string r;
            // Groups go first, the user last: once the process is no longer root it may not change
            // its groups. Setting the real, effective and saved numbers together leaves no way
            // back to root.
            if (root_ && (setgroups(0, nullptr) != 0 || setresgid(grup_, grup_, grup_) != 0 ||
                          setresuid(usuari_, usuari_, usuari_) != 0))
                r = "cannot become the user";
            else
                r = cas();
            if (!r.empty() && write(tub[1], r.data(), r.size()) < 0)
                _exit(2);
            // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
            // which would otherwise run or print twice.
            _exit(0);
        }
        // While the parent held its own writing end open, the read below would never see the end
        // of the data.
        close(tub[1]);
        std::string r;
        char bloc[512];
        // Reads to the end before waiting: a child with a report larger than the pipe holds would
        // block on its write, and waiting first would hang both.
        for (ssize_t n; (n = read(tub[0], bloc, sizeof bloc)) > 0;)
            r.append(bloc, static_cast<size_t>(n));
        close(tub[0]);
        int estat = 0;
        waitpid(fill, &estat, 0);
        // A child that crashes or throws may leave an empty report, which would pass for success
        // without this line.
        if (!WIFEXITED(estat) || WEXITSTATUS(estat) != 0)
            r += "the child ended badly";
        return r;
    }

    // Set once in SetUp; decides whether the child changes user and which cases can be prepared.
    bool root_ = false;
    uid_t usuari_ = 0;
    gid_t grup_ = 0;
    std::string privat_;
    // Mounts made by MuntaPle, for TearDown to take down.
    std::vector<fs::path> muntatges_;
};

// A replacement and what it must leave.
struct Cas {
    // Names the case in failure traces and in the list of cases that could not be prepared.
    const char* nom;
    // Makes the files (as the test's own user); "" or why it cannot be made.
    std::function<std::string(const fs::path& carpeta)> prepara;
    // Replaces, as the cases' user, and checks what it left.
    std::function<void(const fs::path& carpeta, Informe& informe)> comprova;
};

int Reemplaca(const fs::path& cami, const std::string& text)
{
    // Cleared so that an errno read after the call cannot be left over from an earlier one.
    // Callers read it straight after the call, before other calls can change it.
    errno = 0;
    return ReemplacaFitxer(NomLinuxAPrograma(cami.string()), text);
}

// Each entry pairs a preparation, run in the parent with its rights, with a check run in the child
// as the ordinary user. Paths are all inside a folder of the case's own, so one case cannot
// disturb the next.
TEST_F(Reemplacament, EveryCaseAsAnOrdinaryUser)
{
    const uid_t usuari = usuari_;
    const gid_t grup = grup_;
    // Many times the size of the old 16-byte file, so it cannot fit where the disk is full.
    const std::string gran(64 * 1024, 'n');
    const std::vector<Cas> casos = {
        {"a link of the user's keeps pointing where it did; its target changes",
         [&](const fs::path& c) {
             Fitxer(c / "real.ini", 0644);
             fs::create_symlink("real.ini", c / "enllac.ini");
             // lchown changes the link itself, where chown would follow it to real.ini. In a root
             // run the new link belongs to root until then.
             return lchown((c / "enllac.ini").c_str(), usuari, grup) == 0 ? std::string() : "no lchown";
         },
         [](const fs::path& c, Informe& i) {
             i.Espera(Reemplaca(c / "enllac.ini", NOU) == 0, "replacement failed");
             // A rename onto the link's own name would put a plain file in its place and leave
             // real.ini old.
             i.Espera(fs::is_symlink(c / "enllac.ini"), "the link is gone");
             std::error_code ec;
             i.Espera(fs::read_symlink(c / "enllac.ini", ec) == "real.ini", "the link points elsewhere");
             i.Espera(Llegeix(c / "real.ini") == NOU, "the target kept its old contents");
             i.Espera(Sobrants(c, {"real.ini", "enllac.ini"}).empty(), "left: " + Sobrants(c, {"real.ini", "enllac.ini"}));
         }},
        {"a link of the user's to a missing file: the file is made where it points, the link kept",
         [&](const fs::path& c) {
             // The target is relative, so nou.ini has to appear beside the link, not in the
             // working directory.
             fs::create_symlink("nou.ini", c / "penjat.ini");
             return lchown((c / "penjat.ini").c_str(), usuari, grup) == 0 ? std::string() : "no lchown";
         },
         [](const fs::path& c, Informe& i) {
             i.Espera(Reemplaca(c / "penjat.ini", NOU) == 0, "replacement failed");
             i.Espera(fs::is_symlink(c / "penjat.ini"), "the link is gone");
             i.Espera(Llegeix(c / "nou.ini") == NOU, "the file it points at was not made");
             i.Espera(Sobrants(c, {"nou.ini", "penjat.ini"}).empty(), "left: " + Sobrants(c, {"nou.ini", "penjat.ini"}));
         }},
        {"a link another user made is a foreign file: not followed, nothing written, the replacement fails",
         [&](const fs::path& c) {
             // Writable by everyone, so that a refusal can only come from the link and not from
             // the target's permissions.
             Fitxer(c / "real.ini", 0666);
             fs::create_symlink("real.ini", c / "alie.ini");
             fs::create_directories(c / "dins");
             fs::create_symlink("dins", c / "carpeta_alie");
             // Made by a third user: neither the cases' user nor root.
             const uid_t altre = usuari + 1000;
             // Only root can give the links away; in an ordinary run lchown fails and the case is
             // listed as not prepared.
             return lchown((c / "alie.ini").c_str(), altre, grup) == 0 &&
                            lchown((c / "carpeta_alie").c_str(), altre, grup) == 0
                        ? std::string()
                        : "no lchown";
         },
         [](const fs::path& c, Informe& i) {
             // The replacement runs before errno is looked at, as && goes from left to right.
             // ELOOP tells this refusal from a plain lack of permission.
             i.Espera(Reemplaca(c / "alie.ini", NOU) == -1 && errno == ELOOP, "the link was followed");
             i.Espera(fs::read_symlink(c / "alie.ini") == "real.ini", "the link changed");
             i.Espera(Llegeix(c / "real.ini") != NOU, "the file it points at was written");
             // Here the foreign link is a folder in the middle of the path, so checking just the
             // last part of the name would not be enough.
             i.Espera(Reemplaca(c / "carpeta_alie" / "f.ini", NOU) == -1 && errno == ELOOP,
                      "a folder's link was followed");
             i.Espera(!fs::exists(c / "dins" / "f.ini"), "a file was made through the folder's link");
             i.Espera(Sobrants(c, {"real.ini", "alie.ini", "dins", "carpeta_alie"}).empty(),
                      "left: " + Sobrants(c, {"real.ini", "alie.ini", "dins", "carpeta_alie"}));
         }},
        {"a name of 255 bytes: the temporary name beside it fits, and the hook hears of it before it exists",
         [&](const fs::path& c) {
             // The name already fills the 255 bytes a Linux file name may have, so a temporary
             // name made by adding to it could not be created.
             Fitxer(c / NOM_255_BYTES, 0644);
             return std::string();
         },
         [](const fs::path& c, Informe& i) {
             // Static so that the hook can reach it without capturing anything.
             static std::vector<std::pair<std::string, bool>> avisats;  // each name, and whether it existed then
             GanxosFitxers.FitxerProvisional = [](const std::string& cami) {
                 avisats.emplace_back(cami, fs::exists(cami));
             };
             const int r = Reemplaca(c / NOM_255_BYTES, NOU);
             // Kept at once, since the checks that follow make calls of their own that may change
             // errno.
             const int error = errno;
             GanxosFitxers.FitxerProvisional = nullptr;
             i.Espera(r == 0, std::string("replacement failed: ") + std::strerror(error));
             i.Espera(Llegeix(c / NOM_255_BYTES) == NOU, "old contents");
             // Exactly one notice is expected, given while the name does not exist yet.
             i.Espera(avisats.size() == 1 && !avisats[0].second,
                      "the hook did not hear of the new file before it was made");
             const std::string provisional = avisats.empty() ? "" : fs::path(avisats[0].first).filename().string();
             i.Espera(EsFitxerProvisionalReemplacament(provisional) && provisional.size() <= 255,
                      "the temporary name " + provisional);
             i.Espera(Sobrants(c, {NOM_255_BYTES}).empty(), "left: " + Sobrants(c, {NOM_255_BYTES}));
         }},
        {"a private file keeps mode 0600 and its owner",
         [&](const fs::path& c) {
             Fitxer(c / "privat.ini", 0600);
             return std::string();
         },
         [usuari, grup](const fs::path& c, Informe& i) {
             i.Espera(Reemplaca(c / "privat.ini", NOU) == 0, "replacement failed");
             struct stat st {};
             stat((c / "privat.ini").c_str(), &st);
             // The mask 07777 drops the file type from st_mode and keeps the permission and set-id
             // bits.
             i.Espera((st.st_mode & 07777) == 0600, "mode is not 0600");
             i.Espera(st.st_uid == usuari && st.st_gid == grup, "owner or group changed");
             i.Espera(Llegeix(c / "privat.ini") == NOU, "old contents");
         }},
        {"a file the user may write but does not own keeps its owner",
         [&](const fs::path& c) {
             if (!root_)
                 return std::string("a file of another owner needs root to be made");
             // Root owns it and the user writes through the group, 0664. An unprivileged process
             // cannot give a file to root, so the owner can survive only if the same file is
             // rewritten.
             Fitxer(c / "compartit.ini", 0664, 0, grup_);
             return std::string();
         },
         [grup](const fs::path& c, Informe& i) {
             i.Espera(Reemplaca(c / "compartit.ini", NOU) == 0, "replacement failed");
             struct stat st {};
             stat((c / "compartit.ini").c_str(), &st);
             i.Espera(st.st_uid == 0 && st.st_gid == grup, "owner or group changed");
             i.Espera((st.st_mode & 07777) == 0664, "mode changed");
             i.Espera(Llegeix(c / "compartit.ini") == NOU, "old contents");
         }},
        {"a writable file in a read-only folder is rewritten in place",
         [&](const fs::path& c) {
             Fitxer(c / "fix.ini", 0644);
             // With 0555 the user can neither create nor rename in the folder, while the file
             // itself stays writable. This has to follow the making of the file.
             chmod(c.c_str(), 0555);
             return std::string();
         },
         [](const fs::path& c, Informe& i) {
             struct stat abans {}, despres {};
             stat((c / "fix.ini").c_str(), &abans);
             i.Espera(Reemplaca(c / "fix.ini", NOU) == 0, std::string("replacement failed: ") + std::strerror(errno));
             stat((c / "fix.ini").c_str(), &despres);
             i.Espera(Llegeix(c / "fix.ini") == NOU, "the change was lost");
             // The same inode number shows that the bytes went into the existing file and no new
             // one took its name.
             i.Espera(abans.st_ino == despres.st_ino, "not the same file");
         }},
        {"a read-only file is refused with its reason and left as it was",
         [&](const fs::path& c) {
             Fitxer(c / "nomes_lectura.ini", 0444);
             return std::string();
         },
         [](const fs::path& c, Informe& i) {
             // The folder is writable, so a rename over the file would succeed; the refusal has to
             // come from looking at the file's own mode.
             const int r = Reemplaca(c / "nomes_lectura.ini", NOU);
             const int error = errno;
             i.Espera(r == -1, "a read-only file was replaced");
             i.Espera(error == EACCES, std::string("reason: ") + std::strerror(error));
             i.Espera(Llegeix(c / "nomes_lectura.ini") == VELL, "contents changed");
             struct stat st {};
             stat((c / "nomes_lectura.ini").c_str(), &st);
             i.Espera((st.st_mode & 07777) == 0444, "mode changed");
             i.Espera(Sobrants(c, {"nomes_lectura.ini"}).empty(), "left: " + Sobrants(c, {"nomes_lectura.ini"}));
         }},
        {"a writer that fails changes nothing",
         [&](const fs::path& c) {
             Fitxer(c / "a.ini", 0644);
             return std::string();
         },
         [](const fs::path& c, Informe& i) {
             // The other form of ReemplacaFitxer takes a function that writes the contents. This
             // one writes part of them, then returns false with its own errno.
             const int r = ReemplacaFitxer(NomLinuxAPrograma((c / "a.ini").string()), [](FILE* f) {
                 std::fputs("mig", f);
                 errno = EILSEQ;
                 return false;
             });
             // The writer's reason must come through, even though clearing away the temporary file
             // makes calls that could change errno.
             i.Espera(r == -1 && errno == EILSEQ, "the writer's failure is not reported");
             i.Espera(Llegeix(c / "a.ini") == VELL, "contents changed");
             i.Espera(Sobrants(c, {"a.ini"}).empty(), "left: " + Sobrants(c, {"a.ini"}));
         }},
        {"a full disk half-way through leaves the old bytes",
         [&](const fs::path& c) {
             const std::string motiu = MuntaPle(c);
             if (!motiu.empty())
                 return motiu;
             // The old file first, then the filler: the other way round there would be no room for
             // it.
             Fitxer(c / "ple.ini", 0644);
             Omple(c);
             return std::string();
         },
         [gran](const fs::path& c, Informe& i) {
             const int r = Reemplaca(c / "ple.ini", gran);
             const int error = errno;
             i.Espera(r == -1 && error == ENOSPC, std::string("reason: ") + std::strerror(error));
             i.Espera(Llegeix(c / "ple.ini") == VELL, "the old bytes are lost");
             // "ple" is the filler made by Omple and is expected; a half-written temporary file is
             // not.
             i.Espera(Sobrants(c, {"ple.ini", "ple"}).empty(), "left: " + Sobrants(c, {"ple.ini", "ple"}));
         }},
        {"a full disk half-way through a rewrite in place puts the old bytes back",
         [&](const fs::path& c) {
             const std::string motiu = MuntaPle(c);
             if (!motiu.empty())
                 return motiu;
             Fitxer(c / "ple.ini", 0644);
             Omple(c);
             // The closed folder rules out a temporary file beside the old one, so the old bytes
             // are at risk during the write.
             chmod(c.c_str(), 0555);
             return std::string();
         },
         [gran](const fs::path& c, Informe& i) {
             const int r = Reemplaca(c / "ple.ini", gran);
             const int error = errno;
             i.Espera(r == -1 && error == ENOSPC, std::string("reason: ") + std::strerror(error));
             // The old file's own block may take the start of the new text before the disk runs
             // out, so the old bytes have to be written back.
             i.Espera(Llegeix(c / "ple.ini") == VELL, "the old bytes are lost");
         }},
    };

    std::string omesos;
    for (size_t n = 0; n < casos.size(); ++n) {
        const Cas& cas = casos[n];
        SCOPED_TRACE(cas.nom);
        const fs::path carpeta = Carpeta("cas" + std::to_string(n));
        const std::string motiu = cas.prepara(carpeta);
        // A case that cannot be prepared is noted and skipped, so the rest still run.
        if (!motiu.empty()) {
            omesos += std::string(cas.nom) + ": " + motiu + "\n";
            continue;
        }
        // The report is built in the child and only its text comes back; "" means that nothing was
        // wrong.
        EXPECT_EQ(ComAUsuari([&] {
                      Informe informe;
                      cas.comprova(carpeta, informe);
                      return informe.text;
                  }),
                  "");
    }
    // Comes last, so that the skipped cases are named after the others have had their say.
    REQUEREIX(omesos.empty(), omesos);
}


// What a new file takes from the old one it replaces. No set-user-ID or
// set-group-ID bit: the new bytes are not the program it was given to. In a
// root run an old file with another link lends neither owner nor mode: where
// the kernel's guard is off (fs.protected_hardlinks 0, set for the link and
// put back), a user links a setuid-root program at an entry's name in a
// folder of theirs, and the install must not leave the entry's bytes there
// as a root-owned set-user-ID file.
struct CasHerencia {
    // The first fields describe the old file and how it got its name; the expected ones describe
    // what stands there afterwards. An old file with a single link lends its mode less the set-id
    // bits, 02775 giving 0775, while a linked one lends nothing and the result is 0644.
    const char* nom;
    bool vell_de_root;    // the old file is root's, else the user's
    mode_t mode;          // the old file's
    bool enllac_usuari;   // the user links it at the name from a folder of root's
    bool root_esperat;    // the new file is root's, else the user's
    mode_t mode_esperat;
    bool al_lloc = false;  // its folder takes no new file (immutable): rewritten in place
};

// A folder made immutable (it takes no new file, even from root) while the
// object lives; Valid() false where the file system cannot. The kernel's
// numbers of the inode flags (linux/fs.h, which clashes with sys/mount.h).
constexpr unsigned long LLEGEIX_ATRIBUTS_INODE = _IOR('f', 1, long);
constexpr unsigned long POSA_ATRIBUTS_INODE = _IOW('f', 2, long);
constexpr int ATRIBUT_IMMUTABLE = 0x00000010;
class CarpetaImmutable {
public:
    explicit CarpetaImmutable(const fs::path& carpeta) : fd_(open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // An int although the request numbers above are built with long: the kernel reads and
        // writes an int for these two requests.
        int atributs = 0;
        if (fd_ >= 0 && ioctl(fd_, LLEGEIX_ATRIBUTS_INODE, &atributs) == 0) {
            // The flags are read first and one bit is added, so that others the folder has are
            // kept.
            atributs |= ATRIBUT_IMMUTABLE;
            valid_ = ioctl(fd_, POSA_ATRIBUTS_INODE, &atributs) == 0;
        }
    }
    // Clears the flag only if this object set it; a folder left immutable could not be emptied or
    // deleted, not even by root.
    ~CarpetaImmutable()
    {
        int atributs = 0;
        if (valid_ && ioctl(fd_, LLEGEIX_ATRIBUTS_INODE, &atributs) == 0) {
            atributs &= ~ATRIBUT_IMMUTABLE;
            ioctl(fd_, POSA_ATRIBUTS_INODE, &atributs);
        }
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would clear the flag early and close the same descriptor twice.
    CarpetaImmutable(const CarpetaImmutable&) = delete;
    CarpetaImmutable& operator=(const CarpetaImmutable&) = delete;
    bool Valid() const { return valid_; }

private:
    int fd_ = -1;
    bool valid_ = false;
};

TEST_F(Reemplacament, NoSetIdBitAndNoOwnerOrModeFromALinkedFileInARootRun)
{
    // The cases need files of root's and a replacement done by root, so an ordinary run cannot set
    // them up.
    REQUEREIX(root_, "the owner of a new file is only root's to choose");
    const std::vector<CasHerencia> casos = {
        {"a setuid-root program the user linked at the name: root's own, plain mode", true, 04755, true, true, 0644},
        {"a private root file the user linked at the name: root's own, plain mode", true, 0600, true, true, 0644},
        {"a setuid file of the user's alone at the name: its owner, the bit dropped", false, 04755, false, false,
         0755},
        {"a setgid file of root's alone at the name: the bit dropped", true, 02775, false, true, 0775},
        {"a setuid-root file rewritten in place (its folder takes no new file): the bit dropped", true, 04755, false,
         true, 0755, true},
    };
    for (size_t n = 0; n < casos.size(); ++n) {
        const CasHerencia& cas = casos[n];
        SCOPED_TRACE(cas.nom);
        const fs::path carpeta = Carpeta("herencia" + std::to_string(n));
        const fs::path entrada = carpeta / "entrada.exe";
        // User and group 0 are root's; Fitxer would read -1 as the ordinary user, so the numbers
        // are always given here.
        const uid_t propietari = cas.vell_de_root ? 0 : usuari_;
        const gid_t grup = cas.vell_de_root ? 0 : grup_;
        fs::path programa;
        if (cas.enllac_usuari) {
            const fs::path sistema = Arrel() / ("sistema" + std::to_string(n));
            fs::create_directories(sistema);
            // The folder stays root's and is open to others for reading and passing through, so
            // the user can reach the program but not replace it.
            ASSERT_EQ(chmod(sistema.c_str(), 0755), 0);
            programa = sistema / "programa";
            Fitxer(programa, cas.mode, propietari, grup);
            bool maquina = false;
            // The link is made with the user's numbers, not root's. On failure `maquina` tells a
            // limit of this machine, handled as a missing requirement, from a plain error, which
            // fails the test.
            const std::string motiu = enllacos_durs::EnllacaComA(programa, entrada, usuari_, grup_, maquina);
            if (maquina)
                REQUEREIX_MAQUINA(false, motiu);
            ASSERT_EQ(motiu, "");
        } else {
            Fitxer(entrada, cas.mode, propietari, grup);
        }
        struct stat abans {};
        ASSERT_EQ(lstat(entrada.c_str(), &abans), 0);
        // Confirms the starting point: had the set-id bit been lost already, the check that it is
        // dropped would prove nothing.
        ASSERT_EQ(abans.st_mode & 07777, cas.mode) << "the old file's mode could not be given";
        // Root replaces it (a user's own run loses set-id bits as it writes).
        {
            // Lives only in this block, so the folder is changeable again before the checks, and
            // also when the assertion below leaves the test early.
            std::optional<CarpetaImmutable> immutable;
            if (cas.al_lloc) {
                immutable.emplace(carpeta);
                if (!immutable->Valid())
                    REQUEREIX_MAQUINA(false, "the file system here cannot make a folder immutable");
            }
            ASSERT_EQ(Reemplaca(entrada, NOU), 0) << std::strerror(errno);
        }
        struct stat st {};
        ASSERT_EQ(lstat(entrada.c_str(), &st), 0);
        EXPECT_EQ(Llegeix(entrada), NOU);
        EXPECT_EQ(st.st_uid, cas.root_esperat ? 0u : usuari_);
        EXPECT_EQ(st.st_mode & 07777, cas.mode_esperat);
        // One link means that the entry no longer shares its file with the program the user
        // linked.
        EXPECT_EQ(st.st_nlink, 1u);
        // The inode must stay the same just for the case marked al_lloc; in the others it must be
        // a new file.
        EXPECT_EQ(st.st_ino == abans.st_ino, cas.al_lloc) << "rewritten in place, or replaced";
        if (cas.enllac_usuari) {
            // The program the user linked is as it was, under its own name.
            struct stat original {};
            ASSERT_EQ(lstat(programa.c_str(), &original), 0);
            EXPECT_EQ(Llegeix(programa), VELL);
            EXPECT_EQ(original.st_uid, 0u);
            EXPECT_EQ(original.st_mode & 07777, cas.mode);
            // Different inodes, so the new bytes cannot have reached the program through the link.
            EXPECT_NE(original.st_ino, st.st_ino);
        }
        EXPECT_EQ(Sobrants(carpeta, {"entrada.exe"}), "");
    }
}

}  // namespace
