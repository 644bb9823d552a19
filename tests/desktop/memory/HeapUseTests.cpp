// Heap use of the desktop pieces that meet large inputs, measured with a replaced operator new
// (which serves the whole program, hence a program of its own): bytes held at the peak, and bytes
// allocated in all, which grows with the square of the input when something rescans it.

#include "desktop/DesktopClientRecordEncoder.hpp"
#include "desktop/DesktopWire.hpp"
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

}  // namespace
}  // namespace zendrova
