#pragma once

// The built-in rendezvous service, used when the user names none. Its host is chosen when
// the library is built (ZENDROVA_DEFAULT_RENDEZVOUS_HOST).

#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// The built-in rendezvous service's host, address and password.
struct DefaultRendezvous {
    /// The default rendezvous needs no password.
    static constexpr std::string_view password = "";

    /// The host chosen when the library was built.
    static std::string_view host();
    /// "zendrova://" followed by the host.
    static const std::string& url();

    /// Whether the endpoint names the default service once both are in canonical form
    /// (scheme, default port and surrounding blanks do not matter; letter case does).
    /// A blank endpoint never matches.
    static bool matches(std::string_view endpoint);
    /// Whether any of them does.
    static bool matches(const std::vector<std::string>& endpoints);
};

}  // namespace zendrova
