/*
 * Draws random numbers from three sources: the C library's rand, a shuffled multiplicative
 * generator and a shuffled combination of two such generators. The last two keep their running
 * position in the caller's seed variable, but their shuffle tables and last outputs sit in the
 * single `estat`, so callers with separate seeds still share them. DonaGaussiana draws on the
 * first of these two and keeps its spare value in `estat` as well.
 */
#include "general/aleatori.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int MIDA_TAULA = 32;
constexpr float MAXIM_UNIFORME = 1.0f - 1.2e-7f;

// Park and Miller's minimal standard generator.
constexpr int32_t PM_MULTIPLICADOR = 16807;
constexpr int32_t PM_MODUL = 2147483647;
constexpr int32_t PM_QUOCIENT = 127773;  // modul / multiplicador
constexpr int32_t PM_RESIDU = 2836;      // modul % multiplicador
// 1 + 2147483646 / 32 = 67108864, so dividing the highest state, 2147483646, gives 31, the last
// table index.
constexpr int32_t PM_DIVISOR = 1 + (PM_MODUL - 1) / MIDA_TAULA;

// L'Ecuyer's two generators.
constexpr int32_t LE_MODUL1 = 2147483563;
constexpr int32_t LE_MULTIPLICADOR1 = 40014;
constexpr int32_t LE_QUOCIENT1 = 53668;
constexpr int32_t LE_RESIDU1 = 12211;
constexpr int32_t LE_MODUL2 = 2147483399;
constexpr int32_t LE_MULTIPLICADOR2 = 40692;
constexpr int32_t LE_QUOCIENT2 = 52774;
constexpr int32_t LE_RESIDU2 = 3791;
constexpr int32_t LE_DIVISOR = 1 + (LE_MODUL1 - 1) / MIDA_TAULA;

constexpr int32_t LLAVOR2_INICIAL = 123456789;

struct EstatAleatori {
    uint32_t darrera_llavor = 0;
    int32_t taula_minim[MIDA_TAULA] = {};
    // 0 marks the table as not yet filled; even a positive first seed then goes through
    // LlavorInicial and becomes 1.
    int32_t darrer_minim = 0;
    int32_t llavor2 = LLAVOR2_INICIAL;
    int32_t taula_combinat[MIDA_TAULA] = {};
    int32_t darrer_combinat = 0;
    bool hi_ha_reserva = false;
    float reserva = 0;
};

EstatAleatori estat;

// One step of a ≡ multiplier × seed (mod m) by Schrage's method: no
// intermediate value leaves 32 bits.
int32_t Pas(int32_t llavor, int32_t multiplicador, int32_t modul, int32_t quocient, int32_t residu)
{
    // With llavor 127774 the minimal generator has k = 1 and a remainder of 1, so the result is
    // 16807 - 2836 = 13971.
    int32_t k = llavor / quocient;
    int32_t seguent = multiplicador * (llavor - k * quocient) - residu * k;
    return seguent < 0 ? seguent + modul : seguent;
}

int32_t PasMinim(int32_t llavor) { return Pas(llavor, PM_MULTIPLICADOR, PM_MODUL, PM_QUOCIENT, PM_RESIDU); }

int32_t PasCombinat1(int32_t llavor)
{
    return Pas(llavor, LE_MULTIPLICADOR1, LE_MODUL1, LE_QUOCIENT1, LE_RESIDU1);
}

// A negative seed becomes its absolute value, any other becomes 1.
int32_t LlavorInicial(int32_t llavor)
{
    // -INT32_MIN does not exist; it is no better a seed than 1.
    return llavor < 0 && llavor != INT32_MIN ? -llavor : 1;
}

// 40 steps; the last 32 fill the table, the 40th in entry 0.
template <typename FuncioPas>
int32_t OmpleTaula(int32_t& llavor, int32_t (&taula)[MIDA_TAULA], FuncioPas pas)
{
    for (int j = MIDA_TAULA + 7; j >= 0; --j) {
        llavor = pas(llavor);
        if (j < MIDA_TAULA)
            taula[j] = llavor;
    }
    return taula[0];
}

// 2147483646 / 2^31 would round to 1.0f as a float; the cap keeps the result below 1.
float Limita(double x) { return x > MAXIM_UNIFORME ? MAXIM_UNIFORME : static_cast<float>(x); }

}  // namespace

void InicialitzaAleatoriRellotge() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

uint32_t DonaLlavorAleatoria(uint32_t valor)
{
    auto ara = std::chrono::system_clock::now();
    std::time_t segons = std::chrono::system_clock::to_time_t(ara);
    std::tm utc{};
    gmtime_r(&segons, &utc);
    auto ms = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ara.time_since_epoch()).count() % 1000);
    uint32_t llavor = static_cast<uint32_t>(getpid()) + (static_cast<uint32_t>(utc.tm_min) << 24) +
                      (static_cast<uint32_t>(utc.tm_sec) << 16) + ms + valor + estat.darrera_llavor;
    std::srand(llavor);
    std::srand(DonaAleatoriMenorQue(2147483647));
    estat.darrera_llavor = DonaAleatoriMenorQue(2147483647);
    return estat.darrera_llavor;
}

uint32_t DonaAleatoriMenorQue(uint32_t n)
{
    if (n == 0)
        return 0;
    return static_cast<uint32_t>(std::rand()) % n;
}

double DonaRealAleatoriEntre(double a, double b)
{
    double r = DonaAleatoriMenorQue(2147483647);
    // The factor (2^30 + 1) / 2^61 stands for 1 / (2^31 - 2). With a = 0 and b = 1 the highest r,
    // 2147483646, gives (2^61 - 2) / 2^61, which rounds to 1.
    return a + r * (b - a) * (0x1p30 + 1) / 0x1p61;
}

std::string DonaTextAleatori(size_t n)
{
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t d = DonaAleatoriMenorQue(56);
        // Digits take 30 of the 56 values, three each, and letters the other 26: 17 gives '7', 55
        // gives 'Z'.
        text += d >= 30 ? static_cast<char>('A' + (d - 30)) : static_cast<char>('0' + d % 10);
    }
    return text;
}

float DonaUniformeMinimEstandard(int32_t& llavor)
{
    if (llavor <= 0 || estat.darrer_minim == 0) {
        llavor = LlavorInicial(llavor);
        estat.darrer_minim = OmpleTaula(llavor, estat.taula_minim, PasMinim);
    }
    llavor = PasMinim(llavor);
    // The previous output, not the new state, picks the slot. The slot's old value goes out before
    // the new state replaces it, which breaks up the order of successive states.
    int j = estat.darrer_minim / PM_DIVISOR;
    estat.darrer_minim = estat.taula_minim[j];
    estat.taula_minim[j] = llavor;
    return Limita(estat.darrer_minim * 0x1p-31);
}

float DonaUniformeCombinat(int32_t& llavor)
{
    if (llavor <= 0) {
        llavor = LlavorInicial(llavor);
        // Copied before OmpleTaula moves llavor on: the second sequence starts from the bare seed,
        // without warm-up steps.
        estat.llavor2 = llavor;
        estat.darrer_combinat = OmpleTaula(llavor, estat.taula_combinat, PasCombinat1);
    }
    llavor = PasCombinat1(llavor);
    estat.llavor2 = Pas(estat.llavor2, LE_MULTIPLICADOR2, LE_MODUL2, LE_QUOCIENT2, LE_RESIDU2);
    int j = estat.darrer_combinat / LE_DIVISOR;
    estat.darrer_combinat = estat.taula_combinat[j] - estat.llavor2;
    estat.taula_combinat[j] = llavor;
    // Brings the difference back into 1 to LE_MODUL1 - 1, the range the index above needs: 5 - 9 =
    // -4 becomes 2147483558.
    if (estat.darrer_combinat < 1)
        estat.darrer_combinat += LE_MODUL1 - 1;
    return Limita(estat.darrer_combinat * (1.0 / LE_MODUL1));
}

float DonaGaussiana(int32_t& llavor)
{
    if (llavor < 0)
        estat.hi_ha_reserva = false;
    // The waiting spare is returned without a draw, so llavor stays as it was.
    if (estat.hi_ha_reserva) {
        estat.hi_ha_reserva = false;
        return estat.reserva;
    }
    float x, y, s;
    // Points outside the unit circle are drawn again, and so is the centre, where log(s) / s has
    // no value.
    do {
        x = 2.0f * DonaUniformeMinimEstandard(llavor) - 1.0f;
        y = 2.0f * DonaUniformeMinimEstandard(llavor) - 1.0f;
        s = x * x + y * y;
    } while (s >= 1.0f || s == 0.0f);
    // x = y = 0.5 gives s = 0.5 and f about 1.665, hence two deviates of about 0.833.
    float f = std::sqrt(-2.0f * std::log(s) / s);
    estat.reserva = x * f;
    estat.hi_ha_reserva = true;
    return y * f;
}

void ReiniciaAleatori()
{
    estat = EstatAleatori{};
    std::srand(1);  // the run time's state at start-up
}
