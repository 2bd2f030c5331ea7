/*
 * Writes and reads two kinds of shortcut file: binary Shell Links and the text form of Internet
 * shortcuts. Setters check one value and leave the object alone when they refuse it; the save
 * functions check the whole object again, build the file in memory and hand it over in one piece.
 * The load functions read a size-limited file into a local object and move it to the caller at the
 * very end, so a failed load leaves the caller's object as it was. Public functions return 0 or
 * -1, and no state is kept between calls.
 */
#include "plataforma/enllacos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/cadenes.h"
#include "base/cp1252.h"
#include "base/majuscules.h"
#include "base/ordre_bytes.h"
#include "base/temps_fitxer.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

// --- Shell Link binary format ------------------------------------------------

constexpr uint32_t MIDA_CAPCALERA = 0x4C;
// Adds up the header fields in the order DesaEnllac writes them: 76 bytes, or 0x4C. Adding or
// resizing a field there must be matched here.
static_assert(4 + 16 + 4 + 4 + 3 * 8 + 4 + 4 + 4 + 2 + 2 + 4 + 4 == MIDA_CAPCALERA);
// CLSID 00021401-0000-0000-C000-000000000046 as stored.
constexpr unsigned char CLSID_ENLLAC[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags.
constexpr uint32_t TE_LLISTA_ELEMENTS = 0x01;
// The flags tell a reader which blocks follow the header, since an absent block leaves no trace. A
// wrong flag would shift everything after it.
constexpr uint32_t TE_INFORMACIO = 0x02;
constexpr uint32_t TE_NOM = 0x04;
constexpr uint32_t TE_CAMI_RELATIU = 0x08;
constexpr uint32_t TE_DIRECTORI_TREBALL = 0x10;
constexpr uint32_t TE_ARGUMENTS = 0x20;
constexpr uint32_t TE_ICONA = 0x40;
// Says that StringData holds two-byte units. Without it CarregaEnllac takes the strings as one
// byte per character.
constexpr uint32_t ES_UNICODE = 0x80;
// The LinkInfo block may still be present with this flag: it is stepped over by its size, but no
// target is taken from it.
constexpr uint32_t SENSE_INFORMACIO = 0x100;

// LinkInfo.
constexpr uint32_t MIDA_CAPCALERA_INFORMACIO = 0x1C;
// A header at least this long has two more offsets, to UTF-16 forms of the base path and the
// suffix. They are understood on reading; saving uses the shorter header.
constexpr uint32_t MIDA_CAPCALERA_INFORMACIO_UNICODE = 0x24;
constexpr uint32_t VOLUM_I_CAMI_LOCAL = 0x01;
constexpr uint32_t ENLLAC_XARXA = 0x02;
// Four 32-bit fields: block size, drive type, serial number and label offset.
constexpr uint32_t MIDA_CAPCALERA_VOLUM = 0x10;
constexpr uint32_t UNITAT_FIXA = 3;
// Five 32-bit fields; the share name is placed straight after them.
constexpr uint32_t MIDA_CAPCALERA_XARXA = 0x14;
constexpr uint32_t TIPUS_XARXA_VALID = 0x02;
constexpr uint32_t XARXA_LANMAN = 0x00020000;

// A link or Internet shortcut is a few kilobytes; anything far larger is no
// shortcut and is not read whole.
constexpr size_t MIDA_MAXIMA_FITXER = 4u << 20;

constexpr size_t MAX_CADENA_ENLLAC = 0xFFFF;  // a 16-bit character count

// A link keeps its target's times as file times; 0 for one it cannot hold.
uint64_t DataFitxer(std::time_t segons, long nanosegons) { return TempsFitxerDeSegons(segons, nanosegons).value_or(0); }

// Gives the units alone, low byte first, with neither count nor terminator; AfegeixCadena puts the
// count in front.
std::string AUtf16(const std::string& text)
{
    std::string b;
    for (char16_t c : ConverteixABSTR(text))
        AfegeixU16LE(b, c);
    return b;
}

// A counted string of StringData.
void AfegeixCadena(std::string& b, const std::string& text)
{
    // The count is the byte length of the text, so AUtf16 must yield exactly one unit for each
    // byte. The field has 16 bits, which is where MAX_CADENA_ENLLAC comes from.
    AfegeixU16LE(b, static_cast<uint16_t>(text.size()));
    b += AUtf16(text);
}

// An embedded NUL is refused because LinkInfo strings end at the first NUL, so the rest of the
// text would be lost. Empty text passes, and npos as maxim means no length limit.
bool TextValid(const std::string& text, size_t maxim)
{
    return text.size() <= maxim && text.find('\0') == std::string::npos;
}

bool MostraValida(int mostra)
{
    return mostra == MOSTRA_NORMAL || mostra == MOSTRA_MAXIMITZADA || mostra == MOSTRA_MINIMITZADA;
}

// The shell keeps only the three show commands; anything else reads as normal.
int MostraLlegida(long valor)
{
    return MostraValida(static_cast<int>(valor)) ? static_cast<int>(valor) : MOSTRA_NORMAL;
}

// Only the target must be present; the other texts may be empty and are then left out of the file.
bool EnllacValid(const EnllacShell& e)
{
    return !e.cami.empty() && TextValid(e.cami, MAX_CAMI_ENLLAC) && TextValid(e.arguments, MAX_CADENA_ENLLAC) &&
           TextValid(e.directori_treball, MAX_CAMI_ENLLAC) && TextValid(e.descripcio, MAX_CADENA_ENLLAC) &&
           TextValid(e.fitxer_icona, MAX_CAMI_ENLLAC) && MostraValida(e.mostra);
}

// Root (drive "C:" or share "\\server\share") and the components of a full
// name; false when it has neither root.
bool DivideixCami(const std::string& cami, std::string& arrel, std::vector<std::string>& parts)
{
    // For "C:\a\b" the root is "C:" and the parts are "a" and "b". The name must be a full one,
    // because the character at inici is taken to be a separator and skipped. The outputs may be
    // changed even when the result is false.
    parts.clear();
    size_t inici;
    if (cami.size() >= 2 && cami[1] == ':') {
        arrel = cami.substr(0, 2);
        inici = 2;
    } else if (cami.starts_with("\\\\")) {
        const size_t servidor = cami.find('\\', 2);
        // Refuses a missing server name, and a server with no share after it, such as "\\srv" or
        // "\\srv\".
        if (servidor == std::string::npos || servidor == 2 || servidor + 1 == cami.size())
            return false;
        inici = cami.find('\\', servidor + 1);
        if (inici == servidor + 1)
            return false;
        // In "\\srv\share\x" the separator after the server is at 5 and the next one at 11, so the
        // root is the first 11 characters. With nothing after the share, inici is npos, the root
        // is the whole name and the loop below does not run.
        arrel = cami.substr(0, inici);
    } else {
        return false;
    }
    while (inici < cami.size()) {
        const size_t fi = std::min(cami.find('\\', inici + 1), cami.size());
        // Doubled or trailing separators give no component, so parts holds no empty strings.
        if (fi > inici + 1)
            parts.push_back(cami.substr(inici + 1, fi - inici - 1));
        inici = fi;
    }
    return true;
}

// The target relative to the link's folder (".\name", "..\folder\name"),
// or "" when they lie on different drives or shares.
std::string CamiRelatiu(const std::string& nom_enllac, const std::string& cami)
{
    // Link "C:\a\b\l.lnk" and target "C:\a\c\t.exe" share the folder "a", so comu is 1: one "..\"
    // leaves "b" and the result is "..\c\t.exe". Names are compared in upper case, but the result
    // keeps the target's own spelling.
    std::string arrel_enllac, arrel_cami;
    std::vector<std::string> carpeta, desti;
    if (!DivideixCami(nom_enllac, arrel_enllac, carpeta) || !DivideixCami(cami, arrel_cami, desti) ||
        carpeta.empty() || desti.empty() || MajusculesNomFitxer(arrel_enllac) != MajusculesNomFitxer(arrel_cami))
        return {};
    // The last component is the link's own file name; what remains is its folder.
    carpeta.pop_back();
    size_t comu = 0;
    // The test on comu + 1 keeps the target's last component out of the common part, so the result
    // still ends in a name when a folder of the link is called the same.
    while (comu < carpeta.size() && comu + 1 < desti.size() &&
           MajusculesNomFitxer(carpeta[comu]) == MajusculesNomFitxer(desti[comu]))
        ++comu;
    // The prefix ".\" is for a target in the link's folder or below it; otherwise the path starts
    // with the steps up.
    std::string relatiu = comu == carpeta.size() ? ".\\" : "";
    for (size_t i = comu; i < carpeta.size(); ++i)
        relatiu += "..\\";
    for (size_t i = comu; i < desti.size(); ++i)
        relatiu += (i > comu ? "\\" : "") + desti[i];
    return relatiu;
}

// LinkInfo of a full target: a volume and local base path for a drive, a
// network share and path suffix for a UNC name; "" for neither.
std::string InformacioEnllac(const std::string& cami)
{
    // Builds the volume and base path, or the network block, as separate strings first, because
    // the header in front of them needs their lengths for its offsets.
    std::string arrel;
    std::vector<std::string> parts;
    if (!DivideixCami(cami, arrel, parts))
        return {};
    std::string volum, base, xarxa, sufix;
    uint32_t indicadors;
    if (arrel.size() == 2) {
        indicadors = VOLUM_I_CAMI_LOCAL;
        // The extra byte is the NUL of the empty label, which the label offset below places right
        // after the volume header.
        AfegeixU32LE(volum, MIDA_CAPCALERA_VOLUM + 1);
        AfegeixU32LE(volum, UNITAT_FIXA);
        AfegeixU32LE(volum, 0);  // serial number
        AfegeixU32LE(volum, MIDA_CAPCALERA_VOLUM);
        volum += '\0';  // empty label
        base = cami + '\0';
    } else {
        indicadors = ENLLAC_XARXA;
        // The size counts the name and its NUL: "\\srv\share" gives 20 + 11 + 1 = 32 bytes.
        AfegeixU32LE(xarxa, MIDA_CAPCALERA_XARXA + static_cast<uint32_t>(arrel.size()) + 1);
        AfegeixU32LE(xarxa, TIPUS_XARXA_VALID);
        AfegeixU32LE(xarxa, MIDA_CAPCALERA_XARXA);  // net name
        AfegeixU32LE(xarxa, 0);                     // no device
        AfegeixU32LE(xarxa, XARXA_LANMAN);
        xarxa += arrel + '\0';
        // The separator between share and suffix is dropped here; UneixSufix puts it back on
        // reading.
        sufix = cami.size() > arrel.size() ? cami.substr(arrel.size() + 1) : "";
    }
    // The suffix is present for drives too, as a lone NUL, so its offset points at a valid empty
    // string.
    sufix += '\0';
    const auto mida = [](const std::string& s) { return static_cast<uint32_t>(s.size()); };
    // The order here must match the concatenation at the end. For "C:\a.txt" the volume takes 17
    // bytes and the base 9, so the suffix is at 28 + 17 + 9 = 54 and the whole block is 55 bytes.
    const uint32_t posicio_sufix = MIDA_CAPCALERA_INFORMACIO + mida(volum) + mida(base) + mida(xarxa);
    std::string b;
    AfegeixU32LE(b, posicio_sufix + mida(sufix));
    AfegeixU32LE(b, MIDA_CAPCALERA_INFORMACIO);
    AfegeixU32LE(b, indicadors);
    // An offset of 0 marks an absent block. The volume and the network block exclude each other,
    // so whichever is present starts right after the header.
    AfegeixU32LE(b, volum.empty() ? 0 : MIDA_CAPCALERA_INFORMACIO);
    AfegeixU32LE(b, base.empty() ? 0 : MIDA_CAPCALERA_INFORMACIO + mida(volum));
    AfegeixU32LE(b, xarxa.empty() ? 0 : MIDA_CAPCALERA_INFORMACIO);
    AfegeixU32LE(b, posicio_sufix);
    return b + volum + base + xarxa + sufix;
}

// Through the one replacement routine: nothing is left behind on failure.
int DesaFitxerSegur(const std::string& nom, const std::string& dades) { return ReemplacaFitxer(nom, dades); }

// False for a file that cannot be opened, fails while being read or is over the limit; dades may
// then hold part of the contents.
bool LlegeixFitxer(const std::string& nom, std::string& dades)
{
    dades.clear();
    FILE* f = ObreFitxerPlataforma(nom, "rb");
    if (!f)
        return false;
    char bloc[4096];
    size_t n;
    bool bo = true;
    while (bo && (n = std::fread(bloc, 1, sizeof bloc, f)) > 0) {
        dades.append(bloc, n);
        // Tested after each block, so a huge file is given up at most 4096 bytes past the limit. A
        // file of exactly 4 MiB is accepted.
        bo = dades.size() <= MIDA_MAXIMA_FITXER;
    }
    // A read of 0 bytes ends the loop both at the end of the file and on an error; ferror tells
    // them apart.
    bo = bo && !std::ferror(f);
    std::fclose(f);
    return bo;
}

// A NUL-terminated string of single bytes, or of UTF-16 units, starting at
// inici and ending before fi.
bool LlegeixCadenaAcabada(const std::string& d, size_t inici, size_t fi, bool unicode, std::string& text)
{
    if (!unicode) {
        // When there is no NUL the search gives npos, which is past fi, so one comparison covers
        // both a missing terminator and one outside the block.
        const size_t nul = d.find('\0', inici);
        if (inici >= fi || nul >= fi)
            return false;
        text = d.substr(inici, nul - inici);
        return true;
    }
    std::u16string ample;
    // Reads whole units only, so an odd last byte before fi is ignored. The text is set once the
    // terminator is found and stays unchanged otherwise.
    for (size_t pos = inici; pos + 2 <= fi; pos += 2) {
        uint16_t c;
        LlegeixU16LE(d, pos, c);
        if (c == 0) {
            text = ConverteixDeCadenaAmpla(ample);
            return true;
        }
        ample += static_cast<char16_t>(c);
    }
    return false;
}

// A base path and its suffix as lnkinfo joins them: a separator between them
// unless the base ends with one, and none before a suffix with no base.
std::string UneixSufix(const std::string& base, const std::string& sufix)
{
    // "\\srv\share" and "x" give "\\srv\share\x", while "C:\" and "x" give "C:\x" with no second
    // separator.
    if (sufix.empty() || base.empty())
        return base + sufix;
    return base.ends_with('\\') ? base + sufix : base + "\\" + sufix;
}

// The target named by the LinkInfo block of mida bytes at inici ("" when it
// names none).
bool LlegeixInformacio(const std::string& d, size_t inici, uint32_t mida, std::string& cami)
{
    // The offsets in the block count from its own start, hence inici in each read. The caller has
    // already checked that mida bytes are there. The UTF-16 offsets begin at 0, which below means
    // that the single-byte strings are used.
    uint32_t capcalera, indicadors, volum, base, xarxa, sufix, base_u = 0, sufix_u = 0;
    if (mida < MIDA_CAPCALERA_INFORMACIO || !LlegeixU32LE(d, inici + 4, capcalera) ||
        capcalera < MIDA_CAPCALERA_INFORMACIO || capcalera > mida || !LlegeixU32LE(d, inici + 8, indicadors) ||
        !LlegeixU32LE(d, inici + 12, volum) || !LlegeixU32LE(d, inici + 16, base) ||
        !LlegeixU32LE(d, inici + 20, xarxa) || !LlegeixU32LE(d, inici + 24, sufix))
        return false;
    if (capcalera >= MIDA_CAPCALERA_INFORMACIO_UNICODE &&
        (!LlegeixU32LE(d, inici + 28, base_u) || !LlegeixU32LE(d, inici + 32, sufix_u)))
        return false;
    const size_t fi = inici + mida;
    std::string text_sufix;
    // An unreadable suffix is not an error by itself: it is treated as empty, whereas an
    // unreadable base path or share name rejects the block.
    const bool sufix_bo = sufix_u != 0 ? LlegeixCadenaAcabada(d, inici + sufix_u, fi, true, text_sufix)
                                       : LlegeixCadenaAcabada(d, inici + sufix, fi, false, text_sufix);
    // The local path wins when both flags are set. With neither, cami stays as it was and the
    // result is still true, which lets CarregaEnllac fall back to the relative path.
    if (indicadors & VOLUM_I_CAMI_LOCAL) {
        std::string text_base;
        const bool base_bo = base_u != 0 ? LlegeixCadenaAcabada(d, inici + base_u, fi, true, text_base)
                                         : LlegeixCadenaAcabada(d, inici + base, fi, false, text_base);
        if (!base_bo)
            return false;
        cami = UneixSufix(text_base, sufix_bo ? text_sufix : "");
    } else if (indicadors & ENLLAC_XARXA) {
        uint32_t mida_xarxa, nom_xarxa;
        // xarxa is compared with mida first, so mida - xarxa cannot wrap.
        if (xarxa >= mida || !LlegeixU32LE(d, inici + xarxa, mida_xarxa) || mida_xarxa < MIDA_CAPCALERA_XARXA ||
            mida_xarxa > mida - xarxa || !LlegeixU32LE(d, inici + xarxa + 8, nom_xarxa))
            return false;
        std::string text_xarxa;
        // The name offset counts from the network block, and the name must end inside that block,
        // not merely inside LinkInfo.
        if (!LlegeixCadenaAcabada(d, inici + xarxa + nom_xarxa, inici + xarxa + mida_xarxa, false, text_xarxa))
            return false;
        cami = UneixSufix(text_xarxa, sufix_bo ? text_sufix : "");
    }
    return true;
}

// The folder of a full name, with its trailing separator.
std::string CarpetaDe(const std::string& nom) { return nom.substr(0, nom.rfind('\\') + 1); }

// --- Internet shortcuts ------------------------------------------------------

constexpr const char* SECCIO_URL = "InternetShortcut";

bool TextINIValid(const std::string& text, size_t maxim)
{
    // A line break inside a value would start a new line of the file and could read back as
    // another key. The length 3 is given so that the NUL is part of the set.
    return text.size() <= maxim && text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool EnllacInternetValid(const EnllacInternet& e)
{
    return !e.url.empty() && TextINIValid(e.url, std::string::npos) &&
           TextINIValid(e.directori_treball, MAX_CAMI_ENLLAC) && TextINIValid(e.fitxer_icona, MAX_CAMI_ENLLAC) &&
           MostraValida(e.mostra);
}

long EnterINI(const std::string& text)
{
    // Text without leading digits gives 0, and reading stops at the first other character, so "7x"
    // is 7. Values outside 32 bits become 0, which keeps the callers' casts to int exact.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v < INT32_MIN || v > INT32_MAX ? 0 : v;
}

}  // namespace

int PosaCamiEnllac(EnllacShell& enllac, const std::string& cami)
{
    // No length limit yet: the limit applies to the completed name, which can differ in length
    // from the one given.
    if (!TextValid(cami, std::string::npos))
        return -1;
    std::string complet = DonaNomCompletPrograma(cami);
    if (complet.empty() || complet.size() > MAX_CAMI_ENLLAC)
        return -1;
    enllac.cami = std::move(complet);
    return 0;
}

int PosaArgumentsEnllac(EnllacShell& enllac, const std::string& arguments)
{
    if (!TextValid(arguments, MAX_CADENA_ENLLAC))
        return -1;
    enllac.arguments = arguments;
    return 0;
}

int PosaDirectoriTreballEnllac(EnllacShell& enllac, const std::string& directori)
{
    // Stored as given, without completing it to a full name as PosaCamiEnllac does for the target.
    if (!TextValid(directori, MAX_CAMI_ENLLAC))
        return -1;
    enllac.directori_treball = directori;
    return 0;
}

int PosaDescripcioEnllac(EnllacShell& enllac, const std::string& descripcio)
{
    if (!TextValid(descripcio, MAX_CADENA_ENLLAC))
        return -1;
    enllac.descripcio = descripcio;
    return 0;
}

int PosaIconaEnllac(EnllacShell& enllac, const std::string& fitxer, int index)
{
    // File and index change together or not at all. An empty file name is accepted and means that
    // no icon location is written.
    if (!TextValid(fitxer, MAX_CAMI_ENLLAC))
        return -1;
    enllac.fitxer_icona = fitxer;
    enllac.index_icona = index;
    return 0;
}

int PosaMostraEnllac(EnllacShell& enllac, int mostra)
{
    // Unknown commands are refused here, whereas loading turns them into the normal one through
    // MostraLlegida.
    if (!MostraValida(mostra))
        return -1;
    enllac.mostra = mostra;
    return 0;
}

int DesaEnllac(const EnllacShell& enllac, const std::string& fitxer)
{
    // The fields can be filled in without the setters, so everything is checked again before any
    // byte is built.
    if (!EnllacValid(enllac))
        return -1;
    // The target is completed again for the same reason, and the link's own name is needed in full
    // to work out the relative path.
    const std::string cami = DonaNomCompletPrograma(enllac.cami);
    const std::string nom_enllac = DonaNomCompletPrograma(fitxer);
    if (cami.empty() || cami.size() > MAX_CAMI_ENLLAC || nom_enllac.empty())
        return -1;
    // A target that the link information cannot name would be saved as a
    // link to nothing.
    const std::string informacio = InformacioEnllac(cami);
    if (informacio.empty())
        return -1;
    const std::string relatiu = CamiRelatiu(nom_enllac, cami);

    // These two flags are fixed: AfegeixCadena writes two-byte units, and a link without LinkInfo
    // has been refused above.
    uint32_t indicadors = ES_UNICODE | TE_INFORMACIO;
    if (!enllac.descripcio.empty())
        indicadors |= TE_NOM;
    // The relative path is empty when link and target are on different drives or shares; the link
    // then relies on LinkInfo alone.
    if (!relatiu.empty())
        indicadors |= TE_CAMI_RELATIU;
    if (!enllac.directori_treball.empty())
        indicadors |= TE_DIRECTORI_TREBALL;
    if (!enllac.arguments.empty())
        indicadors |= TE_ARGUMENTS;
    if (!enllac.fitxer_icona.empty())
        indicadors |= TE_ICONA;

    EstatFitxerPlataforma estat;
    // A target that does not exist can still be linked to: attributes, times and size come from a
    // fresh state instead of whatever the failed call left.
    const bool existeix = EstatFitxer(cami, estat) == 0;
    if (!existeix)
        estat = EstatFitxerPlataforma{};

    std::string b;
    AfegeixU32LE(b, MIDA_CAPCALERA);
    b.append(reinterpret_cast<const char*>(CLSID_ENLLAC), sizeof CLSID_ENLLAC);
    AfegeixU32LE(b, indicadors);
    AfegeixU32LE(b, estat.atributs);
    AfegeixU64LE(b, existeix ? DataFitxer(estat.creacio, estat.creacio_ns) : 0);
    AfegeixU64LE(b, existeix ? DataFitxer(estat.acces, estat.acces_ns) : 0);
    AfegeixU64LE(b, existeix ? DataFitxer(estat.modificacio, estat.modificacio_ns) : 0);
    AfegeixU32LE(b, static_cast<uint32_t>(estat.mida));  // the low 32 bits
    // A negative icon index goes through unsigned here and comes back through int32_t in
    // CarregaEnllac with its sign intact.
    AfegeixU32LE(b, static_cast<uint32_t>(enllac.index_icona));
    AfegeixU32LE(b, static_cast<uint32_t>(enllac.mostra));
    AfegeixU16LE(b, 0);  // hot key
    AfegeixU16LE(b, 0);  // reserved
    AfegeixU32LE(b, 0);
    AfegeixU32LE(b, 0);

    b += informacio;
    // The tests use the flags already written, so header and body cannot disagree. The strings
    // carry no tag, so their order must be the one CarregaEnllac walks through.
    if (indicadors & TE_NOM)
        AfegeixCadena(b, enllac.descripcio);
    if (indicadors & TE_CAMI_RELATIU)
        AfegeixCadena(b, relatiu);
    if (indicadors & TE_DIRECTORI_TREBALL)
        AfegeixCadena(b, enllac.directori_treball);
    if (indicadors & TE_ARGUMENTS)
        AfegeixCadena(b, enllac.arguments);
    if (indicadors & TE_ICONA)
        AfegeixCadena(b, enllac.fitxer_icona);
    AfegeixU32LE(b, 0);  // terminal block of ExtraData
    return DesaFitxerSegur(fitxer, b);
}

int CarregaEnllac(const std::string& fitxer, EnllacShell& enllac)
{
    std::string d;
    uint32_t capcalera, indicadors, icona, mostra;
    if (!LlegeixFitxer(fitxer, d) || !LlegeixU32LE(d, 0, capcalera) || capcalera != MIDA_CAPCALERA ||
        d.size() < MIDA_CAPCALERA || d.compare(4, sizeof CLSID_ENLLAC, reinterpret_cast<const char*>(CLSID_ENLLAC),
                                               sizeof CLSID_ENLLAC) != 0)
        return -1;
    // Flags follow the size and the CLSID, 4 + 16 = 20. Attributes, three times and the file size
    // lie between them and the icon index: 24 + 4 + 24 + 4 = 56. The full header is known to be
    // present, so these reads need no check.
    LlegeixU32LE(d, 20, indicadors);
    LlegeixU32LE(d, 56, icona);
    LlegeixU32LE(d, 60, mostra);
    EnllacShell e;
    e.index_icona = static_cast<int32_t>(icona);
    e.mostra = MostraLlegida(mostra);

    size_t pos = MIDA_CAPCALERA;
    if (indicadors & TE_LLISTA_ELEMENTS) {
        uint16_t mida;
        if (!LlegeixU16LE(d, pos, mida) || mida > d.size() - pos - 2)
            return -1;
        // The list's size leaves out its own two bytes, so they are added here, whereas the
        // LinkInfo size below includes its own field.
        pos += 2 + mida;
    }
    if (indicadors & TE_INFORMACIO) {
        uint32_t mida;
        // The subtraction cannot wrap, because the read before it succeeded only with four bytes
        // left at pos.
        if (!LlegeixU32LE(d, pos, mida) || mida > d.size() - pos)
            return -1;
        if (!(indicadors & SENSE_INFORMACIO) && !LlegeixInformacio(d, pos, mida, e.cami))
            return -1;
        pos += mida;
    }
    const bool unicode = indicadors & ES_UNICODE;
    std::string relatiu;
    // Walks the strings in file order, each into its own destination. The relative path goes to a
    // local, since it serves only as a fallback for the target.
    for (const auto& [indicador, desti] :
         {std::pair{TE_NOM, &e.descripcio}, std::pair{TE_CAMI_RELATIU, &relatiu},
          std::pair{TE_DIRECTORI_TREBALL, &e.directori_treball}, std::pair{TE_ARGUMENTS, &e.arguments},
          std::pair{TE_ICONA, &e.fitxer_icona}}) {
        if (!(indicadors & indicador))
            continue;
        uint16_t caracters;
        if (!LlegeixU16LE(d, pos, caracters))
            return -1;
        pos += 2;
        // The count is in characters: 5 of them take 10 bytes in the Unicode form and 5 in the
        // other.
        const size_t bytes = unicode ? 2u * caracters : caracters;
        if (bytes > d.size() - pos)
            return -1;
        if (unicode) {
            std::u16string ample;
            for (size_t i = 0; i < caracters; ++i) {
                uint16_t c;
                LlegeixU16LE(d, pos + 2 * i, c);
                ample += static_cast<char16_t>(c);
            }
            *desti = ConverteixDeCadenaAmpla(ample);
        } else {
            *desti = d.substr(pos, bytes);
        }
        pos += bytes;
    }
    // For a link in "C:\a\" with the relative path ".\t.exe", the joined name "C:\a\.\t.exe" is
    // completed. A link that names no target in either way still loads, with an empty cami that
    // EnllacValid would refuse on saving.
    if (e.cami.empty() && !relatiu.empty())
        e.cami = DonaNomCompletPrograma(CarpetaDe(DonaNomCompletPrograma(fitxer)) + relatiu);
    enllac = std::move(e);
    return 0;
}

int PosaUrlEnllacInternet(EnllacInternet& enllac, const std::string& url)
{
    // The address is the one value that may not be empty, and it has no length limit.
    if (url.empty() || !TextINIValid(url, std::string::npos))
        return -1;
    enllac.url = url;
    return 0;
}

int PosaDirectoriTreballEnllacInternet(EnllacInternet& enllac, const std::string& directori)
{
    // Checked with TextINIValid rather than TextValid, since here line breaks matter as well as
    // NUL.
    if (!TextINIValid(directori, MAX_CAMI_ENLLAC))
        return -1;
    enllac.directori_treball = directori;
    return 0;
}

int PosaIconaEnllacInternet(EnllacInternet& enllac, const std::string& fitxer, int index)
{
    if (!TextINIValid(fitxer, MAX_CAMI_ENLLAC))
        return -1;
    enllac.fitxer_icona = fitxer;
    enllac.index_icona = index;
    return 0;
}

int PosaMostraEnllacInternet(EnllacInternet& enllac, int mostra)
{
    if (!MostraValida(mostra))
        return -1;
    enllac.mostra = mostra;
    return 0;
}

int DesaEnllacInternet(const EnllacInternet& enllac, const std::string& fitxer)
{
    if (!EnllacInternetValid(enllac))
        return -1;
    std::string text = std::string("[") + SECCIO_URL + "]\r\nURL=" + enllac.url + "\r\n";
    // Optional keys are written only when they carry something, so a shortcut with just an address
    // is a section line and a URL line.
    if (!enllac.directori_treball.empty())
        text += "WorkingDirectory=" + enllac.directori_treball + "\r\n";
    if (enllac.mostra != MOSTRA_NORMAL)
        text += "ShowCommand=" + std::to_string(enllac.mostra) + "\r\n";
    if (!enllac.fitxer_icona.empty())
        text += "IconFile=" + enllac.fitxer_icona + "\r\n";
    // An index read without a file is kept too, so the shortcut reads back the same.
    if (!enllac.fitxer_icona.empty() || enllac.index_icona != 0)
        text += "IconIndex=" + std::to_string(enllac.index_icona) + "\r\n";
    return DesaFitxerSegur(fitxer, text);
}

int CarregaEnllacInternet(const std::string& fitxer, EnllacInternet& enllac)
{
    std::string text;
    if (!LlegeixFitxer(fitxer, text))
        return -1;
    // As the profile functions read: names without regard to case, blanks
    // around names and values dropped, the first of a repeated key wins.
    EnllacInternet e;
    // The flags record that a key was seen, not that it had a value, so an empty first value still
    // wins over a later one.
    bool dins = false, url = false, directori = false, mostra = false, icona = false, index = false;
    for (std::string linia : DivideixLiniesText(text)) {
        linia = Retalla(linia);
        // Any section line decides anew whether the following keys count, so keys of other
        // sections are ignored and a section opened a second time is read again. A line without
        // the closing bracket counts as another section.
        if (linia.starts_with('[')) {
            const size_t tanca = linia.find(']');
            dins = tanca != std::string::npos && IgualsNomsFitxer(linia.substr(1, tanca - 1), SECCIO_URL);
            continue;
        }
        // Splits at the first equals sign, so an address such as "a?b=c" keeps its own.
        const size_t igual = linia.find('=');
        if (!dins || igual == std::string::npos)
            continue;
        const std::string clau = Retalla(linia.substr(0, igual));
        const std::string valor = Retalla(linia.substr(igual + 1));
        // Matches and marks the key in one step. A repeated key gives false, fails the remaining
        // tests too and is dropped.
        const auto es = [&](const char* nom, bool& vist) {
            if (vist || !IgualsNomsFitxer(clau, nom))
                return false;
            vist = true;
            return true;
        };
        if (es("URL", url))
            e.url = valor;
        else if (es("WorkingDirectory", directori))
            e.directori_treball = valor;
        else if (es("ShowCommand", mostra))
            e.mostra = MostraLlegida(EnterINI(valor));
        else if (es("IconFile", icona))
            e.fitxer_icona = valor;
        else if (es("IconIndex", index))
            e.index_icona = static_cast<int>(EnterINI(valor));
    }
    // Without a non-empty address the file is no shortcut, whatever other keys it has.
    if (!url || e.url.empty())
        return -1;
    enllac = std::move(e);
    return 0;
}
