// Selectable reference systems: the list from the default, a REL file and
// both copies of geodes.dbf, NOMESORTID, the degrees filter, the fill of a
// list or combo box, the searches, and transforma_punts -l.
#include "dbf/f_dbf_valors.h"
#include "dbf/lect_dbf.h"
#include "general/jocarac.h"
#include "georef/cataleg_prova.h"
#include "georef/llista_sr.h"
#include "plataforma/dialegs.h"

namespace {

using Llista = std::unique_ptr<LlistaSistemesReferencia>;

// Builds a small catalogue of DBF tables for each test, from which lists of reference systems are
// created, filtered, searched and shown. The prj table supplies the units of systems that name
// none, and idofic translates an official code into the catalogue's own identifier. Tests add the
// geodes copies and a parameter file as they need them.
class ProvaLlista : public ProvaCataleg {
protected:
    void SetUp() override
    {
        ProvaCataleg::SetUp();
        Taula("prj", "ID_PRJ:C:30\tUNITATS:C:10\nUTM\tm\nlat/long\tdeg\n");
        Taula("idofic", "PSIDGEODES:C:40\tID_GEODES:C:40\nEPSG:25831\tUTM-31N-RI/VOR\n");
    }
    // Ten listed systems and one marked NOMESORTID in the suite's copy (in
    // no order), two in the user's.
    void Copies()
    {
        Taula("geodes",
              "ID_GEODES:C:40\tDESCGEODES:C:100\tID_PRJ:C:40\tUNITATS:C:20\tNOMESORTID:L:1\n"
              "UTM-31N-RI/VOR\tETRS89 / UTM 31N\tUTM\t\tF\n"
              "S-C\tSystem C\tUTM\tkm\t\n"
              "S-A\t\tUTM\t\tF\n"
              "S-B\tSTB#1061\tlat/long\t\t\n"
              "S-J\tSystem J\tUTM\t\t\n"
              "S-E\tSystem E\tUTM\t\t\n"
              "S-F\tSystem F\tUTM\t\t\n"
              "Z-AMAGAT\tHidden\tlat/long\t\tT\n"
              "S-G\tSystem G\tUTM\t\t\n"
              "S-H\tSystem H\tUTM\t\t\n"
              "S-I\tSystem I\tUTM\t\t\n");
        // The u_ prefix makes this the user's copy. It has no NOMESORTID column, so nothing in it
        // can be marked as hidden.
        Taula("geodes",
              "ID_GEODES:C:40\tDESCGEODES:C:100\tID_PRJ:C:40\tUNITATS:C:20\n"
              "U-B\tUser B\tlat/long\t\n"
              "U-A\tUser A\tUTM\t\n",
              "u_");
    }
    // Writes the parameter file and points the global path at it. A later call in the same test
    // replaces the default system for the lists created afterwards.
    void Parametres(const std::string& text)
    {
        EscriuFitxer("Orvalis.par", text);
        CamiFitxerParametres = NomLinuxAPrograma((Arrel() / "Orvalis.par").string());
    }
    // Walks nElements, the count kept beside the vector, so a test that shortens Elements by hand
    // must change both.
    static std::vector<std::string> Ids(const LlistaSistemesReferencia& l)
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < l.nElements; ++i)
            v.push_back(l.Elements[i].ID_GEODES);
        return v;
    }
};

TEST_F(ProvaLlista, UserCopyFirstThenTheSuiteEachSortedWithTheirOrigins)
{
    Copies();
    // The flags are bits: 1 is the suite's copy, 2 the user's, 8 the default system, and 0x10 lets
    // in the systems marked NOMESORTID. Here 3 asks for both copies, which gives 2 + 10 = 12
    // entries without the hidden one.
    Llista l = CreaLlistaSistemesReferencia(3, std::nullopt);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->nElements, 12u);
    EXPECT_EQ(Ids(*l), (std::vector<std::string>{"U-A", "U-B", "S-A", "S-B", "S-C", "S-E", "S-F", "S-G", "S-H", "S-I",
                                                 "S-J", "UTM-31N-RI/VOR"}));
    EXPECT_EQ(l->Elements[0].Origens, 2);
    EXPECT_EQ(l->Elements[0].DESCGEODES, "User A");
    // U-B leaves its units blank, so they come from its projection: lat/long has deg in the prj
    // table.
    EXPECT_EQ(l->Elements[1].UNITATS, "deg");
    EXPECT_EQ(l->Elements[2].Origens, 1);
    EXPECT_EQ(l->Elements[2].DESCGEODES, "S-A");  // blank: the identifier
    EXPECT_EQ(l->Elements[3].DESCGEODES, "Units");  // a catalogue message
    EXPECT_EQ(l->Elements[3].UNITATS, "deg");
    // Units given in the system's own record win over those of its projection, which for UTM would
    // be m.
    EXPECT_EQ(l->Elements[4].UNITATS, "km");
    EXPECT_EQ(l->Elements[5].UNITATS, "m");

    // One copy alone; the systems marked NOMESORTID with flag 0x10.
    l = CreaLlistaSistemesReferencia(2, std::nullopt);
    ASSERT_TRUE(l);
    EXPECT_EQ(Ids(*l), (std::vector<std::string>{"U-A", "U-B"}));
    l = CreaLlistaSistemesReferencia(0x11, std::nullopt);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->nElements, 11u);
    // The search ignores case. The hidden system sorts after the ten others, hence position 10.
    const int32_t i = CercaLlistaSistemesReferencia(*l, "z-amagat");
    ASSERT_EQ(i, 10);
    // In a list the origin joins the copy's bit with the hidden mark, 1 + 0x10. The single element
    // filled below carries the mark alone.
    EXPECT_EQ(l->Elements[10].Origens, 0x11);
    ElementLlistaSistemesReferencia e;
    // Without 0x10 a hidden system is refused with 1; with it the element is filled and 0 comes
    // back.
    EXPECT_EQ(OmpleElementLlistaSistemesReferencia(e, "Z-AMAGAT", std::nullopt, 1), 1);
    EXPECT_EQ(OmpleElementLlistaSistemesReferencia(e, "Z-AMAGAT", std::nullopt, 0x11), 0);
    EXPECT_EQ(e.Origens, 0x10);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaLlista, TheDefaultAndTheRelFileComeFirst)
{
    Copies();
    // Without a parameter file there is no default entry.
    Llista l = CreaLlistaSistemesReferencia(9, std::nullopt);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->nElements, 10u);
    // The default is named by its official code and must come out under the catalogue's
    // identifier. RefUnits replaces the m that the system would get from its projection.
    Parametres("[Metrica]\nRefSystem=EPSG:25831\nRefUnits=km\n");
    const std::string rel = Rel("capaI.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                                             "HorizontalSystemIdentifier=EPSG:25831\n");
    // The flags 0xB are 8 + 2 + 1 without a 4: the path alone brings in the REL file's entry. The
    // count is 1 + 1 + 2 + 10 = 14.
    l = CreaLlistaSistemesReferencia(0xB, rel);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->nElements, 14u);
    EXPECT_EQ(l->Elements[0].ID_GEODES, "UTM-31N-RI/VOR");
    EXPECT_EQ(l->Elements[0].Origens, 8);
    EXPECT_EQ(l->Elements[0].DESCGEODES, "Default RefSystem: UTM-31N-RI/VOR");
    EXPECT_EQ(l->Elements[0].UNITATS, "km");
    EXPECT_EQ(l->Elements[1].ID_GEODES, "UTM-31N-RI/VOR");
    EXPECT_EQ(l->Elements[1].Origens, 4);
    EXPECT_EQ(l->Elements[1].DESCGEODES, "ETRS89 / UTM 31N");
    EXPECT_EQ(l->Elements[1].UNITATS, "m");
    // The same system stands three times, once for each origin, since entries are not merged by
    // identifier. Sorted within the suite's copy, it comes last.
    EXPECT_EQ(l->Elements[13].ID_GEODES, "UTM-31N-RI/VOR");
    EXPECT_EQ(l->Elements[13].Origens, 1);
    // The search finds the first; the description of an absent id is empty.
    EXPECT_EQ(CercaLlistaSistemesReferencia(*l, "utm-31n-ri/vor"), 0);
    EXPECT_EQ(DonaDescripcioLlistaSistemesReferencia(*l, "u-b"), "User B");
    EXPECT_EQ(CercaLlistaSistemesReferencia(*l, "ABSENT"), -1);
    EXPECT_EQ(DonaDescripcioLlistaSistemesReferencia(*l, "ABSENT"), "");
    // A default marked NOMESORTID is left out without a message.
    Parametres("[Metrica]\nRefSystem=Z-AMAGAT\n");
    l = CreaLlistaSistemesReferencia(9, std::nullopt);
    ASSERT_TRUE(l);
    // The first place goes to the first system of the suite's copy, with no gap where the default
    // would have been.
    EXPECT_EQ(l->Elements[0].ID_GEODES, "S-A");
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaLlista, DegreesFilter)
{
    Copies();
    Llista l = CreaLlistaSistemesReferencia(3, std::nullopt);
    ASSERT_TRUE(l);
    // The filter works in place, keeps the order and returns 0 while something is left.
    EXPECT_EQ(FiltraSistemesReferenciaEnGraus(*l), 0);
    EXPECT_EQ(Ids(*l), (std::vector<std::string>{"U-B", "S-B"}));
    l = CreaLlistaSistemesReferencia(3, std::nullopt);
    // Capital letters show that the unit is compared without regard to case. Of the three entries
    // kept, U-A now passes, U-B passes with its own deg, and S-A is dropped for its m.
    l->Elements[0].UNITATS = "DEG";
    l->Elements.resize(3);
    l->nElements = 3;
    EXPECT_EQ(FiltraSistemesReferenciaEnGraus(*l), 0);
    EXPECT_EQ(Ids(*l), (std::vector<std::string>{"U-A", "U-B"}));
    l = CreaLlistaSistemesReferencia(2, std::nullopt);
    // Only U-A is left, in metres, so the filter removes it, returns 1 and leaves both the count
    // and the vector at zero.
    l->Elements.erase(l->Elements.begin() + 1);
    l->nElements = 1;
    EXPECT_EQ(FiltraSistemesReferenciaEnGraus(*l), 1);
    EXPECT_EQ(l->nElements, 0u);
    EXPECT_TRUE(l->Elements.empty());
}

TEST_F(ProvaLlista, NothingToListWarns)
{
    // The table has its header but no records. With flags 0 no source is asked for, with 2 the
    // user's copy does not exist yet, and with 1 the suite's copy is empty: three different
    // messages.
    Taula("geodes", "ID_GEODES:C:40\tDESCGEODES:C:100\n");
    EXPECT_FALSE(CreaLlistaSistemesReferencia(0, std::nullopt));
    EXPECT_FALSE(CreaLlistaSistemesReferencia(2, std::nullopt));
    EXPECT_FALSE(CreaLlistaSistemesReferencia(1, std::nullopt));
    Taula("geodes", "ID_GEODES:C:40\tDESCGEODES:C:100\n", "u_");
    // The reset comes after the user's table is written and before the next list, so that nothing
    // kept from the earlier state of the files can answer for them.
    ReiniciaCatalegSistemaReferencia();
    EXPECT_FALSE(CreaLlistaSistemesReferencia(3, std::nullopt));
    EXPECT_FALSE(CreaLlistaSistemesReferencia(2, std::nullopt));
    // The messages are in the order of the calls, so moving one of the calls above means moving
    // its text here.
    EXPECT_EQ(TextsQuadres(),
              (std::vector<std::string>{"No records to show.", "Cannot open u_geodes.dbf file.",
                                        "No records to show. o_geodes.dbf", "No records to show. o_geodes.dbf and u_geodes.dbf",
                                        "No records to show. u_geodes.dbf"}));
    // A copy whose ID_GEODES is not a character field gives nothing.
    Taula("geodes", "ID_GEODES:N:5\tDESCGEODES:C:100\n1\tOne\n", "u_");
    ReiniciaCatalegSistemaReferencia();
    // Unlike an empty table, this gives a list that exists but holds no elements, and no message.
    // Callers have to check the count as well as the pointer.
    Llista l = CreaLlistaSistemesReferencia(2, std::nullopt);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->nElements, 0u);
    EXPECT_EQ(Quadres(), 0);
}

// The distinct values of a field, as the list takes them.
TEST_F(ProvaLlista, DistinctValuesOfAField)
{
    // The blank N in the third record and the trailing space after C are there on purpose, for the
    // counts checked below.
    Taula("geodes", "ID_GEODES:C:10\tN:N:6:1\nB\t2.5\nA\t1\nB\t\nC \t1\nA\t-3\n");
    TaulaDBF t = LlegeixCapcaDBF((Carpeta() / "o_geodes.dbf").string(), 0);
    ASSERT_TRUE(t);
    std::vector<std::string> textos;
    std::vector<double> reals;
    uint32_t n = 0, no_numerics = 0;
    EXPECT_EQ(DonaValorsDiferentsCamp(&textos, nullptr, n, nullptr, *t, -1, 0), 1);
    EXPECT_EQ(n, 3u);
    // Only the first n entries are the sorted distinct values. The vector keeps its five places,
    // and what follows C is left over from the duplicates, so readers must stop at n.
    EXPECT_EQ(textos, (std::vector<std::string>{"A", "B", "C", "A", "B"}));
    // A numeric field fills the other vector and returns 2. The blank value is counted apart and
    // never enters the list, so four numbers remain, of which three are distinct.
    EXPECT_EQ(DonaValorsDiferentsCamp(nullptr, &reals, n, &no_numerics, *t, -1, 1), 2);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(no_numerics, 1u);
    EXPECT_EQ(reals, (std::vector<double>{-3, 1, 2.5, 1}));
    AlliberaValorsDiferents(&textos, &reals);
    EXPECT_TRUE(textos.empty() && reals.empty());
    // The output the field needs is missing: an internal error.
    EXPECT_EQ(DonaValorsDiferentsCamp(&textos, nullptr, n, nullptr, *t, -1, 1), 0);
    EXPECT_EQ(Quadres(), 1);
    AlliberaTaulaDBF(t);
}

// A dialog whose list box and combo box the procedure fills from the list.
intptr_t ProcedimentOmple(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    // The list arrives as the creation parameter, the last argument given to DialegModal, and is
    // only read here, so the caller goes on owning it.
    if (missatge == WM_INITDIALOG) {
        const auto* llista = reinterpret_cast<const LlistaSistemesReferencia*>(l);
        OmpleControlLlistaSistemesReferencia(DonaControlDialeg(dialeg, 10), LB_ADDSTRING, *llista);
        OmpleControlLlistaSistemesReferencia(DonaControlDialeg(dialeg, 11), CB_ADDSTRING, *llista);
        // The wrong message for the control adds nothing.
        OmpleControlLlistaSistemesReferencia(DonaControlDialeg(dialeg, 11), LB_ADDSTRING, *llista);
        return 1;
    }
    if (missatge == WM_COMMAND && ParaulaBaixa(w) == IDOK) {
        AcabaDialeg(dialeg, IDOK);
        return 1;
    }
    return 0;
}

TEST_F(ProvaLlista, FillsAListAndAComboBox)
{
    Copies();
    Llista l = CreaLlistaSistemesReferencia(2, std::nullopt);
    ASSERT_TRUE(l);
    // The identifiers must match those used in the dialog procedure. Button 1 is IDOK, which ends
    // the dialog.
    EscriuFitxer("dialegs/Tria.dlg", "plantilla Tria\ncontrol 10 llista\ncontrol 11 combo\ncontrol 1 boto defecte \"OK\"\n");
    setenv("ORVALIS_DIALEGS", (Arrel() / "dialegs").c_str(), 1);
    // The script chooses by text without regard to case: "user b" must leave "User B" selected in
    // the combo box.
    UsaGuio("dialeg 1 Tria\n  tria 11 user b\n  espera 11 User B\n  tria 10 User A\n");
    EXPECT_EQ(DialegModal("Tria", nullptr, ProcedimentOmple, reinterpret_cast<ParametreL>(l.get())), IDOK);
    ComprovaGuioAcabat();
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("element: 10 \"User A\"\nelement: 10 \"User B\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("element: 11 \"User A\"\nelement: 11 \"User B\"\n"), std::string::npos) << t;
    // Had the fill with the wrong message added anything, a third element line for control 11
    // would follow the two expected ones.
    EXPECT_EQ(t.find("element: 11 \"User A\"\nelement: 11 \"User B\"\nelement: 11"), std::string::npos) << t;
    // The variable belongs to the whole process, so it is removed before other tests open dialogs.
    unsetenv("ORVALIS_DIALEGS");
}

TEST_F(ProvaLlista, ToolListsTheSystems)
{
    const std::string eina = DirectoriBinaris() + "/transforma_punts";
    EscriuFitxer("par/Orvalis.par", "[Metrica]\nRefSystem=LatLong-WGS84\nRefUnits=deg\n");
    EscriuFitxer("capaI.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                              "HorizontalSystemIdentifier=EPSG:3857\n");
    // The flags are 8 + 1, and the REL file is given as a plain argument after the options.
    ResultatOrdre r =
        ExecutaOrdre({eina, "-l", "0x9", "-par", (Arrel() / "par/Orvalis.par").string(), (Arrel() / "capaI.rel").string()});
    EXPECT_EQ(r.codi, 0);
    std::istringstream linies(r.sortida);
    std::vector<std::string> v;
    for (std::string l; std::getline(linies, l);)
        v.push_back(l);
    ASSERT_GT(v.size(), 200u);
    // Each line holds the identifier, the units, the origin and the description, parted by tabs.
    EXPECT_EQ(v[0], "LatLong-WGS84\tdeg\t8\tDefault RefSystem: LatLong-WGS84");
    EXPECT_EQ(v[1], "PseudoMercator-WGS84\tm\t4\tWGS 84 / Pseudo-Mercator");
    EXPECT_NE(std::find(v.begin(), v.end(), "LatLong-WGS84\tdeg\t1\tWGS 84"), v.end());
    // The first two lines are placed by origin and not by name, so the order is checked from the
    // third. Comparing whole lines works because a tab sorts before any printable character, which
    // makes a shorter identifier come first.
    EXPECT_TRUE(std::is_sorted(v.begin() + 2, v.end()));
    // Errors: nothing to list (1), bad flags or arguments (2).
    EXPECT_EQ(ExecutaOrdre({eina, "-l", "0"}).codi, 1);
    EXPECT_EQ(ExecutaOrdre({eina, "-l", "x"}).codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "-l", "0x"}).codi, 2);
    // What follows the flags is taken as a REL file, so the identifier of a system is a bad
    // argument here.
    EXPECT_EQ(ExecutaOrdre({eina, "-l", "1", "UTM-31N-ED50"}).codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "-l"}).codi, 2);
}

}  // namespace
