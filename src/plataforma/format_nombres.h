// The system's number format: a plain number text written with the caller's
// decimals, grouping, separators and negative form. Digits are those of the C
// locale; there is no locale data beyond what the caller gives.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct FormatNombre {
    unsigned NumDigits = 2;    // decimals (the value is rounded, halves away from zero)
    unsigned LeadingZero = 1;  // 1 "0.5", 0 ".5"
    unsigned Grouping = 3;     // 0 none; 1-9 groups of that size; 32 three, then twos
    std::string DecimalSep = ".";
    std::string ThousandSep = ",";
    unsigned NegativeOrder = 1;  // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// Error codes of the system and their texts.
inline constexpr int ERROR_PARAMETRE_INCORRECTE = 87;
inline constexpr int ERROR_BUFFER_INSUFICIENT = 122;
std::string DonaTextErrorSistema(int error);

// Writes the text (digits with an optional leading '-' and one optional '.')
// in the format. 0, or ERROR_PARAMETRE_INCORRECTE for a text or format it
// refuses, or ERROR_BUFFER_INSUFICIENT when the result and its terminator need
// more than mida characters; on failure the result is empty.
int FormataNombreAmbFormat(std::string_view text, const FormatNombre& format, size_t mida,
                           std::string& resultat);
