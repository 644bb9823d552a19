#include "configuration/DesktopHostSettings.hpp"

#include "configuration/ConfigFile.hpp"
#include "configuration/TOML.hpp"
#include "configuration/TOMLSectionScanner.hpp"

#include <algorithm>
#include <optional>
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

std::optional<TOMLEntry> virtualDisplayEntry(std::string_view sectionText) {
    for (auto& entry : TOML::entries(sectionText)) {
        if (unquotedKey(entry.key) == DesktopHostSettings::virtualDisplayKey) {
            return std::move(entry);
        }
    }
    return std::nullopt;
}

// Split at every "\n"; carriage returns stay on their lines.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const auto end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        if (end == text.size()) {
            return lines;
        }
        start = end + 1;
    }
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// True when the entry's raw lines stand at `first`, each line compared without its carriage
// return. An entry whose value spans lines (an array) is matched as the whole run, so that
// replacing it cannot leave a second `virtual_display` key behind.
bool rawStandsAt(const std::vector<std::string>& lines, const std::vector<std::string>& raw, std::size_t first) {
    return !raw.empty() && first + raw.size() <= lines.size() &&
           std::equal(raw.begin(), raw.end(), lines.begin() + static_cast<std::ptrdiff_t>(first),
                      [](const std::string& r, const std::string& line) { return withoutCarriageReturn(line) == r; });
}

// The lines with the run at `first` replaced by the new line, which keeps the carriage return of
// the run's last line.
std::vector<std::string> replacingRun(std::vector<std::string> lines, std::size_t first, std::size_t count,
                                      const std::string& newLine) {
    const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = begin + static_cast<std::ptrdiff_t>(count);
    const bool carriageReturn = !(end - 1)->empty() && (end - 1)->back() == '\r';
    *begin = carriageReturn ? newLine + '\r' : newLine;
    lines.erase(begin + 1, end);
    return lines;
}

std::string rewrittenSection(std::string_view sectionText, const std::string& newLine) {
    auto lines = splitLines(sectionText);
    if (const auto entry = virtualDisplayEntry(sectionText)) {
        const auto raw = splitLines(entry->raw);
        for (std::size_t first = 0; first < lines.size(); ++first) {
            if (!rawStandsAt(lines, raw, first)) {
                continue;
            }
            // The same text may also stand inside an earlier multi-line string; the right place is
            // the one after whose replacement the entry reads as the new line.
            auto candidate = joinLines(replacingRun(lines, first, raw.size(), newLine));
            if (const auto replaced = virtualDisplayEntry(candidate); replaced && replaced->raw == newLine) {
                return candidate;
            }
        }
    }
    lines.insert(lines.begin() + 1, newLine);
    if (lines.size() == 2) {
        lines.emplace_back();  // so the section still ends with its line break
    }
    return joinLines(lines);
}

}  // namespace

DesktopHostSettings DesktopHostSettings::fromConfigText(std::string_view configText) {
    for (const auto& section : TOMLSectionScanner::scan(configText)) {
        if (isDesktopSection(section)) {
            const auto entry = virtualDisplayEntry(section.text);
            return {.virtualDisplay = entry && TOML::boolean(entry->value)};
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

DesktopHostSettings ConfigFile::readDesktopHost(const std::filesystem::path& url) {
    return DesktopHostSettings::fromConfigText(ConfigFile{url}.read());
}

void ConfigFile::writeDesktopHost(const DesktopHostSettings& settings, const std::filesystem::path& url) {
    const ConfigFile file{url};
    file.createDirectory();
    file.withConfigLock([&] {
        const auto text = file.read();
        if (DesktopHostSettings::fromConfigText(text) == settings) {
            return;  // already stored: leave the file, its time stamps and its mode alone
        }
        file.replaceContents(settings.splice(text));
    });
}

}  // namespace zendrova
