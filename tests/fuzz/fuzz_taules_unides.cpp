// A point layer's table and its REL on any bytes (the REL's length in 16
// bits, the REL, then the table; byte 0 of the REL part's length also
// chooses the output form), beside a joined table the REL may name: the
// physical join writes one table whose records come from the main table in
// order; the flattening of the REL's joins writes one table and its REL that
// read back and leaves no temporary file; a record as text stays within its
// row limit; the statistics by groups write only their outputs, whose
// tables read back. Nothing is written beside the layer, in the program's
// current folder while the statistics run, or in the folder the target was
// started from.
#include <algorithm>
#include <functional>

#include "dbf/bd4.h"
#include "dbf/estadistica_camps.h"
#include "dbf/f_dbf.h"
#include "dbf/join_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/registre_text.h"
#include "fuzz_comu.h"
#include "general/fitxers.h"
#include "plataforma/sistema.h"
#include "taula_dbf.h"

namespace {

namespace fs = std::filesystem;

// Tables past this many records are left to the table targets.
constexpr uint32_t MAX_REGISTRES = 512;

const std::string& TaulaUnida()
{
    static const std::string t = fuzz::BytesTaulaDBF({{"CODI", 'C', 2}, {"NOM", 'C', 5}, {"Q", 'N', 3}},
                                                     {"A alfa   1", "B beta  22", "A altra333", "Z zeta    "});
    return t;
}

// The point file of n elements.
std::string Punts(uint32_t n)
{
    std::string c = std::string("PNT 1.0") + '\0' + std::string(32, '\0');
    for (int i = 0; i < 4; ++i)
        c += static_cast<char>(n >> (8 * i));
    return c + std::string(4, '\0');
}

void NomesSortides(const fs::path& w, const std::function<bool(const std::string&)>& permes)
{
    for (const std::string& nom : fuzz::Arbre(w))
        VX_COMPROVA(permes(nom), "wrote " + nom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const auto [rel, dbf] = fuzz::DivideixEntrada(dades, mida);
    if (fuzz::NomenaUnitatZ(rel))
        return 0;
    const int forma = mida > 0 ? dades[0] % 3 : 0;
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "d";
    fuzz::EscriuFitxer(d / "capa.dbf", dbf);
    fuzz::EscriuFitxer(d / "u.dbf", TaulaUnida());
    fuzz::EscriuFitxer(d / "capaT.rel", rel);
    fuzz::NormalitzaINI("c:\\d\\capaT.rel");
    TaulaDBF principal = ObreTaulaDBF("c:\\d\\capa.dbf");
    if (!principal || principal->nRegistres > MAX_REGISTRES || principal->ncamps == 0)
        return 0;
    const uint32_t n = principal->nRegistres;
    fuzz::EscriuFitxer(d / "capa.pnt", Punts(n));
    const std::map<std::string, std::string> font = fuzz::Contingut(d);
    // The private temporary folder of the process, made at its first use.
    const fs::path temporal = DonaDirectoriTemporalPrivat();
    const std::set<std::string> temporals = fuzz::Arbre(temporal);

    // The physical join on the main table's first field.
    const fs::path w = fuzz::CarpetaBuida(c / "w");
    for (const int mode : {JOIN_TOTS_ELS_IGUALS, JOIN_PRIMER_IGUAL}) {
        const std::vector<CampJoinDBF> camps = {{0, 0}, {1, 1}};
        MapaRegistres mapa;
        const int r = JoinFisicDBFIRP("c:\\d\\capa.dbf", "c:\\d\\u.dbf", "c:\\w\\s.dbf", 1, {0}, {0}, 1, 1, &camps,
                                      mode, 1, 1, &mapa);
        NomesSortides(w, [](const std::string& nom) { return nom == "s.dbf"; });
        if (r != 1 || !fs::exists(w / "s.dbf"))
            continue;
        TaulaDBF s = ObreTaulaDBF("c:\\w\\s.dbf");
        VX_COMPROVA(s, "the joined table does not open");
        VX_COMPROVA(s->ncamps == 2, std::to_string(s->ncamps));
        VX_COMPROVA(mapa.entrades.size() == s->nRegistres, std::to_string(mapa.entrades.size()));
        for (size_t k = 0; k < mapa.entrades.size(); ++k) {
            VX_COMPROVA(mapa.entrades[k] >= 0 && mapa.entrades[k] < static_cast<int64_t>(n),
                        std::to_string(mapa.entrades[k]));
            VX_COMPROVA(k == 0 || mapa.entrades[k] >= mapa.entrades[k - 1], "records out of order");
        }
        if (mode == JOIN_PRIMER_IGUAL)
            VX_COMPROVA(s->nRegistres <= n, std::to_string(s->nRegistres));
        s.reset();
        fs::remove(w / "s.dbf");
    }
    principal.reset();

    // The REL's joins flattened into one table with its REL.
    BuidaCauINI();
    BD4 bd;
    if (ObreBD4("c:\\d\\capaT.rel", bd, std::nullopt, 0) == 0) {
        unsigned flags = APLANA_CONSERVA_SENSE_PARELLA;
        const std::string sortida = "c:\\w\\pla.dbf";
        if (AplanaTaulaRelacional(bd, nullptr, &sortida, nullptr, flags) == 0 && fs::exists(w / "pla.rel")) {
            BuidaCauINI();
            BD4 pla;
            VX_COMPROVA(ObreBD4("c:\\w\\pla.rel", pla, std::nullopt, 0) == 0, "the flattened table does not read back");
            AlliberaBD4(pla);
        }
        NomesSortides(w, [](const std::string& nom) { return nom == "pla.rel" || nom == "pla.dbf"; });
        std::string deixats;
        for (const std::string& nom : fuzz::Arbre(temporal))
            if (!temporals.count(nom))
                deixats += nom + " ";
        VX_COMPROVA(deixats.empty(), "temporary files were left: " + deixats);
        // Each record as text, by its graphic identifier.
        for (uint32_t clau = 0; clau < std::min<uint32_t>(n, 4); ++clau)
            for (const unsigned f : {0u, TEXT_REGISTRE_XML | TEXT_REGISTRE_CAMP_AMB_JOINS}) {
                TextsRegistre t;
                DonaTextsRegistreBD4(bd, t, DonaMidaTextRegistreBD4(bd), clau, std::string("m"), 0, 1, 0, f);
                VX_COMPROVA(t.files.size() <= MAX_FILES_TEXTS_REGISTRE, std::to_string(t.files.size()));
            }
        AlliberaBD4(bd);
    }

    // Statistics of the table's fields, grouped by its second (or first),
    // with an empty folder of the system root as the program's current
    // folder: a file named without its folder would land there. The
    // program's own change of folder: the platform took the process's at its
    // first use, and a chdir would not move it.
    fuzz::CarpetaBuida(w);
    BuidaCauINI();
    const fs::path actual = fuzz::CarpetaBuida(fuzz::Arrel() / "actual");
    const std::string abans_actual = DonaDirectoriActual();
    VX_COMPROVA(CanviaDirectoriActual(fuzz::Programa(actual)) == 0, actual.string());
    if (TaulaDBF t = ObreTaulaDBF("c:\\d\\capa.dbf")) {
        const std::string grup = t->Camp[t->ncamps > 1 ? 1 : 0].NomCamp;
        const std::string camp = t->Camp[t->ncamps - 1].NomCamp;
        t.reset();
        DescriptorEstadistiques e;
        CreaDescriptorEstadistiques(e);
        for (EntradaEstadistica& x : e)
            x.IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
        const int tipus[] = {ESTADISTIQUES_CSV, ESTADISTIQUES_HTML, ESTADISTIQUES_DBF};
        const char* sortides[] = {"c:\\w\\e.csv", "c:\\w\\e.htm", "c:\\w"};
        const char* noms[] = {"e.csv", "e.htm", ""};
        for (const uint8_t tipus_camp : {CAMP_ESTADISTIC_NUMERIC, CAMP_ESTADISTIC_TEXT}) {
            const int r = CalculaEstadistiquesPerGrups("c:\\d\\capaT.rel", {grup}, {camp}, {tipus_camp}, {&e},
                                                       sortides[forma], tipus[forma], ";", "t", nullptr, nullptr, 2);
            AlliberaTextosEstadistiques(e, 1);
            for (const std::string& nom : fuzz::Arbre(w)) {
                const std::string ext = fs::path(nom).extension().string();
                VX_COMPROVA(forma == 2 ? ext == ".dbf" || ext == ".rel" : nom == noms[forma],
                            "wrote " + nom);
                if (r == 0 && ext == ".dbf")
                    VX_COMPROVA(ObreTaulaDBF("c:\\w\\" + nom), "a statistics table does not open: " + nom);
            }
            fuzz::CarpetaBuida(w);
        }
    }
    VX_COMPROVA(CanviaDirectoriActual(abans_actual) == 0, abans_actual);
    VX_COMPROVA(fuzz::Arbre(actual).empty(), "wrote into the current folder: " + *fuzz::Arbre(actual).begin());
    VX_COMPROVA(fuzz::Contingut(d) == font, "the layer's folder changed: " + fuzz::Diferencies(font, fuzz::Contingut(d)));
    BuidaCauINI();
    return 0;
}
