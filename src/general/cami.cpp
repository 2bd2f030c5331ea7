/*
 * Joins, resolves, compares and shortens path names, and makes files under names not yet in use. A
 * relative name goes through UneixNomFitxer, which sorts it by its first two characters and hands
 * leading ".." levels to UneixAmbNivells; DonaCamiAbsolut feeds it the current folder, and
 * DonaCamiRelatiu works on two absolute paths from there. Unique and temporary names end in
 * CreaNomFitxerUnicEx, whose numbered names draw on a table of counters kept for the whole process
 * until ReiniciaCami clears it. Results longer than MAX_CAMI are refused, by false or an empty
 * string, rather than cut.
 */
#include "general/cami.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "general/aleatori.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

namespace {

constexpr std::string_view MARCA_ABREUJAT = "[...]";
// Random candidates tried before the search gives up with an empty name.
constexpr int MAX_INTENTS_ALEATORIS = 701;
constexpr int16_t MAX_COMPTADOR = 9999;
// A search that would start above this number starts again at 0. At 9900 itself there are still
// 100 numbers to try, 9900 to 9999, before the four digits run out.
constexpr int16_t REINICI_COMPTADOR = 9900;
constexpr size_t N_COMPTADORS = 40;
constexpr size_t COMPTADOR_COMU = 39;  // no extension, or no slot left
// Keys are cut to these lengths both when stored and when looked up, so two longer bases with the
// same first 57 characters share a counter. That costs nothing but skipped numbers: the counter
// only says where to start, and the disk decides whether a name is taken.
constexpr size_t MAX_BASE_COMPTADOR = 57;
constexpr size_t MAX_EXTENSIO_COMPTADOR = 125;

// Reserved device names and URL prefixes ("www." counts only on request).
constexpr std::array<std::string_view, 22> NOMS_DISPOSITIU = {
    "com1", "com2", "com3", "com4", "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2",
    "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9", "prn",  "nul",  "con",  "aux"};
constexpr std::array<std::string_view, 8> PREFIXOS_URL = {
    "http:", "https:", "ftp:", "mailto:", "telnet:", "news:", "gopher:", "javascript:"};
constexpr std::string_view PREFIX_WWW = "www.";

struct ComptadorNomUnic {
    std::string base;
    std::string extensio;  // empty: the slot is free
    // The next number to try, not the last one used.
    int16_t comptador = 0;
};

struct EstatCami {
    bool usat = false;  // the table is cleared at the first unique name
    std::array<ComptadorNomUnic, N_COMPTADORS> ComptadorNomsUnics;
};
// Made at first use and never destroyed: nothing at start or exit for it.
EstatCami& Estat()
{
    static EstatCami* const estat = new EstatCami;
    return *estat;
}

bool EsSep(char c) { return EsSeparadorCami(c); }

// Reading past the end gives NUL, so the first characters of a short name can be tested without
// checking its length.
char Car(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// True for "X:" and "X:\" but not for "X:\a". The first character is not checked to be a letter.
bool EsArrelUnitat(std::string_view d)
{
    return (d.size() == 2 && d[1] == ':') || (d.size() == 3 && d[1] == ':' && EsSep(d[2]));
}

// The current folder of the process or of a drive, in the program's code page
// with '\' separators; "" when there is none.
std::string DirectoriActual()
{
    std::string d = DonaDirectoriActual();
    PosaBarresInvertides(d);
    return d;
}

// The drive is asked for by its upper-case letter; a character that is no ASCII letter gives "".
std::string DirectoriActualUnitat(char lletra)
{
    if (!((lletra >= 'a' && lletra <= 'z') || (lletra >= 'A' && lletra <= 'Z')))
        return {};
    if (lletra >= 'a')
        lletra = static_cast<char>(lletra - 'a' + 'A');
    std::string d = DonaDirectoriActualUnitat(lletra);
    ConversorsJocCarac.JocCaracSistemaAPrograma(d);
    PosaBarresInvertides(d);
    return d;
}

// Joins a non-empty directory and a name: "X:" and a directory ending in a
// separator take the name directly, others the directory's own separator.
// The result may be written over the name itself.
bool UneixDirectoriNom(std::string_view directori, std::string_view nom, std::string& resultat)
{
    // Built apart and moved in only after the length check: the name may be a view of resultat,
    // and a result that is too long must leave resultat as it was.
    std::string r(directori);
    bool directe = (directori.size() == 2 && directori[1] == ':') ||
                   (!directori.empty() && EsSep(directori.back()));
    if (!directe)
        r += DonaSeparadorCami(directori);
    r += nom;
    if (r.size() > MAX_CAMI)
        return false;
    resultat = std::move(r);
    return true;
}

// Takes its text by value, so callers can build it from the very name it replaces. On false that
// name is unchanged.
bool PosaSiCap(std::string r, std::string& nom)
{
    if (r.size() > MAX_CAMI)
        return false;
    nom = std::move(r);
    return true;
}

// Drops leading ".\" pairs as long as something is left after them: ".\.\a" becomes "a", while
// ".\" alone stays. A leading "..\" is not touched.
void TreuPuntsInicials(std::string& text)
{
    size_t i = 0;
    while (text.size() - i > 2 && text[i] == '.' && EsSep(text[i + 1]))
        i += 2;
    text.erase(0, i);
}

// One level of "..": the directory loses its last element. Roots cannot be
// climbed; a relative directory with no separator left is emptied only at the
// last level.
bool PujaNivell(std::string& d, bool darrer_nivell)
{
    if (EsArrelUnitat(d))
        return false;
    // A share's root is refused with or without a separator at its end.
    std::string unc = DonaArrelUNC(d);
    if (!unc.empty() && (d.size() == unc.size() || (d.size() == unc.size() + 1 && EsSep(d.back()))))
        return false;
    // Starting one before the last character skips a separator at the end: "C:\a\b\" becomes
    // "C:\a". Climbing from "C:\a" cuts at the root's own separator and leaves "C:", which the
    // next level refuses as a root and to which UneixAmbNivells gives the separator back. Position
    // 0 is not tried, so a leading separator is no place to cut.
    for (size_t i = d.size() >= 2 ? d.size() - 2 : 0; i >= 1; --i) {
        if (EsSep(d[i])) {
            d.resize(i);
            return true;
        }
    }
    if (d.size() > 2 && d[1] == ':') {  // "X:name": the drive's current folder
        d.resize(2);
        return true;
    }
    // "docs" climbs to nothing, which is accepted only when no further level is to be climbed, as
    // an empty directory has no parent to give.
    if (darrer_nivell && !d.empty() && !EsSep(d[0])) {
        d.clear();
        return true;
    }
    return false;
}

// A name beginning with "..", with levels climbed.
bool UneixAmbNivells(const std::string& directori, std::string& nom)
{
    size_t i = 0;
    while (i < nom.size() && nom[i] == '.')
        ++i;
    if (i < nom.size() && !EsSep(nom[i]))  // "..name" is a name of its own
        return UneixDirectoriNom(directori, nom, nom);
    // A run of dots climbs one level less than its length: ".." is one level, "..." is two.
    int nivells = static_cast<int>(i) - 1;
    size_t inici_nom = i < nom.size() ? i + 1 : nom.size();
    // Takes in the elements made only of dots that follow; a single "." adds no level. For
    // "..\..\x" the count goes from 1 to 2 and the name's own part is "x".
    for (;;) {
        size_t j = inici_nom;
        while (j < nom.size() && nom[j] == '.')
            ++j;
        if (j == inici_nom || (j < nom.size() && !EsSep(nom[j])))
            break;
        nivells += static_cast<int>(j - inici_nom) - 1;
        inici_nom = j < nom.size() ? j + 1 : nom.size();
    }
    std::string_view propi = std::string_view(nom).substr(inici_nom);

    std::string d = directori;
    // When the directory has too few levels, nothing is climbed and the name is joined with its
    // dots: "C:\a" and "..\..\x" give "C:\a\..\..\x".
    for (int n = 0; n < nivells; ++n)
        if (!PujaNivell(d, n == nivells - 1))
            return UneixDirectoriNom(directori, nom, nom);
    std::string r;
    // All of a relative directory was climbed: "docs" with "..\x" gives "x", and with ".." alone
    // gives ".".
    if (d.empty()) {
        r = propi.empty() ? "." : std::string(propi);
    } else if (d.size() == 2 && d[1] == ':') {
        r = d;
        // The climb cut the root's separator off, so it is taken from the original directory:
        // "C:\a" with "..\x" gives "C:\x", while "C:a" with "..\x" gives "C:x", still relative to
        // the drive's folder.
        if (directori.size() > 2 && EsSep(directori[2]))
            r += directori[2];
        r += propi;
    } else if (propi.empty()) {
        r = d;
    } else if (!UneixDirectoriNom(d, propi, r)) {
        return false;
    }
    return PosaSiCap(std::move(r), nom);
}


// The name the folder holds for the path's last element, found without
// regard to case; "" when there is none.
std::string NomEnDisc(std::string_view cami)
{
    std::string nom = DonaNomSenseAdreca(cami);
    if (nom.empty())
        return {};
    RegistreCercaFitxer registre;
    std::string trobat;
    for (int r = TrobaPrimerFitxer(std::string(cami), registre); r == 0; r = TrobaSeguentFitxer(registre)) {
        // The search's own matching is not relied on: an entry counts only when its name equals
        // the path's last element apart from case. What is returned is the folder's spelling, not
        // the caller's.
        if (IgualsSenseMajuscules(registre.Nom, nom)) {
            trobat = registre.Nom;
            break;
        }
    }
    // Reached on each way out of the loop, also when the first find failed.
    TancaCercaFitxers(registre);
    return trobat;
}

// Makes an empty file only when no file has the name: 0 made, 1 the name is
// taken, -1 any other failure.
int CreaFitxerExclusiu(const std::string& nom)
{
    // Converted in a copy, so the caller's name stays in the program's code page.
    std::string sistema = nom;
    ConversorsJocCarac.JocCaracProgramaASistema(sistema);
    return CreaFitxerExclusiuPlataforma(sistema);
}

// Picks the counter for a base and an extension, compared without regard to case. The first call
// after a start or a reset clears the table and takes slot 0. Later calls look for their own slot,
// then for a free one, and fall back on the shared last slot. The reference points into the table,
// so it stays good until the program ends.
ComptadorNomUnic& TriaComptador(std::string_view base, std::string_view extensio)
{
    base = base.substr(0, MAX_BASE_COMPTADOR);
    extensio = extensio.substr(0, MAX_EXTENSIO_COMPTADOR);
    // Taking a slot sets its key and leaves its number alone.
    auto ocupa = [&](ComptadorNomUnic& c) -> ComptadorNomUnic& {
        c.base = base;
        c.extensio = extensio;
        return c;
    };
    auto& taula = Estat().ComptadorNomsUnics;
    if (!Estat().usat) {
        Estat() = EstatCami{};
        Estat().usat = true;
        return ocupa(taula[0]);
    }
    if (extensio.empty())
        return taula[COMPTADOR_COMU];
    // Stops before the shared slot, so no key is stored there.
    for (size_t i = 0; i < COMPTADOR_COMU; ++i)
        if (!taula[i].extensio.empty() && IgualsSenseMajuscules(taula[i].base, base) &&
            IgualsSenseMajuscules(taula[i].extensio, extensio))
            return taula[i];
    for (size_t i = 0; i < COMPTADOR_COMU; ++i)
        if (taula[i].extensio.empty())
            return ocupa(taula[i]);
    return taula[COMPTADOR_COMU];
}

}  // namespace




// A bad character gives false silently; a reserved device name gives false after an error message.
bool EsNomFitxerValid(std::string_view nom)
{
    for (char c : nom)
        if (!EsCaracterValidNomFitxer(c))
            return false;
    return !EsNomDispositiuReservat(nom);
}

// Folder and extension do not count: "C:\x\NUL.txt" is compared as "NUL" and is reserved. No
// message is shown; EsNomDispositiuReservat is the same test with one.
bool TeNomDispositiuReservat(std::string_view nom)
{
    const std::string base = TreuExtensio(DonaNomSenseAdreca(nom));
    for (std::string_view reservat : NOMS_DISPOSITIU)
        if (IgualsSenseMajuscules(base, reservat))
            return true;
    return false;
}

bool EsNomDispositiuReservat(std::string_view nom)
{
    if (!TeNomDispositiuReservat(nom))
        return false;
    MostraMissatgeError(FormataStb(msg::Nom_fitxer_s_dispositiu_reservat, std::string(nom).c_str()));
    return true;
}








// The dot before the extension is optional. A blank extension, or one the name already has in any
// case, changes nothing. A different extension is kept and the new one goes after it: "a.txt" with
// "bak" gives "a.txt.bak".
void AfegeixExtensio(std::string& nom, std::string_view extensio)
{
    if (!extensio.empty() && extensio[0] == '.')
        extensio.remove_prefix(1);
    if (EsCadenaEnBlanc(extensio) || IgualsSenseMajuscules(DonaExtensio(nom), extensio))
        return;
    nom += '.';
    nom += extensio;
}


// The filter is a list of strings in pairs, a description and then its patterns separated by ';',
// ended by an empty string. With "Text\0*.txt;*.doc\0\0", "a.txt" stays and "a.exe" becomes "a".
void TreuExtensioForaDelFiltre(std::string& nom, std::string_view filtre)
{
    const std::string extensio = DonaExtensio(nom);
    bool es_patro = false;
    size_t pos = 0;
    bool trobada = false;
    while (pos < filtre.size()) {
        size_t fi = filtre.find('\0', pos);
        if (fi == std::string_view::npos)
            fi = filtre.size();
        if (fi == pos)  // the empty string that ends the list
            break;
        if (es_patro) {
            std::string_view patrons = filtre.substr(pos, fi - pos);
            size_t i = 0;
            while (i < patrons.size()) {
                size_t j = patrons.find(';', i);
                if (j == std::string_view::npos)
                    j = patrons.size();
                std::string_view patro = patrons.substr(i, j - i);
                // A pattern of blanks and quotes only makes the search return npos; the minimum
                // turns that into the whole length, so the pattern becomes empty and is passed
                // over.
                patro.remove_prefix(std::min(patro.size(), patro.find_first_not_of(" \"")));
                if (patro.size() >= 2 && patro[0] == '*' && patro[1] == '.') {
                    std::string_view ext = patro.substr(2);
                    ext = ext.substr(0, ext.find_first_of("\" "));
                    // "*.*" takes any name as it stands.
                    if (ext == "*" || IgualsSenseMajuscules(ext, extensio))
                        trobada = true;
                }
                i = j + 1;
            }
        }
        es_patro = !es_patro;
        pos = fi + 1;
    }
    // A filter whose walked part is longer than MAX_CAMI counts as no match, even when the
    // extension was found. The minimum is needed because pos ends one past the text when its last
    // string has no NUL.
    if (std::min(pos, filtre.size()) > MAX_CAMI || !trobada)
        nom = TreuExtensio(nom);
}










// Positive is the length of the prefix found, -1 a mail address without a scheme, 0 neither, so
// callers must choose between testing for non-zero and for above zero. With amb_adreces false only
// the schemes count.
int DonaLongitudPrefixURL(std::string_view text, bool amb_adreces)
{
    for (std::string_view prefix : PREFIXOS_URL)
        if (ComencaSenseMajuscules(text, prefix))
            return static_cast<int>(prefix.size());
    if (!amb_adreces)
        return 0;
    if (ComencaSenseMajuscules(text, PREFIX_WWW))
        return static_cast<int>(PREFIX_WWW.size());
    // A mail address here is a text with no space that has a '.' somewhere after its first '@'; a
    // dot only before the '@' is not enough.
    if (text.find(' ') == std::string_view::npos) {
        size_t arroba = text.find('@');
        if (arroba != std::string_view::npos && text.find('.', arroba + 1) != std::string_view::npos)
            return -1;
    }
    return 0;
}

namespace {

// The join of AfegeixAdrecaANom for a name known to be no address.
bool UneixNomFitxer(std::string_view directori_donat, std::string& nom, bool resol_punts)
{
    std::string directori(directori_donat);
    if (resol_punts) {
        TreuPuntsInicials(directori);
        TreuPuntsInicials(nom);
    }
    if (directori.empty())
        return true;

    // A lone separator means the directory's root: "C:\a" gives "C:\" and "\\s\r\d" gives "\\s\r".
    // With neither a drive nor a share it stays.
    if (nom.size() == 1 && EsSep(nom[0])) {
        if (directori.size() > 2 && directori[1] == ':') {
            nom = directori.substr(0, 2) + nom;
        } else {
            std::string unc = DonaArrelUNC(directori);
            if (!unc.empty())
                nom = unc;
        }
        return true;
    }
    // "." is the directory itself, without a separator at its end.
    if (nom == ".") {
        TreuSeparadorFinal(directori);
        return PosaSiCap(std::move(directori), nom);
    }

    const char c0 = Car(nom, 0), c1 = Car(nom, 1);
    auto pla = [](char c) { return c != '.' && EsCaracterValidPatroFitxer(c); };
    // The forms joined as they stand: two plain characters, "a", "a.b", "a\b", ".x" and ".\x". The
    // last comes here when resol_punts is false, since otherwise the pairs were stripped above,
    // except for a bare ".\".
    bool ordinari = (pla(c0) && pla(c1)) || (c0 == '.' && EsSep(c1)) ||
                    (pla(c0) && (EsSep(c1) || c1 == '.' || c1 == '\0')) || (c0 == '.' && pla(c1));
    if (ordinari)
        return UneixDirectoriNom(directori, nom, nom);
    // One leading separator starts from the directory's root: "C:\a" with "\b" gives "C:\b", and
    // "\\s\r\d" with "\b" gives "\\s\r\b".
    if (EsSep(c0) && !EsSep(c1)) {
        if (directori.size() >= 2 && directori[1] == ':')
            return PosaSiCap(directori.substr(0, 2) + nom, nom);
        std::string unc = DonaArrelUNC(directori);
        if (!unc.empty())
            return PosaSiCap(unc + nom, nom);
        return true;
    }
    // "X:\..." and "\\..." already carry their root, so the directory plays no part.
    if ((c1 == ':' && EsSep(Car(nom, 2))) || (EsSep(c0) && EsSep(c1)))
        return true;
    // "X:name" is relative to a drive, so the directory can complete it only when it is on that
    // drive: "C:\a" with "C:b" gives "C:\a\b". The two letters are compared exactly, and on a
    // mismatch the name stays.
    if (c1 == ':' && nom.size() >= 3) {
        if (directori.size() >= 2 && directori[1] == ':' && directori[0] == c0)
            return UneixDirectoriNom(directori, std::string_view(nom).substr(2), nom);
        return true;
    }
    if (c0 == '.' && c1 == '.') {
        if (resol_punts)
            return UneixAmbNivells(directori, nom);
        return UneixDirectoriNom(directori, nom, nom);
    }
    MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, nom.c_str()));
    return false;
}

}  // namespace

bool AfegeixAdrecaANom(std::string_view directori, std::string& nom, bool resol_punts)
{
    if (DonaLongitudPrefixURL(nom, true) != 0)
        return true;
    return UneixNomFitxer(directori, nom, resol_punts);
}

bool AfegeixAdrecaANomFitxer(std::string_view directori, std::string& nom, bool resol_punts)
{
    if (DonaLongitudPrefixURL(nom, false) != 0)
        return true;
    return UneixNomFitxer(directori, nom, resol_punts);
}

// The result of the join is not reported: after a failure the name comes back as the join left it.
std::string UneixAdrecaINom(std::string_view directori, std::string nom)
{
    AfegeixAdrecaANom(directori, nom, true);
    return nom;
}

// Gives "" when no absolute path can be made. Only names joined to the current folder have their
// leading dots resolved; a path that already begins with "X:\" or "\\" is returned with any ".."
// inside it.
std::string DonaCamiAbsolut(std::string_view nom)
{
    std::string r;
    if (nom.empty()) {
        r = DirectoriActual();
    } else if (nom.size() >= 2 && EsSep(nom[0]) && EsSep(nom[1])) {
        if (nom.size() == 2)
            return {};
        r = nom;
    } else if (EsSep(nom[0])) {
        // "\name" hangs from the root of the current folder, be it a drive or a share.
        std::string arrel = DonaArrelCami(DirectoriActual());
        if (arrel.empty())
            return {};
        r = arrel + std::string(nom);
    } else if (nom.size() >= 2 && nom[1] == ':') {
        char lletra = nom[0];
        if (!((lletra >= 'a' && lletra <= 'z') || (lletra >= 'A' && lletra <= 'Z')))
            return {};
        if (nom.size() == 2) {
            r = DirectoriActualUnitat(lletra);
        } else if (EsSep(nom[2])) {
            r = nom;
        } else {
            r = DirectoriActualUnitat(lletra);
            if (r.empty())
                return {};
            // The drive's folder may be its root, which already ends in a separator.
            if (!EsSep(r.back()))
                r += DonaSeparadorCami(nom);
            r += nom.substr(2);
        }
    } else {
        // Only a URL scheme makes an address: "www.txt" and "icon@2x.png"
        // are files of the current folder.
        if (DonaLongitudPrefixURL(nom, false) > 0)
            return std::string(nom);
        r = nom;
        std::string actual = DirectoriActual();
        if (actual.empty() || !UneixNomFitxer(actual, r, true))
            return {};
    }
    if (r.size() > MAX_CAMI || !EsCamiAbsolut(r))
        return {};
    return r;
}




// Rewrites the path as seen from the base directory. An empty path becomes the base, and a path
// under another root becomes absolute, since no climb leads there. On false the path is unchanged.
bool DonaCamiRelatiu(std::string_view directori_base, std::string& cami)
{
    if (cami.empty()) {
        cami = directori_base;
        return true;
    }
    std::string base = DonaCamiAbsolut(directori_base);
    std::string absolut = DonaCamiAbsolut(cami);
    if (base.empty() || absolut.empty())
        return false;
    const std::string arrel = DonaArrelCami(absolut);
    if (arrel.empty() || !IgualsSenseMajuscules(DonaArrelCami(base), arrel)) {
        cami = std::move(absolut);
        return true;
    }
    // With a separator after its last element, the base matches by whole elements, and a path
    // equal to it ends just before a separator.
    AfegeixSeparadorFinal(base);
    auto iguals = [](char a, char b) {
        if (EsSep(a) && EsSep(b))
            return true;
        return ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(a)) ==
               ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(b));
    };
    size_t i = arrel.size();
    // The comparison can stop in the middle of an element, so the cut goes back to the last shared
    // separator: with "C:\ab\" and "C:\ac\x" the shared 'a' is given back, leaving "ab\" to climb
    // and "ac\x" to descend.
    size_t darrer_comu = std::string::npos;
    while (i < base.size() && i < absolut.size() && iguals(base[i], absolut[i])) {
        if (EsSep(base[i]))
            darrer_comu = i;
        ++i;
    }
    std::string_view resta_base, resta_cami;
    // The path ended at an element's border of the base, so it is the base or a folder above it:
    // "C:\a" against "C:\a\b\" leaves only "b\" to climb and nothing to descend.
    if (i == absolut.size() && i < base.size() && EsSep(base[i])) {
        resta_base = std::string_view(base).substr(i + 1);
    } else {
        size_t p = darrer_comu == std::string::npos ? arrel.size() : darrer_comu + 1;
        resta_base = std::string_view(base).substr(p);
        resta_cami = std::string_view(absolut).substr(p);
    }
    std::string r = FormaCamiAmunt(resta_base);
    r += resta_cami;
    // Every separator at the end, so that a result made relative again is the same.
    while (!r.empty() && EsSep(r.back()))
        r.pop_back();
    // Nothing to climb or descend: the path is the base itself.
    if (r.empty())
        r = ".";
    return PosaSiCap(std::move(r), cami);
}

// A name without a drive is returned as it is, with true. On false nom_universal is empty; as it
// is cleared first, cami must not be a view of it.
bool DonaNomUniversalCami(std::string_view cami, std::string& nom_universal)
{
    nom_universal.clear();
    if (cami.size() < 2 || cami[1] != ':') {
        nom_universal = cami;
        return true;
    }
    // A drive stands for a share when its folder lies among the shares.
    std::string absolut = DonaCamiAbsolut(cami);
    if (absolut.empty())
        return false;
    const std::string carpeta = DonaCarpetaRealUnitat(absolut[0]);
    // The '/' at the end keeps a folder whose name merely begins like the shares' folder from
    // matching. When there is no shares' folder only "/" is left, which the size test refuses.
    const std::string comparticions = DonaCarpetaRealUNC() + "/";
    if (comparticions.size() < 2 || carpeta.compare(0, comparticions.size(), comparticions) != 0)
        return false;
    // What follows the shares' folder is the server and the share: "srv/docs" becomes
    // "\\srv\docs". A drive on the shares' folder or on a server alone has no share root and is
    // refused below.
    std::string universal = "\\\\" + Utf8ACp1252(carpeta.substr(comparticions.size()));
    PosaBarresInvertides(universal);
    if (DonaArrelUNC(universal).empty())
        return false;
    std::string resta = absolut.substr(2);
    if (!resta.empty() && !EsSep(resta[0]))
        universal += '\\';
    universal += resta;
    TreuSeparadorFinal(universal);
    if (universal.size() > MAX_CAMI)
        return false;
    nom_universal = std::move(universal);
    return true;
}

// Returns the name, or "" on failure. Unless NOM_UNIC_SENSE_CREAR is set, the empty file exists on
// return and the caller must write it or delete it. n is the number of random characters and
// counts only with NOM_UNIC_ALEATORI; numbered names have four digits.
std::string CreaNomFitxerUnicEx(std::string_view directori, std::string_view nom,
                                std::string_view extensio, int n, unsigned flags)
{
    std::string base;
    std::string extensio_nom;
    std::string cua;
    if (!extensio.empty()) {
        base = nom;
        // An extension already on the name is taken off before the number goes in: "a.txt" with
        // ".txt" gives "a0000.txt". A given extension is added as it stands, with no dot supplied.
        if (nom.size() >= extensio.size() &&
            IgualsSenseMajuscules(nom.substr(nom.size() - extensio.size()), extensio))
            base.resize(nom.size() - extensio.size());
        cua = extensio;
    } else {
        base = TreuExtensio(nom);
        extensio_nom = DonaExtensio(nom);
        if (!extensio_nom.empty())
            cua = "." + extensio_nom;
    }
    std::string cap(directori);
    if (!cap.empty() && !EsSep(cap.back()))
        cap += DonaSeparadorCami(directori);
    cap += base;

    // Each candidate is made as it is tried, so a name handed out is never
    // handed to anyone else; an error other than "exists" ends the search.
    auto pren = [flags](const std::string& candidat) {
        if (flags & NOM_UNIC_SENSE_CREAR)
            return ComprovaAccesFitxer(candidat, 0) == 0 ? 1 : 0;
        return CreaFitxerExclusiu(candidat);
    };
    if (flags & NOM_UNIC_ALEATORI) {
        // The candidates have one length, so a single check before the loop is enough.
        if (n < 0 || cap.size() + static_cast<size_t>(n) + cua.size() > MAX_CAMI)
            return {};
        for (int intent = 0; intent < MAX_INTENTS_ALEATORIS; ++intent) {
            std::string candidat = cap + DonaTextAleatori(static_cast<size_t>(n)) + cua;
            int r = pren(candidat);
            if (r == 0)
                return candidat;
            if (r < 0)
                return {};
        }
        return {};
    }
    if (cap.size() + 4 + cua.size() > MAX_CAMI)
        return {};
    ComptadorNomUnic& comptador = TriaComptador(base, extensio.empty() ? extensio_nom : extensio);
    if (comptador.comptador > REINICI_COMPTADOR)
        comptador.comptador = 0;
    while (comptador.comptador <= MAX_COMPTADOR) {
        std::string candidat = cap + FormataCadena("%0*hd", 4, comptador.comptador) + cua;
        // Moves on before the attempt, so a number is used up whatever comes of it and the next
        // call does not try it again. After 9999 the counter stands at 10000, the search fails,
        // and the next call starts from 0.
        ++comptador.comptador;
        int r = pren(candidat);
        if (r == 0)
            return candidat;
        if (r < 0)
            return {};
    }
    return {};
}

std::string CreaNomFitxerUnic(std::string_view directori, std::string_view nom)
{
    return CreaNomFitxerUnicEx(directori, nom, {}, 4, 0);
}

std::string DonaDirectoriTemporalAmbAvis()
{
    std::string d = DonaDirectoriTemporalSistema();
    if (d.empty())
        MostraMissatgeError(FormataStb(msg::Cas_no_previst_s, "TempPath error"));
    return d;
}

// An empty prefix becomes "TMP". The name part ".txt" gives "TMP0000.txt" on a fresh counter,
// while "abc" gives "TMPabc0000". Failures over the folder show a message; running out of names
// gives only "".
std::string CreaNomFitxerTemporalEx(std::string_view prefix, std::string_view part_nom, int n,
                                    unsigned flags)
{
    std::string directori = DonaDirectoriTemporalAmbAvis();
    if (directori.empty())
        return {};
    if (ComprovaAccesFitxer(directori, 2) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s, directori.c_str()));
        return {};
    }
    TreuSeparadorFinal(directori);
    std::string nom(prefix.empty() ? std::string_view("TMP") : prefix);
    nom += part_nom;
    // A name part that begins with a dot is the extension, whatever its length.
    std::string_view extensio = !part_nom.empty() && part_nom[0] == '.' ? part_nom : std::string_view();
    return CreaNomFitxerUnicEx(directori, nom, extensio, n, flags);
}

// The extension must begin with a dot to be taken as one; otherwise it goes into the name before
// the number.
std::string CreaNomFitxerTemporal(std::string_view prefix, std::string_view extensio)
{
    return CreaNomFitxerTemporalEx(prefix, extensio, 4, 0);
}

// Makes a file to stand beside another, in three attempts. For "C:\d\informe.doc" and "bak" they
// are "C:\d\informe.bak", then "C:\d\info0000.bak" or a later number, then the same kind of name
// in the temporary folder. The message comes only when all three fail.
std::string CreaNomFitxerCompany(std::string_view cami, std::string_view extensio,
                                 std::string_view segona_extensio)
{
    std::string amb_segona(cami);
    CanviaExtensio(amb_segona, segona_extensio);
    std::string amb_primera(cami);
    CanviaExtensio(amb_primera, extensio);
    // The plain name is given up when a file with the second extension exists, even if the first
    // extension is free.
    if (ComprovaAccesFitxer(amb_segona, 0) != 0 && amb_primera.size() <= MAX_CAMI &&
        CreaFitxerExclusiu(amb_primera) == 0)
        return amb_primera;

    std::string prefix = TreuExtensio(DonaNomSenseAdreca(cami)).substr(0, 4);
    std::string punt_extensio(extensio);
    if (punt_extensio.find('.') == std::string::npos)
        punt_extensio.insert(punt_extensio.begin(), '.');
    std::string nom = CreaNomFitxerUnic(DonaAdreca(cami), prefix + punt_extensio);
    if (!nom.empty())
        return nom;
    nom = CreaNomFitxerTemporal(prefix, punt_extensio);
    if (nom.empty()) {
        // The four '?' stand for the digits in the name shown to the user.
        std::string patro = FormataCadena("%s????%s", prefix.c_str(), punt_extensio.c_str());
        MostraMissatgeError(FormataStb(msg::No_puc_crear_fitxer_temporal_s, patro.c_str()));
    }
    return nom;
}

// True only for a file directly in the temporary folder, not in a folder below it. Both sides get
// a separator at the end so that they are compared in the same form.
bool EsAlDirectoriTemporal(std::string_view cami)
{
    std::string temporal = DonaDirectoriTemporalSistema();
    if (temporal.empty())
        return false;
    std::string directori = DonaAdreca(cami);
    AfegeixSeparadorFinal(directori);
    AfegeixSeparadorFinal(temporal);
    return EsElMateixFitxer(directori, temporal) == 1;
}

// 0 when the first name is the same file as one of the others, 1 when only the second and third
// are, -1 when none match. A comparison that gives anything but 1 counts as different.
int TrobaFitxersIguals(std::string_view nom1, std::string_view nom2, std::string_view nom3)
{
    if (EsElMateixFitxer(nom1, nom2) == 1 || EsElMateixFitxer(nom1, nom3) == 1)
        return 0;
    return EsElMateixFitxer(nom2, nom3) == 1 ? 1 : -1;
}

// Blanks at the ends are removed even when no quotes are added. A text that then begins with a
// quote is left so, to avoid quoting twice; only a space inside calls for quotes, not a tab.
void PosaEntreCometesSiTeEspais(std::string& text)
{
    TreuBlancsExtrems(text);
    if (!text.empty() && text[0] == '"')
        return;
    if (text.find(' ') != std::string::npos)
        text = '"' + text + '"';
}

void PosaEntreCometesAmpliant(std::string& text) { PosaEntreCometesSiTeEspais(text); }

void TreuTotesLesCometes(std::string& text) { std::erase(text, '"'); }

// Spaces at the ends do not count, as they are trimmed first, on a copy.
bool TeEspais(std::string_view text)
{
    std::string retallat(text);
    return TreuBlancsExtrems(retallat).find(' ') != std::string::npos;
}

void AbreujaCami(std::string& cami, size_t n)
{
    if (cami.size() <= n)
        return;
    const char separador = DonaSeparadorCami(cami);
    const std::string nom = DonaNomSenseAdreca(cami);
    const size_t inici_nom = cami.size() - nom.size();
    std::string cua = inici_nom == 2 && cami[1] == ':' ? nom : separador + nom;
    // No room for a head, so the last n characters of mark and name remain: n 8 turns
    // "[...]\f.txt" into ".]\f.txt". The test also guarantees that tot has at least n characters.
    if (cua.size() + MARCA_ABREUJAT.size() >= n) {
        std::string tot = std::string(MARCA_ABREUJAT) + cua;
        cami = tot.substr(tot.size() - n);
        return;
    }
    std::string cap;
    if (cami.size() >= 2 && cami[1] == ':') {
        cap = cami.substr(0, cami.size() >= 3 && EsSep(cami[2]) ? 3 : 2);
    } else {
        std::string unc = DonaArrelUNC(cami);
        if (!unc.empty())
            cap = unc + separador;
    }
    if (cap.size() + MARCA_ABREUJAT.size() + cua.size() > n) {
        // Does not go below zero, because the test above left mark and tail shorter than n.
        cap.resize(n - MARCA_ABREUJAT.size() - cua.size());
        cami = cap + std::string(MARCA_ABREUJAT) + cua;
        return;
    }
    // Whole directories from the end join the tail while they fit; the first
    // one after the head always stays hidden.
    size_t inici = std::min(cap.size(), inici_nom);
    while (inici < inici_nom && EsSep(cami[inici]))
        ++inici;
    size_t fi = inici_nom > inici ? inici_nom - 1 : inici;
    size_t total = cap.size() + MARCA_ABREUJAT.size() + cua.size();
    while (fi > inici) {
        size_t s = cami.find_last_of("\\/", fi - 1);
        if (s == std::string::npos || s < inici)
            break;
        size_t mida = fi - s;
        if (total + mida > n)
            break;
        // Each piece begins with its own separator, so it fits in front of the tail as it is.
        cua.insert(0, cami, s, mida);
        total += mida;
        fi = s;
    }
    cami = cap + std::string(MARCA_ABREUJAT) + cua;
}

bool EsNomLlargFitxer(std::string_view cami)
{
    std::string en_disc = NomEnDisc(cami);
    return !en_disc.empty() && IgualsSenseMajuscules(en_disc, DonaNomSenseAdreca(cami));
}

// Finds out by trial: it makes a file with a nine-character name and checks that it exists under
// that name and not cut to eight. Files with either name are deleted before and after. A folder
// where the file cannot be made gives false, as does one that does not exist, the latter with a
// message.
bool AdmetNomsLlargs(std::string_view directori_donat)
{
    std::string directori(directori_donat);
    if (EsCadenaEnBlanc(directori))
        directori = DirectoriActual();
    EstatFitxerPlataforma estat_directori;
    if (DonaEstatFitxer(directori, estat_directori) != 0 || !estat_directori.es_directori) {
        MostraMissatgeError(
            FormataCadena("%s: %s", stb(0, msg::Directori_no_valid).c_str(), directori.c_str()));
        return false;
    }
    AfegeixSeparadorFinal(directori);
    const std::string curt = directori + "$%%$$%%$";
    const std::string llarg = directori + "$%%$$%%$$";
    EsborraFitxer(curt);
    EsborraFitxer(llarg);
    if (FILE* f = ObreFitxer(llarg, "w"))
        std::fclose(f);
    bool admet = ComprovaAccesFitxer(llarg, 0) == 0 && ComprovaAccesFitxer(curt, 0) != 0;
    EsborraFitxer(curt);
    EsborraFitxer(llarg);
    return admet;
}

// Works only on an existing path that has a '~' and is no root; others are left alone. From the
// last element towards the root, each is replaced by the name its folder holds. At the first one
// not found the walk stops and the part before it stays as given.
void DonaNomLlargCami(std::string& cami)
{
    if (cami.empty() || cami.find('~') == std::string::npos || EsArrelCami(cami) != 0 ||
        ComprovaAccesFitxer(cami, 0) != 0)
        return;
    const char separador = DonaSeparadorCami(cami);
    std::string prefix = cami;
    std::string resolt;
    while (!prefix.empty() && !EsSep(prefix.back()) && prefix.back() != ':') {
        std::string nom = DonaNomSenseAdreca(prefix);
        if (nom == ".")
            break;
        std::string en_disc = NomEnDisc(prefix);
        if (en_disc.empty())
            break;
        resolt = resolt.empty() ? en_disc : en_disc + separador + resolt;
        prefix = DonaAdreca(prefix);
    }
    if (!prefix.empty() && !EsSep(prefix.back()) && !resolt.empty())
        prefix += separador;
    cami = prefix + resolt;
}

// Each element must have at most 8 characters, or 8, a single dot and 3, with no space: "PROGRA~1"
// passes and "a.html" does not. A share's root is left out of the test.
bool EsNomFormat83(std::string_view cami)
{
    cami.remove_prefix(DonaArrelUNC(cami).size());
    size_t i = 0;
    // Goes on at the very end of the text too, where a path ending in a separator yields an empty
    // element, which passes.
    while (i <= cami.size()) {
        size_t f = cami.find_first_of("\\/:", i);
        if (f == std::string_view::npos)
            f = cami.size();
        std::string_view element = cami.substr(i, f - i);
        if (element != "." && element != "..") {
            if (element.find(' ') != std::string_view::npos)
                return false;
            size_t punt = element.find('.');
            if (punt == std::string_view::npos) {
                if (element.size() > 8)
                    return false;
            } else if (punt > 8 || element.size() - punt - 1 > 3 ||
                       element.find('.', punt + 1) != std::string_view::npos) {
                return false;
            }
        }
        i = f + 1;
    }
    return true;
}

// Forgets the counters, so numbering starts again at 0000; names still in use on disk are passed
// over as they are tried.
void ReiniciaCami() { Estat() = EstatCami{}; }
