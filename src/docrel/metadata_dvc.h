// A layer's metadata record made from its vector documentation, and the
// merging of such a record into a REL that already describes the layer's
// table.
#pragma once
#include <memory>
#include <string>

#include "docrel/docdvc.h"
#include "docrel/metadata.h"

// A new record for the layer of kind letter (T, A, N, P) from the
// documentation: its extent and comments (lines ended by fi_linia). Null
// after message 264.
std::unique_ptr<MetaDadesCapa> CreaMetaDadesDeDocumentacio_DVC(const DocumentacioVector& doc, char tipus,
                                                               const std::string& rel, const std::string& fi_linia);
// Writes the record's version stamp, extent and comment into the REL through
// the INI cache, keeping every other section, and writes the file out.
// 0, or 1 when a key could not be written.
int AfegeixMetaDadesVectorREL(const std::string& rel, const MetaDadesCapa& metadades);
