# Read by cpack once for each package generator.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Without dpkg-shlibdeps, CPack would write a .deb that depends on nothing.
  find_program(QUILLIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT QUILLIX_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "The .deb needs dpkg-shlibdeps for its Depends field: apt-get install dpkg-dev")
  endif()
endif()
