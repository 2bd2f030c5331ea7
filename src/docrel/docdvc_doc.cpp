// Raster documentation files (".doc", IDRISI ".rdc") and their records.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "docrel/docdvc.h"
#include "base/majuscules.h"
#include "docrel/docdvc_intern.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "georef/idofic.h"
#include "dbf/tipusrst.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"

using namespace docdvc;

namespace {

const char* const MODUL_DOCDVC = "..\\..\\..\\include\\docrel\\docdvc";

// One data type as the files name it: its cell type code, its bytes per cell and the signed size,
// negative for run-length and compressed types. llegible is false for types whose name is known
// but whose documentation the reader refuses.
struct TipusDadaDoc {
    const char* nom;
    int8_t tipus;
    uint8_t mida;
    int16_t mida_amb_signe;
    bool llegible;
};

// The codes differ from row to row, so the search by name and the search by code each have one
// answer. "bit" has size 0 because a cell takes less than a byte; CalculaMidaFila works out its
// row size apart.
constexpr TipusDadaDoc TIPUS_DADA_DOC[] = {
    {"bit", 0, 0, 0, true},
    {"byte", 1, 1, 1, true},
    {"integer", 2, 2, 2, true},
    {"long", 3, 4, 4, true},
    {"real", 4, 4, 4, true},
    {"byte-RLE", -1, 1, -1, true},
    {"integer-RLE", -2, 2, -2, true},
    {"long-RLE", -3, 4, -4, true},
    {"real-RLE", -4, 4, -4, true},
    {"byte-JPEG", 11, 1, -1, false},
    {"byte-JPEG2000", 12, 1, -1, false},
    {"byte-MrSID", 13, 1, -1, false},
};

// The comparison is exact and counts case: "Byte" finds nothing. The pointer refers to the
// constant table and stays valid.
const TipusDadaDoc* CercaTipusDada(const std::string& nom)
{
    for (const TipusDadaDoc& t : TIPUS_DADA_DOC)
        if (nom == t.nom)
            return &t;
    return nullptr;
}

// A box that the silent mode does not hide and the log does not keep.
int QuadreDocumentacio(const std::string& text, const std::string& titol, unsigned tipus)
{
    AvisSonor(MB_ICONWARNING);
    return QuadreMissatge(DonaFinestraActiva(), text, titol, tipus | MB_ICONWARNING);
}

// Looks at the characters and not at their order: "-9999" and "1e5" pass, "none" fails at its
// first letter. An empty text passes, so callers test for blanks first.
bool EsTextNumeric(const std::string& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    return true;
}

// Rounds up to whole bytes: 10 columns take (10 + 7) / 8 = 2 bytes. The sum is made in 64 bits
// because adding 7 could overflow an int32_t.
int32_t MidaFilaBit(int32_t columnes)
{
    return static_cast<int32_t>((static_cast<int64_t>(columnes) + 7) / 8);
}

}  // namespace

namespace docdvc {

// The first word of a value, blanks and tabs before it skipped.
std::string PrimeraParaula(const std::string& valor)
{
    const size_t inici = valor.find_first_not_of(" \t");
    if (inici == std::string::npos)
        return {};
    const size_t fi = valor.find_first_of(" \t", inici);
    return valor.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici);
}

// errno is cleared first because strtoll sets it on overflow but does not reset it on success.
// Text after the digits is accepted, so "300 x" gives 300; a value that does not begin with a
// number fails.
bool LlegeixLong(const std::string& valor, long long& resultat)
{
    errno = 0;
    char* fi = nullptr;
    const char* inici = valor.c_str();
    resultat = std::strtoll(inici, &fi, 10);
    return fi != inici && errno != ERANGE;
}

// Text after the number is ignored here too, and resultat keeps its old content when there is no
// number.
bool LlegeixDouble(const std::string& valor, double& resultat)
{
    return std::sscanf(valor.c_str(), "%lf", &resultat) == 1;
}

std::string AmbNom(uint16_t missatge)
{
    return FormataCadena("%s (%s)", stb(0, missatge).c_str(), EstatDocDvc.FitxerDocumentacioEnLectura.c_str());
}

std::string CampNoLlegit(const char* camp)
{
    return FormataStb(msg::No_puc_llegir_camp_s, camp) + EntreParentesis();
}

// The four extent keys: one word each, completed to 16 significant digits.
bool LlegeixCoordenada(std::FILE* f, const char* clau, double& valor)
{
    std::string text;
    // Mode 1 makes the key reader give its own message, so one is added below just for a value
    // that is not a number.
    if (LlegeixClauDocumentacio(text, 512, f, clau, 1))
        return false;
    const std::string paraula = PrimeraParaula(text);
    if (paraula.empty() || !LlegeixDouble(CompletaDigitsSignificatius(paraula), valor)) {
        Avisa(CampNoLlegit(clau));
        return false;
    }
    return true;
}

// The rest of a documentation file after its last key: every line of 13 or
// more characters, each ended by LF, converted at the end.
bool LlegeixComentarisFitxerDoc(std::FILE* f, std::string& comentaris)
{
    std::string text, linia;
    while (LlegeixLiniaDocumentacio(f, linia)) {
        // 13 is the 12 key columns and the colon, so an empty "comment     :" line is kept while
        // blank and shorter lines are dropped.
        if (linia.size() < 13)
            continue;
        text += linia;
        text += '\n';
    }
    comentaris = DeTXT(std::move(text));
    return true;
}

// The end of a reader: a read error or a failing close refuses the record.
bool TancaLectura(Fitxer& f, const std::string& nom)
{
    // The error flag has to be read before the close, which ends the stream. release() gives up
    // ownership, so the destructor of f does not close the file a second time.
    const bool error = std::ferror(f.get()) != 0;
    const int tancat = std::fclose(f.release());
    if (error) {
        Avisa(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str()));
        return false;
    }
    if (tancat != 0) {
        Avisa(FormataStb(msg::Error_tancant_fitxer_s, nom.c_str()));
        return false;
    }
    return true;
}

// The comment part of a written file: the history pair, then the comments.
bool AfegeixComentarisEscrits(std::string& contingut, std::string& comentaris)
{
    // comentaris is the record's own text, so the history pair stays in the record after the
    // writing and not just in the file.
    if (AfegeixComentariComanda(comentaris))
        return false;
    if (!comentaris.empty()) {
        // The contents so far stop inside the last key line; this line end closes it before the
        // comments start.
        contingut += '\n';
        contingut += ATXT(comentaris);
        if (comentaris.back() != '\n')
            contingut += '\n';
    } else
        contingut += '\n';
    return true;
}

// Replaces the file by the contents; 0, or 3 (it did not exist) or 4 after
// message 40, the old file as it was.
int DesaFitxerDocumentacio(const std::string& fitxer, const std::string& contingut)
{
    // Asked before the replacement, since afterwards it could no longer be told whether the file
    // was there; it decides between results 3 and 4.
    const bool existia = ComprovaAccesFitxer(fitxer, 0) == 0;
    // The contents are built with plain LF and get their CR LF here, in one place, which also
    // covers line ends inside the comments.
    if (ReemplacaFitxer(fitxer, AmbSaltsCRLF(contingut)) != 0) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        return existia ? 4 : 3;
    }
    return 0;
}

std::string EscriuRealDoc(double valor)
{
    return FormataRealDigitsSignificatius(15, valor);
}

}  // namespace docdvc

// --- Reader ------------------------------------------------------------------

namespace {

// What the steps of a reading share; each step reads its keys in turn and
// gives false when the reading ends there, its message given.
struct LecturaDoc {
    // Borrowed: LlegeixDocumentacio_DOC owns the stream and the record, and both are released
    // there when a step gives false.
    std::FILE* fp;
    DocumentacioRaster& doc;
    const std::string& nom;
    bool idrisi;
};

// Returns false so that a step can give its message and end the reading in one statement.
bool Refusa(const std::string& text)
{
    Avisa(text);
    return false;
}

// ".doc" beside the name, or IDRISI's ".rdc"; none, after a message, for
// any other extension.
std::optional<std::string> DonaFitxerDocumentacio(const std::string& nom, bool& idrisi)
{
    const std::string extensio = MinusculesASCII(DonaExtensio(nom));
    if (extensio.empty() || extensio == "doc" || extensio == "img")
        return TreuExtensio(nom) + ".doc";
    if (extensio == "rdc" || extensio == "rst") {
        idrisi = true;
        return TreuExtensio(nom) + ".rdc";
    }
    MostraMissatgeError(stb(0, msg::Ext_incorrecta_No_puc_obrir) + EntreParentesis());
    return std::nullopt;
}

// IDRISI's "file format", the title and a data type this reader can read.
bool LlegeixTitolITipusDada(LecturaDoc& l)
{
    std::string valor;
    // The value of "file format" is read and dropped; the line just has to be there, since the
    // search for the title would stop at it.
    if (l.idrisi && LlegeixClauDocumentacio(valor, 512, l.fp, "file format", 1))
        return false;
    if (LlegeixClauDocumentacio(valor, MAX_FILE_TITLE + 1, l.fp, "file title", 1))
        return false;
    l.doc.FileTitle = DeTXT(valor);
    if (LlegeixClauDocumentacio(valor, MAX_DATA_TYPE + 1, l.fp, "data type", 1))
        return false;
    // Two refusals share one message: a name that is not in the table, and one such as "byte-JPEG"
    // that is there but marked as not readable.
    const TipusDadaDoc* tipus = CercaTipusDada(valor);
    if (!tipus || !tipus->llegible)
        return Refusa(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 1, valor.c_str()) + EntreParentesis());
    l.doc.DataType = valor;
    // Sets the cell type and sizes that CalculaMidaFila and LlegeixRangValors need. Its result can
    // be dropped because the name has just been found in the same table.
    InterpretaTipusDada_DOC(l.doc);
    return true;
}

bool LlegeixTipusFitxer(LecturaDoc& l)
{
    std::string valor;
    if (LlegeixClauDocumentacio(valor, MAX_FILE_TYPE + 1, l.fp, "file type", 1))
        return false;
    if (valor == "binary")
        l.doc.FileType = 1;
    else if (valor == "ascii")
        l.doc.FileType = 2;
    else if (valor == "packed")
        return Refusa(stb(0, msg::Format_packed_binary_no_suportat) + EntreParentesis());
    else
        return Refusa(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 2, valor.c_str()) + EntreParentesis());
    return true;
}

// A count of columns or rows: a number of 1 up to INT32_MAX.
bool LlegeixMida(LecturaDoc& l, const char* clau, uint16_t no_numeric, uint16_t negatiu_o_0, int32_t& desti)
{
    std::string valor;
    long long nombre = 0;
    if (LlegeixClauDocumentacio(valor, 512, l.fp, clau, 1))
        return false;
    // A number above INT32_MAX gets the not-numeric message; 0 and negative ones get their own
    // below. The test comes before the cast, so the value fits.
    if (!LlegeixLong(valor, nombre) || nombre > INT32_MAX)
        return Refusa(AmbNom(no_numeric));
    if (nombre < 1)
        return Refusa(AmbNom(negatiu_o_0));
    desti = static_cast<int32_t>(nombre);
    return true;
}

bool LlegeixColumnesIFiles(LecturaDoc& l)
{
    return LlegeixMida(l, "columns", msg::Columns_no_numeric, msg::Columns_negatiu_o_0, l.doc.Columns) &&
           LlegeixMida(l, "rows", msg::Rows_no_numeric, msg::Rows_negatiu_o_0, l.doc.Rows);
}

// The row size of the cell type. A bit image whose size is not that of
// byte-aligned rows may hold its bits without row padding.
bool CalculaMidaFila(LecturaDoc& l)
{
    // Example for a bit image of 10 columns and 3 rows: padded rows take 2 * 3 = 6 bytes, one
    // continuous stream (30 + 7) / 8 = 4. A file of 6 bytes keeps MidaFila 2, one of 4 becomes the
    // continuous type with MidaFila 0, and one of 5 is refused.
    DocumentacioRaster& doc = l.doc;
    if (doc.TipusCella == 0) {
        doc.MidaFila = MidaFilaBit(doc.Columns);
        Fitxer imatge(ObreFitxer(TreuExtensio(l.nom) + ".img", "rb"));
        // An image that does not open is no failure: the row size for padded rows then stands
        // unchecked.
        if (imatge && std::fseek(imatge.get(), 0, SEEK_END) == 0) {
            const long long mida = std::ftell(imatge.get());
            const long long esperada = static_cast<long long>(doc.MidaFila) * doc.Rows;
            if (mida >= 0 && mida != esperada) {
                const long long continua = (static_cast<long long>(doc.Columns) * doc.Rows + 7) / 8;
                if (mida != continua)
                    return Refusa(FormataStb(msg::Format_fitxer_erroni_s, "bit") + EntreParentesis());
                doc.MidaFila = 0;
                // DataType stays "bit" while the code changes, so later steps that go by
                // TipusCella no longer see a type 0.
                doc.TipusCella = TIPUS_CELLA_DOC_BIT_CONTINU;
            }
        }
    } else if (doc.TipusCella > 0) {
        // The product is made in 64 bits and compared before the cast: 4 bytes by 600000000
        // columns would not fit in MidaFila.
        const long long mida = static_cast<long long>(doc.MidaCella) * doc.Columns;
        if (mida > INT32_MAX)
            return Refusa(FormataStb(msg::Format_fitxer_erroni_s, doc.DataType.c_str()) + EntreParentesis());
        doc.MidaFila = static_cast<int32_t>(mida);
    } else
        doc.MidaFila = 0;
    return true;
}

// The reference system, its units and the unit distance.
bool LlegeixSistemaReferencia(LecturaDoc& l)
{
    std::string valor;
    if (LlegeixClauDocumentacio(valor, MAX_REF_SYSTEM + 1, l.fp, "ref. system", 1))
        return false;
    // Changes valor in place, within the size given; the writer passes the reference system
    // through the same conversion.
    ConverteixIdOficialAIdGeodes(valor, MAX_REF_SYSTEM + 1);
    l.doc.RefSystem = valor;
    if (LlegeixClauDocumentacio(valor, MAX_REF_UNITS + 1, l.fp, "ref. units", 1))
        return false;
    l.doc.RefUnits = DeTXT(valor);
    if (LlegeixClauDocumentacio(valor, 512, l.fp, "unit dist.", 1))
        return false;
    float unitat = 0;
    if (std::sscanf(valor.c_str(), "%f", &unitat) != 1)
        return Refusa(CampNoLlegit("unit. dist"));
    // Written as a negation so that NaN is refused too; unitat <= 0 would be false for it.
    if (!(unitat > 0))
        return Refusa(AmbNom(msg::Unit_dist_negatiu_o_0));
    l.doc.UnitDist = unitat;
    return true;
}

bool LlegeixLimits(LecturaDoc& l)
{
    DocumentacioRaster& doc = l.doc;
    if (!LlegeixCoordenada(l.fp, "min. X", doc.MinX) || !LlegeixCoordenada(l.fp, "max. X", doc.MaxX))
        return false;
    // Equal limits are refused as well as reversed ones, and so is NaN. With the counts of at
    // least 1 from LlegeixMida this makes both cell sides in CalculaCostatsCella greater than 0.
    if (!(doc.MaxX > doc.MinX))
        return Refusa(AmbNom(msg::Maxim_X_menor_igual_minim_X));
    if (!LlegeixCoordenada(l.fp, "min. Y", doc.MinY) || !LlegeixCoordenada(l.fp, "max. Y", doc.MaxY))
        return false;
    if (!(doc.MaxY > doc.MinY))
        return Refusa(AmbNom(msg::Maxim_Y_menor_igual_minim_Y));
    return true;
}

bool LlegeixErrorIResolucio(LecturaDoc& l)
{
    std::string valor;
    if (LlegeixClauDocumentacio(valor, MAX_POSN_ERROR + 1, l.fp, "pos'n error", 1))
        return false;
    l.doc.PosnError = DeTXT(valor);
    if (LlegeixClauDocumentacio(valor, MAX_RESOLUTION + 1, l.fp, "resolution", 1))
        return false;
    // Stored as read, with no code page conversion, unlike the position error; the writer treats
    // the two in the same way.
    l.doc.Resolution = valor;
    return true;
}

// Cells that are not square are read only when the user goes on.
bool CalculaCostatsCella(LecturaDoc& l)
{
    DocumentacioRaster& doc = l.doc;
    doc.CostatCellaX = (doc.MaxX - doc.MinX) / doc.Columns;
    doc.CostatCellaY = (doc.MaxY - doc.MinY) / doc.Rows;
    // The tolerance is a fixed 1e-6 in reference units, not a share of the cell. An extent of 1000
    // by 990 over 100 columns and 100 rows gives sides of 10 and 9.9, so the user is asked; any
    // answer but OK ends the reading.
    if (std::fabs(doc.CostatCellaX - doc.CostatCellaY) > 1e-6) {
        const std::string text =
            FormataStb(msg::Avis_mida_pixel_X_Y, 8, doc.CostatCellaX, 8, doc.CostatCellaY) + EntreParentesis();
        if (QuadreDocumentacio(text, TitolMissatges, MB_OKCANCEL) != IDOK)
            return false;
    }
    return true;
}

// The minimum and maximum values, in order and within the cell type's range.
bool LlegeixRangValors(LecturaDoc& l)
{
    DocumentacioRaster& doc = l.doc;
    std::string valor;
    if (LlegeixClauDocumentacio(valor, 512, l.fp, "min. value", 1))
        return false;
    if (!LlegeixDouble(valor, doc.MinValue))
        return Refusa(CampNoLlegit("min. value"));
    if (LlegeixClauDocumentacio(valor, 512, l.fp, "max. value", 1))
        return false;
    if (!LlegeixDouble(valor, doc.MaxValue))
        return Refusa(CampNoLlegit("max. value"));
    // Equal values pass, so a band that holds a single value can be read.
    if (doc.MaxValue < doc.MinValue) {
        QuadreDocumentacio(AmbNom(msg::MaxValue_menor_MinValue), "Orvalis: Error", MB_OK);
        return false;
    }
    double inferior = 0, superior = 0;
    bool amb_rang = true;
    // Signed codes pair each plain type with its run-length form, which has the same range. The
    // continuous bit type set by CalculaMidaFila falls to the default and gets no range check.
    switch (doc.TipusCella) {
    case 0: inferior = 0; superior = 1; break;
    case 1: case -1: inferior = 0; superior = 255; break;
    case 2: case -2: inferior = -32768; superior = 32767; break;
    case 3: case -3: inferior = -2147483648.0; superior = 2147483647.0; break;
    case 4: case -4: inferior = -3.4028234663852886e38; superior = 3.4028234663852886e38; break;
    default: amb_rang = false;
    }
    if (amb_rang && (doc.MinValue < inferior || doc.MaxValue > superior)) {
        QuadreDocumentacio(AmbNom(msg::MinValue_MaxValue_fora_rang), "Orvalis: Error", MB_OK);
        return false;
    }
    return true;
}

// "value units" is read by hand, after an optional "display min" line and
// the line after it.
bool LlegeixUnitatsValors(LecturaDoc& l)
{
    std::string linia;
    // The line is read whole because CercaClauDocumentacio would consume part of it when the key
    // differs, and here two different keys may come first.
    bool llegida = LlegeixLiniaDocumentacio(l.fp, linia);
    if (llegida && linia.rfind("display min", 0) == 0) {
        // The line after "display min" is skipped whatever it holds; the third line then has to be
        // "value units".
        LlegeixLiniaDocumentacio(l.fp, linia);
        llegida = LlegeixLiniaDocumentacio(l.fp, linia);
    }
    const size_t dos_punts = llegida ? linia.find(':') : std::string::npos;
    // rfind with position 0 tests just the start of the line. At least one character has to follow
    // the colon: "value units :" is refused, while the same line with a blank after it gives an
    // empty value.
    if (!llegida || linia.rfind("value units", 0) != 0 || dos_punts == std::string::npos ||
        linia.size() < dos_punts + 2)
        return Refusa(CampNoLlegit("value units"));
    // The character after the colon is skipped without a look. Unlike values read by
    // LlegeixClauDocumentacio, this one keeps its trailing blanks and is cut when too long instead
    // of refused.
    std::string valor = DeTXT(linia.substr(dos_punts + 2));
    if (valor.size() > MAX_VALUE_UNITS)
        valor.resize(MAX_VALUE_UNITS);
    l.doc.ValueUnits = valor;
    return true;
}

// The value error and the flag value with its definition.
bool LlegeixErrorIIndicador(LecturaDoc& l)
{
    DocumentacioRaster& doc = l.doc;
    std::string valor;
    if (LlegeixClauDocumentacio(valor, MAX_VALUE_ERROR + 1, l.fp, "value error", 1))
        return false;
    doc.ValueError = DeTXT(valor);
    if (LlegeixClauDocumentacio(valor, MAX_FLAG_VALUE + 1, l.fp, "flag value", 1))
        return false;
    doc.FlagValue = DeTXT(valor);
    // The blank test has to come first because EsTextNumeric accepts an empty text. With 1 here,
    // DonaAmpladaValors_DOC reads the flag value as a number.
    doc.FlagValueEsNumeric = EsCadenaEnBlanc(doc.FlagValue) ? 0 : EsTextNumeric(doc.FlagValue) ? 1 : 0;
    if (LlegeixClauDocumentacio(valor, MAX_FLAG_DEFN + 1, l.fp, "flag def'n", 1))
        return false;
    doc.FlagDefn = DeTXT(valor);
    return true;
}

bool LlegeixCategories(LecturaDoc& l)
{
    std::string valor, linia;
    long long nombre = 0;
    if (LlegeixClauDocumentacio(valor, 512, l.fp, "legend cats", 1))
        return false;
    if (!LlegeixLong(valor, nombre) || nombre > INT32_MAX)
        return Refusa(CampNoLlegit("legend cats"));
    if (nombre < 0)
        return Refusa(AmbNom(msg::Legend_cats_negatiu));
    // Entries are made as their lines are read: a count the file cannot hold
    // ends at its last line.
    for (long long n = 0; n < nombre; ++n) {
        // The key is matched up to "category"; the number in the line is skipped, so entries take
        // their index from their order in the file. A line that ends at its colon, with no blank,
        // is an empty category and is accepted.
        const int r = CercaClauDocumentacio(l.fp, "category", 2);
        if (r != CLAU_DOC_TROBADA && r != CLAU_DOC_SENSE_BLANC)
            return false;
        if (!LlegeixLiniaDocumentacio(l.fp, linia))
            return Refusa(FormataStb(msg::No_puc_llegir_categoria_ld, static_cast<long>(n)) + EntreParentesis());
        if (linia.size() > MAX_CATEGORY) {
            Avisa(FormataStb(msg::Categoria_d_massa_llarga, static_cast<int>(n), static_cast<short>(MAX_CATEGORY + 1),
                             static_cast<short>(MAX_CATEGORY)) +
                  EntreParentesis());
            // A category that is too long is cut after its message and the reading goes on, while
            // other keys with a value over their limit end it.
            linia.resize(MAX_CATEGORY);
        }
        l.doc.Categories.emplace_back(DeTXT(linia));
    }
    // Set once all lines are read, so the count equals Categories.size() in a record that the
    // reader returns.
    l.doc.LegendCats = static_cast<int32_t>(nombre);
    return true;
}

}  // namespace

std::unique_ptr<DocumentacioRaster> LlegeixDocumentacio_DOC(const std::string& nom)
{
    if (nom.empty()) {
        MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return nullptr;
    }
    // Comes before the extension is examined, because the message for a wrong one already shows
    // the name being read.
    LecturaEnCurs lectura(nom);
    bool idrisi = false;
    const std::optional<std::string> fitxer = DonaFitxerDocumentacio(nom, idrisi);
    if (!fitxer)
        return nullptr;
    auto doc = std::make_unique<DocumentacioRaster>();
    // Opened in binary mode, so CR LF arrives unchanged; LlegeixLiniaDocumentacio and the key
    // search deal with it themselves.
    Fitxer f(ObreFitxer(*fitxer, "rb"));
    if (!f)
        return nullptr;
    LecturaDoc l{f.get(), *doc, nom, idrisi};
    // The order is that of the keys in the file, as the search moves forward only, and also that
    // of the data: the row size needs type, columns and rows, the cell sides need the limits, and
    // the range check needs the final cell type. The first step that gives false ends the reading
    // and the partly filled record is destroyed.
    for (bool (*pas)(LecturaDoc&) :
         {LlegeixTitolITipusDada, LlegeixTipusFitxer, LlegeixColumnesIFiles, CalculaMidaFila, LlegeixSistemaReferencia,
          LlegeixLimits, LlegeixErrorIResolucio, CalculaCostatsCella, LlegeixRangValors, LlegeixUnitatsValors,
          LlegeixErrorIIndicador, LlegeixCategories})
        if (!pas(l))
            return nullptr;
    LlegeixComentarisFitxerDoc(l.fp, doc->Comments);
    if (!TancaLectura(f, nom))
        return nullptr;
    return doc;
}

// --- Writer ------------------------------------------------------------------

int EscriuDocumentacio_DOC(DocumentacioRaster& doc, const std::string& nom)
{
    if (nom.empty()) {
        MostraMissatgeError(stb(0, msg::Nom_fitxer_buit));
        return 1;
    }
    // The lower-case copy serves for the comparisons; the file name for any other extension is
    // built from the extension as given, so its case is kept.
    const std::string extensio = MinusculesASCII(DonaExtensio(nom));
    std::string fitxer;
    // The documentation of an image never takes the image's own name.
    if (extensio.empty() || extensio == "doc" || extensio == "gif" || extensio == "img" || extensio == "jpg" ||
        extensio == "png" || extensio == "jp2" || extensio == "j2c" || extensio == "sid" || extensio == "bmp" ||
        extensio == "tif")
        fitxer = TreuExtensio(nom) + ".doc";
    else if (extensio == "rst" || extensio == "rdc")
        fitxer = TreuExtensio(nom) + ".rdc";
    else
        fitxer = TreuExtensio(nom) + "." + DonaExtensio(nom);

    const char* tipus_fitxer = nullptr;
    // Type 0 is the value of a record that was not filled in and is written as "binary". An
    // unknown type returns here, before the record or the file is touched.
    switch (doc.FileType) {
    case 0: case 1: tipus_fitxer = "binary"; break;
    case 2: tipus_fitxer = "ascii"; break;
    case 3: tipus_fitxer = "packed"; break;
    default:
        MostraErrorIntern(1738, MODUL_DOCDVC);
        return 4;
    }

    // Fills the caller's record, not just the text, and takes the X side alone.
    if (doc.Resolution.empty())
        doc.Resolution = EscriuRealDoc(doc.CostatCellaX);

    std::string c;
    // An IDRISI file begins with its format line, which its reader asks for.
    if (extensio == "rst" || extensio == "rdc")
        c += "file format : IDRISI Raster A.1\n";
    // The key lines from here on have to follow the order of the reader's steps. Each key is
    // padded to 12 columns, so that the value starts at column 14, where
    // LlegeixValorClauDocumentacio takes it. Texts are cut first and converted afterwards.
    c += "file title  : " + ATXT(ValorLinia(doc.FileTitle, MAX_FILE_TITLE));
    c += "\ndata type   : " + ValorLinia(doc.DataType, MAX_DATA_TYPE);
    c += "\nfile type   : " + std::string(tipus_fitxer);
    c += FormataCadena("\ncolumns     : %ld", static_cast<long>(doc.Columns));
    c += FormataCadena("\nrows        : %ld", static_cast<long>(doc.Rows));
    // Converted in a copy, so the record keeps its reference system as it was.
    std::string sistema = doc.RefSystem;
    ConverteixIdOficialAIdGeodes(sistema, MAX_REF_SYSTEM + 1);
    c += "\nref. system : " + ValorLinia(sistema, MAX_REF_SYSTEM);
    c += "\nref. units  : " + ATXT(ValorLinia(doc.RefUnits, MAX_REF_UNITS));
    c += FormataCadena("\nunit dist.  : %f", static_cast<double>(doc.UnitDist));
    c += "\nmin. X      : " + EscriuRealDoc(doc.MinX);
    c += "\nmax. X      : " + EscriuRealDoc(doc.MaxX);
    c += "\nmin. Y      : " + EscriuRealDoc(doc.MinY);
    c += "\nmax. Y      : " + EscriuRealDoc(doc.MaxY);
    c += "\npos'n error : " + ATXT(ValorLinia(doc.PosnError, MAX_POSN_ERROR));
    c += "\nresolution  : " + ValorLinia(doc.Resolution, MAX_RESOLUTION);
    // Judged by the type's name, not by TipusCella, so DataType has to be set before the writing
    // even if the code is.
    const bool real = doc.DataType == "real" || doc.DataType == "real-RLE";
    // An unset limit is written as 0, since 1e300 would lie outside the range that the reader
    // accepts.
    const double minim = EsRealNoPosat(doc.MinValue) ? 0.0 : doc.MinValue;
    const double maxim = EsRealNoPosat(doc.MaxValue) ? 0.0 : doc.MaxValue;
    // Real types get six decimals; the others are rounded to whole numbers, so 255 is written as
    // "255".
    c += FormataCadena(real ? "\nmin. value  : %f" : "\nmin. value  : %.0f", minim);
    c += FormataCadena(real ? "\nmax. value  : %f" : "\nmax. value  : %.0f", maxim);
    c += "\nvalue units : " + ATXT(ValorLinia(doc.ValueUnits, MAX_VALUE_UNITS));
    c += "\nvalue error : " + ATXT(ValorLinia(doc.ValueError, MAX_VALUE_ERROR));
    c += "\nflag value  : " + ATXT(ValorLinia(doc.FlagValue, MAX_FLAG_VALUE));
    c += "\nflag def'n  : " + ATXT(ValorLinia(doc.FlagDefn, MAX_FLAG_DEFN));
    c += FormataCadena("\nlegend cats : %ld", static_cast<long>(doc.LegendCats < 0 ? 0 : doc.LegendCats));
    // Runs by LegendCats and not by the size of the list: an entry that is absent or null still
    // gets an empty line, because the reader looks for as many category lines as the count
    // announces.
    for (int32_t n = 0; n < doc.LegendCats; ++n) {
        const size_t i = static_cast<size_t>(n);
        const std::string text =
            i < doc.Categories.size() && doc.Categories[i] ? ValorLinia(*doc.Categories[i], MAX_CATEGORY) : "";
        // The formats keep the value at column 14: "category  7 : " and "category1234: " both have
        // 14 characters. From 10000 on the value starts further right.
        if (n < 1000)
            c += FormataCadena("\ncategory%3ld : ", static_cast<long>(n));
        else if (n < 10000)
            c += FormataCadena("\ncategory%4ld: ", static_cast<long>(n));
        else
            c += FormataCadena("\ncategory%ld: ", static_cast<long>(n));
        c += ATXT(text);
    }
    if (!AfegeixComentarisEscrits(c, doc.Comments)) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, fitxer.c_str()));
        return 4;
    }
    return DesaFitxerDocumentacio(fitxer, c);
}

// --- Record operations -------------------------------------------------------

int InterpretaTipusDada_DOC(DocumentacioRaster& doc)
{
    const TipusDadaDoc* tipus = CercaTipusDada(doc.DataType);
    if (!tipus)
        return 1;
    doc.TipusCella = tipus->tipus;
    doc.MidaCella = tipus->mida;
    doc.MidaCellaAmbSigne = tipus->mida_amb_signe;
    return 0;
}

int PosaNomTipusDada_DOC(DocumentacioRaster& doc)
{
    // Cell type 0, which is also the value in a fresh record, is left out: it gives 1 and DataType
    // stays as it was.
    for (const TipusDadaDoc& t : TIPUS_DADA_DOC)
        if (t.tipus == doc.TipusCella && doc.TipusCella != 0) {
            doc.DataType = t.nom;
            return 0;
        }
    return 1;
}

// Estimates the width from base 10 logarithms. For 0 to 255 with no legend and no decimals,
// log10(255) is 2.41, plus 1 is 3.41, cut to 3. A minimum of -32768 gives 4.52 plus 1 for the sign
// plus 1, so 6.
int DonaAmpladaValors_DOC(const DocumentacioRaster& doc, double minim, double maxim, uint8_t decimals)
{
    // Zero is taken apart because its logarithm would be minus infinity.
    auto D = [](double v) { return v == 0 ? 0.0 : std::log10(std::fabs(v)); };
    auto S = [](double v) { return v < 0 ? 1.0 : 0.0; };
    double nodata = 0;
    const bool amb_nodata = doc.FlagValueEsNumeric == 1;
    if (amb_nodata)
        nodata = std::atof(doc.FlagValue.c_str());
    const double baix = EsRealNoPosat(minim) ? doc.MinValue : minim;
    const double alt = EsRealNoPosat(maxim) ? doc.MaxValue : maxim;
    double w = std::max(D(baix) + S(baix), D(alt));
    // Category numbers run from 0, so 256 categories need the digits of 255. With one category
    // there is no logarithm to take, and minus infinity leaves the maximum as it was.
    if (doc.LegendCats != 0)
        w = std::max(w, doc.LegendCats - 1 > 0 ? std::log10(static_cast<double>(doc.LegendCats - 1))
                                                : -HUGE_VAL);
    const double e = amb_nodata && doc.LegendCats != 0 ? D(nodata) : 0.0;
    const double fs = amb_nodata ? S(nodata) : 0.0;
    w = std::max(w, e + fs);
    w += 1;
    // Adds the decimals and their point: 255 with 2 decimals gives 3.41 + 3 = 6.41, so 6
    // characters, as in "255.00".
    if (decimals != 0)
        w += decimals + 1;
    return static_cast<int>(std::min(w, 20.0));
}

int TenenMateixaGeometria_DOC(const DocumentacioRaster& a, const DocumentacioRaster& b, int compara_costats)
{
    if (a.Columns != b.Columns || a.Rows != b.Rows)
        return 0;
    auto diferents = [](double x, double y) {
        // The tolerance is relative to the smaller of the two sizes, about 3e-6 of it: near 400000
        // a difference up to some 1.2 passes. When one of them is 0 the other has to be exactly 0.
        return std::fabs(x - y) > 25 * 1.1920929e-7 * std::min(std::fabs(x), std::fabs(y));
    };
    if (diferents(a.MinX, b.MinX) || diferents(a.MinY, b.MinY) || diferents(a.MaxX, b.MaxX) ||
        diferents(a.MaxY, b.MaxY))
        return 0;
    if (!IgualsSenseMajuscules(a.RefSystem, b.RefSystem) || !IgualsSenseMajuscules(a.RefUnits, b.RefUnits))
        return 0;
    // Compared exactly, with no tolerance, unlike the limits above.
    if (a.UnitDist != b.UnitDist)
        return 0;
    // The cell sides are compared only on request, for callers that want them checked beyond the
    // limits and counts.
    if (compara_costats && (!SonValorsIgualsTolerancia1e4(a.CostatCellaX, b.CostatCellaX) ||
                            !SonValorsIgualsTolerancia1e4(a.CostatCellaY, b.CostatCellaY)))
        return 0;
    return 1;
}

std::unique_ptr<DocumentacioRaster> CopiaDocumentacio_DOC(const DocumentacioRaster& doc)
{
    return std::make_unique<DocumentacioRaster>(doc);
}

void AlliberaCategories_DOC(DocumentacioRaster& doc)
{
    doc.Categories.clear();
    // The count has to go with the list: the writer runs by LegendCats and would otherwise write
    // an empty line for each category removed.
    doc.LegendCats = 0;
}

void AlliberaComentaris_DOC(DocumentacioRaster& doc)
{
    doc.Comments.clear();
}

void AlliberaDocumentacio_DOC(std::unique_ptr<DocumentacioRaster>& doc)
{
    doc.reset();
}

int AfegeixLiniaComentari_DOC(std::string& comentaris, std::optional<std::string_view> text)
{
    if (!text)
        return 0;
    // Closes an open last line first; otherwise the new comment would run on at its end.
    if (!comentaris.empty() && comentaris.back() != '\n')
        comentaris += '\n';
    comentaris += "comment     : ";
    // One comment is one line.
    std::string linia = ValorLinia(*text, std::string::npos);
    // Tested after the line breaks became blanks, so a CR LF counts as one character. A text of
    // 255 stays whole; one of 256 becomes 251 characters and three dots, 254 in all.
    if (linia.size() > MAX_COMMENT)
        linia = linia.substr(0, MAX_COMMENT - 4) + "...";
    comentaris += linia;
    return 0;
}

int AfegeixComentari_DOC(DocumentacioRaster& doc, std::optional<std::string_view> text)
{
    return AfegeixLiniaComentari_DOC(doc.Comments, text);
}

int AfegeixComentariComanda(std::string& comentaris)
{
    const std::string comanda = stb(0, msg::Comanda);
    // The mark stops before the date, so a pair that this run wrote some minutes ago is still
    // recognised.
    const std::string marca = "comment     : " + comanda + " ";
    std::string programa = DonaNomSenseAdreca(DonaCamiProgramaPlataforma());
    PosaEntreCometesSiTeEspais(programa);
    // Has to equal, character by character, the line that AfegeixLiniaComentari_DOC makes below
    // from "   -> " and the program; if one changes and the other does not, the pair is no longer
    // found and is added again.
    const std::string linia_programa = "comment     :    -> " + programa;

    // The flag alone does not suffice, since a second record written in the same run may lack the
    // pair; the comments are searched too. With the flag unset, a pair from an earlier run does
    // not prevent a new one.
    if (EstatDocDvc.ComentariComandaAfegit) {
        // The two lines have to stand next to each other. Writing the bound as i + 1 < size also
        // keeps an empty list from wrapping below zero.
        const std::vector<std::string> linies = DivideixLiniesText(comentaris);
        for (size_t i = 0; i + 1 < linies.size(); ++i)
            if (linies[i].rfind(marca, 0) == 0 && linies[i + 1] == linia_programa)
                return 0;
    }
    AfegeixLiniaComentari_DOC(comentaris, FormataCadena("%s %s :", comanda.c_str(), DonaTextDataHoraActual().c_str()));
    AfegeixLiniaComentari_DOC(comentaris, "   -> " + programa);
    EstatDocDvc.ComentariComandaAfegit = 1;
    return 0;
}

int AssignaTitol_DOC(std::string& titol, std::string_view text)
{
    // 254 characters stay whole; 255 become 251 and three dots, 254 again. Line breaks are kept in
    // the title here and turn into blanks when the writer passes it through ValorLinia.
    if (text.size() < MAX_FILE_TITLE + 1)
        titol = std::string(text);
    else
        titol = std::string(text.substr(0, MAX_FILE_TITLE - 3)) + "...";
    return 0;
}

int PosaValorNODATA_DOC(DocumentacioRaster& doc, double valor)
{
    // Goes by TipusCella, so the cell type has to be set before the NODATA value. In the other
    // types the fraction is dropped towards zero: 12.7 gives "12", -9999 gives "-9999".
    if (doc.TipusCella == 4 || doc.TipusCella == -4)
        doc.FlagValue = FormataReal7Decimals(valor);
    else if (std::isfinite(valor) && std::fabs(valor) < 9.2e18)
        doc.FlagValue = FormataCadena("%lld", static_cast<long long>(valor));
    else
        doc.FlagValue = FormataCadena("%.0f", valor);
    doc.FlagValueEsNumeric = 1;
    return 0;
}
