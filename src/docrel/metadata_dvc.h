// The merging of a record made from a layer's vector documentation
// (CreaMetaDadesDeDocumentacio_DVC) into a REL that already describes the
// layer's table.
#pragma once
#include <memory>
#include <string>

#include "docrel/docdvc.h"
#include "docrel/md_de_doc.h"
#include "docrel/metadata.h"

// Writes the record's version stamp, extent and comment into the REL through
// the INI cache, keeping every other section, and writes the file out.
// 0, or 1 when a key could not be written.
int AfegeixMetaDadesVectorREL(const std::string& rel, const MetaDadesCapa& metadades);
