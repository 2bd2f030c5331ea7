// The message catalogue as the platform sees it. The catalogue belongs to the
// general library, a layer above; it installs these hooks (as the code-page
// hooks are installed), so the platform shows its texts without depending on
// it. With no catalogue open every text is empty and nothing resolves.
#pragma once
#include <string>

struct GanxosCatalegT {
    // True when a catalogue is open (a language is known).
    bool (*Obert)() = nullptr;
    // The current-language text of a message; it is safe as a printf format
    // with the arguments its number expects (the catalogue checks that).
    std::string (*Missatge)(unsigned numero) = nullptr;
    // The text, or for "STB#name" the current text of that message.
    std::string (*ResolText)(const std::string& text) = nullptr;
    // Shows the out-of-memory message as the library shows its errors.
    void (*SenseMemoria)() = nullptr;
};

extern GanxosCatalegT GanxosCataleg;

bool HiHaCatalegObert();
// Empty without an open catalogue.
std::string MissatgeCataleg(unsigned numero);
// The message used as a format with the arguments; empty without a catalogue.
std::string FormataMissatgeCataleg(unsigned numero, ...);
// Shows the out-of-memory message: the catalogue's own when one is open,
// else a fixed English text. Never throws: it is what the program's
// boundaries call when an allocation has failed.
void MostraSenseMemoriaCataleg() noexcept;
// A dialog text: "STB#name" resolved through the catalogue; without one the
// name alone. Any other text as it stands.
std::string ResolTextCataleg(const std::string& text);
