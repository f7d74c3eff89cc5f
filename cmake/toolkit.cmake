# What is installed beside the program, and the packages.
#   cmake --build --preset release --target package
# writes quillix-VERSION-Linux.tar.gz and quillix_VERSION_ARCH.deb into
# build/release.

# The programs, the program first: each is the target of that name and has
# its man page man/NAME.1. Installing, the packages and their description
# take the names from here.
set(QUILLIX_PROGRAMS quillix quillix-dat)
list(GET QUILLIX_PROGRAMS 1 quillix_companion)

set(QUILLIX_DEB_MAINTAINER "the quillix developers <quillix@example.org>"
    CACHE STRING "The Maintainer field of the .deb, and the signature of its changelog")

# Installed documentation is compressed as Debian has it, with gzip -9n: no
# name or time stamp inside, so that the same source gives the same bytes.
find_program(QUILLIX_GZIP gzip REQUIRED)
set(compressed_dir ${PROJECT_BINARY_DIR}/compressed)
set(compressed_files "")
function(quillix_compress source name)
  add_custom_command(
    OUTPUT ${compressed_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${compressed_dir}/${name}
    COMMAND ${QUILLIX_GZIP} -9nf ${compressed_dir}/${name}
    DEPENDS ${source}
    VERBATIM)
  set(compressed_files ${compressed_files} ${compressed_dir}/${name}.gz PARENT_SCOPE)
endfunction()

foreach(program IN LISTS QUILLIX_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program})
    quillix_compress(${PROJECT_SOURCE_DIR}/man/${program}.1 ${program}.1)
    install(FILES ${compressed_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The changelog is Debian's format; its latest entry is this version's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^quillix \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in has no entry for version ${PROJECT_VERSION} at its top")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
quillix_compress(${PROJECT_BINARY_DIR}/packaging/changelog changelog)
add_custom_target(compressed_documentation ALL DEPENDS ${compressed_files})

install(FILES ${PROJECT_SOURCE_DIR}/docs/QUILLIX.DOC ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright ${compressed_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example scripts stay executable, the rest is data.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples PATTERN *.sh EXCLUDE)
file(GLOB example_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.sh)
install(PROGRAMS ${example_scripts} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the quillix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
# Packaged programs carry no symbols (the build tree's keep theirs).
set(CPACK_QUILLIX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_packaged.cmake)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLIX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends: what dpkg-shlibdeps finds that the packaged programs need, each
# shared library with the least version of its package that has every
# symbol they use (the C++ runtime is linked in).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quillix rewrites a file byte by byte: each byte is replaced by a string of 0 to\n"
    "20 bytes that a settings file prescribes. ${quillix_companion} writes settings files\n"
    "that recode one character set to another, as iconv converts them.")
# The .deb installs under /usr; the .tar.gz holds bin/, share/ at its top.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
include(CPack)
