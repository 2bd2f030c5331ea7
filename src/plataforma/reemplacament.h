// Replacements whose writer may run on another thread.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

// ReemplacaFitxerMapejat (fitxers.h) for a writer that touches nothing but
// its stream and what it owns, and whose data are already checked. In an
// open batch a file that replaces none is then made by one of the batch's
// writer threads while the caller goes on; the batch reports its failure as
// that of any waiting file (Fallits). Elsewhere it is made at once.
int ReemplacaFitxerMapejatDeFons(const std::string& cami, std::function<bool(std::FILE*)> escriu);
