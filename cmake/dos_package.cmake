# The ZIP for DOS:
#   cmake --build --preset dos --target dos-zip
# writes build/dos/quillix-VERSION-DOS.zip: QUILLIX.EXE, the manual with
# CR LF line ends, and the examples under 8.3 names in EXAMPLES\.
set(QUILLIX_DOS_EXAMPLES
    control-to-caret.dat CTLCARET.DAT
    cp1252-to-utf8.dat 1252UTF8.DAT
    cp1252-dos-to-utf8.dat 1252DOSU.DAT
    cp437-dos-to-utf8.dat 437DOSU.DAT
    cp850-dos-to-utf8.dat 850DOSU.DAT
    cp866-dos-to-utf8.dat 866DOSU.DAT
    cp437-to-utf8.dat 437UTF8.DAT
    cp866-to-koi8r.dat 866KOI8R.DAT
    cp866-to-utf8.dat 866UTF8.DAT
    dos-to-unix.dat DOS2UNIX.DAT
    tab-to-spaces.dat TAB2SPC.DAT
    quillix1.dat QUILLIX1.DAT
    letter.txt LETTER.TXT)
set(stage ${PROJECT_BINARY_DIR}/dos-zip)
set(zip ${PROJECT_BINARY_DIR}/quillix-${PROJECT_VERSION}-DOS.zip)
set(copies)
set(sources)
list(LENGTH QUILLIX_DOS_EXAMPLES count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET QUILLIX_DOS_EXAMPLES ${i} from)
  list(GET QUILLIX_DOS_EXAMPLES ${j} to)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/${from} ${stage}/EXAMPLES/${to})
  list(APPEND sources ${PROJECT_SOURCE_DIR}/examples/${from})
endforeach()
add_custom_command(
  OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/EXAMPLES
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillix> ${stage}/QUILLIX.EXE
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/QUILLIX.DOC -DOUT=${stage}/QUILLIX.DOC
          -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
  ${copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip QUILLIX.EXE QUILLIX.DOC
          EXAMPLES
  DEPENDS quillix ${PROJECT_SOURCE_DIR}/docs/QUILLIX.DOC ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake ${sources}
  VERBATIM)
add_custom_target(dos-zip DEPENDS ${zip})
