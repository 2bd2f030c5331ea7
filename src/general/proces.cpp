/*
 * Starts other programs through the platform layer and waits for them where asked. Both runners
 * pass copies of their texts through the program-to-system character conversion before splitting
 * them into arguments, and give -1 when the start fails.
 */
#include "general/proces.h"

#include "general/jocarac.h"
#include "plataforma/fitxers.h"

std::string DonaCamiPrograma() { return DonaCamiProgramaPlataforma(); }

int ExecutaProgramaIEspera(const std::string& linia, unsigned milisegons)
{
    std::string copia = linia;
    ConversorsJocCarac.JocCaracProgramaASistema(copia);
    int proces = IniciaProcesPlataforma(DivideixLiniaOrdres(copia));
    if (proces < 0)
        return -1;
    int resultat = EsperaProcesPlataforma(proces, milisegons, nullptr);
    // Without a limit there is nothing to end. The caller still gets WAIT_TIMEOUT for a program
    // ended here.
    if (milisegons != INFINITE && resultat == WAIT_TIMEOUT)
        AcabaProcesPlataforma(proces);
    return resultat;
}

int ExecutaProgramaAmbArguments(int mode, const std::string& programa, const std::vector<std::string>& arguments)
{
    std::string unides;
    for (const std::string& a : arguments) {
        if (!unides.empty())
            unides += ' ';
        // The arguments "a b" and "c" join as "a b" c, which DivideixArguments then splits again.
        unides += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
    }
    std::string cami = programa;
    ConversorsJocCarac.JocCaracProgramaASistema(cami);
    ConversorsJocCarac.JocCaracProgramaASistema(unides);

    // The program reads the joined text as its command line.
    std::vector<std::string> argv{cami};
    for (std::string& a : DivideixArguments(unides))
        argv.push_back(std::move(a));
    int proces = IniciaProcesPlataforma(argv);
    if (proces < 0)
        return -1;
    if (mode == P_NOWAIT) {
        AbandonaProcesPlataforma(proces);
        return proces;
    }
    int codi = 0;
    // The exit code counts when the wait ended because the program did.
    return EsperaProcesPlataforma(proces, INFINITE, &codi) == WAIT_OBJECT_0 ? codi : -1;
}
