#pragma once

#include "zendrova/common/RawText.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

// Protocol constants and vocabularies of the helper exchange.
namespace zendrova::HelperWire {

/// The only protocol version: sent as `wireVersion`, reported as `protocolVersion`.
inline constexpr std::uint16_t version = 1;
/// This helper's build number, reported in the status reply.
inline constexpr std::uint64_t build = 4;

/// Values of a request's `operation`.
enum class Operation { hello, openTun, repairConfigOwnership, retireIfIdle };

/// Values of a reply's `result`.
enum class Result { ok, busy, draining, unsupportedOperation, incompatibleProtocol, failed };

/// Values of a status reply's `lifecycle`.
enum class Lifecycle { running, draining };

/// Fixed messages of the refusals that carry one.
inline constexpr std::string_view unsupportedOperationMessage = "unsupported helper operation";
inline constexpr std::string_view incompatibleProtocolMessage = "unsupported helper protocol version";

/// Keys of the message dictionaries.
inline constexpr std::string_view requestKey = "request";
inline constexpr std::string_view replyKey = "reply";
inline constexpr std::string_view tunDescriptorKey = "tun_fd";

}  // namespace zendrova::HelperWire

namespace zendrova {

template <>
/// The wire texts of the operations.
struct RawTextTable<HelperWire::Operation> {
    using enum HelperWire::Operation;
    /// Each operation with its text.
    static constexpr std::array<std::pair<HelperWire::Operation, std::string_view>, 4> entries{{
        {hello, "hello"},
        {openTun, "openTun"},
        {repairConfigOwnership, "repairConfigOwnership"},
        {retireIfIdle, "retireIfIdle"},
    }};
};

template <>
/// The wire texts of the results.
struct RawTextTable<HelperWire::Result> {
    using enum HelperWire::Result;
    /// Each result with its text.
    static constexpr std::array<std::pair<HelperWire::Result, std::string_view>, 6> entries{{
        {ok, "ok"},
        {busy, "busy"},
        {draining, "draining"},
        {unsupportedOperation, "unsupportedOperation"},
        {incompatibleProtocol, "incompatibleProtocol"},
        {failed, "failed"},
    }};
};

template <>
/// The wire texts of the helper's lifecycle states.
struct RawTextTable<HelperWire::Lifecycle> {
    using enum HelperWire::Lifecycle;
    /// Each state with its text.
    static constexpr std::array<std::pair<HelperWire::Lifecycle, std::string_view>, 2> entries{{
        {running, "running"},
        {draining, "draining"},
    }};
};

}  // namespace zendrova
