// A layer's metadata read from any REL text: the reader gives a record or
// says it gave none, and reading writes no file in the layer's folder. A
// record read is written as the REL of the same layer in another folder (its
// data file beside it) and read back: the record read back is the record
// written, and written once more it gives the same file. The same text as
// the REL of a JPEG is read too, writing nothing; one that holds no key but
// its format's version (a table's REL, say) leaves the image as it reads
// alone: its size, and the extent 0..columns, 0..rows.
#include <cstdio>

#include "docrel/llinatge.h"
#include "docrel/metadata.h"
#include "docrel/metadata_copia.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "jpeg_prova.h"

namespace {

namespace fs = std::filesystem;

// Written as the tests write a layer's metadata: the metadata sections, the
// dates kept, no table, no question about bands.
constexpr unsigned ESCRIPTURA =
    ESCRIU_MD_SENSE_TAULA | ESCRIU_MD_SECCIONS | ESCRIU_MD_MANTE_DATES | ESCRIU_MD_SENSE_PREGUNTA_BANDES;

std::unique_ptr<MetaDadesCapa> Llegeix(const std::string& rel, unsigned opcions, int32_t& bits)
{
    ReiniciaCauINI();
    std::unique_ptr<MetaDadesCapa> md;
    bits = LlegeixMetaDades(rel, md, nullptr, opcions);
    return md;
}

bool Llegit(int32_t bits, const std::unique_ptr<MetaDadesCapa>& md)
{
    return md && !(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN));
}

// The record as the REL of folder's layer; the file's bytes, or none when
// the writer reported a failure.
std::optional<std::string> Escriu(const fs::path& carpeta, MetaDadesCapa& md)
{
    const fs::path c = fuzz::CarpetaBuida(carpeta);
    fuzz::EscriuFitxer(c / "capa.img", std::string(12, '\1'));
    ReiniciaCauINI();
    const int32_t r = EscriuMetaDades(fuzz::Programa(c / "capaI.rel"), md, nullptr, nullptr, ESCRIPTURA);
    BuidaCauINI();
    if (r != 0)
        return std::nullopt;
    return fuzz::LlegeixFitxer(c / "capaI.rel");
}

// A step the writers leave out (see EsProcesSenseClaus) is not read back.
void TreuPassosBuits(MetaDadesCapa& md) { std::erase_if(md.llinatge.Process, EsProcesSenseClaus); }

// The names of an INI list (NUL after each).
std::vector<std::string> Llista(const std::string& text)
{
    std::vector<std::string> noms;
    for (size_t i = 0; i < text.size();) {
        const size_t fi = std::min(text.find('\0', i), text.size());
        noms.push_back(text.substr(i, fi - i));
        i = fi + 1;
    }
    return noms;
}

// True when the REL holds no key but its format's version (Vers, SubVers):
// no metadata, no table named, nothing a reader could take from it.
bool NomesVersio(const std::string& rel)
{
    size_t mida = 0;
    for (const std::string& seccio : Llista(LlegeixCadenaINIAmbMida(nullptr, nullptr, "", 1 << 16, rel, mida))) {
        const std::vector<std::string> claus = Llista(LlegeixCadenaINIAmbMida(seccio, nullptr, "", 1 << 16, rel, mida));
        if (IgualsSenseMajuscules(seccio, "VERSIO")) {
            for (const std::string& clau : claus)
                if (!IgualsSenseMajuscules(clau, "Vers") && !IgualsSenseMajuscules(clau, "SubVers"))
                    return false;
        } else if (!claus.empty()) {
            return false;
        }
    }
    return true;
}

// The text as the REL of a JPEG, read through the image's name.
void LlegeixComJPEG(const fs::path& carpeta, const std::string& text)
{
    const fs::path j = fuzz::CarpetaBuida(carpeta);
    fuzz::EscriuFitxer(j / "foto.jpg", fuzz::JPEG());
    fuzz::EscriuFitxer(j / "fotoJ.rel", text);
    const std::string rel = fuzz::Programa(j / "fotoJ.rel");
    fuzz::NormalitzaINI(rel);
    const std::map<std::string, std::string> abans = fuzz::Contingut(j);
    ReiniciaCauINI();
    const bool nomes_versio = NomesVersio(rel);
    int32_t bits = 0;
    std::unique_ptr<MetaDadesCapa> md = Llegeix(fuzz::Programa(j / "foto.jpg"), 0, bits);
    if (!(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
        VX_COMPROVA(md != nullptr, "a read without a record");
    if (nomes_versio) {
        VX_COMPROVA(Llegit(bits, md), "a JPEG beside a REL of no key does not read: " + std::to_string(bits));
        const Envolupant& e = md->Extensio.Env;
        VX_COMPROVA(md->AspectesTecnics.columns == 4 && md->AspectesTecnics.rows == 3 && e.MinX == 0 && e.MaxX == 4 &&
                        e.MinY == 0 && e.MaxY == 3,
                    "a JPEG beside a REL of no key reads " + std::to_string(md->AspectesTecnics.columns) + "x" +
                        std::to_string(md->AspectesTecnics.rows) + ", extent " + std::to_string(e.MinX) + ".." +
                        std::to_string(e.MaxX) + ", " + std::to_string(e.MinY) + ".." + std::to_string(e.MaxY));
    }
    md.reset();
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(j);
    VX_COMPROVA(despres == abans, "reading the JPEG wrote: " + fuzz::Diferencies(abans, despres));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const fs::path c = fuzz::Arrel() / "drive_c";
    const fs::path carpeta = fuzz::CarpetaBuida(c / "t");
    fuzz::EscriuFitxer(carpeta / "capaI.rel", fuzz::Text(dades, mida));
    fuzz::EscriuFitxer(carpeta / "capa.img", std::string(12, '\1'));
    fuzz::NormalitzaINI("c:\\t\\capaI.rel");
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    std::unique_ptr<MetaDadesCapa> llegida;
    for (unsigned opcions : {0u, LLEGEIX_MD_SENSE_TAULA}) {
        int32_t bits = 0;
        std::unique_ptr<MetaDadesCapa> md = Llegeix("c:\\t\\capaI.rel", opcions, bits);
        if (!(bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
            VX_COMPROVA(md != nullptr, "a read without a record");
        if (opcions == LLEGEIX_MD_SENSE_TAULA && Llegit(bits, md))
            llegida = std::move(md);
    }
    BuidaCauINI();
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "reading wrote: " + fuzz::Diferencies(abans, despres));
    LlegeixComJPEG(c / "j", fuzz::Text(dades, mida));
    if (!llegida)
        return 0;

    // What was read, written for the layer in another folder, reads back.
    const std::optional<std::string> escrit = Escriu(c / "u", *llegida);
    if (!escrit)
        return 0;
    int32_t bits = 0;
    std::unique_ptr<MetaDadesCapa> copia = Llegeix("c:\\u\\capaI.rel", LLEGEIX_MD_SENSE_TAULA, bits);
    VX_COMPROVA(Llegit(bits, copia), "the copy written does not read back: " + std::to_string(bits));
    TreuPassosBuits(*llegida);
    std::string diferencia;
    VX_COMPROVA(ComparaMetaDades(llegida.get(), copia.get(), COMPARA_SENSE_TAULA_TIPUS_PARAULA_CLAU, &diferencia) == 0,
                "the copy reads back another " + diferencia + ":\n" + *escrit);
    const std::optional<std::string> altra = Escriu(c / "v", *copia);
    VX_COMPROVA(altra == escrit, "written again, another file:\n" + *escrit + "\n--\n" + altra.value_or("(none)"));
    ReiniciaCauINI();
    return 0;
}
