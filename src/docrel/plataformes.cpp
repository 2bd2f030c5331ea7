/*
 * Keeps the catalogue of platforms, sensors and scene types, and the block of a layer's metadata
 * that says which platform and instrument captured it. A layer's block is created with the names
 * of the unknown rows, filled from the REL file by the reader, and written back by a writer that
 * also removes keys and sub-sections that no longer apply. The position and the principal point
 * each carry a horizontal system, stored apart only when it differs from the layer's own. Names
 * may be STB# references, which are resolved when a name is asked for, not when it is read.
 * InicialitzaPlataformesISensors has to run before blocks are created, because it converts the
 * table names to the program's character set.
 */
#include "docrel/plataformes.h"

#include "docrel/metadata_rel.h"

#include <new>

#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/cataleg_sr.h"
#include "georef/unitats_sr.h"

// The reader compares the codes "F", "E", "C" and "1" to "4" as literals in its row-number rules,
// so a code changed here has to be changed there too.
const std::array<TipusEscenaPlataforma, NOMBRE_TIPUS_ESCENA> TipusEscenes{{
    {"", msg::Escena_desconeguda},
    {"F", msg::Escena_sencera},
    {"E", msg::Escena_sencera_flotant},
    {"1", msg::Quadrant_estandard_1},
    {"2", msg::Quadrant_estandard_2},
    {"3", msg::Quadrant_estandard_3},
    {"4", msg::Quadrant_estandard_4},
    {"Q", msg::Quadrant_flotant},
    {"O", msg::Microescena},
    {"W", msg::Finestra_escena},
    {"C", msg::Escenes_consecutives},
}};

namespace {

// The full names are the published long names of the platforms and
// instruments; generic rows are catalogue references.
std::array<FilaSensor, NOMBRE_SENSORS> TaulaSensorsInicial() {
    // The position of a row is its identity: TaulaPlataformesInicial lists sensors by index into
    // this array, counted from 0. Inserting or removing a row anywhere but at the end shifts the
    // later indices and silently gives platforms the wrong instruments.
    return {{
        {"STB#Sen_Desconegut", "STB#T_Desconegut"},
        {"STB#Sen_CambraMetricaDesc", "CMA"},
        {"Zeiss RMK TOP 15 Aerial Survey Camera", "Zeiss RMK Top 15"},
        {"Wild RC30 Aerial Camera System", "Wild RC-30"},
        {"STB#Sen_CambraMetricaDigital", "CMD"},
        {"STB#Sen_MultiHiperspectral", "XS"},
        {"STB#Sen_Pancromatic", "P"},
        {"Airborne Hyperspectral Scanner", "AHS"},
        {"Airborne Laser Terrain Mapper 2025", "ALTM 2025"},
        {"Airborne Multispectral Digital Camera", "AMDC"},
        {"Airborne Thematic Mapper Daedalus 1268", "ATM-Daedalus-1268"},
        {"Airborne Visible/Infrared Imaging Spectrometer", "AVIRIS"},
        {"Compact Airborne Spectrographic Imager", "CASI"},
        {"Digital Airborne Imaging Spectrometer", "DAIS"},
        {"High Resolution Imaging Spectrometer", "HIRIS"},
        {"Hyperspectral Mapper", "HyMap"},
        {"Light Detection and Ranging", "LIDAR"},
        {"174-K Ultraviolet Spectrometer", "174-K"},
        {"Advanced Along-Track Scanning Radiometer", "AATSR"},
        {"Active Cavity Radiometer Irradiance Monitor", "ACRIM"},
        {"Atmospheric Infrared Sounder", "AIRS"},
        {"Advanced Land Imager", "ALI"},
        {"Radar Altimeter", "ALT"},
        {"Active Microwave Instrument", "AMI"},
        {"Active Microwave Instrument - SAR Image Mode", "AMI-SAR-I"},
        {"Active Microwave Instrument - SAR Wave Mode", "AMI-SAR-W"},
        {"Advanced Microwave Scanning Radiometer", "AMSR"},
        {"Advanced Microwave Scanning Radiometer for EOS", "AMSR-E"},
        {"Advanced Microwave Sounding Unit", "AMSU"},
        {"Advanced Microwave Sounding Unit-A", "AMSU-A"},
        {"Advanced Microwave Sounding Unit-B", "AMSU-B"},
        {"Argos Data Collection and Location System", "ARGOS"},
        {"Advanced Synthetic Aperture Radar", "ASAR"},
        {"Advanced Scatterometer", "ASCAT"},
        {"Advanced Spaceborne Thermal Emission and Reflection Radiometer", "ASTER"},
        {"ASTR-M Radiometer", "ASTR-M"},
        {"Along-Track Scanning Radiometer", "ATSR"},
        {"Along-Track Scanning Radiometer 2", "ATSR-2"},
        {"Advanced Very High Resolution Radiometer", "AVHRR"},
        {"Advanced Very High Resolution Radiometer/2", "AVHRR-2"},
        {"Advanced Very High Resolution Radiometer/3", "AVHRR-3"},
        {"Advanced Visible and Near Infrared Radiometer", "AVNIR"},
        {"Balkan-2 Lidar", "Balkan-2"},
        {"Onboard Radio Complex", "BRK"},
        {"Scanning Television Radiometer", "BTVK"},
        {"Backscatter Ultraviolet Spectrometer 4", "BUFS-4"},
        {"Clouds and the Earth's Radiant Energy System", "CERES"},
        {"Cryogenic Infrared Spectrometers and Telescopes for the Atmosphere", "CRISTA"},
        {"Data Collection System", "DCS"},
        {"Delta-2 Microwave Radiometer", "DELTA-2"},
        {"Doppler Orbitography and Radiopositioning Integrated by Satellite", "DORIS"},
        {"DORIS Next Generation", "DORIS-NG"},
        {"Data Relay Transponder - Search and Rescue", "DRT-S&R"},
        {"Earth Observing Scanning Polarimeter", "EOSP"},
        {"Earth Radiation Budget Experiment", "ERBE"},
        {"Enhanced Thematic Mapper Plus", "ETM+"},
        {"Geoscience Laser Altimeter System", "GLAS"},
        {"Global Imager", "GLI"},
        {"Global Ozone Monitoring Experiment", "GOME"},
        {"Global Ozone Monitoring by Occultation of Stars", "GOMOS"},
        {"Humidity Sounder for Brazil", "HSB"},
        {"High Resolution Infrared Radiation Sounder/2", "HIRS/2"},
        {"High Resolution Infrared Radiation Sounder/3", "HIRS/3"},
        {"High Resolution Panchromatic Camera", "HR PAN"},
        {"High Resolution Geometric", "HRG"},
        {"High Resolution Stereoscopic", "HRS"},
        {"High Resolution Visible", "HRV"},
        {"High Resolution Visible - Panchromatic", "HRV-P"},
        {"High Resolution Visible - Multispectral", "HRV-XS"},
        {"High Resolution Visible and Infrared", "HRVIR"},
        {"Hyperion Hyperspectral Imager", "Hyperion"},
        {"Improved Limb Atmospheric Spectrometer", "ILAS"},
        {"Improved Limb Atmospheric Spectrometer-II", "ILAS-II"},
        {"Interferometric Monitor for Greenhouse Gases", "IMG"},
        {"Imager", "IMAGER"},
        {"Ionospheric Sounding Package", "ISP"},
        {"KFA-1000 Photographic Camera", "KFA-1000"},
        {"KFA-200 Photographic Camera", "KFA-200"},
        {"KFA-3000 Photographic Camera", "KFA-3000"},
        {"KGI-4 Ion Spectrometer", "KGI-4"},
        {"Klimat Infrared Radiometer", "Klimat"},
        {"Klimat-2 Infrared Radiometer", "Klimat-2"},
        {"Kondor-2 Radiometer", "KONDOR-2"},
        {"KVR-1000 Panoramic Camera", "KVR-1000"},
        {"LATI Radiometer", "LATI"},
        {"Linear Etalon Imaging Spectral Array", "LEISA"},
        {"Lightning Imaging Sensor", "LIS"},
        {"Linear Imaging Self-Scanning Sensor I", "LISS I"},
        {"Linear Imaging Self-Scanning Sensor II", "LISS II"},
        {"Linear Imaging Self-Scanning Sensor III", "LISS III"},
        {"Linear Imaging Self-Scanning Sensor IV", "LISS IV"},
        {"Laser Retro-Reflector", "LRR"},
        {"MODIS/ASTER Airborne Simulator", "MASTER"},
        {"Medium Resolution Imaging Spectrometer", "MERIS"},
        {"Multispectral Electronic Self-Scanning Radiometer", "MESSR"},
        {"Microwave Humidity Sounder", "MHS"},
        {"Multifrequency Imaging Microwave Radiometer", "MIMR"},
        {"Michelson Interferometer for Passive Atmospheric Sounding", "MIPAS"},
        {"Multi-angle Imaging SpectroRadiometer", "MISR"},
        {"MIVZA Microwave Radiometer", "MIVZA"},
        {"MIVZA-M Microwave Radiometer", "MIVZA-M"},
        {"MK-4 Multispectral Camera", "MK-4"},
        {"MK-4M Multispectral Camera", "MK-4M"},
        {"Moderate Resolution Imaging Spectroradiometer", "MODIS"},
        {"Measurements of Pollution in the Troposphere", "MOPITT"},
        {"Modular Optoelectronic Scanner", "MOS"},
        {"MR-2000 Radiometer", "MR-2000"},
        {"MR-2000M Radiometer", "MR-2000M"},
        {"MR-900 Radiometer", "MR-900"},
        {"MR-900B Radiometer", "MR-900B"},
        {"Microwave Scanning Radiometer", "MSR"},
        {"Multispectral Scanner", "MSS"},
        {"Microwave Sounding Unit", "MSU"},
        {"Multispectral Scanning Unit E", "MSU-E"},
        {"Multispectral Scanning Unit E1", "MSU-E1"},
        {"Multispectral Scanning Unit E2", "MSU-E2"},
        {"Multispectral Scanning Unit S", "MSU-S"},
        {"Multispectral Scanning Unit SK", "MSU-SK"},
        {"Multispectral Scanning Unit V", "MSU-V"},
        {"MTZA Microwave Radiometer", "MTZA"},
        {"Meteosat Visible and Infrared Imager", "MVIRI"},
        {"Microwave Radiometer", "MWR"},
        {"MZOAS Ozone Spectrometer", "MZOAS"},
        {"NASA Scatterometer", "NSCAT"},
        {"Ocean Colour Monitor", "OCM"},
        {"Ocean Colour and Temperature Scanner", "OCTS"},
        {"Operational Linescan System", "OLS"},
        {"Optical Sensor", "OPS"},
        {"Panchromatic Camera", "PAN"},
        {"Polar Ozone and Aerosol Measurement II", "POAM2"},
        {"Polar Ozone and Aerosol Measurement III", "POAM3"},
        {"Polarization and Directionality of the Earth's Reflectances", "POLDER"},
        {"Precipitation Radar", "PR"},
        {"Precise Range and Range-rate Equipment", "PRARE"},
        {"R-225 Microwave Radiometer", "R-225"},
        {"R-600 Microwave Radiometer", "R-600"},
        {"Radar Altimeter", "RA"},
        {"Radar Altimeter 2", "RA-2"},
        {"Return Beam Vidicon", "RBV"},
        {"Retroreflector in Space", "RIS"},
        {"Side-Looking Real Aperture Radar", "RLSBO"},
        {"RMK-2 Radiometer", "RMK-2"},
        {"Radiation Measurement System", "RMS"},
        {"Search and Rescue", "S&R"},
        {"Stratospheric Aerosol and Gas Experiment III", "SAGE III"},
        {"Synthetic Aperture Radar", "SAR"},
        {"SAR-10 Synthetic Aperture Radar", "SAR-10"},
        {"SAR-3 Synthetic Aperture Radar", "SAR-3"},
        {"SAR-70 Synthetic Aperture Radar", "SAR-70"},
        {"Seasat-A Satellite Scatterometer", "SASS"},
        {"Solar Backscatter Ultraviolet Radiometer", "SBUV"},
        {"Scanner for Radiation Budget", "ScaRaB"},
        {"Scanning Imaging Absorption Spectrometer for Atmospheric Chartography", "SCIAMACHY"},
        {"SeaWinds Scatterometer", "SeaWinds"},
        {"Sea-viewing Wide Field-of-view Sensor", "SeaWiFS"},
        {"Space Environment Monitor", "SEM"},
        {"SFM-2 Spectrometer", "SFM-2"},
        {"SILVA Radiometer", "SILVA"},
        {"SLR-3 Side-Looking Radar", "SLR-3"},
        {"Scanning Multichannel Microwave Radiometer", "SMMR"},
        {"Sounder", "SOUNDER"},
        {"SROSM Ozone Spectrometer", "SROSM"},
        {"Special Sensor for Ions, Electrons and Scintillation", "SSIES"},
        {"Special Sensor Magnetometer", "SSM"},
        {"Special Sensor Microwave/Imager", "SSM/I"},
        {"Special Sensor Microwave/Temperature", "SSM/T"},
        {"Special Sensor Microwave/Water Vapor Profiler", "SSM/T2"},
        {"Stratospheric Sounding Unit", "SSU"},
        {"STR Radiometer", "STR"},
        {"Solar X-ray Imager", "SXI"},
        {"TK-350 Topographic Camera", "TK-350"},
        {"Thematic Mapper", "TM"},
        {"TRMM Microwave Imager", "TMI"},
        {"Total Ozone Mapping Spectrometer", "TOMS"},
        {"Trasser-O Spectrometer", "Trasser-O"},
        {"Visible and Infrared Scanner", "VIRS"},
        {"VEGETATION", "VGT"},
        {"Very High Resolution Radiometer", "VHRR"},
        {"Visible and Infrared Radiometer", "VIRR"},
        {"Visible and Infrared Spin Scan Radiometer", "VISSR"},
        {"Visible and Thermal Infrared Radiometer", "VTIR"},
        {"Weather Facsimile", "WEFAX"},
        {"Wide Field Sensor", "WiFS"},
    }};
}

// Each row ends with the indices of its sensors in TaulaSensorsInicial, starting with row 0, the
// unknown sensor. Ikonos has 0, 5 and 6, which are the unknown sensor, "XS" and "P". The value 255
// fills the slots left over and lies beyond the last sensor row, 182. METEOR uses all 22 slots and
// has no 255, so a loop over the list must also stop at its end.
std::array<FilaPlataforma, NOMBRE_PLATAFORMES> TaulaPlataformesInicial() {
    return {{
        {"STB#Pl_Desconeguda", "STB#T_Desconegut", {0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"STB#Pl_Avio_generic", "STB#Pl_Avio", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255, 255, 255, 255, 255}},
        {"CASA C-212-200 Aviocar", "CASA 212-200", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255, 255, 255, 255, 255}},
        {"Partenavia P.68 Observer", "Partenavia P.68", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255, 255, 255, 255, 255}},
        {"Cessna Citation I", "Cessna Citation I", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255, 255, 255, 255, 255}},
        {"Cessna 208B Grand Caravan", "Cessna Caravan B208", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255, 255, 255, 255, 255}},
        {"STB#Pl_Helicopter_generic", "STB#Pl_Helicopter", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255, 255, 255, 255, 255}},
        {"STB#Pl_Satellit_generic", "STB#Pl_Satellit", {0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Indian National Satellite System", "INSAT", {0, 177, 52, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Geostationary Meteorological Satellite", "GMS", {0, 179, 155, 48, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Geostationary Operational Environmental Satellite", "GOES", {0, 74, 160, 155, 169, 48, 181, 143, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Geostationary Operational Meteorological Satellite", "GOMS", {0, 44, 43, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Meteosat", "Meteosat", {0, 120, 48, 181, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Active Cavity Radiometer Irradiance Monitor Satellite", "AcrimSat", {0, 19, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Advanced Earth Observing Satellite", "ADEOS", {0, 41, 125, 123, 173, 131, 73, 71, 72, 139, 26, 57, 153, 48, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Almaz", "Almaz", {0, 147, 146, 148, 113, 117, 157, 35, 42, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Aqua", "Aqua", {0, 20, 29, 60, 27, 46, 103, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Astronomical Shuttle Pallet Satellite", "ASTRO-SPAS", {0, 47, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Cosmos", "Cosmos", {0, 76, 77, 78, 83, 170, 101, 102, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Defense Meteorological Satellite Program", "DMSP", {0, 126, 164, 165, 166, 162, 163, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Environmental Satellite", "Envisat", {0, 18, 32, 50, 59, 91, 93, 97, 121, 137, 152, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Earth Observing-1", "EO", {0, 21, 70, 85, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"European Remote Sensing Satellite", "ERS", {0, 23, 24, 25, 36, 37, 58, 133, 136, 91, 121, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Ice, Cloud and land Elevation Satellite", "ICESat", {0, 56, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Ikonos", "Ikonos", {0, 5, 6, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Indian Remote Sensing Satellite", "IRS", {0, 87, 88, 89, 90, 128, 182, 105, 124, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Japanese Earth Resources Satellite", "JERS", {0, 145, 127, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Land Remote-Sensing Satellite", "Landsat", {0, 111, 171, 55, 138, 48, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Meteor", "METEOR", {0, 106, 107, 108, 109, 113, 116, 117, 80, 81, 173, 144, 45, 119, 99, 156, 142, 17, 79, 122, 161, 174}},
        {"Marine Observation Satellite", "MOS", {0, 94, 180, 110, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"NOAA Polar-orbiting Operational Environmental Satellite", "NOAA", {0, 38, 39, 40, 61, 62, 112, 167, 28, 29, 30, 95, 150, 54, 155, 31, 143, 255, 255, 255, 255, 255}},
        {"Okean", "OKEAN", {0, 140, 117, 118, 134, 135, 49, 100, 82, 141, 158, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"QuickBird", "QuickBird", {0, 5, 6, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Quick Scatterometer", "QSCAT", {0, 153, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Radar Satellite", "RADARSAT", {0, 145, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Resurs", "RESURS", {0, 113, 114, 115, 117, 76, 77, 101, 151, 75, 84, 168, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Seasat", "Seasat", {0, 145, 149, 159, 22, 178, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"SeaStar", "SeaStar", {0, 154, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Satellite Pour l'Observation de la Terre", "SPOT", {0, 50, 51, 64, 65, 66, 67, 68, 69, 129, 130, 176, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Shuttle Imaging Radar", "SIR", {0, 145, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Space Information 2 metre", "SPIN-2", {0, 83, 170, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Terra", "Terra", {0, 34, 46, 98, 103, 104, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Television Infrared Observation Satellite", "TIROS", {0, 38, 61, 112, 167, 155, 31, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"Tropical Rainfall Measuring Mission", "TRMM", {0, 132, 172, 175, 46, 86, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    }};
}

// This text and the two below only build the warning of LlegeixSistemaDeValor; they are not used
// here as keys to read or write.
const char* const HORIZONTAL_SYSTEM_DEFINITION = "HorizontalSystemDefinition";
const char* const CARTOGRAFIC = "Cartographic";
const char* const LOCAL = "Local";
// Bit reported for a wrong value. It is distinct from the 1 returned when memory runs out, and is
// joined with |=, so several wrong values still give 16.
constexpr int VALOR_ERRONI = 16;

// Reads one text key of the main platform section; mida is the room the field has, taken from the
// MIDA_ constants.
std::string Llegeix(const std::string& clau, size_t mida, const std::string& fitxer)
{
    return LlegeixCadenaINI(SECCIO_PLATAFORMES, clau, "", mida, fitxer);
}

// Only tells the user. The caller must still reset the field and add VALOR_ERRONI to its result.
void AvisaValorErroni(const std::string& valor, const char* clau, const std::string& seccio, const std::string& fitxer)
{
    MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau, seccio.c_str(),
                                   fitxer.c_str()));
}

// Exact comparison, so a lower-case "f" is not accepted as "F", although
// ComparaInfoPlataformaInstrument ignores case in this field.
bool EsCodiTipusEscena(const std::string& codi)
{
    for (const TipusEscenaPlataforma& t : TipusEscenes)
        if (codi == t.codi)
            return true;
    return false;
}

// A position's or principal point's system goes through the one reader and
// writer of horizontal-system definitions; only its three members are kept.
void LlegeixDefinicio(const std::string& fitxer, const std::string& seccio, uint8_t tipus_defecte,
                      DefinicioSistemaHoritzontal& definicio)
{
    // The shared reader needs a complete reference system, so a temporary one receives the values
    // and the members not copied below are dropped with it.
    SistemaReferenciaHoritzontal h;
    LlegeixDefinicioSistemaHoritzontal(fitxer, seccio, tipus_defecte, &h, false);
    definicio.HorizontalSystemDefinition = h.HorizontalSystemDefinition;
    definicio.HorizontalSystemIdentifier = h.HorizontalSystemIdentifier;
    definicio.unitats = h.unitats;
}

int EscriuDefinicio(const std::string& fitxer, const std::string& seccio, uint8_t tipus_defecte,
                    const DefinicioSistemaHoritzontal& definicio)
{
    // Members other than the three copied keep their default values, and it is with those that the
    // shared writer receives them.
    SistemaReferenciaHoritzontal h;
    h.HorizontalSystemDefinition = definicio.HorizontalSystemDefinition;
    h.HorizontalSystemIdentifier = definicio.HorizontalSystemIdentifier;
    h.unitats = definicio.unitats;
    return EscriuDefinicioSistemaHoritzontal(fitxer, seccio, tipus_defecte, h, false, false);
}

// Leaves a definition of the given kind with nothing else known: no identifier, and "?" as its
// units.
void ReiniciaDefinicio(DefinicioSistemaHoritzontal& definicio, uint8_t tipus)
{
    definicio.HorizontalSystemDefinition = tipus;
    definicio.HorizontalSystemIdentifier.clear();
    definicio.unitats = '?';
}

// A reference to a catalogue message that is not a known source of the
// value becomes a literal copy of its text.
void AplicaFontsConegudes(ReferenciaMissatge& font, std::initializer_list<uint16_t> conegudes)
{
    // Only references by message number are examined; a literal text is the user's own and stays
    // as it is.
    if (font.tipus != ReferenciaMissatge::NUMERO)
        return;
    for (uint16_t n : conegudes)
        if (font.numero == n)
            return;
    // The text has to be fetched before numero is set to 0 below, since the number is what finds
    // it in the catalogue.
    font.text = stb(0, font.numero);
    font.tipus = ReferenciaMissatge::LITERAL;
    font.numero = 0;
}

// Reads the source of a value from the main section. When the reference can't be read it returns
// 16 at once, without comparing the number with the known sources.
int LlegeixFont(const std::string& fitxer, const char* clau, ReferenciaMissatge& font,
                std::initializer_list<uint16_t> conegudes)
{
    if (LlegeixReferenciaMissatgeINI(fitxer, SECCIO_PLATAFORMES, clau, font) != 0)
        return VALOR_ERRONI;
    AplicaFontsConegudes(font, conegudes);
    return 0;
}

// The definition of a position or principal point: from its sub-section, or
// the layer's own system; a kind other than the one required is reported and
// reset.
int LlegeixSistemaDeValor(const std::string& fitxer, const MetaDadesCapa& md, const char* clau_valor,
                          const char* subseccio, uint8_t tipus, DefinicioSistemaHoritzontal& definicio)
{
    // Gives for instance "InstrumentPosition_SRHIgualBase". The value 1, also used when the key is
    // missing, means the layer's own system; 0 means a sub-section holds another.
    // EscriuPlataformesInstruments relies on that default when it deletes the key.
    const std::string clau_igual = std::string(clau_valor) + "_SRHIgualBase";
    const int32_t igual = LlegeixEnterEnRangINI(fitxer, SECCIO_PLATAFORMES, clau_igual, 0, 1, 1);
    // Kind 0 is cartographic and kind 1 local, the same numbers that
    // CopiaSistemaReferenciaHoritzontal checks for its two flags.
    const char* nom_tipus = tipus == 0 ? CARTOGRAFIC : LOCAL;
    std::string clau_avis;
    if (igual == 0) {
        // The name is the main section, a colon and the sub-section, and must be built exactly as
        // the writer builds S_POSICIO and S_PUNT, or the definition would not be found again.
        const std::string seccio = std::string(SECCIO_PLATAFORMES) + ":" + subseccio;
        LlegeixDefinicio(fitxer, seccio, tipus, definicio);
        // tipus is passed as the default kind too, but the sub-section may state another one, so
        // the kind obtained is checked afterwards.
        if (definicio.HorizontalSystemDefinition != tipus)
            clau_avis = FormataCadena("%s [%s]", HORIZONTAL_SYSTEM_DEFINITION, seccio.c_str());
    } else if (CopiaSistemaReferenciaHoritzontal(&md, &definicio,
                                                 tipus == 0 ? SRH_HA_DE_SER_CARTOGRAFIC : SRH_HA_DE_SER_LOCAL) != 0) {
        // Here the layer's own system is of the wrong kind, for example a local layer with an
        // instrument position that asks for the layer's system. The text names the value instead
        // of a sub-section, as none was read.
        clau_avis = FormataCadena("%s:%s", clau_valor, HORIZONTAL_SYSTEM_DEFINITION);
    }
    // clau_avis doubles as the error mark: it is filled only on the two failing paths, so an empty
    // one means the definition was accepted.
    if (clau_avis.empty())
        return 0;
    MostraMissatgeError(FormataStb(msg::Parametre_s_ha_de_ser_s_s, clau_avis.c_str(), nom_tipus, "."));
    // The definition ends with the required kind but no identifier. The coordinates already read
    // are not touched, so the position survives without a known system.
    ReiniciaDefinicio(definicio, tipus);
    return VALOR_ERRONI;
}

// Joins the numbers with commas and no spaces, the list form LlegeixPlataformesInstruments reads
// back; three values give two commas. Components that are not set go through the same formatting,
// because the callers ask only for one defined component.
std::string TextReals(const double* valors, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text.append(i ? "," : "").append(FormataRealREL(valors[i], 15));
    return text;
}

// A literal source with no text says nothing, so its key is deleted instead of being written
// empty. Any failure of the reference writer is reduced to 1.
int EscriuFont(const std::string& fitxer, const char* clau, const ReferenciaMissatge& font)
{
    if (font.tipus == ReferenciaMissatge::LITERAL && font.text.empty())
        return EsborraClauREL(SECCIO_PLATAFORMES, clau, fitxer);
    return EscriuReferenciaMissatgeINI(fitxer, SECCIO_PLATAFORMES, clau, font) != 0 ? 1 : 0;
}

// A blank text is handed on as no value at all, not as an empty string, so EscriuValorREL can tell
// the two apart.
int EscriuText(const std::string& fitxer, const char* clau, const std::string& valor)
{
    return EscriuValorREL(SECCIO_PLATAFORMES, clau,
                          EsCadenaEnBlanc(valor) ? std::nullopt : std::optional<std::string>(valor), fitxer);
}

// Real numbers are compared with a tolerance, so the small differences left by writing them as
// text and reading them back need not count as a change.
bool DifReal(double a, double b) { return SonDiferentsAmbToleranciaDouble(a, b) != 0; }

// Units are compared as texts, which is stricter than EsSistemaHoritzontalDeLaCapa: two spellings
// of one unit count as different here and as equal there.
bool DiferentsDefinicions(const DefinicioSistemaHoritzontal& a, const DefinicioSistemaHoritzontal& b)
{
    return a.HorizontalSystemDefinition != b.HorizontalSystemDefinition ||
           a.HorizontalSystemIdentifier != b.HorizontalSystemIdentifier || a.unitats != b.unitats;
}

// Shared body of the four name getters; camp selects the field. The STB# reference is resolved
// first and the result cut afterwards, because the resolved text may be longer than the reference.
// mida counts a final terminator, so at most mida - 1 characters are returned, and it must be at
// least 1. A layer with no block gives an empty text.
std::string NomResolt(const MetaDadesCapa& md, std::string InfoPlataformaInstrument::*camp, size_t mida)
{
    const InfoPlataformaInstrument* p = md.AspectesTecnics.PlataformesInstruments.get();
    if (!p)
        return {};
    return DuplicaTextResolentStb(p->*camp).substr(0, mida - 1);
}

}  // namespace

// The table is built on the first call, so it can be used while other global objects are still
// being constructed, and it is never deleted, so it also outlives them at exit. The reference is
// to the one shared table: a change made through it is seen by everybody.
std::array<FilaPlataforma, NOMBRE_PLATAFORMES>& TaulaPlataformes()
{
    static auto* const taula = new std::array<FilaPlataforma, NOMBRE_PLATAFORMES>(TaulaPlataformesInicial());
    return *taula;
}

// Same lifetime as TaulaPlataformes. The sensor indices of the platform rows refer to positions in
// this array, so its rows must not be reordered at run time.
std::array<FilaSensor, NOMBRE_SENSORS>& TaulaSensors()
{
    static auto* const taula = new std::array<FilaSensor, NOMBRE_SENSORS>(TaulaSensorsInicial());
    return *taula;
}
// Shared by the functions below. Its Inicialitzades mark says whether the full names of both
// tables are already in the program's character set.
EstatPlataformesT EstatPlataformes;

// Restores the tables and the state together. Restoring only the tables would leave Inicialitzades
// set over unconverted names, and clearing only the mark would make the next initialisation
// convert names already converted. Rows are assigned in place, so references to the tables stay
// valid but see the initial names again.
void ReiniciaPlataformes()
{
    TaulaPlataformes() = TaulaPlataformesInicial();
    TaulaSensors() = TaulaSensorsInicial();
    EstatPlataformes = EstatPlataformesT{};
}

// Converts the full names of both tables in place from ANSI. Short names are not converted, so a
// new short name should need no conversion.
void InicialitzaPlataformesISensors()
{
    // The conversion must not be applied twice to the same text, so later calls do nothing until
    // ReiniciaPlataformes restores the initial names.
    if (EstatPlataformes.Inicialitzades)
        return;
    for (FilaPlataforma& f : TaulaPlataformes())
        ConversorsJocCarac.JocCaracANSIAPrograma(f.NomComplet);
    for (FilaSensor& f : TaulaSensors())
        ConversorsJocCarac.JocCaracANSIAPrograma(f.NomComplet);
    // Set only after both loops, so an exception during the conversion does not leave the tables
    // marked as ready.
    EstatPlataformes.Inicialitzades = true;
}

// Returns a block described as unknown platform and unknown instrument, or null, after telling the
// user, when memory runs out. The caller becomes its owner.
std::unique_ptr<InfoPlataformaInstrument> CreaInfoPlataformaInstrument()
{
    // Missing initialisation is reported but does not stop the creation: the block is still made,
    // with the names as they stand in the tables.
    if (!EstatPlataformes.Inicialitzades)
        MostraMissatgeError("ERROR: Platform and instrument descriptions may not be correctly spelled because\n"
                            "the program did not call the InicialitzaPlataformesISensors() function.\n"
                            "Please contact technical support.");
    try {
        auto bloc = std::make_unique<InfoPlataformaInstrument>();
        // Row 0 is the unknown one in both tables. Its names are STB# references and are stored
        // unresolved; the name getters turn them into text.
        bloc->PlatformFullName = TaulaPlataformes()[0].NomComplet;
        bloc->PlatformShortName = TaulaPlataformes()[0].NomCurt;
        bloc->InstrumentFullName = TaulaSensors()[0].NomComplet;
        bloc->InstrumentShortName = TaulaSensors()[0].NomCurt;
        return bloc;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// Builds the mission name from the resolved short name of the platform and its serial identifier:
// "Landsat" and "7" give "Landsat-7". The hyphen is added even when the identifier is empty, and
// the result is cut to MIDA_MISSION_NAME - 1 characters. It reads the block through md, so the
// block must already be attached to the layer.
std::string DonaMissioDerivada(const MetaDadesCapa& md)
{
    const InfoPlataformaInstrument* p = md.AspectesTecnics.PlataformesInstruments.get();
    if (!p)
        return {};
    return FormataCadena("%s-%s", DonaNomCurtPlataforma(md).c_str(), p->PlatformSerialIdentifier.c_str())
        .substr(0, MIDA_MISSION_NAME - 1);
}

// Returns 0, 16 when some value was wrong and has been reported, or 1 when memory runs out. Wrong
// values do not stop the reading: each is reset or corrected and the rest is still read.
int LlegeixPlataformesInstruments(const std::string& fitxer, MetaDadesCapa& md)
{
    const std::string S = SECCIO_PLATAFORMES;
    // A file without the section is not an error, and whatever block the layer already had is
    // kept.
    if (!ExisteixSeccioINI(S, fitxer))
        return 0;
    // The old block is released before the new one is made, so if the creation fails the layer
    // ends with none instead of keeping data from another reading.
    md.AspectesTecnics.PlataformesInstruments.reset();
    std::shared_ptr<InfoPlataformaInstrument> bloc = CreaInfoPlataformaInstrument();
    if (!bloc)
        return 1;
    try {
        int r = 0;
        InfoPlataformaInstrument& p = *bloc;
        // Attached before it is filled because DonaMissioDerivada, called below, looks for the
        // block in md. If memory runs out later, the layer keeps the partly filled block and 1 is
        // returned.
        md.AspectesTecnics.PlataformesInstruments = bloc;
        p.PlatformFullName = Llegeix("PlatformFullName", MIDA_PLATFORM_FULL_NAME, fitxer);
        p.PlatformShortName = Llegeix("PlatformShortName", MIDA_NOM_CURT, fitxer);
        p.PlatformSerialIdentifier = Llegeix("PlatformSerialIdentifier", MIDA_PLATFORM_SERIAL_IDENTIFIER, fitxer);
        p.MissionName = Llegeix("MissionName", MIDA_MISSION_NAME, fitxer);
        // A mission beginning with STB# is a request to derive it, not a name. The short name and
        // the serial identifier have to be read before this point, since the derived text is made
        // from them. The writer produces the mark when the mission equals the derived text.
        if (ComencaSenseMajuscules(p.MissionName, "STB#"))
            p.MissionName = DonaMissioDerivada(md);
        p.InstrumentFullName = Llegeix("InstrumentFullName", MIDA_INSTRUMENT_FULL_NAME, fitxer);
        p.InstrumentShortName = Llegeix("InstrumentShortName", MIDA_NOM_CURT, fitxer);
        p.TipusEscena = Llegeix("TipusEscena", 2, fitxer);
        // After this check the field holds a code of TipusEscenes or nothing, which the row-number
        // rules below depend on.
        if (!EsCodiTipusEscena(p.TipusEscena)) {
            AvisaValorErroni(p.TipusEscena, "TipusEscena", S, fitxer);
            p.TipusEscena.clear();
            r |= VALOR_ERRONI;
        }
        p.PathNumber = Llegeix("PathNumber", MIDA_PATH_ROW_NUMBER, fitxer);
        p.RowNumber = Llegeix("RowNumber", MIDA_PATH_ROW_NUMBER, fitxer);
        p.FinalRowNumber = Llegeix("FinalRowNumber", MIDA_PATH_ROW_NUMBER, fitxer);
        // A final row makes sense only for a run of consecutive scenes, type "C"; with another
        // type it is reported and dropped. A type rejected above has already been cleared, so its
        // final row is dropped as well and the user sees two warnings.
        if (!EsCadenaEnBlanc(p.FinalRowNumber) && p.TipusEscena != "C") {
            AvisaValorErroni(p.FinalRowNumber, "FinalRowNumber", S, fitxer);
            p.FinalRowNumber.clear();
            r |= VALOR_ERRONI;
        }
        p.RowNumberIsApprox = static_cast<uint8_t>(LlegeixEnterEnRangINI(fitxer, S, "RowNumberIsApprox", 0, 1, 0));
        const std::string& e = p.TipusEscena;
        // Whole scenes "F" and the fixed quadrants "1" to "4" have an exact row, so the mark is
        // forced to 0 for them. Floating whole scenes "E" are the opposite and are forced to 1
        // below. The other types accept either value.
        if (p.RowNumberIsApprox == 1 && (e == "F" || e == "1" || e == "2" || e == "3" || e == "4")) {
            AvisaValorErroni("1", "RowNumberIsApprox", S, fitxer);
            p.RowNumberIsApprox = 0;
            r |= VALOR_ERRONI;
        } else if (p.RowNumberIsApprox == 0 && e == "E") {
            AvisaValorErroni("0", "RowNumberIsApprox", S, fitxer);
            // A missing key reads as 0, so a file with type "E" and no RowNumberIsApprox also gets
            // the warning and the correction.
            p.RowNumberIsApprox = 1;
            r |= VALOR_ERRONI;
        }

        double* pos = p.InstrumentPosition.data();
        // Components that are not given are to hold REAL_NO_POSAT. A malformed list only adds the
        // error bit; whether a position exists is decided next from the components themselves.
        if (LlegeixRealsSeparatsPerComesINI(fitxer, S, "InstrumentPosition", REAL_NO_POSAT, pos[0], pos[1], &pos[2]) != 0)
            r |= VALOR_ERRONI;
        // The horizontal system and the source are read only when at least one component is set.
        // Without a position they keep the defaults of the new block, even if the file has keys
        // for them.
        if (HiHaValorDefinit3(pos[0], pos[1], pos[2])) {
            // The 0 asks for a cartographic system, as the instrument is located on the ground or
            // map system and not in image coordinates.
            r |= LlegeixSistemaDeValor(fitxer, md, "InstrumentPosition", SUBSECCIO_SRH_POSICIO, 0,
                                       p.INSTRUMENT_POSITION_SRH);
            r |= LlegeixFont(fitxer, "font_InstrumentPosition", p.font_InstrumentPosition,
                             {msg::Font_GPS, msg::Font_efemerides, msg::Font_punts_control});
        }
        double* act = p.InstrumentAttitude_deg.data();
        if (LlegeixRealsSeparatsPerComesINI(fitxer, S, "InstrumentAttitude_deg", REAL_NO_POSAT, act[0], act[1],
                                            &act[2]) != 0)
            r |= VALOR_ERRONI;
        // The attitude is a set of angles and has no horizontal system, so only its source is
        // read.
        if (HiHaValorDefinit3(act[0], act[1], act[2]))
            r |= LlegeixFont(fitxer, "font_InstrumentAttitude_deg", p.font_InstrumentAttitude_deg,
                             {msg::Font_INS, msg::Font_efemerides, msg::Font_punts_control});
        p.FocalLength_mm = LlegeixRealINI(fitxer, S, "FocalLength_mm", REAL_NO_POSAT, 15);
        if (EsRealPosat(p.FocalLength_mm))
            r |= LlegeixFont(fitxer, "font_FocalLength_mm", p.font_FocalLength_mm,
                             {msg::Font_calibratge_laboratori, msg::Font_punts_control});
        // Only two components, so the reader of lists gets a null third output. Its system must be
        // local, kind 1, unlike that of the position.
        double* pp = p.LocalPrincipalPointOfSymmetry.data();
        if (LlegeixRealsSeparatsPerComesINI(fitxer, S, "LocalPrincipalPointOfSymmetry", REAL_NO_POSAT, pp[0], pp[1],
                                            nullptr) != 0)
            r |= VALOR_ERRONI;
        if (HiHaValorDefinit2(pp[0], pp[1])) {
            r |= LlegeixSistemaDeValor(fitxer, md, "LocalPrincipalPointOfSymmetry", SUBSECCIO_SRH_PUNT_PRINCIPAL, 1,
                                       p.LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH);
            r |= LlegeixFont(fitxer, "font_LocalPrincipalPointOfSymmetry", p.font_LocalPrincipalPointOfSymmetry,
                             {msg::Font_calibratge_laboratori, msg::Font_punts_control});
        }
        // Only 0 or 16 can arrive here, because every step above adds nothing but VALOR_ERRONI.
        return r;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Writes the block so that the reader recovers it, and for each value that is absent deletes its
// keys, so nothing from an earlier save remains. Failures are accumulated and the remaining keys
// are still written. Returns 0, or non-zero when something failed.
int EscriuPlataformesInstruments(const std::string& fitxer, const MetaDadesCapa& md)
{
    const std::string S = SECCIO_PLATAFORMES;
    const std::string S_POSICIO = S + ":" + SUBSECCIO_SRH_POSICIO;
    const std::string S_PUNT = S + ":" + SUBSECCIO_SRH_PUNT_PRINCIPAL;
    const InfoPlataformaInstrument* bloc = md.AspectesTecnics.PlataformesInstruments.get();
    // With no block the sub-sections have to be deleted by name as well, since they are sections
    // of their own in the file.
    if (!bloc) {
        int r = EsborraSeccioREL(S, fitxer);
        r |= EsborraSeccioREL(S_POSICIO, fitxer);
        r |= EsborraSeccioREL(S_PUNT, fitxer);
        return r;
    }
    try {
        const InfoPlataformaInstrument& p = *bloc;
        int r = 0;
        // A mission equal to the derived one is stored as the mark "STB#", so it is derived again
        // on reading and follows the language of the platform name. With platform "Landsat" and
        // identifier "7", "Landsat-7" is written as "STB#" while "Landsat-7 ETM" is written as it
        // is. A mission typed by hand that happens to match is treated as derived.
        if (EsCadenaEnBlanc(p.MissionName))
            r |= EsborraClauREL(S, "MissionName", fitxer);
        else
            r |= EscriuValorREL(S, "MissionName", p.MissionName == DonaMissioDerivada(md) ? "STB#" : p.MissionName,
                                fitxer);
        r |= EscriuText(fitxer, "PlatformFullName", p.PlatformFullName);
        r |= EscriuText(fitxer, "PlatformShortName", p.PlatformShortName);
        r |= EscriuText(fitxer, "PlatformSerialIdentifier", p.PlatformSerialIdentifier);
        r |= EscriuText(fitxer, "InstrumentFullName", p.InstrumentFullName);
        r |= EscriuText(fitxer, "InstrumentShortName", p.InstrumentShortName);
        r |= EscriuText(fitxer, "TipusEscena", p.TipusEscena);
        r |= EscriuText(fitxer, "PathNumber", p.PathNumber);
        r |= EscriuText(fitxer, "RowNumber", p.RowNumber);
        r |= EscriuText(fitxer, "FinalRowNumber", p.FinalRowNumber);
        // Only the value 1 is written; 0 is what the reader assumes when the key is missing.
        r |= EscriuText(fitxer, "RowNumberIsApprox", p.RowNumberIsApprox ? "1" : "");

        const double* pos = p.InstrumentPosition.data();
        // One defined component is enough, so a position with just a height is also saved, with
        // its system and source.
        if (HiHaValorDefinit3(pos[0], pos[1], pos[2])) {
            r |= EscriuValorREL(S, "InstrumentPosition", TextReals(pos, 3), fitxer);
            // When the system is the layer's, both the key and the sub-section go: the reader
            // takes the missing key as 1 and copies the layer's system. A sub-section left from an
            // earlier save would be stale data.
            if (EsSistemaHoritzontalDeLaCapa(md, p.INSTRUMENT_POSITION_SRH)) {
                r |= EsborraClauREL(S, "InstrumentPosition_SRHIgualBase", fitxer);
                r |= EsborraSeccioREL(S_POSICIO, fitxer);
            } else {
                // The "0" is what sends the reader to the sub-section; without it the definition
                // written next would be ignored and the layer's system used.
                r |= EscriuValorREL(S, "InstrumentPosition_SRHIgualBase", "0", fitxer);
                r |= EscriuDefinicio(fitxer, S_POSICIO, 0, p.INSTRUMENT_POSITION_SRH);
            }
            r |= EscriuFont(fitxer, "font_InstrumentPosition", p.font_InstrumentPosition);
        } else {
            // Without a position, its value, system mark, sub-section and source are all removed,
            // since none of them means anything alone.
            r |= EsborraClauREL(S, "InstrumentPosition", fitxer);
            r |= EsborraClauREL(S, "InstrumentPosition_SRHIgualBase", fitxer);
            r |= EsborraSeccioREL(S_POSICIO, fitxer);
            r |= EsborraClauREL(S, "font_InstrumentPosition", fitxer);
        }
        // Same pattern as the position but with no system to store, so only the value and its
        // source are written or deleted.
        const double* act = p.InstrumentAttitude_deg.data();
        if (HiHaValorDefinit3(act[0], act[1], act[2])) {
            r |= EscriuValorREL(S, "InstrumentAttitude_deg", TextReals(act, 3), fitxer);
            r |= EscriuFont(fitxer, "font_InstrumentAttitude_deg", p.font_InstrumentAttitude_deg);
        } else {
            r |= EsborraClauREL(S, "InstrumentAttitude_deg", fitxer);
            r |= EsborraClauREL(S, "font_InstrumentAttitude_deg", fitxer);
        }
        // The focal length is a single number; its source is kept in the file only while the
        // number is set.
        if (EsRealPosat(p.FocalLength_mm)) {
            r |= EscriuValorREL(S, "FocalLength_mm", FormataRealREL(p.FocalLength_mm, 15), fitxer);
            r |= EscriuFont(fitxer, "font_FocalLength_mm", p.font_FocalLength_mm);
        } else {
            r |= EsborraClauREL(S, "FocalLength_mm", fitxer);
            r |= EsborraClauREL(S, "font_FocalLength_mm", fitxer);
        }
        // Follows the position step by step, with two components and a local system (kind 1) in
        // its own sub-section.
        const double* pp = p.LocalPrincipalPointOfSymmetry.data();
        if (HiHaValorDefinit2(pp[0], pp[1])) {
            r |= EscriuValorREL(S, "LocalPrincipalPointOfSymmetry", TextReals(pp, 2), fitxer);
            if (EsSistemaHoritzontalDeLaCapa(md, p.LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH)) {
                r |= EsborraClauREL(S, "LocalPrincipalPointOfSymmetry_SRHIgualBase", fitxer);
                r |= EsborraSeccioREL(S_PUNT, fitxer);
            } else {
                r |= EscriuValorREL(S, "LocalPrincipalPointOfSymmetry_SRHIgualBase", "0", fitxer);
                r |= EscriuDefinicio(fitxer, S_PUNT, 1, p.LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH);
            }
            r |= EscriuFont(fitxer, "font_LocalPrincipalPointOfSymmetry", p.font_LocalPrincipalPointOfSymmetry);
        } else {
            r |= EsborraClauREL(S, "LocalPrincipalPointOfSymmetry", fitxer);
            r |= EsborraClauREL(S, "LocalPrincipalPointOfSymmetry_SRHIgualBase", fitxer);
            r |= EsborraSeccioREL(S_PUNT, fitxer);
            r |= EsborraClauREL(S, "font_LocalPrincipalPointOfSymmetry", fitxer);
        }
        // The helpers may return other non-zero codes and these were joined bit by bit, so the
        // result is reduced to 0 or 1.
        return r ? 1 : 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Makes a separate copy, so that editing one layer's block does not alter the other's, which
// sharing the pointer would do. Returns 0, or 1 when memory runs out.
int DuplicaInfoPlataformaInstrument(std::shared_ptr<InfoPlataformaInstrument>& desti,
                                    const std::shared_ptr<InfoPlataformaInstrument>& font)
{
    // Nothing to copy counts as success and desti is left as it was, so a caller that wants it
    // empty has to clear it first.
    if (!font)
        return 0;
    try {
        desti = std::make_shared<InfoPlataformaInstrument>(*font);
        return 0;
    } catch (const std::bad_alloc&) {
        // On failure the destination is emptied instead of keeping its previous block, which would
        // pass for the copy.
        desti.reset();
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Drops this owner's hold only; the block itself is destroyed when no other shared pointer refers
// to it.
void AlliberaInfoPlataformaInstrument(std::shared_ptr<InfoPlataformaInstrument>& bloc) { bloc.reset(); }

// Returns 0 for equal and 1 for different; it gives no order. Two absent blocks are equal, and an
// absent one differs from any present one, even one that only says unknown.
int ComparaInfoPlataformaInstrument(const InfoPlataformaInstrument* a, const InfoPlataformaInstrument* b)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return 1;
    // The mission, the two full names and the scene type ignore case; the other texts must match
    // exactly. "LANDSAT" and "Landsat" are therefore equal as full names but different as short
    // names. Texts are compared unresolved, so an STB# reference differs from the text it stands
    // for.
    if (!IgualsSenseMajuscules(a->MissionName, b->MissionName) ||
        !IgualsSenseMajuscules(a->PlatformFullName, b->PlatformFullName) ||
        !IgualsSenseMajuscules(a->InstrumentFullName, b->InstrumentFullName) ||
        !IgualsSenseMajuscules(a->TipusEscena, b->TipusEscena) || a->PlatformShortName != b->PlatformShortName ||
        a->PlatformSerialIdentifier != b->PlatformSerialIdentifier ||
        a->InstrumentShortName != b->InstrumentShortName || a->PathNumber != b->PathNumber ||
        a->RowNumber != b->RowNumber || a->FinalRowNumber != b->FinalRowNumber ||
        a->RowNumberIsApprox != b->RowNumberIsApprox)
        return 1;
    // Position and attitude are both arrays of three, so one loop compares them component by
    // component.
    for (size_t i = 0; i < 3; ++i)
        if (DifReal(a->InstrumentPosition[i], b->InstrumentPosition[i]) ||
            DifReal(a->InstrumentAttitude_deg[i], b->InstrumentAttitude_deg[i]))
            return 1;
    if (DifReal(a->FocalLength_mm, b->FocalLength_mm) ||
        DifReal(a->LocalPrincipalPointOfSymmetry[0], b->LocalPrincipalPointOfSymmetry[0]) ||
        DifReal(a->LocalPrincipalPointOfSymmetry[1], b->LocalPrincipalPointOfSymmetry[1]))
        return 1;
    // The systems and the sources below are compared even when neither block has the value they
    // describe, so leftovers in them are enough to make two blocks different.
    if (DiferentsDefinicions(a->INSTRUMENT_POSITION_SRH, b->INSTRUMENT_POSITION_SRH) ||
        DiferentsDefinicions(a->LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH, b->LOCAL_PRINCIPAL_POINT_OF_SYMMETRY_SRH))
        return 1;
    if (ComparaReferenciesMissatge(a->font_InstrumentPosition, b->font_InstrumentPosition) ||
        ComparaReferenciesMissatge(a->font_InstrumentAttitude_deg, b->font_InstrumentAttitude_deg) ||
        ComparaReferenciesMissatge(a->font_FocalLength_mm, b->font_FocalLength_mm) ||
        ComparaReferenciesMissatge(a->font_LocalPrincipalPointOfSymmetry, b->font_LocalPrincipalPointOfSymmetry))
        return 1;
    return 0;
}

std::string DonaNomPlataforma(const MetaDadesCapa& md)
{
    return NomResolt(md, &InfoPlataformaInstrument::PlatformFullName, MIDA_PLATFORM_FULL_NAME);
}
// DonaMissioDerivada builds the mission from this resolved text, so a change in how it is resolved
// or cut changes derived missions too.
std::string DonaNomCurtPlataforma(const MetaDadesCapa& md)
{
    return NomResolt(md, &InfoPlataformaInstrument::PlatformShortName, MIDA_NOM_CURT);
}
std::string DonaNomInstrument(const MetaDadesCapa& md)
{
    return NomResolt(md, &InfoPlataformaInstrument::InstrumentFullName, MIDA_INSTRUMENT_FULL_NAME);
}
std::string DonaNomCurtInstrument(const MetaDadesCapa& md)
{
    return NomResolt(md, &InfoPlataformaInstrument::InstrumentShortName, MIDA_NOM_CURT);
}

// Copies the layer's horizontal system into a definition. Returns 1, with the definition
// untouched, when a pointer is null or the layer is not of the kind the flags demand; with no
// flags any kind is accepted. Asking for both kinds at once can never succeed, as the kind cannot
// be 0 and 1 together.
int CopiaSistemaReferenciaHoritzontal(const MetaDadesCapa* md, DefinicioSistemaHoritzontal* definicio, unsigned flags)
{
    if (!md || !definicio)
        return 1;
    const uint8_t tipus = md->SRHoritzontal.HorizontalSystemDefinition;
    if ((flags & SRH_HA_DE_SER_CARTOGRAFIC) && tipus != 0)
        return 1;
    if ((flags & SRH_HA_DE_SER_LOCAL) && tipus != 1)
        return 1;
    definicio->HorizontalSystemDefinition = tipus;
    definicio->HorizontalSystemIdentifier = md->SRHoritzontal.HorizontalSystemIdentifier;
    definicio->unitats = md->SRHoritzontal.unitats;
    return 0;
}

// Returns 1 when the definition says the same as the layer's system, which lets the writer leave
// it out of the file. Kind and identifier must be identical, while the units may be different
// spellings of the same unit.
int EsSistemaHoritzontalDeLaCapa(const MetaDadesCapa& md, const DefinicioSistemaHoritzontal& definicio)
{
    const SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    // Identical unit texts are the same unit even when the unit table does
    // not know them ("?").
    return h.HorizontalSystemDefinition == definicio.HorizontalSystemDefinition &&
                   h.HorizontalSystemIdentifier == definicio.HorizontalSystemIdentifier &&
                   (h.unitats == definicio.unitats || EsMateixaUnitat(h.unitats, definicio.unitats))
               ? 1
               : 0;
}

// True as soon as one component is set, not only when all are: with just the third one given the
// result is 1. Callers must therefore expect unset components in a value that passes.
int HiHaValorDefinit3(double x, double y, double z) { return EsRealPosat(x) || EsRealPosat(y) || EsRealPosat(z); }
int HiHaValorDefinit3Bis(double x, double y, double z) { return HiHaValorDefinit3(x, y, z); }
// The same rule for the two coordinates of a principal point.
int HiHaValorDefinit2(double x, double y) { return EsRealPosat(x) || EsRealPosat(y); }
