/*
 * Looks up values of the reference-system catalogue in tables and an INI file, each with a suite's
 * copy and some with a user's copy. CarregaFontCatalegSistemaReferencia finds the files and keeps
 * the DBF records in memory; DonaValorCatalegSistemaReferencia then searches what is loaded, so
 * loading must come first. A lookup asks the suite's copy, a REL file and the user's copy in that
 * order, and stops at the first that decides. All of it shares the one state returned by
 * CatalegSistemaReferencia, where holds also keep note of missing user's copies.
 */
#include "georef/cataleg_sr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/majuscules.h"
#include "dbf/tesaurus.h"
#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

// The state is allocated once and not deleted, so it still exists when the release registered with
// atexit runs at the end of the program.
EstatCatalegSistemaReferencia& CatalegSistemaReferencia()
{
    static auto* const cataleg = new EstatCatalegSistemaReferencia;
    return *cataleg;
}

namespace {

// Longest key compared when letter case and trailing blanks are ignored.
constexpr size_t MAX_CLAU_SENSE_MAJUSCULES = 254;
// Room of the identifier read by ConverteixIdOficialAIdGeodes.
constexpr size_t MIDA_ID_GEODES_OFICIAL = 80;

// The index is not checked here: callers must have passed FontValida first.
FontCatalegSistemaReferencia& Font(int font) { return CatalegSistemaReferencia().Fonts[static_cast<size_t>(font)]; }

bool FontValida(int font) { return font >= 0 && static_cast<size_t>(font) < NOMBRE_FITXERS_CATALEG_SR; }

// Copies the constant table into the state without touching the loaded copies. A null FitxerFont
// tells the other functions that this has not been done yet.
void PosaFitxersFonts()
{
    for (size_t i = 0; i < NOMBRE_FITXERS_CATALEG_SR; ++i) {
        FontCatalegSistemaReferencia& f = CatalegSistemaReferencia().Fonts[i];
        f.FitxerFont = TaulaFitxersCatalegSistemesReferencia[i].FitxerFont;
        f.CampClau = TaulaFitxersCatalegSistemesReferencia[i].CampClau;
        f.Indicadors = TaulaFitxersCatalegSistemesReferencia[i].Indicadors;
    }
}

void AlliberaCopiaFontCatalegSistemaReferencia(CopiaFontCataleg& copia)
{
    copia.Cami.reset();
    copia.AbsentEnRetencio = 0;
    if (copia.Taula)
        AlliberaTaulaDBF(copia.Taula);
    copia.Taula.reset();
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    std::vector<char>().swap(copia.Registres);
}

bool EsFitxerDBF(const std::string& nom)
{
    const size_t punt = nom.rfind('.');
    if (punt == std::string::npos)
        return false;
    return IgualsSenseMajusculesASCII(nom.substr(punt + 1), "dbf");
}

// 0 loaded; 1 failed, the copy left empty.
int CarregaCopiaFontCatalegSistemaReferencia(const char* fitxer, const char* prefix, CopiaFontCataleg& copia,
                                             bool informa)
{
    try {
        // The path, the header and the records are obtained in that order and each is kept, so a
        // repeated call resumes at the first one still lacking.
        if (!copia.Cami) {
            // Only a copy whose absence is silent (the user's) is taken as
            // missing for the rest of a hold: a missing suite's copy is told
            // at every question, as without one.
            const EstatCatalegSistemaReferencia& cataleg = CatalegSistemaReferencia();
            const bool retinguda = !informa && cataleg.Retencions > 0;
            // The mark holds the number of the hold in which the file was missed. A later hold has
            // a new number, so the file is searched for again then.
            if (retinguda && copia.AbsentEnRetencio == cataleg.Retencio)
                return 1;
            const std::string nom = std::string(prefix) + fitxer;
            std::string cami = TrobaFitxerAuxiliar(nom, DirectoriPrograma,
                                                   DirectoriTreball ? DirectoriTreball->c_str() : nullptr);
            // The file is opened only to prove that it can be read; it is closed again before its
            // path is kept.
            std::FILE* f = cami.empty() ? nullptr : ObreFitxer(cami, "rb");
            if (!f && retinguda)
                copia.AbsentEnRetencio = cataleg.Retencio;
            if (cami.empty()) {
                if (informa)
                    MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, nom.c_str()));
                return 1;
            }
            if (!f) {
                if (informa) {
                    // A file that passes the access check but still did not open is told as
                    // corrupt, the other case as one that cannot be opened.
                    if (ComprovaAccesFitxer(cami, 0) != 0)
                        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, cami.c_str()));
                    else
                        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, cami.c_str()));
                }
                return 1;
            }
            std::fclose(f);
            copia.Cami = cami;
        }
        // A source that is not a DBF, such as the INI file, is complete once its path is known:
        // its values are read from the file at each lookup.
        if (!EsFitxerDBF(*copia.Cami))
            return 0;
        if (!copia.Taula) {
            // The header is checked against the file's size there, so the
            // block sized from it below fits what the file holds.
            copia.Taula = LlegeixCapcaDBF(*copia.Cami, 0);
            if (!copia.Taula) {
                // The path is forgotten too, so the next call searches for the file again.
                copia.Cami.reset();
                return 1;
            }
        }
        if (copia.TeRegistres())
            return 0;
        DescriptorTaulaDBF& t = *copia.Taula;
        // The count is widened before the product, so it is computed in size_t: 2000 records of 60
        // bytes need 120000 bytes. A table without records gives 0, and reading zero bytes below
        // counts as success.
        const size_t mida = static_cast<size_t>(t.nRegistres) * t.BytesPerRegistre;
        try {
            copia.Registres.assign(mida, '\0');
        } catch (const std::bad_alloc&) {
            if (informa)
                MostraMissatgeSenseMemoria();
            AlliberaCopiaFontCatalegSistemaReferencia(copia);
            return 1;
        }
        if (ObreFitxerDBF(t, FILA_TAULA_PRINCIPAL) != 0) {
            if (informa)
                MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, copia.Cami->c_str()));
            AlliberaCopiaFontCatalegSistemaReferencia(copia);
            return 1;
        }
        const bool llegit = std::fseek(t.pfitxer, t.OffsetPrimerRegistre, SEEK_SET) == 0 &&
                            std::fread(copia.Registres.data(), 1, mida, t.pfitxer) == mida;
        // The table is closed whether or not the read succeeded, as later lookups work on the
        // block in memory.
        Tanca_Una_BaseDeDades(t, FILA_TAULA_PRINCIPAL);
        if (!llegit) {
            MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, copia.Cami->c_str()));
            AlliberaCopiaFontCatalegSistemaReferencia(copia);
            return 1;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        if (informa)
            MostraMissatgeSenseMemoria();
        AlliberaCopiaFontCatalegSistemaReferencia(copia);
        return 1;
    }
}

// A table's code page; a byte 0 without a .cpg takes that of new tables.
int JocCaracTaula(const DescriptorTaulaDBF& t) { return DonaJocCaracTaulaDBF(t, DonaJocCaracDBFPerDefecte()); }

std::string& TextTaula(const DescriptorTaulaDBF& t, std::string& text)
{
    return ConverteixJocCaracDBFAPrograma(text, JocCaracTaula(t), t.NomFitxer, t.SubstitucioInformada);
}

// The records of the copy whose key field equals the identifier, in table
// order; none when the key field is missing or nothing matches.
std::vector<uint32_t> CercaRegistresCatalegSistemaReferencia(const CopiaFontCataleg& copia, uint16_t camp_clau,
                                                             const std::string& id, uint32_t indicadors)
{
    std::vector<uint32_t> trobats;
    const DescriptorTaulaDBF& t = *copia.Taula;
    const DescriptorCampDBF& camp = t.Camp[camp_clau];
    const size_t amplada = camp.BytesPerCamp;
    std::string clau = id;
    // A key longer than the field would be cut by the formatting and then
    // match the record of its prefix: it matches nothing instead.
    std::string retallada = id;
    // Only this trimmed copy is measured against the field, so blanks around an identifier do not
    // make it too long.
    TreuBlancsExtrems(retallada);
    if (retallada.size() > amplada)
        return trobats;
    FormataValorCampDBF(clau, camp, nullptr, 0);
    const int joc = JocCaracTaula(t);
    // The key is brought to the table's code page and to the width of the field, the form in which
    // the cells are stored.
    clau = AjustaCellaDBF(ConverteixProgramaAJocCaracDBF(clau, joc), amplada, joc);
    if (indicadors & CATALEG_SENSE_MAJUSCULES) {
        // Compared in the program's code page, both without trailing blanks.
        std::string clau_programa = clau;
        // The key went to the table's code page and now comes back the way the cells do, so a
        // character that the code page cannot hold is altered equally on both sides.
        TextTaula(t, clau_programa);
        if (clau_programa.size() > MAX_CLAU_SENSE_MAJUSCULES)
            clau_programa.resize(MAX_CLAU_SENSE_MAJUSCULES);
        TreuBlancsFinals(clau_programa);
        std::string cella;
        for (uint32_t r = 0; r < t.nRegistres; ++r) {
            cella.assign(copia.Registre(r) + camp.BytesAcumulats, amplada);
            TextTaula(t, cella);
            TreuBlancsFinals(cella);
            // A cell's text ends at its first NUL, as the C reader saw it.
            if (IgualsSenseMajusculesASCII(cella.c_str(), clau_programa.c_str()))
                trobats.push_back(r);
        }
    } else {
        // The comparison below reads amplada bytes of the key, so a key of any other length must
        // not reach it.
        if (clau.size() != amplada)
            return trobats;
        // Exact search compares the raw bytes of key and cell, padding included, and so converts
        // no cell.
        for (uint32_t r = 0; r < t.nRegistres; ++r)
            if (std::memcmp(copia.Registre(r) + camp.BytesAcumulats, clau.data(), amplada) == 0)
                trobats.push_back(r);
    }
    return trobats;
}

// Here mida is the room of a C buffer with its final NUL: with mida = 80 a cell of 100 bytes gives
// at most its first 79. The cut is made on the table's bytes, before the change of code page and
// the trimming of blanks. A mida of 0 gives an empty text.
std::string LlegeixCampCatalegSistemaReferencia(const CopiaFontCataleg& copia, uint32_t registre, uint16_t camp,
                                                size_t mida)
{
    const DescriptorTaulaDBF& t = *copia.Taula;
    const DescriptorCampDBF& c = t.Camp[camp];
    size_t n = c.BytesPerCamp;
    if (mida == 0)
        return {};
    if (n > mida - 1)
        n = mida - 1;
    std::string valor(copia.Registre(registre) + c.BytesAcumulats, n);
    // A cell is text up to its first NUL, as the C reader saw it.
    const size_t nul = valor.find('\0');
    if (nul != std::string::npos)
        valor.resize(nul);
    TextTaula(t, valor);
    return TreuBlancsExtrems(valor);
}

// Continua lets the next source be asked, while Cap ends the lookup without a value. Cap therefore
// means that the identifier was found, or that the search itself failed, and that no later source
// may answer instead.
enum class Decisio { Continua, Valor, Cap };

// One stage over a DBF copy: Valor (in valor), Cap (decided, no value), or
// Continua (the copy does not hold the identifier).
Decisio DecideixCopiaDBF(const FontCatalegSistemaReferencia& f, const CopiaFontCataleg& copia, size_t mida,
                         const std::string& camp, const std::optional<std::string>& id, int32_t registre,
                         const std::optional<std::string>& camp_clau, uint32_t indicadors, std::string& valor)
{
    if (!id || !copia.TeRegistres())
        return Decisio::Continua;
    // CampClau is not null here, because the caller sends the source without a key field to the
    // INI branch.
    const std::string nom_clau = camp_clau ? *camp_clau : std::string(f.CampClau);
    const uint16_t index_clau = DonaIndexCampDBF(*copia.Taula, FILA_TAULA_PRINCIPAL, nom_clau);
    if (index_clau == CAMP_DBF_INEXISTENT)
        return Decisio::Continua;
    std::vector<uint32_t> trobats;
    try {
        trobats = CercaRegistresCatalegSistemaReferencia(copia, index_clau, *id, indicadors);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return Decisio::Cap;
    }
    if (trobats.empty())
        return Decisio::Continua;
    uint32_t triat = 0;
    // A negative registre asks for the one record with this identifier. Two or more matches are
    // told as duplicates and give no value, rather than one being picked arbitrarily.
    if (registre < 0) {
        if (trobats.size() > 1) {
            MostraMissatgeError(FormataStb(msg::Registres_duplicats_s_taula_s, id->c_str(), copia.Cami->c_str()));
            return Decisio::Cap;
        }
        triat = trobats[0];
    } else {
        // registre counts from 0 among the matches, not among the rows of the table. With matches
        // in rows 4, 9 and 12, registre 1 reads row 9 and registre 3 gives Cap, which is how a
        // caller that counts upwards learns where to stop.
        if (static_cast<size_t>(registre) >= trobats.size())
            return Decisio::Cap;
        triat = trobats[static_cast<size_t>(registre)];
    }
    const uint16_t index_camp = DonaIndexCampDBF(*copia.Taula, FILA_TAULA_PRINCIPAL, camp);
    // The copy does hold the identifier, so a missing value field ends the lookup instead of
    // passing it to another source.
    if (index_camp == CAMP_DBF_INEXISTENT)
        return Decisio::Cap;
    valor = LlegeixCampCatalegSistemaReferencia(copia, triat, index_camp, mida);
    return Decisio::Valor;
}

// A value of an INI file, cut to mida - 1 characters; none when the key is
// missing. The absence is told on the whole value, so that a short buffer
// never takes the missing-key marker for a value.
std::optional<std::string> LlegeixValorINICataleg(const std::string& seccio, const std::string& clau,
                                           const std::string& fitxer, size_t mida)
{
    std::string valor = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, 256, fitxer);
    if (valor == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    if (mida == 0)
        return std::string();
    if (valor.size() > mida - 1)
        valor.resize(mida - 1);
    return valor;
}

// Gives geodes for geodes.dbf; a name without a dot is returned whole.
std::string NomFitxerSenseExtensio(const char* fitxer)
{
    std::string nom = fitxer;
    const size_t punt = nom.rfind('.');
    return punt == std::string::npos ? nom : nom.substr(0, punt);
}

}  // namespace

// The suite's copy is loaded first, and its failure ends the call. CATALEG_FALLA_USUARI leaves the
// suite's copy ready for lookups, and it is also the result when the user simply has no copy.
uint32_t CarregaFontCatalegSistemaReferencia(int font)
{
    if (!FontValida(font))
        return CATALEG_FALLA_SUITE;
    if (!CatalegSistemaReferencia().AlliberamentRegistrat) {
        // The flag makes sure that the release is registered with atexit only once, however many
        // sources are loaded.
        CatalegSistemaReferencia().AlliberamentRegistrat = true;
        std::atexit(AlliberaCatalegSistemaReferencia);
    }
    if (!Font(font).FitxerFont)
        PosaFitxersFonts();
    FontCatalegSistemaReferencia& f = Font(font);
    if (CarregaCopiaFontCatalegSistemaReferencia(f.FitxerFont, PREFIX_COPIA_SUITE_CATALEG_SR, f.CopiaSuite, true) != 0)
        return CATALEG_FALLA_SUITE;
    if ((f.Indicadors & FONT_AMB_COPIA_USUARI) &&
        CarregaCopiaFontCatalegSistemaReferencia(f.FitxerFont, PREFIX_COPIA_USUARI_CATALEG_SR, f.CopiaUsuari, false) != 0)
        return CATALEG_FALLA_USUARI;
    return CATALEG_CARREGAT;
}

// Nothing is loaded here: a copy that was not loaded holds no identifier and is passed over. The
// suite's and the user's copies are asked only if their flags are set, the REL file whenever one
// is given.
std::optional<std::string> DonaValorCatalegSistemaReferencia(size_t mida, const std::string& camp,
                                                             const std::optional<std::string>& id, int32_t registre,
                                                             int font, const std::optional<std::string>& camp_clau,
                                                             const std::optional<std::string>& fitxer_rel,
                                                             uint32_t indicadors)
{
    if (!FontValida(font))
        return std::nullopt;
    if (!Font(font).FitxerFont)
        PosaFitxersFonts();
    const FontCatalegSistemaReferencia& f = Font(font);
    const bool ini = f.CampClau == nullptr;
    try {
        std::string valor;
        auto decideix_copia = [&](const CopiaFontCataleg& copia) -> Decisio {
            if (!ini)
                return DecideixCopiaDBF(f, copia, mida, camp, id, registre, camp_clau, indicadors, valor);
            // In the INI source the identifier is the section and camp the key; registre and
            // camp_clau play no part.
            if (!copia.Cami || !id)
                return Decisio::Continua;
            std::optional<std::string> v = LlegeixValorINICataleg(*id, camp, *copia.Cami, mida);
            if (!v)
                return Decisio::Continua;
            valor = *v;
            return Decisio::Valor;
        };
        if (indicadors & CATALEG_COPIA_SUITE) {
            const Decisio d = decideix_copia(f.CopiaSuite);
            // A decision of the suite's copy is final, even when it is that there is no value: the
            // REL file and the user's copy are then not asked.
            if (d != Decisio::Continua)
                return d == Decisio::Valor ? std::optional<std::string>(valor) : std::nullopt;
        }
        if (fitxer_rel && !fitxer_rel->empty() && EsREL4(*fitxer_rel)) {
            // The key in the REL file is made of the source's name and the field, without the
            // identifier. For the INI source, registre 2 and camp X give valprj.Parameter2_X, and
            // a negative registre counts as 0. For a table, ellip.dbf and camp X give ellip.X, or
            // ellip_alt.X with CATALEG_ELLIPSOIDE_ALT.
            const std::string base = NomFitxerSenseExtensio(f.FitxerFont);
            std::string clau;
            if (ini)
                clau = FormataCadena("%s.%s%u_%s", base.c_str(), "Parameter",
                                     registre < 0 ? 0u : static_cast<unsigned>(registre), camp.c_str());
            else
                clau = FormataCadena("%s%s.%s", base.c_str(), (indicadors & CATALEG_ELLIPSOIDE_ALT) ? "_alt" : "",
                                     camp.c_str());
            std::optional<std::string> v = LlegeixValorINICataleg(SECCIO_REL_SISTEMA_HORITZONTAL, clau, *fitxer_rel, mida);
            if (v)
                return v;
        }
        if ((indicadors & CATALEG_COPIA_USUARI) && (f.Indicadors & FONT_AMB_COPIA_USUARI)) {
            // This is the last source, so Cap and Continua both end in no value.
            if (decideix_copia(f.CopiaUsuari) == Decisio::Valor)
                return valor;
        }
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

std::optional<std::string> DonaCamiFontCatalegSistemaReferencia(int font, int quina)
{
    if (CarregaFontCatalegSistemaReferencia(font) != CATALEG_CARREGAT)
        return std::nullopt;
    const FontCatalegSistemaReferencia& f = Font(font);
    // The suite's flag is looked at first, so its path is the one returned when quina has both
    // flags.
    if (quina & CAMI_COPIA_SUITE)
        return f.CopiaSuite.Cami;
    if (quina & CAMI_COPIA_USUARI)
        return f.CopiaUsuari.Cami;
    return std::nullopt;
}

// Holds may be nested, and only the outermost takes a new number. A second call inside a hold
// raises Retencions from 1 to 2 and leaves Retencio alone, so the absences noted since the first
// call still count. Each call needs its own DeixaCatalegSistemaReferencia.
void RetenCatalegSistemaReferencia()
{
    EstatCatalegSistemaReferencia& c = CatalegSistemaReferencia();
    if (c.Retencions++ == 0)
        ++c.Retencio;
}

void DeixaCatalegSistemaReferencia()
{
    EstatCatalegSistemaReferencia& c = CatalegSistemaReferencia();
    // A call without a matching hold is ignored, so the count does not pass below zero.
    if (c.Retencions > 0)
        --c.Retencions;
}

// Also runs at the end of the program through atexit. The names and flags of the sources stay, so
// a later load simply reads the files again.
void AlliberaCatalegSistemaReferencia()
{
    for (FontCatalegSistemaReferencia& f : CatalegSistemaReferencia().Fonts) {
        AlliberaCopiaFontCatalegSistemaReferencia(f.CopiaSuite);
        if (f.Indicadors & FONT_AMB_COPIA_USUARI)
            AlliberaCopiaFontCatalegSistemaReferencia(f.CopiaUsuari);
    }
}

// Both copies are emptied whatever the flags in the state say, and afterwards names, key fields
// and flags are set again from the constant table.
void ReiniciaCatalegSistemaReferencia()
{
    for (FontCatalegSistemaReferencia& f : CatalegSistemaReferencia().Fonts) {
        AlliberaCopiaFontCatalegSistemaReferencia(f.CopiaSuite);
        AlliberaCopiaFontCatalegSistemaReferencia(f.CopiaUsuari);
    }
    PosaFitxersFonts();
}

// A text such as STB#123, in either letter case, is replaced by message 123, and anything after
// the digits is ignored. Any other text is returned as it is, with id_stb at 0.
std::string DuplicaTextSTB(const std::string& text, int16_t* id_stb)
{
    if (id_stb)
        *id_stb = 0;
    if (text.size() > 4 && (text[0] == 'S' || text[0] == 's') && (text[1] == 'T' || text[1] == 't') &&
        (text[2] == 'B' || text[2] == 'b') && text[3] == '#' && text[4] >= '0' && text[4] <= '9') {
        // A number beyond the catalogue's 16 bits names no message: the text
        // stands for itself rather than for the number's low bits.
        unsigned long numero = 0;
        for (size_t i = 4; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            numero = numero * 10 + static_cast<unsigned long>(text[i] - '0');
            // Checked at each digit, so the number cannot overflow: STB#70000 passes 65535 at its
            // fifth digit and is returned as plain text.
            if (numero > 0xFFFF)
                return text;
        }
        // The 16 bits are kept as they are, so a number above 32767 is stored as negative: 40000
        // becomes -25536.
        if (id_stb)
            *id_stb = static_cast<int16_t>(static_cast<uint16_t>(numero));
        return stb(0, static_cast<uint16_t>(numero));
    }
    return text;
}

// Returns 1 only when id has been replaced. With 0 the identifier is left as it was, so the caller
// can go on using it.
int ConverteixIdOficialAIdGeodes(std::string& id, size_t mida)
{
    // A blank identifier has nothing to convert: the catalogue is not
    // looked for, nor its absence reported, for it.
    if (EsCadenaEnBlanc(id))
        return 0;
    // The result needs no check: if the source did not load, the lookup below finds nothing and id
    // stays as it is.
    CarregaFontCatalegSistemaReferencia(FONT_IDOFIC);
    std::optional<std::string> geodes = DonaValorCatalegSistemaReferencia(
        MIDA_ID_GEODES_OFICIAL, "ID_GEODES", id, REGISTRE_UNIC_CATALEG, FONT_IDOFIC, std::nullopt, std::nullopt,
        CATALEG_SISTEMES);
    if (!geodes)
        return 0;
    id = mida == 0 ? std::string() : geodes->substr(0, mida - 1);
    return 1;
}

int ConverteixIdGeodesAIdOficial(std::string& id, size_t mida, const std::string& prefix)
{
    CarregaFontCatalegSistemaReferencia(FONT_IDOFIC);
    // Several official identifiers may share one ID_GEODES. They are read in turn by their place
    // among the matches, until one has the prefix or the lookup has no more to give. id is the
    // search key throughout, so it is replaced only on leaving.
    for (int32_t n = 0;; ++n) {
        std::optional<std::string> oficial = DonaValorCatalegSistemaReferencia(
            MIDA_ID_GEODES_OFICIAL, "PSIDGEODES", id, n, FONT_IDOFIC, std::string("ID_GEODES"), std::nullopt,
            CATALEG_SISTEMES);
        if (!oficial)
            return 0;
        // At most four characters are compared: with the prefix EPSG: the colon is not looked at,
        // and EPSG:25831 matches by its first four letters.
        if (std::strncmp(oficial->c_str(), prefix.c_str(), 4) == 0) {
            id = mida == 0 ? std::string() : oficial->substr(0, mida - 1);
            return 1;
        }
    }
}
