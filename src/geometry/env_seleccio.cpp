// Envelopes of the selected arcs or polygons of a layer, and an envelope
// written out as a rectangle (module env).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/cami.h"
#include "dbf/l_rel_vx.h"
#include "dbf/seleccio.h"
#include "docrel/docdvc.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "geometry/env.h"
#include "geometry/libtop.h"
#include "missatges/general.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"
#include "plataforma/iu.h"

namespace {

// Hands back 1, the failure code used here, so that a caller can report and leave in one
// statement: return AvisaNom(...).
int AvisaNom(uint16_t missatge, const std::string& nom)
{
    MostraMissatgeError(FormataStb(missatge, nom.c_str()));
    return 1;
}

int FallaLectura()
{
    MostraMissatgeError(stb(0, msg::Error_llegint_fitxer_original));
    return 1;
}

// A topology file open for reading with its header read as the kind: the
// stream, or none after message 3 or 62.
std::optional<Flux> ObreTopologia(const std::string& nom, std::string_view tipus, CapcaleraFitxerVector& capcalera)
{
    // The header is checked straight after opening, so a caller that receives a stream also has a
    // filled capcalera and can rely on its n.
    Flux f(ObreFitxer(nom, "rb"));
    if (!f) {
        AvisaNom(msg::No_puc_obrir_s, nom);
        return std::nullopt;
    }
    if (LlegeixCapcaleraFitxerVector(f.get(), tipus, capcalera) != 0) {
        FallaLectura();
        return std::nullopt;
    }
    return f;
}

// substr stops at the end of the text, so a text shorter than maxim comes back whole.
std::string Retalla(std::string_view text, size_t maxim)
{
    return std::string(text.substr(0, maxim));
}

}  // namespace

// Opens the layer, asks its table which records meet the conditions, and joins the envelopes of
// those elements. The result is 0 on success and 1 on failure. env is written only by the last
// step, so after a failure it still holds what the caller put there.
int DonaEnvolupantElementsSeleccionats(Envolupant& env, const std::string& nom, SeleccioCondicions& seleccio)
{
    const std::string extensio = DonaExtensio(nom);
    // The extension settles which header reader is used below. Anything but arc or pol is refused
    // before a file is opened.
    const bool arcs = IgualsSenseMajuscules(extensio, "arc");
    if (!arcs && !IgualsSenseMajuscules(extensio, "pol")) {
        MostraMissatgeAmbTipus(DonaFinestraActiva(),
                               FormataStb(msg::Extensio_fitxer_erronia_s, extensio.c_str()) + "\n" +
                                   stb(1, msg::Encara_no_implementat),
                               nullptr, MB_OK | MB_ICONWARNING, IDOK);
        return 1;
    }
    CapcaleraFitxerVector capcalera;
    std::optional<Flux> f = ObreTopologia(nom, arcs ? "arc" : "pol", capcalera);
    if (!f)
        return 1;
    const uint32_t n = capcalera.n;

    const std::string rel = TreuExtensio(nom) + DonaSufixRELDExtensio(extensio);
    uint32_t n_ids = 0;
    std::vector<uint32_t> ids;
    if (SeleccionaRegistresDBF(rel, n, seleccio, n_ids, ids) != 0)
        return 1;
    // Only identifiers of elements of the file count: with none the envelope
    // would be left as it came.
    std::vector<uint32_t> valids;
    // An id is used below as a position in the header records, so one equal to n is already past
    // the end: with n = 10, id 9 stays and id 10 is dropped.
    for (uint32_t id : ids)
        if (id < n)
            valids.push_back(id);
    if (valids.empty())
        return AvisaNom(msg::No_puc_generar_marc_retall_s, rel);

    std::vector<Envolupant> envs;
    if (arcs) {
        const auto registres = LlegeixCapcaleresArcs(f->get(), n, nom, true);
        if (!registres)
            return 1;
        for (uint32_t id : valids)
            envs.push_back((*registres)[id].Env);
    } else {
        // Reading polygon headers takes the number of arcs as well, so the arcs file is opened
        // just for its header count.
        const std::string nom_arcs = DonaFitxerArcsDePoligons(nom);
        if (nom_arcs.empty())
            return 1;
        CapcaleraFitxerVector capcalera_arcs;
        std::optional<Flux> f_arcs = ObreTopologia(nom_arcs, "arc", capcalera_arcs);
        if (!f_arcs)
            return 1;
        const auto registres = LlegeixCapcaleresPoligons(f->get(), n, capcalera_arcs.n, nom, true);
        if (!registres)
            return 1;
        for (uint32_t id : valids)
            envs.push_back((*registres)[id].Env);
    }
    // At least one envelope is there, since an empty selection has already returned.
    EnvolupantDeEnvolupants(env, envs.data(), static_cast<uint32_t>(envs.size()));
    return 0;
}

// Writes the rectangle as a text polygon first and its documentation second. If the second step
// fails the result is 1, but the polygon file is already on disk.
int EscriuEnvolupantComPoligon(const std::string& nom, const Envolupant& env, std::optional<std::string_view> id,
                               std::optional<std::string_view> tipus_objecte, const std::string& sistema,
                               const std::string& unitats)
{
    // The count is 5 because the first corner is repeated. An envelope from (0, 0) to (10, 5)
    // gives the vertices (0, 0), (0, 5), (10, 5), (10, 0) and (0, 0), each with six decimals.
    std::string text = FormataCadena("%s 5\n", std::string(id.value_or("ENV")).c_str());
    // From the lower-left corner up, across, down and back to close the ring.
    const double vertexs[5][2] = {
        {env.MinX, env.MinY}, {env.MinX, env.MaxY}, {env.MaxX, env.MaxY}, {env.MaxX, env.MinY}, {env.MinX, env.MinY}};
    for (const auto& v : vertexs)
        text += FormataCadena("%f %f\n", v[0], v[1]);
    // This line has the shape of the first one, an identifier and a vertex count, with no vertices
    // after it.
    text += "0 0\n";
    if (ReemplacaFitxer(nom, text) != 0)
        return AvisaNom(msg::No_puc_crear_s, nom);

    DocumentacioVector doc;
    doc.IdType = "string";
    doc.TipusIdentificador = 0;
    doc.FileType = 2;
    // A missing type and an empty one both become "polygon". Given texts are cut to the longest
    // length their field allows.
    doc.ObjectType = tipus_objecte && !tipus_objecte->empty() ? Retalla(*tipus_objecte, MAX_OBJECT_TYPE) : "polygon";
    doc.RefSystem = Retalla(sistema, MAX_REF_SYSTEM);
    doc.RefUnits = Retalla(unitats, MAX_REF_UNITS);
    doc.UnitDist = 1.0F;
    doc.MinX = env.MinX;
    doc.MaxX = env.MaxX;
    doc.MinY = env.MinY;
    doc.MaxY = env.MaxY;
    doc.PosnError = "unknown";
    doc.Resolution = "unknown";
    const std::string base = TreuExtensio(nom);
    if (EscriuDocumentacio_DVC(doc, base, "dvc") != 0)
        return AvisaNom(msg::No_puc_crear_s, base + ".dvc");
    return 0;
}
