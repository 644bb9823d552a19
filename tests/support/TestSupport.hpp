#pragma once

#include <filesystem>
#include <string>

namespace zendrova::test {

// A fresh directory under $TMPDIR, removed with everything in it when the value goes away.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// True when the test runs as root, so it may create namespaces, devices and foreign-owned files.
bool runningAsRoot();

// Reads a whole file; throws std::system_error when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes a whole file, replacing it.
void writeFile(const std::filesystem::path& path, std::string_view contents);

}  // namespace zendrova::test
