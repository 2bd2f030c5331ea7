// Code page 1252, the program's own, against Unicode: UTF-8 at the file-name
// and terminal edges, UTF-16 for the system's wide strings.
//
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which 1252 leaves undefined, stand
// for U+0081 and kin, so any byte string survives the round trip.
#pragma once
#include <string>
#include <string_view>

// The code point of a 1252 byte.
char32_t CodiDeByte1252(unsigned char b);
// The 1252 byte of a code point, or -1 when 1252 lacks it.
int ByteDeCodi1252(char32_t c);

// Appends the UTF-8 form of a code point.
void AfegeixUtf8(std::string& text, char32_t c);
// Code points of a UTF-8 text. A byte that begins no valid sequence becomes
// U+DC80..U+DCFF (a lone surrogate, which no valid text holds), so two texts
// with different invalid bytes still differ.
std::u32string DescodificaUtf8(std::string_view text);

std::string Cp1252AUtf8(std::string_view text);
// Characters that 1252 lacks become '?'.
std::string Utf8ACp1252(std::string_view text);

// Wide strings are UTF-16, as the system's.
std::u16string ConverteixABSTR(std::string_view text);
// Characters 1252 lacks become '?' (one for a surrogate pair).
std::string ConverteixDeCadenaAmpla(std::u16string_view text);
// Bytes the ANSI form needs, terminator included.
size_t DonaMidaCadenaAmplaEnANSI(std::u16string_view text);
