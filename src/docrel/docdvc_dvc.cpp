// Vector documentation files (".dvc") and the documentation of the topology
// files (".dvt", ".dva", ".dvn", ".dvp").
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/majuscules.h"
#include "docrel/docdvc.h"
#include "docrel/docdvc_intern.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/idofic.h"
#include "docrel/ganxos_metadades.h"

using namespace docdvc;

namespace {

// Reads, writes, builds and copies documentation records, held as key and value text files beside
// a layer. A name and an optional extension are first resolved against one table of kinds, which
// gives the file to open and tells topology files from plain ".dvc" ones; reader and writer share
// that step and must agree on keys and their order. The reader restores extensions and text
// encodings that the writer takes out, so a change on one side needs its counterpart on the other.
// The layer operations at the end are read, modify and write sequences over these two functions,
// and they keep the links between polygon and arc layers in step.
const char* const MODUL_DOCDVC = "..\\..\\..\\include\\docrel\\docdvc";

struct TipusDocVector {
    const char* capa;        // the layer's extension
    const char* document;    // the documentation's own
    const char* extensio;    // of the documentation file
    const char* objecte;     // ObjectType the reader sets; none for ".dvc"
};

// The order matters: CercaTipus takes entry 4 by index for an empty extension, so ".dvc" has to
// stay there. Extensions are stored in lower case without a dot for comparing, while the third
// column keeps the dot because it is appended to names.
constexpr TipusDocVector TIPUS_DOC_VECTOR[] = {
    {"pnt", "dvt", ".dvt", "point"},
    {"arc", "dva", ".dva", "arc"},
    {"nod", "dvn", ".dvn", "node"},
    {"pol", "dvp", ".dvp", "polygon"},
    {"vec", "dvc", ".dvc", nullptr},
};

// Brings an extension to the form used in the table, so ".PNT" and "pnt" both give "pnt". One
// leading dot is dropped at most, and an empty input stays empty.
std::string SenseComencamentPunt(std::string_view extensio)
{
    if (!extensio.empty() && extensio.front() == '.')
        extensio.remove_prefix(1);
    return MinusculesASCII(extensio);
}

// Accepts either the layer's extension or the documentation's, already in lower case and without a
// dot. The result points into the constant table, so nobody frees it; nullptr means an unknown
// kind.
const TipusDocVector* CercaTipus(const std::string& extensio)
{
    if (extensio.empty())
        return &TIPUS_DOC_VECTOR[4];
    for (const TipusDocVector& t : TIPUS_DOC_VECTOR)
        if (extensio == t.capa || extensio == t.document)
            return &t;
    return nullptr;
}

// The kind and the documentation file of a name, as reader and writer find
// them: the extension argument when not blank, else the name's; the name
// loses its own extension when that is one of the kinds.
const TipusDocVector* TipusIFitxer(const std::string& nom, std::optional<std::string_view> extensio,
                                   std::string& ext_triada, std::string& fitxer)
{
    const std::string propia = MinusculesASCII(DonaExtensio(nom));
    // A blank argument counts as none given. The choice goes back to the caller even when it
    // matches no kind, because the error message prints it.
    ext_triada = extensio && !EsCadenaEnBlanc(*extensio) ? SenseComencamentPunt(*extensio) : propia;
    const TipusDocVector* tipus = CercaTipus(ext_triada);
    if (!tipus)
        return nullptr;
    // With "rius.arc" the file is "rius.dva". With "rius.v2" and the argument "arc", "v2" is no
    // kind, so it is kept as part of the name and the file is "rius.v2.dva". The empty case is
    // tested apart because CercaTipus answers an empty string with the ".dvc" entry.
    fitxer = (!propia.empty() && CercaTipus(propia) ? TreuExtensio(nom) : nom) + tipus->extensio;
    return tipus;
}

// Tests a suffix without regard to case. The length comparison has to come first, since the
// subtraction is unsigned and would wrap for a text shorter than the suffix.
bool AcabaEn(const std::string& text, const char* final)
{
    const std::string f(final);
    return text.size() >= f.size() && IgualsSenseMajuscules(text.substr(text.size() - f.size()), f);
}

// The ".dvc" entry is the one with no object type, so a null there is what marks a non-topology
// file. A new entry in the table must respect this.
bool EsTopologia(const TipusDocVector* tipus)
{
    return tipus->objecte != nullptr;
}

}  // namespace

// Maps a layer's extension to the suffix of its documentation, dot included. Unlike the table it
// also covers "img", and it does not take "vec" or the documentation's own extensions. An unknown
// kind gives an empty string.
std::string DonaExtensioDocumentacio(std::string_view extensio)
{
    const std::string e = SenseComencamentPunt(extensio);
    if (e == "pnt")
        return ".dvt";
    if (e == "arc")
        return ".dva";
    if (e == "nod")
        return ".dvn";
    if (e == "pol")
        return ".dvp";
    if (e == "img")
        return ".doc";
    return {};
}

// --- Reader ------------------------------------------------------------------

std::unique_ptr<DocumentacioVector> LlegeixDocumentacio_DVC(const std::string& nom,
                                                            std::optional<std::string_view> extensio)
{
    if (nom.empty()) {
        MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return nullptr;
    }
    // A named local, so that it lives through the whole read and ends at whichever return is
    // taken.
    LecturaEnCurs lectura(nom);
    auto doc = std::make_unique<DocumentacioVector>();

    std::string ext, fitxer;
    const TipusDocVector* tipus = TipusIFitxer(nom, extensio, ext, fitxer);
    if (!tipus) {
        MostraMissatgeError(FormataCadena("%s -> %s (%s)", stb(0, msg::Ext_incorrecta_No_puc_obrir).c_str(), ext.c_str(),
                                          nom.c_str()));
        return nullptr;
    }
    // Topology files carry no "object type" line, so the value comes from the table; for ".dvc" it
    // is read further down.
    if (tipus->objecte)
        doc->ObjectType = tipus->objecte;

    // Binary mode keeps the position saved later by ftell a plain byte offset, with no newline
    // translation.
    Fitxer f(ObreFitxer(fitxer, "rb"));
    if (!f)
        return nullptr;
    std::FILE* fp = f.get();
    // Serves the cases where a value was read but cannot be accepted: it gives the warning and
    // yields the null result in one expression.
    auto falla = [](const std::string& text) -> std::unique_ptr<DocumentacioVector> {
        Avisa(text);
        return nullptr;
    };

    std::string valor;
    if (LlegeixClauDocumentacio(valor, MAX_FILE_TITLE + 1, fp, "file title", 1))
        return nullptr;
    doc->FileTitle = DeTXT(valor);

    if (!EsTopologia(tipus)) {
        if (LlegeixClauDocumentacio(valor, MAX_ID_TYPE + 1, fp, "id type", 1))
            return nullptr;
        // The match is exact, case included. "integer" and "long" share code 2, but IdType keeps
        // the word found in the file, and that word is what the writer puts back.
        if (valor == "integer" || valor == "long")
            doc->TipusIdentificador = 2;
        else if (valor == "real")
            doc->TipusIdentificador = 4;
        else if (valor == "string")
            doc->TipusIdentificador = 0;
        else
            return falla(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 1, fitxer.c_str()) + EntreParentesis());
        doc->IdType = valor;
        if (LlegeixClauDocumentacio(valor, MAX_FILE_TYPE + 1, fp, "file type", 1))
            return nullptr;
        // Only "ascii" loads here. The two binary kinds are recognised just to give a more precise
        // message than an unknown word gets.
        if (valor == "ascii")
            doc->FileType = 2;
        else if (valor == "binary" || valor == "TopPolBinary")
            return falla(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 2, fitxer.c_str()) + "\n" +
                         stb(0, msg::Ha_de_ser_fitxer_text_ASCII));
        else
            return falla(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 2, fitxer.c_str()) + "\n" +
                         FormataStb(msg::No_puc_llegir_camp_s, "file type"));
        if (LlegeixClauDocumentacio(valor, MAX_OBJECT_TYPE + 1, fp, "object type", 1))
            return nullptr;
        doc->ObjectType = valor;
    } else {
        // The three lines read in the other branch do not exist in topology files, so their values
        // are fixed: long identifiers and a binary layer, code 1 being the writer's "binary".
        doc->TipusIdentificador = 2;
        doc->IdType = "long";
        doc->FileType = 1;
    }

    if (LlegeixClauDocumentacio(valor, MAX_REF_SYSTEM + 1, fp, "ref. system", 1))
        return nullptr;
    // The writer applies the same conversion before saving, so a record filled in by other means
    // ends up with the same kind of identifier in the file.
    ConverteixIdOficialAIdGeodes(valor, MAX_REF_SYSTEM + 1);
    doc->RefSystem = valor;
    if (LlegeixClauDocumentacio(valor, MAX_REF_UNITS + 1, fp, "ref. units", 1))
        return nullptr;
    doc->RefUnits = DeTXT(valor);

    if (LlegeixClauDocumentacio(valor, 512, fp, "unit dist.", 1))
        return nullptr;
    float unitat = 0;
    if (std::sscanf(valor.c_str(), "%f", &unitat) != 1)
        return falla(CampNoLlegit("unit dist"));
    // Written as a negated comparison so that a NaN, which sscanf can accept, is refused along
    // with zero and negative values.
    if (!(unitat > 0))
        return falla(AmbNom(msg::Unit_dist_negatiu_o_0));
    doc->UnitDist = unitat;

    if (!LlegeixCoordenada(fp, "min. X", doc->MinX) || !LlegeixCoordenada(fp, "max. X", doc->MaxX))
        return nullptr;
    // The order check is left out when both limits are unset. Equal limits pass, so an extent of
    // zero width is valid, as for a single point.
    if (!(EsRealNoPosat(doc->MinX) && EsRealNoPosat(doc->MaxX)) && doc->MaxX < doc->MinX)
        return falla(AmbNom(msg::Maxim_X_menor_minim_X));
    if (!LlegeixCoordenada(fp, "min. Y", doc->MinY) || !LlegeixCoordenada(fp, "max. Y", doc->MaxY))
        return nullptr;
    if (!(EsRealNoPosat(doc->MinY) && EsRealNoPosat(doc->MaxY)) && doc->MaxY < doc->MinY)
        return falla(AmbNom(msg::Maxim_Y_menor_minim_Y));

    if (LlegeixClauDocumentacio(valor, MAX_POSN_ERROR + 1, fp, "pos'n error", 1))
        return nullptr;
    doc->PosnError = DeTXT(valor);
    if (LlegeixClauDocumentacio(valor, MAX_RESOLUTION + 1, fp, "resolution", 1))
        return nullptr;
    doc->Resolution = valor;

    if (EsTopologia(tipus)) {
        if (LlegeixClauDocumentacio(valor, MAX_TOLERANCE + 1, fp, "tolerance", 1))
            return nullptr;
        doc->Tolerance = valor;
        // Wrapping the pointer in std::string compares the characters; comparing the two char
        // pointers would compare addresses.
        if (std::string(tipus->extensio) == ".dvp") {
            if (LlegeixClauDocumentacio(valor, MAX_ARC_SOURCE + 1, fp, "ARC source", 1))
                return nullptr;
            TreuBlancsExtrems(valor);
            valor = DeTXT(valor);
            // The writer removes ".arc", so it is put back here: "rius" becomes "rius.arc", while
            // "rius.ARC" is left alone. Blanks are trimmed first, or a trailing one would hide an
            // extension already there.
            if (!AcabaEn(valor, ".arc"))
                valor += ".arc";
            doc->ArcSource = CopiaCadenaLimitada(valor, MAX_ARC_SOURCE);
        } else if (std::string(tipus->extensio) == ".dva") {
            // "Nr Ciclats" may be missing: then what follows the tolerance is comments.
            const long posicio = std::ftell(fp);
            if (CercaClauDocumentacio(fp, "Nr Ciclats", 0) == CLAU_DOC_TROBADA) {
                long long nombre = 0;
                // The upper bound keeps the count within a short, the type the writer prints it
                // with and the one used for the index in the message below.
                if (!LlegeixLiniaDocumentacio(fp, valor) || !LlegeixLong(valor, nombre) || nombre < 0 ||
                    nombre > INT16_MAX)
                    return falla(CampNoLlegit("Nr Ciclats"));
                // Exactly as many entries as announced must follow; a missing, empty or overlong
                // one rejects the whole file. A count of 0 is valid and leaves the list empty.
                for (long long n = 0; n < nombre; ++n) {
                    std::string ciclat;
                    if (CercaClauDocumentacio(fp, "Ciclat", 1) != CLAU_DOC_TROBADA)
                        return nullptr;
                    const bool llegit = LlegeixLiniaDocumentacio(fp, ciclat);
                    TreuBlancsFinals(ciclat);
                    if (!llegit || ciclat.empty() || ciclat.size() > MAX_CICLAT)
                        return falla(FormataStb(msg::No_puc_llegir_clau_Ciclat_hd, static_cast<short>(n)) +
                                     EntreParentesis());
                    // Names come back with ".pol" although the file holds them without it, so
                    // entries read here differ in form from those AfegeixCiclatAArcs adds; the
                    // writer and the duplicate check strip the extension to treat both alike.
                    if (!AcabaEn(ciclat, ".pol"))
                        ciclat += ".pol";
                    doc->Ciclats.push_back(CopiaCadenaLimitada(DeTXT(ciclat), MAX_CICLAT));
                }
            } else if (posicio < 0 || std::fseek(fp, posicio, SEEK_SET) != 0)
                return falla(FormataStb(msg::Error_llegint_s_fitxer_corrupte, fitxer.c_str()));
        }
    }

    // Whatever remains after the last key is comment text, so this must stay the final read.
    LlegeixComentarisFitxerDoc(fp, doc->Comments);
    // A failed close also discards the record, even though all its fields were read.
    if (!TancaLectura(f, fitxer))
        return nullptr;
    return doc;
}

// --- Writer ------------------------------------------------------------------

int EscriuDocumentacio_DVC(DocumentacioVector& doc, const std::string& nom, std::optional<std::string_view> extensio)
{
    if (nom.empty()) {
        MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return 1;
    }
    std::string ext, fitxer;
    const TipusDocVector* tipus = TipusIFitxer(nom, extensio, ext, fitxer);
    if (!tipus) {
        MostraMissatgeError(FormataCadena("%s -> %s (%s)", stb(0, msg::Ext_incorrecta_No_puc_obrir).c_str(), ext.c_str(),
                                          nom.c_str()));
        return 5;
    }

    std::string c = "file title  : " + ATXT(ValorLinia(doc.FileTitle, MAX_FILE_TITLE));
    if (!EsTopologia(tipus)) {
        const char* tipus_fitxer = nullptr;
        // Reached for ".dvc" only; topology files have no "file type" line, so their FileType is
        // not checked.
        switch (doc.FileType) {
        case 1: tipus_fitxer = "binary"; break;
        case 2: tipus_fitxer = "ascii"; break;
        case 3: tipus_fitxer = "TopPolBinary"; break;
        default:
            MostraErrorIntern(3078, MODUL_DOCDVC);
            return 4;
        }
        c += "\nid type     : " + ValorLinia(doc.IdType, MAX_ID_TYPE);
        c += "\nfile type   : " + std::string(tipus_fitxer);
        c += "\nobject type : " + ValorLinia(doc.ObjectType, MAX_OBJECT_TYPE);
    }
    std::string sistema = doc.RefSystem;
    // Works on a copy, so the caller's RefSystem keeps its own form.
    ConverteixIdOficialAIdGeodes(sistema, MAX_REF_SYSTEM + 1);
    c += "\nref. system : " + ValorLinia(sistema, MAX_REF_SYSTEM);
    c += "\nref. units  : " + ATXT(ValorLinia(doc.RefUnits, MAX_REF_UNITS));
    c += FormataCadena("\nunit dist.  : %f", static_cast<double>(doc.UnitDist));
    c += "\nmin. X      : " + EscriuRealDoc(doc.MinX);
    c += "\nmax. X      : " + EscriuRealDoc(doc.MaxX);
    c += "\nmin. Y      : " + EscriuRealDoc(doc.MinY);
    c += "\nmax. Y      : " + EscriuRealDoc(doc.MaxY);
    c += "\npos'n error : " + ATXT(ValorLinia(doc.PosnError, MAX_POSN_ERROR));
    c += "\nresolution  : " + ValorLinia(doc.Resolution, MAX_RESOLUTION);
    if (EsTopologia(tipus)) {
        c += "\ntolerance   : " + ValorLinia(doc.Tolerance, MAX_TOLERANCE);
        if (std::string(tipus->extensio) == ".dvp") {
            std::string arcs = doc.ArcSource;
            // Only a real "arc" extension is removed, in any case of letters; another ending such
            // as "rius.v2" is part of the name and stays.
            if (IgualsSenseMajuscules(DonaExtensio(arcs), "arc"))
                arcs = TreuExtensio(arcs);
            c += "\nARC source  : " + ATXT(ValorLinia(arcs, MAX_ARC_SOURCE));
        } else if (std::string(tipus->extensio) == ".dva") {
            // The reader refuses a larger count and "%hd" could not print it, so entries beyond
            // the limit are not written, and the count matches the lines that follow.
            const size_t n = std::min<size_t>(doc.Ciclats.size(), INT16_MAX);
            c += FormataCadena("\nNr Ciclats  : %hd", static_cast<short>(n));
            // Entries are numbered from 1. The number is padded on the right to five places, so
            // "Ciclat 1    : " is as wide as "Nr Ciclats  : " and the colons line up.
            for (size_t i = 0; i < n; ++i)
                c += FormataCadena("\nCiclat %-5hd: ", static_cast<short>(i + 1)) +
                     ATXT(ValorLinia(TreuExtensio(doc.Ciclats[i]), MAX_CICLAT));
        }
    }
    // Comments go last because the reader takes everything after the known keys as comments.
    if (!AfegeixComentarisEscrits(c, doc.Comments)) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        return 4;
    }
    return DesaFitxerDocumentacio(fitxer, c);
}

// --- Records -----------------------------------------------------------------

std::unique_ptr<DocumentacioVector> CreaDocumentacio_DVCDeDOC(const DocumentacioRaster& raster)
{
    auto doc = std::make_unique<DocumentacioVector>();
    doc->FileTitle = raster.FileTitle;
    // Both signs of cell type 4 give real identifiers; any other cell type gives integer ones,
    // with the same codes the reader assigns.
    if (raster.TipusCella == 4 || raster.TipusCella == -4) {
        doc->IdType = "real";
        doc->TipusIdentificador = 4;
    } else {
        doc->IdType = "integer";
        doc->TipusIdentificador = 2;
    }
    doc->FileType = 2;
    doc->ObjectType = "line";
    doc->RefSystem = raster.RefSystem;
    doc->RefUnits = raster.RefUnits;
    doc->UnitDist = raster.UnitDist;
    doc->MinX = raster.MinX;
    doc->MaxX = raster.MaxX;
    doc->MinY = raster.MinY;
    doc->MaxY = raster.MaxY;
    doc->PosnError = raster.PosnError;
    doc->Resolution = raster.Resolution;
    doc->Tolerance = "0.0";
    doc->Comments = raster.Comments;
    return doc;
}

// Describes a raster with square cells of side costat that covers the vector's extent. Returns
// nullptr, after a message, when the data type cannot be interpreted.
std::unique_ptr<DocumentacioRaster> CreaDocumentacio_DOCDeDVC(const DocumentacioVector& vector, double costat,
                                                              std::optional<std::string_view> tipus)
{
    auto doc = std::make_unique<DocumentacioRaster>();
    doc->FileTitle = vector.FileTitle;
    // With no type given, identifiers of code 2 lead to "long-RLE" and all others, strings
    // included, to "real-RLE".
    if (tipus)
        doc->DataType = CopiaCadenaLimitada(*tipus, MAX_DATA_TYPE + 1);
    else
        doc->DataType = vector.TipusIdentificador == 2 ? "long-RLE" : "real-RLE";
    doc->FileType = 1;
    doc->MinX = vector.MinX;
    doc->MaxX = vector.MaxX;
    doc->MinY = vector.MinY;
    doc->MaxY = vector.MaxY;
    doc->CostatCellaX = costat;
    doc->CostatCellaY = costat;
    // Nothing else here sets Columns and Rows, so this has to come before the row size is worked
    // out. The limits are passed as members of the new record, and the vector's own extent is left
    // as it was.
    GanxosMetadades.AjustaEnvolupantACella(doc->MinX, doc->MaxX, doc->MinY, doc->MaxY, costat, costat, doc->Columns, doc->Rows, 3);
    // With "auto" the type is left open, so neither the cell type nor the row size is worked out.
    if (doc->DataType != "auto") {
        // Must run before the row size is computed, which relies on the TipusCella and MidaCella
        // of this same record. A nonzero result means the type is refused.
        if (InterpretaTipusDada_DOC(*doc)) {
            MostraMissatgeError(stb(0, msg::Tipus_fitxer_raster_no_suportat));
            return nullptr;
        }
        // Type 0 packs eight cells into a byte and rounds up: 10 columns give (10 + 7) / 8 = 2
        // bytes. The 64-bit sum keeps the + 7 from overflowing with very wide rasters. Negative
        // types get a row size of 0.
        if (doc->TipusCella == 0)
            doc->MidaFila = static_cast<int32_t>((static_cast<int64_t>(doc->Columns) + 7) / 8);
        else if (doc->TipusCella > 0)
            doc->MidaFila = doc->MidaCella * doc->Columns;
        else
            doc->MidaFila = 0;
    }
    doc->RefSystem = vector.RefSystem;
    doc->RefUnits = vector.RefUnits;
    doc->UnitDist = vector.UnitDist;
    doc->PosnError = vector.PosnError;
    // The raster's resolution is its cell side, so the vector's own value is not carried over.
    doc->Resolution = FormataRealDigitsSignificatius(15, costat);
    TreuZerosDecimalsFinals(doc->Resolution);
    doc->ValueUnits = "unknown";
    doc->ValueError = "unknown";
    doc->FlagValue = "none";
    doc->FlagValueEsNumeric = 0;
    doc->Comments = vector.Comments;
    return doc;
}

// Relies on the record's copy constructor, so the list of cycles and the comments go along; the
// caller owns the copy.
std::unique_ptr<DocumentacioVector> CopiaDocumentacio_DVC(const DocumentacioVector& doc)
{
    return std::make_unique<DocumentacioVector>(doc);
}

void AlliberaComentaris_DVC(DocumentacioVector& doc)
{
    doc.Comments.clear();
}

void AlliberaCiclats_DVC(DocumentacioVector& doc)
{
    doc.Ciclats.clear();
}

// Leaves the caller's pointer null, so a second call does nothing.
void AlliberaDocumentacio_DVC(std::unique_ptr<DocumentacioVector>& doc)
{
    doc.reset();
}

int AfegeixComentari_DVC(DocumentacioVector& doc, std::optional<std::string_view> text)
{
    return AfegeixLiniaComentari_DOC(doc.Comments, text);
}

// Adds one line with the precision, always, and one for each other tolerance that is not 0.
// Returns 0 whatever was added.
int AfegeixComentariTolerancies(std::string& comentaris, float precisio, float pseudogen, float arcs,
                                float escurcades, float nodes, float allargades)
{
    const uint16_t etiquetes[] = {msg::Etiqueta_precisio,    msg::Tolerancia_pseudogen,
                                  msg::Tolerancia_entre_nodes, msg::Tolerancia_entre_arcs,
                                  msg::Tolerancia_escurcades, msg::Tolerancia_allargades};
    int w = 0;
    // The width is the longest of all six labels, even those whose value will be skipped, so the
    // layout does not depend on which tolerances are in use. It is counted in bytes.
    for (uint16_t e : etiquetes)
        w = std::max(w, static_cast<int>(stb(0, e).size()));
    const std::string programa = stb(0, msg::Programa_ha_usat);
    const int p = static_cast<int>(programa.size());
    AfegeixLiniaComentari_DOC(comentaris, FormataCadena("%*s %*s: %f", p, programa.c_str(), w,
                                                        stb(0, msg::Etiqueta_precisio).c_str(),
                                                        static_cast<double>(precisio)));
    const std::pair<uint16_t, float> altres[] = {{msg::Tolerancia_pseudogen, pseudogen},
                                                 {msg::Tolerancia_entre_arcs, arcs},
                                                 {msg::Tolerancia_escurcades, escurcades},
                                                 {msg::Tolerancia_entre_nodes, nodes},
                                                 {msg::Tolerancia_allargades, allargades}};
    // An empty string padded to the width of the programme text indents these lines, which places
    // their labels under the first one.
    for (const auto& [etiqueta, valor] : altres)
        if (valor != 0)
            AfegeixLiniaComentari_DOC(comentaris, FormataCadena("%*s %*s: %f", p, "", w, stb(0, etiqueta).c_str(),
                                                                static_cast<double>(valor)));
    return 0;
}

int AssignaTitol_DVC(DocumentacioVector& doc, std::string_view text)
{
    return AssignaTitol_DOC(doc.FileTitle, text);
}

// --- Ciclat list ---------------------------------------------------------------

int AfegeixCiclat_DVC(DocumentacioVector& doc, const std::string& nom)
{
    for (const std::string& ciclat : doc.Ciclats)
        if (EsElMateixFitxer(TreuExtensio(ciclat), nom) == 1)
            return 0;
    doc.Ciclats.push_back(CopiaCadenaLimitada(nom, MAX_CICLAT));
    return 0;
}

// An index past the end is ignored and also returns 0. Later entries move down one place, so
// indexes held by the caller may go stale.
int TreuCiclat_DVC(DocumentacioVector& doc, size_t index)
{
    if (index < doc.Ciclats.size())
        doc.Ciclats.erase(doc.Ciclats.begin() + static_cast<std::ptrdiff_t>(index));
    return 0;
}

// Records in the arc layer's ".dva" that a polygon layer is built on it. Returns 1 if that file
// cannot be accessed, read or rewritten.
int AfegeixCiclatAArcs(const std::string& arcs, const std::string& poligons)
{
    std::string dva = arcs;
    AfegeixExtensio(dva, "dva");
    if (ComprovaAccesFitxer(dva, 6) != 0)
        return 1;
    std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(dva, "dva");
    if (!doc) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, dva.c_str()));
        return 1;
    }
    std::string poligon = poligons;
    // The polygon's name is stored relative to the arc layer's folder, and then without its
    // extension, the form AfegeixCiclat_DVC needs to recognise a duplicate.
    DonaCamiRelatiu(DonaAdreca(arcs), poligon);
    poligon = TreuExtensio(poligon);
    // A name already in the list also gives 0, so the file is rewritten in that case too.
    if (AfegeixCiclat_DVC(*doc, poligon) == 0 && EscriuDocumentacio_DVC(*doc, dva, "dva") != 0)
        return 1;
    return 0;
}

// --- Copies between layers -------------------------------------------------------

int CopiaDocumentacioCapa(const std::string& desti, std::string_view extensio_desti, const std::string& font,
                          std::string_view extensio_font)
{
    if (SenseComencamentPunt(extensio_font) != "pol")
        return CopiaFitxer(font + DonaExtensioDocumentacio(extensio_font),
                           desti + DonaExtensioDocumentacio(extensio_desti), 1) != 0
                   ? 1
                   : 0;

    std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(font, "pol");
    if (!doc)
        return 1;
    std::string arcs = doc->ArcSource;
    // The arc path is first joined to the source folder and then made relative to the
    // destination's. For instance, "rius.arc" beside a layer in "a" becomes a path that leads from
    // "b" back to "a" when the copy goes to "b". Without this the copy would look for the arcs in
    // its own folder.
    if (AfegeixAdrecaANom(DonaAdreca(font), arcs, true) && DonaCamiRelatiu(DonaAdreca(desti), arcs)) {
        doc->ArcSource = CopiaCadenaLimitada(arcs, MAX_ARC_SOURCE);
        if (EscriuDocumentacio_DVC(*doc, desti, "pol") != 0)
            return 1;
        std::string capa_arcs = doc->ArcSource;
        // The stored path is now relative to the destination, so it is joined to that folder again
        // to reach the arc layer, whose list then gains the new polygon layer. The outcome of that
        // update does not change the result, as the copy itself is already written.
        AfegeixAdrecaANom(DonaAdreca(desti), capa_arcs, true);
        AfegeixCiclatAArcs(TreuExtensio(capa_arcs), desti);
        return 0;
    }
    // Reached when the arc path could not be converted; nothing has been written at the
    // destination by then.
    MostraMissatgeError(FormataStb(msg::No_puc_crear_s, (desti + ".dvp").c_str()));
    return 1;
}

// Reads the nodes' ".dvn" and saves the same record as ".dvt". No field needs changing: the record
// still says "node", but topology files do not store the object type, and a later read of the
// ".dvt" sets "point".
int CopiaDocumentacioNodsAPunts(const std::string& punts, const std::string& nodes)
{
    std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(nodes, "nod");
    if (!doc) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s_dvc, nodes.c_str()));
        return 1;
    }
    if (EscriuDocumentacio_DVC(*doc, punts, "pnt") != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, (punts + ".dvt").c_str()));
        return 1;
    }
    return 0;
}
