// zendrova-oldkernel: runs a program as if on an older kernel.
//
//   zendrova-oldkernel --profile 6.1|5.10|5.2 -- PROGRAM ARGS...
//
// The filter is inherited, so the program and everything it starts see the older kernel.

#include "profile/OldKernelProfile.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[1], "--profile") != 0 || std::strcmp(argv[3], "--") != 0) {
        std::string names;
        for (const auto name : zendrova::test::OldKernelProfile::names()) {
            names += (names.empty() ? "" : "|") + std::string(name);
        }
        std::fprintf(stderr, "usage: zendrova-oldkernel --profile %s -- PROGRAM ARGS...\n", names.c_str());
        return 2;
    }
    if (const auto error = zendrova::test::OldKernelProfile::apply(argv[2])) {
        std::fprintf(stderr, "zendrova-oldkernel: %s\n", error->c_str());
        return 2;
    }
    ::execvp(argv[4], argv + 4);
    std::fprintf(stderr, "zendrova-oldkernel: %s: %s\n", argv[4], std::strerror(errno));
    return 127;
}
