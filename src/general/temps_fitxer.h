// File times (100-ns ticks since 1601) against the date record and the file
// layer, the system's date-and-time record with its one-hour tolerance, and
// DOS stamps.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

#include "base/temps_fitxer.h"

struct IntervalDataHora;

// The system's date-and-time record (local or UTC as each function says).
struct DataHoraSistema {
    uint16_t Any = 0;
    uint16_t Mes = 0;
    uint16_t DiaSetmana = 0;  // 0 Sunday
    uint16_t Dia = 0;
    uint16_t Hora = 0;
    uint16_t Minut = 0;
    uint16_t Segon = 0;
    uint16_t Milisegons = 0;
};

// A UTC file time as local clock time (the zone in force at that time). 0 or 1.
int ConverteixTempsFitxerALocal(TempsFitxer utc, TempsFitxer& local);
// A file time as calendar fields, without zone conversion. 0 or 1.
int ConverteixTempsFitxerAHoraSistema(TempsFitxer temps, DataHoraSistema& hora);

// Local creation and write times (either may be null): 0; 1 when the file is
// missing or its times cannot be read; -1 when both are asked for and the
// creation time is later than the write time.
int DonaDatesLocalsFitxer(const std::string& nom, TempsFitxer* creacio, TempsFitxer* escriptura);
// The earliest and latest creation (or, with `escriptura`, write) time of the
// files that can be read, as a range; empty when none can. 0.
int DonaIntervalDatesFitxers(IntervalDataHora& interval, std::span<const std::string> noms,
                             bool escriptura);
// Local file times as a range of the given kind (3 keeps the present zone
// only for today's date, else 1). 1 when the first time cannot be converted.
int ConverteixFileTimesAIntervalDates(TempsFitxer primer, std::optional<TempsFitxer> segon,
                                      uint8_t tipus_hora, IntervalDataHora& interval);

// --- The system-time record ---

// Seconds of a local time taken as standard time (no daylight saving); -1 when
// it cannot be converted.
std::time_t ConverteixSystemTimeATemps(const DataHoraSistema& hora);
std::time_t ConverteixDataHoraDOSATemps(uint16_t hora_dos, uint16_t data_dos);
// 0 valid, or 1-7 for the first bad field (year, month, day, hour, minute,
// second, millisecond), shown on request.
int ValidaSystemTime(const DataHoraSistema& hora, bool informa);
int ComparaSystemTime(const DataHoraSistema& a, const DataHoraSistema& b);
// 0; 1 when the year would overflow (the record is then unchanged).
int AfegeixUnaHoraSystemTime(DataHoraSistema& hora);
// 0 when identical or exactly one hour apart; otherwise ComparaSystemTime.
int ComparaSystemTimeToleranciaHora(const DataHoraSistema& a, const DataHoraSistema& b);
