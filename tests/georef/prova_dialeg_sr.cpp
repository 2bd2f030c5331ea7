// The parameter dialog of a reference system: its rows, Copy, the column
// widths kept from one dialog to the next, the script front end, the text
// description without a size limit, and transforma_punts -p.
#include "general/text.h"
#include "georef/cataleg_prova.h"
#include "georef/constructor_sr.h"
#include "georef/descripcio_sr.h"
#include "georef/dialeg_sr.h"
#include "plataforma/llistavista.h"
#include "plataforma/portaretalls.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Fixture that views a descriptor through the list view: the rows as label and value pairs for
// single checks, and the Copy text as the reference for both the clipboard and the tool.
class ProvaDialegSR : public ProvaCataleg {
protected:
    // The column widths outlive a dialog, so they are reset before each test. Otherwise a test
    // expecting the initial width of 125 would depend on what ran before it.
    void SetUp() override
    {
        ProvaCataleg::SetUp();
        ReiniciaDialegParametresSistemaReferencia();
        ReiniciaPortaretalls();
    }
    void TearDown() override
    {
        // Clears the widths and the environment variable set by the script test, so that neither
        // reaches later tests in this process. The base fixture is taken down last.
        ReiniciaDialegParametresSistemaReferencia();
        unsetenv("ORVALIS_DIALEGS");
        ProvaCataleg::TearDown();
    }
    // A failed creation is recorded but a null pointer is still returned, so callers assert on the
    // result before using it.
    static std::unique_ptr<DescriptorSistemaReferencia> S(const std::string& id)
    {
        auto d = CreaDescriptorSistemaReferencia(id, nullptr, std::nullopt, 1);
        EXPECT_TRUE(d) << id;
        return d;
    }
    // The rows the list view gets for the descriptor.
    static Files FilesDe(const DescriptorSistemaReferencia& d)
    {
        // Each call fills a list view of its own and closes it after copying the cells, so the
        // rows returned do not depend on the window.
        Finestra llista = CreaLlistaVista();
        EXPECT_EQ(OmpleLlistaParametresSistemaReferencia(llista, d), 0);
        Files f;
        for (int i = 0; i < DonaNombreFilesLlistaVista(llista); ++i)
            f.emplace_back(DonaTextCelaLlistaVista(llista, i, 0), DonaTextCelaLlistaVista(llista, i, 1));
        TancaLlistaVista(llista);
        return f;
    }
    // Returns the value of the n-th row, from 0, with this label, since labels such as "Data
    // source" can repeat. "<absent>" tells a row that is missing from one that is there with an
    // empty value.
    static std::string Valor(const Files& f, const std::string& etiqueta, int n = 0)
    {
        // n only goes down on a matching label, because && stops before it otherwise. With n = 1
        // the first match lowers it to 0 and the second is returned.
        for (const auto& [e, v] : f)
            if (e == etiqueta && n-- == 0)
                return v;
        return "<absent>";
    }
    static std::string TextCopia(const DescriptorSistemaReferencia& d)
    {
        Finestra llista = CreaLlistaVista();
        OmpleLlistaParametresSistemaReferencia(llista, d);
        std::string t = DonaTextLlistaParametres(llista);
        TancaLlistaVista(llista);
        return t;
    }
};

TEST_F(ProvaDialegSR, RowsOfCataloguedSystems)
{
    auto utm = S("UTM-31N-ED50");
    ASSERT_TRUE(utm);
    const Files f = FilesDe(*utm);
    EXPECT_GE(f.size(), 41u);
    EXPECT_EQ(f[0], (std::pair<std::string, std::string>{"Reference System id.", "UTM-31N-ED50"}));
    EXPECT_EQ(f[1].first, "Description");
    // A row with both cells empty separates the sections of the list.
    EXPECT_EQ(f[3], (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(Valor(f, "Units"), "m");
    EXPECT_EQ(Valor(f, "Conformal"), "Yes");
    EXPECT_EQ(Valor(f, "Equal-Area"), "No");
    EXPECT_EQ(Valor(f, "Scale factor at the central meridian (c_tissot)"), "0.9996");
    EXPECT_EQ(Valor(f, "Zone (zone)"), "31");
    EXPECT_EQ(Valor(f, "Hemisphere (N or S) (hemisphere)"), "N");
    EXPECT_EQ(Valor(f, "Delta X"), "-87");
    // A 3-parameter datum without deviations.
    for (const char* e : {"Omega", "Fi", "Kappa", "Scale", "Delta X Error", "Delta Z Error"})
        EXPECT_EQ(Valor(f, e), "") << e;
    EXPECT_EQ(Valor(f, "Type"), "Ellipsoidal");
    EXPECT_EQ(Valor(f, "1/f"), "297");
    EXPECT_EQ(Valor(f, "Equatorial radius (a)"), "6378388");
    // Rows that do not apply are left out instead of being shown empty: an ellipsoid has a and
    // 1/f, whereas a sphere has only Radius.
    EXPECT_EQ(Valor(f, "Alternative ellip."), "<absent>");
    EXPECT_EQ(Valor(f, "Radius"), "<absent>");

    auto sud = S("UTM-31S-WGS84");
    ASSERT_TRUE(sud);
    EXPECT_EQ(Valor(FilesDe(*sud), "Hemisphere (N or S) (hemisphere)"), "S");
    // Degrees; a 7-parameter datum in radians and a factor.
    auto dhdn = S("LatLong-DHDN");
    ASSERT_TRUE(dhdn);
    const Files g = FilesDe(*dhdn);
    // The degree sign as its single Windows-1252 byte, the encoding of the list's text.
    EXPECT_EQ(Valor(g, "Units"), "\xB0");
    const ParametresCanviDatum& p = dhdn->Datum.ParametresDirectes;
    // The expected text is formatted from the descriptor, so this checks the format and not the
    // datum's values. The scale gets 15 decimals because it differs from 1 only by millionths.
    EXPECT_EQ(Valor(g, "Omega"), FormataCadena("%.8E", p.OMEGA));
    EXPECT_EQ(Valor(g, "Scale"), FormataCadena("%.15E", p.ESCALAT));
    // A sphere as the alternative ellipsoid, and a parameter in degrees.
    auto merc = S("PseudoMercator-WGS84");
    ASSERT_TRUE(merc);
    const Files m = FilesDe(*merc);
    EXPECT_EQ(Valor(m, "Alternative ellip."), "Yes");
    EXPECT_EQ(Valor(m, "Type"), "Spherical");
    EXPECT_EQ(Valor(m, "Radius"), "6378137");
    EXPECT_EQ(Valor(m, "1/f"), "<absent>");
    auto merc41 = S("Mercator41-WGS84");
    ASSERT_TRUE(merc41);
    const Files m41 = FilesDe(*merc41);
    // Looks only for the parameter's name in the label, so the description before it can change.
    // The value must carry the unit as well.
    bool trobat = false;
    for (const auto& [e, v] : m41)
        trobat |= e.find("(fi_1)") != std::string::npos && v == "-41 \xB0";
    EXPECT_TRUE(trobat);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDialegSR, PropertyCodesDeviationsAndSources)
{
    // Built by hand, so that property codes, units and deviations can be combined freely without
    // needing a catalogued system that has them.
    DescriptorSistemaReferencia d;
    d.ID_GEODES = "X";
    d.Projeccio.ID_PRJ = "P";
    // Each property's code is shifted to its own place in one word, next to the flags for sphere
    // and ellipsoid. Code 1 reads differently by property: "In some directions" for Equidistant,
    // "In some areas" for Equal-Area. With only the sphere flag set, the ellipsoid row says "No".
    d.Projeccio.Propietats = (2u << DESPLACAMENT_PROPIETAT_CONFORME) | (1u << DESPLACAMENT_PROPIETAT_EQUIDISTANT) |
                             (1u << DESPLACAMENT_PROPIETAT_EQUIVALENT) | PROPIETAT_ESFERICA;
    d.Projeccio.SRC = "somewhere";
    // No description is given, so the row's label is the bare identifier, without the parentheses
    // seen in catalogued systems.
    ParametreProjeccio km;
    km.ID_PARPRJ = "fals_est";
    km.UNITATS = "km";
    km.Valor = 1.5;
    d.Projeccio.Parametres = {km};
    // Of the three deviations only 0.25 is a usable figure. Infinity and 0 both count as unknown
    // and leave the cell empty.
    d.Datum.ParametresDirectes.S_DELTA_X = 0.25;
    d.Datum.ParametresDirectes.S_DELTA_Y = INFINITY;
    d.Datum.ParametresDirectes.S_DELTA_Z = 0;
    d.Datum.N_SAT = 12;
    d.Elipsoide.SMAJORAXIS = 6371000;
    const Files f = FilesDe(d);
    EXPECT_EQ(Valor(f, "Conformal"), "Yes, aprox.");
    EXPECT_EQ(Valor(f, "Equidistant"), "In some directions");
    EXPECT_EQ(Valor(f, "Equal-Area"), "In some areas");
    EXPECT_EQ(Valor(f, "Implemented for the sphere"), "Yes");
    EXPECT_EQ(Valor(f, "Implemented for the ellipsoid"), "No");
    EXPECT_EQ(Valor(f, "fals_est"), "1.5 km");
    EXPECT_EQ(Valor(f, "Data source"), "somewhere");
    // Only the projection has a source here. The datum's is unset, and its row is left out.
    EXPECT_EQ(Valor(f, "Data source", 1), "<absent>");
    EXPECT_EQ(Valor(f, "Delta X Error"), "0.25");
    EXPECT_EQ(Valor(f, "Delta Y Error"), "");
    EXPECT_EQ(Valor(f, "Delta Z Error"), "");
    EXPECT_EQ(Valor(f, "N. of satellites"), "12");
    EXPECT_EQ(Valor(f, "Radius"), "6371000");

    // Long texts are copied and described whole.
    d.DESCGEODES = std::string(600, 'd') + "!";
    // The mark at the end of the 600 letters and the line end after it show that the tail of the
    // text was kept.
    EXPECT_NE(TextCopia(d).find("Description\t" + *d.DESCGEODES + "\r\n"), std::string::npos);
    d.DESCGEODES = std::string(40000, 'e');
    const std::optional<std::string> t = DescriuSistemaReferencia(d, 2);
    ASSERT_TRUE(t);
    EXPECT_NE(t->find("Descriptor: " + *d.DESCGEODES + "\n"), std::string::npos);
}

TEST_F(ProvaDialegSR, DialogUnderAScriptCopiesItsRowsAndKeepsTheWidths)
{
    auto utm = S("UTM-31N-ED50");
    ASSERT_TRUE(utm);
    setenv("ORVALIS_DIALEGS", (std::string(VX_FONTS_DIR) + "/recursos/dialegs").c_str(), 1);
    // The first dialog gets two answers: 102 is Copy, which leaves it open, and 1 is Close. Before
    // copying, column 0 of list 101 is widened to 200. The second dialog is closed with 2, cancel,
    // and both calls still return IDOK.
    UsaGuio("dialeg 102 DialegParametresSistemaReferencia\n"
            "  amplada 101 0 200\n"
            "dialeg 1\n"
            "dialeg 2 DialegParametresSistemaReferencia\n"
            "  estat 102 actiu\n");
    EXPECT_EQ(MostraDialegParametresSistemaReferencia(*utm, nullptr), IDOK);
    const std::optional<std::string> copia = DonaTextPortaretalls();
    ASSERT_TRUE(copia);
    EXPECT_EQ(*copia, TextCopia(*utm));
    // 35 characters are the whole first row: 20 of label, a tab, 12 of identifier and the CR LF
    // pair.
    EXPECT_EQ(copia->substr(0, 35), "Reference System id.\tUTM-31N-ED50\r\n");
    EXPECT_GE(std::count(copia->begin(), copia->end(), '\n'), 41);
    // The first dialog has stored its widths on closing: the one the script changed and the other
    // as it was.
    EXPECT_EQ(DialegParametresSR.AmpladaColumnaParametre, 200);
    EXPECT_EQ(DialegParametresSR.AmpladaColumnaValor, 250);
    // The next dialog opens with the widths left; cancel closes it too.
    EXPECT_EQ(MostraDialegParametresSistemaReferencia(*utm, nullptr), IDOK);
    // Fails if the script has answers left over, which would mean that a dialog did not open or
    // closed too early.
    ComprovaGuioAcabat();
    const std::string t = Transcripcio();
    EXPECT_NE(t.find("titol: Information on the Reference System parameters"), std::string::npos) << t;
    EXPECT_NE(t.find("control: 102 boto \"Co&py\""), std::string::npos) << t;
    EXPECT_NE(t.find("control: 1 boto \"Cl&ose\""), std::string::npos) << t;
    // The first opening shows 125, and the one below shows 200 for the same column, so the second
    // dialog started from the stored width.
    EXPECT_NE(t.find("columna: 101 0 \"Parameter\" 125\ncolumna: 101 1 \"Value\" 250\n"), std::string::npos) << t;
    EXPECT_NE(t.find("columna: 101 0 \"Parameter\" 200\ncolumna: 101 1 \"Value\" 250\n"), std::string::npos) << t;
    EXPECT_NE(t.find("fila: 101 0 \"Reference System id.\" \"UTM-31N-ED50\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("portaretalls"), std::string::npos) << t;
}

TEST_F(ProvaDialegSR, ToolPrintsTheCopyText)
{
    auto utm = S("UTM-31N-ED50");
    ASSERT_TRUE(utm);
    const std::string eina = DirectoriBinaris() + "/transforma_punts";
    ResultatOrdre r = ExecutaOrdre({eina, "-p", "EPSG:23031"});
    EXPECT_EQ(r.codi, 0);
    // The tool writes UTF-8 while the list holds Windows-1252, hence the conversion. Asking for
    // EPSG:23031 must give the same text as the catalogue's own UTM-31N-ED50.
    EXPECT_EQ(r.sortida, Cp1252AUtf8(TextCopia(*utm)));
    EXPECT_EQ(ExecutaOrdre({eina, "-p", "No-such-system"}).codi, 1);
    // An option where the system should be, or nothing at all, is a usage error with code 2,
    // unlike the unknown system above, which gives 1.
    EXPECT_EQ(ExecutaOrdre({eina, "-p", "-d", "UTM-31N-ED50"}).codi, 2);
    EXPECT_EQ(ExecutaOrdre({eina, "-p"}).codi, 2);
}

}  // namespace
