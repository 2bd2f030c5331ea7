/*
 * Walks a URL-encoded query pair by pair and uses the values to fill table records and pick a
 * message language; apart from that, it makes one-byte files and deletes images with their REL.
 * One decoder serves both ways of reading a query: the resumable reader keeps its text and
 * position in shared state, while the lookup by name scans from the start with a position of its
 * own and leaves that state alone. Filling a record cell and choosing the language both go through
 * the lookup. A refused query ends either walk, but pairs completed before the bad spot have
 * already been delivered.
 */
#include "inst_vxr/cgi.h"

#include <cstdio>

#include "base/cadenes.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/flux.h"

namespace {

constexpr size_t MIDA_VALOR_CAMP_CGI = 256;

// The text is a copy, so the caller's query need not outlive the first call. There is one such
// state, so two walks cannot be interleaved.
struct EstatConsultaCGI {
    std::string Text;
    size_t Posicio = 0;
};
EstatConsultaCGI ConsultaCGI;

// One pair from pos: PARELL_CGI_LLEGIT with name and value, PARELL_CGI_FINAL
// at the end, PARELL_CGI_REFUSAT at "%00" or at a '%' with fewer than two
// characters after it (a query cut short: the walk ends with no result).
int LlegeixParell(const std::string& text, size_t& pos, std::string& nom, std::string& valor)
{
    nom.clear();
    valor.clear();
    bool igual = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '&') {
            ++pos;
            // The '&' is already consumed, so the next call starts on the following pair. Without
            // an '=' the name is discarded: "a&b=1" gives only b.
            if (igual)
                return PARELL_CGI_LLEGIT;
            nom.clear();
            continue;
        }
        if (c == '=') {
            ++pos;
            igual = true;
            continue;
        }
        char decodificat = c;
        if (c == '+') {
            decodificat = ' ';
            ++pos;
        } else if (c == '%' && pos + 2 >= text.size()) {
            // In "a=%4" the '%' is at 2 and the size is 4, so 2 + 2 >= 4 refuses; "a=%41" has size
            // 5 and decodes.
            return PARELL_CGI_REFUSAT;
        } else if (c == '%' && pos + 2 < text.size() && ValorDigitHex(text[pos + 1]) >= 0 &&
                   ValorDigitHex(text[pos + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, 'A'. Separators are tested on the raw character, so
            // "%26" and "%3D" put '&' and '=' into the text without splitting it.
            const int byte = ValorDigitHex(text[pos + 1]) * 16 + ValorDigitHex(text[pos + 2]);
            pos += 3;
            if (byte == 0)
                return PARELL_CGI_REFUSAT;
            if (byte == '\r')
                continue;
            decodificat = static_cast<char>(byte);
        } else {
            ++pos;
        }
        (igual ? valor : nom) += decodificat;
    }
    // The last pair has no '&' after it; the call after it finds no text left and reports the end.
    return igual ? PARELL_CGI_LLEGIT : PARELL_CGI_FINAL;
}

}  // namespace

void ReiniciaConsultaCGI() { ConsultaCGI = EstatConsultaCGI{}; }

int LlegeixParellConsultaCGI(std::string& nom, std::string& valor, const char* consulta)
{
    if (consulta) {
        ConsultaCGI.Text = consulta;
        ConsultaCGI.Posicio = 0;
    }
    const int r = LlegeixParell(ConsultaCGI.Text, ConsultaCGI.Posicio, nom, valor);
    // Moving to the end makes later calls report the end instead of resuming after the refused
    // escape.
    if (r == PARELL_CGI_REFUSAT)
        ConsultaCGI.Posicio = ConsultaCGI.Text.size();
    return r;
}

std::optional<std::string> DonaValorVariableConsultaCGI(const std::string& nom, const std::string& consulta, int n,
                                                        unsigned indicadors, size_t mida)
{
    if (n < 0)
        return std::nullopt;
    size_t pos = 0;
    std::string nom_parell, valor;
    int trobades = 0;
    while (LlegeixParell(consulta, pos, nom_parell, valor) == PARELL_CGI_LLEGIT) {
        const bool igual =
            (indicadors & CGI_SENSE_MAJUSCULES) ? IgualsSenseMajuscules(nom_parell, nom) : nom_parell == nom;
        // The counter moves only on a matching name: for n = 1, "a=1&b=2&a=3" skips the first a
        // and returns "3".
        if (!igual || trobades++ < n)
            continue;
        if (mida > 0 && valor.size() >= mida)
            return std::nullopt;
        return valor;
    }
    return std::nullopt;
}

int OmpleCampDeVariableCGI(const DescriptorTaulaDBF& taula, std::string& registre, const std::string& camp,
                           const std::string& variable, const std::string& consulta)
{
    const uint16_t index = DonaIndexCampDBF(taula, FILA_TAULA_PRINCIPAL, camp);
    if (index == CAMP_DBF_INEXISTENT) {
        std::fputs("Content-Type: text/plain\r\n\r\n", stdout);
        std::fputs(FormataStb(msg::No_puc_trobar_camp_s_taula_s, camp.c_str(), taula.NomFitxer.c_str()).c_str(),
                   stdout);
        return 1;
    }
    // The name must match in case. A variable that is absent, lies beyond a refused escape or
    // holds 256 bytes or more gets the same answer below.
    std::optional<std::string> valor = DonaValorVariableConsultaCGI(variable, consulta, 0, 0, MIDA_VALOR_CAMP_CGI);
    if (!valor) {
        std::printf("<HTML><BODY>\n\nFalta variable %s\n</BODY></HTML>\n", variable.c_str());
        return 1;
    }
    TreuBlancsExtrems(*valor);
    const size_t offset = DonaDesplacamentCampDBF(taula, FILA_TAULA_PRINCIPAL, index);
    const size_t amplada = DonaMidaCampDBF(taula, FILA_TAULA_PRINCIPAL, index);
    // A short record is extended with blanks first, so the replacement below stays within it and
    // keeps its length.
    if (offset + amplada > registre.size())
        registre.resize(offset + amplada, ' ');
    std::string cella = valor->substr(0, amplada);
    cella.resize(amplada, ' ');
    registre.replace(offset, amplada, cella);
    return 0;
}

int DonaIdiomaConsultaCGI(const std::string& consulta)
{
    const std::optional<std::string> valor = DonaValorVariableConsultaCGI("LANGUAGE", consulta, 0, CGI_SENSE_MAJUSCULES);
    if (!valor)
        return IDIOMA_ACTUAL;
    if (IgualsSenseMajuscules(*valor, "cat"))
        return IDIOMA_CATALA;
    if (IgualsSenseMajuscules(*valor, "spa"))
        return IDIOMA_CASTELLA;
    if (IgualsSenseMajuscules(*valor, "eng"))
        return IDIOMA_ANGLES;
    return IDIOMA_ACTUAL;
}

void MostraMissatgeSimple(const std::string& text) { MostraMissatgeError(text); }

std::optional<std::string> GeneraFitxerUnByte(const std::string& carpeta, const std::string& base, int n)
{
    const std::string nom = CreaNomFitxerUnicEx(carpeta, base, "", n, NOM_UNIC_ALEATORI);
    if (nom.empty()) {
        MostraMissatgeSimple(FormataStb(msg::Directori_temporal_s_no_operatiu, carpeta.c_str()));
        return std::nullopt;
    }
    Flux f(ObreFitxer(nom, "wb"));
    // The close is part of the test because buffered output may fail only when it is flushed.
    if (!f || std::fputc(nom[0], f.get()) == EOF || !TancaFlux(f)) {
        MostraMissatgeSimple(FormataStb(msg::No_puc_crear_s, nom.c_str()));
        return std::nullopt;
    }
    return nom;
}

// The REL by the suffix table of REL names, the extension's case ignored: an
// image never takes the REL of another kind of image with the same name.
int EsborraImatgeIREL(const std::string& imatge)
{
    // A missing image is no failure, and the result of its deletion is not reported: the return
    // value concerns the REL alone.
    if (ComprovaAccesFitxer(imatge, 0) == 0)
        EsborraFitxer(imatge);
    const std::string rel = DonaNomRELDeFitxerEx(imatge, nullptr, 0, REL_NOM_DERIVAT);
    if (rel.empty())
        return -1;
    TreuFitxerDeCauINI(rel);
    const int acces = ComprovaAccesFitxer(rel, 0);
    if (acces != 0)
        return acces;
    return EsborraFitxer(rel);
}
