# Compile options shared by every target of the project.
add_library(zendrova-options INTERFACE)
target_compile_options(zendrova-options INTERFACE -Wall -Wextra -Wpedantic)
if(ZENDROVA_WERROR)
  target_compile_options(zendrova-options INTERFACE -Werror)
  # GCC 12's flow analysis reports impossible sizes inside libstdc++'s own string and vector
  # copies once they are inlined at -O2 and above; those stay warnings rather than errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(zendrova-options INTERFACE -Wno-error=restrict -Wno-error=array-bounds
                                                      -Wno-error=stringop-overflow)
  endif()
endif()
# A fuzz build runs the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer as well,
# unless other sanitizers are named.
if(ZENDROVA_FUZZ AND NOT ZENDROVA_SANITIZE)
  set(ZENDROVA_SANITIZE address,undefined)
endif()
if(ZENDROVA_SANITIZE)
  target_compile_options(zendrova-options INTERFACE -fsanitize=${ZENDROVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(zendrova-options INTERFACE -fsanitize=${ZENDROVA_SANITIZE})
  # clang 14 cannot emit coroutines with its check of calls through mistyped function pointers
  # ("Cannot represent a difference across sections"); GCC has no such check.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND ZENDROVA_SANITIZE MATCHES "undefined")
    target_compile_options(zendrova-options INTERFACE -fno-sanitize=function)
  endif()
endif()

# In a fuzz build the code the fuzz targets drive reports coverage to libFuzzer; programs and
# tests that link it get the sanitizer runtime's empty coverage hooks.
function(zendrova_fuzz_coverage target)
  if(ZENDROVA_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# A unity build compiles each source as an included file, where GCC takes types in anonymous
# namespaces for ones declared in a header; the ordinary build keeps that warning.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zendrova-options INTERFACE -Wno-subobject-linkage)
endif()
