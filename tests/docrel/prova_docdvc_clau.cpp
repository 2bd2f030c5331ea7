// The line format of documentation files and the key reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "docrel/docdvc.h"
#include "prova_docdvc_comu.h"

namespace {

using Flux = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Checks how a key line of a documentation file is found and its value taken, feeding the reader
// from memory instead of disk. Each stream reads straight from the buffer of a std::string held by
// the test, so that string must outlive the stream and stay unchanged; the unique_ptr closes the
// stream, also when another is assigned over it. CercaClauDocumentacio answers 0 when the key is
// found, 2 at the end of the file, 3 for another line and 4 for a missing blank.
// LlegeixClauDocumentacio does the same search and then reads the value.
Flux Memoria(std::string& text)
{
    return Flux(fmemopen(text.data(), text.size(), "rb"), std::fclose);
}

class ClauDocumentacio : public ProvaDocDvc {
protected:
    // The name is set after the base SetUp, so that its ReiniciaDocDvc cannot undo it; the
    // messages checked below show it in brackets.
    void SetUp() override
    {
        ProvaDocDvc::SetUp();
        EstatDocDvc.FitxerDocumentacioEnLectura = "c:\\doc\\capa.doc";
    }
};

TEST_F(ClauDocumentacio, KeyLinesThatMatchAndThoseRefused)
{
    // valor is compared when resultat is 0, so the refused cases leave it empty.
    struct Cas {
        std::string text;
        int resultat;
        std::string valor;
    };
    const Cas casos[] = {
        {"file title  : Rivers\r\n", 0, "Rivers"},
        {"file t: Rivers\n", 0, "Rivers"},                  // a beginning of the key
        {"file titleXY: Rivers\n", 0, "Rivers"},           // more letters before the colon
        {"file title  : Rivers  \t\r\n", 0, "Rivers"},     // trailing blanks go
        {"file title  : \n", 0, ""},                       // blank, nothing more
        {"file title  : Riv\rers\n", 0, "Riv"},            // a bare CR ends the line
        {"file title  : Rivers \r\r\n", 0, "Rivers"},
        {"\n\r\n\nfile title  : a b\n", 0, "a b"},         // empty lines skipped
        {"File title  : Rivers\n", 3, ""},                 // case counts
        {" file title : Rivers\n", 3, ""},                 // from the first column
        {"   \nfile title  : Rivers\n", 3, ""},            // a line of blanks is a line
        {"file title\nfile title  : x\n", 3, ""},          // no colon on the key's own line
        {"file title  :Rivers\n", 4, ""},
        {"", 2, ""},
        {"file title  ", 2, ""},
    };
    for (const Cas& cas : casos) {
        std::string text = cas.text;
        Flux f = Memoria(text);
        // POSIX lets fmemopen refuse a size of 0, so the empty case reads an empty temporary file
        // instead.
        if (text.empty())
            f.reset(std::tmpfile());
        ASSERT_TRUE(f);
        EXPECT_EQ(CercaClauDocumentacio(f.get(), "file title", 0), cas.resultat) << cas.text;
        if (cas.resultat == 0) {
            // The search has already moved f past the key, so the value is read from a second
            // stream that starts at the beginning.
            std::string text2 = cas.text;
            Flux g = Memoria(text2);
            // Starting from "?" proves that a blank value is really assigned as empty.
            std::string valor = "?";
            EXPECT_EQ(LlegeixClauDocumentacio(valor, 255, g.get(), "file title", 1), 0) << cas.text;
            EXPECT_EQ(valor, cas.valor);
        }
    }
    EXPECT_EQ(Quadres(), 0);  // mode 0 says nothing
}

// Lines end at CR LF, LF or a bare CR, and a key follows any of them.
TEST_F(ClauDocumentacio, LineEnds)
{
    // Here a bare CR ends "a", CR LF ends "b" and LF ends "c". After "d" the first CR ends the
    // line and the CR LF that follows ends an empty one; "e" counts without any line end.
    std::string text = "a\rb\r\nc\nd\r\r\ne";
    Flux f = Memoria(text);
    std::string linia;
    std::vector<std::string> linies;
    while (LlegeixLiniaDocumentacio(f.get(), linia))
        linies.push_back(linia);
    EXPECT_EQ(linies, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));

    std::string claus = "file title  : Rivers\rdata type   : byte\r";
    f = Memoria(claus);
    std::string valor;
    EXPECT_EQ(LlegeixClauDocumentacio(valor, 255, f.get(), "file title", 1), 0);
    EXPECT_EQ(valor, "Rivers");
    EXPECT_EQ(LlegeixClauDocumentacio(valor, 14, f.get(), "data type", 1), 0);
    EXPECT_EQ(valor, "byte");
    EXPECT_EQ(Quadres(), 0);
}

// Mode 1 shows a box for a refusal. Mode 2 drops the box for the missing blank but still shows the
// one for the end of the file.
TEST_F(ClauDocumentacio, ReportsOfEachMode)
{
    std::string otra = "data type   : byte\n";
    Flux f = Memoria(otra);
    EXPECT_EQ(CercaClauDocumentacio(f.get(), "file title", 1), 3);
    std::string text = UnQuadre();
    EXPECT_EQ(text.rfind("Cannot find the 'file title' key.", 0), 0u) << text;
    EXPECT_NE(text.find("These are the predefined limits:"), std::string::npos);
    EXPECT_NE(text.find("  value error :   24\t  |       Ciclat ###  :  260"), std::string::npos);
    EXPECT_NE(text.find("(c:\\doc\\capa.doc)"), std::string::npos);

    std::string sense_blanc = "file title  :x\n";
    f = Memoria(sense_blanc);
    EXPECT_EQ(CercaClauDocumentacio(f.get(), "file title", 2), 4);
    EXPECT_EQ(Quadres(), 0);  // mode 2 keeps quiet about the blank
    f = Memoria(sense_blanc);
    EXPECT_EQ(CercaClauDocumentacio(f.get(), "file title", 1), 4);
    // The character found in place of the blank stays unread, so a caller that accepts code 4
    // loses nothing of the value.
    EXPECT_EQ(std::fgetc(f.get()), 'x');  // right after the colon
    EXPECT_EQ(UnQuadre().rfind("Cannot find the required blank in the 'file title' key", 0), 0u);

    std::string buit = "\n\n";
    f = Memoria(buit);
    EXPECT_EQ(CercaClauDocumentacio(f.get(), "file title", 2), 2);
    EXPECT_EQ(UnQuadre(), "ERROR reading a DOC file:\nProbably the format is wrong. I will call abort() (c:\\doc\\capa.doc)");
}

// The width counts one place beyond the text: with 20, a value of 19 characters fits and one of 20
// is refused with 1.
TEST_F(ClauDocumentacio, ValuesAtAndPastTheirWidth)
{
    std::string curt = "pos'n error : " + std::string(19, 'e') + "\n";
    Flux f = Memoria(curt);
    std::string valor;
    EXPECT_EQ(LlegeixClauDocumentacio(valor, 20, f.get(), "pos'n error", 1), 0);
    EXPECT_EQ(valor, std::string(19, 'e'));
    EXPECT_EQ(Quadres(), 0);

    std::string llarg = "pos'n error : " + std::string(20, 'e') + "\n";
    f = Memoria(llarg);
    EXPECT_EQ(LlegeixClauDocumentacio(valor, 20, f.get(), "pos'n error", 1), 1);
    const std::string text = UnQuadre();
    EXPECT_EQ(text.rfind("Cannot read the 'pos'n error' (c:\\doc\\capa.doc) key.", 0), 0u) << text;
    EXPECT_NE(text.find("These are the predefined limits"), std::string::npos);

    // A key at the end of the file with nothing after ": ".
    std::string final = "file title  : ";
    // With a line end after the blank this same key gives 0 and an empty value; at the end of the
    // file it is a failed read.
    f = Memoria(final);
    EXPECT_EQ(LlegeixClauDocumentacio(valor, 255, f.get(), "file title", 1), 1);
    EXPECT_NE(UnQuadre().find("Cannot read the 'file title'"), std::string::npos);
    f = Memoria(final);
    EXPECT_EQ(LlegeixClauDocumentacio(valor, 255, f.get(), "file title", 0), 1);
    EXPECT_EQ(Quadres(), 0);
}

}  // namespace
