/*
 * Creates TUN devices inside a network namespace and checks their names, flags and lifetime. A
 * device lasts as long as its descriptor is open, so the tests hold the returned objects to keep
 * names taken and reset one to free its name.
 */
#include "zendrova/platform/TunDevice.hpp"

#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/NetworkNamespace.hpp"

namespace zendrova {
namespace {

using test::runInNetworkNamespace;

bool interfaceExists(const std::string& name) { return ::if_nametoindex(name.c_str()) != 0; }

// The kernel unregisters a closed device after an RCU grace period; give it a little while.
bool interfaceGoneSoon(const std::string& name) {
    // Up to 200 tries 10 ms apart, so it gives up after about two seconds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!interfaceExists(name)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(TunDevice, CreatesNumberedTunDevicesThatVanishWhenTheDescriptorCloses) {
    runInNetworkNamespace([] {
        auto first = createTunDevice();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name, "utun0");

        // The descriptor is attached to a layer-3 device of that name that passes no packet header.
        ifreq attached{};
        ASSERT_EQ(::ioctl(first->descriptor.get(), TUNGETIFF, &attached), 0);
        EXPECT_STREQ(attached.ifr_name, "utun0");
        // IFF_TAP is in the mask so that the comparison also proves it is not set.
        EXPECT_EQ(attached.ifr_flags & (IFF_TUN | IFF_TAP | IFF_NO_PI), IFF_TUN | IFF_NO_PI);

        auto second = createTunDevice();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->name, "utun1");
        EXPECT_TRUE(interfaceExists("utun0"));
        EXPECT_TRUE(interfaceExists("utun1"));

        first->descriptor.reset();
        // This wait has to come before the third device is created: while utun0 is still
        // registered, its number is not free.
        EXPECT_TRUE(interfaceGoneSoon("utun0"));
        EXPECT_TRUE(interfaceExists("utun1"));

        // The freed unit is the first free one again.
        auto third = createTunDevice();
        ASSERT_TRUE(third);
        EXPECT_EQ(third->name, "utun0");
    });
}

TEST(TunDevice, HonoursOtherTemplatesAndRefusesBadOrTakenNames) {
    runInNetworkNamespace([] {
        auto custom = createTunDevice("ztest%d");
        ASSERT_TRUE(custom);
        EXPECT_EQ(custom->name, "ztest0");

        auto fixed = createTunDevice("fixed7");
        // `fixed` stays in scope, so its descriptor is still open when the same name is requested
        // again.
        ASSERT_TRUE(fixed);
        EXPECT_EQ(fixed->name, "fixed7");
        EXPECT_FALSE(createTunDevice("fixed7")) << "a device that is in use must not be shared";

        // Sixteen characters, one more than fit in IFNAMSIZ, which is 16 with the terminating NUL.
        EXPECT_FALSE(createTunDevice("sixteen-chars-xx")) << "longer than an interface name";
        // The explicit length 6 keeps the part after the NUL; as a C string the name would be just
        // "ut".
        EXPECT_FALSE(createTunDevice(std::string_view("ut\0n%d", 6))) << "embedded NUL";
        EXPECT_FALSE(createTunDevice("lo")) << "an existing non-TUN interface";
    });
}

}  // namespace
}  // namespace zendrova
