// The DBF tables of topology files (A.dbf arcs, N.dbf nodes, P.dbf polygons,
// T.dbf points) with their REL descriptions: the field layouts, the arc and
// node table writers, and the removal of all the files of a layer.
#pragma once
#include <cstdint>
#include <string>

#include "dbf/f_dbf.h"
#include "geometry/libtop.h"

// What the polygon table takes of each polygon besides its record.
struct MesuresPoligonTaula {
    uint32_t NVertexs = 0;
    double PerimetreEllipsoidal = 0;
    double AreaEllipsoidal = 0;
};

// Kind 1 the layer's units, 2 the units followed by the superscript two,
// any other empty. 0.
int DonaUnitatsTipusGeoTopo(std::string& text, uint8_t tipus_unitats, const std::string& unitats);
// ID_GRAFIC becomes the graphic identifier; every field named exactly as a
// default field of the geometry and topology types gets that type, its
// treatment, units and show-units flag. 0; 1 when a type cannot be set.
int PosaTipusGeoTopoCampsTopologia(DescriptorTaulaDBF& taula, const std::string& unitats);

// The field layouts (the table's fields replaced); the number of fields.
int DefineixCampsTaulaArcs(DescriptorTaulaDBF& taula, const CapcaleraArc* arcs, const double* longituds_ellipsoidals,
                           uint32_t n_arcs, uint32_t n_nodes, bool ellipsoidal, uint8_t decimals,
                           const std::string& unitats);
int DefineixCampsTaulaNodes(DescriptorTaulaDBF& taula, const CapcaleraNode* nodes, uint32_t n_nodes);
int DefineixCampsTaulaPoligons(DescriptorTaulaDBF& taula, const CapcaleraPoligon* poligons,
                               const MesuresPoligonTaula* mesures, uint32_t n_poligons, int mode_mesures,
                               uint8_t decimals, const std::string& unitats);
int DefineixCampIdGrafic(DescriptorTaulaDBF& taula, uint32_t n_elements);

// LAYERA.dbf with LAYERA.rel, and LAYERN.dbf with LAYERN.rel; each file is
// written whole beside the old one and takes its place. 0; 1 after a message.
int EscriuTaulaArcs(const std::string& capa, const CapcaleraArc* arcs, uint32_t n_arcs, uint32_t n_nodes,
                    const double* longituds_ellipsoidals, bool ellipsoidal, const std::string& unitats);
int EscriuTaulaNodes(const std::string& capa, const CapcaleraNode* nodes, uint32_t n_nodes);

// The geometry, documentation (when writable), table and REL of the layer
// (and, for arcs, of its nodes). Failures are not reported. 0.
int EsborraFitxersCapaArcs(const std::string& nom);
int EsborraFitxersCapaPoligons(const std::string& nom);
int EsborraFitxersCapaPunts(const std::string& nom);
