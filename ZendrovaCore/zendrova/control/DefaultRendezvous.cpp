/*
 * Supplies the built-in rendezvous host and URL, and recognises that service in other spellings by
 * comparing canonical forms.
 */
#include "zendrova/control/DefaultRendezvous.hpp"

#include "zendrova/configuration/MeshAddress.hpp"

#include <algorithm>

#ifndef ZENDROVA_DEFAULT_RENDEZVOUS_HOST
#error "ZENDROVA_DEFAULT_RENDEZVOUS_HOST must name the default rendezvous host"
#endif

namespace zendrova {

namespace {

// Computed at the first call and then kept, since the host cannot change while the program runs.
const std::string& canonicalURL() {
    static const std::string canonical = MeshAddress::canonicalRendezvous(DefaultRendezvous::url());
    return canonical;
}

}  // namespace

std::string_view DefaultRendezvous::host() { return ZENDROVA_DEFAULT_RENDEZVOUS_HOST; }

const std::string& DefaultRendezvous::url() {
    static const std::string text = std::string(MeshAddress::scheme) + std::string(host());
    return text;
}

bool DefaultRendezvous::matches(std::string_view endpoint) {
    const auto canonical = MeshAddress::canonicalRendezvous(endpoint);
    // The emptiness test comes first, so a blank endpoint fails whatever the default's canonical
    // form is.
    return !canonical.empty() && canonical == canonicalURL();
}

// An empty list gives false.
bool DefaultRendezvous::matches(const std::vector<std::string>& endpoints) {
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [](const std::string& endpoint) { return matches(endpoint); });
}

}  // namespace zendrova
