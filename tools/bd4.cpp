// bd4: the generic table handle from the command line.
//
//   bd4 junta MAIN.dbf FIELD=JOINED.dbf[:KEY] ...
//       joins each table in turn to the field of the main table (KEY: the
//       joined table's key field; by default the one named like FIELD, else
//       its first field) and prints ALIES_JOIN<TAB>ALIES for each join.
//   bd4 formata TYPE WIDTH DECIMALS TEXT
//       prints [TEXT] as a field of that type, width and decimals shows it.
//   bd4 bolca FILE [--flags N]
//       opens a .rel or a .dbf as a generic table (N: reader flags) and prints
//       "taules N camps M registres R", then depth first for each table
//       TAULA<TAB>ALIES<TAB>ALIES_JOIN<TAB>RELACIO<TAB>IDGRAFIC<TAB>CLAU<TAB>DBF
//       and one line per field
//       CAMP<TAB>PATH<TAB>TYPE<TAB>WIDTH<TAB>DECIMALS<TAB>MODE<TAB>DESCRIPTION,
//       each field followed by its joined tables.
//   bd4 escriu FILE OUT.rel [--antiga]
//       writes the table's description into OUT.rel (version 4, or the old
//       form with --antiga).
//   bd4 compara A B [--flags N]
//       "iguals", or "diferents" and exit code 1 (N: comparison flags).
//   bd4 nomrel FILE [--opcions N]
//       REL<TAB>SUFFIX of a data file; exit code 1 when it has none.
//   bd4 tipusrel FILE
//       the kind of REL file, 0-4.
//   bd4 cami FILE TEXT
//       STYLE7<TAB>STYLE8<TAB>FLATINDEX of a field path (every field
//       numbered); exit code 1 when the text does not parse.
//   bd4 valors FILE PATH [--tots] [--buits] [--no-zero]
//       RECORD<TAB>KEY<TAB>VALUE for each value the path reaches (every
//       match of a repeated key, keep empty keys and values, only non-zero
//       keys); "-" for an empty key or value.
//   bd4 minmax FILE PATH [--joins]
//       RESULT<TAB>MIN<TAB>MAX of a numeric field (through the joins); a
//       field that is not numeric is refused.
//   bd4 selecciona FILE SELECTION.ini SECTION [--sufix S] [--text FLAGS]
//       "condicions N", "registres K", then the K selected records; with
//       --text a last line, the selection printed with those flags.
//   bd4 join MAIN JOINED OUT KEYMAIN KEYJOINED [--mode 1|2] [--conserva] [--mapa]
//       every main field then every joined field but its key; prints
//       "registres N" and, with --mapa, "mapa E0 E1 ...".
//   bd4 aplana FILE OUT.dbf [--flags N]
//       flattens the joins into OUT and its REL; prints "flags F".
//   bd4 registre FILE KEY [--xml] [--valors] [--flags N]
//       the rows of the record with that key, each followed by "--".
//   bd4 estadistiques LAYER.rel OUT html|csv|dbf --grups P1,P2 --camps P:3:S,S;P:1:S
//                     [--separador T] [--digits D]
//       field statistics by groups (3 numeric, 1 text; S statistic numbers).
//   bd4 paleta FILE [--flags N]
//       "entrades N", then KEY<TAB>R<TAB>G<TAB>B<TAB>MARK<TAB>DESCRIPTION.
//   bd4 paleta-escriu IN OUT [--flags N]
//       reads a palette and writes it under the other name (by its extension).
//
// A table is named with its extension: .dbf, or .rel for FILE; another name
// is refused rather than NAME.dbf read in its place. Failures: the
// library's message on standard error and exit code 1; a wrong command line:
// exit code 2.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "arguments_eina.h"
#include "dbf/bd4.h"
#include "dbf/cami_bd4.h"
#include "dbf/seleccio.h"
#include "dbf/valors_bd4.h"
#include "dbf/estadistica_camps.h"
#include "dbf/join_dbf.h"
#include "dbf/paleta.h"
#include "dbf/registre_text.h"
#include "dbf/e_rel_vx.h"
#include "dbf/f_dbf.h"
#include "dbf/fitxer_rel1.h"
#include "dbf/l_rel_vx.h"
#include "general/ini.h"
#include "general/cadenes.h"
#include "general/cami.h"
#include "general/fitxers.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "general/text.h"
#include "cataleg_eina.h"
#include "missatges_eina.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

namespace {

const char* const US =
    "usage: bd4 junta MAIN.dbf FIELD=JOINED.dbf[:KEY] ...\n"
    "       bd4 formata TYPE WIDTH DECIMALS TEXT\n"
    "       bd4 bolca FILE [--flags N]\n"
    "       bd4 escriu FILE OUT.rel [--antiga]\n"
    "       bd4 compara A B [--flags N]\n"
    "       bd4 nomrel FILE [--opcions N]\n"
    "       bd4 tipusrel FILE\n"
    "       bd4 cami FILE PATH\n"
    "       bd4 valors FILE PATH [--tots] [--buits] [--no-zero]\n"
    "       bd4 minmax FILE PATH [--joins]\n"
    "       bd4 selecciona FILE SELECTION.ini SECTION [--sufix S] [--text FLAGS]\n"
    "       bd4 join MAIN JOINED OUT KEYMAIN KEYJOINED [--mode 1|2] [--conserva] [--mapa]\n"
    "       bd4 aplana FILE OUT.dbf [--flags N]\n"
    "       bd4 registre FILE KEY [--xml] [--valors] [--flags N]\n"
    "       bd4 estadistiques LAYER.rel OUT html|csv|dbf --grups P1,P2 --camps P:3:S,S;P:1:S\n"
    "                         [--separador T] [--digits D]\n"
    "       bd4 paleta FILE [--flags N]\n"
    "       bd4 paleta-escriu IN OUT [--flags N]\n"
    "Tables as the generic table handle opens them. FILE is a table, .dbf, or its\n"
    "description, .rel (any file for nomrel, tipusrel and paleta); MAIN, JOINED\n"
    "and OUT are .dbf tables; a table named otherwise is refused, never NAME.dbf\n"
    "read in its place. PATH names a field, through joined tables as\n"
    "FIELD`ALIAS`FIELD (bd4 bolca prints every field's path); TYPE is a DBF field\n"
    "type (C, N, L, D...). minmax prints RESULT MIN MAX of a numeric field (another\n"
    "is refused), valors RECORD KEY VALUE for each value, compara \"iguals\" or\n"
    "\"diferents\" (exit 1). Numbers of flags are decimal.\n"
    "Exit codes: 0 done, 1 refused (the reason on standard error: a table the\n"
    "library refuses, a name of another extension, a field the table does not\n"
    "hold), 2 bad usage.\n";

using eina::ArgumentQueFalta;
using eina::ArgumentSobrer;
using eina::ErrorUs;

// A command needs at least these arguments after its name: the first one
// missing is named.
void RequereixArguments(int argc, char** argv, std::initializer_list<const char*> noms)
{
    const size_t donats = static_cast<size_t>(argc - 2);
    if (donats < noms.size())
        throw ArgumentQueFalta(argv[1], noms.begin()[donats]);
}

// Exactly these arguments after the command's name.
void Arguments(int argc, char** argv, std::initializer_list<const char*> noms)
{
    eina::ComprovaArguments(std::vector<std::string>(argv, argv + argc), 2, argv[1], noms, noms.size());
}

// The value of an option at argv[i]: missing is a usage error.
const char* ValorOpcio(int argc, char** argv, int i)
{
    if (i + 1 >= argc)
        throw ArgumentQueFalta(argv[1], std::string("the value of ") + argv[i]);
    return argv[i + 1];
}

std::string NomPrograma(const std::string& utf8) { return eina::NomFitxer(utf8); }
// A DBF table, or (FILE) a table or its description.
std::string NomDBF(const std::string& utf8) { return eina::NomTaula(utf8); }
std::string NomTaula(const std::string& utf8) { return eina::NomTaula(utf8, true); }

// A value read from a table or its REL, escaped whole for a cell of a line.
std::string Cella(const std::string& valor) { return eina::TextTerminal(valor); }

// The files a handle opened from FILE reads: FILE, the REL beside a table
// named (read in its place, or for its old-form texts), each table's DBF and
// the REL of each joined table read through one, depth first.
void AfegeixFitxersBD4(const BD4& bd, std::vector<std::string>& fitxers)
{
    if (bd.tipus == BD4_DBF)
        fitxers.push_back(DonaNomFitxerDBFDeBD4(bd));
    if (bd.NomREL)
        fitxers.push_back(*bd.NomREL);
    const uint32_t n = DonaNombreCampsBD4(bd);
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t joins = DonaNombreJoinsCampBD4(bd, i);
        for (uint32_t j = 0; j < joins; ++j)
            if (const BD4* join = DonaJoinCampBD4(bd, i, j))
                AfegeixFitxersBD4(*join, fitxers);
    }
}
std::vector<std::string> EntradesBD4(const std::string& fitxer, const BD4& bd)
{
    std::vector<std::string> fitxers = {fitxer};
    if (!IgualsSenseMajusculesASCII(DonaExtensio(fitxer), "rel"))
        fitxers.push_back(TreuExtensio(fitxer) + ".rel");
    AfegeixFitxersBD4(bd, fitxers);
    return fitxers;
}

// A failure the library reported: its messages, or, when it showed none,
// the command and the file, so that no command ends in silence.
int Falla(const MissatgesAErrors& missatges, char** argv, const std::string& fitxer)
{
    return missatges.Refusa(fitxer, std::string("bd4: ") + argv[1] + " failed, and the library gave no reason");
}

// A whole unsigned number within the limit.
long Natural(const char* text, long maxim) { return static_cast<long>(eina::Enter(text, 0, maxim)); }

int Junta(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"MAIN.dbf", "FIELD=JOINED.dbf"});
    struct Unio {
        std::string camp, fitxer, clau;
    };
    std::vector<Unio> unions;
    for (int a = 3; a < argc; ++a) {
        std::string argument = argv[a];
        const size_t igual = argument.find('=');
        if (igual == std::string::npos || igual == 0 || igual + 1 == argument.size())
            throw ErrorUs{"not FIELD=JOINED.dbf[:KEY]: " + argument};
        Unio u{argument.substr(0, igual), argument.substr(igual + 1), {}};
        // A key after the last ':' that is not a drive's.
        const size_t dos_punts = u.fitxer.rfind(':');
        if (dos_punts != std::string::npos && dos_punts > 1) {
            u.clau = u.fitxer.substr(dos_punts + 1);
            u.fitxer.resize(dos_punts);
        }
        unions.push_back(u);
    }
    BD4 arrel;
    if (!ObreTaulaDeFitxerBD4(arrel, NomDBF(argv[2])))
        return Falla(missatges, argv, NomDBF(argv[2]));
    arrel.tipus = BD4_DBF;
    arrel.alies_join = ALIES_PRINCIPAL;
    arrel.alies = ALIES_PRINCIPAL;
    std::string sortida;
    for (const Unio& u : unions) {
        const std::string camp = Utf8ACp1252(u.camp);
        const int i = DonaIndexCampPerNomBD4(arrel, camp);
        if (i < 0) {
            std::fprintf(stderr, "%s\n",
                         eina::TextProgramaTerminal(FormataStb(msg::No_puc_trobar_camp_s_taula_s, camp.c_str(),
                                                               arrel.taula_dbf->NomFitxer.c_str()))
                             .c_str());
            return 1;
        }
        BD4 nou;
        if (!ObreTaulaDeFitxerBD4(nou, NomDBF(u.fitxer)))
            return Falla(missatges, argv, NomDBF(u.fitxer));
        nou.tipus = BD4_DBF;
        int clau = DonaIndexCampPerNomBD4(nou, u.clau.empty() ? camp : Utf8ACp1252(u.clau));
        if (clau < 0 && !u.clau.empty()) {
            std::fprintf(stderr, "%s\n",
                         eina::TextProgramaTerminal(FormataStb(msg::No_puc_trobar_camp_s_taula_s,
                                                               Utf8ACp1252(u.clau).c_str(),
                                                               nou.taula_dbf->NomFitxer.c_str()))
                             .c_str());
            return 1;
        }
        if (clau < 0)
            clau = 0;
        DescriptorCampDBF* pare = &arrel.taula_dbf->Camp[static_cast<size_t>(i)];
        if (CreaNomsAliesBD4(arrel, nou, pare, 0, nullptr) != 0)
            return Falla(missatges, argv, NomDBF(u.fitxer));
        // The aliases come from the tables' names: each escaped whole.
        const std::string linia = Cella(*nou.alies_join) + "\t" + Cella(*nou.alies) + "\n";
        if (AfegeixJoinCampBD4(nou, static_cast<uint16_t>(clau), pare, 0, nullptr) != 0)
            return Falla(missatges, argv, NomDBF(u.fitxer));
        sortida += linia;
    }
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Formata(int argc, char** argv, const MissatgesAErrors& missatges)
{
    Arguments(argc, argv, {"TYPE", "WIDTH", "DECIMALS", "TEXT"});
    if (std::string(argv[2]).size() != 1)
        throw ErrorUs{"not a field type: " + std::string(argv[2])};
    const char tipus = argv[2][0];
    const long amplada = static_cast<long>(eina::Enter(argv[3], 1, 254));
    const long decimals = Natural(argv[4], 254);
    TaulaDBF taula = CreaTaulaDBF(1);
    if (!taula)
        return Falla(missatges, argv, "");
    InicialitzaCampDBF(taula->Camp[0], "CAMP", nullptr, tipus, static_cast<uint8_t>(amplada),
                       static_cast<uint8_t>(decimals), MODE_CAMP_VISIBLE);
    std::string text = Utf8ACp1252(argv[5]);
    if (DonaFormataDadesODBC_EstilDBF(*taula, 0, BD4_DBF, text) != 1)
        return Falla(missatges, argv, "");
    const std::string sortida = "[" + Cella(text) + "]\n";
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// An optional "NAME N" pair at argv[i], the last arguments.
void OpcioNumerica(int argc, char** argv, int i, const char* nom, long& valor)
{
    if (i >= argc)
        return;
    if (std::string(argv[i]) != nom)
        throw ArgumentSobrer(argv[i]);
    valor = Natural(ValorOpcio(argc, argv, i), 0xFFFF);
    if (i + 2 < argc)
        throw ArgumentSobrer(argv[i + 2]);
}

int Escriu(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string NomOGuio(const BD4& bd, uint16_t camp)
{
    const uint32_t n = DonaNombreCampsBD4(bd);
    return camp < n ? Cella(DonaNomCampBD4(bd, camp, 0)) : "-";
}

// One table and, depth first, its joined tables; cami: the path of the
// field that leads here (style 7), empty for the root.
void BolcaTaula(const BD4& bd, const std::string& cami, std::string& sortida)
{
    const std::string dbf = bd.tipus == BD4_DBF ? Cella(DonaNomSenseAdreca(DonaNomFitxerDBFDeBD4(bd))) : "-";
    sortida += "TAULA\t" + Cella(bd.alies.value_or("-")) + "\t" + Cella(bd.alies_join.value_or("-")) + "\t" +
               std::to_string(bd.TipusRelacio) + "\t" + NomOGuio(bd, DonaCampIdGraficBD4(bd)) + "\t" +
               NomOGuio(bd, DonaCampRelacionalBD4(bd)) + "\t" + dbf + "\n";
    const uint32_t n = DonaNombreCampsBD4(bd);
    for (uint16_t i = 0; i < n; ++i) {
        const std::string nom = DonaNomCampBD4(bd, i, 0);
        const std::string cami_camp = cami + nom;
        sortida += "CAMP\t" + Cella(cami_camp) + "\t" + Cella(std::string(1, DonaTipusCampBD4(bd, i))) + "\t" +
                   std::to_string(DonaMidaCampBD4(bd, i)) + "\t" + std::to_string(DonaDecimalsCampBD4(bd, i)) +
                   "\t" + std::to_string(DonaModeCampBD4(bd, i)) + "\t" +
                   Cella(DonaDescripcioCruaCampBD4(bd, FILA_TAULA_PRINCIPAL, i, 0, 0)) + "\n";
        const uint32_t joins = DonaNombreJoinsCampBD4(bd, i);
        for (uint32_t j = 0; j < joins; ++j)
            if (const BD4* join = DonaJoinCampBD4(bd, i, j))
                BolcaTaula(*join, cami_camp + "`" + join->alies.value_or("") + "`", sortida);
    }
}

int Bolca(int argc, char** argv, const MissatgesAErrors& missatges)
{
    long flags = 0;
    RequereixArguments(argc, argv, {"FILE"});
    OpcioNumerica(argc, argv, 3, "--flags", flags);
    BD4 bd;
    if (ObreBD4(NomTaula(argv[2]), bd, std::nullopt, static_cast<unsigned>(flags)) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    std::string sortida = "taules " + std::to_string(DonaNombreTaulesBD4(bd)) + " camps " +
                          std::to_string(DonaNombreTotalCampsBD4(bd)) + " registres " +
                          std::to_string(DonaNombreRegistresBD4(bd)) + "\n";
    BolcaTaula(bd, "", sortida);
    return Escriu(sortida);
}

int EscriuREL(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"FILE", "OUT.rel"});
    for (int a = 4; a < argc; ++a)
        if (a > 4 || std::string(argv[a]) != "--antiga")
            throw ArgumentSobrer(argv[a]);
    BD4 bd;
    if (ObreBD4(NomTaula(argv[2]), bd, std::nullopt, 0) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    const std::string sortida = NomPrograma(argv[3]);
    eina::RefusaSortidaQueEsEntrada(sortida, EntradesBD4(NomTaula(argv[2]), bd));
    const unsigned flags = argc == 5 ? ESCRIU_REL_FORMA_ANTIGA : ESCRIU_REL_VERSIO_4;
    if (EscriuRELDeBD4(sortida, bd, flags) != 0)
        return Falla(missatges, argv, sortida);
    BuidaCauINI();
    return 0;
}

int Compara(int argc, char** argv, const MissatgesAErrors& missatges)
{
    long flags = 0;
    RequereixArguments(argc, argv, {"A", "B"});
    OpcioNumerica(argc, argv, 4, "--flags", flags);
    BD4 a, b;
    if (ObreBD4(NomTaula(argv[2]), a, std::nullopt, 0) != 0 ||
        ObreBD4(NomTaula(argv[3]), b, std::nullopt, 0) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    const bool iguals = ComparaBD4(&a, &b, static_cast<unsigned>(flags)) == 0;
    if (Escriu(iguals ? "iguals\n" : "diferents\n") != 0)
        return 1;
    return iguals ? 0 : 1;
}

int NomREL(int argc, char** argv, const MissatgesAErrors& missatges)
{
    long opcions = 0;
    RequereixArguments(argc, argv, {"FILE"});
    OpcioNumerica(argc, argv, 3, "--opcions", opcions);
    std::string sufix;
    const std::string rel = DonaNomRELDeFitxerEx(NomPrograma(argv[2]), &sufix, 1, static_cast<unsigned>(opcions));
    if (rel.empty())
        return Falla(missatges, argv, NomPrograma(argv[2]));
    return Escriu(eina::NomTerminal(rel) + "\t" + eina::TextTerminal(sufix, "") + "\n");
}

int TipusREL(int argc, char** argv)
{
    Arguments(argc, argv, {"FILE"});
    int tipus = TIPUS_REL_NO_REL;
    DonaTipusFitxerREL(NomPrograma(argv[2]), tipus);
    return Escriu(std::to_string(tipus) + "\n");
}

constexpr size_t MIDA_TEXT_EINA = 4096;

// The handle of a .rel or .dbf, and a path of it from a style 7 text. A path
// the table does not hold is refused naming the table, as a missing field is.
bool ObreAmbCami(const char* fitxer, const char* text, BD4& bd, AccesACampBD4& cami,
                 const MissatgesAErrors& missatges)
{
    const std::string nom = NomTaula(fitxer);
    if (ObreBD4(nom, bd, std::nullopt, 0) != 0) {
        missatges.Refusa(nom, "bd4: the table cannot be opened and the library gave no reason");
        return false;
    }
    const std::string cami_text = Utf8ACp1252(text);
    if (!Cadena_a_AccesACampBD4(bd, cami, cami_text, ESTIL_ACCES_ALIES, 1)) {
        missatges.Descarta();
        throw eina::Refus{FormataStb(msg::No_puc_trobar_camp_s_taula_s, cami_text.c_str(), nom.c_str())};
    }
    return true;
}

int Cami(int argc, char** argv, const MissatgesAErrors& missatges)
{
    Arguments(argc, argv, {"FILE", "PATH"});
    BD4 bd;
    AccesACampBD4 cami;
    if (!ObreAmbCami(argv[2], argv[3], bd, cami, missatges))
        return 1;
    uint32_t index = 0;
    const std::string index_text =
        DonaIndexPlaAccesBD4(bd, cami, index, FILTRE_CAMPS_TOTS, 0) == 0 ? std::to_string(index) : "-";
    const std::string sortida =
        Cella(AccesACampBD4_a_Cadena(bd, cami, MIDA_TEXT_EINA, ESTIL_ACCES_ALIES).value_or("")) + "\t" +
        Cella(AccesACampBD4_a_Cadena(bd, cami, MIDA_TEXT_EINA, ESTIL_ACCES_INDEX_JOIN).value_or("")) + "\t" +
        index_text + "\n";
    return Escriu(sortida);
}

int Valors(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"FILE", "PATH"});
    int tots = 0, buits = 0, no_zero = 0;
    for (int a = 4; a < argc; ++a) {
        const std::string opcio = argv[a];
        if (opcio == "--tots")
            tots = 1;
        else if (opcio == "--buits")
            buits = 1;
        else if (opcio == "--no-zero")
            no_zero = 1;
        else
            throw ArgumentSobrer(opcio);
    }
    BD4 bd;
    AccesACampBD4 cami;
    if (!ObreAmbCami(argv[2], argv[3], bd, cami, missatges))
        return 1;
    std::unique_ptr<ValorsCampBD4> valors = DonaValorsCampBD4(bd, cami, tots, buits, no_zero);
    if (!valors)
        return Falla(missatges, argv, NomTaula(argv[2]));
    // One line per value: a key or value holding a line break or a tab is
    // escaped whole, so that it forges no line nor cell.
    std::string sortida;
    for (const ValorCampBD4& v : valors->valors)
        sortida += std::to_string(v.registre) + "\t" + (v.ClauBuida ? std::string("-") : Cella(std::string(v.clau))) +
                   "\t" + (v.ValorBuit ? std::string("-") : Cella(std::string(v.valor))) + "\n";
    return Escriu(sortida);
}

int MinMax(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"FILE", "PATH"});
    for (int a = 4; a < argc; ++a)
        if (a > 4 || std::string(argv[a]) != "--joins")
            throw ArgumentSobrer(argv[a]);
    BD4 bd;
    AccesACampBD4 cami;
    if (!ObreAmbCami(argv[2], argv[3], bd, cami, missatges))
        return 1;
    double minim = 0, maxim = 0;
    const int resultat = DonaMinimMaximCampBD4(bd, cami, 1, 0, minim, maxim, 0, argc == 5 ? 1 : 0);
    if (resultat == MINMAX_NO_NUMERIC)
        throw eina::Refus{
            FormataStb(msg::Camp_s_taula_s_no_numeric, Utf8ACp1252(argv[3]).c_str(), NomTaula(argv[2]).c_str())};
    if (resultat == MINMAX_ERROR)
        return Falla(missatges, argv, NomTaula(argv[2]));
    return Escriu(std::to_string(resultat) + "\t" + FormataCadena("%.17g", minim) + "\t" +
                  FormataCadena("%.17g", maxim) + "\n");
}

int Selecciona(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"FILE", "SELECTION.ini", "SECTION"});
    std::string sufix;
    long flags_text = -1;
    for (int a = 5; a < argc; a += 2) {
        const std::string opcio = argv[a];
        if (opcio == "--sufix")
            sufix = Utf8ACp1252(ValorOpcio(argc, argv, a));
        else if (opcio == "--text")
            flags_text = Natural(ValorOpcio(argc, argv, a), 0xFFFF);
        else
            throw ArgumentSobrer(opcio);
    }
    BD4 bd;
    if (ObreBD4(NomTaula(argv[2]), bd, std::nullopt, 0) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    SeleccioCondicions seleccio;
    const int condicions = LlegeixSeleccioCondicions(seleccio, sufix, Utf8ACp1252(argv[4]), NomPrograma(argv[3]));
    if (PreparaSeleccioCondicionsBD4(seleccio, bd) != 0)
        return Falla(missatges, argv, NomPrograma(argv[3]));
    uint32_t n = 0;
    std::vector<uint32_t> registres;
    if (AvaluaSeleccioCondicions(nullptr, &bd, seleccio, nullptr, n, registres))
        return Falla(missatges, argv, NomTaula(argv[2]));
    std::string sortida = "condicions " + std::to_string(condicions) + "\nregistres " + std::to_string(n) + "\n";
    for (uint32_t r : registres)
        sortida += std::to_string(r) + "\n";
    if (flags_text >= 0) {
        const std::optional<std::string> text =
            DonaTextSeleccioCondicions(MIDA_TEXT_EINA, &seleccio, nullptr, &bd, nullptr, static_cast<unsigned>(flags_text));
        if (!text)
            return Falla(missatges, argv, NomPrograma(argv[3]));
        sortida += Cella(*text) + "\n";
    }
    return Escriu(sortida);
}

int Join(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"MAIN", "JOINED", "OUT", "KEYMAIN", "KEYJOINED"});
    int mode = JOIN_TOTS_ELS_IGUALS, conserva = 0;
    bool amb_mapa = false;
    for (int a = 7; a < argc; ++a) {
        const std::string opcio = argv[a];
        if (opcio == "--mode") {
            mode = static_cast<int>(eina::Enter(ValorOpcio(argc, argv, a), 1, 2));
            ++a;
        } else if (opcio == "--conserva") {
            conserva = 1;
        } else if (opcio == "--mapa") {
            amb_mapa = true;
        } else {
            throw ArgumentSobrer(opcio);
        }
    }
    const std::string principal = NomDBF(argv[2]), unida = NomDBF(argv[3]);
    TaulaDBF p = ObreTaulaDBF(principal);
    TaulaDBF u = p ? ObreTaulaDBF(unida) : nullptr;
    if (!p || !u)
        return Falla(missatges, argv, p ? unida : principal);
    const uint16_t kp = DonaIndexCampDBF(*p, FILA_TAULA_PRINCIPAL, Utf8ACp1252(argv[5]));
    const uint16_t ku = DonaIndexCampDBF(*u, FILA_TAULA_PRINCIPAL, Utf8ACp1252(argv[6]));
    if (kp >= p->ncamps || ku >= u->ncamps) {
        const bool es_p = kp >= p->ncamps;
        std::fprintf(stderr, "%s\n",
                     eina::TextProgramaTerminal(FormataStb(msg::No_puc_trobar_camp_s_taula_s,
                                                           Utf8ACp1252(argv[es_p ? 5 : 6]).c_str(),
                                                           (es_p ? p : u)->NomFitxer.c_str()))
                         .c_str());
        return 1;
    }
    std::vector<CampJoinDBF> camps;
    for (uint32_t i = 0; i < p->ncamps; ++i)
        camps.push_back({i, i});
    uint32_t pos = p->ncamps;
    for (uint32_t i = 0; i < u->ncamps; ++i)
        if (i != ku)
            camps.push_back({i, pos++});
    const uint16_t inici = p->ncamps;
    const uint16_t nombre = static_cast<uint16_t>(u->ncamps - 1);
    MapaRegistres mapa;
    const std::string sortida = NomDBF(argv[4]);
    if (JoinFisicDBFIRP(principal, unida, sortida, 1, {kp}, {ku}, inici, nombre, &camps, mode, conserva, 0,
                        amb_mapa ? &mapa : nullptr) != 1)
        return Falla(missatges, argv, sortida);
    std::string nom = sortida;
    if (DonaExtensio(nom).empty())
        AfegeixExtensio(nom, "dbf");
    std::string text = "registres " + std::to_string(ComprovaAccesFitxer(nom, 0) == 0 ? DonaNombreRegistresFitxerDBF(nom) : 0) + "\n";
    if (amb_mapa) {
        text += "mapa";
        for (uint64_t k = 0; k < mapa.nombre; ++k)
            text += " " + std::to_string(mapa.entrades[k]);
        text += "\n";
    }
    return Escriu(text);
}

int Aplana(int argc, char** argv, const MissatgesAErrors& missatges)
{
    long flags = 0;
    RequereixArguments(argc, argv, {"FILE", "OUT.dbf"});
    OpcioNumerica(argc, argv, 4, "--flags", flags);
    BD4 bd;
    if (ObreBD4(NomTaula(argv[2]), bd, std::nullopt, 0) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    unsigned f = static_cast<unsigned>(flags);
    const std::string sortida = NomDBF(argv[3]);
    // The flat table and the REL written beside it.
    std::string rel_sortida = sortida;
    CanviaExtensio(rel_sortida, "rel");
    for (const std::string& escrit : {sortida, rel_sortida})
        eina::RefusaSortidaQueEsEntrada(escrit, EntradesBD4(NomTaula(argv[2]), bd));
    if (AplanaTaulaRelacional(bd, nullptr, &sortida, nullptr, f) != 0)
        return Falla(missatges, argv, sortida);
    BuidaCauINI();
    return Escriu("flags " + std::to_string(f) + "\n");
}

int Registre(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"FILE", "KEY"});
    const long clau = Natural(argv[3], 0x7FFFFFFF);
    unsigned flags = 0;
    int valors = 0;
    for (int a = 4; a < argc; ++a) {
        const std::string opcio = argv[a];
        if (opcio == "--xml")
            flags |= TEXT_REGISTRE_XML;
        else if (opcio == "--valors")
            valors = 1;
        else if (opcio == "--flags") {
            flags |= static_cast<unsigned>(Natural(ValorOpcio(argc, argv, a), 0xFF));
            ++a;
        } else
            throw ArgumentSobrer(opcio);
    }
    BD4 bd;
    if (ObreBD4(NomTaula(argv[2]), bd, std::nullopt, 0) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    TextsRegistre textos;
    if (DonaTextsRegistreBD4(bd, textos, DonaMidaTextRegistreBD4(bd), static_cast<uint32_t>(clau), std::nullopt, valors,
                             1, 0, flags | TEXT_REGISTRE_VALORS_ESCAPATS) != 0)
        return Falla(missatges, argv, NomTaula(argv[2]));
    // A row's lines end in CR LF, the library's separator, and values come
    // escaped whole (a CR LF of their own too); whatever else a line holds
    // is escaped.
    std::string sortida;
    for (const std::string& fila : textos.files) {
        size_t inici = 0;
        for (size_t fi; (fi = fila.find("\r\n", inici)) != std::string::npos; inici = fi + 2)
            sortida += Cella(fila.substr(inici, fi - inici)) + "\r\n";
        sortida += Cella(fila.substr(inici)) + "--\n";
    }
    return Escriu(sortida);
}

std::vector<std::string> Parteix(const std::string& text, char separador)
{
    std::vector<std::string> parts;
    size_t inici = 0;
    while (true) {
        const size_t fi = text.find(separador, inici);
        parts.push_back(text.substr(inici, fi == std::string::npos ? std::string::npos : fi - inici));
        if (fi == std::string::npos)
            return parts;
        inici = fi + 1;
    }
}

// The tables the statistics in DBF write into the folder: that of level k
// named by the grouping fields k, ..., 1 as the layer's tables name them
// (G.dbf; B_A.dbf for --grups A,B), each with its REL. A path the layer does
// not hold names none: the statistics refuse it themselves.
std::vector<std::string> TaulesEstadistiques(const BD4& bd, const std::vector<std::string>& grups,
                                             const std::string& carpeta)
{
    std::vector<std::string> camps;
    for (const std::string& grup : grups) {
        AccesACampBD4 cami;
        uint32_t index = 0;
        const BD4* taula = Cadena_a_AccesACampBD4(bd, cami, grup, ESTIL_ACCES_ALIES, 0)
                               ? TrobaTaulaDAccesACampBD4(bd, cami, &index)
                               : nullptr;
        if (!taula || !taula->taula_dbf || index >= taula->taula_dbf->Camp.size())
            return {};
        camps.push_back(taula->taula_dbf->Camp[index].NomCamp);
    }
    std::vector<std::string> taules;
    for (size_t k = camps.size(); k >= 1; --k) {
        std::string nom;
        for (size_t g = k; g >= 1; --g)
            nom += camps[g - 1] + (g > 1 ? "_" : "");
        taules.push_back(UneixCami(carpeta, nom + ".dbf"));
    }
    return taules;
}

int EstadistiquesTool(int argc, char** argv, const MissatgesAErrors& missatges)
{
    RequereixArguments(argc, argv, {"LAYER.rel", "OUT", "html|csv|dbf"});
    const std::string kind = argv[4];
    const int tipus_sortida = kind == "html" ? ESTADISTIQUES_HTML : kind == "csv" ? ESTADISTIQUES_CSV
                              : kind == "dbf" ? ESTADISTIQUES_DBF : 0;
    if (tipus_sortida == 0)
        throw ErrorUs{"not html, csv or dbf: " + kind};
    std::string grups_text, camps_text, separador = ";";
    long digits = -1;
    for (int a = 5; a < argc; a += 2) {
        const std::string opcio = argv[a];
        if (opcio == "--grups")
            grups_text = Utf8ACp1252(ValorOpcio(argc, argv, a));
        else if (opcio == "--camps")
            camps_text = Utf8ACp1252(ValorOpcio(argc, argv, a));
        else if (opcio == "--separador")
            separador = Utf8ACp1252(ValorOpcio(argc, argv, a));
        else if (opcio == "--digits")
            digits = Natural(ValorOpcio(argc, argv, a), 15);
        else
            throw ArgumentSobrer(opcio);
    }
    if (grups_text.empty())
        throw ArgumentQueFalta("estadistiques", "--grups");
    if (camps_text.empty())
        throw ArgumentQueFalta("estadistiques", "--camps");
    const std::vector<std::string> grups = Parteix(grups_text, ',');
    std::vector<std::string> camps;
    std::vector<uint8_t> tipus;
    std::vector<DescriptorEstadistiques> descriptors;
    for (const std::string& c : Parteix(camps_text, ';')) {
        const std::vector<std::string> parts = Parteix(c, ':');
        if (parts.size() != 3 || (parts[1] != "1" && parts[1] != "3"))
            throw ErrorUs{"not P:3:S,S or P:1:S: " + Cp1252AUtf8(c)};
        camps.push_back(parts[0]);
        tipus.push_back(static_cast<uint8_t>(parts[1][0] - '0'));
        DescriptorEstadistiques d;
        CreaDescriptorEstadistiques(d);
        for (const std::string& s : Parteix(parts[2], ',')) {
            const long n = Natural(s.c_str(), N_ESTADISTICS - 1);
            d[static_cast<size_t>(n)].IndicadorsEstadistic |= ESTADISTIC_DEMANAT;
        }
        descriptors.push_back(std::move(d));
    }
    std::vector<DescriptorEstadistiques*> punters;
    for (DescriptorEstadistiques& d : descriptors)
        punters.push_back(&d);
    // What the statistics read: the layer's tables and its data file; what
    // they write: the HTML or CSV file, or in the folder OUT the table of
    // each level and its REL, named by the grouping fields.
    {
        const std::string capa = NomPrograma(argv[2]);
        BD4 bd;
        if (ObreBD4(capa, bd, std::nullopt, 0) != 0)
            return missatges.Refusa(capa, "bd4: the layer's tables cannot be opened");
        std::vector<std::string> entrades = EntradesBD4(capa, bd);
        std::string rel = capa, extensio;
        if (const auto dades = DonaFitxersDescritsPerREL(rel, extensio, 0))
            entrades.insert(entrades.end(), dades->begin(), dades->end());
        std::vector<std::string> sortides = {NomPrograma(argv[3])};
        if (tipus_sortida == ESTADISTIQUES_DBF)
            for (const std::string& taula : TaulesEstadistiques(bd, grups, sortides[0])) {
                sortides.push_back(taula);
                sortides.push_back(DonaNomRELDeTaula(taula));
            }
        std::vector<eina::GrupFitxers> grups_entrades;
        for (const std::string& e : entrades)
            grups_entrades.push_back({e});
        eina::RefusaGrupsSortidaEntrada({sortides}, grups_entrades);
    }
    if (CalculaEstadistiquesPerGrups(NomPrograma(argv[2]), grups, camps, tipus, punters, NomPrograma(argv[3]),
                                     tipus_sortida, separador, "bd4", nullptr, nullptr, static_cast<int>(digits)) != 0)
        return Falla(missatges, argv, NomPrograma(argv[2]));
    BuidaCauINI();
    return 0;
}

int Paleta(int argc, char** argv, const MissatgesAErrors& missatges)
{
    long flags = PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    RequereixArguments(argc, argv, {"FILE"});
    OpcioNumerica(argc, argv, 3, "--flags", flags);
    const int f = static_cast<int>(flags);
    PaletaColors paleta;
    if (LlegeixPaleta(NomPrograma(argv[2]), paleta, f) != 0)
        return Falla(missatges, argv, NomPrograma(argv[2]));
    std::string sortida = "entrades " + std::to_string(paleta.n_colors) + "\n";
    for (uint32_t k = 0; k < paleta.n_colors; ++k) {
        std::string clau = (f & PALETA_CLAUS_TEXT) ? paleta.ClauText[k]
                           : (f & PALETA_CLAUS_NUMERIQUES) ? FormataCadena("%.17g", paleta.ClauNumerica[k])
                                                           : std::to_string(k);
        const bool setze = (f & PALETA_16_BITS) != 0;
        const unsigned r = setze ? paleta.R16[k] : paleta.R[k];
        const unsigned g = setze ? paleta.G16[k] : paleta.G[k];
        const unsigned b = setze ? paleta.B16[k] : paleta.B[k];
        sortida += Cella(clau) + "\t" + std::to_string(r) + "\t" + std::to_string(g) + "\t" + std::to_string(b) +
                   "\t" + std::to_string(paleta.Marca[k]) + "\t" +
                   ((f & PALETA_DESCRIPCIONS) ? Cella(paleta.Descripcio[k]) : "") + "\n";
    }
    return Escriu(sortida);
}

int PaletaEscriu(int argc, char** argv, const MissatgesAErrors& missatges)
{
    long flags = PALETA_CLAUS_NUMERIQUES | PALETA_CLAUS_TEXT | PALETA_DESCRIPCIONS;
    RequereixArguments(argc, argv, {"IN", "OUT"});
    OpcioNumerica(argc, argv, 4, "--flags", flags);
    eina::RefusaSortidaQueEsEntrada(NomPrograma(argv[3]), {NomPrograma(argv[2])});
    PaletaColors paleta;
    if (LlegeixPaleta(NomPrograma(argv[2]), paleta, static_cast<int>(flags)) != 0 ||
        EscriuPaleta(NomPrograma(argv[3]), paleta, static_cast<int>(flags)) != 0)
        return Falla(missatges, argv, NomPrograma(argv[2]));
    return 0;
}

int Principal(int argc, char** argv)
{
    if (argc < 2)
        throw ErrorUs{""};
    MissatgesAErrors missatges;
    ObreCatalegEina(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    const std::string ordre = argv[1];
    if (ordre == "junta")
        return Junta(argc, argv, missatges);
    if (ordre == "formata")
        return Formata(argc, argv, missatges);
    if (ordre == "bolca")
        return Bolca(argc, argv, missatges);
    if (ordre == "escriu")
        return EscriuREL(argc, argv, missatges);
    if (ordre == "compara")
        return Compara(argc, argv, missatges);
    if (ordre == "nomrel")
        return NomREL(argc, argv, missatges);
    if (ordre == "tipusrel")
        return TipusREL(argc, argv);
    if (ordre == "cami")
        return Cami(argc, argv, missatges);
    if (ordre == "valors")
        return Valors(argc, argv, missatges);
    if (ordre == "minmax")
        return MinMax(argc, argv, missatges);
    if (ordre == "selecciona")
        return Selecciona(argc, argv, missatges);
    if (ordre == "join")
        return Join(argc, argv, missatges);
    if (ordre == "aplana")
        return Aplana(argc, argv, missatges);
    if (ordre == "registre")
        return Registre(argc, argv, missatges);
    if (ordre == "estadistiques")
        return EstadistiquesTool(argc, argv, missatges);
    if (ordre == "paleta")
        return Paleta(argc, argv, missatges);
    if (ordre == "paleta-escriu")
        return PaletaEscriu(argc, argv, missatges);
    throw eina::OrdreDesconeguda(ordre);
}

}  // namespace

int main(int argc, char** argv)
{
    return eina::Executa("bd4", US, argc, argv, [&] { return Principal(argc, argv); });
}
