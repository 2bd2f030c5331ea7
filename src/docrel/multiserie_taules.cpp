// The check of a layer against the Multiseries, Series and Sheets tables of
// its map series.
#include <array>
#include <new>
#include <vector>

#include "base/cami.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "docrel/agregacio.h"
#include "docrel/metadata.h"
#include "docrel/multiserie.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

std::string CarpetaDe(const std::string& fitxer)
{
    const std::string absolut = DonaCamiAbsolut(fitxer);
    return DonaAdreca(absolut.empty() ? fitxer : absolut);
}

// Works on its own copy, so the caller's text keeps its blanks.
std::string Retallat(std::string text) { return TreuBlancsExtrems(text); }

// Rows of the loaded columns of a table, each cell trimmed.
using Files = std::vector<std::vector<std::string>>;

// A table that cannot be read at all ends the check with its bit.
struct FiComprovacio {
    // Thrown as well when a table is read but lacks the row looked for; it is joined to the bits
    // gathered before it.
    uint32_t bit;
    // What the report names: the file that failed, the table without the row or, for the
    // Multiseries table, the path that was searched for.
    std::string fitxer;
};

// Opens the table and loads the named columns of every record.
Files CarregaColumnes(const std::string& fitxer, const std::vector<const char*>& noms)
{
    // A blank or inaccessible name gives the "not opened" bit. Later failures (the table does not
    // open, a column is missing, the load fails) give the "wrong format" bit. Nothing is returned
    // in part.
    if (EsCadenaEnBlanc(fitxer) || ComprovaAccesFitxer(fitxer, 4) != 0)
        throw FiComprovacio{MULTISERIE_NO_OBERT, fitxer};
    TaulaDBF taula = ObreTaulaDBF(fitxer);
    if (!taula)
        throw FiComprovacio{MULTISERIE_FORMAT_ERRONI, fitxer};
    std::vector<uint16_t> camps;
    for (const char* nom : noms) {
        const uint16_t i = DonaIndexCampDBF(*taula, FILA_TAULA_PRINCIPAL, nom);
        if (i == CAMP_DBF_INEXISTENT)
            throw FiComprovacio{MULTISERIE_FORMAT_ERRONI, fitxer};
        camps.push_back(i);
    }
    FilesCampsDBF dades;
    if (CarregaCampsDBFEnMemoria(*taula, static_cast<uint16_t>(camps.size()), camps.data(), dades, 1, 0,
                                 TREU_BLANCS_INICIALS_CAMP | TREU_BLANCS_FINALS_CAMP) == 0)
        throw FiComprovacio{MULTISERIE_FORMAT_ERRONI, fitxer};
    TancaFitxersTaulaDBF(*taula);
    // Cells are added in the order of noms, whatever the order of the fields in the table, so
    // callers address them by their position in the list they passed.
    Files files(dades.files);
    for (size_t r = 0; r < dades.files; ++r) {
        size_t posicio = 0;
        for (uint16_t c : camps) {
            files[r].push_back(Retallat(dades.Fila(r) + posicio));
            // The step is the field's width plus its terminator, so a first column of 12 bytes
            // puts the second at 13.
            posicio += taula->Camp[c].BytesPerCamp + 1u;
        }
    }
    return files;
}

// The rows whose first column is the key and, when a second key is given,
// whose second column is that key too: whole trimmed values, case ignored.
std::vector<const std::vector<std::string>*> Cerca(const Files& files, const std::string& clau,
                                                   const std::string* segona)
{
    // The result points into files, which must outlive it and stay unchanged. Rows keep the order
    // of the table, so the first one found is the earliest record.
    std::vector<const std::vector<std::string>*> trobades;
    for (const auto& f : files)
        if (IgualsSenseMajuscules(f[0], Retallat(clau)) && (!segona || IgualsSenseMajuscules(f[1], Retallat(*segona))))
            trobades.push_back(&f);
    return trobades;
}

std::string FileIdentifierDe(const std::string& rel)
{
    return LlegeixCadenaINI("METADADES", "FileIdentifier", "", 255, rel);
}

bool IdentificadorDiferent(const std::string& rel, const std::string& a, const std::string& b)
{
    // The identifier expected is the two keys joined by "_": "12" and "3" must match "12_3", case
    // ignored. A REL without a FileIdentifier reads as empty and so always differs, because the
    // expected text has at least the "_".
    return !IgualsSenseMajuscules(FileIdentifierDe(rel), Retallat(a) + "_" + Retallat(b));
}

// Gives the text of one bit without its final full stop, which the report adds.
std::string Linia(uint32_t bit, const std::string& fitxer)
{
    auto sense_registre = [&](uint16_t taula) {
        if (fitxer.empty())
            return FormataCadena("%s %s", stb(0, msg::Sense_registre_associat).c_str(), stb(1, taula).c_str());
        return FormataCadena("%s %s: \"%s\"", stb(0, msg::Sense_registre_associat).c_str(), stb(1, taula).c_str(),
                             fitxer.c_str());
    };
    switch (bit) {
    case MULTISERIE_SENSE_MEMORIA:
        return stb(0, msg::Memoria_insuficient);
    case MULTISERIE_NO_OBERT:
        return fitxer.empty() ? stb(0, msg::No_puc_obrir_fitxer_demanat) : FormataStb(msg::No_puc_obrir_s, fitxer.c_str());
    case MULTISERIE_FORMAT_ERRONI:
        return fitxer.empty() ? std::string() : FormataStb(msg::Format_fitxer_erroni_s, fitxer.c_str());
    case MULTISERIE_SENSE_REGISTRE:
        return sense_registre(msg::A_taula_multiserie);
    case MULTISERIE_MULTIREGISTRE:
        return stb(0, msg::Multiregistre_taula_multiserie);
    case MULTISERIE_SENSE_REGISTRE_SERIE:
        return sense_registre(msg::A_taula_series);
    case MULTISERIE_MULTIREGISTRE_SERIE:
        return stb(0, msg::Multiregistre_taula_series);
    case MULTISERIE_SENSE_REGISTRE_FULL:
        return sense_registre(msg::A_taula_fulls);
    case MULTISERIE_ID_SERIE_TAULA:
        return stb(0, msg::Id_serie_taula_series_incoherent);
    case MULTISERIE_ID_FULL_TAULA:
        return stb(0, msg::Id_full_taula_fulls_incoherent);
    case MULTISERIE_SENSE_AGREGACIONS:
        return stb(0, msg::Capa_sense_agregacions_serie_full);
    case MULTISERIE_ID_SERIE_AGREGACIO:
        return stb(0, msg::Id_serie_agregacio_incoherent);
    case MULTISERIE_ID_FULL_AGREGACIO:
        return stb(0, msg::Id_full_agregacio_incoherent);
    case MULTISERIE_SERIE_DIFERENT:
        return stb(0, msg::Serie_taula_diferent_agregacio);
    case MULTISERIE_FULL_DIFERENT:
        return stb(0, msg::Full_taula_diferent_agregacio);
    default:
        return {};
    }
}

// This is the order of the report's lines, and a bit missing here is never reported. A new bit
// needs an entry here and a case in Linia, and also a place in BITS_AMB_FITXER if its text names a
// file.
constexpr std::array<uint32_t, 15> OrdreBits = {
    MULTISERIE_SENSE_MEMORIA,        MULTISERIE_NO_OBERT,           MULTISERIE_FORMAT_ERRONI,
    MULTISERIE_SENSE_REGISTRE,       MULTISERIE_MULTIREGISTRE,      MULTISERIE_SENSE_REGISTRE_SERIE,
    MULTISERIE_MULTIREGISTRE_SERIE,  MULTISERIE_SENSE_REGISTRE_FULL, MULTISERIE_ID_SERIE_TAULA,
    MULTISERIE_ID_FULL_TAULA,        MULTISERIE_SENSE_AGREGACIONS,  MULTISERIE_ID_SERIE_AGREGACIO,
    MULTISERIE_ID_FULL_AGREGACIO,    MULTISERIE_SERIE_DIFERENT,     MULTISERIE_FULL_DIFERENT};

// The bits that name the file they come with.
constexpr uint32_t BITS_AMB_FITXER = MULTISERIE_NO_OBERT | MULTISERIE_FORMAT_ERRONI | MULTISERIE_SENSE_REGISTRE |
                                     MULTISERIE_SENSE_REGISTRE_SERIE | MULTISERIE_SENSE_REGISTRE_FULL;

// Bits are gathered in the caller's variable, not just returned, because a throw would lose a
// return value. For example, a layer without usable links (0x800) whose series has no row (0x20)
// ends with 0x820. Inconsistencies only add a bit and the check goes on; a missing file, table or
// row throws, since the later steps need what it would have given.
uint32_t Comprova(const std::string& capa, bool mostra, uint32_t& bits)
{
    if (EsCadenaEnBlanc(capa) || ComprovaAccesFitxer(capa, 4) != 0)
        throw FiComprovacio{MULTISERIE_NO_OBERT, capa};
    const std::string rel =
        IgualsSenseMajuscules(DonaExtensio(capa), "rel") ? DonaCamiAbsolut(capa) : DonaNomRELDeFitxer(capa, nullptr, 1);
    if (EsCadenaEnBlanc(rel))
        throw FiComprovacio{MULTISERIE_FORMAT_ERRONI, capa};
    int es_capa = 0, te_pare = 0, tipus = 0;
    std::string pare;
    DonaPareMetadadesREL(&rel, es_capa, te_pare, tipus, pare, 260);
    // No bit has been set at this point, so a layer without a parent counts as correct.
    if (!te_pare)
        return 0;

    // The layer's own links to its Sheet and Series.
    std::vector<InfoAgregacio> agregacions;
    // Both point into agregacions, which must not change once they are set.
    const InfoAgregacio* full = nullptr;
    const InfoAgregacio* serie = nullptr;
    // Just two entries are accepted, both flagged. Two of the same association leave one pointer
    // null, and the links are then not used.
    if (LlegeixInfoAgregacio(agregacions, rel, NIVELL_JERARQUIC_CAPA, NOM_NIVELL_CAPA_FULL, true, mostra) == 0 &&
        agregacions.size() == 2 && agregacions[0].EsRelDeSerie && agregacions[1].EsRelDeSerie) {
        for (const InfoAgregacio& a : agregacions) {
            if (a.associationType == ASSOCIACIO_FULL)
                full = &a;
            else if (a.associationType == ASSOCIACIO_SERIE_O_TALL)
                serie = &a;
        }
    }
    const bool usables = full && serie;
    // The check goes on, as the tables can still be compared with each other and with the Series
    // REL.
    if (!usables)
        bits |= MULTISERIE_SENSE_AGREGACIONS;

    // The Multiseries table.
    pare = UneixAdrecaINom(CarpetaDe(capa), Retallat(pare));
    const std::string taula_ms = DonaFitxerTaulaPrincipal(pare);
    const Files ms = CarregaColumnes(taula_ms, {"FITXER", "ID_TEMA", "ID_DATA", "ID_FULL", "ID_TALL"});
    std::string clau = DonaCamiAbsolut(capa);
    // Turns the layer's full path into one relative to the folder of the Multiseries table, the
    // form in which its FITXER column is searched.
    DonaCamiRelatiu(CarpetaDe(taula_ms), clau);
    const auto capes = Cerca(ms, clau, nullptr);
    if (capes.empty())
        throw FiComprovacio{MULTISERIE_SENSE_REGISTRE, clau};
    // Several rows for one layer are noted, and the first one supplies the identifiers for the
    // rest of the check.
    if (capes.size() > 1)
        bits |= MULTISERIE_MULTIREGISTRE;
    const std::string id_tema = (*capes[0])[1], id_data = (*capes[0])[2];
    const std::string id_full = (*capes[0])[3], id_tall = (*capes[0])[4];
    if (usables) {
        // Compares the identifier stored in the linked Sheet REL with the keys of the layer's row;
        // the next test does the same for the Series.
        if (IdentificadorDiferent(full->aggregateDatasetIdentifierFile, id_full, id_tall))
            bits |= MULTISERIE_ID_FULL_AGREGACIO;
        if (IdentificadorDiferent(serie->aggregateDatasetIdentifierFile, id_tema, id_data))
            bits |= MULTISERIE_ID_SERIE_AGREGACIO;
    }

    // The Series table.
    const std::string taula_series = DonaFitxerTaulaSeries(pare, true);
    // The two keys come first because Cerca compares columns 0 and 1; the file is then column 2.
    // The Sheets table below follows the same layout.
    const Files series = CarregaColumnes(taula_series, {"ID_TEMA", "ID_DATA", "FITXER"});
    const auto fila_serie = Cerca(series, id_tema, &id_data);
    if (fila_serie.empty())
        throw FiComprovacio{MULTISERIE_SENSE_REGISTRE_SERIE, taula_series};
    if (fila_serie.size() > 1)
        bits |= MULTISERIE_MULTIREGISTRE_SERIE;
    const std::string rel_serie = Retallat(UneixAdrecaINom(CarpetaDe(taula_series), (*fila_serie[0])[2]));
    // Any answer other than 1 counts as a different file.
    if (usables && EsElMateixFitxer(serie->aggregateDatasetIdentifierFile, rel_serie) != 1)
        bits |= MULTISERIE_SERIE_DIFERENT;
    // Needs only the tables and the Series REL, so it is made without usable links too.
    if (IdentificadorDiferent(rel_serie, id_tema, id_data))
        bits |= MULTISERIE_ID_SERIE_TAULA;

    // The Sheets table.
    const std::string taula_fulls = DonaFitxerTaulaFulls(pare, true);
    const Files fulls = CarregaColumnes(taula_fulls, {"ID_FULL", "ID_TALL", "FITXER"});
    const auto files_full = Cerca(fulls, id_full, &id_tall);
    if (files_full.empty())
        throw FiComprovacio{MULTISERIE_SENSE_REGISTRE_FULL, taula_fulls};
    std::string rel_full;
    if (usables) {
        const std::string de_agregacio = DonaCamiAbsolut(full->aggregateDatasetIdentifierFile);
        // Several rows may share ID_FULL and ID_TALL, and this sets no bit. Among them, the row
        // whose REL is the one the layer links to is chosen; full paths are compared because the
        // table and the link may write the same file differently.
        for (const auto* f : files_full) {
            const std::string r = Retallat(UneixAdrecaINom(CarpetaDe(taula_fulls), (*f)[2]));
            if (IgualsSenseMajuscules(DonaCamiAbsolut(r), de_agregacio)) {
                rel_full = r;
                break;
            }
        }
    }
    if (rel_full.empty())
        bits |= MULTISERIE_FULL_DIFERENT;
    else if (IdentificadorDiferent(rel_full, id_full, id_tall))
        bits |= MULTISERIE_ID_FULL_TAULA;
    return bits;
}

}  // namespace

std::string DonaInformeTaulesMultiserie(uint32_t bits, const std::string& capa, const std::string& fitxer)
{
    std::string relatiu = fitxer;
    // A path that is already relative, such as the key searched for in the Multiseries table, is
    // left as it is.
    if (!capa.empty() && EsCamiAbsolut(relatiu))
        DonaCamiRelatiu(CarpetaDe(capa), relatiu);
    std::string text = FormataStb(msg::Error_taules_multiserie_capa_s, DonaNomSenseAdreca(capa).c_str()) + "\r\n";
    // Bits that name a file are set only by a throw, which ends the check, so a result from
    // Comprova holds at most one of them and a single file name is enough. Each line starts with
    // its own line break, which after the header's leaves an empty line between them.
    for (uint32_t bit : OrdreBits)
        if (bits & bit)
            text += "\r\n- " + Linia(bit, (bit & BITS_AMB_FITXER) ? relatiu : std::string()) + ".";
    return text;
}

uint32_t InformaErrorsTaulesMultiserie(uint32_t bits, bool mostra, const std::string& capa, const std::string& fitxer)
{
    // The bits come back unchanged either way, so a caller can return this call's result directly.
    if (bits == 0 || !mostra)
        return bits;
    MostraMissatgeError(DonaInformeTaulesMultiserie(bits, capa, fitxer));
    return bits;
}

uint32_t ComprovaTaulesMultiserie(const std::string& capa, bool mostra, std::string* informe)
{
    // Declared outside the try so that the bits set before a throw are still there in the
    // handlers, which add to them.
    uint32_t bits = 0;
    std::string fitxer;
    try {
        bits = Comprova(capa, mostra, bits);
    } catch (const FiComprovacio& fi) {
        bits |= fi.bit;
        fitxer = fi.fitxer;
    } catch (const std::bad_alloc&) {
        bits |= MULTISERIE_SENSE_MEMORIA;
        fitxer.clear();
    }
    // Built whether or not the report is shown, so a caller can ask for the text with mostra off.
    if (informe)
        *informe = bits ? DonaInformeTaulesMultiserie(bits, capa, fitxer) : std::string();
    return InformaErrorsTaulesMultiserie(bits, mostra, capa, fitxer);
}
