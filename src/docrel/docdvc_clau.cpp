// The line format of the documentation files and its key reader.
#include <cmath>
#include <cstdio>
#include <string>

#include "docrel/docdvc.h"
#include "docrel/docdvc_intern.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/nombres.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"

EstatDocDvcT EstatDocDvc;

void ReiniciaDocDvc()
{
    EstatDocDvc = EstatDocDvcT{};
}

namespace docdvc {

std::string DeTXT(std::string text)
{
    return ConversorsJocCarac.JocCaracTXTAPrograma(text);
}

std::string ATXT(std::string text)
{
    return ConversorsJocCarac.JocCaracProgramaATXT(text);
}

// Makes a value fit on one line of the file: a line break inside it would start a line that the
// reader takes for another key. A CR LF pair becomes one blank, so "a\r\nb" gives "a b", and the
// cut to maxim comes after that.
std::string ValorLinia(std::string_view valor, size_t maxim)
{
    std::string resultat;
    resultat.reserve(valor.size());
    for (size_t i = 0; i < valor.size(); ++i) {
        if (valor[i] == '\r') {
            if (i + 1 < valor.size() && valor[i + 1] == '\n')
                ++i;
            resultat += ' ';
        } else if (valor[i] == '\n')
            resultat += ' ';
        else
            resultat += valor[i];
    }
    if (resultat.size() > maxim)
        resultat.resize(maxim);
    return resultat;
}

std::string EntreParentesis()
{
    return FormataCadena(" (%s)", EstatDocDvc.FitxerDocumentacioEnLectura.c_str());
}

void Avisa(const std::string& text)
{
    MostraMissatgeError(text);
}

// Infinite values and NaN count as unset too, besides those within the tolerance of 1e300 and
// -1e300.
bool EsRealNoPosat(double x)
{
    return !std::isfinite(x) || !SonDiferentsAmbToleranciaDouble(x, 1e300) ||
           !SonDiferentsAmbToleranciaDouble(x, -1e300);
}

// CR LF pairs are taken whole, so text that already has them does not get its line ends doubled,
// and mixed ends come out alike.
std::string AmbSaltsCRLF(const std::string& text)
{
    std::string resultat;
    resultat.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            resultat += "\r\n";
        } else
            resultat += text[i];
    }
    return resultat;
}

}  // namespace docdvc

using namespace docdvc;

bool LlegeixLiniaDocumentacio(std::FILE* f, std::string& linia)
{
    linia.clear();
    int c = std::getc(f);
    // Just an end of file before the first character gives false; an empty line gives true with an
    // empty text.
    if (c == EOF)
        return false;
    // A line ends at CR LF, LF or a bare CR, as the key search and the
    // writer (which turns a bare CR into CR LF) take it.
    while (c != EOF && c != '\n' && c != '\r') {
        linia += static_cast<char>(c);
        c = std::getc(f);
    }
    if (c == '\r') {
        // The character after a CR is dropped if it is the LF of the pair; another one belongs to
        // the next line and goes back to the stream.
        c = std::getc(f);
        if (c != '\n' && c != EOF)
            std::ungetc(c, f);
    }
    return true;
}

std::string& EscriuLimitsDocumentacio(std::string& text)
{
    // The numbers below are written out by hand and repeat the MAX_ constants of docdvc.h, so a
    // changed limit has to be changed here as well.
    text += FormataCadena("\n\n%s:\n", stb(0, msg::Limits_predefinits).c_str());
    text += FormataCadena("  file title  : %4d\t  |       flag value  : %4d\n", 254, 24);
    text += FormataCadena("  data type   : %4d\t  |       flag def'n  : %4d\n", 13, 65);
    text += FormataCadena("  file type   : %4d\t  |       category ## : %4d\n", 13, 255);
    text += FormataCadena("  ref. system : %4d\t  |       comment     : %4d\n", 79, 255);
    text += FormataCadena("  ref. units  : %4d\t  |\n", 65);
    text += FormataCadena("  pos'n error : %4d\t  |       id type     : %4d\n", 19, 11);
    text += FormataCadena("  resolution  : %4d\t  |       tolerance   : %4d\n", 19, 19);
    text += FormataCadena("  value units : %4d\t  |       ARC source  : %4d\n", 65, 260);
    text += FormataCadena("  value error : %4d\t  |       Ciclat ###  : %4d\n", 24, 260);
    return text;
}

// Reads forward character by character and does not put a refused line back: after
// CLAU_DOC_ALTRA_CLAU part of that line is consumed, so the caller cannot try another key on it.
int CercaClauDocumentacio(std::FILE* f, const char* clau, int mode)
{
    // -1 stands for a colon reached, with the character after it still to be judged.
    int resultat = -1;
    int c;
    do
        c = std::getc(f);
    while (c == '\r' || c == '\n');

    const char* k = clau ? clau : "";
    for (;;) {
        if (c == EOF) {
            resultat = CLAU_DOC_FINAL_FITXER;
            break;
        }
        // The colon belongs to the key's own line: a line without one is not
        // a key line, whatever the next line holds.
        if (c == '\n' || c == '\r') {
            resultat = CLAU_DOC_ALTRA_CLAU;
            break;
        }
        // With "columns     : 300" the seven letters are matched first; then *k is the terminating
        // zero and the blanks are passed over up to the colon.
        if (*k) {
            if (c != static_cast<unsigned char>(*k)) {
                resultat = CLAU_DOC_ALTRA_CLAU;
                break;
            }
            ++k;
        } else if (c == ':')
            break;
        c = std::getc(f);
        // This test comes before the next key character is compared, so a colon ends the search
        // even with part of the key unread: "file : x" matches "file title".
        if (c == ':')
            break;
    }
    if (resultat < 0) {
        c = std::getc(f);
        if (c == ' ')
            resultat = CLAU_DOC_TROBADA;
        else {
            // The character goes back because it is already part of the value: "file title
            // :Rivers" keeps its R for the line read that follows.
            if (c != EOF)
                std::ungetc(c, f);
            resultat = CLAU_DOC_SENSE_BLANC;
        }
    }

    const std::string nom_clau = clau ? clau : "";
    if (resultat == CLAU_DOC_FINAL_FITXER && mode != 0)
        Avisa(FormataCadena("%s (%s)", stb(0, msg::Error_llegint_fitxer_DOC).c_str(),
                            EstatDocDvc.FitxerDocumentacioEnLectura.c_str()));
    else if (resultat == CLAU_DOC_ALTRA_CLAU && mode != 0) {
        std::string text = FormataStb(msg::No_trobo_clau_s_documentacio, nom_clau.c_str());
        EscriuLimitsDocumentacio(text);
        Avisa(text + EntreParentesis());
    } else if (resultat == CLAU_DOC_SENSE_BLANC && mode == 1)
        Avisa(FormataStb(msg::Falta_blanc_clau_s, nom_clau.c_str()) + EntreParentesis());
    return resultat;
}

int LlegeixClauDocumentacio(std::string& desti, size_t mida, std::FILE* f, const char* clau, int mode)
{
    // A missing blank after the colon is a failure here, though mode 2 gives no message for it;
    // LlegeixCategories calls the search itself to accept such lines.
    if (CercaClauDocumentacio(f, clau, mode) != CLAU_DOC_TROBADA)
        return 1;
    std::string linia;
    const bool llegida = LlegeixLiniaDocumentacio(f, linia);
    // Line end and trailing blanks go before the length is tested, so padding does not count
    // against the limit. desti changes just on success.
    TreuSaltsLiniaFinals(linia);
    TreuBlancsFinals(linia);
    if (llegida && linia.size() + 1 <= mida) {
        desti = linia;
        return 0;
    }
    if (mode != 0) {
        std::string text = FormataStb(msg::No_puc_llegir_clau_s,
                                      FormataCadena("'%s' (%s)", clau ? clau : "",
                                                    EstatDocDvc.FitxerDocumentacioEnLectura.c_str())
                                          .c_str());
        EscriuLimitsDocumentacio(text);
        Avisa(text);
    }
    return 1;
}
