// A layer's metadata record built from its old documentation: one raster
// documentation record per band, or the one vector documentation record; the
// reference system of a vector record; the texts that mean "unknown".
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docrel/docdvc.h"

struct MetaDadesCapa;

// Option bit 0 of both builders: the layer part only (no bands filled; for a
// vector file, no band set).
inline constexpr unsigned MD_DE_DOC_NOMES_CAPA = 1;

// 1 for "unknown", "desconegut", "desconeguda", "desconegudes" or
// "unspecified" (case ignored), else 0.
int EsTextDesconegut(std::string_view text);
// A raster record (objects I) from the documentation of its n bands (in band
// order) and the band files. Comment lines are ended by separador; organisme
// is the processor of the steps rebuilt from the comments (may be null).
// Null for no band or after message 264.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio_DOC(const std::vector<const DocumentacioRaster*>& docs,
                                                               const std::vector<std::string>& fitxers,
                                                               std::string_view separador, const char* organisme,
                                                               unsigned opcions);
// A vector record of kind T, A, N, P or V (I is refused after message 508)
// from the documentation and the layer's data file. Null on failure.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio_DVC(const DocumentacioVector& doc, char tipus,
                                                               const std::string& fitxer, std::string_view separador,
                                                               const char* organisme = nullptr,
                                                               unsigned opcions = 0);
// The horizontal and vertical reference systems of the record from the
// documentation's reference system, units, resolution and positional error.
void PosaSistemaReferenciaDeDocumentacio_DVC(const DocumentacioVector& doc, MetaDadesCapa& metadades);
