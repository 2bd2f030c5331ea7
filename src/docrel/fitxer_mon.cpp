/*
 * Converts between a raster's outer envelope and the cell-centre numbers of its world file. The
 * image's extension gives a kind, which decides the names to look for, the name to write and the
 * first byte that betrays an image. Reader and writer are inverses: one moves half a cell outwards
 * from the centre, the other half a cell inwards from the edge. The writer checks its numbers with
 * the reader's own parser, so a change to that parser affects both. For a layer with metadata, the
 * band's extent and cell sizes are fetched first and handed to the same writer.
 */
#include "docrel/fitxer_mon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/cadenes.h"
#include "base/cami.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "dbf/bandes.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"

namespace {

enum class TipusImatgeMon { Cap, TIF, JPG };

// Case is ignored but the match is exact: extensions such as "tiff" or "jpeg" give Cap, and so no
// world file by default.
TipusImatgeMon DonaTipusImatgeMon(const std::string& imatge)
{
    const std::string e = DonaExtensio(imatge);
    if (IgualsSenseMajuscules(e, "TIF"))
        return TipusImatgeMon::TIF;
    if (IgualsSenseMajuscules(e, "jpg"))
        return TipusImatgeMon::JPG;
    return TipusImatgeMon::Cap;
}

constexpr size_t MIDA_LINIA_MON = 260;

// The next line (at most 260 characters kept), commas as points; false at
// the end of the file.
bool LlegeixLiniaMon(std::FILE* f, std::string& linia)
{
    linia.clear();
    int c;
    // Tells an empty line, which still returns true, from the end of the file.
    bool algun = false;
    while ((c = std::fgetc(f)) != EOF) {
        algun = true;
        if (c == '\n')
            break;
        // Characters past the limit are read and dropped, so the next call starts on the next line
        // and not in the middle of this one.
        if (linia.size() < MIDA_LINIA_MON)
            linia.push_back(static_cast<char>(c));
    }
    return algun;
}

// An infinite or undefined number places nothing, and could not be written
// back: such a line does not read.
bool LlegeixRealMon(std::string linia, double& v)
{
    // A decimal comma reads as a point: "0,5" gives 0.5. Anything after the number is ignored.
    std::replace(linia.begin(), linia.end(), ',', '.');
    return std::sscanf(linia.c_str(), "%lf", &v) == 1 && std::isfinite(v);
}

// One number line: "%35.15f" as the file has always held, or, where that
// would not read back as the same double (tiny cells, long fractions), the
// shortest exact form in the same width.
std::string LiniaRealMon(double v)
{
    auto torna_igual = [v](const std::string& text) {
        double llegit = 0;
        // The length counts too, because the line reader keeps only MIDA_LINIA_MON characters:
        // 1e300 in fixed notation takes over 300 and would come back cut.
        return text.size() <= MIDA_LINIA_MON && LlegeixRealMon(text, llegit) && llegit == v;
    };
    std::string text = FormataCadena("%35.15f", v);
    // A cell of 1e-20 prints as all zeros in the fixed form, fails the check and becomes "1e-20".
    // The loop can end at 17 without another check because 17 significant digits identify any
    // double.
    for (int digits = 15; digits <= 17 && !torna_igual(text); ++digits)
        text = FormataCadena("%35.*g", digits, v);
    return text + "\n";
}

}  // namespace

std::vector<std::string> DonaNomsFitxerMonLlegits(const std::string& imatge)
{
    const TipusImatgeMon tipus = DonaTipusImatgeMon(imatge);
    if (tipus == TipusImatgeMon::Cap)
        return {};
    const std::string base = TreuExtensio(imatge) + ".";
    if (tipus == TipusImatgeMon::TIF)
        return {base + "TFW", base + "TIFW"};
    return {base + "JGW", base + "JPGW"};
}

std::optional<std::string> DonaNomFitxerMonEscrit(const std::string& imatge,
                                                  const std::optional<std::string>& extensio)
{
    const std::string base = TreuExtensio(imatge);
    // A given extension bypasses the image's kind, so any image gets a name: both "tfw" and ".tfw"
    // end in ".tfw".
    if (extensio)
        return FormataCadena(!extensio->empty() && (*extensio)[0] == '.' ? "%s%s" : "%s.%s", base.c_str(),
                             extensio->c_str());
    const TipusImatgeMon tipus = DonaTipusImatgeMon(imatge);
    if (tipus == TipusImatgeMon::Cap)
        return std::nullopt;
    return base + (tipus == TipusImatgeMon::TIF ? ".TFW" : ".JGW");
}

std::optional<std::string> LlegeixFitxerMon_TFW(const std::string& imatge, int32_t columnes, int32_t files,
                                                double& minim_x, double& maxim_x, double& minim_y,
                                                double& maxim_y, double& costat_x, double* costat_y)
{
    minim_x = 0;
    maxim_x = columnes;
    minim_y = 0;
    maxim_y = files;
    costat_x = 1.0;
    if (costat_y)
        *costat_y = 1.0;
    const TipusImatgeMon tipus = DonaTipusImatgeMon(imatge);
    if (tipus == TipusImatgeMon::Cap)
        return std::nullopt;
    std::string nom;
    // The first name that exists wins, and the other is not tried even if this one fails to read.
    for (const std::string& candidat : DonaNomsFitxerMonLlegits(imatge))
        if (ComprovaAccesFitxer(candidat, 0) == 0) {
            nom = candidat;
            break;
        }
    if (nom.empty())
        return std::nullopt;
    Flux f(ObreFitxer(nom, "rt"));
    if (!f)
        return std::nullopt;
    std::string linia;
    if (!LlegeixLiniaMon(f.get(), linia))
        return std::nullopt;
    // The cast matters where char is signed: 0xFF would be -1 there and never equal the JPEG mark.
    // An empty line gives 0 and is refused by the number test below.
    const unsigned char primer = linia.empty() ? 0 : static_cast<unsigned char>(linia[0]);
    if (tipus == TipusImatgeMon::TIF ? (primer == 'M' || primer == 'I') : primer == 0xFF)
        return std::nullopt;
    double v = 0;
    if (!LlegeixRealMon(linia, v) || !(v > 0))
        return std::nullopt;
    const double cx = v;
    costat_x = cx;
    for (int k = 0; k < 2; ++k)
        if (!LlegeixLiniaMon(f.get(), linia) || !LlegeixRealMon(linia, v) || v != 0)
            return std::nullopt;
    // Rows run downwards from the top edge, so the file holds the cell height as a negative
    // number; cy is its positive size.
    if (!LlegeixLiniaMon(f.get(), linia) || !LlegeixRealMon(linia, v) || !(v < 0))
        return std::nullopt;
    const double cy = -v;
    if (costat_y)
        *costat_y = cy;
    // The half-cell shift is tested as well, since two finite numbers can still overflow when
    // combined.
    if (!LlegeixLiniaMon(f.get(), linia) || !LlegeixRealMon(linia, v) || !std::isfinite(v - cx * 0.5))
        return std::nullopt;
    // With cells of 10 and a centre at 500005 the left edge is 500000, and 100 columns put the
    // right edge at 501000. Without a positive column count, maxim_x keeps its default.
    minim_x = v - cx * 0.5;
    if (columnes > 0)
        maxim_x = minim_x + columnes * cx;
    if (!LlegeixLiniaMon(f.get(), linia) || !LlegeixRealMon(linia, v) || !std::isfinite(v + cy * 0.5))
        return std::nullopt;
    // The same shift upwards: a centre at 4600995 with cells of 10 gives a top edge of 4601000,
    // and 100 rows a bottom edge of 4600000.
    maxim_y = v + cy * 0.5;
    if (files > 0)
        minim_y = maxim_y - files * cy;
    return nom;
}

std::optional<std::string> EscriuFitxerMon_TFW(const std::string& imatge, const std::optional<std::string>& extensio,
                                               double minim_x, double maxim_y, double costat_x, double costat_y)
{
    const std::optional<std::string> nom = DonaNomFitxerMonEscrit(imatge, extensio);
    if (!nom)
        return std::nullopt;
    // What the reader would refuse is not written.
    const double centre_x = minim_x + costat_x * 0.5, centre_y = maxim_y - costat_y * 0.5;
    // Written as a negated "greater than" so that a NaN size, for which every comparison is false,
    // is refused too.
    if (!(costat_x > 0 && costat_y > 0 && std::isfinite(costat_x) && std::isfinite(costat_y) &&
          std::isfinite(centre_x) && std::isfinite(centre_y)))
        return std::nullopt;
    const std::string zero = "                  0.000000000000000\n";
    const std::string text = LiniaRealMon(costat_x) + zero + zero + LiniaRealMon(-costat_y) +
                             LiniaRealMon(centre_x) + LiniaRealMon(centre_y);
    if (ReemplacaFitxer(*nom, text) != 0)
        return std::nullopt;
    return nom;
}

std::optional<std::string> EscriuFitxerMonDeCapa(const std::string& imatge, const std::optional<std::string>& extensio)
{
    // A record read incomplete (a key or file problem) places no image.
    std::unique_ptr<MetaDadesCapa> md;
    // The call must stay on the left of the ||, as it fills md before md is tested.
    if (LlegeixMetaDades(imatge, md, nullptr, 2) & MD_INCOMPLETA || !md)
        return std::nullopt;
    const int i = CercaBandaPerFitxerICanal(ConjuntBandesDe(*md), imatge, 0);
    if (i < 0) {
        AlliberaMetaDades(md);
        return std::nullopt;
    }
    // b refers to data inside md, so the world file has to be written before md is released.
    const DescriptorBanda& b = ConjuntBandesDe(*md).Bandes[static_cast<size_t>(i)];
    std::optional<std::string> r = EscriuFitxerMon_TFW(imatge, extensio, b.Extensio.Env.MinX, b.Extensio.Env.MaxY,
                                                       b.CostatCellaX, b.CostatCellaY);
    AlliberaMetaDades(md);
    return r;
}
