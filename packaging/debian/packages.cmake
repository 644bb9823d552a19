# Debian packages built by CPack's DEB generator from the install components:
#
#   cpack -G DEB          (in a configured and built tree)
#
# zendrova-helper, libzendrova-core0 and libzendrova-core-dev, each holding exactly what
# `cmake --install` puts into its component. Included by cmake/ZendrovaInstall.cmake.

set(ZENDROVA_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZENDROVA_DEB_RELEASE 1 CACHE STRING "Debian revision of the packages (the part after the hyphen)")

set(CPACK_PACKAGE_NAME zendrova)
set(CPACK_PACKAGE_VENDOR "Zendrova")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zendrova developers <linux@zendrova.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zendrova mesh VPN client: privileged helper and core library")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

# Installed into a staging DESTDIR with the real prefix, so that paths written at install time
# (the service unit's ExecStart) name the installed location, not the staging area.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL helper runtime development)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZENDROVA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The helper and its client link the core library of the runtime package, which is not
# installed yet: dpkg-shlibdeps runs in each component's staging directory and finds it in the
# sibling one.
zendrova_install_dir(runtime_libdir LIBDIR ${CPACK_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "../runtime${runtime_libdir}")

# Copyright and changelog in each package's documentation directory, compressed manual pages.
set(CPACK_PRE_BUILD_SCRIPTS ${ZENDROVA_PACKAGE_DIR}/prepare-staging.cmake)
set(CPACK_ZENDROVA_DEBIAN_DIR ${ZENDROVA_PACKAGE_DIR})

set(CPACK_DEBIAN_HELPER_PACKAGE_NAME zendrova-helper)
set(CPACK_DEBIAN_HELPER_PACKAGE_SECTION net)
# setfattr stamps the identity; deb-systemd-helper and deb-systemd-invoke handle the units.
set(CPACK_DEBIAN_HELPER_PACKAGE_DEPENDS "attr, init-system-helpers (>= 1.52)")
set(CPACK_COMPONENT_HELPER_DESCRIPTION "Zendrova privileged helper service
The privileged helper of the Zendrova mesh VPN client: a root service on a
Unix-domain socket, started by systemd on the first connection. It admits
only administrators running the Zendrova application, creates layer-3 TUN
devices with an overlay address, MTU and route, hands their descriptors
back, and gives users' mesh configuration back to them.
.
This package also holds zendrova-helperctl, the helper's command-line client.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzendrova-core${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Zendrova core library
The domain logic shared by the Zendrova application, its command-line tool
and its privileged helper: the helper protocol and TUN rules, the mesh
configuration file, the mesh daemon's control client, clipboard sharing,
remote-desktop records and lifecycle decisions.")
# Debian wants the dynamic linker cache refreshed through this trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${ZENDROVA_PACKAGE_DIR}/runtime/triggers)

# The pkg-config file names the private modules, and pkg-config reads them even for a shared
# build; the public headers use standalone Asio.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzendrova-core-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libasio-dev, uuid-dev, libicu-dev, liburiparser-dev, libmnl-dev, libsecret-1-dev, libsystemd-dev, libsqlite3-dev, zlib1g-dev, libssl-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Zendrova core library (development files)
Headers, the CMake package (find_package(ZendrovaCore)) and the pkg-config
file (zendrova-core) for building applications against the Zendrova core
library.")

# The maintainer scripts know where the helper and its clients are installed and which team
# they are stamped with.
set(ZENDROVA_DEB_PREFIX ${CPACK_INSTALL_PREFIX})
foreach(dir LIBEXECDIR BINDIR)
  zendrova_install_dir(ZENDROVA_DEB_${dir} ${dir} ${ZENDROVA_DEB_PREFIX})
endforeach()
set(ZENDROVA_DEB_HELPER_PATH ${ZENDROVA_DEB_LIBEXECDIR}/zendrova-helper)
set(ZENDROVA_DEB_CLIENT_PATH ${ZENDROVA_DEB_BINDIR}/zendrova-helperctl)
set(ZENDROVA_DEB_LAUNCHER_PATH ${ZENDROVA_DEB_BINDIR}/zendrova-launcher)
set(ZENDROVA_DEB_VERSION ${PROJECT_VERSION}-${ZENDROVA_DEB_RELEASE})
set(scripts)
foreach(script postinst prerm postrm)
  configure_file(${ZENDROVA_PACKAGE_DIR}/helper.${script}.in
    ${PROJECT_BINARY_DIR}/packaging/helper/${script} @ONLY)
  list(APPEND scripts ${PROJECT_BINARY_DIR}/packaging/helper/${script})
endforeach()
set(CPACK_DEBIAN_HELPER_PACKAGE_CONTROL_EXTRA ${scripts})
configure_file(${ZENDROVA_PACKAGE_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(CPACK_ZENDROVA_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)

include(CPack)
cpack_add_component(helper DISPLAY_NAME "Privileged helper" DEPENDS runtime)
cpack_add_component(runtime DISPLAY_NAME "Core library")
cpack_add_component(development DISPLAY_NAME "Development files" DEPENDS runtime)
