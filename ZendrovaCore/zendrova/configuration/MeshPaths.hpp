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
    /// The name is empty.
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
        std::string character;  ///< the character, as UTF-8
        /// Field-wise equality.
        bool operator==(const InvalidCharacter&) const = default;
    };

    /// Why the name is refused.
    std::variant<Empty, Reserved, InvalidCharacter> value;

    /// An empty name.
    static InstanceNameError empty() { return {Empty{}}; }
    /// "." or "..".
    static InstanceNameError reserved() { return {Reserved{}}; }
    /// A name holding `character`, which is not allowed.
    static InstanceNameError invalidCharacter(std::string character) {
        return {InvalidCharacter{std::move(character)}};
    }

    /// Field-wise equality.
    bool operator==(const InstanceNameError&) const = default;
};

/// Where the mesh daemon and this library keep a user's files, all under "~/.zendrova".
struct MeshPaths {
    /// The user's home directory.
    std::filesystem::path home;

    /// The name of the first instance, and of a [[peer]] block without a name.
    static constexpr std::string_view defaultInstance = "default";
    /// The advisory lock of a configuration file is the file beside it with this suffix.
    static constexpr std::string_view lockSuffix = ".lock";

    /// "~/.zendrova".
    std::filesystem::path meshDir() const;
    /// "~/.zendrova/config.toml", the mesh configuration file.
    std::filesystem::path configFile() const;
    /// The directory of instance directories (singular "peer"; jailRoot is the plural).
    std::filesystem::path peerRoot() const;
    /// "~/.zendrova/coop".
    std::filesystem::path coopRoot() const;
    /// "~/.zendrova/peers".
    std::filesystem::path jailRoot() const;

    /// Per-instance locations; the name is taken as given, not validated.
    std::filesystem::path peerDir(std::string_view instance) const;
    /// The instance's identity key, "peer/<instance>/identity.key".
    std::filesystem::path identityFile(std::string_view instance) const;
    /// The instance's state database, "peer/<instance>/state.db".
    std::filesystem::path stateDB(std::string_view instance) const;
    /// The lock a running daemon of the instance holds, "peer/<instance>/instance.lock".
    std::filesystem::path instanceLock(std::string_view instance) const;
    /// The daemon's control socket, "peer/<instance>/control.sock".
    std::filesystem::path controlSocket(std::string_view instance) const;

    // The name rules segment text into user-perceived characters, so they live in the library's
    // upper layer (InstanceNames.cpp); the paths above are all the helper needs.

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
