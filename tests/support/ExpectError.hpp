#pragma once

#include <gtest/gtest.h>

namespace zendrova::test {

// Runs `action`, which must throw an E equal to `expected` (E has operator== and what()).
template <typename E, typename Action>
void expectError(Action&& action, const E& expected) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << expected.what();
    } catch (const E& error) {
        EXPECT_EQ(error, expected) << error.what();
    }
}

}  // namespace zendrova::test
