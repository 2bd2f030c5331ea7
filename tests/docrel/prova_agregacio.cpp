// Aggregations of a layer and the sheet of a cartographic cut: numbered
// sections with a gap, missing files, repeated links, the envelope and names
// a sheet takes from the cut's polygons (a .pol file, its arc file and a
// table written here), and a cut that is no polygon file.
#include <gtest/gtest.h>

#include "base/cadenes.h"
#include "comu/eines_prova.h"
#include "base/ordre_bytes.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "docrel/agregacio.h"
#include "docrel/metadata_rel.h"
#include "general/fitxers.h"
#include "geometry/libtop.h"
#include "prova_metadades_comu.h"

namespace {

class ProvaAgregacio : public ProvaMetadades {
protected:
    // The header and a record per envelope, after parelles pairs of the
    // polygons on each side of an arc (bytes that read as no envelope).
    void Topologia(const std::string& nom, const char* tipus, const std::vector<Envolupant>& poligons,
                   uint32_t parelles = 0) const
    {
        std::FILE* f = ObreFitxer(Nom(nom), "wb");
        ASSERT_TRUE(f);
        CapcaleraFitxerVector c;
        c.Tipus = tipus;
        c.VersioMajor = 1;
        c.VersioMinor = 0;
        c.Env = {0, 100, 0, 100};
        c.n = static_cast<uint32_t>(poligons.size());
        ASSERT_EQ(EscriuCapcaleraFitxerVector(f, c), 0);
        const std::string bytes_parelles(8 * size_t{parelles}, '\x11');
        ASSERT_EQ(std::fwrite(bytes_parelles.data(), 1, bytes_parelles.size(), f), bytes_parelles.size());
        for (const Envolupant& e : poligons) {
            unsigned char registre[MIDA_CAPCALERA_POLIGON] = {};
            const double v[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
            for (size_t k = 0; k < 4; ++k)
                EscriuDoubleLE(registre + 8 * k, v[k]);
            ASSERT_EQ(std::fwrite(registre, 1, sizeof registre, f), sizeof registre);
        }
        std::fclose(f);
    }
    // The cut: polygons 0-8, polygon i from (i, i) to (i + 1, i + 2), over
    // an arc file of n_arcs arcs; the table gives polygons 3 and 7 the
    // entity F1 and the names given.
    void Tall(const std::string& nord, const std::string& sud, uint32_t n_arcs = 0) const
    {
        std::vector<Envolupant> poligons;
        for (int i = 0; i < 9; ++i)
            poligons.push_back({double(i), double(i + 1), double(i), double(i + 2)});
        Topologia("tall.pol", ".pol", poligons, n_arcs);
        // Only the arc file's header is read: its count of arcs.
        Topologia("tall.arc", ".arc", std::vector<Envolupant>(n_arcs));
        Posa("tallP.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
                          "[METADADES]\r\nFileIdentifier=tall_00001\r\n"
                          "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=tall.arc\r\n"
                          "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nIdEntitat=ID_ENT\r\n");
        TaulaDBF t = CreaTaulaDBF(3);
        InicialitzaCampDBF(t->Camp[0], "ID_GRAFIC", "", 'N', 5, 0, 1);
        InicialitzaCampDBF(t->Camp[1], "ID_ENT", "", 'C', 10, 0, 1);
        InicialitzaCampDBF(t->Camp[2], "NOM_FULL", "", 'C', 60, 0, 1);
        CalculaDesplacamentsCampsDBF(*t);
        ASSERT_EQ(EscriuCapcaDBF(*t, Nom("tallP.dbf").c_str(), 1), 1);
        for (uint32_t i = 0; i < 9; ++i) {
            const bool f1 = i == 3 || i == 7;
            std::string registre = " " + FormataCadena("%5u", i) + FormataCadena("%-10s", f1 ? "F1" : "F2") +
                                   FormataCadena("%-60s", (i == 3 ? nord : i == 7 ? sud : "Other").c_str());
            ASSERT_EQ(EscriuRegistreDBF(*t, i, registre), 1);
        }
        t->nRegistres = 9;
        ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
    }
    std::vector<InfoAgregacio> Full(const std::string& tall = "tall.pol")
    {
        Posa("full.rel", "[VERSIO]\r\nVersMetaDades=5\r\n[IDENTIFICATION:AGGREGATION_INFO1]\r\n"
                         "aggregateDatasetIdentifierFile=" + tall + "\r\nassociationType=3\r\nEsRelDeTall=1\r\n"
                         "aggregateDataSetIdEntitat=F1\r\n");
        std::vector<InfoAgregacio> llista;
        EXPECT_EQ(LlegeixInfoAgregacio(llista, Nom("full.rel"), NIVELL_JERARQUIC_SERIE, NOM_NIVELL_FULL, false, true), 0);
        return llista;
    }
};

TEST_F(ProvaAgregacio, FullDUnTall)
{
    Tall("North sheet", "South sheet");
    std::vector<InfoAgregacio> llista = Full();
    ASSERT_EQ(llista.size(), 1u);
    EXPECT_EQ(llista[0].FileIdentifierAgregat, "tall_00001");
    EXPECT_EQ(llista[0].aggregateDataSetIdEntitat, "F1");
    EXPECT_EQ(llista[0].EsRelDeSerie, 1);
    Envolupant env;
    uint8_t origen = 0;
    DonaInfoTallAgregacio(llista, TALL_ENVOLUPANT, &env, nullptr, &origen);
    EXPECT_EQ(env.MinX, 3);
    EXPECT_EQ(env.MaxX, 8);
    EXPECT_EQ(env.MinY, 3);
    EXPECT_EQ(env.MaxY, 9);
    EXPECT_EQ(origen, 4);
    std::string noms;
    DonaInfoTallAgregacio(llista, TALL_NOMS, nullptr, &noms, nullptr);
    EXPECT_EQ(noms, "North sheet - South sheet");
    EXPECT_EQ(Quadres(), 0) << Transcripcio();

    Tall(std::string(30, 'N'), std::string(30, 'S'));
    const std::optional<std::string> llargs = DonaNomsPoligonsTall(Nom("tall.pol"), "F1");
    ASSERT_TRUE(llargs);
    EXPECT_EQ(llargs->size(), 59u);
    EXPECT_EQ(llargs->substr(56), "...");
    EXPECT_EQ(llargs->substr(0, 33), std::string(30, 'N') + " - ");
    EXPECT_FALSE(DonaNomsPoligonsTall(Nom("tall.pol"), "F9"));
    EXPECT_FALSE(DonaEnvolupantPoligonsTall(Nom("tall.pol"), "F9"));
}

TEST_F(ProvaAgregacio, EnvolupantTallAmbArcs)
{
    // The polygon records follow a pair for each arc of the arc file.
    for (const uint32_t n_arcs : {0u, 1u, 3u}) {
        Tall("North sheet", "South sheet", n_arcs);
        const std::optional<Envolupant> env = DonaEnvolupantPoligonsTall(Nom("tall.pol"), "F1");
        ASSERT_TRUE(env) << n_arcs;
        EXPECT_EQ(env->MinX, 3) << n_arcs;
        EXPECT_EQ(env->MaxX, 8) << n_arcs;
        EXPECT_EQ(env->MinY, 3) << n_arcs;
        EXPECT_EQ(env->MaxY, 9) << n_arcs;
    }
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(ProvaAgregacio, TallQueNoEsDePoligons)
{
    Posa("punts.pnt", "x");
    Posa("puntsT.rel", "[VERSIO]\r\nVersMetaDades=5\r\n");
    std::vector<InfoAgregacio> llista = Full("puntsT.rel");
    ASSERT_EQ(llista.size(), 1u);
    std::string noms = "res";
    DonaInfoTallAgregacio(llista, TALL_NOMS, nullptr, &noms, nullptr);
    EXPECT_EQ(noms, "res");
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].find("must be a file of polygons and it is not"), std::string::npos) << q[0];
}

TEST_F(ProvaAgregacio, SeccionsIEnllacosRepetits)
{
    Posa("s1.rel", "[VERSIO]\r\nVersMetaDades=5\r\n[METADADES]\r\nFileIdentifier=s1_00001\r\n");
    Posa("s2.rel", "[VERSIO]\r\nVersMetaDades=5\r\n");
    Posa("capa.rel", "[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=s1.rel\r\n"
                     "associationType=3\r\nEsRelDeSerie=1\r\ninitiativeType=99\r\n"
                     "[IDENTIFICATION:AGGREGATION_INFO2]\r\naggregateDatasetIdentifierFile=falta.rel\r\n"
                     "[IDENTIFICATION:AGGREGATION_INFO3]\r\naggregateDatasetIdentifierFile=s2.rel\r\n"
                     "associationType=3\r\nEsRelDeSerie=1\r\n"
                     "[IDENTIFICATION:AGGREGATION_INFO5]\r\naggregateDatasetIdentifierFile=s2.rel\r\n");
    std::vector<InfoAgregacio> llista;
    ASSERT_EQ(LlegeixInfoAgregacio(llista, Nom("capa.rel"), NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, false, true), 0);
    ASSERT_EQ(llista.size(), 2u);  // 2 missing, 5 after the gap at 4
    EXPECT_EQ(llista[0].FileIdentifierAgregat, "s1_00001");
    EXPECT_EQ(llista[0].EsRelDeSerie, 1);
    EXPECT_EQ(llista[0].initiativeType, 0);
    EXPECT_EQ(llista[1].EsRelDeSerie, 0);
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_NE(q[0].find("Wrong value 99 in key initiativeType"), std::string::npos) << q[0];
    EXPECT_NE(q[1].find("Cannot open"), std::string::npos) << q[1];
    EXPECT_NE(q[1].find("Value in key aggregateDatasetIdentifierFile in section [IDENTIFICATION:AGGREGATION_INFO2]"),
              std::string::npos);
    EXPECT_NE(q[2].find("REL of the Series the Layer belongs to"), std::string::npos) << q[2];
    EXPECT_NE(q[2].find("it is not considered that it defines the Series."), std::string::npos) << q[2];

    std::vector<InfoAgregacio> enllacos;
    LlegeixInfoAgregacio(enllacos, Nom("capa.rel"), NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, true, false);
    EXPECT_EQ(enllacos.size(), 1u);
    EXPECT_EQ(Quadres(), 0);

    // Written and read back the same; the older, longer list is gone.
    MetaDadesCapa md;
    md.hierarchyLevel = NIVELL_JERARQUIC_CAPA;
    md.hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    md.Identificacio.AGGREGATION_INFO = enllacos;
    ASSERT_EQ(EscriuInfoAgregacio(md, Nom("capa.rel")), 0);
    std::vector<InfoAgregacio> altra;
    LlegeixInfoAgregacio(altra, Nom("capa.rel"), NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, false, true);
    ASSERT_EQ(altra.size(), 1u);
    EXPECT_EQ(altra[0].aggregateDatasetIdentifierFile, enllacos[0].aggregateDatasetIdentifierFile);
    EXPECT_EQ(altra[0].EsRelDeSerie, 1);
    EXPECT_EQ(Desa("capa.rel").find("AGGREGATION_INFO3"), std::string::npos);
}

// A file the REL only names is only read: the identifier comes from the
// first of its repeated lines, which are reported and stay on disk, byte for
// byte, with the REL itself, when the program ends.
TEST_F(ProvaAgregacio, ReadingTheAggregatedFileWritesNothing)
{
    const std::string dades = "[A]\r\nk=1\r\nk=2\r\n[METADADES]\r\nFileIdentifier=d_1\r\n"
                              "FileIdentifier=d_2\r\n[A]\r\nj=3\r\n";
    const std::string rel = "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=capaT_1\nMDIdiom=cat\n"
                            "[METADADES]\nMDIdiom=spa\n"
                            "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=dades.txt\n";
    Posa("dades.txt", dades);
    Posa("capaT.rel", rel);
    const ResultatOrdre r =
        ExecutaOrdre({SistemaProva::DirectoriBinaris() + "/metadades", "bolca", Cami("capaT.rel").string()});
    EXPECT_EQ(r.codi, 0) << r.errors;
    EXPECT_NE(r.errors.find("Duplicate key (k) in the section A."), std::string::npos) << r.errors;
    EXPECT_EQ(LlegeixFitxer(Cami("dades.txt")), dades);
    EXPECT_EQ(LlegeixFitxer(Cami("capaT.rel")), rel);

    // The same in this process, the cache emptied as at exit.
    std::vector<InfoAgregacio> llista;
    ASSERT_EQ(LlegeixInfoAgregacio(llista, Nom("capaT.rel"), NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, false, true),
              0);
    ASSERT_EQ(llista.size(), 1u);
    EXPECT_EQ(llista[0].FileIdentifierAgregat, "d_1");
    BuidaCauINI();
    EXPECT_EQ(LlegeixFitxer(Cami("dades.txt")), dades);
    EXPECT_EQ(LlegeixFitxer(Cami("capaT.rel")), rel);
}

}  // namespace
