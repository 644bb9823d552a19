# Every dependency is a Debian package installed by scripts/setup-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(CLI11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(ZENDROVA_PC REQUIRED IMPORTED_TARGET
  uuid icu-uc icu-i18n liburiparser libmnl libsecret-1 libsystemd)
# The few the library's lower layer (and so the root helper) links.
pkg_check_modules(ZENDROVA_BASE_PC REQUIRED IMPORTED_TARGET uuid libmnl libsystemd)

# Standalone Asio is header-only and ships no package file.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zendrova-asio INTERFACE)
target_include_directories(zendrova-asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(zendrova-asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

if(ZENDROVA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZENDROVA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
