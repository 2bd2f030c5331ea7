// The platform's shortcut objects: shell links (.lnk files in the published
// Shell Link binary format) and Internet shortcuts (.url files in their INI
// form). A record holds the properties; setters check each value as the shell
// objects do, and saving writes the whole file anew (a sibling temporary file
// renamed over the old one). Every text and file name is a program text
// (Windows form, code page 1252). Results: 0, or -1 on failure.
#pragma once
#include <cstddef>
#include <string>

// Show commands a shortcut can keep.
inline constexpr int MOSTRA_NORMAL = 1;
inline constexpr int MOSTRA_MAXIMITZADA = 3;
inline constexpr int MOSTRA_MINIMITZADA = 7;  // minimised, not activated

// Longest path a link keeps (the system's 259 characters).
inline constexpr size_t MAX_CAMI_ENLLAC = 259;

struct EnllacShell {
    std::string cami;  // target, full Windows form
    std::string arguments;
    std::string directori_treball;
    std::string descripcio;
    std::string fitxer_icona;
    int index_icona = 0;
    int mostra = MOSTRA_NORMAL;
};

// The target is made full against the current folders, as the shell does;
// empty, too long or not a path fails.
int PosaCamiEnllac(EnllacShell& enllac, const std::string& cami);
int PosaArgumentsEnllac(EnllacShell& enllac, const std::string& arguments);
int PosaDirectoriTreballEnllac(EnllacShell& enllac, const std::string& directori);
int PosaDescripcioEnllac(EnllacShell& enllac, const std::string& descripcio);
int PosaIconaEnllac(EnllacShell& enllac, const std::string& fitxer, int index);
// Only MOSTRA_NORMAL, MOSTRA_MAXIMITZADA and MOSTRA_MINIMITZADA.
int PosaMostraEnllac(EnllacShell& enllac, int mostra);

// Writes the link; the target's attributes, times and size are recorded when
// it exists. A record that a setter would refuse, or whose target the link
// information cannot name (a drive path or a share), is not saved.
int DesaEnllac(const EnllacShell& enllac, const std::string& fitxer);
// Reads a link's properties (any valid .lnk: the target comes from its link
// information, else from its relative path). Other parts of a foreign link,
// such as its item list and extra data, are not kept.
int CarregaEnllac(const std::string& fitxer, EnllacShell& enllac);

struct EnllacInternet {
    std::string url;
    std::string directori_treball;
    std::string fitxer_icona;
    int index_icona = 0;
    int mostra = MOSTRA_NORMAL;
};

// Values holding a line break are refused: they would add keys to the file.
int PosaUrlEnllacInternet(EnllacInternet& enllac, const std::string& url);
int PosaDirectoriTreballEnllacInternet(EnllacInternet& enllac, const std::string& directori);
int PosaIconaEnllacInternet(EnllacInternet& enllac, const std::string& fitxer, int index);
int PosaMostraEnllacInternet(EnllacInternet& enllac, int mostra);

// Writes the [InternetShortcut] section with CR LF line ends.
int DesaEnllacInternet(const EnllacInternet& enllac, const std::string& fitxer);
// Reads the section's keys; a file without URL fails.
int CarregaEnllacInternet(const std::string& fitxer, EnllacInternet& enllac);
