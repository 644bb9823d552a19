// Arbitrary configuration text through the desktop option's splice, writing both values.
// Every section before the first [desktop] section and every one after it comes out byte for
// byte; inside it exactly one run of lines is replaced by the option's line, or the line is
// inserted right after the header; without such a section the text is only extended. Reading the
// result gives the value written, except that a text that leaves a string or an array open at its
// end swallows an appended section. Splicing again what reads back changes nothing.
//
// The work must stay linear in the text: the target runs with a low time limit and long seeds.

#include "FuzzProperty.hpp"

#include "zendrova/configuration/DesktopHostSettings.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

bool isDesktop(const TOMLSection& section) {
    return section.path &&
           *section.path == std::vector<std::string>{std::string(DesktopHostSettings::sectionName)};
}

// The old section's lines against the new one's: a common head, one new line, a common tail.
void checkRewritten(std::string_view before, std::string_view after, const std::string& newLine) {
    const auto old = fuzz::fields(before, '\n');
    const auto now = fuzz::fields(after, '\n');
    if (old.size() == 1) {
        // A lone header line: the option follows it, and a line break ends the section.
        check(now.size() == 3 && now[0] == old[0] && now[1] == newLine && now[2].empty());
        return;
    }
    std::size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        ++tail;
    }
    // Replacing a line by an equal one leaves nothing between head and tail.
    if (head + tail == now.size()) {
        check(now.size() == old.size());
        return;
    }
    check(head >= 1 && head + tail + 1 == now.size());
    const auto line = now[head];
    check(line == newLine || line == newLine + "\r");
    if (head + tail == old.size()) {
        check(head == 1 && line == newLine);  // inserted after the header
    }
}

void checkSplice(std::string_view text, bool value) {
    const DesktopHostSettings settings{.virtualDisplay = value};
    const auto out = settings.splice(text);
    const std::string newLine = value ? "virtual_display = true" : "virtual_display = false";
    const auto readBack = DesktopHostSettings::fromConfigText(out);

    const auto sections = TOMLSectionScanner::scan(text);
    std::size_t offset = 0;
    std::optional<std::size_t> desktop;
    for (std::size_t i = 0; i < sections.size() && !desktop; ++i) {
        if (isDesktop(sections[i])) {
            desktop = i;
        } else {
            offset += sections[i].text.size();
        }
    }
    check(std::string_view(out).substr(0, offset) == text.substr(0, offset));
    if (desktop) {
        const auto& old = sections[*desktop].text;
        const auto rest = text.substr(offset + old.size());
        check(out.size() >= rest.size() && std::string_view(out).ends_with(rest));
        checkRewritten(old, std::string_view(out).substr(offset, out.size() - offset - rest.size()),
                       newLine);
        check(readBack == settings);
    } else {
        check(std::string_view(out).starts_with(text));
        const auto added = std::string_view(out).substr(text.size());
        check(added.ends_with("[desktop]\n" + newLine + "\n"));
        check(added.find_first_not_of('\n') == added.size() - newLine.size() - 11);
        const auto beforeHeader = std::string_view(out).substr(0, out.size() - newLine.size() - 11);
        check(text.empty() ? beforeHeader.empty() : beforeHeader.ends_with("\n\n"));
        const auto after = TOMLSectionScanner::scan(out);
        if (after.empty() || !isDesktop(after.back())) {
            return;  // swallowed by a string or an array the text left open
        }
        check(readBack == settings);
    }
    check(settings.splice(out) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkSplice(text, true);
    checkSplice(text, false);
    return 0;
}
