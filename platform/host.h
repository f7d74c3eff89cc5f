// What a host provides: every call of the platform layer whose body differs
// from one host to another, the header that declares it and the file of each
// host that defines it. A new host writes the files of one column; the
// headers, and everything above platform/, stay as they are. This header
// includes the interfaces of the programs' host, for a new host's files to
// start from.
//
// The hosts: posix (POSIX.1-2008, with what FreeBSD and macOS share), linux
// (a POSIX host that also has the *_linux files; QUILLIX_PLAIN_POSIX builds
// the plain POSIX ones on Linux instead), windows and dos (platform/dos/,
// which also holds its runtime and start-up code). "-" is a call the host
// does not need: its programs never ask it.
//
// The programs' host (library quillix_platform, linked by quillix and
// quillix-dat):
//
//   call                              header                  posix / linux / windows / dos
//   -------------------------------   ---------------------   ------------------------------------------------
//   File: read, write, truncate,      host/file.h             host/file_posix.cpp, host/file_windows.cpp,
//   close; openForReading,                                    dos/file_dos.cpp
//   openExistingOutput, sameFile
//   (both), isStandardStreamFile,
//   removeWritten,
//   removeIfRegularFile
//   File::copyRestInHost              host/file.h             host/file_copy_linux.cpp on linux,
//                                                             host/file_copy_none.cpp on every other host
//   commandLineWords,                 host/process.h          host/process_posix.cpp, host/process_windows.cpp,
//   environmentVariable,                                      dos/process_dos.cpp
//   failRefusedWritesAsErrors,
//   failOversizedWritesAsErrors,
//   standardOutputIsColourTerminal
//   programPath                       host/process.h          host/program_path_posix.cpp (argv[0], through
//                                                             PATH) / host/program_path_linux.cpp
//                                                             (/proc/self/exe) / process_windows.cpp /
//                                                             process_dos.cpp
//   writeStandardOutput,              host/console.h          host/console_posix.cpp, host/console_windows.cpp,
//   writeStandardError,                                       dos/console_dos.cpp; host/console_bytes.cpp is
//   writeStandardOutputBytes,                                 shared by posix and windows
//   readStandardInput,
//   finishStandardOutput
//   catchInterrupts, InterruptGuard,  host/interrupts.h       host/interrupts_posix.cpp,
//   removeArmedOutputNow                                      host/interrupts_windows.cpp, dos/interrupts_dos.cpp
//   hostBlockBudget                   data/block_budget.h     data/block_budget_desktop.cpp (posix, windows),
//                                                             dos/block_budget_dos.cpp
//   BlockLanes::reserve,              data/block_lanes.h      data/block_lanes.cpp with
//   settleWritesForInterrupt,                                 data/block_lanes_posix.cpp (posix);
//   twoCpusUsable, readsNeverWait,                            data/block_lanes_none.cpp (windows, dos:
//   startLaneThread                                           one lane, the last three not needed)
//   Thread::start, join               host/thread.h           host/thread_posix.cpp, host/thread_windows.cpp,
//                                                             - (dos)
//   beginOutput, placeOutput          placement/output_file.h placement/output_file_posix.cpp,
//                                                             host/file_windows.cpp, dos/output_file_dos.cpp
//
// The posix column's own pieces, shared by its files: placement/
// placement_posix.h (an output written aside; isMountRoot in
// placement/mount_root_{none,linux}.cpp, exchangeNames and
// renameWithoutReplacing in placement/rename_{none,linux}.cpp),
// placement/file_attributes.h (placement/file_attributes_{none,linux}.cpp),
// data/cpu_count.h (data/cpu_count_{posix,linux}.cpp), host/files_posix.h,
// host/process_posix.h and host/interrupts_posix.h (the interruptions and
// the end by the same signal, for toolkit/tree_interrupts_posix.cpp too).
// Windows has host/files_windows.h, host/interrupts_windows.h,
// host/windows_host.h and the names of host/wide_names.h and
// host/long_names.h (pure code, built and tested on every host).
//
// quillix-dat's own host (library quillix_toolkit_host; DOS has no
// quillix-dat):
//
//   call                              header                  posix / linux / windows
//   -------------------------------   ---------------------   ------------------------------------------------
//   examinePath, HeldDirectory,       toolkit/tree_files.h    toolkit/tree_files_posix.cpp,
//   walkTree, TreeInput,                                      toolkit/tree_files_windows.cpp; the moves and
//   AsideOutput, TemporaryFiles,                              checks they share are toolkit/tree_files.cpp
//   makeDirectories, treeJobs, ...
//   openBeneath (posix only)          toolkit/open_beneath.h  toolkit/open_beneath_none.cpp /
//                                                             toolkit/open_beneath_linux.cpp
//   reopenDescriptor (posix only)     toolkit/reopen_posix.h  toolkit/reopen_none.cpp / toolkit/reopen_linux.cpp
//   holdInterrupts, waitForInterrupt, toolkit/tree_interrupts.h
//   endByInterrupt, ...                                       toolkit/tree_interrupts_posix.cpp,
//                                                             toolkit/tree_interrupts_windows.cpp
//   openCharsetConverter,             toolkit/charset.h       toolkit/charset_posix.cpp (iconv),
//   CharsetConverter::convert,                                toolkit/charset_windows.cpp
//   charsetNamesHint
//   standardInputFile,                toolkit/                toolkit/standard_streams_posix.cpp,
//   standardOutputFile,               standard_streams.h      toolkit/standard_streams_windows.cpp
//   outputOverrunsInput,
//   endByClosedPipe
//   openScratchFile                   toolkit/scratch_file.h  toolkit/scratch_file_posix.cpp,
//                                                             toolkit/scratch_file_windows.cpp
//
// What the tests ask of a host beyond that (library quillix_platform_testing):
//
//   createForWriting                  testing/created_file.h  testing/created_file_posix.cpp,
//                                                             testing/created_file_windows.cpp,
//                                                             dos/created_file_dos.cpp
//
// Every other file of platform/ is the same on every host: host/status.h and
// host/byte_io.h (results and the two ends of a copy), data/block_stream
// (the data path the transcoder sees), placement/output_placement (one
// output's sequence, from its beginning to its place).
#pragma once

#include "platform/data/block_budget.h"
#include "platform/data/block_lanes.h"
#include "platform/host/console.h"
#include "platform/host/file.h"
#include "platform/host/interrupts.h"
#include "platform/host/process.h"
#include "platform/host/thread.h"
#include "platform/placement/output_file.h"
