/*
 * Builds, extends and splits rasters whose bands lie in several files but share one REL.
 * CreaMultibandaDeFitxers starts from the first file's metadata and passes the rest to
 * AfegeixBandesAMultibanda, which reads the files, copies their band descriptors and writes the
 * result. The way back starts in EmancipaBandesMultibanda, which turns file names into band
 * indices for SeparaMultibandaEnUnibandes. Work is done on a MetaDadesCapa in memory, and a REL
 * made redundant is deleted only after the write that replaces it has succeeded. Bands of the same
 * file are moved together.
 */
#include "bandes/multibanda.h"

#include <algorithm>
#include <new>

#include "base/majuscules.h"
#include "dbf/l_rel_vx.h"
#include "dbf/param_rel.h"
#include "docrel/metadata.h"
#include "docrel/valors_comuns_bandes.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "dbf/bandes.h"
#include "plataforma/iu.h"
#include "plataforma/processos.h"

namespace {

// Exactly 1 means the same file; any other result of EsElMateixFitxer counts as different.
bool MateixFitxer(const std::string& a, const std::string& b) { return EsElMateixFitxer(a, b) == 1; }

bool Existeix(const std::string& nom) { return ComprovaAccesFitxer(nom, 0) == 0; }

// The REL of a band file, or none after message 424: a file whose extension
// is outside the table has no REL name (its name without extension would be
// another file, a data file perhaps).
std::optional<std::string> NomRELBanda(const std::string& fitxer)
{
    std::string rel = DonaNomRELFitxerBanda(fitxer);
    if (rel.empty()) {
        MostraMissatgeError(FormataStb(msg::Cap_REL_associat_extensio_s, fitxer.c_str()));
        return std::nullopt;
    }
    return rel;
}

// Shows the refusal shared by the two functions that build or extend a multiband. It stops nothing
// itself, so the caller has to return.
void AvisREL1()
{
    MostraMissatgeError(FormataCadena("%s %s", stb(0, msg::No_desar_multibanda_REL1).c_str(),
                                      stb(1, msg::No_es_pot_continuar).c_str()));
}

// Makes one or two writes of the same record: REL1 uses flags_1 alone, VERSIO_CREAR_REL4_DOC uses
// flags_4 and then flags_1, and other versions use flags_4 alone. A failed first write ends it
// before the second is tried. 0 means that all the writes needed succeeded.
int EscriuVersio(const std::string& rel, MetaDadesCapa& md, unsigned flags_4, unsigned flags_1, int versio)
{
    if (versio == VERSIO_CREAR_REL1)
        return EscriuMetaDades(rel, md, nullptr, nullptr, flags_1);
    if (EscriuMetaDades(rel, md, nullptr, nullptr, flags_4) != 0)
        return 1;
    return versio == VERSIO_CREAR_REL4_DOC ? EscriuMetaDades(rel, md, nullptr, nullptr, flags_1) : 0;
}

// The index of the first band held in the file (exact name, case ignored).
std::optional<size_t> PrimeraBandaDeFitxer(const ConjuntBandes& bandes, const std::string& fitxer)
{
    // Two full passes: a band whose name matches as text wins over an earlier band that only
    // MateixFitxer recognises. The second pass catches the same file written in another way.
    for (size_t i = 0; i < bandes.Bandes.size(); ++i)
        if (IgualsSenseMajuscules(bandes.Bandes[i].NomFitxer, fitxer))
            return i;
    for (size_t i = 0; i < bandes.Bandes.size(); ++i)
        if (MateixFitxer(bandes.Bandes[i].NomFitxer, fitxer))
            return i;
    return std::nullopt;
}

// Splits the raster that holds the file with others: out gets this file's
// bands, the other raster is written back without them.
int SeparaDeLAltreMultibanda(const MetaDadesCapa& llegida, const std::string& fitxer, MetaDadesCapa& propia,
                             int versio, unsigned flags_4, unsigned flags_1)
{
    // The index stays valid for both copies below, since propia and resta each start as llegida
    // with the same band order.
    const std::optional<size_t> i = PrimeraBandaDeFitxer(ConjuntBandesDe(llegida), fitxer);
    if (!i)
        return 1;
    propia = llegida;
    if (EliminaBandesDAltresFitxers(propia, std::nullopt, *i) != 0)
        return 1;
    // Copied from llegida again, because propia has already lost the bands that must stay here.
    MetaDadesCapa resta = llegida;
    // An empty remainder is a failure: there would be no first band to name its REL after.
    if (EliminaBandesDelFitxerDeBanda(resta, *i) != 0 || ConjuntBandesDe(resta).Bandes.empty())
        return 1;
    const std::optional<std::string> rel = NomRELBanda(ConjuntBandesDe(resta).Bandes[0].NomFitxer);
    return rel ? EscriuVersio(*rel, resta, flags_4, flags_1, versio) : 1;
}

}  // namespace

std::string DonaNomRELFitxerBanda(const std::string& fitxer)
{
    const std::string ext = MinusculesASCII(DonaExtensio(fitxer));
    // The letter keeps files with the same base apart: foto.img gives fotoI.rel and foto.jpg gives
    // fotoJ.rel. The extension was put in lower case above, so foto.IMG gives fotoI.rel too.
    const char* sufix = ext == "img" ? "I.rel" : ext == "jpg" ? "J.rel" : ext == "jp2" ? "2.rel" : ext == "j2c" ? "C.rel"
                      : ext == "png" ? "G.rel" : ext == "sid" ? "S.rel" : nullptr;
    return sufix ? TreuExtensio(fitxer) + sufix : std::string();
}

int ComptaFitxersDiferentsBandes(const ConjuntBandes& bandes)
{
    int n = 0;
    for (size_t i = 0; i < bandes.Bandes.size(); ++i) {
        bool nou = true;
        // Looks back for an earlier band in the same file and stops at the first match. For bands
        // in a, b, a the additions are 1, 1, 0, so the result is 2; an empty set gives 0.
        for (size_t j = 0; j < i && nou; ++j)
            if (MateixFitxer(bandes.Bandes[i].NomFitxer, bandes.Bandes[j].NomFitxer))
                nou = false;
        n += nou ? 1 : 0;
    }
    return n;
}

int EliminaBandesDelFitxerDeBanda(MetaDadesCapa& md, size_t i)
{
    auto& v = ConjuntBandesDe(md).Bandes;
    if (i >= v.size())
        return 1;
    // Bands without a size take the layer's one now, because the layer's common values are
    // refreshed further down from the bands that are left.
    DonaMidaCapaABandesSenseMida(md);
    // A copy, not a reference: the loop empties band i itself, and the name is still needed to
    // compare the bands after it.
    const std::string fitxer = v[i].NomFitxer;
    // Matching bands are emptied and marked with "\x01" in place of a file name. The erase below
    // drops the marked ones and keeps the order of the others.
    for (DescriptorBanda& b : v)
        if (MateixFitxer(b.NomFitxer, fitxer))
            BuidaDescriptorBanda(b), b.NomFitxer = "\x01";
    v.erase(std::remove_if(v.begin(), v.end(), [](const DescriptorBanda& b) { return b.NomFitxer == "\x01"; }),
            v.end());
    // With no bands left the layer values stay as they were. The function still returns 0, so
    // callers that need a band must test for an empty set.
    if (!v.empty())
        ActualitzaValorsComunsBandes(md);
    return 0;
}

int ComprovaFitxerPerMultibanda(const std::string& fitxer, const char* titol)
{
    const std::string ext = MinusculesASCII(DonaExtensio(fitxer));
    // Judged by the extension alone; whether the file can be read shows later, in
    // LlegeixMetaDades. png, jp2, j2c and sid have a REL name in DonaNomRELFitxerBanda but are
    // refused here.
    if (ext == "img" || ext == "jpg")
        return 1;
    if (ext == "rel")
        MostraMissatgeErrorAmbTitol(FormataStb(msg::No_interpretar_s_nom_capa_valid, fitxer.c_str()), titol);
    else
        MostraMissatgeErrorAmbTitol(stb(0, msg::MBandaNomesRastersNoAltresFitxers), titol);
    return 0;
}

// Copies band by band, changing an index or name that is already taken in desti. A result below
// the source's band count means some band found no free index or name. On -1 the bands copied so
// far stay in desti and *afegides is unchanged, so a caller that goes on must put back its own
// copy.
int AfegeixBandesDeMetaDades(MetaDadesCapa& desti, const MetaDadesCapa& font, const char* titol, int* afegides)
{
    int n = 0;
    try {
        ConjuntBandes& cb = ConjuntBandesDe(desti);
        // Room for all the bands is taken in advance, so a lack of memory for the array shows
        // before any band has been appended.
        cb.Bandes.reserve(cb.Bandes.size() + ConjuntBandesDe(font).Bandes.size());
        for (const DescriptorBanda& b : ConjuntBandesDe(font).Bandes) {
            DescriptorBanda copia;
            if (CopiaDescriptorBanda(copia, b) != 0) {
                MostraMissatgeErrorAmbTitol(stb(0, msg::Memoria_insuficient), titol);
                return -1;
            }
            // The place the copy will take, counted from 0. The index text proposed from it counts
            // from 1: with three bands already present the proposal is "4".
            const int posicio = static_cast<int>(cb.Bandes.size());
            if (!EsIndexBandaLliure(cb, copia.NomIndex, -1)) {
                const std::optional<std::string> index = DonaIndexBandaUnic(cb, std::to_string(posicio + 1));
                // No free index: the band is skipped without a message and not counted, which the
                // caller notices by comparing n with the source's band count.
                if (!index)
                    continue;
                copia.NomIndex = *index;
            }
            if (!EsNomBandaLliure(cb, copia.Nom, -1)) {
                // The replacement name comes from the file name without folder or extension. The
                // channels of a JPEG share one file, so their number is added, counted from 1:
                // channel 0 of foto.jpg proposes foto_1. DonaNomBandaUnic has the last word.
                std::string base = TreuExtensio(DonaNomSenseAdreca(copia.NomFitxer));
                if (IgualsSenseMajusculesASCII(DonaExtensio(copia.NomFitxer), "jpg"))
                    base = FormataCadena("%s_%d", base.c_str(), copia.Canal + 1);
                const std::optional<std::string> nom = DonaNomBandaUnic(cb, base);
                if (!nom)
                    continue;
                copia.Nom = *nom;
            }
            cb.Bandes.push_back(std::move(copia));
            ++n;
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeErrorAmbTitol(stb(0, msg::Memoria_insuficient), titol);
        return -1;
    }
    if (afegides)
        *afegides += n;
    return n;
}

int AfegeixBandesAMultibanda(MetaDadesCapa& md, const std::optional<std::string>& rel_multibanda,
                             const std::vector<std::string>& fitxers, int versio, const char* titol)
{
    if (fitxers.empty())
        return 0;
    // 0 leaves the choice to DonaVersioEnCrearREL. It is settled before the REL1 test, so a
    // default of REL1 is refused as well.
    if (versio == 0)
        versio = DonaVersioEnCrearREL();
    if (versio == VERSIO_CREAR_REL1) {
        AvisREL1();
        return 1;
    }
    // Each band keeps the size it had through its own layer.
    DonaMidaCapaABandesSenseMida(md);
    std::vector<std::string> pendents;
    int comptats = static_cast<int>(fitxers.size());
    int afegides = 0;
    std::vector<std::string> rels_a_esborrar;
    for (const std::string& fitxer : fitxers) {
        if (!ComprovaFitxerPerMultibanda(fitxer, titol)) {
            pendents.push_back(fitxer);
            continue;
        }
        // A file already in the raster is neither added again nor reported as pending. It is taken
        // off comptats, so if all the files are already there both counters are 0 and the result
        // is 0 without a write.
        if (PrimeraBandaDeFitxer(ConjuntBandesDe(md), fitxer)) {
            --comptats;
            continue;
        }
        // Taken anew for each file, so undoing one file keeps the bands of those added before it.
        const std::vector<DescriptorBanda> restauracio = ConjuntBandesDe(md).Bandes;
        std::unique_ptr<MetaDadesCapa> llegida;
        // The result is a set of bits, so MD_NO_LLEGIDA is tested with a mask; & binds tighter
        // than ||, so no brackets are needed. A null record counts as a failed read too.
        if (LlegeixMetaDades(fitxer, llegida, nullptr, 0x10) & MD_NO_LLEGIDA || !llegida) {
            MostraMissatgeErrorAmbTitol(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()), titol);
            pendents.push_back(fitxer);
            continue;
        }
        const std::string& sr_a = md.SRHoritzontal.HorizontalSystemIdentifier;
        const std::string& sr_b = llegida->SRHoritzontal.HorizontalSystemIdentifier;
        // The bands share the layer's horizontal reference system, so a file with another
        // identifier stays out. Case is ignored, and the loop goes on with the next file.
        if (!IgualsSenseMajuscules(sr_a, sr_b)) {
            MostraMissatgeErrorAmbTitol(FormataStb(msg::Inconsistencia_sistema_referencia_s_s_s_s, sr_a.c_str(),
                                                   sr_b.c_str(), rel_multibanda.value_or("").c_str(), fitxer.c_str()),
                                        titol);
            pendents.push_back(fitxer);
            continue;
        }
        // Up to one distinct file means the record describes this file alone, and all its bands
        // can be taken. With more, the file already belongs to another multiband and must be split
        // from it first.
        if (ComptaFitxersDiferentsBandes(ConjuntBandesDe(*llegida)) <= 1) {
            // Done before the copy: once in md, a band without a size could no longer take it from
            // the layer it came from.
            DonaMidaCapaABandesSenseMida(*llegida);
            const int n = AfegeixBandesDeMetaDades(md, *llegida, titol, &afegides);
            if (n < 0)
                return 1;
            // A file goes in whole or not at all. If two of three channels found a free name,
            // afegides goes down by 2 and the band list returns to its state before this file.
            if (static_cast<size_t>(n) < ConjuntBandesDe(*llegida).Bandes.size()) {
                afegides -= n;
                ConjuntBandesDe(md).Bandes = restauracio;
                pendents.push_back(fitxer);
                continue;
            }
            // The file's own REL goes once the multiband holds its bands.
            const std::string propi = DonaNomRELFitxerBanda(fitxer);
            // When the target is this very REL it must not be listed, or the multiband just
            // written would be deleted below.
            if (!propi.empty() && (!rel_multibanda || !IgualsSenseMajuscules(propi, *rel_multibanda)))
                rels_a_esborrar.push_back(propi);
        } else {
            // propia receives this file's bands only. No REL is listed for deletion here, because
            // the other raster goes on with the bands that are left.
            MetaDadesCapa propia;
            const unsigned flags_1 = versio == VERSIO_CREAR_REL4_DOC ? 0x488 : 0x488;
            if (SeparaDeLAltreMultibanda(*llegida, fitxer, propia, versio, 0x484, flags_1) != 0 ||
                AfegeixBandesDeMetaDades(md, propia, titol, &afegides) < 0) {
                ConjuntBandesDe(md).Bandes = restauracio;
                pendents.push_back(fitxer);
                continue;
            }
        }
    }
    if (afegides < comptats) {
        // Nothing went in although something was expected, so the result is 1 and md is not
        // written.
        if (afegides == 0) {
            MostraMissatgeInformacioAmbTitol(stb(0, msg::NoAfegitCapBandesSeleccionades), titol);
            return 1;
        }
        if (pendents.size() == 1)
            MostraMissatgeErrorAmbTitol(FormataStb(msg::Banda_s_no_pogut_afegir_mbanda, pendents[0].c_str()), titol);
        else if (!pendents.empty()) {
            std::string llista;
            for (const std::string& p : pendents)
                llista = FormataCadena("%s\n- %s", llista.c_str(), p.c_str());
            MostraMissatgeErrorAmbTitol(FormataStb(msg::Bandes_s_no_pogut_afegir_mbanda, llista.c_str()), titol);
        }
    }
    // A partly successful call is written too: the files that failed have been reported, and those
    // added are kept.
    if (afegides > 0) {
        // Refreshed before the write, so that the REL carries the layer
        // values of the bands it now holds.
        ActualitzaValorsComunsBandes(md);
        // Without a given REL the name comes from the first band's file, so a first band in a.img
        // writes aI.rel. NomRELBanda shows its own message when there is no such name.
        const std::optional<std::string> rel =
            rel_multibanda ? rel_multibanda : NomRELBanda(ConjuntBandesDe(md).Bandes[0].NomFitxer);
        // With a REL given, the flags become 0x404 and 0x408, the same pair
        // CreaMultibandaDeFitxers uses for its own write; without one they stay 4 and 8.
        const unsigned extra = rel_multibanda ? 0x400 : 0;
        if (!rel || EscriuVersio(*rel, md, 4 | extra, 8 | extra, versio) != 0)
            return 1;
        // Reached only after a successful write, so a failure leaves the files' own RELs in place.
        // The INI calls come before the deletion so that the INI layer has let go of the file by
        // then.
        for (const std::string& r : rels_a_esborrar) {
            EscriuCadenaINI(nullptr, nullptr, nullptr, r);
            TreuFitxerDeCauINI(r);
            if (Existeix(r))
                EsborraFitxer(r);
        }
    }
    // Reached also when nothing was added, so md returns with refreshed layer values in that case
    // too.
    ActualitzaValorsComunsBandes(md);
    return 0;
}

void DonaNomRELUnic(std::string& rel)
{
    const std::string nom = DonaNomSenseAdreca(rel);
    const std::string ext = DonaExtensio(nom);
    std::string base = TreuExtensio(nom);
    // Without a base name there is no last letter to take, and back() on an empty string is
    // undefined.
    if (base.empty())
        return;
    // The last letter moves to the ending, so that the digits go before it: ortoI.rel splits into
    // orto and I.rel, and the new name still ends in I.rel.
    const std::string lletra(1, base.back());
    base.pop_back();
    const std::string nou = CreaNomFitxerUnicEx(DonaAdreca(rel), base, lletra + "." + ext, 4, NOM_UNIC_SENSE_CREAR);
    // If no name is found rel keeps its old value, so the caller cannot take a changed name for
    // granted.
    if (!nou.empty())
        rel = nou;
}

int CreaMultibandaDeFitxers(const std::optional<std::string>& rel_multibanda, const std::vector<std::string>& fitxers,
                            unsigned flags)
{
    // An empty list is a failure here, as there is no first file to start from;
    // AfegeixBandesAMultibanda takes it as success with nothing to do.
    if (fitxers.empty())
        return 1;
    const int versio = DonaVersioEnCrearREL();
    if (versio == VERSIO_CREAR_REL1) {
        AvisREL1();
        return 1;
    }
    std::string rel;
    if (!rel_multibanda) {
        // Full paths are compared, so that files given relative to the current folder can still
        // share a prefix.
        const std::string primer = DonaCamiAbsolut(fitxers[0]);
        const std::string rel_primer = DonaNomRELFitxerBanda(primer);
        if (rel_primer.empty() || primer.empty())
            return 1;
        // Cuts the base off and keeps the ending: for b1.img the REL is b1I.rel and final is
        // "I.rel".
        const std::string final = rel_primer.substr(TreuExtensio(primer).size());
        std::vector<std::string> absoluts;
        for (const std::string& f : fitxers)
            absoluts.push_back(DonaCamiAbsolut(f));
        // Starts as the whole first path and can only shrink. sol_1.img and sol_2.img in one
        // folder leave the folder plus sol_, which gives sol_I.rel.
        size_t prefix = absoluts[0].size();
        for (const std::string& f : absoluts) {
            size_t k = 0;
            while (k < prefix && k < f.size() && IgualsSenseMajuscules(std::string_view(&f[k], 1),
                                                                       std::string_view(&absoluts[0][k], 1)))
                ++k;
            prefix = k;
        }
        // The prefix counts only if it reaches into the file name; files that share no more than
        // the folder use the first file's REL name. TreuExtensio drops an extension held in the
        // prefix, so a single file gives exactly rel_primer.
        rel = prefix > DonaAdreca(primer).size() + 1 ? TreuExtensio(absoluts[0].substr(0, prefix)) + final : rel_primer;
        bool canviat = false;
        if (Existeix(rel)) {
            // Rebuilt when it can be read and no band it describes would be
            // lost, or the user accepts losing them; else a new name, and the
            // old REL stays as it is.
            std::unique_ptr<MetaDadesCapa> existent;
            const bool llegit = !(LlegeixMetaDades(rel, existent, nullptr, 0) & MD_NO_LLEGIDA) && existent;
            // An unreadable REL goes straight to a new name without a question. A 0 from the
            // confirmation keeps the name, and the old REL is overwritten further down.
            if (!llegit || DemanaConfirmacioBandesPerdudes(rel, LLISTA_BANDES_NOMS, nullptr, &absoluts, 1) != 0) {
                DonaNomRELUnic(rel);
                canviat = true;
            }
        } else
            canviat = true;
        // Tests a name not yet in use before any band file is read, so a folder that cannot be
        // written to stops the call early.
        if (canviat && ComprovaEscripturaFitxer(rel, false) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_escriure_fitxer_s, rel.c_str()));
            return 1;
        }
    } else {
        rel = *rel_multibanda;
        // With a REL given the caller must say whether to add or replace; neither flag is an error
        // even if the REL does not exist.
        if (!(flags & (MULTIBANDA_AFEGEIX | MULTIBANDA_SUBSTITUEIX))) {
            MostraMissatgeError(FormataCadena("%s: flags=%ld. %s ", stb(0, msg::Parametre).c_str(),
                                              static_cast<long>(flags), stb(1, msg::Opcio_no_valida).c_str()));
            return 1;
        }
        // A given REL that is not on disk yet skips this block and is built from the files below,
        // whichever of the two flags was passed.
        if (Existeix(rel)) {
            std::unique_ptr<MetaDadesCapa> md;
            if (LlegeixMetaDades(rel, md, nullptr, 0) & MD_NO_LLEGIDA || !md) {
                MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, rel.c_str()));
                return 1;
            }
            // Tested first, so it wins when both flags are set. The existing record is then the
            // base, and the first file is treated like the others.
            if (flags & MULTIBANDA_AFEGEIX)
                return AfegeixBandesAMultibanda(*md, rel, fitxers, versio, nullptr);
            // Files the old REL describes that are not in the new list: with a, b, c before and a,
            // c now, b is lost. The find keeps a file with several bands from being listed once
            // per band.
            std::vector<std::string> perdudes;
            for (const DescriptorBanda& b : ConjuntBandesDe(*md).Bandes)
                if (std::none_of(fitxers.begin(), fitxers.end(),
                                 [&](const std::string& f) { return MateixFitxer(f, b.NomFitxer); }) &&
                    std::find(perdudes.begin(), perdudes.end(), b.NomFitxer) == perdudes.end())
                    perdudes.push_back(b.NomFitxer);
            if (!perdudes.empty()) {
                std::string text = FormataCadena("%s %s:\n\n    %s\n", stb(0, msg::MD_disc_falten_a_memoria).c_str(),
                                                 stb(1, msg::Info_perdra_Bandes_afectades_son).c_str(),
                                                 perdudes[0].c_str());
                for (size_t i = 1; i < perdudes.size(); ++i)
                    text += FormataCadena("    %s\n", perdudes[i].c_str());
                text += "\n" + stb(0, msg::Segur_que_voleu_continuar);
                // Any answer but yes returns 1 before anything has been written.
                if (MostraMissatgeAmbTipus(DonaFinestraActiva(), text, nullptr, MB_YESNO | MB_ICONQUESTION, IDYES) !=
                    IDYES)
                    return 1;
            }
        }
    }

    // The raster begins as the first file's.
    std::unique_ptr<MetaDadesCapa> md;
    if (LlegeixMetaDades(fitxers[0], md, nullptr, 0x10) & MD_NO_LLEGIDA || !md) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxers[0].c_str()));
        return 1;
    }
    std::optional<std::string> rel_primer;
    // A first file that stands alone has a REL of its own to remove at the end. One that belongs
    // to another multiband is split from it instead, and rel_primer stays none.
    if (ComptaFitxersDiferentsBandes(ConjuntBandesDe(*md)) <= 1) {
        rel_primer = DonaNomRELFitxerBanda(fitxers[0]);
        // Dropped when the first file's REL is the target itself, as with a.img building aI.rel;
        // otherwise the finished multiband would be deleted at the end.
        if (rel_primer->empty() || IgualsSenseMajuscules(*rel_primer, rel))
            rel_primer.reset();
    } else {
        MetaDadesCapa propia;
        if (SeparaDeLAltreMultibanda(*md, fitxers[0], propia, versio, 0x404, 0x408) != 0)
            return 1;
        *md = std::move(propia);
    }
    const std::vector<std::string> resta(fitxers.begin() + 1, fitxers.end());
    int r = 0;
    if (!resta.empty())
        r = AfegeixBandesAMultibanda(*md, rel, resta, versio, nullptr);
    // Written here when nothing was added (AfegeixBandesAMultibanda then writes nothing).
    if (r == 0 && (resta.empty() || !Existeix(rel)))
        r = EscriuVersio(rel, *md, 0x404, 0x408, versio);
    // The first file's own REL goes only once the multiband stands.
    if (r == 0 && rel_primer) {
        EscriuCadenaINI(nullptr, nullptr, nullptr, *rel_primer);
        TreuFitxerDeCauINI(*rel_primer);
        if (Existeix(*rel_primer))
            EsborraFitxer(*rel_primer);
    }
    return r;
}

int ObreSessioGestorMetaDades(const std::string& rel)
{
    std::string gestor = "gevx.exe";
    AfegeixAdrecaANom(DirectoriPrograma, gestor, true);
    // A negative result is the failure. Program and REL are passed as separate arguments, so the
    // quotes added below serve only the message.
    if (IniciaProcesPlataforma({gestor, rel}) >= 0)
        return 0;
    const std::string linia = "\"" + gestor + "\" \"" + rel + "\"";
    // The Windows code for a program that cannot be found.
    constexpr unsigned CODI_NO_TROBAT = 2;
    MostraMissatgeError(FormataStb(msg::Executable_s_no_valid, linia.c_str()) + "\n" +
                        FormataStb(msg::No_nova_sessio_Codi_error_u, CODI_NO_TROBAT));
    return 1;
}

// Each file is cut out of a copy of md, written to its own REL and only then removed from md; what
// remains is written last. If at most one file was left out of the request, the raster is split
// completely and the multiband REL disappears unless some file failed or the last part takes that
// same name.
int SeparaMultibandaEnUnibandes(Finestra finestra, MetaDadesCapa& md, const std::string& rel_multibanda,
                                const std::vector<size_t>& bandes, int versio, bool interactiu, const char* titol)
{
    const size_t n_bandes = ConjuntBandesDe(md).Bandes.size();
    if (n_bandes <= 1)
        return 0;
    // Both index checks come before the first question, so a bad list fails without asking the
    // user anything.
    if (bandes.size() > n_bandes)
        return 1;
    for (size_t b : bandes)
        if (b >= n_bandes)
            return 1;
    if (interactiu && MostraMissatgeAmbTipus(finestra, stb(0, msg::DesarDiscMDdeMbandaINouFitxerCadaBanda), titol,
                                             MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, IDCANCEL) == IDCANCEL)
        return 0;
    if (versio == 0)
        versio = DonaVersioEnCrearREL();
    try {
        // The distinct files, by their first band, and those asked for.
        std::vector<std::string> fitxers;
        for (const DescriptorBanda& b : ConjuntBandesDe(md).Bandes)
            if (std::none_of(fitxers.begin(), fitxers.end(), [&](const std::string& f) { return MateixFitxer(f, b.NomFitxer); }))
                fitxers.push_back(b.NomFitxer);
        // Several bands of one file make a single request, since a file is separated with all its
        // bands.
        std::vector<std::string> demanats;
        for (size_t b : bandes) {
            const std::string& f = ConjuntBandesDe(md).Bandes[b].NomFitxer;
            if (std::none_of(demanats.begin(), demanats.end(), [&](const std::string& d) { return MateixFitxer(d, f); }))
                demanats.push_back(f);
        }
        // With files a, b, c, asking for a and b gives 2 + 1 >= 3: only c would remain, itself a
        // single-file raster, so the split is complete. Asking for a alone gives 2 < 3, and b and
        // c stay together.
        const bool completa = demanats.size() + 1 >= fitxers.size();
        std::vector<std::string> a_separar;
        std::optional<std::string> ultima_part;
        if (completa) {
            if (interactiu)
                MostraMissatgeInformacioAmbTitol(
                    FormataStb(msg::SeparaMBandaGenerant_d_Unibandes, static_cast<int>(fitxers.size())), titol);
            // The last part is the file that was not asked for. If all were asked for, it is the
            // first file.
            ultima_part = fitxers[0];
            for (const std::string& f : fitxers)
                if (std::none_of(demanats.begin(), demanats.end(), [&](const std::string& d) { return MateixFitxer(d, f); })) {
                    ultima_part = f;
                    break;
                }
            a_separar = fitxers;
        } else
            a_separar = demanats;

        // The raster separated completely ends in the REL of its last part:
        // a file with no REL name stops it before anything is written, and
        // an existing REL other than the multiband's is overwritten only as
        // a new band's would be.
        std::optional<std::string> rel_final;
        if (completa) {
            rel_final = NomRELBanda(*ultima_part);
            if (!rel_final) {
                MostraMissatgeErrorAmbTitol(
                    FormataStb(msg::Banda_s_no_pogut_emancipar_mbanda, ultima_part->c_str()), titol);
                return 1;
            }
            // Reusing the multiband's own REL needs no question, as that raster is being replaced
            // anyway. Refusing to overwrite another REL ends with 0, before any part has been
            // written.
            if (!IgualsSenseMajuscules(*rel_final, rel_multibanda) && !MateixFitxer(*rel_final, rel_multibanda) &&
                Existeix(*rel_final) && !DemanaSobreescriureFitxer(*rel_final, 0))
                return 0;
        }

        // Given back to the caller if the final write fails, bands already separated included.
        const MetaDadesCapa inicial = md;
        std::optional<MetaDadesCapa> part_guardada;
        // A file that could not be separated keeps its bands in the
        // multiband REL, which then stays.
        bool alguna_fallida = false;
        // Testing before decreasing lets an unsigned counter run down to 0 without wrapping, and
        // an empty list never enters the body.
        for (size_t k = a_separar.size(); k-- > 0;) {
            const std::string fitxer = a_separar[k];
            // Looked up again on each turn, because the files already separated have left md and
            // moved the positions of the bands after them.
            const std::optional<size_t> i = PrimeraBandaDeFitxer(ConjuntBandesDe(md), fitxer);
            if (!i)
                continue;
            const MetaDadesCapa restauracio = md;
            // The trimming is done on a copy, so md keeps the file's bands until their new REL has
            // been written.
            MetaDadesCapa treball = md;
            if (EliminaBandesDAltresFitxers(treball, std::nullopt, *i) != 0) {
                MostraMissatgeErrorAmbTitol(FormataStb(msg::Banda_s_no_pogut_emancipar_mbanda, fitxer.c_str()), titol);
                md = restauracio;
                alguna_fallida = true;
                continue;
            }
            if (ultima_part && MateixFitxer(*ultima_part, fitxer)) {
                // Its bands stay in the raster too, which is kept when a
                // file could not be separated.
                part_guardada = std::move(treball);
            } else {
                std::string rel_nou;
                bool escrit = false;
                // REL1 is accepted here, unlike when building, because each part has a single
                // file. The write is given the band file's name, and rel_nou is filled only for
                // opening the session afterwards.
                if (versio == VERSIO_CREAR_REL1) {
                    escrit = EscriuMetaDades(fitxer, treball, nullptr, nullptr, 0x408) == 0;
                    rel_nou = DonaNomRELFitxerBanda(fitxer);
                } else if (const std::optional<std::string> nom =
                               NomRELBanda(ConjuntBandesDe(treball).Bandes[0].NomFitxer)) {
                    rel_nou = *nom;
                    // The part must not overwrite the multiband's REL, which may still describe
                    // other files. With a window the user is asked for another name; without one
                    // DonaNomRELUnic makes it.
                    if (IgualsSenseMajuscules(rel_nou, rel_multibanda) || MateixFitxer(rel_nou, rel_multibanda)) {
                        if (finestra) {
                            const int r = MostraMissatgeAmbTipus(
                                finestra,
                                FormataStb(msg::NomNouFitxerREL_s_correspon_s, DonaNomSenseAdreca(fitxer).c_str(),
                                           DonaNomSenseAdreca(rel_multibanda).c_str()),
                                titol, MB_OKCANCEL | MB_ICONWARNING, IDOK);
                            rel_nou = r == IDCANCEL ? std::string() : DemanaFitxerREL(finestra, 2, &rel_nou);
                            // Cancelling the warning leaves the name empty. The file then keeps
                            // its bands in md, which has not been changed yet, and the multiband
                            // REL stays.
                            if (rel_nou.empty()) {
                                MostraMissatgeInformacioAmbTitol(
                                    FormataStb(msg::Banda_s_no_pogut_emancipar_mbanda, fitxer.c_str()), titol);
                                alguna_fallida = true;
                                continue;
                            }
                        } else
                            DonaNomRELUnic(rel_nou);
                    }
                    // Noted before the write, since afterwards the file would exist in either case
                    // and a REL made here could not be told from an older one.
                    const bool existia = Existeix(rel_nou);
                    if (existia && !DemanaSobreescriureFitxer(rel_nou, 0))
                        return 0;
                    escrit = EscriuMetaDades(rel_nou, treball, nullptr, nullptr, 0x404) == 0;
                    if (escrit && versio == VERSIO_CREAR_REL4_DOC && EscriuMetaDades(rel_nou, treball, nullptr, nullptr, 0x488) != 0) {
                        // Only a REL this call made goes.
                        if (!existia)
                            EsborraFitxer(rel_nou);
                        escrit = false;
                    }
                }
                if (!escrit) {
                    MostraMissatgeErrorAmbTitol(FormataStb(msg::Banda_s_no_pogut_emancipar_mbanda, fitxer.c_str()),
                                                titol);
                    md = restauracio;
                    alguna_fallida = true;
                    continue;
                }
                if (interactiu &&
                    MostraMissatgeAmbTipus(finestra, FormataStb(msg::ObrirMDCapa_s_EmancipadaNovaSessio, fitxer.c_str()),
                                           titol, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO) == IDYES)
                    ObreSessioGestorMetaDades(rel_nou);
                // Done after the REL is written. md has not changed since the lookup, so the index
                // still points to this file.
                EliminaBandesDelFitxerDeBanda(md, *i);
            }
        }
        // A partial split or a failed file leaves bands that have no other REL, so the multiband
        // REL is kept for them.
        const bool mante = !completa || alguna_fallida;
        // With a, b, c all asked for, c and b are written in the loop and a is set aside; md
        // becomes a alone and goes to aI.rel. If b had failed, md would keep a and b and go to the
        // multiband REL.
        if (part_guardada && !mante)
            md = std::move(*part_guardada);
        if (ConjuntBandesDe(md).Bandes.empty())
            return 0;

        // rel_final is set whenever the split is complete, and mante is false only then, so it is
        // never read empty.
        const std::string rel = mante ? rel_multibanda : *rel_final;
        const bool existia = Existeix(rel);
        const unsigned flags_1 = 0x488;
        if (versio == VERSIO_CREAR_REL1 ? EscriuMetaDades(rel, md, nullptr, nullptr, flags_1) != 0 : EscriuMetaDades(rel, md, nullptr, nullptr, 0x484) != 0) {
            // Removes what a failed write may have left, but only if the REL was not there before
            // this call.
            if (versio != VERSIO_CREAR_REL1 && !existia)
                EsborraFitxer(rel);
            md = inicial;
            return 1;
        }
        if (versio == VERSIO_CREAR_REL4_DOC && EscriuMetaDades(rel, md, nullptr, nullptr, flags_1) != 0)
            return 1;
        // The multiband REL goes only when each part has its own REL and the last one was written
        // to another file; if both names are the same file, the REL just written must stay.
        if (!mante && !IgualsSenseMajuscules(rel, rel_multibanda) && !MateixFitxer(rel, rel_multibanda)) {
            EscriuCadenaINI(nullptr, nullptr, nullptr, rel_multibanda);
            TreuFitxerDeCauINI(rel_multibanda);
            EsborraFitxer(rel_multibanda);
        }
        ActualitzaValorsComunsBandes(md);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeErrorAmbTitol(stb(0, msg::Memoria_insuficient), titol);
        return 1;
    }
}

int EmancipaBandesMultibanda(const std::string& rel_multibanda, const std::optional<std::vector<std::string>>& fitxers)
{
    // An empty list asks for nothing, whereas no list at all asks for all the files.
    if (fitxers && fitxers->empty())
        return 0;
    std::unique_ptr<MetaDadesCapa> md;
    if (LlegeixMetaDades(rel_multibanda, md, nullptr, 0) & MD_NO_LLEGIDA || !md) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, rel_multibanda.c_str()));
        return 1;
    }
    const auto& v = ConjuntBandesDe(*md).Bandes;
    std::vector<size_t> bandes;
    // One index per distinct file, that of its first band: bands in a, a, b give 0 and 2.
    if (!fitxers) {
        for (size_t i = 0; i < v.size(); ++i) {
            bool nou = true;
            for (size_t j = 0; j < i && nou; ++j)
                nou = !MateixFitxer(v[i].NomFitxer, v[j].NomFitxer);
            if (nou)
                bandes.push_back(i);
        }
    } else {
        for (const std::string& f : *fitxers) {
            // The channels of a JPEG share its name, so only channel 0 is accepted to stand for
            // the file.
            const bool jpg = IgualsSenseMajusculesASCII(DonaExtensio(f), "jpg");
            std::optional<size_t> trobada;
            for (size_t i = 0; i < v.size() && !trobada; ++i)
                if (MateixFitxer(v[i].NomFitxer, f) && (!jpg || v[i].Canal == 0))
                    trobada = i;
            // A file the REL does not describe is reported and the others go on; if none is found
            // the result is 0.
            if (trobada)
                bandes.push_back(*trobada);
            else
                MostraMissatgeInformacio(
                    FormataStb(msg::Banda_s_no_descrit_a_metadades_s, f.c_str(), rel_multibanda.c_str()));
        }
    }
    if (bandes.empty())
        return 0;
    // The null window makes a clash with the multiband's REL end in an automatic name instead of a
    // dialog, and interactiu as false leaves out the opening question and the offer to open each
    // new REL.
    return SeparaMultibandaEnUnibandes(nullptr, *md, rel_multibanda, bandes, DonaVersioEnCrearREL(), false, nullptr);
}
