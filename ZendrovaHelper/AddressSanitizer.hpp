#pragma once

// ZENDROVA_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, 0 otherwise. GCC says so with
// a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZENDROVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENDROVA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ZENDROVA_ADDRESS_SANITIZER
#define ZENDROVA_ADDRESS_SANITIZER 0
#endif
