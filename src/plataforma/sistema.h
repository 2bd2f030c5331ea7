// The root of the system the program sees ($ORVALIS_SISTEMA) and its settings.
#pragma once
#include <string>

// Sections and keys of sistema.ini (see the top of sistema.cpp).
inline constexpr const char* SECCIO_SISTEMA_UNITATS = "Unitats";    // keys "A".."Z": Linux folders
inline constexpr const char* SECCIO_SISTEMA_CARPETES = "Carpetes";  // special folders, Windows form
inline constexpr const char* CLAU_CARPETA_WINDOWS = "Windows";
inline constexpr const char* CLAU_CARPETA_SISTEMA = "Sistema";
inline constexpr const char* CLAU_PROGRAMES_TOTS_USUARIS = "ProgramesTotsUsuaris";
inline constexpr const char* CLAU_ESCRIPTORI_TOTS_USUARIS = "EscriptoriTotsUsuaris";
inline constexpr const char* CLAU_PROGRAMES_USUARI = "ProgramesUsuari";
inline constexpr const char* CLAU_ESCRIPTORI_USUARI = "EscriptoriUsuari";
inline constexpr const char* SECCIO_SISTEMA_WINDOWS = "Windows";  // the version the probes answer
inline constexpr const char* CLAU_VERSIO_MAJOR = "VersioMajor";
inline constexpr const char* CLAU_VERSIO_MENOR = "VersioMenor";
inline constexpr const char* CLAU_VERSIO_COMPILACIO = "VersioCompilacio";
inline constexpr const char* CLAU_ID_PLATAFORMA = "IdPlataforma";
inline constexpr const char* CLAU_SERVICE_PACK = "ServicePack";
inline constexpr const char* SECCIO_SISTEMA_PANTALLA = "Pantalla";  // the display the probes answer
inline constexpr const char* CLAU_BITS_PER_PIXEL = "BitsPerPixel";
inline constexpr const char* CLAU_PLANS = "Plans";

// Linux path of the system root, made (with sistema.ini and the folders
// below) on first use. A root another user owns or can write (CarpetaAliena)
// ends the run with its message, before anything is made.
const std::string& DonaArrelSistema();
// A run that only reads (a tool) takes sistema.ini when the root has one and
// the defaults in memory otherwise, and makes nothing: no root, no
// sistema.ini, no folders. Set before the first use of the system.
void PosaSistemaNomesLectura(bool nomes_lectura);
// The root held open since DonaArrelSistema made it: what the run writes in
// it goes there by this descriptor, whatever its name leads to meanwhile.
// -1 before (it makes nothing).
int DonaDescriptorArrelSistema();

// A value of sistema.ini ("" section/key missing gives the default).
// Section and key are found without regard to case; the value comes in 1252.
std::string LlegeixValorSistema(const std::string& seccio, const std::string& clau,
                                const std::string& defecte);

// Linux path of the process's private temporary folder, made on first use and
// removed when the process ends ("" when it cannot be made).
const std::string& DonaDirectoriTemporalPrivat();
// The same once made, without making it ("" before).
const std::string& DonaDirectoriTemporalPrivatFet();
// Removes it now, before the end of the process (the next call of
// DonaDirectoriTemporalPrivat makes a new one).
void EsborraDirectoriTemporalPrivat();

// Linux folder of a drive ('A'-'Z', either case) as sistema.ini maps it, and
// the same with its links resolved; "" for a drive that is not mapped.
std::string DonaCarpetaUnitat(char unitat);
std::string DonaCarpetaRealUnitat(char unitat);
// Linux folder that holds the UNC shares (unc/SERVER/SHARE under the root).
std::string DonaCarpetaUNC();
std::string DonaCarpetaRealUNC();

// Forgets everything cached (the root, the settings, the drive map, the current
// folders): tests call it after pointing ORVALIS_SISTEMA elsewhere.
void ReiniciaSistema();
