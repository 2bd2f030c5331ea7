// The installer program. For now it opens the catalogue that travels beside it
// and shows its language message in each of the three languages.
#include <cstdio>
#include <string>

#include "inst_vxr/inst_vx5.h"

#include "general/missatge.h"
#include "general/stb.h"
#include "plataforma/fitxers.h"

int ExecutaInstalador(int, char**)
{
    const std::string programa = DonaCamiProgramaPlataforma();
    if (IniciaStb(programa, MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES) != 0)
        return 1;
    for (int idioma : {IDIOMA_CATALA, IDIOMA_CASTELLA, IDIOMA_ANGLES}) {
        // A language without a slot yet is loaded first.
        if (CanviaIdiomaStb(idioma) != 0 && (IniciaStbL(idioma) != 0 || CanviaIdiomaStb(idioma) != 0))
            continue;
        MostraMissatgeInformacio(stb(0, msg::Titol_finestra_instalador) + ": " + stb(0, msg::Idioma_stb));
    }
    FinalitzaStb();
    return 0;
}
