// File operations of the platform. Every name is a program name (Windows form,
// code page 1252): it is mapped to its Linux path here (see noms.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

// Attribute bits of a file, with the values the program relies on.
constexpr unsigned ATRIBUT_NOMES_LECTURA = 0x01;
constexpr unsigned ATRIBUT_AMAGAT = 0x02;
constexpr unsigned ATRIBUT_SISTEMA = 0x04;
constexpr unsigned ATRIBUT_DIRECTORI = 0x10;
constexpr unsigned ATRIBUT_ARXIU = 0x20;
constexpr unsigned ATRIBUT_NORMAL = 0x80;

struct EstatFitxerPlataforma {
    bool es_directori = false;
    uint64_t mida = 0;
    std::time_t modificacio = 0;  // seconds since 1970, UTC
    long modificacio_ns = 0;
    std::time_t acces = 0;
    std::time_t creacio = 0;  // Linux keeps none: the change time stands in
    unsigned atributs = 0;    // ATRIBUT_* bits
    uint64_t dispositiu = 0;
    uint64_t inode = 0;
};

struct EntradaDirectoriPlataforma {
    std::string nom;  // file-name part, program code page
    EstatFitxerPlataforma estat;
};

FILE* ObreFitxerPlataforma(const std::string& nom, const char* mode);
// Makes the file only when no file has the name (0 made, 1 exists, -1 error).
int CreaFitxerExclusiuPlataforma(const std::string& nom);
int EstatFitxer(const std::string& nom, EstatFitxerPlataforma& estat);  // 0 or -1
bool ExisteixFitxerPlataforma(const std::string& nom);
int EliminaFitxerPlataforma(const std::string& nom);                                  // 0 or -1
int ReanomenaFitxerPlataforma(const std::string& vell, const std::string& nou);       // 0 or -1
int CreaDirectoriPlataforma(const std::string& nom);                                  // 0 or -1
int EliminaDirectoriPlataforma(const std::string& nom);                               // 0 or -1
int PosaDataModificacioPlataforma(const std::string& nom, std::time_t data);          // 0 or -1
int PosaAtributsPlataforma(const std::string& nom, unsigned atributs);                // 0 or -1
// Entries of a folder (without "." and ".."), or an empty list and -1.
int LlistaDirectoriPlataforma(const std::string& nom, std::vector<EntradaDirectoriPlataforma>& entrades);

// Current folder of the process, and of a drive ('A'-'Z'), in Windows form
// without a trailing separator except at a root ("Z:\").
std::string DonaDirectoriActualPlataforma();
std::string DonaDirectoriActualUnitat(char unitat);
int CanviaDirectoriActualPlataforma(const std::string& nom);  // 0 or -1

// The private temporary folder in Windows form, with a trailing separator.
std::string DonaDirectoriTemporalPlataforma();

// Full path of the running program in Windows form (a Linux binary without an
// extension is seen as NAME.exe, so names derived from it follow the usual rules).
std::string DonaCamiProgramaPlataforma();
