// Writes the seeds of the fuzz targets that are made in code: packages like
// those of the package tests, links, a registry file, bitmaps, catalogue
// pieces, tables, raster rows and images.
// Usage: genera_llavors OUTPUT_FOLDER BIN_FOLDER
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../imatges/imatges_fetes.h"
#include "dbf/f_dbf.h"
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

fs::path sortida;

void Escriu(const std::string& objectiu, const std::string& nom, const std::string& bytes)
{
    fs::create_directories(sortida / objectiu);
    std::ofstream(sortida / objectiu / nom, std::ios::binary) << bytes;
}

std::string Llegeix(const fs::path& cami)
{
    std::ifstream f(cami, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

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

void Paquets()
{
    PaquetEscriptura base;
    base.entrades.push_back(Entrada("a.txt", "first file", 8, 1));
    base.entrades.push_back(Entrada("sub\\b.txt", std::string(500, 'b'), 0, 1));
    std::vector<PaquetEscriptura> paquets{base};

    PaquetEscriptura complet = base;
    complet.versio_major = 4;
    complet.versio_menor = 1;
    complet.descripcio = "desc";
    complet.variables = {{"DADES", "Carpeta de dades", {"c:\\dades", "d:\\m\xE0pes"}}, {"PROG", "", {}}};
    complet.parells = std::vector<std::pair<std::string, std::string>>{{"clau", "valor"}, {"k2", ""}};
    complet.entrades.push_back(Entrada("C:\\proj\\m\\c.vxm", "[VISTA_GENERAL]\nMinX=1\n", 0, 2));
    complet.entrades.push_back(Entrada("enllac\\d.txt", "through the link", 8, 4));
    complet.entrades.push_back(Entrada("x\\d.txt", "same bare name", 8, 4));
    complet.entrades.push_back(Entrada("..\\fora.txt", "climbs", 0, 0));
    complet.entrades.back().bloc_opac = "opac";
    complet.entrades.back().text_extra = "extra";
    paquets.push_back(complet);

    PaquetEscriptura etiqueta = base;
    etiqueta.etiqueta = "VXz";
    etiqueta.versio_major = 4;
    etiqueta.versio_menor = 2;
    etiqueta.entrades[0].tipus = 4;
    paquets.push_back(etiqueta);

    PaquetEscriptura arrel = base;
    arrel.entrades[0].arrel = 1;
    arrel.entrades[0].cami = "C:\\proj\\mapa.vxm";
    paquets.push_back(arrel);

    for (size_t i = 0; i < paquets.size(); ++i) {
        const std::string bytes = EscriuPaquetVXZ(paquets[i]);
        Escriu("fuzz_vxz_lectura", "paquet" + std::to_string(i) + ".vxz", bytes);
        Escriu("fuzz_vxz_extraccio", "paquet" + std::to_string(i) + ".vxz", bytes);
    }
}

void Enllacos()
{
    EnllacShell e;
    if (PosaCamiEnllac(e, "C:\\Orvalis\\Orvalis.exe") != 0)
        return;
    PosaArgumentsEnllac(e, "/DT=\"c:\\dades\"");
    PosaDirectoriTreballEnllac(e, "C:\\Orvalis\\Config");
    PosaDescripcioEnllac(e, "Orvalis");
    PosaIconaEnllac(e, "C:\\Orvalis\\Orvalis.exe", 1);
    PosaMostraEnllac(e, MOSTRA_MAXIMITZADA);
    if (DesaEnllac(e, "C:\\a.lnk") == 0)
        Escriu("fuzz_enllacos", "a.lnk", Llegeix(NomProgramaALinux("C:\\a.lnk")));
    EnllacInternet u;
    PosaUrlEnllacInternet(u, "http://www.example.com/orvalis");
    PosaIconaEnllacInternet(u, "C:\\Orvalis\\web.ico", 0);
    if (DesaEnllacInternet(u, "C:\\a.url") == 0)
        Escriu("fuzz_enllacos", "a.url", Llegeix(NomProgramaALinux("C:\\a.url")));
}

void Registre()
{
    ClauRegistre clau;
    if (CreaClauRegistre(HKEY_CLASSES_ROOT, ".vxm", clau) != ERROR_SUCCESS)
        return;
    EscriuValorRegistre(clau, "", ValorCadenaRegistre("Orvalis.Mapa"));
    EscriuValorRegistre(clau, "Content Type", ValorCadenaRegistre("text/plain"));
    EscriuValorRegistre(clau, "Llista", ValorCadenaRegistre(std::string("a\0b\0", 4), REG_MULTI_SZ));
    TancaClauRegistre(clau);
    if (CreaClauRegistre(HKEY_CURRENT_USER, "Software\\Explorer\\Advanced", clau) != ERROR_SUCCESS)
        return;
    EscriuValorRegistre(clau, "HideFileExt", ValorDwordRegistre(0));
    EscriuValorRegistre(clau, "EditFlags", ValorBinariRegistre(std::string("\0\0\1\0", 4)));
    EscriuValorRegistre(clau, "Camí \"amb\" \\", ValorCadenaRegistre("línia\nnova"));
    TancaClauRegistre(clau);
    Escriu("fuzz_registre", "registre.reg", Llegeix(DonaFitxerRegistre()));
}

void Afegeix16(std::string& s, uint16_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8); }
void Afegeix32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// A bitmap file of w x h pixels: the 14-byte file header, then the block.
std::string Bitmap(uint32_t capcalera, int w, int h, uint16_t bits)
{
    std::string bloc;
    Afegeix32(bloc, capcalera);
    if (capcalera == 12) {
        Afegeix16(bloc, static_cast<uint16_t>(w));
        Afegeix16(bloc, static_cast<uint16_t>(h));
        Afegeix16(bloc, 1);
        Afegeix16(bloc, bits);
    } else {
        Afegeix32(bloc, static_cast<uint32_t>(w));
        Afegeix32(bloc, static_cast<uint32_t>(h));
        Afegeix16(bloc, 1);
        Afegeix16(bloc, bits);
        for (int i = 0; i < 6; ++i)
            Afegeix32(bloc, 0);
    }
    const int colors = bits == 24 ? 0 : 1 << bits;
    for (int i = 0; i < colors; ++i)
        for (int c = 0; c < (capcalera == 12 ? 3 : 4); ++c)
            bloc += static_cast<char>(i * 37 + c);
    const size_t fila = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
    const size_t bits_offset = 14 + bloc.size();
    for (int y = 0; y < (h < 0 ? -h : h); ++y)
        for (size_t x = 0; x < fila; ++x)
            bloc += static_cast<char>(x * 7 + y);
    std::string fitxer = "BM";
    Afegeix32(fitxer, static_cast<uint32_t>(14 + bloc.size()));
    Afegeix32(fitxer, 0);
    Afegeix32(fitxer, static_cast<uint32_t>(bits_offset));
    return fitxer + bloc;
}

void Bitmaps()
{
    Escriu("fuzz_dib", "8bits.bmp", Bitmap(40, 5, 3, 8));
    Escriu("fuzz_dib", "1bit.bmp", Bitmap(40, 9, -2, 1));
    Escriu("fuzz_dib", "4bits_antic.bmp", Bitmap(12, 3, 3, 4));
    Escriu("fuzz_dib", "24bits.bmp", Bitmap(40, 2, 2, 24));
    // The block alone, as the header check reads it.
    Escriu("fuzz_dib", "bloc.dib", Bitmap(40, 4, 2, 8).substr(14));
}

// The first lines of the general catalogue: definitions, then messages.
// Tables: fields of every type, no records, and a header with bytes kept
// between the descriptors and the first record.
void Taules()
{
    Escriu("fuzz_dbf", "rius.dbf",
           fuzz::BytesTaulaDBF({{"ID", 'N', 4}, {"NOM", 'C', 8}, {"DATA", 'D', 8}, {"SI", 'L', 1}},
                               {"   1Ter     20071102T", "  22Ebre    19991231F"}));
    Escriu("fuzz_dbf", "buida.dbf", fuzz::BytesTaulaDBF({{"CODI", 'C', 4}}, {}));
    std::string amb_forat = fuzz::BytesTaulaDBF({{"X", 'N', 3}}, {});
    amb_forat[8] = static_cast<char>(amb_forat.size() + 4);
    Escriu("fuzz_dbf", "forat.dbf", amb_forat + std::string(4, '\0') + " 12");
}

// Raster rows: the target's three bytes (type index, columns, rows), then
// rows written by the library, with the row index for the run-length forms.
void Rasters()
{
    struct Cas {
        uint8_t index;
        TipusCellaIMG tipus;
    };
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
            for (int32_t x = 0; x < columnes; ++x)
                fila[static_cast<size_t>(x)] = x < 4 ? 7 : (x * y) % 5;
            inicis.push_back(std::ftell(f));
            EscriuFilaIMGDouble(f, fila.data(), 1, columnes, c.tipus, 2);
        }
        if (EsTipusCellaRLE(c.tipus))
            EscriuIndexFilesIMG(f, files, inicis.data());
        std::fclose(f);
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
        for (unsigned x = 0; x < w; ++x)
            plans[i][x] = static_cast<uint8_t>(40 * x + 80 * i);
        p.Pla[i] = plans[i];
    }
    const fs::path cami = sortida / "sistema" / "imatge";
    const std::string nom = cami.string();
    auto Desa = [&](char format, const std::string& llavor) {
        Escriu("fuzz_imatges", llavor, std::string(1, format) + Llegeix(cami));
    };
    if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
        EscriptorFilesBMP* e = ObreEscriptorFilesBMP(f, nom, w, h);
        for (unsigned y = 0; e && y < h; ++y)
            EscriuFilaBMP(e, p);
        if (e)
            TancaEscriptorFilesBMP(e);
        std::fclose(f);
        Desa(0, "imatge.bmp");
    }
    if (std::FILE* f = std::fopen(cami.c_str(), "wb")) {
        PaletaRGBPropia paleta;
        for (int i = 0; i < 8; ++i)
            paleta.Colors[i] = paleta.Colors[256 + i] = paleta.Colors[512 + i] = static_cast<uint8_t>(32 * i);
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
            for (unsigned x = 0; x < 4 * w; ++x)
                fila[x] = static_cast<uint8_t>(13 * x);
            for (unsigned y = 0; y < h; ++y)
                EscriuFilaPNG(e, fila);
            TancaEscriptorFilesPNG(e);
        } else if (e) {
            AbandonaEscriptorFilesPNG(e);
            f = nullptr;
        }
        if (f)
            std::fclose(f);
        Desa(2, "imatge.png");
    }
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
    Escriu("fuzz_jp2", "rajoles.j2c", std::string(1, '\0') + CodiJ2K(9, 7, 4, 4, 3));
    Escriu("fuzz_jp2", "caixes.jp2", "\1" + EnJP2(CodiJ2K(16, 8, 16, 8, 1), 16, 8, 1));
}

// Category tables (a key and texts, a repeated key, two text columns), and a
// table of paths for the rewriting after extraction (after its kind byte 2).
void TaulesCategories()
{
    Escriu("fuzz_categories_banda", "categories.dbf",
           fuzz::BytesTaulaDBF({{"VALUE", 'N', 2}, {"CATEGORY", 'C', 8}},
                               {" 0Water   ", " 2Forest  ", " 2Prat    ", "99        "}));
    Escriu("fuzz_categories_banda", "dues_columnes.dbf",
           fuzz::BytesTaulaDBF({{"ID", 'N', 3}, {"NOM", 'C', 5}, {"ALTRE", 'C', 4}}, {"  1Ter  riu ", "  3Ebre delt"}));
    Escriu("fuzz_reescriu_camins", "taula",
           "\2" + fuzz::BytesTaulaDBF({{"ID", 'N', 3}, {"F", 'C', 20}, {"G", 'C', 20}},
                                      {"  1*long.pnt           *long.pnt           ",
                                       "  2plain               *C:\\old\\page.htm    ",
                                       "  3                                        "}));
}

void Cataleg(const fs::path& bin)
{
    std::istringstream definicions(Llegeix(bin / "general.DST")), missatges(Llegeix(bin / "general.stb"));
    std::string d, m, linia;
    for (int i = 0; i < 60 && std::getline(definicions, linia); ++i)
        d += linia + "\n";
    for (int i = 0; i < 60 && std::getline(missatges, linia); ++i)
        m += linia + "\n";
    if (d.empty() || m.empty())
        return;
    std::string llavor;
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
    Imatges();
    Imatges2000();
    TaulesCategories();
    Cataleg(argv[2]);
    fs::remove_all(sistema, ec);
    return 0;
}
