// The clipboard of the platform: one text shared by the whole process, in
// place of the system's clipboard. Programs put text on it and read it back;
// tests can make it busy, as when another program holds it open.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// Empties the clipboard and puts the text on it (code page 1252 bytes); the
// transcript records it. 0, or -1 when the clipboard cannot be opened.
int PosaTextPortaretalls(std::string_view text);
// The text on the clipboard, or none when it holds no text.
std::optional<std::string> DonaTextPortaretalls();

// Tests: while busy, the clipboard cannot be opened.
void PosaPortaretallsOcupat(bool ocupat);
// Empty and free again (tests).
void ReiniciaPortaretalls();
