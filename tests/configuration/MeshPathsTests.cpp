/*
 * Fixes the on-disk layout under a home directory and the rules for instance names, which become
 * directory names in that layout. Validation reports why a name is refused, while the search for a
 * free name turns a mesh name into one that is usable and not yet taken.
 */
#include "zendrova/configuration/MeshPaths.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

TEST(MeshPaths, DerivesEveryLocationFromHome) {
    // The paths are compared as plain text under a made-up home, so nothing has to exist on disk.
    // Mind the near twins: instances live under peer, the jail root is peers.
    const MeshPaths paths{"/home/ada"};
    EXPECT_EQ(paths.meshDir(), "/home/ada/.zendrova");
    EXPECT_EQ(paths.configFile(), "/home/ada/.zendrova/config.toml");
    EXPECT_EQ(paths.peerRoot(), "/home/ada/.zendrova/peer");
    EXPECT_EQ(paths.coopRoot(), "/home/ada/.zendrova/coop");
    EXPECT_EQ(paths.jailRoot(), "/home/ada/.zendrova/peers");
    EXPECT_EQ(paths.peerDir("work"), "/home/ada/.zendrova/peer/work");
    EXPECT_EQ(paths.identityFile("work"), "/home/ada/.zendrova/peer/work/identity.key");
    EXPECT_EQ(paths.stateDB("work"), "/home/ada/.zendrova/peer/work/state.db");
    EXPECT_EQ(paths.instanceLock("work"), "/home/ada/.zendrova/peer/work/instance.lock");
    EXPECT_EQ(paths.controlSocket("work"), "/home/ada/.zendrova/peer/work/control.sock");
    EXPECT_EQ(MeshPaths::defaultInstance, "default");
}

TEST(MeshPaths, ValidatesInstanceNames) {
    struct Case {
        std::string name;
        std::optional<InstanceNameError> expected;
    };
    // Only the exact names . and .. are reserved; dots inside a longer name pass, as in -x..y.
    // Otherwise the first refused character is reported as a whole, so CR LF comes back as one
    // character and a stray byte as itself.
    const std::vector<Case> cases = {
        {"work-2_b.c", std::nullopt},
        {"-x..y", std::nullopt},
        {"", InstanceNameError::empty()},
        {".", InstanceNameError::reserved()},
        {"..", InstanceNameError::reserved()},
        {"my work", InstanceNameError::invalidCharacter(" ")},
        {"caf\u00e9", InstanceNameError::invalidCharacter("\u00e9")},
        // A letter with a combining accent is one character of two scalars: reported whole.
        {"cafe\u0301x", InstanceNameError::invalidCharacter("e\u0301")},
        {"a/b", InstanceNameError::invalidCharacter("/")},
        {"a\r\nb", InstanceNameError::invalidCharacter("\r\n")},
        {"a\xff", InstanceNameError::invalidCharacter("\xff")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeshPaths::validateInstanceName(c.name), c.expected) << c.name;
    }
}

TEST(MeshPaths, FindsFreeInstanceNames) {
    struct Case {
        std::string meshName;
        std::vector<std::string> taken;
        std::string expected;
    };
    // The name default is handed out first, whatever the mesh is called. After that the mesh name
    // is lower-cased, each refused character becomes a dash and leading dashes go, so "Team
    // Alpha!" gives team-alpha- with its last dash kept. If nothing is left, mesh is used.
    // Numbering of taken names starts at 2, and taken names are compared with regard to case.
    const std::vector<Case> cases = {
        {"Team Alpha!", {}, "default"},
        {"Team Alpha!", {"default"}, "team-alpha-"},
        {"Team Alpha!", {"default", "team-alpha-"}, "team-alpha--2"},
        {"Team Alpha!", {"default", "team-alpha-", "team-alpha--2"}, "team-alpha--3"},
        {"!!!", {"default"}, "mesh"},
        {"..", {"default"}, "mesh"},
        {"", {"default", "mesh"}, "mesh-2"},
        {"--Home", {"default"}, "home"},
        {"Home", {"default", "Home"}, "home"},
        {"Caf\u00e9 Bar", {"default"}, "caf--bar"},
        // The Kelvin sign lower-cases to an ASCII letter.
        {"\u212A9", {"default"}, "k9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeshPaths::freeInstanceName(c.meshName, c.taken), c.expected) << c.meshName;
    }
}

}  // namespace
}  // namespace zendrova
