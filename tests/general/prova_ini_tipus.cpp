// Typed INI values: reads with defaults, ranges and warnings; conditional
// writes; message references; key=value lines; leading comments.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/stb.h"
#include "prova_ini_comu.h"

namespace fs = std::filesystem;

namespace {

// Passed as the default of a read, so that a missing key can be told from one with an empty value:
// in ConditionalWrites a skipped key reads as this mark, while a key written from a null text
// reads as "".
const char* const MARCA = MARCA_CLAU_INI_ABSENT;

// A row passes when the value, the number of boxes and the wording agree. The upper end belongs to
// the range (10 is accepted, 12 is not), text after the digits is ignored (7 word gives 7), and a
// number too big for 32 bits counts as out of range, not as wrong.
TEST_F(ProvaINI, IntegersInARange)
{
    struct Cas {
        const char* valor;  // nullptr: no key
        int32_t esperat;
        const char* avis;  // nullptr: none
    };
    const Cas casos[] = {
        {nullptr, 5, nullptr},
        {"12", 5, "Parameter \"k\" from c:\\ini\\t.ini file is out of the [1,10] range.\ntext: A value = 5 will be used."},
        {"letters", 5, "Parameter \"k\" from c:\\ini\\t.ini file is wrong.\ntext: A value = 5 will be used."},
        {"", 5, "is wrong."},
        {"7 word", 7, nullptr},
        {"  -3", 5, "out of the [1,10] range"},
        {"10", 10, nullptr},
        {"99999999999", 5, "out of the [1,10] range"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.valor ? cas.valor : "(none)");
        // The rows reuse t.ini and Posa writes it without telling the cache, so a copy kept from
        // the row before could otherwise answer this read.
        ReiniciaCauINI();
        Posa("t.ini", cas.valor ? "[S]\r\nk=" + std::string(cas.valor) + "\r\n" : "[S]\r\n");
        // The box count follows the transcript. Left in place, it would make the second row that
        // warns count 2 boxes instead of 1.
        fs::remove(Arrel() / "transcripcio.txt");
        EXPECT_EQ(LlegeixEnterEnRangINI(Nom("t.ini"), "S", "k", 1, 10, 5), cas.esperat);
        if (cas.avis) {
            EXPECT_EQ(Quadres(), 1);
            // Matched as a substring, so a row may give the full message or just the part that
            // tells "wrong" from "out of range".
            EXPECT_NE(Transcripcio().find(cas.avis), std::string::npos) << Transcripcio();
        } else {
            EXPECT_EQ(Quadres(), 0);
        }
    }
}

// One file and one transcript serve the whole test, so the box counts add up: 0, 2, 4, 4 and 6. A
// silent read is proved by a count that stays put, and a new read that warns shifts the counts
// checked after it.
TEST_F(ProvaINI, OtherNumberReads)
{
    Posa("t.ini",
         "[S]\r\nneg=-12\r\nmal=x\r\ngran=99999999999\r\nu=4000000000\r\nmenys=-1\r\nreal=1.5e3 m\r\n"
         "coma=2,5\r\nbuit=\r\naccent=`\r\n");
    const std::string f = Nom("t.ini");
    EXPECT_EQ(LlegeixEnterINI(f, "S", "neg", 0), -12);
    // A missing key gives the default without a box. The two reads after the count, a word and a
    // number beyond 32 bits, also give it but warn once each.
    EXPECT_EQ(LlegeixEnterINI(f, "S", "cap", 4), 4);
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(LlegeixEnterINI(f, "S", "mal", 4), 4);
    EXPECT_EQ(LlegeixEnterINI(f, "S", "gran", 4), 4);
    EXPECT_EQ(Quadres(), 2);

    // 4000000000 is above the largest signed 32-bit value, 2147483647, and is accepted here as
    // both the value and the top of the range.
    EXPECT_EQ(LlegeixEnterSenseSigneEnRangINI(f, "S", "u", 0, 4000000000u, 1), 4000000000u);
    EXPECT_EQ(LlegeixEnterSenseSigneEnRangINI(f, "S", "u", 0, 10, 1), 1u);
    // This reader's message names the section, which the signed range reader in IntegersInARange
    // leaves out.
    EXPECT_NE(Transcripcio().find("Parameter \"u\" in section [S] from c:\\ini\\t.ini file is out of the "
                                  "[0,10] range."),
              std::string::npos);
    EXPECT_EQ(LlegeixEnterSenseSigneEnRangINI(f, "S", "mal", 0, 10, 1), 1u);
    EXPECT_NE(Transcripcio().find("Parameter \"mal\" in section [S] from c:\\ini\\t.ini file is wrong."),
              std::string::npos);
    EXPECT_EQ(Quadres(), 4);

    // No message ever: the backquote, an empty or missing value give the default.
    EXPECT_EQ(LlegeixEnterSenseSigneINI("S", "accent", 9, f), 9u);
    EXPECT_EQ(LlegeixEnterSenseSigneINI("S", "buit", 9, f), 9u);
    EXPECT_EQ(LlegeixEnterSenseSigneINI("S", "cap", 9, f), 9u);
    // A word reads as 0 here, not as the default 9: the default is kept for a backquote, an empty
    // value or a missing key.
    EXPECT_EQ(LlegeixEnterSenseSigneINI("S", "mal", 9, f), 0u);
    // The sign is taken and the result wraps modulo 2^32, so -1 becomes 4294967295.
    EXPECT_EQ(LlegeixEnterSenseSigneINI("S", "menys", 9, f), 0xFFFFFFFFu);
    EXPECT_EQ(LlegeixEnterSenseSigneINI("S", "u", 9, f), 4000000000u);
    EXPECT_EQ(Quadres(), 4);

    // The exponent is read and the unit after the number is dropped. In the next read the comma
    // ends the number, so 2,5 gives 2.0, with no box.
    EXPECT_EQ(LlegeixRealINI(f, "S", "real", 0.0, 3), 1500.0);
    EXPECT_EQ(LlegeixRealINI(f, "S", "coma", 0.0, 3), 2.0);
    // The last argument limits digits in messages, not the result: the default comes back with its
    // six decimals although 3 is asked.
    EXPECT_EQ(LlegeixRealINI(f, "S", "cap", 0.123456, 3), 0.123456);
    EXPECT_EQ(LlegeixRealEnRangINI(f, "S", "real", 0, 1000, 7.25, 3), 7.25);
    EXPECT_NE(Transcripcio().find("is out of the [0.000000,1000.000000] range.\ntext: A value = 7.250000"),
              std::string::npos);
    // The default returned is 0.126 as given, while the message rounds it to two decimals and says
    // 0.13.
    EXPECT_EQ(LlegeixRealINI(f, "S", "mal", 0.126, 2), 0.126);
    EXPECT_NE(Transcripcio().find("A value = 0.13 will be used."), std::string::npos);
    EXPECT_EQ(Quadres(), 6);
}

// The result is 0 when the values asked for were read or the key is missing, 1 when just the third
// is absent, and 2 when the second is absent or unreadable or there are too many. Too few values
// give no box; a fourth value or a word does.
TEST_F(ProvaINI, CommaSeparatedReals)
{
    struct Cas {
        const char* valor;
        bool tres;
        double a, b, c;
        int resultat;
        int avisos;
    };
    // Handed to the reader as the default, so D in a row means that this value was not read.
    const double D = -1;
    const Cas casos[] = {
        {"1, 2", true, 1, 2, D, 1, 0},
        {"1,2,3,4", true, 1, 2, 3, 2, 1},
        {"1", false, 1, D, D, 2, 0},
        {"1", true, 1, D, D, 2, 0},
        {" 1.5 , x", false, 1.5, D, D, 2, 1},
        {"1e2,2.5E-1,-3", true, 100, 0.25, -3, 0, 0},
        {nullptr, true, D, D, D, 0, 0},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.valor ? cas.valor : "(none)");
        ReiniciaCauINI();
        Posa("r.ini", cas.valor ? "[S]\r\nk=" + std::string(cas.valor) + "\r\n" : "[S]\r\n");
        fs::remove(Arrel() / "transcripcio.txt");
        // Set to 0, which differs from D, so that a row expecting D shows that the reader stored
        // the default itself.
        double a = 0, b = 0, c = 0;
        // A null third pointer asks for two values; with it, "1" still gives 2, the same as when
        // three are wanted.
        EXPECT_EQ(LlegeixRealsSeparatsPerComesINI(Nom("r.ini"), "S", "k", D, a, b, cas.tres ? &c : nullptr),
                  cas.resultat);
        EXPECT_EQ(a, cas.a);
        EXPECT_EQ(b, cas.b);
        if (cas.tres) {
            EXPECT_EQ(c, cas.c);
        }
        EXPECT_EQ(Quadres(), cas.avisos);
    }
}

// These writers return 0 on success and 1 on failure, the reverse of EscriuCadenaINI, which gives
// 1 when it has written. A write skipped by a flag also returns 0, so the key must be read back to
// know what happened.
TEST_F(ProvaINI, ConditionalWrites)
{
    const std::string f = Nom("w.ini");
    auto valor = [&](const char* clau) { return LlegeixCadenaINI("S", clau, MARCA, 100, f); };

    EXPECT_EQ(EscriuEnterINI(f, "S", "igual", 5, 5, NO_ESCRIURE_SI_DEFECTE), 0);
    EXPECT_EQ(EscriuEnterINI(f, "S", "enter", -5, 5, NO_ESCRIURE_SI_DEFECTE), 0);
    EXPECT_EQ(valor("igual"), MARCA);
    EXPECT_EQ(valor("enter"), "-5");

    const double u = 0.1;
    // The next double after 0.1 differs by about 1.4e-17, which 15 digits cannot show. The key is
    // still skipped, so equality with the default is not tested bit by bit.
    const double quasi = std::nextafter(u, 1.0);
    EXPECT_EQ(EscriuRealINI(f, "S", "quasi", quasi, 15, u, NO_ESCRIURE_SI_DEFECTE), 0);
    EXPECT_EQ(valor("quasi"), MARCA);
    // Without the flag, a value equal to its default is written. The digits asked for are a
    // maximum: 2.5 and 3 get no trailing zeros.
    EXPECT_EQ(EscriuRealINI(f, "S", "real", 2.5, 5, 2.5, 0), 0);
    EXPECT_EQ(valor("real"), "2.5");
    EXPECT_EQ(EscriuRealINI(f, "S", "sencer", 3, 4, 0, 0), 0);
    EXPECT_EQ(valor("sencer"), "3");

    // The value equals the default as a full path, so it is skipped even though it would be
    // written in relative form.
    EXPECT_EQ(EscriuCadenaCondicionalINI(f, "S", "cami", "c:\\ini\\dades\\a.dbf", "c:\\ini\\dades\\a.dbf",
                                         NO_ESCRIURE_SI_DEFECTE | CAMI_RELATIU_INI),
              0);
    EXPECT_EQ(valor("cami"), MARCA);
    EXPECT_EQ(EscriuCadenaCondicionalINI(f, "S", "cami", "c:\\ini\\dades\\a.dbf", nullptr, CAMI_RELATIU_INI), 0);
    EXPECT_EQ(valor("cami"), "dades\\a.dbf");
    // A null default under this flag also skips the write, although "x" is a real value.
    EXPECT_EQ(EscriuCadenaCondicionalINI(f, "S", "sense_defecte", "x", nullptr, NO_ESCRIURE_SI_DEFECTE), 0);
    EXPECT_EQ(valor("sense_defecte"), MARCA);
    // Blanks and tabs alone count as empty.
    EXPECT_EQ(EscriuCadenaCondicionalINI(f, "S", "blanc", " \t", nullptr, NO_ESCRIURE_SI_BUIT), 0);
    EXPECT_EQ(valor("blanc"), MARCA);
    EXPECT_EQ(EscriuCadenaCondicionalINI(f, "S", "nul", nullptr, nullptr, 0), 0);
    EXPECT_EQ(valor("nul"), "");
    EXPECT_EQ(Quadres(), 0);

    // A write that fails (a file under a missing drive) reports unless told not to.
    EXPECT_EQ(EscriuEnterINI("q:\\x.ini", "S", "k", 1, 0, SENSE_AVIS_INI), 1);
    // The flag silences the box but not the result, which is still 1.
    EXPECT_EQ(Quadres(), 0);
    EXPECT_EQ(EscriuEnterINI("q:\\x.ini", "S", "k", 1, 0, 0), 1);
    EXPECT_NE(Transcripcio().find("Write error. Disk error? Network error?"), std::string::npos);
}

// The kind read back may differ from the kind written. A number is stored as STB# and the
// message's name, and a stored name that the catalogue knows comes back as a number, so NOM
// returns as NUMERO.
TEST_F(ProvaINI, MessageReferences)
{
    const std::string f = Nom("m.ini");
    ReferenciaMissatge r;
    r.tipus = ReferenciaMissatge::NUMERO;
    r.numero = msg::Memoria_insuficient;
    EXPECT_EQ(EscriuReferenciaMissatgeINI(f, "S", "num", r), 0);
    EXPECT_EQ(LlegeixCadenaINI("S", "num", "", 100, f), "STB#Memoria_insuficient");
    r = {};
    r.tipus = ReferenciaMissatge::NOM;
    r.text = "No_puc_obrir_s";
    EXPECT_EQ(EscriuReferenciaMissatgeINI(f, "S", "nom", r), 0);
    r = {};
    r.tipus = ReferenciaMissatge::LITERAL;
    r.text = "Just text";
    EXPECT_EQ(EscriuReferenciaMissatgeINI(f, "S", "lit", r), 0);
    EscriuCadenaINI("S", "stb", "STB#", f);
    EXPECT_EQ(Quadres(), 0);

    ReferenciaMissatge llegida;
    EXPECT_EQ(LlegeixReferenciaMissatgeINI(f, "S", "num", llegida), 0);
    EXPECT_EQ(llegida.tipus, ReferenciaMissatge::NUMERO);
    EXPECT_EQ(llegida.numero, msg::Memoria_insuficient);
    EXPECT_EQ(LlegeixReferenciaMissatgeINI(f, "S", "nom", llegida), 0);
    EXPECT_EQ(llegida.tipus, ReferenciaMissatge::NUMERO);
    EXPECT_EQ(llegida.numero, msg::No_puc_obrir_s);
    EXPECT_EQ(LlegeixReferenciaMissatgeINI(f, "S", "lit", llegida), 0);
    EXPECT_EQ(llegida.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(llegida.text, "Just text");
    // The prefix with no name after it is no reference: it reads as an empty literal, without a
    // box.
    EXPECT_EQ(LlegeixReferenciaMissatgeINI(f, "S", "stb", llegida), 0);
    EXPECT_EQ(llegida.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(llegida.text, "");
    EXPECT_EQ(Quadres(), 0);

    // An unknown name is reported by the catalogue and kept as a literal.
    EscriuCadenaINI("S", "desconegut", "stb#No_existeix", f);
    EXPECT_EQ(LlegeixReferenciaMissatgeINI(f, "S", "desconegut", llegida), 0);
    EXPECT_EQ(llegida.tipus, ReferenciaMissatge::LITERAL);
    EXPECT_EQ(llegida.text, "stb#No_existeix");

    // Any other kind deletes the key.
    r.tipus = 7;
    EXPECT_EQ(EscriuReferenciaMissatgeINI(f, "S", "lit", r), 0);
    // Reading the mark shows that the key is gone, not merely empty; r still held the text "Just
    // text" when it was written.
    EXPECT_EQ(LlegeixCadenaINI("S", "lit", MARCA, 100, f), MARCA);
}

// Both functions return the position of the first equals sign, or -1 without one, so a=b=c splits
// into a and b=c. Without a sign the key is the whole line and the value is left as it was.
TEST_F(ProvaINI, KeyAndValueOfALine)
{
    struct Cas {
        const char* linia;
        // Room for the text and its end: 4 leaves three characters, so llarga=valor gives lla and
        // val, while the position returned is still 6, that of the full line.
        size_t mida;
        int posicio;
        const char* clau;
        const char* valor;
    };
    const Cas casos[] = {
        {"Nom=Valor", 100, 3, "Nom", "Valor"},
        {"a=b=c", 100, 1, "a", "b=c"},
        {"=x", 100, 0, "", "x"},
        {"llarga=valor", 4, 6, "lla", "val"},
        {"sense", 100, -1, "sense", "(untouched)"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.linia);
        std::string clau = "(untouched)", valor = "(untouched)";
        EXPECT_EQ(DonaClauDeLiniaClauValor(clau, cas.linia, cas.mida), cas.posicio);
        EXPECT_EQ(DonaValorDeLiniaClauValor(valor, cas.linia, cas.mida), cas.posicio);
        EXPECT_EQ(clau, cas.clau);
        EXPECT_EQ(valor, cas.valor);
    }
}

// Comments and blank lines go up to the first section, and comments further down stay. A file with
// no section at all is left as it was, so a file of nothing but comments does not end up empty.
TEST_F(ProvaINI, LeadingCommentsRemoved)
{
    struct Cas {
        const char* abans;
        const char* despres;
    };
    const Cas casos[] = {
        {"; one\r\n; two\r\n;three\r\n\r\n[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n"},
        {";a\n \t\n[A]\n; kept\nx=1\n", "[A]\n; kept\nx=1\n"},
        {"[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n"},
        {"; only\r\n\r\n; comments\r\n", "; only\r\n\r\n; comments\r\n"},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.abans);
        Posa("c.ini", cas.abans);
        EXPECT_EQ(EsborraComentarisInicialsINI(Nom("c.ini")), 0);
        EXPECT_EQ(Contingut("c.ini"), cas.despres);
    }
    // Changes still in the cache reach the disk first.
    Posa("c.ini", "; one\r\n[A]\r\nx=1\r\n");
    // The disk still says x=1 and the cache x=2. Stripping the disk file without writing the cache
    // back first would lose the 2.
    EXPECT_EQ(EscriuCadenaINI("A", "x", "2", Nom("c.ini")), 1);
    EXPECT_EQ(EsborraComentarisInicialsINI(Nom("c.ini")), 0);
    EXPECT_EQ(Contingut("c.ini"), "[A]\r\nx=2\r\n");
    EXPECT_EQ(EsborraComentarisInicialsINI(Nom("cap.ini")), 1);
    EXPECT_NE(Transcripcio().find("Cannot open c:\\ini\\cap.ini file."), std::string::npos);
}

}  // namespace
