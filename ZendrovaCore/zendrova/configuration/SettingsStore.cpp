/*
 * Loads and saves the small files of one instance directory, with no cache: each call goes to the
 * disk. Loads turn a missing, unreadable or malformed file into an empty result, while saves
 * create the directory, replace the whole file and let failures reach the caller as exceptions.
 * The fingerprint stands apart from the files and hashes the block the settings render to.
 */
#include "zendrova/configuration/SettingsStore.hpp"

#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/configuration/PeerBlockRenderer.hpp"
#include "zendrova/platform/Directories.hpp"
#include "zendrova/platform/DurableFile.hpp"
#include "zendrova/platform/PathNames.hpp"
#include "zendrova/platform/RegularFile.hpp"
#include "zendrova/platform/SystemError.hpp"
#include "zendrova/platform/UserDatabase.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zendrova {

namespace {

// Owner-only access, for the files and for the directory that holds them.
constexpr mode_t privateFileMode = 0600;
constexpr mode_t privateDirectoryMode = 0700;

// Far beyond anything the application writes here; a larger file is not one of ours.
constexpr std::size_t storedFileLimit = 1 << 20;

// Nothing when the file is missing, unreadable, too large or not a regular file (a FIFO there
// must not block the caller).
std::optional<std::string> readText(const std::filesystem::path& path) {
    return readRegularFile(path, storedFileLimit);
}

// An empty HOME counts as unset. Next comes the home of the effective user's account, and "/"
// last, so the fallback is still an absolute path.
std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const auto account = UserDatabase::user(::geteuid()); account && *account && !(*account)->home.empty()) {
        return (*account)->home;
    }
    return "/";
}

// $XDG_DATA_HOME when it is an absolute path (relative values are to be ignored), else
// ~/.local/share.
std::filesystem::path userDataDirectory() {
    // Testing the first character also rejects an empty value.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
        return data;
    }
    return homeDirectory() / ".local" / "share";
}

}  // namespace

// Only builds the path; the directory appears with the first save. Instance "work" under bundle ID
// "app" gives ~/.local/share/app/meshes/work when XDG_DATA_HOME is unset.
SettingsStore SettingsStore::applicationSupport(std::string_view instance, std::string_view bundleID) {
    return SettingsStore{userDataDirectory() / bundleID / meshesDirectory / instance};
}

void SettingsStore::ensureDirectory() const { createDirectories(dir, privateDirectoryMode); }

std::optional<PeerSettings> SettingsStore::loadSettings() const {
    const auto text = readText(dir / settingsFile);
    if (!text) {
        return std::nullopt;
    }
    // Both the parser and the conversion to fields may throw; either way a damaged file looks to
    // the caller like a missing one.
    try {
        return json::read<PeerSettings>(json::parse(*text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// PeerSettings has no password field, so the password does not reach this file.
void SettingsStore::saveSettings(const PeerSettings& settings) const {
    ensureDirectory();
    replaceFileDurably(dir / settingsFile, json::compact(toJSON(settings)), privateFileMode);
}

// An empty result does not tell a stored empty order from a missing or damaged file.
std::vector<std::string> SettingsStore::loadPeerOrder() const {
    const auto text = readText(dir / peerOrderFile);
    if (!text) {
        return {};
    }
    try {
        return json::readArray<std::string>(json::parse(*text));
    } catch (const std::exception&) {
        return {};
    }
}

void SettingsStore::savePeerOrder(const std::vector<std::string>& order) const {
    ensureDirectory();
    replaceFileDurably(dir / peerOrderFile, json::compact(json::Value(order)), privateFileMode);
}

std::optional<std::string> SettingsStore::loadSnapshot() const {
    auto text = readText(dir / snapshotFile);
    // The snapshot is plain text with no JSON parser behind it, so its encoding is checked here.
    if (!text || !utf8::isValid(*text)) {
        return std::nullopt;
    }
    return text;
}

void SettingsStore::saveSnapshot(std::string_view text) const {
    ensureDirectory();
    replaceFileDurably(dir / snapshotFile, text, privateFileMode);
}

void SettingsStore::clearSnapshot() const {
    if (holdsNulByte(dir)) {
        return;  // it would remove the shorter name's file
    }
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove(dir / snapshotFile, ignored);
}

bool SettingsStore::isStoppedByUser() const {
    if (holdsNulByte(dir)) {
        return false;
    }
    // When the check itself fails, exists returns false and the instance counts as not stopped.
    std::error_code error;
    return std::filesystem::exists(dir / stoppedByUserFile, error);
}

void SettingsStore::setStoppedByUser(bool flag) const {
    const auto marker = dir / stoppedByUserFile;
    if (flag) {
        ensureDirectory();
        // Only the marker's presence matters, so it is written empty.
        replaceFileDurably(marker, {}, privateFileMode);
        return;
    }
    // Must come before the removal: the system would read the path only up to the NUL byte and
    // remove another file.
    refuseNulByte(marker, "remove " + marker.string());
    std::filesystem::remove(marker);  // absent is fine; a failing removal throws
}

// Hashes the rendered text instead of the fields, so settings that render alike share a
// fingerprint.
std::string SettingsStore::fingerprint(const PeerSettings& settings, std::string_view password) {
    const auto block = PeerBlockRenderer::render(settings, password, {});
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(block.data(), block.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminator. %02x keeps the leading zero, so byte 10 gives "0a" and
        // the 32 digest bytes always give 64 digits.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace zendrova
