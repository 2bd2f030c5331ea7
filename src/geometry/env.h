// The extent of any layer file; the envelope index of a file list; the
// envelope of selected elements and the rectangle file of an envelope.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/envolupant.h"

// --- Extent of a layer file ----------------------------------------------------------
// REL and map keys go through the INI cache; nothing here is re-entrant.

// By the extension (first three letters, case ignored): vxz the package,
// vxm the map, pnt arc pol nod vec the vector, anything else the raster.
int DonaEnvolupantFitxer(Envolupant& env, const std::string& nom);
// 1 only when a raster other than jpg, png, jp2, j2c and sid has neither a
// metadata REL nor a readable .doc (message 4, the empty envelope); else 0.
int DonaEnvolupantRaster(Envolupant& env, const std::string& nom);
// 1 when the vector has neither a metadata REL nor readable documentation
// (message 4, the empty envelope); else 0.
int DonaEnvolupantVector(Envolupant& env, const std::string& nom);
// The whole view of the map, or what it holds of it widened by its layers.
// Always 0.
int DonaEnvolupantMapa_VXM(Envolupant& env, const std::string& nom);
// Widens the envelope by the extents of the map's raster, RGB raster and
// vector layers (names resolved against the map's folder); a layer without
// extent is left out. A map with both a raster and an RGB raster layer is
// told with the map file's own message, or, for a map taken from a map
// package (de_paquet), with the package's (451, naming the ".vxm").
void AmpliaEnvolupantAmbCapesMapa_VXM(Envolupant& env, const std::string& nom, bool de_paquet = false);
// 0; 1 when the vector has no metadata REL and its documentation cannot be
// read (message 4) or written (message 53). The REL is changed in the INI
// cache only.
int EscriuEnvolupantVector(const Envolupant& env, const std::string& nom);
// Writes the given envelopes (VISTA, VISTA_GENERAL) and the map file out of
// the INI cache. Always 0.
int EscriuEnvolupantsVista_VXM(const Envolupant* actual, const Envolupant* general, const std::string& nom);

// --- Envelope index of a file list ---------------------------------------------------
// LIST with its last character replaced by '{': kind "ENV" 2.0, N envelopes
// sorted by MinY, their running maximum of MaxY, the name length L and N
// names of L bytes (relative to the index's folder where they can be).

inline constexpr uint8_t VERSIO_MAJOR_INDEX_ENVOLUPANTS = 2;
inline constexpr uint8_t VERSIO_MINOR_INDEX_ENVOLUPANTS = 0;
// Up to this many entries a query returns them all.
inline constexpr uint32_t MAX_ENTRADES_SENSE_CERCA = 100;

// Entries by MinY: 1 greater, 0 equal, -1 smaller.
int ComparaMinYEnvolupantAmbNom(const void* a, const void* b);
// "" for an empty name or one that already ends in '{'.
std::string DonaNomIndexEnvolupants(const std::string& llista);
// Gathers every listed file's extent and writes the index (given the list's
// times); the envelopes in index order, with the names as listed in noms.
// None after a message (128, 51, 40, 264), or with no message for a list of
// no names.
std::optional<std::vector<Envolupant>> CreaIndexEnvolupants(const std::string& llista,
                                                            std::vector<std::string>& noms);
// 1 when the index can serve its list (readable, its time within 59 seconds
// of the list's, kind "ENV" 2, N not 0, a set header envelope and every
// record inside the file).
int EsIndexEnvolupantsValid(const std::string& llista);
// 0 with the valid index's header envelope; 1 (envelope untouched) otherwise.
int DonaEnvolupantIndexEnvolupants(Envolupant& env, const std::string& llista);
// From the index, else the union of the listed files' extents. 0 or 1.
int DonaEnvolupantLlistaFitxers(Envolupant& env, const std::string& llista);
// The candidates whose Y range can meet the query (all of them without a
// query or with 100 entries or fewer), names made absolute; none when the
// index does not serve or cannot be read (message 20).
std::optional<std::vector<Envolupant>> ConsultaIndexEnvolupants(const std::string& llista,
                                                                std::vector<std::string>& noms,
                                                                const Envolupant* consulta);
// The query of a valid index, else every entry of a freshly built one.
std::optional<std::vector<Envolupant>> CercaEnvolupantsLlistaFitxers(const std::string& llista,
                                                                    std::vector<std::string>& noms,
                                                                    const Envolupant* consulta);
// 0 when the index was rebuilt, else 1.
int ActualitzaIndexEnvolupants(const std::string& llista);

// --- Selected elements and rectangles ------------------------------------------------

struct SeleccioCondicions;

// The union of the envelopes of the arcs (.arc) or polygons (.pol) whose
// records of the layer's table (NAMEA.rel, NAMEP.rel) meet the selection;
// identifiers beyond the file's elements are skipped, and none left is a
// failure (message 7053). 0, or 1 after a message (the envelope untouched).
int DonaEnvolupantElementsSeleccionats(Envolupant& env, const std::string& nom, SeleccioCondicions& seleccio);
// A text vector file of one closed polygon, the envelope's corners from the
// lower left ("ID 5", five "%f %f" lines, "0 0"; ID "ENV" when none), and
// its .dvc documentation (object type "polygon" when none or empty). 0; 1
// after message 51 (the text file stays when only the documentation fails).
int EscriuEnvolupantComPoligon(const std::string& nom, const Envolupant& env, std::optional<std::string_view> id,
                               std::optional<std::string_view> tipus_objecte, const std::string& sistema,
                               const std::string& unitats);
