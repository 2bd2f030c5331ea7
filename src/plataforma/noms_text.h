// Program names inside texts shown at the terminal.
#pragma once
#include <string>

// A text of the program (code page 1252) as a person reads it at a Linux
// terminal (UTF-8): every absolute program name in it, a drive's ("C:\...")
// or a share's ("\\server\share\..."), as the Linux path it stands for,
// through the drive map. A name runs to the end of its line, a tab, a
// character no file name holds, or the next name; its folders (up to its
// last backslash) are mapped and the rest kept as written, so the words
// after a name stay as they were. A name whose drive is not mapped stays.
std::string TextProgramaATerminal(const std::string& text);
