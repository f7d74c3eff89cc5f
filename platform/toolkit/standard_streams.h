// Standard input and standard output as open files of raw bytes, for a
// program that is a filter: its data come in on one and go out on the
// other through the data path (platform/block_stream.h), in blocks of the
// path's size, past the C library's buffers and with no translation of line
// ends on any host (on Windows the C runtime's text mode never applies to
// them). The console's texts (platform/console.h) stay on standard error.
#pragma once

#include "platform/host/file.h"
#include "platform/host/status.h"

namespace platform {

// A File of its own over standard input: a duplicate of the host's handle,
// so that closing it leaves the stream open. Fails with readFailed, with the
// host's reason, when the process has no standard input (it was closed).
Result<File> standardInputFile();

// The same over standard output; fails with writeFailed.
Result<File> standardOutputFile();

// True when `input` and `output` are one regular file and the output would
// be written over data of the input not yet read, or feed it for ever (the
// shell's `<f >>f`, or `<f 1<>f` where the input has bytes left): what cat
// refuses as "input file is output file". False for pipes, devices and
// terminals, and where the host cannot tell.
bool outputOverrunsInput(const File& input, const File& output);

// From now on a write to a pipe that nobody reads any more ends the process
// by SIGPIPE, quietly, as filters in a pipeline end, even where the process
// was started with the signal ignored. Does nothing where the host has no
// such signal (Windows: the write then fails).
void endByClosedPipe();

}  // namespace platform
