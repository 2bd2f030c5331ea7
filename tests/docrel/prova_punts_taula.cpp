// Point layers made from a database table: the metadata read through the
// delegated REL and completed from the layer's own REL (extent from the
// record, the REL or the points file; dates; table; process steps), and the
// writer's part in the layer's own REL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "docrel/punts_taula.h"
#include "general/cadenes.h"
#include "general/ini.h"
#include "prova_metadades_comu.h"

namespace {

// The tests build a layer out of up to four small files: its own REL with a table beside it, a
// second REL that holds the metadata, and sometimes a points file. A read starts at the layer's
// REL, follows its delegation section to the other one, and then fills in what belongs to the
// layer. Since several files can state the same thing, the tests give them different values, so
// that the result tells which one was used. The write test checks that each part goes back to the
// REL it came from.
const char* const CAPCALERA = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n";

class PuntsDeTaula : public ProvaMetadades {
protected:
    // The REL of the metadata, at the level of a point layer from a table.
    void Delegat(const std::string& mes = "", const std::string& nivell = "##CapaFullPntDeTaula##") const
    {
        Posa("dadesT.rel", std::string(CAPCALERA) + "[METADADES]\nhierarchyLevel=005\nhierarchyLevelName=" + nivell +
                               "\nFileIdentifier=dades\n[IDENTIFICATION]\nDatasetTitle=Wells\n"
                               "[QUALITY:LINEAGE:PROCESS1]\nhistory=a.exe\ndate=20200101\n" +
                               mes);
    }
    // The point layer's REL with its table.
    void Capa(const std::string& mes = "") const
    {
        Posa("wellsT.rel", std::string(CAPCALERA) +
                               "[DONA_METADADES]\nNomFitxer=dadesT.rel\nTipusDonaMetaDades=Tipus_ZELKO_f\n"
                               "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                               "[QUALITY:LINEAGE:PROCESS1]\nhistory=b.exe\ndate=20210101\n" +
                               mes);
        TaulaDBF t = CreaTaulaDBF(2);
        InicialitzaCampDBF(t->Camp[0], "ID_GRAFIC", "", 'N', 5, 0, 1);
        InicialitzaCampDBF(t->Camp[1], "NOM", "", 'C', 10, 0, 1);
        // Field offsets must be worked out before the header and the record are written.
        CalculaDesplacamentsCampsDBF(*t);
        ASSERT_EQ(EscriuCapcaDBF(*t, Nom("wellsT.dbf").c_str(), 1), 1);
        // The record has 16 characters: one blank as the deletion mark, "    0" for the 5 of
        // ID_GRAFIC, and "Well 1    " for the 10 of NOM.
        ASSERT_EQ(EscriuRegistreDBF(*t, 0, "     0Well 1    "), 1);
        // The count is set after the record has been written, and then put into the header.
        t->nRegistres = 1;
        ASSERT_EQ(EscriuNombreRegistresDBF(*t), 1);
    }
    // Builds a 48-byte header: 8 characters of signature and version, four doubles of 8 bytes in
    // the order minimum X, maximum X, minimum Y, maximum Y, and 8 zero bytes.
    void Punts(double minx, double maxx, double miny, double maxy) const
    {
        std::string capcalera = "pnt 0100";
        for (double v : {minx, maxx, miny, maxy}) {
            char b[8];
            std::memcpy(b, &v, 8);
            // The length is given because a double can contain zero bytes, which would cut a plain
            // C string short.
            capcalera.append(b, 8);
        }
        capcalera += std::string(8, '\0');
        Posa("wells.pnt", capcalera);
    }
    int32_t Llegeix(std::unique_ptr<MetaDadesCapa>& md) const
    {
        // The tests rewrite the same files between reads, so each read starts with a fresh INI
        // cache.
        ReiniciaCauINI();
        return LlegeixMetaDades(Nom("wellsT.rel"), md, nullptr, 0);
    }
};

TEST_F(PuntsDeTaula, RegistreComplet)
{
    // Three extents compete. MinX must be 1, not the layer's 9 or the points file's 50, and the
    // layer's extent, with its maximum below its minimum, would make the result incomplete if it
    // were used.
    Delegat("[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    // The layer's own extent is not read when the record has one.
    Capa("[EXTENT]\nMinX=9\nMaxX=0\nMinY=9\nMaxY=0\n");
    Punts(50, 60, 70, 80);
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix(md), 0) << Transcripcio();
    ASSERT_TRUE(md);
    // In memory the layer has the plain level name, though the delegated REL states the name for
    // points from a table. The type of object is what tells it is a point layer.
    EXPECT_EQ(md->hierarchyLevelName, NOM_NIVELL_CAPA_FULL);
    EXPECT_EQ(md->VisioGeneral.objects, 'T');
    EXPECT_EQ(md->AspectesTecnics.TipusFitxer, 1);
    EXPECT_EQ(md->Identificacio.DatasetTitle[0], "Wells");
    ASSERT_TRUE(md->DelegacioMetaDades);
    EXPECT_EQ(md->DelegacioMetaDades->TipusDonaMetaDades, 1);
    EXPECT_EQ(md->Extensio.Env.MinX, 1);
    EXPECT_EQ(md->Extensio.Env.MaxY, 4);
    EXPECT_EQ(DonaNombreCampsBD4(md->TaulaAtributs), 2u);
    // The delegated steps, then the layer's own at level 6.
    ASSERT_EQ(md->llinatge.Process.size(), 2u);
    EXPECT_EQ(md->llinatge.Process[0].history, "a.exe");
    EXPECT_EQ(md->llinatge.Process[1].history, "b.exe");
    // The level keeps the layer's own steps apart from the delegated ones when they are written
    // back.
    EXPECT_EQ(md->llinatge.Process[1].NivellHerencia, 6);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

TEST_F(PuntsDeTaula, ExtensioDeLaCapaODelFitxer)
{
    // From the layer's REL, refused when a maximum is below its minimum.
    Delegat();
    // Only X is wrong, 0 below 9, so exactly one message is expected.
    Capa("[EXTENT]\nMinX=9\nMaxX=0\nMinY=0\nMaxY=1\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix(md), MD_INCOMPLETA);
    std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_NE(quadres[0].find("Maximum X <= Minimum X in metadata file (c:\\md\\wellsT.rel)"), std::string::npos)
        << quadres[0];

    Capa("[EXTENT]\nMinX=0\nMaxX=5\nMinY=0\nMaxY=6\n");
    EXPECT_EQ(Llegeix(md), 0);
    EXPECT_EQ(md->Extensio.Env.MaxX, 5);
    EXPECT_EQ(md->Extensio.Env.MaxY, 6);

    // From the points file's header; infinities are unset values.
    Capa();
    Punts(50, 60, 70, 80);
    EXPECT_EQ(Llegeix(md), 0);
    EXPECT_EQ(md->Extensio.Env.MinX, 50);
    EXPECT_EQ(md->Extensio.Env.MaxY, 80);
    // Each bound is judged alone. The infinite X bounds become 1e300 and -1e300, the finite MinY
    // stays 1 and the NaN MaxY becomes -1e300. Unset bounds are no error: the read returns 0.
    Punts(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 1, std::nan(""));
    EXPECT_EQ(Llegeix(md), 0);
    EXPECT_EQ(md->Extensio.Env.MinX, 1e300);
    EXPECT_EQ(md->Extensio.Env.MaxX, -1e300);
    EXPECT_EQ(md->Extensio.Env.MinY, 1);
    EXPECT_EQ(md->Extensio.Env.MaxY, -1e300);
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

// What the delegated read found wrong is the layer's too: a wrong extent
// there leaves the record incomplete.
TEST_F(PuntsDeTaula, BitsDelRELDelegat)
{
    // The layer's REL has no extent, so both the code and the message can only come from the
    // delegated file, which the message names. The record is still handed over.
    Delegat("[EXTENT]\nMinX=9\nMaxX=0\nMinY=0\nMaxY=1\n");
    Capa();
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix(md), MD_INCOMPLETA);
    ASSERT_TRUE(md);
    EXPECT_NE(Transcripcio().find("Maximum X <= Minimum X in metadata file (c:\\md\\dadesT.rel)"), std::string::npos)
        << Transcripcio();
}

TEST_F(PuntsDeTaula, DatesINivell)
{
    // Dates inherited from the delegated REL: one message, the layer's own dates.
    Delegat("[OVERVIEW]\nCreationDate=20200102\n[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    Capa("[OVERVIEW]\nCreationDate=20230405\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix(md), 0);
    EXPECT_EQ(md->VisioGeneral.CreationDate.Inici.AnyData, 2023);
    EXPECT_EQ(md->VisioGeneral.CreationDate.Inici.Mes, 4);
    std::vector<std::string> quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_EQ(quadres[0], "REL file containing metadata of a point layer obtained from a database can not contain "
                          "the information on the layer dates, which are generated when opening the point layer "
                          "dynamically. Ignored.");

    // A creation date that does not parse.
    Capa("[OVERVIEW]\nCreationDate=2023xx\n");
    Delegat("[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    // Only the optional-part bit is looked at, so other bits may be set without failing the test.
    // The delegated REL has no dates this time.
    EXPECT_EQ(Llegeix(md) & MD_PART_OPCIONAL, MD_PART_OPCIONAL);
    // Empties the list of messages, so that the count further down covers only the last read.
    TextsQuadres();

    // A delegated REL at another level is read, after a message.
    Delegat("[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n", "##CapaFull##");
    Capa();
    EXPECT_EQ(Llegeix(md), 0);
    quadres = TextsQuadres();
    ASSERT_EQ(quadres.size(), 1u);
    EXPECT_NE(quadres[0].find("should have a \"Layer\" hierarchy level, named \"Point layer-sheet obtained from a "
                              "Table\"."),
              std::string::npos)
        << quadres[0];
    EXPECT_NE(quadres[0].find("pointed from [DONA_METADADES] section of file \"c:\\md\\wellsT.rel\""),
              std::string::npos)
        << quadres[0];
    EXPECT_NE(quadres[0].find("has a \"Layer\" hierarchy level, named \"Layer-sheet\"."), std::string::npos)
        << quadres[0];
    EXPECT_NE(quadres[0].find("Continuing is allowed but it is necessary to correct this divergence (documenting "
                              "the proper hierarchy level and hierarchy level name)."),
              std::string::npos)
        << quadres[0];
}

TEST_F(PuntsDeTaula, RELQueNoEsDePunts)
{
    auto md = CreaMetaDades();
    md->hierarchyLevelName = NOM_NIVELL_CAPA_PUNTS_DE_TAULA;
    md->VisioGeneral.objects = 'A';
    // Even when it fails, the call changes the level name to the plain one, while the type of
    // object stays 'A'. A null record is refused with a code of its own.
    EXPECT_EQ(LlegeixMetaDadesPuntsDeTaula(Nom("roadsA.rel"), md.get(), 0), MD_INCOMPLETA);
    EXPECT_EQ(md->hierarchyLevelName, NOM_NIVELL_CAPA_FULL);
    EXPECT_EQ(md->VisioGeneral.objects, 'A');
    EXPECT_EQ(LlegeixMetaDadesPuntsDeTaula(Nom("wellsT.rel"), nullptr, 0), MD_SENSE_REGISTRE);
}

TEST_F(PuntsDeTaula, EscripturaIRelectura)
{
    Delegat("[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    Capa("[OVERVIEW]\nCreationDate=20230405\n");
    std::unique_ptr<MetaDadesCapa> md;
    ASSERT_EQ(Llegeix(md), 0);
    // The title belongs to the delegated REL and the date to the layer's, so one write has to
    // update two files.
    md->Identificacio.DatasetTitle[0] = "Wells again";
    // The bit for a failed optional part is masked out; any other bit fails the test.
    EXPECT_EQ(EscriuSeccionsMetaDades(Nom("wellsT.rel"), *md, ESCRIU_MD_MANTE_DATES) & ~ESCRIU_MD_OPCIONAL_FALLIDA, 0)
        << Transcripcio();
    // The files are read straight from disk below, so what the INI cache holds must be written out
    // first.
    BuidaCauINI();
    const std::string capa = LlegeixFitxer(Cami("wellsT.rel"));
    EXPECT_NE(capa.find("CreationDate=20230405"), std::string::npos) << capa;
    EXPECT_NE(capa.find("history=b.exe"), std::string::npos) << capa;
    // Each step goes back to its own file: a.exe must not be copied into the layer's REL, or the
    // next read would find it twice.
    EXPECT_EQ(capa.find("history=a.exe"), std::string::npos) << capa;
    const std::string delegat = LlegeixFitxer(Cami("dadesT.rel"));
    EXPECT_EQ(delegat.find("CreationDate"), std::string::npos) << delegat;
    EXPECT_NE(delegat.find("Wells again"), std::string::npos) << delegat;
    // The special level name is back in the file, though the record in memory had the plain one.
    EXPECT_NE(delegat.find("##CapaFullPntDeTaula##"), std::string::npos) << delegat;

    std::unique_ptr<MetaDadesCapa> rellegit;
    EXPECT_EQ(Llegeix(rellegit), 0) << Transcripcio();
    EXPECT_EQ(rellegit->Identificacio.DatasetTitle[0], "Wells again");
    EXPECT_EQ(rellegit->VisioGeneral.CreationDate.Inici.AnyData, 2023);
    // Still two steps after writing and reading again: no step was doubled or lost.
    ASSERT_EQ(rellegit->llinatge.Process.size(), 2u);
    EXPECT_EQ(rellegit->llinatge.Process[1].history, "b.exe");
    EXPECT_EQ(Quadres(), 0) << Transcripcio();
}

}  // namespace
