#pragma once

// An enumeration read from text that keeps the text of values it does not know, so that a
// newer peer's value survives a read and a write unchanged.
//
// A type derives from OpenEnumeration<Self, Case>, where Case lists the known values and ends
// with `other`, and RawTextTable<Case> gives the text of every case but `other`.

#include "zendrova/common/RawText.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace zendrova {

template <typename Self, HasRawTexts CaseType>
/// A closed set of known cases that also keeps any other text it reads (as the case `other`), so a value written by a newer peer survives a read and a write unchanged. `Self` is the deriving type.
class OpenEnumeration {
public:
    /// The known cases, `other` among them.
    using Case = CaseType;

    /// A known case.
    constexpr OpenEnumeration(Case known) : case_(known) {}  // NOLINT: a case is a value

    /// Known texts give their case; any other text gives `other` carrying it. Never fails.
    static Self fromRaw(std::string_view text) {
        if (const auto known = zendrova::fromRaw<Case>(text)) {
            return Self(*known);
        }
        return other(std::string(text));
    }

    /// The case `other`, keeping `text`.
    static Self other(std::string text) {
        Self value(Case::other);
        value.otherText_ = std::move(text);
        return value;
    }

    /// The text this value reads from and writes as; an `other` value writes its kept text.
    std::string rawValue() const {
        if (case_ == Case::other) {
            return otherText_;
        }
        return std::string(zendrova::rawValue(case_));
    }

    /// The case; `other` for a text that names no known case.
    Case value() const { return case_; }
    /// Whether the value is the case `known`.
    bool is(Case known) const { return case_ == known; }

    /// Field-wise equality.
    bool operator==(const OpenEnumeration&) const = default;

private:
    Case case_;
    std::string otherText_;
};

}  // namespace zendrova
