// Where an output is written. Most outputs are written aside: to a new file
// in the output's own directory, created under a name no other file has, and
// renamed over the output's name only once complete, so that the name shows
// either the old file or the whole new one, whatever happens to the run (a
// failure, an interrupt, SIGKILL, another run writing the same name). The
// temporary file's name is ".quillix-" and ten letters and digits; a run
// killed outright may leave one behind, never a partial file under the
// output's name.
//
// A few outputs are written in place instead, their existing file cut and
// rewritten, because a new file would change what the user gets or cannot
// be made: a name that is not a regular file (a device, a FIFO, a terminal),
// a file with other hard links (each name must see the result), one whose
// owner or group the process may not give a new file, one on a mount of its
// own (a file bound over another), and one whose directory takes no new file
// (no permission to write it). DOS, which runs one program at a time, writes
// every output in place.
#pragma once

#include <string>

#include "platform/host/file.h"
#include "platform/host/status.h"

namespace platform {

// An output being written, from beginOutput() until InterruptGuard::commit()
// or InterruptGuard::removeOutput(), in the order that OutputPlacement
// (platform/placement/output_placement.h) keeps. Move-only, through its File.
struct OutputFile {
  // Open for writing at offset 0, empty.
  File file;
  // The name the bytes are written under: the temporary file's, or the
  // output's own where it is written in place. An interruption removes it.
  std::string writtenName;
  // The name the result is renamed to: the output's name, or the final
  // target of the symbolic links it is (the links stay links).
  std::string targetName;
  // The output's name as the caller gave it, checked again before the rename.
  std::string outputName;
  bool inPlace = false;
  // A file was at the target's name when the output began (POSIX: the
  // result is then swapped with it, rather than renamed over it).
  bool replaces = false;
};

// Settles where the output named `outputName` is written and opens it.
// `existing` is what openExistingOutput() gave for that name: the existing file,
// opened without being changed, or an unopened File where there is none; it
// is taken over (cut, where the output is written in place, else closed).
// A new file gets the permission bits of `modeSource` (read, write and
// execute for owner, group and others) plus read and write for its owner,
// less the umask; with no `modeSource`, read and write for everyone less the
// umask. A replacement of an existing file gets that file's mode, owner and
// group (on Windows its attributes). Fails with notFound (a missing
// directory), accessDenied, isDirectory, openFailed or writeFailed (an
// existing output that cannot be cut), leaving the disk as it was.
Result<OutputFile> beginOutput(const std::string& outputName, File existing, const File* modeSource);

// Opens the existing output named `path` as openExistingOutput() does and begins it
// with beginOutput(), `modeSource` as there: for the toolkit's files, which
// have no input that their output could be. Fails as either does.
Result<OutputFile> beginOutputNamed(const std::string& path, const File* modeSource);

// An output written in place, for the hosts' beginOutput(): `existing`, the
// output's own file, cut and taken over. Fails with writeFailed where the cut
// is refused.
Result<OutputFile> writeInPlace(const std::string& outputName, File existing);

// Puts the complete output in place, for InterruptGuard::commit(), which
// alone calls it: checks that the output's name does not lead to `input`
// now (sameFile), then renames the temporary file over the target
// (writeFailed, with the host's reason, where the rename is refused). On
// POSIX `output.file` is already closed; on Windows it is still open, the
// rename goes through its handle and the file is closed after it. An output
// written in place is only closed.
Status placeOutput(OutputFile& output, const File* input);

}  // namespace platform
