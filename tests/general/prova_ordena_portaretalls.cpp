// Copying text to the clipboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "comu/sistema_prova.h"
#include "general/ordena.h"
#include "general/stb.h"
#include "plataforma/iu.h"
#include "plataforma/noms.h"
#include "plataforma/portaretalls.h"

namespace {

class ProvaPortaretalls : public SistemaProva {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        ReiniciaPortaretalls();
        UsaTranscripcio();
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without a
        // started stb.
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/prova_ordena_portaretalls.exe"),
                            SENSE_STB_PRIVAT | MANTENIR_MISSATGES_EN_MEMORIA),
                  0);
        CanviaIdiomaStb(IDIOMA_ANGLES);
    }
    void TearDown() override
    {
        ReiniciaPortaretalls();
        SistemaProva::TearDown();
    }
};

}  // namespace

TEST_F(ProvaPortaretalls, CopiesTheTextUpToItsTerminator)
{
    EXPECT_FALSE(DonaTextPortaretalls().has_value());
    // Callers pass the length with the terminator, as for a C string.
    const char text[] = "Sistema\tUTM 31N\r\nDatum\tETRS89 \xE9\r\n";
    EXPECT_EQ(CopiaTextAPortaretalls(text, sizeof text), 1);
    EXPECT_EQ(DonaTextPortaretalls(), std::string(text));
    // The clipboard keeps the byte 0xE9 as given, while the transcript is UTF-8, where that letter
    // takes the two bytes C3 A9. Each line of the text gets its own entry.
    EXPECT_NE(Transcripcio().find("== portaretalls\ntext: Sistema\tUTM 31N\r\ntext: Datum\tETRS89 \xC3\xA9\r\n"),
              std::string::npos);

    // The clipboard is emptied first: a shorter text replaces the longer one.
    EXPECT_EQ(CopiaTextAPortaretalls("ab\0cd", 5), 1);
    EXPECT_EQ(DonaTextPortaretalls(), "ab");
    // Copying ends at the length or at the first zero, whichever comes first: "ab\0cd" with 5 gave
    // "ab", and "xyz" with 2 gives "xy" though no zero was reached.
    EXPECT_EQ(CopiaTextAPortaretalls("xyz", 2), 1);
    EXPECT_EQ(DonaTextPortaretalls(), "xy");
}

TEST_F(ProvaPortaretalls, BusyClipboardIsReported)
{
    EXPECT_EQ(CopiaTextAPortaretalls("abc", 4), 1);
    PosaPortaretallsOcupat(true);
    // The failure has to come before the clipboard is emptied, or the earlier text would be lost.
    EXPECT_EQ(CopiaTextAPortaretalls("nou", 4), 0);
    EXPECT_EQ(DonaTextPortaretalls(), "abc");  // left as it was
    EXPECT_NE(Transcripcio().find("text: Cannot open the clipboard\n"), std::string::npos);
    PosaPortaretallsOcupat(false);
    EXPECT_EQ(CopiaTextAPortaretalls("nou", 4), 1);
    EXPECT_EQ(DonaTextPortaretalls(), "nou");
}
