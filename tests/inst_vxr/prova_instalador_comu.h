// Fixture of the installer's tests: a temporary system with drive C:, the
// catalogues open in this process (for the texts a run must show), packages
// made with the package writer, and runs of the real program with a script,
// unattended or at a terminal.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comu/eines_prova.h"
#include "comu/sistema_prova.h"
#include "general/stb.h"
#include "general/text.h"
#include "inst_vxr/inst_vx5.h"
#include "paquet_escriptor.h"
#include "plataforma/noms.h"
#include "plataforma/sistema.h"

extern char** environ;

namespace fs = std::filesystem;

// An entry of a test package: its stored path, bytes and stamp.
struct EntradaProva {
    std::string cami;
    std::string dades;
    int32_t data = 20010203;  // yyyymmdd
    uint8_t hora = 4, minut = 5, segon2 = 3;
    uint8_t arrel = 0;  // a map or layer whose references the installer re-points
};

// What a run of the program left.
struct ResultatExecucio {
    int codi = -1;
    std::string sortida;
    std::string errors;
    std::string transcripcio;
    // "dialeg TEMPLATE" and "quadre FIRST-LINE" for each one shown, in order.
    std::vector<std::string> resum;
};

// Skips a test of the built program when it was not built (a failure under
// CI=true, which builds it), in a test of the fixture below.
#define REQUEREIX_PROGRAMA() \
    REQUEREIX(fs::exists(Programa()), "the program " + Programa() + " was not built")

class ProvaInstalador : public ProvaUnitatC {
protected:
    void SetUp() override
    {
        SistemaProva::SetUp();
        DonaArrelSistema();  // sistema.ini and the special folders, as a run makes them
        fs::create_directories(Arrel() / "drive_c");
        prova_ = Arrel().parent_path() / (Arrel().filename().string() + "_prova");
        fs::create_directories(prova_);
        ASSERT_EQ(IniciaStb(NomLinuxAPrograma(DirectoriBinaris() + "/inst_vx5.exe"),
                            MANTENIR_MISSATGES_EN_MEMORIA | AMB_STB_METADADES),
                  0);
    }

    void TearDown() override
    {
        if (!temporal_propi_.empty())
            unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(prova_, ec);
        SistemaProva::TearDown();
    }

    // The runs' temporary folder (TMPDIR) made below the test's own, so that
    // what a run leaves there can be looked at; TearDown unsets it.
    const fs::path& PosaTemporalPropi()
    {
        temporal_propi_ = prova_ / "tmp";
        fs::create_directories(temporal_propi_);
        setenv("TMPDIR", temporal_propi_.c_str(), 1);
        return temporal_propi_;
    }
    const fs::path& TemporalPropi() const { return temporal_propi_; }

    // A package the unattended run installs: the stamp, the entries given and
    // a parameter file for each language holding `parametres`.
    void EscriuPaquetAmbParametres(std::vector<EntradaProva> entrades, const std::string& parametres,
                                   const std::string& nom = "font\\aplic.vxz") const
    {
        entrades.insert(entrades.begin(), MarcaInstalador());
        for (const char* ext : {"pca", "pes", "pus"})
            entrades.push_back({std::string("Orvalis.") + ext, parametres});
        EscriuPaquet(nom, entrades);
    }

    // An entry as the package writer takes it (raw deflate, placement 1).
    static EntradaEscriptura Escriptura(const EntradaProva& e)
    {
        EntradaEscriptura w;
        w.cami = e.cami;
        w.dades = e.dades;
        w.data = e.data;
        w.hora = e.hora;
        w.minut = e.minut;
        w.segon2 = e.segon2;
        w.arrel = e.arrel;
        w.tipus = 1;
        return w;
    }

    // Writes a package under C: from its entries.
    void EscriuPaquet(const std::string& relatiu, const std::vector<EntradaProva>& entrades) const
    {
        PaquetEscriptura paquet;
        for (const EntradaProva& e : entrades)
            paquet.entrades.push_back(Escriptura(e));
        Escriu(relatiu, EscriuPaquetVXZ(paquet));
    }

    // The installer's stamp entry: a date the running program is not older than.
    static EntradaProva MarcaInstalador(int32_t data = 20000101) { return {"INST_VX3.000", "", data, 0, 0, 0}; }

    // The text of a message in a language, as the catalogue gives it.
    static std::string Text(uint16_t numero, int idioma) { return stb(0, numero, idioma); }

    static std::string Programa() { return DirectoriBinaris() + "/inst_vx5"; }

    // Runs the program (or a copy of it elsewhere) with the front end
    // ("guio:" + a script written from the text, or "defecte"), the arguments
    // and a transcript.
    ResultatExecucio Executa(const std::string& iu, const std::vector<std::string>& arguments,
                             const std::string& guio = "", const std::string& programa = Programa()) const
    {
        ResultatExecucio r;
        const fs::path fitxer_guio = prova_ / "guio.txt";
        const fs::path transcripcio = prova_ / "transcripcio.txt";
        const fs::path sortida = prova_ / "sortida.txt";
        const fs::path errors = prova_ / "errors.txt";
        fs::remove(transcripcio);
        {
            std::ofstream f(fitxer_guio, std::ios::binary);
            f << guio;
        }
        setenv("ORVALIS_IU", iu == "guio" ? ("guio:" + fitxer_guio.string()).c_str() : iu.c_str(), 1);
        setenv("ORVALIS_TRANSCRIPCIO", transcripcio.c_str(), 1);
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);

        const pid_t pid = ArrencaAmb(programa, arguments, sortida, errors);
        setenv("ORVALIS_IU", "defecte", 1);
        unsetenv("ORVALIS_TRANSCRIPCIO");
        unsetenv("ORVALIS_DIALEGS");
        if (pid < 0) {
            ADD_FAILURE() << "cannot start " << Programa();
            return r;
        }
        return Espera(pid, sortida, errors, transcripcio);
    }

    // The installer's entry started unattended in a child of this process,
    // with the hooks posa_ganxos sets there: the program as shipped, a few
    // hook pointers apart. Its standard output and error to the files named
    // (one file when they are the same), its transcript to the one named; -1
    // when no child could be made.
    static pid_t ArrencaFillAmbGanxos(const std::vector<std::string>& arguments,
                                      const std::function<void()>& posa_ganxos, const fs::path& sortida,
                                      const fs::path& errors, const fs::path& transcripcio)
    {
        std::fflush(nullptr);
        const pid_t fill = fork();
        if (fill != 0)
            return fill;
        const int entrada = open("/dev/null", O_RDONLY);
        const int sortida_fd = open(sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errors_fd =
            errors == sortida ? sortida_fd : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (entrada < 0 || sortida_fd < 0 || errors_fd < 0 || dup2(entrada, 0) < 0 || dup2(sortida_fd, 1) < 0 ||
            dup2(errors_fd, 2) < 0)
            _exit(120);
        setenv("ORVALIS_IU", "defecte", 1);
        setenv("ORVALIS_TRANSCRIPCIO", transcripcio.c_str(), 1);
        setenv("ORVALIS_DIALEGS", VX_FONTS_DIR "/recursos/dialegs", 1);
        // A fresh process's state, and a private folder of its own.
        ReiniciaEstatProces();
        EsborraDirectoriTemporalPrivat();
        posa_ganxos();
        std::vector<std::string> args{"inst_vx5"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int codi = ExecutaInstalador(static_cast<int>(args.size()), argv.data());
        std::fflush(nullptr);
        // As the program ends: what it registered at exit runs.
        std::exit(codi);
    }

    // The same run to its end: its outputs, transcript and exit code as
    // Executa gives them.
    ResultatExecucio ExecutaAmbGanxos(const std::vector<std::string>& arguments,
                                      const std::function<void()>& posa_ganxos) const
    {
        ResultatExecucio r;
        const fs::path transcripcio = prova_ / "transcripcio.txt";
        const fs::path sortida = prova_ / "sortida.txt";
        const fs::path errors = prova_ / "errors.txt";
        fs::remove(transcripcio);
        const pid_t fill = ArrencaFillAmbGanxos(arguments, posa_ganxos, sortida, errors, transcripcio);
        if (fill < 0) {
            ADD_FAILURE() << "no fork";
            return r;
        }
        return Espera(fill, sortida, errors, transcripcio);
    }

    // Starts a program with its input from /dev/null and its output and
    // errors into the files given (created, or /dev/null); -1 when it cannot.
    static pid_t ArrencaAmb(const std::string& programa, const std::vector<std::string>& arguments,
                            const fs::path& sortida, const fs::path& errors)
    {
        std::vector<std::string> args{programa};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t accions;
        posix_spawn_file_actions_init(&accions);
        posix_spawn_file_actions_addopen(&accions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&accions, 1, sortida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&accions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int error = posix_spawn(&pid, argv[0], &accions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&accions);
        return error == 0 ? pid : -1;
    }

    // A child's end (killed past two minutes): its exit code, or -1 when a
    // signal ended it.
    static int EsperaFiLimitat(pid_t pid)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int estat = 0;
        while (waitpid(pid, &estat, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(pid, SIGKILL);
                waitpid(pid, &estat, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(estat) ? WEXITSTATUS(estat) : -1;
    }

    // The run's end (killed past two minutes) and what it left in its files.
    ResultatExecucio Espera(pid_t pid, const fs::path& sortida, const fs::path& errors,
                            const fs::path& transcripcio) const
    {
        ResultatExecucio r;
        r.codi = EsperaFiLimitat(pid);
        r.sortida = LlegeixFitxer(sortida);
        r.errors = LlegeixFitxer(errors);
        r.transcripcio = LlegeixFitxer(transcripcio);
        r.resum = Resumeix(r.transcripcio);
        return r;
    }

    // "dialeg TEMPLATE" and "quadre FIRST-LINE" (UTF-8) of a transcript.
    static std::vector<std::string> Resumeix(const std::string& transcripcio)
    {
        std::vector<std::string> resum;
        std::istringstream s(transcripcio);
        std::string linia, tipus;
        bool primera_linia_text = false;
        while (std::getline(s, linia)) {
            if (linia.rfind("== ", 0) == 0) {
                tipus = linia.substr(3);
                primera_linia_text = tipus == "quadre";
            } else if (tipus == "dialeg" && linia.rfind("plantilla: ", 0) == 0) {
                resum.push_back("dialeg " + linia.substr(11));
            } else if (primera_linia_text && linia.rfind("text: ", 0) == 0) {
                resum.push_back("quadre " + linia.substr(6));
                primera_linia_text = false;
            }
        }
        return resum;
    }
    // The first line of a text (1252) as a summary shows it.
    static std::string PrimeraLinia(const std::string& text) { return Cp1252AUtf8(text.substr(0, text.find('\n'))); }
    // The text of a message with its one file name, in UTF-8 as a transcript holds it.
    static std::string TextAmbFitxer(uint16_t missatge, const std::string& fitxer)
    {
        std::string text = Text(missatge, IDIOMA_CATALA);
        const size_t s = text.find("%s");
        if (s != std::string::npos)
            text.replace(s, 2, fitxer);
        return Cp1252AUtf8(text);
    }

    // Every file and folder under the root but this fixture's own: path, kind,
    // size, modification time and bytes.
    std::map<std::string, std::string> Instantania() const
    {
        std::map<std::string, std::string> r;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(Arrel())) {
            struct stat st {};
            lstat(e.path().c_str(), &st);
            std::string valor = e.is_directory() ? "folder" : std::to_string(st.st_size) + " " +
                                                                   std::to_string(st.st_mtime) + " " +
                                                                   LlegeixFitxer(e.path());
            r[fs::relative(e.path(), Arrel()).string()] = valor;
        }
        return r;
    }

    // Where the test keeps its script, transcript and outputs (outside the root).
    const fs::path& DirectoriProva() const { return prova_; }

private:
    fs::path prova_;
    fs::path temporal_propi_;
};
