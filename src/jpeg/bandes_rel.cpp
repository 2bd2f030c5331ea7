#include "jpeg/bandes_rel.h"

#include <new>
#include <optional>

#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "jpeg/bandes.h"

namespace {

constexpr size_t MIDA_NOM_FITXER_REL = 260;

struct FitxerINomBanda {
    std::string fitxer;
    std::string nom;
};

bool EsPatro(const std::string& valor) { return !valor.empty() && (valor[0] == '*' || valor[0] == '?'); }

std::string LlegeixNomFitxerComu(const std::string& rel)
{
    return GPPS_QL(SECCIO_ATTRIBUTE_DATA, CLAU_NOM_FITXER, "", MIDA_NOM_FITXER_REL, rel);
}

// The band's file made absolute from the REL's folder; none when it cannot be.
std::optional<std::string> FitxerAbsolut(std::string valor, const std::string& rel)
{
    if (!AfegeixAdrecaANom(DonaAdreca(rel), valor, true))
        return std::nullopt;
    SimplificaCami(valor);
    return valor;
}

// Element reader of the band files: one entry per band with a file.
int LlegeixFitxerBandaREL(const std::string& seccio, const std::string& rel, const std::string& comu,
                          std::vector<std::string>& fitxers)
{
    std::string valor = GPPS_QL(seccio, CLAU_NOM_FITXER, comu, MIDA_NOM_FITXER_REL, rel);
    if (EsCadenaEnBlanc(valor))
        return 0;
    if (EsPatro(valor)) {
        fitxers.push_back(valor);
        return 1;
    }
    std::optional<std::string> absolut = FitxerAbsolut(valor, rel);
    if (!absolut)
        return 0;
    fitxers.push_back(std::move(*absolut));
    return 1;
}

// Element reader of the band of a file: the band's file and its name.
int LlegeixFitxerINomBandaREL(const std::string& seccio, const std::string& rel, const std::string& comu,
                              std::vector<FitxerINomBanda>& bandes)
{
    const size_t dos_punts = seccio.find(':');
    const std::string nom = dos_punts == std::string::npos ? std::string() : seccio.substr(dos_punts + 1);
    std::string valor = GPPS_QL(seccio, CLAU_NOM_FITXER, comu, MIDA_NOM_FITXER_REL, rel);
    if (EsCadenaEnBlanc(valor)) {
        bandes.push_back({"", nom});
        return 1;
    }
    if (EsPatro(valor)) {
        bandes.push_back({valor, ""});
        return 1;
    }
    std::optional<std::string> absolut = FitxerAbsolut(valor, rel);
    if (!absolut)
        return 0;
    bandes.push_back({std::move(*absolut), nom});
    return 1;
}

std::string FitxerPerNomREL(const std::string& rel)
{
    std::string base = TreuExtensio(rel);
    if (base.empty())
        return base;
    const char* extensio = nullptr;
    switch (base.back()) {
    case 'I': case 'i': extensio = ".img"; break;
    case 'J': case 'j': extensio = ".jpg"; break;
    case 'G': case 'g': extensio = ".png"; break;
    case '2': extensio = ".jp2"; break;
    case 'C': case 'c': extensio = ".j2c"; break;
    case 'S': case 's': extensio = ".sid"; break;
    default: return base;
    }
    base.pop_back();
    return base + extensio;
}

}  // namespace

int DonaFitxersBandesREL(std::vector<std::string>& fitxers, const std::string& rel)
{
    fitxers.clear();
    try {
        const std::string comu = LlegeixNomFitxerComu(rel);
        std::vector<std::string> llegits;
        LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                               PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL&) {
                                   return LlegeixFitxerBandaREL(seccio, rel, comu, llegits);
                               });
        if (!llegits.empty()) {
            fitxers = std::move(llegits);
            return FITXERS_BANDES_DECLARATS;
        }
        fitxers.push_back(FitxerPerNomREL(rel));
        return FITXER_BANDES_PER_NOM;
    } catch (const std::bad_alloc&) {
        fitxers.clear();
        MostraMissatgeSenseMemoria();
        return FITXERS_BANDES_SENSE_MEMORIA;
    }
}

int EsFitxerDeBandaREL(const std::string& fitxer, const std::string& rel)
{
    std::vector<std::string> fitxers;
    if (DonaFitxersBandesREL(fitxers, rel) == FITXERS_BANDES_SENSE_MEMORIA)
        return 0;
    for (const std::string& f : fitxers)
        if (EsElMateixFitxer(fitxer, f) == 1)
            return 1;
    return 0;
}

std::string DonaNomBandaDeFitxer(const std::string& fitxer, const std::string& rel)
{
    const std::string comu = LlegeixNomFitxerComu(rel);
    std::vector<FitxerINomBanda> bandes;
    LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                           PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL&) {
                               return LlegeixFitxerINomBandaREL(seccio, rel, comu, bandes);
                           });
    for (const FitxerINomBanda& b : bandes)
        if (b.fitxer.empty() || EsElMateixFitxer(fitxer, b.fitxer) == 1)
            return b.nom;
    return {};
}

int LlegeixConjuntBandesREL(ConjuntBandes& bandes, const std::string& rel)
{
    bandes = ConjuntBandes();
    try {
        const std::string comu = LlegeixNomFitxerComu(rel);
        std::vector<DescriptorBanda> llegides;
        LlegeixLlistaIndexsREL(SECCIO_ATTRIBUTE_DATA, CLAU_INDEXS_NOMS_CAMPS, PREFIX_CLAU_NOM_CAMP, rel,
                               PREFIX_SECCIO_BANDA, [&](const std::string& seccio, const ElementLlistaREL& element) {
                                   std::vector<FitxerINomBanda> fitxer;
                                   if (!LlegeixFitxerINomBandaREL(seccio, rel, comu, fitxer) || fitxer.empty())
                                       return 0;
                                   DescriptorBanda banda;
                                   banda.NomIndex = element.index;
                                   banda.Nom = element.nom;
                                   banda.NomFitxer = fitxer[0].fitxer;
                                   llegides.push_back(std::move(banda));
                                   return 1;
                               });
        if (llegides.empty())
            return 1;
        bandes.Bandes = std::move(llegides);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        bandes = ConjuntBandes();
        return 1;
    }
}
