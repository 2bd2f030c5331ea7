// Reading the table part of a REL file into a generic table: table sections,
// field sections, joins, the table taken from the REL alone, the geometry and
// topology fields, old-form tables as generic tables, and opening a described
// table's file for reading.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/majuscules.h"
#include "dbf/associades.h"
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "dbf/ganxos_taules.h"
#include "dbf/qualitat.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/estadistica.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/ini_util.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "general/unitats.h"
#include "dbf/bandes.h"
#include "plataforma/iu.h"

namespace {

constexpr const char* MODUL_ODBC_REL4 = "ODBCRel4";
constexpr const char* TEXT_RECARREGA_NO_DISPONIBLE =
    "Reloading a changed table from disk is not implemented. Please contact technical support.";
constexpr const char* TEXT_TANCA_CONNEXIONS =
    "Please close the database connections and contact technical support.";
// Byte that DonaUnitatsCampGeoTopo appends to a length unit when it has no separate name for the
// matching area unit: "deg" becomes "deg" followed by this byte. It is a raw single byte that
// cannot occur in valid UTF-8, so a unit text carrying it must be handled as single-byte text.
constexpr char MARCA_AREA = '\xFD';
constexpr size_t MIDA_VALOR = 512;

// A key's whole value, or none when it is missing.
std::optional<std::string> LlegeixClau(const std::string& seccio, const std::string& clau, const std::string& rel)
{
    // The marker is passed as the default value, which lets the code tell a missing key from a key
    // that is present but empty: the first gives nullopt, the second an empty string. The value is
    // not trimmed, unlike in LlegeixText.
    std::string valor = GPPS_QL(seccio, clau, MARCA_CLAU_INI_ABSENT, MIDA_VALOR, rel);
    if (valor == MARCA_CLAU_INI_ABSENT)
        return std::nullopt;
    return valor;
}

// A missing key, an empty one and one holding just blanks all give an empty string, so callers
// test empty() to mean "not given". Use LlegeixClau where the difference matters.
std::string LlegeixText(const std::string& seccio, const std::string& clau, const std::string& rel)
{
    std::string valor = GPPS_QL(seccio, clau, "", MIDA_VALOR, rel);
    TreuBlancsExtrems(valor);
    return valor;
}

bool Pregunta(const std::string& text)
{
    // No is the preselected button, and a result other than IDYES counts as a refusal, so a dialog
    // that is closed or fails does not agree to anything.
    return MostraMissatgeAmbTipus(DonaFinestraActiva(), text, nullptr, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                  IDNO) == IDYES;
}

bool EsExtensioREL(const std::string& nom)
{
    return IgualsSenseMajusculesASCII(DonaExtensio(nom), "rel");
}

// A file name of a REL made absolute from the REL's folder.
std::string ResolNomFitxer(std::string nom, const std::string& rel)
{
    // Absolute names keep their own folder. With a REL in C:\dades, the name "taules\codis.dbf" is
    // joined to that folder, and SimplificaCami then works on the whole path in both cases.
    if (!EsCamiAbsolut(nom))
        AfegeixAdrecaANom(DonaAdreca(rel), nom, true);
    SimplificaCami(nom);
    return nom;
}

// The table sections being read, from the first down to the current one: a
// section that is already in the chain, or a chain too deep, would never end.
struct CadenaSeccions {
    // Used as a stack: EntradaCadena pushes on entry and pops on exit. It is one object for the
    // whole process and has no lock, so sections must be read by one thread at a time.
    std::vector<std::string> seccions;
};
// Made at first use and never destroyed: nothing at start or exit for it.
CadenaSeccions& Cadena()
{
    static CadenaSeccions* const cadena = new CadenaSeccions;
    return *cadena;
}

// Scope guard for one level of the chain. The constructor tries to add the section, the destructor
// takes it out again, and the caller must ask Admesa() before reading. Because the guards are
// nested local objects, the last entry is the guard's own when it is destroyed, so a plain
// pop_back is enough.
class EntradaCadena {
public:
    // The identity joins the absolute path and the section name, both in ASCII capitals, so that
    // the same section written as "a.rel" or "A.REL", or through a relative path, is recognised as
    // one.
    EntradaCadena(const std::string& rel, const std::string& seccio)
        : identitat_(MajusculesASCII(DonaCamiAbsolut(rel)) + "|" + MajusculesASCII(seccio))
    {
        // When the identity is already present the constructor leaves with dins_ still false. The
        // destructor then pops nothing, which keeps the entry of the outer guard that really owns
        // it.
        for (const std::string& s : Cadena().seccions)
            if (s == identitat_)
                return;
        // The test comes before the push, so the chain holds at most MAX_PROFUNDITAT_JOINS_REL
        // sections and the next one is refused.
        if (Cadena().seccions.size() >= MAX_PROFUNDITAT_JOINS_REL)
            return;
        Cadena().seccions.push_back(identitat_);
        dins_ = true;
    }
    ~EntradaCadena()
    {
        if (dins_)
            Cadena().seccions.pop_back();
    }
    // A copy would carry dins_ set to true and pop a second entry, one belonging to an outer
    // section.
    EntradaCadena(const EntradaCadena&) = delete;
    EntradaCadena& operator=(const EntradaCadena&) = delete;
    bool Admesa() const { return dins_; }

private:
    std::string identitat_;
    bool dins_ = false;
};

// What every failure of a table section leaves: the parent shown as a plain
// field and the handle empty.
int FallaSeccio(BD4& bd, const PareTaulaREL& pare)
{
    // A parent that is neither a field nor a band has no display mode to restore, and the null
    // tests allow a parent whose pointer was not filled in. The result is 0 so that callers can
    // return this call directly.
    if (pare.tipus == PARE_REL_CAMP && pare.camp)
        pare.camp->ModeCamp = MODE_CAMP_VISIBLE;
    else if (pare.tipus == PARE_REL_BANDA && pare.banda)
        pare.banda->ModeBanda = MODE_CAMP_VISIBLE;
    AlliberaBD4(bd);
    return 0;
}

uint16_t NombreCamps(const BD4& bd) { return static_cast<uint16_t>(DonaNombreCampsBD4(bd)); }

// The relational field.
int LlegeixCampRelacional(const std::string& seccio, BD4& bd, const PareTaulaREL& pare, const std::string& rel,
                          unsigned flags)
{
    // The name is looked up in up to two passes: an exact one for tables joined to a field, then
    // one that ignores case. If neither finds it, the value "number of fields" is stored as "no
    // key field", but just where a table may lack one.
    const std::string valor = LlegeixText(seccio, CLAU_ASSOCIAT_REL, rel);
    const uint16_t n = NombreCamps(bd);
    auto no_implementat = [&] {
        MostraMissatgeError(stb(0, msg::Encara_no_implementat) + "\n(l_rel_vx 1123)");
        return 0;
    };
    // For a table joined to a field the exact name is tried first and just among types C, D, L and
    // N. With two names differing in case, this pass picks the one written as in the REL, where
    // the next loop would take the first of them.
    if (bd.tipus == BD4_DBF && pare.tipus == PARE_REL_CAMP) {
        DescriptorTaulaDBF& t = *bd.taula_dbf;
        for (uint16_t i = 0; i < t.Camp.size(); ++i) {
            const char tipus = t.Camp[i].TipusCamp;
            if ((tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N') && t.Camp[i].NomCamp == valor) {
                t.CampRelacional = i;
                // A table whose key is chosen here is marked as not fit for binary search, so
                // searches must not count on its records being ordered by this key.
                t.PucFerCercaBinaria = 0;
                return 1;
            }
        }
    }
    for (uint16_t i = 0; i < n; ++i)
        if (!valor.empty() && IgualsSenseMajusculesASCII(DonaNomCampBD4(bd, i, 0), valor)) {
            if (bd.tipus != BD4_DBF)
                return no_implementat();
            bd.taula_dbf->CampRelacional = i;
            return 1;
        }
    // The main table of a REL may go without a key, even when the name given is not found; a
    // joined table may do so only if the caller is tolerant and the key is blank. A wrong
    // non-blank name in a joined table is an error.
    if (pare.tipus == PARE_REL_CAP || ((flags & LLEGEIX_REL_TOLERANT) && valor.empty())) {
        if (bd.tipus != BD4_DBF)
            return no_implementat();
        // One past the last field index means "none". With 6 fields the value 6 is stored, and
        // LlegeixSeccio later replaces it in a main section with the graphic identifier, if there
        // is one.
        bd.taula_dbf->CampRelacional = n;
        return 1;
    }
    MostraMissatgeError(FormataCadena("Key field AssociatRel=%s not found in table defined in %s in file %s",
                                      valor.c_str(), seccio.c_str(), rel.c_str()));
    return 0;
}

// Does the real work for LlegeixSeccioTaulaREL, in an order that matters: version, way of access,
// relation type, file, implementation, key field, fields, and last the identifiers and geometry,
// which need the fields loaded. It returns 0 at the first failure and may leave the handle half
// filled; the caller does the cleaning, so do not call it directly from elsewhere.
int LlegeixSeccio(const std::string& seccio, BD4& bd, const PareTaulaREL& pare, const std::string& rel,
                  const MetaDadesCapa* md, unsigned flags)
{
    if (pare.tipus == PARE_REL_ODBC) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 0;
    }
    const bool principal = IgualsSenseMajusculesASCII(seccio, SECCIO_TAULA_PRINCIPAL);
    const bool atributs = IgualsSenseMajusculesASCII(seccio, SECCIO_ATTRIBUTE_DATA);
    const uint32_t vers = DonaVersioREL(rel), subvers = DonaSubVersioREL(rel);
    if (principal || atributs) {
        // A later main version is refused outright, while the same version with a later subversion
        // goes on if the user agrees. The check is made for the main and attribute sections, so
        // the other joined sections of the same REL do not ask again.
        if (vers > VERSIO_REL_ESCRITA) {
            MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, rel.c_str()) + "\n" +
                                stb(0, msg::Versio_posterior_programa) + " " + stb(1, msg::Cal_actualitzar_programa) +
                                "\n");
            return 0;
        }
        if (vers == VERSIO_REL_ESCRITA && subvers > SUBVERSIO_REL_ESCRITA &&
            MostraMissatgeAmbTipus(DonaFinestraActiva(),
                                   rel + ":\n\n" + stb(0, msg::Versio_posterior_pot_no_funcionar) + " " +
                                       stb(1, msg::Segur_que_voleu_continuar) + "\n",
                                   nullptr, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO) != IDYES)
            return 0;
    }
    // The main alias is given only when the section is the head of the reading. For a main section
    // reached through a join, the aliases that LlegeixCampREL set beforehand from the list of
    // joins are kept.
    if (principal && pare.tipus == PARE_REL_CAP) {
        bd.alies_join = ALIES_PRINCIPAL;
        bd.alies = ALIES_PRINCIPAL;
    } else if (atributs) {
        bd.alies_join = "GENERICA_PRINCIPAL";
        bd.alies = "GENERICA_PRINCIPAL";
    }

    // How the table is reached.
    uint8_t tipus = atributs ? BD4_RASTER : BD4_DBF;
    const std::string via = LlegeixText(seccio, CLAU_VIA, rel);
    if (!via.empty()) {
        if (IgualsSenseMajusculesASCII(via, VIA_DBF_DIRECTE))
            tipus = BD4_DBF;
        else if (IgualsSenseMajusculesASCII(via, VIA_RASTER))
            tipus = BD4_RASTER;
        else if (IgualsSenseMajusculesASCII(via, VIA_ODBC)) {
            MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
            return 0;
        } else {
            MostraMissatgeError(FormataCadena("%s must be \"%s\" or \"%s\" or \"%s\".", via.c_str(), VIA_DBF_DIRECTE,
                                              VIA_ODBC, VIA_RASTER));
            return 0;
        }
    }

    // The relation type.
    const uint8_t defecte = atributs    ? static_cast<uint8_t>(RELACIO_1_1_DICC)
                            : principal ? DonaTipusRelacioPerDefecteTaulaPrincipal(EsRELNomesDeTaula(rel) != 0,
                                                                                    vers, subvers)
                                        : DonaTipusRelacioPerDefecteTaulaPrincipal(true, vers, subvers);
    // The default is stored first, so a missing key leaves it in place without a message, and an
    // unknown text is reported but does not stop the reading.
    bd.TipusRelacio = defecte;
    if (std::optional<std::string> text = LlegeixClau(seccio, CLAU_TIPUS_RELACIO, rel)) {
        if (std::optional<uint8_t> codi = DonaCodiTipusRelacio(*text))
            bd.TipusRelacio = *codi;
        else
            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, text->c_str(), CLAU_TIPUS_RELACIO,
                                           seccio.c_str(), rel.c_str()) +
                                stb(1, msg::Usare_valor_per_defecte));
    }

    // The file.
    const std::string nom_fitxer = LlegeixText(seccio, CLAU_NOM_FITXER, rel);
    // The REL's name is kept in the handle only when its main section is read as the child of
    // another table. A table at the head, and one described in a section that is not the main one,
    // have none.
    if (principal) {
        if (pare.tipus != PARE_REL_CAP)
            bd.NomREL = rel;
        else
            bd.NomREL.reset();
    } else if (!atributs && !nom_fitxer.empty() && EsExtensioREL(nom_fitxer)) {
        // The joined table is described by another REL, so the name is followed and that REL's
        // main section is read into the same handle, for the same parent.
        std::string altre = ResolNomFitxer(nom_fitxer, rel);
        // The user may look for a file that cannot be found. Declining, choosing a REL that does
        // not exist or leaving the name blank fails the join, and the parent field goes back to a
        // plain visible one.
        if (ComprovaAccesFitxer(altre, 0) != 0) {
            if (!Pregunta(FormataStb(msg::No_puc_obrir_s, altre.c_str()) + "\r\n\r\n" +
                          stb(0, msg::Voleu_localitzar_lo) + " " +
                          stb(1, msg::Si_no_el_localitzeu_taula_no_enllacada)))
                return 0;
            if (DemanaFitxerRELExistent(DonaFinestraActiva(), altre, 260, 1) == TIPUS_REL_INEXISTENT ||
                EsCadenaEnBlanc(altre))
                return 0;
        }
        // This goes through the public function so that the other REL enters the chain: if A.rel
        // leads to B.rel and B.rel back to A.rel, the repeated section is refused. The request to
        // build the table from the REL is dropped because it concerns the first REL, and tolerance
        // is added because a joined table need not have a graphic identifier.
        return LlegeixSeccioTaulaREL(SECCIO_TAULA_PRINCIPAL, bd, pare, altre, md,
                                     (flags & ~LLEGEIX_REL_TAULA_DEL_REL) | LLEGEIX_REL_TOLERANT);
    } else
        bd.NomREL.reset();

    // The implementation.
    int32_t descrita = 0;
    if (flags & (LLEGEIX_REL_DESCRITA_AL_REL | LLEGEIX_REL_TAULA_DEL_REL))
        descrita = LlegeixEnterINI(rel, seccio, CLAU_DESCRITA_AL_REL, 0);
    if (tipus == BD4_DBF) {
        std::string dbf;
        // The main section may omit the file name and then takes that of the REL:
        // C:\dades\rius.rel gives C:\dades\rius.dbf. Other sections must name their file, as
        // several tables can be described in one REL.
        if (!nom_fitxer.empty())
            dbf = ResolNomFitxer(nom_fitxer, rel);
        else if (principal)
            dbf = DonaCamiAbsolut(TreuExtensio(rel) + ".dbf");
        else {
            MostraMissatgeError(
                FormataStb(msg::No_trobo_clau_s_seccio_s_fitxer_s, CLAU_NOM_FITXER, seccio.c_str(), rel.c_str()));
            return 0;
        }
        // A handle that already has its table or bands keeps them, and the steps below just write
        // the REL's descriptions over its fields.
        if (!bd.Implementacio()) {
            TaulaDBF taula;
            if (principal && (flags & LLEGEIX_REL_TAULA_DEL_REL)) {
                // When the caller asks for the table from the REL but the REL does not declare
                // itself its description, the reading ends as a success without an implementation.
                // Callers using this flag must therefore check that the handle has a table.
                if (descrita == 0)
                    return 1;
                taula = CreaTaulaDBFDeREL(rel);
            } else
                taula = LlegeixCapcaFitxerDBF(dbf, 1);
            if (!taula)
                return 0;
            for (DescriptorCampDBF& camp : taula->Camp)
                InicialitzaBlocEstadistic(camp.estadistics);
            bd.taula_dbf = std::move(taula);
            bd.tipus = BD4_DBF;
        }
    } else if (!bd.Implementacio()) {
        // The bands are built aside and moved into the handle once the hook reports success, which
        // it does with 0. The type is set together with the pointer, so the two agree.
        auto bandes = std::make_unique<ConjuntBandes>();
        if (GanxosTaules.LlegeixConjuntBandesREL(*bandes, rel) != 0)
            return 0;
        bd.bandes = std::move(bandes);
        bd.tipus = BD4_RASTER;
    }

    // The key field.
    if (!atributs && NombreCamps(bd) > 0 && !LlegeixCampRelacional(seccio, bd, pare, rel, flags))
        return 0;

    // The fields.
    if (!atributs && bd.tipus == BD4_DBF) {
        DescriptorTaulaDBF& t = *bd.taula_dbf;
        for (uint16_t i = 0; i < t.Camp.size(); ++i) {
            DescriptorCampDBF& camp = t.Camp[i];
            // Marks a character field LINK that comes directly after a DESCLINK field, storing its
            // own index: DESCLINK at 4 and LINK at 5 gives 5. Zero can mean "no link" because a
            // LINK at position 0 has no field before it and is excluded by i > 0.
            camp.MarcaEnllacREL1 = camp.TipusCamp == 'C' && i > 0 && camp.NomCamp == "LINK" &&
                                           t.Camp[i - 1].NomCamp == "DESCLINK"
                                       ? static_cast<uint8_t>(i)
                                       : 0;
            // This call can come back into LlegeixSeccioTaulaREL for the joins of the field, so
            // one failing field makes the whole section fail.
            if (!LlegeixCampREL(seccio + ":" + camp.NomCamp, camp, bd.tipus, rel, md, flags))
                return 0;
        }
    }

    // The graphic identifier, the entity and the geometry fields.
    if (principal && bd.tipus == BD4_DBF) {
        DescriptorTaulaDBF& t = *bd.taula_dbf;
        const std::string id = LlegeixText(seccio, CLAU_ID_GRAFIC, rel);
        if (id.empty()) {
            // A table alone (a category table, a statistics table) links no
            // record to a graphic element: its REL is written without IdGrafic.
            if (!(flags & LLEGEIX_REL_TOLERANT) && !EsRELNomesDeTaula(rel)) {
                MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, rel.c_str()) +
                                    "\n -> \"IdGrafic=\" not found.");
                return 0;
            }
            // The field count serves as "no graphic identifier", as it does for the key field.
            // Code that uses CampIdGrafic as an index must first compare it with the number of
            // fields.
            t.CampIdGrafic = t.ncamps;
        } else if (AssignaIdGraficBD4(id, rel, bd) != 0 && !(flags & LLEGEIX_REL_TOLERANT))
            return 0;
        // A main table without a key of its own is related through its graphic identifier. This
        // has to wait until CampIdGrafic is settled: with 6 fields and the identifier at 0,
        // CampRelacional goes from 6 to 0. If there is no identifier either, both stay at 6.
        if (t.CampRelacional == t.ncamps)
            t.CampRelacional = t.CampIdGrafic;
        const std::string entitat = LlegeixText(seccio, CLAU_ID_ENTITAT, rel);
        if (!entitat.empty())
            AssignaIdEntitatBD4(entitat, bd);
        else
            t.CampIdEntitat = -1;
        // Runs after the fields have been read, because it overrides the treatment and units that
        // LlegeixCampREL took from the field sections. Without metadata no layer units are passed,
        // and fields whose units depend on the layer keep the text they had.
        LlegeixGeometriaITopologiaREL(t, bd.tipus, rel,
                                      md ? std::optional<std::string>(GanxosTaules.UnitatsMetadades(*md)) : std::nullopt);
    } else if (bd.tipus == BD4_DBF && !principal)
        bd.taula_dbf->CampIdGrafic = bd.taula_dbf->ncamps;
    return 1;
}

}  // namespace

// --- Table sections -------------------------------------------------------------------------

int LlegeixSeccioTaulaREL(const std::string& seccio, BD4& bd, const PareTaulaREL& pare, const std::string& rel,
                          const MetaDadesCapa* metadades, unsigned flags)
{
    // Every way out other than success goes through FallaSeccio, so the caller gets either a
    // finished handle or an emptied one. On bad_alloc the guard is destroyed before the handler
    // runs, so the chain is restored in that case too.
    try {
        EntradaCadena entrada(rel, seccio);
        if (!entrada.Admesa()) {
            MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, rel.c_str()) + "\n -> [" + seccio + "]");
            return FallaSeccio(bd, pare);
        }
        if (!LlegeixSeccio(seccio, bd, pare, rel, metadades, flags))
            return FallaSeccio(bd, pare);
        return 1;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return FallaSeccio(bd, pare);
    }
}

int LlegeixCampREL(const std::string& seccio, DescriptorCampDBF& camp, uint8_t tipus, const std::string& rel,
                   const MetaDadesCapa* md, unsigned flags)
{
    // Raster attributes have no field sections to read here, which counts as success.
    if (tipus == BD4_RASTER)
        return 1;
    if (tipus != BD4_DBF) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 0;
    }
    camp.separador = LlegeixTextSeparaREL(seccio, rel);

    // With metadata there is one description per language slot; without it just slot 0 is read,
    // with an empty language code.
    const int slots = md ? NOMBRE_IDIOMES_DESCRIPCIO : 1;
    for (int i = 0; i < slots; ++i) {
        const std::string codi = md ? GanxosTaules.CodiIdiomaMetadades(*md, static_cast<size_t>(i)) : std::string();
        // A slot without a language code is passed over and keeps the description it already had.
        // For the slots that are read, a missing key clears the description.
        if (md && EsCadenaEnBlanc(codi))
            continue;
        const std::string clau =
            CLAU_DESCRIPTOR + DonaSufixClauDescriptor(codi, i == 0, md && (flags & LLEGEIX_REL_SUFIX_SEMPRE));
        camp.DescripcioCamp[static_cast<size_t>(i)] =
            LlegeixTextREL(seccio, clau, rel, MAX_DESCRIPCIO_CAMP_DBF + 1).value_or("");
    }

    const int32_t visible = LlegeixEnterEnRangINI(rel, seccio, CLAU_VISIBLE, 0, 2, 1);
    // The values 0 and 1 of the key are stored as they are, while 2 has to be translated to its
    // own mode constant. This mode is provisional: it is replaced further down if the field turns
    // out to have joins.
    camp.ModeCamp = static_cast<uint8_t>(visible == 2 ? MODE_CAMP_VISIBLE_2 : visible);
    camp.simbolitzable = static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, CLAU_SIMBOLITZABLE, 0, 1, 1));
    // The treatment must be known before the hyperlink and unit checks below, which depend on it.
    // The type of the field gives the default.
    LlegeixTractamentVariableREL(seccio, CLAU_TRACTAMENT_VARIABLE, rel, DonaTractamentPerDefecte(camp.TipusCamp),
                                 camp.TractamentVariable);

    const uint32_t vers = DonaVersioREL(rel), subvers = DonaSubVersioREL(rel);
    // Before version 4.2 a character field was a hyperlink unless the REL said otherwise; from 4.2
    // on it must be declared. A REL 4.1 without the key gives 1 for a C field, a REL 4.2 gives 0.
    const bool abans_42 = vers < 4 || (vers == 4 && subvers < 2);
    camp.EsHipervincle = LlegeixEnterEnRangINI(rel, seccio, CLAU_ES_HIPERVINCLE, 0, 1,
                                               camp.TipusCamp == 'C' && abans_42 ? 1 : 0);
    if (camp.EsHipervincle == 1) {
        // A hyperlink has to be a character field, and in a REL with newer metadata it must also
        // be categorical. If not, the mark is reported and removed but the field is still read.
        // The metadata subversion is consulted just for REL version 4, as a higher version is
        // taken as new already.
        const bool metadades_noves = vers > 4 || (vers == 4 && GanxosTaules.DonaSubVersMetaDades(rel) > 1);
        if (camp.TipusCamp != 'C' ||
            (camp.TractamentVariable != TRACTAMENT_CATEGORIC && metadades_noves)) {
            MostraMissatgeError(FormataStb(msg::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, CLAU_ES_HIPERVINCLE,
                                           seccio.c_str(), rel.c_str()));
            camp.EsHipervincle = 0;
        }
    }

    // Only a continuous quantitative variable has units. A missing key gives "?", meaning unknown,
    // while a key that is present but empty leaves the field without units, and then
    // MostrarUnitats is 0 whatever the REL says.
    if (camp.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU)
        camp.unitats = GPPS_QL(seccio, CLAU_UNITATS, "?", MAX_UNITATS_CAMP_DBF + 1, rel).substr(0, MAX_UNITATS_CAMP_DBF);
    else
        camp.unitats.clear();
    camp.MostrarUnitats =
        camp.unitats.empty() ? 0 : static_cast<uint8_t>(LlegeixEnterEnRangINI(rel, seccio, CLAU_MOSTRAR_UNITATS, 0, 1, 1));
    CalculaAmpladaDesitjadaCamp(camp);

    camp.join.clear();
    if (!(flags & LLEGEIX_REL_SENSE_JOINS)) {
        // The joins report back to this field: if one fails, FallaSeccio sets its mode to visible
        // through this pointer. The field must therefore stay at the same address while its joins
        // are read.
        PareTaulaREL pare;
        pare.tipus = PARE_REL_CAMP;
        pare.camp = &camp;
        LlegeixLlistaIndexsREL(seccio, CLAU_INDEXS_JOIN, PREFIX_CLAU_JOIN, rel, PREFIX_SECCIO_TAULA,
                               [&](const std::string& s, const ElementLlistaREL& element) {
                                   // The aliases are set before the section is read because
                                   // LlegeixSeccio leaves them alone for an ordinary joined
                                   // section. The join is handed to the field after a successful
                                   // reading; on failure the unique_ptr discards it.
                                   auto join = std::make_unique<BD4>();
                                   join->alies_join = element.index;
                                   join->alies = element.nom;
                                   if (!LlegeixSeccioTaulaREL(s, *join, pare, rel, md, flags | LLEGEIX_REL_TOLERANT))
                                       return 0;
                                   camp.join.Afegeix(std::move(join));
                                   return 1;
                               });
        // Decided after all joins have been tried, since a failed one has set the mode back to
        // visible. One join that was read is enough for the field to be shown as having joins.
        if (!camp.join.empty())
            camp.ModeCamp = MODE_CAMP_AMB_JOINS;
    }
    LlegeixArbreQualitat(camp.qualitat, seccio + SUFIX_SECCIO_QUALITAT, rel);
    return 1;
}

// --- The table from the REL alone ---------------------------------------------------------------

TaulaDBF CreaTaulaDBFDeREL(const std::string& rel)
{
    try {
        const std::string prefix = std::string(SECCIO_TAULA_PRINCIPAL) + ":";
        std::vector<std::string> noms;
        // The list holds the section names without the prefix, which is put back below. Names with
        // a further colon are subsections of a field, not fields: AREA is kept and AREA:X is left
        // out.
        for (const std::string& s : DonaLlistaSeccionsAmbPrefixINI(rel, prefix, true))
            if (s.find(':') == std::string::npos)
                noms.push_back(s);
        auto refusa = [&](const std::string& valor, const char* clau, const std::string& seccio) {
            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, valor.c_str(), clau, seccio.c_str(),
                                           rel.c_str()));
        };
        // A table the DBF format cannot hold is refused whole.
        if (noms.size() > 255) {
            refusa(std::to_string(noms.size()), "", SECCIO_TAULA_PRINCIPAL);
            return nullptr;
        }
        // Names are compared with case ignored because other searches for fields by name do the
        // same, and two names differing just in case could not be told apart there. The comparison
        // in pairs stays cheap, with at most 255 names at this point.
        for (size_t i = 0; i < noms.size(); ++i) {
            bool repetit = false;
            for (size_t j = 0; j < i; ++j)
                repetit = repetit || IgualsSenseMajusculesASCII(noms[i], noms[j]);
            if (noms[i].size() > MAX_NOM_CAMP_DBF || noms[i].empty() || repetit) {
                refusa(noms[i], "", prefix + noms[i]);
                return nullptr;
            }
        }
        TaulaDBF t = CreaTaulaDBF(static_cast<uint16_t>(noms.size()));
        if (!t)
            return nullptr;
        const std::string ignorat = " " + stb(1, msg::Ignorat);
        for (size_t i = 0; i < noms.size(); ++i) {
            const std::string seccio = prefix + noms[i];
            DescriptorCampDBF& camp = t->Camp[i];
            PosaValorsPerDefecteCampDBF(camp);
            camp.NomCamp = noms[i];
            std::string tipus = LlegeixText(seccio, CLAU_TIPUS_CAMP, rel);
            if (tipus.empty())
                tipus = "C";
            // The type must be exactly one capital letter of the list; a longer text such as "CN"
            // becomes '\0' and is refused below. The separate test for '\0' is needed because
            // strchr finds the terminator of the list and would accept it.
            const char lletra = tipus.size() == 1 ? tipus[0] : '\0';
            uint8_t amplada = 0, decimals = 0;
            if (std::strchr("CNDLMGB", lletra) == nullptr || lletra == '\0') {
                MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, tipus.c_str(), CLAU_TIPUS_CAMP,
                                               seccio.c_str(), rel.c_str()) +
                                    ignorat);
                // The field stays in the table with no type and width 0 instead of being removed,
                // so that the positions in Camp still match those in noms and the count stored at
                // the end is right.
                camp.TipusCamp = '\0';
            } else {
                camp.TipusCamp = lletra;
                // Only C and N take their width from the REL, up to 254 and 21, and a missing
                // width means the limit itself. The other types have fixed widths: 8 for D, 1 for
                // L and 10 for M, G and B.
                if (lletra == 'C' || lletra == 'N') {
                    const long limit = lletra == 'C' ? 254 : 21;
                    const std::string mida = LlegeixText(seccio, CLAU_MIDA_CAMP, rel);
                    if (mida.empty())
                        amplada = static_cast<uint8_t>(limit);
                    else {
                        char* fi = nullptr;
                        const long n = std::strtol(mida.c_str(), &fi, 10);
                        // *fi is not zero when something follows the number, so "12x" is refused
                        // as a whole and not read as 12. A refused width is reported and stays at
                        // 0.
                        if (*fi || n < 1 || n > limit)
                            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, mida.c_str(),
                                                           CLAU_MIDA_CAMP, seccio.c_str(), rel.c_str()) +
                                                ignorat);
                        else
                            amplada = static_cast<uint8_t>(n);
                    }
                } else
                    amplada = lletra == 'D' ? 8 : lletra == 'L' ? 1 : 10;
                if (lletra == 'N') {
                    const std::string text = LlegeixText(seccio, CLAU_DECIMALS_CAMP, rel);
                    if (!text.empty()) {
                        char* fi = nullptr;
                        const long n = std::strtol(text.c_str(), &fi, 10);
                        // The decimals must be fewer than the width, which is why the width is
                        // worked out first: a width of 10 accepts 0 to 9 and refuses 10. A refused
                        // value leaves 0 decimals.
                        if (*fi || n < 0 || n >= amplada)
                            MostraMissatgeError(FormataStb(msg::Valor_erroni_clau_seccio_fitxer, text.c_str(),
                                                           CLAU_DECIMALS_CAMP, seccio.c_str(), rel.c_str()) +
                                                ignorat);
                        else
                            decimals = static_cast<uint8_t>(n);
                    }
                }
            }
            camp.BytesPerCamp = amplada;
            camp.DecimalsCamp = decimals;
            camp.BytesAcumulats = 1;
            camp.separador.reset();
            camp.DescripcioCamp = {};
            camp.ModeCamp = MODE_CAMP_VISIBLE;
            camp.simbolitzable = 1;
            camp.TractamentVariable = DonaTractamentPerDefecte(camp.TipusCamp);
            // Same rule and same "?" as LlegeixCampREL uses when the units key is missing, so the
            // field has consistent values before its section is read.
            camp.unitats = camp.TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU ? "?" : "";
        }
        t->ncamps = static_cast<uint16_t>(noms.size());
        // Two ways of saying "none" live side by side: the field count for CampIdGrafic and
        // CampRelacional, and -1 for CampIdEntitat and CampQueTeFitxerObert. Tests for a missing
        // field must use the right one.
        t->CampIdGrafic = t->ncamps;
        t->CampRelacional = t->ncamps;
        t->CampIdEntitat = -1;
        t->CampQueTeFitxerObert = -1;
        return t;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// --- Graphic identifier, entity, geometry and topology -----------------------------------------------

// Only a numeric field, named exactly, links records to graphic elements:
// the link is by number. The field texts read into a bare table (f_dbf)
// take IdGrafic with case ignored and of any type, but there it only marks a
// field; a REL that names a character field, or the field in another case,
// describes no link, and the handle refuses it.
int AssignaIdGraficBD4(const std::string& nom, const std::string& rel, BD4& bd)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return -1;
    }
    DescriptorTaulaDBF& t = *bd.taula_dbf;
    for (uint16_t i = 0; i < t.Camp.size(); ++i)
        if (t.Camp[i].TipusCamp == 'N' && t.Camp[i].NomCamp == nom) {
            t.CampIdGrafic = i;
            // Entry 0 of TaulaCampsGeoTopo is the graphic identifier, here and in
            // LlegeixGeometriaITopologiaREL, so the order of that table must keep it first.
            t.Camp[i].TipusCampGeoTopo = TaulaCampsGeoTopo[0].codi;
            return 0;
        }
    // The "none" value is stored before reporting, because a tolerant caller ignores the -1 and
    // goes on using the table.
    t.CampIdGrafic = t.ncamps;
    MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, rel.c_str()) + stb(1, msg::Camp_IdGrafic_no_trobat));
    return -1;
}

// Takes the first field with exactly this name, of whatever type. A name that is not found is not
// an error and is not reported: the index just stays at -1.
void AssignaIdEntitatBD4(const std::string& nom, BD4& bd)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf)
        return;
    DescriptorTaulaDBF& t = *bd.taula_dbf;
    t.CampIdEntitat = -1;
    for (uint16_t i = 0; i < t.Camp.size(); ++i)
        if (t.Camp[i].NomCamp == nom) {
            t.CampIdEntitat = static_cast<int16_t>(i);
            return;
        }
}

// Gives the position in TaulaCampsGeoTopo, not the code, or -1 for a code that is not there.
int DonaIndexTipusGeoTopo(uint8_t codi)
{
    for (size_t i = 0; i < TaulaCampsGeoTopo.size(); ++i)
        if (TaulaCampsGeoTopo[i].codi == codi)
            return static_cast<int>(i);
    return -1;
}

int DonaUnitatsCampGeoTopo(uint8_t codi, const std::optional<std::string>& unitats, std::string& text, size_t mida,
                           int deriva)
{
    // Only an unknown code returns 1. A result of 0 does not mean that the text was written: in
    // the two early returns below it is left untouched, so the caller must pass in the units that
    // are to survive.
    const CampGeoTopo* entrada = DonaCampGeoTopo(codi);
    if (!entrada)
        return 1;
    // For these three codes the units already in the text are kept unless the caller asks, with
    // deriva, for them to be worked out from those of the layer.
    if ((codi == 6 || codi == 12 || codi == 14) && !deriva)
        return 0;
    std::string resultat;
    // Entries without units clear the text, and those in layer units copy them. The rest are
    // areas: "deg" is tested before looking for an area unit, unknown or empty units stay as they
    // are, and a length with no area unit of its own gets MARCA_AREA appended.
    if (entrada->unitats == UNITATS_GEOTOPO_CAP)
        resultat.clear();
    else if (!unitats)
        return 0;
    else if (entrada->unitats == UNITATS_GEOTOPO_CAPA)
        resultat = *unitats;
    else if (*unitats == "deg")
        resultat = std::string("deg") + MARCA_AREA;
    else if (std::string area; DonaUnitatAreaDeLongitud(area, *unitats, mida ? mida : 1) == 1)
        resultat = area;
    else if (*unitats == "?" || unitats->empty())
        resultat = *unitats;
    else
        resultat = *unitats + MARCA_AREA;
    // The size counts a terminator, as for a character buffer: a size of 5 cuts a text of 7
    // characters to 4. A size of 0 means no limit.
    if (mida && resultat.size() >= mida)
        resultat.resize(mida - 1);
    text = std::move(resultat);
    return 0;
}

void LlegeixGeometriaITopologiaREL(DescriptorTaulaDBF& taula, uint8_t tipus, const std::string& rel,
                                   const std::optional<std::string>& unitats)
{
    if (tipus == BD4_ODBC) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return;
    }
    if (tipus != BD4_DBF)
        return;
    // The comparison also covers the "none" value, which equals the number of fields. The
    // identifier is forced to ordinal whatever its section said, since its numbers name elements
    // and do not measure anything.
    if (taula.CampIdGrafic < taula.Camp.size()) {
        DescriptorCampDBF& camp = taula.Camp[taula.CampIdGrafic];
        camp.TipusCampGeoTopo = TaulaCampsGeoTopo[0].codi;
        camp.TractamentVariable = TRACTAMENT_ORDINAL;
        DonaUnitatsCampGeoTopo(TaulaCampsGeoTopo[0].codi, std::nullopt, camp.unitats, MAX_UNITATS_CAMP_DBF + 1, 0);
        if (EsCadenaEnBlanc(camp.unitats))
            camp.MostrarUnitats = 0;
    }
    // Starts at 1 because the identifier was handled above. For each remaining entry the REL may
    // give the name of the field, and otherwise the default name is tried.
    for (size_t e = 1; e < TaulaCampsGeoTopo.size(); ++e) {
        const CampGeoTopo& entrada = TaulaCampsGeoTopo[e];
        const std::string nom =
            GPPS_QL(SECCIO_GEOMETRIA_I_TOPOLOGIA, entrada.clau, entrada.nom_defecte, MIDA_VALOR, rel)
                .substr(0, MAX_NOM_CAMP_DBF);
        // The first field with the name takes the role and the search stops. No match is normal,
        // as a table need not have every geometry field.
        for (DescriptorCampDBF& camp : taula.Camp)
            if (IgualsSenseMajusculesASCII(camp.NomCamp, nom)) {
                camp.TipusCampGeoTopo = entrada.codi;
                camp.TractamentVariable = entrada.tractament;
                DonaUnitatsCampGeoTopo(entrada.codi, unitats, camp.unitats, MAX_UNITATS_CAMP_DBF + 1, 0);
                // The entry's own display setting is applied just when no units remain; a field
                // with units keeps the choice read from its section.
                if (EsCadenaEnBlanc(camp.unitats))
                    camp.MostrarUnitats = entrada.mostrar_unitats;
                break;
            }
    }
}

// --- Opening a table --------------------------------------------------------------------------------------

int ObreBD4(const std::string& nom, BD4& out, const std::optional<std::string>& unitats, unsigned flags)
{
    return ObreBD4AmbMetadades(nom, out, unitats, flags, nullptr);
}

int ObreBD4AmbMetadades(const std::string& nom, BD4& out, const std::optional<std::string>& unitats,
                        unsigned flags, const MetaDadesCapa* metadades)
{
    // The handle is emptied before anything can fail, so whatever it held is lost even when the
    // opening does not succeed.
    AlliberaBD4(out);
    out = BD4();
    // A table whose companion REL is of version 4 is read from that REL; a data
    // file is never read as an INI file.
    std::string rel;
    if (EsExtensioREL(nom)) {
        // An empty file describes nothing: its table is not guessed from its name.
        EstatFitxerPlataforma estat;
        if (DonaEstatFitxer(nom, estat) == 0 && !estat.es_directori && estat.mida == 0) {
            MostraMissatgeError(FormataStb(msg::Fitxer_s_buit_no_descriu_res, nom.c_str()));
            return -1;
        }
        rel = nom;
    }
    else if (const std::string company = TreuExtensio(nom) + ".rel"; ComprovaAccesFitxer(company, 4) == 0)
        rel = company;
    // A REL the INI reader refuses (too large, not text) is told, not read as absent.
    if (!rel.empty() && !TrobaFitxerINIEnCau(rel, 0))
        return -1;
    // A REL that exists but is not of version 4 does not end the opening: the code goes on to the
    // old form with the name as given.
    if (!rel.empty() && EsREL4(rel)) {
        if (LlegeixSeccioTaulaREL(SECCIO_TAULA_PRINCIPAL, out, PareTaulaREL(), rel, metadades, flags))
            return 0;
        if (out.tipus != BD4_BUIDA && out.tipus != BD4_DBF)
            MostraMissatgeError(TEXT_TANCA_CONNEXIONS);
        AlliberaBD4(out);
        return -1;
    }
    TaulaDBF taula = ObreTaulaDBF(nom);
    if (!taula)
        return -1;
    // Associated tables are opened unless the caller wants neither joins nor associated tables;
    // either flag is enough to skip them. If one fails, the whole table is given up.
    if (!(flags & (LLEGEIX_REL_SENSE_JOINS | LLEGEIX_REL_SENSE_ASSOCIADES)) &&
        ObreTaulesAssociadesREL1(*taula, 1) != 0) {
        AlliberaTaulaDBFAmbAssociades(taula);
        return -1;
    }
    // The generic table is a separate copy with its own joins, so the old-form table is released
    // right after, whether or not the copy could be made.
    std::unique_ptr<BD4> bd = CreaBD4DeTaulaDBFIREL1(*taula, unitats);
    AlliberaTaulaDBFAmbAssociades(taula);
    if (!bd)
        return -1;
    out = std::move(*bd);
    return 0;
}

// --- Old-form tables as generic tables ----------------------------------------------------------------------

CauClausCompartida CopiaCauClausRelacional(const CauClausRelacional* cau, const DescriptorCampDBF& camp, uint32_t n)
{
    // No cache gives no copy. Null is also the result for a type that cannot be a key or for lack
    // of memory, so a caller has to treat a missing cache as a normal case.
    if (!cau)
        return nullptr;
    const char tipus = camp.TipusCamp;
    if (tipus != 'C' && tipus != 'D' && tipus != 'L' && tipus != 'N') {
        MostraMissatgeError(FormataCadena("Unexpected error. Field type: %c. Abort!", tipus));
        return nullptr;
    }
    try {
        auto copia = std::make_shared<CauClausRelacional>();
        copia->tipus = cau->tipus;
        copia->amplada = cau->amplada;
        if (tipus == 'N') {
            // The count is limited to what the cache really holds, so a larger n does not read
            // past the end. The same is done for the texts below.
            copia->valors.assign(cau->valors.begin(), cau->valors.begin() + std::min<size_t>(n, cau->valors.size()));
            return copia;
        }
        const size_t m = std::min<size_t>(n, cau->textos.size());
        // Each text has a slot of the key width plus a terminator. With a width of 10 the step is
        // 11, and text 3 starts at byte 33 of the block.
        const size_t pas = static_cast<size_t>(cau->amplada) + 1;
        // The block gets its final size before pointers into it are taken, and it must not be
        // resized later, since that could move it and leave the texts pointing to freed memory.
        // Its zeros also end a text that fills its slot, because strncpy copies at most pas - 1
        // characters.
        copia->bloc.assign(m * pas, '\0');
        copia->textos.resize(m);
        for (size_t i = 0; i < m; ++i) {
            char* desti = copia->bloc.data() + i * pas;
            std::strncpy(desti, cau->textos[i].text, pas - 1);
            // The new entry points into the copy's own block, not the source's, so the copy
            // outlives the original cache.
            copia->textos[i] = {cau->textos[i].registre, desti};
        }
        return copia;
    } catch (const std::bad_alloc&) {
        MostraMissatgeError(FormataStb(msg::Memoria_insuficient_lu_bytes,
                                       static_cast<unsigned long>(n) * (camp.BytesPerCamp + 1u)));
        return nullptr;
    }
}

namespace {

// The joined table of a relational field's associated-table block.
std::unique_ptr<BD4> JoinDeTaulaAssociada(const DescriptorTaulaDBF& taula, uint16_t i)
{
    // The lookup over the whole table comes first and the field's own block is the fallback.
    const TaulaAssociadaREL1* a = DonaTaulaAssociadaDBF(taula, i);
    const TaulaAssociadaREL1& bloc = a ? *a : taula.Camp[i].associada;
    auto join = std::make_unique<BD4>();
    join->tipus = BD4_DBF;
    // Old-form tables have no alias for their joins, so the index of the field serves as one: the
    // join of field 3 is called "3".
    join->alies_join = std::to_string(i);
    join->alies = std::to_string(i);
    join->TipusRelacio = RELACIO_N_1_DICC;
    auto t = std::make_unique<DescriptorTaulaDBF>();
    t->NomFitxer = bloc.NomFitxer;
    t->segell = bloc.segell;
    t->CodiJocCaracters = bloc.CodiJocCaracters;
    t->JocCaracCpg = bloc.JocCaracCpg;
    t->ModeLectura = "rb";
    t->nRegistres = bloc.nRegistres;
    t->BytesPerRegistre = bloc.BytesPerRegistre;
    t->Camp = bloc.Camp;
    t->ncamps = static_cast<uint16_t>(t->Camp.size());
    // The copied fields are set to plain defaults and lose any joins of their own, so this
    // conversion gives a single level. A numeric key is then made categorical and kept out of
    // symbolization, because its values are codes and not quantities.
    for (uint16_t k = 0; k < t->Camp.size(); ++k) {
        DescriptorCampDBF& camp = t->Camp[k];
        camp.join.clear();
        camp.TractamentVariable = DonaTractamentPerDefecte(camp.TipusCamp);
        camp.unitats = '?';
        camp.simbolitzable = 1;
        if (k == bloc.CampClau && camp.TipusCamp == 'N') {
            camp.TractamentVariable = TRACTAMENT_CATEGORIC;
            camp.simbolitzable = 0;
        }
    }
    t->OffsetPrimerRegistre = bloc.OffsetPrimerRegistre;
    t->CampIdGrafic = t->ncamps;
    t->CampIdEntitat = -1;
    t->CampQueTeFitxerObert = bloc.CampPropietari;
    t->PucFerCercaBinaria = bloc.PucFerCercaBinaria;
    t->CampRelacional = bloc.CampClau;
    // The cache is copied only when the key index points to a real field, whose type decides
    // whether numbers or texts are copied.
    if (bloc.CauClaus && bloc.CampClau < bloc.Camp.size())
        t->CauClausJoin = CopiaCauClausRelacional(bloc.CauClaus.get(), bloc.Camp[bloc.CampClau],
                                                  static_cast<uint32_t>(bloc.CauClaus->Nombre()));
    // The header bytes the block does not keep come from the file itself.
    if (TaulaDBF capca = LlegeixCapcaFitxerDBF(bloc.NomFitxer, 0)) {
        t->versio = capca->versio;
        t->any = capca->any;
        t->mes = capca->mes;
        t->dia = capca->dia;
        t->reserved_1 = capca->reserved_1;
        t->transaccio = capca->transaccio;
        t->encriptat = capca->encriptat;
        t->dbf_on_a_LAN = capca->dbf_on_a_LAN;
        t->MDX_flag = capca->MDX_flag;
        t->reserved_2 = capca->reserved_2;
    } else {
        // A header that cannot be read does not fail the join: the rest of the description came
        // from the block, so just the date is filled in and the user is told.
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, bloc.NomFitxer.c_str()) +
                            " Date will be set to 01-01-1901.");
        t->any = 1901;
        t->mes = 1;
        t->dia = 1;
    }
    join->taula_dbf = std::move(t);
    return join;
}

}  // namespace

std::unique_ptr<BD4> CreaBD4DeTaulaDBFIREL1(const DescriptorTaulaDBF& taula, const std::optional<std::string>& unitats)
{
    try {
        auto bd = std::make_unique<BD4>();
        bd->tipus = BD4_DBF;
        bd->alies_join = ALIES_PRINCIPAL;
        bd->alies = ALIES_PRINCIPAL;
        bd->TipusRelacio = RELACIO_1_N_DICC;
        auto t = std::make_unique<DescriptorTaulaDBF>(taula);
        // The copied descriptor holds the same file pointer as the source. Clearing it stops the
        // copy from using or closing a file that belongs to the source, which the caller releases
        // soon after.
        t->pfitxer = nullptr;
        t->CampIdEntitat = -1;
        t->CampQueTeFitxerObert = -1;
        // The main table is related through its graphic identifier, and so a cache of keys copied
        // from the source would no longer belong to the relational field and is dropped.
        t->CampRelacional = t->CampIdGrafic;
        t->CauClausJoin.reset();
        // With a layer in degrees the three special codes of DonaUnitatsCampGeoTopo keep the units
        // they had; in other cases they are derived from those of the layer.
        const bool graus = unitats && *unitats == "deg";
        for (const CampGeoTopo& entrada : TaulaCampsGeoTopo)
            for (DescriptorCampDBF& camp : t->Camp)
                if (camp.TipusCampGeoTopo == entrada.codi) {
                    camp.TractamentVariable = entrada.tractament;
                    DonaUnitatsCampGeoTopo(entrada.codi, unitats, camp.unitats, MAX_UNITATS_CAMP_DBF + 1,
                                           graus ? 0 : 1);
                    camp.MostrarUnitats = entrada.mostrar_unitats;
                    break;
                }
        for (uint16_t i = 0; i < t->Camp.size(); ++i) {
            DescriptorCampDBF& camp = t->Camp[i];
            InicialitzaBlocEstadistic(camp.estadistics);
            // Follows the geometry pass on purpose: fields with a geometry or topology role keep
            // the treatment and units set there, and the others get the defaults of their type.
            if (camp.TipusCampGeoTopo == 0) {
                camp.TractamentVariable = DonaTractamentPerDefecte(camp.TipusCamp);
                camp.unitats = '?';
            }
            AlliberaArbreQualitat(camp.qualitat);
            // A visible field can be symbolized, and so can one that is not visible if it is
            // neither the identifier nor a geometry field. It must be worked out before the mode
            // is changed for joins a few lines below.
            camp.simbolitzable =
                camp.ModeCamp == MODE_CAMP_VISIBLE || (i != t->CampIdGrafic && camp.TipusCampGeoTopo == 0) ? 1 : 0;
            if (camp.ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
                // The join is built from the source table and not from the copy. The blocks of the
                // copy are emptied one by one in this loop, so a lookup there could reach a block
                // that an earlier turn has already cleared.
                std::unique_ptr<BD4> join = JoinDeTaulaAssociada(taula, i);
                camp.associada = TaulaAssociadaREL1();
                camp.join.clear();
                camp.join.Afegeix(std::move(join));
                camp.ModeCamp = MODE_CAMP_AMB_JOINS;
                if (camp.TipusCamp == 'N')
                    camp.TractamentVariable = TRACTAMENT_CATEGORIC;
            }
        }
        bd->taula_dbf = std::move(t);
        return bd;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

// --- Reading a described table's file ------------------------------------------------------------------------

int ObreFitxerTaulaPerLlegir(DescriptorTaulaDBF& taula, unsigned flags)
{
    // The stamp on disk is read on each call, even if the file is already open, so a change made
    // in the meantime is noticed. Failure is reported as 1 and success as 0.
    SegellFitxer nou;
    if (!LlegeixSegellFitxer(taula.NomFitxer, nou))
        return 1;
    const int canvi = ComparaSegellsFitxer(taula.segell, nou);
    // For this result the user is informed but not asked. Without the flag to go on, the opening
    // ends here; with it, the old description remains in use after a message.
    if (canvi == 4) {
        MostraMissatgeInformacio(FormataStb(msg::Fitxer_s_canviat_Sera_rellegit, taula.NomFitxer.c_str()));
        if (!(flags & LLEGEIX_REL_SEGUEIX_SENSE_RECARREGAR)) {
            MostraErrorIntern(3590, MODUL_ODBC_REL4);
            return 1;
        }
        MostraMissatgeError(TEXT_RECARREGA_NO_DISPONIBLE);
    } else if (canvi != 0) {
        // Answering no accepts the file as it is now: the new stamp is stored and the same change
        // is not asked about again. Answering yes asks for a reload, so it goes on only with the
        // flag and otherwise fails.
        if (!Pregunta(FormataStb(msg::Fitxer_s_canviat_Vols_recarregar_lo, taula.NomFitxer.c_str())))
            taula.segell = nou;
        else if (flags & LLEGEIX_REL_SEGUEIX_SENSE_RECARREGAR)
            MostraMissatgeError(TEXT_RECARREGA_NO_DISPONIBLE);
        else {
            MostraErrorIntern(3640, MODUL_ODBC_REL4);
            return 1;
        }
    }
    // An open file is used as it stands, without moving its read position, so callers must place
    // it themselves before reading.
    if (taula.pfitxer)
        return 0;
    taula.pfitxer = ObreFitxer(taula.NomFitxer, "rb");
    if (!taula.pfitxer) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, taula.NomFitxer.c_str()));
        return 1;
    }
    return 0;
}

void TancaFitxerTaulaLlegit(DescriptorTaulaDBF& taula)
{
    if (!taula.pfitxer)
        return;
    if (std::fclose(taula.pfitxer) != 0)
        MostraMissatgeError(stb(0, msg::Error_tancant_fitxer) + " (7712)");
    // Cleared even when fclose reports an error, because the stream cannot be used after that call
    // in either case. A second call then finds null and does nothing, and the next opening starts
    // afresh.
    taula.pfitxer = nullptr;
}
