# Run by cpack on the staged files of each package, before they are packed:
# strips the programs as Debian's dh_strip does, of their symbols and of the
# compilers' notes (.comment, .note) that nothing reads at run time.
file(GLOB programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_QUILLIX_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
