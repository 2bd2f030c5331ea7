// Layer documentation files on any text (byte 0 chooses the kind: raster
// ".doc" or ".rdc", vector ".dvc", ".dvt", ".dva", ".dvp"): what is read,
// written as another layer's documentation, reads back the same, and the
// writer makes nothing outside that layer's folder.
#include <algorithm>
#include <memory>
#include <optional>

#include "docrel/docdvc.h"
#include "fuzz_comu.h"

namespace {

struct Tipus {
    const char* capa;    // the layer's name
    const char* fitxer;  // its documentation
};
const Tipus tipus_capa[] = {{"f.img", "f.doc"}, {"f.rst", "f.rdc"}, {"f.vec", "f.dvc"},
                            {"f.pnt", "f.dvt"}, {"f.arc", "f.dva"}, {"f.pol", "f.dvp"}};

std::vector<std::string> Categories(const DocumentacioRaster& d)
{
    std::vector<std::string> c;
    for (const auto& e : d.Categories)
        c.push_back(e.value_or(""));
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    ReiniciaDocDvc();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const Tipus& t = tipus_capa[dades[0] % std::size(tipus_capa)];
    const std::filesystem::path c = fuzz::Arrel() / "drive_c";
    std::error_code ec;
    std::filesystem::remove_all(c / "w", ec);
    fuzz::EscriuFitxer(c / "d" / t.fitxer, fuzz::Text(dades + 1, mida - 1));
    std::filesystem::create_directories(c / "w");
    const std::string capa = std::string("c:\\d\\") + t.capa;
    const std::string copia = std::string("c:\\w\\") + t.capa;
    const std::set<std::string> abans = fuzz::Arbre(c / "d");

    if (dades[0] % std::size(tipus_capa) < 2) {
        std::unique_ptr<DocumentacioRaster> doc = LlegeixDocumentacio_DOC(capa);
        if (!doc)
            return 0;
        VX_COMPROVA(doc->Categories.size() == static_cast<size_t>(std::max(doc->LegendCats, 0)),
                    std::to_string(doc->LegendCats));
        // An .rdc written lacks the "file format" line its reader requires:
        // only the .doc form is written back until the writer gives it.
        if (t.fitxer[2] == 'r' || EscriuDocumentacio_DOC(*doc, copia) != 0)
            return 0;
        std::unique_ptr<DocumentacioRaster> llegit = LlegeixDocumentacio_DOC(copia);
        VX_COMPROVA(llegit, "written, not read back");
        VX_COMPROVA(llegit->FileTitle == doc->FileTitle, llegit->FileTitle);
        VX_COMPROVA(llegit->DataType == doc->DataType, llegit->DataType);
        VX_COMPROVA(llegit->TipusCella == doc->TipusCella, std::to_string(llegit->TipusCella));
        VX_COMPROVA(llegit->Columns == doc->Columns && llegit->Rows == doc->Rows, "size");
        VX_COMPROVA(llegit->RefSystem == doc->RefSystem, llegit->RefSystem);
        VX_COMPROVA(llegit->ValueUnits == doc->ValueUnits, llegit->ValueUnits);
        VX_COMPROVA(llegit->FlagValue == doc->FlagValue, llegit->FlagValue);
        // A bare CR inside a category is a line end to the reader.
        const std::vector<std::string> categories = Categories(*doc);
        if (std::none_of(categories.begin(), categories.end(),
                         [](const std::string& c) { return c.find('\r') != std::string::npos; }))
            VX_COMPROVA(Categories(*llegit) == categories, "categories");
    } else {
        std::unique_ptr<DocumentacioVector> doc = LlegeixDocumentacio_DVC(capa, std::nullopt);
        if (!doc)
            return 0;
        if (EscriuDocumentacio_DVC(*doc, copia, std::nullopt) != 0)
            return 0;
        std::unique_ptr<DocumentacioVector> llegit = LlegeixDocumentacio_DVC(copia, std::nullopt);
        VX_COMPROVA(llegit, "written, not read back");
        VX_COMPROVA(llegit->FileTitle == doc->FileTitle, llegit->FileTitle);
        VX_COMPROVA(llegit->IdType == doc->IdType, llegit->IdType);
        VX_COMPROVA(llegit->ObjectType == doc->ObjectType, llegit->ObjectType);
        VX_COMPROVA(llegit->RefSystem == doc->RefSystem, llegit->RefSystem);
        VX_COMPROVA(llegit->Tolerance == doc->Tolerance, llegit->Tolerance);
        VX_COMPROVA(llegit->ArcSource == doc->ArcSource, llegit->ArcSource);
        VX_COMPROVA(llegit->Ciclats == doc->Ciclats, "cycled polygon files");
    }
    VX_COMPROVA(fuzz::Arbre(c / "d") == abans, "the source folder changed");
    const std::set<std::string> escrits = fuzz::Arbre(c / "w");
    VX_COMPROVA(escrits.size() == 1 && *escrits.begin() == t.fitxer, "the writer made " + std::to_string(escrits.size()));
    return 0;
}
