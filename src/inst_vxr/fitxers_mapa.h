// Map files (".vxm") through the INI access: a copy in another folder with
// every path key still naming the same files, the field-index keys of a
// vector layer renumbered for another attribute table, new maps of one
// raster or one RGB raster, and one path key of a layer or field section.
#pragma once
#include <optional>
#include <string>

struct Envolupant;

int CopiaMapaIReubicaCamins(const std::string& mapa_nou, const std::string& mapa_vell);
int ReubicaCaminsMapa(const std::string& mapa_nou, const std::string& mapa_vell);
int ReubicaCaminsSeccioMapa(const std::string& seccio, const std::string& mapa_nou, const std::string& mapa_vell);
int ReubicaCamiClau(const std::string& seccio, const char* prefix, const std::string& clau, bool automatic,
                    const std::string& mapa_nou, const std::string& mapa_vell);

// 0 done or nothing to do; 1 when a table cannot be opened.
int RenumeraCampsClausCapaVector(const std::string& seccio, const std::string& mapa, const std::string& capa_nova,
                                 const std::string& capa_vella);

int EscriuMapaRaster(const std::string& mapa, const std::string& raster, const std::string* paleta,
                     const std::string& titol, const Envolupant& envolupant);
int EscriuMapaRasterRGB(const std::string& mapa, const std::string& vermell, const std::string& verd,
                        const std::string& blau, const std::string& titol, const Envolupant& envolupant);
// 0, or 1 when the raster has no REL or, asked for a palette, no band name.
int DonaPaletaITitolRaster(std::string* paleta, std::string* titol, const std::string& raster);

// 0 found or empty, 1 missing.
int LlegeixClauAmbAlternatives(std::string& valor, const std::string& seccio, const std::string* camp,
                               const char* prefix, const std::string& clau, bool clau_sola, bool mante_automatic,
                               const std::string& fitxer);
int EscriuCamiClauSeccio(const std::string& valor, const std::string& seccio, const std::string* camp,
                         const char* prefix, const std::string& clau, bool mante_automatic,
                         const std::string& fitxer);
