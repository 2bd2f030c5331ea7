/*
 * Reads and writes colour palettes as text (p25, pal, p65) or DBF tables, and offers colour work
 * on top: shrinking a colour cube, nearest-colour searches, RGB to IHS and back, colours as INI
 * text. LlegeixPaleta and EscriuPaleta check the file, pick the form from the extension and scale
 * the channels between the file's range and 8 or 16 bits. The flags decide which vectors of
 * PaletaColors are in use, so reserving, filling, writing and releasing one palette need the same
 * flags. Palette readers and writers return 0 when done and 1 on failure.
 */
#include "dbf/paleta.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/cadenes.h"
#include "base/cami.h"
#include "base/majuscules.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/param_rel.h"
#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_util.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"
#include "missatges/general.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"

namespace {

const char* const MODUL_PALETA = "..\\..\\..\\include\\dbf\\palclrgb";
// Shown in the failure message of the cube reduction in place of __LINE__, so the number stays put
// when the code above it moves.
constexpr long LINIA_REDUCCIO_IMPOSSIBLE = 1316;

enum class FormaPaleta { Cap, P25, Pal, P65, Dbf };

// The extension alone decides, case ignored; the content is not looked at. Cap makes both public
// entry points refuse the file.
FormaPaleta DonaFormaPaleta(const std::string& fitxer)
{
    const std::string e = DonaExtensio(fitxer);
    if (IgualsSenseMajuscules(e, "p25"))
        return FormaPaleta::P25;
    if (IgualsSenseMajuscules(e, "pal"))
        return FormaPaleta::Pal;
    if (IgualsSenseMajuscules(e, "p65"))
        return FormaPaleta::P65;
    if (IgualsSenseMajuscules(e, "dbf"))
        return FormaPaleta::Dbf;
    return FormaPaleta::Cap;
}

// The largest value a file of this form holds.
uint32_t DonaMaximFitxer(FormaPaleta forma)
{
    switch (forma) {
    case FormaPaleta::Pal: return 63;
    case FormaPaleta::P65: return 65535;
    default: return 255;
    }
}

// A scale factor as a fraction, so that 65535 / 257 is exactly 255.
struct Factor {
    uint32_t num;
    uint32_t den;
    // The division drops the fraction: with 1/257 a channel of 1000 becomes 3. The product is
    // formed in 64 bits so it cannot wrap before dividing.
    uint32_t Aplica(uint32_t v) const { return static_cast<uint32_t>(uint64_t{v} * num / den); }
};

// From the file's range to memory. In 8 bits a pal value of 63 becomes 252, not 255; in 16 bits it
// becomes 65520. A 255 of the p25 and DBF forms becomes 65535 in 16 bits.
Factor FactorLectura(FormaPaleta forma, bool setze)
{
    switch (forma) {
    case FormaPaleta::Pal: return setze ? Factor{1040, 1} : Factor{4, 1};
    case FormaPaleta::P65: return setze ? Factor{1, 1} : Factor{1, 257};
    default: return setze ? Factor{257, 1} : Factor{1, 1};
    }
}

// The reverse of FactorLectura, fraction for fraction. What memory holds exactly survives the
// round trip: 8-bit 200 is written to p65 as 51400 and reads back as 200. A 16-bit value loses its
// remainder in the narrower forms.
Factor FactorEscriptura(FormaPaleta forma, bool setze)
{
    switch (forma) {
    case FormaPaleta::Pal: return setze ? Factor{1, 1040} : Factor{1, 4};
    case FormaPaleta::P65: return setze ? Factor{1, 1} : Factor{257, 1};
    default: return setze ? Factor{1, 257} : Factor{1, 1};
    }
}

// The casts do not check the range, so callers test the file's values before scaling. The vectors
// of the depth chosen by the flags must already hold entry i.
void PosaCanals(PaletaColors& p, uint32_t i, int flags, uint32_t r, uint32_t g, uint32_t b)
{
    if (flags & PALETA_16_BITS) {
        p.R16[i] = static_cast<uint16_t>(r);
        p.G16[i] = static_cast<uint16_t>(g);
        p.B16[i] = static_cast<uint16_t>(b);
    } else {
        p.R[i] = static_cast<uint8_t>(r);
        p.G[i] = static_cast<uint8_t>(g);
        p.B[i] = static_cast<uint8_t>(b);
    }
}

// k is 0 for red, 1 for green and anything else for blue.
uint32_t DonaCanal(const PaletaColors& p, int k, uint32_t i, int flags)
{
    if (flags & PALETA_16_BITS)
        return (k == 0 ? p.R16 : k == 1 ? p.G16 : p.B16)[i];
    return (k == 0 ? p.R : k == 1 ? p.G : p.B)[i];
}

// An unsigned decimal number at p (blanks before it skipped); false when
// there is none or it passes 32 bits.
bool LlegeixNatural(const char*& p, uint32_t& v)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    uint64_t n = 0;
    // Stops at the first character that is not a digit and leaves p there, so the next call goes
    // on from it. On failure v is untouched, but p may have moved.
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + static_cast<unsigned>(*p++ - '0');
        // Tested at each digit, so the 64-bit sum cannot wrap however long the number: 4294967295
        // passes and 4294967296 is refused.
        if (n > 0xFFFFFFFFu)
            return false;
    }
    v = static_cast<uint32_t>(n);
    return true;
}

// A line of the whole file (any length), without its line end; false at the end.
bool LlegeixLinia(std::FILE* f, std::string& linia)
{
    linia.clear();
    int c;
    // Tells an empty line from the end of the file: a lone line end gives true with no text, and a
    // last line without a line end is still returned.
    bool algun = false;
    while ((c = std::fgetc(f)) != EOF) {
        algun = true;
        if (c == '\n')
            break;
        linia.push_back(static_cast<char>(c));
    }
    if (!linia.empty() && linia.back() == '\r')
        linia.pop_back();
    return algun;
}

// Reads entries until the first line that is not one, which ends the palette without an error; a
// file whose first line fails gives 0 colours and still returns 0. Room is reserved for the
// largest text palette and cut to the real count afterwards.
int LlegeixPaletaText(const std::string& fitxer, FormaPaleta forma, PaletaColors& p, int flags)
{
    Flux f(ObreFitxer(fitxer, "rt"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
        return 1;
    }
    p.n_colors = MAX_ENTRADES_PALETA_TEXT;
    if (ReservaPaleta(p, flags) != 0)
        return 1;
    const bool setze = (flags & PALETA_16_BITS) != 0;
    const Factor factor = FactorLectura(forma, setze);
    const uint32_t maxim = DonaMaximFitxer(forma);
    uint32_t n = 0;
    std::string linia;
    // The shortest possible entry, "0 0 0 0", has 7 characters, so a line of 6 or fewer ends the
    // list.
    while (n < MAX_ENTRADES_PALETA_TEXT && LlegeixLinia(f.get(), linia) && linia.size() > 6) {
        const char* q = linia.c_str();
        uint32_t index, v[3];
        // The index must be there but its value is not used: entries are numbered by their
        // position, so lines headed 5 and 9 become entries 0 and 1.
        if (!LlegeixNatural(q, index) || !LlegeixNatural(q, v[0]) || !LlegeixNatural(q, v[1]) ||
            !LlegeixNatural(q, v[2]))
            break;
        // A value past the file's range would wrap in the channel: the line
        // does not read, like any other that is not an entry.
        if (v[0] > maxim || v[1] > maxim || v[2] > maxim)
            break;
        PosaCanals(p, n, flags, factor.Aplica(v[0]), factor.Aplica(v[1]), factor.Aplica(v[2]));
        if (flags & PALETA_CLAUS_NUMERIQUES)
            p.ClauNumerica[n] = n;
        if (flags & PALETA_CLAUS_TEXT)
            p.ClauText[n] = std::to_string(n);
        ++n;
    }
    p.n_colors = n;
    // Vectors the flags did not ask for are empty and must stay so; resizing them would fill them
    // with n default entries.
    auto retalla = [n](auto& v) {
        if (!v.empty())
            v.resize(n);
    };
    retalla(p.ClauNumerica);
    retalla(p.ClauText);
    retalla(p.Descripcio);
    retalla(p.R);
    retalla(p.G);
    retalla(p.B);
    retalla(p.R16);
    retalla(p.G16);
    retalla(p.B16);
    retalla(p.Marca);
    return 0;
}

// Case counts here: "r_color" does not match "R_COLOR". The result is CAMP_DBF_INEXISTENT when no
// field has the name.
uint16_t CercaCampExacte(const DescriptorTaulaDBF& taula, const char* nom)
{
    for (uint16_t i = 0; i < taula.Camp.size(); ++i)
        if (taula.Camp[i].NomCamp == nom)
            return i;
    return CAMP_DBF_INEXISTENT;
}

// A channel cell: blank is 0; else an integer from -1 to 255.
bool LlegeixCanalDBF(const char* text, long& v)
{
    while (*text == ' ')
        ++text;
    if (!*text) {
        v = 0;
        return true;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old error would make a
    // good cell fail.
    errno = 0;
    char* fi = nullptr;
    v = std::strtol(text, &fi, 10);
    // Blanks after the number are accepted and anything else is refused: "12 " is 12, while "12.5"
    // stops at the full stop and fails.
    while (fi && *fi == ' ')
        ++fi;
    return errno == 0 && fi && *fi == '\0' && v >= -1 && v <= 255;
}

// Loads the needed columns of all records at once, then turns each row into a palette entry. A
// blank key (numeric keys) or the no-data key (text keys) marks the entry as no data; a channel of
// -1 marks it as having no colour. A bad channel cell releases the palette and fails the whole
// reading.
int LlegeixPaletaDBF(const std::string& fitxer, PaletaColors& p, int flags)
{
    TaulaDBF taula = LlegeixCapcaDBF(fitxer, 0);
    if (!taula)
        return 1;
    if (taula->nRegistres == 0) {
        MostraMissatgeError(stb(0, msg::Taula_sense_registres));
        return 1;
    }
    const char* noms[5] = {"CLAUSIMBOL", "R_COLOR", "G_COLOR", "B_COLOR", "DESCRIPCIO"};
    // DESCRIPCIO is last in the list, so a count of 4 leaves it out and the field is not required
    // unless descriptions are asked for.
    const uint16_t n_camps = (flags & PALETA_DESCRIPCIONS) ? 5 : 4;
    uint16_t camps[5];
    for (uint16_t k = 0; k < n_camps; ++k) {
        camps[k] = CercaCampExacte(*taula, noms[k]);
        if (camps[k] == CAMP_DBF_INEXISTENT) {
            MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, fitxer.c_str()) + " " +
                                FormataStb(msg::Falta_camp_de_s, stb(1, msg::color).c_str()) + " " +
                                stb(0, msg::Camps_paleta));
            return 1;
        }
    }
    FilesCampsDBF files;
    // This call returns 1 when done, the opposite of the functions here. The separated layout puts
    // a NUL after each field, which lets the cells be read below as C strings.
    if (!CarregaCampsDBFEnMemoria(*taula, n_camps, camps, files, 1, 0,
                                  TREU_BLANCS_INICIALS_CAMP | TREU_BLANCS_FINALS_CAMP))
        return 1;
    // Start of each cell in a row, one byte more than the width per field for its NUL: widths 4,
    // 3, 3, 3 start at 0, 5, 9 and 13.
    size_t posicio[5];
    size_t p_actual = 0;
    for (uint16_t k = 0; k < n_camps; ++k) {
        posicio[k] = p_actual;
        p_actual += taula->Camp[camps[k]].BytesPerCamp + 1u;
    }
    // Must come before ReservaPaleta, which sizes the vectors from it.
    p.n_colors = taula->nRegistres;
    if (ReservaPaleta(p, flags) != 0)
        return 1;
    const Factor factor = FactorLectura(FormaPaleta::Dbf, (flags & PALETA_16_BITS) != 0);
    try {
        for (uint32_t i = 0; i < p.n_colors; ++i) {
            const char* fila = files.Fila(i);
            // A cell ends at its first NUL; blanks before the NUL padding go
            // as well, so that what is written back reads the same.
            const std::string clau = Retalla(fila + posicio[0]);
            // Both kinds of key may be asked for at once; either can then mark the entry. A blank
            // numeric key is stored as 0, so the mark is what tells it from a real 0.
            if (flags & PALETA_CLAUS_NUMERIQUES) {
                if (EsCadenaEnBlanc(clau))
                    p.Marca[i] = MARCA_PALETA_NODATA;
                p.ClauNumerica[i] = std::strtod(clau.c_str(), nullptr);
            }
            if (flags & PALETA_CLAUS_TEXT) {
                if (clau == CLAU_PALETA_NODATA)
                    p.Marca[i] = MARCA_PALETA_NODATA;
                p.ClauText[i] = clau;
            }
            long v[3];
            for (int k = 0; k < 3; ++k)
                if (!LlegeixCanalDBF(Retalla(fila + posicio[k + 1]).c_str(), v[k])) {
                    // Values past 0-255 are refused rather than wrapped.
                    MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, fitxer.c_str()));
                    AlliberaPaleta(p, flags);
                    return 1;
                }
            // One -1 is enough to leave the entry without colour, its channels staying at the 0
            // that ReservaPaleta gave them. A no-data mark set from the key is kept.
            if (v[0] == -1 || v[1] == -1 || v[2] == -1) {
                if (p.Marca[i] != MARCA_PALETA_NODATA)
                    p.Marca[i] = MARCA_PALETA_SENSE_COLOR;
            } else {
                // With -1 ruled out the values are 0 to 255, so the conversion to unsigned loses
                // nothing.
                PosaCanals(p, i, flags, factor.Aplica(static_cast<uint32_t>(v[0])),
                           factor.Aplica(static_cast<uint32_t>(v[1])), factor.Aplica(static_cast<uint32_t>(v[2])));
            }
            if (flags & PALETA_DESCRIPCIONS)
                p.Descripcio[i] = Retalla(fila + posicio[4]);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        AlliberaPaleta(p, flags);
        return 1;
    }
    return 0;
}

// The text forms hold a position and three channels. Keys, descriptions and marks are not written,
// so an entry without colour goes out with whatever channel values it holds.
int EscriuPaletaText(const std::string& fitxer, FormaPaleta forma, const PaletaColors& p, int flags)
{
    const Factor factor = FactorEscriptura(forma, (flags & PALETA_16_BITS) != 0);
    std::string text;
    for (uint32_t i = 0; i < p.n_colors; ++i)
        text += FormataCadena("%3u %5lu %5lu %5lu\n", i, static_cast<unsigned long>(factor.Aplica(DonaCanal(p, 0, i, flags))),
                              static_cast<unsigned long>(factor.Aplica(DonaCanal(p, 1, i, flags))),
                              static_cast<unsigned long>(factor.Aplica(DonaCanal(p, 2, i, flags))));
    if (ReemplacaFitxer(fitxer, text) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, fitxer.c_str()));
        return 1;
    }
    return 0;
}

uint8_t AmpladaText(const std::vector<std::string>& textos, size_t minim)
{
    size_t w = minim;
    for (const std::string& t : textos)
        w = std::max(w, t.size());
    // A field holds 1 to 254 characters here; a longer text is cut by AlineaDreta when its cell is
    // written.
    return static_cast<uint8_t>(std::clamp<size_t>(w, 1, 254));
}

// The fewest decimals (at most 15) that write every key so that it reads
// back the same.
uint8_t DecimalsClaus(const std::vector<double>& claus)
{
    // For keys 0.5 and 2, no decimals would write 0.5 as "0", which reads back wrong, so the
    // answer is 1. One third is not exact at any count tried and gives 15; ClausCabenExactes then
    // finds that out.
    for (uint8_t d = 0; d < 15; ++d) {
        bool totes = true;
        for (double c : claus)
            if (std::isfinite(c) && std::strtod(FormataCadena("%.*f", d, c).c_str(), nullptr) != c) {
                totes = false;
                break;
            }
        if (totes)
            return d;
    }
    return 15;
}

// The shortest "%g" text that reads back as the same key.
std::string TextClauExacta(double clau)
{
    std::string text;
    // 17 significant digits bring back any finite double, so the loop ends with an exact text. 0.1
    // is exact at 15 digits, one third needs 16.
    for (int digits = 15; digits <= 17; ++digits) {
        text = FormataCadena("%.*g", digits, clau);
        if (std::strtod(text.c_str(), nullptr) == clau)
            break;
    }
    return text;
}

// Whether every key written with these decimals fits the width and reads
// back the same.
bool ClausCabenExactes(const std::vector<double>& claus, uint8_t amplada, uint8_t decimals)
{
    for (double c : claus) {
        const std::string text = FormataCadena("%.*f", decimals, c);
        // Written as a negated equality so that NaN, which equals nothing, is refused as well.
        if (text.size() > amplada || !(std::strtod(text.c_str(), nullptr) == c))
            return false;
    }
    return true;
}

// The result has exactly w characters: "-1" in a width of 3 gets one blank in front, and a longer
// text keeps its first w.
std::string AlineaDreta(std::string text, size_t w)
{
    if (text.size() >= w)
        return text.substr(0, w);
    return std::string(w - text.size(), ' ') + text;
}

// Settles the width of each field from the data first, since the header needs them, then builds
// header and records in memory and replaces the file. Text keys win over numeric ones when both
// are asked for, and without usable keys the entry's position is the key.
int EscriuPaletaDBF(const std::string& fitxer, const PaletaColors& p, int flags)
{
    // Descriptions and keys count as present when their vector covers all entries; a shorter one
    // is passed over instead of being read past its end.
    const bool descripcions = (flags & PALETA_DESCRIPCIONS) && p.Descripcio.size() >= p.n_colors;
    const bool claus_text = (flags & PALETA_CLAUS_TEXT) && p.ClauText.size() >= p.n_colors;
    const bool claus_numeriques = !claus_text && (flags & PALETA_CLAUS_NUMERIQUES) && p.ClauNumerica.size() >= p.n_colors;
    TaulaDBF taula = CreaTaulaDBF(descripcions ? 5 : 4);
    if (!taula)
        return 1;
    const Factor factor = FactorEscriptura(FormaPaleta::Dbf, (flags & PALETA_16_BITS) != 0);
    // An entry past the end of the marks is an ordinary one.
    const auto marca = [&](uint32_t i) { return i < p.Marca.size() ? p.Marca[i] : MARCA_PALETA_ORDINARIA; };
    bool nodata = false, sense_color = false;
    for (uint32_t i = 0; i < p.n_colors; ++i) {
        nodata |= marca(i) == MARCA_PALETA_NODATA;
        sense_color |= marca(i) == MARCA_PALETA_SENSE_COLOR;
    }
    uint8_t decimals_clau = 0;
    bool claus_exactes = false;
    if (claus_text) {
        InicialitzaCampDBF(taula->Camp[0], "CLAUSIMBOL", nullptr, 'C',
                           AmpladaText(p.ClauText, nodata ? std::strlen(CLAU_PALETA_NODATA) : 1), 0,
                           MODE_CAMP_VISIBLE);
    } else if (claus_numeriques) {
        // No-data keys are left out of the range, the decimals and the fit test because their
        // cells are written blank. Starting at 0 keeps 0 inside the range passed on.
        double minim = 0, maxim = 0;
        std::vector<double> escrites;
        for (uint32_t i = 0; i < p.n_colors; ++i)
            if (marca(i) != MARCA_PALETA_NODATA) {
                minim = std::min(minim, p.ClauNumerica[i]);
                maxim = std::max(maxim, p.ClauNumerica[i]);
                escrites.push_back(p.ClauNumerica[i]);
            }
        decimals_clau = DecimalsClaus(escrites);
        uint8_t w = CalculaMidaCampNumeric(minim, maxim, decimals_clau);
        // Keys too large, too small or too long for a field of fixed decimals
        // are written in their shortest exact form rather than cut.
        if (!ClausCabenExactes(escrites, w, decimals_clau)) {
            claus_exactes = true;
            // The exact form carries its own decimals or exponent, so the field declares none. A
            // key of 1e300 would take 301 digits in fixed form but is "1e+300" here, a width of 6.
            decimals_clau = 0;
            w = 1;
            for (double c : escrites)
                w = std::max<uint8_t>(w, static_cast<uint8_t>(TextClauExacta(c).size()));
        }
        InicialitzaCampDBF(taula->Camp[0], "CLAUSIMBOL", nullptr, 'N', w, decimals_clau, MODE_CAMP_VISIBLE);
    } else {
        // Keys run from 0 to n_colors - 1, so the digits of the count are enough for the last one.
        InicialitzaCampDBF(taula->Camp[0], "CLAUSIMBOL", nullptr, 'N',
                           static_cast<uint8_t>(DonaNombreDigits(p.n_colors)), 0, MODE_CAMP_VISIBLE);
    }
    const char* noms[3] = {"R_COLOR", "G_COLOR", "B_COLOR"};
    for (int k = 0; k < 3; ++k) {
        // The width comes from the scaled values, the ones written. No-data entries count because
        // their channels are written too; entries without colour do not, as their cells hold -1.
        uint32_t maxim = 0;
        for (uint32_t i = 0; i < p.n_colors; ++i)
            if (marca(i) != MARCA_PALETA_SENSE_COLOR)
                maxim = std::max(maxim, factor.Aplica(DonaCanal(p, k, i, flags)));
        uint32_t w = DonaNombreDigits(maxim);
        if (sense_color)
            w = std::max<uint32_t>(w, 2);  // room for "-1"
        InicialitzaCampDBF(taula->Camp[k + 1], noms[k], nullptr, 'N', static_cast<uint8_t>(std::min<uint32_t>(w, 254)),
                           0, MODE_CAMP_VISIBLE);
    }
    if (descripcions)
        InicialitzaCampDBF(taula->Camp[4], "DESCRIPCIO", nullptr, 'C', AmpladaText(p.Descripcio, 1), 0,
                           MODE_CAMP_VISIBLE);
    // The header is made from the table's description, so the record count and the fields must be
    // in place before DonaBytesCapcaDBF.
    taula->NomFitxer = fitxer;
    taula->nRegistres = p.n_colors;
    const std::optional<std::string> capcalera = DonaBytesCapcaDBF(*taula);
    if (!capcalera) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, fitxer.c_str()));
        return 1;
    }
    const auto text_dbf = [&](std::string t) { return JocCaracProgramaATaulaDBF(*taula, t); };
    std::string contingut = *capcalera;
    try {
        for (uint32_t i = 0; i < p.n_colors; ++i) {
            // The deletion byte; a blank means the record is not deleted.
            contingut += ' ';
            const DescriptorCampDBF& cc = taula->Camp[0];
            std::string clau;
            if (claus_text) {
                // A blank key already reads back as no data when numeric keys
                // are read too; it stays blank.
                const bool en_blanc_nodata = (flags & PALETA_CLAUS_NUMERIQUES) && EsCadenaEnBlanc(p.ClauText[i]);
                clau = text_dbf(marca(i) == MARCA_PALETA_NODATA && !en_blanc_nodata ? std::string(CLAU_PALETA_NODATA)
                                                                                     : p.ClauText[i]);
            } else if (claus_numeriques)
                clau = marca(i) == MARCA_PALETA_NODATA ? std::string()
                       : claus_exactes                 ? TextClauExacta(p.ClauNumerica[i])
                                                       : FormataCadena("%.*f", decimals_clau, p.ClauNumerica[i]);
            else
                clau = std::to_string(i);
            // Each cell takes exactly its field's width, which keeps the records at the length the
            // header declares. Text is right-aligned as well, and LlegeixPaletaDBF trims the
            // blanks again.
            contingut += AlineaDreta(clau, cc.BytesPerCamp);
            for (int k = 0; k < 3; ++k)
                contingut += AlineaDreta(marca(i) == MARCA_PALETA_SENSE_COLOR
                                             ? std::string("-1")
                                             : std::to_string(factor.Aplica(DonaCanal(p, k, i, flags))),
                                         taula->Camp[k + 1].BytesPerCamp);
            if (descripcions)
                contingut += AlineaDreta(text_dbf(p.Descripcio[i]), taula->Camp[4].BytesPerCamp);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    if (ReemplacaFitxer(fitxer, contingut) != 0) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        return 1;
    }
    return 0;
}

// Largest count first. Compared rather than subtracted, since the difference of two unsigned
// counts does not fit an int.
int ComparaCelesPerCompte(const void* a, const void* b)
{
    const uint32_t x = static_cast<const CelaCubColor*>(a)->compte;
    const uint32_t y = static_cast<const CelaCubColor*>(b)->compte;
    return x > y ? -1 : x < y ? 1 : 0;
}

// An occupied cube cell with a random sort key. Its coordinates fit in a byte because the cube's
// side is at most 256.
struct CelaLlista {
    uint32_t clau;
    uint8_t r, g, b;
};

int ComparaClausAleatories(const void* a, const void* b)
{
    const uint32_t x = static_cast<const CelaLlista*>(a)->clau;
    const uint32_t y = static_cast<const CelaLlista*>(b)->clau;
    return x < y ? -1 : x > y ? 1 : 0;
}

int ComparaDoubles(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a);
    const double y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void Informa(InformaProgresPaleta informa, void* context, const std::string& text)
{
    if (informa)
        informa(context, text);
}

}  // namespace

// n_colors must be set beforehand. The vectors chosen by the flags are refilled with default
// values, losing what they held, and the marks are made whatever the flags. When memory runs out
// the palette is released and n_colors becomes 0.
int ReservaPaleta(PaletaColors& p, int flags)
{
    try {
        const size_t n = p.n_colors;
        if (flags & PALETA_CLAUS_NUMERIQUES)
            p.ClauNumerica.assign(n, 0.0);
        if (flags & PALETA_CLAUS_TEXT)
            p.ClauText.assign(n, std::string());
        if (flags & PALETA_DESCRIPCIONS)
            p.Descripcio.assign(n, std::string());
        if (flags & PALETA_16_BITS) {
            p.R16.assign(n, 0);
            p.G16.assign(n, 0);
            p.B16.assign(n, 0);
        } else {
            p.R.assign(n, 0);
            p.G.assign(n, 0);
            p.B.assign(n, 0);
        }
        p.Marca.assign(n, MARCA_PALETA_ORDINARIA);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        AlliberaPaleta(p, flags);
        return 1;
    }
    return 0;
}

void AlliberaPaleta(PaletaColors& p, int flags)
{
    // Swapping with a new empty vector gives the memory back, which clear would not.
    auto buida = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
    if (flags & PALETA_16_BITS) {
        buida(p.R16);
        buida(p.G16);
        buida(p.B16);
    } else {
        buida(p.R);
        buida(p.G);
        buida(p.B);
    }
    buida(p.Marca);
    if (flags & PALETA_CLAUS_NUMERIQUES)
        buida(p.ClauNumerica);
    if (flags & PALETA_CLAUS_TEXT)
        buida(p.ClauText);
    if (flags & PALETA_DESCRIPCIONS)
        buida(p.Descripcio);
    p.n_colors = 0;
}

// The palette is filled to suit the flags. Keys and descriptions hold more in the DBF form: the
// text forms number their keys by position and leave descriptions empty.
int LlegeixPaleta(const std::string& fitxer, PaletaColors& paleta, int flags)
{
    if (ComprovaLecturaFitxer(fitxer, true) != 0)
        return 1;
    const FormaPaleta forma = DonaFormaPaleta(fitxer);
    if (forma == FormaPaleta::Cap) {
        MostraMissatgeError(stb(0, msg::Encara_no_implementat));
        return 1;
    }
    if (forma == FormaPaleta::Dbf)
        return LlegeixPaletaDBF(fitxer, paleta, flags);
    return LlegeixPaletaText(fitxer, forma, paleta, flags);
}

int EscriuPaleta(const std::string& fitxer, const PaletaColors& paleta, int flags)
{
    if (ComprovaEscripturaFitxer(fitxer, true) != 0)
        return 1;
    // The channels of the chosen depth must cover all the entries, or DonaCanal would read past
    // their end. This catches a palette filled in 8 bits and written with the 16-bit flag.
    const size_t n = paleta.n_colors;
    const bool canals = (flags & PALETA_16_BITS)
                            ? paleta.R16.size() >= n && paleta.G16.size() >= n && paleta.B16.size() >= n
                            : paleta.R.size() >= n && paleta.G.size() >= n && paleta.B.size() >= n;
    if (!canals) {
        MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, static_cast<long>(__LINE__), MODUL_PALETA));
        return 1;
    }
    const FormaPaleta forma = DonaFormaPaleta(fitxer);
    if (forma == FormaPaleta::Cap) {
        MostraMissatgeError(stb(0, msg::Encara_no_implementat));
        return 1;
    }
    if (forma == FormaPaleta::Dbf)
        return EscriuPaletaDBF(fitxer, paleta, flags);
    return EscriuPaletaText(fitxer, forma, paleta, flags);
}

// Counts from the file's current position and leaves it after the last line read, so a caller that
// wants the entries afterwards has to go back. Unlike in LlegeixPaletaText, the first word may be
// any text and channels up to 65535 are accepted.
uint32_t CompteEntradesPaletaText(std::FILE* fitxer)
{
    uint32_t n = 0;
    std::string linia;
    // The count can reach 65536, the entries that 16-bit indices can name.
    while (n <= 65535 && LlegeixLinia(fitxer, linia)) {
        const char* q = linia.c_str();
        while (*q == ' ' || *q == '\t')
            ++q;
        if (!*q)
            break;
        while (*q && *q != ' ' && *q != '\t')
            ++q;
        uint32_t v[3];
        bool be = true;
        // After one failure the rest of the numbers are not read, as the pointer may have stopped
        // in the middle of the text.
        for (uint32_t& x : v)
            be = be && LlegeixNatural(q, x) && x <= 65535;
        if (!be)
            break;
        ++n;
    }
    return n;
}

// q holds n x n x n counts, blue varying fastest, and is changed in place. The occupied cells come
// back sorted by falling count, after merging neighbours if there are more than
// MAX_CELES_CUB_COLOR. Black and white are in the result even with no count of their own. No value
// means bad arguments, lack of memory or a reduction that ran out of cells.
std::optional<std::vector<CelaCubColor>> ReduiColorsCub(uint32_t* q, int n, void* context,
                                                        InformaProgresPaleta informa)
{
    if (!q || n < 2 || n > 256)
        return std::nullopt;
    const size_t costat = static_cast<size_t>(n);
    const auto index = [costat](size_t r, size_t g, size_t b) { return (r * costat + g) * costat + b; };
    const size_t blanc = index(costat - 1, costat - 1, costat - 1);
    const size_t total = costat * costat * costat;
    // Black and white count as occupied even at 0, because marca_cantons is about to give them a
    // value.
    uint32_t ocupades = 0;
    for (size_t i = 0; i < total; ++i)
        if (q[i] != 0 || i == 0 || i == blanc)
            ++ocupades;
    const auto marca_cantons = [&](uint32_t negre, uint32_t blanc_v) {
        q[0] = negre;
        q[blanc] = blanc_v;
    };
    // The subtraction wraps on purpose to counts near the top of 32 bits, white's one below
    // black's: with 100 occupied cells they are 4294967194 and 4294967193. This places them ahead
    // of ordinary counts in the final sort and replaces the real counts of both corners.
    marca_cantons(0u - (ocupades + 2), 0u - (ocupades + 3));
    try {
        if (ocupades <= MAX_CELES_CUB_COLOR) {
            Informa(informa, context, FormataStb(msg::s_colors_trobats_ordenant, static_cast<long>(ocupades)));
        } else {
            Informa(informa, context, FormataStb(msg::s_colors_trobats_reduint, static_cast<long>(ocupades)));
            std::vector<CelaLlista> llista;
            llista.reserve(ocupades);
            // The fixed seed restarts rand's sequence on each call, whatever was drawn before.
            std::srand(1);
            for (size_t r = 0; r < costat; ++r)
                for (size_t g = 0; g < costat; ++g)
                    for (size_t b = 0; b < costat; ++b)
                        if (q[index(r, g, b)] != 0)
                            llista.push_back({DonaAleatoriMenorQue(2147483647), static_cast<uint8_t>(r),
                                              static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
            // Visiting the cells in random order spreads the merges over the cube; in scan order
            // they would start at the black corner and might stop before reaching the light
            // colours.
            OrdenaVector(llista.data(), llista.size(), sizeof(CelaLlista), ComparaClausAleatories);
            bool fet = false;
            // Each pass merges one step farther away: first the direct neighbours, then those at
            // distance 2, and so on. Cells close in colour are joined before distant ones.
            for (size_t k = 1; k < costat && !fet; ++k) {
                marca_cantons(0u - (ocupades + 2), 0u - (ocupades + 3));
                for (const CelaLlista& c : llista) {
                    if (fet)
                        break;
                    const size_t i0 = index(c.r, c.g, c.b);
                    // Skips cells already absorbed by another and those whose block of side k + 1
                    // would leave the cube.
                    if (q[i0] == 0 || c.r + k >= costat || c.g + k >= costat || c.b + k >= costat)
                        continue;
                    for (size_t dr = 0; dr <= k && !fet; ++dr)
                        for (size_t dg = 0; dg <= k && !fet; ++dg)
                            for (size_t db = 0; db <= k && !fet; ++db) {
                                // Takes the block's outer shell, as nearer cells were merged in
                                // earlier passes: 7 cells for k = 1, 19 for k = 2. Offsets are not
                                // negative and never all zero, so black, at index 0, is never
                                // absorbed.
                                if (std::max({dr, dg, db}) != k)
                                    continue;
                                const size_t j = index(c.r + dr, c.g + dg, c.b + db);
                                // White keeps its cell: it always survives.
                                if (j == blanc || q[j] == 0)
                                    continue;
                                q[i0] += q[j];
                                q[j] = 0;
                                // The flag ends all the nested loops, so merging stops at the
                                // first moment the cells fit and no more colours are lost than
                                // needed.
                                if (--ocupades <= MAX_CELES_CUB_COLOR)
                                    fet = true;
                            }
                }
            }
            if (!fet) {
                MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, LINIA_REDUCCIO_IMPOSSIBLE,
                                               MODUL_PALETA));
                return std::nullopt;
            }
            // The merges may have added to black's count, so both corners get their final values,
            // 4294967294 and 4294967293, before sorting.
            marca_cantons(0u - 2, 0u - 3);
            Informa(informa, context, stb(0, msg::Ordenant));
        }
        std::vector<CelaCubColor> celes;
        celes.reserve(ocupades);
        for (size_t r = 0; r < costat; ++r)
            for (size_t g = 0; g < costat; ++g)
                for (size_t b = 0; b < costat; ++b) {
                    const uint32_t v = q[index(r, g, b)];
                    if (v != 0)
                        celes.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), v});
                }
        OrdenaVector(celes.data(), celes.size(), sizeof(CelaCubColor), ComparaCelesPerCompte);
        return celes;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

// Gives a palette file the same shape as the result of ReduiColorsCub, with channels as cube
// coordinates from 0 to n - 1.
std::optional<std::vector<CelaCubColor>> LlegeixPaletaCub(int n, const std::string& fitxer)
{
    if (n < 1 || n > 256)
        return std::nullopt;
    PaletaColors p;
    if (LlegeixPaleta(fitxer, p, PALETA_CLAUS_NUMERIQUES) != 0)
        return std::nullopt;
    try {
        std::vector<CelaCubColor> celes(p.n_colors);
        const uint32_t escala = static_cast<uint32_t>(n - 1);
        // With n = 32 a channel of 255 becomes 31 and one of 128 becomes 15. The invented counts
        // fall from n_colors to 1, so the list is in falling order and a sort by count would keep
        // the file's order.
        for (uint32_t i = 0; i < p.n_colors; ++i)
            celes[i] = {static_cast<uint8_t>(p.R[i] * escala / 255), static_cast<uint8_t>(p.G[i] * escala / 255),
                        static_cast<uint8_t>(p.B[i] * escala / 255), p.n_colors - i};
        AlliberaPaleta(p, PALETA_CLAUS_NUMERIQUES);
        return celes;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        AlliberaPaleta(p, PALETA_CLAUS_NUMERIQUES);
        return std::nullopt;
    }
}

// Nearest colour by the sum of the three channel differences, or -1 when none is within three
// times the threshold, that limit included. With a threshold of 10, a sum of 30 is accepted and 31
// is not.
int DonaIndexColorMesProper(const CelaCubColor* c, size_t n, uint16_t llindar, uint8_t r, uint8_t g, uint8_t b)
{
    // Three times the threshold in full width: 16 bits would wrap it.
    uint32_t millor = 3u * llindar;
    int index = -1;
    for (size_t i = 0; i < n; ++i) {
        // The sum can only grow, so a cell is dropped as soon as one channel passes the best so
        // far.
        uint32_t d = static_cast<uint32_t>(std::abs(int{r} - c[i].r));
        if (d > millor)
            continue;
        d += static_cast<uint32_t>(std::abs(int{g} - c[i].g));
        if (d > millor)
            continue;
        d += static_cast<uint32_t>(std::abs(int{b} - c[i].b));
        if (d > millor)
            continue;
        if (d == 0)
            return static_cast<int>(i);
        // An equal distance also gets here, so of two cells equally near the later one wins; an
        // exact match returns at once with the first.
        millor = d;
        index = static_cast<int>(i);
    }
    return index;
}

// Finds the entry that the key falls on and returns the key of another entry, the one nearest to
// it in colour. The keys must be in ascending order for the search, and the 8-bit channels are the
// ones compared.
double DonaClauColorMesProper(const PaletaColors& p, double clau)
{
    const size_t n = p.n_colors;
    if (n == 0 || p.ClauNumerica.size() < n || p.R.size() < n)
        return 0.0;
    ptrdiff_t pos = CercaPosicioInsercio(&clau, p.ClauNumerica.data(), n, sizeof(double), ComparaDoubles);
    if (pos < 0)
        pos = 0;
    const size_t k = static_cast<size_t>(pos);
    double millor = 1e300;
    size_t trobat = n;
    for (size_t i = 0; i < n; ++i) {
        // The entry itself is at distance 0 and would always win. Entries with no colour or no
        // data have no colour worth comparing.
        if (i == k || (i < p.Marca.size() && (p.Marca[i] == MARCA_PALETA_SENSE_COLOR || p.Marca[i] == MARCA_PALETA_NODATA)))
            continue;
        const double dr = int{p.R[i]} - p.R[k], dg = int{p.G[i]} - p.G[k], db = int{p.B[i]} - p.B[k];
        // The squared distance is enough, as it orders the entries the same way as its root. On a
        // tie the first entry stays.
        const double d = dr * dr + dg * dg + db * db;
        if (d < millor) {
            millor = d;
            trobat = i;
        }
    }
    // With no other entry to choose from, the answer is the first key.
    return p.ClauNumerica[trobat < n ? trobat : 0];
}

uint8_t RetallaA255(double x)
{
    if (x > 255)
        return 255;
    // Negated so that NaN gives 0 too. Values in range lose their fraction, 254.9 giving 254,
    // which is why the octet functions round before calling.
    if (!(x > 0))
        return 0;
    return static_cast<uint8_t>(x);
}

// The hue is an angle in radians, the saturation the distance from the grey axis, and the
// intensity the sum of channels over the root of 3, about 441.67 for white.
int RGBaIHS(uint8_t r, uint8_t g, uint8_t b, double& to, double& saturacio, double& intensitat)
{
    const double arrel2 = std::sqrt(2.0), arrel3 = std::sqrt(3.0), arrel6 = std::sqrt(6.0);
    int R = r, G = g, B = b;
    intensitat = (R + G + B) / arrel3;
    double x = (R + G - 2.0 * B) / arrel6;
    if (x == 0) {
        // Moves one channel by a single step to give the hue a direction. Grey 100,100,100 is
        // taken as 100,100,99: x is about 0.816, the hue 0 and the saturation 0.816. The
        // intensity, computed earlier, stays that of the real colour.
        if (B > 0)
            --B;
        else if (R < 255)
            ++R;
        else if (G < 255)
            ++G;
        x = (R + G - 2.0 * B) / arrel6;
    }
    if (x == 0) {
        to = saturacio = 0;
        return 0;
    }
    const double y = (R - G) / arrel2;
    to = std::atan2(y, x);
    saturacio = std::sqrt(x * x + y * y);
    return 0;
}

// Undoes RGBaIHS: the intensity over the root of 3 is the mean channel, and hue and saturation
// move the three channels away from it. Results are cut, not rounded: the grey of 100 stored with
// hue 0 and saturation 0.816 comes back as 100,100,99.
int IHSaRGB(double to, double saturacio, double intensitat, uint8_t& r, uint8_t& g, uint8_t& b)
{
    const double e = intensitat / std::sqrt(3.0);
    const double c = std::cos(to) * saturacio / std::sqrt(6.0);
    const double s = std::sin(to) * saturacio / std::sqrt(2.0);
    r = RetallaA255(e + c + s);
    g = RetallaA255(e + c - s);
    b = RetallaA255(e - 2 * c);
    return 0;
}

// The same conversion packed into bytes: the intensity is the rounded mean of the channels, and
// the hue spreads a full turn over 256 steps, with angle 0 at 128. A grey has hue and saturation
// 0.
void RGBaIHSOctets(uint8_t r, uint8_t g, uint8_t b, uint8_t& to, uint8_t& saturacio, uint8_t& intensitat)
{
    intensitat = RetallaA255(ArrodoneixAEnter((r + g + b) / 3.0));
    const double x = (r + g - 2.0 * b) / std::sqrt(6.0);
    const double y = (r - g) / std::sqrt(2.0);
    if (x == 0) {
        to = saturacio = 0;
        return;
    }
    const double h = std::atan2(y, x);
    // An angle of pi would give 256, which does not fit in a byte. It is the same direction as
    // minus pi, whose code is 0.
    if (!SonDiferentsAmbToleranciaFloat(h, M_PI))
        to = 0;
    else
        to = RetallaA255(ArrodoneixAEnter((h / M_PI + 1) * 128));
    // The factor 1.5 stretches the range to a whole byte: for pure red, x and y squared add up to
    // two thirds of 255 squared, so the result is 255.
    saturacio = RetallaA255(ArrodoneixAEnter(std::sqrt((x * x + y * y) * 1.5)));
}

int IHSOctetsaRGB(uint8_t to, uint8_t saturacio, uint8_t intensitat, uint8_t& r, uint8_t& g, uint8_t& b)
{
    const double angle = (to / 128.0 - 1) * M_PI;
    // Takes out the 1.5 applied inside the root by RGBaIHSOctets. The intensity needs no such
    // step, being the mean channel already.
    const double s1 = saturacio * std::sqrt(2.0 / 3.0);
    const double c = std::cos(angle) * s1 / std::sqrt(6.0);
    const double s = std::sin(angle) * s1 / std::sqrt(2.0);
    r = RetallaA255(ArrodoneixAEnter(intensitat + c + s));
    g = RetallaA255(ArrodoneixAEnter(intensitat + c - s));
    b = RetallaA255(ArrodoneixAEnter(intensitat - 2 * c));
    return 0;
}

// Reads "r,g,b" with an optional opening parenthesis. What follows the third number is not
// examined, so a closing parenthesis may be there or not. Returns 1 and leaves the colour
// untouched when the text does not read.
int LlegeixTextColor(const std::string& text, uint32_t& color, int de_paleta)
{
    const char* p = text.c_str();
    if (*p == '(')
        ++p;
    long v[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // The comma must follow the number directly, while strtol skips blanks before the next
            // one: "1, 2,3" reads and "1 ,2,3" does not.
            if (*p != ',')
                return 1;
            ++p;
        }
        char* fi = nullptr;
        errno = 0;
        v[k] = std::strtol(p, &fi, 10);
        // Out of 0-255 is refused, not taken by its low byte.
        if (fi == p || errno != 0 || v[k] < 0 || v[k] > 255)
            return 1;
        p = fi;
    }
    // Red goes in the lowest byte: 1,2,3 gives 0x030201.
    color = static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 | static_cast<uint32_t>(v[2]) << 16;
    if (de_paleta)
        color |= COLOR_PALETA_LOGICA;
    return 0;
}

std::string DonaTextColor(uint32_t color, bool parentesis)
{
    // The masks leave out the top byte, so a colour carrying a mark there prints its three
    // channels alone.
    return FormataCadena(parentesis ? "(%u,%u,%u)" : "%u,%u,%u", color & 0xFFu, (color >> 8) & 0xFFu,
                         (color >> 16) & 0xFFu);
}

std::string FormataTextColor(uint32_t color) { return DonaTextColor(color, true); }

int LlegeixColorINI(const std::string& seccio, const std::string& clau, uint32_t& color, const std::string& fitxer,
                    int de_paleta)
{
    // The caller's colour serves as the default, so a missing key gives the same channels back and
    // counts as a success.
    const std::string defecte = FormataTextColor(color);
    const std::string valor = GPPS_QL(seccio, clau, defecte, 30, fitxer);
    // Blanks go before parsing because LlegeixTextColor looks for the parenthesis in the very
    // first character.
    size_t i = 0;
    while (i < valor.size() && (valor[i] == ' ' || valor[i] == '\t'))
        ++i;
    return LlegeixTextColor(valor.substr(i), color, de_paleta);
}

int EscriuColorINI(const std::string& seccio, const std::string& clau, uint32_t color, const std::string& fitxer)
{
    return EscriuCadenaINI(seccio, clau, FormataTextColor(color), fitxer);
}

// Copies the Color_Paleta entry of one layer's REL to another's; each name may be a REL or a data
// file whose REL name is derived. An absent, blank or automatic palette is a success that leaves
// the destination's own entry as it was.
int CopiaPaletaEntreRELs(const std::string& desti, const std::string& origen)
{
    if (DonaVersioEnCrearREL() == 1)
        return 0;
    const auto rel = [](const std::string& nom) {
        return IgualsSenseMajuscules(DonaExtensio(nom), "rel") ? nom : DonaNomRELDeFitxer(nom, nullptr, 1);
    };
    const std::string d = rel(desti), o = rel(origen);
    if (d.empty() || o.empty())
        return 1;
    VersioREL versio;
    versio.Vers = 4;
    versio.SubVers = 9;
    // Done before looking at the origin, so the destination gets its version even when there is no
    // palette to copy.
    if (!EscriuVersioPrefixadaREL(d, "COLOR_TEXT", "Simb_", versio))
        return 1;
    if (!ExisteixClauINI("COLOR_TEXT", "Color_Paleta", o))
        return 0;
    std::string valor = LlegeixCadenaINI("COLOR_TEXT", "Color_Paleta", "", 260, o);
    if (EsCadenaEnBlanc(valor) || valor == "<Automatic>")
        return 0;
    TreuBlancsExtrems(valor);
    // The stored path counts from the folder of its own REL. It is first joined to the origin's
    // folder and then made relative to the destination's; copied as it stands, it would point
    // elsewhere when the folders differ.
    AfegeixAdrecaANom(DonaAdreca(o), valor, true);
    DonaCamiRelatiu(DonaAdreca(d), valor);
    return EscriuCadenaINI("COLOR_TEXT", "Color_Paleta", valor, d) ? 0 : 1;
}
