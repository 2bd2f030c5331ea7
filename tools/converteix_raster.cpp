// converteix_raster: JPEG, GIF, BMP and PNG files by rows, and palettes, from
// the command line.
//
//   converteix_raster mides FILE -> COLUMNS ROWS COMPONENTS DPIX DPIY
//   converteix_raster bits FILE -> bits per pixel (JPEG)
//   converteix_raster llegeix FILE OUT [--planar] [--index]
//                     [--paleta-desti PAL [--transparent I]]
//       every row as "P5\n%d %d\n255\n" (grey, GIF indices) or P6 (colour);
//       --planar reads a JPEG whole; --index and --paleta-desti are for GIFs
//   converteix_raster escriu jpeg OUT IN.pnm [--qualitat Q] [--components N]
//   converteix_raster escriu gif|bmp|png OUT IN.pnm [--transparent I]
//   converteix_raster compara-paletes A B [--ta I] [--tb I] -> result
//   converteix_raster crea-paleta PAL [--transparent I] -> count, then I R G B
//   converteix_raster descriu FILE -> BANDS QUALITY KIND ID, then per band
//       INDEX NAME CHANNEL CODE COLUMNS ROWS MINX MAXX MINY MAXY CELLX CELLY
//       DPIX DPIY ("-" for an empty text) of the JPEG, GIF or PNG description
//   converteix_raster mapa-colors FILE -> count, then I R G B of the colour
//       map a GIF, PPM or text palette gives a decompression object
//   converteix_raster finestra FILE MINX MAXX MINY MAXY W H OUT
//       -> RESULT M MINX MAXX MINY MAXY W H COL ROW of the window of a JPEG
//       2000 image that covers the map rectangle, and its pixels into OUT
//   converteix_raster dib FILE MINX MAXX MINY MAXY W H OUT
//       -> RESULT MINX MAXX MINY MAXY W H; the bitmap of that window behind a
//       BMP file header into OUT
//   converteix_raster metadades FILE [--html] -> the metadata records as text
//   converteix_raster a-jpeg OUT IN [2ND [3RD]] [--min V] [--max V]
//       [--qualitat Q] [--densitat F] [--mon EXT] [--flags F]
//   converteix_raster de-jpeg JPEG OUT [2ND [3RD]] [--colors N]
//       [--escala NUM DEN] [--flags F]
//   converteix_raster banda-a-gif OUT IN.img [--paleta PAL] [--min V] [--max V]
//       [--densitat F] [--mon EXT] [--flags F]
//       the conversions between raster bands and image files; files are
//       program names here (Linux paths map to Z:), flags in C notation
//
// JPEG 2000 images (and MrSID names) answer mides, llegeix (1 band P5, 3
// bands P6, else the bands' samples one band after another) and descriu.
//
// Palettes are text files of "I R G B" lines. The kind of an image comes from
// its first bytes. Files are Linux paths; reals as "%.17g". Messages come from
// the general catalogue in English. Exit 0 with the answer, 1 when the library
// reported a failure, 2 on a usage error. Whatever the library showed goes
// to standard error, also the first warning of a read that went through (a
// file cut short, corrupt data). llegeix writes rows as they come; when the
// library stops before the last one, OUT holds the rows read and the exit is 1.
// Rows the library makes up past the end of a JPEG's or GIF's data are
// written while they are no more than the rows the data held or 8 MB; past
// that the read stops (exit 1) saying how many rows the data held.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plataforma/flux.h"
#include "arguments_eina.h"
#include "capa_eina.h"
#include "docrel/fitxer_mon.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/text.h"
#include "general/stb.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "general/cami.h"
#include "general/cadenes.h"
#include "dbf/bandes.h"
#include "imatges/conversio_raster.h"
#include "imatges/jpeg_vx.h"
#include "imatges/mapacol.h"
#include "imatges/mrsid.h"
#include "raster/dudode.h"
#include "imatges/png_vx.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

const char* const US =
    "usage: converteix_raster mides FILE\n"
    "       converteix_raster bits FILE\n"
    "       converteix_raster llegeix FILE OUT [--planar] [--index] [--paleta-desti PAL [--transparent I]]\n"
    "       converteix_raster escriu jpeg OUT IN.pnm [--qualitat Q] [--components N]\n"
    "       converteix_raster escriu gif|bmp|png OUT IN.pnm [--transparent I]\n"
    "       converteix_raster compara-paletes A B [--ta I] [--tb I]\n"
    "       converteix_raster crea-paleta PAL [--transparent I]\n"
    "       converteix_raster descriu FILE\n"
    "       converteix_raster mapa-colors FILE\n"
    "       converteix_raster finestra|dib FILE MINX MAXX MINY MAXY W H OUT\n"
    "       converteix_raster metadades FILE [--html]\n"
    "       converteix_raster a-jpeg OUT IN [2ND [3RD]] [--min V] [--max V] [--qualitat Q] [--densitat F] [--mon EXT] [--flags F]\n"
    "       converteix_raster de-jpeg JPEG OUT [2ND [3RD]] [--colors N] [--escala NUM DEN] [--flags F]\n"
    "       converteix_raster banda-a-gif OUT IN.img [--paleta PAL] [--min V] [--max V] [--densitat F] [--mon EXT] [--flags F]\n"
    "JPEG, GIF, BMP, PNG and JPEG 2000 images by rows, palettes and the conversions\n"
    "between raster bands and images. The kind of an image comes from its first bytes.\n"
    "  mides, bits, descriu  the image's sizes, bits per pixel (JPEG), description\n"
    "  llegeix      every row into OUT as a PGM (P5) or PPM (P6) image\n"
    "  escriu       IN.pnm, a P5 or P6 image, written as OUT of that kind\n"
    "  finestra, dib  the pixels of the map rectangle of a JPEG 2000 image\n"
    "  metadades    the metadata records of a JPEG 2000 (or MrSID) image only\n"
    "  a-jpeg, de-jpeg, banda-a-gif  raster bands (IN.img and its REL) to and from images\n"
    "PAL, A and B are palettes: text files of \"I R G B\" lines; I a palette index;\n"
    "flags in C notation (0x10).\n"
    "Exit codes: 0 answered, 1 refused (the reason on standard error), 2 bad usage.\n";

using eina::ErrorUs;
using eina::Enter;

// A failure found by the tool itself (not by the library): its text, exit 1.
struct ErrorEina {
    std::string text;
};

// Positional arguments and "--name value" / "--flag" options.
struct Arguments {
    std::vector<std::string> pos;
    std::map<std::string, std::string> opcions;
    bool Te(const std::string& o) const { return opcions.count(o) != 0; }
};

Arguments Separa(const std::vector<std::string>& a, const std::vector<std::string>& amb_valor,
                 const std::vector<std::string>& sense_valor)
{
    Arguments r;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& s = a[i];
        // A mistyped option is never taken for a file to write.
        if (s.size() > 1 && s[0] == '-' && s[1] != '-')
            throw ErrorUs{"unknown option: " + s};
        if (s.rfind("--", 0) != 0) {
            r.pos.push_back(s);
            continue;
        }
        bool conegut = false;
        for (const auto& o : amb_valor)
            if (s == o) {
                if (i + 1 >= a.size())
                    throw ErrorUs{"missing value for " + s};
                r.opcions[s] = a[++i];
                conegut = true;
            }
        for (const auto& o : sense_valor)
            if (s == o) {
                r.opcions[s] = "";
                conegut = true;
            }
        if (!conegut)
            throw ErrorUs{"unknown option: " + s};
    }
    return r;
}

enum class Tipus { JPEG, GIF, BMP, PNG, JP2 };

using Fitxer = Flux;

Fitxer Obre(const std::string& nom)
{
    Fitxer f(ObreFitxer(eina::NomFitxer(nom), "rb"));
    if (!f)
        throw ErrorEina{"cannot open " + nom + ": " + eina::MotiuNoLlegible(eina::NomFitxer(nom)).value_or("")};
    return f;
}

// The kind from the signature, else from the extension, so that the reader
// that refuses a damaged file names the format it was; a file of none of
// them is refused as such (message 9433).
Tipus TipusDe(const std::string& nom)
{
    Fitxer f = Obre(nom);
    unsigned char c[12] = {};
    const size_t n = std::fread(c, 1, sizeof c, f.get());
    if (n >= 4 && std::memcmp(c, "GIF8", 4) == 0)
        return Tipus::GIF;
    if (n >= 8 && std::memcmp(c, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Tipus::PNG;
    // "BA": an OS/2 bitmap array, which the BMP reader refuses.
    if (n >= 2 && c[0] == 'B' && (c[1] == 'M' || c[1] == 'A'))
        return Tipus::BMP;
    // JPEG 2000 and MrSID as their reader takes them, by the same signatures
    // and extensions.
    if (TipusImatgeSegonsSignatura(c, n) != IMATGE_SEGONS_EXTENSIO)
        return Tipus::JP2;
    const std::string e = DonaExtensio(nom);
    auto es = [&](const char* extensio) { return IgualsSenseMajuscules(e, extensio); };
    if (es("gif"))
        return Tipus::GIF;
    if (es("png"))
        return Tipus::PNG;
    if (es("bmp"))
        return Tipus::BMP;
    if (TipusImatgeSegonsExtensio(e) != IMATGE_SEGONS_EXTENSIO)
        return Tipus::JP2;
    // A JPEG by its start of image or its extension; a file that is neither
    // (a table, a PNM) is said to be none of the formats, not a damaged JPEG.
    if ((n >= 2 && c[0] == 0xFF && c[1] == 0xD8) || es("jpg") || es("jpeg") || es("jpe") || es("jfif"))
        return Tipus::JPEG;
    throw eina::Refus{FormataStb(msg::No_es_imatge_coneguda_s, eina::NomFitxer(nom).c_str())};
}

std::string Format(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// PNM rows go to and from files a block of about 1 MB at a time.
size_t FilesPerBlocPNM(size_t mida_fila, uint32_t alcada)
{
    constexpr size_t MIDA_BLOC = size_t{1} << 20;
    return std::max<size_t>(1, std::min<size_t>(alcada, MIDA_BLOC / std::max<size_t>(mida_fila, 1)));
}

// A PNM image written into a file as its rows come: the header, then the rows
// a block at a time. An image that ends before its last row is closed with a
// header that gives the rows written, their count padded with blanks so that
// the header keeps its length.
class SortidaPNM {
public:
    SortidaPNM(std::FILE* f, int components, uint32_t amplada, uint32_t alcada, uint32_t bytes_mostra)
        : f_(f), components_(components), amplada_(amplada), alcada_(alcada), bytes_mostra_(bytes_mostra),
          mida_fila_(size_t{amplada} * static_cast<size_t>(components) * bytes_mostra),
          files_bloc_(FilesPerBlocPNM(mida_fila_, alcada)),
          bloc_(files_bloc_ * mida_fila_)
    {
        const std::string c = Capcalera(alcada);
        bo_ = std::fwrite(c.data(), 1, c.size(), f_) == c.size();
    }
    // Where the next row goes: columns x components x bytes a sample.
    uint8_t* Fila() { return bloc_.data() + n_bloc_ * mida_fila_; }
    // Takes the row filled; false on a write error.
    bool Afegeix()
    {
        ++files_;
        if (++n_bloc_ == files_bloc_)
            Buida();
        return bo_;
    }
    uint32_t Files() const { return files_; }
    // The rows taken written, and the header again when they are fewer than
    // it said; false on a write error.
    bool Acaba()
    {
        Buida();
        if (bo_ && files_ < alcada_) {
            const std::string c = Capcalera(files_);
            bo_ = std::fseek(f_, 0, SEEK_SET) == 0 && std::fwrite(c.data(), 1, c.size(), f_) == c.size();
        }
        return bo_;
    }

private:
    std::string Capcalera(uint32_t files) const
    {
        const int xifres = static_cast<int>(std::to_string(alcada_).size());
        char text[64];
        std::snprintf(text, sizeof text, "P%c\n%u %-*u\n%u\n", components_ == 1 ? '5' : '6', amplada_, xifres, files,
                      bytes_mostra_ == 1 ? 255u : 65535u);
        return text;
    }
    void Buida()
    {
        if (bo_ && n_bloc_ > 0)
            bo_ = std::fwrite(bloc_.data(), mida_fila_, n_bloc_, f_) == n_bloc_;
        n_bloc_ = 0;
    }

    std::FILE* f_;
    int components_;
    uint32_t amplada_, alcada_, bytes_mostra_;
    size_t mida_fila_, files_bloc_;
    std::vector<uint8_t> bloc_;
    size_t n_bloc_ = 0;
    uint32_t files_ = 0;
    bool bo_ = true;
};

// The rows that llegeix_fila gives (0 with the next row in the place given)
// written to the named file as a PNM image: the rows read. An image cut
// short keeps the rows read before the library stopped; when there are none
// the old file stays.
template <class LlegeixFila>
uint32_t EscriuFilesPNM(const std::string& nom, int components, uint32_t amplada, uint32_t alcada,
                        uint32_t bytes_mostra, LlegeixFila&& llegeix_fila)
{
    uint32_t llegides = 0;
    bool cap_fila = false;
    const int r = ReemplacaFitxerLinux(nom, [&](std::FILE* f) {
        SortidaPNM s(f, components, amplada, alcada, bytes_mostra);
        bool escrit = true;
        while (escrit && s.Files() < alcada && llegeix_fila(s.Fila()) == 0)
            escrit = s.Afegeix();
        llegides = s.Files();
        cap_fila = escrit && llegides == 0;
        return escrit && llegides > 0 && s.Acaba();
    });
    if (r != 0 && !cap_fila)
        throw ErrorEina{"cannot write " + nom};
    return llegides;
}

// The exit code of a read: 0 when every row came and the library reported no
// failure, else 1. What the library showed is told either way: a read that
// went through may bring its first warning (a file cut short, corrupt data).
int AcabaLectura(bool sencera, const MissatgesAErrors& m, const std::string& nom)
{
    if (!sencera)
        return m.Refusa(nom, "converteix_raster: the image ends before its last row");
    m.Escriu();
    return 0;
}

// Rows that a reader made up past the end of its file's data (grey JPEG
// rows, zero GIF indices) are written while they are no more than the rows
// the data held, or than 8 MB of rows: a file cut short keeps its filler with
// the library's warning, and a header that promises far more rows than the
// data holds stops the read.
constexpr uint64_t FARCIT_ADMES = uint64_t{8} << 20;

struct ControlFarcit {
    std::string nom;
    uint32_t alcada;
    size_t mida_fila;  // of the PNM written
    bool aturat = false;
    uint32_t amb_dades = 0, escrites = 0;  // rows made up written
    // Whether the row just read, with the rows made up so far, is written;
    // false stops the read.
    bool Admet(uint32_t files_amb_dades, uint32_t files_inventades)
    {
        const uint64_t admeses = std::max<uint64_t>(files_amb_dades, FARCIT_ADMES / std::max<size_t>(mida_fila, 1));
        amb_dades = files_amb_dades;
        aturat = files_inventades > admeses;
        escrites = aturat ? static_cast<uint32_t>(admeses) : files_inventades;
        return !aturat;
    }
    // Message 9923 when the read stopped.
    void Informa() const
    {
        if (aturat)
            MostraMissatgeError(FormataStb(msg::Dades_s_tenen_u_de_u_files_inventades_u, nom.c_str(), amb_dades,
                                           alcada, escrites));
    }
};

// A reader of the library closed by its own function when it goes.
template <auto Tanca>
struct Tancament {
    template <class T>
    void operator()(T* p) const
    {
        Tanca(p);
    }
};

// The planes of one row and their interleaving into 1 or 3 components.
struct PlansImatge {
    std::vector<uint8_t> pla[3];
    PlansFila plans;
    explicit PlansImatge(size_t amplada)
    {
        for (int k = 0; k < 3; ++k) {
            pla[k].resize(amplada);
            plans.Pla[k] = pla[k].data();
        }
    }
    void Entrellaca(uint8_t* d, int components) const
    {
        if (components == 1) {
            std::memcpy(d, pla[0].data(), pla[0].size());
            return;
        }
        EntrellacaPlans(pla[0].data(), pla[1].data(), pla[2].data(), pla[0].size(), d);
    }
};

// A P5 or P6 of maxval 255 read a block of rows at a time; comments allowed
// in the header. The samples the header gives are checked against the
// file's size before any row is read.
class EntradaPNM {
public:
    explicit EntradaPNM(const std::string& nom) : nom_(nom), f_(Obre(nom))
    {
        std::FILE* f = f_.get();
        const std::string no_pnm = nom + " is not a P5 or P6 image of maxval 255";
        const int p = std::getc(f), tipus = std::getc(f);
        if (p != 'P' || (tipus != '5' && tipus != '6'))
            throw ErrorEina{no_pnm};
        components = tipus == '5' ? 1 : 3;
        int c = std::getc(f);
        auto salta = [&] {
            for (;;) {
                while (c != EOF && std::isspace(c))
                    c = std::getc(f);
                if (c != '#')
                    return;
                while (c != EOF && c != '\n')
                    c = std::getc(f);
            }
        };
        auto numero = [&]() -> long {
            salta();
            long n = 0;
            bool cap = true;
            while (c != EOF && std::isdigit(c) && n < 1000000) {
                n = n * 10 + (c - '0');
                c = std::getc(f);
                cap = false;
            }
            return cap ? -1 : n;
        };
        const long w = numero(), h = numero(), maxim = numero();
        // The one blank after the maximum is read already.
        if (w <= 0 || h <= 0 || maxim != 255 || c == EOF || !std::isspace(c))
            throw ErrorEina{no_pnm};
        amplada = static_cast<int>(w);
        alcada = static_cast<int>(h);
        mida_fila_ = static_cast<size_t>(w) * static_cast<size_t>(components);
        inici_ = ftello(f);
        const uint64_t mida = uint64_t{mida_fila_} * static_cast<uint64_t>(h);
        if (inici_ < 0 || fseeko(f, 0, SEEK_END) != 0)
            throw ErrorEina{"cannot read " + nom};
        const off_t fi = ftello(f);
        if (fi < inici_ || static_cast<uint64_t>(fi - inici_) < mida)
            throw ErrorEina{nom + " is short of samples"};
        files_bloc_ = FilesPerBlocPNM(mida_fila_, static_cast<uint32_t>(h));
        bloc_.resize(files_bloc_ * mida_fila_);
        Rebobina();
    }
    int amplada = 0;
    int alcada = 0;
    int components = 3;
    // The next row, or null when the file could not give it.
    const uint8_t* Fila()
    {
        if (seguent_ == n_bloc_) {
            const size_t n = std::min<size_t>(files_bloc_, static_cast<size_t>(alcada) - llegides_);
            if (n == 0 || std::fread(bloc_.data(), mida_fila_, n, f_.get()) != n) {
                fallat_ = true;
                return nullptr;
            }
            llegides_ += n;
            n_bloc_ = n;
            seguent_ = 0;
        }
        return bloc_.data() + mida_fila_ * seguent_++;
    }
    // Back to the first row.
    void Rebobina()
    {
        if (fseeko(f_.get(), inici_, SEEK_SET) != 0)
            fallat_ = true;
        llegides_ = n_bloc_ = seguent_ = 0;
    }
    // Throws when a row could not be read (the file changed under us).
    void ComprovaLectura() const
    {
        if (fallat_)
            throw ErrorEina{nom_ + " is short of samples"};
    }

private:
    std::string nom_;
    Fitxer f_;
    off_t inici_ = 0;
    size_t mida_fila_ = 0, files_bloc_ = 1, llegides_ = 0, n_bloc_ = 0, seguent_ = 0;
    std::vector<uint8_t> bloc_;
    bool fallat_ = false;
};

// A palette text: "I R G B" lines, indices 0..255, in any order.
using Paleta = PaletaIndexada;

Paleta LlegeixPaletaText(const std::string& nom)
{
    // Read as every file of the program is: a link another user made is not
    // followed, only a regular file is read.
    const std::optional<std::string> text = LlegeixFitxerSencer(eina::NomFitxer(nom), false);
    if (!text)
        throw ErrorEina{"cannot open " + nom + ": " + eina::MotiuNoLlegible(eina::NomFitxer(nom)).value_or("")};
    Paleta p;
    if (const size_t numero = LlegeixPaletaIndexada(*text, p))
        throw ErrorEina{nom + ":" + std::to_string(numero) + ": not an \"I R G B\" line"};
    return p;
}

void EscriuPaleta(const PaletaRGB& p, int n)
{
    std::printf("%d\n", n);
    for (int i = 0; i < n; ++i)
        std::printf("%d %d %d %d\n", i, p.Canal[0][i], p.Canal[1][i], p.Canal[2][i]);
}

double PuntsPerPolzada(unsigned unitat, unsigned densitat)
{
    if (unitat == 1)
        return densitat;
    if (unitat == 2)
        return densitat * 2.54;
    return 0.0;
}

// Every file a command writes (names of the program: an image, its REL, its
// world file, band files, a colour map) that is one of the files it reads,
// the images' layer files included, is refused naming both (exit 1), before
// anything is read or written. Arguments are as given; files named by the
// program are given as they are.
void RefusaSiSortidaEsEntrada(const std::vector<eina::GrupFitxers>& sortides,
                              std::initializer_list<std::optional<std::string>> imatges,
                              std::initializer_list<std::optional<std::string>> altres = {})
{
    std::vector<eina::GrupFitxers> entrades;
    for (const std::optional<std::string>& imatge : imatges)
        if (imatge)
            entrades.push_back(eina::FitxersDeCapa(eina::NomFitxer(*imatge)));
    for (const std::optional<std::string>& altre : altres)
        if (altre)
            entrades.push_back({eina::NomFitxer(*altre)});
    eina::RefusaGrupsSortidaEntrada(sortides, entrades);
}
void RefusaSiSortidaEsEntrada(const std::string& sortida, std::initializer_list<std::optional<std::string>> imatges,
                              std::initializer_list<std::optional<std::string>> altres = {})
{
    RefusaSiSortidaEsEntrada(std::vector<eina::GrupFitxers>{{eina::NomFitxer(sortida)}}, imatges, altres);
}

// The value of an option, or positional argument i, as given.
std::optional<std::string> Opcio(const Arguments& o, const char* nom)
{
    if (!o.Te(nom))
        return std::nullopt;
    return o.opcions.at(nom);
}
std::optional<std::string> Posicional(const Arguments& o, size_t i)
{
    if (o.pos.size() <= i)
        return std::nullopt;
    return o.pos[i];
}

// A refusal of a JPEG 2000 image that opened (a decode that failed, a window
// there is not): what the library showed (or the tool's reason), the file
// named on the first line, which "Error reading file." does not; exit 1. A
// refusal to open names the file itself, or is about the decoding layer.
int RefusaJP2(const std::string& argument, const std::string& motiu = "")
{
    MissatgesAErrors::RefusaFitxer(eina::NomFitxer(argument), motiu);
    return 1;
}

int Mides(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    eina::ComprovaNombreArguments(a, 2, 2);
    const std::string nom = eina::NomFitxer(a[1]);
    int columnes = 0, files = 0, components = 0;
    double dx = 0.0, dy = 0.0;
    int r = 0;
    switch (TipusDe(a[1])) {
    case Tipus::JPEG: r = DonaMidesIResolucioFitxerJPEG(nom, &columnes, &files, &components, &dx, &dy); break;
    case Tipus::GIF: r = DonaMidesIResolucioFitxerGIF(nom, &columnes, &files, &components, &dx, &dy); break;
    case Tipus::PNG: r = DonaMidesIResolucioFitxerPNG(nom, &columnes, &files, &components, &dx, &dy); break;
    case Tipus::BMP: {
        Fitxer f = Obre(a[1]);
        LectorFilesBMP* l = ObreLectorFilesBMP(f.get(), nom);
        if (!l) {
            r = 1;
            break;
        }
        columnes = static_cast<int>(l->Objecte.image_width);
        files = static_cast<int>(l->Objecte.image_height);
        components = 3;
        dx = PuntsPerPolzada(l->Objecte.density_unit, l->Objecte.X_density);
        dy = PuntsPerPolzada(l->Objecte.density_unit, l->Objecte.Y_density);
        TancaLectorFilesBMP(l);
        break;
    }
    case Tipus::JP2: {
        uint32_t w = 0, h = 0;
        uint16_t bandes = 0;
        if (DonaMidesFitxerMrSID(nom, IMATGE_SEGONS_EXTENSIO, &w, &h, &bandes) != 0) {
            return m.Refusa(nom, "converteix_raster: the image cannot be opened");
        }
        // What the library said of an image that opened (a georeference it
        // could not use).
        m.Escriu();
        columnes = static_cast<int>(w);
        files = static_cast<int>(h);
        components = bandes;
        break;
    }
    }
    if (r != 0) {
        return m.Refusa(nom, "converteix_raster: the image's sizes cannot be read");
    }
    std::printf("%d %d %d %s %s\n", columnes, files, components, Format(dx).c_str(), Format(dy).c_str());
    return 0;
}

int Bits(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    eina::ComprovaNombreArguments(a, 2, 2);
    Obre(a[1]);
    const uint8_t bits = DonaBitsPixelFitxerJPEG(eina::NomFitxer(a[1]));
    if (bits == 0) {
        return m.Refusa(eina::NomFitxer(a[1]), "converteix_raster: the bits per pixel of the JPEG cannot be told");
    }
    std::printf("%d\n", bits);
    return 0;
}

int LlegeixJPEG(const Arguments& o, const MissatgesAErrors& m)
{
    const std::string nom = eina::NomFitxer(o.pos[1]);
    Fitxer f = Obre(o.pos[1]);
    std::unique_ptr<LectorFilesJPEG, Tancament<TancaLectorFilesJPEG>> l(ObreLectorFilesJPEG(f.get(), nom));
    if (!l) {
        return m.Refusa(nom, "converteix_raster: the JPEG cannot be read");
    }
    const uint32_t amplada = l->Objecte.output_width, alcada = l->Objecte.output_height;
    if (o.Te("--planar")) {
        const int c = DonaComponentsLectorJPEG(l.get()) == 1 ? 1 : 3;
        std::unique_ptr<uint8_t[]> plans = LlegeixImatgeJPEGPlanar(f.get(), nom, l.get());
        if (!plans) {
            return m.Refusa(nom, "converteix_raster: the JPEG cannot be read whole");
        }
        // The rows made up are those past the rows the data held: at most
        // those allowed are written.
        ControlFarcit farcit{nom, alcada, size_t{amplada} * static_cast<size_t>(c)};
        const uint32_t amb_dades = l->FilesAmbDades;
        const size_t pla = size_t{amplada} * alcada;
        size_t inici = 0;
        uint32_t y = 0;
        const uint32_t llegides = EscriuFilesPNM(o.pos[2], c, amplada, alcada, 1, [&](uint8_t* d) {
            if (y >= amb_dades && !farcit.Admet(amb_dades, y - amb_dades + 1))
                return 1;
            ++y;
            for (size_t x = inici; x < inici + amplada; ++x)
                for (int k = 0; k < c; ++k)
                    *d++ = plans[static_cast<size_t>(k) * pla + x];
            inici += amplada;
            return 0;
        });
        l.reset();
        farcit.Informa();
        return AcabaLectura(llegides == alcada, m, nom);
    }
    const int c = l->Objecte.output_components == 1 ? 1 : 3;
    ControlFarcit farcit{nom, alcada, size_t{amplada} * static_cast<size_t>(c)};
    const uint32_t llegides = EscriuFilesPNM(o.pos[2], c, amplada, alcada, 1, [&](uint8_t* fila) {
        if (LlegeixFilaJPEGEntrellacada(l.get(), fila) != 0)
            return 1;
        return farcit.Admet(l->FilesAmbDades, l->FilesInventades) ? 0 : 1;
    });
    l.reset();
    farcit.Informa();
    return AcabaLectura(llegides == alcada, m, nom);
}

int LlegeixGIF(const Arguments& o, const MissatgesAErrors& m)
{
    const std::string nom = eina::NomFitxer(o.pos[1]);
    std::unique_ptr<Paleta> desti;
    if (o.Te("--paleta-desti"))
        desti = std::make_unique<Paleta>(LlegeixPaletaText(o.opcions.at("--paleta-desti")));
    const bool te_transparent = o.Te("--transparent");
    const uint8_t transparent =
        te_transparent ? static_cast<uint8_t>(Enter(o.opcions.at("--transparent"), 0, 255)) : 0;
    Fitxer f = Obre(o.pos[1]);
    std::unique_ptr<LectorFilesGIF, Tancament<TancaLectorFilesGIF>> l(ObreLectorFilesGIF(f.get(), nom));
    if (!l) {
        return m.Refusa(nom, "converteix_raster: the GIF cannot be read");
    }
    if (desti)
        AjustaPaletaAPaleta(l.get(), desti->colors->Paleta, desti->nombre, te_transparent ? 1 : 0, transparent);
    const uint32_t amplada = l->Objecte.image_width, alcada = l->Objecte.image_height;
    const int c = o.Te("--index") ? 1 : 3;
    // The colours of the indices: the target palette's, or the file's.
    uint8_t colors[3][256] = {};
    if (desti) {
        for (int k = 0; k < 3; ++k)
            std::memcpy(colors[k], desti->colors->Paleta.Canal[k], 256);
    } else if (l->Paleta) {
        const int n = l->NombreColors < 0 ? 0 : (l->NombreColors > 256 ? 256 : l->NombreColors);
        for (int k = 0; k < 3; ++k)
            std::memcpy(colors[k], l->Paleta->Canal[k], static_cast<size_t>(n));
    }
    PlansImatge p(amplada);
    ControlFarcit farcit{nom, alcada, size_t{amplada} * static_cast<size_t>(c)};
    const uint32_t llegides = EscriuFilesPNM(o.pos[2], c, amplada, alcada, 1, [&](uint8_t* d) {
        if (LlegeixFilaGIF(l.get(), p.plans) != 0 || !farcit.Admet(l->FilesAmbDades, l->FilesInventades))
            return 1;
        if (c == 1) {
            p.Entrellaca(d, 1);
            return 0;
        }
        for (const uint8_t i : p.pla[0])
            for (int k = 0; k < 3; ++k)
                *d++ = colors[k][i];
        return 0;
    });
    l.reset();
    farcit.Informa();
    return AcabaLectura(llegides == alcada, m, nom);
}

int LlegeixBMP(const Arguments& o, const MissatgesAErrors& m)
{
    const std::string nom = eina::NomFitxer(o.pos[1]);
    Fitxer f = Obre(o.pos[1]);
    std::unique_ptr<LectorFilesBMP, Tancament<TancaLectorFilesBMP>> l(ObreLectorFilesBMP(f.get(), nom));
    if (!l) {
        return m.Refusa(nom, "converteix_raster: the BMP cannot be read");
    }
    const uint32_t amplada = l->Objecte.image_width, alcada = l->Objecte.image_height;
    PlansImatge p(amplada);
    const uint32_t llegides = EscriuFilesPNM(o.pos[2], 3, amplada, alcada, 1, [&](uint8_t* fila) {
        if (LlegeixFilaBMP(l.get(), p.plans) != 0)
            return 1;
        p.Entrellaca(fila, 3);
        return 0;
    });
    l.reset();
    return AcabaLectura(llegides == alcada, m, nom);
}

// A PNG reader over the tool's own file: one that was not closed is
// abandoned with the file left open.
struct LectorPNG {
    LectorFilesPNG* l = nullptr;
    png_bytep fila = nullptr;
    ~LectorPNG()
    {
        if (!l)
            return;
        AlliberaFilaPNG(l, fila);
        l->Fitxer = nullptr;
        AbandonaLectorFilesPNG(l);
    }
    // Reads the end of the image: 0, or 1 when it could not be read.
    int Tanca()
    {
        AlliberaFilaPNG(l, fila);
        const int r = TancaLectorFilesPNG(l);
        l = nullptr;
        return r;
    }
};

int LlegeixPNG(const Arguments& o, const MissatgesAErrors& m)
{
    Fitxer f = Obre(o.pos[1]);
    LectorPNG lector{ObreLectorFilesPNG(f.get(), eina::NomFitxer(o.pos[1]))};
    if (!lector.l || LlegeixCapcaleraPNG(lector.l) != 0 || !(lector.fila = ReservaFilaPNG(lector.l))) {
        return m.Refusa(eina::NomFitxer(o.pos[1]), "converteix_raster: the PNG cannot be read");
    }
    LectorFilesPNG* l = lector.l;
    const uint32_t llegides = EscriuFilesPNM(o.pos[2], 3, l->Amplada, l->Alcada, 1, [&](uint8_t* d) {
        if (LlegeixFilaPNG(l, lector.fila) != 0)
            return 1;
        for (uint32_t x = 0; x < l->Amplada; ++x)
            for (int k = 0; k < 3; ++k)
                *d++ = lector.fila[size_t{x} * 4 + k];
        return 0;
    });
    const bool sencera = llegides == l->Alcada && lector.Tanca() == 0;
    return AcabaLectura(sencera, m, eina::NomFitxer(o.pos[1]));
}

// --- JPEG 2000 samples -------------------------------------------------------

using Imatge2000 = std::unique_ptr<ImatgeMrSID, Tancament<TancaImatgeMrSID>>;

Imatge2000 ObreJP2(const std::string& nom, const MissatgesAErrors& m)
{
    Imatge2000 im(ObreImatgeMrSID(eina::NomFitxer(nom), IMATGE_SEGONS_EXTENSIO));
    // What the library said either way: why it did not open, or of an image
    // that opened (a georeference it could not use).
    if (!im)
        m.Refusa(eina::NomFitxer(nom), "converteix_raster: the image cannot be opened");
    else
        m.Escriu();
    return im;
}

// JPEG 2000 samples are written as a PNM for 1 or 3 bands (16-bit samples as
// maxval 65535, big-endian), else as the bands one after another as the layer
// gives them.
bool EsPNMJP2(const ImatgeMrSID* im) { return im->NBandes == 1 || im->NBandes == 3; }
uint32_t BytesPNMJP2(const ImatgeMrSID* im) { return DonaBytesPerMostraMrSID(im->TipusMostra) == 1 ? 1 : 2; }

// Samples inici to inici + amplada of each band into one PNM row.
void EntrellacaBandesJP2(const ImatgeMrSID* im, const unsigned char* const* bandes, size_t inici, uint32_t amplada,
                         uint8_t* d)
{
    const uint32_t bytes = DonaBytesPerMostraMrSID(im->TipusMostra);
    for (size_t x = inici; x < inici + amplada; ++x)
        for (uint16_t b = 0; b < im->NBandes; ++b) {
            const unsigned char* m = bandes[b] + x * bytes;
            if (bytes == 1) {
                *d++ = m[0];
            } else {
                *d++ = m[1];
                *d++ = m[0];
            }
        }
}

// Rows decoded at a time: the image's compression block while its rows fit
// in 16 MB, else as many rows as fit (at least 3: fewer decode row by row).
uint32_t FilesPerBlocJP2(ImatgeMrSID* im)
{
    const uint64_t fila = uint64_t{im->Amplada} * im->NBandes * DonaBytesPerMostraMrSID(im->TipusMostra);
    const uint64_t cabuda = std::max<uint64_t>(3, (uint64_t{16} << 20) / std::max<uint64_t>(fila, 1));
    const uint64_t n = DonaMidaBlocCompressioMrSID(im);
    return static_cast<uint32_t>(n == 0 || n > cabuda ? std::min<uint64_t>(cabuda, UINT32_MAX) : n);
}

int LlegeixJP2(const Arguments& o, const MissatgesAErrors& m)
{
    Imatge2000 im = ObreJP2(o.pos[1], m);
    if (!im)
        return 1;
    if (PreparaBlocFilesMrSID(im.get(), FilesPerBlocJP2(im.get())) != 0)
        return RefusaJP2(o.pos[1]);
    const size_t fila = size_t{im->Amplada} * DonaBytesPerMostraMrSID(im->TipusMostra);
    std::vector<std::vector<unsigned char>> bandes(im->NBandes, std::vector<unsigned char>(fila));
    std::vector<unsigned char*> files;
    for (auto& b : bandes)
        files.push_back(b.data());
    auto llegeix = [&] { return LlegeixFilaMrSID(im.get(), files.data()); };
    uint32_t llegides = 0;
    if (EsPNMJP2(im.get())) {
        llegides = EscriuFilesPNM(o.pos[2], im->NBandes, im->Amplada, im->Alcada, BytesPNMJP2(im.get()),
                                  [&](uint8_t* d) {
                                      if (llegeix() != 0)
                                          return 1;
                                      EntrellacaBandesJP2(im.get(), files.data(), 0, im->Amplada, d);
                                      return 0;
                                  });
    } else {
        // Each band's row goes to its place in the file; such a file needs
        // every row, so an image cut short is not written.
        bool tallada = false;
        const uint64_t pla = uint64_t{fila} * im->Alcada;
        const int r = ReemplacaFitxerLinux(o.pos[2], [&](std::FILE* f) {
            for (; llegides < im->Alcada && llegeix() == 0; ++llegides)
                for (uint16_t b = 0; b < im->NBandes; ++b)
                    if (fseeko(f, static_cast<off_t>(b * pla + uint64_t{llegides} * fila), SEEK_SET) != 0 ||
                        std::fwrite(files[b], 1, fila, f) != fila)
                        return false;
            tallada = llegides < im->Alcada;
            return !tallada;
        });
        if (r != 0 && !tallada)
            throw ErrorEina{"cannot write " + o.pos[2]};
    }
    return llegides == im->Alcada ? AcabaLectura(true, m, "") : RefusaJP2(o.pos[1]);
}

int Llegeix(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    const Arguments o = Separa(a, {"--paleta-desti", "--transparent"}, {"--planar", "--index"});
    eina::ComprovaNombreArguments(o.pos, 3, 3);
    RefusaSiSortidaEsEntrada(o.pos[2], {o.pos[1]}, {Opcio(o, "--paleta-desti")});
    const Tipus t = TipusDe(o.pos[1]);
    if ((o.Te("--index") || o.Te("--paleta-desti")) && t != Tipus::GIF)
        throw ErrorUs{"--index and --paleta-desti are for GIF files"};
    if (o.Te("--transparent") && !o.Te("--paleta-desti"))
        throw ErrorUs{"--transparent goes with --paleta-desti"};
    if (o.Te("--planar") && t != Tipus::JPEG)
        throw ErrorUs{"--planar is for JPEG files"};
    switch (t) {
    case Tipus::JPEG: return LlegeixJPEG(o, m);
    case Tipus::GIF: return LlegeixGIF(o, m);
    case Tipus::BMP: return LlegeixBMP(o, m);
    case Tipus::PNG: return LlegeixPNG(o, m);
    case Tipus::JP2: return LlegeixJP2(o, m);
    }
    return 1;
}

// Writes through the file replacement: 0, or 1 after the library's message
// (the old file, if any, stays).
int Escriu(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    const Arguments o = Separa(a, {"--qualitat", "--components", "--transparent"}, {});
    eina::ComprovaNombreArguments(o.pos, 4, 4);
    const std::string& tipus = o.pos[1];
    const std::string& sortida = o.pos[2];
    const bool es_jpeg = tipus == "jpeg";
    if (!es_jpeg && tipus != "gif" && tipus != "bmp" && tipus != "png")
        throw ErrorUs{"unknown kind: " + tipus};
    if (!es_jpeg && (o.Te("--qualitat") || o.Te("--components")))
        throw ErrorUs{"--qualitat and --components are for JPEG"};
    if (tipus != "gif" && o.Te("--transparent"))
        throw ErrorUs{"--transparent is for GIF"};
    const uint16_t qualitat = o.Te("--qualitat") ? static_cast<uint16_t>(Enter(o.opcions.at("--qualitat"), 0, 100)) : 75;
    int components_jpeg = 0;
    if (o.Te("--components")) {
        components_jpeg = static_cast<int>(Enter(o.opcions.at("--components"), 1, 3));
        if (components_jpeg == 2)
            throw ErrorUs{"--components is 1 or 3"};
    }
    const bool te_transparent = o.Te("--transparent");
    const uint8_t transparent =
        te_transparent ? static_cast<uint8_t>(Enter(o.opcions.at("--transparent"), 0, 255)) : 0;

    RefusaSiSortidaEsEntrada(sortida, {}, {o.pos[3]});
    EntradaPNM im(o.pos[3]);
    const std::string nom = eina::NomFitxer(sortida);
    const size_t amplada = static_cast<size_t>(im.amplada);
    std::vector<uint8_t> pla[3];
    PlansFila plans;
    for (int k = 0; k < 3; ++k) {
        pla[k].resize(amplada);
        plans.Pla[k] = pla[k].data();
    }
    // The planes of a row; a grey image gives its one plane to all three.
    auto PlansDe = [&](const uint8_t* s) {
        for (size_t x = 0; x < amplada; ++x)
            for (int k = 0; k < 3; ++k)
                pla[k][x] = s[x * im.components + (im.components == 1 ? 0 : k)];
    };

    // The indices of a P6's colours, for a GIF.
    std::map<uint32_t, uint8_t> vistos;
    auto clau = [](const uint8_t* c) { return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]; };

    std::function<bool(std::FILE*)> escriptor;
    if (es_jpeg) {
        const int components = components_jpeg ? components_jpeg : im.components;
        escriptor = [&, components](std::FILE* f) {
            EscriptorFilesJPEG* e = ObreEscriptorFilesJPEG(f, nom, components, qualitat,
                                                           static_cast<unsigned>(im.amplada),
                                                           static_cast<unsigned>(im.alcada));
            if (!e)
                return false;
            // Rows of the components asked go to the library as they are read.
            std::vector<uint8_t> fila(components == im.components ? 0 : amplada * static_cast<size_t>(components));
            int r = 0;
            for (int y = 0; y < im.alcada && r == 0; ++y) {
                const uint8_t* s = im.Fila();
                if (!s) {
                    r = 1;
                    break;
                }
                if (components == 1 && im.components == 3) {
                    for (size_t x = 0; x < amplada; ++x, s += 3)  // luminance as the library weighs it
                        fila[x] = static_cast<uint8_t>((s[0] * 19595 + s[1] * 38470 + s[2] * 7471 + 32768) >> 16);
                } else if (components == 3 && im.components == 1) {
                    for (size_t x = 0; x < amplada; ++x)
                        fila[3 * x] = fila[3 * x + 1] = fila[3 * x + 2] = s[x];
                }
                r = EscriuFilaJPEGEntrellacada(e, fila.empty() ? s : fila.data());
            }
            return TancaEscriptorFilesJPEG(e) == 0 && r == 0;
        };
    } else if (tipus == "gif") {
        // P5: 256 greys and the samples as indices; P6: its distinct colours
        // in order of appearance, found in a first pass over the rows.
        auto paleta = std::make_shared<PaletaRGBPropia>();
        int nombre = 0;
        if (im.components == 1) {
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    paleta->Paleta.Canal[k][i] = static_cast<uint8_t>(i);
            nombre = 256;
        } else {
            for (int y = 0; y < im.alcada; ++y) {
                const uint8_t* s = im.Fila();
                if (!s)
                    break;
                for (size_t x = 0; x < amplada; ++x, s += 3) {
                    if (vistos.count(clau(s)))
                        continue;
                    if (nombre == 256)
                        throw ErrorEina{o.pos[3] + " has more than 256 colours"};
                    for (int k = 0; k < 3; ++k)
                        paleta->Paleta.Canal[k][nombre] = s[k];
                    vistos.emplace(clau(s), static_cast<uint8_t>(nombre++));
                }
            }
            im.ComprovaLectura();
            im.Rebobina();
        }
        escriptor = [&, paleta, nombre](std::FILE* f) {
            EscriptorFilesGIF* e = ObreEscriptorFilesGIF(f, nom, paleta->Paleta, nombre, te_transparent ? 1 : 0,
                                                         transparent, static_cast<unsigned>(im.amplada),
                                                         static_cast<unsigned>(im.alcada));
            if (!e)
                return false;
            int r = 0;
            for (int y = 0; y < im.alcada && r == 0; ++y) {
                const uint8_t* s = im.Fila();
                if (!s) {
                    r = 1;
                    break;
                }
                if (im.components == 1) {
                    std::memcpy(pla[0].data(), s, amplada);
                } else {
                    for (size_t x = 0; x < amplada; ++x, s += 3)
                        pla[0][x] = vistos.find(clau(s))->second;
                }
                r = EscriuFilaGIF(e, plans);
            }
            return TancaEscriptorFilesGIF(e) == 0 && r == 0;
        };
    } else if (tipus == "bmp") {
        escriptor = [&](std::FILE* f) {
            EscriptorFilesBMP* e =
                ObreEscriptorFilesBMP(f, nom, static_cast<unsigned>(im.amplada), static_cast<unsigned>(im.alcada));
            if (!e)
                return false;
            int r = 0;
            for (int y = 0; y < im.alcada && r == 0; ++y) {
                const uint8_t* s = im.Fila();
                if (!s) {
                    r = 1;
                    break;
                }
                PlansDe(s);
                r = EscriuFilaBMP(e, plans);
            }
            return TancaEscriptorFilesBMP(e) == 0 && r == 0;
        };
    } else {
        escriptor = [&](std::FILE* f) {
            EscriptorFilesPNG* e = ObreEscriptorFilesPNG(f);
            if (!e)
                return false;
            // The file belongs to the replacement: a failed writer is freed
            // without closing it.
            auto abandona = [&] {
                e->Fitxer = nullptr;
                AbandonaEscriptorFilesPNG(e);
                return false;
            };
            if (EscriuCapcaleraPNG(e, static_cast<uint32_t>(im.amplada), static_cast<uint32_t>(im.alcada)) != 0)
                return abandona();
            std::vector<uint8_t> fila(amplada * 4);
            const size_t salt = im.components == 1 ? 0 : 1;
            for (int y = 0; y < im.alcada; ++y) {
                const uint8_t* s = im.Fila();
                if (!s)
                    return abandona();
                for (size_t x = 0; x < amplada; ++x, s += im.components) {
                    for (size_t k = 0; k < 3; ++k)
                        fila[x * 4 + k] = s[k * salt];
                    fila[x * 4 + 3] = 255;
                }
                if (EscriuFilaPNG(e, fila.data()) != 0)
                    return abandona();
            }
            return TancaEscriptorFilesPNG(e) == 0;
        };
    }
    if (ReemplacaFitxerLinux(sortida, escriptor) != 0) {
        im.ComprovaLectura();
        return m.Refusa(nom, "converteix_raster: the image cannot be written");
    }
    return 0;
}

int ComparaPaletesOrdre(const std::vector<std::string>& a)
{
    const Arguments o = Separa(a, {"--ta", "--tb"}, {});
    eina::ComprovaNombreArguments(o.pos, 3, 3);
    const bool ta = o.Te("--ta"), tb = o.Te("--tb");
    const uint8_t ia = ta ? static_cast<uint8_t>(Enter(o.opcions.at("--ta"), 0, 255)) : 0;
    const uint8_t ib = tb ? static_cast<uint8_t>(Enter(o.opcions.at("--tb"), 0, 255)) : 0;
    const Paleta pa = LlegeixPaletaText(o.pos[1]);
    const Paleta pb = LlegeixPaletaText(o.pos[2]);
    const std::vector<uint8_t> a3 = pa.Triplets(), b3 = pb.Triplets();
    std::printf("%d\n", ComparaPaletes(a3.data(), pa.nombre, ta ? 1 : 0, ia, b3.data(), pb.nombre, tb ? 1 : 0, ib));
    return 0;
}

int CreaPaleta(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    const Arguments o = Separa(a, {"--transparent"}, {});
    eina::ComprovaNombreArguments(o.pos, 2, 2);
    const bool t = o.Te("--transparent");
    const uint8_t it = t ? static_cast<uint8_t>(Enter(o.opcions.at("--transparent"), 0, 255)) : 0;
    const Paleta p = LlegeixPaletaText(o.pos[1]);
    std::unique_ptr<PaletaRGBPropia> sortida;
    unsigned nombre = 0;
    if (CreaPaletaAmbColorsReservats(sortida, nombre, p.colors->Paleta, p.nombre, t ? 1 : 0, it) != 0 || !sortida) {
        return m.Refusa("", "converteix_raster: the palette cannot be made");
    }
    EscriuPaleta(sortida->Paleta, static_cast<int>(nombre));
    return 0;
}

// A text of the description (1252) as one word of the line: "-" when empty,
// every control character as \xHH.
std::string TextOGuio(const std::string& t) { return t.empty() ? "-" : eina::TextTerminal(t, ""); }

int Descriu(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    eina::ComprovaNombreArguments(a, 2, 2);
    const std::string nom = eina::NomFitxer(a[1]);
    std::unique_ptr<MetaDadesCapa> md;
    int r = 1;
    switch (TipusDe(a[1])) {
    case Tipus::JPEG: r = CreaMetaDadesRasterDeJPEG(nom, md); break;
    case Tipus::GIF: r = CreaMetaDadesRasterDeGIF(nom, md); break;
    case Tipus::PNG: r = CreaMetaDadesRasterDePNG(nom, md); break;
    case Tipus::BMP: throw ErrorEina{"a BMP file has no raster description"};
    case Tipus::JP2:
        r = CreaMetaDadesRasterDeMrSID(nom, IMATGE_SEGONS_EXTENSIO, md);
        if (r != 0 || !md)
            return m.Refusa(nom, "converteix_raster: the image has no description that can be read");
        m.Escriu();
        break;
    }
    if (r != 0 || !md) {
        return m.Refusa(nom, "converteix_raster: the image has no description that can be read");
    }
    const ConjuntBandes& cb = ConjuntBandesDe(*md);
    std::printf("%zu %u %u %s\n", cb.Bandes.size(), static_cast<unsigned>(md->AspectesTecnics.QualitatJPEG),
                static_cast<unsigned>(md->SRHoritzontal.HorizontalSystemDefinition),
                TextOGuio(md->SRHoritzontal.HorizontalSystemIdentifier).c_str());
    for (const DescriptorBanda& b : cb.Bandes) {
        const Envolupant& e = b.Extensio.Env;
        std::printf("%s %s %d %d %d %d %s %s %s %s %s %s %s %s\n", TextOGuio(b.NomIndex).c_str(),
                    TextOGuio(b.Nom).c_str(), b.Canal, b.TipusDades ? b.TipusDades->Codi : 0, b.Columnes, b.Files,
                    Format(e.MinX).c_str(), Format(e.MaxX).c_str(), Format(e.MinY).c_str(), Format(e.MaxY).c_str(),
                    Format(b.CostatCellaX).c_str(), Format(b.CostatCellaY).c_str(),
                    Format(b.ResolucioEscanneigX).c_str(), Format(b.ResolucioEscanneigY).c_str());
    }
    AlliberaMetaDades(md);
    return 0;
}

int MapaColors(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    eina::ComprovaNombreArguments(a, 2, 2);
    const std::string nom = eina::NomFitxer(a[1]);
    Fitxer f = Obre(a[1]);
    ColorsMapa c;
    if (LlegeixColorsMapa(f.get(), nom.c_str(), c) != 0) {
        return m.Refusa(nom, "converteix_raster: no colour map can be read from the file");
    }
    std::printf("%d\n", c.nombre);
    for (int i = 0; i < c.nombre; ++i)
        std::printf("%d %d %d %d\n", i, c.Canal[0][i], c.Canal[1][i], c.Canal[2][i]);
    return 0;
}

// --- JPEG 2000 windows, bitmaps and metadata -----------------------------------------

struct Rectangle {
    double min_x, max_x, min_y, max_y;
    uint32_t amplada, alcada;
};

Rectangle LlegeixRectangle(const std::vector<std::string>& a)
{
    Rectangle r{};
    r.min_x = eina::Real(a[2]);
    r.max_x = eina::Real(a[3]);
    r.min_y = eina::Real(a[4]);
    r.max_y = eina::Real(a[5]);
    r.amplada = static_cast<uint32_t>(Enter(a[6], 0, UINT32_MAX));
    r.alcada = static_cast<uint32_t>(Enter(a[7], 0, UINT32_MAX));
    return r;
}

int Finestra(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    eina::ComprovaNombreArguments(a, 9, 9);
    Rectangle r = LlegeixRectangle(a);
    RefusaSiSortidaEsEntrada(a[8], {a[1]});
    Imatge2000 im = ObreJP2(a[1], m);
    if (!im)
        return 1;
    double magnificacio = 0;
    uint32_t columna = 0, fila = 0;
    if (CalculaFinestraMrSID(im.get(), &magnificacio, &r.min_x, &r.max_x, &r.min_y, &r.max_y, &r.amplada,
                             &r.alcada, &columna, &fila) != 0)
        return RefusaJP2(a[1], "the rectangle " + a[2] + " " + a[3] + " " + a[4] + " " + a[5] +
                                   " is too narrow or not a rectangle: it has no window");
    // The answer is printed once the window is written: a refusal prints
    // nothing.
    auto imprimeix = [&] {
        std::printf("0 %s %s %s %s %s %u %u %u %u\n", Format(magnificacio).c_str(), Format(r.min_x).c_str(),
                    Format(r.max_x).c_str(), Format(r.min_y).c_str(), Format(r.max_y).c_str(), r.amplada, r.alcada,
                    columna, fila);
        return 0;
    };
    if (r.amplada == 0 || r.alcada == 0)
        return imprimeix();
    std::unique_ptr<BuffersBandesMrSID> buf = CreaBuffersBandesMrSID(im.get(), r.amplada, r.alcada);
    if (!buf || LlegeixFinestraMrSID(im.get(), static_cast<int32_t>(columna), static_cast<int32_t>(fila),
                                     static_cast<int32_t>(r.amplada), static_cast<int32_t>(r.alcada),
                                     magnificacio * im->ResolucioX, buf->Punters()) != 0)
        return RefusaJP2(a[1]);
    if (EsPNMJP2(im.get())) {
        size_t inici = 0;
        EscriuFilesPNM(a[8], im->NBandes, r.amplada, r.alcada, BytesPNMJP2(im.get()), [&](uint8_t* d) {
            EntrellacaBandesJP2(im.get(), buf->Punters(), inici, r.amplada, d);
            inici += r.amplada;
            return 0;
        });
        return imprimeix();
    }
    const size_t pla = size_t{r.amplada} * r.alcada * DonaBytesPerMostraMrSID(im->TipusMostra);
    if (ReemplacaFitxerLinux(a[8], [&](std::FILE* f) {
            for (uint16_t b = 0; b < im->NBandes; ++b)
                if (std::fwrite(buf->Bandes[b], 1, pla, f) != pla)
                    return false;
            return true;
        }) != 0)
        throw ErrorEina{"cannot write " + a[8]};
    return imprimeix();
}

int Dib(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    eina::ComprovaNombreArguments(a, 9, 9);
    Rectangle r = LlegeixRectangle(a);
    RefusaSiSortidaEsEntrada(a[8], {a[1]});
    Imatge2000 im = ObreJP2(a[1], m);
    if (!im)
        return 1;
    int sortida = -1;
    const std::optional<std::vector<unsigned char>> dib =
        CreaDIBMrSID(im.get(), &r.min_x, &r.max_x, &r.min_y, &r.max_y, &r.amplada, &r.alcada, 0, &sortida);
    if (!dib || dib->size() < 40)
        return RefusaJP2(a[1], "the rectangle " + a[2] + " " + a[3] + " " + a[4] + " " + a[5] +
                                   " gives no bitmap");
    // The file header: "BM", the file's size and where the pixels start
    // (after the info header and the colour table of 8-bit bitmaps).
    const unsigned bits = (*dib)[14] | (*dib)[15] << 8;
    const uint64_t inici = 14 + 40 + (bits == 8 ? 256 * 4 : 0);
    const uint64_t mida = 14 + dib->size();
    if (mida > UINT32_MAX)
        throw ErrorEina{"the bitmap is too large for a BMP file"};
    unsigned char capcalera[14] = {'B', 'M'};
    size_t n = 2;
    for (uint64_t v : {mida, uint64_t{0}, inici})
        for (int k = 0; k < 4; ++k)
            capcalera[n++] = static_cast<unsigned char>(v >> (8 * k));
    if (ReemplacaFitxerLinux(a[8], [&](std::FILE* f) {
            return std::fwrite(capcalera, 1, sizeof capcalera, f) == sizeof capcalera &&
                   std::fwrite(dib->data(), 1, dib->size(), f) == dib->size();
        }) != 0)
        throw ErrorEina{"cannot write " + a[8]};
    std::printf("%d %s %s %s %s %u %u\n", sortida, Format(r.min_x).c_str(), Format(r.max_x).c_str(),
                Format(r.min_y).c_str(), Format(r.max_y).c_str(), r.amplada, r.alcada);
    return 0;
}

int MetaDadesJP2(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    const Arguments o = Separa(a, {}, {"--html"});
    eina::ComprovaNombreArguments(o.pos, 2, 2);
    Obre(o.pos[1]);
    // The records' keys and texts come from the file: each escaped whole by
    // the library, one record a line, only its line ends left raw.
    const std::optional<std::string> text = FormataMetaDadesMrSID(
        eina::NomFitxer(o.pos[1]), FORMAT_METADADES_VALORS_ESCAPATS | (o.Te("--html") ? FORMAT_METADADES_HTML : 0));
    if (!text)
        return m.Refusa(eina::NomFitxer(o.pos[1]), "converteix_raster: the image's metadata cannot be read");
    m.Escriu();
    const std::string terminal = eina::TextTerminal(*text, "\n");
    std::fwrite(terminal.data(), 1, terminal.size(), stdout);
    return 0;
}

// --- Conversions between raster bands and image files ---------------------------------

unsigned Indicadors(const Arguments& o)
{
    if (!o.Te("--flags"))
        return 0;
    const std::string& s = o.opcions.at("--flags");
    errno = 0;
    char* fi = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &fi, 0);
    if (s.empty() || *fi != '\0' || errno == ERANGE || v > 0xFFFF || s[0] == '-')
        throw ErrorUs{"not valid flags: " + s};
    return static_cast<unsigned>(v);
}

double RealOpcio(const Arguments& o, const char* nom, double defecte)
{
    return o.Te(nom) ? eina::Real(o.opcions.at(nom)) : defecte;
}

std::optional<std::string> NomOpcional(const Arguments& o, size_t i)
{
    if (o.pos.size() <= i)
        return std::nullopt;
    return eina::NomFitxer(o.pos[i]);
}

std::optional<std::string> Mon(const Arguments& o)
{
    if (!o.Te("--mon"))
        return std::nullopt;
    return o.opcions.at("--mon");
}

int AJPEG(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    const Arguments o = Separa(a, {"--min", "--max", "--qualitat", "--densitat", "--mon", "--flags"}, {});
    eina::ComprovaNombreArguments(o.pos, 3, 5);
    // The image, its REL (none for a GIF, nor with CONVERSIO_SENSE_REL) and
    // its world file.
    const unsigned indicadors = Indicadors(o);
    const std::string sortida = eina::NomFitxer(o.pos[1]);
    eina::GrupFitxers sortides = {sortida};
    if (!IgualsSenseMajuscules(DonaExtensio(sortida), "gif") && !(indicadors & CONVERSIO_SENSE_REL))
        sortides = eina::FitxersEscritsCapa(sortida);
    if (indicadors & CONVERSIO_FITXER_MON)
        if (const std::optional<std::string> mon = DonaNomFitxerMonEscrit(sortida, Mon(o)))
            sortides.push_back(*mon);
    RefusaSiSortidaEsEntrada({sortides}, {o.pos[2], Posicional(o, 3), Posicional(o, 4)});
    const int qualitat = o.Te("--qualitat") ? static_cast<int>(Enter(o.opcions.at("--qualitat"), 0, 100)) : 75;
    const int r = ConverteixImatgeAJPEG(sortida, eina::NomFitxer(o.pos[2]), NomOpcional(o, 3), NomOpcional(o, 4),
                                        RealOpcio(o, "--min", 1e300), RealOpcio(o, "--max", -1e300), qualitat,
                                        RealOpcio(o, "--densitat", 0), Mon(o), indicadors);
    if (r != 0)
        return m.Refusa(eina::NomFitxer(o.pos[2]), "converteix_raster: the conversion to an image failed");
    m.Escriu();  // the information boxes of a success too
    return 0;
}

int DeJPEG(std::vector<std::string> a, const MissatgesAErrors& m)
{
    // "--escala NUM DEN" takes two values.
    unsigned num = 1, den = 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] == "--escala") {
            if (i + 2 >= a.size())
                throw ErrorUs{"--escala takes NUM and DEN"};
            num = static_cast<unsigned>(Enter(a[i + 1], 1, 16));
            den = static_cast<unsigned>(Enter(a[i + 2], 1, 16));
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(i), a.begin() + static_cast<std::ptrdiff_t>(i + 3));
            break;
        }
    const Arguments o = Separa(a, {"--colors", "--flags"}, {});
    eina::ComprovaNombreArguments(o.pos, 3, 5);
    // The image or raster and a raster's REL; the colour map or the other
    // band files, but a colour map read to quantise is an input.
    const std::string sortida = eina::NomFitxer(o.pos[2]);
    std::vector<eina::GrupFitxers> sortides = {{sortida}};
    if (IgualsSenseMajuscules(DonaExtensio(sortida), "img"))
        sortides[0] = eina::FitxersEscritsCapa(sortida);
    std::optional<std::string> mapa_llegit;
    for (size_t i = 3; i < o.pos.size(); ++i) {
        const std::string e = DonaExtensio(o.pos[i]);
        if (i == 3 && (Indicadors(o) & CONVERSIO_QUANTIFICA) &&
            (IgualsSenseMajuscules(e, "p25") || IgualsSenseMajuscules(e, "dbf")))
            mapa_llegit = o.pos[i];
        else
            sortides.push_back({eina::NomFitxer(o.pos[i])});
    }
    RefusaSiSortidaEsEntrada(sortides, {o.pos[1]}, {mapa_llegit});
    const int colors = o.Te("--colors") ? static_cast<int>(Enter(o.opcions.at("--colors"), 0, 256)) : 0;
    const int r = ConverteixJPEGAFormat(eina::NomFitxer(o.pos[1]), eina::NomFitxer(o.pos[2]), NomOpcional(o, 3),
                                        NomOpcional(o, 4), colors, num, den, Indicadors(o));
    if (r != 0)
        return m.Refusa(eina::NomFitxer(o.pos[1]), "converteix_raster: the conversion of the JPEG failed");
    m.Escriu();
    return 0;
}

// The band of the raster file at channel 0, read whole as bytes.
int BandaAGIF(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    const Arguments o = Separa(a, {"--paleta", "--min", "--max", "--densitat", "--mon", "--flags"}, {});
    eina::ComprovaNombreArguments(o.pos, 3, 3);
    // The GIF and its world file.
    eina::GrupFitxers sortides = {eina::NomFitxer(o.pos[1])};
    if (Indicadors(o) & CONVERSIO_FITXER_MON)
        if (const std::optional<std::string> mon = DonaNomFitxerMonEscrit(sortides[0], Mon(o)))
            sortides.push_back(*mon);
    RefusaSiSortidaEsEntrada({sortides}, {o.pos[2]}, {Opcio(o, "--paleta")});
    const std::string entrada = eina::NomFitxer(o.pos[2]);
    std::unique_ptr<MetaDadesCapa> md;
    if ((LlegeixMetaDades(entrada, md, nullptr, 0) & MD_INCOMPLETA) || !md || !DonaConjuntBandes(*md)) {
        return m.Refusa(entrada, "converteix_raster: the raster's description cannot be read");
    }
    const int i = CercaBandaPerFitxerICanal(ConjuntBandesDe(*md), DonaCamiAbsolut(entrada), 0);
    if (i < 0)
        throw ErrorEina{o.pos[2] + " is not described by its REL"};
    const DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[static_cast<size_t>(i)];
    const int codi = b.TipusDades ? b.TipusDades->Codi : 0;
    if (codi != 1 && codi != -1)
        throw ErrorEina{o.pos[2] + " is not a band of bytes"};
    if (b.Columnes <= 0 || b.Files <= 0)
        throw ErrorEina{o.pos[2] + " has no cells"};
    const size_t columnes = static_cast<size_t>(b.Columnes);
    std::vector<uint8_t> dades(columnes * static_cast<size_t>(b.Files));
    {
        Fitxer f = Obre(o.pos[2]);
        const TipusCellaIMG t = static_cast<TipusCellaIMG>(static_cast<uint8_t>(codi));
        for (int32_t y = 0; y < b.Files; ++y)
            if (LlegeixFilaIMG(f.get(), dades.data() + y * columnes, b.Columnes, t, b.MidaFila, 1, 0) != 0) {
                return m.Refusa(entrada, "converteix_raster: a row of the raster cannot be read");
            }
    }
    std::optional<std::string> paleta;
    if (o.Te("--paleta"))
        paleta = eina::NomFitxer(o.opcions.at("--paleta"));
    const int r = ConverteixBandaAGIF(eina::NomFitxer(o.pos[1]), dades.data(), paleta, *md,
                                      static_cast<size_t>(i), RealOpcio(o, "--min", 1e300),
                                      RealOpcio(o, "--max", -1e300), RealOpcio(o, "--densitat", 0), Mon(o),
                                      Indicadors(o));
    AlliberaMetaDades(md);
    if (r != 0)
        return m.Refusa(entrada, "converteix_raster: the conversion to a GIF failed");
    m.Escriu();
    return 0;
}

int Executa(const std::vector<std::string>& a, const MissatgesAErrors& m)
{
    if (a.empty())
        throw ErrorUs{""};
    const std::string& ordre = a[0];
    // The commands that take no option name a mistyped one before counting
    // their arguments (the others separate their options first).
    for (const char* sense_opcions : {"mides", "bits", "descriu", "mapa-colors", "finestra", "dib"})
        if (ordre == sense_opcions)
            eina::ComprovaOpcionsConegudes(a, 1, {});
    if (ordre == "mides")
        return Mides(a, m);
    if (ordre == "bits")
        return Bits(a, m);
    if (ordre == "llegeix")
        return Llegeix(a, m);
    if (ordre == "escriu")
        return Escriu(a, m);
    if (ordre == "compara-paletes")
        return ComparaPaletesOrdre(a);
    if (ordre == "crea-paleta")
        return CreaPaleta(a, m);
    if (ordre == "descriu")
        return Descriu(a, m);
    if (ordre == "mapa-colors")
        return MapaColors(a, m);
    if (ordre == "finestra")
        return Finestra(a, m);
    if (ordre == "dib")
        return Dib(a, m);
    if (ordre == "metadades")
        return MetaDadesJP2(a, m);
    if (ordre == "a-jpeg")
        return AJPEG(a, m);
    if (ordre == "de-jpeg")
        return DeJPEG(a, m);
    if (ordre == "banda-a-gif")
        return BandaAGIF(a, m);
    throw ErrorUs{"unknown command: " + ordre};
}

int Principal(int argc, char** argv)
{
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    int codi;
    try {
        codi = Executa(std::vector<std::string>(argv + 1, argv + argc), missatges);
    } catch (const ErrorUs& e) {
        codi = eina::ErrorUsEina("converteix_raster", e.text, US);
    } catch (const ErrorEina& e) {
        std::fprintf(stderr, "converteix_raster: %s\n", EscapaControlsTerminalUtf8(e.text, "").c_str());
        codi = 1;
    }
    std::fflush(stdout);
    BuidaCauINI();
    FinalitzaStb();
    return codi;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("converteix_raster", US, argc, argv, [&] { return Principal(argc, argv); });
}
