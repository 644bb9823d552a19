/*
 * Maps a client record to the kind byte it is sent with by visiting its variant, and turns a raw
 * byte back into a scroll phase if it is one of the known values.
 */
#include "zendrova/desktop/DesktopClientRecord.hpp"

namespace zendrova {

namespace {

// There is one overload per variant case and no catch-all, so a case added to Value without an
// overload here stops std::visit from compiling instead of being sent with a wrong kind.
struct KindOf {
    using R = DesktopClientRecord;
    std::uint8_t operator()(const R::Start&) const { return DesktopWire::Kind::start; }
    std::uint8_t operator()(const R::SetStream&) const { return DesktopWire::Kind::setStream; }
    std::uint8_t operator()(const R::SetViewport&) const { return DesktopWire::Kind::setViewport; }
    std::uint8_t operator()(const R::SetStillBox&) const { return DesktopWire::Kind::setStillBox; }
    std::uint8_t operator()(const R::OpenSettings&) const { return DesktopWire::Kind::openSettings; }
    std::uint8_t operator()(const R::Pointer&) const { return DesktopWire::Kind::pointer; }
    std::uint8_t operator()(const R::Button&) const { return DesktopWire::Kind::button; }
    std::uint8_t operator()(const R::Scroll&) const { return DesktopWire::Kind::scroll; }
    std::uint8_t operator()(const R::Key&) const { return DesktopWire::Kind::key; }
    std::uint8_t operator()(const R::Gesture&) const { return DesktopWire::Kind::gesture; }
    std::uint8_t operator()(const R::Text&) const { return DesktopWire::Kind::text; }
    std::uint8_t operator()(const R::SurfaceAck&) const { return DesktopWire::Kind::surfaceAck; }
    std::uint8_t operator()(const R::LinkReport&) const { return DesktopWire::Kind::linkReport; }
    std::uint8_t operator()(const R::CursorFeed&) const { return DesktopWire::Kind::cursorFeed; }
    std::uint8_t operator()(const R::Stop&) const { return DesktopWire::Kind::stop; }
    std::uint8_t operator()(const R::RequestIDR&) const { return DesktopWire::Kind::requestIDR; }
};

}  // namespace

std::optional<DesktopClientRecord::ScrollPhase> DesktopClientRecord::scrollPhaseFromRaw(std::uint8_t raw) {
    switch (raw) {
    case 1:
    case 2:
    case 4:
    // These labels equal the enumerators, so the cast yields a named phase; 0 and combined bits
    // such as 3 go to the default.
    case 8: return static_cast<ScrollPhase>(raw);
    default: return std::nullopt;
    }
}

std::uint8_t DesktopClientRecord::kind() const { return std::visit(KindOf{}, value); }

}  // namespace zendrova
