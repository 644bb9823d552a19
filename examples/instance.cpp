// Creates, lists, reads, edits and removes a peer instance in the configuration of $HOME.
// Usage: zendrova-example-instance create|show|rename NAME|remove
#include <zendrova/configuration/ConfigFile.hpp>
#include <zendrova/configuration/ConfigFileError.hpp>
#include <zendrova/configuration/MeshPaths.hpp>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace zendrova;
    const std::string command = argc > 1 ? argv[1] : "show";
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        std::cerr << "HOME is not set\n";
        return 2;
    }
    const MeshPaths paths{home};
    const ConfigFile file{paths.configFile(), "work"};
    try {
        if (command == "create") {
            PeerSettings settings("work");
            settings.displayName = "Work";
            settings.overlayCIDR = "10.7.0.0/24";
            file.write(settings, std::string("secret"), std::vector<std::string>{"rv.example.com:6800"},
                       ConfigMembershipIntent::create);
        } else if (command == "rename" && argc > 2) {
            // An instance created without a mesh id can be edited once its daemon has run and
            // written the member list; before that this fails with noMemberList.
            auto block = file.readBlock(PeerSettings("work"));
            if (!block) {
                std::cerr << "no instance 'work'\n";
                return 1;
            }
            block->settings.displayName = argv[2];
            file.write(block->settings, std::nullopt, std::nullopt, ConfigMembershipIntent::existing);
        } else if (command == "remove") {
            // Drops the block and the instance's state; waits up to 5 s for a running daemon.
            file.writeRemoving(5.0);
        } else if (command != "show") {
            std::cerr << "usage: zendrova-example-instance create|show|rename NAME|remove\n";
            return 2;
        }
        for (const auto& instance : ConfigFile::peerInstancesAt(paths.configFile())) {
            std::cout << "instance: " << instance << '\n';
        }
        if (const auto block = file.readBlock(PeerSettings("work"))) {
            std::cout << "work: " << block->settings.displayName << ", " << block->settings.overlayCIDR << '\n';
        }
    } catch (const ConfigFileError& error) {
        std::cerr << "error: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
