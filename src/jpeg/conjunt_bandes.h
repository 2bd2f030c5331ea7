// The bands of a multiband raster as a set, the implementation of a generic
// table of kind 2: its bands play the part of fields and carry joins like
// them. Here is what the table layer needs of it: the records, creating,
// copying, comparing and freeing a set, and the print width of a band's
// data type.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "docrel/qualitat.h"

struct BD4;

// Data type of a band whose values are texts.
constexpr int8_t TIPUS_DADA_BANDA_TEXT = 127;

struct DescriptorBanda {
    std::optional<std::string> nom;
    std::string NomFitxer;
    std::array<std::string, NOMBRE_IDIOMES_DESCRIPCIO> DescripcioBanda;
    int8_t TipusDada = 0;
    std::optional<std::string> separador;
    uint8_t MarcaEnllac = 0;  // 0, or one more than the band that describes the link
    uint8_t ModeBanda = MODE_CAMP_VISIBLE;
    LlistaJoinsBD4 join;
    uint8_t TractamentVariable = TRACTAMENT_NO_POSAT;
    std::string unitats;
    uint8_t MostrarUnitats = 0;
    ArbreQualitat qualitat;
};

struct ConjuntBandes {
    std::optional<std::string> nom;
    std::optional<std::string> NomFitxer;
    std::vector<DescriptorBanda> banda;
};

// A new empty set, or null after message 264.
std::unique_ptr<ConjuntBandes> CreaConjuntBandes();
// Kind 2, relation type 2 and a new empty set; the set, or null (the handle
// unchanged).
ConjuntBandes* CreaBD4Raster(BD4& bd);
// Deep copy: 0, or 1 after message 264 with the bands copied so far.
int CopiaConjuntBandes(ConjuntBandes& desti, const ConjuntBandes& font);
// 0 equal, 1 different; two nulls are equal. No message.
int ComparaConjuntsBandes(const ConjuntBandes* a, const ConjuntBandes* b, unsigned flags);
void AlliberaConjuntBandes(std::unique_ptr<ConjuntBandes>& bandes);
// Characters needed to print one value of the band's data type.
int DonaAmpladaTextTipusDadaBanda(const DescriptorBanda& banda);
