/*
 * Pins down the bytes that client records become on the wire, and the input the encoder refuses.
 * DesktopClientRecordEncoder::frame turns one record into one frame or throws a DesktopEncodeError
 * naming the field, while frames also cuts long text and large scrolls into several records. The
 * tests read the output back through DesktopWireRecord::parse and a big-endian reader, so the
 * encoder and the reading side are checked against each other as well as against fixed bytes.
 * Tables of cases cover layouts and limits first; text splitting, scroll splitting, repair masks
 * and frame parsing follow.
 */
#include "zendrova/desktop/DesktopClientRecordEncoder.hpp"

#include "zendrova/common/BigEndian.hpp"
#include "desktop/DesktopTestSupport.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <random>

namespace zendrova {
namespace {

using R = DesktopClientRecord;
using Field = DesktopEncodeError::Field;
using test::hex;
using test::packed;

// One record with the exact frame it must give; packed() is applied to the hex before the
// comparison, so the spaces are there for the reader only.
struct LayoutCase {
    std::string name;
    DesktopClientRecord record;
    std::string expectedHex;  // spaces mark field boundaries
};

// A frame is a kind byte, a four-byte big-endian payload length, then the payload. For "start" the
// payload is four 4-byte numbers, a 1-byte rate, a 4-byte bitrate and two single bytes: 16 + 1 + 4
// + 2 = 23, written 00000017. A surfaceAck is 33 bytes (0x21) without a repair. With one, it grows
// by two 8-byte IDs, a compression byte, two 2-byte lengths and the 2-byte mask, giving 56 (0x38).
std::vector<LayoutCase> layoutCases() {
    return {
        {"stop", R::Stop{}, "11 00000000"},
        {"requestIDR", R::RequestIDR{}, "12 00000000"},
        {"start", R::Start{1, 2, 1920, 1080, 60, 8000, 3, DesktopVideoCodecID::codec2},
         "10 00000017 00000001 00000002 00000780 00000438 3c 00001f40 03 02"},
        {"setStream", R::SetStream{40'000, 0x81}, "18 00000005 00009c40 81"},
        {"setViewport", R::SetViewport{1920, 1080, 200}, "1d 00000006 0780 0438 00c8"},
        {"setStillBox", R::SetStillBox{0x01020304, 640, 480}, "19 00000008 01020304 0280 01e0"},
        {"openSettings", R::OpenSettings{5}, "1b 00000001 05"},
        {"pointer", R::Pointer{7, 9, 0.5F, 1.0F, -0.25F, 0.0F},
         "13 00000018 00000007 00000009 3f000000 3f800000 be800000 00000000"},
        {"button", R::Button{10, 1, 2, 2, true, 0.25F, 0.75F},
         "14 00000016 0000000a 00000001 00000002 02 01 3e800000 3f400000"},
        {"scroll", R::Scroll{1, 2, 3, R::ScrollPhase::changed, -64.0F, 1.5F, 0.0F, 1.0F},
         "15 0000001d 00000001 00000002 00000003 02 c2800000 3fc00000 00000000 3f800000"},
        {"key", R::Key{0x100, 53, true, 63, false}, "16 0000000a 00000100 0035 01 003f 00"},
        {"gesture", R::Gesture{4, 5, 6, 2, R::ScrollPhase::ended, -90.0F, 0.0F, 0.5F, 0.5F},
         "1c 0000001e 00000004 00000005 00000006 02 04 c2b40000 00000000 3f000000 3f000000"},
        {"text", R::Text{"h\xc3\xa9"}, "17 00000005 0003 68c3a9"},
        {"linkReport", R::LinkReport{-1, 0x0102030405060708, 0xdeadbeef, 0x1234},
         "1e 00000016 ffffffffffffffff 0102030405060708 deadbeef 1234"},
        {"cursorFeed", R::CursorFeed{true}, "20 00000001 01"},
        {"surfaceAck without repair", R::SurfaceAck{1, 2, 3, 1920, 1080, 3, 3, 0x1122334455667788, std::nullopt},
         "1a 00000021 00000001 00000002 00000003 00000780 00000438 0003 0003 1122334455667788 00"},
        {"surfaceAck with a raw repair mask",
         R::SurfaceAck{1, 2, 3, 1920, 1080, 3, 3, 0x1122334455667788, R::SurfaceAck::Repair{5, 6, {0xff, 0x01}}},
         "1a 00000038 00000001 00000002 00000003 00000780 00000438 0003 0003 1122334455667788 01"
         " 0000000000000005 0000000000000006 00 0002 0002 ff01"},
    };
}

TEST(DesktopClientRecordEncoder, FramesEveryRecordByteForByte) {
    for (const auto& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const auto framed = DesktopClientRecordEncoder::frame(c.record);
        EXPECT_EQ(hex(framed), packed(c.expectedHex));
        // frames() yields the same single frame for records that need no splitting.
        const auto all = DesktopClientRecordEncoder::frames(c.record);
        // Stops the test on a wrong count, since front() on an empty vector is undefined.
        ASSERT_EQ(all.size(), 1U);
        EXPECT_EQ(all.front(), framed);
        // The reading side recovers kind and payload.
        const auto parsed = DesktopWireRecord::parse(framed);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->kind, c.record.kind());
        // Framing the parsed record again must give the same bytes, so parsing loses nothing.
        EXPECT_EQ(parsed->framed(), framed);
    }
}

struct ErrorCase {
    std::string name;
    DesktopClientRecord record;
    std::optional<Field> expected;  // absent: the record passes
};

// A start record that passes every check, the base from which startWith changes a single field.
R::Start start() { return R::Start{1, 1, 1920, 1080, 30, 8000, 0, DesktopVideoCodecID::codec1}; }
R::Pointer pointerAt(float x, float y, float dx = 0, float dy = 0) { return R::Pointer{1, 1, x, y, dx, dy}; }
// The phase and the three leading numbers are fixed, so a refusal can come only from the kind,
// value, direction or position given.
R::Gesture gesture(std::uint8_t kind, float value, float direction, float x = 0.5F, float y = 0.5F) {
    return R::Gesture{1, 1, 1, kind, R::ScrollPhase::changed, value, direction, x, y};
}
R::SurfaceAck ack(std::uint32_t canvasW, std::uint32_t canvasH, std::uint16_t cellsW, std::uint16_t cellsH) {
    return R::SurfaceAck{1, 1, 1, canvasW, canvasH, cellsW, cellsH, 0, std::nullopt};
}
// The grid is 3 x 3, so nine cells at one bit each need two mask bytes; any other maskBytes has to
// be refused.
R::SurfaceAck ackWithRepair(std::uint64_t repairID, std::uint64_t captureID, std::size_t maskBytes) {
    auto a = ack(100, 100, 3, 3);
    a.repair = R::SurfaceAck::Repair{repairID, captureID, std::vector<std::uint8_t>(maskBytes, 0)};
    return a;
}
// Applies one change to the valid start record, so a refusal can be traced to that field alone.
template <typename F>
R::Start startWith(F change) {
    auto s = start();
    change(s);
    return s;
}

// Most limits are tried on both sides, so moving a bound by one step breaks a row. A viewport is
// limited after scaling: 1920 at 200 percent is 3840 and passes, 1921 gives 3842 and fails.
// Gesture limits depend on the kind: kind 1 allows a value up to 16 either way and kind 2 up to
// 360, both with direction 0, kind 3 keeps both within 1, and kind 4 needs both to be 0. Text may
// have 1,022 bytes, and 480 x 480 = 230,400 cells are the most allowed.
std::vector<ErrorCase> errorCases() {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The smallest float above 1, so a check with any slack would let it through. Negative zero is
    // tried as well and passes, because it compares equal to 0.
    const float justAboveOne = std::nextafter(1.0F, 2.0F);
    return {
        {"start passes", start(), std::nullopt},
        {"start maxW 159", startWith([](auto& s) { s.maxW = 159; }), Field::start},
        {"start maxW 160", startWith([](auto& s) { s.maxW = 160; }), std::nullopt},
        {"start maxH 3841", startWith([](auto& s) { s.maxH = 3841; }), Field::start},
        {"start maxH 3840", startWith([](auto& s) { s.maxH = 3840; }), std::nullopt},
        {"start fps 0", startWith([](auto& s) { s.fps = 0; }), Field::start},
        {"start fps 61", startWith([](auto& s) { s.fps = 61; }), Field::start},
        {"start bitrate 249", startWith([](auto& s) { s.bitrateKbps = 249; }), Field::start},
        {"start bitrate 40001", startWith([](auto& s) { s.bitrateKbps = 40'001; }), Field::start},
        {"setStream bitrate 249", R::SetStream{249, 0}, Field::setStream},
        {"setStream bitrate 250", R::SetStream{250, 0}, std::nullopt},
        {"setStream bitrate 40001", R::SetStream{40'001, 0}, Field::setStream},
        {"setViewport 1920x1080@200", R::SetViewport{1920, 1080, 200}, std::nullopt},
        {"setViewport 1921x1080@200", R::SetViewport{1921, 1080, 200}, Field::setViewport},
        {"setViewport 1080x1921@200", R::SetViewport{1080, 1921, 200}, Field::setViewport},
        {"setViewport 3840x2160@100", R::SetViewport{3840, 2160, 100}, std::nullopt},
        {"setViewport 3841x2160@100", R::SetViewport{3841, 2160, 100}, Field::setViewport},
        {"setViewport scale 150", R::SetViewport{1000, 1000, 150}, Field::setViewport},
        {"setViewport width 0", R::SetViewport{0, 1000, 100}, Field::setViewport},
        {"setViewport height 0", R::SetViewport{1000, 0, 100}, Field::setViewport},
        {"pointer x -0.0", pointerAt(-0.0F, 0.5F), std::nullopt},
        {"pointer x 1.0000001", pointerAt(justAboveOne, 0.5F), Field::pointer},
        {"pointer y negative", pointerAt(0.5F, -0.001F), Field::pointer},
        {"pointer y NaN", pointerAt(0.5F, nan), Field::pointer},
        {"pointer dx -1", pointerAt(0.5F, 0.5F, -1.0F, 1.0F), std::nullopt},
        {"pointer dx over 1", pointerAt(0.5F, 0.5F, justAboveOne, 0), Field::pointer},
        {"pointer dy infinite", pointerAt(0.5F, 0.5F, 0, -inf), Field::pointer},
        {"button 3", R::Button{1, 1, 1, 3, true, 0.5F, 0.5F}, Field::button},
        {"button x infinite", R::Button{1, 1, 1, 0, true, inf, 0.5F}, Field::button},
        {"scroll 64", R::Scroll{1, 1, 1, R::ScrollPhase::began, 64, -64, 0, 1}, std::nullopt},
        {"scroll 64.00001", R::Scroll{1, 1, 1, R::ScrollPhase::began, std::nextafter(64.0F, 65.0F), 0, 0, 0}, Field::scroll},
        {"scroll dy NaN", R::Scroll{1, 1, 1, R::ScrollPhase::began, 0, nan, 0, 0}, Field::scroll},
        {"scroll y 1.0000001", R::Scroll{1, 1, 1, R::ScrollPhase::began, 0, 0, 0, justAboveOne}, Field::scroll},
        {"key modifiers 63", R::Key{1, 0, true, 63, false}, std::nullopt},
        {"key modifiers 64", R::Key{1, 0, true, 64, false}, Field::keyModifiers},
        {"gesture kind 0", gesture(0, 0, 0), Field::gesture},
        {"gesture kind 8", gesture(8, 0, 0), Field::gesture},
        {"gesture value NaN", gesture(3, nan, 0), Field::gesture},
        {"gesture direction infinite", gesture(5, 0, inf), Field::gesture},
        {"gesture 1 value 16", gesture(1, -16, 0), std::nullopt},
        {"gesture 1 value 16.5", gesture(1, 16.5F, 0), Field::gesture},
        {"gesture 1 direction not 0", gesture(1, 1, 0.5F), Field::gesture},
        {"gesture 1 direction -0.0", gesture(1, 1, -0.0F), std::nullopt},
        {"gesture 2 value 360", gesture(2, 360, 0), std::nullopt},
        {"gesture 2 value 361", gesture(2, 361, 0), Field::gesture},
        {"gesture 2 direction not 0", gesture(2, 10, 1), Field::gesture},
        {"gesture 3 value and direction 1", gesture(3, -1, 1), std::nullopt},
        {"gesture 3 value over 1", gesture(3, 1.5F, 0), Field::gesture},
        {"gesture 3 direction over 1", gesture(3, 0, -1.5F), Field::gesture},
        {"gesture 4 zeros", gesture(4, 0, 0), std::nullopt},
        {"gesture 4 value not 0", gesture(4, 0.5F, 0), Field::gesture},
        {"gesture 4 direction not 0", gesture(4, 0, 0.5F), Field::gesture},
        {"gesture 5 direction 10000", gesture(5, 16, -10'000), std::nullopt},
        {"gesture 6 direction 10001", gesture(6, 0, 10'001), Field::gesture},
        {"gesture 7 value 17", gesture(7, 17, 0), Field::gesture},
        {"gesture x outside", gesture(3, 0, 0, 1.5F, 0.5F), Field::gesture},
        {"gesture y negative", gesture(3, 0, 0, 0.5F, -0.5F), Field::gesture},
        {"text empty", R::Text{""}, Field::text},
        {"text 1022 bytes", R::Text{std::string(1022, 'a')}, std::nullopt},
        {"text 1023 bytes", R::Text{std::string(1023, 'a')}, Field::text},
        {"text not UTF-8", R::Text{"a\xff"}, Field::text},
        {"text lone surrogate", R::Text{"\xed\xa0\x80"}, Field::text},
        {"surfaceAck canvas 0", ack(0, 100, 1, 1), Field::surfaceAckGeometry},
        {"surfaceAck canvas 3841", ack(100, 3841, 1, 1), Field::surfaceAckGeometry},
        {"surfaceAck canvas 3840", ack(3840, 3840, 1, 1), std::nullopt},
        {"surfaceAck no cells", ack(100, 100, 0, 5), Field::surfaceAckGeometry},
        {"surfaceAck 230400 cells", ack(100, 100, 480, 480), std::nullopt},
        {"surfaceAck too many cells", ack(100, 100, 481, 480), Field::surfaceAckGeometry},
        {"surfaceAck 9 cells, 2-byte mask", ackWithRepair(1, 1, 2), std::nullopt},
        {"surfaceAck 9 cells, 3-byte mask", ackWithRepair(1, 1, 3), Field::surfaceAckRepair},
        {"surfaceAck 9 cells, 1-byte mask", ackWithRepair(1, 1, 1), Field::surfaceAckRepair},
        {"surfaceAck repair id 0", ackWithRepair(0, 1, 2), Field::surfaceAckRepair},
        {"surfaceAck capture id 0", ackWithRepair(1, 0, 2), Field::surfaceAckRepair},
    };
}

TEST(DesktopClientRecordEncoder, ChecksEveryLimitAndNamesTheRefusedField) {
    for (const auto& c : errorCases()) {
        SCOPED_TRACE(c.name);
        // frames() splits text and scroll, so those go through it in their own tests below.
        const bool splittable = std::holds_alternative<R::Text>(c.record.value) ||
                                std::holds_alternative<R::Scroll>(c.record.value);
        // Runs each record through frame() and then frames(), so both entry points must apply the
        // same limits.
        for (const bool split : {false, true}) {
            if (split && splittable) {
                continue;
            }
            try {
                if (split) {
                    (void)DesktopClientRecordEncoder::frames(c.record);
                } else {
                    (void)DesktopClientRecordEncoder::frame(c.record);
                }
                // Reached only when nothing was thrown. The message is evaluated only if the check
                // fails, and then expected holds a value, so reading it is valid.
                EXPECT_FALSE(c.expected.has_value()) << "expected " << rawValue(*c.expected);
            } catch (const DesktopEncodeError& error) {
                // Has to be an ASSERT, because the next lines read expected, which is empty for a
                // record that should have passed.
                ASSERT_TRUE(c.expected.has_value()) << "refused as " << error.what();
                EXPECT_EQ(error.field(), *c.expected);
                EXPECT_EQ(error.what(), rawValue(*c.expected));
            }
        }
    }
}

TEST(DesktopEncodeError, NamesAreTheWireNames) {
    const std::vector<std::pair<Field, std::string>> names{
        {Field::start, "start"},
        {Field::setStream, "set_stream"},
        {Field::setViewport, "set_viewport"},
        {Field::pointer, "pointer"},
        {Field::button, "button"},
        {Field::scroll, "scroll"},
        {Field::keyModifiers, "key.modifiers"},
        {Field::gesture, "gesture"},
        {Field::text, "text"},
        {Field::surfaceAckGeometry, "surface_ack.geometry"},
        {Field::surfaceAckRepair, "surface_ack.repair"},
    };
    // Each name is checked in both directions, so a field and its text cannot drift apart.
    for (const auto& [field, name] : names) {
        EXPECT_EQ(DesktopEncodeError(field).what(), name);
        EXPECT_EQ(fromRaw<Field>(name), field);
    }
    // Part of a name is not enough: "key.modifiers" is known, "key" is not.
    EXPECT_EQ(fromRaw<Field>("key"), std::nullopt);
}

TEST(DesktopClientRecord, RawValuesOfPhasesAndCodecs) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int raw = 0; raw <= 255; ++raw) {
        const auto value = static_cast<std::uint8_t>(raw);
        const bool isPhase = raw == 1 || raw == 2 || raw == 4 || raw == 8;
        const auto phase = R::scrollPhaseFromRaw(value);
        // Phases are single bits, so a combination such as 3 is refused like any other unknown
        // number.
        EXPECT_EQ(phase.has_value(), isPhase) << raw;
        if (phase) {
            EXPECT_EQ(R::rawValue(*phase), value);
        }
        const auto codec = desktopVideoCodecIDFromRaw(value);
        EXPECT_EQ(codec.has_value(), raw == 1 || raw == 2) << raw;
        if (codec) {
            EXPECT_EQ(rawValue(*codec), value);
        }
    }
}

// ---- Text splitting -------------------------------------------------------------------------

std::vector<std::string> textPayloads(const std::vector<std::vector<std::uint8_t>>& frames) {
    // Takes the frames apart again, giving the text each one carries in sending order.
    std::vector<std::string> texts;
    for (const auto& frame : frames) {
        const auto record = DesktopWireRecord::parse(frame);
        EXPECT_TRUE(record.has_value());
        EXPECT_EQ(record->kind, DesktopWire::Kind::text);
        const auto count = bigEndian::load<std::uint16_t>(record->payload);
        // The leading count covers the text alone, so the payload is two bytes longer: three bytes
        // of text make a payload of five.
        EXPECT_EQ(count + 2U, record->payload.size());
        texts.emplace_back(record->payload.begin() + 2, record->payload.end());
    }
    return texts;
}

// times counts pieces, not bytes: 1,000 euro signs come to 3,000 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A chunk holds at most 1,022 bytes and ends between characters as a reader sees them, not merely
// between code points. After 1,021 letters the plain "e" would still fit, but its accent would
// not, so all three bytes move on and the sizes are 1,021 and 3. Euro signs take three bytes each,
// so 340 of them fill 1,020 bytes and the last two bytes stay unused.
TEST(DesktopClientRecordEncoder, SplitsTextAtCharacterBoundaries) {
    const std::string combiningAcute = "e\xcc\x81";  // e + U+0301: one character, three bytes
    // Three emoji of four bytes, held together by two joiners of three: 18 bytes shown as one
    // character. After 1,010 letters it would reach 1,028, so it moves whole to the next chunk,
    // where "b" makes 19.
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
    const std::string euro = "\xe2\x82\xac";
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::size_t> chunkSizes;
    };
    const std::vector<Case> cases{
        {"1022 ASCII letters", std::string(1022, 'a'), {1022}},
        {"1023 ASCII letters", std::string(1023, 'a'), {1022, 1}},
        {"combining mark kept with its base", std::string(1021, 'a') + combiningAcute, {1021, 3}},
        {"emoji ZWJ sequence kept whole", std::string(1010, 'a') + family + "b", {1010, 19}},
        {"three-byte characters", repeat(euro, 1000), {1020, 1020, 960}},
        {"one short character", "x", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texts = textPayloads(DesktopClientRecordEncoder::frames(R::Text{c.text}));
        std::vector<std::size_t> sizes;
        std::string joined;
        for (const auto& t : texts) {
            sizes.push_back(t.size());
            joined += t;
        }
        EXPECT_EQ(sizes, c.chunkSizes);
        // Sizes alone could hide lost or reordered bytes; joining the chunks must give back the
        // input exactly.
        EXPECT_EQ(joined, c.text);
    }
}

// A character that is itself over the limit cannot be kept whole, so here the cut falls between
// code points, and still never inside one.
TEST(DesktopClientRecordEncoder, SplitsACharacterLongerThanARecordBetweenItsScalars) {
    // "ab", then one character of an e with 600 combining acutes: 1,201 bytes.
    const std::string cluster = "e" + repeat("\xcc\x81", 600);
    const std::string text = "ab" + cluster + "z";
    const auto texts = textPayloads(DesktopClientRecordEncoder::frames(R::Text{text}));
    ASSERT_EQ(texts.size(), 2U);
    // Scalars pack greedily into the open chunk: "abe" plus 509 two-byte marks is 1,021 bytes,
    // the next mark would make 1,023.
    EXPECT_EQ(texts[0], "abe" + repeat("\xcc\x81", 509));
    // The remaining 600 - 509 = 91 marks take 182 bytes, and "z" joins them instead of opening a
    // third chunk.
    EXPECT_EQ(texts[1], repeat("\xcc\x81", 91) + "z");
    EXPECT_EQ(texts[0] + texts[1], text);
}

// The three texts are empty, cut off after the first byte of a two-byte character, and an overlong
// form that UTF-8 forbids. Splitting must not turn any of them into something that can be sent.
TEST(DesktopClientRecordEncoder, RefusesTextThatCannotBeSent) {
    for (const std::string& text : {std::string(), std::string("ok\xc3"), std::string("\xc0\xaf")}) {
        EXPECT_THROW((void)DesktopClientRecordEncoder::frames(R::Text{text}), DesktopEncodeError);
    }
    try {
        (void)DesktopClientRecordEncoder::frame(R::Text{std::string(1023, 'a')});
        // frame() gives exactly one record, so 1,023 bytes have to be an error there, although
        // frames() would send them as 1,022 and 1.
        FAIL() << "frame() must not split";
    } catch (const DesktopEncodeError& error) {
        EXPECT_EQ(error.field(), Field::text);
    }
}

// ---- Scroll splitting -----------------------------------------------------------------------

struct Step {
    R::ScrollPhase phase;
    float dx;
    float dy;
    // Compares floats exactly, which works because the expected pieces, such as 36.25, have exact
    // binary forms.
    bool operator==(const Step&) const = default;
};

// GoogleTest prints steps with this when a comparison fails. The phase is cast to int because a
// one-byte number would be printed as a character.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "(" << int(R::rawValue(s.phase)) << ", " << s.dx << ", " << s.dy << ")";
}

// Splits a scroll and reads each piece back as phase and deltas, checking on the way that the
// fields a split must not touch are repeated unchanged in each piece.
std::vector<Step> scrollSteps(const R::Scroll& scroll) {
    std::vector<Step> steps;
    for (const auto& frame : DesktopClientRecordEncoder::frames(scroll)) {
        const auto record = DesktopWireRecord::parse(frame);
        EXPECT_TRUE(record.has_value());
        EXPECT_EQ(record->kind, DesktopWire::Kind::scroll);
        // Three 4-byte numbers, the phase byte and four 4-byte floats: 12 + 1 + 16.
        EXPECT_EQ(record->payload.size(), 29U);
        bigEndian::Reader reader(record->payload);
        EXPECT_EQ(reader.read<std::uint32_t>(), scroll.seq);
        EXPECT_EQ(reader.read<std::uint32_t>(), scroll.displayID);
        EXPECT_EQ(reader.read<std::uint32_t>(), scroll.geometryVersion);
        const auto phase = R::scrollPhaseFromRaw(*reader.read<std::uint8_t>());
        const auto dx = reader.readFloat();
        const auto dy = reader.readFloat();
        // The reads must follow the wire order, with the position after the two deltas. Each piece
        // carries the full position, since only the deltas are divided.
        EXPECT_EQ(reader.readFloat(), scroll.x);
        EXPECT_EQ(reader.readFloat(), scroll.y);
        steps.push_back(Step{*phase, *dx, *dy});
    }
    return steps;
}

// Each piece takes up to 64 from each axis separately, so (130, -10) becomes (64, -10), (64, 0)
// and (2, 0). The pieces must read as one movement: "began" may stand only on the first, "ended"
// or "cancelled" only on the last, and the others say "changed". A zero delta still gives one
// piece, or its phase would be lost.
TEST(DesktopClientRecordEncoder, SplitsLargeScrollDeltas) {
    using P = R::ScrollPhase;
    struct Case {
        std::string name;
        P phase;
        float dx;
        float dy;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"(130, -10) began", P::began, 130, -10, {{P::began, 64, -10}, {P::changed, 64, 0}, {P::changed, 2, 0}}},
        {"(130, -10) changed", P::changed, 130, -10, {{P::changed, 64, -10}, {P::changed, 64, 0}, {P::changed, 2, 0}}},
        {"(130, -10) ended", P::ended, 130, -10, {{P::changed, 64, -10}, {P::changed, 64, 0}, {P::ended, 2, 0}}},
        {"(-10, -130) cancelled", P::cancelled, -10, -130,
         {{P::changed, -10, -64}, {P::changed, 0, -64}, {P::cancelled, 0, -2}}},
        {"zero delta", P::ended, 0, 0, {{P::ended, 0, 0}}},
        {"exactly 64", P::began, 64, -64, {{P::began, 64, -64}}},
        {"fraction", P::began, 100.25F, 0.5F, {{P::began, 64, 0.5F}, {P::changed, 36.25F, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrollSteps(R::Scroll{7, 8, 9, c.phase, c.dx, c.dy, 0.25F, 0.75F}), c.steps);
    }

    const auto largest = scrollSteps(R::Scroll{1, 1, 1, P::began, 4096, -4096, 0, 0});
    // 4096 / 64 = 64 pieces, the most that one scroll may become.
    ASSERT_EQ(largest.size(), 64U);
    // The last piece is a full 64 and says "changed", because "began" was used up by the first.
    EXPECT_EQ(largest.back(), (Step{P::changed, 64, -64}));
}

TEST(DesktopClientRecordEncoder, RefusesScrollsItCannotSplit) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The first delta is the next float above 4096, so the bound is tested without slack. The NaN
    // has to be refused before splitting, as no number of pieces would add up to it.
    const std::vector<R::Scroll> refused{
        R::Scroll{1, 1, 1, R::ScrollPhase::began, std::nextafter(4096.0F, 5000.0F), 0, 0, 0},
        R::Scroll{1, 1, 1, R::ScrollPhase::began, 0, -4097, 0, 0},
        R::Scroll{1, 1, 1, R::ScrollPhase::began, nan, 0, 0, 0},
        // Splittable deltas, but every piece fails its position check.
        R::Scroll{1, 1, 1, R::ScrollPhase::began, 130, 0, 1.5F, 0},
    };
    for (const auto& scroll : refused) {
        try {
            (void)DesktopClientRecordEncoder::frames(scroll);
            ADD_FAILURE() << "accepted " << scroll.dx << ", " << scroll.dy;
        } catch (const DesktopEncodeError& error) {
            // The field is the same whether the whole delta or a single piece was refused, so
            // callers see one kind of error for scrolls.
            EXPECT_EQ(error.field(), Field::scroll);
        }
    }
    // 130 is above the limit of 64 for one record, and frame() does not split.
    EXPECT_THROW((void)DesktopClientRecordEncoder::frame(R::Scroll{1, 1, 1, R::ScrollPhase::began, 130, -10, 0, 0}),
                 DesktopEncodeError);
}

// ---- Surface acknowledgement repair masks ---------------------------------------------------

struct StoredMask {
    // 0 means that the mask bytes are stored as they are, 1 that they are a zlib stream.
    std::uint8_t compression;
    // Length of the mask before compression, which a reader needs to size its output buffer.
    std::uint16_t rawLength;
    std::vector<std::uint8_t> stored;
};

// Steps over the fixed fields of a surfaceAck frame and returns the repair mask as it was stored,
// still compressed if it was. The 32 skipped bytes are three 4-byte numbers, two 4-byte canvas
// sides, two 2-byte cell counts and one 8-byte number.
StoredMask storedMask(const std::vector<std::uint8_t>& frame) {
    const auto record = DesktopWireRecord::parse(frame);
    EXPECT_TRUE(record.has_value());
    bigEndian::Reader reader(record->payload);
    (void)reader.readBytes(32);  // fixed part before the repair flag
    EXPECT_EQ(reader.read<std::uint8_t>(), 1);
    (void)reader.readBytes(16);  // repairID, captureID
    // Braced initialisation evaluates from left to right, so the compression byte is read before
    // the length, as on the wire. Ordinary function arguments would not guarantee that order.
    StoredMask mask{*reader.read<std::uint8_t>(), *reader.read<std::uint16_t>(), {}};
    const auto storedLength = *reader.read<std::uint16_t>();
    const auto stored = reader.readBytes(storedLength);
    EXPECT_TRUE(stored.has_value());
    // Nothing may follow the mask, so the stored length must account for the rest of the payload.
    EXPECT_TRUE(reader.atEnd());
    mask.stored.assign(stored->begin(), stored->end());
    return mask;
}

// The mask must hold one bit per cell, rounded up to whole bytes, and both repair IDs must be
// nonzero; otherwise frame() throws.
std::vector<std::uint8_t> encodeMask(std::uint16_t cellsW, std::uint16_t cellsH, std::vector<std::uint8_t> mask) {
    return DesktopClientRecordEncoder::frame(
        R::SurfaceAck{1, 2, 3, 1920, 1080, cellsW, cellsH, 99, R::SurfaceAck::Repair{1, 2, std::move(mask)}});
}

TEST(DesktopClientRecordEncoder, CompressesARepairMaskOnlyWhenThatIsShorter) {
    // 480 x 480 cells: the largest mask, 28,800 bytes, mostly clean with one damaged band.
    std::vector<std::uint8_t> sparse(28'800, 0);
    // Sixty bytes of ones among zeros: long runs that zlib shortens well.
    std::fill(sparse.begin() + 1000, sparse.begin() + 1060, 0xff);
    const auto compressed = storedMask(encodeMask(480, 480, sparse));
    EXPECT_EQ(compressed.compression, 1);
    EXPECT_EQ(compressed.rawLength, sparse.size());
    EXPECT_LT(compressed.stored.size(), sparse.size());
    std::vector<std::uint8_t> inflated(sparse.size());
    // Goes in as the size of the buffer and comes back as the number of bytes written, which is
    // why it is checked again below.
    uLongf inflatedLength = inflated.size();
    // Decompressing with zlib itself shows that the stored bytes are a complete stream, not just
    // something shorter.
    ASSERT_EQ(uncompress(inflated.data(), &inflatedLength, compressed.stored.data(), compressed.stored.size()), Z_OK);
    EXPECT_EQ(inflatedLength, sparse.size());
    EXPECT_EQ(inflated, sparse);

    // Random bits do not compress: the raw mask is stored.
    std::mt19937 generator(20240611);
    // The seed is fixed and the standard defines the generator's sequence, so each run tests the
    // same bytes.
    std::vector<std::uint8_t> noisy(28'800);
    for (auto& byte : noisy) {
        byte = static_cast<std::uint8_t>(generator());
    }
    const auto raw = storedMask(encodeMask(480, 480, noisy));
    EXPECT_EQ(raw.compression, 0);
    // The length is also written for a raw mask, where it equals the stored length.
    EXPECT_EQ(raw.rawLength, noisy.size());
    EXPECT_EQ(raw.stored, noisy);

    // A one-byte mask can never shrink.
    const auto tiny = storedMask(encodeMask(2, 2, {0x0f}));
    // Four cells fit in one byte, and a zlib stream is longer than that through its header and
    // checksum alone.
    EXPECT_EQ(tiny.compression, 0);
    EXPECT_EQ(tiny.stored, std::vector<std::uint8_t>{0x0f});
}

// Uses random bits because a mask that compressed would not reach the largest size.
TEST(DesktopClientRecordEncoder, LargestSurfaceAckStaysWithinItsPayloadBound) {
    std::mt19937 generator(7);
    // Has to be exactly the 28,800 bytes that 480 x 480 cells need, or the encoder would refuse
    // the mask.
    std::vector<std::uint8_t> noisy(DesktopWire::maxRepairMaskBytes);
    for (auto& byte : noisy) {
        byte = static_cast<std::uint8_t>(generator());
    }
    const auto record = DesktopWireRecord::parse(encodeMask(480, 480, noisy));
    ASSERT_TRUE(record.has_value());
    // 33 bytes up to and including the repair flag, then 21 for two 8-byte IDs, the compression
    // byte and two 2-byte lengths. With the mask that makes 28,854.
    EXPECT_EQ(record->payload.size(), 33U + 21U + noisy.size());
    EXPECT_LE(record->payload.size(), DesktopWire::maxSurfaceAckPayload);
}

// ---- Reading framed records -----------------------------------------------------------------

TEST(DesktopWireRecord, ParsesOnlyWholeFrames) {
    // A header is five bytes, so four are not enough even to tell the length.
    EXPECT_EQ(DesktopWireRecord::header(std::vector<std::uint8_t>{0x1f, 0, 0, 1}), std::nullopt);
    // header() only reads the announced length; it does not mind that far fewer bytes follow, so
    // it can be used before the payload has arrived.
    EXPECT_EQ(DesktopWireRecord::header(std::vector<std::uint8_t>{0x1f, 0x01, 0x02, 0x03, 0x04, 0xaa}),
              (DesktopWireRecord::Header{0x1f, 0x01020304}));
    EXPECT_EQ(DesktopWireRecord::parse(std::vector<std::uint8_t>{0x1f, 0, 0, 0, 2, 0xaa, 0xbb}),
              (DesktopWireRecord{0x1f, {0xaa, 0xbb}}));
    // parse() wants exactly the announced length: one byte missing here and one byte too many in
    // the next check are both refused.
    EXPECT_EQ(DesktopWireRecord::parse(std::vector<std::uint8_t>{0x1f, 0, 0, 0, 2, 0xaa}), std::nullopt);
    EXPECT_EQ(DesktopWireRecord::parse(std::vector<std::uint8_t>{0x1f, 0, 0, 0, 0, 0xaa}), std::nullopt);
    // A length of zero is a whole frame, as used by records without a payload such as stop.
    EXPECT_EQ(DesktopWireRecord::parse(std::vector<std::uint8_t>{0x11, 0, 0, 0, 0}), (DesktopWireRecord{0x11, {}}));
}

}  // namespace
}  // namespace zendrova
