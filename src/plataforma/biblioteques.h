// Libraries loaded by name (in place of LoadLibrary and GetProcAddress): a
// program names a library as Windows would ("x.dll"); the name map of
// sistema.ini says which shared object stands for it.
//
//   [Biblioteques]  library name = Linux path of the shared object; a relative
//                   path lies beside the running program.
//
// A name the map does not hold stands for "libx.so" beside the running
// program. The object is loaded from that path only: no search of the
// system's library folders.
#pragma once
#include <string>

constexpr const char* SECCIO_SISTEMA_BIBLIOTEQUES = "Biblioteques";

// Linux path of the shared object that stands for a library name (code page
// 1252, case of the key ignored).
std::string DonaCamiBiblioteca(const std::string& nom);

// Loads the library (all its symbols bound now, none made global): the
// handle, or null with the system's reason in `error`.
void* CarregaBiblioteca(const std::string& nom, std::string& error);
// A library of the system itself (a shared object's name, as "libx.so.4"),
// found where the system's loader looks: for the libraries the platform is
// built on, loaded only when first needed. The handle, or null with the reason.
void* CarregaBibliotecaSistema(const std::string& objecte, std::string& error);
// An entry point of a loaded library: its address, or null with the reason.
void* DonaFuncioBiblioteca(void* biblioteca, const std::string& funcio, std::string& error);
// The same into a typed pointer: false (and the pointer null) with the reason.
template <typename F>
bool ResolFuncio(void* biblioteca, const char* nom, F& funcio, std::string& error)
{
    funcio = reinterpret_cast<F>(DonaFuncioBiblioteca(biblioteca, nom, error));
    return funcio != nullptr;
}
// Unloads a library that CarregaBiblioteca loaded (null does nothing).
void AlliberaBiblioteca(void* biblioteca);
