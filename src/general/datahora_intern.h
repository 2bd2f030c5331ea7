// What the date module's halves share: the present local time.
#pragma once
#include <ctime>

// The local time now, with its hundredths; false when the clock cannot be read.
bool DonaAraLocal(std::tm& ara, int& centesimes);
// YYYYMMDD of a calendar time.
long NumeroData(const std::tm& t);
