#pragma once

#include "zendrova/common/Error.hpp"

#include <cstdint>
#include <string>

namespace zendrova {

/// A refusal of a configuration file operation. The case and its payload are values that callers
/// compare; what() is the text shown to users.
class ConfigFileError : public Error {
public:
    /// What was refused.
    enum class Case : std::uint8_t {
        lockFailed = 0,          ///< the configuration lock could not be taken
        instanceBusy = 1,        ///< another process holds the peer instance's lock

        invalidInstance = 2,     ///< the peer instance name is not allowed
        instanceExists = 3,      ///< a peer instance of that name already exists
        instanceMissing = 4,     ///< no peer instance of that name exists
        missingRendezvous = 5,   ///< the peer instance names no rendezvous endpoint
        invalidExposePorts = 6,  ///< the exposed ports list has a problem
        noMemberList = 7,        ///< the peer instance has no member list yet
        /// Something other than a regular file (a FIFO, a directory, a device) where the
        /// configuration file belongs; it is refused instead of read.
        notRegularFile = 8,
        /// A write whose new text, read back, would not give what was meant: the text ends inside
        /// an unterminated multi-line string or array that would swallow what was added.
        uneditableText = 9,
    };

    /// Locking the configuration failed with this errno.
    static ConfigFileError lockFailed(std::int32_t errorNumber);
    /// Another process held the instance's lock for longer than the caller would wait.
    static ConfigFileError instanceBusy(std::string instance);
    /// The instance name is not a valid one.
    static ConfigFileError invalidInstance(std::string instance);
    /// An instance of this name already exists.
    static ConfigFileError instanceExists(std::string instance);
    /// No instance of this name exists.
    static ConfigFileError instanceMissing(std::string instance);
    /// The instance needs at least one rendezvous endpoint.
    static ConfigFileError missingRendezvous(std::string instance);
    /// The exposed ports list is refused; `problem` says why, in words shown to users.
    static ConfigFileError invalidExposePorts(std::string problem);
    /// The instance has no member list: it is neither the owner nor joined with an invite.
    static ConfigFileError noMemberList(std::string instance);
    /// The configuration at `path` is not a regular file.
    static ConfigFileError notRegularFile(std::string path);
    /// The configuration at `path` cannot be edited safely.
    static ConfigFileError uneditableText(std::string path);

    /// Which refusal this is.
    Case kind() const noexcept { return case_; }
    /// The errno of lockFailed; 0 for the other cases.
    std::int32_t errorNumber() const noexcept { return errorNumber_; }
    /// The instance name, the problem text of invalidExposePorts or the path of notRegularFile and
    /// uneditableText;
    /// empty for lockFailed.
    const std::string& subject() const noexcept { return subject_; }

    /// The text shown to users, the same as what().
    const std::string& errorDescription() const noexcept { return description_; }

    /// Field-wise equality.
    bool operator==(const ConfigFileError& other) const {
        return case_ == other.case_ && errorNumber_ == other.errorNumber_ && subject_ == other.subject_;
    }

private:
    ConfigFileError(Case kind, std::int32_t errorNumber, std::string subject);

    Case case_;
    std::int32_t errorNumber_;
    std::string subject_;
    std::string description_;
};

}  // namespace zendrova
