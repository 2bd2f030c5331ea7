// List-view controls: columns, rows and cells, widths a person or a script
// leaves, the transcript, the terminal's table, and the add-string messages
// of list and combo boxes.
#include "plataforma/llistavista.h"
#include "plataforma/prova_dialegs_comu.h"

namespace {

class ProvaLlistaVista : public ProvaAmbDialegs {
protected:
    // Three controls are enough for the dialog tests: list view 101, list box 5 to contrast with
    // it, and default button 1, which is IDOK and closes the dialog.
    void Plantilla()
    {
        UsaPlantillesProva({{"Taula", "plantilla Taula\ntitol \"Table\"\ncontrol 101 llistavista\n"
                                      "control 5 llista\ncontrol 1 boto defecte \"OK\"\n"}});
    }
};

TEST_F(ProvaLlistaVista, ColumnsRowsAndCells)
{
    Finestra l = CreaLlistaVista();
    // A row's text goes into a column, so a row is refused until there is one.
    EXPECT_EQ(InsereixFilaLlistaVista(l, 0, "no column yet"), -1);
    EXPECT_EQ(InsereixColumnaLlistaVista(l, 0, "B", 50), 0);
    EXPECT_EQ(InsereixFilaLlistaVista(l, 0, "b1"), 0);
    // An index past the end appends: 99 becomes row 1. The next insertion, at 0, pushes both rows
    // down, giving b0, b1, b2.
    EXPECT_EQ(InsereixFilaLlistaVista(l, 99, "b2"), 1);
    EXPECT_EQ(InsereixFilaLlistaVista(l, 0, "b0"), 0);
    // A column inserted before the others gets empty cells in every row.
    EXPECT_EQ(InsereixColumnaLlistaVista(l, 0, "A", 30), 0);
    // For a column, index -1 appends and the new index comes back. A negative width is refused,
    // and the count below stays at 3.
    EXPECT_EQ(InsereixColumnaLlistaVista(l, -1, "C", 40), 2);
    EXPECT_EQ(InsereixColumnaLlistaVista(l, 0, "negative", -1), -1);
    EXPECT_EQ(DonaNombreColumnesLlistaVista(l), 3);
    EXPECT_EQ(DonaTitolColumnaLlistaVista(l, 1), "B");
    EXPECT_EQ(DonaNombreFilesLlistaVista(l), 3);
    // The texts were put in column 0 and are now in column 1, moved along with "B" when "A" was
    // inserted before it.
    EXPECT_EQ(DonaTextCelaLlistaVista(l, 0, 1), "b0");
    EXPECT_EQ(DonaTextCelaLlistaVista(l, 2, 1), "b2");
    EXPECT_EQ(DonaTextCelaLlistaVista(l, 0, 0), "");
    // Long enough to show a cell text cut to a fixed buffer.
    const std::string llarg(5000, 'x');
    EXPECT_TRUE(PosaTextCelaLlistaVista(l, 1, 2, llarg));
    EXPECT_EQ(DonaTextCelaLlistaVista(l, 1, 2), llarg);
    // With three rows and three columns the last valid index is 2. Writing outside is refused,
    // while reading outside gives an empty text.
    EXPECT_FALSE(PosaTextCelaLlistaVista(l, 3, 0, "x"));
    EXPECT_FALSE(PosaTextCelaLlistaVista(l, 0, 3, "x"));
    EXPECT_EQ(DonaTextCelaLlistaVista(l, -1, 0), "");
    EXPECT_EQ(DonaAmpladaColumnaLlistaVista(l, 2), 40);
    // Zero is a valid width; the refused -5 leaves it in place, as the read below shows.
    EXPECT_TRUE(PosaAmpladaColumnaLlistaVista(l, 2, 0));
    EXPECT_FALSE(PosaAmpladaColumnaLlistaVista(l, 2, -5));
    EXPECT_FALSE(PosaAmpladaColumnaLlistaVista(l, 3, 5));
    EXPECT_EQ(DonaAmpladaColumnaLlistaVista(l, 2), 0);
    // The call returns the styles held before it, 0 at first. Just the bit present in both
    // arguments gets set, so the next call, which changes nothing, returns LVS_EX_GRIDLINES alone.
    EXPECT_EQ(PosaEstilsEstesosLlistaVista(l, LVS_EX_GRIDLINES | LVS_EX_LABELTIP, LVS_EX_GRIDLINES), 0u);
    EXPECT_EQ(PosaEstilsEstesosLlistaVista(l, 0, 0), LVS_EX_GRIDLINES);
    EXPECT_TRUE(BuidaLlistaVista(l));
    EXPECT_EQ(DonaNombreFilesLlistaVista(l), 0);
    // Emptying removes the rows and leaves the columns.
    EXPECT_EQ(DonaNombreColumnesLlistaVista(l), 3);
    TancaLlistaVista(l);
    // A closed list view fails like a null one, with -1.
    EXPECT_EQ(InsereixColumnaLlistaVista(l, 0, "gone", 5), -1);
    EXPECT_EQ(InsereixColumnaLlistaVista(nullptr, 0, "none", 5), -1);
}

// Fills the table when the dialog opens and, on OK, ends it with the width of column 1. A test
// thus reads a resize made by a script or a person from the dialog's result: 120 if nobody touched
// it.
intptr_t ProcedimentTaula(Finestra d, unsigned missatge, ParametreW w, ParametreL)
{
    if (missatge == WM_INITDIALOG) {
        Finestra l = DonaControlDialeg(d, 101);
        InsereixColumnaLlistaVista(l, 0, "Name", 80);
        InsereixColumnaLlistaVista(l, 1, "Value", 120);
        // The inner call returns the new row's index, which the outer one uses to fill the second
        // cell.
        PosaTextCelaLlistaVista(l, InsereixFilaLlistaVista(l, 0, "a"), 1, "one \"1\"");
        PosaTextCelaLlistaVista(l, InsereixFilaLlistaVista(l, 1, "b"), 1, "two");
        // Add-string messages reach a list box; a list view takes none.
        EXPECT_EQ(EnviaMissatge(DonaControlDialeg(d, 5), LB_ADDSTRING, 0, reinterpret_cast<ParametreL>("first")), 0);
        EXPECT_EQ(EnviaMissatge(DonaControlDialeg(d, 5), LB_ADDSTRING, 0, reinterpret_cast<ParametreL>("second")), 1);
        // The combo box message means nothing to a list box: the result is 0 and no element is
        // added. A null text is an error instead, LB_ERR.
        EXPECT_EQ(EnviaMissatge(DonaControlDialeg(d, 5), CB_ADDSTRING, 0, reinterpret_cast<ParametreL>("no")), 0);
        EXPECT_EQ(EnviaMissatge(DonaControlDialeg(d, 5), LB_ADDSTRING, 0, 0), LB_ERR);
        EXPECT_EQ(EnviaMissatge(l, LB_ADDSTRING, 0, reinterpret_cast<ParametreL>("no")), 0);
        return 1;
    }
    if (missatge == WM_COMMAND && ParaulaBaixa(w) == IDOK) {
        AcabaDialeg(d, DonaAmpladaColumnaLlistaVista(DonaControlDialeg(d, 101), 1));
        return 1;
    }
    return 0;
}

TEST_F(ProvaLlistaVista, ScriptResizesAColumnAndTheTranscriptShowsTheTable)
{
    Plantilla();
    UsaTranscripcio();
    // The detail line gives control, column and width, so column 1 of control 101 goes from 120 to
    // 333.
    UsaGuio("dialeg 1 Taula\n  amplada 101 1 333\n");
    EXPECT_EQ(DialegModal("Taula", nullptr, ProcedimentTaula), 333);
    ComprovaGuioAcabat();
    const std::string t = Transcripcio();
    // The table is recorded first as the dialog filled it, with quotes inside a cell escaped; the
    // new width follows in a line of its own.
    EXPECT_NE(t.find("control: 101 llistavista \"\"\ncolumna: 101 0 \"Name\" 80\ncolumna: 101 1 \"Value\" 120\n"
                     "fila: 101 0 \"a\" \"one \\\"1\\\"\"\nfila: 101 1 \"b\" \"two\"\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("columna: 101 1 \"Value\" 333\n"), std::string::npos) << t;
    EXPECT_NE(t.find("element: 5 \"first\"\nelement: 5 \"second\"\n"), std::string::npos) << t;

    // What a script cannot do with a list view.
    testing::internal::CaptureStderr();
    // In turn: a column past the last, a missing width, a negative width, a control that is no
    // list view, and a choice in a list view. Each makes the dialog fail with -1 instead of going
    // on without the step.
    for (const char* detall : {"amplada 101 2 10", "amplada 101 1", "amplada 101 1 -4", "amplada 5 0 10", "tria 101 a"}) {
        UsaGuio(std::string("dialeg 1 Taula\n  ") + detall + "\n");
        EXPECT_EQ(DialegModal("Taula", nullptr, ProcedimentTaula), -1) << detall;
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("list view 101 has no column 2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("is not a column and a width in pixels"), std::string::npos) << errors;
    EXPECT_NE(errors.find("control 5 is no list view"), std::string::npos) << errors;
}

// Wraps the dialog as a function without arguments for ExecutaAlTerminal; the final width becomes
// its code.
int ExecutaTaula() { return static_cast<int>(DialegModal("Taula", nullptr, ProcedimentTaula)); }

TEST_F(ProvaLlistaVista, TerminalShowsTheTableAndResizesAColumn)
{
    Plantilla();
    // The first reply has no valid width and is refused, the second sets column 1 to 64 pixels,
    // and the empty line presses the default button.
    const ResultatTerminal r = ExecutaAlTerminal(ExecutaTaula, {"101=0 x", "101=1 64", ""});
    EXPECT_EQ(r.codi, 64) << r.sortida;
    // The table gives a column one character for every 8 pixels: 80 make 10 and 120 make 15,
    // besides a blank on each side. After the resize, 64 make 8.
    EXPECT_NE(r.sortida.find("| 0:Name     | 1:Value         |"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("| a          | one \"1\"         |"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("\"0 x\" is not a column and a width"), std::string::npos) << r.sortida;
    EXPECT_NE(r.sortida.find("| 1:Value  |\r\n      | a          | one \"1\"  |"), std::string::npos) << r.sortida;
}

}  // namespace
