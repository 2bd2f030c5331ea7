// topologia: topology files, layer extents, envelope indexes and topology
// tables from the command line.
//
//   topologia capcalera FILE [KIND]  -> RESULT KIND MAJOR MINOR FLAG MINX MAXX MINY MAXY COUNT
//   topologia arcs FILE [--vertexs]  -> I NVERTICES OFFSET START END LENGTH MINX MAXX MINY MAXY [X Y...]
//   topologia poligons FILE          -> I NARCS NPOLIG OFFSET PERIMETER AREA MINX MAXX MINY MAXY
//   topologia nodes FILE             -> I NARCS TYPE OFFSET ARC...
//   topologia z FILE [--mode M]      -> SMALLEST LARGEST, then I MIN MAX K OFFSET [values]
//   topologia rangs-z FILE [--repara] -> RESULT CMIN CMAX SMIN SMAX
//   topologia geometria FILE         -> NAME POINTS NODES POLYGONS
//   topologia indicador FILE | marca FILE
//   topologia extensio FILE          -> RESULT MINX MAXX MINY MAXY
//   topologia escriu-extensio FILE MINX MAXX MINY MAXY -> RESULT
//   topologia vista MAP [--actual 4] [--general 4]
//   topologia index LIST [--crea | --consulta MINX MAXX MINY MAXY | --actualitza | --envolupant]
//                                    -> N, then MINX MAXX MINY MAXY NAME; or RESULT [MINX MAXX MINY MAXY]
//   topologia taula-arcs LAYER [--unitats U] | taula-nodes LAYER | esborra FILE
//   topologia construeix-nodes LAYER [--envolupant] -> node count
//   topologia anells FILE.pol M [--z MODE] [--origens]
//                                    -> RING NVERTICES OUTER CONTAINING, then X Y [Z] [ORIGIN...]
//   topologia angle FILE.arc ARC REVERSE START -> ANGLE
//   topologia seleccio FILE FIELD OPERATOR VALUE -> RESULT MINX MAXX MINY MAXY
//   topologia rectangle FILE MINX MAXX MINY MAXY SYSTEM UNITS [--id ID] [--objecte T] -> RESULT
//
// seleccio: one condition (OPERATOR as a stored selection names it: EQ, NO_EQ,
// LT, GT, ...) on a field of the table of FILE.arc or FILE.pol.
//
// Files are Linux paths; reals as "%.17g". Messages come from the general
// catalogue in English. Exit 0 with the answer, 1 when the library reported
// a failure, 2 on a usage error.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "plataforma/flux.h"
#include "arguments_eina.h"
#include "capa_eina.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "dbf/f_dbf.h"
#include "dbf/l_rel_vx.h"
#include "dbf/seleccio.h"
#include "docrel/docdvc.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/ini.h"
#include "general/stb.h"
#include "geometry/env.h"
#include "geometry/libtop.h"
#include "geometry/topdbf.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

// Handed to eina::Executa in main, beside the tool's name. A command is spelled out in this text,
// in the option table of Executa and in the chain of comparisons below that table, and its
// argument count is checked in its own branch or function, so adding or changing a command means
// keeping all of them in step.
const char* const US =
    "usage: topologia capcalera FILE [KIND]\n"
    "       topologia arcs FILE [--vertexs]\n"
    "       topologia poligons FILE\n"
    "       topologia nodes FILE\n"
    "       topologia z FILE [--mode M]\n"
    "       topologia rangs-z FILE [--repara]\n"
    "       topologia geometria FILE\n"
    "       topologia indicador FILE\n"
    "       topologia marca FILE\n"
    "       topologia extensio FILE\n"
    "       topologia escriu-extensio FILE MINX MAXX MINY MAXY\n"
    "       topologia vista MAP [--actual MINX MAXX MINY MAXY] [--general MINX MAXX MINY MAXY]\n"
    "       topologia index LIST [--crea | --consulta MINX MAXX MINY MAXY | --actualitza | --envolupant]\n"
    "       topologia taula-arcs LAYER [--unitats U]\n"
    "       topologia taula-nodes LAYER\n"
    "       topologia esborra FILE\n"
    "       topologia construeix-nodes LAYER [--envolupant]\n"
    "       topologia anells FILE.pol M [--z MODE] [--origens]\n"
    "       topologia angle FILE.arc ARC REVERSE START\n"
    "       topologia seleccio FILE FIELD OPERATOR VALUE\n"
    "       topologia rectangle FILE MINX MAXX MINY MAXY SYSTEM UNITS [--id ID] [--objecte T]\n"
    "Topology files (.arc, .nod, .pol, .pnt), layer extents, envelope indexes and\n"
    "topology tables. FILE is a file of a layer, KIND the kind its header must name\n"
    "(arc, nod, pol, pnt; default its extension), LAYER a layer's name without its\n"
    "extension, LIST a text file naming a layer's file a line, MAP a map file.\n"
    "A layer's extent is in its description, the REL named by the data file and\n"
    "its kind's letter: capa.img is described by capaI.rel, capa.pnt by capaT.rel.\n"
    "Reals print as \"%.17g\". RESULT, where an answer begins with it, is the\n"
    "library's code: 0 (rangs-z: 1 when the file's stored Z range differs from the\n"
    "one computed, 2 when an element's does). A failure prints no answer: it exits\n"
    "1 with the reason and the file on standard error.\n"
    "Exit codes: 0 answered, 1 refused (the reason on standard error), 2 bad usage.\n";

using eina::ErrorUs;
using eina::Real;
using eina::Enter;

using Fitxer = Flux;

// Reads four consecutive arguments starting at index i, in the same order in which EscriuEnv
// prints an envelope, so the output of one command can be given to another.
Envolupant Env(const std::vector<std::string>& a, size_t i)
{
    // The check comes before any element is read. For escriu-extensio, i is 2 and a.size() is 6: 2
    // + 4 > 6 is false, and a[2] to a[5] are read. With one number fewer, 6 > 5 holds and the
    // usage error is thrown.
    if (i + 4 > a.size())
        throw ErrorUs{"an envelope needs MINX MAXX MINY MAXY"};
    // A braced list is evaluated from left to right, so the four numbers are parsed in the order
    // they were typed.
    return {Real(a[i]), Real(a[i + 1]), Real(a[i + 2]), Real(a[i + 3])};
}

// The counts include the command's own name, since a[0] is the command: a minimum and maximum of 2
// mean the command and exactly one operand.
void Arguments(const std::vector<std::string>& a, size_t minim, size_t maxim)
{
    eina::ComprovaNombreArguments(a, minim, maxim);
}

// The FILE, LAYER, LIST and MAP arguments pass through here before the library gets them. Names
// built from them, such as LAYER plus ".arc", are made after the conversion, and names going back
// to the terminal pass through eina::NomTerminal instead.
std::string P(const std::string& cami) { return eina::NomFitxer(cami); }

// Writes no newline and no surrounding blanks, because callers put the envelope in the middle or
// at the end of a line. With 17 significant digits a double read back from the text is the same
// double.
void EscriuEnv(const Envolupant& e) { std::printf("%.17g %.17g %.17g %.17g", e.MinX, e.MaxX, e.MinY, e.MaxY); }

// Opens the message catalogue starting from the path of the running executable, so it does not
// depend on the current directory or on how the program was invoked.
void ObreCataleg()
{
    // The overload taking an error_code reports an unreadable link through ec instead of throwing.
    // In that case the function just returns and the command goes on without this catalogue having
    // been opened.
    std::error_code ec;
    const std::filesystem::path programa = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    ObreCatalegEina(NomLinuxAPrograma(programa.string()), SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA);
}

// A failure about a file: no answer on standard output, the library's
// message or the reason given on standard error, naming the file; exit 1.
int Refusa(const std::string& nom, const std::string& motiu)
{
    // The tool's name is put before the reason here, so callers pass the bare reason.
    MissatgesAErrors::RefusaFitxer(nom, "topologia: " + motiu);
    // The fixed value lets a command end with "return Refusa(...)". Obre ignores it and returns
    // false instead.
    return 1;
}

// The files a command writes beside a layer's (LAYER plus each suffix)
// refused where one is a file it reads (a link to it), naming both.
void RefusaEscritsQueSonLlegits(const std::string& capa, std::initializer_list<const char*> escrits,
                                std::initializer_list<const char*> llegits)
{
    // The complete list of inputs is built first, because each output has to be compared with all
    // of them, not just with the one of the same suffix. Callers run this before they open or
    // write anything: once an output that is really an input has been written, the data to read is
    // gone.
    std::vector<std::string> entrades;
    for (const char* l : llegits)
        entrades.push_back(capa + l);
    for (const char* e : escrits)
        eina::RefusaSortidaQueEsEntrada(capa + e, entrades);
}

// A failure the library told only by its result code.
int RefusaCodi(const std::string& nom, int r) { return Refusa(nom, FormataCadena("the library answered %d", r)); }

// A topology file open with its header read as KIND; throws nothing, but
// returns none after the library's message, naming the file.
struct Obert {
    // The stream stays open next to its header because the record readers need both: they read
    // from f and take the number of records from c.n.
    Fitxer f;
    CapcaleraFitxerVector c;
};
bool Obre(const std::string& nom, const char* tipus, Obert& o)
{
    // The stream goes straight into the caller's Obert, so it remains open after a successful
    // return and the caller goes on reading from it.
    o.f.reset(ObreFitxer(nom, "rb"));
    if (!o.f) {
        // MotiuNoLlegible may have no reason to give. The message then ends after the colon rather
        // than failing on an empty optional.
        Refusa(nom, "cannot open " + nom + ": " + eina::MotiuNoLlegible(nom).value_or(""));
        return false;
    }
    // The header is checked against the kind the command expects, so the record readers that
    // follow are not run on a file of another kind, such as a .nod given to arcs.
    if (LlegeixCapcaleraFitxerVector(o.f.get(), tipus, o.c) != 0) {
        Refusa(nom, FormataCadena("no header of a .%s file", tipus));
        return false;
    }
    return true;
}

// Prints the header alone, without reading a record. It therefore works for whichever kind is
// asked for, while the other listing commands require a fixed one.
int Capcalera(const std::vector<std::string>& a)
{
    Arguments(a, 2, 3);
    const std::string nom = P(a[1]);
    // Without KIND the extension of the converted name is the expected kind, so a file with an
    // unusual extension needs KIND to be given.
    const std::string tipus = a.size() == 3 ? a[2] : DonaExtensio(nom);
    Obert o;
    if (!Obre(nom, tipus.c_str(), o))
        return 1;
    const CapcaleraFitxerVector& c = o.c;
    // The kind is the file's first bytes (KIND only says which to expect).
    std::printf("0 %s %u %u %u ", eina::TextTerminal(c.Tipus, "").c_str(), c.VersioMajor, c.VersioMinor, c.Indicador);
    EscriuEnv(c.Env);
    std::printf(" %u\n", c.n);
    return 0;
}

// Lists the arc records, and with --vertexs the coordinates of each arc directly below its record.
// The record's second number is its vertex count, which tells a reader of the output how many
// coordinate lines come before the next arc.
int Arcs(const std::vector<std::string>& a)
{
    Arguments(a, 2, 3);
    const bool vertexs = a.size() == 3;
    if (vertexs && a[2] != "--vertexs")
        throw ErrorUs{"unknown option: " + a[2]};
    const std::string nom = P(a[1]);
    Obert o;
    if (!Obre(nom, "arc", o))
        return 1;
    // The count comes from the header Obre has just read. The records are loaded in one go, and
    // vertices are then fetched arc by arc through each record, so the stream has to stay open
    // during the loop.
    const auto arcs = LlegeixCapcaleresArcs(o.f.get(), o.c.n, nom, true);
    if (!arcs)
        return 1;
    for (uint32_t i = 0; i < arcs->size(); ++i) {
        const CapcaleraArc& r = (*arcs)[i];
        std::printf("%u %u %u %u %u %.17g ", i, r.NVertexs, r.Offset, r.NodeInicial, r.NodeFinal, r.Longitud);
        EscriuEnv(r.Env);
        std::printf("\n");
        if (vertexs) {
            const auto v = LlegeixVertexsArc(o.f.get(), r);
            if (!v)
                return 1;
            for (const PuntXY& p : *v)
                std::printf("%.17g %.17g\n", p.x, p.y);
        }
    }
    return 0;
}

// Needs two files: the polygon file given and the arc file it refers to, because the reader of
// polygon records also takes the number of arcs.
int Poligons(const std::vector<std::string>& a)
{
    Arguments(a, 2, 2);
    const std::string nom = P(a[1]);
    Obert o;
    if (!Obre(nom, "pol", o))
        return 1;
    // An empty name means that no arc file could be determined. It is tested here so that Obre is
    // not asked to open an empty path.
    const std::string nom_arcs = DonaFitxerArcsDePoligons(nom);
    if (nom_arcs.empty())
        return 1;
    Obert oa;
    if (!Obre(nom_arcs, "arc", oa))
        return 1;
    // The two counts are of different things and easy to swap: o.c.n is the number of polygons and
    // oa.c.n the number of arcs in the companion file.
    const auto p = LlegeixCapcaleresPoligons(o.f.get(), o.c.n, oa.c.n, nom, true);
    if (!p)
        return 1;
    for (uint32_t i = 0; i < p->size(); ++i) {
        const CapcaleraPoligon& r = (*p)[i];
        std::printf("%u %u %u %u %.17g %.17g ", i, r.NArcs, r.NPoligonsElementals, r.Offset, r.Perimetre, r.Area);
        EscriuEnv(r.Env);
        std::printf("\n");
    }
    return 0;
}

// Prints one line per node, ending with the arcs that meet there. NArcs, the second number, says
// how many of them follow the offset.
int Nodes(const std::vector<std::string>& a)
{
    Arguments(a, 2, 2);
    const std::string nom = P(a[1]);
    Obert o;
    if (!Obre(nom, "nod", o))
        return 1;
    const auto nodes = LlegeixCapcaleresNodes(o.f.get(), o.c.n, nom, true);
    if (!nodes)
        return 1;
    for (uint32_t i = 0; i < nodes->size(); ++i) {
        const CapcaleraNode& r = (*nodes)[i];
        // The list is read before the start of the line is printed, so a node whose list cannot be
        // read leaves no half-written line.
        const auto arcs = LlegeixArcsNode(o.f.get(), r);
        if (!arcs) {
            std::fprintf(stderr, "topologia: the arc list of node %u lies beyond the file\n", i);
            return 1;
        }
        std::printf("%u %u %u %u", i, r.NArcs, r.Tipus, r.Offset);
        for (uint32_t arc : *arcs)
            std::printf(" %u", arc);
        std::printf("\n");
    }
    return 0;
}

// Prints the overall Z range and then each element's own, for a point file or for the arcs behind
// the file given. With --mode, a second line under each element holds one Z value per vertex.
int Z(const std::vector<std::string>& a)
{
    Arguments(a, 2, 4);
    std::optional<int> mode;
    // Just two shapes pass: the file alone, or the file with --mode and its value. Three
    // arguments, or four with another word in third place, reach the usage error.
    if (a.size() == 4 && a[2] == "--mode")
        mode = static_cast<int>(Enter(a[3], 0, 255));
    else if (a.size() != 2)
        throw ErrorUs{"z FILE [--mode M]"};
    const std::string nom = P(a[1]);
    bool punts = false;
    // The name given may belong to a file whose geometry is in another one, so everything below
    // works on *g and not on nom. The two null pointers stand for the node and polygon flags,
    // which Geometria asks for and this command does not need.
    const auto g = DonaFitxerGeometria(nom, &punts, nullptr, nullptr);
    if (!g)
        return 1;
    Obert o;
    if (!Obre(*g, punts ? "pnt" : "arc", o))
        return 1;
    double minim = 0, maxim = 0;
    // Filled for arcs only and left empty for points. Code that dereferences it must therefore be
    // under a test that punts is false, as the vertex check below is.
    std::optional<std::vector<CapcaleraArc>> arcs;
    std::optional<std::vector<CapcaleraZ>> z;
    if (punts) {
        z = LlegeixCapcaleresZPunts(o.f.get(), o.c.n, &minim, &maxim);
    } else {
        // Arc records come first because the Z headers of arcs are read with their help. Point
        // files have no such step.
        arcs = LlegeixCapcaleresArcs(o.f.get(), o.c.n, *g, true);
        if (!arcs)
            return 1;
        z = LlegeixCapcaleresZArcs(o.f.get(), arcs->data(), o.c.n, &minim, &maxim);
    }
    if (!z)
        return 1;
    // An arc's vertex count is the file's only once its vertices are there:
    // the library's checked reader says so before anything is sized by it,
    // and before any answer is printed.
    std::vector<uint32_t> vertexs(z->size(), 1);
    // A point keeps the count of 1 given above. Without --mode no values are read, so the vertices
    // need not be checked.
    if (mode && !punts)
        for (uint32_t i = 0; i < z->size(); ++i) {
            if (!LlegeixVertexsArc(o.f.get(), (*arcs)[i]))
                return Refusa(*g, FormataCadena("the %u vertices of arc %u lie beyond the file", (*arcs)[i].NVertexs, i));
            vertexs[i] = (*arcs)[i].NVertexs;
        }
    std::printf("%.17g %.17g\n", minim, maxim);
    for (uint32_t i = 0; i < z->size(); ++i) {
        const CapcaleraZ& r = (*z)[i];
        std::printf("%u %.17g %.17g %d %u\n", i, r.ZMin, r.ZMax, r.NValors, r.Offset);
        if (mode) {
            const uint32_t v = vertexs[i];
            // One slot per vertex, sized with the checked count and not with r.NValors, which is
            // only printed: the reader fills a value for each of the v vertices according to the
            // mode.
            std::vector<double> valors(v);
            if (LlegeixValorsZVertexs(valors.data(), o.f.get(), v, r, *mode) != 0)
                return 1;
            // The first value has no leading blank. Three values print as "1 2 3", with the
            // newline added after the loop.
            for (uint32_t k = 0; k < v; ++k)
                std::printf(k ? " %.17g" : "%.17g", valors[k]);
            std::printf("\n");
        }
    }
    return 0;
}

// Compares the Z range stored in a file with the one computed from it and prints both, computed
// first. The presence of a third argument is what asks for the repair, so its spelling is checked
// before the library is called.
int RangsZ(const std::vector<std::string>& a)
{
    Arguments(a, 2, 3);
    if (a.size() == 3 && a[2] != "--repara")
        throw ErrorUs{"unknown option: " + a[2]};
    double cmin = 0, cmax = 0, smin = 0, smax = 0;
    const int r = ComprovaRangsZ(P(a[1]), &cmin, &cmax, &smin, &smax, a.size() == 3);
    // Only 3 is a failure. Codes 1 and 2 report a difference in the file's range or in an
    // element's, which is an answer: they are printed and the exit code stays 0.
    if (r == 3)
        return RefusaCodi(P(a[1]), r);
    std::printf("%d %.17g %.17g %.17g %.17g\n", r, cmin, cmax, smin, smax);
    return 0;
}

// Says which file holds the geometry of the one given. The three flags are bools printed with %d,
// so each appears as 0 or 1, in the order points, nodes, polygons.
int Geometria(const std::vector<std::string>& a)
{
    Arguments(a, 2, 2);
    bool p = false, n = false, pol = false;
    const auto g = DonaFitxerGeometria(P(a[1]), &p, &n, &pol);
    if (!g)
        return 1;
    std::printf("%s %d %d %d\n", eina::NomTerminal(*g).c_str(), p, n, pol);
    return 0;
}

// Takes the message collector as well as the arguments, because one kind of failure replaces what
// the library said with a single line of its own.
int Extensio(const std::vector<std::string>& a, const MissatgesAErrors& missatges)
{
    Arguments(a, 2, 2);
    Envolupant e;
    const std::string nom = P(a[1]);
    const int r = DonaEnvolupantFitxer(e, nom);
    // The missing description is looked for only after the library has failed, so a file that does
    // have an extent never pays for the search or is refused because of it.
    if (r != 0) {
        // Of a data file whose description is missing, the one looked for.
        if (const std::optional<std::string> rel = DescripcioAbsent(nom)) {
            // The messages gathered so far are dropped before the specific line is written.
            // Otherwise the call to Escriu at the end of Principal would come after it with the
            // general ones.
            missatges.Descarta();
            std::fprintf(stderr, "%s\n", eina::TextProgramaTerminal(TextSenseDescripcio(*rel)).c_str());
            return 1;
        }
        return RefusaCodi(nom, r);
    }
    std::printf("%d ", r);
    EscriuEnv(e);
    std::printf("\n");
    return 0;
}

// The two vectors are parallel: envs[i] belongs to noms[i], and noms must have at least as many
// elements as envs. The count goes first so that a reader knows how many lines follow.
void EscriuLlista(const std::vector<Envolupant>& envs, const std::vector<std::string>& noms)
{
    std::printf("%zu\n", envs.size());
    for (size_t i = 0; i < envs.size(); ++i) {
        EscriuEnv(envs[i]);
        std::printf(" %s\n", eina::NomTerminal(noms[i]).c_str());  // as the list names it
    }
}

// The options split into two groups. No option, --crea and --consulta fill envs and noms and share
// the listing at the end; --actualitza and --envolupant print their own result and return from
// their branch.
int Index(const std::vector<std::string>& a)
{
    Arguments(a, 2, 7);
    const std::string llista = P(a[1]);
    // An empty string stands for no option, so the comparisons below need not look at the argument
    // count again.
    const std::string opcio = a.size() > 2 ? a[2] : "";
    std::vector<std::string> noms;
    std::optional<std::vector<Envolupant>> envs;
    // The index is written (built when missing) beside its list.
    if (opcio.empty() || opcio == "--crea" || opcio == "--actualitza")
        eina::RefusaSortidaQueEsEntrada(DonaNomIndexEnvolupants(llista), {llista});
    if (opcio.empty()) {
        envs = CercaEnvolupantsLlistaFitxers(llista, noms, nullptr);
    } else if (opcio == "--crea" && a.size() == 3) {
        // The exact size matters because the general limit of 7 exists for --consulta alone:
        // command, list, option and four numbers. Extra words after another option end in the
        // usage error.
        envs = CreaIndexEnvolupants(llista, noms);
    } else if (opcio == "--consulta" && a.size() == 7) {
        // The envelope starts at index 3, after the command, the list and the option.
        const Envolupant q = Env(a, 3);
        envs = ConsultaIndexEnvolupants(llista, noms, &q);
    } else if (opcio == "--actualitza" && a.size() == 3) {
        const int r = ActualitzaIndexEnvolupants(llista);
        if (r != 0)
            return RefusaCodi(llista, r);
        std::printf("%d\n", r);
        return 0;
    } else if (opcio == "--envolupant" && a.size() == 3) {
        Envolupant e;
        const int r = DonaEnvolupantLlistaFitxers(e, llista);
        if (r != 0)
            return RefusaCodi(llista, r);
        std::printf("%d ", r);
        EscriuEnv(e);
        std::printf("\n");
        return 0;
    } else {
        throw ErrorUs{"index LIST [--crea | --consulta MINX MAXX MINY MAXY | --actualitza | --envolupant]"};
    }
    // Reached by the three listing branches only. An empty optional is a failure, whereas an index
    // with no entries is an answer and prints 0.
    if (!envs)
        return Refusa(llista, "no envelope index");
    EscriuLlista(*envs, noms);
    return 0;
}

// Sets one or both of the envelopes of a map's view. An envelope that is not named is passed as a
// null pointer, not as zeros, which keeps "not given" apart from an envelope at the origin.
int Vista(const std::vector<std::string>& a)
{
    std::optional<Envolupant> actual, general;
    size_t i = 2;
    if (a.size() < 2)
        throw ErrorUs{"vista MAP [--actual 4] [--general 4]"};
    while (i < a.size()) {
        if (a[i] == "--actual")
            actual = Env(a, i + 1);
        else if (a[i] == "--general")
            general = Env(a, i + 1);
        else
            throw ErrorUs{"unknown option: " + a[i]};
        // Steps over an option and its four numbers. With both options a.size() is 12 and i takes
        // the values 2, 7 and 12, which ends the loop. Env has already thrown if fewer than four
        // were left.
        i += 5;
    }
    std::printf("%d\n", EscriuEnvolupantsVista_VXM(actual ? &*actual : nullptr, general ? &*general : nullptr,
                                                   P(a[1])));
    return 0;
}

int TaulaArcs(const std::vector<std::string>& a)
{
    if (!(a.size() == 2 || (a.size() == 4 && a[2] == "--unitats")))
        throw ErrorUs{"taula-arcs LAYER [--unitats U]"};
    const std::string capa = P(a[1]);
    // LAYER.nod is listed as an input although it may be absent, because it is read when it is
    // there.
    RefusaEscritsQueSonLlegits(capa, {"A.dbf", "A.rel"}, {".arc", ".nod"});
    Obert o;
    if (!Obre(capa + ".arc", "arc", o))
        return 1;
    const auto arcs = LlegeixCapcaleresArcs(o.f.get(), o.c.n, capa + ".arc", true);
    if (!arcs)
        return 1;
    // Held in 64 bits because the fallback adds 1 to a 32-bit node number, which would wrap to 0
    // for the largest one.
    uint64_t n_nodes = 0;
    Obert on;
    // Opened directly and not through Obre: a missing or unsuitable node file is no failure here,
    // and Obre would report it as one.
    on.f.reset(ObreFitxer(capa + ".nod", "rb"));
    if (on.f && LlegeixCapcaleraFitxerVector(on.f.get(), "nod", on.c) == 0) {
        n_nodes = on.c.n;
    } else {
        // Nodes are numbered from 0, so the count is the highest number used plus one. Arcs
        // joining nodes 0-3 and 3-7 give 8, and a file without arcs gives 0.
        for (const CapcaleraArc& r : *arcs)
            n_nodes = std::max<uint64_t>({n_nodes, uint64_t{r.NodeInicial} + 1, uint64_t{r.NodeFinal} + 1});
    }
    // The count is limited to UINT32_MAX before it is narrowed: 4294967296 becomes 4294967295
    // instead of 0.
    const int r = EscriuTaulaArcs(capa, arcs->data(), o.c.n, static_cast<uint32_t>(std::min<uint64_t>(n_nodes, UINT32_MAX)),
                                  nullptr, false, a.size() == 4 ? a[3] : "");
    std::printf("%d\n", r);
    return r;
}

// The counterpart of TaulaArcs for nodes. It needs no second file, since the node records and
// their count are all that EscriuTaulaNodes is given.
int TaulaNodes(const std::vector<std::string>& a)
{
    Arguments(a, 2, 2);
    const std::string capa = P(a[1]);
    RefusaEscritsQueSonLlegits(capa, {"N.dbf", "N.rel"}, {".nod"});
    Obert o;
    if (!Obre(capa + ".nod", "nod", o))
        return 1;
    const auto nodes = LlegeixCapcaleresNodes(o.f.get(), o.c.n, capa + ".nod", true);
    if (!nodes)
        return 1;
    const int r = EscriuTaulaNodes(capa, nodes->data(), o.c.n);
    std::printf("%d\n", r);
    return r;
}

// The extension chooses which family of files is deleted, so one name removes more than the file
// named: a .arc and a .nod lead to the same call, which removes the files of the arc layer.
int Esborra(const std::vector<std::string>& a)
{
    Arguments(a, 2, 2);
    const std::string nom = P(a[1]);
    std::string e = DonaExtensio(nom);
    // Lower case makes "CAPA.ARC" match "arc". The cast to unsigned char is required, since
    // std::tolower is undefined for the negative values a plain char may hold.
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int r;
    if (e == "arc" || e == "nod")
        r = EsborraFitxersCapaArcs(nom);
    else if (e == "pol")
        r = EsborraFitxersCapaPoligons(nom);
    else if (e == "pnt")
        r = EsborraFitxersCapaPunts(nom);
    else
        throw ErrorUs{"esborra takes a .arc, .nod, .pol or .pnt file"};
    std::printf("%d\n", r);
    return 0;
}

// Builds the nodes of LAYER.arc and writes the arcs' nodes back into it.
int ConstrueixNodes(const std::vector<std::string>& a)
{
    // The work goes in this order: read the arcs and their ends, let the library build the node
    // file and number the nodes, then patch those numbers into LAYER.arc. The arc file is not
    // touched until the nodes have been built, so a failure before that leaves it as it was.
    Arguments(a, 2, 3);
    const bool envolupant = a.size() == 3;
    if (envolupant && a[2] != "--envolupant")
        throw ErrorUs{"unknown option: " + a[2]};
    const std::string capa = P(a[1]);
    const std::string nom_arcs = capa + ".arc";
    RefusaEscritsQueSonLlegits(capa, {".nod", "N.dbf", "N.rel"}, {".arc"});
    std::vector<CapcaleraArc> arcs;
    std::vector<ExtremArc> extrems;
    CapcaleraFitxerVector capcalera_arcs;
    {
        // The inner block limits the life of the open arc file: its stream is released before the
        // same file is read whole and replaced further down. What is needed later, the header and
        // the records, is copied or moved out.
        Obert o;
        if (!Obre(nom_arcs, "arc", o))
            return 1;
        capcalera_arcs = o.c;
        auto r = LlegeixCapcaleresArcs(o.f.get(), o.c.n, nom_arcs, true);
        if (!r)
            return 1;
        arcs = std::move(*r);
        for (uint32_t i = 0; i < arcs.size(); ++i) {
            // An arc needs at least one vertex, because front() and back() on an empty vector are
            // undefined. With a single vertex both ends are the same point.
            const auto v = LlegeixVertexsArc(o.f.get(), arcs[i]);
            if (!v || v->empty()) {
                std::fprintf(stderr, "topologia: arc %u has no vertices within the file\n", i);
                return 1;
            }
            // Two entries per arc, the first vertex marked 0 and the last marked 1, so arc i has
            // entries 2i and 2i + 1. The library is given the number of arcs, not of entries: 3
            // arcs come with 6 ends.
            extrems.push_back({v->front().x, v->front().y, 0, i, 0});
            extrems.push_back({v->back().x, v->back().y, 1, i, 0});
        }
    }
    // The documentation record is made in memory from the arc file's header.
    DocumentacioVector doc;
    // The extent of the arcs serves for the nodes too, because each node is an end of an arc and
    // so lies within it.
    doc.ObjectType = "node";
    doc.MinX = capcalera_arcs.Env.MinX;
    doc.MaxX = capcalera_arcs.Env.MaxX;
    doc.MinY = capcalera_arcs.Env.MinY;
    doc.MaxY = capcalera_arcs.Env.MaxY;
    uint32_t n_nodes = 0;
    CapcaleraFitxerVector capcalera;
    // The arcs are passed as modifiable data: the node numbers assigned to their two ends come
    // back in NodeInicial and NodeFinal, and the loop below stores them. n_nodes comes back with
    // the count that is printed at the end.
    if (ConstrueixFitxerNodes(capa, arcs.data(), n_nodes, extrems.data(), static_cast<uint32_t>(arcs.size()),
                              capcalera, &doc, envolupant, ToleranciesTopologia{}) != 0)
        return 1;
    // The whole file is read again as bytes so that only the node numbers change. Vertices, Z data
    // and the rest of each record go back exactly as they were.
    std::optional<std::string> contingut = LlegeixFitxerSencer(nom_arcs, true);
    if (!contingut)
        return 1;
    // The arcs' records as read above, unless the file changed meanwhile.
    if (contingut->size() < MIDA_CAPCALERA_FITXER_VECTOR + size_t{MIDA_CAPCALERA_ARC} * arcs.size())
        return Refusa(nom_arcs, "the file changed while it was read");
    // Each record gets eight new bytes, the start node and then the end node, least significant
    // byte first whatever the machine's own order. Node 258 is written as 2, 1, 0, 0.
    for (uint32_t i = 0; i < arcs.size(); ++i) {
        // Records follow the file header at a fixed size, and the node numbers begin at byte 40 of
        // each. For arc 2 the position is the header's size plus two records plus 40. The size_t
        // factor keeps the product from being computed in a narrower type.
        const size_t p = MIDA_CAPCALERA_FITXER_VECTOR + size_t{MIDA_CAPCALERA_ARC} * i + 40;
        for (int k = 0; k < 4; ++k) {
            (*contingut)[p + k] = static_cast<char>(arcs[i].NodeInicial >> (8 * k));
            (*contingut)[p + 4 + k] = static_cast<char>(arcs[i].NodeFinal >> (8 * k));
        }
    }
    if (ReemplacaFitxer(nom_arcs, *contingut) != 0) {
        std::fprintf(stderr, "topologia: cannot write %s\n", eina::NomTerminal(nom_arcs).c_str());
        return 1;
    }
    std::printf("%u\n", n_nodes);
    return 0;
}

// Joins the arcs of polygon M into closed rings and prints each ring's header line followed by its
// vertices. Z values and the origin of each vertex are computed and printed only when asked for.
int Anells(const std::vector<std::string>& a)
{
    if (a.size() < 3)
        throw ErrorUs{"anells FILE.pol M [--z MODE] [--origens]"};
    const std::string nom = P(a[1]);
    // The range given to Enter is that of uint32_t, so the cast loses nothing. M counts polygons
    // from 0, as the first column of poligons does.
    const uint32_t m = static_cast<uint32_t>(Enter(a[2], 0, UINT32_MAX));
    std::optional<int> mode_z;
    bool origens = false;
    for (size_t i = 3; i < a.size(); ++i) {
        // The value is taken with ++i, so the loop does not look at it again as an option. A --z
        // at the very end has no value and falls through to the error.
        if (a[i] == "--z" && i + 1 < a.size())
            mode_z = static_cast<int>(Enter(a[++i], 0, 255));
        else if (a[i] == "--origens")
            origens = true;
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    // Both files stay open until the rings are built, because ConstrueixAnellsPoligon reads from
    // the two streams.
    Obert op;
    if (!Obre(nom, "pol", op))
        return 1;
    const std::string nom_arcs = DonaFitxerArcsDePoligons(nom);
    if (nom_arcs.empty())
        return 1;
    Obert oa;
    if (!Obre(nom_arcs, "arc", oa))
        return 1;
    const auto arcs = LlegeixCapcaleresArcs(oa.f.get(), oa.c.n, nom_arcs, true);
    if (!arcs)
        return 1;
    std::optional<std::vector<CapcaleraZ>> z;
    // The Z headers are read only with --z. Without it z stays empty and a null pointer is passed
    // on, together with a false flag for Z.
    if (mode_z) {
        double mn = 0, mx = 0;
        z = LlegeixCapcaleresZArcs(oa.f.get(), arcs->data(), oa.c.n, &mn, &mx);
        if (!z)
            return 1;
    }
    AnellsPoligon anells;
    if (ConstrueixAnellsPoligon(anells, mode_z.has_value(), true, origens, op.f.get(), oa.f.get(), arcs->data(),
                                oa.c.n, z ? z->data() : nullptr, nullptr, op.c.n, m, false, mode_z.value_or(0)) != 0)
        return 1;
    // The vertices of all rings lie one after another in the same arrays, so v runs on and is
    // never reset. With rings of 5 and 4 vertices the second starts at v = 5, while k starts again
    // at 0.
    uint64_t v = 0;
    for (uint32_t r = 0; r < anells.NAnells; ++r) {
        std::printf("%u %u %u %u\n", r, anells.NVertexsAnell[r], anells.Info[r].Exterior,
                    anells.Info[r].AnellContenidor);
        for (uint32_t k = 0; k < anells.NVertexsAnell[r]; ++k, ++v) {
            std::printf("%.17g %.17g", anells.Vertexs[v].x, anells.Vertexs[v].y);
            // anells.Z and, below, anells.Origens are read under the same conditions with which
            // they were requested from the library. Both are indexed by v, like the vertices.
            if (mode_z)
                std::printf(" %.17g", anells.Z[v]);
            if (origens) {
                const OrigenVertex& o = anells.Origens[v];
                std::printf(" %u %u %u %u %u", o.Arc, o.VertexArc, o.SegonArc, o.VertexSegonArc, o.Indicadors);
            }
            std::printf("\n");
        }
    }
    return 0;
}

// Prints the angle at one end of an arc. REVERSE and START are given as 0 or 1 and turned into the
// two flags of the library call.
int Angle(const std::vector<std::string>& a)
{
    Arguments(a, 5, 5);
    const std::string nom = P(a[1]);
    Obert o;
    if (!Obre(nom, "arc", o))
        return 1;
    const auto arcs = LlegeixCapcaleresArcs(o.f.get(), o.c.n, nom, true);
    if (!arcs)
        return 1;
    const uint32_t arc = static_cast<uint32_t>(Enter(a[2], 0, UINT32_MAX));
    // DonaAngleExtremArc gets the bare array without its length, so the index has to be checked
    // here. With 10 arcs, 0 to 9 are accepted, and an empty file refuses every number.
    if (arc >= arcs->size()) {
        std::fprintf(stderr, "topologia: no arc %u\n", arc);
        return 1;
    }
    std::printf("%.17g\n", DonaAngleExtremArc(o.f.get(), arcs->data(), arc, Enter(a[3], 0, 1) != 0,
                                               Enter(a[4], 0, 1) != 0));
    return 0;
}

// One condition on a field: the path form for a table described by a REL of
// version 4, else the field's index in the DBF.
int Seleccio(const std::vector<std::string>& a)
{
    Arguments(a, 5, 5);
    // The operator is resolved before any file is looked at, so a mistyped one is a usage error
    // even when FILE does not exist.
    const uint8_t operador = DonaOperadorCondicio(a[3]);
    if (operador == OPERADOR_DESCONEGUT)
        throw ErrorUs{"unknown operator: " + a[3]};
    const std::string nom = P(a[1]);
    SeleccioCondicions s;
    // A reference into the selection: what is set through c below is what the library sees in s.
    Condicio& c = s.condicio[0];
    c.operador = operador;
    c.valor = a[4];
    // The table belongs to the layer's description, whose name is the data file's without
    // extension plus the kind's suffix. For capa.pnt that is capaT.rel, and the table of the other
    // form is then capaT.dbf.
    const std::string rel = TreuExtensio(nom) + DonaSufixRELDExtensio(DonaExtensio(nom));
    if (!DonaSufixRELDExtensio(DonaExtensio(nom)).empty() && EsREL4(rel)) {
        // The field is kept as text, and both numeric members get the special value that says so.
        // They must be set together, or one of them would still be taken for an index.
        c.text_cami = a[2];
        c.taula = CONDICIO_PER_CAMI;
        c.camp = CONDICIO_PER_CAMI;
    } else {
        TaulaDBF t = ObreTaulaDBF(TreuExtensio(rel) + ".dbf");
        if (t) {
            size_t i = 0;
            // A linear search that ignores case. The first match wins, and i equal to the number
            // of fields means there was none.
            while (i < t->Camp.size() && !IgualsSenseMajuscules(t->Camp[i].NomCamp, a[2]))
                ++i;
            if (i == t->Camp.size()) {
                std::fprintf(stderr, "topologia: no field %s\n", EscapaControlsTerminalUtf8(a[2], "").c_str());
                return 1;
            }
            c.camp = static_cast<int16_t>(i);
        }
    }
    // Marks the selection as one that carries conditions, after the single condition has been
    // filled in and before the library evaluates it.
    s.estat = SELECCIO_AMB_CONDICIONS;
    Envolupant e;
    const int r = DonaEnvolupantElementsSeleccionats(e, nom, s);
    if (r != 0)
        return RefusaCodi(nom, r);
    std::printf("%d ", r);
    EscriuEnv(e);
    std::printf("\n");
    return 0;
}

// Writes an envelope as a polygon file. The eight fixed arguments fill a[0] to a[7]: command,
// file, four numbers, system and units. Options start at index 8, and there is no upper limit
// because they are checked one by one.
int Rectangle(const std::vector<std::string>& a)
{
    eina::ComprovaNombreArguments(a, 8, SIZE_MAX);
    std::optional<std::string> id, objecte;
    // Each option takes the argument after it. If one is repeated the last value counts, and one
    // that is not given stays an empty optional, which differs from an empty text.
    for (size_t i = 8; i < a.size(); ++i) {
        if (a[i] == "--id" && i + 1 < a.size())
            id = a[++i];
        else if (a[i] == "--objecte" && i + 1 < a.size())
            objecte = a[++i];
        else
            throw ErrorUs{"unknown option: " + a[i]};
    }
    const int r = EscriuEnvolupantComPoligon(P(a[1]), Env(a, 2), id, objecte, a[6], a[7]);
    if (r != 0)
        return RefusaCodi(P(a[1]), r);
    std::printf("%d\n", r);
    return 0;
}

// Chooses the command by its name. Options are checked against the table first, then the matching
// function checks its own arguments and returns the exit code; wrong usage leaves as an ErrorUs
// exception and not as a code.
int Executa(const std::vector<std::string>& a, const MissatgesAErrors& missatges)
{
    if (a.empty())
        throw ErrorUs{""};
    const std::string& o = a[0];
    // A mistyped option is named before any argument is counted.
    static const std::map<std::string, std::vector<eina::OpcioOrdre>> opcions = {
        {"capcalera", {}}, {"poligons", {}}, {"nodes", {}}, {"geometria", {}}, {"indicador", {}},
        {"marca", {}}, {"extensio", {}}, {"escriu-extensio", {}}, {"taula-nodes", {}}, {"esborra", {}},
        {"angle", {}}, {"seleccio", {}},
        {"arcs", {{"--vertexs"}}},
        {"z", {{"--mode", 1}}},
        {"rangs-z", {{"--repara"}}},
        {"vista", {{"--actual", 4}, {"--general", 4}}},
        {"index", {{"--crea"}, {"--consulta", 4}, {"--actualitza"}, {"--envolupant"}}},
        {"taula-arcs", {{"--unitats", 1}}},
        {"construeix-nodes", {{"--envolupant"}}},
        {"anells", {{"--z", 1}, {"--origens"}}},
        {"rectangle", {{"--id", 1}, {"--objecte", 1}}},
    };
    // A command absent from the table is not refused here: it skips this check and reaches the
    // final throw, which names it. The number beside an option in the table is how many values
    // follow it, and the check starts at index 1 to leave out the command.
    if (const auto d = opcions.find(o); d != opcions.end())
        eina::ComprovaOpcionsConegudes(a, 1, d->second);
    if (o == "capcalera")
        return Capcalera(a);
    if (o == "arcs")
        return Arcs(a);
    if (o == "poligons")
        return Poligons(a);
    if (o == "nodes")
        return Nodes(a);
    if (o == "z")
        return Z(a);
    if (o == "rangs-z")
        return RangsZ(a);
    if (o == "geometria")
        return Geometria(a);
    if (o == "indicador") {
        Arguments(a, 2, 2);
        std::printf("%d\n", DonaIndicadorCapcaleraVector(P(a[1])));
        return 0;
    }
    if (o == "marca") {
        Arguments(a, 2, 2);
        const int r = MarcaIndicadorCapcaleraVector(P(a[1]));
        if (r != 0)
            return RefusaCodi(P(a[1]), r);
        std::printf("%d\n", r);
        return 0;
    }
    if (o == "extensio")
        return Extensio(a, missatges);
    if (o == "escriu-extensio") {
        // Six arguments are the command, the file and the four numbers that Env reads from index
        // 2.
        Arguments(a, 6, 6);
        const int r = EscriuEnvolupantVector(Env(a, 2), P(a[1]));
        if (r != 0)
            return RefusaCodi(P(a[1]), r);
        std::printf("%d\n", r);
        return 0;
    }
    if (o == "vista")
        return Vista(a);
    if (o == "index")
        return Index(a);
    if (o == "taula-arcs")
        return TaulaArcs(a);
    if (o == "taula-nodes")
        return TaulaNodes(a);
    if (o == "esborra")
        return Esborra(a);
    if (o == "construeix-nodes")
        return ConstrueixNodes(a);
    if (o == "anells")
        return Anells(a);
    if (o == "angle")
        return Angle(a);
    if (o == "seleccio")
        return Seleccio(a);
    if (o == "rectangle")
        return Rectangle(a);
    throw ErrorUs{"unknown command: " + o};
}

// Surrounds the command with what the library needs: the message collector exists before anything
// can report, the catalogue is opened next, and the cached INI data and the message strings are
// released only after the command has finished and its messages are written.
int Principal(int argc, char** argv)
{
    // The library's messages on standard error, never a box waiting at the terminal.
    MissatgesAErrors missatges;
    // The program's name is left out, so a[0] is the command and a[1] its first operand. The
    // indices and counts in all the commands rely on this.
    const std::vector<std::string> a(argv + 1, argv + argc);
    // With no arguments there is nothing to run, and Executa throws the usage error without the
    // catalogue having been looked for.
    if (!a.empty())
        ObreCataleg();
    const int codi = Executa(a, missatges);
    missatges.Escriu();
    std::fflush(stdout);
    BuidaCauINI();
    FinalitzaStb();
    return codi;
}

}  // namespace

int main(int argc, char** argv)
{
    // ErrorUs and eina::Refus are not caught in Principal or in the commands, so they travel up to
    // eina::Executa, which is given the tool's name and the usage text. The lambda may capture by
    // reference because it is used only during this call.
    return eina::Executa("topologia", US, argc, argv, [&] { return Principal(argc, argv); });
}
