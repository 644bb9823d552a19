// Internal to the library: not installed.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zendrova {

// Calls `visit(descriptor)` for every entry of an open /proc/<pid>/fd directory, in the
// kernel's order, while `visit` returns true. Uses getdents64 and a buffer on the stack only, so
// a forked child may call it before exec. 0 when the directory was read to its end or `visit`
// stopped; the errno when reading it failed (EIO for an entry the kernel cannot have written).
template <typename Visit>
int forEachDescriptorEntry(int directory, Visit visit) {
    alignas(8) char buffer[4096];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (length < 0) {
            return errno;
        }
        if (length == 0) {
            return 0;
        }
        for (long at = 0; at < length;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            std::uint16_t recordLength = 0;
            std::memcpy(&recordLength, buffer + at + 16, sizeof recordLength);
            if (recordLength == 0) {
                return EIO;
            }
            const char* name = buffer + at + 19;
            int descriptor = 0;
            bool numeric = *name != '\0';
            for (const char* digit = name; *digit != '\0' && numeric; ++digit) {
                numeric = *digit >= '0' && *digit <= '9' && descriptor <= (0x7fffffff - 9) / 10;
                descriptor = descriptor * 10 + (*digit - '0');
            }
            if (numeric && !visit(descriptor)) {
                return 0;
            }
            at += recordLength;
        }
    }
}

}  // namespace zendrova
