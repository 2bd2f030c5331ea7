// The datum and ellipsoid parts of a reference-system descriptor, built from
// pardtm.dbf, datum.dbf and ellip.dbf (completed by a layer's REL file), and
// the choice of the datum steps a transformation chain takes from them.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "georef/descriptor_sr.h"

// Clears the record and fills it for the ellipsoid id (none: ellip.ID_ELLIP of
// the REL file, or ellip_alt.ID_ELLIP with flag 0x80). The flags are those of
// the catalogue lookup; the copies' bits 0x01 and 0x02 are added. 0; 1 after
// messages 1584 (9421 naming the id asked for) and 1585 when no source holds
// the ellipsoid, or after message 9420 when its polar semi-axis is not
// positive (record cleared either way).
int CreaDescriptorElipsoide(DescriptorElipsoide& elipsoide, const std::optional<std::string>& id_ellip,
                            const std::optional<std::string>& fitxer_rel, uint32_t indicadors);

// Clears the datum and fills it for id_datum (none: pardtm.ID_DATUM of the
// REL file), building the system's ellipsoid on the way: from the alternative
// id when one is given, and then the datum gets an ellipsoid of its own from
// its group's; else from the group's, shared with the datum. Always 0.
int CreaDescriptorDatum(DescriptorDatum& datum, DescriptorElipsoide& elipsoide_sistema,
                        const std::optional<std::string>& id_datum, const std::optional<std::string>& id_ell_alt,
                        const std::optional<std::string>& fitxer_rel);

// Direction of TriaPasCanviDatum.
inline constexpr int CANVI_DATUM_DIRECTE = 0;
inline constexpr int CANVI_DATUM_INVERS = 1;

// The shift step of one direction: the identity for "WGS 1984", the
// 3-parameter step without rotations and scale, else the 7-parameter step
// (the rotations turned from arc seconds to radians and the scale from ppm to
// a factor, in place). 0.
int TriaPasCanviDatum(ParametresCanviDatum& parametres, const std::string& id_datum, OperacioPas& pas, int sentit);

// An ellipsoid given by a and either b or 1/f completed in place; neither
// gives a sphere (b = a, 1/f = 0).
void CompletaElipsoide(double& a, double& b, double& rf);

// Whether semi-axes a and b make an ellipsoid: both finite and positive.
inline bool SemieixosPositius(double a, double b)
{
    return std::isfinite(a) && a > 0 && std::isfinite(b) && b > 0;
}

// Whether a and 1/f (0: a sphere) make an ellipsoid, its polar semi-axis
// a - a / (1/f) positive (1/f in (0, 1] gives none): 0; 1 after message 9420
// naming it.
int ComprovaSemieixPolar(const std::string& nom, double a, double rf);
