// Whole-table operations on any DBF bytes (byte 0 chooses the field and
// whether numbers are taken as text): the code table ("thesaurus") of a
// field numbers its distinct values from 0, sorted (texts each once), and each
// value is one the field holds (a number within its decimals, or all '*'
// when no form of it fits the width); a sorted
// copy holds the same records; records extracted are the records asked
// for; a search gives records of the table in order; the source table is
// left as it was and each output is the only file written.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "dbf/tesaurus.h"
#include "fuzz_comu.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t MAX_REGISTRES = 4096;

std::vector<std::string> Registres(const std::string& nom)
{
    std::vector<std::string> r;
    TaulaDBF t = ObreTaulaDBF(nom);
    VX_COMPROVA(t, "the output does not open: " + nom);
    for (uint32_t k = 0; k < t->nRegistres && k < MAX_REGISTRES; ++k) {
        std::string b;
        VX_COMPROVA(LlegeixRegistreDBF(*t, k, b) == 1, nom + ": record " + std::to_string(k));
        r.push_back(b);
    }
    return r;
}

void NomesSortida(const fs::path& w, const std::string& nom)
{
    for (const std::string& f : fuzz::Arbre(w))
        VX_COMPROVA(f == nom || f == fs::path(nom).replace_extension(".cpg").string(), "wrote " + f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    if (mida < 1)
        return 0;
    const fs::path c = fuzz::UnitatC();
    fuzz::EscriuFitxer(c / "d" / "t.dbf", fuzz::Text(dades + 1, mida - 1));
    const std::map<std::string, std::string> font = fuzz::Contingut(c / "d");
    TaulaDBF t = ObreTaulaDBF("c:\\d\\t.dbf");
    if (!t || t->ncamps == 0 || t->nRegistres > MAX_REGISTRES)
        return 0;
    const uint16_t camp = static_cast<uint16_t>(dades[0] % t->ncamps);
    const int com_text = (dades[0] >> 7) & 1;
    const DescriptorCampDBF cd = t->Camp[camp];
    const uint32_t n = t->nRegistres;
    t.reset();
    const std::vector<std::string> registres = Registres("c:\\d\\t.dbf");
    std::vector<std::string> celles;
    for (const std::string& r : registres)
        celles.push_back(r.substr(cd.BytesAcumulats, cd.BytesPerCamp));

    // The code table.
    const fs::path w = c / "w";
    fuzz::CarpetaBuida(w);
    if (CreaTesaureCampDBF("c:\\d\\t.dbf", camp, "c:\\w\\k.dbf", com_text) == 1 && fs::exists(w / "k.dbf")) {
        NomesSortida(w, "k.dbf");
        TaulaDBF k = ObreTaulaDBF("c:\\w\\k.dbf");
        VX_COMPROVA(k && k->ncamps == 2, "the code table");
        const bool reals = cd.TipusCamp == 'N' && !com_text;
        const std::vector<std::string> codis = Registres("c:\\w\\k.dbf");
        const uint16_t at = k->Camp[1].BytesAcumulats, w1 = k->Camp[1].BytesPerCamp;
        for (size_t i = 0; i < codis.size(); ++i) {
            VX_COMPROVA(std::strtol(codis[i].substr(1, k->Camp[0].BytesPerCamp).c_str(), nullptr, 10) ==
                            static_cast<long>(i),
                        "code " + std::to_string(i));
            const std::string v = codis[i].substr(at, w1);
            // Texts come each once in byte order; numbers in order (two
            // numbers may print alike at the field's decimals).
            if (!reals)
                VX_COMPROVA(i == 0 || v > codis[i - 1].substr(at, w1), "a value twice or out of order: " + v);
            else if (i > 0 && v.find('*') == std::string::npos &&
                     codis[i - 1].substr(at, w1).find('*') == std::string::npos)
                VX_COMPROVA(std::strtod(v.c_str(), nullptr) >= std::strtod(codis[i - 1].substr(at, w1).c_str(), nullptr),
                            "numbers out of order: " + v);
            if (reals && v.find('*') == std::string::npos) {
                const double x = std::strtod(v.c_str(), nullptr);
                const double tol = 0.5 * std::pow(10.0, -cd.DecimalsCamp) * (1 + 1e-9) + std::fabs(x) * 1e-12;
                VX_COMPROVA(std::any_of(celles.begin(), celles.end(),
                                        [&](const std::string& s) {
                                            const double y = std::strtod(s.c_str(), nullptr);
                                            return std::fabs(y - x) <= tol;
                                        }),
                            "a number the field does not hold: " + v);
            } else if (!reals) {
                VX_COMPROVA(std::find(celles.begin(), celles.end(), v) != celles.end(),
                            "a value the field does not hold: " + v);
            }
        }
    } else {
        NomesSortida(w, "k.dbf");
    }

    // A sorted copy: the same records.
    fuzz::CarpetaBuida(w);
    // Success leaves the copy, a table of one record or none included.
    if (OrdenaTaulaDBF("c:\\d\\t.dbf", 1, {camp}, {com_text}, com_text, std::string("c:\\w\\o.dbf"), 0) == 1) {
        VX_COMPROVA(fs::exists(w / "o.dbf"), "a sort reported done without its output");
        NomesSortida(w, "o.dbf");
        std::vector<std::string> ordenats = Registres("c:\\w\\o.dbf"), originals = registres;
        std::sort(ordenats.begin(), ordenats.end());
        std::sort(originals.begin(), originals.end());
        VX_COMPROVA(ordenats == originals, "the sorted copy holds other records");
    } else {
        NomesSortida(w, "o.dbf");
    }

    // Records extracted.
    fuzz::CarpetaBuida(w);
    if (n > 0 && ExtreuRegistresDBF("c:\\d\\t.dbf", "c:\\w\\e.dbf", {n - 1, 0}) == 1) {
        NomesSortida(w, "e.dbf");
        const std::vector<std::string> e = Registres("c:\\w\\e.dbf");
        VX_COMPROVA(e.size() == 2 && e[0] == registres[n - 1] && e[1] == registres[0], "other records extracted");
    }

    // A search for the first record's value.
    if (n > 0) {
        std::vector<uint32_t> trobats;
        std::string valor;
        TaulaDBF s = ObreTaulaDBF("c:\\d\\t.dbf");
        if (s && LlegeixCellaDBF(*s, camp, 0, valor) == 1) {
            s.reset();
            if (CercaRegistresAmbValorCamp("c:\\d\\t.dbf", camp, valor, trobats, nullptr, com_text, 0, 0) == 1)
                for (size_t i = 0; i < trobats.size(); ++i)
                    VX_COMPROVA(trobats[i] < n && (i == 0 || trobats[i] > trobats[i - 1]), "records found");
        }
    }
    VX_COMPROVA(fuzz::Contingut(c / "d") == font, "the table changed");
    return 0;
}
