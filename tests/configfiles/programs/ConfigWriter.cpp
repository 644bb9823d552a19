// Stands in for the other programs that share a configuration file (the command-line tool, a
// mesh daemon), so tests can run them as separate processes:
//
//   zendrova-config-writer write CONFIG INSTANCE COUNT   rewrite INSTANCE's block COUNT times; the
//                                                        last write has display name INSTANCE-COUNT
//   zendrova-config-writer churn CONFIG INSTANCE         alternate the display name between "A" and
//                                                        "B" until killed; prints "ready" first
//   zendrova-config-writer hold CONFIG INSTANCE          hold the instance lock like a running
//                                                        daemon; prints "locked", releases at EOF
//
// Exit status 0 on success, 1 with the error on standard error otherwise.

#include "zendrova/configuration/ConfigFile.hpp"

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using zendrova::ConfigFile;
using zendrova::PeerSettings;

PeerSettings settingsNamed(const std::string& instance, const std::string& displayName) {
    PeerSettings settings(instance);
    settings.displayName = displayName;
    settings.rendezvousEndpoints = {"rv.example"};
    return settings;
}

void announce(const char* word) {
    std::cout << word << std::endl;
}

int run(const std::string& mode, const ConfigFile& file, const char* countText) {
    if (mode == "write" && countText) {
        const int count = std::stoi(countText);
        for (int i = 1; i <= count; ++i) {
            file.write(settingsNamed(file.instance, file.instance + "-" + std::to_string(i)), "pw");
        }
        return 0;
    }
    if (mode == "churn") {
        for (long i = 0;; ++i) {
            file.write(settingsNamed(file.instance, i % 2 == 0 ? "A" : "B"), "pw");
            if (i == 1) {
                announce("ready");
            }
        }
    }
    if (mode == "hold") {
        file.withInstanceLock(0, [] {
            announce("locked");
            char byte;
            while (::read(STDIN_FILENO, &byte, 1) > 0) {
            }
        });
        return 0;
    }
    std::cerr << "usage: zendrova-config-writer write|churn|hold CONFIG INSTANCE [COUNT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return run("", ConfigFile{}, nullptr);
    }
    try {
        return run(argv[1], ConfigFile{argv[2], argv[3]}, argc > 4 ? argv[4] : nullptr);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
