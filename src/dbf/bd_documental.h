// The documentary database behind metadata values "#BD_DOCUMENTAL#". This
// system has none: every look-up answers that the item is not available, and
// the callers keep the marker as the value.
#pragma once
#include <cstddef>

struct MetaDadesCapa;

inline constexpr const char* MARCA_BD_DOCUMENTAL = "#BD_DOCUMENTAL#";

// Answer of a look-up whose item the documentary database cannot give.
inline constexpr int BD_DOCUMENTAL_NO_DISPONIBLE = 3;

// Looks up an item of a metadata record (tipus: the kind of item; index: its
// place in its list). With mostra set it first says that there is no support
// for it. 0 would mean filled; always BD_DOCUMENTAL_NO_DISPONIBLE.
int LlegeixElementBDDocumental(int tipus, MetaDadesCapa* metadades, size_t index, int mostra);
