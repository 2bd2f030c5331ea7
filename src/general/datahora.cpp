/*
 * Reads, checks, writes, compares and shifts dates and times of which any tail may be unknown.
 * Text in digit form becomes a DataHora record through LlegeixDataHora, and NormalitzaDataHora
 * then makes all finer fields unknown below the first unknown one, an order the formatters and
 * comparisons build on. Ranges are pairs of such records, read from and written to lists separated
 * by ';'. Changes of time zone pass through SumaMinutsDataHora, which carries minutes into hours,
 * days, months and years. The clock functions take one instant from DonaAraLocal and turn it into
 * numbers, text or a record.
 */
#include "general/datahora.h"
#include "general/datahora_intern.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <tuple>

#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

namespace {


// Both 0 and 9999 stand for no year in comparisons and readable forms; NormalitzaDataHora and
// FormataDataHora test for 0 alone.
bool EsAnyDesconegut(int any) { return any == 0 || any == 9999; }

// A text that the number classifier takes for an integer or a real.
bool EsTextNumeric(std::string text)
{
    int tipus = DonaTipusNumeroText(text);
    // A real passes too; the callers then use just the digits before its first non-digit.
    return tipus == ES_ENTER_PETIT || tipus == ES_ENTER || tipus == ES_REAL;
}

// The value of the digits that start the text (after blanks); nullopt when it
// does not fit 64 bits.
std::optional<uint64_t> LlegeixDigitsInicials(const std::string& text)
{
    uint64_t valor = 0;
    // For an empty or blank text the search gives npos, the loop does not run and the value is 0.
    for (size_t i = text.find_first_not_of(BLANCS); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tested before multiplying, because an unsigned overflow would wrap silently into a
        // smaller, plausible value.
        if (valor > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        valor = valor * 10 + digit;
    }
    return valor;
}

// A whole text (blanks around allowed) read as a finite real.

void InformaDataErronia(const std::string& part, const std::string& seccio, const std::string& clau,
                        const std::string& fitxer)
{
    // The detailed message needs section, key and file together; with one of them empty the
    // general one is shown.
    if (!seccio.empty() && !clau.empty() && !fitxer.empty())
        MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, part.c_str(), clau.c_str(),
                                       seccio.c_str(), fitxer.c_str()));
    else
        MostraMissatgeError(FormataStb(msg::Parametre_incorrecte, stb(0, msg::Data).c_str()));
}

// Reads "yyyymmdd", optionally followed by blanks and "hhmmsscc" with a kind mark: Z or U, S, or a
// signed zone. Returns 0 when at least the year could be used, 1 for empty or wrong text. A failed
// allocation is left to LlegeixDataHora, which turns it into 2.
int LlegeixDataHoraSenseExcepcions(const std::string& text, DataHora& data, const std::string& seccio,
                                   const std::string& clau, const std::string& fitxer, bool informa,
                                   unsigned flags)
{
    // Done before any return, so that an empty text still leaves a defined record with no date.
    InicialitzaData(data);
    std::string net = RetallaInici(text);
    if (net.empty())
        return 1;
    size_t blanc = net.find_first_of(BLANCS);
    std::string part_data = net.substr(0, blanc);
    std::string part_hora = blanc == std::string::npos ? std::string() : RetallaInici(net.substr(blanc));

    // Clears the record again, because an error in the time mark comes after year, month and day
    // have been stored.
    auto erroni = [&]() {
        InicialitzaData(data);
        if (informa)
            InformaDataErronia(part_data, seccio, clau, fitxer);
        return 1;
    };

    bool negatiu = part_data[0] == '-';
    std::string xifres = negatiu ? part_data.substr(1) : part_data;
    if (!EsTextNumeric(xifres))
        return erroni();
    std::optional<uint64_t> valor = LlegeixDigitsInicials(xifres);
    // A year that does not fit the record is refused rather than wrapped.
    if (!valor || *valor / 10000 > INT16_MAX)
        return erroni();
    // Fields are cut from the right, so the year may have any number of digits: 20240315 gives
    // 2024, 3 and 15, and "-0440315" gives the year -44.
    int any = static_cast<int>(*valor / 10000);
    if (negatiu)
        any = -any;
    // 9999 is a mark for no year, so it is refused as a date. Year 0 goes on and is emptied by
    // NormalitzaDataHora, still with result 0.
    if (any == 9999)
        return erroni();
    data.AnyData = static_cast<int16_t>(any);

    int mes = static_cast<int>(*valor / 100 % 100);
    int dia = static_cast<int>(*valor % 100);
    // A month outside 1 to 12 is taken as unknown, not as an error: the year stands alone and the
    // time part is ignored.
    if (mes < 1 || mes > 12) {
        NormalitzaDataHora(data);
        return 0;
    }
    data.Mes = static_cast<uint8_t>(mes);
    // A day the month does not have is dropped in the same way: "20230229" is kept as February
    // 2023.
    if (dia == 0 || dia > DonaDiesMes(mes, any)) {
        NormalitzaDataHora(data);
        return 0;
    }
    data.Dia = static_cast<uint8_t>(dia);
    data.DesfasamentZona = 0;

    if (part_hora.find_first_not_of(BLANCS) != std::string::npos) {
        uint8_t tipus = TIPUS_HORA_LOCAL;
        int16_t desfasament = 0;
        // The kind is told by the last character; failing that, by a sign inside the text. The
        // mark is cut off before the digits are tested as a number.
        char darrer = part_hora.back();
        if (darrer == 'Z' || darrer == 'U') {
            tipus = TIPUS_HORA_UTC;
            part_hora.pop_back();
        } else if (darrer == 'S') {
            if (!(flags & LLEGEIX_DATA_HORA_SOLAR))
                return erroni();
            tipus = TIPUS_HORA_SOLAR_MITJANA;
            part_hora.pop_back();
        } else if (size_t signe = part_hora.find_first_of("+-"); signe != std::string::npos) {
            // An unreadable zone does not spoil the time, which is then kept as plain local time
            // with offset 0.
            if (LlegeixZonaHoraria(part_hora.substr(signe), desfasament) == 0)
                tipus = TIPUS_HORA_LOCAL_AMB_ZONA;
            else
                desfasament = 0;
            part_hora.resize(signe);
        }
        // A time that is not numeric, or whose hour is 24 or more, is dropped without an error and
        // the date is kept.
        if (EsTextNumeric(part_hora)) {
            std::optional<uint64_t> g = LlegeixDigitsInicials(part_hora);
            if (g && *g / 1000000 < 24) {
                data.TipusHora = tipus;
                data.DesfasamentZona = desfasament;
                // Counted from the right, so all eight digits are needed: 14300500 is 14:30:05.00,
                // while "1430" would give hour 0, minute 0, second 14. Minutes or seconds above
                // 60, such as 99, become unknown.
                data.Hora = static_cast<uint8_t>(*g / 1000000);
                uint64_t minut = *g / 10000 % 100, segon = *g / 100 % 100;
                data.Minut = minut > 60 ? DATA_DESCONEGUDA : static_cast<uint8_t>(minut);
                data.Segon = segon > 60 ? DATA_DESCONEGUDA : static_cast<uint8_t>(segon);
                data.Centesima = static_cast<uint8_t>(*g % 100);
            }
        }
    }
    // Spreads an unknown minute to the seconds and hundredths that were just stored.
    NormalitzaDataHora(data);
    return 0;
}

// " (kind in words)" for a time kind; for kind 3 with one or two biases.
std::string TextTipusHora(uint8_t tipus, std::optional<int16_t> desfasament,
                          std::optional<int16_t> desfasament_final, int idioma)
{
    switch (tipus) {
    case TIPUS_HORA_LOCAL:
        return FormataCadena(" (%s)", stb(0, msg::Hora_local_rellotge, idioma).c_str());
    case TIPUS_HORA_UTC:
        return FormataCadena(" (%s)", stb(0, msg::Hora_UTC, idioma).c_str());
    case TIPUS_HORA_SOLAR_MITJANA:
        return FormataCadena(" (%s)", stb(0, msg::Hora_solar_mitjana_local, idioma).c_str());
    case TIPUS_HORA_LOCAL_AMB_ZONA: {
        std::string local = stb(0, msg::Hora_local_rellotge, idioma);
        // Equal offsets, or an offset at one end alone, are shown once; two different ones are
        // both shown, joined by the word for "and".
        if (!desfasament)
            desfasament = desfasament_final;
        else if (desfasament_final && *desfasament_final != *desfasament)
            return FormataCadena(" (%s, %s %s %s)", local.c_str(),
                                 FormataZonaHorariaAmbDosPunts(*desfasament).c_str(),
                                 stb(0, msg::Conjuncio_i, idioma).c_str(),
                                 FormataZonaHorariaAmbDosPunts(*desfasament_final).c_str());
        return FormataCadena(" (%s, %s)", local.c_str(),
                             FormataZonaHorariaAmbDosPunts(desfasament.value_or(0)).c_str());
    }
    default:
        return {};
    }
}

// The date and time of a record, readable, joined by a blank.
std::string DataIHoraLlegibles(const DataHora& data)
{
    std::string text, hora;
    FormataDataDMA(data, text);
    FormataHoraHMS(data, hora);
    if (!hora.empty()) {
        if (!text.empty())
            text += ' ';
        text += hora;
    }
    return text;
}

// One level of the comparison: both unknown ends it as equal, an unknown
// value sorts first; nullopt when the level is equal and known.
std::optional<int> ComparaNivell(int x, int y, int desconegut)
{
    if (x == desconegut && y == desconegut)
        return 0;
    if (x == desconegut)
        return -1;
    if (y == desconegut)
        return 1;
    if (x != y)
        return x < y ? -1 : 1;
    return std::nullopt;
}

// Gives -1, 0 or 1 from the first level that decides, year down to hundredths. It compares the
// digits as they stand, without regard to time kind or zone offset; the callers deal with those.
int ComparaNivells(const DataHora& a, const DataHora& b)
{
    bool a_desconegut = EsAnyDesconegut(a.AnyData), b_desconegut = EsAnyDesconegut(b.AnyData);
    if (a_desconegut && b_desconegut)
        return 0;
    // Either one unknown gives -1, so that a range whose end has no year is
    // never swapped.
    if (a_desconegut || b_desconegut)
        return -1;
    if (a.AnyData != b.AnyData)
        return a.AnyData < b.AnyData ? -1 : 1;
    // The optional is true even when it holds 0, so two unknown months end the comparison here as
    // equal; an empty one passes on to the next level.
    if (auto r = ComparaNivell(a.Mes, b.Mes, DATA_DESCONEGUDA))
        return *r;
    if (auto r = ComparaNivell(a.Dia, b.Dia, DATA_DESCONEGUDA))
        return *r;
    bool a_hora = a.TipusHora != TIPUS_HORA_CAP, b_hora = b.TipusHora != TIPUS_HORA_CAP;
    if (!a_hora && !b_hora)
        return 0;
    // On the same day, the record without a time sorts before the one with a time.
    if (a_hora != b_hora)
        return a_hora ? 1 : -1;
    if (auto r = ComparaNivell(a.Hora, b.Hora, DATA_DESCONEGUDA))
        return *r;
    if (auto r = ComparaNivell(a.Minut, b.Minut, DATA_DESCONEGUDA))
        return *r;
    if (auto r = ComparaNivell(a.Segon, b.Segon, DATA_DESCONEGUDA))
        return *r;
    if (auto r = ComparaNivell(a.Centesima, b.Centesima, CENTESIMA_DESCONEGUDA))
        return *r;
    return 0;
}

// NaN and infinities are refused here, before the longitude is multiplied and cast to a 16-bit
// integer, where such values would be undefined behaviour.
bool EsLongitudUtil(double longitud)
{
    return std::isfinite(longitud) && longitud >= -180 && longitud <= 180;
}

// Minutes of mean solar time ahead of UTC at a longitude (east positive).
int16_t MinutsSolars(double longitud) { return static_cast<int16_t>(std::trunc(longitud * 4)); }

// The longitude is read from ValorReal. At 2.5 degrees east the sun is 10 minutes ahead, so solar
// 12:00 becomes 11:50 UTC. The work is done on a copy: utc stays unchanged on failure and may be
// the same object as data.
int ConverteixHoraSolarAUTC(const DataHora& data, DataHora& utc)
{
    if (!EsLongitudUtil(data.ValorReal))
        return 1;
    DataHora copia = data;
    if (SumaMinutsDataHora(static_cast<int16_t>(-MinutsSolars(data.ValorReal)), copia))
        return 1;
    copia.TipusHora = TIPUS_HORA_UTC;
    utc = copia;
    return 0;
}

// The year after or before, skipping 0 (which means no date); nullopt when it
// leaves the record's range.
std::optional<int> AnySeguent(int any, int pas)
{
    int nou = any + pas;
    // From -1 one step forward gives 1, and from 1 one step back gives -1.
    if (nou == 0)
        nou += pas;
    if (nou > INT16_MAX || nou < INT16_MIN)
        return std::nullopt;
    return nou;
}

// The local time now, with its hundredths.

long NumeroHora(const std::tm& t) { return t.tm_hour * 10000L + t.tm_min * 100 + t.tm_sec; }


}  // namespace

// Seconds and hundredths come from the same instant, so they cannot disagree at the turn of a
// second. On false the outputs must not be used.
bool DonaAraLocal(std::tm& ara, int& centesimes)
{
    std::timespec instant{};
    if (std::timespec_get(&instant, TIME_UTC) == 0)
        return false;
    // localtime_r need not look at the zone settings by itself, so they are loaded explicitly
    // first.
    tzset();
    if (!localtime_r(&instant.tv_sec, &ara))
        return false;
    // Nanoseconds divided by ten million give 0 to 99.
    centesimes = static_cast<int>(instant.tv_nsec / 10000000);
    return true;
}

// The date as yyyymmdd. tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 15 give
// 20240315.
long NumeroData(const std::tm& t) { return (t.tm_year + 1900L) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; }

// --- Records and their text form ---

void InicialitzaHoraData(DataHora& data)
{
    data.TipusHora = TIPUS_HORA_CAP;
    data.Hora = data.Minut = data.Segon = DATA_DESCONEGUDA;
    data.Centesima = CENTESIMA_DESCONEGUDA;
    data.DesfasamentZona = 0;
    data.ValorReal = VALOR_REAL_NO_POSAT;
}

// Empties the whole record; the time part also resets ValorReal, so a longitude kept there is
// lost.
void InicialitzaData(DataHora& data)
{
    data.AnyData = 0;
    data.Mes = data.Dia = DATA_DESCONEGUDA;
    InicialitzaHoraData(data);
}

void InicialitzaIntervalDates(IntervalDataHora& interval)
{
    InicialitzaData(interval.Inici);
    InicialitzaData(interval.Final);
}

// The order of the tests matters, since each one reads what the one before may have set. An
// unknown day, for example, removes the time kind, which removes the hour, then minute, second and
// hundredths. ValorReal is left alone.
void NormalitzaDataHora(DataHora& data)
{
    if (data.AnyData == 0)
        data.Mes = DATA_DESCONEGUDA;
    if (data.Mes == DATA_DESCONEGUDA)
        data.Dia = DATA_DESCONEGUDA;
    if (data.Dia == DATA_DESCONEGUDA)
        data.TipusHora = TIPUS_HORA_CAP;
    if (data.TipusHora == TIPUS_HORA_CAP) {
        data.Hora = DATA_DESCONEGUDA;
        data.DesfasamentZona = 0;
    }
    if (data.Hora == DATA_DESCONEGUDA)
        data.Minut = DATA_DESCONEGUDA;
    if (data.Minut == DATA_DESCONEGUDA)
        data.Segon = DATA_DESCONEGUDA;
    if (data.Segon == DATA_DESCONEGUDA)
        data.Centesima = CENTESIMA_DESCONEGUDA;
}

// Returns 0 when read, 1 for empty or wrong text and 2 when memory ran out. In the last case the
// record is emptied and the message is shown even with informa false.
int LlegeixDataHora(const std::string& text, DataHora& data, const std::string& seccio,
                    const std::string& clau, const std::string& fitxer, bool informa, unsigned flags)
{
    try {
        return LlegeixDataHoraSenseExcepcions(text, data, seccio, clau, fitxer, informa, flags);
    } catch (const std::bad_alloc&) {
        InicialitzaData(data);
        MostraMissatgeSenseMemoria();
        return 2;
    }
}

// Writes the form that LlegeixDataHora reads, and an empty text for year 0. Unknown months, days,
// hours, minutes and seconds are written as their stored mark value.
std::string FormataDataHora(const DataHora& data)
{
    if (data.AnyData == 0)
        return {};
    // A negative year keeps its minus sign inside the four places: -0440315.
    std::string text = FormataCadena("%04d%02d%02d", data.AnyData, data.Mes, data.Dia);
    if (data.TipusHora == TIPUS_HORA_CAP)
        return text;
    // Unknown hundredths are written as 00, so after known seconds they read back as a known 0.
    // The kind mark must stay last, where the reader looks for it.
    text += FormataCadena(" %02d%02d%02d%02d", data.Hora, data.Minut, data.Segon,
                          data.Centesima == CENTESIMA_DESCONEGUDA ? 0 : data.Centesima);
    if (data.TipusHora == TIPUS_HORA_UTC)
        text += 'Z';
    else if (data.TipusHora == TIPUS_HORA_SOLAR_MITJANA)
        text += 'S';
    else if (data.TipusHora == TIPUS_HORA_LOCAL_AMB_ZONA)
        text += FormataZonaHoraria(data.DesfasamentZona);
    return text;
}

// Reads "start,end;start;..." into the caller's array and puts the number of ranges stored in n.
// Items beyond the array's size are ignored. Returns 1 for a blank text or lack of memory, 0
// otherwise, even when single dates were wrong.
int LlegeixLlistaIntervalsDates(size_t& n, std::span<IntervalDataHora> intervals, const std::string& text,
                                const std::string& seccio, const std::string& clau, const std::string& fitxer,
                                unsigned flags)
{
    n = 0;
    if (text.find_first_not_of(BLANCS) == std::string::npos)
        return 1;
    try {
        size_t inici_item = 0;
        // Equality with the size is allowed so that a final ';' yields one empty item, which is
        // dropped below for having no year. After the last item the start is size + 1, which ends
        // the loop.
        while (n < intervals.size() && inici_item <= text.size()) {
            size_t fi_item = text.find(';', inici_item);
            if (fi_item == std::string::npos)
                fi_item = text.size();
            std::string item = Retalla(text.substr(inici_item, fi_item - inici_item));
            inici_item = fi_item + 1;

            IntervalDataHora interval;
            size_t coma = item.find(',');
            // Just result 2 stops the list. A wrong date has been reported by then and leaves its
            // end without a year, which is handled below.
            if (LlegeixDataHora(item.substr(0, coma), interval.Inici, seccio, clau, fitxer, true, flags) == 2)
                throw std::bad_alloc();
            if (coma != std::string::npos &&
                LlegeixDataHora(item.substr(coma + 1), interval.Final, seccio, clau, fitxer, true, flags) == 2)
                throw std::bad_alloc();
            DataHora& inici = interval.Inici;
            DataHora& final = interval.Final;
            // When both ends have a time of different kinds, the start decides. The end takes over
            // its kind and offset, but its digits are not shifted.
            if (inici.TipusHora != TIPUS_HORA_CAP && final.TipusHora != TIPUS_HORA_CAP &&
                inici.TipusHora != final.TipusHora) {
                final.TipusHora = inici.TipusHora;
                final.DesfasamentZona = inici.DesfasamentZona;
            }
            // Puts the ends in order. An end with the same kind, offset and digits as the start is
            // cleared by the comparison, which leaves a single date.
            if (ComparaDatesHoraAmbZona(inici, final, true) > 0)
                std::swap(inici, final);
            // If the end alone has a year it becomes the start, so each stored range has a start
            // year.
            if (inici.AnyData == 0) {
                if (final.AnyData == 0)
                    continue;
                inici = final;
                InicialitzaData(final);
            }
            intervals[n++] = interval;
        }
        // Slots left over are emptied, so old contents do not pass for ranges.
        for (size_t i = n; i < intervals.size(); ++i)
            InicialitzaIntervalDates(intervals[i]);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        n = 0;
        return 1;
    }
}

// The result is empty both for a blank text and for a failure; the caller cannot tell them apart
// from the value.
std::vector<IntervalDataHora> LlegeixLlistaIntervalsDates(const std::string& text, const std::string& seccio,
                                                          const std::string& clau, const std::string& fitxer,
                                                          unsigned flags)
{
    try {
        std::vector<IntervalDataHora> intervals;
        if (text.find_first_not_of(BLANCS) == std::string::npos)
            return intervals;
        // There is at most one range more than there are ';', so the array cannot be too short; it
        // is cut to the number read afterwards.
        intervals.resize(static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
        size_t n = 0;
        if (LlegeixLlistaIntervalsDates(n, intervals, text, seccio, clau, fitxer, flags) != 0)
            return {};
        intervals.resize(n);
        intervals.shrink_to_fit();
        return intervals;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return {};
    }
}

int FormataLlistaIntervalsDates(std::string& text, std::span<const IntervalDataHora> intervals)
{
    try {
        std::string nou;
        for (size_t i = 0; i < intervals.size(); ++i) {
            const IntervalDataHora& interval = intervals[i];
            // Ranges without a start year are skipped.
            if (interval.Inici.AnyData == 0)
                continue;
            nou += FormataDataHora(interval.Inici);
            if (!EsIntervalDataUnica(interval))
                nou += ',' + FormataDataHora(interval.Final);
            // The separator depends on the position, not on what follows: if the last ranges are
            // skipped, a ';' stays at the end and the reader drops the empty item it makes.
            if (i + 1 < intervals.size())
                nou += ';';
        }
        // The caller's text is replaced after the whole list is built, so it is unchanged when
        // memory runs out.
        text = std::move(nou);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Reads exactly a sign and four digits. The stored offset is the minutes to add to local time to
// reach UTC, hence the opposite sign: "+0130" gives -90. On result 1 the offset is not touched.
int LlegeixZonaHoraria(const std::string& text, int16_t& desfasament)
{
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-'))
        return 1;
    for (size_t i = 1; i < 5; ++i)
        if (text[i] < '0' || text[i] > '9')
            return 1;
    int n = std::atoi(text.c_str() + 1);
    if (text[0] == '-')
        n = -n;
    // Division truncates toward zero, so both parts carry the sign: -130 splits into -1 hour and
    // -30 minutes.
    int minuts = n % 100, hores = n / 100;
    if (std::abs(minuts) > 59 || std::abs(hores) > 16)
        return 1;
    int valor = -(hores * 60 + minuts);
    // The hour test alone would let 16:59 through; this one sets the limit at 16:00 exactly.
    if (std::abs(valor) > 960)
        return 1;
    desfasament = static_cast<int16_t>(valor);
    return 0;
}

// Zones beyond the reader's bound of 16 hours are not written, so that every
// zone written reads back.
std::string FormataZonaHoraria(long desfasament)
{
    // The stored sign is turned back when writing: -90 gives "+0130", and 0 gives "+0000".
    if (std::labs(desfasament) > 960)
        return {};
    long magnitud = std::labs(desfasament);
    return FormataCadena("%c%02ld%02ld", desfasament > 0 ? '-' : '+', magnitud / 60, magnitud % 60);
}

// The form for display. LlegeixZonaHoraria does not accept it, since the colon makes it six
// characters long.
std::string FormataZonaHorariaAmbDosPunts(long desfasament)
{
    if (std::labs(desfasament) > 960)
        return {};
    long magnitud = std::labs(desfasament);
    return FormataCadena("%c%02ld:%02ld", desfasament > 0 ? '-' : '+', magnitud / 60, magnitud % 60);
}

// Turns a typed "hh:mm:ss.cc" into the digits "hhmmsscc". Here 1 means accepted and 0 refused, the
// reverse of the reading functions. On refusal the text stays as typed.
int ValidaTextHora(std::string& text, bool informa)
{
    const std::string desconeguda = "99999999";
    auto erroni = [&]() {
        if (informa) {
            std::string mostrat = text.substr(0, text.find_last_not_of(BLANCS) + 1);
            MostraMissatgeError(FormataStb(msg::Format_hora_invalid, mostrat.c_str()));
        }
        return 0;
    };
    if (text.find_first_not_of(BLANCS) == std::string::npos) {
        text = desconeguda;
        return 1;
    }
    // Missing characters at the end count as blanks: "14:30" is 14:30 with no seconds.
    std::string t = text.substr(0, text.find_last_not_of(BLANCS) + 1);
    if (t.size() > 11)
        return erroni();
    // Padding to the full layout lets the checks below index all positions; the added blanks also
    // count as separators.
    t.resize(11, ' ');
    for (size_t i : {2, 5, 8})
        if (std::string_view(":-/. ").find(t[i]) == std::string_view::npos)
            return erroni();
    auto digits = [&](size_t i) { return t[i] >= '0' && t[i] <= '9' && t[i + 1] >= '0' && t[i + 1] <= '9'; };
    auto blancs = [&](size_t i) { return t[i] == ' ' && t[i + 1] == ' '; };
    auto valor = [&](size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); };

    // A blank hour makes the whole time unknown, whatever digits follow it.
    if (blancs(0)) {
        text = desconeguda;
        return 1;
    }
    if (!digits(0))
        return erroni();
    if (valor(0) >= 24) {
        // Called for its message alone, and before the text is replaced, because the message
        // quotes it. The hour is then accepted as an unknown time.
        erroni();
        text = desconeguda;
        return 1;
    }
    int parts[3];
    for (int k = 0; k < 2; ++k) {
        size_t i = 3 + 3 * static_cast<size_t>(k);
        // A blank minute or second becomes 99, which the reader takes as unknown because it is
        // above 60.
        if (blancs(i))
            parts[k] = 99;
        else if (digits(i) && valor(i) <= 60)
            parts[k] = valor(i);
        else
            return erroni();
    }
    // Blank hundredths count as 0, unlike blank minutes and seconds: "14:30" becomes "14309900".
    if (blancs(9))
        parts[2] = 0;
    else if (digits(9))
        parts[2] = valor(9);
    else
        return erroni();
    text = FormataCadena("%02d%02d%02d%02d", valor(0), parts[0], parts[1], parts[2]);
    return 1;
}

// Unknown parts are left as blanks so that the columns stay aligned: March 2024 without a day is "
// -03-2024". Without a year the text is emptied and the result is 1.
int FormataDataDMA(const DataHora& data, std::string& text)
{
    if (EsAnyDesconegut(data.AnyData)) {
        text.clear();
        return 1;
    }
    if (data.Mes == DATA_DESCONEGUDA)
        text = FormataCadena("  -  -%04d", data.AnyData);
    else if (data.Dia == DATA_DESCONEGUDA)
        text = FormataCadena("  -%02d-%04d", data.Mes, data.AnyData);
    else
        text = FormataCadena("%02d-%02d-%04d", data.Dia, data.Mes, data.AnyData);
    return 0;
}

// Stops at the first unknown field, so a time without seconds is "14:30". Returns 1 with an empty
// text when there is no time.
int FormataHoraHMS(const DataHora& data, std::string& text)
{
    if (data.TipusHora == TIPUS_HORA_CAP || data.Hora == DATA_DESCONEGUDA) {
        text.clear();
        return 1;
    }
    if (data.Minut == DATA_DESCONEGUDA)
        text = FormataCadena("%02d", data.Hora);
    else if (data.Segon == DATA_DESCONEGUDA)
        text = FormataCadena("%02d:%02d", data.Hora, data.Minut);
    else if (data.Centesima == CENTESIMA_DESCONEGUDA)
        text = FormataCadena("%02d:%02d:%02d", data.Hora, data.Minut, data.Segon);
    else
        text = FormataCadena("%02d:%02d:%02d.%02d", data.Hora, data.Minut, data.Segon, data.Centesima);
    return 0;
}

std::string FormataDataHoraLlegible(const DataHora& data, bool amb_tipus_hora)
{
    std::string text = DataIHoraLlegibles(data);
    if (amb_tipus_hora)
        text += TextTipusHora(data.TipusHora, data.DesfasamentZona, std::nullopt, IDIOMA_ACTUAL);
    return text;
}

std::string FormataIntervalDatesLlegible(const IntervalDataHora& interval, bool amb_tipus_hora, int idioma)
{
    const DataHora& inici = interval.Inici;
    const DataHora& final = interval.Final;
    std::string text = DataIHoraLlegibles(inici);
    std::string text_final = DataIHoraLlegibles(final);
    if (!text_final.empty()) {
        if (!text.empty())
            text += " , ";
        text += text_final;
    }
    if (amb_tipus_hora) {
        // The kind shown is the start's, or the end's when the start has no time. An end without a
        // time passes no offset, so its stored 0 is not shown as a zone.
        uint8_t tipus = inici.TipusHora != TIPUS_HORA_CAP ? inici.TipusHora : final.TipusHora;
        std::optional<int16_t> d_inici, d_final;
        if (inici.TipusHora != TIPUS_HORA_CAP)
            d_inici = inici.DesfasamentZona;
        if (final.TipusHora != TIPUS_HORA_CAP)
            d_final = final.DesfasamentZona;
        text += TextTipusHora(tipus, d_inici, d_final, idioma);
    }
    // The brackets mark a true range; with a year at one end alone the text reads as a single
    // date.
    if (!EsAnyDesconegut(inici.AnyData) && !EsAnyDesconegut(final.AnyData))
        text = "[ " + text + " ]";
    return text;
}

// --- Ranges ---

int DuplicaIntervalsDates(std::vector<IntervalDataHora>& desti, std::span<const IntervalDataHora> font)
{
    try {
        // The source must not lie inside the destination, which assign does not allow.
        desti.assign(font.begin(), font.end());
        return 0;
    } catch (const std::bad_alloc&) {
        desti.clear();
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// A range already present is not added again and still gives 0. A null pointer adds a default
// range. The argument is copied first, so it may point into the vector that grows.
int AfegeixIntervalDates(std::vector<IntervalDataHora>& intervals, const IntervalDataHora* interval)
{
    IntervalDataHora nou;
    if (interval)
        nou = *interval;
    bool unica = EsIntervalDataUnica(nou);
    for (const IntervalDataHora& present : intervals) {
        // Single dates are matched as instants: 14:00 at +0100 is a duplicate of 13:00 UTC on the
        // same day. Other ranges must agree field by field.
        if (unica && EsIntervalDataUnica(present)) {
            // The comparison takes its second record by non-const reference, so it gets a copy of
            // the const one.
            DataHora copia = present.Inici;
            if (ComparaDatesHoraAmbZona(nou.Inici, copia, false) == 0)
                return 0;
        }
        if (ComparaIntervalsDates(present, nou) == 0)
            return 0;
    }
    try {
        intervals.push_back(nou);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int AfegeixIntervalsDates(std::vector<IntervalDataHora>& intervals, std::span<const IntervalDataHora> nous)
{
    // Copied first: the new ranges may lie in the array that grows.
    std::vector<IntervalDataHora> copia;
    if (DuplicaIntervalsDates(copia, nous))
        return 1;
    // If memory runs out midway, the ranges added so far stay in the list.
    for (const IntervalDataHora& interval : copia)
        if (AfegeixIntervalDates(intervals, &interval))
            return 1;
    return 0;
}

// A range is a single date when its end has no year or compares equal to its start.
bool EsIntervalDataUnica(const IntervalDataHora& interval)
{
    return EsAnyDesconegut(interval.Final.AnyData) || ComparaDatesHora(interval.Inici, interval.Final) == 0;
}

// Tells equal (0) from different (1) and gives no order. DesfasamentZona and ValorReal take no
// part.
int ComparaIntervalsDates(const IntervalDataHora& a, const IntervalDataHora& b)
{
    auto camps = [](const DataHora& d) {
        return std::tie(d.AnyData, d.Mes, d.Dia, d.TipusHora, d.Hora, d.Minut, d.Segon, d.Centesima);
    };
    return camps(a.Inici) == camps(b.Inici) && camps(a.Final) == camps(b.Final) ? 0 : 1;
}

// --- Comparison and conversion ---

int ComparaDatesHora(const DataHora& a, const DataHora& b)
{
    int resultat = ComparaNivells(a, b);
    // Equal digits of different time kinds are not the same instant, so they do not count as
    // equal. The answer is -1 whichever record comes first, so this is no strict order for
    // sorting.
    if (resultat == 0 && a.TipusHora != TIPUS_HORA_CAP && b.TipusHora != TIPUS_HORA_CAP &&
        a.TipusHora != b.TipusHora)
        return -1;
    return resultat;
}

int ComparaDatesHora(const DataHora& a, DataHora& b, bool anula_si_igual)
{
    int resultat = ComparaDatesHora(a, static_cast<const DataHora&>(b));
    // Emptying the second record is how a range with equal ends becomes a single date.
    if (resultat == 0 && anula_si_igual)
        InicialitzaData(b);
    return resultat;
}

int ComparaDatesHoraAmbZona(const DataHora& a, DataHora& b, bool anula_si_igual)
{
    // The copies start with the original values, so if a conversion fails the record is compared
    // as it was.
    DataHora a_utc = a, b_utc = b;
    bool converteix_a = false, converteix_b = false;
    // Conversion is needed just where the clocks can be brought to a common base: zone against
    // UTC, or two different zones. Other pairs are compared by their digits.
    if (a.TipusHora == TIPUS_HORA_LOCAL_AMB_ZONA && b.TipusHora == TIPUS_HORA_UTC)
        converteix_a = true;
    else if (a.TipusHora == TIPUS_HORA_UTC && b.TipusHora == TIPUS_HORA_LOCAL_AMB_ZONA)
        converteix_b = true;
    else if (a.TipusHora == TIPUS_HORA_LOCAL_AMB_ZONA && b.TipusHora == TIPUS_HORA_LOCAL_AMB_ZONA &&
             a.DesfasamentZona != b.DesfasamentZona)
        converteix_a = converteix_b = true;
    if (converteix_a)
        ConverteixAUTC(a, a_utc);
    if (converteix_b)
        ConverteixAUTC(b, b_utc);
    return ComparaDatesHora(converteix_a ? a_utc : a, converteix_b ? b_utc : b, anula_si_igual);
}

// Local time with a zone is shifted by its offset: 01:30 at +0200 is stored with -120 and becomes
// 23:30 of the day before. Solar time needs a longitude. Plain local time and a missing time give
// 1, with utc unchanged.
int ConverteixAUTC(const DataHora& data, DataHora& utc)
{
    switch (data.TipusHora) {
    case TIPUS_HORA_UTC:
        utc = data;
        return 0;
    case TIPUS_HORA_LOCAL_AMB_ZONA: {
        DataHora copia = data;
        copia.TipusHora = TIPUS_HORA_UTC;
        copia.DesfasamentZona = 0;
        if (SumaMinutsDataHora(data.DesfasamentZona, copia))
            return 1;
        utc = copia;
        return 0;
    }
    case TIPUS_HORA_SOLAR_MITJANA:
        return ConverteixHoraSolarAUTC(data, utc);
    default:
        return 1;
    }
}

// Goes through UTC and then adds the solar minutes of the longitude in ValorReal, which the
// conversion carries along. On failure solar is unchanged.
int ConverteixAHoraSolar(const DataHora& data, DataHora& solar)
{
    if (data.TipusHora == TIPUS_HORA_SOLAR_MITJANA) {
        solar = data;
        return 0;
    }
    if (data.TipusHora != TIPUS_HORA_UTC && data.TipusHora != TIPUS_HORA_LOCAL_AMB_ZONA)
        return 1;
    DataHora copia;
    // The order matters: copia holds the longitude once ConverteixAUTC has succeeded.
    if (ConverteixAUTC(data, copia) || !EsLongitudUtil(copia.ValorReal) ||
        SumaMinutsDataHora(MinutsSolars(copia.ValorReal), copia))
        return 1;
    copia.TipusHora = TIPUS_HORA_SOLAR_MITJANA;
    solar = copia;
    return 0;
}

// Shifts the record by up to about 22 days either way, so crossing one month border is enough. An
// unknown field takes no part and passes no carry on. The record is unchanged when the result is
// 1.
int SumaMinutsDataHora(int16_t minuts, DataHora& data)
{
    DataHora copia = data;
    // All three parts have the sign of minuts: -90 gives 0 days, -1 hour and -30 minutes. From
    // 14:10 the minute becomes -20, corrected to 40 with one more hour taken off, hence 12:40.
    int dies = minuts / 1440, hores = minuts / 60 % 24, resta = minuts % 60;
    if (copia.Minut != DATA_DESCONEGUDA) {
        int minut = copia.Minut + resta;
        if (minut >= 60) {
            minut -= 60;
            ++hores;
        } else if (minut < 0) {
            minut += 60;
            --hores;
        }
        copia.Minut = static_cast<uint8_t>(minut);
    }
    // Without a known hour the hours are not applied, but whole days still are.
    if (copia.TipusHora != TIPUS_HORA_CAP && copia.Hora != DATA_DESCONEGUDA) {
        int hora = copia.Hora + hores;
        if (hora >= 24) {
            hora -= 24;
            ++dies;
        } else if (hora < 0) {
            hora += 24;
            --dies;
        }
        copia.Hora = static_cast<uint8_t>(hora);
    }
    if (copia.Dia != DATA_DESCONEGUDA && copia.Mes >= 1 && copia.Mes <= 12) {
        int dia = copia.Dia + dies, mes = copia.Mes;
        std::optional<int> any = copia.AnyData;
        if (dia > DonaDiesMes(mes, *any)) {
            dia -= DonaDiesMes(mes, *any);
            if (++mes > 12) {
                mes = 1;
                any = AnySeguent(*any, 1);
            }
        } else if (dia < 1) {
            // Going back, the length of the new month is added after stepping to it: 1 March 2024
            // less one day is day 0, then 0 + 29, 29 February.
            if (--mes < 1) {
                mes = 12;
                any = AnySeguent(*any, -1);
            }
            if (any)
                dia += DonaDiesMes(mes, *any);
        }
        // The year would leave the 16-bit range, so nothing is written to the caller's record.
        if (!any)
            return 1;
        copia.AnyData = static_cast<int16_t>(*any);
        copia.Mes = static_cast<uint8_t>(mes);
        copia.Dia = static_cast<uint8_t>(dia);
    }
    data = copia;
    return 0;
}

// --- Calendar and clock ---

int DonaDiesMes(int mes, int any)
{
    switch (mes) {
    case 2:
        // The Gregorian leap rule, applied to negative years by their number as well: 2000 and -44
        // have 29 days, 1900 has 28.
        return any % 4 == 0 && (any % 100 != 0 || any % 400 == 0) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

std::time_t DonaTempsActual() { return std::time(nullptr); }

// All three values are 0 when the clock cannot be read.
void DonaDataAvui(int& dia, int& mes, int& any)
{
    std::tm ara;
    int centesimes;
    if (!DonaAraLocal(ara, centesimes)) {
        dia = mes = any = 0;
        return;
    }
    dia = ara.tm_mday;
    mes = ara.tm_mon + 1;
    any = ara.tm_year + 1900;
}

long DonaDataAvuiNumero()
{
    std::tm ara;
    int centesimes;
    return DonaAraLocal(ara, centesimes) ? NumeroData(ara) : 0;
}

// The time as hhmmss without leading zeros: 14:05:09 is 140509, and 00:05:09 is 509. A 0 is
// midnight or an unreadable clock.
long DonaHoraActualNumero()
{
    std::tm ara;
    int centesimes;
    return DonaAraLocal(ara, centesimes) ? NumeroHora(ara) : 0;
}

long DonaHoraActualCentesimesNumero()
{
    std::tm ara;
    int centesimes;
    return DonaAraLocal(ara, centesimes) ? NumeroHora(ara) * 100 + centesimes : 0;
}

// Both numbers are padded to eight digits, as the reader counts them: "20240315 14050937". Empty
// when the clock cannot be read.
std::string DonaTextDataHoraActualSenseZona()
{
    std::tm ara;
    int centesimes;
    if (!DonaAraLocal(ara, centesimes))
        return {};
    return FormataCadena("%08ld %08ld", NumeroData(ara), NumeroHora(ara) * 100 + centesimes);
}

// The clock goes through the text form, so the record meets the reader's rules. With no mark on
// the time, its kind is plain local time.
int DonaDataHoraActualSenseZona(DataHora& data)
{
    return LlegeixDataHora(DonaTextDataHoraActualSenseZona(), data, {}, {}, {}, false, 0) == 0 ? 0 : 1;
}

std::string DonaTextDataHoraActual()
{
    std::tm ara;
    int centesimes;
    if (!DonaAraLocal(ara, centesimes))
        return {};
    // tm_gmtoff is east of Greenwich, already with daylight saving when it applies.
    std::string zona = FormataZonaHoraria(-ara.tm_gmtoff / 60);
    // An offset of more than 16 hours has no text form, and then no text is given rather than one
    // that lacks its zone.
    if (zona.empty())
        return {};
    return FormataCadena("%08ld %08ld", NumeroData(ara), NumeroHora(ara) * 100 + centesimes) + zona;
}

int DonaDataHoraActual(DataHora& data)
{
    std::string text = DonaTextDataHoraActual();
    if (text.empty() || LlegeixDataHora(text, data, {}, {}, {}, false, 0) != 0)
        return 1;
    // The reader falls back to plain local time when it cannot read a zone, so the kind is checked
    // before success is reported.
    return data.TipusHora == TIPUS_HORA_LOCAL_AMB_ZONA ? 0 : 1;
}
