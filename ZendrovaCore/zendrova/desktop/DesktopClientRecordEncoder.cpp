/*
 * Checks client records against the wire limits and writes them as big-endian payloads. A record's
 * variant is visited by an encoder that throws DesktopEncodeError with the offending field, or
 * returns bytes that are then paired with the kind byte and framed. One record can need several
 * frames: long text is cut between characters where possible, large scrolls into bounded steps,
 * and each piece passes through the same encoder. No state is kept between calls, and an exception
 * part-way through a split leaves the caller of frames with no frames at all.
 */
#include "zendrova/desktop/DesktopClientRecordEncoder.hpp"

#include "zendrova/common/BigEndian.hpp"
#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/common/UTF8.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace zendrova {

namespace {

using Record = DesktopClientRecord;
using Field = DesktopEncodeError::Field;
using Bytes = std::vector<std::uint8_t>;

constexpr int repairMaskCompressionLevel = 6;
constexpr std::uint32_t maxViewportPixelsX100 = 384'099;  // 3,840 pixels, rounded up, at scale x100
constexpr std::uint8_t maxButton = 2;

void require(bool condition, Field field) {
    if (!condition) {
        throw DesktopEncodeError(field);
    }
}

// A finite number between 0 and 1 inclusive; -0.0 passes.
bool isUnit(float value) {
    return std::isfinite(value) && value >= 0.0F && value <= 1.0F;
}

// The bound is inclusive and applies to both signs; NaN and infinities fail whatever the bound is.
bool isWithin(float value, double bound) {
    return std::isfinite(value) && std::fabs(static_cast<double>(value)) <= bound;
}

// Room for every fixed-size payload at once: input records go out at input rate, and growing
// byte by byte would cost an allocation per doubling.
constexpr std::size_t fixedPayloadCapacity = 64;

struct PayloadWriter {
    Bytes out = [] {
        Bytes bytes;
        bytes.reserve(fixedPayloadCapacity);
        return bytes;
    }();

    // The non-template overloads below win for bool, phases and codecs, since overload resolution
    // prefers them on an exact match. Other values reach bigEndian::append with their own type, so
    // a field's type is part of the wire format.
    template <typename... Values>
    void put(Values... values) {
        (bigEndian::append(out, values), ...);
    }
    void put(bool flag) { out.push_back(flag ? 1 : 0); }
    void put(Record::ScrollPhase phase) { out.push_back(Record::rawValue(phase)); }
    void put(DesktopVideoCodecID codec) { out.push_back(rawValue(codec)); }
};

template <typename... Values>
Bytes payload(Values... values) {
    // The comma fold below runs left to right, so the order of the arguments is the order of the
    // fields on the wire.
    PayloadWriter writer;
    (writer.put(values), ...);
    // A member is not moved implicitly on return; without std::move the buffer would be copied.
    return std::move(writer.out);
}

// The bound on `value` and `direction` for each gesture kind, and whether they must be zero.
struct GestureBounds {
    double value;
    double direction;
    bool valueMustBeZero;
    bool directionMustBeZero;
};

// A must-be-zero flag is stricter than the bound beside it: kind 4 accepts just zero for both
// numbers although its bounds are 1. Kinds outside 1 to 7 have no bounds and are refused by the
// caller.
std::optional<GestureBounds> gestureBounds(std::uint8_t kind) {
    switch (kind) {
    case 1: return GestureBounds{16, 1, false, true};
    case 2: return GestureBounds{360, 1, false, true};
    case 3: return GestureBounds{1, 1, false, false};
    case 4: return GestureBounds{1, 1, true, true};
    case 5:
    case 6:
    case 7: return GestureBounds{16, 10'000, false, false};
    default: return std::nullopt;
    }
}

// The repair part's mask: compressed when that makes it strictly shorter, else raw.
void appendRepairMask(Bytes& out, const Bytes& mask) {
    // compress2 reads the buffer's capacity from compressedLength and replaces it with the length
    // written. compressBound supplies a capacity that suffices even for data that does not shrink.
    uLongf compressedLength = compressBound(static_cast<uLong>(mask.size()));
    Bytes compressed(compressedLength);
    const int status = compress2(compressed.data(), &compressedLength, mask.data(),
                                 static_cast<uLong>(mask.size()), repairMaskCompressionLevel);
    // A zlib failure falls back to the raw mask, so the repair request is still sent. A 100-byte
    // mask that compresses to 100 bytes is also stored raw, with flag 0 and both lengths 100.
    const bool useCompressed = status == Z_OK && compressedLength < mask.size();
    const Bytes::const_iterator storedBegin = useCompressed ? compressed.cbegin() : mask.cbegin();
    const std::size_t storedLength = useCompressed ? compressedLength : mask.size();
    out.push_back(useCompressed ? 1 : 0);
    // The 16-bit lengths rely on the caller having tied the mask's size to the cell count: 230,400
    // cells need 28,800 bytes, which fits.
    bigEndian::append(out, static_cast<std::uint16_t>(mask.size()));
    bigEndian::append(out, static_cast<std::uint16_t>(storedLength));
    out.insert(out.end(), storedBegin, storedBegin + static_cast<std::ptrdiff_t>(storedLength));
}

// Overloads that check their record do so before writing anything; those without a check accept
// every value of their fields. The layout of each payload is given by the argument order, so
// reordering arguments changes the format.
struct Encode {
    Bytes operator()(const Record::Start& r) const {
        require(DesktopWire::StreamLimits::bitrateKbps.contains(r.bitrateKbps) &&
                    DesktopWire::StreamLimits::fps.contains(r.fps) &&
                    DesktopWire::StreamLimits::edge.contains(r.maxW) &&
                    DesktopWire::StreamLimits::edge.contains(r.maxH),
                Field::start);
        return payload(r.displayID, r.geometryVersion, r.maxW, r.maxH, r.fps, r.bitrateKbps, r.options, r.codec);
    }

    Bytes operator()(const Record::SetStream& r) const {
        require(DesktopWire::StreamLimits::bitrateKbps.contains(r.bitrateKbps), Field::setStream);
        return payload(r.bitrateKbps, r.options);
    }

    Bytes operator()(const Record::SetViewport& r) const {
        // Widening to 32 bits keeps the product exact. At scale 200, 1,920 points give 384,000 and
        // pass, while 1,921 give 384,200 and fail.
        require(r.widthPoints != 0 && r.heightPoints != 0 && (r.scaleX100 == 100 || r.scaleX100 == 200) &&
                    std::uint32_t{r.widthPoints} * r.scaleX100 <= maxViewportPixelsX100 &&
                    std::uint32_t{r.heightPoints} * r.scaleX100 <= maxViewportPixelsX100,
                Field::setViewport);
        return payload(r.widthPoints, r.heightPoints, r.scaleX100);
    }

    Bytes operator()(const Record::SetStillBox& r) const { return payload(r.boxGen, r.stillW, r.stillH); }

    Bytes operator()(const Record::OpenSettings& r) const { return payload(r.target); }

    Bytes operator()(const Record::Pointer& r) const {
        require(isUnit(r.x) && isUnit(r.y) && isWithin(r.dx, 1) && isWithin(r.dy, 1), Field::pointer);
        return payload(r.displayID, r.geometryVersion, r.x, r.y, r.dx, r.dy);
    }

    Bytes operator()(const Record::Button& r) const {
        require(r.button <= maxButton && isUnit(r.x) && isUnit(r.y), Field::button);
        return payload(r.seq, r.displayID, r.geometryVersion, r.button, r.down, r.x, r.y);
    }

    Bytes operator()(const Record::Scroll& r) const {
        require(isWithin(r.dx, DesktopWire::maxScrollLines) && isWithin(r.dy, DesktopWire::maxScrollLines) &&
                    isUnit(r.x) && isUnit(r.y),
                Field::scroll);
        return payload(r.seq, r.displayID, r.geometryVersion, r.phase, r.dx, r.dy, r.x, r.y);
    }

    Bytes operator()(const Record::Key& r) const {
        require(r.modifiers <= DesktopWire::knownModifiers, Field::keyModifiers);
        return payload(r.seq, r.keycode, r.down, r.modifiers, r.isRepeat);
    }

    Bytes operator()(const Record::Gesture& r) const {
        const auto bounds = gestureBounds(r.kind);
        // This check must stay ahead of the next one, which dereferences bounds; for an unknown
        // kind that optional is empty.
        require(std::isfinite(r.value) && std::isfinite(r.direction) && bounds.has_value(), Field::gesture);
        require(isWithin(r.value, bounds->value) && isWithin(r.direction, bounds->direction) &&
                    (!bounds->valueMustBeZero || r.value == 0.0F) &&
                    (!bounds->directionMustBeZero || r.direction == 0.0F) && isUnit(r.x) && isUnit(r.y),
                Field::gesture);
        return payload(r.seq, r.displayID, r.geometryVersion, r.kind, r.phase, r.value, r.direction, r.x, r.y);
    }

    Bytes operator()(const Record::Text& r) const {
        require(!r.text.empty() && r.text.size() <= DesktopWire::maxTextLen && utf8::isValid(r.text), Field::text);
        // The cast makes the length prefix two bytes wide; the size check above keeps it from
        // truncating.
        Bytes out = payload(static_cast<std::uint16_t>(r.text.size()));
        out.insert(out.end(), r.text.begin(), r.text.end());
        return out;
    }

    Bytes operator()(const Record::SurfaceAck& r) const {
        // Even 65,535 x 65,535 fits in 32 bits, so the product cannot wrap before it is compared
        // with the limit.
        const std::uint32_t cells = std::uint32_t{r.cellsW} * r.cellsH;
        require(r.canvasW >= 1 && r.canvasW <= DesktopWire::StreamLimits::edge.upperBound && r.canvasH >= 1 &&
                    r.canvasH <= DesktopWire::StreamLimits::edge.upperBound && cells >= 1 &&
                    cells <= DesktopWire::maxSurfaceCells,
                Field::surfaceAckGeometry);
        if (r.repair) {
            // Rounds up to whole bytes: 9 cells give (9 + 7) / 8 = 2. The mask must have exactly
            // this length.
            const std::size_t maskLength = (cells + 7) / 8;
            require(r.repair->repairID != 0 && r.repair->captureID != 0 && r.repair->mask.size() == maskLength &&
                        maskLength <= DesktopWire::maxRepairMaskBytes,
                    Field::surfaceAckRepair);
        }
        // The presence flag ends the fixed part; the repair's identifiers and mask follow it only
        // when it is 1.
        Bytes out = payload(r.configEpoch, r.privacyEpoch, r.boxGen, r.canvasW, r.canvasH, r.cellsW, r.cellsH,
                            r.damageThroughCaptureID, r.repair.has_value());
        if (r.repair) {
            bigEndian::append(out, r.repair->repairID);
            bigEndian::append(out, r.repair->captureID);
            appendRepairMask(out, r.repair->mask);
        }
        return out;
    }

    Bytes operator()(const Record::LinkReport& r) const {
        return payload(r.owdMinUs, r.owdLastUs, r.bytesPerSec, r.frames);
    }

    Bytes operator()(const Record::CursorFeed& r) const { return payload(r.enabled); }

    Bytes operator()(const Record::Stop&) const { return {}; }

    Bytes operator()(const Record::RequestIDR&) const { return {}; }
};

// Gives a split scroll at most one beginning and one end. Over three steps, began becomes began,
// changed, changed, and ended becomes changed, changed, ended; cancelled is handled like ended.
Record::ScrollPhase stepPhase(Record::ScrollPhase phase, std::size_t index, std::size_t count) {
    switch (phase) {
    case Record::ScrollPhase::began:
        return index == 0 ? Record::ScrollPhase::began : Record::ScrollPhase::changed;
    case Record::ScrollPhase::changed:
        return Record::ScrollPhase::changed;
    default:
        return index + 1 == count ? phase : Record::ScrollPhase::changed;
    }
}

}  // namespace

DesktopWireRecord DesktopClientRecordEncoder::wireRecord(const DesktopClientRecord& record) {
    return DesktopWireRecord{record.kind(), std::visit(Encode{}, record.value)};
}

std::vector<std::uint8_t> DesktopClientRecordEncoder::frame(const DesktopClientRecord& record) {
    return wireRecord(record).framed();
}

std::vector<std::vector<std::uint8_t>> DesktopClientRecordEncoder::frames(const DesktopClientRecord& record) {
    std::vector<std::vector<std::uint8_t>> out;
    if (const auto* text = std::get_if<Record::Text>(&record.value)) {
        // Framed as it is cut: beyond the text and the frames, one record at a time is held.
        out.reserve(text->text.size() / DesktopWire::maxTextLen + 1);
        forEachTextChunk(text->text,
                         [&](std::string_view chunk) { out.push_back(frame(Record::Text{std::string(chunk)})); });
    } else if (const auto* scroll = std::get_if<Record::Scroll>(&record.value)) {
        // There is at least one step even when both distances are zero, so a scroll that just
        // reports a phase is still sent.
        for (const auto& step : splitScroll(*scroll)) {
            out.push_back(frame(step));
        }
    } else {
        out.push_back(frame(record));
    }
    return out;
}

// Passes consecutive views into the text to visit, in order and without gaps. The whole text is
// checked before the first visit, so invalid input produces no chunks.
void DesktopClientRecordEncoder::forEachTextChunk(std::string_view text,
                                                  const std::function<void(std::string_view)>& visit) {
    // Break iterator offsets are 32-bit; no sane insertion comes near that size.
    require(!text.empty() && text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
                utf8::isValid(text),
            Field::text);

    // Chunks are consecutive runs of the text, so only where the current one starts is kept.
    // Greedy packing: a piece that does not fit in the current chunk starts a new one.
    std::size_t chunkStart = 0;
    // With a limit of 1,022, a chunk of 1,000 bytes and a piece of 30 would make 1,030, so the
    // 1,000 bytes are visited and the piece opens the next chunk. Pieces must not exceed the limit
    // themselves, or an empty chunk could be visited.
    const auto place = [&](std::size_t pieceStart, std::size_t pieceEnd) {
        if (pieceEnd - chunkStart > DesktopWire::maxTextLen) {
            visit(text.substr(chunkStart, pieceStart - chunkStart));
            chunkStart = pieceStart;
        }
    };
    unicode::forEachCharacter(text, [&](std::string_view cluster) {
        // This subtraction needs cluster to be a view into text itself; a copy would make the
        // offset meaningless.
        const auto clusterStart = static_cast<std::size_t>(cluster.data() - text.data());
        if (cluster.size() <= DesktopWire::maxTextLen) {
            place(clusterStart, clusterStart + cluster.size());
            return true;
        }
        // One character longer than a record: cut it between its scalars instead.
        utf8::forEachScalar(cluster, [&](auto, std::size_t start, std::size_t end) {
            // The scalar's offsets count from the start of the cluster, so they are shifted to
            // offsets in the text.
            place(clusterStart + start, clusterStart + end);
            return true;
        });
        return true;
    });
    // place emits a chunk just when a later piece overflows it, so the last one is still pending
    // here. It is not empty, because chunkStart is the start of a piece.
    visit(text.substr(chunkStart));
}

// Copies each chunk, so the result stays valid after the memory behind text is gone.
std::vector<std::string> DesktopClientRecordEncoder::splitText(std::string_view text) {
    std::vector<std::string> chunks;
    forEachTextChunk(text, [&](std::string_view chunk) { chunks.emplace_back(chunk); });
    return chunks;
}

std::vector<DesktopClientRecord::Scroll> DesktopClientRecordEncoder::splitScroll(const DesktopClientRecord::Scroll& scroll) {
    // Besides limiting the number of steps, this keeps out NaN and infinities, whose remainders
    // would never reach zero and would keep the loop running.
    require(isWithin(scroll.dx, DesktopWire::maxSplitScrollLines) &&
                isWithin(scroll.dy, DesktopWire::maxSplitScrollLines),
            Field::scroll);

    constexpr double limit = DesktopWire::maxScrollLines;
    std::vector<Record::Scroll> steps;
    double remainingX = scroll.dx;
    double remainingY = scroll.dy;
    // Each step subtracts the clamped double, so the remainders reach exactly zero.
    do {
        // With a limit of 64, a scroll of (150, -10) becomes (64, -10), (64, 0) and (22, 0); an
        // axis that is used up adds zeros.
        const double stepX = std::clamp(remainingX, -limit, limit);
        const double stepY = std::clamp(remainingY, -limit, limit);
        Record::Scroll step = scroll;
        step.dx = static_cast<float>(stepX);
        step.dy = static_cast<float>(stepY);
        steps.push_back(step);
        remainingX -= stepX;
        remainingY -= stepY;
    } while (remainingX != 0.0 || remainingY != 0.0);

    // Phases are set in a second pass because the last step is known only once all steps exist.
    for (std::size_t index = 0; index < steps.size(); ++index) {
        steps[index].phase = stepPhase(scroll.phase, index, steps.size());
    }
    return steps;
}

}  // namespace zendrova
