# Installs the helper's systemd units and manual pages and, when installing as root, stamps the code identity
# attributes the helper checks: its own team, and the application identity of its client tool.
# Included by cmake/ZendrovaInstall.cmake. Everything is resolved at install time, so
# `cmake --install --prefix` and DESTDIR staging are honoured.

set(ZENDROVA_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
  "Where the helper's systemd units are installed, relative to the install prefix")
set(ZENDROVA_STAMP_PREFIXES "/usr;/usr/local" CACHE STRING
  "Install prefixes whose programs get the code identity stamped when root installs them there")

if(TARGET zendrova-helper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/systemd/com.zendrova.helper.socket DESTINATION ${ZENDROVA_SYSTEMD_UNIT_DIR}
    COMPONENT helper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/zendrova-helper.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT helper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/zendrova-helperctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT helper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/zendrova-launcher.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT helper)

  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(helper \"\${prefix}/${CMAKE_INSTALL_LIBEXECDIR}/zendrova-helper\")
    set(client \"\${prefix}/${CMAKE_INSTALL_BINDIR}/zendrova-helperctl\")
    set(launcher \"\${prefix}/${CMAKE_INSTALL_BINDIR}/zendrova-launcher\")
    set(stamp_prefixes \"${ZENDROVA_STAMP_PREFIXES}\")

    # The service unit names the helper where it is actually installed.
    file(READ \"${CMAKE_CURRENT_LIST_DIR}/systemd/com.zendrova.helper.service.in\" unit)
    string(REPLACE \"@ZENDROVA_HELPER_PATH@\" \"\${helper}\" unit \"\${unit}\")
    set(unit_file \"\$ENV{DESTDIR}\${prefix}/${ZENDROVA_SYSTEMD_UNIT_DIR}/com.zendrova.helper.service\")
    message(STATUS \"Installing: \${unit_file}\")
    file(WRITE \"\${unit_file}\" \"\${unit}\")

    # A stamp makes a program a client the helper admits, so only programs installed by root into
    # a system prefix get one: not a staging area under DESTDIR (the package's post-install step
    # stamps there), and not a user's own prefix. Only root (CAP_SYS_ADMIN) may set security.*
    # attributes at all. No return() here: it would end the install before its manifest is written.
    execute_process(COMMAND id -u OUTPUT_VARIABLE installer_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(real_prefix \"\${prefix}\" REALPATH)
    list(FIND stamp_prefixes \"\${real_prefix}\" stamp_prefix_index)
    set(stamp_files)
    if(NOT installer_uid STREQUAL \"0\" OR NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
      message(STATUS \"Not stamping the code identity attributes (needs root and no DESTDIR)\")
    elseif(stamp_prefix_index EQUAL -1)
      message(STATUS \"Not stamping the code identity attributes (\${prefix} is not one of: \${stamp_prefixes})\")
    else()
      set(stamp_files \"\${helper}|com.zendrova.helper\" \"\${client}|com.zendrova.app\" \"\${launcher}|com.zendrova.app\")
    endif()
    foreach(entry IN LISTS stamp_files)
      string(REPLACE \"|\" \";\" parts \"\${entry}\")
      list(GET parts 0 file)
      list(GET parts 1 identifier)
      if(NOT EXISTS \"\${file}\")
        continue()
      endif()
      message(STATUS \"Stamping \${file}: identifier \${identifier}, team ${ZENDROVA_TEAM_ID}\")
      execute_process(COMMAND setfattr -n security.zendrova.identifier -v \${identifier} \${file} RESULT_VARIABLE r1)
      execute_process(COMMAND setfattr -n security.zendrova.team -v ${ZENDROVA_TEAM_ID} \${file} RESULT_VARIABLE r2)
      if(NOT r1 EQUAL 0 OR NOT r2 EQUAL 0)
        message(FATAL_ERROR \"Could not stamp \${file} (setfattr from the attr package is needed)\")
      endif()
    endforeach()
  " COMPONENT helper)
endif()
