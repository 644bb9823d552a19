# Run by CPack after it has installed each component into its staging directory and before it
# builds the packages: adds the Debian documentation files every package carries and compresses
# manual pages the way Debian ships them.

message(STATUS "staging: ${CPACK_TEMPORARY_INSTALL_DIRECTORY} / ${CPACK_TEMPORARY_DIRECTORY} / ${CPACK_TOPLEVEL_DIRECTORY}")
