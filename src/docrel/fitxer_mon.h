// World files: the six-line text file that georeferences a TIFF or JPEG
// image without a REL of its own (cell width, two rotation terms, minus the
// cell height, then X and Y of the centre of the upper-left cell). The
// envelope is that of the cells' outer edges, half a cell outside the
// centres. Names: the image's base name with "TFW" (read also "TIFW") for a
// TIF, "JGW" (read also "JPGW") for a jpg; other images have none. Nothing
// is shown: every failure is a null result.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Sets the pixel defaults (0 to columns, 0 to rows, cells of 1), then reads
// the world file over them: its name, or none when there is none or it does
// not read (what was read before the failing line stays set). A file whose
// first byte is the image format's own (M or I for TIFF, 0xFF for JPEG) is
// an image, and a file with non-zero rotation terms would be read wrongly:
// both are refused, and so are numbers or edges that are not finite.
std::optional<std::string> LlegeixFitxerMon_TFW(const std::string& imatge, int32_t columnes, int32_t files,
                                                double& minim_x, double& maxim_x, double& minim_y,
                                                double& maxim_y, double& costat_x, double* costat_y);
// The world files the reader looks for beside the image, in its order (none
// for an image of no kind that has one).
std::vector<std::string> DonaNomsFitxerMonLlegits(const std::string& imatge);
// The name of the world file the writer below writes for the image: the
// extension given (with or without its point), else the one of the image's
// kind; none when the image's kind has none and none is given.
std::optional<std::string> DonaNomFitxerMonEscrit(const std::string& imatge,
                                                  const std::optional<std::string>& extensio);
// Writes the world file of the image (the extension, with or without its
// point, or the one of the image's kind when none is given) through the
// file-replacement routine: its name, or none (also for cells that are not
// positive, or numbers that are not finite, which would not read back).
std::optional<std::string> EscriuFitxerMon_TFW(const std::string& imatge, const std::optional<std::string>& extensio,
                                               double minim_x, double maxim_y, double costat_x, double costat_y);
// The world file of an image that is channel 0 of a band of a layer with
// metadata, from that band's extent and cell sizes.
std::optional<std::string> EscriuFitxerMonDeCapa(const std::string& imatge,
                                                 const std::optional<std::string>& extensio);
