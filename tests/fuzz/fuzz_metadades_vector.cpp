// The metadata of a vector layer (byte 0 chooses the case and the kind of
// layer; the rest is cut at 16-bit lengths): a layer's REL with its
// geometry file, whose header gives the envelope a REL lacks; old
// documentation (.dva, .dvt, .dvp, .dvc) with its data file, whose comment
// lines become comments and lineage steps; a layer of points from a table,
// whose REL hands the metadata to another REL. The reader gives a record or
// says it gave none, answers the same when asked again, and writes nothing.
// An envelope taken from a geometry header holds finite values only, a
// minimum that is not above 1e300 and a maximum not below -1e300 (the reader's
// rule for such a header: any other value is not set); for a layer's REL it
// is the header's envelope under that rule.
#include <cmath>
#include <cstring>
#include <optional>

#include "docrel/metadata.h"
#include "docrel/metadata_rel.h"
#include "fuzz_comu.h"
#include "taula_dbf.h"

namespace fs = std::filesystem;

namespace {

struct Capa {
    const char* rel;        // the layer's REL (case 0)
    const char* document;   // its old documentation (case 1)
    const char* geometria;  // its data file
};

const Capa capes[] = {{"fA.rel", "f.dva", "f.arc"},
                      {"fT.rel", "f.dvt", "f.pnt"},
                      {"fP.rel", "f.dvp", "f.pol"},
                      {"fN.rel", "f.dvc", "f.vec"}};

// The inheritance level of an envelope taken from the geometry header.
constexpr uint8_t DE_CAPCALERA = 5;

struct Lectura {
    int32_t bits = 0;
    std::unique_ptr<MetaDadesCapa> md;
};

Lectura Llegeix(const std::string& nom, unsigned opcions)
{
    ReiniciaCauINI();
    Lectura l;
    l.bits = LlegeixMetaDades(nom, l.md, nullptr, opcions);
    BuidaCauINI();
    return l;
}

bool MateixosBytes(const Envolupant& a, const Envolupant& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool MinimLlegit(double v) { return std::isfinite(v) && v <= 1e300; }
bool MaximLlegit(double v) { return std::isfinite(v) && v >= -1e300; }

// The envelope of a geometry header (four little-endian reals at offset 8)
// as the reader takes it; none for a file too short to hold it.
std::optional<Envolupant> EnvolupantCapcalera(const std::string& fitxer)
{
    if (fitxer.size() < 40)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        uint64_t bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = (bits << 8) | static_cast<unsigned char>(fitxer[8 + 8 * i + b]);
        std::memcpy(&v[i], &bits, sizeof bits);
    }
    return Envolupant{MinimLlegit(v[0]) ? v[0] : 1e300, MaximLlegit(v[1]) ? v[1] : -1e300,
                      MinimLlegit(v[2]) ? v[2] : 1e300, MaximLlegit(v[3]) ? v[3] : -1e300};
}

std::string Text(const Envolupant& e)
{
    return std::to_string(e.MinX) + " " + std::to_string(e.MaxX) + " " + std::to_string(e.MinY) + " " +
           std::to_string(e.MaxY);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dades, size_t mida)
{
    const fuzz::CarpetaActualIntacta inicial;
    fuzz::Reinicia();
    if (mida < 1)
        return 0;
    const int cas = (dades[0] & 0x7f) % 3;
    const Capa& capa = capes[((dades[0] & 0x7f) / 3) % std::size(capes)];
    const unsigned opcions = (dades[0] & 0x80) ? 0 : LLEGEIX_MD_SENSE_TAULA;
    const auto [text, resta] = fuzz::DivideixEntrada(dades + 1, mida - 1);
    const fs::path carpeta = fuzz::CarpetaBuida(fuzz::Arrel() / "drive_c" / "m");
    std::string nom;
    if (cas == 0) {
        fuzz::EscriuFitxer(carpeta / capa.rel, text);
        fuzz::EscriuFitxer(carpeta / capa.geometria, resta);
        nom = std::string("c:\\m\\") + capa.rel;
    } else if (cas == 1) {
        fuzz::EscriuFitxer(carpeta / capa.document, text);
        fuzz::EscriuFitxer(carpeta / capa.geometria, resta);
        nom = std::string("c:\\m\\") + capa.geometria;
    } else {
        // Points from a table: the layer's REL, the REL it hands over to and
        // the points file; the table is fixed.
        const auto [delegat, punts] =
            fuzz::DivideixEntrada(reinterpret_cast<const uint8_t*>(resta.data()), resta.size());
        static const std::string taula =
            fuzz::BytesTaulaDBF({{"ID_GRAFIC", 'N', 5}, {"NOM", 'C', 10}}, {"    0Well 1    ", "    1Well 2    "});
        fuzz::EscriuFitxer(carpeta / "fT.rel", text);
        fuzz::EscriuFitxer(carpeta / "dadesT.rel", delegat);
        fuzz::EscriuFitxer(carpeta / "f.pnt", punts);
        fuzz::EscriuFitxer(carpeta / "fT.dbf", taula);
        nom = "c:\\m\\fT.rel";
    }
    // A REL with repeated sections or keys is written back merged by the
    // INI cache, whoever reads it: compared in its merged form.
    for (const auto& [nom_fitxer, bytes] : fuzz::Contingut(carpeta))
        if (fs::path(nom_fitxer).extension() == ".rel")
            fuzz::NormalitzaINI("c:\\m\\" + nom_fitxer);
    const std::map<std::string, std::string> abans = fuzz::Contingut(carpeta);

    const Lectura primera = Llegeix(nom, opcions);
    if (!(primera.bits & (MD_NO_LLEGIDA | MD_ERROR_INTERN)))
        VX_COMPROVA(primera.md != nullptr, "a read without a record");
    const Lectura segona = Llegeix(nom, opcions);
    VX_COMPROVA(segona.bits == primera.bits && (segona.md != nullptr) == (primera.md != nullptr),
                "read again, another answer: " + std::to_string(primera.bits) + " then " +
                    std::to_string(segona.bits));
    if (primera.md) {
        const MetaDadesCapa &a = *primera.md, &b = *segona.md;
        VX_COMPROVA(MateixosBytes(a.Extensio.Env, b.Extensio.Env) &&
                        a.Extensio.NivellHerenciaEnv == b.Extensio.NivellHerenciaEnv,
                    "read again, another envelope");
        VX_COMPROVA(a.AspectesTecnics.comment == b.AspectesTecnics.comment &&
                        a.llinatge.Process.size() == b.llinatge.Process.size(),
                    "read again, other comments or steps");
        if (a.Extensio.NivellHerenciaEnv == DE_CAPCALERA) {
            const Envolupant& e = a.Extensio.Env;
            VX_COMPROVA(MinimLlegit(e.MinX) && MaximLlegit(e.MaxX) && MinimLlegit(e.MinY) && MaximLlegit(e.MaxY),
                        "an envelope from the geometry header of " + Text(e));
            const std::optional<Envolupant> capcalera = EnvolupantCapcalera(resta);
            if (cas == 0)
                VX_COMPROVA(capcalera && MateixosBytes(e, *capcalera),
                            "the envelope " + Text(e) + " for the header's " + (capcalera ? Text(*capcalera) : "(none)"));
        }
    }
    const std::map<std::string, std::string> despres = fuzz::Contingut(carpeta);
    VX_COMPROVA(despres == abans, "reading wrote: " + fuzz::Diferencies(abans, despres));
    ReiniciaCauINI();
    return 0;
}
