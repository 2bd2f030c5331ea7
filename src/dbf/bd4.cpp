/*
 * Gives one handle, BD4, over a DBF table or a raster band set, and manages the tree of tables
 * joined to its fields or bands. Per-field questions go mostly through PerCamp, which chooses by
 * kind and falls back on a neutral value. Tree functions handle their own level and then call
 * themselves through PerCadaJoin. A handle owns its table or set and a join list owns its handles,
 * so copies are deep and pointers handed out last only while the tree keeps those objects.
 * CreaNomsAliesBD4 must run before AfegeixJoinCampBD4, which moves the new handle into the list.
 */
#include "dbf/bd4.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cstdlib>
#include <new>

#include "base/majuscules.h"
#include "dbf/associades.h"
#include "dbf/edita_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/tesaurus.h"
#include "dbf/qualitat.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/bandes.h"

// Shared state of the display functions at the end: the height and title lines limit the rows, the
// width limits the columns, and base_registres is added to the record number to size its column.
// It must be filled in before they are called.
MetriquesVistaTaula VistaTaulaBD4;

void ReiniciaVistaTaulaBD4() { VistaTaulaBD4 = MetriquesVistaTaula(); }

namespace {

constexpr const char* MODUL_ODBC_DBF = "odbc_dbf";
// Applied before the suffix is added, so an alias can reach 85 characters: 79 plus "_99999".
constexpr size_t MAX_TEXT_ALIES = 79;
constexpr unsigned MAX_SUFIX_ALIES = 99999;
// Highest field index that DonaNombreColumnesVisibles looks at, so it can examine 256 fields, from
// 0 to 255.
constexpr uint16_t MAX_CAMP_COLUMNES = 255;

void MostraSenseODBC() { MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC)); }

// Answers for field i by kind: the DBF field, the band, or the neutral
// result (message 9510 for ODBC, 486 for an unknown kind or a wrong index).
template <class R, class FD, class FB>
R PerCamp(const BD4& bd, uint16_t i, R neutre, FD per_camp, FB per_banda)
{
    // A null table or band set gives the neutral result without a message, while a wrong index is
    // reported. A caller that must tell a real 0 or empty text from a neutral one has to check the
    // kind, the table and the index itself.
    switch (bd.tipus) {
    case BD4_DBF:
        if (!bd.taula_dbf)
            return neutre;
        if (i >= bd.taula_dbf->Camp.size()) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return neutre;
        }
        return per_camp(bd.taula_dbf->Camp[i]);
    case BD4_RASTER:
        if (!bd.bandes)
            return neutre;
        if (i >= bd.bandes->Bandes.size()) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return neutre;
        }
        return per_banda(bd.bandes->Bandes[i]);
    case BD4_ODBC:
        MostraSenseODBC();
        return neutre;
    default:
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return neutre;
    }
}

// For a per-table accessor: the DBF table, or null after the kind's report
// (a raster reports 486 when it has no meaning for the accessor).
const DescriptorTaulaDBF* TaulaPerAccessor(const BD4& bd, bool raster_es_error)
{
    switch (bd.tipus) {
    case BD4_DBF:
        return bd.taula_dbf.get();
    case BD4_RASTER:
        if (raster_es_error)
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return nullptr;
    case BD4_ODBC:
        MostraSenseODBC();
        return nullptr;
    default:
        return nullptr;
    }
}

// Calls f on every joined handle directly below bd (fields or bands of mode 3).
template <class F>
void PerCadaJoin(const BD4& bd, F f)
{
    // Goes down one level only; recursion is up to f, which usually calls its own function again.
    // A list is ignored unless its field or band is in join mode. f gets const handles, so callers
    // that change the joined table cast the const away, and f must not add or remove joins during
    // the walk.
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        for (const DescriptorCampDBF& c : bd.taula_dbf->Camp)
            if (c.ModeCamp == MODE_CAMP_AMB_JOINS)
                for (size_t j = 0; j < c.join.size(); ++j)
                    f(c.join[j]);
    } else if (bd.tipus == BD4_RASTER && bd.bandes) {
        for (const DescriptorBanda& b : bd.bandes->Bandes)
            if (b.ModeBanda == MODE_CAMP_AMB_JOINS)
                for (size_t j = 0; j < b.join.size(); ++j)
                    f(b.join[j]);
    }
}

bool EsCampDBFVisible(const DescriptorCampDBF& c)
{
    // A name such as "_ID" hides the field, while an empty name does not. A field that carries
    // joins is not visible itself.
    return EsTipusCampDBFAdmes(c.TipusCamp) && c.ModeCamp != MODE_CAMP_OCULT && c.ModeCamp != MODE_CAMP_AMB_JOINS &&
           (c.NomCamp.empty() || c.NomCamp[0] != '_');
}

// The joins that hold the handle at this address, with its parent.
struct LlocJoin {
    LlistaJoinsBD4* llista = nullptr;
    uint8_t* mode = nullptr;
    // Stays null when the parent is a band; TreuJoinBD4 then has no key cache to release.
    DescriptorCampDBF* camp = nullptr;
    size_t index = 0;
};

// Searches depth first and by address, so an equal copy of the join is not found. If a field has
// joins X and Y, and Z hangs from Y, the search for Z tests X, all below X, then Y, and finds Z
// below it. lloc is written only on success, and its pointers last until the tree changes.
bool CercaLlocJoin(BD4& bd, const BD4* join, LlocJoin& lloc)
{
    auto cerca = [&](LlistaJoinsBD4& llista, uint8_t& mode, DescriptorCampDBF* camp) {
        if (mode != MODE_CAMP_AMB_JOINS)
            return false;
        for (size_t j = 0; j < llista.size(); ++j) {
            if (llista.Punter(j) == join) {
                lloc = {&llista, &mode, camp, j};
                return true;
            }
            if (CercaLlocJoin(llista[j], join, lloc))
                return true;
        }
        return false;
    };
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        for (DescriptorCampDBF& c : bd.taula_dbf->Camp)
            if (cerca(c.join, c.ModeCamp, &c))
                return true;
    } else if (bd.tipus == BD4_RASTER && bd.bandes) {
        for (DescriptorBanda& b : bd.bandes->Bandes)
            if (cerca(b.join, b.ModeBanda, nullptr))
                return true;
    }
    return false;
}

bool AliesUsatAArbre(const BD4& bd, const std::string& text)
{
    if (bd.alies && *bd.alies == text)
        return true;
    // A handle with its own REL has its own alias tested, but the aliases of the joins below it
    // are not looked at.
    if (bd.NomREL)
        return false;
    bool usat = false;
    // Once the text is found, the short circuit avoids searching the remaining subtrees, although
    // the walk over the joins goes on.
    PerCadaJoin(bd, [&](const BD4& join) { usat = usat || AliesUsatAArbre(join, text); });
    return usat;
}

// The text, or the text with the first free suffix "_2" ... "_99999".
std::optional<std::string> NomLliure(const std::string& base, const std::function<bool(const std::string&)>& usat)
{
    if (!usat(base))
        return base;
    // With "ROADS" and "ROADS_2" in use the result is "ROADS_3".
    for (unsigned k = 2; k <= MAX_SUFIX_ALIES; ++k) {
        std::string prova = base + "_" + std::to_string(k);
        if (!usat(prova))
            return prova;
    }
    return std::nullopt;
}

// Zero counts as one digit; 999 gives 3 and 1000 gives 4.
uint32_t NombreDigits(uint64_t n)
{
    uint32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

// --- The join list ----------------------------------------------------------------------

LlistaJoinsBD4::LlistaJoinsBD4() = default;

// Copying a handle copies its table with the fields, and these copy their own join lists, so the
// whole subtree is duplicated. Each element is dereferenced, so the list must not hold null
// pointers. An allocation failure is thrown to the caller, unlike in DuplicaLlistaBD4.
LlistaJoinsBD4::LlistaJoinsBD4(const LlistaJoinsBD4& altre)
{
    elements_.reserve(altre.elements_.size());
    for (const std::unique_ptr<BD4>& bd : altre.elements_)
        elements_.push_back(std::make_unique<BD4>(*bd));
}

LlistaJoinsBD4::LlistaJoinsBD4(LlistaJoinsBD4&&) noexcept = default;

LlistaJoinsBD4& LlistaJoinsBD4::operator=(const LlistaJoinsBD4& altre)
{
    if (this != &altre) {
        // The copy is completed before the old elements are released, so an exception leaves this
        // list as it was.
        LlistaJoinsBD4 copia(altre);
        elements_ = std::move(copia.elements_);
    }
    return *this;
}

LlistaJoinsBD4& LlistaJoinsBD4::operator=(LlistaJoinsBD4&&) noexcept = default;
// Destroying the unique_ptr elements needs the complete BD4 type, which is available at this
// point.
LlistaJoinsBD4::~LlistaJoinsBD4() = default;

void LlistaJoinsBD4::clear()
{
    elements_.clear();
    elements_.shrink_to_fit();
}

// Takes ownership. Each handle has its own allocation, so growing the list does not move the
// handles already in it, and pointers to them remain valid.
void LlistaJoinsBD4::Afegeix(std::unique_ptr<BD4> bd) { elements_.push_back(std::move(bd)); }

// i must be below size(). The handle is destroyed, and the later ones move down one place.
void LlistaJoinsBD4::Elimina(size_t i) { elements_.erase(elements_.begin() + static_cast<ptrdiff_t>(i)); }

// --- The handle ---------------------------------------------------------------------------------

BD4::BD4() = default;

// Members are listed by hand here and again in CopiaBD4, so a new member of BD4 has to be added to
// both. This form reports nothing and throws when memory runs out.
BD4::BD4(const BD4& altre)
    : tipus(altre.tipus),
      taula_dbf(altre.taula_dbf ? std::make_unique<DescriptorTaulaDBF>(*altre.taula_dbf) : nullptr),
      bandes(altre.bandes ? std::make_unique<ConjuntBandes>(*altre.bandes) : nullptr),
      NomREL(altre.NomREL),
      alies_join(altre.alies_join),
      alies(altre.alies),
      TipusRelacio(altre.TipusRelacio),
      marca(altre.marca)
{
}

BD4& BD4::operator=(const BD4& altre)
{
    if (this != &altre) {
        BD4 copia(altre);
        *this = std::move(copia);
    }
    return *this;
}

BD4::BD4(BD4&&) noexcept = default;
BD4& BD4::operator=(BD4&&) noexcept = default;
BD4::~BD4() = default;

// Gives the address that identifies a table in the tree: CercaCampPareDeTaulaBD4 compares it. The
// DBF table takes precedence over the band set, and null means an empty handle.
const void* BD4::Implementacio() const
{
    if (taula_dbf)
        return taula_dbf.get();
    return bandes.get();
}

// --- Life cycle -----------------------------------------------------------------------------------

void IniciaBD4(BD4& bd, uint8_t tipus, std::unique_ptr<DescriptorTaulaDBF> taula, uint8_t tipus_relacio)
{
    // The assignment releases whatever the handle owned and clears NomREL, the aliases and the
    // mark. The kind is stored as given, without checking that it agrees with the table.
    bd = BD4();
    bd.tipus = tipus;
    bd.taula_dbf = std::move(taula);
    bd.TipusRelacio = tipus_relacio;
}

// An allocation failure in this function leaves desti as it was, but when copying the table or the
// band set returns a failure, desti still receives the incomplete copy. The caller therefore has
// to look at the result before using it.
int CopiaBD4(BD4& desti, const BD4& font)
{
    try {
        BD4 copia;
        copia.tipus = font.tipus;
        copia.NomREL = font.NomREL;
        copia.alies_join = font.alies_join;
        copia.alies = font.alies;
        copia.TipusRelacio = font.TipusRelacio;
        copia.marca = font.marca;
        int resultat = 0;
        if (font.taula_dbf) {
            copia.taula_dbf = std::make_unique<DescriptorTaulaDBF>();
            resultat = CopiaTaulaDBF(*copia.taula_dbf, *font.taula_dbf);
        } else if (font.bandes) {
            copia.bandes = std::make_unique<ConjuntBandes>();
            resultat = CopiaConjuntBandes(*copia.bandes, *font.bandes);
        }
        desti = std::move(copia);
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int DuplicaLlistaBD4(LlistaJoinsBD4& desti, const LlistaJoinsBD4& font)
{
    // The destination is emptied before the source is read, so the two must be different lists.
    desti.clear();
    try {
        for (size_t j = 0; j < font.size(); ++j) {
            auto copia = std::make_unique<BD4>();
            const int resultat = CopiaBD4(*copia, font[j]);
            // Appended before its result is tested: if the second of three joins fails, desti ends
            // with two handles, the second incomplete, and the result is 1.
            desti.Afegeix(std::move(copia));
            if (resultat != 0)
                return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ComparaBD4(const BD4* a, const BD4* b, unsigned flags)
{
    // Lets each test return 1 in a single expression, with the message shown only when the caller
    // asked for it.
    auto diferent = [&](const char* text) {
        if (flags & COMPARA_DBF_INFORMA)
            MostraMissatgeError(text);
        return 1;
    };
    if (!a && !b)
        return 0;
    if (!a || !b)
        return diferent("Null bd_# pointer");
    if (a->tipus != b->tipus)
        return diferent("Different BD type");
    const void* ia = a->Implementacio();
    const void* ib = b->Implementacio();
    // The negations turn the pointers into booleans, so this is true when exactly one of them is
    // null.
    if (!ia != !ib)
        return diferent("Null BD type pointer");
    if (ia) {
        if (a->tipus == BD4_DBF && ComparaTaulesDBF(a->taula_dbf.get(), b->taula_dbf.get(), flags) != 0)
            return 1;
        if (a->tipus == BD4_RASTER && ComparaConjuntsBandes(a->bandes.get(), b->bandes.get(), flags) != 0)
            return 1;
    }
    // Names are left out when the flags limit the comparison to structure or texts.
    if (!(flags & (COMPARA_DBF_ESTRUCTURA | COMPARA_DBF_TEXTOS))) {
        auto compara_nom = [&](const std::optional<std::string>& x, const std::optional<std::string>& y,
                               const char* diferents, const char* nul) {
            if (x && y)
                return *x != *y ? diferent(diferents) : 0;
            return x.has_value() != y.has_value() ? diferent(nul) : 0;
        };
        if (compara_nom(a->NomREL, b->NomREL, "Different REL name", "Null REL name pointer") ||
            compara_nom(a->alies_join, b->alies_join, "Different alies_join name", "Null alies_join name pointer") ||
            compara_nom(a->alies, b->alies, "Different alies name", "Null alies name pointer"))
            return 1;
    }
    // The relation type is compared whatever the flags, and without a message. marca takes no part
    // in the comparison.
    return a->TipusRelacio != b->TipusRelacio ? 1 : 0;
}

// Empties the handle but does not delete it, so it can be used again as an empty one. The table
// and the band set go through their own release functions, since a band set may have temporary
// files to delete.
void AlliberaBD4(BD4* bd)
{
    if (!bd)
        return;
    bd->NomREL.reset();
    bd->alies_join.reset();
    bd->alies.reset();
    AlliberaTaulaDBFDeBD4(bd->taula_dbf);
    AlliberaConjuntBandes(bd->bandes);
    bd->tipus = BD4_BUIDA;
    bd->TipusRelacio = 0;
    bd->marca = 0;
}

// --- Per-field accessors ---------------------------------------------------------------------------

const DescriptorCampDBF* DonaDescriptorCampBD4(const BD4& bd, uint16_t i)
{
    // Points into the field vector of the table, so it is valid only while that vector is not
    // resized. A band gives null without a message.
    return PerCamp<const DescriptorCampDBF*>(
        bd, i, nullptr, [](const DescriptorCampDBF& c) { return &c; },
        [](const DescriptorBanda&) -> const DescriptorCampDBF* { return nullptr; });
}

const DescriptorBanda* DonaDescriptorBandaBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<const DescriptorBanda*>(
        bd, i, nullptr, [](const DescriptorCampDBF&) -> const DescriptorBanda* { return nullptr; },
        [](const DescriptorBanda& b) { return &b; });
}

std::string DonaNomCampBD4(const BD4& bd, uint16_t i, int converteix)
{
    return PerCamp<std::string>(
        bd, i, {},
        [&](const DescriptorCampDBF& c) {
            // The name is cut before any conversion, and a table already in ANSI is not converted.
            // Band names are returned whole and unconverted.
            std::string nom = c.NomCamp.substr(0, MAX_NOM_CAMP_DBF);
            // A name from 850, or from UTF-8 as a .cpg gives it.
            if (converteix && DonaJocCaracTaulaDBF(*bd.taula_dbf) != JOC_CARAC_ANSI)
                JocCaracTaulaDBFAPrograma(*bd.taula_dbf, nom);
            return nom;
        },
        [](const DescriptorBanda& b) { return b.Nom; });
}

std::string DonaDescripcioCruaCampBD4(const BD4& bd, int fila, uint16_t i, int converteix, int idioma)
{
    if (idioma < 0 || idioma >= NOMBRE_IDIOMES_DESCRIPCIO)
        idioma = 0;
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        // Checked beforehand so that a wrong row or index is reported here and gives an empty
        // text. The row matters only for DBF tables; bands ignore it.
        if (!DonaDescriptorCampDBF(*bd.taula_dbf, fila, i)) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return {};
        }
        return DonaDescripcioCruaCampDBF(*bd.taula_dbf, fila, i, converteix, idioma);
    }
    return PerCamp<std::string>(
        bd, i, {}, [](const DescriptorCampDBF&) { return std::string(); },
        [&](const DescriptorBanda& b) { return b.DescripcioBanda[static_cast<size_t>(idioma)]; });
}

std::string DonaDescripcioCampBD4(const BD4& bd, int fila, uint16_t i, int converteix, int idioma)
{
    if (idioma < 0 || idioma >= NOMBRE_IDIOMES_DESCRIPCIO)
        idioma = 0;
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        if (!DonaDescriptorCampDBF(*bd.taula_dbf, fila, i)) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return {};
        }
        return DonaDescripcioCampDBF(*bd.taula_dbf, fila, i, converteix, idioma);
    }
    return PerCamp<std::string>(
        bd, i, {}, [](const DescriptorCampDBF&) { return std::string(); },
        [&](const DescriptorBanda& b) {
            const std::string& descripcio = b.DescripcioBanda[static_cast<size_t>(idioma)];
            // A band with a blank description is shown by its name, whereas
            // DonaDescripcioCruaCampBD4 returns the description as it is.
            if (!EsCadenaEnBlanc(descripcio))
                return descripcio;
            return b.Nom;
        });
}

// Bands are described with the DBF letters: 'C' when the data type is the text one, 'N' otherwise,
// also when the band has no data type. '\0' means there was no field to ask.
char DonaTipusCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<char>(
        bd, i, '\0', [](const DescriptorCampDBF& c) { return c.TipusCamp; },
        [](const DescriptorBanda& b) { return b.TipusDades && b.TipusDades->Codi == TIPUS_DADA_BANDA_TEXT ? 'C' : 'N'; });
}

int DonaMidaCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<int>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return static_cast<int>(c.BytesPerCamp); },
        [](const DescriptorBanda& b) { return DonaAmpladaTextTipusDadaBanda(b); });
}

// Differs from DonaMidaCampBD4 for bands: that one gives the width of a printed value, while this
// one reports an internal error and gives 0.
int DonaAmpladaCampDBFBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<int>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return static_cast<int>(c.BytesPerCamp); },
        [](const DescriptorBanda&) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return 0;
        });
}

int DonaDecimalsCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<int>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return static_cast<int>(c.DecimalsCamp); },
        [](const DescriptorBanda&) { return 0; });
}

uint8_t DonaModeCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<uint8_t>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return c.ModeCamp; },
        [](const DescriptorBanda& b) { return b.ModeBanda; });
}

uint32_t DonaNombreJoinsCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<uint32_t>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return static_cast<uint32_t>(c.join.size()); },
        [](const DescriptorBanda& b) { return static_cast<uint32_t>(b.join.size()); });
}

// A join number out of range gives null without a message, while a wrong field index is reported.
// The handle still belongs to the list, so the caller must not delete it.
BD4* DonaJoinCampBD4(const BD4& bd, uint16_t i, uint32_t j)
{
    return PerCamp<BD4*>(
        bd, i, nullptr, [&](const DescriptorCampDBF& c) { return j < c.join.size() ? c.join.Punter(j) : nullptr; },
        [&](const DescriptorBanda& b) { return j < b.join.size() ? b.join.Punter(j) : nullptr; });
}

uint8_t DonaTractamentCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<uint8_t>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return c.TractamentVariable; },
        [](const DescriptorBanda& b) { return b.TractamentVariable; });
}

// When the treatment is unset, it is derived from the type letter, so a text field asks for the
// default of 'C'. Other kinds return at once, as asking for their type would repeat the message
// already shown.
uint8_t DonaTractamentEfectiuCampBD4(const BD4& bd, uint16_t i)
{
    const uint8_t tractament = DonaTractamentCampBD4(bd, i);
    if (tractament != TRACTAMENT_NO_POSAT || (bd.tipus != BD4_DBF && bd.tipus != BD4_RASTER))
        return tractament;
    return DonaTractamentPerDefecte(DonaTipusCampBD4(bd, i));
}

std::string DonaUnitatsCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<std::string>(
        bd, i, {}, [](const DescriptorCampDBF& c) { return c.unitats; },
        [](const DescriptorBanda& b) { return b.unitats; });
}

uint8_t DonaMostrarUnitatsCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<uint8_t>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return c.MostrarUnitats; },
        [](const DescriptorBanda& b) { return b.MostrarUnitats; });
}

// nullopt stands both for a field without a separator and for one that could not be asked.
std::optional<std::string> DonaSeparadorCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<std::optional<std::string>>(
        bd, i, std::nullopt, [](const DescriptorCampDBF& c) { return c.separador; },
        [](const DescriptorBanda& b) { return b.separador; });
}

uint8_t DonaCampDescripcioLinkBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<uint8_t>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return c.MarcaEnllacREL1; },
        [](const DescriptorBanda& b) { return b.MarcaEnllac; });
}

// Returns 1 when the mark was written and 0 when there was no field or band to write to. PerCamp
// hands out const references, so the casts are needed to reach the descriptors of the non-const
// bd.
int PosaCampDescripcioLinkBD4(BD4& bd, uint16_t i, uint8_t marca)
{
    return PerCamp<int>(
        bd, i, 0,
        [&](const DescriptorCampDBF& c) {
            const_cast<DescriptorCampDBF&>(c).MarcaEnllacREL1 = marca;
            return 1;
        },
        [&](const DescriptorBanda& b) {
            const_cast<DescriptorBanda&>(b).MarcaEnllac = marca;
            return 1;
        });
}

// The tree is not copied: the pointer leads into the descriptor and lasts as long as it does.
const ArbreQualitat* DonaQualitatCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<const ArbreQualitat*>(
        bd, i, nullptr, [](const DescriptorCampDBF& c) { return &c.qualitat; },
        [](const DescriptorBanda& b) { return &b.qualitat; });
}

int32_t DonaEsHipervincleCampBD4(const BD4& bd, uint16_t i)
{
    return PerCamp<int32_t>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return c.EsHipervincle; },
        [](const DescriptorBanda&) { return 0; });
}

// Gives the address of the mark so that the caller can write it. Bands give null, so the pointer
// has to be tested.
uint8_t* DonaMarcaCampBD4(BD4& bd, uint16_t i)
{
    return PerCamp<uint8_t*>(
        bd, i, nullptr, [](const DescriptorCampDBF& c) { return &const_cast<DescriptorCampDBF&>(c).marca; },
        [](const DescriptorBanda&) -> uint8_t* { return nullptr; });
}

std::string DonaTextCampBD4(const BD4& bd, uint16_t i)
{
    if (bd.tipus != BD4_DBF) {
        MostraSenseODBC();
        return {};
    }
    return PerCamp<std::string>(
        bd, i, {}, [](const DescriptorCampDBF&) { return std::string(); },
        [](const DescriptorBanda&) { return std::string(); });
}

int DonaOffsetCampBD4(const BD4& bd, uint16_t i)
{
    if (bd.tipus != BD4_DBF) {
        MostraSenseODBC();
        return 0;
    }
    return PerCamp<int>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return static_cast<int>(c.BytesAcumulats); },
        [](const DescriptorBanda&) { return 0; });
}

size_t DonaLlargadaMaximaTextsCampsBD4(const BD4& bd, size_t minim)
{
    size_t llargada = minim;
    for (uint32_t i = 0; i < DonaNombreCampsBD4(bd); ++i)
        llargada = std::max(llargada, DonaTextCampBD4(bd, static_cast<uint16_t>(i)).size());
    return llargada;
}

// --- Per-table accessors ---------------------------------------------------------------------------

uint32_t DonaNombreCampsBD4(const BD4& bd)
{
    // Counts the fields or bands of this handle alone; DonaNombreTotalCampsBD4 adds those of the
    // joins. An empty handle gives 0 without a message.
    switch (bd.tipus) {
    case BD4_DBF:
        return bd.taula_dbf ? static_cast<uint32_t>(bd.taula_dbf->Camp.size()) : 0;
    case BD4_RASTER:
        return bd.bandes ? static_cast<uint32_t>(bd.bandes->Bandes.size()) : 0;
    case BD4_ODBC:
        MostraSenseODBC();
        return 0;
    default:
        return 0;
    }
}

// A raster gives 0 records, and this is not treated as an error.
uint32_t DonaNombreRegistresBD4(const BD4& bd)
{
    const DescriptorTaulaDBF* t = TaulaPerAccessor(bd, false);
    return t ? t->nRegistres : 0;
}

// The handle keeps ownership, and the table can be modified through the pointer even though bd is
// const.
DescriptorTaulaDBF* DonaTaulaDBFDeBD4(const BD4& bd) { return bd.tipus == BD4_DBF ? bd.taula_dbf.get() : nullptr; }

std::string DonaNomFitxerDBFDeBD4(const BD4& bd)
{
    const DescriptorTaulaDBF* t = TaulaPerAccessor(bd, false);
    return t ? t->NomFitxer : std::string();
}

std::string DonaNomPerMostrarBD4(const BD4& bd)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf)
        return DonaNomSenseAdreca(bd.taula_dbf->NomFitxer);
    // An empty set also gets the single-band text. CreaNomsAliesBD4 uses the result of this
    // function as the second part of an alias.
    if (bd.tipus == BD4_RASTER && bd.bandes)
        return stb(0, bd.bandes->Bandes.size() < 2 ? msg::Imatge_monobanda : msg::Imatge_multibanda);
    return {};
}

std::string DonaNomOrigenBD4(const BD4& bd)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf)
        return bd.taula_dbf->NomFitxer;
    if (bd.tipus == BD4_ODBC)
        return FormataCadena("%s (%s)", bd.NomREL.value_or(std::string()).c_str(), "");
    return {};
}

// 0 is also a valid field index, so the caller has to know that the handle holds a DBF table
// before relying on it. A raster is reported as an internal error.
uint16_t DonaCampRelacionalBD4(const BD4& bd)
{
    const DescriptorTaulaDBF* t = TaulaPerAccessor(bd, true);
    return t ? t->CampRelacional : 0;
}

uint16_t DonaCampIdGraficBD4(const BD4& bd)
{
    const DescriptorTaulaDBF* t = TaulaPerAccessor(bd, true);
    return t ? t->CampIdGrafic : 0;
}

uint8_t DonaJocCaracBD4(const BD4& bd)
{
    if (bd.tipus == BD4_ODBC)
        return 88;
    return bd.tipus == BD4_DBF && bd.taula_dbf ? bd.taula_dbf->CodiJocCaracters : 0;
}

uint16_t DonaMidaRegistreBD4(const BD4& bd)
{
    const DescriptorTaulaDBF* t = TaulaPerAccessor(bd, true);
    return t ? t->BytesPerRegistre : 0;
}

// Adds the field widths alone. A DBF record also has a one-byte deletion flag, so fields of 10, 5
// and 8 bytes give 23 here while the record normally takes 24.
uint32_t DonaSumaMidesCampsBD4(const BD4& bd)
{
    const DescriptorTaulaDBF* t = TaulaPerAccessor(bd, true);
    if (!t)
        return 0;
    uint32_t suma = 0;
    for (const DescriptorCampDBF& c : t->Camp)
        suma += c.BytesPerCamp;
    return suma;
}

// The stream belongs to the table, which closes it through TancaFitxerBD4. Null also means that
// the table is closed at the moment.
std::FILE* DonaFitxerObertBD4(const BD4& bd)
{
    if (bd.tipus == BD4_DBF)
        return bd.taula_dbf ? bd.taula_dbf->pfitxer : nullptr;
    MostraMissatgeError("Direct file access not allowed for ODBC. Please contact technical support.");
    return nullptr;
}

uint16_t DonaOffsetPrimerRegistreBD4(const BD4& bd)
{
    if (bd.tipus == BD4_DBF)
        return bd.taula_dbf ? bd.taula_dbf->OffsetPrimerRegistre : 0;
    MostraMissatgeError("Direct file access not allowed for ODBC. Please contact technical support.");
    return 0;
}

// --- The tree -------------------------------------------------------------------------------------------

uint32_t DonaNombreTotalCampsBD4(const BD4& bd)
{
    // ODBC is excluded here because DonaNombreCampsBD4 would show its message. A table of 5 fields
    // with one joined to a table of 3 gives 8: the field that carries the join counts too.
    uint32_t n = bd.tipus == BD4_ODBC ? 0 : DonaNombreCampsBD4(bd);
    PerCadaJoin(bd, [&](const BD4& join) { n += DonaNombreTotalCampsBD4(join); });
    return n;
}

uint32_t DonaNombreTaulesBD4(const BD4& bd)
{
    // A table without fields is not counted, but the walk below still looks for joins.
    uint32_t n = bd.tipus != BD4_ODBC && DonaNombreCampsBD4(bd) > 0 ? 1 : 0;
    PerCadaJoin(bd, [&](const BD4& join) { n += DonaNombreTaulesBD4(join); });
    return n;
}

int DonaMidaMaximaCampsBD4(const BD4& bd)
{
    int maxim = 0;
    if (bd.tipus == BD4_DBF || bd.tipus == BD4_RASTER)
        for (uint32_t i = 0; i < DonaNombreCampsBD4(bd); ++i)
            maxim = std::max(maxim, DonaMidaCampBD4(bd, static_cast<uint16_t>(i)));
    PerCadaJoin(bd, [&](const BD4& join) { maxim = std::max(maxim, DonaMidaMaximaCampsBD4(join)); });
    return maxim;
}

// A raster adds nothing for itself, yet the records of the tables joined to its bands are added.
uint32_t DonaMidaRegistresArbreBD4(const BD4& bd)
{
    uint32_t mida = bd.tipus == BD4_DBF && bd.taula_dbf ? bd.taula_dbf->BytesPerRegistre : 0;
    PerCadaJoin(bd, [&](const BD4& join) { mida += DonaMidaRegistresArbreBD4(join); });
    return mida;
}

// One relation of another type anywhere below makes the whole tree not simple. A null or empty
// handle counts as simple. The relation type of the starting handle is tested too, not just those
// of its joins.
int EsRelacioSimpleBD4(const BD4* bd)
{
    if (!bd)
        return 1;
    if (bd->tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    if (!bd->Implementacio())
        return 1;
    const uint8_t t = bd->TipusRelacio;
    if (t != RELACIO_N_1_DICC && t != RELACIO_1_1 && t != RELACIO_1_1_DICC && t != RELACIO_N_1)
        return 0;
    int simple = 1;
    PerCadaJoin(*bd, [&](const BD4& join) { simple = simple && EsRelacioSimpleBD4(&join); });
    return simple;
}

// Finds the owner of a field or band by its address, so a copied descriptor is not recognised. The
// result is a table or a band set according to the kind of its handle, and the caller has to know
// which before casting it.
const void* CercaTaulaDeCampBD4(const BD4& bd, const void* descriptor)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        for (const DescriptorCampDBF& c : bd.taula_dbf->Camp)
            if (&c == descriptor)
                return bd.taula_dbf.get();
    } else if (bd.tipus == BD4_RASTER && bd.bandes) {
        for (const DescriptorBanda& b : bd.bandes->Bandes)
            if (&b == descriptor)
                return bd.bandes.get();
    }
    const void* trobada = nullptr;
    PerCadaJoin(bd, [&](const BD4& join) {
        if (!trobada)
            trobada = CercaTaulaDeCampBD4(join, descriptor);
    });
    return trobada;
}

// Makes the step up the tree: CercaTaulaDeCampBD4 goes from a field to its table, and this goes
// from that table to the field or band that joins it. The current level is searched before going
// deeper. The root table has no parent, so it gives an empty result with tipus 0.
PareJoinBD4 CercaCampPareDeTaulaBD4(BD4& bd, const void* implementacio, int& tipus)
{
    tipus = 0;
    if (!implementacio)
        return {};
    auto te_join = [&](const LlistaJoinsBD4& llista) {
        for (size_t j = 0; j < llista.size(); ++j)
            if (llista[j].Implementacio() == implementacio)
                return true;
        return false;
    };
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        for (DescriptorCampDBF& c : bd.taula_dbf->Camp)
            if (c.ModeCamp == MODE_CAMP_AMB_JOINS && te_join(c.join)) {
                tipus = BD4_DBF;
                return {&c, nullptr};
            }
    } else if (bd.tipus == BD4_RASTER && bd.bandes) {
        for (DescriptorBanda& b : bd.bandes->Bandes)
            if (b.ModeBanda == MODE_CAMP_AMB_JOINS && te_join(b.join)) {
                tipus = BD4_RASTER;
                return {nullptr, &b};
            }
    }
    PareJoinBD4 pare;
    PerCadaJoin(bd, [&](const BD4& join) {
        // Without this test a later call would undo the result, since each call begins by setting
        // tipus to 0.
        if (!pare.camp && !pare.banda)
            pare = CercaCampPareDeTaulaBD4(const_cast<BD4&>(join), implementacio, tipus);
    });
    return pare;
}

void TancaFitxerBD4(BD4& bd)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf)
        TancaFitxersTaulaDBF(*bd.taula_dbf);
}

// PerCadaJoin hands out const handles, so the cast is needed to close the files of each joined
// table.
void TancaFitxersBD4(BD4& bd)
{
    TancaFitxerBD4(bd);
    PerCadaJoin(bd, [](const BD4& join) { TancaFitxersBD4(const_cast<BD4&>(join)); });
}

namespace {

// A table whose file another field's join holds cannot be reopened here.
void ComprovaCampQueTeFitxerObert(DescriptorTaulaDBF& t)
{
    // Both sides are compared as unsigned 16-bit values, because a constant above 32767 would read
    // back negative from the signed member. After the message the member is reset, so the table is
    // then opened through its own file.
    if (static_cast<uint16_t>(t.CampQueTeFitxerObert) != MAX_TIPUS_NUMERADOR_CAMP_DBF) {
        MostraMissatgeError("CampQueTeFitxerObert!=MAX_TIPUS_NUMERADOR_CAMP_DBF not supported for REL4.");
        t.CampQueTeFitxerObert = static_cast<int16_t>(MAX_TIPUS_NUMERADOR_CAMP_DBF);
    }
}

}  // namespace

// Opens this table first and then its joins, and stops at the first failure. Tables opened before
// it stay open; TancaFitxersBD4 closes the whole tree. flags only matters as zero or not zero.
int ReobreFitxersBD4(BD4& bd, unsigned flags)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        ComprovaCampQueTeFitxerObert(*bd.taula_dbf);
        if (ObreFitxerDBFSiNoHaCanviat(*bd.taula_dbf, FILA_TAULA_PRINCIPAL, flags != 0 ? 1 : 0) != 0)
            return 1;
    }
    int resultat = 0;
    PerCadaJoin(bd, [&](const BD4& join) {
        if (resultat == 0)
            resultat = ReobreFitxersBD4(const_cast<BD4&>(join), flags);
    });
    return resultat;
}

// The result 2 means too many tables, with no file opened, and so differs from 1, a failed
// opening.
int ReobreFitxersBD4Limitat(BD4& bd, unsigned flags)
{
    if (DonaNombreTaulesBD4(bd) > MAX_TAULES_REOBRIR_BD4)
        return 2;
    return ReobreFitxersBD4(bd, flags);
}

// Reopens this table without its joins. mostra affects only the message for a handle without a DBF
// table.
int ReobreFitxerBD4(BD4& bd, int mostra)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf) {
        ComprovaCampQueTeFitxerObert(*bd.taula_dbf);
        return ObreFitxerDBFSiNoHaCanviat(*bd.taula_dbf, FILA_TAULA_PRINCIPAL, 1) == 0 ? 0 : 1;
    }
    if (mostra)
        MostraMissatgeError(FormataCadena("%s (ODBC a [PRINCIPAL])", stb(0, msg::Encara_no_implementat).c_str()));
    return 1;
}

// --- Joins and aliases ------------------------------------------------------------------------------------

int AfegeixJoinCampBD4(BD4& nou, uint16_t camp_clau, DescriptorCampDBF* pare, int odbc, DescriptorBanda* banda)
{
    // These three pointers let the rest of the function treat a field and a band alike. A field
    // takes precedence when both are given.
    uint8_t* mode = nullptr;
    LlistaJoinsBD4* joins = nullptr;
    const std::array<std::string, NOMBRE_IDIOMES_DESCRIPCIO>* descripcions = nullptr;
    if (pare) {
        mode = &pare->ModeCamp;
        joins = &pare->join;
        descripcions = &pare->DescripcioCamp;
    } else if (odbc) {
        MostraSenseODBC();
        return 1;
    } else if (banda) {
        mode = &banda->ModeBanda;
        joins = &banda->join;
        descripcions = &banda->DescripcioBanda;
    } else {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 1;
    }
    if (nou.tipus != BD4_DBF || !nou.taula_dbf) {
        MostraSenseODBC();
        return 1;
    }
    try {
        // Ownership passes to the new element, and nou is then left as an empty handle. Anything
        // still needed from it, such as the aliases, must be set or read before the call.
        auto element = std::make_unique<BD4>(std::move(nou));
        nou = BD4();
        DescriptorTaulaDBF& taula = *element->taula_dbf;
        taula.CampRelacional = camp_clau;
        // The key field of the joined table takes over the descriptions of the field it hangs
        // from, unless the table has its own REL.
        if (!element->NomREL && camp_clau < taula.Camp.size())
            taula.Camp[camp_clau].DescripcioCamp = *descripcions;
        // A list left over from another mode is dropped, while in join mode the new table is added
        // after the existing ones.
        if (*mode != MODE_CAMP_AMB_JOINS || joins->empty()) {
            joins->clear();
            *mode = MODE_CAMP_AMB_JOINS;
        }
        joins->Afegeix(std::move(element));
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Returns 2 for the root, which hangs from no list, 1 when the join is not in the tree and 0 once
// removed. After a 0 the pointer passed in no longer leads to a handle.
int TreuJoinBD4(BD4& arrel, BD4* join)
{
    if (join == &arrel)
        return 2;
    LlocJoin lloc;
    if (!join || !CercaLlocJoin(arrel, join, lloc) || lloc.llista->empty()) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 1;
    }
    BD4& element = (*lloc.llista)[lloc.index];
    // The key cache is released while the joined table still exists, because the call needs that
    // table.
    if (lloc.camp && element.taula_dbf)
        AlliberaCauClausJoinDBF(lloc.camp, *element.taula_dbf);
    AlliberaBD4(element);
    lloc.llista->Elimina(lloc.index);
    // Without joins the field or band has to leave join mode, or it would stay hidden with nothing
    // below it.
    if (lloc.llista->empty()) {
        lloc.llista->clear();
        *lloc.mode = MODE_CAMP_VISIBLE;
    }
    return 0;
}

int CreaNomsAliesBD4(BD4& arrel, BD4& nou, const DescriptorCampDBF* pare, int odbc, const DescriptorBanda* banda)
{
    if (!pare && !odbc && !banda)
        return 1;
    // After these two tests a null pare guarantees a banda, so the code below can use it without
    // checking.
    if (odbc && !pare) {
        MostraSenseODBC();
        return 1;
    }
    try {
        std::string text;
        size_t joins = 0;
        if (pare) {
            text = pare->NomCamp;
            joins = pare->join.size();
        } else {
            text = !banda->Nom.empty() ? banda->Nom : TreuExtensio(DonaNomSenseAdreca(banda->NomFitxer));
            joins = banda->join.size();
        }
        // The number of joins already present goes into the text: "CODE_" for the first table and
        // "CODE_1_" for the second, followed by the name of the table.
        text += joins != 0 ? FormataCadena("_%d_", static_cast<int>(joins)) : std::string("_");
        text += DonaNomPerMostrarBD4(nou);
        if (text.size() > MAX_TEXT_ALIES)
            text.resize(MAX_TEXT_ALIES);
        // Works byte by byte: "CODE_roads.dbf" becomes "CODE_ROADS_DBF". Bytes outside ASCII
        // become underscores, so a multi-byte character split by the cut above leaves no broken
        // text.
        for (char& c : text) {
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                c = '_';
        }
        const LlistaJoinsBD4& germans = pare ? pare->join : banda->join;
        std::optional<std::string> alies_join = NomLliure(text, [&](const std::string& prova) {
            for (size_t j = 0; j < germans.size(); ++j)
                if (germans[j].alies && *germans[j].alies == prova)
                    return true;
            return false;
        });
        // This search covers the tree below arrel rather than one list, so the two names can end
        // with different suffixes.
        std::optional<std::string> alies =
            NomLliure(text, [&](const std::string& prova) { return AliesUsatAArbre(arrel, prova); });
        // Nothing has been written to nou yet, so a failure leaves its names as they were.
        if (!alies_join || !alies) {
            MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
            return 1;
        }
        nou.alies_join = std::move(alies_join);
        nou.alies = std::move(alies);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// --- Field descriptors by kind -------------------------------------------------------------------------------

std::unique_ptr<DescriptorCampDBF> CreaDescriptorCampBD4(uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return nullptr;
    }
    try {
        auto camp = std::make_unique<DescriptorCampDBF>();
        // Puts the new descriptor in the same state as a released one, so both look alike to the
        // rest of the code.
        AlliberaCampDBF(*camp);
        return camp;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

void AlliberaDescriptorCampBD4(std::unique_ptr<DescriptorCampDBF>& camp, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return;
    }
    camp.reset();
}

int AfegeixCampFitxerTaula(const std::string& fitxer, const DescriptorCampDBF& camp, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    const TaulaDBF taula = LlegeixCapcaFitxerDBF(fitxer, 0);
    // Index of the last existing field, after which the new one goes: 3 for a table with four
    // fields. It is -1 when there are no fields or the header cannot be read.
    const int32_t despres = taula ? static_cast<int32_t>(taula->Camp.size()) - 1 : -1;
    return CreaCamp(fitxer, 1, despres, {camp}, 1, 1, 1, 0, 0) ? 1 : 0;
}

char DonaTipusCampDescriptor(const DescriptorCampDBF& camp, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return '\0';
    }
    return camp.TipusCamp;
}

int CopiaNomCamp(std::string& desti, const std::string& nom, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    // Cut to the maximum length of a DBF field name; for ODBC desti is not touched.
    desti = nom.substr(0, MAX_NOM_CAMP_DBF);
    return 1;
}

int DonaOffsetCampDBF(const DescriptorTaulaDBF& taula, uint16_t i, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    if (i >= taula.Camp.size()) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 0;
    }
    return taula.Camp[i].BytesAcumulats;
}

uint8_t DonaTipusGeoTopoCamp(const DescriptorCampDBF& camp, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    return camp.TipusCampGeoTopo;
}

uint8_t DonaTipusGeoTopoCampDBF(const DescriptorTaulaDBF& taula, uint16_t i, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    if (i >= taula.Camp.size()) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 0;
    }
    return taula.Camp[i].TipusCampGeoTopo;
}

int PosaTipusGeoTopoCampDBF(DescriptorTaulaDBF& taula, int i, uint8_t valor, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    // -1 is what the field searches return for an absent field, so their result can be passed on
    // directly: nothing is written and it counts as done.
    if (i == -1)
        return 1;
    if (i < 0 || static_cast<size_t>(i) >= taula.Camp.size()) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 0;
    }
    taula.Camp[static_cast<size_t>(i)].TipusCampGeoTopo = valor;
    return 1;
}

// A table given by the caller is searched instead of the one in bd. The mark for a missing field
// is turned into -1 so that callers can test for a negative index.
int CercaCampGeoTopoBD4(uint8_t codi, const DescriptorTaulaDBF* taula, const BD4& bd)
{
    if (!taula) {
        if (bd.tipus != BD4_DBF || !bd.taula_dbf)
            return -1;
        taula = bd.taula_dbf.get();
    }
    const uint16_t i = DonaIndexCampGeoTopo(*taula, codi);
    return i == CAMP_DBF_INEXISTENT ? -1 : static_cast<int>(i);
}

int DonaIndexCampPerNomDBF(const DescriptorTaulaDBF& taula, const std::string& nom, uint8_t tipus)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return -1;
    }
    const uint16_t i = DonaIndexCampDBF(taula, FILA_TAULA_PRINCIPAL, nom);
    return i == CAMP_DBF_INEXISTENT ? -1 : static_cast<int>(i);
}

int DonaIndexCampPerNomBD4(const BD4& bd, const std::string& nom)
{
    if (bd.tipus == BD4_DBF && bd.taula_dbf)
        return DonaIndexCampPerNomDBF(*bd.taula_dbf, nom, BD4_DBF);
    if (bd.tipus == BD4_RASTER && bd.bandes) {
        // Band names are compared without regard to ASCII case and the first match wins. Bands
        // without a name are skipped, so an empty name finds nothing.
        for (size_t i = 0; i < bd.bandes->Bandes.size(); ++i)
            if (!bd.bandes->Bandes[i].Nom.empty() && IgualsSenseMajusculesASCII(bd.bandes->Bandes[i].Nom, nom))
                return static_cast<int>(i);
        return -1;
    }
    if (bd.tipus == BD4_ODBC)
        MostraSenseODBC();
    return -1;
}

int ObreTaulaDeFitxerBD4(BD4& bd, const std::string& fitxer)
{
    // Only the table is replaced. The kind of the handle is not set here, so it must already be
    // BD4_DBF for the accessors to use the table. If opening fails, the previous table is gone
    // too.
    bd.taula_dbf = ObreTaulaDBF(fitxer);
    return bd.taula_dbf ? 1 : 0;
}

int DesaCapcaTaulaBD4(uint8_t tipus, DescriptorTaulaDBF& taula)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    return DesaCapcaDBF(taula, 0, 1);
}

int AfegeixCampsTaulaBD4(DescriptorTaulaDBF* taula, uint8_t tipus, int n)
{
    if (tipus == BD4_ODBC) {
        MostraSenseODBC();
        return 0;
    }
    if (!taula) {
        MostraMissatgeError(stb(0, msg::Error_intern_programa_acabara));
        return 0;
    }
    // n may be negative to take fields away. The upper limit leaves out CAMP_DBF_INEXISTENT,
    // because that index value means "no such field".
    const int nou = static_cast<int>(taula->Camp.size()) + n;
    if (nou < 0 || nou > CAMP_DBF_INEXISTENT - 1) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 0;
    }
    return CanviaNombreCampsDBF(*taula, static_cast<uint16_t>(nou));
}

std::string DonaDataEstilDBF(uint8_t tipus, std::string& text)
{
    if (tipus != BD4_DBF) {
        MostraSenseODBC();
        text.clear();
        return text;
    }
    return DataDBFaText(text);
}

// Rewrites text in the form the field stores and returns 0 when the value cannot be stored. Tables
// that are not DBF, and field types not listed, leave the text as it is and return 1.
int DonaFormataDadesODBC_EstilDBF(const DescriptorTaulaDBF& taula, uint16_t i, uint8_t tipus, std::string& text)
{
    if (tipus != BD4_DBF)
        return 1;
    if (i >= taula.Camp.size()) {
        MostraErrorIntern(__LINE__, MODUL_ODBC_DBF);
        return 0;
    }
    const DescriptorCampDBF& camp = taula.Camp[i];
    switch (camp.TipusCamp) {
    case 'C':
        FormataValorCampDBF(text, camp, nullptr, 0);
        return 1;
    case 'D':
        DataDBFaText(text);
        return 1;
    case 'L':
        if (!text.empty())
            text[0] = DonaValorLogicDBF(text[0], ' ');
        return 1;
    case 'N': {
        TreuBlancsExtrems(text);
        if (text.empty()) {
            // An empty number is stored as blanks over the full width, so it stays different from
            // zero.
            text.assign(camp.BytesPerCamp, ' ');
            return 1;
        }
        char* fi = nullptr;
        const double valor = std::strtod(text.c_str(), &fi);
        // The whole text has to be a number: for "12a" the conversion stops at the "a" and the
        // value is refused.
        if (!fi || *fi != '\0' || fi == text.c_str()) {
            MostraMissatgeError("Catastrophic Error: FUNC: DonaFormataDadesODBC_EstilDBF");
            return 0;
        }
        // With a width of 8 and 2 decimals, 3.14159 becomes four spaces and "3.14". With a width
        // of 5, 12345.6 would need the 8 characters of "12345.60" and is refused, leaving in text
        // the trimmed input.
        std::string format = FormataCadena("%*.*f", static_cast<int>(camp.BytesPerCamp),
                                           static_cast<int>(camp.DecimalsCamp), valor);
        // A number wider than its field is refused, never cut.
        if (format.size() > camp.BytesPerCamp) {
            MostraMissatgeError(
                FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(camp.BytesPerCamp)));
            return 0;
        }
        text = std::move(format);
        return 1;
    }
    default:
        return 1;
    }
}

// --- Display ---------------------------------------------------------------------------------------------

int EsCampVisibleBD4(const BD4& bd, uint16_t i)
{
    // Kinds other than DBF and raster answer 1 without looking at the index.
    if (bd.tipus != BD4_DBF && bd.tipus != BD4_RASTER) {
        if (bd.tipus == BD4_ODBC)
            MostraSenseODBC();
        return 1;
    }
    return PerCamp<int>(
        bd, i, 0, [](const DescriptorCampDBF& c) { return EsCampDBFVisible(c) ? 1 : 0; },
        [](const DescriptorBanda& b) {
            // For bands only the mode decides; the rule about a leading underscore applies to DBF
            // fields.
            return b.ModeBanda != MODE_CAMP_OCULT && b.ModeBanda != MODE_CAMP_AMB_JOINS ? 1 : 0;
        });
}

// The mode plays no part, so a field hidden from view can still be offered for symbols if its
// simbolitzable mark is set.
int EsCampSimbolitzableBD4(const BD4& bd, uint16_t i)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf)
        return 1;
    return PerCamp<int>(
        bd, i, 0,
        [](const DescriptorCampDBF& c) {
            return EsTipusCampDBFAdmes(c.TipusCamp) && (c.NomCamp.empty() || c.NomCamp[0] != '_') && c.simbolitzable
                       ? 1
                       : 0;
        },
        [](const DescriptorBanda&) { return 1; });
}

int EsCampGeoTopoVisibleBD4(uint8_t codi, const DescriptorTaulaDBF* taula, const BD4& bd)
{
    const int i = CercaCampGeoTopoBD4(codi, taula, bd);
    if (i < 0)
        return 0;
    // The index found refers to taula, so the field must be read from there and not from bd.
    if (taula)
        return EsCampDBFVisible(taula->Camp[static_cast<size_t>(i)]) ? 1 : 0;
    return EsCampVisibleBD4(bd, static_cast<uint16_t>(i));
}

namespace {

bool EsDBF(const BD4& bd) { return bd.tipus == BD4_DBF && bd.taula_dbf; }
// Does not check anything: the caller must have tested EsDBF and kept i below the number of
// fields.
bool Visible(const BD4& bd, uint32_t i) { return EsCampDBFVisible(bd.taula_dbf->Camp[i]); }

}  // namespace

// Accepts bands as well as DBF fields, unlike the searches that follow. When nothing is visible, i
// is set to 0.
int CercaPrimerCampVisibleBD4(const BD4& bd, uint16_t& i)
{
    const uint32_t n = DonaNombreCampsBD4(bd);
    for (uint32_t k = 0; k < n; ++k)
        if (EsCampVisibleBD4(bd, static_cast<uint16_t>(k))) {
            i = static_cast<uint16_t>(k);
            return 1;
        }
    i = 0;
    return 0;
}

int CercaDarrerCampVisibleBD4(const BD4& bd, uint16_t& i)
{
    if (!EsDBF(bd))
        return 0;
    // The decrement in the condition lets an unsigned counter run from the last field down to 0
    // and stop there. If no field is visible, i keeps its value.
    for (uint32_t k = static_cast<uint32_t>(bd.taula_dbf->Camp.size()); k-- > 0;)
        if (Visible(bd, k)) {
            i = static_cast<uint16_t>(k);
            return 1;
        }
    return 0;
}

// Looks from i forward, i included, and only then backward, so the result is not always the
// nearest: from 5, with just 3 and 9 visible, it gives 9.
int CercaCampVisibleProperBD4(const BD4& bd, uint16_t& i)
{
    if (!EsDBF(bd))
        return 0;
    const uint32_t n = static_cast<uint32_t>(bd.taula_dbf->Camp.size());
    for (uint32_t k = i; k < n; ++k)
        if (Visible(bd, k)) {
            i = static_cast<uint16_t>(k);
            return 1;
        }
    // The minimum covers an i beyond the last field, in which case the search starts from the end.
    for (uint32_t k = std::min<uint32_t>(i, n); k-- > 0;)
        if (Visible(bd, k)) {
            i = static_cast<uint16_t>(k);
            return 1;
        }
    return 0;
}

// Each step goes to the next visible field. With field 2 hidden, two steps from 1 lead to 3 and
// then 4. If the fields run out, the result is limit, which is not checked for visibility; a
// result above limit is lowered to it.
int AvancaCampsVisiblesBD4(const BD4& bd, uint16_t& i, int n, int limit)
{
    if (!EsDBF(bd))
        return 0;
    const uint32_t total = static_cast<uint32_t>(bd.taula_dbf->Camp.size());
    uint32_t k = i;
    for (int pas = 0; pas < n; ++pas) {
        uint32_t seguent = k + 1;
        while (seguent < total && !Visible(bd, seguent))
            ++seguent;
        if (seguent >= total) {
            i = static_cast<uint16_t>(limit);
            return limit;
        }
        k = seguent;
    }
    const int resultat = std::min(static_cast<int>(k), limit);
    i = static_cast<uint16_t>(resultat);
    return resultat;
}

int RetrocedeixCampsVisiblesBD4(const BD4& bd, uint16_t& i, int n, int limit)
{
    if (!EsDBF(bd))
        return 0;
    // Signed, unlike its counterpart in AvancaCampsVisiblesBD4, because the search has to reach -1
    // to notice that no visible field is left. Here limit is the lower bound.
    int k = i;
    for (int pas = 0; pas < n; ++pas) {
        int anterior = k - 1;
        while (anterior >= 0 && !Visible(bd, static_cast<uint32_t>(anterior)))
            --anterior;
        if (anterior < 0) {
            i = static_cast<uint16_t>(limit);
            return limit;
        }
        k = anterior;
    }
    const int resultat = std::max(k, limit);
    i = static_cast<uint16_t>(resultat);
    return resultat;
}

// Ten pixels for each character and eight more per column, so three characters take 38.
int DonaAmpladaPixelsColumna(int caracters) { return 10 * caracters + 8; }

int DonaNombreFilesVisibles(int files)
{
    if (files == -1)
        return 0;
    const int alcada = std::max(0, VistaTaulaBD4.alcada);
    // The fixed 54 pixels and 24 for each title line are taken off before dividing by the 24 of a
    // row. A height of 600 with one title line gives 522 / 24, that is 21 rows. The result never
    // exceeds 30 or the number of rows asked for.
    const int cabuda = (alcada - 24 * VistaTaulaBD4.linies_titol - 54) / 24;
    return std::min({files, cabuda, 30});
}

int DonaNombreColumnesVisibles(const BD4& bd, uint16_t primer_camp, uint32_t primer_registre)
{
    if (!EsDBF(bd))
        return 0;
    // The column of record numbers is sized for the first record shown, with at least three
    // digits: record 12345 with a base of 1 needs five digits, 58 pixels. The sum is done in 64
    // bits so that a large record number does not wrap.
    const uint32_t digits =
        std::max<uint32_t>(3, NombreDigits(static_cast<uint64_t>(primer_registre) + VistaTaulaBD4.base_registres));
    int total = DonaAmpladaPixelsColumna(static_cast<int>(digits));
    int columnes = 0;
    const uint32_t n = static_cast<uint32_t>(bd.taula_dbf->Camp.size());
    for (uint32_t k = primer_camp; k < n && k <= MAX_CAMP_COLUMNES; ++k) {
        if (!Visible(bd, k))
            continue;
        // Counted before the width is tested, so a last column that fits only in part is included.
        // With a width of 200 and fields of 10 characters, 38 + 108 is 146 and the next column
        // reaches 254, which gives 2 columns.
        ++columnes;
        total += DonaAmpladaPixelsColumna(bd.taula_dbf->Camp[k].AmpladaDesitjada);
        if (total > VistaTaulaBD4.amplada)
            break;
    }
    return columnes;
}
