#pragma once

// Where the mesh files of one user live, and the rules for peer instance names.
// Every path is derived from the home directory; nothing is created on disk here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zendrova {

/// Why a text is not a usable instance name.
struct InstanceNameError {
    struct Empty {
        /// Field-wise equality.
        bool operator==(const Empty&) const = default;
    };
    /// "." or "..".
    struct Reserved {
        /// Field-wise equality.
        bool operator==(const Reserved&) const = default;
    };
    /// The first user-perceived character that is not allowed (possibly several scalars).
    struct InvalidCharacter {
        std::string character;
        /// Field-wise equality.
        bool operator==(const InvalidCharacter&) const = default;
    };

    std::variant<Empty, Reserved, InvalidCharacter> value;

    static InstanceNameError empty() { return {Empty{}}; }
    static InstanceNameError reserved() { return {Reserved{}}; }
    static InstanceNameError invalidCharacter(std::string character) {
        return {InvalidCharacter{std::move(character)}};
    }

    /// Field-wise equality.
    bool operator==(const InstanceNameError&) const = default;
};

struct MeshPaths {
    /// The user's home directory.
    std::filesystem::path home;

    /// The name of the first instance, and of a [[peer]] block without a name.
    static constexpr std::string_view defaultInstance = "default";

    std::filesystem::path meshDir() const;
    std::filesystem::path configFile() const;
    /// The directory of instance directories (singular "peer"; jailRoot is the plural).
    std::filesystem::path peerRoot() const;
    std::filesystem::path coopRoot() const;
    std::filesystem::path jailRoot() const;

    /// Per-instance locations; the name is taken as given, not validated.
    std::filesystem::path peerDir(std::string_view instance) const;
    std::filesystem::path identityFile(std::string_view instance) const;
    std::filesystem::path stateDB(std::string_view instance) const;
    std::filesystem::path instanceLock(std::string_view instance) const;
    std::filesystem::path controlSocket(std::string_view instance) const;

    /// Nothing when the name is usable as it stands; otherwise why not. A name is made of
    /// ASCII letters, digits, ".", "_" and "-", and is neither "." nor "..".
    static std::optional<InstanceNameError> validateInstanceName(std::string_view name);

    /// A name for a new instance of the mesh called `meshName` that is not in `taken`:
    /// "default" for the first instance, else the mesh name made safe, numbered on clashes.
    static std::string freeInstanceName(std::string_view meshName, const std::vector<std::string>& taken);

    /// Field-wise equality.
    bool operator==(const MeshPaths&) const = default;
};

}  // namespace zendrova
