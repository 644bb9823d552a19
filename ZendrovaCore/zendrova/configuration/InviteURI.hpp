#pragma once

#include "zendrova/common/Error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zendrova {

/// Why a text is not a usable invite. Carries no user-facing text: the interface words it.
class InviteURIError : public Error {
public:
    /// What is wrong with the invite.
    enum class Case : std::uint8_t {
        missingParameter,  ///< a required parameter is absent
        invalidParameter,  ///< a parameter's value is not acceptable
        notAnInvite,       ///< the text does not start with the invite scheme
        missingHost,       ///< the invite names no rendezvous host
    };

    /// The required parameter `name` is absent.
    static InviteURIError missingParameter(std::string name) { return {Case::missingParameter, std::move(name)}; }
    /// The value of parameter `name` is not acceptable.
    static InviteURIError invalidParameter(std::string name) { return {Case::invalidParameter, std::move(name)}; }
    /// The text does not start with the invite scheme.

    static InviteURIError notAnInvite() { return {Case::notAnInvite, {}}; }
    /// The invite has no rendezvous host.
    static InviteURIError missingHost() { return {Case::missingHost, {}}; }

    /// What is wrong.
    Case kind() const noexcept { return case_; }
    /// The parameter name of missingParameter and invalidParameter; empty otherwise.
    const std::string& parameter() const noexcept { return parameter_; }
    // what() is a diagnostic for logs and test output, not for users.

    /// Field-wise equality.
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
    /// The parameter that carries the mesh name.
    static constexpr const char* meshNameParameter = "n";
    /// The parameter that carries the inviting peer's id.
    static constexpr const char* hostPeerParameter = "h";
    /// Opaque values the daemon checks; here only their alphabet is checked.
    static constexpr const char* opaqueParameters[] = {"k", "t", "g"};
    /// The characters allowed in the opaque values.
    static constexpr std::string_view opaqueAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

    std::string rendezvousURL;  ///< canonical rendezvous address
    std::string meshName;       ///< the mesh's name, percent-decoded
    std::string hostPeerID;     ///< the id of the peer that issued the invite, percent-decoded

    std::string raw;  ///< the whole invite, trimmed, as the daemon receives it

    /// Throws InviteURIError.
    static InviteURI parse(std::string_view text);

    /// Field-wise equality.
    bool operator==(const InviteURI&) const = default;
};

}  // namespace zendrova
