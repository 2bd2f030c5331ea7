// Writes the seeds of the fuzz targets that are made in code: packages like
// those of the package tests, links, a registry file, bitmaps, catalogue
// pieces, tables, raster rows and images.
// Usage: genera_llavors OUTPUT_FOLDER BIN_FOLDER
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../imatges/imatges_fetes.h"
#include "capes_index.h"
#include "dbf/f_dbf.h"
#include "docrel/docdvc.h"
#include "geometry/env.h"
#include "geometry/libtop.h"
#include "imatges/jpeg_vx.h"
#include "imatges/png_vx.h"
#include "paquet_escriptor.h"
#include "plataforma/enllacos.h"
#include "plataforma/noms.h"
#include "plataforma/registre_plataforma.h"
#include "raster/dudode.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

// Set once by main from the first argument, before a generator runs. Seeds go into one subfolder
// per fuzz target below it, and its "sistema" subfolder holds the scratch files, which main
// deletes at the end.
fs::path sortida;

// The stream is a temporary, so the file is flushed and closed when the statement ends;
// ImatgesConversio and Envolupants depend on that when they read back seeds written earlier in the
// same run. A seed of the same name is replaced, so names must differ within a target.
void Escriu(const std::string& objectiu, const std::string& nom, const std::string& bytes)
{
    fs::create_directories(sortida / objectiu);
    std::ofstream(sortida / objectiu / nom, std::ios::binary) << bytes;
}

// Gives an empty string when the file cannot be opened, and several callers use that as their test
// for a missing source: CatalegSR, Cataleg, ImatgesConversio and Envolupants skip the seed then.
// The binary mode keeps NUL and CR bytes as they are.
std::string Llegeix(const fs::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The date and time are constants rather than the clock, so that the same arguments give the same
// entry on each run and the seeds do not change between builds.
EntradaEscriptura Entrada(const std::string& cami, const std::string& dades, uint8_t metode, uint8_t tipus)
{
    EntradaEscriptura e;
    e.cami = cami;
    e.dades = dades;
    e.metode = metode;
    e.tipus = tipus;
    e.data = 20071102;
    e.hora = 10;
    e.minut = 11;
    e.segon2 = 5;
    return e;
}

// Builds four general packages for the three package targets, then two map packages for
// fuzz_vxz_entrades alone. Each variant starts as a copy of an earlier package, so a change to
// "base" reaches the variants made from it, while a change to a variant stays in it.
void Paquets()
{
    PaquetEscriptura base;
    base.entrades.push_back(Entrada("a.txt", "first file", 8, 1));
    base.entrades.push_back(Entrada("sub\\b.txt", std::string(500, 'b'), 0, 1));
    std::vector<PaquetEscriptura> paquets{base};

    // Ends with six entries: the two of the base and four whose paths are awkward to place. One is
    // absolute, one goes through "enllac", the name of the link that the extraction targets create
    // in the destination, one repeats the bare name d.txt, and one climbs with "..".
    PaquetEscriptura complet = base;
    complet.versio_major = 4;
    complet.versio_menor = 1;
    complet.descripcio = "desc";
    // The byte \xE0 stands alone and so is not valid UTF-8, which puts a single-byte accented text
    // in the package. The escape ends at the "p" because that is not a hexadecimal digit; a letter
    // from a to f there would be taken into it.
    complet.variables = {{"DADES", "Carpeta de dades", {"c:\\dades", "d:\\m\xE0pes"}}, {"PROG", "", {}}};
    complet.parells = std::vector<std::pair<std::string, std::string>>{{"clau", "valor"}, {"k2", ""}};
    complet.entrades.push_back(Entrada("C:\\proj\\m\\c.vxm", "[VISTA_GENERAL]\nMinX=1\n", 0, 2));
    complet.entrades.push_back(Entrada("enllac\\d.txt", "through the link", 8, 4));
    complet.entrades.push_back(Entrada("x\\d.txt", "same bare name", 8, 4));
    complet.entrades.push_back(Entrada("..\\fora.txt", "climbs", 0, 0));
    // back() is the entry pushed just before, "..\fora.txt". A push placed between would move the
    // opaque block and the extra text to another entry.
    complet.entrades.back().bloc_opac = "opac";
    complet.entrades.back().text_extra = "extra";
    paquets.push_back(complet);

    // Differs from the base in the spelling of the signature, the version pair and the type of its
    // first entry, so that a reader's branches on those values are reached with otherwise ordinary
    // contents.
    PaquetEscriptura etiqueta = base;
    etiqueta.etiqueta = "VXz";
    etiqueta.versio_major = 4;
    etiqueta.versio_menor = 2;
    etiqueta.entrades[0].tipus = 4;
    paquets.push_back(etiqueta);

    // A package with a root entry. fuzz_vxz_extraccio stops before its size and CRC comparison
    // when it finds one, because the paths inside the files are rewritten after extraction; this
    // seed leads it down that branch.
    PaquetEscriptura arrel = base;
    arrel.entrades[0].arrel = 1;
    arrel.entrades[0].cami = "C:\\proj\\mapa.vxm";
    paquets.push_back(arrel);

    // The package bytes go in unprefixed, since these three targets take their whole input as the
    // package. The index in the name follows the order of the pushes: 0 base, 1 complete, 2 other
    // signature, 3 root entry.
    for (size_t i = 0; i < paquets.size(); ++i) {
        const std::string bytes = EscriuPaquetVXZ(paquets[i]);
        Escriu("fuzz_vxz_lectura", "paquet" + std::to_string(i) + ".vxz", bytes);
        Escriu("fuzz_vxz_extraccio", "paquet" + std::to_string(i) + ".vxz", bytes);
        Escriu("fuzz_vxz_entrades", "paquet" + std::to_string(i) + ".vxz", bytes);
    }

    // Map packages: a root map with its whole view, and one that lacks part
    // of it, measured by its vector layer (documented beside it) and raster
    // (described by its REL); its table of paths re-pointed.
    PaquetEscriptura vista;
    // A single root map that gives its four bounds, so its extent can be known from the map itself
    // without a layer.
    vista.versio_major = 4;
    vista.versio_menor = 1;
    vista.entrades.push_back(
        Entrada("proj\\mapa.vxm", "[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=9\r\nMinY=2\r\nMaxY=8\r\n", 8, 1));
    vista.entrades.back().arrel = 1;
    Escriu("fuzz_vxz_entrades", "vista.vxz", EscriuPaquetVXZ(vista));
    // Copied from "vista", so entry 0 keeps its path and its root mark; the next line replaces its
    // text with a map that gives just MinX and names two layers. The companions pushed below must
    // keep the base names v and r, which is how they go with v.vec and r.img.
    PaquetEscriptura capes = vista;
    capes.entrades[0].dades = "[VISTA_GENERAL]\r\nMinX=1\r\n[VECTOR_1]\r\nFitxer=v.vec\r\n[RASTER_1]\r\nFitxer=r.img\r\n";
    capes.entrades.push_back(Entrada("proj\\v.dvc", fuzz::DocumentacioVector(0, 10, 20, 40), 0, 1));
    capes.entrades.push_back(Entrada("proj\\rI.rel",
                                     "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[EXTENT]\r\nMinX=-5\r\n"
                                     "MaxX=5\r\nMinY=-5\r\nMaxY=5\r\n",
                                     8, 1));
    capes.entrades.push_back(Entrada("proj\\r.img", std::string(16, '\1'), 0, 1));
    // Field widths 3 and 20 make records of 23 characters, so the padding inside the strings
    // counts: "C:\proj\v.vec" has 13 characters and takes 7 spaces. The first path is absolute and
    // the second a bare name, two cases for the re-pointing.
    capes.entrades.push_back(Entrada("proj\\t.dbf",
                                     fuzz::BytesTaulaDBF({{"ID", 'N', 3}, {"F", 'C', 20}},
                                                         {"  1C:\\proj\\v.vec       ", "  2r.img               "}),
                                     8, 2));
    Escriu("fuzz_vxz_entrades", "capes.vxz", EscriuPaquetVXZ(capes));
}

// The links are made by the platform's own writers and then read back as seeds, so they have the
// form the program itself saves. "C:\" leads into the folder named by ORVALIS_SISTEMA, which main
// must have set before; NomProgramaALinux gives the real path to read.
void Enllacos()
{
    EnllacShell e;
    // A refused target path ends the function, so neither the shell link nor the Internet link is
    // written.
    if (PosaCamiEnllac(e, "C:\\Orvalis\\Orvalis.exe") != 0)
        return;
    PosaArgumentsEnllac(e, "/DT=\"c:\\dades\"");
    PosaDirectoriTreballEnllac(e, "C:\\Orvalis\\Config");
    PosaDescripcioEnllac(e, "Orvalis");
    PosaIconaEnllac(e, "C:\\Orvalis\\Orvalis.exe", 1);
    PosaMostraEnllac(e, MOSTRA_MAXIMITZADA);
    // Read back after a successful save alone; otherwise an empty or stale file could become a
    // seed.
    if (DesaEnllac(e, "C:\\a.lnk") == 0)
        Escriu("fuzz_enllacos", "a.lnk", Llegeix(NomProgramaALinux("C:\\a.lnk")));
    // The second link kind has its own structure and its own functions, so nothing set in the
    // shell link above carries over to it.
    EnllacInternet u;
    PosaUrlEnllacInternet(u, "http://www.example.com/orvalis");
    PosaIconaEnllacInternet(u, "C:\\Orvalis\\web.ico", 0);
    if (DesaEnllacInternet(u, "C:\\a.url") == 0)
        Escriu("fuzz_enllacos", "a.url", Llegeix(NomProgramaALinux("C:\\a.url")));
}

// Fills two keys through the registry functions and takes the file in which they are stored as the
// seed. The keys together hold text, a list of texts, a number and raw bytes, so one seed has a
// value of each of these kinds.
void Registre()
{
    ClauRegistre clau;
    if (CreaClauRegistre(HKEY_CLASSES_ROOT, ".vxm", clau) != ERROR_SUCCESS)
        return;
    EscriuValorRegistre(clau, "", ValorCadenaRegistre("Orvalis.Mapa"));
    EscriuValorRegistre(clau, "Content Type", ValorCadenaRegistre("text/plain"));
    // The explicit length 4 keeps both NUL bytes (a, NUL, b, NUL). Built from the literal alone,
    // the string would stop at the first NUL and hold just "a".
    EscriuValorRegistre(clau, "Llista", ValorCadenaRegistre(std::string("a\0b\0", 4), REG_MULTI_SZ));
    // The same handle variable is used for the second key, so the first has to be closed before it
    // is overwritten.
    TancaClauRegistre(clau);
    if (CreaClauRegistre(HKEY_CURRENT_USER, "Software\\Explorer\\Advanced", clau) != ERROR_SUCCESS)
        return;
    EscriuValorRegistre(clau, "HideFileExt", ValorDwordRegistre(0));
    // Here too the length is needed: the first byte is NUL, so without the 4 the string would be
    // empty.
    EscriuValorRegistre(clau, "EditFlags", ValorBinariRegistre(std::string("\0\0\1\0", 4)));
    // A quote and a backslash in the name, a line break in the value and accented letters in both
    // make the stored text depend on how the writer escapes and encodes them.
    EscriuValorRegistre(clau, "Camí \"amb\" \\", ValorCadenaRegistre("línia\nnova"));
    TancaClauRegistre(clau);
    // The file is read after both keys are closed, so the seed holds the two of them.
    Escriu("fuzz_registre", "registre.reg", Llegeix(DonaFitxerRegistre()));
}

// Low byte first, whatever the order of the machine: 0x1234 is added as 34 12. The formats built
// here store their numbers this way.
void Afegeix16(std::string& s, uint16_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8); }
// Low byte first as well: 0x01020304 is added as 04 03 02 01. The shift binds tighter than the &,
// so each turn keeps the lowest byte of the shifted value. Negative numbers come in through a cast
// and keep their two's complement bits.
void Afegeix32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A bitmap file of w x h pixels: the 14-byte file header, then the block.
std::string Bitmap(uint32_t capcalera, int w, int h, uint16_t bits)
{
    std::string bloc;
    // The header's length is also what selects its form. 12 has 16-bit sizes and 3-byte colours;
    // another value gets 32-bit sizes and 4-byte colours and is filled up to 40 bytes, so 12 and
    // 40 are the values for which the length written is true.
    Afegeix32(bloc, capcalera);
    if (capcalera == 12) {
        // Cast to 16 bits without a sign, so the old form takes sizes from 0 to 65535; a negative
        // height belongs with the longer header.
        Afegeix16(bloc, static_cast<uint16_t>(w));
        Afegeix16(bloc, static_cast<uint16_t>(h));
        Afegeix16(bloc, 1);
        Afegeix16(bloc, bits);
    } else {
        Afegeix32(bloc, static_cast<uint32_t>(w));
        // A negative height is stored as such; in a BMP it means that the rows run from top to
        // bottom. The 1-bit seeds use -2 for that.
        Afegeix32(bloc, static_cast<uint32_t>(h));
        Afegeix16(bloc, 1);
        Afegeix16(bloc, bits);
        // Six zero fields complete the 40 bytes: 4 + 4 + 4 + 2 + 2 + 24. In a BMP header zeros
        // here mean no compression and a palette of full length for the depth, which is what the
        // following lines write.
        for (int i = 0; i < 6; ++i)
            Afegeix32(bloc, 0);
    }
    // 1 bit gives 2 colours, 4 bits 16 and 8 bits 256; 24-bit pixels hold their own colour, so no
    // palette is written.
    const int colors = bits == 24 ? 0 : 1 << bits;
    for (int i = 0; i < colors; ++i)
        for (int c = 0; c < (capcalera == 12 ? 3 : 4); ++c)
            bloc += static_cast<char>(i * 37 + c);
    // BMP rows are padded to a multiple of 4 bytes. Five pixels of 8 bits: (40 + 31) / 32 = 2,
    // times 4 = 8 bytes. Nine pixels of 1 bit: 40 / 32 = 1, so 4 bytes. The integer division has
    // to come before the multiplication.
    const size_t fila = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
    // Taken while the block holds the header and the palette but no pixels; after the loop below
    // it would point to the end of the file. With the 40-byte header and 256 colours it is 14 + 40
    // + 1024 = 1078.
    const size_t bits_offset = 14 + bloc.size();
    // The count of rows is the height without its sign, so a top-down bitmap gets its pixels too.
    for (int y = 0; y < (h < 0 ? -h : h); ++y)
        for (size_t x = 0; x < fila; ++x)
            bloc += static_cast<char>(x * 7 + y);
    std::string fitxer = "BM";
    // The total includes the 14 bytes of the file header being built: "BM", this size, four
    // reserved bytes and the offset of the pixels, 2 + 4 + 4 + 4.
    Afegeix32(fitxer, static_cast<uint32_t>(14 + bloc.size()));
    Afegeix32(fitxer, 0);
    Afegeix32(fitxer, static_cast<uint32_t>(bits_offset));
    return fitxer + bloc;
}

void Bitmaps()
{
    // The last argument is the depth and the first the header form, so the calls cover both header
    // lengths, the palette depths, a top-down bitmap and one without a palette.
    Escriu("fuzz_dib", "8bits.bmp", Bitmap(40, 5, 3, 8));
    Escriu("fuzz_dib", "1bit.bmp", Bitmap(40, 9, -2, 1));
    Escriu("fuzz_dib", "4bits_antic.bmp", Bitmap(12, 3, 3, 4));
    Escriu("fuzz_dib", "24bits.bmp", Bitmap(40, 2, 2, 24));
    // The block alone, as the header check reads it.
    Escriu("fuzz_dib", "bloc.dib", Bitmap(40, 4, 2, 8).substr(14));
    // The row reader's (format byte 0): palette images of each depth.
    Escriu("fuzz_imatges", "8bits.bmp", std::string(1, '\0') + Bitmap(40, 5, 3, 8));
    Escriu("fuzz_imatges", "4bits_antic.bmp", std::string(1, '\0') + Bitmap(12, 3, 3, 4));
    Escriu("fuzz_imatges", "1bit_invertit.bmp", std::string(1, '\0') + Bitmap(40, 9, -2, 1));
}

// The suite's copy of the projection parameters: where (configuration
// folder 1, program folder 2, one folder for both 4, the other copy a day
// newer 8), the time in seconds, then the file.
std::string CopiaValPrj(uint8_t on, int64_t segons, const std::string& fitxer)
{
    std::string b(1, static_cast<char>(on));
    // 11644473600 is the number of seconds from the start of 1601 to the start of 1970, so a time
    // counted from 1970 becomes one counted from 1601. The smallest time passed below,
    // -11644473600, gives exactly 0; one below that would wrap round to a huge unsigned value.
    const uint64_t bits = static_cast<uint64_t>(segons + 11644473600);  // from 1601
    for (int i = 0; i < 8; ++i)
        b += static_cast<char>(bits >> (8 * i) & 0xFF);
    return b + fitxer;
}

// The first lines of the general catalogue: definitions, then messages.
// Tables: fields of every type, no records, and a header with bytes kept
// between the descriptors and the first record.
void Taules()
{
    // Records are given as one string with the fields run together: 4 + 8 + 8 + 1 = 21 characters
    // here. "   1Ter     20071102T" is 1, "Ter", the date and T. A missing space would move every
    // later field of the record.
    Escriu("fuzz_dbf", "rius.dbf",
           fuzz::BytesTaulaDBF({{"ID", 'N', 4}, {"NOM", 'C', 8}, {"DATA", 'D', 8}, {"SI", 'L', 1}},
                               {"   1Ter     20071102T", "  22Ebre    19991231F"}));
    Escriu("fuzz_dbf", "buida.dbf", fuzz::BytesTaulaDBF({{"CODI", 'C', 4}}, {}));
    std::string amb_forat = fuzz::BytesTaulaDBF({{"X", 'N', 3}}, {});
    // Byte 8 is the low byte of the header length in a DBF. It is raised by 4 to announce the gap,
    // and the users of this table add the four zero bytes themselves. Changing one byte is enough
    // because the header of a one-field table is shorter than 256 bytes.
    amb_forat[8] = static_cast<char>(amb_forat.size() + 4);
    Escriu("fuzz_dbf", "forat.dbf", amb_forat + std::string(4, '\0') + " 12");

    // The editor's: each table after the byte that chooses the edit (insert,
    // duplicate a field, merge) and where.
    const std::string rius =
        fuzz::BytesTaulaDBF({{"ID", 'N', 4}, {"NOM", 'C', 8}, {"DATA", 'D', 8}, {"SI", 'L', 1}},
                            {"   1Ter     20071102T", "  22Ebre    19991231F", "   3Segre   20200229?"});
    // The chooser goes into the name in decimal and into the input as a byte, so "rius9" begins
    // with byte 9. The same pattern names the other seeds made in such loops, where 0x81 appears
    // as 129.
    for (uint8_t tria : {0, 1, 2, 4, 5, 9})
        Escriu("fuzz_dbf_edicio", "rius" + std::to_string(tria), std::string(1, static_cast<char>(tria)) + rius);
    // A table with no records, so the edit has a structure to work on but no data to move.
    Escriu("fuzz_dbf_edicio", "buida", std::string(1, '\2') + fuzz::BytesTaulaDBF({{"CODI", 'C', 4}}, {}));
    Escriu("fuzz_dbf_edicio", "forat", std::string(1, '\0') + amb_forat + std::string(4, '\0') + " 12");
    // Field widths count bytes, not letters: the accented letter of the first record takes two, so
    // "L", that letter, a space, "a" and a space fill the 6.
    std::string utf8 = fuzz::BytesTaulaDBF({{"NOM", 'C', 6}}, {"L\xC3\xA0 a ", "\xE2\x82\xAC    "});
    // Byte 29 of a DBF header holds the mark of the text encoding. It is set before the loop and
    // before the fuzz_reescriu_dbf seed further down, so that both get the marked table.
    utf8[29] = static_cast<char>(0xF0);
    for (uint8_t tria : {0, 1, 2})
        Escriu("fuzz_dbf_edicio", "utf8_" + std::to_string(tria), std::string(1, static_cast<char>(tria)) + utf8);

    // The installer's widening: the field and the width, then the table.
    const std::string camins = fuzz::BytesTaulaDBF({{"ID", 'N', 4}, {"CAMI", 'C', 12}, {"SI", 'L', 1}},
                                                   {"   1c:\\dades\\a  T", "   2b.dbf       F"});
    // Field 1 is CAMI, 12 wide, and 0x40 asks for 64. The length 2 is given for these prefixes
    // because some begin with a NUL byte, which would otherwise end the string at once.
    Escriu("fuzz_reescriu_dbf", "camins", std::string("\1\x40", 2) + camins);
    // 0x0c is 12, the width CAMI already has, so this is the boundary at which nothing needs
    // widening.
    Escriu("fuzz_reescriu_dbf", "igual", std::string("\1\x0c", 2) + camins);
    // Field 0 is ID, a numeric field, so the request to widen falls on something that is not text.
    Escriu("fuzz_reescriu_dbf", "no_text", std::string("\0\x40", 2) + camins);
    Escriu("fuzz_reescriu_dbf", "buida", std::string("\0\xfe", 2) + fuzz::BytesTaulaDBF({{"CODI", 'C', 4}}, {}));
    Escriu("fuzz_reescriu_dbf", "forat", std::string("\0\x09", 2) + amb_forat + std::string(4, '\0') + " 12");
    Escriu("fuzz_reescriu_dbf", "utf8", std::string("\0\x20", 2) + utf8);

    // Fixes the file's contents so that the seeds below differ in just two things: where the
    // copies lie and how old they are.
    auto copia = [](uint8_t on, int64_t segons) { return CopiaValPrj(on, segons, "[UTM]\r\nID=1\r\n"); };
    // This seed and the next are one second apart, 1047427199 and 1047427200, and stand on the two
    // sides of a single instant; the later ones are placed an hour from the same instant.
    Escriu("fuzz_valprj_antic", "configuracio_vella", copia(1, 1047427199));
    Escriu("fuzz_valprj_antic", "configuracio_nova", copia(1, 1047427200));
    Escriu("fuzz_valprj_antic", "dues_programa_vell", copia(3, 1047427200 + 3600));
    // The place bits are added together: 11 is 1 + 2 + 8, a copy in both folders with the other
    // one a day newer, and the 6 of the next seed is 2 + 4, the program folder with one folder
    // serving for both.
    Escriu("fuzz_valprj_antic", "dues_configuracio_vella", copia(11, 1047427200 - 3600));
    Escriu("fuzz_valprj_antic", "una_carpeta", copia(6, 1000000000));
    Escriu("fuzz_valprj_antic", "abans_de_1970", copia(2, -86400));
    // Becomes 0 in the stored count from 1601, the lowest time the eight bytes can hold.
    Escriu("fuzz_valprj_antic", "any_1601", copia(1, -11644473600));
}

// Raster rows: the target's three bytes (type index, columns, rows), then
// rows written by the library, with the row index for the run-length forms.
void Rasters()
{
    // The first member is the type's number for the fuzz target and the second the library's own
    // code. They must name the same cell type, or the target would read the rows as something
    // other than what was written.
    struct Cas {
        uint8_t index;
        TipusCellaIMG tipus;
    };
    // One scratch file serves for all the types; opening it with "w+b" empties it each time, so no
    // bytes of a longer previous raster remain.
    const fs::path cami = sortida / "sistema" / "r.img";
    for (const Cas& c : {Cas{1, IMG_BYTE}, Cas{0, IMG_BIT}, Cas{6, IMG_BYTE_RLE}, Cas{7, IMG_INTEGER_RLE},
                         Cas{9, IMG_REAL_RLE}, Cas{10, IMG_DOUBLE_RLE}}) {
        const int32_t columnes = 9, files = 4;
        std::FILE* f = std::fopen(cami.c_str(), "w+b");
        if (!f)
            return;
        std::vector<int64_t> inicis;
        for (int32_t y = 0; y < files; ++y) {
            std::vector<double> fila(columnes);
            // Four equal cells start the row and give the run-length forms a run to pack; the rest
            // vary with the row. Row 0 continues with zeros, a second run, while row 1 continues
            // with 4, 0, 1, 2, 3.
            for (int32_t x = 0; x < columnes; ++x)
                fila[static_cast<size_t>(x)] = x < 4 ? 7 : (x * y) % 5;
            // The start has to be noted before the row is written. Run-length rows differ in
            // length, so their positions cannot be worked out from the number of columns.
            inicis.push_back(std::ftell(f));
            EscriuFilaIMGDouble(f, fila.data(), 1, columnes, c.tipus, 2);
        }
        // The index goes after the last row, where the file position now is. The plain types have
        // rows of fixed length and get none.
        if (EsTipusCellaRLE(c.tipus))
            EscriuIndexFilesIMG(f, files, inicis.data());
        std::fclose(f);
        // Sizes are stored less one, so that a byte of 0 can stand for one column or row: 9
        // columns become 8 and 4 rows become 3. The braces make a string of exactly these three
        // characters.
        const std::string prefix{static_cast<char>(c.index), static_cast<char>(columnes - 1),
                                 static_cast<char>(files - 1)};
        Escriu("fuzz_files_img", "tipus" + std::to_string(c.tipus), prefix + Llegeix(cami));
    }
}

// Images of 5 x 3 pixels written by the suite's writers, each after the
// target's format byte (0 BMP, 1 GIF, 2 PNG, 3 JPEG).
void Imatges()
{
    const unsigned w = 5, h = 3;
    uint8_t plans[3][w];
    PlansFila p;
    for (int i = 0; i < 3; ++i) {
        // The largest sum is 40 * 4 + 80 * 2 = 320, which the cast brings round to 64; the planes
        // therefore differ from each other and stay within a byte.
        for (unsigned x = 0; x < w; ++x)
            plans[i][x] = static_cast<uint8_t>(40 * x + 80 * i);
        // The planes are passed as pointers into the local array, so it has to live as long as the
        // writers that use "p", down to the JPEG loop at the end.
        p.Pla[i] = plans[i];
    }
    const fs::path cami = sortida / "sistema" / "imatge";
    const std::string nom = cami.string();
    // Reads the scratch file from disk, so it must be called after std::fclose; before that, part
    // of the image could still be in the stream's buffer.
    auto Desa = [&](char format, const std::string& llavor) {
        Escriu("fuzz_imatges", llavor, std::string(1, format) + Llegeix(cami));
    };
    if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
        EscriptorFilesBMP* e = ObreEscriptorFilesBMP(f, nom, w, h);
        // When the writer could not be opened, "e" is null and the loop does not run. Every row
        // gets the same planes, which is enough for a small valid image.
        for (unsigned y = 0; e && y < h; ++y)
            EscriuFilaBMP(e, p);
        if (e)
            TancaEscriptorFilesBMP(e);
        // The writer is closed first, because it may still have to write to the stream; the stream
        // itself stays with this function, which closes it afterwards.
        std::fclose(f);
        Desa(0, "imatge.bmp");
    }
    if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
        PaletaRGBPropia paleta;
        // The palette keeps its three components in blocks of 256, at 0, 256 and 512. Writing one
        // value to all three gives greys from 0 to 224 in steps of 32.
        for (int i = 0; i < 8; ++i)
            paleta.Colors[i] = paleta.Colors[256 + i] = paleta.Colors[512 + i] = static_cast<uint8_t>(32 * i);
        // The indices stay below 8, the number of colours filled in above. A palette image has one
        // value a pixel, so just plane 0 is set.
        uint8_t index[w] = {0, 1, 2, 3, 7};
        PlansFila pi;
        pi.Pla[0] = index;
        EscriptorFilesGIF* e = ObreEscriptorFilesGIF(f, nom, paleta.Paleta, 8, 1, 7, w, h);
        for (unsigned y = 0; e && y < h; ++y)
            EscriuFilaGIF(e, pi);
        if (e)
            TancaEscriptorFilesGIF(e);
        std::fclose(f);
        Desa(1, "imatge.gif");
    }
    if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
        EscriptorFilesPNG* e = ObreEscriptorFilesPNG(f);
        if (e && EscriuCapcaleraPNG(e, w, h) == 0) {
            uint8_t fila[4 * w];
            // Four bytes a pixel for 5 pixels make 20 bytes, and the largest value, 13 * 19 = 247,
            // still fits in a byte.
            for (unsigned x = 0; x < 4 * w; ++x)
                fila[x] = static_cast<uint8_t>(13 * x);
            for (unsigned y = 0; y < h; ++y)
                EscriuFilaPNG(e, fila);
            TancaEscriptorFilesPNG(e);
        } else if (e) {
            // An abandoned writer takes the stream with it, so the pointer is cleared and the test
            // below does not close it a second time. After a normal end the stream is still this
            // function's to close.
            AbandonaEscriptorFilesPNG(e);
            f = nullptr;
        }
        if (f)
            std::fclose(f);
        Desa(2, "imatge.png");
    }
    // One component writes a grey image and three a colour one. The names imatge1.jpg and
    // imatge3.jpg are looked up later by ImatgesConversio, and the second by Envolupants too, so
    // they cannot be changed here alone.
    for (int components : {1, 3})
        if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
            EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, nom, components, 75, w, h);
            for (unsigned y = 0; e && y < h; ++y)
                EscriuFilaJPEG(e, p);
            if (e)
                TancaEscriptorFilesJPEG(e);
            std::fclose(f);
            Desa(3, "imatge" + std::to_string(components) + ".jpg");
        }
}

// JPEG 2000 codestreams of empty packets after the target's byte (0 a bare
// codestream, 1 JP2 boxes): one band, tiled colour bands, a JP2 file.
void Imatges2000()
{
    Escriu("fuzz_jp2", "gris.j2c", std::string(1, '\0') + CodiJ2K(8, 6, 8, 6, 1));
    // 9 x 7 pixels in tiles of 4 x 4 need 3 x 2 tiles, and those at the right and bottom edges are
    // partly outside the image, a case the single-tile seed above does not have.
    Escriu("fuzz_jp2", "rajoles.j2c", std::string(1, '\0') + CodiJ2K(9, 7, 4, 4, 3));
    // The prefix can be a plain literal because its byte is not NUL; a prefix of 0 has to be built
    // with a length, as in the lines above.
    Escriu("fuzz_jp2", "caixes.jp2", "\1" + EnJP2(CodiJ2K(16, 8, 16, 8, 1), 16, 8, 1));
}

// Category tables (a key and texts, a repeated key, two text columns), and a
// table of paths for the rewriting after extraction (after its kind byte 2).
void TaulesCategories()
{
    // Key 2 occurs twice, with Forest and with Prat, and key 99 has a blank text, so the reader
    // has to settle both a repeated category and an empty one.
    Escriu("fuzz_categories_banda", "categories.dbf",
           fuzz::BytesTaulaDBF({{"VALUE", 'N', 2}, {"CATEGORY", 'C', 8}},
                               {" 0Water   ", " 2Forest  ", " 2Prat    ", "99        "}));
    Escriu("fuzz_categories_banda", "dues_columnes.dbf",
           fuzz::BytesTaulaDBF({{"ID", 'N', 3}, {"NOM", 'C', 5}, {"ALTRE", 'C', 4}}, {"  1Ter  riu ", "  3Ebre delt"}));
    // Records are 3 + 20 + 20 = 43 characters. Between them they have the same marked path in both
    // text fields, a text without the mark beside an absolute path, and a record whose texts are
    // blank.
    Escriu("fuzz_reescriu_camins", "taula",
           "\2" + fuzz::BytesTaulaDBF({{"ID", 'N', 3}, {"F", 'C', 20}, {"G", 'C', 20}},
                                      {"  1*long.pnt           *long.pnt           ",
                                       "  2plain               *C:\\old\\page.htm    ",
                                       "  3                                        "}));
}

// Two parts of one input: the first's length in 16 bits, then both.
std::string Parts(const std::string& a, const std::string& b)
{
    // "abc" and "de" give 03 00 followed by abcde. The second part runs to the end of the input
    // and has no length of its own, so calls can be nested to join more than two. The first part
    // must stay below 65536 bytes, or its length would not fit in the 16 bits.
    std::string s;
    Afegeix16(s, static_cast<uint16_t>(a.size()));
    return s + a + b;
}

// A raster band's REL (one band "b" in f.img) and its rows.
std::string RELRaster(const std::string& tipus, int columnes, int files, const std::string& extra)
{
    // Cells measure 10 units from the corner (1000, 2000): 6 columns and 5 rows give X 1000 to
    // 1060 and Y 1950 to 2000. The extra text comes last, so plain keys in it fall in the band's
    // section, while a text for another section must bring its own heading. The type named must be
    // that of the rows stored beside it.
    return "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=" +
           std::to_string(columnes) + "\r\nrows=" + std::to_string(files) +
           "\r\n[EXTENT]\r\nMinX=1000\r\nMaxX=" + std::to_string(1000 + 10 * columnes) + "\r\nMinY=" +
           std::to_string(2000 - 10 * files) + "\r\nMaxY=2000\r\n[ATTRIBUTE_DATA]\r\nIndexsNomsCamps=1\r\n"
           "NomCamp_1=b\r\n[ATTRIBUTE_DATA:b]\r\nNomFitxer=f.img\r\nTipusCompressio=" + tipus +
           "\r\nmin=0\r\nmax=200\r\n" + extra;
}

void RastersDescrits()
{
    // The type appears twice, as the REL spells it and as the library's code for writing the rows;
    // the two must agree for the description to match the data. The options are the first byte of
    // the seed.
    struct Cas {
        const char* tipus;
        TipusCellaIMG codi;
        const char* extra;
        uint8_t opcions;
    };
    const fs::path cami = sortida / "sistema" / "f.img";
    int k = 0;
    for (const Cas& c : {Cas{"byte", IMG_BYTE, "", 0x01}, Cas{"integer-RLE", IMG_INTEGER_RLE, "NODATA=7\r\n", 0x08},
                         Cas{"real", IMG_REAL, "NODATA=-1\r\nNODATADef=none\r\n", 0x22},
                         Cas{"byte-RLE", IMG_BYTE_RLE, "NODATA=255\r\n", 0x53}}) {
        const int columnes = 6, files = 5;
        std::FILE* f = std::fopen(cami.c_str(), "w+b");
        if (!f)
            return;
        std::vector<int64_t> inicis;
        for (int y = 0; y < files; ++y) {
            std::vector<double> fila(columnes);
            // The diagonal holds 7, which the integer-RLE case declares as NODATA, so that raster
            // has a missing cell in each row. The highest value is 5 * 4 * 9 = 180, inside the
            // range 0 to 200 that RELRaster declares, and neither -1 nor 255 occurs in the rows.
            for (int x = 0; x < columnes; ++x)
                fila[static_cast<size_t>(x)] = x == y ? 7 : (x < 3 ? 20 : x * y * 9);
            inicis.push_back(std::ftell(f));
            EscriuFilaIMGDouble(f, fila.data(), 1, columnes, c.codi, 1);
        }
        if (EsTipusCellaRLE(c.codi))
            EscriuIndexFilesIMG(f, files, inicis.data());
        std::fclose(f);
        // The order is the options byte, then the length of the REL, the REL and the raster's
        // bytes. The raster is read here, after the stream was closed.
        Escriu("fuzz_raster_descrit", "raster" + std::to_string(k++),
               std::string(1, static_cast<char>(c.opcions)) +
                   Parts(RELRaster(c.tipus, columnes, files, c.extra), Llegeix(cami)));
    }
}

// The images of the image target, each with the conversions' selector byte
// (input kind + 3 x output kind).
void ImatgesConversio()
{
    // Works from the seeds that Imatges wrote, so it must run after it; a seed that is not there
    // reads as empty and is skipped.
    const fs::path im = sortida / "fuzz_imatges";
    struct Cas {
        const char* llavor;
        int format;
    };
    // The numbers are the converter's input kinds, not the format bytes of fuzz_imatges: JPEG is 2
    // here and 3 there.
    for (const Cas& c : {Cas{"imatge.bmp", 0}, Cas{"imatge.gif", 1}, Cas{"imatge1.jpg", 2}, Cas{"imatge3.jpg", 2}}) {
        const std::string bytes = Llegeix(im / c.llavor);
        if (bytes.empty())
            continue;
        // Byte 0 of the source seed is the other target's format byte; it is cut off and the
        // selector put in its place. A GIF with s = 2 gets 1 + 3 * 2 = 7, and taking the remainder
        // and quotient by 3 gives the two kinds back.
        for (int s = 0; s < 4; ++s)
            Escriu("fuzz_conversio_raster", std::string(c.llavor) + std::to_string(s),
                   std::string(1, static_cast<char>(c.format + 3 * s)) + bytes.substr(1));
    }
}

void IndexEnvolupants()
{
    // The same folder that the library reaches as c:\d below: drive_c under the folder named by
    // ORVALIS_SISTEMA. Both spellings must stay in step.
    const fs::path d = sortida / "sistema" / "drive_c" / "d";
    fuzz::EscriuCapesIndex(d);
    fuzz::EscriuFitxer(d / "l.lst", fuzz::LLISTA_CAPES_INDEX);
    std::vector<std::string> noms;
    // The index is made by the library next to the list, as l.ls{, and read back from there. If
    // that fails neither seed is written, not even the one that has no index.
    if (!CreaIndexEnvolupants("c:\\d\\l.lst", noms))
        return;
    Escriu("fuzz_index_envolupants", "quatre", Parts(fuzz::LLISTA_CAPES_INDEX, Llegeix(d / "l.ls{")));
    Escriu("fuzz_index_envolupants", "sense_index", Parts(fuzz::LLISTA_CAPES_INDEX, ""));
}

void AfegeixDouble(std::string& s, double v)
{
    // Copies the bits into an integer to write them low byte first without depending on the
    // machine's order. 1.0 becomes six zero bytes, then F0 and 3F.
    uint64_t b;
    std::memcpy(&b, &v, 8);
    for (int i = 0; i < 8; ++i)
        s += static_cast<char>(b >> (8 * i) & 0xFF);
}

// Arc and node files of three elements: the header, then the records.
void TaulesTopologia()
{
    auto capcalera = [](const char* tipus, uint32_t n) {
        // "ARC 1.0" has 7 characters and gets one NUL to reach 8. The subtraction is unsigned, so
        // a tag longer than 8 characters would ask for an enormous string.
        std::string c = std::string(tipus) + std::string(8 - std::strlen(tipus), '\0');
        for (double v : {0.0, 100.0, 0.0, 50.0})
            AfegeixDouble(c, v);
        Afegeix32(c, n);
        Afegeix32(c, 0);
        return c;
    };
    std::string arcs = capcalera("ARC 1.0", 3);
    // A record takes 32 bytes of box, four 32-bit numbers and a double, 56 in all. The file ends
    // after the records: vertex counts of 2, 3 and 4 are given, but no vertices follow. The last
    // two integers, i and i + 1, chain the arcs one after another.
    for (uint32_t i = 0; i < 3; ++i) {
        for (double v : {0.0, 10.0 * i, 0.0, 5.0})
            AfegeixDouble(arcs, v);
        Afegeix32(arcs, 2 + i);
        Afegeix32(arcs, 0);
        Afegeix32(arcs, i);
        Afegeix32(arcs, i + 1);
        AfegeixDouble(arcs, 12.5 * i + 0.123456);
    }
    Escriu("fuzz_taules_topologia", "arcs", std::string(1, '\0') + arcs);
    Escriu("fuzz_taules_topologia", "arcs_ellipsoidals", std::string(1, '\2') + arcs);
    std::string nodes = capcalera("NOD 1.0", 3);
    // Each node record takes 8 bytes: 2 + 1 + 1 + 4. The single zero byte and the four after it
    // are needed to keep that size.
    for (uint32_t i = 0; i < 3; ++i) {
        Afegeix16(nodes, static_cast<uint16_t>(i + 1));
        nodes += static_cast<char>(i);
        nodes += '\0';
        Afegeix32(nodes, 0);
    }
    Escriu("fuzz_taules_topologia", "nodes", std::string(1, '\1') + nodes);
    // Arcs for the Z-range reader: as the arc file, through a node file,
    // repaired, marked.
    for (uint8_t tria : {1, 2, 0x81, 0x41})
        Escriu("fuzz_rangs_z", "arcs" + std::to_string(tria), std::string(1, static_cast<char>(tria)) + arcs);
}

// Point files of three points with Z values (two, none, one), written by the
// library's section writer: one whose stored ranges agree, one whose first
// point's stored maximum does not.
void PuntsZ()
{
    const fs::path cami = sortida / "sistema" / "alt.pnt";
    // Writes the file twice from the same points and values; the second pass differs in one stored
    // maximum, so a difference in what the target does comes from that number alone.
    for (const bool espatllat : {false, true}) {
        std::FILE* f = std::fopen(cami.c_str(), "w+b");
        // The Z values are gathered in a temporary file first, because the section writer needs
        // the three descriptors complete before it places the section after the points.
        std::FILE* valors = std::tmpfile();
        if (!f || !valors)
            return;
        // The box 0 to 2 and the count 3 describe the points (0, 0), (1, 1) and (2, 2) written
        // just below; change one and the other has to follow.
        CapcaleraFitxerVector h{"pnt", 1, 1, 0, {0, 2, 0, 2}, 3};
        EscriuCapcaleraFitxerVector(f, h);
        std::string punts;
        for (double v : {0.0, 0.0, 1.0, 1.0, 2.0, 2.0})
            AfegeixDouble(punts, v);
        std::fwrite(punts.data(), 1, punts.size(), f);
        CapcaleraZ z[3];
        const double z0[] = {12.5, -1e300};
        const double z2[] = {-3};
        EscriuValorsZElement(z[0], z0, 2, 1, valors);
        EscriuValorsZElement(z[1], nullptr, 1, 1, valors);
        EscriuValorsZElement(z[2], z2, 1, 1, valors);
        // Altered after the values were stored and before the section is written, so the wrong
        // maximum reaches the file while the values, of which 12.5 is the largest, stay as they
        // were.
        if (espatllat)
            z[0].ZMax = 99;
        // The descriptors and the temporary file are both read here, so "valors" can be closed
        // only after this call, and the seed read only after "f" is closed too.
        EscriuSeccioZ(f, valors, NomLinuxAPrograma(cami.string()), "", z, 0, 3);
        std::fclose(valors);
        std::fclose(f);
        const std::string bytes = Llegeix(cami);
        for (uint8_t tria : {0, 0x80, 0x40})
            Escriu("fuzz_rangs_z", std::string(espatllat ? "espatllat" : "punts") + std::to_string(tria),
                   std::string(1, static_cast<char>(tria)) + bytes);
    }
}

// The 48-byte header of a topology file: kind and version, envelope, count.
std::string CapcaleraTopologia(const char* tipus, const Envolupant& env, uint32_t n)
{
    // 8 bytes of tag, 32 of envelope, the count and four zero bytes: 48. NodesIAnells and
    // TallsFull use that 48 to work out where their vertices and lists begin, so a change in this
    // layout has to be made there as well.
    std::string c = std::string(tipus) + std::string(8 - std::strlen(tipus), '\0');
    for (double v : {env.MinX, env.MaxX, env.MinY, env.MaxY})
        AfegeixDouble(c, v);
    Afegeix32(c, n);
    Afegeix32(c, 0);
    return c;
}

// A small network for node and ring building and for the envelopes of
// selected elements: an outer ring of two arcs, a closed hole, a dangling
// arc; a polygon file of the outer polygon with its hole and of the hole's
// own polygon.
void NodesIAnells()
{
    auto capcalera = [](const char* tipus, uint32_t n) { return CapcaleraTopologia(tipus, {0, 15, 0, 15}, n); };
    // The first two arcs share both ends, (0, 0) and (10, 10), and make the outer ring together;
    // the third ends where it starts; the fourth leaves (10, 10) and stops at (15, 15), where no
    // other arc ends.
    const std::vector<std::vector<std::pair<double, double>>> linies{
        {{0, 0}, {10, 0}, {10, 10}},
        {{10, 10}, {0, 10}, {0, 0}},
        {{2, 2}, {4, 2}, {4, 4}, {2, 2}},
        {{10, 10}, {15, 15}}};
    std::string arcs = capcalera("ARC 1.1", static_cast<uint32_t>(linies.size()));
    // Vertices start after the header and four records of 56 bytes: 48 + 224 = 272. With 16 bytes
    // a vertex, the arcs of 3, 3, 4 and 2 vertices lie at 272, 320, 368 and 432.
    uint32_t offset = 48 + 56 * static_cast<uint32_t>(linies.size());
    for (const auto& l : linies) {
        // The box starts from the first vertex rather than from zeros, which would wrongly pull
        // the hole's box, 2 to 4, down to 0.
        double caixa[4] = {l[0].first, l[0].first, l[0].second, l[0].second};
        for (const auto& [x, y] : l) {
            caixa[0] = std::min(caixa[0], x);
            caixa[1] = std::max(caixa[1], x);
            caixa[2] = std::min(caixa[2], y);
            caixa[3] = std::max(caixa[3], y);
        }
        for (double v : caixa)
            AfegeixDouble(arcs, v);
        Afegeix32(arcs, static_cast<uint32_t>(l.size()));
        Afegeix32(arcs, offset);
        Afegeix32(arcs, 0);
        Afegeix32(arcs, 0);
        AfegeixDouble(arcs, 10);
        offset += 16 * static_cast<uint32_t>(l.size());
    }
    // Vertices go out in the order of the records, and nothing may be added between, since the
    // offsets were worked out on that assumption.
    for (const auto& l : linies)
        for (const auto& [x, y] : l) {
            AfegeixDouble(arcs, x);
            AfegeixDouble(arcs, y);
        }
    // Arc lists: flags (0x04 inverted, 0x02 closes a ring, 0x01 outer) and arc.
    const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> llistes{{{0, 0}, {3, 1}, {6, 2}}, {{3, 2}}};
    std::string pol = capcalera("POL 1.1", static_cast<uint32_t>(llistes.size()));
    // 8 bytes for each arc lie between the header and the polygon records; they are left at zero,
    // but they must be present because they move the records and the lists.
    pol += std::string(8 * linies.size(), '\0');
    // At this point "pol" has 48 + 32 = 80 bytes, and two records of 64 follow, so the first list
    // starts at 208. Its three items take 5 bytes each, which puts the second at 223.
    uint32_t llista = static_cast<uint32_t>(pol.size() + 64 * llistes.size());
    for (size_t p = 0; p < llistes.size(); ++p) {
        const auto& l = llistes[p];
        // Gives 0 to 10 for the outer polygon and 2 to 4 for the hole's own, the boxes of the arcs
        // they are made of.
        for (double v : {2.0 * p, 10.0 - 6 * p, 2.0 * p, 10.0 - 6 * p})
            AfegeixDouble(pol, v);
        Afegeix32(pol, static_cast<uint32_t>(l.size()));
        Afegeix32(pol, 0);
        Afegeix32(pol, 1);
        Afegeix32(pol, llista);
        AfegeixDouble(pol, 40);
        AfegeixDouble(pol, 96);
        llista += 5 * static_cast<uint32_t>(l.size());
    }
    // An item is one byte of flags and a 32-bit arc number, packed with no padding. In the first
    // list, 3 on arc 1 is 0x02 + 0x01 and 6 on arc 2 is 0x04 + 0x02, so the hole's arc is taken
    // backwards there, while the second polygon uses it forwards.
    for (const auto& l : llistes)
        for (const auto& [indicadors, arc] : l) {
            pol += static_cast<char>(indicadors);
            Afegeix32(pol, arc);
        }
    // Rings, rings with origins, nodes, nodes with the nodes' box.
    for (uint8_t tria : {0x01, 0x05, 0x20, 0x61})
        Escriu("fuzz_nodes_anells", "xarxa" + std::to_string(tria),
               std::string(1, static_cast<char>(tria)) + Parts(arcs, pol));
    // The envelopes of the records a table selects (arcs or polygons, and
    // the value asked for).
    for (uint8_t valor = 0; valor < 4; ++valor) {
        // Bit 0 tells arcs from polygons and the bits above carry the value: value 3 gives 6 for
        // arcs and 7 for polygons. Polygons take the arc file as their second part; arcs leave it
        // empty.
        Escriu("fuzz_envolupant_seleccio", "arcs" + std::to_string(valor),
               std::string(1, static_cast<char>(valor << 1)) + Parts(arcs, ""));
        Escriu("fuzz_envolupant_seleccio", "poligons" + std::to_string(valor),
               std::string(1, static_cast<char>(valor << 1 | 1)) + Parts(pol, arcs));
    }
    // The same arcs with a Z section (one value a vertex, a set for every
    // vertex, none, two a vertex), written by the library's section writer:
    // rings with Z by both modes.
    const fs::path cami = sortida / "sistema" / "xarxa.arc";
    std::ofstream(cami, std::ios::binary) << arcs;
    // "r+b" keeps the arcs just written, so that the Z section can be added after them; "w+b"
    // would empty the file.
    std::FILE* f = std::fopen(cami.c_str(), "r+b");
    std::FILE* valors = std::tmpfile();
    if (!f || !valors)
        return;
    CapcaleraZ z[4];
    // The amounts follow the vertices of the four arcs, 3, 3, 4 and 2: three values, none, one for
    // the whole arc (the count -1), and two sets of two values, which is why z3 has four.
    const double z0[] = {1, 2, 3}, z2[] = {7}, z3[] = {4, 5, 6, 8};
    EscriuValorsZElement(z[0], z0, 1, 3, valors);
    EscriuValorsZElement(z[1], nullptr, 1, 3, valors);
    EscriuValorsZElement(z[2], z2, -1, 4, valors);
    EscriuValorsZElement(z[3], z3, 2, 2, valors);
    // The section starts where the plain arc file ends, at arcs.size(), which is 272 + 12 * 16 =
    // 464 bytes.
    EscriuSeccioZ(f, valors, NomLinuxAPrograma(cami.string()), "", z, static_cast<int64_t>(arcs.size()), 4);
    std::fclose(valors);
    std::fclose(f);
    const std::string amb_z = Llegeix(cami);
    for (uint8_t tria : {0x07, 0x0f, 0x13, 0x27})
        Escriu("fuzz_nodes_anells", "xarxa_z" + std::to_string(tria),
               std::string(1, static_cast<char>(tria)) + Parts(amb_z, pol));
}

// A sheet's REL over a cut of nine polygons (polygon i from (i, i) to
// (i + 1, i + 2)) after the pairs of an arc file of three arcs, or of none.
void TallsFull()
{
    auto capcalera = [](const char* tipus, uint32_t n) { return CapcaleraTopologia(tipus, {0, 10, 0, 11}, n); };
    // The pass with no arcs leaves the pairs, the arc records and the vertices empty by the same
    // arithmetic, so both files stay well formed with just their headers and the nine polygons.
    for (const uint32_t n_arcs : {3u, 0u}) {
        std::string pol = capcalera("POL 1.0", 9) + std::string(8 * n_arcs, '\x11');
        for (int i = 0; i < 9; ++i) {
            // Neighbouring boxes overlap in Y, as polygon i reaches i + 2 and polygon i + 1 starts
            // at i + 1. The 32 zero bytes after the box complete the record of 64.
            for (double v : {double(i), i + 1.0, double(i), i + 2.0})
                AfegeixDouble(pol, v);
            pol += std::string(32, '\0');
        }
        std::string arc = capcalera("ARC 1.0", n_arcs);
        for (uint32_t i = 0; i < n_arcs; ++i) {
            for (double v : {0.0, 1.0, 0.0, 1.0})
                AfegeixDouble(arc, v);
            Afegeix32(arc, 2);
            // With three arcs the vertices start at 48 + 56 * 3 = 216, and each arc has two of 16
            // bytes, so the offsets are 216, 248 and 280. The zeros added after the loop are those
            // vertices.
            Afegeix32(arc, 48 + 56 * n_arcs + 32 * i);
            arc += std::string(16, '\0');
        }
        arc += std::string(32 * n_arcs, '\0');
        const std::string sufix = std::to_string(n_arcs);
        // Ends at the equals sign on purpose: each seed adds the identifier of the sheet it asks
        // for, F1 or F2.
        const std::string full = "[VERSIO]\r\nVersMetaDades=5\r\n[IDENTIFICATION:AGGREGATION_INFO1]\r\n"
                                 "aggregateDatasetIdentifierFile=tall.pol\r\nassociationType=3\r\nEsRelDeTall=1\r\n"
                                 "aggregateDataSetIdEntitat=";
        // Nested parts: the length of the REL, the REL, the length of the polygon file, the
        // polygon file, and the arc file up to the end.
        Escriu("fuzz_agregacio", "F1_" + sufix, Parts(full + "F1\r\n", Parts(pol, arc)));
        Escriu("fuzz_agregacio", "F2_" + sufix, Parts(full + "F2\r\n", Parts(pol, arc)));
        // Through the cut's REL; a second link of the kind; a series.
        Escriu("fuzz_agregacio", "rel_" + sufix,
               Parts("[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=tallP.rel\r\n"
                     "associationType=3\r\nEsRelDeTall=1\r\naggregateDataSetIdEntitat=F1\r\n"
                     "[IDENTIFICATION:AGGREGATION_INFO2]\r\naggregateDatasetIdentifierFile=tall.pol\r\n"
                     "associationType=3\r\nEsRelDeTall=1\r\ninitiativeType=2\r\n"
                     "[IDENTIFICATION:AGGREGATION_INFO3]\r\naggregateDatasetIdentifierFile=falta.rel\r\n"
                     "[IDENTIFICATION:AGGREGATION_INFO4]\r\naggregateDatasetIdentifierFile=tallP.rel\r\n"
                     "associationType=2\r\n",
                     Parts(pol, arc)));
    }
}

// Vector layers' metadata: a REL and the geometry whose header gives the
// envelope (byte 0: 3k for kind k), old documentation with comments, a
// tolerance and a program's step (3k + 1), points from a table handing the
// metadata to another REL (2); bit 0x80 opens the attribute table.
void MetadadesVector()
{
    // Zero elements, so the file is just the 48-byte header; the envelope in it is what these
    // seeds are about.
    auto capcalera = [](const char* tipus, double minx, double maxx, double miny, double maxy) {
        return CapcaleraTopologia(tipus, {minx, maxx, miny, maxy}, 0);
    };
    const std::string versio = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";
    auto llavor = [](const std::string& nom, uint8_t tria, const std::string& a, const std::string& b) {
        Escriu("fuzz_metadades_vector", nom, std::string(1, static_cast<char>(tria)) + Parts(a, b));
    };
    llavor("arcs", 0, versio, capcalera("ARC 1.1", 10, 20, 30, 40));
    // 1e308 * 10 overflows to infinity, so the header carries a maximum Y that is not a finite
    // number.
    llavor("punts_infinit", 3, versio, capcalera("PNT 1.1", 10, 20, 30, 1e308 * 10));
    // The REL gives X bounds that differ from the header's and no Y bounds, so the two sources of
    // the envelope are both present and disagree.
    llavor("poligons_extent", 6, versio + "[EXTENT]\r\nMinX=1\r\nMaxX=2\r\n",
           capcalera("POL 1.1", 10, 20, 30, 40));
    llavor("nodes", 9, versio + "[METADADES]\r\nFileIdentifier=n\r\n", capcalera("NOD 1.1", -5, 5, -5, 5));

    // Shared by the four old documentation seeds. The bounds are repeated in the geometry headers
    // of the arc, point and polygon seeds, so there text and header agree.
    const std::string comuns = "ref. system : UTM-31N-RI/VOR\r\nref. units  : m\r\nunit dist.  : 1.000000\r\n"
                               "min. X      : 400000\r\nmax. X      : 400100\r\nmin. Y      : 4600000\r\n"
                               "max. Y      : 4600050\r\npos'n error : 1\r\nresolution  : 1\r\n";
    // Comment lines as the library writes them: the tolerances a program
    // used, then its step; a step repeated; a line like a step that is not.
    std::string comentaris;
    // Order matters from here on: each call adds to the end of the same text, and a step is a
    // dated line followed by its "->" line, with the tolerances ahead of it.
    AfegeixLiniaComentari_DOC(comentaris, "first line");
    AfegeixLiniaComentari_DOC(comentaris, "   Precision: 0.500000");
    AfegeixLiniaComentari_DOC(comentaris, "   Arc snap tolerance: 1.000000");
    AfegeixLiniaComentari_DOC(comentaris, "Command 20200304 10203000Z :");
    AfegeixLiniaComentari_DOC(comentaris, "   -> C:\\Orvalis\\GORVEL.exe rius.arc");
    // Repeats the command of the step above under a later date and another language's word for it;
    // the step after this uses a third spelling.
    AfegeixLiniaComentari_DOC(comentaris, "Comanda 20210101 :");
    AfegeixLiniaComentari_DOC(comentaris, "   -> C:\\Orvalis\\GORVEL.exe rius.arc");
    AfegeixLiniaComentari_DOC(comentaris, "Comando 20220202 :");
    AfegeixLiniaComentari_DOC(comentaris, "   -> PASTRO a b");
    AfegeixLiniaComentari_DOC(comentaris, "Command 1 is not a step");
    llavor("dva", 1, "file title  : Arcs\r\n" + comuns + "tolerance   : 0.5\r\n" + comentaris,
           capcalera("ARC 1.1", 400000, 400100, 4600000, 4600050));
    llavor("dvt", 4, "file title  : Points\r\n" + comuns + "tolerance   : 2\r\n" + comentaris,
           capcalera("PNT 1.1", 400000, 400100, 4600000, 4600050));
    llavor("dvp", 7, "file title  : Polygons\r\n" + comuns + "ARC source  : f\r\n" + comentaris,
           capcalera("POL 1.1", 400000, 400100, 4600000, 4600050));
    llavor("dvc", 10, "file title  : Roads\r\nid type     : long\r\nfile type   : ascii\r\nobject type : line\r\n" +
           comuns + comentaris, "ENV 1\r\n");

    // The point layer's REL hands its metadata to dadesT.rel, whose text is "delegat" below. Both
    // have a PROCESS1 of their own, with different programs and dates, so a reader has two
    // histories to bring together.
    const std::string capa = versio +
                             "[DONA_METADADES]\r\nNomFitxer=dadesT.rel\r\nTipusDonaMetaDades=Tipus_ZELKO_f\r\n"
                             "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\n"
                             "[QUALITY:LINEAGE:PROCESS1]\r\nhistory=b.exe\r\ndate=20210101\r\n";
    const std::string delegat = versio +
                                "[METADADES]\r\nhierarchyLevel=005\r\nhierarchyLevelName=##CapaFullPntDeTaula##\r\n"
                                "FileIdentifier=dades\r\n[IDENTIFICATION]\r\nDatasetTitle=Wells\r\n"
                                "[QUALITY:LINEAGE:PROCESS1]\r\nhistory=a.exe\r\ndate=20200101\r\n";
    const std::string punts = capcalera("PNT 1.1", 1, 2, 3, 4);
    // The second part is itself two parts, the REL that receives the metadata and the point
    // header.
    llavor("punts_taula", 2, capa, Parts(delegat, punts));
    // 0x82 is kind 2 with the bit that opens the attribute table; the input is otherwise that of
    // the seed above.
    llavor("punts_taula_oberta", 0x82, capa, Parts(delegat, punts));
    // MinX=5 is greater than MaxX=1, an extent turned round in X but in order in Y.
    llavor("punts_taula_extent", 0x82, capa + "[EXTENT]\r\nMinX=5\r\nMaxX=1\r\nMinY=0\r\nMaxY=1\r\n",
           Parts(delegat, punts));
}

// A DBF cut to its first records.
std::string PrimersRegistres(const std::string& dbf, uint32_t n)
{
    // Below 32 bytes there is no complete DBF header to read the sizes from, so the text goes back
    // untouched.
    if (dbf.size() < 32)
        return dbf;
    // The record count is in bytes 4 to 7, low byte first. The characters pass through uint8_t so
    // that one above 0x7F is not taken as negative, and the last is widened before its shift by 24
    // so that it does not run into the sign bit.
    const uint32_t registres = static_cast<uint8_t>(dbf[4]) | static_cast<uint8_t>(dbf[5]) << 8 |
                               static_cast<uint8_t>(dbf[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(dbf[7])) << 24;
    const size_t capcalera = static_cast<uint8_t>(dbf[8]) | static_cast<uint8_t>(dbf[9]) << 8;
    const size_t registre = static_cast<uint8_t>(dbf[10]) | static_cast<uint8_t>(dbf[11]) << 8;
    // A table that already has n records or fewer is returned whole, with its count unchanged.
    if (registres <= n)
        return dbf;
    // Keeps the header and n whole records: with a header of 97 bytes, records of 10 and n = 40
    // the result has 497 bytes, and an end mark after the records is dropped.
    std::string t = dbf.substr(0, capcalera + registre * n);
    // The count has to be lowered to match the cut, or the header would promise records that are
    // no longer there. For 40 the bytes are 28 00 00 00.
    for (int i = 0; i < 4; ++i)
        t[4 + i] = static_cast<char>(n >> (8 * i));
    return t;
}

// Each catalogue file as the suite's copy (byte i) and a user's (i + 128).
void CatalegSR(const fs::path& bin)
{
    // The position in this array is the number the seed begins with, so the order is part of the
    // target's input format; valprj.ini has to stay at 7, the one index treated as text below.
    const char* fitxers[] = {"geodes.dbf", "datum.dbf", "pardtm.dbf", "ellip.dbf",
                             "parprj.dbf", "prj.dbf",   "idofic.dbf", "valprj.ini"};
    for (int i = 0; i < 8; ++i) {
        std::string bytes = Llegeix(bin / (std::string("o_") + fitxers[i]));
        if (bytes.empty())
            continue;
        // Tables are shortened by whole records to stay valid; the INI file has no such structure
        // and is cut at 3000 bytes, which may fall in the middle of a line.
        bytes = i == 7 ? bytes.substr(0, 3000) : PrimersRegistres(bytes, 40);
        Escriu("fuzz_cataleg_sr", std::string("o_") + fitxers[i], std::string(1, static_cast<char>(i)) + bytes);
        // The same bytes with the high bit set: index 3 is written as 3 for the suite's copy and
        // as 131 for the user's.
        Escriu("fuzz_cataleg_sr", std::string("u_") + fitxers[i], std::string(1, static_cast<char>(i | 0x80)) + bytes);
    }
    // The build's own projection parameters as a recent copy, and a copy
    // whose values are out of range, not numbers or unusable.
    const std::string valprj = Llegeix(bin / "o_valprj.ini");
    if (!valprj.empty())
        Escriu("fuzz_valprj_antic", "cataleg", CopiaValPrj(2, 1300000000, valprj));
    Escriu("fuzz_valprj_antic", "valors_dolents",
           CopiaValPrj(6, 1300000000,
                       "[Mercator:WGS84-Mon]\r\nlambda_0=nan\r\nfi_1=90\r\n[Lambert_Azimuthal_Equal_Area:ETRS-LAEA]\r\n"
                       "fi_1=1e308\r\nlambda_0=inf\r\n[Oblique_Mercator:Alaska1]\r\nk_0=0\r\nazimuth_c=90\r\n"
                       "[Geostationary:75W]\r\nlambda_0=-1e-320\r\n[Goode_Homolosine:Interromput]\r\ninterrup=x\r\n"
                       "[Transverse_Mercator:BNG]\r\nc_tissot=-1\r\n[UTM:31N]\r\nc_tissot=0\r\n"
                       "[Cylindrical_Equal_Area:EASE2-Global]\r\nfi_1=-90\r\n[Azimuthal_Equidistant:PolNord]\r\n"
                       "fi_1=  45abc\r\n[Sinusoidal:Mon]\r\nlambda_0=720\r\n"));
}

void TaulesUnides()
{
    const std::string dbf = fuzz::BytesTaulaDBF({{"ID", 'N', 2}, {"CODI", 'C', 2}, {"G1", 'C', 3}, {"V", 'N', 4}},
                                                {" 0A  x     1", " 1B  y    20", " 2A  x   3.5", " 3Q  abc    "});
    // Joins the main table to a second one, U, through the CODI field as one to many; A occurs
    // twice in that field of the table above. The seed after this one uses the same table with a
    // REL that has no join.
    const std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
                            "AssociatRel=ID\r\n[TAULA_PRINCIPAL:CODI]\r\nIndexsJoinTaula=a\r\nJoinTaula_a=U\r\n"
                            "[TAULA_U]\r\nNomFitxer=u.dbf\r\nAssociatRel=CODI\r\nTipusRelacio=RELACIO_1_N\r\n";
    Escriu("fuzz_taules_unides", "join", Parts(rel, dbf));
    Escriu("fuzz_taules_unides", "sense_join",
           Parts("[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
                 "TipusRelacio=RELACIO_1_1\r\n",
                 dbf));
}

// Documentation files with the selector byte (kind, key, occurrence).
void DocumentacioClaus()
{
    // Has the key "comment" twice, so that a search for its second occurrence finds one, and
    // numbered categories that include 0.
    const std::string doc = "file title  : Land cover\r\ndata type   : byte\r\nfile type   : binary\r\n"
                            "columns     : 10\r\nrows        : 5\r\nref. system : UTM-31N\r\nref. units  : m\r\n"
                            "min. X      : 0\r\nmax. X      : 10\r\nlegend cats : 2\r\ncategory 0  : Water\r\n"
                            "category 1  : Forest\r\ncomment     : first\r\ncomment     : second\r\n";
    const std::string dva = "file title  : Rivers\r\nid type     : long\r\nfile type   : binary\r\nobject type : arc\r\n"
                            "ref. system : UTM\r\nref. units  : m\r\nmin. X      : 0\r\nNr Ciclats  : 1\r\n"
                            "Ciclat 1    : a.pol\r\ncomment     : c\r\n";
    Escriu("fuzz_doc_clau", "doc_titol", std::string(1, '\0') + doc);
    // The selector is the kind plus 6 times the key, with 0x80 for the second occurrence: 0 + 6 *
    // 1 = 6 here, 0x80 + 12 = 140 in the next seed, and 2 + 6 * 4 = 26 for the one after.
    Escriu("fuzz_doc_clau", "doc_categoria", std::string(1, static_cast<char>(0 + 6 * 1)) + doc);
    Escriu("fuzz_doc_clau", "doc_comentari2", std::string(1, static_cast<char>(0x80 + 0 + 6 * 2)) + doc);
    Escriu("fuzz_doc_clau", "dva_ciclat", std::string(1, static_cast<char>(2 + 6 * 4)) + dva);
    // A selector with nothing after it: kind 1 with an empty document.
    Escriu("fuzz_doc_clau", "dvc_buit", std::string(1, '\1'));
}

void ParaulesClau(const fs::path& bin)
{
    // Four keywords with different things filled in: an identifier from the suite's range, one
    // from the user's range starting at 1000001, a type without an identifier, and a bare text.
    const std::string rel = "[METADADES]\r\nMDIdiom=cat\r\n[IDENTIFICATION]\r\nn_keywords=4\r\nkeyword1=Conreus\r\n"
                            "keyword_id1=1\r\nkeyword2=Propia\r\nkeyword_id2=1000001\r\nkeyword3=Aigua\r\n"
                            "keyword_type3=1\r\nkeyword4=Lliure\r\ntopicCategory=001,007\r\n";
    std::string kw = Llegeix(bin / "o_kw.dbf");
    Escriu("fuzz_paraules_clau", "suite", Parts(rel, ""));
    // More than 33 bytes are needed before the sizes in the header are read; a missing file comes
    // in empty and stops here, while the seed above has already been written without it.
    if (kw.size() > 33) {
        // The suite's thesaurus as the user's: the identifiers of the user's range.
        const size_t capcalera = static_cast<uint8_t>(kw[8]) | static_cast<uint8_t>(kw[9]) << 8;
        const size_t registre = static_cast<uint8_t>(kw[10]) | static_cast<uint8_t>(kw[11]) << 8;
        // The first field's descriptor starts at byte 32 and keeps the width in its byte 16, so
        // this is the width of the first column, the identifiers.
        const size_t amplada = static_cast<uint8_t>(kw[32 + 16]);
        // Stops before a last record that is cut short, because the end of record r has to lie
        // within the bytes read.
        for (size_t r = 0; capcalera + (r + 1) * registre <= kw.size(); ++r) {
            const std::string id = std::to_string(1000001 + r);
            // The 1 added to the position steps over the deletion mark that begins a DBF record.
            // The number is padded on the left to the field's width, so the text keeps its length
            // and the later records stay in place: at width 10, three spaces and 1000001. A field
            // too narrow for the number is left as it was.
            if (id.size() <= amplada)
                kw.replace(capcalera + r * registre + 1, amplada, std::string(amplada - id.size(), ' ') + id);
        }
        Escriu("fuzz_paraules_clau", "usuari", Parts(rel, kw));
    }
}

void TesaureDBF()
{
    // Each record is 5 + 6 + 8 + 1 = 20 characters. "Ter" and "ter" differ in case alone, 1.50
    // occurs twice, and there are an exponent, a number filled with asterisks, a date of zeros and
    // both "?" and blank as logical values.
    const std::string t = fuzz::BytesTaulaDBF({{"NOM", 'C', 5}, {"N", 'N', 6}, {"D", 'D', 8}, {"L", 'L', 1}},
                                              {"Ter   1.50 20071102T", "Ebre    22 19991231F", "ter   1.50 20071102?",
                                               "Ter  -3e10 20200101Y", "     ***** 00000000 "});
    // Four turns for the four fields of the table, each written plain and with 0x80 added, so
    // field 2 gives bytes 2 and 130.
    for (int camp = 0; camp < 4; ++camp) {
        Escriu("fuzz_tesaure_dbf", "camp" + std::to_string(camp), std::string(1, static_cast<char>(camp)) + t);
        Escriu("fuzz_tesaure_dbf", "text" + std::to_string(camp), std::string(1, static_cast<char>(camp | 0x80)) + t);
    }
}

void Colors()
{
    // The same kind of value in three spellings: in brackets, bare with a space in front, and in
    // brackets again; the palette's path climbs out of the REL's folder.
    const std::string rel = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[COLOR_TEXT]\r\nColor_Fons=(255,0,12)\r\n"
                            "Color_Text= 1,2,3\r\nColor_Vora=(7,8,9)\r\nColor_Paleta=..\\pal\\colors.p25\r\n";
    std::string p25;
    // The components stay within 0 to 255 for the eight colours; the last line is "7 210 45 49".
    for (int i = 0; i < 8; ++i)
        p25 += std::to_string(i) + " " + std::to_string(i * 30) + " " + std::to_string(255 - i * 30) + " " +
               std::to_string(i * 7) + "\r\n";
    Escriu("fuzz_colors", "p25", std::string(1, '\0') + Parts(rel, p25));
    // The same REL with a palette in table form. Numbers fill their columns with no separator, so
    // "  1255  0  0" is symbol 1 with 255, 0, 0.
    Escriu("fuzz_colors", "dbf", std::string(1, '\3') +
                                     Parts(rel, fuzz::BytesTaulaDBF({{"CLAUSIMBOL", 'N', 3}, {"R_COLOR", 'N', 3},
                                                                     {"G_COLOR", 'N', 3}, {"B_COLOR", 'N', 3}},
                                                                    {"  1255  0  0", "  2  0255  0", "   -1-1  0  0"})));
}

void Navegadors()
{
    // The first part is the Windows INI file, which already links the extension to a program and
    // gives the path of a browser's own INI file; the second part is that other file.
    const std::string win = "[windows]\r\nload=\r\n[Extensions]\r\nvxz=c:\\prog\\vx32.exe ^.vxz\r\n"
                            "[Netscape]\r\nini=c:\\d\\netscape.ini\r\n";
    const std::string ini = "[Viewers]\r\nTYPE0=image/gif\r\nTYPE1=*\r\nimage/gif=c:\\viewer.exe\r\n"
                            "[Suffixes]\r\nimage/gif=.gif\r\n[Altres]\r\nclau=valor\r\n";
    Escriu("fuzz_navegadors", "navegadors", Parts(win, ini));
    // Here the package type is already among the viewers, under TYPE3 with no TYPE0 to TYPE2
    // before it, so the numbering has a gap.
    Escriu("fuzz_navegadors", "ja_registrat",
           Parts(win, "[Viewers]\r\nTYPE3=application/x-vxz\r\n[User Trusted External Applications]\r\n"));
}

void Multiserie()
{
    // The theme field lists two joins, with spaces round the names. The first leads to a section
    // that names no file and the second to the series table, so a reader has to go past J0 to
    // reach the series.
    const std::string rel = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                            "[METADADES]\r\nFileIdentifier=ms_1\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Multiserie##\r\n"
                            "[TAULA_PRINCIPAL]\r\nNomFitxer=ms.dbf\r\n"
                            "[TAULA_PRINCIPAL:ID_TEMA]\r\nIndexsJoinTaula= J0 , J1 \r\nJoinTaula_J0=BUIDA\r\n"
                            "JoinTaula_J1=SERIES\r\n[TAULA_BUIDA]\r\nDescripcio=none\r\n"
                            "[TAULA_SERIES]\r\nNomFitxer=series.dbf\r\n"
                            "[TAULA_PRINCIPAL:ID_FULL]\r\nIndexsJoinTaula=JF\r\nJoinTaula_JF=FULLS\r\n"
                            "[TAULA_FULLS]\r\nNomFitxer=fulls.rel\r\n";
    // Records are 4 + 4 + 11 = 19 characters. Theme 10 comes before theme 1, so comparing just the
    // beginning of the key would find the wrong series.
    const std::string series = fuzz::BytesTaulaDBF({{"ID_TEMA", 'C', 4}, {"ID_DATA", 'C', 4}, {"FITXER", 'C', 11}},
                                                   {"10  2020serie10.rel", "1   2020serie.rel  ", "2   2020serie2.rel "});
    Escriu("fuzz_multiserie", "multiserie", Parts(rel, series));
}

void Parametres()
{
    const std::string antic = "[Orvalis]\r\nDigitsDecimals=3\r\nDirectoriDades=c:\\dades\r\n[Metrica]\r\n"
                              "RefSystem=UTM-31N-ETRS89\r\n[ORGANISME]\r\nOrganisationName=Old office\r\n"
                              "n_onlineResource=1\r\n[ORGANISME:ONLINE_RESOURCE_1]\r\nlinkage=http://a.b/\r\n";
    // The section name differs in case from the old file's and DigitsDecimals has another value in
    // each, so merging has to decide on both. The last value has quotes with spaces inside and
    // outside them.
    const std::string nou = "[orvalis]\r\nDigitsDecimals=2\r\nMenuInicial=0\r\n[Nova]\r\nk= \" v \" \r\n";
    Escriu("fuzz_parametres", "fusio", Parts(antic, nou));
    // Reuses the old parameters, which contain a section with an organisation and one online
    // resource; the seed after it describes a party in the REL form, with two resources.
    Escriu("fuzz_organisme", "parametres", std::string(1, '\0') + antic);
    Escriu("fuzz_organisme", "rel",
           std::string(1, '\1') + "[OVERVIEW:ORGANISME_1]\r\nrole=007\r\nIndividualName=Anna\r\nPositionName=Cap\r\n"
                                  "OrganisationName=Mapping agency\r\nn_onlineResource=2\r\n"
                                  "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_1]\r\nlinkage=http://x.y/\r\nfunction=002\r\n"
                                  "[OVERVIEW:ORGANISME_1:ONLINE_RESOURCE_2]\r\nlinkage=ftp://z/\r\n");
}

// The files a layer needs: the kind byte, then the file and its companion.
void FitxersRelacionats()
{
    // Names two bitmaps as symbols. The table is the main file in the "taula" seed and the
    // companion in the "rel" seed, so the link between files is followed from both sides.
    const std::string simbols =
        fuzz::BytesTaulaDBF({{"FI_SIMBOL", 'C', 8}, {"ID", 'N', 2}}, {"a.bmp    1", "c.bmp    2"});
    const std::string versio = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";
    auto Llavor = [](const std::string& nom, uint8_t tipus, const std::string& primer, const std::string& company) {
        Escriu("fuzz_fitxers_relacionats", nom, std::string(1, static_cast<char>(tipus)) + Parts(primer, company));
    };
    // Four bytes are exactly the 2 x 2 cells of one byte that the REL describes. The extra text
    // opens its own section, so the palette does not end up among the band's keys.
    Llavor("raster", 0, "\1\2\3\4", RELRaster("byte", 2, 2, "[COLOR_TEXT]\r\nColor_Paleta=p.p25\r\n"));
    Llavor("raster_doc", 11, "\1\2\3\4", "file title  : Land\r\ndata type   : byte\r\ncolumns     : 2\r\n");
    Llavor("vector", 2, "vec", fuzz::DocumentacioVector(0, 1, 0, 1));
    Llavor("punts", 3, "PNT", versio + "[TAULA_PRINCIPAL]\r\nNomFitxer=s.dbf\r\n");
    Llavor("arcs", 4, "ARC", versio + "[TAULA_PRINCIPAL]\r\nNomFitxer=s.dbf\r\n");
    Llavor("poligons", 5, "POL", versio + "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=f.arc\r\n");
    Llavor("taula", 6, simbols, versio + "[TAULA_PRINCIPAL]\r\nNomFitxer=f.dbf\r\n");
    Llavor("rel", 7, versio + "[TAULA_PRINCIPAL]\r\nNomFitxer=f.dbf\r\n[COLOR_TEXT]\r\nColor_Paleta=p.p25\r\n",
           simbols);
    // The map names a list, a symbol table and a bitmap; the companion's text is a single file
    // name, the form of a list's contents, which adds a second level of files to follow.
    Llavor("mapa", 8, "[VISTA_GENERAL]\r\nMinX=0\r\n[VECTOR_1]\r\nFitxer=f.lst\r\nSimbols=s.dbf\r\n"
                      "[RASTER_1]\r\nFitxer=a.bmp\r\n",
           "a.bmp\r\n");
    Llavor("pagina", 9, "<html><a href=\"b.htm#x\">b</a><img src=\"a.bmp\"></html>", "<a href=\"f.htm\">f</a>");
    Llavor("dva", 10,
           "file title  : Rivers\r\nid type     : long\r\nNr Ciclats  : 1\r\nCiclat 1    : a.pol\r\n"
           "comment     : c\r\n",
           "ARC");
}

// Old-form descriptions linking an associated table to the main table of
// the target (NOM C 6, CODI C 4, NUM N 4), by a text key and a numeric one.
void TaulesAssociades()
{
    // Records are 4 + 8 + 5 + 5 = 22 characters. The keys are out of order, CD, AB, EF, so a
    // search cannot take the table as sorted.
    const std::string text = fuzz::BytesTaulaDBF({{"CLAU", 'C', 4}, {"DESC", 'C', 8}, {"DESCLINK", 'C', 5}, {"LINK", 'C', 5}},
                                                 {"CD  tercer  d3   l3   ", "AB  primer  d1   l1   ",
                                                  "EF  quart   d4   l4   "});
    Escriu("fuzz_associades", "clau_text",
           Parts("[PRINCIPAL]\r\nIdGrafic=\r\nNOM=Name\r\nCODI=Code\r\n[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\n"
                 "AssociatRel=CLAU\r\nPrincipalRel=CODI\r\nDESC=Description\r\n;LINK=Link\r\n",
                 text));
    // The numeric key has 10 before 2, an order that differs between text and numbers, and the
    // third record's key is blank.
    const std::string nombres = fuzz::BytesTaulaDBF({{"N", 'N', 4}, {"TXT", 'C', 3}}, {"  10deu", "   2dos", "    buv"});
    Escriu("fuzz_associades", "clau_nombre",
           Parts("[PRINCIPAL]\r\nIdGrafic=\r\nNUM=Number\r\n[ASSOCIAT]\r\nNomFitxer=ass.dbf\r\nAssociatRel=N\r\n"
                 "PrincipalRel=NUM\r\nTXT\r\n",
                 nombres));
}

// Envelopes: the kind byte, then the file and its companion.
void Envolupants()
{
    auto Llavor = [](const std::string& nom, uint8_t tipus, const std::string& primer, const std::string& company) {
        Escriu("fuzz_envolupants", nom, std::string(1, static_cast<char>(tipus)) + Parts(primer, company));
    };
    // Used as the companion of four seeds below, for a vector file or for something that leads to
    // one.
    const std::string dvc = fuzz::DocumentacioVector(0, 10, 20, 40);
    Llavor("mapa_vista", 1, "[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=9\r\nMinY=2\r\nMaxY=8\r\n", dvc);
    // Gives MinX alone, so the map's own view is incomplete and the extent must come from the
    // layer; the seed above has the four bounds and can do without it.
    Llavor("mapa_capes", 1, "[VISTA_GENERAL]\r\nMinX=1\r\n[VECTOR_1]\r\nFitxer=v.vec\r\n", dvc);
    // 30 bytes for 6 columns by 5 rows of one byte. The next seed describes a raster of the same
    // size in the old form, with cells of 10: X from 0 to 60 and Y from -50 to 0.
    Llavor("raster_rel", 2, std::string(30, '\1'), RELRaster("byte", 6, 5, ""));
    Llavor("raster_doc", 3, std::string(30, '\1'),
           "file title  : Land\r\ndata type   : byte\r\nfile type   : binary\r\ncolumns     : 6\r\n"
           "rows        : 5\r\nref. system : UTM\r\nref. units  : m\r\nmin. X      : 0\r\nmax. X      : 60\r\n"
           "min. Y      : -50\r\nmax. Y      : 0\r\n");
    Llavor("vector", 4, "", dvc);
    Llavor("llista", 11, "v.vec\r\n", dvc);
    // A world file: cell width, two rotation terms, negative cell height, and the centre of the
    // top left cell. The centre (1005, 1995) with cells of 10 puts the corner at (1000, 2000), so
    // the 5 x 3 image covers 1000 to 1050 by 1970 to 2000, the same extent as the REL of the BMP
    // seed.
    const std::string mon = "10\r\n0\r\n0\r\n-10\r\n1005\r\n1995\r\n";
    // Needs the seeds of Imatges from this same run. The substr(1) below takes off the format
    // byte, as the image file itself is wanted here.
    const std::string jpeg = Llegeix(sortida / "fuzz_imatges" / "imatge3.jpg");
    if (!jpeg.empty())
        Llavor("jpeg_mon", 7, jpeg.substr(1), mon);
    const std::string bmp = Llegeix(sortida / "fuzz_imatges" / "imatge.bmp");
    if (!bmp.empty())
        Llavor("bmp_rel", 8, bmp.substr(1), RELRaster("byte", 5, 3, ""));
}

// A map series: the kind byte (points 0, arcs 1, polygons 2, raster 3; 0x80
// reads the table), then the layer's REL, its Multiseries', its Series' and
// its Sheet's, the Series and Sheet named by the layer's aggregations.
void Jerarquies()
{
    const std::string versio = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";
    // The summary text goes in right under [OVERVIEW], so it must be a plain key; the extent comes
    // at the very end, after the main table's section, so it has to bring its own heading.
    auto capa = [&](const std::string& extent, const std::string& resum) {
        return versio +
               "[METADADES]\r\nFileIdentifier=capa_1\r\nparentIdentifierFile1=pare.rel\r\n"
               "[IDENTIFICATION]\r\nDatasetTitle=Capa\r\ntopicCategory=014\r\nAlternateTitle1=Own\r\n"
               "[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=full.rel\r\n"
               "associationType=002\r\nEsRelDeSerie=1\r\n"
               "[IDENTIFICATION:AGGREGATION_INFO2]\r\naggregateDatasetIdentifierFile=serie.rel\r\n"
               "associationType=003\r\nEsRelDeSerie=1\r\n"
               "[OVERVIEW]\r\n" + resum + "nOrganismes=1\r\n[OVERVIEW:ORGANISME_1]\r\nrole=007\r\n"
               "OrganisationName=Own party\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID_GRAFIC\r\n" +
               extent;
    };
    // The extents grow from level to level, with MaxX 4 for the layer, 20 for the Sheet, 500 for
    // the Series and 1000 here, so a result shows which level it was taken from. The summaries and
    // organisations differ for the same reason.
    const std::string multiserie =
        versio +
        "[METADADES]\r\nFileIdentifier=ms_1\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Multiserie##\r\n"
        "nOrganismes=1\r\n[METADADES:ORGANISME_1]\r\nOrganisationName=Series office\r\n"
        "[IDENTIFICATION]\r\nDatasetTitle=Map series\r\ntopicCategory=001\r\nAlternateTitle1=Common\r\n"
        "[OVERVIEW]\r\nobjects=T\r\nsummary=MS summary\r\nnOrganismes=1\r\n"
        "[OVERVIEW:ORGANISME_1]\r\nrole=007\r\nOrganisationName=Mapping agency\r\n"
        "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=UTM-31N-ETRS89\r\n"
        "[EXTENT]\r\nMinX=0\r\nMaxX=1000\r\nMinY=0\r\nMaxY=1000\r\n"
        "[QUALITY:LINEAGE]\r\nLineageStatement=MS lineage\r\n";
    // Has a reference system of its own, UTM-30N against the Multiseries' UTM-31N, and two topic
    // categories of which one, 001, is also the Multiseries'.
    const std::string serie =
        versio +
        "[METADADES]\r\nFileIdentifier=1_2020\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Serie##\r\n"
        "parentIdentifierFile1=pare.rel\r\n"
        "[IDENTIFICATION]\r\nDatasetTitle=Theme 1\r\ntopicCategory=001,006\r\n"
        "[OVERVIEW]\r\nobjects=T\r\nsummary=Series summary\r\nnOrganismes=1\r\n"
        "[OVERVIEW:ORGANISME_1]\r\nrole=002\r\nOrganisationName=Theme editor\r\n"
        "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=UTM-30N-ETRS89\r\n"
        "[EXTENT]\r\nMinX=0\r\nMaxX=500\r\nMinY=0\r\nMaxY=500\r\n"
        "[TAULA_PRINCIPAL]\r\nNomFitxer=serie.dbf\r\n[TAULA_PRINCIPAL:NOM]\r\ndescriptor=Name of the feature\r\n";
    const std::string full = versio +
                             "[METADADES]\r\nFileIdentifier=f1\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Full##\r\n"
                             "parentIdentifierFile1=pare.rel\r\n[OVERVIEW]\r\nsummary=Sheet summary\r\n"
                             "[EXTENT]\r\nMinX=0\r\nMaxX=20\r\nMinY=0\r\nMaxY=20\r\n";
    const std::string extent = "[EXTENT]\r\nMinX=0\r\nMaxX=4\r\nMinY=0\r\nMaxY=3\r\n";
    // The arguments go in the order layer, parent, Series, Sheet, and nesting keeps that order in
    // the seed; the Sheet is last and has no length before it. The tests that put a level out of
    // place do it by swapping these arguments.
    auto llavor = [&](const std::string& nom, uint8_t tipus, const std::string& c, const std::string& p,
                      const std::string& s, const std::string& f) {
        Escriu("fuzz_jerarquia", nom, std::string(1, static_cast<char>(tipus)) + Parts(c, Parts(p, Parts(s, f))));
    };
    // Every level, the layer's own envelope and summary.
    llavor("punts", 0x80, capa(extent, "summary=Own summary\r\n"), multiserie, serie, full);
    // Nothing of its own: the envelope and summary come from the Sheet.
    llavor("arcs_del_full", 1, capa("", ""), multiserie, serie, full);
    // The envelope from the Series, the summary from the Multiseries; an
    // own envelope sticking out of the Sheet's.
    llavor("poligons_de_la_serie", 2, capa("", ""), multiserie, serie, versio + "[METADADES]\r\nhierarchyLevel=006\r\n"
           "hierarchyLevelName=##Full##\r\n");
    llavor("fora_del_full", 0x80, capa("[EXTENT]\r\nMinX=-5\r\nMaxX=40\r\nMinY=0\r\nMaxY=3\r\n", ""), multiserie,
           serie, full);
    // The Series itself under its Multiseries.
    llavor("serie", 0x80, serie, multiserie, "", "");
    // Levels of the wrong kind, a raster with a parent, a parent that is not
    // a Multiseries.
    llavor("nivells_erronis", 0, capa("", ""), multiserie, full, serie);
    llavor("raster", 3, capa(extent, ""), multiserie, serie, full);
    // The Series text stands in the parent's place too, so the file named as parent describes
    // itself as a Series.
    llavor("pare_serie", 0, capa(extent, ""), serie, serie, full);
    // A second metadata section is added to the Multiseries whose parent is capaT.rel, the layer's
    // own REL, which closes a loop between the two.
    llavor("cicle", 0, capa(extent, ""), multiserie + "[METADADES]\r\nparentIdentifierFile1=capaT.rel\r\n", serie, full);
    // A count far beyond what the file holds.
    std::string enorme = capa(extent, "");
    // The lengths 13 and 17 are those of the texts searched for, and both must stay as "capa"
    // writes them: find() would otherwise give npos and replace() would throw. 4294967295 is the
    // largest 32-bit count, and 99999999999 does not fit in 32 bits.
    enorme.replace(enorme.find("nOrganismes=1"), 13, "nOrganismes=4294967295");
    enorme.replace(enorme.find("topicCategory=014"), 17, "n_keywords=99999999999");
    llavor("comptador_enorme", 0x80, enorme, multiserie, serie, full);
}

void Cataleg(const fs::path& bin)
{
    // Takes up to 60 lines from the start of both catalogue files, which keeps the seed small.
    // std::getline drops the line feed, so the loops put it back; a CR before it stays in the
    // line.
    std::istringstream definicions(Llegeix(bin / "general.DST")), missatges(Llegeix(bin / "general.stb"));
    std::string d, m, linia;
    for (int i = 0; i < 60 && std::getline(definicions, linia); ++i)
        d += linia + "\n";
    for (int i = 0; i < 60 && std::getline(missatges, linia); ++i)
        m += linia + "\n";
    // The seed needs definitions and messages together, so with one of the files missing none is
    // written.
    if (d.empty() || m.empty())
        return;
    std::string llavor;
    // The same layout that Parts gives: a 16-bit length for the definitions, then both texts.
    Afegeix16(llavor, static_cast<uint16_t>(d.size()));
    Escriu("fuzz_stb", "general", llavor + d + m);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: genera_llavors OUTPUT_FOLDER BIN_FOLDER\n";
        return 1;
    }
    sortida = argv[1];
    std::error_code ec;
    // Emptied before use, so that a registry file or links left by an interrupted run do not find
    // their way into the seeds. The error_code forms return failures instead of throwing.
    const fs::path sistema = sortida / "sistema";
    fs::remove_all(sistema, ec);
    fs::create_directories(sistema);
    setenv("ORVALIS_SISTEMA", sistema.c_str(), 1);
    setenv("ORVALIS_IU", "defecte", 1);
    Paquets();
    Enllacos();
    Registre();
    Bitmaps();
    Taules();
    Rasters();
    // Has to run before ImatgesConversio and Envolupants, which read the image seeds back from the
    // output folder. A change of order would not stop the program, but those seeds would be
    // missing or left from an earlier run.
    Imatges();
    Imatges2000();
    TaulesCategories();
    Cataleg(argv[2]);
    RastersDescrits();
    ImatgesConversio();
    IndexEnvolupants();
    TaulesTopologia();
    CatalegSR(argv[2]);
    TaulesUnides();
    DocumentacioClaus();
    ParaulesClau(argv[2]);
    TesaureDBF();
    Colors();
    Navegadors();
    Parametres();
    Multiserie();
    FitxersRelacionats();
    PuntsZ();
    NodesIAnells();
    TallsFull();
    MetadadesVector();
    TaulesAssociades();
    Envolupants();
    Jerarquies();
    // Done after the last generator, since several use the folder for scratch files; what remains
    // under the output folder is the seeds.
    fs::remove_all(sistema, ec);
    return 0;
}
