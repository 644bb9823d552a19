# Installs the helper's systemd units and, when installing as root, stamps the code identity
# attributes the helper checks: its own team, and the application identity of its client tool.
# Included by cmake/ZendrovaInstall.cmake.

set(ZENDROVA_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
  "Where the helper's systemd units are installed, relative to the install prefix")

if(TARGET zendrova-helper)
  set(ZENDROVA_HELPER_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/zendrova-helper")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/systemd/com.zendrova.helper.service.in
    ${PROJECT_BINARY_DIR}/packaging/com.zendrova.helper.service @ONLY)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/com.zendrova.helper.socket
                ${PROJECT_BINARY_DIR}/packaging/com.zendrova.helper.service
    DESTINATION ${ZENDROVA_SYSTEMD_UNIT_DIR})
endif()

# Stamping runs at install time: only root (CAP_SYS_ADMIN) may set security.* attributes, and a
# build tree or a package staging area under DESTDIR is left unstamped on purpose.
install(CODE "
  set(team \"${ZENDROVA_TEAM_ID}\")
  set(stamp_list)
  if(EXISTS \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_LIBEXECDIR}/zendrova-helper\")
    list(APPEND stamp_list \"${CMAKE_INSTALL_FULL_LIBEXECDIR}/zendrova-helper|com.zendrova.helper\")
  endif()
  if(EXISTS \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_BINDIR}/zendrova-helperctl\")
    list(APPEND stamp_list \"${CMAKE_INSTALL_FULL_BINDIR}/zendrova-helperctl|com.zendrova.app\")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE installer_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT installer_uid STREQUAL \"0\" OR NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
    message(STATUS \"Not stamping code identity (needs root and no DESTDIR)\")
  else()
    foreach(entry IN LISTS stamp_list)
      string(REPLACE \"|\" \";\" parts \"\${entry}\")
      list(GET parts 0 file)
      list(GET parts 1 identifier)
      message(STATUS \"Stamping code identity \${identifier} (team \${team}) on \${file}\")
      execute_process(COMMAND setfattr -n security.zendrova.identifier -v \${identifier} \${file}
        RESULT_VARIABLE r1)
      execute_process(COMMAND setfattr -n security.zendrova.team -v \${team} \${file}
        RESULT_VARIABLE r2)
      if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
        message(FATAL_ERROR \"Could not stamp \${file} (setfattr from the attr package is needed)\")
      endif()
    endforeach()
  endif()
")
