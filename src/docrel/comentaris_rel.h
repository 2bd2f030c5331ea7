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

// --- Numbered comment keys ---------------------------------------------------
// Free comments of a layer: one text per language slot, held as lines each
// followed by CR LF, stored as the keys "comment" + slot suffix + 1, 2, ...
// of OVERVIEW:ASPECTES_TECNICS, one line per key.

#include <array>
#include <cstddef>

#include "dbf/seccions_rel.h"

struct MetaDadesCapa;
inline constexpr const char* CLAU_COMENTARI = "comment";
using TextosComentaris = std::array<std::string, NOMBRE_IDIOMES_METADADES>;

// Appends the text without its trailing CR and LF characters, then the
// separator, to the slot's text. 0 (a null text appends the separator alone).
int AfegeixACadenaCreixent(TextosComentaris& textos, const std::string* text, std::string_view separador,
                           size_t slot);
// Reads comment<suffix>1, 2, ... into the slot (emptied first), each line
// followed by the separator, up to the first missing key. The number of
// lines read.
int LlegeixComentarisNumerats(TextosComentaris& textos, const std::string& seccio, const std::string& rel,
                              std::string_view separador, std::string_view sufix, size_t slot);
// The comments of every used language slot. Flags: SUFIX_PRIMER_IDIOMA. 0.
int LlegeixComentarisAspectesTecnics(MetaDadesCapa& metadades, const std::string& rel, unsigned flags);
// Writes the slot's text as numbered keys: a line ends at its first CR or LF
// (CR LF is one end); a line of 1023 characters or more is written as its
// first 1020 and "...". The lines written plus 1, 0 when there is nothing to
// write, -1 after message 40.
int EscriuComentarisNumerats(const TextosComentaris& textos, const std::string& seccio, const std::string& rel,
                             std::string_view sufix, size_t slot);
// Deletes every comment key of the section (unsuffixed and the four
// suffixes), then writes the comments of every used language slot. 0, or 1
// on a write failure.
int EscriuComentarisAspectesTecnics(const MetaDadesCapa& metadades, const std::string& rel, unsigned flags);

// --- Comments of old documentation, accuracy measures, layer utilities -------

struct ArbreQualitat;

// Splits the comment lines of an old documentation file ("comment     : "
// lines): ordinary lines go, each followed by the separator, to the first
// comment slot; "Command <date> :" and "   -> <command>" pairs become lineage
// process steps (the party is organisme, role 6, when given), and the lines
// that name the topology tolerances a program used give that step its
// tolerances. tolerancia -1: none (the record's comments and steps are then
// kept and no tolerance is read). 0.
int LlegeixComentarisDocumentacio(MetaDadesCapa& metadades, const std::string& comentaris, double tolerancia,
                                  std::string_view separador, const char* organisme);
// Adds the value as the positional-accuracy RMS measure when it reads as a
// real of at least 0 (it must begin with a digit, '.', a blank or '+');
// otherwise nothing. 0, or 1 after message 264.
int AfegeixExactitudPosicional(ArbreQualitat& arbre, const std::string& valor, const std::string& unitats);
// The same as an attribute-accuracy (quantitative data) measure.
int AfegeixExactitudValors(ArbreQualitat& arbre, const std::string& valor, const std::string& unitats);
// 1 when the polygon layer's polygons (all but the outer one) have 4 in
// N_VERTEXS and at most 1 in N_POLIG and its header says so, else 0.
int SonPoligonsDeQuatreVertexs(const MetaDadesCapa& metadades, const std::string& poligons);
// Reads the source's metadata and writes them for the destination (in the
// form of the source's REL unless flags hold 4 or 8). The reader's result.
int32_t CopiaMetaDadesREL(const std::string& desti, const std::string& font, unsigned flags);
