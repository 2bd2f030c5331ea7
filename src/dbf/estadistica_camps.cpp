#include "dbf/estadistica_camps.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/cadenes.h"
#include "base/cami.h"
#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/e_rel_vx.h"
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

std::string Minuscules(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

int ComparaSenseMajuscules(const std::string& a, const std::string& b)
{
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    return ComparaNomSenseMajuscules(&pa, &pb);
}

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
    // 1. Checks.
    const std::string ext = Minuscules(DonaExtensio(sortida));
    if (((ext == "htm" || ext == "html") && tipus_sortida != ESTADISTIQUES_HTML) ||
        (ext == "csv" && tipus_sortida != ESTADISTIQUES_CSV) || Minuscules(DonaExtensio(capa)) != "rel" ||
        tipus_sortida < ESTADISTIQUES_HTML || tipus_sortida > ESTADISTIQUES_CSV)
        return Falla(msg::Opcio_no_valida);
    // Groups need at least one grouping field.
    const size_t N = grups.size(), O = camps.size();
    if (N == 0 || N > 255 || O == 0 || tipus.size() != O || descriptors.size() != O)
        return Falla(msg::Opcio_no_valida);
    for (const DescriptorEstadistiques* d : descriptors)
        if (!d)
            return Falla(msg::Opcio_no_valida);
    if (digits < 0)
        digits = CamiFitxerParametres ? LlegeixEnterEnRangINI(*CamiFitxerParametres, "Orvalis", "DigitsDecimals", 0, 15, 2)
                                      : 2;
    digits = std::min(digits, 15);

    // 2. The table, every field hidden but the chosen ones.
    BD4 bd;
    if (ObreBD4(capa, bd, std::nullopt, 0) != 0)
        return 1;
    AmagaCamps(bd);
    std::vector<CampTriat> triats(N + O);
    for (size_t f = 0; f < N + O; ++f) {
        const std::string& text = f < N ? grups[f] : camps[f - N];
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
        triats[f].taula = taula;
        triats[f].index = index;
        triats[f].camp = &camp;
        triats[f].descripcio = DonaDescripcioCampDBF(*taula->taula_dbf, FILA_TAULA_PRINCIPAL,
                                                     static_cast<uint16_t>(index), 1, 0);
    }
    {
        std::vector<std::pair<const DescriptorCampDBF*, int>> linies;
        int n = 0;
        NumeraLinies(bd, linies, n);
        for (CampTriat& t : triats)
            for (const auto& [c, l] : linies)
                if (c == t.camp)
                    t.linia = l;
    }

    // 3. The layer's data file and its element count.
    std::string rel = capa, extensio;
    const std::optional<std::vector<std::string>> fitxers = DonaFitxersDescritsPerREL(rel, extensio, 0);
    if (!fitxers || fitxers->empty()) {
        MostraMissatgeError(FormataStb(msg::REL_s_no_vector_estructurat, capa.c_str()));
        return 1;
    }
    const std::string dades = (*fitxers)[0];
    uint32_t elements = 0;
    {
        Flux f(ObreFitxer(dades, "rb"));
        if (!f) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, dades.c_str()));
            return 1;
        }
        CapcaleraFitxerVector capcalera;
        if (GanxosTaules.LlegeixCapcaleraFitxerVector(f.get(), DonaExtensio(dades), capcalera) != 0) {
            MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, dades.c_str()));
            return 1;
        }
        elements = capcalera.n;
    }

    // 4. The rows: N grouping texts then O statistics texts.
    std::vector<std::vector<std::string>> files;
    const uint32_t primer = Minuscules(DonaExtensio(dades)) == "pol" ? 1 : 0;
    int darrer_percentatge = 1;
    try {
        for (uint32_t e = primer; e < elements; ++e) {
            const int percentatge = static_cast<int>(static_cast<double>(e) / elements * 100);
            if (percentatge != darrer_percentatge && percentatge % 5 == 0 && progres)
                progres(context, percentatge, FormataCadena("%s (%d%%)", stb(0, msg::Calculant).c_str(), percentatge));
            darrer_percentatge = percentatge;
            TextsRegistre textos;
            if (DonaTextsRegistreBD4(bd, textos, 0, e, std::nullopt, 1, 0, 0, 0) != 0)
                return 1;
            if (textos.registres_principals == 0)
                continue;
            for (const std::string& text : textos.files) {
                std::vector<std::string> linies;
                size_t inici = 0;
                while (inici <= text.size()) {
                    const size_t fi = text.find("\r\n", inici);
                    if (fi == std::string::npos)
                        break;
                    linies.push_back(text.substr(inici, fi - inici));
                    inici = fi + 2;
                }
                std::vector<std::string> fila(N + O);
                for (size_t f = 0; f < N + O; ++f) {
                    if (triats[f].linia < 0 || static_cast<size_t>(triats[f].linia) >= linies.size())
                        return Falla(msg::Error_llegint_fitxer_original);
                    std::string v = linies[static_cast<size_t>(triats[f].linia)];
                    v = v.substr(0, v.find('\n'));
                    v = v.substr(0, v.find('\r'));
                    fila[f] = std::move(v);
                }
                files.push_back(std::move(fila));
            }
        }
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    if (progres)
        progres(context, darrer_percentatge + 1,
                FormataCadena("%s (%d%%)", stb(0, msg::Calculant).c_str(), darrer_percentatge + 1));

    // 5. Sorted by the grouping values, case ignored.
    Estadistiques.TotalRegistresExaminats = static_cast<int32_t>(std::min<size_t>(files.size(), INT32_MAX));
    std::stable_sort(files.begin(), files.end(), [&](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        for (size_t g = 0; g < N; ++g) {
            const int c = ComparaSenseMajuscules(a[g], b[g]);
            if (c != 0)
                return c < 0;
        }
        return false;
    });

    // 6. Groups of each level: where one of the first k values changes.
    std::vector<std::vector<size_t>> inicis(N + 1);  // inicis[k]: first row of each group of level k
    for (size_t k = 1; k <= N; ++k)
        for (size_t r = 0; r < files.size(); ++r) {
            bool nou = r == 0;
            for (size_t g = 0; g < k && !nou; ++g)
                nou = ComparaSenseMajuscules(files[r][g], files[inicis[k].back()][g]) != 0;
            if (nou)
                inicis[k].push_back(r);
        }

    // 9. The statistics of each level, field and group.
    // resultats[k][o][grup][estadistic]
    std::vector<std::vector<std::vector<std::vector<Resultat>>>> resultats(N + 1);
    for (size_t k = N; k >= 1; --k) {
        resultats[k].resize(O);
        for (size_t o = 0; o < O; ++o) {
            DescriptorEstadistiques& d = *descriptors[o];
            const DescriptorCampDBF& camp = *triats[N + o].camp;
            const bool numeric = tipus[o] == CAMP_ESTADISTIC_NUMERIC;
            uint32_t& rang = d[EST_RANG].IndicadorsEstadistic;
            rang &= ~(ESTADISTIC_REAL | ESTADISTIC_ENTER);
            rang |= (numeric && camp.DecimalsCamp > 0) ? ESTADISTIC_REAL : ESTADISTIC_ENTER;
            bool amb_moda = (d[EST_MODA].IndicadorsEstadistic & ESTADISTIC_DEMANAT) != 0;
            for (size_t g = 0; g < inicis[k].size(); ++g) {
                const size_t a = inicis[k][g];
                const size_t b = g + 1 < inicis[k].size() ? inicis[k][g + 1] : files.size();
                InicialitzaDescriptorEstadistiques(d);
                // Blanks are not values, but they were examined.
                if (numeric) {
                    std::vector<double> valors;
                    for (size_t r = a; r < b; ++r) {
                        const std::string& v = files[r][N + o];
                        if (EsCadenaEnBlanc(v))
                            continue;
                        double x = 0;
                        if (!LlegeixNombreDBF(v, x))
                            return 1;
                        valors.push_back(x);
                    }
                    if (!valors.empty())
                        CalculaEstadistiquesNumeriques(d, static_cast<int32_t>(b - a), static_cast<int32_t>(valors.size()),
                                                       valors.data(), amb_moda);
                    else
                        d[EST_N_REGISTRES_EXAMINATS].ValorEstadistic = static_cast<double>(b - a);
                } else {
                    std::vector<std::string> valors;
                    for (size_t r = a; r < b; ++r)
                        if (!EsCadenaEnBlanc(files[r][N + o]))
                            valors.push_back(files[r][N + o]);
                    std::vector<const char*> punters;
                    for (const std::string& v : valors)
                        punters.push_back(v.c_str());
                    if (!punters.empty() &&
                        CalculaEstadistiquesText(d, static_cast<int32_t>(punters.size()), punters.data()) != 0) {
                        MostraMissatgeSenseMemoria();
                        return 1;
                    }
                }
                std::vector<Resultat> rs(N_ESTADISTICS);
                for (int s = 0; s < N_ESTADISTICS; ++s) {
                    EntradaEstadistica& e = d[static_cast<size_t>(s)];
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
                            r.valor = static_cast<double>(b - a);
                    } else {
                        r.valor = e.ValorEstadistic;
                        if (s == EST_N_REGISTRES_EXAMINATS)
                            r.valor = static_cast<double>(b - a);
                    }
                }
                InicialitzaDescriptorEstadistiques(d);
                resultats[k][o].push_back(std::move(rs));
            }
        }
    }

    // 8 and 10. The output.
    auto Numero = [&](const Resultat& r) {
        return r.enter ? FormataCadena("%0.f", r.valor) : FormataCadena("%.*f", digits, r.valor);
    };
    auto Demanats = [&](size_t o) {
        std::vector<int> v;
        for (int s = 0; s < N_ESTADISTICS; ++s)
            if ((*descriptors[o])[static_cast<size_t>(s)].IndicadorsEstadistic & ESTADISTIC_DEMANAT)
                v.push_back(s);
        return v;
    };
    auto Titol = [&](int s, size_t o) { return ANSI(stb(0, (*descriptors[o])[static_cast<size_t>(s)].IdMissatgeNom)); };

    if (tipus_sortida == ESTADISTIQUES_HTML || tipus_sortida == ESTADISTIQUES_CSV) {
        if (!DemanaSobreescriureFitxer(sortida, 2))
            return 1;
        const bool html = tipus_sortida == ESTADISTIQUES_HTML;
        std::string cap = ANSI(stb(0, msg::Estadistiques_camps)) + " [";
        for (size_t o = 0; o < O; ++o)
            cap += (o ? ", " : "") + ANSI(triats[N + o].descripcio);
        cap += "], " + ANSI(stb(0, msg::Ordenats_agrupats_per_camps)) + " [";
        for (size_t g = 0; g < N; ++g)
            cap += ANSI(triats[g].descripcio) + (g + 1 < N ? "," : "]") + " ";
        cap += ANSI(FormataStb(msg::Corresponents_capa_vectorial_s, dades.c_str()));
        std::string out;
        const std::string& sep = separador;
        auto V = [&](const std::string& t) { return html ? HTML(t) : CSV(t, sep); };
        if (html)
            out += "<html>\r\n<head>\r\n<title>" + HTML(titol) + "</title>\r\n</head>\r\n<body>\r\n<h4>" + HTML(cap) +
                   "</h4>\r\n<table width=\"100%\" border=\"0\">";
        else
            out += "\n" + CSV(cap, sep);
        for (size_t k = 1; k <= N; ++k) {
            const int ki = static_cast<int>(k);
            if (html) {
                out += "\r\n<tr>";
                for (size_t g = 0; g < k; ++g)
                    out += "<td><b><font color=\"#CC0000\">" + HTML(ANSI(triats[g].descripcio)) + "</font></b></td>";
                out += "</tr>";
            } else {
                out += "\n";
                for (size_t g = 0; g < k; ++g)
                    out += V(ANSI(triats[g].descripcio)) + sep;
                out += "\n";
            }
            for (size_t grup = 0; grup < inicis[k].size(); ++grup) {
                const size_t r = inicis[k][grup];
                const bool comenca_anterior =
                    k > 1 && std::binary_search(inicis[k - 1].begin(), inicis[k - 1].end(), r);
                const std::string vk = V(ANSI(files[r][k - 1]));
                if (!comenca_anterior) {
                    if (html)
                        out += "\r\n<tr>" + Repeteix("<td></td>", ki - 1) + "<td><font color=\"#0000CC\"><i>" + vk +
                               "</i></font></td></tr>";
                    else
                        out += Repeteix(sep, ki - 1) + vk;
                } else {
                    const std::string vk1 = V(ANSI(files[r][k - 2]));
                    if (html)
                        out += "\r\n<tr>" + Repeteix("<td></td>", ki - 2) + "<td><font color=\"#0000CC\"><i>" + vk1 +
                               "</i></font></td><td><font color=\"#0000CC\"><i>" + vk + "</i></font></td></tr>";
                    else
                        out += "\n" + Repeteix(sep, ki - 2) + vk1 + sep + vk;
                }
                for (size_t o = 0; o < O; ++o) {
                    const std::vector<Resultat>& rs = resultats[k][o][grup];
                    if (html)
                        out += "\r\n<tr>" + Repeteix("<td></td>", ki) + "<td><b>" + HTML(ANSI(triats[N + o].descripcio)) +
                               ":</b></td>";
                    else
                        out += sep + ((k > 1 && o > 0) ? sep : "") + V(ANSI(triats[N + o].descripcio) + ":");
                    for (int s : Demanats(o)) {
                        const Resultat& x = rs[static_cast<size_t>(s)];
                        const std::string valor = x.es_text ? x.text : Numero(x);
                        if (html)
                            out += "<td>" + HTML(Titol(s, o)) + ": " + HTML(valor) + "</td>";
                        else
                            out += sep + V(Titol(s, o) + ":") + sep + V(valor);
                    }
                    out += html ? "</tr>" : "\n";
                }
                if (!html)
                    out += "\n";
            }
        }
        if (html)
            out += "\r\n</table>\r\n</body></html>\r\n";
        if (ReemplacaFitxer(sortida, out) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, sortida.c_str()));
            return 1;
        }
        return 0;
    }

    // DBF: one table per level, named by the grouping fields k, ..., 1.
    for (size_t k = N; k >= 1; --k) {
        std::string nom;
        for (size_t g = k; g >= 1; --g)
            nom += triats[g - 1].camp->NomCamp + (g > 1 ? "_" : "");
        nom += ".dbf";
        std::string fitxer = nom;
        AfegeixAdrecaANom(sortida, fitxer, false);
        if (!DemanaSobreescriureFitxer(fitxer, 2))
            return 1;
        TaulaDBF t = CreaTaulaDBF(0);
        if (!t)
            return 1;
        t->NomFitxer = fitxer;
        for (size_t g = 0; g < k; ++g) {
            DescriptorCampDBF c;
            const DescriptorCampDBF& font = *triats[g].camp;
            InicialitzaCampDBF(c, font.NomCamp, triats[g].descripcio.c_str(), font.TipusCamp, font.BytesPerCamp,
                               font.TipusCamp == 'N' ? font.DecimalsCamp : 0, MODE_CAMP_VISIBLE);
            t->Camp.push_back(std::move(c));
        }
        struct Columna {
            size_t o;
            int s;
        };
        std::vector<Columna> columnes;
        for (size_t o = 0; o < O; ++o)
            for (int s : Demanats(o)) {
                if (s >= static_cast<int>(std::size(PATRONS_CAMP))) {
                    MostraMissatgeError(stb(0, msg::Cas_no_previst));
                    continue;
                }
                const bool text = tipus[o] == CAMP_ESTADISTIC_TEXT && (s == EST_MODA || s == EST_MINIM || s == EST_MAXIM);
                const bool enter = !text && (*descriptors[o])[static_cast<size_t>(s)].IndicadorsEstadistic & ESTADISTIC_ENTER;
                // The name within 10 characters: the pattern shortened to leave room for the index.
                const std::string index = std::to_string(o);
                std::string nom_camp = std::string(PATRONS_CAMP[s]).substr(0, MAX_NOM_CAMP_DBF - index.size()) + index;
                DescriptorCampDBF c;
                const std::string descripcio = triats[N + o].camp->NomCamp + "_" + stb(0, (*descriptors[o])[static_cast<size_t>(s)].IdMissatgeNom);
                if (text)
                    InicialitzaCampDBF(c, nom_camp, descripcio.c_str(), 'C', triats[N + o].camp->BytesPerCamp, 0, MODE_CAMP_VISIBLE);
                else
                    InicialitzaCampDBF(c, nom_camp, descripcio.c_str(), 'N', 20, enter ? 0 : static_cast<uint8_t>(digits),
                                       MODE_CAMP_VISIBLE);
                c.TractamentVariable = text ? TRACTAMENT_CATEGORIC : enter ? TRACTAMENT_ORDINAL : TRACTAMENT_QUANTITATIU_CONTINU;
                t->Camp.push_back(std::move(c));
                if (FesNomCampUnic(t->Camp.back(), *t) == 2)
                    return 1;
                columnes.push_back({o, s});
            }
        if (t->Camp.size() > 255)
            return Falla(msg::Maxim_255_camps_DBF);
        t->ncamps = static_cast<uint16_t>(t->Camp.size());
        t->nRegistres = static_cast<uint32_t>(inicis[k].size());
        PosaDataAvuiTaulaDBF(*t);
        const std::optional<std::string> capcalera = DonaBytesCapcaDBF(*t);
        if (!capcalera)
            return Falla(msg::Maxim_255_camps_DBF);
        const int joc = DonaJocCaracDeCodiDBF(t->CodiJocCaracters, JOC_CARAC_OEM);
        std::string cos;
        for (size_t grup = 0; grup < inicis[k].size(); ++grup) {
            std::string registre(t->BytesPerRegistre, ' ');
            auto Posa = [&](size_t i, std::string v) {
                const DescriptorCampDBF& c = t->Camp[i];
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
                    ConversorsJocCarac.JocCaracProgramaADBF_CP(v, joc);
                    v.resize(c.BytesPerCamp, ' ');
                }
                registre.replace(c.BytesAcumulats, c.BytesPerCamp, v);
            };
            const size_t r = inicis[k][grup];
            for (size_t g = 0; g < k; ++g)
                Posa(g, files[r][g]);
            for (size_t c = 0; c < columnes.size(); ++c) {
                const Resultat& x = resultats[k][columnes[c].o][grup][static_cast<size_t>(columnes[c].s)];
                Posa(k + c, x.es_text ? x.text : FormataCadena("%.17g", x.valor));
            }
            cos += registre;
        }
        if (ReemplacaFitxer(fitxer, *capcalera + cos) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, fitxer.c_str()));
            return 1;
        }
        BD4 sortida_bd;
        IniciaBD4(sortida_bd, BD4_DBF, std::move(t), 0);
        sortida_bd.alies = ALIES_PRINCIPAL;
        sortida_bd.alies_join = ALIES_PRINCIPAL;
        std::string rel_sortida = fitxer;
        CanviaExtensio(rel_sortida, "rel");
        if (EscriuRELDeBD4(rel_sortida, sortida_bd, ESCRIU_REL_VERSIO_4) != 0)
            return 1;
        EscriuCadenaINI(nullptr, nullptr, nullptr, rel_sortida);
    }
    return 0;
}
