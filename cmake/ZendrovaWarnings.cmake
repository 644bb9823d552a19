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
if(ZENDROVA_SANITIZE)
  target_compile_options(zendrova-options INTERFACE -fsanitize=${ZENDROVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(zendrova-options INTERFACE -fsanitize=${ZENDROVA_SANITIZE})
endif()
if(ZENDROVA_FUZZ)
  target_compile_options(zendrova-options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(zendrova-options INTERFACE -fsanitize=address,undefined)
endif()
# A unity build compiles each source as an included file, where GCC takes types in anonymous
# namespaces for ones declared in a header; the ordinary build keeps that warning.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zendrova-options INTERFACE -Wno-subobject-linkage)
endif()
