// The suite's catalogue as built: the tables read alike by outside DBF
// readers and by the catalogue, every official system checked against PROJ's
// definition of its EPSG code, every datum shift against PROJ's operation,
// the default system, and the command-line tool.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "general/cadenes.h"
#include "general/text.h"
#include "georef/cataleg_prova.h"
#include "georef/geocentriques.h"
#include "georef/proj_prova.h"

namespace {

// One source table in memory. camps and tipus run in parallel, so tipus[i] is the type letter of
// column camps[i], and each row of files holds its cells in that same column order.
struct TaulaFont {
    std::vector<std::string> camps;  // names
    std::vector<char> tipus;
    std::vector<std::vector<std::string>> files;
};

// Reads a tab-separated source table. The first line that is neither blank nor a # comment is the
// header, and the lines after it are rows. A file that cannot be opened gives an empty table and
// no error, so callers have to check for rows or count what they compared.
TaulaFont LlegeixFont(const std::string& nom)
{
    TaulaFont t;
    std::ifstream f(std::string(VX_FONTS_DIR) + "/recursos/georef/" + nom + ".tsv");
    std::string linia;
    while (std::getline(f, linia)) {
        if (linia.empty() || linia[0] == '#')
            continue;
        std::vector<std::string> celles;
        std::stringstream s(linia);
        // Splitting this way yields no cell after a trailing tab: "a\tb\t" gives two cells, not
        // three.
        for (std::string c; std::getline(s, c, '\t');)
            celles.push_back(c);
        // Restores the empty cells lost at the end of a line, so that rows can be indexed by any
        // column of the header. While the header itself is being read camps is still empty and
        // nothing is added.
        while (celles.size() < t.camps.size())
            celles.emplace_back();
        // A header cell is a name, a colon and a one-letter type: "RECFLATT:N" would give the name
        // RECFLATT and the type N. The header is recognised by camps still being empty.
        if (t.camps.empty()) {
            for (const std::string& c : celles) {
                t.camps.push_back(c.substr(0, c.find(':')));
                t.tipus.push_back(c[c.find(':') + 1]);
            }
        } else {
            t.files.push_back(celles);
        }
    }
    return t;
}

// Each name is used twice, for the source <name>.tsv and for the built table o_<name>.dbf.
const char* const TAULES[] = {"geodes", "datum", "pardtm", "ellip", "parprj", "prj", "idofic"};

// "+key=value" words of a PROJ string; "+key" alone gives "".
std::map<std::string, std::string> ParaulesProj(const std::string& text)
{
    std::map<std::string, std::string> p;
    std::istringstream s(text);
    for (std::string w; s >> w;) {
        if (w.empty() || w[0] != '+')
            continue;
        // For "+proj=utm" the equals sign is at 5, so the key is the 4 characters from 1, "proj",
        // and the value starts at 6, "utm". A repeated key keeps its last value, and words without
        // a leading + are dropped.
        const size_t igual = w.find('=');
        p[w.substr(1, igual == std::string::npos ? std::string::npos : igual - 1)] =
            igual == std::string::npos ? "" : w.substr(igual + 1);
    }
    return p;
}

// Empty or non-numeric text gives 0. The checks below lean on this: an absent PROJ word or an
// empty catalogue cell counts as a zero parameter.
double Real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

class ProvaDadesCataleg : public ProvaCataleg {
protected:
    // A missing record and an empty cell both come back as "". Checks that must tell them apart
    // call Valor and test the optional instead.
    static std::string Camp(int font, const std::string& camp, const std::string& id, uint32_t indicadors = 3)
    {
        return Valor(font, camp, id, indicadors).value_or("");
    }
    // (a, 1/f) of the ellipsoid a system works on.
    static std::pair<double, double> Ellipsoide(const std::string& sistema)
    {
        // The system's own alternative ellipsoid takes precedence over that of its datum.
        std::string id = Camp(FONT_GEODES, "ID_ELL_ALT", sistema, CATALEG_SISTEMES);
        if (id.empty()) {
            // Without an alternative, the ellipsoid is reached in steps: the system names its
            // datum, the datum's row in pardtm names a group, and the group's row in datum names
            // the ellipsoid. A break anywhere in the chain ends as an empty id and is reported
            // below.
            const std::string grup = Camp(FONT_PARDTM, "ID_GRUP", Camp(FONT_GEODES, "ID_DATUM", sistema, CATALEG_SISTEMES));
            id = Camp(FONT_DATUM, "ID_ELLIP", grup);
        }
        EXPECT_FALSE(id.empty()) << sistema;
        // A RECFLATT of 0 means a sphere, the same convention the PROJ side of the comparison uses
        // for rf.
        return {Real(Camp(FONT_ELLIP, "SMAJORAXIS", id)), Real(Camp(FONT_ELLIP, "RECFLATT", id))};
    }
    // The projection's parameters of a system after their precedence: the
    // projection's default, VALOR_DEF of parprj.dbf, the valprj.ini section.
    static std::map<std::string, double> Parametres(const std::string& sistema, std::string& projeccio)
    {
        // Also handed back to the caller through the reference, so projeccio is only filled in
        // once this method has run.
        projeccio = Camp(FONT_GEODES, "ID_PRJ", sistema, CATALEG_SISTEMES);
        DescriptorProjeccio p;
        p.ID_PRJ = projeccio;
        OperacioNombreParametresProjeccio nombre = nullptr;
        OperacioParametreProjeccio parametre = nullptr;
        std::map<std::string, double> valors;
        EXPECT_EQ(AssignaFuncionsProjeccio(p, &nombre, &parametre), 0) << projeccio;
        // The failed assignment is already recorded above. Leaving with an empty map avoids
        // calling a null function pointer in the loop.
        if (!nombre)
            return valors;
        // Hemispheres are stored as letters but compared as numbers: N becomes 0 and S becomes 1,
        // which matches the test for PROJ's +south word. Other text is read as a number.
        auto llegeix = [](const std::string& text) { return text == "N" ? 0.0 : text == "S" ? 1.0 : Real(text); };
        for (int32_t i = 0; i < nombre(); ++i) {
            double defecte = 0;
            const std::string nom = parametre(&defecte, i);
            valors[nom] = defecte;
        }
        CarregaFontCatalegSistemaReferencia(FONT_PARPRJ);
        // n walks the records sharing this projection id, and the first missing one ends the loop.
        // UTM, for example, has "hemisphere" as record 2 and nothing at record 3, as the
        // command-line cases below expect.
        for (int32_t n = 0;; ++n) {
            std::optional<std::string> nom = Valor(FONT_PARPRJ, "ID_PARPRJ", projeccio, CATALEG_COPIA_SUITE, n);
            if (!nom)
                break;
            // A parameter listed in the table must be one that the projection's code declares;
            // otherwise the value stored below would add a name the code does not know.
            EXPECT_TRUE(valors.count(*nom)) << projeccio << " " << *nom;
            std::optional<std::string> def = Valor(FONT_PARPRJ, "VALOR_DEF", projeccio, CATALEG_COPIA_SUITE, n);
            // An empty VALOR_DEF leaves the default from the projection's code in place.
            if (def && !def->empty())
                valors[*nom] = llegeix(*def);
        }
        // Sections are named projection:variant, such as "UTM:33S". They are read last because
        // they override both kinds of default, and only names already in valors are looked up.
        const std::string seccio = projeccio + ":" + Camp(FONT_GEODES, "ID_VALPRJ", sistema, CATALEG_SISTEMES);
        for (auto& [nom, valor] : valors)
            if (std::optional<std::string> v = Valor(FONT_VALPRJ, nom, seccio, 3))
                valor = llegeix(*v);
        return valors;
    }
    // A system's datum as the descriptor builder makes it: the catalogue's
    // parameters, rotations to radians and the scale to a factor.
    static DescriptorSistemaReferencia SistemaDatum(const std::string& datum, const std::pair<double, double>& el)
    {
        // Only the ellipsoid and the datum are filled in, which is what the geocentric and datum
        // steps below are given to work with; the projection keeps its initial state.
        DescriptorSistemaReferencia d;
        d.Elipsoide = FesElipsoide(el.first, el.second);
        d.Datum.ID_DATUM = datum;
        auto omple = [&](ParametresCanviDatum& p, const std::string& prefix) {
            // A field that is not there reads as 0, so a datum without rotations or scale ends up
            // with zero angles and a factor of exactly 1.
            auto v = [&](const char* camp) { return Real(Valor(FONT_PARDTM, prefix + camp, datum, 3).value_or("0")); };
            p.DELTA_X = v("DELTA_X"), p.DELTA_Y = v("DELTA_Y"), p.DELTA_Z = v("DELTA_Z");
            // Degrees per arc second times radians per degree: one second is about 4.848e-6
            // radians.
            const double segons = 0.0002777777777777778 * 0.017453292519943295;
            p.OMEGA = v("OMEGA") * segons, p.FI = v("FI") * segons, p.KAPPA = v("KAPPA") * segons;
            // The catalogue gives the scale in parts per million: 8.3 becomes a factor of
            // 1.0000083.
            p.ESCALAT = v("ESCALAT") * 1e-6 + 1;
        };
        // The forward and reverse sets are read separately. The reverse one comes from the columns
        // prefixed R_ and is not worked out by negating the forward one.
        omple(d.Datum.ParametresDirectes, "");
        omple(d.Datum.ParametresInversos, "R_");
        return d;
    }
};

TEST_F(ProvaDadesCataleg, TablesReadAlikeByOutsideReadersAndTheCatalogue)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    REQUEREIX_EINA("dbfdump");
    for (const char* nom : TAULES) {
        SCOPED_TRACE(nom);
        const TaulaFont font = LlegeixFont(nom);
        // Stops on a source that could not be read, since the row loop below would otherwise
        // compare nothing.
        ASSERT_FALSE(font.files.empty());
        const std::string dbf = DirectoriBinaris() + "/o_" + nom + ".dbf";
        // dbfread: one line per record, cells as JSON values.
        std::optional<std::string> py = ExecutaPython(
            {"-c",
             "import dbfread, json, sys\n"
             "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
             "print(json.dumps([f.name for f in t.fields]))\n"
             "for r in t: print(json.dumps(list(r.values())))\n",
             dbf});
        ASSERT_TRUE(py.has_value());
        std::istringstream linies(*py);
        std::string linia;
        // The script prints the field names first, as a JSON array, and then one array per record.
        // The expected text copies the ", " separator that json.dumps uses.
        std::getline(linies, linia);
        std::string noms = "[";
        for (size_t i = 0; i < font.camps.size(); ++i)
            noms += (i ? ", \"" : "\"") + font.camps[i] + "\"";
        EXPECT_EQ(linia, noms + "]");
        // Rows are matched to records by position, so the order of the records is checked along
        // with their contents.
        for (const std::vector<std::string>& fila : font.files) {
            ASSERT_TRUE(std::getline(linies, linia));
            std::string esperat = "[";
            for (size_t i = 0; i < fila.size(); ++i) {
                if (i)
                    esperat += ", ";
                const std::string& c = fila[i];
                // An empty number or logical is null in JSON, while empty text is "". Seventeen
                // significant digits are enough for a double to be read back unchanged. Text is
                // quoted without escaping, so a cell with quotes or non-ASCII characters would not
                // match what json.dumps prints.
                if (font.tipus[i] == 'N')
                    esperat += c.empty() ? "null" : FormataCadena("%.17g", Real(c));
                else if (font.tipus[i] == 'L')
                    esperat += c == "T" ? "true" : c == "F" ? "false" : "null";
                else
                    esperat += "\"" + c + "\"";
            }
            esperat += "]";
            // JSON prints reals in Python's shortest form: compare as numbers.
            std::istringstream a(linia.substr(1, linia.size() - 2)), b(esperat.substr(1, esperat.size() - 2));
            for (std::string x, y; std::getline(a, x, ',') && std::getline(b, y, ',');) {
                TreuBlancsExtrems(x);
                TreuBlancsExtrems(y);
                // Text, nulls and logicals must match literally. Numbers may be written
                // differently: 0.1 prints as 0.10000000000000001 with %.17g and as 0.1 in Python,
                // yet both read back to the same double.
                if (x[0] == '"' || y[0] == '"' || x == "null" || y == "null" || x == "true" || x == "false")
                    EXPECT_EQ(x, y) << linia;
                else
                    EXPECT_EQ(Real(x), Real(y)) << linia;
            }
        }
        // A further line here would be a record that the source does not have.
        EXPECT_FALSE(std::getline(linies, linia)) << linia;

        // dbfdump: the raw cells, one "NAME: value" line each.
        std::optional<std::string> dump = Executa({"dbfdump", "-m", "-r", dbf});
        ASSERT_TRUE(dump.has_value());
        std::istringstream d(*dump);
        size_t registre = 0, camp = 0;
        while (std::getline(d, linia)) {
            // The number starts after the 8 characters of "Record: ". It counts from 0, so it
            // indexes the source rows directly, and each new record restarts the field position.
            if (linia.rfind("Record: ", 0) == 0) {
                registre = std::strtoul(linia.c_str() + 8, nullptr, 10);
                camp = 0;
                continue;
            }
            const size_t dos_punts = linia.find(": ");
            // Keeps the indexing below inside both vectors if the dump has more records than the
            // source. Those surplus records are then caught by the count after the loop.
            if (dos_punts == std::string::npos || registre >= font.files.size() || camp >= font.camps.size())
                continue;
            EXPECT_EQ(linia.substr(0, dos_punts), font.camps[camp]);
            std::string valor = linia.substr(dos_punts + 2);
            TreuBlancsExtrems(valor);
            // Compared as text, unlike the dbfread pass: the number of decimals stored in the
            // table has to be the one written in the source.
            EXPECT_EQ(valor, font.files[registre][camp]) << font.camps[camp];
            ++camp;
        }
        EXPECT_EQ(registre + 1, font.files.size());
    }
    // The catalogue itself: every field of every reference system.
    const TaulaFont geodes = LlegeixFont("geodes");
    // The first column is the key by which each system is looked up. An empty source cell matches
    // an empty or absent value, as Camp returns "" for both.
    for (const std::vector<std::string>& fila : geodes.files)
        for (size_t i = 0; i < fila.size(); ++i)
            EXPECT_EQ(Camp(FONT_GEODES, geodes.camps[i], fila[0], CATALEG_SISTEMES), fila[i]) << fila[0];
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDadesCataleg, OfficialSystemsAgreeWithProj)
{
    // An rf of 0 stands for a sphere, where the true reciprocal of the flattening would be
    // infinite.
    struct Ellipse {
        const char* nom;
        double a, rf;
    };
    const Ellipse ellipses[] = {{"WGS84", 6378137, 298.257223563},    {"GRS80", 6378137, 298.257222101},
                                {"intl", 6378388, 297},               {"clrk66", 6378206.4, 294.978698213898},
                                {"airy", 6377563.396, 299.3249646},   {"bessel", 6377397.155, 299.1528128},
                                {"sphere", 6370997, 0}};
    // A PROJ string may give +datum in place of +ellps; this says which ellipsoid the datum
    // implies.
    const std::map<std::string, std::string> datums = {{"WGS84", "WGS84"}, {"NAD83", "GRS80"}, {"NAD27", "clrk66"}};
    // For each projection, PROJ's key and our parameter of the same meaning. The same key can go
    // to different parameters: lat_0 is fi_0 for Lambert_Conformal_Conic but fi_1 for
    // Lambert_Azimuthal_Equal_Area. UTM is empty because its parameters are checked on their own
    // below.
    const std::map<std::string, std::map<std::string, std::string>> noms = {
        {"UTM", {}},
        {"Transverse_Mercator", {{"lon_0", "lambda_0"}, {"lat_0", "fi_0"}, {"k", "c_tissot"}, {"x_0", "fals_est"}, {"y_0", "fals_nord"}}},
        {"Mercator", {{"lon_0", "lambda_0"}, {"lat_ts", "fi_1"}, {"x_0", "fals_est"}, {"y_0", "fals_nord"}}},
        {"Cylindrical_Equal_Area", {{"lon_0", "lambda_0"}, {"lat_ts", "fi_1"}, {"x_0", "fals_est"}, {"y_0", "fals_nord"}}},
        {"Cylindrical_Equidistant", {{"lon_0", "lambda_0"}, {"lat_ts", "fi_1"}}},
        {"Lambert_Conformal_Conic", {{"lon_0", "lambda_0"}, {"lat_0", "fi_0"}, {"lat_1", "fi_1"}, {"lat_2", "fi_2"}, {"x_0", "fals_est"}, {"y_0", "fals_nord"}}},
        {"Lambert_Azimuthal_Equal_Area", {{"lon_0", "lambda_0"}, {"lat_0", "fi_1"}, {"x_0", "fals_est"}, {"y_0", "fals_nord"}}},
        {"Oblique_Mercator", {{"lat_0", "fi_0"}, {"lonc", "lambda_c"}, {"alpha", "azimuth_c"}, {"k", "k_0"}, {"x_0", "fals_est"}, {"y_0", "fals_nord"}}},
        {"lat/long", {}},
    };
    // A projection used by an official system needs an entry both here and in noms. Missing here,
    // it stops the test at the ASSERT in the loop; missing only in noms, at() throws.
    const std::map<std::string, std::string> proj = {
        {"UTM", "utm"}, {"Transverse_Mercator", "tmerc"}, {"Mercator", "merc"}, {"Cylindrical_Equal_Area", "cea"},
        {"Cylindrical_Equidistant", "eqc"}, {"Lambert_Conformal_Conic", "lcc"}, {"Lambert_Azimuthal_Equal_Area", "laea"},
        {"Oblique_Mercator", "omerc"}, {"lat/long", "longlat"}};
    const TaulaFont idofic = LlegeixFont("idofic");
    ContextProj ctx;
    int comprovats = 0;
    for (size_t f = 0; f < idofic.files.size(); ++f) {
        const std::vector<std::string>& fila = idofic.files[f];
        const std::string& oficial = fila[0];
        SCOPED_TRACE(oficial);
        // The conversions replace the identifier in place, so each direction works on its own copy
        // and oficial stays intact for the comparison.
        std::string sistema = oficial;
        ASSERT_EQ(ConverteixIdOficialAIdGeodes(sistema, 80), 1);
        EXPECT_EQ(sistema, fila[1]);
        std::string enrere = sistema;
        ASSERT_EQ(ConverteixIdGeodesAIdOficial(enrere, 80, "EPSG"), 1);
        EXPECT_EQ(enrere, oficial);  // each code once, and each system one code
        const std::optional<std::string> definicio = DefinicioProj(ctx, oficial);
        ASSERT_TRUE(definicio.has_value());
        const std::string& text = *definicio;
        std::map<std::string, std::string> p = ParaulesProj(text);
        std::string projeccio;
        const std::map<std::string, double> valors = Parametres(sistema, projeccio);
        ASSERT_TRUE(proj.count(projeccio)) << projeccio;
        EXPECT_EQ(p["proj"], proj.at(projeccio));
        // Parameters.
        for (const auto& [clau_proj, nostre] : noms.at(projeccio)) {
            // An absent key counts as 0, which suits offsets and angles. It also applies to k, so
            // a projection with a scale factor only agrees if PROJ's definition writes the scale
            // out.
            const double v = p.count(clau_proj) ? Real(p[clau_proj]) : 0.0;
            EXPECT_NEAR(valors.at(nostre), v, 1e-9) << clau_proj;
        }
        // +south is a word without a value, so its presence is what counts. The scale is not in
        // PROJ's text for UTM and is compared with the 0.9996 fixed by the projection.
        if (projeccio == "UTM") {
            EXPECT_EQ(valors.at("zone"), Real(p["zone"]));
            EXPECT_EQ(valors.at("hemisphere"), p.count("south") ? 1.0 : 0.0);
            EXPECT_EQ(valors.at("c_tissot"), 0.9996);
        }
        if (projeccio == "Mercator" && p.count("k")) {
            EXPECT_EQ(Real(p["k"]), 1.0);  // the standard parallel holds a scale of 1
        }
        // no_uoff makes PROJ keep its false origin away from the projection centre. Our parameters
        // have a single angle, azimuth_c, and none for gamma, so a system can only be matched when
        // gamma equals alpha.
        if (projeccio == "Oblique_Mercator") {
            EXPECT_TRUE(p.count("no_uoff"));
            EXPECT_EQ(p["gamma"], p["alpha"]);
        }
        // noms covers only lon_0 and lat_ts for this projection. The other three have no parameter
        // of ours to be compared with, and absent words add 0.
        if (projeccio == "Cylindrical_Equidistant") {
            EXPECT_EQ(Real(p["lat_0"]) + Real(p["x_0"]) + Real(p["y_0"]), 0.0);
        }
        // Ellipsoid.
        double a = 0, rf = -1;
        // An explicit +ellps wins over the one implied by +datum. A name that is not in the list
        // leaves a at 0 and is stopped by the ASSERT below.
        std::string nom_el = p.count("ellps") ? p["ellps"] : p.count("datum") && datums.count(p["datum"]) ? datums.at(p["datum"]) : "";
        for (const Ellipse& e : ellipses)
            if (nom_el == e.nom)
                a = e.a, rf = e.rf;
        // Axes given as numbers come after the named ellipsoid so that they override it.
        if (p.count("R"))
            a = Real(p["R"]), rf = 0;
        // With semi-axes, 1/f is a / (a - b). Equal axes would divide by zero, so they are taken
        // as a sphere: +a=6378137 +b=6378137 gives rf 0.
        if (p.count("a") && p.count("b"))
            a = Real(p["a"]), rf = p["a"] == p["b"] ? 0 : a / (a - Real(p["b"]));
        ASSERT_GT(a, 0) << text;
        const auto [nostra_a, nostra_rf] = Ellipsoide(sistema);
        EXPECT_EQ(nostra_a, a);
        // The tolerance is relative to rf. For a sphere it becomes 0, so our value must then be
        // exactly 0.
        EXPECT_NEAR(nostra_rf, rf, 1e-9 * rf);
        // Units.
        EXPECT_EQ(DonaUnitatsSistemaReferencia(sistema, std::nullopt), projeccio == "lat/long" ? "deg" : p["units"]);
        ++comprovats;
    }
    // A truncated source table would make the loop short and let the test pass on few systems;
    // this sets the least number that must have been compared.
    EXPECT_GE(comprovats, 200);
    EXPECT_EQ(Quadres(), 0);
}

TEST_F(ProvaDadesCataleg, DatumShiftsAgreeWithProjAndGoBackWithinAMillimetre)
{
    REQUEREIX_EINA("cct");
    const TaulaFont pardtm = LlegeixFont("pardtm");
    ContextProj ctx;
    // The target of the shifts. Its ellipsoid is given as constants instead of being read from the
    // catalogue.
    const DescriptorSistemaReferencia wgs84 = SistemaDatum("WGS 1984", {6378137, 298.257223563});
    int comprovats = 0;
    for (const std::vector<std::string>& fila : pardtm.files) {
        const std::string& datum = fila[0];
        SCOPED_TRACE(datum);
        // The group named by the datum must have its own record in the datum table, since the
        // ellipsoid is found through it.
        EXPECT_EQ(Camp(FONT_DATUM, "ID_GRUP", Camp(FONT_PARDTM, "ID_GRUP", datum)), Camp(FONT_PARDTM, "ID_GRUP", datum));
        const std::string src = Camp(FONT_PARDTM, "SRC", datum);
        // This row is the target itself, so it has no source operation and is not counted in
        // comprovats.
        if (datum == "WGS 1984") {
            EXPECT_EQ(src, "");
            continue;
        }
        ASSERT_EQ(src.rfind("EPSG:", 0), 0u);
        std::optional<std::string> operacio = OperacioProj(ctx, src);
        ASSERT_TRUE(operacio.has_value());
        // The shift's own step, compared parameter by parameter.
        std::map<std::string, std::string> helmert;
        // Takes the text from the Helmert step up to the next +step. If none follows, find gives
        // npos and substr simply runs to the end. Without a Helmert step the map stays empty, and
        // all seven parameters are expected to be 0.
        const size_t pas = operacio->find("+proj=helmert");
        if (pas != std::string::npos)
            helmert = ParaulesProj(operacio->substr(pas, operacio->find("+step", pas) - pas));
        // The two rotation conventions differ in the sign of the angles, and the catalogue keeps
        // the coordinate frame one. An rx of 0.2 given as position_vector is therefore expected as
        // an OMEGA of -0.2.
        const double signe = helmert["convention"] == "position_vector" ? -1 : 1;
        const char* claus[] = {"x", "y", "z", "rx", "ry", "rz", "s"};
        const char* camps[] = {"DELTA_X", "DELTA_Y", "DELTA_Z", "OMEGA", "FI", "KAPPA", "ESCALAT"};
        for (int i = 0; i < 7; ++i) {
            // Only the three rotations, indices 3 to 5, change sign; translations and scale are
            // the same in both conventions. The raw fields are compared, in metres, arc seconds
            // and parts per million, before SistemaDatum converts them.
            const double esperat = Real(helmert[claus[i]]) * (i >= 3 && i < 6 ? signe : 1);
            EXPECT_NEAR(Real(Camp(FONT_PARDTM, camps[i], datum)), esperat, 1e-9) << camps[i];
        }

        const std::string grup = Camp(FONT_PARDTM, "ID_GRUP", datum);
        const std::string ellipse = Camp(FONT_DATUM, "ID_ELLIP", grup);
        const DescriptorSistemaReferencia d =
            SistemaDatum(datum, {Real(Camp(FONT_ELLIP, "SMAJORAXIS", ellipse)), Real(Camp(FONT_ELLIP, "RECFLATT", ellipse))});
        // True when any of the four extra parameters has an effect. The exact comparison with 1 is
        // sound because a scale of 0 gives 0 * 1e-6 + 1, which is exactly 1.
        const bool set = d.Datum.ParametresDirectes.OMEGA != 0 || d.Datum.ParametresDirectes.FI != 0 ||
                         d.Datum.ParametresDirectes.KAPPA != 0 || d.Datum.ParametresDirectes.ESCALAT != 1;
        // Forward and reverse steps are chosen by the same flag, so they come from the same
        // method.
        const OperacioPas directa = set ? PasCanviDatum7Parametres : PasCanviDatum3Parametres;
        const OperacioPas inversa = set ? PasCanviDatum7ParametresInvers : PasCanviDatum3ParametresInvers;
        // Points in the datum's area, through PROJ's whole operation.
        const double bbox[][2] = {{-7, 36}, {-5, 52}, {5, 52}, {10, 50}, {-100, 40}, {134, -25}, {-50, -15}, {2, 41.5}};
        // The points are held as longitude, latitude but written latitude first, in degrees, the
        // axis order of these operations. The same eight points serve for each datum, at a height
        // of 100 m.
        std::string entrada;
        for (const auto& b : bbox)
            entrada += FormataCadena("%.10f %.10f 100\n", b[1], b[0]);
        // Ten decimals of a degree are about 0.01 mm on the ground, well under the tolerance of 1
        // mm.
        std::vector<std::string> args = {"cct", "-d", "10"};
        std::istringstream paraules(*operacio);
        for (std::string w; paraules >> w;)
            args.push_back(w);
        std::optional<std::string> sortida = Executa(args, entrada);
        ASSERT_TRUE(sortida.has_value());
        std::istringstream linies(*sortida);
        for (const auto& b : bbox) {
            double lat = 0, lon = 0, h = 0, t = 0;
            std::string linia;
            ASSERT_TRUE(std::getline(linies, linia));
            // The output has latitude first, like the input. The height and the time are read but
            // not compared.
            std::istringstream(linia) >> lat >> lon >> h >> t;
            // Here longitude comes first, in radians. The steps take their destination before
            // their source: g becomes c on the datum's own ellipsoid, c is shifted to c2, and c2
            // becomes w on WGS 84.
            double g[3] = {b[0] * GRAUS_A_RADIANS, b[1] * GRAUS_A_RADIANS, 100}, c[3], c2[3], w[3], tornada[3];
            PasGeodesiquesAGeocentriquesElipsoide(d, c, g);
            directa(d, c2, c);
            PasGeocentriquesAGeodesiquesElipsoide(wgs84, w, c2);
            // Turns the difference in degrees into metres along the equatorial radius: 1e-8
            // degrees is about 1.1 mm and would already fail.
            const double dy = (w[1] * RADIANS_A_GRAUS - lat) * GRAUS_A_RADIANS * 6378137;
            // Meridians converge towards the poles, so a difference in longitude is shortened by
            // the cosine of the latitude.
            const double dx = (w[0] * RADIANS_A_GRAUS - lon) * GRAUS_A_RADIANS * 6378137 * std::cos(lat * GRAUS_A_RADIANS);
            EXPECT_LT(std::hypot(dx, dy), 1e-3) << linia;
            // Forward then reverse, in geocentric coordinates.
            inversa(d, tornada, c2);
            // The distance in space between the starting point c and its return from c2, so an
            // error in height counts here too.
            EXPECT_LT(std::hypot(tornada[0] - c[0], tornada[1] - c[1], tornada[2] - c[2]), 1e-3);
        }
        ++comprovats;
    }
    EXPECT_GE(comprovats, 11);
}

TEST_F(ProvaDadesCataleg, TheDefaultSystem)
{
    std::string sistema, unitats;
    DonaSistemaReferenciaPerDefecte(sistema, unitats);
    EXPECT_EQ(sistema, "UTM-31N-RI/VOR");
    EXPECT_EQ(Camp(FONT_GEODES, "ID_DATUM", sistema, CATALEG_SISTEMES), "ETRS89");
    EXPECT_EQ(DonaUnitatsSistemaReferencia(sistema, std::nullopt), unitats);
    std::string oficial = sistema;
    EXPECT_EQ(ConverteixIdGeodesAIdOficial(oficial, 80, "EPSG"), 1);
    EXPECT_EQ(oficial, "EPSG:25831");
    // 3 is the code of a property that holds in full. The dialog tests show 1 as partial and 2 as
    // approximate.
    EXPECT_EQ(DonaPropietatProjeccio(sistema, PROPIETAT_CONFORME), 3);
    EXPECT_EQ(DonaPropietatProjeccio("Sinusoidal-Mon-Esfera", PROPIETAT_EQUIVALENT), 3);
    // Every system's projection and datum are in the catalogue.
    for (const std::vector<std::string>& fila : LlegeixFont("geodes").files) {
        // Columns are taken by position: 2 is the projection, 4 the datum and 5 the optional
        // ellipsoid. Reordering the source table means changing these indices.
        EXPECT_TRUE(Valor(FONT_PRJ, "ID_PRJ", fila[2], CATALEG_COPIA_SUITE)) << fila[0];
        EXPECT_TRUE(Valor(FONT_PARDTM, "ID_DATUM", fila[4], 3)) << fila[0];
        // An ellipsoid given in this column has to be a sphere. The comparison is on text, so the
        // twelve decimals matter as well.
        if (!fila[5].empty()) {
            EXPECT_EQ(Camp(FONT_ELLIP, "RECFLATT", fila[5]), "0.000000000000") << fila[0];
        }
    }
}

TEST_F(ProvaCataleg, CommandLineTool)
{
    const std::string eina = DirectoriBinaris() + "/cataleg_sr";
    // A run of the tool and what it must give. The exit codes in the table are 0 for a result, 1
    // for something not found and 2 for wrong arguments.
    struct Cas {
        std::vector<std::string> args;
        int codi;
        std::string sortida;
    };
    // Some cases work in pairs. The lower-case system id is found with the default flags but not
    // with -f 0x03. Records given with -r count from 0, so 2 is UTM's third parameter and 3 is
    // past the end. A failed conversion still prints the identifier it was given, and a failed
    // property prints 99.
    const Cas casos[] = {
        {{"valor", "geodes", "DESCGEODES", "utm-31n-ri/vor"}, 0, "ETRS89 / UTM zone 31N\n"},
        {{"valor", "0", "DESCGEODES", "utm-31n-ri/vor", "-f", "0x03"}, 1, ""},
        {{"valor", "geodes", "DESCGEODES", "UTM-31N-RI/VOR", "-f", "3"}, 0, "ETRS89 / UTM zone 31N\n"},
        {{"valor", "parprj", "ID_PARPRJ", "UTM", "-r", "2", "-f", "1"}, 0, "hemisphere\n"},
        {{"valor", "parprj", "ID_PARPRJ", "UTM", "-r", "3", "-f", "1"}, 1, ""},
        {{"valor", "valprj.ini", "hemisphere", "UTM:33S"}, 0, "S\n"},
        {{"valor", "idofic", "PSIDGEODES", "BNG-OSGB36", "-k", "ID_GEODES"}, 0, "EPSG:27700\n"},
        {{"valor", "geodes", "DESCGEODES", "-"}, 1, ""},
        {{"oficial", "EPSG:4326"}, 0, "LatLong-WGS84\n"},
        {{"oficial", "EPSG:0"}, 1, "EPSG:0\n"},
        {{"geodes", "LatLong-WGS84"}, 0, "EPSG:4326\n"},
        {{"geodes", "LatLong-WGS84", "IGNF"}, 1, "LatLong-WGS84\n"},
        {{"unitats", "LatLong-ETRS89"}, 0, "deg\n"},
        {{"unitats", "Geoestacionari-75W"}, 0, "deg\n"},
        {{"unitats", "Unknown"}, 1, ""},
        {{"propietat", "LAEA-Europa-ETRS89", "2"}, 0, "3\n"},
        {{"propietat", "LAEA-Europa-ETRS89", "4"}, 1, "99\n"},
        // Official identifiers wherever a system is taken.
        {{"unitats", "EPSG:25831"}, 0, "m\n"},
        {{"propietat", "EPSG:25831", "1"}, 0, "3\n"},
        {{"valor", "geodes", "DESCGEODES", "EPSG:25831"}, 0, "ETRS89 / UTM zone 31N\n"},
        {{"defecte"}, 0, "UTM-31N-RI/VOR\tm\n"},
        {{"valor", "geodes"}, 2, ""},
        {{"valor", "nine", "F", "I"}, 2, ""},
        {{"valor", "geodes", "F", "I", "-f", "-1"}, 2, ""},
        {{"valor", "geodes", "F", "I", "-r"}, 2, ""},
        {{"propietat", "X", "one"}, 2, ""},
        {{"other"}, 2, ""},
    };
    // The runs side by side: the tool's start takes most of each.
    std::vector<Ordre> ordres;
    // The tool's path goes first and the case's own arguments after it.
    for (const Cas& c : casos) {
        ordres.push_back({{eina}, ""});
        ordres.back().arguments.insert(ordres.back().arguments.end(), c.args.begin(), c.args.end());
    }
    const std::vector<ResultatOrdre> resultats = ExecutaOrdres(ordres);
    // Results are matched to cases by index, so they must come back in the order in which the
    // commands were listed.
    for (size_t i = 0; i < std::size(casos); ++i) {
        const Cas& c = casos[i];
        const ResultatOrdre& r = resultats[i];
        EXPECT_EQ(r.codi, c.codi) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.sortida, c.sortida) << c.args[0];
    }
    // The parameter file given.
    EscriuFitxer("par/Orvalis.par", "[Metrica]\nRefSystem=LatLong-WGS84\nRefUnits=deg\n");
    // With a file as argument, the default comes from its [Metrica] section and not from the
    // built-in UTM-31N-RI/VOR in metres.
    EXPECT_EQ(ExecutaOrdre({eina, "defecte", (Arrel() / "par/Orvalis.par").string()}).sortida, "LatLong-WGS84\tdeg\n");
}

}  // namespace
