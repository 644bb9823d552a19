/*
 * Turns each refusal of a configuration operation into an error value with its user-facing text. A
 * static factory picks the case and its payload, and the private constructor has describe()
 * compose the message from the constants below for the Error base. Case, error number and subject
 * are kept beside the text, so callers can compare errors without parsing messages.
 */
#include "zendrova/configuration/ConfigFileError.hpp"

#include <cstring>

namespace zendrova {

namespace {

constexpr const char* lockFailedPrefix = "couldn't lock mesh configuration: ";
// A prefix that ends in a quote needs a suffix that starts with the closing one: subject home with
// existsSuffix gives "peer instance 'home' already exists".
constexpr const char* instancePrefix = "peer instance '";
constexpr const char* invalidInstancePrefix = "invalid peer instance '";
constexpr const char* busySuffix = "' is busy";
constexpr const char* existsSuffix = "' already exists";
constexpr const char* missingSuffix = "' does not exist";
constexpr const char* missingRendezvousSuffix = "' needs at least one rendezvous endpoint";
constexpr const char* configurationPrefix = "mesh configuration '";
constexpr const char* notRegularSuffix = "' is not a regular file";
constexpr const char* uneditableSuffix =
    "' cannot be edited safely: its text ends inside an unterminated string or array";
constexpr const char* exposePortsPrefix = "Expose ports: ";
constexpr const char* noMemberListSuffix =
    "' has no member list; make this computer the owner or rejoin with an invite first";

std::string systemText(std::int32_t errorNumber) {
    // The buffer dies with this call, so the text is copied into the returned std::string before
    // the function ends.
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

std::string describe(ConfigFileError::Case kind, std::int32_t errorNumber, const std::string& subject) {
    using Case = ConfigFileError::Case;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a Case added without a text.
    switch (kind) {
        case Case::lockFailed: return lockFailedPrefix + systemText(errorNumber);
        case Case::instanceBusy: return instancePrefix + subject + busySuffix;
        case Case::invalidInstance: return invalidInstancePrefix + subject + "'";
        case Case::instanceExists: return instancePrefix + subject + existsSuffix;
        case Case::instanceMissing: return instancePrefix + subject + missingSuffix;
        case Case::missingRendezvous: return instancePrefix + subject + missingRendezvousSuffix;
        // The subject is a whole phrase here rather than a name, so it gets no quotes around it.
        case Case::invalidExposePorts: return exposePortsPrefix + subject;
        case Case::noMemberList: return instancePrefix + subject + noMemberListSuffix;
        case Case::notRegularFile: return configurationPrefix + subject + notRegularSuffix;
        case Case::uneditableText: return configurationPrefix + subject + uneditableSuffix;
    }
    // Reached only for a value outside the enumerators; the message is then empty.
    return {};
}

}  // namespace

// The base is initialised before the members, so describe() reads the subject before it is moved
// into subject_. description_ comes last and copies the text the base already holds.
ConfigFileError::ConfigFileError(Case kind, std::int32_t errorNumber, std::string subject)
    : Error(describe(kind, errorNumber, subject)), case_(kind), errorNumber_(errorNumber),
      subject_(std::move(subject)), description_(what()) {}

ConfigFileError ConfigFileError::lockFailed(std::int32_t errorNumber) { return {Case::lockFailed, errorNumber, {}}; }
// Zero stands for no errno, here and in the factories below, so equality rests on case and
// subject.
ConfigFileError ConfigFileError::instanceBusy(std::string instance) { return {Case::instanceBusy, 0, std::move(instance)}; }
ConfigFileError ConfigFileError::invalidInstance(std::string instance) { return {Case::invalidInstance, 0, std::move(instance)}; }
ConfigFileError ConfigFileError::instanceExists(std::string instance) { return {Case::instanceExists, 0, std::move(instance)}; }
ConfigFileError ConfigFileError::instanceMissing(std::string instance) { return {Case::instanceMissing, 0, std::move(instance)}; }
ConfigFileError ConfigFileError::missingRendezvous(std::string instance) { return {Case::missingRendezvous, 0, std::move(instance)}; }
ConfigFileError ConfigFileError::invalidExposePorts(std::string problem) { return {Case::invalidExposePorts, 0, std::move(problem)}; }
ConfigFileError ConfigFileError::noMemberList(std::string instance) { return {Case::noMemberList, 0, std::move(instance)}; }
ConfigFileError ConfigFileError::notRegularFile(std::string path) { return {Case::notRegularFile, 0, std::move(path)}; }
ConfigFileError ConfigFileError::uneditableText(std::string path) { return {Case::uneditableText, 0, std::move(path)}; }

}  // namespace zendrova
