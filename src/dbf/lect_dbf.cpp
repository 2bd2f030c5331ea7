/*
 * Reads and writes cells and whole records of a DBF table straight in its file, follows relational
 * fields into associated tables, and loads columns into one memory block. Positions are computed
 * from the table descriptor, whose pfitxer is the shared state: functions ending in Obert need it
 * already open, while their plain counterparts open the file when it is closed and then close it
 * again. Text cells pass through code page conversion on the way in and out, whereas whole records
 * travel as raw bytes. After a write through a plain counterpart, the descriptor's date and file
 * stamp are refreshed.
 */
#include "dbf/lect_dbf.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "dbf/associades.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/datahora.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

constexpr const char* MODUL_LECT_DBF = "lect_dbf";

// A text cell as read, in the program's code page and still its width (a
// UTF-8 cell shrinks: blanks make it up).
void ConverteixCellaLlegida(DescriptorTaulaDBF& t, std::string& cella)
{
    const size_t amplada = cella.size();
    JocCaracTaulaDBFAPrograma(t, cella);
    if (cella.size() < amplada)
        cella.resize(amplada, ' ');
}

// A cell to write: a text cell in the table's code page, every cell cut to
// the width (never inside a UTF-8 character) and padded with blanks.
std::string DonaCellaAEscriure(const DescriptorTaulaDBF& t, const DescriptorCampDBF& c, const std::string& text)
{
    // This first cut counts bytes in the program's code page. Conversion can lengthen the text, so
    // AjustaCellaDBF has to cut again to the field width as well as pad.
    std::string cella = text.substr(0, c.BytesPerCamp);
    if (c.TipusCamp == 'C')
        JocCaracProgramaATaulaDBF(t, cella);
    return AjustaCellaDBF(std::move(cella), c.BytesPerCamp, c.TipusCamp == 'C' ? DonaJocCaracTaulaDBF(t) : 0);
}

// Seeks on every call, so callers need not care where the previous operation left the file. A
// short read counts as failure, which is how a record beyond the end of the file is detected.
bool LlegeixA(std::FILE* f, uint64_t posicio, char* desti, size_t n)
{
    return std::fseek(f, static_cast<long>(posicio), SEEK_SET) == 0 && std::fread(desti, 1, n, f) == n;
}

// The seek also makes it legal to write after a read on the same update stream, as the C library
// requires. The flush hands the bytes to the system at once, so that a write error shows up here
// and not at a later close.
bool EscriuA(std::FILE* f, uint64_t posicio, const char* font, size_t n)
{
    return std::fseek(f, static_cast<long>(posicio), SEEK_SET) == 0 && std::fwrite(font, 1, n, f) == n &&
           std::fflush(f) == 0;
}

// Records count from 0. With the first record at byte 97, 20 bytes per record and a field 4 bytes
// into it, record 2 gives 97 + 2 * 20 + 4 = 141. The product is computed in 64 bits.
uint64_t PosicioCella(const DescriptorTaulaDBF& t, uint32_t registre, const DescriptorCampDBF& c)
{
    return t.OffsetPrimerRegistre + static_cast<uint64_t>(registre) * t.BytesPerRegistre + c.BytesAcumulats;
}

// The field, or null after internal error 486.
const DescriptorCampDBF* CampValid(const DescriptorTaulaDBF& t, uint16_t i, int linia)
{
    if (i >= t.Camp.size()) {
        MostraErrorIntern(linia, MODUL_LECT_DBF);
        return nullptr;
    }
    return &t.Camp[i];
}

// Opens the table's file in the given mode when it is closed; whether it
// was opened here (to be closed again), or none when it cannot be opened.
std::optional<bool> ObreSiCal(DescriptorTaulaDBF& t, const char* mode)
{
    if (t.pfitxer)
        return false;
    t.pfitxer = ObreFitxer(t.NomFitxer, mode);
    if (!t.pfitxer) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, t.NomFitxer.c_str()));
        return std::nullopt;
    }
    return true;
}

// Leaves alone a file that the caller had open, so a series of calls can share one opening.
void TancaSiObert(DescriptorTaulaDBF& t, bool obert_aqui)
{
    if (obert_aqui && t.pfitxer)
        Tanca_Una_BaseDeDades(t, FILA_TAULA_PRINCIPAL);
}

// Changes the date in the descriptor only; nothing is written to the file here.
void PosaDataAvui(DescriptorTaulaDBF& t)
{
    int dia, mes, any;
    DonaDataAvui(dia, mes, any);
    t.any = static_cast<int16_t>(any);
    t.mes = static_cast<uint8_t>(mes);
    t.dia = static_cast<uint8_t>(dia);
}

// Turns a cell made only of blanks into an empty string; a cell with content keeps its blanks.
// Returns the same string it was given.
std::string& NetejaBlanc(std::string& cella)
{
    if (EsCadenaEnBlanc(cella))
        cella.clear();
    return cella;
}

// True when the whole text is a number, not only when it is an integer: "1.5" passes and "12a"
// does not.
bool EsNombreSencer(const std::string& text)
{
    double valor;
    return LlegeixNombreDBF(text, valor);
}

// The cell of a relational row: the key from the main file, looked up in the
// key cache, then field c of the associated record.
int LlegeixCellaRelacional(DescriptorTaulaDBF& t, int fila, uint16_t c, uint64_t posicio_clau, std::string& cella)
{
    const TaulaAssociadaREL1* a = DonaTaulaAssociadaDBF(t, fila);
    if (!a || c >= a->Camp.size()) {
        MostraErrorIntern(__LINE__, MODUL_LECT_DBF);
        return 0;
    }
    const DescriptorCampDBF& principal = t.Camp[static_cast<size_t>(fila)];
    std::string clau(principal.BytesPerCamp, ' ');
    if (!t.pfitxer || !LlegeixA(t.pfitxer, posicio_clau, clau.data(), clau.size())) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, t.NomFitxer.c_str()));
        return 0;
    }
    if (EsCadenaEnBlanc(clau)) {
        cella.clear();
        return 1;
    }
    if (!a->PucFerCercaBinaria) {
        MostraMissatgeError("There is no support for 'PucFerCercaBinaria=0' on function: 'LlegeixCellaDUnIdGrafic_DBF'");
        return 0;
    }
    // The cache holds the associated file's bytes: the key is put into its
    // code page when the two tables differ.
    if (principal.TipusCamp == 'C' && DonaJocCaracTaulaDBF(t) != DonaJocCaracTaulaDBF(*a)) {
        // The conversion goes through the program's code page as a middle step. It can change the
        // length, so the key is then brought back to the main field's width.
        JocCaracTaulaDBFAPrograma(t, clau);
        JocCaracProgramaATaulaDBF(*a, clau);
        clau = AjustaCellaDBF(std::move(clau), principal.BytesPerCamp, DonaJocCaracTaulaDBF(*a));
    }
    // A negative record number means that the key is not in the associated table.
    const int64_t registre = RegistreOnEsValorRelacional(t, static_cast<uint16_t>(fila), clau);
    if (registre < 0) {
        cella.clear();
        return 1;
    }
    // The descriptor in a gives the layout, but the open file is taken from the owning entry,
    // which can be a different one.
    TaulaAssociadaREL1* propietaria = DonaTaulaAssociadaPropietariaDBF(t, fila);
    const DescriptorCampDBF& camp = a->Camp[c];
    cella.assign(camp.BytesPerCamp, ' ');
    const uint64_t posicio = a->OffsetPrimerRegistre + static_cast<uint64_t>(registre) * a->BytesPerRegistre +
                             camp.BytesAcumulats;
    if (!propietaria || !propietaria->pfitxer || !LlegeixA(propietaria->pfitxer, posicio, cella.data(), cella.size())) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, a->NomFitxer.c_str()));
        return 0;
    }
    if (camp.TipusCamp == 'C')
        JocCaracTaulaDBFAPrograma(*a, cella);
    NetejaBlanc(cella);
    return 1;
}

}  // namespace

// --- Cells ---------------------------------------------------------------------------

int LlegeixCellaDBFObert(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, std::string& cella)
{
    const DescriptorCampDBF* c = CampValid(taula, camp, __LINE__);
    if (!c)
        return 0;
    std::string llegida(c->BytesPerCamp, ' ');
    if (!taula.pfitxer || !LlegeixA(taula.pfitxer, PosicioCella(taula, registre, *c), llegida.data(), llegida.size())) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula.NomFitxer.c_str()));
        return 0;
    }
    if (c->TipusCamp == 'C')
        ConverteixCellaLlegida(taula, llegida);
    cella = std::move(llegida);
    return 1;
}

int LlegeixCellaDBF(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, std::string& cella)
{
    // Checked before opening, so that a bad field index does not touch the file.
    if (!CampValid(taula, camp, __LINE__))
        return 0;
    std::optional<bool> obert_aqui = ObreSiCal(taula, "rb");
    if (!obert_aqui)
        return 0;
    const int resultat = LlegeixCellaDBFObert(taula, camp, registre, cella);
    TancaSiObert(taula, *obert_aqui);
    return resultat;
}

// Text longer than the field is cut without a message. The descriptor's date and stamp are left as
// they were; EscriuCellaDBF is the one that refreshes them.
int EscriuCellaDBFObert(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, const std::string& text)
{
    const DescriptorCampDBF* c = CampValid(taula, camp, __LINE__);
    if (!c)
        return 0;
    const std::string cella = DonaCellaAEscriure(taula, *c, text);
    if (!taula.pfitxer || !EscriuA(taula.pfitxer, PosicioCella(taula, registre, *c), cella.data(), cella.size())) {
        MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, taula.NomFitxer.c_str()));
        return 0;
    }
    return 1;
}

// Writes the cell and then brings the descriptor's date and stamp up to date. A result of 0 can
// also mean that the cell was written but the stamp could not be read afterwards.
int EscriuCellaDBF(DescriptorTaulaDBF& taula, uint16_t camp, uint32_t registre, const std::string& text)
{
    if (!CampValid(taula, camp, __LINE__))
        return 0;
    std::optional<bool> obert_aqui = ObreSiCal(taula, "r+b");
    if (!obert_aqui)
        return 0;
    if (!EscriuCellaDBFObert(taula, camp, registre, text)) {
        TancaSiObert(taula, *obert_aqui);
        return 0;
    }
    // A file opened here is closed before the stamp is read below, so that the stamp describes the
    // file after the write has finished.
    if (*obert_aqui) {
        std::fclose(taula.pfitxer);
        taula.pfitxer = nullptr;
        std::string universal;
        if (DonaNomUniversalCami(taula.NomFitxer, universal)) {
            // A network share sees the change once the file has been opened
            // for writing again.
            if (std::FILE* f = ObreFitxer(taula.NomFitxer, "r+b"))
                std::fclose(f);
        }
    }
    PosaDataAvui(taula);
    return LlegeixSegellFitxer(taula.NomFitxer, taula.segell) ? 1 : 0;
}

// --- Records ------------------------------------------------------------------------

int LlegeixRegistreDBFObert(DescriptorTaulaDBF& taula, uint32_t registre, std::string& buffer)
{
    std::string llegit(taula.BytesPerRegistre, ' ');
    const uint64_t posicio = taula.OffsetPrimerRegistre + static_cast<uint64_t>(registre) * taula.BytesPerRegistre;
    if (!taula.pfitxer || !LlegeixA(taula.pfitxer, posicio, llegit.data(), llegit.size())) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Error_lectura_fitxer).c_str(), taula.NomFitxer.c_str()));
        return 0;
    }
    buffer = std::move(llegit);
    return 1;
}

int LlegeixRegistreDBF(DescriptorTaulaDBF& taula, uint32_t registre, std::string& buffer)
{
    std::optional<bool> obert_aqui = ObreSiCal(taula, "rb");
    if (!obert_aqui)
        return 0;
    const int resultat = LlegeixRegistreDBFObert(taula, registre, buffer);
    TancaSiObert(taula, *obert_aqui);
    return resultat;
}

// Reads a raw record from the main table or, for any other fila, from the table associated with
// that field; registre is then a record number of the associated table.
int LlegeixRegistreTaulaDBF(DescriptorTaulaDBF& taula, uint32_t registre, int fila, std::string& buffer)
{
    if (fila == FILA_TAULA_PRINCIPAL)
        return LlegeixRegistreDBF(taula, registre, buffer);
    const TaulaAssociadaREL1* a = DonaTaulaAssociadaDBF(taula, fila);
    if (!a) {
        MostraErrorIntern(__LINE__, MODUL_LECT_DBF);
        return 0;
    }
    TaulaAssociadaREL1* propietaria = DonaTaulaAssociadaPropietariaDBF(taula, fila);
    // Uses the owner's file if it is open. Otherwise the file is opened for this single read and
    // closed again, without being stored in the owner.
    std::FILE* f = propietaria->pfitxer;
    const bool obert_aqui = f == nullptr;
    if (obert_aqui) {
        f = ObreFitxer(a->NomFitxer, "rb");
        if (!f) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, a->NomFitxer.c_str()));
            return 0;
        }
    }
    std::string llegit(a->BytesPerRegistre, ' ');
    const bool fet = LlegeixA(f, a->OffsetPrimerRegistre + static_cast<uint64_t>(registre) * a->BytesPerRegistre,
                              llegit.data(), llegit.size());
    if (obert_aqui)
        std::fclose(f);
    if (!fet) {
        MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Error_lectura_fitxer).c_str(), a->NomFitxer.c_str()));
        return 0;
    }
    buffer = std::move(llegit);
    return 1;
}

int EscriuRegistreDBFObert(DescriptorTaulaDBF& taula, uint32_t registre, const std::string& buffer)
{
    const uint64_t posicio = taula.OffsetPrimerRegistre + static_cast<uint64_t>(registre) * taula.BytesPerRegistre;
    // Exactly one record is written: a longer buffer is cut so that it cannot run into the next
    // record, and a shorter one is filled with blanks.
    std::string bytes = buffer.substr(0, taula.BytesPerRegistre);
    bytes.resize(taula.BytesPerRegistre, ' ');
    if (!taula.pfitxer || !EscriuA(taula.pfitxer, posicio, bytes.data(), bytes.size())) {
        MostraMissatgeError(
            FormataCadena("%s (%s)", stb(0, msg::Error_escriptura_disc_xarxa).c_str(), taula.NomFitxer.c_str()));
        return 0;
    }
    return 1;
}

int EscriuRegistreDBF(DescriptorTaulaDBF& taula, uint32_t registre, const std::string& buffer)
{
    std::optional<bool> obert_aqui = ObreSiCal(taula, "r+b");
    if (!obert_aqui)
        return 0;
    if (!EscriuRegistreDBFObert(taula, registre, buffer)) {
        TancaSiObert(taula, *obert_aqui);
        return 0;
    }
    PosaDataAvui(taula);
    std::fflush(taula.pfitxer);
    if (!LlegeixSegellFitxer(taula.NomFitxer, taula.segell))
        return 0;
    if (*obert_aqui) {
        std::fclose(taula.pfitxer);
        taula.pfitxer = nullptr;
        // Closing can still alter what the system reports about the file, so the stamp taken
        // before the close is replaced.
        LlegeixSegellFitxer(taula.NomFitxer, taula.segell);
    }
    return 1;
}

// Puts a value into a record buffer in memory, ready for EscriuRegistreDBF. Unlike the other int
// functions here, it returns 0 on success and 1 on error. On error the record is left unchanged.
int PosaValorCampRegistre(const DescriptorTaulaDBF& taula, std::string& registre, const std::string& nom,
                          const std::string& text)
{
    const uint16_t i = DonaIndexCampDBF(taula, FILA_TAULA_PRINCIPAL, nom);
    if (i == CAMP_DBF_INEXISTENT) {
        MostraMissatgeError(FormataStb(msg::No_puc_trobar_camp_s_taula_s, nom.c_str(), taula.NomFitxer.c_str()));
        return 1;
    }
    const DescriptorCampDBF& c = taula.Camp[i];
    const size_t w = c.BytesPerCamp;
    std::string valor;
    // A numeric value is refused when it is invalid or too wide, because cutting digits would
    // change the number, while other types are simply cut. Numbers are aligned to the right: "12"
    // in a field of width 5 becomes three blanks and "12". An empty number is accepted and leaves
    // the field blank.
    if (c.TipusCamp == 'N') {
        std::string nombre = text;
        TreuBlancsExtrems(nombre);
        if (!nombre.empty() && !EsNombreSencer(nombre)) {
            MostraMissatgeError(stb(0, msg::Caracters_invalids_camp_N));
            return 1;
        }
        if (nombre.size() > w) {
            MostraMissatgeError(FormataStb(msg::Aquest_camp_nomes_admet_d_caracters, static_cast<int>(w)));
            return 1;
        }
        valor = std::string(w - nombre.size(), ' ') + nombre;
    } else {
        valor = text.substr(0, w);
        valor.resize(w, ' ');
    }
    // A short or empty buffer is extended to a full record first, so that the field's position
    // exists before the replacement.
    if (registre.size() < taula.BytesPerRegistre)
        registre.resize(taula.BytesPerRegistre, ' ');
    registre.replace(c.BytesAcumulats, w, valor);
    return 0;
}

// --- Cells through relational fields and windows -----------------------------------------

int LlegeixCellaDUnIdGrafic_DBF(DescriptorTaulaDBF& taula, int fila, uint16_t columna, uint32_t registre,
                                std::string& cella)
{
    if (fila == FILA_TAULA_PRINCIPAL) {
        const DescriptorCampDBF* c = CampValid(taula, columna, __LINE__);
        if (!c)
            return 0;
        if (!LlegeixCellaDBFObert(taula, columna, registre, cella))
            return 0;
        NetejaBlanc(cella);
        return 1;
    }
    if (!DonaTaulaAssociadaDBF(taula, fila)) {
        MostraErrorIntern(__LINE__, MODUL_LECT_DBF);
        return 0;
    }
    const DescriptorCampDBF& principal = taula.Camp[static_cast<size_t>(fila)];
    return LlegeixCellaRelacional(taula, fila, columna, PosicioCella(taula, registre, principal), cella);
}

// Reads a cell of a window of n consecutive records. Returns the address of cella, or null on
// error or when the index is outside the window; a blank cell is a valid pointer to an empty
// string. An empty window or an index out of range gives null without a message.
const std::string* LlegeixCellaDeFinestraDBF(std::string& cella, DescriptorTaulaDBF& taula, int fila,
                                             uint16_t columna, int64_t index, int64_t base, int64_t n)
{
    if (n <= 0)
        return nullptr;
    // Negative indexes count from the end: with n = 10, -1 becomes 9, while -11 becomes -1 and is
    // rejected below.
    if (index < 0)
        index += n;
    if (index < 0 || index >= n)
        return nullptr;
    // In a relational row the position to compute is that of the key in the main record; columna
    // is only used later, in the associated table.
    const int camp_clau = fila == FILA_TAULA_PRINCIPAL ? columna : fila;
    if (fila != FILA_TAULA_PRINCIPAL && !DonaTaulaAssociadaDBF(taula, fila)) {
        MostraErrorIntern(__LINE__, MODUL_LECT_DBF);
        return nullptr;
    }
    const DescriptorCampDBF* c = CampValid(taula, static_cast<uint16_t>(camp_clau), __LINE__);
    if (!c)
        return nullptr;
    // The window's first record is at a record number, or (negative base) at
    // a byte position.
    const uint64_t inici_registre =
        base >= 0 ? taula.OffsetPrimerRegistre + static_cast<uint64_t>(base + index) * taula.BytesPerRegistre
                  : static_cast<uint64_t>(index) * taula.BytesPerRegistre + static_cast<uint64_t>(-base);
    const uint64_t posicio = inici_registre + c->BytesAcumulats;
    if (fila != FILA_TAULA_PRINCIPAL)
        return LlegeixCellaRelacional(taula, fila, columna, posicio, cella) ? &cella : nullptr;
    std::string llegida(c->BytesPerCamp, ' ');
    if (!taula.pfitxer || !LlegeixA(taula.pfitxer, posicio, llegida.data(), llegida.size())) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula.NomFitxer.c_str()));
        return nullptr;
    }
    if (c->TipusCamp == 'C')
        ConverteixCellaLlegida(taula, llegida);
    cella = std::move(llegida);
    NetejaBlanc(cella);
    return &cella;
}

// Accepts a number surrounded by blanks. Blank text, foreign characters and values that are not
// finite give false and leave valor untouched.
bool LlegeixNombreDBF(std::string_view text, double& valor)
{
    size_t inici = 0, fi = text.size();
    while (inici < fi && text[inici] == ' ')
        ++inici;
    while (fi > inici && text[fi - 1] == ' ')
        --fi;
    if (inici == fi)
        return false;
    std::string nombre(text.substr(inici, fi - inici));
    // strtod would also take words such as "inf" and "nan" and hexadecimal numbers; this filter
    // rejects them beforehand.
    for (char c : nombre)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    char* final = nullptr;
    const double llegit = std::strtod(nombre.c_str(), &final);
    // The text must be consumed to its end: "12-3" passes the character filter, but strtod stops
    // at the second sign. "1e999" overflows to infinity and is rejected too.
    if (!final || *final != '\0' || !std::isfinite(llegit))
        return false;
    valor = llegit;
    return true;
}

// Reduces the accepted spellings of a logical value to 'F' or 'T'. Anything else, such as a blank
// or '?', gives defecte, so the caller can tell an undefined value apart.
char DonaValorLogicDBF(char caracter, char defecte)
{
    switch (caracter) {
    case '0': case 'F': case 'N': case 'f': case 'n':
        return 'F';
    case '1': case 'O': case 'S': case 'T': case 'Y': case 'o': case 's': case 't': case 'y':
        return 'T';
    default:
        return defecte;
    }
}

// --- Columns in memory ---------------------------------------------------------------------

int CarregaCampsDBFEnMemoria(DescriptorTaulaDBF& taula, uint16_t n, const uint16_t* camps, FilesCampsDBF& files,
                             int separats, int amb_esborrat, unsigned blancs)
{
    files = FilesCampsDBF();
    // With nothing to load the result is success and an empty block. Asking for no fields but with
    // the deletion mark is valid and loads the marks alone.
    if (taula.nRegistres == 0 || (n == 0 && !amb_esborrat))
        return 1;
    struct Columna {
        const DescriptorCampDBF* camp;
        size_t desti;
    };
    std::vector<Columna> pla;
    // The fixed byte is the NUL that ends each row; the other one is the deletion mark.
    size_t mida = 1 + (amb_esborrat ? 1 : 0);
    try {
        if (n == TOTS_ELS_CAMPS_DBF) {
            for (size_t i = 0; i < taula.Camp.size(); ++i) {
                const DescriptorCampDBF& c = taula.Camp[i];
                // Fields keep their record order. Without the deletion mark everything moves back
                // one byte, and with separats each field moves on by one NUL per field before it.
                // Widths 3 and 5 at record bytes 1 and 4, separated and without the mark, go to 0
                // and 4, and the row takes 1 + 4 + 6 = 11 bytes.
                const size_t desti = (amb_esborrat ? c.BytesAcumulats : c.BytesAcumulats - 1u) + (separats ? i : 0);
                pla.push_back({&c, desti});
                mida += c.BytesPerCamp + (separats ? 1 : 0);
            }
        } else {
            // Listed fields are laid out in the order of the list, not that of the table, and a
            // field listed twice gets two columns.
            size_t posicio = amb_esborrat ? 1 : 0;
            for (uint16_t k = 0; k < n; ++k) {
                if (!camps || camps[k] >= taula.Camp.size()) {
                    MostraMissatgeError(FormataStb(msg::Error_inesperat_linia_ld_modul_s, 748L, MODUL_LECT_DBF) +
                                        " i>bd_xp->ncamps");
                    return 0;
                }
                const DescriptorCampDBF& c = taula.Camp[camps[k]];
                pla.push_back({&c, posicio});
                posicio += c.BytesPerCamp + (separats ? 1 : 0);
                mida += c.BytesPerCamp + (separats ? 1 : 0);
            }
        }
        // Filling with NUL already provides the separators and the row ends, which the copy below
        // does not write.
        files.dades.assign(static_cast<size_t>(taula.nRegistres) * mida, '\0');
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        files = FilesCampsDBF();
        return 0;
    }
    files.mida_fila = mida;
    files.files = taula.nRegistres;

    const bool obert_aqui = taula.pfitxer == nullptr;
    long posicio_previa = 0;
    if (obert_aqui) {
        if (ObreFitxerDBF(taula, FILA_TAULA_PRINCIPAL) != 0) {
            files = FilesCampsDBF();
            return 0;
        }
    } else {
        // The file belongs to the caller, so its position is kept and restored after the load.
        posicio_previa = std::ftell(taula.pfitxer);
    }
    const size_t llarg = taula.BytesPerRegistre;
    constexpr size_t REGISTRES_PER_BLOC = 4096;
    std::vector<char> bloc(llarg * REGISTRES_PER_BLOC);
    std::string valor;
    bool correcte = std::fseek(taula.pfitxer, taula.OffsetPrimerRegistre, SEEK_SET) == 0;
    for (uint32_t fet = 0; correcte && fet < taula.nRegistres;) {
        // The last block can be smaller: 10000 records are read as 4096, 4096 and 1808.
        const size_t m = std::min<size_t>(REGISTRES_PER_BLOC, taula.nRegistres - fet);
        if (std::fread(bloc.data(), llarg, m, taula.pfitxer) != m) {
            correcte = false;
            break;
        }
        for (size_t r = 0; r < m; ++r, ++fet) {
            const char* registre = bloc.data() + r * llarg;
            char* fila = files.dades.data() + static_cast<size_t>(fet) * mida;
            if (amb_esborrat)
                fila[0] = registre[0];
            for (const Columna& col : pla) {
                const size_t w = col.camp->BytesPerCamp;
                // Blanks are removed before the conversion, on the bytes as stored in the table,
                // whose width is known.
                valor.assign(registre + col.camp->BytesAcumulats, w);
                if (blancs & TREU_BLANCS_FINALS_CAMP)
                    TreuBlancsFinalsDesDe(valor, w);
                if (blancs & TREU_BLANCS_INICIALS_CAMP)
                    TreuBlancsInicialsDeCamp(valor, w);
                if (col.camp->TipusCamp == 'C') {
                    const size_t abans = valor.size();
                    JocCaracTaulaDBFAPrograma(taula, valor);
                    // If trailing blanks are to be kept, what the conversion shortened is made up
                    // with blanks; otherwise the rest of the column stays NUL.
                    if (!(blancs & TREU_BLANCS_FINALS_CAMP) && valor.size() < abans)
                        valor.resize(abans, ' ');
                }
                // The value takes its width; what blanks were removed is NUL.
                std::memset(fila + col.desti, 0, w);
                // Conversion may also lengthen the value, so the copy is limited to the column's
                // width and cannot reach the next column.
                std::memcpy(fila + col.desti, valor.data(), std::min(valor.size(), w));
            }
        }
    }
    if (obert_aqui)
        Tanca_Una_BaseDeDades(taula, FILA_TAULA_PRINCIPAL);
    else
        std::fseek(taula.pfitxer, posicio_previa, SEEK_SET);
    // The file has been closed or its position restored by now, so a failed read only has to
    // discard the partly filled rows.
    if (!correcte) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula.NomFitxer.c_str()));
        files = FilesCampsDBF();
        return 0;
    }
    return 1;
}

// A simpler form of CarregaCampsDBFEnMemoria that can remove trailing blanks but not leading ones.
int CarregaCampsDBF(DescriptorTaulaDBF& taula, uint16_t n, const uint16_t* camps, FilesCampsDBF& files,
                    int separats, int amb_esborrat, int treu_blancs_finals)
{
    return CarregaCampsDBFEnMemoria(taula, n, camps, files, separats, amb_esborrat,
                                    treu_blancs_finals ? TREU_BLANCS_FINALS_CAMP : 0);
}
