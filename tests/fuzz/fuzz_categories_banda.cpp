// Category tables linked to a band, on any table bytes: the list read has
// its count within its slots and nothing past it; written as the band's
// category table and read back, then written and read once more, it comes
// back the same (the first writing cuts and pads what the table holds, the
// second changes nothing).
#include <memory>

#include "dbf/bandes.h"
#include "dbf/bd4.h"
#include "dbf/f_dbf.h"
#include "docrel/categories_banda.h"
#include "docrel/metadata.h"
#include "fuzz_comu.h"

namespace {

struct Llista {
    VectorTextos textos;
    size_t n = 0;
};

// The categories of a band whose category table is the DBF given: none when
// the table does not open or the list is refused.
std::optional<Llista> LlegeixCategories(const std::string& dbf, const std::string& banda)
{
    TaulaDBF t = ObreTaulaDBF(dbf);
    if (!t)
        return std::nullopt;
    std::unique_ptr<MetaDadesCapa> md =
        CreaMetaDadesRaster(1, std::nullopt, std::nullopt, 1, banda, 4, 4, true, 1, std::nullopt);
    VX_COMPROVA(md, "no layer");
    BD4 bd;
    IniciaBD4(bd, BD4_DBF, std::move(t), 5);
    if (AfegeixJoinCampBD4(bd, 0, nullptr, 0, &DonaConjuntBandes(*md)->Bandes[0]) != 0)
        return std::nullopt;
    Llista l;
    if (CreaLlistaCategoriesBanda(&l.textos, &l.n, nullptr, "; ", *md, 0, nullptr) != 0)
        return std::nullopt;
    VX_COMPROVA(l.n <= l.textos.size(), std::to_string(l.n) + " of " + std::to_string(l.textos.size()));
    VX_COMPROVA(l.n <= MAX_VALOR_CATEGORIA + 1, std::to_string(l.n));
    for (size_t i = l.n; i < l.textos.size(); ++i)
        VX_COMPROVA(!l.textos[i], "a category past the count");
    return l;
}

// The list written as the category table of a band in the folder, read back.
Llista EscriuILlegeix(const Llista& l, const std::string& carpeta)
{
    const std::string banda = "c:\\" + carpeta + "\\banda.img";
    BD4 bd;
    VX_COMPROVA(CreaTaulaCategories(bd, banda, "", &l.textos, l.n, nullptr, false, 0, 0, true, nullptr, nullptr) == 0,
                "a list read is not written");
    std::optional<Llista> llegida = LlegeixCategories("c:\\" + carpeta + "\\banda.dbf", banda);
    VX_COMPROVA(llegida, "written, not read back");
    return std::move(*llegida);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const std::filesystem::path c = fuzz::Arrel() / "drive_c";
    std::error_code ec;
    for (const char* carpeta : {"w1", "w2"}) {
        std::filesystem::remove_all(c / carpeta, ec);
        std::filesystem::create_directories(c / carpeta);
    }
    fuzz::EscriuFitxer(c / "d" / "cat.dbf", fuzz::Text(dades, mida));
    const std::optional<Llista> llista = LlegeixCategories("c:\\d\\cat.dbf", "c:\\d\\banda.img");
    // A list of no category writes no table that a band can link.
    if (!llista || llista->n == 0)
        return 0;
    const Llista primera = EscriuILlegeix(*llista, "w1");
    if (primera.n == 0)
        return 0;
    const Llista segona = EscriuILlegeix(primera, "w2");
    VX_COMPROVA(segona.n == primera.n, std::to_string(segona.n) + " for " + std::to_string(primera.n));
    for (size_t i = 0; i < primera.n; ++i)
        VX_COMPROVA(segona.textos[i] == primera.textos[i], "category " + std::to_string(i));
    return 0;
}
