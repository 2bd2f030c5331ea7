// The tools as a user meets them: no text that a file, a file's name or an
// argument holds reaches the terminal as a control character (ESC [2J would
// clear it, an OSC 52 sequence set the clipboard where a terminal allows it),
// on standard output or on standard error; and a tool that writes refuses an
// output that is one of its inputs (the same name, another name of it, a
// link to it), naming both, before anything in the folder changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/prova_dbf_comu.h"

namespace fs = std::filesystem;

namespace {

const std::string ESC_2J = "\x1b[2J";
const std::string OSC_52 = "\x1b]52;c;YQ==\x07";
// The same as the tools write them.
const std::string ESC_2J_ESCAPAT = "\\x1B[2J";
const std::string OSC_52_ESCAPAT = "\\x1B]52;c;YQ==\\x07";

std::string P(const fs::path& cami) { return cami.string(); }

void Desa(const fs::path& cami, const std::string& contingut)
{
    std::ofstream(cami, std::ios::binary) << contingut;
}

std::string LE(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

std::string DoubleLE(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return LE(bits, 8);
}

// A run of a built tool that must succeed (to make a fixture).
void Executa0(std::vector<std::string> arguments)
{
    arguments[0] = SistemaProva::DirectoriBinaris() + "/" + arguments[0];
    const ResultatOrdre r = ExecutaOrdre(arguments);
    ASSERT_EQ(r.codi, 0) << arguments[1] << ": " << r.errors;
}

// Where a tool's output would drive a terminal: the first C0 byte but tab
// and line feed, DEL, or C1 control (UTF-8 C2 80 to C2 9F); npos for none.
size_t PrimerControlCru(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F)
            return i;
        if (b == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
            return i;
    }
    return std::string::npos;
}

// --- Fixtures -----------------------------------------------------------------------------

// t.dbf: a field NOM of 12 characters holding "Lorca".
void Taula(const fs::path& d)
{
    TaulaProva t;
    t.camps = {{"NOM", 'C', 12}};
    t.registres = {"Lorca       "};
    Desa(d / "t.dbf", t.Bytes());
}

// rius.rel: rius.dbf, whose CODI is joined to noms.dbf.
void Rius(const fs::path& d)
{
    TaulaProva rius;
    rius.camps = {{"ID", 'N', 6}, {"CODI", 'C', 4}};
    rius.registres = {"      1A1  ", "      2B2  "};  // each after its deletion byte
    Desa(d / "rius.dbf", rius.Bytes());
    TaulaProva noms;
    noms.camps = {{"CODI", 'C', 4}, {"NOM", 'C', 10}};
    noms.registres = {"A1  Ter       "};
    Desa(d / "noms.dbf", noms.Bytes());
    Desa(d / "rius.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=ID\r\n"
                         "[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=n\r\nJoinTaula_n=NOMS\r\n"
                         "[TAULA_NOMS]\r\nNomFitxer=noms.dbf\r\nTipusRelacio=RELACIO_N_1_DICC\r\nAssociatRel=CODI\r\n");
}

// A point layer of two elements: capa.pnt, its table capa.dbf, capaT.rel.
void CapaPunts(const fs::path& d)
{
    TaulaProva t;
    t.camps = {{"ID", 'N', 3}, {"G", 'C', 6}, {"V", 'N', 8, 3}};
    t.registres = {"   0nord     1.500", "   1sud      2.000"};  // each after its deletion byte
    Desa(d / "capa.dbf", t.Bytes());
    Desa(d / "capa.pnt", std::string("PNT 1.0\0", 8) + std::string(32, '\0') + LE(2, 4) + LE(0, 4));
    Desa(d / "capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n"
                          "IdGrafic=ID\r\nAssociatRel=ID\r\n");
}

// The header of a topology file of the kind given and no elements.
std::string CapcaleraTopologia(const std::string& tipus)
{
    return tipus + std::string(" 1.0\0", 5) + DoubleLE(0) + DoubleLE(1) + DoubleLE(0) + DoubleLE(1) + LE(0, 4) + LE(0, 4);
}

// x.arc: a triangle's two sides meeting at (10, 0).
void Arcs(const fs::path& d)
{
    const std::vector<std::vector<std::pair<double, double>>> arcs = {{{0, 0}, {5, 5}, {10, 0}}, {{10, 0}, {0, 0}}};
    std::string registres, vertexs;
    uint64_t lloc = 48 + 56 * arcs.size();
    for (const auto& a : arcs) {
        double x0 = a[0].first, x1 = x0, y0 = a[0].second, y1 = y0;
        for (const auto& [x, y] : a) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            vertexs += DoubleLE(x) + DoubleLE(y);
        }
        registres += DoubleLE(x0) + DoubleLE(x1) + DoubleLE(y0) + DoubleLE(y1) + LE(a.size(), 4) + LE(lloc, 4) +
                     LE(0, 4) + LE(0, 4) + DoubleLE(1.5);
        lloc += 16 * a.size();
    }
    Desa(d / "x.arc", std::string("ARC 1.1\0", 8) + DoubleLE(0) + DoubleLE(10) + DoubleLE(0) + DoubleLE(5) +
                          LE(arcs.size(), 4) + LE(0, 4) + registres + vertexs);
}

// aI.rel describing a.img, two by two bytes, written by the tool itself.
void Raster(const fs::path& d)
{
    Desa(d / "a.img", "\x01\x02\x03\x04");
    Executa0({"bandes", "crea-rel", P(d / "aI.rel"), P(d / "a.img"), "2", "2", "1", "0", "2", "0", "2"});
}

// g.jp2: an image by opj_compress whose GeoJP2 box (a GeoTIFF header with the
// map's tags) cites the text given, as its GTCitationGeoKey.
void JP2AmbCitacio(const fs::path& d, const std::string& citacio)
{
    Desa(d / "f.pgm", "P5\n4 4\n255\n" + std::string(16, '\x40'));
    ASSERT_EQ(ExecutaOrdre({"opj_compress", "-i", P(d / "f.pgm"), "-o", P(d / "f.jp2"), "-n", "1"}).codi, 0);
    const std::string ascii = citacio + "|";
    std::string claus;  // version 1.1.0, one key: GTCitationGeoKey in the ASCII parameters
    for (const uint64_t v : {1u, 1u, 0u, 1u, 1026u, 34737u, static_cast<unsigned>(ascii.size()), 0u})
        claus += LE(v, 2);
    struct Entrada {
        uint16_t etiqueta, tipus;
        uint32_t compte;
        std::string dades;
    };
    const std::vector<Entrada> entrades = {
        {256, 3, 1, LE(1, 2)},
        {257, 3, 1, LE(1, 2)},
        {33550, 12, 3, DoubleLE(1) + DoubleLE(1) + DoubleLE(0)},
        {33922, 12, 6, DoubleLE(0) + DoubleLE(0) + DoubleLE(0) + DoubleLE(0) + DoubleLE(4) + DoubleLE(0)},
        {34735, 3, 8, claus},
        {34737, 2, static_cast<uint32_t>(ascii.size() + 1), ascii + '\0'},
    };
    std::string tiff = "II" + LE(42, 2) + LE(8, 4) + LE(entrades.size(), 2), dades;
    const size_t fi_directori = tiff.size() + 12 * entrades.size() + 4;
    for (const Entrada& e : entrades) {
        tiff += LE(e.etiqueta, 2) + LE(e.tipus, 2) + LE(e.compte, 4);
        if (e.dades.size() <= 4) {
            tiff += e.dades + std::string(4 - e.dades.size(), '\0');
        } else {
            tiff += LE(fi_directori + dades.size(), 4);
            dades += e.dades;
        }
    }
    tiff += LE(0, 4) + dades;
    const std::string uuid("\xb1\x4b\xf8\xbd\x08\x3d\x4b\x43\xa5\xae\x8c\xd7\xd5\xa6\xce\x03", 16);
    std::string caixa;
    for (int i = 3; i >= 0; --i)
        caixa += static_cast<char>((8 + 16 + tiff.size()) >> (8 * i));
    Desa(d / "g.jp2", LlegeixBytes(d / "f.jp2") + caixa + "uuid" + uuid + tiff);
}

// --- No control character reaches the terminal ---------------------------------------------

// A tool run on a text holding control characters: its exit code and what
// its standard output and error hold (as written, "{d}" the case's folder).
struct CasEscapa {
    std::string eina;
    std::string cas;
    std::function<std::vector<std::string>(const fs::path&)> prepara;  // fixtures; the arguments
    int codi;
    std::string sortida;  // a part of standard output ("" none asked)
    std::string errors;   // a part of standard error ("" none asked)
    std::string entrada = "";
    std::string requereix = "";  // an outside program the fixture needs
};

void PrintTo(const CasEscapa& c, std::ostream* os) { *os << c.eina << " " << c.cas; }

const std::vector<CasEscapa>& CasosEscapa()
{
    using V = std::vector<std::string>;
    static const std::vector<CasEscapa> casos = {
        // A metadata record's text, read from the image.
        {"converteix_raster", "GeoJP2CitationOfTheMetadata",
         [](const fs::path& d) {
             JP2AmbCitacio(d, ESC_2J + OSC_52);
             return V{"metadades", P(d / "g.jp2")};
         },
         0, "GTCitationGeoKey (ascii) = " + ESC_2J_ESCAPAT + OSC_52_ESCAPAT + "\n", "", "", "opj_compress"},
        // A value read from a file is escaped whole, line breaks and tabs
        // too: one line per record, no forged line or cell.
        {"converteix_raster", "GeoJP2CitationHoldingLineBreaks",
         [](const fs::path& d) {
             JP2AmbCitacio(d, "a\r\nMaxMagnification (decimal 8 bytes) = 9");
             return V{"metadades", P(d / "g.jp2")};
         },
         0, "GTCitationGeoKey (ascii) = a\\x0D\\x0AMaxMagnification (decimal 8 bytes) = 9\n", "", "", "opj_compress"},
        {"bd4", "ValuesHoldingLineBreaksAndTabs",
         [](const fs::path& d) {
             TaulaProva t;
             t.camps = {{"NOM", 'C', 16}};
             for (std::string cella : {"a\n7\t-\tforged", "b\rOVERWRITE"}) {
                 cella.resize(16, ' ');
                 t.registres.push_back(cella);
             }
             Desa(d / "t.dbf", t.Bytes());
             return V{"valors", P(d / "t.dbf"), "NOM"};
         },
         0, "0\ta\\x0A7\\x09-\\x09forged\ta\\x0A7\\x09-\\x09forged\n1\tb\\x0DOVERWRITE\tb\\x0DOVERWRITE\n", ""},
        {"converteix_raster", "FileNameInTheReason",
         [](const fs::path& d) { return V{"mides", P(d / ("n" + ESC_2J + ".jpg"))}; }, 1, "",
         "converteix_raster: cannot open {d}/n" + ESC_2J_ESCAPAT + ".jpg: No such file or directory\n"},
        // A value the metadata tool writes and answers: ESC and a C1 control.
        {"metadades", "AnAnsweredValue",
         [](const fs::path& d) { return V{"text", P(d / "t.rel"), "S", "k", "a" + ESC_2J + "\xC2\x81z"}; }, 0,
         "valor=a" + ESC_2J_ESCAPAT + "\\x81z\n", ""},
        // A source the catalogue tool cannot read, named by its path.
        {"genera_cataleg_sr", "NameOfASourceItCannotRead",
         [](const fs::path& d) { return V{P(d / "sortida"), P(d / ("f" + OSC_52 + ".tsv"))}; }, 1, "",
         "{d}/f" + OSC_52_ESCAPAT + ".tsv: cannot open\n"},
        // A file the packer cannot read, named by its path.
        {"empaqueta_vxz", "NameOfAFileItCannotRead",
         [](const fs::path& d) { return V{P(d / "p.vxz"), P(d / ("f" + ESC_2J + ".txt"))}; }, 1, "",
         "{d}/f" + ESC_2J_ESCAPAT + ".txt"},
        // The kind is the header's first bytes.
        {"topologia", "KindOfTheHeader",
         [](const fs::path& d) {
             Desa(d / "k.arc", CapcaleraTopologia(ESC_2J.substr(0, 3)));
             return V{"capcalera", P(d / "k.arc"), ESC_2J.substr(0, 3)};
         },
         0, "0 \\x1B[2 1 0 0 ", ""},
        {"topologia", "NameOfTheGeometryFile",
         [](const fs::path& d) {
             Desa(d / ("q" + OSC_52 + ".pnt"), CapcaleraTopologia("PNT"));
             return V{"geometria", P(d / ("q" + OSC_52 + ".pnt"))};
         },
         0, "{d}/q" + OSC_52_ESCAPAT + ".pnt 1 0 0\n", ""},
        // A refusal naming its file: the name mapped to its Linux path, then escaped.
        {"topologia", "FileNameInTheRefusal",
         [](const fs::path& d) { return V{"capcalera", P(d / ("n" + ESC_2J + ".arc"))}; }, 1, "",
         "topologia: cannot open {d}/n" + ESC_2J_ESCAPAT + ".arc: "},
        {"topologia", "OptionInTheUsageError",
         [](const fs::path& d) { return V{"arcs", P(d / "x.arc"), "--" + ESC_2J}; }, 2, "",
         "topologia: unknown option: --" + ESC_2J_ESCAPAT + "\n"},
        // The band's name as its REL gives it.
        {"bandes", "BandNameOfTheRel",
         [](const fs::path& d) {
             Raster(d);
             std::string rel = LlegeixBytes(d / "aI.rel");
             for (size_t p; (p = rel.find("B&W")) != std::string::npos;)
                 rel.replace(p, 3, ESC_2J + OSC_52);
             Desa(d / "aI.rel", rel);
             return V{"llegeix-rel", P(d / "aI.rel")};
         },
         0, "BW " + ESC_2J_ESCAPAT + OSC_52_ESCAPAT + " {d}/a.img ", ""},
        {"bandes", "UniqueNameOfTheArguments", [](const fs::path&) { return V{"unic", ESC_2J, "x"}; }, 0,
         ESC_2J_ESCAPAT + "\n", ""},
        {"bandes", "MovedNamesOfTheArguments", [](const fs::path&) { return V{"mou", "a," + OSC_52 + ",b", "0", "2"}; },
         0, OSC_52_ESCAPAT + ",", ""},
        {"bandes", "TypeNameInTheReason", [](const fs::path&) { return V{"tipus", ESC_2J}; }, 1, "",
         "bandes: unknown data type " + ESC_2J_ESCAPAT + "\n"},
        // The system a REL names, listed as identifier and description.
        {"transforma_punts", "SystemOfTheRel",
         [](const fs::path& d) {
             Desa(d / "s.rel", "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=X" + ESC_2J + OSC_52 +
                                   "\r\n");
             return V{"-l", "0", P(d / "s.rel")};
         },
         0, "X" + ESC_2J_ESCAPAT + OSC_52_ESCAPAT + "\t", ""},
        {"transforma_punts", "CopiedCommentLine", [](const fs::path&) { return V{"EPSG:25831"}; }, 0,
         "# " + ESC_2J_ESCAPAT + "\tx\n", "", "# " + ESC_2J + "\tx\n"},
        {"bd4", "RelNameOfAFile", [](const fs::path& d) { return V{"nomrel", P(d / ("a" + ESC_2J + ".img"))}; }, 0,
         "{d}/a" + ESC_2J_ESCAPAT + "I.rel\tI.rel\n", ""},
        {"geometria", "ArgumentInTheUsageError", [](const fs::path&) { return V{"no-definit", ESC_2J}; }, 2, "",
         "geometria: not a number: " + ESC_2J_ESCAPAT + "\n"},
        {"geometria", "FileNameInTheReason",
         [](const fs::path& d) {
             return V{"punt-poligon", "0", "1", "--vertexs", P(d / ("v" + OSC_52)), "--punts", P(d / "p")};
         },
         1, "", "geometria: cannot read {d}/v" + OSC_52_ESCAPAT + ": No such file or directory\n"},
        {"edita_dbf", "ValueNoRecordHolds",
         [](const fs::path& d) {
             Taula(d);
             return V{"cerca", P(d / "t.dbf"), "NOM", ESC_2J};
         },
         3, "", "edita_dbf: no record of {d}/t.dbf holds " + ESC_2J_ESCAPAT + " in field NOM\n"},
        {"raster_img", "FileNameInTheReason",
         [](const fs::path& d) { return V{"desplacaments", P(d / ("n" + ESC_2J + ".img")), "1", "1", "1"}; }, 1, "",
         "raster_img: cannot open {d}/n" + ESC_2J_ESCAPAT + ".img: "},
        {"remostreja", "FileNameInTheReason",
         [](const fs::path& d) { return V{"mostra", P(d / ("n" + ESC_2J + ".img")), "1", "1", "1", "vei"}; }, 1, "",
         "remostreja: cannot open {d}/n" + ESC_2J_ESCAPAT + ".img: "},
        // A refusal of the catalogue naming the files.
        {"raster_img", "NamesOfTheSameFileRefusal",
         [](const fs::path& d) {
             Desa(d / ("n" + ESC_2J + ".img"), "\x01\x02\x03\x04");
             return V{"recodifica", P(d / ("n" + ESC_2J + ".img")), P(d / ("n" + ESC_2J + ".img")), "2", "2", "1", "2"};
         },
         1, "",
         "{d}/n" + ESC_2J_ESCAPAT + ".img and {d}/n" + ESC_2J_ESCAPAT + ".img files are the same file.\n"},
    };
    return casos;
}

class ProvaEinesEscapaA5 : public SistemaProva, public ::testing::WithParamInterface<CasEscapa> {};

// --- An output that is one of the inputs --------------------------------------------------

// A command whose output is one of its inputs: refused (exit 1) with the
// message naming both ("{d}": the case's folder), nothing in the folder
// changed.
struct CasMateixFitxer {
    std::string eina;
    std::string cas;
    std::function<std::vector<std::string>(const fs::path&)> prepara;
    std::string errors;
};

void PrintTo(const CasMateixFitxer& c, std::ostream* os) { *os << c.eina << " " << c.cas; }

std::string Mateix(const std::string& a, const std::string& b)
{
    return "{d}/" + a + " and {d}/" + b + " files are the same file.\n";
}

void Enllac(const fs::path& d, const std::string& desti, const std::string& nom)
{
    fs::create_symlink(desti, d / nom);
}

// The same, where the file written is a companion: the sentences that say
// whose each file is ("" none).
std::string Mateix(const std::string& a, const std::string& b, const std::string& de_a, const std::string& de_b)
{
    std::string text = "{d}/" + a + " and {d}/" + b + " files are the same file.";
    if (!de_a.empty())
        text += " {d}/" + a + " goes with {d}/" + de_a + ", which the command reads.";
    if (!de_b.empty())
        text += " The command would write {d}/" + b + " with " + (de_b == "." ? "{d}" : "{d}/" + de_b) + ".";
    return text + "\n";
}

// capaT.rel: a point layer whose table is G.dbf, grouped by its field G.
void CapaPuntsTaulaG(const fs::path& d)
{
    CapaPunts(d);
    fs::rename(d / "capa.dbf", d / "G.dbf");
    Desa(d / "capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=G.dbf\r\n"
                          "IdGrafic=ID\r\nAssociatRel=ID\r\n");
}

const std::vector<CasMateixFitxer>& CasosMateixFitxer()
{
    using V = std::vector<std::string>;
    static const std::vector<CasMateixFitxer> casos = {
        // bd4 reads FILE, the tables it joins and the REL of a DBF named.
        {"bd4", "EscriuOverItsRel",
         [](const fs::path& d) {
             Rius(d);
             return V{"escriu", P(d / "rius.rel"), P(d / "rius.rel")};
         },
         Mateix("rius.rel", "rius.rel")},
        {"bd4", "EscriuOverItsRelByAnotherName",
         [](const fs::path& d) {
             Rius(d);
             return V{"escriu", P(d / "rius.rel"), P(d) + "/./rius.rel", "--antiga"};
         },
         Mateix("rius.rel", "rius.rel")},
        {"bd4", "EscriuOverALinkToAJoinedTable",
         [](const fs::path& d) {
             Rius(d);
             Enllac(d, "noms.dbf", "enllac.rel");
             return V{"escriu", P(d / "rius.rel"), P(d / "enllac.rel")};
         },
         Mateix("noms.dbf", "enllac.rel")},
        {"bd4", "EscriuOverTheRelOfTheTableNamed",
         [](const fs::path& d) {
             Rius(d);
             return V{"escriu", P(d / "rius.dbf"), P(d / "rius.rel")};
         },
         Mateix("rius.rel", "rius.rel")},
        {"bd4", "AplanaOverAJoinedTable",
         [](const fs::path& d) {
             Rius(d);
             return V{"aplana", P(d / "rius.rel"), P(d / "noms.dbf")};
         },
         Mateix("noms.dbf", "noms.dbf")},
        {"bd4", "AplanaOverALinkToTheMainTable",
         [](const fs::path& d) {
             Rius(d);
             Enllac(d, "rius.dbf", "pla.dbf");
             return V{"aplana", P(d / "rius.rel"), P(d / "pla.dbf")};
         },
         Mateix("rius.dbf", "pla.dbf")},
        {"bd4", "EstadistiquesOverTheDataFile",
         [](const fs::path& d) {
             CapaPunts(d);
             return V{"estadistiques", P(d / "capaT.rel"), P(d / "capa.pnt"), "csv", "--grups", "G", "--camps", "V:3:0"};
         },
         Mateix("capa.pnt", "capa.pnt")},
        {"bd4", "EstadistiquesOverALinkToTheTable",
         [](const fs::path& d) {
             CapaPunts(d);
             Enllac(d, "capa.dbf", "e.csv");
             return V{"estadistiques", P(d / "capaT.rel"), P(d / "e.csv"), "csv", "--grups", "G", "--camps", "V:3:0"};
         },
         Mateix("capa.dbf", "e.csv")},
        {"bd4", "PaletaEscriuOverItsInput",
         [](const fs::path& d) {
             Desa(d / "p.p25", "0 255 0 0\r\n1 0 128 0\r\n");
             return V{"paleta-escriu", P(d / "p.p25"), P(d) + "/./p.p25", "--flags", "1"};
         },
         Mateix("p.p25", "p.p25")},
        {"bd4", "PaletaEscriuOverALinkToItsInput",
         [](const fs::path& d) {
             Desa(d / "p.p25", "0 255 0 0\r\n1 0 128 0\r\n");
             Enllac(d, "p.p25", "p.dbf");
             return V{"paleta-escriu", P(d / "p.p25"), P(d / "p.dbf"), "--flags", "1"};
         },
         Mateix("p.p25", "p.dbf")},
        // bandes: the REL read, and the band files it describes or is given.
        {"bandes", "ReescriuRelOverItself",
         [](const fs::path& d) {
             Raster(d);
             return V{"reescriu-rel", P(d / "aI.rel"), P(d / "aI.rel")};
         },
         Mateix("aI.rel", "aI.rel")},
        {"bandes", "ReescriuRelOverItsBandFile",
         [](const fs::path& d) {
             Raster(d);
             return V{"reescriu-rel", P(d / "aI.rel"), P(d) + "/./a.img"};
         },
         Mateix("a.img", "a.img")},
        {"bandes", "ReescriuRelOverALinkToItself",
         [](const fs::path& d) {
             Raster(d);
             Enllac(d, "aI.rel", "nouI.rel");
             return V{"reescriu-rel", P(d / "aI.rel"), P(d / "nouI.rel")};
         },
         Mateix("aI.rel", "nouI.rel")},
        {"bandes", "MultibandaOverABandFile",
         [](const fs::path& d) {
             Raster(d);
             return V{"multibanda", P(d / "a.img"), "2", P(d / "a.img")};
         },
         Mateix("a.img", "a.img")},
        {"bandes", "AfegeixItselfAsABand",
         [](const fs::path& d) {
             Raster(d);
             return V{"afegeix", P(d / "aI.rel"), P(d) + "/./aI.rel"};
         },
         Mateix("aI.rel", "aI.rel")},
        {"bandes", "EmancipaItselfAsABand",
         [](const fs::path& d) {
             Raster(d);
             Enllac(d, "aI.rel", "b.img");
             return V{"emancipa", P(d / "aI.rel"), P(d / "b.img")};
         },
         Mateix("b.img", "aI.rel")},
        // An output that is a companion of an input: a.img and a.gif share
        // aI.rel; an image's world file named as the source; a table of the
        // statistics in the layer's folder.
        {"remostreja", "CanviaMidaToAGifOverTheSourcesRel",
         [](const fs::path& d) {
             Raster(d);
             return V{"canvia-mida", P(d / "a.img"), P(d / "a.gif"), "2"};
         },
         Mateix("aI.rel", "aI.rel", "a.img", "a.gif")},
        {"metadades", "CopiaToAGifOverTheSourcesRel",
         [](const fs::path& d) {
             Raster(d);
             return V{"copia", P(d / "a.img"), P(d / "a.gif")};
         },
         Mateix("aI.rel", "aI.rel", "a.img", "a.gif")},
        {"remostreja", "OverTheSourcesRel",
         [](const fs::path& d) {
             Raster(d);
             return V{P(d / "a.img"), P(d / "aI.rel")};
         },
         Mateix("aI.rel", "aI.rel", "a.img", "")},
        {"remostreja", "CanviaMidaOverTheSourcesRel",
         [](const fs::path& d) {
             Raster(d);
             return V{"canvia-mida", P(d / "a.img"), P(d / "aI.rel"), "2"};
         },
         Mateix("aI.rel", "aI.rel", "a.img", "")},
        {"remostreja", "OverATableTheSourcesRelNames",
         [](const fs::path& d) {
             Raster(d);
             Desa(d / "aI.rel", LlegeixBytes(d / "aI.rel") + "[TAULA_CAT]\r\nNomFitxer=cat.dbf\r\n");
             Desa(d / "cat.dbf", "the categories");
             return V{P(d / "a.img"), P(d / "cat.dbf")};
         },
         Mateix("cat.dbf", "cat.dbf", "a.img", "")},
        // The platform finds the existing file whatever the case of its name.
        {"remostreja", "CanviaMidaOverTheSourcesRelInOtherCase",
         [](const fs::path& d) {
             Raster(d);
             return V{"canvia-mida", P(d / "a.img"), P(d / "AI.REL"), "2"};
         },
         Mateix("aI.rel", "AI.REL", "a.img", "")},
        {"converteix_raster", "AJpegOverTheSourcesRel",
         [](const fs::path& d) {
             Raster(d);
             return V{"a-jpeg", P(d / "aI.rel"), P(d / "a.img")};
         },
         Mateix("aI.rel", "aI.rel", "a.img", "")},
        {"raster_img", "RecodificaOverTheSourcesRel",
         [](const fs::path& d) {
             Raster(d);
             return V{"recodifica", P(d / "a.img"), P(d / "aI.rel"), "2", "2", "1", "2"};
         },
         Mateix("aI.rel", "aI.rel", "a.img", "")},
        {"converteix_raster", "BandaAGifWithAWorldFileOverTheSource",
         [](const fs::path& d) {
             Raster(d);
             return V{"banda-a-gif", P(d / "a.gif"), P(d / "a.img"), "--mon", "img", "--flags", "0x10"};
         },
         Mateix("a.img", "a.img", "", "a.gif")},
        {"converteix_raster", "AJpegWithAWorldFileOverTheSource",
         [](const fs::path& d) {
             Raster(d);
             return V{"a-jpeg", P(d / "a.jpg"), P(d / "a.img"), "--mon", "img", "--flags", "0x10"};
         },
         Mateix("a.img", "a.img", "", "a.jpg")},
        {"bd4", "EstadistiquesTablesOverTheLayersTable",
         [](const fs::path& d) {
             CapaPuntsTaulaG(d);
             return V{"estadistiques", P(d / "capaT.rel"), P(d), "dbf", "--grups", "G", "--camps", "V:3:0"};
         },
         Mateix("G.dbf", "G.dbf", "", ".")},
        // raster_img recodifica SRC DST.
        {"raster_img", "RecodificaOverItsSource",
         [](const fs::path& d) {
             Desa(d / "a.img", "\x01\x02\x03\x04");
             return V{"recodifica", P(d / "a.img"), P(d / "a.img"), "2", "2", "1", "2"};
         },
         Mateix("a.img", "a.img")},
        {"raster_img", "RecodificaOverItsSourceByAnotherName",
         [](const fs::path& d) {
             Desa(d / "a.img", "\x01\x02\x03\x04");
             return V{"recodifica", P(d / "a.img"), P(d) + "/./a.img", "2", "2", "1", "2"};
         },
         Mateix("a.img", "a.img")},
        {"raster_img", "RecodificaOverAHardLinkToItsSource",
         [](const fs::path& d) {
             Desa(d / "a.img", "\x01\x02\x03\x04");
             fs::create_hard_link(d / "a.img", d / "b.img");
             return V{"recodifica", P(d / "a.img"), P(d / "b.img"), "2", "2", "1", "2"};
         },
         Mateix("a.img", "b.img")},
        // topologia: the files a command writes beside a layer's, each a link
        // to what it reads.
        {"topologia", "TaulaArcsOverALinkToTheArcs",
         [](const fs::path& d) {
             Arcs(d);
             Enllac(d, "x.arc", "xA.dbf");
             return V{"taula-arcs", P(d / "x")};
         },
         Mateix("x.arc", "xA.dbf")},
        {"topologia", "ConstrueixNodesOverALinkToTheArcs",
         [](const fs::path& d) {
             Arcs(d);
             Enllac(d, "x.arc", "x.nod");
             return V{"construeix-nodes", P(d / "x")};
         },
         Mateix("x.arc", "x.nod")},
        {"topologia", "TaulaNodesOverALinkToTheNodes",
         [](const fs::path& d) {
             Desa(d / "x.nod", CapcaleraTopologia("NOD"));
             Enllac(d, "x.nod", "xN.rel");
             return V{"taula-nodes", P(d / "x")};
         },
         Mateix("x.nod", "xN.rel")},
        {"topologia", "IndexOverALinkToTheList",
         [](const fs::path& d) {
             Arcs(d);
             Desa(d / "l.txt", "x.arc\r\n");
             Enllac(d, "l.txt", "l.tx{");
             return V{"index", P(d / "l.txt"), "--crea"};
         },
         Mateix("l.txt", "l.tx{")},
        // edita_dbf: the table layer refuses these itself (its own message).
        {"edita_dbf", "ExtreuOverItsTable",
         [](const fs::path& d) {
             Taula(d);
             return V{"extreu", P(d / "t.dbf"), P(d / "t.dbf"), "0"};
         },
         "Tables {d}/t.dbf and {d}/t.dbf cannot be equal.\n"},
        {"edita_dbf", "OrdenaOverALinkToItsTable",
         [](const fs::path& d) {
             Taula(d);
             Enllac(d, "t.dbf", "o.dbf");
             return V{"ordena", P(d / "t.dbf"), "0", "--sortida", P(d / "o.dbf")};
         },
         "Tables {d}/t.dbf and {d}/o.dbf cannot be equal.\nUse the overwrite option.\n"},
        {"edita_dbf", "TesaureOverItsTableByAnotherName",
         [](const fs::path& d) {
             Taula(d);
             return V{"tesaure", P(d / "t.dbf"), "NOM", P(d) + "/./t.dbf"};
         },
         "Tables {d}/t.dbf and {d}/t.dbf cannot be equal.\n"},
        // The catalogue tool's source in its output folder under the output's name.
        {"genera_cataleg_sr", "ACopyOverALinkToItsSource",
         [](const fs::path& d) {
             Desa(d / "ellip.txt", "a\n");
             Enllac(d, "ellip.txt", "o_ellip.txt");
             return V{P(d), P(d / "ellip.txt")};
         },
         Mateix("ellip.txt", "o_ellip.txt")},
        // The metadata tool's copy of a layer, or a folder of them, onto itself.
        {"metadades", "CopiaOfALayerOntoItself",
         [](const fs::path& d) {
             Desa(d / "a.rel", "[VERSIO]\nVers=4\n");
             return V{"copia", P(d / "a.rel"), P(d) + "/./a.rel"};
         },
         Mateix("a.rel", "a.rel")},
        {"metadades", "CopiaOfAFolderOntoALinkToIt",
         [](const fs::path& d) {
             fs::create_directories(d / "f");
             Desa(d / "f" / "a.rel", "[VERSIO]\nVers=4\n");
             Enllac(d, "f", "g");
             return V{"copia", P(d / "f"), P(d / "g")};
         },
         "{d}/f and {d}/g files are the same file.\n"},
        // The packer's output inside the folder it packs, or named among its files.
        {"empaqueta_vxz", "PacksTheFolderHoldingItsPackage",
         [](const fs::path& d) {
             fs::create_directories(d / "pk");
             Desa(d / "pk" / "a.txt", "a");
             Desa(d / "pk" / "p.vxz", "old package");
             return V{P(d / "pk" / "p.vxz"), P(d / "pk")};
         },
         "empaqueta_vxz: {d}/pk/p.vxz is the package being written ({d}/pk/p.vxz): it cannot be packed into itself\n"},
        {"empaqueta_vxz", "PacksALinkToItsPackage",
         [](const fs::path& d) {
             Desa(d / "p.vxz", "old package");
             Enllac(d, "p.vxz", "l.vxz");
             return V{P(d / "p.vxz"), P(d / "l.vxz")};
         },
         "empaqueta_vxz: {d}/l.vxz is the package being written ({d}/p.vxz): it cannot be packed into itself\n"},
        {"edita_dbf", "FusionaIntoALinkToItself",
         [](const fs::path& d) {
             Taula(d);
             Enllac(d, "t.dbf", "f.dbf");
             return V{"fusiona", P(d / "t.dbf"), P(d / "f.dbf")};
         },
         "Tables {d}/t.dbf and {d}/f.dbf cannot be equal.\n"},
    };
    return casos;
}

class ProvaEinesMateixFitxerA5 : public SistemaProva, public ::testing::WithParamInterface<CasMateixFitxer> {};

std::string NomCas(const std::string& eina, const std::string& cas) { return eina + "_" + cas; }

}  // namespace

TEST_P(ProvaEinesEscapaA5, NoControlCharacterReachesTheTerminal)
{
    const CasEscapa& c = GetParam();
    if (!c.requereix.empty())
        REQUEREIX(TeEina(c.requereix), c.requereix + " is missing");
    const fs::path carpeta = Arrel() / "cas";
    fs::create_directories(carpeta);
    std::vector<std::string> arguments = c.prepara(carpeta);
    ASSERT_FALSE(HasFatalFailure());
    arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + c.eina);
    const ResultatOrdre r = ExecutaOrdre(arguments, c.entrada);
    EXPECT_EQ(r.codi, c.codi) << r.errors;
    EXPECT_EQ(PrimerControlCru(r.sortida), std::string::npos) << r.sortida;
    EXPECT_EQ(PrimerControlCru(r.errors), std::string::npos) << r.errors;
    const std::string sortida = AmbCarpeta(c.sortida, carpeta.string());
    const std::string errors = AmbCarpeta(c.errors, carpeta.string());
    EXPECT_NE(r.sortida.find(sortida), std::string::npos) << r.sortida;
    EXPECT_NE(r.errors.find(errors), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(EinesEscapaA5, ProvaEinesEscapaA5, ::testing::ValuesIn(CasosEscapa()),
                         [](const ::testing::TestParamInfo<CasEscapa>& i) { return NomCas(i.param.eina, i.param.cas); });

TEST_P(ProvaEinesMateixFitxerA5, RefusedNamingBothAndNothingChanges)
{
    const CasMateixFitxer& c = GetParam();
    const fs::path carpeta = Arrel() / "cas";
    fs::create_directories(carpeta);
    std::vector<std::string> arguments = c.prepara(carpeta);
    ASSERT_FALSE(HasFatalFailure());
    arguments.insert(arguments.begin(), DirectoriBinaris() + "/" + c.eina);
    const auto abans = InstantaniaCarpeta(carpeta);
    const ResultatOrdre r = ExecutaOrdre(arguments);
    EXPECT_EQ(r.codi, 1) << r.errors;
    EXPECT_EQ(r.errors, AmbCarpeta(c.errors, carpeta.string()));
    EXPECT_EQ(r.sortida, "");
    EXPECT_EQ(InstantaniaCarpeta(carpeta), abans);
}

INSTANTIATE_TEST_SUITE_P(EinesMateixFitxerA5, ProvaEinesMateixFitxerA5, ::testing::ValuesIn(CasosMateixFitxer()),
                         [](const ::testing::TestParamInfo<CasMateixFitxer>& i) {
                             return NomCas(i.param.eina, i.param.cas);
                         });
