// Keywords and topic categories of a REL on any text, with a user's
// thesaurus on any bytes (the REL's length in 16 bits, the REL, then
// u_kw.dbf) beside the suite's: the keywords read, written into another REL
// and read back, are the same, and a second writing changes no key (it may
// move one); the
// topic categories given back as codes read back the same; reading writes
// nothing.
#include <algorithm>

#include "docrel/idiomes_md.h"
#include "docrel/metadata.h"
#include "docrel/paraules_clau.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const std::vector<ParaulaClau>& k)
{
    std::string t;
    for (const ParaulaClau& p : k) {
        t += "{";
        for (const std::string& s : p.keyword)
            t += s + "|";
        t += std::to_string(p.keyword_type) + "|" + std::to_string(p.OrigenTesaure) + "|" +
             std::to_string(p.keyword_id) + "}";
    }
    return t;
}

// The lines of a text, sorted: a key written again may change its place.
std::vector<std::string> Linies(const std::string& text)
{
    std::vector<std::string> l = DivideixLiniesText(text);
    std::sort(l.begin(), l.end());
    return l;
}

std::unique_ptr<MetaDadesCapa> Llegeix(const std::string& rel, const MetaDadesCapa* idiomes)
{
    BuidaCauINI();
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    if (!md)
        return nullptr;
    if (idiomes)
        md->InfoMD.MDIdiom = idiomes->InfoMD.MDIdiom;
    else if (LlegeixIdiomesMetaDades(rel, md->InfoMD) != 0)
        md->InfoMD.MDIdiom = {};
    if (md->InfoMD.MDIdiom[0].codi.empty())
        md->InfoMD.MDIdiom[0] = {"cat", "Catal\xE0"};
    if (LlegeixParaulesClau(rel, *md, 0) & PARAULES_CLAU_SENSE_MEMORIA)
        return nullptr;
    return md;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const auto [rel, tesaure] = fuzz::DivideixEntrada(dades, mida);
    if (fuzz::TeNul(rel))
        return 0;
    const fs::path& programa = fuzz::CarpetaProgramaPropia();
    std::error_code ec;
    fs::remove(programa / TAULA_PARAULES_CLAU_USUARI, ec);
    if (!tesaure.empty())
        fuzz::EscriuFitxer(programa / TAULA_PARAULES_CLAU_USUARI, tesaure);
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "d" / "k.rel", rel);
    fuzz::NormalitzaINI("c:\\d\\k.rel");
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);
    const std::map<std::string, std::string> programa_abans = fuzz::EstatFitxers(programa);

    std::unique_ptr<MetaDadesCapa> md = Llegeix("c:\\d\\k.rel", nullptr);
    VX_COMPROVA(fuzz::Contingut(c) == abans, "reading wrote " + fuzz::Diferencies(abans, fuzz::Contingut(c)));
    if (!md)
        return 0;

    // Written into another REL and read back, twice.
    fuzz::EscriuFitxer(c / "w" / "k.rel", "");
    BuidaCauINI();
    if (EscriuParaulesClau("c:\\w\\k.rel", *md, 0) != 0)
        return 0;
    BuidaCauINI();
    std::unique_ptr<MetaDadesCapa> llegides = Llegeix("c:\\w\\k.rel", md.get());
    VX_COMPROVA(llegides, "written, not read back");
    VX_COMPROVA(Text(llegides->Identificacio.keywords) == Text(md->Identificacio.keywords),
                Text(md->Identificacio.keywords) + " read back as " + Text(llegides->Identificacio.keywords));
    const std::vector<std::string> primera = Linies(fuzz::LlegeixFitxer(c / "w" / "k.rel"));
    BuidaCauINI();
    VX_COMPROVA(EscriuParaulesClau("c:\\w\\k.rel", *llegides, 0) == 0, "the second writing failed");
    BuidaCauINI();
    VX_COMPROVA(Linies(fuzz::LlegeixFitxer(c / "w" / "k.rel")) == primera, "the second writing changed the REL");

    // Topic categories as codes, and back.
    BuidaCauINI();
    const std::string text = LlegeixCadenaINI(SECCIO_IDENTIFICACIO, "topicCategory", "", 4096, "c:\\d\\k.rel");
    CategoriesTematiques categories;
    LlegeixCategoriesTematiques(text, categories);
    if (const std::optional<std::string> codis = DonaCodisCategoriesTematiques(categories)) {
        CategoriesTematiques altres;
        VX_COMPROVA(LlegeixCategoriesTematiques(*codis, altres) == 0, *codis);
        VX_COMPROVA(altres.flag == categories.flag, *codis);
    }
    VX_COMPROVA(fuzz::EstatFitxers(programa) == programa_abans, "the program folder changed");
    BuidaCauINI();
    return 0;
}
