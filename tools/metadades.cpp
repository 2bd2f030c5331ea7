// metadades: the old documentation files of layers from the command line.
//
//   metadades doc FILE
//       the record read, a line each: "key=value" for every documentation
//       key of the file's kind, "category/N=", "Ciclat/N=", "comments=";
//       or "resultat=null"
//   metadades doc-copia SOURCE DEST
//       reads SOURCE and writes it as DEST's documentation -> resultat=N
//   metadades doc-clau LAYER EXT KEY [VALUE] [--n=K]
//       the K-th (default 1) line of key KEY in the file LAYER followed by EXT:
//       without VALUE -> valor=... and resultat=N; with VALUE the line is
//       rewritten -> resultat=N
//
// FILE, SOURCE, DEST and LAYER are Linux paths; the kind of a documentation
// comes from its extension (img, doc, rdc, rst: raster; vec, dvc, pnt, dvt,
// arc, dva, nod, dvn, pol, dvp: vector; none: raster when NAME.doc exists).
// Texts are printed in UTF-8 with bytes below 0x20, 0x7F and the backslash
// as \xHH; reals as "%.15g". Messages come from the general catalogue in
// English. Exit 0 with the answer, 1 when the library reported a failure, 2
// on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docrel/docdvc.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "plataforma/noms.h"
#include "sense_memoria_eina.h"

namespace {

const char* const US =
    "usage: metadades doc FILE\n"
    "       metadades doc-copia SOURCE DEST\n"
    "       metadades doc-clau LAYER EXT KEY [VALUE] [--n=K]\n";

void ObreCataleg()
{
    std::error_code ec;
    const std::filesystem::path programa = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    if (IniciaStb(NomLinuxAPrograma(programa.string()), SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA) == 0)
        CanviaIdiomaStb(IDIOMA_ANGLES);
}

std::string Escapa(const std::string& text)
{
    std::string resultat;
    for (unsigned char c : Cp1252AUtf8(text)) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            resultat += hex;
        } else
            resultat += static_cast<char>(c);
    }
    return resultat;
}

void Linia(const std::string& clau, const std::string& valor)
{
    std::printf("%s=%s\n", clau.c_str(), Escapa(valor).c_str());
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

int Doc(const std::string& fitxer)
{
    const std::string nom = NomLinuxAPrograma(fitxer);
    if (EsRaster(nom)) {
        auto d = LlegeixDocumentacio_DOC(nom);
        if (!d) {
            std::printf("resultat=null\n");
            return 1;
        }
        MostraRaster(*d);
        return 0;
    }
    auto d = LlegeixDocumentacio_DVC(nom, std::nullopt);
    if (!d) {
        std::printf("resultat=null\n");
        return 1;
    }
    MostraVector(*d, ExtensioVector(nom));
    return 0;
}

int DocCopia(const std::string& font, const std::string& desti)
{
    const std::string nom_font = NomLinuxAPrograma(font);
    const std::string nom_desti = NomLinuxAPrograma(desti);
    int resultat;
    if (EsRaster(nom_font)) {
        auto d = LlegeixDocumentacio_DOC(nom_font);
        if (!d) {
            std::printf("resultat=null\n");
            return 1;
        }
        resultat = EscriuDocumentacio_DOC(*d, nom_desti);
    } else {
        auto d = LlegeixDocumentacio_DVC(nom_font, std::nullopt);
        if (!d) {
            std::printf("resultat=null\n");
            return 1;
        }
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
                std::fprintf(stderr, "metadades: not a valid occurrence: %s\n", a[i].c_str());
                return 2;
            }
        } else
            posicionals.push_back(a[i]);
    }
    if (posicionals.size() != 3 && posicionals.size() != 4) {
        std::fputs(US, stderr);
        return 2;
    }
    const std::string capa = NomLinuxAPrograma(posicionals[0]);
    const std::string extensio = Utf8ACp1252(posicionals[1]);
    const std::string clau = Utf8ACp1252(posicionals[2]);
    const uint16_t n = static_cast<uint16_t>(ocurrencia);
    if (posicionals.size() == 3) {
        std::string valor;
        const int resultat = LlegeixValorClauDocumentacio(capa, extensio, clau, valor, "", n);
        if (resultat != 1)
            Linia("valor", valor);
        std::printf("resultat=%d\n", resultat);
        return resultat == 1 ? 1 : 0;
    }
    const int resultat = CanviaValorClauDocumentacio(capa, extensio, clau, Utf8ACp1252(posicionals[3]), n);
    std::printf("resultat=%d\n", resultat);
    return resultat == 0 ? 0 : 1;
}

int Principal(int argc, char** argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) {
        std::fputs(US, stderr);
        return 2;
    }
    ObreCataleg();
    int codi;
    if (a[0] == "doc" && a.size() == 2)
        codi = Doc(a[1]);
    else if (a[0] == "doc-copia" && a.size() == 3)
        codi = DocCopia(a[1], a[2]);
    else if (a[0] == "doc-clau")
        codi = DocClau(a);
    else {
        std::fputs(US, stderr);
        return 2;
    }
    BuidaCauINI();
    return codi;
}

}  // namespace

int main(int argc, char** argv)
{
    return ExecutaEina("metadades", [&] { return Principal(argc, argv); });
}
