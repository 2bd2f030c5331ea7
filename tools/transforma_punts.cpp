// transforma_punts: points through the transformation chains of the
// reference-system library.
//
//   transforma_punts [-a W,E,S,N] [-par FILE] [-i] SYSTEM
//       longitude and latitude in degrees to the system's coordinates, or
//       back with -i
//   transforma_punts [-a W,E,S,N] [-par FILE] [-i] [-e] SOURCE TARGET
//       points from SOURCE to TARGET, or with -i from TARGET to SOURCE;
//       with -e each line "MinX MaxX MinY MaxY" is an envelope
//   transforma_punts -d SYSTEM
//       the description of the system (names, descriptions, parameters)
//   transforma_punts -p SYSTEM
//       the rows of the system's parameter dialog, as its Copy button puts
//       them on the clipboard ("label<TAB>value<CR><LF>")
//   transforma_punts -l FLAGS [-par FILE] [FILE.rel]
//       the selectable systems (FLAGS decimal or 0x hex: 1 the suite's
//       geodes.dbf, 2 the user's, 8 the default, 0x10 the systems marked
//       NOMESORTID too; the REL file's system), one a line:
//       "identifier<TAB>units<TAB>origins in decimal<TAB>text"
//
// A system is a catalogue identifier, an official one (EPSG:n) or a REL file
// (ending ".rel") whose SPATIAL_REFERENCE_SYSTEM:HORIZONTAL describes it. -a
// is the area of use in degrees for the builder, -par the parameter file.
// Input lines "x y [z]" (z 0 when absent); blank and "#" lines are copied.
// Each point prints x, y, z and the summed step result. Exit 0 once the input
// is read, 1 when a system cannot be built or has no projection steps or a
// line of the input is no point (bad data, named by its line number), 2 for
// bad usage.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "general/jocarac.h"
#include "general/nombres_linia.h"
#include "general/stb.h"
#include "georef/cadena_sr.h"
#include "georef/descripcio_sr.h"
#include "georef/dialeg_sr.h"
#include "georef/llista_sr.h"
#include "georef/projeccions.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/llistavista.h"
#include "sistema_eina.h"
#include "sense_memoria_eina.h"

namespace {

const char* const US =
    "usage: transforma_punts [-a W,E,S,N] [-par FILE] [-i] SYSTEM\n"
    "       transforma_punts [-a W,E,S,N] [-par FILE] [-i] [-e] SOURCE TARGET\n"
    "       transforma_punts -d SYSTEM\n"
    "       transforma_punts -p SYSTEM\n"
    "       transforma_punts -l FLAGS [-par FILE] [FILE.rel]\n"
    "Points through the transformation chains of the reference systems.\n"
    "  SYSTEM        lines \"longitude latitude\" in degrees become the system's \"x y\";\n"
    "                -i the other way\n"
    "  SOURCE TARGET lines \"x y [z]\" of SOURCE become TARGET's (-i the other way);\n"
    "                -e lines \"MinX MaxX MinY MaxY\" are envelopes\n"
    "  -d            the description of the system\n"
    "  -p            the rows of the system's parameter dialog\n"
    "  -l FLAGS      the selectable systems (1 the suite's, 2 the user's, 8 the\n"
    "                default, 0x10 the NOMESORTID ones too), and the REL file's\n"
    "  -a W,E,S,N    the area of use in degrees; -par the parameter file\n"
    "A system is the catalogue's identifier (UTM-31N-RI/VOR), an official one\n"
    "(EPSG:25831) or a REL file ending \".rel\". Each point prints x y z and the\n"
    "result of the steps; blank and \"#\" lines are copied.\n"
    "Exit codes: 0 done, 1 a system cannot be built or a line is no point, 2 bad usage.\n";

using eina::ArgumentQueFalta;
using eina::ArgumentSobrer;
using eina::ErrorUs;

// "W,E,S,N" in degrees, as an envelope in radians.
bool LlegeixAmbit(const std::string& text, Envolupant& env)
{
    std::vector<double> v;
    std::stringstream s(text);
    for (std::string camp; std::getline(s, camp, ',');) {
        double x = 0;
        if (!LlegeixRealFinit(camp, x))
            return false;
        v.push_back(x * GRAUS_A_RADIANS);
    }
    if (v.size() != 4 || text.back() == ',')
        return false;
    env = {v[0], v[1], v[2], v[3]};
    return true;
}

// FLAGS in decimal or with 0x in hexadecimal.
bool LlegeixIndicadors(const std::string& text, std::optional<uint32_t>& indicadors)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string xifres = hex ? text.substr(2) : text;
    if (xifres.empty() || xifres.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long v = std::strtoul(xifres.c_str(), nullptr, hex ? 16 : 10);
    if (errno != 0 || v > 0xFFFFFFFFul)
        return false;
    indicadors = static_cast<uint32_t>(v);
    return true;
}

// Blank and "#" lines are copied as they stand.
bool EsLiniaCopiada(const std::string& linia) { return EsLiniaBlanca(linia) || EsLiniaComentari(linia); }

struct Opcions {
    bool ambit = false;
    Envolupant env;
    bool invers = false;
    bool envolupants = false;
    bool descriu = false;
    bool parametres_dialeg = false;
    std::optional<uint32_t> llista;  // -l FLAGS
    std::optional<std::string> parametres;
    std::vector<std::string> sistemes;
};

// The command line, or a usage error naming what was wrong.
void LlegeixOpcions(const std::vector<std::string>& args, Opcions& o)
{
    const auto valor = [&](size_t& i) -> const std::string& {
        if (i + 1 >= args.size())
            throw ArgumentQueFalta("", "the value of " + args[i]);
        return args[++i];
    };
    if (args.empty())
        throw ErrorUs{""};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-a") {
            if (!LlegeixAmbit(valor(i), o.env))
                throw ErrorUs{"not an area W,E,S,N: " + args[i]};
            o.ambit = true;
        } else if (a == "-par") {
            o.parametres = eina::NomFitxer(valor(i));
        } else if (a == "-i") {
            o.invers = true;
        } else if (a == "-e") {
            o.envolupants = true;
        } else if (a == "-d") {
            o.descriu = true;
        } else if (a == "-p") {
            o.parametres_dialeg = true;
        } else if (a == "-l") {
            if (!LlegeixIndicadors(valor(i), o.llista))
                throw ErrorUs{"not valid flags: " + args[i]};
        } else if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            throw ArgumentSobrer(a);
        } else {
            o.sistemes.push_back(a);
        }
    }
    const bool altres = o.invers || o.envolupants || o.ambit;
    const char* const amb = o.llista ? "-l" : o.descriu ? "-d" : o.parametres_dialeg ? "-p" : nullptr;
    if (o.descriu && o.parametres_dialeg)
        throw ErrorUs{"-d and -p go alone"};
    if (amb && (altres || (o.llista && (o.descriu || o.parametres_dialeg))))
        throw ErrorUs{std::string(amb) + " takes no -a, -i or -e, nor another of -l, -d, -p"};
    if (o.llista) {
        if (o.sistemes.size() > 1)
            throw ArgumentSobrer(o.sistemes[1]);
        if (!o.sistemes.empty() && !AcabaEnRel(o.sistemes[0]))
            throw ErrorUs{"-l takes a REL file ending \".rel\": " + o.sistemes[0]};
        return;
    }
    if (o.sistemes.empty())
        throw ArgumentQueFalta("", "SYSTEM");
    if (o.sistemes.size() > (amb ? 1u : 2u))
        throw ArgumentSobrer(o.sistemes[amb ? 1 : 2]);
    if (o.envolupants && o.sistemes.size() != 2)
        throw ArgumentQueFalta("", "TARGET (-e takes SOURCE and TARGET)");
}

// The selectable systems, one a line.
int LlistaSistemes(const Opcions& o)
{
    std::optional<std::string> rel;
    if (!o.sistemes.empty())
        rel = eina::RequereixRELLlegible(eina::NomFitxer(o.sistemes[0]));
    std::unique_ptr<LlistaSistemesReferencia> llista = CreaLlistaSistemesReferencia(*o.llista, rel);
    if (!llista)
        return 1;
    for (uint32_t i = 0; i < llista->nElements; ++i) {
        const ElementLlistaSistemesReferencia& e = llista->Elements[i];
        // Each field one cell of the line, whatever the tables and the REL hold.
        std::printf("%s\t%s\t%u\t%s\n", eina::TextTerminal(e.ID_GEODES, "").c_str(),
                    eina::TextTerminal(e.UNITATS, "").c_str(), static_cast<unsigned>(e.Origens),
                    eina::TextTerminal(e.DESCGEODES, "").c_str());
    }
    return 0;
}

// The text of the parameter dialog's Copy button for the system.
int ParametresDialeg(const DescriptorSistemaReferencia& sistema)
{
    Finestra llista = CreaLlistaVista();
    const int r = OmpleLlistaParametresSistemaReferencia(llista, sistema);
    // The rows as the button copies them (name, tab, value, CR LF), each
    // cell escaped whole: a value never breaks its row.
    std::string text;
    for (int i = 0, n = DonaNombreFilesLlistaVista(llista); i < n; ++i)
        text += eina::TextTerminal(DonaTextCelaLlistaVista(llista, i, 0)) + "\t" +
                eina::TextTerminal(DonaTextCelaLlistaVista(llista, i, 1)) + "\r\n";
    TancaLlistaVista(llista);
    if (r != 0)
        return 1;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Transforma(const Opcions& o)
{
    if (o.llista)
        return LlistaSistemes(o);
    const Envolupant* ambit = o.ambit ? &o.env : nullptr;
    std::unique_ptr<DescriptorSistemaReferencia> origen = CreaSistemaEina(o.sistemes[0], ambit);
    if (!origen)
        return 1;
    if (o.descriu) {
        const std::optional<std::string> text = DescriuSistemaReferencia(*origen, 7);
        if (!text)
            return 1;
        // The description's own lines and tabs kept.
        std::fputs(eina::TextTerminal(*text, "\t\n").c_str(), stdout);
        return 0;
    }
    if (o.parametres_dialeg)
        return ParametresDialeg(*origen);
    std::unique_ptr<DescriptorSistemaReferencia> desti;
    if (o.sistemes.size() == 2) {
        desti = CreaSistemaEina(o.sistemes[1], ambit);
        if (!desti)
            return 1;
    }
    const bool un_sistema = !desti;
    // One system: the chain to and from its own longitude and latitude.
    const uint32_t indicadors = un_sistema ? TRANSFORMACIO_GEOGRAFIQUES | TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA
                                           : TRANSFORMACIO_DIRECTA | TRANSFORMACIO_INVERSA;
    std::unique_ptr<TransformacioSistemesReferencia> cadena =
        CreaTransformacioSistemesReferencia(origen.get(), desti.get(), indicadors);
    if (!cadena)
        return 1;
    // Without -i a single system is reached through the inverse chain (from
    // longitude and latitude), two systems through the direct one.
    const uint32_t sentit = un_sistema == o.invers ? TRANSFORMACIO_DIRECTA : TRANSFORMACIO_INVERSA;
    // Standard input is read in blocks and, once untied, no longer flushes
    // the output before each line: a write call per point would dominate.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    std::string linia;
    std::vector<double> v;
    for (unsigned long n = 1; std::getline(std::cin, linia); ++n) {
        if (EsLiniaCopiada(linia)) {
            std::printf("%s\n", EscapaControlsTerminalUtf8(linia, "\t\r").c_str());
            continue;
        }
        if (o.envolupants) {
            if (!LlegeixNombresLinia(linia, 4, 4, v)) {
                std::fprintf(stderr, "transforma_punts: line %lu: not an envelope \"MinX MaxX MinY MaxY\"\n", n);
                return 1;
            }
            Envolupant env = {v[0], v[1], v[2], v[3]};
            TransformaEnvolupant(*cadena, env, sentit);
            std::printf("%.15g %.15g %.15g %.15g\n", env.MinX, env.MaxX, env.MinY, env.MaxY);
            continue;
        }
        if (!LlegeixNombresLinia(linia, 2, 3, v)) {
            std::fprintf(stderr, "transforma_punts: line %lu: not a point \"x y [z]\"\n", n);
            return 1;
        }
        double p[3] = {v[0], v[1], v.size() > 2 ? v[2] : 0};
        if (un_sistema && !o.invers) {
            p[0] *= GRAUS_A_RADIANS;
            p[1] *= GRAUS_A_RADIANS;
        }
        double q[3];
        const int32_t r = TransformaPunt(*cadena, q, p, sentit);
        if (un_sistema && o.invers) {
            q[0] *= RADIANS_A_GRAUS;
            q[1] *= RADIANS_A_GRAUS;
        }
        std::printf("%.15g %.15g %.15g %d\n", q[0], q[1], q[2], r);
    }
    return 0;
}

int Principal(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    Opcions opcions;
    LlegeixOpcions(args, opcions);
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    if (opcions.parametres)
        CamiFitxerParametres = eina::RequereixLlegible(*opcions.parametres);
    int resultat = Transforma(opcions);
    missatges.Escriu();
    if (std::fflush(stdout) != 0)
        return 1;
    return resultat;
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("transforma_punts", US, argc, argv, [&] { return Principal(argc, argv); });
}
