// The steps between geodetic and geocentric coordinates on the datum's
// ellipsoid or sphere, the datum shifts to and from WGS 1984 (3 and 7
// parameters, coordinate-frame rotations), the identity and the unit scales.
// Each takes (descriptor, out, in) and returns 0.
#pragma once
#include <cstdint>

#include "georef/descriptor_sr.h"

int32_t PasIdentitat(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);

// (longitude, latitude in radians, height in metres) <-> (X, Y, Z) in metres.
int32_t PasGeodesiquesAGeocentriquesElipsoide(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasGeocentriquesAGeodesiquesElipsoide(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasGeodesiquesAGeocentriquesEsfera(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasGeocentriquesAGeodesiquesEsfera(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);

// Shifts with the datum's ParametresDirectes, or ParametresInversos (Invers).
int32_t PasCanviDatum3Parametres(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasCanviDatum3ParametresInvers(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasCanviDatum7Parametres(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasCanviDatum7ParametresInvers(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);

// All three values times the projection's FactorUnitats, or FactorUnitatsInvers.
int32_t PasEscalaFactorUnitats(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
int32_t PasEscalaFactorUnitatsInvers(const DescriptorSistemaReferencia& d, double* sortida, double* entrada);
