#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "plataforma/fitxers.h"
#include "plataforma/lot_execucio.h"
#include "plataforma/registre_plataforma.h"

namespace fs = std::filesystem;

namespace {

std::string Repeteix(const std::string& text, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += text;
    return r;
}

class ProvaRegistrePlataforma : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ReiniciaRegistre();
    }
    void TearDown() override
    {
        ReiniciaRegistre();
        SistemaProva::TearDown();
    }
    std::string TextFitxer() const { return LlegeixFitxer(Arrel() / "registre.reg"); }

    // Creates a key and sets one value in it.
    static void Posa(ClauRegistre arrel, const std::string& clau, const std::string& nom,
                     const ValorRegistre& valor)
    {
        ClauRegistre c;
        ASSERT_EQ(CreaClauRegistre(arrel, clau, c), ERROR_SUCCESS) << clau;
        ASSERT_EQ(EscriuValorRegistre(c, nom, valor), ERROR_SUCCESS) << nom;
        ASSERT_EQ(TancaClauRegistre(c), ERROR_SUCCESS);
    }
    static ValorRegistre Llegeix(ClauRegistre arrel, const std::string& clau, const std::string& nom,
                                 long esperat = ERROR_SUCCESS)
    {
        ClauRegistre c;
        ValorRegistre v;
        EXPECT_EQ(ObreClauRegistre(arrel, clau, c), ERROR_SUCCESS) << clau;
        EXPECT_EQ(LlegeixValorRegistre(c, nom, v), esperat) << nom;
        TancaClauRegistre(c);
        return v;
    }
};

// Values of every kind, made out of order, give one text in sorted order;
// read back they are the same values, and written again the same text.
TEST_F(ProvaRegistrePlataforma, DesaEnOrdreEstableIRellegeix)
{
    std::string llarg;
    for (int i = 0; i < 40; ++i)
        llarg += static_cast<char>(i * 7);
    const ValorRegistre linies = ValorCadenaRegistre("a\r\nb");
    const ValorRegistre expandit = ValorCadenaRegistre("%SystemRoot%\\x", REG_EXPAND_SZ);
    const ValorRegistre multi{REG_MULTI_SZ, std::string("u\0v\0\0", 5)};

    Posa(HKEY_CURRENT_USER, "Software\\Zeta", "b", ValorCadenaRegistre("2"));
    Posa(HKEY_CURRENT_USER, "SOFTWARE\\Zeta", "A", ValorDwordRegistre(0x10));
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "Nom", ValorCadenaRegistre("C\xE0rrega"));
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "EditFlags", ValorBinariRegistre(std::string("\0\0\1\0", 4)));
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "Llarg", ValorBinariRegistre(llarg));
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "Cam\xED", expandit);
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "Linies", linies);
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "Multi", multi);
    Posa(HKEY_LOCAL_MACHINE, "Software\\Orvalis", "Buit", ValorRegistre{});
    Posa(HKEY_CLASSES_ROOT, "Orvalis.Mapa\\shell\\open\\command", "",
         ValorCadenaRegistre("C:\\Orvalis\\vx32.exe /DT=\"c:\\x y\" \"%1\""));
    Posa(HKEY_CLASSES_ROOT, ".vxm", "Content Type", ValorCadenaRegistre("text/plain"));
    Posa(HKEY_CLASSES_ROOT, ".vxm", "", ValorCadenaRegistre("Orvalis.Mapa"));
    Posa(HKEY_CURRENT_USER, "software\\alfa", "", ValorCadenaRegistre(""));
    ClauRegistre buida;
    ASSERT_EQ(CreaClauRegistre(HKEY_LOCAL_MACHINE, "Software\\Buida\\", buida), ERROR_SUCCESS);
    TancaClauRegistre(buida);

    const std::string esperat =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\.vxm]\r\n"
        "@=\"Orvalis.Mapa\"\r\n"
        "\"Content Type\"=\"text/plain\"\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa]\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell]\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell\\open]\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\Orvalis.Mapa\\shell\\open\\command]\r\n"
        "@=\"C:\\\\Orvalis\\\\vx32.exe /DT=\\\"c:\\\\x y\\\" \\\"%1\\\"\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\alfa]\r\n"
        "@=\"\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Zeta]\r\n"
        "\"A\"=dword:00000010\r\n"
        "\"b\"=\"2\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software]\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Buida]\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Orvalis]\r\n"
        "\"Buit\"=hex(0):\r\n"
        "\"Cam\xC3\xAD\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
        "  00,25,00,5c,00,78,00,00,00\r\n"
        "\"EditFlags\"=hex:00,00,01,00\r\n"
        "\"Linies\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"
        "\"Llarg\"=hex:00,07,0e,15,1c,23,2a,31,38,3f,46,4d,54,5b,62,69,70,77,7e,85,8c,93,\\\r\n"
        "  9a,a1,a8,af,b6,bd,c4,cb,d2,d9,e0,e7,ee,f5,fc,03,0a,11\r\n"
        "\"Multi\"=hex(7):75,00,00,00,76,00,00,00,00,00\r\n"
        "\"Nom\"=\"C\xC3\xA0rrega\"\r\n"
        "\r\n";
    EXPECT_EQ(TextFitxer(), esperat);

    ReiniciaRegistre();
    EXPECT_EQ(Llegeix(HKEY_LOCAL_MACHINE, "software\\orvalis", "LLARG"), ValorBinariRegistre(llarg));
    EXPECT_EQ(Llegeix(HKEY_LOCAL_MACHINE, "software\\orvalis", "cam\xCD"), expandit);
    EXPECT_EQ(Llegeix(HKEY_LOCAL_MACHINE, "software\\orvalis", "linies"), linies);
    EXPECT_EQ(Llegeix(HKEY_LOCAL_MACHINE, "software\\orvalis", "multi"), multi);
    EXPECT_EQ(Llegeix(HKEY_LOCAL_MACHINE, "software\\orvalis", "buit"), ValorRegistre{});
    EXPECT_EQ(Llegeix(HKEY_LOCAL_MACHINE, "software\\orvalis", "nom").Text(), "C\xE0rrega");
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "software\\zeta", "a").Dword(), 0x10u);
    EXPECT_EQ(Llegeix(HKEY_CLASSES_ROOT, "orvalis.mapa\\shell\\open\\command", "").Text(),
              "C:\\Orvalis\\vx32.exe /DT=\"c:\\x y\" \"%1\"");

    // A change and its undoing give back the very same text.
    Posa(HKEY_CURRENT_USER, "Software\\Zeta", "b", ValorCadenaRegistre("3"));
    Posa(HKEY_CURRENT_USER, "Software\\Zeta", "B", ValorCadenaRegistre("2"));
    EXPECT_EQ(TextFitxer(), esperat);
}

// The file is UTF-8 text that a real converter accepts.
TEST_F(ProvaRegistrePlataforma, FitxerEnUtf8)
{
    Posa(HKEY_CURRENT_USER, "Software\\Orvalis \x80", "Caf\xE9", ValorCadenaRegistre("\x93\xE0\x94"));
    REQUEREIX_EINA("iconv");
    ASSERT_TRUE(Executa({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", (Arrel() / "registre.reg").string()}));
    EXPECT_NE(TextFitxer().find("[HKEY_CURRENT_USER\\Software\\Orvalis \xE2\x82\xAC]\r\n"
                                "\"Caf\xC3\xA9\"=\"\xE2\x80\x9C\xC3\xA0\xE2\x80\x9D\"\r\n"),
              std::string::npos)
        << TextFitxer();
}

TEST_F(ProvaRegistrePlataforma, NomsSenseMajusculesAmbLaSevaForma)
{
    Posa(HKEY_CURRENT_USER, "Software\\Orvalis\\\xC0rea", "Valor", ValorDwordRegistre(7));
    Posa(HKEY_CURRENT_USER, "SOFTWARE\\ORVALIS\\\xE0REA", "VALOR", ValorDwordRegistre(8));
    ClauRegistre c;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "software\\orvalis", c), ERROR_SUCCESS);
    std::string nom;
    ASSERT_EQ(EnumeraClauRegistre(c, 0, nom), ERROR_SUCCESS);
    EXPECT_EQ(nom, "\xC0rea");
    EXPECT_EQ(EnumeraClauRegistre(c, 1, nom), ERROR_NO_MORE_ITEMS);
    ClauRegistre area;
    ASSERT_EQ(ObreClauRegistre(c, "\xE0rea", area), ERROR_SUCCESS);
    ValorRegistre v;
    ASSERT_EQ(EnumeraValorRegistre(area, 0, nom, v), ERROR_SUCCESS);
    EXPECT_EQ(nom, "Valor");
    EXPECT_EQ(v.Dword(), 8u);
    EXPECT_EQ(EnumeraValorRegistre(area, 1, nom, v), ERROR_NO_MORE_ITEMS);
    TancaClauRegistre(area);
    TancaClauRegistre(c);
}

TEST_F(ProvaRegistrePlataforma, CodisDeResultat)
{
    Posa(HKEY_CURRENT_USER, "A\\B", "v", ValorCadenaRegistre("12345"));
    ClauRegistre a, b, c;
    ValorRegistre v;
    std::string nom;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "A", a), ERROR_SUCCESS);
    ASSERT_EQ(ObreClauRegistre(a, "B", b), ERROR_SUCCESS);

    EXPECT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "A\\C", c), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LlegeixValorRegistre(b, "w", v), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LlegeixValorRegistre(b, "", v), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(EsborraValorRegistre(b, "w"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LlegeixValorRegistre(b, "v", v, 5), ERROR_MORE_DATA);
    EXPECT_EQ(v.tipus, REG_SZ);
    EXPECT_EQ(LlegeixValorRegistre(b, "v", v, 6), ERROR_SUCCESS);
    EXPECT_EQ(EnumeraValorRegistre(b, 1, nom, v), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "A\\\\B", c), ERROR_BAD_PATHNAME);
    EXPECT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "\\A", c), ERROR_BAD_PATHNAME);
    EXPECT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, "A\nB", c), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(EscriuValorRegistre(b, "x\ny", ValorDwordRegistre(1)), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ObreClauRegistre(0x1234567, "A", c), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "a\\b\\", c), ERROR_SUCCESS);
    EXPECT_EQ(TancaClauRegistre(c), ERROR_SUCCESS);
    EXPECT_EQ(TancaClauRegistre(c), ERROR_INVALID_HANDLE);

    // A key with subkeys stays; a deleted key's handle answers that it is gone.
    EXPECT_EQ(EsborraClauRegistre(HKEY_CURRENT_USER, "A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(EsborraClauRegistre(HKEY_CURRENT_USER, "A\\C"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(EsborraClauRegistre(a, "b"), ERROR_SUCCESS);
    EXPECT_EQ(LlegeixValorRegistre(b, "v", v), ERROR_KEY_DELETED);
    EXPECT_EQ(EnumeraClauRegistre(a, 0, nom), ERROR_NO_MORE_ITEMS);
    bool creada = false;
    ASSERT_EQ(CreaClauRegistre(a, "B", c, &creada), ERROR_SUCCESS);
    EXPECT_TRUE(creada);
    ASSERT_EQ(CreaClauRegistre(a, "b", b, &creada), ERROR_SUCCESS);
    EXPECT_FALSE(creada);
    for (ClauRegistre k : {a, b, c})
        EXPECT_EQ(TancaClauRegistre(k), ERROR_SUCCESS);

    // At most 512 levels of keys below a root.
    const std::string fonda = "Z" + Repeteix("\\k", 511);
    ASSERT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, fonda, c), ERROR_SUCCESS);
    EXPECT_EQ(CreaClauRegistre(c, "k", b), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(TancaClauRegistre(c), ERROR_SUCCESS);
    EXPECT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, fonda + "\\k", c), ERROR_INVALID_PARAMETER);
    ReiniciaRegistre();
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, fonda, c), ERROR_SUCCESS);  // read back from the file
    EXPECT_EQ(TancaClauRegistre(c), ERROR_SUCCESS);
}

TEST_F(ProvaRegistrePlataforma, TextPerDefecte)
{
    ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".txt", "txtfile"), ERROR_SUCCESS);
    Posa(HKEY_CLASSES_ROOT, "txtfile\\DefaultIcon", "", ValorCadenaRegistre("%SystemRoot%\\n.exe,1", REG_EXPAND_SZ));
    Posa(HKEY_CLASSES_ROOT, "txtfile\\Bin", "", ValorDwordRegistre(3));
    Posa(HKEY_CLASSES_ROOT, "txtfile\\Buida", "x", ValorDwordRegistre(3));

    struct Cas {
        const char* clau;
        long resultat;
        const char* text;
    } casos[] = {
        {".TXT", ERROR_SUCCESS, "txtfile"},
        {"txtfile\\Buida", ERROR_SUCCESS, ""},
        {"txtfile\\DefaultIcon", ERROR_INVALID_DATA, "%SystemRoot%\\n.exe,1"},
        {"txtfile\\Bin", ERROR_INVALID_DATA, ""},
        {"txtfile\\Cap", ERROR_FILE_NOT_FOUND, ""},
    };
    for (const Cas& cas : casos) {
        std::string text = "?";
        EXPECT_EQ(LlegeixTextPerDefecteRegistre(HKEY_CLASSES_ROOT, cas.clau, text), cas.resultat) << cas.clau;
        if (cas.resultat != ERROR_FILE_NOT_FOUND) {
            EXPECT_EQ(text, cas.text) << cas.clau;
        }
    }
}

// A file that cannot be parsed is left as it is and every call says so.
TEST_F(ProvaRegistrePlataforma, FitxerMalmesNoEsSobreescriu)
{
    const std::string malmes =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n"
        "\"a\"=dword:1\r\n"
        "\"b\"=qword:2\r\n";
    EscriuFitxer("registre.reg", malmes);
    ClauRegistre c;
    EXPECT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, "Software", c), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(EscriuTextPerDefecteRegistre(HKEY_CURRENT_USER, "X", "y"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(DonaLiniaErronaRegistre(), 5);
    EXPECT_EQ(TextFitxer(), malmes);

    struct Cas {
        std::string text;
        int linia;
    } casos[] = {
        {"REGEDIT4\n", 1},
        {"", 1},
        {"Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\x]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a\\\\b]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"x\"=hex:1,2,zz\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"x\"=hex(1):61\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"x\"=\"open\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"x\"=-\n", 3},
        {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\a]\n", 2},
        // Deeper than the system allows: the tree is not built at all.
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER" + Repeteix("\\a", 513) + "]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER" + Repeteix("\\a", 300000) + "]\n", 2},
        {"\xEF\xBB\xBFWindows Registry Editor Version 5.00\n; note\n\n[HKEY_CURRENT_USER\\a]\n"
         "\"x\"=hex:01,\\\n  02\n@=dword:0000000A\n",
         0},
    };
    for (const Cas& cas : casos) {
        EscriuFitxer("registre.reg", cas.text);
        ReiniciaRegistre();
        EXPECT_EQ(DonaLiniaErronaRegistre(), cas.linia) << cas.text;
    }
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "a", "x"), ValorBinariRegistre("\1\2"));
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "a", "").Dword(), 10u);
}

// Another process that replaces the file is seen at the next call.
TEST_F(ProvaRegistrePlataforma, RellegeixElFitxerCanviat)
{
    Posa(HKEY_CURRENT_USER, "Software", "a", ValorDwordRegistre(1));
    EscriuFitxer("registre.reg",
                 "Windows Registry Editor Version 5.00\r\n\r\n"
                 "[HKEY_CURRENT_USER\\Software]\r\n"
                 "\"a\"=dword:00000002\r\n"
                 "\"b\"=\"nou\"\r\n\r\n");
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "Software", "a").Dword(), 2u);
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "Software", "b").Text(), "nou");
}

// A read-only file is not replaced; the change is undone in memory too.
TEST_F(ProvaRegistrePlataforma, FitxerNomesLectura)
{
    Posa(HKEY_CURRENT_USER, "Software", "a", ValorDwordRegistre(1));
    const std::string abans = TextFitxer();
    ASSERT_EQ(chmod((Arrel() / "registre.reg").c_str(), 0444), 0);
    ClauRegistre c;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "Software", c), ERROR_SUCCESS);
    EXPECT_EQ(EscriuValorRegistre(c, "a", ValorDwordRegistre(2)), ERROR_CANTWRITE);
    EXPECT_EQ(CreaClauRegistre(c, "Nova", c), ERROR_CANTWRITE);
    TancaClauRegistre(c);
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "Software", "a").Dword(), 1u);
    EXPECT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "Software\\Nova", c), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TextFitxer(), abans);
}

}  // namespace

namespace {

// Changes reach the file together at the defined points: when the last open
// key is closed, before a program starts, at exit, and not after each value.
TEST_F(ProvaRegistrePlataforma, EscriuAlsPuntsDefinits)
{
    auto te = [&](const std::string& text) { return TextFitxer().find(text) != std::string::npos; };
    ClauRegistre classe, verb;
    ASSERT_EQ(CreaClauRegistre(HKEY_CLASSES_ROOT, "Orvalis.Mapa", classe), ERROR_SUCCESS);
    ASSERT_EQ(CreaClauRegistre(classe, "shell\\open", verb), ERROR_SUCCESS);
    ASSERT_EQ(EscriuValorRegistre(verb, "", ValorCadenaRegistre("Obre")), ERROR_SUCCESS);
    ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".vxm", "Orvalis.Mapa"), ERROR_SUCCESS);
    EXPECT_FALSE(te("Obre"));
    ASSERT_EQ(TancaClauRegistre(verb), ERROR_SUCCESS);
    EXPECT_FALSE(te("Obre"));
    ASSERT_EQ(TancaClauRegistre(classe), ERROR_SUCCESS);
    EXPECT_TRUE(te("@=\"Obre\""));
    EXPECT_TRUE(te("[HKEY_CLASSES_ROOT\\.vxm]"));

    // While a key is open a change by path waits too; DesaRegistre writes
    // it, and a process that ends writes what it changed.
    ClauRegistre oberta;
    ASSERT_EQ(ObreClauRegistre(HKEY_CLASSES_ROOT, ".vxm", oberta), ERROR_SUCCESS);
    ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".vxc", "Orvalis.Capa"), ERROR_SUCCESS);
    EXPECT_FALSE(te(".vxc"));
    EXPECT_EQ(DesaRegistre(), ERROR_SUCCESS);
    EXPECT_TRUE(te("[HKEY_CLASSES_ROOT\\.vxc]"));
    const pid_t fill = fork();
    if (fill == 0) {
        EscriuValorRegistre(oberta, "Content Type", ValorCadenaRegistre("application/x-vxm"));
        std::exit(0);
    }
    int estat = 0;
    ASSERT_EQ(waitpid(fill, &estat, 0), fill);
    EXPECT_TRUE(te("\"Content Type\"=\"application/x-vxm\""));
    EXPECT_EQ(TancaClauRegistre(oberta), ERROR_SUCCESS);
}

}  // namespace

namespace {

// Another program changes registre.reg while this process holds changes it
// has not written yet: its write reads the file again and makes its own
// changes on it, so that neither program loses the other's. In a run too,
// where the file is looked at once for reading. A program that takes the
// registry's lock (registre.bloqueig beside the file, as the README says)
// waits while this process goes from its read to its rename; one that takes
// none and changes the file meanwhile is seen before the rename, or at the
// next write.
constexpr const char* REGISTRE_INICIAL =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Comu]\r\n\"x\"=\"1\"\r\n\"y\"=\"1\"\r\n\r\n";

// When the other program writes.
enum class MomentAltre {
    Abans,            // before this process writes
    EnMirar,          // as the write is about to look at the file
    AbansDePublicar,  // between the write's read and its rename
    DespresDePublicar // just after the rename; this process then writes again
};

struct CasAltrePrograma {
    const char* nom;
    bool en_execucio;  // in a run (LotExecucio)
    MomentAltre moment;
    // What this process does, what the other program leaves in the file,
    // and what each value is afterwards ("<cap>": absent).
    void (*meu)();
    const char* altre;
    std::vector<std::tuple<std::string, std::string, std::string>> esperat;  // key, value, text
    // The other program appends its text to the file instead of replacing
    // it, and first takes the registry's lock (waiting while it is held).
    bool afegeix = false;
    bool amb_bloqueig = false;
};
void PrintTo(const CasAltrePrograma& c, std::ostream* sortida) { *sortida << c.nom; }

class ProvaRegistreAltrePrograma : public ProvaRegistrePlataforma,
                                   public ::testing::WithParamInterface<CasAltrePrograma> {
protected:
    void TearDown() override
    {
        GanxosRegistre.AbansDEscriure = nullptr;
        GanxosRegistre.AbansDePublicar = nullptr;
        GanxosFitxers.PasPublicacio = nullptr;
        ProvaRegistrePlataforma::TearDown();
    }
};

std::string TextAltrePrograma;
fs::path FitxerAltrePrograma;
bool AltreAfegeix = false;
bool AltreAmbBloqueig = false;
bool AltreFet = false;
bool AltreEsperava = false;  // it found the lock held and waited

// Replaced whole, as another program's write would, or appended to; under
// the registry's lock when the program takes it (waiting for it: from a hook
// of this process's write it is left for after the write).
void EscriuAltrePrograma()
{
    GanxosRegistre.AbansDEscriure = nullptr;
    GanxosRegistre.AbansDePublicar = nullptr;
    AltreFet = true;
    int bloqueig = -1;
    if (AltreAmbBloqueig) {
        bloqueig = open((FitxerAltrePrograma.parent_path() / "registre.bloqueig").c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        ASSERT_GE(bloqueig, 0) << std::strerror(errno);
        if (flock(bloqueig, LOCK_EX | LOCK_NB) != 0) {
            ASSERT_EQ(errno, EWOULDBLOCK);
            close(bloqueig);
            AltreEsperava = true;
            return;
        }
    }
    if (AltreAfegeix) {
        std::ofstream f(FitxerAltrePrograma, std::ios::binary | std::ios::app);
        f << TextAltrePrograma;
    } else {
        const fs::path nou = FitxerAltrePrograma.string() + ".altre";
        {
            std::ofstream f(nou, std::ios::binary);
            f << TextAltrePrograma;
        }
        fs::rename(nou, FitxerAltrePrograma);
    }
    if (bloqueig >= 0)
        close(bloqueig);
}

void EscriuAltreEnPublicar(char pas, const std::string& cami)
{
    if (pas == 'r' && cami == FitxerAltrePrograma.string() && !AltreFet) {
        GanxosFitxers.PasPublicacio = nullptr;
        EscriuAltrePrograma();
    }
}

void PosaMeu()
{
    ClauRegistre c;
    ASSERT_EQ(CreaClauRegistre(HKEY_CURRENT_USER, "Comu", c), ERROR_SUCCESS);
    ASSERT_EQ(EscriuValorRegistre(c, "x", ValorCadenaRegistre("meu")), ERROR_SUCCESS);
    ASSERT_EQ(TancaClauRegistre(c), ERROR_SUCCESS);
    ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".meu", "Meu.Fitxer"), ERROR_SUCCESS);
}
void EsborraMeu()
{
    ClauRegistre c;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "Comu", c), ERROR_SUCCESS);
    ASSERT_EQ(EsborraValorRegistre(c, "y"), ERROR_SUCCESS);
    ASSERT_EQ(TancaClauRegistre(c), ERROR_SUCCESS);
}

constexpr const char* ALTRE_AFEGEIX =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Comu]\r\n\"x\"=\"1\"\r\n\"y\"=\"1\"\r\n\"z\"=\"altre\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Altre]\r\n@=\"seu\"\r\n\r\n";
constexpr const char* ALTRE_CANVIA_X =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Comu]\r\n\"x\"=\"altre\"\r\n\"y\"=\"1\"\r\n\r\n";
constexpr const char* ALTRE_ESBORRA_COMU =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Altre]\r\n@=\"seu\"\r\n\r\n";
// A key of its own added at the end of the file.
constexpr const char* ALTRE_AFEGEIX_AL_FINAL = "[HKEY_CURRENT_USER\\Altre]\r\n@=\"seu\"\r\n\r\n";

TEST_P(ProvaRegistreAltrePrograma, NeitherProgramLosesTheOthersChanges)
{
    const CasAltrePrograma& cas = GetParam();
    EscriuFitxer("registre.reg", REGISTRE_INICIAL);
    ReiniciaRegistre();
    TextAltrePrograma = cas.altre;
    FitxerAltrePrograma = Arrel() / "registre.reg";
    AltreAfegeix = cas.afegeix;
    AltreAmbBloqueig = cas.amb_bloqueig;
    AltreFet = AltreEsperava = false;
    std::optional<LotExecucio> lot;
    if (cas.en_execucio)
        lot.emplace();
    // Read first: the other program's change comes after it.
    EXPECT_EQ(Llegeix(HKEY_CURRENT_USER, "Comu", "x").Text(), "1");
    // A key kept open holds the changes back until it is closed.
    ClauRegistre oberta;
    ASSERT_EQ(ObreClauRegistre(HKEY_CURRENT_USER, "Comu", oberta), ERROR_SUCCESS);
    cas.meu();
    switch (cas.moment) {
    case MomentAltre::Abans: EscriuAltrePrograma(); break;
    case MomentAltre::EnMirar: GanxosRegistre.AbansDEscriure = EscriuAltrePrograma; break;
    case MomentAltre::AbansDePublicar: GanxosRegistre.AbansDePublicar = EscriuAltrePrograma; break;
    case MomentAltre::DespresDePublicar: GanxosFitxers.PasPublicacio = EscriuAltreEnPublicar; break;
    }
    ASSERT_EQ(TancaClauRegistre(oberta), ERROR_SUCCESS);
    if (lot) {
        EXPECT_EQ(lot->Tanca(), 0);
    } else {
        EXPECT_EQ(DesaRegistre(), ERROR_SUCCESS);
    }
    EXPECT_TRUE(AltreFet) << "the write never reached the other program's moment";
    // A program that waited for the lock writes once it has it.
    if (AltreEsperava) {
        AltreAmbBloqueig = false;
        EscriuAltrePrograma();
    }
    EXPECT_EQ(AltreEsperava, cas.amb_bloqueig) << "the lock was not held from the read to the rename";
    // A change made after the other program's write is written on it.
    if (cas.moment == MomentAltre::DespresDePublicar) {
        ASSERT_EQ(EscriuTextPerDefecteRegistre(HKEY_CLASSES_ROOT, ".despres", "Meu.Despres"), ERROR_SUCCESS);
        EXPECT_EQ(DesaRegistre(), ERROR_SUCCESS);
    }
    // What the file holds, read afresh.
    ReiniciaRegistre();
    for (const auto& [clau, nom, text] : cas.esperat) {
        ClauRegistre c;
        ValorRegistre v;
        const long obert = ObreClauRegistre(clau.rfind(".", 0) == 0 ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER, clau, c);
        const long r = obert == ERROR_SUCCESS ? LlegeixValorRegistre(c, nom, v) : obert;
        if (obert == ERROR_SUCCESS)
            TancaClauRegistre(c);
        EXPECT_EQ(r == ERROR_SUCCESS ? v.Text() : "<cap>", text) << clau << " " << nom << "\n" << TextFitxer();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ProvaRegistreAltrePrograma,
    ::testing::Values(
        // The other program adds a key and a value; this one sets another.
        CasAltrePrograma{"AddsAKey", false, MomentAltre::Abans, PosaMeu, ALTRE_AFEGEIX,
                         {{"Altre", "", "seu"}, {"Comu", "z", "altre"}, {"Comu", "x", "meu"}, {".meu", "", "Meu.Fitxer"}}},
        CasAltrePrograma{"AddsAKeyDuringARun", true, MomentAltre::Abans, PosaMeu, ALTRE_AFEGEIX,
                         {{"Altre", "", "seu"}, {"Comu", "z", "altre"}, {"Comu", "x", "meu"}, {".meu", "", "Meu.Fitxer"}}},
        CasAltrePrograma{"AddsAKeyAsTheRunWrites", true, MomentAltre::EnMirar, PosaMeu, ALTRE_AFEGEIX,
                         {{"Altre", "", "seu"}, {"Comu", "z", "altre"}, {"Comu", "x", "meu"}, {".meu", "", "Meu.Fitxer"}}},
        // Both set one value: the later write's stands.
        CasAltrePrograma{"SetsTheSameValue", false, MomentAltre::Abans, PosaMeu, ALTRE_CANVIA_X,
                         {{"Comu", "x", "meu"}, {"Comu", "y", "1"}}},
        // A value this one deleted stays deleted; the other's addition stays.
        CasAltrePrograma{"AddsBesideAValueDeleted", true, MomentAltre::Abans, EsborraMeu, ALTRE_AFEGEIX,
                         {{"Comu", "y", "<cap>"}, {"Comu", "z", "altre"}, {"Comu", "x", "1"}}},
        // A key the other deleted comes back with this one's value only.
        CasAltrePrograma{"DeletesTheKeyThisOneWrites", false, MomentAltre::EnMirar, PosaMeu, ALTRE_ESBORRA_COMU,
                         {{"Comu", "x", "meu"}, {"Comu", "y", "<cap>"}, {"Altre", "", "seu"}}},
        // A program that takes the lock, arriving between this write's read
        // and its rename, waits and then adds its key to what was written.
        CasAltrePrograma{"TakesTheLockBetweenTheReadAndTheRename", true, MomentAltre::AbansDePublicar, PosaMeu,
                         ALTRE_AFEGEIX_AL_FINAL, {{"Altre", "", "seu"}, {"Comu", "x", "meu"}, {".meu", "", "Meu.Fitxer"}},
                         true, true},
        // One that takes no lock and appends meanwhile: the file is not
        // the one read any more, and is read and merged again.
        CasAltrePrograma{"AppendsWithoutTheLockBetweenTheReadAndTheRename", true, MomentAltre::AbansDePublicar,
                         PosaMeu, ALTRE_AFEGEIX_AL_FINAL,
                         {{"Altre", "", "seu"}, {"Comu", "x", "meu"}, {".meu", "", "Meu.Fitxer"}}, true},
        // Appended just after the rename: the file is not the one written,
        // and the next write reads it again.
        CasAltrePrograma{"AppendsWithoutTheLockJustAfterTheRename", false, MomentAltre::DespresDePublicar, PosaMeu,
                         ALTRE_AFEGEIX_AL_FINAL,
                         {{"Altre", "", "seu"}, {"Comu", "x", "meu"}, {".meu", "", "Meu.Fitxer"},
                          {".despres", "", "Meu.Despres"}},
                         true}),
    [](const ::testing::TestParamInfo<CasAltrePrograma>& i) { return std::string(i.param.nom); });

}  // namespace
