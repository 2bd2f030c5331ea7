// The write check of an existing file judges the file it opened for update,
// not what the name leads to a moment later.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "comu/eines_prova.h"
#include "general/fitxers.h"
#include "plataforma/fitxers.h"
#include "prova_fitxers_comu.h"

namespace fs = std::filesystem;

namespace {

class ProvaFitxersObert : public ProvaFitxersBase {
protected:
    void TearDown() override
    {
        GanxosFitxers.EntradaMirada = nullptr;
        std::error_code ec;
        if (!lluny_.empty())
            fs::remove_all(lluny_.parent_path(), ec);
        ProvaFitxersBase::TearDown();
    }
    fs::path lluny_;
};

// The name is a link (the user's own, so followed) to a file whose times the
// program cannot hold (some 68,000 years on, which tmpfs keeps): refused.
// Another program re-points the link to a file of ordinary times at any look
// at the link after the first, the open (where a check that opens and then
// asks the name looks again): the file opened is still the one judged.
TEST_F(ProvaFitxersObert, TheWriteCheckJudgesTheFileItOpened)
{
    char plantilla[] = "/dev/shm/vx_obert_XXXXXX";
    REQUEREIX(mkdtemp(plantilla) != nullptr, "no /dev/shm to keep a far time in");
    lluny_ = fs::path(plantilla) / "lluny.txt";
    std::ofstream(lluny_) << "x";
    const timespec temps[2] = {{2100000000000, 0}, {2100000000000, 0}};
    struct stat st {};
    REQUEREIX(utimensat(AT_FDCWD, lluny_.c_str(), temps, 0) == 0 && stat(lluny_.c_str(), &st) == 0 &&
                  st.st_mtime == 2100000000000,
              "/dev/shm keeps no time some 68,000 years on");
    Escriu("d\\bo.txt", "x");
    fs::create_symlink(lluny_, L("d\\f.txt"));
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\f.txt"), false), 1);

    static int mirades;
    mirades = 0;
    GanxosFitxers.EntradaMirada = [](const std::string& cami, char moment) {
        if (moment == 'l' && cami.ends_with("/f.txt") && ++mirades == 2) {
            fs::remove(cami);
            fs::create_symlink("bo.txt", cami);
        }
    };
    EXPECT_EQ(ComprovaEscripturaFitxer(C("d\\f.txt"), false), 1);
    EXPECT_GE(mirades, 1);  // the open looked at the link
}

}  // namespace
