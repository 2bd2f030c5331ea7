// Colour palettes: DBF tables (CLAUSIMBOL, R_COLOR, G_COLOR, B_COLOR and an
// optional DESCRIPCIO; the key "%NODATA%" or a blank numeric key marks the
// no-data entry, -1 in a channel no colour) and text palettes of at most 256
// "INDEX R G B" lines (.pal 0-63, .p25 0-255, .p65 0-65535). Also the
// reduction of an image's colours to the cells of a colour cube, nearest
// colours, RGB and intensity-hue-saturation, colours as "(r,g,b)" texts in
// INI and REL files, and the palette reference copied between two RELs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Flags of a palette: the same for reserving, reading, writing and freeing.
inline constexpr int PALETA_CLAUS_NUMERIQUES = 1;
inline constexpr int PALETA_CLAUS_TEXT = 2;
inline constexpr int PALETA_DESCRIPCIONS = 4;
inline constexpr int PALETA_16_BITS = 8;  // 16-bit channels instead of 8-bit ones

// Marks of an entry.
inline constexpr uint8_t MARCA_PALETA_ORDINARIA = 0;
inline constexpr uint8_t MARCA_PALETA_SENSE_COLOR = 1;  // a channel was -1
inline constexpr uint8_t MARCA_PALETA_NODATA = 255;

inline constexpr const char* CLAU_PALETA_NODATA = "%NODATA%";
inline constexpr uint32_t MAX_ENTRADES_PALETA_TEXT = 256;

// An array the flags did not ask for is empty.
struct PaletaColors {
    uint32_t n_colors = 0;
    std::vector<double> ClauNumerica;     // flag 1
    std::vector<std::string> ClauText;    // flag 2
    std::vector<std::string> Descripcio;  // flag 4
    std::vector<uint8_t> R, G, B;         // without flag 8
    std::vector<uint16_t> R16, G16, B16;  // flag 8
    std::vector<uint8_t> Marca;
};

// Zeroed arrays for n_colors entries as the flags ask, and the marks: 0, or
// 1 after message 264.
int ReservaPaleta(PaletaColors& paleta, int flags);
// A DBF or text palette by its extension: 0, or 1 after its message.
int LlegeixPaleta(const std::string& fitxer, PaletaColors& paleta, int flags);
// 0, or 1 after its message; the file is replaced only when whole.
int EscriuPaleta(const std::string& fitxer, const PaletaColors& paleta, int flags);
void AlliberaPaleta(PaletaColors& paleta, int flags);
// Lines that read as "%*s %hu %hu %hu", up to the first that does not, the
// end of the file, or more than 65535.
uint32_t CompteEntradesPaletaText(std::FILE* fitxer);

// One occupied cell of a colour cube: its red, green and blue cells and a
// count (pixels, or a priority).
struct CelaCubColor {
    uint8_t r = 0, g = 0, b = 0;
    uint32_t compte = 0;
};
static_assert(sizeof(CelaCubColor) == 8);

inline constexpr uint32_t MAX_CELES_CUB_COLOR = 2500;

using InformaProgresPaleta = void (*)(void* context, const std::string& text);

// Reduces an n x n x n cube of pixel counts (indexed [r][g][b], changed
// here) to at most 2500 occupied cells, sorted by count with black and white
// first. None after its message.
std::optional<std::vector<CelaCubColor>> ReduiColorsCub(uint32_t* cub, int n, void* context,
                                                        InformaProgresPaleta informa);
// The colours of a palette file as cells of a cube of side n, in file order
// of priority. None after its message.
std::optional<std::vector<CelaCubColor>> LlegeixPaletaCub(int n, const std::string& fitxer);
// The index of the colour nearest (sum of absolute differences) to r, g, b
// within 3 x llindar; the later of equal colours wins. -1 when none is
// within it.
int DonaIndexColorMesProper(const CelaCubColor* colors, size_t n, uint16_t llindar, uint8_t r, uint8_t g,
                            uint8_t b);
// The key of the entry (other than the key's own, neither without colour nor
// no-data) whose colour is nearest to the colour of the key's entry; entry
// 0's key when none qualifies. The palette has sorted numeric keys and 8-bit
// channels; a key below the smallest stands for entry 0.
double DonaClauColorMesProper(const PaletaColors& paleta, double clau);

// RGB and intensity-hue-saturation.
int RGBaIHS(uint8_t r, uint8_t g, uint8_t b, double& to, double& saturacio, double& intensitat);
int IHSaRGB(double to, double saturacio, double intensitat, uint8_t& r, uint8_t& g, uint8_t& b);
void RGBaIHSOctets(uint8_t r, uint8_t g, uint8_t b, uint8_t& to, uint8_t& saturacio, uint8_t& intensitat);
int IHSOctetsaRGB(uint8_t to, uint8_t saturacio, uint8_t intensitat, uint8_t& r, uint8_t& g, uint8_t& b);
// 255 above 255, 0 at or below 0, else truncated.
uint8_t RetallaA255(double x);

// Colour words: red in the low byte, then green, then blue; bit 25 marks a
// colour of the logical palette.
inline constexpr uint32_t COLOR_PALETA_LOGICA = 0x02000000u;
// "(r,g,b)" or "r,g,b" with each value 0-255: 0 and the word, or 1 (the
// word untouched).
int LlegeixTextColor(const std::string& text, uint32_t& color, int de_paleta);
std::string DonaTextColor(uint32_t color, bool parentesis);
std::string FormataTextColor(uint32_t color);
// The key's colour text, the word's own as the default: 0, or 1 (the word
// untouched).
int LlegeixColorINI(const std::string& seccio, const std::string& clau, uint32_t& color, const std::string& fitxer,
                    int de_paleta);
int EscriuColorINI(const std::string& seccio, const std::string& clau, uint32_t color, const std::string& fitxer);

// Stamps the symbolisation version in the destination's REL and copies the
// source's Color_Paleta, made relative to the destination's folder: 0, or 1.
int CopiaPaletaEntreRELs(const std::string& desti, const std::string& origen);
