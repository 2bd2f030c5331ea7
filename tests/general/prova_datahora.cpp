// The date record: text form, lists, comparisons, conversions, readable
// texts, time texts, system-time records and sexagesimal angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "comu/sistema_prova.h"
#include "general/datahora.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"

namespace {

// Each test reads dates from their text form with Llegeix or Interval, calls one group of
// functions, and compares the records or the texts written back. Message boxes go to a transcript,
// from which TextsMostrats takes the texts in the order shown, so a test can also demand that
// nothing was shown. The string table is set to English because some texts are compared literally.
class ProvaDataHora : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        UsaTranscripcio();
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova_datahora.exe"),
                            SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        CanviaIdiomaStb(IDIOMA_ANGLES);
    }
    // The texts of the boxes shown so far (the transcript is UTF-8).
    std::vector<std::string> TextsMostrats() const
    {
        std::vector<std::string> texts;
        std::string t = Transcripcio();
        // The 7 is the length of "\ntext: ". A text runs to the next line break, so only the first
        // line of a longer message is returned, and the search goes on from i + 1 to pass the
        // match just used. The result is turned to CP1252 so that it compares equal to texts from
        // the string table.
        for (size_t i = t.find("\ntext: "); i != std::string::npos; i = t.find("\ntext: ", i + 1))
            texts.push_back(Utf8ACp1252(t.substr(i + 7, t.find('\n', i + 1) - i - 7)));
        return texts;
    }
};

DataHora Llegeix(const std::string& text, unsigned flags = 0)
{
    DataHora data;
    int resultat = LlegeixDataHora(text, data, {}, {}, {}, false, flags);
    // An empty text is a proper way to ask for a record without a date, and the reader answers it
    // with 1. Any other text given here has to be readable. The expectation does not stop the
    // test, so the record is returned in either case.
    EXPECT_EQ(resultat, text.empty() ? 1 : 0) << text;
    return data;
}

IntervalDataHora Interval(const std::string& inici, const std::string& final = {})
{
    IntervalDataHora interval;
    interval.Inici = Llegeix(inici);
    // Without an end text, Final stays a default record, which is how a single date is told from a
    // range.
    if (!final.empty())
        interval.Final = Llegeix(final);
    return interval;
}

// The unknown value is 99 for month, day, hour, minute and second, but 100 for hundredths, because
// 99 is a real hundredth. The bias is what must be added to the clock time to get UTC, in minutes,
// so +0100 gives -60.
struct CasLectura {
    const char* text;
    unsigned flags;
    int resultat;
    int any, mes, dia, tipus, hora, minut, segon, centesima, desfasament;
};

TEST_F(ProvaDataHora, ParsesTheTextFormOfOneDate)
{
    // The last four digits of the date are month and day, and what comes before is the year, so
    // 327671231 is 31 December 32767. Time digits are aligned to the right: 143025 is read as
    // 00143025, which is 0 h 14 min 30.25 s. A bad part makes itself and all finer parts unknown:
    // minute 61 keeps the hour 14, hour 25 leaves no time, and month 13 loses the day and the time
    // too.
    const CasLectura casos[] = {
        {"20070315 14302550+0100", 0, 0, 2007, 3, 15, 3, 14, 30, 25, 50, -60},
        {"20070315 14302550-0130", 0, 0, 2007, 3, 15, 3, 14, 30, 25, 50, 90},
        {"20070315 143025", 0, 0, 2007, 3, 15, 1, 0, 14, 30, 25, 0},
        {"  \t20070315", 0, 0, 2007, 3, 15, 0, 99, 99, 99, 100, 0},
        {"20070315 14302550Z", 0, 0, 2007, 3, 15, 2, 14, 30, 25, 50, 0},
        {"20070315 14302550U", 0, 0, 2007, 3, 15, 2, 14, 30, 25, 50, 0},
        {"20070315 14302500S", 1, 0, 2007, 3, 15, 4, 14, 30, 25, 0, 0},
        {"20070315 14300000+2400", 0, 0, 2007, 3, 15, 1, 14, 30, 0, 0, 0},
        {"20070315 14612000", 0, 0, 2007, 3, 15, 1, 14, 99, 99, 100, 0},
        {"20070315 25000000", 0, 0, 2007, 3, 15, 0, 99, 99, 99, 100, 0},
        {"20070315 ab", 0, 0, 2007, 3, 15, 0, 99, 99, 99, 100, 0},
        {"20071315 14302550", 0, 0, 2007, 99, 99, 0, 99, 99, 99, 100, 0},
        {"20070229", 0, 0, 2007, 2, 99, 0, 99, 99, 99, 100, 0},
        {"20080229", 0, 0, 2008, 2, 29, 0, 99, 99, 99, 100, 0},
        {"-0440315", 0, 0, -44, 3, 15, 0, 99, 99, 99, 100, 0},
        {"327671231", 0, 0, 32767, 12, 31, 0, 99, 99, 99, 100, 0},
        {"00000315", 0, 0, 0, 99, 99, 0, 99, 99, 99, 100, 0},
        // Invalid: the record holds no date.
        {"99990101", 0, 1, 0, 99, 99, 0, 99, 99, 99, 100, 0},
        {"20070315 14302500S", 0, 1, 0, 99, 99, 0, 99, 99, 99, 100, 0},
        {"", 0, 1, 0, 99, 99, 0, 99, 99, 99, 100, 0},
        {"2007x315", 0, 1, 0, 99, 99, 0, 99, 99, 99, 100, 0},
        // A year beyond the record's 16 bits is refused, not wrapped.
        {"400000101", 0, 1, 0, 99, 99, 0, 99, 99, 99, 100, 0},
        {"123456789012345678901234", 0, 1, 0, 99, 99, 0, 99, 99, 99, 100, 0},
    };
    for (const CasLectura& c : casos) {
        SCOPED_TRACE(c.text);
        DataHora d;
        // The year starts at 1 so that a failed read has to clear it to 0 and cannot pass by
        // leaving the record alone.
        d.AnyData = 1;
        EXPECT_EQ(LlegeixDataHora(c.text, d, {}, {}, {}, false, c.flags), c.resultat);
        EXPECT_EQ(d.AnyData, c.any);
        EXPECT_EQ(d.Mes, c.mes);
        EXPECT_EQ(d.Dia, c.dia);
        EXPECT_EQ(d.TipusHora, c.tipus);
        EXPECT_EQ(d.Hora, c.hora);
        EXPECT_EQ(d.Minut, c.minut);
        EXPECT_EQ(d.Segon, c.segon);
        EXPECT_EQ(d.Centesima, c.centesima);
        EXPECT_EQ(d.DesfasamentZona, c.desfasament);
    }
    // The sixth argument was false, so even the invalid texts had to stay silent.
    EXPECT_TRUE(TextsMostrats().empty());
}

TEST_F(ProvaDataHora, WritesTheTextFormBack)
{
    for (const char* text : {"20070315 14302550+0100", "20070315 14302550-0130", "20070315 14302550Z",
                             "20070315 14302550S", "20070315 14302550", "-0440315", "-12340315", "20071231"}) {
        // The solar flag is passed for all the texts because the one ending in S is refused
        // without it. It changes nothing for the others.
        EXPECT_EQ(FormataDataHora(Llegeix(text, LLEGEIX_DATA_HORA_SOLAR)), text);
    }
    EXPECT_EQ(FormataDataHora(Llegeix("20070315 143025")), "20070315 00143025");
    // Unknown minute and second are written as 99, but unknown hundredths as 00, since their value
    // 100 does not fit in two digits. The hour before them is kept.
    EXPECT_EQ(FormataDataHora(Llegeix("20070315 14612000")), "20070315 14999900");
    EXPECT_EQ(FormataDataHora(Llegeix("20071315")), "20079999");
    // A record without a date gives an empty text, not a row of nines.
    EXPECT_EQ(FormataDataHora(DataHora{}), "");
}

TEST_F(ProvaDataHora, ReportsAnInvalidDateOnRequest)
{
    DataHora d;
    EXPECT_EQ(LlegeixDataHora("2007x315 10000000", d, "CAPA", "data", "c:\\capa.rel", true, 0), 1);
    // Section and key are given but the file is empty, so the general message about a wrong
    // parameter is shown, not the one that names the key.
    EXPECT_EQ(LlegeixDataHora("99990101", d, "CAPA", "data", "", true, 0), 1);
    EXPECT_EQ(LlegeixDataHora("20070315 10000000S", d, {}, {}, {}, true, 0), 1);
    EXPECT_EQ(LlegeixDataHora("20071315", d, {}, {}, {}, true, 0), 0);  // valid, parts unknown
    const std::string parametre = FormataStb(msg::Parametre_incorrecte, stb(0, msg::Data).c_str());
    // Four calls give three messages: a date with unknown parts counts as valid and is not
    // reported.
    EXPECT_EQ(TextsMostrats(),
              (std::vector<std::string>{FormataStb(msg::Valor_erroni_clau_seccio_fitxer, "2007x315", "data", "CAPA",
                                                   "c:\\capa.rel"),
                                        parametre, parametre}));
    // The list above is built from the string table itself, so one message is also compared word
    // for word.
    EXPECT_EQ(TextsMostrats()[0], "Wrong value 2007x315 in key data in section [CAPA] in file c:\\capa.rel.");
}

TEST_F(ProvaDataHora, ReadsAndWritesZones)
{
    // The sign is turned around: one hour east is -60, the minutes to add to reach UTC. The widest
    // zone accepted is 16 hours, or 960 minutes.
    const std::pair<const char*, int> bones[] = {{"+0100", -60}, {"-0130", 90}, {"+0000", 0}, {"+1600", -960},
                                                 {"-1545", 945}};
    for (const auto& [text, desfasament] : bones) {
        // Starting from 1 shows that +0000 really stores a 0.
        int16_t d = 1;
        EXPECT_EQ(LlegeixZonaHoraria(text, d), 0) << text;
        EXPECT_EQ(d, desfasament) << text;
        EXPECT_EQ(FormataZonaHoraria(desfasament), text);
    }
    // Refused are more than 16 hours, minutes of 60, a missing sign, a wrong number of digits and
    // letters. The 7 must still be there afterwards, so a failed read leaves the caller's value
    // alone.
    for (const char* text : {"+1659", "+1700", "+0160", "0100", "+01000", "+01a0", "", "+"}) {
        int16_t d = 7;
        EXPECT_EQ(LlegeixZonaHoraria(text, d), 1) << text;
        EXPECT_EQ(d, 7);
    }
    EXPECT_EQ(FormataZonaHorariaAmbDosPunts(-60), "+01:00");
    EXPECT_EQ(FormataZonaHorariaAmbDosPunts(330), "-05:30");
    // Both writers refuse a bias beyond 960 minutes either way with an empty text, the same limit
    // the reader has.
    EXPECT_EQ(FormataZonaHoraria(961), "");
    EXPECT_EQ(FormataZonaHorariaAmbDosPunts(-961), "");
}

TEST_F(ProvaDataHora, ParsesListsOfDatesAndRanges)
{
    // A comma joins the two ends of a range and a semicolon separates items. Ends given in the
    // wrong order are swapped: 2008,2007 becomes 2007 to 2008.
    std::vector<IntervalDataHora> r = LlegeixLlistaIntervalsDates("20080101,20070101;20070601", "", "", "", 0);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(ComparaIntervalsDates(r[0], Interval("20070101", "20080101")), 0);
    EXPECT_EQ(ComparaIntervalsDates(r[1], Interval("20070601")), 0);

    // Blanks around the dates are skipped, and a range with two equal ends becomes a single date
    // with an empty end.
    r = LlegeixLlistaIntervalsDates(" 20070101 , 20070101 ", "", "", "", 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(ComparaIntervalsDates(r[0], Interval("20070101")), 0);

    // Zone times are compared in UTC: 10:30+0100 (09:30 UTC) comes before
    // 10:00+0000 and the ends swap.
    r = LlegeixLlistaIntervalsDates("20070101 10000000+0000,20070101 10300000+0100", "", "", "", 0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(FormataDataHora(r[0].Inici), "20070101 10300000+0100");
    EXPECT_EQ(FormataDataHora(r[0].Final), "20070101 10000000+0000");
    // The end takes the start's kind and bias.
    r = LlegeixLlistaIntervalsDates("20070101 10000000Z,20070101 10300000+0100", "", "", "", 0);
    ASSERT_EQ(r.size(), 1u);
    // Only the kind is changed, not the clock: 10:30 stays 10:30 and is now UTC.
    EXPECT_EQ(FormataDataHora(r[0].Final), "20070101 10300000Z");
    r = LlegeixLlistaIntervalsDates("20070102 10000000-0100,20070101 10000000", "", "", "", 0);
    ASSERT_EQ(r.size(), 1u);
    // The end has no zone, takes -0100 from the start, and then proves to be a day earlier, so it
    // becomes the start. The kind therefore has to be copied before the ends are compared.
    EXPECT_EQ(FormataDataHora(r[0].Inici), "20070101 10000000-0100");

    // An invalid start gives way to the end; an item with no valid end takes no place.
    r = LlegeixLlistaIntervalsDates("x,20070101;y;;20070301", "S", "K", "f.rel", 0);
    // Of the four items only two remain: "x,20070101" counts as the single date 20070101, "y" has
    // nothing valid, and the empty item is skipped without a message.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(ComparaIntervalsDates(r[0], Interval("20070101")), 0);
    EXPECT_EQ(ComparaIntervalsDates(r[1], Interval("20070301")), 0);
    // The message takes value, key, section and file, while the reader is given section before
    // key, so K and S change places here.
    EXPECT_EQ(TextsMostrats(), (std::vector<std::string>{
                                   FormataStb(msg::Valor_erroni_clau_seccio_fitxer, "x", "K", "S", "f.rel"),
                                   FormataStb(msg::Valor_erroni_clau_seccio_fitxer, "y", "K", "S", "f.rel")}));

    EXPECT_TRUE(LlegeixLlistaIntervalsDates(" \t", "", "", "", 0).empty());
    EXPECT_TRUE(LlegeixLlistaIntervalsDates("x", "", "", "", 0).empty());
    EXPECT_EQ(LlegeixLlistaIntervalsDates("20070315 14302500S", "", "", "", LLEGEIX_DATA_HORA_SOLAR)[0].Inici.TipusHora,
              TIPUS_HORA_SOLAR_MITJANA);
}

TEST_F(ProvaDataHora, ParsesListsIntoTheCallersPlaces)
{
    IntervalDataHora llocs[3];
    // This old date in the third place must be gone later: places beyond the last item read are
    // cleared.
    llocs[2].Inici = Llegeix("19990101");
    // The count is only a result. A wrong starting value shows that it is set and not read.
    size_t n = 9;
    EXPECT_EQ(LlegeixLlistaIntervalsDates(n, llocs, "20070101;20070201", "", "", "", 0), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(ComparaIntervalsDates(llocs[1], Interval("20070201")), 0);
    EXPECT_EQ(ComparaIntervalsDates(llocs[2], IntervalDataHora{}), 0);

    IntervalDataHora un[1];
    // There is room for one range only. The second is dropped and the call still returns 0, so the
    // result alone does not tell the caller that the list was cut.
    EXPECT_EQ(LlegeixLlistaIntervalsDates(n, un, "20070101,20070110;20070201", "", "", "", 0), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(ComparaIntervalsDates(un[0], Interval("20070101", "20070110")), 0);

    // A blank list returns 1 with a count of 0 and, unlike a successful read, leaves the places as
    // they were. The caller has to go by the count.
    EXPECT_EQ(LlegeixLlistaIntervalsDates(n, un, "  ", "", "", "", 0), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ComparaIntervalsDates(un[0], Interval("20070101", "20070110")), 0);
}

TEST_F(ProvaDataHora, WritesListsOfRanges)
{
    const std::string text = "20070101,20080101 10000000Z;20070601;-0440315";
    std::vector<IntervalDataHora> r = LlegeixLlistaIntervalsDates(text, "", "", "", 0);
    // The old content must be replaced, not added to.
    std::string escrit = "old";
    EXPECT_EQ(FormataLlistaIntervalsDates(escrit, r), 0);
    EXPECT_EQ(escrit, text);

    // Items without a start are skipped; ";" follows every item written
    // that is not the last of the array, and reads back harmlessly.
    std::vector<IntervalDataHora> amb_buits = {Interval("20070101"), IntervalDataHora{}, Interval("20070301"),
                                               IntervalDataHora{}};
    EXPECT_EQ(FormataLlistaIntervalsDates(escrit, amb_buits), 0);
    // The third item is written with its ";" because a fourth follows in the array, although that
    // one has no start and writes nothing.
    EXPECT_EQ(escrit, "20070101;20070301;");
    EXPECT_EQ(LlegeixLlistaIntervalsDates(escrit, "", "", "", 0).size(), 2u);
    EXPECT_TRUE(TextsMostrats().empty());

    EXPECT_EQ(FormataLlistaIntervalsDates(escrit, {}), 0);
    EXPECT_EQ(escrit, "");
}

struct CasComparacio {
    const char* a;
    const char* b;
    int resultat;
};

TEST_F(ProvaDataHora, ComparesLevelByLevel)
{
    // The order is not symmetrical: an unknown part on one side only gives -1, and so do local
    // time and UTC, whichever comes first. A result of -1 therefore does not mean that swapping
    // the arguments gives 1, and the function is no proper order for a sort.
    const CasComparacio casos[] = {
        {"", "20070315", -1},
        {"20070315", "", -1},  // an unknown year on either side gives -1
        {"", "", 0},
        {"20070315", "20070315 10000000", -1},
        {"20070315 10000000", "20070315", 1},
        {"20070315 10000000", "20070315 10000000Z", -1},
        {"20070315 10000000Z", "20070315 10000000", -1},
        {"20071315", "20070315", -1},
        {"20070332", "20070301", -1},
        {"20070316", "20070315", 1},
        {"-0010101", "00010101", -1},
        {"20070315 10999900", "20070315 10000000", -1},
        {"20070315 10000000", "20070315 09595999", 1},
        {"20070315 10302550", "20070315 10302550", 0},
        {"20071315", "20071415", 0},  // both months unknown: equal
    };
    for (const CasComparacio& c : casos) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        DataHora a = Llegeix(c.a), b = Llegeix(c.b);
        EXPECT_EQ(ComparaDatesHora(a, b, true), c.resultat);
        // The third argument asks for the second date to be cleared when both are equal. Its year
        // must be 0 afterwards in that case, or when it had no date to begin with, and otherwise
        // be kept.
        EXPECT_EQ(b.AnyData == 0, c.resultat == 0 || std::string(c.b).empty());
    }
}

TEST_F(ProvaDataHora, ComparesZoneTimesInUtc)
{
    DataHora zona = Llegeix("20070315 10000000+0100"), utc = Llegeix("20070315 09000000Z");
    // This comparison does not convert: 10:00+0100 and 09:00Z are the same instant but do not
    // count as equal here. The calls with AmbZona below do convert.
    EXPECT_EQ(ComparaDatesHora(zona, utc), 1);
    // b compared as it is: cleared by the flag.
    EXPECT_EQ(ComparaDatesHoraAmbZona(zona, utc, true), 0);
    EXPECT_EQ(utc.AnyData, 0);
    // b converted: a copy is compared, b is kept.
    DataHora utc2 = Llegeix("20070315 09000000Z"), zona2 = zona;
    EXPECT_EQ(ComparaDatesHoraAmbZona(utc2, zona2, true), 0);
    EXPECT_EQ(zona2.AnyData, 2007);

    DataHora est = Llegeix("20070315 11000000+0200");
    // 10:00+0100 and 11:00+0200 are both 09:00 UTC. Against 10:00-0100, which is 11:00 UTC, the
    // first is earlier.
    EXPECT_EQ(ComparaDatesHoraAmbZona(zona, est, false), 0);
    DataHora oest = Llegeix("20070315 10000000-0100");
    EXPECT_EQ(ComparaDatesHoraAmbZona(zona, oest, false), -1);
    DataHora local = Llegeix("20070315 09000000");
    // A local time without a zone cannot be brought to UTC, so it is not equal to 10:00+0100 even
    // though its clock shows 09:00.
    EXPECT_EQ(ComparaDatesHoraAmbZona(zona, local, false), 1);
}

TEST_F(ProvaDataHora, ConvertsBetweenKindsOfTime)
{
    DataHora utc;
    // The bias is +60 minutes, so 23:30 becomes 00:30 and the carry runs through day, month and
    // year. The next case goes back over the end of a February of 28 days.
    EXPECT_EQ(ConverteixAUTC(Llegeix("20071231 23300000-0100"), utc), 0);
    EXPECT_EQ(FormataDataHora(utc), "20080101 00300000Z");
    EXPECT_EQ(ConverteixAUTC(Llegeix("20070301 00300000+0100"), utc), 0);
    EXPECT_EQ(FormataDataHora(utc), "20070228 23300000Z");
    // Without a zone there is nothing to convert by, and the same holds for a date without a time.
    EXPECT_EQ(ConverteixAUTC(Llegeix("20070301 00300000"), utc), 1);
    EXPECT_EQ(ConverteixAUTC(Llegeix("20070301"), utc), 1);

    // Mean solar time runs ahead of UTC east of Greenwich: 4 minutes a degree.
    DataHora solar = Llegeix("20070315 12000000S", LLEGEIX_DATA_HORA_SOLAR);
    // For solar time ValorReal is the longitude in degrees, east positive. 15 degrees make 60
    // minutes, so 12:00 solar is 11:00 UTC.
    solar.ValorReal = 15;
    EXPECT_EQ(ConverteixAUTC(solar, utc), 0);
    EXPECT_EQ(FormataDataHora(utc), "20070315 11000000Z");
    // -7.6 times 4 is -30.4. Dropping the fraction leaves 30 minutes west, to be added, so the
    // result is 12:30.
    solar.ValorReal = -7.6;  // 30.4 minutes, truncated
    EXPECT_EQ(ConverteixAUTC(solar, utc), 0);
    EXPECT_EQ(FormataDataHora(utc), "20070315 12300000Z");
    // NaN, infinity and longitudes beyond 180 degrees are refused. Turning such values into whole
    // minutes would be undefined in C++ or make no sense as a longitude.
    for (double dolenta : {1e300, -1e300, std::nan(""), HUGE_VAL, 180.5}) {
        solar.ValorReal = dolenta;
        EXPECT_EQ(ConverteixAUTC(solar, utc), 1) << dolenta;
    }

    DataHora zona = Llegeix("20070315 12000000+0100");
    zona.ValorReal = 15;
    EXPECT_EQ(ConverteixAHoraSolar(zona, solar), 0);
    EXPECT_EQ(FormataDataHora(solar), "20070315 12000000S");
    // The loop above left 180.5 in this record, which would be refused. The way back works because
    // ConverteixAHoraSolar also sets the longitude in its result.
    EXPECT_EQ(ConverteixAUTC(solar, utc), 0);
    EXPECT_EQ(FormataDataHora(utc), "20070315 11000000Z");
    zona.ValorReal = 1e300;
    EXPECT_EQ(ConverteixAHoraSolar(zona, solar), 1);
    EXPECT_EQ(ConverteixAHoraSolar(Llegeix("20070315 12000000"), solar), 1);
}

// The minutes have 16 bits, so one call moves a date by at most 22 days and some hours. The table
// tries both ends of that range.
struct CasSuma {
    int16_t minuts;
    const char* abans;
    const char* despres;
    int resultat;
};

TEST_F(ProvaDataHora, AddsMinutesToTheKnownParts)
{
    // 32767 minutes are 22 days, 18 hours and 7 minutes, so 31 January at 00:00 becomes 22
    // February at 18:07. A date without a time moves by whole days. With the minute unknown, 90
    // minutes add one whole hour and 14 becomes 15, and with the month unknown the date stays as
    // it is.
    const CasSuma casos[] = {
        {60, "20071231 23300000", "20080101 00300000", 0},
        {-60, "20080101 00300000", "20071231 23300000", 0},
        {-31, "20070315 10300000", "20070315 09590000", 0},
        {1440, "20080228", "20080229", 0},
        {2880, "20080228", "20080301", 0},
        {2880, "20070228", "20070302", 0},
        {-1440, "20080301", "20080229", 0},
        {-1440, "20070101", "20061231", 0},
        {32767, "20070131 00000000", "20070222 18070000", 0},
        {-32768, "20070301 00000000", "20070206 05520000", 0},
        {90, "20070315 14999900", "20070315 15999900", 0},  // no minute: only the hour moves
        {1440, "20071315", "20079999", 0},
        // Year 0 means no date: 1 BC is followed by AD 1.
        {1440, "-0011231", "00010101", 0},
        {-1440, "00010101", "-0011231", 0},
        {1440, "327671231", "327671231", 1},
    };
    for (const CasSuma& c : casos) {
        SCOPED_TRACE(std::string(c.abans) + " + " + std::to_string(c.minuts));
        DataHora d = Llegeix(c.abans);
        // When the year would pass 32767 the call returns 1, and the record must still hold the
        // date it had.
        EXPECT_EQ(SumaMinutsDataHora(c.minuts, d), c.resultat);
        EXPECT_EQ(FormataDataHora(d), c.despres);
    }
}

TEST_F(ProvaDataHora, GivesTheDaysOfAMonth)
{
    // Each row is month, year and days. 1900 is not a leap year but 2000 is, and the rule also
    // runs on into negative years. A month out of range gives 31.
    const int casos[][3] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2008, 29}, {2, 2007, 28}, {2, -4, 29},
                            {4, 2007, 30}, {11, 2007, 30}, {12, 2007, 31}, {13, 2007, 31}};
    for (const auto& c : casos)
        EXPECT_EQ(DonaDiesMes(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST_F(ProvaDataHora, WritesReadableDates)
{
    const std::string local = stb(0, msg::Hora_local_rellotge);
    EXPECT_EQ(local, "Local clock time");
    // Unknown day and month are written as two blanks, so the columns stay aligned. The year takes
    // four places with its sign, so -44 is "-044", which follows the dash that separates it. With
    // the minute unknown, only the hour is written.
    const std::pair<const char*, std::string> casos[] = {
        {"20070315 14302550+0100", "15-03-2007 14:30:25.50 (" + local + ", +01:00)"},
        {"20070315 14302550", "15-03-2007 14:30:25.50 (" + local + ")"},
        {"20070315 14302550Z", "15-03-2007 14:30:25.50 (" + stb(0, msg::Hora_UTC) + ")"},
        {"20070315 14302550S", "15-03-2007 14:30:25.50 (" + stb(0, msg::Hora_solar_mitjana_local) + ")"},
        {"20070315 14612000Z", "15-03-2007 14 (" + stb(0, msg::Hora_UTC) + ")"},
        {"20070315", "15-03-2007"},
        {"20070332", "  -03-2007"},
        {"-0441315", "  -  --044"},
        {"", ""},
    };
    for (const auto& [text, esperat] : casos)
        EXPECT_EQ(FormataDataHoraLlegible(Llegeix(text, LLEGEIX_DATA_HORA_SOLAR), true), esperat) << text;
    EXPECT_EQ(FormataDataHoraLlegible(Llegeix("20070315 14302550+0100"), false), "15-03-2007 14:30:25.50");

    DataHora d = Llegeix("20070315 14302550");
    std::string text;
    EXPECT_EQ(FormataHoraHMS(d, text), 0);
    EXPECT_EQ(text, "14:30:25.50");
    // The time is shortened from the right: unknown hundredths drop their point, and an unknown
    // second drops the seconds as well.
    d.Centesima = CENTESIMA_DESCONEGUDA;
    FormataHoraHMS(d, text);
    EXPECT_EQ(text, "14:30:25");
    d.Segon = DATA_DESCONEGUDA;
    FormataHoraHMS(d, text);
    EXPECT_EQ(text, "14:30");
    // On failure the text is emptied, so the time written by the call before cannot remain in it.
    EXPECT_EQ(FormataHoraHMS(Llegeix("20070315"), text), 1);
    EXPECT_EQ(text, "");
    // 9999 stands for no year, just as the reader refuses 99990101.
    d.AnyData = 9999;
    EXPECT_EQ(FormataDataDMA(d, text), 1);
    EXPECT_EQ(text, "");
}

TEST_F(ProvaDataHora, WritesReadableRangesInTheGivenLanguage)
{
    const int angles = IDIOMA_ANGLES;
    const std::string local = stb(0, msg::Hora_local_rellotge, angles);
    IntervalDataHora r = Interval("20070101 10000000+0100", "20070102 09000000+0200");
    // The ends have the same kind but different zones, so the kind is written once and both zones
    // follow it, joined by the word for "and" in the language asked for.
    EXPECT_EQ(FormataIntervalDatesLlegible(r, true, angles),
              "[ 01-01-2007 10:00:00.00 , 02-01-2007 09:00:00.00 (" + local + ", +01:00 " +
                  stb(0, msg::Conjuncio_i, angles) + " +02:00) ]");
    // The same call is compared again with the full English text, so that a wrong entry in the
    // string table cannot pass on both sides.
    EXPECT_EQ(FormataIntervalDatesLlegible(r, true, angles),
              "[ 01-01-2007 10:00:00.00 , 02-01-2007 09:00:00.00 (Local clock time, +01:00 and +02:00) ]");
    // With the same bias at both ends, the zone is written once for the range.
    r.Final.DesfasamentZona = -60;
    EXPECT_EQ(FormataIntervalDatesLlegible(r, true, angles),
              "[ 01-01-2007 10:00:00.00 , 02-01-2007 09:00:00.00 (" + local + ", +01:00) ]");
    // Neither end has a time, so there is no kind to name and the brackets hold only the dates. A
    // range without an end is written as a single date, without square brackets.
    EXPECT_EQ(FormataIntervalDatesLlegible(Interval("20070101", "20080101"), true, angles),
              "[ 01-01-2007 , 01-01-2008 ]");
    EXPECT_EQ(FormataIntervalDatesLlegible(Interval("20070101 10000000Z"), true, angles),
              "01-01-2007 10:00:00.00 (" + stb(0, msg::Hora_UTC, angles) + ")");
    EXPECT_EQ(FormataIntervalDatesLlegible(IntervalDataHora{}, true, angles), "");
    // The kind comes from the end when the start has no time.
    EXPECT_EQ(FormataIntervalDatesLlegible(Interval("20070101", "20070102 10000000+0100"), true, angles),
              "[ 01-01-2007 , 02-01-2007 10:00:00.00 (" + local + ", +01:00) ]");
}

TEST_F(ProvaDataHora, ValidatesTimeTexts)
{
    // An accepted text is rewritten as eight digits, with 99 for a missing part and 00 for missing
    // hundredths: 14:30 becomes 14309900. A refused text stays as typed. The limits here are wider
    // than for a date, since 60 minutes and 60 seconds pass and 61 does not.
    const std::tuple<const char*, int, const char*> casos[] = {
        {"14:30:25.50", 1, "14302550"},
        {"14-30-25 50", 1, "14302550"},
        {"14/60/60/99", 1, "14606099"},
        {"14:30:  .  ", 1, "14309900"},
        {"14:30", 1, "14309900"},
        {"  :  :  .  ", 1, "99999999"},
        {"", 1, "99999999"},
        {"24:00:00.00", 1, "99999999"},
        {"14:61:00.00", 0, "14:61:00.00"},
        {"14h30", 0, "14h30"},
        {"1:30:00.00", 0, "1:30:00.00"},
        {"14:30:00.00:00", 0, "14:30:00.00:00"},
        {"14:30:00.0 ", 0, "14:30:00.0 "},
    };
    for (const auto& [abans, resultat, despres] : casos) {
        std::string text = abans;
        EXPECT_EQ(ValidaTextHora(text, true), resultat) << abans;
        EXPECT_EQ(text, despres) << abans;
    }
    std::vector<std::string> mostrats = TextsMostrats();
    // There are six messages for five refused texts: 24:00:00.00 is accepted as an unknown time,
    // but it is reported as well.
    ASSERT_EQ(mostrats.size(), 6u);
    EXPECT_EQ(mostrats[0], FormataStb(msg::Format_hora_invalid, "24:00:00.00"));
    // The last text was typed with a blank at its end, which the message no longer has.
    EXPECT_EQ(mostrats[5], FormataStb(msg::Format_hora_invalid, "14:30:00.0"));
}

TEST_F(ProvaDataHora, KeepsRangesWithoutRepeats)
{
    std::vector<IntervalDataHora> llista;
    IntervalDataHora zona = Interval("20070315 10000000+0100");
    // 10:00+0100 and 09:00Z are the same instant, so the list takes only the first, and the call
    // still returns 0.
    IntervalDataHora mateix_instant = Interval("20070315 09000000Z");
    IntervalDataHora rang = Interval("20070101", "20070201");
    IntervalDataHora rang_altra_longitud = rang;
    // The longitude does not make a range different, so this copy is not added either.
    rang_altra_longitud.Inici.ValorReal = 3;
    EXPECT_EQ(AfegeixIntervalDates(llista, &zona), 0);
    EXPECT_EQ(AfegeixIntervalDates(llista, &mateix_instant), 0);
    EXPECT_EQ(AfegeixIntervalDates(llista, &rang), 0);
    EXPECT_EQ(AfegeixIntervalDates(llista, &rang_altra_longitud), 0);
    // A null pointer stands for the empty range. It is added once, and the second time it is
    // already in the list.
    EXPECT_EQ(AfegeixIntervalDates(llista, nullptr), 0);
    EXPECT_EQ(AfegeixIntervalDates(llista, nullptr), 0);
    ASSERT_EQ(llista.size(), 3u);
    EXPECT_EQ(llista[2].Inici.AnyData, 0);

    EXPECT_EQ(AfegeixIntervalsDates(llista, llista), 0);  // adding the array to itself adds nothing
    EXPECT_EQ(llista.size(), 3u);
    std::vector<IntervalDataHora> copia;
    EXPECT_EQ(DuplicaIntervalsDates(copia, llista), 0);
    ASSERT_EQ(copia.size(), 3u);
    EXPECT_EQ(ComparaIntervalsDates(copia[1], rang), 0);

    EXPECT_TRUE(EsIntervalDataUnica(zona));
    EXPECT_FALSE(EsIntervalDataUnica(rang));
    IntervalDataHora iguals = rang;
    // A range counts as one date in three cases: its end is empty, its end equals its start, or
    // the year of its end is 9999.
    iguals.Final = iguals.Inici;
    EXPECT_TRUE(EsIntervalDataUnica(iguals));
    iguals.Final.AnyData = 9999;
    EXPECT_TRUE(EsIntervalDataUnica(iguals));

    IntervalDataHora altre_desfasament = zona;
    // ComparaIntervalsDates does not look at the bias: 10:00+0100 and 10:00+0000 count as equal
    // here. One hundredth of a second is enough to tell two ranges apart.
    altre_desfasament.Inici.DesfasamentZona = 0;
    EXPECT_EQ(ComparaIntervalsDates(zona, altre_desfasament), 0);
    altre_desfasament.Inici.Centesima = 1;
    EXPECT_EQ(ComparaIntervalsDates(zona, altre_desfasament), 1);
}

// The fields have 16 bits, hence the casts from int. No range is checked, so that the tests can
// also build invalid times such as month 13, and the day of the week is not set.
DataHoraSistema Hora(int any, int mes, int dia, int hora, int minut, int segon = 0, int mil = 0)
{
    DataHoraSistema h;
    h.Any = static_cast<uint16_t>(any);
    h.Mes = static_cast<uint16_t>(mes);
    h.Dia = static_cast<uint16_t>(dia);
    h.Hora = static_cast<uint16_t>(hora);
    h.Minut = static_cast<uint16_t>(minut);
    h.Segon = static_cast<uint16_t>(segon);
    h.Milisegons = static_cast<uint16_t>(mil);
    return h;
}

TEST_F(ProvaDataHora, SystemTimesOneHourApartCountAsEqual)
{
    // The tolerance is exactly one hour, not up to one hour: a single millisecond more gives -1.
    // Adding the hour has to carry through the calendar, so 28 February 2008 at 23:10 matches the
    // 29th at 00:10, but not 1 March.
    const std::tuple<DataHoraSistema, DataHoraSistema, int> casos[] = {
        {Hora(2007, 3, 25, 1, 30), Hora(2007, 3, 25, 2, 30), 0},
        {Hora(2007, 12, 31, 23, 0), Hora(2008, 1, 1, 0, 0), 0},
        {Hora(2008, 2, 28, 23, 10), Hora(2008, 2, 29, 0, 10), 0},
        {Hora(2007, 2, 28, 23, 10), Hora(2007, 3, 1, 0, 10), 0},
        {Hora(2007, 4, 30, 23, 10), Hora(2007, 5, 1, 0, 10), 0},
        {Hora(2007, 1, 31, 23, 0), Hora(2007, 2, 1, 0, 0), 0},
        {Hora(2007, 3, 25, 1, 30), Hora(2007, 3, 25, 3, 30), -1},
        {Hora(2007, 3, 25, 1, 30), Hora(2007, 3, 25, 2, 30, 0, 1), -1},
        {Hora(2008, 2, 28, 23, 10), Hora(2008, 3, 1, 0, 10), -1},
        {Hora(2007, 3, 25, 5, 0), Hora(2007, 3, 25, 2, 0), 1},
    };
    for (const auto& [a, b, resultat] : casos) {
        EXPECT_EQ(ComparaSystemTimeToleranciaHora(a, b), resultat) << a.Dia << " " << a.Hora;
        // Unlike the comparison of date records, this one must change its sign when the arguments
        // are swapped.
        EXPECT_EQ(ComparaSystemTimeToleranciaHora(b, a), -resultat) << a.Dia << " " << a.Hora;
    }
    DataHoraSistema dilluns = Hora(2007, 3, 26, 0, 0), altre = dilluns;
    // The day of the week follows from the date, so a different value in it does not make two
    // times unequal.
    altre.DiaSetmana = 3;
    EXPECT_EQ(ComparaSystemTime(dilluns, altre), 0);

    DataHoraSistema h = Hora(2004, 2, 28, 23, 30);
    EXPECT_EQ(AfegeixUnaHoraSystemTime(h), 0);
    EXPECT_EQ(ComparaSystemTime(h, Hora(2004, 2, 29, 0, 30)), 0);
    h = Hora(1999, 12, 31, 23, 0);
    AfegeixUnaHoraSystemTime(h);
    EXPECT_EQ(ComparaSystemTime(h, Hora(2000, 1, 1, 0, 0)), 0);
    // 65535 is the largest year that 16 bits hold. One more hour would wrap it to 0, so the call
    // returns 1 and the year stays.
    h = Hora(65535, 12, 31, 23, 0);
    EXPECT_EQ(AfegeixUnaHoraSystemTime(h), 1);
    EXPECT_EQ(h.Any, 65535);
}

TEST_F(ProvaDataHora, ValidatesSystemTimes)
{
    // The result is the place of the first bad field, from 1 for the year to 7 for the
    // milliseconds, and 0 when all are valid. The days follow the month and year, so 29 February
    // passes in 2008 and fails in 2007.
    const std::tuple<DataHoraSistema, int, const char*> casos[] = {
        {Hora(2008, 2, 29, 23, 59, 59, 999), 0, nullptr},
        {Hora(0, 1, 1, 0, 0), 1, "Invalid Year"},
        {Hora(2007, 13, 1, 0, 0), 2, "Invalid Month"},
        {Hora(2007, 2, 29, 0, 0), 3, "Invalid Day"},
        {Hora(2007, 2, 0, 0, 0), 3, "Invalid Day"},
        {Hora(2007, 2, 1, 24, 0), 4, "Invalid Hour"},
        {Hora(2007, 2, 1, 0, 60), 5, "Invalid Minute"},
        {Hora(2007, 2, 1, 0, 0, 60), 6, "Invalid Second"},
        {Hora(2007, 2, 1, 0, 0, 0, 1000), 7, "Invalid Millisecond"},
    };
    std::vector<std::string> esperats;
    for (const auto& [h, resultat, text] : casos) {
        EXPECT_EQ(ValidaSystemTime(h, false), resultat);
        // Only this second call may show a box, so each invalid time adds one text to the list and
        // the valid one adds none.
        EXPECT_EQ(ValidaSystemTime(h, true), resultat);
        if (text)
            esperats.push_back(text);
    }
    EXPECT_EQ(TextsMostrats(), esperats);
}

TEST_F(ProvaDataHora, ReadsSexagesimalAngles)
{
    const unsigned tots = ANGLE_REAL_PERMES | ANGLE_AMB_GRAUS_PERMES;
    // 41 + 30/60 + 36/3600 gives 41.51, and either of the two degree signs is accepted. The minus
    // sign belongs on the first part that is not zero, or on a written -0, and then counts for the
    // whole angle. Seconds without their closing mark are left out, so -2 degrees 30' 36 is -2.5.
    // The value -1e300 reports an error.
    const std::tuple<const char*, unsigned, double> casos[] = {
        {"41\xBA 30' 36\"", ANGLE_AMB_GRAUS_PERMES, 41.51},
        {"41\xB0 30' 36\"", ANGLE_AMB_GRAUS_PERMES, 41.51},
        {"-2\xBA 30'", ANGLE_AMB_GRAUS_PERMES, -2.5},
        {"-2\xBA 30' 36", ANGLE_AMB_GRAUS_PERMES, -2.5},
        {"2\xBA", ANGLE_AMB_GRAUS_PERMES, 2},
        {"0\xBA 30' 36\"", ANGLE_AMB_GRAUS_PERMES, 0.51},
        {"0\xBA 0' -36\"", ANGLE_AMB_GRAUS_PERMES, -0.01},
        {"-0\xBA 30'", ANGLE_AMB_GRAUS_PERMES, -0.5},
        {"-0\xBA 0' 30\"", ANGLE_AMB_GRAUS_PERMES, -30.0 / 3600},
        {"-0\xBA -30'", ANGLE_AMB_GRAUS_PERMES, -1e300},
        {"12.25", ANGLE_REAL_PERMES, 12.25},
        {" -12.25 ", tots, -12.25},
        {"12.25", ANGLE_AMB_GRAUS_PERMES, -1e300},
        {"41\xBA 30'", ANGLE_REAL_PERMES, -1e300},
        {"41\xBA -30'", tots, -1e300},
        {"41\xBA x'", tots, -1e300},
        {"x\xBA 30'", tots, -1e300},
        {"12.25x", tots, -1e300},
        {"", tots, -1e300},
    };
    for (const auto& [text, flags, esperat] : casos)
        EXPECT_NEAR(LlegeixAngleSexagesimal(text, flags), esperat, 1e-12) << text;
    // Most faulty texts give only the error value. The decimal comma and the seconds mark after
    // the first number, tried next, also show a message that explains the form.
    EXPECT_TRUE(TextsMostrats().empty());

    EXPECT_EQ(LlegeixAngleSexagesimal("41,5\xBA", tots), -1e300);
    EXPECT_EQ(LlegeixAngleSexagesimal("41\xBA 30\"", tots), -1e300);
    EXPECT_EQ(TextsMostrats(), (std::vector<std::string>{stb(0, msg::Separador_decimal_punt),
                                                         FormataStb(msg::Error_format_coordenada, "x\xBA y' z\"")}));
}

TEST_F(ProvaDataHora, CombinesAndSplitsSexagesimalParts)
{
    double v = 0;
    // The sign of the degrees holds for the whole angle: -41, 30, 36 is -(41 + 0.5 + 0.01). When
    // the degrees are 0, the minutes may carry it.
    EXPECT_EQ(CombinaSexagesimal(v, -41, 30, 36), 0);
    EXPECT_NEAR(v, -41.51, 1e-12);
    EXPECT_EQ(CombinaSexagesimal(v, 0, -30, 36), 0);
    EXPECT_NEAR(v, -0.51, 1e-12);
    // A minus on any part after the first one that is not zero is refused, because the sign would
    // be ambiguous.
    EXPECT_EQ(CombinaSexagesimal(v, 41, -30, 0), 1);
    EXPECT_EQ(CombinaSexagesimal(v, 0, 30, -1), 1);
    // -0.0 is equal to 0 in C++, so a test for less than zero would miss this sign and give +0.51.
    EXPECT_EQ(CombinaSexagesimal(v, -0.0, 30, 36), 0);  // a written "-0" degrees
    EXPECT_NEAR(v, -0.51, 1e-12);
    // The written -0 already carries the sign, so a second minus on the minutes is refused.
    EXPECT_EQ(CombinaSexagesimal(v, -0.0, -30, 0), 1);

    // The sign comes back on the first part that is not zero: -0.51 gives 0, -30, 36 and -0.01
    // gives 0, 0, -36. This is the form CombinaSexagesimal accepts.
    const std::tuple<double, double, double, double> casos[] = {
        {41.51, 41, 30, 36},
        {-41.51, -41, 30, 36},
        {-0.51, 0, -30, 36},
        {-0.01, 0, 0, -36},
        {0, 0, 0, 0},
        // 59.99999994 minutes print as 60: they carry into the degrees.
        {10.999999999, 11, 0, 0},
        {10.99999999999, 11, 0, 0},
        {-10.99999999999, -11, 0, 0},
        {-0.99999999999, -1, 0, 0},
        {0.99999999999, 1, 0, 0},
    };
    for (const auto& [valor, g, m, s] : casos) {
        double graus, minuts, segons;
        EXPECT_EQ(SeparaSexagesimal(valor, graus, minuts, segons), 0);
        EXPECT_EQ(graus, g) << valor;
        EXPECT_EQ(minuts, m) << valor;
        EXPECT_NEAR(segons, s, 1e-6) << valor;
        double tornat;
        // The parts are put together again to show that the carry into the degrees and the place
        // of the sign lose no more than 1e-6 degrees.
        EXPECT_EQ(CombinaSexagesimal(tornat, graus, minuts, segons), 0);
        EXPECT_NEAR(tornat, valor, 1e-6);
    }
}

}  // namespace
