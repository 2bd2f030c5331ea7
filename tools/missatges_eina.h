// The boxes of the library, in a command-line tool, told on standard error:
// they go to a transcript file whose texts are written out on demand.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

class MissatgesAErrors {
public:
    MissatgesAErrors()
    {
        char plantilla[] = "/tmp/eina_vx.XXXXXX";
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
