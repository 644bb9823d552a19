// Encodes desktop client records built from the fuzzer's input and checks every frame that comes
// out: the announced length matches the payload, the payload has its kind's size, and every
// limit the encoder promises holds in the bytes.

#include "zendrova/common/BigEndian.hpp"
#include "zendrova/desktop/DesktopClientRecordEncoder.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using namespace zendrova;
using R = DesktopClientRecord;
using Bytes = std::vector<std::uint8_t>;

// Calls abort() directly, so the properties still hold the run to account in a build where NDEBUG
// turns assert() off.
void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Mixes four sources: listed edge values, the neighbourhood of the unit range, a wide range that
// goes past the scroll and gesture bounds, and raw bit patterns.
float pickFloat(FuzzedDataProvider& in) {
    // 1, 64, 360 and 10'000 are the inclusive bounds that checkFrame tests through isUnit and
    // within, so values sitting exactly on a limit come up often.
    static constexpr std::array<float, 12> notable{
        0.0F, -0.0F, 1.0F, -1.0F, 64.0F, -64.0F, 4096.0F, 16.0F, 360.0F, 10'000.0F,
        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.PickValueInArray(notable);
    case 1: return in.ConsumeFloatingPointInRange<float>(-2.0F, 2.0F);
    case 2: return in.ConsumeFloatingPointInRange<float>(-5000.0F, 5000.0F);
    // Any 32 bits make a float, which reaches subnormals, infinities and NaNs with unusual
    // payloads that the ranged picks cannot give.
    default: return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
    }
}

R::ScrollPhase pickPhase(FuzzedDataProvider& in) {
    static constexpr std::array<R::ScrollPhase, 4> phases{R::ScrollPhase::began, R::ScrollPhase::changed,
                                                          R::ScrollPhase::ended, R::ScrollPhase::cancelled};
    return in.PickValueInArray(phases);
}

// One branch gives up to 4000 raw bytes, which need not be valid UTF-8. The other strings together
// whole characters, up to 1500 pieces of at most 4 bytes, so 6000 bytes.
std::string pickText(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        return in.ConsumeRandomLengthString(4000);
    }
    // Valid text from pieces that make interesting characters: combining marks, ZWJ sequences,
    // regional indicators, multi-byte scalars.
    static constexpr std::array<std::string_view, 8> pieces{
        "a", "\xcc\x81", "\xe2\x80\x8d", "\xf0\x9f\x91\xa9", "\xf0\x9f\x87\xa9", "\xe2\x82\xac", "\r\n", "\xe0\xa4\x95"};
    std::string text;
    const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 1500);
    // An exhausted provider keeps returning the lowest value, which here would be piece 0. Without
    // the remaining_bytes() test a short input would be padded with a long run of "a".
    for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const auto piece = in.PickValueInArray(pieces);
        text.append(piece.data(), piece.size());
    }
    return text;
}

// Canvas and cell sizes start at 0 and run past what checkSurfaceAck accepts (1 to 3840 for the
// canvas), so the encoder meets values on both sides of each limit.
R::SurfaceAck pickSurfaceAck(FuzzedDataProvider& in) {
    R::SurfaceAck ack;
    ack.configEpoch = in.ConsumeIntegral<std::uint32_t>();
    ack.privacyEpoch = in.ConsumeIntegral<std::uint32_t>();
    ack.boxGen = in.ConsumeIntegral<std::uint32_t>();
    ack.canvasW = in.ConsumeIntegralInRange<std::uint32_t>(0, 4000);
    ack.canvasH = in.ConsumeIntegralInRange<std::uint32_t>(0, 4000);
    ack.cellsW = in.ConsumeIntegralInRange<std::uint16_t>(0, 600);
    ack.cellsH = in.ConsumeIntegralInRange<std::uint16_t>(0, 600);
    ack.damageThroughCaptureID = in.ConsumeIntegral<std::uint64_t>();
    if (in.ConsumeBool()) {
        // Drawing from 0 to 3 makes zero frequent. checkSurfaceAck demands that both numbers are
        // nonzero in any frame that comes out.
        R::SurfaceAck::Repair repair{in.ConsumeIntegralInRange<std::uint64_t>(0, 3),
                                     in.ConsumeIntegralInRange<std::uint64_t>(0, 3), {}};
        // One bit per cell, rounded up to whole bytes: 10 by 3 cells are 30 bits, and (30 + 7) / 8
        // gives 4 bytes. The other choice of length mostly disagrees with the cell count.
        const std::size_t exact = (std::size_t{ack.cellsW} * ack.cellsH + 7) / 8;
        const std::size_t length = in.ConsumeBool() ? exact : in.ConsumeIntegralInRange<std::size_t>(0, 30'000);
        repair.mask.resize(length, 0);
        // Sparse masks compress, fuzzer bytes mostly do not.
        const auto pattern = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, length));
        // The pattern has at most `length` bytes, and fewer when the input runs out, so the copy
        // stays inside the mask and the remainder keeps the zeros from resize().
        std::copy(pattern.begin(), pattern.end(), repair.mask.begin());
        ack.repair = std::move(repair);
    }
    return ack;
}

// Braced initializers are evaluated left to right, so the same input bytes land in the same fields
// on every run. With parentheses the order of the draws would be up to the compiler, and a saved
// input could stop reproducing.
R pickRecord(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
        // The size range 150 to 3900 and the bitrate range 200 to 41'000 overshoot on both ends
        // the 160 to 3840 and 250 to 40'000 that checkFrame allows.
        return R::Start{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>(),
                        in.ConsumeIntegralInRange<std::uint32_t>(150, 3900),
                        in.ConsumeIntegralInRange<std::uint32_t>(150, 3900), in.ConsumeIntegral<std::uint8_t>(),
                        in.ConsumeIntegralInRange<std::uint32_t>(200, 41'000), in.ConsumeIntegral<std::uint8_t>(),
                        in.ConsumeBool() ? DesktopVideoCodecID::codec1 : DesktopVideoCodecID::codec2};
    case 1:
        return R::SetStream{in.ConsumeIntegralInRange<std::uint32_t>(200, 41'000), in.ConsumeIntegral<std::uint8_t>()};
    case 2:
        return R::SetViewport{in.ConsumeIntegralInRange<std::uint16_t>(0, 4000),
                              in.ConsumeIntegralInRange<std::uint16_t>(0, 4000), in.ConsumeIntegral<std::uint16_t>()};
    case 3:
        return R::SetStillBox{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint16_t>(),
                              in.ConsumeIntegral<std::uint16_t>()};
    case 4: return R::OpenSettings{in.ConsumeIntegral<std::uint8_t>()};
    case 5:
        return R::Pointer{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>(), pickFloat(in),
                          pickFloat(in), pickFloat(in), pickFloat(in)};
    case 6:
        return R::Button{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>(),
                         in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegralInRange<std::uint8_t>(0, 4),
                         in.ConsumeBool(), pickFloat(in), pickFloat(in)};
    case 7:
        return R::Scroll{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>(),
                         in.ConsumeIntegral<std::uint32_t>(), pickPhase(in), pickFloat(in), pickFloat(in), pickFloat(in),
                         pickFloat(in)};
    case 8:
        return R::Key{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint16_t>(), in.ConsumeBool(),
                      in.ConsumeIntegralInRange<std::uint16_t>(0, 80), in.ConsumeBool()};
    case 9:
        // Gesture kinds 0, 8 and 9 lie outside the 1 to 7 that checkFrame accepts.
        return R::Gesture{in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint32_t>(),
                          in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegralInRange<std::uint8_t>(0, 9),
                          pickPhase(in), pickFloat(in), pickFloat(in), pickFloat(in), pickFloat(in)};
    case 10: return R::Text{pickText(in)};
    case 11: return pickSurfaceAck(in);
    case 12:
        return R::LinkReport{in.ConsumeIntegral<std::int64_t>(), in.ConsumeIntegral<std::int64_t>(),
                             in.ConsumeIntegral<std::uint32_t>(), in.ConsumeIntegral<std::uint16_t>()};
    case 13: return R::CursorFeed{in.ConsumeBool()};
    case 14: return R::Stop{};
    default: return R::RequestIDR{};
    }
}

// Negative zero passes because it compares equal to zero; NaN and the infinities fail.
bool isUnit(float v) { return std::isfinite(v) && v >= 0.0F && v <= 1.0F; }
bool within(float v, float bound) { return std::isfinite(v) && std::fabs(v) <= bound; }

// Sizes count the payload without the header. A button, for example, is 12 skipped bytes, two
// single bytes and two floats: 12 + 2 + 8 = 22. Text and surface acks vary in length and have no
// entry, so asking for them aborts, as does an unknown kind.
std::size_t fixedPayloadSize(std::uint8_t kind) {
    switch (kind) {
    case DesktopWire::Kind::start: return 23;
    case DesktopWire::Kind::setStream: return 5;
    case DesktopWire::Kind::setViewport: return 6;
    case DesktopWire::Kind::setStillBox: return 8;
    case DesktopWire::Kind::openSettings: return 1;
    case DesktopWire::Kind::pointer: return 24;
    case DesktopWire::Kind::button: return 22;
    case DesktopWire::Kind::scroll: return 29;
    case DesktopWire::Kind::key: return 10;
    case DesktopWire::Kind::gesture: return 30;
    case DesktopWire::Kind::linkReport: return 22;
    case DesktopWire::Kind::cursorFeed: return 1;
    case DesktopWire::Kind::stop:
    case DesktopWire::Kind::requestIDR: return 0;
    default: std::abort();
    }
}

// Takes the reader by value and consumes it field by field, so the reads, including the discarded
// ones, must stay in wire order.
void checkSurfaceAck(bigEndian::Reader in) {
    (void)in.readBytes(12);
    const auto canvasW = *in.read<std::uint32_t>();
    const auto canvasH = *in.read<std::uint32_t>();
    // The order of the two reads is unspecified, but the product is the same either way. The
    // widening keeps the largest product, 65535 * 65535, within 32 bits.
    const std::uint32_t cells = std::uint32_t{*in.read<std::uint16_t>()} * *in.read<std::uint16_t>();
    (void)in.read<std::uint64_t>();
    check(canvasW >= 1 && canvasW <= 3840 && canvasH >= 1 && canvasH <= 3840);
    check(cells >= 1 && cells <= DesktopWire::maxSurfaceCells);
    // Left as an optional on purpose: an empty one equals neither 0 nor 1, so a payload that ends
    // before this byte fails the next check.
    const auto hasRepair = in.read<std::uint8_t>();
    check(hasRepair == 0 || hasRepair == 1);
    if (hasRepair == 0) {
        check(in.atEnd());
        return;
    }
    check(*in.read<std::uint64_t>() != 0 && *in.read<std::uint64_t>() != 0);
    const auto compressed = *in.read<std::uint8_t>();
    const auto rawLength = *in.read<std::uint16_t>();
    const auto storedLength = *in.read<std::uint16_t>();
    const auto stored = in.readBytes(storedLength);
    check(stored.has_value() && in.atEnd());
    check(rawLength == (cells + 7) / 8 && rawLength <= DesktopWire::maxRepairMaskBytes);
    if (compressed == 0) {
        check(storedLength == rawLength);
        return;
    }
    // Compression must pay off: a mask whose compressed form is not strictly shorter has to be
    // stored raw with the flag at 0.
    check(compressed == 1 && storedLength < rawLength);
    Bytes inflated(rawLength);
    uLongf inflatedLength = rawLength;
    // The buffer holds exactly rawLength bytes, so data that inflates to more makes uncompress()
    // fail, and data that inflates to less is caught by the length check that follows.
    check(uncompress(inflated.data(), &inflatedLength, stored->data(), storedLength) == Z_OK);
    check(inflatedLength == rawLength);
}

// Decodes one frame and checks it against the limits of its kind; returns the text of a text record.
std::string checkFrame(const Bytes& frame, std::uint8_t expectedKind) {
    const auto header = DesktopWireRecord::header(frame);
    check(header.has_value() && header->kind == expectedKind);
    check(header->length == frame.size() - DesktopWire::headerSize);
    const auto record = DesktopWireRecord::parse(frame);
    // Parsing and framing again must reproduce the same bytes, so nothing in the frame is lost or
    // ignored by the parser.
    check(record.has_value() && record->framed() == frame);
    bigEndian::Reader in(record->payload);
    const auto size = record->payload.size();

    // The two kinds of variable length return from this switch, before fixedPayloadSize() would
    // abort on them.
    switch (record->kind) {
    case DesktopWire::Kind::text: {
        const auto count = *in.read<std::uint16_t>();
        // The count prefix must account for the whole payload: three bytes of text give count 3
        // and size 5.
        check(count >= 1 && count <= DesktopWire::maxTextLen && size == 2U + count);
        const auto bytes = *in.readBytes(count);
        return std::string(bytes.begin(), bytes.end());
    }
    case DesktopWire::Kind::surfaceAck:
        checkSurfaceAck(in);
        return {};
    default: break;
    }
    // This has to precede the reads below: they dereference their optionals unchecked and rely on
    // the payload having its full size.
    check(size == fixedPayloadSize(record->kind));
    switch (record->kind) {
    case DesktopWire::Kind::start: {
        (void)in.readBytes(8);
        const auto maxW = *in.read<std::uint32_t>();
        const auto maxH = *in.read<std::uint32_t>();
        const auto fps = *in.read<std::uint8_t>();
        const auto bitrate = *in.read<std::uint32_t>();
        (void)in.read<std::uint8_t>();
        check(maxW >= 160 && maxW <= 3840 && maxH >= 160 && maxH <= 3840 && fps >= 1 && fps <= 60);
        check(bitrate >= 250 && bitrate <= 40'000 && desktopVideoCodecIDFromRaw(*in.read<std::uint8_t>()));
        break;
    }
    case DesktopWire::Kind::setStream: {
        const auto bitrate = *in.read<std::uint32_t>();
        check(bitrate >= 250 && bitrate <= 40'000);
        break;
    }
    case DesktopWire::Kind::setViewport: {
        const std::uint32_t w = *in.read<std::uint16_t>();
        const std::uint32_t h = *in.read<std::uint16_t>();
        const std::uint32_t scale = *in.read<std::uint16_t>();
        check(w > 0 && h > 0 && (scale == 100 || scale == 200));
        // The scaled size in pixels must fit too: at scale 200 a width of 1920 gives 3840 and
        // passes, while 1921 gives 3842 and fails.
        check((w * scale + 99) / 100 <= 3840 && (h * scale + 99) / 100 <= 3840);
        break;
    }
    case DesktopWire::Kind::pointer:
        (void)in.readBytes(8);
        // && evaluates left to right, so the floats are read in wire order; a false left side
        // skips the next read, but then the check aborts anyway.
        check(isUnit(*in.readFloat()) && isUnit(*in.readFloat()));
        check(within(*in.readFloat(), 1) && within(*in.readFloat(), 1));
        break;
    case DesktopWire::Kind::button:
        (void)in.readBytes(12);
        check(*in.read<std::uint8_t>() <= 2);
        check(*in.read<std::uint8_t>() <= 1);
        check(isUnit(*in.readFloat()) && isUnit(*in.readFloat()));
        break;
    case DesktopWire::Kind::scroll:
        (void)in.readBytes(12);
        check(R::scrollPhaseFromRaw(*in.read<std::uint8_t>()).has_value());
        check(within(*in.readFloat(), 64) && within(*in.readFloat(), 64));
        check(isUnit(*in.readFloat()) && isUnit(*in.readFloat()));
        break;
    case DesktopWire::Kind::key:
        (void)in.readBytes(7);
        check(*in.read<std::uint16_t>() <= DesktopWire::knownModifiers);
        break;
    case DesktopWire::Kind::gesture: {
        (void)in.readBytes(12);
        const auto kind = *in.read<std::uint8_t>();
        check(kind >= 1 && kind <= 7 && R::scrollPhaseFromRaw(*in.read<std::uint8_t>()).has_value());
        const auto value = *in.readFloat();
        const auto direction = *in.readFloat();
        check(within(value, 360) && within(direction, 10'000));
        check(isUnit(*in.readFloat()) && isUnit(*in.readFloat()));
        break;
    }
    // For the remaining kinds, such as setStillBox and linkReport, any field value is accepted and
    // the size check above is the whole test.
    default: break;
    }
    return {};
}

}  // namespace

// Sends one record through frame() and frames(), requires the two to agree, then puts the split
// frames back together and compares them with the record. Only DesktopEncodeError counts as a
// refusal; any other exception escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const R record = pickRecord(in);

    // Stays empty when frame() refuses the record, which the comparisons with frames() below
    // depend on.
    std::optional<Bytes> single;
    try {
        single = DesktopClientRecordEncoder::frame(record);
        // checkFrame returns an empty string for kinds other than text, so the emptiness test
        // binds only text records.
        check(!checkFrame(*single, record.kind()).empty() || record.kind() != DesktopWire::Kind::text);
    } catch (const DesktopEncodeError&) {
    }

    std::vector<Bytes> all;
    try {
        all = DesktopClientRecordEncoder::frames(record);
    } catch (const DesktopEncodeError&) {
        // Only text and scroll are split; everything else fails exactly when frame() fails.
        check(!single);
        return 0;
    }
    check(!all.empty());
    if (single) {
        // A record frame() accepts needs no splitting.
        check(all.size() == 1 && all.front() == *single);
    }

    std::string joined;
    // Doubles hold each float step exactly and leave spare precision for the running sum, where a
    // float sum could round.
    double sumX = 0;
    double sumY = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        joined += checkFrame(all[i], record.kind());
        if (const auto* scroll = std::get_if<R::Scroll>(&record.value)) {
            // Skips the header and the 12 bytes before the phase. checkFrame has already confirmed
            // the scroll payload's 29 bytes, so the subspan and the reads stay in bounds.
            bigEndian::Reader in(std::span(all[i]).subspan(DesktopWire::headerSize + 12));
            const auto phase = *R::scrollPhaseFromRaw(*in.read<std::uint8_t>());
            sumX += *in.readFloat();
            sumY += *in.readFloat();
            const bool first = i == 0;
            const bool last = i + 1 == all.size();
            // A split must still look like one gesture: began appears only on the first step,
            // ended or cancelled only on the last. Three steps of an ended scroll read changed,
            // changed, ended.
            switch (scroll->phase) {
            case R::ScrollPhase::began: check(phase == (first ? R::ScrollPhase::began : R::ScrollPhase::changed)); break;
            case R::ScrollPhase::changed: check(phase == R::ScrollPhase::changed); break;
            default: check(phase == (last ? scroll->phase : R::ScrollPhase::changed)); break;
            }
        }
    }
    if (const auto* text = std::get_if<R::Text>(&record.value)) {
        // Every byte must survive the cuts in order, including those of multi-byte characters.
        check(joined == text->text);
    }
    if (const auto* scroll = std::get_if<R::Scroll>(&record.value)) {
        // The steps add up to the delta exactly, in as few records as the 64-line limit allows.
        check(sumX == scroll->dx && sumY == scroll->dy);
        const double largest = std::max(std::fabs(scroll->dx), std::fabs(scroll->dy));
        // A delta of 130 needs ceil(130 / 64) = 3 records and one of 64 needs 1. A zero delta
        // gives 0, which the max raises to 1, because the phase still has to be sent.
        check(all.size() == std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(largest / 64.0))));
    }
    return 0;
}
