/*
 * Copies the version stamp, the four envelope limits and the first-language comment of a record
 * into a REL that already exists. The keys go through the INI cache one by one, and the closing
 * call with null names sends the cache to disk.
 */
#include "docrel/metadata_dvc.h"

#include <new>

#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"

int AfegeixMetaDadesVectorREL(const std::string& rel, const MetaDadesCapa& md)
{
    // Stays 1 only while each key is written; a failure does not stop the later keys, so the rest
    // of the record still reaches the REL.
    int be = 1;
    auto escriu = [&](const char* seccio, const std::string& clau, const std::string& valor) {
        be &= EscriuCadenaINI(seccio, clau, valor, rel) != 0 ? 1 : 0;
    };
    escriu(SECCIO_VERSIO_METADADES, CLAU_VERS_METADADES, std::to_string(VERSIO_METADADES_ACTUAL));
    escriu(SECCIO_VERSIO_METADADES, CLAU_SUBVERS_METADADES, std::to_string(SUBVERSIO_METADADES_ACTUAL));
    const std::pair<const char*, double> claus[] = {{"MinX", md.Extensio.Env.MinX},
                                                    {"MaxX", md.Extensio.Env.MaxX},
                                                    {"MinY", md.Extensio.Env.MinY},
                                                    {"MaxY", md.Extensio.Env.MaxY}};
    for (const auto& [clau, valor] : claus) {
        std::string text = FormataRealDigitsSignificatius(16, valor);
        TreuZerosDecimalsFinals(text);
        escriu("EXTENT", clau, text);
    }
    int n = 0;
    size_t i = 0;
    // Cuts the comment at CR, LF or CRLF, one numbered key per line. "a\r\n\r\nb" gives comment1
    // "a", comment2 empty and comment3 "b"; a line break at the very end adds no further key.
    while (i < md.AspectesTecnics.comment[0].size()) {
        size_t fi = md.AspectesTecnics.comment[0].find_first_of("\r\n", i);
        if (fi == std::string::npos)
            fi = md.AspectesTecnics.comment[0].size();
        escriu("OVERVIEW:ASPECTES_TECNICS", "comment" + std::to_string(++n), md.AspectesTecnics.comment[0].substr(i, fi - i));
        i = fi;
        if (i < md.AspectesTecnics.comment[0].size() && md.AspectesTecnics.comment[0][i] == '\r')
            ++i;
        if (i < md.AspectesTecnics.comment[0].size() && md.AspectesTecnics.comment[0][i] == '\n')
            ++i;
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    return be ? 0 : 1;
}
