// Writing VXZ packages, and the packer's command line.
#include "paquet_escriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "arguments_eina.h"
#include "base/ordre_bytes.h"
#include "general/jocarac.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "inst_vxr/reescriu_camins.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t FINAL = 0xFFFFFFFF;
constexpr const char* MARCA_INSTALADOR = "INST_VX3.000";

void AfegeixU8(std::string& b, uint8_t v) { b += static_cast<char>(v); }
// An 8-byte offset or size: the value and a zero high half.
void AfegeixU64(std::string& b, uint32_t v) { AfegeixU64LE(b, v); }

// A file the system would not read or write: the name the user gave, and the
// system's reason (the error of the failing call).
[[noreturn]] void FallaFitxer(const char* accio, const std::string& nom, int error)
{
    throw std::runtime_error(std::string(accio) + " " + nom + ": " + std::strerror(error != 0 ? error : EIO));
}

// Patches a value the writer itself wrote: a miss is a fault of the writer.
void PosaU32(std::string& bytes, size_t offset, uint32_t valor)
{
    if (!PosaU32LE(bytes, offset, valor))
        throw std::out_of_range("patch past the end of the package");
}

uint16_t Longitud16(const std::string& text)
{
    if (text.size() > 0xFFFF)
        throw std::length_error("text longer than 65535 bytes: " + text.substr(0, 40));
    return static_cast<uint16_t>(text.size());
}

uint16_t Compte16(size_t n)
{
    if (n > 0xFFFF)
        throw std::length_error("more than 65535 items in one count");
    return static_cast<uint16_t>(n);
}


std::string AOEM(std::string text)
{
    ConverteixANSIaOEM(text);
    return text;
}

std::string Etiqueta4(const PaquetEscriptura& p)
{
    return p.etiqueta.substr(0, 3) + std::string(1, '\0');
}

// A stream over a replacement's new file: the writer patches the header at
// the end, so it seeks.
class FluxSortida : public std::streambuf {
public:
    explicit FluxSortida(std::FILE* f) : f_(f) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        return std::fputc(c, f_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), f_));
    }
    pos_type seekoff(off_type desplacament, std::ios_base::seekdir des_de, std::ios_base::openmode) override
    {
        const int d = des_de == std::ios_base::beg ? SEEK_SET : des_de == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        if (fseeko(f_, desplacament, d) != 0)
            return pos_type(off_type(-1));
        return pos_type(ftello(f_));
    }
    pos_type seekpos(pos_type posicio, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(posicio), std::ios_base::beg, mode);
    }
    int sync() override { return std::fflush(f_) == 0 ? 0 : -1; }

private:
    std::FILE* f_;
};

}  // namespace

std::string ComprimeixDeflate(const std::string& dades)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string sortida(deflateBound(&z, dades.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dades.data()));
    z.avail_in = static_cast<uInt>(dades.size());
    z.next_out = reinterpret_cast<Bytef*>(sortida.data());
    z.avail_out = static_cast<uInt>(sortida.size());
    const int r = deflate(&z, Z_FINISH);
    sortida.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return sortida;
}

namespace {

// A file to pack, opened as every file of the program is (a link another
// user made is not followed, only a regular file is read).
Flux ObreFont(const std::string& fitxer)
{
    errno = 0;
    Flux f(ObreFitxer(NomLinuxAPrograma(fitxer), "rb"));
    if (!f)
        FallaFitxer("cannot read", fitxer, errno);
    return f;
}

// An entry's file: from its folder's descriptor when the walk found it, so
// that no folder swapped for a link since can lead the read elsewhere; only a
// regular file is read.
Flux ObreFontEntrada(const EntradaEscriptura& e)
{
    if (!e.carpeta_font)
        return ObreFont(e.fitxer_font);
    // Non-blocking while it opens: a pipe put at the name would hold the run.
    const int fd = openat(*e.carpeta_font, e.nom_font.c_str(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (e.segueix_enllac ? 0 : O_NOFOLLOW));
    if (fd < 0)
        FallaFitxer("cannot read", e.fitxer_font, errno);
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = ERROR_FITXER_NO_REGULAR;
    else if (fcntl(fd, F_SETFL, 0) != 0)
        error = errno;
    std::FILE* f = error == 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (error == 0)
            error = errno;
        close(fd);
        FallaFitxer("cannot read", e.fitxer_font, error);
    }
    return Flux(f);
}

// An entry's packed bytes, written as they are made: from memory, or read
// from its source file block by block, so that a package never has to fit in
// memory. The CRC-32 and the two sizes of what was written.
struct DadesEscrites {
    uint32_t crc = 0;
    uint64_t mida = 0;
    uint64_t empaquetada = 0;
};

DadesEscrites EscriuDades(const EntradaEscriptura& e, std::ostream& sortida)
{
    DadesEscrites r;
    if (e.fitxer_font.empty() || e.dades_empaquetades) {
        const std::string dades = e.dades_empaquetades ? *e.dades_empaquetades
                                  : e.metode == 8      ? ComprimeixDeflate(e.dades)
                                                       : e.dades;
        sortida.write(dades.data(), static_cast<std::streamsize>(dades.size()));
        r.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.dades.data()), static_cast<uInt>(e.dades.size())));
        r.mida = e.dades.size();
        r.empaquetada = dades.size();
        return r;
    }
    errno = 0;
    const Flux font = ObreFontEntrada(e);
    z_stream z{};
    const bool deflate_ = e.metode == 8;
    if (deflate_ && deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::vector<char> entrada(1 << 16), sortida_z(1 << 16);
    uLong crc = crc32(0, Z_NULL, 0);
    bool final = false;
    while (!final) {
        errno = 0;
        const size_t n = std::fread(entrada.data(), 1, entrada.size(), font.get());
        if (std::ferror(font.get()))
            FallaFitxer("cannot read", e.fitxer_font, errno);
        final = n < entrada.size();
        crc = crc32(crc, reinterpret_cast<const Bytef*>(entrada.data()), static_cast<uInt>(n));
        r.mida += n;
        if (!deflate_) {
            sortida.write(entrada.data(), static_cast<std::streamsize>(n));
            r.empaquetada += n;
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(entrada.data());
        z.avail_in = static_cast<uInt>(n);
        int resultat;
        do {
            z.next_out = reinterpret_cast<Bytef*>(sortida_z.data());
            z.avail_out = static_cast<uInt>(sortida_z.size());
            resultat = deflate(&z, final ? Z_FINISH : Z_NO_FLUSH);
            const size_t fet = sortida_z.size() - z.avail_out;
            sortida.write(sortida_z.data(), static_cast<std::streamsize>(fet));
            r.empaquetada += fet;
        } while (z.avail_out == 0 || (final && resultat == Z_OK));
    }
    if (deflate_)
        deflateEnd(&z);
    if (r.mida >= FINAL || r.empaquetada >= FINAL)
        throw std::length_error("file larger than 4 GB: " + e.cami);
    r.crc = static_cast<uint32_t>(crc);
    return r;
}

}  // namespace

void EscriuPaquetVXZ(const PaquetEscriptura& p, std::ostream& sortida, DisposicioPaquet* disposicio)
{
    DisposicioPaquet d;
    const bool versio_1_0 = p.versio_major == 1 && p.versio_menor == 0;
    // The header is written first with its offsets still to come, and again
    // at the end; the blocks and the directory after the data are small.
    std::string capcalera = p.etiqueta.substr(0, 3);
    char versio[8];
    std::snprintf(versio, sizeof versio, "%2u.%u", p.versio_major % 100u, p.versio_menor % 10u);
    capcalera += versio;
    AfegeixU8(capcalera, 0);
    AfegeixU64(capcalera, 0);  // directory, set below
    if (!versio_1_0)
        for (int i = 0; i < 3; ++i)
            AfegeixU64(capcalera, FINAL);
    sortida.write(capcalera.data(), static_cast<std::streamsize>(capcalera.size()));
    uint64_t posicio = capcalera.size();

    std::vector<DadesEscrites> escrites;
    for (const EntradaEscriptura& e : p.entrades) {
        if (e.dades.size() >= FINAL)
            throw std::length_error("file larger than 4 GB: " + e.cami);
        if (posicio >= FINAL)
            throw std::length_error("package larger than 4 GB");
        d.dades.push_back(static_cast<uint32_t>(posicio));
        escrites.push_back(EscriuDades(e, sortida));
        posicio += escrites.back().empaquetada;
    }
    if (posicio >= FINAL)
        throw std::length_error("package larger than 4 GB");

    // The tail: offsets are absolute, patches go to the header or the tail.
    std::string b;
    const uint32_t base = static_cast<uint32_t>(posicio);
    auto Offset = [&]() { return base + static_cast<uint32_t>(b.size()); };
    auto Posa = [&](uint32_t offset, uint32_t valor) {
        if (offset < capcalera.size())
            PosaU32(capcalera, offset, valor);
        else
            PosaU32(b, offset - base, valor);
    };
    if (!versio_1_0) {
        if (p.descripcio) {
            d.descripcio = Offset();
            const std::string text = AOEM(*p.descripcio);
            b += Etiqueta4(p);
            AfegeixU16LE(b, Longitud16(text));
            b += text;
            Posa(16, d.descripcio);
        }
        for (size_t i = 0; i < p.variables.size(); ++i) {
            const VariableEscriptura& v = p.variables[i];
            d.variables.push_back(Offset());
            if (i > 0)
                Posa(d.variables[i - 1] + 4, d.variables[i]);
            else
                Posa(24, d.variables[0]);
            b += Etiqueta4(p);
            AfegeixU32LE(b, FINAL);
            AfegeixU32LE(b, 0);
            const std::string nom = AOEM(v.nom), segon = AOEM(v.segon_text);
            AfegeixU16LE(b, Longitud16(nom));
            AfegeixU16LE(b, Longitud16(segon));
            AfegeixU16LE(b, Compte16(v.candidats.size()));
            std::vector<std::string> candidats;
            for (const std::string& c : v.candidats)
                candidats.push_back(AOEM(c));
            for (const std::string& c : candidats)
                AfegeixU16LE(b, Longitud16(c));
            b += nom;
            b += segon;
            for (const std::string& c : candidats)
                b += c;
        }
        if (p.parells) {
            d.clau_valor = Offset();
            Posa(32, d.clau_valor);
            b += Etiqueta4(p);
            for (uint32_t v : p.valors_clau_valor)
                AfegeixU32LE(b, v);
            // The count is the number of texts: two per pair.
            AfegeixU16LE(b, Compte16(2 * p.parells->size()));
            std::vector<std::string> textos;
            for (const auto& [clau, valor] : *p.parells) {
                textos.push_back(AOEM(clau));
                textos.push_back(AOEM(valor));
            }
            for (const std::string& t : textos)
                AfegeixU16LE(b, Longitud16(t));
            for (const std::string& t : textos)
                b += t;
        }
    }

    Posa(8, FINAL);
    for (size_t i = 0; i < p.entrades.size(); ++i) {
        const EntradaEscriptura& e = p.entrades[i];
        const uint32_t offset = Offset();
        d.entrades.push_back(offset);
        Posa(i == 0 ? 8 : d.entrades[i - 1] + 4, offset);
        const std::string cami = e.cami_sense_conversio ? e.cami : AOEM(e.cami);
        b += Etiqueta4(p);
        AfegeixU64(b, FINAL);
        AfegeixU64(b, d.dades[i]);
        AfegeixU32LE(b, static_cast<uint32_t>(e.data));
        AfegeixU8(b, e.hora);
        AfegeixU8(b, e.minut);
        AfegeixU8(b, e.segon2);
        AfegeixU8(b, e.atributs);
        AfegeixU8(b, e.metode);
        AfegeixU8(b, e.arrel);
        AfegeixU8(b, e.tipus);
        AfegeixU8(b, 0);
        AfegeixU32LE(b, e.crc ? *e.crc : escrites[i].crc);
        AfegeixU64(b, e.mida_comprimida ? *e.mida_comprimida : static_cast<uint32_t>(escrites[i].empaquetada));
        AfegeixU64(b, e.mida_descomprimida ? *e.mida_descomprimida : static_cast<uint32_t>(escrites[i].mida));
        AfegeixU16LE(b, Longitud16(cami));
        AfegeixU16LE(b, Longitud16(e.text_extra));
        AfegeixU32LE(b, static_cast<uint32_t>(e.bloc_opac.size()));
        b += cami;
        b += e.text_extra;
        b += e.bloc_opac;
    }
    sortida.write(b.data(), static_cast<std::streamsize>(b.size()));
    sortida.seekp(0);
    sortida.write(capcalera.data(), static_cast<std::streamsize>(capcalera.size()));
    sortida.seekp(0, std::ios::end);
    if (disposicio)
        *disposicio = std::move(d);
}

std::string EscriuPaquetVXZ(const PaquetEscriptura& p, DisposicioPaquet* disposicio)
{
    std::ostringstream sortida;
    EscriuPaquetVXZ(p, sortida, disposicio);
    return std::move(sortida).str();
}

// --- The packer's command line ---

const char* const US_EMPAQUETADOR =
    "usage: empaqueta_vxz [options] PACKAGE PATH...\n"
    "Writes a VXZ package holding each PATH: a file under its own name, a folder\n"
    "as every file below it, with stored paths relative to that folder.\n"
    "The package begins with the installer stamp, an empty entry INST_VX3.000: the\n"
    "installer passes over a package without one, and takes one only when it is\n"
    "not older than the stamp. The stamp is dated as the installer inst_vx5 beside\n"
    "the packer, or the one --instalador names (1980-01-01 00:00:00 when there is\n"
    "none, which every installer takes); a PATH that holds an INST_VX3.000 of its\n"
    "own gives the stamp instead.\n"
    "  --versio=M.m          version (default 1.0)\n"
    "  --etiqueta=VXZ|VXz    tag (default VXZ)\n"
    "  --metode=0|8          stored or raw deflate (default 8)\n"
    "  --sense-marca-instalador  no installer stamp (no installer takes the\n"
    "                        package)\n"
    "  --instalador=FILE     the installer whose date the stamp takes\n"
    "  --tipus=N             placement type of every entry (default 2)\n"
    "  --prefix=TEXT         put before every stored path (e.g. C:\\proj\\)\n"
    "  --arrel=NAME          the entry whose stored path or file name is NAME (case\n"
    "                        ignored) is a root entry; may be repeated\n"
    "  --data=YYYYMMDDhhmmss date of every entry but the installer stamp (default:\n"
    "                        each file's local modification time)\n"
    "  --atributs=N          attribute byte of every entry (default 32, archive)\n"
    "  --descripcio=TEXT     description block (versions other than 1.0)\n"
    "  --variable=NAME|TEXT|FOLDER|...  a folder variable with its second text and\n"
    "                        candidate folders; may be repeated\n"
    "  --marca               references inside maps, RELs, tables, documentation and\n"
    "                        pages are stored marked: '*' and the path relative to the\n"
    "                        packed folder (after the prefix), or the variable form\n"
    "                        under a variable's first candidate folder; the installer\n"
    "                        re-points them only in a root entry (--arrel) and the\n"
    "                        files it leads to: without one a warning says so\n"
    "Exit codes: 0 written, 1 a file could not be read or written, 2 bad usage.\n";

namespace {

struct OpcionsEmpaquetador {
    PaquetEscriptura paquet;
    std::string sortida;
    std::vector<std::string> camins;
    std::string prefix;
    std::vector<std::string> arrels;
    std::optional<std::tm> data;
    uint8_t metode = 8, tipus = 2, atributs = 0x20;
    bool marca = false;
    bool marca_instalador = true;
    std::optional<fs::path> instalador;
    std::vector<fs::path> temporals;  // marked copies, removed at the end
    std::optional<std::pair<dev_t, ino_t>> paquet_existent;  // the output, when it is there already
};

// The packer's rewrite hook: each reference in its stored form, the prefix
// of the stored paths put after the mark of a relative one.
struct ContextMarca {
    std::optional<std::string> carpeta;
    std::string prefix;
};

int MarcaReferencia(std::string& sortida, const std::string& referencia, const std::string& referent,
                    const TaulaCamins*, DescripcioPaquetVXZ* descripcio, void* valor, FuncioPreguntaVariableVXZ)
{
    const auto* context = static_cast<const ContextMarca*>(valor);
    // A reference marked already is kept with its mark.
    if (!referencia.empty() && (referencia[0] == '*' || referencia[0] == '?')) {
        sortida = referencia;
        return 1;
    }
    const int r = PreparaCamiPerDesar(sortida, referencia, referent, context->carpeta, descripcio);
    if (r && sortida.size() > 1 && sortida[1] != '%' && !EsCamiAbsolut(sortida.substr(1)))
        sortida.insert(1, context->prefix);
    return r;
}

// The packer's own copies go to the process's private folder: no other user
// can put anything at their names.
fs::path CopiaPrivada(const std::string& nom)
{
    static unsigned comptador = 0;
    const std::string privada = DonaDirectoriTemporalPrivat();
    if (privada.empty())
        throw std::runtime_error("cannot make a private temporary folder");
    return fs::path(privada) / (nom + "_" + std::to_string(comptador++));
}

// The entry's file read once, from what the walk found, into a private copy
// with its references marked: the copy is what is packed (the file as it is
// when its kind holds no references).
void CopiaMarcada(OpcionsEmpaquetador& o, EntradaEscriptura& e, const fs::path& fitxer, const fs::path& carpeta)
{
    DescripcioPaquetVXZ descripcio;
    for (const VariableEscriptura& v : o.paquet.variables) {
        VariableCamiPaquet variable;
        variable.Nom = v.nom;
        if (!v.candidats.empty())
            variable.DirectoriResolt = v.candidats.front();
        descripcio.Variables.push_back(std::move(variable));
    }
    const fs::path absolut = fs::absolute(fitxer);
    // The copy keeps the extension: the kind of a file goes by it.
    const fs::path crua = CopiaPrivada("font").string() + absolut.extension().string();
    {
        const Flux font = ObreFontEntrada(e);
        o.temporals.push_back(crua);
        errno = 0;
        const int r = ReemplacaFitxerLinux(crua.string(), [&](std::FILE* f) {
            std::vector<char> bloc(1 << 16);
            size_t n;
            while ((n = std::fread(bloc.data(), 1, bloc.size(), font.get())) > 0)
                if (std::fwrite(bloc.data(), 1, n, f) != n)
                    return false;
            return !std::ferror(font.get());
        });
        if (r != 0)
            FallaFitxer("cannot read", fitxer.string(), errno);
    }
    e.carpeta_font.reset();
    e.nom_font.clear();
    e.segueix_enllac = false;
    e.fitxer_font = crua.string();
    const fs::path copia = CopiaPrivada("marca").string() + absolut.extension().string();
    ContextMarca context{NomLinuxAPrograma(fs::absolute(carpeta).lexically_normal().string()), o.prefix};
    const int r = ReescriuCaminsFitxer(NomLinuxAPrograma(copia.string()), NomLinuxAPrograma(crua.string()),
                                       NomLinuxAPrograma(absolut.string()), nullptr, &descripcio, &context, nullptr,
                                       MarcaReferencia);
    if (r == -1)
        return;
    o.temporals.push_back(copia);
    if (r != 0)
        throw std::runtime_error("cannot mark the references of " + fitxer.string());
    e.fitxer_font = copia.string();
}

unsigned long Nombre(const std::string& text, unsigned long maxim)
{
    size_t fi = 0;
    const unsigned long v = std::stoul(text, &fi, 0);
    if (fi != text.size() || v > maxim)
        throw std::invalid_argument(text);
    return v;
}

std::vector<std::string> Separa(const std::string& text, char c)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream s(text);
    while (std::getline(s, part, c))
        parts.push_back(part);
    return parts;
}

// A name given in UTF-8 as the program holds it (1252). It must come back
// unchanged from code page 850, or its entry would be extracted under another
// name, or refused for the '?' that stands for a character 1252 lacks.
std::string NomCp1252(const std::string& utf8)
{
    const std::string nom = Utf8ACp1252(utf8);
    std::string tornada = nom;
    ConverteixANSIaOEM(tornada);
    ConverteixOEMaANSI(tornada);
    if (Cp1252AUtf8(nom) != utf8 || tornada != nom)
        throw std::invalid_argument("code page 850 cannot hold the name " + utf8);
    return nom;
}

void PosaData(EntradaEscriptura& e, const std::tm& t)
{
    e.data = (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
    e.hora = static_cast<uint8_t>(t.tm_hour);
    e.minut = static_cast<uint8_t>(t.tm_min);
    e.segon2 = static_cast<uint8_t>(t.tm_sec / 2);
}

// A folder the walk holds open: the files found in it are opened from it
// when they are packed, and it closes with the last of their entries.
using CarpetaOberta = std::shared_ptr<const int>;

CarpetaOberta Reten(int fd)
{
    return CarpetaOberta(new int(fd), [](const int* p) {
        close(*p);
        delete p;
    });
}

CarpetaOberta ObreCarpeta(const fs::path& cami)
{
    const int fd = open(cami.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        FallaFitxer("cannot read", cami.string(), errno);
    return Reten(fd);
}

// What stands at a name of a folder the walk holds: looked at without
// following; a link is followed, for a file, only as the platform's rule
// lets it be (a link another user made to a file is refused).
struct Trobat {
    struct stat st {};
    bool existeix = false;
    bool enllac = false;
};

Trobat Mira(const CarpetaOberta& carpeta, const struct stat& st_carpeta, const std::string& nom, const fs::path& cami)
{
    Trobat t;
    if (fstatat(*carpeta, nom.c_str(), &t.st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return t;
        FallaFitxer("cannot read", cami.string(), errno);
    }
    t.existeix = true;
    if (!S_ISLNK(t.st.st_mode))
        return t;
    struct stat desti;
    if (fstatat(*carpeta, nom.c_str(), &desti, 0) != 0) {
        t.existeix = false;  // a link to nothing
        return t;
    }
    if (S_ISREG(desti.st_mode) && !EnllacSeguible(t.st, st_carpeta))
        FallaFitxer("cannot read", cami.string(), ERROR_ENLLAC_ALIE);
    t.st = desti;
    t.enllac = true;
    return t;
}

void AfegeixFitxer(OpcionsEmpaquetador& o, const CarpetaOberta& carpeta, const std::string& nom_font,
                   const Trobat& trobat, const fs::path& fitxer, const std::string& relatiu, const fs::path& arrel)
{
    // The package itself among what it packs (named, found in a folder
    // walked, or through a link): refused, as every tool refuses an output
    // that is one of its inputs.
    if (o.paquet_existent && trobat.st.st_dev == o.paquet_existent->first && trobat.st.st_ino == o.paquet_existent->second)
        throw std::runtime_error(fitxer.string() + " is the package being written (" + o.sortida +
                                 "): it cannot be packed into itself");
    EntradaEscriptura e;
    e.cami = o.prefix + NomCp1252(relatiu);
    e.fitxer_font = fitxer.string();
    e.carpeta_font = carpeta;
    e.nom_font = nom_font;
    e.segueix_enllac = trobat.enllac;
    if (o.marca)
        CopiaMarcada(o, e, fitxer, arrel);
    e.metode = o.metode;
    e.tipus = o.tipus;
    e.atributs = o.atributs;
    if (o.data) {
        PosaData(e, *o.data);
    } else {
        const std::time_t t = trobat.st.st_mtim.tv_sec;
        std::tm local{};
        localtime_r(&t, &local);
        PosaData(e, local);
    }
    const std::string nom = e.cami.substr(e.cami.find_last_of("\\/") + 1);
    for (const std::string& a : o.arrels)
        if (IgualsSenseMajusculesANSI(a, e.cami) || IgualsSenseMajusculesANSI(a, nom))
            e.arrel = 1;
    o.paquet.entrades.push_back(std::move(e));
}

// The files below a folder in the order of their stored paths, found from
// the folder's descriptor down: each sub-folder opened from its parent's
// descriptor without following, each file left to be opened from its
// folder's once, as it is packed. A sub-folder swapped for a link meanwhile
// leads nowhere else (as bsdtar and GNU tar walk); a link to a folder is not
// followed, as it never was.
void RecorreCarpeta(OpcionsEmpaquetador& o, const CarpetaOberta& carpeta, const fs::path& cami,
                    const std::string& relatiu, const fs::path& arrel)
{
    struct stat st_carpeta;
    if (fstat(*carpeta, &st_carpeta) != 0)
        FallaFitxer("cannot read", cami.string(), errno);
    // Listed through a descriptor of its own, which closedir closes.
    const int fd_llista = openat(*carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_llista < 0)
        FallaFitxer("cannot read", cami.string(), errno);
    DIR* llista = fdopendir(fd_llista);
    if (!llista) {
        const int error = errno;
        close(fd_llista);
        FallaFitxer("cannot read", cami.string(), error);
    }
    std::vector<std::string> noms;
    errno = 0;
    while (const dirent* d = readdir(llista)) {
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
            noms.emplace_back(d->d_name);
        errno = 0;
    }
    const int error = errno;
    closedir(llista);
    if (error != 0)
        FallaFitxer("cannot read", cami.string(), error);
    std::sort(noms.begin(), noms.end());
    for (const std::string& nom : noms) {
        const fs::path fill = cami / nom;
        const std::string relatiu_fill = relatiu.empty() ? nom : relatiu + "\\" + nom;
        const Trobat t = Mira(carpeta, st_carpeta, nom, fill);
        if (!t.existeix)
            continue;
        if (S_ISDIR(t.st.st_mode) && !t.enllac) {
            const int fd = openat(*carpeta, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                FallaFitxer("cannot read", fill.string(), errno);
            RecorreCarpeta(o, Reten(fd), fill, relatiu_fill, arrel);
        } else if (S_ISREG(t.st.st_mode)) {
            AfegeixFitxer(o, carpeta, nom, t, fill, relatiu_fill, arrel);
        }
    }
}

// A PATH that names a file: found in its folder as the walk finds one.
void AfegeixFitxerSol(OpcionsEmpaquetador& o, const fs::path& cami)
{
    const fs::path pare = fs::absolute(cami).parent_path();
    const CarpetaOberta carpeta = ObreCarpeta(pare);
    struct stat st_carpeta;
    if (fstat(*carpeta, &st_carpeta) != 0)
        FallaFitxer("cannot read", cami.string(), errno);
    const std::string nom = cami.filename().string();
    const Trobat t = Mira(carpeta, st_carpeta, nom, cami);
    if (!t.existeix)
        FallaFitxer("cannot read", cami.string(), ENOENT);
    if (!S_ISREG(t.st.st_mode))
        FallaFitxer("cannot read", cami.string(), ERROR_FITXER_NO_REGULAR);
    AfegeixFitxer(o, carpeta, nom, t, cami, nom, pare);
}

// The installer stamp, first: an empty entry dated as the installer (local
// time, seconds halved as every entry's), so that installer and any later one
// take the package; 1980-01-01 00:00:00 when there is no installer to date it.
void AfegeixMarcaInstalador(OpcionsEmpaquetador& o)
{
    for (const EntradaEscriptura& e : o.paquet.entrades)
        if (IgualsSenseMajusculesANSI(e.cami.substr(e.cami.find_last_of("\\/") + 1), MARCA_INSTALADOR))
            return;
    std::error_code ec;
    fs::path instalador = o.instalador.value_or(fs::read_symlink("/proc/self/exe", ec).parent_path() / "inst_vx5");
    EntradaEscriptura e;
    e.cami = MARCA_INSTALADOR;
    e.metode = o.metode;
    e.tipus = o.tipus;
    e.atributs = o.atributs;
    std::tm t{};
    const fs::file_time_type escrit = fs::last_write_time(instalador, ec);
    if (!ec) {
        const std::time_t segons = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(escrit));
        localtime_r(&segons, &t);
    } else if (o.instalador) {
        FallaFitxer("cannot read the date of", instalador.string(), ec.value());
    } else {
        t.tm_year = 80;
        t.tm_mday = 1;
    }
    PosaData(e, t);
    o.paquet.entrades.insert(o.paquet.entrades.begin(), std::move(e));
}

void LlegeixOpcio(OpcionsEmpaquetador& o, const std::string& nom, const std::string& valor)
{
    if (nom == "--versio") {
        const size_t punt = valor.find('.');
        if (punt == std::string::npos)
            throw std::invalid_argument(valor);
        o.paquet.versio_major = static_cast<uint8_t>(Nombre(valor.substr(0, punt), 99));
        o.paquet.versio_menor = static_cast<uint8_t>(Nombre(valor.substr(punt + 1), 9));
    } else if (nom == "--etiqueta") {
        if (valor != "VXZ" && valor != "VXz")
            throw std::invalid_argument(valor);
        o.paquet.etiqueta = valor;
    } else if (nom == "--metode") {
        o.metode = static_cast<uint8_t>(Nombre(valor, 8));
        if (o.metode != 0 && o.metode != 8)
            throw std::invalid_argument(nom + "=" + valor + " (0 or 8)");
    } else if (nom == "--tipus") {
        o.tipus = static_cast<uint8_t>(Nombre(valor, 255));
    } else if (nom == "--atributs") {
        o.atributs = static_cast<uint8_t>(Nombre(valor, 255));
    } else if (nom == "--prefix") {
        o.prefix = NomCp1252(valor);
    } else if (nom == "--arrel") {
        o.arrels.push_back(Utf8ACp1252(valor));
    } else if (nom == "--descripcio") {
        o.paquet.descripcio = Utf8ACp1252(valor);
    } else if (nom == "--data") {
        std::tm t{};
        if (valor.size() != 14 || valor.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument(valor);
        t.tm_year = std::stoi(valor.substr(0, 4)) - 1900;
        t.tm_mon = std::stoi(valor.substr(4, 2)) - 1;
        t.tm_mday = std::stoi(valor.substr(6, 2));
        t.tm_hour = std::stoi(valor.substr(8, 2));
        t.tm_min = std::stoi(valor.substr(10, 2));
        t.tm_sec = std::stoi(valor.substr(12, 2));
        o.data = t;
    } else if (nom == "--marca") {
        if (!valor.empty())
            throw std::invalid_argument(nom);
        o.marca = true;
    } else if (nom == "--sense-marca-instalador") {
        if (!valor.empty())
            throw std::invalid_argument(nom);
        o.marca_instalador = false;
    } else if (nom == "--instalador") {
        if (valor.empty())
            throw std::invalid_argument(nom);
        o.instalador = valor;
    } else if (nom == "--variable") {
        std::vector<std::string> parts = Separa(Utf8ACp1252(valor), '|');
        if (parts.size() < 2)
            throw std::invalid_argument(valor);
        VariableEscriptura v{parts[0], parts[1], {parts.begin() + 2, parts.end()}};
        o.paquet.variables.push_back(std::move(v));
    } else {
        throw std::invalid_argument(nom);
    }
}

}  // namespace

int ExecutaEmpaquetador(const std::vector<std::string>& arguments)
{
    OpcionsEmpaquetador o;
    try {
        for (const std::string& a : arguments) {
            if (a == "--marca" || a == "--sense-marca-instalador") {
                LlegeixOpcio(o, a, "");
            } else if (a.rfind("--", 0) == 0) {
                const size_t igual = a.find('=');
                if (igual == std::string::npos)
                    throw std::invalid_argument(a);
                LlegeixOpcio(o, a.substr(0, igual), a.substr(igual + 1));
            } else if (a.empty() || a[0] == '-') {
                // A mistyped option is never the package to write.
                throw std::invalid_argument(a);
            } else if (o.sortida.empty()) {
                o.sortida = a;
            } else {
                o.camins.push_back(a);
            }
        }
    } catch (const std::exception& e) {
        return eina::ErrorUsEina("empaqueta_vxz", std::string("bad option or value: ") + e.what(), US_EMPAQUETADOR);
    }
    if (o.sortida.empty())
        return eina::ErrorUsEina("empaqueta_vxz", "", US_EMPAQUETADOR);
    if (o.camins.empty())
        return eina::ErrorUsEina("empaqueta_vxz", "nothing to pack into " + o.sortida, US_EMPAQUETADOR);
    if ((!o.paquet.variables.empty() || o.paquet.descripcio) && o.paquet.versio_major == 1 &&
        o.paquet.versio_menor == 0)
        return eina::ErrorUsEina("empaqueta_vxz", "a version 1.0 package holds no description or folder variables",
                                 US_EMPAQUETADOR);
    // The marked copies go whatever the outcome.
    struct EsborraTemporals {
        std::vector<fs::path>& fitxers;
        ~EsborraTemporals()
        {
            for (const fs::path& f : fitxers) {
                std::error_code ec;
                fs::remove(f, ec);
            }
        }
    } esborra{o.temporals};
    // The walk holds open each folder that has files to pack until they are
    // packed: as many descriptors as the system lets the process have.
    struct rlimit descriptors;
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = descriptors.rlim_max;
        setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    try {
        if (struct stat st{}; stat(o.sortida.c_str(), &st) == 0)
            o.paquet_existent = std::make_pair(st.st_dev, st.st_ino);
        for (const std::string& c : o.camins) {
            const fs::path cami(c);
            // The folder named is taken as named (a link to it included);
            // everything below it is found from its descriptor.
            if (fs::is_directory(cami))
                RecorreCarpeta(o, ObreCarpeta(cami), cami, "", cami);
            else
                AfegeixFitxerSol(o, cami);
        }
        // Only a root entry's files are re-pointed by the installer: marked
        // references without one stay marked, unresolved, once installed.
        if (o.marca && std::none_of(o.paquet.entrades.begin(), o.paquet.entrades.end(),
                                    [](const EntradaEscriptura& e) { return e.arrel != 0; })) {
            std::string arrels;
            for (const std::string& a : o.arrels)
                arrels += (arrels.empty() ? "" : ", ") + EscapaControlsTerminalUtf8(Cp1252AUtf8(a), "");
            std::fprintf(stderr, "empaqueta_vxz: warning: %s: no installer re-points the marked references\n",
                         o.arrels.empty() ? "--marca without --arrel"
                                          : ("--marca, and --arrel names no entry (" + arrels + ")").c_str());
        }
        if (o.marca_instalador)
            AfegeixMarcaInstalador(o);
        // Through the replacement routine, as every file of the program: a
        // failure keeps any old package, and no name another user made at or
        // beside it leads the write elsewhere. The entries stream from their
        // files into it; what the writer throws comes back out here.
        std::exception_ptr fallada;
        errno = 0;
        const int r = ReemplacaFitxer(NomLinuxAPrograma(o.sortida), [&](std::FILE* f) {
            try {
                FluxSortida sortida(f);
                std::ostream flux(&sortida);
                EscriuPaquetVXZ(o.paquet, flux);
                return static_cast<bool>(flux.flush());
            } catch (...) {
                fallada = std::current_exception();
                return false;
            }
        });
        if (fallada)
            std::rethrow_exception(fallada);
        if (r != 0)
            FallaFitxer("cannot write", o.sortida, errno);
    } catch (const fs::filesystem_error& e) {
        // A folder that cannot be listed, a file that cannot be examined.
        std::cerr << "empaqueta_vxz: cannot read " << EscapaControlsTerminalUtf8(e.path1().string(), "") << ": "
                  << e.code().message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "empaqueta_vxz: " << EscapaControlsTerminalUtf8(e.what(), "") << "\n";
        return 1;
    }
    return 0;
}
