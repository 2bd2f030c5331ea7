#include "docrel/comentaris_rel.h"

#include "general/cadenes.h"

#include <climits>
#include <memory>
#include <string>

#include "dbf/l_rel_vx.h"
#include "docrel/docdvc.h"
#include "docrel/docdvc_intern.h"
#include "docrel/metadata.h"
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

// ---- numbered comment keys ----

int AfegeixACadenaCreixent(TextosComentaris& textos, const std::string* text, std::string_view separador,
                           size_t slot)
{
    std::string& desti = textos[slot];
    if (text) {
        size_t n = text->size();
        while (n > 0 && ((*text)[n - 1] == '\r' || (*text)[n - 1] == '\n'))
            --n;
        desti.append(*text, 0, n);
    }
    desti.append(separador);
    return 0;
}

int LlegeixComentarisNumerats(TextosComentaris& textos, const std::string& seccio, const std::string& rel,
                              std::string_view separador, std::string_view sufix, size_t slot)
{
    textos[slot].clear();
    for (int n = 1;; ++n) {
        const std::optional<std::string> linia =
            LlegeixTextREL(seccio, FormataCadena("%s%.*s%d", CLAU_COMENTARI, static_cast<int>(sufix.size()),
                                                 sufix.data(), n),
                           rel);
        if (!linia)
            return n - 1;
        AfegeixACadenaCreixent(textos, &*linia, separador, slot);
    }
}

int LlegeixComentarisAspectesTecnics(MetaDadesCapa& md, const std::string& rel, unsigned flags)
{
    for (size_t slot = 0; slot < NOMBRE_IDIOMES_METADADES; ++slot) {
        const std::string& codi = md.InfoMD.MDIdiom[slot].codi;
        if (codi.empty())
            continue;
        LlegeixComentarisNumerats(md.AspectesTecnics.comment, SECCIO_ASPECTES_TECNICS, rel, "\r\n",
                                  DonaSufixIdiomaREL(codi, slot, flags), slot);
    }
    return 0;
}

int EscriuComentarisNumerats(const TextosComentaris& textos, const std::string& seccio, const std::string& rel,
                             std::string_view sufix, size_t slot)
{
    const std::string& text = textos[slot];
    if (text.empty() || text == "\r\n")
        return 0;
    int comptador = 1;
    size_t i = 0;
    while (i < text.size()) {
        size_t fi = text.find_first_of("\r\n", i);
        if (fi == std::string::npos)
            fi = text.size();
        std::string linia = text.substr(i, fi - i);
        if (linia.size() >= 1023)
            linia = linia.substr(0, 1020) + "...";
        const std::string clau =
            FormataCadena("%s%.*s%d", CLAU_COMENTARI, static_cast<int>(sufix.size()), sufix.data(), comptador);
        if (EscriuTextREL(seccio, clau, linia, rel) != 0)
            return -1;
        i = fi;
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n' && (i == fi || text[i - 1] == '\r'))
            ++i;
        ++comptador;
    }
    return comptador;
}

int EscriuComentarisAspectesTecnics(const MetaDadesCapa& md, const std::string& rel, unsigned flags)
{
    for (const char* sufix : {"", "_cat", "_spa", "_eng", "_alt"})
        if (EsborraClausNumeradesINI(SECCIO_ASPECTES_TECNICS, std::string(CLAU_COMENTARI) + sufix, rel, 1,
                                     UINT_MAX) != 0)
            return 1;
    for (size_t slot = 0; slot < NOMBRE_IDIOMES_METADADES; ++slot) {
        const std::string& codi = md.InfoMD.MDIdiom[slot].codi;
        if (codi.empty())
            continue;
        if (EscriuComentarisNumerats(md.AspectesTecnics.comment, SECCIO_ASPECTES_TECNICS, rel,
                                     DonaSufixIdiomaREL(codi, slot, flags), slot) < 0)
            return 1;
    }
    return 0;
}
