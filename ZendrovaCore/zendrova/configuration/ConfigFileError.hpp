#pragma once

#include "zendrova/common/Error.hpp"

#include <cstdint>
#include <string>

namespace zendrova {

/// A refusal of a configuration file operation. The case and its payload are values that callers
/// compare; what() is the text shown to users.
class ConfigFileError : public Error {
public:
    enum class Case : std::uint8_t {
        lockFailed = 0,
        instanceBusy = 1,
        invalidInstance = 2,
        instanceExists = 3,
        instanceMissing = 4,
        missingRendezvous = 5,
        invalidExposePorts = 6,
        noMemberList = 7,
        /// Something other than a regular file (a FIFO, a directory, a device) where the
        /// configuration file belongs; it is refused instead of read.
        notRegularFile = 8,
        /// A write whose new text, read back, would not give what was meant: the text ends inside
        /// an unterminated multi-line string or array that would swallow what was added.
        uneditableText = 9,
    };

    static ConfigFileError lockFailed(std::int32_t errorNumber);
    static ConfigFileError instanceBusy(std::string instance);
    static ConfigFileError invalidInstance(std::string instance);
    static ConfigFileError instanceExists(std::string instance);
    static ConfigFileError instanceMissing(std::string instance);
    static ConfigFileError missingRendezvous(std::string instance);
    static ConfigFileError invalidExposePorts(std::string problem);
    static ConfigFileError noMemberList(std::string instance);
    static ConfigFileError notRegularFile(std::string path);
    static ConfigFileError uneditableText(std::string path);

    Case kind() const noexcept { return case_; }
    /// The errno of lockFailed; 0 for the other cases.
    std::int32_t errorNumber() const noexcept { return errorNumber_; }
    /// The instance name, the problem text of invalidExposePorts or the path of notRegularFile and
    /// uneditableText;
    /// empty for lockFailed.
    const std::string& subject() const noexcept { return subject_; }

    const std::string& errorDescription() const noexcept { return description_; }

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
