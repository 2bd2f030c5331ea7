// Lists of file names: list files, packed and counted lists, folder searches
// and repeated files.
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/llistes.h"
#include "prova_fitxers_comu.h"

namespace fs = std::filesystem;

namespace {

class ProvaLlistes : public ProvaFitxersBase {};

using V = std::vector<std::string>;

// Relative names in a list file are resolved against the folder of the list itself, so the
// expected names start in llistes although the calls give no base folder.
TEST_F(ProvaLlistes, ListFileLinesAreTrimmedUnquotedAndMadeFull)
{
    // 2003 characters in total; the name has to come back whole from both readers.
    const std::string llarg = "C:\\" + std::string(2000, 'n');
    // The text mixes CRLF and bare LF ends, blanks outside and inside the quotes, and a last line
    // with no end. Its nine lines give seven names, because the two blank ones are dropped.
    Escriu("llistes\\capes.txt", "capa1.vxz\r\n"
                                 "  \"amb blancs\\capa 2.vxz\"  \r\n"
                                 "\r\n"
                                 " \t \n"
                                 "\t\" quoted \"\n"
                                 "..\\altres\\c.vxz\n"
                                 "D:\\abs\\d.vxz\n" +
                                     llarg + "\n"
                                     "last-without-line-end.vxz");
    const V esperat = {
        C("llistes\\capa1.vxz"),   C("llistes\\amb blancs\\capa 2.vxz"), C("llistes\\quoted"),
        C("altres\\c.vxz"),        "D:\\abs\\d.vxz",                      llarg,
        C("llistes\\last-without-line-end.vxz"),
    };
    std::optional<LlistaCadenesComptada> llista = LlegeixLlistaFitxers(C("llistes\\capes.txt"));
    ASSERT_TRUE(llista.has_value());
    EXPECT_EQ(*llista, esperat);

    // The packed reader must give the same names and also report the packed length, which counts
    // each name plus one terminator.
    size_t longitud = 0;
    std::optional<LlistaNomsCompactada> compactada = LlegeixLlistaFitxersCompactada(C("llistes\\capes.txt"), &longitud);
    ASSERT_TRUE(compactada.has_value());
    EXPECT_EQ(*compactada, esperat);
    EXPECT_EQ(longitud, DonaLongitudLlistaCompactada(esperat));
    EXPECT_EQ(LlegeixPrimerFitxerLlista(C("llistes\\capes.txt")), C("llistes\\capa1.vxz"));

    // A file with nothing but blank lines is an empty list, not a failure. The first-name reader
    // returns no value here and also for the missing file below, so its result alone does not tell
    // the two apart.
    Escriu("llistes\\buida.txt", "\r\n   \r\n");
    EXPECT_EQ(LlegeixLlistaFitxers(C("llistes\\buida.txt")), LlistaCadenesComptada{});
    EXPECT_FALSE(LlegeixPrimerFitxerLlista(C("llistes\\buida.txt")).has_value());

    // Two script lines, one for each of the two reads that fail below.
    UsaGuio("quadre IDOK @3\nquadre IDOK @3\n");
    EXPECT_FALSE(LlegeixLlistaFitxers(C("llistes\\cap.txt")).has_value());
    EXPECT_FALSE(LlegeixPrimerFitxerLlista(C("llistes\\cap.txt")).has_value());
}

TEST_F(ProvaLlistes, ListFilesAreInTheTextCodePage)
{
    // In memory the name holds \xE9, e acute in Windows-1252, while the file holds \x82. Reading
    // and writing must convert in opposite directions for the name to survive.
    PosaJocsCaracPerDefecte("850", "850");
    Escriu("l.txt", "caf\x82.vxz\n");  // e acute in code page 850
    EXPECT_EQ(LlegeixLlistaFitxers(C("l.txt")), V{C("caf\xE9.vxz")});
    ASSERT_EQ(EscriuLlistaFitxers(C("m.txt"), V{C("caf\xE9.vxz")}, false), 0);
    EXPECT_EQ(Llegeix("m.txt"), "caf\x82.vxz\r\n");
}

TEST_F(ProvaLlistes, WrittenListsReadBack)
{
    fs::create_directories(L("l"));
    // "..\@x\f.vxz" would read back as a mail address: it stays absolute.
    const V noms = {C("l\\sub\\a.vxz"), C("l\\b c.vxz"), C("altre\\d.vxz"), "D:\\e.vxz", C("@x\\f.vxz")};
    // With false, names are written relative to the folder of the list: altre\d.vxz goes up
    // through "..", a name on another drive stays absolute, and a name with a space gets quotes.
    ASSERT_EQ(EscriuLlistaFitxers(C("l\\llista.txt"), noms, false), 0);
    EXPECT_EQ(Llegeix("l\\llista.txt"),
              "sub\\a.vxz\r\n\"b c.vxz\"\r\n..\\altre\\d.vxz\r\nD:\\e.vxz\r\nC:\\@x\\f.vxz\r\n");
    EXPECT_EQ(LlegeixLlistaFitxers(C("l\\llista.txt")), noms);

    ASSERT_EQ(EscriuLlistaFitxers(C("l\\absoluta.txt"), noms, true), 0);
    EXPECT_EQ(Llegeix("l\\absoluta.txt"),
              "C:\\l\\sub\\a.vxz\r\n\"C:\\l\\b c.vxz\"\r\nC:\\altre\\d.vxz\r\nD:\\e.vxz\r\nC:\\@x\\f.vxz\r\n");
    EXPECT_EQ(LlegeixLlistaFitxers(C("l\\absoluta.txt")), noms);

    // A list that cannot be written leaves the old one and no scraps.
    ASSERT_EQ(PosaAtributsFitxer(C("l\\absoluta.txt"), ATRIBUT_NOMES_LECTURA), 0);
    // One answer for each of the two failed writes: onto the read-only list, and into a folder
    // that this test does not create.
    UsaGuio("quadre IDOK @51\nquadre IDOK @51\n");
    EXPECT_EQ(EscriuLlistaFitxers(C("l\\absoluta.txt"), V{C("x")}, true), 1);
    EXPECT_EQ(EscriuLlistaFitxers(C("cap\\llista.txt"), V{C("x")}, true), 1);
    EXPECT_EQ(LlegeixLlistaFitxers(C("l\\absoluta.txt")), noms);
    // A temporary file left by a failed write would appear here as a third name.
    EXPECT_EQ(Contingut("l"), (V{"absoluta.txt", "llista.txt"}));
}

TEST_F(ProvaLlistes, PackedListsKeepEveryNameAsTheyGrow)
{
    // The length is kept by the caller and updated by each addition: "primer" takes 6 characters
    // and a terminator, so 7.
    size_t longitud = 0;
    LlistaNomsCompactada llista;
    EXPECT_EQ(AfegeixNomALlistaCompactada("primer", llista, &longitud), 0);
    EXPECT_EQ(llista, V{"primer"});
    EXPECT_EQ(longitud, 7u);
    // Well past the first block of 26000 bytes.
    V esperat = {"primer"};
    // Each name takes 22 bytes plus its digits, terminator included. The 3000 names have 10890
    // digits, so the list ends at 7 + 66000 + 10890 = 76897 bytes.
    for (int i = 0; i < 3000; ++i) {
        const std::string nom = "C:\\carpeta\\fitxer" + std::to_string(i) + ".vxz";
        ASSERT_EQ(AfegeixNomALlistaCompactada(nom, llista, &longitud), 0);
        esperat.push_back(nom);
    }
    EXPECT_EQ(llista, esperat);
    EXPECT_EQ(longitud, DonaLongitudLlistaCompactada(esperat));
    EXPECT_GT(longitud, 26000u * 2);
    AlliberaLlistaCompactada(llista);
    EXPECT_TRUE(llista.empty());

    // A new list sets the length instead of adding to it: the large value left by the loop becomes
    // 3.
    EXPECT_EQ(CreaLlistaCompactadaUnNom("un", &longitud), V{"un"});
    EXPECT_EQ(longitud, 3u);
}

TEST_F(ProvaLlistes, CountedListsAddAndRemoveByFile)
{
    Escriu("a\\f.txt", "");
    LlistaCadenesComptada llista;
    EXPECT_EQ(TreuFitxerDeLlistaComptada(C("a\\f.txt"), llista), 1);  // empty
    EXPECT_EQ(AfegeixCadenaALlistaComptada(C("a\\g.txt"), llista), 0);
    // Adding does not look for duplicates: A\F.TXT is the same file as a\f.txt and still gets its
    // own entry.
    EXPECT_EQ(AfegeixCadenesALlistaComptada(V{C("a\\f.txt"), C("a\\h.txt"), C("A\\F.TXT")}, llista), 0);
    // Removal compares files, not text: the path is resolved through ".." and case is ignored.
    // Only the first match goes, so A\F.TXT remains.
    EXPECT_EQ(TreuFitxerDeLlistaComptada("c:\\a\\sub\\..\\F.txt", llista), 0);
    EXPECT_EQ(llista, (V{C("a\\g.txt"), C("a\\h.txt"), C("A\\F.TXT")}));
    EXPECT_EQ(TreuFitxerDeLlistaComptada(C("a\\x.txt"), llista), 1);
    AlliberaLlistaCadenes(llista);
    EXPECT_TRUE(llista.empty());
}

TEST_F(ProvaLlistes, SearchesByFolderAndByPattern)
{
    Escriu("dir\\a.txt", "");
    Escriu("dir\\B.TXT", "");
    Escriu("dir\\c.dbf", "");
    Escriu("dir\\sub\\d.txt", "");
    Escriu("dir\\sub\\e.dbf", "");
    Escriu("dir\\sub\\deep\\f.TxT", "");
    Escriu("dir\\sub2.txt\\g.txt", "");  // a folder that matches the pattern

    // A folder by its path: its files, not its folders, no "." or "..".
    LlistaCadenesComptada llista = {"already"};
    // Results are appended after what the list already holds. The folder keeps the spelling of the
    // argument, DIR, and the names keep the one on disk.
    EXPECT_EQ(CercaFitxersALlistaComptada(llista, C("DIR"), false), 0);
    EXPECT_EQ(llista, (V{"already", C("DIR\\a.txt"), C("DIR\\B.TXT"), C("DIR\\c.dbf")}));

    llista.clear();
    // The pattern is applied again inside each subfolder, whatever the subfolder's name. Files of
    // a folder come before those of its subfolders, and sub2.txt itself is not listed.
    EXPECT_EQ(CercaFitxersALlistaComptada(llista, C("dir\\*.txt"), true), 0);
    EXPECT_EQ(llista, (V{C("dir\\a.txt"), C("dir\\B.TXT"), C("dir\\sub\\d.txt"), C("dir\\sub\\deep\\f.TxT"),
                         C("dir\\sub2.txt\\g.txt")}));

    llista.clear();
    EXPECT_EQ(CercaFitxersALlistaComptada(llista, C("dir"), true), 0);
    EXPECT_EQ(llista.size(), 7u);

    // Finding nothing and searching a folder that does not exist both return 0; only the list
    // shows that there were no results.
    llista.clear();
    EXPECT_EQ(CercaFitxersALlistaComptada(llista, C("dir\\*.pdf"), true), 0);
    EXPECT_EQ(CercaFitxersALlistaComptada(llista, C("nodir\\*.*"), true), 0);
    EXPECT_TRUE(llista.empty());

    // The packed form reports each folder or pattern it searches.
    struct Informe {
        std::vector<std::string> textos;
    } informe;
    int marca = 0;
    // The two pointers come back to the callback as they were passed, so it can cast them to the
    // types of informe and marca.
    auto progres = [](void* valor1, void* valor2, const std::string& text) {
        EXPECT_EQ(*static_cast<int*>(valor2), 0);
        static_cast<Informe*>(valor1)->textos.push_back(text);
    };
    LlistaNomsCompactada compactada;
    size_t longitud = 0;
    EXPECT_EQ(CercaFitxersALlistaCompactada(compactada, &longitud, C("dir\\*.dbf"), true, &informe, &marca, progres),
              0);
    EXPECT_EQ(compactada, (V{C("dir\\c.dbf"), C("dir\\sub\\e.dbf")}));
    EXPECT_EQ(longitud, DonaLongitudLlistaCompactada(compactada));
    // Folders with no match, such as sub\deep, are reported too.
    EXPECT_EQ(informe.textos, (V{"Explorant C:\\dir\\*.dbf...", "Explorant C:\\dir\\sub\\*.dbf...",
                                 "Explorant C:\\dir\\sub\\deep\\*.dbf...", "Explorant C:\\dir\\sub2.txt\\*.dbf..."}));
}

TEST_F(ProvaLlistes, RepeatedFiles)
{
    // One answer for each of the two lists that contain a repeated file.
    UsaGuio("quadre IDOK @88\nquadre IDOK @88\n");
    EXPECT_EQ(CercaFitxerRepetitLlista(V{"c:\\a\\f.txt", "C:\\A\\F.TXT"}), 0);
    // The result is the index of the first copy, 1, not that of the repetition at 3. Index 0 is
    // therefore a valid find, and -1 means no repetition.
    EXPECT_EQ(CercaFitxerRepetitLlista(V{"c:\\x.txt", "c:\\a\\f.txt", "c:\\y.txt", "c:\\a\\.\\f.txt"}), 1);
    EXPECT_EQ(CercaFitxerRepetitLlista(V{"c:\\a.txt", "c:\\b.txt", "c:\\c.txt"}), -1);
    EXPECT_EQ(CercaFitxerRepetitLlista(V{"c:\\a.txt"}), -1);
    EXPECT_EQ(CercaFitxerRepetitLlista(V{}), -1);
}

}  // namespace
