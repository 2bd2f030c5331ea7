// The raster_img tool, and rows and row indexes checked against an encoder
// and decoder written apart from the library, from the layouts alone.
#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "raster/prova_dudode_comu.h"

namespace {

// Runs the raster_img program as a separate process and judges it by its exit code, its two output
// streams and the bytes of the files it writes. Rows of cells travel through pipes as raw doubles
// in the machine's own byte order, packed by Dobles and unpacked by DeDobles, while numbers
// printed as text go through Decodifica. The round trip test sets the tool against the Python
// script named here, in both directions; the other tests use small inputs whose expected answers
// are written out by hand. Each test makes its own files under Arrel().
const std::string GUIO = std::string(VX_DADES_DIR) + "/raster/dades/img_rle.py";

// Takes the arguments by value, because the program path is put in front of them and the callers'
// lists are const or reused.
ResultatOrdre Eina(std::vector<std::string> arguments, const std::string& entrada = "")
{
    arguments.insert(arguments.begin(), SistemaProva::DirectoriBinaris() + "/raster_img");
    return ExecutaOrdre(arguments, entrada);
}

// The length is passed explicitly, since the bytes of a double often include zeros that would end
// a C string.
std::string Dobles(const std::vector<double>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

// Copies instead of casting the string's buffer, which need not be aligned for doubles. A tail
// shorter than one double is dropped: 20 bytes give 2 values, so a cut output shows up as a wrong
// count or value when compared.
std::vector<double> DeDobles(const std::string& s)
{
    std::vector<double> v(s.size() / sizeof(double));
    std::memcpy(v.data(), s.data(), v.size() * sizeof(double));
    return v;
}

// Values each cell type stores exactly: runs, single changes and stretches
// of different cells, some rows longer than 255 cells of one value.
std::vector<double> Valors(int codi, int32_t columnes, int32_t files)
{
    std::vector<double> v;
    uint32_t x = 12345;
    for (int32_t y = 0; y < files; ++y)
        for (int32_t c = 0; c < columnes; ++c) {
            // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run. It
            // advances on flat cells too, and the low bits, which repeat quickly, are shifted out
            // before use.
            x = x * 1103515245u + 12345u;
            // Rows 0, 3, 6 and so on are flat from end to end. In the others, stretches of 17
            // columns alternate: in row 1, columns 0 to 16 hold 1, columns 17 to 33 vary, and
            // columns 34 to 50 hold 1 again.
            const bool llis = (y % 3 == 0) || ((c / 17) % 2 == 0);
            const int32_t k = llis ? y : static_cast<int32_t>((x >> 8) % 1000);
            double d;
            // With k at most 999 the results stay in range and exact: k * 37 - 20000 reaches
            // 16963, within 16 bits, and multiples of 0.125 have an exact float form. The default
            // formula is not exact in decimal, but a double cell keeps the very double computed
            // here.
            switch (codi) {
            case 0: d = k % 2; break;
            case 1: case 255: d = k % 256; break;
            case 2: case 254: d = k * 37 - 20000; break;
            case 3: case 253: d = k * 2000003.0 - 1e9; break;
            case 4: case 252: d = k * 0.125 - 50; break;
            default: d = k * 0.1 - 33.3; break;
            }
            v.push_back(d);
        }
    return v;
}

// Every word takes a place in the result, even one that is no number: strtod turns "-" into 0.
// Callers that compare positions must leave such places out.
std::vector<double> Decodifica(const std::string& sortida)
{
    std::vector<double> v;
    std::istringstream in(sortida);
    std::string paraula;
    while (in >> paraula)
        v.push_back(std::strtod(paraula.c_str(), nullptr));
    return v;
}

}  // namespace

TEST_F(ProvaDudode, EveryTypeRoundTripsThroughAnIndependentCoder)
{
    REQUEREIX(TeEina(PYTHON_SISTEMA), "the system Python is missing");
    // 600 equal cells do not fit one run with a one-byte count, so a flat row has to be split, for
    // example as 255 + 255 + 90.
    const int32_t columnes = 600, files = 9;
    for (int codi : {0, 1, 2, 3, 4, 8, 255, 254, 253, 252, 248}) {
        SCOPED_TRACE(codi);
        const std::vector<double> valors = Valors(codi, columnes, files);
        const std::string nostre = (Arrel() / "nostre.img").string();
        const std::string c = std::to_string(codi), col = std::to_string(columnes), fil = std::to_string(files);
        ResultatOrdre r = Eina({"escriu", nostre, col, fil, c, "--index"}, Dobles(valors));
        ASSERT_EQ(r.codi, 0);
        // Their decoder reads our rows.
        const auto llegit = ExecutaPython({GUIO, "decode", c, col, fil, nostre});
        ASSERT_TRUE(llegit);
        EXPECT_EQ(Decodifica(*llegit), valors);
        const bool rle = codi >= 248;
        if (rle) {
            // Their reading of our index gives the starts we walk to.
            const auto index = ExecutaPython({GUIO, "index", fil, nostre});
            ASSERT_TRUE(index);
            r = Eina({"desplacaments", nostre, col, fil, c});
            ASSERT_EQ(r.codi, 0);
            // Both lists hold row starts after a prefix: one number in seu, two in meu. The last
            // place of meu is the "-" read as 0, so the comparison below stops after the first
            // nine starts.
            std::vector<double> seu = Decodifica(*index), meu = Decodifica(r.sortida);
            ASSERT_EQ(seu.size(), static_cast<size_t>(files) + 1);
            ASSERT_EQ(meu.size(), static_cast<size_t>(files) + 3);  // SIZE WALK, then rows + 1 ("-" is skipped)
            EXPECT_EQ(meu[1], 0);                                     // indexed: no walk
            EXPECT_EQ(std::vector<double>(meu.begin() + 2, meu.begin() + 2 + files),
                      std::vector<double>(seu.begin() + 1, seu.end()));
            // Their encoder, as the writers encode: the same bytes.
            const std::string seu_regla = (Arrel() / "regla.img").string();
            ASSERT_EQ(
                ExecutaOrdre({PYTHON_SISTEMA, GUIO, "encode", c, col, fil, seu_regla, "regla"}, Dobles(valors)).codi,
                0);
            EXPECT_EQ(LlegeixFitxer(seu_regla), LlegeixFitxer(nostre));
            // Their encoder with records of every shape: we read every row,
            // in order and by the index.
            const std::string mixt = (Arrel() / "mixt.img").string();
            ASSERT_EQ(ExecutaOrdre({PYTHON_SISTEMA, GUIO, "encode", c, col, fil, mixt, "mixt"}, Dobles(valors)).codi,
                      0);
            r = Eina({"llegeix", mixt, col, fil, c});
            ASSERT_EQ(r.codi, 0);
            EXPECT_EQ(DeDobles(r.sortida), valors);
            // Going from row 8 back to 0 and then on to 5 shows that a row's position does not
            // depend on the row read before it, and that the output keeps the order asked for.
            r = Eina({"files", mixt, col, fil, c, "8", "0", "5"});
            ASSERT_EQ(r.codi, 0);
            std::vector<double> esperat;
            for (int y : {8, 0, 5})
                esperat.insert(esperat.end(), valors.begin() + y * columnes, valors.begin() + (y + 1) * columnes);
            EXPECT_EQ(DeDobles(r.sortida), esperat);
        }
    }
}

TEST_F(ProvaDudode, ToolReadsRowsWithAndWithoutIndex)
{
    const std::string f = (Arrel() / "t.img").string();
    const std::vector<double> valors{5, 5, 5, 7, 9, 4, 4, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(Eina({"escriu", f, "7", "2", "255"}, Dobles(valors)).codi, 0);
    // A nonzero count is followed by the value to repeat; a zero is followed by a length and that
    // many separate cells. Row 0 takes four pairs, 8 bytes, and row 1 takes 2 + 7 = 9 bytes, which
    // gives the starts 0, 8 and 17 expected next.
    EXPECT_EQ(LlegeixFitxer(f), Bytes({3, 5, 1, 7, 1, 9, 2, 4, 0, 7, 1, 2, 3, 4, 5, 6, 7}));
    ResultatOrdre r = Eina({"desplacaments", f, "7", "2", "255"});
    EXPECT_EQ(r.sortida, "0 1\n0\n8\n17\n");
    r = Eina({"llegeix", f, "7", "2", "255", "--fila", "1"});
    EXPECT_EQ(DeDobles(r.sortida), std::vector<double>(valors.begin() + 7, valors.end()));
    ASSERT_EQ(Eina({"escriu", f, "7", "2", "255", "--literal", "0", "--index"}, Dobles(valors)).codi, 0);
    r = Eina({"desplacaments", f, "7", "2", "255"});
    EXPECT_EQ(r.sortida, "1 0\n0\n8\n-\n");
    // A row past the last: message 19 after the file it names, exit 1, no row on stdout.
    r = Eina({"files", f, "7", "2", "255", "2"});
    EXPECT_EQ(r.codi, 1);
    EXPECT_EQ(r.errors, f + ": " + ERROR_LECTURA + "\n");
    EXPECT_EQ(r.sortida, "");
    // stdin that is not the rows asked for.
    EXPECT_EQ(Eina({"escriu", f, "7", "3", "255"}, Dobles(valors)).codi, 1);
}

TEST_F(ProvaDudode, ToolAnswersOfEveryCommand)
{
    const std::string font = (Arrel() / "f.raw").string(), desti = (Arrel() / "d.img").string();
    // Read as rows of six, row 0 has its first nonzero cell in column 2 and its last in column 4,
    // hence "2 4", and the row of zeros gives "6 0". With one header byte and one byte before each
    // row of four, row 0 becomes 7 255 3 0, hence "0 2".
    EscriuFitxer("f.raw", Bytes({0, 0, 7, 255, 3, 0, 0, 0, 0, 0, 0, 0}));
    // codi is the exit code of the process, apart from the status some commands print first:
    // rounding 256 for type 1 prints status 1 and still exits with 0.
    struct Cas {
        std::vector<std::string> arguments;
        std::string entrada;
        int codi;
        std::string sortida;
    };
    // The minmax input unpacks to 255 255 9 1 4 255, so its range is 1 to 255, or 1 to 9 once 255
    // counts as no data. In the ajusta-cella cases with cells of 10, the bounds 3 and 27 become 0
    // and 30, three cells, or 10 and 20, one cell, depending on the mode.
    for (const Cas& c : std::vector<Cas>{
             {{"recodifica", font, desti, "6", "2", "1", "255", "--index"}, "", 0, "0 3 254\n2 4\n6 0\n"},
             {{"recodifica", font, desti, "4", "2", "1", "1", "--capcalera", "1", "--abans", "1", "--despres", "0"},
              "", 0, "0 3 254\n0 2\n4 0\n"},
             {{"minmax", "255", "6"}, Bytes({2, 255, 0, 3, 9, 1, 4, 1, 255}), 0, "0 1 255\n"},
             {{"minmax", "255", "6", "--nodata", "255"}, Bytes({2, 255, 0, 3, 9, 1, 4, 1, 255}), 0, "0 1 9\n"},
             {{"minmax", "248", "1"}, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0}), 1, "1 1.0000000000000001e+300 -1.0000000000000001e+300\n"},
             {{"a-intern", "1", "--nodata", "255", "12", "255", "7"}, "", 0, "12 -inf 7\nNODATA 1 255\n"},
             {{"a-fitxer", "2", "1", "-inf", "nan"}, "", 0, "1 -32768 -32768\nNODATA 1 -32768\n"},
             {{"a-fitxer", "2", "--nodata", "-1", "inf"}, "", 0, "-1\nNODATA 1 -1\n"},
             {{"a-fitxer", "11", "-inf"}, "", 1, "-inf\nNODATA 0 0\n"},
             {{"ajusta", "rang", "1", "254.5"}, "", 0, "0 255\n"},
             {{"ajusta", "sense-nodata", "254", "-4e4"}, "", 0, "0 -32767\n"},
             {{"ajusta", "arrodoneix", "1", "256"}, "", 0, "1 256\n"},
             {{"ajusta", "rang", "8", "3"}, "", 1, "1 3\n"},
             {{"rang-valid", "1", "--nodata", "0"}, "", 0, "0 1 255 0\n"},
             {{"rang-valid", "2", "--nodata", "32767"}, "", 0, "0 -32767 32767 -32768\n"},
             {{"rang-valid", "248"}, "", 1, "1 0 0 0\n"},
             {{"ajusta-cella", "3", "27", "10", "3", "x"}, "", 0, "0 0 30 3\n"},
             {{"ajusta-cella", "3", "27", "10", "2", "y"}, "", 0, "0 10 20 1\n"},
             {{"ajusta-cella", "3", "27", "0", "1", "x"}, "", 0, "1 3 27 -\n"},
         }) {
        const ResultatOrdre r = Eina(c.arguments, c.entrada);
        EXPECT_EQ(r.codi, c.codi) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(r.sortida, c.sortida) << c.arguments[0] << " " << c.arguments[1];
    }
    // Wrong usage exits with 2, distinct from the 1 of a command that ran and failed, and leaves
    // standard output empty.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {}, {"crea"}, {"escriu", "f", "1"}, {"llegeix", "f", "1", "1", "256"}, {"ajusta", "cap", "1", "1"},
             {"ajusta-cella", "1", "2", "1", "1", "z"}, {"minmax", "1", "1", "--nodata"},
             {"recodifica", "a", "b", "1", "1", "1", "1", "--abans"}}) {
        const ResultatOrdre r = Eina(a);
        EXPECT_EQ(r.codi, 2) << (a.empty() ? "" : a[0]);
        EXPECT_EQ(r.sortida, "");
    }
}

// Rows of binary doubles never go to a terminal: the tool refuses, saying
// where to send them, and writes nothing there.
TEST_F(ProvaDudode, ToolRefusesToWriteRowsToATerminal)
{
    const std::string f = (Arrel() / "t.img").string();
    // The file must be valid, so that the terminal is the only reason left for the tool to refuse.
    ASSERT_EQ(Eina({"escriu", f, "2", "1", "1"}, Dobles({1, 2})).codi, 0);
    int mestre = -1, esclau = -1;
    ASSERT_EQ(openpty(&mestre, &esclau, nullptr, nullptr, nullptr), 0);
    // An in-memory file takes standard error, so the message can be read after the child has ended
    // without a pipe to drain.
    const int errors = memfd_create("errors", 0);
    ASSERT_GE(errors, 0);
    const std::string eina = SistemaProva::DirectoriBinaris() + "/raster_img";
    for (const char* ordre : {"llegeix", "files"}) {
        SCOPED_TRACE(ordre);
        const bool files = std::strcmp(ordre, "files") == 0;
        // Empties the file so the first command's message cannot satisfy the check for the second.
        // The child shares the file offset, which truncation does not move back, so the second
        // message follows a gap of zero bytes; the search below works on the whole string by
        // length and passes over them.
        ASSERT_EQ(ftruncate(errors, 0), 0);
        const pid_t pid = fork();
        // The child leaves only through execl or _exit, so it never goes on to run the rest of the
        // tests. Code 127 marks a failed setup and cannot be mistaken for the expected 2.
        if (pid == 0) {
            if (dup2(esclau, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0)
                _exit(127);
            // For llegeix the conditional argument is itself the null that ends the list; for
            // files it is row 0 and the last nullptr ends it.
            execl(eina.c_str(), eina.c_str(), ordre, f.c_str(), "2", "1", "1", files ? "0" : nullptr, nullptr);
            _exit(127);
        }
        int estat = 0;
        ASSERT_EQ(waitpid(pid, &estat, 0), pid);
        ASSERT_TRUE(WIFEXITED(estat));
        EXPECT_EQ(WEXITSTATUS(estat), 2);
        std::string text(4096, '\0');
        text.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(errors, text.data(), text.size(), 0))));
        EXPECT_NE(text.find("send standard output to a file or a pipe"), std::string::npos) << text;
    }
    close(esclau);
    // Without this the read could wait for ever when there is nothing to read, which is the
    // expected outcome; an end of file or an error both pass, and a single byte fails.
    fcntl(mestre, F_SETFL, O_NONBLOCK);
    char c;
    EXPECT_LE(read(mestre, &c, 1), 0) << "nothing reached the terminal";
    close(mestre);
    close(errors);
}
