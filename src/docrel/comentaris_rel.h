// Layer-file utilities of the REL metadata: the data-file extension of a
// documentation extension, and the list of polygon files built from an arc
// file ("Ciclat1", "Ciclat2", ... of section OVERVIEW:ASPECTES_TECNICS in the
// arc file's "A.rel", each a path relative to the arc file's folder with the
// extension "pol"; in the old ".dva" documentation before version 4).
#pragma once
#include <string>
#include <string_view>

inline constexpr const char* SECCIO_ASPECTES_TECNICS = "OVERVIEW:ASPECTES_TECNICS";
inline constexpr const char* CLAU_CICLAT = "Ciclat";

// ".vec", ".pnt", ".arc", ".nod", ".pol", ".img", ".jpg", ".png", ".jp2",
// ".j2c", ".sid" or ".gif" for a documentation or data extension (with or
// without the dot, case ignored); "" for any other.
std::string DonaExtensioDadesDeDocumentacio(std::string_view extensio);
// Adds the polygon file to the arc file's list unless it is there already.
// 0, or 1 on failure (message 40 for a failed write).
int AfegeixCiclatArc(const std::string& arc, const std::string& poligon);
// Empties the arc file's list, then adds the polygon file. 0 or 1.
int ReiniciaCiclatsArc(const std::string& arc, const std::string& poligon);
