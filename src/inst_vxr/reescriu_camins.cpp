/*
 * Rewrites the paths held inside installed files so that they name where the package's files were
 * put. ReescriuCaminsFitxer chooses a reader by extension, and the reader passes its references to
 * a callback. After extraction that callback is ReapuntaReferenciaCami, which consults the table
 * of stored paths and then the package's folder variables. ReapuntaCaminsEntrada drives this for
 * one entry or for its related files, and is installed as a hook together with the pass over DVA
 * lists. PreparaCamiPerDesar works the other way, giving references the marked form that is undone
 * here. Output is written through EscriuResultat, which carries over date and attributes.
 */
#include "inst_vxr/reescriu_camins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/cp1252.h"
#include "base/majuscules.h"
#include "base/ordre_bytes.h"
#include "dbf/f_dbf.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/html.h"
#include "general/ini.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/opcions.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/referencies.h"
#include "plataforma/flux.h"
#include "plataforma/noms.h"

namespace {

// A DBF character field holds at most this many characters, and a record at
// most the 16-bit record length.
constexpr size_t MAX_AMPLADA_CAMP_CAMI = 254;
// The record length is two bytes in the table header, so widening fields must never take it past
// 65535.
constexpr size_t MAX_LONGITUD_REGISTRE = 0xFFFF;

// What is kept between calls: the parameter file that folder variables are read from when
// CamiFitxerParametres is not set. ReiniciaReescripturaCamins empties it again.
struct EstatReescriptura {
    std::optional<std::string> FitxerParametres;
};
EstatReescriptura Reescriptura;

std::string TXTAPrograma(std::string text) { return ConversorsJocCarac.JocCaracTXTAPrograma(text); }
std::string ProgramaATXT(std::string text) { return ConversorsJocCarac.JocCaracProgramaATXT(text); }

// An empty text passes, as all_of over nothing is true; one character that a path may not hold
// makes it fail.
bool TeCaractersCami(const std::string& text) { return std::all_of(text.begin(), text.end(), EsCaracterValidCami); }

// The date and attributes of a file, to be given back after it is replaced.
struct DataIAtributs {
    EntradaPaquetVXZ entrada;
    bool llegida = false;
};

DataIAtributs LlegeixDataIAtributs(const std::string& fitxer)
{
    DataIAtributs d;
    d.entrada.CamiSortida = fitxer;
    d.llegida = LlegeixDataIAtributsFitxer(d.entrada) == 0;
    return d;
}

// Takes its own copy, so that the output's path can replace the input's in it. When the reading
// failed nothing is applied, and the output keeps the date of its writing.
void PosaDataIAtributs(DataIAtributs d, const std::string& fitxer)
{
    if (!d.llegida)
        return;
    d.entrada.CamiSortida = fitxer;
    PosaDataIAtributsFitxerExtret(d.entrada);
}

// Writes the output through the one replacement routine, the output's
// attributes cleared first and the input's date and attributes given to it.
int EscriuResultat(const std::string& sortida, const std::string& entrada,
                   const std::function<bool(std::FILE*)>& escriu)
{
    // Read before anything is written: input and output may be the same file, and its old date
    // would be gone afterwards.
    const DataIAtributs data = LlegeixDataIAtributs(entrada);
    const int atributs = DonaAtributsFitxer(sortida);
    if (atributs > 0)
        PosaAtributsFitxer(sortida, 0);
    if (ReemplacaContingutFitxer(sortida, escriu) != 0) {
        // The attributes cleared above are put back when the replacement fails, so that a
        // read-only file does not end up writable.
        if (atributs > 0)
            PosaAtributsFitxer(sortida, static_cast<unsigned>(atributs));
        MostraMissatgeError(stb(0, msg::Error_escriptura_disc_xarxa) + "\n" + sortida);
        return 1;
    }
    PosaDataIAtributs(data, sortida);
    return 0;
}

int EscriuText(const std::string& sortida, const std::string& entrada, const std::string& contingut,
               const std::string& original)
{
    // An unchanged file in place is left alone: same bytes, same date.
    if (contingut == original && EsElMateixFitxer(sortida, entrada) == 1)
        return 0;
    return EscriuResultat(sortida, entrada, [&](std::FILE* f) {
        return std::fwrite(contingut.data(), 1, contingut.size(), f) == contingut.size();
    });
}

std::string UneixCRLF(const std::vector<std::string>& linies)
{
    std::string text;
    for (const std::string& l : linies) {
        text += l;
        text += "\r\n";
    }
    return text;
}

// Binds the callback to what stays the same for a whole file, so that the readers pass only the
// reference. It keeps the referent's name by reference, so that string must outlive it.
struct Reescriptor {
    const std::string& fitxer_referent;
    const TaulaCamins* taula;
    DescripcioPaquetVXZ* descripcio;
    void* valor;
    FuncioPreguntaVariableVXZ pregunta;
    FuncioReescripturaCami reescriu;

    std::string operator()(const std::string& referencia) const
    {
        std::string sortida;
        // Declined, the value is what the hook left: the reference without
        // the mark it carried, or as read when it began with no mark (a hook
        // that left nothing leaves the reference as read).
        if (reescriu(sortida, referencia, fitxer_referent, taula, descripcio, valor, pregunta) == 0 && sortida.empty())
            sortida = referencia;
        return sortida;
    }
};

// Map and REL lines: each reference line written as its key and the new path.
std::vector<std::string> ReescriuLiniesClau(std::vector<std::string> linies, const Reescriptor& r, bool rel)
{
    for (std::string& linia : linies) {
        const std::optional<ClauReferencia> clau = rel ? DonaClauReferenciaREL(linia) : DonaClauReferenciaMapa(linia);
        if (!clau)
            continue;
        // Longitud is how much of the line the key takes up; the reference is what follows. A line
        // without a key, or with nothing after it, is kept as read.
        std::string valor = linia.substr(clau->Longitud);
        NetejaReferencia(valor);
        if (valor.empty())
            continue;
        linia = clau->Nom + ProgramaATXT(r(TXTAPrograma(valor)));
    }
    return linies;
}

// Only the lines at the head of the file are handled: the first one that is not a documentation
// line ends the loop, so body text that happens to begin alike is left alone. In both kinds of
// reference line the value starts at column 13, because "ARC source  :" has 13 characters and so
// do "Ciclat ", a number padded to five places and a colon.
std::vector<std::string> ReescriuLiniesDocumentacio(std::vector<std::string> linies, const Reescriptor& r, bool dva)
{
    for (std::string& linia : linies) {
        if (!EsLiniaDocumentacio(linia))
            break;
        const bool es_referencia =
            dva ? linia.compare(0, 7, "Ciclat ") == 0 : linia.compare(0, 13, "ARC source  :") == 0;
        if (!es_referencia)
            continue;
        std::string valor = TXTAPrograma(linia.substr(13));
        NetejaReferencia(valor);
        if (valor.empty())
            continue;
        // These lines may leave the extension out, while the lookup needs the whole file name: in
        // a DVA file "mapes\zones" is looked up as "mapes\zones.pol".
        if (DonaExtensio(valor).empty())
            valor += dva ? ".pol" : ".arc";
        linia = linia.substr(0, 13) + " " + ProgramaATXT(r(valor));
    }
    return linies;
}

std::string ReescriuHTML(const std::vector<std::string>& linies, const Reescriptor& r)
{
    std::string text = RecorreEnllacosHTML(UneixLiniesHTML(linies), [&](const std::string& valor) -> std::optional<std::string> {
        if (EsEnllacNoLocal(valor))
            return std::nullopt;
        std::string v = valor;
        std::string prefix;
        if (v.compare(0, 7, "file://") == 0) {
            prefix = "file://";
            v.erase(0, 7);
        }
        NetejaReferencia(v);
        if (v.empty())
            return std::nullopt;
        ConversorsJocCarac.JocCaracANSIAPrograma(v);
        std::string nou = r(v);
        ConversorsJocCarac.JocCaracProgramaAANSI(nou);
        std::replace(nou.begin(), nou.end(), '\\', '/');
        return prefix + nou;
    });
    std::string sortida;
    sortida.reserve(text.size() + linies.size());
    // The joined text ends its lines with a bare line feed. Each becomes CR LF, the form in which
    // ReescriuCaminsFitxer compares the result with the lines it read.
    for (char c : text) {
        if (c == '\n')
            sortida += '\r';
        sortida += c;
    }
    return sortida;
}

// --- Tables -----------------------------------------------------------------------

struct CellaNova {
    // Cells are listed by record and, within a record, by field. EscriuDBFAmpliada relies on that
    // order.
    uint32_t registre;
    uint16_t camp;
    std::string valor;  // in the table's code page
};

// Writes the table with the planned widths and new cells, reading its
// records again from the input.
bool EscriuDBFAmpliada(std::FILE* f, std::FILE* entrada, const CapcaleraDBFSimple& cap,
                       const std::vector<uint8_t>& amplades, const std::vector<CellaNova>& noves)
{
    // Everything before the first record is copied as read; only the field widths and the record
    // length are then changed in it.
    std::string capcalera(cap.OffsetPrimerRegistre, '\0');
    if (std::fseek(entrada, 0, SEEK_SET) != 0 ||
        std::fread(capcalera.data(), 1, capcalera.size(), entrada) != capcalera.size())
        return false;
    size_t longitud = cap.BytesPerRegistre;
    for (size_t i = 0; i < cap.Camps.size(); ++i) {
        longitud += amplades[i] - cap.Camps[i].Amplada;
        // The table's own header takes 32 bytes and each field descriptor 32 more, with the width
        // at byte 16 of the descriptor. For field 2 that is byte 32 + 64 + 16 = 112.
        capcalera[32 + 32 * i + 16] = static_cast<char>(amplades[i]);
    }
    // Bytes 10 and 11 hold the record length, low byte first. Both callers have checked that the
    // sum fits in 16 bits.
    EscriuU16LE(capcalera.data() + 10, static_cast<uint16_t>(longitud));
    if (std::fwrite(capcalera.data(), 1, capcalera.size(), f) != capcalera.size())
        return false;
    std::string registre(cap.BytesPerRegistre, '\0');
    std::string nou;
    size_t k = 0;
    for (uint32_t r = 0; r < cap.nRegistres; ++r) {
        if (std::fread(registre.data(), 1, registre.size(), entrada) != registre.size())
            return false;
        // The first byte of a record is its deletion flag, which belongs to no field.
        nou.assign(1, registre[0]);
        size_t offset = 1;
        for (size_t i = 0; i < cap.Camps.size(); ++i) {
            const size_t amplada = cap.Camps[i].Amplada;
            // One index is enough because the cells come in the order of this walk. A cell out of
            // order would never be reached, and every cell after it would be lost with it.
            if (k < noves.size() && noves[k].registre == r && noves[k].camp == i) {
                nou += noves[k].valor;
                nou.append(amplades[i] - noves[k].valor.size(), ' ');
                ++k;
            } else {
                // An unchanged cell keeps its bytes and gains only the spaces its field grew by:
                // 20 characters in a field widened from 20 to 35 are followed by 15 spaces.
                nou.append(registre, offset, amplada);
                nou.append(amplades[i] - amplada, ' ');
            }
            offset += amplada;
        }
        nou.append(registre, offset, std::string::npos);
        if (std::fwrite(nou.data(), 1, nou.size(), f) != nou.size())
            return false;
    }
    // What follows the records (the end-of-file mark) as it was.
    char bloc[4096];
    size_t n;
    while ((n = std::fread(bloc, 1, sizeof bloc, entrada)) > 0)
        if (std::fwrite(bloc, 1, n, f) != n)
            return false;
    return !std::ferror(entrada);
}

// Goes over the table twice. The first pass offers the character cells to the callback and
// collects the new values with the widths they need; the second writes the table. It can't be done
// in one, because the widths stand in the header, ahead of the records. Returns 0, or 1 after
// showing the error.
int ReescriuDBF(const std::string& sortida, const std::string& entrada, const Reescriptor& r)
{
    Flux f(ObreFitxer(entrada, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, entrada.c_str()));
        return 1;
    }
    CapcaleraDBFSimple cap;
    if (LlegeixCampsDBFSimple(f.get(), entrada, cap) != 0) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, entrada.c_str()));
        return 1;
    }
    // The code in the table header decides; the separate character set file is consulted only when
    // that code is 0.
    if (cap.CodiJocCaracters == 0)
        cap.JocCaracCpg = LlegeixJocCaracCpg(entrada);
    const int joc = DonaJocCaracDBF(cap.CodiJocCaracters, cap.JocCaracCpg);
    std::vector<uint8_t> amplades;
    for (const CampDBFSimple& c : cap.Camps)
        amplades.push_back(c.Amplada);
    size_t longitud = cap.BytesPerRegistre;
    std::vector<CellaNova> noves;

    // One pass finds every new cell and the width each field needs.
    if (std::fseek(f.get(), cap.OffsetPrimerRegistre, SEEK_SET) != 0) {
        MostraMissatgeError(stb(0, msg::Error_lectura_fitxer));
        return 1;
    }
    std::string registre(cap.BytesPerRegistre, '\0');
    for (uint32_t reg = 0; reg < cap.nRegistres; ++reg) {
        if (std::fread(registre.data(), 1, registre.size(), f.get()) != registre.size()) {
            MostraMissatgeError(stb(0, msg::Error_lectura_fitxer) + "\n" + entrada);
            return 1;
        }
        // Starts after the deletion flag and moves on for fields of every type, so that the
        // skipped ones still count towards the position of the next.
        size_t offset = 1;
        for (uint16_t i = 0; i < cap.Camps.size(); ++i) {
            const CampDBFSimple& camp = cap.Camps[i];
            const size_t inici = offset;
            offset += camp.Amplada;
            if (camp.Tipus != 'C')
                continue;
            std::string cella = registre.substr(inici, camp.Amplada);
            // A cell may be ended by a zero byte instead of being filled with spaces; what lies
            // after the zero is not part of the value.
            cella.resize(strnlen(cella.c_str(), cella.size()));
            NetejaReferencia(cella);
            if (cella.empty())
                continue;
            ConverteixJocCaracDBFAPrograma(cella, joc, entrada, cap.SubstitucioInformada);
            std::string nou;
            // The callback is called directly because its result matters here: on 0 the cell's
            // bytes stay untouched, whereas operator() would hand back whatever text the callback
            // left.
            if (r.reescriu(nou, cella, r.fitxer_referent, r.taula, r.descripcio, r.valor, r.pregunta) == 0)
                continue;
            ConverteixProgramaAJocCaracDBF(nou, joc);
            if (nou.size() > amplades[i]) {
                // With a field of 40 in a record of 200 bytes, a path of 60 characters makes the
                // field 60 and the record 220. Later cells of that field are measured against 60,
                // so the growth is counted once.
                const size_t creixement = nou.size() - amplades[i];
                if (nou.size() > MAX_AMPLADA_CAMP_CAMI || longitud + creixement > MAX_LONGITUD_REGISTRE) {
                    // The cell keeps its bytes: a width the header cannot hold
                    // would lose the table.
                    MostraMissatgeError(FormataStb(msg::Cami_no_cap_camp_taula_s_s_s, nou.c_str(), camp.Nom.c_str(),
                                                   entrada.c_str()));
                    continue;
                }
                longitud += creixement;
                amplades[i] = static_cast<uint8_t>(nou.size());
            }
            noves.push_back({reg, i, std::move(nou)});
        }
    }
    // With nothing to change, a table rewritten in place is left alone. When the output is another
    // file the table is still copied, since that file has to be written.
    if (noves.empty() && EsElMateixFitxer(sortida, entrada) == 1)
        return 0;
    bool llegit = true;
    const int resultat = EscriuResultat(sortida, entrada, [&](std::FILE* desti) {
        llegit = EscriuDBFAmpliada(desti, f.get(), cap, amplades, noves);
        return llegit;
    });
    return resultat;
}

// Expects the extension in lower case and without its dot. "dsn" is listed although nothing in
// such a file is rewritten: it only gets the INI calls in ReescriuCaminsFitxer.
bool EsExtensioAmbReferencies(const std::string& ext)
{
    for (const char* e : {"vxm", "rel", "dbf", "dvp", "dva", "htm", "html", "dsn"})
        if (ext == e)
            return true;
    return false;
}

// The resolved folder of the variable, or the value of the key, as a
// program path (a Linux folder taken through the name hooks).
std::string CarpetaPrograma(const std::string& text)
{
    if (!text.empty() && text[0] == '/')
        return NomLinuxAPrograma(text);
    return text;
}

std::string RestaCamiVariable(const std::string& cami)
{
    // The search starts at 1 to skip the opening percent sign, and one separator after the closing
    // sign is dropped too: "%DADES%\mapa.vxm" gives "mapa.vxm". Without a closing sign, npos + 1
    // wraps to 0 and the text is taken from its start.
    const size_t fi = cami.find('%', 1);
    size_t inici = fi + 1;
    if (inici < cami.size() && EsSeparadorCami(cami[inici]))
        ++inici;
    return cami.substr(inici);
}

std::string FitxerParametres()
{
    // CamiFitxerParametres wins over the name given to PosaFitxerParametresVariables. An empty
    // result means there is no parameter file, and variables are then neither read nor written.
    if (CamiFitxerParametres)
        return *CamiFitxerParametres;
    return Reescriptura.FitxerParametres.value_or("");
}

}  // namespace

// --- Hook and rewriting ------------------------------------------------------------

std::string RestauraSufixCamiSegonsExtensio(const std::string& nou, const std::string& llegida,
                                            const std::string& extensio)
{
    // Puts back what was taken off the reference before its lookup, finding it again in the text
    // as read. With "vell\a.htm#cap2" read and "C:\nou\a.htm" found, the part from the '#' on is
    // added, giving "C:\nou\a.htm#cap2".
    std::string resultat = nou;
    const std::string ext = MinusculesASCII(extensio);
    std::string llegit = llegida;
    TreuBlancsFinals(llegit);
    std::erase(llegit, '"');
    if (ext == "htm" || ext == "html") {
        const size_t p = CercaSubcadenaSenseMajuscules(llegit, "." + ext + "#");
        if (p != std::string::npos)
            resultat += llegit.substr(p + 1 + ext.size());
    } else if (ext == "dbf") {
        // A table reference may carry an /R option, which goes in front of the new path. It is
        // extracted from a copy, because the call removes it from the text it is given.
        std::string opcio;
        std::string copia = llegit;
        if (TreuOpcioLiniaOrdres(copia, "/R", true, false, &opcio, 11, false))
            resultat = "/R" + opcio + " " + resultat;
    }
    // The ARG mark is the outermost part, so it is added last, around any /R option, and it is
    // taken from the text as read, quotes included.
    if (TeMarcaArg(llegida, "<ARG=")) {
        std::string valor = llegida;
        ExtreuValorMarcaArg(valor, "<ARG=");
        resultat = "<ARG=" + valor + ">" + resultat;
    }
    return resultat;
}

// Returns 1 when the reference was re-pointed and 0 when it was not; sortida is set in both cases.
// An unmarked relative reference is settled by its referent's stored place alone. Any other is
// looked up in the table first and, when it is not there, resolved through a folder variable.
int ReapuntaReferenciaCami(std::string& sortida, const std::string& referencia, const std::string& fitxer_referent,
                           const TaulaCamins* taula, DescripcioPaquetVXZ* descripcio, void* valor,
                           FuncioPreguntaVariableVXZ pregunta)
{
    // The packing side marks only a reference that is not empty, holds
    // nothing a path may not hold and does not begin with a mark itself: a
    // first '*' or '?' before anything else is part of the value, which is
    // left as it was (so a second pass changes nothing).
    sortida = referencia;
    std::string llegida = referencia;
    bool marcada = false, relativa = false;
    if (!llegida.empty() && (llegida[0] == '*' || llegida[0] == '?')) {
        if (llegida.size() == 1 || llegida[1] == '*' || llegida[1] == '?' || !TeCaractersCami(llegida.substr(1)))
            return 0;
        // A '*' asks for the result relative to the referent's folder, a '?' for the path as
        // found. So "*mapes\a.dbf" is looked up as "mapes\a.dbf" and written back relative.
        marcada = true;
        relativa = llegida[0] == '*';
        llegida.erase(0, 1);
    }
    sortida = llegida;
    if (!TeCaractersCami(llegida))
        return 0;
    const std::string ext = DonaExtensioDocument(llegida);
    std::string cami = TreuSufixCamiSegonsExtensio(llegida, ext);
    TreuBlancsExtrems(cami);
    const std::string carpeta = DonaAdreca(fitxer_referent);
    // Finishes a path that was found: made relative if asked, then given its suffix and marks
    // again. A result that differs from the reference only in case counts as no change.
    auto acaba = [&](std::string nou) {
        if (relativa)
            DonaCamiRelatiu(carpeta, nou);
        sortida = RestauraSufixCamiSegonsExtensio(nou, llegida, ext);
        return IgualsSenseMajuscules(sortida, llegida) ? 0 : 1;
    };

    // An unmarked relative reference is relative to the file that holds it:
    // it is looked up from that file's stored place and stays relative.
    if (!marcada && !cami.empty() && !EsCamiAbsolut(cami) && !EsReferenciaVariable(cami) &&
        DonaLongitudPrefixURL(cami, false) == 0) {
        // If the referent was stored as "dades\a.vxm" and names "fons\b.dbf", the table is
        // searched for "dades\fons\b.dbf". A referent that is not in the table leaves the
        // reference as read.
        const std::optional<std::string> desat_referent = CercaCamiDesatDeSortida(fitxer_referent, taula);
        if (!desat_referent)
            return 0;
        std::string desat = UneixCami(DonaAdreca(*desat_referent), cami);
        SimplificaCami(desat);
        const std::optional<std::string> nou = CercaCamiDesat(desat, taula);
        if (!nou)
            return 0;
        relativa = true;
        return acaba(*nou);
    }

    if (const std::optional<std::string> nou = CercaCamiDesat(cami, taula)) {
        // Only a file that is there gets the form the reference was stored
        // in (relative, its suffix); otherwise the reference names where the
        // package put it, as it is.
        // (Looked for where it lies: a file held apart until re-pointed too.)
        std::string prova = *nou;
        if (NormalitzaCamiRelacionat(prova, &fitxer_referent, taula) != 0) {
            sortida = *nou;
            return IgualsSenseMajuscules(sortida, llegida) ? 0 : 1;
        }
        std::string resolt = *nou;
        // The result is not needed: when the path names no variable, or none of its folders
        // serves, resolt stays as it was.
        ConverteixVariableADirectoriCami(resolt, descripcio, valor, pregunta);
        return acaba(resolt);
    }
    std::string net = cami;
    if (NormalitzaCamiRelacionat(net, nullptr, taula) == 0 && EsReferenciaVariable(net) &&
        ConverteixVariableADirectoriCami(net, descripcio, valor, pregunta) == 1) {
        // The value acaba returns is not used: a resolved variable counts as re-pointed even when
        // the text comes out the same.
        acaba(net);
        return 1;
    }
    return 0;
}

// Returns -1 for an extension without references, in which case the output is not written, 0 when
// done and 1 after an error has been shown. Input and output may be the same file; fitxer_referent
// is the place that relative references are reckoned from.
int ReescriuCaminsFitxer(const std::string& sortida, const std::string& entrada, const std::string& fitxer_referent,
                         const TaulaCamins* taula, DescripcioPaquetVXZ* descripcio, void* valor,
                         FuncioPreguntaVariableVXZ pregunta, FuncioReescripturaCami reescriu)
{
    const std::string ext = MinusculesASCII(DonaExtensioDocument(entrada));
    if (!EsExtensioAmbReferencies(ext))
        return -1;
    if (ext == "vxm" || ext == "rel" || ext == "dsn") {
        // Null section, key and value follow the Windows profile convention for flushing a file's
        // cached contents. It is done for both names before the file is read as plain text below.
        EscriuCadenaINI(nullptr, nullptr, nullptr, sortida);
        EscriuCadenaINI(nullptr, nullptr, nullptr, entrada);
    }
    if (ext == "dsn")
        return 0;
    try {
        const Reescriptor r{fitxer_referent, taula, descripcio, valor, pregunta, reescriu};
        if (ext == "dbf")
            return ReescriuDBF(sortida, entrada, r);
        // The file is read twice: as bytes, so that an unchanged file can be given back exactly,
        // and as lines for the readers.
        const std::optional<std::string> original = LlegeixFitxerSencer(entrada, false);
        const auto linies = LlegeixLiniesFitxer(entrada);
        if (!original || !linies) {
            MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, entrada.c_str()));
            return 1;
        }
        std::string contingut;
        if (ext == "vxm" || ext == "rel")
            contingut = UneixCRLF(ReescriuLiniesClau(*linies, r, ext == "rel"));
        else if (ext == "dvp" || ext == "dva")
            contingut = UneixCRLF(ReescriuLiniesDocumentacio(*linies, r, ext == "dva"));
        else
            contingut = ReescriuHTML(*linies, r);
        // Lines of a file whose references did not change keep their own ends.
        if (contingut == UneixCRLF(*linies))
            contingut = *original;
        const int resultat = EscriuText(sortida, entrada, contingut, *original);
        // The file was written without going through the INI functions, so what their cache holds
        // for it no longer matches.
        if (ext == "vxm" || ext == "rel")
            TreuFitxerDeCauINI(sortida);
        return resultat;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Widens one character field and changes no value, since the list of new cells is empty. It
// refuses a field that does not exist or is not of characters, a width below the present one and a
// record past 65535 bytes. Going from 20 to 50 in a record of 100 bytes gives records of 130.
int ReescriuCaminsFitxerDBF(const std::string& dbf, uint16_t camp, uint8_t amplada)
{
    Flux f(ObreFitxer(dbf, "rb"));
    if (!f) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, dbf.c_str()));
        return 1;
    }
    CapcaleraDBFSimple cap;
    if (LlegeixCampsDBFSimple(f.get(), dbf, cap) != 0 || camp >= cap.Camps.size() ||
        cap.Camps[camp].Tipus != 'C' || amplada < cap.Camps[camp].Amplada ||
        size_t{cap.BytesPerRegistre} + amplada - cap.Camps[camp].Amplada > MAX_LONGITUD_REGISTRE) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, dbf.c_str()));
        return 1;
    }
    std::vector<uint8_t> amplades;
    for (const CampDBFSimple& c : cap.Camps)
        amplades.push_back(c.Amplada);
    amplades[camp] = amplada;
    return EscriuResultat(dbf, dbf, [&](std::FILE* desti) {
        if (std::fseek(f.get(), cap.OffsetPrimerRegistre, SEEK_SET) != 0)
            return false;
        return EscriuDBFAmpliada(desti, f.get(), cap, amplades, {});
    });
}

// Drops the list entries whose file cannot be read, numbers the others again from 1 and writes the
// new count, which it returns; -1 means failure. If the second of three files is missing, the
// third entry becomes number 2 and the count line says 2.
int ReescriuFitxerDVA(const std::string& dva)
{
    const auto linies = LlegeixLiniesFitxer(dva);
    if (!linies) {
        MostraMissatgeError(FormataStb(msg::No_puc_obrir_s, dva.c_str()));
        return -1;
    }
    std::vector<std::string> copia;
    long pendents = 0;
    int compte = 0;
    std::optional<size_t> primer_ciclat;  // where the list's first line went
    bool documentacio = true;
    for (const std::string& linia : *linies) {
        // Once a line is not a documentation line the flag stays false, and the rest of the file
        // is copied as it is.
        if (documentacio && !EsLiniaDocumentacio(linia))
            documentacio = false;
        if (!documentacio) {
            copia.push_back(linia);
            continue;
        }
        // Counts the list lines still owed by the count line. Until it reaches 0 every
        // documentation line must be a "Ciclat " line; any other ends the work with the file
        // unwritten.
        if (pendents > 0) {
            if (linia.compare(0, 7, "Ciclat ") != 0) {
                MostraMissatgeError(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 99, dva.c_str()));
                return -1;
            }
            --pendents;
            std::string valor = TXTAPrograma(linia.substr(13));
            NetejaReferencia(valor);
            // Noted before the path is completed, so that an entry that was relative is written
            // back relative to the DVA file's folder.
            const bool absolut = EsCamiAbsolut(valor);
            if (CompletaCamiRelacionat(valor, dva) != 0)
                continue;
            if (DonaExtensio(valor).empty())
                valor += ".pol";
            if (ComprovaAccesFitxer(valor, 4) != 0)
                continue;
            // The extension was needed only to test the file; the list is written without it.
            std::string escrit = TreuExtensio(valor);
            if (!absolut)
                DonaCamiRelatiu(DonaAdreca(dva), escrit);
            ++compte;
            if (!primer_ciclat)
                primer_ciclat = copia.size();
            copia.push_back(ProgramaATXT(FormataCadena("%s%-5d: %s", "Ciclat ", compte, escrit.c_str())));
            continue;
        }
        if (linia.compare(0, 13, "Nr Ciclats  :") == 0) {
            // A count from 0 to 32767 is accepted. The old line is not copied, because the new
            // count is known only once the list has been checked.
            if (!LlegeixNombreSencer(linia.substr(13), pendents) || pendents < 0 || pendents > 0x7FFF) {
                MostraMissatgeError(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 99, dva.c_str()));
                return -1;
            }
            continue;
        }
        copia.push_back(linia);
    }
    // Something is still owed when the documentation lines or the file ended before the promised
    // number of entries.
    if (pendents > 0) {
        MostraMissatgeError(FormataStb(msg::Error_format_d_fitxer_documentacio_s, 99, dva.c_str()));
        return -1;
    }
    // The reader wants the list right after its count: the count goes before
    // the list's first line, wherever the list stood; without a list, before
    // the comments.
    auto on = primer_ciclat ? copia.begin() + static_cast<std::ptrdiff_t>(*primer_ciclat)
                            : std::find_if(copia.begin(), copia.end(), [](const std::string& l) {
                                  return l.compare(0, 7, "Ciclat ") == 0 || l.compare(0, 13, "comment     :") == 0 ||
                                         !EsLiniaDocumentacio(l);
                              });
    copia.insert(on, FormataCadena("Nr Ciclats  : %d", compte));
    // The bytes as they stand let EscriuText leave the file and its date alone when the list comes
    // out the same.
    const std::optional<std::string> original = LlegeixFitxerSencer(dva, false);
    if (!original)
        return -1;
    if (EscriuText(dva, dva, UneixCRLF(copia), *original) != 0)
        return -1;
    return compte;
}

// --- Folder variables ---------------------------------------------------------------

std::optional<std::string> DonaVariableCamiParametres(const std::string& nom)
{
    const std::string fitxer = FitxerParametres();
    if (fitxer.empty())
        return std::nullopt;
    // The odd default comes back when the key is missing, which tells a variable that is not set
    // from one set to an empty text.
    const std::string valor = GPPS_QL("VARIABLES_PATH", nom, "@#&%$@#&%$", 1024, fitxer);
    if (valor == "@#&%$@#&%$")
        return std::nullopt;
    return valor;
}

int PosaVariableCamiParametres(const std::string& nom, const std::string& directori)
{
    const std::string fitxer = FitxerParametres();
    if (fitxer.empty())
        return 0;
    return EscriuCadenaINI("VARIABLES_PATH", nom, directori, fitxer);
}

void PosaFitxerParametresVariables(const std::optional<std::string>& fitxer) { Reescriptura.FitxerParametres = fitxer; }

void ReiniciaReescripturaCamins() { Reescriptura = EstatReescriptura{}; }

// Puts a variable's name in place of the folder it resolves to, and the first variable that
// matches wins. With DADES at "C:\dades\", "C:\dades\mapes\a.vxm" becomes "%DADES%\mapes\a.vxm".
// Returns 1 when replaced, else 0 with the path untouched.
int ConverteixDirectoriAVariableCami(std::string& cami, const DescripcioPaquetVXZ* descripcio)
{
    if (!descripcio)
        return 0;
    for (const VariableCamiPaquet& v : descripcio->Variables) {
        if (!v.DirectoriResolt || v.DirectoriResolt->empty())
            continue;
        std::string carpeta = *v.DirectoriResolt;
        // Without its final separators the folder's length points at the character that must be a
        // separator in the path. That test keeps "C:\dades2\a.vxm" from matching "C:\dades".
        while (carpeta.size() > 1 && EsSeparadorCami(carpeta.back()))
            carpeta.pop_back();
        if (cami.size() > carpeta.size() && EsSeparadorCami(cami[carpeta.size()]) &&
            ComparaCaminsSenseMajuscules(carpeta, cami, carpeta.size()) == 0) {
            cami = "%" + v.Nom + "%" + cami.substr(carpeta.size());
            std::replace(cami.begin(), cami.end(), '/', '\\');
            return 1;
        }
    }
    return 0;
}

// Tries one folder for a variable and lets the callback propose others while the file is not found
// there. Returns 0 when the file is found, -1 when the folder is a URL, and on failure 2 if the
// variable already has a folder or 1 if it has none. The path changes only for 0 and -1.
int DemanaDirectoriVariableCami(std::string& cami, const std::string& directori, VariableCamiPaquet& variable,
                                const std::string* text, void* valor, FuncioPreguntaVariableVXZ pregunta)
{
    variable.DirectoriProposat = directori;
    const std::string resta = RestaCamiVariable(cami);
    std::string explicacio = text ? *text : std::string();
    // The limit ends the exchange with a callback that keeps answering 1 without giving a folder
    // that works.
    for (int intents = 0; intents < 100; ++intents) {
        std::string prova = UneixCami(variable.DirectoriProposat, resta);
        if (DonaLongitudPrefixURL(prova, false) != 0) {
            // A URL is not tested for the file. If the variable has no folder yet the callback is
            // asked: on 1 the folder it left in DirectoriProposat is tried, and any other answer
            // accepts the URL.
            if (!variable.DirectoriResolt && pregunta &&
                pregunta(variable, stb(0, msg::Font_necessita_descarregues), valor) == 1)
                continue;
            variable.DirectoriResolt = variable.DirectoriProposat;
            std::replace(prova.begin(), prova.end(), '\\', '/');
            cami = prova;
            return -1;
        }
        if (ComprovaAccesFitxer(prova, 4) == 0) {
            // A folder the variable already has is kept, even if this file turned up in another
            // one.
            if (!variable.DirectoriResolt)
                variable.DirectoriResolt = variable.DirectoriProposat;
            SimplificaCami(prova);
            cami = prova;
            return 0;
        }
        if (text && pregunta && pregunta(variable, explicacio, valor) == 1) {
            // The first question explains where the folder came from; later ones name the folder
            // just tried.
            explicacio = FormataStb(msg::No_puc_obrir_s_de_font_s, resta.c_str(), variable.DirectoriProposat.c_str());
            continue;
        }
        break;
    }
    return variable.DirectoriResolt ? 2 : 1;
}

// Tries the folder already resolved, then the environment, the parameter file, the package's
// candidates and finally a question with no folder proposed. Returns 1 with the variable replaced;
// on 0 the path is untouched. A variable the package does not describe gives 0 at once.
int ConverteixVariableADirectoriCami(std::string& cami, DescripcioPaquetVXZ* descripcio, void* valor,
                                     FuncioPreguntaVariableVXZ pregunta)
{
    if (!descripcio || descripcio->Variables.empty() || !EsReferenciaVariable(cami))
        return 0;
    const size_t fi = cami.find('%', 1);
    const std::string nom = cami.substr(1, fi - 1);
    const auto v = std::find_if(descripcio->Variables.begin(), descripcio->Variables.end(),
                                [&](const VariableCamiPaquet& x) { return IgualsSenseMajuscules(x.Nom, nom); });
    if (v == descripcio->Variables.end())
        return 0;
    const std::string resta = RestaCamiVariable(cami);
    // A folder that is a URL (-1) serves as well as one where the file was found (0).
    auto prova = [&](const std::string& carpeta, const std::string& text, FuncioPreguntaVariableVXZ p) {
        const int r = DemanaDirectoriVariableCami(cami, carpeta, *v, &text, valor, p);
        return r == 0 || r == -1;
    };
    if (v->DirectoriResolt && !v->DirectoriResolt->empty() &&
        prova(*v->DirectoriResolt,
              FormataStb(msg::No_puc_obrir_s_de_font_s, resta.c_str(), v->DirectoriResolt->c_str()), pregunta))
        return 1;
    if (const char* entorn = std::getenv(nom.c_str()); entorn && *entorn) {
        // The environment's text is converted from UTF-8 to the code page paths are kept in,
        // before a folder starting with '/' goes through the name conversion.
        const std::string carpeta = CarpetaPrograma(Utf8ACp1252(entorn));
        if (prova(carpeta,
                  FormataStb(msg::No_puc_obrir_s_de_font_s_entorn_s, resta.c_str(), carpeta.c_str(), nom.c_str()),
                  pregunta))
            return 1;
    }
    if (const std::optional<std::string> parametre = DonaVariableCamiParametres(nom)) {
        const std::string carpeta = CarpetaPrograma(*parametre);
        if (prova(carpeta,
                  FormataStb(msg::No_puc_obrir_s_de_font_s_variable_s_seccio_s_fitxer_s, resta.c_str(),
                             carpeta.c_str(), nom.c_str(), "VARIABLES_PATH", FitxerParametres().c_str()),
                  pregunta))
            return 1;
    }
    // Candidates are tried without a callback, so one that lacks the file is passed over with no
    // question.
    const std::vector<std::string> candidats = v->DirectorisCandidats;
    for (const std::string& candidat : candidats)
        if (prova(CarpetaPrograma(candidat), FormataStb(msg::No_puc_obrir_s_de_font_s, resta.c_str(), candidat.c_str()),
                  nullptr))
            return 1;
    if (pregunta) {
        // Emptied so that the callback sees no proposal; the folder it leaves here is used when it
        // answers 1.
        v->DirectoriProposat.clear();
        if (pregunta(*v, "", valor) == 1) {
            const std::string carpeta = v->DirectoriProposat;
            if (prova(carpeta, FormataStb(msg::No_puc_obrir_s_de_font_s, resta.c_str(), carpeta.c_str()), pregunta))
                return 1;
        }
    }
    return 0;
}

// Gives a reference the marked form that ReapuntaReferenciaCami undoes, and returns 1. On 0 the
// text is left as read, as happens with URLs, variable references and text that cannot be a path.
int PreparaCamiPerDesar(std::string& sortida, const std::string& referencia, const std::string& fitxer_referent,
                        const std::optional<std::string>& directori, const DescripcioPaquetVXZ* descripcio)
{
    sortida = referencia;
    if (!TeCaractersCami(referencia))
        return 0;
    std::string net = referencia;
    NetejaReferencia(net);
    // Already in its stored form: packing a packed file changes nothing.
    if (!net.empty() && (net[0] == '*' || net[0] == '?'))
        return 0;
    const std::string ext = DonaExtensioDocument(net);
    std::string cami = TreuSufixCamiSegonsExtensio(net, ext);
    TreuBlancsExtrems(cami);
    if (cami.empty() || DonaLongitudPrefixURL(cami, false) != 0 || EsReferenciaVariable(cami))
        return 0;
    // Only an absolute reference with no directori given gets '?'; the others get '*' and come
    // back relative.
    const char marca = directori || !EsCamiAbsolut(cami) ? '*' : '?';
    std::string complet = net;
    if (NormalitzaCamiRelacionat(complet, &fitxer_referent, nullptr) != 0) {
        // When the first attempt fails, the path is completed from the referent and accepted only
        // below one of the folders listed in the description.
        complet = cami;
        std::replace(complet.begin(), complet.end(), '/', '\\');
        if (CompletaCamiRelacionat(complet, fitxer_referent) != 0 || !EsCamiSotaDirectorisLlista(complet, descripcio))
            return 0;
    }
    // A variable takes precedence: only a path that none of them covers is made relative to
    // directori.
    if (ConverteixDirectoriAVariableCami(complet, descripcio) == 0 && directori)
        DonaCamiRelatiu(*directori, complet);
    sortida = std::string(1, marca) + RestauraSufixCamiSegonsExtensio(complet, net, ext);
    return 1;
}

// --- The pass after extraction ------------------------------------------------------

int ReapuntaCaminsEntrada(CapcaleraPaquetVXZ& paquet, EntradaPaquetVXZ& entrada, bool amb_relacionats,
                          ContextProgres* context, FuncioProgresVXZ progres, void* valor,
                          FuncioPreguntaVariableVXZ pregunta)
{
    try {
        const TaulaCamins taula = CreaTaulaCamins(paquet);
        DescripcioPaquetVXZ* descripcio = paquet.Descripcio ? &*paquet.Descripcio : nullptr;
        // A file held apart is read there and written, re-pointed, at its
        // place: only then is it there (else it is put there as it came).
        auto reescriu = [&](const EntradaPaquetVXZ& e) {
            if (!e.Extret || e.CamiSortida.empty())
                return;
            // The index comes from the entry's address, so this must be given an element of
            // paquet.Entrades and never a copy. An index past the end of Retinguts, or an empty
            // name there, means the file already lies at its place.
            const size_t i = static_cast<size_t>(&e - paquet.Entrades.data());
            std::string* retingut = i < paquet.Retinguts.size() && !paquet.Retinguts[i].empty() ? &paquet.Retinguts[i] : nullptr;
            const std::string sortida = e.CamiSortida;
            // The referent is the final place even when the file is read from where it is held, so
            // that relative references fit where it will lie.
            const int r = ReescriuCaminsFitxer(sortida, retingut ? *retingut : sortida, sortida, &taula,
                                               descripcio, valor, pregunta, ReapuntaReferenciaCami);
            // The held file is deleted only once its rewritten form is in place. On -1 or 1 its
            // name stays in Retinguts.
            if (retingut && r == 0) {
                TreuFitxerDeCauINI(*retingut);
                EsborraFitxer(*retingut);
                retingut->clear();
            }
        };
        if (!amb_relacionats) {
            reescriu(entrada);
            return 0;
        }
        LlistaFitxersRelacionats llista;
        llista.Taula = &taula;
        if (CercaFitxersRelacionats(llista, entrada.CamiDesat) != 0)
            return 1;
        if (progres)
            progres(nullptr, 10, 100, context);
        std::unordered_map<std::string, const EntradaPaquetVXZ*> entrades;
        // Where two entries share a stored path, emplace keeps the first.
        for (const EntradaPaquetVXZ& e : paquet.Entrades)
            entrades.emplace(ClauCami(e.CamiDesat), &e);
        const long n = static_cast<long>(llista.Camins.size());
        for (long j = 0; j < n; ++j) {
            if (progres)
                progres(nullptr, 3 * n + 17 * j, 20 * n, context);
            // A run that is stopping leaves the rest (held files stay out).
            if (FallidesExtraccio.Atura)
                return 0;
            const auto it = entrades.find(ClauCami(llista.Camins[static_cast<size_t>(j)]));
            // A related path that is not an entry of the package is passed over.
            if (it != entrades.end())
                reescriu(*it->second);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

// Must run when the package's files are in place: ReescriuFitxerDVA drops entries whose file it
// cannot read, so an earlier run would lose those still to come. A list that fails does not stop
// the next one.
void ReescriuLlistesDVAPaquet(CapcaleraPaquetVXZ& paquet)
{
    for (const EntradaPaquetVXZ& e : paquet.Entrades)
        if (e.Extret && !e.CamiSortida.empty() && IgualsSenseMajuscules(DonaExtensio(e.CamiSortida), "dva"))
            ReescriuFitxerDVA(e.CamiSortida);
}

// Has to run before a package is extracted, as the extraction reaches these two functions only
// through the hooks set here.
void InstallaReescripturaCaminsVXZ()
{
    GanxosReescriptura.ReapuntaCamins = ReapuntaCaminsEntrada;
    GanxosReescriptura.AcabaPaquet = ReescriuLlistesDVAPaquet;
}
