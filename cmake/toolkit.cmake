# What is installed beside the program, and the packages.
#   cmake --build --preset release --target package
# writes quillix-VERSION-Linux.tar.gz and quillix_VERSION_ARCH.deb into
# build/release.

if(TARGET quillix-dat)
  install(TARGETS quillix-dat)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/man/quillix.1 ${PROJECT_SOURCE_DIR}/man/quillix-dat.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/QUILLIX.DOC ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the quillix developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the quillix developers <quillix@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs carry their C++ runtime; they need the C library only.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "quillix rewrites a file byte by byte: each byte is replaced by a string of 0 to\n"
    "20 bytes that a settings file prescribes. quillix-dat writes settings files\n"
    "that recode one character set to another, as iconv converts them.")
# The .deb installs under /usr; the .tar.gz holds bin/, share/ at its top.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
include(CPack)
