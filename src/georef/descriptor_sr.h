// The in-memory descriptor of a reference system: identity, projection with
// its parameter values and precomputed constants, datum and ellipsoid. Value
// types; the catalogue builders fill them, the projections and datum steps
// read them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbf/envolupant.h"

struct DescriptorSistemaReferencia;
struct DescriptorProjeccio;

// A step of a transformation chain: (descriptor that holds it, out, in), three
// doubles each. An inverse projection may leave the point less its false
// origin in in[0], in[1]. Results are 0 or a positive failure count.
using OperacioPas = int32_t (*)(const DescriptorSistemaReferencia& descriptor, double* sortida, double* entrada);
using OperacioInicialitzaProjeccio = int32_t (*)(DescriptorSistemaReferencia& descriptor);
using OperacioDescriuProjeccio = std::string (*)(const DescriptorProjeccio& projeccio);
using OperacioNombreParametresProjeccio = int32_t (*)();
// Name of parameter i and its default through defecte; nullptr (nothing
// stored) for an index out of the list.
using OperacioParametreProjeccio = const char* (*)(double* defecte, int32_t i);

// Propietats of a projection: three 2-bit codes (3 yes, 2 approximately, 1
// in some areas or directions, 0 no) and two flags, from prj.dbf.
inline constexpr unsigned DESPLACAMENT_PROPIETAT_EQUIVALENT = 0;  // EQUIVALENT, equal-area
inline constexpr unsigned DESPLACAMENT_PROPIETAT_EQUIDISTANT = 2;  // EQUIDISTAN
inline constexpr unsigned DESPLACAMENT_PROPIETAT_CONFORME = 4;  // CONFORME
inline constexpr uint32_t MASCARA_CODI_PROPIETAT = 0x3;
inline constexpr uint32_t PROPIETAT_ESFERICA = 0x4000;    // implemented for the sphere
inline constexpr uint32_t PROPIETAT_ELLIPSOIDAL = 0x8000;  // implemented for the ellipsoid

// The code of one property held in Propietats.
inline uint32_t DonaCodiPropietat(uint32_t propietats, unsigned desplacament)
{
    return (propietats >> desplacament) & MASCARA_CODI_PROPIETAT;
}
// The code a property column gives: "3", "2" and "1" themselves, else 0.
inline uint32_t CodiPropietatDeColumna(const std::string& valor)
{
    return valor == "3" ? 3 : valor == "2" ? 2 : valor == "1" ? 1 : 0;
}

// Longest texts of the fixed fields.
inline constexpr size_t MAX_ID_CATALEG_SR = 40;  // ID_GEODES, ID_PRJ, ID_PARPRJ, ID_ELLIP, ID_DATUM, ID_GRUP
inline constexpr size_t MAX_ID_VALPRJ = 82;
inline constexpr size_t MAX_UNITATS_DESCRIPTOR_SR = 65;

struct ParametreProjeccio {
    std::string ID_PARPRJ;
    std::optional<std::string> DESCPARPRJ;
    int16_t STB_DESCPARPRJ = -1;
    std::string UNITATS;
    std::optional<std::string> N_ISO19115;
    double Valor = 0;  // catalogue units until the initialisation, then radians for angles
};

struct DescriptorElipsoide {
    std::string ID_ELLIP;
    std::optional<std::string> DESC_ELLIP;
    int16_t STB_DESC_ELLIP = 0;
    double SMAJORAXIS = 0;  // a
    double RECFLATT = 0;    // 1/f; exactly 0 for a sphere
    double SemieixMenor = 0;
    double Aplanament = 0;
    double Excentricitat = 0;
    double Excentricitat2 = 0;
    double Excentricitat4 = 0;
    double Excentricitat6 = 0;
    double Excentricitat8 = 0;
    double SegonaExcentricitat2 = 0;
    std::optional<std::string> SRC;
};

// One direction of a datum shift: arc seconds and ppm as read, radians and a
// factor once its step is chosen.
struct ParametresCanviDatum {
    double DELTA_X = 0;
    double DELTA_Y = 0;
    double DELTA_Z = 0;
    double OMEGA = 0;
    double FI = 0;
    double KAPPA = 0;
    double ESCALAT = 0;
    double S_DELTA_X = 1e300;
    double S_DELTA_Y = 1e300;
    double S_DELTA_Z = 1e300;
};

struct DescriptorDatum {
    std::string ID_DATUM;
    std::string ID_GRUP;
    std::optional<std::string> DESC_DATUM;
    int16_t STB_DESC_DATUM = 0;
    std::optional<std::string> LLOCS;
    int16_t STB_LLOCS = 0;
    ParametresCanviDatum ParametresDirectes;
    ParametresCanviDatum ParametresInversos;
    OperacioPas PasCanviDatum = nullptr;
    OperacioPas PasCanviDatumInvers = nullptr;
    OperacioPas PasGeodesiquesAGeocentriques = nullptr;
    OperacioPas PasGeocentriquesAGeodesiques = nullptr;
    // The datum's own ellipsoid when the system names an alternative one;
    // empty when the datum works on the system's ellipsoid (see ElipsoideDatum).
    std::optional<DescriptorElipsoide> Elipsoide;
    uint32_t N_SAT = 0;
    std::optional<std::string> SRC;
};

struct DescriptorProjeccio {
    std::string ID_PRJ;
    std::optional<std::string> DESC_PRJ;
    int16_t STB_DESC_PRJ = 0;
    std::string ID_VALPRJ;
    std::optional<std::string> descriptor;
    int16_t STB_descriptor = 0;
    std::string UnitatsSistema;
    std::string UnitatsProjeccio;
    std::optional<std::string> SRC;
    uint32_t Propietats = 0;
    uint32_t NombreParametres = 0;
    std::vector<ParametreProjeccio> Parametres;
    int32_t NombreConstants = 0;
    std::vector<double> Constants;
    Envolupant AmbitProjeccio;  // radians; empty when none was given
    OperacioInicialitzaProjeccio InicialitzaProjeccio = nullptr;
    OperacioPas ProjeccioInversa = nullptr;
    OperacioPas ProjeccioDirecta = nullptr;
    OperacioPas PasUnitatsAMetres = nullptr;
    OperacioPas PasMetresAUnitats = nullptr;
    double FactorUnitats = 1;
    double FactorUnitatsInvers = 1;
    OperacioDescriuProjeccio DescriuProjeccio = nullptr;
    // The parameter whose value gives no projection, when the initialisation
    // refused it: the chain names it to the user.
    std::string ParametreRefusat;
};

struct DescriptorSistemaReferencia {
    std::string ID_GEODES;
    std::optional<std::string> DESCGEODES;
    int16_t STB_DESCGEODES = 0;
    DescriptorProjeccio Projeccio;
    DescriptorDatum Datum;
    DescriptorElipsoide Elipsoide;
};

// The ellipsoid the datum steps work on: the datum's own, else the system's.
inline const DescriptorElipsoide& ElipsoideDatum(const DescriptorSistemaReferencia& d)
{
    return d.Datum.Elipsoide ? *d.Datum.Elipsoide : d.Elipsoide;
}
