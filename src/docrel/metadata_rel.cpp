#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "docrel/metadata.h"
#include "docrel/seccions_rel.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "jpeg/bandes_rel.h"
#include "plataforma/fitxers.h"

namespace {

constexpr size_t MIDA_VALOR = 1024;
constexpr const char* ABSENT = "\x01";
constexpr const char* SECCIO_TECNICS = "OVERVIEW:ASPECTES_TECNICS";
constexpr const char* SECCIO_BANDES = "ATTRIBUTE_DATA";
constexpr const char* SECCIO_EXTENT = "EXTENT";

std::optional<std::string> Llegeix(const std::string& seccio, const std::string& clau, const std::string& rel)
{
    std::string v = GPPS_QL(seccio.c_str(), clau.c_str(), ABSENT, MIDA_VALOR, rel);
    if (v == ABSENT)
        return std::nullopt;
    return v;
}

double LlegeixReal(const std::string& seccio, const std::string& clau, const std::string& rel, double defecte)
{
    const auto v = Llegeix(seccio, clau, rel);
    if (!v || v->empty())
        return defecte;
    char* fi = nullptr;
    const double r = std::strtod(v->c_str(), &fi);
    return fi == v->c_str() ? defecte : r;
}

int32_t LlegeixEnter(const std::string& seccio, const std::string& clau, const std::string& rel, int32_t defecte)
{
    const double r = LlegeixReal(seccio, clau, rel, defecte);
    return std::isfinite(r) && std::fabs(r) < 2147483647.0 ? static_cast<int32_t>(r) : defecte;
}

void LlegeixEnvolupant(Envolupant& env, const std::string& seccio, const std::string& rel)
{
    env.MinX = LlegeixReal(seccio, "MinX", rel, env.MinX);
    env.MaxX = LlegeixReal(seccio, "MaxX", rel, env.MaxX);
    env.MinY = LlegeixReal(seccio, "MinY", rel, env.MinY);
    env.MaxY = LlegeixReal(seccio, "MaxY", rel, env.MaxY);
}

std::vector<std::string> SeparaComes(const std::string& text)
{
    std::vector<std::string> r;
    std::string actual;
    for (char c : text + ",") {
        if (c == ',') {
            std::string t = actual;
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
                t.pop_back();
            size_t i = t.find_first_not_of(" \t");
            if (i != std::string::npos)
                r.push_back(t.substr(i));
            actual.clear();
        } else {
            actual.push_back(c);
        }
    }
    return r;
}

std::string Real(double v) { return FormataCadena("%.17g", v); }

void Clau(std::string& text, const std::string& clau, const std::string& valor)
{
    text += clau + "=" + valor + "\r\n";
}

// A free text as the INI cache would write it.
std::string ValorTextEscrit(const std::string& text)
{
    return ValorEscritINI(PreparaTextINI(TextAValorREL(text), true).value_or(""));
}

void Seccio(std::string& text, const std::string& nom) { text += "\r\n[" + nom + "]\r\n"; }

void EscriuEnvolupant(std::string& text, const Envolupant& env)
{
    Clau(text, "MinX", Real(env.MinX));
    Clau(text, "MaxX", Real(env.MaxX));
    Clau(text, "MinY", Real(env.MinY));
    Clau(text, "MaxY", Real(env.MaxY));
}

}  // namespace

std::string DonaNomRELCapa(const std::string& nom)
{
    std::string ext = DonaExtensio(nom);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "rel")
        return nom;
    const char lletra = ext == "jpg" ? 'J' : ext == "png" ? 'G' : ext == "gif" ? 'F' : 'I';
    return TreuExtensio(nom) + lletra + ".rel";
}

int LlegeixMetaDades(const std::string& nom, std::unique_ptr<MetaDadesCapa>& out, unsigned flags)
{
    (void)flags;
    out.reset();
    const std::string rel = DonaNomRELCapa(nom);
    const auto indexs = Llegeix(SECCIO_BANDES, "IndexsNomsCamps", rel);
    std::vector<std::string> fitxers;
    if (!indexs || DonaFitxersBandesREL(fitxers, rel) == FITXERS_BANDES_SENSE_MEMORIA) {
        MostraMissatgeError(stb(0, msg::Error_llegint_metadades_originals));
        return METADADES_NO_LLEGIDES;
    }
    auto md = std::make_unique<MetaDadesCapa>();
    md->AspectesTecnics.columns = LlegeixEnter(SECCIO_TECNICS, "columns", rel, 0);
    md->AspectesTecnics.rows = LlegeixEnter(SECCIO_TECNICS, "rows", rel, 0);
    md->AspectesTecnics.QualitatJPEG = static_cast<uint16_t>(std::clamp(LlegeixEnter(SECCIO_TECNICS, "QualitatJPEG", rel, 0), 0, 100));
    for (int i = 1;; ++i) {
        const auto linia = Llegeix(SECCIO_TECNICS, "comment" + std::to_string(i), rel);
        if (!linia)
            break;
        md->AspectesTecnics.comment[0] += *linia + "\r\n";
    }
    LlegeixEnvolupant(md->Extensio.Env, SECCIO_EXTENT, rel);
    if (md->AspectesTecnics.columns > 0)
        md->AspectesTecnics.CostatCellaX = (md->Extensio.Env.MaxX - md->Extensio.Env.MinX) / md->AspectesTecnics.columns;
    if (md->AspectesTecnics.rows > 0)
        md->AspectesTecnics.CostatCellaY = (md->Extensio.Env.MaxY - md->Extensio.Env.MinY) / md->AspectesTecnics.rows;
    for (int i = 1;; ++i) {
        const std::string s = std::string(SECCIO_LLINATGE) + ":PROCESS" + std::to_string(i);
        const auto history = LlegeixTextREL(s, "history", rel), purpose = LlegeixTextREL(s, "purpose", rel);
        if (!history && !purpose)
            break;
        ProcesLlinatge proces;
        proces.history = history;
        proces.purpose = purpose;
        md->llinatge.Process.push_back(std::move(proces));
    }
    const std::vector<std::string> index = SeparaComes(*indexs);
    const auto tipus_comu = Llegeix(SECCIO_BANDES, "TipusCompressio", rel);
    for (size_t i = 0; i < index.size(); ++i) {
        DescriptorBanda b;
        b.NomIndex = index[i];
        b.Nom = Llegeix(SECCIO_BANDES, "NomCamp_" + index[i], rel).value_or(index[i]);
        b.NomFitxer = i < fitxers.size() ? fitxers[i] : "";
        const std::string s = std::string(SECCIO_BANDES) + ":" + b.Nom;
        b.Canal = LlegeixEnter(s, "canal", rel, 1) - 1;
        b.Columnes = LlegeixEnter(s, "columns", rel, md->AspectesTecnics.columns);
        b.Files = LlegeixEnter(s, "rows", rel, md->AspectesTecnics.rows);
        const std::string tipus = Llegeix(s, "TipusCompressio", rel).value_or(tipus_comu.value_or("byte"));
        if (!DonaTipusDadaRasterDeNom(b.TipusDades, tipus)) {
            MostraMissatgeError(stb(0, msg::Error_llegint_metadades_originals));
            return METADADES_NO_LLEGIDES;
        }
        uint64_t mida = 0;
        if (DonaMidaFilaSegonsTipusDada(mida, b.TipusDades->Codi, static_cast<uint32_t>(std::max(b.Columnes, 0))) &&
            !EsTipusDadaRLE(b.TipusDades->Codi))
            b.MidaFila = static_cast<uint32_t>(mida);
        if (const auto nodata = Llegeix(s, "NODATA", rel); nodata && !nodata->empty()) {
            b.TeNODATA = 1;
            b.TextNODATA = *nodata;
            b.NODATA = std::strtod(nodata->c_str(), nullptr);
            b.DefinicioNODATA = Llegeix(s, "NODATADef", rel).value_or("").substr(0, MAX_DEFINICIO_NODATA);
        }
        b.Extensio = md->Extensio;
        LlegeixEnvolupant(b.Extensio.Env, s + ":EXTENT", rel);
        b.CostatCellaX = b.Columnes > 0 ? (b.Extensio.Env.MaxX - b.Extensio.Env.MinX) / b.Columnes : 0;
        b.CostatCellaY = b.Files > 0 ? (b.Extensio.Env.MaxY - b.Extensio.Env.MinY) / b.Files : 0;
        b.resolution = LlegeixReal(s, "resolution", rel, b.CostatCellaX);
        b.ResolutionY = LlegeixReal(s, "ResolutionY", rel, b.CostatCellaY);
        b.Estadistics.Minim = LlegeixReal(s, "min", rel, 1e300);
        b.Estadistics.Maxim = LlegeixReal(s, "max", rel, -1e300);
        md->Bandes.Bandes.push_back(std::move(b));
    }
    out = std::move(md);
    return 0;
}

int EscriuMetaDades(const std::string& nom, const MetaDadesCapa& md, unsigned flags)
{
    (void)flags;
    const std::string rel = DonaNomRELCapa(nom);
    const std::string carpeta = DonaAdreca(rel);
    std::string t;
    t += "[" + std::string(SECCIO_VERSIO_METADADES) + "]\r\n";
    Clau(t, CLAU_VERS_METADADES, std::to_string(VERSIO_METADADES_ACTUAL));
    Clau(t, CLAU_SUBVERS_METADADES, std::to_string(SUBVERSIO_METADADES_ACTUAL));
    Seccio(t, SECCIO_TECNICS);
    Clau(t, "columns", std::to_string(md.AspectesTecnics.columns));
    Clau(t, "rows", std::to_string(md.AspectesTecnics.rows));
    if (md.AspectesTecnics.QualitatJPEG)
        Clau(t, "QualitatJPEG", std::to_string(md.AspectesTecnics.QualitatJPEG));
    {
        int n = 0;
        size_t i = 0;
        while (i < md.AspectesTecnics.comment[0].size()) {
            size_t fi = md.AspectesTecnics.comment[0].find_first_of("\r\n", i);
            if (fi == std::string::npos)
                fi = md.AspectesTecnics.comment[0].size();
            Clau(t, "comment" + std::to_string(++n), ValorEscritINI(md.AspectesTecnics.comment[0].substr(i, fi - i)));
            i = fi;
            if (i < md.AspectesTecnics.comment[0].size() && md.AspectesTecnics.comment[0][i] == '\r')
                ++i;
            if (i < md.AspectesTecnics.comment[0].size() && md.AspectesTecnics.comment[0][i] == '\n')
                ++i;
        }
    }
    Seccio(t, SECCIO_EXTENT);
    EscriuEnvolupant(t, md.Extensio.Env);
    Seccio(t, SECCIO_BANDES);
    std::string indexs;
    for (const DescriptorBanda& b : md.Bandes.Bandes)
        indexs += (indexs.empty() ? "" : ",") + b.NomIndex;
    Clau(t, "IndexsNomsCamps", indexs);
    for (const DescriptorBanda& b : md.Bandes.Bandes)
        Clau(t, "NomCamp_" + b.NomIndex, b.Nom);
    for (const DescriptorBanda& b : md.Bandes.Bandes) {
        const std::string s = std::string(SECCIO_BANDES) + ":" + b.Nom;
        Seccio(t, s);
        // Files beside the REL are named without their folder.
        std::string fitxer = b.NomFitxer;
        if (EsElMateixFitxer(DonaAdreca(fitxer), carpeta) == 1)
            fitxer = DonaNomSenseAdreca(fitxer);
        Clau(t, "NomFitxer", fitxer);
        if (b.Canal)
            Clau(t, "canal", std::to_string(b.Canal + 1));
        Clau(t, "columns", std::to_string(b.Columnes));
        Clau(t, "rows", std::to_string(b.Files));
        if (b.TipusDades)
            Clau(t, "TipusCompressio", std::string(b.TipusDades->Nom));
        if (b.TeNODATA) {
            Clau(t, "NODATA", b.TextNODATA.value_or(Real(b.NODATA)));
            Clau(t, "NODATADef", b.DefinicioNODATA);
        }
        if (b.Estadistics.Minim <= b.Estadistics.Maxim) {
            Clau(t, "min", Real(b.Estadistics.Minim));
            Clau(t, "max", Real(b.Estadistics.Maxim));
        }
        Clau(t, "resolution", Real(b.resolution));
        Clau(t, "ResolutionY", Real(b.ResolutionY));
        Seccio(t, s + ":EXTENT");
        EscriuEnvolupant(t, b.Extensio.Env);
    }
    for (size_t i = 0; i < md.llinatge.Process.size(); ++i) {
        const ProcesLlinatge& p = md.llinatge.Process[i];
        Seccio(t, std::string(SECCIO_LLINATGE) + ":PROCESS" + std::to_string(i + 1));
        if (p.history)
            Clau(t, "history", ValorTextEscrit(*p.history));
        if (p.purpose)
            Clau(t, "purpose", ValorTextEscrit(*p.purpose));
    }
    TreuFitxerDeCauINI(rel);
    if (ReemplacaFitxer(rel, t) != 0) {
        MostraMissatgeError(FormataStb(msg::No_puc_crear_s, rel.c_str()));
        return 1;
    }
    return 0;
}
