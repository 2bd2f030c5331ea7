/*
 * Builds a report text by appending the system, its projection, its ellipsoid and its datum, in
 * that order, to one string. Three flag bits choose the lines; the datum has none for parameters.
 * Running out of memory becomes an empty result at the public function, not an exception for the
 * caller.
 */
#include "georef/descripcio_sr.h"

#include <new>

#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

std::string Capcalera(uint16_t missatge)
{
    // The capital goes on a local copy of the message; an empty one has no first character to
    // change.
    std::string nom = stb(1, missatge);
    if (!nom.empty())
        PosaMajusculaCaracterANSI(&nom[0]);
    return FormataCadena("\n * %s:\n", nom.c_str());
}

std::string Linia(uint16_t missatge, const std::string& valor)
{
    return FormataCadena("%s %s\n", stb(1, missatge).c_str(), valor.c_str());
}

}  // namespace

namespace {

std::string Descriu(const DescriptorSistemaReferencia& d, uint32_t indicadors)
{
    const bool noms = indicadors & DESCRIU_NOMS, descripcions = indicadors & DESCRIU_DESCRIPCIONS,
               parametres = indicadors & DESCRIU_PARAMETRES;
    std::string t;
    if (noms)
        t += Linia(msg::Nom_dos_punts, d.ID_GEODES);
    if (descripcions)
        t += Linia(msg::Descriptor_dos_punts, d.DESCGEODES.value_or(""));

    // Headings come with names or descriptions. With DESCRIU_PARAMETRES alone the values follow
    // one another without them.
    if (noms || descripcions)
        t += Capcalera(msg::Projeccio_minuscula);
    if (noms)
        t += Linia(msg::Nom_dos_punts, d.Projeccio.ID_PRJ);
    if (descripcions)
        t += Linia(msg::Descriptor_dos_punts, d.Projeccio.DESC_PRJ.value_or(""));
    // The projection writes its own parameters through this pointer, which is null until one is
    // set.
    if (parametres && d.Projeccio.DescriuProjeccio)
        t += d.Projeccio.DescriuProjeccio(d.Projeccio);

    if (noms || descripcions)
        t += Capcalera(msg::Ellipsoide_minuscula);
    if (noms)
        t += Linia(msg::Nom_dos_punts, d.Elipsoide.ID_ELLIP);
    if (descripcions)
        t += Linia(msg::Descriptor_dos_punts, d.Elipsoide.DESC_ELLIP.value_or(""));
    if (parametres) {
        // Exactly 0 marks a sphere, whose line leaves out 1/f. An ellipsoid of 6378388 and 297
        // ends in "(a: 6378388.000000, 1/f: 297.000000)".
        if (d.Elipsoide.RECFLATT == 0)
            t += FormataCadena("%s (a: %f)\n", stb(1, msg::Model_esferic).c_str(), d.Elipsoide.SMAJORAXIS);
        else
            t += FormataCadena("%s (a: %f, 1/f: %f)\n", stb(1, msg::Model_ellipsoidal).c_str(), d.Elipsoide.SMAJORAXIS,
                               d.Elipsoide.RECFLATT);
    }

    if (noms || descripcions)
        t += Capcalera(msg::Datum_minuscula);
    if (noms)
        t += Linia(msg::Nom_dos_punts, d.Datum.ID_DATUM);
    if (descripcions) {
        // The line is left open so that the places can follow in brackets when present and not
        // blank.
        t += FormataCadena("%s %s", stb(1, msg::Descriptor_dos_punts).c_str(), d.Datum.DESC_DATUM.value_or("").c_str());
        if (d.Datum.LLOCS && !EsCadenaEnBlanc(*d.Datum.LLOCS))
            t += FormataCadena(" (%s)", d.Datum.LLOCS->c_str());
        t += "\n";
    }
    return t;
}

}  // namespace

std::optional<std::string> DescriuSistemaReferencia(const DescriptorSistemaReferencia& d, uint32_t indicadors)
{
    // The text grows as needed: a long description is never cut.
    try {
        return Descriu(d, indicadors);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
