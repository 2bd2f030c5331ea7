// Dates and times: the date record and its text form, lists of dates and
// ranges, time kinds and zones, readable texts and the clock. The module's
// file times with the system-time record and DOS stamps (temps_fitxer.h), and
// its sexagesimal angles (angles.h), are offered here too.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "general/angles.h"
#include "general/temps_fitxer.h"

// Kinds of time of a DataHora.
inline constexpr uint8_t TIPUS_HORA_CAP = 0;             // no time
inline constexpr uint8_t TIPUS_HORA_LOCAL = 1;           // local clock time
inline constexpr uint8_t TIPUS_HORA_UTC = 2;
inline constexpr uint8_t TIPUS_HORA_LOCAL_AMB_ZONA = 3;  // local clock time, DesfasamentZona known
inline constexpr uint8_t TIPUS_HORA_SOLAR_MITJANA = 4;   // at the longitude in ValorReal

inline constexpr uint8_t DATA_DESCONEGUDA = 99;       // unknown month, day, hour, minute or second
inline constexpr uint8_t CENTESIMA_DESCONEGUDA = 100;
inline constexpr double VALOR_REAL_NO_POSAT = 1e300;

// Flag of LlegeixDataHora and LlegeixLlistaIntervalsDates: the "S" mark
// (mean solar time) is allowed.
inline constexpr unsigned LLEGEIX_DATA_HORA_SOLAR = 0x01;

// A date and time. The defaults are those of InicialitzaData: no date.
struct DataHora {
    int16_t AnyData = 0;  // negative before the common era; 0 no date; 9999 no year either
    uint8_t Mes = DATA_DESCONEGUDA;
    uint8_t Dia = DATA_DESCONEGUDA;
    uint8_t TipusHora = TIPUS_HORA_CAP;
    uint8_t Hora = DATA_DESCONEGUDA;
    uint8_t Minut = DATA_DESCONEGUDA;
    uint8_t Segon = DATA_DESCONEGUDA;
    uint8_t Centesima = CENTESIMA_DESCONEGUDA;
    int16_t DesfasamentZona = 0;  // minutes, UTC = local + bias
    double ValorReal = VALOR_REAL_NO_POSAT;  // longitude in degrees for mean solar time
};

// A date range; an end without a year makes it a single date.
struct IntervalDataHora {
    DataHora Inici;
    DataHora Final;
};


// --- Records and their text form ---

void InicialitzaData(DataHora& data);
void InicialitzaHoraData(DataHora& data);
void InicialitzaIntervalDates(IntervalDataHora& interval);
// Clears the parts that an unknown part above them makes meaningless.
void NormalitzaDataHora(DataHora& data);

// 0 parsed (parts may be unknown); 1 invalid (the record holds no date);
// 2 out of memory. With `informa`, an invalid text is reported, naming the
// key when section, key and file are all given.
int LlegeixDataHora(const std::string& text, DataHora& data, const std::string& seccio,
                    const std::string& clau, const std::string& fitxer, bool informa,
                    unsigned flags);
std::string FormataDataHora(const DataHora& data);

// A list of dates and ranges ("a;b,c"). This form makes a new array sized to
// the items found (empty when there are none).
std::vector<IntervalDataHora> LlegeixLlistaIntervalsDates(const std::string& text,
                                                          const std::string& seccio,
                                                          const std::string& clau,
                                                          const std::string& fitxer,
                                                          unsigned flags);
// This form fills the caller's places: n of them are read, the rest emptied.
// 0, or 1 for a blank text (places untouched) or out of memory, with n 0.
int LlegeixLlistaIntervalsDates(size_t& n, std::span<IntervalDataHora> intervals,
                                const std::string& text, const std::string& seccio,
                                const std::string& clau, const std::string& fitxer,
                                unsigned flags);
// 0, or 1 out of memory (message 264).
int FormataLlistaIntervalsDates(std::string& text, std::span<const IntervalDataHora> intervals);

// Zone text: a sign and four digits of hours and minutes.
int LlegeixZonaHoraria(const std::string& text, int16_t& desfasament);
std::string FormataZonaHoraria(long desfasament);             // "+0100"; "" when out of range
std::string FormataZonaHorariaAmbDosPunts(long desfasament);  // "+01:00"; "" when out of range

// "hh:mm:ss.cc" (any of ":-/. " between the parts) rewritten as "HHMMSSCC".
int ValidaTextHora(std::string& text, bool informa);

// Readable texts in the user's language.
int FormataDataDMA(const DataHora& data, std::string& text);  // 1 and "" when there is no date
int FormataHoraHMS(const DataHora& data, std::string& text);  // 1 and "" when there is no time
std::string FormataDataHoraLlegible(const DataHora& data, bool amb_tipus_hora);
std::string FormataIntervalDatesLlegible(const IntervalDataHora& interval, bool amb_tipus_hora,
                                         int idioma);

// --- Ranges ---

int DuplicaIntervalsDates(std::vector<IntervalDataHora>& desti,
                          std::span<const IntervalDataHora> font);
// Appends a copy of the range (an empty one for null) unless it is already there.
int AfegeixIntervalDates(std::vector<IntervalDataHora>& intervals, const IntervalDataHora* interval);
int AfegeixIntervalsDates(std::vector<IntervalDataHora>& intervals,
                          std::span<const IntervalDataHora> nous);
bool EsIntervalDataUnica(const IntervalDataHora& interval);
// 0 when both ends agree in every field but the bias and ValorReal; 1 otherwise.
int ComparaIntervalsDates(const IntervalDataHora& a, const IntervalDataHora& b);

// --- Comparison and conversion ---

// -1, 0, 1. With `anula_si_igual`, equal dates leave b with no date.
int ComparaDatesHora(const DataHora& a, const DataHora& b);
int ComparaDatesHora(const DataHora& a, DataHora& b, bool anula_si_igual);
// The same after bringing zone times to UTC (the converted values are copies).
int ComparaDatesHoraAmbZona(const DataHora& a, DataHora& b, bool anula_si_igual);
// 0 with the converted record; 1 when the record cannot be converted.
int ConverteixAUTC(const DataHora& data, DataHora& utc);
int ConverteixAHoraSolar(const DataHora& data, DataHora& solar);
// Adds minutes to the known parts. 0; 1 when the year would leave its range
// (the record is then unchanged).
int SumaMinutsDataHora(int16_t minuts, DataHora& data);

// --- Calendar and clock ---

int DonaDiesMes(int mes, int any);
std::time_t DonaTempsActual();
void DonaDataAvui(int& dia, int& mes, int& any);
long DonaDataAvuiNumero();              // YYYYMMDD
long DonaHoraActualNumero();            // HHMMSS
long DonaHoraActualCentesimesNumero();  // HHMMSSCC
std::string DonaTextDataHoraActualSenseZona();
int DonaDataHoraActualSenseZona(DataHora& data);
// The present zone is that of the C library (TZ); "" when it cannot be told.
std::string DonaTextDataHoraActual();
int DonaDataHoraActual(DataHora& data);
