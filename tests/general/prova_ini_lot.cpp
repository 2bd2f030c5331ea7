// The INI cache writing back inside a batch of replacements, where a new
// file is made by the batch's writer threads.
#include <gtest/gtest.h>

#include <string>

#include "general/ini.h"
#include "plataforma/fitxers.h"
#include "prova_ini_comu.h"

namespace {

// The copy a writer thread made still tells a later write-back whether
// another program changed the file since: no question when none did, the
// usual one when one did.
TEST_F(ProvaINI, AFileMadeByABatchsWriterKeepsItsStampForTheNextWriteBack)
{
    UsaGuio("quadre IDOK has been modified\n");
    LotReemplacaments lot;
    for (const char* nom : {"a.ini", "b.ini"}) {
        SCOPED_TRACE(nom);
        const std::string f = Nom(nom);
        ASSERT_EQ(EscriuCadenaINI("A", "x", "1", f), 1);
        FitxerINIEnCau* copia = TrobaFitxerINIEnCau(f, 0);
        ASSERT_NE(copia, nullptr);
        ASSERT_EQ(DesaFitxerINI(*copia), 0);
        ASSERT_TRUE(copia->de_fons);  // made by a writer thread
        ConfirmaTotsElsReemplacaments();
        ASSERT_EQ(Contingut(nom), "[A]\r\nx=1\r\n");
        if (nom[0] == 'b')
            Posa(nom, "[A]\r\nx=9\r\n");  // another program, after the batch made it
        ASSERT_EQ(EscriuCadenaINI("A", "x", "2", f), 1);
        ASSERT_EQ(DesaFitxerINI(*copia), 0);
        ConfirmaTotsElsReemplacaments();
        EXPECT_EQ(Contingut(nom), "[A]\r\nx=2\r\n");
    }
    EXPECT_EQ(lot.Tanca(), 0);
    EXPECT_EQ(Quadres(), 1);  // b.ini's
    EXPECT_EQ(DonaErrorsIU(), 0);
}

}  // namespace
