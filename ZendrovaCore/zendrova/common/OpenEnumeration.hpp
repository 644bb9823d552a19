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
class OpenEnumeration {
public:
    using Case = CaseType;

    constexpr OpenEnumeration(Case known) : case_(known) {}  // NOLINT: a case is a value

    /// Known texts give their case; any other text gives `other` carrying it. Never fails.
    static Self fromRaw(std::string_view text) {
        if (const auto known = zendrova::fromRaw<Case>(text)) {
            return Self(*known);
        }
        return other(std::string(text));
    }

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

    Case value() const { return case_; }
    bool is(Case known) const { return case_ == known; }

    /// Field-wise equality.
    bool operator==(const OpenEnumeration&) const = default;

private:
    Case case_;
    std::string otherText_;
};

}  // namespace zendrova
