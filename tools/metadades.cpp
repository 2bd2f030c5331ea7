// metadades: the old documentation files of layers from the command line.
//
//   metadades doc FILE
//       the record read, a line each: "key=value" for every documentation
//       key of the file's kind, "category/N=", "Ciclat/N=", "comments=";
//       or nothing, the file looked for and why on standard error (exit 1)
//   metadades doc-copia SOURCE DEST
//       reads SOURCE and writes it as DEST's documentation -> resultat=N
//   metadades doc-clau LAYER EXT KEY [VALUE] [--n=K]
//       the K-th (default 1) line of key KEY in the file LAYER followed by EXT:
//       without VALUE -> valor=... and resultat=N; with VALUE the line is
//       rewritten -> resultat=N
//
//   metadades text REL SECTION KEY VALUE
//       writes VALUE (any byte may be given as \xHH) as a free text, writes
//       the REL out, reads it back through a fresh cache -> valor=...
//   metadades arbre REL SECTION [DEST]
//       the quality tree of the section; with DEST also written there
//   metadades llinatge REL [DEST] [--idiomes=a,b,c,d] [--sufix]
//       the lineage (language slots from --idiomes, else the catalogue's
//       language; --sufix: the first slot's keys suffixed too); with DEST
//       also written there
//   metadades idioma CODE
//       the normalised code (codi=) and whether language.dbf holds it (taula=)
//   metadades registre
//       a new metadata record
//   metadades bolca LAYER [--llegeix=N]
//       the record read from LAYER (a REL or any file of the layer) with the
//       reader's options N (default 0x1), in the form above
//   metadades copia SOURCE DEST [--llegeix=N] [--escriu=N]
//       reads SOURCE (options default 0x1) and writes it for DEST (writer's
//       options default 0x485; a raster's bands, its data, are read and
//       written unless the options are given; they name DEST's files, so
//       nothing is written beside SOURCE) -> resultat=0xN of the writer; a SOURCE that
//       gives no usable record is refused. With two folders, every *.rel of
//       SOURCE to the same name in DEST -> capes=N, ms=T (the time of the
//       reads and writes), resultat=0xN (the bits of all of them)
//   metadades compara A B [--llegeix=N]
//       iguals, or the first difference of the two records read; exit 0 / 1
//   metadades duplica SOURCE DEST --flags=N [--llegeix=N] [--escriu=N]
//       reads SOURCE, duplicates the record with DuplicaMetaDades' flags N and
//       writes the copy for DEST as copia does -> resultat=0xN
//   metadades series MULTISERIES
//       the series of a multiseries REL in list order, IdSerie= and FITXER=
//       (a Linux path) for each; or nothing, and why on standard error (exit 1)
//   metadades comprova LAYER
//       the layer (data file or REL) checked against the tables of its
//       multiseries: resultat=0xN, then the lines of the report; exit 0 when
//       N is 0, else 1
// Options of every command, in any place: --par=FILE (parameter file:
// text-file code page and the user's organisation), --idioma=cat|spa|eng
// (default eng). The record commands print sorted lines SECTION/key=value (a language slot's key as key#slot, a value with no
// key by its field name, inheritance levels as path@nivell=N, an absent text
// no line) and last resultat=0xN.
//
// FILE, SOURCE, DEST and LAYER are Linux paths; the kind of a documentation
// comes from its extension (img, doc, rdc, rst: raster; vec, dvc, pnt, dvt,
// arc, dva, nod, dvn, pol, dvp: vector; none: raster when NAME.doc exists).
// Texts are printed in UTF-8 with bytes below 0x20, 0x7F and the backslash
// as \xHH; reals as "%.15g". Messages come from the general catalogue in
// English. Exit 0 with the answer, 1 when the library reported a failure, 2
// on a usage error.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "base/majuscules.h"
#include "docrel/categories_banda.h"
#include "docrel/codis.h"
#include "docrel/docdvc.h"
#include "docrel/fitxer_mon.h"
#include "docrel/llinatge.h"
#include "docrel/lot_metadades.h"
#include "docrel/metadata.h"
#include "docrel/metadata_altres.h"
#include "docrel/metadata_copia.h"
#include "docrel/multiserie.h"
#include "dbf/l_rel_vx.h"
#include "dbf/qualitat.h"
#include "dbf/seccions_rel.h"
#include "general/datahora.h"
#include "general/jocarac.h"
#include "general/nombres_linia.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "arguments_eina.h"
#include "capa_eina.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"

namespace {

const char* const US =
    "usage: metadades [OPTIONS] doc FILE\n"
    "       metadades [OPTIONS] doc-copia SOURCE DEST\n"
    "       metadades [OPTIONS] doc-clau LAYER EXT KEY [VALUE] [--n=K]\n"
    "       metadades [OPTIONS] text REL SECTION KEY VALUE\n"
    "       metadades [OPTIONS] arbre REL SECTION [DEST]\n"
    "       metadades [OPTIONS] llinatge REL [DEST] [--idiomes=a,b,c,d] [--sufix]\n"
    "       metadades [OPTIONS] idioma CODE\n"
    "       metadades [OPTIONS] registre\n"
    "       metadades [OPTIONS] bolca LAYER [--llegeix=N]\n"
    "       metadades [OPTIONS] copia SOURCE DEST [--llegeix=N] [--escriu=N]\n"
    "       metadades [OPTIONS] compara A B [--llegeix=N]\n"
    "       metadades [OPTIONS] duplica SOURCE DEST --flags=N [--llegeix=N] [--escriu=N]\n"
    "       metadades [OPTIONS] series MULTISERIES\n"
    "       metadades [OPTIONS] comprova LAYER\n"
    "       metadades [OPTIONS] mon IMAGE COLUMNS ROWS\n"
    "       metadades [OPTIONS] mon-escriu IMAGE MINX MAXY CELLX CELLY [EXT]\n"
    "       metadades [OPTIONS] categories BANDFILE DESCRIPTION [TEXT...]\n"
    "Layer metadata: the old documentation files (doc, doc-copia, doc-clau: FILE a\n"
    "layer's file or its .doc/.dvc; EXT the documentation's extension, .doc), the\n"
    "sections of RELs, whole metadata records (LAYER a REL or any file of the layer,\n"
    "whose description is the REL named by the data file and its kind's letter:\n"
    "capa.img is described by capaI.rel, capa.pnt by capaT.rel;\n"
    "copia of two folders copies every REL), map series, world files and category\n"
    "tables. N are reader's and writer's options, decimal or 0x hexadecimal; any\n"
    "byte of a VALUE or TEXT may be given as \\xHH.\n"
    "Answers are key=value lines; resultat= is the library's result (0 or 0x0 for\n"
    "success, else its bits). mon without a world file answers the pixel defaults\n"
    "and resultat=null (exit 1). A file that cannot be read or written prints no\n"
    "answer: the file and the reason go to standard error (exit 1).\n"
    "OPTIONS, in any place: --par=FILE the parameter file (the code pages of text\n"
    "files and tables, the user's organisation); --idioma=cat|spa|eng (default eng).\n"
    "Exit codes: 0 answered, 1 refused or different, 2 bad usage.\n";

void ObreCataleg()
{
    std::error_code ec;
    const std::filesystem::path programa = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    ObreCatalegEina(NomLinuxAPrograma(programa.string()), SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA);
}

// UTF-8 text with the backslash as \x5C (so that an answer reads back as it
// was), then every control character, C1 ones and bytes that are no UTF-8
// included, as \xHH by the tools' one rule.
std::string EscapaUtf8(const std::string& utf8)
{
    std::string resultat;
    for (char c : utf8) {
        if (c == '\\')
            resultat += "\\x5C";
        else
            resultat += c;
    }
    return EscapaControlsTerminalUtf8(resultat, "");
}

std::string Escapa(const std::string& text) { return EscapaUtf8(Cp1252AUtf8(text)); }

void Linia(const std::string& clau, const std::string& valor)
{
    std::printf("%s=%s\n", clau.c_str(), Escapa(valor).c_str());
}

// A file the program names, as its Linux path (already UTF-8).
void LiniaFitxer(const std::string& clau, const std::string& nom)
{
    std::printf("%s=%s\n", clau.c_str(), EscapaUtf8(NomProgramaALinux(nom)).c_str());
}

std::string Real(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

std::string Minuscules(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool EsRaster(const std::string& nom)
{
    const std::string e = Minuscules(DonaExtensio(nom));
    if (e == "img" || e == "doc" || e == "rdc" || e == "rst")
        return true;
    if (!e.empty())
        return false;
    return ComprovaAccesFitxer(nom + ".doc", 0) == 0;
}

void MostraRaster(const DocumentacioRaster& d)
{
    Linia("file title", d.FileTitle);
    Linia("data type", d.DataType);
    Linia("file type", std::to_string(d.FileType));
    Linia("columns", std::to_string(d.Columns));
    Linia("rows", std::to_string(d.Rows));
    Linia("ref. system", d.RefSystem);
    Linia("ref. units", d.RefUnits);
    Linia("unit dist.", Real(d.UnitDist));
    Linia("min. X", Real(d.MinX));
    Linia("max. X", Real(d.MaxX));
    Linia("min. Y", Real(d.MinY));
    Linia("max. Y", Real(d.MaxY));
    Linia("pos'n error", d.PosnError);
    Linia("resolution", d.Resolution);
    Linia("min. value", Real(d.MinValue));
    Linia("max. value", Real(d.MaxValue));
    Linia("value units", d.ValueUnits);
    Linia("value error", d.ValueError);
    Linia("flag value", d.FlagValue);
    Linia("flag def'n", d.FlagDefn);
    Linia("legend cats", std::to_string(d.LegendCats));
    for (size_t i = 0; i < d.Categories.size(); ++i)
        Linia("category/" + std::to_string(i), d.Categories[i].value_or(""));
    Linia("comments", d.Comments);
}

void MostraVector(const DocumentacioVector& d, const std::string& extensio)
{
    const bool dvc = extensio == ".dvc";
    Linia("file title", d.FileTitle);
    if (dvc) {
        Linia("id type", d.IdType);
        Linia("file type", std::to_string(d.FileType));
        Linia("object type", d.ObjectType);
    }
    Linia("ref. system", d.RefSystem);
    Linia("ref. units", d.RefUnits);
    Linia("unit dist.", Real(d.UnitDist));
    Linia("min. X", Real(d.MinX));
    Linia("max. X", Real(d.MaxX));
    Linia("min. Y", Real(d.MinY));
    Linia("max. Y", Real(d.MaxY));
    Linia("pos'n error", d.PosnError);
    Linia("resolution", d.Resolution);
    if (!dvc)
        Linia("tolerance", d.Tolerance);
    if (extensio == ".dvp")
        Linia("ARC source", d.ArcSource);
    if (extensio == ".dva") {
        Linia("Nr Ciclats", std::to_string(d.Ciclats.size()));
        for (size_t i = 0; i < d.Ciclats.size(); ++i)
            Linia("Ciclat/" + std::to_string(i + 1), d.Ciclats[i]);
    }
    Linia("comments", d.Comments);
}

// The documentation extension of a vector name (".dvc" for none or vec).
std::string ExtensioVector(const std::string& nom)
{
    const std::string e = Minuscules(DonaExtensio(nom));
    for (const char* d : {"dvt", "dva", "dvn", "dvp", "dvc"})
        if (e == d)
            return std::string(".") + d;
    const std::string doc = DonaExtensioDocumentacio(e);
    return doc.empty() ? ".dvc" : doc;
}

// The documentation file of a layer's file: NAME.doc of a raster (NAME.rdc
// of an IDRISI one), NAME and the vector kind's extension of a vector.
std::string FitxerDocumentacio(const std::string& nom)
{
    if (!EsRaster(nom))
        return TreuExtensio(nom) + ExtensioVector(nom);
    const std::string e = Minuscules(DonaExtensio(nom));
    return TreuExtensio(nom) + (e == "rdc" || e == "rst" ? ".rdc" : ".doc");
}

// A documentation that could not be read: no answer; the library's message,
// or the file looked for and why, on standard error.
int SenseDocumentacio(const std::string& nom)
{
    const std::string doc = FitxerDocumentacio(nom);
    MissatgesAErrors::RefusaFitxer(doc, ComprovaAccesFitxer(doc, 0) != 0
                                            ? FormataStb(msg::No_puc_obrir_s, doc.c_str())
                                            : "metadades: no documentation could be read from " + doc);
    return 1;
}

int Doc(const std::string& fitxer)
{
    const std::string nom = eina::NomFitxer(fitxer);
    if (EsRaster(nom)) {
        auto d = LlegeixDocumentacio_DOC(nom);
        if (!d)
            return SenseDocumentacio(nom);
        MostraRaster(*d);
        return 0;
    }
    auto d = LlegeixDocumentacio_DVC(nom, std::nullopt);
    if (!d)
        return SenseDocumentacio(nom);
    MostraVector(*d, ExtensioVector(nom));
    return 0;
}

int DocCopia(const std::string& font, const std::string& desti)
{
    const std::string nom_font = eina::NomFitxer(font);
    const std::string nom_desti = eina::NomFitxer(desti);
    int resultat;
    if (EsRaster(nom_font)) {
        auto d = LlegeixDocumentacio_DOC(nom_font);
        if (!d)
            return SenseDocumentacio(nom_font);
        resultat = EscriuDocumentacio_DOC(*d, nom_desti);
    } else {
        auto d = LlegeixDocumentacio_DVC(nom_font, std::nullopt);
        if (!d)
            return SenseDocumentacio(nom_font);
        resultat = EscriuDocumentacio_DVC(*d, nom_desti, std::nullopt);
    }
    std::printf("resultat=%d\n", resultat);
    return resultat == 0 ? 0 : 1;
}

int DocClau(const std::vector<std::string>& a)
{
    std::vector<std::string> posicionals;
    long ocurrencia = 1;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i].rfind("--n=", 0) == 0) {
            char* fi = nullptr;
            errno = 0;
            ocurrencia = std::strtol(a[i].c_str() + 4, &fi, 10);
            if (a[i].size() == 4 || *fi != '\0' || errno == ERANGE || ocurrencia < 1 || ocurrencia > 65535) {
                throw eina::ErrorUs{"not a valid occurrence: " + a[i]};
            }
        } else
            posicionals.push_back(a[i]);
    }
    if (posicionals.size() != 3 && posicionals.size() != 4) {
        std::fputs(US, stderr);
        return 2;
    }
    const std::string capa = eina::NomFitxer(posicionals[0]);
    const std::string extensio = Utf8ACp1252(posicionals[1]);
    const std::string clau = Utf8ACp1252(posicionals[2]);
    const uint16_t n = static_cast<uint16_t>(ocurrencia);
    if (posicionals.size() == 3) {
        std::string valor;
        const int resultat = LlegeixValorClauDocumentacio(capa, extensio, clau, valor, "", n);
        // A file that does not open gives no answer: its message says why.
        if (resultat == 1)
            return 1;
        Linia("valor", valor);
        std::printf("resultat=%d\n", resultat);
        return 0;
    }
    const int resultat = CanviaValorClauDocumentacio(capa, extensio, clau, Utf8ACp1252(posicionals[3]), n);
    std::printf("resultat=%d\n", resultat);
    return resultat == 0 ? 0 : 1;
}

// ---- the metadata record and its sections ----

// Lines SECTION/key=value, printed sorted.
class Sortida {
public:
    void Text(const std::string& cami, const std::optional<std::string>& valor)
    {
        if (valor)
            linies_.push_back(cami + "=" + Escapa(*valor));
    }
    void Valor(const std::string& cami, const std::string& valor) { Text(cami, valor); }
    void Enter(const std::string& cami, long long valor) { Valor(cami, std::to_string(valor)); }
    void Real(const std::string& cami, double valor) { Valor(cami, ::Real(valor)); }
    void Nivell(const std::string& cami, unsigned nivell) { Enter(cami + "@nivell", nivell); }
    int Acaba(unsigned resultat)
    {
        std::sort(linies_.begin(), linies_.end());
        for (const std::string& l : linies_)
            std::printf("%s\n", l.c_str());
        std::printf("resultat=0x%X\n", resultat);
        return resultat == 0 ? 0 : 1;
    }

private:
    std::vector<std::string> linies_;
};

// "\xHH" in a value stands for that byte.
std::string Desescapa(const std::string& text)
{
    std::string r;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            r += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            r += text[i];
        }
    }
    return r;
}

std::string NomReferencia(const ReferenciaMissatge& r)
{
    if (r.tipus == ReferenciaMissatge::NUMERO)
        return "STB#" + stbDonaDescriptorDeID(0, r.numero);
    if (r.tipus == ReferenciaMissatge::NOM)
        return "STB#" + r.text;
    return r.text;
}

std::string Dates(std::span<const IntervalDataHora> dates)
{
    std::string text;
    FormataLlistaIntervalsDates(text, dates);
    return text;
}

void MostraArbre(Sortida& s, const std::string& seccio, const ArbreQualitat& arbre)
{
    for (size_t i = 0; i < arbre.Parameter.size(); ++i) {
        const ParametreQualitat& p = arbre.Parameter[i];
        const std::string cp = seccio + "/Parameter" + std::to_string(i + 1);
        s.Valor(cp, NomReferencia(p.Parameter));
        for (size_t j = 0; j < p.Indicator.size(); ++j) {
            const IndicadorQualitat& ind = p.Indicator[j];
            const std::string ci = cp + "Indicator" + std::to_string(j + 1);
            s.Valor(ci, NomReferencia(ind.Indicator));
            for (size_t k = 0; k < ind.Measure.size(); ++k) {
                const MesuraQualitat& m = ind.Measure[k];
                const std::string cm = ci + "Measure" + std::to_string(k + 1);
                s.Valor(cm, NomReferencia(m.Measure));
                s.Valor(cm + "TypeValues", std::string(1, m.TypeValues));
                s.Valor(cm + "ResultValue", m.ResultValue);
                s.Valor(cm + "ResultUnits", m.ResultUnits);
                s.Nivell(cm, m.NivellHerencia);
                s.Nivell(cm + "ResultValue", m.NivellHerenciaValor);
            }
        }
    }
}

void MostraOrganisme(Sortida& s, const std::string& seccio, const DadesOrganisme& o)
{
    s.Valor(seccio + "/role", FormataCodiREL(DonaCodiRol(o.role)));
    s.Valor(seccio + "/IndividualName", o.IndividualName);
    s.Valor(seccio + "/PositionName", o.PositionName);
    s.Valor(seccio + "/OrganisationName", o.OrganisationName);
    s.Nivell(seccio, o.NivellHerencia);
    for (size_t r = 0; r < o.RecursosEnLinia.size(); ++r) {
        const std::string c = seccio + ":ONLINE_RESOURCE_" + std::to_string(r + 1);
        s.Valor(c + "/linkage", o.RecursosEnLinia[r].linkage);
        s.Valor(c + "/function", FormataCodiREL(DonaCodiFuncioEnLinia(o.RecursosEnLinia[r].function)));
    }
}

void MostraTextos(Sortida& s, const std::string& cami, const TextosIdiomes& textos)
{
    for (size_t i = 0; i < textos.size(); ++i)
        s.Text(cami + "#" + std::to_string(i), textos[i]);
}

void MostraLlinatge(Sortida& s, const Llinatge& l)
{
    const std::string sec = SECCIO_LLINATGE;
    MostraTextos(s, sec + "/LineageStatement", l.LineageStatement);
    MostraTextos(s, sec + "/DescripcioFonts", l.DescripcioFonts);
    s.Nivell(sec + "/LineageStatement", l.NivellHerenciaLineageStatement);
    s.Nivell(sec + "/DescripcioFonts", l.NivellHerenciaDescripcioFonts);
    for (size_t n = 0; n < l.Process.size(); ++n) {
        const ProcesLlinatge& p = l.Process[n];
        const std::string c = sec + ":PROCESS" + std::to_string(n + 1);
        s.Enter(c + "/nOrganismes", static_cast<long long>(p.Organisme.size()));
        for (size_t m = 0; m < p.Organisme.size(); ++m)
            MostraOrganisme(s, c + ":ORGANISME_" + std::to_string(m + 1), p.Organisme[m]);
        s.Text(c + "/history", p.history);
        s.Text(c + "/purpose", p.purpose);
        s.Valor(c + "/date", Dates(std::span<const IntervalDataHora>(&p.date, 1)));
        for (size_t t = 0; t < p.Tolerance.size(); ++t) {
            s.Valor(c + ":TOLERANCE/name" + std::to_string(t + 1), p.Tolerance[t].name);
            s.Real(c + ":TOLERANCE/value" + std::to_string(t + 1), p.Tolerance[t].value);
        }
        s.Nivell(c, p.NivellHerencia);
    }
}

void MostraRegistre(Sortida& s, const MetaDadesCapa& md)
{
    s.Valor("METADADES/FileIdentifier", md.FileIdentifier);
    s.Text("METADADES/BD_Documental", md.BD_Documental);
    s.Valor("METADADES/Id_BD_Documental", md.Id_BD_Documental);
    s.Valor("METADADES/hierarchyLevel", FormataCodiREL(DonaCodiAmbit(md.hierarchyLevel)));
    s.Valor("METADADES/hierarchyLevelName", NomsNivellsJerarquics[md.hierarchyLevelName].nom);
    if (md.DelegacioMetaDades) {
        s.Valor("DONA_METADADES/NomFitxer", md.DelegacioMetaDades->NomFitxer);
        s.Enter("DONA_METADADES/TipusDonaMetaDades", md.DelegacioMetaDades->TipusDonaMetaDades);
    }
    s.Valor("METADADES/parentIdentifierFile1", md.parentIdentifierFile);
    s.Valor("METADADES/FileIdentifierPare", md.FileIdentifierPare);
    const InfoMetaDades& info = md.InfoMD;
    std::string llista;
    for (const EntradaIdioma& e : info.language)
        llista += (llista.empty() ? "" : ",") + e.codi;
    s.Valor("METADADES/language", llista);
    std::string slots;
    for (const IdiomaMetaDades& i : info.MDIdiom)
        if (!i.codi.empty())
            slots += (slots.empty() ? "" : ",") + i.codi;
    s.Valor("METADADES/MDIdiom", slots);
    for (size_t i = 0; i < info.MDIdiom.size(); ++i)
        if (!info.MDIdiom[i].codi.empty())
            s.Valor("METADADES/NomIdioma#" + std::to_string(i), info.MDIdiom[i].nom);
    s.Enter("METADADES/IdiomaCatala", info.IdiomaCatala);
    s.Enter("METADADES/IdiomaCastella", info.IdiomaCastella);
    s.Enter("METADADES/IdiomaAngles", info.IdiomaAngles);
    s.Enter("METADADES/IdiomaAlternatiu", info.IdiomaAlternatiu);
    s.Enter("METADADES/IdiomaMostrar", info.IdiomaMostrar);
    s.Nivell("METADADES/MDIdiom", info.NivellHerenciaIdiomes);
    s.Valor("METADADES/dateStamp", Dates(std::span<const IntervalDataHora>(&info.dateStamp, 1)));
    s.Nivell("METADADES/dateStamp", info.NivellHerenciaDateStamp);
    s.Valor("METADADES/characterSet", DonaCodiJocCaractersFitxersText());
    for (size_t m = 0; m < info.Organismes.size(); ++m)
        MostraOrganisme(s, "METADADES:ORGANISME_" + std::to_string(m + 1), info.Organismes[m]);

    const IdentificacioCapa& id = md.Identificacio;
    for (size_t i = 0; i < id.DatasetTitle.size(); ++i)
        if (!id.DatasetTitle[i].empty())
            s.Valor("IDENTIFICATION/DatasetTitle#" + std::to_string(i), id.DatasetTitle[i]);
    for (size_t i = 0; i < id.AlternateTitle.size(); ++i)
        s.Valor("IDENTIFICATION/AlternateTitle" + std::to_string(i + 1), id.AlternateTitle[i].AlternateTitle);
    std::string categories;
    for (size_t i = 0; i < NOMBRE_CATEGORIES_TEMATIQUES; ++i)
        if (id.topicCategory.flag[i])
            categories += (categories.empty() ? "" : ",") + FormataCodiREL(CodisCategoriaTematica[i].codi);
    s.Valor("IDENTIFICATION/topicCategory", categories);
    s.Enter("IDENTIFICATION/n_keywords", static_cast<long long>(id.keywords.size()));

    const VisioGeneralCapa& v = md.VisioGeneral;
    s.Valor("OVERVIEW/objects", v.objects ? std::string(1, static_cast<char>(v.objects)) : std::string());
    MostraTextos(s, "OVERVIEW/summary", v.summary);
    s.Valor("OVERVIEW/CreationDate", Dates(std::span<const IntervalDataHora>(&v.CreationDate, 1)));
    s.Valor("OVERVIEW/ActualizationDate", Dates(v.ActualizationDate));
    s.Valor("OVERVIEW/ContentDate", Dates(v.ContentDate));
    s.Valor("OVERVIEW/ContentMaintenance", v.ContentMaintenance);

    const AspectesTecnicsCapa& t = md.AspectesTecnics;
    const std::string st = "OVERVIEW:ASPECTES_TECNICS";
    s.Enter(st + "/TipusFitxer", t.TipusFitxer);
    s.Real(st + "/MidaUsuari", t.MidaUsuari);
    MostraTextos(s, st + "/DescMidaUsuari", t.DescMidaUsuari);
    s.Text(st + "/UbicacioAlternativa", t.UbicacioAlternativa);
    s.Text(st + "/BaseAlternativa", t.BaseAlternativa);
    s.Enter(st + "/columns", t.columns);
    s.Enter(st + "/rows", t.rows);
    s.Real(st + "/CostatCellaX", t.CostatCellaX);
    s.Real(st + "/CostatCellaY", t.CostatCellaY);
    s.Real(st + "/ResolucioEscanneig_DPI", t.ResolucioEscanneig_DPI);
    s.Real(st + "/ResolucioEscanneig_Y_DPI", t.ResolucioEscanneig_Y_DPI);
    for (size_t i = 0; i < t.Ciclat.size(); ++i)
        s.Valor(st + "/Ciclat" + std::to_string(i + 1), t.Ciclat[i]);
    s.Valor(st + "/ArcSource", t.ArcSource);
    s.Enter(st + "/QualitatJPEG", t.QualitatJPEG);
    for (size_t i = 0; i < t.comment.size(); ++i)
        if (!t.comment[i].empty())
            s.Valor(st + "/comment#" + std::to_string(i), t.comment[i]);

    const SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    const std::string sh = "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL";
    static const char* const definicions[] = {"Cartographic", "Local", "Grafic-Orvalis"};
    s.Valor(sh + "/HorizontalSystemDefinition",
            h.HorizontalSystemDefinition < 3 ? definicions[h.HorizontalSystemDefinition] : "?");
    s.Valor(sh + "/HorizontalSystemIdentifier", h.HorizontalSystemIdentifier);
    s.Valor(sh + "/unitats", h.unitats);
    s.Valor(sh + "/unitatsY", h.unitatsY);
    s.Real(sh + "/FactorDistorsio", h.FactorDistorsio);
    s.Nivell(sh + "/HorizontalSystemDefinition", h.NivellHerenciaSistema);
    s.Real(sh + "/resolution", h.resolution);
    s.Real(sh + "/ResolutionY", h.ResolutionY);
    s.Valor(sh + "/ResolutionUnits", h.ResolutionUnits);
    s.Nivell(sh + "/resolution", h.NivellHerenciaResolucio);
    s.Enter(sh + "/EquivalentScaleDenominator", h.EquivalentScaleDenominator);
    s.Nivell(sh + "/EquivalentScaleDenominator", h.NivellHerenciaEscala);
    MostraArbre(s, sh + ":QUALITY", h.qualitat);
    s.Valor("SPATIAL_REFERENCE_SYSTEM:VERTICAL/unitats", md.SRVertical.unitats);
    s.Nivell("SPATIAL_REFERENCE_SYSTEM:VERTICAL/unitats", md.SRVertical.NivellHerencia);
    MostraArbre(s, "SPATIAL_REFERENCE_SYSTEM:VERTICAL:QUALITY", md.SRVertical.qualitat);

    const ExtensioCapa& e = md.Extensio;
    s.Real("EXTENT/MinX", e.Env.MinX);
    s.Real("EXTENT/MaxX", e.Env.MaxX);
    s.Real("EXTENT/MinY", e.Env.MinY);
    s.Real("EXTENT/MaxY", e.Env.MaxY);
    s.Nivell("EXTENT/MinX", e.NivellHerenciaEnv);
    s.Real("EXTENT/toler_env", e.toler_env);
    for (size_t i = 0; i < e.GeographicIdentifierCode.size(); ++i)
        if (!e.GeographicIdentifierCode[i].empty())
            s.Valor("EXTENT/GeographicIdentifierCode#" + std::to_string(i), e.GeographicIdentifierCode[i]);
    s.Valor("EXTENT/CentreEscenaNominal", e.CentreEscenaNominal);
    std::string punt;
    for (double x : e.CartographicPrincipalPointOfSymmetry)
        punt += (punt.empty() ? "" : ",") + ::Real(x);
    s.Valor("EXTENT/CartographicPrincipalPointOfSymmetry", punt);
    s.Real("EXTENT/MinXGlobal", e.EnvGlobal.MinX);
    s.Real("EXTENT/MaxXGlobal", e.EnvGlobal.MaxX);
    s.Real("EXTENT/MinYGlobal", e.EnvGlobal.MinY);
    s.Real("EXTENT/MaxYGlobal", e.EnvGlobal.MaxY);
    s.Enter("TipusRelacioTaula", md.TaulaAtributs.TipusRelacio);
    s.Enter("ATTRIBUTE_DATA/nBandes", static_cast<long long>(DonaBandesMetaDades(md).size()));
    MostraLlinatge(s, md.llinatge);
}

// Writes the file out of the INI cache and forgets it, so that the next read
// comes from the disk.
int DesaIOblida(const std::string& fitxer)
{
    EscriuCadenaINI(nullptr, nullptr, nullptr, fitxer);
    TreuFitxerDeCauINI(fitxer);
    return 0;
}

int Text(const std::vector<std::string>& a)
{
    if (a.size() != 5) {
        std::fputs(US, stderr);
        return 2;
    }
    const std::string rel = eina::NomFitxer(a[1]);
    const std::string seccio = Utf8ACp1252(a[2]), clau = Utf8ACp1252(a[3]);
    const std::string valor = Desescapa(Utf8ACp1252(a[4]));
    unsigned resultat = EscriuTextREL(seccio, clau, valor, rel);
    DesaIOblida(rel);
    ReiniciaCauINI();
    Sortida s;
    s.Text("valor", LlegeixTextREL(seccio, clau, rel));
    return s.Acaba(resultat);
}

int Arbre(const std::vector<std::string>& a)
{
    if (a.size() != 3 && a.size() != 4) {
        std::fputs(US, stderr);
        return 2;
    }
    const std::string rel = eina::NomFitxer(a[1]);
    RequereixREL(rel);
    const std::string seccio = Utf8ACp1252(a[2]);
    ArbreQualitat arbre;
    LlegeixArbreQualitat(arbre, seccio, rel);
    unsigned resultat = 0;
    if (a.size() == 4) {
        const std::string desti = eina::NomFitxer(a[3]);
        resultat = EscriuArbreQualitat(arbre, seccio, desti);
        DesaIOblida(desti);
    }
    Sortida s;
    MostraArbre(s, seccio, arbre);
    return s.Acaba(resultat);
}

int LlinatgeOrdre(const std::vector<std::string>& a, const std::string& idioma_defecte)
{
    std::vector<std::string> posicionals;
    IdiomesMetaDades idiomes{};
    idiomes[0].codi = idioma_defecte;
    unsigned flags = 0;
    for (size_t i = 1; i < a.size(); ++i) {
        if (a[i].rfind("--idiomes=", 0) == 0) {
            idiomes = {};
            std::string llista = a[i].substr(10);
            size_t slot = 0, inici = 0;
            for (;;) {
                const size_t fi = llista.find(',', inici);
                if (slot >= NOMBRE_IDIOMES_METADADES) {
                    throw eina::ErrorUs{"at most four languages: " + a[i]};
                }
                idiomes[slot++].codi = llista.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici);
                if (fi == std::string::npos)
                    break;
                inici = fi + 1;
            }
        } else if (a[i] == "--sufix") {
            flags |= SUFIX_PRIMER_IDIOMA;
        } else if (a[i].rfind("--", 0) == 0) {
            throw eina::ErrorUs{"unknown option: " + a[i]};
        } else {
            posicionals.push_back(a[i]);
        }
    }
    if (posicionals.empty() || posicionals.size() > 2) {
        std::fputs(US, stderr);
        return 2;
    }
    const std::string rel = eina::NomFitxer(posicionals[0]);
    RequereixREL(rel);
    Llinatge llinatge;
    LlegeixLlinatge(llinatge, rel, idiomes, flags);
    unsigned resultat = 0;
    if (posicionals.size() == 2) {
        const std::string desti = eina::NomFitxer(posicionals[1]);
        resultat = EscriuLlinatge(llinatge, desti, idiomes, flags);
        DesaIOblida(desti);
    }
    Sortida s;
    MostraLlinatge(s, llinatge);
    return s.Acaba(resultat);
}

int Idioma(const std::vector<std::string>& a)
{
    if (a.size() != 2) {
        std::fputs(US, stderr);
        return 2;
    }
    std::string codi = Utf8ACp1252(a[1]);
    NormalitzaCodiIdioma(codi);
    bool a_la_taula = false;
    if (CarregaTaulaIdiomes() == 0) {
        const TaulaDBFSencera& t = *DonaTaulaIdiomes();
        // A cell's text ends at its first NUL, as the C reader saw it.
        for (size_t i = 0; i < DonaNombreRegistresTaulaDBFSencera(t); ++i)
            a_la_taula = a_la_taula || IgualsSenseMajusculesASCII(DonaCellaTaulaDBFSencera(t, i, 0).c_str(), codi);
    }
    Sortida s;
    s.Valor("codi", codi);
    s.Enter("taula", a_la_taula ? 1 : 0);
    return s.Acaba(0);
}

int Registre()
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    if (!md) {
        std::printf("resultat=0x1\n");
        return 1;
    }
    Sortida s;
    MostraRegistre(s, *md);
    return s.Acaba(0);
}

// Options --llegeix=N and --escriu=N (decimal or 0x hexadecimal) out of the
// arguments; the others stay.
struct OpcionsCapa {
    unsigned llegeix = LLEGEIX_MD_SENSE_TAULA;
    unsigned escriu = ESCRIU_MD_SENSE_TAULA | ESCRIU_MD_SECCIONS | ESCRIU_MD_MANTE_DATES | ESCRIU_MD_SENSE_PREGUNTA_BANDES;
    bool llegeix_donat = false, escriu_donat = false;
    std::optional<unsigned> flags;  // of DuplicaMetaDades
    std::vector<std::string> posicionals;
};

unsigned Opcio(const std::string& text)
{
    errno = 0;
    char* fi = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &fi, 0);
    if (text.empty() || *fi != '\0' || errno == ERANGE || v > 0xFFFFFFFFull || text[0] == '-')
        throw eina::ErrorUs{"not a valid option value: " + text};
    return static_cast<unsigned>(v);
}

OpcionsCapa LlegeixOpcionsCapa(const std::vector<std::string>& a, bool amb_escriu, bool amb_flags = false)
{
    OpcionsCapa o;
    for (size_t i = 1; i < a.size(); ++i) {
        if (amb_flags && a[i].rfind("--flags=", 0) == 0)
            o.flags = Opcio(a[i].substr(8));
        else if (a[i].rfind("--llegeix=", 0) == 0)
            o.llegeix = Opcio(a[i].substr(10)), o.llegeix_donat = true;
        else if (amb_escriu && a[i].rfind("--escriu=", 0) == 0)
            o.escriu = Opcio(a[i].substr(9)), o.escriu_donat = true;
        else if (a[i].rfind("--", 0) == 0)
            throw eina::ErrorUs{"unknown option: " + a[i]};
        else
            o.posicionals.push_back(a[i]);
    }
    return o;
}

bool EsRegistreUsable(const std::unique_ptr<MetaDadesCapa>& md, int32_t bits)
{
    return md && !(bits & (MD_ERROR_INTERN | MD_NO_LLEGIDA));
}

// A layer whose record could not be read is refused: no answer on standard
// output; on standard error the REL looked for when its description is
// missing, else the library's words, naming the layer first.
int RefusaCapa(const std::string& nom, int32_t bits)
{
    if (const std::optional<std::string> rel = DescripcioAbsent(nom)) {
        MissatgesAErrors::RefusaFitxerAmbMotiu(*rel, TextSenseDescripcio(*rel));
        return 1;
    }
    MissatgesAErrors::RefusaFitxer(
        nom, FormataCadena("metadades: no metadata record could be read (0x%X)", static_cast<unsigned>(bits)));
    return 1;
}

int Bolca(const std::vector<std::string>& a)
{
    const OpcionsCapa o = LlegeixOpcionsCapa(a, false);
    if (o.posicionals.size() != 1)
        throw eina::ErrorUs{"bolca takes one layer"};
    std::unique_ptr<MetaDadesCapa> md;
    const std::string nom = eina::NomFitxer(o.posicionals[0]);
    const int32_t bits = LlegeixMetaDades(nom, md, nullptr, o.llegeix);
    if (!EsRegistreUsable(md, bits))
        return RefusaCapa(nom, bits);
    Sortida s;
    MostraRegistre(s, *md);
    s.Acaba(static_cast<unsigned>(bits));
    return 0;
}

// 1 when the layer is a raster by its REL's kind letter.
bool EsCapaRaster(const std::string& nom)
{
    std::string sufix;
    if (IgualsSenseMajuscules(DonaExtensio(nom), "rel"))
        sufix = DonaSufixRELDeNomREL(nom, 0).value_or("");
    else
        DonaNomRELDeFitxer(nom, &sufix, 0);
    return DonaLletraObjectesDeSufixREL(sufix) == 'I';
}

// Reads one layer and writes it for the destination: the writer's bits, or
// the reader's when it gave no usable record. A raster's bands are its data,
// not an optional table: unless the options are given, they are read and
// written; either way they name the destination's files before writing, so
// the copy never writes beside its source.
int32_t CopiaCapa(const std::string& font, const std::string& desti, const OpcionsCapa& o, bool& llegida)
{
    const bool raster = (!o.llegeix_donat || !o.escriu_donat) && EsCapaRaster(font);
    unsigned llegeix = o.llegeix, escriu = o.escriu;
    if (raster && !o.llegeix_donat)
        llegeix &= ~LLEGEIX_MD_SENSE_TAULA;
    if (raster && !o.escriu_donat)
        escriu &= ~ESCRIU_MD_SENSE_TAULA;
    std::unique_ptr<MetaDadesCapa> md;
    const int32_t bits = LlegeixMetaDades(font, md, nullptr, llegeix);
    llegida = EsRegistreUsable(md, bits);
    if (!llegida)
        return bits;
    if (PosaFitxersBandesACopia(*md, desti, font, escriu) != 0)
        return ESCRIU_MD_ERROR_INTERN;
    return EscriuMetaDades(desti, *md, nullptr, nullptr, escriu);
}

// What the metadata writer writes for DEST: the REL (and DEST's name, which
// the copy's bands take), and the old documentation when it is asked for.
std::vector<std::string> FitxersEscritsCopia(const std::string& desti, unsigned escriu)
{
    std::vector<std::string> fitxers = eina::FitxersEscritsCapa(desti);
    if (escriu & ESCRIU_MD_DOCUMENTACIO) {
        const std::string documentacio = DonaExtensioDocumentacio(DonaExtensio(desti));
        if (!documentacio.empty())
            fitxers.push_back(TreuExtensio(desti) + documentacio);
    }
    return fitxers;
}

int Copia(const std::vector<std::string>& a)
{
    const OpcionsCapa o = LlegeixOpcionsCapa(a, true);
    if (o.posicionals.size() != 2)
        throw eina::ErrorUs{"copia takes a source and a destination"};
    const std::string nom_font = eina::NomFitxer(o.posicionals[0]), nom_desti = eina::NomFitxer(o.posicionals[1]);
    const std::filesystem::path font = o.posicionals[0], desti = o.posicionals[1];
    // A layer, or a folder of them, copied onto itself would rewrite what it
    // reads; a layer's REL written over the source's files (a GIF beside
    // capa.img shares its capaI.rel) would leave the source undescribed.
    eina::RefusaSortidaQueEsEntrada(nom_desti, {nom_font});
    std::error_code ec;
    if (!std::filesystem::is_directory(font, ec)) {
        eina::RefusaGrupsSortidaEntrada({FitxersEscritsCopia(nom_desti, o.escriu)}, {eina::FitxersDeCapa(nom_font)});
        bool llegida = false;
        const int32_t bits = CopiaCapa(nom_font, nom_desti, o, llegida);
        if (!llegida)
            return RefusaCapa(nom_font, bits);
        std::printf("resultat=0x%X\n", static_cast<unsigned>(bits));
        return bits == 0 ? 0 : 1;
    }
    if (!std::filesystem::is_directory(desti, ec)) {
        throw eina::ErrorUs{"not a folder: " + desti.string()};
    }
    std::vector<std::string> noms;
    for (const auto& entrada : std::filesystem::directory_iterator(font, ec)) {
        const std::string nom = entrada.path().filename().string();
        if (entrada.is_regular_file(ec) && nom.size() > 4 && IgualsSenseMajuscules(nom.substr(nom.size() - 4), ".rel"))
            noms.push_back(nom);
    }
    std::sort(noms.begin(), noms.end());
    unsigned resultat = 0;
    bool totes = true;
    const auto inici = std::chrono::steady_clock::now();
    {
        // Every copy durable at once, as the command ends; the reference
        // tables looked for once.
        LotReemplacaments lot;
        LotMetaDades lot_md;
        for (const std::string& nom : noms) {
            bool llegida = false;
            resultat |= static_cast<unsigned>(CopiaCapa(NomLinuxAPrograma((font / nom).string()),
                                                        NomLinuxAPrograma((desti / nom).string()), o, llegida));
            totes = totes && llegida;
        }
        BuidaCauINI();
        if (lot.Tanca() != 0) {
            resultat |= ESCRIU_MD_ERROR_ESCRIPTURA;
            for (const std::string& fallit : lot.Fallits())
                std::fprintf(stderr, "metadades: not written: %s\n", EscapaControlsTerminalUtf8(fallit, "").c_str());
        }
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inici);
    std::printf("capes=%zu\nms=%lld\nresultat=0x%X\n", noms.size(), static_cast<long long>(ms.count()), resultat);
    return totes && resultat == 0 ? 0 : 1;
}

int Duplica(const std::vector<std::string>& a)
{
    const OpcionsCapa o = LlegeixOpcionsCapa(a, true, true);
    if (o.posicionals.size() != 2 || !o.flags)
        throw eina::ErrorUs{"duplica takes a source, a destination and --flags=N"};
    std::unique_ptr<MetaDadesCapa> md;
    const std::string font = eina::NomFitxer(o.posicionals[0]);
    eina::RefusaGrupsSortidaEntrada({FitxersEscritsCopia(eina::NomFitxer(o.posicionals[1]), o.escriu)},
                                    {eina::FitxersDeCapa(font)});
    int32_t bits = LlegeixMetaDades(font, md, nullptr, o.llegeix);
    if (!EsRegistreUsable(md, bits))
        return RefusaCapa(font, bits);
    std::unique_ptr<MetaDadesCapa> copia = DuplicaMetaDades(*md, *o.flags);
    bits = copia ? EscriuMetaDades(eina::NomFitxer(o.posicionals[1]), *copia, nullptr, nullptr, o.escriu)
                 : ESCRIU_MD_SENSE_MEMORIA;
    std::printf("resultat=0x%X\n", static_cast<unsigned>(bits));
    return copia && bits == 0 ? 0 : 1;
}

int Compara(const std::vector<std::string>& a)
{
    const OpcionsCapa o = LlegeixOpcionsCapa(a, false);
    if (o.posicionals.size() != 2)
        throw eina::ErrorUs{"compara takes two layers"};
    std::unique_ptr<MetaDadesCapa> x, y;
    const std::string a_nom = eina::NomFitxer(o.posicionals[0]), b_nom = eina::NomFitxer(o.posicionals[1]);
    const int32_t bx = LlegeixMetaDades(a_nom, x, nullptr, o.llegeix);
    if (!EsRegistreUsable(x, bx))
        return RefusaCapa(a_nom, bx);
    const int32_t by = LlegeixMetaDades(b_nom, y, nullptr, o.llegeix);
    if (!EsRegistreUsable(y, by))
        return RefusaCapa(b_nom, by);
    std::string diferencia;
    if (ComparaMetaDades(x.get(), y.get(), 1, &diferencia) == 0) {
        std::printf("iguals\n");
        return 0;
    }
    std::printf("%s\n", Escapa(diferencia).c_str());
    return 1;
}

// --- World files and category tables ---------------------------------------------
//
//   metadades mon IMAGE COLUMNS ROWS
//       the envelope and cell sizes of the image from its world file:
//       MinX=, MaxX=, MinY=, MaxY=, CostatX=, CostatY=, then fitxer= the
//       world file read, or resultat=null
//   metadades mon-escriu IMAGE MINX MAXY CELLX CELLY [EXT]
//       writes the world file -> fitxer=, or nothing and why (exit 1)
//   metadades categories BANDFILE DESCRIPTION [TEXT...]
//       writes the category table of the texts (value 0, 1, ...; any byte
//       may be given as \xHH) beside the band file -> fitxer= the DBF

bool LlegeixEnterArgument(const std::string& text, int32_t& valor)
{
    char* fi = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &fi, 10);
    if (text.empty() || *fi || errno || v < 0 || v > INT32_MAX)
        return false;
    valor = static_cast<int32_t>(v);
    return true;
}

int Mon(const std::vector<std::string>& a)
{
    int32_t columnes = 0, files = 0;
    if (!LlegeixEnterArgument(a[2], columnes) || !LlegeixEnterArgument(a[3], files))
        throw eina::ErrorUs{"COLUMNS and ROWS are whole numbers"};
    double minx = 0, maxx = 0, miny = 0, maxy = 0, cx = 0, cy = 0;
    const std::optional<std::string> fitxer =
        LlegeixFitxerMon_TFW(eina::NomFitxer(a[1]), columnes, files, minx, maxx, miny, maxy, cx, &cy);
    Linia("MinX", Real(minx));
    Linia("MaxX", Real(maxx));
    Linia("MinY", Real(miny));
    Linia("MaxY", Real(maxy));
    Linia("CostatX", Real(cx));
    Linia("CostatY", Real(cy));
    if (!fitxer) {
        std::printf("resultat=null\n");
        return 1;
    }
    LiniaFitxer("fitxer", *fitxer);
    return 0;
}

int MonEscriu(const std::vector<std::string>& a)
{
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (!LlegeixRealFinit(a[static_cast<size_t>(i) + 2], v[i]))
            throw eina::ErrorUs{"MINX, MAXY, CELLX and CELLY are numbers"};
    const std::optional<std::string> extensio = a.size() > 6 ? std::optional<std::string>(a[6]) : std::nullopt;
    // What the library refuses without a word, told with its reason.
    const std::string imatge = eina::NomFitxer(a[1]);
    const std::string tipus = DonaExtensio(imatge);
    if (!extensio && !IgualsSenseMajuscules(tipus, "tif") && !IgualsSenseMajuscules(tipus, "jpg")) {
        MissatgesAErrors::RefusaFitxerAmbMotiu(imatge, FormataStb(msg::Extensio_fitxer_mon_desconeguda_s,
                                                                  DonaNomSenseAdreca(imatge).c_str()));
        return 1;
    }
    if (!(v[2] > 0 && v[3] > 0)) {
        MissatgesAErrors::RefusaFitxerAmbMotiu(imatge, stb(0, msg::Costats_cella_fitxer_mon_positius));
        return 1;
    }
    const std::optional<std::string> fitxer = EscriuFitxerMon_TFW(imatge, extensio, v[0], v[1], v[2], v[3]);
    if (!fitxer) {
        MissatgesAErrors::RefusaFitxer(eina::NomFitxer(a[1]), "metadades: no world file could be written for it");
        return 1;
    }
    LiniaFitxer("fitxer", *fitxer);
    return 0;
}

int Categories(const std::vector<std::string>& a)
{
    VectorTextos textos;
    for (size_t i = 3; i < a.size(); ++i)
        textos.emplace_back(Desescapa(Utf8ACp1252(a[i])));
    BD4 taula;
    if (CreaTaulaCategories(taula, eina::NomFitxer(a[1]), Desescapa(Utf8ACp1252(a[2])), &textos, textos.size(),
                            nullptr, false, 0, 0, true, nullptr, nullptr) != 0)
        return 1;
    LiniaFitxer("fitxer", DonaNomFitxerDBFDeBD4(taula));
    return 0;
}

// The commands of this block: true when a[0] is one of them (codi set).
bool OrdreMonOCategories(const std::vector<std::string>& a, int& codi)
{
    const bool mon = a[0] == "mon";
    const bool escriu = a[0] == "mon-escriu";
    if (!mon && !escriu && a[0] != "categories")
        return false;
    eina::ComprovaNombreArguments(a, mon ? 4 : escriu ? 6 : 3, mon ? 4 : escriu ? 7 : SIZE_MAX);
    codi = mon ? Mon(a) : escriu ? MonEscriu(a) : Categories(a);
    return true;
}

// --- Map series: the series of a multiseries, a layer against its tables ---

int Series(const std::string& multiserie)
{
    const std::string nom = eina::NomFitxer(multiserie);
    std::unique_ptr<SeriesMultiserie> llista = LlegeixSeriesDeMultiserie(nom);
    if (!llista) {
        MissatgesAErrors::RefusaFitxer(nom, ComprovaAccesFitxer(nom, 0) != 0
                                                ? FormataStb(msg::No_puc_obrir_s, nom.c_str())
                                                : "metadades: no series of a multiseries in " + nom);
        return 1;
    }
    for (const SerieMultiserie& s : llista->series) {
        Linia("IdSerie", s.IdSerie);
        std::printf("FITXER=%s\n", EscapaUtf8(NomProgramaALinux(s.FITXER)).c_str());
    }
    return 0;
}

int ComprovaMultiserie(const std::string& capa)
{
    std::string informe;
    const std::string nom = eina::NomFitxer(capa);
    RequereixDescripcio(nom);
    const uint32_t bits = ComprovaTaulesMultiserie(nom, false, &informe);
    std::printf("resultat=0x%X\n", static_cast<unsigned>(bits));
    size_t inici = 0;
    while (inici < informe.size()) {
        size_t fi = informe.find("\r\n", inici);
        if (fi == std::string::npos)
            fi = informe.size();
        std::printf("%s\n", Escapa(informe.substr(inici, fi - inici)).c_str());
        inici = fi + 2;
    }
    return bits == 0 ? 0 : 1;
}

int Principal(int argc, char** argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty())
        throw eina::ErrorUs{""};
    // The library's messages on standard error, never a box waiting at the terminal.
    MissatgesAErrors missatges;
    ObreCataleg();
    // The common options, anywhere on the line.
    std::vector<std::string> b;
    std::string idioma = "eng";
    for (const std::string& x : a) {
        if (x.rfind("--par=", 0) == 0) {
            const std::string par = eina::NomFitxerLlegible(x.substr(6));
            CamiFitxerParametres = par;
            PosaJocsCaracPerDefecte(LlegeixCadenaINI("Orvalis", "JocCaracTXTPerDefecte", "1252", 11, par),
                                    LlegeixCadenaINI("Orvalis", "JocCaracDBFPerDefecte", "850", 11, par));
        } else if (x.rfind("--idioma=", 0) == 0) {
            idioma = x.substr(9);
            const int i = idioma == "cat" ? IDIOMA_CATALA : idioma == "spa" ? IDIOMA_CASTELLA
                          : idioma == "eng"                    ? IDIOMA_ANGLES
                                                               : -1;
            if (i < 0) {
                throw eina::ErrorUs{"unknown language: " + x};
            }
            CanviaIdiomaStb(i);
        } else {
            b.push_back(x);
        }
    }
    if (b.empty()) {
        std::fputs(US, stderr);
        return 2;
    }
    // An option no command knows is named, never taken for an argument (a
    // text beginning with "--" is given as \x2D-... where \xHH is read).
    for (const std::string& x : b)
        if (x.rfind("--", 0) == 0 && x.rfind("--llegeix=", 0) != 0 && x.rfind("--escriu=", 0) != 0 &&
            x.rfind("--flags=", 0) != 0 && x.rfind("--n=", 0) != 0 && x.rfind("--idiomes=", 0) != 0 && x != "--sufix")
            throw eina::ErrorUs{"unknown option: " + x};
    int codi;
    if (b[0] == "text")
        codi = Text(b);
    else if (b[0] == "arbre")
        codi = Arbre(b);
    else if (b[0] == "llinatge")
        codi = LlinatgeOrdre(b, idioma);
    else if (b[0] == "idioma")
        codi = Idioma(b);
    else if (b[0] == "registre" && (eina::ComprovaNombreArguments(b, 1, 1), true))
        codi = Registre();
    else if (b[0] == "bolca")
        codi = Bolca(b);
    else if (b[0] == "copia")
        codi = Copia(b);
    else if (b[0] == "duplica")
        codi = Duplica(b);
    else if (b[0] == "compara")
        codi = Compara(b);
    else if (b[0] == "series" && (eina::ComprovaNombreArguments(b, 2, 2), true))
        codi = Series(b[1]);
    else if (b[0] == "comprova" && (eina::ComprovaNombreArguments(b, 2, 2), true))
        codi = ComprovaMultiserie(b[1]);
    else if (b[0] == "doc" && (eina::ComprovaNombreArguments(b, 2, 2), true))
        codi = Doc(b[1]);
    else if (b[0] == "doc-copia" && (eina::ComprovaNombreArguments(b, 3, 3), true))
        codi = DocCopia(b[1], b[2]);
    else if (b[0] == "doc-clau")
        codi = DocClau(b);
    else if (!OrdreMonOCategories(b, codi))
        throw eina::OrdreDesconeguda(b[0]);
    missatges.Escriu();
    BuidaCauINI();
    return codi;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("metadades", US, argc, argv, [&] { return Principal(argc, argv); });
}
