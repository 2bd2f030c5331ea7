// The message boxes of the library, told on standard error by the
// command-line tools: boxes go to a transcript file whose texts are written
// out on request.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Boxes of the library go to a transcript file, whose texts are then told
// on standard error.
class MissatgesAErrors {
public:
    MissatgesAErrors()
    {
        char plantilla[] = "/tmp/vx_eina.XXXXXX";
        int fd = mkstemp(plantilla);
        if (fd >= 0) {
            close(fd);
            cami_ = plantilla;
            setenv("ORVALIS_TRANSCRIPCIO", cami_.c_str(), 1);
        }
        setenv("ORVALIS_IU", "defecte", 1);
    }
    ~MissatgesAErrors()
    {
        if (!cami_.empty())
            std::remove(cami_.c_str());
    }
    // The texts of the boxes shown so far, one line each.
    void Escriu() const
    {
        std::ifstream f(cami_);
        std::string linia;
        bool primera = true;
        while (std::getline(f, linia)) {
            if (linia.rfind("== ", 0) == 0) {
                primera = true;
            } else if (linia.rfind("text: ", 0) == 0) {
                std::fprintf(stderr, "%s%s", primera ? "" : "\n", linia.c_str() + 6);
                primera = false;
            } else if (linia.rfind("botons: ", 0) == 0 && !primera) {
                std::fputc('\n', stderr);
                primera = true;
            }
        }
    }

private:
    std::string cami_;
};

}  // namespace
