#include "HelperLog.hpp"

#include <unistd.h>

#include <cerrno>

namespace zendrova {

std::string HelperLog::listening(std::string_view serviceName) {
    return "listening on " + std::string(serviceName);
}

std::string HelperLog::refusingUid(uid_t uid) {
    return "refusing uid " + std::to_string(uid) + ": not an administrator";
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
