/*
 * Bounds-checked access to little-endian bytes, built on the raw-pointer helpers. The free
 * functions that take a position check it themselves and answer with a bool, while the typed reads
 * of LectorLE all go through Pren, which checks, advances and returns the pointer to decode. A
 * failure is kept in correcte_, and nothing here sets it back to true.
 */
#include "base/ordre_bytes.h"

namespace {

// Subtracts rather than testing pos + n, which could wrap round: with 10 bytes, pos 9 and n 2, 10
// - 9 = 1 is too few. The first test keeps the subtraction from going below zero.
bool Cap(std::string_view dades, size_t pos, size_t n) { return pos <= dades.size() && dades.size() - pos >= n; }

}  // namespace

void AfegeixU16LE(std::string& desti, uint16_t v)
{
    char b[2];
    EscriuU16LE(b, v);
    desti.append(b, 2);
}

void AfegeixU32LE(std::string& desti, uint32_t v)
{
    char b[4];
    EscriuU32LE(b, v);
    desti.append(b, 4);
}

void AfegeixU64LE(std::string& desti, uint64_t v)
{
    char b[8];
    EscriuU64LE(b, v);
    desti.append(b, 8);
}

bool LlegeixU16LE(std::string_view dades, size_t pos, uint16_t& v)
{
    if (!Cap(dades, pos, 2))
        return false;
    v = LlegeixU16LE(dades.data() + pos);
    return true;
}

bool LlegeixU32LE(std::string_view dades, size_t pos, uint32_t& v)
{
    if (!Cap(dades, pos, 4))
        return false;
    v = LlegeixU32LE(dades.data() + pos);
    return true;
}

bool LectorLE::Posa(size_t offset)
{
    if (offset > dades_.size()) {
        correcte_ = false;
        return false;
    }
    posicio_ = offset;
    return true;
}

bool LectorLE::Salta(size_t n)
{
    if (!Queden(n)) {
        correcte_ = false;
        return false;
    }
    posicio_ += n;
    return true;
}

const char* LectorLE::Pren(size_t n)
{
    // Once failed, no read succeeds, even after a Posa to a good offset, so values read after a
    // bad one are 0.
    if (!correcte_ || !Queden(n)) {
        correcte_ = false;
        return nullptr;
    }
    const char* p = dades_.data() + posicio_;
    posicio_ += n;
    return p;
}

uint8_t LectorLE::U8()
{
    const char* p = Pren(1);
    return p ? static_cast<uint8_t>(*p) : 0;
}

uint16_t LectorLE::U16()
{
    const char* p = Pren(2);
    return p ? LlegeixU16LE(p) : 0;
}

uint32_t LectorLE::U32()
{
    const char* p = Pren(4);
    return p ? LlegeixU32LE(p) : 0;
}

uint64_t LectorLE::U64()
{
    const char* p = Pren(8);
    return p ? LlegeixU64LE(p) : 0;
}

std::string_view LectorLE::Bytes(size_t n)
{
    const char* p = Pren(n);
    return p ? std::string_view(p, n) : std::string_view();
}

bool PosaU16LE(std::string& desti, size_t pos, uint16_t v)
{
    if (!Cap(desti, pos, 2))
        return false;
    EscriuU16LE(desti.data() + pos, v);
    return true;
}

bool PosaU32LE(std::string& desti, size_t pos, uint32_t v)
{
    if (!Cap(desti, pos, 4))
        return false;
    EscriuU32LE(desti.data() + pos, v);
    return true;
}
