// The metadata record of a layer, with the members its callers use so far,
// and the setting of a band's NODATA.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "jpeg/bandes.h"

struct MetaDadesCapa {
    std::string FileIdentifier;
    // The layer's attribute table; for a raster, its band set.
    ConjuntBandes Bandes;
};

// Sets the NODATA of band i_banda of the record's band set. Flag 0 drops it
// (text and definition emptied). Otherwise the value is kept when it lies in
// the range of the band's cell type, else the type's default takes its place
// (doubles as given; NaN counts as outside), its text is written with the
// decimals the type needs and the definition copied when given. 0; 1 after
// message 480 for a cell type it does not know (only the flag changed), or
// after message 486 for a band index outside the set.
int PosaNODATABanda(MetaDadesCapa& metadades, size_t i_banda, int flag, double valor,
                    const std::optional<std::string>& definicio);
