// Reading and writing a layer's metadata: the seeded round trip over
// generated layers, the reader's frame and its edge cases, the writer's
// deletions, and the metadades tool's bolca, copia and compara.
//
// The round trip: a generated record is written as a layer's REL; that REL is
// read (record 1), written for a copy and read again (record 2). Records 1 and
// 2 compare equal, the tool prints the same lines for both, and writing
// record 2 again gives the same bytes. The normalisations this allows, all
// taken by record 1 already:
// - comment lines end with CR LF and a line ends at its first CR or LF
//   (numbered comment keys); a comment of one empty line is not written, so
//   the generator makes none;
// - free texts read back with CR LF for every line break (REL line marks);
// - a raster's vertical units are not written and read back as the
//   horizontal units (writer step 6 of the reference systems); a node or
//   polygon layer's reference system lives in its arc layer's REL;
// - a blank title is not written and reads back empty; an unset real is not
//   written; the envelope of a raster that equals 0, columns, 0, rows is not
//   written and read back from columns and rows;
// - language slots, parties and lists are read in the writer's order
//   (parties sorted, language list ordered by slot).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "dbf/param_rel.h"
#include "dbf/qualitat.h"
#include "docrel/comentaris_rel.h"
#include "docrel/docdvc.h"
#include "docrel/metadata.h"
#include "docrel/idiomes_md.h"
#include "docrel/metadata_altres.h"
#include "docrel/metadata_copia.h"
#include "general/cadenes.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "prova_metadades_comu.h"

namespace {

// Runs the metadata reader and writer on REL files and compares the records, messages and bytes
// that come out. Generador turns a seed into random choices, GeneraCapa makes a record from them,
// and the round trip carries that record through src, d1 and d2. The other tests start mostly from
// short hand-written RELs and check one rule each. Files are reached both through the INI cache
// and directly on disk, so Llegeix resets the cache before a read and Escriu empties it after a
// write. Eina runs the metadades program as a separate process, which sees just what is on disk.
class ProvaMetadataREL : public ProvaMetadades {
protected:
    void SetUp() override
    {
        ProvaMetadades::SetUp();
        std::filesystem::create_directories(Cami("src"));
        std::filesystem::create_directories(Cami("d1"));
        std::filesystem::create_directories(Cami("d2"));
    }
    // Resets the INI cache first, so that the record comes from the file as it is now and not from
    // keys kept from an earlier read. Tests often replace a REL directly on disk between two
    // calls.
    int32_t Llegeix(const std::string& nom, std::unique_ptr<MetaDadesCapa>& md, unsigned opcions = 1)
    {
        ReiniciaCauINI();
        return LlegeixMetaDades(Nom(nom), md, nullptr, opcions);
    }
    // Empties the cache before returning, because callers go on to inspect the file's bytes. The
    // result is that of the writer. Adding 0x200 to the default 0x485 gives every language's title
    // key a suffix, as SuffixedTitleKeys shows.
    int32_t Escriu(const std::string& nom, MetaDadesCapa& md, unsigned opcions = 0x485)
    {
        const int32_t r = EscriuMetaDades(Nom(nom), md, nullptr, nullptr, opcions);
        BuidaCauINI();
        return r;
    }
};

ResultatOrdre Eina(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/metadades");
    return ExecutaOrdre(arguments);
}

// ---- generated layers ----

class Generador {
public:
    // Collects the characters that texts are drawn from. With oem set, a character stays only if
    // it survives the conversion from ANSI to OEM and back; any other would change in the file,
    // and the round trip would fail for a reason unrelated to the metadata code.
    Generador(uint32_t llavor, bool oem) : rng_(llavor)
    {
        for (int c = 0x20; c <= 0xFF; ++c) {
            std::string t(1, static_cast<char>(c));
            if (oem) {
                std::string o = t;
                ConverteixANSIaOEM(o);
                ConverteixOEMaANSI(o);
                if (o != t)
                    continue;
            }
            alfabet_.push_back(static_cast<char>(c));
        }
        // Characters with a meaning in INI files get an extra entry, so they are drawn more often.
        // The loop above already took all of them but the tab, so with the full alphabet of 224 +
        // 7 entries '=' comes up 2 times in 231.
        for (char c : {'=', ';', '[', '"', '\\', ' ', '\t'})
            alfabet_.push_back(c);
    }
    // The bound is inclusive: Fins(2) gives 0, 1 or 2, so an index into a list needs size() - 1.
    // The standard leaves the distribution's algorithm to the library, so a seed repeats the same
    // layer only with the same standard library.
    size_t Fins(size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng_); }
    bool Moneda() { return Fins(1) == 1; }
    // max limits the number of draws, not the length. A break can add two characters and the
    // quotes below two more, so Text(10, true) can return up to 22 characters. It can also return
    // an empty text, which is why callers that need a non-blank one put a letter in front.
    std::string Text(size_t max, bool salts)
    {
        std::string t;
        const size_t n = Fins(max);
        for (size_t i = 0; i < n; ++i) {
            // Of the 31 values, 0 gives a CR LF and 1 a lone CR or LF, so a text has all three
            // kinds of line break to normalise. Without salts both values fall through to an
            // ordinary character.
            const size_t tria = Fins(30);
            if (salts && tria == 0)
                t += "\r\n";
            else if (salts && tria == 1)
                t += Moneda() ? "\r" : "\n";
            else
                t += alfabet_[Fins(alfabet_.size() - 1)];
        }
        // Half of the texts get a leading space, a trailing tab or enclosing quotes, which INI
        // readers commonly strip; the REL code has to bring them back.
        switch (Fins(5)) {
        case 0: t = " " + t; break;
        case 1: t += "\t"; break;
        case 2: t = "\"" + t + "\""; break;
        default: break;
        }
        return t;
    }
    // A short plain name (units, identifiers): no blanks at the ends.
    std::string Paraula() { return "w" + std::to_string(Fins(99999)); }

private:
    // Each draw advances this one generator. Adding, removing or reordering a draw in the
    // functions below changes everything a seed builds from that point on.
    std::mt19937 rng_;
    std::vector<char> alfabet_;
};

// Makes zero to two quality parameters, each with one indicator and one measure. The numbered
// prefix keeps the parameter names apart (p0..., p1...), and the letters in front keep all names
// from being blank when Text returns nothing.
ArbreQualitat ArbreAleatori(Generador& g)
{
    ArbreQualitat a;
    const size_t np = g.Fins(2);
    for (size_t i = 0; i < np; ++i) {
        ParametreQualitat p;
        p.Parameter.text = "p" + std::to_string(i) + g.Text(10, true);
        IndicadorQualitat ind;
        ind.Indicator.text = "i" + g.Text(10, true);
        MesuraQualitat m;
        m.Measure.text = "m" + g.Text(10, true);
        m.TypeValues = 'C';
        m.ResultValue = g.Paraula().substr(0, MAX_RESULT_VALUE);
        m.ResultUnits = g.Paraula();
        ind.Measure.push_back(m);
        p.Indicator.push_back(ind);
        a.Parameter.push_back(p);
    }
    return a;
}

DadesOrganisme OrganismeAleatori(Generador& g)
{
    DadesOrganisme o;
    // Fins is inclusive, so the role runs from 0 to NOMBRE_CODIS_ROL - 2 and the last role code is
    // not drawn. The online function below uses - 1 and covers its whole range.
    o.role = static_cast<uint8_t>(g.Fins(NOMBRE_CODIS_ROL - 2));
    o.OrganisationName = "o" + g.Text(40, true);
    if (g.Moneda())
        o.IndividualName = "i" + g.Text(30, false);
    for (size_t r = g.Fins(2); r > 0; --r)
        o.RecursosEnLinia.push_back({"http://x/" + g.Paraula(), static_cast<uint8_t>(g.Fins(NOMBRE_CODIS_FUNCIO_EN_LINIA - 1))});
    return o;
}

// The bare name is reused under the three directories. sufix must be or-ed into the options of
// both reads and writes of the layer, so that the two sides agree on the title keys.
struct CapaGenerada {
    std::string nom;  // file name under src, d1 and d2
    std::unique_ptr<MetaDadesCapa> md;
    unsigned sufix = 0;  // 0x200 or 0
};

// Starts from a new record and overwrites it with random values of the kinds the writer takes for
// this layer type. carpeta goes in front of the Ciclat and ArcSource names, because a record that
// has been read holds them with their directory.
CapaGenerada GeneraCapa(Generador& g, uint32_t llavor, const std::string& carpeta)
{
    static const char lletres[] = {'T', 'A', 'N', 'P', 'I', 's', 'f'};
    // The kind comes from the seed and not from a draw, so consecutive seeds cover all seven
    // kinds: seed 1 gives 'A', seed 4 'I', seed 7 'T'. Seeds 1 to 56 give each kind eight times.
    const char lletra = lletres[llavor % 7];
    CapaGenerada c;
    c.md = CreaMetaDades();
    MetaDadesCapa& md = *c.md;
    c.sufix = g.Moneda() ? 0x200 : 0;
    if (lletra == 's' || lletra == 'f') {
        c.nom = FormataCadena("nivell%u.rel", llavor);
        md.hierarchyLevel = NIVELL_JERARQUIC_SERIE;
        md.hierarchyLevelName = lletra == 's' ? NOM_NIVELL_SERIE : NOM_NIVELL_FULL;
        if (lletra == 's')
            md.VisioGeneral.objects = static_cast<uint8_t>("TANPI"[g.Fins(4)]);
    } else {
        c.nom = FormataCadena("capa%u%c.rel", llavor, lletra);
        md.VisioGeneral.objects = static_cast<uint8_t>(lletra);
    }
    md.FileIdentifier = "id_" + std::to_string(llavor);
    // Language slots.
    static const std::vector<std::vector<std::string>> slots = {{"cat"}, {"eng", "cat"}, {"spa", "eng", "cat", "fra"}};
    const std::vector<std::string>& s = slots[g.Fins(2)];
    md.InfoMD.MDIdiom = {};
    // CreaMetaDades has already given a slot to the string language. All four indexes go back to
    // 4, no slot, or a language missing from s would keep pointing at a slot that now belongs to
    // another.
    md.InfoMD.IdiomaCatala = md.InfoMD.IdiomaCastella = md.InfoMD.IdiomaAngles = md.InfoMD.IdiomaAlternatiu = 4;
    for (size_t i = 0; i < s.size(); ++i) {
        // The index that matches the code receives the slot number, and a code other than cat, spa
        // and eng goes to IdiomaAlternatiu. For {spa, eng, cat, fra} the result is Castella 0,
        // Angles 1, Catala 2 and Alternatiu 3.
        md.InfoMD.MDIdiom[i].codi = s[i];
        (s[i] == "cat" ? md.InfoMD.IdiomaCatala : s[i] == "spa" ? md.InfoMD.IdiomaCastella
                                                  : s[i] == "eng" ? md.InfoMD.IdiomaAngles
                                                                  : md.InfoMD.IdiomaAlternatiu) = static_cast<uint32_t>(i);
        if (g.Moneda())
            md.Identificacio.DatasetTitle[i] = "t" + g.Text(60, true);
        if (g.Moneda()) {
            std::string comentari;
            // The "c" keeps every line from being empty, and the ends mix CR LF with LF to
            // exercise the normalisation. Zero lines leave an empty comment.
            for (size_t n = g.Fins(3); n > 0; --n)
                comentari += "c" + g.Text(30, false) + (g.Moneda() ? "\r\n" : "\n");
            md.AspectesTecnics.comment[i] = comentari;
        }
    }
    // The list still holds the language of the new record. It is emptied and rebuilt from the
    // slots, so that the two agree.
    md.InfoMD.language.clear();
    SincronitzaLlistaIdiomes(md.InfoMD, false);
    md.InfoMD.dateStamp.Inici.AnyData = static_cast<int16_t>(2000 + g.Fins(20));
    md.InfoMD.dateStamp.Inici.Mes = static_cast<uint8_t>(1 + g.Fins(11));
    // Days stop at 28, so the date exists in whichever month was drawn.
    md.InfoMD.dateStamp.Inici.Dia = static_cast<uint8_t>(1 + g.Fins(27));
    for (size_t n = g.Fins(3); n > 0; --n)
        AfegeixOrganismeALlista(md.InfoMD.Organismes, OrganismeAleatori(g));
    // Technical aspects.
    AspectesTecnicsCapa& t = md.AspectesTecnics;
    if (g.Moneda())
        t.UbicacioAlternativa = g.Text(40, true);
    if (g.Moneda())
        t.BaseAlternativa = g.Text(40, true);
    if (lletra == 'I') {
        t.columns = static_cast<int32_t>(1 + g.Fins(500));
        t.rows = static_cast<int32_t>(1 + g.Fins(500));
        t.ResolucioEscanneig_DPI = static_cast<double>(g.Fins(600));
        t.ResolucioEscanneig_Y_DPI = g.Moneda() ? t.ResolucioEscanneig_DPI : static_cast<double>(g.Fins(600));
        t.QualitatJPEG = static_cast<uint16_t>(g.Fins(100));
    } else if (lletra == 'A') {
        for (size_t n = g.Fins(3); n > 0; --n)
            t.Ciclat.push_back(carpeta + "\\c" + std::to_string(n) + ".pol");
    } else if (lletra == 'P') {
        // The round trip must create this file before reading: an ArcSource that does not exist
        // makes the reader return 4, as KeysOfTheTechnicalAspects shows.
        t.ArcSource = carpeta + "\\arcs.arc";
    }
    // Reference systems; a node or polygon layer keeps them in its arc layer.
    SistemaReferenciaHoritzontal& h = md.SRHoritzontal;
    if (lletra != 'N' && lletra != 'P') {
        // A series or sheet draws only 0 or 1. The reader turns a graphic series (2) into 1, and
        // the check that the definition survives the first read would then fail.
        h.HorizontalSystemDefinition = static_cast<uint8_t>(g.Fins(md.hierarchyLevel ? 1 : 2));
        if (h.HorizontalSystemDefinition == 0) {
            h.HorizontalSystemIdentifier = "UTM-31N-" + g.Paraula();
            h.unitats = "?";
        } else
            h.unitats = g.Moneda() ? std::string("Pixels") : g.Paraula();
        if (h.HorizontalSystemDefinition == 2) {
            h.unitatsY = g.Moneda() ? h.unitats : g.Paraula();
            // Sevenths have no finite decimal form: a draw of 1 gives 0.642857..., which comes
            // back equal only if the writer puts out enough digits.
            h.FactorDistorsio = g.Moneda() ? 1.0 : 0.5 + static_cast<double>(g.Fins(100)) / 7;
        } else {
            h.unitatsY = h.unitats;
            if (g.Moneda()) {
                // Multiples of 0.25 are exact in binary. Those of 0.1 used for ResolutionY are
                // mostly not; 0.1 * 3 is stored as 0.30000000000000004, so both easy and hard
                // numbers are written.
                h.resolution = 0.25 * static_cast<double>(1 + g.Fins(40));
                h.ResolutionY = g.Moneda() ? h.resolution : 0.1 * static_cast<double>(1 + g.Fins(40));
                h.ResolutionUnits = g.Moneda() ? h.unitats : g.Paraula();
            }
            h.EquivalentScaleDenominator = static_cast<uint32_t>(g.Fins(1) * 5000);
            h.qualitat = ArbreAleatori(g);
        }
        md.SRVertical.unitats = lletra == 'I' || g.Moneda() ? h.unitats : g.Paraula();
        md.SRVertical.qualitat = ArbreAleatori(g);
    } else {
        // These layers take their system from the arc layer's REL. The definition keeps the new
        // record's 1, which is what the Local in the round trip's arc REL reads as, so the later
        // comparison of definitions holds for them too.
        h.unitats = h.unitatsY = md.SRVertical.unitats = "?";
    }
    // Extent.
    if (g.Moneda()) {
        const double x = static_cast<double>(g.Fins(100000)) / 3, y = static_cast<double>(g.Fins(100000)) / 7;
        const double costat = 0.5 * static_cast<double>(1 + g.Fins(8));
        // The sides are cell size times columns and rows, or times 10 for a layer without them:
        // 200 columns at 0.5 give a width of 100. Cell size and counts are above zero, so each
        // maximum exceeds its minimum; a polygon layer with equal limits would make the reader
        // return 4.
        md.Extensio.Env = {x, x + costat * (t.columns ? t.columns : 10), y, y + costat * (t.rows ? t.rows : 10)};
    } else if (lletra == 'I') {
        md.Extensio.Env = {0, static_cast<double>(t.columns), 0, static_cast<double>(t.rows)};
    }
    md.Extensio.toler_env = static_cast<double>(g.Fins(3)) / 4;
    // Lineage.
    for (size_t i = 0; i < s.size(); ++i)
        if (g.Moneda())
            md.llinatge.LineageStatement[i] = g.Text(80, true);
    for (size_t n = g.Fins(3); n > 0; --n) {
        ProcesLlinatge p;
        if (g.Moneda())
            p.history = g.Text(40, true);
        if (g.Moneda())
            p.purpose = g.Text(40, true);
        if (g.Moneda())
            p.Organisme.push_back(OrganismeAleatori(g));
        p.date.Inici.AnyData = static_cast<int16_t>(1990 + g.Fins(30));
        // Values that strain number formatting: a very small and a very large one, 0.1 + 0.2,
        // which needs 17 significant digits, and 0, which must not be confused with an unset
        // tolerance.
        const double valors[] = {1e-7, 1e20, 0.1 + 0.2, 0, 2.5};
        for (size_t k = g.Fins(2); k > 0; --k)
            p.Tolerance.push_back({"t" + g.Paraula(), valors[g.Fins(4)]});
        md.llinatge.Process.push_back(p);
    }
    return c;
}

// Takes every seed from record to src, d1 and d2. The first read absorbs the normalisations, so
// the strict comparisons are between r1 and r2 and between the files of d1 and d2, while the
// generated record is checked only for counts, the definition and whether its first title is
// empty.
TEST_F(ProvaMetadataREL, GeneratedLayersReadWriteReadTheSame)
{
    for (const char* joc : {"1252", "850"}) {
        PosaJocsCaracPerDefecte(joc, "850");
        const bool oem = std::string(joc) == "850";
        // The 850 run uses seeds 100 to 128, apart from the 1252 run's 1 to 56. Its 29 consecutive
        // seeds still reach each of the seven kinds at least four times.
        for (uint32_t llavor = oem ? 100 : 1; llavor <= (oem ? 128u : 56u); ++llavor) {
            SCOPED_TRACE(std::string(joc) + " seed " + std::to_string(llavor));
            Generador g(llavor, oem);
            CapaGenerada c = GeneraCapa(g, llavor, Nom("src"));
            // One arc file in src is enough for the polygon layers of all three directories,
            // because the record names it with its directory. Node layers instead look for the arc
            // REL by their own base name, so each directory needs a capa...A.rel of its own.
            EscriuFitxer(Cami("src") / "arcs.arc", "arc");
            // Node and polygon layers read their reference system from the arc layer's REL.
            const std::string arcs = "[VERSIO]\r\nVersMetaDades=5\r\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\n"
                                     "HorizontalSystemDefinition=Local\r\nunitats=m\r\n";
            EscriuFitxer(Cami("src") / "arcsA.rel", arcs);
            for (const char* carpeta : {"src", "d1", "d2"})
                EscriuFitxer(Cami(carpeta) / FormataCadena("capa%uA.rel", llavor), arcs);
            // For an arc layer the loop above has just created the very file the test is about to
            // write. It is removed from src so that the first write starts without a file; d1 and
            // d2 both keep the same one, so their bytes stay comparable.
            if (c.nom.find("A.rel") != std::string::npos)
                std::filesystem::remove(Cami("src") / c.nom);
            const std::string font = "src\\" + c.nom, d1 = "d1\\" + c.nom, d2 = "d2\\" + c.nom;
            ASSERT_EQ(Escriu(font, *c.md, 0x485 | c.sufix), 0) << Transcripcio();

            std::unique_ptr<MetaDadesCapa> r1, r2, r3;
            ASSERT_EQ(Llegeix(font, r1, 1 | c.sufix), 0) << Transcripcio();
            ASSERT_EQ(Escriu(d1, *r1, 0x485 | c.sufix), 0) << Transcripcio();
            ASSERT_EQ(Llegeix(d1, r2, 1 | c.sufix), 0) << Transcripcio();
            std::string diferencia;
            EXPECT_EQ(ComparaMetaDades(r1.get(), r2.get(), 1, &diferencia), 0) << diferencia << "\n" << LlegeixFitxer(Cami(c.nom).parent_path() / "d1" / c.nom);
            ASSERT_EQ(Escriu(d2, *r2, 0x485 | c.sufix), 0);
            // Comparing bytes also catches differences a record comparison can't show, such as a
            // changed key order or number format.
            EXPECT_EQ(LlegeixFitxer(Cami("d1") / c.nom), LlegeixFitxer(Cami("d2") / c.nom));
            // What the generator asked for survives the first read.
            EXPECT_EQ(r1->Identificacio.DatasetTitle[0].empty(), EsCadenaEnBlanc(c.md->Identificacio.DatasetTitle[0]));
            EXPECT_EQ(r1->llinatge.Process.size(), c.md->llinatge.Process.size());
            EXPECT_EQ(r1->InfoMD.Organismes.size(), c.md->InfoMD.Organismes.size());
            EXPECT_EQ(r1->AspectesTecnics.Ciclat.size(), c.md->AspectesTecnics.Ciclat.size());
            EXPECT_EQ(r1->SRHoritzontal.HorizontalSystemDefinition, c.md->SRHoritzontal.HorizontalSystemDefinition);
            // Each tool call starts a process, so only seeds 9, 18, 27, 36, 45 and 54 go through
            // it. Their remainders by 7 are 2, 4, 6, 1, 3 and 5, which covers every kind except
            // 'T'.
            if (llavor % 9 == 0 && !oem) {
                const ResultatOrdre a = Eina({"bolca", (Cami("src") / c.nom).string(), FormataCadena("--llegeix=0x%X", 1 | c.sufix)});
                const ResultatOrdre b = Eina({"bolca", (Cami("d1") / c.nom).string(), FormataCadena("--llegeix=0x%X", 1 | c.sufix)});
                EXPECT_EQ(a.codi, 0);
                EXPECT_EQ(a.sortida, b.sortida);
            }
            ReiniciaCauINI();
        }
    }
    PosaJocsCaracPerDefecte("1252", "850");
}

// ---- the reader's frame ----

TEST_F(ProvaMetadataREL, VersionsAndNames)
{
    Posa("v6T.rel", "[VERSIO]\nVersMetaDades=6\n");
    Posa("v4T.rel", "[VERSIO]\nVersMetaDades=4\n[METADADES]\nFileIdentifier=v4\n[IDENTIFICATION]\nDatasetTitle=Quatre\n");
    std::unique_ptr<MetaDadesCapa> md;
    // The 6 is the result for a wrong format, not the version number: DelegationLoopsEnd gets the
    // same 6 from files of version 5. Version 4 is still read.
    EXPECT_EQ(Llegeix("v6T.rel", md), 6);
    EXPECT_NE(Transcripcio().find("Wrong file format found in"), std::string::npos);
    EXPECT_EQ(Llegeix("v4T.rel", md), 0);
    ASSERT_TRUE(md);
    // A data-file name finds the same layer; a documentation extension too.
    std::unique_ptr<MetaDadesCapa> per_dades, per_doc;
    // Neither v4.pnt nor v4.dvt exists. The reader goes from the base name to v4T.rel, and the
    // type 'T' checked below follows from the name, since the REL has no key for it.
    EXPECT_EQ(Llegeix("v4.pnt", per_dades), 0);
    EXPECT_EQ(Llegeix("v4.dvt", per_doc), 0);
    ASSERT_TRUE(per_dades && per_doc);
    EXPECT_EQ(ComparaMetaDades(md.get(), per_dades.get(), 1), 0);
    EXPECT_EQ(ComparaMetaDades(md.get(), per_doc.get(), 1), 0);
    EXPECT_EQ(per_doc->VisioGeneral.objects, 'T');
}

TEST_F(ProvaMetadataREL, DelegationLoopsEnd)
{
    // The two files hand their metadata over to each other. The reader has to notice the circle
    // and end with the format error instead of following it for ever.
    Posa("aT.rel", "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=bT.rel\n");
    Posa("bT.rel", "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=aT.rel\n");
    Posa("cT.rel", "[VERSIO]\nVersMetaDades=5\n[DONA_METADADES]\nNomFitxer=dT.rel\n");
    Posa("dT.rel", "[VERSIO]\nVersMetaDades=5\n[IDENTIFICATION]\nDatasetTitle=D\n[EXTENT]\nMinX=2\nMaxX=1\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix("aT.rel", md), 6);
    EXPECT_NE(Transcripcio().find("Wrong file format found in"), std::string::npos);
    // A delegated read that set bit 4 still gives result 0.
    EXPECT_EQ(Llegeix("cT.rel", md), 0);
    // The record has the content of dT.rel and also remembers the delegation, with the file name
    // as it stands in cT.rel.
    ASSERT_TRUE(md && md->DelegacioMetaDades);
    EXPECT_EQ(md->DelegacioMetaDades->NomFitxer, "dT.rel");
    EXPECT_EQ(md->Identificacio.DatasetTitle[0], "D");
}

TEST_F(ProvaMetadataREL, ExtentsAndTheirChecks)
{
    struct Cas {
        const char* nom;
        const char* claus;
        int32_t bits;
        Envolupant env;
        const char* missatge;
    };
    // A raster without extent keys gets 0, columns, 0, rows; if it has no size either, the
    // envelope stays inverted. Equal limits are valid for points (p1T) but not for polygons (p2P),
    // hence "<" in one message and "<=" in the other. A rejected envelope sets bit 4, yet its
    // values stay in the record.
    const Cas casos[] = {
        {"r1I.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=100\nrows=50\n", 0, {0, 100, 0, 50}, nullptr},
        {"r2I.rel", "", 0, {1e300, -1e300, 1e300, -1e300}, nullptr},
        {"p1T.rel", "[EXTENT]\nMinX=1\nMaxX=1\nMinY=2\nMaxY=2\n", 0, {1, 1, 2, 2}, nullptr},
        {"p2P.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=p2.arc\n[EXTENT]\nMinX=1\nMaxX=1\nMinY=2\nMaxY=2\n", 4,
         {1, 1, 2, 2}, "Maximum Y <= Minimum Y"},
        {"p3T.rel", "[EXTENT]\nMinX=1\nMaxX=3\nMinY=5\nMaxY=2\n", 4, {1, 3, 5, 2}, "Maximum Y < Minimum Y"},
    };
    // Without the arc file the reader would return 4 for the missing ArcSource, and p2P would seem
    // to pass whatever happened to its extent.
    EscriuFitxer(Cami("p2.arc"), "x");
    Posa("p2A.rel", "[VERSIO]\nVersMetaDades=5\n");
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.nom);
        // The transcript starts afresh for each case, so a message left by an earlier case can't
        // satisfy the search below.
        ReiniciaIU();
        UsaTranscripcio();
        Posa(c.nom, std::string("[VERSIO]\nVersMetaDades=5\n") + c.claus);
        std::unique_ptr<MetaDadesCapa> md;
        EXPECT_EQ(Llegeix(c.nom, md), c.bits);
        ASSERT_TRUE(md);
        EXPECT_EQ(md->Extensio.Env.MinX, c.env.MinX);
        EXPECT_EQ(md->Extensio.Env.MaxX, c.env.MaxX);
        EXPECT_EQ(md->Extensio.Env.MinY, c.env.MinY);
        EXPECT_EQ(md->Extensio.Env.MaxY, c.env.MaxY);
        if (c.missatge) {
            EXPECT_NE(Transcripcio().find(c.missatge), std::string::npos) << Transcripcio();
        }
    }
    // A raster whose envelope is its default writes no coordinates.
    std::unique_ptr<MetaDadesCapa> md;
    Llegeix("r1I.rel", md);
    ASSERT_EQ(Escriu("d1\\r1I.rel", *md), 0);
    EXPECT_EQ(LlegeixFitxer(Cami("d1") / "r1I.rel").find("MinX"), std::string::npos);
}

TEST_F(ProvaMetadataREL, GeometryHeaderGivesTheEnvelope)
{
    std::string capcalera(48, '\0');
    // The header holds MinX, MaxX, MinY and MaxY as doubles from byte 8, so they fill bytes 8 to
    // 39 of the 48. The infinite MaxY is not accepted: it reads back as -1e300, while the finite
    // values are kept.
    const double v[4] = {10, 20, 30, std::numeric_limits<double>::infinity()};
    std::memcpy(&capcalera[8], v, sizeof v);
    EscriuFitxer(Cami("g.pnt"), capcalera);
    Posa("gT.rel", "[VERSIO]\nVersMetaDades=5\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix("gT.rel", md), 0);
    ASSERT_TRUE(md);
    // Level 5 records that the envelope was inherited from the geometry file.
    EXPECT_EQ(md->Extensio.NivellHerenciaEnv, 5);
    EXPECT_EQ(md->Extensio.Env.MinX, 10);
    EXPECT_EQ(md->Extensio.Env.MaxY, -1e300);
    // Taken from the header, it is not written back.
    ASSERT_EQ(Escriu("d1\\gT.rel", *md), 0);
    EXPECT_EQ(LlegeixFitxer(Cami("d1") / "gT.rel").find("MinX"), std::string::npos);
}

TEST_F(ProvaMetadataREL, KeysOfTheTechnicalAspects)
{
    Posa("kI.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=4\n"
                   "ResolucioEscanneig_DPI=-3\nQualitatJPEG=75\n");
    std::unique_ptr<MetaDadesCapa> md;
    // A negative resolution sets bit 0x10 and is replaced by 0, and the reader carries on:
    // QualitatJPEG, which comes after it in the file, still arrives.
    EXPECT_EQ(Llegeix("kI.rel", md), 0x10);
    ASSERT_TRUE(md);
    EXPECT_NE(Transcripcio().find("Wrong value -3 in key ResolucioEscanneig_DPI"), std::string::npos) << Transcripcio();
    EXPECT_EQ(md->AspectesTecnics.ResolucioEscanneig_DPI, 0);
    EXPECT_EQ(md->AspectesTecnics.QualitatJPEG, 75);  // read for every raster
    Posa("kP.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=missing.arc\n");
    EXPECT_EQ(Llegeix("kP.rel", md), 4);
    EXPECT_NE(Transcripcio().find("missing.arc"), std::string::npos);
    // Ciclat lists: a shorter list written over a longer one leaves no tail.
    Posa("kA.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=a\nCiclat2=b\nCiclat3=c\n"
                   "Ciclat4=d\nCiclat5=e\n");
    EXPECT_EQ(Llegeix("kA.rel", md), 0);
    ASSERT_EQ(md->AspectesTecnics.Ciclat.size(), 5u);
    // Reading adds the REL's directory and the .pol extension to a bare "a". Writing takes the
    // directory off again but keeps the extension, so the entry that was "c" ends up as c.pol.
    EXPECT_EQ(md->AspectesTecnics.Ciclat[0], Nom("a.pol"));
    md->AspectesTecnics.Ciclat.resize(3);
    ASSERT_EQ(Escriu("kA.rel", *md), 0);
    const std::string escrit = LlegeixFitxer(Cami("kA.rel"));
    EXPECT_NE(escrit.find("Ciclat3=c.pol"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("Ciclat4"), std::string::npos);
}

TEST_F(ProvaMetadataREL, ReferenceSystemKeys)
{
    // STB# points to an entry of the string table, and the record receives that entry's text,
    // "Pixels". The resolution of -1 draws a message and becomes 0, and its units are dropped with
    // it although km was given. Unlike the bad DPI value, this leaves the result at 0.
    Posa("sA.rel", "[VERSIO]\nVersMetaDades=5\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                   "HorizontalSystemDefinition=Local\nunitats=STB#T_Pixels\nresolution=-1\nResolutionUnits=km\n"
                   "[SPATIAL_REFERENCE_SYSTEM:VERTICAL]\nunitats=m\n");
    Posa("sN.rel", "[VERSIO]\nVersMetaDades=5\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix("sA.rel", md), 0);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->SRHoritzontal.unitats, "Pixels");
    EXPECT_EQ(md->SRHoritzontal.resolution, 0);
    EXPECT_EQ(md->SRHoritzontal.ResolutionUnits, "");
    EXPECT_NE(Transcripcio().find("Wrong value -1 in key resolution"), std::string::npos);
    // A node layer takes its system from the arc layer's REL.
    EXPECT_EQ(Llegeix("sN.rel", md), 0);
    EXPECT_EQ(md->SRHoritzontal.unitats, "Pixels");
    EXPECT_EQ(md->SRVertical.unitats, "m");
    // Graphic units: "feet" beside "ft" is another text and reads back as written.
    md->SRHoritzontal.HorizontalSystemDefinition = 2;
    md->SRHoritzontal.unitats = "ft";
    md->SRHoritzontal.unitatsY = "feet";
    // The record came from a node layer, whose system lives in the arc layer's REL. Making it a
    // point layer lets the system be written to gT.rel itself.
    md->VisioGeneral.objects = 'T';
    Posa("gT.rel", "[VERSIO]\nVersMetaDades=5\n");
    ASSERT_EQ(Escriu("gT.rel", *md), 0);
    EXPECT_EQ(Llegeix("gT.rel", md), 0);
    EXPECT_EQ(md->SRHoritzontal.unitatsY, "feet");
    const std::string escrit = LlegeixFitxer(Cami("gT.rel"));
    EXPECT_NE(escrit.find("HorizontalSystemDefinition=Grafic-Orvalis"), std::string::npos);
    // A series may not be graphic.
    Posa("serie.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n"
                      "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemDefinition=Grafic-Orvalis\n");
    // The graphic system is replaced by definition 1 and reported in a message, but the read still
    // counts as good.
    EXPECT_EQ(Llegeix("serie.rel", md), 0);
    EXPECT_EQ(md->SRHoritzontal.HorizontalSystemDefinition, 1);
    EXPECT_NE(Transcripcio().find("must be \"Cartographic\", or \"Local\"."), std::string::npos);
}

// A node or polygon layer whose arc layer has only old documentation takes
// the whole reference system from it: units as the documentation reads them,
// resolution, positional accuracy and vertical units.
TEST_F(ProvaMetadataREL, ReferenceSystemFromTheArcsOldDocumentation)
{
    struct Cas {
        const char* capa;    // the layer's REL
        const char* claus;   // its own keys
        const char* arcs;    // the arc file documented
        const char* sistema;
        const char* unitats;
        const char* resolucio;
        uint8_t tipus;
        const char* unitats_llegides;
        double resolucio_llegida;
        const char* unitats_resolucio;
        const char* exactitud;
    };
    // "desconegut" and "unknown" both read as "?". In dN the resolution 2 stays and takes "?" as
    // its unit too. In zN the invalid -3 becomes 0 and loses its units, while the accuracy of 5
    // remains. pP names its arcs without an extension and still finds parcs.arc.
    const Cas casos[] = {
        {"nN.rel", "", "n.arc", "plane", "m", "2", 1, "m", 2, "m", "5"},
        {"dN.rel", "", "d.arc", "plane", "desconegut", "2", 1, "?", 2, "?", "5"},
        {"pP.rel", "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=parcs\n", "parcs.arc", "PLANE", "km", "0.5", 1, "km", 0.5,
         "km", "5"},
        {"zN.rel", "", "z.arc", "plane", "m", "-3", 1, "m", 0, "", "5"},
        // Graphic: no resolution and no accuracy.
        {"gN.rel", "", "g.arc", "Grafic-Orvalis", "unknown", "2", 2, "?", 0, "", ""},
    };
    for (const Cas& c : casos) {
        SCOPED_TRACE(c.capa);
        EscriuFitxer(Cami(c.arcs), "x");
        DocumentacioVector d;
        d.FileTitle = "Arcs";
        d.ObjectType = "arc";
        d.FileType = 1;
        d.UnitDist = 1;
        d.RefSystem = c.sistema;
        d.RefUnits = c.unitats;
        d.Resolution = c.resolucio;
        d.PosnError = "5";
        ASSERT_EQ(EscriuDocumentacio_DVC(d, Nom(c.arcs), std::nullopt), 0);
        Posa(c.capa, std::string("[VERSIO]\nVersMetaDades=5\n") + c.claus);
        std::unique_ptr<MetaDadesCapa> md;
        EXPECT_EQ(Llegeix(c.capa, md), 0) << Transcripcio();
        ASSERT_TRUE(md);
        const SistemaReferenciaHoritzontal& h = md->SRHoritzontal;
        EXPECT_EQ(h.HorizontalSystemDefinition, c.tipus);
        EXPECT_EQ(h.unitats, c.unitats_llegides);
        EXPECT_EQ(h.unitatsY, c.unitats_llegides);
        EXPECT_DOUBLE_EQ(h.resolution, c.resolucio_llegida);
        EXPECT_DOUBLE_EQ(h.ResolutionY, c.resolucio_llegida);
        EXPECT_EQ(h.ResolutionUnits, c.unitats_resolucio);
        // The accuracy has no field of its own. It is found in the quality tree by the parameter,
        // indicator and measure texts of the string table, and a graphic system gives an empty
        // value.
        EXPECT_EQ(DonaValorMesuraArbreQualitat(h.qualitat, stb(0, msg::ExactitudPosicional),
                                               stb(0, msg::ExactitudHoritzontalRelativa), stb(0, msg::T_RMS)),
                  c.exactitud);
        EXPECT_EQ(md->SRVertical.unitats, c.unitats_llegides);
    }
}

TEST_F(ProvaMetadataREL, NumberedComments)
{
    TextosComentaris t;
    Posa("c.rel", "[OVERVIEW:ASPECTES_TECNICS]\ncomment1=a\ncomment2=b\ncomment4=d\n");
    // Reading stops at the first missing number: comment3 does not exist, so comment4 is ignored
    // and the result is 2. Every line read gets the separator after it, the last one included.
    EXPECT_EQ(LlegeixComentarisNumerats(t, "OVERVIEW:ASPECTES_TECNICS", Nom("c.rel"), "\r\n", "", 0), 2);
    EXPECT_EQ(t[0], "a\r\nb\r\n");
    // The writer returns the number after the last line written, so two lines give 3, and it
    // returns 0 when it writes nothing. The line of 2000 characters is cut to 1020 and closed with
    // "...", 1023 in all.
    const struct {
        std::string text;
        int resultat;
        std::vector<std::string> linies;
    } casos[] = {
        {"\r\n", 0, {}},
        {"a\r\nb", 3, {"a", "b"}},
        {"a\nb\rc\r\n", 4, {"a", "b", "c"}},  // a line ends at its first CR or LF
        {std::string(2000, 'x'), 2, {std::string(1020, 'x') + "..."}},
    };
    for (const auto& c : casos) {
        // The cache and the file both go before each case; a key left by a longer text would
        // otherwise break the check that nothing follows the last line.
        ReiniciaCauINI();
        std::filesystem::remove(Cami("w.rel"));
        t[1] = c.text;
        EXPECT_EQ(EscriuComentarisNumerats(t, "S", Nom("w.rel"), "_eng", 1), c.resultat);
        for (size_t i = 0; i < c.linies.size(); ++i)
            EXPECT_EQ(LlegeixTextREL("S", "comment_eng" + std::to_string(i + 1), Nom("w.rel")), c.linies[i]);
        EXPECT_FALSE(LlegeixTextREL("S", "comment_eng" + std::to_string(c.linies.size() + 1), Nom("w.rel")));
    }
}

TEST_F(ProvaMetadataREL, WriterDeletesAndKeepsTheFileOnFailure)
{
    // The fourth party has an online resource in a section of its own. Once the list is cut to
    // two, that section has to disappear along with those of parties 3 and 4, and the search for
    // ORGANISME_4 covers both.
    Posa("oT.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nnOrganismes=4\n"
                   "[METADADES:ORGANISME_1]\nOrganisationName=A\n[METADADES:ORGANISME_2]\nOrganisationName=B\n"
                   "[METADADES:ORGANISME_3]\nOrganisationName=C\n[METADADES:ORGANISME_4]\nOrganisationName=D\n"
                   "[METADADES:ORGANISME_4:ONLINE_RESOURCE_1]\nlinkage=http://d\n"
                   "[IDENTIFICATION]\nDatasetTitle=Old\n[DONA_METADADES]\n");
    std::unique_ptr<MetaDadesCapa> md;
    EXPECT_EQ(Llegeix("oT.rel", md), 0);
    ASSERT_TRUE(md);
    ASSERT_EQ(md->InfoMD.Organismes.size(), 4u);
    md->InfoMD.Organismes.resize(2);
    md->FileIdentifier.clear();
    ASSERT_EQ(Escriu("oT.rel", *md), 0);
    // The writer fills an empty identifier in the caller's record as well as in the file, which is
    // why it takes the record by non-const reference.
    EXPECT_FALSE(md->FileIdentifier.empty());
    const std::string escrit = LlegeixFitxer(Cami("oT.rel"));
    EXPECT_NE(escrit.find("ORGANISME_2]"), std::string::npos);
    EXPECT_EQ(escrit.find("ORGANISME_3"), std::string::npos) << escrit;
    EXPECT_EQ(escrit.find("ORGANISME_4"), std::string::npos);
    EXPECT_NE(escrit.find("FileIdentifier=" + md->FileIdentifier), std::string::npos);
    // A title the INI writer refuses stops the writer; the file stays as it was.
    md->Identificacio.DatasetTitle[0] = "ok";
    md->InfoMD.MDIdiom[1].codi = "eng";
    md->Identificacio.DatasetTitle[1] = "x";
    md->llinatge.LineageStatement[0] = std::string("a") + "\r\n" + " <br REL> ";
    md->AspectesTecnics.comment[0] = std::string(5, 'c');
    EscriuFitxer(Cami("ro.rel"), escrit);
    // The file can't be opened for writing, so the writer must report an error and leave every
    // byte in place. This needs an account bound by file permissions, which root is not.
    std::filesystem::permissions(Cami("ro.rel"), std::filesystem::perms::owner_read);
    EXPECT_NE(Escriu("ro.rel", *md), 0);
    std::filesystem::permissions(Cami("ro.rel"), std::filesystem::perms::owner_all);
    EXPECT_EQ(LlegeixFitxer(Cami("ro.rel")), escrit);
}

TEST_F(ProvaMetadataREL, SuffixedTitleKeys)
{
    std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
    md->VisioGeneral.objects = 'T';
    md->InfoMD.MDIdiom[0].codi = "cat";
    md->InfoMD.MDIdiom[1].codi = "eng";
    md->Identificacio.DatasetTitle = {"T\xEDtol", "Title", "", ""};
    ASSERT_EQ(Escriu("tT.rel", *md), 0);
    std::string t = LlegeixFitxer(Cami("tT.rel"));
    EXPECT_NE(t.find("DatasetTitle=T\xEDtol"), std::string::npos) << t;
    EXPECT_NE(t.find("DatasetTitle_eng=Title"), std::string::npos);
    // 0x685 is 0x485 with 0x200 added. Now the first slot gets a suffix as well, and since this
    // writes over the earlier file, the plain DatasetTitle key has to be deleted or the title
    // would stand there twice.
    ASSERT_EQ(Escriu("tT.rel", *md, 0x685), 0);
    t = LlegeixFitxer(Cami("tT.rel"));
    EXPECT_NE(t.find("DatasetTitle_cat="), std::string::npos);
    EXPECT_EQ(t.find("DatasetTitle="), std::string::npos);
}

// ---- the tool ----

TEST_F(ProvaMetadataREL, ToolBolcaCopiaCompara)
{
    Posa("src\\aT.rel", "");
    EscriuFitxer(Cami("src") / "aT.rel",
                 "[VERSIO]\r\nVersMetaDades=5\r\n[METADADES]\r\nFileIdentifier=a_1\r\nMDIdiom=cat\r\n"
                 "[IDENTIFICATION]\r\nDatasetTitle=A\r\n[EXTENT]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n");
    EscriuFitxer(Cami("src") / "bT.rel",
                 "[VERSIO]\r\nVersMetaDades=5\r\n[METADADES]\r\nFileIdentifier=b_1\r\nMDIdiom=cat\r\n");
    ResultatOrdre r = Eina({"bolca", (Cami("src") / "aT.rel").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_NE(r.sortida.find("IDENTIFICATION/DatasetTitle#0=A\n"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("EXTENT/MaxY=4\n"), std::string::npos);
    // The result line closes the dump and is 13 characters long, line end included.
    EXPECT_EQ(r.sortida.substr(r.sortida.size() - 13), "resultat=0x0\n");

    r = Eina({"copia", (Cami("src") / "aT.rel").string(), (Cami("d1") / "aT.rel").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "resultat=0x0\n");
    r = Eina({"compara", (Cami("src") / "aT.rel").string(), (Cami("d1") / "aT.rel").string()});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "iguals\n");
    // The two layers also differ in title and extent, but only the identifier is printed: compara
    // names the first difference and stops, with exit code 1.
    r = Eina({"compara", (Cami("src") / "aT.rel").string(), (Cami("src") / "bT.rel").string()});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.sortida, "METADADES/FileIdentifier\n");

    // Given directories, copia takes every layer in them and prints their number first. The ms
    // value depends on the run, so only its presence is checked.
    r = Eina({"copia", Cami("src").string(), Cami("d2").string(), "--escriu=0x485"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida.substr(0, 8), "capes=2\n");
    EXPECT_NE(r.sortida.find("\nms="), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Cami("d2") / "bT.rel"));

    // A duplicate keeps the identifier only with flag 1.
    r = Eina({"duplica", (Cami("src") / "aT.rel").string(), (Cami("d1") / "mT.rel").string(), "--flags=1"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(r.sortida, "resultat=0x0\n");
    EXPECT_EQ(Eina({"compara", (Cami("src") / "aT.rel").string(), (Cami("d1") / "mT.rel").string()}).sortida,
              "iguals\n");
    r = Eina({"duplica", (Cami("src") / "aT.rel").string(), (Cami("d1") / "nT.rel").string(), "--flags=0"});
    EXPECT_EQ(r.codi, 0);
    EXPECT_EQ(Eina({"compara", (Cami("src") / "aT.rel").string(), (Cami("d1") / "nT.rel").string()}).sortida,
              "METADADES/FileIdentifier\n");

    // Exit code 1 means that the operation failed, here because there is no such layer. Code 2
    // means that the arguments were refused: a value that is not a number below, and then duplica
    // without its --flags.
    r = Eina({"bolca", (Cami("src") / "cap.rel").string()});
    EXPECT_EQ(r.codi, 1);
    r = Eina({"copia", "x", "--escriu=zz", "y"});
    EXPECT_EQ(r.codi, 2);
    EXPECT_EQ(Eina({"duplica", "x", "y"}).codi, 2);
}

}  // namespace
