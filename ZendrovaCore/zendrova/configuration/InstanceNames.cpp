/*
 * Judges peer instance names and derives an unused one from a mesh name. Both jobs rest on the
 * same per-character rule, and freeInstanceName passes its own result through validateInstanceName
 * before it looks for clashes. No state is kept and no directory is read: the names in use come in
 * as `taken`.
 */
#include "zendrova/configuration/MeshPaths.hpp"

#include "zendrova/common/UnicodeText.hpp"

#include <algorithm>

namespace zendrova {

namespace {

constexpr std::string_view fallbackInstanceName = "mesh";

constexpr bool isAllowedByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// One user-perceived character made of exactly one allowed ASCII scalar.
bool isAllowedCharacter(std::string_view character) {
    // The size test refuses a letter with a combining mark: "e" followed by U+0301 is one
    // character of three bytes, though its first byte alone would pass.
    return character.size() == 1 && isAllowedByte(character.front());
}

bool isTaken(const std::vector<std::string>& taken, std::string_view name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
}

}  // namespace

std::optional<InstanceNameError> MeshPaths::validateInstanceName(std::string_view name) {
    if (name.empty()) {
        return InstanceNameError::empty();
    }
    if (name == "." || name == "..") {
        return InstanceNameError::reserved();
    }
    // Plain ASCII names, the usual case, need no character segmentation.
    if (std::all_of(name.begin(), name.end(), isAllowedByte)) {
        return std::nullopt;
    }
    // Walked as it goes: the first character refused ends the walk, however long the name.
    std::optional<InstanceNameError> refused;
    unicode::forEachCharacter(name, [&](std::string_view character) {
        if (!isAllowedCharacter(character)) {
            refused = InstanceNameError::invalidCharacter(std::string(character));
            return false;
        }
        return true;
    });
    return refused;
}

std::string MeshPaths::freeInstanceName(std::string_view meshName, const std::vector<std::string>& taken) {
    if (taken.empty()) {
        return std::string(defaultInstance);
    }
    const auto lowered = unicode::lowerCased(meshName);
    std::string candidate;
    for (const auto character : unicode::characters(lowered)) {
        if (isAllowedCharacter(character)) {
            candidate += character;
        } else {
            // One dash stands for a whole character, not for each of its bytes, so a two-byte "é"
            // adds a single "-".
            candidate += '-';
        }
    }
    // Drops leading dashes: "-t-" becomes "t-". For a name of dashes alone the search gives npos,
    // which std::min turns into the full length, so the candidate ends up empty.
    candidate.erase(0, std::min(candidate.find_first_not_of('-'), candidate.size()));
    // A returned value means refusal. This catches a candidate that is empty, "." or ".." after
    // the replacements above.
    if (validateInstanceName(candidate)) {
        candidate = fallbackInstanceName;
    }
    if (!isTaken(taken, candidate)) {
        return candidate;
    }
    // Starts at 2 because the bare name counts as the first: with "home" and "home-2" taken, the
    // result is "home-3". The loop ends because `taken` is finite.
    for (unsigned long long suffix = 2;; ++suffix) {
        auto numbered = candidate + "-" + std::to_string(suffix);
        if (!isTaken(taken, numbered)) {
            return numbered;
        }
    }
}

}  // namespace zendrova
