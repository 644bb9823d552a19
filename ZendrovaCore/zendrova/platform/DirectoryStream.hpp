// Internal to the library: not installed.
#pragma once

#include <dirent.h>

#include <memory>

namespace zendrova {

struct DirectoryStreamCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// A directory opened for listing (opendir), closed when the value goes away, on every path.
using DirectoryStream = std::unique_ptr<DIR, DirectoryStreamCloser>;

}  // namespace zendrova
