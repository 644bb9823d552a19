// The durability tests need the fault library loaded before the C library, which only the
// dynamic loader can arrange: without it, the program starts itself again with the library
// added to LD_PRELOAD. The library does nothing until a test arms it in a forked child.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // The runs make thousands of fsync calls; what is checked is their order and outcome, not the
    // disk, so they go to a memory file system when there is one and no other place was chosen.
    if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK | X_OK) == 0) {
        ::setenv("TMPDIR", "/dev/shm", 1);
    }
    constexpr const char* restarted = "ZENDROVA_FAULT_RESTARTED";
    if (::dlsym(RTLD_DEFAULT, "zendrova_fault_arm") == nullptr && std::getenv(restarted) == nullptr) {
        std::string preload = ZENDROVA_FAULT_LIBRARY;
        if (const char* others = std::getenv("LD_PRELOAD"); others && *others) {
            preload += ':';
            preload += others;
        }
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        ::setenv(restarted, "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("restarting with the fault library preloaded");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
