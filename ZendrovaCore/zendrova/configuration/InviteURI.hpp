#pragma once

#include "zendrova/common/Error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zendrova {

/// Why a text is not a usable invite. Carries no user-facing text: the interface words it.
class InviteURIError : public Error {
public:
    enum class Case : std::uint8_t { missingParameter, invalidParameter, notAnInvite, missingHost };

    static InviteURIError missingParameter(std::string name) { return {Case::missingParameter, std::move(name)}; }
    static InviteURIError invalidParameter(std::string name) { return {Case::invalidParameter, std::move(name)}; }
    static InviteURIError notAnInvite() { return {Case::notAnInvite, {}}; }
    static InviteURIError missingHost() { return {Case::missingHost, {}}; }

    Case kind() const noexcept { return case_; }
    /// The parameter name of missingParameter and invalidParameter; empty otherwise.
    const std::string& parameter() const noexcept { return parameter_; }
    // what() is a diagnostic for logs and test output, not for users.

    bool operator==(const InviteURIError& other) const {
        return case_ == other.case_ && parameter_ == other.parameter_;
    }

private:
    InviteURIError(Case kind, std::string parameter);

    Case case_;
    std::string parameter_;
};

/// A mesh invitation: "zendrova://<rendezvous>?n=<mesh>&h=<host peer>&k=…&t=…&g=…".
struct InviteURI {
    static constexpr const char* meshNameParameter = "n";
    static constexpr const char* hostPeerParameter = "h";
    /// Opaque values the daemon checks; here only their alphabet is checked.
    static constexpr const char* opaqueParameters[] = {"k", "t", "g"};
    static constexpr std::string_view opaqueAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

    std::string rendezvousURL;  ///< canonical rendezvous address
    std::string meshName;
    std::string hostPeerID;
    std::string raw;  ///< the whole invite, trimmed, as the daemon receives it

    /// Throws InviteURIError.
    static InviteURI parse(std::string_view text);

    /// Field-wise equality.
    bool operator==(const InviteURI&) const = default;
};

}  // namespace zendrova
