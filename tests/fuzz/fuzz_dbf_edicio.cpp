// DBF tables on any bytes, through the editor and the other readers: the
// code page byte reads as the header holds it; records and cells read
// through the row and window readers are those of the plain reader; records
// inserted and deleted again, or fields duplicated and removed again, leave
// the table's records and fields as they were, and an edit refused leaves
// the file byte for byte; a merge copies every record as it reads and a
// second merge appends them again, and never changes its source; nothing
// is written beside the tables.
#include "dbf/edita_dbf.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "fuzz_comu.h"
#include "general/cadenes.h"

namespace fs = std::filesystem;

namespace {

const char* const NOM = "c:\\t\\t.dbf";
const char* const FUSIO = "c:\\t\\u.dbf";

// Tables bigger than this are only read: each edit rewrites the whole file.
constexpr uint64_t MAX_REGISTRES_EDICIO = 256;

struct Estat {
    std::vector<std::string> camps;  // name, type, width and decimals
    std::vector<std::string> registres;
};

// The fields and records of a table as the plain reader reads them; none
// when the header is refused.
std::optional<Estat> Llegeix(const std::string& nom)
{
    TaulaDBF t = LlegeixCapcaFitxerDBF(nom, 0);
    if (!t)
        return std::nullopt;
    Estat e;
    // Decimals count only in numeric fields: a rewrite writes 0 in others.
    for (const DescriptorCampDBF& c : t->Camp)
        e.camps.push_back(c.NomCamp + "/" + c.TipusCamp + "/" + std::to_string(c.BytesPerCamp) + "/" +
                          std::to_string(c.TipusCamp == 'N' || c.TipusCamp == 'F' ? c.DecimalsCamp : 0));
    for (uint32_t r = 0; r < t->nRegistres; ++r) {
        std::string registre;
        VX_COMPROVA(LlegeixRegistreDBF(*t, r, registre) == 1, nom + ": record " + std::to_string(r));
        e.registres.push_back(registre);
    }
    TancaFitxersTaulaDBF(*t);
    return e;
}

std::string Resum(const std::optional<Estat>& e)
{
    if (!e)
        return "refused";
    return std::to_string(e->camps.size()) + " fields, " + std::to_string(e->registres.size()) + " records";
}

// The row reader and the window reader against the plain reader.
void ComprovaLectors(DescriptorTaulaDBF& t)
{
    const uint32_t n = std::min<uint32_t>(t.nRegistres, 4);
    for (uint32_t r = 0; r < n; ++r) {
        std::string pla, fila;
        VX_COMPROVA(LlegeixRegistreDBF(t, r, pla) == 1, "record " + std::to_string(r));
        VX_COMPROVA(LlegeixRegistreTaulaDBF(t, r, FILA_TAULA_PRINCIPAL, fila) == 1 && fila == pla,
                    "the row reader read another record " + std::to_string(r));
    }
    VX_COMPROVA(ObreFitxerTaulaPerLlegir(t, 0) == 0, "an unchanged table was not opened");
    for (uint32_t r = 0; r < n; ++r)
        for (uint16_t c = 0; c < t.ncamps; ++c) {
            std::string cella;
            VX_COMPROVA(LlegeixCellaDBFObert(t, c, r, cella) == 1, t.Camp[c].NomCamp);
            // A blank cell reads as the empty text through a window.
            if (EsCadenaEnBlanc(cella))
                cella.clear();
            // By record number, and by the byte position of the window's start.
            std::string finestra;
            const std::string* llegida =
                LlegeixCellaDeFinestraDBF(finestra, t, FILA_TAULA_PRINCIPAL, c, r, 0, t.nRegistres);
            VX_COMPROVA(llegida && *llegida == cella, t.Camp[c].NomCamp + ": the window read another cell: [" +
                                                          (llegida ? *llegida : "none") + "] for [" + cella + "]");
            llegida = LlegeixCellaDeFinestraDBF(finestra, t, FILA_TAULA_PRINCIPAL, c, int64_t{r} - n,
                                                -static_cast<int64_t>(t.OffsetPrimerRegistre), n);
            VX_COMPROVA(llegida && *llegida == cella, t.Camp[c].NomCamp + ": the window from its end read another cell");
        }
    TancaFitxerTaulaLlegit(t);
}

// An edit and the edit that undoes it: the same table again, or, refused,
// the same bytes.
template <typename Fa, typename Desfa>
void FaIDesfa(const char* que, const std::string& fitxer, const Estat& abans, Fa fa, Desfa desfa)
{
    const std::string bytes = fuzz::LlegeixFitxer(fitxer);
    if (!fa()) {
        VX_COMPROVA(fuzz::LlegeixFitxer(fitxer) == bytes, std::string(que) + ": refused, but the table changed");
        return;
    }
    VX_COMPROVA(desfa(), std::string(que) + ": done, but not undone");
    const std::optional<Estat> despres = Llegeix(NOM);
    VX_COMPROVA(despres && despres->camps == abans.camps && despres->registres == abans.registres,
                std::string(que) + " and undone: " + Resum(despres));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const uint8_t tria = dades[0];
    const std::string bytes = fuzz::Text(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "t");
    const fs::path fitxer = carpeta / "t.dbf";
    fuzz::EscriuFitxer(fitxer, bytes);

    const uint8_t codi = LlegeixCodiJocCaracFitxerDBF(NOM, 0);
    VX_COMPROVA(codi == (bytes.size() > 29 ? static_cast<uint8_t>(bytes[29]) : 0), std::to_string(codi));

    TaulaDBF t = LlegeixCapcaFitxerDBF(NOM, 0);
    if (t) {
        ComprovaLectors(*t);
        TancaFitxersTaulaDBF(*t);
    }
    const std::optional<Estat> abans = Llegeix(NOM);
    if (!abans || abans->registres.size() > MAX_REGISTRES_EDICIO) {
        // A table the reader refuses, the editor refuses too.
        if (!abans)
            VX_COMPROVA(!EsborraRegistresDBF(NOM, 0, 0, 1) && fuzz::LlegeixFitxer(fitxer) == bytes,
                        "a refused table was edited");
        return 0;
    }
    const int64_t n = static_cast<int64_t>(abans->registres.size());
    const int32_t camps = static_cast<int32_t>(abans->camps.size());
    switch (tria % 3) {
    case 0:
        FaIDesfa(
            "records inserted", fitxer.string(), *abans,
            [&] { return InsereixRegistresDBF(NOM, (tria >> 2) % (n + 1) - 1, 2, 1, 1); },
            [&] {
                const int64_t primer = (tria >> 2) % (n + 1);
                return EsborraRegistresDBF(NOM, primer, primer + 1, 1);
            });
        break;
    case 1:
        if (camps == 0)
            break;
        FaIDesfa(
            "a field duplicated", fitxer.string(), *abans,
            [&] { return DuplicaCampsDBF(NOM, (tria >> 2) % camps, 1, camps - 1, 1, 0); },
            [&] { return EliminaCampsDBF(NOM, camps, camps, 1, 0); });
        break;
    default: {
        const bool fusionada = FusionaTaulesDBF(NOM, FUSIO, 0);
        VX_COMPROVA(fuzz::LlegeixFitxer(fitxer) == bytes, "a merge changed its source");
        if (!fusionada)
            break;
        std::optional<Estat> u = Llegeix(FUSIO);
        VX_COMPROVA(u && u->camps == abans->camps && u->registres == abans->registres,
                    "merged into a new table: " + Resum(u));
        if (n == 0)
            break;
        VX_COMPROVA(FusionaTaulesDBF(NOM, FUSIO, 1), "merged once, not twice");
        u = Llegeix(FUSIO);
        std::vector<std::string> dues = abans->registres;
        dues.insert(dues.end(), abans->registres.begin(), abans->registres.end());
        VX_COMPROVA(u && u->camps == abans->camps && u->registres == dues, "merged twice: " + Resum(u));
        VX_COMPROVA(fuzz::LlegeixFitxer(fitxer) == bytes, "a second merge changed its source");
    }
    }
    for (const std::string& nom : fuzz::Arbre(carpeta))
        VX_COMPROVA(nom == "t.dbf" || nom == "u.dbf", "an edit left " + nom);
    return 0;
}
