// bolca_dbf [--rel] [--associades] FILE.dbf: the structure and the records of
// a DBF table as text, for checking tables from outside.
//
//   camps N registres M codis 0xHH
//   idgrafic NAME                                  with --rel ('-' for none)
//   NOM<TAB>TIPUS<TAB>AMPLADA<TAB>DECIMALS        one line per field
//   F<TAB>cell<TAB>cell...                         one line per record
//
// With --rel the fields take their texts from the table's REL and each field
// line ends with <TAB>MODE<TAB>DESCRIPTION. With --associades the old-form
// associated tables of the REL are linked and each record line goes on, for
// every relational field in order, with the cells of its associated record
// (found through the key cache; empty when there is none).
//
// F is '*' for a deleted record, else a blank; cells lose their blanks at both
// ends and go from the table's code page to UTF-8. A table the library
// refuses: its message on standard error and exit code 1; a wrong command
// line: exit code 2.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/associades.h"
#include "dbf/f_dbf.h"
#include "dbf/lect_dbf.h"
#include "missatges_eina.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"
#include "missatges_eina.h"
#include "sense_memoria_eina.h"

namespace {

constexpr size_t MIDA_BLOC_LECTURA = 1 << 20;

std::string CellaUtf8(const char* dades, size_t n, int joc_carac)
{
    std::string cella(dades, n);
    TreuBlancsExtrems(cella);
    if (joc_carac == JOC_CARAC_OEM)
        ConverteixOEMaANSI(cella);
    return Cp1252AUtf8(cella);
}

int Principal(int argc, char** argv)
{
    bool amb_rel = false, amb_associades = false;
    std::vector<std::string> noms;
    for (int a = 1; a < argc; ++a) {
        const std::string argument = argv[a];
        if (argument == "--rel")
            amb_rel = true;
        else if (argument == "--associades")
            amb_associades = true;
        else
            noms.push_back(argument);
    }
    if (noms.size() != 1 || noms[0].empty() || noms[0][0] == '-') {
        std::fprintf(stderr, "usage: bolca_dbf [--rel] [--associades] FILE.dbf\n");
        return 2;
    }
    MissatgesAErrors missatges;
    IniciaStb(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    CanviaIdiomaStb(IDIOMA_ANGLES);

    const std::string nom = NomLinuxAPrograma(Utf8ACp1252(noms[0]));
    TaulaDBF taula = LlegeixCapcaDBF(nom, amb_rel || amb_associades ? 1 : 0);
    if (!taula || (amb_associades && ObreTaulesAssociadesREL1(*taula, 1) != 0) ||
        ObreFitxerDBF(*taula, FILA_TAULA_PRINCIPAL) != 0) {
        missatges.Escriu();
        return 1;
    }
    std::vector<int> relacionals;
    for (size_t i = 0; i < taula->Camp.size(); ++i)
        if (taula->Camp[i].ModeCamp == MODE_CAMP_ASSOCIAT_REL1) {
            if (ObreFitxerDBF(*taula, static_cast<int>(i)) != 0) {
                missatges.Escriu();
                return 1;
            }
            relacionals.push_back(static_cast<int>(i));
        }
    const int joc_carac =
        DonaJocCaracDeCodiDBF(taula->CodiJocCaracters, FitxersDBFEnANSI ? JOC_CARAC_ANSI : JOC_CARAC_OEM);

    std::string sortida = FormataCadena("camps %u registres %u codis 0x%02X\n", static_cast<unsigned>(taula->ncamps),
                                        static_cast<unsigned>(taula->nRegistres),
                                        static_cast<unsigned>(taula->CodiJocCaracters));
    if (amb_rel)
        sortida += "idgrafic " +
                   (taula->CampIdGrafic < taula->Camp.size() ? Cp1252AUtf8(taula->Camp[taula->CampIdGrafic].NomCamp)
                                                             : std::string("-")) +
                   "\n";
    for (const DescriptorCampDBF& c : taula->Camp) {
        sortida += FormataCadena("%s\t%c\t%u\t%u", Cp1252AUtf8(c.NomCamp).c_str(), c.TipusCamp,
                                 static_cast<unsigned>(c.BytesPerCamp), static_cast<unsigned>(c.DecimalsCamp));
        if (amb_rel)
            sortida += FormataCadena("\t%u\t", static_cast<unsigned>(c.ModeCamp)) + Cp1252AUtf8(c.DescripcioCamp[0]);
        sortida += '\n';
    }
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);

    const size_t llarg = taula->BytesPerRegistre;
    std::FILE* f = taula->pfitxer;
    std::vector<char> bloc(std::max(llarg, MIDA_BLOC_LECTURA / llarg * llarg));
    const size_t per_bloc = bloc.size() / llarg;
    bool correcte = true;
    std::string cella;
    for (uint32_t fet = 0; correcte && fet < taula->nRegistres;) {
        const size_t n = std::min<size_t>(per_bloc, taula->nRegistres - fet);
        // The relational cells move the file: each block is sought.
        if (std::fseek(f, static_cast<long>(taula->OffsetPrimerRegistre + static_cast<uint64_t>(fet) * llarg),
                       SEEK_SET) != 0 ||
            std::fread(bloc.data(), llarg, n, f) != n) {
            correcte = false;
            break;
        }
        sortida.clear();
        for (size_t r = 0; r < n; ++r) {
            const char* registre = bloc.data() + r * llarg;
            sortida += registre[0] == '*' ? '*' : ' ';
            for (const DescriptorCampDBF& c : taula->Camp) {
                sortida += '\t';
                sortida += CellaUtf8(registre + c.BytesAcumulats, c.BytesPerCamp, joc_carac);
            }
            for (int fila : relacionals) {
                const TaulaAssociadaREL1& associada = taula->Camp[static_cast<size_t>(fila)].associada;
                for (uint16_t c = 0; c < associada.Camp.size(); ++c) {
                    if (!LlegeixCellaDUnIdGrafic_DBF(*taula, fila, c, fet + static_cast<uint32_t>(r), cella)) {
                        missatges.Escriu();
                        return 1;
                    }
                    sortida += '\t';
                    sortida += Cp1252AUtf8(TreuBlancsExtrems(cella));
                }
            }
            sortida += '\n';
        }
        std::fwrite(sortida.data(), 1, sortida.size(), stdout);
        fet += static_cast<uint32_t>(n);
    }
    Tanca_Una_BaseDeDades(*taula, FILA_TAULA_PRINCIPAL);
    AlliberaTaulaDBFAmbAssociades(taula);
    if (!correcte) {
        std::fprintf(stderr, "%s\n",
                     Cp1252AUtf8(FormataStb(msg::Error_llegint_s_fitxer_corrupte, nom.c_str())).c_str());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return ExecutaEina("bolca_dbf", [&] { return Principal(argc, argv); });
}
