// DBF tables on any bytes: a header accepted only when its sizes fit the
// file (header length, every descriptor and every record inside it, record
// length one plus the widths, every field inside the record); every cell of
// an accepted table reads as its field's width, and a cell written back reads
// the same, the rest of the record untouched (a text cell: its text, read as
// the reader gives it, reads back the same).
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "fuzz_comu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    const std::filesystem::path cami = fuzz::Arrel() / "drive_c" / "t" / "t.dbf";
    fuzz::EscriuFitxer(cami, fuzz::Text(dades, mida));
    TaulaDBF t = LlegeixCapcaFitxerDBF("c:\\t\\t.dbf", 0);
    if (!t)
        return 0;

    const uint64_t n = t->ncamps;
    VX_COMPROVA(t->Camp.size() == n, std::to_string(t->Camp.size()));
    VX_COMPROVA(t->OffsetPrimerRegistre >= 33, std::to_string(t->OffsetPrimerRegistre));
    VX_COMPROVA(MIDA_CAPCALERA_DBF + n * MIDA_DESCRIPTOR_CAMP_DBF <= mida, "descriptors past the file");
    VX_COMPROVA(t->OffsetPrimerRegistre + uint64_t{t->nRegistres} * t->BytesPerRegistre <= mida,
                "records past the file");
    uint64_t amplades = 1;
    for (const DescriptorCampDBF& c : t->Camp) {
        VX_COMPROVA(c.BytesAcumulats >= 1 && c.BytesAcumulats + uint64_t{c.BytesPerCamp} <= t->BytesPerRegistre,
                    c.NomCamp);
        // Eleven characters when the name fills its slot without a NUL.
        VX_COMPROVA(c.NomCamp.size() <= MAX_NOM_CAMP_DBF + 1, c.NomCamp);
        amplades += c.BytesPerCamp;
    }
    VX_COMPROVA(amplades == t->BytesPerRegistre, std::to_string(t->BytesPerRegistre));

    // The first records: cells of the width, a non-text cell written back
    // reads the same and leaves the record otherwise as it was.
    const uint32_t registres = std::min<uint32_t>(t->nRegistres, 4);
    for (uint32_t r = 0; r < registres; ++r) {
        std::string registre;
        VX_COMPROVA(LlegeixRegistreDBF(*t, r, registre) == 1, "record " + std::to_string(r));
        VX_COMPROVA(registre.size() == t->BytesPerRegistre, std::to_string(registre.size()));
        for (uint16_t i = 0; i < t->ncamps; ++i) {
            const DescriptorCampDBF& c = t->Camp[i];
            std::string cella;
            VX_COMPROVA(LlegeixCellaDBF(*t, i, r, cella) == 1, c.NomCamp);
            if (c.TipusCamp == 'C') {
                if (cella.find('\0') != std::string::npos)
                    continue;
                VX_COMPROVA(EscriuCellaDBF(*t, i, r, cella) == 1, c.NomCamp);
                std::string altra;
                VX_COMPROVA(LlegeixCellaDBF(*t, i, r, altra) == 1 && altra == cella,
                            c.NomCamp + ": the text \"" + fuzz::Visible(cella) + "\" read back as \"" +
                                fuzz::Visible(altra) + "\"");
                std::string despres;
                VX_COMPROVA(LlegeixRegistreDBF(*t, r, despres) == 1, "record again");
                const size_t final = c.BytesAcumulats + c.BytesPerCamp;
                VX_COMPROVA(despres.size() == registre.size() &&
                                despres.compare(0, c.BytesAcumulats, registre, 0, c.BytesAcumulats) == 0 &&
                                despres.compare(final, std::string::npos, registre, final, std::string::npos) == 0,
                            c.NomCamp + ": the record changed outside the cell");
                registre = despres;
                continue;
            }
            VX_COMPROVA(cella == registre.substr(c.BytesAcumulats, c.BytesPerCamp), c.NomCamp);
            if (cella.find('\0') != std::string::npos)
                continue;
            VX_COMPROVA(EscriuCellaDBF(*t, i, r, cella) == 1, c.NomCamp);
            std::string despres;
            VX_COMPROVA(LlegeixRegistreDBF(*t, r, despres) == 1, "record again");
            VX_COMPROVA(despres == registre, c.NomCamp + ": record changed");
        }
    }
    FilesCampsDBF files;
    if (CarregaCampsDBFEnMemoria(*t, TOTS_ELS_CAMPS_DBF, nullptr, files, 1, 1, 0) == 1 && files.files > 0)
        VX_COMPROVA(files.files == t->nRegistres && files.dades.size() >= files.files * files.mida_fila,
                    std::to_string(files.files));
    TancaFitxersTaulaDBF(*t);
    return 0;
}
