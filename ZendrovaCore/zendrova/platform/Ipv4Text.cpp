/*
 * Takes the octets from the top down, by shifts of 24, 16, 8 and 0 bits.
 */
#include "zendrova/platform/Ipv4Text.hpp"

namespace zendrova {

std::string ipv4Text(std::uint32_t address) {
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) {
            text.push_back('.');
        }
        text += std::to_string((address >> shift) & 0xFFu);
    }
    return text;
}

}  // namespace zendrova
