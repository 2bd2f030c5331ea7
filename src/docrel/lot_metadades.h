// A command that reads or writes the metadata of many layers opens a batch
// of metadata work. While one is open, the reference tables of the metadata
// (the language tables and the keyword thesauri, and the user's copies of
// the reference-system catalogue) are looked for and opened once, whether
// they are found or not, instead of once for every layer or key: changes
// other programs make to them meanwhile are not seen. Without a batch every
// use looks for them again. Batches nest; one thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dbf/f_dbf.h"

class LotMetaDades {
public:
    LotMetaDades();
    ~LotMetaDades();
    LotMetaDades(const LotMetaDades&) = delete;
    LotMetaDades& operator=(const LotMetaDades&) = delete;
};

// The open batch (the outermost one), numbered from 1 within the process;
// 0 when none is open.
uint64_t DonaLotMetaDadesObert();

// The reference table of a name: in an open batch, a copy of the table the
// first call of the batch opened with obre (null when it gave none); else
// what obre gives now.
TaulaDBF ObreTaulaReferenciaDelLot(const std::string& nom, const std::function<TaulaDBF()>& obre);
