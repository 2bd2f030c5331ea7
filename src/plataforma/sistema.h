// The root of the system the program sees ($ORVALIS_SISTEMA) and its settings.
#pragma once
#include <string>

// Linux path of the system root, made (with sistema.ini) on first use.
const std::string& DonaArrelSistema();

// A value of sistema.ini ("" section/key missing gives the default).
std::string LlegeixValorSistema(const std::string& seccio, const std::string& clau,
                                const std::string& defecte);

// Linux path of the process's private temporary folder, made on first use and
// removed when the process ends.
const std::string& DonaDirectoriTemporalPrivat();

// Forgets everything cached (the root, the settings, the drive map): tests call
// it after pointing ORVALIS_SISTEMA elsewhere.
void ReiniciaSistema();
