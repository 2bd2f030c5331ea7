// The old documentation records of a layer built from its metadata record:
// one raster documentation record per band, or the one vector documentation
// record, so that the documentation files agree with the metadata.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "docrel/docdvc.h"
#include "docrel/metadata_rel.h"

struct MetaDadesCapa;
struct Llinatge;

// The records of the layer file's documentation: raster records for objects
// I, else the vector record. Null on failure.
std::unique_ptr<DocumentacioMetaDades> CreaDocumentacioDeMetaDades(const MetaDadesCapa& metadades,
                                                                   const std::string& fitxer);
// One record per band (one when the record has no band set); empty after
// message 264.
std::vector<std::unique_ptr<DocumentacioRaster>> CreaDocumentacio_DOCDeMetaDades(const MetaDadesCapa& metadades,
                                                                                 const std::string& fitxer);
// fitxer: the layer's REL name (its fifth character from the end is the kind
// suffix). Null after message 10 for a name of 5 characters or fewer.
std::unique_ptr<DocumentacioVector> CreaDocumentacio_DVCDeMetaDades(const MetaDadesCapa& metadades,
                                                                    const std::string& fitxer);
// The "ref. units" text of the layer (at most 65 characters).
std::string DonaUnitatsDocumentacio(const MetaDadesCapa& metadades, const std::string& fitxer);
// Appends the comment text's lines, then for the lineage's steps from the
// first dated one: their tolerance lines and their "Command" pair. 0, or 1
// after message 264.
int AfegeixComentarisDeMetaDades(std::string& comentaris, const std::string* comentari, const Llinatge* llinatge);
void AlliberaDocumentacioDeMetaDades(std::unique_ptr<DocumentacioMetaDades>& documentacio);
