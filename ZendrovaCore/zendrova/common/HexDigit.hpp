// Internal to the library: not installed.
#pragma once

namespace zendrova {

// The value of one ASCII hexadecimal digit of either case; -1 for any other byte (no locale is
// consulted, so a byte above 127 is never a digit).
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace zendrova
