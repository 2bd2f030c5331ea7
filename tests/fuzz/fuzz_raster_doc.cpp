// A raster's old documentation and its data file on any bytes (byte 0 the
// options, then the documentation's length in 16 bits, the documentation
// NAME.doc, then the raster NAME.img): the metadata record built from the
// documentation has one band, the raster's file, with the documentation's
// columns and rows, and building it writes nothing; a cell value read at a
// point is the default outside the raster or at a NaN, and else, for the
// integer types, an integer of the type's range that is not NODATA; the
// resampler from the documentation reads the source without changing it,
// and leaves the destination folder as it was when it fails or with the
// destination alone, of the size its grid and cell type give, when it
// succeeds.
#include <cmath>
#include <limits>

#include "docrel/docdvc.h"
#include "docrel/md_de_doc.h"
#include "docrel/metadata.h"
#include "dbf/bandes.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"
#include "raster/interpola.h"
#include "raster/remostreig.h"

namespace {

namespace fs = std::filesystem;

const int metodes[] = {INTERP_VEI_PROPER, INTERP_BILINEAL, INTERP_BICUBICA, INTERP_CATEGORICA};
constexpr double DEFECTE = -1.5e300;
// Rasters past this many cells are only documented.
constexpr int64_t MAX_CELLES = 1 << 16;

using Fitxer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The range of an integer cell type, or none.
std::optional<std::pair<double, double>> RangEnter(TipusCellaIMG tipus)
{
    switch (tipus) {
    case IMG_BYTE:
    case IMG_BYTE_RLE: return std::pair<double, double>{0, 255};
    case IMG_INTEGER:
    case IMG_INTEGER_RLE: return std::pair<double, double>{-32768, 32767};
    case IMG_LONG:
    case IMG_LONG_RLE:
        return std::pair<double, double>{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default: return std::nullopt;
    }
}

// The bytes of a plain (not run-length) cell type.
int BytesTipusPla(TipusCellaIMG tipus)
{
    switch (tipus) {
    case IMG_BYTE: return 1;
    case IMG_INTEGER: return 2;
    case IMG_LONG:
    case IMG_REAL: return 4;
    case IMG_DOUBLE: return 8;
    default: return 0;
    }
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
    const uint8_t opcions = dades[0];
    const auto [doc_text, img] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "d";
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    fuzz::EscriuFitxer(d / "f.doc", doc_text);
    fuzz::EscriuFitxer(d / "f.img", img);
    if (opcions & 0x80)
        fuzz::EscriuFitxer(w / "s.img", "old destination");
    const std::string font = "c:\\d\\f.img";
    const std::map<std::string, std::string> desti_abans = fuzz::Contingut(w);

    const std::map<std::string, std::string> unitat_abans = fuzz::Contingut(c);
    std::unique_ptr<DocumentacioRaster> doc = LlegeixDocumentacio_DOC(font);
    if (!doc)
        return 0;

    // The metadata record.
    const unsigned opcions_md = opcions & 1 ? MD_DE_DOC_NOMES_CAPA : 0;
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDadesDeDocumentacio_DOC({doc.get()}, {font}, "\r\n", "org", opcions_md);
    if (md && !opcions_md) {
        const std::vector<DescriptorBanda>& bandes = DonaBandesMetaDades(*md);
        VX_COMPROVA(bandes.size() == 1, std::to_string(bandes.size()) + " bands");
        VX_COMPROVA(IgualsSenseMajuscules(bandes[0].NomFitxer, font), bandes[0].NomFitxer);
        VX_COMPROVA(bandes[0].Columnes == doc->Columns && bandes[0].Files == doc->Rows,
                    std::to_string(bandes[0].Columnes) + " x " + std::to_string(bandes[0].Files));
    }
    md.reset();
    // Only a category table beside the raster (f.dbf and its f.rel), for a
    // record of every band that has categories.
    const std::map<std::string, std::string> unitat_ara = fuzz::Contingut(c);
    for (const auto& [nom, bytes] : unitat_abans) {
        const auto i = unitat_ara.find(nom);
        VX_COMPROVA(i != unitat_ara.end() && i->second == bytes, "the record changed " + nom);
    }
    for (const auto& [nom, bytes] : unitat_ara)
        if (!unitat_abans.count(nom))
            VX_COMPROVA(!opcions_md && doc->LegendCats > 0 && (nom == "d/f.dbf" || nom == "d/f.rel"),
                        "the record wrote " + nom);
    const std::map<std::string, std::string> font_abans = fuzz::Contingut(d);

    const int64_t celles = int64_t{doc->Columns} * doc->Rows;
    if (doc->Columns <= 0 || doc->Rows <= 0 || celles > MAX_CELLES)
        return 0;
    const auto tipus = static_cast<TipusCellaIMG>(static_cast<uint8_t>(doc->TipusCella));

    // Cell values at points: cells' centres, the corners, outside and NaN.
    if (Fitxer f{std::fopen((d / "f.img").c_str(), "rb"), std::fclose}) {
        ParametresValorPunt p;
        p.NCol = doc->Columns;
        p.NFil = doc->Rows;
        p.TeNODATA = doc->FlagValueEsNumeric;
        p.NODATA = p.TeNODATA ? std::strtod(doc->FlagValue.c_str(), nullptr) : 0;
        p.CostatX = doc->CostatCellaX;
        p.CostatY = doc->CostatCellaY;
        p.MinX = doc->MinX;
        p.MinY = doc->MinY;
        p.TipusCella = tipus;
        p.BytesFilaBit = doc->MidaFila;
        p.BytesCella = doc->MidaCella;
        p.Fitxer = f.get();
        p.ValorDefecte = DEFECTE;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double punts[][3] = {
            {0.5, 0.5, 0}, {doc->Columns - 0.5, doc->Rows - 0.5, 0}, {doc->Columns / 2.0, doc->Rows / 2.0, 0},
            {-0.5, 0.5, 0}, {0.5, doc->Rows + 0.5, 0}, {nan, 0.5, 0}, {0.5, nan, 0},
            {doc->MinX + doc->CostatCellaX / 2, doc->MinY + doc->CostatCellaY / 2, 1},
            {doc->MaxX - doc->CostatCellaX / 2, doc->MaxY - doc->CostatCellaY / 2, 1}, {nan, doc->MinY, 1}};
        for (const auto& q : punts) {
            const double punt[2] = {q[0], q[1]};
            p.Punt = punt;
            p.EsGeoreferenciat = static_cast<unsigned char>(q[2]);
            const double v = DonaValorPuntFitxerIMG(p);
            const std::string on = std::to_string(q[0]) + ", " + std::to_string(q[1]) + ": " + std::to_string(v);
            const bool fora = std::isnan(q[0]) || std::isnan(q[1]) ||
                              (q[2] == 0 && (q[0] < 0 || q[1] < 0 || q[0] >= p.NCol || q[1] >= p.NFil));
            if (fora) {
                VX_COMPROVA(v == DEFECTE, "a value outside the raster: " + on);
                continue;
            }
            if (v == DEFECTE)
                continue;
            if (const auto rang = RangEnter(tipus)) {
                VX_COMPROVA(v >= rang->first && v <= rang->second && v == std::floor(v), "not of the type: " + on);
                VX_COMPROVA(!p.TeNODATA || v != p.NODATA, "NODATA given as a value: " + on);
            }
        }
    }
    VX_COMPROVA(fuzz::Contingut(d) == font_abans, "reading a value changed the source");

    // The resampler into another grid over the same envelope.
    DocumentacioRaster desti = *doc;
    // Square cells (the wrapper takes one side for both): the envelope's
    // top is set by the rows.
    desti.Columns = (opcions >> 1 & 7) + 1;
    desti.Rows = (opcions >> 4 & 3) + 1;
    desti.CostatCellaX = desti.CostatCellaY = (doc->MaxX - doc->MinX) / desti.Columns;
    desti.MaxY = desti.MinY + desti.Rows * desti.CostatCellaX;
    // A row's bytes in the new width (none for run-length types; bits round up).
    if (doc->MidaFila != 0)
        desti.MidaFila = doc->MidaCella > 0 ? desti.Columns * doc->MidaCella : (desti.Columns + 7) / 8;
    const int metode = metodes[(opcions >> 6 & 1) + (opcions & 1) * 2];
    const int r = RemostrejaRasterDOC(font, *doc, "c:\\w\\s.img", desti, metode, 0, opcions & 0x40 ? 1 : 0);
    VX_COMPROVA(fuzz::Contingut(d) == font_abans, "the resampler changed the source");
    const std::map<std::string, std::string> desti_ara = fuzz::Contingut(w);
    if (r != 0) {
        VX_COMPROVA(desti_ara == desti_abans, "a failure changed the destination: " +
                                                  fuzz::Diferencies(desti_abans, desti_ara));
        return 0;
    }
    VX_COMPROVA(desti_ara.size() == 1 && desti_ara.count("s.img"),
                "wrote " + fuzz::Diferencies(desti_abans, desti_ara));
    const auto tipus_desti = static_cast<TipusCellaIMG>(static_cast<uint8_t>(desti.TipusCella));
    if (const int bytes = BytesTipusPla(tipus_desti))
        VX_COMPROVA(desti_ara.at("s.img").size() == static_cast<size_t>(desti.Columns) * desti.Rows * bytes,
                    std::to_string(desti_ara.at("s.img").size()) + " bytes for " + std::to_string(desti.Columns) +
                        " x " + std::to_string(desti.Rows));
    return 0;
}
