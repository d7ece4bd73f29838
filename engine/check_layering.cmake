# The engine's layering, checked on every build that touches its sources:
#  - no engine source includes the sequencer's tree: its own includes are "tonebus.h" and
#    "engine/..." only;
#  - the core (src/) and the device interface it sees include no backend's header, neither a
#    package's (ALSA, JACK, SDL, FluidSynth) nor a device-layer one outside the interface.
#   cmake -DROOT=<project root> -DSTAMP=<file written on success> -P check_layering.cmake
cmake_minimum_required(VERSION 3.25)

set(interface audio_stream.h config_dialog.h config_string.h device.h device_lists.h
  device_registry.h open_failure.h)
set(problems "")

# `core_side`: the file is compiled into the core, or included by it.
function(check_includes file core_side)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  file(RELATIVE_PATH shown ${ROOT} ${file})
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)")
      continue()
    endif()
    set(quote ${CMAKE_MATCH_1})
    set(header ${CMAKE_MATCH_2})
    if(quote STREQUAL "\"")
      get_filename_component(name ${header} NAME)
      if(NOT header STREQUAL "tonebus.h" AND NOT header MATCHES "^engine/(include|src|devices)/")
        list(APPEND problems "${shown} includes \"${header}\", outside the engine")
      elseif(core_side AND header MATCHES "^engine/devices/" AND NOT name IN_LIST interface)
        list(APPEND problems "${shown} includes the backend header \"${header}\"")
      endif()
    elseif(core_side AND header MATCHES "^(alsa/|jack/|SDL|fluidsynth)")
      list(APPEND problems "${shown} includes <${header}>")
    endif()
  endforeach()
  set(problems ${problems} PARENT_SCOPE)
endfunction()

file(GLOB core_files ${ROOT}/engine/src/*.cpp ${ROOT}/engine/src/*.h)
file(GLOB device_files ${ROOT}/engine/devices/*.cpp ${ROOT}/engine/devices/*.h)
foreach(file IN LISTS core_files)
  check_includes(${file} TRUE)
endforeach()
foreach(file IN LISTS device_files)
  get_filename_component(name ${file} NAME)
  if(name IN_LIST interface)
    check_includes(${file} TRUE)
  else()
    check_includes(${file} FALSE)
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  list(JOIN interface ", " allowed)
  message(FATAL_ERROR "The engine's layering is broken:\n  ${text}\n"
    "The core reaches the devices only through their interface in engine/devices/: ${allowed}.")
endif()
file(WRITE ${STAMP} "")
