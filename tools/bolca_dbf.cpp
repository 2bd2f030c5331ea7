// bolca_dbf FILE.dbf: the structure and the records of a DBF table as text,
// for checking tables from outside.
//
//   camps N registres M codis 0xHH
//   NOM<TAB>TIPUS<TAB>AMPLADA<TAB>DECIMALS        one line per field
//   F<TAB>cell<TAB>cell...                         one line per record
//
// F is '*' for a deleted record, else a blank; cells lose their blanks at both
// ends and go from the table's code page to UTF-8. A table the library
// refuses: its message on standard error and exit code 1; a wrong command
// line: exit code 2.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/f_dbf.h"
#include "missatges_eina.h"
#include "general/cadenes.h"
#include "general/jocarac.h"
#include "general/stb.h"
#include "general/text.h"
#include "plataforma/fitxers.h"
#include "plataforma/noms.h"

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bolca_dbf FILE.dbf\n");
        return 2;
    }
    MissatgesAErrors missatges;
    IniciaStb(DonaCamiProgramaPlataforma(), MANTENIR_MISSATGES_EN_MEMORIA | SENSE_STB_PRIVAT);
    CanviaIdiomaStb(IDIOMA_ANGLES);

    const std::string nom = NomLinuxAPrograma(Utf8ACp1252(argv[1]));
    TaulaDBF taula = LlegeixCapcaDBF(nom, 0);
    if (!taula || ObreFitxerDBF(*taula, FILA_TAULA_PRINCIPAL) != 0) {
        missatges.Escriu();
        return 1;
    }
    const int joc_carac =
        DonaJocCaracDeCodiDBF(taula->CodiJocCaracters, FitxersDBFEnANSI ? JOC_CARAC_ANSI : JOC_CARAC_OEM);

    std::string sortida = FormataCadena("camps %u registres %u codis 0x%02X\n", static_cast<unsigned>(taula->ncamps),
                                        static_cast<unsigned>(taula->nRegistres),
                                        static_cast<unsigned>(taula->CodiJocCaracters));
    for (const DescriptorCampDBF& c : taula->Camp)
        sortida += FormataCadena("%s\t%c\t%u\t%u\n", Cp1252AUtf8(c.NomCamp).c_str(), c.TipusCamp,
                                 static_cast<unsigned>(c.BytesPerCamp), static_cast<unsigned>(c.DecimalsCamp));
    std::fwrite(sortida.data(), 1, sortida.size(), stdout);

    const size_t llarg = taula->BytesPerRegistre;
    std::FILE* f = taula->pfitxer;
    std::vector<char> bloc(std::max(llarg, MIDA_BLOC_LECTURA / llarg * llarg));
    const size_t per_bloc = bloc.size() / llarg;
    bool correcte = std::fseek(f, taula->OffsetPrimerRegistre, SEEK_SET) == 0;
    for (uint32_t fet = 0; correcte && fet < taula->nRegistres;) {
        const size_t n = std::min<size_t>(per_bloc, taula->nRegistres - fet);
        if (std::fread(bloc.data(), llarg, n, f) != n) {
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
            sortida += '\n';
        }
        std::fwrite(sortida.data(), 1, sortida.size(), stdout);
        fet += static_cast<uint32_t>(n);
    }
    Tanca_Una_BaseDeDades(*taula, FILA_TAULA_PRINCIPAL);
    if (!correcte) {
        std::fprintf(stderr, "%s\n",
                     Cp1252AUtf8(FormataStb(msg::Error_llegint_s_fitxer_corrupte, taula->NomFitxer.c_str())).c_str());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
