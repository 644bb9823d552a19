#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

namespace zendrova {

// A desktop record failed a check before sending; it names the record or field that was refused.
class DesktopEncodeError : public std::runtime_error {
public:
    enum class Field {
        start,
        setStream,
        setViewport,
        pointer,
        button,
        scroll,
        keyModifiers,
        gesture,
        text,
        surfaceAckGeometry,
        surfaceAckRepair,
    };

    static std::string_view rawValue(Field field);
    static std::optional<Field> fromRaw(std::string_view raw);

    explicit DesktopEncodeError(Field field);

    Field field() const { return field_; }

private:
    Field field_;
};

}  // namespace zendrova
