// Writing VXZ packages: used by the packer tool that makes the installer's
// bootstrap package and by the tests, which also use it to make damaged
// packages. The program itself only reads packages.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct EntradaEscriptura {
    std::string cami;   // stored path, program code page (written in code page 850)
    std::string dades;  // the file's bytes
    std::string fitxer_font;  // or the file they are read from as they are packed
    // Or, from the packer's walk, the descriptor of the folder that holds the
    // file and its name there: the file is opened from that folder, once, as
    // it is packed (fitxer_font then names it in messages), without following
    // a link unless the walk let it be followed.
    std::shared_ptr<const int> carpeta_font;
    std::string nom_font;
    bool segueix_enllac = false;
    uint8_t metode = 8;  // 0 stored, 8 raw deflate
    int32_t data = 0;    // yyyymmdd, 0 none
    uint8_t hora = 0, minut = 0, segon2 = 0;
    uint8_t atributs = 0x20;
    uint8_t arrel = 0;
    uint8_t tipus = 2;
    std::string text_extra;
    std::string bloc_opac;

    // Damage, for tests: the values written instead of the right ones.
    std::optional<uint32_t> crc;
    std::optional<uint32_t> mida_descomprimida;
    std::optional<uint32_t> mida_comprimida;
    std::optional<std::string> dades_empaquetades;  // packed bytes as given
    bool cami_sense_conversio = false;               // path bytes written as they are
};

struct VariableEscriptura {
    std::string nom;
    std::string segon_text;
    std::vector<std::string> candidats;
};

struct PaquetEscriptura {
    std::string etiqueta = "VXZ";  // "VXZ" or "VXz"
    uint8_t versio_major = 1;
    uint8_t versio_menor = 0;
    std::vector<EntradaEscriptura> entrades;
    std::optional<std::string> descripcio;
    std::vector<VariableEscriptura> variables;
    std::optional<std::vector<std::pair<std::string, std::string>>> parells;
    std::array<uint32_t, 3> valors_clau_valor{};
};

// Where the parts were put, so that tests can damage them.
struct DisposicioPaquet {
    std::vector<uint32_t> entrades;  // offset of each directory entry
    std::vector<uint32_t> dades;     // offset of each entry's data
    std::vector<uint32_t> variables;
    uint32_t descripcio = 0xFFFFFFFF;
    uint32_t clau_valor = 0xFFFFFFFF;
};

// The bytes of the package: header, data, blocks, then the directory.
std::string EscriuPaquetVXZ(const PaquetEscriptura& paquet, DisposicioPaquet* disposicio = nullptr);
// The same written to a seekable stream, each entry's data streamed from its
// source file when it names one: memory stays small whatever the package size.
void EscriuPaquetVXZ(const PaquetEscriptura& paquet, std::ostream& sortida, DisposicioPaquet* disposicio = nullptr);
// Raw deflate (no wrapper) of the bytes.
std::string ComprimeixDeflate(const std::string& dades);

// The packer's usage, and its command line: 0 done, 1 a file could not be
// read or written, 2 bad usage; messages on standard error.
extern const char* const US_EMPAQUETADOR;
int ExecutaEmpaquetador(const std::vector<std::string>& arguments);
