// The VXZ package reader, the placement of entries and the date arithmetic
// of entries.
#include "vxz/vxm.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "base/ordre_bytes.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/jocarac.h"
#include "general/missatge.h"
#include "general/stb.h"
#include "general/text.h"
#include "vxz/contencio.h"

namespace {

// Sizes of the fixed parts, for the visit limits of the chains: a chain can
// hold no more distinct records than fit in the file.
constexpr uint64_t MIDA_MINIMA_VARIABLE = 18;
constexpr uint64_t MIDA_MINIMA_FITXER_VARIABLES = 24;
// Tag and text length of the description; tag, three values and count of the
// key/value block.
constexpr uint64_t MIDA_FIXA_DESCRIPCIO = 6;
constexpr uint64_t MIDA_FIXA_CLAU_VALOR = 18;
// The most raw deflate makes of one byte: a 258-byte match in two bits.
constexpr uint64_t MAXIM_EXPANSIO_DEFLATE = 1032;

std::string TextErrorLecturaPaquetVXZ() { return stb(0, msg::Error_lectura_fitxer_comprimit); }

std::string TextFinalFitxerNoTrobat()
{
    return stb(0, msg::No_trobo_final_fitxer) + "\n" + stb(1, msg::Consell_repetir_descarrega);
}

// Why a package cannot be read, in a box; its first line names the package
// when the caller named it (nom not empty), and motiu gets the reason.
void InformaPaquetIllegible(const std::string& text, const std::string& nom, std::string* motiu)
{
    if (motiu)
        *motiu = text;
    MostraMissatgeError(nom.empty() ? text : FormataStb(msg::No_puc_llegir_paquet_s, nom.c_str()) + "\n" + text);
}

// Why a read stopped; the message is shown where the failure is handled.
enum class Fallada { Lectura, Truncat, DadesCompartides, Desproporcionat };

struct FalladaLectura {
    Fallada tipus;
};

// Little-endian reads from the package, each checked against the file length
// before anything is allocated. Failures throw FalladaLectura, caught inside
// this module.
class LectorVXZ {
public:
    explicit LectorVXZ(std::FILE* f) : f_(f)
    {
        if (std::fseek(f_, 0, SEEK_END) != 0)
            throw FalladaLectura{Fallada::Lectura};
        const off_t final = ftello(f_);
        if (final < 0)
            throw FalladaLectura{Fallada::Lectura};
        mida_ = static_cast<uint64_t>(final);
        posicio_ = mida_;
    }

    uint64_t Mida() const { return mida_; }

    // What one package may make the reader hold: each record read once
    // cannot add up to more than the file. Records that overlap (entries
    // sharing a block, variables sharing texts) would grow with the square of
    // their number, so a package asking for more is damaged.
    void Reserva(uint64_t n)
    {
        if (n > mida_ - std::min(reservat_, mida_))
            throw FalladaLectura{Fallada::Lectura};
        reservat_ += n;
    }

    // A short step forward is read through the stream's buffer: a seek
    // would ask the system each time, some ten times for every entry.
    void Posa(uint64_t offset)
    {
        if (offset >= posicio_ && offset - posicio_ <= SALT_LLEGIT && offset <= mida_) {
            char rebuig[SALT_LLEGIT];
            Llegeix(rebuig, static_cast<size_t>(offset - posicio_));
            return;
        }
        if (offset > mida_ || fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0)
            throw FalladaLectura{Fallada::Lectura};
        posicio_ = offset;
    }
    void Salta(uint64_t n) { Posa(posicio_ + n); }

    // The stream is this reader's alone while it reads: a package's directory
    // is some ten reads for every entry, each of which would take its lock.
    void Llegeix(void* desti, size_t n)
    {
        if (n > mida_ - std::min(posicio_, mida_) || fread_unlocked(desti, 1, n, f_) != n)
            throw FalladaLectura{Fallada::Lectura};
        posicio_ += n;
    }
    uint8_t U8()
    {
        uint8_t b;
        Llegeix(&b, 1);
        return b;
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Llegeix(b, 2);
        return LlegeixU16LE(b);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Llegeix(b, 4);
        return LlegeixU32LE(b);
    }
    // The low half of an 8-byte value.
    uint32_t U32Llarg()
    {
        const uint32_t v = U32();
        Salta(4);
        return v;
    }
    std::string Bytes(uint64_t n)
    {
        if (n > mida_ - std::min(posicio_, mida_))
            throw FalladaLectura{Fallada::Lectura};
        std::string text(static_cast<size_t>(n), '\0');
        Llegeix(text.data(), text.size());
        return text;
    }
    // A directory or block text: code page 850 to the program's.
    std::string Text(uint64_t n)
    {
        std::string text = Bytes(n);
        ConversorsJocCarac.JocCaracOEMAPrograma(text);
        return text;
    }
    // "VXZ" or "VXz"; the fourth byte of a 4-byte tag is not compared.
    void Etiqueta(size_t n)
    {
        char tag[4];
        Llegeix(tag, n);
        if (std::memcmp(tag, "VXz", 3) != 0 && std::memcmp(tag, "VXZ", 3) != 0)
            throw FalladaLectura{Fallada::Lectura};
    }

private:
    std::FILE* f_;
    static constexpr uint64_t SALT_LLEGIT = 64;
    uint64_t mida_ = 0;
    uint64_t posicio_ = 0;
    uint64_t reservat_ = 0;
};

std::string TextFallada(const FalladaLectura& fallada)
{
    switch (fallada.tipus) {
    case Fallada::Truncat: return TextFinalFitxerNoTrobat();
    case Fallada::DadesCompartides:
        return stb(0, msg::Entrades_comparteixen_dades) + "\n" + stb(1, msg::Consell_repetir_descarrega);
    case Fallada::Desproporcionat:
        return stb(0, msg::Mida_declarada_desproporcionada) + "\n" + stb(1, msg::Consell_repetir_descarrega);
    default: return TextErrorLecturaPaquetVXZ();
    }
}

// A number as atoi reads it: blanks, a sign, digits.
int LlegeixNombreText(const char* text, size_t n)
{
    size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negatiu = false;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negatiu = text[i++] == '-';
    int valor = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        valor = valor * 10 + (text[i] - '0');
    return negatiu ? -valor : valor;
}

bool EsVersio1_0(const CapcaleraPaquetVXZ& capcalera)
{
    return capcalera.VersioMajor == 1 && capcalera.VersioMenor == 0;
}

PaquetVXZ LlegeixCapcaleraPaquetVXZ(LectorVXZ& lector)
{
    auto paquet = std::make_unique<CapcaleraPaquetVXZ>();
    lector.Posa(0);
    lector.Etiqueta(3);
    char versio[4];
    lector.Llegeix(versio, 4);
    paquet->VersioMajor = static_cast<uint8_t>(LlegeixNombreText(versio, 2));
    paquet->VersioMenor = static_cast<uint8_t>(LlegeixNombreText(versio + 3, 1));
    paquet->OctetCapcalera = lector.U8();
    return paquet;
}

// The directory chain from its first offset: the number of entries.
size_t ComptaEntradesPaquetVXZ(LectorVXZ& lector, uint32_t offset)
{
    const uint64_t mida = lector.Mida();
    if (mida < 8)
        throw FalladaLectura{Fallada::Truncat};
    const uint64_t maxim = mida / MIDA_FIXA_ENTRADA_VXZ;
    size_t n = 0;
    while (offset != FINAL_CADENA_VXZ) {
        if (uint64_t{offset} + MIDA_FIXA_ENTRADA_VXZ > mida)
            throw FalladaLectura{Fallada::Truncat};
        // More entries than the file can hold distinct ones: the chain loops.
        if (++n > maxim)
            throw FalladaLectura{Fallada::Lectura};
        lector.Posa(offset);
        lector.Etiqueta(4);
        const uint32_t seguent = lector.U32Llarg();
        const uint32_t dades = lector.U32Llarg();
        lector.Posa(uint64_t{offset} + 36);
        const uint32_t comprimida = lector.U32();
        if (uint64_t{dades} + comprimida > mida)
            throw FalladaLectura{Fallada::Truncat};
        offset = seguent;
    }
    return n;
}

// What an entry unpacks to comes from its own bytes alone: entries sharing
// data would let a small package fill a disk many times over. Nor can all
// of them together declare more than raw deflate makes of the whole file.
void ComprovaDadesEntrades(const std::vector<EntradaPaquetVXZ>& entrades, uint64_t mida)
{
    std::vector<std::pair<uint64_t, uint64_t>> trams;
    uint64_t total = 0;
    for (const EntradaPaquetVXZ& e : entrades) {
        total += e.MidaDescomprimida;
        if (e.MidaComprimida != 0)
            trams.emplace_back(e.OffsetDades, uint64_t{e.OffsetDades} + e.MidaComprimida);
    }
    std::sort(trams.begin(), trams.end());
    for (size_t i = 1; i < trams.size(); ++i)
        if (trams[i].first < trams[i - 1].second)
            throw FalladaLectura{Fallada::DadesCompartides};
    if (total > MAXIM_EXPANSIO_DEFLATE * mida)
        throw FalladaLectura{Fallada::Desproporcionat};
}

EntradaPaquetVXZ LlegeixEntrada(LectorVXZ& lector, uint32_t offset, MagatzemTextosVXZ& textos)
{
    EntradaPaquetVXZ e;
    lector.Posa(offset);
    lector.Etiqueta(4);
    e.OffsetSeguent = lector.U32Llarg();
    e.OffsetDades = lector.U32Llarg();
    e.Data = static_cast<int32_t>(lector.U32());
    e.Hora = lector.U8();
    e.Minut = lector.U8();
    e.Segon2 = lector.U8();
    e.Atributs = lector.U8();
    e.Metode = lector.U8();
    e.Arrel = lector.U8();
    e.TipusUbicacio = lector.U8();
    lector.U8();
    e.CRC32 = lector.U32();
    e.MidaComprimida = lector.U32Llarg();
    e.MidaDescomprimida = lector.U32Llarg();
    const uint16_t n = lector.U16();
    const uint16_t x = lector.U16();
    const uint32_t opac = lector.U32();
    lector.Reserva(MIDA_FIXA_ENTRADA_VXZ + uint64_t{n} + x + opac);
    e.CamiDesat = textos.Afegeix(lector.Text(n));
    e.CamiSortida = e.CamiDesat;
    if (x != 0 || opac != 0) {
        ExtresEntradaVXZ extres;
        extres.TextExtra = lector.Bytes(x);
        extres.BlocOpac = lector.Bytes(opac);
        e.Extres = std::move(extres);
    }
    return e;
}

// The offsets at 16, 24 and 32 and what hangs from them.
void LlegeixDescripcioPaquetVXZ(LectorVXZ& lector, CapcaleraPaquetVXZ& paquet)
{
    const uint64_t mida = lector.Mida();
    DescripcioPaquetVXZ d;
    lector.Posa(16);
    d.OffsetDescripcio = lector.U32Llarg();
    d.OffsetPrimeraVariable = lector.U32Llarg();
    d.OffsetClauValor = lector.U32Llarg();
    for (uint32_t offset : {d.OffsetDescripcio, d.OffsetPrimeraVariable, d.OffsetClauValor})
        if (offset != FINAL_CADENA_VXZ && offset > mida)
            throw FalladaLectura{Fallada::Truncat};

    if (d.OffsetDescripcio != FINAL_CADENA_VXZ) {
        lector.Posa(d.OffsetDescripcio);
        lector.Etiqueta(4);
        const uint16_t llarg = lector.U16();
        lector.Reserva(MIDA_FIXA_DESCRIPCIO + uint64_t{llarg});
        d.Descripcio = lector.Text(llarg);
    }

    if (d.OffsetPrimeraVariable != FINAL_CADENA_VXZ) {
        // ComptaVariablesCamiPaquetVXZ
        if (mida < MIDA_MINIMA_FITXER_VARIABLES)
            throw FalladaLectura{Fallada::Truncat};
        const uint64_t maxim = mida / MIDA_MINIMA_VARIABLE;
        std::vector<uint32_t> offsets;
        for (uint32_t offset = d.OffsetPrimeraVariable; offset != FINAL_CADENA_VXZ;) {
            if (uint64_t{offset} + MIDA_MINIMA_VARIABLE > mida)
                throw FalladaLectura{Fallada::Truncat};
            if (offsets.size() >= maxim)
                throw FalladaLectura{Fallada::Lectura};
            offsets.push_back(offset);
            lector.Posa(offset);
            lector.Etiqueta(4);
            offset = lector.U32();
        }
        for (uint32_t offset : offsets) {
            VariableCamiPaquet v;
            lector.Posa(offset);
            lector.Etiqueta(4);
            v.OffsetSeguent = lector.U32();
            lector.Salta(4);
            const uint16_t llarg_nom = lector.U16();
            const uint16_t llarg_segon = lector.U16();
            const uint16_t k = lector.U16();
            lector.Reserva(MIDA_MINIMA_VARIABLE + uint64_t{llarg_nom} + llarg_segon + 2 * uint64_t{k});
            std::vector<uint16_t> llargs(k);
            for (uint16_t& l : llargs) {
                l = lector.U16();
                lector.Reserva(l);
            }
            v.Nom = lector.Text(llarg_nom);
            v.SegonText = lector.Text(llarg_segon);
            for (uint16_t l : llargs)
                v.DirectorisCandidats.push_back(lector.Text(l));
            d.Variables.push_back(std::move(v));
        }
    }

    if (d.OffsetClauValor != FINAL_CADENA_VXZ) {
        lector.Posa(d.OffsetClauValor);
        lector.Etiqueta(4);
        for (uint32_t& valor : d.ValorsClauValor)
            valor = lector.U32();
        const uint16_t textos = lector.U16();
        if (textos % 2 != 0)
            throw FalladaLectura{Fallada::Lectura};
        lector.Reserva(MIDA_FIXA_CLAU_VALOR + 2 * uint64_t{textos});
        std::vector<uint16_t> llargs(textos);
        for (uint16_t& l : llargs) {
            l = lector.U16();
            lector.Reserva(l);
        }
        for (size_t i = 0; i < llargs.size(); i += 2) {
            ParellClauValorPaquet parell;
            parell.Clau = lector.Text(llargs[i]);
            parell.Valor = lector.Text(llargs[i + 1]);
            d.Parells.push_back(std::move(parell));
        }
    }
    paquet.Descripcio = std::move(d);
}

// Entries sort by the program's case hook, as their names compare.
int MajusculaCaracter(char c)
{
    return ConversorsMajuscules.MajusculaCaracter(static_cast<unsigned char>(c));
}

// The text cut before its last separator; none when it has none.
std::optional<std::string> TallaAlDarrerSeparador(std::string_view text)
{
    const size_t tall = text.find_last_of("\\/");
    if (tall == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(0, tall));
}

// Why a stored path gets no output path: the message that refuses it.
enum class RefusCami { Cap, ForaONoValid, Dispositiu, MassaLlarg };

// A relative path made safe to put under a folder: components joined by the
// separator given, "." and empty components dropped. None when it is
// absolute, climbs with "..", or holds a name Windows cannot have (a
// component that is only dots and blanks, a character no file name takes, a
// device name such as CON or LPT1, which Windows would open instead).
std::optional<std::string> NormalitzaCamiRelatiu(std::string_view cami, char separador, RefusCami& refus)
{
    refus = RefusCami::ForaONoValid;
    if (cami.empty() || EsSeparadorCami(cami[0]) || EsCamiAbsolut(cami))
        return std::nullopt;
    std::string resultat;
    size_t inici = 0;
    while (inici <= cami.size()) {
        size_t final = cami.find_first_of("\\/", inici);
        if (final == std::string_view::npos)
            final = cami.size();
        const std::string_view component = cami.substr(inici, final - inici);
        const bool darrer = final == cami.size();
        inici = final + 1;
        if (component == "." || (component.empty() && !darrer))
            continue;
        // Windows drops trailing dots and blanks: "..", "..." and " " name no file.
        if (component.find_first_not_of(". ") == std::string_view::npos)
            return std::nullopt;
        for (char c : component)
            if (!EsCaracterValidNomFitxer(c))
                return std::nullopt;
        if (TeNomDispositiuReservat(component)) {
            refus = RefusCami::Dispositiu;
            return std::nullopt;
        }
        if (!resultat.empty())
            resultat += separador;
        resultat += component;
    }
    // "." alone names the folder itself, not a file in it.
    if (resultat.empty())
        return std::nullopt;
    refus = RefusCami::Cap;
    return resultat;
}

// An entry that is not extracted: no output path.
void DescartaEntrada(EntradaPaquetVXZ& entrada)
{
    entrada.CamiSortida.clear();
    entrada.DirectoriDesti.clear();
    entrada.Extret = 0;
}

void RefusaEntrada(EntradaPaquetVXZ& entrada, RefusCami refus)
{
    const uint16_t missatge = refus == RefusCami::Dispositiu   ? msg::Fitxer_comprimit_s_nom_dispositiu
                              : refus == RefusCami::MassaLlarg ? msg::Fitxer_comprimit_s_cami_massa_llarg
                                                               : msg::Cami_fora_desti_s;
    MostraMissatgeError(FormataStb(missatge, entrada.CamiDesat.c_str()));
    DescartaEntrada(entrada);
}

// Where a placement puts entries: the destination (none: the current folder),
// that folder as the entries' shared text, and the package's store.
struct LlocUbicacio {
    const std::optional<std::string>& desti;
    MagatzemTextosVXZ& textos;
    TextEntradaVXZ directori;
};

// The output path of a relative path under the destination; false when the
// path is not safe there or is too long (why in refus).
bool PosaCamiSortida(EntradaPaquetVXZ& entrada, LlocUbicacio& lloc, std::string_view relatiu, RefusCami& refus)
{
    const std::optional<std::string>& desti = lloc.desti;
    const char separador = desti ? DonaSeparadorCami(*desti) : DonaSeparadorCami(relatiu);
    std::optional<std::string> net = NormalitzaCamiRelatiu(relatiu, separador, refus);
    if (!net)
        return false;
    std::string sortida;
    if (desti && !desti->empty()) {
        sortida = *desti;
        if (!EsSeparadorCami(sortida.back()))
            sortida += separador;
    }
    sortida += *net;
    if (sortida.size() > MAX_CAMI) {
        refus = RefusCami::MassaLlarg;
        return false;
    }
    entrada.CamiSortida = lloc.textos.Afegeix(sortida);
    entrada.DirectoriDesti = lloc.directori;
    return true;
}

// An entry that would land on the file of an earlier one (a name that
// differs only in case or in trailing dots, or that the code page made the
// same), or where an earlier one makes a folder, would be lost without a
// word: it is refused, saying which.
void RefusaEntradesSobreUnFitxer(CapcaleraPaquetVXZ& paquet)
{
    // Keyed by the hash of each file key, the key itself worked out again
    // only when two hashes meet: a package may hold a million entries.
    std::unordered_multimap<size_t, size_t> fitxers;
    std::unordered_set<std::string> carpetes;
    fitxers.reserve(paquet.Entrades.size());
    const std::hash<std::string> hash;
    for (size_t i = 0; i < paquet.Entrades.size(); ++i) {
        EntradaPaquetVXZ& e = paquet.Entrades[i];
        const std::string clau = e.CamiSortida.empty() ? std::string() : ClauLlocFitxer(e.CamiSortida);
        if (clau.empty())
            continue;
        const size_t h = hash(clau);
        const auto [primer, final] = fitxers.equal_range(h);
        const auto anterior = std::find_if(primer, final, [&](const auto& f) {
            return ClauLlocFitxer(paquet.Entrades[f.second].CamiSortida) == clau;
        });
        if (anterior != final) {
            MostraMissatgeError(FormataStb(msg::Fitxer_comprimit_s_mateix_fitxer_que_s, e.CamiDesat.c_str(),
                                           paquet.Entrades[anterior->second].CamiDesat.c_str()));
            DescartaEntrada(e);
            continue;
        }
        if (carpetes.count(clau)) {
            MostraMissatgeError(FormataStb(msg::Fitxer_comprimit_s_sobre_directori, e.CamiDesat.c_str()));
            DescartaEntrada(e);
            continue;
        }
        fitxers.emplace(h, i);
        for (size_t tall = clau.find_last_of('\\'); tall != std::string::npos && tall > 0;
             tall = clau.find_last_of('\\', tall - 1))
            if (!carpetes.insert(clau.substr(0, tall)).second)
                break;
    }
}

// Placement type 4: the bare name, lengthened with components of the stored
// path (or replaced by a fresh name) while it clashes with an earlier entry.
// anteriors: the file keys (ClauLlocFitxer) of the entries placed before it.
bool PosaCamiNomSol(EntradaPaquetVXZ& e, const std::unordered_set<std::string>& anteriors, LlocUbicacio& lloc,
                    RefusCami& refus)
{
    const std::optional<std::string>& desti = lloc.desti;
    const std::string desat = e.CamiDesat;
    std::string presa = DonaNomSenseAdreca(desat);
    if (!PosaCamiSortida(e, lloc, presa, refus))
        return false;
    for (int n = 1; anteriors.count(ClauLlocFitxer(e.CamiSortida)); ++n) {
        if (IgualsSenseMajuscules(e.CamiSortida, desat) || presa == desat) {
            const std::string directori = desti && !desti->empty() ? *desti : ".";
            // Only a name: nothing is made, and the folder may not exist yet.
            const std::string nou = CreaNomFitxerUnicEx(directori, "TMP.$$$", {}, 4, NOM_UNIC_SENSE_CREAR);
            return !nou.empty() && PosaCamiSortida(e, lloc, DonaNomSenseAdreca(nou), refus);
        }
        presa = DonaFinalCami(desat, n);
        std::string relatiu = presa;
        if (EsCamiAbsolut(relatiu))
            CanviaPrefixAbsolutCamiPerDolar(relatiu);
        if (!PosaCamiSortida(e, lloc, relatiu, refus))
            return false;
    }
    return true;
}

// The head of a block of texts: how many texts (and the store filling it)
// point into it, and the length of a text too long for its own header, which
// is alone in its block.
struct CapBlocTextos {
    std::atomic<uint32_t> referencies;
    uint32_t mida_llarga;
};
constexpr uint16_t MIDA_LLARGA = UINT16_MAX;

CapBlocTextos& CapBloc(char* bloc)
{
    return *std::launder(reinterpret_cast<CapBlocTextos*>(bloc));
}

// The block a text lies in.
char* BlocDelText(const char* text)
{
    uint16_t distancia;
    std::memcpy(&distancia, text, sizeof distancia);
    return const_cast<char*>(text) - distancia;
}

// A block with one reference.
char* NouBlocTextos(size_t mida)
{
    char* bloc = static_cast<char*>(::operator new(mida));
    new (bloc) CapBlocTextos{{1}, 0};
    return bloc;
}

void DeixaBlocTextos(char* bloc) noexcept
{
    CapBlocTextos& cap = CapBloc(bloc);
    if (cap.referencies.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        cap.~CapBlocTextos();
        ::operator delete(bloc);
    }
}

// The bytes a text takes in its block.
size_t MidaText(size_t n)
{
    return 2 * sizeof(uint16_t) + n + 1;
}

// Writes a text at `lloc`, within 64 KB of the start of its block.
const char* EscriuText(char* bloc, char* lloc, std::string_view text)
{
    const uint16_t distancia = static_cast<uint16_t>(lloc - bloc);
    const uint16_t n = text.size() < MIDA_LLARGA ? static_cast<uint16_t>(text.size()) : MIDA_LLARGA;
    if (n == MIDA_LLARGA)
        CapBloc(bloc).mida_llarga = static_cast<uint32_t>(text.size());
    std::memcpy(lloc, &distancia, sizeof distancia);
    std::memcpy(lloc + sizeof distancia, &n, sizeof n);
    std::memcpy(lloc + 2 * sizeof n, text.data(), text.size());
    lloc[2 * sizeof n + text.size()] = '\0';
    return lloc;
}

}  // namespace

TextEntradaVXZ::TextEntradaVXZ(std::string_view text)
{
    if (text.empty())
        return;
    if (text.size() > UINT32_MAX)
        throw std::length_error("TextEntradaVXZ");
    char* bloc = NouBlocTextos(sizeof(CapBlocTextos) + MidaText(text.size()));
    text_ = EscriuText(bloc, bloc + sizeof(CapBlocTextos), text);
}

void TextEntradaVXZ::Reten() const noexcept
{
    if (text_)
        CapBloc(BlocDelText(text_)).referencies.fetch_add(1, std::memory_order_relaxed);
}

void TextEntradaVXZ::Allibera() noexcept
{
    if (text_)
        DeixaBlocTextos(BlocDelText(std::exchange(text_, nullptr)));
}

size_t TextEntradaVXZ::size() const
{
    if (!text_)
        return 0;
    uint16_t n;
    std::memcpy(&n, text_ + sizeof(uint16_t), sizeof n);
    return n == MIDA_LLARGA ? CapBloc(BlocDelText(text_)).mida_llarga : n;
}

std::ostream& operator<<(std::ostream& o, const TextEntradaVXZ& t)
{
    return o << t.vista();
}

TextEntradaVXZ MagatzemTextosVXZ::Afegeix(std::string_view text)
{
    static_assert(MIDA_BLOC <= UINT16_MAX + 1, "a text finds its block within 64 KB");
    // A long text gets a block of its own; the store goes on filling its own.
    if (text.empty() || text.size() > MIDA_BLOC / 4)
        return TextEntradaVXZ(text);
    const size_t mida = MidaText(text.size());
    if (mida > lliures_) {
        DeixaBloc();
        bloc_ = NouBlocTextos(MIDA_BLOC);
        lliures_ = MIDA_BLOC - sizeof(CapBlocTextos);
    }
    char* lloc = bloc_ + (MIDA_BLOC - lliures_);
    lliures_ -= mida;
    CapBloc(bloc_).referencies.fetch_add(1, std::memory_order_relaxed);
    return TextEntradaVXZ(TextEntradaVXZ::Adopta{}, EscriuText(bloc_, lloc, text));
}

void MagatzemTextosVXZ::DeixaBloc() noexcept
{
    if (bloc_)
        DeixaBlocTextos(std::exchange(bloc_, nullptr));
    lliures_ = 0;
}

PaquetVXZ LlegeixNomesCapcaleraPaquetVXZ(std::FILE* fitxer)
{
    try {
        LectorVXZ lector(fitxer);
        return LlegeixCapcaleraPaquetVXZ(lector);
    } catch (const FalladaLectura& fallada) {
        InformaPaquetIllegible(TextFallada(fallada), "", nullptr);
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
    return nullptr;
}

PaquetVXZ ObrePaquetVXZ(std::FILE* fitxer) { return ObrePaquetVXZ(fitxer, std::string()); }

PaquetVXZ ObrePaquetVXZ(std::FILE* fitxer, const std::string& nom, std::string* motiu)
{
    if (motiu)
        motiu->clear();
    const auto informa = [&](const std::string& text) { InformaPaquetIllegible(text, nom, motiu); };
    try {
        LectorVXZ lector(fitxer);
        PaquetVXZ paquet;
        try {
            paquet = LlegeixCapcaleraPaquetVXZ(lector);
        } catch (const FalladaLectura&) {
            // A short header is a read error, not a truncated file.
            informa(TextErrorLecturaPaquetVXZ());
            return nullptr;
        }
        if (paquet->VersioMajor > 4) {
            informa(stb(0, msg::Versio_posterior_programa) + "\n" + stb(1, msg::Cal_actualitzar_programa));
            return nullptr;
        }
        if (paquet->VersioMajor == 4 && paquet->VersioMenor >= 2) {
            const std::string pregunta =
                stb(0, msg::Versio_posterior_pot_no_funcionar) + "\n" + stb(1, msg::Segur_que_voleu_continuar);
            if (MostraMissatgeAmbTipus(DonaFinestraActiva(), pregunta, nullptr,
                                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO) != IDYES)
                return nullptr;
        }
        try {
            lector.Posa(8);
            paquet->OffsetDirectori = lector.U32();
        } catch (const FalladaLectura&) {
            informa(TextErrorLecturaPaquetVXZ());
            return nullptr;
        }

        try {
            const size_t n = ComptaEntradesPaquetVXZ(lector, paquet->OffsetDirectori);
            if (n == 0)
                return paquet;
            paquet->Entrades.reserve(n);
            uint32_t offset = paquet->OffsetDirectori;
            for (size_t i = 0; i < n; ++i) {
                paquet->Entrades.push_back(LlegeixEntrada(lector, offset, paquet->Textos));
                offset = paquet->Entrades.back().OffsetSeguent;
            }
            ComprovaDadesEntrades(paquet->Entrades, lector.Mida());
        } catch (const FalladaLectura& fallada) {
            informa(TextFallada(fallada));
            return nullptr;
        }

        if (!EsVersio1_0(*paquet)) {
            try {
                LlegeixDescripcioPaquetVXZ(lector, *paquet);
            } catch (const FalladaLectura& fallada) {
                // The directory is still usable: the package is read all the same.
                InformaPaquetIllegible(TextFallada(fallada), "", nullptr);
                paquet->Descripcio.reset();
            } catch (const std::bad_alloc&) {
                MostraMissatgeSenseMemoria();
                paquet->Descripcio.reset();
            }
        }
        return paquet;
    } catch (const FalladaLectura& fallada) {
        informa(TextFallada(fallada));
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
    }
    return nullptr;
}

void AlliberaPaquetVXZ(PaquetVXZ& paquet)
{
    paquet.reset();
}

void AlliberaEntradaPaquet(EntradaPaquetVXZ& entrada)
{
    entrada.CamiSortida.clear();
    entrada.CamiDesat.clear();
    entrada.Extres.reset();
    entrada.DirectoriDesti.clear();
}

int CopiaEntradaPaquet(EntradaPaquetVXZ& desti, const EntradaPaquetVXZ& font)
{
    try {
        desti = font;
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

std::optional<std::string> DonaDirectoriComuEntrades(const CapcaleraPaquetVXZ& paquet)
{
    const std::vector<EntradaPaquetVXZ>& entrades = paquet.Entrades;
    if (entrades.empty())
        return std::nullopt;
    size_t ref = 0;
    for (size_t i = 0; i < entrades.size(); ++i)
        if (entrades[i].Arrel) {
            ref = i;
            break;
        }
    const std::string_view referencia = entrades[ref].CamiDesat;
    const bool absolut = EsCamiAbsolut(referencia);

    std::string inici;
    if (absolut) {
        for (const EntradaPaquetVXZ& e : entrades)
            if (!EsCamiAbsolut(e.CamiDesat))
                return std::nullopt;
        inici = DonaArrelCami(referencia);
        if (inici.empty())
            return std::nullopt;
        inici += DonaSeparadorCami(referencia);
    }
    // The entries compared: those under the same root (absolute), or the
    // relative ones.
    std::vector<std::string_view> altres;
    for (size_t i = 0; i < entrades.size(); ++i) {
        if (i == ref)
            continue;
        const std::string_view cami = entrades[i].CamiDesat;
        if (absolut ? ComencaSenseMajuscules(cami, inici) : !EsCamiAbsolut(cami))
            altres.push_back(cami);
    }
    for (size_t k = inici.size(); k < referencia.size(); ++k)
        for (const std::string_view cami : altres)
            if (k >= cami.size() || cami[k] != referencia[k])
                return TallaAlDarrerSeparador(referencia.substr(0, k));
    return TallaAlDarrerSeparador(referencia);
}

std::string& CanviaPrefixAbsolutCamiPerDolar(std::string& cami)
{
    if (cami.size() < 2)
        return cami;
    if (cami[1] == ':')
        cami[1] = '$';
    else if ((EsSeparadorCami(cami[0]) && EsSeparadorCami(cami[1])) || cami[0] == '.')
        cami[0] = '$';
    return cami;
}

std::string DonaFinalCami(std::string_view cami, int n)
{
    int separadors = 0;
    for (size_t i = cami.size(); i-- > 0;)
        if (EsSeparadorCami(cami[i]) && separadors++ == n)
            return std::string(cami.substr(i + 1));
    return std::string(cami);
}

int ComparaCamiDesatEntrades(const EntradaPaquetVXZ& a, const EntradaPaquetVXZ& b)
{
    const std::string_view x = a.CamiDesat;
    const std::string_view y = b.CamiDesat;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const int d = MajusculaCaracter(x[i]) - MajusculaCaracter(y[i]);
        if (d != 0)
            return d;
    }
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

GanxosUbicacioVXZ GanxosUbicacio;

int CalculaCamiSortidaEntrades(CapcaleraPaquetVXZ& paquet, const std::optional<std::string>& desti,
                               uint8_t tipus_forcat)
{
    try {
        std::vector<EntradaPaquetVXZ>& entrades = paquet.Entrades;
        // The folder is one text for all the entries.
        LlocUbicacio lloc{desti, paquet.Textos, paquet.Textos.Afegeix(desti && !desti->empty() ? *desti : ".")};
        std::optional<std::string> comu = DonaDirectoriComuEntrades(paquet);
        std::string arrel;
        if (comu) {
            *comu += DonaSeparadorCami(entrades[0].CamiDesat);
            arrel = DonaArrelCami(entrades[0].CamiDesat);
        }
        // Only a bare-name placement asks which keys earlier entries took.
        const bool amb_noms_sols =
            tipus_forcat == UBICACIO_VXZ_NOM_SOL ||
            std::any_of(entrades.begin(), entrades.end(),
                        [](const EntradaPaquetVXZ& e) { return e.TipusUbicacio == UBICACIO_VXZ_NOM_SOL; });
        std::unordered_set<std::string> anteriors;
        for (size_t i = 0; i < entrades.size(); ++i) {
            EntradaPaquetVXZ& e = entrades[i];
            if (tipus_forcat != 0)
                e.TipusUbicacio = tipus_forcat;
            e.Extret = 1;
            const std::string desat = e.CamiDesat;
            std::string relatiu = desat;
            bool correcte = true;
            RefusCami refus = RefusCami::Cap;
            switch (e.TipusUbicacio) {
            case UBICACIO_VXZ_SOTA_DESTI:
                break;
            case UBICACIO_VXZ_DIRECTORI_COMU:
                if (!comu)
                    break;
                if (EsCamiAbsolut(desat)) {
                    if (arrel.empty() || !ComencaSenseMajuscules(desat, arrel))
                        CanviaPrefixAbsolutCamiPerDolar(relatiu);
                    else if (ComencaSenseMajuscules(desat, *comu))
                        relatiu = desat.substr(comu->size());
                } else if (arrel.empty() && ComencaSenseMajuscules(desat, *comu)) {
                    relatiu = desat.substr(comu->size());
                }
                break;
            case UBICACIO_VXZ_NOM_SOL:
                correcte = PosaCamiNomSol(e, anteriors, lloc, refus);
                break;
            default:
                CanviaPrefixAbsolutCamiPerDolar(relatiu);
                break;
            }
            if (e.TipusUbicacio != UBICACIO_VXZ_NOM_SOL)
                correcte = PosaCamiSortida(e, lloc, relatiu, refus);
            // An absolute path, a climb out of the folder or a name no file can
            // have is never written.
            if (!correcte)
                RefusaEntrada(e, refus);
            if (amb_noms_sols && !e.CamiSortida.empty())
                anteriors.insert(ClauLlocFitxer(e.CamiSortida));
        }
        RefusaEntradesSobreUnFitxer(paquet);
        // A place the program keeps for itself is never a target.
        if (GanxosUbicacio.LlocReservat)
            for (EntradaPaquetVXZ& e : entrades)
                if (!e.CamiSortida.empty() && GanxosUbicacio.LlocReservat(e))
                    DescartaEntrada(e);
        return 0;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
}

int ComparaDataHoraEntrades(const EntradaPaquetVXZ& a, const EntradaPaquetVXZ& b)
{
    auto signe = [](long d) { return d < 0 ? -1 : d > 0 ? 1 : 0; };
    if (a.Data != b.Data)
        return signe(static_cast<long>(a.Data) - b.Data);
    if (a.Hora != b.Hora)
        return signe(a.Hora - b.Hora);
    if (a.Minut != b.Minut)
        return signe(a.Minut - b.Minut);
    return signe(a.Segon2 - b.Segon2);
}

void AfegeixUnaHoraEntrada(EntradaPaquetVXZ& entrada)
{
    if (++entrada.Hora <= 23)
        return;
    entrada.Hora = 0;
    int any = entrada.Data / 10000;
    int mes = entrada.Data / 100 % 100;
    int dia = entrada.Data % 100;
    int darrer = 31;
    if (mes == 4 || mes == 6 || mes == 9 || mes == 11)
        darrer = 30;
    else if (mes == 2)
        darrer = ((any % 4 == 0 && any % 100 != 0) || any % 400 == 0) ? 29 : 28;
    if (++dia > darrer) {
        dia = 1;
        if (++mes > 12) {
            mes = 1;
            ++any;
        }
    }
    // A date read from a package may be any number: the year after the
    // largest one wraps instead of overflowing.
    entrada.Data = static_cast<int32_t>(int64_t{any} * 10000 + mes * 100 + dia);
}

int ComparaDataHoraAmbToleranciaHora(const EntradaPaquetVXZ& a, const EntradaPaquetVXZ& b)
{
    EntradaPaquetVXZ a1, b1;
    a1.Data = a.Data, a1.Hora = a.Hora, a1.Minut = a.Minut, a1.Segon2 = a.Segon2;
    b1.Data = b.Data, b1.Hora = b.Hora, b1.Minut = b.Minut, b1.Segon2 = b.Segon2;
    AfegeixUnaHoraEntrada(a1);
    AfegeixUnaHoraEntrada(b1);
    if (ComparaDataHoraEntrades(a, b1) == 0 || ComparaDataHoraEntrades(a1, b) == 0)
        return 0;
    return ComparaDataHoraEntrades(a, b);
}

bool EsEntradaRetingudaVXZ(const EntradaPaquetVXZ& e)
{
    std::string ext = DonaExtensioDocument(e.CamiSortida);
    ConversorsMajuscules.MinusculesCadena(ext);
    for (const char* x : {"vxm", "rel", "dvp", "dva", "htm", "html"})
        if (ext == x)
            return true;
    return false;
}
