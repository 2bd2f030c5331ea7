// A map series on any bytes (the Multiseries REL's length in 16 bits, the
// REL, then its table of series), beside the rest of a series' files: the
// tables its joins lead to are absolute names, addresses as written, or
// none; the series read are as many as their count, each with a short
// identifier and an absolute REL (or an address); checking a layer of the
// series gives only known bits, a report exactly when a bit is set, and
// nothing is written.
#include "docrel/multiserie.h"
#include "base/cami.h"
#include "fuzz_comu.h"
#include "general/cami.h"
#include "taula_dbf.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t BITS_MULTISERIE = MULTISERIE_SENSE_MEMORIA | MULTISERIE_NO_OBERT | MULTISERIE_FORMAT_ERRONI |
                                     MULTISERIE_SENSE_REGISTRE | MULTISERIE_MULTIREGISTRE |
                                     MULTISERIE_SENSE_REGISTRE_SERIE | MULTISERIE_MULTIREGISTRE_SERIE |
                                     MULTISERIE_SENSE_REGISTRE_FULL | MULTISERIE_ID_SERIE_TAULA |
                                     MULTISERIE_ID_FULL_TAULA | MULTISERIE_SENSE_AGREGACIONS |
                                     MULTISERIE_ID_SERIE_AGREGACIO | MULTISERIE_ID_FULL_AGREGACIO |
                                     MULTISERIE_SERIE_DIFERENT | MULTISERIE_FULL_DIFERENT;

// A record of text cells, each blank-padded to its field's width.
std::string Registre(const std::vector<fuzz::CampTaula>& camps, const std::vector<std::string>& valors)
{
    std::string r;
    for (size_t i = 0; i < camps.size(); ++i) {
        std::string v = valors[i];
        v.resize(camps[i].amplada, ' ');
        r += v;
    }
    return r;
}

const char* VERSIO = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";

// The files of the series besides the Multiseries REL and its table of
// series: the main table, the Sheets table and REL, a series, a sheet and a
// point layer of the series.
void EscriuSerie(const fs::path& d)
{
    static const std::vector<fuzz::CampTaula> camps_ms = {
        {"FITXER", 'C', 12}, {"ID_TEMA", 'C', 4}, {"ID_DATA", 'C', 4}, {"ID_FULL", 'C', 3}, {"ID_TALL", 'C', 3}};
    static const std::string ms =
        fuzz::BytesTaulaDBF(camps_ms, {Registre(camps_ms, {"altre.pnt", "10", "2020", "F1", "T1"}),
                                       Registre(camps_ms, {"punts.pnt", "1", "2020", "F1", "T1"})});
    static const std::vector<fuzz::CampTaula> camps_fulls = {{"ID_FULL", 'C', 3}, {"ID_TALL", 'C', 3},
                                                              {"FITXER", 'C', 8}};
    static const std::string fulls =
        fuzz::BytesTaulaDBF(camps_fulls, {Registre(camps_fulls, {"F1", "T1", "full.rel"})});
    fuzz::EscriuFitxer(d / "ms.dbf", ms);
    fuzz::EscriuFitxer(d / "fulls.dbf", fulls);
    fuzz::EscriuFitxer(d / "fulls.rel", std::string(VERSIO) +
                                            "[TAULA_PRINCIPAL]\r\nNomFitxer=fulls.dbf\r\n"
                                            "[TAULA_PRINCIPAL:ID_TALL]\r\nIndexsJoinTaula=JT\r\nJoinTaula_JT=TALLS\r\n"
                                            "[TAULA_TALLS]\r\nNomFitxer=tallP.dbf\r\n");
    fuzz::EscriuFitxer(d / "serie.rel", std::string(VERSIO) +
                                            "[METADADES]\r\nFileIdentifier=1_2020\r\nhierarchyLevel=006\r\n"
                                            "hierarchyLevelName=##Serie##\r\nparentIdentifierFile1=ms.rel\r\n");
    fuzz::EscriuFitxer(d / "full.rel", std::string(VERSIO) +
                                           "[METADADES]\r\nFileIdentifier=f1_t1\r\nhierarchyLevel=006\r\n"
                                           "hierarchyLevelName=##Full##\r\nparentIdentifierFile1=ms.rel\r\n");
    fuzz::EscriuFitxer(d / "punts.pnt", std::string("PNT 1.0") + std::string(41, '\0'));
    fuzz::EscriuFitxer(d / "puntsT.rel",
                       std::string(VERSIO) +
                           "[METADADES]\r\nFileIdentifier=punts_1\r\nparentIdentifierFile1=ms.rel\r\n"
                           "[IDENTIFICATION:AGGREGATION_INFO1]\r\naggregateDatasetIdentifierFile=full.rel\r\n"
                           "associationType=002\r\nEsRelDeSerie=1\r\n"
                           "[IDENTIFICATION:AGGREGATION_INFO2]\r\naggregateDatasetIdentifierFile=serie.rel\r\n"
                           "associationType=003\r\nEsRelDeSerie=1\r\n");
}

// A name of the series' files is absolute; one with a control character (a
// NUL among them) names no file, and is not looked at. One that the path
// algebra takes for an address (a URL, or a mail address: an '@' with a '.'
// after it and no blank) is kept as the REL or the table gives it, as every
// reader of a REL's table names keeps it.
void Absolut(const std::string& f)
{
    for (const char ch : f)
        if (static_cast<unsigned char>(ch) < 0x20)
            return;
    if (DonaLongitudPrefixURL(f, true) != 0)
        return;
    VX_COMPROVA(f.empty() || EsCamiAbsolut(f), f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    PosaJocsCaracPerDefecte("1252", "1252");
    const auto [rel, series] = fuzz::DivideixEntrada(dades, mida);
    const fs::path c = fuzz::UnitatC();
    const fs::path d = c / "md";
    EscriuSerie(d);
    fuzz::EscriuFitxer(d / "ms.rel", rel);
    fuzz::EscriuFitxer(d / "series.dbf", series);
    fuzz::NormalitzaINI("c:\\md\\ms.rel");
    const std::map<std::string, std::string> abans = fuzz::Contingut(c);
    const std::string ms = "c:\\md\\ms.rel";

    BuidaCauINI();
    for (const bool segueix : {false, true}) {
        Absolut(DonaFitxerTaulaSeries(ms, segueix));
        std::string seccio;
        Absolut(DonaFitxerTaulaFulls(ms, segueix, &seccio));
        Absolut(DonaFitxerTaulaTalls(ms, segueix));
    }
    Absolut(DonaFitxerTaulaPrincipal(ms));

    if (std::unique_ptr<SeriesMultiserie> s = LlegeixSeriesDeMultiserie(ms)) {
        VX_COMPROVA(s->nSeries == s->series.size(), std::to_string(s->nSeries));
        for (const SerieMultiserie& x : s->series) {
            VX_COMPROVA(x.IdSerie.size() <= 254, x.IdSerie);
            Absolut(x.FITXER);
        }
    }
    std::string informe;
    const uint32_t bits = ComprovaTaulesMultiserie("c:\\md\\punts.pnt", false, &informe);
    VX_COMPROVA((bits & ~BITS_MULTISERIE) == 0, std::to_string(bits));
    VX_COMPROVA(informe.empty() == (bits == 0), std::to_string(bits) + ": " + informe);
    BuidaCauINI();
    VX_COMPROVA(fuzz::Contingut(c) == abans, "wrote " + fuzz::Diferencies(abans, fuzz::Contingut(c)));
    return 0;
}
