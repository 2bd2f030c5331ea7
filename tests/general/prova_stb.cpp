// Message catalogue: loading, lookups, languages, references, menus and
// support files, over small catalogues written in the temporary root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/menu.h"
#include "plataforma/noms.h"

namespace fs = std::filesystem;

namespace {

// Catalogue texts are in Windows-1252, where \xE0 is the accented a; the source spells the byte so
// that it does not depend on the file's own encoding.
const std::string CATALA = "Catal\xE0";

// A message of a test catalogue, in the three languages.
struct Entrada {
    uint16_t numero;
    std::string nom;
    // The Catalan text is used twice, for the STB file and for the sca file.
    std::string ca, en, es;
};

// First number from `desde` that has no reference placeholders, so that a
// test text is kept as it stands.
uint16_t NumeroLliure(uint16_t desde)
{
    while (DonaSignaturaReferencia(desde) != nullptr)
        ++desde;
    return desde;
}

// Gives each test a temporary root, a reset catalogue and recorded message boxes, plus helpers
// that write small catalogues. Numbers fall in three ranges: general below 10000, private from
// 10000 to 49999 and metadata from 50000 up.
class ProvaStb : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaTranscripcio();
        ReiniciaStb();
        // The starting points keep each number in its range, and general2_ starts after general_
        // so that the two differ. Numbers with a reference are skipped, because a test text with
        // other placeholders would be refused.
        general_ = NumeroLliure(9000);
        general2_ = NumeroLliure(general_ + 1);
        metadada_ = NumeroLliure(60000);
    }
    void TearDown() override
    {
        ReiniciaStb();
        ReiniciaIU();
        SistemaProva::TearDown();
    }

    // Program name of a file under the root.
    std::string Cami(const std::string& relatiu) const { return NomLinuxAPrograma((Arrel() / relatiu).string()); }

    // Texts of the boxes shown since the last call.
    std::vector<std::string> Avisos() const
    {
        std::vector<std::string> avisos = TextsQuadres();
        for (std::string& avis : avisos)
            avis = Utf8ACp1252(avis);
        return avisos;
    }

    // NAME.DST and its messages files (STB in Catalan, sca, sus, ses).
    void EscriuCataleg(const std::string& carpeta, const std::string& nom, const std::vector<Entrada>& entrades,
                       const std::vector<std::string>& extensions = {"STB", "sca", "sus", "ses"}) const
    {
        // The DST file ties names to numbers and the message files tie names to texts, so a lookup
        // by number needs both. The DST is written whatever extensions are asked for.
        std::string dst = "/* test catalogue */\n";
        for (const Entrada& e : entrades)
            dst += "#define " + e.nom + " " + std::to_string(e.numero) + "\n";
        EscriuFitxer(carpeta + "/" + nom + ".DST", dst);
        for (const std::string& extensio : extensions) {
            std::string text = "/* " + extensio + " */\n";
            for (const Entrada& e : entrades) {
                // Only sus and ses get their own language; the other extensions receive the
                // Catalan text.
                const std::string& t = extensio == "sus" ? e.en : extensio == "ses" ? e.es : e.ca;
                // The text is inserted as it is, so quotes or backslashes in it must already carry
                // the escapes of the message file.
                text += e.nom + ",\t\"" + t + "\"\n";
            }
            EscriuFitxer(carpeta + "/" + nom + "." + extensio, text);
        }
    }

    // The text of message 8039 tells the catalogue which language it holds, so the general
    // catalogues start with it. A text that is not recognised leaves the language unknown.
    Entrada Idioma() const { return {8039, "Idioma_stb", CATALA, "English", "Castellano"}; }

    // General, private (program prova.exe) and metadata catalogues in a folder.
    void EscriuCatalegsComplets(const std::string& carpeta = "prog") const
    {
        EscriuCataleg(carpeta, "general",
                      {Idioma(),
                       {general_, "Salutacio_s", "Hola %s", "Hello %s", "Buenas %s"},
                       {general2_, "Segona", "segona", "second", "segunda"}});
        // The private catalogue takes the name of the program, so prova.exe reads prova.DST and
        // prova.STB.
        EscriuCataleg(carpeta, "prova", {{10001, "Privat_u", "privat u", "private one", "privado uno"}});
        EscriuCataleg(carpeta, "metadata", {{metadada_, "Metadada_u", "metadada", "metadata", "metadato"}});
    }

    uint16_t general_ = 0, general2_ = 0, metadada_ = 0;
};

// ---- loading ----

struct CasCarrega {
    const char* nom;
    std::string dst, stb;  // the private catalogue
    std::vector<std::string> avisos;  // a part of each report, in order ({DST}, {STB}: the paths)
    std::vector<std::pair<uint16_t, std::string>> textos;
};

const std::string TANCAMENT = "There are some problems with the message files";

// The closing box when there are two or more errors. Just the first two are shown, so four errors
// give three boxes: two errors and this one with the number 4. A single error gives its own box
// and a closing one without the count.
std::string CompteAvisos(int n)
{
    return "To many format error messages: " + std::to_string(n) + ".\nOnly the first 2 were shown.\n\n" + TANCAMENT;
}

std::vector<CasCarrega> CasosCarrega()
{
    const std::string bo_dst = "#define Bo 10001\n";
    const std::string bo_stb = "Bo,\t\"bo\"\n";
    // Some rules that the cases pin: a name runs up to the comma, so "Nom " with a blank is
    // another name and both sides report it missing. An entry that holds a comment mark on its
    // line is lost, even when the mark is inside the quotes, and an opening mark there hides the
    // following lines until the closing one, as with Amagada. Of two equal names the first text
    // stays, d1 for 10001. A wrong number is counted twice, once for its code and once for its
    // name, so Baix and Alt give four errors.
    return {
        {"escapes and comments",
         "/* private catalogue */\n#define Escapaments 10001\n  #define Salt_i_campana 10002\n"
         "#define Dues_tabulacions 10003\n#define Despres_comentari 10004\n\t#define Comentari_i_entrada 10005\n"
         "#define Final 10006\n",
         "/* comment\n   over lines */\na\n/*\nHidden,\t\"x\"\n*/\n"
         "Escapaments,\t\"quote \\\" backslash \\\\ percent \\%c point \\.\"\n"
         "Salt_i_campana,\t\"\\n\\aStart\"\n"
         "Dues_tabulacions,\t\t\"two tabs\"\r\n"
         "/* a comment */ Despres_comentari,\t\"after\"\n"
         "/* one */\nComentari_i_entrada,\t\"next\"\n"
         "  Final, \"end\"  \n",
         {},
         {{10001, "quote \" backslash \\ percent %c point ."},
          {10002, "\n\aStart"},
          {10003, "two tabs"},
          {10004, "after"},
          {10005, "next"},
          {10006, "end"}}},
        {"a blank before the comma belongs to the name",
         "#define Nom 10001\n",
         "Nom ,\t\"x\"\n",
         {"Cannot find descriptor 'Nom' in private message file ({STB}).",
          "Cannot find descriptor 'Nom ' in private message file ({DST}).", CompteAvisos(2)},
         {}},
        {"comments after and inside entries lose them",
         "#define Perduda 10001\n#define Text_amb_obertura 10002\n#define Amagada 10003\n#define Visible 10004\n",
         "Perduda,\t\"lost\" /* note */\nText_amb_obertura,\t\"opens /* here\"\nAmagada,\t\"hidden\"\n"
         "*/ Visible,\t\"visible\"\n",
         {"Cannot find descriptor 'Amagada' in private message file ({STB}).",
          "Cannot find descriptor 'Perduda' in private message file ({STB}).", CompteAvisos(3)},
         {{10004, "visible"}}},
        {"one error gives no count line",
         "#define Bo 10001\n#define Orfe 10002\n",
         bo_stb,
         {"Cannot find descriptor 'Orfe' in private message file ({STB}).", TANCAMENT},
         {{10001, "bo"}}},
        {"definition lines without name and number",
         bo_dst + "#define Sense_numero\n#define Lletres abc\n",
         bo_stb,
         {"Wrong line format 2 in the private DST file ({DST})\nProbably this file should be updated.",
          "Wrong line format 3 in the private DST file ({DST})", CompteAvisos(2)},
         {{10001, "bo"}}},
        {"private numbers out of range",
         "#define Baix 9999\n#define Alt 50000\n" + bo_dst,
         "Baix,\t\"b\"\nAlt,\t\"a\"\n" + bo_stb,
         {"Wrong message code 9999 in the private DST file ({DST})\nMust be in between [10000,50000)\n"
          "Probably this file should be updated.",
          "Wrong message code 50000 in the private DST file", CompteAvisos(4)},
         {{10001, "bo"}}},
        {"repeated names and numbers",
         "#define Doble 10001\n#define Doble 10002\n#define Altre 10003\n#define Mateix 10003\n",
         "Doble,\t\"d1\"\nDoble,\t\"d2\"\nAltre,\t\"a\"\nMateix,\t\"a\"\n",
         {"There are 2 equal descriptors (descriptor 'Doble') in private message file ({DST}).",
          "There are 2 equal descriptors (descriptor 'Doble') in private message file ({STB}).", CompteAvisos(3)},
         {{10001, "d1"}, {10003, "a"}}},
        {"no comma",
         bo_dst, bo_stb + "Sense_coma \"x\"\n",
         {"ERROR: Wrong line 2 in {STB}. Missing comment token (/*) or comma (,).", TANCAMENT},
         {{10001, "bo"}}},
        {"quote before the comma",
         bo_dst, bo_stb + "Cometa \"a,b\"\n",
         {"ERROR: Wrong line 2 in {STB}. Missing comment token (/*) or comma (,).", TANCAMENT},
         {}},
        {"no opening quote",
         bo_dst, bo_stb + "Sense_cometa,\tx\n",
         {"ERROR: Wrong line 2 form descriptor Sense_cometa in {STB}. Missing comment token (/*) or quotation "
          "marks (\").",
          TANCAMENT},
         {}},
        {"no closing quote",
         bo_dst, bo_stb + "Sense_final,\t\"x\n",
         {"ERROR: Cannot find the end of text message (descriptor 'Sense_final', line: 2) in private message file "
          "({STB}).",
          TANCAMENT},
         {}},
        {"line longer than the line buffer",
         bo_dst, bo_stb + "Llarg,\t\"" + std::string(400, 'x') + "\"\n" + "Bo2,\t\"x\"\n",
         {"Text message too long (descriptor 'Llarg', line: 2) in private message file ({STB}).",
          "Cannot find descriptor 'Bo2' in private message file ({DST}).", CompteAvisos(2)},
         {}},
        {"extra characters after the text",
         bo_dst + "#define Extra 10002\n", bo_stb + "Extra,\t\"e\" x\n",
         {"There are some extra characters after the end of the message\n (descriptor 'Extra', line: 2, "
          "message:\ne\n) in private message file ({STB}).",
          TANCAMENT},
         {{10002, "e"}}},
        {"text longer than 255 characters is kept",
         bo_dst + "#define Llarg 10002\n", bo_stb + "Llarg,\t\"" + std::string(300, 'y') + "\"\n",
         {"Text message too long (descriptor 'Llarg', line: 2) in private message file ({STB}).", TANCAMENT},
         {{10002, std::string(300, 'y')}}},
    };
}

// The search continues after the inserted text, so a value that contained the mark itself would
// not be replaced again without end.
std::string Substitueix(std::string text, const std::string& marca, const std::string& valor)
{
    for (size_t p = text.find(marca); p != std::string::npos; p = text.find(marca, p + valor.size()))
        text.replace(p, marca.size(), valor);
    return text;
}

TEST_F(ProvaStb, LoadingReportsFormatErrorsAndKeepsWhatItCan)
{
    // The general catalogue is correct and holds just the language message, so the reports come
    // from the private files of each case.
    EscriuCataleg("prog", "general", {Idioma()});
    for (const CasCarrega& cas : CasosCarrega()) {
        SCOPED_TRACE(cas.nom);
        EscriuFitxer("prog/prova.DST", cas.dst);
        EscriuFitxer("prog/prova.STB", cas.stb);
        // Format errors do not make the opening fail: the result is 0 and the catalogue can be
        // used.
        ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
        std::vector<std::string> avisos = Avisos();
        // The counts are asserted before the loop, because it indexes both lists with the same
        // position.
        ASSERT_EQ(avisos.size(), cas.avisos.size()) << (avisos.empty() ? "" : avisos[0]);
        for (size_t i = 0; i < avisos.size(); ++i) {
            std::string esperat = Substitueix(cas.avisos[i], "{DST}", Cami("prog/prova.DST"));
            esperat = Substitueix(esperat, "{STB}", Cami("prog/prova.STB"));
            // The closing report of a single error begins with its text.
            if (esperat == TANCAMENT)
                EXPECT_TRUE(avisos[i].starts_with(esperat)) << avisos[i];
            else
                EXPECT_NE(avisos[i].find(esperat), std::string::npos) << avisos[i] << "\n-- expected --\n" << esperat;
        }
        for (const auto& [numero, text] : cas.textos)
            EXPECT_EQ(stb(0, numero), text) << numero;
        // Asking for a kept text gives no further report; the errors belong to the loading.
        EXPECT_TRUE(Avisos().empty());
        // Closing makes the next case read its own files, which have the same names.
        FinalitzaStb();
    }
}

TEST_F(ProvaStb, NumbersOutsideTheGeneralAndMetadataRanges)
{
    // 10000 is the first number above the general range, and 49999 below is the last one under the
    // metadata range.
    EscriuCataleg("prog", "general", {Idioma(), {10000, "Massa_gran", "x", "x", "x"}});
    EscriuCataleg("prog", "metadata", {{49999, "Massa_petit", "x", "x", "x"}});
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT | AMB_STB_METADADES),
              0);
    std::vector<std::string> avisos = Avisos();
    // Three boxes for each catalogue: the wrong code, the name that is then missing from the
    // definitions, and the closing count of 2. The errors are counted per catalogue and not added
    // up.
    ASSERT_EQ(avisos.size(), 6u);
    EXPECT_EQ(avisos[0], "Wrong message code 10000 in the general DST file (" + Cami("prog/general.DST") +
                             ")\nMust be less than 10000\nProbably this file should be updated.");
    EXPECT_EQ(avisos[1], "Cannot find descriptor 'Massa_gran' in general message file (" + Cami("prog/general.DST") +
                             ").");
    EXPECT_NE(avisos[2].find(CompteAvisos(2)), std::string::npos);
    EXPECT_EQ(avisos[3], "Wrong message code 49999 in the metadata DST file (" + Cami("prog/metadata.DST") +
                             ")\nMust be bigger or equal than 50000\nProbably this file should be updated.");
    // The refused messages do not harm the language message, which still identifies Catalan.
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
}

TEST_F(ProvaStb, TextsWhosePlaceholdersDifferFromTheReferenceAreRefused)
{
    // The reference for this message has one %s. The checks below depend on that, so the test
    // stops here if the reference table changes.
    const char* referencia = DonaSignaturaReferencia(msg::No_puc_obrir_s);
    ASSERT_NE(referencia, nullptr);
    ASSERT_STREQ(referencia, "%s");
    // The same texts are refused in both modes, but at different moments: when loading into
    // memory, or when the text is read from the open file.
    for (int flags : {MANTENIR_MISSATGES_EN_MEMORIA, MANTENIR_FITXERS_STB_OBERTS}) {
        SCOPED_TRACE(flags);
        EscriuCataleg("prog", "general",
                      {Idioma(),
                       {msg::No_puc_obrir_s, "No_puc_obrir_s", "No puc obrir %d", "Cannot open %s file.", "%s %s"},
                       {general_, "Lliure", "%d %n", "%d", "%d"}});
        ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), flags | SENSE_STB_PRIVAT), 0);
        // A refused text is replaced by the name of its message, so the caller does not format its
        // arguments with placeholders that do not match them.
        EXPECT_EQ(stb(0, msg::No_puc_obrir_s), "No_puc_obrir_s");
        // Loaded texts are checked at loading (with the closing report), others at each lookup.
        std::vector<std::string> avisos = Avisos();
        // The mode that loads the texts gives the error and the closing box; the one with value 0
        // reads them at the lookup and gives the error alone.
        ASSERT_EQ(avisos.size(), flags != 0 ? 2u : 1u);
        EXPECT_NE(avisos[0].find("Wrong format codes '%d' instead of '%s' in the text message (descriptor "
                                 "'No_puc_obrir_s', id: 3) in general message file (" +
                                 Cami("prog/general.STB") + ")"),
                  std::string::npos)
            << avisos[0];
        // A number without a reference is kept as it stands.
        EXPECT_EQ(stb(0, general_), "%d %n");
        // The check is made for each language apart: the English text has the one %s expected,
        // while the Spanish one has two and is refused.
        EXPECT_EQ(stb(0, msg::No_puc_obrir_s, IDIOMA_ANGLES), "Cannot open %s file.");
        EXPECT_EQ(stb(0, msg::No_puc_obrir_s, IDIOMA_CASTELLA), "No_puc_obrir_s");
        FinalitzaStb();
        // Discards the report of the Spanish text, which would otherwise be counted in the next
        // mode.
        Avisos();
    }
}

// A signature keeps what decides the arguments that printf reads: the conversion, its length and
// each star. Flags, widths and precisions written as numbers disappear, so "%-5.2lf" becomes
// "%lf". A doubled percent gives nothing. In "50% of" the blank is a flag and the o a conversion,
// so the result is "%o". A star before an unknown conversion still takes an argument and is kept
// with a question mark: "%*y" gives "%*?".
TEST(SignaturaMarcadorsFormat, FollowsTheGenerator)
{
    const std::pair<const char*, const char*> casos[] = {
        {"Cannot open %s file.", "%s"},
        {"%-5.2lf and %hu, %ld; %hhd %lld %I64d", "%lf%hu%ld%hhd%lld%I64d"},
        {"%*d %.*s %-*.*f", "%*d%.*s%*.*f"},
        {"100%% done %5%", ""},
        {"50% of", "%o"},
        {"end %", ""},
        // A point alone is a precision of 0: "%.x" reads its argument.
        {"%y %.x %hq", "%x"},
        // Argument positions are refused (the generator does not see them).
        {"%1$s", "%$"},
        {"%*1$d and %.*2$s", "%$%$"},
        {"%c%%%n", "%c%n"},
        // Forms that printf reads and no reference text has stay distinct, so
        // that a text holding them is refused.
        {"%'d %Id %-I64d %5.s", "%d%d%I64d%s"},
        {"%b %B %S %C %qd %Zu", "%b%B%S%C%qd%Zu"},
        {"%*y %.*m %*% % m", "%*?%.*?%*?"},
    };
    for (const auto& [text, signatura] : casos)
        EXPECT_EQ(SignaturaMarcadorsFormat(text), signatura) << text;
}

// ---- lookups ----

// The same lookups whatever the opening mode: texts in memory, files kept open,
// or files opened for each lookup.
class ProvaStbModes : public ProvaStb, public ::testing::WithParamInterface<int> {};

// Asks for the same messages in the three opening modes; the answers and the reports must not
// depend on the mode.
TEST_P(ProvaStbModes, LookupsByNumberAndNameInEachLanguage)
{
    EscriuCatalegsComplets();
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), GetParam() | AMB_STB_METADADES), 0);
    EXPECT_EQ(NomPrograma, "prova.exe");
    EXPECT_EQ(DirectoriPrograma, Cami("prog"));
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_), "Hola %s");
    EXPECT_EQ(stb(1, 10001), "privat u");
    EXPECT_EQ(stb(0, metadada_), "metadada");
    // The second general message comes after the first in the file, and then the first is asked
    // again, so a reader that works on an open file must be able to go back.
    EXPECT_EQ(stb(0, general2_), "segona");
    EXPECT_EQ(stb(0, general_), "Hola %s");
    EXPECT_TRUE(Avisos().empty());

    // A language asked by number is loaded without becoming current.
    EXPECT_EQ(stb(0, general_, IDIOMA_ANGLES), "Hello %s");
    EXPECT_EQ(stb(0, 10001, IDIOMA_CASTELLA), "privado uno");
    EXPECT_EQ(stb(0, metadada_, IDIOMA_ANGLES), "metadata");
    EXPECT_EQ(stb(0, metadada_, IDIOMA_CATALA), "metadada");
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_, IDIOMA_GUARDAT), "Hola %s");

    // A name carries no range, so the search by name must reach the three catalogues: private,
    // metadata and general.
    EXPECT_EQ(stbDonaIDDeDescriptor("Privat_u"), 10001);
    EXPECT_EQ(stbDonaIDDeDescriptor("Metadada_u"), metadada_);
    EXPECT_EQ(stbDonaIDDeDescriptor("Idioma_stb"), 8039);
    EXPECT_EQ(stbDonaDescriptorDeID(0, general_), "Salutacio_s");
    EXPECT_EQ(stbDonaDescriptorDeID(1, metadada_), "Metadada_u");
    EXPECT_EQ(EsIdDefinitStb(general2_), 1);
    // Asking whether a number is defined gives 0 without a report, unlike asking for its text.
    EXPECT_EQ(EsIdDefinitStb(10002), 0);
    EXPECT_TRUE(Avisos().empty());

    // Unknown numbers and names.
    const uint16_t absent = NumeroLliure(general2_ + 1);
    EXPECT_EQ(stb(0, absent), "");
    // Names are compared with their case: Privat_u exists, privat_u does not.
    EXPECT_EQ(stbDonaIDDeDescriptor("privat_u"), ID_STB_DESCONEGUT);
    EXPECT_EQ(stbDonaDescriptorDeID(0, 10002), "");
    std::vector<std::string> avisos = Avisos();
    ASSERT_EQ(avisos.size(), 3u);
    EXPECT_EQ(avisos[0], "ERROR: Cannot find index message '" + std::to_string(absent) +
                             "' in general definition file (" + Cami("prog/general.DST") +
                             ").\nProbably this file should be updated.");
    // The failed name lists the three definition files, while a failed number names just the file
    // of its range, as 10002 does with the private one.
    EXPECT_EQ(avisos[1], "ERROR: Cannot find description message 'privat_u' neither general, private nor metadata "
                         "definition files (" +
                             Cami("prog/general.DST") + ", " + Cami("prog/prova.DST") + ", " +
                             Cami("prog/metadata.DST") + ").\nProbably this file should be updated.");
    EXPECT_EQ(avisos[2], "ERROR: Cannot find index message '10002' in private definition file (" +
                             Cami("prog/prova.DST") + ").\nProbably this file should be updated.");
}

// The tests of ProvaStbModes run once with each value. A new opening mode has to be added here to
// be covered by them.
INSTANTIATE_TEST_SUITE_P(Modes, ProvaStbModes,
                         ::testing::Values(MANTENIR_MISSATGES_EN_MEMORIA, MANTENIR_FITXERS_STB_OBERTS,
                                           TANCAR_FITXERS_STB));

// The first argument of stb selects a result buffer, and some of the buffers also convert the
// text.
TEST_F(ProvaStb, ResultBuffersAndConversion)
{
    EscriuCatalegsComplets();
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(stb(100, 8039), stb(0, 8039));
    EXPECT_EQ(stb(101, 8039), CATALA);
    // With this variable at 0, buffer 100 gives the text in the DOS code page, where the accented
    // a is \x85 instead of \xE0. Buffer 0 keeps returning Windows-1252.
    FitxersTXTEnANSI = 0;
    EXPECT_EQ(stb(100, 8039), "Catal\x85");
    EXPECT_EQ(stb(0, 8039), CATALA);
    EXPECT_TRUE(Avisos().empty());
    // Buffer number 7 is not accepted: the text still comes back, but with an internal error
    // report. The same report comes for number 2 when asking for a name.
    EXPECT_EQ(stb(7, 8039), CATALA);
    EXPECT_EQ(stbDonaDescriptorDeID(2, 8039), "Idioma_stb");
    std::vector<std::string> avisos = Avisos();
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0], "ERROR '8039'. Description is not available due to an internal stb() error. Please "
                         "contact technical support");
    EXPECT_NE(avisos[1].find("internal stbDonaDescriptorDeID() error"), std::string::npos);
}

// With the files kept open, a text is found by looking for its name in the messages file, so
// faults in that file show at the lookup and not at the opening.
TEST_F(ProvaStb, ReaderByDescriptorTakesOnlyNamesFollowedByAComma)
{
    EscriuCataleg("prog", "general", {Idioma()});
    EscriuFitxer("prog/prova.DST", "#define Nom 10001\n#define Sense_coma 10002\n#define Bo 10003\n");
    // The name must be followed at once by the comma, so "Nom ," does not answer for Nom. The two
    // entries of Bo inside comments are skipped, one on a single line and one across lines, and
    // the third is taken.
    EscriuFitxer("prog/prova.STB", "Nom ,\t\"x\"\nSense_coma\t\"x\"\n/* Bo,\t\"commented\" */\n"
                                   "/*\nBo,\t\"inside\"\n*/\nBo,\t\"good\"\n");
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_FITXERS_STB_OBERTS), 0);
    EXPECT_EQ(stb(0, 10003), "good");
    EXPECT_EQ(stb(0, 10001), "");
    EXPECT_EQ(stb(0, 10002), "");
    std::vector<std::string> avisos = Avisos();
    // Nom gives one report, not found. Sense_coma gives two: the line without a comma, and then
    // the name not found.
    ASSERT_EQ(avisos.size(), 3u);
    const std::string stb_prova = Cami("prog/prova.STB");
    EXPECT_EQ(avisos[0], "ERROR: Cannot find descriptor message 'Nom'\n(id: 10001) in private message file (" +
                             stb_prova + ")\nProbably this file should be updated.");
    EXPECT_EQ(avisos[1], "ERROR: Wrong line format in " + stb_prova + ". Missing comment token (/*) or comma (,).");
    EXPECT_NE(avisos[2].find("descriptor message 'Sense_coma'"), std::string::npos);
}

TEST_F(ProvaStb, OpeningFailuresAndTheClosedCatalogue)
{
    // Before any opening, lookups give an empty text or the unknown number, and a change of
    // language fails with 1.
    EXPECT_EQ(stb(0, 8039), "");
    EXPECT_EQ(stbDonaIDDeDescriptor("Idioma_stb"), ID_STB_DESCONEGUT);
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 1);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_DESCONEGUT);
    std::vector<std::string> avisos = Avisos();
    ASSERT_GE(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "ERROR '8039'. Description is not available because\nthe program did not call the "
                         "IniciaStb() function.\nPlease contact technical support.");

    // Nothing has been written yet, so the general definitions are the first file missed; the
    // result is 10.
    EXPECT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 10);
    avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Cannot open definitions file (" + Cami("prog/general.DST") + "),\n");

    EscriuCatalegsComplets();
    // The general files are complete, but a missing private messages file makes the whole opening
    // fail. The lookup that follows finds the catalogue closed and gives an empty text even for a
    // general number.
    fs::remove(Arrel() / "prog/prova.STB");
    EXPECT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 10);
    avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Cannot open messages file (" + Cami("prog/prova.STB") + ").\n");
    EXPECT_EQ(stb(0, 8039), "");
    Avisos();

    // A program name too short to be one has its own result, 254, and its own report.
    EXPECT_EQ(IniciaStb("ab", MANTENIR_MISSATGES_EN_MEMORIA), 254);
    EXPECT_EQ(Avisos(), std::vector<std::string>{"\n\aWrong file name"});

    // Ranges that were not opened.
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT), 0);
    EXPECT_EQ(stb(0, 10001), "");
    EXPECT_EQ(stb(0, metadada_), "");
    avisos = Avisos();
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0], "ERROR: There is no private missage file for private index message '10001'.");
    EXPECT_EQ(avisos[1], "ERROR: There is no metadata message file for private index message '" +
                             std::to_string(metadada_) + "'.");
}

// ---- languages ----

TEST_F(ProvaStb, SwitchingLanguagesSwapsTheSlots)
{
    EscriuCatalegsComplets();
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_FITXERS_STB_OBERTS | AMB_STB_METADADES), 0);
    EXPECT_EQ(TriaTextSegonsIdioma("ca", "es", "en"), "ca");
    // Asking for the current language is accepted and changes nothing.
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_ACTUAL), 0);

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CASTELLA);
    EXPECT_EQ(TriaTextSegonsIdioma("ca", "es", "en"), "es");
    EXPECT_EQ(stb(0, general_), "Buenas %s");
    EXPECT_EQ(stb(0, 10001), "privado uno");
    EXPECT_EQ(stb(0, metadada_), "metadato");
    // IDIOMA_GUARDAT follows the switch, and the language that was current before can still be
    // asked by its number.
    EXPECT_EQ(stb(0, general_, IDIOMA_GUARDAT), "Buenas %s");
    EXPECT_EQ(stb(0, general_, IDIOMA_CATALA), "Hola %s");

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
    EXPECT_EQ(TriaTextSegonsIdioma("ca", "es", "en"), "en");
    EXPECT_EQ(stb(0, 8039), "English");
    // After a second switch the language left behind answers too, so no change loses a loaded
    // language.
    EXPECT_EQ(stb(0, general_, IDIOMA_CASTELLA), "Buenas %s");

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_), "Hola %s");
    EXPECT_EQ(stb(0, metadada_, IDIOMA_ANGLES), "metadata");
    // Both calls refuse the unknown language 5 with 1, yet there is one report for the two, and
    // its text names IniciaStbL.
    EXPECT_EQ(CanviaIdiomaStb(5), 1);
    EXPECT_EQ(IniciaStbL(5), 1);
    std::vector<std::string> avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "ERROR '5'. Internal IniciaStbL() error. Unknown language identifier");

    // The literal numbers pin the order Catalan, English, Spanish, which does not match the order
    // of the arguments of TriaTextSegonsIdioma: Catalan, Spanish, English. Numbers outside 0 to 2
    // give an empty code.
    const std::pair<int, const char*> codis[] = {{0, "CAT"}, {1, "ENG"}, {2, "SPA"}, {3, ""}, {-1, ""}};
    for (const auto& [idioma, codi] : codis)
        EXPECT_EQ(DonaCodiIdioma(idioma), codi);
    // The code is recognised in any case; an unknown one gives the unknown language.
    EXPECT_EQ(DonaIdiomaDeCodi("spa"), IDIOMA_CASTELLA);
    EXPECT_EQ(DonaIdiomaDeCodi("Eng"), IDIOMA_ANGLES);
    EXPECT_EQ(DonaIdiomaDeCodi("FRA"), IDIOMA_DESCONEGUT);
}

TEST_F(ProvaStb, ALanguageThatFailsToLoadLeavesTheOthersUsable)
{
    EscriuCatalegsComplets();
    // Each language lacks a different file: English the general one, Spanish the private one. The
    // first failure is reported and the second is silent.
    fs::remove(Arrel() / "prog/general.sus");
    fs::remove(Arrel() / "prog/prova.ses");
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);

    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 1);
    EXPECT_EQ(Avisos(), std::vector<std::string>{"Cannot open messages file (" + Cami("prog/general.sus") + ").\n"});
    // A private messages file of a further language fails without a report.
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 1);
    EXPECT_TRUE(Avisos().empty());
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_), "Hola %s");
    // A language that cannot be loaded answers in the current one.
    EXPECT_EQ(stb(0, general_, IDIOMA_CASTELLA), "Hola %s");

    // Writes the missing Spanish file, with the same definitions. The next switch succeeds, so an
    // earlier failure is not remembered.
    EscriuCataleg("prog", "prova", {{10001, "Privat_u", "privat u", "private one", "privado uno"}}, {"ses"});
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    EXPECT_EQ(stb(0, 10001), "privado uno");
    EXPECT_EQ(stb(0, general_, IDIOMA_CATALA), "Hola %s");
}

// A program that works in one language opens the catalogue in it: the STB
// files are not read, and the other languages are still there to switch to.
TEST_P(ProvaStbModes, OpeningInALanguageReadsOnlyItsFiles)
{
    EscriuCatalegsComplets();
    // Without the STB files the opening can succeed only from the sus files, and the later switch
    // to Catalan has to read the sca ones.
    for (const char* nom : {"general", "prova", "metadata"})
        fs::remove(Arrel() / "prog" / (std::string(nom) + ".STB"));
    ASSERT_EQ(IniciaStbEnIdioma(Cami("prog/prova.exe"), GetParam() | AMB_STB_METADADES, IDIOMA_ANGLES), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
    EXPECT_EQ(TriaTextSegonsIdioma("ca", "es", "en"), "en");
    EXPECT_EQ(NomPrograma, "prova.exe");
    EXPECT_EQ(stb(0, general_), "Hello %s");
    EXPECT_EQ(stb(0, 10001), "private one");
    EXPECT_EQ(stb(0, metadada_), "metadata");
    EXPECT_EQ(stb(0, general_, IDIOMA_GUARDAT), "Hello %s");
    EXPECT_EQ(stbDonaIDDeDescriptor("Privat_u"), 10001);
    EXPECT_TRUE(Avisos().empty());

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
    EXPECT_EQ(stb(0, general_), "Hola %s");
    EXPECT_EQ(stb(0, general_, IDIOMA_CASTELLA), "Buenas %s");
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    EXPECT_EQ(stb(0, 10001), "private one");
    EXPECT_TRUE(Avisos().empty());
}

// Opened in a language with the texts kept in memory, the catalogue is read
// at the first question: a run that asks for no message reads none, and the
// reports of the loading come with that question.
TEST_F(ProvaStb, OpeningInALanguageReadsTheTextsAtTheFirstQuestion)
{
    EscriuCatalegsComplets();
    // The first question is a text in one turn and an existence check in the other; either must
    // set off the reading.
    for (const bool primer_numero : {true, false}) {
        SCOPED_TRACE(primer_numero);
        // Restores the private files, since the previous turn replaced prova.sus.
        EscriuCataleg("prog", "prova", {{10001, "Privat_u", "privat u", "private one", "privado uno"}});
        ASSERT_EQ(IniciaStbEnIdioma(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA, IDIOMA_ANGLES), 0);
        EXPECT_EQ(DonaIdiomaStb(), IDIOMA_ANGLES);
        EscriuFitxer("prog/prova.sus", "Privat_u,\t\"private two\"\nSense_coma \"x\"\n");
        EXPECT_TRUE(Avisos().empty());
        if (primer_numero) {
            EXPECT_EQ(stb(0, 10001), "private two");
        } else {
            EXPECT_EQ(EsIdDefinitStb(10002), 0);
            EXPECT_EQ(EsIdDefinitStb(10001), 1);
        }
        const std::vector<std::string> avisos = Avisos();
        // The format error and the closing box, both given by the first question; the later
        // lookups add none.
        ASSERT_EQ(avisos.size(), 2u);
        EXPECT_EQ(avisos[0], "ERROR: Wrong line 2 in " + Cami("prog/prova.sus") +
                                 ". Missing comment token (/*) or comma (,).");
        // Only the first question carries the cost and the reports; the general texts and a
        // further language answer normally afterwards.
        EXPECT_EQ(stb(0, general_), "Hello %s");
        EXPECT_EQ(stb(0, general_, IDIOMA_CATALA), "Hola %s");
        EXPECT_TRUE(Avisos().empty());
        FinalitzaStb();
    }
}

TEST_F(ProvaStb, OpeningInALanguageWhoseFilesAreMissing)
{
    EscriuCatalegsComplets();
    // Any other language opens as IniciaStb does.
    ASSERT_EQ(IniciaStbEnIdioma(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA, IDIOMA_ACTUAL), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_), "Hola %s");

    // The STB files and the report of the switch, as when the language is
    // asked after opening; the program goes on in the opening language.
    fs::remove(Arrel() / "prog/prova.ses");
    // The opening gives 0 even though Spanish cannot be loaded, so the caller has to ask
    // DonaIdiomaStb for the language really in use. The missing private file gives no report, as
    // with a switch.
    ASSERT_EQ(IniciaStbEnIdioma(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA, IDIOMA_CASTELLA), 0);
    EXPECT_TRUE(Avisos().empty());
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_), "Hola %s");

    fs::remove(Arrel() / "prog/general.sus");
    // The same fallback for English, but a missing general messages file is reported.
    ASSERT_EQ(IniciaStbEnIdioma(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA, IDIOMA_ANGLES), 0);
    EXPECT_EQ(Avisos(), std::vector<std::string>{"Cannot open messages file (" + Cami("prog/general.sus") + ").\n"});
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CATALA);
    EXPECT_EQ(stb(0, general_), "Hola %s");

    fs::remove(Arrel() / "prog/general.DST");
    // Without the general definitions there is nothing to fall back on: the opening fails with 10
    // and no language is current.
    EXPECT_EQ(IniciaStbEnIdioma(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA, IDIOMA_CASTELLA), 10);
    EXPECT_EQ(Avisos(), std::vector<std::string>{"Cannot open definitions file (" + Cami("prog/general.DST") + "),\n"});
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_DESCONEGUT);
}

TEST_F(ProvaStb, AnUnknownCatalogueLanguageStillAllowsSwitching)
{
    // The text "Deutsch" is none of the known language names. The sca, sus and ses files are
    // written too, so a later failure is not due to a missing file.
    EscriuCataleg("prog", "general", {{8039, "Idioma_stb", "Deutsch", "English", "Castellano"}});
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT), 0);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_DESCONEGUT);
    // With an unknown language the choice falls on the first text, the Catalan one.
    EXPECT_EQ(TriaTextSegonsIdioma("ca", "es", "en"), "ca");
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CASTELLA), 0);
    EXPECT_EQ(stb(0, 8039), "Castellano");
    // The opening language took a slot of its own: no room for a third.
    EXPECT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 1);
    EXPECT_EQ(DonaIdiomaStb(), IDIOMA_CASTELLA);
    EXPECT_EQ(stb(0, 8039, IDIOMA_ANGLES), "English");
}

// ---- references and menus ----

TEST_F(ProvaStb, STBReferencesResolveInTheCurrentLanguage)
{
    EscriuCatalegsComplets();
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES), 0);
    const std::pair<int, std::string> idiomes[] = {
        {IDIOMA_CATALA, CATALA}, {IDIOMA_ANGLES, "English"}, {IDIOMA_CASTELLA, "Castellano"}};
    for (const auto& [idioma, text] : idiomes) {
        ASSERT_EQ(CanviaIdiomaStb(idioma), 0);
        // The prefix is accepted in capitals or small letters; the name after it is looked up in
        // the current language.
        EXPECT_EQ(DuplicaTextResolentStb("STB#Idioma_stb"), text);
        EXPECT_EQ(DuplicaTextResolentStb("stb#Idioma_stb"), text);
    }
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_CATALA), 0);
    EXPECT_EQ(DuplicaTextResolentStb("plain text"), "plain text");
    EXPECT_EQ(DuplicaTextResolentStb(""), "");
    // Without the # the text is no reference and comes back unchanged, with no report.
    EXPECT_EQ(DuplicaTextResolentStb("STB"), "STB");
    EXPECT_TRUE(Avisos().empty());
    // An unknown name gives the name itself without its prefix, so the user still sees something,
    // and one report.
    EXPECT_EQ(DuplicaTextResolentStb("STB#Desconegut"), "Desconegut");
    std::vector<std::string> avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_NE(avisos[0].find("description message 'Desconegut'"), std::string::npos);

    // A reference keeps a number, a name or a literal text, and its type says which of its fields
    // counts. Its text is looked up when asked for, not when the reference is made.
    ReferenciaMissatge per_numero{ReferenciaMissatge::NUMERO, general2_, ""};
    ReferenciaMissatge per_nom{ReferenciaMissatge::NOM, 0, "Privat_u"};
    ReferenciaMissatge literal;
    EXPECT_EQ(InicialitzaReferenciaMissatge(literal), 0);
    EXPECT_EQ(DonaTextReferenciaMissatge(literal), "");
    literal.text = "SEGONA";
    EXPECT_EQ(DonaTextReferenciaMissatge(per_numero), "segona");
    EXPECT_EQ(DonaTextReferenciaMissatge(per_nom), "privat u");
    EXPECT_EQ(DonaTextReferenciaMissatge(literal), "SEGONA");
    // The comparison works on the resolved texts and ignores case: message general2_ is "segona"
    // and equals the literal "SEGONA", so it gives 0.
    EXPECT_EQ(ComparaReferenciesMissatge(per_numero, literal), 0);
    EXPECT_EQ(ComparaReferenciesMissatge(per_nom, literal), 1);
    // A type outside the known ones gives an empty text.
    ReferenciaMissatge estranya{7, 0, "text"};
    EXPECT_EQ(DonaTextReferenciaMissatge(estranya), "");

    ReferenciaMissatge copia;
    EXPECT_EQ(CopiaReferenciaMissatge(copia, per_nom), 0);
    // The copy must hold its own name: releasing the source turns that one into an empty literal,
    // and the copy still resolves.
    AlliberaReferenciaMissatge(per_nom);
    EXPECT_EQ(copia.tipus, ReferenciaMissatge::NOM);
    EXPECT_EQ(DonaTextReferenciaMissatge(copia), "privat u");
    EXPECT_EQ(per_nom.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(per_nom.text, "");

    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);
    // The copy keeps the name and not the Catalan text resolved before, so it follows the change
    // of language.
    EXPECT_EQ(DonaTextReferenciaMissatge(copia), "private one");
    EXPECT_TRUE(Avisos().empty());
}

TEST_F(ProvaStb, MenusAreRelabelledWithTheirSubmenus)
{
    EscriuCatalegsComplets();
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES), 0);
    ASSERT_EQ(CanviaIdiomaStb(IDIOMA_ANGLES), 0);

    // Menus are built from the innermost outwards, because a parent element needs the submenu it
    // opens. There are three levels, to check that the translation goes down through them.
    Menu interior = CreaMenu();
    ASSERT_EQ(AfegeixElementMenu(interior, MFT_STRING, 201, "stb#Metadada_u"), 0);
    ASSERT_EQ(AfegeixElementMenu(interior, MFT_STRING, 202, "STB#Desconegut"), 0);
    Menu submenu = CreaMenu();
    ASSERT_EQ(AfegeixElementMenu(submenu, MFT_STRING, 101, "STB#Privat_u"), 0);
    ASSERT_EQ(AfegeixElementMenu(submenu, MFT_STRING, 0, "STB#Segona", interior), 0);
    Menu menu = CreaMenu();
    ASSERT_EQ(AfegeixElementMenu(menu, MFT_STRING, 1, "STB#Idioma_stb"), 0);
    ASSERT_EQ(AfegeixElementMenu(menu, MFT_SEPARATOR, 0, ""), 0);
    ASSERT_EQ(AfegeixElementMenu(menu, MFT_STRING, 2, "&Plain"), 0);
    ASSERT_EQ(AfegeixElementMenu(menu, MFT_STRING, 0, "Sub", submenu), 0);

    // Just the top menu is passed; the labels of the other two must change through it.
    EXPECT_EQ(TradueixMenuStb(menu), 0);
    auto text = [](Menu m, int posicio) {
        InfoElementMenu info;
        EXPECT_EQ(DonaInfoElementMenu(m, posicio, info), 0);
        return info.text;
    };
    EXPECT_EQ(text(menu, 0), "English");
    EXPECT_EQ(text(menu, 2), "&Plain");
    EXPECT_EQ(text(menu, 3), "Sub");
    EXPECT_EQ(text(submenu, 0), "private one");
    EXPECT_EQ(text(submenu, 1), "second");
    EXPECT_EQ(text(interior, 0), "metadata");
    // An unknown name leaves the label whole, prefix included, whereas DuplicaTextResolentStb
    // gives the name alone.
    EXPECT_EQ(text(interior, 1), "STB#Desconegut");
    InfoElementMenu info;
    ASSERT_EQ(DonaInfoElementMenu(menu, 3, info), 0);
    // Changing the labels must not detach the submenu from its element.
    EXPECT_EQ(info.submenu, submenu);
    // The menu has four elements, 0 to 3, so position 4 is the first invalid one.
    EXPECT_EQ(DonaInfoElementMenu(menu, 4, info), -1);
    EXPECT_EQ(Avisos().size(), 1u);  // the unknown name

    EXPECT_EQ(TradueixMenuStb(nullptr), 1);
    DestrueixMenu(menu);
}

// ---- files beside the program ----

TEST_F(ProvaStb, CatalogueFilesBesideTheProgramOrAboveAnNTFolder)
{
    EscriuCatalegsComplets();
    ASSERT_EQ(IniciaStb("\\\\?\\" + Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(stb(0, 10001), "privat u");
    EXPECT_EQ(DirectoriPrograma, Cami("prog"));

    // The NT folder is left empty, so the files must be found in its parent.
    fs::create_directories(Arrel() / "prog/NT");
    std::string programa = Cami("prog/NT/prova.exe");
    // The name is also given with forward slashes, and DirectoriPrograma must still come out with
    // backslashes.
    std::replace(programa.begin(), programa.end(), '\\', '/');
    ASSERT_EQ(IniciaStb(programa, MANTENIR_FITXERS_STB_OBERTS), 0);
    EXPECT_EQ(stb(0, general_), "Hola %s");
    EXPECT_EQ(stb(0, 10001), "privat u");
    // The program's folder remains the NT one, even though its catalogue was read from above it.
    EXPECT_EQ(DirectoriPrograma, Cami("prog/NT"));
    EXPECT_EQ(NomPrograma, "prova.exe");
    EXPECT_TRUE(Avisos().empty());
}

TEST_F(ProvaStb, TreuSubdirectoriNTLooksInTheParentOfAnNTFolder)
{
    EscriuFitxer("a/NT/hi_es.dst", "x");
    const std::string existent = Cami("a/NT/hi_es.dst");
    // A file that exists keeps its path, even in an NT folder. Otherwise the folder is dropped,
    // without looking at case, when its whole name is NT: ANT stays. The path that begins with \NT
    // has no parent folder before it and is left as it is.
    const std::pair<std::string, std::string> casos[] = {
        {existent, existent},
        {"C:\\a\\NT\\x.dst", "C:\\a\\x.dst"},
        {"C:\\a\\nt\\x.dst", "C:\\a\\x.dst"},
        {"C:\\a\\ANT\\x.dst", "C:\\a\\ANT\\x.dst"},
        {"\\NT\\x.dst", "\\NT\\x.dst"},
        {"x.dst", "x.dst"},
        {"", ""},
    };
    // Takes each pair by value, so the function works on a copy of the path and the table stays
    // intact.
    for (auto [cami, esperat] : casos)
        EXPECT_EQ(TreuSubdirectoriNT(cami), esperat);
}

TEST_F(ProvaStb, SupportFilesAndParameterFiles)
{
    EscriuCataleg("prog", "general",
                  {Idioma(), {msg::No_puc_escriure_fitxer_s, "No_puc_escriure_fitxer_s", "No puc escriure %s",
                              "Cannot write on file %s", "No puedo escribir %s"}});
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT), 0);
    EscriuFitxer("alt/o_kw.dbf", "x");
    EscriuFitxer("prog/o_kw.dbf", "x");
    EscriuFitxer("prog/propi.dbf", "x");
    const std::string programa = Cami("prog");
    const std::string alternatiu = Cami("alt");
    // The alternative folder is tried before the program's, so the copy in alt wins; propi.dbf
    // below is in prog alone and is found there.
    EXPECT_EQ(TrobaFitxerAuxiliar("o_kw.dbf", programa, alternatiu.c_str()), Cami("alt/o_kw.dbf"));
    EXPECT_EQ(TrobaFitxerAuxiliar("o_kw.dbf", programa), Cami("prog/o_kw.dbf"));
    EXPECT_EQ(TrobaFitxerAuxiliar("propi.dbf", programa, alternatiu.c_str()), Cami("prog/propi.dbf"));
    EXPECT_EQ(TrobaFitxerAuxiliar(Cami("prog/propi.dbf"), ""), Cami("prog/propi.dbf"));
    // When nothing is found the name comes back as given, so the result does not prove that the
    // file exists.
    EXPECT_EQ(TrobaFitxerAuxiliar("absent.dbf", ""), "absent.dbf");
    // A relative name is joined to the folder and simplified: from alt\sub, two steps up reach the
    // root and then prog\propi.dbf.
    EXPECT_EQ(TrobaFitxerAuxiliar("..\\..\\prog\\propi.dbf", "", (alternatiu + "\\sub").c_str()),
              Cami("prog/propi.dbf"));
    fs::create_directories(Arrel() / "prog/NT");
    EXPECT_EQ(TrobaFitxerAuxiliar("propi.dbf", Cami("prog/NT")), Cami("prog/propi.dbf"));

    // With false the path is just composed: the file need not exist and is not created.
    EXPECT_EQ(DonaFitxerParametresPrograma("Orvalis", programa, false), Cami("prog/Orvalis.par"));
    EXPECT_FALSE(fs::exists(Arrel() / "prog/Orvalis.par"));
    EscriuFitxer("prog/Orvalis.par", "[Orvalis]\n");
    // The file can now be read but not written. Asked with true, the function gives a file of the
    // same name in another folder and reports the one it could not write.
    fs::permissions(Arrel() / "prog/Orvalis.par", fs::perms::owner_read | fs::perms::group_read);
    const std::string temporal = DonaFitxerParametresPrograma("Orvalis", programa, true);
    EXPECT_TRUE(temporal.ends_with("\\Orvalis.par")) << temporal;
    EXPECT_NE(temporal, Cami("prog/Orvalis.par"));
    std::vector<std::string> avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "No puc escriure " + Cami("prog/Orvalis.par"));
}

TEST_F(ProvaStb, PrivateMessagesOfAnotherProgram)
{
    EscriuCatalegsComplets();
    // The other program defines the same number 10001 with another text, so the answer shows whose
    // catalogue was read.
    EscriuCataleg("prog", "altre", {{10001, "Altre_u", "altre u", "other one", "otro uno"}}, {"STB"});
    ASSERT_EQ(IniciaStb(Cami("prog/prova.exe"), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, 10001, Cami("prog/altre.exe"), 0), "altre u");
    // The running program is recognised whatever the case of its name, and its own catalogue
    // answers.
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(1, 10001, Cami("prog/PROVA.EXE"), 0), "privat u");
    // A general number does not depend on the program given; it comes from the open general
    // catalogue.
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, general_, Cami("prog/altre.exe"), 0), "Hola %s");
    EXPECT_TRUE(Avisos().empty());
    // Flag 1: no reports, and an undefined number of the own catalogue is empty.
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, 10002, Cami("prog/prova.exe"), 1), "");
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, 10002, Cami("prog/altre.exe"), 1), "");
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, 10001, Cami("prog/absent.exe"), 1), "");
    EXPECT_TRUE(Avisos().empty());
    // The same failures with flag 0 are reported: a missing definitions file for absent.exe, and a
    // number not defined for altre.exe. The returned text is empty in both modes, so it does not
    // tell them apart.
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, 10001, Cami("prog/absent.exe"), 0), "");
    EXPECT_EQ(DonaMissatgePrivatDeFitxer(0, 10002, Cami("prog/altre.exe"), 0), "");
    std::vector<std::string> avisos = Avisos();
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_EQ(avisos[0], "ERROR: Cannot open  definition file (" + Cami("prog") + "\\absent.dst).");
    EXPECT_NE(avisos[1].find("ERROR: Cannot find index message '10002' in  definition file"), std::string::npos);
}

}  // namespace
