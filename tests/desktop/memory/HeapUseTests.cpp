// Heap use of the desktop pieces that meet large inputs, measured with a replaced operator new
// (which serves the whole program, hence a program of its own): bytes held at the peak, and bytes
// allocated in all, which grows with the square of the input when something rescans it.

#include "zendrova/configuration/DesktopHostSettings.hpp"
#include "zendrova/desktop/DesktopClientRecordEncoder.hpp"
#include "zendrova/desktop/DesktopWire.hpp"
#include "support/CountingHeap.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace zendrova {
namespace {

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Splitting a long text into records holds little beyond the text and the records it returns:
// no list of every character, no second copy of the chunks.
TEST(DesktopTextFrames, PeakMemoryIsTheFramesPlusOneRecord) {
    constexpr std::size_t textBytes = 2 << 20;
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"ASCII, one byte per character", repeated("plain words ", textBytes)},
        {"combining marks, flags and emoji",
         repeated("e\u0301 \U0001F1EB\U0001F1F7 \U0001F600 a", textBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopClientRecord record = DesktopClientRecord::Text{c.text};
        const std::size_t before = test::countingHeap::resetPeak();
        std::size_t framed = 0;
        std::size_t extra = 0;
        {
            const auto frames = DesktopClientRecordEncoder::frames(record);
            extra = test::countingHeap::peak() - before;
            // The list of frames may have grown once past its first guess, old and new side by side.
            framed = 2 * frames.capacity() * sizeof frames.front();
            for (const auto& frame : frames) {
                framed += frame.capacity();
            }
        }
        // The frames themselves, plus one record in the making and a little bookkeeping.
        EXPECT_LE(extra, framed + 16 * DesktopWire::maxTextPayload)
            << "peak " << extra << " bytes for " << c.text.size() << " bytes of text";
    }
}

// Lines that look exactly like the option's entry, inside a multi-line string before it, must not
// make the splice rework the section once per look-alike: the work stays in proportion to the file.
TEST(DesktopOptionSplice, AllocatesInProportionToTheFile) {
    constexpr std::size_t lookAlikes = 2'000;
    const std::string entry = "virtual_display = false";
    const struct {
        const char* name;
        std::string opening;
        std::string closing;
    } cases[] = {
        {"basic multi-line string", "note = \"\"\"\n", "\"\"\"\n"},
        {"literal multi-line string", "note = '''\n", "'''\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "[desktop]\n" + c.opening;
        for (std::size_t i = 0; i < lookAlikes; ++i) {
            text += entry + "\n";
        }
        text += c.closing + entry + "\n";
        const std::string expected =
            text.substr(0, text.size() - entry.size() - 1) + "virtual_display = true\n";

        const std::size_t before = test::countingHeap::allocated();
        const std::string spliced = DesktopHostSettings{true}.splice(text);
        const std::size_t allocated = test::countingHeap::allocated() - before;
        EXPECT_EQ(spliced, expected);
        EXPECT_LE(allocated, 64 * text.size())
            << allocated << " bytes allocated for " << text.size() << " bytes";
    }
}

}  // namespace
}  // namespace zendrova
