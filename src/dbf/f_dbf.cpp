/*
 * Reads, checks, writes, compares and edits dBASE tables through a descriptor that mirrors the
 * 32-byte header and the 32-byte field descriptors of the file. Reading validates the header
 * against the file size, then leaves the file closed with its stamp (segell) recorded; opening it
 * later compares that stamp with the disk to notice changes made elsewhere. The members pfitxer,
 * ModeLectura and segell are shared by nearly all the file operations and have to stay in step.
 * Before a header is written, CalculaDesplacamentsCampsDBF or an equivalent step has to refresh
 * offsets and lengths. Changes of record layout go through ReemplacaFitxer, so a new file is built
 * beside the old one and the descriptor is swapped after that succeeds.
 */
#include "dbf/f_dbf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/cp1252.h"
#include "base/majuscules.h"
#include "base/marca_utf8.h"
#include "dbf/associades.h"
#include "dbf/bd4.h"
#include "dbf/fitxer_rel1.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/iu.h"

namespace {

constexpr const char* MODUL_CAPCA_DBF = "CapcaDBF";
constexpr uint8_t AMPLADA_CAMP_NOU = 50;
// Upper limit that CalculaAmpladaDesitjadaCamp puts on fields other than dates, so that a
// 254-character text or a long description does not ask for a huge column.
constexpr uint8_t MAX_AMPLADA_DESITJADA = 80;
// FesNomCampUnic reserves at most three characters for the suffix, so a larger limit here also
// needs a change in how it counts digits.
constexpr unsigned MAX_SUFIX_NOM_UNIC = 999;
constexpr unsigned MAX_SUFIX_DESCRIPCIO_UNICA = 255;

// The readers below use fixed offsets up to byte 31 in both blocks, and the formula 32 * n + 33
// appears in several functions; other sizes would break them all.
static_assert(MIDA_CAPCALERA_DBF == 32 && MIDA_DESCRIPTOR_CAMP_DBF == 32);

// The bytes are joined by hand, low byte first, so the result does not depend on the byte order of
// the machine: 0x81 0x00 gives 129.
uint16_t Llegeix16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
// Unlike the 16-bit reader, this one widens before shifting: a top byte of 0x80 or more shifted by
// 24 as a signed int would not fit.
uint32_t Llegeix32(const uint8_t* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}
// Counterpart of Llegeix16, low byte first: 129 is appended as 0x81 0x00.
void Escriu16(std::string& s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Escriu32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The length comes from the array type, so a reserved block takes the same number of bytes in the
// file as in the descriptor, and what follows it keeps its offset.
template <size_t N>
void EscriuBytes(std::string& s, const std::array<uint8_t, N>& bytes)
{
    s.append(reinterpret_cast<const char*>(bytes.data()), N);
}


uint8_t CodiJocCaracPerDefecte() { return DonaCodiDBFDeJocCarac(DonaJocCaracDBFPerDefecte()); }

// The language byte a table written afresh gets when it has none: that of
// the code page its .cpg gave (1252, 850; UTF-8 has none and keeps 0), else
// that of new tables.
uint8_t CodiJocCaracTaulaNova(const DescriptorTaulaDBF& t)
{
    // A byte that is already set wins over the .cpg, the same priority DonaJocCaracDBF applies
    // when reading.
    if (t.CodiJocCaracters != 0 || t.JocCaracCpg == JOC_CARAC_UTF8)
        return t.CodiJocCaracters;
    return t.JocCaracCpg != 0 ? DonaCodiDBFDeJocCarac(t.JocCaracCpg) : CodiJocCaracPerDefecte();
}

// Visual FoxPro tables, whose back-link follows the terminator.
bool EsVersioVisualFoxPro(uint8_t versio) { return versio == 0x30 || versio == 0x31; }


// A field with every member zero, as a zero-filled block would hold it.
DescriptorCampDBF CampZero()
{
    DescriptorCampDBF camp;
    // A type of '\0' matches none of the letters tested in this code, so a field made here needs a
    // real type before its cells can be handled.
    camp.TipusCamp = 0;
    camp.ModeCamp = 0;
    camp.simbolitzable = 0;
    InicialitzaBlocEstadistic(camp.estadistics);
    return camp;
}

// The header, the field descriptors and the terminator, as written.
std::string ConstrueixCapcalera(const DescriptorTaulaDBF& t)
{
    // The order of these appends is the file layout: LlegeixCapcaFitxerDBF reads the same items at
    // fixed offsets, so moving or resizing one here shifts what follows it. The result is 32 * (n
    // + 1) + 1 bytes, 129 for three fields.
    std::string s;
    s.reserve(MIDA_CAPCALERA_DBF + MIDA_DESCRIPTOR_CAMP_DBF * t.Camp.size() + 1);
    s += static_cast<char>(t.versio);
    // One byte holds the years since 1900, so 2024 is stored as 124; the reader adds the 1900
    // back.
    s += static_cast<char>(static_cast<uint8_t>(t.any - 1900));
    s += static_cast<char>(t.mes);
    s += static_cast<char>(t.dia);
    // This lands at offset 4, where EscriuNombreRegistresDBF later overwrites the count without
    // rebuilding the header.
    Escriu32(s, t.nRegistres);
    // The first record's offset is taken as it stands in the descriptor and may be larger than the
    // bytes built here; the callers that keep extra bytes before the records write them
    // themselves.
    Escriu16(s, t.OffsetPrimerRegistre);
    Escriu16(s, t.BytesPerRegistre);
    EscriuBytes(s, t.reserved_1);
    s += static_cast<char>(t.transaccio);
    s += static_cast<char>(t.encriptat);
    EscriuBytes(s, t.dbf_on_a_LAN);
    s += static_cast<char>(t.MDX_flag);
    // Offset 29, the position LlegeixCodiJocCaracDBF reads directly.
    s += static_cast<char>(t.CodiJocCaracters);
    EscriuBytes(s, t.reserved_2);
    for (const DescriptorCampDBF& c : t.Camp) {
        // A name of 11 read from another program's table is kept whole.
        std::string nom = c.NomCamp.substr(0, MAX_NOM_CAMP_DBF + 1);
        // Short names are filled with NULs to 11 bytes, which is also where the reader stops:
        // "AREA" is followed by seven of them.
        nom.resize(MAX_NOM_CAMP_DBF + 1, '\0');
        s += nom;
        s += c.TipusCamp;
        EscriuBytes(s, c.reserved_1);
        s += static_cast<char>(c.BytesPerCamp);
        // For types other than 'N' and 'F' the file gets 0, whatever the descriptor holds, so
        // decimals left on a text field do not reach the disk.
        s += static_cast<char>(c.TipusCamp == 'N' || c.TipusCamp == 'F' ? c.DecimalsCamp : 0);
        EscriuBytes(s, c.reserved_2);
        s += static_cast<char>(c.MDX_camp);
    }
    s += static_cast<char>(FI_CAPCALERA_DBF);
    return s;
}

// Whether the header and record lengths of the descriptor fit their 16 bits.
bool CapcaleraRepresentable(const DescriptorTaulaDBF& t)
{
    // Starts at 1 for the deletion flag that opens each record. The sum is 64 bits wide, so it
    // exposes totals that the 16-bit members would have wrapped.
    uint64_t llarg = 1;
    for (const DescriptorCampDBF& c : t.Camp)
        llarg += c.BytesPerCamp;
    // The header part allows up to 2046 fields: 32 * 2047 + 1 is 65505, while one more field gives
    // 65537.
    return MIDA_CAPCALERA_DBF * (t.Camp.size() + 1) + 1 <= 0xFFFF && llarg <= 0xFFFF;
}

// Append modes are left out because in them fwrite goes to the end of the file whatever fseek
// said; read-only modes cannot write.
bool EsModeEscripturaPosicionada(const std::string& mode) { return mode == "r+b" || mode == "wb" || mode == "w+b"; }
bool EsModeEscripturaAdmes(const std::string& mode)
{
    return EsModeEscripturaPosicionada(mode) || mode == "ab" || mode == "a+b";
}

// Writes bytes at an offset of the table's file: through the open file when
// it writes where it seeks, else through a handle of its own (an append mode
// would put them at the end). The stamp is read again when the file is closed.
bool EscriuBytesATaula(DescriptorTaulaDBF& t, long offset, const std::string& bytes)
{
    // Flushing here makes a full disk show up as a failure of this call and not at some later
    // close.
    if (t.pfitxer && EsModeEscripturaPosicionada(t.ModeLectura)) {
        return std::fseek(t.pfitxer, offset, SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), t.pfitxer) == bytes.size() && std::fflush(t.pfitxer) == 0;
    }
    // What the open handle still has buffered goes out before the second handle touches the file.
    if (t.pfitxer)
        std::fflush(t.pfitxer);
    std::FILE* f = ObreFitxer(t.NomFitxer, "r+b");
    if (!f)
        return false;
    bool fet = std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that it happens even after a failed write, and
    // its result counts because buffered bytes may reach the disk only then.
    fet = std::fclose(f) == 0 && fet;
    // With no handle open there will be no later close to refresh the stamp, and without this the
    // next open would take our own write for a change made elsewhere.
    if (!t.pfitxer)
        LlegeixSegellFitxer(t.NomFitxer, t.segell);
    return fet;
}

// Clearing the pointer keeps the descriptor's destructor from closing the same file twice. The
// result of fclose is ignored here; Tanca_Una_BaseDeDades and TancaFitxersTaulaDBF are the ones
// that report it.
void TancaFitxerSiObert(DescriptorTaulaDBF& t)
{
    if (t.pfitxer) {
        std::fclose(t.pfitxer);
        t.pfitxer = nullptr;
    }
}

// A short read counts as a failure, so callers never work on a partly filled buffer.
bool LlegeixExacte(std::FILE* f, void* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }

// The new value of a cell of the field whose width changes (w to w').
std::string NouValorCella(char tipus, std::string_view vell, size_t nova)
{
    // Text is left-aligned, so it is cut or padded on the right; numbers are right-aligned, so
    // blanks are added or removed on the left. The old width is the length of the view, which
    // means callers must pass the whole cell, blanks included.
    const size_t w = vell.size();
    if (tipus == 'C' || tipus == 'L') {
        std::string s(vell.substr(0, std::min(w, nova)));
        s.resize(nova, ' ');
        return s;
    }
    // 'N' and 'F'
    if (nova >= w)
        return std::string(nova - w, ' ') + std::string(vell);
    // Narrowing a number: fi ends up just after the last non-blank byte and k at the start of that
    // run, so fi - k is the length of the number. A blank cell gives 0 and takes the first return
    // below.
    size_t fi = w;
    while (fi > 0 && vell[fi - 1] == ' ')
        --fi;
    size_t k = fi;
    while (k > 0 && vell[k - 1] != ' ')
        --k;
    // The number is shorter than the new width, so the last bytes of the cell are kept: "   42"
    // narrowed to 3 becomes " 42".
    if (fi - k < nova)
        return std::string(vell.substr(w - nova));
    // The run fills or exceeds the new width, so its first bytes are kept: "  123" to 3 gives
    // "123", but "12345" to 3 also gives "123". CanviaMidaCampDBF looks for such altered values
    // before it rewrites the file.
    return std::string(vell.substr(k, nova));
}

// Works on a copy, because TreuBlancsExtrems changes the string it is given and callers here pass
// views into a record buffer.
std::string TreuBlancs(std::string_view text)
{
    std::string s(text);
    return TreuBlancsExtrems(s);
}

// Either table may be null and is then shown as "NULL". The DBF is mentioned as a suspect only for
// two different files; with one file on both sides, the hint points to the REL alone.
void MostraDiferenciaTaulesDBF(const DescriptorTaulaDBF* a, const DescriptorTaulaDBF* b, const std::string& diferencia)
{
    const char* na = a ? a->NomFitxer.c_str() : "NULL";
    const char* nb = b ? b->NomFitxer.c_str() : "NULL";
    std::string text = FormataCadena("Comparing\n\t%s\nand\n\t%s\n\n-> %s.\n\n", na, nb, diferencia.c_str());
    if (a && b && !IgualsSenseMajusculesASCII(a->NomFitxer, b->NomFitxer))
        text += "Check DBF or the corresponding REL.";
    else
        text += "Check the corresponding REL.";
    MostraMissatgeError(text);
}

// Every member of the table but the fields and the open file.
void CopiaMembresSenseCamps(DescriptorTaulaDBF& d, const DescriptorTaulaDBF& f)
{
    // A member added to the table has to be added here and in the move assignment, or copies and
    // moves will lose it. The handle stays out because two descriptors owning it would both close
    // it. CauClausJoin is not copied either, so a new copy starts with no join key cache.
    d.NomFitxer = f.NomFitxer;
    d.segell = f.segell;
    d.certificat = f.certificat;
    d.CodiJocCaracters = f.CodiJocCaracters;
    d.JocCaracCpg = f.JocCaracCpg;
    d.SubstitucioInformada = f.SubstitucioInformada;
    d.ModeLectura = f.ModeLectura;
    d.nRegistres = f.nRegistres;
    d.BytesPerRegistre = f.BytesPerRegistre;
    d.ncamps = f.ncamps;
    d.OffsetPrimerRegistre = f.OffsetPrimerRegistre;
    d.CampIdGrafic = f.CampIdGrafic;
    d.CampIdEntitat = f.CampIdEntitat;
    d.any = f.any;
    d.mes = f.mes;
    d.dia = f.dia;
    d.versio = f.versio;
    d.reserved_1 = f.reserved_1;
    d.transaccio = f.transaccio;
    d.encriptat = f.encriptat;
    d.dbf_on_a_LAN = f.dbf_on_a_LAN;
    d.MDX_flag = f.MDX_flag;
    d.reserved_2 = f.reserved_2;
    d.CampQueTeFitxerObert = f.CampQueTeFitxerObert;
    d.CampRelacional = f.CampRelacional;
    d.PucFerCercaBinaria = f.PucFerCercaBinaria;
}

}  // namespace

// --- Special members ------------------------------------------------------------

TaulaAssociadaREL1::TaulaAssociadaREL1() = default;

// pfitxer is missing from the list on purpose of ownership: the destructor closes it, so two
// objects must not hold the same handle. A copy therefore starts closed. New members have to be
// added both here and in the move assignment.
TaulaAssociadaREL1::TaulaAssociadaREL1(const TaulaAssociadaREL1& altre)
    : NomFitxer(altre.NomFitxer),
      segell(altre.segell),
      CampPropietari(altre.CampPropietari),
      nRegistres(altre.nRegistres),
      BytesPerRegistre(altre.BytesPerRegistre),
      ncamps(altre.ncamps),
      Camp(altre.Camp),
      OffsetPrimerRegistre(altre.OffsetPrimerRegistre),
      CampClau(altre.CampClau),
      CauClaus(altre.CauClaus),
      PucFerCercaBinaria(altre.PucFerCercaBinaria),
      CodiJocCaracters(altre.CodiJocCaracters),
      JocCaracCpg(altre.JocCaracCpg),
      SubstitucioInformada(altre.SubstitucioInformada)
{
}

// Relies on the members' initial values: the assignment closes a non-null pfitxer first, so that
// pointer has to be null before it runs.
TaulaAssociadaREL1::TaulaAssociadaREL1(TaulaAssociadaREL1&& altre) noexcept { *this = std::move(altre); }

TaulaAssociadaREL1& TaulaAssociadaREL1::operator=(const TaulaAssociadaREL1& altre)
{
    if (this != &altre) {
        // The copy is made before anything is touched, so if memory runs out the target keeps its
        // old content and its open file.
        TaulaAssociadaREL1 copia(altre);
        *this = std::move(copia);
    }
    return *this;
}

TaulaAssociadaREL1& TaulaAssociadaREL1::operator=(TaulaAssociadaREL1&& altre) noexcept
{
    // Without this test, moving an object onto itself would close its file and then lose the
    // handle.
    if (this != &altre) {
        if (pfitxer)
            std::fclose(pfitxer);
        NomFitxer = std::move(altre.NomFitxer);
        pfitxer = altre.pfitxer;
        // The source gives the handle up; otherwise its destructor would close a file this object
        // is still using.
        altre.pfitxer = nullptr;
        segell = altre.segell;
        CampPropietari = altre.CampPropietari;
        nRegistres = altre.nRegistres;
        BytesPerRegistre = altre.BytesPerRegistre;
        ncamps = altre.ncamps;
        Camp = std::move(altre.Camp);
        OffsetPrimerRegistre = altre.OffsetPrimerRegistre;
        CampClau = altre.CampClau;
        CauClaus = std::move(altre.CauClaus);
        PucFerCercaBinaria = altre.PucFerCercaBinaria;
        CodiJocCaracters = altre.CodiJocCaracters;
        JocCaracCpg = altre.JocCaracCpg;
        SubstitucioInformada = altre.SubstitucioInformada;
    }
    return *this;
}

TaulaAssociadaREL1::~TaulaAssociadaREL1()
{
    if (pfitxer)
        std::fclose(pfitxer);
}

DescriptorCampDBF::DescriptorCampDBF() { InicialitzaBlocEstadistic(estadistics); }
DescriptorCampDBF::DescriptorCampDBF(const DescriptorCampDBF&) = default;
DescriptorCampDBF::DescriptorCampDBF(DescriptorCampDBF&&) noexcept = default;
DescriptorCampDBF& DescriptorCampDBF::operator=(const DescriptorCampDBF&) = default;
DescriptorCampDBF& DescriptorCampDBF::operator=(DescriptorCampDBF&&) noexcept = default;
DescriptorCampDBF::~DescriptorCampDBF() = default;

// A copied table starts closed, even if the original has its file open; functions such as
// CanviaMidaCampDBF rely on that when they prepare a modified copy.
DescriptorTaulaDBF::DescriptorTaulaDBF(const DescriptorTaulaDBF& altre) : Camp(altre.Camp)
{
    CopiaMembresSenseCamps(*this, altre);
}

DescriptorTaulaDBF& DescriptorTaulaDBF::operator=(const DescriptorTaulaDBF& altre)
{
    if (this != &altre) {
        // Same copy-then-move order as in TaulaAssociadaREL1: a failed allocation leaves the
        // target as it was.
        DescriptorTaulaDBF copia(altre);
        *this = std::move(copia);
    }
    return *this;
}

DescriptorTaulaDBF::DescriptorTaulaDBF(DescriptorTaulaDBF&& altre) noexcept { *this = std::move(altre); }

DescriptorTaulaDBF& DescriptorTaulaDBF::operator=(DescriptorTaulaDBF&& altre) noexcept
{
    if (this != &altre) {
        // The file this table had open is closed here. A caller that wants to keep it must first
        // hand it to the source, as CanviaMidaCampDBF does with a swap when the table has no file
        // on disk.
        if (pfitxer)
            std::fclose(pfitxer);
        NomFitxer = std::move(altre.NomFitxer);
        segell = altre.segell;
        certificat = std::move(altre.certificat);
        pfitxer = altre.pfitxer;
        altre.pfitxer = nullptr;
        CodiJocCaracters = altre.CodiJocCaracters;
        JocCaracCpg = altre.JocCaracCpg;
        SubstitucioInformada = altre.SubstitucioInformada;
        ModeLectura = std::move(altre.ModeLectura);
        nRegistres = altre.nRegistres;
        BytesPerRegistre = altre.BytesPerRegistre;
        ncamps = altre.ncamps;
        Camp = std::move(altre.Camp);
        OffsetPrimerRegistre = altre.OffsetPrimerRegistre;
        CampIdGrafic = altre.CampIdGrafic;
        CampIdEntitat = altre.CampIdEntitat;
        any = altre.any;
        mes = altre.mes;
        dia = altre.dia;
        versio = altre.versio;
        reserved_1 = altre.reserved_1;
        transaccio = altre.transaccio;
        encriptat = altre.encriptat;
        dbf_on_a_LAN = altre.dbf_on_a_LAN;
        MDX_flag = altre.MDX_flag;
        reserved_2 = altre.reserved_2;
        CampQueTeFitxerObert = altre.CampQueTeFitxerObert;
        CampRelacional = altre.CampRelacional;
        CauClausJoin = std::move(altre.CauClausJoin);
        PucFerCercaBinaria = altre.PucFerCercaBinaria;
    }
    return *this;
}

DescriptorTaulaDBF::~DescriptorTaulaDBF()
{
    if (pfitxer)
        std::fclose(pfitxer);
}

// --- Opening and reading --------------------------------------------------------------

TaulaDBF ObreTaulaDBF(const std::string& nom) { return LlegeixCapcaDBF(nom, 1); }

// The extension is replaced and not just added when absent, so "roads", "roads.dbf" and
// "roads.rel" all lead to the same table. The result is null after any failure and is otherwise a
// closed table with its descriptor filled.
TaulaDBF LlegeixCapcaDBF(const std::string& nom, int amb_textos_rel)
{
    std::string absolut = DonaCamiAbsolut(TreuExtensio(nom) + ".dbf");
    if (absolut.empty()) {
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, nom.c_str()));
        return nullptr;
    }
    TaulaDBF t = LlegeixCapcaFitxerDBF(absolut, 1);
    if (!t)
        return nullptr;
    // When the texts are not asked for, CampIdGrafic keeps the value ncamps set by
    // LlegeixCapcaFitxerDBF, which is one past the last field and means that there is none.
    if (amb_textos_rel) {
        // A REL that the INI reader refuses (too large, not text) refuses the
        // table, named: its texts are not taken for absent.
        if (const std::string rel = DonaNomRELDeTaula(absolut);
            ComprovaAccesFitxer(rel, 0) == 0 && !TrobaFitxerINIEnCau(rel, 0))
            return nullptr;
        // Without a REL the first field identifies the graphic entities.
        t->CampIdGrafic = 0;
        LlegeixDescripcionsCampsREL(*t);
    }
    // Done last because the width depends on the field description as well as on its name, and the
    // REL step above deals with the descriptions.
    for (DescriptorCampDBF& camp : t->Camp)
        CalculaAmpladaDesitjadaCamp(camp);
    return t;
}

// Reads the header with no REL involved and refuses a file whose header disagrees with its size.
// Failures give null, with a message if informa is set. On success the file has been closed again
// and its stamp noted, so users open it through ObreFitxerDBF.
TaulaDBF LlegeixCapcaFitxerDBF(const std::string& nom_absolut, int informa)
{
    // Early returns through this lambda need no clean-up: the half-built descriptor is destroyed
    // on the way out and its destructor closes the file.
    auto error = [&](uint16_t missatge) -> TaulaDBF {
        if (informa)
            MostraMissatgeError(FormataStb(missatge, nom_absolut.c_str()));
        return nullptr;
    };
    try {
        auto t = std::make_unique<DescriptorTaulaDBF>();
        t->NomFitxer = nom_absolut;
        t->ModeLectura = "rb";
        t->pfitxer = ObreFitxer(t->NomFitxer, "rb");
        if (!t->pfitxer)
            return error(msg::No_puc_obrir_s);
        std::FILE* f = t->pfitxer;
        uint8_t c[MIDA_CAPCALERA_DBF];
        // The seek to the end is there for the ftell that follows, which gives the file size used
        // by the checks below.
        if (!LlegeixExacte(f, c, sizeof c) || std::fseek(f, 0, SEEK_END) != 0)
            return error(msg::Error_llegint_s_fitxer_corrupte);
        const long mida_llegida = std::ftell(f);
        // A failed ftell becomes size 0, and the check on h then refuses the file.
        const uint64_t mida = mida_llegida < 0 ? 0 : static_cast<uint64_t>(mida_llegida);

        t->versio = c[0];
        t->any = static_cast<int16_t>(1900 + c[1]);
        t->mes = c[2];
        t->dia = c[3];
        t->nRegistres = Llegeix32(c + 4);
        t->OffsetPrimerRegistre = Llegeix16(c + 8);
        t->BytesPerRegistre = Llegeix16(c + 10);
        std::memcpy(t->reserved_1.data(), c + 12, 2);
        t->transaccio = c[14];
        t->encriptat = c[15];
        std::memcpy(t->dbf_on_a_LAN.data(), c + 16, 12);
        t->MDX_flag = c[28];
        t->CodiJocCaracters = c[29];
        std::memcpy(t->reserved_2.data(), c + 30, 2);

        // The header must describe what the file holds before anything is
        // allocated or read from it.
        const uint64_t h = t->OffsetPrimerRegistre;
        // The smallest valid header is 33 bytes, the fixed block and a terminator with no fields.
        // An offset equal to the file size is accepted, since that is a table without records.
        if (h < MIDA_CAPCALERA_DBF + 1 || h > mida)
            return error(msg::Format_fitxer_erroni_s);
        // The field count follows from the header length: 129 gives 128 / 32 - 1 = 3. Up to 31
        // extra bytes before the first record vanish in the division, so 136 also gives 3. The
        // check above guarantees that this does not go below zero.
        uint64_t n = (h - 1) / MIDA_DESCRIPTOR_CAMP_DBF - 1;
        if (MIDA_CAPCALERA_DBF + MIDA_DESCRIPTOR_CAMP_DBF * n > mida)
            return error(msg::Format_fitxer_erroni_s);
        // With 3 fields and the format's 263-byte back-link, h is 392 and n starts at 11; the
        // terminator found at offset 128 brings it down to 3. Without this step the back-link
        // would be read as fields.
        if (EsVersioVisualFoxPro(t->versio)) {
            // The header length counts the back-link too: the descriptors
            // end at the terminator.
            for (uint64_t i = 0; i < n; ++i) {
                uint8_t primer;
                const long posicio = static_cast<long>(MIDA_CAPCALERA_DBF + MIDA_DESCRIPTOR_CAMP_DBF * i);
                if (std::fseek(f, posicio, SEEK_SET) != 0 || !LlegeixExacte(f, &primer, 1))
                    return error(msg::Error_llegint_s_fitxer_corrupte);
                if (primer == FI_CAPCALERA_DBF) {
                    n = i;
                    break;
                }
            }
        }
        t->ncamps = static_cast<uint16_t>(n);
        t->Camp = CreaVectorCampsDBF(t->ncamps);
        uint64_t llarg = 1;
        for (uint16_t i = 0; i < t->ncamps; ++i) {
            uint8_t d[MIDA_DESCRIPTOR_CAMP_DBF];
            // The position is set for each descriptor because the code above has left it at the
            // end of the file or at a byte it was probing.
            if (std::fseek(f, static_cast<long>(MIDA_CAPCALERA_DBF + MIDA_DESCRIPTOR_CAMP_DBF * i), SEEK_SET) != 0 ||
                !LlegeixExacte(f, d, sizeof d))
                return error(msg::Error_llegint_s_fitxer_corrupte);
            DescriptorCampDBF& camp = t->Camp[i];
            // Other programs fill all 11 bytes of a name: up to the first NUL.
            const char* nom = reinterpret_cast<const char*>(d);
            camp.NomCamp.assign(nom, strnlen(nom, MAX_NOM_CAMP_DBF + 1));
            camp.TipusCamp = static_cast<char>(d[11]);
            std::memcpy(camp.reserved_1.data(), d + 12, 4);
            camp.BytesPerCamp = d[16];
            camp.DecimalsCamp = d[17];
            std::memcpy(camp.reserved_2.data(), d + 18, 13);
            camp.MDX_camp = d[31];
            // The offset of the field inside the record, starting at 1 after the deletion flag.
            // Widths of 10 and 5 give offsets 1 and 11 and a record of 16 bytes.
            camp.BytesAcumulats = static_cast<uint16_t>(llarg);
            llarg += camp.BytesPerCamp;
            camp.TractamentVariable = DonaTractamentPerDefecte(camp.TipusCamp);
            if (camp.TipusCamp == 'N')
                camp.unitats = "?";
        }
        // The widths must add up exactly to the declared record length, and the declared records
        // must fit in the file. The product is taken in 64 bits so a huge count cannot wrap and
        // pass. Bytes after the last record are accepted, as an end-of-file mark would be.
        if (llarg != t->BytesPerRegistre || h + static_cast<uint64_t>(t->nRegistres) * t->BytesPerRegistre > mida)
            return error(msg::Format_fitxer_erroni_s);
        t->CampQueTeFitxerObert = -1;
        // Closed before the stamp is taken, and the caller receives a table with no open handle.
        TancaFitxerSiObert(*t);
        t->CampIdEntitat = -1;
        // For these two members, an index equal to ncamps means that no field has the role, while
        // CampIdEntitat uses -1 for that. EliminaDescriptorCampDBF and CanviaNombreCampsDBF follow
        // the same convention.
        t->CampIdGrafic = t->ncamps;
        t->CampRelacional = t->ncamps;
        // The .cpg is looked up only if the header has no language byte, since a nonzero byte
        // would take priority over it anyway.
        if (t->CodiJocCaracters == 0)
            t->JocCaracCpg = LlegeixJocCaracCpg(t->NomFitxer);
        // The reference that ObreFitxerDBFSiNoHaCanviat compares with the disk later on.
        LlegeixSegellFitxer(t->NomFitxer, t->segell);
        return t;
    } catch (const std::bad_alloc&) {
        if (informa)
            MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// A result of 0 covers both a table without a language byte and a failed read, so callers cannot
// tell them apart. A null nom keeps the failure silent. The file position is left just after the
// byte.
uint8_t LlegeixCodiJocCaracDBF(std::FILE* fitxer, const char* nom)
{
    uint8_t codi = 0;
    if (!fitxer || std::fseek(fitxer, 29, SEEK_SET) != 0 || std::fread(&codi, 1, 1, fitxer) != 1) {
        if (nom)
            MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom));
        return 0;
    }
    return codi;
}

// informa covers only the failure to open: a read error is reported in both cases, because the
// name is passed on.
uint8_t LlegeixCodiJocCaracFitxerDBF(const std::string& nom, int informa)
{
    std::FILE* f = ObreFitxer(nom, "rb");
    if (!f) {
        if (informa)
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str()));
        return 0;
    }
    uint8_t codi = LlegeixCodiJocCaracDBF(f, nom.c_str());
    std::fclose(f);
    return codi;
}

// Gives 0 for a companion that is absent, blank or names a code page not recognised here, and
// DonaJocCaracDBF then falls back to its default.
int LlegeixJocCaracCpg(const std::string& nom_dbf)
{
    std::optional<std::string> contingut = LlegeixFitxerSencer(TreuExtensio(nom_dbf) + ".cpg", false);
    if (!contingut)
        return 0;
    std::string nom = *contingut;
    // A byte order mark would otherwise count as the first characters of the name and no
    // comparison would match.
    SaltaMarcaUtf8(nom);
    const size_t inici = nom.find_first_not_of(" \t\r\n");
    if (inici == std::string::npos)
        return 0;
    // Blanks and line ends are trimmed at both ends, and the capitals let the comparisons below
    // ignore case: " utf-8\r\n" becomes "UTF-8".
    nom = MajusculesASCII(nom.substr(inici, nom.find_last_not_of(" \t\r\n") + 1 - inici));
    if (nom == "UTF-8" || nom == "UTF8" || nom == "65001")
        return JOC_CARAC_UTF8;
    // "1252", "CP1252", "WINDOWS-1252", "ANSI 1252"; "850", "CP850", "IBM850", "OEM 850".
    for (const char* prefix : {"WINDOWS-", "ANSI ", "OEM ", "CP", "IBM"}) {
        // One prefix at most is removed, and only from the start of the name: "CP1252" becomes
        // "1252" and "IBM850" becomes "850".
        if (nom.rfind(prefix, 0) == 0) {
            nom.erase(0, std::strlen(prefix));
            break;
        }
    }
    if (nom == "1252")
        return JOC_CARAC_ANSI;
    if (nom == "850")
        return JOC_CARAC_OEM;
    return 0;
}

int DonaJocCaracDBF(uint8_t codi, int joc_cpg, int defecte)
{
    if (codi == 0 && joc_cpg != 0)
        return joc_cpg;
    return DonaJocCaracDeCodiDBF(codi, defecte);
}

int DonaJocCaracTaulaDBF(const DescriptorTaulaDBF& taula, int defecte)
{
    return DonaJocCaracDBF(taula.CodiJocCaracters, taula.JocCaracCpg, defecte);
}

int DonaJocCaracTaulaDBF(const TaulaAssociadaREL1& taula)
{
    return DonaJocCaracDBF(taula.CodiJocCaracters, taula.JocCaracCpg);
}

// UTF-8 cells take two steps, first to 1252 and then from 1252 to the program's set; other sets
// are converted directly. The text is changed in place and returned. The informada flag belongs to
// the table, so a loss of characters is reported once and not for each cell.
std::string& ConverteixJocCaracDBFAPrograma(std::string& text, int joc, const std::string& nom, bool& informada)
{
    if (joc != JOC_CARAC_UTF8)
        return ConversorsJocCarac.JocCaracDBFAPrograma(text, joc);
    // Utf8ACp1252 writes '?' for what 1252 lacks: more '?' than the cell
    // held means a character was lost.
    const auto interrogants = [](const std::string& t) { return std::count(t.begin(), t.end(), '?'); };
    // Question marks already in the text must not count as losses: "a?" followed by one character
    // that 1252 lacks goes from one mark to two, while a plain "a?" stays at one.
    const auto abans = interrogants(text);
    text = Utf8ACp1252(text);
    if (interrogants(text) > abans && !informada) {
        informada = true;
        MostraMissatgeError(FormataStb(msg::Caracters_substituits_joc_carac_s, nom.c_str()));
    }
    return ConversorsJocCarac.JocCaracDBFAPrograma(text, JOC_CARAC_ANSI);
}

// The reverse path, with the steps in the opposite order: the program's set to 1252 first, then to
// UTF-8. The UTF-8 text may be longer in bytes than the original, so it should be fitted to the
// cell afterwards, as AjustaCellaDBF does.
std::string& ConverteixProgramaAJocCaracDBF(std::string& text, int joc)
{
    if (joc != JOC_CARAC_UTF8)
        return ConversorsJocCarac.JocCaracProgramaADBF_CP(text, joc);
    ConversorsJocCarac.JocCaracProgramaADBF_CP(text, JOC_CARAC_ANSI);
    text = Cp1252AUtf8(text);
    return text;
}

// The table is const, yet its SubstitucioInformada flag is passed to be changed, so that member
// has to stay mutable for this and the next overload to compile.
std::string& JocCaracTaulaDBFAPrograma(const DescriptorTaulaDBF& taula, std::string& text)
{
    return ConverteixJocCaracDBFAPrograma(text, DonaJocCaracTaulaDBF(taula), taula.NomFitxer,
                                          taula.SubstitucioInformada);
}

std::string& JocCaracTaulaDBFAPrograma(const TaulaAssociadaREL1& taula, std::string& text)
{
    return ConverteixJocCaracDBFAPrograma(text, DonaJocCaracTaulaDBF(taula), taula.NomFitxer,
                                          taula.SubstitucioInformada);
}

std::string& JocCaracProgramaATaulaDBF(const DescriptorTaulaDBF& taula, std::string& text)
{
    return ConverteixProgramaAJocCaracDBF(text, DonaJocCaracTaulaDBF(taula));
}

std::string& JocCaracProgramaATaulaDBF(const TaulaAssociadaREL1& taula, std::string& text)
{
    return ConverteixProgramaAJocCaracDBF(text, DonaJocCaracTaulaDBF(taula));
}

// Needed for UTF-8 alone, which has no language byte; CodiJocCaracTaulaNova puts 1252 and 850 in
// the header. Returns 0 when the file was written or there was nothing to write, and 1 after a
// failure.
int EscriuCpgTaulaDBF(const DescriptorTaulaDBF& taula, const std::string& nom_dbf)
{
    if (taula.CodiJocCaracters != 0 || taula.JocCaracCpg != JOC_CARAC_UTF8)
        return 0;
    const std::string nom = TreuExtensio(nom_dbf) + ".cpg";
    if (ReemplacaFitxer(nom, std::string("UTF-8")) != 0) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, nom.c_str()));
        return 1;
    }
    return 0;
}

// The width is in bytes, not characters, and the result has exactly that many bytes.
std::string AjustaCellaDBF(std::string cella, size_t amplada, int joc)
{
    size_t fi = std::min(cella.size(), amplada);
    // Moves the cut back while it falls on a continuation byte, so that no half character is left.
    // With "a" followed by a two-byte letter and a width of 2, the cut goes from 2 to 1 and the
    // cell becomes "a" and a blank.
    if (joc == JOC_CARAC_UTF8 && fi < cella.size())
        while (fi > 0 && (static_cast<unsigned char>(cella[fi]) & 0xC0) == 0x80)
            --fi;
    cella.resize(fi);
    cella.resize(amplada, ' ');
    return cella;
}

// Reads just the four bytes of the count, without building a descriptor. A result of 0 may be an
// empty table or a failure, the latter after a message.
uint32_t DonaNombreRegistresFitxerDBF(std::string nom)
{
    // An extension already present is respected, unlike in LlegeixCapcaDBF, which replaces it with
    // .dbf.
    if (DonaExtensio(nom).empty())
        AfegeixExtensio(nom, "dbf");
    std::FILE* f = ObreFitxer(nom, "rb");
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str()));
        return 0;
    }
    uint8_t b[4];
    bool llegit = std::fseek(f, 4, SEEK_SET) == 0 && LlegeixExacte(f, b, 4);
    std::fclose(f);
    if (!llegit) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str()));
        return 0;
    }
    return Llegeix32(b);
}

// --- Files of an open table -------------------------------------------------------------

int ObreFitxerDBF(DescriptorTaulaDBF& taula, int fila) { return ObreFitxerDBFSiNoHaCanviat(taula, fila, 1); }

// Returns 0 if the file is open or there is nothing to open, and 1 if it could not be opened or
// should be read again. The main table and the associated ones follow the same steps: compare
// stamps, decide, open. Callers that want an automatic reload use RecarregaTaulaDBFSiHaCanviat.
int ObreFitxerDBFSiNoHaCanviat(DescriptorTaulaDBF& taula, int fila, int informa)
{
    if (fila != FILA_TAULA_PRINCIPAL) {
        // Several fields can share one associated table, so the handle is looked up and kept in
        // the owner field.
        TaulaAssociadaREL1* associada = DonaTaulaAssociadaPropietariaDBF(taula, fila);
        if (!associada)
            return 0;
        if (associada->pfitxer)
            return 0;
        SegellFitxer actual;
        if (!LlegeixSegellFitxer(associada->NomFitxer, actual))
            return 1;
        int diferencia = ComparaSegellsFitxer(associada->segell, actual);
        // A difference of 4 refuses to open without asking. The other differences are put to the
        // user, who may go on with the descriptor in memory.
        if (diferencia == 4) {
            if (informa)
                MostraMissatgeInformacio(FormataStb(msg::Fitxer_s_canviat_Sera_rellegit, associada->NomFitxer.c_str()));
            return 1;
        }
        if (diferencia != 0) {
            // Answering yes returns 1 so that the caller reloads. Answering no, or running with
            // informa at 0, accepts the file as it is now and takes its stamp, so the question is
            // not repeated at the next open.
            if (informa && QuadreMissatge(DonaFinestraActiva(),
                                          FormataStb(msg::Fitxer_s_canviat_Vols_recarregar_lo,
                                                     associada->NomFitxer.c_str()),
                                          TitolMissatges, MB_YESNO | MB_ICONQUESTION) == IDYES)
                return 1;
            associada->segell = actual;
        }
        associada->pfitxer = ObreFitxer(associada->NomFitxer, "rb");
        if (!associada->pfitxer) {
            if (informa)
                MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, associada->NomFitxer.c_str()));
            return 1;
        }
        return 0;
    }
    if (taula.pfitxer)
        return 0;
    // A 'w' mode empties or creates the file, so there is no earlier content to compare with; the
    // old stamp is marked as not valid instead.
    if (!taula.ModeLectura.empty() && taula.ModeLectura[0] == 'w') {
        taula.segell.Valid = 0;
    } else {
        SegellFitxer actual;
        if (!LlegeixSegellFitxer(taula.NomFitxer, actual))
            return 1;
        int diferencia = ComparaSegellsFitxer(taula.segell, actual);
        if (diferencia == 4) {
            if (informa)
                MostraMissatgeInformacio(FormataStb(msg::Fitxer_s_canviat_Sera_rellegit, taula.NomFitxer.c_str()));
            return 1;
        }
        if (diferencia != 0) {
            if (informa && QuadreMissatge(DonaFinestraActiva(),
                                          FormataStb(msg::Fitxer_s_canviat_Vols_recarregar_lo, taula.NomFitxer.c_str()),
                                          TitolMissatges, MB_YESNO | MB_ICONQUESTION) == IDYES)
                return 1;
            taula.segell = actual;
        }
    }
    taula.pfitxer = ObreFitxer(taula.NomFitxer, taula.ModeLectura.c_str());
    if (!taula.pfitxer) {
        if (informa)
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, taula.NomFitxer.c_str()));
        return 1;
    }
    return 0;
}

// Tries to open silently and, if that is refused, rebuilds the descriptor from disk. Pointers and
// references to the old descriptor or its fields are no longer usable after a reload, and taula is
// null if the new read fails.
int RecarregaTaulaDBFSiHaCanviat(TaulaDBF& taula, int fila)
{
    if (!taula)
        return 1;
    // With informa at 0, differences other than 4 are accepted on the way, so a changed stamp does
    // not by itself lead to a reload.
    if (ObreFitxerDBFSiNoHaCanviat(*taula, fila, 0) == 0)
        return 0;
    // Name and mode are copied before the descriptor that holds them is released.
    const std::string nom = taula->NomFitxer;
    const std::string mode = taula->ModeLectura;
    bool amb_associades = false;
    // Remembered now because it decides both how the old table is released and whether the
    // associated tables have to be opened again on the new one.
    for (const DescriptorCampDBF& c : taula->Camp)
        amb_associades = amb_associades || c.ModeCamp == MODE_CAMP_ASSOCIAT_REL1;
    if (amb_associades)
        AlliberaTaulaDBFAmbAssociades(taula);
    else
        taula.reset();
    taula = ObreTaulaDBF(nom);
    if (!taula)
        return 1;
    if (amb_associades && ObreTaulesAssociadesREL1(*taula, 1) != 0)
        return 1;
    // The fresh descriptor comes with mode "rb", so the caller's mode is put back before the file
    // is opened.
    taula->ModeLectura = mode;
    return ObreFitxerDBFSiNoHaCanviat(*taula, fila, 1);
}

// Closes either the file of an associated table or that of the main one, according to fila. An
// associated table that is already closed is passed over in silence, but for the main table this
// is reported as a wrong call.
void Tanca_Una_BaseDeDades(DescriptorTaulaDBF& taula, int fila)
{
    // The owner's handle is the one closed, so other fields that share the same associated table
    // lose it too.
    if (TaulaAssociadaREL1* associada = DonaTaulaAssociadaPropietariaDBF(taula, fila)) {
        if (associada->pfitxer) {
            int resultat = std::fclose(associada->pfitxer);
            // The pointer is cleared even when fclose reports an error, since the handle cannot be
            // used after either outcome.
            associada->pfitxer = nullptr;
            if (resultat != 0)
                MostraMissatgeError(FormataCadena("%s BDAs in field %hd", stb(0, msg::Error_tancant_fitxer).c_str(),
                                                  static_cast<short>(fila)));
        }
    } else if (fila == FILA_TAULA_PRINCIPAL) {
        if (!taula.pfitxer) {
            MostraMissatgeError("Wrong call to Tanca_Una_BaseDeDades() (1)");
        } else {
            int resultat = std::fclose(taula.pfitxer);
            taula.pfitxer = nullptr;
            if (resultat != 0)
                MostraMissatgeError(FormataCadena("%s BDPr", stb(0, msg::Error_tancant_fitxer).c_str()));
        }
    }
    // The main table's stamp is read again so that what was written through this descriptor does
    // not look like a change made elsewhere at the next open.
    LlegeixSegellFitxer(taula.NomFitxer, taula.segell);
}

// Closes the main file and those of the associated tables. It does not read the stamps again, so a
// table meant to be reopened after writing goes through Tanca_Una_BaseDeDades.
void TancaFitxersTaulaDBF(DescriptorTaulaDBF& taula)
{
    if (taula.pfitxer) {
        int resultat = std::fclose(taula.pfitxer);
        taula.pfitxer = nullptr;
        if (resultat != 0)
            MostraMissatgeError(FormataCadena("%s BDPr", stb(0, msg::Error_tancant_fitxer).c_str()));
    }
    TancaFitxersAssociatsDBF(taula);
}

// --- Writing the header ------------------------------------------------------------------

int DesaCapcaDBF(DescriptorTaulaDBF& taula, int fitxer_nou, int informa)
{
    // Returns 1 for success and 0 for failure, the reverse of many functions here. A file already
    // open must be in a writing mode, because the header goes through it or beside it without
    // reopening.
    if (taula.pfitxer && !EsModeEscripturaAdmes(taula.ModeLectura)) {
        MostraMissatgeError(FormataStb(msg::Cas_no_previst_s,
                                       FormataCadena("Previous ModeLectura=%s", taula.ModeLectura.c_str()).c_str()));
        return 0;
    }
    // Checked before building, since lengths cut to 16 bits would give a header that describes a
    // different file.
    if (!CapcaleraRepresentable(taula)) {
        if (informa)
            MostraMissatgeError(FormataStb(msg::Cas_no_previst_s, "Too many fields or bytes per record"));
        return 0;
    }
    std::string capcalera;
    try {
        capcalera = ConstrueixCapcalera(taula);
    } catch (const std::bad_alloc&) {
        if (informa)
            MostraMissatgeSenseMemoria();
        return 0;
    }
    // An open table has its header overwritten in place and its records are not moved, so the
    // field count and the record layout must still be those of the file.
    if (taula.pfitxer)
        return EscriuBytesATaula(taula, 0, capcalera) ? 1 : 0;

    int resultat = 0;
    // With fitxer_nou set, an existing file is replaced by the header alone and its records are
    // gone.
    if (fitxer_nou || ComprovaAccesFitxer(taula.NomFitxer, 4) != 0) {
        // A new table: it takes the old file's place whole, or not at all.
        resultat = ReemplacaFitxer(taula.NomFitxer, capcalera) == 0 ? 1 : 0;
        if (!resultat && informa)
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, taula.NomFitxer.c_str()));
    } else {
        // "r+b" keeps the records and allows writing at a chosen offset, so EscriuBytesATaula can
        // use this same handle, which is closed right after.
        taula.ModeLectura = "r+b";
        if (ObreFitxerDBFSiNoHaCanviat(taula, FILA_TAULA_PRINCIPAL, informa) != 0)
            return 0;
        resultat = EscriuBytesATaula(taula, 0, capcalera) ? 1 : 0;
        TancaFitxerSiObert(taula);
    }
    taula.ModeLectura = "r+b";
    LlegeixSegellFitxer(taula.NomFitxer, taula.segell);
    return resultat;
}

// The offsets are computed first because the header is built from them. If the table is closed,
// the file under the resulting name is replaced by a header without records; if it is open,
// DesaCapcaDBF writes over the header in place. A null nom_nou keeps the current name.
int EscriuCapcaDBF(DescriptorTaulaDBF& taula, const char* nom_nou, int informa)
{
    CalculaDesplacamentsCampsDBF(taula);
    if (nom_nou)
        taula.NomFitxer = nom_nou;
    return DesaCapcaDBF(taula, 1, informa);
}

// Gives the header as bytes without writing it, or nothing if its lengths do not fit. The
// descriptor is changed on the way: its offsets and lengths are recomputed in both modes.
std::optional<std::string> DonaBytesCapcaDBF(DescriptorTaulaDBF& taula, bool conserva)
{
    // CalculaDesplacamentsCampsDBF overwrites the version, the date and the language byte, so they
    // are saved beforehand and put back when conserva is set.
    const uint8_t versio = taula.versio, mes = taula.mes, dia = taula.dia, codi = taula.CodiJocCaracters;
    const int16_t any = taula.any;
    CalculaDesplacamentsCampsDBF(taula);
    if (conserva) {
        taula.versio = versio;
        taula.any = any;
        taula.mes = mes;
        taula.dia = dia;
        taula.CodiJocCaracters = codi;
    }
    if (!CapcaleraRepresentable(taula))
        return std::nullopt;
    return ConstrueixCapcalera(taula);
}

// Patches the three date bytes at offset 1 and nothing else. The date comes from the descriptor,
// so PosaDataAvuiTaulaDBF has to be called first if today's is wanted.
bool EscriuDataDBF(DescriptorTaulaDBF& taula)
{
    std::string bytes;
    bytes += static_cast<char>(static_cast<uint8_t>(taula.any - 1900));
    bytes += static_cast<char>(taula.mes);
    bytes += static_cast<char>(taula.dia);
    if (EscriuBytesATaula(taula, 1, bytes))
        return true;
    MostraMissatgeError(stb(0, msg::No_puc_actualitzar_data_interna));
    return false;
}

// Writes nRegistres to offset 4, low byte first as in the full header. Returns 1 on success. It
// does not count the records, so the member must be up to date.
int EscriuNombreRegistresDBF(DescriptorTaulaDBF& taula)
{
    std::string bytes;
    Escriu32(bytes, taula.nRegistres);
    if (EscriuBytesATaula(taula, 4, bytes))
        return 1;
    MostraMissatgeError(FormataStb(msg::No_puc_actualitzar_nombre_registres_s, taula.NomFitxer.c_str()));
    return 0;
}

// --- Creating and changing descriptors ------------------------------------------------------

TaulaDBF CreaDescriptorTaulaDBFBuit(uint16_t n)
{
    try {
        auto t = std::make_unique<DescriptorTaulaDBF>();
        // Here 0 is a real field index and not the mark for no field; CreaTaulaDBF uses -1 for
        // these two members when the role is empty.
        t->CampIdEntitat = 0;
        t->CampQueTeFitxerObert = 0;
        t->ncamps = n;
        t->Camp.assign(n, CampZero());
        return t;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// Builds a descriptor in memory with n text fields and creates no file. Offsets and record length
// are not set here: CalculaDesplacamentsCampsDBF fills them before the header is written, as
// EscriuCapcaDBF does.
TaulaDBF CreaTaulaDBF(uint16_t n)
{
    try {
        auto t = std::make_unique<DescriptorTaulaDBF>();
        t->ncamps = n;
        t->Camp = CreaVectorCampsDBF(n);
        // Names run from CAMP00001. Five digits are enough for the 16-bit count, and the nine
        // characters fit within the name limit.
        for (uint16_t i = 0; i < n; ++i)
            InicialitzaCampDBF(t->Camp[i], FormataCadena("CAMP%05u", i + 1u), nullptr, 'C', AMPLADA_CAMP_NOU, 0,
                               MODE_CAMP_VISIBLE);
        t->CodiJocCaracters = CodiJocCaracPerDefecte();
        // Opening with this mode creates the file if it is missing and keeps the content of one
        // that exists.
        t->ModeLectura = "a+b";
        t->versio = 3;
        t->CampIdGrafic = n;
        t->CampIdEntitat = -1;
        t->CampQueTeFitxerObert = -1;
        t->CampRelacional = n;
        return t;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

std::vector<DescriptorCampDBF> CreaVectorCampsDBF(uint16_t n)
{
    std::vector<DescriptorCampDBF> camps(n);
    for (DescriptorCampDBF& c : camps)
        PosaValorsPerDefecteCampDBF(c);
    return camps;
}

// Assigning a fresh field also releases what the old one held, including the open file of its
// associated table.
void PosaValorsPerDefecteCampDBF(DescriptorCampDBF& camp) { camp = DescriptorCampDBF(); }

// Over-long names and descriptions are cut, not refused. A null descripcio leaves the current
// description alone, and offsets are not touched, so CalculaDesplacamentsCampsDBF is still needed
// after changing the width.
void InicialitzaCampDBF(DescriptorCampDBF& camp, const std::string& nom, const char* descripcio, char tipus,
                        uint8_t amplada, uint8_t decimals, uint8_t mode)
{
    camp.NomCamp = nom.substr(0, MAX_NOM_CAMP_DBF);
    if (descripcio)
        camp.DescripcioCamp[0] = std::string(descripcio).substr(0, MAX_DESCRIPCIO_CAMP_DBF);
    camp.TipusCamp = tipus;
    camp.BytesPerCamp = amplada;
    camp.DecimalsCamp = decimals;
    camp.ModeCamp = mode;
    InicialitzaBlocEstadistic(camp.estadistics);
}

// Brings the derived members into line with the fields, and must run after fields are added,
// removed or resized and before the header is built. It also sets version 3 and today's date.
// Fields of 10 and 5 bytes give offsets 1 and 11, a record of 16 and a first record at 97.
void CalculaDesplacamentsCampsDBF(DescriptorTaulaDBF& taula)
{
    taula.versio = 3;
    // A .cpg's 1252 or 850 goes into the byte, so that the cells read the
    // same; UTF-8 has no byte and keeps 0 with its .cpg.
    taula.CodiJocCaracters = CodiJocCaracTaulaNova(taula);
    // 33 is the 32-byte header plus the terminator. This uses ncamps while the loop below uses
    // Camp, so the two must agree.
    taula.OffsetPrimerRegistre = static_cast<uint16_t>(MIDA_DESCRIPTOR_CAMP_DBF * taula.ncamps + 33);
    uint32_t llarg = 1;
    for (DescriptorCampDBF& c : taula.Camp) {
        c.BytesAcumulats = static_cast<uint16_t>(llarg);
        llarg += c.BytesPerCamp;
        if (c.TractamentVariable == TRACTAMENT_NO_POSAT)
            c.TractamentVariable = DonaTractamentPerDefecte(c.TipusCamp);
        // A table without records cannot have statistics, so those left from earlier content are
        // cleared.
        if (taula.nRegistres == 0)
            InicialitzaBlocEstadistic(c.estadistics);
        // 0 stands for a width not chosen yet; one already set is kept.
        if (c.AmpladaDesitjada == 0)
            c.AmpladaDesitjada = c.BytesPerCamp;
    }
    // The 16-bit casts may wrap for very long records; CapcaleraRepresentable adds the widths
    // again in 64 bits and refuses them before they are written.
    taula.BytesPerRegistre = static_cast<uint16_t>(llarg);
    int dia, mes, any;
    DonaDataAvui(dia, mes, any);
    taula.any = static_cast<int16_t>(any);
    taula.mes = static_cast<uint8_t>(mes);
    taula.dia = static_cast<uint8_t>(dia);
}

// Cuts fields from the end or adds zeroed ones, in the descriptor only. Returns 1 on success and 0
// when memory runs out. Field offsets and the record length are left as they were, so
// CalculaDesplacamentsCampsDBF has to follow.
int CanviaNombreCampsDBF(DescriptorTaulaDBF& taula, uint16_t n)
{
    try {
        if (n < taula.Camp.size()) {
            taula.Camp.resize(n);
        } else {
            taula.Camp.resize(n, CampZero());
        }
        if (n == 0)
            taula.Camp.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    taula.ncamps = n;
    taula.OffsetPrimerRegistre = static_cast<uint16_t>(MIDA_DESCRIPTOR_CAMP_DBF * n + 33);
    // When fields are cut, an index beyond the end becomes n, which reads as no field; the entity
    // index uses -1 for the same purpose.
    if (taula.CampIdGrafic > n)
        taula.CampIdGrafic = n;
    if (taula.CampIdEntitat >= static_cast<int32_t>(n))
        taula.CampIdEntitat = -1;
    return 1;
}

// Removes the field from the descriptor and recomputes the offsets; the records on disk are not
// rewritten. Returns 1 for a wrong index, and 0 otherwise, including for a table that has no
// fields.
int EliminaDescriptorCampDBF(DescriptorTaulaDBF& taula, uint16_t i)
{
    if (taula.ncamps == 0)
        return 0;
    if (i >= taula.ncamps) {
        MostraMissatgeError(stb(0, msg::Index_camp_incorrecte));
        return 1;
    }
    // The old count is kept because an index equal to it meant no field, and that has to be turned
    // into the new count.
    const uint16_t vell = taula.ncamps;
    taula.Camp.erase(taula.Camp.begin() + i);
    taula.ncamps = static_cast<uint16_t>(vell - 1);
    const uint16_t n = taula.ncamps;
    taula.OffsetPrimerRegistre = static_cast<uint16_t>(MIDA_DESCRIPTOR_CAMP_DBF * n + 33);
    uint32_t llarg = 1;
    for (DescriptorCampDBF& c : taula.Camp) {
        c.BytesAcumulats = static_cast<uint16_t>(llarg);
        llarg += c.BytesPerCamp;
    }
    taula.BytesPerRegistre = static_cast<uint16_t>(llarg);
    // Going from 5 fields to 4 by removing field 2: index 2 becomes 4 (none), 5 becomes 4 (still
    // none), 4 becomes 3, and 1 stays.
    auto ajusta = [&](uint16_t& index) {
        if (index == i || index >= vell)
            index = n;
        else if (index > i)
            --index;
    };
    ajusta(taula.CampIdGrafic);
    ajusta(taula.CampRelacional);
    // The signed index gets the same treatment, with -1 for none; -1 matches neither test and
    // stays as it is.
    if (taula.CampIdEntitat == i)
        taula.CampIdEntitat = -1;
    else if (taula.CampIdEntitat > static_cast<int32_t>(i))
        --taula.CampIdEntitat;
    return 0;
}

// Changes the width or decimals of one field and rewrites the records to match. The order matters:
// check the limits, prepare the new descriptor apart, look for numbers that would be altered,
// write the new file, and only then replace the descriptor. Returns 0 on success or when nothing
// changes, and 1 on failure. With valida at 0 the limits per type are skipped.
int CanviaMidaCampDBF(DescriptorTaulaDBF& taula, uint16_t i, uint8_t amplada, uint8_t decimals, int valida)
{
    if (i >= taula.ncamps) {
        if (valida)
            MostraMissatgeError(FormataStb(msg::No_es_poden_modificar_camps_despres_u, static_cast<unsigned>(i)));
        return 1;
    }
    DescriptorCampDBF& camp = taula.Camp[i];
    if (camp.BytesPerCamp == amplada && camp.DecimalsCamp == decimals)
        return 0;
    if (valida) {
        auto massa_gran = [](uint16_t paraula, const char* limit) {
            MostraMissatgeError(FormataStb(msg::Mida_camp_tipus_s_no_pot_passar_s, stb(1, paraula).c_str(), limit));
            return 1;
        };
        switch (camp.TipusCamp) {
        case 'C':
            if (amplada < 1 || amplada > 254)
                return massa_gran(msg::Caracter, "254");
            break;
        case 'L':
            if (amplada != 1)
                return massa_gran(msg::Logic, "1");
            break;
        case 'N':
            if (amplada < 1 || amplada > 21)
                return massa_gran(msg::Numero, "21");
            // A number with decimals needs at least one digit and the point besides them: a width
            // of 5 allows 3 decimals, as in "1.234", but not 4.
            if (decimals > 0 && decimals + 2 > amplada) {
                MostraMissatgeError(stb(0, msg::Decimals_entre_0_i_mida_menys_2));
                return 1;
            }
            break;
        default:
            MostraMissatgeError(FormataStb(msg::No_es_pot_modificar_mida_camps_tipus_s,
                                           std::string(1, camp.TipusCamp).c_str()));
            return 1;
        }
    }
    const char tipus = camp.TipusCamp;
    // Applies even with valida at 0, because NouValorCella knows how to refit only these types. A
    // change of decimals alone passes for the others.
    if (amplada != camp.BytesPerCamp && tipus != 'C' && tipus != 'L' && tipus != 'N' && tipus != 'F') {
        MostraMissatgeError(FormataStb(msg::Cas_no_previst_s, FormataCadena("Field '%c'", tipus).c_str()));
        return 1;
    }

    // The descriptor as it will be.
    DescriptorTaulaDBF nova;
    try {
        nova = taula;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    // Signed, since the field may shrink: from 10 to 6 gives -4, and the fields after it move back
    // four bytes.
    const int a = static_cast<int>(amplada) - static_cast<int>(camp.BytesPerCamp);
    nova.Camp[i].BytesPerCamp = amplada;
    nova.Camp[i].DecimalsCamp = decimals;
    for (size_t j = i + 1u; j < nova.Camp.size(); ++j)
        nova.Camp[j].BytesAcumulats = static_cast<uint16_t>(nova.Camp[j].BytesAcumulats + a);
    nova.BytesPerRegistre = static_cast<uint16_t>(nova.BytesPerRegistre + a);
    int dia, mes, any;
    DonaDataAvui(dia, mes, any);
    nova.any = static_cast<int16_t>(any);
    nova.mes = static_cast<uint8_t>(mes);
    nova.dia = static_cast<uint8_t>(dia);
    // The new length above was cast to 16 bits, so the widths are added again in 64 bits to catch
    // a record that no longer fits.
    if (!CapcaleraRepresentable(nova)) {
        MostraMissatgeError(FormataStb(msg::Cas_no_previst_s, "Too many bytes per record"));
        return 1;
    }

    const bool hi_ha_fitxer = !taula.NomFitxer.empty() && ComprovaAccesFitxer(taula.NomFitxer, 0) == 0;
    if (!hi_ha_fitxer) {
        nova.pfitxer = nullptr;
        // The swap hands the current handle to nova, so the move assignment carries it back and
        // does not close it.
        std::swap(taula.pfitxer, nova.pfitxer);
        taula = std::move(nova);
        return 0;
    }

    const bool obert_abans = taula.pfitxer != nullptr;
    if (!obert_abans && ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0)
        return 1;
    // The old file is read through this handle for as long as the new one is being written.
    std::FILE* font = taula.pfitxer;
    const size_t L = taula.BytesPerRegistre;
    // A record splits into three parts: o bytes before the field, deletion flag included, then its
    // w bytes, then t bytes after it. With a record of 20 and a field of 8 at offset 5, t is 7.
    const size_t o = camp.BytesAcumulats;
    const size_t w = camp.BytesPerCamp;
    const size_t t = L - o - w;
    const uint64_t h = taula.OffsetPrimerRegistre;
    const std::string capcalera = ConstrueixCapcalera(nova);
    // The number of fields has not changed, so the descriptors end at the same place in the old
    // and the new file, and the first record keeps its offset h.
    const uint64_t fi_descriptors = capcalera.size();

    // A number narrowed must keep every value it holds.
    std::string registre(L, ' ');
    bool perdua = false;
    bool error_lectura = false;
    // The records are checked before anything is written, and the first value that would change
    // stops the operation. Text is cut without a check of this kind.
    if ((tipus == 'N' || tipus == 'F') && amplada < w) {
        for (uint32_t j = 0; j < taula.nRegistres && !perdua; ++j) {
            if (std::fseek(font, static_cast<long>(h + static_cast<uint64_t>(j) * L), SEEK_SET) != 0 ||
                !LlegeixExacte(font, registre.data(), L)) {
                error_lectura = true;
                break;
            }
            std::string_view vell(registre.data() + o, w);
            // Compared without outer blanks, so losing padding is fine: "  123" to 3 passes, while
            // "12345" to 3 would become "123" and is refused.
            if (TreuBlancs(vell) != TreuBlancs(NouValorCella(tipus, vell, amplada))) {
                perdua = true;
                MostraMissatgeError(FormataStb(msg::Estretir_camp_s_a_u_canviaria_s, camp.NomCamp.c_str(),
                                               static_cast<unsigned>(amplada), TreuBlancs(vell).c_str()));
            }
        }
    }
    int resultat = 1;
    if (error_lectura) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula.NomFitxer.c_str()));
    } else if (!perdua) {
        // Tells a failed read of the old file from a failed write of the new one, so that the
        // right message is shown after ReemplacaFitxer gives up.
        bool llegit = true;
        auto escriu = [&](std::FILE* desti) {
            if (std::fwrite(capcalera.data(), 1, capcalera.size(), desti) != capcalera.size())
                return false;
            // Bytes kept between the terminator and the first record.
            if (h > fi_descriptors) {
                std::string entre(h - fi_descriptors, '\0');
                if (std::fseek(font, static_cast<long>(fi_descriptors), SEEK_SET) != 0 ||
                    !LlegeixExacte(font, entre.data(), entre.size())) {
                    llegit = false;
                    return false;
                }
                if (std::fwrite(entre.data(), 1, entre.size(), desti) != entre.size())
                    return false;
            }
            // Set explicitly because the check for lost digits or the copy of the bytes in between
            // has moved the position; from here on the records are read in sequence.
            if (std::fseek(font, static_cast<long>(h), SEEK_SET) != 0) {
                llegit = false;
                return false;
            }
            std::string nou;
            nou.reserve(L + amplada);
            // Only the nRegistres records are copied; what the old file has after the last one is
            // not carried over.
            for (uint32_t j = 0; j < taula.nRegistres; ++j) {
                if (!LlegeixExacte(font, registre.data(), L)) {
                    llegit = false;
                    return false;
                }
                nou.assign(registre, 0, o);
                nou += NouValorCella(tipus, std::string_view(registre.data() + o, w), amplada);
                nou.append(registre, o + w, t);
                if (std::fwrite(nou.data(), 1, nou.size(), desti) != nou.size())
                    return false;
            }
            return true;
        };
        if (ReemplacaFitxer(taula.NomFitxer, escriu) == 0) {
            resultat = 0;
        } else if (!llegit) {
            MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula.NomFitxer.c_str()));
        } else {
            MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa));
        }
    }
    // Closed after success and failure alike, because the handle belongs to the file as it was
    // before the replacement; the end of the function reopens it if the caller had it open.
    TancaFitxerSiObert(taula);
    if (resultat == 0) {
        nova.pfitxer = nullptr;
        taula = std::move(nova);
        // Reopening with a 'w' mode would empty the file that has just been written.
        if (!taula.ModeLectura.empty() && taula.ModeLectura[0] == 'w')
            taula.ModeLectura = "r+b";
    }
    // Taken before the reopening below, which would otherwise find our own rewrite and ask the
    // user about it.
    LlegeixSegellFitxer(taula.NomFitxer, taula.segell);
    if (obert_abans && ObreFitxerDBFSiNoHaCanviat(taula, FILA_TAULA_PRINCIPAL, 1) != 0)
        resultat = 1;
    return resultat;
}

// Applies the cell rule of CanviaMidaCampDBF without its check for lost digits, so a caller that
// narrows numbers has to compare the values itself.
std::string DonaCellaAmbNovaMida(char tipus, std::string_view cella, size_t amplada)
{
    return NouValorCella(tipus, cella, amplada);
}

void PosaDataAvuiTaulaDBF(DescriptorTaulaDBF& taula)
{
    int dia, mes, any;
    DonaDataAvui(dia, mes, any);
    taula.any = static_cast<int16_t>(any);
    taula.mes = static_cast<uint8_t>(mes);
    taula.dia = static_cast<uint8_t>(dia);
}

// Copies record j into buffer, which must have room for a whole record. Errors are sticky: after
// one failure, or a j out of range, later calls fail too, so a writer can loop and look at the
// state once at the end.
bool LectorRegistresDBF::Llegeix(uint32_t j, char* buffer)
{
    if (error_ || j >= nombre_ || !fitxer_) {
        error_ = true;
        return false;
    }
    // Reading records in order skips the seek. This counts on nobody else moving the position of
    // the same file between calls.
    if (seguent_ != static_cast<int64_t>(j) &&
        std::fseek(fitxer_, static_cast<long>(inici_ + static_cast<uint64_t>(j) * llarg_), SEEK_SET) != 0) {
        error_ = true;
        return false;
    }
    if (!LlegeixExacte(fitxer_, buffer, llarg_)) {
        error_ = true;
        // After a failed read the position is not known, so no record may be taken as the next
        // one.
        seguent_ = -1;
        return false;
    }
    seguent_ = static_cast<int64_t>(j) + 1;
    return true;
}

// Writes a table with the layout of nova, taking the records from the callback escriu, which reads
// the old ones through a LectorRegistresDBF. An empty desti rewrites the table in place and taula
// becomes nova; otherwise taula keeps its descriptor. nova.nRegistres must match what escriu
// writes, since the header goes out first. Returns 0 on success and 1 on failure.
int ReescriuTaulaDBF(DescriptorTaulaDBF& taula, DescriptorTaulaDBF nova, const EscriptorRegistresDBF& escriu,
                     const std::string& desti)
{
    const std::string nom_desti = desti.empty() ? taula.NomFitxer : desti;
    const bool hi_ha_fitxer = !taula.NomFitxer.empty() && ComprovaAccesFitxer(taula.NomFitxer, 0) == 0;
    // Bytes some writers keep between the descriptors and the first record.
    const uint64_t fi_descriptors_vell = MIDA_DESCRIPTOR_CAMP_DBF * static_cast<uint64_t>(taula.Camp.size()) + 33;
    // With 3 fields the descriptors end at 129; if the records start at 160, 31 bytes are kept,
    // and a new layout of 4 fields starts its records at 161 + 31 = 192.
    const uint64_t entremig =
        hi_ha_fitxer && taula.OffsetPrimerRegistre > fi_descriptors_vell ? taula.OffsetPrimerRegistre - fi_descriptors_vell
                                                                         : 0;
    // Count, offsets and lengths are derived from the Camp vector here, so the caller needs to
    // fill in only the fields themselves.
    nova.ncamps = static_cast<uint16_t>(nova.Camp.size());
    uint64_t llarg = 1;
    for (DescriptorCampDBF& c : nova.Camp) {
        c.BytesAcumulats = static_cast<uint16_t>(llarg);
        llarg += c.BytesPerCamp;
    }
    const uint64_t h = MIDA_DESCRIPTOR_CAMP_DBF * static_cast<uint64_t>(nova.Camp.size()) + 33 + entremig;
    // This path also limits the table to 255 fields, a tighter bound than the one that follows
    // from the 16-bit header length.
    if (nova.Camp.size() > 255 || h > 0xFFFF || llarg > 0xFFFF) {
        MostraMissatgeError(FormataStb(msg::Cas_no_previst_s, "Too many fields or bytes per record"));
        return 1;
    }
    nova.OffsetPrimerRegistre = static_cast<uint16_t>(h);
    nova.BytesPerRegistre = static_cast<uint16_t>(llarg);
    // A new file keeps the code page the old one's .cpg gave.
    const bool fitxer_nou = !hi_ha_fitxer || !IgualsSenseMajusculesASCII(nom_desti, taula.NomFitxer);
    // When a table is rewritten in place its .cpg stays beside it and the byte may remain 0. A
    // file under another name has no such companion, so a known code page goes into its header.
    if (nova.CodiJocCaracters == 0 && (!hi_ha_fitxer || (fitxer_nou && nova.JocCaracCpg != 0)))
        nova.CodiJocCaracters = CodiJocCaracTaulaNova(nova);
    std::string capcalera;
    try {
        capcalera = ConstrueixCapcalera(nova);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }

    const bool obert_abans = taula.pfitxer != nullptr;
    const std::string mode = taula.ModeLectura;
    if (hi_ha_fitxer && !obert_abans) {
        // Opened for reading whatever the table's mode is, because a 'w' mode would empty the
        // source. The original mode is put back on both the failure and the normal path.
        taula.ModeLectura = "rb";
        if (ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0) {
            taula.ModeLectura = mode;
            return 1;
        }
    }
    // Without an old file the count is 0, so the reader refuses to read and a writer has to
    // produce its records by itself.
    LectorRegistresDBF vells(taula.pfitxer, taula.OffsetPrimerRegistre, taula.BytesPerRegistre,
                             hi_ha_fitxer ? taula.nRegistres : 0);
    auto escriptor = [&](std::FILE* nou) {
        if (std::fwrite(capcalera.data(), 1, capcalera.size(), nou) != capcalera.size())
            return false;
        if (entremig > 0) {
            std::string bytes(entremig, '\0');
            if (std::fseek(taula.pfitxer, static_cast<long>(fi_descriptors_vell), SEEK_SET) != 0 ||
                !LlegeixExacte(taula.pfitxer, bytes.data(), bytes.size())) {
                return false;
            }
            if (std::fwrite(bytes.data(), 1, bytes.size(), nou) != bytes.size())
                return false;
        }
        return escriu(vells, nou);
    };
    int resultat = 0;
    // The callback may allocate as well, so running out of memory inside it is caught here and
    // counted as a failure.
    try {
        if (ReemplacaFitxer(nom_desti, escriptor) != 0) {
            MostraMissatgeError(vells.Error() ? stb(0, msg::Error_lectura_fitxer)
                                              : stb(0, msg::Error_escriptura_disc_xarxa));
            resultat = 1;
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        resultat = 1;
    }
    // In place, the existing .cpg still applies; a new UTF-8 file needs its own, and without it
    // the header would say nothing about the encoding.
    if (resultat == 0 && fitxer_nou && EscriuCpgTaulaDBF(nova, nom_desti) != 0)
        resultat = 1;
    // Closes only the handle that this function opened; one the caller had open is dealt with
    // below.
    if (hi_ha_fitxer && !obert_abans)
        TancaFitxerSiObert(taula);
    taula.ModeLectura = mode;
    if (resultat == 0 && desti.empty()) {
        // Noted before closing: if the caller had the table open, it gets it back open on the new
        // file.
        const bool reobre = taula.pfitxer != nullptr;
        TancaFitxerSiObert(taula);
        nova.pfitxer = nullptr;
        nova.NomFitxer = taula.NomFitxer;
        // A 'w' mode would empty the new file at the next open, and an 'a' mode could not write at
        // a given offset, so both turn into "r+b".
        nova.ModeLectura = mode.empty() || mode[0] == 'w' || mode[0] == 'a' ? "r+b" : mode;
        taula = std::move(nova);
        // The stamp of nova described the file before the rewrite, so a fresh one is taken before
        // reopening.
        LlegeixSegellFitxer(taula.NomFitxer, taula.segell);
        if (reobre && ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0)
            resultat = 1;
    } else if (hi_ha_fitxer) {
        LlegeixSegellFitxer(taula.NomFitxer, taula.segell);
    }
    return resultat;
}

// Leaves the zeroed field of CampZero, with no type, and not the defaults that
// PosaValorsPerDefecteCampDBF gives. What the field held is released by the assignment.
void AlliberaCampDBF(DescriptorCampDBF& camp)
{
    camp = CampZero();
}

// Adds a number to the name, and to the description if needed, until no other field of the table
// has the same one, ignoring ASCII case. Returns 0 if nothing changed, 1 if something did, and 2
// if no number was free; in that last case the name may already have been changed.
int FesNomCampUnic(DescriptorCampDBF& camp, const DescriptorTaulaDBF& taula)
{
    auto nom_repetit = [&](const std::string& nom) {
        for (const DescriptorCampDBF& altre : taula.Camp)
            if (&altre != &camp && IgualsSenseMajusculesASCII(altre.NomCamp, nom))
                return true;
        return false;
    };
    auto descripcio_repetida = [&](const std::string& descripcio) {
        for (const DescriptorCampDBF& altre : taula.Camp)
            if (&altre != &camp && IgualsSenseMajusculesASCII(altre.DescripcioCamp[0], descripcio))
                return true;
        return false;
    };
    bool canviat = false;
    unsigned n = 0;
    if (nom_repetit(camp.NomCamp)) {
        bool trobat = false;
        for (unsigned k = 2; k <= MAX_SUFIX_NOM_UNIC && !trobat; ++k) {
            // The name is shortened by as many characters as the suffix takes: POPULATION becomes
            // POPULATIO2, and with k at 10 it becomes POPULATI10.
            const size_t digits = k < 10 ? 1 : k < 100 ? 2 : 3;
            std::string prova = camp.NomCamp.substr(0, MAX_NOM_CAMP_DBF - digits) + std::to_string(k);
            if (!nom_repetit(prova)) {
                camp.NomCamp = prova;
                n = k;
                trobat = true;
            }
        }
        if (!trobat) {
            MostraErrorIntern(2370, MODUL_CAPCA_DBF);
            return 2;
        }
        canviat = true;
    }
    const std::string& descripcio = camp.DescripcioCamp[0];
    // Blank descriptions may be repeated. Only the description in the first language is compared
    // and changed.
    if (!EsCadenaEnBlanc(descripcio) && descripcio_repetida(descripcio)) {
        const std::string base = descripcio;
        bool trobat = false;
        // If the name has just received a number, the search for the description starts at that
        // one, so that both tend to match: POPULATIO2 goes with "Population (2)".
        for (unsigned k = canviat ? n : 1; k <= MAX_SUFIX_DESCRIPCIO_UNICA && !trobat; ++k) {
            const std::string sufix = " (" + std::to_string(k) + ")";
            // The base is cut to leave room for the suffix, so the result stays within the limit
            // for descriptions.
            std::string prova = base.substr(0, MAX_DESCRIPCIO_CAMP_DBF - sufix.size()) + sufix;
            if (!descripcio_repetida(prova)) {
                camp.DescripcioCamp[0] = prova;
                trobat = true;
            }
        }
        if (!trobat) {
            MostraErrorIntern(2433, MODUL_CAPCA_DBF);
            return 2;
        }
        canviat = true;
    }
    return canviat ? 1 : 0;
}

// Turns nom into a valid field name in place and returns what was done as bits: 1 for a bad
// length, 2 for replaced characters, 4 for a leading underscore. Turning lower case into capitals
// sets no bit. "-abc" becomes "0ABC" and returns 6. An empty name stays empty and returns 1.
int NormalitzaNomCampDBF(std::string& nom)
{
    int flags = 0;
    for (char& c : nom)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (nom.empty() || nom.size() > MAX_NOM_CAMP_DBF) {
        nom = nom.substr(0, MAX_NOM_CAMP_DBF);
        flags |= 1;
    }
    for (char& c : nom) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            c = '_';
            flags |= 2;
        }
    }
    // Runs after the replacement above, so it also catches an underscore that this function itself
    // has put in first place.
    if (!nom.empty() && nom[0] == '_') {
        nom[0] = '0';
        flags |= 4;
    }
    return flags;
}

// --- Accessors --------------------------------------------------------------------------------

const TaulaAssociadaREL1* DonaTaulaAssociadaDBF(const DescriptorTaulaDBF& taula, int fila)
{
    // A negative fila is refused before the cast, which would turn it into a huge index.
    // FILA_TAULA_PRINCIPAL is meant to be handled by the callers, as several functions below do.
    if (fila < 0 || static_cast<size_t>(fila) >= taula.Camp.size())
        return nullptr;
    const DescriptorCampDBF& camp = taula.Camp[static_cast<size_t>(fila)];
    return camp.ModeCamp == MODE_CAMP_ASSOCIAT_REL1 ? &camp.associada : nullptr;
}

// Finds the field where the handle of a shared associated table is kept, so that it is opened and
// closed in one place.
TaulaAssociadaREL1* DonaTaulaAssociadaPropietariaDBF(DescriptorTaulaDBF& taula, int fila)
{
    if (!DonaTaulaAssociadaDBF(taula, fila))
        return nullptr;
    TaulaAssociadaREL1* associada = &taula.Camp[static_cast<size_t>(fila)].associada;
    const int16_t propietari = associada->CampPropietari;
    // The owner index is used only if it points to an existing field that is itself associated;
    // otherwise the field counts as its own owner.
    if (propietari != CAMP_PROPIETARI_ASSOCIADA && propietari >= 0 &&
        static_cast<size_t>(propietari) < taula.Camp.size() &&
        taula.Camp[static_cast<size_t>(propietari)].ModeCamp == MODE_CAMP_ASSOCIAT_REL1)
        return &taula.Camp[static_cast<size_t>(propietari)].associada;
    return associada;
}

// The first field whose name matches without regard to ASCII case, in the main table or in the
// associated one of fila. CAMP_DBF_INEXISTENT means not found, including when fila has no
// associated table.
uint16_t DonaIndexCampDBF(const DescriptorTaulaDBF& taula, int fila, const std::string& nom)
{
    const std::vector<DescriptorCampDBF>* camps = &taula.Camp;
    if (fila != FILA_TAULA_PRINCIPAL) {
        const TaulaAssociadaREL1* associada = DonaTaulaAssociadaDBF(taula, fila);
        if (!associada)
            return CAMP_DBF_INEXISTENT;
        camps = &associada->Camp;
    }
    // The second bound keeps a real index from being equal to the not-found value, and stops the
    // 16-bit counter before it could wrap on a very long list.
    for (uint16_t i = 0; i < camps->size() && i < CAMP_DBF_INEXISTENT; ++i)
        if (IgualsSenseMajusculesASCII((*camps)[i].NomCamp, nom))
            return i;
    return CAMP_DBF_INEXISTENT;
}

std::string DonaNomFitxerTaulaDBF(const DescriptorTaulaDBF& taula, int fila)
{
    if (fila == FILA_TAULA_PRINCIPAL)
        return taula.NomFitxer;
    const TaulaAssociadaREL1* associada = DonaTaulaAssociadaDBF(taula, fila);
    return associada ? associada->NomFitxer : std::string();
}

// Single entry point of the small accessors below, which turn its null result into '\0', 0 or an
// empty string. The pointer lasts only while the Camp vector it points into is not resized or
// replaced.
const DescriptorCampDBF* DonaDescriptorCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i)
{
    if (fila == FILA_TAULA_PRINCIPAL)
        return i < taula.Camp.size() ? &taula.Camp[i] : nullptr;
    const TaulaAssociadaREL1* associada = DonaTaulaAssociadaDBF(taula, fila);
    if (!associada || i >= associada->Camp.size())
        return nullptr;
    return &associada->Camp[i];
}

char DonaTipusCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    return c ? c->TipusCamp : '\0';
}

uint8_t DonaMidaCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    return c ? c->BytesPerCamp : 0;
}

uint8_t DonaDecimalsCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    return c ? c->DecimalsCamp : 0;
}

// 0 can only mean a missing field once the offsets have been computed, because the first field
// starts at 1, after the deletion flag.
uint16_t DonaDesplacamentCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    return c ? c->BytesAcumulats : 0;
}

int32_t DonaEsHipervincleCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    return c ? c->EsHipervincle : 0;
}

std::string DonaNomCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, int)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    return c ? c->NomCamp : std::string();
}

// The description as stored, possibly empty. A language out of range is read as the first one, and
// the unnamed parameter has no effect.
std::string DonaDescripcioCruaCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, int, int idioma)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    if (!c)
        return {};
    if (idioma < 0 || idioma >= NOMBRE_IDIOMES_DESCRIPCIO)
        idioma = 0;
    return c->DescripcioCamp[static_cast<size_t>(idioma)];
}

std::string DonaDescripcioCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, int converteix, int idioma)
{
    const DescriptorCampDBF* c = DonaDescriptorCampDBF(taula, fila, i);
    if (!c)
        return {};
    std::string descripcio = DonaDescripcioCruaCampDBF(taula, fila, i, converteix, idioma);
    // An empty description in the requested language gives way to the field name; the other
    // languages are not tried.
    return descripcio.empty() ? c->NomCamp : descripcio;
}

uint8_t DonaTractamentPerDefecte(char tipus)
{
    // Only 'N' is taken as quantitative; the rest, 'F' and dates included, start as categories.
    return tipus == 'N' ? TRACTAMENT_QUANTITATIU_CONTINU : TRACTAMENT_CATEGORIC;
}

// 'F' is not in this list, although the header and cell routines above handle it when a table read
// from disk has it.
int EsTipusCampDBFAdmes(char tipus) { return tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N'; }

uint16_t DonaIndexCampGeoTopo(const DescriptorTaulaDBF& taula, uint8_t codi)
{
    for (uint16_t i = 0; i < taula.Camp.size(); ++i)
        if (taula.Camp[i].TipusCampGeoTopo == codi)
            return i;
    return CAMP_DBF_INEXISTENT;
}

// --- Copy, compare, free -----------------------------------------------------------------------

int CopiaTaulaDBF(DescriptorTaulaDBF& desti, const DescriptorTaulaDBF& font)
{
    try {
        DescriptorTaulaDBF copia;
        // The copy is put together apart and moved into desti at the end, which closes a file
        // desti had open; the copy itself has none.
        CopiaMembresSenseCamps(copia, font);
        int resultat = 0;
        copia.Camp.reserve(font.Camp.size());
        for (const DescriptorCampDBF& c : font.Camp) {
            DescriptorCampDBF nou;
            // The first field that fails ends the loop, and desti then receives only the fields
            // before it, so after a result of 1 it must not be used as a full copy.
            if (CopiaCampDBF(nou, c) != 0) {
                resultat = 1;
                break;
            }
            copia.Camp.push_back(std::move(nou));
        }
        desti = std::move(copia);
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        desti.Camp.clear();
        return 1;
    }
}

// Copies a field together with its joins and its quality tree. desti is assigned even if one of
// those two parts fails, and the result is then 1; if memory runs out it is left untouched.
int CopiaCampDBF(DescriptorCampDBF& desti, const DescriptorCampDBF& font)
{
    try {
        DescriptorCampDBF copia = font;
        // Both parts start empty because the dedicated calls below fill them from font.
        copia.join.clear();
        AlliberaArbreQualitat(copia.qualitat);
        if (font.ModeCamp == MODE_CAMP_ASSOCIAT_REL1)
            MostraMissatgeError(stb(0, msg::Encara_no_implementat) + " -> Link REL1");
        int resultat = 0;
        // The joins are duplicated only for a field in the mode that uses them; in other modes the
        // copy has none.
        if (font.ModeCamp == MODE_CAMP_AMB_JOINS && DuplicaLlistaBD4(copia.join, font.join) != 0)
            resultat = 1;
        if (AfegeixArbreQualitat(copia.qualitat, font.qualitat) != 0)
            resultat = 1;
        desti = std::move(copia);
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Returns 0 if the tables count as equal and 1 at the first difference, shown when
// COMPARA_DBF_INFORMA is set. With COMPARA_DBF_ESTRUCTURA or COMPARA_DBF_TEXTOS, what belongs to
// the file itself, such as name, stamp, dates and number of records, is left out. Two null tables
// are equal.
int ComparaTaulesDBF(const DescriptorTaulaDBF* a, const DescriptorTaulaDBF* b, unsigned flags)
{
    const bool informa = (flags & COMPARA_DBF_INFORMA) != 0;
    auto diferencia = [&](const std::string& text) {
        if (informa)
            MostraDiferenciaTaulesDBF(a, b, text);
        return 1;
    };
    if (!a && !b)
        return 0;
    if (!a || !b)
        return diferencia("Null pointer");

    // The arc and node tables of one topology count as one.
    std::string na = TreuExtensio(a->NomFitxer), nb = TreuExtensio(b->NomFitxer);
    // roadsA.dbf and ROADSN.dbf compare as equal at once, with nothing else looked at. Requiring
    // more than one character leaves a base name to compare once the letter is removed.
    if (na.size() > 1 && nb.size() > 1) {
        const char ua = MajusculaASCII(na.back()), ub = MajusculaASCII(nb.back());
        if ((ua == 'A' && ub == 'N') || (ua == 'N' && ub == 'A')) {
            na.pop_back();
            nb.pop_back();
            if (IgualsSenseMajusculesASCII(na, nb))
                return 0;
        }
    }
    // What the caller passed in this flag is overwritten: it depends on whether both tables have a
    // graphic identifier field, and it travels on to the comparison of fields and joins.
    if (a->CampIdGrafic < a->ncamps && b->CampIdGrafic < b->ncamps)
        flags |= COMPARA_DBF_AMB_ID_GRAFIC;
    else
        flags &= ~COMPARA_DBF_AMB_ID_GRAFIC;

    const bool estructura = (flags & (COMPARA_DBF_ESTRUCTURA | COMPARA_DBF_TEXTOS)) != 0;
    if (!estructura) {
        if (a->NomFitxer != b->NomFitxer)
            return diferencia("Different file names");
        if (a->segell.Valid != b->segell.Valid)
            return diferencia("Different \"reliable data\")");
        if (ComparaSegellsFitxer(a->segell, b->segell) != 0)
            return diferencia("Different file attributes");
        if (a->certificat != b->certificat)
            return diferencia("Different certificate");
        if (a->CodiJocCaracters != b->CodiJocCaracters || a->JocCaracCpg != b->JocCaracCpg)
            return diferencia("Different character set");
        if (a->ModeLectura != b->ModeLectura)
            return diferencia("Different fopen mode");
        if (a->nRegistres != b->nRegistres)
            return diferencia("Different number of records");
    }
    // Comparing texts ignores widths, so a table whose fields were only resized still matches.
    if (!(flags & COMPARA_DBF_TEXTOS) && a->BytesPerRegistre != b->BytesPerRegistre)
        return diferencia("Different bytes per record");
    if (a->ncamps != b->ncamps)
        return diferencia("Different number of fields");
    if (a->Camp.empty() != b->Camp.empty())
        return diferencia("No fields on one table ");
    // Fields are compared by position, so the same fields in another order are different. The
    // number in the message counts from 0.
    for (size_t i = 0; i < a->Camp.size() && i < b->Camp.size(); ++i) {
        if (ComparaCampsDBF(&a->Camp[i], &b->Camp[i], flags) != 0)
            return diferencia(FormataCadena("Different field (%hu)", static_cast<unsigned short>(i)));
    }
    if (estructura)
        return 0;
    if (a->OffsetPrimerRegistre != b->OffsetPrimerRegistre)
        return diferencia("Different Offset first record");
    if (a->CampIdGrafic != b->CampIdGrafic)
        return diferencia("Different IdGrafic field");
    if (a->CampIdEntitat != b->CampIdEntitat)
        return diferencia("Different IdEntitat field");
    if (a->any != b->any)
        return diferencia("Different year");
    if (a->mes != b->mes)
        return diferencia("Different month");
    if (a->dia != b->dia)
        return diferencia("Different day");
    if (a->versio != b->versio)
        return diferencia("Different DBF version");
    if (a->reserved_1 != b->reserved_1)
        return diferencia("Different reserved_1");
    if (a->transaccio != b->transaccio)
        return diferencia("Different transaction flag");
    if (a->encriptat != b->encriptat)
        return diferencia("Different encryption flag");
    if (a->dbf_on_a_LAN != b->dbf_on_a_LAN)
        return diferencia("Different dbf_on_a_LAN");
    if (a->MDX_flag != b->MDX_flag)
        return diferencia("Different MDX_flag");
    if (a->reserved_2 != b->reserved_2)
        return diferencia("Different reserved_2");
    if (a->CampQueTeFitxerObert != b->CampQueTeFitxerObert)
        return diferencia("Different CampQueTeFitxerObert");
    if (a->CampRelacional != b->CampRelacional)
        return diferencia("Different relational field");
    if (a->PucFerCercaBinaria != b->PucFerCercaBinaria)
        return diferencia("Different \"can do binary search\"");
    return 0;
}

// Compares from the most basic properties to the most detailed, with two early exits:
// COMPARA_DBF_ESTRUCTURA stops after name, type and decimals, and COMPARA_DBF_TEXTOS skips
// decimals and widths and stops before quality, reserved bytes and statistics. New comparisons
// have to go on the right side of those exits.
int ComparaCampsDBF(const DescriptorCampDBF* a, const DescriptorCampDBF* b, unsigned flags)
{
    auto diferencia = [&](const char* text) {
        if (flags & COMPARA_DBF_INFORMA)
            MostraMissatgeError(text);
        return 1;
    };
    if (!a && !b)
        return 0;
    if (!a || !b)
        return diferencia("Null field pointer");
    const bool textos = (flags & COMPARA_DBF_TEXTOS) != 0;
    if (a->NomCamp != b->NomCamp)
        return diferencia("Different field name");
    if (a->TipusCamp != b->TipusCamp)
        return diferencia("Different field type");
    if (!textos && a->DecimalsCamp != b->DecimalsCamp)
        return diferencia("Different decimal figures");
    if (flags & COMPARA_DBF_ESTRUCTURA)
        return 0;
    if (!textos && a->BytesPerCamp != b->BytesPerCamp)
        return diferencia("Different bytes per field");
    if (!textos && a->BytesAcumulats != b->BytesAcumulats)
        return diferencia("Different accumulated bytes");
    // Presence is compared before the values, so that the next test looks at both separators only
    // when both exist.
    if (a->separador.has_value() != b->separador.has_value())
        return diferencia("Null separator pointer");
    if (a->separador && *a->separador != *b->separador)
        return diferencia("Different separator");
    if (a->DescripcioCamp != b->DescripcioCamp)
        return diferencia("Different field description");
    if (a->ModeCamp != b->ModeCamp)
        return diferencia("Different visible");
    if (a->simbolitzable != b->simbolitzable)
        return diferencia("Different symbolizable");
    if (a->MarcaEnllacREL1 != b->MarcaEnllacREL1)
        return diferencia("Different field is link");
    // Both fields are in the same mode at this point, so testing one is enough; joins left on a
    // field in another mode are not compared.
    if (a->ModeCamp == MODE_CAMP_AMB_JOINS) {
        if (a->join.size() != b->join.size())
            return diferencia("Different number of associated tables");
        for (size_t j = 0; j < a->join.size(); ++j)
            if (ComparaBD4(&a->join[j], &b->join[j], flags) != 0)
                return 1;
    }
    if (a->TractamentVariable != b->TractamentVariable)
        return diferencia("Different variable treatment");
    if (a->unitats != b->unitats)
        return diferencia("Different field units");
    if (a->MostrarUnitats != b->MostrarUnitats)
        return diferencia("Different show units");
    if (a->TipusCampGeoTopo != b->TipusCampGeoTopo)
        return diferencia("Different GeoTopo field type");
    if (textos)
        return 0;
    if (!SonIgualsArbresQualitat(a->qualitat, b->qualitat))
        return diferencia("Different quality parameters");
    if (a->AmpladaDesitjada != b->AmpladaDesitjada)
        return diferencia("Different desired width");
    if (a->reserved_1 != b->reserved_1)
        return diferencia("Different reserved_1");
    if (a->reserved_2 != b->reserved_2)
        return diferencia("Different reserved_2");
    if (a->MDX_camp != b->MDX_camp)
        return diferencia("Different MDX field");
    if (ComparaBlocsEstadistics(&a->estadistics, &b->estadistics) != 0)
        return diferencia("Different statistics");
    return 0;
}

void AlliberaCampsTaulaDBF(DescriptorTaulaDBF& taula)
{
    taula.Camp.clear();
    // clear() alone would keep the memory reserved. The record length and offsets stay as they
    // were, so they no longer describe the empty table.
    taula.Camp.shrink_to_fit();
    taula.ncamps = 0;
}

void AlliberaTaulaDBF(TaulaDBF& taula)
{
    if (!taula)
        return;
    // Closed explicitly first, since this path reports errors and the destructor would close
    // without a word.
    TancaFitxersTaulaDBF(*taula);
    taula.reset();
}

void AlliberaTaulaDBFDeBD4(TaulaDBF& taula)
{
    if (!taula)
        return;
    // The key caches go first, while the joined tables can still be reached through the fields.
    for (DescriptorCampDBF& camp : taula->Camp)
        for (size_t j = 0; j < camp.join.size(); ++j)
            if (camp.join[j].taula_dbf)
                AlliberaCauClausJoinDBF(&camp, *camp.join[j].taula_dbf);
    // The file stays as the caller left it: the descriptor's own file handle
    // is released with it.
    taula.reset();
}

// Drops this table's hold on its join key cache, but only when the table is marked with
// MAX_TIPUS_NUMERADOR_CAMP_DBF; otherwise the call does nothing. The cast to 16 bits turns a mark
// of -1 into 65535 before the comparison. The field parameter is not used.
void AlliberaCauClausJoinDBF(const DescriptorCampDBF*, DescriptorTaulaDBF& taula)
{
    // Shared ownership: a cache still held by another table or field lives on.
    if (static_cast<uint16_t>(taula.CampQueTeFitxerObert) == MAX_TIPUS_NUMERADOR_CAMP_DBF)
        taula.CauClausJoin.reset();
}

// --- Dates, widths and names of companion tables ---------------------------------------------

int TextADataDBF(std::string& text, int informa)
{
    // Turns "21-03-1995" into the stored form "19950321", in place, and returns 1. An empty text
    // becomes eight blanks, the stored form of no date. Invalid text returns 0 and is left
    // unchanged.
    if (text.empty()) {
        text.assign(8, ' ');
        return 1;
    }
    auto es_separador = [](char c) { return c == '-' || c == '/' || c == '.' || c == ' ' || c == ':'; };
    // Blanks are told apart from errors so that incomplete dates are accepted: "  -03-1995" is
    // stored as "199503" and two blanks. A mixture such as "1 " is refused.
    auto digits = [&](size_t inici, size_t n, int& valor) {
        // 1 digits, 0 blanks, -1 neither
        bool blancs = true, nombres = true;
        valor = 0;
        for (size_t k = inici; k < inici + n; ++k) {
            blancs = blancs && text[k] == ' ';
            nombres = nombres && text[k] >= '0' && text[k] <= '9';
            if (nombres)
                valor = valor * 10 + (text[k] - '0');
        }
        return nombres ? 1 : blancs ? 0 : -1;
    };
    // The size test comes first and protects the fixed positions used from here on. Characters
    // after the tenth are ignored.
    bool valid = text.size() >= 10 && es_separador(text[2]) && es_separador(text[5]);
    int dia = 0, mes = 0, any = 0;
    if (valid) {
        int te_any = digits(6, 4, any);
        int te_mes = digits(3, 2, mes);
        int te_dia = digits(0, 2, dia);
        valid = te_any >= 0 && te_mes >= 0 && te_dia >= 0;
        if (valid && te_mes == 1)
            valid = mes >= 1 && mes <= 12;
        // A day needs its month. Without a year, 2000 is used for the check, a leap year, so 29
        // February is accepted.
        if (valid && te_dia == 1)
            valid = te_mes == 1 && dia >= 1 && dia <= DonaDiesMes(mes, te_any == 1 ? any : 2000);
    }
    if (!valid) {
        if (informa)
            MostraMissatgeError(FormataStb(msg::Format_data_incorrecte_s_Usa_21_03_1995, text.substr(0, 10).c_str()));
        return 0;
    }
    text = text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2);
    return 1;
}

// Inverse of TextADataDBF: "19950321" becomes "21-03-1995" and eight blanks become an empty text.
// What follows the first eight characters is dropped.
std::string& DataDBFaText(std::string& cella)
{
    if (cella.empty())
        return cella;
    std::string c = cella;
    // Padding to at least eight keeps the fixed positions below inside the string when the cell is
    // short.
    c.resize(std::max<size_t>(c.size(), 8), ' ');
    if (c.substr(0, 8) == "        ") {
        cella.clear();
        return cella;
    }
    cella = c.substr(6, 2) + "-" + c.substr(4, 2) + "-" + c.substr(0, 4);
    return cella;
}

std::string& FormataDataCampDBF(const DescriptorTaulaDBF& taula, int fila, uint16_t i, std::string& cella)
{
    if (DonaTipusCampDBF(taula, fila, i) == 'D')
        DataDBFaText(cella);
    return cella;
}

void CalculaAmpladaDesitjadaCamp(DescriptorCampDBF& camp)
{
    size_t amplada = std::max(camp.NomCamp.size(), camp.DescripcioCamp[0].size());
    if (camp.TipusCamp == 'D') {
        // A date is shown with two separators that the cell does not store, so 8 bytes need 10
        // characters. Dates are limited to 255, what the member can hold, and other fields to
        // MAX_AMPLADA_DESITJADA.
        amplada = std::max<size_t>(amplada, camp.BytesPerCamp + 2u);
        camp.AmpladaDesitjada = static_cast<uint8_t>(std::min<size_t>(amplada, 255));
    } else {
        amplada = std::max<size_t>(amplada, camp.BytesPerCamp);
        camp.AmpladaDesitjada = static_cast<uint8_t>(std::min<size_t>(amplada, MAX_AMPLADA_DESITJADA));
    }
}

uint32_t DonaNombreDigits(uint32_t n)
{
    // Starts at 1 so that 0 counts as one digit.
    uint32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Width needed to write values from minim to maxim with the given decimals. For -500 to 20 with 2
// decimals, the exponent is 2.7 plus 1 for the sign, then 1 and 3 more are added, and 7.7 is
// floored to 7, the length of "-500.00". decimals is lowered if the width passes 20.
uint8_t CalculaMidaCampNumeric(double minim, double maxim, uint8_t& decimals)
{
    // A value under 1 still writes one digit before its point ("-0.5").
    auto lg = [](double x) { return std::fabs(x) < 1 ? 0.0 : std::log10(std::fabs(x)); };
    double exponent = std::max(lg(minim) + (minim < 0 ? 1 : 0), lg(maxim));
    double amplada = std::floor(exponent + 1 + (decimals > 0 ? decimals + 1 : 0));
    // Computed wide, so that a huge value gives the widest field, never a
    // wrapped small one.
    if (!(amplada >= 1))
        amplada = std::isnan(amplada) ? 20 : 1;
    if (amplada > 20) {
        // enters is everything but the decimals: sign, digits and point. A width of 23 with 5
        // decimals has 18 of these, so 2 decimals remain; if they already take 20 or more, none
        // do.
        const double enters = amplada - decimals;
        decimals = enters < 20 ? static_cast<uint8_t>(20 - enters) : 0;
        return 20;
    }
    return static_cast<uint8_t>(amplada);
}

// Gives an exponent and not a number of digits: 999 gives 2. A negative a counts one more for its
// sign, so -500 and 20 give 3. The value is widened to double before fabs, so the lowest 32-bit
// integer works too.
int32_t DonaExponentMaximEnters(int32_t a, int32_t b)
{
    auto lg = [](int32_t x) { return x == 0 ? 0.0 : std::log10(std::fabs(static_cast<double>(x))); };
    return static_cast<int32_t>(std::max(lg(a) + (a < 0 ? 1 : 0), lg(b)));
}

// The last letter of the base name tells the kind of file: roadsA.rel leads to roads.arc. Capital
// letters only are recognised. Nothing is returned for another letter, an empty name or a file
// that is not there.
std::optional<std::string> DonaNomFitxerTopologiaDeREL(const std::string& nom_rel)
{
    std::string base = TreuExtensio(nom_rel);
    if (base.empty())
        return std::nullopt;
    const char* extensio = nullptr;
    switch (base.back()) {
    case 'T': extensio = ".pnt"; break;
    case 'A': extensio = ".arc"; break;
    case 'P': extensio = ".pol"; break;
    case 'N': extensio = ".nod"; break;
    default: return std::nullopt;
    }
    base.pop_back();
    base += extensio;
    if (ComprovaAccesFitxer(base, 0) != 0)
        return std::nullopt;
    return base;
}

// The opposite way: roads.arc gives roadsA.dbf, if that table exists. Here the extension may be in
// capitals or lower case.
std::optional<std::string> DonaNomTaulaTopologia(const std::string& nom)
{
    const std::string extensio = MinusculesASCII(DonaExtensio(nom));
    char lletra = extensio == "pnt" ? 'T' : extensio == "arc" ? 'A' : extensio == "pol" ? 'P' : extensio == "nod" ? 'N' : 0;
    if (!lletra)
        return std::nullopt;
    std::string taula = FormataCadena("%s%c.dbf", TreuExtensio(nom).c_str(), lletra);
    if (ComprovaAccesFitxer(taula, 0) != 0)
        return std::nullopt;
    return taula;
}

// Mind the sense of the result: 0 means that it is a temporary join table, in the temporary
// directory and with a name starting with JOIN in capitals, and 1 means that it is not.
int EsTaulaJoinTemporal(const std::string& nom)
{
    return EsAlDirectoriTemporal(nom) && DonaNomSenseAdreca(nom).rfind("JOIN", 0) == 0 ? 0 : 1;
}
