#include "zendrova/configuration/DesktopHostSettings.hpp"

#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/ConfigFileEdits.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace zendrova {

namespace {

bool isDesktopSection(const TOMLSection& section) {
    return section.path && section.path->size() == 1 && section.path->front() == DesktopHostSettings::sectionName;
}

// The key with every double and single quote at either end removed.
std::string_view unquotedKey(std::string_view key) {
    const auto isQuote = [](char c) { return c == '"' || c == '\''; };
    while (!key.empty() && isQuote(key.front())) {
        key.remove_prefix(1);
    }
    while (!key.empty() && isQuote(key.back())) {
        key.remove_suffix(1);
    }
    return key;
}

std::optional<TOML::LocatedEntry> virtualDisplayEntry(std::string_view sectionText) {
    for (auto& located : TOML::locatedEntries(sectionText)) {
        if (unquotedKey(located.entry.key) == DesktopHostSettings::virtualDisplayKey) {
            return std::move(located);
        }
    }
    return std::nullopt;
}

// Split at every "\n"; carriage returns stay on their lines. Views into the text.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        if (end == text.size()) {
            return lines;
        }
        start = end + 1;
    }
}

std::string joinLines(const std::vector<std::string_view>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

// The entry's own lines (as the entry scan located them, so a look-alike line inside a
// multi-line string is never taken for it) are replaced by the new line, which keeps the
// carriage return of the run's last line. A value spread over lines goes whole, so no second
// `virtual_display` key is left behind. Without the entry, the line goes right after the header.
std::string rewrittenSection(std::string_view sectionText, const std::string& newLine) {
    auto lines = splitLines(sectionText);
    std::string replacement = newLine;
    if (const auto located = virtualDisplayEntry(sectionText);
        located && located->firstLine + located->lineCount <= lines.size()) {
        const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(located->firstLine);
        const auto end = begin + static_cast<std::ptrdiff_t>(located->lineCount);
        if (const auto last = *(end - 1); !last.empty() && last.back() == '\r') {
            replacement += '\r';
        }
        *begin = replacement;
        lines.erase(begin + 1, end);
        return joinLines(lines);
    }
    lines.insert(lines.begin() + 1, replacement);
    if (lines.size() == 2) {
        lines.emplace_back();  // so the section still ends with its line break
    }
    return joinLines(lines);
}

}  // namespace

DesktopHostSettings DesktopHostSettings::fromConfigText(std::string_view configText) {
    for (const auto& section : TOMLSectionScanner::scan(configText)) {
        if (isDesktopSection(section)) {
            const auto located = virtualDisplayEntry(section.text);
            return {.virtualDisplay = located && TOML::boolean(located->entry.value)};
        }
    }
    return {};
}

std::string DesktopHostSettings::splice(std::string_view into) const {
    std::string newLine(virtualDisplayKey);
    newLine += virtualDisplay ? " = true" : " = false";

    const auto sections = TOMLSectionScanner::scan(into);
    std::string out;
    out.reserve(into.size() + newLine.size() + sectionName.size() + 8);
    bool rewritten = false;
    for (const auto& section : sections) {
        if (!rewritten && isDesktopSection(section)) {
            out += rewrittenSection(section.text, newLine);
            rewritten = true;
        } else {
            out += section.text;
        }
    }
    if (rewritten) {
        return out;
    }
    if (!sections.empty()) {
        while (!out.ends_with("\n\n")) {
            out += '\n';
        }
    }
    out += '[';
    out += sectionName;
    out += "]\n";
    out += newLine;
    out += '\n';
    return out;
}

// --- Reading and storing the option in the configuration file ---------------------------------

DesktopHostSettings ConfigFile::readDesktopHost(const std::filesystem::path& configFile) {
    return DesktopHostSettings::fromConfigText(ConfigFile{configFile}.read());
}

void ConfigFile::writeDesktopHost(const DesktopHostSettings& settings, const std::filesystem::path& configFile) {
    const ConfigFile file{configFile};
    file.createDirectory();
    file.withConfigLock([&] {
        const auto text = file.read();
        if (DesktopHostSettings::fromConfigText(text) == settings) {
            return;  // already stored: leave the file, its time stamps and its mode alone
        }
        replaceContentsChecked(file, text, settings.splice(text), std::nullopt, [&](std::string_view written) {
            return DesktopHostSettings::fromConfigText(written) == settings;
        });
    });
}

}  // namespace zendrova
