// The web client loads libcurl (and the libraries it brings) the first time
// it is used, not at the start of every program that links the platform.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include "plataforma/internet.h"

namespace {

bool LibcurlCarregada()
{
    std::ifstream mapes("/proc/self/maps");
    std::string linia;
    while (std::getline(mapes, linia))
        if (linia.find("/libcurl.so.4") != std::string::npos)
            return true;
    return false;
}

TEST(Internet, LibcurlEsCarregaQuanEsFaServirPrimerCop)
{
    EXPECT_FALSE(LibcurlCarregada());
    EXPECT_EQ(LlegeixTempsInternet("Sun, 06 Nov 1994 08:49:37 GMT"), std::optional<std::time_t>(784111777));
    EXPECT_TRUE(LibcurlCarregada());
    std::string error;
    EXPECT_EQ(IniciaInternetPlataforma(error), 0);
    EXPECT_EQ(error, "");
    FinalitzaInternetPlataforma();
}

}  // namespace
