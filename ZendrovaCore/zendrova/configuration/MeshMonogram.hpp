#pragma once

#include <string>
#include <string_view>

namespace zendrova {

/// The two-letter badge of a mesh.
struct MeshMonogram {

    /// The initials of the first two words, or the first two characters of a single word,
    /// upper-cased; "?" when the name has no letters or numbers.
    static std::string of(std::string_view name);
};

}  // namespace zendrova
