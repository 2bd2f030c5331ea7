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
// The out-of-memory message where no catalogue gives it: message 264's
// English text. Short enough that a std::string holds it without allocating.
inline constexpr const char* TEXT_SENSE_MEMORIA = "Out of memory";
// Shows the out-of-memory message: the catalogue's own when one is open,
// else TEXT_SENSE_MEMORIA. Never throws: it is what the program's
// boundaries call when an allocation has failed.
void MostraSenseMemoriaCataleg() noexcept;
// Whoever gives up for want of memory and tells it notes it here, shown or
// not (a silent mode): a program that carries on after a part of it gave up
// can tell, and end as a run that ran out of memory, with the message once.
// The counts only grow; a run compares them with what they were at its start.
struct ComptesSenseMemoria {
    unsigned vegades = 0;    // times memory ran out
    unsigned mostrades = 0;  // of them, those whose message was shown
};
void AnotaSenseMemoria(bool mostrat) noexcept;
ComptesSenseMemoria DonaComptesSenseMemoria() noexcept;
// A dialog text: "STB#name" resolved through the catalogue; without one the
// name alone. Any other text as it stands.
std::string ResolTextCataleg(const std::string& text);
