# Installs the library, its headers, the CMake package, the pkg-config file,
# the helper, its client tool and the systemd units.
#
# Every piece belongs to one install component, and each component becomes one Debian package:
#   helper       the service, its client tool, units and manual pages   (zendrova-helper)
#   runtime      the shared library                                      (libzendrova-core0)
#   development  headers, the CMake package, the pkg-config file         (libzendrova-core-dev)
# A piece of the service installed without naming a component goes with the helper.
include(CMakePackageConfigHelpers)

# Sets `var` to the install directory CMAKE_INSTALL_<dir> as seen under `prefix`: as it is when
# the cache holds an absolute path, else below the prefix.
function(zendrova_install_dir var dir prefix)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(${var} "${CMAKE_INSTALL_${dir}}" PARENT_SCOPE)
  else()
    set(${var} "${prefix}/${CMAKE_INSTALL_${dir}}" PARENT_SCOPE)
  endif()
endfunction()
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME helper)

install(TARGETS zendrova-core EXPORT ZendrovaCoreTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# Only the public headers, each under include/zendrova/<folder>/.
include(${PROJECT_SOURCE_DIR}/cmake/ZendrovaPublicHeaders.cmake)
foreach(header IN LISTS ZENDROVA_PUBLIC_HEADERS)
  get_filename_component(header_dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/ZendrovaCore/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${header_dir} COMPONENT development)
endforeach()
install(EXPORT ZendrovaCoreTargets NAMESPACE ZendrovaCore::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZendrovaCore COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZendrovaCoreConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZendrovaCoreConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZendrovaCore)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZendrovaCoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZendrovaCoreConfig.cmake
              ${PROJECT_BINARY_DIR}/ZendrovaCoreConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZendrovaCore COMPONENT development)

# The pkg-config file derives its prefix from its own location, so an install with
# `cmake --install --prefix DIR` (or a relocated tree) describes itself, not the configured prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZENDROVA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZENDROVA_PC_UP "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" ZENDROVA_PC_UP "${ZENDROVA_PC_UP}")
  set(ZENDROVA_PC_PREFIX "\${pcfiledir}/${ZENDROVA_PC_UP}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  zendrova_install_dir(ZENDROVA_PC_${dir} ${dir} "\${prefix}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zendrova-core.pc.in
  ${PROJECT_BINARY_DIR}/zendrova-core.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zendrova-core.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(TARGET zendrova-helper)
  install(TARGETS zendrova-helper DESTINATION ${CMAKE_INSTALL_LIBEXECDIR} COMPONENT helper)
endif()
if(TARGET zendrova-helperctl)
  install(TARGETS zendrova-helperctl DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT helper)
endif()
if(TARGET zendrova-launcher)
  install(TARGETS zendrova-launcher DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT helper)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/install.cmake)
  include(${PROJECT_SOURCE_DIR}/packaging/install.cmake)
endif()

include(${PROJECT_SOURCE_DIR}/packaging/debian/packages.cmake)
