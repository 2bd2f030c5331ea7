// Multiband rasters: one REL whose bands lie in several files (one .img per
// band, or the channels of one JPEG). Counting their files, keeping or
// removing the bands of one file, building a multiband REL from band files,
// adding files to it, and separating files of it into single-file rasters
// with their own REL files. Records are read with LlegeixMetaDades and
// written with EscriuMetaDades.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imatges/bandes_fitxer.h"
#include "plataforma/finestres.h"

struct ConjuntBandes;
struct MetaDadesCapa;

// Flags of CreaMultibandaDeFitxers with a REL given.
inline constexpr unsigned MULTIBANDA_AFEGEIX = 1;
inline constexpr unsigned MULTIBANDA_SUBSTITUEIX = 2;

// Bands whose file is not exactly the file of an earlier band.
int ComptaFitxersDiferentsBandes(const ConjuntBandes& bandes);
// EliminaBandesDAltresFitxers (imatges/bandes_fitxer.h) keeps the bands of
// one file. This removes the bands held in the file of band i, refreshing
// the layer's common values of those left: 0, or 1 for a bad index.
int EliminaBandesDelFitxerDeBanda(MetaDadesCapa& metadades, size_t i);
// 1 for an img or jpg file; else 0 after message 864 (a REL) or 614.
int ComprovaFitxerPerMultibanda(const std::string& fitxer, const char* titol);
// Appends copies of the source's bands, with free names and index texts; how
// many, also added to *afegides. -1 after message 264.
int AfegeixBandesDeMetaDades(MetaDadesCapa& desti, const MetaDadesCapa& font, const char* titol, int* afegides);
// Adds the bands of the files and writes the raster: 0 (also when nothing
// was added), 1 on failure.
int AfegeixBandesAMultibanda(MetaDadesCapa& metadades, const std::optional<std::string>& rel_multibanda,
                             const std::vector<std::string>& fitxers, int versio, const char* titol);
// The REL's name made into one no file has: folder, base without its last
// letter, four digits, the letter and the extension.
void DonaNomRELUnic(std::string& rel);
// Builds (no REL, or MULTIBANDA_SUBSTITUEIX) or extends (MULTIBANDA_AFEGEIX) a
// multiband REL from the band files: 0 done, 1 failed or refused.
int CreaMultibandaDeFitxers(const std::optional<std::string>& rel_multibanda, const std::vector<std::string>& fitxers,
                            unsigned flags);
// Separates the files of the given bands, each into a REL of its own: 0 done
// or cancelled, 1 failed.
int SeparaMultibandaEnUnibandes(Finestra finestra, MetaDadesCapa& metadades, const std::string& rel_multibanda,
                                const std::vector<size_t>& bandes, int versio, bool interactiu, const char* titol);
// Separates the given band files (all of them when fitxers is none) from the
// multiband REL: 0 or 1.
int EmancipaBandesMultibanda(const std::string& rel_multibanda,
                             const std::optional<std::vector<std::string>>& fitxers);
// The REL of a single-file raster: I.rel, J.rel, 2.rel, C.rel, G.rel, S.rel
// by the extension; "" (no REL) for any other extension or none.
std::string DonaNomRELFitxerBanda(const std::string& fitxer);
// Starts the metadata manager on a REL: 0, or 1 after the warning of
// messages 77 and 518.
int ObreSessioGestorMetaDades(const std::string& rel);
