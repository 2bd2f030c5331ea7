/*
 * Turns file times into local clock time, calendar fields and date records, and compares, checks
 * and advances the calendar fields. A file's dates go from DonaDatesLocalsFitxer, which reads the
 * stamps and shifts them to local time, through DonaIntervalDatesFitxers, which keeps the
 * extremes, to ConverteixFileTimesAIntervalDates, which fills the range. The zone shift is made
 * once, at the start of that path; the later steps only split the ticks into fields. The functions
 * on DataHoraSistema further down keep no state between calls.
 */
#include "general/temps_fitxer.h"

#include <chrono>
#include <climits>
#include <cstdio>

#include "general/datahora.h"
#include "general/datahora_intern.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

namespace {

constexpr int64_t DIES_1601_A_1970 = 134774;
constexpr uint64_t TICS_MAXIM = INT64_MAX;  // file times of 2^63 and above are refused

// No zone is applied here, so for a local kind the ticks must already be local. On a result of 1
// the caller's data is untouched, as it is first written after the conversion has succeeded.
int DataHoraDeTempsFitxer(TempsFitxer temps, uint8_t tipus_hora, DataHora& data)
{
    DataHoraSistema hora;
    if (ConverteixTempsFitxerAHoraSistema(temps, hora) || hora.Any > INT16_MAX)
        return 1;
    InicialitzaData(data);
    data.AnyData = static_cast<int16_t>(hora.Any);
    data.Mes = static_cast<uint8_t>(hora.Mes);
    data.Dia = static_cast<uint8_t>(hora.Dia);
    data.TipusHora = tipus_hora;
    data.Hora = static_cast<uint8_t>(hora.Hora);
    data.Minut = static_cast<uint8_t>(hora.Minut);
    data.Segon = static_cast<uint8_t>(hora.Segon);
    data.Centesima = static_cast<uint8_t>(hora.Milisegons / 10);
    if (tipus_hora == TIPUS_HORA_LOCAL_AMB_ZONA) {
        // The present bias only holds for a time of today.
        std::tm ara;
        int centesimes;
        // Both dates are compared as one number, year, month and day in decimal: 5 March 2024 is
        // 20240305.
        if (DonaAraLocal(ara, centesimes) && NumeroData(ara) == data.AnyData * 10000L + data.Mes * 100 + data.Dia)
            data.DesfasamentZona = static_cast<int16_t>(-ara.tm_gmtoff / 60);
        else
            data.TipusHora = TIPUS_HORA_LOCAL;
    }
    NormalitzaDataHora(data);
    return 0;
}

}  // namespace

int ConverteixTempsFitxerALocal(TempsFitxer utc, TempsFitxer& local)
{
    if (utc > TICS_MAXIM)
        return 1;
    std::time_t segons = static_cast<std::time_t>(static_cast<int64_t>(utc / TICS_PER_SEGON) - SEGONS_1601_A_1970);
    std::tm t;
    // localtime_r is not required to read the TZ setting by itself.
    tzset();
    if (!localtime_r(&segons, &t))
        return 1;
    const int64_t u = static_cast<int64_t>(utc);
    // The offset is the one in force at the converted instant. One hour ahead is 36,000,000,000
    // ticks; adding it to the full tick count keeps the fraction of a second that segons dropped.
    const int64_t desplacament = static_cast<int64_t>(t.tm_gmtoff) * TICS_PER_SEGON;
    // Checked before the sum is stored, since signed overflow is undefined. A zone behind UTC can
    // also push the first hours of 1601 below zero, which is refused.
    if ((desplacament > 0 && u > INT64_MAX - desplacament) || u + desplacament < 0)
        return 1;
    local = static_cast<TempsFitxer>(u + desplacament);
    return 0;
}

int ConverteixTempsFitxerAHoraSistema(TempsFitxer temps, DataHoraSistema& hora)
{
    using namespace std::chrono;
    if (temps > TICS_MAXIM)
        return 1;
    // Whole days give the date and the remainder the clock: 90,061 seconds are one day and 3,661
    // seconds, so 2 January 1601, 01:01:01.
    uint64_t segons = temps / TICS_PER_SEGON;
    sys_days dia{days{static_cast<int64_t>(segons / 86400) - DIES_1601_A_1970}};
    year_month_day data{dia};
    unsigned resta = static_cast<unsigned>(segons % 86400);
    hora.Any = static_cast<uint16_t>(static_cast<int>(data.year()));
    hora.Mes = static_cast<uint16_t>(static_cast<unsigned>(data.month()));
    hora.Dia = static_cast<uint16_t>(static_cast<unsigned>(data.day()));
    hora.DiaSetmana = static_cast<uint16_t>(weekday{dia}.c_encoding());
    hora.Hora = static_cast<uint16_t>(resta / 3600);
    hora.Minut = static_cast<uint16_t>(resta / 60 % 60);
    hora.Segon = static_cast<uint16_t>(resta % 60);
    // Cut, not rounded: 2,345,678 ticks past the second give 234 milliseconds.
    hora.Milisegons = static_cast<uint16_t>(temps % TICS_PER_SEGON / 10000);
    return 0;
}

int DonaDatesLocalsFitxer(const std::string& nom, TempsFitxer* creacio, TempsFitxer* escriptura)
{
    EstatFitxerPlataforma estat;
    if (DonaEstatFitxer(nom, estat) != 0)
        return 1;
    TempsFitxer local_creacio = 0, local_escriptura = 0;
    if (creacio) {
        // Creation is taken at the whole second while the write time keeps its nanoseconds, so a
        // file created and written within one second does not give -1.
        std::optional<TempsFitxer> utc = TempsFitxerDeSegons(estat.creacio, 0);
        if (!utc || ConverteixTempsFitxerALocal(*utc, local_creacio))
            return 1;
        *creacio = local_creacio;
    }
    // *creacio may already be filled when this part fails and returns 1.
    if (escriptura) {
        std::optional<TempsFitxer> utc = TempsFitxerDeSegons(estat.modificacio, estat.modificacio_ns);
        if (!utc || ConverteixTempsFitxerALocal(*utc, local_escriptura))
            return 1;
        *escriptura = local_escriptura;
    }
    return creacio && escriptura && local_creacio > local_escriptura ? -1 : 0;
}

int DonaIntervalDatesFitxers(IntervalDataHora& interval, std::span<const std::string> noms, bool escriptura)
{
    InicialitzaIntervalDates(interval);
    std::optional<TempsFitxer> minim, maxim;
    for (const std::string& nom : noms) {
        TempsFitxer temps;
        int resultat = escriptura ? DonaDatesLocalsFitxer(nom, nullptr, &temps) : DonaDatesLocalsFitxer(nom, &temps, nullptr);
        // The result -1 needs both times and cannot occur here, so past this line temps is set.
        if (resultat == 1)
            continue;
        if (!minim || temps < *minim)
            minim = temps;
        if (!maxim || temps > *maxim)
            maxim = temps;
    }
    // When all times are equal the second is left out, and Final stays as initialised.
    if (minim)
        ConverteixFileTimesAIntervalDates(*minim, *maxim == *minim ? std::nullopt : maxim,
                                          TIPUS_HORA_LOCAL_AMB_ZONA, interval);
    return 0;
}

int ConverteixFileTimesAIntervalDates(TempsFitxer primer, std::optional<TempsFitxer> segon, uint8_t tipus_hora,
                                      IntervalDataHora& interval)
{
    InicialitzaIntervalDates(interval);
    if (DataHoraDeTempsFitxer(primer, tipus_hora, interval.Inici))
        return 1;
    // A second time that cannot be converted does not fail the call; the range then has only its
    // start.
    if (segon && DataHoraDeTempsFitxer(*segon, tipus_hora, interval.Final))
        InicialitzaData(interval.Final);
    return 0;
}

// --- The system-time record ---

std::time_t ConverteixSystemTimeATemps(const DataHoraSistema& hora)
{
    std::tm t{};
    t.tm_year = hora.Any - 1900;
    t.tm_mon = hora.Mes - 1;
    t.tm_mday = hora.Dia;
    t.tm_hour = hora.Hora;
    t.tm_min = hora.Minut;
    t.tm_sec = hora.Segon;
    // Summer dates are read as standard time too: 12:00 in a zone one hour ahead of UTC gives
    // 11:00 UTC even in July.
    t.tm_isdst = 0;
    tzset();
    return std::mktime(&t);
}

// Unpacks the bit fields, with seconds stored in steps of two: date 0x5921 and time 0x6C30 give 1
// September 2024, 13:33:32.
std::time_t ConverteixDataHoraDOSATemps(uint16_t hora_dos, uint16_t data_dos)
{
    DataHoraSistema hora;
    hora.Segon = static_cast<uint16_t>((hora_dos & 0x1F) * 2);
    hora.Minut = static_cast<uint16_t>((hora_dos >> 5) & 0x3F);
    hora.Hora = static_cast<uint16_t>(hora_dos >> 11);
    hora.Dia = static_cast<uint16_t>(data_dos & 0x1F);
    hora.Mes = static_cast<uint16_t>((data_dos >> 5) & 0x0F);
    hora.Any = static_cast<uint16_t>(1980 + (data_dos >> 9));
    return ConverteixSystemTimeATemps(hora);
}

int ValidaSystemTime(const DataHoraSistema& hora, bool informa)
{
    static const char* const TEXTS[] = {"",
                                        "Invalid Year",
                                        "Invalid Month",
                                        "Invalid Day",
                                        "Invalid Hour",
                                        "Invalid Minute",
                                        "Invalid Second",
                                        "Invalid Millisecond"};
    int resultat = 0;
    // The month is tested before the day so that DonaDiesMes is asked only about months 1 to 12.
    // The result is also the index into TEXTS, so both orders must agree.
    if (hora.Any == 0)
        resultat = 1;
    else if (hora.Mes < 1 || hora.Mes > 12)
        resultat = 2;
    else if (hora.Dia == 0 || hora.Dia > DonaDiesMes(hora.Mes, hora.Any))
        resultat = 3;
    else if (hora.Hora > 23)
        resultat = 4;
    else if (hora.Minut >= 60)
        resultat = 5;
    else if (hora.Segon >= 60)
        resultat = 6;
    else if (hora.Milisegons >= 1000)
        resultat = 7;
    if (resultat != 0 && informa)
        MostraMissatgeError(TEXTS[resultat]);
    return resultat;
}

int ComparaSystemTime(const DataHoraSistema& a, const DataHoraSistema& b)
{
    // Compared from the year down, the first difference deciding. DiaSetmana takes no part, as the
    // date already implies it.
    auto camps = [](const DataHoraSistema& h) {
        return std::tie(h.Any, h.Mes, h.Dia, h.Hora, h.Minut, h.Segon, h.Milisegons);
    };
    if (camps(a) == camps(b))
        return 0;
    return camps(a) < camps(b) ? -1 : 1;
}

int AfegeixUnaHoraSystemTime(DataHoraSistema& hora)
{
    // The carry runs on a copy, so a refused year leaves the record whole: 31 December 2023 23:30
    // becomes 1 January 2024 00:30.
    DataHoraSistema copia = hora;
    if (++copia.Hora > 23) {
        copia.Hora = 0;
        if (++copia.Dia > DonaDiesMes(copia.Mes, copia.Any)) {
            copia.Dia = 1;
            if (++copia.Mes > 12) {
                copia.Mes = 1;
                if (copia.Any == UINT16_MAX)
                    return 1;
                ++copia.Any;
            }
        }
    }
    hora = copia;
    return 0;
}

int ComparaSystemTimeToleranciaHora(const DataHoraSistema& a, const DataHoraSistema& b)
{
    DataHoraSistema a_mes_una = a, b_mes_una = b;
    // Tried from both sides because either may be the later one. 10:00:00.000 and 11:00:00.000
    // count as equal, but 10:00:00.000 against 11:00:00.001 gives -1.
    if (ComparaSystemTime(a, b) == 0 ||
        (AfegeixUnaHoraSystemTime(a_mes_una) == 0 && ComparaSystemTime(a_mes_una, b) == 0) ||
        (AfegeixUnaHoraSystemTime(b_mes_una) == 0 && ComparaSystemTime(a, b_mes_una) == 0))
        return 0;
    return ComparaSystemTime(a, b);
}

