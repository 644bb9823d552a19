#pragma once

#include "zendrova/configuration/AccessLevel.hpp"
#include "zendrova/configuration/WebService.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// The local TCP services a peer offers to its mesh: entries of the form
/// `[https:// | http://][host:]port[=name[:path]][@level]`
/// or "all" (any letter case).
struct ExposePorts {
    /// An entry taken apart at a trailing `@level`.
    struct Split {
        std::string spec;                 ///< the entry without its level suffix
        std::optional<AccessLevel> level; ///< the level after `@`, if the entry names one


        /// Field-wise equality.
        bool operator==(const Split&) const = default;
    };

    /// The entries of typed text: split at "," and line feeds, trimmed, empty pieces dropped.
    static std::vector<std::string> parse(std::string_view text);

    /// The entries joined with ", ".
    static std::string format(const std::vector<std::string>& entries);

    /// The spec and level when the text after the entry's last "@" is a level; otherwise
    /// the entry unchanged and no level.
    static Split split(std::string_view entry);

    /// The spec with its level suffix replaced by `level` (removed when there is none).
    static std::string entry(std::string_view spec, std::optional<AccessLevel> level);

    /// The entry for a legacy web service; its level is not part of it.
    static std::string spec(const WebService& service);

    /// The first problem of a list, in the words the configuration error shows, or nothing.
    static std::optional<std::string> problem(const std::vector<std::string>& entries);
};

}  // namespace zendrova
