// Internal to the library: not installed.
#pragma once

#include "zendrova/configuration/ConfigFile.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text edits and the file replacement under ConfigFile's write transaction. The library's own
// writers (the desktop option) and the tests call them; applications go through ConfigFile.
namespace zendrova {

// A [[peer]] block and the legacy [[peer.web_service]] sections that belong to it.
struct LocatedConfigBlock {
    std::string block;
    std::vector<std::string> webServices;
    bool operator==(const LocatedConfigBlock&) const = default;
};

// The first block of the file's instance in `text`, with its legacy sections.
std::optional<LocatedConfigBlock> locateBlock(const ConfigFile& file, std::string_view text);
// True when the instance's block in `text` holds retired keys, legacy sections or no valid access
// levels, so that the next write renders it anew.
bool blockNeedsRewrite(const ConfigFile& file, std::string_view text);
// `existing` with the instance's block rendered from `settings`, every other section kept.
std::string splice(const ConfigFile& file, std::string_view existing, const PeerSettings& settings,
                   const std::string& password);
// `existing` without the instance's blocks and their legacy sections.
std::string removingOurBlock(const ConfigFile& file, std::string_view existing);

// Replaces the file (or the target of a symbolic link) atomically and durably, 0600.
void replaceContents(const ConfigFile& file, std::string_view text);
// replaceContents, after reading `newText` back as the next reader will: `meant` must hold for
// it and every instance `oldText` lists, apart from `edited`, must still be listed. Otherwise
// throws uneditableText and leaves the file untouched.
void replaceContentsChecked(const ConfigFile& file, std::string_view oldText, std::string_view newText,
                            const std::optional<std::string>& edited,
                            const std::function<bool(std::string_view)>& meant);
// The file at the end of the configuration file's symbolic links, each resolved against its
// own directory; nothing when the configuration file is not a link. Throws std::system_error
// when a link cannot be read.
std::optional<std::filesystem::path> resolvedTarget(const ConfigFile& file);

}  // namespace zendrova
