/* A preloaded library (LD_PRELOAD) that stands between a program and the C library's file-system
 * calls, so a test can make one chosen call of an operation fail the way a disk or a kernel can.
 *
 * Nothing happens until the program calls zendrova_fault_arm(). From then on every file-system
 * call below is counted, and call number ZENDROVA_FAULT_AT (1 for the first) gets
 * ZENDROVA_FAULT_ACTION instead of its normal result:
 *   EIO, ENOSPC, EDQUOT, EINTR   the call fails with that errno and does nothing (close and
 *                                closedir still release the descriptor, as Linux does)
 *   short                        a read or write moves only half of the bytes asked for (at least
 *                                one); any other call goes through unchanged
 *   exit                         the process ends there with _exit(77), before the call is made
 * Without ZENDROVA_FAULT_AT the calls are only counted. zendrova_fault_disarm() stops counting
 * and returns the number of calls made while armed; zendrova_fault_call_name() names the call
 * that was hit, zendrova_fault_call_name_at(n) the n-th call of the last armed run (among the
 * first 4096). The counting is meant for one thread (the operation under test). */

#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/* Defines functions with the same names as the C library's file calls, so a program's calls land
   here first and are then forwarded, shortened or failed. Each wrapper looks up the next
   definition of its own name through fault_real, then asks fault_next what to do with this call.
   The static variables below carry the settings from arming to the wrappers and the count and
   names back to the test, with no locking. Arm right before the operation under test and disarm
   right after it; the count and the names stay readable until the next arming. */
enum fault_action { fault_none, fault_errno, fault_short, fault_exit };

/* While this is 0 the wrappers still run, but they only forward. */
static int fault_armed;
/* Kept after disarming, because zendrova_fault_call_name_at uses it as its upper bound. */
static long fault_calls;
/* A value of 0 matches no call, since fault_next increments the count before comparing and so
   compares 1 first. */
static long fault_at;
static enum fault_action fault_kind;
/* Has meaning only while fault_kind is fault_errno; arming with another action leaves the old
   value here. */
static int fault_error;
static const char* fault_hit_name = "";
/* Holds pointers to the string literals that the wrapper macros make with the # operator, so
   nothing is copied or freed. Arming does not clear old entries; the bound on fault_calls hides
   them. */
static const char* fault_names[4096];

/* Reads the environment anew on each call, so one process can change the variables and run the
   operation again with another call number. Returns 0 when armed, or -1 when the action word is
   unknown. */
int zendrova_fault_arm(void) {
    const char* at = getenv("ZENDROVA_FAULT_AT");
    const char* action = getenv("ZENDROVA_FAULT_ACTION");
    fault_calls = 0;
    /* atol gives 0 for text that does not start with a number, which leads to a run that only
       counts. */
    fault_at = at ? atol(at) : 0;
    fault_kind = fault_none;
    fault_hit_name = "";
    /* With a call number but no action, fault_kind stays fault_none: the chosen call has its name
       recorded but goes through normally. */
    if (fault_at > 0 && action) {
        if (strcmp(action, "short") == 0) {
            fault_kind = fault_short;
        } else if (strcmp(action, "exit") == 0) {
            fault_kind = fault_exit;
        } else {
            fault_kind = fault_errno;
            /* The final 0 marks an unknown word, which works because no errno constant is 0. */
            fault_error = strcmp(action, "EIO") == 0      ? EIO
                          : strcmp(action, "ENOSPC") == 0 ? ENOSPC
                          : strcmp(action, "EDQUOT") == 0 ? EDQUOT
                          : strcmp(action, "EINTR") == 0  ? EINTR
                                                          : 0;
            if (fault_error == 0) {
                return -1;
            }
        }
    }
    /* Set last, after the counters are reset and the action is accepted; an unknown action returns
       before reaching this line. */
    fault_armed = 1;
    return 0;
}

/* Leaves the count and names alone, so a second call returns the same number. */
long zendrova_fault_disarm(void) {
    fault_armed = 0;
    return fault_calls;
}

/* Gives the empty string when the run made fewer calls than the chosen number. After the exit
   action there is no process left to ask. */
const char* zendrova_fault_call_name(void) { return fault_hit_name; }

const char* zendrova_fault_call_name_at(long n) {
    /* The tests run left to right, so the array is indexed only when n is in range. The bound on
       fault_calls keeps out names left from a longer earlier run. After 5000 calls, n = 4096 reads
       fault_names[4095], while n = 4097 gives the empty string. */
    return n >= 1 && n <= fault_calls && n <= (long)(sizeof fault_names / sizeof fault_names[0]) ? fault_names[n - 1] : "";
}

/* Counts a call; the action to take for it. */
static enum fault_action fault_next(const char* name) {
    /* Returning before the increment keeps a test's own set-up and checks from shifting the call
       numbers. */
    if (!fault_armed) {
        return fault_none;
    }
    /* The count goes on when the table is full, so call 4097 can still be the chosen one; only its
       entry in the table is missing. */
    if (++fault_calls <= (long)(sizeof fault_names / sizeof fault_names[0])) {
        fault_names[fault_calls - 1] = name;
    }
    /* Equality, not "at least", limits the action to one call per armed run. With fault_at = 3,
       the third call is hit and a retry of it is call 4, which goes through. */
    if (fault_calls != fault_at) {
        return fault_none;
    }
    fault_hit_name = name;
    /* The wrappers ask for the action before making the real call, so ending here leaves that call
       undone. _exit skips atexit handlers and does not flush stdio buffers, so output still held
       in them is lost. */
    if (fault_kind == fault_exit) {
        _exit(77);
    }
    return fault_kind;
}

/* RTLD_NEXT searches the libraries loaded after this one. A default lookup could find the wrapper
   itself, which would then call itself without end. REAL stores the result in a static pointer, so
   each wrapper needs the lookup only once. */
static void* fault_real(const char* name) {
    void* real = dlsym(RTLD_NEXT, name);
    /* Without the real function the wrapper has nothing to forward to, so the process stops with
       the missing name. */
    if (!real) {
        fprintf(stderr, "fault injection: no %s in the C library\n", name);
        abort();
    }
    return real;
}

/* The next definition of `name`; memcpy because ISO C has no cast from object to function pointer. */
#define REAL(name, type)                                        \
    static __typeof__(type) real_##name;                        \
    if (!real_##name) {                                         \
        void* found = fault_real(#name);                        \
        memcpy(&real_##name, &found, sizeof found);             \
    }

/* Calls that fail without side effects: the errno action fails them, the others let them through. */
#define FAIL_OR_PASS(name, failure)                    \
    do {                                               \
        if (fault_next(#name) == fault_errno) {        \
            errno = fault_error;                       \
            return failure;                            \
        }                                              \
    } while (0)

/* Fetches the optional mode of the open calls. The caller must have run va_start and must run
   va_end afterwards. */
static mode_t fault_mode(int flags, va_list arguments) {
    /* A mode is passed only with O_CREAT or O_TMPFILE, and reading an argument that was not passed
       is undefined behaviour. O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are
       compared; a plain nonzero test would also match an ordinary directory open. */
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

/* The mode is taken out before any decision and always handed on as the third argument; it is 0,
   and ignored, when the flags call for none. An injected error returns before the real call, so no
   file is created or truncated. */
#define OPEN_FAMILY(name)                                                   \
    int name(const char* path, int flags, ...) {                            \
        va_list arguments;                                                  \
        va_start(arguments, flags);                                         \
        const mode_t mode = fault_mode(flags, arguments);                   \
        va_end(arguments);                                                  \
        REAL(name, int (*)(const char*, int, ...));                         \
        FAIL_OR_PASS(name, -1);                                             \
        return real_##name(path, flags, mode);                              \
    }
/* The plain and the 64 names are separate symbols, and a program built for large files may refer
   to the latter, so each needs its own wrapper and is counted under its own name. */
OPEN_FAMILY(open)
OPEN_FAMILY(open64)

#define OPENAT_FAMILY(name)                                                 \
    int name(int directory, const char* path, int flags, ...) {             \
        va_list arguments;                                                  \
        va_start(arguments, flags);                                         \
        const mode_t mode = fault_mode(flags, arguments);                   \
        va_end(arguments);                                                  \
        REAL(name, int (*)(int, const char*, int, ...));                    \
        FAIL_OR_PASS(name, -1);                                             \
        return real_##name(directory, path, flags, mode);                   \
    }
OPENAT_FAMILY(openat)
OPENAT_FAMILY(openat64)

int creat(const char* path, mode_t mode) {
    REAL(creat, int (*)(const char*, mode_t));
    /* An injected error returns here, so an existing file keeps its contents; the short action
       falls through to the real call. */
    FAIL_OR_PASS(creat, -1);
    return real_creat(path, mode);
}

/* Halves a byte count for the short action and returns it as it is for the others. */
static size_t fault_shortened(enum fault_action action, size_t count) {
    /* Rounds down: 7 becomes 3 and 2 becomes 1. Counts of 1 and 0 stay, because cutting 1 to 0
       would make a read look like end of file. */
    return action == fault_short && count > 1 ? count / 2 : count;
}

/* The action is kept in a variable because it is needed twice, and asking fault_next again would
   count the call twice. The real function gets the smaller count, so the returned length and the
   file position agree with the bytes moved: a chosen write of 8192 asks for 4096, and a caller
   that loops sends the rest as the next counted call. */
#define TRANSFER(name, buffer_type)                                                        \
    ssize_t name(int fd, buffer_type buffer, size_t count) {                               \
        REAL(name, ssize_t (*)(int, buffer_type, size_t));                                 \
        const enum fault_action action = fault_next(#name);                                \
        if (action == fault_errno) {                                                       \
            errno = fault_error;                                                           \
            return -1;                                                                     \
        }                                                                                  \
        return real_##name(fd, buffer, fault_shortened(action, count));                    \
    }
/* The buffer type is a parameter because each expansion must match the prototype in unistd.h,
   where read fills the buffer and write takes it as const. */
TRANSFER(read, void*)
TRANSFER(write, const void*)

#define POSITIONED_TRANSFER(name, buffer_type)                                             \
    ssize_t name(int fd, buffer_type buffer, size_t count, off_t offset) {                 \
        REAL(name, ssize_t (*)(int, buffer_type, size_t, off_t));                          \
        const enum fault_action action = fault_next(#name);                                \
        if (action == fault_errno) {                                                       \
            errno = fault_error;                                                           \
            return -1;                                                                     \
        }                                                                                  \
        return real_##name(fd, buffer, fault_shortened(action, count), offset);            \
    }
POSITIONED_TRANSFER(pread, void*)
POSITIONED_TRANSFER(pwrite, const void*)
POSITIONED_TRANSFER(pread64, void*)
POSITIONED_TRANSFER(pwrite64, const void*)

/* Calls that give a descriptor back: Linux releases it even when they report an error. */
#define RELEASE(name, type)                                  \
    int name(type handle) {                                  \
        REAL(name, &name);                                   \
        const enum fault_action action = fault_next(#name);  \
        const int result = real_##name(handle);              \
        if (action == fault_errno) {                         \
            errno = fault_error;                             \
            return -1;                                       \
        }                                                    \
        return result;                                       \
    }
RELEASE(close, int)
RELEASE(closedir, DIR*)

#define ONE_ARGUMENT(result_type, name, type, failure)               \
    result_type name(type a) {                                       \
        REAL(name, result_type (*)(type));                           \
        FAIL_OR_PASS(name, failure);                                 \
        return real_##name(a);                                       \
    }
#define TWO_ARGUMENTS(result_type, name, type1, type2, failure)      \
    result_type name(type1 a, type2 b) {                             \
        REAL(name, result_type (*)(type1, type2));                   \
        FAIL_OR_PASS(name, failure);                                 \
        return real_##name(a, b);                                    \
    }
#define THREE_ARGUMENTS(result_type, name, type1, type2, type3, failure)  \
    result_type name(type1 a, type2 b, type3 c) {                         \
        REAL(name, result_type (*)(type1, type2, type3));                 \
        FAIL_OR_PASS(name, failure);                                      \
        return real_##name(a, b, c);                                      \
    }
#define FOUR_ARGUMENTS(result_type, name, type1, type2, type3, type4, failure)  \
    result_type name(type1 a, type2 b, type3 c, type4 d) {                      \
        REAL(name, result_type (*)(type1, type2, type3, type4));                \
        FAIL_OR_PASS(name, failure);                                            \
        return real_##name(a, b, c, d);                                         \
    }
#define FIVE_ARGUMENTS(result_type, name, type1, type2, type3, type4, type5, failure)  \
    result_type name(type1 a, type2 b, type3 c, type4 d, type5 e) {                    \
        REAL(name, result_type (*)(type1, type2, type3, type4, type5));                \
        FAIL_OR_PASS(name, failure);                                                   \
        return real_##name(a, b, c, d, e);                                             \
    }

ONE_ARGUMENT(int, fsync, int, -1)
ONE_ARGUMENT(int, fdatasync, int, -1)
ONE_ARGUMENT(int, unlink, const char*, -1)
ONE_ARGUMENT(int, remove, const char*, -1)
ONE_ARGUMENT(int, rmdir, const char*, -1)
ONE_ARGUMENT(DIR*, opendir, const char*, NULL)
ONE_ARGUMENT(DIR*, fdopendir, int, NULL)
ONE_ARGUMENT(struct dirent*, readdir, DIR*, NULL)
ONE_ARGUMENT(struct dirent64*, readdir64, DIR*, NULL)
TWO_ARGUMENTS(int, rename, const char*, const char*, -1)
TWO_ARGUMENTS(int, link, const char*, const char*, -1)
TWO_ARGUMENTS(int, symlink, const char*, const char*, -1)
TWO_ARGUMENTS(int, stat, const char*, struct stat*, -1)
TWO_ARGUMENTS(int, lstat, const char*, struct stat*, -1)
TWO_ARGUMENTS(int, fstat, int, struct stat*, -1)
TWO_ARGUMENTS(int, stat64, const char*, struct stat64*, -1)
TWO_ARGUMENTS(int, lstat64, const char*, struct stat64*, -1)
TWO_ARGUMENTS(int, fstat64, int, struct stat64*, -1)
TWO_ARGUMENTS(int, ftruncate, int, off_t, -1)
TWO_ARGUMENTS(int, ftruncate64, int, off64_t, -1)
TWO_ARGUMENTS(int, mkdir, const char*, mode_t, -1)
TWO_ARGUMENTS(int, chmod, const char*, mode_t, -1)
TWO_ARGUMENTS(int, fchmod, int, mode_t, -1)
TWO_ARGUMENTS(int, flock, int, int, -1)
THREE_ARGUMENTS(int, unlinkat, int, const char*, int, -1)
THREE_ARGUMENTS(int, mkdirat, int, const char*, mode_t, -1)
THREE_ARGUMENTS(ssize_t, readlink, const char*, char*, size_t, -1)
FOUR_ARGUMENTS(int, renameat, int, const char*, int, const char*, -1)
FOUR_ARGUMENTS(int, fstatat, int, const char*, struct stat*, int, -1)
FOUR_ARGUMENTS(int, fstatat64, int, const char*, struct stat64*, int, -1)
FOUR_ARGUMENTS(ssize_t, readlinkat, int, const char*, char*, size_t, -1)
FOUR_ARGUMENTS(int, fchmodat, int, const char*, mode_t, int, -1)
FIVE_ARGUMENTS(int, renameat2, int, const char*, int, const char*, unsigned int, -1)
FIVE_ARGUMENTS(int, linkat, int, const char*, int, const char*, int, -1)
FIVE_ARGUMENTS(int, statx, int, const char*, int, unsigned int, struct statx*, -1)
