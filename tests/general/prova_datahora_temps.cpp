// The clock, file times, DOS stamps and the one-hour tolerance, under a
// pinned time zone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/datahora.h"
#include "general/jocarac.h"

namespace fs = std::filesystem;

namespace {

// Central European time: +1, and +2 from the last Sunday of March to the
// last Sunday of October.
const char* const ZONA_CET = "CET-1CEST,M3.5.0,M10.5.0/3";
// POSIX offsets count westwards, so -5:30 lies east of Greenwich; the angle brackets let a zone
// name hold a sign and digits. The bias expected below, -330 minutes, has the same sign.
const char* const ZONA_INDIA = "<+0530>-5:30";

constexpr std::time_t ESTIU_2007 = 1183291200;   // 2007-07-01 12:00:00 UTC
constexpr std::time_t HIVERN_2007 = 1167652800;  // 2007-01-01 12:00:00 UTC

// Each test sets TZ for the whole process, so the fixture keeps the value it found and puts it
// back afterwards. Tests call PosaZona before they rely on local time.
class ProvaDataHoraTemps : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        // The text is copied, because a later setenv may overwrite the storage getenv points to.
        // The optional stays empty when TZ was not set, which is not the same as TZ set to an
        // empty text.
        if (const char* tz = std::getenv("TZ"))
            tz_anterior_ = tz;
    }
    void TearDown() override
    {
        // An unset TZ has to be removed again; setting it to an empty text would select a zone
        // instead of the system's default.
        if (tz_anterior_)
            setenv("TZ", tz_anterior_->c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has parsed, so changing the variable is not enough until
        // tzset reads it again.
        tzset();
        SistemaProva::TearDown();
    }
    // Replaces any earlier TZ and makes the C library read it at once, so a test may switch zones
    // halfway.
    static void PosaZona(const char* zona)
    {
        setenv("TZ", zona, 1);
        tzset();
    }
    // A file under drive C: with the given write time; its program name.
    std::string CreaFitxer(const std::string& nom, std::time_t escriptura, long nanosegons = 0) const
    {
        EscriuFitxer(fs::path("drive_c") / "dades" / nom, "x");
        const std::string cami = (Arrel() / "drive_c" / "dades" / nom).string();
        // The first entry is the access time and the second the write time; both get the same
        // instant. The change time cannot be chosen here: the system sets it to now, which the
        // creation-time tests use.
        const timespec temps[2] = {{escriptura, nanosegons}, {escriptura, nanosegons}};
        EXPECT_EQ(utimensat(AT_FDCWD, cami.c_str(), temps, 0), 0);
        return "c:\\dades\\" + nom;
    }

private:
    std::optional<std::string> tz_anterior_;
};

// A failed conversion is recorded as a test failure but does not stop the caller, which then goes
// on with a default-made structure.
DataHoraSistema Sistema(TempsFitxer temps)
{
    DataHoraSistema h;
    EXPECT_EQ(ConverteixTempsFitxerAHoraSistema(temps, h), 0);
    return h;
}

// Puts all the fields into one string, so one comparison covers them and a failure shows the whole
// date. The digit after w is the weekday, with 0 for Sunday: 2007-07-01 gives w0.
std::string Text(const DataHoraSistema& h)
{
    char text[80];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", h.Any, h.Mes, h.Dia, h.Hora, h.Minut,
                  h.Segon, h.Milisegons, h.DiaSetmana);
    return text;
}

TEST_F(ProvaDataHoraTemps, ClockGivesTheLocalDateTimeAndZone)
{
    // Eight digits of date, a space and eight of time make 17 characters; the five of the zone
    // text bring the full form to the 22 checked below.
    const std::regex forma(R"(\d{8} \d{8})");
    for (const auto& [zona, text_zona, desfasament] :
         {std::tuple{ZONA_INDIA, "+0530", -330}, std::tuple{"EST5", "-0500", 300}, std::tuple{"UTC0", "+0000", 0}}) {
        SCOPED_TRACE(zona);
        PosaZona(zona);
        // The two clock readings enclose the calls under test, so a midnight that passes between
        // them is accepted below.
        const std::time_t abans = std::time(nullptr);
        std::string text = DonaTextDataHoraActual();
        DataHora ara;
        ASSERT_EQ(DonaDataHoraActual(ara), 0);
        const std::time_t despres = DonaTempsActual();
        ASSERT_EQ(text.size(), 22u);
        EXPECT_TRUE(std::regex_match(text.substr(0, 17), forma)) << text;
        EXPECT_EQ(text.substr(17), text_zona);
        EXPECT_EQ(ara.TipusHora, TIPUS_HORA_LOCAL_AMB_ZONA);
        EXPECT_EQ(ara.DesfasamentZona, desfasament);

        // The local date is UTC shifted by the zone (either side of a midnight).
        const int minuts_zona = desfasament;  // a lambda may not capture a structured binding
        // Works out yyyymmdd without the zone code under test. The bias is UTC minus local time,
        // so it is subtracted: for -330 the sum adds 19800 seconds, and 20:00 UTC on 1 July
        // becomes 01:30 on 2 July.
        auto data_local = [&](std::time_t t) {
            t -= minuts_zona * 60;
            std::tm utc;
            gmtime_r(&t, &utc);
            return (utc.tm_year + 1900L) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
        };
        const long data = ara.AnyData * 10000L + ara.Mes * 100 + ara.Dia;
        EXPECT_TRUE(data == data_local(abans) || data == data_local(despres)) << data;
        // The first reading comes from std::time and the second from DonaTempsActual, so this also
        // ties the latter to the system clock.
        EXPECT_LE(despres - abans, 2);
    }

    PosaZona(ZONA_INDIA);
    EXPECT_TRUE(std::regex_match(DonaTextDataHoraActualSenseZona(), forma));
    DataHora sense_zona;
    EXPECT_EQ(DonaDataHoraActualSenseZona(sense_zona), 0);
    EXPECT_EQ(sense_zona.TipusHora, TIPUS_HORA_LOCAL);
    int dia, mes, any;
    DonaDataAvui(dia, mes, any);
    const long avui = DonaDataAvuiNumero();
    EXPECT_TRUE(avui == any * 10000L + mes * 100 + dia || avui == DonaDataAvuiNumero());
    const long hora = DonaHoraActualNumero();
    // The time is one number, hhmmss, so it stays below 240000; with hundredths there are two more
    // digits and the bound is 24000000.
    EXPECT_LT(hora, 240000);
    EXPECT_LT(DonaHoraActualCentesimesNumero(), 24000000);
}

TEST_F(ProvaDataHoraTemps, FileTimesCountTicksSince1601)
{
    EXPECT_EQ(Text(Sistema(0)), "1601-01-01 00:00:00.000 w1");
    // The ticks are 100 ns long: the 11644473600 seconds from 1601 to 1970 times ten million give
    // this number.
    EXPECT_EQ(TempsFitxerDeSegons(0, 0), TempsFitxer{116444736000000000});
    EXPECT_EQ(Text(Sistema(*TempsFitxerDeSegons(0, 0))), "1970-01-01 00:00:00.000 w4");
    // Milliseconds are cut off, not rounded: 123456789 ns gives 123.
    EXPECT_EQ(Text(Sistema(*TempsFitxerDeSegons(1173969026, 123456789))), "2007-03-15 14:30:26.123 w4");
    EXPECT_EQ(Text(Sistema(*TempsFitxerDeSegons(951782400, 0))), "2000-02-29 00:00:00.000 w2");
    // One second before 1601 would need a negative count, so the result is empty; the next second
    // gives exactly 0.
    EXPECT_FALSE(TempsFitxerDeSegons(-11644473601, 0));
    EXPECT_EQ(TempsFitxerDeSegons(-11644473600, 0), TempsFitxer{0});
    DataHoraSistema h;
    // A count with the top bit set is refused with 1. The value just below it is the largest
    // accepted and falls in the year 30828.
    EXPECT_EQ(ConverteixTempsFitxerAHoraSistema(TempsFitxer{1} << 63, h), 1);
    EXPECT_EQ(Text(Sistema((TempsFitxer{1} << 63) - 1)), "30828-09-14 02:48:05.477 w4");
}

TEST_F(ProvaDataHoraTemps, LocalTimeFollowsTheZoneInForceAtThatTime)
{
    PosaZona(ZONA_CET);
    // The last two instants are 3600 seconds apart on either side of the change at 01:00 UTC, yet
    // the local clock moves from 01:30 to 03:30. The offset must therefore come from the converted
    // instant, not from the present date.
    const std::pair<std::time_t, const char*> casos[] = {
        {ESTIU_2007, "2007-07-01 14:00:00.000 w0"},
        {HIVERN_2007, "2007-01-01 13:00:00.000 w1"},
        {1174782600, "2007-03-25 01:30:00.000 w0"},  // 00:30 UTC, still winter time
        {1174786200, "2007-03-25 03:30:00.000 w0"},  // 01:30 UTC, summer time
    };
    for (const auto& [segons, esperat] : casos) {
        TempsFitxer local;
        ASSERT_EQ(ConverteixTempsFitxerALocal(*TempsFitxerDeSegons(segons, 0), local), 0);
        EXPECT_EQ(Text(Sistema(local)), esperat);
    }
}

TEST_F(ProvaDataHoraTemps, GivesTheLocalTimesOfAFile)
{
    PosaZona(ZONA_CET);
    const std::string nom = CreaFitxer("a.txt", ESTIU_2007, 250000000);
    TempsFitxer escriptura = 0, creacio = 0;
    // Either output may be null when that time is not wanted. The 250000000 ns set on the file
    // come back as 250 milliseconds.
    EXPECT_EQ(DonaDatesLocalsFitxer(nom, nullptr, &escriptura), 0);
    EXPECT_EQ(Text(Sistema(escriptura)), "2007-07-01 14:00:00.250 w0");
    // Linux keeps no creation time; the change time (now) stands in for it,
    // and it is later than the write time set above.
    EXPECT_EQ(DonaDatesLocalsFitxer(nom, &creacio, &escriptura), -1);
    EXPECT_GT(creacio, escriptura);
    EXPECT_EQ(DonaDatesLocalsFitxer(nom, nullptr, nullptr), 0);
    EXPECT_EQ(DonaDatesLocalsFitxer("c:\\dades\\cap.txt", nullptr, &escriptura), 1);

    // The name reaches the system through the hook: 'X' here is 'Y' there.
    CreaFitxer("Y.txt", HIVERN_2007);
    ConversorsJocCarac.JocCaracProgramaASistema = [](std::string& s) -> std::string& {
        std::replace(s.begin(), s.end(), 'X', 'Y');
        return s;
    };
    // No X.txt was created, so success depends on the hook's renaming, and the winter time shows
    // that Y.txt was read, not the summer file a.txt.
    EXPECT_EQ(DonaDatesLocalsFitxer("c:\\dades\\X.txt", nullptr, &escriptura), 0);
    EXPECT_EQ(Text(Sistema(escriptura)), "2007-01-01 13:00:00.000 w1");
}

TEST_F(ProvaDataHoraTemps, StandardTimeStampsMatchSummerFileTimesWithinOneHour)
{
    PosaZona(ZONA_CET);
    // In summer 12:00 UTC is 14:00 local; read as standard time, one hour ahead of UTC, that is
    // 13:00 UTC, hence 3600. In winter the local 13:00 goes back to 12:00 UTC and nothing shifts.
    for (const auto& [segons, diferencia] : {std::pair{ESTIU_2007, 3600}, std::pair{HIVERN_2007, 0}}) {
        SCOPED_TRACE(segons);
        TempsFitxer escriptura;
        ASSERT_EQ(DonaDatesLocalsFitxer(CreaFitxer("f.txt", segons), nullptr, &escriptura), 0);
        const DataHoraSistema local = Sistema(escriptura);
        // A local time read back as standard time lands one hour later in summer.
        const std::time_t estandard = ConverteixSystemTimeATemps(local);
        EXPECT_EQ(estandard - segons, diferencia);
        TempsFitxer tornat;
        ASSERT_EQ(ConverteixTempsFitxerALocal(*TempsFitxerDeSegons(estandard, 0), tornat), 0);
        const DataHoraSistema despres = Sistema(tornat);
        // In summer the stamp returns as 15:00 against the original 14:00: equal with the
        // tolerance, but earlier, -1, in the strict comparison.
        EXPECT_EQ(ComparaSystemTimeToleranciaHora(local, despres), 0);
        EXPECT_EQ(ComparaSystemTime(local, despres), diferencia ? -1 : 0);
    }
}

TEST_F(ProvaDataHoraTemps, GivesTheRangeOfDatesOfFiles)
{
    PosaZona(ZONA_CET);
    const std::string estiu = CreaFitxer("estiu.txt", ESTIU_2007, 250000000);
    const std::string hivern = CreaFitxer("hivern.txt", HIVERN_2007);
    const std::string cap = "c:\\dades\\cap.txt";
    IntervalDataHora interval;

    // The later file comes first and a missing one lies between, so the range must be ordered by
    // time and must skip what cannot be read without failing.
    const std::string tres[] = {estiu, cap, hivern};
    EXPECT_EQ(DonaIntervalDatesFitxers(interval, tres, true), 0);
    EXPECT_EQ(FormataDataHora(interval.Inici), "20070101 13000000");  // not today: kind 1
    EXPECT_EQ(FormataDataHora(interval.Final), "20070701 14000025");

    // Two equal times give a start only; the end keeps year 0, which marks it as not set.
    const std::string un[] = {cap, hivern, hivern};
    EXPECT_EQ(DonaIntervalDatesFitxers(interval, un, true), 0);
    EXPECT_EQ(FormataDataHora(interval.Inici), "20070101 13000000");
    EXPECT_EQ(interval.Final.AnyData, 0);

    const std::string cap_llegible[] = {cap};
    EXPECT_EQ(DonaIntervalDatesFitxers(interval, cap_llegible, true), 0);
    // With no readable file the call still succeeds, and the range left by the previous call is
    // cleared.
    EXPECT_EQ(ComparaIntervalsDates(interval, IntervalDataHora{}), 0);

    // The creation times are today's: kind 3 with the present bias.
    PosaZona(ZONA_INDIA);
    // The flag false asks for creation times, for which the change time stands in; the write times
    // of 2007 must not show up here.
    const std::string dos[] = {estiu, hivern};
    EXPECT_EQ(DonaIntervalDatesFitxers(interval, dos, false), 0);
    DataHora ara;
    ASSERT_EQ(DonaDataHoraActual(ara), 0);
    EXPECT_EQ(interval.Inici.TipusHora, TIPUS_HORA_LOCAL_AMB_ZONA);
    EXPECT_EQ(interval.Inici.DesfasamentZona, -330);
    EXPECT_EQ(interval.Inici.AnyData * 10000L + interval.Inici.Mes * 100 + interval.Inici.Dia,
              ara.AnyData * 10000L + ara.Mes * 100 + ara.Dia);
}

TEST_F(ProvaDataHoraTemps, ConvertsFileTimesToARange)
{
    IntervalDataHora interval;
    const TempsFitxer primer = *TempsFitxerDeSegons(1173969026, 123456789);
    const TempsFitxer segon = *TempsFitxerDeSegons(1173969026 + 86400, 0);
    EXPECT_EQ(ConverteixFileTimesAIntervalDates(primer, segon, TIPUS_HORA_UTC, interval), 0);
    // Hundredths are cut from the milliseconds, 123 giving 12, and the UTC kind adds the final Z.
    EXPECT_EQ(FormataDataHora(interval.Inici), "20070315 14302612Z");
    EXPECT_EQ(FormataDataHora(interval.Final), "20070316 14302600Z");
    EXPECT_EQ(ConverteixFileTimesAIntervalDates(primer, std::nullopt, TIPUS_HORA_LOCAL, interval), 0);
    EXPECT_EQ(FormataDataHora(interval.Inici), "20070315 14302612");
    EXPECT_EQ(interval.Final.AnyData, 0);
    // A second time that cannot be converted is treated like a missing one: success, with no end.
    EXPECT_EQ(ConverteixFileTimesAIntervalDates(primer, TempsFitxer{1} << 63, TIPUS_HORA_LOCAL, interval), 0);
    EXPECT_EQ(interval.Final.AnyData, 0);
    // A first time that cannot be converted is an error, and the range is emptied although the
    // second time is valid.
    EXPECT_EQ(ConverteixFileTimesAIntervalDates(TempsFitxer{1} << 63, segon, TIPUS_HORA_LOCAL, interval), 1);
    EXPECT_EQ(ComparaIntervalsDates(interval, IntervalDataHora{}), 0);
}

// The DOS time and date words of a stamp as Python's zipfile writes them in a
// local-file header, and the UTC seconds of the stamp (two-second steps).
struct ParaulesDOS {
    // The time word stands before the date word, as in the zip header. For 14:30:26 on 2007-03-15
    // they are 14*2048 + 30*32 + 13 = 29645 and 27*512 + 3*32 + 15 = 13935.
    uint16_t hora, data;
    long long segons;
};

std::optional<ParaulesDOS> ParaulesZipfile(int any, int mes, int dia, int hora, int minut, int segon)
{
    // The two words sit at offset 10 of the header, little-endian. The script rounds the seconds
    // down to an even number and counts the fields as UTC, whatever TZ holds.
    const std::optional<std::string> sortida = ExecutaPython(
        {"-c",
         "import zipfile,io,struct,calendar,sys; dt=tuple(map(int,sys.argv[1:])); "
         "b=io.BytesIO(); z=zipfile.ZipFile(b,'w'); z.writestr(zipfile.ZipInfo('a',date_time=dt),b''); z.close(); "
         "t,d=struct.unpack('<HH',b.getvalue()[10:14]); print(t,d,calendar.timegm(dt[:5]+(dt[5]//2*2,0,0,0)))",
         std::to_string(any), std::to_string(mes), std::to_string(dia), std::to_string(hora), std::to_string(minut),
         std::to_string(segon)});
    unsigned t = 0, d = 0;
    long long s = 0;
    // An empty result covers both a failed run and output that does not hold three numbers;
    // callers must test it before use.
    if (!sortida || std::sscanf(sortida->c_str(), "%u %u %lld", &t, &d, &s) != 3)
        return std::nullopt;
    return ParaulesDOS{static_cast<uint16_t>(t), static_cast<uint16_t>(d), s};
}

TEST_F(ProvaDataHoraTemps, ReadsDosStampsAsZipfileWritesThem)
{
    REQUEREIX_EINA(PYTHON_SISTEMA);
    // In this zone standard time is UTC, so the stamp's seconds must equal the script's with no
    // shift.
    PosaZona("UTC0");
    // The years 1980 and 2107 are the ends of the seven-bit year field. The odd second 27 must
    // read back as 26, and 2038-01-19 03:14:08 is the first second past a signed 32-bit count.
    const int casos[][6] = {{1980, 1, 1, 0, 0, 0},     {2007, 3, 15, 14, 30, 26}, {2007, 3, 15, 14, 30, 27},
                            {2000, 2, 29, 12, 0, 58},  {2107, 12, 31, 23, 59, 58}, {2038, 1, 19, 3, 14, 8}};
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c, c + 6)));
        std::optional<ParaulesDOS> p = ParaulesZipfile(c[0], c[1], c[2], c[3], c[4], c[5]);
        ASSERT_TRUE(p);
        EXPECT_EQ(static_cast<long long>(ConverteixDataHoraDOSATemps(p->hora, p->data)), p->segons);
    }

    // The stamp is local standard time: in a summer in Central Europe it
    // lies one hour before UTC, not two.
    PosaZona(ZONA_CET);
    std::optional<ParaulesDOS> p = ParaulesZipfile(2007, 7, 1, 14, 0, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(static_cast<long long>(ConverteixDataHoraDOSATemps(p->hora, p->data)), p->segons - 3600);
}

}  // namespace
