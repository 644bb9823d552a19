#pragma once

#include <stdexcept>
#include <string>

namespace zendrova {

/// The base of every exception the library throws of its own, so an application can catch them
/// in one place. Failures of the file system stay std::system_error and
/// std::filesystem::filesystem_error, passed through as the system reported them.
class Error : public std::runtime_error {
public:
    /// An error whose what() is `what`.
    explicit Error(const std::string& what) : std::runtime_error(what) {}
    /// An error whose what() is `what`.
    explicit Error(const char* what) : std::runtime_error(what) {}
    ~Error() override;
};

}  // namespace zendrova
