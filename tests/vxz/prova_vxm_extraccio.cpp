// Extraction: data, checks, dates and attributes, hooks, and damaged or
// hostile packages that must leave the disk as it was.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <iterator>
#include <random>

#include "comu/eines_prova.h"
#include "general/cami.h"
#include "geometry/env.h"
#include "plataforma/prova_enllacos_durs_comu.h"
#include "vxz/vxz_prova.h"

namespace fs = std::filesystem;

namespace {

// Gives -1 when the path cannot be read, which equals none of the times the tests expect, so a
// missing file fails the comparison. It uses stat, so a symbolic link gives the time of what it
// points at.
std::time_t DataModificacio(const fs::path& cami)
{
    struct stat st;
    return stat(cami.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// One call of the progress hook as received. The defaulted comparison takes in the text and both
// numbers, so a whole vector of calls can be checked at once, order included.
struct Crida {
    std::string text;  // "(null)" for none
    long fet, total;
    bool operator==(const Crida&) const = default;
};
// The hooks are plain functions with no fixture to write to, so what they see is kept at namespace
// scope. It outlives each test, and SetUp empties it.
std::vector<Crida> crides;
// Only its address matters: Descomprimeix hands it over and RegistraProgres checks that the same
// pointer comes back.
ContextProgres context_prova;

// A null text is a normal call here, sent between the start and the end of an entry. It is stored
// as "(null)", since building a std::string from a null pointer is undefined.
void RegistraProgres(const char* text, long fet, long total, ContextProgres* context)
{
    EXPECT_EQ(context, &context_prova);
    crides.push_back({text ? text : "(null)", fet, total});
}

// Serves twice: it counts the questions asked, and its address is the caller's data that the
// decision hook must receive unchanged.
int decisions = 0;
// Answering 0 keeps the file already in the destination; DiguesSi answers 1 and lets the entry
// replace it.
int DiguesNo(const EntradaPaquetVXZ&, void* dades)
{
    EXPECT_EQ(dades, &decisions);
    ++decisions;
    return 0;
}
int DiguesSi(const EntradaPaquetVXZ&, void*)
{
    ++decisions;
    return 1;
}

class ProvaExtraccio : public ProvaVXZ {
protected:
    void SetUp() override
    {
        ProvaVXZ::SetUp();
        // Both are globals, so without this a test would start with the calls and the count of the
        // one before it in the same process.
        crides.clear();
        decisions = 0;
    }
    // Converts both paths to the program's form and passes the context and the counter in every
    // run, with or without hooks. Called with a package alone it extracts with tipus 0 and asks
    // nothing; the tests about existing files mostly pass tipus 1 together with a decision hook.
    PaquetVXZ Descomprimeix(const fs::path& paquet, uint8_t tipus = 0, FuncioDecisioFitxerVXZ decisio = nullptr,
                            FuncioProgresVXZ progres = nullptr)
    {
        return DescomprimeixPaquetVXZ(Programa(Desti()), Programa(paquet), tipus, &context_prova, progres,
                                      &decisions, decisio, nullptr, nullptr);
    }
    // A file already in the destination, dated long ago.
    void FitxerVell(const std::string& nom, const std::string& contingut)
    {
        EscriuFitxer(fs::path("desti") / nom, contingut);
        // Access and modification times, in that order. They are set after the contents because
        // writing the file would bring its modification time back to now. A test that later reads
        // 1000000000 knows the file was not rewritten.
        const timespec t[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, (Desti() / nom).c_str(), t, 0);
    }
};

TEST_F(ProvaExtraccio, BootstrapPackageUnpacksWithItsDates)
{
    PaquetEscriptura p;
    for (const char* nom : {"inst_vx5", "general", "metadata"})
        for (const char* ext : {"DST", "stb", "sca", "ses", "sus"}) {
            // Random bytes hardly shrink and the text after them does not repeat much, so these
            // entries stay close to 3000 bytes when packed. The seed depends on the first letters
            // of name and extension.
            EntradaEscriptura e = Entrada(std::string(nom) + "." + ext, BytesAleatoris(3000, nom[0] + ext[0]) + "text");
            e.tipus = 2;
            // The second letter of the extension gives the minute: S is 83, so DST gets 23, while
            // stb gets 116 % 60 = 56. The five extensions get different minutes, so a date put on
            // the wrong one of them shows.
            e.minut = static_cast<uint8_t>(ext[1] % 60);
            p.entrades.push_back(e);
        }
    // The sixteenth entry, after three names by five extensions: 157235 equal bytes, far longer
    // than the others and very compressible.
    p.entrades.push_back(Entrada("portada.bmp", std::string(533 * 295, '\x07')));
    const auto cami = EscriuPaquet("arrencada.vxz", p);

    PaquetVXZ paquet = Descomprimeix(cami);
    ASSERT_TRUE(paquet);
    EXPECT_TRUE(TextsQuadres().empty());
    ASSERT_EQ(paquet->Entrades.size(), 16u);
    EXPECT_EQ(Arbre(Desti()).size(), 16u);  // no temporary file left
    for (size_t i = 0; i < 16; ++i) {
        const EntradaPaquetVXZ& e = paquet->Entrades[i];
        SCOPED_TRACE(e.CamiDesat);
        EXPECT_EQ(e.Extret, 1);
        EXPECT_EQ(e.CamiSortida, Programa(Desti() / p.entrades[i].cami));
        EXPECT_EQ(LlegeixFitxer(Desti() / p.entrades[i].cami), p.entrades[i].dades);
        const std::time_t t = DataModificacio(Desti() / p.entrades[i].cami);
        // The expected time is built as local time, so the test holds in whatever time zone it
        // runs. Only the minute varies between entries.
        EXPECT_EQ(t, HoraLocal(2007, 11, 2, 10, p.entrades[i].minut, 10));
        std::tm local{};
        localtime_r(&t, &local);
        EXPECT_EQ(local.tm_sec % 2, 0);
    }
}

TEST_F(ProvaExtraccio, EmptyEntriesDatesAndAttributes)
{
    PaquetEscriptura p;
    p.entrades.push_back(Entrada("buit0.txt", "", 0));
    p.entrades.push_back(Entrada("buit8.txt", "", 8));
    p.entrades.push_back(Entrada("sense_data.txt", "x"));
    // An entry with no date: its file keeps the moment of extraction, which is why it is compared
    // below with a time taken before the run.
    p.entrades.back().data = 0;
    p.entrades.back().atributs = ATRIBUT_NOMES_LECTURA | ATRIBUT_ARXIU;
    p.entrades.push_back(Entrada("amagat.txt", "y"));
    p.entrades.back().atributs = ATRIBUT_AMAGAT | ATRIBUT_SISTEMA | 0x40 | 0x80;  // unknown bits dropped
    p.entrades.push_back(Entrada("data_dolenta.txt", "z"));
    // Month 13 and day 32. The contents are still good, so the entry counts as extracted and only
    // the message tells that its date could not be set.
    p.entrades.back().data = 20071332;
    const auto cami = EscriuPaquet("p.vxz", p);
    const std::time_t abans = std::time(nullptr);

    PaquetVXZ paquet = Descomprimeix(cami);
    ASSERT_TRUE(paquet);
    // Every message about a file names it, on a line of its own.
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Cannot write attributes, date or hour of the file.\n" +
                                                       NomLinuxAPrograma((Desti() / "data_dolenta.txt").string())});
    // An empty entry must give an empty file with its date, whether stored (method 0) or deflated
    // (method 8).
    for (const char* nom : {"buit0.txt", "buit8.txt"}) {
        EXPECT_EQ(fs::file_size(Desti() / nom), 0u);
        EXPECT_EQ(DataModificacio(Desti() / nom), HoraLocal(2007, 11, 2, 10, 11, 10));
    }
    EXPECT_GE(DataModificacio(Desti() / "sense_data.txt"), abans);
    for (const EntradaPaquetVXZ& e : paquet->Entrades)
        EXPECT_EQ(e.Extret, 1) << e.CamiDesat;

    // The attributes read back as the entry had them, and so do date and time.
    EntradaPaquetVXZ llegida;
    // LlegeixDataIAtributsFitxer finds the file by CamiSortida and fills in the rest. The same
    // object is used again for each file, so every reading has to replace what the last one left.
    llegida.CamiSortida = paquet->Entrades[2].CamiSortida;
    ASSERT_EQ(LlegeixDataIAtributsFitxer(llegida), 0);
    EXPECT_EQ(llegida.Atributs, ATRIBUT_NOMES_LECTURA | ATRIBUT_ARXIU);
    llegida.CamiSortida = paquet->Entrades[3].CamiSortida;
    ASSERT_EQ(LlegeixDataIAtributsFitxer(llegida), 0);
    EXPECT_EQ(llegida.Atributs, ATRIBUT_AMAGAT | ATRIBUT_SISTEMA);
    llegida.CamiSortida = paquet->Entrades[0].CamiSortida;
    ASSERT_EQ(LlegeixDataIAtributsFitxer(llegida), 0);
    EXPECT_EQ(ComparaDataHoraEntrades(llegida, paquet->Entrades[0]), 0);
    EXPECT_EQ(llegida.Atributs, ATRIBUT_ARXIU);

    // A stamp far in the future, where the file system keeps one, reads
    // without overflow.
    const timespec lluny[2] = {{9000000000000, 0}, {9000000000000, 0}};
    utimensat(AT_FDCWD, (Desti() / "buit0.txt").c_str(), lluny, 0);
    // Some file systems clamp such a stamp to the latest one they can keep. The reading is tried
    // only where the stamp really took.
    if (DataModificacio(Desti() / "buit0.txt") == 9000000000000) {
        llegida.CamiSortida = paquet->Entrades[0].CamiSortida;
        EXPECT_EQ(LlegeixDataIAtributsFitxer(llegida), 0);
    }

    // The object still holds the values of the previous file, so the zeros checked here show that
    // a failed reading clears them instead of leaving old ones.
    llegida.CamiSortida = Programa(Desti() / "no_hi_es.txt");
    EXPECT_EQ(LlegeixDataIAtributsFitxer(llegida), 1);
    EXPECT_EQ(llegida.Data, 0);
    EXPECT_EQ(llegida.Atributs, 0);
}

TEST_F(ProvaExtraccio, DecisionHookKeepsExistingFilesAndReadOnlyFilesAreReplaced)
{
    FitxerVell("a.txt", "OLD a");
    FitxerVell("b.txt", "OLD b");
    // Without write permission, to show that replacing a file does not depend on being able to
    // open the old one for writing.
    chmod((Desti() / "b.txt").c_str(), 0444);
    PaquetEscriptura p;
    p.entrades.push_back(Entrada("a.txt", "new a"));
    p.entrades.push_back(Entrada("b.txt", "new b"));
    p.entrades.push_back(Entrada("c.txt", "new c"));
    const auto cami = EscriuPaquet("p.vxz", p);

    // With the answer no, a.txt and b.txt stay and count as not extracted. The new c.txt needs no
    // question and is written.
    PaquetVXZ paquet = Descomprimeix(cami, 1, DiguesNo);
    ASSERT_TRUE(paquet);
    EXPECT_EQ(decisions, 2);  // asked for the existing files only
    EXPECT_EQ(LlegeixFitxer(Desti() / "a.txt"), "OLD a");
    EXPECT_EQ(DataModificacio(Desti() / "a.txt"), 1000000000);
    EXPECT_EQ(LlegeixFitxer(Desti() / "b.txt"), "OLD b");
    EXPECT_EQ(LlegeixFitxer(Desti() / "c.txt"), "new c");
    EXPECT_EQ(paquet->Entrades[0].Extret, 0);
    EXPECT_EQ(paquet->Entrades[1].Extret, 0);
    EXPECT_EQ(paquet->Entrades[2].Extret, 1);

    // The first run left c.txt behind, so now all three files exist and three questions are
    // expected instead of two.
    decisions = 0;
    paquet = Descomprimeix(cami, 1, DiguesSi);
    ASSERT_TRUE(paquet);
    EXPECT_EQ(decisions, 3);
    EXPECT_TRUE(TextsQuadres().empty());
    EXPECT_EQ(LlegeixFitxer(Desti() / "b.txt"), "new b");
    EntradaPaquetVXZ llegida;
    llegida.CamiSortida = paquet->Entrades[1].CamiSortida;
    ASSERT_EQ(LlegeixDataIAtributsFitxer(llegida), 0);
    EXPECT_EQ(llegida.Atributs, ATRIBUT_ARXIU);  // exactly the entry's: no longer read-only
    EXPECT_EQ(Arbre(Desti()).size(), 3u);
}

TEST_F(ProvaExtraccio, BadEntriesLeaveTheTargetAsItWas)
{
    // The random first half hardly shrinks and the second packs to very little. A stated size of
    // 40000 therefore runs out in the middle of the random part, and one of 200001 is missed by a
    // single byte at the very end.
    const std::string dades = BytesAleatoris(100000, 3) + std::string(100000, 'q');
    const std::string empaquetades = ComprimeixDeflate(dades);
    struct Cas {
        const char* nom;
        // Spoils a well-formed entry in place, so each case differs from a good package in that
        // one respect. The messages are listed without the file's name, which is added when they
        // are compared.
        std::function<void(EntradaEscriptura&)> dany;
        std::vector<std::string> missatges;
    };
    const Cas casos[] = {
        {"corrupted stream",
         [&](EntradaEscriptura& e) {
             std::string d = empaquetades;
             // In deflate the lowest three bits of the first byte are the last-block flag and the
             // two-bit block type. In 0xFF they are all ones, so the type is 3 and the stream
             // fails before giving any byte.
             d[0] = static_cast<char>(0xFF);  // a reserved block type
             e.dades_empaquetades = d;
         },
         {"Invalid compressed data. Format corrupted."}},
        {"stream cut short", [&](EntradaEscriptura& e) { e.dades_empaquetades = empaquetades.substr(0, 5000); },
         {"Invalid compressed data. Format corrupted."}},
        {"bad CRC", [](EntradaEscriptura& e) { e.crc = 12345; }, {"Uncompressed file CRC invalid."}},
        {"size too large", [&](EntradaEscriptura& e) { e.mida_descomprimida = 200001; },
         {"Uncompressed file length invalid."}},
        {"size too small", [&](EntradaEscriptura& e) { e.mida_descomprimida = 40000; },
         {"Uncompressed file length invalid."}},
        {"stored and short",
         [&](EntradaEscriptura& e) {
             // Stored data has no end mark of its own: only the count shows that 150000 bytes came
             // where 200000 were stated.
             e.metode = 0;
             e.dades_empaquetades = dades.substr(0, 150000);
         },
         {"Uncompressed file length invalid."}},
        {"unknown method", [](EntradaEscriptura& e) { e.metode = 5; }, {"Unknown compression method."}},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        // Each case starts again from the old file alone, so nothing written by the case before
        // can pass for a result of this one.
        fs::remove_all(Desti());
        FitxerVell("dades.bin", "OLD CONTENTS");
        PaquetEscriptura p;
        p.entrades.push_back(Entrada("dades.bin", dades));
        c.dany(p.entrades[0]);
        // A sound entry after the damaged one shows that the failure stops that entry only, not
        // the rest of the package.
        p.entrades.push_back(Entrada("seguent.txt", "next entry"));
        const auto cami = EscriuPaquet("mal.vxz", p);
        crides.clear();

        PaquetVXZ paquet = Descomprimeix(cami, 1, DiguesSi, RegistraProgres);
        ASSERT_TRUE(paquet);
        EXPECT_EQ(paquet->Entrades[0].Extret, 0);
        EXPECT_EQ(paquet->Entrades[1].Extret, 1);
        std::vector<std::string> esperats = c.missatges;
        for (std::string& m : esperats)
            m += "\n" + NomLinuxAPrograma((Desti() / "dades.bin").string());
        EXPECT_EQ(TextsQuadres(), esperats);
        EXPECT_EQ(LlegeixFitxer(Desti() / "dades.bin"), "OLD CONTENTS");
        EXPECT_EQ(DataModificacio(Desti() / "dades.bin"), 1000000000);
        EXPECT_EQ(LlegeixFitxer(Desti() / "seguent.txt"), "next entry");
        // The exact set of names, so a half-written temporary file left by the failed entry would
        // show.
        EXPECT_EQ(Arbre(Desti()), (std::set<std::string>{"dades.bin", "seguent.txt"}));
        // The failed entry still ends with its "*" call.
        ASSERT_GE(crides.size(), 2u);
        // The entry is announced with the size its header states, even where that size is the
        // damage: 200001 or 40000 in the two size cases.
        EXPECT_EQ(crides[0], (Crida{Programa(Desti() / "dades.bin"), 0, static_cast<long>(paquet->Entrades[0].MidaDescomprimida)}));
    }
}

// Packed bytes left after an entry's stream ends are that entry's: the next
// entry's stream starts clean, also after an entry that failed half-way.
TEST_F(ProvaExtraccio, EachEntryInflatesOnlyItsOwnBytes)
{
    PaquetEscriptura p;
    p.entrades.push_back(Entrada("a.txt", "first entry"));
    p.entrades[0].dades_empaquetades = ComprimeixDeflate("first entry") + "left over";
    p.entrades.push_back(Entrada("b.txt", "second entry"));
    p.entrades.push_back(Entrada("c.txt", std::string(70000, 'c')));
    // A deflate match covers at most 258 bytes, so 70000 equal bytes need at least 272 codes of
    // two bits or more, over 60 bytes in all. Cut at 40, the stream breaks off after part of the
    // file has come out.
    p.entrades[2].dades_empaquetades = ComprimeixDeflate(std::string(70000, 'c')).substr(0, 40);
    p.entrades.push_back(Entrada("d.txt", "fourth entry"));
    const auto cami = EscriuPaquet("p.vxz", p);

    PaquetVXZ paquet = Descomprimeix(cami, 1, DiguesSi);
    ASSERT_TRUE(paquet);
    EXPECT_EQ(LlegeixFitxer(Desti() / "a.txt"), "first entry");
    EXPECT_EQ(LlegeixFitxer(Desti() / "b.txt"), "second entry");
    EXPECT_EQ(paquet->Entrades[2].Extret, 0);
    EXPECT_EQ(LlegeixFitxer(Desti() / "d.txt"), "fourth entry");
    // The one box is for c.txt. The bytes left over after the stream of a.txt are passed over
    // without a message.
    EXPECT_EQ(TextsQuadres().size(), 1u);
}

// A package's small entries are read a long stretch of it at a time: entries
// that straddle a stretch's end or are longer than one, deflated or stored,
// come out whole.
TEST_F(ProvaExtraccio, EntriesAcrossTheStretchesReadAheadComeOutWhole)
{
    // A fixed seed gives the same bytes on every run, and random bytes hardly shrink, so the
    // packed lengths follow the real ones.
    std::mt19937 aleatori(61);
    PaquetEscriptura p;
    std::vector<std::string> continguts;
    for (int i = 0; i < 40; ++i) {
        // Entries 7, 15, 23, 31 and 39 have 150000 bytes; the others grow by 997, from 3000 to
        // 40886, so that their ends fall at uneven places.
        std::string dades(i % 8 == 7 ? 150000 : 3000 + 997 * static_cast<size_t>(i), '\0');
        for (char& c : dades)
            c = static_cast<char>(aleatori());
        // Every third entry is stored. Of the long ones, 15 and 39 are stored and 7, 23 and 31
        // deflated, so both methods meet an entry of that length.
        p.entrades.push_back(Entrada("f" + std::to_string(i) + ".bin", dades, i % 3 == 0 ? 0 : 8));
        continguts.push_back(std::move(dades));
    }
    PaquetVXZ paquet = Descomprimeix(EscriuPaquet("p.vxz", p), 1, DiguesSi);
    ASSERT_TRUE(paquet);
    for (size_t i = 0; i < continguts.size(); ++i)
        EXPECT_EQ(LlegeixFitxer(Desti() / ("f" + std::to_string(i) + ".bin")), continguts[i]) << i;
    EXPECT_TRUE(TextsQuadres().empty());
}

TEST_F(ProvaExtraccio, HostileNamesAndLinksWriteNothingOutside)
{
    fs::create_directories(Arrel() / "fora");
    EscriuFitxer("fora/secret.txt", "SECRET");
    // A link to a folder outside, already in the destination. An entry under its name would be
    // written outside although the name itself has nothing odd in it.
    fs::create_directory_symlink(Arrel() / "fora", Desti() / "enllac");
    fs::create_symlink(Arrel() / "fora" / "secret.txt", Desti() / "f.txt");
    std::set<std::string> abans = Arbre(Arrel());
    // The snapshot was taken before the package was written. Only the package, the folder ok and
    // its file may be added; f.txt is already in the set as a link and keeps its name when it
    // becomes a file.
    abans.insert({"hostil.vxz", "desti/ok", "desti/ok/ok.txt"});

    PaquetEscriptura p;
    // Parent steps, a drive, a network path, a leading backslash, parts made of dots, a character
    // Windows does not allow in names, and the linked folder, also in capitals. Of the twelve
    // names only f.txt and ok\ok.txt may be written, hence the ten messages.
    for (const char* nom : {"..\\evil1.txt", "C:\\evil2.txt", "a\\..\\..\\evil3.txt", "\\\\srv\\sh\\evil4.txt",
                            "\\evil5.txt", "a\\...\\evil6.txt", "bad<name.txt", "enllac\\evil7.txt",
                            "ENLLAC\\sub\\evil8.txt", "f.txt", "ok\\ok.txt", "..."})
        p.entrades.push_back(Entrada(nom, std::string("payload ") + nom));
    const auto cami = EscriuPaquet("hostil.vxz", p);

    PaquetVXZ paquet = Descomprimeix(cami, 1, DiguesSi);
    ASSERT_TRUE(paquet);
    const std::vector<std::string> m = TextsQuadres();
    EXPECT_EQ(m.size(), 10u);
    for (const std::string& text : m)
        EXPECT_NE(text.find("outside the destination folder"), std::string::npos) << text;
    for (const EntradaPaquetVXZ& e : paquet->Entrades)
        EXPECT_EQ(e.Extret, e.CamiDesat == "ok\\ok.txt" || e.CamiDesat == "f.txt") << e.CamiDesat;

    // The link named like an entry is replaced; what it pointed at is untouched.
    EXPECT_FALSE(fs::is_symlink(Desti() / "f.txt"));
    EXPECT_EQ(LlegeixFitxer(Desti() / "f.txt"), "payload f.txt");
    EXPECT_EQ(LlegeixFitxer(Arrel() / "fora" / "secret.txt"), "SECRET");
    EXPECT_EQ(LlegeixFitxer(Desti() / "ok" / "ok.txt"), "payload ok\\ok.txt");
    EXPECT_EQ(Arbre(Arrel()), abans);
}

TEST_F(ProvaExtraccio, ProgressHookCalls)
{
    PaquetEscriptura p;
    p.entrades.push_back(Entrada("gran.bin", BytesAleatoris(70000, 1), 0));
    // Progress counts bytes of the unpacked file, so this deflated entry of 70000 bytes must
    // report the same steps as the stored one before it.
    p.entrades.push_back(Entrada("comprimit.bin", std::string(40000, 'c') + BytesAleatoris(30000, 2), 8));
    p.entrades.push_back(Entrada("buit.bin", "", 8));
    const auto cami = EscriuPaquet("p.vxz", p);
    const std::string a = Programa(Desti() / "gran.bin"), b = Programa(Desti() / "comprimit.bin"),
                      c = Programa(Desti() / "buit.bin");

    ASSERT_TRUE(Descomprimeix(cami, 0, nullptr, RegistraProgres));
    // Each entry opens with its path and 0, gives a null text at every 32768 bytes and at its end,
    // and closes with "*": for 70000 bytes the steps are 32768, 65536 and 70000. An empty entry
    // has no steps between. The last pair counts the package's three entries, not bytes.
    const std::vector<Crida> esperades = {
        {a, 0, 70000},          {"(null)", 32768, 70000}, {"(null)", 65536, 70000}, {"(null)", 70000, 70000},
        {"*", 70000, 70000},    {b, 0, 70000},            {"(null)", 32768, 70000}, {"(null)", 65536, 70000},
        {"(null)", 70000, 70000}, {"*", 70000, 70000},    {c, 0, 0},                {"*", 0, 0},
        {"Completing uncompression", 0, 3}, {"*", 3, 3},
    };
    EXPECT_EQ(crides, esperades);
}

// The package's files take their names together when it ends; one that
// cannot (a folder made in its place meanwhile) has failed, keeps what stood
// there, and leaves no new file behind.
fs::path desti_bloquejat;
void BloquejaPrimerFitxer(const char* text, long, long, ContextProgres*)
{
    // The call announcing the second entry comes when the first is unpacked but does not have its
    // name yet. A folder made there at that moment takes the name, and having another inside it
    // cannot be removed as an empty one. The null check comes first because most progress calls
    // carry no text.
    if (text && std::string(text).find("segon.txt") != std::string::npos)
        fs::create_directories(desti_bloquejat / "primer.txt" / "ple");
}

TEST_F(ProvaExtraccio, AFileThatCannotTakeItsNameHasFailed)
{
    desti_bloquejat = Desti();
    PaquetEscriptura p;
    p.entrades.push_back(Entrada("primer.txt", "u"));
    p.entrades.push_back(Entrada("segon.txt", "dos"));
    // The list of failures is global. It is emptied here so that it holds only this run's file,
    // and again at the end so that no later test finds it.
    ReiniciaFallidesExtraccio();
    PaquetVXZ r = Descomprimeix(EscriuPaquet("p.vxz", p), 0, nullptr, BloquejaPrimerFitxer);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Entrades[0].Extret, 0);
    EXPECT_EQ(r->Entrades[1].Extret, 1);
    EXPECT_EQ(FallidesExtraccio.Fitxers, std::vector<std::string>{r->Entrades[0].CamiSortida});
    EXPECT_TRUE(fs::is_directory(Desti() / "primer.txt" / "ple"));
    EXPECT_EQ(LlegeixFitxer(Desti() / "segon.txt"), "dos");
    EXPECT_EQ(Arbre(Desti()), (std::set<std::string>{"primer.txt", "primer.txt/ple", "segon.txt"}));
    const std::vector<std::string> m = TextsQuadres();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("primer.txt"), std::string::npos);
    ReiniciaFallidesExtraccio();
}

TEST_F(ProvaExtraccio, CachedCopiesOfMapsAreDroppedBeforeExtraction)
{
    FitxerVell("mapa.vxm", "[VISTA]\nMinX=1\n");
    const std::string mapa = Programa(Desti() / "mapa.vxm");
    // The change waits in memory while the package replaces the file. If that copy outlived the
    // extraction, emptying the cache afterwards could put the old map with MinX=2 over the new
    // one.
    ASSERT_EQ(EscriuCadenaINI("VISTA", "MinX", "2", mapa), 1);  // a change held in the cache
    PaquetEscriptura p;
    p.entrades.push_back(Entrada("mapa.vxm", "[VISTA_GENERAL]\nMinX=5\n"));
    ASSERT_TRUE(Descomprimeix(EscriuPaquet("m.vxz", p), 1));
    BuidaCauINI();
    EXPECT_EQ(LlegeixFitxer(Desti() / "mapa.vxm"), "[VISTA_GENERAL]\nMinX=5\n");
}

TEST_F(ProvaExtraccio, UnreadablePackageAndEnvelopeOfAPackage)
{
    EXPECT_FALSE(Descomprimeix(Arrel() / "no_hi_es.vxz"));
    const std::vector<std::string> m = TextsQuadres();
    ASSERT_EQ(m.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves the path free.
    EXPECT_EQ(m[0].rfind("Cannot open ", 0), 0u);

    // Ordinary numbers to begin with, so that the checks show the call really resets them. Its
    // empty extent is inside out, with minima at 1e300 and maxima at -1e300, so the first real
    // extent joined to it replaces all four.
    Envolupant env{1, 2, 3, 4};
    // A package that cannot be opened has no extent, but is no failure.
    EXPECT_EQ(DonaEnvolupantPaquetVXZ(env, Programa(Arrel() / "x.vxz"), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(env.MinX, 1e300);
    EXPECT_EQ(env.MaxX, -1e300);
    EXPECT_EQ(env.MinY, 1e300);
    EXPECT_EQ(env.MaxY, -1e300);
    EXPECT_EQ(TextsQuadres().size(), 1u);
    // Nor one that is there but cannot be read as a package.
    EscriuFitxer(Arrel() / "brossa.vxz", "not a package at all");
    env = Envolupant{1, 2, 3, 4};
    EXPECT_EQ(DonaEnvolupantPaquetVXZ(env, Programa(Arrel() / "brossa.vxz"), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(env.MinX, 1e300);
    EXPECT_EQ(env.MaxX, -1e300);
    EXPECT_EQ(env.MinY, 1e300);
    EXPECT_EQ(env.MaxY, -1e300);
    // Called only to take the boxes shown so far, so that each case below counts its own.
    TextsQuadres();

    // The first root map's whole view, read from a temporary copy that does
    // not outlive the call.
    // A map without its whole view is measured by its layers, from what the
    // view gave (MinX without MaxX counts as unset): this one's raster has no
    // metadata (message 4) and adds nothing.
    struct Cas {
        const char* vista;
        uint8_t arrel;
        int resultat;
        Envolupant esperat;
        size_t missatges;
    };
    // In the third case MinX has no MaxX, so both go back to unset while -2 and 3 stay. In the
    // fourth, MaxY=1e300 is itself the unset value, so the layers are tried; the raster adds
    // nothing and the view's other three numbers remain.
    const Cas casos[] = {
        {"MinX=1.5\nMaxX=10\nMinY=-2\nMaxY=3\n", 1, 0, {1.5, 10, -2, 3}, 0},
        {"MinX=7\nMaxX=10\nMinY=-2\nMaxY=3\n", 0, 1, {}, 0},  // not a root entry
        {"MinX=1.5\nMinY=-2\nMaxY=3\n", 1, 0, {1e300, -1e300, -2, 3}, 0},
        {"MinX=1.5\nMaxX=10\nMinY=-2\nMaxY=1e300\n[RASTER_1]\nFitxer=dades\\capa.img\n", 1, 0, {1.5, 10, -2, 1e300}, 1},
    };
    const std::string temporal = NomProgramaALinux(DonaDirectoriTemporalAmbAvis());
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.vista);
        PaquetEscriptura p;
        p.entrades.push_back(Entrada("dades\\capa.img", "raster"));
        // The map is the second entry and its extension is in capitals, so it must be found by
        // neither its place nor the exact case of its name.
        p.entrades.push_back(Entrada("mapa.VXM", std::string("[VISTA_GENERAL]\n") + c.vista));
        p.entrades.back().arrel = c.arrel;
        // The temporary copy may take this attribute from the entry, and it still has to be gone
        // when the call returns.
        p.entrades.back().atributs = ATRIBUT_NOMES_LECTURA;
        const auto cami = EscriuPaquet("mapa.vxz", p);
        const std::set<std::string> abans = Arbre(temporal);
        env = Envolupant{1, 2, 3, 4};
        EXPECT_EQ(DonaEnvolupantPaquetVXZ(env, Programa(cami), nullptr, nullptr, nullptr, nullptr), c.resultat);
        EXPECT_EQ(env.MinX, c.esperat.MinX);
        EXPECT_EQ(env.MaxX, c.esperat.MaxX);
        EXPECT_EQ(env.MinY, c.esperat.MinY);
        EXPECT_EQ(env.MaxY, c.esperat.MaxY);
        EXPECT_EQ(Arbre(temporal), abans);
        EXPECT_EQ(TextsQuadres().size(), c.missatges);
    }
}

// Without a whole view, every root map of the package is measured by its
// layers; a map with both a raster and an RGB raster layer is told with the
// package's own message, and the RGB layer left out.
TEST_F(ProvaExtraccio, EnvelopeOfAPackageFromEveryRootMap)
{
    // Builds a minimal metadata file around the four limits, the only part that differs between
    // layers.
    auto rel = [](const char* extent) { return std::string("[VERSIO]\r\nVersMetaDades=5\r\n[EXTENT]\r\n") + extent; };
    struct Mapa {
        const char* nom;
        const char* text;
        uint8_t arrel;
    };
    struct Cas {
        const char* nom;
        std::vector<Mapa> mapes;
        Envolupant esperat;
        const char* missatge;  // the one box shown, or none
    };
    // The first case joins 0..10 by 0..10 with -5..0 by 35..100, which gives -5..10 by 0..100. In
    // the second the other map is no root entry, so only the first extent counts. In the third the
    // limits are those of x.img alone; had the RGB layer been joined, they would reach from -100
    // to 200 and from -300 to 400.
    const std::vector<Cas> casos = {
        {"two root maps",
         {{"m1.vxm", "[VECTOR_1]\nFitxer=capes\\a.arc\n", 1}, {"m2.vxm", "[VECTOR_1]\nFitxer=capes\\b.arc\n", 1}},
         {-5, 10, 0, 100},
         nullptr},
        {"a map that is no root entry is not measured",
         {{"m1.vxm", "[VECTOR_1]\nFitxer=capes\\a.arc\n", 1}, {"m2.vxm", "[VECTOR_1]\nFitxer=capes\\b.arc\n", 0}},
         {0, 10, 0, 10},
         nullptr},
        {"a raster and an RGB raster in one map",
         {{"m1.vxm", "[RASTER_1]\nFitxer=capes\\x.img\n[RASTER_RGB_1]\nFitxerR=capes\\y.img\n", 1}},
         {1, 2, 3, 4},
         "It is not possible to combine a RASTER_RGB_1 section RASTER_1 with a .vxm section in the same "},
    };
    const std::string temporal = NomProgramaALinux(DonaDirectoriTemporalAmbAvis());
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        PaquetEscriptura p;
        // The extent of a layer comes from its .rel file, named after the layer with one more
        // letter: a.arc with aA.rel, x.img with xI.rel. The .arc files themselves are not in the
        // package, and the extents are still found.
        p.entrades.push_back(Entrada("capes\\aA.rel", rel("MinX=0\r\nMaxX=10\r\nMinY=0\r\nMaxY=10\r\n")));
        p.entrades.push_back(Entrada("capes\\bA.rel", rel("MinX=-5\r\nMaxX=0\r\nMinY=35\r\nMaxY=100\r\n")));
        p.entrades.push_back(Entrada("capes\\x.img", "raster"));
        p.entrades.push_back(Entrada("capes\\xI.rel", rel("MinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n")));
        p.entrades.push_back(Entrada("capes\\y.img", "raster"));
        p.entrades.push_back(Entrada("capes\\yI.rel", rel("MinX=-100\r\nMaxX=200\r\nMinY=-300\r\nMaxY=400\r\n")));
        for (const Mapa& m : c.mapes) {
            p.entrades.push_back(Entrada(m.nom, m.text));
            p.entrades.back().arrel = m.arrel;
        }
        const auto cami = EscriuPaquet("mapes.vxz", p);
        const std::set<std::string> abans = Arbre(temporal);
        Envolupant env{1, 2, 3, 4};
        EXPECT_EQ(DonaEnvolupantPaquetVXZ(env, Programa(cami), nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(env.MinX, c.esperat.MinX);
        EXPECT_EQ(env.MaxX, c.esperat.MaxX);
        EXPECT_EQ(env.MinY, c.esperat.MinY);
        EXPECT_EQ(env.MaxY, c.esperat.MaxY);
        EXPECT_EQ(Arbre(temporal), abans);
        const std::vector<std::string> q = TextsQuadres();
        ASSERT_EQ(q.size(), c.missatge ? 1u : 0u) << (q.empty() ? "" : q[0]);
        if (c.missatge) {
            EXPECT_NE(q[0].find(c.missatge), std::string::npos) << q[0];
        }
    }
}

// The package measured whole is extracted to a scratch folder of the run's
// own, made 0700 as the private temporary folder it lies in, whatever the
// umask (a login's 002 would make it group-writable).
std::string temporal_rascunys;
std::vector<mode_t> modes_rascunys;
// The scratch folder exists only during the call, so its mode is read from inside the progress
// hook. It is picked out by the VXE at the start of its name, and the mask 07777 drops the file
// type and keeps the special bits, so the mode can be compared with 0700 exactly.
void MiraRascunys(const char*, long, long, ContextProgres*)
{
    for (const auto& e : fs::directory_iterator(temporal_rascunys)) {
        struct stat st {};
        if (e.path().filename().string().rfind("VXE", 0) == 0 && lstat(e.path().c_str(), &st) == 0)
            modes_rascunys.push_back(st.st_mode & 07777);
    }
}

TEST_F(ProvaExtraccio, TheScratchFolderIsPrivateWhateverTheUmask)
{
    PaquetEscriptura p;
    // The map has no whole view, so it has to be measured by its layers, which is what makes the
    // call extract the package to the scratch folder.
    p.entrades.push_back(Entrada("mapa.vxm", "[VECTOR_1]\nFitxer=capes\\a.arc\n"));
    p.entrades.back().arrel = 1;
    const auto cami = EscriuPaquet("rascunys.vxz", p);
    temporal_rascunys = NomProgramaALinux(DonaDirectoriTemporalAmbAvis());
    modes_rascunys.clear();
    Envolupant env;
    // The umask belongs to the whole process. It is put back right after the call, before any
    // assertion can leave the test, or later tests would create their files with 002.
    const mode_t abans = umask(002);
    const int r = DonaEnvolupantPaquetVXZ(env, Programa(cami), nullptr, MiraRascunys, nullptr, nullptr);
    umask(abans);
    EXPECT_EQ(r, 0);
    // Without this the loop below would pass with nothing to check if the hook had seen no scratch
    // folder.
    ASSERT_FALSE(modes_rascunys.empty());
    for (const mode_t mode : modes_rascunys)
        EXPECT_EQ(mode, 0700u) << std::oct << mode;
    TextsQuadres();
}

// A root run, and names of read-only entries that nobody hard-linked (where
// fs.protected_hardlinks is 0, set for the link and put back) in a folder of
// theirs to root's 0440 file and a set-user-ID program outside: the entries
// take the names, and the outside files keep their mode and bytes.
TEST_F(ProvaExtraccio, ARootRunChangesNoFileOutsideThroughAHardLink)
{
    ASSERT_EQ(geteuid(), 0u) << "root's files and another user's links need root (CI runs as root)";
    const passwd* ningu = Ningu();
    ASSERT_NE(ningu, nullptr);
    // The other user has to pass through this folder to reach both the outside file and the name
    // to be linked. Only the right to cross it is added.
    fs::permissions(Arrel(), fs::perms::others_exec, fs::perm_options::add);
    fs::create_directories(Arrel() / "fora");
    fs::permissions(Arrel() / "fora", fs::perms(0755));
    fs::permissions(Desti(), fs::perms(0755));
    fs::create_directories(Desti() / "seva");
    // The folder becomes the other user's own, so that user can make names in it although the
    // destination around it is root's.
    ASSERT_EQ(chown((Desti() / "seva").c_str(), ningu->pw_uid, ningu->pw_gid), 0);
    const struct {
        const char* fora;
        mode_t mode;
        const char* entrada;
    } fitxers[] = {{"secret", 0440, "seva/dades.txt"}, {"programa", 04555, "seva/programa.exe"}};
    PaquetEscriptura p;
    for (const auto& f : fitxers) {
        const fs::path fora = Arrel() / "fora" / f.fora;
        EscriuFitxer(fs::path("fora") / f.fora, std::string("root's ") + f.fora);
        ASSERT_EQ(chmod(fora.c_str(), f.mode), 0);
        bool maquina = false;
        // An empty reason means the link was made. The flag separates a machine that cannot give
        // such a link from a real failure, which the assertion after it reports.
        const std::string motiu =
            enllacos_durs::EnllacaComA(fora, Desti() / f.entrada, ningu->pw_uid, ningu->pw_gid, maquina);
        if (maquina)
            REQUEREIX_MAQUINA(false, "[the machine cannot give it] " + motiu);
        ASSERT_EQ(motiu, "");
        // Position 4 is the slash after "seva", so seva/dades.txt becomes seva\dades.txt, the form
        // in which packages hold their paths.
        p.entrades.push_back(Entrada(std::string(f.entrada).replace(4, 1, "\\"), std::string("new ") + f.fora));
        // Making the entry read-only means changing a mode. Done through the shared name, that
        // would reach the outside file too, as both names are one file until the entry gets its
        // own.
        p.entrades.back().atributs = ATRIBUT_NOMES_LECTURA;
    }
    const auto cami = EscriuPaquet("p.vxz", p);

    PaquetVXZ paquet = Descomprimeix(cami);
    ASSERT_TRUE(paquet);
    EXPECT_TRUE(TextsQuadres().empty());
    for (size_t i = 0; i < std::size(fitxers); ++i) {
        const auto& f = fitxers[i];
        SCOPED_TRACE(f.entrada);
        EXPECT_EQ(paquet->Entrades[i].Extret, 1);
        struct stat fora {}, entrada {};
        ASSERT_EQ(lstat((Arrel() / "fora" / f.fora).c_str(), &fora), 0);
        EXPECT_EQ(fora.st_mode & 07777, f.mode);
        EXPECT_EQ(fora.st_uid, 0u);
        EXPECT_EQ(LlegeixFitxer(Arrel() / "fora" / f.fora), std::string("root's ") + f.fora);
        ASSERT_EQ(lstat((Desti() / f.entrada).c_str(), &entrada), 0);
        // Different inode numbers show that the name now belongs to a new file and no longer leads
        // to root's.
        EXPECT_NE(entrada.st_ino, fora.st_ino);
        EXPECT_EQ(LlegeixFitxer(Desti() / f.entrada), std::string("new ") + f.fora);
        // The mask 07222 takes in the write bits of owner, group and others and the three special
        // bits, so the 04000 of the outside program must not have passed to the entry.
        EXPECT_EQ(entrada.st_mode & 07222, 0u) << "read-only, and no set-id bit";
    }
}

}  // namespace
