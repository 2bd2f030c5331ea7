/*
 * Shows a reference-system descriptor as a two-column list of labels and values in a modal dialog,
 * with a button that copies the list as text. The descriptor's address travels through the
 * dialog's start message, and the list is filled from it then; copying reads the list's cells
 * back, not the descriptor. The column widths live in a global state, saved when the dialog closes
 * and used when the next list is filled.
 */
#include "georef/dialeg_sr.h"

#include <cmath>
#include <new>

#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "georef/projeccions.h"
#include "plataforma/dialegs.h"
#include "plataforma/llistavista.h"

// Outlives each dialog, so that the widths set by the user are still there at the next opening.
EstatDialegParametresSistemaReferencia DialegParametresSR;

namespace {

const char* const GRAUS = "\xB0";  // the degree sign in code page 1252

std::string Majuscula(uint16_t missatge)
{
    std::string text = stb(1, missatge);
    if (!text.empty())
        PosaMajusculaCaracterANSI(&text[0]);
    return text;
}

// A label message without its final colon ("Description:" gives "Description").
std::string SenseDosPunts(uint16_t missatge)
{
    std::string text = stb(1, missatge);
    if (!text.empty() && text.back() == ':')
        text.pop_back();
    return text;
}

std::string SiNo(bool si) { return Majuscula(si ? msg::si_minuscula : msg::no_minuscula); }

// Up to 15 significant digits, near the limit of what a double holds, with the final decimal zeros
// taken off.
std::string Real15(double valor)
{
    std::string text = FormataRealDigitsSignificatius(15, valor);
    return TreuZerosDecimalsFinals(text);
}

bool EsGraus(const std::string& unitats) { return EsMateixaUnitat(unitats, "deg") != 0; }

// The text of a 2-bit property code; en_alguns is the message of code 1.
std::string CodiPropietat(uint32_t propietats, unsigned desplacament, uint16_t en_alguns)
{
    // Codes 3 and 0 are plain yes and no. Code 1 takes its wording from the caller, because some
    // properties hold in certain areas and others in certain directions.
    switch (DonaCodiPropietat(propietats, desplacament)) {
    case 3: return SiNo(true);
    case 2: return stb(1, msg::Si_aprox);
    case 1: return stb(1, en_alguns);
    default: return SiNo(false);
    }
}

std::string ValorParametre(const ParametreProjeccio& p)
{
    // The hemisphere is a number used as a switch: 0 shows as N and anything else as S, with no
    // unit after it.
    if (p.ID_PARPRJ == "hemisphere")
        return FormataCadena("%c", p.Valor != 0 ? 'S' : 'N');
    // Angles are taken to be in radians, as they are once the projection has been initialised, and
    // are shown in degrees: 0.05235987756 prints as 3 and the degree sign. Values in other units
    // are shown as stored, followed by the unit's name unless it is blank.
    const bool graus = EsGraus(p.UNITATS);
    std::string text = FormataCadena("%f", graus ? p.Valor * RADIANS_A_GRAUS : p.Valor);
    TreuZerosDecimalsFinals(text);
    if (!EsCadenaEnBlanc(p.UNITATS))
        text += " " + (graus ? std::string(GRAUS) : p.UNITATS);
    return text;
}

// A deviation: empty when not given (0, 1e300 or infinite).
std::string Desviacio(double valor)
{
    // The exact comparison with 1e300 works because the default is stored as that same literal and
    // not calculated.
    if (valor == 0 || valor == 1e300 || std::isinf(valor))
        return "";
    return Real15(valor);
}

// Appends rows to a list view while counting them, so the list has to be empty when an object of
// this class starts on it. It holds the window handle without owning it.
class Files {
public:
    explicit Files(Finestra llista) : llista_(llista) {}
    void Afegeix(const std::string& etiqueta, const std::string& valor)
    {
        AfegeixFilaLlistaParametres(llista_, n_++, etiqueta, valor);
    }
    void Afegeix(uint16_t etiqueta, const std::string& valor) { Afegeix(stb(1, etiqueta), valor); }
    // An empty row that separates two sections.
    void Buida() { Afegeix(std::string(), std::string()); }
    void Descripcio(const std::optional<std::string>& valor) { Afegeix(SenseDosPunts(msg::Descripcio_dos_punts), valor.value_or("")); }
    void Font(const std::optional<std::string>& src)
    {
        // The source row is left out when there is nothing to show, unlike the description row,
        // which stays with an empty value.
        if (src && !src->empty())
            Afegeix(msg::Font_dades, *src);
    }

private:
    Finestra llista_;
    int n_ = 0;
};

}  // namespace

void ReiniciaDialegParametresSistemaReferencia() { DialegParametresSR = EstatDialegParametresSistemaReferencia{}; }

void AfegeixFilaLlistaParametres(Finestra llista, int fila, const std::string& etiqueta, const std::string& valor)
{
    // The second cell is set on the row index that the insertion returns, and not at all when that
    // index is negative, the sign of a failure.
    const int i = InsereixFilaLlistaVista(llista, fila, etiqueta);
    if (i >= 0)
        PosaTextCelaLlistaVista(llista, i, 1, valor);
}

// Needs a list without columns or rows. Gives 1 when a column cannot be inserted, before any row
// is added, and otherwise 0.
int OmpleLlistaParametresSistemaReferencia(Finestra llista, const DescriptorSistemaReferencia& d)
{
    PosaEstilsEstesosLlistaVista(llista, LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                                 LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Column 0 goes in before column 1, which holds the values that AfegeixFilaLlistaParametres
    // writes.
    if (InsereixColumnaLlistaVista(llista, 0, stb(1, msg::Parametre), DialegParametresSR.AmpladaColumnaParametre) < 0 ||
        InsereixColumnaLlistaVista(llista, 1, stb(1, msg::Valor), DialegParametresSR.AmpladaColumnaValor) < 0)
        return 1;
    Files f(llista);
    const DescriptorProjeccio& prj = d.Projeccio;
    f.Afegeix(msg::Id_sistema_referencia, d.ID_GEODES);
    f.Descripcio(d.DESCGEODES);
    f.Afegeix(msg::Unitats, EsGraus(prj.UnitatsSistema) ? std::string(GRAUS) : prj.UnitatsSistema);
    f.Buida();

    f.Afegeix(msg::Id_projeccio, prj.ID_PRJ);
    f.Descripcio(prj.DESC_PRJ);
    f.Afegeix(msg::Equivalent, CodiPropietat(prj.Propietats, DESPLACAMENT_PROPIETAT_EQUIVALENT, msg::En_algunes_zones));
    f.Afegeix(msg::Equidistant,
              CodiPropietat(prj.Propietats, DESPLACAMENT_PROPIETAT_EQUIDISTANT, msg::En_algunes_direccions));
    f.Afegeix(msg::Conforme, CodiPropietat(prj.Propietats, DESPLACAMENT_PROPIETAT_CONFORME, msg::En_algunes_zones));
    f.Afegeix(msg::Implementada_esfera, SiNo(prj.Propietats & PROPIETAT_ESFERICA));
    f.Afegeix(msg::Implementada_ellipsoide, SiNo(prj.Propietats & PROPIETAT_ELLIPSOIDAL));
    f.Buida();

    f.Afegeix(msg::Id_parametres_projeccio, prj.ID_VALPRJ);
    f.Descripcio(prj.descriptor);
    for (const ParametreProjeccio& p : prj.Parametres) {
        // With a description the label is the description followed by the id in brackets,
        // otherwise the id alone.
        const std::string etiqueta = p.DESCPARPRJ ? FormataCadena("%s (%s)", p.DESCPARPRJ->c_str(), p.ID_PARPRJ.c_str())
                                                  : FormataCadena("%s", p.ID_PARPRJ.c_str());
        f.Afegeix(etiqueta, ValorParametre(p));
    }
    f.Font(prj.SRC);
    f.Buida();

    const DescriptorDatum& dt = d.Datum;
    // The list shows the direct shift; the inverse set has no rows.
    const ParametresCanviDatum& c = dt.ParametresDirectes;
    f.Afegeix(msg::Id_datum, dt.ID_DATUM);
    f.Afegeix(msg::Id_grup_datum, dt.ID_GRUP);
    f.Descripcio(dt.DESC_DATUM);
    f.Afegeix(msg::Paisos_aplicacio, dt.LLOCS.value_or(""));
    f.Afegeix(msg::Delta_X, Real15(c.DELTA_X));
    f.Afegeix(msg::Delta_Y, Real15(c.DELTA_Y));
    f.Afegeix(msg::Delta_Z, Real15(c.DELTA_Z));
    // All four at 0 is the 3-parameter case of TriaPasCanviDatum, and the rows then stay empty
    // instead of showing a scale of 0.
    const bool sense_rotacions = c.OMEGA == 0 && c.FI == 0 && c.KAPPA == 0 && c.ESCALAT == 0;
    auto rotacio = [&](double v) { return sense_rotacions ? std::string() : FormataCadena("%.8E", v); };
    f.Afegeix(msg::Omega, rotacio(c.OMEGA));
    f.Afegeix(msg::Fi, rotacio(c.FI));
    f.Afegeix(msg::Kappa, rotacio(c.KAPPA));
    // For a 7-parameter shift the scale is a factor close to 1, so it needs more decimals than the
    // rotations: 2.5 ppm shows as 1.000002500000000E+00.
    f.Afegeix(msg::Escala, sense_rotacions ? std::string() : FormataCadena("%.15E", c.ESCALAT));
    f.Afegeix(msg::Error_delta_X, Desviacio(c.S_DELTA_X));
    f.Afegeix(msg::Error_delta_Y, Desviacio(c.S_DELTA_Y));
    f.Afegeix(msg::Error_delta_Z, Desviacio(c.S_DELTA_Z));
    if (dt.N_SAT != 0)
        f.Afegeix(msg::Nombre_satellits, FormataCadena("%lu", static_cast<unsigned long>(dt.N_SAT)));
    f.Font(dt.SRC);
    f.Buida();

    // This section describes the system's ellipsoid. When the datum has one of its own, the
    // system's is the alternative, and an extra row says so.
    const DescriptorElipsoide& e = d.Elipsoide;
    f.Afegeix(msg::Id_ellipsoide, e.ID_ELLIP);
    f.Descripcio(e.DESC_ELLIP);
    if (dt.Elipsoide)
        f.Afegeix(msg::Ellipsoide_alternatiu, SiNo(true));
    f.Afegeix(SenseDosPunts(msg::Tipus_dos_punts), stb(1, e.RECFLATT != 0 ? msg::Ellipsoidal : msg::Esferic));
    // A sphere has a single radius, so the polar radius, flattening and eccentricity rows are for
    // ellipsoids.
    if (e.RECFLATT != 0) {
        f.Afegeix(msg::Radi_equatorial, Real15(e.SMAJORAXIS));
        f.Afegeix("1/f", Real15(e.RECFLATT));
        f.Afegeix(msg::Radi_polar, Real15(e.SemieixMenor));
        f.Afegeix(msg::Aplanament, Real15(e.Aplanament));
        f.Afegeix(msg::Excentricitat, Real15(e.Excentricitat));
    } else {
        f.Afegeix(msg::Radi, Real15(e.SMAJORAXIS));
    }
    f.Font(e.SRC);
    return 0;
}

void DesaAmpladesColumnesParametres(Finestra llista)
{
    // Without both columns there are no widths to read, and the saved ones stay as they were.
    if (DonaNombreColumnesLlistaVista(llista) < 2)
        return;
    DialegParametresSR.AmpladaColumnaParametre = DonaAmpladaColumnaLlistaVista(llista, 0);
    DialegParametresSR.AmpladaColumnaValor = DonaAmpladaColumnaLlistaVista(llista, 1);
}

std::string DonaTextLlistaParametres(Finestra llista)
{
    // Each cell whole: a long value is never cut.
    std::string text;
    const int n = DonaNombreFilesLlistaVista(llista);
    // One line for each row, the cells parted by a tab, so the text pastes into a spreadsheet as
    // two columns. A separator row becomes a lone tab.
    for (int i = 0; i < n; ++i)
        text += DonaTextCelaLlistaVista(llista, i, 0) + "\t" + DonaTextCelaLlistaVista(llista, i, 1) + "\r\n";
    return text;
}

// Returns 1 for the messages it handles and 0 for the rest, which leaves those to the system's
// default dialog handling.
intptr_t DialegParametresSistemaReferencia(Finestra dialeg, unsigned missatge, ParametreW w, ParametreL l)
{
    switch (missatge) {
    case WM_INITDIALOG: {
        // The start message carries the pointer given to DialegModal. With a null one the texts
        // are still set and the list stays empty.
        const auto* d = reinterpret_cast<const DescriptorSistemaReferencia*>(l);
        if (d)
            OmpleLlistaParametresSistemaReferencia(DonaControlDialeg(dialeg, ID_LLISTA_PARAMETRES_SR), *d);
        PosaTextFinestra(dialeg, stb(1, msg::Informacio_parametres_sistema_referencia));
        PosaTextControl(dialeg, IDOK, stb(1, msg::Tanca));
        PosaTextControl(dialeg, ID_BOTO_COPIA_PARAMETRES_SR, stb(1, msg::Copia));
        return 1;
    }
    case WM_COMMAND:
        switch (ParaulaBaixa(w)) {
        case IDOK:
        case IDCANCEL:
            // The widths have to be read before the dialog ends, while the list still exists. Both
            // ways of closing save them and end with IDOK.
            DesaAmpladesColumnesParametres(DonaControlDialeg(dialeg, ID_LLISTA_PARAMETRES_SR));
            AcabaDialeg(dialeg, IDOK);
            return 1;
        case ID_BOTO_COPIA_PARAMETRES_SR:
            // Caught here so that the exception does not leave through the window system's code
            // that calls this procedure.
            try {
                const std::string text = DonaTextLlistaParametres(DonaControlDialeg(dialeg, ID_LLISTA_PARAMETRES_SR));
                // The added 1 counts the terminating null character, which clipboard text needs.
                CopiaTextAPortaretalls(text.c_str(), text.size() + 1);
            } catch (const std::bad_alloc&) {
                MostraMissatgeSenseMemoria();
            }
            return 1;
        }
        return 0;
    }
    return 0;
}

intptr_t MostraDialegParametresSistemaReferencia(const DescriptorSistemaReferencia& descriptor, Finestra propietaria,
                                                 const std::string& plantilla)
{
    // The descriptor is passed by address and not copied, so it has to stay alive while the dialog
    // starts; the modal call keeps the caller waiting meanwhile.
    return DialegModal(plantilla, propietaria, DialegParametresSistemaReferencia,
                       reinterpret_cast<ParametreL>(&descriptor));
}
