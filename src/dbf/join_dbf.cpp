#include "dbf/join_dbf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/cadenes.h"
#include "base/majuscules.h"
#include "dbf/e_rel_vx.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/tesaurus.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"

namespace {

constexpr const char* MODUL_TESAURUS = "tesaurus";
constexpr size_t MAX_CAMPS_DBF = 255;
constexpr double CLAU_NUMERICA_ILLEGIBLE = -1e300;

int Error(uint16_t missatge)
{
    MostraMissatgeError(stb(0, missatge));
    return 0;
}

bool EsTipusClau(char tipus) { return tipus == 'C' || tipus == 'D' || tipus == 'L' || tipus == 'N'; }

// A table's code page; a byte 0 without a .cpg takes that of new tables.
int JocCaracTaula(const DescriptorTaulaDBF& t) { return DonaJocCaracTaulaDBF(t, DonaJocCaracDBFPerDefecte()); }

size_t MidaBloc(const std::vector<ClauJoinDBF>& claus)
{
    size_t s = 0;
    for (const ClauJoinDBF& c : claus)
        s += c.tipus == 'N' ? sizeof(double) : c.amplada;
    return s;
}

struct TanquesTaules {
    TaulaDBF* a;
    TaulaDBF* b;
    ~TanquesTaules()
    {
        for (TaulaDBF* t : {a, b})
            if (t && *t)
                TancaTaulaIAllibera(*t, 0);
    }
};

void EsborraSiExisteix(const std::string& nom)
{
    if (!nom.empty() && ComprovaAccesFitxer(nom, 0) == 0)
        EsborraFitxer(nom);
}

}  // namespace

// --- Record maps ------------------------------------------------------------------

int IniciaMapaRegistres(MapaRegistres& mapa)
{
    try {
        mapa.entrades.resize(mapa.nombre);
        for (uint64_t k = 0; k < mapa.nombre; ++k)
            mapa.entrades[k] = static_cast<int64_t>(k);
        mapa.capacitat = mapa.nombre;
        return 1;
    } catch (const std::bad_alloc&) {
        mapa = MapaRegistres();
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

int AmpliaMapaRegistres(MapaRegistres& mapa, uint64_t extra)
{
    const uint64_t pas = mapa.capacitat < 100 ? 50 : mapa.capacitat < 1000 ? 500 : 5000;
    constexpr uint64_t MAXIM = 4294967294u;
    // In 64 bits: extra x capacity cannot wrap below the limit.
    uint64_t creixement = MAXIM;
    if (extra == 0 || mapa.capacitat <= (MAXIM - pas) / extra)
        creixement = std::min<uint64_t>(MAXIM, extra * mapa.capacitat + pas);
    try {
        mapa.entrades.reserve(mapa.capacitat + creixement);
        mapa.capacitat += creixement;
        return 1;
    } catch (const std::exception&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
}

void AlliberaMapaRegistres(MapaRegistres& mapa) { mapa = MapaRegistres(); }

// --- Key blocks --------------------------------------------------------------------

int ComparaClausJoin(const std::vector<ClauJoinDBF>& claus, const char* a, const char* b)
{
    for (const ClauJoinDBF& c : claus) {
        if (c.tipus == 'N') {
            double x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            if (x < y)
                return -1;
            if (x > y)
                return 1;
            a += sizeof x;
            b += sizeof y;
        } else {
            const int r = std::memcmp(a, b, c.amplada);
            if (r != 0)
                return r < 0 ? -1 : 1;
            a += c.amplada;
            b += c.amplada;
        }
    }
    return 0;
}

// --- The join -------------------------------------------------------------------------

namespace {

// The matches of a main record: nombre joined records from ordre[primer].
struct Parella {
    uint32_t primer = 0;
    uint32_t nombre = 0;
};

// The call and what its steps build, in the order they build it.
struct JoinFisic {
    const std::string& principal;
    const std::string& unida;
    const std::string& sortida;
    uint16_t n_claus;
    const std::vector<uint16_t>& claus_principal;
    const std::vector<uint16_t>& claus_unida;
    uint16_t inici;
    uint16_t nombre;
    const std::vector<CampJoinDBF>* camps;
    int mode;
    int conserva_sense_parella;
    int valida;
    MapaRegistres* mapa;
    std::string abs_p{}, abs_u{}, abs_s{};
    TaulaDBF tp{}, tu{};
    TanquesTaules tanca{&tp, &tu};  // both closed when the call ends
    size_t n_sortida = 0;
    DescriptorTaulaDBF nova{};  // the output
    std::vector<ClauJoinDBF> claus{};
    size_t s = 0;                     // bytes of a key block
    std::vector<char> registres_u{};  // the joined table, in the main table's code page
    std::vector<char> blocs{};        // its key blocks
    std::vector<uint32_t> ordre{};    // its records sorted by key (equal keys in file order)
    std::vector<Parella> parelles{};  // for each main record
    uint64_t total = 0;               // output records
    std::vector<int64_t> mapa_nou{};
};

// Three different files, and the list of fields.
int ComprovaPeticioJoin(JoinFisic& j)
{
    std::string sortida = j.sortida;
    if (DonaExtensio(sortida).empty())
        AfegeixExtensio(sortida, "dbf");
    j.abs_p = DonaCamiAbsolut(j.principal);
    j.abs_u = DonaCamiAbsolut(j.unida);
    j.abs_s = DonaCamiAbsolut(sortida);
    const std::pair<const std::string*, const std::string*> parelles[] = {
        {&j.abs_p, &j.abs_u}, {&j.abs_p, &j.abs_s}, {&j.abs_u, &j.abs_s}};
    for (const auto& [x, y] : parelles)
        if (*x == *y || EsElMateixFitxer(*x, *y) == 1) {
            MostraMissatgeError(FormataStb(msg::Taules_s_i_s_no_poden_ser_iguals, x->c_str(), y->c_str()));
            return 0;
        }
    if (!j.camps) {
        MostraMissatgeError(FormataCadena("%s (%s).", stb(0, msg::Punter_invalid).c_str(), "JoinFisicDBFIRP"));
        return 0;
    }
    return 1;
}

int ObreTaulesJoin(JoinFisic& j)
{
    j.tp = ObreTaulaDBF(j.abs_p);
    if (!j.tp)
        return 0;
    j.tu = ObreTaulaDBF(j.abs_u);
    return j.tu ? 1 : 0;
}

// Every index is checked on every call: a wrong one must never reach a
// record buffer. Validation adds the kinds, widths and records.
int ComprovaClausJoin(const JoinFisic& j)
{
    const DescriptorTaulaDBF& p = *j.tp;
    const DescriptorTaulaDBF& u = *j.tu;
    if (j.n_claus == 0 || j.claus_principal.size() < j.n_claus || j.claus_unida.size() < j.n_claus)
        return Error(msg::Camp_clau_erroni);
    for (uint16_t k = 0; k < j.n_claus; ++k)
        if (j.claus_principal[k] >= p.ncamps || j.claus_unida[k] >= u.ncamps)
            return Error(msg::Camp_clau_erroni);
    if (!j.valida)
        return 1;
    if (p.nRegistres == 0 || u.nRegistres == 0)
        return Error(msg::No_hi_ha_registres);
    for (uint16_t k = 0; k < j.n_claus; ++k) {
        const DescriptorCampDBF& a = p.Camp[j.claus_principal[k]];
        const DescriptorCampDBF& b = u.Camp[j.claus_unida[k]];
        for (const DescriptorCampDBF* c : {&a, &b})
            if (!EsTipusClau(c->TipusCamp)) {
                MostraMissatgeError(FormataStb(msg::Camp_c_no_suportat, c->TipusCamp));
                return 0;
            }
        if (a.TipusCamp != b.TipusCamp || a.BytesPerCamp != b.BytesPerCamp || a.DecimalsCamp != b.DecimalsCamp)
            return Error(msg::Camps_clau_join_diferents);
    }
    if (p.versio != u.versio)
        MostraMissatgeInformacio(stb(0, msg::Versions_dBase_diferents));
    return 1;
}

// The output fields: the first inici from the main table, the rest from the
// joined one, each to a place of the output.
int ComprovaCampsSortida(JoinFisic& j)
{
    j.n_sortida = static_cast<size_t>(j.inici) + j.nombre;
    if (j.n_sortida == 0)
        return Error(msg::Sense_camps_join);
    if (j.n_sortida > MAX_CAMPS_DBF)
        return Error(msg::Massa_camps_join);
    if (j.camps->size() < j.n_sortida)
        return Error(msg::Camp_join_erroni);
    for (size_t k = 0; k < j.n_sortida; ++k) {
        const CampJoinDBF& c = (*j.camps)[k];
        if (c.origen >= (k < j.inici ? j.tp->ncamps : j.tu->ncamps) || c.sortida >= j.n_sortida)
            return Error(msg::Camp_join_erroni);
    }
    return 1;
}

// Each output field described by its source; every place must be taken.
int PosaCampsSortida(JoinFisic& j)
{
    std::vector<bool> posat(j.n_sortida, false);
    for (size_t k = 0; k < j.n_sortida; ++k) {
        const CampJoinDBF& c = (*j.camps)[k];
        const DescriptorCampDBF& font = k < j.inici ? j.tp->Camp[c.origen] : j.tu->Camp[c.origen];
        DescriptorCampDBF& desti = j.nova.Camp[c.sortida];
        desti.NomCamp = font.NomCamp;
        desti.TipusCamp = font.TipusCamp;
        desti.BytesPerCamp = font.BytesPerCamp;
        desti.DecimalsCamp = font.DecimalsCamp;
        desti.DescripcioCamp = font.DescripcioCamp;
        posat[c.sortida] = true;
    }
    for (size_t k = 0; k < j.n_sortida; ++k)
        if (!posat[k]) {
            MostraMissatgeError(FormataStb(msg::No_puc_construir_capcalera_s, j.abs_s.c_str()));
            return 0;
        }
    return 1;
}

// The output keeps the main table's version, date and language byte. A
// main table whose code page a .cpg gives (byte 0) has it named in the byte
// (UTF-8 has none and keeps its .cpg): the output gets no .cpg of 1252 or
// 850, and its texts, converted into that code page, must read the same.
void PosaCapcaPrincipal(DescriptorTaulaDBF& nova, const DescriptorTaulaDBF& p)
{
    nova.versio = p.versio;
    nova.any = p.any;
    nova.mes = p.mes;
    nova.dia = p.dia;
    nova.JocCaracCpg = p.JocCaracCpg;
    nova.CodiJocCaracters = p.CodiJocCaracters;
    if (p.CodiJocCaracters == 0 && p.JocCaracCpg != 0 && p.JocCaracCpg != JOC_CARAC_UTF8)
        nova.CodiJocCaracters = DonaCodiDBFDeJocCarac(p.JocCaracCpg);
}

// The output descriptor: the main table's header, the output fields with
// unique names, and a record length that fits.
int ConstrueixDescriptorSortida(JoinFisic& j)
{
    DescriptorTaulaDBF& nova = j.nova;
    nova.NomFitxer = j.abs_s;
    try {
        nova.Camp.resize(j.n_sortida);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (!PosaCampsSortida(j))
        return 0;
    for (size_t k = j.inici; k < j.n_sortida; ++k)
        if (FesNomCampUnic(nova.Camp[(*j.camps)[k].sortida], nova) == 2)
            return 0;
    nova.ncamps = static_cast<uint16_t>(j.n_sortida);
    uint64_t llarg = 1;
    for (const DescriptorCampDBF& c : nova.Camp)
        llarg += c.BytesPerCamp;
    if (llarg > 0xFFFF) {
        MostraMissatgeError(FormataStb(msg::No_puc_construir_capcalera_s, j.abs_s.c_str()));
        return 0;
    }
    CalculaDesplacamentsCampsDBF(nova);
    PosaCapcaPrincipal(nova, *j.tp);
    return 1;
}

int ObreFitxersJoin(JoinFisic& j)
{
    j.tp->ModeLectura = "rb";
    j.tu->ModeLectura = "rb";
    if (ObreFitxerDBF(*j.tp, FILA_TAULA_PRINCIPAL) != 0 || ObreFitxerDBF(*j.tu, FILA_TAULA_PRINCIPAL) != 0)
        return 0;
    return 1;
}

// The key block of a joined record: reals as doubles (an unreadable one as
// CLAU_NUMERICA_ILLEGIBLE), texts as they are.
void PosaBlocClau(const JoinFisic& j, const char* reg, char* bloc)
{
    for (uint16_t k = 0; k < j.n_claus; ++k) {
        const DescriptorCampDBF& c = j.tu->Camp[j.claus_unida[k]];
        if (j.claus[k].tipus == 'N') {
            double x = CLAU_NUMERICA_ILLEGIBLE;
            if (!LlegeixNombreDBF(std::string_view(reg + c.BytesAcumulats, c.BytesPerCamp), x))
                x = CLAU_NUMERICA_ILLEGIBLE;
            std::memcpy(bloc, &x, sizeof x);
            bloc += sizeof x;
        } else {
            std::memcpy(bloc, reg + c.BytesAcumulats, c.BytesPerCamp);
            bloc += c.BytesPerCamp;
        }
    }
}

// The joined table's records, their texts converted, and their key blocks.
int LlegeixRegistresUnida(JoinFisic& j)
{
    const DescriptorTaulaDBF& u = *j.tu;
    const size_t Lu = u.BytesPerRegistre;
    const int cp_p = JocCaracTaula(*j.tp), cp_u = JocCaracTaula(u);
    LectorRegistresDBF lector(u.pfitxer, u.OffsetPrimerRegistre, Lu, u.nRegistres);
    std::string cella;
    for (uint32_t r = 0; r < u.nRegistres; ++r) {
        char* reg = j.registres_u.data() + static_cast<size_t>(r) * Lu;
        if (!lector.Llegeix(r, reg))
            return Error(msg::Error_escriptura_disc_xarxa);
        if (cp_p != cp_u)
            for (const DescriptorCampDBF& c : u.Camp)
                if (c.TipusCamp == 'C') {
                    cella.assign(reg + c.BytesAcumulats, c.BytesPerCamp);
                    ConverteixJocCaracDBFAPrograma(cella, cp_u, u.NomFitxer, u.SubstitucioInformada);
                    cella = AjustaCellaDBF(ConverteixProgramaAJocCaracDBF(cella, cp_p), c.BytesPerCamp, cp_p);
                    std::memcpy(reg + c.BytesAcumulats, cella.data(), c.BytesPerCamp);
                }
        PosaBlocClau(j, reg, j.blocs.data() + static_cast<size_t>(r) * j.s);
        j.ordre[r] = r;
    }
    return 1;
}

// The joined table in memory, its texts in the main table's code page, and
// its key blocks sorted (equal keys in file order).
int CarregaTaulaUnida(JoinFisic& j)
{
    const DescriptorTaulaDBF& u = *j.tu;
    j.claus.resize(j.n_claus);
    for (uint16_t k = 0; k < j.n_claus; ++k) {
        const DescriptorCampDBF& b = u.Camp[j.claus_unida[k]];
        j.claus[k].tipus = b.TipusCamp == 'N' ? 'N' : 'C';
        j.claus[k].amplada = b.BytesPerCamp;
    }
    j.s = MidaBloc(j.claus);
    const size_t Lu = u.BytesPerRegistre;
    try {
        if (u.nRegistres > std::numeric_limits<size_t>::max() / std::max<size_t>(Lu, j.s + 1))
            throw std::bad_alloc();
        j.registres_u.resize(static_cast<size_t>(u.nRegistres) * Lu);
        j.blocs.resize(static_cast<size_t>(u.nRegistres) * j.s);
        j.ordre.resize(u.nRegistres);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (!LlegeixRegistresUnida(j))
        return 0;
    const char* base_blocs = j.blocs.data();
    std::stable_sort(j.ordre.begin(), j.ordre.end(), [&](uint32_t a, uint32_t b) {
        return ComparaClausJoin(j.claus, base_blocs + static_cast<size_t>(a) * j.s,
                                base_blocs + static_cast<size_t>(b) * j.s) < 0;
    });
    return 1;
}

// The search key of a main record; false when it can match nothing.
bool ClauPrincipal(const JoinFisic& j, const char* reg, char* d)
{
    for (uint16_t k = 0; k < j.n_claus; ++k) {
        const DescriptorCampDBF& a = j.tp->Camp[j.claus_principal[k]];
        std::string_view cella(reg + a.BytesAcumulats, a.BytesPerCamp);
        if (j.claus[k].tipus == 'N') {
            double x = 0;
            if (!LlegeixNombreDBF(cella, x))
                return false;
            std::memcpy(d, &x, sizeof x);
            d += sizeof x;
            continue;
        }
        if (a.TipusCamp == 'N') {
            double x = 0;
            if (!LlegeixNombreDBF(cella, x))
                return false;
        }
        const size_t w = j.claus[k].amplada;
        if (cella.size() > w) {
            if (cella.find_first_not_of(' ', w) != std::string_view::npos)
                return false;
            cella = cella.substr(0, w);
        }
        std::memcpy(d, cella.data(), cella.size());
        std::memset(d + cella.size(), ' ', w - cella.size());
        d += w;
    }
    return true;
}

// The joined records whose key block equals the key, only the first in
// mode JOIN_PRIMER_IGUAL.
Parella CercaParelles(const JoinFisic& j, const char* cl)
{
    const char* base_blocs = j.blocs.data();
    auto rang = std::equal_range(j.ordre.begin(), j.ordre.end(), UINT32_MAX, [&](uint32_t a, uint32_t b) {
        const char* x = a == UINT32_MAX ? cl : base_blocs + static_cast<size_t>(a) * j.s;
        const char* y = b == UINT32_MAX ? cl : base_blocs + static_cast<size_t>(b) * j.s;
        return ComparaClausJoin(j.claus, x, y) < 0;
    });
    Parella q;
    q.primer = static_cast<uint32_t>(rang.first - j.ordre.begin());
    q.nombre = static_cast<uint32_t>(rang.second - rang.first);
    if (j.mode == JOIN_PRIMER_IGUAL && q.nombre > 1)
        q.nombre = 1;
    return q;
}

// First pass: the matches of every main record, so that the count, the
// record map and the header are known before a byte is written.
int AparellaRegistres(JoinFisic& j)
{
    const DescriptorTaulaDBF& p = *j.tp;
    const size_t Lp = p.BytesPerRegistre;
    std::vector<char> clau(j.s);
    try {
        j.parelles.resize(p.nRegistres);
        std::string reg(Lp, ' ');
        LectorRegistresDBF lector(p.pfitxer, p.OffsetPrimerRegistre, Lp, p.nRegistres);
        for (uint32_t r = 0; r < p.nRegistres; ++r) {
            if (!lector.Llegeix(r, reg.data()))
                return Error(msg::Error_escriptura_disc_xarxa);
            Parella& q = j.parelles[r];
            if (ClauPrincipal(j, reg.data(), clau.data()))
                q = CercaParelles(j, clau.data());
            j.total += q.nombre ? q.nombre : (j.conserva_sense_parella ? 1 : 0);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (j.total > UINT32_MAX)
        return Error(msg::Memoria_insuficient);
    return 1;
}

// The record map: each output record keeps the entry of its main record.
int PreparaMapaJoin(JoinFisic& j)
{
    MapaRegistres* mapa = j.mapa;
    if (!mapa)
        return 1;
    const uint32_t n = j.tp->nRegistres;
    if (mapa->nombre != n || mapa->entrades.size() < mapa->nombre) {
        mapa->nombre = n;
        if (!IniciaMapaRegistres(*mapa))
            return 0;
    }
    try {
        j.mapa_nou.reserve(j.total);
        for (uint32_t r = 0; r < n; ++r) {
            const uint32_t k = j.parelles[r].nombre ? j.parelles[r].nombre : (j.conserva_sense_parella ? 1 : 0);
            j.mapa_nou.insert(j.mapa_nou.end(), k, mapa->entrades[r]);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    return 1;
}

// No output record: no output file, an empty map, and success.
int TreuSortidaBuida(JoinFisic& j)
{
    MostraMissatgeInformacio(FormataStb(msg::Taula_sortida_sense_registres_s, j.abs_s.c_str()));
    if (ComprovaAccesFitxer(j.abs_s, 0) == 0 && EsborraFitxer(j.abs_s) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_esborrar_fitxer_s, j.abs_s.c_str()));
        return 0;
    }
    if (j.mapa) {
        j.mapa->entrades.clear();
        j.mapa->nombre = 0;
    }
    return 1;
}

// A main record once per match, with the match's fields, or once without
// them when it has none.
bool EscriuParelles(const JoinFisic& j, const Parella& q, std::string& out, std::FILE* f)
{
    const DescriptorTaulaDBF& u = *j.tu;
    const size_t Lu = u.BytesPerRegistre, Ls = j.nova.BytesPerRegistre;
    const uint32_t vegades = q.nombre ? q.nombre : 1;
    for (uint32_t v = 0; v < vegades; ++v) {
        if (q.nombre) {
            const char* ru = j.registres_u.data() + static_cast<size_t>(j.ordre[q.primer + v]) * Lu;
            for (size_t k = j.inici; k < j.n_sortida; ++k) {
                const CampJoinDBF& c = (*j.camps)[k];
                const DescriptorCampDBF& b = u.Camp[c.origen];
                std::memcpy(out.data() + j.nova.Camp[c.sortida].BytesAcumulats, ru + b.BytesAcumulats,
                            b.BytesPerCamp);
            }
        }
        if (std::fwrite(out.data(), 1, Ls, f) != Ls)
            return false;
    }
    return true;
}

// Second pass: the header, then each main record with its matches.
bool EscriuRegistresJoin(const JoinFisic& j, const std::string& capcalera, std::FILE* f, bool& error_lectura)
{
    if (std::fwrite(capcalera.data(), 1, capcalera.size(), f) != capcalera.size())
        return false;
    const DescriptorTaulaDBF& p = *j.tp;
    const size_t Lp = p.BytesPerRegistre, Ls = j.nova.BytesPerRegistre;
    std::string reg(Lp, ' '), out(Ls, ' ');
    std::string buits(Ls, ' ');
    LectorRegistresDBF lector(p.pfitxer, p.OffsetPrimerRegistre, Lp, p.nRegistres);
    for (uint32_t r = 0; r < p.nRegistres; ++r) {
        if (!lector.Llegeix(r, reg.data())) {
            error_lectura = true;
            return false;
        }
        const Parella& q = j.parelles[r];
        if (q.nombre == 0 && !j.conserva_sense_parella)
            continue;
        out = buits;
        out[0] = reg[0];
        for (size_t k = 0; k < j.inici; ++k) {
            const CampJoinDBF& c = (*j.camps)[k];
            const DescriptorCampDBF& a = p.Camp[c.origen];
            std::memcpy(out.data() + j.nova.Camp[c.sortida].BytesAcumulats, reg.data() + a.BytesAcumulats,
                        a.BytesPerCamp);
        }
        if (!EscriuParelles(j, q, out, f))
            return false;
    }
    return true;
}

// The output file, replaced whole.
int EscriuSortidaJoin(JoinFisic& j)
{
    j.nova.nRegistres = static_cast<uint32_t>(j.total);
    std::optional<std::string> capcalera = DonaBytesCapcaDBF(j.nova, true);
    if (!capcalera) {
        MostraMissatgeError(FormataStb(msg::No_puc_construir_capcalera_s, j.abs_s.c_str()));
        return 0;
    }
    bool error_lectura = false;
    auto escriptor = [&](std::FILE* f) { return EscriuRegistresJoin(j, *capcalera, f, error_lectura); };
    int resultat = -1;
    try {
        resultat = ReemplacaFitxer(j.abs_s, escriptor);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (resultat != 0)
        return Error(error_lectura ? msg::Error_lectura_fitxer : msg::Error_escriptura_disc_xarxa);
    return EscriuCpgTaulaDBF(j.nova, j.abs_s) == 0 ? 1 : 0;
}

void LliuraMapaJoin(JoinFisic& j)
{
    if (!j.mapa)
        return;
    j.mapa->entrades = std::move(j.mapa_nou);
    j.mapa->nombre = j.mapa->capacitat = j.total;
}

}  // namespace

int JoinFisicDBFIRP(const std::string& principal, const std::string& unida, const std::string& sortida_donada,
                    uint16_t n_claus, const std::vector<uint16_t>& claus_principal,
                    const std::vector<uint16_t>& claus_unida, uint16_t inici, uint16_t nombre,
                    const std::vector<CampJoinDBF>* camps, int mode, int conserva_sense_parella, int valida,
                    MapaRegistres* mapa)
{
    JoinFisic j{principal, unida, sortida_donada, n_claus, claus_principal, claus_unida, inici, nombre, camps, mode,
                conserva_sense_parella, valida, mapa};
    if (!ComprovaPeticioJoin(j) || !ObreTaulesJoin(j) || !ComprovaClausJoin(j) || !ComprovaCampsSortida(j) ||
        !ConstrueixDescriptorSortida(j) || !ObreFitxersJoin(j) || !CarregaTaulaUnida(j) || !AparellaRegistres(j) ||
        !PreparaMapaJoin(j))
        return 0;
    if (j.total == 0)
        return TreuSortidaBuida(j);
    if (!EscriuSortidaJoin(j))
        return 0;
    LliuraMapaJoin(j);
    return 1;
}

// --- Flattening -------------------------------------------------------------------------

std::optional<std::string> DonaTaulaPrincipalREL(const std::string& fitxer)
{
    std::string rel = fitxer;
    CanviaExtensio(rel, "rel");
    return LlegeixCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", "", 260, rel);
}

namespace {

// The description of style 6: the text, its type and the file it comes from,
// within 255 characters.
std::string DescripcioTipusTaula(const DescriptorCampDBF& camp, size_t idioma, const std::string& fitxer)
{
    std::string text = camp.DescripcioCamp[idioma];
    if (EsCadenaEnBlanc(text))
        text = camp.NomCamp;
    const std::string mig = " (" + std::string(1, camp.TipusCamp) + ") (";
    if (text.size() + mig.size() + 1 >= MAX_DESCRIPCIO_CAMP_DBF)
        text.resize(MAX_DESCRIPCIO_CAMP_DBF - mig.size() - 12);
    std::string nom = fitxer;
    const size_t resta = MAX_DESCRIPCIO_CAMP_DBF - text.size() - mig.size() - 1;
    if (nom.size() > resta)
        AbreujaCami(nom, resta);
    return text + mig + nom + ")";
}

void PosaDescripcionsTipusTaula(DescriptorCampDBF& camp, const std::string& fitxer)
{
    for (size_t i = 0; i < NOMBRE_IDIOMES_DESCRIPCIO; ++i)
        if (i == 0 || !camp.DescripcioCamp[i].empty())
            camp.DescripcioCamp[i] = DescripcioTipusTaula(camp, i, fitxer);
}

bool NomRepetit(const DescriptorTaulaDBF& taula, const DescriptorCampDBF& camp)
{
    for (const DescriptorCampDBF& altre : taula.Camp)
        if (&altre != &camp && IgualsSenseMajusculesASCII(altre.NomCamp, camp.NomCamp))
            return true;
    return false;
}

// Copies the finished temporary table to its final name, whole.
bool CopiaFitxerSencer(const std::string& origen, const std::string& desti)
{
    Flux f(ObreFitxer(origen, "rb"));
    if (!f)
        return false;
    return ReemplacaFitxer(desti, [&](std::FILE* sortida) {
               std::vector<char> bloc(1 << 16);
               size_t n;
               while ((n = std::fread(bloc.data(), 1, bloc.size(), f.get())) > 0)
                   if (std::fwrite(bloc.data(), 1, n, sortida) != n)
                       return false;
               return std::ferror(f.get()) == 0;
           }) == 0;
}

uint8_t TipusRelacioAplanada(uint8_t tipus)
{
    switch (tipus) {
    case RELACIO_1_1: return RELACIO_1_N;
    case RELACIO_1_1_DICC: return RELACIO_1_N_DICC;
    case RELACIO_N_1: return RELACIO_N_N;
    case RELACIO_N_1_DICC: return RELACIO_N_N_DICC;
    default: return tipus;
    }
}

bool ComprovaTaulaAplanable(const BD4& bd)
{
    if (bd.tipus == BD4_ODBC) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return false;
    }
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraErrorIntern(__LINE__, MODUL_TESAURUS);
        return false;
    }
    return true;
}

// The flattening's state: the copy of the main table's descriptor that takes
// in the joined fields, and the file that holds its records so far.
struct Aplanament {
    const BD4& bd;
    const DescriptorTaulaDBF& principal;
    MapaRegistres* mapa;
    unsigned& flags;
    DescriptorTaulaDBF copia{};
    std::optional<std::string> nom_id_grafic{}, nom_id_entitat{}, nom_relacional{};  // remembered by name
    std::string actual{};
    std::string temporal_actual{};  // the current file when it is a temporary one
    bool primera_fusio = true;
    std::string final_nom{};
    std::string rel{};
    bool escrit = false;  // the REL so far
    uint32_t registres = 0;
};

bool DescripcionsTipusTaula(const Aplanament& a) { return (a.flags & APLANA_DESCRIPCIONS_TIPUS_TAULA) != 0; }
bool ConservaClaus(const Aplanament& a) { return (a.flags & APLANA_CONSERVA_CLAUS) != 0; }

// The fields a joined table brings: all but its key, unless keys are kept.
size_t CampsQueEntren(const Aplanament& a, const DescriptorTaulaDBF& tj)
{
    return tj.ncamps - (ConservaClaus(a) ? 0 : 1);
}

std::optional<std::string> NomSiCamp(const DescriptorTaulaDBF& t, int64_t i)
{
    if (i < 0 || i >= t.ncamps || i == CAMP_DBF_INEXISTENT)
        return std::nullopt;
    return t.Camp[static_cast<size_t>(i)].NomCamp;
}

// Beyond 255 fields some joins stay pending and keys are not kept; then the
// copy, the names of the special fields and the identity map.
bool PreparaAplanament(Aplanament& a)
{
    if (DonaNombreTotalCampsBD4(a.bd) > MAX_CAMPS_DBF) {
        a.flags |= APLANA_JOINS_PENDENTS;
        MostraMissatgeInformacio(stb(0, msg::Maxim_255_camps_DBF));
        a.flags &= ~APLANA_CONSERVA_CLAUS;
    } else {
        a.flags &= ~APLANA_JOINS_PENDENTS;
    }
    if (CopiaTaulaDBF(a.copia, a.principal) != 0)
        return false;
    a.nom_id_grafic = NomSiCamp(a.principal, a.principal.CampIdGrafic);
    a.nom_id_entitat = NomSiCamp(a.principal, a.principal.CampIdEntitat);
    a.nom_relacional = NomSiCamp(a.principal, a.principal.CampRelacional);
    if (a.mapa) {
        a.mapa->nombre = a.principal.nRegistres;
        if (!IniciaMapaRegistres(*a.mapa))
            return false;
    }
    a.actual = a.principal.NomFitxer;
    return true;
}

// A join that cannot be merged stays a join and is passed over.
bool EsFusionable(Aplanament& a, const DescriptorTaulaDBF& tj)
{
    if (tj.ncamps == 1) {
        MostraMissatgeInformacio(stb(0, msg::Unir_taula_un_sol_camp));
        a.flags |= APLANA_JOINS_PENDENTS;
        return false;
    }
    if (tj.CampRelacional >= tj.ncamps || a.copia.Camp.size() + CampsQueEntren(a, tj) > MAX_CAMPS_DBF) {
        a.flags |= APLANA_JOINS_PENDENTS;
        return false;
    }
    return true;
}

// Every current field in its place, with the joined table's fields after
// field i.
std::vector<CampJoinDBF> LlistaCampsFusio(const Aplanament& a, size_t i, const DescriptorTaulaDBF& tj,
                                          std::vector<uint16_t>& camps_unida)
{
    const uint16_t ncur = static_cast<uint16_t>(a.copia.Camp.size());
    const size_t entren = CampsQueEntren(a, tj);
    std::vector<CampJoinDBF> llista;
    for (uint32_t k = 0; k < ncur; ++k)
        llista.push_back({k, k <= i ? k : static_cast<uint32_t>(k + entren)});
    uint32_t posicio = static_cast<uint32_t>(i + 1);
    for (uint16_t f = 0; f < tj.ncamps; ++f) {
        if (f == tj.CampRelacional && !ConservaClaus(a))
            continue;
        llista.push_back({f, posicio++});
        camps_unida.push_back(f);
    }
    return llista;
}

int ModeJoinRelacio(uint8_t tipus)
{
    return (tipus == RELACIO_N_1_DICC || tipus == RELACIO_1_1 || tipus == RELACIO_1_1_DICC || tipus == RELACIO_N_1)
               ? JOIN_PRIMER_IGUAL
               : JOIN_TOTS_ELS_IGUALS;
}

// The current file joined with the table into a new temporary file, which
// becomes the current one.
bool UneixATemporal(Aplanament& a, size_t i, const BD4& join, std::vector<uint16_t>& camps_unida)
{
    const DescriptorTaulaDBF& tj = *join.taula_dbf;
    const uint16_t clau = tj.CampRelacional;
    const uint16_t ncur = static_cast<uint16_t>(a.copia.Camp.size());
    const std::vector<CampJoinDBF> llista = LlistaCampsFusio(a, i, tj, camps_unida);
    const std::string temporal = CreaNomFitxerTemporal("JOIN", ".dbf");
    if (temporal.empty())
        return false;
    const int r = JoinFisicDBFIRP(a.actual, tj.NomFitxer, temporal, 1, {static_cast<uint16_t>(i)}, {clau}, ncur,
                                  static_cast<uint16_t>(CampsQueEntren(a, tj)), &llista,
                                  ModeJoinRelacio(join.TipusRelacio),
                                  (a.flags & APLANA_CONSERVA_SENSE_PARELLA) ? 1 : 0, 0, a.mapa);
    // An empty result deletes its file: nothing is left to flatten into.
    if (r == 0 || ComprovaAccesFitxer(temporal, 0) != 0) {
        EsborraSiExisteix(temporal);
        return false;
    }
    EsborraSiExisteix(a.temporal_actual);
    a.temporal_actual = a.actual = temporal;
    return true;
}

// The new fields from position i + 1: unique names and, when asked, the
// descriptions that tell their table.
bool AnomenaCampsNous(Aplanament& a, size_t i, size_t entren, const std::string& fitxer_unida)
{
    const bool descripcions = DescripcionsTipusTaula(a);
    for (size_t k = i + 1; k < i + 1 + entren; ++k) {
        DescriptorCampDBF& c = a.copia.Camp[k];
        if (descripcions && NomRepetit(a.copia, c))
            c.DescripcioCamp[0].clear();
        if (FesNomCampUnic(c, a.copia) == 2)
            return false;
        if (descripcions)
            PosaDescripcionsTipusTaula(c, fitxer_unida);
    }
    return true;
}

// The descriptors follow the file: join j of field i gives way to its fields.
bool IncorporaCampsJoin(Aplanament& a, size_t i, size_t j, const std::vector<uint16_t>& camps_unida)
{
    const DescriptorTaulaDBF& tj = *a.copia.Camp[i].join[j].taula_dbf;
    const bool conserva_clau = ConservaClaus(a);
    const size_t entren = CampsQueEntren(a, tj);
    std::vector<DescriptorCampDBF> nous;
    try {
        for (uint16_t f : camps_unida)
            nous.push_back(tj.Camp[f]);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return false;
    }
    const uint8_t mode_clau = tj.Camp[tj.CampRelacional].ModeCamp;
    const std::string fitxer_unida = tj.NomFitxer;
    if (DescripcionsTipusTaula(a) && a.primera_fusio)
        for (DescriptorCampDBF& c : a.copia.Camp)
            PosaDescripcionsTipusTaula(c, a.principal.NomFitxer);
    DescriptorCampDBF& camp = a.copia.Camp[i];
    camp.join.Elimina(j);
    if (camp.join.empty())
        camp.ModeCamp =
            conserva_clau ? MODE_CAMP_OCULT : (mode_clau == MODE_CAMP_AMB_JOINS ? MODE_CAMP_VISIBLE : mode_clau);
    a.copia.Camp.insert(a.copia.Camp.begin() + static_cast<ptrdiff_t>(i + 1), std::make_move_iterator(nous.begin()),
                        std::make_move_iterator(nous.end()));
    a.copia.ncamps = static_cast<uint16_t>(a.copia.Camp.size());
    if (!AnomenaCampsNous(a, i, entren, fitxer_unida))
        return false;
    CalculaDesplacamentsCampsDBF(a.copia);
    a.primera_fusio = false;
    return true;
}

enum class Fusio { feta, saltada, fallada };

// Join j of field i merged into the current file and the descriptors.
Fusio FusionaJoin(Aplanament& a, size_t i, size_t j)
{
    const BD4& join = a.copia.Camp[i].join[j];
    if (join.tipus != BD4_DBF || !join.taula_dbf) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return Fusio::fallada;
    }
    if (!EsFusionable(a, *join.taula_dbf))
        return Fusio::saltada;
    std::vector<uint16_t> camps_unida;
    if (!UneixATemporal(a, i, join, camps_unida) || !IncorporaCampsJoin(a, i, j, camps_unida))
        return Fusio::fallada;
    return Fusio::feta;
}

// Every field's joins, the last first; a field is taken again after each
// merge, since its other joins are merged in turn. A join left joined ends
// the field's turn, its earlier joins staying joined with it. On a failure
// the current temporary file is deleted.
bool FusionaJoins(Aplanament& a)
{
    for (size_t i = 0; i < a.copia.Camp.size();) {
        if (a.copia.Camp[i].ModeCamp != MODE_CAMP_AMB_JOINS || a.copia.Camp[i].join.empty()) {
            ++i;
            continue;
        }
        const Fusio f = FusionaJoin(a, i, a.copia.Camp[i].join.size() - 1);
        if (f == Fusio::fallada) {
            EsborraSiExisteix(a.temporal_actual);
            return false;
        }
        if (f == Fusio::saltada)
            ++i;
    }
    return true;
}

// The name asked for, or JOIN<name>.dbf in the temporary folder (a fresh
// temporary name when that one exists); empty when there is no folder.
std::string NomFinalDemanat(const Aplanament& a, const std::string* sortida)
{
    std::string final_nom;
    if (sortida && !sortida->empty()) {
        final_nom = DonaCamiAbsolut(*sortida);
        if (DonaExtensio(final_nom).empty())
            AfegeixExtensio(final_nom, "dbf");
    } else {
        const std::string prefix = "JOIN" + TreuExtensio(DonaNomSenseAdreca(a.principal.NomFitxer));
        const std::string directori = DonaDirectoriTemporalAmbAvis();
        final_nom = directori.empty() ? std::string() : UneixAdrecaINom(directori, prefix + ".dbf");
        if (!final_nom.empty() && ComprovaAccesFitxer(final_nom, 0) == 0)
            final_nom = CreaNomFitxerTemporal(prefix, ".dbf");
    }
    return final_nom;
}

// The final name; the temporary name stays when the copy cannot be made.
void PosaNomFinal(Aplanament& a, const std::string* sortida)
{
    std::string final_nom = NomFinalDemanat(a, sortida);
    if (!final_nom.empty() && final_nom != a.temporal_actual && CopiaFitxerSencer(a.temporal_actual, final_nom)) {
        // The .cpg of a UTF-8 table goes with it.
        const std::string cpg = TreuExtensio(a.temporal_actual) + ".cpg";
        if (ComprovaAccesFitxer(cpg, 0) == 0 && CopiaFitxerSencer(cpg, TreuExtensio(final_nom) + ".cpg"))
            EsborraFitxer(cpg);
        EsborraFitxer(a.temporal_actual);
        a.temporal_actual.clear();
    } else {
        final_nom = a.temporal_actual;
        a.temporal_actual.clear();
    }
    a.final_nom = final_nom;
}

// Its REL, made afresh.
void EscriuRELAplanada(Aplanament& a)
{
    a.rel = a.final_nom;
    CanviaExtensio(a.rel, "rel");
    const std::string& rel = a.rel;
    TreuFitxerDeCauINI(rel);
    EsborraSiExisteix(rel);
    bool escrit = EscriuCadenaINI("VERSIO", "Vers", "4", rel) && EscriuCadenaINI("VERSIO", "SubVers", "3", rel) &&
                  EscriuCadenaINI("VERSIO", "VersMetaDades", "5", rel) &&
                  EscriuCadenaINI("VERSIO", "SubVersMetaDades", "0", rel) &&
                  EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", DonaNomSenseAdreca(a.final_nom).c_str(), rel) &&
                  EscriuCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", a.principal.NomFitxer.c_str(), rel);
    if (escrit && a.nom_id_grafic)
        escrit = EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", a.nom_id_grafic->c_str(), rel);
    if (escrit && a.nom_id_entitat)
        escrit = EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", a.nom_id_entitat->c_str(), rel);
    if (escrit && !DescripcionsTipusTaula(a))
        for (DescriptorCampDBF& c : a.copia.Camp)
            if (!(escrit = EscriuCampREL("TAULA_PRINCIPAL:" + c.NomCamp, c, nullptr, rel, nullptr, 0) != 0))
                break;
    a.escrit = escrit;
}

// The count, and the map checked against it.
void ComptaRegistresAplanats(Aplanament& a)
{
    a.registres = DonaNombreRegistresFitxerDBF(a.final_nom);
    MapaRegistres* mapa = a.mapa;
    if (!mapa)
        return;
    bool coherent = mapa->nombre == a.registres && mapa->entrades.size() >= mapa->nombre;
    for (uint64_t k = 0; coherent && k < mapa->nombre; ++k) {
        const int64_t e = mapa->entrades[k];
        coherent = e == MAPA_REGISTRE_SENSE_ORIGEN || e == MAPA_REGISTRE_SENSE_ORIGEN_2 ||
                   (e >= 0 && e < static_cast<int64_t>(a.principal.nRegistres));
    }
    if (!coherent) {
        mapa->entrades.assign(a.registres, MAPA_REGISTRE_SENSE_ORIGEN);
        mapa->nombre = mapa->capacitat = a.registres;
        MostraErrorIntern(__LINE__, MODUL_TESAURUS);
    }
}

// A remembered field by name: one that disappeared is none.
int CercaCampRecordat(const DescriptorTaulaDBF& copia, const std::optional<std::string>& nom, uint16_t missatge)
{
    if (!nom)
        return -1;
    for (size_t k = 0; k < copia.Camp.size(); ++k)
        if (copia.Camp[k].NomCamp == *nom)
            return static_cast<int>(k);
    MostraMissatgeError(stb(0, missatge));
    return -1;
}

// The descriptor of the flattened table: its special fields found again,
// its file, count and seal.
void CompletaDescriptorAplanat(Aplanament& a)
{
    DescriptorTaulaDBF& copia = a.copia;
    const int id_grafic = CercaCampRecordat(copia, a.nom_id_grafic, msg::CampIdGrafic_no_detectat);
    const int id_entitat = CercaCampRecordat(copia, a.nom_id_entitat, msg::CampIdEntitat_no_detectat);
    const int relacional = CercaCampRecordat(copia, a.nom_relacional, msg::CampRelacional_no_detectat);
    copia.CampIdGrafic = id_grafic < 0 ? copia.ncamps : static_cast<uint16_t>(id_grafic);
    copia.CampIdEntitat = static_cast<int16_t>(id_entitat);
    copia.CampRelacional = relacional < 0 ? copia.ncamps : static_cast<uint16_t>(relacional);
    copia.NomFitxer = a.final_nom;
    copia.nRegistres = a.registres;
    copia.pfitxer = nullptr;
    LlegeixSegellFitxer(a.final_nom, copia.segell);
}

// The table handed over, or its relation written to the REL; the REL
// flushed. A relation 1-1 becomes 1-N when records dropped out.
int LliuraTaulaAplanada(Aplanament& a, BD4* sortida_bd)
{
    const uint8_t tipus =
        a.registres == a.principal.nRegistres ? a.bd.TipusRelacio : TipusRelacioAplanada(a.bd.TipusRelacio);
    if (sortida_bd) {
        BD4 nou;
        IniciaBD4(nou, BD4_DBF, std::make_unique<DescriptorTaulaDBF>(std::move(a.copia)), tipus);
        nou.alies = ALIES_PRINCIPAL;
        nou.alies_join = ALIES_PRINCIPAL;
        *sortida_bd = std::move(nou);
    } else if (a.escrit) {
        a.escrit = EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", DonaTextTipusRelacio(tipus).c_str(), a.rel);
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, a.rel);
    if (!a.escrit) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, a.rel.c_str()));
        return 1;
    }
    return 0;
}

}  // namespace

int AplanaTaulaRelacional(const BD4& bd, BD4* sortida_bd, const std::string* sortida, MapaRegistres* mapa,
                          unsigned& flags)
{
    if (!ComprovaTaulaAplanable(bd))
        return 1;
    Aplanament a{bd, *bd.taula_dbf, mapa, flags};
    if (!PreparaAplanament(a) || !FusionaJoins(a))
        return 1;
    if (a.temporal_actual.empty())
        return 0;  // nothing merged, no table produced
    PosaNomFinal(a, sortida);
    EscriuRELAplanada(a);
    ComptaRegistresAplanats(a);
    CompletaDescriptorAplanat(a);
    return LliuraTaulaAplanada(a, sortida_bd);
}
