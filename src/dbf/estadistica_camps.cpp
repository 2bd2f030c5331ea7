#include "dbf/estadistica_camps.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "base/cadenes.h"
#include "base/cami.h"
#include "base/majuscules.h"
#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/e_rel_vx.h"
#include "dbf/f_dbf_valors.h"
#include "dbf/ganxos_taules.h"
#include "dbf/l_rel_vx.h"
#include "dbf/lect_dbf.h"
#include "dbf/registre_text.h"
#include "dbf/registres_topologia.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/ini_tipus.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/flux.h"

namespace {

// The field-name patterns of statistics 0-13 in DBF output.
constexpr const char* PATRONS_CAMP[] = {"NREGTOT", "NREGDAD", "MODA",  "PCNTMOD", "ISHAN", "MITJ",  "DESVSTD",
                                        "VAR",     "SUMA",    "MIN",   "MAX",     "RANG",  "PCNTGRP", "PCNTGRPND"};

struct Resultat {
    bool es_text = false;
    bool enter = false;
    double valor = 0;
    std::string text;
};

std::string ANSI(std::string text) { return ConversorsJocCarac.JocCaracProgramaAANSI(text); }

std::string HTML(std::string text)
{
    EscapaEntitatsHTML(text, text.size() * 6 + 16);
    return text;
}

// A CSV value: quoted when it holds the separator, a quote or a line break.
std::string CSV(const std::string& text, const std::string& separador)
{
    if ((separador.empty() || text.find(separador) == std::string::npos) &&
        text.find_first_of("\"\r\n") == std::string::npos)
        return text;
    std::string q = "\"";
    for (char c : text) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

std::string Repeteix(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Fields are hidden through the whole tree but those that lead to joins.
void AmagaCamps(BD4& bd)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf)
        return;
    for (DescriptorCampDBF& c : bd.taula_dbf->Camp) {
        if (c.ModeCamp != MODE_CAMP_AMB_JOINS)
            c.ModeCamp = MODE_CAMP_OCULT;
        for (size_t j = 0; j < c.join.size(); ++j)
            AmagaCamps(c.join[j]);
    }
}

// The line of each visible field in a record's text, in the order the
// record formatting writes them.
void NumeraLinies(const BD4& bd, std::vector<std::pair<const DescriptorCampDBF*, int>>& linies, int& n)
{
    if (bd.tipus != BD4_DBF || !bd.taula_dbf)
        return;
    for (const DescriptorCampDBF& c : bd.taula_dbf->Camp) {
        if (c.ModeCamp == MODE_CAMP_VISIBLE)
            linies.push_back({&c, n++});
        else if (c.ModeCamp == MODE_CAMP_AMB_JOINS)
            for (size_t j = 0; j < c.join.size(); ++j)
                NumeraLinies(c.join[j], linies, n);
    }
}

struct CampTriat {
    const BD4* taula = nullptr;
    uint32_t index = 0;
    const DescriptorCampDBF* camp = nullptr;
    int linia = -1;
    std::string descripcio;
};

int Falla(uint16_t missatge)
{
    MostraMissatgeError(stb(0, missatge));
    return 1;
}

// The request and what its steps build, in the order they build it.
struct CalculGrups {
    const std::string& capa;
    const std::vector<std::string>& grups;
    const std::vector<std::string>& camps;
    const std::vector<uint8_t>& tipus;
    const std::vector<DescriptorEstadistiques*>& descriptors;
    const std::string& sortida;
    int tipus_sortida;
    const std::string& separador;
    const std::string& titol;
    InformaProgresEstadistiques progres;
    void* context;
    int digits;
    size_t N;  // grouping fields
    size_t O;  // statistics fields
    BD4 bd{};
    std::vector<CampTriat> triats{};  // the N grouping fields, then the O statistics fields
    std::string dades{};              // the layer's data file
    uint32_t elements = 0;
    std::vector<std::vector<std::string>> files{};  // each: N grouping texts, then O statistics texts
    std::vector<std::vector<size_t>> inicis{};      // inicis[k]: first row of each group of level k
    std::vector<std::vector<std::vector<std::vector<Resultat>>>> resultats{};  // [k][o][grup][estadistic]
};

// The output kind matches the output name, the layer is a REL, and groups
// need at least one grouping field.
int ComprovaPeticio(CalculGrups& c)
{
    const std::string ext = MinusculesASCII(DonaExtensio(c.sortida));
    if (((ext == "htm" || ext == "html") && c.tipus_sortida != ESTADISTIQUES_HTML) ||
        (ext == "csv" && c.tipus_sortida != ESTADISTIQUES_CSV) || MinusculesASCII(DonaExtensio(c.capa)) != "rel" ||
        c.tipus_sortida < ESTADISTIQUES_HTML || c.tipus_sortida > ESTADISTIQUES_CSV)
        return Falla(msg::Opcio_no_valida);
    if (c.N == 0 || c.N > 255 || c.O == 0 || c.tipus.size() != c.O || c.descriptors.size() != c.O)
        return Falla(msg::Opcio_no_valida);
    for (const DescriptorEstadistiques* d : c.descriptors)
        if (!d)
            return Falla(msg::Opcio_no_valida);
    if (c.digits < 0)
        c.digits = CamiFitxerParametres
                       ? LlegeixEnterEnRangINI(*CamiFitxerParametres, "Orvalis", "DigitsDecimals", 0, 15, 2)
                       : 2;
    c.digits = std::min(c.digits, 15);
    return 0;
}

// One chosen field, made visible.
int TriaCamp(BD4& bd, const std::string& text, CampTriat& triat)
{
    AccesACampBD4 cami;
    if (!Cadena_a_AccesACampBD4(bd, cami, text, ESTIL_ACCES_ALIES, 1))
        return 1;
    uint32_t index = 0;
    const BD4* taula = TrobaTaulaDAccesACampBD4(bd, cami, &index);
    if (!taula)
        return 1;
    if (taula->tipus != BD4_DBF || !taula->taula_dbf)
        return Falla(msg::Programa_compilat_sense_suport_ODBC);
    DescriptorCampDBF& camp = taula->taula_dbf->Camp[index];
    camp.ModeCamp = MODE_CAMP_VISIBLE;
    triat.taula = taula;
    triat.index = index;
    triat.camp = &camp;
    triat.descripcio =
        DonaDescripcioCampDBF(*taula->taula_dbf, FILA_TAULA_PRINCIPAL, static_cast<uint16_t>(index), 1, 0);
    return 0;
}

// The line of each chosen field in a record's text.
void NumeraCampsTriats(const BD4& bd, std::vector<CampTriat>& triats)
{
    std::vector<std::pair<const DescriptorCampDBF*, int>> linies;
    int n = 0;
    NumeraLinies(bd, linies, n);
    for (CampTriat& t : triats)
        for (const auto& [c, l] : linies)
            if (c == t.camp)
                t.linia = l;
}

// The table, every field hidden but the chosen ones.
int ObreTaulaAmbCampsTriats(CalculGrups& c)
{
    if (ObreBD4(c.capa, c.bd, std::nullopt, 0) != 0)
        return 1;
    AmagaCamps(c.bd);
    c.triats.resize(c.N + c.O);
    for (size_t f = 0; f < c.N + c.O; ++f)
        if (TriaCamp(c.bd, f < c.N ? c.grups[f] : c.camps[f - c.N], c.triats[f]) != 0)
            return 1;
    NumeraCampsTriats(c.bd, c.triats);
    return 0;
}

// The layer's data file and its element count.
int LlegeixFitxerDades(CalculGrups& c)
{
    std::string rel = c.capa, extensio;
    const std::optional<std::vector<std::string>> fitxers = DonaFitxersDescritsPerREL(rel, extensio, 0);
    if (!fitxers || fitxers->empty()) {
        MostraMissatgeError(FormataStb(msg::REL_s_no_vector_estructurat, c.capa.c_str()));
        return 1;
    }
    c.dades = (*fitxers)[0];
    Flux f(ObreFitxer(c.dades, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, c.dades.c_str()));
        return 1;
    }
    CapcaleraFitxerVector capcalera;
    if (GanxosTaules.LlegeixCapcaleraFitxerVector(f.get(), DonaExtensio(c.dades), capcalera) != 0) {
        MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, c.dades.c_str()));
        return 1;
    }
    c.elements = capcalera.n;
    return 0;
}

// The lines of a record's text, each ended by CR LF.
std::vector<std::string> ParteixLinies(const std::string& text)
{
    std::vector<std::string> linies;
    size_t inici = 0;
    while (inici <= text.size()) {
        const size_t fi = text.find("\r\n", inici);
        if (fi == std::string::npos)
            break;
        linies.push_back(text.substr(inici, fi - inici));
        inici = fi + 2;
    }
    return linies;
}

// The row of one record's text: the line of each chosen field.
int AfegeixFila(CalculGrups& c, const std::string& text)
{
    const std::vector<std::string> linies = ParteixLinies(text);
    std::vector<std::string> fila(c.N + c.O);
    for (size_t f = 0; f < c.N + c.O; ++f) {
        const CampTriat& t = c.triats[f];
        if (t.linia < 0 || static_cast<size_t>(t.linia) >= linies.size())
            return Falla(msg::Error_llegint_fitxer_original);
        std::string v = linies[static_cast<size_t>(t.linia)];
        v = v.substr(0, v.find('\n'));
        v = v.substr(0, v.find('\r'));
        fila[f] = std::move(v);
    }
    c.files.push_back(std::move(fila));
    return 0;
}

// The rows of one element: one for each of its main records.
int LlegeixFilesElement(CalculGrups& c, uint32_t element)
{
    TextsRegistre textos;
    if (DonaTextsRegistreBD4(c.bd, textos, 0, element, std::nullopt, 1, 0, 0, 0) != 0)
        return 1;
    if (textos.registres_principals == 0)
        return 0;
    for (const std::string& text : textos.files)
        if (AfegeixFila(c, text) != 0)
            return 1;
    return 0;
}

void InformaProgres(const CalculGrups& c, int percentatge)
{
    c.progres(c.context, percentatge, FormataCadena("%s (%d%%)", stb(0, msg::Calculant).c_str(), percentatge));
}

// The rows: N grouping texts then O statistics texts. A polygon layer's
// element 0 is not read.
int LlegeixFiles(CalculGrups& c)
{
    const uint32_t primer = MinusculesASCII(DonaExtensio(c.dades)) == "pol" ? 1 : 0;
    int darrer_percentatge = 1;
    try {
        for (uint32_t e = primer; e < c.elements; ++e) {
            const int percentatge = static_cast<int>(static_cast<double>(e) / c.elements * 100);
            if (percentatge != darrer_percentatge && percentatge % 5 == 0 && c.progres)
                InformaProgres(c, percentatge);
            darrer_percentatge = percentatge;
            if (LlegeixFilesElement(c, e) != 0)
                return 1;
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    if (c.progres)
        InformaProgres(c, darrer_percentatge + 1);
    return 0;
}

// The first k grouping values of two rows, in turn, case ignored (ASCII).
int ComparaClausGrup(const std::vector<std::string>& a, const std::vector<std::string>& b, size_t k)
{
    for (size_t g = 0; g < k; ++g) {
        const char* x = a[g].c_str();
        const char* y = b[g].c_str();
        const int r = ComparaNomSenseMajuscules(&x, &y);
        if (r != 0)
            return r;
    }
    return 0;
}

// Sorted by the grouping values, case ignored.
void OrdenaFiles(CalculGrups& c)
{
    Estadistiques.TotalRegistresExaminats = static_cast<int32_t>(std::min<size_t>(c.files.size(), INT32_MAX));
    std::stable_sort(c.files.begin(), c.files.end(),
                     [&](const std::vector<std::string>& a, const std::vector<std::string>& b) {
                         return ComparaClausGrup(a, b, c.N) < 0;
                     });
}

// Groups of each level: where one of the first k values changes.
void TrobaInicisGrups(CalculGrups& c)
{
    c.inicis.resize(c.N + 1);
    for (size_t k = 1; k <= c.N; ++k)
        for (size_t r = 0; r < c.files.size(); ++r)
            if (r == 0 || ComparaClausGrup(c.files[r], c.files[c.inicis[k].back()], k) != 0)
                c.inicis[k].push_back(r);
}

// The numeric statistics of rows a to b of a column. Blanks, and the
// asterisks of a number too wide for its cell, are not values, but they were
// examined. Any other text that is not a number ends the computation, named.
int CalculaGrupNumeric(const std::vector<std::vector<std::string>>& files, size_t columna, size_t a, size_t b,
                       DescriptorEstadistiques& d, bool amb_moda, const std::string& camp)
{
    std::vector<double> valors;
    for (size_t r = a; r < b; ++r) {
        const std::string& v = files[r][columna];
        if (EsCadenaEnBlanc(v))
            continue;
        double x = 0;
        if (!LlegeixNombreDBF(v, x)) {
            if (EsMarcaDesbordamentDBF(v))
                continue;  // no number reads as one
            std::string valor = v;
            TreuBlancsExtrems(valor);
            MostraMissatgeError(FormataStb(msg::Valor_s_camp_s_no_nombre, valor.c_str(), camp.c_str()));
            return 1;
        }
        valors.push_back(x);
    }
    if (!valors.empty())
        CalculaEstadistiquesNumeriques(d, static_cast<int32_t>(b - a), static_cast<int32_t>(valors.size()),
                                       valors.data(), amb_moda);
    else
        d[EST_N_REGISTRES_EXAMINATS].ValorEstadistic = static_cast<double>(b - a);
    return 0;
}

// The text statistics of rows a to b of a column, blanks left out.
int CalculaGrupText(const std::vector<std::vector<std::string>>& files, size_t columna, size_t a, size_t b,
                    DescriptorEstadistiques& d)
{
    std::vector<std::string> valors;
    for (size_t r = a; r < b; ++r)
        if (!EsCadenaEnBlanc(files[r][columna]))
            valors.push_back(files[r][columna]);
    std::vector<const char*> punters;
    for (const std::string& v : valors)
        punters.push_back(v.c_str());
    if (!punters.empty() && CalculaEstadistiquesText(d, static_cast<int32_t>(punters.size()), punters.data()) != 0) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    return 0;
}

// The requested results of a group of n rows, as computed in d.
std::vector<Resultat> ResultatsGrup(const DescriptorEstadistiques& d, bool numeric, size_t n)
{
    std::vector<Resultat> rs(N_ESTADISTICS);
    for (int s = 0; s < N_ESTADISTICS; ++s) {
        const EntradaEstadistica& e = d[static_cast<size_t>(s)];
        if (!(e.IndicadorsEstadistic & ESTADISTIC_DEMANAT))
            continue;
        Resultat& r = rs[static_cast<size_t>(s)];
        r.enter = (e.IndicadorsEstadistic & ESTADISTIC_ENTER) != 0;
        if (!numeric && (s == EST_MODA || s == EST_MINIM || s == EST_MAXIM)) {
            r.es_text = true;
            r.text = e.TextEstadistic.value_or("");
        } else if (!numeric) {
            // The other text results are numbers as texts; without values, the count of rows.
            double x = 0;
            if (e.TextEstadistic && LlegeixNombreDBF(*e.TextEstadistic, x))
                r.valor = x;
            else if (s == EST_N_REGISTRES_EXAMINATS)
                r.valor = static_cast<double>(n);
        } else {
            r.valor = e.ValorEstadistic;
            if (s == EST_N_REGISTRES_EXAMINATS)
                r.valor = static_cast<double>(n);
        }
    }
    return rs;
}

// The statistics of field o in each group of level k.
int CalculaResultatsCamp(CalculGrups& c, size_t k, size_t o)
{
    DescriptorEstadistiques& d = *c.descriptors[o];
    const DescriptorCampDBF& camp = *c.triats[c.N + o].camp;
    const bool numeric = c.tipus[o] == CAMP_ESTADISTIC_NUMERIC;
    uint32_t& rang = d[EST_RANG].IndicadorsEstadistic;
    rang &= ~(ESTADISTIC_REAL | ESTADISTIC_ENTER);
    rang |= (numeric && camp.DecimalsCamp > 0) ? ESTADISTIC_REAL : ESTADISTIC_ENTER;
    const bool amb_moda = (d[EST_MODA].IndicadorsEstadistic & ESTADISTIC_DEMANAT) != 0;
    const std::vector<size_t>& inicis = c.inicis[k];
    for (size_t g = 0; g < inicis.size(); ++g) {
        const size_t a = inicis[g];
        const size_t b = g + 1 < inicis.size() ? inicis[g + 1] : c.files.size();
        InicialitzaDescriptorEstadistiques(d);
        const int error = numeric ? CalculaGrupNumeric(c.files, c.N + o, a, b, d, amb_moda, camp.NomCamp)
                                  : CalculaGrupText(c.files, c.N + o, a, b, d);
        if (error != 0)
            return 1;
        std::vector<Resultat> rs = ResultatsGrup(d, numeric, b - a);
        InicialitzaDescriptorEstadistiques(d);
        c.resultats[k][o].push_back(std::move(rs));
    }
    return 0;
}

// The statistics of each level, field and group.
int CalculaResultats(CalculGrups& c)
{
    c.resultats.resize(c.N + 1);
    for (size_t k = c.N; k >= 1; --k) {
        c.resultats[k].resize(c.O);
        for (size_t o = 0; o < c.O; ++o)
            if (CalculaResultatsCamp(c, k, o) != 0)
                return 1;
    }
    return 0;
}

// --- The output ---------------------------------------------------------------------

std::string Numero(const Resultat& r, int digits)
{
    return r.enter ? FormataCadena("%0.f", r.valor) : FormataCadena("%.*f", digits, r.valor);
}

std::vector<int> Demanats(const DescriptorEstadistiques& d)
{
    std::vector<int> v;
    for (int s = 0; s < N_ESTADISTICS; ++s)
        if (d[static_cast<size_t>(s)].IndicadorsEstadistic & ESTADISTIC_DEMANAT)
            v.push_back(s);
    return v;
}

std::string Titol(const DescriptorEstadistiques& d, int s)
{
    return ANSI(stb(0, d[static_cast<size_t>(s)].IdMissatgeNom));
}

// An HTML or CSV output, built whole before it is written.
struct SortidaText {
    const CalculGrups& c;
    bool html;
    std::string out{};

    std::string Valor(const std::string& t) const { return html ? HTML(t) : CSV(t, c.separador); }
};

// The fields, the grouping fields and the layer.
std::string CapcaleraText(const CalculGrups& c)
{
    std::string cap = ANSI(stb(0, msg::Estadistiques_camps)) + " [";
    for (size_t o = 0; o < c.O; ++o)
        cap += (o ? ", " : "") + ANSI(c.triats[c.N + o].descripcio);
    cap += "], " + ANSI(stb(0, msg::Ordenats_agrupats_per_camps)) + " [";
    for (size_t g = 0; g < c.N; ++g)
        cap += ANSI(c.triats[g].descripcio) + (g + 1 < c.N ? "," : "]") + " ";
    cap += ANSI(FormataStb(msg::Corresponents_capa_vectorial_s, c.dades.c_str()));
    return cap;
}

// The results of field o in one group of level k.
void EscriuResultatsText(SortidaText& s, size_t k, size_t grup, size_t o)
{
    const CalculGrups& c = s.c;
    const std::string& sep = c.separador;
    const DescriptorEstadistiques& d = *c.descriptors[o];
    const std::vector<Resultat>& rs = c.resultats[k][o][grup];
    if (s.html)
        s.out += "\r\n<tr>" + Repeteix("<td></td>", static_cast<int>(k)) + "<td><b>" +
                 HTML(ANSI(c.triats[c.N + o].descripcio)) + ":</b></td>";
    else
        s.out += sep + ((k > 1 && o > 0) ? sep : "") + s.Valor(ANSI(c.triats[c.N + o].descripcio) + ":");
    for (int e : Demanats(d)) {
        const Resultat& x = rs[static_cast<size_t>(e)];
        const std::string valor = x.es_text ? x.text : Numero(x, c.digits);
        if (s.html)
            s.out += "<td>" + HTML(Titol(d, e)) + ": " + HTML(valor) + "</td>";
        else
            s.out += sep + s.Valor(Titol(d, e) + ":") + sep + s.Valor(valor);
    }
    s.out += s.html ? "</tr>" : "\n";
}

// One group of level k: its value, with the value of level k - 1 when it
// also starts a group there, then the results of each field.
void EscriuGrupText(SortidaText& s, size_t k, size_t grup)
{
    const CalculGrups& c = s.c;
    const std::string& sep = c.separador;
    const int ki = static_cast<int>(k);
    const size_t r = c.inicis[k][grup];
    const bool comenca_anterior = k > 1 && std::binary_search(c.inicis[k - 1].begin(), c.inicis[k - 1].end(), r);
    const std::string vk = s.Valor(ANSI(c.files[r][k - 1]));
    if (!comenca_anterior) {
        if (s.html)
            s.out += "\r\n<tr>" + Repeteix("<td></td>", ki - 1) + "<td><font color=\"#0000CC\"><i>" + vk +
                     "</i></font></td></tr>";
        else
            s.out += Repeteix(sep, ki - 1) + vk;
    } else {
        const std::string vk1 = s.Valor(ANSI(c.files[r][k - 2]));
        if (s.html)
            s.out += "\r\n<tr>" + Repeteix("<td></td>", ki - 2) + "<td><font color=\"#0000CC\"><i>" + vk1 +
                     "</i></font></td><td><font color=\"#0000CC\"><i>" + vk + "</i></font></td></tr>";
        else
            s.out += "\n" + Repeteix(sep, ki - 2) + vk1 + sep + vk;
    }
    for (size_t o = 0; o < c.O; ++o)
        EscriuResultatsText(s, k, grup, o);
    if (!s.html)
        s.out += "\n";
}

// Level k: the names of its grouping fields, then its groups.
void EscriuNivellText(SortidaText& s, size_t k)
{
    const CalculGrups& c = s.c;
    if (s.html) {
        s.out += "\r\n<tr>";
        for (size_t g = 0; g < k; ++g)
            s.out += "<td><b><font color=\"#CC0000\">" + HTML(ANSI(c.triats[g].descripcio)) + "</font></b></td>";
        s.out += "</tr>";
    } else {
        s.out += "\n";
        for (size_t g = 0; g < k; ++g)
            s.out += s.Valor(ANSI(c.triats[g].descripcio)) + c.separador;
        s.out += "\n";
    }
    for (size_t grup = 0; grup < c.inicis[k].size(); ++grup)
        EscriuGrupText(s, k, grup);
}

// The HTML or CSV output: every level, from the first.
int EscriuSortidaText(const CalculGrups& c)
{
    if (!DemanaSobreescriureFitxer(c.sortida, 2))
        return 1;
    SortidaText s{c, c.tipus_sortida == ESTADISTIQUES_HTML};
    const std::string cap = CapcaleraText(c);
    if (s.html)
        s.out += "<html>\r\n<head>\r\n<title>" + HTML(c.titol) + "</title>\r\n</head>\r\n<body>\r\n<h4>" + HTML(cap) +
                 "</h4>\r\n<table width=\"100%\" border=\"0\">";
    else
        s.out += "\n" + CSV(cap, c.separador);
    for (size_t k = 1; k <= c.N; ++k)
        EscriuNivellText(s, k);
    if (s.html)
        s.out += "\r\n</table>\r\n</body></html>\r\n";
    if (ReemplacaFitxer(c.sortida, s.out) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, c.sortida.c_str()));
        return 1;
    }
    return 0;
}

// A statistic of the DBF output: field o, statistic s.
struct Columna {
    size_t o;
    int s;
};

// The table of level k is named by the grouping fields k, ..., 1, in the
// output folder; none, after message 41, when a field's name makes no part of
// a file name (empty, a separator, a control character, say): the name
// would be ".dbf", or a file outside the output folder. The name is a file's
// name, whatever it looks like: joined as one, not taken for an address
// ("A@B.dbf", "WWW.dbf"), which would leave it in the current folder.
std::optional<std::string> NomTaulaNivell(const CalculGrups& c, size_t k)
{
    std::string nom;
    bool valid = true;
    for (size_t g = k; g >= 1; --g) {
        const std::string& camp = c.triats[g - 1].camp->NomCamp;
        valid = valid && !camp.empty() && std::all_of(camp.begin(), camp.end(), EsCaracterValidNomFitxer);
        nom += camp + (g > 1 ? "_" : "");
    }
    nom += ".dbf";
    if (!valid) {
        MostraMissatgeError(FormataStb(msg::No_es_nom_fitxer_valid_s, nom.c_str()));
        return std::nullopt;
    }
    std::string fitxer = UneixCami(c.sortida, nom);
    if (fitxer.size() > MAX_CAMI) {
        MostraMissatgeError(FormataStb(msg::Nom_fitxer_massa_llarg_s, fitxer.c_str()));
        return std::nullopt;
    }
    return fitxer;
}

// The first k grouping fields, as they are in the layer.
void AfegeixCampsGrup(const CalculGrups& c, size_t k, DescriptorTaulaDBF& t)
{
    for (size_t g = 0; g < k; ++g) {
        DescriptorCampDBF camp;
        const DescriptorCampDBF& font = *c.triats[g].camp;
        InicialitzaCampDBF(camp, font.NomCamp, c.triats[g].descripcio.c_str(), font.TipusCamp, font.BytesPerCamp,
                           font.TipusCamp == 'N' ? font.DecimalsCamp : 0, MODE_CAMP_VISIBLE);
        t.Camp.push_back(std::move(camp));
    }
}

// The field of statistic s of field o.
DescriptorCampDBF CampEstadistic(const CalculGrups& c, size_t o, int s)
{
    const EntradaEstadistica& e = (*c.descriptors[o])[static_cast<size_t>(s)];
    const DescriptorCampDBF& font = *c.triats[c.N + o].camp;
    const bool text = c.tipus[o] == CAMP_ESTADISTIC_TEXT && (s == EST_MODA || s == EST_MINIM || s == EST_MAXIM);
    const bool enter = !text && e.IndicadorsEstadistic & ESTADISTIC_ENTER;
    // The name within 10 characters: the pattern shortened to leave room for the index.
    const std::string index = std::to_string(o);
    std::string nom_camp = std::string(PATRONS_CAMP[s]).substr(0, MAX_NOM_CAMP_DBF - index.size()) + index;
    DescriptorCampDBF camp;
    const std::string descripcio = font.NomCamp + "_" + stb(0, e.IdMissatgeNom);
    if (text)
        InicialitzaCampDBF(camp, nom_camp, descripcio.c_str(), 'C', font.BytesPerCamp, 0, MODE_CAMP_VISIBLE);
    else
        InicialitzaCampDBF(camp, nom_camp, descripcio.c_str(), 'N', 20, enter ? 0 : static_cast<uint8_t>(c.digits),
                           MODE_CAMP_VISIBLE);
    camp.TractamentVariable = text ? TRACTAMENT_CATEGORIC : enter ? TRACTAMENT_ORDINAL : TRACTAMENT_QUANTITATIU_CONTINU;
    return camp;
}

// A field for each requested statistic of each field, and its column.
int AfegeixCampsEstadistics(const CalculGrups& c, DescriptorTaulaDBF& t, std::vector<Columna>& columnes)
{
    for (size_t o = 0; o < c.O; ++o)
        for (int s : Demanats(*c.descriptors[o])) {
            if (s >= static_cast<int>(std::size(PATRONS_CAMP))) {
                MostraMissatgeError(stb(0, msg::Cas_no_previst));
                continue;
            }
            t.Camp.push_back(CampEstadistic(c, o, s));
            if (FesNomCampUnic(t.Camp.back(), t) == 2)
                return 1;
            columnes.push_back({o, s});
        }
    return 0;
}

// A value in its field of a record.
void PosaValorDBF(std::string& registre, const DescriptorCampDBF& c, std::string v, int joc)
{
    if (c.TipusCamp == 'N') {
        double x = 0;
        if (!LlegeixNombreDBF(v, x)) {
            v.clear();
        } else {
            // Fewer decimals when the number does not fit, never a cut number.
            int dec = c.DecimalsCamp;
            v = FormataCadena("%*.*f", c.BytesPerCamp, dec, x);
            while (v.size() > c.BytesPerCamp && dec > 0)
                v = FormataCadena("%*.*f", c.BytesPerCamp, --dec, x);
            if (v.size() > c.BytesPerCamp)
                v.clear();
        }
        v.insert(0, c.BytesPerCamp > v.size() ? c.BytesPerCamp - v.size() : 0, ' ');
    } else {
        v = AjustaCellaDBF(ConverteixProgramaAJocCaracDBF(v, joc), c.BytesPerCamp, joc);
    }
    registre.replace(c.BytesAcumulats, c.BytesPerCamp, v);
}

// The records of level k: a group each, its values then its results.
std::string RegistresNivell(const CalculGrups& c, size_t k, const DescriptorTaulaDBF& t,
                            const std::vector<Columna>& columnes)
{
    const int joc = DonaJocCaracTaulaDBF(t);
    std::string cos;
    for (size_t grup = 0; grup < c.inicis[k].size(); ++grup) {
        std::string registre(t.BytesPerRegistre, ' ');
        const size_t r = c.inicis[k][grup];
        for (size_t g = 0; g < k; ++g)
            PosaValorDBF(registre, t.Camp[g], c.files[r][g], joc);
        for (size_t i = 0; i < columnes.size(); ++i) {
            const Resultat& x = c.resultats[k][columnes[i].o][grup][static_cast<size_t>(columnes[i].s)];
            PosaValorDBF(registre, t.Camp[k + i], x.es_text ? x.text : FormataCadena("%.17g", x.valor), joc);
        }
        cos += registre;
    }
    return cos;
}

// The table of level k and its REL, as a pair.
int EscriuTaulaNivell(const CalculGrups& c, size_t k, const std::string& fitxer)
{
    if (!DemanaSobreescriureFitxer(fitxer, 2))
        return 1;
    TaulaDBF t = CreaTaulaDBF(0);
    if (!t)
        return 1;
    t->NomFitxer = fitxer;
    AfegeixCampsGrup(c, k, *t);
    std::vector<Columna> columnes;
    if (AfegeixCampsEstadistics(c, *t, columnes) != 0)
        return 1;
    if (t->Camp.size() > 255)
        return Falla(msg::Maxim_255_camps_DBF);
    t->ncamps = static_cast<uint16_t>(t->Camp.size());
    // A table alone: no field links its records to graphic elements, none
    // is its key (the field count's place, as the REL reader takes it).
    t->CampIdGrafic = t->ncamps;
    t->CampRelacional = t->ncamps;
    t->nRegistres = static_cast<uint32_t>(c.inicis[k].size());
    PosaDataAvuiTaulaDBF(*t);
    const std::optional<std::string> capcalera = DonaBytesCapcaDBF(*t);
    if (!capcalera)
        return Falla(msg::Maxim_255_camps_DBF);
    const std::string bytes = *capcalera + RegistresNivell(c, k, *t, columnes);
    BD4 sortida_bd;
    IniciaBD4(sortida_bd, BD4_DBF, std::move(t), 0);
    sortida_bd.alies = ALIES_PRINCIPAL;
    sortida_bd.alies_join = ALIES_PRINCIPAL;
    std::string rel = fitxer;
    CanviaExtensio(rel, "rel");
    return EscriuTaulaDBFIREL(fitxer, bytes, rel, sortida_bd, ESCRIU_REL_VERSIO_4) == 0 ? 0 : 1;
}

// The DBF output: one table per level, from the last. Every name is checked
// before the first table is written.
int EscriuTaulesDBF(const CalculGrups& c)
{
    std::vector<std::string> noms(c.N + 1);
    for (size_t k = c.N; k >= 1; --k) {
        std::optional<std::string> nom = NomTaulaNivell(c, k);
        if (!nom)
            return 1;
        noms[k] = std::move(*nom);
    }
    for (size_t k = c.N; k >= 1; --k)
        if (EscriuTaulaNivell(c, k, noms[k]) != 0)
            return 1;
    return 0;
}

}  // namespace

void InicialitzaEstadistiquesCampsDBF(DescriptorTaulaDBF& taula)
{
    for (DescriptorCampDBF& c : taula.Camp)
        InicialitzaBlocEstadistic(c.estadistics);
}

int CalculaEstadistiquesPerGrups(const std::string& capa, const std::vector<std::string>& grups,
                                 const std::vector<std::string>& camps, const std::vector<uint8_t>& tipus,
                                 const std::vector<DescriptorEstadistiques*>& descriptors, const std::string& sortida,
                                 int tipus_sortida, const std::string& separador, const std::string& titol,
                                 InformaProgresEstadistiques progres, void* context, int digits)
{
    CalculGrups c{capa, grups, camps, tipus, descriptors, sortida, tipus_sortida, separador, titol, progres, context,
                  digits, grups.size(), camps.size()};
    if (ComprovaPeticio(c) != 0 || ObreTaulaAmbCampsTriats(c) != 0 || LlegeixFitxerDades(c) != 0 ||
        LlegeixFiles(c) != 0)
        return 1;
    OrdenaFiles(c);
    TrobaInicisGrups(c);
    if (CalculaResultats(c) != 0)
        return 1;
    if (c.tipus_sortida == ESTADISTIQUES_HTML || c.tipus_sortida == ESTADISTIQUES_CSV)
        return EscriuSortidaText(c);
    return EscriuTaulesDBF(c);
}
