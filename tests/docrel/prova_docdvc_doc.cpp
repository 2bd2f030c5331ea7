// Raster documentation files: the reader's checks, the writer's forms and
// round trips in both text-file code pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "docrel/docdvc.h"
#include "prova_docdvc_comu.h"

namespace {

// Takes raster documentation through reading, refusal, writing and reading back, and checks the
// operations on the record in memory. Most tests start from the 24 good lines of LiniesDocRaster,
// change some of them, write them as capa.doc and ask for capa.img, so the reader also has to go
// from the data name to the documentation name. Lines are changed by position, so a new line in
// that list shifts the indexes used here. A refused file gives a null pointer, and its box must be
// collected before the next case counts its own.
class DocRaster : public ProvaDocDvc {
protected:
    // Writes the lines as capa.doc (one line changed when asked) and reads it.
    std::unique_ptr<DocumentacioRaster> LlegeixLinies(std::vector<std::string> linies)
    {
        Posa("capa.doc", Linies(linies));
        return LlegeixDocumentacio_DOC(Nom("capa.img"));
    }
    // The index counts from 0 and must be below 24, as it is not checked: 3 is "columns", 9 "max.
    // X", 15 "max. value" and 20 "legend cats".
    static std::vector<std::string> Amb(size_t i, const std::string& linia)
    {
        std::vector<std::string> l = LiniesDocRaster();
        l[i] = linia;
        return l;
    }
};

TEST_F(DocRaster, ReadsEveryField)
{
    auto doc = LlegeixLinies(LiniesDocRaster());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->FileTitle, "Land cover");
    EXPECT_EQ(doc->DataType, "byte");
    EXPECT_EQ(doc->TipusCella, 1);
    EXPECT_EQ(doc->MidaCella, 1);
    EXPECT_EQ(doc->FileType, 1);
    EXPECT_EQ(doc->Columns, 10);
    EXPECT_EQ(doc->Rows, 5);
    // One byte for each of the 10 columns. The cell side below is also derived: (400100 - 400000)
    // / 10 = 10.
    EXPECT_EQ(doc->MidaFila, 10);
    EXPECT_EQ(doc->RefSystem, "UTM-31N-RI/VOR");
    EXPECT_DOUBLE_EQ(doc->MaxY, 4600050);
    EXPECT_DOUBLE_EQ(doc->CostatCellaX, 10);
    EXPECT_EQ(doc->ValueUnits, "classes");
    EXPECT_EQ(doc->FlagValue, "255");
    EXPECT_EQ(doc->FlagValueEsNumeric, 1);
    EXPECT_EQ(doc->LegendCats, 2);
    ASSERT_EQ(doc->Categories.size(), 2u);
    EXPECT_EQ(*doc->Categories[1], "forest");
    // Comments keep the whole line, key included, and end it with a bare line feed whatever the
    // file used.
    EXPECT_EQ(doc->Comments, "comment     : first comment\n");
    EXPECT_EQ(Quadres(), 0);
    // The name of the file being read serves the messages of the key reader and must not remain
    // once reading is over.
    EXPECT_TRUE(EstatDocDvc.FitxerDocumentacioEnLectura.empty());
    // A missing file: null, and nothing said.
    EXPECT_FALSE(LlegeixDocumentacio_DOC(Nom("cap.doc")));
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(DocRaster, RefusedValues)
{
    // linia is the position of the line replaced by text; missatge needs to be just a part of the
    // box.
    struct Cas {
        size_t linia;
        std::string text;
        std::string missatge;
    };
    // The good file has min. X 400000 and min. value 0. A maximum X equal to the minimum is
    // refused, while equal values are accepted further down. For a byte, 256 is out of range; -1
    // is too, but it is reported as a maximum below the minimum.
    const Cas casos[] = {
        {1, "data type   : byte-JPEG", "Error de format 1 al fitxer de documentació: byte-JPEG (c:\\doc\\capa.img)"},
        {1, "data type   : Byte", "Error de format 1 al fitxer de documentació: Byte (c:\\doc\\capa.img)"},
        {2, "file type   : packed", "Format 'packed-binary' not supported."},
        {2, "file type   : packed binary", "Error de format 2 al fitxer de documentació: packed binary"},
        {3, "columns     : ten", "'columns' value is non numeric. (c:\\doc\\capa.img)"},
        {4, "rows        : 0", "Number of 'rows' negative or 0. (c:\\doc\\capa.img)"},
        {7, "unit dist.  : 0", "Error: 'unit. dist.' cannot be negative or zero."},
        {8, "min. X      : ", "Cannot read 'min. X' field. (c:\\doc\\capa.img)"},
        {9, "max. X      : 400000", "Maximum X <= Minimum X in metadata file (c:\\doc\\capa.img)"},
        {15, "max. value  : 256", "MinValue and/or MaxValue are out of range (c:\\doc\\capa.img)"},
        {15, "max. value  : -1", "MaxValue<MinValue (c:\\doc\\capa.img)"},
        {16, "valor units : classes", "Cannot read 'value units' field."},
        {20, "legend cats : -1", "'legend cats' cannot be a negative value."},
    };
    for (const Cas& cas : casos) {
        EXPECT_FALSE(LlegeixLinies(Amb(cas.linia, cas.text))) << cas.text;
        const std::vector<std::string> textos = TextsQuadres();
        // A refusal must give exactly one box; a second one from a later check would fail here.
        ASSERT_EQ(textos.size(), 1u) << cas.text;
        EXPECT_NE(textos[0].find(cas.missatge), std::string::npos) << textos[0];
    }
    // Equal values are a range.
    auto doc = LlegeixLinies(Amb(15, "max. value  : 0"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->MaxValue, 0);
}

TEST_F(DocRaster, BitImagesPaddedOrContinuous)
{
    // With 10 columns and 3 rows, an image whose rows are padded to whole bytes takes 2 * 3 = 6
    // bytes, and a continuous one takes 30 bits, that is 4 bytes. The reader tells them apart by
    // the size of capa.img: type 0 with rows of 2 bytes, or type 10 with row size 0, as its rows
    // do not start on byte limits.
    std::vector<std::string> l = LiniesDocRaster();
    l[1] = "data type   : bit";
    l[15] = "max. value  : 1";
    l[4] = "rows        : 3";
    // The height goes down to 30 along with the rows, so the cells stay 10 by 10.
    l[11] = "max. Y      : 4600030";
    for (const auto& [bytes, tipus, mida_fila] : std::vector<std::tuple<size_t, int, int>>{{4, 10, 0}, {6, 0, 2}}) {
        // The image has to be on disk before the documentation is read, because its size decides
        // the type.
        Posa("capa.img", std::string(bytes, '\0'));
        auto doc = LlegeixLinies(l);
        ASSERT_TRUE(doc) << bytes;
        EXPECT_EQ(doc->TipusCella, tipus);
        EXPECT_EQ(doc->MidaFila, mida_fila);
    }
    // Five bytes fit neither layout.
    Posa("capa.img", std::string(5, '\0'));
    EXPECT_FALSE(LlegeixLinies(l));
    EXPECT_EQ(UnQuadre(), "Wrong file format found in bit (c:\\doc\\capa.img)");
}

TEST_F(DocRaster, OptionalLinesCategoriesAndComments)
{
    // "display min" and the line after it are skipped.
    std::vector<std::string> l = LiniesDocRaster();
    l.insert(l.begin() + 16, {"display min : 0", "display max : 255"});
    auto doc = LlegeixLinies(l);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ValueUnits, "classes");

    // No categories, comments among short and empty lines.
    l = LiniesDocRaster();
    // Twenty lines remain, up to "flag def'n", and the legend and comments are put anew. Of the
    // lines after the count, those with the comment key are kept, even with nothing after the
    // colon, and the 400 characters are not cut on reading.
    l.resize(20);
    l.insert(l.end(), {"legend cats : 0", "comment     : one", "", "short line", "comment     :", "x",
                       "comment     : " + std::string(400, 'c')});
    doc = LlegeixLinies(l);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->LegendCats, 0);
    EXPECT_TRUE(doc->Categories.empty());
    EXPECT_EQ(doc->Comments, "comment     : one\ncomment     :\ncomment     : " + std::string(400, 'c') + "\n");

    // A category without the blank, one with trailing blanks, and one too long.
    l = LiniesDocRaster();
    l[20] = "legend cats : 4";
    l[21] = "category  0 :water";
    l[22] = "category  1 : forest  ";
    // Inserted before the comment, so the four categories stay together. A text of 255 characters
    // passes whole; the one of 300 is cut to 255 and gives the only box, with its number 3.
    l.insert(l.begin() + 23, {"category  2 : " + std::string(255, 'a'), "category  3 : " + std::string(300, 'b')});
    doc = LlegeixLinies(l);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->Categories[0], "water");
    EXPECT_EQ(*doc->Categories[1], "forest  ");
    EXPECT_EQ(*doc->Categories[2], std::string(255, 'a'));
    EXPECT_EQ(*doc->Categories[3], std::string(255, 'b'));
    EXPECT_EQ(doc->Comments, "comment     : first comment\n");
    EXPECT_EQ(UnQuadre(), "Legend category #   3 has more than 256 characters.\nOnly the first 255 will be used. "
                          "(c:\\doc\\capa.img)");

    // Fewer category lines than counted.
    l = LiniesDocRaster();
    l[20] = "legend cats : 1000000000";
    // Without the comment the file ends right after category 1, so the reader runs out of lines
    // while still expecting categories and must return null.
    l.pop_back();
    EXPECT_FALSE(LlegeixLinies(l));
}

TEST_F(DocRaster, WriterForms)
{
    DocumentacioRaster doc;
    // The CR LF inside the title has to become a single blank, since written as it is it would
    // split the line and break the key order.
    doc.FileTitle = "T\r\nwo lines";
    doc.DataType = "byte";
    doc.FileType = 1;
    doc.Columns = 2;
    doc.Rows = 2;
    doc.UnitDist = 1;
    doc.MinX = 0;
    doc.MaxX = 2;
    doc.MinY = 0;
    doc.MaxY = 2;
    doc.CostatCellaX = doc.CostatCellaY = 1;
    // 1e300 stands for a value that is not known; it is written as 0.
    doc.MinValue = 1e300;
    doc.MaxValue = 255;
    doc.RefUnits = std::string(70, 'u');
    doc.LegendCats = 10001;
    // The key is padded to 12 columns and the number takes at least three. 999 leaves one blank
    // before the colon, 1000 fills the 12 columns, and 10000 pushes the colon one place to the
    // right. Categories without a text still get their line, with an empty value.
    doc.Categories.resize(10001);
    doc.Categories[999] = "a";
    doc.Categories[1000] = "b";
    doc.Categories[10000] = "c";
    // The 300 characters are cut to 251 plus "...", 254 in all. The writer then adds its own
    // comment lines, the first beginning with "Command".
    AfegeixComentari_DOC(doc, std::string(300, 'z'));
    ASSERT_EQ(EscriuDocumentacio_DOC(doc, Nom("r.img")), 0);
    const std::string text = Llegeix("r.doc");
    EXPECT_EQ(text.rfind("file title  : T wo lines\r\ndata type   : byte\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nref. units  : " + std::string(65, 'u') + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nresolution  : 1.00000000000000\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nmin. value  : 0\r\nmax. value  : 255\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ncategory999 : a\r\ncategory1000: b\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ncategory  0 : \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ncategory10000: c\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\ncomment     : " + std::string(251, 'z') + "...\r\ncomment     : Command "),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // The data type name decides the form of the limits: 255 for a byte, 255.000000 for a real.
    doc.DataType = "real";
    ASSERT_EQ(EscriuDocumentacio_DOC(doc, Nom("r.doc")), 0);
    EXPECT_NE(Llegeix("r.doc").find("\r\nmax. value  : 255.000000\r\n"), std::string::npos);

    // A file type the writer does not know leaves the old file.
    const std::string abans = Llegeix("r.doc");
    doc.FileType = 7;
    EXPECT_EQ(EscriuDocumentacio_DOC(doc, Nom("r")), 4);
    EXPECT_NE(UnQuadre().find("Unexpected error in line 1738"), std::string::npos);
    EXPECT_EQ(Llegeix("r.doc"), abans);
    EXPECT_EQ(EscriuDocumentacio_DOC(doc, ""), 1);
}

TEST_F(DocRaster, RoundTripInBothCodePages)
{
    for (const char* joc : {"1252", "850"}) {
        // Each pass starts from a reset module, so nothing kept from the 1252 pass can influence
        // the 850 one.
        ReiniciaDocDvc();
        PosaJocsCaracPerDefecte(joc, "1252");
        DocumentacioRaster doc;
        doc.FileTitle = "Cobertes del s\xF2l \xE0 l'\xE0rea";
        doc.DataType = "integer-RLE";
        // Fills the cell type and size from the DataType text; without it the comparisons with the
        // record read back would fail.
        InterpretaTipusDada_DOC(doc);
        doc.FileType = 1;
        doc.Columns = 300;
        doc.Rows = 200;
        doc.RefSystem = "UTM-31N-RI/VOR";
        doc.RefUnits = "m";
        doc.UnitDist = 1;
        // The extents are 300 by 200 units for 300 columns and 200 rows, so the cell side expected
        // below is 1. Halves and quarters are exact in binary, which allows comparing with
        // EXPECT_EQ.
        doc.MinX = 400000.5;
        doc.MaxX = 400300.5;
        doc.MinY = 4600000.25;
        doc.MaxY = 4600200.25;
        doc.PosnError = "2 m";
        doc.Resolution = "1";
        doc.MinValue = -5;
        doc.MaxValue = 1200;
        doc.ValueUnits = "cm  ";
        doc.ValueError = "unknown";
        doc.FlagValue = "-32768";
        doc.FlagValueEsNumeric = 1;
        doc.FlagDefn = "sense dades";
        doc.LegendCats = 3;
        doc.Categories = {std::string("aig\xFC"), std::nullopt, std::string("bosc  mixt")};
        AfegeixComentari_DOC(doc, "a comment with \xE9 and \xE7");
        ASSERT_EQ(EscriuDocumentacio_DOC(doc, Nom("rt.img")), 0) << joc;
        const std::string disc = Llegeix("rt.doc");
        // The file must hold the bytes of its own code page: 0xF2 and 0xE0 in memory are 0x95 and
        // 0x85 in 850. The record read back has the 1252 bytes again in both passes.
        EXPECT_NE(disc.find(std::string(joc) == "850" ? "\x95l \x85 l'\x85rea" : "\xF2l \xE0 l'\xE0rea"),
                  std::string::npos)
            << joc;

        auto llegit = LlegeixDocumentacio_DOC(Nom("rt"));
        ASSERT_TRUE(llegit) << joc;
        DocumentacioRaster esperat = doc;  // the writer's pair is in doc.Comments now
        esperat.MidaFila = 0;
        esperat.CostatCellaX = esperat.CostatCellaY = 1;
        // A category without a text is written as an empty value, so it comes back as an empty
        // string and no longer as nullopt.
        esperat.Categories[1] = std::string();
        esperat.Comments += "\n";  // every comment line read ends with its line feed
        llegit->MidaFila = 0;
        EXPECT_EQ(llegit->FileTitle, esperat.FileTitle);
        EXPECT_EQ(llegit->TipusCella, esperat.TipusCella);
        EXPECT_EQ(llegit->MidaCellaAmbSigne, esperat.MidaCellaAmbSigne);
        EXPECT_EQ(llegit->Categories, esperat.Categories);
        EXPECT_EQ(llegit->Comments, esperat.Comments);
        EXPECT_EQ(llegit->ValueUnits, esperat.ValueUnits);
        EXPECT_EQ(llegit->FlagDefn, esperat.FlagDefn);
        EXPECT_EQ(llegit->MinX, esperat.MinX);
        EXPECT_EQ(llegit->MaxY, esperat.MaxY);
        EXPECT_EQ(llegit->MinValue, esperat.MinValue);
        EXPECT_EQ(llegit->PosnError, esperat.PosnError);
        EXPECT_EQ(TenenMateixaGeometria_DOC(*llegit, esperat, 1), 1);

        // An IDRISI documentation file written reads back too.
        ASSERT_EQ(EscriuDocumentacio_DOC(*llegit, Nom("rt.rst")), 0) << joc;
        auto idrisi = LlegeixDocumentacio_DOC(Nom("rt.rst"));
        ASSERT_TRUE(idrisi) << joc;
        EXPECT_EQ(idrisi->FileTitle, esperat.FileTitle);
        EXPECT_EQ(TenenMateixaGeometria_DOC(*idrisi, esperat, 1), 1);

        // A second write of what was read adds no second pair.
        ASSERT_EQ(EscriuDocumentacio_DOC(*llegit, Nom("rt.img")), 0);
        EXPECT_EQ(llegit->Comments, esperat.Comments);
    }
}

TEST_F(DocRaster, RecordOperations)
{
    DocumentacioRaster doc;
    doc.MinValue = 0;
    doc.MaxValue = 255;
    // Limits given as 1e300 are taken from the record. Its 255 needs 3 characters, or 6 with two
    // decimals (255.00); -1000 needs 5 because the sign counts.
    EXPECT_EQ(DonaAmpladaValors_DOC(doc, 1e300, 1e300, 0), 3);
    EXPECT_EQ(DonaAmpladaValors_DOC(doc, 1e300, 1e300, 2), 6);
    EXPECT_EQ(DonaAmpladaValors_DOC(doc, -1000, 10, 0), 5);

    // Type 4 writes the value with seven decimals, while type 2 keeps the whole part, so -9999.5
    // becomes -9999 without rounding to -10000.
    doc.TipusCella = 4;
    PosaValorNODATA_DOC(doc, -9999.5);
    EXPECT_EQ(doc.FlagValue, "-9999.5000000");
    doc.TipusCella = 2;
    PosaValorNODATA_DOC(doc, -9999.5);
    EXPECT_EQ(doc.FlagValue, "-9999");
    EXPECT_EQ(doc.FlagValueEsNumeric, 1);

    std::string titol;
    AssignaTitol_DOC(titol, std::string(254, 't'));
    EXPECT_EQ(titol, std::string(254, 't'));
    // The limit is 254 characters: one more and the title is cut to 251 so that the three dots
    // fit.
    AssignaTitol_DOC(titol, std::string(255, 't'));
    EXPECT_EQ(titol, std::string(251, 't') + "...");

    // A negative type is the RLE form of the positive one. Type 10, which the reader gives to
    // continuous bit images, has no name to write, so the call answers 1.
    doc.TipusCella = -3;
    EXPECT_EQ(PosaNomTipusDada_DOC(doc), 0);
    EXPECT_EQ(doc.DataType, "long-RLE");
    doc.TipusCella = 10;
    EXPECT_EQ(PosaNomTipusDada_DOC(doc), 1);
    doc.DataType = "byte-MrSID";
    EXPECT_EQ(InterpretaTipusDada_DOC(doc), 0);
    EXPECT_EQ(doc.TipusCella, 13);
    EXPECT_EQ(doc.MidaCellaAmbSigne, -1);
}

}  // namespace
