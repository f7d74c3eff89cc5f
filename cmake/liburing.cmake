# liburing, for the Linux data path that reads ahead and writes behind
# through io_uring. Without it every program is still built, with the plain
# loop that reads and writes one block at a time; the output is the same.
# QUILLIX_REQUIRE_IO_URING makes its absence fatal: CI and the package build
# set it, so that nothing is released without the faster path.
#
# Sets QUILLIX_IO_URING (TRUE where the ring is built in), and then
# QUILLIX_LIBURING_INCLUDE and QUILLIX_LIBURING (the static library where
# there is one) for platform/.
option(QUILLIX_REQUIRE_IO_URING "Fail the configuration of a Linux build that cannot find liburing" OFF)

set(QUILLIX_IO_URING FALSE)
if(QUILLIX_LINUX)
  find_path(QUILLIX_LIBURING_INCLUDE liburing.h)
  find_library(QUILLIX_LIBURING NAMES liburing.a uring)
  if(QUILLIX_LIBURING_INCLUDE AND QUILLIX_LIBURING)
    set(QUILLIX_IO_URING TRUE)
  elseif(QUILLIX_REQUIRE_IO_URING)
    message(FATAL_ERROR "io_uring: liburing not found, and QUILLIX_REQUIRE_IO_URING is on; apt-get install liburing-dev")
  else()
    message(NOTICE "io_uring: liburing not found, reads and writes go one at a time; apt-get install liburing-dev")
  endif()
endif()
