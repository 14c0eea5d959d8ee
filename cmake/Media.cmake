# SPDX-License-Identifier: Zlib
# The game's media, listed once. From these lists come what the generators
# make (tools/), what is installed (desktop/), the web bundle (web/), the
# examples' inputs and the game's own table of its files,
# game/media_list.h, written into the build folder.

# data/NAME.bmp, drawn by bmpgen.
set(SKY_PICTURES font background)
# data/NAME.mid, composed by midigen.
set(SKY_PIECES open music won lost)
# data/NAME.mp3, synthesized by sfxgen; sky_effect(NAME [WAVE field]) also
# names the game's wave for it (a field of EffectWaves, NAME when not given).
set(SKY_EFFECTS)
set(_sky_effect_rows)
function(sky_effect name)
  cmake_parse_arguments(E "" "WAVE" "" ${ARGN})
  if(NOT E_WAVE)
    set(E_WAVE ${name})
  endif()
  set(SKY_EFFECTS ${SKY_EFFECTS} ${name} PARENT_SCOPE)
  set(_sky_effect_rows "${_sky_effect_rows}    {\"data/${name}.mp3\", &EffectWaves::${E_WAVE}},\n" PARENT_SCOPE)
endfunction()
sky_effect(airplane)
sky_effect(bomb)
sky_effect(cannon)
sky_effect(helicopter)
sky_effect(missile)
sky_effect(powermissile WAVE power_missile)
sky_effect(trooper)

# sky_add_media(TARGET target TOOL program EXTENSION .ext NAMES name... COMMENT text)
# One run of a generator writes NAME.ext into the data folder for each name.
function(sky_add_media)
  cmake_parse_arguments(M "" "TARGET;TOOL;EXTENSION;COMMENT" "NAMES" ${ARGN})
  set(_files ${M_NAMES})
  list(TRANSFORM _files APPEND ${M_EXTENSION})
  list(TRANSFORM _files PREPEND ${SKY_DATA_DIR}/)
  add_custom_command(OUTPUT ${_files}
    COMMAND ${M_TOOL} ${SKY_DATA_DIR} ${M_NAMES}
    DEPENDS ${M_TOOL}
    COMMENT "${M_COMMENT}")
  add_custom_target(${M_TARGET} ALL DEPENDS ${_files})
endfunction()

# Every file of the data folder the game reads, by name.
set(SKY_MEDIA_FILES)
foreach(_n IN LISTS SKY_PICTURES)
  list(APPEND SKY_MEDIA_FILES ${_n}.bmp)
endforeach()
foreach(_n IN LISTS SKY_PIECES)
  list(APPEND SKY_MEDIA_FILES ${_n}.mid)
endforeach()
foreach(_n IN LISTS SKY_EFFECTS)
  list(APPEND SKY_MEDIA_FILES ${_n}.mp3)
endforeach()

# The game's table. Pictures and pieces are named as the game has always
# named them, with a backslash; the effects with a slash.
set(_sky_picture_rows "")
foreach(_n IN LISTS SKY_PICTURES)
  string(APPEND _sky_picture_rows "    \"data\\\\${_n}.bmp\",\n")
endforeach()
set(_sky_piece_rows "")
foreach(_n IN LISTS SKY_PIECES)
  string(APPEND _sky_piece_rows "    \"data\\\\${_n}.mid\",\n")
endforeach()
set(SKY_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${SKY_GENERATED_DIR}/game/media_list.h @ONLY CONTENT
"// SPDX-License-Identifier: Zlib
// The game's media files, made by the build from cmake/Media.cmake.
#pragma once

#include \"game/world.h\"

inline constexpr const char* PICTURE_FILES[] = {
${_sky_picture_rows}};

inline constexpr const char* PIECE_FILES[] = {
${_sky_piece_rows}};

// Each effect's file and the wave it is loaded into.
struct EffectFile {
    const char* path;
    int32_t EffectWaves::*wave;
};
inline constexpr EffectFile EFFECT_FILES[] = {
${_sky_effect_rows}};
")
