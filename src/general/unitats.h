// Units of measure: the free unit texts of field descriptions, reference
// systems and metadata (Catalan, Spanish or English, any case, with or
// without a superscript two) recognised as one of 15 length units or 18 area
// units; conversion factors between them; the user's display units.
//
// Every comparison of unit texts is exact: case and accents count. Names are
// ANSI 1252 ("µ" 0xB5, "°" 0xB0, "²" 0xB2).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int N_UNITATS_LONGITUD = 15;
inline constexpr int N_UNITATS_AREA = 18;
inline constexpr int N_ALIES_UNITATS_LONGITUD = 68;
inline constexpr int N_ALIES_UNITATS_AREA = 270;

// Size of the buffers of the user's unit names.
inline constexpr size_t MIDA_NOM_UNITAT = 66;

// 1 and the factor that turns a value in unit de into one in unit a (value *
// factor); two identical texts give exactly 1. 0 and the factor 1 when either
// text is no unit of that kind.
int DonaFactorConversioLongitud(std::string_view de, double& factor, std::string_view a);
int DonaFactorConversioArea(std::string_view de, double& factor, std::string_view a);

// 1 when both texts are known units of the kind and their factor is exactly 1.
int EsMateixaUnitatLongitud(std::string_view a, std::string_view b);
int EsMateixaUnitatArea(std::string_view a, std::string_view b);
// Either of the two above.
int EsMateixaUnitat(std::string_view a, std::string_view b);

// A canonical name stays; an alias becomes its canonical name (at most mida - 1
// characters). 1, or 0 when the text is neither.
int NormalitzaUnitatLongitud(std::string& text, size_t mida);
int NormalitzaUnitatArea(std::string& text, size_t mida);

// 1 with the index of a canonical name (0-14; 0-17 for areas) or, for an
// alias, its position in the alias list (0-67; 0-269); 0 otherwise. The index
// pointer may be null.
int EsUnitatLongitud(std::string_view text, int* index);
int EsUnitatArea(std::string_view text, int* index);

// The area unit of a length unit ("Km" gives "km²") in buffer, at most mida - 1
// characters. 1, or 0 when the text is no length unit or the result is no
// area unit.
int DonaUnitatAreaDeLongitud(std::string& buffer, std::string_view unitat_longitud, size_t mida);

// The user's display units, from the parameter file. A factor of 0 means none.
struct UnitatsMesuraUsuari {
    double FactorConversorLong = 0;
    std::string NomUnitatLong;
    double FactorConversorArea = 0;
    std::string NomUnitatArea;
};
// Made at first use and never destroyed.
UnitatsMesuraUsuari& UnitatsMesura();

// Reads the display units from section Metrica when it holds ConversorLong,
// else from section Orvalis; the current values are the defaults.
void LlegeixUnitatsMesura(const std::string& fitxer_parametres);
// Puts the display units back to none (tests).
void ReiniciaUnitatsMesura();
