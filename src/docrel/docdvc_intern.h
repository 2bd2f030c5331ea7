// Helpers shared by the documentation readers and writers.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <cstdint>

#include "plataforma/flux.h"
#include "docrel/docdvc.h"

namespace docdvc {

using Fitxer = Flux;

// Sets the name the key messages show, and empties it when the scope ends.
class LecturaEnCurs {
public:
    explicit LecturaEnCurs(const std::string& nom) { EstatDocDvc.FitxerDocumentacioEnLectura = nom; }
    ~LecturaEnCurs() { EstatDocDvc.FitxerDocumentacioEnLectura.clear(); }
    LecturaEnCurs(const LecturaEnCurs&) = delete;
    LecturaEnCurs& operator=(const LecturaEnCurs&) = delete;
};

// Text-file code page to the program's and back, on a copy.
std::string DeTXT(std::string text);
std::string ATXT(std::string text);

// A value as a key line holds it: each line break (CR LF, CR or LF) one blank,
// then at most `maxim` characters.
std::string ValorLinia(std::string_view valor, size_t maxim);

// " (%s)" with the name being read.
std::string EntreParentesis();
// Shows the text as a warning box (silent mode and log apply).
void Avisa(const std::string& text);

// Unset: +-1e300 within the tolerance of reals, or not finite.
bool EsRealNoPosat(double x);

// The file's contents with its final line end; CR LF on disk.
std::string AmbSaltsCRLF(const std::string& text);

}  // namespace docdvc

namespace docdvc {

std::string PrimeraParaula(const std::string& valor);
bool LlegeixLong(const std::string& valor, long long& resultat);
bool LlegeixDouble(const std::string& valor, double& resultat);
// Message text "%s (%s)" with the name being read.
std::string AmbNom(uint16_t missatge);
// Message 399 with the field, and the name.
std::string CampNoLlegit(const char* camp);
// One word after the key, completed to 16 significant digits.
bool LlegeixCoordenada(std::FILE* f, const char* clau, double& valor);
// Every further line of 13 characters or more, each ended by LF, converted.
bool LlegeixComentarisFitxerDoc(std::FILE* f, std::string& comentaris);
// A read error (message 20) or a failing close (message 26) refuses the record.
bool TancaLectura(Fitxer& f, const std::string& nom);
// The history pair, then the comment lines, and the final line end.
bool AfegeixComentarisEscrits(std::string& contingut, std::string& comentaris);
// 0, or 3 (the file did not exist) or 4 after message 40, the old file kept.
int DesaFitxerDocumentacio(const std::string& fitxer, const std::string& contingut);
std::string EscriuRealDoc(double valor);

}  // namespace docdvc
