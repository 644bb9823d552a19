# Which symbols a shared library of the project exports: those of namespace zendrova, with the
# type information and virtual tables of its types (so an application catches the library's
# exceptions and uses its types across the boundary), and nothing of the libraries it uses.
set(ZENDROVA_SYMBOLS_MAP ${CMAKE_CURRENT_LIST_DIR}/zendrova-symbols.map)

# One line per shared library target: zendrova_export_own_symbols(<target>).
function(zendrova_export_own_symbols target)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${ZENDROVA_SYMBOLS_MAP}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZENDROVA_SYMBOLS_MAP})
endfunction()
