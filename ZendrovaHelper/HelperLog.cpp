#include "HelperLog.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zendrova {

std::string HelperLog::listening(std::string_view serviceName) {
    return "listening on " + std::string(serviceName);
}

std::string HelperLog::refusingUid(uid_t uid) {
    return "refusing uid " + std::to_string(uid) + ": not an administrator";
}

std::string HelperLog::tooManyConnections(uid_t uid, std::size_t limit) {
    return "refusing uid " + std::to_string(uid) + ": too many connections (at most " + std::to_string(limit) +
           " at once)";
}

std::string HelperLog::outOfResources(std::string_view what, int error) {
    return "refusing a connection: out of resources (" + std::string(what) + ": " + std::strerror(error) + ")";
}

std::string HelperLog::waitingToAccept(int error) {
    return "waiting to accept connections: out of resources (" + std::string(std::strerror(error)) + ")";
}

std::string HelperLog::refusingEveryConnection(std::string_view why) {
    return "refusing every connection: " + std::string(why);
}

void HelperLog::write(std::string_view message) {
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    ssize_t written;
    do {
        written = ::write(STDERR_FILENO, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}

}  // namespace zendrova
