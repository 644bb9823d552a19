#include "zendrova/platform/CloseOnExec.hpp"

#include "zendrova/platform/DescriptorDirectory.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace zendrova {
namespace {

bool markOne(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    // EBADF: closed meanwhile, or never open, which is as good as marked.
    return (flags < 0 && errno == EBADF) || (flags >= 0 && ((flags & FD_CLOEXEC) != 0 ||
                                                            ::fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) == 0));
}

// Every descriptor the directory lists, the directory's own among them (it is closed next).
bool markListed(int lowest) {
    const int directory = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return false;
    }
    bool marked = true;
    const int listError = forEachDescriptorEntry(directory, [&](int descriptor) {
        marked = descriptor < lowest || markOne(descriptor);
        return marked;
    });
    const int error = listError != 0 ? listError : errno;
    ::close(directory);
    errno = error;
    return listError == 0 && marked;
}

// Every descriptor number the process could hold.
bool markEveryNumber(int lowest) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    const rlim_t end = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
    for (rlim_t descriptor = static_cast<rlim_t>(lowest); descriptor < end; ++descriptor) {
        if (!markOne(static_cast<int>(descriptor))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool markCloseOnExecFrom(int lowest) {
    if (::syscall(SYS_close_range, static_cast<unsigned>(lowest), ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    return markCloseOnExecWithoutCloseRange(lowest);
}

bool markCloseOnExecWithoutCloseRange(int lowest) {
    // Without /proc (a bare chroot, an early boot service, no descriptor left to open it): every
    // number, one by one.
    return markListed(lowest) || markEveryNumber(lowest);
}

}  // namespace zendrova
