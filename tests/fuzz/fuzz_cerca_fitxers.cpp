// A file list and a multiband REL on any bytes (the list's length in 16
// bits, the list, then the REL mI.rel), beside four vector layers, two
// raster band files and a JPEG: the envelopes searched in the list come one
// a name, a second search (from the index the first one made) gives as many
// with no query, and the search writes nothing but the list's index; a file
// is taken for a multiband only by an img or jpg extension; the multiband
// REL found for a file lies in the file's folder, names the file among its
// bands, and finding it writes nothing.
#include <cctype>
#include <cmath>

#include "bandes/bandes_rel.h"
#include "base/cami.h"
#include "bandes/multibanda.h"
#include "capes_index.h"
#include "dbf/l_rel_vx.h"
#include "fuzz_comu.h"
#include "general/cami.h"
#include "general/llistes.h"
#include "geometry/env.h"

namespace {

namespace fs = std::filesystem;

std::string Minuscules(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c == '/' ? '\\' : c)));
    return s;
}

std::string Carpeta(const std::string& nom)
{
    const size_t barra = nom.find_last_of("\\/");
    return barra == std::string::npos ? std::string() : Minuscules(nom.substr(0, barra));
}

std::optional<std::vector<Envolupant>> Cerca(const std::string& llista, std::vector<std::string>& noms,
                                             const Envolupant* q)
{
    noms.clear();
    const auto envs = CercaEnvolupantsLlistaFitxers(llista, noms, q);
    if (!envs)
        return envs;
    VX_COMPROVA(envs->size() == noms.size(), std::to_string(envs->size()) + " envelopes, " +
                                                 std::to_string(noms.size()) + " names");
    for (const Envolupant& e : *envs)
        VX_COMPROVA(!std::isnan(e.MinX) && !std::isnan(e.MaxX) && !std::isnan(e.MinY) && !std::isnan(e.MaxY),
                    "an envelope with NaN");
    return envs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const auto [text, rel] = fuzz::DivideixEntrada(dades, mida);
    if (fuzz::NomenaUnitatZ(text) || fuzz::NomenaUnitatZ(rel))
        return 0;
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "d";
    fuzz::EscriuCapesIndex(d);
    fuzz::EscriuFitxer(d / "l.lst", text);
    fuzz::EscriuFitxer(d / "a.img", std::string(12, '\1'));
    fuzz::EscriuFitxer(d / "b.img", std::string(12, '\2'));
    fuzz::EscriuFitxer(d / "foto.jpg", std::string("\xFF\xD8\xFF\xD9", 4));
    fuzz::EscriuFitxer(d / "mI.rel", rel);
    const std::string llista = "c:\\d\\l.lst";

    // The search: only the index is written.
    std::map<std::string, std::string> abans = fuzz::Contingut(c);
    abans.erase("d/l.ls{");
    std::vector<std::string> noms;
    BuidaCauINI();
    const auto primera = Cerca(llista, noms, nullptr);
    const Envolupant consulta{0, 1, 12, 25};
    std::vector<std::string> noms_consulta;
    Cerca(llista, noms_consulta, &consulta);
    std::vector<std::string> segons;
    const auto segona = Cerca(llista, segons, nullptr);
    BuidaCauINI();
    std::map<std::string, std::string> despres = fuzz::Contingut(c);
    despres.erase("d/l.ls{");
    VX_COMPROVA(despres == abans, "the search wrote " + fuzz::Diferencies(abans, despres));
    if (primera && segona)
        VX_COMPROVA(segona->size() == primera->size(),
                    std::to_string(primera->size()) + " then " + std::to_string(segona->size()));

    // The multiband checks, over the folder's files and the list's names.
    std::vector<std::string> fitxers = {"c:\\d\\a.img", "c:\\d\\b.img", "c:\\d\\foto.jpg", "c:\\d\\mI.rel",
                                        "c:\\d\\l.lst"};
    if (std::optional<LlistaCadenesComptada> llegits = LlegeixLlistaFitxers(llista))
        for (size_t i = 0; i < llegits->size() && i < 8; ++i)
            fitxers.push_back((*llegits)[i]);
    abans = fuzz::Contingut(c);
    for (const std::string& f : fitxers) {
        if (f.find('\0') != std::string::npos)
            continue;
        const int r = ComprovaFitxerPerMultibanda(f, "T");
        const std::string ext = Minuscules(DonaExtensio(f));
        VX_COMPROVA(r == (ext == "img" || ext == "jpg" ? 1 : 0), f + ": " + std::to_string(r));
        BuidaCauINI();
        const std::optional<std::string> multibanda = CercaRELMultibandaADirectori(f);
        BuidaCauINI();
        if (!multibanda)
            continue;
        VX_COMPROVA(Carpeta(*multibanda) == Carpeta(DonaCamiAbsolut(f)), *multibanda + " for " + f);
        std::vector<std::string> bandes;
        DonaFitxersBandesREL(bandes, *multibanda);
        BuidaCauINI();
        bool hi_es = false;
        for (const std::string& b : bandes)
            hi_es = hi_es || Minuscules(b) == Minuscules(DonaCamiAbsolut(f));
        VX_COMPROVA(hi_es, *multibanda + " does not list " + f);
    }
    despres = fuzz::Contingut(c);
    VX_COMPROVA(despres == abans, "the multiband checks wrote " + fuzz::Diferencies(abans, despres));
    return 0;
}
