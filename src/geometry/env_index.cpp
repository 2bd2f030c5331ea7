// Envelope index of a file list (module env).
#include <sys/types.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "plataforma/flux.h"
#include "base/ordre_bytes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/llistes.h"
#include "general/missatge.h"
#include "missatges/general.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "general/text.h"
#include "geometry/env.h"
#include "geometry/libtop.h"
#include "plataforma/fitxers.h"

namespace {

// Keeps the extents of a list of files in one binary index beside the list, so that a query by Y
// range need not open each file. Building gathers the extents, sorts them by MinY and writes them
// with a running maximum of MaxY; both columns then never go down, and the query relies on that to
// bracket the candidates from a few reads. Every reader goes through ObreIndexValid, which ties
// the index to the list by their times and checks the record sizes against the file size. When it
// refuses the index, the list-level calls fall back to the files themselves.
constexpr const char* MODUL = "env";
constexpr int LINIA_CONSULTA_INVERSA = 1357;
constexpr int32_t TOLERANCIA_DATES_INDEX = 60;
// Four doubles for an envelope and one for its maximum, 40 bytes an entry before the names. The
// offsets in the opener and in the query are built from these two sizes, so they must match what
// CreaIndexEnvolupants appends.
constexpr uint32_t MIDA_ENVOLUPANT = 32;
constexpr uint32_t MIDA_MAXIM = 8;

Envolupant DonaEnv(const uint8_t* p)
{
    // Same order as CreaIndexEnvolupants writes: MinX, MaxX, MinY, MaxY.
    return {LlegeixDoubleLE(p), LlegeixDoubleLE(p + 8), LlegeixDoubleLE(p + 16), LlegeixDoubleLE(p + 24)};
}

using Fitxer = Flux;

// An index opened for reading, with what its header and size say.
struct IndexObert {
    Fitxer f;
    std::string nom;
    CapcaleraFitxerVector capcalera;
    uint64_t mida = 0;
};

bool LlegeixA(const IndexObert& ix, uint64_t offset, void* desti, uint64_t n)
{
    // The room left is found by subtraction, so a huge n cannot wrap the sum: with a size of 100
    // and an offset of 90, n = 20 is refused because only 10 remain. A read of 0 bytes at the very
    // end passes.
    if (offset > ix.mida || n > ix.mida - offset)
        return false;
    return fseeko(ix.f.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
           (n == 0 || std::fread(desti, 1, static_cast<size_t>(n), ix.f.get()) == n);
}

void InformaCorrupte(const std::string& nom) { MostraMissatgeError(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str())); }

// The index of the list when it serves it; none otherwise, with a message
// only from the header reader or for records that pass the file's end.
std::optional<IndexObert> ObreIndexValid(const std::string& llista)
{
    IndexObert ix;
    ix.nom = DonaNomIndexEnvolupants(llista);
    if (ix.nom.empty() || ComprovaAccesFitxer(ix.nom, 4) != 0)
        return std::nullopt;
    // CreaIndexEnvolupants copies the list's times onto the index. A list changed later no longer
    // agrees with it, and the index stops serving.
    if (ComparaDatesModificacioFitxers(ix.nom, llista, TOLERANCIA_DATES_INDEX) != 0)
        return std::nullopt;
    ix.f.reset(ObreFitxer(ix.nom, "rb"));
    if (!ix.f || LlegeixCapcaleraFitxerVector(ix.f.get(), "ENV", ix.capcalera) != 0)
        return std::nullopt;
    const CapcaleraFitxerVector& c = ix.capcalera;
    // An N of at least 1 also lets the query use n - 1 as its last position.
    if (c.VersioMajor != VERSIO_MAJOR_INDEX_ENVOLUPANTS || c.n == 0 || EsRealNoDefinit(c.Env.MinX) ||
        EsRealNoDefinit(c.Env.MaxX) || EsRealNoDefinit(c.Env.MinY) || EsRealNoDefinit(c.Env.MaxY))
        return std::nullopt;
    const int64_t mida = DonaMidaFitxerObert(ix.f.get());
    if (mida < 0) {
        InformaCorrupte(ix.nom);
        return std::nullopt;
    }
    ix.mida = static_cast<uint64_t>(mida);
    // The envelopes, maxima and L of N entries, then N names of L bytes (at
    // least one byte each), all inside the file: N and L cannot lie.
    const uint64_t n = c.n;
    // Computed in 64 bits, so 40 * N cannot wrap. With N = 3 the length L starts 120 bytes after
    // the header.
    const uint64_t fi_maxims = MIDA_CAPCALERA_FITXER_VECTOR + (MIDA_ENVOLUPANT + MIDA_MAXIM) * n;
    uint8_t b[4];
    if (!LlegeixA(ix, fi_maxims, b, 4)) {
        InformaCorrupte(ix.nom);
        return std::nullopt;
    }
    const uint64_t l = LlegeixU32LE(b);
    // The read above proved that L lies inside the file, so this subtraction cannot go below zero.
    // L and N are both under 2^32 and their product fits in 64 bits.
    if (l == 0 || l * n > ix.mida - fi_maxims - 4) {
        InformaCorrupte(ix.nom);
        return std::nullopt;
    }
    return ix;
}

// A real position in [0, n - 1]; compared as a double first, so that no
// value (NaN, 1e300) reaches an undefined conversion.
int64_t Posicio(double v, uint32_t n)
{
    // Written as a negated test so that NaN lands on 0 together with the negatives. With n = 101,
    // 37.9 gives 37 and 250 gives 100.
    if (!(v > 0))
        return 0;
    if (v >= static_cast<double>(n - 1))
        return static_cast<int64_t>(n) - 1;
    return static_cast<int64_t>(v);
}

std::string NomDeRegistre(const uint8_t* p, uint64_t l)
{
    // A name ends at its first zero byte, or fills the whole record when it has none.
    const void* zero = std::memchr(p, 0, static_cast<size_t>(l));
    return std::string(reinterpret_cast<const char*>(p),
                       zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : static_cast<size_t>(l));
}

}  // namespace

int ComparaMinYEnvolupantAmbNom(const void* a, const void* b)
{
    const double p = static_cast<const EnvolupantAmbNom*>(a)->Env.MinY;
    const double q = static_cast<const EnvolupantAmbNom*>(b)->Env.MinY;
    return p > q ? 1 : (p == q ? 0 : -1);
}

std::string DonaNomIndexEnvolupants(const std::string& llista)
{
    // With '{' already at the end, the list and its index would have the same name. Otherwise the
    // last character is swapped: capes.txt gives capes.tx{ in the same folder.
    if (llista.empty() || llista.back() == '{')
        return "";
    std::string nom = llista;
    nom.back() = '{';
    return nom;
}

std::optional<std::vector<Envolupant>> CreaIndexEnvolupants(const std::string& llista, std::vector<std::string>& noms)
{
    noms.clear();
    if (llista.empty())
        return std::nullopt;
    if (ComprovaAccesFitxer(llista, 4) != 0) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, llista.c_str()));
        return std::nullopt;
    }
    try {
        std::optional<LlistaNomsCompactada> llegits = LlegeixLlistaFitxersCompactada(llista);
        if (!llegits) {
            MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, llista.c_str()));
            return std::nullopt;
        }
        if (llegits->empty())
            return std::nullopt;
        if (llegits->size() > std::numeric_limits<uint32_t>::max()) {
            MostraMissatgeSenseMemoria();
            return std::nullopt;
        }
        const uint32_t n = static_cast<uint32_t>(llegits->size());
        std::vector<EnvolupantAmbNom> entrades(n);
        for (uint32_t i = 0; i < n; ++i) {
            // The result is not looked at: a file without an extent keeps its place in the index,
            // so N stays equal to the number of listed names.
            DonaEnvolupantFitxer(entrades[i].Env, (*llegits)[i]);
            // The entries point at names held by llegits, which must stay alive and unchanged
            // until noms is filled at the end. Sorting moves the pointers, not the text.
            entrades[i].NomFitxer = &(*llegits)[i];
        }
        OrdenaVector(entrades.data(), entrades.size(), sizeof(EnvolupantAmbNom), ComparaMinYEnvolupantAmbNom);

        const std::string nom_index = DonaNomIndexEnvolupants(llista);
        if (nom_index.empty())
            return std::nullopt;
        const std::string carpeta = DonaAdreca(nom_index);

        std::vector<Envolupant> envs(n);
        CapcaleraFitxerVector capcalera;
        capcalera.Tipus = "ENV";
        capcalera.VersioMajor = VERSIO_MAJOR_INDEX_ENVOLUPANTS;
        capcalera.VersioMinor = VERSIO_MINOR_INDEX_ENVOLUPANTS;
        // The union starts from a real entry, so it needs no empty envelope to begin with.
        capcalera.Env = entrades[0].Env;
        capcalera.n = n;
        std::vector<std::string> relatius(n);
        uint64_t l = 0;
        std::string cos;
        cos.reserve(uint64_t{n} * (MIDA_ENVOLUPANT + MIDA_MAXIM) + 4);
        for (uint32_t i = 0; i < n; ++i) {
            envs[i] = entrades[i].Env;
            AmpliaEnvolupant(capcalera.Env, envs[i]);
            AfegeixDoubleLE(cos, envs[i].MinX);
            AfegeixDoubleLE(cos, envs[i].MaxX);
            AfegeixDoubleLE(cos, envs[i].MinY);
            AfegeixDoubleLE(cos, envs[i].MaxY);
            relatius[i] = *entrades[i].NomFitxer;
            // The list leaves an address (URL, mail) as written, and so does
            // its index: made relative it would go by this process's folder.
            if (DonaLongitudPrefixURL(relatius[i], true) == 0)
                DonaCamiRelatiu(carpeta, relatius[i]);
            // The extra byte leaves a closing zero after the longest name too. Names of 5 and 9
            // characters give L = 10, and the shorter one is followed by five zeros.
            l = std::max<uint64_t>(l, relatius[i].size() + 1);
        }
        double maxim = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // The first entry seeds the maximum; starting from 0 would be wrong when all the
            // values are negative. MaxY values of 5, 3, 8 are stored as 5, 5, 8, so entry i tells
            // how high entries 0 to i reach.
            if (i == 0 || envs[i].MaxY > maxim)
                maxim = envs[i].MaxY;
            AfegeixDoubleLE(cos, maxim);
        }
        // L is checked alone first, so the product cannot wrap in 64 bits. An L of 100 with 50
        // million names needs 5,000,000,000 bytes and is refused.
        if (l > std::numeric_limits<uint32_t>::max() || l * n > std::numeric_limits<uint32_t>::max()) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, nom_index.c_str()));
            return std::nullopt;
        }
        AfegeixU32LE(cos, static_cast<uint32_t>(l));
        // Filled with zeros beforehand, so copying just the characters leaves each name padded to
        // L bytes.
        std::string registres(static_cast<size_t>(l * n), '\0');
        for (uint32_t i = 0; i < n; ++i)
            std::memcpy(registres.data() + uint64_t{i} * l, relatius[i].data(), relatius[i].size());

        // Written whole beside the old index, then given the list's times.
        if (ComprovaAccesFitxer(carpeta, 2) != 0) {
            MostraMissatgeError(FormataStb(msg::No_puc_crear_s, nom_index.c_str()));
            return std::nullopt;
        }
        // The lambda gives false on the first short write, header included.
        const int r = ReemplacaFitxer(nom_index, [&](std::FILE* f) {
            return EscriuCapcaleraFitxerVector(f, capcalera) == 0 &&
                   std::fwrite(cos.data(), 1, cos.size(), f) == cos.size() &&
                   std::fwrite(registres.data(), 1, registres.size(), f) == registres.size();
        });
        if (r != 0) {
            MostraMissatgeError(FormataStb(msg::Error_escriptura_fitxer_s, nom_index.c_str()));
            return std::nullopt;
        }
        CopiaDatesIAtributsFitxer(llista, nom_index);

        // The caller gets the names as read from the list, not the relative form stored in the
        // index, and in the same sorted order as the envelopes.
        noms.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            noms.push_back(*entrades[i].NomFitxer);
        return envs;
    } catch (const std::bad_alloc&) {
        // Memory may run out while noms is being filled; it is cleared so that a failure does not
        // leave part of the names.
        noms.clear();
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

int EsIndexEnvolupantsValid(const std::string& llista) { return ObreIndexValid(llista) ? 1 : 0; }

int DonaEnvolupantIndexEnvolupants(Envolupant& env, const std::string& llista)
{
    const std::optional<IndexObert> ix = ObreIndexValid(llista);
    if (!ix)
        return 1;
    // The union is already in the header, so no entry is read.
    env = ix->capcalera.Env;
    return 0;
}

int DonaEnvolupantLlistaFitxers(Envolupant& env, const std::string& llista)
{
    if (DonaEnvolupantIndexEnvolupants(env, llista) == 0)
        return 0;
    if (llista.empty())
        return 1;
    std::optional<LlistaNomsCompactada> noms;
    try {
        // A list that cannot be accessed and one that cannot be parsed both end as an empty
        // optional and share the message below.
        noms = ComprovaAccesFitxer(llista, 4) == 0 ? LlegeixLlistaFitxersCompactada(llista) : std::nullopt;
    } catch (const std::bad_alloc&) {
        MostraMissatgeSenseMemoria();
        return 1;
    }
    if (!noms) {
        MostraMissatgeError(FormataStb(msg::Format_fitxer_erroni_s, llista.c_str()));
        return 1;
    }
    if (noms->empty())
        return 1;
    // The first file sets env and the others widen it, so nothing the caller had in env remains.
    // The single results are ignored: the return is 0 even when some files have no extent.
    DonaEnvolupantFitxer(env, (*noms)[0]);
    for (size_t i = 1; i < noms->size(); ++i) {
        Envolupant e;
        DonaEnvolupantFitxer(e, (*noms)[i]);
        AmpliaEnvolupant(env, e);
    }
    return 0;
}

std::optional<std::vector<Envolupant>> ConsultaIndexEnvolupants(const std::string& llista,
                                                                std::vector<std::string>& noms,
                                                                const Envolupant* consulta)
{
    noms.clear();
    if (llista.empty())
        return std::nullopt;
    std::optional<IndexObert> ix = ObreIndexValid(llista);
    if (!ix)
        return std::nullopt;
    const uint32_t n = ix->capcalera.n;
    const Envolupant& h_env = ix->capcalera.Env;
    // Both bounds are inclusive and start at the whole index, which is what a call without a
    // search returns. They are signed so that stepping down can pass below 0 and be noticed.
    int64_t g = 0, h = static_cast<int64_t>(n) - 1;
    auto llegeix_env = [&](int64_t i, Envolupant& e) {
        uint8_t b[MIDA_ENVOLUPANT];
        if (!LlegeixA(*ix, MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_ENVOLUPANT} * static_cast<uint64_t>(i), b,
                      sizeof b))
            return false;
        e = DonaEnv(b);
        return true;
    };
    auto llegeix_maxim = [&](int64_t i, double& m) {
        uint8_t b[MIDA_MAXIM];
        if (!LlegeixA(*ix,
                      MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_ENVOLUPANT} * n +
                          uint64_t{MIDA_MAXIM} * static_cast<uint64_t>(i),
                      b, sizeof b))
            return false;
        m = LlegeixDoubleLE(b);
        return true;
    };
    // A header with MaxY equal to MinY would make the scale below divide by zero; all the entries
    // are returned instead.
    if (consulta && n > MAX_ENTRADES_SENSE_CERCA && h_env.MaxY != h_env.MinY) {
        const Envolupant& q = *consulta;
        // Positions per unit of Y, as if the entries were evenly spread. It gives only a first
        // guess, which the stored values then correct: 1001 entries over Y 0 to 500 give s = 2,
        // and a query MaxY of 100 starts at entry 200.
        const double s = (n - 1) / (h_env.MaxY - h_env.MinY);
        // At least 1, because n is above 100 here, so the stepping loops move on each turn. With
        // 1001 entries the step is 10.
        const int64_t pas = n / 100;
        // Upper index: the last entry whose MinY can be at most Q.MaxY.
        const double hd = std::max(0.0, q.MaxY - h_env.MinY) * s;
        // A guess at or past the last entry needs no read, since h cannot go higher.
        if (!(hd < static_cast<double>(n - 1)) && !std::isnan(hd)) {
            h = static_cast<int64_t>(n) - 1;
        } else {
            h = Posicio(hd, n);
            Envolupant e;
            if (!llegeix_env(h, e)) {
                InformaCorrupte(ix->nom);
                return std::nullopt;
            }
            // The guess still meets the query, so later entries may too: step up to the first
            // probe whose MinY is above Q.MaxY, or to the end. Stopping on that probe may keep
            // some extra entries but drops none.
            if (e.MinY <= q.MaxY) {
                for (;;) {
                    if (h + pas >= static_cast<int64_t>(n) - 1) {
                        h = static_cast<int64_t>(n) - 1;
                        break;
                    }
                    h += pas;
                    if (!llegeix_env(h, e)) {
                        InformaCorrupte(ix->nom);
                        return std::nullopt;
                    }
                    if (e.MinY > q.MaxY)
                        break;
                }
            } else {
                // The guess is too high: step down while the next probe is also above the query.
                // From h = 200 with a step of 10, if 190 and 180 are above and 170 is not, h stays
                // at 180, and the entries between 170 and 180 are kept.
                while (h - pas >= 0) {
                    if (!llegeix_env(h - pas, e)) {
                        InformaCorrupte(ix->nom);
                        return std::nullopt;
                    }
                    if (!(e.MinY > q.MaxY))
                        break;
                    h -= pas;
                }
            }
        }
        // Lower index: the first entry whose running maximum can reach Q.MinY.
        g = Posicio((q.MinY - h_env.MinY) * s, n);
        if (g != 0) {
            double m = 0;
            if (!llegeix_maxim(g, m)) {
                InformaCorrupte(ix->nom);
                return std::nullopt;
            }
            // An entry at or before the guess reaches the query, so others further back may as
            // well. The steps go down until the maximum falls short, and since it never rises
            // going back, the entries before that point fall short too.
            if (m >= q.MinY) {
                for (;;) {
                    g -= pas;
                    if (g <= 0) {
                        g = 0;
                        break;
                    }
                    if (!llegeix_maxim(g, m)) {
                        InformaCorrupte(ix->nom);
                        return std::nullopt;
                    }
                    if (m < q.MinY)
                        break;
                }
            } else {
                // The guess is too low: move up only while the next probe is short as well, so g
                // stays on an entry that cannot reach the query. If the maxima at 120, 130 and 140
                // are 55, 58 and 61 and Q.MinY is 60, g stops at 130.
                while (g + pas < static_cast<int64_t>(n) - 1) {
                    if (!llegeix_maxim(g + pas, m)) {
                        InformaCorrupte(ix->nom);
                        return std::nullopt;
                    }
                    if (!(m < q.MinY))
                        break;
                    g += pas;
                }
            }
        }
        // A query whose MinY is far above its MaxY can cross the two bounds. Past this check h - g
        // + 1 is at least 1.
        if (h < g) {
            MostraErrorIntern(LINIA_CONSULTA_INVERSA, MODUL);
            return std::nullopt;
        }
    }
    try {
        const uint64_t k = static_cast<uint64_t>(h - g + 1);
        // The candidates are consecutive, so their envelopes come in one read and their names in
        // another. X is not looked at, and the steps may have let in entries outside the Y range,
        // so a caller who needs exact hits must test each envelope.
        std::vector<uint8_t> b(static_cast<size_t>(k * MIDA_ENVOLUPANT));
        uint8_t bl[4];
        const uint64_t fi_maxims = MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_ENVOLUPANT + MIDA_MAXIM} * n;
        if (!LlegeixA(*ix, MIDA_CAPCALERA_FITXER_VECTOR + uint64_t{MIDA_ENVOLUPANT} * static_cast<uint64_t>(g),
                      b.data(), b.size()) ||
            !LlegeixA(*ix, fi_maxims, bl, 4)) {
            InformaCorrupte(ix->nom);
            return std::nullopt;
        }
        const uint64_t l = LlegeixU32LE(bl);
        std::vector<uint8_t> r(static_cast<size_t>(k * l));
        // The names are in the same order as the envelopes, so the first one wanted is g records
        // in: with g = 130 and L = 10, 1300 bytes after the start of the names.
        if (!LlegeixA(*ix, fi_maxims + 4 + l * static_cast<uint64_t>(g), r.data(), r.size())) {
            InformaCorrupte(ix->nom);
            return std::nullopt;
        }
        const std::string carpeta = DonaAdreca(ix->nom);
        std::vector<Envolupant> envs(static_cast<size_t>(k));
        noms.reserve(static_cast<size_t>(k));
        for (uint64_t i = 0; i < k; ++i) {
            envs[i] = DonaEnv(b.data() + i * MIDA_ENVOLUPANT);
            std::string nom = NomDeRegistre(r.data() + i * l, l);
            // Stored names are relative to the index's folder, so they are joined to that folder
            // and not to the current one.
            AfegeixAdrecaANom(carpeta, nom, true);
            noms.push_back(std::move(nom));
        }
        return envs;
    } catch (const std::bad_alloc&) {
        noms.clear();
        MostraMissatgeSenseMemoria();
        return std::nullopt;
    }
}

std::optional<std::vector<Envolupant>> CercaEnvolupantsLlistaFitxers(const std::string& llista,
                                                                    std::vector<std::string>& noms,
                                                                    const Envolupant* consulta)
{
    if (llista.empty())
        return std::nullopt;
    // Whatever stops the index from answering, be it absent, out of date or damaged, leads to a
    // rebuild. Envelopes from the rebuild are not filtered by consulta, and their names are as
    // listed instead of joined to the folder, so callers must cope with both forms.
    if (auto r = ConsultaIndexEnvolupants(llista, noms, consulta))
        return r;
    return CreaIndexEnvolupants(llista, noms);
}

int ActualitzaIndexEnvolupants(const std::string& llista)
{
    // A list that cannot be accessed returns 1 here without the message that CreaIndexEnvolupants
    // would show.
    if (llista.empty() || ComprovaAccesFitxer(llista, 4) != 0)
        return 1;
    // The names are needed only for the call. The index file is the result, and the returned
    // envelopes serve as the sign of success.
    std::vector<std::string> noms;
    return CreaIndexEnvolupants(llista, noms) ? 0 : 1;
}
