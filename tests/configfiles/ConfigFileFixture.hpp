#pragma once

#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/PeerBlockRenderer.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zendrova::test {

// A home directory with a mesh directory, and a ConfigFile bound to the instance "work".
class ConfigFileFixture : public testing::Test {
protected:
    static PeerSettings settingsFor(const std::string& instance, std::vector<std::string> endpoints = {"rv.example"}) {
        PeerSettings settings(instance);
        settings.rendezvousEndpoints = std::move(endpoints);
        return settings;
    }

    void seed(std::string_view text) const {
        std::filesystem::create_directories(configPath.parent_path());
        writeFile(configPath, text);
    }
    std::string contents() const { return readFile(configPath); }
    static mode_t modeOf(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // A member list beside the instance makes a block without mesh_id safe to rewrite.
    void giveMemberList(const std::string& instance) const {
        const auto dir = configPath.parent_path() / "peer" / instance;
        std::filesystem::create_directories(dir);
        writeFile(dir / "members.bin", "m");
    }

    const TemporaryDirectory home;
    const std::filesystem::path configPath = home.path() / ".zendrova" / "config.toml";
    const ConfigFile file{configPath, "work"};
};

}  // namespace zendrova::test
