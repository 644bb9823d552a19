// Heap use of the configuration checks that meet long outside names, measured with a replaced
// operator new (which serves the whole program, hence a program of its own).

#include "zendrova/configuration/MeshPaths.hpp"
#include "support/CountingHeap.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace zendrova {
namespace {

// A long name refused at its first character holds no list of all its characters on the way.
TEST(InstanceNameHeap, ALongRefusedNameIsNotListedCharacterByCharacter) {
    std::string name;
    while (name.size() < (2U << 20)) {
        name += "\u00e9";
    }
    ASSERT_TRUE(MeshPaths::validateInstanceName("\u00e9"));  // the character data is loaded once
    const std::size_t before = test::countingHeap::resetPeak();
    const auto error = MeshPaths::validateInstanceName(name);
    const std::size_t extra = test::countingHeap::peak() - before;
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, InstanceNameError::invalidCharacter("\u00e9"));
    EXPECT_LE(extra, 64U << 10) << "peak " << extra << " bytes for a name of " << name.size() << " bytes";
}

}  // namespace
}  // namespace zendrova
