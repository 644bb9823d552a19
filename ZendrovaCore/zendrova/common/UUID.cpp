/*
 * Converts between identifier bytes and text through libuuid, checking the shape of the text
 * before the library sees it.
 */
#include "zendrova/common/UUID.hpp"

#include <uuid/uuid.h>

#include <cctype>

namespace zendrova {

UUID UUID::random() {
    UUID out;
    uuid_generate_random(out.bytes.data());
    return out;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    // uuid_parse wants a terminated string of exactly 36 characters.
    if (text.size() != 36) {
        // The copy below fills 36 of the buffer's 37 bytes, so no other length may get past here.
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = (i == 8 || i == 13 || i == 18 || i == 23);
        // isxdigit is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hyphen ? c != '-' : std::isxdigit(c) == 0) {
            return std::nullopt;
        }
    }
    char buffer[37];
    text.copy(buffer, 36);
    buffer[36] = '\0';
    UUID out;
    if (uuid_parse(buffer, out.bytes.data()) != 0) {
        return std::nullopt;
    }
    return out;
}

std::string UUID::text() const {
    char buffer[37];
    uuid_unparse_upper(bytes.data(), buffer);
    return std::string(buffer, 36);
}

}  // namespace zendrova
