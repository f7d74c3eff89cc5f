# The hardening that Debian builds every program with (dpkg-buildflags with
# hardening=+all, as lintian and hardening-check look for): position-
# independent executables, a stack protector, fortified C library calls, and
# relocations resolved at start-up, then made read-only (RELRO, bind now).
# They are ELF and glibc matters: the Windows build does without, and so do
# the sanitizer and fuzz builds, whose instrumentation does the checking there
# (a fortified call is one that AddressSanitizer no longer sees).
option(QUILLIX_HARDENING "Build with the hardening flags that Debian expects (ELF hosts only)" ON)

if(QUILLIX_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT QUILLIX_SANITIZERS
   AND NOT QUILLIX_BUILD_FUZZERS)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  # Every target of ours, the static libraries too, so that the programs can
  # be linked as position-independent executables.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  target_compile_options(quillix_options INTERFACE -fstack-protector-strong)
  # _FORTIFY_SOURCE needs the optimizer (glibc warns without it, and the debug
  # build turns warnings into errors); a compiler that defines it already
  # would warn of a redefinition.
  target_compile_options(quillix_options INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  target_link_options(quillix_options INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
