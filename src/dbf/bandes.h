// Band records: one band of a raster layer (DescriptorBanda) and the bands of
// one raster REL (ConjuntBandes). The set is the implementation of a generic
// table of kind 2: its bands play the part of fields and carry joins like
// them. Owned members are values: a copy never shares anything with its source.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "dbf/bloc_longitud_ona.h"
#include "dbf/qualitat.h"
#include "dbf/extensio_capa.h"
#include "general/estadistica.h"
#include "dbf/tipusrst.h"

struct BD4;

// Data type of a band whose values are texts (the "string" entry of the table).
inline constexpr int8_t TIPUS_DADA_BANDA_TEXT = 127;

inline constexpr size_t MAX_DEFINICIO_NODATA = 65;  // characters of the NODATA definition

// The files of a band's temporary joined tables (a category table built while
// reading old documentation). They go when the last band sharing them goes:
// copies of a band share them, so no copy deletes a table another still uses,
// and none is deleted twice, however the record holding the band is dropped.
class FitxersTemporalsBanda {
public:
    explicit FitxersTemporalsBanda(std::vector<std::string> noms) : noms_(std::move(noms)) {}
    ~FitxersTemporalsBanda();
    FitxersTemporalsBanda(const FitxersTemporalsBanda&) = delete;
    FitxersTemporalsBanda& operator=(const FitxersTemporalsBanda&) = delete;
    const std::vector<std::string>& Noms() const { return noms_; }

private:
    std::vector<std::string> noms_;
};

struct DescriptorBanda {
    std::string NomIndex;   // the band's entry in the list of bands
    std::string Nom;
    std::string NomFitxer;  // absolute path of the file that holds the band
    int32_t Canal = 0;      // 0-based channel inside an image file
    std::array<std::string, NOMBRE_IDIOMES_DESCRIPCIO> DescripcioBanda;
    std::optional<std::string> UbicacioAlternativa;
    std::optional<std::string> BaseAlternativa;
    int32_t Columnes = 0;
    int32_t Files = 0;
    double CostatCellaX = 0;  // cell width in map units
    double CostatCellaY = 0;  // cell height in map units
    double ResolucioEscanneigX = 0;  // dots per inch
    double ResolucioEscanneigY = 0;
    const TipusDadaRaster* TipusDades = nullptr;  // an entry of TaulaTipusDadesRaster
    uint32_t MidaFila = 0;  // bytes of one row of the band's file (0 for coded forms)
    std::optional<std::string> separador;
    uint8_t MarcaEnllac = 0;  // 0, or one more than the band that describes the link
    uint8_t ModeBanda = MODE_CAMP_VISIBLE;
    LlistaJoinsBD4 join;
    uint8_t JoinsTemporals = 0;  // 1: the joined tables are files deleted with the band
    // Owner of those files when the band made them; without it a temporary
    // band's tables are deleted by name when the band is emptied.
    std::shared_ptr<const FitxersTemporalsBanda> FitxersTemporals;
    uint8_t TractamentVariable = TRACTAMENT_NO_POSAT;
    std::string unitats;
    uint8_t MostrarUnitats = 0;
    unsigned char TeNODATA = 0;
    std::optional<std::string> TextNODATA;  // the value as the REL writes it
    double NODATA = 0;
    std::string DefinicioNODATA;  // at most MAX_DEFINICIO_NODATA characters
    ArbreQualitat qualitat;
    double resolution = 0;
    double ResolutionY = 0;
    std::string UnitatsResolucio;
    int32_t EquivalentScaleDenominator = 0;
    ArbreQualitat QualitatHoritzontal;
    ExtensioCapa Extensio;
    std::optional<InfoEspectralBanda> InfoEspectral;  // the :BAND block; none when absent
    BlocEstadisticValors Estadistics;  // its minimum and maximum are the band's
    double AngleElevacioIluminacio = 0;  // degrees, 1e300 when unset
    double AngleAzimutIluminacio = 0;
};

// The set keeps the values the REL gives for all bands (their defaults).
struct ConjuntBandes {
    std::optional<std::string> nom;
    std::optional<std::string> NomFitxer;  // file shared by the bands
    std::vector<DescriptorBanda> Bandes;
    const TipusDadaRaster* TipusDades = nullptr;  // default data type
    uint32_t MidaFila = 0;
    uint8_t TractamentVariable = TRACTAMENT_NO_POSAT;
    std::string unitats;
    uint8_t MostrarUnitats = 0;
    unsigned char TeNODATA = 0;
    std::optional<std::string> TextNODATA;
    double NODATA = 0;
    std::string DefinicioNODATA;
    double AngleElevacioIluminacio = 0;
    double AngleAzimutIluminacio = 0;
    std::string UnitatsLongitudOna;
    uint8_t BitsPerValor = 0;
    int32_t GradacioTo = 0;
    uint8_t CalibracioRadiometrica = 0;  // 0 to 3
    std::string UnitatsRadiancia;
};

inline constexpr double ANGLE_ILUMINACIO_NO_POSAT = 1e300;

// A new empty set with the defaults ("?" units, unset angles, tone gradation
// -1, calibration 3), or null after message 264.
std::unique_ptr<ConjuntBandes> CreaConjuntBandes();
// Kind 2, relation type 2 and a new empty set; the set, or null (the handle
// unchanged).
ConjuntBandes* CreaBD4Raster(BD4& bd);
// Deep copy: 0, or 1 after message 264 with the bands copied so far.
int CopiaConjuntBandes(ConjuntBandes& desti, const ConjuntBandes& font);
// 0 equal, 1 different; two nulls are equal. No message.
int ComparaConjuntsBandes(const ConjuntBandes* a, const ConjuntBandes* b, unsigned flags);
void AlliberaConjuntBandes(std::unique_ptr<ConjuntBandes>& bandes);

// The defaults of a new band (shown, quantitative, "?" units, unset extent,
// reset statistics, unset angles).
void InicialitzaDescriptorBanda(DescriptorBanda& banda);
// n initialised bands; empty after message 264.
std::vector<DescriptorBanda> CreaVectorBandes(size_t n);
// Frees what the band owns; temporary joined tables lose their DBF and REL
// files first (once no other copy of the band shares them).
void BuidaDescriptorBanda(DescriptorBanda& banda);
void InicialitzaEnvolupantAZeros(Envolupant& env);
// Deep copy; the copy's joins are never temporary (it only shares the files
// of the source's temporary tables, which stay while it lives). 0, or 1 after
// message 264.
int CopiaDescriptorBanda(DescriptorBanda& desti, const DescriptorBanda& font);
int CopiaExtensioCapa(ExtensioCapa& desti, const ExtensioCapa& font);
// 0 equal, 1 different; two nulls are equal, one null differs.
int ComparaDescriptorsBanda(const DescriptorBanda* a, const DescriptorBanda* b, unsigned flags);
int ComparaExtensioCapa(const ExtensioCapa* a, const ExtensioCapa* b);

// Band `de` to place `a`, the bands between shifting towards `de`: 0, or 1
// for an index outside the set.
int MouBanda(ConjuntBandes* bandes, int de, int a);
int IntercanviaBandes(ConjuntBandes* bandes, int a, int b);
// "Band NAME[: DESCRIPTION]" in the language; at most 511 characters.
std::string DonaNomBandaPerMostrar(const DescriptorBanda* banda, int idioma);
// 1 when no band but the one at `excepte` has this name (index text).
int EsNomBandaLliure(const ConjuntBandes& bandes, const std::string& nom, int excepte);
int EsIndexBandaLliure(const ConjuntBandes& bandes, const std::string& index, int excepte);
// The base, or the base with "_N" for the first free N from 2; null after
// message 486 when none below 100000 is free.
std::optional<std::string> DonaNomBandaUnic(const ConjuntBandes& bandes, const std::string& base);
std::optional<std::string> DonaIndexBandaUnic(const ConjuntBandes& bandes, const std::string& base);
// Appends a copy of band `font` held in `fitxer`, named `nom` or by its
// position. 0, or 1 (bad arguments, a used name, out of memory).
int AfegeixCopiaBanda(ConjuntBandes* bandes, const std::optional<std::string>& nom,
                      const std::optional<std::string>& fitxer, size_t font);
// Characters needed to print one value of the band's data type.
inline int DonaAmpladaTextTipusDadaBanda(const DescriptorBanda& banda)
{
    return DonaAmpladaTextTipusDadaBanda(banda.TipusDades);
}
// The index of the band held in that file on that channel, or -1: first the
// absolute paths compared without regard to case, then, when none matched,
// names of the same file.
int CercaBandaPerFitxerICanal(const ConjuntBandes& bandes, const std::string& fitxer, int32_t canal);

