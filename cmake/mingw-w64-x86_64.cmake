# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (packages
# g++-mingw-w64-x86-64 and mingw-w64). The program is linked statically, so
# it needs no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLIX_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX thread model: the win32 one of GCC 12 has no std::mutex, which
# GoogleTest needs. With -static its thread library is linked in too.
set(CMAKE_C_COMPILER ${QUILLIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Built programs (the unit tests) run through wine where the build or its
# tests need to run them.
find_program(QUILLIX_WINE wine)
if(QUILLIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
