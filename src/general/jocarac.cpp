/*
 * Converts text byte by byte between ANSI 1252 and OEM 850, changes case and strips accents. The
 * rest of the program calls through two tables of function pointers, ConversorsJocCarac and
 * ConversorsMajuscules, which hold an identity function wherever both sides share a code page.
 * ActualitzaConversorsJocCarac sets the pointers that depend only on ProgramaEnOEM, and
 * PosaJocsCaracPerDefecte those for TXT and DBF files, which depend on it as well; after a change
 * of ProgramaEnOEM both have to run. ANSI to OEM goes through one shared table, rebuilt when the
 * list or the substitute changes.
 */
#include "general/jocarac.h"

#include <array>
#include <cstring>

#include "general/ini.h"
#include "general/stb.h"

// ANSI 1252 -> OEM 850 for 0x80-0xFF. From 0xA1 on, the CP850 code of the
// same character; below, look-alikes for the characters 850 lacks.
static constexpr unsigned char ANSI_A_OEM[128] = {
    0x80, 0x81, ',',  0x9F, ',',  '_',  0xFD, 0xFC,  // 0x80
    0x88, '%',  'S',  '<',  'O',  0x8D, 0x8E, 0x8F,  // 0x88
    0x90, '`',  '\'', '"',  '"',  0x95, '-',  '_',   // 0x90
    0x98, 0x99, 's',  '>',  'o',  0x9D, 0x9E, 'Y',   // 0x98
    ' ',  0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5,  // 0xA0
    0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,  // 0xA8
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA,  // 0xB0
    0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // 0xB8
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80,  // 0xC0
    0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,  // 0xC8
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E,  // 0xD0
    0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,  // 0xD8
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87,  // 0xE0
    0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // 0xE8
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6,  // 0xF0
    0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,  // 0xF8
};

// OEM 850 -> ANSI 1252 for 0x80-0xFF. Box drawing, shades and blocks become
// look-alikes; the no-break space becomes a plain blank.
static constexpr unsigned char OEM_A_ANSI[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7,  // 0x80
    0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 0x88
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,  // 0x90
    0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,  // 0x98
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA,  // 0xA0
    0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // 0xA8
    '_',  '_',  '_',  0xA6, 0xA6, 0xC1, 0xC2, 0xC0,  // 0xB0
    0xA9, 0xA6, 0xA6, '+',  '+',  0xA2, 0xA5, '+',   // 0xB8
    '+',  '-',  '-',  '+',  '-',  '+',  0xE3, 0xC3,  // 0xC0
    '+',  '+',  '-',  '-',  0xA6, '-',  '+',  0xA4,  // 0xC8
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 'i',  0xCD, 0xCE,  // 0xD0
    0xCF, '+',  '+',  '_',  '_',  0xA6, 0xCC, '_',   // 0xD8
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE,  // 0xE0
    0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,  // 0xE8
    0xAD, 0xB1, '_',  0xBE, 0xB6, 0xA7, 0xF7, 0xB8,  // 0xF0
    0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, '_',  ' ',   // 0xF8
};

// Substitution lists: ANSI codes that become the caller's substitute.
static constexpr unsigned char LLISTA_1[] = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
                                             0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x95,
                                             0x97, 0x98, 0x99, 0x9C, 0x9D, 0x9E, 0x9F};
// Added to LLISTA_1 when list 2 is asked for, so list 2 contains list 1.
static constexpr unsigned char LLISTA_2_MES[] = {0x8A, 0x8B, 0x9A, 0x9B, 0xA0, 0xD7, 0xF7};

// Case pairs, position by position; the first match counts.
// OEM 850: ÀÁÈÉÌÍÒÓÙÚÏÜÇÑ / àáèéìíòóùúïüçñ
static constexpr char MAJUSCULES_OEM[] = "\xB7\xB5\xD4\x90\xDE\xD6\xE3\xE0\xEB\xE9\xD8\x9A\x80\xA5";
// Each position pairs with the same one above: 0x85 at position 0 with 0xB7. Inserting a code in
// one string alone shifts every later pair.
static constexpr char MINUSCULES_OEM[] = "\x85\xA0\x8A\x82\x8D\xA1\x95\xA2\x97\xA3\x8B\x81\x87\xA4";
// 14 codes and the ending NUL. A string that lost or gained a code on one side only stops the
// build here.
static_assert(sizeof(MAJUSCULES_OEM) == 15 && sizeof(MINUSCULES_OEM) == 15);

// Accent folding: àéèíóòúçÀÉÈÍÓÒÚÇïüÏÜ·ñáÑÁäãâåëêìîöôõùûÄÃÂÅËÊÌÎÖÔÕÙÛÿýÝðÐ
static constexpr char AMB_ACCENT[] =
    "\xE0\xE9\xE8\xED\xF3\xF2\xFA\xE7\xC0\xC9\xC8\xCD\xD3\xD2\xDA\xC7\xEF\xFC\xCF\xDC\xB7\xF1\xE1\xD1\xC1"
    "\xE4\xE3\xE2\xE5\xEB\xEA\xEC\xEE\xF6\xF4\xF5\xF9\xFB\xC4\xC3\xC2\xC5\xCB\xCA\xCC\xCE\xD6\xD4\xD5\xD9"
    "\xDB\xFF\xFD\xDD\xF0\xD0";
// Same pairing by position: 0xE0 becomes 'a', and the middle dot 0xB7 becomes '.'.
static constexpr char SENSE_ACCENT[] = "aeeiooucAEEIOOUCiuIU.naNAaaaaeeiiooouuAAAAEEIIOOOUUyyYdD";
static_assert(sizeof(AMB_ACCENT) == 57 && sizeof(SENSE_ACCENT) == 57);

// The same character, superscript two, in each code page; ANSI_A_OEM also maps 0xB2 to 0xFD.
static const char QUADRAT_ANSI[] = "\xB2";
static const char QUADRAT_OEM[] = "\xFD";

// The ANSI->OEM table with one list's substitutions, kept for the next call.
// Keyed by the substitute as well as the list, so that a caller with another
// substitute never gets a table built for someone else's.
struct TaulaANSIaOEMEnCau {
    // Needed besides the two key fields: a first call with list 0 and a zero substitute would
    // match their initial values and get a table never filled.
    bool construida = false;
    int llista = 0;
    char substitut = 0;
    // Indexed by the ANSI code minus 0x80; lower codes are the same in both pages and never looked
    // up.
    std::array<unsigned char, 128> taula{};
};
static TaulaANSIaOEMEnCau TaulaEnCau;

// The state for a program and text files in ANSI and DBF files in OEM, in step with the flags
// below. The values are positional, so their order must follow the member order of the struct.
static constexpr ConversorsJocCaracT CONVERSORS_INICIALS = {
    NoConverteixCadena,         NoConverteixCadena,        ConverteixANSIaOEM,
    ConverteixOEMaANSISiCP850,  ConverteixANSIaOEMSiCP850, NoConverteixCadena,
    NoConverteixCaracter,       NoConverteixCadena,        ConverteixOEMaANSI,
    ConverteixANSIaOEM,         ConverteixCaracterANSIaOEM, NoConverteixCadena,
    NoConverteixCadena};
static constexpr ConversorsMajusculesT MAJUSCULES_INICIALS = {
    ConverteixCaracterAMajusculaANSI, ConverteixAMajusculesANSI, ConverteixCaracterAMinusculaANSI,
    ConverteixAMinusculesANSI};

// constinit sets the pointers before any code runs, so constructors of other global objects can
// already convert text.
constinit ConversorsJocCaracT ConversorsJocCarac = CONVERSORS_INICIALS;
constinit ConversorsMajusculesT ConversorsMajuscules = MAJUSCULES_INICIALS;
// Changing this flag alone converts nothing differently; the hooks keep their old functions until
// they are set again.
unsigned char ProgramaEnOEM = 0;
unsigned char FitxersTXTEnANSI = 1;
unsigned char FitxersDBFEnANSI = 0;
// Points at a static array, so it must not be freed, and it changes when the hooks are updated.
const char* SimbolQuadrat = QUADRAT_ANSI;
// Filled only when LlegeixJocsCaracPerDefecte finds the parameter file; without a value otherwise.
std::optional<std::string> CamiFitxerParametres;

// ---------------------------------------------------------------------------
// Helpers

static unsigned char Byte(int c) { return static_cast<unsigned char>(c); }

// Applies a byte function to every byte of a string.
template <typename F>
static std::string& TransformaCadena(std::string& text, F f)
{
    // Byte turns a possibly negative char into 0 to 255 before the function uses it as a table
    // index.
    for (char& c : text) c = static_cast<char>(f(Byte(c)));
    return text;
}

// Applies a byte function to n bytes, or up to the NUL with FINS_AL_NUL.
template <typename F>
static char* TransformaBuffer(char* buffer, size_t n, F f)
{
    if (!buffer) return buffer;
    // With an explicit n the loop does not stop at a NUL, so the buffer must really hold n bytes.
    if (n == FINS_AL_NUL) n = std::strlen(buffer);
    for (size_t i = 0; i < n; i++) buffer[i] = static_cast<char>(f(Byte(buffer[i])));
    return buffer;
}

// Position of c in a table of pairs, or -1.
static int Posicio(const char* llista, unsigned char c)
{
    const char* p = std::strchr(llista, static_cast<char>(c));
    // strchr also finds the ending NUL of the list, so a zero byte has to be excluded or it would
    // get the position after the last pair.
    return (c != 0 && p) ? static_cast<int>(p - llista) : -1;
}

// The reference leads into the shared table, so it holds only until a call with another list or
// substitute rebuilds the contents.
static const std::array<unsigned char, 128>& TaulaANSIaOEM(int llista, char substitut)
{
    TaulaANSIaOEMEnCau& cau = TaulaEnCau;
    if (cau.construida && cau.llista == llista && cau.substitut == substitut) return cau.taula;
    std::memcpy(cau.taula.data(), ANSI_A_OEM, sizeof ANSI_A_OEM);
    // Any other list number keeps the look-alikes of ANSI_A_OEM. For example 0x91 gives '`' with
    // list 0 but the substitute with list 1, and 0xD7 gives 0x9E with lists 0 and 1 but the
    // substitute with list 2.
    if (llista == 1 || llista == 2) {
        for (unsigned char c : LLISTA_1) cau.taula[c - 0x80] = static_cast<unsigned char>(substitut);
        if (llista == 2)
            for (unsigned char c : LLISTA_2_MES) cau.taula[c - 0x80] = static_cast<unsigned char>(substitut);
    }
    cau.construida = true;
    cau.llista = llista;
    cau.substitut = substitut;
    return cau.taula;
}

// ---------------------------------------------------------------------------
// Identity

std::string& NoConverteixCadena(std::string& text) { return text; }
// Takes the same parameters as the real buffer converters, so it can stand in for one and callers
// need no test.
char* NoConverteixBuffer(char* buffer, size_t) { return buffer; }
// Returns the int as it came, even a negative one, whereas the character converters reduce it to
// one byte first.
int NoConverteixCaracter(int c) { return c; }

// ---------------------------------------------------------------------------
// ANSI -> OEM

std::string& ConverteixCadenaANSIaOEMAmbSubstitut(std::string& text, int llista, char substitut)
{
    // Fetched once for the whole text, so the key is not compared again for each character.
    const auto& taula = TaulaANSIaOEM(llista, substitut);
    return TransformaCadena(text, [&](unsigned char c) { return c < 0x80 ? c : taula[c - 0x80]; });
}

char* ConverteixANSIaOEMAmbSubstitut(char* text, int llista, char substitut, size_t n)
{
    // Tested before the table is fetched, so a null text does not replace the table kept for the
    // last caller.
    if (!text) return text;
    const auto& taula = TaulaANSIaOEM(llista, substitut);
    return TransformaBuffer(text, n, [&](unsigned char c) { return c < 0x80 ? c : taula[c - 0x80]; });
}

// List 1 with '_' is the standard choice behind the hooks: 0x80 becomes '_', while 0x93, which is
// not in the list, still becomes a plain double quote.
std::string& ConverteixANSIaOEM(std::string& text) { return ConverteixCadenaANSIaOEMAmbSubstitut(text, 1, '_'); }

char* ConverteixANSIaOEMBuffer(char* buffer, size_t n) { return ConverteixANSIaOEMAmbSubstitut(buffer, 1, '_', n); }

int ConverteixCaracterANSIaOEMAmbSubstitut(int c, int llista, char substitut)
{
    unsigned char b = Byte(c);
    // Uses the same cached table as the string versions; alternating between two substitutes would
    // rebuild it on each call with a high code.
    return b < 0x80 ? b : TaulaANSIaOEM(llista, substitut)[b - 0x80];
}

int ConverteixCaracterANSIaOEM(int c) { return ConverteixCaracterANSIaOEMAmbSubstitut(c, 1, '_'); }

// Marks the table as not built, so the next conversion fills it again.
void AlliberaTaulaANSIaOEM() { TaulaEnCau = TaulaANSIaOEMEnCau{}; }

// ---------------------------------------------------------------------------
// OEM -> ANSI

int ConverteixCaracterOEMaANSI(int c)
{
    unsigned char b = Byte(c);
    // A char passed as -126 is byte 0x82, index 2, and gives 0xE9.
    return b < 0x80 ? b : OEM_A_ANSI[b - 0x80];
}

std::string& ConverteixOEMaANSI(std::string& text) { return TransformaCadena(text, ConverteixCaracterOEMaANSI); }

char* ConverteixOEMaANSIBuffer(char* buffer, size_t n)
{
    return TransformaBuffer(buffer, n, ConverteixCaracterOEMaANSI);
}

// ---------------------------------------------------------------------------
// Conditional on the code page

std::string& ConverteixANSIaOEMSiCP1252(std::string& text, int joc_carac)
{
    // Any value other than JOC_CARAC_ANSI leaves the text untouched. The three functions below
    // follow the same pattern and differ in direction and in the code they test.
    return joc_carac == JOC_CARAC_ANSI ? ConverteixANSIaOEM(text) : text;
}

std::string& ConverteixOEMaANSISiCP850(std::string& text, int joc_carac)
{
    return joc_carac == JOC_CARAC_OEM ? ConverteixOEMaANSI(text) : text;
}

std::string& ConverteixOEMaANSISiCP1252(std::string& text, int joc_carac)
{
    return joc_carac == JOC_CARAC_ANSI ? ConverteixOEMaANSI(text) : text;
}

std::string& ConverteixANSIaOEMSiCP850(std::string& text, int joc_carac)
{
    // Same test as ConverteixOEMaANSISiCP850 but the opposite direction, so the two serve for
    // reading and writing data marked as OEM.
    return joc_carac == JOC_CARAC_OEM ? ConverteixANSIaOEM(text) : text;
}

// ---------------------------------------------------------------------------
// DBF language-driver byte

int EsJocCaracDBF_ANSI(unsigned char codi)
{
    return codi == 0x03 || codi == 0x57 || codi == 0x58 || codi == 0x59;
}

int EsJocCaracDBF_OEM(unsigned char codi)
{
    static constexpr unsigned char OEM[] = {0x02, 0x0A, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x1A, 0x1D, 0x25, 0x37};
    for (unsigned char c : OEM)
        if (c == codi) return 1;
    return 0;
}

int DonaJocCaracDeCodiDBF(unsigned char codi, int defecte)
{
    // The two sets of codes share no value, so the order of the tests does not matter. A byte in
    // neither, such as 0, gives the caller's default.
    if (EsJocCaracDBF_ANSI(codi)) return JOC_CARAC_ANSI;
    if (EsJocCaracDBF_OEM(codi)) return JOC_CARAC_OEM;
    return defecte;
}

unsigned char DonaCodiDBFDeJocCarac(int joc_carac)
{
    // The bytes chosen here are recognised by DonaJocCaracDeCodiDBF, 0x14 as OEM and 0x58 as ANSI,
    // so a value written this way reads back the same.
    if (joc_carac == JOC_CARAC_OEM) return 0x14;
    if (joc_carac == JOC_CARAC_ANSI) return 0x58;
    // 0 is in neither set, so reading it back gives the default of the reader.
    return 0;
}

// ---------------------------------------------------------------------------
// Case

// The partner in `a` of c looked up in `de`, else the ASCII rule.
static int CanviaCas(int c, const char* de, const char* a, char ascii_de, int desplacament)
{
    unsigned char b = Byte(c);
    // The pairs come first, because the ASCII rule covers only 26 consecutive letters. Towards
    // uppercase, 0x85 is found at position 0 and gives 0xB7, while 'b' (98) is not found and 98 -
    // 32 gives 'B'. Anything else comes back unchanged.
    int i = Posicio(de, b);
    if (i >= 0) return Byte(a[i]);
    if (b >= ascii_de && b <= ascii_de + 25) return b + desplacament;
    return b;
}

int ConverteixCaracterAMajusculaOEM(int c) { return CanviaCas(c, MINUSCULES_OEM, MAJUSCULES_OEM, 'a', 'A' - 'a'); }
// The same two strings in swapped roles, so one table serves both directions.
int ConverteixCaracterAMinusculaOEM(int c) { return CanviaCas(c, MAJUSCULES_OEM, MINUSCULES_OEM, 'A', 'a' - 'A'); }

std::string& ConverteixAMajusculesOEM(std::string& text) { return TransformaCadena(text, ConverteixCaracterAMajusculaOEM); }
std::string& ConverteixAMinusculesOEM(std::string& text) { return TransformaCadena(text, ConverteixCaracterAMinusculaOEM); }

char* PosaMajusculaCaracterANSI(char* c)
{
    // Uses the ANSI rules whatever ProgramaEnOEM says, unlike the ConversorsMajuscules hooks. A
    // null pointer is returned as it is.
    if (c) *c = static_cast<char>(ConverteixCaracterAMajusculaANSI(Byte(*c)));
    return c;
}

char* PosaMinusculaCaracterANSI(char* c)
{
    if (c) *c = static_cast<char>(ConverteixCaracterAMinusculaANSI(Byte(*c)));
    return c;
}

// ---------------------------------------------------------------------------
// Accents

char TreuAccentCaracter(int c)
{
    unsigned char b = Byte(c);
    // Only blanks, '+', '-', digits and unaccented letters pass as they are; other punctuation,
    // and also tabs and line breaks, end as '_'.
    if (b == ' ' || b == '+' || b == '-' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
        (b >= 'a' && b <= 'z'))
        return static_cast<char>(b);
    int i = Posicio(AMB_ACCENT, b);
    // Running this twice can change the result: 0xB7 gives '.', but '.' itself is not in the
    // accepted set and gives '_'. The input must be ANSI.
    return i >= 0 ? SENSE_ACCENT[i] : '_';
}

std::string& TreuAccents(std::string& text) { return TransformaCadena(text, TreuAccentCaracter); }

// Accents go first, so the uppercase step sees only ASCII characters.
std::string& TreuAccentsIMajuscules(std::string& text) { return ConverteixAMajusculesANSI(TreuAccents(text)); }

// ---------------------------------------------------------------------------
// Hooks

void ActualitzaConversorsJocCarac()
{
    ConversorsJocCaracT& j = ConversorsJocCarac;
    // Run after changing ProgramaEnOEM. The TXT and DBF hooks are not touched here, so
    // PosaJocsCaracPerDefecte must run again for them to follow.
    if (!ProgramaEnOEM) {
        j.JocCaracProgramaAANSI = NoConverteixCadena;
        j.JocCaracCaracterProgramaAANSI = NoConverteixCaracter;
        j.JocCaracANSIAPrograma = NoConverteixCadena;
        j.JocCaracOEMAPrograma = ConverteixOEMaANSI;
        j.JocCaracProgramaAOEM = ConverteixANSIaOEM;
        j.JocCaracCaracterProgramaAOEM = ConverteixCaracterANSIaOEM;
        j.JocCaracSistemaAPrograma = NoConverteixCadena;
        j.JocCaracProgramaASistema = NoConverteixCadena;
        ConversorsMajuscules = MAJUSCULES_INICIALS;
        SimbolQuadrat = QUADRAT_ANSI;
    } else {
        // The mirror of the branch above: conversions from and to OEM become identities and those
        // with ANSI do the work. The system side is treated as ANSI in both branches.
        j.JocCaracProgramaAANSI = ConverteixOEMaANSI;
        j.JocCaracCaracterProgramaAANSI = ConverteixCaracterOEMaANSI;
        j.JocCaracANSIAPrograma = ConverteixANSIaOEM;
        j.JocCaracOEMAPrograma = NoConverteixCadena;
        j.JocCaracProgramaAOEM = NoConverteixCadena;
        j.JocCaracCaracterProgramaAOEM = NoConverteixCaracter;
        j.JocCaracSistemaAPrograma = ConverteixANSIaOEM;
        j.JocCaracProgramaASistema = ConverteixOEMaANSI;
        ConversorsMajuscules = {ConverteixCaracterAMajusculaOEM, ConverteixAMajusculesOEM,
                                ConverteixCaracterAMinusculaOEM, ConverteixAMinusculesOEM};
        SimbolQuadrat = QUADRAT_OEM;
    }
}

void PosaJocsCaracPerDefecte(const std::string& joc_txt, const std::string& joc_dbf)
{
    // Only the exact text "1252" means ANSI; anything else, an empty text included, counts as OEM
    // 850.
    FitxersTXTEnANSI = joc_txt == "1252";
    FitxersDBFEnANSI = joc_dbf == "1252";
    ConversorsJocCaracT& j = ConversorsJocCarac;
    if (!ProgramaEnOEM) {
        // A conversion is installed only where program and files differ. An ANSI program with OEM
        // text files writes through ConverteixANSIaOEM and reads through ConverteixOEMaANSI.
        j.JocCaracProgramaATXT = FitxersTXTEnANSI ? NoConverteixCadena : ConverteixANSIaOEM;
        j.JocCaracTXTAPrograma = FitxersTXTEnANSI ? NoConverteixCadena : ConverteixOEMaANSI;
        j.JocCaracProgramaADBF = FitxersDBFEnANSI ? NoConverteixCadena : ConverteixANSIaOEM;
    } else {
        // With the program in OEM the roles swap: ANSI text files now need converting and OEM ones
        // do not.
        j.JocCaracProgramaATXT = FitxersTXTEnANSI ? ConverteixOEMaANSI : NoConverteixCadena;
        j.JocCaracTXTAPrograma = FitxersTXTEnANSI ? ConverteixANSIaOEM : NoConverteixCadena;
        j.JocCaracProgramaADBF = FitxersDBFEnANSI ? ConverteixOEMaANSI : NoConverteixCadena;
    }
}

int LlegeixJocsCaracPerDefecte(const std::string& directori_programa, const char* directori_alternatiu)
{
    // Clears the path of an earlier call, so that not finding the file now leaves no stale one.
    AlliberaCamiParametres();
    // Used as they are when the parameter file is not found, and the same values are the defaults
    // of the reads below.
    std::string joc_txt = "1252", joc_dbf = "850";
    std::string cami = TrobaFitxerAuxiliar("Orvalis.par", directori_programa, directori_alternatiu);
    if (!cami.empty()) {
        CamiFitxerParametres = cami;
        joc_txt = LlegeixCadenaINI("Orvalis", "JocCaracTXTPerDefecte", "1252", 11, cami);
        joc_dbf = LlegeixCadenaINI("Orvalis", "JocCaracDBFPerDefecte", "850", 11, cami);
        // Other programs may read the parameter file next: leave nothing cached.
        EscriuCadenaINI(nullptr, nullptr, nullptr, cami);
    }
    // Runs with or without a parameter file, so the TXT and DBF hooks always match the current
    // ProgramaEnOEM afterwards. The result is 0 in both cases.
    PosaJocsCaracPerDefecte(joc_txt, joc_dbf);
    return 0;
}

void AlliberaCamiParametres() { CamiFitxerParametres.reset(); }

void ReiniciaConversorsJocCarac()
{
    // Puts back every pointer, including members that the two setup functions do not assign.
    // Pointers and flags are reset together because the initial hooks are right only for the
    // initial flags.
    ConversorsJocCarac = CONVERSORS_INICIALS;
    ConversorsMajuscules = MAJUSCULES_INICIALS;
    ProgramaEnOEM = 0;
    FitxersTXTEnANSI = 1;
    FitxersDBFEnANSI = 0;
    SimbolQuadrat = QUADRAT_ANSI;
    CamiFitxerParametres.reset();
    AlliberaTaulaANSIaOEM();
}
