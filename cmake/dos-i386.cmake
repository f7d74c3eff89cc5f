# Cross-compiling QUILLIX.EXE for DOS with Debian's clang 14 and ld.lld:
# real-mode code for a 386 or later (-m16: 32-bit instructions behind
# prefixes), in the small model (the code in a segment of its own; data,
# heap and stack in one 64 KiB data segment; see platform/dos/dos.ld). The C++ library's headers are
# the host's libstdc++ in its 32-bit configuration (package g++-multilib);
# its few out-of-line symbols and the C functions the program calls come from
# the small runtime in platform/dos/.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(QUILLIX_DOS ON CACHE BOOL "Build for DOS" FORCE)

find_program(QUILLIX_DOS_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(QUILLIX_DOS_LLD NAMES ld.lld-14 ld.lld REQUIRED)
set(CMAKE_CXX_COMPILER ${QUILLIX_DOS_CLANG})
set(CMAKE_ASM_COMPILER ${QUILLIX_DOS_CLANG})
set(CMAKE_LINKER ${QUILLIX_DOS_LLD})

# No exceptions and no run-time type information: nothing in the program
# throws, and the C++ library's throws become calls into the runtime. No
# thread-safe statics (one thread), no unwind tables, no PIC, no stack
# protector.
set(QUILLIX_DOS_FLAGS "-m16 -march=i386 -fno-pic -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${QUILLIX_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# The link: ld.lld with the script that lays out the two segments and
# writes the MZ header, no C library, no start files; then objcopy (binutils)
# makes the flat file of it, each section at its load address (ld.lld's own
# flat output places them by their offsets in the segments, which overlap).
find_program(QUILLIX_DOS_OBJCOPY NAMES objcopy llvm-objcopy-14 REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> --gc-sections -nostdlib <LINK_FLAGS> <OBJECTS> -o <TARGET>.elf <LINK_LIBRARIES> && \
${QUILLIX_DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")
# The compiler cannot link a test program before our runtime exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
