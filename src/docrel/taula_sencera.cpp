/*
 * Loads a whole DBF table in stages (path, header, records) and then answers lookups from memory.
 * CarregaTaulaDBFSencera stores the result of each stage in the caller's struct, so a later call
 * resumes where an earlier one stopped. The lookups build on one another: a cell is cut from its
 * record, and the record is checked against the number of loaded records. An unloaded table
 * therefore looks like an empty one, with no error raised.
 */
#include "docrel/taula_sencera.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"

namespace {

void Avisa(unsigned numero, const std::string& nom) { MostraMissatgeError(FormataStb(numero, nom.c_str())); }

}  // namespace

int CarregaTaulaDBFSencera(TaulaDBFSencera& taula, const std::string& nom, unsigned flags)
{
    const bool missatges = (flags & TAULA_SENCERA_MISSATGES) != 0;
    try {
        if (!taula.NomFitxer) {
            std::string cami = (flags & TAULA_SENCERA_AUXILIAR) ? TrobaFitxerAuxiliar(nom, DirectoriPrograma) : nom;
            if (cami.empty()) {
                if (missatges)
                    Avisa(msg::No_puc_obrir_s, nom);
                return 1;
            }
            taula.NomFitxer = std::move(cami);
        }
        const std::string cami = *taula.NomFitxer;
        // Mode 4 asks for read permission. When it fails, mode 0 asks whether the file exists at
        // all, which chooses between the two messages. The path is forgotten, so the next call
        // searches again.
        if (ComprovaAccesFitxer(cami, 4) != 0) {
            if (missatges)
                Avisa(ComprovaAccesFitxer(cami, 0) != 0 ? msg::No_puc_obrir_s : msg::Error_llegint_s_fitxer_corrupte,
                      cami);
            taula.NomFitxer.reset();
            return 1;
        }
        if (DonaExtensio(cami) != "dbf")
            return 0;
        if (!taula.Taula) {
            taula.Taula = LlegeixCapcaDBF(cami, 0);
            if (!taula.Taula) {
                taula.NomFitxer.reset();
                return 1;
            }
        }
        if (taula.Registres)
            return 0;
        DescriptorTaulaDBF& t = *taula.Taula;
        // Widened before multiplying, so the product is computed in 64 bits.
        const uint64_t mida = static_cast<uint64_t>(t.nRegistres) * t.BytesPerRegistre;
        // A header that claims more records than the file holds is a short
        // read: found before the block is allocated.
        const int64_t mida_fitxer = DonaMidaFitxer(cami);
        // The order matters: a negative size must go before the cast makes it huge, and a file
        // shorter than the header before the subtraction wraps. With an offset of 322 and 100
        // records of 50 bytes, 5322 bytes are needed; extra bytes at the end are accepted.
        if (mida_fitxer < 0 || static_cast<uint64_t>(mida_fitxer) < t.OffsetPrimerRegistre ||
            static_cast<uint64_t>(mida_fitxer) - t.OffsetPrimerRegistre < mida) {
            Avisa(msg::Error_llegint_s_fitxer_corrupte, cami);
            return 1;
        }
        std::vector<char> bloc;
        try {
            bloc.resize(static_cast<size_t>(mida));
        } catch (const std::bad_alloc&) {
            if (missatges)
                MostraMissatgeSenseMemoria();
            return 1;
        }
        if (ObreFitxerDBF(t, -1) != 0 || !t.pfitxer) {
            if (missatges)
                Avisa(msg::No_puc_obrir_s, cami);
            return 1;
        }
        const bool llegit = std::fseek(t.pfitxer, t.OffsetPrimerRegistre, SEEK_SET) == 0 &&
                            (bloc.empty() || std::fread(bloc.data(), 1, bloc.size(), t.pfitxer) == bloc.size());
        // Closed before the result is examined, so a failed read does not leave the file open.
        Tanca_Una_BaseDeDades(t, -1);
        if (!llegit) {
            Avisa(msg::Error_llegint_s_fitxer_corrupte, cami);
            return 1;
        }
        // Stored only after a complete read. A table with no records gets an empty but present
        // block, which still counts as loaded.
        taula.Registres = std::move(bloc);
        return 0;
    } catch (const std::bad_alloc&) {
        if (missatges)
            MostraMissatgeSenseMemoria();
        return 1;
    }
}

void AlliberaTaulaDBFSencera(TaulaDBFSencera& taula)
{
    taula.NomFitxer.reset();
    if (taula.Taula)
        AlliberaTaulaDBF(taula.Taula);
    taula.Taula.reset();
    taula.Registres.reset();
}

size_t DonaNombreRegistresTaulaDBFSencera(const TaulaDBFSencera& taula)
{
    return taula.Registres && taula.Taula ? taula.Taula->nRegistres : 0;
}

// The view points into Registres and dies with it. With records of 50 bytes, record 2 covers bytes
// 100 to 149.
std::string_view DonaRegistreTaulaDBFSencera(const TaulaDBFSencera& taula, size_t i)
{
    if (i >= DonaNombreRegistresTaulaDBFSencera(taula))
        return {};
    const size_t llargada = taula.Taula->BytesPerRegistre;
    return std::string_view(taula.Registres->data() + i * llargada, llargada);
}

std::string DonaCellaTaulaDBFSencera(const TaulaDBFSencera& taula, size_t i, size_t i_camp)
{
    const std::string_view registre = DonaRegistreTaulaDBFSencera(taula, i);
    if (registre.empty() || i_camp >= taula.Taula->Camp.size())
        return {};
    const DescriptorCampDBF& camp = taula.Taula->Camp[i_camp];
    // substr throws when the start lies beyond the end; a field that merely runs past the record
    // is clipped.
    if (camp.BytesAcumulats >= registre.size())
        return {};
    std::string cella(registre.substr(camp.BytesAcumulats, camp.BytesPerCamp));
    return TreuBlancsFinals(cella);
}
