// Building the descriptor of a reference system from the catalogue,
// optionally completed by a layer's REL file that describes a system of its
// own: identity, units, the projection with its parameter values (the
// projection's defaults, then VALOR_DEF of parprj.dbf, then the system's
// values of valprj.ini or the REL file), the datum and the ellipsoid; the
// projection is initialised once at the end.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dbf/envolupant.h"
#include "georef/descriptor_sr.h"

// The descriptor of the system id (none: geodes.ID_GEODES of the REL file),
// the area (radians) handed to the projection as AmbitProjeccio. None when no
// catalogue or REL file is there or the system has no projection; with
// informa 0 these two are not told. A projection that the registry does not
// know, or that refuses the figure of the Earth, leaves a descriptor without
// projection steps.
std::unique_ptr<DescriptorSistemaReferencia> CreaDescriptorSistemaReferencia(const std::optional<std::string>& id,
                                                                             const Envolupant* ambit,
                                                                             const std::optional<std::string>& fitxer_rel,
                                                                             int informa);

// Clears the projection and fills it for id_prj with the parameter values of
// the valprj.ini section id_valprj (none: valprj.Parameter0_ID_VALPRJ of the
// REL file) and the system's units. 0; 1 after message 1582 when id_prj is
// none, blank or unknown to the registry (the name is kept, nothing else).
int CreaDescriptorProjeccio(DescriptorProjeccio& projeccio, const std::optional<std::string>& id_prj,
                            const std::optional<std::string>& id_valprj, const std::optional<std::string>& fitxer_rel,
                            const std::optional<std::string>& unitats_sistema);

// The value of a parameter from its text: UTM's "hemisphere" N 0, S 1, "auto"
// minus infinity; UTM's "zone" "auto" or a number in (0, 60]; any other a
// number read from the start. 0 with the value; 1 (message 8042 for the two
// of UTM) leaving it.
int LlegeixValorParametreProjeccio(double& valor, const std::string& text, const std::string& projeccio,
                                   const std::string& parametre);

// 1 when x >= 0, else -1.
int32_t DonaSigne(double x);
