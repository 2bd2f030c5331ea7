// Envelopes of layers.
#pragma once

constexpr double ENVOLUPANT_NO_POSAT = 1e300;

// A bounding envelope; empty is MinX +1e300, MaxX -1e300, MinY +1e300, MaxY
// -1e300, and any bound at +-1e300 counts as unset.
struct Envolupant {
    double MinX = ENVOLUPANT_NO_POSAT;
    double MaxX = -ENVOLUPANT_NO_POSAT;
    double MinY = ENVOLUPANT_NO_POSAT;
    double MaxY = -ENVOLUPANT_NO_POSAT;
};
