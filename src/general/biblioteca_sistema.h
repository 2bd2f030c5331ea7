// A library of the system that a program loads at its first use, by the name
// the system's loader knows it by, and never unloads: one home for binding
// its entry points and for saying, in the catalogue's words, why it cannot be
// loaded.
#pragma once
#include <string>

#include "plataforma/biblioteques.h"

// Loads the shared object `objecte` and has `resol` bind its entry points
// (false, with the reason, at the first one missing): true; else false after
// the catalogue's message `missatge` (the object's name, the system's reason),
// the object unloaded.
bool CarregaBibliotecaSistemaOAvisa(const char* objecte, unsigned missatge,
                                    bool (*resol)(void* biblioteca, std::string& error));
