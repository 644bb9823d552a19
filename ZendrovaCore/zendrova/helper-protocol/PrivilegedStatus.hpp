#pragma once

#include "zendrova/helper-protocol/HelperRegistrationState.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zendrova {

/// What the application shows about the TUN feature. A value type over six cases, written
/// and compared like an enumeration: `status == PrivilegedStatus::enabled`.
class PrivilegedStatus {
public:
    /// The six statuses.
    enum Case : std::uint8_t {
        unsignedBuild,
        outsideApplications,
        notRegistered,
        awaitingApproval,
        enabled,
        needsReapproval,
    };

    /// Implicit, so that a case can stand wherever a status is expected.
    constexpr PrivilegedStatus(Case value) : value_(value) {}

    /// Signing first, then the install location, then the registration state.
    static PrivilegedStatus resolve(HelperRegistrationState registration, bool buildIsSigned,
                                    bool inApplications);

    /// The note shown to the user; absent when there is nothing to say.
    std::optional<std::string_view> note() const;
    /// Whether the user may turn the TUN feature on from this status.
    bool allowsEnabling() const;

    /// The case.
    constexpr Case value() const { return value_; }
    /// Field-wise equality.
    bool operator==(const PrivilegedStatus&) const = default;

private:
    Case value_;
};

}  // namespace zendrova

template <>
/// Hashes a status by its case.
struct std::hash<zendrova::PrivilegedStatus> {
    /// The case's hash.
    std::size_t operator()(zendrova::PrivilegedStatus status) const noexcept {
        return std::hash<int>{}(static_cast<int>(status.value()));
    }
};
