// Lineage: old and new party forms, wrong values, surplus steps and parties,
// language suffixes, the running program's step, content tests.
#include <gtest/gtest.h>

#include <string>

#include "docrel/llinatge.h"
#include "general/ini_util.h"
#include "prova_metadades_comu.h"

namespace {

// Exercises the lineage reader and writer, mostly on REL files that a test composes as text, and
// checks either the record in memory or the text on disk. Posa lays down the input,
// LlegeixLlinatge fills a Llinatge from it, EscriuLlinatge writes one back, and Desa must follow a
// write before the text is examined, because it flushes the INI cache. The boxes shown on the way
// are counted with Quadres or read with TextsQuadres. The last two tests work purely on records in
// memory.
class ProvaLlinatge : public ProvaMetadades {
protected:
    // Codes fill the slots in the order given and the remaining slots stay blank. The index is not
    // checked, so a list may not be longer than the record has slots. Only codi is set.
    static IdiomesMetaDades Idiomes(std::initializer_list<const char*> codis)
    {
        IdiomesMetaDades i{};
        size_t n = 0;
        for (const char* c : codis)
            i[n++].codi = c;
        return i;
    }
};

TEST_F(ProvaLlinatge, OrganitzacioAntigaEsReescriuComAPart)
{
    // In this 4.2 file the party is a plain organisation key inside the step's own section. The
    // reader turns it into one Organisme with the processor role.
    Posa("l.rel", "[VERSIO]\nVersMetaDades=4\nSubVersMetaDades=2\n"
                  "[QUALITY:LINEAGE:PROCESS1]\norganisation=Institut X\nhistory=prog.exe\n");
    Llinatge l;
    LlegeixLlinatge(l, Nom("l.rel"), Idiomes({"eng"}), 0);
    ASSERT_EQ(l.Process.size(), 1u);
    ASSERT_EQ(l.Process[0].Organisme.size(), 1u);
    EXPECT_EQ(l.Process[0].Organisme[0].OrganisationName, "Institut X");
    EXPECT_EQ(l.Process[0].Organisme[0].role, INDEX_ROL_PROCESSADOR);
    // The file's version is raised from 4.2 to 4.3 before the write, so the checks below look at
    // the form used in a 4.3 file.
    ASSERT_EQ(EscriuValorREL("VERSIO", "SubVersMetaDades", std::string("3"), Nom("l.rel")), 0);
    ASSERT_EQ(EscriuLlinatge(l, Nom("l.rel"), Idiomes({"eng"}), 0), 0);
    const std::string text = Desa("l.rel");
    EXPECT_NE(text.find("nOrganismes=1"), std::string::npos) << text;
    EXPECT_NE(text.find("[QUALITY:LINEAGE:PROCESS1:ORGANISME_1]"), std::string::npos) << text;
    EXPECT_EQ(text.find("organisation="), std::string::npos) << text;
    Llinatge llegit;
    // Desa dropped the file from the cache, so this read proves what reached the disk.
    LlegeixLlinatge(llegit, Nom("l.rel"), Idiomes({"eng"}), 0);
    EXPECT_EQ(ComparaLlinatges(llegit, l, 0), 0);
}

TEST_F(ProvaLlinatge, ValorsErronis)
{
    // Since nOrganismes is not a number, the ORGANISME_1 section is ignored although it exists.
    // The negative value2 ends the tolerance list, so the valid third one is not read either.
    Posa("l.rel", "[VERSIO]\nVersMetaDades=5\n[QUALITY:LINEAGE:PROCESS1]\nnOrganismes=two\nhistory=\n"
                  "[QUALITY:LINEAGE:PROCESS1:ORGANISME_1]\nOrganisationName=A\n"
                  "[QUALITY:LINEAGE:PROCESS1:TOLERANCE]\nname1=Precision\nvalue1=0.5\nname2=Dangle\nvalue2=-1\n"
                  "name3=Arc snap\nvalue3=2\n");
    Llinatge l;
    LlegeixLlinatge(l, Nom("l.rel"), Idiomes({"eng"}), 0);
    ASSERT_EQ(l.Process.size(), 1u);
    EXPECT_TRUE(l.Process[0].Organisme.empty());
    // A key present without a value gives an empty string, while a key that is absent gives no
    // value at all.
    EXPECT_EQ(l.Process[0].history, std::optional<std::string>(""));
    EXPECT_EQ(l.Process[0].purpose, std::nullopt);
    ASSERT_EQ(l.Process[0].Tolerance.size(), 1u);
    EXPECT_EQ(l.Process[0].Tolerance[0].name, "Precision");
    // One box per wrong value, in reading order: the party count first, then the tolerance.
    const std::vector<std::string> q = TextsQuadres();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_NE(q[0].find("[QUALITY:LINEAGE:PROCESS1]"), std::string::npos) << q[0];
    EXPECT_NE(q[1].find("-1"), std::string::npos) << q[1];
}

TEST_F(ProvaLlinatge, TolerancesExactesINoEscrivibles)
{
    Llinatge l;
    ProcesLlinatge p;
    p.history = "x";
    // The blank name and the negative value are skipped without a box and the rest are renumbered:
    // Node snap, fourth here, becomes name2, and Pseudogen becomes the third.
    p.Tolerance = {{"Precision", 1e-7}, {"  ", 3}, {"Dangle", -2}, {"Node snap", 1e20}, {"Pseudogen", 0.1 + 0.2}};
    l.Process.push_back(p);
    ASSERT_EQ(EscriuLlinatge(l, Nom("l.rel"), Idiomes({"eng"}), 0), 0);
    const std::string text = Desa("l.rel");
    EXPECT_NE(text.find("value1=1e-07"), std::string::npos) << text;
    EXPECT_NE(text.find("name2=Node snap"), std::string::npos) << text;
    EXPECT_NE(text.find("value2=1e+20"), std::string::npos) << text;
    Llinatge llegit;
    LlegeixLlinatge(llegit, Nom("l.rel"), Idiomes({"eng"}), 0);
    ASSERT_EQ(llegit.Process[0].Tolerance.size(), 3u);
    // Equality is exact on purpose. 0.1 + 0.2 is not the double 0.3, so a writer that rounded to a
    // few digits would fail here.
    EXPECT_EQ(llegit.Process[0].Tolerance[0].value, 1e-7);
    EXPECT_EQ(llegit.Process[0].Tolerance[1].value, 1e20);
    EXPECT_EQ(llegit.Process[0].Tolerance[2].value, 0.1 + 0.2);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaLlinatge, EsborraPassosIPartsSobrants)
{
    std::string vell = "[VERSIO]\nVersMetaDades=5\n";
    for (int i = 1; i <= 4; ++i) {
        const std::string p = "[QUALITY:LINEAGE:PROCESS" + std::to_string(i);
        vell += p + "]\nhistory=h" + std::to_string(i) + "\nnOrganismes=2\n";
        vell += p + ":TOLERANCE]\nname1=Precision\nvalue1=1\n";
        for (int m = 1; m <= 2; ++m) {
            vell += p + ":ORGANISME_" + std::to_string(m) + "]\nOrganisationName=O\nn_onlineResource=1\n";
            vell += p + ":ORGANISME_" + std::to_string(m) + ":ONLINE_RESOURCE_1]\nlinkage=http://x\n";
        }
    }
    Posa("l.rel", vell);
    Llinatge l;
    l.Process.resize(2);
    l.Process[0].history = "a";
    l.Process[1].history = "b";
    ASSERT_EQ(EscriuLlinatge(l, Nom("l.rel"), Idiomes({"eng"}), 0), 0);
    const std::string text = Desa("l.rel");
    // Steps 3 and 4 must go with all their subsections. Steps 1 and 2 stay, but lose their old
    // parties and tolerances because the new ones have none, and no zero nOrganismes is left.
    for (const char* absent : {"PROCESS3", "PROCESS4", "ORGANISME_", "ONLINE_RESOURCE", "TOLERANCE", "nOrganismes"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

TEST_F(ProvaLlinatge, SufixosDelsIdiomes)
{
    struct Cas {
        IdiomesMetaDades idiomes;
        unsigned flags;
        const char* claus;
    };
    // The first slot has no suffix unless the flag asks for it. A later slot uses its code when
    // that has a suffix, and fra, which has none, becomes _alt.
    const Cas casos[] = {
        {Idiomes({"cat", "eng", "", ""}), 0, "LineageStatement=A|LineageStatement_eng=B|"},
        {Idiomes({"cat", "eng", "", ""}), SUFIX_PRIMER_IDIOMA, "LineageStatement_cat=A|LineageStatement_eng=B|"},
        {Idiomes({"cat", "fra", "", ""}), 0, "LineageStatement=A|LineageStatement_alt=B|"},
    };
    for (const Cas& c : casos) {
        Llinatge l;
        l.LineageStatement[0] = "A";
        l.LineageStatement[1] = "B";
        l.LineageStatement[2] = "C";  // a blank slot writes nothing
        // Keys left by the case before would otherwise be found by the probes below.
        std::filesystem::remove(Cami("l.rel"));
        ASSERT_EQ(EscriuLlinatge(l, Nom("l.rel"), c.idiomes, c.flags), 0);
        Desa("l.rel");
        std::string claus;
        // The order of the suffixes fixes the order of the pairs in the expected string.
        for (const char* sufix : {"", "_cat", "_spa", "_eng", "_alt"}) {
            const auto v = LlegeixTextREL(SECCIO_LLINATGE, std::string("LineageStatement") + sufix, Nom("l.rel"));
            if (v)
                claus += std::string("LineageStatement") + sufix + "=" + *v + "|";
        }
        EXPECT_EQ(claus, c.claus);
        ReiniciaCauINI();
    }
}

TEST_F(ProvaLlinatge, PasDelProgramaEsRefrescaNomesSiEsElMateix)
{
    DadesOrganisme o;
    o.OrganisationName = "Org";
    IntervalDataHora d1, d2;
    InicialitzaIntervalDates(d1);
    InicialitzaIntervalDates(d2);
    d1.Inici.AnyData = 2001;
    d2.Inici.AnyData = 2002;
    Llinatge l;
    ASSERT_EQ(AfegeixProcesDelPrograma(l, &o, "p.exe", "fer", &d1), 0);
    // Same party, program and purpose as the last step, so only the date moves, from 2001 to 2002.
    ASSERT_EQ(AfegeixProcesDelPrograma(l, &o, "p.exe", "fer", &d2), 0);
    ASSERT_EQ(l.Process.size(), 1u);
    EXPECT_EQ(l.Process[0].date.Inici.AnyData, 2002);

    // Without a program, or without a party, a step cannot be recognised as the same one and each
    // call appends.
    Llinatge sense_programa;
    AfegeixProcesDelPrograma(sense_programa, &o, nullptr, "fer", &d1);
    AfegeixProcesDelPrograma(sense_programa, &o, nullptr, "fer", &d2);
    EXPECT_EQ(sense_programa.Process.size(), 2u);
    Llinatge sense_part;
    AfegeixProcesDelPrograma(sense_part, nullptr, "p.exe", "fer", &d1);
    AfegeixProcesDelPrograma(sense_part, nullptr, "p.exe", "fer", &d2);
    EXPECT_EQ(sense_part.Process.size(), 2u);
}

TEST_F(ProvaLlinatge, ContingutIEdicio)
{
    ProcesLlinatge p;
    EXPECT_EQ(EsProcesAmbDades(&p), 0);
    // A year of 9999 counts as no date, so the step is still empty.
    p.date.Inici.AnyData = 9999;
    EXPECT_EQ(EsProcesAmbDades(&p), 0);
    p.date.Inici.AnyData = 2020;
    EXPECT_EQ(EsProcesAmbDades(&p), 1);
    EXPECT_EQ(EsProcesAmbDades(nullptr), 0);

    Llinatge l;
    l.DescripcioFonts[2] = "x";
    EXPECT_EQ(EsLlinatgeAmbDades(&l, 0), 0);
    EXPECT_EQ(EsLlinatgeAmbDades(&l, 2), 1);
    // Index 9 names no slot, and the question is then put to all of them.
    EXPECT_EQ(EsLlinatgeAmbDades(&l, 9), 1);

    size_t i = 0;
    ASSERT_EQ(AfegeixProcesBuitLlinatge(l, i), 0);
    ASSERT_EQ(AfegeixProcesBuitLlinatge(l, i), 0);
    EXPECT_EQ(i, 1u);
    // The tolerance goes to the last of the two steps.
    ASSERT_EQ(PosaToleranciaPrecisio(l, 0.25), 0);
    ASSERT_EQ(l.Process[1].Tolerance.size(), 1u);
    EXPECT_EQ(l.Process[1].Tolerance[0].name, "Precision");
    Llinatge copia;
    ASSERT_EQ(CopiaLlinatge(copia, l), 0);
    EXPECT_EQ(ComparaLlinatges(copia, l, 0), 0);
    copia.Process[0].NivellHerencia = 2;
    EXPECT_EQ(ComparaLlinatges(copia, l, 0), 1);
    EXPECT_EQ(ComparaLlinatges(copia, l, LLINATGE_SENSE_NIVELL_HERENCIA), 0);
    // The result is 0 while steps remain, 1 when the last one goes and 2 when there was none to
    // delete.
    EXPECT_EQ(EsborraProcesLlinatge(&l, i), 0);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(EsborraProcesLlinatge(&l, i), 1);
    EXPECT_EQ(EsborraProcesLlinatge(&l, i), 2);
}

}  // namespace
