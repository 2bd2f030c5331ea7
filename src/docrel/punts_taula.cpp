/*
 * Fills a layer's metadata record from the REL file of a points layer that hangs from a table. The
 * entry point wraps LlegeixPunts, which checks the name and the record, settles the envelope,
 * resets and reads the creation date, opens the attribute table with its metadata and finally
 * appends the layer's own lineage steps. Results travel as OR-ed bits: envelope and table failures
 * stop the reading, while date and lineage failures are only added to the result.
 */
#include "docrel/punts_taula.h"

#include <cmath>
#include <new>

#include "base/cadenes.h"
#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/l_rel_vx.h"
#include "docrel/llinatge.h"
#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "docrel/segon_nivell.h"
#include "dbf/seccions_rel.h"
#include "general/cadenes.h"
#include "general/fitxers.h"
#include "general/ini_tipus.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "dbf/registres_topologia.h"
#include "docrel/ganxos_metadades.h"

namespace {

constexpr const char* SECCIO_EXTENT = "EXTENT";
constexpr uint8_t NIVELL_HERENCIA_FITXER_GEOMETRIA = 5;
constexpr uint8_t NIVELL_HERENCIA_PROCESSOS_PUNTS = 6;

// A minimum that is not finite or above 1e300 becomes +1e300, a maximum that
// is not finite or below -1e300 becomes -1e300.
void FitaMinimMaxim(double& minim, double& maxim)
{
    // The finite test is needed because NaN compares false with everything; minus infinity also
    // ends as +1e300 here.
    if (!std::isfinite(minim) || minim > REAL_NO_POSAT)
        minim = REAL_NO_POSAT;
    if (!std::isfinite(maxim) || maxim < -REAL_NO_POSAT)
        maxim = -REAL_NO_POSAT;
}

// One missing bound makes the whole envelope count as unset, so three good values in the REL still
// send the reader to the points file.
bool TotsPosats(const Envolupant& e)
{
    return EsRealPosat(e.MinX) && EsRealPosat(e.MaxX) && EsRealPosat(e.MinY) && EsRealPosat(e.MaxY);
}

// Step 4: the envelope, from the REL or else from the points file's header.
int32_t LlegeixEnvolupantPunts(const std::string& rel, MetaDadesCapa& md)
{
    Envolupant& env = md.Extensio.Env;
    // An envelope already complete in the record wins and keeps its inheritance level; the REL's
    // section is not even read.
    if (TotsPosats(env))
        return 0;
    Envolupant e;
    // The defaults are opposite extremes, so a pair absent from the REL stays an empty interval,
    // minimum 1e300 and maximum -1e300.
    e.MinX = LlegeixRealINI(rel, SECCIO_EXTENT, "MinX", REAL_NO_POSAT, 15);
    e.MaxX = LlegeixRealINI(rel, SECCIO_EXTENT, "MaxX", -REAL_NO_POSAT, 15);
    e.MinY = LlegeixRealINI(rel, SECCIO_EXTENT, "MinY", REAL_NO_POSAT, 15);
    e.MaxY = LlegeixRealINI(rel, SECCIO_EXTENT, "MaxY", -REAL_NO_POSAT, 15);
    int32_t bits = 0;
    if (TotsPosats(e)) {
        // Equal bounds pass; MinX 500 with MaxX 400 is reported and gives MD_INCOMPLETA. The Y
        // axis is still checked afterwards, so both messages can appear.
        if (e.MaxX < e.MinX) {
            FitaMinimMaxim(e.MinX, e.MaxX);
            if (EsRealPosat(e.MinX) && EsRealPosat(e.MaxX)) {
                MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Maxim_X_menor_igual_minim_X).c_str(), rel.c_str()));
                bits |= MD_INCOMPLETA;
            }
        }
        if (e.MaxY < e.MinY) {
            FitaMinimMaxim(e.MinY, e.MaxY);
            if (EsRealPosat(e.MinY) && EsRealPosat(e.MaxY)) {
                MostraMissatgeError(FormataCadena("%s (%s)", stb(0, msg::Maxim_Y_menor_minim_Y).c_str(), rel.c_str()));
                bits |= MD_INCOMPLETA;
            }
        }
        // Inverted bounds are stored too; it is the returned bits that make LlegeixPunts stop.
        env = e;
        md.Extensio.NivellHerenciaEnv = 0;
        return bits;
    }
    // The points file: the REL's name less its suffix letter, with ".pnt".
    const std::optional<std::string> extensio = DonaExtensioDeNomREL(rel, 0);
    std::string base = TreuExtensio(rel);
    if (extensio && !base.empty()) {
        // For "pousT.rel" the base "pousT" becomes "pous", and the file tried is "pous.pnt".
        base.pop_back();
        const std::string pnt = base + *extensio;
        // Read into a local, so a failed header read leaves the record's envelope untouched.
        Envolupant capcalera;
        if (ComprovaAccesFitxer(pnt, 4) == 0 && GanxosMetadades.LlegeixEnvolupantFitxerVector(pnt, capcalera) == 0) {
            FitaMinimMaxim(capcalera.MinX, capcalera.MaxX);
            FitaMinimMaxim(capcalera.MinY, capcalera.MaxY);
            env = capcalera;
            md.Extensio.NivellHerenciaEnv = NIVELL_HERENCIA_FITXER_GEOMETRIA;
            return 0;
        }
    }
    // With neither source complete, whatever the REL gave is kept and 0 is returned: a missing
    // envelope is not an error.
    env = e;
    md.Extensio.NivellHerenciaEnv = 0;
    return 0;
}

}  // namespace

namespace {

int32_t LlegeixPunts(const std::string& rel, MetaDadesCapa* md, unsigned opcions)
{
    // 1-3.
    if (md)
        md->hierarchyLevelName = NOM_NIVELL_CAPA_FULL;
    if (rel.size() > 5 && !IgualsSenseMajuscules(rel.substr(rel.size() - 5), "T.rel"))
        return MD_INCOMPLETA;
    // Tested after the name, so a null record with a wrong suffix yields MD_INCOMPLETA instead.
    if (!md)
        return MD_SENSE_REGISTRE;
    md->VisioGeneral.objects = 'T';
    md->AspectesTecnics.TipusFitxer = 1;

    // 4-5.
    int32_t bits = LlegeixEnvolupantPunts(rel, *md);
    if (bits != 0)
        return bits;

    // 6. The dates are made when the layer is opened, never inherited.
    IntervalDataHora& data = md->VisioGeneral.CreationDate;
    if (data.Inici.AnyData != 0 || data.Final.AnyData != 0)
        MostraMissatgeInformacio(FormataCadena("%s %s", stb(0, msg::REL_punts_de_taula_sense_dates).c_str(),
                                               stb(1, msg::Ignorat).c_str()));
    InicialitzaIntervalDates(data);
    if (LlegeixDataCreacio(rel, *md) != 0)
        bits |= MD_PART_OPCIONAL;

    // 7.
    if (static_cast<int16_t>(ObreBD4AmbMetadades(rel, md->TaulaAtributs, md->SRHoritzontal.unitats,
                                                 (opcions & LLEGEIX_MD_SUFIX_PRIMER_IDIOMA) ? 16 : 0, md)) < 0)
        return bits | MD_INCOMPLETA | MD_TAULA_NO_LLEGIDA;

    // 8. The layer's own steps follow the delegated REL's.
    try {
        // The steps are read into a separate lineage so that the inheritance level is set on them
        // alone, before they join those already in the record.
        Llinatge propis;
        LlegeixProcessosLlinatge(propis, SECCIO_LLINATGE, rel);
        PosaNivellHerenciaProcessos(propis, NIVELL_HERENCIA_PROCESSOS_PUNTS);
        if (AfegeixProcessosLlinatge(propis, md->llinatge) != 0)
            bits |= MD_ERROR_INTERN;
        AlliberaProcessosLlinatge(propis);
    } catch (const std::bad_alloc&) {
        // Caught here rather than in the caller so that the bits gathered so far survive; the
        // outer handler returns MD_ERROR_INTERN alone.
        MostraMissatgeSenseMemoria();
        bits |= MD_ERROR_INTERN;
    }
    return bits;
}

}  // namespace

int32_t LlegeixMetaDadesPuntsDeTaula(const std::string& rel, MetaDadesCapa* md, unsigned opcions)
{
    try {
        return LlegeixPunts(rel, md, opcions);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return MD_ERROR_INTERN;
    }
}
