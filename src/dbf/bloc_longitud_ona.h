// The spectral and radiometric block of a raster band: its wavelength
// interval and peak, radiometric resolution and the coefficients from digital
// numbers to radiance. It lives in the sub-section "<band section>:BAND" of
// the band's REL section; keys equal to the raster's common values (those of
// its ConjuntBandes) are not repeated in every band.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct DescriptorBanda;
struct ConjuntBandes;

struct InfoEspectralBanda {
    double MinimumWavelength = 1e300;
    double MaximumWavelength = 1e300;
    std::string unitatsWavelength = "?";  // at most 65 characters
    double PeakResponse = 1e300;
    uint8_t BitsPerValue = 0;      // 0: not given
    int32_t ToneGradation = -1;    // -1: not given
    double DN2L_ScaleFactorCoefficient = 1e300;
    double DN2L_OffsetCoefficient = 1e300;
    uint8_t CalibRadiom = 3;  // 0 to 3
    double MinL = 1e300;
    double MaxL = 1e300;
    std::string unitatsL = "?";  // at most 65 characters
};

// Bit of the reader's result: a value was refused or memory ran out.
inline constexpr int BLOC_ESPECTRAL_ERRONI = 16;

// A new block with the defaults; none after message 264.
std::optional<InfoEspectralBanda> CreaInfoEspectralBanda();
// Reads the block of the band from the section (the band's section and
// ":BAND") into a new block; a missing section leaves the band's block as it
// was. 0, or 16 (reported; inconsistent values are kept). The messages name
// the band's file, or `fitxer_banda` when given: the file a band without a
// name of its own reads.
int LlegeixInfoEspectralBanda(DescriptorBanda& banda, const std::string& seccio, const std::string& fitxer,
                              const ConjuntBandes& comuns, const std::string* fitxer_banda = nullptr);
// Writes the band's block into the section, or deletes the section when the
// band has none. 0, or 1 when a write failed (all keys are attempted).
int EscriuInfoEspectralBanda(const DescriptorBanda& banda, const std::string& seccio, const std::string& fitxer,
                             const ConjuntBandes& comuns);
// Nothing for no source; else a copy replaces the destination. 0, or 1 after
// message 264 (the destination then empty).
int DuplicaInfoEspectralBanda(std::optional<InfoEspectralBanda>& desti, const std::optional<InfoEspectralBanda>& font);
// 0 both absent or equal (reals within 25 double epsilons), 1 otherwise.
int ComparaInfoEspectralBanda(const InfoEspectralBanda* a, const InfoEspectralBanda* b);
