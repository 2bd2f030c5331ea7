/*
 * Tests the code that saves and loads shell links (.lnk) and Internet shortcuts (.url). Most tests
 * fill a record through setters that return 0 or -1, save it under a program name such as
 * C:\E\a.url, and then look at the result from outside: raw bytes, the folder's entries, lnkinfo,
 * exiftool or the INI reader. Other tests go the opposite way, building files byte by byte and
 * loading them, to cover damaged input and forms the saver does not write. Two rules run through
 * the file: a failed save leaves the disk as it was, and a failed load leaves the record as it
 * was. The fixture gives the tests a drive_c folder and turns program names into Linux paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "base/ordre_bytes.h"
#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/ini.h"
#include "plataforma/enllacos.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// A link header as the format lays it out, with the given flags.
std::string Capcalera(uint32_t indicadors, int32_t icona, uint32_t mostra)
{
    std::string d;
    AfegeixU32LE(d, 0x4C);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    d += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    AfegeixU32LE(d, indicadors);
    // These 32 zeros bring the header to 56 bytes (4 + 16 + 4 + 32), so the icon index falls at
    // offset 56 and the show command at 60, the offset the first test reads directly.
    d += std::string(4 + 24 + 4, '\0');  // attributes, times, size
    AfegeixU32LE(d, static_cast<uint32_t>(icona));
    AfegeixU32LE(d, mostra);
    // Fills the header up to the 0x4C (76) bytes that its first field declares: 64 so far plus 12.
    d += std::string(12, '\0');
    return d;
}

// The helpers take program names in code page 1252 and translate them with Linux() before touching
// the disk. Tests can thus name a file the way the link code does and still inspect it with Linux
// tools.
class Enllacos : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        fs::create_directories(Arrel() / "drive_c");
    }

    static std::string Linux(const std::string& nom) { return NomProgramaALinux(nom); }

    // Bytes of the file a program name stands for ("" when missing).
    static std::string Contingut(const std::string& nom)
    {
        // A missing file and an empty one both give "", so tests that need the difference ask
        // fs::exists.
        return fs::exists(Linux(nom)) ? LlegeixFitxer(Linux(nom)) : "";
    }

    static void EscriuBytes(const std::string& nom, const std::string& bytes)
    {
        // Replaces the whole file without going through the link code. The temporary stream is
        // closed at the end of the statement, so the bytes are on file before the next call loads
        // them.
        std::ofstream(Linux(nom), std::ios::binary) << bytes;
    }

    // Entries of a Linux folder.
    static std::vector<std::string> Entrades(const fs::path& carpeta)
    {
        std::vector<std::string> noms;
        for (const auto& e : fs::directory_iterator(carpeta))
            noms.push_back(e.path().filename().string());
        // directory_iterator promises no order, and the callers compare whole lists.
        std::sort(noms.begin(), noms.end());
        return noms;
    }

    static std::optional<std::map<std::string, std::string>> Lnkinfo(const std::string& nom)
    {
        // The leading :: is needed: inside the class the plain name finds this very method, which
        // would call itself.
        return ::Lnkinfo(Linux(nom));
    }

    // exiftool's name of the show command (lnkinfo of this Debian release
    // prints the target's size in place of it).
    static std::string FinestraExiftool(const std::string& nom)
    {
        // With -s3 exiftool prints the bare value, so only the closing newline has to go. If the
        // run fails, the text returned matches no expected name and the comparison shows the
        // cause.
        auto valor = Executa({"exiftool", "-s3", "-RunWindow", Linux(nom)});
        if (valor && !valor->empty() && valor->back() == '\n')
            valor->pop_back();
        return valor.value_or("(exiftool failed)");
    }

    // A skip raised in here returns from this helper only, not from the test. That is why each
    // caller looks at IsSkipped() straight afterwards and returns by itself.
    static void ComprovaEina() { REQUEREIX(TeEina("lnkinfo"), "lnkinfo (liblnk-utils) is missing"); }
};

// One link to save and what the readers must then say of it. Strings are in code page 1252, apart
// from desti_linux, a UTF-8 path below the root. A null desti_linux means the target does not
// exist, and then size, attributes and time are expected to be zero or unset.
struct CasEnllac {
    const char* nom;
    std::string enllac;  // program name of the .lnk
    std::string cami;
    const char* desti_linux;  // target created under the root, or nullptr
    std::string arguments;
    std::string directori;
    std::string descripcio;
    std::string icona;
    int index;
    int mostra;
    std::string camp_cami;  // lnkinfo field that names the target
    std::string relatiu;    // expected relative path, "" none
};

// Checks each saved link in three ways: fields as lnkinfo and exiftool see them, the show command
// at its raw offset, and a load into a fresh record. An error shared by the saver and the loader
// would pass the last check but not the first two.
TEST_F(Enllacos, LnkinfoLlegeixElQueEsDesa)
{
    ComprovaEina();
    if (IsSkipped())
        return;
    REQUEREIX_EINA("exiftool");
    // This folder lies beside drive_c, so its program name is on another drive than C:. No
    // relative path can lead from there to the target, hence the "" in the fourth case.
    const std::string z_escriptori = NomLinuxAPrograma((Arrel() / "escriptori").string());
    fs::create_directories(Arrel() / "escriptori");
    // A save does not create folders, so those that hold the links must exist first.
    fs::create_directories(Arrel() / "drive_c/Menu/Orvalis");
    fs::create_directories(Arrel() / "drive_c/Orvalis/Mapes");
    // The relative path starts from the link's folder: from C:\Menu\Orvalis two steps up reach
    // C:\, which gives ..\..\Orvalis\vx32.exe. The second case mixes c:\Orvalis and c:\orvalis, so
    // folders must match whatever their case. Its description includes byte 0x81, to which code
    // page 1252 assigns no character.
    const CasEnllac casos[] = {
        {"grup", "C:\\Menu\\Orvalis\\1 Orvalis.lnk", "C:\\Orvalis\\vx32.exe", "drive_c/Orvalis/vx32.exe", "",
         "C:\\Orvalis\\Config", "", "C:\\Orvalis\\vx32.exe", 0, MOSTRA_MAXIMITZADA, "Local path",
         "..\\..\\Orvalis\\vx32.exe"},
        {"mateixa carpeta, desti absent, 1252", "c:\\Orvalis\\2 VexidDades.lnk", "c:\\orvalis\\Dades\\..\\vexid.exe",
         nullptr, "/DT=\"C:\\Orvalis\\Config\" \"%1\"", "C:\\Orvalis",
         "Taules i dades: \x80 \xE0\xE9\xE7 \x8C\x9C \x81", "C:\\Orvalis\\Icones\\Taul\xE8s.ico", 5, MOSTRA_NORMAL,
         "Local path", ".\\vexid.exe"},
        {"accents al desti", "C:\\Orvalis\\Mapes\\Cam\xED.lnk", "C:\\Orvalis\\Cam\xED\\m\xE0pa.exe",
         "drive_c/Orvalis/Cam\xC3\xAD/m\xC3\xA0pa.exe", "", "", "", "", 0, MOSTRA_MINIMITZADA, "Local path",
         "..\\Cam\xED\\m\xE0pa.exe"},
        {"una altra unitat", z_escriptori + "\\Orvalis.lnk", "C:\\Orvalis\\vx32.exe", "drive_c/Orvalis/vx32.exe",
         "/p %1", "C:\\Orvalis\\Config", "Orvalis", "C:\\Orvalis\\vx32.exe", -3, MOSTRA_MAXIMITZADA, "Local path",
         ""},
        {"xarxa", "C:\\Orvalis\\vx_xarxa.lnk", "\\\\servidor\\orvalis\\bin\\vx32.exe",
         "unc/servidor/orvalis/bin/vx32.exe", "", "\\\\servidor\\orvalis", "", "", 0, MOSTRA_NORMAL, "Network path",
         ""},
    };
    for (const CasEnllac& cas : casos) {
        SCOPED_TRACE(cas.nom);
        // 1002 bytes in all, so the expected field is "1002 bytes", or "0 bytes" where the target
        // is absent.
        std::string contingut_desti = "MZ" + std::string(1000, 'x');
        if (cas.desti_linux)
            EscriuFitxer(cas.desti_linux, contingut_desti);
        // The setter stores the full form of the path, so the checks compare with this and not
        // with cas.cami, which in the second case still has a ".." in it.
        std::string cami_complet = DonaNomCompletPrograma(cas.cami);
        EnllacShell e;
        ASSERT_EQ(PosaCamiEnllac(e, cas.cami), 0);
        EXPECT_EQ(e.cami, cami_complet);
        ASSERT_EQ(PosaArgumentsEnllac(e, cas.arguments), 0);
        ASSERT_EQ(PosaDirectoriTreballEnllac(e, cas.directori), 0);
        ASSERT_EQ(PosaDescripcioEnllac(e, cas.descripcio), 0);
        ASSERT_EQ(PosaIconaEnllac(e, cas.icona, cas.index), 0);
        ASSERT_EQ(PosaMostraEnllac(e, cas.mostra), 0);
        ASSERT_EQ(DesaEnllac(e, cas.enllac), 0);

        const auto camps = Lnkinfo(cas.enllac);
        ASSERT_TRUE(camps) << "lnkinfo could not read " << Linux(cas.enllac);
        // Gives nullopt for a field lnkinfo did not print, so that a missing field and an empty
        // one stay apart and a missing one fails the comparison instead of throwing.
        const auto camp = [&](const std::string& nom) -> std::optional<std::string> {
            auto it = camps->find(nom);
            return it == camps->end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // An empty property must be absent from lnkinfo's output, not present and blank. The
        // others are converted because lnkinfo's output is compared as UTF-8.
        const auto opcional = [](const std::string& valor) {
            return valor.empty() ? std::nullopt : std::optional<std::string>(Cp1252AUtf8(valor));
        };
        EXPECT_EQ(camp(cas.camp_cami), Cp1252AUtf8(cami_complet));
        EXPECT_EQ(camp("Command line arguments"), opcional(cas.arguments));
        EXPECT_EQ(camp("Working directory"), opcional(cas.directori));
        EXPECT_EQ(camp("Description"), opcional(cas.descripcio));
        EXPECT_EQ(camp("Icon location"), opcional(cas.icona));
        EXPECT_EQ(camp("Relative path"), opcional(cas.relatiu));
        EXPECT_EQ(camp("Icon index"), std::to_string(cas.index));
        EXPECT_EQ(camp("File size"),
                  std::to_string(cas.desti_linux ? contingut_desti.size() : 0) + " bytes");
        if (cas.desti_linux) {
            EXPECT_EQ(camp("File attribute flags"), "0x00000080");
            EXPECT_NE(camp("Modification time"), "Not set (0)");
        } else {
            EXPECT_EQ(camp("File attribute flags"), "0x00000000");
            EXPECT_EQ(camp("Modification time"), "Not set (0)");
        }
        // The show command, by the format's own offset and by exiftool.
        const std::string bytes = Contingut(cas.enllac);
        // Stops the test before the next line could read past the end of a short file.
        ASSERT_GE(bytes.size(), 0x4Cu);
        EXPECT_EQ(LlegeixU32LE(bytes.data() + 60), static_cast<uint32_t>(cas.mostra));
        // Must have an entry for each show command used in the cases, since at() throws on a
        // missing one.
        const std::map<int, std::string> noms = {{MOSTRA_NORMAL, "Normal"},
                                                 {MOSTRA_MAXIMITZADA, "Show Maximized"},
                                                 {MOSTRA_MINIMITZADA, "Show Minimized No Activate"}};
        EXPECT_EQ(FinestraExiftool(cas.enllac), noms.at(cas.mostra));

        EnllacShell llegit;
        ASSERT_EQ(CarregaEnllac(cas.enllac, llegit), 0);
        EXPECT_EQ(llegit.cami, cami_complet);
        EXPECT_EQ(llegit.arguments, cas.arguments);
        EXPECT_EQ(llegit.directori_treball, cas.directori);
        EXPECT_EQ(llegit.descripcio, cas.descripcio);
        EXPECT_EQ(llegit.fitxer_icona, cas.icona);
        EXPECT_EQ(llegit.index_icona, cas.index);
        EXPECT_EQ(llegit.mostra, cas.mostra);
    }
}

TEST_F(Enllacos, DataDelDestiEnTempsDeFitxer)
{
    ComprovaEina();
    if (IsSkipped())
        return;
    EscriuFitxer("drive_c/Orvalis/vx32.exe", "MZ");
    // Set after the file is written, because writing changes the time, and before the save, which
    // records it in the link.
    ASSERT_EQ(PosaDataModificacioPlataforma("C:\\Orvalis\\vx32.exe", 978404645), 0);  // 2001-01-02 03:04:05
    EnllacShell e;
    ASSERT_EQ(PosaCamiEnllac(e, "C:\\Orvalis\\vx32.exe"), 0);
    ASSERT_EQ(DesaEnllac(e, "C:\\Orvalis.lnk"), 0);
    const auto camps = Lnkinfo("C:\\Orvalis.lnk");
    ASSERT_TRUE(camps);
    // The first 21 characters run up to the seconds; whatever lnkinfo prints after them is left
    // out of the comparison.
    EXPECT_EQ(camps->at("Modification time").substr(0, 21), "Jan 02, 2001 03:04:05");
}

TEST_F(Enllacos, ValorsRefusatsINoEsDesa)
{
    fs::create_directories(Arrel() / "drive_c/E");
    EnllacShell e;
    // 260 characters is the first length refused for a folder or an icon file; substr(1) below
    // makes 259, the longest accepted.
    const std::string llarg(260, 'a');
    EXPECT_EQ(PosaCamiEnllac(e, ""), -1);
    EXPECT_EQ(PosaCamiEnllac(e, "C:\\" + llarg), -1);
    // The length 10 carries the zero byte into the string; without it the setter would get the
    // valid path C:\a.
    EXPECT_EQ(PosaCamiEnllac(e, std::string("C:\\a\0b.exe", 10)), -1);
    EXPECT_EQ(PosaDirectoriTreballEnllac(e, llarg), -1);
    EXPECT_EQ(PosaDirectoriTreballEnllac(e, llarg.substr(1)), 0);
    EXPECT_EQ(PosaIconaEnllac(e, llarg, 0), -1);
    // A string's length is stored in 16 bits, so 65535 is the largest count that fits and 65536 is
    // refused.
    EXPECT_EQ(PosaArgumentsEnllac(e, std::string(65536, 'a')), -1);
    EXPECT_EQ(PosaDescripcioEnllac(e, std::string("a\0b", 3)), -1);
    for (int mostra : {0, 2, 4, 5, 6, 8, -1})
        EXPECT_EQ(PosaMostraEnllac(e, mostra), -1) << mostra;
    // Refused values leave no trace: the path is still empty after three tries and the show
    // command still has its default.
    EXPECT_EQ(e.cami, "");
    EXPECT_EQ(e.mostra, MOSTRA_NORMAL);

    // No target: nothing is written.
    EXPECT_EQ(DesaEnllac(e, "C:\\E\\buit.lnk"), -1);
    EXPECT_FALSE(fs::exists(Arrel() / "drive_c/E/buit.lnk"));

    // A record made bad behind the setters' back leaves the old link as it was.
    ASSERT_EQ(PosaCamiEnllac(e, "C:\\E\\vx32.exe"), 0);
    // The longest arguments allowed; loading them back below shows that the count is read as
    // unsigned.
    ASSERT_EQ(PosaArgumentsEnllac(e, std::string(65535, 'a')), 0);
    ASSERT_EQ(DesaEnllac(e, "C:\\E\\vell.lnk"), 0);
    const std::string vell = Contingut("C:\\E\\vell.lnk");
    EnllacShell gran;
    ASSERT_EQ(CarregaEnllac("C:\\E\\vell.lnk", gran), 0);
    EXPECT_EQ(gran.arguments.size(), 65535u);
    // The fields are written directly, past the setters, so the save has to check them again. Only
    // one is bad at a time, so that each refusal has a single cause.
    e.mostra = 2;
    EXPECT_EQ(DesaEnllac(e, "C:\\E\\vell.lnk"), -1);
    e.mostra = MOSTRA_NORMAL;
    // Now 65536 characters, a count that would wrap to 0 in 16 bits.
    e.arguments += "a";
    EXPECT_EQ(DesaEnllac(e, "C:\\E\\vell.lnk"), -1);
    EXPECT_EQ(Contingut("C:\\E\\vell.lnk"), vell);
    // Also shows that the refused saves left no temporary file in the folder.
    EXPECT_EQ(Entrades(Arrel() / "drive_c/E"), (std::vector<std::string>{"vell.lnk"}));
}

TEST_F(Enllacos, DesarSubstitueixSenseDeixarTemporals)
{
    EnllacShell e;
    ASSERT_EQ(PosaCamiEnllac(e, "C:\\Orvalis\\vx32.exe"), 0);
    fs::create_directories(Arrel() / "drive_c/Grup");
    ASSERT_EQ(DesaEnllac(e, "C:\\Grup\\1 Orvalis.lnk"), 0);
    ASSERT_EQ(PosaArgumentsEnllac(e, "/DT=C:\\Orvalis"), 0);
    // The same file in other letter case: the save must replace it, not add a second entry, and
    // the name on disk keeps its first spelling.
    ASSERT_EQ(DesaEnllac(e, "c:\\grup\\1 ORVALIS.lnk"), 0);
    EXPECT_EQ(Entrades(Arrel() / "drive_c/Grup"), (std::vector<std::string>{"1 Orvalis.lnk"}));
    EnllacShell llegit;
    ASSERT_EQ(CarregaEnllac("C:\\Grup\\1 Orvalis.lnk", llegit), 0);
    EXPECT_EQ(llegit.arguments, "/DT=C:\\Orvalis");

    // A read-only link is not replaced; a missing folder makes nothing.
    const std::string abans = Contingut("C:\\Grup\\1 Orvalis.lnk");
    // On Linux a file's mode does not stop a rename over it, which needs write access to the
    // folder alone. The save is expected to refuse all the same.
    ASSERT_EQ(chmod((Arrel() / "drive_c/Grup/1 Orvalis.lnk").c_str(), 0444), 0);
    // Makes the record differ from the file, so a save that went through would show in the bytes.
    ASSERT_EQ(PosaArgumentsEnllac(e, ""), 0);
    EXPECT_EQ(DesaEnllac(e, "C:\\Grup\\1 Orvalis.lnk"), -1);
    EXPECT_EQ(Contingut("C:\\Grup\\1 Orvalis.lnk"), abans);
    EXPECT_EQ(DesaEnllac(e, "C:\\NoHiEs\\1 Orvalis.lnk"), -1);
    EXPECT_EQ(Entrades(Arrel() / "drive_c/Grup"), (std::vector<std::string>{"1 Orvalis.lnk"}));
    EXPECT_FALSE(fs::exists(Arrel() / "drive_c/NoHiEs"));
}

TEST_F(Enllacos, FitxersDanyatsEsRefusen)
{
    EnllacShell e;
    ASSERT_EQ(PosaCamiEnllac(e, "C:\\Orvalis\\vx32.exe"), 0);
    ASSERT_EQ(PosaArgumentsEnllac(e, "/p"), 0);
    ASSERT_EQ(PosaDescripcioEnllac(e, "Orvalis"), 0);
    ASSERT_EQ(PosaIconaEnllac(e, "C:\\Orvalis\\vx32.exe", 1), 0);
    ASSERT_EQ(DesaEnllac(e, "C:\\bo.lnk"), 0);
    const std::string bo = Contingut("C:\\bo.lnk");
    // The terminal block is 4 bytes, so of all the cuts only the last four lengths, from size - 4
    // to size - 1, still load.
    const size_t fi_cadenes = bo.size() - 4;  // before the terminal block
    EnllacShell llegit;

    // Every cut before the end of the strings fails; cutting only the
    // terminal block still gives the properties.
    for (size_t n = 0; n < bo.size(); ++n) {
        EscriuBytes("C:\\tallat.lnk", bo.substr(0, n));
        EXPECT_EQ(CarregaEnllac("C:\\tallat.lnk", llegit), n < fi_cadenes ? -1 : 0) << n;
    }

    // LinkInfo follows the header directly and begins with its own size, so this offset plus that
    // size is where the first string's count stands. The last row below sets that count to 0x7FFF,
    // or 32767 characters, far more than the file holds.
    const size_t informacio = 0x4C;
    struct Dany {
        const char* nom;
        size_t posicio;
        // Written over the good file from posicio on. A plain literal gives only the bytes before
        // its first zero; a row that must write zeros passes the length too.
        std::string bytes;
    } danys[] = {
        {"CLSID", 4, "\x02"},
        {"header size", 0, "\x4D"},
        {"LinkInfo size past the end", informacio, "\xFF\xFF\x00\x00"},
        {"LinkInfo size below its header", informacio, std::string("\x10\x00\x00\x00", 4)},
        {"LinkInfo header past its block", informacio + 4, "\xFF\x00"},
        {"local path offset past the block", informacio + 16, "\xFF\x00"},
        {"string count past the end", informacio + LlegeixU32LE(bo.data() + informacio), "\xFF\x7F"},
    };
    for (const Dany& d : danys) {
        SCOPED_TRACE(d.nom);
        // Starts from the good bytes each time, so damage does not add up. The replacement has the
        // length of what it covers, and later offsets stay valid.
        std::string dolent = bo;
        dolent.replace(d.posicio, d.bytes.size(), d.bytes);
        EscriuBytes("C:\\dolent.lnk", dolent);
        EXPECT_EQ(CarregaEnllac("C:\\dolent.lnk", llegit), -1);
    }
    EXPECT_EQ(CarregaEnllac("C:\\absent.lnk", llegit), -1);
    EXPECT_EQ(llegit.cami, "C:\\Orvalis\\vx32.exe");  // untouched by the failures
}

TEST_F(Enllacos, LlegeixFormesQueNoEscriu)
{
    // An item list, LinkInfo with Unicode paths and ANSI strings, as other
    // writers make them.
    std::string d = Capcalera(0x01 | 0x02 | 0x04 | 0x10, 2, MOSTRA_MAXIMITZADA);
    // The item list is 6 bytes long: one item of 4, its own size included, and a 2-byte end mark.
    // The reader has to step over it to find LinkInfo.
    AfegeixU16LE(d, 6);
    d += std::string("\x04\x00\xAA\xBB\x00\x00", 6);
    std::string info;
    // U+0161 exists in code page 1252 as 0x9A, while U+4E2D does not and must come back as "?".
    const std::u16string base = u"C:\\Prog\u0161\u4E2D\\vx32.exe";
    // Offsets count from the start of LinkInfo: volume 36, base 36 + 17 = 53, suffix 54, Unicode
    // base 55. With 18 characters and a terminator the Unicode base takes 38 bytes, so its suffix
    // is at 93 and the block ends at 95. The Unicode text starts at an odd offset, so a reader
    // cannot count on alignment.
    const uint32_t posicio_volum = 0x24, posicio_base = posicio_volum + 0x11, posicio_sufix = posicio_base + 1,
                   posicio_base_u = posicio_sufix + 1,
                   posicio_sufix_u = posicio_base_u + 2 * static_cast<uint32_t>(base.size() + 1);
    const uint32_t mida = posicio_sufix_u + 2;
    // Nine fields of 4 bytes make the 0x24 header; the last two, the Unicode offsets, are missing
    // from the shorter 0x1C header used further down.
    for (uint32_t v : {mida, 0x24u, 1u, posicio_volum, posicio_base, 0u, posicio_sufix, posicio_base_u, posicio_sufix_u})
        AfegeixU32LE(info, v);
    // The volume block: four fields, 16 bytes, and a one-byte empty label at offset 0x10, which
    // makes its size 0x11.
    for (uint32_t v : {0x11u, 3u, 0x1234u, 0x10u})
        AfegeixU32LE(info, v);
    info += std::string("\0" "\0" "\0", 3);  // label, ANSI base and suffix left empty
    for (char16_t c : base)
        AfegeixU16LE(info, c);
    AfegeixU32LE(info, 0);  // Unicode base terminator and empty Unicode suffix
    // Ties the bytes appended to the offsets computed beforehand; if they drifted apart, the load
    // would be reading other data than intended.
    ASSERT_EQ(info.size(), mida);
    d += info;
    // Without flag 0x80 the strings are one byte per character. Each is a count and its text, with
    // no terminator, and the description comes before the working folder.
    for (const std::string& text : {std::string("Descripci\xF3"), std::string("C:\\Treball")}) {
        AfegeixU16LE(d, static_cast<uint16_t>(text.size()));
        d += text;
    }
    AfegeixU32LE(d, 0);
    EscriuBytes("C:\\estrany.lnk", d);
    EnllacShell e;
    ASSERT_EQ(CarregaEnllac("C:\\estrany.lnk", e), 0);
    EXPECT_EQ(e.cami, "C:\\Prog\x9A?\\vx32.exe");
    EXPECT_EQ(e.descripcio, "Descripci\xF3");
    EXPECT_EQ(e.directori_treball, "C:\\Treball");
    EXPECT_EQ(e.index_icona, 2);
    EXPECT_EQ(e.mostra, MOSTRA_MAXIMITZADA);

    // Only a relative path: the target is found from the link's folder. An
    // unknown show command reads as normal.
    fs::create_directories(Arrel() / "drive_c/Grup");
    // No LinkInfo this time, and Unicode strings. The record e still holds the previous link, so
    // the load must replace its path and its maximised show command.
    d = Capcalera(0x08 | 0x80, 0, 2);
    const std::string relatiu = "..\\Orvalis\\vx32.exe";
    // The count is in characters, not bytes: 19 here, followed by 38 bytes of text.
    AfegeixU16LE(d, static_cast<uint16_t>(relatiu.size()));
    for (char c : relatiu)
        AfegeixU16LE(d, static_cast<unsigned char>(c));
    AfegeixU32LE(d, 0);
    EscriuBytes("C:\\Grup\\relatiu.lnk", d);
    ASSERT_EQ(CarregaEnllac("C:\\Grup\\relatiu.lnk", e), 0);
    // C:\Grup joined with ..\Orvalis\vx32.exe, and the ".." resolved.
    EXPECT_EQ(e.cami, "C:\\Orvalis\\vx32.exe");
    EXPECT_EQ(e.mostra, MOSTRA_NORMAL);
}

// A link whose LinkInfo names its target by a local base path (or, xarxa,
// a share's name) and a common path suffix, as other writers make them.
std::string EnllacAmbBaseISufix(bool xarxa, const std::string& base, const std::string& sufix)
{
    // Flag 0x80 is set though no strings follow, so the terminal block comes right after LinkInfo.
    std::string d = Capcalera(0x02 | 0x80, 0, MOSTRA_NORMAL);
    std::string blocs;
    uint32_t indicadors, volum = 0, local = 0, compartit = 0;
    if (xarxa) {
        indicadors = 2;
        compartit = 0x1C;
        // The share block has five fields, 20 bytes, and then the name with its terminator. For
        // \\srv\share, 11 characters, its size is 20 + 11 + 1 = 32.
        for (uint32_t v : {0x14u + static_cast<uint32_t>(base.size()) + 1, 2u, 0x14u, 0u, 0x20000u})
            AfegeixU32LE(blocs, v);
        blocs += base + '\0';
    } else {
        indicadors = 1;
        volum = 0x1C;
        for (uint32_t v : {0x11u, 3u, 0x1234u, 0x10u})
            AfegeixU32LE(blocs, v);
        blocs += '\0';  // empty label
        // blocs starts after the 0x1C header, so that much is added to turn a place in it into an
        // offset. Here 28 + 17 = 45, taken before the base is appended.
        local = 0x1C + static_cast<uint32_t>(blocs.size());
        blocs += base + '\0';
    }
    const uint32_t posicio_sufix = 0x1C + static_cast<uint32_t>(blocs.size());
    blocs += sufix + '\0';
    // An offset still at 0 tells the reader that part is absent: volume and local base for a
    // share, the share block for a local path.
    for (uint32_t v : {0x1C + static_cast<uint32_t>(blocs.size()), 0x1Cu, indicadors, volum, local, compartit,
                       posicio_sufix})
        AfegeixU32LE(d, v);
    d += blocs;
    AfegeixU32LE(d, 0);
    return d;
}

TEST_F(Enllacos, UnDestiLlegitEsDesaIgualOElDesarFalla)
{
    ComprovaEina();
    if (IsSkipped())
        return;
    struct Cas {
        const char* nom;
        bool xarxa;
        std::string base, sufix;
        const char* camp;   // lnkinfo's field of the target
        std::string desti;  // as lnkinfo and the reader give it
        // When it is -1, the test also requires that no file appears.
        int desat;          // the result of saving it again
    };
    // Base and suffix are joined with a backslash only where one is needed: C:\Orvalis and
    // vx32.exe get one, an empty base with \Orv does not. The last row differs from the first by
    // one backslash, yet names a server with no share, which loads but cannot be saved.
    for (const Cas& c : std::vector<Cas>{
             {"an empty base and a suffix", false, "", "\\Orv", "Local path", "\\Orv", 0},
             {"a base and a suffix", false, "C:\\Orvalis", "vx32.exe", "Local path", "C:\\Orvalis\\vx32.exe", 0},
             {"a share and a suffix", true, "\\\\srv\\share", "bin\\vx.exe", "Network path",
              "\\\\srv\\share\\bin\\vx.exe", 0},
             {"a server without a share", true, "\\\\Orv", "", "Network path", "\\\\Orv", -1},
         }) {
        SCOPED_TRACE(c.nom);
        EscriuBytes("C:\\estrany.lnk", EnllacAmbBaseISufix(c.xarxa, c.base, c.sufix));
        // The outside reader goes first, to show that the handmade file is well formed and names
        // the target expected of the loader.
        auto camps = Lnkinfo("C:\\estrany.lnk");
        ASSERT_TRUE(camps);
        EXPECT_EQ((*camps)[c.camp], c.desti);
        EnllacShell e;
        ASSERT_EQ(CarregaEnllac("C:\\estrany.lnk", e), 0);
        EXPECT_EQ(e.cami, c.desti);

        // Saved again, the target is the same one made full, or nothing is
        // written.
        fs::remove(Linux("C:\\desat.lnk"));
        EXPECT_EQ(DesaEnllac(e, "C:\\desat.lnk"), c.desat);
        if (c.desat != 0) {
            EXPECT_FALSE(fs::exists(Linux("C:\\desat.lnk")));
            continue;
        }
        // The saved link holds the full path, so \Orv, which has no drive, is compared in its
        // completed form.
        const std::string complet = DonaNomCompletPrograma(c.desti);
        ASSERT_FALSE(complet.empty());
        camps = Lnkinfo("C:\\desat.lnk");
        ASSERT_TRUE(camps);
        EXPECT_EQ((*camps)[c.camp], complet);
        EnllacShell desat;
        ASSERT_EQ(CarregaEnllac("C:\\desat.lnk", desat), 0);
        EXPECT_EQ(desat.cami, complet);
    }
}

TEST_F(Enllacos, EnllacInternetEnFormaINI)
{
    EnllacInternet e;
    ASSERT_EQ(PosaUrlEnllacInternet(e, "https://www.orvalis.example/"), 0);
    ASSERT_EQ(DesaEnllacInternet(e, "C:\\3 Web.url"), 0);
    // Properties still at their defaults are not written, so the URL is the only key.
    EXPECT_EQ(Contingut("C:\\3 Web.url"), "[InternetShortcut]\r\nURL=https://www.orvalis.example/\r\n");

    ASSERT_EQ(PosaDirectoriTreballEnllacInternet(e, "C:\\Orvalis\\Config"), 0);
    ASSERT_EQ(PosaMostraEnllacInternet(e, MOSTRA_MAXIMITZADA), 0);
    // The literal is split after \xE8 because a hex escape takes all the hex digits that follow,
    // and the "b" would become part of it.
    ASSERT_EQ(PosaIconaEnllacInternet(e, "C:\\Orvalis\\Icones\\w\xE8" "b.ico", 4), 0);
    ASSERT_EQ(DesaEnllacInternet(e, "C:\\3 Web.url"), 0);
    EXPECT_EQ(Contingut("C:\\3 Web.url"),
              "[InternetShortcut]\r\nURL=https://www.orvalis.example/\r\nWorkingDirectory=C:\\Orvalis\\Config\r\n"
              "ShowCommand=3\r\nIconFile=C:\\Orvalis\\Icones\\w\xE8" "b.ico\r\nIconIndex=4\r\n");
    // The absent-key mark as default tells a key that is missing from one that is there but empty.
    const auto ini = [](const char* clau) {
        return LlegeixCadenaINI("InternetShortcut", clau, MARCA_CLAU_INI_ABSENT, 1000, "C:\\3 Web.url");
    };
    EXPECT_EQ(ini("URL"), "https://www.orvalis.example/");
    EXPECT_EQ(ini("WorkingDirectory"), "C:\\Orvalis\\Config");
    EXPECT_EQ(ini("ShowCommand"), "3");
    EXPECT_EQ(ini("IconFile"), "C:\\Orvalis\\Icones\\w\xE8" "b.ico");
    EXPECT_EQ(ini("IconIndex"), "4");
    ReiniciaCauINI();

    EnllacInternet llegit;
    ASSERT_EQ(CarregaEnllacInternet("C:\\3 Web.url", llegit), 0);
    EXPECT_EQ(llegit.url, e.url);
    EXPECT_EQ(llegit.directori_treball, e.directori_treball);
    EXPECT_EQ(llegit.fitxer_icona, e.fitxer_icona);
    EXPECT_EQ(llegit.index_icona, 4);
    EXPECT_EQ(llegit.mostra, MOSTRA_MAXIMITZADA);
}

TEST_F(Enllacos, EnllacInternetRefusaIReadmet)
{
    // A line break would add keys of its own to the file.
    fs::create_directories(Arrel() / "drive_c/E");
    EnllacInternet e;
    EXPECT_EQ(PosaUrlEnllacInternet(e, ""), -1);
    EXPECT_EQ(PosaUrlEnllacInternet(e, "http://a/\r\nIconFile=C:\\mal.exe"), -1);
    EXPECT_EQ(PosaDirectoriTreballEnllacInternet(e, "C:\\a\nb"), -1);
    EXPECT_EQ(PosaIconaEnllacInternet(e, "C:\\a\rb", 0), -1);
    EXPECT_EQ(PosaMostraEnllacInternet(e, 2), -1);
    ASSERT_EQ(PosaUrlEnllacInternet(e, "http://a/"), 0);
    ASSERT_EQ(DesaEnllacInternet(e, "C:\\E\\a.url"), 0);
    const std::string abans = Contingut("C:\\E\\a.url");
    // Written past the setter, so the save itself must refuse the line break; otherwise a
    // ShowCommand key would get into the file.
    e.url = "http://b/\nShowCommand=7";
    EXPECT_EQ(DesaEnllacInternet(e, "C:\\E\\a.url"), -1);
    EXPECT_EQ(Contingut("C:\\E\\a.url"), abans);
    EXPECT_EQ(Entrades(Arrel() / "drive_c/E"), (std::vector<std::string>{"a.url"}));

    // Other writers' files: other sections, any case, blanks, LF line ends;
    // the first of a repeated key wins; unknown show commands read as normal.
    EscriuBytes("C:\\b.url",
                "[{000214A0-0000-0000-C000-000000000046}]\nProp3=19,0\nURL=http://no/\n"
                "[internetshortcut]\n  url = http://si/ \nurl=http://tampoc/\nIconIndex = -2\n"
                "showcommand=5\n[Altres]\nIconFile=C:\\no.ico\n");
    EnllacInternet llegit;
    ASSERT_EQ(CarregaEnllacInternet("C:\\b.url", llegit), 0);
    // The URL in the first section does not count, the blanks around key and value are dropped,
    // and the second url key is ignored.
    EXPECT_EQ(llegit.url, "http://si/");
    EXPECT_EQ(llegit.index_icona, -2);
    // The IconFile key stands in [Altres], so it is not this shortcut's.
    EXPECT_EQ(llegit.fitxer_icona, "");
    EXPECT_EQ(llegit.mostra, MOSTRA_NORMAL);
    // Saved again, it reads back the same: the index without a file included.
    ASSERT_EQ(DesaEnllacInternet(llegit, "C:\\d.url"), 0);
    EnllacInternet relegit;
    ASSERT_EQ(CarregaEnllacInternet("C:\\d.url", relegit), 0);
    EXPECT_EQ(relegit.index_icona, -2);
    EXPECT_EQ(relegit.url, "http://si/");
    EscriuBytes("C:\\c.url", "[InternetShortcut]\r\nIconFile=C:\\a.ico\r\n");
    // Without a URL there is no shortcut to load, even if the section is right.
    EXPECT_EQ(CarregaEnllacInternet("C:\\c.url", llegit), -1);
    EXPECT_EQ(CarregaEnllacInternet("C:\\absent.url", llegit), -1);
    // Both failed loads left the values of the last good one.
    EXPECT_EQ(llegit.url, "http://si/");
}

}  // namespace
