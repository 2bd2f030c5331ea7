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

int JocCaracTaula(const DescriptorTaulaDBF& t)
{
    return DonaJocCaracDeCodiDBF(t.CodiJocCaracters, FitxersDBFEnANSI ? JOC_CARAC_ANSI : JOC_CARAC_OEM);
}

using ConversioBuffer = char* (*)(char*, size_t);

// The conversion of the joined table's texts into the main table's code page.
ConversioBuffer DonaConversio(const DescriptorTaulaDBF& principal, const DescriptorTaulaDBF& unida)
{
    const int cp_p = JocCaracTaula(principal), cp_u = JocCaracTaula(unida);
    if (cp_p == JOC_CARAC_ANSI && cp_u == JOC_CARAC_OEM)
        return ConverteixOEMaANSIBuffer;
    if (cp_p == JOC_CARAC_OEM && cp_u == JOC_CARAC_ANSI)
        return ConverteixANSIaOEMBuffer;
    return nullptr;
}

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

int JoinFisicDBFIRP(const std::string& principal, const std::string& unida, const std::string& sortida_donada,
                    uint16_t n_claus, const std::vector<uint16_t>& claus_principal,
                    const std::vector<uint16_t>& claus_unida, uint16_t inici, uint16_t nombre,
                    const std::vector<CampJoinDBF>* camps, int mode, int conserva_sense_parella, int valida,
                    MapaRegistres* mapa)
{
    std::string sortida = sortida_donada;
    if (DonaExtensio(sortida).empty())
        AfegeixExtensio(sortida, "dbf");
    const std::string abs_p = DonaCamiAbsolut(principal), abs_u = DonaCamiAbsolut(unida),
                      abs_s = DonaCamiAbsolut(sortida);
    const std::pair<const std::string*, const std::string*> parelles[] = {
        {&abs_p, &abs_u}, {&abs_p, &abs_s}, {&abs_u, &abs_s}};
    for (const auto& [x, y] : parelles)
        if (*x == *y || EsElMateixFitxer(*x, *y) == 1) {
            MostraMissatgeError(FormataStb(msg::Taules_s_i_s_no_poden_ser_iguals, x->c_str(), y->c_str()));
            return 0;
        }
    if (!camps) {
        MostraMissatgeError(FormataCadena("%s (%s).", stb(0, msg::Punter_invalid).c_str(), "JoinFisicDBFIRP"));
        return 0;
    }
    TaulaDBF tp = ObreTaulaDBF(abs_p);
    if (!tp)
        return 0;
    TaulaDBF tu = ObreTaulaDBF(abs_u);
    TanquesTaules tanca{&tp, &tu};
    if (!tu)
        return 0;
    DescriptorTaulaDBF& p = *tp;
    DescriptorTaulaDBF& u = *tu;

    // Every index is checked on every call: a wrong one must never reach a
    // record buffer.
    if (n_claus == 0 || claus_principal.size() < n_claus || claus_unida.size() < n_claus)
        return Error(msg::Camp_clau_erroni);
    for (uint16_t k = 0; k < n_claus; ++k)
        if (claus_principal[k] >= p.ncamps || claus_unida[k] >= u.ncamps)
            return Error(msg::Camp_clau_erroni);
    if (valida) {
        if (p.nRegistres == 0 || u.nRegistres == 0)
            return Error(msg::No_hi_ha_registres);
        for (uint16_t k = 0; k < n_claus; ++k) {
            const DescriptorCampDBF& a = p.Camp[claus_principal[k]];
            const DescriptorCampDBF& b = u.Camp[claus_unida[k]];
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
    }
    const size_t n_sortida = static_cast<size_t>(inici) + nombre;
    if (n_sortida == 0)
        return Error(msg::Sense_camps_join);
    if (n_sortida > MAX_CAMPS_DBF)
        return Error(msg::Massa_camps_join);
    if (camps->size() < n_sortida)
        return Error(msg::Camp_join_erroni);
    for (size_t k = 0; k < n_sortida; ++k) {
        const CampJoinDBF& c = (*camps)[k];
        if (c.origen >= (k < inici ? p.ncamps : u.ncamps) || c.sortida >= n_sortida)
            return Error(msg::Camp_join_erroni);
    }

    // The output descriptor.
    DescriptorTaulaDBF nova;
    nova.NomFitxer = abs_s;
    nova.versio = p.versio;
    nova.CodiJocCaracters = p.CodiJocCaracters;
    nova.any = p.any;
    nova.mes = p.mes;
    nova.dia = p.dia;
    try {
        nova.Camp.resize(n_sortida);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    std::vector<bool> posat(n_sortida, false);
    for (size_t k = 0; k < n_sortida; ++k) {
        const CampJoinDBF& c = (*camps)[k];
        const DescriptorCampDBF& font = k < inici ? p.Camp[c.origen] : u.Camp[c.origen];
        DescriptorCampDBF& desti = nova.Camp[c.sortida];
        desti.NomCamp = font.NomCamp;
        desti.TipusCamp = font.TipusCamp;
        desti.BytesPerCamp = font.BytesPerCamp;
        desti.DecimalsCamp = font.DecimalsCamp;
        desti.DescripcioCamp = font.DescripcioCamp;
        posat[c.sortida] = true;
    }
    for (size_t k = 0; k < n_sortida; ++k)
        if (!posat[k]) {
            MostraMissatgeError(FormataStb(msg::No_puc_construir_capcalera_s, abs_s.c_str()));
            return 0;
        }
    for (size_t k = inici; k < n_sortida; ++k)
        if (FesNomCampUnic(nova.Camp[(*camps)[k].sortida], nova) == 2)
            return 0;
    nova.ncamps = static_cast<uint16_t>(n_sortida);
    {
        uint64_t llarg = 1;
        for (const DescriptorCampDBF& c : nova.Camp)
            llarg += c.BytesPerCamp;
        if (llarg > 0xFFFF) {
            MostraMissatgeError(FormataStb(msg::No_puc_construir_capcalera_s, abs_s.c_str()));
            return 0;
        }
    }
    CalculaDesplacamentsCampsDBF(nova);

    p.ModeLectura = "rb";
    u.ModeLectura = "rb";
    if (ObreFitxerDBF(p, FILA_TAULA_PRINCIPAL) != 0 || ObreFitxerDBF(u, FILA_TAULA_PRINCIPAL) != 0)
        return 0;

    std::vector<ClauJoinDBF> claus(n_claus);
    for (uint16_t k = 0; k < n_claus; ++k) {
        const DescriptorCampDBF& b = u.Camp[claus_unida[k]];
        claus[k].tipus = b.TipusCamp == 'N' ? 'N' : 'C';
        claus[k].amplada = b.BytesPerCamp;
    }
    const size_t s = MidaBloc(claus);
    const size_t Lu = u.BytesPerRegistre, Lp = p.BytesPerRegistre, Ls = nova.BytesPerRegistre;
    const ConversioBuffer conversio = DonaConversio(p, u);

    // The joined table in memory, its texts in the main table's code page,
    // and its key blocks sorted (equal keys in file order).
    std::vector<char> registres_u, blocs;
    std::vector<uint32_t> ordre;
    try {
        if (u.nRegistres > std::numeric_limits<size_t>::max() / std::max<size_t>(Lu, s + 1))
            throw std::bad_alloc();
        registres_u.resize(static_cast<size_t>(u.nRegistres) * Lu);
        blocs.resize(static_cast<size_t>(u.nRegistres) * s);
        ordre.resize(u.nRegistres);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    {
        LectorRegistresDBF lector(u.pfitxer, u.OffsetPrimerRegistre, Lu, u.nRegistres);
        for (uint32_t r = 0; r < u.nRegistres; ++r) {
            char* reg = registres_u.data() + static_cast<size_t>(r) * Lu;
            if (!lector.Llegeix(r, reg))
                return Error(msg::Error_escriptura_disc_xarxa);
            if (conversio)
                for (const DescriptorCampDBF& c : u.Camp)
                    if (c.TipusCamp == 'C')
                        conversio(reg + c.BytesAcumulats, c.BytesPerCamp);
            char* bloc = blocs.data() + static_cast<size_t>(r) * s;
            for (uint16_t k = 0; k < n_claus; ++k) {
                const DescriptorCampDBF& c = u.Camp[claus_unida[k]];
                if (claus[k].tipus == 'N') {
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
            ordre[r] = r;
        }
    }
    const char* base_blocs = blocs.data();
    std::stable_sort(ordre.begin(), ordre.end(), [&](uint32_t a, uint32_t b) {
        return ComparaClausJoin(claus, base_blocs + static_cast<size_t>(a) * s, base_blocs + static_cast<size_t>(b) * s) < 0;
    });

    // The search key of a main record; false when it can match nothing.
    std::vector<char> clau(s);
    auto ClauPrincipal = [&](const char* reg) {
        char* d = clau.data();
        for (uint16_t k = 0; k < n_claus; ++k) {
            const DescriptorCampDBF& a = p.Camp[claus_principal[k]];
            std::string_view cella(reg + a.BytesAcumulats, a.BytesPerCamp);
            if (claus[k].tipus == 'N') {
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
            const size_t w = claus[k].amplada;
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
    };

    // First pass: the matches of every main record, so that the count, the
    // record map and the header are known before a byte is written.
    struct Parella {
        uint32_t primer = 0;
        uint32_t nombre = 0;
    };
    std::vector<Parella> parelles_p;
    uint64_t total = 0;
    try {
        parelles_p.resize(p.nRegistres);
        std::string reg(Lp, ' ');
        LectorRegistresDBF lector(p.pfitxer, p.OffsetPrimerRegistre, Lp, p.nRegistres);
        for (uint32_t r = 0; r < p.nRegistres; ++r) {
            if (!lector.Llegeix(r, reg.data()))
                return Error(msg::Error_escriptura_disc_xarxa);
            Parella& q = parelles_p[r];
            if (ClauPrincipal(reg.data())) {
                const char* cl = clau.data();
                auto rang = std::equal_range(ordre.begin(), ordre.end(), UINT32_MAX, [&](uint32_t a, uint32_t b) {
                    const char* x = a == UINT32_MAX ? cl : base_blocs + static_cast<size_t>(a) * s;
                    const char* y = b == UINT32_MAX ? cl : base_blocs + static_cast<size_t>(b) * s;
                    return ComparaClausJoin(claus, x, y) < 0;
                });
                q.primer = static_cast<uint32_t>(rang.first - ordre.begin());
                q.nombre = static_cast<uint32_t>(rang.second - rang.first);
                if (mode == JOIN_PRIMER_IGUAL && q.nombre > 1)
                    q.nombre = 1;
            }
            total += q.nombre ? q.nombre : (conserva_sense_parella ? 1 : 0);
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (total > UINT32_MAX)
        return Error(msg::Memoria_insuficient);

    // The record map: each output record keeps the entry of its main record.
    std::vector<int64_t> mapa_nou;
    if (mapa) {
        if (mapa->nombre != p.nRegistres || mapa->entrades.size() < mapa->nombre) {
            mapa->nombre = p.nRegistres;
            if (!IniciaMapaRegistres(*mapa))
                return 0;
        }
        try {
            mapa_nou.reserve(total);
            for (uint32_t r = 0; r < p.nRegistres; ++r) {
                const uint32_t k = parelles_p[r].nombre ? parelles_p[r].nombre : (conserva_sense_parella ? 1 : 0);
                mapa_nou.insert(mapa_nou.end(), k, mapa->entrades[r]);
            }
        } catch (const std::bad_alloc&) {
            MostraMissatgeSenseMemoria();
            return 0;
        }
    }

    if (total == 0) {
        MostraMissatgeInformacio(FormataStb(msg::Taula_sortida_sense_registres_s, abs_s.c_str()));
        if (ComprovaAccesFitxer(abs_s, 0) == 0 && EsborraFitxer(abs_s) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_esborrar_fitxer_s, abs_s.c_str()));
            return 0;
        }
        if (mapa) {
            mapa->entrades.clear();
            mapa->nombre = 0;
        }
        return 1;
    }
    nova.nRegistres = static_cast<uint32_t>(total);
    std::optional<std::string> capcalera = DonaBytesCapcaDBF(nova);
    if (!capcalera) {
        MostraMissatgeError(FormataStb(msg::No_puc_construir_capcalera_s, abs_s.c_str()));
        return 0;
    }

    bool error_lectura = false;
    auto escriptor = [&](std::FILE* f) {
        if (std::fwrite(capcalera->data(), 1, capcalera->size(), f) != capcalera->size())
            return false;
        std::string reg(Lp, ' '), out(Ls, ' ');
        std::string buits(Ls, ' ');
        LectorRegistresDBF lector(p.pfitxer, p.OffsetPrimerRegistre, Lp, p.nRegistres);
        for (uint32_t r = 0; r < p.nRegistres; ++r) {
            if (!lector.Llegeix(r, reg.data())) {
                error_lectura = true;
                return false;
            }
            const Parella& q = parelles_p[r];
            if (q.nombre == 0 && !conserva_sense_parella)
                continue;
            out = buits;
            out[0] = reg[0];
            for (size_t k = 0; k < inici; ++k) {
                const CampJoinDBF& c = (*camps)[k];
                const DescriptorCampDBF& a = p.Camp[c.origen];
                std::memcpy(out.data() + nova.Camp[c.sortida].BytesAcumulats, reg.data() + a.BytesAcumulats,
                            a.BytesPerCamp);
            }
            const uint32_t vegades = q.nombre ? q.nombre : 1;
            for (uint32_t v = 0; v < vegades; ++v) {
                if (q.nombre) {
                    const char* ru = registres_u.data() + static_cast<size_t>(ordre[q.primer + v]) * Lu;
                    for (size_t k = inici; k < n_sortida; ++k) {
                        const CampJoinDBF& c = (*camps)[k];
                        const DescriptorCampDBF& b = u.Camp[c.origen];
                        std::memcpy(out.data() + nova.Camp[c.sortida].BytesAcumulats, ru + b.BytesAcumulats,
                                    b.BytesPerCamp);
                    }
                }
                if (std::fwrite(out.data(), 1, Ls, f) != Ls)
                    return false;
            }
        }
        return true;
    };
    int resultat = -1;
    try {
        resultat = ReemplacaFitxer(abs_s, escriptor);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 0;
    }
    if (resultat != 0)
        return Error(error_lectura ? msg::Error_lectura_fitxer : msg::Error_escriptura_disc_xarxa);
    if (mapa) {
        mapa->entrades = std::move(mapa_nou);
        mapa->nombre = mapa->capacitat = total;
    }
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

}  // namespace

int AplanaTaulaRelacional(const BD4& bd, BD4* sortida_bd, const std::string* sortida, MapaRegistres* mapa,
                          unsigned& flags)
{
    if (bd.tipus == BD4_ODBC) {
        MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
        return 1;
    }
    if (bd.tipus != BD4_DBF || !bd.taula_dbf) {
        MostraErrorIntern(__LINE__, MODUL_TESAURUS);
        return 1;
    }
    const DescriptorTaulaDBF& principal = *bd.taula_dbf;
    if (DonaNombreTotalCampsBD4(bd) > MAX_CAMPS_DBF) {
        flags |= APLANA_JOINS_PENDENTS;
        MostraMissatgeInformacio(stb(0, msg::Maxim_255_camps_DBF));
        flags &= ~APLANA_CONSERVA_CLAUS;
    } else {
        flags &= ~APLANA_JOINS_PENDENTS;
    }
    DescriptorTaulaDBF copia;
    if (CopiaTaulaDBF(copia, principal) != 0)
        return 1;
    auto NomSiCamp = [&](int64_t i) -> std::optional<std::string> {
        if (i < 0 || i >= principal.ncamps || i == CAMP_DBF_INEXISTENT)
            return std::nullopt;
        return principal.Camp[static_cast<size_t>(i)].NomCamp;
    };
    const std::optional<std::string> nom_id_grafic = NomSiCamp(principal.CampIdGrafic);
    const std::optional<std::string> nom_id_entitat = NomSiCamp(principal.CampIdEntitat);
    const std::optional<std::string> nom_relacional = NomSiCamp(principal.CampRelacional);
    if (mapa) {
        mapa->nombre = principal.nRegistres;
        if (!IniciaMapaRegistres(*mapa))
            return 1;
    }

    std::string actual = principal.NomFitxer;
    std::string temporal_actual;  // the current file when it is a temporary one
    auto Falla = [&]() {
        EsborraSiExisteix(temporal_actual);
        return 1;
    };
    const bool descripcions = (flags & APLANA_DESCRIPCIONS_TIPUS_TAULA) != 0;
    bool primera_fusio = true;
    size_t saltats = 0;  // joins of the current field left joined
    for (size_t i = 0; i < copia.Camp.size();) {
        if (copia.Camp[i].ModeCamp != MODE_CAMP_AMB_JOINS || saltats >= copia.Camp[i].join.size()) {
            ++i;
            saltats = 0;
            continue;
        }
        const size_t j = copia.Camp[i].join.size() - 1 - saltats;
        const BD4& join = copia.Camp[i].join[j];
        if (join.tipus != BD4_DBF || !join.taula_dbf) {
            MostraMissatgeError(stb(0, msg::Programa_compilat_sense_suport_ODBC));
            return Falla();
        }
        const DescriptorTaulaDBF& tj = *join.taula_dbf;
        const uint16_t clau = tj.CampRelacional;
        const bool conserva_clau = (flags & APLANA_CONSERVA_CLAUS) != 0;
        // A join that cannot be merged stays a join and is passed over.
        if (tj.ncamps == 1) {
            MostraMissatgeInformacio(stb(0, msg::Unir_taula_un_sol_camp));
            flags |= APLANA_JOINS_PENDENTS;
            ++saltats;
            continue;
        }
        if (clau >= tj.ncamps) {
            flags |= APLANA_JOINS_PENDENTS;
            ++saltats;
            continue;
        }
        const size_t entren = tj.ncamps - (conserva_clau ? 0 : 1);
        if (copia.Camp.size() + entren > MAX_CAMPS_DBF) {
            flags |= APLANA_JOINS_PENDENTS;
            ++saltats;
            continue;
        }
        const uint16_t ncur = static_cast<uint16_t>(copia.Camp.size());
        std::vector<CampJoinDBF> llista;
        std::vector<uint16_t> camps_unida;
        for (uint32_t k = 0; k < ncur; ++k)
            llista.push_back({k, k <= i ? k : static_cast<uint32_t>(k + entren)});
        uint32_t posicio = static_cast<uint32_t>(i + 1);
        for (uint16_t f = 0; f < tj.ncamps; ++f) {
            if (f == clau && !conserva_clau)
                continue;
            llista.push_back({f, posicio++});
            camps_unida.push_back(f);
        }
        const std::string temporal = CreaNomFitxerTemporal("JOIN", ".dbf");
        if (temporal.empty())
            return Falla();
        const int modo = (join.TipusRelacio == RELACIO_N_1_DICC || join.TipusRelacio == RELACIO_1_1 ||
                          join.TipusRelacio == RELACIO_1_1_DICC || join.TipusRelacio == RELACIO_N_1)
                             ? JOIN_PRIMER_IGUAL
                             : JOIN_TOTS_ELS_IGUALS;
        const int r = JoinFisicDBFIRP(actual, tj.NomFitxer, temporal, 1, {static_cast<uint16_t>(i)}, {clau}, ncur,
                                      static_cast<uint16_t>(entren), &llista, modo,
                                      (flags & APLANA_CONSERVA_SENSE_PARELLA) ? 1 : 0, 0, mapa);
        // An empty result deletes its file: nothing is left to flatten into.
        if (r == 0 || ComprovaAccesFitxer(temporal, 0) != 0) {
            EsborraSiExisteix(temporal);
            return Falla();
        }
        EsborraSiExisteix(temporal_actual);
        temporal_actual = actual = temporal;

        // The descriptors follow the file.
        std::vector<DescriptorCampDBF> nous;
        try {
            for (uint16_t f : camps_unida)
                nous.push_back(tj.Camp[f]);
        } catch (const std::bad_alloc&) {
            MostraMissatgeSenseMemoria();
            return Falla();
        }
        const uint8_t mode_clau = tj.Camp[clau].ModeCamp;
        const std::string fitxer_unida = tj.NomFitxer;
        if (descripcions && primera_fusio)
            for (DescriptorCampDBF& c : copia.Camp)
                PosaDescripcionsTipusTaula(c, principal.NomFitxer);
        copia.Camp[i].join.Elimina(j);
        if (copia.Camp[i].join.empty())
            copia.Camp[i].ModeCamp =
                conserva_clau ? MODE_CAMP_OCULT : (mode_clau == MODE_CAMP_AMB_JOINS ? MODE_CAMP_VISIBLE : mode_clau);
        copia.Camp.insert(copia.Camp.begin() + static_cast<ptrdiff_t>(i + 1), std::make_move_iterator(nous.begin()),
                          std::make_move_iterator(nous.end()));
        copia.ncamps = static_cast<uint16_t>(copia.Camp.size());
        for (size_t k = i + 1; k < i + 1 + entren; ++k) {
            DescriptorCampDBF& c = copia.Camp[k];
            if (descripcions && NomRepetit(copia, c))
                c.DescripcioCamp[0].clear();
            if (FesNomCampUnic(c, copia) == 2)
                return Falla();
            if (descripcions)
                PosaDescripcionsTipusTaula(c, fitxer_unida);
        }
        CalculaDesplacamentsCampsDBF(copia);
        primera_fusio = false;
        // The same field again: its other joins are merged in turn.
    }
    if (temporal_actual.empty())
        return 0;  // nothing merged, no table produced

    // The final name.
    std::string final_nom;
    if (sortida && !sortida->empty()) {
        final_nom = DonaCamiAbsolut(*sortida);
        if (DonaExtensio(final_nom).empty())
            AfegeixExtensio(final_nom, "dbf");
    } else {
        const std::string prefix = "JOIN" + TreuExtensio(DonaNomSenseAdreca(principal.NomFitxer));
        const std::string directori = DonaDirectoriTemporalAmbAvis();
        final_nom = directori.empty() ? std::string() : UneixAdrecaINom(directori, prefix + ".dbf");
        if (!final_nom.empty() && ComprovaAccesFitxer(final_nom, 0) == 0)
            final_nom = CreaNomFitxerTemporal(prefix, ".dbf");
    }
    if (!final_nom.empty() && final_nom != temporal_actual && CopiaFitxerSencer(temporal_actual, final_nom)) {
        EsborraFitxer(temporal_actual);
        temporal_actual.clear();
    } else {
        final_nom = temporal_actual;  // the temporary name stays
        temporal_actual.clear();
    }

    // Its REL, made afresh.
    std::string rel = final_nom;
    CanviaExtensio(rel, "rel");
    TreuFitxerDeCauINI(rel);
    EsborraSiExisteix(rel);
    bool escrit = EscriuCadenaINI("VERSIO", "Vers", "4", rel) && EscriuCadenaINI("VERSIO", "SubVers", "3", rel) &&
                  EscriuCadenaINI("VERSIO", "VersMetaDades", "5", rel) &&
                  EscriuCadenaINI("VERSIO", "SubVersMetaDades", "0", rel) &&
                  EscriuCadenaINI("TAULA_PRINCIPAL", "NomFitxer", DonaNomSenseAdreca(final_nom).c_str(), rel) &&
                  EscriuCadenaINI("TAULA_PRINCIPAL", "TaulaPrincipal", principal.NomFitxer.c_str(), rel);
    if (escrit && nom_id_grafic)
        escrit = EscriuCadenaINI("TAULA_PRINCIPAL", "IdGrafic", nom_id_grafic->c_str(), rel);
    if (escrit && nom_id_entitat)
        escrit = EscriuCadenaINI("TAULA_PRINCIPAL", "IdEntitat", nom_id_entitat->c_str(), rel);
    if (escrit && !descripcions)
        for (DescriptorCampDBF& c : copia.Camp)
            if (!(escrit = EscriuCampREL("TAULA_PRINCIPAL:" + c.NomCamp, c, nullptr, rel, nullptr, 0) != 0))
                break;

    // The count, and the map checked against it.
    const uint32_t registres = DonaNombreRegistresFitxerDBF(final_nom);
    if (mapa) {
        bool coherent = mapa->nombre == registres && mapa->entrades.size() >= mapa->nombre;
        for (uint64_t k = 0; coherent && k < mapa->nombre; ++k) {
            const int64_t e = mapa->entrades[k];
            coherent = e == MAPA_REGISTRE_SENSE_ORIGEN || e == MAPA_REGISTRE_SENSE_ORIGEN_2 ||
                       (e >= 0 && e < static_cast<int64_t>(principal.nRegistres));
        }
        if (!coherent) {
            mapa->entrades.assign(registres, MAPA_REGISTRE_SENSE_ORIGEN);
            mapa->nombre = mapa->capacitat = registres;
            MostraErrorIntern(__LINE__, MODUL_TESAURUS);
        }
    }

    // The remembered fields by name: one that disappeared is none.
    auto Cerca = [&](const std::optional<std::string>& nom, uint16_t missatge) -> int {
        if (!nom)
            return -1;
        for (size_t k = 0; k < copia.Camp.size(); ++k)
            if (copia.Camp[k].NomCamp == *nom)
                return static_cast<int>(k);
        MostraMissatgeError(stb(0, missatge));
        return -1;
    };
    const int id_grafic = Cerca(nom_id_grafic, msg::CampIdGrafic_no_detectat);
    const int id_entitat = Cerca(nom_id_entitat, msg::CampIdEntitat_no_detectat);
    const int relacional = Cerca(nom_relacional, msg::CampRelacional_no_detectat);
    copia.CampIdGrafic = id_grafic < 0 ? copia.ncamps : static_cast<uint16_t>(id_grafic);
    copia.CampIdEntitat = static_cast<int16_t>(id_entitat);
    copia.CampRelacional = relacional < 0 ? copia.ncamps : static_cast<uint16_t>(relacional);
    copia.NomFitxer = final_nom;
    copia.nRegistres = registres;
    copia.pfitxer = nullptr;
    LlegeixSegellFitxer(final_nom, copia.segell);

    const uint8_t tipus = registres == principal.nRegistres ? bd.TipusRelacio : TipusRelacioAplanada(bd.TipusRelacio);
    if (sortida_bd) {
        BD4 nou;
        IniciaBD4(nou, BD4_DBF, std::make_unique<DescriptorTaulaDBF>(std::move(copia)), tipus);
        nou.alies = ALIES_PRINCIPAL;
        nou.alies_join = ALIES_PRINCIPAL;
        *sortida_bd = std::move(nou);
    } else if (escrit) {
        escrit = EscriuCadenaINI("TAULA_PRINCIPAL", "TipusRelacio", DonaTextTipusRelacio(tipus).c_str(), rel);
    }
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    if (!escrit) {
        MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, rel.c_str()));
        return 1;
    }
    return 0;
}
