// Arbitrary text through the value reader and the writer's quoting.
//
// - As a document: every entry comes from the next key line, its raw text is exactly the lines it
//   consumed, and no key line is skipped or read twice.
// - As a string value: the quoted form basicString writes is one line that reads back to the same
//   text as a value, as array elements (on one line and spread over lines) and, where the name
//   reader decodes every escape used, as a block name.
// - As the body of a multi-line basic string with quotes escaped as sparingly as the format
//   allows: the string reads back whole and hides no header from the section scanner, nor
//   invents one.

#include "FuzzProperty.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <algorithm>
#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

std::vector<std::string_view> readerLines(std::string_view text) {
    auto lines = fuzz::fields(text, '\n');
    for (auto& line : lines) {
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
    }
    return lines;
}

bool isKeyLine(std::string_view line) {
    const auto trimmed = text::trimBlanks(line);
    return !trimmed.empty() && trimmed.front() != '#' && trimmed.front() != '[' &&
           trimmed.find('=') != std::string_view::npos;
}

void checkCoverage(std::string_view document) {
    const auto lines = readerLines(document);
    std::size_t cursor = 0;
    for (const auto& entry : TOML::entries(document)) {
        while (cursor < lines.size() && !isKeyLine(lines[cursor])) {
            ++cursor;
        }
        check(cursor < lines.size());
        const auto trimmed = text::trimBlanks(lines[cursor]);
        check(entry.key == text::trimBlanks(trimmed.substr(0, trimmed.find('='))));
        const auto raw = fuzz::fields(entry.raw, '\n');
        check(cursor + raw.size() <= lines.size());
        check(std::equal(raw.begin(), raw.end(),
                         lines.begin() + static_cast<std::ptrdiff_t>(cursor)));
        cursor += raw.size();
    }
    check(std::none_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(cursor, lines.size())),
                       lines.end(), isKeyLine));
}

// True when every escape basicString writes for the text is one the block-name reader decodes.
bool nameReaderDecodesAll(std::string_view text) {
    return std::ranges::none_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 32 && c != '\t' && c != '\n') || byte == 127;
    });
}

void checkQuoting(std::string_view text) {
    const auto quoted = TOML::basicString(text);
    check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    check(quoted.find_first_of("\n\r") == std::string::npos);

    const auto line = "key = " + quoted + " # comment";
    const auto entries = TOML::entries(line);
    check(entries.size() == 1 && entries[0].key == "key" && entries[0].value == text &&
          entries[0].raw == line);

    const auto array = "[" + quoted + ", '[x]', " + quoted + "]";
    check(TOML::stringArray(array) ==
          std::vector<std::string>{std::string(text), "[x]", std::string(text)});

    const auto spread = "ports = [\n  " + quoted + ", # first ]\n  " + quoted + "\n]\nafter = 1";
    const auto spreadEntries = TOML::entries(spread);
    check(spreadEntries.size() == 2 && spreadEntries[1].key == "after");
    check(TOML::stringArray(spreadEntries[0].value) ==
          std::vector<std::string>{std::string(text), std::string(text)});

    if (nameReaderDecodesAll(text)) {
        check(TOML::blockName("[[peer]]\n  name = " + quoted + "  # the mesh\n") == text);
    }
}

// The body of a multi-line basic string: line feeds as they are, every other character as
// basicString writes it, except that only every third quote of a run is escaped (a run at the
// very end is escaped whole, so that it cannot merge with the closing delimiter).
std::string multiLineBody(std::string_view text) {
    std::string body;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            std::size_t run = 0;
            while (i + run < text.size() && text[i + run] == '"') {
                ++run;
            }
            const bool atEnd = i + run == text.size();
            for (std::size_t k = 0; k < run; ++k) {
                body += atEnd || k % 3 == 0 ? "\\\"" : "\"";
            }
            i += run;
        } else if (text[i] == '\n') {
            body += '\n';
            ++i;
        } else {
            const auto quoted = TOML::basicString(text.substr(i, 1));
            body.append(quoted, 1, quoted.size() - 2);
            ++i;
        }
    }
    return body;
}

void checkMultiLine(std::string_view text) {
    const std::string block =
        "[[peer]]\nname = \"work\"\nnotes = \"\"\"\n" + multiLineBody(text) + "\"\"\"\n";
    const std::string web = "[peer.web_service]\nport = 8080\n";
    const auto document = block + web;

    const auto sections = TOMLSectionScanner::scan(document);
    check(sections.size() == 2);
    check(sections[0].path == std::vector<std::string>{"peer"} && sections[0].text == block);
    check(sections[1].path == (std::vector<std::string>{"peer", "web_service"}) &&
          sections[1].text == web);

    const auto entries = TOML::entries(document);
    check(entries.size() == 3 && entries[1].key == "notes" && entries[1].value == text &&
          entries[2].key == "port");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkCoverage(input);
    checkQuoting(input);
    checkMultiLine(input);
    return 0;
}
