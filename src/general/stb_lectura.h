// The syntax of the catalogue files, line by line: lines cut at the line
// length, "#define name number" lines, messages with their escapes and
// comments, words and numbers, and the placeholders of a format. The loading
// and the look-ups over it are stb.cpp's.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr size_t LONGITUD_LINIA_STB = 335;

// A line of a catalogue file, without its line end.
struct LiniaStb {
    std::string text;
    bool tallada = false;  // longer than the line length: cut there, the rest skipped
    bool amb_salt = false;  // ended by a line end

    // Length with the line end, as the files' line rules count it (so that a
    // lone "*/" is a line of three characters and closes its comment).
    size_t Longitud() const { return text.size() + (amb_salt ? 1 : 0); }
};

// Reads one line; false at the end of the file.
bool LlegeixLinia(FILE* fitxer, LiniaStb& linia);
char DescodificaEscapament(char c);
std::string DescodificaText(const std::string& cru);
// Splits at blanks (as scanf's %s does).
std::vector<std::string> Paraules(const std::string& text, size_t maxim);
// A message number as scanf's %hu reads it, refusing what does not fit.
bool LlegeixNumero(const std::string& paraula, unsigned long& numero);
// Every conversion the C library's printf knows, those that take no argument
// ('%' and 'm') included.
bool EsConversio(char c);
// 0 not a definition line, 1 read, -1 a definition line without name and number.
int LlegeixLiniaDefinicio(const std::string& linia, std::string& nom, unsigned long& numero);
// The part of a messages line outside comments that may hold an entry; empty
// when none. Text before a "/*" is never read.
std::string PartForaComentaris(const std::string& linia, bool& en_comentari);
