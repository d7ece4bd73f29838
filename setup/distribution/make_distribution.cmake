# Writes the distribution folder OUT (setup, SETUP.INF and every file the script lists) and
# OUT.tar.gz beside it. Called with -DOUT= -DSETUP= -DCXSEQ= -DCXTOOL= -DTONEBUS= -DHELP_DIR=
# -DICON= -DDESKTOP= -DSETTINGS= -DVERSION= -DTEMPLATE=.
# Without a policy version a script runs under the oldest rules, which expand @NAME@ even in
# the text that names the placeholder to replace.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/program" "${OUT}/help" "${OUT}/icons" "${OUT}/desktop")

# Programs and libraries carry a version record beside them, which setup compares with the
# record of an installed copy.
function(copy_with_record source folder name type)
  configure_file("${source}" "${folder}/${name}" COPYONLY)
  file(WRITE "${folder}/${name}.ver"
    "FileVersion=${VERSION}\nFileType=${type}\nLanguage=en\nCodePage=UTF-8\n")
endfunction()
copy_with_record("${SETUP}" "${OUT}" setup program)
copy_with_record("${CXSEQ}" "${OUT}/program" cxseq program)
copy_with_record("${CXTOOL}" "${OUT}/program" cxtool program)
copy_with_record("${TONEBUS}" "${OUT}/program" libtonebus.so library)
configure_file("${SETTINGS}" "${OUT}/program/settings.ini" COPYONLY)
file(CHMOD "${OUT}/setup" "${OUT}/program/cxseq" "${OUT}/program/cxtool"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The help topics under names that fit the script's 14 characters, their links to match.
file(GLOB topics "${HELP_DIR}/*.html")
foreach(topic ${topics})
  get_filename_component(stem "${topic}" NAME_WE)
  file(READ "${topic}" text)
  string(REGEX REPLACE "href=\"([a-z]+)\\.html" "href=\"\\1.htm" text "${text}")
  file(WRITE "${OUT}/help/${stem}.htm" "${text}")
endforeach()
configure_file("${ICON}" "${OUT}/icons/cantabrix.svg" COPYONLY)
configure_file("${DESKTOP}" "${OUT}/desktop/cxseq.desktop" COPYONLY)

# The space the files take, in kilobytes, with room for the menu entries and a record.
set(bytes 0)
file(GLOB_RECURSE all "${OUT}/*")
foreach(f ${all})
  file(SIZE "${f}" size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR SPACE_NEEDED "${bytes} / 1024 + 64")
file(READ "${TEMPLATE}" script)
string(REPLACE "@SPACE_NEEDED@" "${SPACE_NEEDED}" script "${script}")
string(REPLACE "\n" "\r\n" script "${script}")
file(WRITE "${OUT}/SETUP.INF" "${script}")

get_filename_component(parent "${OUT}" DIRECTORY)
get_filename_component(name "${OUT}" NAME)
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar czf "${name}.tar.gz" "${name}"
  WORKING_DIRECTORY "${parent}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the archive ${OUT}.tar.gz could not be written")
endif()
message(STATUS "distribution: ${OUT} (${SPACE_NEEDED}K) and ${OUT}.tar.gz")
