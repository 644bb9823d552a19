# Run by CPack after it has installed each component into its staging directory and before it
# builds the packages: adds the copyright and changelog every Debian package carries in its
# documentation directory, and compresses manual pages the way Debian ships them.

set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(listable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  set(stage "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${stage}")
    continue()
  endif()
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")

  set(doc "${stage}${prefix}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(CHMOD "${stage}${prefix}/share" "${stage}${prefix}/share/doc" "${doc}" PERMISSIONS ${listable})
  file(COPY_FILE "${CPACK_ZENDROVA_DEBIAN_DIR}/copyright" "${doc}/copyright")
  # -n: no name or time stamp in the archive, so the same changelog gives the same bytes.
  execute_process(COMMAND gzip -9nc "${CPACK_ZENDROVA_CHANGELOG}"
    OUTPUT_FILE "${doc}/changelog.Debian.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not compress the changelog for ${package}")
  endif()
  file(CHMOD "${doc}/copyright" "${doc}/changelog.Debian.gz" PERMISSIONS ${readable})

  file(GLOB_RECURSE pages LIST_DIRECTORIES false "${stage}${prefix}/share/man/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK "${page}")
      execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "could not compress ${page}")
      endif()
    endif()
  endforeach()
endforeach()
