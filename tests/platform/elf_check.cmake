# SPDX-License-Identifier: Zlib
# The check a plug-in file passes before the loader sees it, through the
# engine's own search, against real and rewritten test plug-ins.
sky_add_test(NAME elf_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_check_test.cpp
  LIBS snx_static)
add_dependencies(elf_check_test testplug_loop testplug_initfail testplug_touch testplug_unresolved snx)
