// Copies, comparisons and frees of the reference-system descriptor and its
// parts. Copies are deep (the descriptor's records have value semantics); a
// datum's ellipsoid stays shared with its system's, or owned, as in the
// source. Comparisons give 0 when equal and 1 at the first difference, reals
// within 25 double epsilons relative to the smaller one.
#pragma once
#include <memory>

#include "georef/descriptor_sr.h"

// 0; 1 after message 264 when memory runs out (the destination is then left
// empty, never sharing the source's parts).
int CopiaParametreProjeccio(ParametreProjeccio& desti, const ParametreProjeccio& font);
int CopiaDescriptorProjeccio(DescriptorProjeccio& desti, const DescriptorProjeccio& font);
int CopiaDescriptorElipsoide(DescriptorElipsoide& desti, const DescriptorElipsoide& font);
// The system ellipsoids of both sides: a datum sharing its system's ellipsoid
// shares the destination system's in the copy.
int CopiaDescriptorDatum(DescriptorDatum& desti, DescriptorElipsoide& elipsoide_desti, const DescriptorDatum& font,
                         const DescriptorElipsoide& elipsoide_font);
int CopiaDescriptorSistemaReferencia(DescriptorSistemaReferencia& desti, const DescriptorSistemaReferencia& font);

// Two absent records are equal, an absent and a present one differ.
int ComparaParametresProjeccio(const ParametreProjeccio* a, const ParametreProjeccio* b);
int ComparaDescriptorsProjeccio(const DescriptorProjeccio* a, const DescriptorProjeccio* b);
int ComparaDescriptorsElipsoide(const DescriptorElipsoide* a, const DescriptorElipsoide* b);
int ComparaParametresCanviDatum(const ParametresCanviDatum* a, const ParametresCanviDatum* b);
// A datum that shares its system's ellipsoid is compared with that one, when
// given (else as an absent ellipsoid).
int ComparaDescriptorsDatum(const DescriptorDatum* a, const DescriptorDatum* b,
                            const DescriptorElipsoide* elipsoide_sistema_a = nullptr,
                            const DescriptorElipsoide* elipsoide_sistema_b = nullptr);
int ComparaDescriptorsSistemaReferencia(const DescriptorSistemaReferencia* a, const DescriptorSistemaReferencia* b);

// The owned parts released; the record stays, cleared of them.
void AlliberaParametreProjeccio(ParametreProjeccio& parametre);
void AlliberaDescriptorProjeccio(DescriptorProjeccio& projeccio);
void AlliberaDescriptorElipsoide(DescriptorElipsoide& elipsoide);
// The datum's own ellipsoid too, never the system's.
void AlliberaDescriptorDatum(DescriptorDatum& datum, const DescriptorElipsoide& elipsoide_sistema);
// The whole descriptor; none is accepted.
void AlliberaDescriptorSistemaReferencia(std::unique_ptr<DescriptorSistemaReferencia>& descriptor);
