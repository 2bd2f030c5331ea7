// A map series made by the test under c:\md: the Multiseries ms.rel with its
// main table ms.dbf, its Series table series.dbf (joined through two join
// names, the first naming a table without file) and its Sheets table
// fulls.dbf described by fulls.rel, whose ID_TALL joins the Cuts table; the
// Series serie.rel; the Sheet full.rel, whose extent comes from the cut
// polygon layer tall.pol; and the point Layer-sheet puntsT.rel of theme 1,
// date 2020, sheet F1, cut T1.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/ordre_bytes.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "docrel/metadata_rel.h"
#include "general/fitxers.h"
#include "general/text.h"
#include "geometry/libtop.h"
#include "prova_metadades_comu.h"

// Fixture that writes a small but complete map series in SetUp and reads RELs back through
// Llegeix. Names in one file must match those in the others: codes in ms.dbf lead through the
// joins to serie.rel, full.rel and the cut, so changing an identifier, column or file name means
// changing it wherever it is used. The helpers that assert return void, as the ASSERT macros need,
// and a failure in one leaves that helper alone.
class ProvaSerieMapes : public ProvaMetadades {
protected:
    // Goes before the sections of most RELs made here. PuntsREL does not include it, so its
    // callers have to add it.
    static constexpr const char* VERSIO = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";

    // A DBF of text fields (name, width) and rows, written by the library.
    void Taula(const std::string& nom, const std::vector<std::pair<std::string, int>>& camps,
               const std::vector<std::vector<std::string>>& files) const
    {
        // Each row must have at least as many values as there are fields, and no value may be
        // longer than its field: padding does not cut, so a long text would shift the columns
        // after it.
        TaulaDBF t = CreaTaulaDBF(static_cast<uint16_t>(camps.size()));
        for (size_t i = 0; i < camps.size(); ++i)
            InicialitzaCampDBF(t->Camp[i], camps[i].first, "", 'C', static_cast<uint8_t>(camps[i].second), 0, 1);
        CalculaDesplacamentsCampsDBF(*t);
        ASSERT_EQ(EscriuCapcaDBF(*t, Nom(nom).c_str(), 1), 1);
        for (size_t r = 0; r < files.size(); ++r) {
            // A DBF record begins with its deletion flag, and a space means the record is live.
            // The fields follow with no separators, which is why each is padded to its full width.
            std::string registre = " ";
            for (size_t i = 0; i < camps.size(); ++i)
                registre += FormataCadena("%-*s", camps[i].second, files[r][i].c_str());
            ASSERT_EQ(EscriuRegistreDBF(*t, static_cast<uint32_t>(r), registre), 1);
        }
        // The row count is known to the header only after the rows are written, so it is set and
        // saved last. Without this step a reader would take the count from the header written
        // before any row.
        t->nRegistres = static_cast<uint32_t>(files.size());
        ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
    }

    void TaulaMultiserie(const std::vector<std::vector<std::string>>& files, bool amb_tall = true) const
    {
        std::vector<std::pair<std::string, int>> camps = {
            {"FITXER", 40}, {"ID_TEMA", 10}, {"ID_DATA", 10}, {"ID_FULL", 10}, {"ID_TALL", 10}};
        // Removes the last column. Rows may still carry five values, because Taula reads only as
        // many as there are fields.
        if (!amb_tall)
            camps.pop_back();
        Taula("ms.dbf", camps, files);
    }

    void Topologia(const std::string& nom, const char* tipus, const std::vector<Envolupant>& poligons) const
    {
        std::FILE* f = ObreFitxer(Nom(nom), "wb");
        ASSERT_TRUE(f);
        CapcaleraFitxerVector c;
        c.Tipus = tipus;
        c.VersioMajor = 1;
        c.VersioMinor = 0;
        // A fixed wide extent, whatever the polygons are. A test that finds 3 to 8 has therefore
        // used the polygons of the sheet and not the extent of the file.
        c.Env = {0, 100, 0, 100};
        c.n = static_cast<uint32_t>(poligons.size());
        ASSERT_EQ(EscriuCapcaleraFitxerVector(f, c), 0);
        for (const Envolupant& e : poligons) {
            // Each polygon is one header record, zero except for four little-endian doubles in its
            // first 32 bytes, in the order MinX, MaxX, MinY, MaxY. An empty list gives a file with
            // its header alone, enough for the .arc files.
            unsigned char registre[MIDA_CAPCALERA_POLIGON] = {};
            const double v[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
            for (size_t k = 0; k < 4; ++k)
                EscriuDoubleLE(registre + 8 * k, v[k]);
            ASSERT_EQ(std::fwrite(registre, 1, sizeof registre, f), sizeof registre);
        }
        std::fclose(f);
    }

    // A point geometry file whose header gives the envelope.
    void Punts(const std::string& nom, double minx, double maxx, double miny, double maxy) const
    {
        // The four doubles start at byte 8 and fill bytes 8 to 39 of the 48. The rest is zero, so
        // the file declares an envelope without holding points.
        std::string capcalera(48, '\0');
        const double v[4] = {minx, maxx, miny, maxy};
        for (size_t k = 0; k < 4; ++k)
            EscriuDoubleLE(reinterpret_cast<unsigned char*>(&capcalera[8 + 8 * k]), v[k]);
        Posa(nom, capcalera);
    }

    void SetUp() override
    {
        ProvaMetadades::SetUp();
        // The cut: polygons 3 and 7 are sheet F1: envelope (3, 8, 3, 9).
        std::vector<Envolupant> poligons;
        // Polygon i spans X from i to i + 1 and Y from i to i + 2. Number 3 is (3, 4, 3, 5) and
        // number 7 is (7, 8, 7, 9). F1's polygons are not neighbours, so an envelope taken from
        // the first match alone would end at 4 and 5.
        for (int i = 0; i < 9; ++i)
            poligons.push_back({double(i), double(i + 1), double(i), double(i + 2)});
        Topologia("tall.pol", ".pol", poligons);
        Topologia("tall.arc", ".arc", {});
        Posa("tallP.rel", std::string("[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\n") +
                              "[METADADES]\r\nFileIdentifier=tall_1\r\nhierarchyLevelName=##Tall##\r\n"
                              "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=tall.arc\r\n"
                              "[TAULA_PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nIdEntitat=ID_ENT\r\n");
        {
            TaulaDBF t = CreaTaulaDBF(3);
            InicialitzaCampDBF(t->Camp[0], "ID_GRAFIC", "", 'N', 5, 0, 1);
            InicialitzaCampDBF(t->Camp[1], "ID_ENT", "", 'C', 10, 0, 1);
            InicialitzaCampDBF(t->Camp[2], "NOM_FULL", "", 'C', 20, 0, 1);
            CalculaDesplacamentsCampsDBF(*t);
            ASSERT_EQ(EscriuCapcaDBF(*t, Nom("tallP.dbf").c_str(), 1), 1);
            for (uint32_t i = 0; i < 9; ++i) {
                const bool f1 = i == 3 || i == 7;
                // The widths 5, 10 and 20 repeat those of the three fields above and must change
                // with them. ID_GRAFIC is the polygon's index, which ties the row to its place in
                // tall.pol.
                const std::string registre = " " + FormataCadena("%5u", i) + FormataCadena("%-10s", f1 ? "F1" : "F2") +
                                             FormataCadena("%-20s", "Sheet");
                ASSERT_EQ(EscriuRegistreDBF(*t, i, registre), 1);
            }
            t->nRegistres = 9;
            ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
        }

        // The Multiseries holds what the other levels lack, such as the lineage and the reference
        // system. The spaces around J0 and J1 are deliberate input: the names have to be found
        // without them, and the search has to go on past J0, whose table names no file, to reach
        // the Series.
        Posa("ms.rel", std::string(VERSIO) +
                           "[METADADES]\r\nFileIdentifier=ms_1\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Multiserie##\r\n"
                           "nOrganismes=1\r\n[METADADES:ORGANISME_1]\r\nOrganisationName=Series office\r\n"
                           "[IDENTIFICATION]\r\nDatasetTitle=Map series\r\ntopicCategory=001\r\n"
                           "AlternateTitle1=Common\r\n"
                           "[OVERVIEW]\r\nobjects=T\r\nsummary=MS summary\r\nnOrganismes=1\r\n"
                           "[OVERVIEW:ORGANISME_1]\r\nrole=007\r\nOrganisationName=Mapping agency\r\n"
                           "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemDefinition=Local\r\nunitats=m\r\n"
                           "[EXTENT]\r\nMinX=0\r\nMaxX=1000\r\nMinY=0\r\nMaxY=1000\r\n"
                           "[QUALITY:LINEAGE]\r\nLineageStatement=MS lineage\r\n"
                           "[TAULA_PRINCIPAL]\r\nNomFitxer=ms.dbf\r\n"
                           "[TAULA_PRINCIPAL:ID_TEMA]\r\nIndexsJoinTaula= J0 , J1 \r\nJoinTaula_J0=BUIDA\r\n"
                           "JoinTaula_J1=SERIES\r\n[TAULA_BUIDA]\r\nDescripcio=none\r\n"
                           "[TAULA_SERIES]\r\nNomFitxer=series.dbf\r\n"
                           "[TAULA_PRINCIPAL:ID_FULL]\r\nIndexsJoinTaula=JF\r\nJoinTaula_JF=FULLS\r\n"
                           "[TAULA_FULLS]\r\nNomFitxer=fulls.rel\r\n");
        Posa("fulls.rel", std::string(VERSIO) +
                              "[TAULA_PRINCIPAL]\r\nNomFitxer=fulls.dbf\r\n"
                              "[TAULA_PRINCIPAL:ID_TALL]\r\nIndexsJoinTaula=JT\r\nJoinTaula_JT=TALLS\r\n"
                              "[TAULA_TALLS]\r\nNomFitxer=tallP.dbf\r\n");
        // The first row shares date, sheet and cut with the second and differs in theme, 10
        // against 1. The Series table also lists theme 10 first, so a comparison by prefix would
        // lead to serie10.rel, which is not created here.
        TaulaMultiserie({{"altre.pnt", "10", "2020", "F1", "T1"}, {"punts.pnt", "1", "2020", "F1", "T1"}});
        Taula("series.dbf", {{"ID_TEMA", 10}, {"ID_DATA", 10}, {"FITXER", 40}},
              {{"10", "2020", "serie10.rel"}, {"1", "2020", "serie.rel"}, {"2", "2020", "serie2.rel"}});
        Taula("fulls.dbf", {{"ID_FULL", 10}, {"ID_TALL", 10}, {"FITXER", 40}}, {{"F1", "T1", "full.rel"}});

        Posa("serie.rel", std::string(VERSIO) +
                              "[METADADES]\r\nFileIdentifier=1_2020\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Serie##\r\n"
                              "parentIdentifierFile1=ms.rel\r\n"
                              "[IDENTIFICATION]\r\nDatasetTitle=Theme 1\r\ntopicCategory=001,006\r\n"
                              "[OVERVIEW]\r\nobjects=T\r\nsummary=Series summary\r\nnOrganismes=1\r\n"
                              "[OVERVIEW:ORGANISME_1]\r\nrole=002\r\nOrganisationName=Theme editor\r\n"
                              "[EXTENT]\r\nMinX=0\r\nMaxX=500\r\nMinY=0\r\nMaxY=500\r\n");
        // The Sheet has neither summary nor envelope. Its extent comes from the aggregation marked
        // EsRelDeTall, which selects entity F1 of the cut layer.
        Posa("full.rel", std::string(VERSIO) +
                             "[METADADES]\r\nFileIdentifier=f1_t1\r\nhierarchyLevel=006\r\nhierarchyLevelName=##Full##\r\n"
                             "parentIdentifierFile1=ms.rel\r\n"
                             "[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=tall.pol\r\n"
                             "associationType=003\r\nEsRelDeTall=1\r\naggregateDataSetIdEntitat=F1\r\n");
        Punts("punts.pnt", 4, 5, 4, 5);
        Posa("puntsT.rel", std::string(VERSIO) + PuntsREL());
    }

    // The layer's REL with the Sheet link first and the Series link second. Both have
    // EsRelDeSerie=1, and the association type tells them apart: 002 for the Sheet, 003 for the
    // Series. Tests pass other names to build wrong links and loops. Summary, envelope and
    // reference system are absent, so they have to come from elsewhere.
    static std::string PuntsREL(const std::string& agregacions = "full.rel", const std::string& serie = "serie.rel")
    {
        return "[METADADES]\r\nFileIdentifier=punts_1\r\nparentIdentifierFile1=ms.rel\r\n"
               "[IDENTIFICATION]\r\nDatasetTitle=Points\r\ntopicCategory=014\r\nAlternateTitle1=Own\r\n"
               "[OVERVIEW]\r\nnOrganismes=1\r\n[OVERVIEW:ORGANISME_1]\r\nrole=007\r\nOrganisationName=Own party\r\n"
               "[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=" + agregacions +
               "\r\nassociationType=002\r\nEsRelDeSerie=1\r\n"
               "[IDENTIFICATION:AGGREGATION_INFO2]\r\naggregateDatasetIdentifierFile=" + serie +
               "\r\nassociationType=003\r\nEsRelDeSerie=1\r\n";
    }

    int32_t Llegeix(const std::string& nom, std::unique_ptr<MetaDadesCapa>& md, unsigned opcions = 1)
    {
        // Tests rewrite RELs under the same name, as with ms.rel or the saved puntsT.rel. The INI
        // cache is reset before each read so that the new text is used and not the one kept from
        // an earlier read.
        ReiniciaCauINI();
        return LlegeixMetaDades(Nom(nom), md, nullptr, opcions);
    }
};
