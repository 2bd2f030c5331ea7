#include "dbf/param_rel.h"
#include "dbf/ganxos_taules.h"

#include <new>
#include <optional>

#include "base/majuscules.h"
#include "general/jocarac.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* SECCIO_ORGANISME = "ORGANISME";

constexpr const char* SECCIO_QSA = "QSA";
constexpr const char* CLAU_VERSIO_EN_CREAR_REL = "VersioEnCrearREL";

struct EstatParametresREL {
    std::optional<int> versio_crear;
    std::optional<std::string> fitxer_organisme;  // the file the organisation was read from
    DadesOrganisme organisme;
};

// Made at first use and never destroyed: nothing at start or exit for it.
EstatParametresREL& Estat()
{
    static EstatParametresREL* const estat = new EstatParametresREL;
    return *estat;
}

// The organisation of the file; an empty one when the section is missing,
// holds no data or could not be read.
DadesOrganisme LlegeixOrganismeUsuari(const std::string& fitxer)
{
    DadesOrganisme organisme;
    if (!fitxer.empty() &&
        (GanxosTaules.LlegeixOrganisme(organisme, SECCIO_ORGANISME, fitxer, INDEX_ROL_DESCONEGUT) != ORGANISME_LLEGIT ||
         !GanxosTaules.EsOrganismeAmbDades(&organisme)))
        organisme = DadesOrganisme();
    return organisme;
}

}  // namespace

DadesOrganisme DonaOrganismeUsuari(const std::string& fitxer, uint8_t rol)
{
    std::string nom = fitxer.empty() ? CamiFitxerParametres.value_or("") : fitxer;
    // Another file than the one kept is read anew, so that one file's
    // organisation is never taken for another's.
    if (Estat().fitxer_organisme != nom) {
        Estat().organisme = LlegeixOrganismeUsuari(nom);
        Estat().fitxer_organisme = std::move(nom);
    }
    DadesOrganisme copia = Estat().organisme;
    copia.role = rol;
    return copia;
}

void ReiniciaOrganismeUsuari() { Estat() = EstatParametresREL(); }

void LlegeixParametresREL(const std::string& fitxer)
{
    const std::string nom = fitxer.empty() ? CamiFitxerParametres.value_or("") : fitxer;
    int versio = VERSIO_CREAR_REL4;
    if (!nom.empty()) {
        std::string valor = GPPS_QL(SECCIO_QSA, CLAU_VERSIO_EN_CREAR_REL, MARCA_CLAU_INI_ABSENT, 64, nom);
        if (valor != MARCA_CLAU_INI_ABSENT) {
            TreuBlancsExtrems(valor);
            if (valor == "1")
                versio = VERSIO_CREAR_REL1;
            else if (IgualsSenseMajusculesASCII(valor, "4+doc"))
                versio = VERSIO_CREAR_REL4_DOC;
            else if (valor != "4")
                MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(),
                                               CLAU_VERSIO_EN_CREAR_REL, SECCIO_QSA, nom.c_str()));
        }
    }
    Estat().versio_crear = versio;
}

int DonaVersioEnCrearREL()
{
    if (!Estat().versio_crear)
        LlegeixParametresREL("");
    return *Estat().versio_crear;
}

void ReiniciaParametresREL()
{
    Estat().versio_crear.reset();
}
