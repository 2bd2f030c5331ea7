// The UTF-8 byte-order mark some editors write before a text, and the one
// rule every text file the program reads and writes again follows (INI
// files, old-form RELs, sistema.ini): a reader skips one mark where the text
// begins; a writer writes none of its own (the program writes code page
// 1252, which a UTF-8 mark would misname), but puts one before a text that
// itself begins with one (what a file of two marks holds once read), so that
// what is written reads back as it was.
#pragma once
#include <string>
#include <string_view>

inline constexpr std::string_view MARCA_UTF8 = "\xEF\xBB\xBF";

constexpr bool ComencaAmbMarcaUtf8(std::string_view text)
{
    return text.substr(0, MARCA_UTF8.size()) == MARCA_UTF8;
}

// The text a reader reads: one mark at its start skipped.
constexpr std::string_view SenseMarcaUtf8(std::string_view text)
{
    return ComencaAmbMarcaUtf8(text) ? text.substr(MARCA_UTF8.size()) : text;
}

// The same in place; true when there was a mark.
inline bool SaltaMarcaUtf8(std::string& text)
{
    if (!ComencaAmbMarcaUtf8(text))
        return false;
    text.erase(0, MARCA_UTF8.size());
    return true;
}

// What a writer puts before the text it writes: a mark when the text begins
// with one (the reader will skip it), else nothing.
constexpr std::string_view MarcaUtf8PerEscriure(std::string_view text)
{
    return ComencaAmbMarcaUtf8(text) ? MARCA_UTF8 : std::string_view();
}
