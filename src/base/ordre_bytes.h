// Little-endian values in byte buffers: the one reader and writer of every
// binary format (packages, shell links, bitmaps, registry values, tables).
//
// LectorLE never reads past its buffer: a read that would is refused, gives 0
// (or an empty view), and leaves the reader failed, so a caller reads a whole
// record and asks Correcte() once. Counts and offsets taken from a buffer are
// checked against what remains before they are used.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t LlegeixU16LE(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

constexpr uint32_t LlegeixU32LE(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

constexpr uint64_t LlegeixU64LE(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return LlegeixU32LE(b) | static_cast<uint64_t>(LlegeixU32LE(b + 4)) << 32;
}

constexpr void EscriuU16LE(void* p, uint16_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}

constexpr void EscriuU32LE(void* p, uint32_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr void EscriuU64LE(void* p, uint64_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    EscriuU32LE(b, static_cast<uint32_t>(v));
    EscriuU32LE(b + 4, static_cast<uint32_t>(v >> 32));
}

// IEEE doubles stored as their 8 bytes, least significant first.
constexpr double LlegeixDoubleLE(const void* p) { return std::bit_cast<double>(LlegeixU64LE(p)); }
constexpr void EscriuDoubleLE(void* p, double v) { EscriuU64LE(p, std::bit_cast<uint64_t>(v)); }

// Appends a value to a byte string.
void AfegeixU16LE(std::string& desti, uint16_t v);
void AfegeixU32LE(std::string& desti, uint32_t v);
void AfegeixU64LE(std::string& desti, uint64_t v);
inline void AfegeixDoubleLE(std::string& desti, double v) { AfegeixU64LE(desti, std::bit_cast<uint64_t>(v)); }

// Overwrites a value written earlier: false (nothing changed) when it would
// not lie wholly within the string.
bool PosaU16LE(std::string& desti, size_t pos, uint16_t v);
bool PosaU32LE(std::string& desti, size_t pos, uint32_t v);

// The value at a position of a buffer: false (v unchanged) when it does not
// lie wholly within it.
bool LlegeixU16LE(std::string_view dades, size_t pos, uint16_t& v);
bool LlegeixU32LE(std::string_view dades, size_t pos, uint32_t& v);

class LectorLE {
public:
    explicit LectorLE(std::string_view dades) : dades_(dades) {}
    LectorLE(const void* dades, size_t mida) : dades_(static_cast<const char*>(dades), mida) {}

    size_t Mida() const { return dades_.size(); }
    size_t Posicio() const { return posicio_; }
    size_t Resta() const { return dades_.size() - posicio_; }
    // False once any read, seek or skip went past the end.
    bool Correcte() const { return correcte_; }
    // Whether n more bytes are there (without failing the reader).
    bool Queden(size_t n) const { return n <= Resta(); }

    // Moves to an offset within the buffer (its end included).
    bool Posa(size_t offset);
    bool Salta(size_t n);

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // The next n bytes; empty (and the reader failed) when fewer remain.
    std::string_view Bytes(size_t n);

private:
    const char* Pren(size_t n);

    std::string_view dades_;
    size_t posicio_ = 0;
    bool correcte_ = true;
};

// Appends little-endian values to a byte string; Posa* patch a value written
// earlier (a size or offset known only later), within what is written.
class EscriptorLE {
public:
    explicit EscriptorLE(std::string& desti) : desti_(desti) {}

    size_t Mida() const { return desti_.size(); }
    void U8(uint8_t v) { desti_ += static_cast<char>(v); }
    void U16(uint16_t v) { AfegeixU16LE(desti_, v); }
    void U32(uint32_t v) { AfegeixU32LE(desti_, v); }
    void U64(uint64_t v) { AfegeixU64LE(desti_, v); }
    void Bytes(std::string_view bytes) { desti_ += bytes; }
    // False (nothing changed) when the value would not lie within the string.
    bool PosaU16(size_t offset, uint16_t v) { return PosaU16LE(desti_, offset, v); }
    bool PosaU32(size_t offset, uint32_t v) { return PosaU32LE(desti_, offset, v); }

private:
    std::string& desti_;
};
