// Reading the numbers of a tool's command line: a text that is not wholly a
// number, or lies outside its range, is a usage error (exit 2).
#pragma once
#include <cerrno>
#include <cstdlib>
#include <string>

namespace eina {

struct ErrorUs {
    std::string text;
};

inline double Real(const std::string& s)
{
    char* fi = nullptr;
    const double v = std::strtod(s.c_str(), &fi);
    if (s.empty() || *fi != '\0')
        throw ErrorUs{"not a number: " + s};
    return v;
}

inline long long Enter(const std::string& s, long long minim, long long maxim)
{
    errno = 0;
    char* fi = nullptr;
    const long long v = std::strtoll(s.c_str(), &fi, 10);
    if (s.empty() || *fi != '\0' || errno == ERANGE || v < minim || v > maxim)
        throw ErrorUs{"not a valid integer: " + s};
    return v;
}

}  // namespace eina
