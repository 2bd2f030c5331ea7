#include "docrel/comentaris_rel.h"

#include "general/cadenes.h"

#include <climits>
#include <memory>
#include <string>

#include "dbf/l_rel_vx.h"
#include "docrel/docdvc.h"
#include "docrel/docdvc_intern.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

// The arc file's name without extension, absolute.
std::string BaseArc(const std::string& arc)
{
    std::string absolut = DonaCamiAbsolut(arc);
    if (absolut.empty())
        absolut = arc;
    return IgualsSenseMajuscules(DonaExtensio(absolut), "arc") ? TreuExtensio(absolut) : absolut;
}

// A name relative to the folder, as a full path.
std::string AbsolutDes(const std::string& directori, std::string nom)
{
    AfegeixAdrecaANom(directori, nom, true);
    return nom;
}

}  // namespace

std::string DonaExtensioDadesDeDocumentacio(std::string_view extensio)
{
    if (!extensio.empty() && extensio.front() == '.')
        extensio.remove_prefix(1);
    static const struct {
        const char* documents[2];
        const char* dades;
    } taula[] = {{{"dvc", "vec"}, ".vec"}, {{"dvt", "pnt"}, ".pnt"}, {{"dva", "arc"}, ".arc"},
                 {{"dvn", "nod"}, ".nod"}, {{"dvp", "pol"}, ".pol"}, {{"doc", "img"}, ".img"},
                 {{"jpg", "jpg"}, ".jpg"}, {{"png", "png"}, ".png"}, {{"jp2", "jp2"}, ".jp2"},
                 {{"j2c", "j2c"}, ".j2c"}, {{"sid", "sid"}, ".sid"}, {{"gif", "gif"}, ".gif"}};
    for (const auto& fila : taula)
        for (const char* document : fila.documents)
            if (IgualsSenseMajuscules(extensio, document))
                return fila.dades;
    return {};
}

int AfegeixCiclatArc(const std::string& arc, const std::string& poligon)
{
    const std::string base = BaseArc(arc);
    const std::string rel = base + "A.rel";
    if (!EsREL4(rel))
        return AfegeixCiclatAArcs(base, poligon);

    const std::string directori = DonaAdreca(base);
    std::string relatiu = poligon;
    DonaCamiRelatiu(directori, relatiu);
    CanviaExtensio(relatiu, "pol");
    const std::string absolut = AbsolutDes(directori, relatiu);
    for (unsigned n = 1;; ++n) {
        const std::string clau = FormataCadena("%s%u", CLAU_CICLAT, n);
        const std::string valor = GPPS_QL(SECCIO_ASPECTES_TECNICS, clau, "", 512, rel);
        if (valor.empty()) {
            if (!EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, clau, relatiu, rel)) {
                MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
                return 1;
            }
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
            return 0;
        }
        if (EsElMateixFitxer(AbsolutDes(directori, valor), absolut) == 1)
            return 0;
    }
}

int ReiniciaCiclatsArc(const std::string& arc, const std::string& poligon)
{
    const std::string base = BaseArc(arc);
    const std::string rel = base + "A.rel";
    if (EsREL4(rel)) {
        if (EsborraClausNumeradesINI(SECCIO_ASPECTES_TECNICS, CLAU_CICLAT, rel, 1, UINT_MAX))
            return 1;
    } else {
        std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(base, "arc");
        if (!doc)
            return 1;
        AlliberaCiclats_DVC(*doc);
        if (EscriuDocumentacio_DVC(*doc, base, "arc") != 0)
            return 1;
    }
    return AfegeixCiclatArc(arc, poligon);
}
