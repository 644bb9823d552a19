#pragma once

// The verdict on a "mesh create" or "mesh join" run of the command-line tool, from its exit
// status and its error output.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zendrova {

/// Whether enrolling in a mesh succeeded, and what to tell the user when it did not.
struct EnrollOutcome {
    /// The tool enrolled the instance.
    struct Succeeded {
        /// Field-wise equality.
        bool operator==(const Succeeded&) const = default;
    };
    /// The tool failed.
    struct Failed {
        std::string details;  ///< shown to the user
        /// Field-wise equality.
        bool operator==(const Failed&) const = default;
    };
    /// The alternatives a value can hold.
    using Case = std::variant<Succeeded, Failed>;

    /// Shown when the tool failed without an "error:" line worth showing.
    static constexpr std::string_view fallbackDetails = "Could not join the mesh. Please try again.";
    /// The tool's error lines begin with this, in any letter case.
    static constexpr std::string_view errorPrefix = "error:";

    /// The alternative held.
    Case value;

    /// Exit status 0 succeeds whatever the output. Otherwise the details are the rest of the
    /// last "error:" line with something after the prefix, or the fallback text.
    static EnrollOutcome from(std::int32_t exitCode, std::string_view errorOutput);

    /// Field-wise equality.
    bool operator==(const EnrollOutcome&) const = default;
};

}  // namespace zendrova
