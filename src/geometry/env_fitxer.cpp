// Extent of a layer file (module env): packages, maps, vectors and rasters.
#include <string>

#include "base/majuscules.h"
#include "dbf/e_rel_vx.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "missatges/general.h"
#include "general/nombres.h"
#include "general/stb.h"
#include "general/text.h"
#include "geometry/env.h"
#include "docrel/ganxos_metadades.h"
#include "geometry/ganxos_geometria.h"

namespace {

// Finds the extent of one layer file by handing it to the reader its extension calls for. The
// vector and raster readers go down a chain of sources, the metadata REL first, then the image's
// own size or the older documentation, and end with a message and an empty envelope when the chain
// runs out. A map uses its stored general view and, if that is incomplete, the union of its
// layers, got through those same two readers. The two writers store bounds back into the REL or
// documentation of a vector and into the view sections of a map.
constexpr const char* SECCIO_EXTENT = "EXTENT";
constexpr const char* SECCIO_TECNICS = "OVERVIEW:ASPECTES_TECNICS";
constexpr int DIGITS_DEFECTE = 15;
constexpr size_t MIDA_NOM_CAPA = 512;

double Llegeix(const std::string& rel, const char* seccio, const std::string& clau, double defecte)
{
    return LlegeixRealINI(rel, seccio, clau, defecte, DIGITS_DEFECTE);
}

// The first key that is set, else the last value read.
double PrimerPosat(const std::string& rel, std::initializer_list<std::pair<const char*, const char*>> claus,
                   double defecte)
{
    // With keys {MinXGlobal, MinX}, a REL that sets just MinX=4 gives 4, and one that sets neither
    // gives back what the last read returned, so callers test the result with EsRealNoDefinit
    // before they fall back further.
    double v = defecte;
    for (const auto& [seccio, clau] : claus) {
        v = Llegeix(rel, seccio, clau, defecte);
        if (!EsRealNoDefinit(v))
            return v;
    }
    return v;
}

// Matches the positive mark alone, which is what a missing "columns" or "rows" leaves in a
// maximum. The negative mark, the default of a missing MaxX or MaxY key, does not count here.
bool EsMesUnNoPosat(double v) { return SonDiferentsAmbToleranciaDouble(v, ENVOLUPANT_NO_POSAT) == 0; }

void AvisSenseDocumentacio(const std::string& nom)
{
    MostraMissatgeError(FormataCadena("%s\n -> %s", stb(0, msg::No_puc_obrir_documentacio).c_str(), nom.c_str()));
}

// The REL that may describe a raster, by the stripped absolute name.
std::string NomRELRaster(const std::string& extensio, const std::string& nom_absolut)
{
    // The letter put after the base name keeps apart the RELs of images that differ in extension
    // only: foto.jpg goes to fotoJ.rel and foto.png to fotoG.rel. The extension must already be in
    // lower case.
    const std::string base = TreuExtensio(nom_absolut);
    if (extensio == "jpg")
        return base + "J.rel";
    if (extensio == "png")
        return base + "G.rel";
    if (extensio == "jp2")
        return base + "2.rel";
    if (extensio == "j2c")
        return base + "C.rel";
    if (extensio == "sid")
        return base + "S.rel";
    // A gif has its own suffix but is not in EsTipusImatge, so it takes the metadata REL or .doc
    // route, and its pixel size is not measured.
    if (extensio == "gif")
        return base + "I.rel";
    // The other extensions share one lookup as if the file were an .img: a.tif and a.bil both ask
    // for the REL of a.img.
    return DonaNomRELDeFitxer(base + ".img", nullptr, false);
}

bool EsTipusImatge(const std::string& e)
{
    // For these types DonaEnvolupantRaster returns 0 whatever it finds, and DonaMidesImatge can
    // measure them. A type added here needs a reader there, because whatever is not jpg or png
    // goes to the MrSID call.
    return e == "jpg" || e == "png" || e == "jp2" || e == "j2c" || e == "sid";
}

// Width and height of the image itself: 0, or non-zero when unreadable.
int DonaMidesImatge(const std::string& extensio, const std::string& nom, double& amplada, double& alcada)
{
    if (extensio == "jpg" || extensio == "png") {
        int c = 0, f = 0;
        const int r = extensio == "jpg" ? GanxosMetadades.DonaMidesFitxerJPEG(nom, &c, &f, nullptr)
                                        : GanxosMetadades.DonaMidesIResolucioFitxerPNG(nom, &c, &f, nullptr, nullptr, nullptr);
        // A failure leaves amplada and alcada as they were; they are set only after a good read.
        if (r != 0)
            return r;
        amplada = c;
        alcada = f;
        return 0;
    }
    uint32_t w = 0, h = 0;
    const int r = GanxosMetadades.DonaMidesFitxerMrSID(nom, IMATGE_SEGONS_EXTENSIO, &w, &h, nullptr);
    if (r != 0)
        return r;
    amplada = w;
    alcada = h;
    return 0;
}

std::string NomCapaMapa(const std::string& mapa, const char* seccio, const char* clau)
{
    std::string nom = LlegeixCadenaINI(seccio, clau, "", MIDA_NOM_CAPA, mapa);
    // An empty result means that the map has no such layer. The vector loop of
    // AmpliaEnvolupantAmbCapesMapa_VXM also ends on it.
    if (EsCadenaEnBlanc(nom))
        return "";
    TreuBlancsExtrems(nom);
    // The folder is joined to a copy, so that when the join fails the trimmed name is still there
    // to return as the map gives it.
    std::string resolt = nom;
    if (!AfegeixAdrecaANom(DonaAdreca(mapa), resolt, true))
        return nom;
    return resolt;
}

}  // namespace

int DonaEnvolupantFitxer(Envolupant& env, const std::string& nom)
{
    const std::string e = MinusculesASCII(DonaExtensio(nom));
    if (e == "vxz")
        return GanxosGeometria.DonaEnvolupantPaquetVXZ(env, nom);
    if (e == "vxm")
        return DonaEnvolupantMapa_VXM(env, nom);
    if (e == "pnt" || e == "arc" || e == "pol" || e == "nod" || e == "vec")
        return DonaEnvolupantVector(env, nom);
    // Unknown extensions, and names with none, end up here as well, where the .doc is the last
    // resort.
    return DonaEnvolupantRaster(env, nom);
}

int DonaEnvolupantRaster(Envolupant& env, const std::string& nom)
{
    const std::string e = MinusculesASCII(DonaExtensio(nom));
    const std::string absolut = DonaCamiAbsolut(nom);
    const std::string rel = absolut.empty() ? "" : NomRELRaster(e, absolut);
    if (EsTipusImatge(e)) {
        // The REL is optional: missing keys read as their defaults.
        auto clau = [&](const char* c, double defecte) {
            // Without a REL the lambda returns the default, so the chain below runs the same way
            // whether or not a REL name could be formed.
            return rel.empty() ? defecte : Llegeix(rel, SECCIO_EXTENT, c, defecte);
        };
        auto tecnic = [&](const char* c) {
            return rel.empty() ? ENVOLUPANT_NO_POSAT : Llegeix(rel, SECCIO_TECNICS, c, ENVOLUPANT_NO_POSAT);
        };
        // Missing bounds fall back to pixel space: a REL with no EXTENT keys but columns=800 and
        // rows=600 gives X 0 to 800 and Y 0 to 600.
        env.MinX = clau("MinX", ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MinX))
            env.MinX = 0;
        env.MaxX = clau("MaxX", -ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MaxX))
            env.MaxX = tecnic("columns");
        env.MinY = clau("MinY", ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MinY))
            env.MinY = 0;
        env.MaxY = clau("MaxY", -ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MaxY))
            env.MaxY = tecnic("rows");
        // One unknown maximum is enough to take both from the image: with MaxX known and rows
        // missing, an 800 x 600 image sets 800 and 600. If the image cannot be measured the maxima
        // keep what they had, and the result is still 0.
        if (EsMesUnNoPosat(env.MaxX) || EsMesUnNoPosat(env.MaxY)) {
            double amplada = 0, alcada = 0;
            if (DonaMidesImatge(e, nom, amplada, alcada) == 0) {
                env.MaxX = amplada;
                env.MaxY = alcada;
            }
        }
        return 0;
    }
    if (!rel.empty() && EsRELDeMetaDades(rel)) {
        // The Global key wins over the plain one for each bound separately, so one envelope may
        // mix the two kinds.
        env.MinX = PrimerPosat(rel, {{SECCIO_EXTENT, "MinXGlobal"}, {SECCIO_EXTENT, "MinX"}}, ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MinX))
            env.MinX = 0;
        env.MaxX = PrimerPosat(rel, {{SECCIO_EXTENT, "MaxXGlobal"}, {SECCIO_EXTENT, "MaxX"}}, -ENVOLUPANT_NO_POSAT);
        // The last fallback in this branch is the REL's own columns and rows; the image file is
        // not opened, and a maximum that is still unknown stays at the mark.
        if (EsRealNoDefinit(env.MaxX))
            env.MaxX = Llegeix(rel, SECCIO_TECNICS, "columns", ENVOLUPANT_NO_POSAT);
        env.MinY = PrimerPosat(rel, {{SECCIO_EXTENT, "MinYGlobal"}, {SECCIO_EXTENT, "MinY"}}, ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MinY))
            env.MinY = 0;
        env.MaxY = PrimerPosat(rel, {{SECCIO_EXTENT, "MaxYGlobal"}, {SECCIO_EXTENT, "MaxY"}}, -ENVOLUPANT_NO_POSAT);
        if (EsRealNoDefinit(env.MaxY))
            env.MaxY = Llegeix(rel, SECCIO_TECNICS, "rows", ENVOLUPANT_NO_POSAT);
        return 0;
    }
    const std::string sense_extensio = TreuExtensio(nom);
    if (auto doc = LlegeixDocumentacio_DOC(sense_extensio)) {
        // The bounds are copied out before the documentation is released. The braces follow the
        // field order MinX, MaxX, MinY, MaxY.
        env = {doc->MinX, doc->MaxX, doc->MinY, doc->MaxY};
        AlliberaDocumentacio_DOC(doc);
        return 0;
    }
    AvisSenseDocumentacio(sense_extensio);
    InicialitzaEnvolupantBuida(env);
    return 1;
}

int DonaEnvolupantVector(Envolupant& env, const std::string& nom)
{
    const std::string absolut = DonaCamiAbsolut(nom);
    const std::string rel = absolut.empty() ? "" : DonaNomRELDeFitxer(absolut, nullptr, true);
    if (!rel.empty() && EsRELDeMetaDades(rel)) {
        // Unlike a raster, a vector has no pixel size to fall back on: bounds missing from the REL
        // stay at their marks and the result is still 0. A 0 from here does not prove that the
        // bounds are set.
        env.MinX = PrimerPosat(rel, {{SECCIO_EXTENT, "MinXGlobal"}, {SECCIO_EXTENT, "MinX"}}, ENVOLUPANT_NO_POSAT);
        env.MaxX = PrimerPosat(rel, {{SECCIO_EXTENT, "MaxXGlobal"}, {SECCIO_EXTENT, "MaxX"}}, -ENVOLUPANT_NO_POSAT);
        env.MinY = PrimerPosat(rel, {{SECCIO_EXTENT, "MinYGlobal"}, {SECCIO_EXTENT, "MinY"}}, ENVOLUPANT_NO_POSAT);
        env.MaxY = PrimerPosat(rel, {{SECCIO_EXTENT, "MaxYGlobal"}, {SECCIO_EXTENT, "MaxY"}}, -ENVOLUPANT_NO_POSAT);
        return 0;
    }
    // Reached when there is no metadata REL. The documentation is looked up by absolute name only,
    // so a name that cannot be made absolute goes straight to the message.
    if (!absolut.empty()) {
        if (auto doc = LlegeixDocumentacio_DVC(absolut, std::nullopt)) {
            env = {doc->MinX, doc->MaxX, doc->MinY, doc->MaxY};
            AlliberaDocumentacio_DVC(doc);
            return 0;
        }
    }
    AvisSenseDocumentacio(absolut.empty() ? nom : absolut);
    InicialitzaEnvolupantBuida(env);
    return 1;
}

// Only widens env, so the caller must have set it to the empty envelope or to bounds worth
// keeping. One scratch envelope serves all the layers and is merged only after its reader returned
// 0.
void AmpliaEnvolupantAmbCapesMapa_VXM(Envolupant& env, const std::string& nom, bool de_paquet)
{
    Envolupant capa;
    const std::string raster = NomCapaMapa(nom, "RASTER_1", "Fitxer");
    if (!raster.empty() && DonaEnvolupantRaster(capa, raster) == 0)
        AmpliaEnvolupant(env, capa);
    const std::string rgb = NomCapaMapa(nom, "RASTER_RGB_1", "FitxerR");
    if (!rgb.empty()) {
        // With both sections present the raster has already been merged; the RGB one is reported
        // and left out, and the vectors are still added.
        if (!raster.empty() && de_paquet)
            MostraMissatgeError(FormataStb(msg::No_es_pot_combinar_seccio_s_s_seccio_s_mateix_s, "RASTER_RGB_1",
                                           "RASTER_1", ".vxm", ""));
        else if (!raster.empty())
            MostraMissatgeError(FormataStb(msg::No_combinar_seccions_s_s_mapa, "RASTER_RGB_1", "RASTER_1"));
        else if (DonaEnvolupantRaster(capa, rgb) == 0)
            AmpliaEnvolupant(env, capa);
    }
    // Sections are numbered from 1 without gaps. With VECTOR_1 and VECTOR_3 but no VECTOR_2 the
    // loop stops at 2, and VECTOR_3 does not count.
    for (unsigned i = 1;; ++i) {
        const std::string seccio = FormataCadena("%s_%u", "VECTOR", i);
        const std::string vector = NomCapaMapa(nom, seccio.c_str(), "Fitxer");
        if (vector.empty())
            break;
        if (DonaEnvolupantVector(capa, vector) == 0)
            AmpliaEnvolupant(env, capa);
    }
}

int DonaEnvolupantMapa_VXM(Envolupant& env, const std::string& nom)
{
    InicialitzaEnvolupantBuida(env);
    env.MinX = Llegeix(nom, "VISTA_GENERAL", "MinX", ENVOLUPANT_NO_POSAT);
    env.MaxX = Llegeix(nom, "VISTA_GENERAL", "MaxX", -ENVOLUPANT_NO_POSAT);
    // A missing maximum also voids the minimum of its axis. Otherwise a stray MinX=3 would remain
    // and take part in the union with the layers below.
    if (env.MaxX == -ENVOLUPANT_NO_POSAT)
        env.MinX = ENVOLUPANT_NO_POSAT;
    env.MinY = Llegeix(nom, "VISTA_GENERAL", "MinY", ENVOLUPANT_NO_POSAT);
    env.MaxY = Llegeix(nom, "VISTA_GENERAL", "MaxY", -ENVOLUPANT_NO_POSAT);
    if (env.MaxY == -ENVOLUPANT_NO_POSAT)
        env.MinY = ENVOLUPANT_NO_POSAT;
    // A complete general view ends the work here, and no layer is opened. One undefined bound is
    // enough to bring in the layers, which then widen the bounds already known.
    if (!EsRealNoDefinit(env.MinX) && !EsRealNoDefinit(env.MaxX) && !EsRealNoDefinit(env.MinY) &&
        !EsRealNoDefinit(env.MaxY))
        return 0;
    AmpliaEnvolupantAmbCapesMapa_VXM(env, nom);
    return 0;
}

int EscriuEnvolupantVector(const Envolupant& env, const std::string& nom)
{
    const std::string absolut = DonaCamiAbsolut(nom);
    const std::string rel = absolut.empty() ? "" : DonaNomRELDeFitxer(absolut, nullptr, true);
    if (!rel.empty() && EsRELDeMetaDades(rel)) {
        const std::pair<const char*, double> claus[] = {
            {"MinX", env.MinX}, {"MaxX", env.MaxX}, {"MinY", env.MinY}, {"MaxY", env.MaxY}};
        for (const auto& [clau, valor] : claus) {
            std::string text = FormataRealDigitsSignificatius(16, valor);
            TreuZerosDecimalsFinals(text);
            // The readers look at the Global key before the plain one, so a Global value left in
            // place would hide the bound written on the next line.
            EscriuCadenaINI(SECCIO_EXTENT, std::string(clau) + "Global", nullptr, rel);
            EscriuCadenaINI(SECCIO_EXTENT, clau, text, rel);
        }
        return 0;
    }
    // The whole documentation is read, four fields are changed and it is written back, which
    // carries its other fields over.
    auto doc = absolut.empty() ? nullptr : LlegeixDocumentacio_DVC(absolut, std::nullopt);
    if (!doc) {
        AvisSenseDocumentacio(absolut.empty() ? nom : absolut);
        return 1;
    }
    doc->MinX = env.MinX;
    doc->MaxX = env.MaxX;
    doc->MinY = env.MinY;
    doc->MaxY = env.MaxY;
    // The result is kept so that the documentation is released once, ahead of both exits.
    const int r = EscriuDocumentacio_DVC(*doc, absolut, std::nullopt);
    AlliberaDocumentacio_DVC(doc);
    if (r != 0) {
        MostraMissatgeError(
            FormataCadena("%s\n -> %s", stb(0, msg::Error_escriptura_fitxer_metadades).c_str(), absolut.c_str()));
        return 1;
    }
    return 0;
}

int EscriuEnvolupantsVista_VXM(const Envolupant* actual, const Envolupant* general, const std::string& nom)
{
    // "%f" keeps six decimals: 1.23456789 is stored as 1.234568. EscriuEnvolupantVector keeps 16
    // significant digits instead.
    auto escriu = [&](const char* seccio, const Envolupant& e) {
        EscriuCadenaINI(seccio, "MinX", FormataCadena("%f", e.MinX), nom);
        EscriuCadenaINI(seccio, "MaxX", FormataCadena("%f", e.MaxX), nom);
        EscriuCadenaINI(seccio, "MinY", FormataCadena("%f", e.MinY), nom);
        EscriuCadenaINI(seccio, "MaxY", FormataCadena("%f", e.MaxY), nom);
    };
    // A null envelope leaves its section as it is, so a caller can update one view without knowing
    // the other.
    if (general)
        escriu("VISTA_GENERAL", *general);
    if (actual)
        escriu("VISTA", *actual);
    // This call comes after the keys, so that the file written out holds them.
    EscriuCadenaINI(nullptr, nullptr, nullptr, nom);
    return 0;
}
