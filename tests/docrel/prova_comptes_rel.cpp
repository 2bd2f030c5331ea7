// Counts read from a REL (nOrganismes, n_onlineResource, n_keywords) drive
// their readers only over the numbered sections and keys the file holds: a
// gap is skipped, a long run of missing numbers ends the list, and a huge
// count in a small file costs what the file holds.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docrel/idiomes_md.h"
#include "docrel/llinatge.h"
#include "docrel/organisme.h"
#include "docrel/paraules_clau.h"
#include "docrel/segon_nivell.h"
#include "prova_metadades_comu.h"

namespace {

// What fes gives, computed in a child process that is killed when it runs
// past the limit (such a count once kept a reader busy for most of an hour);
// none then, or when the child fails.
std::optional<std::string> EnUnFillAmbLimit(const std::function<std::string()>& fes, std::chrono::seconds limit)
{
    // The child has its own copy of memory, so its answer can only come back through this pipe.
    int tub[2];
    if (pipe(tub) != 0)
        return std::nullopt;
    // Output still buffered here would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t fill = fork();
    if (fill == 0) {
        close(tub[0]);
        const std::string text = fes();
        const bool escrit = write(tub[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // _exit leaves at once, so the child neither goes on to run the remaining tests nor
        // flushes the buffers it inherited. A short write counts as failure.
        _exit(escrit ? 0 : 1);
    }
    // The parent must drop its own write end: while it stays open, read would never report end of
    // file, even after the child has gone.
    close(tub[1]);
    if (fill < 0) {
        close(tub[0]);
        return std::nullopt;
    }
    std::string text;
    // The deadline is fixed once, and each round waits only for what is left of it, so an answer
    // arriving in pieces cannot stretch the limit.
    const auto final = std::chrono::steady_clock::now() + limit;
    bool acabat = false;
    while (!acabat) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(final - std::chrono::steady_clock::now());
        pollfd p{tub[0], POLLIN, 0};
        // The remaining time is tested first because a negative timeout would make poll wait
        // without limit. A timeout or a poll error leaves acabat false.
        if (resta.count() <= 0 || poll(&p, 1, static_cast<int>(resta.count())) <= 0)
            break;
        char bloc[4096];
        const ssize_t n = read(tub[0], bloc, sizeof bloc);
        if (n > 0)
            text.append(bloc, static_cast<size_t>(n));
        // Only end of file completes the answer; a block of text just means there may be more.
        acabat = n == 0;
    }
    close(tub[0]);
    // The kill must come before waitpid, which would otherwise block until the slow reader
    // finished by itself.
    if (!acabat)
        kill(fill, SIGKILL);
    int estat = 0;
    waitpid(fill, &estat, 0);
    // A child that crashes also closes the pipe, so end of file is not enough: the exit status
    // decides whether the text counts.
    if (!acabat || !WIFEXITED(estat) || WEXITSTATUS(estat) != 0)
        return std::nullopt;
    return text;
}

constexpr const char* VERSIO = "[VERSIO]\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n";

// Selects the reader that Llegeix runs, and so which list of the record the names are taken from.
enum class Lector { Visio, MetaDades, Llinatge, Recursos, ParaulesClau };

struct CasCompte {
    const char* nom;
    Lector lector;
    std::string fitxer;  // contents of c:\md\c.rel after the version section
    std::string llegit;  // names read, in order, joined by ','
};

// {"A", "C"} gives "A,C", and an empty list gives an empty text, which is what the cases with
// nothing to read expect.
std::string Uneix(const std::vector<std::string>& noms)
{
    std::string text;
    for (const std::string& n : noms)
        text += (text.empty() ? "" : ",") + n;
    return text;
}

// The closing line break is added here, so claus needs "\r\n" only between its keys.
std::string Seccio(const std::string& nom, const std::string& claus) { return "[" + nom + "]\r\n" + claus + "\r\n"; }

class ProvaComptes : public ProvaMetadades {
protected:
    // What the reader read, and its result.
    std::pair<std::string, int> Llegeix(Lector lector)
    {
        const std::string rel = Nom("c.rel");
        std::vector<std::string> noms;
        int r = 0;
        switch (lector) {
        case Lector::Visio: {
            std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
            r = LlegeixMetaDadesNivell2(rel, *md, 0);
            for (const DadesOrganisme& o : md->VisioGeneral.Organismes)
                noms.push_back(o.OrganisationName);
            break;
        }
        case Lector::MetaDades: {
            InfoMetaDades info;
            InicialitzaInfoMetaDades(info);
            r = LlegeixInfoMetaDades(rel, info, 0);
            for (const DadesOrganisme& o : info.Organismes)
                noms.push_back(o.OrganisationName);
            break;
        }
        case Lector::Llinatge: {
            Llinatge l;
            IdiomesMetaDades idiomes{};
            // Only the first language gets a code; the braces above leave the others empty.
            idiomes[0].codi = "eng";
            // No result is taken from this reader, so r stays 0 and the case checks only the
            // names.
            LlegeixLlinatge(l, rel, idiomes, 0);
            for (const ProcesLlinatge& p : l.Process)
                for (const DadesOrganisme& o : p.Organisme)
                    noms.push_back(o.OrganisationName);
            break;
        }
        case Lector::Recursos: {
            DadesOrganisme o;
            // The section name is the root of the numbered ones: resource 2 is read from
            // ORGANISME:ONLINE_RESOURCE_2.
            r = LlegeixOrganisme(o, "ORGANISME", rel, INDEX_ROL_DESCONEGUT);
            for (const RecursEnLinia& recurs : o.RecursosEnLinia)
                noms.push_back(recurs.linkage);
            break;
        }
        case Lector::ParaulesClau: {
            std::unique_ptr<MetaDadesCapa> md = CreaMetaDades();
            md->InfoMD.MDIdiom = {};
            // Two languages are declared because one case holds a keyword under KEYWORD_CAT12
            // only.
            md->InfoMD.MDIdiom[0] = {"eng", "English"};
            md->InfoMD.MDIdiom[1] = {"cat", "Catal\xE0"};
            r = LlegeixParaulesClau(rel, *md, 0);
            for (const ParaulaClau& p : md->Identificacio.keywords)
                noms.push_back(p.keyword[0] + p.keyword[1]);
            // Joining both languages shows a keyword's text whichever of the two holds it.
            break;
        }
        }
        return {Uneix(noms), r};
    }
};

}  // namespace

TEST_F(ProvaComptes, CountsReadOnlyWhatTheFileHolds)
{
    const std::string visio = "OVERVIEW:ORGANISME_", md = "METADADES:ORGANISME_",
                      pas = "QUALITY:LINEAGE:PROCESS1:ORGANISME_", recurs = "ORGANISME:ONLINE_RESOURCE_";
    // Section numbers are passed as text, so "4000000000" goes into the name as it is, without
    // having to fit an integer type.
    auto parts = [](const std::string& prefix, std::initializer_list<std::pair<const char*, const char*>> noms) {
        std::string text;
        for (const auto& [n, nom] : noms)
            text += Seccio(prefix + n, std::string("OrganisationName=") + nom);
        return text;
    };
    auto recursos = [&](std::initializer_list<std::pair<const char*, const char*>> adreces) {
        std::string text;
        for (const auto& [n, adreca] : adreces)
            text += Seccio(recurs + n, std::string("linkage=") + adreca);
        return text;
    };
    // 4000000000 fits in 32 bits only when unsigned, and 10^11 does not fit at all. In the run
    // case, sections 4 to 67 are missing, 64 in a row, which ends the list before X although 68 is
    // below the count of 200. In the keyword case, keyword_type9 without a keyword must add no
    // item: an empty one would show as "k3,,k12".
    const std::vector<CasCompte> casos = {
        {"parties: a gap is skipped", Lector::Visio,
         Seccio("OVERVIEW", "nOrganismes=3") + parts(visio, {{"1", "A"}, {"3", "C"}}), "A,C"},
        {"parties: a run of missing numbers ends the list", Lector::Visio,
         Seccio("OVERVIEW", "nOrganismes=200") + parts(visio, {{"1", "A"}, {"3", "C"}, {"68", "X"}}), "A,C"},
        {"parties: a count of 4000000000", Lector::Visio,
         Seccio("OVERVIEW", "nOrganismes=4000000000") + parts(visio, {{"2", "B"}, {"4000000000", "Z"}}), "B"},
        {"parties: a count of 4000000000 and no section", Lector::Visio, Seccio("OVERVIEW", "nOrganismes=4000000000"),
         ""},
        {"metadata parties: a gap is skipped", Lector::MetaDades,
         Seccio("METADADES", "nOrganismes=3") + parts(md, {{"1", "A"}, {"3", "C"}}), "A,C"},
        {"metadata parties: a count of 4000000000", Lector::MetaDades,
         Seccio("METADADES", "nOrganismes=4000000000") + parts(md, {{"2", "B"}, {"4000000000", "Z"}}), "B"},
        {"process parties: a gap is skipped", Lector::Llinatge,
         Seccio("QUALITY:LINEAGE:PROCESS1", "nOrganismes=3") + parts(pas, {{"1", "P1"}, {"3", "P3"}}), "P1,P3"},
        {"process parties: a count of 4000000000", Lector::Llinatge,
         Seccio("QUALITY:LINEAGE:PROCESS1", "nOrganismes=4000000000") + parts(pas, {{"1", "P1"}, {"4000000000", "PZ"}}),
         "P1"},
        {"online resources: a count of 10^11", Lector::Recursos,
         Seccio("ORGANISME", "n_onlineResource=100000000000") + recursos({{"2", "b"}, {"99999999999", "z"}}), "b"},
        {"keywords: a gap is skipped", Lector::ParaulesClau,
         Seccio("IDENTIFICATION", "n_keywords=5\r\nkeyword2=k2\r\nkeyword5=k5"), "k2,k5"},
        {"keywords: a count of 4000000000", Lector::ParaulesClau,
         Seccio("IDENTIFICATION", "n_keywords=4000000000\r\nkeyword3=k3\r\nkeyword_type9=1\r\nKEYWORD_CAT12=k12\r\n"
                                  "keyword4000000000=kz"),
         "k3,k12"},
        {"keywords: a count of 4000000000 and no keyword", Lector::ParaulesClau,
         Seccio("IDENTIFICATION", "n_keywords=4000000000"), ""},
    };
    for (const CasCompte& c : casos) {
        SCOPED_TRACE(c.nom);
        // The parent writes the file and only the child reads it, so whatever a reader allocates
        // or caches ends with that child, and the next case can reuse the name.
        Posa("c.rel", VERSIO + c.fitxer);
        const std::optional<std::string> llegit = EnUnFillAmbLimit(
            [&] {
                // Quadres is read inside the child too, since message boxes counted there would
                // not reach the parent's count. A good answer looks like "A,C|0|0": names, result,
                // boxes.
                const auto [noms, resultat] = Llegeix(c.lector);
                return noms + "|" + std::to_string(resultat) + "|" + std::to_string(Quadres());
            },
            std::chrono::seconds(20));
        // The replacement text equals no expected answer, so a timeout or a failed child fails the
        // case, even one that expects no names.
        EXPECT_EQ(llegit.value_or("(no answer: still reading after 20 s, or failed)"), c.llegit + "|0|0");
    }
}
