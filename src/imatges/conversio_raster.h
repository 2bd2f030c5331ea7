// Conversions between the suite's rasters (bands described in a REL, stored
// in raster files) and the common image files, keeping the descriptions in
// step: one band in memory to a GIF; a BMP, GIF or raster (one band with an
// optional palette, or three bands) to a JPEG with its REL, or a GIF or
// raster to a GIF; a JPEG to a BMP, a GIF or a raster of one or three bands.
//
// Every pixel passes through JPEG-library objects driven by the codec
// modules. Every output (image, band files, colour map, REL, world file) is
// written beside its name and takes that name only when the whole
// conversion succeeded: a failure, reported with its message, leaves every
// existing output as it was.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct DescriptorBanda;
struct MetaDadesCapa;

// Flags of ConverteixImatgeAJPEG (ConverteixBandaAGIF takes only
// CONVERSIO_FITXER_MON).
inline constexpr unsigned CONVERSIO_JPEG_OPTIMITZAT = 0x01;
inline constexpr unsigned CONVERSIO_JPEG_PROGRESSIU = 0x02;
inline constexpr unsigned CONVERSIO_JPEG_GRIS = 0x04;
inline constexpr unsigned CONVERSIO_SENSE_REL = 0x08;
inline constexpr unsigned CONVERSIO_FITXER_MON = 0x10;
inline constexpr unsigned CONVERSIO_SENSE_AVIS_BANDA = 0x40;

// Flags of ConverteixJPEGAFormat.
inline constexpr unsigned CONVERSIO_SORTIDA_GRIS = 0x004;
inline constexpr unsigned CONVERSIO_QUANTIFICA = 0x100;
inline constexpr unsigned CONVERSIO_SENSE_SUAVITZAT = 0x200;
inline constexpr unsigned CONVERSIO_QUANTIFICA_UNA_PASSADA = 0x400;

// The band's index text and name become the text, and its channel is set:
// 0, or 1 after message 264.
int PosaNomICanalBanda(DescriptorBanda& banda, int32_t canal, const std::string& text);

// Band `index_banda` of the record, whose cells are `dades` (columns x rows
// bytes, row after row), to a GIF coloured by the palette file or 256 greys,
// NODATA cells transparent. A minimum or maximum counts only when finite and
// not the unset marker (+-1e300). 0 on success (also after message 416 for a
// name that is not a .gif, when nothing is written), 1 after a message.
int ConverteixBandaAGIF(const std::string& nom_gif, const uint8_t* dades, const std::optional<std::string>& paleta,
                        MetaDadesCapa& metadades, size_t index_banda, double minim, double maxim,
                        double factor_densitat, const std::optional<std::string>& extensio_mon, unsigned flags);

// A BMP, GIF or img input to a JPEG with its REL, or (img and gif inputs) to
// a GIF when the output's extension is "gif". For an img input the second
// name is a second band file ("img", then the third name is the third band
// file) or a palette file. 0, or 1 after a message.
int ConverteixImatgeAJPEG(const std::string& sortida, const std::string& entrada,
                          const std::optional<std::string>& segon, const std::optional<std::string>& tercer,
                          double minim, double maxim, int qualitat, double factor_densitat,
                          const std::optional<std::string>& extensio_mon, unsigned flags);

// A JPEG to a BMP, a GIF or a raster ("img") of one band (grey, or colour
// indices with the colour map written to a "p25" or "dbf" palette, or read
// from it with quantisation on) or of three bands (second and third names
// "img"), with its REL. 0, or 1 after a message.
int ConverteixJPEGAFormat(const std::string& jpeg, const std::string& sortida, const std::optional<std::string>& segon,
                          const std::optional<std::string>& tercer, int nombre_colors, unsigned escala_num,
                          unsigned escala_den, unsigned flags);
