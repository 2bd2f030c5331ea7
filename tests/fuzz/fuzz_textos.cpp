// Path, date and number texts: simplifying a path twice changes nothing more
// and never climbs above its root; a date that reads, written and read again,
// is the same date; an angle is a number or the failure value; a number text
// keeps its kind once normalised.
#include <cmath>

#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"

namespace {

// ValorReal is tested for equality first because two equal infinities differ by NaN, which would
// fail the tolerance. The 1e-9 leaves room for rounding when the value goes through text; all
// other members must match exactly.
bool MateixaData(const DataHora& a, const DataHora& b)
{
    return a.AnyData == b.AnyData && a.Mes == b.Mes && a.Dia == b.Dia && a.TipusHora == b.TipusHora &&
           a.Hora == b.Hora && a.Minut == b.Minut && a.Segon == b.Segon && a.Centesima == b.Centesima &&
           a.DesfasamentZona == b.DesfasamentZona &&
           (a.ValorReal == b.ValorReal || std::fabs(a.ValorReal - b.ValorReal) < 1e-9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::string text = fuzz::Text(dades, mida);

    // Paths.
    std::string cami = text;
    SimplificaCami(cami);
    std::string altra = cami;
    // The && makes the second pass finish before altra is compared, so the text compared is the
    // one that pass left.
    VX_COMPROVA(SimplificaCami(altra) == 0 && altra == cami, text + " -> " + cami + " -> " + altra);
    // The root comes from the text before simplification, so a path that lost or changed its root
    // fails here, as does one now shorter than that root.
    if (EsCamiAbsolut(text)) {
        const std::string arrel = DonaArrelCami(text);
        VX_COMPROVA(cami.compare(0, arrel.size(), arrel) == 0, text + " -> " + cami);
    }
    std::string nom = text;
    AfegeixAdrecaANom("C:\\dades", nom, true);
    const std::string absolut = DonaCamiAbsolut(text);
    // An empty result counts as no answer, and a text with a URL prefix need not be absolute in
    // the sense of EsCamiAbsolut.
    VX_COMPROVA(absolut.empty() || EsCamiAbsolut(absolut) || DonaLongitudPrefixURL(text, false) > 0,
                text + " -> " + absolut);
    std::string relatiu = text;
    DonaCamiRelatiu("C:\\dades\\mapes", relatiu);
    std::string abreujat = text;
    AbreujaCami(abreujat, 40);
    DonaNomSenseAdreca(text);
    DonaExtensio(text);
    DonaLongitudPrefixURL(text, true);

    // Dates.
    for (unsigned flags : {0u, LLEGEIX_DATA_HORA_SOLAR}) {
        // A fresh value for each flag, so nothing read under one setting reaches the comparison
        // under the other.
        DataHora data;
        if (LlegeixDataHora(text, data, "", "", "", false, flags) != 0)
            continue;
        const std::string escrit = FormataDataHora(data);
        if (escrit.empty())  // read, but no date
            continue;
        DataHora llegit;
        // Read back under the same flags as the first time; other flags could give a different
        // date from the same text.
        VX_COMPROVA(LlegeixDataHora(escrit, llegit, "", "", "", false, flags) == 0, text + " -> " + escrit);
        VX_COMPROVA(MateixaData(data, llegit), text + " -> " + escrit + " -> " + FormataDataHora(llegit));
    }
    LlegeixLlistaIntervalsDates(text, "", "", "", 0);
    std::string hora = text;
    ValidaTextHora(hora, false);
    int16_t zona = 0;
    LlegeixZonaHoraria(text, zona);

    // Angles.
    for (unsigned flags : {0u, ANGLE_REAL_PERMES, ANGLE_AMB_GRAUS_PERMES, ANGLE_REAL_PERMES | ANGLE_AMB_GRAUS_PERMES}) {
        const double angle = LlegeixAngleSexagesimal(text, flags);
        // -1e300 marks failure and is itself finite, so what fails here is a NaN or an infinity.
        VX_COMPROVA(angle == -1e300 || std::isfinite(angle), text);
    }

    // Numbers.
    std::string numero = text;
    int decimals = 0;
    const int tipus = DonaTipusNumeroText(numero, &decimals);
    // The copy is taken after the first call, which may rewrite numero, so the second call judges
    // the normalised text. Both the kind and the count of decimals must hold.
    std::string altre = numero;
    int decimals2 = 0;
    VX_COMPROVA(DonaTipusNumeroText(altre, &decimals2) == tipus && decimals2 == decimals, text + " -> " + numero);
    std::string net = text;
    TreuZerosDecimalsFinals(net);
    CompletaDigitsSignificatius(text);
    DonaNombreDecimalsText(text);
    return 0;
}
