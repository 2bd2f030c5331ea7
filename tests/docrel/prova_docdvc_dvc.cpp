// Vector documentation files, single keys, defaults and the Ciclat lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docrel/comentaris_rel.h"
#include "docrel/docdvc.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "prova_docdvc_comu.h"

namespace {

// Exercises vector documentation, the reading and rewriting of single keys, the conversions to and
// from raster records, and the lists of Ciclat polygon files that arcs keep. These nine lines are
// common to the vector layouts; Dvc puts them after four lines of its own and Topologia after the
// title, so "ref. system" has index 4 in one and 1 in the other. The order matters, because the
// reader expects the keys in sequence. Tests write the lines under c:\doc, read them through the
// name of the layer, and collect the boxes of a refusal before provoking the next.
std::vector<std::string> LiniesComunes()
{
    return {"ref. system : UTM-31N-RI/VOR", "ref. units  : m",      "unit dist.  : 1.000000",
            "min. X      : 400000",         "max. X      : 400100", "min. Y      : 4600000",
            "max. Y      : 4600050",        "pos'n error : 1",      "resolution  : 1"};
}

// The result has 14 lines: title, id type, file type and object type at 0 to 3, the common ones at
// 4 to 12, and a comment.
std::vector<std::string> Dvc(const std::string& file_type, const std::string& id_type = "long")
{
    std::vector<std::string> l = {"file title  : Roads", "id type     : " + id_type, "file type   : " + file_type,
                                  "object type : line"};
    for (const std::string& c : LiniesComunes())
        l.push_back(c);
    l.push_back("comment     : kept");
    return l;
}

std::vector<std::string> Topologia(const std::vector<std::string>& despres)
{
    std::vector<std::string> l = {"file title  : Arcs"};
    for (const std::string& c : LiniesComunes())
        l.push_back(c);
    l.push_back("tolerance   : 0.5");
    for (const std::string& c : despres)
        l.push_back(c);
    return l;
}

using DocVector = ProvaDocDvc;

TEST_F(DocVector, DvcFileTypesAndIdentifiers)
{
    Posa("v.dvc", Linies(Dvc("ascii")));
    // Without a separate extension the one in the name decides the kind, so v.vec leads to v.dvc.
    // A bare "v" also reads v.dvc, and an extension given as "vec" does the same.
    auto doc = LlegeixDocumentacio_DVC(Nom("v.vec"), std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->TipusIdentificador, 2);
    EXPECT_EQ(doc->FileType, 2);
    EXPECT_EQ(doc->ObjectType, "line");
    EXPECT_EQ(doc->Comments, "comment     : kept\n");

    Posa("v.dvc", Linies(Dvc("binary")));
    EXPECT_FALSE(LlegeixDocumentacio_DVC(Nom("v"), std::nullopt));
    EXPECT_EQ(UnQuadre(),
              "Error de format 2 al fitxer de documentació: c:\\doc\\v.dvc\nIt must be a text (ASCII) file");
    // The case of the identifier type counts: "Long" is refused where "long" gives 2.
    Posa("v.dvc", Linies(Dvc("ascii", "Long")));
    EXPECT_FALSE(LlegeixDocumentacio_DVC(Nom("v"), "vec"));
    EXPECT_EQ(UnQuadre(), "Error de format 1 al fitxer de documentació: c:\\doc\\v.dvc (c:\\doc\\v)");

    // A name of no documentation kind, for reader and writer alike.
    EXPECT_FALSE(LlegeixDocumentacio_DVC(Nom("v.shp"), std::nullopt));
    EXPECT_EQ(UnQuadre(), "Wrong file extension. The file cannot be opened. -> shp (c:\\doc\\v.shp)");
    DocumentacioVector buit;
    // The refusal must come before any file is created, as checked two lines below.
    EXPECT_EQ(EscriuDocumentacio_DVC(buit, Nom("v.shp"), std::nullopt), 5);
    EXPECT_EQ(Quadres(), 1);
    EXPECT_FALSE(std::filesystem::exists(Cami("v.shp")));
}

TEST_F(DocVector, ArcsWithAndWithoutCiclats)
{
    // The Ciclat list is optional. Its absence is noticed on reading the first comment, which must
    // still reach Comments and not be lost.
    Posa("a.dva", Linies(Topologia({"comment     : after the tolerance", "comment     : second"})));
    auto doc = LlegeixDocumentacio_DVC(Nom("a.arc"), std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->Ciclats.empty());
    // No line of the file says so: the object type comes from the kind of documentation.
    EXPECT_EQ(doc->ObjectType, "arc");
    EXPECT_EQ(doc->Tolerance, "0.5");
    EXPECT_EQ(doc->Comments, "comment     : after the tolerance\ncomment     : second\n");

    Posa("a.dva", Linies(Topologia({"Nr Ciclats  : 3", "Ciclat 1    : p1", "Ciclat 2    : sub\\P2.POL",
                                    "Ciclat 3    : my polygons  ", "comment     : c"})));
    doc = LlegeixDocumentacio_DVC(Nom("a"), "arc");
    ASSERT_TRUE(doc);
    // Names without an extension get ".pol" after their trailing blanks are removed; one that has
    // it keeps its own case.
    EXPECT_EQ(doc->Ciclats, (std::vector<std::string>{"p1.pol", "sub\\P2.POL", "my polygons.pol"}));
    EXPECT_EQ(doc->Comments, "comment     : c\n");

    ASSERT_EQ(EscriuDocumentacio_DVC(*doc, Nom("b"), "dva"), 0);
    const std::string text = Llegeix("b.dva");
    // The writer removes the extension again, whatever its case, so the upper-case ".POL" is lost
    // in the round trip.
    EXPECT_NE(text.find("\r\ntolerance   : 0.5\r\nNr Ciclats  : 3\r\nCiclat 1    : p1\r\nCiclat 2    : sub\\P2\r\n"
                        "Ciclat 3    : my polygons\r\n"),
              std::string::npos)
        << text;
    auto llegit = LlegeixDocumentacio_DVC(Nom("b.arc"), std::nullopt);
    ASSERT_TRUE(llegit);
    // The extension is written as the reader adds it.
    EXPECT_EQ(llegit->Ciclats, (std::vector<std::string>{"p1.pol", "sub\\P2.pol", "my polygons.pol"}));
    // Writing also adds the writer's comments to doc, with no line feed after the last one;
    // reading puts it, hence the "\n".
    EXPECT_EQ(llegit->Comments, doc->Comments + "\n");

    // The same file under another form of its name is not added again.
    EXPECT_EQ(AfegeixCiclat_DVC(*doc, "P1"), 0);
    EXPECT_EQ(doc->Ciclats.size(), 3u);
    EXPECT_EQ(AfegeixCiclat_DVC(*doc, "p4"), 0);
    EXPECT_EQ(doc->Ciclats.size(), 4u);
    // The position counts from 0, although the keys in the file are numbered from 1.
    TreuCiclat_DVC(*doc, 0);
    EXPECT_EQ(doc->Ciclats.front(), "sub\\P2.POL");
}

TEST_F(DocVector, PolygonsAndExtents)
{
    std::vector<std::string> l = Topologia({"ARC source  :   arcs of rivers  "});
    // Vector layers may have no width, as with a single point or a vertical line, so equal limits
    // are accepted here but refused for rasters.
    l[5] = "max. X      : 400000";  // equal to min. X
    Posa("p.dvp", Linies(l));
    auto doc = LlegeixDocumentacio_DVC(Nom("p.pol"), std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ArcSource, "arcs of rivers.arc");
    EXPECT_EQ(doc->MaxX, doc->MinX);
    ASSERT_EQ(EscriuDocumentacio_DVC(*doc, Nom("p.pol"), std::nullopt), 0);
    EXPECT_NE(Llegeix("p.dvp").find("\r\nARC source  : arcs of rivers\r\n"), std::string::npos);

    // Minimums of 1e300 with maximums of -1e300 mark an empty layer. The reader must let this
    // inverted pair through, while it refuses ordinary inverted limits such as 399999 below
    // 400000.
    doc->MinX = doc->MinY = 1e300;
    doc->MaxX = doc->MaxY = -1e300;
    ASSERT_EQ(EscriuDocumentacio_DVC(*doc, Nom("p"), "pol"), 0);
    auto buit = LlegeixDocumentacio_DVC(Nom("p"), "pol");
    ASSERT_TRUE(buit);
    EXPECT_EQ(buit->MaxY, -1e300);

    l[5] = "max. X      : 399999";
    Posa("p.dvp", Linies(l));
    EXPECT_FALSE(LlegeixDocumentacio_DVC(Nom("p.pol"), std::nullopt));
    EXPECT_EQ(UnQuadre(), "Maximum X < Minimum X in metadata file (c:\\doc\\p.pol)");
}

// A bare CR ends a line, as it ends the key line being searched and as the
// writer writes it: a file with bare CRs for line ends reads as one with CR LF
// and writes back to the same record; a bare CR inside a value leaves the
// rest of the line where the next key must be, and the file is refused.
TEST_F(DocVector, BareCarriageReturnsEndLines)
{
    const std::vector<std::string> l =
        Topologia({"Nr Ciclats  : 1", "Ciclat 1    : p1", "comment     : kept as it was"});
    std::string amb_cr;
    for (const std::string& linia : l)
        amb_cr += linia + "\r";
    Posa("c.dva", amb_cr);
    Posa("d.dva", Linies(l));
    auto doc = LlegeixDocumentacio_DVC(Nom("c.arc"), std::nullopt);
    auto esperat = LlegeixDocumentacio_DVC(Nom("d.arc"), std::nullopt);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(esperat);
    // Comments are left out because writing adds lines to them; they are compared apart, before
    // the write.
    auto iguals = [](const DocumentacioVector& a, const DocumentacioVector& b) {
        EXPECT_EQ(a.FileTitle, b.FileTitle);
        EXPECT_EQ(a.RefSystem, b.RefSystem);
        EXPECT_EQ(a.RefUnits, b.RefUnits);
        EXPECT_EQ(a.PosnError, b.PosnError);
        EXPECT_EQ(a.Tolerance, b.Tolerance);
        EXPECT_EQ(a.Ciclats, b.Ciclats);
        EXPECT_EQ(a.MaxY, b.MaxY);
    };
    iguals(*doc, *esperat);
    EXPECT_EQ(doc->Comments, esperat->Comments);
    ASSERT_EQ(EscriuDocumentacio_DVC(*doc, Nom("e"), "dva"), 0);
    auto escrit = LlegeixDocumentacio_DVC(Nom("e.arc"), std::nullopt);
    ASSERT_TRUE(escrit);
    iguals(*escrit, *doc);
    EXPECT_EQ(Quadres(), 0);

    // clau_seguent is the key the reader looks for after the altered line, and so the one it must
    // name as not found.
    struct Cas {
        const char* fitxer;
        const char* capa;
        std::vector<std::string> linies;
        size_t linia;
        std::string text;
        const char* clau_seguent;
    };
    // In the first case the title ends at "Roads" and "and paths" stands where "id type" must be.
    // In the last, a single blank remains after the CR, and a line of blanks is not skipped as an
    // empty one would be.
    const Cas casos[] = {
        {"v.dvc", "v.vec", Dvc("ascii"), 0, "file title  : Roads\rand paths", "id type"},
        {"v.dvc", "v.vec", Dvc("ascii"), 4, "ref. system : UTM-31N\r-RI/VOR", "ref. units"},
        {"a.dva", "a.arc", l, 1, "ref. system : UTM-31N-RI/VOR \r ", "ref. units"},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> linies = c.linies;
        linies[c.linia] = c.text;
        Posa(c.fitxer, Linies(linies));
        EXPECT_FALSE(LlegeixDocumentacio_DVC(Nom(c.capa), std::nullopt));
        const std::vector<std::string> textos = TextsQuadres();
        // Just the first box is checked, as a refused key may be followed by other messages.
        ASSERT_FALSE(textos.empty());
        EXPECT_EQ(textos.front().rfind("Cannot find the '" + std::string(c.clau_seguent) + "' key.", 0), 0u)
            << textos.front();
    }
}

TEST_F(DocVector, ConversionsAndToleranceLines)
{
    DocumentacioVector v;
    v.TipusIdentificador = 4;
    v.MinX = 0.5;
    v.MaxX = 10.2;
    v.MinY = 0;
    v.MaxY = 5;
    // A width of 9.7 is not a multiple of the cell side 2, so the extent has to grow: at least 5
    // columns, 10 units, are needed to cover it. The height of 5 needs at least 3 rows in the same
    // way.
    auto r = CreaDocumentacio_DOCDeDVC(v, 2, std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->DataType, "real-RLE");
    EXPECT_EQ(r->Resolution, "2");
    EXPECT_DOUBLE_EQ(r->MaxX - r->MinX, 2.0 * r->Columns);
    EXPECT_DOUBLE_EQ(r->MaxY - r->MinY, 2.0 * r->Rows);
    EXPECT_LE(r->MinX, 0.5);
    EXPECT_GE(r->MaxX, 10.2);
    v.TipusIdentificador = 2;
    EXPECT_EQ(CreaDocumentacio_DOCDeDVC(v, 2, std::nullopt)->DataType, "long-RLE");
    r = CreaDocumentacio_DOCDeDVC(v, 2, "auto");
    EXPECT_EQ(r->TipusCella, 0);
    EXPECT_EQ(r->MidaFila, 0);
    EXPECT_EQ(CreaDocumentacio_DOCDeDVC(v, 2, "byte")->MidaFila, r->Columns);
    EXPECT_FALSE(CreaDocumentacio_DOCDeDVC(v, 2, "short"));
    EXPECT_EQ(UnQuadre(), "Unsupported raster file type.");
    EXPECT_EQ(CreaDocumentacio_DVCDeDOC(*r)->ObjectType, "line");

    std::string comentaris;
    // Tolerances of 0 are left out. The second line is padded with 28 blanks so that both colons
    // fall in the same column, and no line feed closes the text.
    AfegeixComentariTolerancies(comentaris, 0.5f, 0, 0, 0, 0, 5);
    EXPECT_EQ(comentaris, "comment     : The program has used            Precision: 0.500000\n"
                          "comment     : " + std::string(28, ' ') + "Dangle length: 5.000000");
}

TEST_F(DocVector, SingleKeys)
{
    Posa("k.doc", Linies(LiniesDocRaster()));
    std::string valor;
    // The last argument says which occurrence is wanted, counting from 1: the second "category"
    // line is "forest". A third does not exist, so the default is returned with code 2.
    EXPECT_EQ(LlegeixValorClauDocumentacio(Nom("k"), ".doc", "category", valor, "def", 2), 0);
    EXPECT_EQ(valor, "forest");
    EXPECT_EQ(LlegeixValorClauDocumentacio(Nom("k"), ".doc", "category", valor, "def", 3), 2);
    EXPECT_EQ(valor, "def");
    // An empty line ends this search, so the category after it is not found, whereas
    // CercaClauDocumentacio skips empty lines.
    Posa("k2.doc", "file title  : a\r\n\r\ncategory  0 : b\r\n");
    EXPECT_EQ(LlegeixValorClauDocumentacio(Nom("k2"), ".doc", "category", valor, "def", 1), 2);
    EXPECT_EQ(LlegeixValorClauDocumentacio(Nom("k3"), ".doc", "category", valor, "def", 1), 1);
    EXPECT_EQ(UnQuadre(), "Cannot open c:\\doc\\k3.doc file.");

    // A rewrite in another folder leaves someone's "$$$$0000.tmp" in the
    // current folder alone and changes one line only.
    std::filesystem::create_directories(Arrel() / "drive_c" / "actual");
    EscriuFitxer(Arrel() / "drive_c" / "actual" / "$$$$0000.tmp", "someone's");
    ASSERT_EQ(CanviaDirectoriActual("c:\\actual"), 0);
    const std::string abans = Llegeix("k.doc");
    ASSERT_EQ(CanviaValorClauDocumentacio(Nom("k"), ".doc", "category", "pine wood", 2), 0);
    std::string esperat = abans;
    // The old line has 20 characters. The new one is written from the key as given, padded to 12
    // columns, so the category number goes away.
    esperat.replace(esperat.find("category  1 : forest"), 20, "category    : pine wood");
    EXPECT_EQ(Llegeix("k.doc"), esperat);
    EXPECT_EQ(LlegeixFitxer(Arrel() / "drive_c" / "actual" / "$$$$0000.tmp"), "someone's");

    // A key the file lacks is appended after a line end.
    Posa("m.dvc", "file title  : x\r\n\r\nlast");
    // "last" has no line end, so one is added before the new key; otherwise both would share a
    // line.
    ASSERT_EQ(CanviaValorClauDocumentacio(Nom("m"), ".dvc", "tolerance", "1", 1), 0);
    EXPECT_EQ(Llegeix("m.dvc"), "file title  : x\r\n\r\nlast\r\ntolerance   : 1\r\n");
    EXPECT_EQ(CanviaValorClauDocumentacio(Nom("cap"), ".dvc", "tolerance", "1", 1), 1);

    // In place: an empty file, a last line without its end, a replaced line,
    // and the value in the text-file code page.
    Posa("e.doc", "");
    // Here 1 means written. The new line gets no line end when it falls at the end of the file,
    // and a line end goes before it if the text lacks one.
    EXPECT_EQ(EscriuClauDocumentacio(Nom("e.doc"), "file title", "T", 1), 1);
    EXPECT_EQ(Llegeix("e.doc"), "file title  : T");
    Posa("e.doc", "a: 1\r\nb: 2");
    EXPECT_EQ(EscriuClauDocumentacio(Nom("e.doc"), "c", "3", 1), 1);
    EXPECT_EQ(Llegeix("e.doc"), "a: 1\r\nb: 2\r\nc           : 3");
    PosaJocsCaracPerDefecte("850", "1252");
    Posa("e.doc", "file title  : x\r\nflag def'n  : y\r\ncomment     : z\r\n");
    // The value replaces the middle line and the comment after it must survive, even though the
    // new line differs in length. 0xE0 is stored as 0x85, its byte in 850, and reading turns it
    // back.
    EXPECT_EQ(EscriuClauDocumentacio(Nom("e.doc"), "flag def'n", "\xE0", 1), 1);
    EXPECT_EQ(Llegeix("e.doc"), "file title  : x\r\nflag def'n  : \x85\r\ncomment     : z\r\n");
    EXPECT_EQ(LlegeixValorClauDocumentacio(Nom("e"), ".doc", "flag def'n", valor, "", 1), 0);
    EXPECT_EQ(valor, "\xE0");
}

TEST_F(DocVector, CategoriesAndDefaultSystem)
{
    DocumentacioRaster doc;
    PosaCategoria_DOC(doc, "a", 0, 0);
    PosaCategoria_DOC(doc, "b", 1, 0);
    // Position 5 in a list of two makes it grow to six; 2, 3 and 4 stay without a text, which is
    // not the same as an empty one.
    EXPECT_EQ(PosaCategoria_DOC(doc, "f", 5, 0), 0);
    EXPECT_EQ(doc.LegendCats, 6);
    EXPECT_FALSE(doc.Categories[3]);
    // When adding, the new text goes before the old one with " / " between them. Adding a text
    // equal to the present one leaves it unrepeated.
    EXPECT_EQ(PosaCategoria_DOC(doc, "c", 1, POSA_CATEGORIA_AFEGINT), 0);
    EXPECT_EQ(*doc.Categories[1], "c / b");
    PosaCategoria_DOC(doc, "a", 0, POSA_CATEGORIA_AFEGINT);
    EXPECT_EQ(*doc.Categories[0], "a");
    EXPECT_EQ(PosaCategoria_DOC(doc, "x", -1, 0), 1);

    std::string sistema, unitats;
    // The extent decides the system: up to 1000 by 800 it is taken as an image in pixels, and with
    // 32000 in Y as UTM metres.
    DonaSistemaReferenciaPerDefecteDocumentacio(sistema, unitats, 0, 1000, 0, 800);
    EXPECT_EQ(sistema, "plane");
    EXPECT_EQ(unitats, "pixels");
    DonaSistemaReferenciaPerDefecteDocumentacio(sistema, unitats, 0, 1000, 0, 32000);
    EXPECT_EQ(sistema, "UTM-31N-RI/VOR");
    EXPECT_EQ(unitats, "m");
}

TEST_F(DocVector, CiclatKeysOfArcRels)
{
    // The extension may come with or without its point and in either case. One that belongs to the
    // data already returns itself, and an unknown one gives an empty text.
    EXPECT_EQ(DonaExtensioDadesDeDocumentacio("DVP"), ".pol");
    EXPECT_EQ(DonaExtensioDadesDeDocumentacio(".vec"), ".vec");
    EXPECT_EQ(DonaExtensioDadesDeDocumentacio("tif"), "");
    EXPECT_EQ(DonaExtensioDocumentacio(".PNT"), ".dvt");

    Posa("rA.rel", "[VERSIO]\r\nVers=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nCiclat1=p1.pol\r\nCiclat2=p2.pol\r\n");
    const std::string abans = Llegeix("rA.rel");
    EXPECT_EQ(AfegeixCiclatArc(Nom("r.arc"), Nom("p2.pol")), 0);
    // INI writes pass through a cache, so it is written out before comparing; otherwise an
    // unwanted change could stay hidden in memory.
    EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("rA.rel"));
    EXPECT_EQ(Llegeix("rA.rel"), abans);
    // The name gets ".pol" and the next free number, 3.
    EXPECT_EQ(AfegeixCiclatArc(Nom("r.arc"), Nom("p3")), 0);
    ReiniciaCauINI();
    EXPECT_NE(Llegeix("rA.rel").find("Ciclat3=p3.pol"), std::string::npos);
    // The list starts again with this polygon alone as number 1, so the old Ciclat2 has to
    // disappear. The folder is dropped, as the polygon is beside the arcs.
    EXPECT_EQ(ReiniciaCiclatsArc(Nom("r"), Nom("q.pol")), 0);
    ReiniciaCauINI();
    const std::string rel = Llegeix("rA.rel");
    EXPECT_NE(rel.find("Ciclat1=q.pol"), std::string::npos);
    EXPECT_EQ(rel.find("Ciclat2"), std::string::npos);

    // Without a version-4 REL the arcs' documentation takes it.
    Posa("o.dva", Linies(Topologia({"Nr Ciclats  : 0"})));
    EXPECT_EQ(AfegeixCiclatArc(Nom("o.arc"), Nom("poly.pol")), 0);
    auto doc = LlegeixDocumentacio_DVC(Nom("o"), "arc");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Ciclats, std::vector<std::string>{"poly.pol"});
}

}  // namespace
