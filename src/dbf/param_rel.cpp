#include "dbf/param_rel.h"

#include <new>
#include <optional>

#include "general/jocarac.h"
#include "general/missatge.h"

namespace {

constexpr const char* SECCIO_ORGANISME = "ORGANISME";

struct EstatParametresREL {
    std::optional<std::string> fitxer_organisme;  // the file the organisation was read from
    DadesOrganisme organisme;
};

EstatParametresREL estat;

// The organisation of the file; an empty one when the section is missing,
// holds no data or could not be read.
DadesOrganisme LlegeixOrganismeUsuari(const std::string& fitxer)
{
    DadesOrganisme organisme;
    if (!fitxer.empty() &&
        (LlegeixOrganisme(organisme, SECCIO_ORGANISME, fitxer, INDEX_ROL_DESCONEGUT) != ORGANISME_LLEGIT ||
         !EsOrganismeAmbDades(&organisme)))
        organisme = DadesOrganisme();
    return organisme;
}

}  // namespace

DadesOrganisme DonaOrganismeUsuari(const std::string& fitxer, uint8_t rol)
{
    std::string nom = fitxer.empty() ? CamiFitxerParametres.value_or("") : fitxer;
    // Another file than the one kept is read anew, so that one file's
    // organisation is never taken for another's.
    if (estat.fitxer_organisme != nom) {
        estat.organisme = LlegeixOrganismeUsuari(nom);
        estat.fitxer_organisme = std::move(nom);
    }
    DadesOrganisme copia = estat.organisme;
    copia.role = rol;
    return copia;
}

void ReiniciaOrganismeUsuari() { estat = EstatParametresREL(); }
