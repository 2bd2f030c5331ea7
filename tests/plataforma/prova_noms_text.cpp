// Program names inside texts shown at the terminal: each absolute name as the
// Linux path it stands for, the words around it as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comu/sistema_prova.h"
#include "plataforma/noms.h"
#include "plataforma/noms_text.h"

namespace fs = std::filesystem;

namespace {

using ProvaNomsText = SistemaProva;

TEST_F(ProvaNomsText, NamesBecomeLinuxPathsAndTheRestStays)
{
    fs::create_directories(Arrel() / "drive_c" / "Dades" / "Sub dir");
    const std::string c = (Arrel() / "drive_c").string();
    struct Cas {
        std::string text;  // code page 1252
        std::string terminal;
    };
    const Cas casos[] = {
        {"Cannot open Z:\\tmp\\in\\nohies.dbf file.", "Cannot open /tmp/in/nohies.dbf file."},
        // Existing folders are found without regard to case; a blank in a folder is no end.
        {"Cannot open c:\\dades\\SUB DIR\\x.dbf file.", "Cannot open " + c + "/Dades/Sub dir/x.dbf file."},
        {"Cannot open metadata file.\n -> Z:\\tmp\\capaI.rel", "Cannot open metadata file.\n -> /tmp/capaI.rel"},
        {"Z:\\a.txt to C:\\b.txt", "/a.txt to " + c + "/b.txt"},
        {"\"Z:\\tmp\\a.txt\" and Z:\\", "\"/tmp/a.txt\" and /"},
        // A drive that maps nowhere, a relative name and a word with a colon stay.
        {"Q:\\x\\y.txt, dir\\y.txt, ABC:\\x", "Q:\\x\\y.txt, dir\\y.txt, ABC:\\x"},
        {"\\\\server\\share\\d\\f.txt", (Arrel() / "unc" / "server" / "share" / "d").string() + "/f.txt"},
        // Code page 1252 becomes UTF-8, in a name and outside it.
        {"\xC0rea: Z:\\tmp\\\xC0ger.dbf", "\xC3\x80rea: /tmp/\xC3\x80ger.dbf"},
        {"", ""},
    };
    for (const Cas& cas : casos)
        EXPECT_EQ(TextProgramaATerminal(cas.text), cas.terminal) << cas.text;
}

}  // namespace
