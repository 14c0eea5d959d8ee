# SPDX-License-Identifier: Zlib
# The runtime's key queue as a C entry the sound engine looks up at run time
# (SNX_GET_KEYCODE). Compiled into every program that links the runtime and
# exported from its dynamic symbol table, so no -rdynamic is needed. The
# runtime's own fragment may come later in this folder, hence the deferral.
function(_sky_attach_keycode_export)
  # A web page has no dynamic symbol table to look the entry up in.
  if(TARGET sky_runtime AND NOT EMSCRIPTEN)
    target_sources(sky_runtime INTERFACE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/keycode_export.cpp)
    target_link_options(sky_runtime INTERFACE "LINKER:--export-dynamic-symbol=sky_runtime_read_key")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _sky_attach_keycode_export)
