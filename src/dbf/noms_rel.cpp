/*
 * Ties a data file to its REL: a fixed table turns the file's extension into the REL ending, a DBF
 * table is wrapped in a handle that owns it, and the REL describing that table is written out. The
 * writer builds the full text in memory in one pass over the fields, drops the file from the INI
 * cache and then replaces it on disk. The version for new layers is global state in NomsREL, which
 * ReiniciaNomsREL returns to its defaults.
 */
#include "dbf/noms_rel.h"

#include <array>
#include <new>
#include <utility>

#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/missatges_cataleg.h"
#include "general/text.h"
#include "plataforma/fitxers.h"

ConfiguracioNomsREL NomsREL;

void ReiniciaNomsREL() { NomsREL = ConfiguracioNomsREL{}; }

uint32_t DonaVersioEnCrearREL() { return NomsREL.VersioEnCrear; }

std::string DonaSufixRELDExtensio(std::string_view extensio)
{
    // ".IMG" and "img" end up the same: the full stop goes here and the capitals just below.
    if (!extensio.empty() && extensio.front() == '.')
        extensio.remove_prefix(1);
    std::string e(extensio);
    ConversorsMajuscules.MinusculesCadena(e);
    static constexpr std::array<std::pair<const char*, const char*>, 13> Sufixos{{
        {"img", "I.rel"}, {"gif", "I.rel"}, {"jpg", "J.rel"}, {"png", "G.rel"}, {"jp2", "2.rel"},
        {"j2c", "C.rel"}, {"sid", "S.rel"}, {"bmp", "B.rel"}, {"vec", "V.rel"}, {"pnt", "T.rel"},
        {"nod", "N.rel"}, {"arc", "A.rel"}, {"pol", "P.rel"},
    }};
    // The text left must equal a table entry whole, so "jpeg" does not match "jpg" and gives the
    // empty ending.
    for (const auto& [ext, sufix] : Sufixos)
        if (e == ext)
            return sufix;
    return "";
}

std::string DonaNomRELDeFitxer(const std::string& nom, std::string* sufix, bool informa)
{
    const std::string s = DonaSufixRELDExtensio(DonaExtensio(nom));
    // Set before the test below, so the caller also receives the empty ending when there is no REL
    // name.
    if (sufix)
        *sufix = s;
    if (s.empty()) {
        if (informa)
            MostraMissatgeError(FormataStb(msg::Cap_REL_associat_extensio_s, nom.c_str()));
        return "";
    }
    // The ending carries its own letter and full stop: "riu.img" gives "riuI.rel", which keeps it
    // apart from "riuV.rel" of "riu.vec".
    return TreuExtensio(nom) + s;
}

// Ownership of the table passes in with the call: when memory runs out the table is freed with the
// argument and the caller no longer has it.
std::unique_ptr<BD4> CreaBD4DeTaulaDBFIREL1(std::unique_ptr<DescriptorTaulaDBF> taula, const std::string& rel_vell)
{
    try {
        auto bd = std::make_unique<BD4>();
        IniciaBD4(*bd, BD4_DBF, std::move(taula), RELACIO_1_1_DICC);
        // An empty name leaves NomREL as IniciaBD4 set it.
        if (!rel_vell.empty())
            bd->NomREL = rel_vell;
        return bd;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return nullptr;
    }
}

namespace {

const char* NomTractament(uint8_t t)
{
    switch (t) {
    case TRACTAMENT_CATEGORIC: return "Categoric";
    case TRACTAMENT_ORDINAL: return "Ordinal";
    case TRACTAMENT_QUANTITATIU_CONTINU: return "QuantitatiuContinu";
    // Null makes the writer leave the treatment key out of the field's section.
    default: return nullptr;
    }
}

void Clau(std::string& t, const std::string& clau, const std::string& valor) { t += clau + "=" + valor + "\r\n"; }

}  // namespace

int EscriuRELDeBD4(const std::string& rel, const BD4& bd, unsigned flags)
{
    (void)flags;
    const DescriptorTaulaDBF* taula = bd.tipus == BD4_DBF ? bd.taula_dbf.get() : nullptr;
    if (!taula) {
        MostraErrorIntern(__LINE__, "topdbf");
        return -1;
    }
    std::string t;
    try {
        t += "[" + std::string(SECCIO_VERSIO_REL) + "]\r\n";
        Clau(t, CLAU_VERS_REL, std::to_string(VERSIO_REL_ESCRITA));
        Clau(t, CLAU_SUBVERS_REL, std::to_string(SUBVERSIO_REL_ESCRITA));
        t += "\r\n[" + std::string(SECCIO_TAULA_PRINCIPAL) + "]\r\n";
        Clau(t, CLAU_VIA, VIA_DBF_DIRECTE);
        std::string fitxer = taula->NomFitxer;
        // A table in the REL's own folder is named without its path, so both files can be moved
        // together; elsewhere the name is written as the table holds it.
        if (EsElMateixFitxer(DonaAdreca(fitxer), DonaAdreca(rel)) == 1)
            fitxer = DonaNomSenseAdreca(fitxer);
        Clau(t, CLAU_NOM_FITXER, fitxer);
        // An index past the last field means there is no graphic identifier, and the key is left
        // out.
        if (taula->CampIdGrafic < taula->Camp.size())
            Clau(t, CLAU_ID_GRAFIC, taula->Camp[taula->CampIdGrafic].NomCamp);
        Clau(t, CLAU_TIPUS_RELACIO, DonaTextTipusRelacio(bd.TipusRelacio));
        // Gathered during the loop over the fields but appended after it, because these keys share
        // one section and each field opens its own.
        std::string geotopo;
        for (const DescriptorCampDBF& c : taula->Camp) {
            t += "\r\n[" + std::string(SECCIO_TAULA_PRINCIPAL) + ":" + c.NomCamp + "]\r\n";
            Clau(t, CLAU_DESCRIPTOR, c.DescripcioCamp[0]);
            Clau(t, CLAU_VISIBLE, std::to_string(c.ModeCamp == MODE_CAMP_OCULT ? 0 : 1));
            if (const char* nom = NomTractament(c.TractamentVariable))
                Clau(t, CLAU_TRACTAMENT_VARIABLE, nom);
            if (!c.unitats.empty()) {
                Clau(t, CLAU_UNITATS, c.unitats);
                Clau(t, CLAU_MOSTRAR_UNITATS, std::to_string(c.MostrarUnitats));
            }
            if (const CampGeoTopo* g = DonaCampGeoTopo(c.TipusCampGeoTopo); g && g->clau)
                Clau(geotopo, g->clau, c.NomCamp);
        }
        if (!geotopo.empty())
            t += "\r\n[" + std::string(SECCIO_GEOMETRIA_I_TOPOLOGIA) + "]\r\n" + geotopo;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return -1;
    }
    // Whatever the cache held of the old file must not be written over the new.
    TreuFitxerDeCauINI(rel);
    if (ReemplacaFitxer(rel, t) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, rel.c_str()));
        return -1;
    }
    return 0;
}
