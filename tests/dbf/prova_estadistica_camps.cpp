// Field statistics by groups: nested levels, case-blind grouping, the
// element a polygon layer skips, blanks and dBASE's overflow mark, checks,
// DBF names, and output tables whose REL the library reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "dbf/estadistica_camps.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "prova_dbf_comu.h"

namespace {

class ProvaEstadisticaCamps : public ProvaDBF {
protected:
    // A layer of the kind (pnt or pol) whose elements 0..n-1 have the records
    // (each given with its deletion byte).
    void Capa(const std::string& extensio, const std::vector<std::string>& registres)
    {
        TaulaProva t{{{"ID", 'N', 2}, {"G1", 'C', 3}, {"G2", 'C', 1}, {"V", 'N', 4}}, registres};
        Posa("capa.dbf", t.Bytes());
        std::string capcalera = extensio == "pol" ? "POL 1.0" : "PNT 1.0";
        capcalera += '\0';
        capcalera += std::string(32, '\0');
        capcalera += static_cast<char>(registres.size());
        capcalera += std::string(7, '\0');
        Posa("capa." + extensio, capcalera);
        Posa(std::string("capa") + (extensio == "pol" ? "P" : "T") + ".rel",
             "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\nIdGrafic=ID\r\n"
             "AssociatRel=ID\r\n");
    }

    int Calcula(const std::string& rel, const std::vector<std::string>& grups, const std::string& sortida, int tipus,
                DescriptorEstadistiques& d)
    {
        return CalculaEstadistiquesPerGrups(Nom(rel), grups, {"V"}, {CAMP_ESTADISTIC_NUMERIC}, {&d}, Nom(sortida), tipus,
                                            ";", "t", nullptr, nullptr, 0);
    }

    std::vector<std::string> Columna(const std::string& taula, uint16_t camp)
    {
        std::vector<std::string> v;
        TaulaDBF t = ObreTaulaDBF(Nom(taula));
        if (!t)
            return v;
        for (uint32_t r = 0; r < t->nRegistres; ++r) {
            std::string c;
            LlegeixCellaDBF(*t, camp, r, c);
            v.push_back(c);
        }
        return v;
    }
};

TEST_F(ProvaEstadisticaCamps, NivellsIGrupsSenseMajuscules)
{
    Capa("pnt", {"  0A  x   1", "  1a  y   2", "  2B  x   4", "  3abcx   8", "  4ABCx    "});
    DescriptorEstadistiques d;
    CreaDescriptorEstadistiques(d);
    for (int s : {EST_N_REGISTRES_EXAMINATS, EST_N_REGISTRES_AMB_DADES, EST_SUMATORI, EST_RANG, EST_PERCENT_OCURRENCIES_NODATA})
        d[static_cast<size_t>(s)].IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
    ASSERT_EQ(Calcula("capaT.rel", {"G1", "G2"}, "", ESTADISTIQUES_DBF, d), 0) << ::testing::PrintToString(TextsQuadres());
    // Level 1: A (2 rows), abc (2), B (1); level 2: (A,x) (A,y) (abc,x) (B,x): (B,x) starts a
    // group although x equals the previous group's.
    EXPECT_EQ(Columna("G1.dbf", 0).size(), 3u);
    EXPECT_EQ(Columna("G2_G1.dbf", 0).size(), 4u);
    EXPECT_EQ(Columna("G1.dbf", 1), (std::vector<std::string>{"                   2", "                   2",
                                                              "                   1"}));
    // The blank value is examined, not counted as data; the range of
    // integers counts both ends.
    TaulaDBF t = ObreTaulaDBF(Nom("G1.dbf"));
    ASSERT_TRUE(t);
    std::vector<std::string> noms;
    for (const DescriptorCampDBF& c : t->Camp)
        noms.push_back(c.NomCamp);
    EXPECT_EQ(noms, (std::vector<std::string>{"G1", "NREGTOT0", "NREGDAD0", "SUMA0", "RANG0", "PCNTGRPND0"}));
    EXPECT_EQ(Columna("G1.dbf", 2)[2], "                   1");  // abc: one value of two rows
    EXPECT_EQ(Columna("G1.dbf", 4)[0], "                   2");  // A: 2 - 1 + 1
    for (const DescriptorCampDBF& c : t->Camp)
        EXPECT_LE(c.NomCamp.size(), 10u);
}

TEST_F(ProvaEstadisticaCamps, PoligonsSaltenElZeroIComprovacions)
{
    Capa("pol", {"  0A  x   1", "  1A  x   2", "  2A  x   4"});
    DescriptorEstadistiques d;
    CreaDescriptorEstadistiques(d);
    d[EST_SUMATORI].IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
    ASSERT_EQ(Calcula("capaP.rel", {"G1"}, "", ESTADISTIQUES_DBF, d), 0);
    EXPECT_EQ(Columna("G1.dbf", 1), (std::vector<std::string>{"                   6"}));
    // Refusals: a csv name for HTML, no grouping field, a layer that is no REL.
    EXPECT_EQ(Calcula("capaP.rel", {"G1"}, "e.csv", ESTADISTIQUES_HTML, d), 1);
    EXPECT_EQ(Calcula("capaP.rel", {}, "e.csv", ESTADISTIQUES_CSV, d), 1);
    EXPECT_EQ(Calcula("capa.dbf", {"G1"}, "e.csv", ESTADISTIQUES_CSV, d), 1);
    const std::vector<std::string> textos = TextsQuadres();
    ASSERT_EQ(textos.size(), 3u);
    for (const std::string& t : textos)
        EXPECT_EQ(t, "Invalid option.");
    // A value that is not a number fails, named.
    Capa("pnt", {"  0A  x  1x"});
    EXPECT_EQ(Calcula("capaT.rel", {"G1"}, "", ESTADISTIQUES_DBF, d), 1);
    EXPECT_EQ(TextsQuadres(), (std::vector<std::string>{"The value 1x of field V is not a number."}));
}

// The asterisks dBASE writes for a number too wide for its cell are no value
// (examined, not counted as data), as a blank is; each output table is
// written with its REL, which opens as a generic table (a table alone: no
// IdGrafic), or, when the REL cannot be written, not at all.
TEST_F(ProvaEstadisticaCamps, OverflowMarkAndTablesThatReadBack)
{
    Capa("pnt", {"  0A  x****", "  1A  x   2", "  2A  x   5"});
    DescriptorEstadistiques d;
    CreaDescriptorEstadistiques(d);
    for (int s : {EST_N_REGISTRES_EXAMINATS, EST_N_REGISTRES_AMB_DADES, EST_SUMATORI})
        d[static_cast<size_t>(s)].IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
    ASSERT_EQ(Calcula("capaT.rel", {"G1"}, "", ESTADISTIQUES_DBF, d), 0) << ::testing::PrintToString(TextsQuadres());
    EXPECT_TRUE(TextsQuadres().empty());
    EXPECT_EQ(Columna("G1.dbf", 1), (std::vector<std::string>{"                   3"}));
    EXPECT_EQ(Columna("G1.dbf", 2), (std::vector<std::string>{"                   2"}));
    EXPECT_EQ(Columna("G1.dbf", 3), (std::vector<std::string>{"                   7"}));
    BD4 bd;
    ASSERT_EQ(ObreBD4(Nom("G1.rel"), bd, std::nullopt, 0), 0) << ::testing::PrintToString(TextsQuadres());
    ASSERT_TRUE(bd.taula_dbf);
    EXPECT_EQ(bd.taula_dbf->ncamps, 4);
    EXPECT_EQ(bd.taula_dbf->CampIdGrafic, 4);

    // A read-only REL: no new table beside it.
    std::filesystem::remove(Cami("G1.dbf"));
    Posa("G1.rel", "old\r\n");
    ASSERT_EQ(chmod(Cami("G1.rel").c_str(), 0444), 0);
    EXPECT_EQ(Calcula("capaT.rel", {"G1"}, "", ESTADISTIQUES_DBF, d), 1);
    EXPECT_FALSE(std::filesystem::exists(Cami("G1.dbf")));
    EXPECT_EQ(Llegeix("G1.rel"), "old\r\n");
}

// A grouping field whose name makes no part of a file name (a control
// character, none at all, a separator) refuses the DBF output, saying so,
// before any level is written: the table's name would be ".dbf", or a file
// of the current folder or of the drive's root.
TEST_F(ProvaEstadisticaCamps, NomDeGrupQueNoEsNomDeFitxer)
{
    struct Cas {
        std::string camp;
        std::vector<std::string> grups;
        std::string nom;  // in the message
    };
    const std::vector<Cas> casos = {
        {"\x03ODI", {"\x03ODI"}, "\x03ODI.dbf"},
        {"", {""}, ".dbf"},
        {"", {"G", ""}, "_G.dbf"},
        {"\\X", {"\\X"}, "\\X.dbf"},
        {"A:X", {"A:X"}, "A:X.dbf"},
    };
    const std::filesystem::path actual = Arrel() / "actual";
    std::filesystem::create_directories(actual);
    // Every file of the system's drive.
    const auto Fitxers = [&] {
        std::vector<std::string> v;
        for (const auto& f : std::filesystem::recursive_directory_iterator(Arrel() / "drive_c"))
            v.push_back(f.path().string());
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        TaulaProva t{{{"ID", 'N', 2}, {cas.camp, 'C', 1}, {"G", 'C', 1}, {"V", 'N', 4}}, {"  0xa   1", "  1yb   2"}};
        Posa("capa.dbf", t.Bytes());
        Posa("capa.pnt", std::string("PNT 1.0") + '\0' + std::string(32, '\0') + '\2' + std::string(7, '\0'));
        Posa("capaT.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n"
                          "IdGrafic=ID\r\nAssociatRel=ID\r\n");
        const size_t vistos = TextsQuadres().size();
        const std::vector<std::string> fitxers = Fitxers();
        const std::filesystem::path abans = std::filesystem::current_path();
        std::filesystem::current_path(actual);
        DescriptorEstadistiques d;
        CreaDescriptorEstadistiques(d);
        d[EST_SUMATORI].IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
        const int r = CalculaEstadistiquesPerGrups(Nom("capaT.rel"), cas.grups, {"V"}, {CAMP_ESTADISTIC_NUMERIC}, {&d},
                                                   Nom(""), ESTADISTIQUES_DBF, ";", "t", nullptr, nullptr, 0);
        std::filesystem::current_path(abans);
        EXPECT_EQ(r, 1);
        const std::vector<std::string> textos = TextsQuadres();
        EXPECT_EQ(std::vector<std::string>(textos.begin() + static_cast<std::ptrdiff_t>(vistos), textos.end()),
                  (std::vector<std::string>{"This program cannot consider " + cas.nom + " as a valid file name."}));
        EXPECT_TRUE(std::filesystem::is_empty(actual));
        EXPECT_EQ(Fitxers(), fitxers);
    }
}

}  // namespace
