// NODATA between files and the library, the NODATA of bands and
// documentation records, and the ranges of cell types.
#include <cfloat>
#include <cmath>

#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "dbf/bandes.h"
#include "raster/prova_dudode_comu.h"

namespace {

// Checks that cells without data survive the trip between a type's file NODATA and the library's
// internal mark. Most conversions are run at three levels: on a bare row with explicit flag and
// value, on band 0 of a metadata record, and on a documentation record that holds its NODATA as
// text. The flag and value are in-out state, since converting outwards may fill them in when they
// are unset. The later tests pin the ranges that decide which NODATA a type can hold. Tests that
// provoke messages read the collected texts back at the end.
constexpr double INF = std::numeric_limits<double>::infinity();

// Here 1 means found, unlike the converters, where 0 is success. The check does not stop the test,
// so after a failed lookup the caller goes on with whatever pointer is left, null if the call did
// not set it.
const TipusDadaRaster* Tipus(int codi)
{
    const TipusDadaRaster* t = nullptr;
    EXPECT_EQ(DonaTipusDadaRasterDeCodi(t, codi), 1) << codi;
    return t;
}

// Builds a record whose only band has index 0, the index the tests pass on. The band converters
// take no cell count, so columnes has to match the length of the row handed to them.
MetaDadesCapa RecordAmbBanda(int codi, int32_t columnes)
{
    MetaDadesCapa m;
    DescriptorBanda b;
    b.Columnes = columnes;
    b.TipusDades = Tipus(codi);
    PosaConjuntBandes(m).Bandes.push_back(b);
    return m;
}

}  // namespace

TEST_F(ProvaDudode, ByteNodataGoesInsideAndBackOut)
{
    MetaDadesCapa m = RecordAmbBanda(1, 3);
    ASSERT_EQ(PosaNODATABanda(m, 0, 1, 255, std::nullopt), 0);
    std::vector<double> fila{12, 255, 7};
    EXPECT_EQ(ConverteixNODATAaInternBanda(DonaConjuntBandes(m)->Bandes[0], fila.data()), 0);
    EXPECT_EQ(fila, (std::vector<double>{12, NODATA_INTERN, 7}));
    EXPECT_EQ(ConverteixInternaNODATABanda(m, 0, fila.data()), 0);
    EXPECT_EQ(fila, (std::vector<double>{12, 255, 7}));
}

TEST_F(ProvaDudode, NodataToleranceFollowsTheCellType)
{
    struct Cas {
        TipusCellaIMG tipus;
        double nodata, valor;
        bool es_nodata;
    };
    // The pairs bracket the tolerance. For doubles a difference of 1e-15 from 1.0 still matches
    // and 1e-14 does not; for reals the same happens at 1e-6 and 1e-5. A long 48 above its NODATA
    // matches, yet a byte one unit away stays data, and so does NaN.
    for (const Cas& c : std::vector<Cas>{
             {IMG_DOUBLE, 1.0, 1.000000000000001, true},
             {IMG_DOUBLE_RLE, 1.0, 1.00000000000001, false},
             {IMG_REAL, 1.0, 1.000001, true},
             {IMG_REAL_RLE, 1.0, 1.00001, false},
             {IMG_LONG, -2147483648.0, -2147483648.0 + 48, true},
             {IMG_BYTE, 255, 254, false},
             {IMG_BYTE, 255, NAN, false},
         }) {
        double fila[1] = {c.valor};
        EXPECT_EQ(ConverteixNODATAaIntern(1, 0, c.nodata, c.tipus, fila), 0);
        EXPECT_EQ(fila[0] == NODATA_INTERN, c.es_nodata) << static_cast<int>(c.tipus) << " " << c.valor;
        // The leave flag leaves the row alone.
        double intacta[1] = {c.nodata};
        // The cell is the NODATA itself, so a conversion made despite the flag would show in every
        // case.
        ConverteixNODATAaIntern(1, 1, c.nodata, c.tipus, intacta);
        EXPECT_EQ(intacta[0], c.nodata);
    }
}

TEST_F(ProvaDudode, EveryNonFiniteCellBecomesTheFileNodata)
{
    unsigned char te = 1;
    double nodata = -9999;
    // The internal mark, an infinity and a NaN all have to end as -9999; only the finite 3 passes
    // through.
    std::vector<double> fila{NODATA_INTERN, INF, NAN, 3};
    EXPECT_EQ(ConverteixInternaNODATA(4, te, nodata, IMG_INTEGER, fila.data()), 0);
    EXPECT_EQ(fila, (std::vector<double>{-9999, -9999, -9999, 3}));
    // A row with data everywhere gives no NODATA to a band without one.
    te = 0;
    nodata = 0;
    std::vector<double> plena{1, 2};
    EXPECT_EQ(ConverteixInternaNODATA(2, te, nodata, IMG_INTEGER, plena.data()), 0);
    EXPECT_EQ(te, 0);
    MetaDadesCapa m = RecordAmbBanda(2, 2);
    EXPECT_EQ(ConverteixInternaNODATABanda(m, 0, plena.data()), 0);
    EXPECT_EQ(DonaConjuntBandes(m)->Bandes[0].TeNODATA, 0);
    DocumentacioRaster doc;
    doc.TipusCella = 2;
    doc.Columns = 2;
    EXPECT_EQ(ConverteixInternaNODATADOC(doc, plena.data()), 0);
    EXPECT_EQ(doc.FlagValueEsNumeric, 0);
}

TEST_F(ProvaDudode, DefaultNodataIsGivenOnTheFirstCellWithoutData)
{
    struct Cas {
        int codi;
        double nodata;
        std::string text_doc;
    };
    // Byte types default to their top value, 255, and the other integers to their lowest; reals
    // take -FLT_MAX and doubles minus infinity. The sign of the code makes no difference: 1 and -1
    // share 255.
    for (const Cas& c : std::vector<Cas>{
             {0, 0, "0"},
             {1, 255, "255"},
             {-1, 255, "255"},
             {2, -32768, "-32768"},
             {-3, -2147483648.0, "-2147483648"},
             {4, -FLT_MAX, "-3.4028235E+38"},
             {8, -INF, "-INF"},
         }) {
        SCOPED_TRACE(c.codi);
        const auto tipus = static_cast<TipusCellaIMG>(c.codi);
        unsigned char te = 0;
        double nodata = 0;
        std::vector<double> fila{NODATA_INTERN, 1};
        EXPECT_EQ(ConverteixInternaNODATA(2, te, nodata, tipus, fila.data()), 0);
        EXPECT_EQ(te, 1);
        EXPECT_EQ(nodata, c.nodata);
        EXPECT_EQ(fila[0], c.nodata);

        MetaDadesCapa m = RecordAmbBanda(c.codi, 2);
        // The gap is now a NaN in the last cell, and below an infinity in the first, so the
        // default must not depend on the position or on the kind of non-finite value.
        fila = {1, NAN};
        EXPECT_EQ(ConverteixInternaNODATABanda(m, 0, fila.data()), 0);
        const DescriptorBanda& b = DonaConjuntBandes(m)->Bandes[0];
        EXPECT_EQ(b.TeNODATA, 1);
        EXPECT_EQ(b.NODATA, c.nodata);
        EXPECT_EQ(b.DefinicioNODATA, "NODATA");
        EXPECT_EQ(fila[1], c.nodata);

        DocumentacioRaster doc;
        doc.TipusCella = static_cast<int8_t>(c.codi);
        doc.Columns = 2;
        // A text that is not a number, with the numeric flag still unset, must give way to the
        // default written as text.
        doc.FlagValue = "none";
        fila = {INF, 1};
        EXPECT_EQ(ConverteixInternaNODATADOC(doc, fila.data()), 0);
        EXPECT_EQ(doc.FlagValueEsNumeric, 1);
        EXPECT_EQ(doc.FlagValue, c.text_doc);
        EXPECT_EQ(doc.FlagDefn, "NODATA");
        // The documentation's text, read back, finds the same cells.
        EXPECT_EQ(ConverteixNODATAaInternDOC(doc, fila.data()), 0);
        // For code 4 the text -3.4028235E+38 is not exactly -FLT_MAX, so the cell is found again
        // only because the match is tolerant.
        EXPECT_EQ(fila[0], NODATA_INTERN);
    }
    EXPECT_EQ(Quadres(), 0);
}

// When a type has no default the call returns 1 and leaves the row as it was, so the caller still
// sees the internal mark.
TEST_F(ProvaDudode, TypesWithoutADefaultNodataFail)
{
    unsigned char te = 0;
    double nodata = 0;
    std::vector<double> fila{NODATA_INTERN};
    EXPECT_EQ(ConverteixInternaNODATA(1, te, nodata, IMG_BYTE_JPEG, fila.data()), 1);
    EXPECT_EQ(te, 0);
    EXPECT_EQ(fila[0], NODATA_INTERN);
    MetaDadesCapa m = RecordAmbBanda(11, 1);
    EXPECT_EQ(ConverteixInternaNODATABanda(m, 0, fila.data()), 1);
    EXPECT_EQ(DonaConjuntBandes(m)->Bandes[0].TeNODATA, 0);
    DocumentacioRaster doc;
    doc.TipusCella = 12;
    doc.Columns = 1;
    EXPECT_EQ(ConverteixInternaNODATADOC(doc, fila.data()), 1);
    // Unlike the band's flag, which stays 0, the documentation's numeric flag is already 1 when
    // the call fails.
    EXPECT_EQ(doc.FlagValueEsNumeric, 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>(3, CAS_NO_PREVIST));
}

TEST_F(ProvaDudode, BandNodataIsKeptInTheTypesRange)
{
    struct Cas {
        int codi;
        double valor, guardat;
        std::string text;
    };
    // A value outside the type is replaced by the type's default, not by the nearest bound: 40000
    // in type 2 gives -32768, not 32767. Type 12 gets 255 here, although converting a row finds no
    // default for it.
    for (const Cas& c : std::vector<Cas>{
             {1, 300, 255, "255"},
             {1, 12, 12, "12"},
             {12, -1, 255, "255"},
             {2, 40000, -32768, "-32768"},
             {-3, -5, -5, "-5"},
             {0, 2, 0, "0"},
             {4, 1e39, -FLT_MAX, "-3.4028235E+38"},
             {4, NAN, -FLT_MAX, "-3.4028235E+38"},
             {-4, 0.5, 0.5, "0.5000000"},
             {8, 1e300, 1e300, "1.000000000000000E+300"},
         }) {
        MetaDadesCapa m = RecordAmbBanda(c.codi, 1);
        // The description is longer than the record keeps: of 80 characters 65 remain.
        EXPECT_EQ(PosaNODATABanda(m, 0, 1, c.valor, std::string(80, 'd')), 0);
        const DescriptorBanda& b = DonaConjuntBandes(m)->Bandes[0];
        EXPECT_EQ(b.TeNODATA, 1);
        EXPECT_EQ(b.NODATA, c.guardat) << c.codi << " " << c.valor;
        EXPECT_EQ(b.TextNODATA, c.text) << c.codi << " " << c.valor;
        EXPECT_EQ(b.DefinicioNODATA, std::string(65, 'd'));
        // Clearing the flag must also drop the text and empty the description, so that nothing of
        // the old NODATA lingers.
        EXPECT_EQ(PosaNODATABanda(m, 0, 0, 0, std::nullopt), 0);
        EXPECT_EQ(DonaConjuntBandes(m)->Bandes[0].TeNODATA, 0);
        EXPECT_FALSE(DonaConjuntBandes(m)->Bandes[0].TextNODATA);
        EXPECT_EQ(DonaConjuntBandes(m)->Bandes[0].DefinicioNODATA, "");
    }
    MetaDadesCapa m = RecordAmbBanda(20, 1);
    // On this failure the flag is nevertheless left at 1, with no text beside it; callers have to
    // look at the return value.
    EXPECT_EQ(PosaNODATABanda(m, 0, 1, 3, std::nullopt), 1);
    EXPECT_EQ(DonaConjuntBandes(m)->Bandes[0].TeNODATA, 1);
    EXPECT_FALSE(DonaConjuntBandes(m)->Bandes[0].TextNODATA);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{CAS_NO_PREVIST});
}

TEST_F(ProvaDudode, RangeFunctionsFitRoundAndRefuse)
{
    enum Funcio { RANG, SENSE_NODATA, ARRODONEIX };
    struct Cas {
        Funcio funcio;
        int tipus;
        double valor;
        int resultat;
        double esperat;
    };
    // RANG clamps and rounds halves away from zero, so 254.5 gives 255 and -3.5 gives -4.
    // SENSE_NODATA also keeps off the default NODATA: 300 as a byte gives 254. ARRODONEIX refuses
    // instead of clamping, and tests the range before rounding: -32767.6 becomes -32768, but
    // -32768.4 returns 1 unchanged. For type 0 a nonzero value becomes 1.
    for (const Cas& c : std::vector<Cas>{
             {RANG, 1, 254.5, 0, 255},
             {RANG, 1, -3, 0, 0},
             {RANG, -1, 12.5, 0, 13},
             {RANG, 2, -3.5, 0, -4},
             {RANG, 4, 1e-40, 0, 0},
             {RANG, 4, -1e39, 0, -3.4028234663852886e38},
             {RANG, -4, 1.5, 0, 1.5},
             {RANG, 3, 2e9, 0, 2e9},
             {RANG, 3, 3e9, 0, 2147483647},
             {RANG, 0, 0.2, 0, 1},
             {RANG, 10, 0, 0, 0},
             {SENSE_NODATA, 1, 300, 0, 254},
             {SENSE_NODATA, 2, -4e4, 0, -32767},
             {SENSE_NODATA, -3, -3e9, 0, -2147483647},
             {SENSE_NODATA, 4, -1e39, 0, -3.4028234563852884e38},
             {SENSE_NODATA, 4, 1e-39, 0, 0},
             {ARRODONEIX, 1, 256, 1, 256},
             {ARRODONEIX, 1, 2.5, 0, 3},
             {ARRODONEIX, -2, -32767.6, 0, -32768},
             {ARRODONEIX, -2, -32768.4, 1, -32768.4},
             {ARRODONEIX, 4, 4e38, 1, 4e38},
             {ARRODONEIX, 4, 1e-40, 0, 1e-40},
             {ARRODONEIX, 0, 5, 0, 1},
             // Not a number lies in no range: the lower bound, a value of the type.
             {RANG, 1, std::nan(""), 0, 0},
             {RANG, -2, std::nan(""), 0, -32768},
             {RANG, 3, std::nan(""), 0, -2147483648.0},
             {RANG, 4, std::nan(""), 0, -3.4028234663852886e38},
             {SENSE_NODATA, 1, std::nan(""), 0, 0},
             {SENSE_NODATA, 2, std::nan(""), 0, -32767},
             {SENSE_NODATA, 4, std::nan(""), 0, -3.4028234563852884e38},
         }) {
        // The functions change their argument in place, so each case works on a copy and the
        // failure text can still show the input.
        double valor = c.valor;
        const int r = c.funcio == RANG           ? AjustaValorARangTipusCella(valor, c.tipus)
                      : c.funcio == SENSE_NODATA ? AjustaValorARangSenseNODATA(valor, c.tipus)
                                                 : ComprovaIArrodoneixValorTipusCella(valor, c.tipus);
        EXPECT_EQ(r, c.resultat) << c.funcio << " " << c.tipus << " " << c.valor;
        EXPECT_EQ(valor, c.esperat) << c.funcio << " " << c.tipus << " " << c.valor;
    }
    EXPECT_EQ(Quadres(), 0);
    // Double and unknown types: message 251 and 1, the value unchanged.
    for (int tipus : {8, -8, 5, 11}) {
        double valor = 7.5;
        EXPECT_EQ(AjustaValorARangTipusCella(valor, tipus), 1);
        EXPECT_EQ(AjustaValorARangSenseNODATA(valor, tipus), 1);
        EXPECT_EQ(ComprovaIArrodoneixValorTipusCella(valor, tipus), 1);
        EXPECT_EQ(valor, 7.5);
        // Each pass expects exactly three messages rather than a growing list, which relies on
        // TextsQuadres emptying what it returns.
        EXPECT_EQ(TextsQuadres(), std::vector<std::string>(3, "Unsupported raster file type."));
    }
}

TEST_F(ProvaDudode, ValidRangeKeepsTheNodataOutside)
{
    struct Cas {
        int tipus;
        unsigned char te;
        double nodata;
        double minim, maxim, nodata_out;
    };
    // A NODATA at an end of the range cuts that end off: 0 in a byte leaves 1 to 255. One strictly
    // inside, such as 100, leaves the range whole. One outside becomes the default first, so 300
    // turns into 255 and leaves 0 to 254; with the flag at 0 it is passed through untouched. In
    // types 2 and 4 a NODATA at the top moves to the lowest value, and for reals the minimum then
    // rises by five float epsilons, relative to its size.
    for (const Cas& c : std::vector<Cas>{
             {1, 1, 0, 1, 255, 0},
             {1, 1, 300, 0, 254, 255},
             {1, 1, 255, 0, 254, 255},
             {1, 1, -1, 0, 254, 255},
             {1, 1, 100, 0, 255, 100},
             {1, 0, 300, 0, 255, 300},
             {2, 1, 32767, -32767, 32767, -32768},
             {-2, 1, -5, -32768, 32767, -5},
             {3, 1, -2147483648.0, -2147483647.0, 2147483647.0, -2147483648.0},
             {0, 1, 0, 1, 1, 0},
             {10, 1, 0.5, 0, 1, 0.5},
             {4, 1, 3.4028234663852886e38, -3.4028234663852886e38 * (1 - 5 * 0x1p-23), 3.4028234663852886e38,
              -3.4028234663852886e38},
             {-4, 1, -1, -3.4028234663852886e38, 3.4028234663852886e38, -1},
         }) {
        double minim = 0, maxim = 0, nodata = 0;
        EXPECT_EQ(DonaRangValidINODATA(c.tipus, c.te, c.nodata, minim, maxim, nodata), 0);
        EXPECT_EQ(minim, c.minim) << c.tipus << " " << c.nodata;
        EXPECT_EQ(maxim, c.maxim) << c.tipus << " " << c.nodata;
        EXPECT_EQ(nodata, c.nodata_out) << c.tipus << " " << c.nodata;
    }
    double minim = 0, maxim = 0, nodata = 0;
    // Doubles have no range here, just as in the range functions above.
    EXPECT_EQ(DonaRangValidINODATA(8, 1, 0, minim, maxim, nodata), 1);
    EXPECT_EQ(TextsQuadres(), std::vector<std::string>{"Unsupported raster file type."});
}
