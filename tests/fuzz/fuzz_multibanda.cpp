// A multiband raster REL on any text, beside two raster band files, a
// colour JPEG and a data file without extension: the band files it lists are
// absolute names, patterns, or URLs kept as they are;
// the band set read has as many bands as the list, and no more different
// files than bands; separating its files into rasters of their own writes
// only descriptions (.rel, .doc) and leaves every data file as it was, and
// each REL it leaves reads back with the band file it was written for. Nothing is written where the target was started.
#include <vector>

#include "bandes/bandes_rel.h"
#include "bandes/multibanda.h"
#include "dbf/bandes.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "jpeg_prova.h"

namespace {

namespace fs = std::filesystem;

// A description by its name; a file without extension is data (a band may
// name one, and no REL is named so).
bool EsDescripcio(const std::string& nom)
{
    const std::string e = nom.size() >= 4 ? nom.substr(nom.size() - 4) : "";
    return IgualsSenseMajuscules(e, ".rel") || IgualsSenseMajuscules(e, ".doc");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const std::string text = fuzz::Text(dades, mida);
    if (fuzz::NomenaUnitatZ(text))
        return 0;
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "d";
    fuzz::EscriuFitxer(d / "a.img", std::string(12, '\1'));
    fuzz::EscriuFitxer(d / "b.img", std::string(12, '\2'));
    fuzz::EscriuFitxer(d / "foto.jpg", fuzz::JPEG());
    fuzz::EscriuFitxer(d / "dades", std::string(12, '\3'));
    fuzz::EscriuFitxer(d / "mI.rel", text);
    const std::string rel = "c:\\d\\mI.rel";

    std::vector<std::string> fitxers;
    BuidaCauINI();
    // A name that begins with a URL scheme is kept as written.
    if (DonaFitxersBandesREL(fitxers, rel) != 2)
        for (const std::string& f : fitxers)
            VX_COMPROVA(EsCamiAbsolut(f) || (!f.empty() && (f[0] == '*' || f[0] == '?')) ||
                            DonaLongitudPrefixURL(f, false) > 0,
                        f);
    ConjuntBandes simple;
    BuidaCauINI();
    if (LlegeixConjuntBandesREL(simple, rel) == 0)
        VX_COMPROVA(!simple.Bandes.empty(), "a band set read without bands");

    BuidaCauINI();
    std::unique_ptr<MetaDadesCapa> md;
    if ((LlegeixMetaDades(rel, md, nullptr, 0) & MD_NO_LLEGIDA) || !md)
        return 0;
    if (const ConjuntBandes* cb = DonaConjuntBandes(*md))
        VX_COMPROVA(ComptaFitxersDiferentsBandes(*cb) <= static_cast<int>(cb->Bandes.size()),
                    std::to_string(cb->Bandes.size()));
    std::vector<std::string> bandes;
    if (const ConjuntBandes* cb = DonaConjuntBandes(*md))
        for (const DescriptorBanda& b : cb->Bandes)
            bandes.push_back(b.NomFitxer);
    md.reset();

    // Separating every file: only descriptions change, everywhere.
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);
    BuidaCauINI();
    const int r = EmancipaBandesMultibanda(rel, std::nullopt);
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(c);
    VX_COMPROVA(despres.count("d"), "the raster's folder went");
    for (const auto& [nom, bytes] : abans) {
        if (EsDescripcio(nom))
            continue;
        const auto i = despres.find(nom);
        VX_COMPROVA(i != despres.end() && i->second == bytes, "a data file changed: " + nom);
    }
    for (const auto& [nom, bytes] : despres)
        if (!abans.count(nom))
            VX_COMPROVA(EsDescripcio(nom), "wrote " + nom);
    if (r != 0)
        return 0;
    // Each new description of a band file that is there gives it back.
    for (const std::string& f : bandes) {
        const std::string nou = DonaNomRELFitxerBanda(f);
        if (nou.empty())
            continue;
        const std::string linux = NomProgramaALinux(nou);
        const std::string relatiu = fs::path(linux).lexically_relative(c).string();
        if (abans.count(relatiu) || !despres.count(relatiu) || !fs::exists(NomProgramaALinux(f)))
            continue;
        BuidaCauINI();
        std::unique_ptr<MetaDadesCapa> propi;
        LlegeixMetaDades(nou, propi, nullptr, 0);
        VX_COMPROVA(propi && DonaConjuntBandes(*propi), "a separated REL does not read back: " + nou);
        bool hi_es = false;
        for (const DescriptorBanda& b : ConjuntBandesDe(*propi).Bandes)
            hi_es = hi_es || IgualsSenseMajuscules(b.NomFitxer, DonaCamiAbsolut(f));
        VX_COMPROVA(hi_es, nou + " lost " + f);
    }
    BuidaCauINI();
    return 0;
}
