/*
 * Reads angles written as degrees, minutes and seconds into decimal degrees and splits decimal
 * degrees back into the three parts. LlegeixAngleSexagesimal cuts the text at its signs, has
 * LlegeixReal parse the pieces and CombinaSexagesimal add them up; its failures come out as
 * ANGLE_ERRONI. CombinaSexagesimal and SeparaSexagesimal return 0 on success and share one sign
 * rule: the first part that is not zero carries the sign, and the later ones are not negative.
 */
#include "general/angles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "general/missatge.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr double ANGLE_ERRONI = -1e300;

std::optional<double> LlegeixReal(const std::string& text)
{
    std::string net = Retalla(text);
    // strtod would read an empty text as 0 with nothing left over, so a blank part has to fail
    // here.
    if (net.empty())
        return std::nullopt;
    char* final = nullptr;
    double valor = std::strtod(net.c_str(), &final);
    if (*final != '\0' || !std::isfinite(valor))
        return std::nullopt;
    return valor;
}

}  // namespace

double LlegeixAngleSexagesimal(const std::string& text, unsigned flags)
{
    try {
        // The masculine ordinal and the degree sign, in code page 1252.
        size_t signe_graus = text.find_first_of("\xBA\xB0");
        if (signe_graus == std::string::npos) {
            if (!(flags & ANGLE_REAL_PERMES))
                return ANGLE_ERRONI;
            return LlegeixReal(text).value_or(ANGLE_ERRONI);
        }
        if (!(flags & ANGLE_AMB_GRAUS_PERMES))
            return ANGLE_ERRONI;
        if (text.find(',') != std::string::npos) {
            MostraMissatgeError(stb(0, msg::Separador_decimal_punt));
            return ANGLE_ERRONI;
        }
        std::optional<double> graus = LlegeixReal(text.substr(0, signe_graus));
        if (!graus)
            return ANGLE_ERRONI;
        std::string resta = text.substr(signe_graus + 1);
        double minuts = 0, segons = 0;
        size_t apostrof = resta.find('\'');
        if (apostrof == std::string::npos) {
            // Seconds may not follow the degrees directly: the minutes have to be written, even if
            // they are 0.
            if (resta.find('"') != std::string::npos) {
                MostraMissatgeError(FormataStb(msg::Error_format_coordenada, "x\xBA y' z\""));
                return ANGLE_ERRONI;
            }
        } else {
            std::optional<double> m = LlegeixReal(resta.substr(0, apostrof));
            if (!m)
                return ANGLE_ERRONI;
            minuts = *m;
            size_t cometes = resta.find('"', apostrof + 1);
            if (cometes != std::string::npos) {
                std::optional<double> s = LlegeixReal(resta.substr(apostrof + 1, cometes - apostrof - 1));
                if (!s)
                    return ANGLE_ERRONI;
                segons = *s;
            }
        }
        double valor;
        if (CombinaSexagesimal(valor, *graus, minuts, segons))
            return ANGLE_ERRONI;
        return valor;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return ANGLE_ERRONI;
    }
}

int CombinaSexagesimal(double& valor, double graus, double minuts, double segons)
{
    // A written "-0" degrees still signs the minutes and seconds after it.
    if (std::fabs(graus) > EPSILON_DOUBLE || std::signbit(graus)) {
        // -10 30 0 gives -10.5, while -10 -30 0 is refused before valor is written.
        if (minuts < -EPSILON_DOUBLE || segons < -EPSILON_DOUBLE)
            return 1;
        valor = graus + std::copysign(minuts / 60 + segons / 3600, graus);
    } else if (std::fabs(minuts) <= EPSILON_DOUBLE) {
        valor = segons / 3600;
    } else {
        if (segons < -EPSILON_DOUBLE)
            return 1;
        // 0 -30 36 gives -(0.5 + 0.01) = -0.51.
        valor = minuts / 60 + std::copysign(segons / 3600, minuts);
    }
    return 0;
}

int SeparaSexagesimal(double valor, double& graus, double& minuts, double& segons)
{
    if (std::fabs(valor) < EPSILON_DOUBLE) {
        graus = minuts = segons = 0;
        return 0;
    }
    double g = std::trunc(valor);
    // Printed and read back, so that 59.9999999 minutes become 60.
    char text[40];
    // 10.51 prints as 30.600000 minutes, hence 30 minutes and 36 seconds. A negative valor prints
    // negative minutes, because trunc rounds towards zero.
    int n = std::snprintf(text, sizeof text, "%.6f", (valor - g) * 60);
    if (n < 0 || n >= static_cast<int>(sizeof text)) {
        MostraMissatgeError(stb(0, msg::Memoria_desbordada_inestable));
        return 1;
    }
    double m_text = std::strtod(text, nullptr);
    double m = std::trunc(m_text);
    double s = (m_text - m) * 60;
    // Minutes printed as 60 carry into the degrees: 10.99999999999 is 11 0 0.
    if (std::fabs(m) >= 60) {
        // copysign also covers -0.99999999999, whose degrees are still 0 here and become -1.
        g += std::copysign(1.0, valor);
        m = 0;
        s = 0;
    }
    // The sign stays on the first part that is not zero.
    if (g != 0) {
        m = std::fabs(m);
        s = std::fabs(s);
    } else if (m != 0) {
        s = std::fabs(s);
    }
    // trunc(-0.5) is -0, which CombinaSexagesimal would take for negative degrees and then refuse
    // the minutes of -30. With plain zeros the parts can be joined again.
    graus = g == 0 ? 0.0 : g;
    minuts = m == 0 ? 0.0 : m;
    segons = s == 0 ? 0.0 : s;
    return 0;
}
