// The data-quality tree of a layer, a field or a band: parameters, each with
// its indicators, each with its measures. Parameters and indicators are found
// by name, case ignored.
#pragma once
#include <string>
#include <vector>

struct IndicadorQualitat {
    std::string nom;
    std::vector<std::string> mesures;  // in the order they were added
};

struct ParametreQualitat {
    std::string nom;
    std::vector<IndicadorQualitat> indicadors;
};

struct ArbreQualitat {
    std::vector<ParametreQualitat> parametres;  // empty: no quality parameters
};

// Adds every measure of every indicator of every parameter of the source into
// the destination, making parameters and indicators by name where missing;
// into an empty destination it is a copy. 0, or 1 after message 264.
int AfegeixArbreQualitat(ArbreQualitat& desti, const ArbreQualitat& font);
// 1 when both hold the same parameters (the same count, and each parameter of
// b found in a by name with the same indicators and measures), else 0.
int SonIgualsArbresQualitat(const ArbreQualitat& a, const ArbreQualitat& b);
// Empties the tree.
void AlliberaArbreQualitat(ArbreQualitat& arbre);

// The tree kept in a section of an INI or REL file, by names only:
// Parameter<i>, Parameter<i>Indicator<j>, Parameter<i>Indicator<j>Measure<k>
// (numbered from 1, each list ending at the first missing or empty key).
// Reading replaces the tree.
void LlegeixArbreQualitat(ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer);
// Writes the tree's names and deletes the numbered keys beyond them. 0, or 1
// at the first failed write.
int EscriuArbreQualitat(const ArbreQualitat& arbre, const std::string& seccio, const std::string& fitxer);
