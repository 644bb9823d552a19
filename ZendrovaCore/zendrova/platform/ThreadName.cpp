/*
 * Cuts the name before setting it, because pthread_setname_np refuses a longer one with ERANGE.
 */
#include "zendrova/platform/ThreadName.hpp"

#include <pthread.h>

#include <string>

namespace zendrova {

void setCurrentThreadName(std::string_view name) {
    const std::string cut(name.substr(0, maxThreadNameBytes));
    (void)::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace zendrova
