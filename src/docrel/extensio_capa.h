// The extent block of a layer or of a band, with the members its callers
// use so far.
#pragma once
#include "geometry/env.h"

struct ExtensioCapa {
    Envolupant Env;       // MinX, MaxX, MinY, MaxY of section EXTENT
    double toler_env = 0;  // tolerance of the envelope, 0 when absent
};
